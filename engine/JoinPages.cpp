#include "engine/JoinPages.h"

#include <algorithm>
#include <vector>

#include "engine/EnginePrefs.h"
#include "engine/EnginePrivate.h"
#include "engine/FlattenAnnots.h"
#include "engine/ImpositionPrefs.h"
#include "engine/PageMerge.h"
#include "foundation/Alerts.h"
#include "foundation/HostGlue.h"
#include "foundation/SheetWindow.h"
#include "host/ASExcept.h"
#include "kctl/StatusBox.h"
#include "pdftools/PDFX.h"
#include "pdftools/PageBoxes.h"
#include "pdftools/PageStamp.h"
#include "pdftools/StructRecovery.h"

using namespace engine_detail;

namespace {

struct SJoinedPage {
  ASFixedPoint size = {0, 0};
  ASBool bleeds = 0;
};

// The size of the box the merge places (the trim, or the visible box when
// the bleed mode ignores bleed) and the bleed of a page. A page that cannot
// be read raises: its size would make the joined page's media box.
SJoinedPage ReadPage(PDDoc doc, ASInt32 n) {
  SJoinedPage out;
  PageHolder page(doc, n);
  GetTranslatedPageSizeX(page.get(), &out.size, kSizeTrim);
  out.bleeds = PageHasBleeds(page.get());
  return out;
}

// Stamps page n; true when it had no stamp before.
bool Stamp(PDDoc doc, ASInt32 n) {
  PageHolder page(doc, n);
  const bool fresh = !PageHasStamp(page.get());
  StampPage(page.get(), nullptr, 0, 0, 0);
  return fresh;
}

// What a failed join takes back, so that the pair is left as it was: the
// joined page, if it was made, and the stamps it gave. Never raises.
void UndoJoin(PDDoc doc, ASInt32 page, ASInt32 pagesBefore, const bool fresh[2]) {
  DURING
    const ASInt32 now = PDDocGetNumPages(doc);
    if (now == pagesBefore + 1) {
      void* nullData = nullptr;
      PDDocDeletePagesWithBadStructRecovery(doc, page, page, GetNullProgressMonitor(&nullData), nullData);
    }
    if (PDDocGetNumPages(doc) == pagesBefore) {
      for (ASInt32 i = 0; i < 2; ++i) {
        if (!fresh[i]) continue;
        PageHolder stamped(doc, page + i);
        RemovePageStamp(stamped.get());
      }
    }
  HANDLER
  END_HANDLER
}

// ---- annotations kept on the joined page ------------------------------------------------

double Num(CosObj o) { return CosObjGetType(o) == CosInteger || CosObjGetType(o) == CosReal ? CosFloatValue(o) : 0; }

// A new array of the x, y pairs of points through the matrix; null when the
// value is not an array of numbers.
CosObj MovedPoints(CosDoc cos, CosObj points, const ASFixedMatrix& m) {
  if (CosObjGetType(points) != CosArray) return CosNewNull();
  const ASInt32 n = CosArrayLength(points);
  for (ASInt32 i = 0; i < n; ++i) {
    const CosType t = CosObjGetType(CosArrayGet(points, i));
    if (t != CosInteger && t != CosReal) return CosNewNull();
  }
  const double a = ASFixedToFloat(m.a), b = ASFixedToFloat(m.b), c = ASFixedToFloat(m.c), d = ASFixedToFloat(m.d),
               h = ASFixedToFloat(m.h), v = ASFixedToFloat(m.v);
  CosObj out = CosNewArray(cos, 0, n);
  for (ASInt32 i = 0; i + 1 < n; i += 2) {
    const double x = Num(CosArrayGet(points, i)), y = Num(CosArrayGet(points, i + 1));
    CosArrayPut(out, i, CosNewReal(cos, 0, (ASReal)(a * x + c * y + h)));
    CosArrayPut(out, i + 1, CosNewReal(cos, 0, (ASReal)(b * x + d * y + v)));
  }
  if (n % 2) CosArrayPut(out, n - 1, CosNewReal(cos, 0, (ASReal)Num(CosArrayGet(points, n - 1))));
  return out;
}

// Moves every coordinate of the annotation as the page's content moved:
// its rectangle (the box round its moved corners), and the points of its
// highlights, lines, polygons, ink and callouts.
void MoveAnnotation(CosDoc cos, CosObj annot, const ASFixedMatrix& m) {
  CosObj rect = CosDictGetKeyString(annot, "Rect");
  if (CosObjGetType(rect) == CosArray && CosArrayLength(rect) == 4) {
    const double x1 = Num(CosArrayGet(rect, 0)), y1 = Num(CosArrayGet(rect, 1)), x2 = Num(CosArrayGet(rect, 2)),
                 y2 = Num(CosArrayGet(rect, 3));
    CosObj corners = CosNewArray(cos, 0, 8);
    const double xy[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    for (ASInt32 i = 0; i < 8; ++i) CosArrayPut(corners, i, CosNewReal(cos, 0, (ASReal)xy[i]));
    CosObj moved = MovedPoints(cos, corners, m);
    double box[4] = {Num(CosArrayGet(moved, 0)), Num(CosArrayGet(moved, 1)), Num(CosArrayGet(moved, 0)),
                     Num(CosArrayGet(moved, 1))};
    for (ASInt32 i = 2; i < 8; i += 2) {
      const double x = Num(CosArrayGet(moved, i)), y = Num(CosArrayGet(moved, i + 1));
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
    CosObj out = CosNewArray(cos, 0, 4);
    for (ASInt32 i = 0; i < 4; ++i) CosArrayPut(out, i, CosNewReal(cos, 0, (ASReal)box[i]));
    CosDictPutKeyString(annot, "Rect", out);
  }
  for (const char* key : {"QuadPoints", "Vertices", "L", "CL"}) {
    CosObj moved = MovedPoints(cos, CosDictGetKeyString(annot, key), m);
    if (CosObjGetType(moved) == CosArray) CosDictPutKeyString(annot, key, moved);
  }
  for (const char* key : {"InkList", "Path"}) {
    CosObj lists = CosDictGetKeyString(annot, key);
    if (CosObjGetType(lists) != CosArray) continue;
    const ASInt32 n = CosArrayLength(lists);
    CosObj out = CosNewArray(cos, 0, n);
    for (ASInt32 i = 0; i < n; ++i) {
      CosObj moved = MovedPoints(cos, CosArrayGet(lists, i), m);
      CosArrayPut(out, i, CosObjGetType(moved) == CosArray ? moved : CosArrayGet(lists, i));
    }
    CosDictPutKeyString(annot, key, out);
  }
}

bool SubtypeIs(CosObj annot, const char* name) {
  CosObj subtype = CosDictGetKeyString(annot, "Subtype");
  return CosObjGetType(subtype) == CosName && CosNameValue(subtype) == ASAtomFromString(name);
}

// The annotations of a source page that go onto the joined page: all but
// links and fields (which the join does not keep) and those the merge drew
// onto the page, popups only with their parents. They leave the source's
// list, are moved by m and point at the joined page.
void KeepAnnotations(CosDoc cos, CosObj source, CosObj joined, const ASFixedMatrix& m, EFieldsWhich flattened) {
  CosObj annots = CosDictGetKeyString(source, "Annots");
  if (CosObjGetType(annots) != CosArray) return;
  auto kept = [&](CosObj annot) {
    if (CosObjGetType(annot) != CosDict || SubtypeIs(annot, "Link") || SubtypeIs(annot, "Widget")) return false;
    return !(flattened != kFieldsNone && AnnotationIsPrintable(annot, flattened));
  };
  const ASInt32 n = CosArrayLength(annots);
  std::vector<bool> keep((size_t)n, false);
  for (ASInt32 i = 0; i < n; ++i) {
    CosObj annot = CosArrayGet(annots, i);
    keep[(size_t)i] = !SubtypeIs(annot, "Popup") && kept(annot);
  }
  for (ASInt32 i = 0; i < n; ++i) {
    CosObj annot = CosArrayGet(annots, i);
    if (CosObjGetType(annot) != CosDict || !SubtypeIs(annot, "Popup")) continue;
    CosObj parent = CosDictGetKeyString(annot, "Parent");
    bool parentKept = CosObjGetType(parent) != CosDict;
    for (ASInt32 k = 0; k < n && !parentKept; ++k)
      parentKept = keep[(size_t)k] && CosObjEqual(CosArrayGet(annots, k), parent);
    keep[(size_t)i] = parentKept && kept(annot);
  }
  CosObj target = CosDictGetKeyString(joined, "Annots");
  if (CosObjGetType(target) != CosArray) {
    target = CosNewArray(cos, 0, 0);
    CosDictPutKeyString(joined, "Annots", target);
  }
  for (ASInt32 i = 0; i < n; ++i) {
    if (!keep[(size_t)i]) continue;
    CosObj annot = CosArrayGet(annots, i);
    MoveAnnotation(cos, annot, m);
    CosDictPutKeyString(annot, "P", joined);
    CosArrayInsert(target, CosArrayLength(target), annot);
  }
  for (ASInt32 i = n - 1; i >= 0; --i)
    if (keep[(size_t)i]) CosArrayRemoveNth(annots, i);
}

}  // namespace

namespace {

// A preview's window on the joined document, its halves deleted as the
// command deletes them: the pages of the sheets asked for are copied into a
// new document (both halves for the joined sheet), which is joined as the
// run joins the document and handed to the window.
ASBool JoinIntoWindow(SSheetWindow* window, PDDoc doc, ASInt32 page) {
  const ASInt32 total = PDDocGetNumPages(doc) - 1;
  std::vector<ASInt32> pages;  // of doc, in the order of the sheets
  ASInt32 first = 0, last = -1, joinedAt = -1;
  SheetWindowRange(window, total, &first, &last);
  for (ASInt32 k = first; k <= last; ++k) {
    if (k == page) {
      joinedAt = (ASInt32)pages.size();
      pages.push_back(page);
      pages.push_back(page + 1);
    } else {
      pages.push_back(k < page ? k : k + 1);
    }
  }
  PDDoc made = PDDocCreatePerhapsClonePDFX(doc);
  if (!made) ASRaise(genErrNoMemory);
  ASBool done = 1;
  SSheetWindow* held = SheetWindowSet(nullptr);
  DURING
    if (!pages.empty())
      PDDocInsertPageList(made, PDBeforeFirstPage, doc, pages.data(), (ASInt32)pages.size(), PDInsertAll, nullptr,
                          nullptr, nullptr, nullptr);
    if (joinedAt >= 0) done = JoinTwoPages(nullptr, made, joinedAt, 1, 0);
    HANDLER
    SheetWindowSet(held);
    PDDocClose(made);
    RERAISE();
  END_HANDLER
  SheetWindowSet(held);
  if (!done) {
    PDDocClose(made);
    return 0;
  }
  SheetWindowTake(window, total, made);
  return 1;
}

}  // namespace

ASBool JoinTwoPages(AVDoc window, PDDoc doc, ASInt32 page, ASBool deleteSources, ASBool showResult) {
  // The callers make sure a page follows; a wrong index would otherwise
  // join whatever the merge makes of it.
  if (!doc || page < 0 || page + 1 >= PDDocGetNumPages(doc)) ASRaise(genErrBadParm);
  if (SSheetWindow* sheets = SheetWindowCurrent()) {
    // A preview never changes doc: it knows only the join that deletes the halves.
    if (!deleteSources) ASRaise(genErrBadParm);
    return JoinIntoWindow(sheets, doc, page);
  }

  const bool pdfx = gPDFXMode == 1 && GetFilePDFXClassification(doc) != kPDFXNone;

  // Both pages are read before anything changes.
  const SJoinedPage first = ReadPage(doc, page);
  const SJoinedPage second = ReadPage(doc, page + 1);
  if ((first.bleeds || second.bleeds) && !ConfirmMessageUTF8(Msg("pagemg.2.confirm.losebleedonjoin"), 1)) return 0;
  const ASInt32 pagesBefore = PDDocGetNumPages(doc);
  bool fresh[2] = {false, false};

  void* monitorData = nullptr;
  ProgressMonitor monitor = StatusBoxGetProgressMonitor(&monitorData, 1);
  SPageMergeInfo* state = NewPageMergeInfo();
  DURING
    fresh[0] = Stamp(doc, page);
    fresh[1] = Stamp(doc, page + 1);
    PageMergeSetAnnotMerge(state, gImpositionFieldsOption);
    PageMergeSet2TrFixMode(state, gApplyTr2Fix);
    ProgressMonitorBegin(monitor, monitorData);
    ProgressMonitorSetDuration(monitor, 7, monitorData);
    PageMergeSetProgressMonitor(state, monitor, monitorData);

    PrepareForMergeToNewPage(state, doc);
    SetDefaultPageMergeCompression(state);
    const ASFixedMatrix identity = {fixedOne, 0, 0, fixedOne, 0, 0};
    // Neither page's bleed reaches over the other where they meet.
    const ASFixed none = -fixedOne;
    SetMergePageBleedChoke(state, ASFixedRect{none, none, 0, none});
    MergePage(state, page, identity, nullptr, nullptr);
    const ASFixedMatrix right = {fixedOne, 0, 0, fixedOne, first.size.h, 0};
    SetMergePageBleedChoke(state, ASFixedRect{0, none, none, none});
    MergePage(state, page + 1, right, nullptr, nullptr);
    const ASFixedRect media = {0, first.size.v, first.size.h + second.size.h, 0};
    FinishMergeToNewPage(state, page - 1, media);

    if (pdfx) {
      PDPage joined = PDDocAcquirePage(doc, page);
      DURING
        PDFXImpositionPageSetting(joined);
      HANDLER
      END_HANDLER
      PDPageRelease(joined);
    }
    if (showResult && window) {
      AVPageView view = AVDocGetPageView(window);
      AVPageViewGoTo(view, page);
      AVPageViewZoomTo(view, AVZoomFitPage, 0);
    }
    if (deleteSources) {
      // What led to either page leads to the joined one, to the same spot.
      // Their other annotations go with them, to the same spot.
      const ASFixedMatrix placed[2] = {identity, right};
      PageHolder joined(doc, page);
      for (ASInt32 i = 0; i < 2; ++i) {
        PageHolder source(doc, page + 1 + i);
        const ASFixedMatrix m = PlacedPageMatrix(state, source.get(), placed[i]);
        PDDocRedirectPageDests(doc, page + 1 + i, page, &m);
        KeepAnnotations(PDDocGetCosDoc(doc), PDPageGetCosObj(source.get()), PDPageGetCosObj(joined.get()), m,
                        gImpositionFieldsOption);
      }
      PDDocDeletePagesWithBadStructRecovery(doc, page + 1, page + 2, monitor, monitorData);
    }
  HANDLER
    ProgressMonitorEnd(monitor, monitorData);
    DestroyPageMergeInfo(state);
    UndoJoin(doc, page, pagesBefore, fresh);
    RERAISE();
  END_HANDLER
  ProgressMonitorEnd(monitor, monitorData);
  DestroyPageMergeInfo(state);
  return 1;
}

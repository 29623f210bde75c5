#include "engine/Booklet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFixed.h"
#include "engine/EngineImports.h"
#include "engine/EnginePrivate.h"
#include "engine/EvenOdd.h"
#include "foundation/Alerts.h"
#include "foundation/SheetWindow.h"
#include "foundation/KCab.h"
#include "foundation/KParams.h"
#include "foundation/RunCab.h"
#include "kctl/StatusBox.h"
#include "pdftools/PDFX.h"
#include "pdftools/PageInherit.h"
#include "pdftools/StructRecovery.h"

using namespace engine_detail;

ASInt32 newBookletNumber = 1;

namespace {

const SKCabEnumWord kSizingWords[] = {{kBookletSufficient, "Sufficient"},
                                      {kBookletLetterWide, "LetterWide"},
                                      {kBookletA4Wide, "A4Wide"},
                                      {kBookletCustom, "Custom"},
                                      {kBookletSufficient, nullptr}};
const SKCabEnumWord kPaginateWords[] = {{kBookletConsec, "Consec"},
                                        {kBookletSingle, "Single"},
                                        {kBookletMultiple, "Multiple"},
                                        {kBookletCutStacks, "CutStacks"},
                                        {kBookletConsec, nullptr}};
const SKCabEnumWord kBacksWords[] = {{kBookletInline, "Inline"},     {kBookletInlineInvert, "InlineInvert"},
                                     {kBookletAfter, "After"},       {kBookletAfterReverse, "AfterReverse"},
                                     {kBookletSeparate, "Separate"}, {kBookletSeparateReverse, "SeparateReverse"},
                                     {kBookletInline, nullptr}};
const SKCabEnumWord kAlignWords[] = {{kBookletCentrePages, "CentrePages"},
                                     {kBookletCentreSpine, "CentreSpine"},
                                     {kBookletBottomLeft, "BottomLeft"},
                                     {kBookletCentrePages, nullptr}};

constexpr ASFixed kLetterWideW = 792 << 16;
constexpr ASFixed kLetterWideH = 612 << 16;
constexpr ASFixed kA4WideW = 0x349E3C8;
constexpr ASFixed kA4WideH = 0x253468C;

// Backs that follow the fronts (or leave for a document of their own): the
// output lists the fronts first.
bool BacksApart(ESimpleBookletBacks backs) { return backs >= kBookletAfter && backs <= kBookletSeparateReverse; }
bool BacksReversed(ESimpleBookletBacks backs) {
  return backs == kBookletAfterReverse || backs == kBookletSeparateReverse;
}
bool BacksSeparate(ESimpleBookletBacks backs) { return backs == kBookletSeparate || backs == kBookletSeparateReverse; }

double Pt(ASFixed v) { return EngineFixedToPoints(v); }
ASFixed Fix(double points) { return EngineFixedFromPoints(points); }

ASFixedMatrix Matrix(double s, double h, double v) { return ASFixedMatrix{Fix(s), 0, 0, Fix(s), Fix(h), Fix(v)}; }

void BookletStartProc(SKCab* run, SKCab* args) { BookletCallBackStart(run, args); }

// What a failed or cancelled run leaves to tidy: the new documents not yet
// in a window, the windows opened by this run, the merge state.
struct SBookletRun {
  PDDoc newTarget = nullptr;
  PDDoc backs = nullptr;
  AVDoc backsView = nullptr;
  SPageMergeInfo* state = nullptr;
  // The merge state reads objects of the documents it worked in: it goes
  // before they close, and never raises out of here.
  ~SBookletRun() { DestroyState(); }
  void DestroyState() { DestroyPageMergeInfo(std::exchange(state, nullptr)); }
  // The backs (the sheet sides from first, as many as there are fronts)
  // move from target into a document of their own, opened in a window.
  void SeparateBacks(PDDoc doc, PDDoc target, ASInt32 first, ProgressMonitor monitor, void* monitorData,
                     CancelProc cancel, void* cancelData) {
    backs = PDDocCreatePerhapsClonePDFX(doc);
    if (!backs) ASRaise(genErrNoMemory);
    PDDocInsertPagesWithBadStructRecovery(backs, PDBeforeFirstPage, target, first, first, PDInsertAll, monitor,
                                          monitorData, cancel, cancelData);
    PDDocDeletePagesWithBadStructRecovery(target, first, 2 * first - 1, monitor, monitorData);
    backsView = OpenTitledWindow(std::exchange(backs, nullptr), "pagemg.2.title.newbookbacks", newBookletNumber);
  }
  void CloseAll() {
    if (backsView) AVDocClose(backsView, 1);
    backsView = nullptr;
    if (backs) PDDocClose(backs);
    backs = nullptr;
    if (newTarget) PDDocClose(newTarget);
    newTarget = nullptr;
  }
};

}  // namespace

ESimpleBookletPageSize BookletSizingFromAtom(ASAtom word) {
  return (ESimpleBookletPageSize)KCabEkAtomToEnumTable(word, kSizingWords);
}
ESimpleBookletPagination BookletPaginationFromAtom(ASAtom word) {
  return (ESimpleBookletPagination)KCabEkAtomToEnumTable(word, kPaginateWords);
}
ESimpleBookletBacks BookletBacksFromAtom(ASAtom word) {
  return (ESimpleBookletBacks)KCabEkAtomToEnumTable(word, kBacksWords);
}
ESimpleBookletAlign BookletAlignFromAtom(ASAtom word) {
  return (ESimpleBookletAlign)KCabEkAtomToEnumTable(word, kAlignWords);
}
const char* BookletSizingWord(ESimpleBookletPageSize v) { return KCabEkEnumToStringTable(v, kSizingWords); }
const char* BookletPaginationWord(ESimpleBookletPagination v) { return KCabEkEnumToStringTable(v, kPaginateWords); }
const char* BookletBacksWord(ESimpleBookletBacks v) { return KCabEkEnumToStringTable(v, kBacksWords); }
const char* BookletAlignWord(ESimpleBookletAlign v) { return KCabEkEnumToStringTable(v, kAlignWords); }

ASInt32 BookletSignatureSize(ASInt32 pagesPerSig) {
  // The folding order works on whole sheets of four pages; anything else
  // (a parameter file may hold it) would map slots outside the document.
  if (pagesPerSig <= 4) return 4;
  if (pagesPerSig > 0x7FFFFFF0) return 0x7FFFFFF0;
  return (pagesPerSig + 3) / 4 * 4;
}

ASInt32 BookletPaddingMultiple(ESimpleBookletPagination pagination, ESimpleBookletBacks backs, ASInt32 pagesPerSig,
                               ASBool flag) {
  ASInt32 multiple = 2;
  switch (pagination) {
    case kBookletSingle:
      multiple = 4;
      break;
    case kBookletMultiple:
      multiple = flag ? BookletSignatureSize(pagesPerSig) : 4;
      break;
    case kBookletCutStacks:
      multiple = flag ? 2 : 4;
      break;
    default:
      multiple = 2;
      break;
  }
  // Fronts and backs listed apart pair up only on whole sheets.
  if (BacksApart(backs) && multiple % 4 != 0) multiple *= 2;
  return multiple;
}

ASInt32 MapPageNumber(ASInt32 k, ESimpleBookletPagination pagination, ESimpleBookletBacks backs, ASInt32 pagesPerSig,
                      ASBool singleSided, ASInt32 n) {
  ASInt32 kk = k;
  if (BacksApart(backs)) {
    if (k < n / 2)
      kk = (k % 2) + 4 * (k / 2);
    else
      kk = (k % 2) + 4 * ((k - n / 2) / 2) + 2;
  }
  switch (pagination) {
    case kBookletConsec:
      return kk;
    case kBookletSingle:
      switch (kk % 4) {
        case 0:
          return n - 1 - kk / 2;
        case 1:
          return (kk - 1) / 2;
        case 2:
          return (kk - 2) / 2 + 1;
        default:
          return n - 2 - (kk - 3) / 2;
      }
    case kBookletMultiple: {
      const ASInt32 s = BookletSignatureSize(pagesPerSig);
      const ASInt32 r = kk % s;
      const ASInt32 base = kk - r;
      const ASInt32 z = base > n - s ? n - base : s;
      switch (r % 4) {
        case 0:
          return base + z - r / 2 - 1;
        case 1:
          return base + (r - 1) / 2;
        case 2:
          return base + (r - 2) / 2 + 1;
        default:
          return base + z - (r - 3) / 2 - 2;
      }
    }
    case kBookletCutStacks:
      if (!singleSided && (kk & 2)) kk ^= 1;
      return (kk & 1) ? (n + 1) / 2 + kk / 2 : kk / 2;
    default:
      return k;
  }
}

namespace {

// The phases' shares of a booklet on the status line, in per cent, as their
// times were on a book of 10,000 pages: measuring the pages, copying them
// into the new document, making the sheets; tidying up has the rest.
constexpr ASInt32 kBookletSizesShare = 4;
constexpr ASInt32 kBookletCopyShare = 32;
constexpr ASInt32 kBookletSheetsShare = 54;

// The sheet and the scale of a booklet, in points.
struct SBookletGeometry {
  double W = 0, H = 0;        // the sheet
  double m = 0;               // the margin
  double s = 0;               // the scale of the placed pages
  double maxW = 0, maxH = 0;  // the largest page
};

// Sufficient (and Custom without a size) is just large enough for two of the
// largest pages; a scale of 0.0 fits them. False when nothing can be placed.
bool BookletGeometry(ESimpleBookletPageSize sizing, const ASFixedPoint* sheetSize, ASFixedPoint largest, double scale,
                     ASFixed margin, SBookletGeometry* g) {
  g->m = Pt(margin);
  g->maxW = Pt(largest.h);
  g->maxH = Pt(largest.v);
  if (sizing == kBookletLetterWide) {
    g->W = Pt(kLetterWideW);
    g->H = Pt(kLetterWideH);
  } else if (sizing == kBookletA4Wide) {
    g->W = Pt(kA4WideW);
    g->H = Pt(kA4WideH);
  } else if (sizing == kBookletCustom && sheetSize) {
    g->W = Pt(sheetSize->h);
    g->H = Pt(sheetSize->v);
  }
  if (sizing == kBookletSufficient || (sizing == kBookletCustom && !sheetSize)) {
    g->W = 2 * (g->m + g->maxW);
    g->H = 2 * g->m + g->maxH;
  }
  g->s = scale;
  if (g->s == 0.0) g->s = std::fmin((g->W - 2 * g->m) / (2 * g->maxW), (g->H - 2 * g->m) / g->maxH);
  return g->s > 0 && std::isfinite(g->s);
}

// The two pages of one sheet side: where each goes and how much bleed each
// may show at the spine (page units).
struct SBookletSide {
  ASFixedMatrix mp, mq;
  ASFixed cp = 0, cq = 0;
};

SBookletSide BookletSideLayout(const SBookletGeometry& g, ESimpleBookletAlign align, bool inverted, ASFixedPoint sp,
                               ASFixedPoint sq) {
  const double W = g.W, H = g.H, m = g.m, s = g.s;
  const double wp = Pt(sp.h), hp = Pt(sp.v), wq = Pt(sq.h), hq = Pt(sq.v);
  SBookletSide side;
  switch (align) {
    case kBookletCentreSpine:
      if (!inverted) {
        side.mp = Matrix(s, W / 2 - s * wp, (H - s * hp) / 2);
        side.mq = Matrix(s, W / 2, (H - s * hq) / 2);
      } else {
        side.mp = Matrix(-s, W / 2 + s * wp, (H + s * hp) / 2);
        side.mq = Matrix(-s, W / 2, (H + s * hq) / 2);
      }
      break;
    case kBookletBottomLeft:
      if (!inverted) {
        side.mp = Matrix(s, m, m);
        side.mq = Matrix(s, s * g.maxW + m, m);
      } else {
        side.mp = Matrix(-s, 2 * s * g.maxW + m, s * g.maxH + m);
        side.mq = Matrix(-s, s * g.maxW + m, s * g.maxH + m);
      }
      break;
    default: {
      if (!inverted) {
        side.mp = Matrix(s, W / 4 + m / 2 - s * wp / 2, (H - s * hp) / 2);
        side.mq = Matrix(s, 3 * W / 4 - m / 2 - s * wq / 2, (H - s * hq) / 2);
      } else {
        side.mp = Matrix(-s, 3 * W / 4 - m / 2 + s * wp / 2, (H + s * hp) / 2);
        side.mq = Matrix(-s, W / 4 + m / 2 + s * wq / 2, (H + s * hq) / 2);
      }
      // The room between a page and the spine, in the page's own units.
      auto room = [&](double w) {
        ASFixed c = Fix(W / 2 - m - s * w) / 2;
        if (c < 0) c = 0;
        return Fix(Pt(c) / s);
      };
      side.cp = room(wp);
      side.cq = room(wq);
      break;
    }
  }
  return side;
}

// Where a page of the size (as it shows) lands on the sheet through the
// side's matrix (a scale, turned by 180 degrees when negative).
ASFixedRect PlacedTrim(const ASFixedMatrix& m, ASFixedPoint size) {
  const double s = Pt(m.a), x = Pt(m.h), y = Pt(m.v);
  const double x2 = x + s * Pt(size.h), y2 = y + s * Pt(size.v);
  return ASFixedRect{Fix(std::fmin(x, x2)), Fix(std::fmax(y, y2)), Fix(std::fmax(x, x2)), Fix(std::fmin(y, y2))};
}

// The note for a booklet scaled to a sheet of a fixed size where one page
// alone sets the scale of all: the page, its size, the scale, and the scale
// the pages would get with it turned. Empty when there is nothing to say.
std::string OnePageSetsTheScale(PDDoc doc, const SBookletGeometry& g) {
  const ASInt32 n = PDDocGetNumPages(doc);
  const double across = (g.W - 2 * g.m) / 2, down = g.H - 2 * g.m;
  if (n < 2 || !(across > 0) || !(down > 0) || !(g.s > 0)) return std::string();
  // What each page asks of its half: the inverse of the scale it would get.
  auto demand = [&](double w, double h) { return std::fmax(w / across, h / down); };
  ASInt32 top = -1;
  double most = 0, next = 0, w = 0, h = 0;
  for (ASInt32 i = 0; i < n; ++i) {
    ASFixedPoint size{0, 0};
    GetTranslatedPageSizeByPageNumX(doc, i, &size, kSizeTrim);
    const double d = demand(Pt(size.h), Pt(size.v));
    if (d > most) {
      next = most;
      most = d;
      top = i;
      w = Pt(size.h);
      h = Pt(size.v);
    } else if (d > next) {
      next = d;
    }
  }
  if (top < 0 || !(next > 0)) return std::string();
  const double turned = 1 / std::fmax(next, demand(h, w));
  if (turned < 1.01 * g.s) return std::string();
  char pw[64], ph[64], scaled[64], others[64], text[800];
  KParamFormatNumber(std::round(w * 100) / 100, pw, sizeof pw);
  KParamFormatNumber(std::round(h * 100) / 100, ph, sizeof ph);
  KParamFormatNumber(std::round(g.s * 1000) / 10, scaled, sizeof scaled);
  KParamFormatNumber(std::round(turned * 1000) / 10, others, sizeof others);
  FormatMsg(text, sizeof text, "pagemg.2.note.onepagesetsscale", "dssss", (int)top + 1, pw, ph, scaled, others);
  return text;
}

// Blank pages of the largest size until the count is a multiple; the new count.
ASInt32 PadBooklet(PDDoc target, ASInt32 multiple, ASFixedPoint largest) {
  ASInt32 n = PDDocGetNumPages(target);
  while (n % multiple != 0) {
    PDPage blank = PDDocCreatePage(target, n - 1, ASFixedRect{0, largest.v, largest.h, 0});
    ForceIgnoreInheritedPageObjects(blank);
    PDPageRelease(blank);
    n = PDDocGetNumPages(target);
  }
  return n;
}

// One sheet side from output slots k and k + 1, appended to the target.
// lastUse(page): the page is a copy this side shows for the last time, to be
// deleted after it. local(page): where the page is in target (a preview's
// target holds only the pages its sides show).
template <class LastUse, class Local>
void BuildBookletSide(SPageMergeInfo* state, PDDoc target, ASInt32 k, ASInt32 n, bool inverted,
                      const SBookletGeometry& g, ESimpleBookletPagination pagination, ESimpleBookletBacks backs,
                      ESimpleBookletAlign align, ASInt32 pagesPerSig, ASBool flag, const SCropMarkDesc* crop,
                      LastUse lastUse, Local local) {
  PrepareForMergeToNewPage(state, target);
  SetDefaultPageMergeCompression(state);
  const ASInt32 p = MapPageNumber(k, pagination, backs, pagesPerSig, flag, n);
  const ASInt32 q = MapPageNumber(k + 1, pagination, backs, pagesPerSig, flag, n);
  ASFixedPoint sp{0, 0}, sq{0, 0};
  GetTranslatedPageSizeByPageNumX(target, local(p), &sp, kSizeTrim);
  GetTranslatedPageSizeByPageNumX(target, local(q), &sq, kSizeTrim);
  const SBookletSide side = BookletSideLayout(g, align, inverted, sp, sq);
  const ASFixed none = -fixedOne;
  SetMergePageBleedChoke(state, ASFixedRect{none, none, side.cp, none});
  PageMergeSetPageGivenUp(state, p != q && lastUse(p));
  MergePage(state, local(p), side.mp, nullptr, nullptr);
  SetMergePageBleedChoke(state, ASFixedRect{side.cq, none, none, none});
  PageMergeSetPageGivenUp(state, p != q && lastUse(q));
  MergePage(state, local(q), side.mq, nullptr, nullptr);
  if (crop) {
    // At the trim corners of the pages as placed; where they meet at the
    // spine, its marks stand between them.
    SCropMarkDesc marks = *crop;
    const ASFixedRect pages[2] = {PlacedTrim(side.mp, sp), PlacedTrim(side.mq, sq)};
    AddCropMarksRoundPlacedPages(state, pages, 2, &marks);
  }
  FinishMergeToNewPage(state, PDDocGetNumPages(target) - 1, ASFixedRect{0, Fix(g.H), Fix(g.W), 0});
}

// What every side of one booklet is built with.
struct SBookletSides {
  const SBookletGeometry& g;
  ESimpleBookletPagination pagination;
  ESimpleBookletBacks backs;
  ESimpleBookletAlign align;
  ASInt32 pagesPerSig;
  ASBool flag;
  const SCropMarkDesc* crop;
  // The pages are copies made only to be placed and then deleted: each one
  // lets go of what only placing needed once its last side is built.
  bool placedCopies;

  // Every side of the n padded slots, fronts and backs in turn, appended to
  // target; count is the source's page count, for the progress. False when
  // the user cancelled: the sides built so far stay for the caller to tidy.
  bool Build(SPageMergeInfo* state, PDDoc target, ASInt32 n, ASInt32 count, ProgressMonitor monitor,
             void* monitorData, CancelProc cancel, void* cancelData) const {
    // How many slots still show each page.
    std::vector<ASInt32> uses(placedCopies ? (size_t)n : 0, 0);
    auto pageOf = [&](ASInt32 k) { return MapPageNumber(k, pagination, backs, pagesPerSig, flag, n); };
    if (placedCopies)
      for (ASInt32 k = 0; k + 1 < n; k += 2)
        for (ASInt32 p : {pageOf(k), pageOf(k + 1)})
          if (p >= 0 && p < n) ++uses[(size_t)p];
    bool front = true;
    for (ASInt32 k = 0; k < n - 1; k += 2, front = !front) {
      if (cancel(cancelData)) return false;
      const bool inverted = !front && backs == kBookletInlineInvert;
      BuildBookletSide(
          state, target, k, n, inverted, g, pagination, backs, align, pagesPerSig, flag, crop,
          [&](ASInt32 p) { return placedCopies && p >= 0 && p < n && uses[(size_t)p] == 1; },
          [](ASInt32 p) { return p; });
      if (placedCopies)
        for (ASInt32 p : {pageOf(k), pageOf(k + 1)})
          if (p >= 0 && p < n && --uses[(size_t)p] == 0) ReleasePlacedCopies(target, p, p);
      ProgressMonitorSetCurrValue(monitor, (ASInt32)((double)count * (k + 2) / n), monitorData);
    }
    return true;
  }

  // The sides of a preview's window into a new target of doc's count pages,
  // in the order the finished booklet has them (backs after the fronts, or
  // reversed, as backs asks), from only the pages they show: copies of
  // doc's, and the blanks that pad the count to n. *total gets the sides of
  // the whole booklet. False when the user cancelled.
  bool BuildWindow(SPageMergeInfo* state, SSheetWindow* window, PDDoc target, PDDoc doc, ASInt32 count,
                   ASFixedPoint largest, EFieldsWhich fields, ASInt32* total) const {
    const ASInt32 multiple = BookletPaddingMultiple(pagination, backs, pagesPerSig, flag);
    const ASInt32 n = count % multiple == 0 ? count : count + multiple - count % multiple;
    *total = n / 2;
    ASInt32 first = 0, last = -1;
    if (!SheetWindowRange(window, n / 2, &first, &last)) return true;
    // Side j of the run is sheet j, but for backs reversed after the fronts.
    std::vector<ASInt32> sideOf;
    for (ASInt32 s = first; s <= last; ++s)
      sideOf.push_back(BacksReversed(backs) && s >= n / 4 ? n / 4 + (n / 2 - 1 - s) : s);
    std::vector<ASInt32> shown;
    for (ASInt32 j : sideOf)
      for (ASInt32 slot : {2 * j, 2 * j + 1})
        shown.push_back(MapPageNumber(slot, pagination, backs, pagesPerSig, flag, n));
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::vector<ASInt32> copied;
    for (ASInt32 p : shown)
      if (p < count) copied.push_back(p);
    if (!CopyPageListStamped(target, doc, copied, gRemoveStructureInNewDoc, false, fields != kFieldsNone)) return false;
    for (size_t i = copied.size(); i < shown.size(); ++i) {
      PDPage blank = PDDocCreatePage(target, PDDocGetNumPages(target) - 1, ASFixedRect{0, largest.v, largest.h, 0});
      ForceIgnoreInheritedPageObjects(blank);
      PDPageRelease(blank);
    }
    auto local = [&](ASInt32 p) { return (ASInt32)(std::lower_bound(shown.begin(), shown.end(), p) - shown.begin()); };
    const ASInt32 placed = (ASInt32)shown.size();
    for (ASInt32 j : sideOf)
      BuildBookletSide(
          state, target, 2 * j, n, j % 2 == 1 && backs == kBookletInlineInvert, g, pagination, backs, align,
          pagesPerSig, flag, crop, [](ASInt32) { return false; }, local);
    if (placed > 0) PDDocDeletePagesWithBadStructRecovery(target, 0, placed - 1, nullptr, nullptr);
    return true;
  }
};

}  // namespace

ASBool SimpleBooklet2(PDDoc doc, ESimpleBookletPageSize sizing, const ASFixedPoint* pageSize,
                      const ASFixedPoint* sheetSize, ESimpleBookletPagination pagination, ESimpleBookletBacks backs,
                      ESimpleBookletAlign align, ASInt32 pagesPerSig, ASBool flag, double scale, ASFixed margin,
                      EFieldsWhich fields, const SCropMarkDesc* crop, ASBool withStatus, ASBool newDoc) {
  if (!doc) return 0;
  auto status = [&](const char* key) {
    if (withStatus) SetStatusBoxTextUtf8(Msg(key));
  };
  void* monitorData = nullptr;
  ProgressMonitor monitor = StatusBoxGetProgressMonitor(&monitorData, 0);
  void* cancelData = nullptr;
  CancelProc cancel = StatusBoxGetKCancelProc(&cancelData);
  SBookletRun made;
  made.state = NewPageMergeInfo();
  PageMergeSetExtraRotation(made.state, GetDocumentViewRotate(doc));
  KCancelClearFlag();
  PageMergeSetProgressMonitor(made.state, monitor, monitorData);
  PageMergeSetAnnotMerge(made.state, fields);
  PageMergeSet2TrFixMode(made.state, gApplyTr2Fix);
  if (withStatus) OpenStatusBox();

  ASBool result = 0;
  ASBool cancelled = 0;
  ASBool monitorBegun = 0;
  std::string scaleNote;
  DURING
    const ASInt32 count = PDDocGetNumPages(doc);
    ASFixedPoint largest{0, 0};
    if (pageSize) {
      largest = *pageSize;
    } else {
      SStatusBoxPart part(kBookletSizesShare, 100);
      status("pagemg.2.status.readpagesizes");
      ASFixedPoint smallest{0, 0};
      GetPageSizesForRangeX(doc, kSizeTrim, 0, count - 1, &smallest, &largest, monitor, monitorData, cancel, cancelData);
      if (cancel(cancelData)) cancelled = 1;
    }
    SBookletGeometry g;
    // Empty pages or a margin that eats the sheet leave nothing to place.
    if (!BookletGeometry(sizing, sheetSize, largest, scale, margin, &g)) {
      ErrorKey("dlg.bookletpagesize.margintoobig");
      ASRaise(ShouldNotOccurError());
    }
    // A sheet made to fit, or pages at full size, leave every page its own scale.
    const bool fixedSheet = !(sizing == kBookletSufficient || (sizing == kBookletCustom && !sheetSize));
    if (!pageSize && scale == 0.0 && fixedSheet) scaleNote = OnePageSetsTheScale(doc, g);

    PDDoc target = doc;
    // A preview's window: only its sides, handed to it instead of a window.
    SSheetWindow* window = SheetWindowCurrent();
    ASInt32 windowTotal = 0;
    if (!cancelled && window) {
      made.newTarget = PDDocCreate();
      MungeMetadataAfterPDDocCreate(made.newTarget);
      target = made.newTarget;
      const SBookletSides sides{g, pagination, backs, align, pagesPerSig, flag, crop, true};
      if (!sides.BuildWindow(made.state, window, target, doc, count, largest, fields, &windowTotal))
        cancelled = 1;
      else if (crop)
        WarnCropMarksOffSheet(made.state, crop);
    }
    if (!cancelled && newDoc && !window) {
      SStatusBoxPart part(kBookletCopyShare, 100);
      status("pagemg.2.status.copyingpages");
      made.newTarget = PDDocCreate();
      MungeMetadataAfterPDDocCreate(made.newTarget);
      // The pages go onto sheets and are deleted: nothing could show their names or bookmarks,
      // and their annotations matter only where they are flattened onto the sheets.
      if (!CopyAllPagesStamped(made.newTarget, doc, gRemoveStructureInNewDoc, false, fields != kFieldsNone))
        cancelled = 1;
      target = made.newTarget;
    }

    ASInt32 n = PDDocGetNumPages(target);
    if (!cancelled && !window) {
      // In place there is no copy: its share goes to the sheets.
      SStatusBoxPart part(kBookletSheetsShare + (newDoc ? 0 : kBookletCopyShare), 100);
      status("pagemg.2.status.velmorapages");
      ProgressMonitorBegin(monitor, monitorData);
      monitorBegun = 1;
      // The pages placed so far, out of the source's.
      ProgressMonitorSetDuration(monitor, count, monitorData);
      n = PadBooklet(target, BookletPaddingMultiple(pagination, backs, pagesPerSig, flag), largest);
      const SBookletSides sides{g, pagination, backs, align, pagesPerSig, flag, crop, target != doc};
      if (!sides.Build(made.state, target, n, count, monitor, monitorData, cancel, cancelData)) cancelled = 1;
      else if (crop) WarnCropMarksOffSheet(made.state, crop);
    }

    // The rest: taking the placed pages away, and the backs' own phases when
    // there are any (each a half of what is left).
    SStatusBoxPart rest(1, 1);
    const bool backsToo = BacksReversed(backs) || BacksSeparate(backs);
    if (!cancelled && !window) {
      SStatusBoxPart part(backsToo ? 1 : 2, 2);
      status("pagemg.2.status.tidyingup");
      PDDocDeletePagesWithBadStructRecovery(target, 0, n - 1, monitor, monitorData);
    }
    if (!cancelled && !window && BacksReversed(backs)) {
      SStatusBoxPart part(BacksSeparate(backs) ? 1 : 2, 2);
      if (!PDDocReversePageRun(target, n / 4, PDDocGetNumPages(target) - 1, 1)) cancelled = 1;
      status("pagemg.2.status.tidyingup");
    }
    if (!cancelled && !window && BacksSeparate(backs)) {
      SStatusBoxPart part(1, 1);
      status("pagemg.2.status.separatebacks");
      made.SeparateBacks(doc, target, n / 4, monitor, monitorData, cancel, cancelData);
    }
    if (gPDFXMode == 1) PreservePDFXIntoImposedDoc(doc, target);
    if (!cancelled) {
      if (made.newTarget && window) {
        SheetWindowTake(window, windowTotal, std::exchange(made.newTarget, nullptr));
      } else if (made.newTarget) {
        PDDoc fronts = made.newTarget;
        made.newTarget = nullptr;
        OpenTitledWindow(fronts, BacksSeparate(backs) ? "pagemg.2.title.newbookfronts" : "pagemg.2.title.newbooklet",
                         newBookletNumber);
        ++newBookletNumber;
      }
      made.backsView = nullptr;
      result = 1;
      if (!scaleNote.empty()) NoteMessageUTF8(scaleNote.c_str());
    } else {
      NoteMessageUTF8(Msg("pagemg.2.bookletcancelled"));
      made.DestroyState();
      made.CloseAll();
    }
    if (withStatus) CloseStatusBox();
    if (monitorBegun) ProgressMonitorEnd(monitor, monitorData);
  HANDLER
    if (withStatus) CloseStatusBox();
    made.DestroyState();
    made.CloseAll();
    if (monitorBegun) ProgressMonitorEnd(monitor, monitorData);
    if (ERRORCODE == ShouldNotOccurError()) return 0;
    RERAISE();
  END_HANDLER
  return result;
}

ASBool SimpleBookletFromCab(PDDoc doc, SKCab* params, ASBool withStatus) {
  if (!doc || !params) return 0;
  const auto sizing = BookletSizingFromAtom(KCabGetAtom(params, "Sizing", ASAtomNull));
  const auto pagination = BookletPaginationFromAtom(KCabGetAtom(params, "Paginate", ASAtomNull));
  const auto backs = BookletBacksFromAtom(KCabGetAtom(params, "Backs", ASAtomNull));
  const auto align = BookletAlignFromAtom(KCabGetAtom(params, "Align", ASAtomNull));
  const ASBool noScale = KCabGetBool(params, "NoScale", 0);
  const ASInt32 pagesPerSig = KCabGetInt(params, "PagesPerSig", 16);
  const ASFixed margin = Fix(KCabGetDouble(params, "Margin", 0.0));
  const ASBool newDoc = KCabGetBool(params, "NewDoc", 0);
  const ASBool flag = KCabGetBool(params, pagination == kBookletCutStacks ? "SingleSided" : "AddBlanks", 0);
  const double scale = noScale ? 1.0 : 0.0;
  SCropMarkDesc cropDesc;
  const SCropMarkDesc* crop = nullptr;
  if (KCabGetBool(params, "CropMarks", 0)) crop = FillCropMarkDescFromCab(&cropDesc, params);
  ASFixedPoint sheet{0, 0};
  if (sizing == kBookletCustom) {
    double w = 0, h = 0;
    if (!ExportedPageSizeGetBlankSizeWithForcedOrientation(params, "Page", &w, &h) || !(w > 0) || !(h > 0)) {
      ErrorKey("common.err.nopagesize");
      return 0;
    }
    sheet = ASFixedPoint{Fix(w), Fix(h)};
  }
  if (!ImpositionBleedModeCheck(doc, nullptr, params)) return 0;
  SKCab* saved = PerImpositionPrefsStart(params);
  ASBool result = 0;
  DURING
    const std::string fieldsNote = FieldValuesNotFlattenedNote(doc);
    result = SimpleBooklet2(doc, sizing, nullptr, &sheet, pagination, backs, align, pagesPerSig, flag, scale, margin,
                            gImpositionFieldsOption, crop, withStatus, newDoc);
    if (result && !fieldsNote.empty()) NoteMessageUTF8(fieldsNote.c_str());
  HANDLER
    PerImpositionPrefsEnd(saved);
    RERAISE();
  END_HANDLER
  PerImpositionPrefsEnd(saved);
  return result;
}

ASInt32 BookletCallBackStart(SKCab* run, SKCab* /*args*/) {
  const ASBool done = SimpleBookletFromCab(ProcManGetSourcePDDoc(run), KCabGetCab(run, "Params"), 1);
  // A refused or cancelled booklet must not be recorded as done.
  if (!done) ProcManMarkCancelProcess(run, nullptr);
  return done;
}

void BookletFillProcessControlCab(SKCab* control) {
  KCabPutFunctionPointerNamedType(control, "Control:Start", kProcManCallbackType, (KCabFunctionPointer)BookletStartProc,
                                  nullptr);
}

const SKCabEnumWord* BookletParamWords(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "Sizing") == 0) return kSizingWords;
  if (std::strcmp(key, "Paginate") == 0) return kPaginateWords;
  if (std::strcmp(key, "Backs") == 0) return kBacksWords;
  if (std::strcmp(key, "Align") == 0) return kAlignWords;
  return nullptr;
}

/*
 * Inserts pages into a document from a cabinet of parameters: blank pages of a size taken from a
 * page or given by the user, or pages of another file with their copies. Each FromCab entry reads
 * "Where" and turns it into the index after which pages go (-1: before the first), checks that
 * place, and caps the count through InsertPageConditionGetMaxToInsert. Blank pages go to
 * InsertBlankPages, or to InsertBlankPagesWindow while a preview's window is open; custom sizes go
 * to InsertTemplatePages. File pages pass through InsertFilePages, which inserts the range and
 * then AddCopies. A document made for the insert is closed on failure and on success opened in a
 * window titled with the next newDocumentNumber.
 */
#include "engine/InsertPages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/EngineImports.h"
#include "engine/EnginePrefs.h"
#include "engine/EnginePrivate.h"
#include "engine/TemplatePages.h"
#include "foundation/Alerts.h"
#include "foundation/SheetWindow.h"
#include "foundation/HostGlue.h"
#include "foundation/KCab.h"
#include "foundation/KFile.h"
#include "foundation/MFUtil.h"
#include "foundation/RunCab.h"
#include "host/ASFixed.h"
#include "kctl/StatusBox.h"
#include "pdftools/CosRect.h"
#include "pdftools/PDFX.h"
#include "pdftools/PageBoxes.h"
#include "pdftools/PageWalk.h"
#include "pdftools/StructRecovery.h"

using namespace engine_detail;

// Raised before each new window is titled, so the first such window of a run gets 1.
ASInt32 newDocumentNumber = 0;
// Zero until SetupExceptions registers the code; it registers each code at most once.
ASErrorCode impUtil1ExceptionNoFile = 0;
ASErrorCode impUtil1ExceptionCannotOpen = 0;

namespace {

// Written as the Creator info entry of every document NewInsertDocument makes.
constexpr const char kCreator[] = "Korvel Velmora 3.0k";
// The error for a place or size that needs the current page when there is no page view, as in a
// batch.
constexpr const char kBatchCurrentPageKey[] = "imputil1.err.batchcurrentpage";

// The null-worded entry ends the table; following the rule at EnumFromCab, its BeforeCur is what
// an unknown word gives. The tables below end with -1 instead, which the callers treat as an
// unknown word.
const SKCabEnumWord kWhereWords[] = {{kInsertBeforeCur, "BeforeCur"}, {kInsertAfterCur, "AfterCur"},
                                     {kInsertAtStart, "AtStart"},     {kInsertAtEnd, "AtEnd"},
                                     {kInsertNewDoc, "NewDoc"},       {kInsertAfterNum, "AfterNum"},
                                     {kInsertBeforeCur, nullptr}};

enum { kCondAlways = 0, kCondIf = 1, kCondUnless = 2, kCondUntil = 3 };
const SKCabEnumWord kConditionWords[] = {
    {kCondAlways, "Always"}, {kCondIf, "If"}, {kCondUnless, "Unless"}, {kCondUntil, "Until"}, {-1, nullptr}};
// The order must match kRelationKeys in SayUntilStopsShort, which these values index.
enum { kRelOdd = 0, kRelEven = 1, kRelLessThan = 2, kRelAtLeast = 3, kRelDivisibleBy = 4 };
const SKCabEnumWord kRelationWords[] = {{kRelOdd, "Odd"},         {kRelEven, "Even"},
                                        {kRelLessThan, "LessThan"}, {kRelAtLeast, "AtLeast"},
                                        {kRelDivisibleBy, "DivisibleBy"}, {-1, nullptr}};

enum { kSizeSameAsCur = 0, kSizeCustom = 1, kSizeSameAsPage = 2 };
const SKCabEnumWord kWhatSizeWords[] = {
    {kSizeSameAsCur, "SameAsCur"}, {kSizeCustom, "Custom"}, {kSizeSameAsPage, "SameAsPage"}, {-1, nullptr}};

// An atom entry through its words: absent gives absentValue, an unknown word
// the table's default.
ASInt32 EnumFromCab(SKCab* cab, const char* key, const SKCabEnumWord* words, ASInt32 absentValue) {
  // Any entry that is not an atom, absent or of another type, gives absentValue.
  if (KCabGetType(cab, key) != kKCabTypeAtom) return absentValue;
  return KCabEkAtomToEnumTable(KCabGetAtom(cab, key, ASAtomNull), words);
}

// Current-page positions need a window on the document.
bool RefersToCurrentPage(EInsertWhere where) { return where == kInsertBeforeCur || where == kInsertAfterCur; }

// The status box's monitor when shown, else the null one.
ProgressMonitor ChooseMonitor(ASBool showStatus, void** data) {
  return showStatus ? StatusBoxGetProgressMonitor(data, 0) : GetNullProgressMonitor(data);
}

// Copies the boxes and rotation a blank page takes from its reference page.
void CopyReferenceBoxes(PDPage page, CosObj ref) {
  CosObj rotate = CosDictGet(ref, ASAtomFromString("Rotate"));
  // Rotate is copied only when it is a number and one of the four right angles; any other value
  // leaves the new page's own rotation.
  if (CosObjGetType(rotate) == CosInteger || CosObjGetType(rotate) == CosReal) {
    ASInt32 r = CosIntegerValue(rotate);
    if (r == 0 || r == 90 || r == 180 || r == 270) PDPageSetRotate(page, r);
  }
  // MediaBox is not among these because the caller already made the page with the reference's
  // media box; a box that does not load is skipped.
  for (const char* name : {"CropBox", "TrimBox", "ArtBox", "BleedBox"}) {
    ASFixedRect rect;
    const ASAtom box = ASAtomFromString(name);
    if (LoadRect(CosDictGet(ref, box), &rect)) PDPageSetBox(page, box, rect);
  }
}

// A blank page at `at` of doc (after that page; -1: first), with the boxes of
// ref when it is a page dictionary.
void MakeBlankPage(PDDoc doc, ASInt32 at, const ASFixedRect& mediaBox, CosObj ref, bool pdfx) {
  // The page is released on both roads; on a failure the error is raised again after the release.
  PDPage page = PDDocCreatePage(doc, at, mediaBox);
  DURING
    if (CosObjGetType(ref) == CosDict) CopyReferenceBoxes(page, ref);
    // Only pages of a PDF/X target get the imposition page setting; the caller decides that.
    if (pdfx) PDFXImpositionPageSetting(page);
    HANDLER
    PDPageRelease(page);
    RERAISE();
  END_HANDLER
  PDPageRelease(page);
}

}  // namespace

void SetupExceptions() {
  // Both codes are registered at most once, since each is looked up only while it is still zero.
  if (!impUtil1ExceptionNoFile) impUtil1ExceptionNoFile = ASRegisterErrorStringUTF8(2, Msg("common.err.nofile"));
  if (!impUtil1ExceptionCannotOpen)
    impUtil1ExceptionCannotOpen = ASRegisterErrorStringUTF8(2, Msg("cmd.list.3.a.6"));
}

EInsertWhere InsertWhereFromCab(SKCab* params) {
  // A cabinet without "Where" inserts before the current page.
  return (EInsertWhere)EnumFromCab(params, "Where", kWhereWords, kInsertBeforeCur);
}

PDDoc NewInsertDocument() {
  // If the metadata or Creator step fails the new document is closed before the error goes on, so
  // the caller never gets a half-made document to own.
  PDDoc doc = PDDocCreate();
  DURING
    MungeMetadataAfterPDDocCreate(doc);
    PDDocSetInfo(doc, "Creator", kCreator, (ASInt32)std::strlen(kCreator));
  HANDLER
    PDDocClose(doc);
    RERAISE();
  END_HANDLER
  return doc;
}

// Returns the page index after which pages go, -1 meaning before the first. Before the current
// page with page 0 shown gives max(0 - 1, -1) = -1; without a view both current-page places give
// -1. At the end of an empty document gives 0 - 1 = -1. AfterNum passes pageNum through unchecked;
// InsertPlaceExists checks it.
ASInt32 InsertWhereToPageNumBeforeEx(AVPageView view, PDDoc doc, EInsertWhere where, ASInt32 pageNum) {
  switch (where) {
    case kInsertBeforeCur:
      return view ? std::max<ASInt32>(AVPageViewGetPageNum(view) - 1, -1) : -1;
    case kInsertAfterCur:
      return view ? AVPageViewGetPageNum(view) : -1;
    case kInsertAtStart:
      return -1;
    case kInsertAtEnd: {
      if (!doc && view) doc = AVDocGetPDDoc(AVPageViewGetAVDoc(view));
      return doc ? PDDocGetNumPages(doc) - 1 : -1;
    }
    case kInsertAfterNum:
      return pageNum;
    default:
      return -1;
  }
}

// Valid places are -1 up to the last page index. Only AfterNum past the end gets a message; other
// invalid places return false silently. With 5 pages and after 7 the message names page 8; the min
// keeps after + 1 inside 32 bits.
ASBool InsertPlaceExists(PDDoc doc, EInsertWhere where, ASInt32 after) {
  const ASInt32 pages = doc ? PDDocGetNumPages(doc) : 0;
  if (after >= -1 && after < pages) return 1;
  // Inserting nothing would fail without a word: the page asked for is named.
  if (where == kInsertAfterNum && after >= pages) {
    char text[400];
    FormatMsg(text, sizeof text, "imputil1.err.afterpage", "ddd", (int)std::min<ASInt64>((ASInt64)after + 1, 0x7FFFFFFF),
              (int)pages, (int)pages);
    ErrMessageUTF8(text);
  }
  return 0;
}

// The most pages the condition allows with n pages now, kInsertNoLimit for no cap. Absent
// Condition means Always, absent relation means Even, and an unknown word of either means no cap.
// Examples: If Even with n 4 gives no cap, with n 5 gives 0; Until AtLeast 12 with n 10 gives 2;
// Until DivisibleBy 4 with n 10 gives 4 - 2 = 2.
ASInt32 InsertPageConditionGetMaxToInsert(SKCab* params, ASInt32 n) {
  const ASInt32 condition = EnumFromCab(params, "Condition", kConditionWords, kCondAlways);
  const ASInt32 relation = EnumFromCab(params, "ConditionRelation", kRelationWords, kRelEven);
  if (condition == kCondAlways || condition < 0 || relation < 0) return kInsertNoLimit;
  // Read as 64 bits so that k - n and d - rest cannot overflow.
  const ASInt64 k = KCabGetInt(params, "ConditionNumber", 0);
  bool holds = false;  // the relation's test on n
  ASInt64 until = 0;   // pages Until inserts
  switch (relation) {
    case kRelOdd:
      holds = (n & 1) != 0;
      until = holds ? 0 : 1;
      break;
    case kRelEven:
      holds = (n & 1) == 0;
      until = holds ? 0 : 1;
      break;
    case kRelLessThan:
      holds = n < k;
      // Adding pages never makes the count smaller.
      if (condition == kCondUntil) return holds ? 0 : kInsertNoLimit;
      break;
    case kRelAtLeast:
      holds = n >= k;
      until = std::max<ASInt64>(k - n, 0);
      break;
    case kRelDivisibleBy: {
      // Only 0 is a multiple of 0; a negative divisor counts as its size.
      const ASInt64 d = k < 0 ? -k : k;
      // With a divisor of 0 Until inserts nothing whatever n is.
      if (d == 0) {
        holds = n == 0;
        until = 0;
      } else {
        const ASInt64 rest = n % d;
        holds = rest == 0;
        until = holds ? 0 : d - rest;
      }
      break;
    }
    default:
      return kInsertNoLimit;
  }
  switch (condition) {
    case kCondIf:
      return holds ? kInsertNoLimit : 0;
    case kCondUnless:
      return holds ? 0 : kInsertNoLimit;
    default:
      // Until inserts the number of pages that make the relation hold, capped at kInsertNoLimit.
      return (ASInt32)std::min<ASInt64>(until, kInsertNoLimit);
  }
}

// Condition Until with a Count below the pages it needs inserts Count pages
// and no more: the page count then still falls short of the relation, and
// the run says so.
void SayUntilStopsShort(SKCab* params, ASInt32 pages, ASInt32 count, ASInt32 needed) {
  // Example: 10 pages, Until AtLeast 15 and Count 2 needs 5; the warning says 2 were inserted, 12
  // pages result and 3 are missing.
  if (EnumFromCab(params, "Condition", kConditionWords, kCondAlways) != kCondUntil) return;
  // No warning when there is no cap, when Count already reaches the need, or when nothing is
  // inserted.
  if (needed == kInsertNoLimit || needed <= count || count < 1) return;
  static const char* const kRelationKeys[] = {"insert.condition.4.odd", "insert.condition.4.even",
                                              "insert.condition.4.lessthan", "insert.condition.4.atleast",
                                              "insert.condition.4.multipleof"};
  const ASInt32 relation = EnumFromCab(params, "ConditionRelation", kRelationWords, kRelEven);
  // An unknown relation word gives -1 and no warning, since the key table has only five entries.
  if (relation < 0 || relation > 4) return;
  char what[300];
  FormatMsg(what, sizeof what, kRelationKeys[relation], "d", (int)KCabGetInt(params, "ConditionNumber", 0));
  char text[1000];
  FormatMsg(text, sizeof text, "insert.warn.untilshort", "ddsdd", (int)count, (int)(pages + count), what,
            (int)(needed - count), (int)count);
  WarnMessageUTF8(text);
}

// ---- blank pages

ASBool InsertBlankPages(AVPageView view, PDDoc doc, ASFixed width, ASFixed height, CosObj refPage, EInsertWhere where,
                        ASInt32 count, ASInt32 pageNum, ASBool showStatus, ASInt32* firstInserted) {
  void* monitorData = nullptr;
  ProgressMonitor monitor = ChooseMonitor(showStatus, &monitorData);
  // PDF/X page settings go only onto pages added to an existing document that has a PDF/X
  // classification while PDF/X mode is 1.
  const bool pdfx = gPDFXMode == 1 && doc && where != kInsertNewDoc && GetFilePDFXClassification(doc) != 0;
  // Nothing to insert succeeds at once, before the monitor starts or any document is made.
  if (count < 1) {
    if (firstInserted) *firstInserted = 0;
    return 1;
  }
  if (count > kInsertMaxPages) {
    ReportTooManyPages(count);
    return 0;
  }

  ASFixedRect mediaBox{0, height, width, 0};
  // When the reference is a page dictionary with a loadable MediaBox, that box replaces width and
  // height and its other boxes and rotation are copied too.
  const bool copyBoxes = CosObjGetType(refPage) == CosDict && LoadRect(CosDictGet(refPage, ASAtomFromString("MediaBox")), &mediaBox);
  // A size of 0 is what a page trimmed to nothing has, and a blank like it is
  // legal; a user's size of 0 is refused where it is read (template pages).
  if (!copyBoxes && (width < 0 || height < 0)) {
    ErrorKey("common.err.nopagesize");
    return 0;
  }

  // Without a target document the blanks always go into a new one.
  if (!doc) where = kInsertNewDoc;
  ASInt32 after = -1;
  // True while this call owns the new document and must close it on a failure.
  bool madeDoc = false;
  if (where == kInsertNewDoc) {
    doc = NewInsertDocument();
    madeDoc = true;
  } else {
    after = InsertWhereToPageNumBeforeEx(view, doc, where, pageNum);
    if (!InsertPlaceExists(doc, where, after)) return 0;
  }

  if (showStatus) {
    char text[400];
    FormatMsg(text, sizeof text, "imputil1.stat.insertingpages", "d", (int)count);
    SetStatusBoxTextUtf8(text);
  }
  ProgressMonitorBegin(monitor, monitorData);
  ProgressMonitorSetDuration(monitor, count, monitorData);

  bool done = true;
  DURING
    for (ASInt32 i = 0; i < count; ++i) {
      ProgressMonitorSetCurrValue(monitor, i, monitorData);
      // A cancel is checked before each page; the pages made so far stay, the message counts them,
      // and a new document still gets its window.
      if (showStatus && CheckStatusBoxCancel(nullptr)) {
        char text[400];
        FormatMsg(text, sizeof text, "imputil1.insertcancelled", "d", (int)i);
        ErrMessageUTF8(text);
        done = false;
        break;
      }
      MakeBlankPage(doc, after + i, mediaBox, copyBoxes ? refPage : CosNewNull(), pdfx);
    }
    if (madeDoc) {
      // Cleared before the window opens, so a failure in OpenTitledWindow does not close a
      // document the window may already hold.
      madeDoc = false;  // the window owns it now
      OpenTitledWindow(doc, "imputil1.title.blankdocument", ++newDocumentNumber);
    }
  HANDLER
    ProgressMonitorEnd(monitor, monitorData);
    if (showStatus) CloseStatusBox();
    if (madeDoc) PDDocClose(doc);
    RERAISE();
  END_HANDLER
  ProgressMonitorEnd(monitor, monitorData);
  if (showStatus) CloseStatusBox();
  // Set to after + 1 also when cancelled, in which case the call returns false.
  if (firstInserted) *firstInserted = after + 1;
  return done ? 1 : 0;
}

namespace {

// A preview's window on the blanks' result: its sheets are the source's
// pages before the place, the blanks, and the pages after, copied into a
// new document; only the pages of the sheets asked for are copied or made.
ASBool InsertBlankPagesWindow(SSheetWindow* window, AVPageView view, PDDoc doc, ASFixed width, ASFixed height,
                              CosObj refPage, EInsertWhere where, ASInt32 count, ASInt32 pageNum,
                              ASInt32* firstInserted) {
  // No count below 1 reaches here: InsertBlankPagesFromCab returns before that.
  if (count > kInsertMaxPages) {
    ReportTooManyPages(count);
    return 0;
  }
  ASFixedRect mediaBox{0, height, width, 0};
  const bool copyBoxes =
      CosObjGetType(refPage) == CosDict && LoadRect(CosDictGet(refPage, ASAtomFromString("MediaBox")), &mediaBox);
  if (!copyBoxes && (width < 0 || height < 0)) {
    ErrorKey("common.err.nopagesize");
    return 0;
  }
  if (!doc) where = kInsertNewDoc;
  const bool pdfx = gPDFXMode == 1 && doc && where != kInsertNewDoc && GetFilePDFXClassification(doc) != 0;
  ASInt32 after = -1, pages = 0;
  if (where != kInsertNewDoc) {
    after = InsertWhereToPageNumBeforeEx(view, doc, where, pageNum);
    if (!InsertPlaceExists(doc, where, after)) return 0;
    pages = PDDocGetNumPages(doc);
  }
  // The sheet count of the result, though only the sheets in the window's range are built.
  const ASInt32 total = pages + count;
  // Built in a separate document, so the source document is left unchanged.
  PDDoc made = where == kInsertNewDoc ? NewInsertDocument() : PDDocCreatePerhapsClonePDFX(doc);
  if (!made) ASRaise(genErrNoMemory);
  DURING
    ASInt32 first = 0, last = -1;
    SheetWindowRange(window, total, &first, &last);
    for (ASInt32 sheet = first; sheet <= last; ++sheet) {
      // Each sheet is appended after the last page of made.
      const ASInt32 at = PDDocGetNumPages(made) - 1;
      // Sheets after + 1 to after + count are blanks; earlier sheets copy the source page of the
      // same index, later ones the page count back. With after 1 and count 2, sheets 0 and 1 are
      // source pages 0 and 1, sheets 2 and 3 are blanks, and sheet 4 is source page 2.
      if (sheet > after && sheet <= after + count) {
        MakeBlankPage(made, at, mediaBox, copyBoxes ? refPage : CosNewNull(), pdfx);
      } else {
        PDDocInsertPages(made, at, doc, sheet <= after ? sheet : sheet - count, 1, PDInsertAll, nullptr, nullptr,
                         nullptr, nullptr);
      }
    }
    HANDLER
    PDDocClose(made);
    RERAISE();
  END_HANDLER
  SheetWindowTake(window, total, made);
  if (firstInserted) *firstInserted = after + 1;
  return 1;
}

}  // namespace

ASBool InsertBlankPagesFromCab(AVPageView view, PDDoc doc, SKCab* params, ASBool showStatus, ASInt32* firstInserted,
                               ASInt32* countOut) {
  // An absent Count is -1: the checks below still run, but after the cap the count stays below 1
  // and the call succeeds without inserting.
  ASInt32 count = KCabGetInt(params, "Count", -1);
  if (countOut) *countOut = 0;
  if (count == 0) {
    if (firstInserted) *firstInserted = 0;
    return 1;
  }
  const EInsertWhere where = InsertWhereFromCab(params);
  // A cabinet without "WhatSize" takes the current page's size.
  const ASInt32 whatSize = EnumFromCab(params, "WhatSize", kWhatSizeWords, kSizeSameAsCur);
  if (!doc && view) doc = AVDocGetPDDoc(AVPageViewGetAVDoc(view));

  STemplateInfo templ;
  std::memset(&templ, 0, sizeof templ);
  ASFixed width = 0, height = 0;
  CosObj ref = CosNewNull();
  // A custom size comes from the "Page" entries into templ, which only this case fills.
  if (whatSize == kSizeCustom) {
    if (!ExportedPageSizeFillTemplateInfo(params, "Page", &templ, 1)) {
      ErrorKey("common.err.nopagesize");
      return 0;
    }
  } else if ((whatSize == kSizeSameAsPage || whatSize == kSizeSameAsCur) && doc && PDDocGetNumPages(doc) < 1) {
    // No page to take the size from: the size a page without a media box shows.
    width = ASInt32ToFixed(612);
    height = ASInt32ToFixed(792);
  } else if (whatSize == kSizeSameAsPage || whatSize == kSizeSameAsCur) {
    ASInt32 pageIndex = 0;
    if (whatSize == kSizeSameAsPage) {
      if (!doc || PDDocGetNumPages(doc) < 1) {
        ErrorKey("common.err.noopendocument");
        return 0;
      }
      // The page asked for is clamped to the last page of the document.
      pageIndex = std::min(GetSinglePageRangeElem(params, "SizeAsPage", doc, 1), PDDocGetNumPages(doc) - 1);
    } else {
      if (!view) {
        ErrorKey(kBatchCurrentPageKey);
        return 0;
      }
      pageIndex = AVPageViewGetPageNum(view);
    }
    PDPage page = PDDocAcquirePage(doc, pageIndex);
    DURING
      ASFixedPoint size{0, 0};
      // The size is the visible box; the page becomes the reference for boxes and rotation only
      // when gCloneBlankPageBoxes is set.
      GetTranslatedPageSize(page, &size, kSizeVisible);
      width = size.h;
      height = size.v;
      if (gCloneBlankPageBoxes) ref = PDPageGetCosObj(page);
    HANDLER
      PDPageRelease(page);
      RERAISE();
    END_HANDLER
    PDPageRelease(page);
  } else {
    // An unknown WhatSize word fails without a message.
    return 0;
  }
  // Checked after the size is read, so a batch run without a view fails here for current-page
  // places.
  if (!view && RefersToCurrentPage(where)) {
    ErrorKey(kBatchCurrentPageKey);
    return 0;
  }

  const ASInt32 limit = InsertPageConditionGetMaxToInsert(params, doc ? PDDocGetNumPages(doc) : 0);
  SayUntilStopsShort(params, doc ? PDDocGetNumPages(doc) : 0, count, limit);
  count = std::min(count, limit);
  // Reports the capped count, never below 0.
  if (countOut) *countOut = std::max<ASInt32>(count, 0);
  if (count < 1) {
    if (firstInserted) *firstInserted = 0;
    return 1;
  }
  ASInt32 pageNum = -1;
  if (where == kInsertAfterNum) pageNum = GetSinglePageRangeElem(params, "PageNum", doc, 0);
  if (whatSize == kSizeCustom) {
    // showStatus is passed for both the status box and its progress.
    return InsertTemplatePages(view, doc, &templ, KCabGetInt(params, "Offset", 0), where, count, pageNum, showStatus,
                               showStatus, firstInserted);
  }
  // While a preview's window is open its sheets are built instead of changing the document.
  if (SSheetWindow* window = SheetWindowCurrent())
    return InsertBlankPagesWindow(window, view, doc, width, height, ref, where, count, pageNum, firstInserted);
  return InsertBlankPages(view, doc, width, height, ref, where, count, pageNum, showStatus, firstInserted);
}

// ---- file pages

namespace {

// Adds the duplicates of the inserted run [start, start + count): collated
// runs appended after the run, or each page's copies right after it. Every
// duplicate spends one page of the allowance; a cancel stops at once.
// Returns false when cancelled.
bool AddCopies(PDDoc doc, ASInt32 start, ASInt32 count, ASInt32 copies, ASBool collate, ASInt64 allowance,
               ProgressMonitor monitor, void* monitorData, ASBool showStatus) {
  // Example: a run of 3 pages with 3 copies wants 6 duplicates; an allowance of 4 stops after 4.
  const ASInt64 wanted = (ASInt64)(copies - 1) * count;
  const ASInt64 total = std::min(wanted, allowance);
  ASInt32 progress = 0;
  auto step = [&]() -> bool {
    ProgressMonitorSetCurrValue(monitor, ++progress, monitorData);
    return !(showStatus && CheckStatusBoxCancel(nullptr));
  };
  if (collate) {
    // Each duplicate goes after end, which moves on by one, so whole runs follow each other in
    // order.
    ASInt32 end = start + count - 1;  // the last page inserted so far
    for (ASInt64 made = 0; made < total;) {
      for (ASInt32 j = 0; j < count && made < total; ++j, ++made) {
        PDDocDuplicatePage(doc, start + j, end, 1);
        ++end;
        if (!step()) return false;
      }
    }
    return true;
  }
  // Not collated: the first pages of the run get their copies first, so that
  // a short allowance is spent as the collated road spends it.
  for (ASInt32 j = count - 1; j >= 0; --j) {
    // Page j gets min(copies - 1, total - j * (copies - 1)) copies, at least 0. With count 3,
    // copies 3 and total 3, pages 2, 1 and 0 get 0, 1 and 2 copies.
    const ASInt64 share = std::clamp<ASInt64>(total - (ASInt64)j * (copies - 1), 0, copies - 1);
    for (ASInt64 c = 0; c < share; ++c) {
      PDDocDuplicatePage(doc, start + j, start + j, 1);
      if (!step()) return false;
    }
  }
  return true;
}

}  // namespace

ASBool InsertFilePages(PDDoc doc, ASInt32 after, SKCab* params, ASBool showStatus, ASInt32* insertedCount) {
  if (insertedCount) *insertedCount = 0;
  const ASInt32 oldCount = PDDocGetNumPages(doc);
  void* monitorData = nullptr;
  ProgressMonitor monitor = ChooseMonitor(showStatus, &monitorData);
  void* cancelData = nullptr;
  CancelProc cancel = showStatus ? StatusBoxGetCancelProc(&cancelData) : GetNullCancelProc(&cancelData);
  // The condition is judged on the page count before the insert; the pages inserted spend this
  // allowance before the copies do.
  ASInt64 allowance = InsertPageConditionGetMaxToInsert(params, oldCount);

  SetupExceptions();
  const char* path = KCabGetString(params, "Path");
  const char* diPath = KCabGetString(params, "DIPath");
  if (!path && !diPath) ASRaise(impUtil1ExceptionNoFile);
  const ASInt32 copies = KCabGetInt(params, "Copies", 1);
  // Copies below 1 and a place outside -1 to the last page fail without a message.
  if (copies < 1) return 0;
  if (after < -1 || after >= oldCount) return 0;

  bool wasOpen = false;
  PDDoc source = nullptr;
  // A file that does not open is told as it was looked for, and why.
  if (path) {
    // Whether the file was already open decides below whether its structure may be removed.
    wasOpen = FindOpenPDDocForUTF8Path(path) != nullptr;
    source = OpenExistingPDDocFromUtf8StringReport(path, 1);
  } else {
    wasOpen = FindOpenPDDocForDIPath(diPath) != nullptr;
    source = OpenExistingPDDocFromDIPath(diPath, 1);
  }
  if (!source) return 0;
  // A source refused for PDF/X is closed again before returning.
  if (!VerifyBackgroundBeforeImposition(doc, source)) {
    PDDocClose(source);
    return 0;
  }

  ASInt32 count = 0;
  bool cancelled = false;
  bool refused = false;
  DURING
    if (!wasOpen && DocHasStructure(source)) RemoveDocStructure(source);
    const ASInt32 last = PDDocGetNumPages(source) - 1;
    ASInt32 first = 0, to = last;
    // Any Range other than AllDoc reads FromPage and ToPage; a FromPage below 0 becomes 0, and a
    // ToPage below 0 means the last page.
    if (KCabGetAtom(params, "Range", ASAtomFromString("AllDoc")) != ASAtomFromString("AllDoc")) {
      first = std::max<ASInt32>(GetSinglePageRangeElem(params, "FromPage", source, 0), 0);
      ASInt32 want = GetSinglePageRangeElem(params, "ToPage", source, 0);
      to = want < 0 ? last : std::min(want, last);
    }
    // An empty source has last -1 and fails here too.
    if (first > last) {
      ErrorKey("imutil1.error.firstpage.outofrange");
      refused = true;
    } else if (to < first) {
      // A range that ends before it starts would insert nothing and be done.
      char text[400];
      FormatMsg(text, sizeof text, "imutil1.error.lastbeforefirst", "dd", (int)to + 1, (int)first + 1);
      ErrMessageUTF8(text);
      refused = true;
    } else {
      // The range is capped by the allowance: pages 2 to 6 with an allowance of 3 insert 3. The
      // copies can then spend only what is left, and the sum is checked against kInsertMaxPages.
      count = (ASInt32)std::clamp<ASInt64>((ASInt64)to - first + 1, 0, allowance);
      const ASInt64 extra =
          std::min<ASInt64>((ASInt64)(copies - 1) * count, std::max<ASInt64>(allowance - count, 0));
      const ASInt64 gain = count + extra;
      if (gain > kInsertMaxPages) {
        ReportTooManyPages(gain);
        refused = true;
      }
    }
    if (!refused) {
      if (showStatus) {
        char text[400];
        FormatMsg(text, sizeof text, "imputil1.stat.insertingpages", "d", (int)count);
        SetStatusBoxTextUtf8(text);
      }
      ProgressMonitorBegin(monitor, monitorData);
      if (count >= 1) {
        DURING
          // Plain pages: no provenance stamps and none of the file's command history.
          PDDocInsertPagesWithBadStructRecovery(doc, after, source, first, count, PDInsertAll, monitor, monitorData,
                                                cancel, cancelData);
        HANDLER
          if (ERRORCODE != genErrCancelled) RERAISE();
          cancelled = true;
        END_HANDLER
        allowance -= count;
      }
      // A page count other than old count plus count is also taken as a cancel.
      if ((showStatus && TestStatusCancelFlag()) || PDDocGetNumPages(doc) != oldCount + count) cancelled = true;
      if (gPDFXMode == 1) PreservePDFXIntoImposedDoc(source, doc);
      ProgressMonitorEnd(monitor, monitorData);
    }
    PDDocClose(source);
    // Cleared so that the handler does not close the source a second time.
    source = nullptr;
  HANDLER
    ProgressMonitorEnd(monitor, monitorData);
    if (showStatus) CloseStatusBox();
    if (source) PDDocClose(source);
    RERAISE();
  END_HANDLER
  if (refused) return 0;

  DURING
    if (!cancelled && copies > 1 && count > 0 && allowance > 0) {
      ProgressMonitorBegin(monitor, monitorData);
      ProgressMonitorSetDuration(monitor, (ASInt32)std::min<ASInt64>((ASInt64)(copies - 1) * count, 0x7FFFFFFF),
                                 monitorData);
      if (showStatus) SetStatusBoxTextUtf8(Msg("impdoc.status.duplicating"));
      // Collate is on unless the cabinet holds false.
      cancelled = !AddCopies(doc, after + 1, count, copies, KCabGetBool(params, "Collate", 1), allowance, monitor,
                             monitorData, showStatus);
    }
  HANDLER
    ProgressMonitorEnd(monitor, monitorData);
    if (showStatus) CloseStatusBox();
    RERAISE();
  END_HANDLER
  ProgressMonitorEnd(monitor, monitorData);
  if (showStatus) CloseStatusBox();
  // Counted from the document, so after a cancel the number includes the copies already made.
  const ASInt32 gained = PDDocGetNumPages(doc) - oldCount;
  if (cancelled) {
    char text[400];
    FormatMsg(text, sizeof text, "imputil1.insertcancelled", "d", (int)gained);
    ErrMessageUTF8(text);
  }
  if (insertedCount) *insertedCount = gained;
  return cancelled ? 0 : 1;
}

ASBool InsertFilePagesFromCab(AVPageView view, PDDoc doc, SKCab* params, ASBool showStatus, ASInt32* firstInserted,
                              ASInt32* insertedCount) {
  EInsertWhere where = InsertWhereFromCab(params);
  if (!view && RefersToCurrentPage(where)) {
    ErrorKey(kBatchCurrentPageKey);
    return 0;
  }
  if (!doc && view) doc = AVDocGetPDDoc(AVPageViewGetAVDoc(view));
  if (!doc) where = kInsertNewDoc;
  PDDoc made = nullptr;
  ASInt32 after = -1;
  if (where == kInsertNewDoc) {
    // The new document belongs to this call until its window opens.
    made = doc = NewInsertDocument();
  } else {
    ASInt32 pageNum = where == kInsertAfterNum ? GetSinglePageRangeElem(params, "PageNum", doc, 0) : -1;
    after = InsertWhereToPageNumBeforeEx(view, doc, where, pageNum);
    if (!InsertPlaceExists(doc, where, after)) return 0;
  }
  // Set before the insert, so it holds after + 1 also when the insert fails.
  if (firstInserted) *firstInserted = after + 1;
  ASBool ok = 0;
  DURING
    ok = InsertFilePages(doc, after, params, showStatus, insertedCount);
  HANDLER
    if (made) PDDocClose(made);
    RERAISE();
  END_HANDLER
  if (!ok) {
    // A new document is closed when nothing could be inserted into it, so no empty window is left.
    if (made) PDDocClose(made);
    return 0;
  }
  if (made) OpenTitledWindow(made, "imputil1.title.blankdocument", ++newDocumentNumber);
  return 1;
}

// The word tables of the four atom entries, for callers that list or check the words; null for any
// other key.
const SKCabEnumWord* InsertPagesParamWords(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "Where") == 0) return kWhereWords;
  if (std::strcmp(key, "Condition") == 0) return kConditionWords;
  if (std::strcmp(key, "ConditionRelation") == 0) return kRelationWords;
  if (std::strcmp(key, "WhatSize") == 0) return kWhatSizeWords;
  return nullptr;
}

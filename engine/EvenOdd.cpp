/*
 * Reorders a document's pages by parity: odd pages first, even pages turned or reversed, odds and
 * evens split into two new documents, or two documents interleaved into one. Cabinet parameters
 * become an SEvenOddShuffleInfo in PerformEvenOddShuffleFromCab, and PerformEvenOddShuffle
 * dispatches it to NoOrOddsFirst, Split or Merge. New documents stay in an SMadeDocs until they
 * are handed to windows, so a failure closes them. A cancel raises the engine's private error
 * through Bail, and the handlers close the status box and turn that error into 0, passing other
 * errors on.
 */
#include "engine/EvenOdd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/EngineImports.h"
#include "engine/EnginePrefs.h"
#include "engine/EnginePrivate.h"
#include "engine/InsertPages.h"
#include "foundation/AVUTF8.h"
#include "foundation/Alerts.h"
#include "foundation/HostGlue.h"
#include "foundation/KCab.h"
#include "foundation/KFile.h"
#include "foundation/RunCab.h"
#include "kctl/KCtlStock.h"
#include "kctl/StatusBox.h"
#include "pdftools/PageStamp.h"
#include "engine/StatusWalk.h"
#include "pdftools/PageWalk.h"
#include "pdftools/StructRecovery.h"

using namespace engine_detail;

// Numbers for the titles of result windows, one counter per kind of result, raised before each
// window opens; Split's two windows share one number.
ASInt32 gEvenOddShuffledNumber = 0;
ASInt32 gJoinedDocNumber = 0;
ASInt32 gReversedDocNumber = 0;

// Maps the words of "Action" to actions; the entry with a null word ends the table.
const SKCabEnumWord kEvenOddActionWords[] = {{kEvenOddNo, "No"},
                                             {kEvenOddOddsFirst, "OddsFirst"},
                                             {kEvenOddSplit, "Split"},
                                             {kEvenOddMerge, "Merge"},
                                             {kEvenOddNo, nullptr}};

namespace {

// The phases' weights on the status line: their times on a book of 10,000
// pages, in hundredths of a second. Copying the book, moving the even pages
// to its end (or interleaving them), and turning and reversing half of it.
constexpr ASInt32 kCopyWeight = 75;
constexpr ASInt32 kMoveWeight = 10;
constexpr ASInt32 kTurnWeight = 3;
constexpr ASInt32 kReverseWeight = 10;

// Leaves half-done work: the handler ends it quietly.
[[noreturn]] void Bail() { ASRaise(ShouldNotOccurError()); }

// Tells the private error raised by Bail apart from host errors, which handlers pass on.
bool IsBail(ASErrorCode code) { return code == ShouldNotOccurError(); }

// Documents closed when the work fails, unless handed to a window.
struct SMadeDocs {
  // Split makes two documents and the other operations here one each, so two slots are enough.
  PDDoc docs[2] = {nullptr, nullptr};
  PDDoc Add(PDDoc doc) {
    // A null result from creating a document is taken as a memory failure.
    if (!doc) ASRaise(genErrNoMemory);
    for (PDDoc& d : docs) {
      if (!d) {
        d = doc;
        break;
      }
    }
    return doc;
  }
  AVDoc Open(PDDoc doc, const char* key, ASInt32 number) {
    // Untracking before the window opens keeps CloseAll from closing a document the window now
    // owns.
    for (PDDoc& d : docs)
      if (d == doc) d = nullptr;
    return OpenTitledWindow(doc, key, number);
  }
  void CloseAll() {
    for (PDDoc& d : docs) {
      if (d) PDDocClose(d);
      d = nullptr;
    }
  }
};

// Copies all pages of source into a new document made from it; bails out on a cancel.
PDDoc CopyIntoNew(SMadeDocs& made, PDDoc source, ASBool removeStructure) {
  PDDoc copy = made.Add(PDDocCreatePerhapsClonePDFX(source));
  if (!CopyAllPagesStamped(copy, source, removeStructure)) Bail();
  return copy;
}

ASFixedPoint LastPageSize(PDDoc doc, PDDoc fallback) {
  // An empty doc falls back to the other document's last page; Merge pads only when the other side
  // has pages.
  if (PDDocGetNumPages(doc) > 0) return VisibleSize(doc, PDDocGetNumPages(doc) - 1);
  return VisibleSize(fallback, PDDocGetNumPages(fallback) - 1);
}

// No and OddsFirst. askJustCopy: a copy alone is confirmed first.
ASUns16 NoOrOddsFirst(AVDoc view, PDDoc doc, ASInt32 action, bool newDoc, bool flip, bool reverse, bool askJustCopy,
                      AVDoc* resultView) {
  const ASInt32 n = PDDocGetNumPages(doc);
  if (action == kEvenOddNo) {
    // A No request with nothing to do, and a one-page document, are refused before any work.
    if (!reverse && !flip && !newDoc) {
      ErrorKey("pagemg.6.willdonothing");
      return 0;
    }
    if (n <= 1) {
      ErrorKey("pagemg.6.justonepage");
      return 0;
    }
    // A bare copy into a new document is confirmed only when askJustCopy is set.
    if (askJustCopy && !reverse && !flip && !ConfirmKey("pagemg.6.willjustcopy")) return 0;
  } else if (n < 3) {
    ErrorKey("pagemg.6.lessthanthree");
    return 0;
  }
  SMadeDocs made;
  const bool oddsFirst = action == kEvenOddOddsFirst;
  // Only the phases that run count: a new document with flip and reverse gives 75 + 3 + 10 = 88,
  // so copying fills 75/88 of the status line.
  const ASInt32 total = (newDoc ? kCopyWeight : 0) + (oddsFirst ? kMoveWeight : 0) + (flip ? kTurnWeight : 0) +
                        (reverse ? kReverseWeight : 0);
  DURING
    PDDoc work = doc;
    if (newDoc) {
      SStatusBoxPart part(kCopyWeight, total);
      SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingpages"));
      work = CopyIntoNew(made, doc, gRemoveStructureInNewDoc);
      SayCopyUntagged(doc);
    }
    const char* turning = Msg("pagemg.6.status.turningpages");
    if (oddsFirst) {
      SStatusBoxPart part(kMoveWeight, total);
      if (!PDDocEvenPagesToEnd(work)) Bail();
    }
    if (flip) {
      SStatusBoxPart part(kTurnWeight, total);
      // After OddsFirst the evens start at index (n + 1) / 2: with n = 7 the four odds fill 0..3
      // and the evens start at 4. Otherwise they are every second page from index 1.
      const bool turned = oddsFirst ? ForEachPageWithStatus(work, (n + 1) / 2, -1, 1, turning, InvertOnePage, nullptr)
                                    : ForEachPageWithStatus(work, 1, -1, 2, turning, InvertOnePage, nullptr);
      if (!turned) Bail();
    }
    if (reverse) {
      SStatusBoxPart part(kReverseWeight, total);
      // In place, the run ends at n - 1 when n is even and at n - 2 when n is odd: with n = 6 it
      // is indices 1, 3, 5, so the pages at 1 and 5 trade places.
      const bool reversed = oddsFirst ? PDDocReversePageRun(work, (n + 1) / 2, n - 1, 1)
                                      : PDDocReversePageRun(work, 1, (n % 2 == 0) ? n - 1 : n - 2, 2);
      if (!reversed) Bail();
    }
    AVDoc result = view;
    // Working in place, the caller's own view is the result.
    if (newDoc) result = made.Open(work, "pagemg.6.title.shuffled", ++gEvenOddShuffledNumber);
    if (resultView) *resultView = result;
    CloseStatusBox();
  HANDLER
    CloseStatusBox();
    made.CloseAll();
    // Bail and cancels end here with 0 once the new documents are closed; other errors go on up.
    if (IsBail(ERRORCODE)) return 0;
    RERAISE();
  END_HANDLER
  return 1;
}

// Pages first, first + 2, ... of source into a new document made from it;
// only those pages are copied. Bails out on a cancel.
PDDoc CopyEveryOtherIntoNew(SMadeDocs& made, PDDoc source, ASInt32 first) {
  std::vector<ASInt32> pages;
  // A first of 0 takes the odd pages and a first of 1 the even ones.
  for (ASInt32 i = first, n = PDDocGetNumPages(source); i < n; i += 2) pages.push_back(i);
  PDDoc copy = made.Add(PDDocCreatePerhapsClonePDFX(source));
  if (!CopyPageListStamped(copy, source, pages, gRemoveStructureInNewDoc)) Bail();
  return copy;
}

ASUns16 Split(SEvenOddShuffleInfo* info) {
  PDDoc doc = AVDocGetPDDoc(info->sourceView);
  const ASInt32 n = PDDocGetNumPages(doc);
  if (n < 2) {
    ErrorKey("pagemg.6.cantsplitonepage");
    return 0;
  }
  SMadeDocs made;
  // Each half copies its own pages, and keeps what belongs to them (their
  // tags too, when new documents keep tags): the other half's are left out
  // as deleted pages' would be.
  const ASInt32 h = (n + 1) / 2;
  DURING
    PDDoc odds = nullptr;
    {
      SStatusBoxPart part(h, n);
      SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingoddpages"));
      odds = CopyEveryOtherIntoNew(made, doc, 0);
    }
    PDDoc evens = nullptr;
    {
      SStatusBoxPart part(n - h, n);
      SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingevenpages"));
      evens = CopyEveryOtherIntoNew(made, doc, 1);
    }
    SayCopyUntagged(doc);
    const ASInt32 number = ++gEvenOddShuffledNumber;
    info->resultView = made.Open(odds, "pagemg.6.title.shuffledodds", number);
    info->secondResultView = made.Open(evens, "pagemg.6.title.shuffledevens", number);
    CloseStatusBox();
  HANDLER
    CloseStatusBox();
    made.CloseAll();
    if (IsBail(ERRORCODE)) return 0;
    RERAISE();
  END_HANDLER
  return 1;
}

ASUns16 Merge(SEvenOddShuffleInfo* info) {
  PDDoc oddDoc = info->oddDoc ? info->oddDoc : AVDocGetPDDoc(info->sourceView);
  PDDoc evenDoc = info->evenDoc ? info->evenDoc : AVDocGetPDDoc(info->evenView);
  const ASInt32 o = PDDocGetNumPages(oddDoc), e = PDDocGetNumPages(evenDoc);
  if (o + e == 0) {
    ErrorKey("pagemg.6.justonepage");
    return 0;
  }
  ASInt32 padEvens = 0, padOdds = 0;
  // The even half must have o or o - 1 pages. With o = 5 and e = 2, two blanks follow the evens;
  // with o = 3 and e = 5, two blanks follow the odds.
  if (e < o - 1) {
    if (!ConfirmKey("pagemg.6.confirm.padevens")) return 0;
    padEvens = o - e - 1;
  } else if (e > o) {
    if (!ConfirmKey("pagemg.6.confirm.padodds")) return 0;
    padOdds = e - o;
  }
  SMadeDocs made;
  void* monitorData = nullptr;
  ProgressMonitor monitor = StatusBoxGetProgressMonitor(&monitorData, 0);
  bool progress = false;
  // Copying each half takes its share of the two copies, by its pages.
  const ASInt32 pages = std::max<ASInt32>(o + e, 1);
  const ASInt32 total = kCopyWeight + kMoveWeight;
  DURING
    PDDoc joined = nullptr;
    {
      // With o = 6 and e = 4, the odd copy takes 45 and the even copy 30 of the total 85.
      SStatusBoxPart part((ASInt32)((ASInt64)kCopyWeight * o / pages), total);
      SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingoddpages"));
      joined = CopyIntoNew(made, oddDoc, gRemoveStructureInNewDoc);
      SayCopyUntagged(oddDoc);
    }
    if (padOdds) {
      // An empty document lends no size: the other one's last page does.
      const ASFixedPoint size = LastPageSize(oddDoc, evenDoc);
      // The blanks go after the last odd page, index o - 1, ahead of the even pages copied next.
      if (!InsertBlankPages(nullptr, joined, size.h, size.v, CosNewNull(), kInsertAfterNum, padOdds, o - 1, 0,
                            nullptr))
        Bail();
    }
    // Where the even half's outline begins: each half kept the items above
    // its own pages, which the join makes one again.
    const ASInt32 oddItems = PDDocGetOutlineTopCount(joined);
    {
      SStatusBoxPart part((ASInt32)((ASInt64)kCopyWeight * e / pages), total);
      SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingevenpages"));
      if (!CopyAllPagesStamped(joined, evenDoc, gRemoveStructureInNewDoc)) Bail();
      SayCopyUntagged(evenDoc);
    }
    if (padEvens) {
      const ASFixedPoint size = LastPageSize(evenDoc, oddDoc);
      if (!InsertBlankPages(nullptr, joined, size.h, size.v, CosNewNull(), kInsertAtEnd, padEvens, 0, 0, nullptr))
        Bail();
    }
    const ASInt32 m = PDDocGetNumPages(joined);
    SStatusBoxPart interleaving(1, 1);
    SetStatusBoxTextUtf8(Msg("pagemg.6.status.rearrangingevenodd"));
    ProgressMonitorBegin(monitor, monitorData);
    // The flag lets the handler end the monitor only when it has begun.
    progress = true;
    ProgressMonitorSetDuration(monitor, m / 2, monitorData);
    ASInt32 j = 0;
    // Odds fill the first m - m/2 places and evens the last m/2; each pass moves the next even
    // page after index 2j. With m = 5, O1 O2 O3 E1 E2 becomes O1 E1 O2 O3 E2, then O1 E1 O2 E2 O3.
    for (ASInt32 i = m - m / 2; i < m; ++i, ++j) {
      ProgressMonitorSetCurrValue(monitor, j, monitorData);
      PDDocMovePage(joined, 2 * j, i);
      if (CheckStatusBoxCancel(nullptr)) Bail();
    }
    ProgressMonitorEnd(monitor, monitorData);
    progress = false;
    PDDocJoinOutlineHalves(joined, oddItems);
    info->resultView = made.Open(joined, "pagemg.6.title.joineddoc", ++gJoinedDocNumber);
    CloseStatusBox();
  HANDLER
    if (progress) ProgressMonitorEnd(monitor, monitorData);
    CloseStatusBox();
    made.CloseAll();
    if (IsBail(ERRORCODE)) return 0;
    RERAISE();
  END_HANDLER
  return 1;
}

// The status box's progress around work, which answers false when the user
// cancelled; the progress ends and the box closes on every way out.
template <class Work>
ASUns16 UnderStatusProgress(const char* key, ASInt32 duration, Work&& work) {
  void* monitorData = nullptr;
  ProgressMonitor monitor = StatusBoxGetProgressMonitor(&monitorData, 0);
  SetStatusBoxTextUtf8(Msg(key));
  ProgressMonitorBegin(monitor, monitorData);
  ProgressMonitorSetDuration(monitor, duration, monitorData);
  bool done = false;
  DURING
    done = work(monitor, monitorData);
  HANDLER
    ProgressMonitorEnd(monitor, monitorData);
    CloseStatusBox();
    RERAISE();
  END_HANDLER
  ProgressMonitorEnd(monitor, monitorData);
  CloseStatusBox();
  return done ? 1 : 0;
}

// Drops the start callback's result for the function pointer registered in
// EvenOddShuffleFillProcessControlCab.
void EvenOddStartProc(SKCab* run, SKCab* args) { EvenOddShuffleCallBackStart(run, args); }

}  // namespace

ASBool InvertOnePage(PDPage page, void* /*data*/) {
  const PDRotate r = PDPageGetRotate(page);
  // Only right-angle rotations are turned by half a turn, so 90 becomes 270; the answer always
  // lets the walk go on.
  if (r == 0 || r == 90 || r == 180 || r == 270) PDPageSetRotate(page, (r + 180) % 360);
  return 1;
}

ASUns16 PDDocReversePageRun(PDDoc doc, ASInt32 first, ASInt32 last, ASInt32 step) {
  // Arguments outside the document are clamped rather than refused; a run of one page or none is
  // done at once.
  if (step < 1) step = 1;
  const ASInt32 count = PDDocGetNumPages(doc);
  if (first < 0) first = 0;
  if (last >= count) last = count - 1;
  if (first >= last) return 1;
  // mid stops the front index once every pair is swapped: first 0 and last 3 give mid 2, swapping
  // 0 with 3 and 1 with 2.
  const ASInt32 mid = first + (last - first) / 2 + 1;
  return UnderStatusProgress("pagemg.6.status.reversingpages", mid - first, [&](ProgressMonitor monitor, void* data) {
    ASInt32 value = 0;
    for (ASInt32 i = first, j = last; i < mid; i += step) {
      const ASInt32 a = std::min(i, j), b = std::max(i, j);
      // Where the two indices meet in the middle, the page stays where it is.
      if (a != b) {
        // Two moves swap a and b. A goes after b, which slides b down to b - 1, and that page then
        // goes after a - 1 into place a: A B C D with a = 0 and b = 3 becomes B C D A, then D B C
        // A.
        PDDocMovePage(doc, b, a);
        PDDocMovePage(doc, a - 1, b - 1);
      }
      j -= step;
      value += step;
      ProgressMonitorSetCurrValue(monitor, value, data);
      if (CheckStatusBoxCancel(nullptr)) return false;
    }
    return true;
  });
}

ASUns16 ReverseEntireDocument(PDDoc doc) { return PDDocReversePageRun(doc, 0, PDDocGetNumPages(doc) - 1, 1); }

ASUns16 CopyAndReverseEntireDocument(PDDoc doc) {
  SMadeDocs made;
  ASUns16 result = 0;
  DURING
    SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingpages"));
    PDDoc copy = made.Add(PDDocCreatePerhapsClonePDFX(doc));
    // The pages come last to first: nothing is moved afterwards.
    std::vector<ASInt32> pages;
    for (ASInt32 i = PDDocGetNumPages(doc) - 1; i >= 0; --i) pages.push_back(i);
    // On a cancel, result stays 0 and the copy is still tracked, so CloseAll below closes it.
    if (CopyPageListStamped(copy, doc, pages, gRemoveStructureInNewDoc)) {
      SayCopyUntagged(doc);
      made.Open(copy, "pagemg.6.title.reverseddoc", ++gReversedDocNumber);
      result = 1;
    }
    CloseStatusBox();
    made.CloseAll();
  HANDLER
    CloseStatusBox();
    made.CloseAll();
    RERAISE();
  END_HANDLER
  return result;
}

ASUns16 PDDocEvenPagesToEnd(PDDoc doc) {
  // h is the number of even pages: n = 5 gives 2.
  const ASInt32 n = PDDocGetNumPages(doc), h = n / 2;
  return UnderStatusProgress("pagemg.6.status.movingeventoend", h, [&](ProgressMonitor monitor, void* data) {
    for (ASInt32 k = 1; k <= h; ++k) {
      ProgressMonitorSetCurrValue(monitor, k, data);
      // Moving page k to the end slides the next odd page into k, so the next even page sits at k
      // + 1: 1 2 3 4 5 becomes 1 3 4 5 2, then 1 3 5 2 4.
      PDDocMovePage(doc, n - 1, k);
      if (CheckStatusBoxCancel(nullptr)) return false;
    }
    return true;
  });
}

ASUns16 PerformEvenOddShuffle(SEvenOddShuffleInfo* info) {
  switch (info->action) {
    case kEvenOddSplit:
      return Split(info);
    case kEvenOddMerge:
      return Merge(info);
    default:
      // This path confirms a bare copy; the cabinet path through PerformEvenOddShuffleFromCab does
      // not.
      return NoOrOddsFirst(info->sourceView, AVDocGetPDDoc(info->sourceView), info->action, info->newDoc != 0,
                           info->flipEvens != 0, info->reverseEvens != 0, true, &info->resultView);
  }
}

namespace {

// Merges two files named by path; they are read, not opened in windows, so
// that only the merged document is left open.
ASUns16 MergeFiles(SEvenOddShuffleInfo* info, const char* oddPath, const char* evenPath) {
  if (!oddPath || !*oddPath || !evenPath || !*evenPath) {
    ErrorKey("pagemg.6.err.onepath");
    return 0;
  }
  PDDoc odd = OpenExistingPDDocFromUtf8StringReport(oddPath, 1);
  if (!odd) return 0;
  PDDoc even = OpenExistingPDDocFromUtf8StringReport(evenPath, 1);
  // The odd file is closed again when the even one cannot be opened.
  if (!even) {
    PDDocClose(odd);
    return 0;
  }
  // Merge reads these instead of the views' documents.
  info->oddDoc = odd;
  info->evenDoc = even;
  ASUns16 done = 0;
  DURING
    done = PerformEvenOddShuffle(info);
  HANDLER
    PDDocClose(even);
    PDDocClose(odd);
    RERAISE();
  END_HANDLER
  PDDocClose(even);
  PDDocClose(odd);
  return done;
}

}  // namespace

ASUns16 PerformEvenOddShuffleFromCab(AVDoc view, PDDoc doc, SKCab* params) {
  ASInt32 action = kEvenOddNo;
  // A missing Action, or one that is not an atom, leaves No.
  if (KCabGetType(params, "Action") == kKCabTypeAtom)
    action = KCabEkAtomToEnumTable(KCabGetAtom(params, "Action", ASAtomNull), kEvenOddActionWords);
  const bool newDoc = KCabGetBool(params, "NewDoc", 0) != 0;
  const bool reverse = KCabGetBool(params, "ReverseEven", 0) != 0;
  const bool flip = KCabGetBool(params, "FlipEven", 0) != 0;
  // A given view overrides doc.
  if (view) doc = AVDocGetPDDoc(view);
  SEvenOddShuffleInfo info{};
  info.action = action;
  info.newDoc = newDoc;
  info.flipEvens = flip;
  info.reverseEvens = reverse;
  info.sourceView = view;
  // Split reads its source from info->sourceView, so it needs a view.
  if (action == kEvenOddSplit) {
    if (!view) {
      ErrorKey("pagemg.6.err.1");
      return 0;
    }
    return PerformEvenOddShuffle(&info);
  }
  // Either path sends the merge to files, where MergeFiles refuses unless both are present.
  if (action == kEvenOddMerge && (KCabGetString(params, "OddPath") || KCabGetString(params, "EvenPath")))
    return MergeFiles(&info, KCabGetString(params, "OddPath"), KCabGetString(params, "EvenPath"));
  if (action == kEvenOddMerge) {
    // The documents the dialog chose, while they are those documents: a
    // window closed since, or another opened at its address, is refused.
    AVDoc odd = KCtlStockExportedDoc(params, "OddAVDoc");
    AVDoc even = KCtlStockExportedDoc(params, "EvenAVDoc");
    if (!odd || !even) {
      ErrorKey("pagemg.6.err.2");
      return 0;
    }
    if (odd == even) {
      // One document merged with itself repeats each of its pages: not a merge.
      char title[300] = "", text[800];
      AVWindowGetTitleUTF8(AVDocGetAVWindow(odd), title, (ASInt32)sizeof title);
      FormatMsg(text, sizeof text, "pagemg.6.err.samedoc", "s", title);
      ErrMessageUTF8(text);
      return 0;
    }
    info.sourceView = odd;
    info.evenView = even;
    return PerformEvenOddShuffle(&info);
  }
  // Only No and OddsFirst are left; they work on doc without a view, and no result view is asked
  // for.
  if (!doc) {
    ErrorKey("common.err.noopendocument");
    return 0;
  }
  return NoOrOddsFirst(view, doc, action, newDoc, flip, reverse, false, nullptr);
}

ASInt32 EvenOddShuffleCallBackStart(SKCab* run, SKCab* /*args*/) {
  SKCab* params = KCabGetCab(run, "Params");
  // Missing parameters count as a refusal.
  const ASUns16 done =
      params ? PerformEvenOddShuffleFromCab(ProcManGetSourceAVDoc(run), ProcManGetSourcePDDoc(run), params) : 0;
  // A refused or cancelled shuffle must not be recorded as done.
  if (!done) ProcManMarkCancelProcess(run, nullptr);
  return done;
}

void EvenOddShuffleFillProcessControlCab(SKCab* control) {
  KCabPutFunctionPointerNamedType(control, "Control:Start", kProcManCallbackType, (KCabFunctionPointer)EvenOddStartProc,
                                  nullptr);
}

const SKCabEnumWord* EvenOddParamWords(const char* key) {
  // Only "Action" has words; a null key or any other key gets null.
  if (!key) return nullptr;
  if (std::strcmp(key, "Action") == 0) return kEvenOddActionWords;
  return nullptr;
}

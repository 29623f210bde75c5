#include "engine/TrimShift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/EngineImports.h"
#include "engine/EngineFixed.h"
#include "engine/EnginePrefs.h"
#include "engine/EnginePrivate.h"
#include "foundation/Alerts.h"
#include "foundation/SheetWindow.h"
#include "kctl/DocWindow.h"
#include "foundation/CLocale.h"
#include "foundation/KCab.h"
#include "foundation/KParams.h"
#include "foundation/LengthText.h"
#include "foundation/MFUtil.h"
#include "engine/RunHelpers.h"
#include "foundation/RunCab.h"
#include "host/ASFixed.h"
#include "kctl/StatusBox.h"
#include "pdftools/FixedMatrix.h"
#include "pdftools/PDFX.h"
#include "pdftools/PageUnits.h"
#include "pdftools/PageForm.h"
#include "pdftools/Tr2Fix.h"

using namespace engine_detail;

ASInt32 gShiftedDocNumber = 0;

const SKCabEnumWord kTrimShiftTrimWords[] = {
    {kTrimNone, "None"}, {kTrimSmaller, "Smaller"}, {kTrimBigger, "Bigger"}, {kTrimUniform, "Uniform"}, {kTrimNone, nullptr}};
const SKCabEnumWord kTrimShiftEdgeWords[] = {
    {kEdgeTop, "Top"}, {kEdgeBottom, "Bottom"}, {kEdgeLeft, "Left"}, {kEdgeRight, "Right"}, {kEdgeTop, nullptr}};
const SKCabEnumWord kTrimShiftShiftWords[] = {{kShiftNone, "None"},        {kShiftFixed, "Fixed"},
                                     {kShiftFixed, "AcroFixed"},  {kShiftVariable, "Variable"},
                                     {kShiftCreep, "Creep"},      {kShiftNone, nullptr}};
const SKCabEnumWord kTrimShiftDirWords[] = {
    {kShiftUp, "Up"}, {kShiftDown, "Down"}, {kShiftLeft, "Left"}, {kShiftRight, "Right"}, {kShiftUp, nullptr}};

namespace {

constexpr const char kWorkAreaType[] = "PTrimShiftInfo";
constexpr const char kCopyGuardType[] = "PTrimShiftCopyGuard";

ASInt32 Word(SKCab* params, const char* key, const SKCabEnumWord* words) {
  return KCabEkAtomToEnumTable(KCabGetAtom(params, key, ASAtomNull), words);
}

// The side of the unrotated crop box that an edge or direction as seen names
// (0 top, 1 bottom, 2 left, 3 right).
ASInt32 SideAsSeen(ASInt32 edge, PDRotate rotate) {
  static const ASInt32 table[4][4] = {
      {0, 1, 2, 3},  // 0
      {2, 3, 1, 0},  // 90
      {1, 0, 3, 2},  // 180
      {3, 2, 0, 1},  // 270
  };
  const ASInt32 row = rotate == 90 ? 1 : rotate == 180 ? 2 : rotate == 270 ? 3 : 0;
  return table[row][edge & 3];
}

ASInt32 RoundUp4(ASInt64 n) { return (ASInt32)std::min<ASInt64>((n + 3) / 4 * 4, 0x7FFFFFFC); }

// The working copy of a new-document run: closed when the run cabinet goes
// without Finish or Cancelled having taken care of it (a host error).
struct SCopyGuard {
  PDDoc doc;
};
void DestroyCopyGuard(void* p) {
  auto* guard = static_cast<SCopyGuard*>(p);
  if (guard->doc) PDDocClose(guard->doc);
  ASfree(guard);
}

PDDoc TakeCopy(SKCab* run) {
  auto doc = (PDDoc)KCabGetPointerNamedType(run, "Work:CopyPDDoc", kKPDDocType);
  if (auto* guard = (SCopyGuard*)KCabGetPointerNamedType(run, "Work:CopyPDDocGuard", kCopyGuardType)) guard->doc = nullptr;
  KCabRemove(run, "Work:CopyPDDocGuard");
  KCabRemove(run, "Work:CopyPDDoc");
  return doc;
}

// True when the new visible area shares some area with the old one.
bool KeepsSomethingInView(const ASFixedRect& box, const ASFixedRect& old) {
  const ASFixed left = std::max(std::min(box.left, box.right), std::min(old.left, old.right));
  const ASFixed right = std::min(std::max(box.left, box.right), std::max(old.left, old.right));
  const ASFixed bottom = std::max(std::min(box.bottom, box.top), std::min(old.bottom, old.top));
  const ASFixed top = std::min(std::max(box.bottom, box.top), std::max(old.bottom, old.top));
  return left < right && bottom < top;
}

void FormatPoints(double points, char* out, size_t size) { KParamFormatNumber(std::fabs(points), out, size); }

// A page that shows no area has nothing to keep in view, whatever the amounts.
bool ShowsNoArea(const ASFixedRect& box) { return box.left == box.right || box.top == box.bottom; }

void ReportNoSize(ASInt32 index, const ASFixedRect& old) {
  char w[64], h[64], text[600];
  FormatPoints(EngineFixedToPoints(old.right) - EngineFixedToPoints(old.left), w, sizeof w);
  FormatPoints(EngineFixedToPoints(old.top) - EngineFixedToPoints(old.bottom), h, sizeof h);
  FormatMsg(text, sizeof text, "pagemg.6.nosize", "dss", (int)index + 1, w, h);
  ErrMessageUTF8(text);
}

// The shift of one page (fixed point).
ASFixed ShiftAmount(PTrimShiftInfo* info) {
  switch (info->shiftMode) {
    case kShiftFixed:
      return info->shiftFrom;
    case kShiftVariable: {
      const ASFixed a = EngineSat32((ASInt64)info->shiftFrom + EngineFixedFromPoints(info->runningShift));
      info->runningShift += info->shiftStep;
      return a;
    }
    case kShiftCreep: {
      const ASInt32 c = info->creepEvery;
      const ASInt32 half1 = (c % 2 == 0) ? c / 2 : (c + 1) / 2;
      const ASInt32 half2 = (c % 2 == 0) ? half1 + 1 : half1;
      ASInt32 k = info->creepCounter + 1;
      // The signature ends at k = c; below 3 pages a signature has no middle
      // and the counter would never come back.
      info->creepCounter = k >= c ? 0 : k;
      ASFixed a;
      if (k == half1 || k == half2) {
        a = info->shiftTo;
      } else if (k >= c) {
        k = 0;
        a = info->shiftFrom;
      } else {
        const ASInt32 m = k < half1 ? k - 1 : c - k;
        a = EngineSat32((ASInt64)info->shiftFrom + EngineFixedFromPoints(m * info->shiftStep));
      }
      return (k & 1) ? EngineSat32(-(ASInt64)a) : a;
    }
    default:
      return 0;
  }
}

// Creep moves each page of a booklet by its place in the signature; run on
// the sheets a booklet or n-up already made (their first page carries the
// imposition record) it would shift whole finished sheets. Said, not
// refused: a sheet may be shifted on purpose.
void SayCreepOnSheets(PDDoc doc) {
  if (!doc || PDDocGetNumPages(doc) < 1) return;
  bool imposed = false;
  DURING
    PDPage first = PDDocAcquirePage(doc, 0);
    imposed = CosDictKnown(PDPageGetCosObj(first), ASAtomFromString("KRVL_imposed_1"));
    PDPageRelease(first);
  HANDLER
    imposed = false;  // a page that does not read is said where it is worked on
  END_HANDLER
  if (imposed) NoteMessageUTF8(Msg("pagemg.6.note.creeponsheets"));
}

// Less than this past the edge is the rounding of the content's own box,
// and too little to tell: 0.05 mm.
constexpr double kCutNoted = 0.05 * 72.0 / 25.4;  // points

// An amount in unit as the notes show it: "1.5 mm", "0.25 in".
std::string AmountText(double points, const char* unit);

// How far the move from before to after takes the box's side (0 top, 1
// bottom, 2 left, 3 right) inwards past a mark at edge (or past the box's
// own side, with no extent): what of the page goes out of view there.
double PastSide(ASInt32 side, const ASFixedRect& before, const ASFixedRect& after, const ASFixedRect* extent) {
  auto lo = [](ASFixed a, ASFixed b) { return EngineFixedToPoints(std::min(a, b)); };
  auto hi = [](ASFixed a, ASFixed b) { return EngineFixedToPoints(std::max(a, b)); };
  const ASFixedRect& in = extent ? *extent : before;
  switch (side) {
    case 0:
      return std::min(hi(in.top, in.bottom), hi(before.top, before.bottom)) - hi(after.top, after.bottom);
    case 1:
      return lo(after.top, after.bottom) - std::max(lo(in.top, in.bottom), lo(before.top, before.bottom));
    case 2:
      return lo(after.left, after.right) - std::max(lo(in.left, in.right), lo(before.left, before.right));
    default:
      return std::min(hi(in.left, in.right), hi(before.left, before.right)) - hi(after.left, after.right);
  }
}

// Keeps what a shift from before to after cuts off the page's content on the
// side of the crop box its binding is on. The content is measured only when
// the box moves towards that side; a page whose content does not read is
// left out.
void NoteBindingCut(PTrimShiftInfo* info, PDPage page, ASInt32 index, ASInt32 side, const ASFixedRect& before,
                    const ASFixedRect& after) {
  if (PastSide(side, before, after, nullptr) <= kCutNoted) return;
  // Only the note tells of the cut: where none is shown, nothing is measured.
  if (!NoteMessageShown()) return;
  ASFixedRect extent;
  ASBool measured = 0;
  DURING
    // Marks that already run off the page there (a background, a bleed)
    // were not meant to stay whole.
    static const ASUns32 kAtSide[4] = {PDExtentLeaveOutTop, PDExtentLeaveOutBottom, PDExtentLeaveOutLeft,
                                       PDExtentLeaveOutRight};
    measured = PDPageGetContentExtent(page, kAtSide[side & 3], &extent);
  HANDLER
    measured = 0;
  END_HANDLER
  if (!measured) return;
  // What lies outside the box before the shift was not in view to lose.
  if (std::max(extent.left, extent.right) <= std::min(before.left, before.right) ||
      std::min(extent.left, extent.right) >= std::max(before.left, before.right) ||
      std::max(extent.top, extent.bottom) <= std::min(before.top, before.bottom) ||
      std::min(extent.top, extent.bottom) >= std::max(before.top, before.bottom))
    return;
  const double by = PastSide(side, before, after, &extent);
  // Nor is a cut that the note would show as nought.
  if (by < kCutNoted || AmountText(by, info->cutUnit) == AmountText(0, info->cutUnit)) return;
  if (info->cutShown < (ASInt32)(sizeof info->cutShownPage / sizeof info->cutShownPage[0])) {
    info->cutShownPage[info->cutShown] = index;
    info->cutShownBy[info->cutShown++] = by;
  }
  if (info->cutPages == 0 || by > info->cutMostBy) {
    info->cutMostPage = index;
    info->cutMostBy = by;
  }
  if (info->cutPages++ == 0 || by < info->cutLeastBy) info->cutLeastBy = by;
}

// The unit an amount was typed in, from the keys the user gave (the first
// of keys typed with one); else the user's page units.
void TypedUnit(SKCab* params, std::initializer_list<const char*> keys, char* unit, size_t size) {
  SKCab* given = KCabGetCab(params, kKParamGivenKey);
  for (const char* key : keys) {
    const char* word = given && KCabGetType(given, key) == kKCabTypeString ? KCabGetString(given, key) : nullptr;
    if (word && LengthTextIsUnit(word) && std::strlen(word) < size) {
      std::strcpy(unit, word);
      return;
    }
  }
  static const char* const kNames[] = {"pt", "in", "mm", "cm"};
  const long units = CurrentUnits();
  std::strcpy(unit, units >= 0 && units < 4 ? kNames[units] : "pt");
}

std::string AmountText(double points, const char* unit) {
  double per = 1;
  LengthTextToPoints(1, unit, 1, &per);
  char text[64];
  const bool fine = std::strcmp(unit, "in") == 0 || std::strcmp(unit, "cm") == 0;
  CLocaleSnprintf(text, sizeof text, fine ? "%.2f %s" : "%.1f %s", points / (per > 0 ? per : 1), unit);
  return text;
}

// A length in unit, to two decimals: "700", "4.25".
std::string Number(double points, const char* unit) {
  double per = 1;
  LengthTextToPoints(1, unit, 1, &per);
  char text[64];
  KParamFormatNumber(std::round(points / (per > 0 ? per : 1) * 100) / 100, text, sizeof text);
  return text;
}

// "148 x 210 mm"
std::string SizeIn(double w, double h, const char* unit) {
  return Number(std::fabs(w), unit) + " x " + Number(std::fabs(h), unit) + " " + unit;
}

// The run stops at a page that a trim or shift leaves nothing of in view,
// naming the key whose amount did it as it was given and the page's size as
// seen, in that amount's unit and in points.
void ReportNothingInView(SKCab* run, const PTrimShiftInfo* info, ASInt32 index, const ASFixedRect& old,
                         PDRotate rotate, bool trimEmpties) {
  if (ShowsNoArea(old)) {
    ReportNoSize(index, old);
    return;
  }
  SKCab* params = KCabGetCab(run, "Params");
  const char* key = "TrimBy";
  if (!trimEmpties) {
    // Between the two amounts of a variable shift or creep, the page's lies
    // nearer the larger: that one is too large for the page.
    const double from = KCabGetDouble(params, "ShiftFrom", 0), to = KCabGetDouble(params, "ShiftTo", 0);
    key = info->shiftMode != kShiftFixed && std::fabs(to) > std::fabs(from) ? "ShiftTo" : "ShiftFrom";
  }
  char unit[4];
  TypedUnit(params, {key}, unit, sizeof unit);
  double w = EngineFixedToPoints(old.right) - EngineFixedToPoints(old.left);
  double h = EngineFixedToPoints(old.top) - EngineFixedToPoints(old.bottom);
  if (rotate == 90 || rotate == 270) std::swap(w, h);
  std::string size = SizeIn(w, h, unit);
  if (std::strcmp(unit, "pt") != 0) size += " (" + SizeIn(w, h, "pt") + ")";
  std::string given = std::string(key) + "=" + Number(KCabGetDouble(params, key, 0), unit) + unit;
  const ASInt32 every = KCabGetInt(params, "CreepEvery", 0);
  if (!trimEmpties && info->shiftMode == kShiftCreep && every < 0) {
    // The amounts were scaled from the pages they were given for to the
    // document's: the scaled one moved the page.
    const ASFixed scaled = std::strcmp(key, "ShiftTo") == 0 ? info->shiftTo : info->shiftFrom;
    const std::string amount = Number(EngineFixedToPoints(scaled), unit) + unit;
    char said[300];
    FormatMsg(said, sizeof said, "pagemg.6.creepscaled", "sdsd", given.c_str(), (int)every, amount.c_str(),
              (int)info->creepEvery);
    given = said;
  }
  char text[800];
  FormatMsg(text, sizeof text, trimEmpties ? "pagemg.6.nothinginview.trim" : "pagemg.6.nothinginview.shift", "dsss",
            (int)index + 1, size.c_str(), given.c_str(), key);
  ErrMessageUTF8(text);
}

// A positive creep moves the pages away from the spine, the inner ones
// most: the other way from making up for the paper a fold pushes out. Said,
// not refused: it may be meant.
void SayCreepAway(SKCab* params) {
  const double from = KCabGetDouble(params, "ShiftFrom", 0), to = KCabGetDouble(params, "ShiftTo", 0);
  if (from <= 0 && to <= 0) return;
  const char* key = to >= from ? "ShiftTo" : "ShiftFrom";
  const double amount = std::max(from, to);
  char unit[4];
  TypedUnit(params, {key}, unit, sizeof unit);
  const std::string given = std::string(key) + "=" + Number(amount, unit) + unit;
  const std::string other = std::string(key) + "=-" + Number(amount, unit) + unit;
  char text[600];
  FormatMsg(text, sizeof text, "pagemg.6.note.creepaway", "ss", given.c_str(), other.c_str());
  NoteMessageUTF8(text);
}

// One line for the whole run: how many pages lose content at the binding
// edge, the first few and the one that loses most, with what to do.
void SayBindingCut(const PTrimShiftInfo* info) {
  if (info->cutPages < 1) return;
  // The most is told as it reads: pages whose amounts read alike are cut
  // alike, the first of them stands for the most, and when every page reads
  // alike none is the most.
  const std::string mostText = AmountText(info->cutMostBy, info->cutUnit);
  const bool marked = mostText != AmountText(info->cutLeastBy, info->cutUnit);
  ASInt32 mostPage = info->cutMostPage;
  for (ASInt32 i = 0; i < info->cutShown; ++i)
    if (AmountText(info->cutShownBy[i], info->cutUnit) == mostText) {
      mostPage = info->cutShownPage[i];
      break;
    }
  std::string list;
  bool mostShown = false;
  auto add = [&](ASInt32 index, double by) {
    char item[200];
    const bool most = marked && index == mostPage;
    FormatMsg(item, sizeof item, most ? "pagemg.6.bindingcut.most" : "pagemg.6.bindingcut.page", "ds", (int)index + 1,
              AmountText(by, info->cutUnit).c_str());
    list += (list.empty() ? "" : ", ") + std::string(item);
    mostShown = mostShown || index == mostPage;
  };
  for (ASInt32 i = 0; i < info->cutShown; ++i) add(info->cutShownPage[i], info->cutShownBy[i]);
  if (!mostShown) add(info->cutMostPage, info->cutMostBy);
  const ASInt32 listed = info->cutShown + (mostShown ? 0 : 1);
  if (info->cutPages > listed) {
    char more[200];
    FormatMsg(more, sizeof more, "pagemg.6.bindingcut.more", "d", (int)(info->cutPages - listed));
    list += " " + std::string(more);
  }
  char text[2000];
  FormatMsg(text, sizeof text,
            info->shiftMode == kShiftCreep ? "pagemg.6.note.bindingcut.creep" : "pagemg.6.note.bindingcut.shift", "ds",
            (int)info->cutPages, list.c_str());
  NoteMessageUTF8(text);
}

void CheckSourceProc(SKCab* run, SKCab* args) { ProcessControlNewdocCopierCheckSource(run, args); }
void StartProc(SKCab* run, SKCab* args) { TrimAndShiftCallBackStart(run, args); }
void PerPageProc(SKCab* run, SKCab* args) { TrimAndShiftCallBackPerPage(run, args); }
void FinishProc(SKCab* run, SKCab* args) { TrimAndShiftCallBackFinish(run, args); }
void CancelledProc(SKCab* run, SKCab* args) { ProcessControlNewdocCopierCancelled(run, args); }

}  // namespace

void KCabDestroyByKfree(void* block) { ASfree(block); }

namespace {

// Keeps doc as the run's working copy, closed if the run ends without
// Finish or Cancelled taking it.
void KeepCopy(SKCab* run, PDDoc copy) {
  KCabPutPointerNamedType(run, "Work:CopyPDDoc", kKPDDocType, copy, nullptr);
  auto* guard = static_cast<SCopyGuard*>(ASmallocWithException(sizeof(SCopyGuard)));
  guard->doc = copy;
  KCabPutPointerNamedType(run, "Work:CopyPDDocGuard", kCopyGuardType, guard, DestroyCopyGuard);
}

// A preview's window: the copy holds only the pages of the sheets shown
// (each page is a sheet), and the source stays the run's source, whose
// pages the run walks without changing them.
void CopyWindowPages(SKCab* run, SSheetWindow* window, PDDoc source) {
  PDDoc copy = PDDocCreatePerhapsClonePDFX(source);
  if (!copy) ASRaise(genErrNoMemory);
  KeepCopy(run, copy);
  ASInt32 first = 0, last = -1;
  if (!SheetWindowRange(window, PDDocGetNumPages(source), &first, &last)) return;
  std::vector<ASInt32> pages;
  for (ASInt32 i = first; i <= last; ++i) pages.push_back(i);
  if (!CopyPageListStamped(copy, source, pages, gRemoveStructureInNewDoc)) ProcManMarkCancelProcess(run, nullptr);
}

}  // namespace

ASInt32 ProcessControlNewdocCopierCheckSource(SKCab* run, SKCab* args) {
  PDDoc source = ProcManGetSourcePDDoc(run);
  if (SSheetWindow* window = SheetWindowCurrent(); window && source) {
    CopyWindowPages(run, window, source);
    if (ProcManIsCancelled(run)) return 0;
  } else if (KCabGetBool(run, "Params:NewDoc", 0) && source) {
    // The copy has no window, so no current page: the source's current page
    // is the one meant, and the copy has it at the same place.
    const ASInt32 current = RunCabCurrentPageOfView(ProcManGetSourceAVDoc(run));
    if (current >= 0 && KCabGetAtom(run, "Source:Range:RangeType", ASAtomNull) == ASAtomFromString("CurrentPage")) {
      KCabPutAtom(run, "Source:Range:RangeType", ASAtomFromString("SubDoc"));
      KCabPutInt(run, "Source:Range:From", current + 1);
      KCabPutInt(run, "Source:Range:To", current + 1);
    }
    void* monitorData = nullptr;
    ProgressMonitor monitor = StatusBoxGetProgressMonitor(&monitorData, 0);
    PDDoc copy = PDDocCreatePerhapsClonePDFX(source);
    if (!copy) ASRaise(genErrNoMemory);
    bool copied = false;
    DURING
      // Copying takes most of a trim into a new document, as it did on a
      // book of 10,000 pages; the pages one by one have the rest.
      SStatusBoxPart part(75, 100);
      SetStatusBoxTextUtf8(Msg("pagemg.6.status.copyingpages"));
      copied = CopyAllPagesStamped(copy, source, gRemoveStructureInNewDoc);
      if (copied) SayCopyUntagged(source);
    HANDLER
      ProgressMonitorEnd(monitor, monitorData);
      CloseStatusBox();
      PDDocClose(copy);
      RERAISE();
    END_HANDLER
    ProgressMonitorEnd(monitor, monitorData);
    CloseStatusBox();
    if (!copied) {
      // A half copy is no source: the run stops here.
      PDDocClose(copy);
      ProcManMarkCancelProcess(run, nullptr);
      return 0;
    }
    ProcManCheckSourceChangeDoc(run, nullptr, copy);
    KeepCopy(run, copy);
  }
  return KVCommandCheckSource(run, args);
}

ASInt32 TrimAndShiftCallBackStart(SKCab* run, SKCab* /*args*/) {
  SKCab* params = KCabGetCab(run, "Params");
  if (!params) {
    ProcManMarkCancelProcess(run, nullptr);
    return 0;
  }
  auto* info = static_cast<PTrimShiftInfo*>(ASmallocWithException(sizeof(PTrimShiftInfo)));
  std::memset(info, 0, sizeof *info);
  KCabPutPointerNamedType(run, "Work:Area", kWorkAreaType, info, KCabDestroyByKfree);

  info->sourceView = ProcManGetSourceAVDoc(run);
  info->newDoc = KCabGetBool(params, "NewDoc", 0);
  info->normalise = KCabGetAtom(params, "Normalise", ASAtomNull) == ASAtomFromString("Full");
  info->trimMode = Word(params, "Trim", kTrimShiftTrimWords);
  info->trimEdge = Word(params, "TrimEdge", kTrimShiftEdgeWords);
  info->trimAmount = EngineFixedFromPoints(KCabGetDouble(params, "TrimBy", 0));
  double w = 0, h = 0;
  if (ExportedPageSizeGetBlankSizeWithForcedOrientation(params, "FixedSize", &w, &h)) {
    info->fixedWidth = EngineFixedFromPoints(w);
    info->fixedHeight = EngineFixedFromPoints(h);
  }
  // A uniform trim without a size to be uniform to would change nothing.
  if (info->trimMode == kTrimUniform && (info->fixedWidth <= 0 || info->fixedHeight <= 0)) {
    ErrorKey("pagemg.6.uniformnosize");
    ProcManMarkCancelProcess(run, nullptr);
    return 0;
  }
  info->shiftMode = Word(params, "Shift", kTrimShiftShiftWords);
  info->shiftDir = Word(params, "ShiftDir", kTrimShiftDirWords);
  info->shiftFrom = EngineFixedFromPoints(KCabGetDouble(params, "ShiftFrom", 0));
  info->shiftTo = EngineFixedFromPoints(KCabGetDouble(params, "ShiftTo", 0));
  info->creepEvery = KCabGetInt(params, "CreepEvery", 0);
  info->bleedPrompt = 1;
  if (info->shiftMode != kShiftNone) TypedUnit(params, {"ShiftTo", "ShiftFrom"}, info->cutUnit, sizeof info->cutUnit);

  if (info->shiftMode == kShiftVariable) {
    const ASInt32 n = ProcManGetNumPagesToDo(run);
    info->runningShift = 0;
    info->shiftStep =
        (float)(EngineFixedToPoints(info->shiftTo) - EngineFixedToPoints(info->shiftFrom)) / (float)std::max<ASInt32>(n - 1, 1);
  } else if (info->shiftMode == kShiftCreep) {
    if (info->creepEvery < 0) {
      // Creep over the whole document: the amounts were given for n pages.
      const ASInt64 n = -(ASInt64)info->creepEvery;
      PDDoc doc = ProcManGetSourcePDDoc(run);
      const ASInt64 pages = doc ? PDDocGetNumPages(doc) : n;
      const ASInt32 every = std::max(RoundUp4(pages), 4);
      const double ratio = (double)(every - 4) / (double)(std::max(RoundUp4(n), 8) - 4);
      info->creepEvery = every;
      info->shiftFrom = EngineFixedFromPoints(EngineFixedToPoints(info->shiftFrom) * ratio);
      info->shiftTo = EngineFixedFromPoints(EngineFixedToPoints(info->shiftTo) * ratio);
    }
    SayCreepOnSheets(ProcManGetSourcePDDoc(run));
    SayCreepAway(params);
    const ASInt64 c = info->creepEvery;
    const ASInt64 half = (c + 1) / 2;
    const double divisor = half - 1 < 2 ? 1.0 : (double)(half - 1);
    info->shiftStep = (float)((EngineFixedToPoints(info->shiftTo) - EngineFixedToPoints(info->shiftFrom)) / divisor);
    info->creepCounter = 0;
  }
  return 1;
}

namespace {

ASInt32 TrimShiftPage(SKCab* run, SKCab* args, PTrimShiftInfo* info, PDPage page, ASInt32 index);

}  // namespace

ASInt32 TrimAndShiftCallBackPerPage(SKCab* run, SKCab* args) {
  auto page = (PDPage)KCabGetPointerNamedType(args, "PDPage", kPDPageType);
  auto* info = (PTrimShiftInfo*)KCabGetPointerNamedType(run, "Work:Area", kWorkAreaType);
  if (!page || !info) return 0;
  const ASInt32 index = PDPageGetNumber(page);
  SSheetWindow* window = SheetWindowCurrent();
  if (!window) return TrimShiftPage(run, args, info, page, index);
  // A preview works on its copies of the pages shown; a page before them
  // only moves the shift on, as the run's would.
  ASInt32 first = 0, last = -1;
  PDDoc copy = (PDDoc)KCabGetPointerNamedType(run, "Work:CopyPDDoc", kKPDDocType);
  if (!copy || !SheetWindowRange(window, PDDocGetNumPages(PDPageGetDoc(page)), &first, &last) || index < first ||
      index > last) {
    if (info->shiftMode != kShiftNone) ShiftAmount(info);
    return 1;
  }
  PageHolder shown(copy, index - first);
  return TrimShiftPage(run, args, info, shown.get(), index);
}

namespace {

// One page, which is page index of the document the run is on.
ASInt32 TrimShiftPage(SKCab* run, SKCab* args, PTrimShiftInfo* info, PDPage page, ASInt32 index) {
  PDDoc doc = PDPageGetDoc(page);
  const ASInt32 own = PDPageGetNumber(page);
  if (!RemoveAnyBleed(doc, own, own, info->bleedPrompt, &info->bleedAsked)) {
    ProcManMarkCancelProcess(run, nullptr);
    return 0;
  }

  ASFixedRect c0;
  PDPageGetCropBox(page, &c0);
  const PDRotate rotate = PDPageGetRotate(page);
  ASFixedRect box = c0;
  bool held = false;
  const ASFixed d = info->trimAmount;
  switch (info->trimMode) {
    case kTrimSmaller:
    case kTrimBigger: {
      const ASInt64 by = info->trimMode == kTrimSmaller ? -(ASInt64)d : d;
      // Never past the opposite side: a box may shrink to nothing, never turn over.
      switch (SideAsSeen(info->trimEdge, rotate)) {
        case 0:
          box.top = std::max(EngineSat32(box.top + by), box.bottom);
          break;
        case 1:
          box.bottom = std::min(EngineSat32(box.bottom - by), box.top);
          break;
        case 2:
          box.left = std::min(EngineSat32(box.left - by), box.right);
          break;
        default:
          box.right = std::max(EngineSat32(box.right + by), box.left);
          break;
      }
      if (info->trimMode == kTrimSmaller) PDPageSetCropBox(page, box);
      else held = true;
      break;
    }
    case kTrimUniform: {
      ASFixed W = info->fixedWidth, H = info->fixedHeight;
      if (rotate == 90 || rotate == 270) std::swap(W, H);
      if (W <= 0 || H <= 0) break;  // refused at the start
      const ASInt64 dx = (ASInt64)W - ((ASInt64)box.right - box.left);
      const ASInt64 dy = (ASInt64)H - ((ASInt64)box.top - box.bottom);
      box = ASFixedRect{EngineSat32(box.left - dx / 2), EngineSat32(box.top + dy / 2), EngineSat32(box.right + dx / 2),
                        EngineSat32(box.bottom - dy / 2)};
      if (dx / 2 < 0 && dy / 2 < 0) PDPageSetCropBox(page, box);
      else held = true;
      break;
    }
    default:
      break;
  }
  const ASFixedRect trimmedBox = box;

  bool shifted = false;
  if (info->shiftMode != kShiftNone) {
    if (!held) PDPageGetCropBox(page, &box);
    const ASFixedRect before = box;
    // The binding edge as seen: left of an odd page, right of an even one
    // (creep counts them in its signature, as its amounts do). A shift up
    // or down moves no page towards it.
    const ASInt32 k = info->creepCounter + 1;
    const bool odd = info->shiftMode == kShiftCreep ? k < info->creepEvery && (k & 1) != 0 : ((index + 1) & 1) != 0;
    const bool across = info->shiftMode == kShiftCreep || info->shiftDir == kShiftLeft || info->shiftDir == kShiftRight;
    const ASInt64 a = ShiftAmount(info);
    auto moveV = [&](ASInt64 by) {
      box.top = EngineSat32(box.top + by);
      box.bottom = EngineSat32(box.bottom + by);
    };
    auto moveH = [&](ASInt64 by) {
      box.left = EngineSat32(box.left + by);
      box.right = EngineSat32(box.right + by);
    };
    if (info->shiftMode == kShiftCreep) {
      if (rotate == 90) moveV(a);
      else if (rotate == 180) moveH(-a);
      else if (rotate == 270) moveV(-a);
      else moveH(a);
    } else {
      switch (SideAsSeen(info->shiftDir, rotate)) {
        case 0:
          moveV(-a);
          break;
        case 1:
          moveV(a);
          break;
        case 2:
          moveH(a);
          break;
        default:
          moveH(-a);
          break;
      }
    }
    shifted = true;
    if (across) NoteBindingCut(info, page, index, SideAsSeen(odd ? kEdgeLeft : kEdgeRight, rotate), before, box);
  }
  // A trim or shift that leaves nothing of what the page showed in view
  // loses the page: the run stops and says so, rather than make blank pages.
  const bool trimmed = info->trimMode == kTrimSmaller || info->trimMode == kTrimBigger || info->trimMode == kTrimUniform;
  if ((trimmed || shifted) && !KeepsSomethingInView(box, c0)) {
    PDPageSetCropBox(page, c0);
    ReportNothingInView(run, info, index, c0, rotate, !KeepsSomethingInView(trimmedBox, c0));
    ProcManMarkCancelProcess(run, nullptr);
    return 0;
  }
  if (shifted || held) {
    ASFixedRect media;
    PDPageGetMediaBox(page, &media);
    if (box.left < media.left || box.right > media.right || box.top > media.top || box.bottom < media.bottom) {
      media = ASFixedRect{std::min(media.left, box.left), std::max(media.top, box.top),
                          std::max(media.right, box.right), std::min(media.bottom, box.bottom)};
      PDPageSetMediaBox(page, media);
    }
    PDPageSetCropBox(page, box);
  }
  if (info->normalise) NormalisePDPage(page, &c0, 0);
  if (gPDFXMode == 1 && GetFilePDFXClassification(doc) != 0) PDFXImpositionPageSetting(page);
  KVCommandProcessingPage(run, args);
  PDPageNotifyContentsDidChange(page);
  return 1;
}

}  // namespace

ASInt32 ProcessControlNewdocCopierFinish(SKCab* run, SKCab* /*args*/, const char* title) {
  PDDoc copy = TakeCopy(run);
  if (copy) AVDocOpenFromPDDocUTF8(copy, title);
  return 1;
}

ASInt32 TrimAndShiftCallBackFinish(SKCab* run, SKCab* args) {
  if (auto* info = (PTrimShiftInfo*)KCabGetPointerNamedType(run, "Work:Area", kWorkAreaType)) SayBindingCut(info);
  if (!KCabGetPointerNamedType(run, "Work:CopyPDDoc", kKPDDocType)) return 1;
  if (SSheetWindow* window = SheetWindowCurrent()) {
    PDDoc source = ProcManGetSourcePDDoc(run);
    SheetWindowTake(window, source ? PDDocGetNumPages(source) : 0, TakeCopy(run));
    return 1;
  }
  char title[300];
  FormatMsg(title, sizeof title, "pagemg.6.title.trimshift", "d", (int)++gShiftedDocNumber);
  return ProcessControlNewdocCopierFinish(run, args, title);
}

ASInt32 ProcessControlNewdocCopierCancelled(SKCab* run, SKCab* /*args*/) {
  if (PDDoc copy = TakeCopy(run)) PDDocClose(copy);
  return 1;
}

void TrimAndShiftFillProcessControlCab(SKCab* control) {
  auto put = [control](const char* key, void (*proc)(SKCab*, SKCab*)) {
    KCabPutFunctionPointerNamedType(control, key, kProcManCallbackType, (KCabFunctionPointer)proc, nullptr);
  };
  put("Control:PerPage", PerPageProc);
  put("Control:Start", StartProc);
  put("Control:CheckSource", CheckSourceProc);
  put("Control:Cancelled", CancelledProc);
  put("Control:Finish", FinishProc);
}

ASUns16 NormalisePDPage(PDPage page, const ASFixedRect* clip, ASUns16 clipOnly) {
  ASFixedRect crop;
  PDPageGetCropBox(page, &crop);
  if (!clip && clipOnly) return 0;
  const bool atOrigin = crop.left == 0 && crop.bottom == 0;
  if (atOrigin && (!clip || (clip->left == 0 && clip->bottom == 0))) return 0;

  if (PageHasPatterns(page) && gImpositionUseFormXObjects != 1) {
    ReplacePageWithXObjectReference(page, PrepareFormXObjectFromPage(page, 0), 1);
  }
  auto neg = [](ASFixed f) { return f == 0 ? 0.0 : -EngineFixedToPoints(f); };
  char prefix[300] = "";
  size_t used = 0;
  if (!clipOnly) used = (size_t)CLocaleSnprintf(prefix, sizeof prefix, "1 0 0 1 %.2f %.2f cm ", neg(crop.left), neg(crop.bottom));
  if (clip && used < sizeof prefix) {
    CLocaleSnprintf(prefix + used, sizeof prefix - used, "%.2f %.2f %.2f %.2f re W n ", EngineFixedToPoints(clip->left),
                    EngineFixedToPoints(clip->bottom), EngineFixedToPoints(clip->right) - EngineFixedToPoints(clip->left),
                    EngineFixedToPoints(clip->top) - EngineFixedToPoints(clip->bottom));
  }
  PrefixPageContents(page, prefix);
  if (gApplyTr2Fix) FixTr2InPage(page, 1);
  if (clipOnly || atOrigin) return 1;
  const ASFixedRect moved{0, EngineSat32((ASInt64)crop.top - crop.bottom), EngineSat32((ASInt64)crop.right - crop.left), 0};
  PDPageSetMediaBox(page, moved);
  PDPageSetCropBox(page, moved);
  return 1;
}

const SKCabEnumWord* TrimShiftParamWords(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "Trim") == 0) return kTrimShiftTrimWords;
  if (std::strcmp(key, "TrimEdge") == 0) return kTrimShiftEdgeWords;
  if (std::strcmp(key, "Shift") == 0) return kTrimShiftShiftWords;
  if (std::strcmp(key, "ShiftDir") == 0) return kTrimShiftDirWords;
  return nullptr;
}

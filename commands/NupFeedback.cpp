// How the n-up pages will fall before any sheet is built: the sheet
// orientation "Best" stands for, the fit scale of a grid, the number of
// sheets, and the feedback texts of the wizard's last page. Everything is
// planned on copies of the record, so the real layout is never disturbed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/Nup.h"
#include "commands/NupPrivate.h"
#include "engine/TemplatePages.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "foundation/TextCut.h"
#include "frame/Describe.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlMac.h"

using namespace nup_detail;

namespace {

// The last sheet description and its size, reused while the description
// stays the same (reading a background file's page is slow).
struct SSheetSizeCache {
  // Set only when the width read is nonzero, so a sheet whose size could not be read is read again
  // on the next call rather than reused as zero.
  bool valid = false;
  STemplateInfo sheet{};
  ASFixedPoint size{0, 0};
};

// Only kPlanOk and kPlanTooFewPages come after the orientation is chosen. Only they leave
// SPlan::chosen set and info's counts and bestIsTall written; the other three return earlier.
enum EPlanResult {
  kPlanOk,
  kPlanNoSheet,        // no usable "Page"
  kPlanZeroSheet,      // the sheet's size cannot be read
  kPlanRowsColsZero,   // fitting to a grid of no rows and no columns
  kPlanTooFewPages     // the background file has fewer pages than sheets
};

// Two trial copies of the spacing, one per sheet orientation; chosen points into one of them, so
// it is only good while the SPlan lives.
struct SPlan {
  SNupSpacing tall, wide;
  const SNupSpacing* chosen = nullptr;
  bool toFit = false;
  bool background = false;
  bool backgroundMixed = false;
};

// The layout of the parameters for info's pages: steps shared by the
// performer and the wizard. Writes the chosen layout into info when it works.
EPlanResult Plan(SKCab* cab, SNupInfo* info, SSheetSizeCache* cache, SPlan* plan) {
  // These are read straight from the cabinet, not from info, so the wizard can plan on its current
  // field values.
  const ASBool useScale = KCabGetBool(cab, "UseScale", 0);
  const ASInt32 scaling = KCabEkAtomToEnumTable(KCabGetAtom(cab, "DoScaling", ASAtomNull), kScalingWords);
  const ASInt32 orientation =
      KCabEkAtomToEnumTable(KCabGetAtom(cab, "PageOrientation", ASAtomNull), kOrientationWords);
  const bool toFit = scaling == kNupToFit;
  bool tall = orientation == kNupTall;
  bool best = orientation == kNupBest;
  plan->toFit = toFit;

  STemplateInfo sheet;
  // Nothing in info is touched before this point, so a failure here leaves the record as it came.
  if (!ExportedPageSizeFillTemplateInfo(cab, "Page", &sheet, 0)) return kPlanNoSheet;
  ASFixedPoint size;
  const bool background = !sheet.blank;
  plan->background = background;
  // A hit skips the slow page read, and leaves backgroundMixed false.
  if (cache->valid && TemplatesAreIdentical(&cache->sheet, &sheet)) {
    size = cache->size;
  } else {
    size = TemplatePageSize(&sheet, 0, 1);
    // Checked only when the size is read afresh, so the mixed-size message comes once for each new
    // description.
    if (background) plan->backgroundMixed = !TemplateAllSameSize(&sheet, 1);
    cache->valid = size.h != 0;
    cache->sheet = sheet;
    cache->size = size;
  }
  // A zero width means the size could not be read; info is still untouched.
  if (size.h == 0) return kPlanZeroSheet;

  // sheetTemplate points into info itself, so the spacing's template is good only as long as info
  // is.
  info->sheet = sheet;
  info->hasSheet = 1;
  SNupSpacing& s = info->spacing;
  s.sheetTemplate = &info->sheet;
  s.sheetWidth = size.h;
  s.sheetHeight = size.v;
  // The background page's shape overrides the asked orientation: 612 by 792 points gives tall; a
  // square page, not narrower than it is high, gives wide.
  if (background) {
    // The background's page decides the orientation.
    tall = size.h < size.v;
    best = false;
  }

  // A fixed scale has no grid. Example: UseScale on with Fixed gives maxAcross = maxDown = 0 at
  // fixedScale; UseScale off keeps FitAcross and FitDown at scale 1.
  const bool grid = !useScale || toFit;
  s.maxAcross = grid ? info->fitAcross : 0;
  s.maxDown = grid ? info->fitDown : 0;
  s.scale = (useScale && !toFit) ? info->fixedScale : 1.0;
  s.fitScale = 1.0;
  // Fitting to a grid with no rows and no columns has nothing to fit.
  if (useScale && toFit && s.maxAcross == 0 && s.maxDown == 0) return kPlanRowsColsZero;

  // The tall trial gets height at least width and the wide trial width at least height. Example: a
  // 792 by 612 sheet becomes 612 by 792 in the tall trial.
  plan->tall = s;
  plan->wide = s;
  if (plan->tall.sheetWidth > plan->tall.sheetHeight) std::swap(plan->tall.sheetWidth, plan->tall.sheetHeight);
  if (plan->wide.sheetHeight > plan->wide.sheetWidth) std::swap(plan->wide.sheetWidth, plan->wide.sheetHeight);
  // Each orientation gets its own fit scale, taken from the first page's size only.
  if (useScale && toFit && info->pageSizes) {
    plan->tall.scale = ScaleForFixedLayout(&s, plan->tall.sheetWidth, plan->tall.sheetHeight, info->pageSizes);
    plan->wide.scale = ScaleForFixedLayout(&s, plan->wide.sheetWidth, plan->wide.sheetHeight, info->pageSizes);
  }
  // The counts and ranges read below come from these two trial runs.
  NupSpacingDummy(&plan->tall, cab, info->pageSizes, nullptr, nullptr, nullptr);
  NupSpacingDummy(&plan->wide, cab, info->pageSizes, nullptr, nullptr, nullptr);

  // Step and repeat prefers more copies and n-up fewer sheets. On equal counts the larger scale
  // wins, tall on a tie. A trial where something did not fit loses to one where all fit, whatever
  // the counts say.
  bool tallWins;
  if (s.stepAndRepeat) {
    info->tallCount = plan->tall.totalCopies;
    info->wideCount = plan->wide.totalCopies;
    tallWins = info->tallCount > info->wideCount;
  } else {
    info->tallCount = plan->tall.sheetCount;
    info->wideCount = plan->wide.sheetCount;
    tallWins = info->wideCount > info->tallCount;
  }
  if (info->tallCount == info->wideCount) tallWins = plan->tall.scale >= plan->wide.scale;
  if (plan->tall.somethingDidNotFit && !plan->wide.somethingDidNotFit) tallWins = false;
  if (plan->wide.somethingDidNotFit && !plan->tall.somethingDidNotFit) tallWins = true;
  // Written even when the orientation is not Best, for the wizard's Best-fit label.
  info->bestIsTall = tallWins ? 1 : 0;

  // With a background, best is false, so the shape-derived tall alone decides.
  const SNupSpacing& chosen = (tall || (best && tallWins)) ? plan->tall : plan->wide;
  plan->chosen = &chosen;
  // Returned before the chosen layout is copied into info's spacing, which keeps the sheet size
  // from before the trials.
  if (background && TemplateMaxPages(&sheet) < chosen.sheetCount) return kPlanTooFewPages;

  info->pageTooBig = chosen.somethingDidNotFit;
  // A fixed scale stays as asked; only a fit scale is replaced by the chosen trial's.
  if (useScale && toFit) s.scale = chosen.scale;
  s.sheetWidth = chosen.sheetWidth;
  s.sheetHeight = chosen.sheetHeight;
  s.sheetCount = chosen.sheetCount;
  s.somethingDidNotFit = chosen.somethingDidNotFit;
  s.fewestRows = chosen.fewestRows;
  s.mostRows = chosen.mostRows;
  s.fewestAcross = chosen.fewestAcross;
  s.mostAcross = chosen.mostAcross;
  return kPlanOk;
}

// Appends text to out (size bytes), always terminated.
void Append(char* out, size_t size, const char* text) {
  // Nothing is added once out holds size - 1 bytes. Example: size 10 with 9 used returns at once.
  const size_t used = std::strlen(out);
  if (used + 1 >= size) return;
  CopyCutUTF8(out + used, size - used, text);
}

// Does nothing when the dialog has no control data or no element with that id.
void SetText(SMacDialogInfo* dialog, ASInt32 id, const char* text) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data) return;
  SKCtlElem* elem = KCtlPlatformGetElemFromControlId(data, id);
  if (elem) KCtlPlatformSetControlText(dialog, data, elem, text);
}

// Until there is a plan the counts say there are none yet, rather than their
// sizing text or nothing after their label, and "Best fit" names no
// orientation, rather than the last plan's.
void ShowNoPlan(SMacDialogInfo* dialog, ASInt32 baseId) {
  // Ids +13, +14 and +15 are the sheet count, the copies count and the per-sheet count; +4 is the
  // Best-fit orientation label.
  for (ASInt32 id : {baseId + 13, baseId + 14, baseId + 15}) SetText(dialog, id, Msg("uiimp.3.nocountyet"));
  SetText(dialog, baseId + 4, Msg("pagesizes.orient.best"));
}

// "2 columns", "1 column", "2 to 3 columns" and the same for rows.
void CountPhrase(char* out, size_t size, ASInt32 fewest, ASInt32 most, const char* fixedKey, const char* singleKey,
                 const char* pluralKey, const char* varKey) {
  if (fewest == 0x7FFFFFFF) fewest = most;  // one sheet (or one row): nothing else to compare
  // Example: fewest 2, most 3 gives the varying form "2-3"; fewest and most both 1 gives "1" with
  // the singular noun.
  if (fewest == most)
    FormatMessageByKeyUTF8(nullptr, fixedKey, "%ld %s", out, size, "ls", (long)most,
                           Msg(most == 1 ? singleKey : pluralKey));
  else
    FormatMessageByKeyUTF8(nullptr, varKey, "%ld-%ld", out, size, "ll", (long)fewest, (long)most);
}

}  // namespace

double ScaleForFixedLayout(const SNupSpacing* spacing, ASFixed sheetWidth, ASFixed sheetHeight,
                           const ASFixedPoint* pageSize) {
  // A count of 0, as many as fit, is taken as one column or row for the scale.
  const ASInt32 columns = std::max<ASInt32>(1, spacing->maxAcross);
  const ASInt32 rows = std::max<ASInt32>(1, spacing->maxDown);
  // Sheet minus margins minus the gaps between places, using only the first gap, in 64 bits so
  // that the fixed-point sums cannot overflow. Example: 612 wide, margins 36 each, 2 columns, gap
  // 18 gives 522.
  ASInt64 freeW = (ASInt64)sheetWidth - spacing->leftMargin - spacing->rightMargin -
                  (ASInt64)(columns - 1) * spacing->hGaps[0];
  ASInt64 freeH = (ASInt64)sheetHeight - spacing->topMargin - spacing->bottomMargin -
                  (ASInt64)(rows - 1) * spacing->vGaps[0];
  // A page its place holds within the slack of a written box goes at full
  // size, as the planner places it, not one unit of the placing matrix less
  // as the 2 units of margin below would make it.
  const bool fitsWhole = freeW > 0 && freeH > 0 && pageSize->h <= freeW / columns + kNupWrittenBoxSlack &&
                         pageSize->v <= freeH / rows + kNupWrittenBoxSlack;
  // A free size below one ASFixed unit is raised to one, so the ratio below stays positive.
  if (freeW <= 0xFFFF) freeW = 0x10000;
  if (freeH <= 0xFFFF) freeH = 0x10000;
  const float pageW = (float)((ASInt64)pageSize->h + 2);
  const float pageH = (float)((ASInt64)pageSize->v + 2);
  // Example: 522 free across 2 columns of a 612-wide page gives about 0.426. The smaller of the
  // two ratios is the scale that fits both ways.
  const float across = (float)freeW / ((float)columns * pageW);
  const float down = (float)freeH / ((float)rows * pageH);
  const double scale = (double)std::min(across, down);
  // A scale above 1, a place larger than the page, comes back unchanged.
  return fitsWhole && scale < 1.0 ? 1.0 : scale;
}

ASBool DoPageCountSideEffects(SKCab* cab, SNupInfo* info) {
  // This cache lives across calls and is separate from the wizard's, so the two do not share a
  // last sheet.
  static SSheetSizeCache cache;
  SPlan plan;
  // Each failure reports its own error; on success info holds the chosen layout.
  switch (Plan(cab, info, &cache, &plan)) {
    case kPlanOk:
      return 1;
    case kPlanNoSheet:
      ErrMessageUTF8(Msg("common.err.nopagesize"));
      return 0;
    case kPlanZeroSheet:
      ErrMessageUTF8(Msg("uiimp.3.cantreadbackground"));
      return 0;
    case kPlanRowsColsZero:
      ErrMessageUTF8(Msg("uiimp.3.rowsandcolszero"));
      return 0;
    case kPlanTooFewPages:
      ErrMessageUTF8(Msg("nup.err.fewbackgrounds"));
      return 0;
    default:
      return 0;
  }
}

ASBool NupDialog3DoPageCount(SMacDialogInfo* dialog, SNupInfoDuringDialog* dialogInfo, ASInt32 baseId,
                             ASBool* outPageTooBig, ASBool* outNoMargins) {
  static SSheetSizeCache cache;
  if (outPageTooBig) *outPageTooBig = 0;
  if (outNoMargins) *outNoMargins = 0;
  SKCab* values = KCabNewInner();
  // Exports the wizard's current values into a fresh cabinet, destroyed as soon as Plan has read
  // it.
  KCtlAdvanceExport(dialog, values, 1);
  // Planned on a copy, so the shared record is never written by the feedback.
  SNupInfo info = active_nup;
  // Errors are not reported and Page is not required, since fields may be mid-edit.
  KCabToNupSpacing(values, &info, 0, 0, 0);
  info.spacing.stepAndRepeat = dialogInfo ? dialogInfo->stepAndRepeat : 0;
  // Borrowed from the wizard's record, which owns and frees them.
  info.pageSizes = dialogInfo ? dialogInfo->pageSizes : nullptr;
  info.spacing.pageCount = dialogInfo && dialogInfo->document ? PDDocGetNumPages(dialogInfo->document) : 0;
  // Without a document or its page sizes, the sheet is still checked but no counts are shown.
  const bool hasDocument = dialogInfo && dialogInfo->hasDocument && info.pageSizes;
  if (!hasDocument) info.spacing.pageCount = 0;
  SPlan plan;
  const EPlanResult result = Plan(values, &info, &cache, &plan);
  KCabDestroy(values);

  const ASInt32 layoutId = baseId + 12, sheetsId = baseId + 13, copiesId = baseId + 14, perSheetId = baseId + 15;
  if (result == kPlanNoSheet || result == kPlanZeroSheet || result == kPlanRowsColsZero || !hasDocument)
    ShowNoPlan(dialog, baseId);
  if (plan.backgroundMixed) ErrMessageUTF8(Msg("uiimp.3.backgroundmixedsizes"));
  switch (result) {
    case kPlanNoSheet:
      SetText(dialog, layoutId, Msg("common.err.nopagesize"));
      return 0;
    case kPlanZeroSheet:
      SetText(dialog, layoutId, Msg("uiimp.3.cantreadbackground"));
      return 0;
    case kPlanRowsColsZero:
      SetText(dialog, layoutId, Msg("uiimp.3.rowsandcolszero"));
      return 0;
    default:
      break;
  }
  // Without a document, the sheet is usable and the counts keep saying there are none yet.
  if (!hasDocument) return 1;

  SetText(dialog, baseId + 4, Msg(info.bestIsTall ? "uiimp.3.bestfittall" : "uiimp.3.bestfitwide"));
  // Set here, since every result that leaves it null returned above.
  const SNupSpacing& chosen = *plan.chosen;
  const bool stepAndRepeat = info.spacing.stepAndRepeat != 0;
  char text[300];
  if (!stepAndRepeat) {
    std::snprintf(text, sizeof text, "%ld", (long)chosen.sheetCount);
    SetText(dialog, sheetsId, text);
  } else {
    std::snprintf(text, sizeof text, "%ld", (long)chosen.totalCopies);
    SetText(dialog, copiesId, text);
    // Example: 4 to 6 copies on a sheet shows the range; equal counts show one number.
    if (chosen.fewestCopies == chosen.mostCopies)
      std::snprintf(text, sizeof text, "%ld", (long)chosen.fewestCopies);
    else
      FormatMessageByKeyUTF8(nullptr, "uiimp.3.rangepages", "%ld to %ld", text, sizeof text, "ll",
                             (long)chosen.fewestCopies, (long)chosen.mostCopies);
    SetText(dialog, perSheetId, text);
  }

  char layout[600] = "";
  const bool tooBig = chosen.somethingDidNotFit != 0;
  // One sheet where all fit, and one place per sheet, get their own texts; otherwise columns then
  // rows are described.
  if (chosen.sheetCount < 2 && !tooBig) {
    Append(layout, sizeof layout, Msg("uiimp.3.layoutsinglesheet"));
  } else if (chosen.mostRows == 1 && chosen.mostAcross == 1) {
    Append(layout, sizeof layout, Msg("uiimp.3.layoutonepagepersheet"));
  } else {
    char phrase[200];
    CountPhrase(phrase, sizeof phrase, chosen.fewestAcross, chosen.mostAcross, "uiimp.3.layoutfixedcols",
                "uiimp.3.layoutfixedcolssingle", "uiimp.3.layoutfixedcolsplural", "uiimp.3.layoutvarcols");
    Append(layout, sizeof layout, phrase);
    CountPhrase(phrase, sizeof phrase, chosen.fewestRows, chosen.mostRows, "uiimp.3.layoutfixedrows",
                "uiimp.3.layoutfixedrowssingle", "uiimp.3.layoutfixedrowsplural", "uiimp.3.layoutvarrows");
    Append(layout, sizeof layout, phrase);
  }
  // Read from the dialog's export cabinet, since the values cabinet is destroyed. Example: scale
  // 0.426 shows as 42.6%.
  if (KCabGetBool(KCtlExportCabForDialog(dialog), "UseScale", 0) && plan.toFit) {
    char phrase[200];
    FormatMessageByKeyUTF8(nullptr, "uiimp.3.layoutscale", " at %.1f%%", phrase, sizeof phrase, "f",
                           chosen.scale * 100.0);
    Append(layout, sizeof layout, phrase);
  }
  SetText(dialog, layoutId, layout);

  // The count field gets the count with the too-many note; outPageTooBig and outNoMargins stay 0.
  if (result == kPlanTooFewPages) {
    std::snprintf(text, sizeof text, "%ld", (long)(stepAndRepeat ? chosen.totalCopies : chosen.sheetCount));
    Append(text, sizeof text, Msg("uiimp.3.layouttoomany"));
    SetText(dialog, stepAndRepeat ? copiesId : sheetsId, text);
    return 0;
  }
  if (outPageTooBig) *outPageTooBig = info.pageTooBig;
  // True only when all four margins of the chosen layout are zero.
  if (outNoMargins)
    *outNoMargins = chosen.leftMargin == 0 && chosen.rightMargin == 0 && chosen.topMargin == 0 &&
                    chosen.bottomMargin == 0;
  return 1;
}

void NupDialog3ShowUnreadable(SMacDialogInfo* dialog, ASInt32 baseId) {
  ShowNoPlan(dialog, baseId);
  SetText(dialog, baseId + 12, Msg("uiimp.3.layoutunreadable"));
}

void FormatNupAlignFeedback(SKCab* cab, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  const EWhatPageAlign front = NupGetFrontAlignment(cab);
  const EWhatPageAlign back = NupGetBackAlignment(cab);
  Append(buffer, size, PageAlignDescription(front));
  // The back sheets are named only when their alignment differs from the front's.
  if (back != front) {
    char text[300];
    FormatMessageByKeyUTF8(nullptr, "dlg.nup3fixed.40", "; on back sheets %s", text, sizeof text, "s",
                           PageAlignDescription(back));
    Append(buffer, size, text);
  }
  if (KCabGetBool(cab, "SheetAlignIndependent", 0)) Append(buffer, size, Msg("dlg.nup3fixed.41"));
}

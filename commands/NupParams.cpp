// The n-up parameters: the cabinet keys, the record the wizard and the
// performer share, and the conversions between them.
#include <cstring>

#include "commands/Nup.h"
#include "commands/NupPrivate.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "host/ASFixed.h"
#include "pdftools/FixedMatrix.h"

namespace nup_detail {

// Each entry pairs an orientation value with its cabinet word, and the entry with a null word ends
// the table.
const SKCabEnumWord kOrientationWords[] = {
    {kNupTall, "Tall"}, {kNupWide, "Wide"}, {kNupBest, "Best"}, {kNupBest, nullptr}};
// "AcroFixed" was written by an old version; it reads as Fixed and is never written.
const SKCabEnumWord kScalingWords[] = {
    {kNupToFit, "ToFit"}, {kNupFixed, "Fixed"}, {kNupFixed, "AcroFixed"}, {kNupToFit, nullptr}};

// Converts a length in points to the fixed-point form the record stores, passing through float on
// the way. The writers divide by 65536.0 to go back, so 72 points becomes 72 << 16 = 4718592 and
// is written again as 72.
ASFixed PointsToFixed(double points) { return FloatToFixed((float)points); }

}  // namespace nup_detail

using namespace nup_detail;

namespace {

// The record is zeroed first, so every field not set below, including pointers such as pageSizes,
// starts at zero or null. The rest sets up a best-orientation, to-fit grid of 2 across by 2 down.
SNupInfo MakeDefaultNup() {
  SNupInfo info;
  std::memset(&info, 0, sizeof info);
  info.pageOrientation = kNupBest;
  info.doScaling = kNupToFit;
  info.fitAcross = 2;
  info.fitDown = 2;
  info.fixedScale = 0.7;
  info.bestIsTall = 1;
  info.pageTooBig = 1;
  return info;
}

// The gap list of key: at most 30 values; none gives one zero gap.
void ReadGaps(SKCab* cab, const char* key, ASFixed* gaps, ASInt32* count) {
  // The whole gaps array is cleared before reading, so slots past the n values read are zero
  // rather than left over from an earlier read.
  double values[kNupMaxGaps];
  ASInt32 n = 0;
  KCabGetDoubleArray(cab, key, values, kNupMaxGaps, &n);
  std::memset(gaps, 0, sizeof(ASFixed) * kNupMaxGaps);
  for (ASInt32 i = 0; i < n; ++i) gaps[i] = PointsToFixed(values[i]);
  *count = n > 0 ? n : 1;
}

void WriteGaps(SKCab* cab, const char* key, const ASFixed* gaps, ASInt32 count) {
  // The count is clamped to the range 1 to kNupMaxGaps, so the local array never overflows. A
  // count of 0 still writes one value, gaps[0].
  if (count < 1) count = 1;
  if (count > kNupMaxGaps) count = kNupMaxGaps;
  double values[kNupMaxGaps];
  for (ASInt32 i = 0; i < count; ++i) values[i] = gaps[i] / 65536.0;
  KCabPutDoubleArray(cab, key, values, count);
}

}  // namespace

// active_nup is the shared record that the wizard fills and reads back. default_nup stays
// untouched as the starting point for NupDefaultParams.
SNupInfo active_nup = MakeDefaultNup();
const SNupInfo default_nup = MakeDefaultNup();

ASBool KCabToNupSpacing(SKCab* cab, SNupInfo* info, ASBool reportErrors, ASBool pageRequired,
                        ASBool keepMarginsWhenUnused) {
  SNupSpacing& s = info->spacing;
  s.leftMargin = PointsToFixed(KCabGetDouble(cab, "LMgn", 0));
  s.rightMargin = PointsToFixed(KCabGetDouble(cab, "RMgn", 0));
  s.bottomMargin = PointsToFixed(KCabGetDouble(cab, "BMgn", 0));
  s.topMargin = PointsToFixed(KCabGetDouble(cab, "TMgn", 0));
  ReadGaps(cab, "HSpace", s.hGaps, &s.hGapCount);
  ReadGaps(cab, "VSpace", s.vGaps, &s.vGapCount);
  s.trim = KCabGetBool(cab, "Trim", 0) ? 1 : 0;
  s.cropMarks = KCabGetBool(cab, "CropMarks", 0) ? 1 : 0;
  s.frames = KCabGetBool(cab, "Frames", 0) ? 1 : 0;
  FillCropMarkDescFromCab(&info->cropDesc, cab);
  s.cropDesc = &info->cropDesc;

  // A missing sheet fails only when pageRequired is set. Returning there leaves orientation,
  // scaling and the grid unread, while the spacing read above has already been written.
  if (ExportedPageSizeFillTemplateInfo(cab, "Page", &info->sheet, 0)) {
    info->hasSheet = 1;
  } else {
    info->hasSheet = 0;
    if (pageRequired) {
      if (reportErrors) ErrMessageUTF8(Msg("common.err.nopagesize"));
      return 0;
    }
  }

  info->useScale = KCabGetBool(cab, "UseScale", 0) ? 1 : 0;
  // Atoms map through the word tables, so the "AcroFixed" word reads back as kNupFixed.
  info->pageOrientation = KCabEkAtomToEnumTable(KCabGetAtom(cab, "PageOrientation", ASAtomNull), kOrientationWords);
  info->doScaling = KCabEkAtomToEnumTable(KCabGetAtom(cab, "DoScaling", ASAtomNull), kScalingWords);
  info->useMgn = KCabGetBool(cab, "UseMgn", 0) ? 1 : 0;
  info->fitAcross = KCabGetInt(cab, "FitAcross", 0);
  info->fitDown = KCabGetInt(cab, "FitDown", 0);
  info->fixedScale = KCabGetDouble(cab, "FixedScale", 0.7);

  // NupOrStepAndRepeatUI passes keepMarginsWhenUnused as 1 so the wizard still opens with the
  // given margins. ManageNUpUI passes 0, so the finished record holds zero margins, one zero gap
  // and no marks or frames. Trim is kept either way.
  if (!info->useMgn && !keepMarginsWhenUnused) {
    s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = 0;
    s.hGaps[0] = s.vGaps[0] = 0;
    s.hGapCount = s.vGapCount = 1;
    s.cropMarks = s.frames = 0;
  }
  return 1;
}

ASBool KCabFromNupSpacing(SKCab* cab, SNupInfo* info, ASBool reportErrors) {
  const SNupSpacing& s = info->spacing;
  KCabPutDouble(cab, "LMgn", s.leftMargin / 65536.0);
  KCabPutDouble(cab, "RMgn", s.rightMargin / 65536.0);
  KCabPutDouble(cab, "BMgn", s.bottomMargin / 65536.0);
  KCabPutDouble(cab, "TMgn", s.topMargin / 65536.0);
  KCabPutBool(cab, "Trim", s.trim != 0);
  KCabPutBool(cab, "Frames", s.frames != 0);
  KCabPutBool(cab, "CropMarks", s.cropMarks != 0);
  // As the dialog shows them: the default width 0.3 reads 0.3.
  KCabPutDouble(cab, "CropDist", ASFixedToShortFloat(info->cropDesc.distance));
  KCabPutDouble(cab, "CropWidth", ASFixedToShortFloat(info->cropDesc.lineWidth));
  KCabPutDouble(cab, "CropLength", ASFixedToShortFloat(info->cropDesc.length));
  KCabPutAtom(cab, "CropStyle", ASAtomFromString(CropMarkStyleWord(info->cropDesc.style)));
  WriteGaps(cab, "HSpace", s.hGaps, s.hGapCount);
  WriteGaps(cab, "VSpace", s.vGaps, s.vGapCount);
  KCabPutBool(cab, "UseScale", info->useScale != 0);
  KCabPutAtom(cab, "PageOrientation",
              ASAtomFromString(KCabEkEnumToStringTable(info->pageOrientation, kOrientationWords)));
  // Any value other than kNupFixed is written as "ToFit", so "AcroFixed" is never written.
  KCabPutAtom(cab, "DoScaling", ASAtomFromString(info->doScaling == kNupFixed ? "Fixed" : "ToFit"));
  KCabPutBool(cab, "UseMgn", info->useMgn != 0);
  KCabPutInt(cab, "FitAcross", info->fitAcross);
  KCabPutInt(cab, "FitDown", info->fitDown);
  KCabPutDouble(cab, "FixedScale", info->fixedScale);
  // The sheet is written only when hasSheet is set. Every other key has already been written, so a
  // 0 return means only that the page size is missing and reportErrors was set.
  if (info->hasSheet && ExportPageSizeFromTemplateInfo(cab, "Page", &info->sheet)) return 1;
  if (reportErrors) {
    ErrMessageUTF8(Msg("common.err.nopagesize"));
    return 0;
  }
  return 1;
}

SKCab* NupDefaultParams() {
  SNupInfo record = default_nup;
  std::memset(&record.spacing, 0, sizeof record.spacing);
  // The spacing is zeroed and then given a scale of 1 and one zero gap in each direction. The
  // sheet is 612 by 792 points, where 612 << 16 = 40108032.
  record.spacing.scale = record.spacing.fitScale = 1.0;
  record.spacing.hGapCount = record.spacing.vGapCount = 1;
  record.cropDesc = *DefaultCropMarkDesc();
  // This points into the local record and is valid only while the record lives, which covers the
  // KCabFromNupSpacing call below.
  record.spacing.cropDesc = &record.cropDesc;
  record.sheet.blank = 1;
  record.sheet.width = 612 << 16;
  record.sheet.height = 792 << 16;
  // With hasSheet at 0, no "Page" is written, and reportErrors at 0 keeps the resulting 0 return
  // silent.
  record.hasSheet = 0;
  SKCab* cab = KCabNewInner();
  KCabFromNupSpacing(cab, &record, 0);
  KCabPutBool(cab, "NewDoc", 1);
  KCabPutAtom(cab, "SheetAlign", ASAtomFromString("TL"));
  KCabPutBool(cab, "SheetAlignIndependent", 0);
  InitialiseCropMarkParams(cab, 0);
  return cab;
}

void NupSetRequires(SKCab* cab) {
  // "Requires" is set only when either mirror flag is on; otherwise any existing value is left
  // unchanged.
  if (KCabGetBool(cab, "EvenMirrorHorizontal", 0) || KCabGetBool(cab, "EvenMirrorVertical", 0))
    KCabPutStringCopy(cab, "Requires", "kv3alphabase[KV 3.0/KVZ 3.0 alpha]");
}

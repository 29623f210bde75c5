// Stock controls: buttons, numeric fields with their export procedures,
// prompt rows, radio groups, the folder chooser, the first page scope, tab
// strips and the information line.
#include "foundation/TextCut.h"
#include "foundation/Alerts.h"
#include "foundation/Atom.h"
#include "foundation/Msg.h"
#include "kctl/KCtlStock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/KCab.h"
#include "foundation/KFile.h"
#include "foundation/LengthText.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/RunCab.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlLayout.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/mac/DialogHelpers.h"
#include "kctl/mac/DialogTrace.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialogItems.h"
#include "pdftools/PageUnits.h"
#include "platform/Pf.h"

namespace {

// The trace key under which KCtlStockDialogPageUnits keeps the unit chosen for one dialog.
constexpr ASInt32 kUnitTraceKey = 4;
constexpr size_t kRealTextBytes = 30;
constexpr size_t kRangeTextBytes = 1000;
// Used as a page count meaning that no document is known. ScopeToExport reads any count at or
// above it as asking for the front document's count.
constexpr ASInt32 kNoDocPageCount = 999999;

// Elements that export under a caller's key keep their own copy of it.
SKCtlElem* Add(SKCtlDialog* d, ASInt32 type, ASUns32 flags, ASInt16 id, const char* text, SKCtlElem* parent) {
  return KCtlAddNewElement(d, type, flags, id, text, parent);
}
SKCtlElem* AddKeyed(SKCtlDialog* d, ASInt32 type, ASUns32 flags, ASInt16 id, const char* text, SKCtlElem* parent) {
  // The same as Add, with kKCtlFlagOwnsKey added, for elements that export under a caller's key.
  return KCtlAddNewElement(d, type, flags | kKCtlFlagOwnsKey, id, text, parent);
}

std::string ReadText(SMacDialogInfo* dialog, ASInt32 id, size_t bytes) {
  // The buffer is zeroed with room for a terminator, so the result always ends. Without a dialog
  // the text is empty.
  std::vector<char> buffer(bytes + 1, 0);
  if (dialog) MacDialogGetItemTextUTF8(dialog, id, buffer.data(), (ASInt32)buffer.size());
  return buffer.data();
}

bool ParseNumber(const std::string& text, double* value) {
  double v = 0;
  // Infinities and NaN are refused as well as text that is not a number, so stored values are
  // finite. On failure *value is left unchanged.
  if (!StringToFloat(text.c_str(), &v) || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool IsVerify(ASInt32 kind) { return kind == kKCtlExportVerify || kind == kKCtlExportVerifyReport; }

// Each field's shown length lives under this base plus its control id.
constexpr ASInt32 kShownLengthTraceBase = 16384;
constexpr size_t kShownLengthBytes = 64;

// What a length field was given to show: the points and the text they
// showed as, so that a shown value left as it was gives back its own points
// rather than the rounded text's (OK on an untouched field in millimetres
// changes nothing).
struct SShownLength {
  double points;
  char text[kShownLengthBytes];
};

// An entry is used only if its size matches the record. With make, a zeroed record, whose empty
// text means nothing shown, is stored, and the copy held by the trace is returned. Without a
// trace, nothing is kept.
SShownLength* ShownLength(SMacDialogInfo* dialog, ASInt32 id, bool make) {
  SDialogTrace* trace = dialog ? FindDialogTrace(dialog) : nullptr;
  if (!trace) return nullptr;
  ASInt32 size = 0;
  auto* shown = static_cast<SShownLength*>(DialogTraceGetData(trace, kShownLengthTraceBase + id, &size));
  if (shown && size == (ASInt32)sizeof(SShownLength)) return shown;
  if (!make) return nullptr;
  SShownLength blank{};
  return static_cast<SShownLength*>(
      DialogTraceSetData(trace, kShownLengthTraceBase + id, (ASInt32)sizeof blank, &blank));
}

// A length field's text, as a setting on the command line takes it: a number
// in the dialog's unit, or a number with its unit (10mm, 1cm, 0.5in, 18pt).
bool ParseLength(SMacDialogInfo* dialog, const std::string& text, double* points) {
  const std::string t = LengthTextTrimmed(text);
  const char* unit = KCtlStockUnitWord(KCtlStockDialogPageUnits(dialog));
  double v = 0;
  // A number alone as the dialogs take numbers (a decimal comma, a fraction).
  if (ParseNumber(t, &v)) return LengthTextToPoints(v, unit, 1.0, points);
  return LengthTextParse(t, unit, points);
}

// The same of the field id: its shown text, untouched, is the points it showed.
bool ParseLengthField(SMacDialogInfo* dialog, ASInt32 id, const std::string& text, double* points) {
  // Only an unchanged, trimmed text gives back the recorded points. Example: if 10 points were
  // shown as a rounded millimetre text and left as they were, the result is 10, not the points of
  // the rounded number. Any edit parses afresh.
  if (const SShownLength* shown = ShownLength(dialog, id, false))
    if (shown->text[0] && LengthTextTrimmed(text) == shown->text) {
      *points = shown->points;
      return true;
    }
  return ParseLength(dialog, text, points);
}

// The label a field stands after in its row, as shown, without its colon.
std::string FieldLabel(SMacDialogInfo* dialog, ASInt32 id) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  // Without a run the element is null, and the label comes from KCtlFieldLabelUTF8 with no
  // element.
  return KCtlFieldLabelUTF8(dialog, data, data ? KCtlPlatformGetElemFromControlId(data, id) : nullptr);
}

// A length field that refuses its text says which and what it takes; its
// text is selected to be typed again.
void RefuseLength(SMacDialogInfo* dialog, ASInt32 id, const std::string& text) {
  // Without a dialog nothing is reported.
  if (!dialog) return;
  const std::string shown = LengthTextTrimmed(text);
  char why[600];
  // The text comes from the message table under its key, with the English fallback, and the
  // field's text and the dialog unit's long name are filled in.
  FormatMessageByKeyUTF8(nullptr, "kctl.length.refused",
                         "\"%s\" is not a length: type a number in %s, or a number with its unit (10mm, 1cm, 0.5in, 18pt).",
                         why, sizeof why, "ss", shown.c_str(),
                         PageSizeUnitLongString2(KCtlStockDialogPageUnits(dialog)));
  // Named by its label, as the command line names the key: fields side by
  // side (Margins and Gaps) would leave a person guessing.
  const std::string label = FieldLabel(dialog, id);
  if (!label.empty()) {
    char named[800];
    FormatMessageByKeyUTF8(nullptr, "kctl.number.field", "\"%s\": %s", named, sizeof named, "ss", label.c_str(), why);
    ErrMessageUTF8(named);
  } else {
    ErrMessageUTF8(why);
  }
  MacDialogSelectEditItem(dialog, id);
}

// ---- Export procedures of the numeric fields

EKCtlExportCallBackReturn PercentExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab,
                                        const char* key, void*) {
  // The cabinet holds a fraction and the field shows a percentage. Example: 0.25 loads as 25, and
  // 25 stores as 0.25. A missing key loads as 1.0 and shows 100. Verification answers 1 for text
  // that is not a number and shows no message itself.
  if (kind == kKCtlExportLoad) {
    double v = KCabGetNumber(cab, key, 1.0);
    if (v != kKCtlNoNumber && dialog) SetControlTextFromDouble4p(dialog, id, v * 100.0);
  } else if (kind == kKCtlExportStore) {
    double v;
    // Text that does not parse leaves the stored value as it was.
    if (ParseNumber(ReadText(dialog, id, kRealTextBytes), &v)) KCabPutDouble(cab, key, v * 0.01);
  } else if (IsVerify(kind)) {
    double v;
    return ParseNumber(ReadText(dialog, id, kRealTextBytes), &v) ? 0 : 1;
  }
  return 0;
}

EKCtlExportCallBackReturn PageUnitExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab,
                                         const char* key, void*) {
  // The cabinet holds points. A missing key leaves the field's text as built. A loaded value is
  // shown through KCtlStockSetLengthText, which records what was shown for ParseLengthField.
  if (kind == kKCtlExportLoad) {
    double v = KCabGetNumber(cab, key, kKCtlNoNumber);
    if (v != kKCtlNoNumber && dialog) KCtlStockSetLengthText(dialog, id, v);
  } else if (kind == kKCtlExportStore) {
    double v;
    if (ParseLengthField(dialog, id, ReadText(dialog, id, kRealTextBytes), &v)) KCabPutDouble(cab, key, v);
  } else if (IsVerify(kind)) {
    const std::string text = ReadText(dialog, id, kRealTextBytes);
    double v;
    if (ParseLengthField(dialog, id, text, &v)) return 0;
    // Only the reporting kind of verification tells the person. Both kinds answer 1 when the text
    // is refused.
    if (kind == kKCtlExportVerifyReport) RefuseLength(dialog, id, text);
    return 1;
  }
  return 0;
}

// Both limits are in points.
struct SLengthRange {
  double min;  // points
  double max;
};

// A length converted from another unit lands on a limit within the
// conversion's rounding: 5080mm is 14400 pt.
bool NearLimit(double v, double limit) { return std::fabs(v - limit) <= 1e-9 * std::max(1.0, std::fabs(limit)); }

bool InLengthRange(const SLengthRange& r, double v) {
  // Values within the tolerance of either limit count as inside, so a converted limit is not
  // refused.
  return (v >= r.min && v <= r.max) || NearLimit(v, r.min) || NearLimit(v, r.max);
}

// The unit word the text was typed in, else the dialog's; points for a unit
// without a word of its own (picas).
std::string UnitTyped(SMacDialogInfo* dialog, const std::string& text) {
  double v;
  std::string unit;
  if (LengthTextReadAmount(LengthTextTrimmed(text), &v, &unit) && LengthTextIsUnit(unit)) return unit;
  return KCtlStockUnitWord(KCtlStockDialogPageUnits(dialog));
}

void RefuseOutside(SMacDialogInfo* dialog, ASInt32 id, const std::string& text, const SLengthRange& r) {
  if (!dialog) return;
  // The label decides the wording: a field without one is called "this field".
  const std::string label = FieldLabel(dialog, id), range = LengthTextRange(r.min, r.max, UnitTyped(dialog, text));
  const std::string shown = LengthTextTrimmed(text);
  char why[600];
  if (label.empty())
    FormatMessageByKeyUTF8(nullptr, "kctl.length.outside",
                           "This field takes a length from %s, not %s: type one in that range.", why, sizeof why, "ss",
                           range.c_str(), shown.c_str());
  else
    FormatMessageByKeyUTF8(nullptr, "kctl.length.outsidelabel",
                           "\"%s\" takes a length from %s, not %s: type one in that range.", why, sizeof why, "sss",
                           label.c_str(), range.c_str(), shown.c_str());
  ErrMessageUTF8(why);
  MacDialogSelectEditItem(dialog, id);
}

// user is the range that KCtlStock_PageUnitInputInRange allocated. It is freed at the destroy
// kind. A null range makes the field an unlimited length field, and loading always goes to
// PageUnitExport.
EKCtlExportCallBackReturn PageUnitRangeExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab,
                                              const char* key, void* user) {
  auto* range = static_cast<SLengthRange*>(user);
  if (kind == kKCtlExportDestroy) {
    ASfree(range);
    return 0;
  }
  if (!range) return PageUnitExport(dialog, id, kind, cab, key, nullptr);
  double v;
  if (kind == kKCtlExportStore) {
    if (!ParseLengthField(dialog, id, ReadText(dialog, id, kRealTextBytes), &v)) return 0;
    // Stored values within the tolerance are snapped exactly onto the limit. Example: a millimetre
    // text that converts to 14400.0000001 points stores 14400.
    if (NearLimit(v, range->min)) v = range->min;
    if (NearLimit(v, range->max)) v = range->max;
    KCabPutDouble(cab, key, v);
    return 0;
  }
  if (!IsVerify(kind)) return PageUnitExport(dialog, id, kind, cab, key, nullptr);
  const std::string text = ReadText(dialog, id, kRealTextBytes);
  // A text that does not parse is refused as any length is; only a parsed value is checked against
  // the range.
  if (!ParseLengthField(dialog, id, text, &v)) {
    if (kind == kKCtlExportVerifyReport) RefuseLength(dialog, id, text);
    return 1;
  }
  if (InLengthRange(*range, v)) return 0;
  if (kind == kKCtlExportVerifyReport) RefuseOutside(dialog, id, text, *range);
  return 1;
}

struct SUnitListInfo {
  ASInt32 first;
  ASInt32 count;
};

// The text as at most count lengths separated by blanks, each as a length
// field takes it; a unit may stand apart from its number ("5 mm 10 mm").
bool ReadUnitList(SMacDialogInfo* dialog, const std::string& text, ASInt32 count, std::vector<double>* points) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t from = text.find_first_not_of(" \t", at);
    if (from == std::string::npos) break;
    // find_first_of gives npos at the end, and the min keeps the end within the text.
    const size_t to = std::min(text.size(), text.find_first_of(" \t", from));
    const std::string word = text.substr(from, to - from);
    // Only the test is done on the lowered word; the word is joined as typed. A unit as the first
    // word stands alone and then fails to parse.
    if (!words.empty() && LengthTextIsUnit(LengthTextLowered(word))) words.back() += word;
    else words.push_back(word);
    at = to;
  }
  points->clear();
  if (count < 1 || words.empty() || words.size() > (size_t)count) return false;
  for (const std::string& w : words) {
    double v;
    if (!ParseLength(dialog, w, &v)) return false;
    points->push_back(v);
  }
  return true;
}

EKCtlExportCallBackReturn PageUnitListExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab,
                                             const char* key, void* user) {
  auto* info = static_cast<SUnitListInfo*>(user);
  if (kind == kKCtlExportDestroy) {
    ASfree(info);
    return 0;
  }
  // Without a count of at least 1, every verification fails and the other kinds do nothing.
  ASInt32 count = info ? info->count : 0;
  if (count < 1) return IsVerify(kind) ? 1 : 0;
  if (kind == kKCtlExportLoad) {
    std::vector<double> values((size_t)count, 0.0);
    ASInt32 got = 0;
    // got says how many values the cabinet had, up to count. None leaves the field as built.
    KCabGetDoubleArray(cab, key, values.data(), count, &got);
    if (got < 1 || !dialog) return 0;
    const char* unit = KCtlStockUnitWord(KCtlStockDialogPageUnits(dialog));
    std::string text;
    // These texts are not recorded as shown lengths, so a rounded text reads back as its own
    // value.
    for (ASInt32 k = 0; k < got; ++k) text += (k ? " " : "") + LengthTextNumber(values[(size_t)k], unit);
    MacDialogSetItemTextUTF8(dialog, id, text.c_str());
  } else if (kind == kKCtlExportStore) {
    std::vector<double> values;
    // The buffer allows the per-number size for each of the count values.
    if (!ReadUnitList(dialog, ReadText(dialog, id, kRealTextBytes * (size_t)count), count, &values)) return 0;
    KCabPutDoubleArray(cab, key, values.data(), (ASInt32)values.size());
  } else if (IsVerify(kind)) {
    const std::string text = ReadText(dialog, id, kRealTextBytes * (size_t)count);
    std::vector<double> values;
    if (ReadUnitList(dialog, text, count, &values)) return 0;
    if (kind == kKCtlExportVerifyReport) RefuseLength(dialog, id, text);
    return 1;
  }
  return 0;
}

EKCtlExportCallBackReturn PageRangeExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab,
                                          const char* key, void*) {
  if (kind == kKCtlExportLoad) {
    if (!dialog) return 0;
    // A stored string, such as a range, is shown as it is. Otherwise the integer is shown, 1 when
    // the key is missing.
    if (const char* s = KCabGetString(cab, key)) {
      MacDialogSetItemTextUTF8(dialog, id, s);
    } else {
      char text[24];
      // Twenty-four bytes hold any long in decimal.
      std::snprintf(text, sizeof text, "%ld", (long)KCabGetInt(cab, key, 1));
      MacDialogSetItemTextUTF8(dialog, id, text);
    }
  } else if (kind == kKCtlExportStore) {
    // The whole text decides: "3" is a page number, "3-5" or "last" a text,
    // and a number too large for 32 bits stays text rather than wrapping.
    std::string text = ReadText(dialog, id, kRangeTextBytes);
    ASInt32 v = 0;
    // A parsed value equal to kKCtlNoRangeInt is kept as text, like any text that is not a plain
    // number.
    if (KCtlParseInt32(text.c_str(), &v, 1) && v != kKCtlNoRangeInt)
      KCabPutInt(cab, key, v);
    else
      KCabPutStringCopy(cab, key, text.c_str());
  } else if (IsVerify(kind)) {
    ASInt32 page = 0;
    // The text is checked with kNoDocPageCount as the page count, not a document's. A reported
    // refusal only beeps and selects the text, with no message.
    if (ResolveSingleRangeElemString(ReadText(dialog, id, kRangeTextBytes).c_str(), &page, kNoDocPageCount)) return 0;
    if (kind == kKCtlExportVerifyReport && dialog) {
      PfSysBeep();
      MacDialogSelectEditItem(dialog, id);
    }
    return 1;
  }
  return 0;
}

// A page scope's range fields: a range is the person's only while "Pages
// from" is checked, so fields left disabled store nothing and the next
// showing starts again from the whole document.
EKCtlExportCallBackReturn ScopeFromExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab, const char* key,
                                          void* user) {
  // A disabled field removes its key, so the next load finds nothing. Every other kind goes to
  // PageRangeExport.
  if (kind == kKCtlExportStore && dialog && !MacDialogItemIsEnabled(dialog, id)) {
    KCabRemove(cab, key);
    return 0;
  }
  return PageRangeExport(dialog, id, kind, cab, key, user);
}

// The end of a range not chosen is the document's last page (user: its page
// count, or kNoDocPageCount for the front document's).
EKCtlExportCallBackReturn ScopeToExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab, const char* key,
                                        void* user) {
  // Only a load of a missing key is taken over here. The page count travels as an integer in the
  // user pointer. A count below 1 falls through to the ordinary load, which shows "1", the integer
  // default.
  if (kind == kKCtlExportLoad && dialog && !KCabKnown(cab, key)) {
    ASInt32 count = static_cast<ASInt32>(reinterpret_cast<intptr_t>(user));
    if (count >= kNoDocPageCount) count = KCtlStockFrontDocPageCount(dialog);
    if (count >= 1) {
      char text[24];
      std::snprintf(text, sizeof text, "%d", (int)count);
      MacDialogSetItemTextUTF8(dialog, id, text);
      return 0;
    }
  }
  return ScopeFromExport(dialog, id, kind, cab, key, user);
}

// ---- Actions

ASInt32 CurrentUnitInit(SMacDialogInfo* dialog, ASInt32 id, ASInt32, void*) {
  // Shows the long name of the dialog's unit and never stops the actions.
  if (dialog) MacDialogSetItemTextUTF8(dialog, id, PageSizeUnitLongString2(KCtlStockDialogPageUnits(dialog)));
  return kKCtlCallBackGoOn;
}

// user is the element itself, as KCtlStock_SetElemHiddenUnlessInteractive registers it. In a run
// that is not interactive it is hidden.
ASInt32 HiddenUnlessInteractive(SMacDialogInfo* dialog, ASInt32, ASInt32, void* user) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (data) KCtlShowOrHideElem(dialog, data, static_cast<SKCtlElem*>(user), KCtlStockDialogIsInteractive(dialog));
  return kKCtlCallBackGoOn;
}

// The same for enabling. Disabling reaches the element's descendants too.
ASInt32 DisabledUnlessInteractive(SMacDialogInfo* dialog, ASInt32, ASInt32, void* user) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (data)
    KCtlEnableOrDisableElem(dialog, data, static_cast<SKCtlElem*>(user), KCtlStockDialogIsInteractive(dialog));
  return kKCtlCallBackGoOn;
}

// Registered for every trigger, so it also sees the description's destruction, where it frees the
// record. Only a click otherwise acts. The record holds the path element under E1 and the prompt
// under E2. The current path text is the starting folder, and a chosen folder replaces it.
ASInt32 DirectoryButton(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void* user) {
  auto* rec = static_cast<SKCab*>(user);
  if (trigger == kKCtlTriggerDescriptionDestroyed) {
    KCabDestroy(rec);
    return kKCtlCallBackGoOn;
  }
  if (trigger != kKCtlTriggerClick || !dialog) return kKCtlCallBackGoOn;
  SKCtlData* data = KCtlDataForDialog(dialog);
  auto* text = static_cast<SKCtlElem*>(KCabGetPointerNamedType(rec, "E1", "PKCtlElem"));
  if (!data || !text) return kKCtlCallBackGoOn;
  ASInt32 textId = KCtlPlatformGetElemControlId(data, text);
  std::string start = ReadText(dialog, textId, 1000);
  char chosen[1000] = {0};
  if (BrowseToDirectory(dialog, chosen, (ASInt32)sizeof chosen, KCabGetString(rec, "E2"), start.c_str())) {
    // The last byte is forced to end the text even if the browser filled the whole buffer.
    chosen[sizeof chosen - 1] = 0;
    KCtlPlatformSetControlText(dialog, data, text, chosen);
  }
  return kKCtlCallBackGoOn;
}

// ---- Tab strips

PfUserItemProc TabDrawProcedure();

// privateCab numbers the tab records by the ids that KCtlStockTabCreate returned.
SKCab* TabRecord(SKCtlDialog* dialog, ASInt32 tabId) {
  return dialog ? KCabGetCabNumKey(dialog->privateCab, tabId) : nullptr;
}

// Runs on the frame's Loaded trigger. The draw procedure is installed only when the item is a user
// item, by the same masked test that TabDraw repeats. The record is copied into the run's ownCab
// under the frame's id, because TabDraw is given only the dialog and the item.
ASInt32 TabInitialise(SMacDialogInfo* dialog, ASInt32 id, ASInt32, void* user) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !PfIsValidDialog(dialog->dialog)) return kKCtlCallBackGoOn;
  ASInt32 item = MapControlIdToInternal(dialog, id);
  ASInt32 kind = PfGetDialogItemKind(dialog->dialog, (int16_t)item);
  if (kind >= 0 && (kind & 0x7F) == kPfUserItem) PfSetDialogItemProc(dialog->dialog, (int16_t)item, TabDrawProcedure());
  char key[32];
  std::snprintf(key, sizeof key, "TabCab:%d", (int)id);
  KCabPutCab(data->ownCab, key, KCabDup(static_cast<SKCab*>(user)));
  return kKCtlCallBackGoOn;
}

// Two lines, at y and two below it; nothing is drawn when the span is empty or reversed.
void TabLine(ASInt32 from, ASInt32 to, ASInt32 y) {
  if (to <= from) return;
  for (ASInt32 dy : {0, 2}) {
    PfMoveTo(from, y + dy);
    PfLineTo(to, y + dy);
  }
}

void TabDraw(PfDialogRef d, int16_t item) {
  PfRect frame;
  if (!PfGetDialogItemRect(d, item, &frame) || frame.left > kPfHiddenItemOffset) return;
  if ((PfGetDialogItemKind(d, item) & 0x7F) != kPfUserItem) return;
  SMacDialogInfo* info = MacFindActiveDialogFromHandle(d);
  SKCtlData* data = KCtlDataForDialog(info);
  if (!data) return;
  char key[32];
  // The key is rebuilt from the frame's control id, which is the same key TabInitialise used.
  std::snprintf(key, sizeof key, "TabCab:%d", (int)MapControlIdFromInternal(info, item));
  SKCab* entries = KCabGetCab(KCabGetCab(data->ownCab, key), "Entries");
  PfPenState pen;
  PfGetPenState(&pen);
  PfRGBColor fore;
  PfGetForeColor(&fore);
  PfPenSize(1, 1);
  PfRGBForeColor(PfRGBColor{0xCCCC, 0xCCCC, 0xCCCC});
  ASInt32 x = frame.left;
  // The walk ends at the first missing entry. With no entries, one unbroken line crosses the
  // frame.
  for (long n = 0; entries; ++n) {
    SKCab* entry = KCabGetCabNumKey(entries, n);
    if (!entry) break;
    auto* button = static_cast<SKCtlElem*>(KCabGetPointerNamedType(entry, "KCtlStockTabElem", "PKCtlElem"));
    ASInt32 index = button ? MapControlIdToInternal(info, KCtlPlatformGetElemControlId(data, button)) : 0;
    PfRect r;
    // A button that is missing, not found or hidden is passed over, and x stays where it was.
    if (index < 1 || !PfGetDialogItemRect(d, (int16_t)index, &r) || r.left > kPfHiddenItemOffset) continue;
    TabLine(x, r.left - 1, frame.top);
    x = r.right;
  }
  TabLine(x, frame.right, frame.top);
  PfSetPenState(&pen);
  PfRGBForeColor(fore);
}

PfUserItemProc TabDrawProcedure() { return TabDraw; }

// One list item for each unit code from 0 to 4, in order, labelled with the unit's long name and
// keyed by the atom of the word that the table gives the code.
SKCab* NewPageUnitsList() {
  static const SKCabEnumWord kWords[] = {{0, "inch"}, {1, "mm"}, {2, "point"}, {3, "mm"}, {4, "pica"}, {0, nullptr}};
  SKCab* list = KCabNewInner();
  for (ASInt32 unit = 0; unit <= 4; ++unit)
    KCtlAddListItemToCab(list, PageSizeUnitLongString2(unit), Atom(KCabEkEnumToStringTable(unit, kWords)));
  return list;
}

}  // namespace

// ---- Buttons

SKCtlElem* KCtlStock_OkButton(SKCtlDialog* dialog) {
  return Add(dialog, kKCtlPushButton, 0x8001, 1, Msg("common.button.ok"), nullptr);
}

SKCtlElem* KCtlStock_CancelButton(SKCtlDialog* dialog) {
  return Add(dialog, kKCtlPushButton, 0x8002, 2, Msg("common.button.cancel"), nullptr);
}

// ---- Numeric fields

SKCtlElem* KCtlStock_PercentageAsScaleInput(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt16 id,
                                            const char* key) {
  SKCtlElem* e = AddKeyed(dialog, kKCtlEditText, flags, id, "99999", parent);
  // The export procedure shows the cabinet's fraction as a percentage and stores it back as a
  // fraction.
  return KCtlSetExportKeyProc(key, PercentExport, nullptr, e);
}

SKCtlElem* KCtlStock_PageUnitInput(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt16 id,
                                   const char* key) {
  // The same as KCtlStock_PageUnitInputFor with the stock length sample as the field's text.
  return KCtlStock_PageUnitInputFor(dialog, flags, parent, id, key, kKCtlStockLengthSample);
}

SKCtlElem* KCtlStock_PageUnitInputFor(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt16 id,
                                      const char* key, const char* sample) {
  SKCtlElem* e = AddKeyed(dialog, kKCtlEditText, flags, id, sample, parent);
  return KCtlSetExportKeyProc(key, PageUnitExport, nullptr, e);
}

SKCtlElem* KCtlStock_PageUnitInputInRange(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt16 id,
                                          const char* key, const char* sample, double minPoints, double maxPoints) {
  // The range belongs to the export procedure, which frees it at the destroy kind. If registering
  // raises, it is freed here before the raise goes on.
  SKCtlElem* e = AddKeyed(dialog, kKCtlEditText, flags, id, sample, parent);
  auto* range = static_cast<SLengthRange*>(ASmallocWithException(sizeof(SLengthRange)));
  range->min = minPoints;
  range->max = maxPoints;
  DURING
    KCtlSetExportKeyProc(key, PageUnitRangeExport, range, e);
  HANDLER
    ASfree(range);
    RERAISE();
  END_HANDLER
  return e;
}

SKCtlElem* KCtlStock_PageUnitListInput(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt32 first,
                                       ASInt32 count, ASInt16 width, const char* key) {
  // The field has no fixed id and a forced width. The list record is owned like the range above,
  // and freed here only if registering fails.
  SKCtlElem* e = AddKeyed(dialog, kKCtlEditText, flags, -1, "99999", parent);
  KCtlForceElementSize(width, 0, e);
  auto* info = static_cast<SUnitListInfo*>(ASmallocWithException(sizeof(SUnitListInfo)));
  info->first = first;
  info->count = count;
  DURING
    KCtlSetExportKeyProc(key, PageUnitListExport, info, e);
  HANDLER
    ASfree(info);
    RERAISE();
  END_HANDLER
  return e;
}

SKCtlElem* KCtlStock_PageRangeIntOrStringInput(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt16 id,
                                               const char* key) {
  SKCtlElem* e = AddKeyed(dialog, kKCtlEditText, flags, id, "999999999", parent);
  return KCtlSetExportKeyProc(key, PageRangeExport, nullptr, e);
}

// ---- Prompt rows

SKCtlElem* KCtlStock_PromptCount(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, const char* label,
                                 const char* trailer, const char* key, ASInt32 minimum, ASInt32 maximum,
                                 SKCtlElem** edit) {
  // A row made of an optional label, the integer field limited to minimum and maximum, and a
  // filler, with the trailer text after the filler when one is given. The field is handed back
  // through edit when that is not null.
  SKCtlElem* row = Add(dialog, kKCtlContainer, flags, -1, nullptr, parent);
  if (label && *label) Add(dialog, kKCtlStaticText, 16, -1, label, row);
  SKCtlElem* e = AddKeyed(dialog, kKCtlEditText, 48, -1, "999999", row);
  KCtlSetExportKeyEditInt(key, minimum, maximum, e);
  if (trailer && *trailer) {
    Add(dialog, kKCtlFiller, 16, -1, nullptr, row);
    Add(dialog, kKCtlStaticText, 0, -1, trailer, row);
  } else {
    Add(dialog, kKCtlFiller, 0, -1, nullptr, row);
  }
  if (edit) *edit = e;
  return row;
}

SKCtlElem* KCtlStock_PromptPageCount(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, const char* label,
                                     const char* key, ASInt32 minimum, ASInt32 maximum, SKCtlElem** edit) {
  // A count row whose trailer is the pages word from the message table.
  return KCtlStock_PromptCount(dialog, flags, parent, label, Msg("common.pages"), key, minimum, maximum, edit);
}

SKCtlElem* KCtlStock_PromptPageUnits(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt16 id,
                                     const char* label, const char* key, SKCtlElem** edit) {
  // A row of an optional label, a length field, and the dialog unit's name at the end.
  SKCtlElem* row = Add(dialog, kKCtlContainer, flags, -1, nullptr, parent);
  if (label && *label) Add(dialog, kKCtlStaticText, 16, -1, label, row);
  SKCtlElem* e = KCtlStock_PageUnitInput(dialog, 16, row, id, key);
  KCtlStock_CurrentPageUnitText(dialog, 0, row);
  if (edit) *edit = e;
  return row;
}

SKCtlElem* KCtlStock_Prompt2PageUnits(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, const char* label1,
                                      const char* label2, const char* key1, const char* key2, SKCtlElem** edit1,
                                      SKCtlElem** edit2) {
  SKCtlElem* row = Add(dialog, kKCtlContainer, flags, -1, nullptr, parent);
  // Both labels are always added, empty when null, and both fields take their ids automatically. A
  // single unit name ends the row.
  Add(dialog, kKCtlStaticText, 16, -1, label1 ? label1 : "", row);
  SKCtlElem* e1 = KCtlStock_PageUnitInput(dialog, 16, row, -1, key1);
  Add(dialog, kKCtlStaticText, 16, -1, label2 ? label2 : "", row);
  SKCtlElem* e2 = KCtlStock_PageUnitInput(dialog, 16, row, -1, key2);
  KCtlStock_CurrentPageUnitText(dialog, 0, row);
  if (edit1) *edit1 = e1;
  if (edit2) *edit2 = e2;
  return row;
}

SKCtlElem* KCtlStock_CurrentPageUnitText(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent) {
  // The unit names are attached as the element's list, and the Init callback writes the dialog's
  // unit name into it.
  SKCtlElem* e = Add(dialog, kKCtlStaticText, flags | kKCtlFlagMinLine, -1, " ", parent);
  KCtlElemSetItemList(PageUnitsListKCab(), e);
  return KCtlSetActionCallback(e, kKCtlTriggerInit, CurrentUnitInit, nullptr);
}

// Picas and any unit without a word of its own give "pt".
const char* KCtlStockUnitWord(ASInt32 units) {
  switch (units) {
    case kPageUnitsInches:
      return "in";
    case kPageUnitsMillimetres:
      return "mm";
    case kPageUnitsCentimetres:
      return "cm";
    default:
      return "pt";
  }
}

ASInt32 KCtlStockCurrentUnits() {
  // Lengths are read and shown in the units the fields have words for;
  // picas count as points.
  const long units = CurrentUnits();
  return units == kPageUnitsInches || units == kPageUnitsMillimetres || units == kPageUnitsCentimetres
             ? (ASInt32)units
             : kPageUnitsPoints;
}

// The points and their text are recorded before the text is set. A text too long for the record is
// recorded as empty, so that field always parses its text afresh.
void KCtlStockSetLengthText(SMacDialogInfo* dialog, ASInt32 id, double points) {
  if (!dialog) return;
  const std::string text = LengthTextNumber(points, KCtlStockUnitWord(KCtlStockDialogPageUnits(dialog)));
  if (SShownLength* shown = ShownLength(dialog, id, true)) {
    shown->points = points;
    std::snprintf(shown->text, sizeof shown->text, "%s", text.size() < sizeof shown->text ? text.c_str() : "");
  }
  MacDialogSetItemTextUTF8(dialog, id, text.c_str());
}

// The first call for a dialog fixes its unit for the dialog's life. A change of the preferred unit
// while it is open then does not change how fields already shown are read. Without a trace the
// current unit is given each time.
ASInt32 KCtlStockDialogPageUnits(SMacDialogInfo* dialog) {
  SDialogTrace* trace = dialog ? FindDialogTrace(dialog) : nullptr;
  if (!trace) return KCtlStockCurrentUnits();
  ASInt32 size = 0;
  if (auto* stored = static_cast<ASInt32*>(DialogTraceGetData(trace, kUnitTraceKey, &size)))
    if (size == (ASInt32)sizeof(ASInt32)) return *stored;
  ASInt32 units = KCtlStockCurrentUnits();
  DialogTraceSetData(trace, kUnitTraceKey, (ASInt32)sizeof units, &units);
  return units;
}

// The list is built on first use and kept for the life of the process; every caller shares it.
SKCab* PageUnitsListKCab() {
  static SKCab* list = nullptr;
  if (!list) list = NewPageUnitsList();
  return list;
}

// ---- Radio groups

namespace {

struct SRadio {
  const char* message;
  const char* atom;
};

// Each button exports the key as its own atom and joins the shared group. The first and last
// buttons take different flags from the middle ones, and with a single button the first button's
// flags win.
SKCtlElem* RadioRow(SKCtlDialog* dialog, SKCtlElem* parent, const char* key, ASUns32 group, const SRadio* radios,
                    size_t count) {
  SKCtlElem* row = Add(dialog, kKCtlContainer, kKCtlFlagCentre, -1, nullptr, parent);
  for (size_t k = 0; k < count; ++k) {
    ASUns32 flags = k == 0 ? 0x410 : (k + 1 == count ? 0x400000 : 0x10);
    SKCtlElem* r = AddKeyed(dialog, kKCtlRadioButton, flags, -1, Msg(radios[k].message), row);
    KCtlSetExportKeyAtom(key, Atom(radios[k].atom), r);
    KCtlRadioButtonSetGroup(group, r);
  }
  return row;
}

}  // namespace

// A new group code for each call keeps two even/odd boxes in one dialog from excluding one
// another.
SKCtlElem* KCtlStock_EvenOdd(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, const char* key) {
  static const SRadio kRadios[] = {
      {"common.evenodd.both", "Both"}, {"common.evenodd.odd", "Odd"}, {"common.evenodd.even", "Even"}};
  ASUns32 group = KCtlDialogNewButtonGroupCode(dialog);
  SKCtlElem* box = Add(dialog, kKCtlGroupBox, flags, -1, "", parent);
  return RadioRow(dialog, box, key, group, kRadios, 3);
}

SKCtlElem* KCtlStock_EdgeRadioOnly(SKCtlDialog* dialog, SKCtlElem* parent, const char* key) {
  static const SRadio kRadios[] = {{"common.edge.top", "Top"},
                                   {"common.edge.bottom", "Bottom"},
                                   {"common.edge.left", "Left"},
                                   {"common.edge.right", "Right"}};
  // The group code is the key's atom, so rows built with the same key share one group.
  return RadioRow(dialog, parent, key, (ASUns32)Atom(key), kRadios, 4);
}

SKCtlElem* KCtlStock_DirectionRadioOnly(SKCtlDialog* dialog, SKCtlElem* parent, const char* key) {
  static const SRadio kRadios[] = {{"common.direction.up", "Up"},
                                   {"common.direction.down", "Down"},
                                   {"common.direction.left", "Left"},
                                   {"common.direction.right", "Right"}};
  return RadioRow(dialog, parent, key, (ASUns32)Atom(key), kRadios, 4);
}

// Every button gets the same list of position names, with the corners first (top row, then bottom)
// and the middle row only for nine. reverse swaps the top and bottom rows. The callback, if given,
// runs when a button is checked.
SKCtlElem* KCtlStock_Align6Or9RadioOnly(SKCtlDialog* dialog, SKCtlElem* parent, const char* key, ASBool sixOnly,
                                        ASBool reverse, KCtlActionCallBack callback, void* userData) {
  struct SCell {
    const char* message;
    const char* atom;
    ASUns32 flags;
  };
  static const SCell kTop[] = {
      {"dlg.addnumbers.19", "TL", 0x410}, {"dlg.addnumbers.20", "TC", 0x10}, {"dlg.addnumbers.21", "TR", 0x8}};
  static const SCell kMiddle[] = {
      {"common.edge.left", "L", 0x10}, {"common.align.centre", "C", 0x10}, {"common.edge.right", "R", 0x8}};
  static const SCell kBottom[] = {
      {"dlg.addnumbers.16", "BL", 0x80010}, {"dlg.addnumbers.17", "BC", 0x10}, {"dlg.addnumbers.18", "BR", 0x8}};
  // If building the list raises, it is destroyed before the raise goes on.
  SKCab* names = KCabNewInner();
  DURING
    for (const SCell* row : {kTop, kBottom})
      for (int k = 0; k < 3; ++k) KCtlAddListItemToCab(names, Msg(row[k].message), Atom(row[k].atom));
    if (!sixOnly)
      for (const SCell& c : kMiddle) KCtlAddListItemToCab(names, Msg(c.message), Atom(c.atom));
  HANDLER
    KCabDestroy(names);
    RERAISE();
  END_HANDLER
  SKCtlElem* grid = Add(dialog, kKCtlContainer, 0, -1, nullptr, parent);
  std::vector<const SCell*> rows = {kTop};
  if (!sixOnly) rows.push_back(kMiddle);
  rows.push_back(kBottom);
  if (reverse) std::reverse(rows.begin(), rows.end());
  ASUns32 group = (ASUns32)Atom(key);
  for (const SCell* row : rows) {
    for (int k = 0; k < 3; ++k) {
      // The bottom-left button owns the shared list of names. A caption keeps
      // to one line: where the row is wider than the room, the dialog grows.
      SKCtlElem* r =
          AddKeyed(dialog, kKCtlRadioButton, row[k].flags | kKCtlFlagOneLine, -1, Msg(row[k].message), grid);
      KCtlSetExportKeyAtom(key, Atom(row[k].atom), r);
      KCtlRadioButtonSetGroup(group, r);
      KCtlElemSetItemList(names, r);
      if (callback) KCtlSetActionCallback(r, kKCtlTriggerChecked, callback, userData);
    }
  }
  return grid;
}

// ---- Folder chooser

SKCtlElem* KCtlStock_Directory(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, const char* label,
                               const char* prompt, const char* key, ASInt16 id) {
  // The record carries the prompt and the key. If the strings or the row fail, it is destroyed and
  // the raise goes on. The element handed back is the path, not the row.
  SKCab* rec = KCabNewInner();
  SKCtlElem* row;
  DURING
    KCabPutStringCopy(rec, "E2", prompt ? prompt : "");
    KCabPutStringCopy(rec, "E3", key ? key : "");
    row = Add(dialog, kKCtlContainer, flags, -1, nullptr, parent);
  HANDLER
    KCabDestroy(rec);
    RERAISE();
  END_HANDLER
  // From here the button's action owns the record (trigger 16 destroys it).
  SKCtlElem* browse = Add(dialog, kKCtlPushButton, 0x210, -1, Msg("common.button.browse"), row);
  KCtlSetActionCallback(browse, kKCtlTriggerAny, DirectoryButton, rec);
  if (label && *label) Add(dialog, kKCtlStaticText, 16, -1, label, row);
  // The path is static text exporting a string under the key, so it is shown but not typed.
  SKCtlElem* path = AddKeyed(dialog, kKCtlStaticText, 0xa00000, id, " ", row);
  KCtlForceElementSize(400, 0, path);
  KCtlSetExportKeyEditString(key, 0, path);
  // The path element is put into the record last, once it exists. DirectoryButton finds it there
  // under E1.
  KCabPutPointerNamedType(rec, "E1", "PKCtlElem", path, nullptr);
  return path;
}

// ---- Interactive runs

ASBool KCtlStockDialogIsInteractive(SMacDialogInfo* dialog) {
  // Read from the run's ownCab, with true when the value is absent and also when there is no run.
  SKCtlData* data = KCtlDataForDialog(dialog);
  return data && data->ownCab ? KCabGetBool(data->ownCab, "Interactive", 1) : 1;
}

void KCtlStock_SetElemHiddenUnlessInteractive(SKCtlDialog*, SKCtlElem* elem) {
  KCtlSetActionCallback(elem, kKCtlTriggerInit, HiddenUnlessInteractive, elem);
}

void KCtlStock_SetElemDisabledUnlessInteractive(SKCtlDialog*, SKCtlElem* elem) {
  KCtlSetActionCallback(elem, kKCtlTriggerInit, DisabledUnlessInteractive, elem);
}

void KCtlStock_SetElemDisabledUnlessPlugin(SKCtlDialog*, SKCtlElem*) {}

// ---- Page scope, first form

SKCtlElem* KCtlStock_PageScope1(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, ASInt32 pageCount, ASInt32,
                                ASInt32, ASInt32 scopeFlags, const char* scopeKey, const char* fromKey,
                                const char* toKey, const char* evenOddKey, SKCtlElem** ofText) {
  // Builds one radio group, "Pages from" with its two range fields, and an optional even/odd box.
  // Example: only kKCtlScopeNoCurrentPage makes All the default. Adding kKCtlScopeNoAllDoc too
  // makes the range the default.
  SKCtlElem* group = (scopeFlags & kKCtlScopeNoGroupBox)
                         ? Add(dialog, kKCtlContainer, flags, -1, nullptr, parent)
                         : Add(dialog, kKCtlGroupBox, flags, -1, Msg("common.scope.grouptitle"), parent);
  ASUns32 code = KCtlDialogNewButtonGroupCode(dialog);
  enum { kCurrent, kAll, kRange } def = kCurrent;
  if (scopeFlags & kKCtlScopeDefaultAll)
    def = kAll;
  else if (scopeFlags & kKCtlScopeDefaultRange)
    def = kRange;
  else if (scopeFlags & kKCtlScopeNoCurrentPage)
    def = kAll;
  // A default whose button is not built gives way to the first one that is:
  // a group with no button checked would store no scope at all.
  const bool haveCurrent = !(scopeFlags & kKCtlScopeNoCurrentPage), haveAll = !(scopeFlags & kKCtlScopeNoAllDoc);
  if ((def == kCurrent && !haveCurrent) || (def == kAll && !haveAll)) def = haveCurrent ? kCurrent : haveAll ? kAll : kRange;
  auto radio = [&](ASUns32 f, const char* message, const char* atom, bool isDefault) {
    SKCtlElem* r = AddKeyed(dialog, kKCtlRadioButton, f | (isDefault ? (ASUns32)kKCtlFlagChecked : 0u), -1, Msg(message), group);
    KCtlSetExportKeyAtom(scopeKey, Atom(atom), r);
    KCtlRadioButtonSetGroup(code, r);
    return r;
  };
  if (haveCurrent) {
    SKCtlElem* current = radio(0, "common.scope.currentpage", "CurrentPage", def == kCurrent);
    // The current-page choice is disabled in runs that are not interactive.
    KCtlStock_SetElemDisabledUnlessInteractive(dialog, current);
  }
  if (haveAll) radio(0, "common.scope.file", "AllDoc", def == kAll);
  SKCtlElem* sub = radio(0x10, "common.scope.page.from", "SubDoc", def == kRange);
  SKCtlElem* from = KCtlStock_PageRangeIntOrStringInput(dialog, 16, group, -1, fromKey);
  // The field is registered again with the scope procedure, which falls back to PageRangeExport
  // for everything but a disabled field's store.
  KCtlSetExportKeyProc(fromKey, ScopeFromExport, nullptr, from);
  Add(dialog, kKCtlStaticText, 16, -1, Msg("common.scope.page.to"), group);
  SKCtlElem* of = nullptr;
  SKCtlElem* to;
  // With a known page count, the end field is followed by "of N", which is handed back through
  // ofText. Otherwise no such text exists and ofText receives null.
  if (pageCount >= 1) {
    to = KCtlStock_PageRangeIntOrStringInput(dialog, 16, group, -1, toKey);
    char text[256];
    FormatMessageByKeyUTF8(nullptr, "common.scope.page.of", "of %d", text, sizeof text, "d", (int)pageCount);
    of = Add(dialog, kKCtlStaticText, kKCtlFlagMinLine, -1, text, group);
  } else {
    to = KCtlStock_PageRangeIntOrStringInput(dialog, 0, group, -1, toKey);
  }
  // The page count rides in the user pointer for ScopeToExport.
  KCtlSetExportKeyProc(toKey, ScopeToExport, reinterpret_cast<void*>((intptr_t)pageCount), to);
  // Both range fields are enabled only while "Pages from" is checked, and checking it moves the
  // focus to the first field.
  KCtlSetActionEnabledIfCheckedElem(sub, from);
  KCtlSetActionEnabledIfCheckedElem(sub, to);
  KCtlSetActionElem(sub, kKCtlTriggerChecked, kKCtlActionFocus, from);
  if (!(scopeFlags & kKCtlScopeNoEvenOdd)) KCtlStock_EvenOdd(dialog, 0, group, evenOddKey);
  if (ofText) *ofText = of;
  return group;
}

// ---- Tab strips

ASInt32 KCtlStockTabCreate(SKCtlDialog* dialog, SKCtlElem* parent, SKCab* entries, KCtlActionCallBack callback,
                           const char* key, SKCtlElem** row) {
  // The record holds the entries and a new group code. Each entry gets its button under
  // "KCtlStockTabElem", where TabDraw and KCtlStockTabGetElemForAction look for it. Once the
  // record is stored in privateCab, rec is nulled so the handler no longer destroys it. The number
  // it is stored under is the tab id that is returned.
  SKCab* rec = KCabNewInner();
  long id = -1;
  DURING
    KCabPutCab(rec, "Entries", entries);
    ASUns32 group = KCtlDialogNewButtonGroupCode(dialog);
    KCabPutUns(rec, "Group", group);
    // The default tab: the first one unless an entry says otherwise.
    std::vector<SKCab*> tabs;
    for (long n = 0;; ++n) {
      SKCab* entry = KCabGetCabNumKey(entries, n);
      if (!entry) break;
      tabs.push_back(entry);
    }
    bool anyDefault = false;
    for (SKCab* t : tabs) anyDefault = anyDefault || KCabGetBool(t, "D", 0);
    // When no entry asks to be the default, the first one becomes it. With no entries there are no
    // buttons and no default.
    if (!anyDefault && !tabs.empty()) KCabPutBool(tabs[0], "D", 1);
    SKCtlElem* outer = Add(dialog, kKCtlContainer, 0x210000, -1, nullptr, parent);
    SKCtlElem* buttons = Add(dialog, kKCtlContainer, kKCtlFlagCentre, -1, nullptr, outer);
    for (size_t k = 0; k < tabs.size(); ++k) {
      SKCab* t = tabs[k];
      // The last tab takes different flags from the others.
      ASUns32 flags = k + 1 == tabs.size() ? 0x400100 : 0x400110;
      if (KCabGetBool(t, "D", 0)) flags |= kKCtlFlagChecked;
      SKCtlElem* r = AddKeyed(dialog, kKCtlRadioButton, flags, -1, KCabGetString(t, "S"), buttons);
      KCtlSetExportKeyAtom(key, KCabGetAtom(t, "E", ASAtomNull), r);
      KCtlRadioButtonSetGroup(group, r);
      // The callback is given the tab's own entry as user data.
      if (callback) KCtlSetActionCallback(r, kKCtlTriggerChecked, callback, t);
      KCabPutPointerNamedType(t, "KCtlStockTabElem", "PKCtlElem", r, nullptr);
    }
    SKCtlElem* holder = Add(dialog, kKCtlContainer, 0x210000, -1, nullptr, parent);
    SKCtlElem* frame = Add(dialog, kKCtlFrame, 0x200000, -1, "", holder);
    KCtlForceElementSize(3, -10, frame);
    // The frame's Loaded trigger hands the record to TabInitialise, which sets up the drawing.
    KCtlSetActionCallback(frame, kKCtlTriggerLoaded, TabInitialise, rec);
    if (row) *row = buttons;
    id = KCabPutCabReturnKey(dialog->privateCab, rec);
    rec = nullptr;
  HANDLER
    if (rec) KCabDestroy(rec);
    RERAISE();
  END_HANDLER
  SKCab* stored = KCabGetCabNumKey(dialog->privateCab, id);
  // The record learns its own id once it is stored.
  if (stored) KCabPutInt(stored, "Id", (ASInt32)id);
  return (ASInt32)id;
}

// Looks through the tab's entries for the one whose atom E equals keyAtom. It gives null when the
// tab id is unknown or no entry matches.
SKCtlElem* KCtlStockTabGetElemForAction(SKCtlDialog* dialog, ASInt32 tabId, ASAtom keyAtom) {
  SKCab* entries = KCabGetCab(TabRecord(dialog, tabId), "Entries");
  for (long n = 0; entries; ++n) {
    SKCab* t = KCabGetCabNumKey(entries, n);
    if (!t) break;
    if (KCabGetAtom(t, "E", ASAtomNull) == keyAtom)
      return static_cast<SKCtlElem*>(KCabGetPointerNamedType(t, "KCtlStockTabElem", "PKCtlElem"));
  }
  return nullptr;
}

void KCtlStockTabSetActionId(SKCtlDialog* dialog, ASInt32 tabId, ASAtom keyAtom, ASInt32 actionType,
                             ASInt16 targetId) {
  // The action is attached to that tab button's checked trigger; a key with no tab does nothing.
  if (SKCtlElem* e = KCtlStockTabGetElemForAction(dialog, tabId, keyAtom))
    KCtlSetActionId(e, kKCtlTriggerChecked, actionType, targetId);
}

// ---- Information line

namespace {

// Where a long line is shortened: the middle, or further left when the text
// before the middle would not fit by itself, so that both ends stay in view.
ASInt32 TrimPosition(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* textElem, const std::string& text) {
  ASInt32 liveWidth = 0, liveHeight = 0;
  KCtlGetElemLiveSizePlatform(dialog, textElem, &liveWidth, &liveHeight);
  // Always at the start of a character.
  size_t position = CutLengthUTF8(text.data(), text.size(), text.size() / 2);
  while (position > 0) {
    std::string trial = text.substr(0, position) + "...";
    ASInt32 w = 0, h = 0;
    KCtlGetElemSizePlatform(data, textElem, trial.c_str(), &w, &h, 0, 0, 0, nullptr);
    // The fit must be strictly narrower than the live width.
    if (w < liveWidth) break;
    position = CutLengthUTF8(text.data(), text.size(), position / 2);
  }
  return (ASInt32)position;
}

}  // namespace

// The text goes to the info element's first child, or to that child's own first child when there
// is one. An empty text, or no text element, hides the info element. The tooltip is the one given,
// else empty when noTooltipText is set, else the full text.
void KCtlInfoElementSetInfoText(SMacDialogInfo* dialog, SKCtlElem* info, const char* text, const char* tooltip,
                                ASBool noTooltipText) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !info) return;
  SKCtlElem* child = info->firstChild;
  SKCtlElem* textElem = child && child->firstChild ? child->firstChild : child;
  if (!text || !*text || !textElem) {
    KCtlShowOrHideElem(dialog, data, info, 0);
    return;
  }
  // The trimmed text is worked on in a copy of its own, whatever its length.
  std::string shown = text;
  // KCtlTrimTextToFit works on the buffer in place, so the buffer is sized to the text plus its
  // terminator.
  std::vector<char> buffer(shown.begin(), shown.end());
  buffer.push_back(0);
  KCtlTrimTextToFit(dialog, textElem, buffer.data(), "...", TrimPosition(dialog, data, textElem, shown), 0, -1);
  KCtlPlatformSetControlText(dialog, data, textElem, buffer.data());
  const char* tip = tooltip ? tooltip : (noTooltipText ? "" : text);
  if (child) KCtlSetTooltipForElem(dialog, data, child, tip);
  if (textElem != child) KCtlSetTooltipForElem(dialog, data, textElem, tip);
  KCtlShowOrHideElem(dialog, data, info, 1);
  // The child is shown only when tooltip text is allowed.
  if (child && !noTooltipText) KCtlShowOrHideElem(dialog, data, child, 1);
}

void KCtlInfoElementSetTextFromDescCab(SMacDialogInfo* dialog, SKCtlElem* info, SKCab* descCab) {
  constexpr size_t kLimit = 9999;
  std::string shown, tip;
  // The pieces are joined by blanks for the line and by line breaks for the tooltip, and each
  // result is cut to kLimit. An empty or missing cabinet gives an empty text, which hides the
  // element.
  for (long n = 0; descCab; ++n) {
    const char* s = KCabGetStringNumKey(descCab, n);
    if (!s) break;
    if (n > 0) {
      shown += " ";
      tip += "\n";
    }
    shown += s;
    tip += s;
  }
  CutUTF8(shown, kLimit);
  CutUTF8(tip, kLimit);
  KCtlInfoElementSetInfoText(dialog, info, shown.c_str(), tip.c_str(), 0);
}

// ---- Host paths in cabinets

void KCabDestroyASPathName(void* path) {
  if (path) ASFileSysReleasePath(nullptr, static_cast<ASPathName>(path));
}

void KCabPutASPathName(SKCab* cab, const char* key, ASPathName path) {
  // The path is stored with its type name and KCabDestroyASPathName, which releases the path when
  // the cabinet lets go of it.
  KCabPutPointerNamedType(cab, key, "ASPathName", path, KCabDestroyASPathName);
}

ASPathName KCabGetASPathName(SKCab* cab, const char* key) {
  // The pointer is asked for under the same type name that KCabPutASPathName stores.
  return static_cast<ASPathName>(KCabGetPointerNamedType(cab, key, "ASPathName"));
}

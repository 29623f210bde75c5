// The booklet wizard: five pages (prepare, sheet size, binding, fronts and
// backs, alignment) that share one size and edit the command's parameters.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "commands/BookletCmd.h"
#include "commands/CropMarkSetup.h"
#include "commands/ParamTables.h"
#include "commands/Prefs.h"
#include "commands/SampleCmd.h"
#include "commands/SheetPreviewPane.h"
#include "commands/WindowWords.h"
#include "engine/ImpositionPrefs.h"
#include "foundation/Alerts.h"
#include "foundation/Atom.h"
#include "foundation/KCab.h"
#include "foundation/KCabHolder.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/Msg.h"
#include "host/AV.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlRunPage.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlStock.h"
#include "kctl/PageSizeElem.h"
#include "kctl/KCtlMac.h"
#include "pdftools/PageUnits.h"

namespace {

// The size of every caption buffer. SheetCaption and PageSizeCaption write up to this many bytes,
// so their callers pass buffers at least this long.
constexpr size_t kTextSize = 1000;
// CmdMgrBookletUI finishes the wizard once the page number passes this count.
constexpr ASInt32 kPageCount = 5;

// Control ids.
constexpr ASInt16 kNextId = 1;
// Together with kNextId, these are the ids AddButtons gives every page. CmdMgrBookletUI steps
// forward on kNextId and back on kBackId, and stops on any other id, Cancel included.
constexpr ASInt16 kCancelId = 2;
constexpr ASInt16 kBackId = 10;
// The new-document, crop-marks and no-scale boxes and the margin field, set back to their defaults
// by AdvancedUnchecked.
constexpr ASInt16 kNewDocId = 90;
constexpr ASInt16 kNoQuestionsId = 91;
constexpr ASInt16 kCropMarksId = 92;
constexpr ASInt16 kNoScaleId = 93;
constexpr ASInt16 kMarginId = 94;
// The Advanced box. AdvancedUnchecked checks it again when the reset is refused.
constexpr ASInt16 kAdvancedId = 95;
constexpr ASInt16 kCropSetupId = 96;
constexpr ASInt16 kPagesPerSigId = 97;
// The simple pane, shown again by AdvancedUnchecked after the advanced settings are reset.
constexpr ASInt16 kSimplePaneId = 99;
constexpr ASInt16 kAdvancedPaneId = 100;
// The page-size caption and the Letter and A4 radios, whose texts SheetCaptionsInit rewrites with
// the current percentages.
constexpr ASInt16 kPageSizeTextId = 101;
constexpr ASInt16 kLetterId = 102;
constexpr ASInt16 kA4Id = 103;
// The custom sheet's feedback text, written by RefreshCustomFeedback.
constexpr ASInt16 kCustomTextId = 104;
// The bottom-left alignment radio, which AlignInit hides unless it is the current choice.
constexpr ASInt16 kBottomLeftId = 120;

// The engine's fixed wide sheets, so the captions' percentages agree with what BookletFixedSheet
// gives the run.
constexpr double kLetterW = kBookletLetterWideW, kLetterH = kBookletLetterWideH;
constexpr double kA4W = kBookletA4WideW, kA4H = kBookletA4WideH;

// The pages, kept for the plug-in's life.
SKCtlDialog* bookletDialog1 = nullptr;
SKCtlDialog* bookletDialog2 = nullptr;
SKCtlDialog* bookletDialog3 = nullptr;
SKCtlDialog* bookletDialog4 = nullptr;
SKCtlDialog* bookletDialog5 = nullptr;
SKCtlDialogGroup* bookletDialogGroup = nullptr;
// The look and desktop stamp the pages were built under. CmdMgrBookletUI rebuilds the pages when
// either of these no longer matches, or when the message cache is no longer valid.
ASBool bookletDialogsWereKVClassic = 0;
ASInt32 bookletDialogsDesktop = 0;  // the desktop the sheet panes were sized for

// A null key gives an element with no text.
SKCtlElem* Add(SKCtlDialog* d, ASInt32 type, ASUns32 flags, ASInt16 id, const char* key, SKCtlElem* parent = nullptr) {
  return KCtlAddNewElement(d, type, flags, id, key ? Msg(key) : nullptr, parent);
}

// The export key names the parameter that the box reads and writes as a boolean.
SKCtlElem* Check(SKCtlDialog* d, ASUns32 flags, ASInt16 id, const char* key, const char* exportKey,
                 SKCtlElem* parent = nullptr) {
  return KCtlSetExportKey(exportKey, Add(d, kKCtlCheckBox, flags, id, key, parent));
}

// Radios that share a group string form one group, identified by the group's atom. The chosen
// radio exports its word as an atom under the group key; for example, choosing the "Custom" radio
// of "Sizing" gives Sizing=Custom.
SKCtlElem* Radio(SKCtlDialog* d, ASUns32 flags, ASInt16 id, const char* key, const char* group, const char* word,
                 SKCtlElem* parent = nullptr) {
  SKCtlElem* r = Add(d, kKCtlRadioButton, flags, id, key, parent);
  KCtlSetExportKeyAtom(group, Atom(word), r);
  return KCtlRadioButtonSetGroup((ASUns32)Atom(group), r);
}

// A hidden one-space line with no gap, used to space out the radios.
void Spacer(SKCtlDialog* d, SKCtlElem* parent = nullptr) {
  KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagHidden | kKCtlFlagNoGap, -1, " ", parent);
}

// Gives null when the dialog has no control data or no element has this id.
SKCtlElem* ById(SMacDialogInfo* dialog, ASInt16 id) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  return data ? KCtlPlatformGetElemFromControlId(data, id) : nullptr;
}

// Does nothing when no element has the id.
void SetText(SMacDialogInfo* dialog, ASInt16 id, const char* text) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (SKCtlElem* e = ById(dialog, id)) KCtlPlatformSetControlText(dialog, data, e, text);
}

// The page's current values over a copy of the parameters; null when
// verification was asked for and failed. The caller destroys it.
SKCab* ExportPage(SMacDialogInfo* dialog, bool verify) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  // Callers that only read the values for feedback or a preview pass false, so a field that fails
  // verification still exports what it holds.
  if (verify && !KCtlVerifyElements(dialog, data)) return nullptr;
  return KCtlAdvanceExport(dialog, KCabNewInner(), 1);
}

// What the wizard leaves in the parameters once its last page is done.
void FinishParams(SKCab* params) {
  // Valid is what lets a later run with NoQuestions end on page 1. Advanced is removed because it
  // only carries the box's state while the wizard is open.
  KCabPutBool(params, "Valid", 1);
  KCabRemove(params, "Advanced");
}

// The parameters the wizard would leave were it finished from this page now.
SKCab* PreviewParams(SMacDialogInfo* dialog, const char** command, std::string*) {
  *command = "SimpleBooklet";
  // Not verified: the preview shows whatever the fields hold at this moment.
  SKCab* params = ExportPage(dialog, false);
  FinishParams(params);
  return params;
}

ASInt32 VerifyStoreEnd(SMacDialogInfo*, ASInt32, ASInt32 trigger, void*) {
  // This is the answer the Next checks give when they pass, so Back ends the page the same way
  // Next does. Other triggers go on.
  return trigger == kKCtlTriggerClick ? kKCtlCallBackVerifyCommitTerminate : kKCtlCallBackGoOn;
}

// The first page gets a disabled Back with no callback. nextCheck may be null, in which case Next
// has no check of its own.
void AddButtons(SKCtlDialog* d, const char* nextKey, ASUns32 nextFlags, KCtlActionCallBack nextCheck, bool first) {
  SKCtlElem* next = Add(d, kKCtlPushButton, nextFlags, kNextId, nextKey);
  if (nextCheck) KCtlSetActionCallback(next, kKCtlTriggerClick, nextCheck, nullptr);
  SKCtlElem* back = Add(d, kKCtlPushButton, first ? kKCtlFlagDisabled : 0u, kBackId, "common.button.back");
  if (!first) KCtlSetActionCallback(back, kKCtlTriggerClick, VerifyStoreEnd, nullptr);
  Add(d, kKCtlPushButton, kKCtlFlagCancel, kCancelId, "common.button.cancel");
}

// ---- Page 1: prepare

ASInt32 CreateSampleClicked(SMacDialogInfo*, ASInt32, ASInt32 trigger, void*) {
  if (trigger == kKCtlTriggerClick) DoCreateSample();
  return kKCtlCallBackGoOn;
}

ASInt32 CropSetupClicked(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  // The crop set-up edits this page's export cabinet directly. It is given PreviewParams so that
  // it can show a sheet.
  if (trigger == kKCtlTriggerClick) CropMarkSetup(KCtlExportCabForDialog(dialog), PreviewParams);
  return kKCtlCallBackGoOn;
}

// Verified before it is read; a failed verification keeps the page open. Crop marks need a margin
// greater than zero, and a NaN margin fails that test too.
ASInt32 PrepareNext(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerClick) return kKCtlCallBackGoOn;
  KCabHolder values(ExportPage(dialog, true));
  if (!values.get()) return kKCtlCallBackStop;
  if (KCabGetBool(values.get(), "CropMarks", 0) && !(KCabGetDouble(values.get(), "Margin", 0.0) > 0)) {
    ErrMessageUTF8(Msg("dlg.bookletprepare.mustsetmargin"));
    return kKCtlCallBackStop;
  }
  return kKCtlCallBackVerifyCommitTerminate;
}

ASInt32 AdvancedUnchecked(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerUnchecked) return kKCtlCallBackGoOn;
  SKCtlData* data = KCtlDataForDialog(dialog);
  // Ignored while values are still being loaded, so that setting the box from the parameters never
  // asks the question.
  if (!data || !data->valuesLoaded || data->loadNesting > 0) return kKCtlCallBackGoOn;
  KCabHolder values(ExportPage(dialog, false));
  // Asks only when some advanced setting differs from its default. A refusal leaves the box
  // checked. Otherwise the defaults are written without crop defaults, which leaves CropMarks at
  // 0, and the controls are set to match.
  if (AnyAdvancedParams(values.get()) && !ConfirmMessageUTF8(Msg("dlg.bookletprepare.confirmreset"), 1)) {
    KCtlSetOrClearCheckBoxById(dialog, data, kAdvancedId, 1);
  } else {
    BookletResetAdvancedParams(KCtlExportCabForDialog(dialog), 0);
    KCtlSetOrClearCheckBoxById(dialog, data, kNewDocId, 1);
    KCtlSetOrClearCheckBoxById(dialog, data, kCropMarksId, 0);
    KCtlSetOrClearCheckBoxById(dialog, data, kNoScaleId, 0);
    SetText(dialog, kMarginId, "0");
    KCtlShowOrHideElemById(dialog, data, kSimplePaneId, 1);
  }
  // Redraws in both cases, so the pane and the boxes show their new state at once.
  MacRedrawDialogNow(dialog);
  return kKCtlCallBackGoOn;
}

SKCtlDialog* NewPreparePage() {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.bookletprepare.title"), 0);
  DURING
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, 105, nullptr);
    SKCtlElem* body = Add(d, kKCtlContainer, 0, -1, nullptr);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletprepare.1", body);

    // Holds the explanations, the sample button and the no-questions box, all hidden unless the
    // run is interactive.
    SKCtlElem* simple = Add(d, kKCtlUserPane, kKCtlFlagChecked, kSimplePaneId, nullptr, body);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletprepare.2", simple);
    KCtlStock_SetElemHiddenUnlessInteractive(d, Add(d, kKCtlStaticText, 0, -1, "dlg.bookletprepare.3", simple));
    SKCtlElem* sample = Add(d, kKCtlPushButton, kKCtlFlagCentre | kKCtlFlagInBody, -1, "dlg.bookletprepare.4", simple);
    KCtlSetActionCallback(sample, kKCtlTriggerClick, CreateSampleClicked, nullptr);
    KCtlStock_SetElemHiddenUnlessInteractive(d, sample);
    SKCtlElem* noQuestions = Check(d, kKCtlFlagDisabled, kNoQuestionsId, "dlg.bookletprepare.5", "NoQuestions", simple);
    KCtlStock_SetElemHiddenUnlessInteractive(d, noQuestions);
    // A hidden box that exports "Valid". NoQuestions is enabled only while this box is checked,
    // that is, once FinishParams has left Valid set in the parameters.
    SKCtlElem* valid = KCtlSetExportKey("Valid", KCtlAddNewElement(d, kKCtlCheckBox, kKCtlFlagHidden, -1, "", simple));
    KCtlSetActionEnabledIfCheckedElem(valid, noQuestions);

    // Shown by the Advanced box's checked action.
    SKCtlElem* advanced = Add(d, kKCtlUserPane, 0, kAdvancedPaneId, nullptr, body);
    SKCtlElem* box = Add(d, kKCtlGroupBox, 0, -1, "dlg.bookletprepare.10", advanced);
    Check(d, 0, kNewDocId, "dlg.shuffle1.2", "NewDoc", box);
    Check(d, 0, kNoScaleId, "dlg.bookletprepare.12", "NoScale", box);
    KCtlStock_PromptPageUnits(d, 0, box, kMarginId, Msg("dlg.nup2.4"), "Margin", nullptr);
    SKCtlElem* crop = Check(d, kKCtlFlagSameRow, kCropMarksId, "dlg.nup2.11", "CropMarks", box);
    SKCtlElem* cropSetup = Add(d, kKCtlPushButton, kKCtlFlagInBody, kCropSetupId, "dlg.nup2.10", box);
    KCtlSetActionCallback(cropSetup, kKCtlTriggerClick, CropSetupClicked, nullptr);
    // The crop set-up button is enabled only while the crop-marks box is checked.
    KCtlSetActionEnabledIfCheckedElem(crop, cropSetup);

    // The classic look has no Advanced box. CmdMgrBookletUI resets the advanced settings under
    // that look, so the pane that cannot be shown always carries the defaults.
    if (!gKVClassic) {
      SKCtlElem* more = Check(d, kKCtlFlagBottom, kAdvancedId, "dlg.bookletprepare.11", "Advanced");
      KCtlSetActionId(more, kKCtlTriggerChecked, kKCtlActionShow, kAdvancedPaneId);
      KCtlSetActionCallback(more, kKCtlTriggerUnchecked, AdvancedUnchecked, nullptr);
      // Checking Advanced also clears NoQuestions.
      KCtlSetActionId(more, kKCtlTriggerChecked, kKCtlActionUncheck, kNoQuestionsId);
    }
    // The Next button keeps its caption whatever "NoQuestions" says.
    AddButtons(d, "common.button.next", kKCtlFlagOK | kKCtlFlagNoRole | kKCtlFlagBottom, PrepareNext, true);
  HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

// ---- Page 2: sheet size

void SheetCaption(char* out, const char* key, double w, double h, double maxW, double maxH, double margin,
                  ASBool noScale) {
  std::snprintf(out, kTextSize, "%s", Msg(key));
  // For example, a 792 by 612 sheet with a margin of 0 and a largest page of 612 by 792 gives
  // min(79200 / 1224, 61200 / 792), which is about 64.7, so the caption ends in "(64 %)".
  Booklet2AppendPercent(out, kTextSize, w, h, maxW, maxH, margin, noScale);
}

void PageSizeCaption(char* out, double maxW, double maxH) {
  char size[kPageSizeTextSize];
  // The largest page's size, written in the current units.
  FormatPageSize2(size, ASFloatToFixed(maxW), ASFloatToFixed(maxH), (ASInt32)CurrentUnits());
  std::snprintf(out, kTextSize, "%s (%s)", Msg("dlg.bookletpagesize.1"), size);
}

// The custom sheet's feedback from the cabinet's "Page".
void RefreshCustomFeedback(SMacDialogInfo* dialog, SKCab* cab) {
  char text[kTextSize] = {0};
  double maxW = 0, maxH = 0, w = 0, h = 0;
  // The text stays empty when the largest page size is unknown or there is no custom page size,
  // and the feedback line is then blanked.
  if (BookletGetMaxSize(dialog, &maxW, &maxH) && ExportedPageSizeGetBlankSizeWithForcedOrientation(cab, "Page", &w, &h))
    Booklet2AppendPercent(text, sizeof text, w, h, maxW, maxH, KCabGetDouble(cab, "Margin", 0.0),
                          KCabGetBool(cab, "NoScale", 0));
  SetText(dialog, kCustomTextId, text);
}

ASInt32 SheetCaptionsInit(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  // At init, adds the percentages to the captions when the largest page size is known. When it is
  // not, because the run is not interactive or no document is open, the plain labels are used.
  if (trigger != kKCtlTriggerInit) return kKCtlCallBackGoOn;
  SKCab* cab = KCtlExportCabForDialog(dialog);
  double maxW = 0, maxH = 0;
  if (BookletGetMaxSize(dialog, &maxW, &maxH)) {
    const double margin = KCabGetDouble(cab, "Margin", 0.0);
    const ASBool noScale = KCabGetBool(cab, "NoScale", 0);
    char text[kTextSize];
    PageSizeCaption(text, maxW, maxH);
    SetText(dialog, kPageSizeTextId, text);
    SheetCaption(text, "dlg.bookletpagesize.3", kLetterW, kLetterH, maxW, maxH, margin, noScale);
    SetText(dialog, kLetterId, text);
    SheetCaption(text, "dlg.bookletpagesize.4", kA4W, kA4H, maxW, maxH, margin, noScale);
    SetText(dialog, kA4Id, text);
  } else {
    SetText(dialog, kPageSizeTextId, Msg("dlg.bookletpagesize.1"));
    SetText(dialog, kLetterId, Msg("dlg.bookletpagesize.3"));
    SetText(dialog, kA4Id, Msg("dlg.bookletpagesize.4"));
  }
  RefreshCustomFeedback(dialog, cab);
  return kKCtlCallBackGoOn;
}

ASInt32 CustomSizeChanged(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerSelectionChanged && trigger != kKCtlTriggerChecked) return kKCtlCallBackGoOn;
  SKCtlData* data = KCtlDataForDialog(dialog);
  // Ignored until the values are loaded. The values are exported without verification, so the
  // feedback follows each change as it is made.
  if (!data || !data->valuesLoaded) return kKCtlCallBackGoOn;
  KCabHolder values(ExportPage(dialog, false));
  RefreshCustomFeedback(dialog, values.get());
  MacRedrawDialogNow(dialog);
  return kKCtlCallBackGoOn;
}

// Custom needs a page size. Sufficient sizing, or an unknown page size, passes with no further
// check. With NoScale, two pages side by side plus margins must fit: two 400 by 600 pages on a
// 792-wide sheet need 800 and are refused. Without NoScale, only a margin wider than half the
// sheet is refused.
ASInt32 SheetNext(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerClick) return kKCtlCallBackGoOn;
  KCabHolder values(ExportPage(dialog, true));
  if (!values.get()) return kKCtlCallBackStop;
  // An absent Sizing counts as Sufficient, the default radio.
  const ASAtom sizing = KCabGetAtom(values.get(), "Sizing", Atom("Sufficient"));
  if (sizing == Atom("Custom") && !ExportedPageSizeExists(values.get(), "Page")) {
    ErrMessageUTF8(Msg("common.err.nopagesize"));
    return kKCtlCallBackStop;
  }
  double maxW = 0, maxH = 0, w = 0, h = 0;
  if (!BookletGetMaxSize(dialog, &maxW, &maxH) || sizing == Atom("Sufficient"))
    return kKCtlCallBackVerifyCommitTerminate;
  // BookletFixedSheet gives false when a custom size cannot be read, and the page then passes.
  if (!BookletFixedSheet(values.get(), &w, &h)) return kKCtlCallBackVerifyCommitTerminate;
  const double m = KCabGetDouble(values.get(), "Margin", 0.0);
  if (KCabGetBool(values.get(), "NoScale", 0)) {
    if (!BookletFitsAtFullSize(w, h, maxW, maxH, m)) {
      ErrMessageUTF8(Msg("dlg.bookletpagesize.nofit100"));
      return kKCtlCallBackStop;
    }
  } else if (2 * m > w || 2 * m > h) {
    ErrMessageUTF8(Msg("dlg.bookletpagesize.margintoobig"));
    return kKCtlCallBackStop;
  }
  return kKCtlCallBackVerifyCommitTerminate;
}

SKCtlDialog* NewSheetPage() {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.bookletpagesize.title"), 0);
  DURING
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, 105, nullptr);
    SKCtlElem* body = Add(d, kKCtlContainer, 0, -1, nullptr);
    char text[kTextSize];
    // A placeholder caption. SheetCaptionsInit replaces it on init with the real size.
    PageSizeCaption(text, 14400, 14400);
    SKCtlElem* caption = KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagMinLine, kPageSizeTextId, text, body);
    KCtlSetActionCallback(caption, kKCtlTriggerInit, SheetCaptionsInit, nullptr);
    Radio(d, kKCtlFlagChecked, -1, "dlg.bookletpagesize.2", "Sizing", "Sufficient", body);
    // Sized for the longest feedback: a page of one point.
    SheetCaption(text, "dlg.bookletpagesize.3", kLetterW, kLetterH, 1, 1, 0, 0);
    // Given its own id, unlike the Sufficient and Custom radios, so that SheetCaptionsInit can
    // rewrite its text.
    KCtlSetExportKeyAtom("Sizing", Atom("LetterWide"),
                         KCtlRadioButtonSetGroup((ASUns32)Atom("Sizing"),
                                                 KCtlAddNewElement(d, kKCtlRadioButton, 0, kLetterId, text, body)));
    SheetCaption(text, "dlg.bookletpagesize.4", kA4W, kA4H, 1, 1, 0, 0);
    KCtlSetExportKeyAtom(
        "Sizing", Atom("A4Wide"),
        KCtlRadioButtonSetGroup((ASUns32)Atom("Sizing"), KCtlAddNewElement(d, kKCtlRadioButton, 0, kA4Id, text, body)));
    Radio(d, 0, -1, "dlg.bookletpagesize.5", "Sizing", "Custom", body);
    SKCtlElem* custom = Add(d, kKCtlContainer, 0, -1, nullptr, body);
    // The custom size chooser exports under "Page" and calls CustomSizeChanged when the size
    // changes.
    KCtlElemFromPageSizeCollection(d, kKCtlFlagCentre | kKCtlFlagNoGap, custom,
                                   kPageSizeMoreChoices | kPageSizeBlanks | kPageSizeOrientation, -1, "Page",
                                   CustomSizeChanged, nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagMinLine, kCustomTextId, " ", custom);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletpagesize.9", body);
    AddButtons(d, "common.button.next", kKCtlFlagOK | kKCtlFlagBottom, SheetNext, false);
    // Every page from the sheet page on shows a sheet made from PreviewParams.
    SheetPreviewBesideBody(d, PreviewParams);
    HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

// ---- Page 3: binding

ASInt32 BindingNext(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerClick) return kKCtlCallBackGoOn;
  KCabHolder values(ExportPage(dialog, false));
  // Only signatures need a count that folds. Any other binding passes straight through.
  if (KCabGetAtom(values.get(), "Paginate", ASAtomNull) != Atom("Multiple")) return kKCtlCallBackVerifyCommitTerminate;
  const ASInt32 n = KCabGetInt(values.get(), "PagesPerSig", 16);
  if (n > 3 && n % 4 == 0) return kKCtlCallBackVerifyCommitTerminate;
  // The next multiple of four, kept inside the field's range.
  const ASInt64 up = n <= 3 ? 4 : ((ASInt64)n + 3) / 4 * 4;
  const ASInt32 r = up > 2147483647 ? 2147483644 : (ASInt32)up;
  char question[kTextSize];
  FormatMessageByKeyUTF8(nullptr, "uiimp.1.confirm.roundgroupsize",
                         "A signature of %d pages does not fold. Use %d pages instead?", question, sizeof question,
                         "dd", (int)n, (int)r);
  // A refusal keeps the page open. When the user accepts, the rounded count is written into the
  // field before the commit, so the stored value is the one that folds.
  if (!ConfirmMessageUTF8(question, 1)) return kKCtlCallBackStop;
  char number[32];
  std::snprintf(number, sizeof number, "%ld", (long)r);
  SetText(dialog, kPagesPerSigId, number);
  return kKCtlCallBackVerifyCommitTerminate;
}

SKCtlDialog* NewBindingPage() {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.bookletbinding.title"), 0);
  DURING
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, 105, nullptr);
    SKCtlElem* body = Add(d, kKCtlContainer, 0, -1, nullptr);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletbinding.1", body);
    Radio(d, kKCtlFlagChecked, -1, "dlg.bookletbinding.2", "Paginate", "Consec", body);
    Spacer(d, body);
    Radio(d, 0, -1, "dlg.bookletbinding.3", "Paginate", "Single", body);
    Spacer(d, body);
    SKCtlElem* multiple = Radio(d, 0, -1, "dlg.bookletbinding.4", "Paginate", "Multiple", body);
    // The radio's own: usable only while it is chosen.
    SKCtlElem* sig = Add(d, kKCtlContainer, 0, -1, nullptr, multiple);
    SKCtlElem* count = nullptr;
    // The field's range comes from the command's parameter table. The element it returns gets
    // kPagesPerSigId so that BindingNext can rewrite it.
    KCtlStock_PromptCount(d, 0, sig, Msg("dlg.bookletbinding.5"), nullptr, "PagesPerSig",
                          CommandParamMinInt("SimpleBooklet", "PagesPerSig"),
                          CommandParamMaxInt("SimpleBooklet", "PagesPerSig"), &count);
    if (count) count->controlId = kPagesPerSigId;
    Check(d, 0, -1, "dlg.bookletbinding.6", "AddBlanks", sig);
    Spacer(d, body);
    Radio(d, 0, -1, "dlg.bookletbinding.7", "Paginate", "CutStacks", body);
    Check(d, 0, -1, "dlg.bookletbinding.8", "SingleSided", Add(d, kKCtlContainer, 0, -1, nullptr, body));
    AddButtons(d, "common.button.next", kKCtlFlagOK | kKCtlFlagBottom, BindingNext, false);
    SheetPreviewBesideBody(d, PreviewParams);
    HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

// ---- Page 4: fronts and backs

SKCtlDialog* NewBacksPage() {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.bookletfrontsbacks.title"), 0);
  DURING
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, 105, nullptr);
    SKCtlElem* body = Add(d, kKCtlContainer, 0, -1, nullptr);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletfrontsbacks.1", body);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletfrontsbacks.2", body);
    Radio(d, 0, -1, "dlg.bookletfrontsbacks.3", "Backs", "Inline", body);
    Radio(d, 0, -1, "dlg.bookletfrontsbacks.4", "Backs", "InlineInvert", body);
    Add(d, kKCtlStaticText, 0, -1, "dlg.bookletfrontsbacks.5", body);
    Radio(d, 0, -1, "dlg.bookletfrontsbacks.6", "Backs", "After", body);
    Radio(d, 0, -1, "dlg.bookletfrontsbacks.7", "Backs", "AfterReverse", body);
    // A second document needs a user to look at it.
    KCtlStock_SetElemDisabledUnlessInteractive(d, Add(d, kKCtlStaticText, 0, -1, "dlg.bookletfrontsbacks.8", body));
    KCtlStock_SetElemDisabledUnlessInteractive(d, Radio(d, 0, -1, "dlg.bookletfrontsbacks.9", "Backs", "Separate", body));
    KCtlStock_SetElemDisabledUnlessInteractive(
        d, Radio(d, 0, -1, "dlg.bookletfrontsbacks.10", "Backs", "SeparateReverse", body));
    AddButtons(d, "common.button.next", kKCtlFlagOK | kKCtlFlagBottom, nullptr, false);
    SheetPreviewBesideBody(d, PreviewParams);
    HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

// ---- Page 5: alignment

ASInt32 AlignInit(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  // Acts only on load, and not under the classic look. The bottom-left radio stays visible only
  // when it is already the choice, so a saved choice can still be seen.
  if (trigger != kKCtlTriggerLoaded || gKVClassic) return kKCtlCallBackGoOn;
  if (KCabGetAtom(KCtlExportCabForDialog(dialog), "Align", ASAtomNull) != Atom("BottomLeft"))
    KCtlShowOrHideElemById(dialog, KCtlDataForDialog(dialog), kBottomLeftId, 0);
  return kKCtlCallBackGoOn;
}

SKCtlDialog* NewAlignPage() {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.bookletalign.title"), 0);
  DURING
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, 105, nullptr);
    SKCtlElem* body = Add(d, kKCtlContainer, 0, -1, nullptr);
    KCtlSetActionCallback(Add(d, kKCtlStaticText, 0, -1, "dlg.bookletalign.1", body), kKCtlTriggerLoaded, AlignInit,
                          nullptr);
    // The sheet beside the radios shows where each puts the pages.
    Radio(d, kKCtlFlagChecked, -1, "dlg.bookletalign.2", "Align", "CentrePages", body);
    Radio(d, 0, -1, "dlg.bookletalign.3", "Align", "CentreSpine", body);
    Radio(d, 0, kBottomLeftId, "dlg.bookletalign.4", "Align", "BottomLeft", body);
    AddButtons(d, "common.button.finish", kKCtlFlagOK | kKCtlFlagBottom, nullptr, false);
    SheetPreviewBesideBody(d, PreviewParams);
    HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

void DestroyPages() {
  // Skips pages that are null and sets every pointer back to null, so it also clears a set built
  // only in part and lets BuildPages run again.
  for (SKCtlDialog** d : {&bookletDialog1, &bookletDialog2, &bookletDialog3, &bookletDialog4, &bookletDialog5}) {
    if (*d) KCtlDestroyDialog(*d);
    *d = nullptr;
  }
  if (bookletDialogGroup) DestroyKCtlDialogGroup(bookletDialogGroup);
  bookletDialogGroup = nullptr;
}

void BuildPages() {
  // A raise in any builder destroys the pages already made before it is passed on.
  DURING
    bookletDialog1 = NewPreparePage();
    bookletDialog2 = NewSheetPage();
    bookletDialog3 = NewBindingPage();
    bookletDialog4 = NewBacksPage();
    bookletDialog5 = NewAlignPage();
    bookletDialogsWereKVClassic = gKVClassic;
    // Records what the pages were built under, for the rebuild test in CmdMgrBookletUI.
    bookletDialogsDesktop = SheetPreviewDesktopStamp();
    KCtlDialogSuggestSize(bookletDialog1, 370, 0);
    bookletDialogGroup = NewKCtlDialogGroup();
    for (SKCtlDialog* d : {bookletDialog1, bookletDialog2, bookletDialog3, bookletDialog4, bookletDialog5})
      KCtlDialogGroupAddDialog(bookletDialogGroup, d);
  HANDLER
    DestroyPages();
    RERAISE();
  END_HANDLER
}

// Any number outside 1 to 4 gives the alignment page.
SKCtlDialog* Page(ASInt32 n) {
  switch (n) {
    case 1:
      return bookletDialog1;
    case 2:
      return bookletDialog2;
    case 3:
      return bookletDialog3;
    case 4:
      return bookletDialog4;
    default:
      return bookletDialog5;
  }
}

ASInt32 ShowPage(ASInt32 n, SKCab* params) {
  const ASBool interactive = KCabGetBool(params, "Interactive", 1);
  // The parameters serve as both the values read in and the place the page's values go.
  // Interactive defaults to true.
  return KCtlRunPage(Page(n), bookletDialogGroup, params, params, nullptr, &interactive);
}

}  // namespace

// Gives 0 for a run that is not interactive. It reuses the sizes cached in the dialog's own
// cabinet, and otherwise measures the visible boxes of every page of the active document and
// caches the result. The fixed-point sizes are divided by 65536, so 40108032 gives 612 points. Any
// raise, or having no document, gives 0.
ASBool BookletGetMaxSize(SMacDialogInfo* dialog, double* maxWidth, double* maxHeight) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  SKCab* own = data ? data->ownCab : nullptr;
  if (own && !KCabGetBool(own, "Interactive", 1)) return 0;
  if (own && KCabGetType(own, "MaxWidth") == kKCabTypeDouble && KCabGetType(own, "MaxHeight") == kKCabTypeDouble) {
    *maxWidth = KCabGetDouble(own, "MaxWidth", 0);
    *maxHeight = KCabGetDouble(own, "MaxHeight", 0);
    return 1;
  }
  AVDoc view = AVAppGetActiveDoc();
  PDDoc doc = view ? AVDocGetPDDoc(view) : nullptr;
  if (!doc) return 0;
  ASBool known = 0;
  DURING
    ASFixedPoint smallest{0, 0}, largest{0, 0};
    GetPageSizesForRangeX(doc, kSizeVisible, 0, PDDocGetNumPages(doc) - 1, &smallest, &largest, nullptr, nullptr, nullptr,
                          nullptr);
    *maxWidth = largest.h / 65536.0;
    *maxHeight = largest.v / 65536.0;
    if (own) {
      KCabPutDouble(own, "MaxWidth", *maxWidth);
      KCabPutDouble(own, "MaxHeight", *maxHeight);
    }
    known = 1;
  HANDLER
    known = 0;
  END_HANDLER
  return known;
}

ASBool CmdMgrBookletUI(SKCab*, SKCab* params) {
  if (!params) return 0;
  // Under the classic look, the advanced settings, which cannot be shown, go back to their
  // defaults.
  if (gKVClassic) BookletResetAdvancedParams(params, 1);
  // Page 1 opens with the advanced pane checked when any advanced setting is already set.
  KCabPutBool(params, "Advanced", AnyAdvancedParams(params));
  ASBool result = 0;
  DURING
    if (bookletDialog1 && (!MessageCacheValid() || gKVClassic != bookletDialogsWereKVClassic ||
                           bookletDialogsDesktop != SheetPreviewDesktopStamp()))
      DestroyPages();
    if (!bookletDialog1) BuildPages();
    ASInt32 page = 1;
    // For example, Next on page 1 with both NoQuestions and Valid set ends with result 1 and skips
    // pages 2 to 5. Next on page 5 calls FinishParams and ends with result 1. Cancel ends with 0.
    for (;;) {
      const ASInt32 answer = ShowPage(page, params);
      if (answer == kNextId)
        ++page;
      else if (answer == kBackId)
        --page;
      else
        break;
      // Back cannot take the wizard below page 1.
      if (page < 1) page = 1;
      if (page == 2 && KCabGetBool(params, "NoQuestions", 0) && KCabGetBool(params, "Valid", 0)) {
        result = 1;
        break;
      }
      if (page > kPageCount) {
        FinishParams(params);
        result = 1;
        break;
      }
    }
  HANDLER
    KCabRemove(params, "Advanced");
    RERAISE();
  END_HANDLER
  KCabRemove(params, "Advanced");
  return result;
}

void BookletWizardWordLabels(SKCab* labels) {
  // Builds a fresh copy of each page, apart from the cached ones, and hands it to ReadWordLabels.
  for (SKCtlDialog* (*build)() : {NewPreparePage, NewSheetPage, NewBindingPage, NewBacksPage, NewAlignPage})
    ReadWordLabels(build(), labels);
}

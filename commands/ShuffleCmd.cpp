/*
 * Builds the Shuffle command: its definition and default parameters, a main dialog, a binding-type
 * options dialog, a sheet preview dialog and a describer that turns parameters into text lines.
 * CmdMgrShuffleUI runs the main dialog on a copy of the parameters and copies the result back only
 * on OK. Edits to the group size and the rule fire callbacks that refresh the group-count and
 * binding-type texts. When the rule came from the assistant, those callbacks also ask before a
 * hand edit is kept. OK and Preview both validate first, which may offer a better group size and
 * write a Yes into the dialog and the values being checked. The global
 * assistantWarningRecursionFlag silences the assistant warning while the assistant's results are
 * loaded back into the dialog.
 */
#include "commands/ShuffleCmd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/ParamTables.h"
#include "commands/Prefs.h"
#include "commands/ShuffleAssistant.h"
#include "commands/SheetPreviewPane.h"
#include "commands/ShuffleSupport.h"
#include "commands/WindowWords.h"
#include "engine/OrderList.h"
#include "engine/OrderListPreview.h"
#include "foundation/ProductName.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/TextCut.h"
#include "frame/CmdColl.h"
#include "frame/Describe.h"
#include "frame/CommandModules.h"
#include "host/AV.h"
#include "host/PD.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlAlert.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlStock.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialog.h"
#include "kctl/mac/PDFCtl.h"

// Nonzero only while OpenAssistantFromDialog loads the assistant's results into the dialog. While
// it is set, ShuffleAssistantOriginOk returns 1 without asking, so the feedback fired by that load
// neither warns nor reopens the assistant. The caller saves the old value and restores it on both
// the normal and the exception path, so a nested hand-off gives back the outer value.
ASBool assistantWarningRecursionFlag = 0;

using namespace shuffle_support;

namespace {

// Used wherever GroupSize is missing from a cabinet, and written into the command's defaults.
constexpr ASInt32 kDefaultGroupSize = 16;
// Size of the buffer FormatOrderListDisplay writes the preview's stream into.
constexpr ASInt32 kPreviewBufferSize = 60000;
constexpr ASInt32 kDescriptionBufferSize = 1000;
constexpr size_t kDescriberLineSize = 1000;

// Looks the element up by its id in the running dialog. It does nothing when the dialog has no
// control data or holds no element with that id, so a text built only in one layout is skipped
// quietly in the other.
void SetControlText(SMacDialogInfo* dialog, ASInt32 id, const char* text) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  SKCtlElem* elem = data ? KCtlPlatformGetElemFromControlId(data, id) : nullptr;
  if (elem) KCtlPlatformSetControlText(dialog, data, elem, text);
}

// ---- binding-type description

void ShuffleAdvancedFeedback(SMacDialogInfo* dialog) {
  // In classic mode neither the main dialog nor the preview adds the description text, so there is
  // nothing to fill.
  if (gKVClassic) return;
  char text[kDescriptionBufferSize];
  // Reads Type from the dialog's export cabinet, which is where the options dialog writes it; the
  // main dialog has no element of its own for the binding type.
  ShuffleOrderDescription(KCtlExportCabForDialog(dialog), text, sizeof text);
  SetControlText(dialog, kShuffleDescriptionId, text);
}

// ---- group-size feedback

ASBool ShuffleAssistantOriginOk(SMacDialogInfo* dialog, SKCab* values);

// Acts only on edits and on loading; the group field registers for every trigger, and all other
// triggers pass through untouched. It refreshes the binding description first and then the
// group-count text.
ASInt32 ShuffleFeedbackGroupSize(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerEditChanged && trigger != kKCtlTriggerLoaded) return kKCtlCallBackGoOn;
  // Only a user edit is checked against the assistant's origin, and loading is not an edit. If the
  // user declines the warning, the assistant has been reopened and the texts are left as they
  // were.
  if (trigger == kKCtlTriggerEditChanged && !ShuffleAssistantOriginOk(dialog, KCtlExportCabForDialog(dialog)))
    return kKCtlCallBackGoOn;
  ShuffleAdvancedFeedback(dialog);
  char text[600] = "";
  // Non-interactive runs show no group-count text.
  if (!KCtlStockDialogIsInteractive(dialog)) {
    text[0] = 0;
  } else if (!FrontPDDoc()) {
    std::snprintf(text, sizeof text, "%s", Msg("uiimp.5.noactivedoc"));
  } else {
    // A snapshot of what the dialog shows now, including fields not yet committed; the holder
    // frees it.
    KCabHolder values(CurrentValues(dialog));
    ASInt32 pages = KCabGetInt(values.get(), "PageCount", 0);
    // A missing or zero PageCount falls back to the front document's page count; CmdMgrShuffleUI
    // removes PageCount whenever a document is open.
    if (pages <= 0) pages = FrontPageCount();
    ShuffleGroupFeedbackText(pages, KCabGetInt(values.get(), "GroupSize", kDefaultGroupSize), text, sizeof text);
  }
  SetControlText(dialog, kShuffleFeedbackId, text);
  // Redraws at once, so the new text shows while the user is still typing.
  MacRedrawDialogNow(dialog);
  return kKCtlCallBackGoOn;
}

// ---- the better group size

// False when the user cancelled; a Yes puts the size into the dialog and values.
ASBool ShuffleDialogUpdatedGroupSize(SMacDialogInfo* dialog, SKCab* values) {
  // Returns 1 without asking when the engine finds no better size, or when the better size equals
  // the current one. Otherwise the alert's answer 1 (Yes) applies the size, 2 (No) keeps the
  // current size and still goes on, and 3 (Cancel) returns 0.
  ASInt32 better = 0;
  if (!OrderListHasBetterGroupSize(values, &better)) return 1;
  ASInt32 current = KCabGetInt(values, "GroupSize", kDefaultGroupSize);
  if (better == current) return 1;
  char question[800];
  FormatMessageByKeyUTF8(nullptr, "uiimp.5.groupsize", nullptr, question, sizeof question, "dd", (int)better,
                         (int)current);
  ASInt32 answer = KCtlAlertCustomButtons(nullptr, question, Msg("common.button.yes"), Msg("common.button.no"),
                                          Msg("common.button.cancel"));
  if (answer == 1) {
    // The dialog is loaded from a temporary cabinet holding only GroupSize, so every other field
    // keeps what the user typed. The size also goes into values, so the validation that follows
    // checks the new size.
    KCabHolder load(KCabNewInner());
    KCabPutInt(load.get(), "GroupSize", better);
    KCtlLoadElementsFromSpecificCab(dialog, load.get());
    KCabPutInt(values, "GroupSize", better);
    return 1;
  }
  return answer == 2;
}

// Works on one snapshot: any accepted better size is written into it before the rule is verified
// against that same snapshot.
ASBool ShuffleRuleValidationForDialog(SMacDialogInfo* dialog, ASBool forPreview) {
  KCabHolder values(CurrentValues(dialog));
  if (!ShuffleDialogUpdatedGroupSize(dialog, values.get())) return 0;
  return ShuffleRuleValidationForCab(values.get(), forPreview, KCtlStockDialogIsInteractive(dialog));
}

ASInt32 ShuffleClickOk(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  // Commits and closes only when validation passes; a refusal or a cancelled size question keeps
  // the dialog open.
  return ShuffleRuleValidationForDialog(dialog, 0) ? kKCtlCallBackVerifyCommitTerminate : kKCtlCallBackStop;
}

// ---- the assistant hand-off

void OpenAssistantFromDialog(SMacDialogInfo* dialog) {
  // Without an export cabinet there is nowhere for the assistant to read from or write to, so
  // nothing happens.
  SKCab* exportCab = KCtlExportCabForDialog(dialog);
  if (!exportCab) return;
  KCabHolder values(CurrentValues(dialog));
  // The main dialog's current fields go into the values the assistant edits.
  KCabCopy(values.get(), exportCab);
  // When the rule was not written by the assistant, it tries to turn the rule into assistant
  // settings. The first try uses the stored preview grid (2 by 2 when missing). If that fails,
  // ShuffleRuleCouldConvertToAssistant2 may pick its own rows and columns. If either try fits, the
  // converted settings go into the export cabinet; otherwise the assistant starts from the copied
  // fields as they are.
  if (!KCabGetBool(values.get(), "FromAssistant", 0)) {
    ASInt32 r = KCabGetInt(values.get(), "PreviewRows", 2), c = KCabGetInt(values.get(), "PreviewCols", 2);
    // A zero row or column count skips the first try and goes straight to the second.
    bool fits = r != 0 && c != 0 && ShuffleRuleCouldConvertToAssistant(values.get(), r, c);
    if (!fits) fits = ShuffleRuleCouldConvertToAssistant2(values.get(), &r, &c);
    ASInt32 pages = 0;
    if (fits) ShuffleRuleConvertToAssistant(values.get(), exportCab, r, c, 0, &pages);
  }
  // When the assistant sequence returns false, nothing is marked or reloaded.
  if (!DisplayAssistantDialogSequence(exportCab, KCtlStockDialogIsInteractive(dialog))) return;
  // The mark makes later hand edits of the rule or the group size ask first.
  KCabPutBool(exportCab, "FromAssistant", 1);
  ASBool saved = assistantWarningRecursionFlag;
  assistantWarningRecursionFlag = 1;
  DURING
    KCtlLoadElementsFromCab(dialog, KCtlDataForDialog(dialog), 0);
    // Loading fires no edit: the group count and the binding type are told
    // the assistant's group size and rule here.
    ShuffleFeedbackGroupSize(dialog, 0, kKCtlTriggerLoaded, nullptr);
  HANDLER
    assistantWarningRecursionFlag = saved;
    RERAISE();
  END_HANDLER
  assistantWarningRecursionFlag = saved;
  MacRedrawDialogNow(dialog);
}

// The assistant button's callback; the main dialog always stays open afterwards.
ASInt32 ShuffleAssistantClick(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  OpenAssistantFromDialog(dialog);
  return kKCtlCallBackGoOn;
}

// Guards hand edits of a rule the assistant wrote.
ASBool ShuffleAssistantOriginOk(SMacDialogInfo* dialog, SKCab* values) {
  // Returns 1 without asking during the assistant's reload, before the dialog's values are loaded,
  // when there is no values cabinet, or when FromAssistant is missing or false. A confirmation
  // clears the mark, so the warning comes once per assistant-written rule. A refusal reopens the
  // assistant and returns 0, and callers then stop or skip their own work.
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (assistantWarningRecursionFlag || !data || !data->valuesLoaded) return 1;
  if (!values || !KCabGetBool(values, "FromAssistant", 0)) return 1;
  if (ConfirmMessageUTF8(Msg("uikv.shuf.assistant.warning"), 1)) {
    KCabPutBool(values, "FromAssistant", 0);
    return 1;
  }
  OpenAssistantFromDialog(dialog);
  return 0;
}

ASInt32 ShuffleEditChange(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  // A declined warning stops processing of this rule edit.
  return ShuffleAssistantOriginOk(dialog, KCtlExportCabForDialog(dialog)) ? kKCtlCallBackGoOn : kKCtlCallBackStop;
}

// ---- binding-type (options) dialog

void BuildShuffleOptionsDialog(SKCtlDialog* d) {
  KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffleoptions.1"), nullptr);
  SKCtlElem* box = KCtlAddNewElement(d, kKCtlGroupBox, 0, -1, Msg("dlg.shuffleoptions.2"), nullptr);
  KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffleoptions.3"), box);
  // One button group makes the binding types exclusive.
  ASUns32 group = KCtlDialogNewButtonGroupCode(d);
  struct Choice {
    const char* key;
    EOrderListType type;
    bool classic;
  };
  // The flag marks the types offered in classic mode: only normal and saddle stitch.
  const Choice choices[] = {{"dlg.shuffleoptions.4", kOrderListNormal, true},
                            {"dlg.shuffleoptions.6", kOrderListSaddleStitch, true},
                            {"dlg.shuffleoptions.8", kOrderListCutStacksSingle, false},
                            {"dlg.shuffleoptions.9", kOrderListCutStacksDouble, false}};
  for (const Choice& c : choices) {
    if (gKVClassic && !c.classic) continue;
    SKCtlElem* radio = KCtlAddNewElement(d, kKCtlRadioButton, 0, -1, Msg(c.key), box);
    // Each radio exports its type's word from kTypeWords under "Type", so the checked one sets the
    // Type atom in the values.
    KCtlRadioButtonSetGroup(group, KCtlSetExportKeyAtom("Type", Atom(KCabEkEnumToStringTable(c.type, kTypeWords)),
                                                        radio));
  }
  KCtlStock_OkButton(d);
  KCtlStock_CancelButton(d);
}

// The dialog reads and writes values in place; the result is true only when it ends with id 1.
ASBool ShuffleOptionsDialog(SKCab* values, ASBool interactive) {
  return RunNewDialog("dlg.shuffleoptions.title", 400, 0, 0, values, interactive, nullptr,
                      BuildShuffleOptionsDialog) == 1;
}

// A declined assistant warning reopens the assistant instead of showing the options. The options
// dialog writes Type straight into the export cabinet, after which the description is refreshed
// and redrawn.
ASInt32 ShuffleAdvancedClick(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  if (!ShuffleAssistantOriginOk(dialog, KCtlExportCabForDialog(dialog))) return kKCtlCallBackGoOn;
  SKCab* exportCab = KCtlExportCabForDialog(dialog);
  if (!exportCab) return kKCtlCallBackGoOn;
  ShuffleOptionsDialog(exportCab, KCtlStockDialogIsInteractive(dialog));
  ShuffleAdvancedFeedback(dialog);
  MacRedrawDialogNow(dialog);
  return kKCtlCallBackGoOn;
}

// ---- preview dialog

void ShufflePreviewGenerator(SMacDialogInfo* dialog, ASInt32 step, ASInt32 frameId, ASInt32 prevId, ASInt32 nextId,
                             SKCab* values) {
  // Draws one preview into the frame and sets the Previous and Next buttons. step moves the sheet
  // offset (0 to redraw in place, -2 or +2 from the buttons). Drawing needs a rule and both rows
  // and columns in 1..10; otherwise the frame is cleared and both buttons are disabled.
  SKCtlData* data = KCtlDataForDialog(dialog);
  const ASInt32 groupSize = KCabGetInt(values, "GroupSize", kDefaultGroupSize);
  const ASInt32 rows = KCabGetInt(values, "PreviewRows", 2), cols = KCabGetInt(values, "PreviewCols", 2);
  const char* rule = KCabGetString(values, "Order");
  ASInt32 pages = KCabGetInt(values, "PageCount", 0);
  // With no usable PageCount the front document's count is used; if there is still none, 8 pages
  // are shown.
  if (pages < 1 && FrontPDDoc()) pages = FrontPageCount();
  bool prev = false, next = false;
  if (cols >= 1 && cols <= 10 && rows >= 1 && rows <= 10 && rule) {
    // The offset never goes below 0: at offset 0, Previous gives max(0, 0 - 2) = 0.
    ASInt32 offset = std::max(0, KCabGetInt(values, ".SheetOffset", 0) + step);
    KCabPutInt(values, ".SheetOffset", offset);
    // values is a temporary snapshot, so the offset also goes into the export cabinet; that is
    // where the next redraw, which takes a fresh snapshot, reads it back.
    if (SKCab* exportCab = KCtlExportCabForDialog(dialog)) KCabPutInt(exportCab, ".SheetOffset", offset);
    std::string buffer((size_t)kPreviewBufferSize, '\0');
    ASInt32 width = 0, height = 0, sheets = 0;
    // A missing Type is drawn as Normal.
    const auto type = (EOrderListType)KCabEkAtomToEnumTable(KCabGetAtom(values, "Type", Atom("Normal")), kTypeWords);
    FormatOrderListDisplay(buffer.data(), kPreviewBufferSize, &width, &height, &sheets, rule, groupSize, type,
                           pages > 0 ? pages : 8, cols, rows, offset);
    PDFCtlSetDrawMode(dialog, frameId, kPDFCtlFit, width, height);
    PDFCtlSetStream(dialog, frameId, buffer.c_str(), -1);
    // Previous needs an offset of at least 1, and Next needs at least offset + 3 sheets. At offset
    // 0 with 3 sheets, Next is enabled and moves the offset to 2; with 2 sheets it stays disabled.
    prev = offset >= 1;
    next = sheets >= offset + 3;
  } else {
    // A single-space stream empties the frame.
    PDFCtlSetStream(dialog, frameId, " ", -1);
  }
  // Without control data the buttons are left as they are.
  if (data) {
    KCtlEnableOrDisableElemById(dialog, data, prevId, prev);
    KCtlEnableOrDisableElemById(dialog, data, nextId, next);
  }
}

// Always targets the preview dialog's fixed frame and button ids.
void RedrawPreview(SMacDialogInfo* dialog, ASInt32 step) {
  KCabHolder values(CurrentValues(dialog));
  ShufflePreviewGenerator(dialog, step, kShufflePreviewFrameId, kShufflePreviewPrevId, kShufflePreviewNextId,
                          values.get());
}

// Redraws at the current offset.
ASInt32 PreviewDraw(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  RedrawPreview(dialog, 0);
  return kKCtlCallBackGoOn;
}
// Moves back two sheets.
ASInt32 PreviewPrevious(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  RedrawPreview(dialog, -2);
  return kKCtlCallBackGoOn;
}
// Moves forward two sheets.
ASInt32 PreviewNext(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  RedrawPreview(dialog, 2);
  return kKCtlCallBackGoOn;
}

// Adds only the label; each caller adds the edit field after it.
void AddLabelledEdit(SKCtlDialog* d, SKCtlElem* parent, const char* label) {
  KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, label, parent);
}

// The parameters the shuffle would run with, from the preview's values now
// (its own place in the sheets is no parameter).
SKCab* ShufflePreviewParams(SMacDialogInfo* dialog, const char** command, std::string*) {
  *command = "Shuffle";
  // A fresh snapshot that the caller receives and must free.
  SKCab* params = CurrentValues(dialog);
  KCabRemove(params, ".SheetOffset");
  return params;
}

// Returns the dialog's terminating id. With withCounts it adds fields for columns, rows and page
// count, and each edit of them redraws the preview. The frame draws itself on load.
ASInt32 ShufflePreviewDialog(SKCab* values, ASBool withCounts, ASBool interactive) {
  return RunNewDialog("dlg.shufflepreview.title", 400, 0, 130, values, interactive, PDFCtlDialogProc,
                      [&](SKCtlDialog* d) {
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shufflepreview.1"), nullptr);
    SKCtlElem* box = KCtlAddNewElement(d, kKCtlGroupBox, 0, -1, Msg("dlg.shufflepreview.2"), nullptr);
    AddLabelledEdit(d, box, Msg("dlg.shufflepreview.3"));
    // The group size is bounded by the parameter table's minimum and maximum; the sample text only
    // sets the field's width.
    KCtlSetExportKeyEditInt("GroupSize", ShuffleMin("GroupSize"), ShuffleMax("GroupSize"),
                            KCtlAddNewElement(d, kKCtlEditText, 0, -1, "999999", box));
    // The group-count text is computed when the dialog loads. No edit callback is attached to this
    // group field, so the text is not updated as the user types here.
    KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlStaticText, 0, kShuffleFeedbackId, Msg("dlg.shuffle1.7"), box),
                          kKCtlTriggerLoaded, ShuffleFeedbackGroupSize, nullptr);
    if (!gKVClassic) {
      KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, Msg("dlg.shuffle1.50"), box);
      KCtlAddNewElement(d, kKCtlStaticText, 0, kShuffleDescriptionId, " ", box);
    }
    KCtlForceElementSize(300, 60, KCtlSetExportKeyEditString("Order", 0,
                                                             KCtlAddNewElement(d, kKCtlEditText, 0, -1, "", box)));
    if (withCounts) {
      struct Row {
        const char* label;
        const char* key;
      };
      const Row rows[] = {{"dlg.shufflepreview.7", "PreviewCols"},
                          {"dlg.shufflepreview.8", "PreviewRows"},
                          {"dlg.shufass.1.3", "PageCount"}};
      for (const Row& r : rows) {
        SKCtlElem* edit = nullptr;
        KCtlStock_PromptCount(d, 0, box, Msg(r.label), nullptr, r.key, ShuffleMin(r.key), ShuffleMax(r.key), &edit);
        KCtlSetActionCallback(edit, kKCtlTriggerEditChanged, PreviewDraw, nullptr);
      }
    }
    // Previous and Next get fixed ids, so ShufflePreviewGenerator can enable or disable them.
    KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagNoRole | kKCtlFlagInBody | kKCtlFlagSameRow,
                                            kShufflePreviewPrevId, Msg("dlg.shufflepreview.9"), nullptr),
                          kKCtlTriggerClick, PreviewPrevious, nullptr);
    KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagNoRole | kKCtlFlagInBody,
                                            kShufflePreviewNextId, Msg("dlg.shufflepreview.10"), nullptr),
                          kKCtlTriggerClick, PreviewNext, nullptr);
    KCtlSetActionCallback(
        KCtlForceElementSize(360, 150, KCtlAddNewElement(d, kKCtlFrame, 0, kShufflePreviewFrameId, nullptr, nullptr)),
        kKCtlTriggerLoaded, PreviewDraw, nullptr);
    KCtlForceElementSize(100, 0, KCtlStock_OkButton(d));
    // The sheet preview beside the body takes its parameters from ShufflePreviewParams.
    SheetPreviewBesideBody(d, ShufflePreviewParams);
  });
}

ASInt32 ShufflePreviewClick(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  // Validation runs with forPreview set, so the size question and the rule check happen before
  // anything is drawn. A refusal leaves the main dialog open and shows no preview.
  if (!ShuffleRuleValidationForDialog(dialog, 1)) return kKCtlCallBackGoOn;
  SKCab* exportCab = KCtlExportCabForDialog(dialog);
  // The preview works on its own copy, so its rule and group-size edits never reach the main
  // dialog; on OK only the three count fields are copied back.
  KCabHolder copy(CurrentValues(dialog));
  // Every preview opens on the first sheet.
  KCabPutInt(copy.get(), ".SheetOffset", 0);
  // The count fields show the defaults of parameters that predate them.
  for (const char* key : {"PreviewRows", "PreviewCols"})
    if (!KCabKnown(copy.get(), key)) KCabPutInt(copy.get(), key, 2);
  // An open document's page count always wins; without one, a missing or zero count becomes 8.
  if (FrontPDDoc()) KCabPutInt(copy.get(), "PageCount", FrontPageCount());
  else if (KCabGetInt(copy.get(), "PageCount", 0) == 0) KCabPutInt(copy.get(), "PageCount", 8);
  // Counts are copied back only when the preview ends with id 1 and the main dialog has an export
  // cabinet.
  if (ShufflePreviewDialog(copy.get(), 1, KCtlStockDialogIsInteractive(dialog)) == 1 && exportCab) {
    KCabPutInt(exportCab, "PreviewRows", KCabGetInt(copy.get(), "PreviewRows", 2));
    KCabPutInt(exportCab, "PreviewCols", KCabGetInt(copy.get(), "PreviewCols", 2));
    KCabPutInt(exportCab, "PageCount", KCabGetInt(copy.get(), "PageCount", 8));
  }
  return kKCtlCallBackGoOn;
}

// ---- main dialog

ASInt32 RunShuffleMainDialog(SKCab* values, ASBool interactive) {
  // Returns the dialog's terminating id. Classic mode puts the group field on the label's row and
  // the options button inside the box. Otherwise the dialog adds an assistant button with its
  // note, and an options button beside the group-count text followed by a description text.
  return RunNewDialog("dlg.shuffle1.title", 400, 0, 130, values, interactive, nullptr, [&](SKCtlDialog* d) {
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffle1.1"), nullptr);
    KCtlSetExportKey("NewDoc", KCtlAddNewElement(d, kKCtlCheckBox, 0, -1, Msg("dlg.shuffle1.2"), nullptr));
    if (!gKVClassic) {
      KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagNoRole | kKCtlFlagInBody | kKCtlFlagSameRow,
                                              -1, Msg("dlg.shuffle1.20"), nullptr),
                            kKCtlTriggerClick, ShuffleAssistantClick, nullptr);
      KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffle1.21"), nullptr);
    }
    SKCtlElem* box = KCtlAddNewElement(d, kKCtlGroupBox, 0, -1, Msg("dlg.shuffle1.3"), nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffle1.4"), box);
    AddLabelledEdit(d, box, Msg("dlg.shuffle1.6"));
    SKCtlElem* group = KCtlAddNewElement(d, kKCtlEditText, gKVClassic ? kKCtlFlagSameRow : 0u, -1, "99999", box);
    KCtlSetExportKeyEditInt("GroupSize", ShuffleMin("GroupSize"), ShuffleMax("GroupSize"), group);
    // The group field gets every trigger; ShuffleFeedbackGroupSize filters them down to edits and
    // loading.
    KCtlSetActionCallback(group, kKCtlTriggerAny, ShuffleFeedbackGroupSize, nullptr);
    if (gKVClassic) {
      KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagNoRole | kKCtlFlagInBody, -1,
                                              Msg("dlg.shuffle1.5"), box),
                            kKCtlTriggerClick, ShuffleAdvancedClick, nullptr);
    }
    // Both texts are filled while the dialog runs: they get room for two lines of the longest.
    KCtlForceElementSize(374, 31, KCtlAddNewElement(d, kKCtlStaticText, 0, kShuffleFeedbackId, Msg("dlg.shuffle1.7"),
                                                    box));
    if (!gKVClassic) {
      KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagNoRole | kKCtlFlagInBody | kKCtlFlagSameRow,
                                              -1, Msg("dlg.shuffle1.22"), box),
                            kKCtlTriggerClick, ShuffleAdvancedClick, nullptr);
      KCtlForceElementSize(270, 31, KCtlAddNewElement(d, kKCtlStaticText, 0, kShuffleDescriptionId, " ", box));
    }
    SKCtlElem* ruleBox = KCtlAddNewElement(d, kKCtlGroupBox, 0, -1, Msg("dlg.shuffle1.8"), nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffle1.9"), ruleBox);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.shuffle1.10"), ruleBox);
    SKCtlElem* rule = KCtlForceElementSize(
        300, 60, KCtlSetExportKeyEditString("Order", 0, KCtlAddNewElement(d, kKCtlEditText, 0, -1, "", ruleBox)));
    // Each rule edit passes through the assistant-origin check.
    KCtlSetActionCallback(rule, kKCtlTriggerEditChanged, ShuffleEditChange, nullptr);
    KCtlSetActionCallback(KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagBottom | kKCtlFlagNoRole, -1,
                                            Msg("dlg.shuffle1.11"), nullptr),
                          kKCtlTriggerClick, ShufflePreviewClick, nullptr);
    // OK closes only when ShuffleClickOk's validation passes.
    KCtlSetActionCallback(KCtlStock_OkButton(d), kKCtlTriggerClick, ShuffleClickOk, nullptr);
    KCtlStock_CancelButton(d);
  });
}

// Registers the dialog entry point and the describer with the command.
void PutUI(SKCab* command) {
  KCabPutFunctionPointerNamedType(command, "UI", kCmdMgrUIProcType, (KCabFunctionPointer)CmdMgrShuffleUI, nullptr);
  KCabPutFunctionPointerNamedType(command, "Describer", kCmdMgrDescriberProcType,
                                  (KCabFunctionPointer)CmdMgrShuffleDescriber, nullptr);
}

// Cuts text to at most size - 1 bytes without splitting a UTF-8 sequence.
void CopyCut(char* out, size_t size, const std::string& text) { CopyCutUTF8(out, size, text.c_str()); }

}  // namespace

// ---- public

void ShuffleGroupFeedbackText(ASInt32 pages, ASInt32 groupSize, char* buffer, size_t size) {
  // groups rounds pages up to whole groups, and extra counts the blank pages that fill the last
  // group. For example, 10 pages in groups of 4 give (10 + 3) / 4 = 3 groups and 12 - 10 = 2
  // extra, which uses the not-exact message; 16 pages in groups of 16 give 1 group and 0 extra. A
  // group size of 0 or less gives 0 groups and the exact message. The 64-bit sum cannot overflow
  // for any 32-bit inputs.
  if (!buffer || !size) return;
  ASInt64 groups = 0, extra = 0;
  if (groupSize > 0) {
    groups = ((ASInt64)pages + groupSize - 1) / groupSize;
    extra = groups * groupSize - pages;
  }
  // The singular word is used only for exactly 1.
  const char* pageWord = Msg(pages == 1 ? "common.page" : "common.pages");
  const char* groupWord = Msg(groups == 1 ? "uiimp.5.group" : "uiimp.5.groups");
  if (extra <= 0) {
    FormatMessageByKeyUTF8(nullptr, "uiimp.5.exactgroups", nullptr, buffer, size, "lsls", (long)pages, pageWord,
                           (long)groups, groupWord);
  } else {
    FormatMessageByKeyUTF8(nullptr, "uiimp.5.notexactgroups", nullptr, buffer, size, "lslsls", (long)pages, pageWord,
                           (long)groups, groupWord, (long)extra, Msg(extra == 1 ? "common.page" : "common.pages"));
  }
}

// Maps the Type atom (Normal when missing) through kTypeWords to one text. An unrecognised value
// gets the common unknown text and a null message becomes empty. The result is cut to fit size.
void ShuffleOrderDescription(SKCab* params, char* buffer, size_t size) {
  if (!buffer || !size) return;
  ASInt32 type = KCabEkAtomToEnumTable(KCabGetAtom(params, "Type", Atom("Normal")), kTypeWords);
  const char* text;
  switch (type) {
    case kOrderListNormal: text = Msg("uikv.shuf.bindingnormal"); break;
    case kOrderListSaddleStitch: text = Msg("uikv.shuf.bindingsaddle"); break;
    case kOrderListCutStacksSingle: text = Msg("uikv.shuf.bindingsinglecut"); break;
    case kOrderListCutStacksDouble: text = Msg("uikv.shuf.bindingdoublecut"); break;
    case kOrderListCutSignatures: text = "Cut signatures"; break;
    default: text = Msg("common.unknownorbad"); break;
  }
  CopyCut(buffer, size, text ? text : "");
}

// Copies ListCat and ListName only when both are present with the expected types, an atom and a
// string; otherwise to is left unchanged.
void V3ShuffleParamsCopyListInfo(SKCab* from, SKCab* to) {
  if (!from || !to) return;
  if (KCabGetType(from, "ListCat") != kKCabTypeAtom || KCabGetType(from, "ListName") != kKCabTypeString) return;
  KCabPutAtom(to, "ListCat", KCabGetAtom(from, "ListCat", ASAtomNull));
  KCabPutStringCopy(to, "ListName", KCabGetString(from, "ListName"));
}

ASBool ShuffleRuleValidationForCab(SKCab* params, ASBool forPreview, ASBool interactive) {
  // A missing or empty rule is refused with an error before the engine is asked.
  const char* rule = KCabGetString(params, "Order");
  if (!rule || !*rule) {
    ErrMessageUTF8(Msg("uiimp.5.noshufflelist"));
    return 0;
  }
  // This flag, passed to OrderListVerify, is set for a new-document run, for a preview and for any
  // non-interactive run.
  ASUns16 ask = KCabGetBool(params, "NewDoc", 0) || forPreview || !interactive;
  return OrderListVerify(rule, KCabGetInt(params, "GroupSize", kDefaultGroupSize), ask) ? 1 : 0;
}

// Every preview starts at the first sheet; interactivity is taken from the parameters and defaults
// to 1.
ASBool RunShufflePreviewDialog(SKCab* params, ASBool withCounts) {
  KCabPutInt(params, ".SheetOffset", 0);
  return ShufflePreviewDialog(params, withCounts, KCabGetBool(params, "Interactive", 1)) == 1;
}

ASBool CmdMgrShuffleUI(SKCab* /*command*/, SKCab* params) {
  // Without parameters, nothing is shown and the result is 0.
  if (!params) return 0;
  // With a document open, a stored page count is dropped, so the feedback and the preview use the
  // document's own count.
  if (FrontPDDoc()) KCabRemove(params, "PageCount");
  // The dialog works on a copy: a cancel leaves the parameters as they were.
  KCabHolder work(KCabDup(params));
  // Any result other than 1 returns 0 with params untouched.
  if (RunShuffleMainDialog(work.get(), KCabGetBool(params, "Interactive", 1)) != 1) return 0;
  // The preview's sheet position is not a parameter, so it is removed before the values are copied
  // back.
  KCabRemove(work.get(), ".SheetOffset");
  CopyBackDialogValues(work.get(), params);
  return 1;
}

SKCab* CmdMgrShuffleDescriber(SKCab* /*command*/, SKCab* params) {
  // Builds three lines (group size, binding type, rule) and then the refusal lines. The caller
  // receives the cabinet.
  SKCab* lines = KCabNewInner();
  char line[kDescriberLineSize];
  // The one-page wording is used only when GroupSize is numeric and equals 1; a string value
  // always takes the general group-size wording.
  const bool onePage =
      KCabGetType(params, "GroupSize") != kKCabTypeString && KCabGetInt(params, "GroupSize", kDefaultGroupSize) == 1;
  SPrintfUnboundedIntOrStringDecimalFormat(params, "GroupSize", kDefaultGroupSize, line, sizeof line,
                                           Msg(onePage ? "uikv.shuf.onepagegroup" : "uikv.shuf.groupsize"));
  KCabPutStringCopy(lines, "", line);
  char type[kDescriptionBufferSize];
  ShuffleOrderDescription(params, type, sizeof type);
  CopyCut(line, sizeof line, std::string(Msg("uikv.shuf.type")) + type);
  KCabPutStringCopy(lines, "", line);
  const char* rule = KCabGetString(params, "Order");
  CopyCut(line, sizeof line, std::string(Msg("uikv.shuf.ruledesc")) + (rule ? rule : ""));
  // Line breaks in a multi-line rule become spaces, so its description stays on one line.
  for (char* p = line; *p; ++p)
    if (*p == '\r' || *p == '\n') *p = ' ';
  KCabPutStringCopy(lines, "", line);
  DescribeParamRefusal(lines, "Shuffle", params);
  return lines;
}

namespace {

// The engine's Start, once the run's parameters are accepted.
void ShuffleCmdStart(SKCab* run, SKCab* args) {
  // Otherwise the run does nothing.
  if (CommandParamsAccepted(run, "Shuffle")) ShuffleCallBackStart(run, args);
}

}  // namespace

// The caller receives the new command cabinet. The defaults start with an empty rule, so
// validation refuses to run until a rule is entered; the group size is 16 and the preview grid is
// 2 by 2.
SKCab* NewCmdMgrForShuffle() {
  SKCab* command = KCabNewInner();
  KCabPutStringCopy(command, "Name", Msg("impmenu1.cmd.shuffle"));
  KCabPutAtom(command, "Key", Atom("Shuffle"));
  SKCab* defaults = KCabNewInner();
  KCabMakeEmpty(defaults);
  KCabPutBool(defaults, "NewDoc", 1);
  KCabPutInt(defaults, "GroupSize", kDefaultGroupSize);
  KCabPutAtom(defaults, "Type", Atom("Normal"));
  KCabPutStringCopy(defaults, "Order", "");
  KCabPutInt(defaults, "PreviewRows", 2);
  KCabPutInt(defaults, "PreviewCols", 2);
  KCabPutCab(command, "DefaultParams", defaults);
  ShuffleFillProcessControlCab(command);
  KCabPutFunctionPointerNamedType(command, "Control:Start", kProcManCallbackType, (KCabFunctionPointer)ShuffleCmdStart,
                                  nullptr);
  PutUI(command);
  KCabPutStringCopy(command, "BatchGroup", CurrentProductString(0));
  KCabPutInt(command, "Version", 1);
  KCabPutBool(command, "Control:Props:CanHandleAToA", 1);
  // Its road makes only the sheets a preview asks for (frame/SheetPreview.h).
  KCabPutBool(command, "Control:Props:TakesSheetWindow", 1);
  return command;
}

// Makes the factory known to the command modules.
KV_COMMAND_MODULE(.NewCmdMgrForShuffle = NewCmdMgrForShuffle)

void ShuffleWordLabels(SKCab* labels) { ReadBuiltWordLabels(BuildShuffleOptionsDialog, labels); }

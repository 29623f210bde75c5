/*
 * Registers the even/odd shuffle command with the command manager: its default parameters, its
 * dialog, its describer and the control hooks the engine calls. The dialog edits a copy of the
 * parameters. The chosen Action decides which of the options and merge containers shows, and OK
 * checks the values against the front document's page count before committing. A split run records
 * the two documents it opens, and the next dialog offers them once as the documents to merge. A
 * merge given by file paths sets its run's source type to None.
 */
#include "commands/EvenOddCmd.h"

#include <algorithm>
#include <vector>

#include "commands/ParamTables.h"
#include "commands/ShuffleSupport.h"
#include "commands/WindowWords.h"
#include "engine/EvenOdd.h"
#include "foundation/ProductName.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "frame/CmdColl.h"
#include "frame/CommandModules.h"
#include "frame/Describe.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlStock.h"
#include "host/AV.h"
#include "kctl/KCtlMac.h"

using namespace shuffle_support;

namespace {

// Maps the Action atom to its enum through the word table. An absent Action reads as No.
ASInt32 ActionOf(SKCab* params) {
  return KCabEkAtomToEnumTable(KCabGetAtom(params, "Action", Atom("No")), kEvenOddActionWords);
}

// Which container shows for the chosen action.
void ShowContainersFor(SMacDialogInfo* dialog, ASInt32 action) {
  // Without control data there is nothing to show or hide.
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data) return;
  // The options container shows for No and odds first, the merge container only for merge. Split
  // shows neither.
  KCtlShowOrHideElemById(dialog, data, kEvenOddOptionsId, action == kEvenOddNo || action == kEvenOddOddsFirst);
  KCtlShowOrHideElemById(dialog, data, kEvenOddMergeId, action == kEvenOddMerge);
}

// The action a radio stands for arrives as its user data, packed into the pointer by
// BuildEvenOddDialog.
ASInt32 ActionChosen(SMacDialogInfo* dialog, ASInt32, ASInt32, void* user) {
  ShowContainersFor(dialog, (ASInt32)(intptr_t)user);
  return kKCtlCallBackGoOn;
}

// On load, both containers follow the action in the starting values, so a dialog opened on merge
// shows its window lists at once.
ASInt32 ValuesLoaded(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  KCabHolder values(CurrentValues(dialog));
  ShowContainersFor(dialog, ActionOf(values.get()));
  return kKCtlCallBackGoOn;
}

// Commits and closes only when the values pass; otherwise the dialog stays open. With no front
// document the page count is -1, and the page checks are skipped.
ASInt32 EvenOddClickOk(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  KCabHolder values(CurrentValues(dialog));
  PDDoc doc = FrontPDDoc();
  return EvenOddValuesOk(values.get(), KCtlStockDialogIsInteractive(dialog), doc ? PDDocGetNumPages(doc) : -1)
             ? kKCtlCallBackVerifyCommitTerminate
             : kKCtlCallBackStop;
}

void BuildEvenOddDialog(SKCtlDialog* d) {
  KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.evenodd1.1"), nullptr);
  // All four radios are put in this one group.
  ASUns32 group = KCtlDialogNewButtonGroupCode(d);
  struct Choice {
    const char* text;
    ASInt32 action;
  };
  const Choice choices[] = {{"dlg.evenodd1.2", kEvenOddNo},
                            {"dlg.evenodd1.3", kEvenOddOddsFirst},
                            {"dlg.evenodd1.4", kEvenOddSplit},
                            {"dlg.evenodd1.5", kEvenOddMerge}};
  for (const Choice& c : choices) {
    SKCtlElem* radio = KCtlAddNewElement(d, kKCtlRadioButton, 0, -1, Msg(c.text), nullptr);
    ASAtom word = Atom(KCabEkEnumToStringTable(c.action, kEvenOddActionWords));
    // Each radio exports Action with its own word, so the checked radio decides the Action value.
    KCtlRadioButtonSetGroup(group, KCtlSetExportKeyAtom("Action", word, radio));
    KCtlSetActionCallback(radio, kKCtlTriggerChecked, ActionChosen, (void*)(intptr_t)c.action);
    // Split and merge are disabled unless the dialog runs interactively.
    if (c.action == kEvenOddSplit || c.action == kEvenOddMerge) KCtlStock_SetElemDisabledUnlessInteractive(d, radio);
  }
  SKCtlElem* options = KCtlAddNewElement(d, kKCtlContainer, 0, kEvenOddOptionsId, nullptr, nullptr);
  // Where the result goes is no option of the even pages: it stands apart.
  SKCtlElem* newDoc = KCtlAddNewElement(d, kKCtlCheckBox, 0, -1, Msg("dlg.evenodd1.8"), options);
  KCtlSetExportKey("NewDoc", newDoc);
  // NewDoc is likewise disabled unless the dialog runs interactively.
  KCtlStock_SetElemDisabledUnlessInteractive(d, newDoc);
  SKCtlElem* box = KCtlAddNewElement(d, kKCtlGroupBox, 0, -1, Msg("dlg.evenodd1.6"), options);
  KCtlSetExportKey("ReverseEven", KCtlAddNewElement(d, kKCtlCheckBox, 0, -1, Msg("dlg.evenodd1.9"), box));
  KCtlSetExportKey("FlipEven", KCtlAddNewElement(d, kKCtlCheckBox, 0, -1, Msg("dlg.evenodd1.11"), box));
  // The merge container starts hidden; ShowContainersFor reveals it.
  SKCtlElem* merge = KCtlAddNewElement(d, kKCtlContainer, kKCtlFlagHidden, kEvenOddMergeId, nullptr, nullptr);
  KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, Msg("dlg.evenodd1.7"), merge);
  // The window lists export the chosen documents under the keys that OfferSplitHalves presets.
  KCtlStock_WindowList(d, 0, merge, "OddAVDoc");
  KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, Msg("dlg.evenodd1.10"), merge);
  KCtlStock_WindowList(d, 0, merge, "EvenAVDoc");
  // The load hook is attached to the options container and sets the visibility of both containers.
  KCtlSetActionCallback(options, kKCtlTriggerLoaded, ValuesLoaded, nullptr);
  KCtlSetActionCallback(KCtlStock_OkButton(d), kKCtlTriggerClick, EvenOddClickOk, nullptr);
  KCtlStock_CancelButton(d);
}

ASInt32 RunEvenOddDialog(SKCab* values, ASBool interactive) {
  // Runs the dialog on values, building it through BuildEvenOddDialog.
  return RunNewDialog("dlg.evenodd1.title", 460, 300, 113, values, interactive, nullptr, BuildEvenOddDialog);
}

}  // namespace

// For No with neither reverse nor flip set, nothing would change: it is refused unless NewDoc is
// set, and even then the user must confirm a plain copy. The page checks need interactive and a
// known count: No needs at least 2 pages and odds first at least 3, so a 2-page document with odds
// first is refused. Split and merge pass unchecked.
ASBool EvenOddValuesOk(SKCab* values, ASBool interactive, ASInt32 pageCount) {
  const ASInt32 action = ActionOf(values);
  if (action == kEvenOddNo) {
    if (!KCabGetBool(values, "ReverseEven", 0) && !KCabGetBool(values, "FlipEven", 0)) {
      if (!KCabGetBool(values, "NewDoc", 0)) {
        ErrMessageUTF8(Msg("pagemg.6.willdonothing"));
        return 0;
      }
      if (!ConfirmMessageUTF8(Msg("pagemg.6.willjustcopy"), 1)) return 0;
    }
    if (interactive && pageCount >= 0 && pageCount <= 1) {
      ErrMessageUTF8(Msg("pagemg.6.justonepage"));
      return 0;
    }
  } else if (action == kEvenOddOddsFirst) {
    if (interactive && pageCount >= 0 && pageCount <= 2) {
      ErrMessageUTF8(Msg("pagemg.6.lessthanthree"));
      return 0;
    }
  }
  return 1;
}

namespace {

// A merge of two files named by path reads no open document.
bool MergesFiles(SKCab* params) {
  // True only for a merge with at least one path set. A merge of open windows, or null params,
  // gives false.
  return params && ActionOf(params) == kEvenOddMerge &&
         (KCabGetString(params, "OddPath") || KCabGetString(params, "EvenPath"));
}

// Property hook: a merge by paths needs no document for its dialog.
ASBool EvenOddPropertyNeedsNoDocument(SKCab* /*command*/, SKCab* params) { return MergesFiles(params); }

void EvenOddCmdInitialise(SKCab* run, SKCab*) {
  // Sets the run's source type to None for a merge by paths.
  if (MergesFiles(KCabGetCab(run, "Params"))) KCabPutAtom(run, "Source:SourceType", Atom("None"));
}

}  // namespace

// Answers yes only for No and odds first.
ASBool EvenOddPropertyCanHandleAToA(SKCab* /*command*/, SKCab* params) {
  const ASInt32 action = ActionOf(params);
  return action == kEvenOddNo || action == kEvenOddOddsFirst;
}

namespace {

// The two halves of the last split, by identity, until the dialog has offered
// them: a merge usually puts them back together.
ASUns32 gSplitOdd = 0, gSplitEven = 0;

// Enumeration callback that collects each open document and returns true to keep going.
ASBool CollectDoc(AVDoc doc, void* docs) {
  static_cast<std::vector<AVDoc>*>(docs)->push_back(doc);
  return 1;
}

std::vector<AVDoc> OpenDocs() {
  std::vector<AVDoc> docs;
  AVAppEnumDocs(CollectDoc, &docs);
  return docs;
}

// A split opens its odd pages, then its even pages: the two documents that
// were not open before it, in that order.
void RememberSplitHalves(const std::vector<AVDoc>& before) {
  // Unless exactly two documents are new, the remembered halves stay as they were. This covers a
  // split that opened nothing, or a run that opened a third.
  std::vector<AVDoc> made;
  for (AVDoc doc : OpenDocs())
    if (std::find(before.begin(), before.end(), doc) == before.end()) made.push_back(doc);
  if (made.size() != 2) return;
  // Stored as identities, so a document closed later simply fails to resolve in OfferSplitHalves.
  gSplitOdd = KCtlStockDocIdentity(made[0]);
  gSplitEven = KCtlStockDocIdentity(made[1]);
}

// The halves of the last split, while both are open, as the merge's documents.
void OfferSplitHalves(SKCab* values) {
  AVDoc odd = KCtlStockDocFromIdentity(gSplitOdd), even = KCtlStockDocFromIdentity(gSplitEven);
  // Cleared before the check, so the halves are offered once only, even when one of them has
  // closed.
  gSplitOdd = gSplitEven = 0;
  if (!odd || !even) return;
  // Both the document and its identity are put for each window list.
  KCabPutPointerNamedType(values, "OddAVDoc", "KAVDoc", odd, nullptr);
  KCabPutUns(values, "OddAVDocId", KCtlStockDocIdentity(odd));
  KCabPutPointerNamedType(values, "EvenAVDoc", "KAVDoc", even, nullptr);
  KCabPutUns(values, "EvenAVDocId", KCtlStockDocIdentity(even));
}

}  // namespace

ASBool CmdMgrEvenOddShuffleUI(SKCab* /*command*/, SKCab* params) {
  // Null params give false with no dialog.
  if (!params) return 0;
  // A copy: a cancelled dialog leaves the parameters as they were.
  KCabHolder work(KCabDup(params));
  OfferSplitHalves(work.get());
  // Interactive reads as true when absent. Any result but 1 throws the copy away.
  if (RunEvenOddDialog(work.get(), KCabGetBool(params, "Interactive", 1)) != 1) return 0;
  // Only after OK do the dialog's values reach params.
  CopyBackDialogValues(work.get(), params);
  // The dialog chose windows: files remembered from a run by name would go over them.
  KCabRemove(params, "OddPath");
  KCabRemove(params, "EvenPath");
  return 1;
}

SKCab* CmdMgrEvenOddShuffleDescriber(SKCab* /*command*/, SKCab* params) {
  // A new cabinet of lines, returned to the caller.
  SKCab* lines = KCabNewInner();
  static const char* const kFirst[] = {"uikv.eodd.desc.1", "uikv.eodd.desc.2", "uikv.eodd.desc.3",
                                       "uikv.eodd.desc.4"};
  const ASInt32 action = ActionOf(params);
  // The action is masked to its low two bits to pick one of the four first lines; an action value
  // of 5, for example, would pick the second.
  KCabPutStringCopy(lines, "", Msg(kFirst[action & 3]));
  // Only No and odds first add the reverse and flip lines.
  if (action == kEvenOddNo || action == kEvenOddOddsFirst) {
    char line[600];
    FormatMessageByKeyUTF8(nullptr, "uikv.eodd.desc.10", nullptr, line, sizeof line, "s",
                           YesNoDescription(KCabGetBool(params, "ReverseEven", 0)));
    KCabPutStringCopy(lines, "", line);
    FormatMessageByKeyUTF8(nullptr, "uikv.eodd.desc.11", nullptr, line, sizeof line, "s",
                           YesNoDescription(KCabGetBool(params, "FlipEven", 0)));
    KCabPutStringCopy(lines, "", line);
  }
  // Appends the refusal line for these params, if any.
  DescribeParamRefusal(lines, "EvenOddShuffle", params);
  return lines;
}

namespace {

// The engine's Start, once the run's parameters are accepted.
void EvenOddCmdStart(SKCab* run, SKCab* args) {
  // Nothing runs until the run's parameters are accepted.
  if (!CommandParamsAccepted(run, "EvenOddShuffle")) return;
  const bool split = ActionOf(KCabGetCab(run, "Params")) == kEvenOddSplit;
  // The open documents are listed only for a split, so that RememberSplitHalves can tell which
  // documents the split opened.
  const std::vector<AVDoc> before = split ? OpenDocs() : std::vector<AVDoc>();
  // The halves are recorded only when the engine's start reports success.
  if (EvenOddShuffleCallBackStart(run, args) && split) RememberSplitHalves(before);
}

}  // namespace

SKCab* NewCmdMgrForEvenOddShuffle() {
  SKCab* command = KCabNewInner();
  SKCab* defaults = KCabNewInner();
  // The defaults cabinet is emptied, then given Action No and both flips off.
  KCabMakeEmpty(defaults);
  KCabPutAtom(defaults, "Action", Atom("No"));
  KCabPutBool(defaults, "ReverseEven", 0);
  KCabPutBool(defaults, "FlipEven", 0);
  KCabPutCab(command, "DefaultParams", defaults);
  // The engine's process controls are filled in before this file's own Start, Initialise and
  // property hooks are put.
  EvenOddShuffleFillProcessControlCab(command);
  KCabPutFunctionPointerNamedType(command, "Control:Start", kProcManCallbackType, (KCabFunctionPointer)EvenOddCmdStart,
                                  nullptr);
  KCabPutFunctionPointerNamedType(command, "Control:Initialise", kProcManCallbackType,
                                  (KCabFunctionPointer)EvenOddCmdInitialise, nullptr);
  KCabPutFunctionPointerNamedType(command, "Control:Props:UIDoesntNeedAVDoc", kProcManBoolPropertyProcType,
                                  (KCabFunctionPointer)EvenOddPropertyNeedsNoDocument, nullptr);
  KCabPutStringCopy(command, "Name", Msg("impmenu1.cmd.evenodd"));
  KCabPutAtom(command, "Key", Atom("EvenOddShuffle"));
  KCabPutFunctionPointerNamedType(command, "UI", kCmdMgrUIProcType, (KCabFunctionPointer)CmdMgrEvenOddShuffleUI,
                                  nullptr);
  KCabPutFunctionPointerNamedType(command, "Describer", kCmdMgrDescriberProcType,
                                  (KCabFunctionPointer)CmdMgrEvenOddShuffleDescriber, nullptr);
  KCabPutStringCopy(command, "BatchGroup", CurrentProductString(0));
  KCabPutInt(command, "Version", 1);
  KCabPutBool(command, "Control:Props:CanHandleAToA", 1);
  KCabPutFunctionPointerNamedType(command, "Control:Props:CanHandleAToA", kProcManBoolPropertyProcType,
                                  (KCabFunctionPointer)EvenOddPropertyCanHandleAToA, nullptr);
  return command;
}

// Registers the command maker with the command modules.
KV_COMMAND_MODULE(.NewCmdMgrForEvenOddShuffle = NewCmdMgrForEvenOddShuffle)

void EvenOddWordLabels(SKCab* labels) { ReadBuiltWordLabels(BuildEvenOddDialog, labels); }

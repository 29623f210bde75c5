// The playback window: the named actions of each command, when each was
// made and last used, and playing or deleting the chosen one. At most one
// window exists; it stays open while commands run.
#include <cstdio>
#include <cstring>

#include "commands/RecordPlayback.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/KCabHolder.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/Msg.h"
#include "frame/CmdColl.h"
#include "frame/CommandModules.h"
#include "frame/KVCommands.h"
#include "frame/KVMemory.h"
#include "host/AV.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialogItems.h"
#include "pdftools/DateStamp.h"
#include "platform/PfDialog.h"
#include "platform/PfSystem.h"
#include "platform/PfWindow.h"

// The open playback window, or null. PlayCommandListCallback sets it on the command pop-up's init
// trigger and clears it on its destroyed trigger. StartPlay uses it to raise the existing window
// rather than open a second one, and PlayDialogSelectCommand does nothing while it is null.
SMacDialogInfo* playDialogHandle = nullptr;

using recordplay_detail::IsCollectionOwnEntry;

namespace {

// StartPlay loads the window's remembered Command, Name and position under this key, and
// PlayDestroyCallback stores them back under it.
constexpr const char* kPlaySettings = "Last:Play";
// Passed to KVMemoryPlaybackItem to name who asked for the playback.
constexpr const char* kPlayCaller = "Krvl:PlaybackItem";
// Room for a command key and an action's name.
constexpr size_t kNameSize = 1000;
// Room for the formatted "Made / Last used" text shown under the pop-ups.
constexpr size_t kStatsSize = 300;

// The dialog's current values in a new cabinet (the caller owns it).
SKCab* CurrentValues(SMacDialogInfo* dialog) { return KCtlAdvanceExport(dialog, KCabNewInner(), 0); }

// The chosen action; without one the system beeps and the answer is false.
bool SelectionOrBeep(SMacDialogInfo* dialog, ASAtom* command, char* name, size_t size) {
  // On success, GetPlayItemSelection has already written the command key and the action's name.
  if (GetPlayItemSelection(dialog, command, name, size)) return true;
  PfSysBeep();
  return false;
}

}  // namespace

// ---- item lists

ASBool EnumItemListOfAllKVCommands(SKCab* collection, const char* key, ASInt32 type, void* list) {
  // Non-cabinet entries and the collection's own bookkeeping entries are skipped, so only commands
  // are listed. Returning 1 keeps the enumeration going. Each item shows the command's "Name" when
  // it has one, else its key, and carries the key as its atom.
  if (type != kKCabTypeCab || IsCollectionOwnEntry(key)) return 1;
  SKCab* command = KCabGetCab(collection, key);
  const char* name = command ? KCabGetString(command, "Name") : nullptr;
  KCtlAddListItemToCab(static_cast<SKCab*>(list), name ? name : key, ASAtomFromString(key));
  return 1;
}

// The callers take ownership of the returned sorted list. Without a default collection the list is
// empty.
SKCab* ItemListOfAllKVCommands() {
  SKCab* list = KCabNewInner();
  if (SKCab* collection = GetDefaultCmdColl()) KCabConstEnum(collection, EnumItemListOfAllKVCommands, list);
  return KCtlSortItemList(list);
}

// Each list item carries the item's key in the store as its atom, not the shown name.
ASBool EnumItemListOfAllNames(SKCab* items, const char* key, ASInt32 type, void* list) {
  if (type != kKCabTypeCab) return 1;
  // The store is read from a file: an action without a name is not offered.
  const char* name = KCabGetString(KCabGetCab(items, key), "Name");
  if (name) KCtlAddListItemToCab(static_cast<SKCab*>(list), name, ASAtomFromString(key));
  return 1;
}

// Unlike the command list, this one is not sorted. With a null command, or when the store has no
// items for it, the list is empty. The holder frees the store's copy when the function returns.
SKCab* ItemListOfAllNames(ASAtom command) {
  SKCab* list = KCabNewInner();
  KCabHolder items(command != ASAtomNull ? KVMemoryGetItemCollectionCopy(command) : nullptr);
  if (items.get()) KCabConstEnum(items.get(), EnumItemListOfAllNames, list);
  return list;
}

// ---- the chosen action

ASBool GetPlayItemSelection(SMacDialogInfo* dialog, ASAtom* command, char* name, size_t size) {
  // Without a window there is no selection.
  if (!dialog) return 0;
  KCabHolder values(CurrentValues(dialog));
  ASAtom key = KCabGetAtom(values.get(), "Command", ASAtomNull);
  ASAtom item = KCabGetAtom(values.get(), "Name", ASAtomNull);
  // Both pop-ups must have a chosen entry.
  if (key == ASAtomNull || item == ASAtomNull) return 0;
  // The Name pop-up holds the item's internal key. This call turns it into the action's name in
  // the caller's buffer, and a failure counts as no selection. The command is written only after
  // this succeeds.
  if (!KVMemoryItemNameFromKey(key, item, name, size)) return 0;
  if (command) *command = key;
  return 1;
}

// Without a selection, or when the store no longer has the item, the stats text is left unchanged.
void PlayShowStats(SMacDialogInfo* dialog) {
  ASAtom command = ASAtomNull;
  char name[kNameSize];
  if (!GetPlayItemSelection(dialog, &command, name, sizeof name)) return;
  KCabHolder list(KVMemoryGetItemCopy(command, name));
  if (!list.get()) return;
  const char* created = KCabGetString(list.get(), "Stats:Created");
  const char* updated = KCabGetString(list.get(), "Stats:Updated");
  char createdText[kTimeStampDisplaySize];
  char updatedText[kTimeStampDisplaySize];
  // An action with no creation stamp is formatted from the empty string.
  FormatAcrobatTimeStampString(created ? created : "", -1, createdText);
  // An action made and not played since was never used, which is no unknown date.
  if (updated)
    FormatAcrobatTimeStampString(updated, -1, updatedText);
  else
    std::snprintf(updatedText, sizeof updatedText, "%s", Msg("uiimp.mem.notusedyet"));
  char text[kStatsSize];
  // The fallback format is used when the message table lacks the key. "ss" says that two string
  // arguments follow.
  FormatMessageByKeyUTF8(nullptr, "uiimp.mem.lastused", "Made: %s\nLast used: %s", text, sizeof text, "ss",
                         createdText, updatedText);
  MacDialogSetItemTextUTF8(dialog, kPlayStatsText, text);
}

// Called on load and after every command change or delete, so the Name pop-up always lists the
// actions of the command shown.
void FillInPlayNames(SMacDialogInfo* dialog) {
  if (!dialog) return;
  KCabHolder values(CurrentValues(dialog));
  ASAtom command = KCabGetAtom(values.get(), "Command", ASAtomNull);
  KCtlFillPulldownFromKCabById(dialog, kPlayNamePopup, ItemListOfAllNames(command), 1, 1);
  // The last entry of the rebuilt list is chosen, and its stats follow.
  MacMenuSetCurSel(dialog, kPlayNamePopup, MacMenuCountItems(dialog, kPlayNamePopup) - 1);
  PlayShowStats(dialog);
}

// Points the open window at a command and, optionally, at one of its actions.
void PlayDialogSelectCommand(ASAtom command, const char* name) {
  SMacDialogInfo* dialog = playDialogHandle;
  SKCtlData* data = dialog ? KCtlDataForDialog(dialog) : nullptr;
  if (!data) return;
  SKCtlElem* popup = KCtlPlatformGetElemFromControlId(data, kPlayCommandPopup);
  // The selection change refreshes the actions.
  if (!KCtlPulldownSelectByKey(dialog, data, popup, command)) return;
  // With no name, the action chosen by the refresh stays selected.
  if (!name) return;
  // The stats are refreshed only when the name maps to a key and the Name pop-up has an entry for
  // it.
  ASAtom item = KVMemoryGetItemInternalKey(command, name);
  if (item != ASAtomNull && PulldownSelectFromKeyById(dialog, kPlayNamePopup, item)) PlayShowStats(dialog);
}

// ---- callbacks

ASInt32 PlayCommandListCallback(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  // This callback on the command pop-up also tracks the window's lifetime through the init and
  // destroyed triggers.
  switch (trigger) {
    case kKCtlTriggerInit:
      playDialogHandle = dialog;
      break;
    case kKCtlTriggerDestroyed:
      // The handle is cleared only if it is still this window.
      if (playDialogHandle == dialog) playDialogHandle = nullptr;
      break;
    case kKCtlTriggerSelectionChanged:
    // Loading the window and each change of command rebuild the list of actions.
    case kKCtlTriggerLoaded:
      FillInPlayNames(dialog);
      break;
    default:
      break;
  }
  return kKCtlCallBackGoOn;
}

ASInt32 PlayCommandNameCallback(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  // Choosing another action shows its dates.
  if (trigger == kKCtlTriggerSelectionChanged) PlayShowStats(dialog);
  return kKCtlCallBackGoOn;
}

ASInt32 PlayPlayCallback(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  ASAtom command = ASAtomNull;
  char name[kNameSize];
  if (!SelectionOrBeep(dialog, &command, name, sizeof name)) return kKCtlCallBackGoOn;
  // Plays the chosen action under kPlayCaller.
  KVMemoryPlaybackItem(command, name, nullptr, kPlayCaller);
  // Counted as played whatever came of it.
  KVMemoryMarkItemPlayed(command, name);
  // The stats are reread after the mark, so they show what the store now holds.
  PlayShowStats(dialog);
  return kKCtlCallBackGoOn;
}

ASInt32 PlayDeleteCallback(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  ASAtom command = ASAtomNull;
  char name[kNameSize];
  if (!SelectionOrBeep(dialog, &command, name, sizeof name)) return kKCtlCallBackGoOn;
  // The action is deleted only after the user confirms. The rebuild then drops it from the Name
  // pop-up and selects the last remaining action.
  if (ConfirmMessageUTF8(Msg("uiimp.mem.confirm.deleteselectedaction"), 1)) {
    KVMemoryDeleteItem(command, name);
    FillInPlayNames(dialog);
  }
  return kKCtlCallBackGoOn;
}

ASInt32 PlayDestroyCallback(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  // Hung on the intro text's destroyed trigger. It saves the window's position and current values,
  // so the next StartPlay reopens on the same command and action.
  if (trigger != kKCtlTriggerDestroyed) return kKCtlCallBackGoOn;
  SKCtlData* data = KCtlDataForDialog(dialog);
  // Without run data or an export cabinet, nothing is stored.
  if (!data || !data->exportCab) return kKCtlCallBackGoOn;
  KCtlStorePos(dialog, data);
  MergeAndStoreKVParameters(kPlaySettings, data->exportCab);
  return kKCtlCallBackGoOn;
}

// ---- the window

namespace {

bool HasActions(ASAtom command) {
  KCabHolder names(ItemListOfAllNames(command));
  // A command has actions when its names list has an entry at index 0.
  return KCabGetCabNumKey(names.get(), 0) != nullptr;
}

// The window opens on a command that has actions to play: the one chosen
// last while it still has some, else the first in the list that has.
void OpenOnACommandWithActions(SKCab* remembered) {
  // The remembered command is kept only when it is an atom and still has actions.
  if (KCabGetType(remembered, "Command") == kKCabTypeAtom && HasActions(KCabGetAtom(remembered, "Command", ASAtomNull)))
    return;
  KCabHolder commands(ItemListOfAllKVCommands());
  // The loop ends at the first index with no item, so when no command has actions the remembered
  // values stay as they were.
  for (ASInt32 n = 0;; ++n) {
    SKCab* item = KCabGetCabNumKey(commands.get(), n);
    if (!item) return;
    // "E" holds the list item's atom, which is the command key.
    const ASAtom command = KCabGetAtom(item, "E", ASAtomNull);
    if (command != ASAtomNull && HasActions(command)) {
      KCabPutAtom(remembered, "Command", command);
      // The remembered action belonged to another command, so it is dropped.
      KCabRemove(remembered, "Name");
      return;
    }
  }
}

}  // namespace

ASBool StartPlay() {
  // The remembered values, which the window will own once it is built.
  SKCab* remembered = LoadKVParametersNoNull(kPlaySettings);
  if (SMacDialogInfo* open = playDialogHandle) {
    KCabDestroy(remembered);
    // The window is raised through the host window when there is one, else through the platform
    // dialog's window.
    if (open->avWindow) AVWindowBringToFront(open->avWindow);
    else if (open->dialog) PfSelectWindow(PfGetDialogWindow(open->dialog));
    return 1;
  }
  // This must run before the pop-ups load, so the Command pop-up opens on a command with actions.
  OpenOnACommandWithActions(remembered);

  // The window's destruction frees the description, the run data and the
  // remembered values.
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.play.title"), kKCtlDialogFreeDescription | kKCtlDialogFreeData |
                                                            kKCtlDialogDestroyExportCab);
  // Stays null until created, so the handler knows whether there is run data to free.
  SKCtlData* data = nullptr;
  DURING
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, 141, nullptr);
    SKCtlElem* intro = KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.play.1"), nullptr);
    // The intro text carries the destroy callback that saves the values.
    KCtlSetActionCallback(intro, kKCtlTriggerDestroyed, PlayDestroyCallback, nullptr);

    // Both row labels carry the same list, so that they take the wider text
    // and the pop-ups line up.
    SKCab* labels = KCabNewInner();
    KCtlAddListItemToCab(labels, Msg("dlg.play.2"), ASAtomFromString("E1"));
    KCtlAddListItemToCab(labels, Msg("dlg.play.3"), ASAtomFromString("E2"));
    SKCtlElem* commandLabel =
        KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagOwnsItemList | kKCtlFlagSameRow, -1, Msg("dlg.play.2"), nullptr);
    KCtlElemSetItemList(labels, commandLabel);
    SKCtlElem* commandPopup = KCtlAddNewElement(d, kKCtlPulldown, kKCtlFlagOwnsItemList | kKCtlFlagFullWidth,
                                                kPlayCommandPopup, " ", nullptr);
    KCtlElemSetItemList(ItemListOfAllKVCommands(), commandPopup);
    // The export key "Command" is what CurrentValues and the callbacks read back.
    KCtlSetExportKeyListAtom("Command", commandPopup);
    KCtlSetActionCallback(commandPopup, kKCtlTriggerAny, PlayCommandListCallback, nullptr);

    SKCtlElem* nameLabel = KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, Msg("dlg.play.3"), nullptr);
    KCtlElemSetItemList(labels, nameLabel);
    SKCtlElem* namePopup = KCtlAddNewElement(d, kKCtlPulldown, kKCtlFlagOwnsItemList | kKCtlFlagFullWidth,
                                             kPlayNamePopup, " ", nullptr);
    // Starts empty. FillInPlayNames fills it when the window loads.
    KCtlElemSetItemList(KCabNewInner(), namePopup);
    KCtlSetExportKeyListAtom("Name", namePopup);
    KCtlSetActionCallback(namePopup, kKCtlTriggerAny, PlayCommandNameCallback, nullptr);

    // Four placeholder lines reserve room for the stats text.
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagFullWidth | kKCtlFlagMinLine, kPlayStatsText, " \n \n \n ",
                      nullptr);
    SKCtlElem* play = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagBottom, -1, Msg("dlg.play.5"), nullptr);
    KCtlSetActionCallback(play, kKCtlTriggerClick, PlayPlayCallback, nullptr);
    SKCtlElem* del = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagBottom, -1, Msg("dlg.play.6"), nullptr);
    KCtlSetActionCallback(del, kKCtlTriggerClick, PlayDeleteCallback, nullptr);
    SKCtlElem* close = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagBottom | kKCtlFlagCancel, -1,
                                         Msg("common.button.close"), nullptr);
    // Close ends the window through the OK action with the cancel id.
    KCtlSetActionId(close, kKCtlTriggerClick, kKCtlActionOK, kMacCancelId);
    KCtlDialogSuggestSize(d, 350, 200);

    data = KCtlCreateData(d);
    // The remembered cabinet serves both as the values to load and as the export cabinet, and the
    // window destroys it.
    KCtlDataSetExportCab(data, remembered, remembered);
  HANDLER
    if (data) KCtlDestroyData(data);
    KCtlDestroyDialog(d);
    KCabDestroy(remembered);
    RERAISE();
  END_HANDLER
  // A window that could not be made has freed what it was given.
  KCtlPlatformTestModeless(data, nullptr);
  return 1;
}

// Registers StartPlay as this module's start entry.
KV_COMMAND_MODULE(.StartPlay = StartPlay)

// Item operations of the dialog engine.
#include "kctl/mac/MacDialogItems.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Scratch.h"
#include "host/AV.h"
#include "host/AVAlert.h"
#include "kctl/mac/MacListBox.h"

// The first menu id MacMenuUpdateStart tries for a new pop-up; it counts upward from here to
// kLastMenuId until it finds an id that the menu list does not already hold.
ASInt16 gFixMenuId = 12345;

// One attached value per pair of pop-up id and menu index, kept on a singly linked list from
// info->menuDataList. Cleared entries stay on the list and are reused by MacMenuAttachData;
// MacDialogItemsDispose frees them all.
struct SMacMenuData {
  ASInt32 id;  // 0: a free record
  ASInt32 index;
  intptr_t data;
  SMacMenuData* next;
};

// Marks a pop-up control id that already has a platform menu and records that menu's id.
// MacMenuUpdateStart uses it to build each pop-up only once, and MacDialogDisposePopupMenus uses
// it to delete and dispose the menus.
struct SMacPopupMenu {
  ASInt32 id;
  ASInt16 menuId;
  SMacPopupMenu* next;
};

// Pairs a user item drawn as a frame with an optional label control id; FrameDrawProc draws the
// label after the frame, so the label sits on top of it.
struct SMacFrame {
  ASInt32 frameId;
  ASInt32 labelId;
  SMacFrame* next;
};

namespace {

constexpr ASInt16 kLastMenuId = 32764;
// Each conversion-failure alert shows at most once per process, counted separately for writing and
// for reading.
bool gWriteNoteShown = false;
bool gReadNoteShown = false;

template <typename T>
T* NewRecord() {
  // Every field starts at zero, so ids are 0 and next pointers are null until the caller links the
  // record into a list.
  T* r = static_cast<T*>(ASmallocWithException(sizeof(T)));
  std::memset(r, 0, sizeof *r);
  return r;
}

// Maps the caller's control id to a platform item index and returns 0 when there is no valid
// dialog or the index falls outside 1..count. With a map {1, 2, 7}, id 7 gives item 3. An id that
// is not in the map comes back unchanged, so id 5 means item 5 when the dialog has at least five
// items.
int16_t ItemOf(SMacDialogInfo* info, ASInt32 id) {
  if (!info || !PfIsValidDialog(info->dialog)) return 0;
  ASInt32 index = MapControlIdToInternal(info, id);
  return (index >= 1 && index <= PfCountDialogItems(info->dialog)) ? (int16_t)index : 0;
}

// Returning -1 for item 0 makes every Is*Kind predicate below answer false for an absent item,
// without a platform call.
ASInt32 KindOf(SMacDialogInfo* info, int16_t item) { return item ? PfGetDialogItemKind(info->dialog, item) : -1; }
// These predicates compare only the low seven bits of the kind, and a negative kind never matches.
bool IsTextKind(ASInt32 k) { return k >= 0 && ((k & 0x7F) == kMacStaticTextItem || (k & 0x7F) == kMacEditTextItem); }
bool IsEditKind(ASInt32 k) { return k >= 0 && (k & 0x7F) == kMacEditTextItem; }
bool IsStaticKind(ASInt32 k) { return k >= 0 && (k & 0x7F) == kMacStaticTextItem; }
bool IsUserKind(ASInt32 k) { return k >= 0 && (k & 0x7F) == kMacUserItem; }

// Gives the rectangle the item has when shown. A left edge past 8192 marks a hidden item, and that
// item is moved back by kPfHiddenItemOffset.
PfRect ShownRect(SMacDialogInfo* info, int16_t item) {
  PfRect r{};
  PfGetDialogItemRect(info->dialog, item, &r);
  if (r.left > 8192) PfOffsetRect(&r, -kPfHiddenItemOffset, 0);
  return r;
}

bool ItemHidden(SMacDialogInfo* info, int16_t item) {
  PfRect r{};
  PfGetDialogItemRect(info->dialog, item, &r);
  return r.left > 8192;
}

// Creates the text metric on the first conversion that needs it; it then stays on info for the
// dialog's life.
SMacTextMetricDesc* Metric(SMacDialogInfo* info) {
  if (!info->textMetric) info->textMetric = NewMacTextMetricDesc();
  return info->textMetric;
}

SMacPopupMenu* FindPopup(SMacDialogInfo* info, ASInt32 id) {
  for (SMacPopupMenu* p = info->popupMenuList; p; p = p->next)
    if (p->id == id) return p;
  return nullptr;
}

// Only a control item whose control is a pop-up button counts. Any other item gives null, so the
// menu functions silently ignore it.
PfControlRef PopupControl(SMacDialogInfo* info, ASInt32 id) {
  PfControlRef c = MacGetValidMenuControlHandle(info, id);
  return PfGetControlProcId(c) == kPfPopupButtonProc ? c : nullptr;
}

// The long edit-text road: the text-edit record works on the focus, so the
// target becomes the focus for the operation and the focus goes back after.
template <typename Op>
void WithFocus(SMacDialogInfo* info, ASInt32 id, Op op) {
  // start and end receive the old focus's selection so that it can be restored after op runs.
  ASInt32 start = -1, end = -1;
  ASInt32 focus = MacGetDialogFocusControlIdMapExt(info, &start, &end);
  bool moved = focus != id;
  if (moved) MacDialogSelectEditItemNoHighlight(info, id);
  op(MacGetDialogTextHandle(info));
  // Restoring goes through MacDialogSelectEditItemNoHighlightExt, which acts only on edit items. A
  // previous focus that was not an edit item is therefore not restored, and the target keeps the
  // focus.
  if (moved && focus >= 0) MacDialogSelectEditItemNoHighlightExt(info, focus, start, end);
}

void FrameDrawProc(PfDialogRef dialog, int16_t item);

}  // namespace

// Identity and mapping.

void MacInitDialogControlMap(SMacDialogInfo* info, ASInt32 count) {
  // Frees any previous map first, so calling again resets the mapping. A count below 1 leaves no
  // map, and ids then pass through as item indexes.
  if (!info) return;
  ASfree(info->controlMap);
  info->controlMap = nullptr;
  info->controlMapCount = 0;
  if (count < 1) return;
  info->controlMap = static_cast<ASInt32*>(ASmallocWithException(sizeof(ASInt32) * (size_t)count));
  // Starts as the identity map: count 3 gives {1, 2, 3} until MacDialogControlMapSetMapping
  // changes an entry.
  for (ASInt32 i = 0; i < count; ++i) info->controlMap[i] = i + 1;
  info->controlMapCount = count;
}

void MacDialogControlMapSetMapping(SMacDialogInfo* info, ASInt32 id, ASInt32 index) {
  // An index outside 1..controlMapCount is ignored. Duplicate ids are allowed, and
  // MapControlIdToInternal then resolves them to the highest index.
  if (!info || !info->controlMap || index < 1 || index > info->controlMapCount) return;
  info->controlMap[index - 1] = id;
}

ASInt32 MapControlIdFromInternal(SMacDialogInfo* info, ASInt32 index) {
  // An index outside the map passes through unchanged; for example, item 0 maps to 0.
  if (!info || !info->controlMap || index < 1 || index > info->controlMapCount) return index;
  return info->controlMap[index - 1];
}

ASInt32 MapControlIdToInternal(SMacDialogInfo* info, ASInt32 id) {
  if (!info || !info->controlMap || id < 0) return id;
  // Scans from the last index to the first, so when the same id sits at indexes 2 and 5, index 5
  // wins.
  for (ASInt32 i = info->controlMapCount; i >= 1; --i)
    if (info->controlMap[i - 1] == id) return i;
  return id;
}

// Text.

void MacDialogGetItemText(SMacDialogInfo* info, ASInt32 id, char* buffer, ASInt32 size) {
  // Once the buffer is usable it is emptied first, so every early return below leaves an empty
  // string.
  if (!buffer || size < 1) return;
  buffer[0] = 0;
  int16_t item = ItemOf(info, id);
  if (!item) return;
  ASInt32 kind = KindOf(info, item);
  if (IsTextKind(kind)) {
    PfGetDialogItemText(info->dialog, item, buffer, size);
    return;
  }
  PfControlRef c = MacGetValidControlHandle(info, id);
  if (!c) return;
  // Static-text controls hold their text as control data; other controls keep it as their title.
  if (PfControlAnswersTag(c, kPfControlStaticTextTextTag)) {
    size_t actual = 0;
    KScratch<1024> bytes((size_t)size);
    PfGetControlData(c, 0, kPfControlStaticTextTextTag, (size_t)size, bytes.data(), &actual);
    // n is clamped to size so that the copy never reads past the scratch bytes, even when actual
    // reports more.
    size_t n = std::min(actual, (size_t)size);
    PfUTF8CopyCut(buffer, (size_t)size, bytes.data(), n);
  } else {
    PfCopyControlTitleUTF8(c, buffer, size);
  }
}

void MacDialogSetItemText(SMacDialogInfo* info, ASInt32 id, const char* text) {
  int16_t item = ItemOf(info, id);
  if (!item) return;
  // A null text is treated as an empty string.
  if (!text) text = "";
  ASInt32 kind = KindOf(info, item);
  if (IsTextKind(kind)) {
    PfSetDialogItemText(info->dialog, item, text);
    if (PfGetDialogKeyboardFocusItem(info->dialog) == item && !ItemHidden(info, item)) {
      // The edit field shows a new text of the focus once it is hidden and
      // shown; a field that is hidden (or disabled) stays so.
      PfHideDialogItem(info->dialog, item);
      PfShowDialogItem(info->dialog, item);
    }
  } else if (PfControlRef c = MacGetValidControlHandle(info, id)) {
    if (PfControlAnswersTag(c, kPfControlStaticTextTextTag))
      PfSetControlData(c, 0, kPfControlStaticTextTextTag, std::strlen(text), text);
    else
      PfSetControlTitleUTF8(c, text);
  } else {
    // An item with neither a text kind nor a control is left unchanged and no redraw is requested.
    return;
  }
  info->needsRedraw = 1;
}

void MacDialogSetItemTextLong(SMacDialogInfo* info, ASInt32 id, const char* text) {
  int16_t item = ItemOf(info, id);
  if (!item) return;
  if (!text) text = "";
  size_t n = std::strlen(text);
  // Texts under 255 bytes, and every item that is not an edit item, take the short path. For
  // example, a 300-byte text goes into an edit field's text-edit record, but into a static item
  // through MacDialogSetItemText.
  if (n < 255 || !IsEditKind(KindOf(info, item))) {
    MacDialogSetItemText(info, id, text);
    return;
  }
  WithFocus(info, id, [&](PfTEHandle te) { PfTESetText(te, text, (int32_t)n); });
  info->needsRedraw = 1;
}

// Reads the short way first. Only when the item is an edit item and that result is 255 bytes or
// longer is the buffer overwritten from the text-edit record.
void MacDialogGetItemTextLong(SMacDialogInfo* info, ASInt32 id, char* buffer, ASInt32 size) {
  MacDialogGetItemText(info, id, buffer, size);
  if (!buffer || size < 1) return;
  int16_t item = ItemOf(info, id);
  if (!item || !IsEditKind(KindOf(info, item)) || std::strlen(buffer) < 255) return;
  WithFocus(info, id, [&](PfTEHandle te) {
    PfUTF8CopyCut(buffer, (size_t)size, PfTEGetText(te), (size_t)PfTEGetTextLength(te));
  });
}

// Replaces a static-text item with a static-text control that has the same text and visibility and
// is placed at the item's shown rectangle. Any other kind is left alone. Afterwards
// MacGetValidControlHandle finds the control, which is why the UTF-8, enable and tooltip paths
// call this first.
void ConvertTextToControl(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  ASInt32 kind = KindOf(info, item);
  if (!IsStaticKind(kind)) return;
  char text[300];
  PfGetDialogItemText(info->dialog, item, text, sizeof text);
  bool hidden = ItemHidden(info, item);
  PfRect r = ShownRect(info, item);
  PfControlRef c = PfNewControl(PfGetDialogWindow(info->dialog), r, "", !hidden, 0, 0, 0, kPfStaticTextProc, 0);
  if (!c) return;
  PfSetControlData(c, 0, kPfControlStaticTextTextTag, std::strlen(text), text);
  PfSetDialogItemControl(info->dialog, item, c, true);
  // The item's kind becomes a control item and keeps only the disabled flag of the old kind.
  PfSetDialogItemKind(info->dialog, item, (uint8_t)(kMacControlItem | (kind & kMacItemDisabled)));
}

void MacDialogSetItemTextUTF8(SMacDialogInfo* info, ASInt32 id, const char* utf8) {
  if (!ItemOf(info, id)) return;
  if (!utf8) utf8 = "";
  // Preferred path: turn the item into a control and hand it a platform string. The local-encoding
  // fallback below runs only when the string cannot be made or no control results.
  if (PfStringRef s = PfStringCreateWithUTF8(utf8, -1)) {
    ConvertTextToControl(info, id);
    PfControlRef c = MacGetValidControlHandle(info, id);
    if (c) {
      if (PfControlAnswersTag(c, kPfControlStaticTextCFStringTag)) {
        PfSetControlData(c, 0, kPfControlStaticTextCFStringTag, sizeof s, &s);
        info->needsRedraw = 1;
      } else {
        PfSetControlTitleUTF8(c, utf8);
      }
    }
    PfStringRelease(s);
    // Returns only when a control took the text; otherwise it falls through to the fallback.
    if (c) return;
  }
  KScratch<4096> local(4096);
  // The fallback converts into a 4096-byte local buffer and then writes through
  // MacDialogSetItemTextLong, so long edit texts still reach the text-edit record.
  if (!MacTextMetricConvertToLocalEncodingTerm(Metric(info), utf8, local.data(), 4096, kMacTextFlagUTF8)) {
    if (!gWriteNoteShown) {
      gWriteNoteShown = true;
      AVAlertNote("Internal error, UTF-8 conversion failed.");
    }
    return;
  }
  MacDialogSetItemTextLong(info, id, local.data());
}

void MacDialogGetItemTextUTF8(SMacDialogInfo* info, ASInt32 id, char* buffer, ASInt32 size) {
  if (!buffer || size < 1) return;
  buffer[0] = 0;
  if (!ItemOf(info, id)) return;
  ConvertTextToControl(info, id);
  if (PfControlRef c = MacGetValidControlHandle(info, id)) {
    PfStringRef s = nullptr;
    // A control without the string tag has its title copied into a new string, which is released
    // below like the fetched one.
    if (PfControlAnswersTag(c, kPfControlStaticTextCFStringTag))
      PfGetControlData(c, 0, kPfControlStaticTextCFStringTag, sizeof s, &s, nullptr);
    else
      s = PfStringCreateWithUTF8(PfGetControlTitleUTF8(c), -1);
    if (s) {
      PfStringCopyUTF8(s, buffer, size);
      PfStringRelease(s);
      return;
    }
  }
  // The local read buffer is four times the caller's size; size 100 reads up to 400 local bytes
  // before conversion.
  size_t bytes = (size_t)size * 4;
  KScratch<4096> local(bytes);
  MacDialogGetItemTextLong(info, id, local.data(), (ASInt32)bytes);
  // On a failed conversion the caller gets an empty string, and the alert appears once per
  // process.
  if (!MacTextMetricConvertFromLocalEncodingTerm(Metric(info), local.data(), buffer, size, kMacTextFlagUTF8)) {
    buffer[0] = 0;
    if (!gReadNoteShown) {
      gReadNoteShown = true;
      AVAlertNote("Internal error, UTF-8 conversion failed.");
    }
  }
}

// Check boxes, state and focus.

namespace {

// Accepts check-box and radio items, and any control that answers the bevel button behaviour tag.
// Other items give null, so checking and unchecking them does nothing.
PfControlRef CheckableControl(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  ASInt32 kind = KindOf(info, item) & 0x7F;
  PfControlRef c = PfGetDialogItemControl(info->dialog, item);
  if (!c) return nullptr;
  if (kind == kMacCheckItem || kind == kMacRadioItem) return c;
  return PfControlAnswersTag(c, kPfControlBevelButtonBehaviorTag) ? c : nullptr;
}

}  // namespace

void MacDialogItemCheckIf(SMacDialogInfo* info, ASInt32 id, ASBool on) {
  if (PfControlRef c = CheckableControl(info, id)) PfSetControlValue(c, on ? 1 : 0);
}

ASBool MacDialogItemIsChecked(SMacDialogInfo* info, ASInt32 id) {
  PfControlRef c = CheckableControl(info, id);
  // Any nonzero control value counts as checked.
  return c && PfGetControlValue(c) != 0;
}

void MacDialogHandleCheckBox(SMacDialogInfo* info, ASInt32 id, SMacControlHitInfo* hit, ASInt32 wanted) {
  if (!hit) {
    AVAlertNote("Internal error, please report: lParam NULL");
    return;
  }
  // Toggles id only when the hit came from the control wanted. The item toggled is id, not
  // hit->id.
  if (hit->id == wanted) MacDialogItemCheckIf(info, id, !MacDialogItemIsChecked(info, id));
}

// Tries in order: an existing control; a static text converted to a control; an edit item, which
// is activated or deactivated; and finally showing or hiding the item. For example, disabling a
// plain user item hides it.
void MacControlEnableIf(SMacDialogInfo* info, ASInt32 id, ASBool on) {
  int16_t item = ItemOf(info, id);
  if (!item) return;
  PfControlRef c = MacGetValidControlHandle(info, id);
  if (!c) {
    ConvertTextToControl(info, id);
    c = MacGetValidControlHandle(info, id);
  }
  if (!c && IsEditKind(KindOf(info, item))) {
    PfActivateDialogItem(info->dialog, item, on != 0);
    info->needsRedraw = 1;
    return;
  }
  if (!c) {
    MacControlShowIf(info, id, on);
    return;
  }
  // Disabled controls get the inactive hilite; MacControlIsEnabled reads that same value back.
  PfHiliteControl(c, on ? 0 : kPfInactiveHilite);
  // Bevel buttons also carry the disabled flag in their item kind. Enabling clears it and
  // disabling sets it.
  if (PfControlAnswersTag(c, kPfControlBevelButtonBehaviorTag)) {
    ASInt32 kind = KindOf(info, item);
    PfSetDialogItemKind(info->dialog, item, (uint8_t)(on ? (kind & ~kMacItemDisabled) : (kind | kMacItemDisabled)));
  }
  info->needsRedraw = 1;
}

ASBool MacControlIsEnabled(SMacDialogInfo* info, ASInt32 id) {
  PfControlRef c = MacGetValidControlHandle(info, id);
  return c && PfGetControlHilite(c) != kPfInactiveHilite;
}

ASBool MacDialogItemIsEnabled(SMacDialogInfo* info, ASInt32 id) {
  // Controls answer by hilite and inactive edit items answer false. Otherwise visibility stands in
  // for enabled, matching the show/hide fallback in MacControlEnableIf.
  if (MacGetValidControlHandle(info, id)) return MacControlIsEnabled(info, id);
  if (IsEditKind(KindOf(info, ItemOf(info, id))) && !PfIsDialogItemActive(info->dialog, ItemOf(info, id))) return 0;
  return MacDialogItemIsVisible(info, id);
}

void MacControlShowIf(SMacDialogInfo* info, ASInt32 id, ASBool on) {
  int16_t item = ItemOf(info, id);
  if (!item) return;
  // The list-box hooks run after showing and before hiding, so a list box sees its item's
  // rectangle in its shown place both times.
  if (on) {
    PfShowDialogItem(info->dialog, item);
    MacListBoxHandledPostShow(info, id);
  } else {
    MacListBoxHandledPreHide(info, id);
    PfHideDialogItem(info->dialog, item);
  }
  info->needsRedraw = 1;
}

ASBool MacDialogItemIsVisible(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  return item && !ItemHidden(info, item);
}

void MacDialogSelectEditItemNoHighlightExt(SMacDialogInfo* info, ASInt32 id, ASInt32 start, ASInt32 end) {
  int16_t item = ItemOf(info, id);
  if (!IsEditKind(KindOf(info, item))) return;
  // Selecting an empty range moves the keyboard focus to the item. A start of 0 or above then
  // applies the given range to the text-edit record, while -1 keeps the empty selection.
  PfSelectDialogItemText(info->dialog, item, 0, 0);
  if (start >= 0) PfTESetSelect(MacGetDialogTextHandle(info), start, end);
}

void MacDialogSelectEditItem(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  // An end of 32767 selects the whole text.
  if (IsEditKind(KindOf(info, item))) PfSelectDialogItemText(info->dialog, item, 0, 32767);
}

void MacDialogSelectEditItemNoHighlight(SMacDialogInfo* info, ASInt32 id) {
  MacDialogSelectEditItemNoHighlightExt(info, id, -1, -1);
}

ASInt32 MacGetDialogFocusControlIdMapExt(SMacDialogInfo* info, ASInt32* start, ASInt32* end) {
  // start and end stay -1 unless the focus is an edit item. The id is -1 when there is no valid
  // dialog or no focus.
  if (start) *start = -1;
  if (end) *end = -1;
  if (!info || !PfIsValidDialog(info->dialog)) return -1;
  int16_t focus = PfGetDialogKeyboardFocusItem(info->dialog);
  if (focus < 1) return -1;
  if (IsEditKind(PfGetDialogItemKind(info->dialog, focus))) {
    int32_t s = 0, e = 0;
    PfTEGetSelect(MacGetDialogTextHandle(info), &s, &e);
    if (start) *start = s;
    if (end) *end = e;
  }
  return MapControlIdFromInternal(info, focus);
}

PfControlRef MacGetValidControlHandle(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  ASInt32 kind = KindOf(info, item);
  // Only kinds with the 4 bit set yield the item's control; a missing item (kind -1) gives null.
  if (kind < 0 || !(kind & 4)) return nullptr;
  return PfGetDialogItemControl(info->dialog, item);
}

ASInt32 MacGetValidDialogTextItemHandle(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  ASInt32 kind = KindOf(info, item);
  // Returns the item index rather than a handle: the item counts when its kind shares any bit with
  // the static or edit text kinds, and 0 otherwise.
  return (kind >= 0 && (kind & (kMacStaticTextItem | kMacEditTextItem))) ? item : 0;
}

PfControlRef MacGetValidMenuControlHandle(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  ASInt32 kind = KindOf(info, item);
  // Only an exact control-item kind, in the low seven bits, counts here.
  if (kind < 0 || (kind & 0x7F) != kMacControlItem) return nullptr;
  return PfGetDialogItemControl(info->dialog, item);
}

// Pop-up menus.

void MacMenuUpdateStart(SMacDialogInfo* info, ASInt32 id) {
  // Every call must be paired with MacMenuUpdateComplete. This call sets menuUpdating, drops any
  // pending selection and makes the plug-in's resource file current; Complete undoes these. Only
  // the first call for an id builds the pop-up; later calls just reopen the update.
  int16_t item = ItemOf(info, id);
  if (!item) return;
  info->menuUpdating = 1;
  info->pendingMenuSel = -1;
  info->savedResFile = PfCurResFile();
  if (gMacPluginResFile > 0) PfUseResFile(gMacPluginResFile);
  if (FindPopup(info, id)) return;
  ASInt32 menuId = gFixMenuId;
  while (menuId <= kLastMenuId && PfGetMenuHandle((int16_t)menuId)) ++menuId;
  // When every id is taken, the item stays unchanged. The update state above is still set, so
  // Complete is still needed to restore the resource file.
  if (menuId > kLastMenuId) {
    AVAlertNote("Internal error: no more menus!");
    return;
  }
  PfMenuRef menu = PfNewMenu((int16_t)menuId, "");
  PfRect r = ShownRect(info, item);
  PfInsertMenu(menu, -1);
  PfControlRef c = PfNewControl(PfGetDialogWindow(info->dialog), r, "", true, 0, menuId, 0, kPfPopupButtonProc, 0);
  ASInt32 kind = KindOf(info, item);
  PfHideDialogItem(info->dialog, item);
  PfSetDialogItemRect(info->dialog, item, r);
  PfSetDialogItemControl(info->dialog, item, c, true);
  PfSetDialogItemKind(info->dialog, item, (uint8_t)(kMacControlItem | (kind & kMacItemDisabled)));
  // The record goes to the front of the list; FindPopup then stops later calls for this id from
  // building a second menu.
  SMacPopupMenu* rec = NewRecord<SMacPopupMenu>();
  rec->id = id;
  rec->menuId = (ASInt16)menuId;
  rec->next = info->popupMenuList;
  info->popupMenuList = rec;
}

void MacMenuUpdateComplete(SMacDialogInfo* info, ASInt32 id) {
  int16_t item = ItemOf(info, id);
  if (!item) return;
  // Moves the pop-up control to the item's shown position and hides it again if the item is
  // hidden. The item's rectangle then becomes the control's bounds.
  if (PfControlRef c = PopupControl(info, id)) {
    PfRect r = ShownRect(info, item);
    PfMoveControl(c, r.left, r.top);
    PfRect bounds;
    PfGetControlBounds(c, &bounds);
    bool hidden = ItemHidden(info, item);
    if (hidden) {
      PfOffsetRect(&bounds, kPfHiddenItemOffset, 0);
      PfHideControl(c);
    }
    PfSetDialogItemRect(info->dialog, item, bounds);
  }
  info->menuUpdating = 0;
  // A selection set while the update was open is applied now; when several were set, only the last
  // is applied.
  if (info->pendingMenuSel >= 0) MacMenuSetCurSel(info, id, info->pendingMenuSel);
  info->pendingMenuSel = -1;
  // The resource file is restored only when one was saved; 0 leaves the current file alone.
  if (info->savedResFile) PfUseResFile(info->savedResFile);
  info->savedResFile = 0;
  info->needsRedraw = 1;
}

void MacMenuClear(SMacDialogInfo* info, ASInt32 id) {
  PfControlRef c = PopupControl(info, id);
  if (!c) return;
  PfMenuRef m = PfGetControlPopupMenu(c);
  // Removes every menu item, sets the count to 0 and drops the data attached to this pop-up, so
  // indexes start again at 0.
  PfDeleteMenuItems(m, 1, PfCountMenuItems(m));
  PfSetControlMaximum(c, 0);
  MacMenuClearDataForMenu(info, id);
}

ASInt32 MacMenuAddItem(SMacDialogInfo* info, ASInt32 id, const char* text) {
  PfControlRef c = PopupControl(info, id);
  PfMenuRef m = PfGetControlPopupMenu(c);
  if (!m) return 0;
  // Returns the zero-based index of the new item, which is the count after the append minus 1; the
  // third item gives 2. The control maximum is kept equal to the count so that MacMenuCountItems
  // can read it.
  ASInt32 count = PfAppendMenuItemTextUTF8(m, text ? text : "");
  PfSetControlMaximum(c, count);
  return count - 1;
}

ASInt32 MacMenuAddItemUTF8(SMacDialogInfo* info, ASInt32 id, const char* utf8) {
  // A null or invalid UTF-8 text adds a placeholder item instead, so the menu's indexes stay in
  // step with the caller's list.
  if (!utf8 || !PfUTF8IsValid(utf8, std::strlen(utf8))) return MacMenuAddItem(info, id, "Bad UTF-8 string!");
  return MacMenuAddItem(info, id, utf8);
}

ASInt32 MacMenuCountItems(SMacDialogInfo* info, ASInt32 id) {
  PfControlRef c = PopupControl(info, id);
  // The count comes from the control maximum, so MacMenuSetItemCount can change it without
  // touching the menu items.
  return c ? PfGetControlMaximum(c) : 0;
}

// Indexes are zero-based while control values are one-based: index 0 sets value 1. During an
// update the index is only remembered until MacMenuUpdateComplete applies it.
void MacMenuSetCurSel(SMacDialogInfo* info, ASInt32 id, ASInt32 index) {
  if (!info) return;
  if (info->menuUpdating) {
    info->pendingMenuSel = index;
    return;
  }
  if (PfControlRef c = PopupControl(info, id)) {
    PfSetControlValue(c, index + 1);
    info->needsRedraw = 1;
  }
}

ASInt32 MacMenuGetCurSel(SMacDialogInfo* info, ASInt32 id) {
  PfControlRef c = PopupControl(info, id);
  // A missing pop-up gives -1, and so does a control value of 0.
  return c ? PfGetControlValue(c) - 1 : -1;
}

void MacMenuAttachData(SMacDialogInfo* info, ASInt32 id, ASInt32 index, intptr_t data) {
  // Id 0 marks free records, so it cannot be attached.
  if (!info || id == 0) return;
  SMacMenuData* freeRec = nullptr;
  for (SMacMenuData* r = info->menuDataList; r; r = r->next) {
    // Frees any record that already holds this pair, so a repeated pair replaces its old value;
    // the next loop may reuse the same record.
    if (r->id == id && r->index == index) r->id = 0;
  }
  for (SMacMenuData* r = info->menuDataList; r; r = r->next) {
    if (r->id == 0) {
      freeRec = r;
      break;
    }
  }
  // New records are allocated only when no free one exists, and they go to the list front.
  if (!freeRec) {
    freeRec = NewRecord<SMacMenuData>();
    freeRec->next = info->menuDataList;
    info->menuDataList = freeRec;
  }
  freeRec->id = id;
  freeRec->index = index;
  freeRec->data = data;
}

intptr_t MacMenuGetAttachedData(SMacDialogInfo* info, ASInt32 id, ASInt32 index) {
  if (!info || id == 0) return -1;
  for (SMacMenuData* r = info->menuDataList; r; r = r->next)
    if (r->id == id && r->index == index) return r->data;
  // -1 is returned when nothing is attached, so attached data of -1 cannot be told apart from no
  // data.
  return -1;
}

void MacMenuClearDataForMenu(SMacDialogInfo* info, ASInt32 id) {
  if (!info || id == 0) return;
  // Records are only marked free, not freed; MacMenuAttachData reuses them.
  for (SMacMenuData* r = info->menuDataList; r; r = r->next)
    if (r->id == id) r->id = 0;
}

void MacMenuSetItemCount(SMacDialogInfo* info, ASInt32 id, ASInt32 count) {
  if (PfControlRef c = PopupControl(info, id)) PfSetControlMaximum(c, count);
}

PfMenuRef MacMenuGetMenuHandle(SMacDialogInfo* info, ASInt32 id) { return PfGetControlPopupMenu(PopupControl(info, id)); }

// Buttons, tooltips, frames and caption.

ASBool MacButtonMakeBevel(SMacDialogInfo* info, ASInt32 id) {
  // Replaces a push-button item's control with a bevel button that has the same bounds, title,
  // visibility and hilite. It returns 0 for any other item and for a button without a control.
  int16_t item = ItemOf(info, id);
  ASInt32 kind = KindOf(info, item);
  PfControlRef old = PfGetDialogItemControl(info->dialog, item);
  if (kind < 0 || (kind & 0x7F) != kMacButtonItem || !old) return 0;
  PfRect r;
  PfGetControlBounds(old, &r);
  PfControlRef c = PfNewControl(PfGetDialogWindow(info->dialog), r, PfGetControlTitleUTF8(old),
                                PfIsControlVisible(old), 0, 0, 1, kPfBevelButtonProc, 0);
  if (!c) return 0;
  PfHiliteControl(c, PfGetControlHilite(old));
  PfSetDialogItemControl(info->dialog, item, c, true);
  PfSetDialogItemKind(info->dialog, item, (uint8_t)(kMacControlItem | (kind & kMacItemDisabled)));
  info->needsRedraw = 1;
  return 1;
}

ASBool MacButtonMakeRoundedBevel(SMacDialogInfo* info, ASInt32 id) {
  if (!MacButtonMakeBevel(info, id)) return 0;
  // Only the modern desktop interface gets the rounded kind. Elsewhere the button stays a plain
  // bevel, yet the call still returns 1.
  if (MacIsUnderOSX()) {
    ASInt16 kind = 15;
    PfSetControlData(MacGetValidControlHandle(info, id), 0, kPfControlBevelButtonKindTag, sizeof kind, &kind);
  }
  return 1;
}

void MacSetToolTipUtf8(SMacDialogInfo* info, ASInt32 id, const char* utf8) {
  // Only controls carry help tags, so a static text is converted to a control first. A null or
  // invalid UTF-8 text sets no tag.
  if (!utf8 || !PfUTF8IsValid(utf8, std::strlen(utf8)) || !ItemOf(info, id)) return;
  ConvertTextToControl(info, id);
  if (PfControlRef c = MacGetValidControlHandle(info, id)) PfSetControlHelpTagUTF8(c, utf8, kPfHelpTagSideDefault);
}

void MacFrameCreate(SMacDialogInfo* info, ASInt32 frameId, ASInt32 labelId) {
  int16_t item = ItemOf(info, frameId);
  // Only user items can become frames. A frame id that is already registered is ignored, so its
  // first label stays.
  if (!IsUserKind(KindOf(info, item))) return;
  for (SMacFrame* f = info->frameList; f; f = f->next)
    if (f->frameId == frameId) return;
  PfSetDialogItemProc(info->dialog, item, FrameDrawProc);
  SMacFrame* f = NewRecord<SMacFrame>();
  f->frameId = frameId;
  f->labelId = labelId;
  f->next = info->frameList;
  info->frameList = f;
}

void MacFrameCreateWithGroupLabelControl(SMacDialogInfo* info, ASInt32 frameId, ASInt32 labelId) {
  MacFrameCreate(info, frameId, labelId);
}

void MacMarkGroup(SMacDialogInfo* info, ASInt32 id) {
  if (int16_t item = ItemOf(info, id)) PfSetDialogItemGroup(info->dialog, item, true);
}

void MacMarkRadioGroup(SMacDialogInfo* info, ASInt32 id, ASUns32 group) {
  if (int16_t item = ItemOf(info, id)) PfSetDialogItemRadioGroup(info->dialog, item, group);
}

namespace {

// Puts an item (hidden or shown) at its shown rectangle r, its control with it.
void SetShownRect(SMacDialogInfo* info, int16_t item, PfRect r) {
  // The hidden offset is applied again, so an item that was hidden stays hidden at its new place.
  if (ItemHidden(info, item)) PfOffsetRect(&r, kPfHiddenItemOffset, 0);
  PfSetDialogItemRect(info->dialog, item, r);
  if (PfControlRef c = PfGetDialogItemControl(info->dialog, item)) PfSetControlBounds(c, r);
}

bool IsPushButton(SMacDialogInfo* info, int16_t item) {
  PfControlRef c = PfGetDialogItemControl(info->dialog, item);
  return c && PfGetControlProcId(c) == kPfPushButProc;
}

// Containment is inclusive: two equal rectangles each hold the other.
bool Holds(const PfRect& outer, const PfRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

void MacWidenItemForText(SMacDialogInfo* info, ASInt32 id, ASInt32 labelId, ASInt32 width, ASInt32 lineHeight,
                         ASInt32 margin) {
  constexpr ASInt32 kGap = 8;
  const int16_t item = ItemOf(info, id);
  // Widens the label, or the item itself when labelId is below 1, until it reaches own.left +
  // width.
  const int16_t shown = labelId >= 1 ? ItemOf(info, labelId) : item;
  if (!item || !shown || width <= 0) return;
  const PfRect own = ShownRect(info, item);
  const PfRect r = ShownRect(info, shown);
  const ASInt32 need = own.left + width;
  // Returns when the label is already wide enough or is at least two lines tall. For example, with
  // own.left 20 and width 300 the need is 320, so a label whose right edge is 200 and which is one
  // line tall gets widened.
  if (r.right >= need || PfRectHeight(r) >= 2 * lineHeight) return;
  PfWindowRef window = PfGetDialogWindow(info->dialog);
  PfRect content{};
  PfGetWindowBounds(window, kPfWindowContentRgn, &content);
  const ASInt32 edge = PfRectWidth(content) - margin;
  const int16_t count = PfCountDialogItems(info->dialog);
  // The room ends at the first item to the right on the same rows (shown or
  // not: a hidden one shows in its place later), else at the window's edge.
  ASInt32 limit = std::max(edge, r.right);
  bool byItem = false;
  for (int16_t j = 1; j <= count; ++j) {
    if (j == item || j == shown || PfDialogItemIsGroup(info->dialog, j)) continue;
    const PfRect o = ShownRect(info, j);
    // Skips empty rectangles, groups and boxes that enclose the label, items on other rows, and
    // items that start left of the label's right edge.
    if (PfEmptyRect(o) || Holds(o, r) || o.top >= r.bottom || o.bottom <= r.top || o.left < r.right) continue;
    if (o.left - kGap < limit) {
      // The limit never drops below the label's current right edge, so a close neighbour can stop
      // growth but never shrinks the label.
      limit = std::max(o.left - kGap, r.right);
      byItem = true;
    }
  }
  ASInt32 grow = 0;
  // Only modal dialogs with no item in the way grow the window, and only up to the screen width
  // minus 20. For example, need 320 with edge 290 (content 300, margin 10) on a 1024-wide screen
  // gives grow min(30, 704) = 30 and a limit of 320.
  if (!byItem && need > edge && info->modal) {
    const ASInt32 maxW = PfRectWidth(MacGetScreenBoundsForActiveAVDoc()) - 20;
    grow = std::max<ASInt32>(std::min(need - edge, maxW - PfRectWidth(content)), 0);
    limit = edge + grow;
  }
  const ASInt32 right = std::min(need, limit);
  // Returns when nothing would be gained.
  if (right <= r.right) return;
  if (grow > 0) {
    // What stood at the right edge keeps to it: a box across the window
    // widens, anything else moves along.
    const ASInt32 oldEdge = PfRectWidth(content) - margin;
    // Indexed by item number, hence count + 1 entries, because items start at 1.
    std::vector<bool> moved((size_t)count + 1, false);
    std::vector<PfRect> movedButtons;  // where they stood
    for (int16_t j = 1; j <= count; ++j) {
      if (j == item || j == shown) continue;
      PfRect o = ShownRect(info, j);
      // Items whose right edge lies from 2 left of the old edge to margin past it count as
      // standing at the edge; with oldEdge 290 and margin 10, that is 288 through 300.
      if (PfEmptyRect(o) || o.right < oldEdge - 2 || o.right > oldEdge + margin) continue;
      // Items starting at or left of the label widen, and items further right shift by grow.
      if (o.left <= r.left) {
        o.right += grow;
      } else {
        if (IsPushButton(info, j)) movedButtons.push_back(o);
        moved[(size_t)j] = true;
        PfOffsetRect(&o, grow, 0);
      }
      SetShownRect(info, j, o);
    }
    // A row of buttons goes along whole, keeping its gaps: each button close
    // to the left of one that moved moves too.
    constexpr ASInt32 kRowGap = 40;
    // The size is read on every pass so that buttons appended inside the loop are visited too,
    // letting a whole row move in a chain. m is a copy because push_back may reallocate the
    // vector.
    for (size_t k = 0; k < movedButtons.size(); ++k) {
      const PfRect m = movedButtons[k];
      for (int16_t j = 1; j <= count; ++j) {
        if (moved[(size_t)j] || j == item || j == shown || !IsPushButton(info, j)) continue;
        PfRect o = ShownRect(info, j);
        // A button joins the row when it overlaps vertically and its right edge lies at most 40
        // left of the moved button's left edge.
        if (o.bottom <= m.top || o.top >= m.bottom || o.right > m.left || m.left - o.right > kRowGap) continue;
        moved[(size_t)j] = true;
        movedButtons.push_back(o);
        PfOffsetRect(&o, grow, 0);
        SetShownRect(info, j, o);
      }
    }
    // The window grows by grow and keeps its height.
    PfSizeWindow(window, PfRectWidth(content) + grow, PfRectHeight(content));
    // Grown past the desktop's edge, it moves back onto it: its buttons stay in reach.
    PfKeepWindowsOnDesktop();
  }
  // The groups around the text widen with it, keeping their inset.
  for (int16_t j = 1; j <= count; ++j) {
    if (j == item || j == shown) continue;
    PfRect o = ShownRect(info, j);
    if (!PfDialogItemIsGroup(info->dialog, j) || !Holds(o, r)) continue;
    if (o.right < right + kGap) {
      o.right = right + kGap;
      SetShownRect(info, j, o);
    }
  }
  // The label keeps its left, top and bottom edges, and only its right edge moves.
  PfRect wide = r;
  wide.right = right;
  SetShownRect(info, shown, wide);
  info->needsRedraw = 1;
}

namespace {

void FrameDrawProc(PfDialogRef dialog, int16_t item) {
  // The frame record is found through the dialog handle. A dialog the engine no longer knows, or
  // an item that is not a registered frame, draws nothing.
  SMacDialogInfo* info = MacFindActiveDialogFromHandle(dialog);
  if (!info) return;
  ASInt32 id = MapControlIdFromInternal(info, item);
  SMacFrame* frame = nullptr;
  for (SMacFrame* f = info->frameList; f; f = f->next)
    if (f->frameId == id) frame = f;
  if (!frame) return;
  PfRect r{};
  PfGetDialogItemRect(dialog, item, &r);
  // Hidden frames draw nothing.
  if (r.left > kPfHiddenItemOffset) return;
  // The frame is drawn one pixel outside the item's rectangle.
  PfInsetRect(&r, -1, -1);
  if (MacIsUnderOSX()) {
    // The pen is saved and restored so that the gray colour and pen size do not carry over into
    // later drawing.
    PfPenState saved;
    PfGetPenState(&saved);
    PfPenSize(1, 1);
    PfRGBForeColor(PfRGBColor{0xCCCC, 0xCCCC, 0xCCCC});
    PfFrameRoundRect(r, 12, 12);
    PfSetPenState(&saved);
  } else {
    PfFrameRect(r);
  }
  if (frame->labelId >= 1) {
    // The label control is drawn after the frame so that it sits on top of the frame line.
    if (PfControlRef label = MacGetValidControlHandle(info, frame->labelId)) PfDrawOneControl(label);
  }
}

}  // namespace

void MacDialogSetCaptionUTF8(SMacDialogInfo* info, const char* utf8) {
  if (info && info->dialog) PfSetWindowTitleUTF8(PfGetDialogWindow(info->dialog), utf8);
}

void PaintButtonAsInverted(SMacDialogInfo* info, ASInt32 id, ASBool on) {
  PfControlRef c = MacGetValidControlHandle(info, id);
  // Only push buttons respond: on shows the pressed hilite, and off sets the hilite to 0.
  if (c && PfGetControlProcId(c) == kPfPushButProc) PfHiliteControl(c, on ? kPfButtonPart : 0);
}

// Geometry.

namespace {

// Returns an empty rectangle without a dialog. A modeless dialog in a host window reports the host
// window's frame; a modal dialog reports its window's content bounds.
PfRect DialogRect(SMacDialogInfo* info) {
  PfRect r{};
  if (!info || !info->dialog) return r;
  if (!info->modal && info->avWindow) {
    AVRect f;
    AVWindowGetFrame(info->avWindow, &f);
    return PfSetRect(f.left, f.top, f.right, f.bottom);
  }
  PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowContentRgn, &r);
  return r;
}

}  // namespace

void MacGetDialogSize(SMacDialogInfo* info, ASInt32* width, ASInt32* height) {
  PfRect r = DialogRect(info);
  if (width) *width = PfRectWidth(r);
  if (height) *height = PfRectHeight(r);
}

void MacGetDialogPos(SMacDialogInfo* info, ASInt32* x, ASInt32* y) {
  PfRect r = DialogRect(info);
  if (x) *x = r.left;
  if (y) *y = r.top;
}

void MacSetDialogPos(SMacDialogInfo* info, ASInt32 x, ASInt32 y) {
  if (!info || !info->dialog) return;
  PfWindowRef w = PfGetDialogWindow(info->dialog);
  // Keeps the top below the menu bar and the title bar; with a 22-pixel menu bar and a 22-pixel
  // title bar the top is at least 44.
  ASInt32 top = std::max(y, PfWindowTitleBarHeight(w) + PfMenuBarHeight());
  PfRect frame;
  PfGetWindowBounds(w, kPfWindowStructureRgn, &frame);
  // Moves the structure rectangle so that its top-left lands at (x, top) and its size is
  // unchanged.
  PfOffsetRect(&frame, x - frame.left, top - frame.top);
  PfSetWindowBounds(w, kPfWindowStructureRgn, frame);
  // A modeless dialog's host window frame follows the move.
  if (!info->modal && info->avWindow) {
    AVRect f{frame.left, frame.top, frame.right, frame.bottom};
    AVWindowSetFrame(info->avWindow, &f);
  }
}

PfRect MacGetScreenBoundsFromPoint(PfPoint point) {
  // A point on no screen falls back to screen 0.
  ASInt32 screen = PfScreenFromPoint(point);
  if (screen < 0) screen = 0;
  PfRect bounds{}, clipped{};
  PfScreenGetBounds(screen, &bounds);
  // The screen's bounds are clipped to the desktop, or replaced by the desktop bounds when they do
  // not overlap it. On the modern desktop they are further clipped to the screen's available area.
  if (!PfSectRect(bounds, PfDesktopBounds(), &clipped)) clipped = PfDesktopBounds();
  if (MacIsUnderOSX()) {
    PfRect available{}, inner{};
    PfScreenGetAvailableBounds(screen, &available);
    if (PfSectRect(clipped, available, &inner)) clipped = inner;
  }
  return clipped;
}

PfRect MacGetScreenBoundsForActiveAVDoc() {
  // Starts at the main screen's top-left. With an active document window it moves 3 pixels inside
  // that window's top-left, so the point lies within the window.
  PfPoint at{0, 0};
  PfRect main{};
  PfScreenGetBounds(0, &main);
  at = PfPoint{main.left, main.top};
  if (AVDoc doc = AVAppGetActiveDoc()) {
    if (AVWindow win = AVDocGetAVWindow(doc)) {
      AVRect f;
      AVWindowGetFrame(win, &f);
      at = PfPoint{f.left + 3, f.top + 3};
    }
  }
  return MacGetScreenBoundsFromPoint(at);
}

// Click and key mapping of modeless dialogs.

ASInt32 ModelessDialogSelectMap(SMacDialogInfo* info, const PfEvent* event, ASInt32* id) {
  // Returns 1 with the hit control id when the event acts on an enabled item, and 0 with id 0
  // otherwise.
  if (id) *id = 0;
  if (!info || !event || !PfIsValidDialog(info->dialog)) return 0;
  PfDialogRef d = info->dialog;
  PfWindowRef w = PfGetDialogWindow(d);
  if (event->what == kPfMouseDown) {
    PfPoint local = PfGlobalToLocal(w, event->where);
    PfDialogClicked(d);
    int16_t item = PfFindDialogItem(d, local);
    ASInt32 hitId = MapControlIdFromInternal(info, item);
    // Item 0, or an item that maps to an id below 1, is not reported.
    if (item < 1 || hitId < 1) return 0;
    ASInt32 kind = PfGetDialogItemKind(d, item);
    // Items with the disabled flag, inactive controls and clicks the control tracking does not
    // confirm all give 0.
    if (kind & kMacItemDisabled) return 0;
    if (PfControlRef c = PfGetDialogItemControl(d, item)) {
      if (PfGetControlHilite(c) == kPfInactiveHilite) return 0;
      if (!PfTrackControl(c, local)) return 0;
    } else if (IsEditKind(kind)) {
      if (PfGetDialogKeyboardFocusItem(d) != item) MacDialogSelectEditItem(info, hitId);
      // Clicking an edit item focuses it first; shift extends the existing selection.
      PfTEClick(local, (event->modifiers & kPfShiftKey) != 0, MacGetDialogTextHandle(info));
    }
    if (id) *id = hitId;
    return 1;
  }
  if (event->what != kPfKeyDown && event->what != kPfAutoKey) return 0;
  int16_t pressed = 0;
  // The platform handles navigation keys first and names the item they pressed.
  if (PfDialogNavigationKey(d, *event, &pressed)) {
    ASInt32 pressedId = MapControlIdFromInternal(info, pressed);
    if (id) *id = pressedId;
    return pressed > 0 && pressedId > 0 ? 1 : 0;
  }
  // When a control holds the focus, keys are not typed into the edit text.
  if (PfGetDialogControlFocusItem(d)) return 0;
  PfTEHandle te = MacGetDialogTextHandle(info);
  int16_t focus = PfGetDialogKeyboardFocusItem(d);
  ASInt32 focusId = MapControlIdFromInternal(info, focus);
  if (!te || focus < 1 || focusId < 1) return 0;
  uint32_t ch = PfEventChar(*event);
  if (event->modifiers & kPfCmdKey) {
    if (ch == 'v' || ch == 'V') {
      PfTEFromScrap();
      PfTEPaste(te);
    } else if (ch == 'x' || ch == 'X') {
      PfTECut(te);
    } else {
      // Copy changes no text, so it returns 0; any other command key is also not reported.
      if (ch == 'c' || ch == 'C') PfTECopy(te);
      return 0;
    }
    if (id) *id = focusId;
    return 1;
  }
  PfTEKey(ch, event->modifiers, te);
  if (id) *id = focusId;
  return 1;
}

// Frees the menu-data and frame records. Pop-up menus are not freed here:
// MacDialogDisposePopupMenus also removes them from the platform's menu list.
void MacDialogItemsDispose(SMacDialogInfo* info) {
  if (!info) return;
  while (SMacMenuData* r = info->menuDataList) {
    info->menuDataList = r->next;
    ASfree(r);
  }
  while (SMacFrame* f = info->frameList) {
    info->frameList = f->next;
    ASfree(f);
  }
}

void MacDialogDisposePopupMenus(SMacDialogInfo* info) {
  if (!info) return;
  while (SMacPopupMenu* p = info->popupMenuList) {
    info->popupMenuList = p->next;
    // The menu is deleted and disposed only when its id still finds it.
    if (PfMenuRef m = PfGetMenuHandle(p->menuId)) {
      PfDeleteMenu(p->menuId);
      PfDisposeMenu(m);
    }
    ASfree(p);
  }
}

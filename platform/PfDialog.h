// Dialogs built from item lists, the modal-dialog step and the dialog-select
// road for modeless dialogs.
//
// Item list format (what PfNewDialog reads; 16-bit values big-endian):
//   u16 count of items minus one
//   per item: u32 placeholder (0); i16 top, left, bottom, right; u8 kind;
//             u8 data length; data; a pad byte when 14 + length is odd.
// Text items (buttons, check boxes, radios, static and edit texts) carry their
// text (at most 255 bytes); resource items (kinds 7, 32, 64) carry two bytes:
// a 16-bit resource id; other items carry no data.
//
// Items count from 1. Kinds 4, 5, 6 make push button, check box and radio
// controls titled with the item's text; kind 7 makes the control of a
// registered control template (PfRegisterControlTemplate). Adding 128 to a kind
// disables the item: clicks on it report no hit. A hidden item lies
// kPfHiddenItemOffset units to the right of its place.
#pragma once

#include "platform/PfEvent.h"
#include "platform/PfTypes.h"

typedef struct PfWindowRec* PfWindowRef;
typedef struct PfDialogRec* PfDialogRef;
typedef struct PfControlRec* PfControlRef;
typedef struct PfTERec* PfTEHandle;

enum : uint8_t {
  kPfUserItem = 0,
  kPfButtonItem = 4,
  kPfCheckBoxItem = 5,
  kPfRadioItem = 6,
  kPfResControlItem = 7,
  kPfStaticTextItem = 8,
  kPfEditTextItem = 16,
  kPfIconItem = 32,
  kPfPictureItem = 64,
  kPfItemDisableBit = 128
};

constexpr int32_t kPfHiddenItemOffset = 16384;
constexpr int32_t kPfItemTextLimit = 255;

// Dialog flags.
enum : uint32_t {
  kPfDialogThemeBackground = 0x1,
  kPfDialogPlainBackground = 0x2
};

typedef void (*PfUserItemProc)(PfDialogRef dialog, int16_t item);
// A modal filter returns true when it handled the event; *itemHit is then
// what the modal step reports (0: no item).
typedef bool (*PfModalFilterProc)(PfDialogRef dialog, PfEvent* event, int16_t* itemHit);

// Writes one item into an item list at `at` (which must have room: 14 bytes
// plus the data, padded to even) and returns the bytes written.
size_t PfItemListWriteItem(uint8_t* at, uint8_t kind, const PfRect& rect, const void* data, uint8_t length);
// The bytes an item with that much data takes.
size_t PfItemListItemSize(uint8_t length);

// The dialog takes the item list (disposed with the dialog, also when the
// list is malformed and null is returned).
PfDialogRef PfNewDialog(const PfRect& bounds, const char* titleUTF8, bool visible, int16_t procId, bool inFront,
                        bool goAway, PfRefCon refCon, PfHandle itemList, uint32_t flags);
void PfDisposeDialog(PfDialogRef dialog);
bool PfIsValidDialog(PfDialogRef dialog);
int32_t PfLiveDialogCount();
// Tests: while on, the next dialog made takes the address of the last one
// disposed, as the C allocator often does and a checking allocator never
// does. Turning it off frees the record kept aside.
void PfReuseDialogRecordsForTest(bool on);
PfWindowRef PfGetDialogWindow(PfDialogRef dialog);
uint32_t PfGetDialogFlags(PfDialogRef dialog);
PfRefCon PfGetDialogRefCon(PfDialogRef dialog);
void PfSetDialogRefCon(PfDialogRef dialog, PfRefCon refCon);

int16_t PfCountDialogItems(PfDialogRef dialog);
// Kind of an item, -1 when there is no such item.
int32_t PfGetDialogItemKind(PfDialogRef dialog, int16_t item);
void PfSetDialogItemKind(PfDialogRef dialog, int16_t item, uint8_t kind);
bool PfGetDialogItemRect(PfDialogRef dialog, int16_t item, PfRect* rect);
void PfSetDialogItemRect(PfDialogRef dialog, int16_t item, const PfRect& rect);
PfControlRef PfGetDialogItemControl(PfDialogRef dialog, int16_t item);
// Puts a control in the item's place; the control it held before is disposed
// when disposeOld is set, else left to the caller.
void PfSetDialogItemControl(PfDialogRef dialog, int16_t item, PfControlRef control, bool disposeOld);
PfUserItemProc PfGetDialogItemProc(PfDialogRef dialog, int16_t item);
void PfSetDialogItemProc(PfDialogRef dialog, int16_t item, PfUserItemProc proc);
int16_t PfGetDialogItemResId(PfDialogRef dialog, int16_t item);
// Whether the item is a group the dialog defines (a box around other items),
// for whoever shows or checks the window; set by the dialog's maker.
void PfSetDialogItemGroup(PfDialogRef dialog, int16_t item, bool group);
// The group a radio button belongs to: the arrows move within it and Tab
// lands on its chosen one (0: the radios next to each other in item order).
void PfSetDialogItemRadioGroup(PfDialogRef dialog, int16_t item, uint32_t group);
bool PfDialogItemIsGroup(PfDialogRef dialog, int16_t item);

// Static and edit texts. Setting keeps at most kPfItemTextLimit bytes, cut at
// a character boundary; getting copies at most size - 1 bytes, terminated.
void PfSetDialogItemText(PfDialogRef dialog, int16_t item, const char* text);
int32_t PfGetDialogItemText(PfDialogRef dialog, int16_t item, char* buffer, int32_t size);

void PfHideDialogItem(PfDialogRef dialog, int16_t item);
void PfShowDialogItem(PfDialogRef dialog, int16_t item);
// The item at a local point (first in item order), 0 when none.
int16_t PfFindDialogItem(PfDialogRef dialog, PfPoint local);

void PfSetDialogDefaultItem(PfDialogRef dialog, int16_t item);
int16_t PfGetDialogDefaultItem(PfDialogRef dialog);
void PfSetDialogCancelItem(PfDialogRef dialog, int16_t item);
int16_t PfGetDialogCancelItem(PfDialogRef dialog);

// Gives an edit text the keyboard focus (the text-edit record then works on
// it) with the selection start..end.
void PfSelectDialogItemText(PfDialogRef dialog, int16_t item, int32_t start, int32_t end);
// Makes an edit text active or inactive. An inactive one is drawn greyed,
// takes neither keys nor clicks and is passed over by Tab; the keyboard moves
// on from it to the next item that takes keys, and selecting its text does
// the same.
void PfActivateDialogItem(PfDialogRef dialog, int16_t item, bool active);
bool PfIsDialogItemActive(PfDialogRef dialog, int16_t item);
// The focus item, 0 when none.
int16_t PfGetDialogKeyboardFocusItem(PfDialogRef dialog);
// Gives the keyboard to the first item in tab order that takes keys (a run
// of radios at its selected one); nowhere when none does.
void PfDialogKeyboardToFirst(PfDialogRef dialog);
// The dialog's text-edit record (null when it has no edit text).
PfTEHandle PfGetDialogTextEdit(PfDialogRef dialog);
// The control item (a button, check box, radio button, pop-up or list) that
// has the keyboard instead of the edit text, 0 when none.
int16_t PfGetDialogControlFocusItem(PfDialogRef dialog);
// Whether a list of the dialog's window lies in the item's rectangle: the
// item shows a list.
bool PfDialogItemHoldsList(PfDialogRef dialog, int16_t item);
// The keys that move about a dialog without a mouse: Tab and Shift-Tab move
// the keyboard to the next or previous edit text, button, check box, radio
// button, pop-up or list; Space presses the button or box that has it; the
// arrow keys move within a run of radio buttons and through a pop-up's
// entries. True when the key was one of them; *hit is the item pressed (0
// when none). A list's arrows are left to whoever keeps the list.
bool PfDialogNavigationKey(PfDialogRef dialog, const PfEvent& event, int16_t* hit);
// Until the person clicks or types in a dialog, its first Tab lands on the
// first item of the tab order (Shift+Tab on the last), wherever the field the
// dialog opened with stands; a click in its content, told here by a road
// that handles it itself, ends that as a key does.
void PfDialogClicked(PfDialogRef dialog);

void PfDrawDialog(PfDialogRef dialog);
void PfDrawDialogItem(PfDialogRef dialog, int16_t item);

// The standard handling of one event by a dialog. True when the event belongs
// to a dialog window.
bool PfIsDialogEvent(const PfEvent* event);
// Handles the event for its dialog: clicks track controls and place the
// caret, keys go to the focus (Tab moves it to the next edit text), Command
// X, C and V cut, copy and paste, activate and update events activate and
// draw. True with the dialog and item when an enabled item was hit.
bool PfDialogSelect(const PfEvent* event, PfDialogRef* dialog, int16_t* itemHit);
// One modal step for the front dialog: takes events (through the filter
// first) until an enabled item is hit or the filter reports one. When the
// queue stays empty past the stall limit, a Command-period is posted for the
// dialog so that a modal dialog without input cannot hang; when three of
// them in one step change nothing, the step returns -1.
void PfModalDialog(PfModalFilterProc filter, int16_t* itemHit);
int32_t PfModalStallCount();
void PfSetModalStallTicks(uint32_t ticks);

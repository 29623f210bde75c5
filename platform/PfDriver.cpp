/*
 * Drives dialogs as a person would, for tests and scripts: it finds dialogs and items by title,
 * number, key or caption, then posts mouse and key events for them, which take effect only once
 * events are dispatched (PfDriverPump). Item numbers and ids are mapped through an optional
 * resolver of three callbacks, with plain item numbers used when none is set. Reading helpers
 * report text, values, visibility, enabled state and list rows, and PfDriverDump renders all of it
 * as text. A queue of script steps runs one step per call once PfDriverScriptInstall makes it the
 * event source. All driver state lives in one static record, which PfDriverReset wipes.
 */
#include "platform/PfDriver.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/PfInternal.h"

namespace {

// The resolver's callbacks start null; steps run first in, first out, each with its client
// pointer.
struct DriverState {
  SPfDriverResolver resolver{nullptr, nullptr, nullptr};
  std::deque<std::pair<PfDriverStepProc, void*>> steps;
};

DriverState& Dr() {
  static DriverState state;
  return state;
}

// Hiding moves an item kPfHiddenItemOffset (16384) to the right, so a left edge past 8192 counts
// as hidden, even for an item placed that far right on its own.
bool Hidden(const PfRect& r) { return r.left > 8192; }

PfDialogItemRec* ItemOf(PfDialogRef d, int16_t item) { return PfDialogItemAt(d, item); }

// For an item holding a control, the control's bounds, not the stored item rect, give where clicks
// land and what the dump shows.
PfRect VisibleRect(PfDialogItemRec* i) {
  PfRect r = i->rect;
  if (i->control) PfGetControlBounds(i->control, &r);
  return r;
}

// Static texts give their text, pop-ups the text of the entry their 1-based value picks (empty
// when out of range or without menu), other controls their title; a missing item gives an empty
// string.
std::string FullText(PfDialogRef d, int16_t item) {
  PfDialogItemRec* i = ItemOf(d, item);
  if (!i) return std::string();
  if (i->control) {
    PfControlRef c = i->control;
    if (c->procId == kPfStaticTextProc) return c->text;
    if (c->procId == kPfPopupButtonProc) {
      if (c->menu && c->value >= 1 && c->value <= (int32_t)c->menu->items.size())
        return c->menu->items[(size_t)c->value - 1].text;
      return std::string();
    }
    return c->title;
  }
  // The focused edit text is read from the text-edit record rather than from the item's stored
  // text.
  if (PfGetDialogKeyboardFocusItem(d) == item && PfGetDialogTextEdit(d)) return PfTEGetText(PfGetDialogTextEdit(d));
  return i->text;
}

// A down and an up at one global point make one click; both are only queued.
void PostClick(PfWindowRef w, PfPoint local, uint16_t modifiers) {
  PfPoint g = PfLocalToGlobal(w, local);
  PfPostMouseDown(g, modifiers);
  PfPostMouseUp(g, modifiers);
}

// The hidden offset is undone first so a hidden item still finds its list; the first window list
// whose view's top-left corner lies in the rectangle is taken.
PfListRef ListOfItem(PfDialogRef d, int16_t item) {
  PfDialogItemRec* i = ItemOf(d, item);
  if (!i) return nullptr;
  PfRect r = i->rect;
  if (Hidden(r)) PfOffsetRect(&r, -kPfHiddenItemOffset, 0);
  PfWindowRef w = PfGetDialogWindow(d);
  for (int32_t k = 0; k < PfCountWindowLists(w); ++k) {
    PfListRef l = PfGetIndexedWindowList(w, k);
    PfRect view;
    PfLGetView(l, &view);
    if (PfPtInRect(PfPoint{view.left, view.top}, r)) return l;
  }
  return nullptr;
}

const char* KindName(uint8_t kind) {
  // Masking 0x7F drops the disable bit, so a disabled button still reads as "button".
  switch (kind & 0x7F) {
    case kPfUserItem:
      return "user";
    case kPfButtonItem:
      return "button";
    case kPfCheckBoxItem:
      return "checkbox";
    case kPfRadioItem:
      return "radio";
    case kPfResControlItem:
      return "control";
    case kPfStaticTextItem:
      return "static";
    case kPfEditTextItem:
      return "edit";
    case kPfIconItem:
      return "icon";
    case kPfPictureItem:
      return "picture";
    default:
      return "other";
  }
}

// The step is copied before pop_front, which invalidates the front reference, and popped before it
// runs, so a step that adds or clears steps sees a queue without itself. False when none is left.
bool StepSource(void*) {
  DriverState& d = Dr();
  if (d.steps.empty()) return false;
  auto step = d.steps.front();
  d.steps.pop_front();
  step.first(step.second);
  return true;
}

}  // namespace

// Clears the resolver and drops every pending step.
void PfDriverReset() { Dr() = DriverState{}; }

void PfDriverSetResolver(const SPfDriverResolver* resolver) {
  Dr().resolver = resolver ? *resolver : SPfDriverResolver{nullptr, nullptr, nullptr};
}

PfDialogRef PfDriverFindDialog(const char* titleUTF8) {
  // First visible dialog in window-list order; a null title takes any.
  for (PfWindowRef w : PfG().windows) {
    if (!w->visible || !w->dialog) continue;
    if (!titleUTF8 || w->title == titleUTF8) return w->dialog;
  }
  return nullptr;
}

int16_t PfDriverItemById(PfDialogRef dialog, int32_t controlId) {
  if (!PfIsValidDialog(dialog)) return 0;
  if (Dr().resolver.itemForId) return Dr().resolver.itemForId(dialog, controlId);
  // Without a resolver ids are item numbers: id 3 gives item 3 when the dialog has at least 3
  // items, else 0.
  return controlId >= 1 && controlId <= PfCountDialogItems(dialog) ? (int16_t)controlId : 0;
}

int16_t PfDriverItemByKey(PfDialogRef dialog, const char* key) {
  // Keys mean nothing without a resolver, so the answer is then 0.
  if (!PfIsValidDialog(dialog) || !key || !Dr().resolver.itemForKey) return 0;
  return Dr().resolver.itemForKey(dialog, key);
}

int32_t PfDriverIdOfItem(PfDialogRef dialog, int16_t item) {
  if (!PfIsValidDialog(dialog)) return 0;
  if (Dr().resolver.idForItem) return Dr().resolver.idForItem(dialog, item);
  return item;
}

int16_t PfDriverItemByCaption(PfDialogRef dialog, const char* captionUTF8) {
  if (!PfIsValidDialog(dialog) || !captionUTF8) return 0;
  // Compares the whole text as FullText gives it, so a pop-up matches by its chosen entry; the
  // first match in item order wins.
  for (int16_t i = 1; i <= PfCountDialogItems(dialog); ++i)
    if (FullText(dialog, i) == captionUTF8) return i;
  return 0;
}

bool PfDriverClickAt(PfDialogRef dialog, PfPoint local, uint16_t modifiers) {
  if (!PfIsValidDialog(dialog)) return false;
  // True only says the click was queued, not that it hit an item.
  PostClick(PfGetDialogWindow(dialog), local, modifiers);
  return true;
}

bool PfDriverClickItem(PfDialogRef dialog, int16_t item, uint16_t modifiers) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  // Hidden items are refused, since their rect lies far outside the window.
  if (!i || Hidden(i->rect)) return false;
  PostClick(PfGetDialogWindow(dialog), PfRectCentre(VisibleRect(i)), modifiers);
  return true;
}

bool PfDriverPressButton(PfDialogRef dialog, const char* captionUTF8) {
  int16_t item = PfDriverItemByCaption(dialog, captionUTF8);
  return item && PfDriverClickItem(dialog, item, 0);
}

bool PfDriverTypeText(PfDialogRef dialog, int16_t item, const char* textUTF8, bool replace) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  if (!i || Hidden(i->rect) || i->inactive || (i->kind & 0x7F) != kPfEditTextItem || !textUTF8) return false;
  // A click at the field's right end puts the caret after the text.
  PfPoint at{i->rect.right - 1, (i->rect.top + i->rect.bottom) / 2};
  std::string current = FullText(dialog, item);
  PostClick(PfGetDialogWindow(dialog), at, 0);
  if (replace) {
    // One backspace per character, not per byte: "héllo" is 6 bytes but takes 5 backspaces.
    size_t n = PfUTF8CountChars(current.data(), current.size());
    for (size_t k = 0; k < n; ++k) PfPostKeyDown(kPfBackspaceChar, 0);
  }
  // Each code point PfUTF8Next decodes becomes one key-down.
  size_t len = std::strlen(textUTF8), pos = 0;
  while (pos < len) PfPostKeyDown(PfUTF8Next(textUTF8, len, &pos), 0);
  return true;
}

bool PfDriverSetChecked(PfDialogRef dialog, int16_t item, bool on) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  if (!i || !i->control || Hidden(i->rect)) return false;
  // Already in the wanted state: nothing is posted and true is returned; otherwise a click toggles
  // it.
  if ((PfGetControlValue(i->control) != 0) == on) return true;
  return PfDriverClickItem(dialog, item, 0);
}

bool PfDriverChoosePopup(PfDialogRef dialog, int16_t item, int32_t index) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  if (!i || !i->control || PfGetControlProcId(i->control) != kPfPopupButtonProc) return false;
  PfRect entry;
  // index counts from 0 while PfPopupItemRect counts entries from 1, so index 0 chooses the first
  // entry.
  if (!PfPopupItemRect(i->control, index + 1, &entry)) return false;
  PfRect b;
  PfGetControlBounds(i->control, &b);
  PfWindowRef w = PfGetDialogWindow(dialog);
  // Press on the pop-up's centre, release over the entry: a press-drag-release choice queued as
  // two events.
  PfPostMouseDown(PfLocalToGlobal(w, PfRectCentre(b)), 0);
  PfPostMouseUp(PfRectCentre(entry), 0);
  return true;
}

bool PfDriverChooseTab(PfDialogRef dialog, int16_t item, int32_t tab) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  PfRect r;
  if (!i || !i->control || !PfTabRect(i->control, tab, &r)) return false;
  PostClick(PfGetDialogWindow(dialog), PfRectCentre(r), 0);
  return true;
}

bool PfDriverClickListRow(PfDialogRef dialog, int16_t item, int32_t row, int32_t dx, uint16_t modifiers,
                          int32_t clicks) {
  PfListRef l = ListOfItem(dialog, item);
  if (!l || row < 0 || row >= PfLRowCount(l)) return false;
  int32_t top = PfLGetTopRow(l), visible = PfLVisibleRowCount(l);
  // The row is scrolled into view before its cell is located: top 10 with 5 rows visible and row 3
  // scrolls by -7.
  if (row < top || row >= top + visible) PfLScroll(0, row - top, l);
  PfRect cell;
  PfLRect(&cell, PfCell{0, row}, l);
  // A negative dx aims at the cell's middle, otherwise dx units from its left edge; only column 0
  // is used.
  PfPoint at{dx < 0 ? (cell.left + cell.right) / 2 : cell.left + dx, (cell.top + cell.bottom) / 2};
  // clicks below 1 still posts one click; 2 posts two down-up pairs at the same point.
  for (int32_t k = 0; k < (clicks < 1 ? 1 : clicks); ++k) PostClick(PfGetDialogWindow(dialog), at, modifiers);
  return true;
}

void PfDriverKey(uint32_t character, uint16_t modifiers) { PfPostKeyDown(character, modifiers); }
void PfDriverPressReturn() { PfPostKeyDown(kPfReturnChar, 0); }
void PfDriverPressEscape() { PfPostKeyDown(kPfEscapeChar, 0); }
void PfDriverPressCommandPeriod() { PfPostKeyDown('.', kPfCmdKey); }
void PfDriverPressTab() { PfPostKeyDown(kPfTabChar, 0); }
int32_t PfDriverPump() { return PfDispatchEvents(-1); }

int32_t PfDriverGetText(PfDialogRef dialog, int16_t item, char* buffer, int32_t size) {
  // Gives 0 for no buffer or no room, otherwise what PfUTF8CopyCut reports.
  if (!buffer || size <= 0) return 0;
  std::string t = FullText(dialog, item);
  return (int32_t)PfUTF8CopyCut(buffer, (size_t)size, t.data(), t.size());
}

int32_t PfDriverGetValue(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  // -1 marks a missing item or one without a control, since 0 is a real control value.
  return i && i->control ? PfGetControlValue(i->control) : -1;
}

bool PfDriverIsVisible(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  if (!i || Hidden(i->rect)) return false;
  // Apart from the hidden offset, an item without a control always counts as visible.
  return !i->control || PfIsControlVisible(i->control);
}

bool PfDriverIsEnabled(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = ItemOf(dialog, item);
  // Disabled by the kind's 128 bit, by being an inactive edit text, or by a control whose hilite
  // is inactive.
  if (!i || (i->kind & kPfItemDisableBit) || i->inactive) return false;
  return !i->control || PfGetControlHilite(i->control) != kPfInactiveHilite;
}

int32_t PfDriverListRowCount(PfDialogRef dialog, int16_t item) {
  PfListRef l = ListOfItem(dialog, item);
  // -1 tells a missing list apart from an empty one.
  return l ? PfLRowCount(l) : -1;
}

bool PfDriverListRowSelected(PfDialogRef dialog, int16_t item, int32_t row) {
  PfListRef l = ListOfItem(dialog, item);
  return l && PfLIsSelected(PfCell{0, row}, l);
}

// Returns the whole dump's length even when the buffer holds less, so a caller can retry with more
// room; an invalid dialog gives 0.
int32_t PfDriverDump(PfDialogRef dialog, char* buffer, int32_t size) {
  std::string out;
  if (PfIsValidDialog(dialog)) {
    char line[512];
    std::snprintf(line, sizeof line, "dialog \"%s\" items=%d default=%d cancel=%d focus=%d\n",
                  PfGetWindowTitleUTF8(PfGetDialogWindow(dialog)), PfCountDialogItems(dialog),
                  PfGetDialogDefaultItem(dialog), PfGetDialogCancelItem(dialog), PfGetDialogKeyboardFocusItem(dialog));
    out += line;
    for (int16_t k = 1; k <= PfCountDialogItems(dialog); ++k) {
      PfDialogItemRec* i = ItemOf(dialog, k);
      PfRect r = VisibleRect(i);
      std::string text = FullText(dialog, k);
      // Each piece is cut to fit the 512-byte line; an item reads like "  2 button   id=2 "OK"
      // value=0 rect=(10,20,80,40)".
      std::snprintf(line, sizeof line, "%3d %-8s id=%d \"%s\"%s%s%s", k, KindName(i->kind), PfDriverIdOfItem(dialog, k),
                    text.c_str(), PfDriverIsVisible(dialog, k) ? "" : " hidden",
                    PfDriverIsEnabled(dialog, k) ? "" : " disabled",
                    PfGetDialogKeyboardFocusItem(dialog) == k ? " focus" : "");
      out += line;
      if (i->control) {
        std::snprintf(line, sizeof line, " value=%d", PfGetControlValue(i->control));
        out += line;
      }
      if (PfListRef l = ListOfItem(dialog, k)) {
        std::snprintf(line, sizeof line, " rows=%d top=%d selected=", PfLRowCount(l), PfLGetTopRow(l));
        out += line;
        bool any = false;
        for (int32_t row = 0; row < PfLRowCount(l); ++row) {
          if (!PfLIsSelected(PfCell{0, row}, l)) continue;
          out += (any ? "," : "") + std::to_string(row);
          any = true;
        }
        // "-" marks a list with no selected row.
        if (!any) out += "-";
      }
      std::snprintf(line, sizeof line, " rect=(%d,%d,%d,%d)\n", r.left, r.top, r.right, r.bottom);
      out += line;
    }
  }
  if (buffer && size > 0) PfUTF8CopyCut(buffer, (size_t)size, out.data(), out.size());
  return (int32_t)out.size();
}

void PfDriverScriptAdd(PfDriverStepProc step, void* client) {
  // A null step is ignored rather than queued.
  if (step) Dr().steps.emplace_back(step, client);
}

void PfDriverScriptClear() { Dr().steps.clear(); }
int32_t PfDriverScriptPending() { return (int32_t)Dr().steps.size(); }
// StepSource replaces the current event source; steps added before or after this run one per call.
void PfDriverScriptInstall() { PfSetEventSource(StepSource, nullptr); }

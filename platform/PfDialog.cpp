/*
 * Builds dialogs from a packed big-endian item list, keeps every live dialog in the PfG().dialogs
 * registry, and draws, routes events to and runs the modal loop for them. Each dialog shares one
 * text-edit record among all its edit-text items: the focused item's text lives in the record and
 * is copied back into the item before the focus moves. The keyboard sits either with an edit text
 * (focus) or with a control (controlFocus); the edit focus stays set under a control so that it
 * can take the keyboard back. Tab order is worked out from the items' geometry, reading bands,
 * columns and rows the way a person would. HandleEvent is the common path for PfDialogSelect and
 * PfModalDialog; the modal loop also posts Cmd-period when no events arrive.
 */
#include "platform/PfDialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/PfDesktop.h"
#include "platform/PfInternal.h"
#include "platform/PfSystem.h"

namespace {

// A dialog counts as live only while it is in the registry, so a pointer that has been disposed is
// rejected without being dereferenced.
bool Live(PfDialogRef d) {
  if (!d) return false;
  auto& ds = PfG().dialogs;
  return std::find(ds.begin(), ds.end(), d) != ds.end();
}

// Hidden items are shifted far to the right, so any left edge past 8192 means hidden.
bool IsHidden(const PfRect& r) { return r.left > 8192; }
// Clears the high bit so that kind comparisons ignore it.
uint8_t BaseKind(uint8_t kind) { return kind & 0x7F; }
bool IsEdit(const PfDialogItemRec& i) { return BaseKind(i.kind) == kPfEditTextItem; }
bool Enabled(const PfDialogItemRec& i) { return !(i.kind & kPfItemDisableBit); }

// Item-list fields are big-endian: bytes 0x01 0x02 read as 258.
uint16_t Get16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
void Put16(uint8_t* p, int32_t v) {
  p[0] = (uint8_t)((uint32_t)v >> 8);
  p[1] = (uint8_t)v;
}

// Cuts at a UTF-8 boundary so the text never exceeds kPfItemTextLimit.
std::string CutItemText(const char* text, size_t n) {
  std::string s(text, PfUTF8CutLength(text, n, kPfItemTextLimit));
  return s;
}

// Reads the item list; false when it is malformed.
bool ParseItems(PfHandle list, std::vector<PfDialogItemRec>* items) {
  const uint8_t* p = PfHandleData(list);
  size_t size = PfGetHandleSize(list);
  if (!p || size < 2) return false;
  // The first field is the item count minus one, so 0 means one item.
  size_t count = (size_t)Get16(p) + 1;
  // A stored count field of 0xFFFF means the list has no items and parses as valid.
  if (Get16(p) == 0xFFFF) return true;  // an empty list
  size_t at = 2;
  for (size_t i = 0; i < count; ++i) {
    // Each item has a 14-byte header: 4 unused bytes, the rect as top, left, bottom and right, a
    // kind byte and a data-length byte.
    if (at + 14 > size) return false;
    PfDialogItemRec item;
    const uint8_t* q = p + at + 4;
    item.rect.top = (int16_t)Get16(q);
    item.rect.left = (int16_t)Get16(q + 2);
    item.rect.bottom = (int16_t)Get16(q + 4);
    item.rect.right = (int16_t)Get16(q + 6);
    item.kind = q[8];
    size_t len = q[9];
    // The item's data must also fit inside the handle, or the whole list is rejected.
    if (at + 14 + len > size) return false;
    const char* data = (const char*)(q + 10);
    switch (BaseKind(item.kind)) {
      case kPfResControlItem:
      case kPfIconItem:
      case kPfPictureItem:
        // For these kinds the first two data bytes hold a resource id; with shorter data the id
        // keeps its default.
        if (len >= 2) item.resId = (int16_t)Get16((const uint8_t*)data);
        break;
      case kPfUserItem:
        break;
      default: {
        // Every other kind except user items treats its data as text, cleaned to valid UTF-8 and
        // then cut to the item limit.
        std::string clean = PfCleanUTF8(data, len);
        item.text = CutItemText(clean.data(), clean.size());
        break;
      }
    }
    items->push_back(item);
    // Records are padded to an even length: a 5-byte text gives 14+5=19, which rounds up to 20.
    at += 14 + len + ((14 + len) & 1);
  }
  return true;
}

// The shared text record holds the live text of the focused item. This writes it back into the
// item so the text survives a focus change. Nothing happens when there is no focus or no record.
void StoreFocusText(PfDialogRef d) {
  if (d->focus < 1 || !d->te) return;
  d->items[(size_t)d->focus - 1].text = PfTEGetText(d->te);
}

void DrawItem(PfDialogRef d, int16_t index) {
  PfDialogItemRec& item = d->items[(size_t)index - 1];
  // Hidden items are not drawn, and neither are their controls through this path.
  if (IsHidden(item.rect)) return;
  PfFontInfo fi;
  PfFontGetInfo(kPfSystemFont, &fi);
  // Any item that owns a control is drawn as that control, whatever its kind.
  if (item.control) {
    PfDrawOneControl(item.control);
    return;
  }
  switch (BaseKind(item.kind)) {
    case kPfUserItem:
      if (item.proc) item.proc(d, index);
      break;
    case kPfStaticTextItem: {
      // Static text wraps within its rectangle.
      const char* t = item.text.c_str();
      size_t n = item.text.size(), pos = 0;
      int32_t y = item.rect.top + fi.ascent;
      while (pos < n && y - fi.ascent < item.rect.bottom) {
        size_t shown;
        // next is the number of bytes the line uses and shown is the number drawn. Lines stop once
        // a line's top reaches the rectangle's bottom.
        size_t next = PfBreakLineUTF8(kPfSystemFont, t + pos, n - pos, PfRectWidth(item.rect), &shown);
        PfDrawTextUTF8(item.rect.left, y, t + pos, (int32_t)shown);
        // A break that uses no bytes would repeat forever, so drawing stops there.
        if (next == 0) break;
        pos += next;
        y += PfFontLineHeight(kPfSystemFont);
      }
      break;
    }
    case kPfEditTextItem: {
      PfRGBColor fore;
      PfGetForeColor(&fore);
      // Inactive edit texts are framed and drawn in grey, and the saved colour is restored
      // afterwards.
      if (item.inactive) PfRGBForeColor(PfRGBColor{0x8888, 0x8888, 0x8888});
      PfRect frame = item.rect;
      // The frame is drawn 3 pixels outside the text rectangle.
      PfInsetRect(&frame, -3, -3);
      PfFrameRect(frame);
      // The focused item draws through the text record, because its stored text may be out of
      // date.
      if (d->focus == index && d->te)
        PfTEUpdate(d->te);
      else
        PfDrawTextUTF8(item.rect.left, item.rect.top + fi.ascent, item.text.c_str(), (int32_t)item.text.size());
      PfRGBForeColor(fore);
      break;
    }
    case kPfIconItem:
    case kPfPictureItem:
      // Icons and pictures draw their rectangle with no image data.
      PfDrawImage(item.rect, nullptr);
      break;
    default:
      break;
  }
}

// A control can take keys only when it is not dimmed inactive and is visible.
bool ControlUsable(PfControlRef c) { return c && PfGetControlHilite(c) != kPfInactiveHilite && PfIsControlVisible(c); }

// Flashes a button the way a key press shows it.
void FlashItem(PfDialogRef d, int16_t item) {
  PfControlRef c = d->items[(size_t)item - 1].control;
  if (!c) return;
  PfHiliteControl(c, kPfButtonPart);
  PfDelay(8, nullptr);
  PfHiliteControl(c, 0);
}

// Reports a key-chosen item: out-of-range numbers fail, so a default or cancel item of 0 never
// fires. Disabled items and unusable controls also fail. A success flashes the button first.
bool KeyItem(PfDialogRef d, int16_t item, int16_t* hit) {
  if (item < 1 || item > (int16_t)d->items.size()) return false;
  PfDialogItemRec& i = d->items[(size_t)item - 1];
  if (!Enabled(i) || (i.control && !ControlUsable(i.control))) return false;
  FlashItem(d, item);
  *hit = item;
  return true;
}

// True when some list of the same window has its view entirely inside r. Such a user item then
// takes keys as a list.
bool HoldsList(PfDialogRef d, const PfRect& r) {
  for (PfListRef l : PfG().lists)
    if (l->window == d->window && l->view.left >= r.left && l->view.top >= r.top && l->view.right <= r.right &&
        l->view.bottom <= r.bottom)
      return true;
  return false;
}

// How an item takes the keyboard.
enum EKeyTaker { kTakesNothing, kTakesText, kTakesPress, kTakesRadio, kTakesPopup, kTakesList };

// Sorts an item into how it handles the keyboard. Hidden, disabled and unusable items take
// nothing, and so do controls of any other proc kind.
EKeyTaker KeyTaker(PfDialogRef d, int16_t index) {
  if (index < 1 || index > (int16_t)d->items.size()) return kTakesNothing;
  const PfDialogItemRec& item = d->items[(size_t)index - 1];
  if (IsHidden(item.rect)) return kTakesNothing;
  // An edit text takes the focus also when disabled (it reports no keys),
  // but not when inactive.
  if (IsEdit(item)) return d->te && !item.inactive ? kTakesText : kTakesNothing;
  if (!Enabled(item)) return kTakesNothing;
  if (item.control) {
    if (!ControlUsable(item.control)) return kTakesNothing;
    switch (PfGetControlProcId(item.control)) {
      case kPfPushButProc:
      case kPfCheckBoxProc:
      case kPfBevelButtonProc:
        return kTakesPress;
      case kPfRadioButProc:
        return kTakesRadio;
      case kPfPopupButtonProc:
        return kTakesPopup;
      default:
        return kTakesNothing;
    }
  }
  return BaseKind(item.kind) == kPfUserItem && HoldsList(d, item.rect) ? kTakesList : kTakesNothing;
}

// Text takers get the edit focus and clear controlFocus. Every other taker becomes controlFocus
// while the edit focus stays set underneath, with its text record deactivated.
void GiveKeyboard(PfDialogRef d, int16_t index, bool notify = true) {
  if (KeyTaker(d, index) == kTakesText) {
    d->controlFocus = 0;
    // Selects the whole text, up to 32767 bytes.
    PfDialogSetFocus(d, index, 0, 32767);
    if (d->window->active) PfTEActivate(d->te);
  } else {
    d->controlFocus = index;
    if (d->te) PfTEDeactivate(d->te);
  }
  if (notify) PfNotify(kPfNoticeWindowChanged, d->window);
}

int16_t NextRadio(PfDialogRef d, int16_t index, int16_t step);

// The keyboard lands on a run of radios at its selected one, as on the
// desktop; at index itself when none of the run is on.
int16_t RunLanding(PfDialogRef d, int16_t index) {
  if (KeyTaker(d, index) != kTakesRadio) return index;
  // Looks backwards along the run first, then forwards, for the radio that is on.
  for (int16_t step : {-1, 1})
    for (int16_t i = index; i; i = NextRadio(d, i, step))
      if (PfGetControlValue(d->items[(size_t)i - 1].control)) return i;
  return index;
}

// a and b are in the same run when b can be reached from a by walking NextRadio in either
// direction.
bool SameRun(PfDialogRef d, int16_t a, int16_t b) {
  if (KeyTaker(d, a) != kTakesRadio) return false;
  for (int16_t step : {-1, 1})
    for (int16_t i = a; i; i = NextRadio(d, i, step))
      if (i == b) return true;
  return false;
}

// Moves the keyboard on, in tab order, from an item that can no longer hold
// it; nowhere when no other item takes keys.
void PassKeyboardOn(PfDialogRef d, int16_t from, bool notify = true) {
  // Clears both focuses first, so that if nothing takes the keyboard the dialog is left with no
  // focus.
  PfDialogSetFocus(d, 0, 0, 0);
  d->controlFocus = 0;
  const int16_t n = (int16_t)d->items.size();
  int16_t i = from;
  // Walks item numbers, not tab order, wrapping from the last item to 1, and tries n-1 others.
  // With 4 items and from 3, it tries 4, 1, 2.
  for (int16_t step = 1; step < n; ++step) {
    i = (int16_t)(i >= n ? 1 : i + 1);
    if (KeyTaker(d, i) != kTakesNothing) {
      GiveKeyboard(d, RunLanding(d, i), notify);
      return;
    }
  }
  if (notify) PfNotify(kPfNoticeWindowChanged, d->window);
}

// The item that has the keyboard: a control, else the edit text. A control
// disabled or hidden since gives it back to the edit text, or with none, on
// to the next item that takes keys.
int16_t KeyboardItem(PfDialogRef d) {
  // Checked lazily: a control that has become unusable hands the keyboard back to the edit focus
  // if there is one, and otherwise passes it on silently.
  if (d->controlFocus && KeyTaker(d, d->controlFocus) == kTakesNothing) {
    if (d->focus >= 1)
      d->controlFocus = 0;
    else
      PassKeyboardOn(d, d->controlFocus, false);
  }
  return d->controlFocus ? d->controlFocus : d->focus;
}

int16_t GroupAround(PfDialogRef d, int16_t index);

// Flips an upside-down rectangle vertically so that sorting and banding see top at or above
// bottom.
PfRect ItemBox(PfDialogRef d, int16_t index) {
  PfRect r = d->items[(size_t)index - 1].rect;
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

void ReadRows(PfDialogRef d, const std::vector<std::vector<int16_t>>& inside, int16_t frame, std::vector<int16_t>* out);

// A group frame is read and then immediately followed by the items it holds.
void ReadItem(PfDialogRef d, const std::vector<std::vector<int16_t>>& inside, int16_t item, std::vector<int16_t>* out) {
  out->push_back(item);
  if (d->items[(size_t)item - 1].group) ReadRows(d, inside, item, out);
}

// Cuts items into the bands that no item crosses, along the given edges
// (top and bottom, or left and right), in order; one band when none can be
// cut.
template <typename Low, typename High>
std::vector<std::vector<int16_t>> Bands(PfDialogRef d, std::vector<int16_t> items, Low low, High high) {
  // Stable sorting keeps item order among items with equal edges.
  std::stable_sort(items.begin(), items.end(),
                   [&](int16_t a, int16_t b) { return low(ItemBox(d, a)) < low(ItemBox(d, b)); });
  std::vector<std::vector<int16_t>> bands;
  int32_t reach = INT32_MIN;
  for (int16_t i : items) {
    const PfRect r = ItemBox(d, i);
    // A new band starts when an item begins at or past the furthest end so far. Spans 0–20, 10–30
    // and 40–50 give reach 20, then 30, so the bands are {0–20, 10–30} and {40–50}.
    if (low(r) >= reach) bands.emplace_back();
    bands.back().push_back(i);
    reach = std::max(reach, high(r));
  }
  return bands;
}

// Puts a block of items in the order a person reads them: bands from the
// top down; a band with columns side by side (a control column beside a
// picture's) column by column from the left, each read as a block; else
// rows from the top down, each from left to right, where an item whose top
// lies above the middle of a row's first item is in that row.
void ReadBlock(PfDialogRef d, const std::vector<std::vector<int16_t>>& inside, std::vector<int16_t> items,
               std::vector<int16_t>* out) {
  if (items.size() > 1) {
    auto bands = Bands(
        d, items, [](const PfRect& r) { return r.top; }, [](const PfRect& r) { return r.bottom; });
    // Vertical bands are tried first; only one vertical band leads to a try at side-by-side
    // columns.
    if (bands.size() == 1)
      bands = Bands(
          d, items, [](const PfRect& r) { return r.left; }, [](const PfRect& r) { return r.right; });
    if (bands.size() > 1) {
      // Each band holds fewer items than the block, so the recursion ends.
      for (auto& band : bands) ReadBlock(d, inside, std::move(band), out);
      return;
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [d](int16_t a, int16_t b) { return ItemBox(d, a).top < ItemBox(d, b).top; });
  for (size_t k = 0; k < items.size();) {
    const PfRect first = ItemBox(d, items[k]);
    // A row's first item spanning 10–30 has middle 20: an item with top 19 joins the row and one
    // with top 20 starts the next. The minimum of 1 lets items of zero height share a row with
    // items at the same top.
    const int32_t middle = first.top + std::max<int32_t>(1, (first.bottom - first.top) / 2);
    size_t end = k + 1;
    while (end < items.size() && ItemBox(d, items[end]).top < middle) ++end;
    std::stable_sort(items.begin() + (std::ptrdiff_t)k, items.begin() + (std::ptrdiff_t)end,
                     [d](int16_t a, int16_t b) { return ItemBox(d, a).left < ItemBox(d, b).left; });
    for (size_t i = k; i < end; ++i) ReadItem(d, inside, items[i], out);
    k = end;
  }
}

// The items one frame holds, read as a block.
void ReadRows(PfDialogRef d, const std::vector<std::vector<int16_t>>& inside, int16_t frame,
              std::vector<int16_t>* out) {
  ReadBlock(d, inside, inside[(size_t)frame], out);
}

// The dialog's items in tab order: the window read from top to bottom, the
// items a group frames together where the group stands.
std::vector<int16_t> TabOrder(PfDialogRef d) {
  const int16_t n = (int16_t)d->items.size();
  std::vector<std::vector<int16_t>> inside((size_t)n + 1);
  // inside[0] holds the items no group frames, and inside[g] holds those whose smallest enclosing
  // frame is item g.
  for (int16_t i = 1; i <= n; ++i) inside[(size_t)GroupAround(d, i)].push_back(i);
  std::vector<int16_t> order;
  order.reserve((size_t)n);
  // Starts at the window level; groups are reached only through their frames.
  ReadRows(d, inside, 0, &order);
  // Two group frames on the same rectangle hold each other: what they hold
  // comes last, in item order, rather than never.
  if ((int16_t)order.size() < n) {
    std::vector<bool> placed((size_t)n + 1);
    for (int16_t i : order) placed[(size_t)i] = true;
    for (int16_t i = 1; i <= n; ++i)
      if (!placed[(size_t)i]) order.push_back(i);
  }
  return order;
}

void MoveKeyboard(PfDialogRef d, bool back) {
  const std::vector<int16_t> order = TabOrder(d);
  const int32_t n = (int32_t)order.size();
  const int16_t from = KeyboardItem(d);
  // The first Tab in a dialog nobody has worked yet starts at the window's
  // top (Shift+Tab at its end), wherever the field it opened with stands.
  const bool fresh = !d->worked;
  d->worked = true;
  // Tab leaves a run of radios whole: the arrows move within it. A run is
  // one stop, at its first radio, whichever way Tab goes and whichever of
  // its radios holds the keyboard, so that Shift+Tab goes back over the
  // stops Tab went over, a control between two radios of the run too.
  int16_t start = from;
  // Moves the starting point back to the run's first radio, which is the single stop the run has
  // in the order.
  if (from >= 1 && KeyTaker(d, from) == kTakesRadio)
    while (int16_t before = NextRadio(d, start, -1)) start = before;
  int32_t at = (int32_t)(std::find(order.begin(), order.end(), start) - order.begin());
  // A focus not found in the order (such as 0), or a fresh dialog, starts from just past the edge:
  // the first step forward lands on index 0, and the first step back on n-1.
  if (at == n || fresh) at = back ? n : -1;
  for (int32_t step = 0; step < n; ++step) {
    // Steps one place at a time with wraparound and tries at most n places.
    at = back ? (at <= 0 ? n - 1 : at - 1) : (at >= n - 1 ? 0 : at + 1);
    const int16_t i = order[(size_t)at];
    if (i == from || KeyTaker(d, i) == kTakesNothing) continue;
    // Skips radios of the current run and every radio that has a radio before it, so each run is
    // entered only at its first radio.
    if (SameRun(d, from, i) || (KeyTaker(d, i) == kTakesRadio && NextRadio(d, i, -1))) continue;
    GiveKeyboard(d, RunLanding(d, i));
    return;
  }
}

// The smallest group frame around an item, 0 when none.
int16_t GroupAround(PfDialogRef d, int16_t index) {
  const PfRect& r = d->items[(size_t)index - 1].rect;
  int16_t best = 0;
  int32_t bestArea = 0;
  for (size_t k = 0; k < d->items.size(); ++k) {
    const PfRect& g = d->items[k].rect;
    // Containment includes shared edges, and a frame is never counted as its own group.
    if (!d->items[k].group || (int16_t)(k + 1) == index || g.left > r.left || g.top > r.top || g.right < r.right ||
        g.bottom < r.bottom)
      continue;
    const int32_t area = (int32_t)(g.right - g.left) * (g.bottom - g.top);
    // Only a strictly smaller area replaces the best, so on equal areas the lowest-numbered frame
    // wins.
    if (!best || area < bestArea) {
      best = (int16_t)(k + 1);
      bestArea = area;
    }
  }
  return best;
}

// The radio button next to index in its group, else in a run of them (items
// that take no keys may lie between; a group's frame ends the run), 0 at the
// end.
int16_t NextRadio(PfDialogRef d, int16_t index, int16_t step) {
  const uint32_t group = d->items[(size_t)index - 1].radioGroup;
  for (int16_t i = (int16_t)(index + step); i >= 1 && i <= (int16_t)d->items.size(); i = (int16_t)(i + step)) {
    const EKeyTaker t = KeyTaker(d, i);
    // Radios with an explicit radioGroup id match anywhere in the list, and every other item is
    // skipped over.
    if (group) {
      if (t == kTakesRadio && d->items[(size_t)i - 1].radioGroup == group) return i;
      continue;
    }
    // Without an id, a radio under a different enclosing group ends the run.
    if (t == kTakesRadio) return GroupAround(d, i) == GroupAround(d, index) ? i : 0;
    // Edit texts and non-takers do not break a run, but any other key taker does.
    if (t != kTakesNothing && t != kTakesText) return 0;
  }
  return 0;
}

// The pop-up's next enabled entry that way, 0 at the end.
int32_t NextEntry(PfControlRef c, int32_t step) {
  PfMenuRef m = PfGetControlPopupMenu(c);
  const int32_t count = m ? PfCountMenuItems(m) : 0;
  // Disabled entries are skipped. The walk stops at 0 or past the menu's count, and a missing menu
  // counts as empty.
  for (int32_t v = PfGetControlValue(c) + step; v >= 1 && v <= count; v += step)
    if (PfIsMenuItemEnabled(m, v)) return v;
  return 0;
}

// Returns true when the key is consumed here, with *hit set only when an item was chosen. Tab
// moves the keyboard; the other keys act only while a control holds it.
bool NavigationKey(PfDialogRef d, const PfEvent& ev, int16_t* hit) {
  *hit = 0;
  if (ev.what != kPfKeyDown && ev.what != kPfAutoKey) return false;
  if (ev.modifiers & kPfCmdKey) return false;
  const uint32_t ch = PfEventChar(ev);
  if (ch == kPfTabChar) {
    MoveKeyboard(d, (ev.modifiers & kPfShiftKey) != 0);
    return true;
  }
  d->worked = true;
  const int16_t at = KeyboardItem(d);
  // With no control holding the keyboard the key is not consumed, so it goes on to the edit text.
  if (!d->controlFocus) return false;
  const bool back = ch == kPfUpArrowChar || ch == kPfLeftArrowChar;
  const bool arrow = back || ch == kPfDownArrowChar || ch == kPfRightArrowChar;
  switch (KeyTaker(d, at)) {
    case kTakesPress:
      // Printable keys are swallowed so they cannot reach the edit text underneath; control
      // characters and forward delete are passed on.
      if (ch != ' ') return ch >= ' ' && ch != kPfForwardDeleteChar;  // no text goes to a button
      KeyItem(d, at, hit);
      return true;
    case kTakesRadio:
      if (ch == ' ') {
        *hit = at;
      } else if (arrow) {
        // An arrow moves the keyboard to the neighbouring radio and reports it as hit. At the
        // run's end nothing changes.
        if (int16_t next = NextRadio(d, at, back ? -1 : 1)) {
          GiveKeyboard(d, next);
          *hit = next;
        }
      }
      return ch >= ' ' || arrow;
    case kTakesPopup:
      if (arrow) {
        PfControlRef c = d->items[(size_t)at - 1].control;
        if (int32_t v = NextEntry(c, back ? -1 : 1)) {
          PfSetControlValue(c, v);
          *hit = at;
        }
      }
      return ch >= ' ' || arrow;
    case kTakesList:
      // Arrow keys are passed on so the list's keeper can move its selection, while typed
      // characters are swallowed.
      return ch >= ' ' && !arrow;  // its keeper moves the selection
    default:
      return false;
  }
}

// The standard handling shared by the modal step and the dialog-select road.
bool HandleEvent(PfDialogRef d, const PfEvent& ev, int16_t* hit) {
  *hit = 0;
  PfWindowRef w = d->window;
  switch (ev.what) {
    case kPfMouseDown: {
      PfWindowRef at;
      EPfWindowPart part = PfFindWindow(ev.where, &at);
      // Clicks in other windows and outside the content leave the dialog untouched; dragging moves
      // the window without a hit.
      if (at != w) return false;
      if (part == kPfInDrag) {
        PfDragWindow(w, ev.where, PfDesktopGrayBounds());
        return false;
      }
      if (part != kPfInContent) return false;
      PfDialogClicked(d);
      PfPoint local = PfGlobalToLocal(w, ev.where);
      int16_t item = PfFindDialogItem(d, local);
      // A click on no item still takes its mouse-up so the release is not seen later.
      if (!item) {
        PfEvent up;
        PfTakeMouseUp(&up);
        return false;
      }
      PfDialogItemRec& rec = d->items[(size_t)item - 1];
      if (rec.control) {
        // A release outside the control is no hit.
        if (!PfTrackControl(rec.control, local)) return false;
        // The keyboard on a run of radios stands at the one chosen, so it
        // follows a click within the run.
        if (d->controlFocus && d->controlFocus != item && SameRun(d, d->controlFocus, item)) GiveKeyboard(d, item);
      } else if (IsEdit(rec) && rec.inactive) {
        PfEvent up;
        PfTakeMouseUp(&up);
        return false;
      } else if (IsEdit(rec)) {
        // Refocuses when the click is on another edit text or when a control holds the keyboard;
        // PfDialogSetFocus then takes the keyboard back. Shift extends the selection.
        if (d->focus != item || d->controlFocus) PfDialogSetFocus(d, item, 0, 0);
        PfTEClick(local, (ev.modifiers & kPfShiftKey) != 0, d->te);
      } else {
        PfEvent up;
        PfTakeMouseUp(&up);
      }
      // Disabled items still track and take text clicks but never report a hit.
      if (!Enabled(rec)) return false;
      *hit = item;
      return true;
    }
    case kPfKeyDown:
    case kPfAutoKey: {
      uint32_t ch = PfEventChar(ev);
      bool cmd = (ev.modifiers & kPfCmdKey) != 0;
      // Return or Enter picks the default item and Escape or Cmd-period picks the cancel item,
      // each through KeyItem, so a disabled or unset item makes them fail.
      if (!cmd && (ch == kPfReturnChar || ch == kPfEnterChar)) return KeyItem(d, d->defaultItem, hit);
      if ((!cmd && ch == kPfEscapeChar) || (cmd && ch == '.')) return KeyItem(d, d->cancelItem, hit);
      // A consumed navigation key with no item chosen returns false without reaching the edit
      // text.
      if (NavigationKey(d, ev, hit)) return *hit > 0;
      // Text editing happens only when the keyboard is with an enabled-or-not but active edit
      // text.
      if (d->controlFocus || d->focus < 1 || !d->te) return false;
      PfDialogItemRec& rec = d->items[(size_t)d->focus - 1];
      if (rec.inactive) return false;
      if (cmd) {
        if (ch == 'x' || ch == 'X') {
          PfTECut(d->te);
        } else if (ch == 'c' || ch == 'C') {
          PfTECopy(d->te);
          // Copy and select-all leave the text unchanged, so they report no hit.
          return false;
        } else if (ch == 'v' || ch == 'V') {
          PfTEPaste(d->te);
        } else if (ch == 'a' || ch == 'A') {
          PfTESelectAll(d->te);
          return false;
        } else {
          return false;
        }
      } else {
        PfTEKey(ch, ev.modifiers, d->te);
      }
      // Keeps the item's stored text in step after each edit.
      StoreFocusText(d);
      if (!Enabled(rec)) return false;
      *hit = d->focus;
      return true;
    }
    case kPfActivateEvt: {
      bool on = (ev.modifiers & kPfActiveFlag) != 0;
      PfHiliteWindow(w, on);
      for (PfControlRef c : w->controls) PfActivateControl(c, on);
      if (d->te) {
        // The text record is activated only when there is an edit focus.
        if (on && d->focus)
          PfTEActivate(d->te);
        else
          PfTEDeactivate(d->te);
      }
      return false;
    }
    case kPfUpdateEvt:
      PfDrawDialog(d);
      return false;
    default:
      return false;
  }
}

// Mouse events go to the dialog under the point, keys to the front visible window's dialog, and
// activate or update events to their own window's dialog if that window is live.
PfDialogRef DialogOfEvent(const PfEvent& ev) {
  switch (ev.what) {
    case kPfMouseDown: {
      PfWindowRef w;
      PfFindWindow(ev.where, &w);
      return w ? w->dialog : nullptr;
    }
    case kPfKeyDown:
    case kPfAutoKey: {
      PfWindowRef w = PfFrontVisibleWindow();
      return w ? w->dialog : nullptr;
    }
    case kPfActivateEvt:
    case kPfUpdateEvt: {
      PfWindowRef w = PfEventWindow(ev);
      return PfIsLiveWindow(w) ? w->dialog : nullptr;
    }
    default:
      return nullptr;
  }
}

// stalls counts idle timeouts across every modal loop, and stallTicks is the idle time allowed
// before one is counted.
struct ModalState {
  int32_t stalls = 0;
  uint32_t stallTicks = 600;
};

ModalState& M() {
  static ModalState state;
  return state;
}

}  // namespace

void PfModalReset() { M() = ModalState{}; }

// The same padding as the parser uses: length 0 gives 14 bytes and length 3 gives 17+1=18.
size_t PfItemListItemSize(uint8_t length) { return 14 + (size_t)length + ((14 + length) & 1); }

size_t PfItemListWriteItem(uint8_t* at, uint8_t kind, const PfRect& rect, const void* data, uint8_t length) {
  // The 4 leading bytes are zeroed; the parser skips them.
  std::memset(at, 0, 4);
  Put16(at + 4, rect.top);
  Put16(at + 6, rect.left);
  Put16(at + 8, rect.bottom);
  Put16(at + 10, rect.right);
  at[12] = kind;
  at[13] = length;
  if (length && data) std::memcpy(at + 14, data, length);
  size_t total = PfItemListItemSize(length);
  // Zeros the pad byte when there is one, so the record has no leftover bytes.
  if (total > 14 + (size_t)length) at[14 + length] = 0;
  return total;
}

namespace {

// The test hook's memory of the last record disposed, kept for the next.
bool gReuseDialogRecords = false;
void* gSpareDialogRecord = nullptr;

// With the hook on, the next record is built in the memory of the last one freed, so it gets the
// same address.
PfDialogRef NewDialogRecord() {
  if (void* spare = gSpareDialogRecord) {
    gSpareDialogRecord = nullptr;
    return new (spare) PfDialogRec;
  }
  return new PfDialogRec;
}

void FreeDialogRecord(PfDialogRef d) {
  if (!gReuseDialogRecords) {
    delete d;
    return;
  }
  // Only the destructor runs; the memory is kept as the spare, and any earlier spare is released.
  d->~PfDialogRec();
  ::operator delete(gSpareDialogRecord);
  gSpareDialogRecord = d;
}

}  // namespace

// Turning the hook off releases any spare memory kept.
void PfReuseDialogRecordsForTest(bool on) {
  gReuseDialogRecords = on;
  if (!on) {
    ::operator delete(gSpareDialogRecord);
    gSpareDialogRecord = nullptr;
  }
}

PfDialogRef PfNewDialog(const PfRect& bounds, const char* titleUTF8, bool visible, int16_t procId, bool inFront,
                        bool goAway, PfRefCon refCon, PfHandle itemList, uint32_t flags) {
  std::vector<PfDialogItemRec> items;
  bool ok = ParseItems(itemList, &items);
  // The item list is consumed in every case, including when parsing fails.
  PfDisposeHandle(itemList);
  if (!ok) return nullptr;
  // The window is made invisible and shown only once its items exist.
  PfWindowRef w = PfNewWindow(bounds, titleUTF8, false, procId, inFront, goAway, 0);
  auto d = NewDialogRecord();
  d->window = w;
  d->refCon = refCon;
  d->flags = flags;
  d->items = std::move(items);
  w->dialog = d;
  // Registered before any controls or focus are set up, because PfDialogSetFocus and the later
  // calls work on a dialog that is already in use.
  PfG().dialogs.push_back(d);
  for (PfDialogItemRec& item : d->items) {
    int16_t proc = -1;
    switch (BaseKind(item.kind)) {
      case kPfButtonItem:
        proc = kPfPushButProc;
        break;
      case kPfCheckBoxItem:
        proc = kPfCheckBoxProc;
        break;
      case kPfRadioItem:
        proc = kPfRadioButProc;
        break;
      case kPfResControlItem: {
        SPfControlTemplate t;
        if (PfGetControlTemplate(item.resId, &t))
          item.control = PfNewControl(w, item.rect, t.titleUTF8, true, t.value, t.minimum, t.maximum, t.procId, 0);
        break;
      }
      default:
        break;
    }
    // Buttons, check boxes and radios get a control titled with the item's text, with value 0 and
    // range 0–1. A resource control whose template is missing gets none.
    if (proc >= 0) item.control = PfNewControl(w, item.rect, item.text.c_str(), true, 0, 0, 1, proc, 0);
  }
  for (size_t i = 0; i < d->items.size(); ++i) {
    if (IsEdit(d->items[i])) {
      // One text record serves every edit text and is created at the first edit item's rectangle.
      if (!d->te) d->te = PfTENew(w, d->items[i].rect, d->items[i].rect);
      // The first visible edit text gets the focus with its whole text selected.
      if (!d->focus && !IsHidden(d->items[i].rect)) {
        PfDialogSetFocus(d, (int16_t)(i + 1), 0, 32767);
      }
    }
  }
  if (visible) {
    PfShowWindow(w);
    if (inFront) PfSelectWindow(w);
  }
  return d;
}

void PfDialogFree(PfDialogRef d) {
  PfGlobals& g = PfG();
  // Unregistered first, so Live rejects the pointer from here on.
  g.dialogs.erase(std::remove(g.dialogs.begin(), g.dialogs.end(), d), g.dialogs.end());
  if (d->te) PfTEDispose(d->te);
  PfWindowRef w = d->window;
  // The window's link to the dialog is cleared before the record goes and before the window is
  // disposed.
  w->dialog = nullptr;
  FreeDialogRecord(d);
  PfDisposeWindow(w);
}

void PfDisposeDialog(PfDialogRef dialog) {
  // Disposing a pointer that is not live, or disposing twice, does nothing.
  if (Live(dialog)) PfDialogFree(dialog);
}

bool PfIsValidDialog(PfDialogRef dialog) { return Live(dialog); }
int32_t PfLiveDialogCount() { return (int32_t)PfG().dialogs.size(); }
PfWindowRef PfGetDialogWindow(PfDialogRef dialog) { return Live(dialog) ? dialog->window : nullptr; }
uint32_t PfGetDialogFlags(PfDialogRef dialog) { return Live(dialog) ? dialog->flags : 0; }
PfRefCon PfGetDialogRefCon(PfDialogRef dialog) { return Live(dialog) ? dialog->refCon : 0; }
void PfSetDialogRefCon(PfDialogRef dialog, PfRefCon refCon) {
  if (Live(dialog)) dialog->refCon = refCon;
}

// Items are numbered from 1, and non-live dialogs or numbers out of range give null.
PfDialogItemRec* PfDialogItemAt(PfDialogRef dialog, int16_t item) {
  if (!Live(dialog) || item < 1 || item > (int16_t)dialog->items.size()) return nullptr;
  return &dialog->items[(size_t)item - 1];
}

int16_t PfCountDialogItems(PfDialogRef dialog) { return Live(dialog) ? (int16_t)dialog->items.size() : 0; }

int32_t PfGetDialogItemKind(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i ? i->kind : -1;
}

void PfSetDialogItemKind(PfDialogRef dialog, int16_t item, uint8_t kind) {
  if (PfDialogItemRec* i = PfDialogItemAt(dialog, item)) i->kind = kind;
}

bool PfGetDialogItemRect(PfDialogRef dialog, int16_t item, PfRect* rect) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i) return false;
  if (rect) *rect = i->rect;
  return true;
}

void PfSetDialogItemRect(PfDialogRef dialog, int16_t item, const PfRect& rect) {
  if (PfDialogItemRec* i = PfDialogItemAt(dialog, item)) {
    i->rect = rect;
    // The focused item's text record follows the new rectangle.
    if (dialog->focus == item && dialog->te) PfTESetRects(dialog->te, rect, rect);
  }
}

PfControlRef PfGetDialogItemControl(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i ? i->control : nullptr;
}

void PfSetDialogItemControl(PfDialogRef dialog, int16_t item, PfControlRef control, bool disposeOld) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i) return;
  PfControlRef old = i->control;
  i->control = control;
  // The old control is disposed only on request, and never when it is the control just set.
  if (disposeOld && old && old != control) PfDisposeControl(old);
}

PfUserItemProc PfGetDialogItemProc(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i ? i->proc : nullptr;
}

void PfSetDialogItemProc(PfDialogRef dialog, int16_t item, PfUserItemProc proc) {
  if (PfDialogItemRec* i = PfDialogItemAt(dialog, item)) i->proc = proc;
}

void PfSetDialogItemGroup(PfDialogRef dialog, int16_t item, bool group) {
  if (PfDialogItemRec* i = PfDialogItemAt(dialog, item)) i->group = group;
}

void PfSetDialogItemRadioGroup(PfDialogRef dialog, int16_t item, uint32_t group) {
  if (PfDialogItemRec* i = PfDialogItemAt(dialog, item)) i->radioGroup = group;
}

bool PfDialogItemIsGroup(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i && i->group;
}

int16_t PfGetDialogItemResId(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i ? i->resId : 0;
}

void PfSetDialogItemText(PfDialogRef dialog, int16_t item, const char* text) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i) return;
  std::string clean = PfCleanUTF8(text);
  std::string t = CutItemText(clean.data(), clean.size());
  i->text = t;
  // The focused item's text record is updated too; otherwise StoreFocusText would later overwrite
  // the new text with the old.
  if (dialog->focus == item && dialog->te) {
    PfTESetText(dialog->te, t.data(), (int32_t)t.size());
  }
  PfInvalWindowRect(dialog->window, i->rect);
}

int32_t PfGetDialogItemText(PfDialogRef dialog, int16_t item, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  // The buffer is terminated before any lookup, so a failed lookup leaves an empty string.
  buffer[0] = 0;
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i) return 0;
  // The focused item is read from its text record, which holds edits not yet stored.
  const std::string& full = (dialog->focus == item && dialog->te) ? std::string(PfTEGetText(dialog->te)) : i->text;
  // Item texts are read as the platform keeps them: at most the item limit.
  size_t n = PfUTF8CutLength(full.data(), full.size(), kPfItemTextLimit);
  return (int32_t)PfUTF8CopyCut(buffer, (size_t)size, full.data(), n);
}

void PfHideDialogItem(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i || IsHidden(i->rect)) return;
  // The old place is invalidated before the move, and the new place after the move when the item
  // is shown. Repeated hides or shows do nothing.
  PfInvalWindowRect(dialog->window, i->rect);
  PfOffsetRect(&i->rect, kPfHiddenItemOffset, 0);
  if (i->control) PfHideControl(i->control);
}

void PfShowDialogItem(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i || !IsHidden(i->rect)) return;
  PfOffsetRect(&i->rect, -kPfHiddenItemOffset, 0);
  if (i->control) PfShowControl(i->control);
  PfInvalWindowRect(dialog->window, i->rect);
}

int16_t PfFindDialogItem(PfDialogRef dialog, PfPoint local) {
  if (!Live(dialog)) return 0;
  for (size_t i = 0; i < dialog->items.size(); ++i) {
    const PfDialogItemRec& item = dialog->items[i];
    if (IsHidden(item.rect)) continue;
    PfRect r = item.rect;
    // Controls are hit-tested by their own bounds. The first matching item in item order wins.
    if (item.control) PfGetControlBounds(item.control, &r);
    if (PfPtInRect(local, r)) return (int16_t)(i + 1);
  }
  return 0;
}

void PfSetDialogDefaultItem(PfDialogRef dialog, int16_t item) {
  if (Live(dialog)) dialog->defaultItem = item;
}
int16_t PfGetDialogDefaultItem(PfDialogRef dialog) { return Live(dialog) ? dialog->defaultItem : 0; }
void PfSetDialogCancelItem(PfDialogRef dialog, int16_t item) {
  if (Live(dialog)) dialog->cancelItem = item;
}
int16_t PfGetDialogCancelItem(PfDialogRef dialog) { return Live(dialog) ? dialog->cancelItem : 0; }

void PfDialogSetFocus(PfDialogRef d, int16_t item, int32_t start, int32_t end) {
  // Without a text record no item can take the edit focus.
  if (!d->te) return;
  // Focusing an inactive edit text passes the keyboard on from it instead.
  if (item >= 1 && d->items[(size_t)item - 1].inactive) {
    PassKeyboardOn(d, item);
    return;
  }
  // Setting an edit focus takes the keyboard back from a control.
  if (item >= 1 && d->controlFocus) {
    d->controlFocus = 0;
    if (d->window->active) PfTEActivate(d->te);
  }
  if (item != d->focus) {
    // The outgoing item's text is saved before the record is loaded with the new item's text and
    // moved to its rectangle; focus 0 just deactivates.
    StoreFocusText(d);
    d->focus = item;
    if (item >= 1) {
      PfDialogItemRec& rec = d->items[(size_t)item - 1];
      PfTESetText(d->te, rec.text.data(), (int32_t)rec.text.size());
      PfTESetRects(d->te, rec.rect, rec.rect);
      if (d->window->active) PfTEActivate(d->te);
    } else {
      PfTEDeactivate(d->te);
    }
  }
  // The selection is set even when the focus is unchanged.
  if (item >= 1) PfTESetSelect(d->te, start, end);
}

void PfSelectDialogItemText(PfDialogRef dialog, int16_t item, int32_t start, int32_t end) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  if (!i || !IsEdit(*i)) return;
  PfDialogSetFocus(dialog, item, start, end);
}

void PfActivateDialogItem(PfDialogRef dialog, int16_t item, bool active) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  // Applies only to edit texts, and does nothing when the state already matches.
  if (!i || !IsEdit(*i) || i->inactive == !active) return;
  i->inactive = !active;
  if (!active && dialog->focus == item) {
    // When a control holds the keyboard only the edit focus is dropped; otherwise the keyboard
    // moves on to the next taker.
    if (dialog->controlFocus)
      PfDialogSetFocus(dialog, 0, 0, 0);  // no fallback to it when the control loses the keyboard
    else
      PassKeyboardOn(dialog, item);
  }
  PfNotify(kPfNoticeWindowChanged, dialog->window);
}

bool PfIsDialogItemActive(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i && !i->inactive;
}

void PfDialogKeyboardToFirst(PfDialogRef dialog) {
  if (!Live(dialog)) return;
  // The keyboard goes to the first item in tab order that takes keys, landing on a radio run at
  // its selected radio.
  for (int16_t i : TabOrder(dialog)) {
    if (KeyTaker(dialog, i) == kTakesNothing) continue;
    GiveKeyboard(dialog, RunLanding(dialog, i));
    return;
  }
}

int16_t PfGetDialogKeyboardFocusItem(PfDialogRef dialog) { return Live(dialog) ? dialog->focus : 0; }
int16_t PfGetDialogControlFocusItem(PfDialogRef dialog) {
  if (!Live(dialog)) return 0;
  KeyboardItem(dialog);  // a control hidden or disabled since lost the keyboard
  return dialog->controlFocus;
}
bool PfDialogItemHoldsList(PfDialogRef dialog, int16_t item) {
  PfDialogItemRec* i = PfDialogItemAt(dialog, item);
  return i && HoldsList(dialog, i->rect);
}
void PfDialogClicked(PfDialogRef dialog) {
  if (Live(dialog)) dialog->worked = true;
}

bool PfDialogNavigationKey(PfDialogRef dialog, const PfEvent& event, int16_t* hit) {
  int16_t none = 0;
  if (!hit) hit = &none;
  *hit = 0;
  return Live(dialog) && NavigationKey(dialog, event, hit);
}
PfTEHandle PfGetDialogTextEdit(PfDialogRef dialog) { return Live(dialog) ? dialog->te : nullptr; }

void PfDrawDialogItem(PfDialogRef dialog, int16_t item) {
  if (!PfDialogItemAt(dialog, item)) return;
  PfWindowRef saved = PfGetPort();
  PfSetPort(dialog->window);
  DrawItem(dialog, item);
  PfSetPort(saved);
}

void PfDrawDialog(PfDialogRef dialog) {
  if (!Live(dialog)) return;
  PfWindowRef saved = PfGetPort();
  PfSetPort(dialog->window);
  PfRect all = dialog->window->content;
  // Erases the whole content area in local coordinates, with the origin at 0,0.
  PfOffsetRect(&all, -all.left, -all.top);
  PfEraseRect(all);
  // The loop stops if drawing an item left the dialog no longer live.
  for (int16_t i = 1; i <= (int16_t)dialog->items.size() && Live(dialog); ++i) DrawItem(dialog, i);
  // Controls that are no item (list scroll bars) are drawn too.
  if (Live(dialog)) {
    // Iterates over a copy so that drawing cannot disturb the walk over the window's control list.
    std::vector<PfControlRef> cs = dialog->window->controls;
    for (PfControlRef c : cs) {
      bool isItem = false;
      for (const PfDialogItemRec& item : dialog->items) isItem = isItem || item.control == c;
      if (!isItem) PfDrawOneControl(c);
    }
    dialog->window->invalid = false;
  }
  PfSetPort(saved);
}

bool PfIsDialogEvent(const PfEvent* event) { return event && DialogOfEvent(*event) != nullptr; }

bool PfDialogSelect(const PfEvent* event, PfDialogRef* dialog, int16_t* itemHit) {
  // The outputs are cleared first, so they read null and 0 whenever there is no dialog.
  if (dialog) *dialog = nullptr;
  if (itemHit) *itemHit = 0;
  if (!event) return false;
  PfDialogRef d = DialogOfEvent(*event);
  if (!d) return false;
  if (dialog) *dialog = d;
  int16_t hit = 0;
  bool got = HandleEvent(d, *event, &hit);
  if (itemHit) *itemHit = hit;
  return got;
}

int32_t PfModalStallCount() { return M().stalls; }
// A tick count of 0 becomes 1.
void PfSetModalStallTicks(uint32_t ticks) { M().stallTicks = ticks ? ticks : 1; }

void PfModalDialog(PfModalFilterProc filter, int16_t* itemHit) {
  int16_t dummy;
  if (!itemHit) itemHit = &dummy;
  *itemHit = 0;
  uint32_t idleSince = PfTickCount();
  int32_t stallsHere = 0;
  for (;;) {
    PfWindowRef front = nullptr;
    // The dialog worked on is the first visible window with a dialog in the window list. The loop
    // returns once there is none.
    for (PfWindowRef w : PfG().windows) {
      if (w->visible && w->dialog) {
        front = w;
        break;
      }
    }
    if (!front) return;
    PfDialogRef d = front->dialog;
    PfEvent ev;
    bool got = PfWaitNextEvent(kPfEveryEvent, &ev, 1);
    if (!got) {
      // After stallTicks with no event, Cmd-period is posted to cancel the dialog. The first three
      // stalls of a call post it; the fourth returns -1.
      if (PfTickCount() - idleSince >= M().stallTicks) {
        // Nobody is there to answer: ask the dialog to cancel; a dialog that
        // cannot be cancelled gets the step back with no item (-1).
        ++M().stalls;
        if (++stallsHere > 3) {
          *itemHit = -1;
          return;
        }
        idleSince = PfTickCount();
        PfPostKeyDown('.', kPfCmdKey);
      }
    } else {
      idleSince = PfTickCount();
    }
    // Events of other windows: updates and activations go to the dispatcher.
    if (got && (ev.what == kPfUpdateEvt || ev.what == kPfActivateEvt) && PfEventWindow(ev) != front) {
      PfWindowRef w = PfEventWindow(ev);
      if (PfIsLiveWindow(w) && w->dialog) {
        int16_t ignored;
        HandleEvent(w->dialog, ev, &ignored);
      }
      continue;
    }
    *itemHit = 0;
    // The filter sees every pass, including passes with no event, and can end the loop with its
    // own item.
    if (filter && filter(d, &ev, itemHit)) return;
    // Stops if the filter disposed the dialog.
    if (!Live(d)) return;
    if (!got) continue;
    if (ev.what == kPfMouseDown) {
      PfWindowRef at;
      PfFindWindow(ev.where, &at);
      // Clicks outside the front dialog beep and are swallowed together with their mouse-up.
      if (at != front) {
        PfSysBeep();
        PfEvent up;
        PfTakeMouseUp(&up);
        continue;
      }
    }
    int16_t hit = 0;
    // Only a real item number ends the loop; consumed keys and clicks with no hit keep it running.
    if (HandleEvent(d, ev, &hit) && hit > 0) {
      *itemHit = hit;
      return;
    }
  }
}

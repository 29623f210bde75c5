/*
 * Implements a one-line text editor over a UTF-8 string whose selection ends are byte offsets,
 * together with a private scrap and a shared clipboard. Each public call first checks the handle
 * against the global list of text edits, so a disposed or unknown handle is ignored or reads as
 * empty. Edits go through ReplaceSelection and Touched, which restart the caret blink and
 * invalidate the view for the next PfTEUpdate. Copy fills the scrap and pushes it to the
 * clipboard, while paste reads only the scrap, so PfTEFromScrap must run first to paste the
 * clipboard.
 */
#include "platform/PfTextEdit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/PfInternal.h"

namespace {

// The text edit's own scrap, filled by copy and cut and read by paste.
std::string& TEScrap() {
  static std::string scrap;
  return scrap;
}

// The shared clipboard; PfTEToScrap and PfTEFromScrap copy between it and the scrap.
std::string& Clipboard() {
  static std::string clipboard;
  return clipboard;
}

bool Live(PfTEHandle te) {
  if (!te) return false;
  // A linear search over every text edit made and not yet disposed.
  auto& t = PfG().textEdits;
  return std::find(t.begin(), t.end(), te) != t.end();
}

int32_t Floor(PfTEHandle te, int32_t offset) {
  // Clamping first makes an out-of-range offset land at 0 or at the end of the text.
  offset = std::clamp(offset, 0, (int32_t)te->text.size());
  return (int32_t)PfUTF8FloorBoundary(te->text.data(), te->text.size(), (size_t)offset);
}

int32_t NextBoundary(PfTEHandle te, int32_t offset) {
  size_t pos = (size_t)offset;
  // At or past the end there is no next character, so the end is returned.
  if (pos >= te->text.size()) return (int32_t)te->text.size();
  PfUTF8Next(te->text.data(), te->text.size(), &pos);
  return (int32_t)pos;
}

void Touched(PfTEHandle te) {
  // Editing shows the caret at once and restarts its blink interval, so it stays visible while
  // typing.
  te->caretOn = true;
  te->lastBlink = PfTickCount();
  if (PfIsLiveWindow(te->window)) PfInvalWindowRect(te->window, te->view);
}

void ReplaceSelection(PfTEHandle te, const std::string& with) {
  // Example: text "hello", selection 1..3, with "X" gives "hXlo" and a caret at 2.
  int32_t a = std::min(te->selStart, te->selEnd), b = std::max(te->selStart, te->selEnd);
  te->text.replace((size_t)a, (size_t)(b - a), with);
  te->selStart = te->selEnd = a + (int32_t)with.size();
  Touched(te);
}

// Letters, digits and any non-ASCII character make words; the rest stand alone.
bool WordByte(char c) {
  const unsigned char u = (unsigned char)c;
  // Every byte of a multi-byte character is 0x80 or above, so such characters are never split off
  // from a word.
  return u >= 0x80 || std::isalnum(u) || c == '_';
}

// The word under a local point: the character the point lies on, grown to
// its run of word characters.
void SelectWord(PfTEHandle te, PfPoint local) {
  const std::string& t = te->text;
  const int32_t n = (int32_t)t.size();
  // Empty text leaves the selection as it was.
  if (n == 0) return;
  int32_t at = PfTEOffsetOfPoint(te, local);
  // The nearest boundary may lie after the character clicked; when the point is left of that
  // boundary's x, or at the end of the text, step back so at is the clicked character's start and
  // below n.
  if (at > 0 && (at >= n || local.h < te->dest.left + PfMeasureUTF8(te->font, t.data(), (size_t)at)))
    at = (int32_t)PfUTF8PrevBoundary(t.data(), t.size(), (size_t)at);
  // A decimal point or comma between digits joins them: 42.5197 is one word.
  // A minus sign that starts a number belongs to it (-1), one between two
  // words does not (the range 1-8).
  const auto digit = [&](int32_t i) { return i >= 0 && i < n && std::isdigit((unsigned char)t[(size_t)i]) != 0; };
  const auto inWord = [&](int32_t i) {
    const char c = t[(size_t)i];
    if (WordByte(c)) return true;
    if (c == '.' || c == ',') return digit(i - 1) && digit(i + 1);
    // "-1" takes the minus along; in "1-8" the '-' follows a word character, so the range splits
    // into 1, - and 8.
    return c == '-' && digit(i + 1) && (i == 0 || !WordByte(t[(size_t)i - 1]));
  };
  // A click on a character that is not in a word selects just that character.
  int32_t a = at, b = NextBoundary(te, at);
  if (inWord(at)) {
    while (a > 0 && inWord(a - 1)) --a;
    while (b < n && inWord(b)) ++b;
  }
  te->selStart = a;
  te->selEnd = b;
}

}  // namespace

void PfTEResetScrap() {
  TEScrap().clear();
  Clipboard().clear();
}

// The blink timer starts at creation; the handle stays live until PfTEDispose.
PfTEHandle PfTENew(PfWindowRef window, const PfRect& destRect, const PfRect& viewRect) {
  PfTEHandle te = new PfTERec;
  te->window = window;
  te->dest = destRect;
  te->view = viewRect;
  te->lastBlink = PfTickCount();
  PfG().textEdits.push_back(te);
  return te;
}

void PfTEDispose(PfTEHandle te) {
  if (!Live(te)) return;
  auto& t = PfG().textEdits;
  // The handle leaves the list before delete, so later Live checks reject it.
  t.erase(std::remove(t.begin(), t.end(), te), t.end());
  delete te;
}

int32_t PfLiveTECount() { return (int32_t)PfG().textEdits.size(); }

void PfTESetText(PfTEHandle te, const char* text, int32_t length) {
  if (!Live(te)) return;
  size_t n = text ? (length < 0 ? std::strlen(text) : (size_t)length) : 0;
  // Bad bytes become U+FFFD and the caret goes to the end.
  te->text = text ? PfCleanUTF8(text, n) : std::string();
  te->selStart = te->selEnd = (int32_t)te->text.size();
  Touched(te);
}

const char* PfTEGetText(PfTEHandle te) { return Live(te) ? te->text.c_str() : ""; }
int32_t PfTEGetTextLength(PfTEHandle te) { return Live(te) ? (int32_t)te->text.size() : 0; }

void PfTESetSelect(PfTEHandle te, int32_t start, int32_t end) {
  if (!Live(te)) return;
  te->selStart = Floor(te, start);
  te->selEnd = Floor(te, end);
  // Example: in "aé" (61 C3 A9), a request for 0..2 floors the end to 1 and selects only "a".
  if (te->selEnd < te->selStart) std::swap(te->selStart, te->selEnd);
  Touched(te);
}

void PfTEGetSelect(PfTEHandle te, int32_t* start, int32_t* end) {
  if (start) *start = Live(te) ? te->selStart : 0;
  if (end) *end = Live(te) ? te->selEnd : 0;
}

// Only the rectangles change; nothing is invalidated.
void PfTESetRects(PfTEHandle te, const PfRect& destRect, const PfRect& viewRect) {
  if (!Live(te)) return;
  te->dest = destRect;
  te->view = viewRect;
}

void PfTEGetViewRect(PfTEHandle te, PfRect* viewRect) {
  if (viewRect) *viewRect = Live(te) ? te->view : PfSetRect(0, 0, 0, 0);
}

EPfFont PfTEGetFont(PfTEHandle te) { return Live(te) ? te->font : kPfSystemFont; }

void PfTEKey(uint32_t character, uint16_t modifiers, PfTEHandle te) {
  if (!Live(te)) return;
  const bool shift = (modifiers & kPfShiftKey) != 0;
  switch (character) {
    case kPfHomeChar:
      // With Shift, Home keeps selEnd and so extends the selection to the start; End does the same
      // toward the end.
      te->selStart = 0;
      if (!shift) te->selEnd = 0;
      Touched(te);
      return;
    case kPfEndChar:
      te->selEnd = (int32_t)te->text.size();
      if (!shift) te->selStart = te->selEnd;
      Touched(te);
      return;
    case kPfBackspaceChar:
      if (te->selStart == te->selEnd) {
        // Nothing lies before offset 0, so the caret is left untouched.
        if (te->selStart == 0) return;
        te->selStart = (int32_t)PfUTF8PrevBoundary(te->text.data(), te->text.size(), (size_t)te->selStart);
      }
      ReplaceSelection(te, std::string());
      return;
    case kPfForwardDeleteChar:
      if (te->selStart == te->selEnd) {
        if (te->selEnd >= (int32_t)te->text.size()) return;
        te->selEnd = NextBoundary(te, te->selEnd);
      }
      ReplaceSelection(te, std::string());
      return;
    case kPfLeftArrowChar:
      // With a range selected, Left collapses to its start and Right to its end; otherwise each
      // moves by one character.
      if (te->selStart == te->selEnd)
        te->selStart = (int32_t)PfUTF8PrevBoundary(te->text.data(), te->text.size(), (size_t)te->selStart);
      te->selEnd = te->selStart;
      Touched(te);
      return;
    case kPfRightArrowChar:
      if (te->selStart == te->selEnd) te->selEnd = NextBoundary(te, te->selEnd);
      te->selStart = te->selEnd;
      Touched(te);
      return;
    case kPfUpArrowChar:
      // There is one line only, so Up and Down go to the start and the end of the text.
      te->selStart = te->selEnd = 0;
      Touched(te);
      return;
    case kPfDownArrowChar:
      te->selStart = te->selEnd = (int32_t)te->text.size();
      Touched(te);
      return;
    default:
      break;
  }
  // Control characters other than Return, DEL and values that are no scalar value are dropped; any
  // other character replaces the selection as UTF-8.
  if (character < 0x20 && character != kPfReturnChar) return;
  if (character == 0x7F || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return;
  char buf[4];
  int32_t n = PfUTF8Encode(character, buf);
  ReplaceSelection(te, std::string(buf, (size_t)n));
}

void PfTEInsert(const char* text, int32_t length, PfTEHandle te) {
  if (!Live(te) || !text) return;
  size_t n = length < 0 ? std::strlen(text) : (size_t)length;
  // Inserts at the caret without replacing the selection.
  std::string with = PfCleanUTF8(text, n);
  // Example: "abc" with selection 1..2 and "X" gives "aXbc" with the caret at 2; the selected "b"
  // stays.
  te->text.insert((size_t)te->selStart, with);
  te->selStart = te->selEnd = te->selStart + (int32_t)with.size();
  Touched(te);
}

void PfTEDelete(PfTEHandle te) {
  if (Live(te)) ReplaceSelection(te, std::string());
}

void PfTESelectAll(PfTEHandle te) {
  if (!Live(te)) return;
  te->selStart = 0;
  te->selEnd = (int32_t)te->text.size();
  Touched(te);
}

void PfTECopy(PfTEHandle te) {
  // An empty selection leaves both the scrap and the clipboard unchanged.
  if (!Live(te) || te->selStart == te->selEnd) return;
  // substr relies on selStart not exceeding selEnd.
  TEScrap() = te->text.substr((size_t)te->selStart, (size_t)(te->selEnd - te->selStart));
  PfTEToScrap();
}

void PfTECut(PfTEHandle te) {
  if (!Live(te) || te->selStart == te->selEnd) return;
  PfTECopy(te);
  ReplaceSelection(te, std::string());
}

void PfTEPaste(PfTEHandle te) {
  // Reads the scrap, not the clipboard; an empty scrap just deletes the selection.
  if (Live(te)) ReplaceSelection(te, TEScrap());
}

// Only the horizontal distance from dest.left is used; local.v does not matter.
int32_t PfTEOffsetOfPoint(PfTEHandle te, PfPoint local) {
  if (!Live(te)) return 0;
  // One line: the caret goes to the boundary nearest the point.
  return (int32_t)PfOffsetNearestUTF8(te->font, te->text.data(), te->text.size(), local.h - te->dest.left);
}

void PfTEClick(PfPoint local, bool extend, PfTEHandle te) {
  if (!Live(te)) return;
  int32_t at = PfTEOffsetOfPoint(te, local);
  const uint32_t now = PfTickCount();
  // A click is a repeat only without extend, within the double-click time and within 4 pixels both
  // ways of the last click; the unsigned difference stays correct across tick wraparound.
  const bool again = !extend && te->clicks > 0 && now - te->lastClickTime <= PfGetDblTime() &&
                     std::abs(local.h - te->lastClickAt.h) <= 4 && std::abs(local.v - te->lastClickAt.v) <= 4;
  // Repeats cycle 1, 2, 3, 1; an extending click resets the count, so the next plain click is a
  // single.
  te->clicks = extend ? 0 : again ? te->clicks % 3 + 1 : 1;
  te->lastClickTime = now;
  te->lastClickAt = local;
  if (te->clicks == 2) {
    SelectWord(te, local);
  } else if (te->clicks == 3) {
    te->selStart = 0;
    te->selEnd = (int32_t)te->text.size();
  } else if (extend) {
    // Example: selection 5..8; an extending click at 2 gives 2..8, at 6 gives 5..6.
    if (at < te->selStart)
      te->selStart = at;
    else
      te->selEnd = at;
  } else {
    te->selStart = te->selEnd = at;
  }
  // The click ends with the next mouse-up.
  PfEvent up;
  PfTakeMouseUp(&up);
  Touched(te);
}

void PfTEActivate(PfTEHandle te) {
  if (Live(te)) {
    te->active = true;
    Touched(te);
  }
}

void PfTEDeactivate(PfTEHandle te) {
  // Nothing is redrawn here; the next PfTEUpdate no longer inverts the selection.
  if (Live(te)) te->active = false;
}

bool PfTEIsActive(PfTEHandle te) { return Live(te) && te->active; }

void PfTEIdle(PfTEHandle te) {
  if (!Live(te) || !te->active) return;
  uint32_t now = PfTickCount();
  // The caret toggles once per caret time; blinks counts toggles even when a range is selected and
  // nothing is drawn.
  if (now - te->lastBlink < PfGetCaretTime()) return;
  te->lastBlink = now;
  te->caretOn = !te->caretOn;
  ++te->blinks;
  // Only a collapsed selection in a live window draws the caret, a rectangle one pixel wide and
  // one line high at the caret's x; the port is switched to the edit's window and restored after.
  if (te->selStart == te->selEnd && PfIsLiveWindow(te->window)) {
    PfWindowRef saved = PfGetPort();
    PfSetPort(te->window);
    int32_t x = te->dest.left + PfMeasureUTF8(te->font, te->text.data(), (size_t)te->selStart);
    PfRect caret = PfSetRect(x, te->dest.top, x + 1, te->dest.top + PfFontLineHeight(te->font));
    PfInvertRect(caret, false);
    PfSetPort(saved);
  }
}

int32_t PfTEBlinkCount(PfTEHandle te) { return Live(te) ? te->blinks : 0; }

void PfTEUpdate(PfTEHandle te) {
  if (!Live(te) || !PfIsLiveWindow(te->window)) return;
  PfWindowRef saved = PfGetPort();
  PfSetPort(te->window);
  PfFontInfo fi;
  PfFontGetInfo(te->font, &fi);
  PfEraseRect(te->view);
  // The baseline sits at dest.top plus the font's ascent.
  PfDrawTextUTF8(te->dest.left, te->dest.top + fi.ascent, te->text.c_str(), (int32_t)te->text.size());
  // The selected range is inverted only while active and non-empty; the caret is left to PfTEIdle.
  if (te->active && te->selStart != te->selEnd) {
    int32_t a = te->dest.left + PfMeasureUTF8(te->font, te->text.data(), (size_t)te->selStart);
    int32_t b = te->dest.left + PfMeasureUTF8(te->font, te->text.data(), (size_t)te->selEnd);
    PfInvertRect(PfSetRect(a, te->dest.top, b, te->dest.top + PfFontLineHeight(te->font)), true);
  }
  PfSetPort(saved);
}

// Run before PfTEPaste to paste what PfClipboardSetUTF8 stored.
void PfTEFromScrap() { TEScrap() = Clipboard(); }
void PfTEToScrap() { Clipboard() = TEScrap(); }
const char* PfTEScrapText() { return TEScrap().c_str(); }

void PfClipboardClear() { Clipboard().clear(); }

void PfClipboardSetUTF8(const char* text, int32_t length) {
  // A null text empties the clipboard; otherwise the text is stored with bad bytes turned into
  // U+FFFD.
  if (!text) {
    Clipboard().clear();
    return;
  }
  size_t n = length < 0 ? std::strlen(text) : (size_t)length;
  Clipboard() = PfCleanUTF8(text, n);
}

// The pointer stays valid until the clipboard is next changed.
const char* PfClipboardGetUTF8() { return Clipboard().c_str(); }

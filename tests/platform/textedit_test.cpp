/*
 * Tests editing, selection, clipboard use, clicking and caret blinking in a text edit field, all
 * with byte offsets into UTF-8 text. The fixture places the field at (10,10)-(200,30), so a
 * click's x is 10 plus the measured width of the text before a byte offset, and y 15 lies inside
 * the line. Clicks form a burst only while the test clock stays within the double-click time. For
 * that reason the table-driven tests advance the clock before each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

using kvtest::PfFixture;

namespace {

class TextEdit : public PfFixture {
 protected:
  void SetUp() override {
    PfFixture::SetUp();
    w = PfNewWindow(PfSetRect(0, 40, 400, 400), "W", true, 0, true, false, 0);
    te = PfTENew(w, PfSetRect(10, 10, 200, 30), PfSetRect(10, 10, 200, 30));
  }
  std::string Text() { return PfTEGetText(te); }
  PfWindowRef w = nullptr;
  PfTEHandle te = nullptr;
};

// Offsets are bytes. The é in h\xC3\xA9llo spans bytes 1 to 3, so a caret at 3 sits after it and
// one backspace removes both bytes. Typing 0x20AC inserts the euro sign's three UTF-8 bytes at the
// caret, and forward delete at 1 removes all three.
TEST_F(TextEdit, TypingReplacesTheSelectionAndDeletesWholeCharacters) {
  PfTESetText(te, "h\xC3\xA9llo", -1);
  PfTESetSelect(te, 0, 1);
  PfTEKey('H', 0, te);
  EXPECT_EQ("H\xC3\xA9llo", Text());
  PfTESetSelect(te, 3, 3);
  PfTEKey(kPfBackspaceChar, 0, te);
  EXPECT_EQ("Hllo", Text()) << "the accented letter goes as one";
  PfTEKey(0x20AC, 0, te);
  EXPECT_EQ("H\xE2\x82\xACllo", Text());
  PfTESetSelect(te, 1, 1);
  PfTEKey(kPfForwardDeleteChar, 0, te);
  EXPECT_EQ("Hllo", Text());
  PfTEKey(kPfEscapeChar, 0, te);
  EXPECT_EQ("Hllo", Text()) << "control characters are not text";
}

// In a, euro, b the euro sign spans bytes 1 to 4 and the text is 5 bytes long. A start of 2 falls
// back to 1, an end of 32767 clamps to 5, and negative offsets clamp to 0.
TEST_F(TextEdit, SelectionsAreClampedToBoundaries) {
  PfTESetText(te, "a\xE2\x82\xAC" "b", -1);
  int32_t s, e;
  PfTESetSelect(te, 2, 32767);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(1, s) << "an offset inside the euro sign moves to its start";
  EXPECT_EQ(5, e);
  PfTESetSelect(te, -5, -1);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(0, s);
  EXPECT_EQ(0, e);
}

// Copy and cut fill both the field's scrap and the system clipboard, but paste reads the scrap, so
// outside clipboard text reaches paste only after PfTEFromScrap. Paste leaves the caret after what
// it inserted, so de goes in at 0 and XY then follows at 2.
TEST_F(TextEdit, CutCopyPasteGoThroughTheScrapAndTheClipboard) {
  PfTESetText(te, "abcdef", -1);
  PfTESetSelect(te, 1, 3);
  PfTECopy(te);
  EXPECT_STREQ("bc", PfTEScrapText());
  EXPECT_STREQ("bc", PfClipboardGetUTF8());
  PfTESetSelect(te, 3, 5);
  PfTECut(te);
  EXPECT_EQ("abcf", Text());
  PfTEPaste(te);
  EXPECT_EQ("abcdef", Text());
  // Another program fills the clipboard: paste takes it only after the scrap is refreshed.
  PfClipboardSetUTF8("XY", -1);
  PfTESetSelect(te, 0, 0);
  PfTEPaste(te);
  EXPECT_EQ("deabcdef", Text());
  PfTEFromScrap();
  PfTEPaste(te);
  EXPECT_EQ("deXYabcdef", Text());
}

// Replacing what a field holds as a person does: select it by keys or clicks,
// then type over it.
TEST_F(TextEdit, SelectingByKeysAndClicksLetsTypingReplaceIt) {
  // A key code with its modifier flags, passed to PfTEKey in order.
  struct SKey {
    uint32_t ch;
    uint16_t mods;
  };
  struct SCase {
    const char* name;
    const char* text;
    int32_t selStart, selEnd;  // before
    int32_t clickAt, clicks;   // a click burst just inside the character at clickAt (clicks 0: none)
    std::vector<SKey> keys;
    const char* want;
    int32_t wantStart, wantEnd;
  };
  // For example, a double click at offset 0 of 10 pages selects 10, so typing 8 gives 8 pages. In
  // a café b the word spans bytes 2 to 7 because é takes two bytes.
  const SCase cases[] = {
      {"End moves the caret to the end", "10", 0, 0, 0, 0, {{kPfEndChar, 0}, {'8', 0}}, "108", 3, 3},
      {"Home moves the caret to the start", "10", 2, 2, 0, 0, {{kPfHomeChar, 0}, {'8', 0}}, "810", 1, 1},
      {"Home drops a selection", "abcd", 1, 3, 0, 0, {{kPfHomeChar, 0}}, "abcd", 0, 0},
      {"End drops a selection", "abcd", 1, 3, 0, 0, {{kPfEndChar, 0}}, "abcd", 4, 4},
      {"Shift-Home selects back to the start", "abcd", 2, 2, 0, 0, {{kPfHomeChar, kPfShiftKey}}, "abcd", 0, 2},
      {"Shift-End selects on to the end", "abcd", 1, 1, 0, 0, {{kPfEndChar, kPfShiftKey}}, "abcd", 1, 4},
      {"Shift-End then typing replaces the tail", "12 mm", 2, 2, 0, 0, {{kPfEndChar, kPfShiftKey}, {'%', 0}}, "12%", 3, 3},
      {"typing replaces the selection", "10", 0, 2, 0, 0, {{'8', 0}}, "8", 1, 1},
      {"a single click places the caret", "10 pages", 0, 8, 1, 1, {}, "10 pages", 1, 1},
      {"a double click selects the number", "10 pages", 8, 8, 0, 2, {{'8', 0}}, "8 pages", 1, 1},
      {"a double click selects the word", "10 pages", 0, 0, 5, 2, {}, "10 pages", 3, 8},
      {"a double click on a space selects it", "10 pages", 0, 0, 2, 2, {}, "10 pages", 2, 3},
      {"a triple click selects everything", "10 pages", 1, 1, 4, 3, {{'8', 0}}, "8", 1, 1},
      {"a double click on an accented word takes it whole", "a caf\xC3\xA9 b", 0, 0, 3, 2, {}, "a caf\xC3\xA9 b", 2, 7},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    PfTESetText(te, c.text, -1);
    PfTESetSelect(te, c.selStart, c.selEnd);
    if (c.clicks > 0) {
      // Two pixels into the character, so the nearest boundary is its start.
      const int32_t x = 10 + PfMeasureUTF8(PfTEGetFont(te), c.text, (size_t)c.clickAt) + 2;
      PfClockAdvance(PfGetDblTime() + 1);  // no earlier case's click counts
      // Clicks at one point with no clock change between them count as one burst: single, double
      // or triple.
      for (int32_t k = 0; k < c.clicks; ++k) PfTEClick(PfPoint{x, 15}, false, te);
    }
    for (const SKey& k : c.keys) PfTEKey(k.ch, k.mods, te);
    EXPECT_EQ(c.want, Text());
    int32_t s, e;
    PfTEGetSelect(te, &s, &e);
    EXPECT_EQ(c.wantStart, s);
    EXPECT_EQ(c.wantEnd, e);
  }
}

// A decimal point or comma between digits, and a leading minus sign, belong
// to the number: a double click takes the number whole, as a person means to
// type over it.
TEST_F(TextEdit, ADoubleClickTakesANumberWithItsDecimals) {
  // Each case double-clicks two pixels into the character at clickAt and checks the selected byte
  // range. In x 42.5197 mm the range 2 to 9 covers 42.5197. In --2 only the minus next to the
  // digit joins, giving 1 to 3. In 1-8 the dash follows a digit, so only the 8, 2 to 3, is taken.
  struct SCase {
    const char* name;
    const char* text;
    int32_t clickAt, wantStart, wantEnd;
  } cases[] = {
      {"on its whole part", "x 42.5197 mm", 4, 2, 9},
      {"on its decimals", "1,5 cm", 2, 0, 3},
      {"a full stop after a number ends it", "10. Next", 0, 0, 2},
      {"a negative number on its digits", "-1", 1, 0, 2},
      {"a negative number on its minus sign", "-1", 0, 0, 2},
      {"a negative decimal number", "x -42.5 mm", 5, 2, 7},
      {"only the minus sign next to the digits", "--2", 2, 1, 3},
      {"a dash between numbers is no sign", "1-8", 2, 2, 3},
      {"a dash after a word is no sign", "a-8", 2, 2, 3},
      {"a dash with no digit after it stands alone", "- 1", 0, 0, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    PfTESetText(te, c.text, -1);
    const int32_t x = 10 + PfMeasureUTF8(PfTEGetFont(te), c.text, (size_t)c.clickAt) + 2;
    PfClockAdvance(PfGetDblTime() + 1);
    for (int k = 0; k < 2; ++k) PfTEClick(PfPoint{x, 15}, false, te);
    int32_t s, e;
    PfTEGetSelect(te, &s, &e);
    EXPECT_EQ(c.wantStart, s);
    EXPECT_EQ(c.wantEnd, e);
  }
}

TEST_F(TextEdit, OnlyQuickClicksAtOnePlaceCountAsOne) {
  PfTESetText(te, "10 pages", -1);
  const int32_t x = 10 + PfMeasureUTF8(PfTEGetFont(te), "10 pages", 4) + 2;
  int32_t s, e;
  PfTEClick(PfPoint{x, 15}, false, te);
  PfClockAdvance(PfGetDblTime() + 1);
  PfTEClick(PfPoint{x, 15}, false, te);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(s, e) << "a slow second click only places the caret";
  PfTEClick(PfPoint{12, 15}, false, te);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(0, s) << "a quick click elsewhere starts afresh";
  EXPECT_EQ(0, e);
  // The previous click began a new burst, so these three are its second, third and fourth clicks.
  // The fourth counts as a single click again and leaves the caret at 0.
  PfTEClick(PfPoint{12, 15}, false, te);
  PfTEClick(PfPoint{12, 15}, false, te);
  PfTEClick(PfPoint{12, 15}, false, te);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(0, s) << "a fourth click starts a new burst";
  EXPECT_EQ(0, e);
}

TEST_F(TextEdit, ClicksPlaceTheCaretAndTheCaretBlinksOnTheClock) {
  PfTESetText(te, "abc", -1);
  // 'a' is 7 wide starting at 10: a click at 12 is nearer its start, at 15 nearer its end.
  PfTEClick(PfPoint{12, 15}, false, te);
  int32_t s, e;
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(0, s);
  PfClockAdvance(PfGetDblTime() + 1);  // a click of its own, not the second of a pair
  PfTEClick(PfPoint{15, 15}, false, te);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(1, s);
  // A shift-click past the end of the text extends from the caret at 1 to the end at 3.
  PfTEClick(PfPoint{199, 15}, true, te);
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(1, s);
  EXPECT_EQ(3, e);
  // An active field counts a blink only after a full caret time has passed. Once deactivated, it
  // counts none however much time passes.
  PfTEActivate(te);
  PfTEIdle(te);
  EXPECT_EQ(0, PfTEBlinkCount(te));
  PfClockAdvance(PfGetCaretTime());
  PfTEIdle(te);
  EXPECT_EQ(1, PfTEBlinkCount(te));
  PfTEDeactivate(te);
  PfClockAdvance(100);
  PfTEIdle(te);
  EXPECT_EQ(1, PfTEBlinkCount(te));
}

}  // namespace

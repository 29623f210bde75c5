/*
 * Exercises the list manager through a one-column list of eight rows with room for five, driven by
 * clicks, scrolling and updates. A logging definition procedure records each message and each row
 * it is asked to draw. It reaches the fixture's log through a global that SetUp sets and TearDown
 * clears.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

using kvtest::PfFixture;

namespace {

constexpr int32_t kRow = 15;

struct DefLog {
  std::vector<int16_t> messages;
  std::vector<int32_t> drawnRows;
};
DefLog* gLog = nullptr;

// Returns at once when no test log is set, so messages sent outside a test are dropped.
void LoggingDef(int16_t message, bool, const PfRect*, PfCell cell, int32_t, int32_t, PfListRef) {
  if (!gLog) return;
  gLog->messages.push_back(message);
  if (message == kPfListDrawMsg) gLog->drawnRows.push_back(cell.v);
}

class Lists : public PfFixture {
 protected:
  void SetUp() override {
    PfFixture::SetUp();
    gLog = &log;
    w = PfNewWindow(PfSetRect(0, 40, 400, 400), "W", true, kPfNoGrowDocProc, true, false, 0);
    // Five visible rows of the system font's line height.
    ASSERT_EQ(kRow, PfFontLineHeight(kPfSystemFont));
    // The list is 100 wide and five rows tall, and eight rows are added, leaving rows 5 to 7 out
    // of view.
    l = PfLNew(PfSetRect(10, 10, 110, 10 + 5 * kRow), 1, PfPoint{0, 0}, LoggingDef, w, true, false, false, true);
    PfLAddRow(8, 0, l);
  }
  void TearDown() override {
    gLog = nullptr;
    PfFixture::TearDown();
  }
  PfPoint RowPoint(int32_t row) {
    PfRect r;
    PfLRect(&r, PfCell{0, row}, l);
    return PfRectCentre(r);
  }
  // PfLGetSelect moves c to the next selected cell at or after it. The increment steps past the
  // row just found; without it the loop would find the same row forever.
  std::vector<int32_t> Selected() {
    std::vector<int32_t> rows;
    PfCell c{0, 0};
    while (PfLGetSelect(true, &c, l)) {
      rows.push_back(c.v);
      ++c.v;
    }
    return rows;
  }
  DefLog log;
  PfWindowRef w = nullptr;
  PfListRef l = nullptr;
};

// A plain click selects one row, Command toggles a row, and Shift extends from the last click. The
// point at y 84 is the bottom pixel row of row 4, whose cell spans 70 to 85.
TEST_F(Lists, ClicksSelectToggleAndExtend) {
  EXPECT_FALSE(PfLClick(RowPoint(1), 0, l));
  EXPECT_EQ((std::vector<int32_t>{1}), Selected());
  PfLClick(RowPoint(3), kPfCmdKey, l);
  EXPECT_EQ((std::vector<int32_t>{1, 3}), Selected());
  PfLClick(RowPoint(1), kPfCmdKey, l);
  EXPECT_EQ((std::vector<int32_t>{3}), Selected());
  PfLClick(RowPoint(0), 0, l);
  PfLClick(RowPoint(2), kPfShiftKey, l);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Selected());
  PfLClick(PfPoint{50, 10 + 5 * kRow - 1}, 0, l);  // row 4 is the last visible one
  EXPECT_EQ((std::vector<int32_t>{4}), Selected());
}

// PfLClick returns true only for a second click on the same cell within the double-click time. A
// third click, a late click or a click on another row returns false.
TEST_F(Lists, DoubleClickNeedsTheSameCellWithinTheInterval) {
  EXPECT_FALSE(PfLClick(RowPoint(2), 0, l));
  EXPECT_TRUE(PfLClick(RowPoint(2), 0, l));
  EXPECT_FALSE(PfLClick(RowPoint(2), 0, l)) << "a third click starts a new pair";
  PfClockAdvance(PfGetDblTime() + 1);
  EXPECT_FALSE(PfLClick(RowPoint(2), 0, l));
  EXPECT_FALSE(PfLClick(RowPoint(3), 0, l));
  EXPECT_EQ(3, PfLLastClick(l).v);
}

// With 8 rows and 5 visible, the top row can reach only 8 - 5 = 3, so a scroll of 100 clamps there
// and the bar's value and maximum follow. The bar sits at the list's right edge, x 110. A click on
// its down arrow scrolls one row, so y 12 then falls in row 1.
TEST_F(Lists, ScrollingStaysInRangeAndFollowsTheScrollBar) {
  EXPECT_EQ(5, PfLVisibleRowCount(l));
  PfLScroll(0, 100, l);
  EXPECT_EQ(3, PfLGetTopRow(l));
  PfControlRef bar = PfLGetVerticalScrollBar(l);
  EXPECT_EQ(3, PfGetControlValue(bar));
  EXPECT_EQ(3, PfGetControlMaximum(bar));
  PfLScroll(0, -100, l);
  EXPECT_EQ(0, PfLGetTopRow(l));
  PfRect b;
  PfGetControlBounds(bar, &b);
  EXPECT_EQ(110, b.left);
  PfLClick(PfPoint{b.left + 5, b.bottom - 4}, 0, l);  // the down arrow
  EXPECT_EQ(1, PfLGetTopRow(l));
  PfCell c;
  ASSERT_TRUE(PfLCellAtPoint(PfPoint{20, 12}, &c, l));
  EXPECT_EQ(1, c.v);
}

// Cells copy their bytes whole, so the pointer after the 4-byte tag reads back unchanged. After
// scrolling to row 3, an update draws exactly the visible rows 3 to 7.
TEST_F(Lists, DefinitionSeesInitDrawAndCloseAndCellsHoldPointers) {
  EXPECT_EQ(kPfListInitMsg, log.messages.front());
  struct Rec {
    int x;
  } rec{5};
  unsigned char cell[4 + sizeof(void*)];
  uint32_t tag = 0xF00001FE;
  Rec* p = &rec;
  std::memcpy(cell, &tag, 4);
  std::memcpy(cell + 4, &p, sizeof p);
  PfLSetCell(cell, sizeof cell, PfCell{0, 6}, l);
  Rec* back = nullptr;
  std::memcpy(&back, PfLGetCellData(PfCell{0, 6}, l) + 4, sizeof back);
  EXPECT_EQ(&rec, back);
  log.drawnRows.clear();
  PfLScroll(0, 3, l);
  PfLUpdate(l);
  EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7}), log.drawnRows);
  // Deleting a count of 0 from row 0 leaves no rows. Dispose then sends the close message and
  // detaches the list from its window.
  PfLDelRow(0, 0, l);
  EXPECT_EQ(0, PfLRowCount(l));
  PfLDispose(l);
  EXPECT_EQ(kPfListCloseMsg, log.messages.back());
  EXPECT_EQ(0, PfCountWindowLists(w));
}

}  // namespace

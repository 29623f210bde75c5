/*
 * Tests the platform layer's controls and menus. Each Controls test opens one window whose content
 * starts at (100, 100) global; controls are placed in its local coordinates, and G converts local
 * points to the global ones that posted mouse events use. A mouse-up has to be queued before
 * PfTrackControl runs, since tracking takes the release point from the queue. The tests cover
 * value clamping, tagged control data, where a popup list opens and what it chooses, tracking
 * under highlight and hiding, tabs, help tags, controls disposed with their window, and menus
 * found by id.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

using kvtest::PfFixture;

namespace {

class Controls : public PfFixture {
 protected:
  void SetUp() override {
    PfFixture::SetUp();
    // The window is created after the base SetUp so it belongs to the fixture's fresh platform
    // state.
    w = PfNewWindow(PfSetRect(100, 100, 500, 400), "W", true, kPfNoGrowDocProc, true, false, 0);
  }
  PfPoint G(int32_t h, int32_t v) { return PfLocalToGlobal(w, PfPoint{h, v}); }
  PfWindowRef w = nullptr;
};

TEST_F(Controls, ValuesAreClampedAtBothEnds) {
  // The range is 0 to 10 with starting value 5. Every set clamps into the range, even at the int32
  // extremes.
  PfControlRef c = PfNewControl(w, PfSetRect(10, 10, 50, 30), "s", true, 5, 0, 10, kPfScrollBarProc, 0);
  struct Case {
    int32_t set;
    int32_t expect;
  } cases[] = {{-3, 0}, {4, 4}, {10, 10}, {11, 10}, {INT32_MIN, 0}, {INT32_MAX, 10}};
  for (const Case& k : cases) {
    PfSetControlValue(c, k.set);
    EXPECT_EQ(k.expect, PfGetControlValue(c)) << k.set;
  }
  PfSetControlValue(c, 8);
  // Lowering the maximum to 3 pulls the value 8 down to 3. Raising the minimum to 6 above that
  // maximum leaves an empty range whose value is the minimum.
  PfSetControlMaximum(c, 3);
  EXPECT_EQ(3, PfGetControlValue(c));
  PfSetControlMinimum(c, 6);
  EXPECT_EQ(6, PfGetControlValue(c)) << "an empty range holds the minimum";
}

TEST_F(Controls, DataTagsByKindAndStringsByReference) {
  // Data tags depend on the kind of control. A push button refuses the static text tag with
  // kPfErrDataNotSupported.
  PfControlRef text = PfNewControl(w, PfSetRect(10, 10, 90, 30), "", true, 0, 0, 0, kPfStaticTextProc, 0);
  PfControlRef button = PfNewControl(w, PfSetRect(10, 40, 90, 60), "OK", true, 0, 0, 1, kPfPushButProc, 0);
  EXPECT_TRUE(PfControlAnswersTag(text, kPfControlStaticTextTextTag));
  EXPECT_FALSE(PfControlAnswersTag(button, kPfControlStaticTextTextTag));
  size_t size;
  EXPECT_EQ(kPfErrDataNotSupported, PfGetControlDataSize(button, 0, kPfControlStaticTextTextTag, &size));
  PfStringRef s = PfStringCreateWithUTF8("Gr\xC3\xBC\xC3\x9F" "e", -1);
  // The string is passed by reference, as a pointer of size sizeof s. It is released right after
  // and still read back, so the control must hold a reference of its own.
  ASSERT_EQ(kPfNoErr, PfSetControlData(text, 0, kPfControlStaticTextCFStringTag, sizeof s, &s));
  PfStringRelease(s);
  PfStringRef back = nullptr;
  ASSERT_EQ(kPfNoErr, PfGetControlData(text, 0, kPfControlStaticTextCFStringTag, sizeof back, &back, nullptr));
  EXPECT_STREQ("Gr\xC3\xBC\xC3\x9F" "e", PfStringGetUTF8(back));
  PfStringRelease(back);
  char bytes[3];
  size_t actual;
  // A 3-byte buffer gets the first 3 bytes, cutting the character in two. actual still reports the
  // full 7 UTF-8 bytes.
  PfGetControlData(text, 0, kPfControlStaticTextTextTag, sizeof bytes, bytes, &actual);
  EXPECT_EQ(7u, actual);
  EXPECT_EQ(0, std::memcmp(bytes, "Gr\xC3", 3));
}

TEST_F(Controls, PopupTakesTheEntryReleasedOn) {
  PfMenuRef m = PfNewMenu(12345, "");
  PfInsertMenu(m, -1);
  for (const char* t : {"one", "two", "three"}) PfAppendMenuItemTextUTF8(m, t);
  // The popup finds inserted menu 12345 by id, and its maximum becomes the menu's item count of 3.
  PfControlRef pop = PfNewControl(w, PfSetRect(20, 100, 120, 120), "", true, 1, 12345, 0, kPfPopupButtonProc, 0);
  EXPECT_EQ(3, PfGetControlMaximum(pop));
  EXPECT_EQ(m, PfGetControlPopupMenu(pop));
  PfRect entry;
  ASSERT_TRUE(PfPopupItemRect(pop, 3, &entry));
  // The release over entry 3 is queued first, so tracking returns kPfMenuPart and the value
  // becomes 3.
  PfPostMouseUp(PfRectCentre(entry), 0);
  EXPECT_EQ(kPfMenuPart, PfTrackControl(pop, PfPoint{30, 110}));
  EXPECT_EQ(3, PfGetControlValue(pop));
  // The menu now opens with entry 3 over the control.
  ASSERT_TRUE(PfPopupItemRect(pop, 1, &entry));
  // The list opens with the current entry over the control. With entry 3 current, entry 1 starts
  // two item heights above the control's top.
  EXPECT_EQ(G(0, 100 - 2 * kPfPopupItemHeight).v, entry.top);
  PfEnableMenuItem(m, 1, false);
  PfPostMouseUp(PfRectCentre(entry), 0);
  EXPECT_EQ(kPfNoPart, PfTrackControl(pop, PfPoint{30, 110})) << "a disabled entry cannot be chosen";
  // A release outside the list, at (300, 290) local, chooses nothing and keeps value 3.
  PfPostMouseUp(G(300, 290), 0);
  EXPECT_EQ(kPfNoPart, PfTrackControl(pop, PfPoint{30, 110}));
  EXPECT_EQ(3, PfGetControlValue(pop));
}

// The open list keeps below the menu bar and on the screen (1024 x 768, a
// 22-unit bar; the window's content starts at 100, 100): moved as a whole,
// down or up, its entries still 18 apart; one taller than the screen starts
// under the bar.
TEST_F(Controls, APopupListStaysBelowTheMenuBarAndOnTheScreen) {
  // Traced with 18-unit entries: top 5 is 105 global, and entry 1 would open at 105 - 9*18 = -57,
  // so the list moves down to 22. Top 280 is 380 global, and 30 entries end at 920, past 768, so
  // the list moves up. 50 entries need 900 units, more than fits below the bar.
  struct Case {
    const char* what;
    int32_t top, entries, value;
    int32_t firstTop;  // where entry 1 opens, global
  } cases[] = {
      {"current entry over the control where it fits", 100, 5, 3, 200 - 2 * kPfPopupItemHeight},
      {"a list that would cover the menu bar moves down", 5, 12, 10, 22},
      {"a list that would run off the screen's bottom moves up", 280, 30, 1, 768 - 30 * kPfPopupItemHeight},
      {"a list taller than the screen starts under the bar", 100, 50, 25, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PfMenuRef m = PfNewMenu(12346, "");
    PfInsertMenu(m, -1);
    for (int32_t i = 0; i < c.entries; ++i) PfAppendMenuItemTextUTF8(m, "entry");
    PfControlRef pop =
        PfNewControl(w, PfSetRect(20, c.top, 120, c.top + 20), "", true, c.value, 12346, 0, kPfPopupButtonProc, 0);
    PfSetControlValue(pop, c.value);
    PfRect first, last;
    ASSERT_TRUE(PfPopupItemRect(pop, 1, &first));
    ASSERT_TRUE(PfPopupItemRect(pop, c.entries, &last));
    EXPECT_EQ(c.firstTop, first.top);
    EXPECT_EQ(first.top + (c.entries - 1) * kPfPopupItemHeight, last.top) << "the entries stay 18 apart";
    // The popup and menu are removed so the next case can reuse id 12346.
    PfDisposeControl(pop);
    PfDeleteMenu(12346);
    PfDisposeMenu(m);
  }
}

TEST_F(Controls, TrackingFollowsTheReleasePointAndTheHighlight) {
  PfControlRef b = PfNewControl(w, PfSetRect(10, 10, 90, 30), "B", true, 0, 0, 1, kPfPushButProc, 0);
  // With no mouse-up queued, the release counts as happening at the press point inside the button.
  EXPECT_EQ(kPfButtonPart, PfTrackControl(b, PfPoint{20, 20})) << "no mouse-up queued: released where pressed";
  PfPostMouseUp(G(200, 200), 0);
  EXPECT_EQ(kPfNoPart, PfTrackControl(b, PfPoint{20, 20}));
  // Neither an inactive highlight nor a hidden control reports a part.
  PfHiliteControl(b, kPfInactiveHilite);
  EXPECT_EQ(kPfNoPart, PfTrackControl(b, PfPoint{20, 20}));
  PfHiliteControl(b, 0);
  PfHideControl(b);
  EXPECT_EQ(kPfNoPart, PfTrackControl(b, PfPoint{20, 20}));
}

TEST_F(Controls, TabsReportTheTabClicked) {
  PfControlRef tabs = PfNewControl(w, PfSetRect(0, 0, 300, 100), "", true, 1, 1, 3, kPfTabProc, 0);
  SPfTabInfo info{};
  std::strcpy(info.nameUTF8, "Second");
  EXPECT_EQ(kPfNoErr, PfSetControlData(tabs, 2, kPfControlTabInfoTag, sizeof info, &info));
  // Tab numbers run from 1 to the maximum of 3, so tab 4 is refused with kPfErrInvalidPart.
  EXPECT_EQ(kPfErrInvalidPart, PfSetControlData(tabs, 4, kPfControlTabInfoTag, sizeof info, &info));
  PfRect r;
  ASSERT_TRUE(PfTabRect(tabs, 3, &r));
  // Tracking returns the number of the tab clicked and makes it the value.
  EXPECT_EQ(3, PfTrackControl(tabs, PfRectCentre(r)));
  EXPECT_EQ(3, PfGetControlValue(tabs));
}

TEST_F(Controls, HelpTagsAndDisposal) {
  PfControlRef b = PfNewControl(w, PfSetRect(10, 10, 90, 30), "B", true, 0, 0, 1, kPfPushButProc, 0);
  EXPECT_EQ(nullptr, PfGetControlHelpTagUTF8(b));
  EXPECT_EQ(kPfNoErr, PfSetControlHelpTagUTF8(b, "Explains", kPfHelpTagSideBottom));
  EXPECT_STREQ("Explains", PfGetControlHelpTagUTF8(b));
  // A lone UTF-8 lead byte is not valid text and is refused with kPfErrParam.
  EXPECT_EQ(kPfErrParam, PfSetControlHelpTagUTF8(b, "\xC3", kPfHelpTagSideDefault));
  int32_t before = PfLiveControlCount();
  // Disposing the window disposes its controls: the live count drops by one for b, and its handle
  // stops being valid.
  PfDisposeWindow(w);
  EXPECT_EQ(before - 1, PfLiveControlCount());
  EXPECT_FALSE(PfIsValidControl(b));
}

class Menus : public PfFixture {};

TEST_F(Menus, InsertedMenusAreFoundByIdAndItemsKeepPointers) {
  PfMenuRef m = PfNewMenu(200, "M");
  // Lookup by id finds a menu only while it is inserted, and disposal removes it again.
  EXPECT_EQ(nullptr, PfGetMenuHandle(200)) << "only inserted menus are found";
  PfInsertMenu(m, -1);
  EXPECT_EQ(m, PfGetMenuHandle(200));
  // Appending returns the new item's number. The punctuation is kept literally.
  EXPECT_EQ(1, PfAppendMenuItemTextUTF8(m, "(literal; /text"));
  EXPECT_STREQ("(literal; /text", PfGetMenuItemTextUTF8(m, 1));
  int x;
  PfSetMenuItemRefCon(m, 1, (PfRefCon)&x);
  EXPECT_EQ(&x, (int*)PfGetMenuItemRefCon(m, 1));
  PfAppendMenuItemTextUTF8(m, "b");
  // Asking to delete items 1 to 5 when only 2 exist removes them all.
  PfDeleteMenuItems(m, 1, 5);
  EXPECT_EQ(0, PfCountMenuItems(m));
  PfDisposeMenu(m);
  EXPECT_EQ(nullptr, PfGetMenuHandle(200));
}

}  // namespace

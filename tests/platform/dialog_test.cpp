#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

using kvtest::PfFixture;
using kvtest::PfItemSpec;
using kvtest::PfMakeItemList;
using kvtest::PfText;

namespace {

// OK, Cancel, two edit texts, a static text, a check box, a disabled edit and a user item.
std::vector<PfItemSpec> StandardItems() {
  return {
      {kPfButtonItem, PfSetRect(200, 150, 270, 170), "OK"},
      {kPfButtonItem, PfSetRect(120, 150, 190, 170), "Cancel"},
      {kPfEditTextItem, PfSetRect(20, 20, 120, 36), "first"},
      {kPfEditTextItem, PfSetRect(20, 50, 120, 66), "second"},
      {kPfStaticTextItem, PfSetRect(140, 20, 280, 36), "Label"},
      {kPfCheckBoxItem, PfSetRect(20, 80, 200, 98), "Check me"},
      {kPfEditTextItem | kPfItemDisableBit, PfSetRect(20, 110, 120, 126), "third"},
      {kPfUserItem, PfSetRect(140, 50, 280, 140), ""},
  };
}

class Dialogs : public PfFixture {
 protected:
  PfDialogRef Make(bool visible = true) {
    PfDialogRef d = PfNewDialog(PfSetRect(100, 100, 400, 300), "Test", visible, kPfMovableModalProc, true, false, 0,
                                PfMakeItemList(StandardItems()), kPfDialogThemeBackground);
    PfSetDialogDefaultItem(d, 1);
    PfSetDialogCancelItem(d, 2);
    return d;
  }
  PfPoint Centre(PfDialogRef d, int16_t item) {
    PfRect r;
    PfGetDialogItemRect(d, item, &r);
    return PfLocalToGlobal(PfGetDialogWindow(d), PfRectCentre(r));
  }
  // The control the keyboard is on after each of steps presses of Tab (with
  // back, Shift+Tab); each step ends through the cancel item.
  std::vector<int16_t> TabWalk(PfDialogRef d, int steps, bool back) {
    std::vector<int16_t> focus;
    for (int i = 0; i < steps; ++i) {
      PfPostKeyDown(kPfTabChar, back ? kPfShiftKey : 0);
      PfPostKeyDown('.', kPfCmdKey);
      int16_t hit = 0;
      PfModalDialog(nullptr, &hit);
      focus.push_back(PfGetDialogControlFocusItem(d));
    }
    return focus;
  }
};

TEST_F(Dialogs, ItemListsBecomeItemsAndControls) {
  PfDialogRef d = Make();
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(8, PfCountDialogItems(d));
  EXPECT_EQ(kPfButtonItem, PfGetDialogItemKind(d, 1));
  PfControlRef ok = PfGetDialogItemControl(d, 1);
  ASSERT_NE(nullptr, ok);
  EXPECT_STREQ("OK", PfGetControlTitleUTF8(ok));
  EXPECT_EQ(kPfCheckBoxProc, PfGetControlProcId(PfGetDialogItemControl(d, 6)));
  EXPECT_EQ(nullptr, PfGetDialogItemControl(d, 5));
  EXPECT_EQ(kPfEditTextItem | kPfItemDisableBit, PfGetDialogItemKind(d, 7));
  EXPECT_EQ(3, PfGetDialogKeyboardFocusItem(d)) << "the first edit text starts with the focus";
  EXPECT_EQ(-1, PfGetDialogItemKind(d, 9));
  EXPECT_EQ(d, PfGetDialogFromWindow(PfGetDialogWindow(d)));
  EXPECT_STREQ("Test", PfGetWindowTitleUTF8(PfGetDialogWindow(d)));
}

TEST_F(Dialogs, MalformedItemListsMakeNoDialog) {
  PfHandle h = PfMakeItemList(StandardItems());
  PfSetHandleSize(h, PfGetHandleSize(h) - 3);  // the last item runs past the end
  int32_t windows = PfWindowCount();
  EXPECT_EQ(nullptr, PfNewDialog(PfSetRect(0, 40, 10, 50), "", true, 0, true, false, 0, h, 0));
  EXPECT_EQ(windows, PfWindowCount());
  PfHandle tiny = PfNewHandleClear(1);
  EXPECT_EQ(nullptr, PfNewDialog(PfSetRect(0, 40, 10, 50), "", true, 0, true, false, 0, tiny, 0));
}

TEST_F(Dialogs, ItemTextKeepsTheLimitWithoutSplittingACharacter) {
  PfDialogRef d = Make();
  std::string longText(254, 'x');
  longText += "\xE2\x82\xAC";  // crosses the 255-byte limit
  PfSetDialogItemText(d, 5, longText.c_str());
  char buf[512];
  EXPECT_EQ(254, PfGetDialogItemText(d, 5, buf, sizeof buf));
  EXPECT_EQ(std::string(254, 'x'), buf);
  EXPECT_EQ(3, PfGetDialogItemText(d, 5, buf, 4));
  // The focused edit text reads through the text edit, still at most 255 bytes.
  PfTESetText(PfGetDialogTextEdit(d), std::string(300, 'y').c_str(), -1);
  EXPECT_EQ(255, PfGetDialogItemText(d, 3, buf, sizeof buf));
  EXPECT_EQ(std::string(300, 'y'), PfText(d, 3)) << "the driver reads the whole text";
}

TEST_F(Dialogs, HiddenItemsLieFarRightAndTakeNoClicks) {
  PfDialogRef d = Make();
  PfRect before, after;
  PfGetDialogItemRect(d, 6, &before);
  PfHideDialogItem(d, 6);
  PfGetDialogItemRect(d, 6, &after);
  EXPECT_EQ(before.left + kPfHiddenItemOffset, after.left);
  EXPECT_FALSE(PfIsControlVisible(PfGetDialogItemControl(d, 6)));
  EXPECT_EQ(0, PfFindDialogItem(d, PfRectCentre(before)));
  PfHideDialogItem(d, 6);
  PfShowDialogItem(d, 6);
  PfGetDialogItemRect(d, 6, &after);
  EXPECT_EQ(before, after) << "hiding twice moves once";
  EXPECT_TRUE(PfIsControlVisible(PfGetDialogItemControl(d, 6)));
}

TEST_F(Dialogs, TheTextEditFollowsTheFocus) {
  PfDialogRef d = Make();
  PfTEHandle te = PfGetDialogTextEdit(d);
  PfSelectDialogItemText(d, 4, 0, 32767);
  EXPECT_STREQ("second", PfTEGetText(te));
  PfTEKey('Z', 0, te);
  PfSelectDialogItemText(d, 3, 1, 2);
  EXPECT_EQ("Z", PfText(d, 4)) << "the text typed stays with its item";
  EXPECT_STREQ("first", PfTEGetText(te));
  int32_t s, e;
  PfTEGetSelect(te, &s, &e);
  EXPECT_EQ(1, s);
  EXPECT_EQ(2, e);
  PfSelectDialogItemText(d, 5, 0, 0);  // a static text takes no focus
  EXPECT_EQ(3, PfGetDialogKeyboardFocusItem(d));
}

TEST_F(Dialogs, ModalStepReportsEnabledItemsOnly) {
  PfDialogRef d = Make();
  PfPostMouseDown(Centre(d, 6), 0);
  PfPostMouseUp(Centre(d, 6), 0);
  int16_t hit = 0;
  PfModalDialog(nullptr, &hit);
  EXPECT_EQ(6, hit);
  EXPECT_EQ(0, PfGetControlValue(PfGetDialogItemControl(d, 6))) << "check boxes are toggled by their owner";
  // A click on the disabled edit focuses it but reports nothing; the next key reports nothing either.
  PfPostMouseDown(Centre(d, 7), 0);
  PfPostKeyDown('q', 0);
  PfPostMouseDown(Centre(d, 5), 0);
  PfModalDialog(nullptr, &hit);
  EXPECT_EQ(5, hit);
  EXPECT_EQ(7, PfGetDialogKeyboardFocusItem(d));
  EXPECT_EQ("thirdq", PfText(d, 7));
}

TEST_F(Dialogs, ModalStepRoutesKeysTabsAndTheFilter) {
  PfDialogRef d = Make();
  // Tab moves from item 3 to 4 below it, skips the static text, reaches the
  // check box, the disabled edit 7 and the buttons of the bottom row from
  // the left (Cancel, then OK), then wraps.
  std::vector<int16_t> focus;
  for (int i = 0; i < 6; ++i) {
    PfPostKeyDown(kPfTabChar, 0);
    PfPostKeyDown('.', kPfCmdKey);  // ends each step through the cancel item
    int16_t hit = 0;
    PfModalDialog(nullptr, &hit);
    EXPECT_EQ(2, hit);
    const int16_t control = PfGetDialogControlFocusItem(d);
    focus.push_back(control ? control : PfGetDialogKeyboardFocusItem(d));
  }
  EXPECT_EQ((std::vector<int16_t>{4, 6, 7, 2, 1, 3}), focus);
  // A filter that takes every key first.
  struct F {
    static bool Proc(PfDialogRef, PfEvent* e, int16_t* hit) {
      if (e->what != kPfKeyDown) return false;
      *hit = 99;
      return true;
    }
  };
  PfPostKeyDown(kPfReturnChar, 0);
  int16_t hit = 0;
  PfModalDialog(&F::Proc, &hit);
  EXPECT_EQ(99, hit);
}

TEST_F(Dialogs, AnInactiveEditTextIsShownButNeverHoldsTheKeyboard) {
  PfDialogRef d = Make();
  PfSelectDialogItemText(d, 4, 0, 32767);
  PfActivateDialogItem(d, 4, false);
  EXPECT_FALSE(PfIsDialogItemActive(d, 4));
  EXPECT_TRUE(PfIsDialogItemActive(d, 3));
  EXPECT_EQ(6, PfGetDialogControlFocusItem(d)) << "the keyboard moves on to the next item that takes keys";
  EXPECT_EQ(0, PfGetDialogKeyboardFocusItem(d)) << "no fallback to the inactive text";
  PfRect r;
  PfGetDialogItemRect(d, 4, &r);
  EXPECT_LT(r.left, 8192) << "it is not hidden";

  // Clicks, selecting its text, typing and Tab all pass it by.
  PfSelectDialogItemText(d, 3, 5, 5);
  PfPostMouseDown(Centre(d, 4), 0);
  PfPostKeyDown('q', 0);
  PfPostKeyDown(kPfTabChar, 0);
  PfPostKeyDown('.', kPfCmdKey);
  int16_t hit = 0;
  for (int step = 0; step < 4 && hit != 2; ++step) PfModalDialog(nullptr, &hit);
  EXPECT_EQ(2, hit);
  EXPECT_EQ("second", PfText(d, 4));
  EXPECT_EQ("firstq", PfText(d, 3)) << "the key went to the field that kept the focus";
  EXPECT_EQ(6, PfGetDialogControlFocusItem(d)) << "Tab skipped the inactive text";
  PfSelectDialogItemText(d, 4, 0, 32767);
  EXPECT_NE(4, PfGetDialogKeyboardFocusItem(d));

  // Active again, it takes the focus as before.
  PfActivateDialogItem(d, 4, true);
  PfSelectDialogItemText(d, 4, 0, 32767);
  EXPECT_EQ(4, PfGetDialogKeyboardFocusItem(d));
  EXPECT_EQ(0, PfGetDialogControlFocusItem(d));
}

TEST_F(Dialogs, ReturnPressesTheDefaultItemOnlyWhenItIsEnabled) {
  PfDialogRef d = Make();
  PfPostKeyDown(kPfReturnChar, 0);
  int16_t hit = 0;
  PfModalDialog(nullptr, &hit);
  EXPECT_EQ(1, hit);
  PfHiliteControl(PfGetDialogItemControl(d, 1), kPfInactiveHilite);
  PfPostKeyDown(kPfReturnChar, 0);
  PfPostKeyDown(kPfEscapeChar, 0);
  PfModalDialog(nullptr, &hit);
  EXPECT_EQ(2, hit);
}

TEST_F(Dialogs, AModalStepWithoutInputIsCancelledNotHung) {
  Make();
  PfSetModalStallTicks(30);
  int16_t hit = 0;
  PfModalDialog(nullptr, &hit);
  EXPECT_EQ(2, hit);
  EXPECT_EQ(1, PfModalStallCount());
  PfSetDialogCancelItem(PfDriverFindDialog("Test"), 0);
  PfModalDialog(nullptr, &hit);
  EXPECT_EQ(-1, hit) << "without a cancel item the step gives up";
  EXPECT_EQ(5, PfModalStallCount());
}

TEST_F(Dialogs, DialogSelectHandlesTheEventsOfModelessDialogs) {
  PfDialogRef d = Make();
  PfFlushEvents(kPfEveryEvent);
  PfEvent ev{};
  ev.what = kPfMouseDown;
  ev.where = Centre(d, 1);
  PfDialogRef which = nullptr;
  int16_t hit = 0;
  EXPECT_TRUE(PfIsDialogEvent(&ev));
  EXPECT_TRUE(PfDialogSelect(&ev, &which, &hit));
  EXPECT_EQ(d, which);
  EXPECT_EQ(1, hit);
  ev.what = kPfKeyDown;
  ev.message = 'v';
  ev.modifiers = kPfCmdKey;
  PfClipboardSetUTF8("P", -1);
  PfTEFromScrap();
  PfSelectDialogItemText(d, 3, 0, 32767);
  EXPECT_TRUE(PfDialogSelect(&ev, &which, &hit));
  EXPECT_EQ(3, hit);
  EXPECT_EQ("P", PfText(d, 3));
  // Command-A selects the whole field, so what is typed next replaces it.
  PfSetDialogItemText(d, 3, "10");
  PfSelectDialogItemText(d, 3, 2, 2);
  ev.message = 'a';
  EXPECT_FALSE(PfDialogSelect(&ev, &which, &hit)) << "selecting changes no text";
  ev.message = '8';
  ev.modifiers = 0;
  EXPECT_TRUE(PfDialogSelect(&ev, &which, &hit));
  EXPECT_EQ("8", PfText(d, 3));
  ev.what = kPfActivateEvt;
  ev.message = (uintptr_t)PfGetDialogWindow(d);
  ev.modifiers = 0;
  EXPECT_FALSE(PfDialogSelect(&ev, &which, &hit));
  EXPECT_FALSE(PfIsControlActive(PfGetDialogItemControl(d, 1)));
  EXPECT_FALSE(PfTEIsActive(PfGetDialogTextEdit(d)));
}

TEST_F(Dialogs, DrawingCallsUserItemsAndSkipsHiddenOnes) {
  PfDialogRef d = Make();
  static int drawn;
  drawn = 0;
  PfSetDialogItemProc(d, 8, [](PfDialogRef, int16_t item) { drawn += item; });
  PfDrawDialog(d);
  EXPECT_EQ(8, drawn);
  EXPECT_FALSE(PfWindowNeedsUpdate(PfGetDialogWindow(d)));
  PfHideDialogItem(d, 8);
  PfDrawDialog(d);
  EXPECT_EQ(8, drawn);
}

TEST_F(Dialogs, DisposalTakesWindowControlsAndTextEdit) {
  int32_t controls = PfLiveControlCount(), edits = PfLiveTECount(), windows = PfWindowCount();
  PfDialogRef d = Make();
  EXPECT_EQ(controls + 3, PfLiveControlCount());
  PfDisposeDialog(d);
  EXPECT_EQ(controls, PfLiveControlCount());
  EXPECT_EQ(edits, PfLiveTECount());
  EXPECT_EQ(windows, PfWindowCount());
  EXPECT_FALSE(PfIsValidDialog(d));
}

TEST_F(Dialogs, ResourceControlsComeFromTemplates) {
  SPfControlTemplate t{};
  t.procId = kPfTabProc;
  t.value = 1;
  t.minimum = 1;
  t.maximum = 4;
  PfRegisterControlTemplate(700, t);
  std::vector<PfItemSpec> items = {{kPfResControlItem, PfSetRect(10, 10, 210, 110), "", 700},
                                   {kPfResControlItem, PfSetRect(10, 120, 210, 140), "", 701}};
  PfDialogRef d = PfNewDialog(PfSetRect(0, 40, 300, 300), "", true, 0, true, false, 0, PfMakeItemList(items), 0);
  PfControlRef tabs = PfGetDialogItemControl(d, 1);
  ASSERT_NE(nullptr, tabs);
  EXPECT_EQ(kPfTabProc, PfGetControlProcId(tabs));
  EXPECT_EQ(4, PfGetControlMaximum(tabs));
  EXPECT_EQ(nullptr, PfGetDialogItemControl(d, 2)) << "no template, no control";
}

}  // namespace

// Two groups of radios, the first with a check box among its buttons: Tab
// lands on each group's chosen radio and leaves the group whole.
TEST_F(Dialogs, TabLandsOnTheChosenRadioAndLeavesTheGroupWhole) {
  // Group 1 is A, B and C with a check box between B and C; group 2 is D
  // and E, beside A and B. Tab reads the window row by row: group 1 (at
  // A's row), group 2 (there too, to the right), the box, then the bottom
  // row's Cancel and OK. Shift+Tab goes back over the stops Tab went over,
  // whichever radio of group 1 is chosen.
  struct Case {
    int16_t chosen;                      // in group 1
    std::vector<int16_t> forward, back;  // the keyboard after each Tab, each Shift+Tab
  } cases[] = {
      {4, {4, 8, 5, 2, 1}, {1, 2, 5, 8, 4}},
      {6, {6, 8, 5, 2, 1}, {1, 2, 5, 8, 6}},
      {3, {3, 8, 5, 2, 1}, {1, 2, 5, 8, 3}},
  };
  for (const Case& c : cases) {
    for (bool back : {false, true}) {
      std::vector<PfItemSpec> items = {
          {kPfButtonItem, PfSetRect(200, 150, 270, 170), "OK"},
          {kPfButtonItem, PfSetRect(120, 150, 190, 170), "Cancel"},
          {kPfRadioItem, PfSetRect(20, 20, 120, 36), "A"},
          {kPfRadioItem, PfSetRect(20, 40, 120, 56), "B"},
          {kPfCheckBoxItem, PfSetRect(40, 60, 120, 76), "Box"},
          {kPfRadioItem, PfSetRect(20, 80, 120, 96), "C"},
          {kPfRadioItem, PfSetRect(140, 20, 240, 36), "D"},
          {kPfRadioItem, PfSetRect(140, 40, 240, 56), "E"},
      };
      PfDialogRef d = PfNewDialog(PfSetRect(100, 100, 400, 300), "Radios", true, kPfMovableModalProc, true, false, 0,
                                  PfMakeItemList(items), kPfDialogThemeBackground);
      PfSetDialogCancelItem(d, 2);
      for (int16_t i : {3, 4, 6}) PfSetDialogItemRadioGroup(d, i, 1);
      for (int16_t i : {7, 8}) PfSetDialogItemRadioGroup(d, i, 2);
      PfSetControlValue(PfGetDialogItemControl(d, c.chosen), 1);
      PfSetControlValue(PfGetDialogItemControl(d, 8), 1);
      const std::vector<int16_t> focus = TabWalk(d, 5, back);
      EXPECT_EQ(back ? c.back : c.forward, focus) << "radio " << c.chosen << (back ? ", Shift+Tab" : ", Tab");
      PfDisposeDialog(d);
    }
  }
}

// A click on another radio of the run the keyboard is on takes the keyboard
// with it; a click on a radio of another run leaves it where it is.
TEST_F(Dialogs, TheKeyboardOnARunOfRadiosFollowsAClickInTheRun) {
  std::vector<PfItemSpec> items = {
      {kPfButtonItem, PfSetRect(200, 150, 270, 170), "OK"}, {kPfButtonItem, PfSetRect(120, 150, 190, 170), "Cancel"},
      {kPfRadioItem, PfSetRect(20, 20, 120, 36), "A"},      {kPfRadioItem, PfSetRect(20, 40, 120, 56), "B"},
      {kPfRadioItem, PfSetRect(140, 20, 240, 36), "D"},     {kPfRadioItem, PfSetRect(140, 40, 240, 56), "E"},
  };
  PfDialogRef d = PfNewDialog(PfSetRect(100, 100, 400, 300), "Radios", true, kPfMovableModalProc, true, false, 0,
                              PfMakeItemList(items), kPfDialogThemeBackground);
  PfSetDialogCancelItem(d, 2);
  for (int16_t i : {3, 4}) PfSetDialogItemRadioGroup(d, i, 1);
  for (int16_t i : {5, 6}) PfSetDialogItemRadioGroup(d, i, 2);
  PfSetControlValue(PfGetDialogItemControl(d, 3), 1);
  PfSetControlValue(PfGetDialogItemControl(d, 5), 1);
  ASSERT_EQ(std::vector<int16_t>{3}, TabWalk(d, 1, false)) << "Tab lands on the chosen A";
  struct Case {
    int16_t clicked, keyboard;
  } cases[] = {{4, 4}, {6, 4}, {3, 3}};
  for (const Case& c : cases) {
    PfPostMouseDown(Centre(d, c.clicked), 0);
    PfPostMouseUp(Centre(d, c.clicked), 0);
    int16_t hit = 0;
    PfModalDialog(nullptr, &hit);
    EXPECT_EQ(c.clicked, hit);
    EXPECT_EQ(c.keyboard, PfGetDialogControlFocusItem(d)) << "after a click on item " << c.clicked;
  }
  PfDisposeDialog(d);
}

// Tab reads the window from the top down, each row from the left, whatever
// order the items were made in; what a group frames comes together, where
// the frame stands.
TEST_F(Dialogs, TabFollowsTheWindowFromTopToBottom) {
  std::vector<PfItemSpec> items = {
      {kPfButtonItem, PfSetRect(200, 250, 270, 270), "Next"},       // 1
      {kPfButtonItem, PfSetRect(120, 250, 190, 270), "Cancel"},     // 2
      {kPfUserItem, PfSetRect(150, 60, 290, 200), ""},              // 3: the right group's frame
      {kPfCheckBoxItem, PfSetRect(160, 70, 280, 86), "Right 1"},    // 4
      {kPfUserItem, PfSetRect(10, 60, 140, 200), ""},               // 5: the left group's frame
      {kPfCheckBoxItem, PfSetRect(20, 150, 130, 166), "Left 2"},    // 6
      {kPfCheckBoxItem, PfSetRect(20, 70, 130, 86), "Left 1"},      // 7
      {kPfCheckBoxItem, PfSetRect(20, 20, 200, 36), "On top"},      // 8
      {kPfCheckBoxItem, PfSetRect(160, 180, 280, 196), "Right 2"},  // 9
  };
  PfDialogRef d = PfNewDialog(PfSetRect(100, 100, 400, 380), "Order", true, kPfMovableModalProc, true, false, 0,
                              PfMakeItemList(items), kPfDialogThemeBackground);
  PfSetDialogCancelItem(d, 2);
  PfSetDialogItemGroup(d, 3, true);
  PfSetDialogItemGroup(d, 5, true);
  for (bool back : {false, true}) {
    const std::vector<int16_t> focus = TabWalk(d, 8, back);
    if (!back)
      EXPECT_EQ((std::vector<int16_t>{8, 7, 6, 4, 9, 2, 1, 8}), focus) << "Tab";
    else
      EXPECT_EQ((std::vector<int16_t>{1, 2, 9, 4, 6, 7, 8, 1}), focus) << "Shift+Tab";
  }
  PfDisposeDialog(d);
}

// A column of group frames and a box between them beside a taller picture
// with its stepper below it: Tab goes down the column, then to the stepper,
// then down what lies under both. Read in rows, the picture's height would
// put the lower group in the upper group's row, before the box above it.
TEST_F(Dialogs, TabReadsAColumnBeforeTheOneBesideIt) {
  std::vector<PfItemSpec> items = {
      {kPfButtonItem, PfSetRect(200, 300, 270, 320), "OK"},       // 1
      {kPfButtonItem, PfSetRect(120, 300, 190, 320), "Cancel"},   // 2
      {kPfUserItem, PfSetRect(160, 5, 290, 240), ""},             // 3: the picture
      {kPfButtonItem, PfSetRect(160, 245, 200, 265), "<"},        // 4
      {kPfButtonItem, PfSetRect(250, 245, 290, 265), ">"},        // 5
      {kPfUserItem, PfSetRect(10, 10, 140, 90), ""},              // 6: the upper group's frame
      {kPfCheckBoxItem, PfSetRect(20, 20, 130, 36), "Up 1"},      // 7
      {kPfCheckBoxItem, PfSetRect(20, 60, 130, 76), "Up 2"},      // 8
      {kPfCheckBoxItem, PfSetRect(20, 95, 130, 111), "Between"},  // 9
      {kPfUserItem, PfSetRect(10, 115, 140, 240), ""},            // 10: the lower group's frame
      {kPfCheckBoxItem, PfSetRect(20, 125, 130, 141), "Low 1"},   // 11
      {kPfCheckBoxItem, PfSetRect(20, 200, 130, 216), "Low 2"},   // 12
      {kPfCheckBoxItem, PfSetRect(10, 270, 140, 286), "Under"},   // 13
  };
  PfDialogRef d = PfNewDialog(PfSetRect(100, 100, 400, 430), "Columns", true, kPfMovableModalProc, true, false, 0,
                              PfMakeItemList(items), kPfDialogThemeBackground);
  PfSetDialogCancelItem(d, 2);
  PfSetDialogItemGroup(d, 6, true);
  PfSetDialogItemGroup(d, 10, true);
  for (bool back : {false, true}) {
    const std::vector<int16_t> focus = TabWalk(d, 10, back);
    if (!back)
      EXPECT_EQ((std::vector<int16_t>{7, 8, 9, 11, 12, 4, 5, 13, 2, 1}), focus) << "Tab";
    else
      EXPECT_EQ((std::vector<int16_t>{2, 13, 5, 4, 12, 11, 9, 8, 7, 1}), focus) << "Shift+Tab";
  }
  PfDisposeDialog(d);
}

// A dialog that opens with the keyboard in a field low in the window: its
// first Tab lands at the window's top (Shift+Tab at its end); once the
// person has typed or clicked in it, Tab goes on from where the keyboard is.
TEST_F(Dialogs, TheFirstTabStartsAtTheTopOfTheWindow) {
  std::vector<PfItemSpec> items = {
      {kPfButtonItem, PfSetRect(200, 250, 270, 270), "OK"},         // 1
      {kPfButtonItem, PfSetRect(120, 250, 190, 270), "Cancel"},     // 2
      {kPfEditTextItem, PfSetRect(20, 150, 120, 166), "low"},       // 3: the field it opens with
      {kPfCheckBoxItem, PfSetRect(20, 20, 200, 36), "On top"},      // 4
      {kPfEditTextItem, PfSetRect(20, 190, 120, 206), "lower"},     // 5
      {kPfCheckBoxItem, PfSetRect(20, 60, 200, 76), "Second row"},  // 6
  };
  struct Case {
    const char* what;
    std::vector<PfEvent> first;  // what the person does before the Tab
    bool back;
    int16_t want;  // where the Tab takes the keyboard
  };
  const PfEvent typed{kPfKeyDown, '7', 0, {}, 0};
  const Case cases[] = {
      {"the first Tab", {}, false, 4},
      {"the first Shift+Tab", {}, true, 1},
      {"Tab after typing in the field", {typed}, false, 5},
      {"Shift+Tab after typing in the field", {typed}, true, 6},
      {"Tab after a click in the field", {{kPfMouseDown, 0, 0, {}, 0}}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PfDialogRef d = PfNewDialog(PfSetRect(100, 100, 400, 400), "Fresh", true, kPfMovableModalProc, true, false, 0,
                                PfMakeItemList(items), kPfDialogThemeBackground);
    PfSetDialogCancelItem(d, 2);
    ASSERT_EQ(3, PfGetDialogKeyboardFocusItem(d)) << "the first edit text in item order has the keyboard";
    for (const PfEvent& e : c.first) {
      if (e.what == kPfMouseDown)
        PfPostMouseDown(Centre(d, 3), 0);
      else
        PfPostKeyDown(PfEventChar(e), 0);
      int16_t hit = 0;
      PfModalDialog(nullptr, &hit);
    }
    const std::vector<int16_t> focus = TabWalk(d, 1, c.back);
    const int16_t edit = PfGetDialogKeyboardFocusItem(d);
    EXPECT_EQ(c.want, focus[0] ? focus[0] : edit);
    PfDisposeDialog(d);
  }
}

/*
 * Drives the dialog helpers against a platform layer that the tests can set (screens, the "menu"
 * gestalt answer, menu IDs) and inspect (recorded drawing operations and alerts). Most tests run
 * inside WithRunningDialog, which hands them a live SMacDialogInfo holding items such as kLabel,
 * kEditA, kEditB, kCheck, kOK, kPopup and kTree. The tests check control-id mapping, text limits
 * and UTF-8 handling, pop-up refills, window placement and the cached desktop kind. Tests that
 * change global platform state, such as the screens or the gestalt answer, set it before the
 * dialog runs, and the last gestalt test puts its answer back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "kctl/mac/DialogHelpers.h"

using namespace kvtest;

namespace {

class EngineItems : public EngineFixture {};

TEST_F(EngineItems, ControlMapSearchesFromTheEnd) {
  SMacDialogInfo info{};
  MacInitDialogControlMap(&info, 3);
  MacDialogControlMapSetMapping(&info, 7, 1);
  MacDialogControlMapSetMapping(&info, 9, 2);
  MacDialogControlMapSetMapping(&info, 7, 3);
  MacDialogControlMapSetMapping(&info, 5, 4);  // out of range: ignored
  // Id 7 was mapped twice; searching from the end meets the later mapping, 3, first.
  EXPECT_EQ(3, MapControlIdToInternal(&info, 7));
  EXPECT_EQ(2, MapControlIdToInternal(&info, 9));
  EXPECT_EQ(5, MapControlIdToInternal(&info, 5)) << "an id without entry stands for itself";
  EXPECT_EQ(-3, MapControlIdToInternal(&info, -3));
  // Internal 4 has no entry because its mapping was refused, so it maps back to itself; internal 2
  // maps back to 9.
  EXPECT_EQ(4, MapControlIdFromInternal(&info, 4));
  EXPECT_EQ(0, MapControlIdFromInternal(&info, 0));
  EXPECT_EQ(9, MapControlIdFromInternal(&info, 2));
  // Re-initialising with zero slots drops every mapping, so 9 again stands for itself.
  MacInitDialogControlMap(&info, 0);
  EXPECT_EQ(9, MapControlIdToInternal(&info, 9));
}

TEST_F(EngineItems, ItemTextsKeepTheLimitAndLongTextsGoThroughTheFocus) {
  WithRunningDialog([](SMacDialogInfo* info) {
    std::string over(254, 'x');
    over += "\xC3\xA9";  // a two-byte letter across the 255-byte limit
    // 254 bytes plus the two-byte letter make 256, one past the 255-byte limit.
    MacDialogSetItemText(info, kLabel, over.c_str());
    char buf[600];
    MacDialogGetItemText(info, kLabel, buf, sizeof buf);
    EXPECT_EQ(std::string(254, 'x'), buf) << "cut before the letter, not inside it";
    // A 4-byte buffer holds three characters and the terminator.
    MacDialogGetItemText(info, kLabel, buf, 4);
    EXPECT_STREQ("xxx", buf);
    // A long text into the edit text that does not have the focus.
    MacDialogSelectEditItemNoHighlightExt(info, kEditA, 1, 3);
    std::string longText(300, 'y');
    MacDialogSetItemTextUTF8(info, kEditB, longText.c_str());
    MacDialogGetItemTextLong(info, kEditB, buf, sizeof buf);
    EXPECT_EQ(longText, buf);
    MacDialogGetItemTextUTF8(info, kEditB, buf, sizeof buf);
    EXPECT_EQ(longText, buf);
    ASInt32 start, end;
    EXPECT_EQ(kEditA, MacGetDialogFocusControlIdMapExt(info, &start, &end));
    EXPECT_EQ(1, start);
    EXPECT_EQ(3, end);
    MacDialogGetItemText(info, kEditB, buf, sizeof buf);
    // The 300 bytes are cut at the 255-byte limit; with single-byte letters there is nothing to
    // back off from.
    EXPECT_EQ(255u, std::strlen(buf)) << "the short road reads what the item keeps";
  });
}

TEST_F(EngineItems, UTF8TextsMakeStaticTextsControls) {
  WithRunningDialog([](SMacDialogInfo* info) {
    MacDialogSetItemTextUTF8(info, kLabel, "Gr\xC3\xB6\xC3\x9F" "e");
    EXPECT_NE(nullptr, MacGetValidMenuControlHandle(info, kLabel));
    char buf[64];
    MacDialogGetItemTextUTF8(info, kLabel, buf, sizeof buf);
    EXPECT_STREQ("Gr\xC3\xB6\xC3\x9F" "e", buf);
    // "Gr" followed by the first two-byte letter would need 5 bytes with the terminator, so only
    // "Gr" fits in 4.
    MacDialogGetItemTextUTF8(info, kLabel, buf, 4);
    EXPECT_STREQ("Gr", buf) << "never half a character";
    MacDialogSetItemTextUTF8(info, kOK, "Fine");
    MacDialogGetItemText(info, kOK, buf, sizeof buf);
    EXPECT_STREQ("Fine", buf) << "buttons take it as their title";
    // Bad UTF-8 goes through the local encoding with replacements.
    MacDialogSetItemTextUTF8(info, kEditA, "a\xFF" "b");
    MacDialogGetItemText(info, kEditA, buf, sizeof buf);
    EXPECT_STREQ("a?b", buf);
    // Bad UTF-8 in an item raises no alert, unlike a pop-up entry, which shows a fixed message
    // instead.
    EXPECT_TRUE(AVAlertRecorded().empty());
  });
}

TEST_F(EngineItems, ChecksEnablingAndVisibility) {
  WithRunningDialog([](SMacDialogInfo* info) {
    MacDialogItemCheckIf(info, kCheck, 1);
    EXPECT_TRUE(MacDialogItemIsChecked(info, kCheck));
    SMacControlHitInfo hit{kCheck, 0, nullptr};
    // With hit info present, the handler toggles the box that was just checked back off.
    MacDialogHandleCheckBox(info, kCheck, &hit, kCheck);
    EXPECT_FALSE(MacDialogItemIsChecked(info, kCheck));
    // Null hit info records exactly one alert in place of a toggle.
    MacDialogHandleCheckBox(info, kCheck, nullptr, kCheck);
    ASSERT_EQ(1u, AVAlertRecorded().size());
    EXPECT_EQ("Internal error, please report: lParam NULL", AVAlertRecorded()[0].message);
    // A static text becomes a control and greys; an edit text stays shown, inactive.
    MacControlEnableIf(info, kLabel, 0);
    EXPECT_NE(nullptr, MacGetValidControlHandle(info, kLabel));
    EXPECT_FALSE(MacControlIsEnabled(info, kLabel));
    EXPECT_TRUE(MacDialogItemIsVisible(info, kLabel));
    MacControlEnableIf(info, kEditB, 0);
    EXPECT_TRUE(MacDialogItemIsVisible(info, kEditB));
    EXPECT_FALSE(MacDialogItemIsEnabled(info, kEditB));
    MacControlEnableIf(info, kEditB, 1);
    EXPECT_TRUE(MacDialogItemIsEnabled(info, kEditB));
    // A check box is not a text item, so there is no text handle; an unknown id such as 999 yields
    // no control handle.
    EXPECT_EQ(0, MacGetValidDialogTextItemHandle(info, kCheck));
    EXPECT_NE(0, MacGetValidDialogTextItemHandle(info, kEditA));
    EXPECT_EQ(nullptr, MacGetValidControlHandle(info, 999));
  });
}

TEST_F(EngineItems, PopupRefillsAndAttachedData) {
  WithRunningDialog([](SMacDialogInfo* info) {
    // The refill is bracketed by UpdateStart and UpdateComplete; entries added between them get
    // indices counting from 0.
    MacMenuUpdateStart(info, kPopup);
    MacMenuClear(info, kPopup);
    int anchor[3];
    for (int i = 0; i < 3; ++i) {
      ASInt32 index = MacMenuAddItemUTF8(info, kPopup, i == 2 ? "bad\xFF" : "entry");
      EXPECT_EQ(i, index);
      MacMenuAttachData(info, kPopup, index, (intptr_t)&anchor[i]);
    }
    MacMenuSetCurSel(info, kPopup, 2);
    EXPECT_EQ(-1, MacMenuGetCurSel(info, kPopup)) << "the selection waits for the end of the refill";
    MacMenuUpdateComplete(info, kPopup);
    EXPECT_EQ(2, MacMenuGetCurSel(info, kPopup));
    EXPECT_EQ(3, MacMenuCountItems(info, kPopup));
    // The menu-item accessor counts from 1: item 3 is the entry added at index 2, whose bad UTF-8
    // shows as this fixed text.
    EXPECT_STREQ("Bad UTF-8 string!", PfGetMenuItemTextUTF8(MacMenuGetMenuHandle(info, kPopup), 3));
    // The pop-up takes menu ID 12345, the first ID the next test uses up.
    EXPECT_EQ(12345, PfGetMenuID(MacMenuGetMenuHandle(info, kPopup)));
    // Addresses come back whole.
    EXPECT_EQ((intptr_t)&anchor[1], MacMenuGetAttachedData(info, kPopup, 1));
    MacMenuAttachData(info, kPopup, 1, 42);
    EXPECT_EQ(42, MacMenuGetAttachedData(info, kPopup, 1));
    // After clearing, a lookup of any index reads -1.
    MacMenuClearDataForMenu(info, kPopup);
    EXPECT_EQ(-1, MacMenuGetAttachedData(info, kPopup, 0));
    // A second refill reuses the pop-up.
    MacMenuUpdateStart(info, kPopup);
    MacMenuClear(info, kPopup);
    MacMenuUpdateComplete(info, kPopup);
    EXPECT_EQ(0, MacMenuCountItems(info, kPopup));
    EXPECT_EQ(-1, MacMenuGetCurSel(info, kPopup));
    EXPECT_EQ(-1, MacMenuGetCurSel(info, kEditA)) << "no pop-up there";
  });
  // Once WithRunningDialog returns, ID 12345 is no longer registered.
  EXPECT_EQ(nullptr, PfGetMenuHandle(12345)) << "the dialog's menus go with it";
}

TEST_F(EngineItems, MenuIdsRunOut) {
  std::vector<PfMenuRef> taken;
  // Inserts 20420 menus (12345 through 32764), so the pop-up's refill finds no free ID.
  for (ASInt32 id = 12345; id <= 32764; ++id) {
    PfMenuRef m = PfNewMenu((int16_t)id, "");
    PfInsertMenu(m, -1);
  }
  WithRunningDialog([](SMacDialogInfo* info) {
    MacMenuUpdateStart(info, kPopup);
    MacMenuUpdateComplete(info, kPopup);
    // The failed refill leaves the pop-up without a menu and records a single alert.
    EXPECT_EQ(nullptr, MacMenuGetMenuHandle(info, kPopup));
    ASSERT_EQ(1u, AVAlertRecorded().size());
    EXPECT_EQ("Internal error: no more menus!", AVAlertRecorded()[0].message);
  });
}

TEST_F(EngineItems, BevelButtonsTooltipsAndFrames) {
  WithRunningDialog([](SMacDialogInfo* info) {
    EXPECT_EQ(0, MacButtonMakeBevel(info, kCheck)) << "only push buttons";
    // The rounded bevel keeps the button's title and sets bevel kind 15 in its control data.
    ASSERT_EQ(1, MacButtonMakeRoundedBevel(info, kOK));
    PfControlRef b = MacGetValidControlHandle(info, kOK);
    EXPECT_EQ(kPfBevelButtonProc, PfGetControlProcId(b));
    EXPECT_STREQ("OK", PfGetControlTitleUTF8(b));
    ASInt16 kind = 0;
    PfGetControlData(b, 0, kPfControlBevelButtonKindTag, sizeof kind, &kind, nullptr);
    EXPECT_EQ(15, kind);
    MacDialogItemCheckIf(info, kOK, 1);
    EXPECT_TRUE(MacDialogItemIsChecked(info, kOK)) << "bevel buttons check like radios";
    MacSetToolTipUtf8(info, kLabel, "Explains the label");
    EXPECT_STREQ("Explains the label", PfGetControlHelpTagUTF8(MacGetValidControlHandle(info, kLabel)));
    MacFrameCreate(info, kTree, kLabel);
    // Asking twice for a frame around kTree must still draw only one frame.
    MacFrameCreate(info, kTree, kLabel);
    MacFrameCreate(info, kEditA, kLabel);  // no user item: ignored
    PfWindowRef w = PfGetDialogWindow(info->dialog);
    // Recorded operations are cleared so that only this redraw's operations are counted.
    PfDrawClear(w);
    MacRedrawDialogNow(info);
    int rounds = 0;
    for (int32_t i = 0; i < PfDrawOpCount(w); ++i) {
      const PfDrawOp* op = PfDrawOpAt(w, i);
      if (op->kind == kPfDrawFrameRound && op->oval.h == 12) {
        ++rounds;
        EXPECT_EQ(0xCCCC, op->pen.color.red);
        // The frame's left edge, 19, lies one unit outside the item.
        EXPECT_EQ(19, op->rect.left) << "one unit outside the item";
      }
    }
    EXPECT_EQ(1, rounds);
  });
}

TEST_F(EngineItems, TabMovesTheKeyboardThroughTheControlsAndWrapsToTheFirstEditText) {
  WithRunningDialog([](SMacDialogInfo* info) {
    MacDialogSelectEditItem(info, kEditB);
    PfDialogClicked(info->dialog);  // the person works there: Tab goes on from it, not from the window's top
    PfEvent tab{};
    tab.what = kPfKeyDown;
    tab.message = kPfTabChar;
    PfEvent key = tab;
    key.message = 'Q';
    ASInt32 id = -1;
    // From the last edit text on, the buttons and boxes take the keyboard;
    // what is typed meanwhile goes into no field.
    int controls = 0;
    // Thirty Tabs bound the loop; it stops once no control holds the keyboard focus, that is, when
    // the focus has returned to an edit text.
    for (int i = 0; i < 30; ++i) {
      EXPECT_EQ(0, ModelessDialogSelectMap(info, &tab, &id));
      if (!PfGetDialogControlFocusItem(info->dialog)) break;
      ++controls;
      EXPECT_EQ(0, ModelessDialogSelectMap(info, &key, &id)) << "a letter presses no control";
    }
    EXPECT_GT(controls, 0) << "the controls after the last edit text take the keyboard";
    ASInt32 s, e;
    EXPECT_EQ(kEditA, MacGetDialogFocusControlIdMapExt(info, &s, &e)) << "round to the first edit text";
    EXPECT_EQ(0, s);
    EXPECT_EQ(5, e) << "all its text selected";
    // Now a letter is taken by kEditA, returns 1 with kEditA's id, and replaces its selected text,
    // leaving only "Q".
    EXPECT_EQ(1, ModelessDialogSelectMap(info, &key, &id));
    EXPECT_EQ(kEditA, id);
    char buf[32];
    MacDialogGetItemText(info, kEditA, buf, sizeof buf);
    EXPECT_STREQ("Q", buf);
  });
}

TEST_F(EngineItems, GeometryAgainstTheScreen) {
  WithRunningDialog([](SMacDialogInfo* info) {
    MacSetDialogPos(info, 10, 0);
    ASInt32 x, y, w, h;
    PfRect frame;
    PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowStructureRgn, &frame);
    EXPECT_EQ(10, frame.left);
    EXPECT_EQ(22 + 22, frame.top) << "just below the menu bar";
    MacGetDialogSize(info, &w, &h);
    EXPECT_EQ(400, w);
    EXPECT_EQ(300, h);
    CentreDialog(info);
    MacGetDialogPos(info, &x, &y);
    // Centred: x = (1024 - 400) / 2 = 312; the frame's top = 22 + (768 - 22 - 300) / 2 = 245, so
    // the content's y is 267.
    EXPECT_EQ((1024 - 400) / 2, x);
    EXPECT_EQ(22 + (768 - 22 - 300) / 2, y - 22) << "the frame's top is placed, the content lies below it";
    // A remembered place on a screen that is gone comes back onto the desktop.
    SetVisibleDialogPos(info, 3000, 2000);
    PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowStructureRgn, &frame);
    EXPECT_EQ(1024, frame.right);
    EXPECT_EQ(768, frame.bottom) << "the whole window, title bar included, ends on the screen";
    // A point on no screen gets the main screen's bounds.
    PfRect screen = MacGetScreenBoundsFromPoint(PfPoint{5000, 5000});
    EXPECT_EQ(PfSetRect(0, 22, 1024, 768), screen) << "the main screen less the menu bar";
  });
}

// Which desktop runs is the platform's answer, asked once: the older one
// takes the whole screen, menu bar included, for its dialogs.
TEST_F(EngineItems, TheDesktopKindIsThePlatformsAnswer) {
  struct Case {
    const char* name;
    bool present;
    int32_t menu;
    bool modern;
    PfRect screen;
  };
  // The gestalt answer 0x2 means the modern desktop, whose screen excludes the 22-unit menu bar;
  // 0x0, or no answer at all, means the older desktop with the full screen.
  const Case cases[] = {{"Aqua menus", true, 0x2, true, PfSetRect(0, 22, 1024, 768)},
                        {"classic menus", true, 0x0, false, PfSetRect(0, 0, 1024, 768)},
                        {"no answer", false, 0, false, PfSetRect(0, 0, 1024, 768)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PfGestaltSet(PfMakeFourCC("menu"), c.menu, c.present);
    // The cached answer is dropped so that each case asks the platform again.
    MacIsUnderOSXForget();
    EXPECT_EQ(c.modern, MacIsUnderOSX() != 0);
    EXPECT_EQ(c.screen, MacGetScreenBoundsFromPoint(PfPoint{5, 5}));
    // Kept: a later change of the platform's answer is not seen.
    PfGestaltSet(PfMakeFourCC("menu"), c.modern ? 0 : 2, true);
    EXPECT_EQ(c.modern, MacIsUnderOSX() != 0);
  }
  // The modern answer is restored and the cache forgotten, so later tests ask again under the
  // modern desktop.
  PfGestaltSet(PfMakeFourCC("menu"), 0x2, true);
  MacIsUnderOSXForget();
}

TEST_F(EngineItems, ADialogLargerThanTheScreenIsCentredAtItsTopLeft) {
  PfRect small = PfSetRect(0, 0, 300, 200);
  // A single 300×200 screen, smaller than the 400×300 dialog.
  PfDesktopSetScreens(&small, 1);
  WithRunningDialog([](SMacDialogInfo* info) {
    CentreDialog(info);
    PfRect frame;
    PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowStructureRgn, &frame);
    EXPECT_EQ(0, frame.left);
    EXPECT_EQ(22 + 22, frame.top) << "never under the menu bar";
  });
}

// A place remembered from a wider desktop, on one the dialog is too wide
// for: it opens where a new one does, not at the old place pushed aside.
TEST_F(EngineItems, ARememberedPlaceTheDesktopCannotHoldOpensAsANewDialogDoes) {
  PfRect narrow = PfSetRect(0, 0, 300, 900);
  PfDesktopSetScreens(&narrow, 1);
  WithRunningDialog([](SMacDialogInfo* info) {
    PfRect centred, frame;
    // The centred frame is recorded first, as the place a new dialog would open.
    CentreDialog(info);
    PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowStructureRgn, &centred);
    MacSetDialogPos(info, 0, 100);
    // The remembered place (200, 600) cannot hold the 400-wide dialog on a 300-wide screen, so the
    // frame must match the centred one.
    SetVisibleDialogPos(info, 200, 600);
    PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowStructureRgn, &frame);
    EXPECT_EQ(centred, frame);
  });
}

}  // namespace

/*
 * Tests a modeless dialog hosted in a host window. Each test starts the dialog through the traced
 * modeless start with the harness filter, then drives clicks, keys, clock ticks and mouse-downs
 * through the platform driver. It checks the message sequence the harness records, the live-dialog
 * counts and the host window count. The fixture records the host window count in SetUp and expects
 * it back in TearDown, so every test must end its dialog by OK, Cancel, the close box or
 * DestroyModelessDialog. The event dispatcher is installed for each test and removed before the
 * base teardown runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineHarness.h"
#include "host/AV.h"

using namespace kvtest;

namespace {

class ModelessEngine : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Taken before any dialog exists, so TearDown can tell whether a test left a host window open.
    windowsBefore = AVAppGetNumWindows();
    // Routes pumped platform events to the dialog dispatcher; without it, the driver's clicks and
    // keys never reach the dialog.
    PfSetEventDispatcher(MacDialogDispatchEvent, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(windowsBefore, AVAppGetNumWindows()) << "every host window closed";
    // Cleared before the base teardown, so no later event reaches a dispatcher for dialogs that
    // are gone.
    PfSetEventDispatcher(nullptr, nullptr);
    EngineFixture::TearDown();
  }
  SMacDialogInfo* Start(EngineHarness& h, MacDialogProc dialogProc = nullptr) {
    // The harness must know the run is modeless before the start call, because the filter receives
    // the harness as its data from the first message on.
    h.modal = false;
    return DialogTraceMacStartModelessDialogWithFilter(NewDialogTrace(), dialogProc, HarnessFilter, &h, 1);
  }
  ASInt32 windowsBefore = 0;
};

TEST_F(ModelessEngine, MessagesArriveInOrderAndTheHostWindowCloses) {
  EngineHarness h;
  h.handler = StandardHandler;
  SMacDialogInfo* info = Start(h);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(windowsBefore + 1, AVAppGetNumWindows());
  EXPECT_TRUE(PfIsWindowVisible(PfGetDialogWindow(info->dialog)));
  // These three messages arrive during the start call itself, before any event is pumped.
  EXPECT_EQ("create,init,shown", h.Joined());
  PfDriverClickItem(Dialog(), Item(kCheck), 0);
  PfDriverPump();
  // A click is delivered only once the driver pumps, and it is recorded as one command carrying
  // the item id and a code of 0.
  EXPECT_EQ(1, h.Count("command 13 0"));
  PfDriverClickItem(Dialog(), Item(kOK), 0);
  PfDriverPump();
  EXPECT_EQ("create,init,shown,command 13 0,command 1 0,destroy", h.Joined());
  EXPECT_EQ(0, MacLiveDialogCount());
}

TEST_F(ModelessEngine, DestroyFromInsideACommandWaitsForItsReturn) {
  EngineHarness h;
  bool aliveInside = false;
  // Destroys the dialog inside its own command. It then records whether the info is still live and
  // no destroy message has been seen yet, which shows that disposal waits until the command
  // returns.
  h.handler = [&](SMacDialogInfo* info, ASUns32 m, ASInt32 w, SMacControlHitInfo* hit) -> ASInt32 {
    if (m == kMacDlgCommand && hit->id == kCheck) {
      DestroyModelessDialog(info);
      aliveInside = MacDialogInfoIsLive(info) && h.Count("destroy") == 0;
    }
    return StandardHandler(info, m, w, hit);
  };
  SMacDialogInfo* info = Start(h);
  ASSERT_NE(nullptr, info);
  // A command that ends the dialog makes SendWMCommand return 0.
  EXPECT_EQ(0, SendWMCommand(info, kCheck, 0)) << "the caller learns that the dialog is gone";
  EXPECT_TRUE(aliveInside);
  EXPECT_EQ(1, h.Count("destroy"));
  EXPECT_EQ(0, MacLiveDialogCount());
}

TEST_F(ModelessEngine, CommandPeriodWithoutCancelItemCloses) {
  EngineHarness h;
  h.handler = [](SMacDialogInfo* info, ASUns32 m, ASInt32 w, SMacControlHitInfo* hit) -> ASInt32 {
    // With no cancel item, Escape has nothing to press, but Command-period still closes the
    // dialog.
    if (m == kMacDlgInit) info->cancelItem = 0;
    return StandardHandler(info, m, w, hit);
  };
  ASSERT_NE(nullptr, Start(h));
  PfDriverPressEscape();  // nothing to press
  PfDriverPump();
  // The dialog is still open after Escape.
  EXPECT_EQ(1, MacLiveDialogCount());
  PfDriverPressCommandPeriod();
  PfDriverPump();
  EXPECT_EQ(0, MacLiveDialogCount());
  EXPECT_EQ("create,init,shown,destroy", h.Joined());
}

TEST_F(ModelessEngine, ReturnWithADisabledDefaultDoesNothing) {
  EngineHarness h;
  h.handler = StandardHandler;
  SMacDialogInfo* info = Start(h);
  // With OK disabled, Return sends no command. Once OK is enabled again, the same key sends
  // command 1 and closes the dialog.
  MacControlEnableIf(info, kOK, 0);
  PfDriverPressReturn();
  PfDriverPump();
  EXPECT_EQ(0, h.Count("command 1 0"));
  MacControlEnableIf(info, kOK, 1);
  PfDriverPressReturn();
  PfDriverPump();
  EXPECT_EQ(1, h.Count("command 1 0"));
  EXPECT_EQ(0, MacLiveDialogCount());
}

TEST_F(ModelessEngine, KeysEditTheFocusTabCyclesAndPasteTakesTheClipboard) {
  EngineHarness h;
  h.handler = StandardHandler;
  SMacDialogInfo* info = Start(h);
  MacDialogSelectEditItem(info, kEditB);
  // Tab goes through the buttons after the last edit text, round to the first.
  for (int i = 0; i < 30; ++i) {
    PfDriverPressTab();
    PfDriverPump();
    if (!PfGetDialogControlFocusItem(Dialog()) && PfGetDialogKeyboardFocusItem(Dialog()) == Item(kEditA)) break;
  }
  EXPECT_EQ(Item(kEditA), PfGetDialogKeyboardFocusItem(Dialog()));
  PfDriverKey('z', 0);
  PfClipboardSetUTF8("+clip", -1);
  PfDriverKey('v', kPfCmdKey);
  PfDriverPump();
  char buf[64];
  MacDialogGetItemText(info, kEditA, buf, sizeof buf);
  EXPECT_STREQ("z+clip", buf);
  // The typed key and the paste each report one edit command.
  EXPECT_EQ(2, h.Count("command 10 1"));
  // Cancel ends the dialog so the window count in TearDown matches.
  PfDriverClickItem(Dialog(), Item(kCancel), 0);
  PfDriverPump();
}

TEST_F(ModelessEngine, TheCaretBlinksOnTheHostsIdleWhileTheWindowIsKey) {
  EngineHarness h;
  h.handler = StandardHandler;
  SMacDialogInfo* info = Start(h);
  PfTEHandle te = MacGetDialogTextHandle(info);
  int32_t before = PfTEBlinkCount(te);
  for (int i = 0; i < 4; ++i) {
    // Both the platform clock and the host's ticks are advanced by one caret period. The blink is
    // driven from the host's idle, so advancing only one clock would not be enough.
    PfClockAdvance(PfGetCaretTime());
    AVAppAdvanceTicks(PfGetCaretTime());
  }
  EXPECT_GT(PfTEBlinkCount(te), before);
  DestroyModelessDialog(info);
}

TEST_F(ModelessEngine, ADoubleClickThatEndsTheDialogFromATreeNotificationIsDeferred) {
  EngineHarness h;
  bool whole = false;
  h.handler = [&](SMacDialogInfo* info, ASUns32 m, ASInt32 w, SMacControlHitInfo* hit) -> ASInt32 {
    if (m == kMacDlgInit) {
      MacTreeAddItemUtf8(info, kTree, "a", 1);
      MacTreeAddItemUtf8(info, kTree, "b", 1);
      MacTreeEndUpdate(info, kTree);
    }
    // Destroys the dialog from the double-click notification. Afterwards, the list double-click
    // command still finds the dialog live, with both rows and no destroy message yet.
    if (m == kMacDlgNotify && hit->code == kMacTreeDoubleClick) DestroyModelessDialog(info);
    ASInt32 r = StandardHandler(info, m, w, hit);
    if (m == kMacDlgCommand && hit->id == kTree && hit->code == kMacCmdListDoubleClick)
      whole = MacDialogInfoIsLive(info) && MacListBoxCountItems(info, kTree) == 2 && h.Count("destroy") == 0;
    return r;
  };
  ASSERT_NE(nullptr, Start(h));
  // A double click on a tree row, which produces first the notification and then the command.
  PfDriverClickListRow(Dialog(), Item(kTree), 1, -1, 0, 2);
  PfDriverPump();
  EXPECT_TRUE(whole);
  EXPECT_EQ(1, h.Count("notify 20 103"));
  EXPECT_EQ(1, h.Count("destroy"));
  EXPECT_EQ(0, MacLiveDialogCount());
}

TEST_F(ModelessEngine, TheCloseBoxClosesThroughTheHost) {
  EngineHarness h;
  h.handler = StandardHandler;
  SMacDialogInfo* info = Start(h);
  PfRect frame;
  // The structure bounds include the title bar. The mouse-down 5 pixels in from its top-left
  // corner is the close-box hit this test relies on.
  PfGetWindowBounds(PfGetDialogWindow(info->dialog), kPfWindowStructureRgn, &frame);
  PfPostMouseDown(PfPoint{frame.left + 5, frame.top + 5}, 0);
  PfDriverPump();
  EXPECT_EQ(0, MacLiveDialogCount());
  EXPECT_EQ(1, h.Count("destroy"));
}

// Raises during init, so the start call fails partway through.
ASInt32 RaisingDialogProc(SMacDialogInfo*, ASUns32 message, ASInt32, SMacControlHitInfo*) {
  if (message == kMacDlgInit) ASRaise(genErrBadParm);
  return 0;
}

TEST_F(ModelessEngine, AnExceptionWhileStartingDisposesEverythingOnceAndPassesOn) {
  EngineHarness h;
  h.handler = StandardHandler;
  ASErrorCode caught = 0;
  DURING
    Start(h, RaisingDialogProc);
  HANDLER
    caught = ERRORCODE;
  END_HANDLER
  EXPECT_EQ(genErrBadParm, caught);
  EXPECT_EQ(0, MacLiveDialogCount());
  EXPECT_EQ(0, PfLiveDialogCount());
  // Disposal may or may not send destroy to the handler, but never sends it twice.
  EXPECT_LE(h.Count("destroy"), 1);
}

TEST_F(ModelessEngine, PositionsFollowTheHostFrame) {
  EngineHarness h;
  h.handler = StandardHandler;
  SMacDialogInfo* info = Start(h);
  // Setting y to 0 does not read back 0. The reported y is 22 + 22 = 44, and the reported height
  // is 22 more than the 300 content height because it includes the title bar.
  MacSetDialogPos(info, 40, 0);
  ASInt32 x, y, w, hgt;
  MacGetDialogPos(info, &x, &y);
  MacGetDialogSize(info, &w, &hgt);
  EXPECT_EQ(40, x);
  EXPECT_EQ(22 + 22, y);
  EXPECT_EQ(400, w);
  EXPECT_EQ(300 + 22, hgt) << "the host's frame includes the title bar";
  DestroyModelessDialog(info);
}

}  // namespace

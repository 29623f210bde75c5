/*
 * These tests exercise the routing of error, warning, note and question messages by the current
 * auto-message mode: to standard error, to the host's alerts, to the dialog set by SetAlertDialog,
 * to a filter callback, or into a KCab list. The fixture saves the routing state, starts each test
 * in host-alert mode with the host's alerts recorded, and restores both at the end. SetMode writes
 * a mode, filter and destination straight through RestoreAutoMessageState. RecordDialog and
 * Filtered record what a dialog or filter was given. Other tests cover default answers in
 * automation, saving and restoring the state around a run, and how caught exceptions are worded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "host/AV.h"
#include "host/AVAlert.h"
#include "tests/foundation/KCabDump.h"

namespace {

using kvtest::DumpKCab;

// Each test starts in the initial routing state with the host's alerts
// recorded, and leaves both as it found them.
class AlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves first, so TearDown can put back whatever state the test found.
    SaveAutoMessageState(&saved_);
    SAutoMessageState initial{kAutoMessageModeHostAlert, nullptr, nullptr};
    RestoreAutoMessageState(&initial);
    AVAlertRecordStart();
  }
  void TearDown() override {
    AVAlertRecordStop();
    // Tests change the host's default answer; 1 is put back for the next test.
    AVAlertSetDefaultAnswer(1);
    RestoreAutoMessageState(&saved_);
  }
  static void SetMode(ASInt32 mode, AutoMessageFilterProc filter = nullptr, void* destination = nullptr) {
    SAutoMessageState s{mode, filter, destination};
    RestoreAutoMessageState(&s);
  }

  SAutoMessageState saved_{};
};

// The alert dialog of mode 4 as the dialog framework would show it: what it
// was asked to show.
struct DialogSeen {
  std::string title;  // "(null)" for no title
  std::string text;
};
// One list for the whole program, so tests clear it before they look at it.
std::vector<DialogSeen>& Dialogs() {
  static std::vector<DialogSeen> seen;
  return seen;
}
ASInt32 RecordDialog(const char* title, const char* text) {
  // A null title is kept as "(null)" so a test can tell it from an empty one. The dialog always
  // answers 1.
  Dialogs().push_back({title ? title : "(null)", text ? text : ""});
  return 1;
}

struct Filtered {
  std::vector<std::pair<ASInt32, std::string>> got;
  // The destination given with the mode arrives as self, and each call records its type and text.
  static void Filter(const char* text, ASInt32 type, void* self) {
    static_cast<Filtered*>(self)->got.emplace_back(type, text);
  }
};

TEST_F(AlertsTest, EachModeRoutesToItsPlace) {
  struct Case {
    ASInt32 mode;
    bool withFilter;
    const char* stderrText;  // what reaches standard error
    const char* hostAlert;   // the text of the host's note alert, or null
    const char* dialogTitle; // the framework alert shown, or null
    const char* dialogText;
    bool filtered;
  };
  // Mode 1 writes the text with a newline to standard error; 2 gives a host note alert; 0 and 3
  // show nothing. 4, and the unknown 9, use the dialog and its title. 5 and 6 reach the filter, or
  // without one show an "Error" dialog saying filtering is not active.
  const Case cases[] = {
      {0, false, "", nullptr, nullptr, "", false},
      {1, false, "Disk full\n", nullptr, nullptr, "", false},
      {2, false, "", "Disk full", nullptr, "", false},
      {3, false, "", nullptr, nullptr, "", false},
      {4, false, "", nullptr, "Korvel", "Disk full", false},
      {5, true, "", nullptr, nullptr, "", true},
      {6, true, "", nullptr, nullptr, "", true},
      {5, false, "", nullptr, "Error", "Message filtering not active", false},
      {6, false, "", nullptr, "Error", "Message filtering not active", false},
      {9, false, "", nullptr, "Korvel", "Disk full", false},  // unknown modes act as 4
  };
  for (const Case& c : cases) {
    // Setting the dialog on each pass keeps every case starting from the same dialog and title.
    SetAlertDialog(RecordDialog, "Korvel");
    Filtered filtered;
    SetMode(c.mode, c.withFilter ? Filtered::Filter : nullptr, &filtered);
    AVAlertClearRecorded();
    Dialogs().clear();
    testing::internal::CaptureStderr();
    ErrMessageUTF8("Disk full");
    EXPECT_EQ(c.stderrText, testing::internal::GetCapturedStderr()) << "mode " << c.mode;
    const auto& alerts = AVAlertRecorded();
    ASSERT_EQ(c.hostAlert ? 1u : 0u, alerts.size()) << "mode " << c.mode;
    if (c.hostAlert) {
      EXPECT_EQ("note", alerts[0].kind);
      EXPECT_EQ(c.hostAlert, alerts[0].message);
    }
    ASSERT_EQ(c.dialogTitle ? 1u : 0u, Dialogs().size()) << "mode " << c.mode;
    if (c.dialogTitle) {
      EXPECT_EQ(c.dialogTitle, Dialogs()[0].title);
      EXPECT_EQ(c.dialogText, Dialogs()[0].text);
    }
    ASSERT_EQ(c.filtered ? 1u : 0u, filtered.got.size()) << "mode " << c.mode;
    if (c.filtered) {
      EXPECT_EQ(std::make_pair((ASInt32)kAutoMessageError, std::string("Disk full")), filtered.got[0]);
    }
  }
}

// A note reaches someone unless it goes nowhere, or to the host's alerts in
// a quiet run that nobody records or is shown them in.
TEST_F(AlertsTest, ANoteIsShownUnlessItGoesNowhereOrToAQuietHost) {
  // The list is every case's destination, but only AutoMessageKCabListDestFilter uses it as a
  // list.
  SKCab* list = KCabNewInner();
  struct Case {
    const char* what;
    ASInt32 mode;
    AutoMessageFilterProc filter;
    bool quiet;
    bool recording;
    bool shown;
  } cases[] = {
      {"silent", kAutoMessageModeSilent, nullptr, false, true, false},
      {"silent too", kAutoMessageModeSilent2, nullptr, false, true, false},
      {"standard error", kAutoMessageModeStderr, nullptr, true, false, true},
      {"host", kAutoMessageModeHostAlert, nullptr, false, false, true},
      {"quiet host", kAutoMessageModeHostAlert, nullptr, true, false, false},
      {"quiet host recording", kAutoMessageModeHostAlert, nullptr, true, true, true},
      {"a filter to the quiet host", kAutoMessageModeFilter, Filtered::Filter, true, false, false},
      {"a list read afterwards", kAutoMessageModeFilterNoPrompts, AutoMessageKCabListDestFilter, true, false, true},
  };
  for (const Case& c : cases) {
    SetMode(c.mode, c.filter, list);
    // Recording is stopped only for cases that need it, then restarted with quiet turned off,
    // ready for the next case.
    if (!c.recording) AVAlertRecordStop();
    AVAppSetProgressQuiet(c.quiet);
    EXPECT_EQ(c.shown, (bool)NoteMessageShown()) << c.what;
    AVAppSetProgressQuiet(0);
    AVAlertRecordStart();
  }
  KCabDestroy(list);
}

TEST_F(AlertsTest, OnlyTheFilterSeesTheMessageType) {
  Filtered filtered;
  SetMode(kAutoMessageModeFilter, Filtered::Filter, &filtered);
  ErrMessageUTF8("e");
  WarnMessageUTF8("w");
  NoteMessageUTF8("n");
  GeneralMessageUTF8("q", kAutoMessageConfirm);
  ErrMessagePlatform("pe");
  GeneralMessagePlatform("pw", kAutoMessageWarning);
  // The filter sees note as 0, warning 1, error 2 and confirm 3. The platform-text functions pass
  // the same types.
  std::vector<std::pair<ASInt32, std::string>> expected = {
      {2, "e"}, {1, "w"}, {0, "n"}, {3, "q"}, {2, "pe"}, {1, "pw"}};
  EXPECT_EQ(expected, filtered.got);
}

TEST_F(AlertsTest, HostAlertsGetThePlatformText) {
  // The platform encoding is UTF-8 here: the text arrives unchanged.
  const char* text = "Fl\xC3\xA4" "che \xE2\x80\x94 gro\xC3\x9F";
  ErrMessageUTF8(text);
  ASSERT_EQ(1u, AVAlertRecorded().size());
  EXPECT_EQ(text, AVAlertRecorded()[0].message);
  // A text longer than the stack buffer takes the heap road.
  std::string longText(5000, 'x');
  ErrMessageUTF8(longText.c_str());
  ASSERT_EQ(2u, AVAlertRecorded().size());
  EXPECT_EQ(longText, AVAlertRecorded()[1].message);
}

TEST_F(AlertsTest, AutomationCollectsMessagesAndAnswersQuestionsByDefault) {
  SKCab* list = KCabNewInner();
  AutoMessageSetKCabListDest(list, 1);
  ErrMessageUTF8("one");
  ErrMessageUTF8("two");
  ErrMessageUTF8("three");
  // With prompts off, a question takes its default: 1 answers yes and 2 answers no. Each message
  // becomes an entry keyed 0, 1, ... with its text S and type T. Nothing reaches the host.
  EXPECT_TRUE(ConfirmMessageUTF8("Go on?", 1));
  EXPECT_EQ("{0={S=s:one;T=i:2;};1={S=s:two;T=i:2;};2={S=s:three;T=i:2;};3={S=s:Go on?;T=i:3;};}",
            DumpKCab(list));
  EXPECT_FALSE(ConfirmMessageUTF8("Stop?", 2));
  EXPECT_TRUE(AVAlertRecorded().empty());
  KCabDestroy(list);
}

TEST_F(AlertsTest, AQuestionWithoutAUsableDefaultRaisesInAutomation) {
  SKCab* list = KCabNewInner();
  AutoMessageSetKCabListDest(list, 1);
  // A default of 0, 3 or -1 cannot answer the question, so each raises the prompt error code.
  for (ASInt32 answer : {0, 3, -1}) {
    ASErrorCode code = 0;
    DURING
      ConfirmMessageUTF8("Which?", answer);
    HANDLER
      code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(AutoMessagePromptErrorCode(), code);
  }
  char text[200];
  ASGetErrorString(AutoMessagePromptErrorCode(), text, sizeof text);
  EXPECT_STREQ("Internal error, unexpected request for a prompt during automation", text);
  KCabDestroy(list);
}

TEST_F(AlertsTest, WithPromptsQuestionsGoToTheHost) {
  SKCab* list = KCabNewInner();
  AutoMessageSetKCabListDest(list, 0);
  // With prompts allowed, the queued answers are used in order: 2 gives no, 1 gives yes, whatever
  // default is passed. The list gets nothing.
  AVAlertQueueAnswer(2);
  AVAlertQueueAnswer(1);
  EXPECT_FALSE(ConfirmMessageUTF8("First?", 1));
  EXPECT_TRUE(ConfirmMessageUTF8("Second?", 0));
  ASSERT_EQ(2u, AVAlertRecorded().size());
  EXPECT_EQ("confirm", AVAlertRecorded()[0].kind);
  EXPECT_EQ("First?", AVAlertRecorded()[0].message);
  EXPECT_TRUE(KCabIsEmpty(list));
  // Outside automation too; the default answer is the first button.
  SetMode(kAutoMessageModeSilent);
  EXPECT_TRUE(ConfirmMessageUTF8("Third?", 2));
  AVAlertSetDefaultAnswer(2);
  EXPECT_FALSE(ConfirmMessageUTF8("Fourth?", 1));
  KCabDestroy(list);
}

TEST_F(AlertsTest, TheListDestinationIsKnownOnlyWhileListing) {
  SKCab* list = KCabNewInner();
  ASBool noPrompts = 1;
  SetAlertDialog(RecordDialog, "Title");
  // Before any list is set, null comes back and noPrompts is cleared.
  EXPECT_EQ(nullptr, AutoMessageGetKCabListDest(&noPrompts));
  EXPECT_FALSE(noPrompts);
  AutoMessageSetKCabListDest(list, 0);
  EXPECT_EQ(list, AutoMessageGetKCabListDest(&noPrompts));
  EXPECT_FALSE(noPrompts);
  AutoMessageSetKCabListDest(list, 1);
  EXPECT_EQ(list, AutoMessageGetKCabListDest(&noPrompts));
  EXPECT_TRUE(noPrompts);
  EXPECT_EQ(kAutoMessageModeFilterNoPrompts, gAutoMessageMode.mode);
  // Another filter in the same mode is not a list.
  Filtered filtered;
  SetMode(kAutoMessageModeFilterNoPrompts, Filtered::Filter, &filtered);
  // Only the list filter counts as a list; a null out-parameter is accepted.
  EXPECT_EQ(nullptr, AutoMessageGetKCabListDest(nullptr));
  KCabDestroy(list);
}

TEST_F(AlertsTest, SaveAndRestoreBracketUnattendedRuns) {
  SetAlertDialog(RecordDialog, "Korvel");
  SAutoMessageState before;
  // Saved after SetAlertDialog, so restoring goes back to the dialog mode, not to the fixture's
  // host-alert mode.
  SaveAutoMessageState(&before);
  SKCab* list = KCabNewInner();
  AutoMessageSetKCabListDest(list, 1);
  ErrMessageUTF8("collected");
  RestoreAutoMessageState(&before);
  Dialogs().clear();
  ErrMessageUTF8("shown");
  EXPECT_EQ(kAutoMessageModeKCtl, gAutoMessageMode.mode);
  // Restoring leaves what the list collected in it; the next message goes to the dialog.
  EXPECT_EQ("{0={S=s:collected;T=i:2;};}", DumpKCab(list));
  ASSERT_EQ(1u, Dialogs().size());
  EXPECT_EQ("shown", Dialogs()[0].text);
  KCabDestroy(list);
}

TEST_F(AlertsTest, TheAlertTitleIsACopy) {
  char title[] = "Korvel";
  SetAlertDialog(RecordDialog, title);
  // Changing the caller's buffer does not change the stored title.
  std::strcpy(title, "Other");
  EXPECT_STREQ("Korvel", gKCtlAlertTitle);
  // With no title, the dialog is passed null.
  SetAlertDialog(RecordDialog, nullptr);
  Dialogs().clear();
  ErrMessageUTF8("x");
  ASSERT_EQ(1u, Dialogs().size());
  EXPECT_EQ("(null)", Dialogs()[0].title) << "the dialog chooses its own title";
}

// Mode 4 before the dialog framework installed its alert: the host's note
// alert shows the text, so that nothing is lost.
TEST_F(AlertsTest, ModeFourWithoutADialogUsesTheHostAlert) {
  SetAlertDialog(nullptr, "Korvel");
  Dialogs().clear();
  ErrMessageUTF8("Disk full");
  // A null text reaches the host alert as an empty message.
  ErrMessageUTF8(nullptr);
  EXPECT_TRUE(Dialogs().empty());
  const auto& alerts = AVAlertRecorded();
  ASSERT_EQ(2u, alerts.size());
  EXPECT_EQ("note", alerts[0].kind);
  EXPECT_EQ("Disk full", alerts[0].message);
  EXPECT_EQ("", alerts[1].message);
  // Filter mode with no filter and no dialog falls back to a host alert saying filtering is not
  // active.
  SetMode(kAutoMessageModeFilter);
  ErrMessageUTF8("lost?");
  ASSERT_EQ(3u, AVAlertRecorded().size());
  EXPECT_EQ("Message filtering not active", AVAlertRecorded()[2].message);
  SetAlertDialog(nullptr, nullptr);
}

TEST_F(AlertsTest, CaughtExceptionsAreReportedWithTheirHostText) {
  // The test needs the system message table to be unset, and destroys the one it builds.
  ASSERT_EQ(nullptr, gSystemMessageTable);
  InitSystemMessageTable();
  // Per the expectations, "\s" becomes a space and "\n" a newline in the built message.
  AddMessageCopy("common.task.failed1", "Could not complete\\s", gSystemMessageTable, 1);
  AddMessageCopy("common.task.failed2", ":\\n", gSystemMessageTable, 1);
  Filtered filtered;
  SetMode(kAutoMessageModeFilter, Filtered::Filter, &filtered);
  ASErrorCode registered = ASRegisterErrorString(ErrSeverityError, "The sheet is too small.");
  AutoExceptionMessageUTF8("N-up", registered);
  AutoExceptionMessageUTF8(nullptr, fileErrDiskFull);
  // A code with no registered text is shown in hex; a null context shows as "?".
  AutoExceptionMessageUTF8("N-up", ErrBuildCode(ErrSeverityError, 200, 77));
  // Cut to 299 bytes, never inside a character.
  std::string context;
  // 200 two-byte characters make a 400-byte context.
  for (int i = 0; i < 200; ++i) context += "\xC3\xA4";
  AutoExceptionMessageUTF8(context.c_str(), registered);
  ASSERT_EQ(4u, filtered.got.size());
  EXPECT_EQ(std::make_pair((ASInt32)kAutoMessageError, std::string("Could not complete N-up:\nThe sheet is too small.")),
            filtered.got[0]);
  EXPECT_EQ("Could not complete ?:\nThe disk is full.", filtered.got[1].second);
  EXPECT_EQ("Could not complete N-up:\nException 0x20c8004d", filtered.got[2].second);
  const std::string& cut = filtered.got[3].second;
  EXPECT_LE(cut.size(), 299u);
  EXPECT_GE(cut.size(), 298u);
  // The message must be 298 or 299 bytes, with an even number of bytes after the 19-byte prefix,
  // so no two-byte character is split.
  EXPECT_EQ(0u, (cut.size() - std::strlen("Could not complete ")) % 2);
  DestroyMessageTable(gSystemMessageTable);
}

}  // namespace

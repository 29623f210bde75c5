// The shuffle and even/odd commands' definitions, describers and dialog
// checks, and their dialogs driven headless through the platform's dialog
// driver as a user would: typed rules, refused OKs, the group-size
// feedback, the preview's step buttons, classic mode and the action radios.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/EvenOddCmd.h"
#include "commands/Prefs.h"
#include "commands/ShuffleCmd.h"
#include "commands/ShuffleSupport.h"
#include "foundation/KCab.h"
#include "foundation/KCabHolder.h"
#include "foundation/MessageFormat.h"
#include "frame/CmdColl.h"
#include "frame/ProcMan.h"
#include "host/ASFixed.h"
#include "host/AV.h"
#include "host/PD.h"
#include "kctl/KCtlHarness.h"
#include "kctl/mac/PDFCtl.h"
#include "support/EnglishMessages.h"
#include "support/MessageCapture.h"

namespace {

using namespace kvtest;

const auto* const kMessages = ::testing::AddGlobalTestEnvironment(new EnglishMessagesEnvironment);

// Every expected string below comes through this lookup in gSystemMessageTable rather than as a
// literal, so the tests follow whatever wording the table holds.
std::string Text(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }


// Reads a describer's result as lines stored under numeric keys 0, 1, 2 and so on, stopping at the
// first key that is absent, so a gap in the numbering ends the list early.
std::vector<std::string> Lines(SKCab* lines) {
  std::vector<std::string> out;
  for (long k = 0; KCabKnownNumKey(lines, k); ++k) out.push_back(KCabGetStringNumKey(lines, k));
  return out;
}

// ---- definitions

TEST(ShuffleDefinition, KeysDefaultsAndCallbacks) {
  // The command is read through the holder's get(); the default parameters checked next sit in a
  // nested cab under "DefaultParams".
  KCabHolder command(NewCmdMgrForShuffle());
  EXPECT_EQ(ASAtomFromString("Shuffle"), KCabGetAtom(command.get(), "Key", ASAtomNull));
  EXPECT_EQ(Text("impmenu1.cmd.shuffle"), KCabGetString(command.get(), "Name"));
  SKCab* d = KCabGetCab(command.get(), "DefaultParams");
  // Stops the test here rather than letting the reads below dereference a null defaults cab.
  ASSERT_TRUE(d);
  EXPECT_TRUE(KCabGetBool(d, "NewDoc", 0));
  EXPECT_EQ(16, KCabGetInt(d, "GroupSize", 0));
  EXPECT_EQ(ASAtomFromString("Normal"), KCabGetAtom(d, "Type", ASAtomNull));
  EXPECT_STREQ("", KCabGetString(d, "Order"));
  EXPECT_EQ(2, KCabGetInt(d, "PreviewRows", 0));
  EXPECT_EQ(2, KCabGetInt(d, "PreviewCols", 0));
  EXPECT_TRUE(KCabGetFunctionPointerNamedType(command.get(), "Control:Start", kProcManCallbackType));
  EXPECT_TRUE(KCabGetFunctionPointerNamedType(command.get(), "UI", kCmdMgrUIProcType));
  EXPECT_TRUE(KCabGetFunctionPointerNamedType(command.get(), "Describer", kCmdMgrDescriberProcType));
  EXPECT_EQ(1, KCabGetInt(command.get(), "Version", 0));
  // The in-place property is asked with the defaults themselves, which set NewDoc, and must come
  // out true for them.
  EXPECT_TRUE(ProcManBoolProperty(command.get(), "Control:Props:CanHandleAToA", d));
}

TEST(EvenOddDefinition, InPlaceOnlyForReorderingActions) {
  // Unlike the shuffle command, the even/odd defaults carry no NewDoc entry, and the in-place
  // answer depends on the Action atom alone.
  KCabHolder command(NewCmdMgrForEvenOddShuffle());
  EXPECT_EQ(ASAtomFromString("EvenOddShuffle"), KCabGetAtom(command.get(), "Key", ASAtomNull));
  SKCab* d = KCabGetCab(command.get(), "DefaultParams");
  ASSERT_TRUE(d);
  EXPECT_EQ(ASAtomFromString("No"), KCabGetAtom(d, "Action", ASAtomNull));
  EXPECT_FALSE(KCabKnown(d, "NewDoc"));
  EXPECT_TRUE(KCabGetFunctionPointerNamedType(command.get(), "Control:Start", kProcManCallbackType));
  struct Case {
    const char* action;
    bool inPlace;
  } cases[] = {{"No", true}, {"OddsFirst", true}, {"Split", false}, {"Merge", false}, {"Bogus", true}};
  // The reordering actions and an unknown atom ("Bogus") report that they can work in place; only
  // Split and Merge report that they cannot.
  for (const Case& c : cases) {
    // A fresh cab for each case, so no earlier Action can leak into the next query.
    KCabHolder params(KCabNewInner());
    KCabPutAtom(params.get(), "Action", ASAtomFromString(c.action));
    EXPECT_EQ(c.inPlace, (bool)ProcManBoolProperty(command.get(), "Control:Props:CanHandleAToA", params.get()))
        << c.action;
  }
}

// ---- feedback, descriptions, describers

std::string Feedback(int pages, int group) {
  // 600 bytes is the size the feedback is written into; ShuffleGroupFeedbackText gets that size
  // with the buffer.
  char text[600];
  ShuffleGroupFeedbackText(pages, group, text, sizeof text);
  return text;
}

// Builds an expected message from a key and a signature in which each letter types the next
// argument, 'l' a long and 's' a string; with no f, only the four values that "lsls" needs are
// passed.
std::string Format(const char* key, const char* sig, long a, const char* b, long c, const char* d, long e = 0,
                   const char* f = nullptr) {
  char out[600];
  if (f) FormatMessageByKeyUTF8(nullptr, key, nullptr, out, sizeof out, sig, a, b, c, d, e, f);
  else FormatMessageByKeyUTF8(nullptr, key, nullptr, out, sizeof out, sig, a, b, c, d);
  return out;
}

TEST(ShuffleFeedback, ExactAndPaddedGroups) {
  const std::string pages = Text("common.pages"), page = Text("common.page");
  const std::string groups = Text("uiimp.5.groups"), group = Text("uiimp.5.group");
  // 10 pages in groups of 4 take 3 groups, and 3 × 4 − 10 leaves 2 blank pages to pad the last
  // one.
  EXPECT_EQ(Format("uiimp.5.notexactgroups", "lslsls", 10, pages.c_str(), 3, groups.c_str(), 2, pages.c_str()),
            Feedback(10, 4));
  // 9 pages in groups of 4 also take 3 groups, and 12 − 9 gives 3 pages of padding.
  EXPECT_EQ(Format("uiimp.5.notexactgroups", "lslsls", 9, pages.c_str(), 3, groups.c_str(), 3, pages.c_str()),
            Feedback(9, 4));
  // 7 pages need 2 groups and 8 − 7 = 1 page of padding, so the singular noun is used for that
  // count.
  EXPECT_EQ(Format("uiimp.5.notexactgroups", "lslsls", 7, pages.c_str(), 2, groups.c_str(), 1, page.c_str()),
            Feedback(7, 4));
  // An exact fit gives the shorter message, with the group count and its noun agreeing: 8 pages in
  // groups of 8 make 1 group.
  EXPECT_EQ(Format("uiimp.5.exactgroups", "lsls", 8, pages.c_str(), 1, group.c_str()), Feedback(8, 8));
  EXPECT_EQ(Format("uiimp.5.exactgroups", "lsls", 1, page.c_str(), 1, group.c_str()), Feedback(1, 1));
  // A group size of 0 divides nothing.
  EXPECT_EQ(Format("uiimp.5.exactgroups", "lsls", 10, pages.c_str(), 0, groups.c_str()), Feedback(10, 0));
}

// Each binding type maps to its own description; "CutSignatures" yields a fixed English text that
// is not looked up in the table, and "Sideways" falls back to the normal binding's text.
TEST(ShuffleDescription, EveryBindingType) {
  struct Case {
    const char* type;
    std::string text;
  } cases[] = {{"Normal", Text("uikv.shuf.bindingnormal")},
               {"SaddleStitch", Text("uikv.shuf.bindingsaddle")},
               {"CutStacksSingle", Text("uikv.shuf.bindingsinglecut")},
               {"CutStacksDouble", Text("uikv.shuf.bindingdoublecut")},
               {"CutSignatures", "Cut signatures"},
               {"Sideways", Text("uikv.shuf.bindingnormal")}};
  for (const Case& c : cases) {
    KCabHolder params(KCabNewInner());
    KCabPutAtom(params.get(), "Type", ASAtomFromString(c.type));
    char text[1000];
    ShuffleOrderDescription(params.get(), text, sizeof text);
    EXPECT_EQ(c.text, text) << c.type;
  }
  // With no Type at all, the normal binding's text is written, cut to fit an 8-byte buffer: 7
  // characters and the terminator.
  KCabHolder params(KCabNewInner());
  char small[8];
  ShuffleOrderDescription(params.get(), small, sizeof small);
  EXPECT_EQ(Text("uikv.shuf.bindingnormal").substr(0, 7), small);
}

// The describer gives three lines: the group size, the binding type after its label, and the rule
// after its label.
TEST(ShuffleDescriber, ThreeLinesWithTheRuleOnOneLine) {
  KCabHolder params(KCabNewInner());
  KCabPutInt(params.get(), "GroupSize", 4);
  KCabPutAtom(params.get(), "Type", ASAtomFromString("SaddleStitch"));
  // The rule spans two lines; in the describer's output each of the CR and LF characters becomes a
  // space, hence two spaces between "1" and "3".
  KCabPutStringCopy(params.get(), "Order", "4 1\r\n3 2");
  KCabHolder lines(CmdMgrShuffleDescriber(nullptr, params.get()));
  std::vector<std::string> got = Lines(lines.get());
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(Text("uikv.shuf.type") + Text("uikv.shuf.bindingsaddle"), got[1]);
  EXPECT_EQ(Text("uikv.shuf.ruledesc") + "4 1  3 2", got[2]);
  // Only the presence of the group size is checked on the first line, not its wording.
  EXPECT_NE(std::string::npos, got[0].find('4'));
  // A long rule is cut to the line.
  KCabPutStringCopy(params.get(), "Order", std::string(5000, '7').c_str());
  KCabHolder long_(CmdMgrShuffleDescriber(nullptr, params.get()));
  EXPECT_EQ(999u, Lines(long_.get())[2].size());
}

// The group size agrees with its noun.
TEST(ShuffleDescriber, GroupSizeAgreesWithItsNoun) {
  KCabHolder params(KCabNewInner());
  // The same cab is reused, and each pass overwrites GroupSize; 1 gives the singular noun and 4
  // the plural.
  for (const auto& [size, want] : {std::pair{1, "Group size: 1 page"}, std::pair{4, "Group size: 4 pages"}}) {
    KCabPutInt(params.get(), "GroupSize", size);
    KCabHolder lines(CmdMgrShuffleDescriber(nullptr, params.get()));
    EXPECT_EQ(want, Lines(lines.get())[0]);
  }
}

// The reordering actions give three lines, the second reporting ReverseEven; Split and Merge give
// a single line, so the ReverseEven set on every case is shown only for the first two.
TEST(EvenOddDescriber, LinesByAction) {
  struct Case {
    const char* action;
    size_t lines;
    const char* first;
  } cases[] = {{"No", 3, "uikv.eodd.desc.1"},
               {"OddsFirst", 3, "uikv.eodd.desc.2"},
               {"Split", 1, "uikv.eodd.desc.3"},
               {"Merge", 1, "uikv.eodd.desc.4"}};
  for (const Case& c : cases) {
    KCabHolder params(KCabNewInner());
    KCabPutAtom(params.get(), "Action", ASAtomFromString(c.action));
    KCabPutBool(params.get(), "ReverseEven", 1);
    KCabHolder lines(CmdMgrEvenOddShuffleDescriber(nullptr, params.get()));
    std::vector<std::string> got = Lines(lines.get());
    ASSERT_EQ(c.lines, got.size()) << c.action;
    EXPECT_EQ(Text(c.first), got[0]);
    if (c.lines == 3) {
      char want[600];
      // The expected second line is built from its own key, with the table's yes word filled in
      // for the ReverseEven that was set.
      FormatMessageByKeyUTF8(nullptr, "uikv.eodd.desc.10", nullptr, want, sizeof want, "s",
                             Text("common.yesword").c_str());
      EXPECT_EQ(want, got[1]);
    }
  }
}

// ---- the checks behind OK

TEST(ShuffleValidation, RulesAndGroupSizes) {
  // Each case feeds one rule, group size and destination to the validation, with the flags for a
  // preview and for an interactive run.
  struct Case {
    const char* rule;
    int group;
    bool newDoc, forPreview, interactive;
    bool ok;
    const char* firstMessageKey;  // null: none
  } cases[] = {
      {"", 4, true, false, true, false, "uiimp.5.noshufflelist"},
      {"4 1 3 2", 4, false, false, true, true, nullptr},
      {"1 2 3 9", 4, true, false, true, false, nullptr},  // the engine's page-outside-group message
      {"1 1 2 3 4", 4, false, false, true, false, nullptr},  // in place: duplicates refused
      {"1 1 2 3 4", 4, true, false, true, true, nullptr},    // new document: asked (default yes)
      {"1 1 2 3 4", 4, false, true, true, true, nullptr},    // for the preview: asked
      {"1 1 2 3 4", 4, false, false, false, true, nullptr},  // playback: asked
      {"1 2", 0, true, false, true, false, "pagemg.7.grouptoosmall"},
  };
  // A failing case must always leave some message behind; a named key also pins the first
  // message's text.
  for (const Case& c : cases) {
    // A capture per case, so messages from one rule are not counted against the next.
    MessageCapture capture;
    KCabHolder params(KCabNewInner());
    KCabPutStringCopy(params.get(), "Order", c.rule);
    KCabPutInt(params.get(), "GroupSize", c.group);
    KCabPutBool(params.get(), "NewDoc", c.newDoc);
    // The duplicate cases show the same rule refused only when it is in place, interactive and not
    // for the preview; any of NewDoc, forPreview or playback turns it into an accepted question.
    EXPECT_EQ(c.ok, (bool)ShuffleRuleValidationForCab(params.get(), c.forPreview, c.interactive)) << c.rule;
    if (!c.ok) {
      EXPECT_FALSE(capture.messages().empty()) << c.rule;
    }
    if (c.firstMessageKey) {
      ASSERT_FALSE(capture.messages().empty());
      EXPECT_EQ(Text(c.firstMessageKey), capture.messages()[0].text);
    }
  }
}

TEST(EvenOddChecks, RefusalsAndQuestions) {
  // Each case sets the action and the three ticks, and states the result EvenOddValuesOk must
  // return along with the one message, if any, it must show.
  struct Case {
    const char* name;
    const char* action;
    bool reverse, flip, newDoc, interactive;
    int pages;  // -1: no document
    bool ok;
    const char* message;
  } cases[] = {
      {"NothingToDo", "No", false, false, false, true, 5, false, "pagemg.6.willdonothing"},
      {"JustACopy", "No", false, false, true, true, 5, true, nullptr},  // asked, default yes
      {"ReverseOnePage", "No", true, false, false, true, 1, false, "pagemg.6.justonepage"},
      {"ReverseTwoPages", "No", true, false, false, true, 2, true, nullptr},
      {"ReverseNoDocument", "No", true, false, false, true, -1, true, nullptr},
      {"OddsFirstTwoPages", "OddsFirst", false, false, false, true, 2, false, "pagemg.6.lessthanthree"},
      {"OddsFirstThreePages", "OddsFirst", false, false, false, true, 3, true, nullptr},
      {"PlaybackSkipsPageCounts", "OddsFirst", false, false, false, false, 1, true, nullptr},
      {"SplitAlways", "Split", false, false, false, true, 1, true, nullptr},
      {"MergeAlways", "Merge", false, false, false, true, -1, true, nullptr},
  };
  // Cases without a message still check the result; a refused case with a key must show exactly
  // that one message.
  for (const Case& c : cases) {
    MessageCapture capture;
    KCabHolder values(KCabNewInner());
    KCabPutAtom(values.get(), "Action", ASAtomFromString(c.action));
    KCabPutBool(values.get(), "ReverseEven", c.reverse);
    KCabPutBool(values.get(), "FlipEven", c.flip);
    KCabPutBool(values.get(), "NewDoc", c.newDoc);
    // The page count rules: reversing needs more than one page, OddsFirst needs at least three,
    // and with no document (-1) or in playback the counts are not checked.
    EXPECT_EQ(c.ok, (bool)EvenOddValuesOk(values.get(), c.interactive, c.pages)) << c.name;
    if (c.message) {
      ASSERT_EQ(1u, capture.messages().size()) << c.name;
      EXPECT_EQ(Text(c.message), capture.messages()[0].text) << c.name;
    }
  }
  // The question about a mere copy: answering no keeps the dialog open.
  MessageCapture capture(false);
  // Queues answer 2, the "no" button in these tests, for the question asked when the only effect
  // would be a new document.
  AVAlertQueueAnswer(2);
  KCabHolder values(KCabNewInner());
  KCabPutAtom(values.get(), "Action", ASAtomFromString("No"));
  KCabPutBool(values.get(), "NewDoc", 1);
  EXPECT_FALSE(EvenOddValuesOk(values.get(), 1, 5));
  // Clearing the queue keeps an unused answer from reaching a later test.
  AVAlertClearAnswers();
}

// ---- dialogs driven as a user would

class ShuffleDialogs : public KCtlFixture {
 protected:
  // Every dialog test starts outside classic mode whatever the global held before; the old value
  // is restored in TearDown.
  void SetUp() override {
    KCtlFixture::SetUp();
    savedClassic = gKVClassic;
    gKVClassic = 0;
  }
  void TearDown() override {
    // Closes each view a test opened, including the halves a split adds to the list, before the
    // classic flag is restored and the control layer is shut down.
    for (AVDoc v : views) AVDocClose(v, 1);
    gKVClassic = savedClassic;
    PDFCtlTerm();
    KCtlFixture::TearDown();
  }
  // Builds an empty document of the given page count and opens a view on it, so the dialogs see an
  // active document.
  void OpenDoc(int pages) {
    PDDoc doc = PDDocCreate();
    ASFixedRect box{};
    box.right = ASInt32ToFixed(612);
    box.top = ASInt32ToFixed(792);
    // Passing k − 1 as the page to insert after places each new page at the end, starting before
    // the first page when k is 0; the returned page handle is released at once.
    for (int k = 0; k < pages; ++k) PDPageRelease(PDDocCreatePage(doc, k - 1, box));
    views.push_back(AVDocOpenFromPDDoc(doc, nullptr));
  }
  // Clicks the front dialog's item whose caption is the table text for the key, so a change in
  // wording does not break the lookup.
  static void Press(const char* captionKey) {
    PfDriverClickItem(Front(), PfDriverItemByCaption(Front(), Text(captionKey).c_str()), 0);
  }
  // Gives an empty string when no dialog is up or it has no title, so comparisons never touch a
  // null pointer.
  static std::string FrontTitle() {
    PfDialogRef d = Front();
    if (!d) return "";
    const char* title = PfGetWindowTitleUTF8(PfGetDialogWindow(d));
    return title ? title : "";
  }

  std::vector<AVDoc> views;
  ASBool savedClassic = 0;
};

TEST_F(ShuffleDialogs, TypedRuleAndGroupSizeComeBackOnOk) {
  OpenDoc(10);
  MessageCapture capture;
  // A copy of the defaults is edited, so the command's own defaults stay as they are; the
  // temporary holder lives until the end of the statement, after KCabDup has read from it.
  KCabHolder params(KCabDup(KCabGetCab(KCabHolder(NewCmdMgrForShuffle()).get(), "DefaultParams")));
  // The open document has 10 pages, and the feedback below is computed from 10 rather than 99.
  KCabPutInt(params.get(), "PageCount", 99);  // a document is open: its count counts
  SKCab* source = KCabNewInner();             // the caller's, held across the dialog
  KCabPutCab(params.get(), "Source", source);
  // Each Then step runs in order while a dialog is up, acting on the front one; the UI call below
  // returns once the dialog closes.
  PfScript script;
  std::string feedbackAtStart, feedbackAfterTyping;
  script.Then([&] {
    // Read before any typing, so it reflects the default group size of 16.
    feedbackAtStart = PfText(Front(), ItemOfId(kShuffleFeedbackId));
    PfDriverTypeText(Front(), ItemOfKey("GroupSize"), "4", true);
  });
  script.Then([&] {
    feedbackAfterTyping = PfText(Front(), ItemOfId(kShuffleFeedbackId));
    PfDriverTypeText(Front(), ItemOfKey("Order"), "4 1 3 2", true);
  });
  script.Then([&] {
    PfDriverPressReturn();
  });
  // OK writes the typed values back, drops PageCount and keeps the very same Source cab pointer.
  EXPECT_TRUE(CmdMgrShuffleUI(nullptr, params.get()));
  EXPECT_EQ(Feedback(10, 16), feedbackAtStart);
  EXPECT_EQ(Feedback(10, 4), feedbackAfterTyping);
  EXPECT_STREQ("4 1 3 2", KCabGetString(params.get(), "Order"));
  EXPECT_EQ(4, KCabGetInt(params.get(), "GroupSize", 0));
  EXPECT_FALSE(KCabKnown(params.get(), "PageCount"));
  EXPECT_EQ(source, KCabGetCab(params.get(), "Source"));
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(ShuffleDialogs, EmptyRuleKeepsTheDialogOpenAndCancelKeepsTheParameters) {
  MessageCapture capture;
  // No document is open here, so the feedback shows the no-active-document text instead of group
  // counts.
  KCabHolder params(KCabNewInner());
  KCabPutStringCopy(params.get(), "Order", "");
  KCabPutInt(params.get(), "GroupSize", 8);
  PfScript script;
  bool stillOpen = false;
  std::string feedback;
  script.Then([&] {
    feedback = PfText(Front(), ItemOfId(kShuffleFeedbackId));
    // The 12 typed here must not survive, because the dialog ends in Cancel.
    PfDriverTypeText(Front(), ItemOfKey("GroupSize"), "12", true);
    // OK with an empty rule is refused with a single message, and the dialog stays up for the next
    // step.
    PfDriverPressReturn();
  });
  script.Then([&] {
    stillOpen = FrontTitle() == Text("dlg.shuffle1.title");
    PfDriverPressEscape();
  });
  // Escape cancels, so the call returns false and GroupSize keeps its 8.
  EXPECT_FALSE(CmdMgrShuffleUI(nullptr, params.get()));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Text("uiimp.5.noactivedoc"), feedback);
  ASSERT_EQ(1u, capture.messages().size());
  EXPECT_EQ(Text("uiimp.5.noshufflelist"), capture.messages()[0].text);
  EXPECT_EQ(8, KCabGetInt(params.get(), "GroupSize", 0));
}

TEST_F(ShuffleDialogs, BetterGroupSizeIsOfferedAndTaken) {
  MessageCapture capture;
  KCabHolder params(KCabNewInner());
  // A four-page rule with groups of 16 makes OK ask whether to take the smaller size; answering
  // Yes stores 4.
  KCabPutStringCopy(params.get(), "Order", "4 1 3 2");
  KCabPutInt(params.get(), "GroupSize", 16);
  KCabPutBool(params.get(), "NewDoc", 1);
  PfScript script;
  std::string question;
  // Nothing is typed: the first OK goes straight to the question.
  script.Then([] { PfDriverPressReturn(); });
  script.Then([&] {
    // The three-button question about the group size: Yes.
    question = FrontTitle();
    Press("common.button.yes");
  });
  EXPECT_TRUE(CmdMgrShuffleUI(nullptr, params.get()));
  EXPECT_EQ(4, KCabGetInt(params.get(), "GroupSize", 0));
  // The question's title differs from the shuffle dialog's, which shows that a separate dialog was
  // in front.
  EXPECT_NE(Text("dlg.shuffle1.title"), question);
}

TEST_F(ShuffleDialogs, ClassicModeHasNoAssistantNorDescription) {
  struct Case {
    ASBool classic;
    bool assistant;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    // The global is set before each dialog opens, because the dialog reads the mode when it is
    // built.
    gKVClassic = c.classic;
    KCabHolder params(KCabNewInner());
    KCabPutAtom(params.get(), "Type", ASAtomFromString("SaddleStitch"));
    PfScript script;
    bool assistant = false, description = false;
    script.Then([&] {
      // A caption lookup above 0 means the item exists; outside classic mode both the assistant
      // button and the binding description are present.
      assistant = PfDriverItemByCaption(Front(), Text("dlg.shuffle1.20").c_str()) > 0;
      description = PfDriverItemByCaption(Front(), Text("uikv.shuf.bindingsaddle").c_str()) > 0;
      PfDriverPressEscape();
    });
    EXPECT_FALSE(CmdMgrShuffleUI(nullptr, params.get()));
    EXPECT_EQ(c.assistant, assistant) << c.classic;
    EXPECT_EQ(c.assistant, description) << c.classic;
  }
}

TEST_F(ShuffleDialogs, OptionsDialogOffersTwoBindingsInClassicMode) {
  struct Case {
    ASBool classic;
    bool cutStacks;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    gKVClassic = c.classic;
    KCabHolder params(KCabNewInner());
    PfScript script;
    bool saddle = false, cut = false;
    std::string description;
    script.Then([&] {
      // The options button has a different caption key in each mode.
      Press(c.classic ? "dlg.shuffle1.5" : "dlg.shuffle1.22");
    });
    script.Then([&] {
      // Classic mode offers the saddle-stitch binding but not the double cut-stacks one.
      saddle = ItemOfKey("Type=SaddleStitch") > 0;
      cut = ItemOfKey("Type=CutStacksDouble") > 0;
      PfDriverClickItem(Front(), ItemOfKey("Type=SaddleStitch"), 0);
      PfDriverPressReturn();
    });
    script.Then([&] {
      // Outside classic mode, choosing saddle stitch in the options updates the main dialog's
      // description before it is cancelled.
      if (!c.classic) description = PfText(Front(), ItemOfId(kShuffleDescriptionId));
      PfDriverPressEscape();
    });
    CmdMgrShuffleUI(nullptr, params.get());
    EXPECT_TRUE(saddle);
    EXPECT_EQ(c.cutStacks, cut);
    if (!c.classic) {
      EXPECT_EQ(Text("uikv.shuf.bindingsaddle"), description);
    }
    // The main dialog was cancelled: the parameters stay.
    EXPECT_FALSE(KCabKnown(params.get(), "Type"));
  }
}

TEST_F(ShuffleDialogs, PreviewStepsAndRefusesTooManyColumns) {
  struct Case {
    int cols;
    bool drawn;
  } cases[] = {{2, true}, {11, false}};
  for (const Case& c : cases) {
    // An 8-page group over 32 pages gives the preview later sheets to step through.
    KCabHolder params(KCabNewInner());
    KCabPutStringCopy(params.get(), "Order", "1 2 3 4 5 6 7 8");
    KCabPutInt(params.get(), "GroupSize", 8);
    KCabPutInt(params.get(), "PreviewCols", c.cols);
    KCabPutInt(params.get(), "PreviewRows", 2);
    KCabPutInt(params.get(), "PageCount", 32);
    PfScript script;
    bool prevAtStart = true, nextAtStart = false, prevAfterNext = false;
    int offsetAfterNext = -1;
    script.Then([&] {
      prevAtStart = PfDriverIsEnabled(Front(), ItemOfId(kShufflePreviewPrevId));
      nextAtStart = PfDriverIsEnabled(Front(), ItemOfId(kShufflePreviewNextId));
      // Next is clicked only when enabled, so the offset read afterwards stays 0 when nothing
      // could be drawn.
      if (nextAtStart) PfDriverClickItem(Front(), ItemOfId(kShufflePreviewNextId), 0);
    });
    script.Then([&] {
      prevAfterNext = PfDriverIsEnabled(Front(), ItemOfId(kShufflePreviewPrevId));
      PfDriverPressReturn();
    });
    // The preview records its current step in ".SheetOffset" in the parameters.
    EXPECT_TRUE(RunShufflePreviewDialog(params.get(), 0));
    offsetAfterNext = KCabGetInt(params.get(), ".SheetOffset", -1);
    EXPECT_FALSE(prevAtStart);
    EXPECT_EQ(c.drawn, nextAtStart) << c.cols;
    EXPECT_EQ(c.drawn, prevAfterNext) << c.cols;
    // With 2 columns, one Next moves the offset from 0 to 2; 11 columns draw nothing, leave Next
    // and Previous disabled, and keep the offset at 0.
    EXPECT_EQ(c.drawn ? 2 : 0, offsetAfterNext) << c.cols;
  }
}

TEST_F(ShuffleDialogs, EditingTheAssistantsRuleAsksOnce) {
  MessageCapture capture(false);
  KCabHolder params(KCabNewInner());
  KCabPutStringCopy(params.get(), "Order", "4 1 3 2");
  KCabPutInt(params.get(), "GroupSize", 4);
  // Marks the rule as the assistant's, so editing it by hand raises the warning first.
  KCabPutBool(params.get(), "FromAssistant", 1);
  AVAlertQueueAnswer(1);  // yes: edit by hand
  PfScript script;
  script.Then([&] {
    // Two edits in a row; the warning must come only for the first, once it has been answered.
    PfDriverTypeText(Front(), ItemOfKey("Order"), "4 1", true);
    PfDriverTypeText(Front(), ItemOfKey("Order"), "4 1 3 2", true);
    PfDriverPressReturn();
  });
  EXPECT_TRUE(CmdMgrShuffleUI(nullptr, params.get()));
  AVAlertClearAnswers();
  size_t questions = 0;
  // Counts the recorded alerts that carry the assistant warning, ignoring any others.
  for (const AVAlertRecord& r : AVAlertRecorded()) questions += r.message == Text("uikv.shuf.assistant.warning");
  EXPECT_EQ(1u, questions);
  // After the edit is accepted, the rule no longer counts as the assistant's.
  EXPECT_FALSE(KCabGetBool(params.get(), "FromAssistant", 1));
}

TEST_F(ShuffleDialogs, AnsweringNoReopensTheAssistantAndRefusesTheEdit) {
  MessageCapture capture(false);
  KCabHolder params(KCabNewInner());
  KCabPutStringCopy(params.get(), "Order", "4 1 3 2");
  KCabPutInt(params.get(), "GroupSize", 4);
  KCabPutBool(params.get(), "FromAssistant", 1);
  // Answering no discards the typed "9" and opens the assistant instead of the edit.
  AVAlertQueueAnswer(2);  // no: back to the assistant
  PfScript script;
  std::string reopened;
  script.Then([&] { PfDriverTypeText(Front(), ItemOfKey("Order"), "9", true); });
  script.Then([&] {
    reopened = FrontTitle();
    PfDriverPressEscape();  // leave the assistant
  });
  script.Then([] { PfDriverPressEscape(); });  // and the shuffle dialog
  EXPECT_FALSE(CmdMgrShuffleUI(nullptr, params.get()));
  AVAlertClearAnswers();
  EXPECT_EQ(Text("dlg.shufass.1.title"), reopened);
  // Cancelling both dialogs leaves the rule and its assistant mark unchanged.
  EXPECT_STREQ("4 1 3 2", KCabGetString(params.get(), "Order"));
  EXPECT_TRUE(KCabGetBool(params.get(), "FromAssistant", 0));
}

TEST_F(ShuffleDialogs, AssistantBuildsTheRuleFromTheStartingGrid) {
  MessageCapture capture;
  // Starts from the defaults (group size 16, normal binding) with a 2 × 1 grid, so the assistant
  // builds its own rule from that grid.
  KCabHolder params(KCabDup(KCabGetCab(KCabHolder(NewCmdMgrForShuffle()).get(), "DefaultParams")));
  KCabPutInt(params.get(), "PreviewRows", 2);
  KCabPutInt(params.get(), "PreviewCols", 1);
  PfScript script;
  std::string step1, step2;
  script.Then([&] { Press("dlg.shuffle1.20"); });
  script.Then([&] {
    step1 = FrontTitle();
    PfDriverPressReturn();  // Next with 2 x 1 and 8 pages
  });
  script.Then([&] {
    step2 = FrontTitle();
    PfDriverPressReturn();  // Finish: 8 above 1
  });
  script.Then([] { PfDriverPressReturn(); });  // the main dialog's OK
  EXPECT_TRUE(CmdMgrShuffleUI(nullptr, params.get()));
  EXPECT_EQ(Text("dlg.shufass.1.title"), step1);
  EXPECT_EQ(Text("dlg.shufass.2.title"), step2);
  // The assistant writes a trailing space after each page number and sets the group size and the
  // saddle-stitch binding to match its grid.
  EXPECT_STREQ("4 1 3 2 ", KCabGetString(params.get(), "Order"));
  EXPECT_EQ(4, KCabGetInt(params.get(), "GroupSize", 0));
  EXPECT_EQ(ASAtomFromString("SaddleStitch"), KCabGetAtom(params.get(), "Type", ASAtomNull));
  EXPECT_TRUE(KCabGetBool(params.get(), "FromAssistant", 0));
  // The streamed text is read only when the expectation fails, and so only when a message exists
  // to index.
  EXPECT_TRUE(capture.messages().empty()) << capture.texts()[0];
}

// A typed rule that a grid can show opens the assistant on that grid; Finish
// writes the same rule back.
TEST_F(ShuffleDialogs, AssistantOpensOnTheGridOfTheTypedRule) {
  MessageCapture capture;
  KCabHolder params(KCabNewInner());
  // Eight pages whose first four fill a 2 × 2 grid in order, which lets the assistant open on that
  // grid.
  KCabPutStringCopy(params.get(), "Order", "1 3 5 7 4 2 8 6");
  KCabPutInt(params.get(), "GroupSize", 8);
  KCabPutInt(params.get(), "PreviewRows", 2);
  KCabPutInt(params.get(), "PreviewCols", 2);
  PfScript script;
  std::vector<std::string> cells;
  std::string rows;
  script.Then([&] { Press("dlg.shuffle1.20"); });
  script.Then([&] {
    rows = PfText(Front(), ItemOfKey("PreviewRows"));
    PfDriverPressReturn();
  });
  script.Then([&] {
    // Cells are keyed "0" to "3"; they show the typed rule's first four pages.
    for (const char* key : {"0", "1", "2", "3"}) cells.push_back(PfText(Front(), ItemOfKey(key)));
    PfDriverPressReturn();
  });
  script.Then([] { PfDriverPressReturn(); });
  EXPECT_TRUE(CmdMgrShuffleUI(nullptr, params.get()));
  EXPECT_EQ("2", rows);
  EXPECT_EQ((std::vector<std::string>{"1", "3", "5", "7"}), cells);
  // Finish writes the same rule back, with the assistant's trailing space.
  EXPECT_STREQ("1 3 5 7 4 2 8 6 ", KCabGetString(params.get(), "Order"));
  EXPECT_EQ(8, KCabGetInt(params.get(), "GroupSize", 0));
  EXPECT_TRUE(capture.messages().empty());
}

// A place of the grid that waits for a page opens empty, not as "?".
TEST_F(ShuffleDialogs, AssistantPlacesWaitingForAPageOpenEmpty) {
  KCabHolder params(KCabDup(KCabGetCab(KCabHolder(NewCmdMgrForShuffle()).get(), "DefaultParams")));
  KCabPutInt(params.get(), "PreviewRows", 2);
  KCabPutInt(params.get(), "PreviewCols", 2);
  PfScript script;
  std::vector<std::string> cells;
  script.Then([&] { Press("dlg.shuffle1.20"); });
  // Next goes straight on from the default grid without setting any cell.
  script.Then([] { PfDriverPressReturn(); });
  script.Then([&] {
    for (const char* key : {"0", "1", "2", "3"}) cells.push_back(PfText(Front(), ItemOfKey(key)));
    PfDriverPressEscape();
  });
  script.Then([] { PfDriverPressEscape(); });
  CmdMgrShuffleUI(nullptr, params.get());
  ASSERT_EQ(4u, cells.size());
  for (const std::string& cell : cells) EXPECT_NE("?", cell);
  // At least one of the four cells must be empty, and none may show "?".
  EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), std::string())) << "a place waits for a page";
}

TEST_F(ShuffleDialogs, PreviewCountsComeBackToTheMainDialog) {
  KCabHolder params(KCabNewInner());
  KCabPutStringCopy(params.get(), "Order", "2 1");
  KCabPutInt(params.get(), "GroupSize", 2);
  // NewDoc is set and no document is open, so the preview works on its own page count.
  KCabPutBool(params.get(), "NewDoc", 1);
  PfScript script;
  std::string pagesShown;
  // This caption opens the preview from the main dialog.
  script.Then([&] { Press("dlg.shuffle1.11"); });
  script.Then([&] {
    pagesShown = PfText(Front(), ItemOfKey("PageCount"));
    PfDriverTypeText(Front(), ItemOfKey("PreviewCols"), "3", true);
  });
  script.Then([] { PfDriverPressReturn(); });  // the preview's OK
  script.Then([] { PfDriverPressReturn(); });  // the shuffle dialog's OK
  // The counts set in the preview reach the parameters only through both OKs.
  EXPECT_TRUE(CmdMgrShuffleUI(nullptr, params.get()));
  EXPECT_EQ("8", pagesShown);  // no document: 8 pages
  EXPECT_EQ(3, KCabGetInt(params.get(), "PreviewCols", 0));
  // Rows were never set in the parameters; the 2 comes back from the preview along with the 8
  // pages it used.
  EXPECT_EQ(2, KCabGetInt(params.get(), "PreviewRows", 0));
  EXPECT_EQ(8, KCabGetInt(params.get(), "PageCount", 0));
}

TEST_F(ShuffleDialogs, EvenOddActionsShowTheirOptions) {
  OpenDoc(5);
  MessageCapture capture;
  // A copy of the defaults, with Action "No", over an open five-page document.
  KCabHolder params(KCabDup(KCabGetCab(KCabHolder(NewCmdMgrForEvenOddShuffle()).get(), "DefaultParams")));
  PfScript script;
  bool optionsAtStart = false, mergeAtStart = true, optionsOnMerge = true, mergeOnMerge = false;
  bool optionsOnSplit = true, stillOpen = false;
  script.Then([&] {
    // ReverseEven stands for the reordering options and OddAVDoc for Merge's document choice; only
    // one set shows for each action.
    optionsAtStart = PfDriverIsVisible(Front(), ItemOfKey("ReverseEven"));
    mergeAtStart = PfDriverIsVisible(Front(), ItemOfKey("OddAVDoc"));
    PfDriverClickItem(Front(), ItemOfKey("Action=Merge"), 0);
  });
  script.Then([&] {
    optionsOnMerge = PfDriverIsVisible(Front(), ItemOfKey("ReverseEven"));
    mergeOnMerge = PfDriverIsVisible(Front(), ItemOfKey("OddAVDoc"));
    PfDriverClickItem(Front(), ItemOfKey("Action=Split"), 0);
  });
  script.Then([&] {
    optionsOnSplit = PfDriverIsVisible(Front(), ItemOfKey("ReverseEven")) ||
                     PfDriverIsVisible(Front(), ItemOfKey("OddAVDoc"));
    PfDriverClickItem(Front(), ItemOfKey("Action=No"), 0);
  });
  script.Then([&] {
    // At this point neither reversing nor flipping is ticked and no new document is asked for.
    PfDriverPressReturn();  // nothing ticked: refused
  });
  script.Then([&] {
    stillOpen = FrontTitle() == Text("dlg.evenodd1.title");
    // Ticking FlipEven gives the action something to do, so the next OK is accepted.
    PfDriverSetChecked(Front(), ItemOfKey("FlipEven"), true);
  });
  script.Then([&] {
    PfDriverPressReturn();
  });
  EXPECT_TRUE(CmdMgrEvenOddShuffleUI(nullptr, params.get()));
  EXPECT_TRUE(optionsAtStart);
  EXPECT_FALSE(mergeAtStart);
  EXPECT_FALSE(optionsOnMerge);
  EXPECT_TRUE(mergeOnMerge);
  EXPECT_FALSE(optionsOnSplit);
  EXPECT_TRUE(stillOpen);
  // The refused OK left exactly one message, the nothing-to-do one.
  ASSERT_EQ(1u, capture.messages().size());
  EXPECT_EQ(Text("pagemg.6.willdonothing"), capture.messages()[0].text);
  EXPECT_TRUE(KCabGetBool(params.get(), "FlipEven", 0));
  EXPECT_EQ(ASAtomFromString("No"), KCabGetAtom(params.get(), "Action", ASAtomNull));
}

// After a split, Merge offers its two halves, not whichever documents come
// first in the list.
TEST_F(ShuffleDialogs, MergeOffersTheHalvesOfTheLastSplit) {
  // The three-page view comes first in the document list, ahead of the one that is split.
  OpenDoc(3);  // unrelated, and first in the list
  OpenDoc(6);
  KCabHolder command(NewCmdMgrForEvenOddShuffle());
  // The run callback is called directly, with the parameters under "Params" and the target view
  // under "ProcMan:AVDoc".
  auto start = reinterpret_cast<void (*)(SKCab*, SKCab*)>(
      KCabGetFunctionPointerNamedType(command.get(), "Control:Start", kProcManCallbackType));
  ASSERT_TRUE(start);
  KCabHolder run(KCabNewInner());
  SKCab* split = KCabNewInner();
  KCabPutAtom(split, "Action", ASAtomFromString("Split"));
  KCabPutCab(run.get(), "Params", split);
  KCabPutPointerNamedType(run.get(), "ProcMan:AVDoc", "KAVDoc", views[1], nullptr);
  // A copy of the views taken before the split, so the new documents can be found by difference.
  std::vector<AVDoc> before(views);
  start(run.get(), nullptr);
  std::vector<AVDoc> made;
  // Enumerates every open document; the callback returns true so the walk does not stop early.
  AVAppEnumDocs(
      [](AVDoc doc, void* all) {
        static_cast<std::vector<AVDoc>*>(all)->push_back(doc);
        return (ASBool)1;
      },
      &made);
  // Keeps only documents absent from the earlier list, which are the split's results.
  made.erase(std::remove_if(made.begin(), made.end(),
                            [&](AVDoc d) { return std::find(before.begin(), before.end(), d) != before.end(); }),
             made.end());
  ASSERT_EQ(2u, made.size()) << "the split opened its two halves";
  // Adding the halves to the fixture's list makes TearDown close them too.
  views.insert(views.end(), made.begin(), made.end());

  // Opens the Merge dialog on a fresh copy of the defaults and reads the two choosers' texts
  // before cancelling.
  auto shown = [&] {
    KCabHolder params(KCabDup(KCabGetCab(command.get(), "DefaultParams")));
    KCabPutAtom(params.get(), "Action", ASAtomFromString("Merge"));
    std::string odd, even;
    PfScript script;
    script.Then([&] {
      odd = PfText(Front(), ItemOfKey("OddAVDoc"));
      even = PfText(Front(), ItemOfKey("EvenAVDoc"));
      PfDriverPressEscape();
    });
    CmdMgrEvenOddShuffleUI(nullptr, params.get());
    return std::make_pair(odd, even);
  };
  const auto [odd, even] = shown();
  // Both choosers must show names that begin with the split's "Odd pages " and "Even pages " text,
  // not the unrelated first document.
  EXPECT_EQ(0u, odd.find("Odd pages ")) << odd;
  EXPECT_EQ(0u, even.find("Even pages ")) << even;
}

// "Put the result in a new document" is no option of the even pages: it
// stands above their group, not indented inside it as their options are.
TEST_F(ShuffleDialogs, EvenOddNewDocumentStandsOutsideTheEvenPagesGroup) {
  OpenDoc(4);
  KCabHolder params(KCabDup(KCabGetCab(KCabHolder(NewCmdMgrForEvenOddShuffle()).get(), "DefaultParams")));
  PfScript script;
  PfRect newDoc{}, reverse{};
  bool read = false;
  script.Then([&] {
    // Both rectangles must be read before their positions are compared; otherwise the test stops
    // at the assertion below.
    read = PfGetDialogItemRect(Front(), ItemOfKey("NewDoc"), &newDoc) &&
           PfGetDialogItemRect(Front(), ItemOfKey("ReverseEven"), &reverse);
    PfDriverPressEscape();
  });
  EXPECT_FALSE(CmdMgrEvenOddShuffleUI(nullptr, params.get()));
  ASSERT_TRUE(read);
  // The new-document box ends above the first even-page option and starts further left than it.
  EXPECT_LT(newDoc.bottom, reverse.top);
  EXPECT_LT(newDoc.left, reverse.left) << "outside the group's inset";
}

TEST_F(ShuffleDialogs, EvenOddPlaybackDisablesSplitMergeAndNewDoc) {
  KCabHolder params(KCabNewInner());
  // Interactive set to 0 makes the dialog act as in playback; no document is open.
  KCabPutBool(params.get(), "Interactive", 0);
  PfScript script;
  bool split = true, merge = true, newDoc = true, odds = false;
  script.Then([&] {
    split = PfDriverIsEnabled(Front(), ItemOfKey("Action=Split"));
    merge = PfDriverIsEnabled(Front(), ItemOfKey("Action=Merge"));
    newDoc = PfDriverIsEnabled(Front(), ItemOfKey("NewDoc"));
    odds = PfDriverIsEnabled(Front(), ItemOfKey("Action=OddsFirst"));
    PfDriverPressEscape();
  });
  EXPECT_FALSE(CmdMgrEvenOddShuffleUI(nullptr, params.get()));
  EXPECT_FALSE(split);
  EXPECT_FALSE(merge);
  EXPECT_FALSE(newDoc);
  // The reordering action stays available in playback while Split, Merge and NewDoc are disabled.
  EXPECT_TRUE(odds);
}

}  // namespace

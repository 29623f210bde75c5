// The runtime's triggers, actions and callback returns in their fixed order,
// from initialisation to destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KCtlHarness.h"
#include "host/Notify.h"
#include "support/MessageCapture.h"

namespace {

using namespace kvtest;
using Log = std::vector<std::string>;

// Adds nothing to KCtlFixture. Each test builds its own dialog description through KCtlRun (or
// KCtlNewDialog), drives it with a PfScript whose steps run one after another while the dialog is
// up, and records triggers through a TriggerLog.
class Triggers : public KCtlFixture {};

// Builds a new inner cabinet as an item list. Each key string serves as both the item's text and
// its atom key. Callers hand the list to KCtlElemSetItemList on an element flagged
// kKCtlFlagOwnsItemList and never destroy it themselves.
SKCab* Items(std::initializer_list<const char*> keys) {
  SKCab* list = KCabNewInner();
  for (const char* k : keys) KCtlAddListItemToCab(list, k, ASAtomFromString(k));
  return list;
}

// Records every trigger that each of eight elements hears, from building the run to its
// destruction, in one list. The "--shown" and "--ended" markers split the log into what came
// before the dialog showed, what the cancel click caused, and what the run's destruction caused.
TEST_F(Triggers, FromInitialisationToDestruction) {
  TriggerLog log;
  {
    // The run lives only inside this block, so its destructor runs before the comparison below.
    // The final group of 16s in the expected list comes from that destruction.
    KCtlRun run("Order");
    SKCtlDialog* d = run.dialog;
    SKCtlElem* a = KCtlAddNewElement(d, kKCtlStaticText, 0, -1, "A", nullptr);
    SKCtlElem* b = KCtlSetExportKeyEditString("Name", 0, KCtlAddNewElement(d, kKCtlEditText, 0, -1, "xxxx", nullptr));
    SKCtlElem* c = KCtlSetExportKey("Check", KCtlAddNewElement(d, kKCtlCheckBox, kKCtlFlagChecked, -1, "C", nullptr));
    ASUns32 g = KCtlDialogNewButtonGroupCode(d);
    // Both radios share group code g and export key "Mode", each with its own atom value. r1
    // starts checked, so the cabinet's "Two" below must move the check to r2 while values load;
    // that is the "R1:3", "R2:2" pair inside R2's 12/13 bracket.
    SKCtlElem* r1 = KCtlRadioButtonSetGroup(
        g, KCtlSetExportKeyAtom("Mode", ASAtomFromString("One"),
                                KCtlAddNewElement(d, kKCtlRadioButton, kKCtlFlagChecked, -1, "One", nullptr)));
    SKCtlElem* r2 = KCtlRadioButtonSetGroup(
        g, KCtlSetExportKeyAtom("Mode", ASAtomFromString("Two"),
                                KCtlAddNewElement(d, kKCtlRadioButton, 0, -1, "Two", nullptr)));
    // The pulldown has no text; its items come from Items on the next line. The cabinet's "b"
    // selects the second item while loading, which shows as "P:6".
    SKCtlElem* p = KCtlSetExportKeyListAtom("Pick", KCtlAddNewElement(d, kKCtlPulldown, kKCtlFlagOwnsItemList, -1,
                                                                       nullptr, nullptr));
    KCtlElemSetItemList(Items({"a", "b"}), p);
    // OK has id 1 and Cancel id 2. The 2 that RunModal returns below is Cancel's id, reached
    // through its click.
    SKCtlElem* ok = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
    SKCtlElem* cancel = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
    // Pairs each element with its log name in the order they were added. Every per-element group
    // in the expected list follows this same tree order.
    const std::pair<SKCtlElem*, const char*> all[] = {{a, "A"},   {b, "B"}, {c, "C"},     {r1, "R1"},
                                                      {r2, "R2"}, {p, "P"}, {ok, "OK"}, {cancel, "X"}};
    for (auto& [e, name] : all) log.Watch(e, name);
    // The values put here differ from each element's defaults (check off, radio Two, pick b).
    // Loading them therefore produces the change triggers C:3, R1:3 then R2:2, and P:6 in the
    // values section.
    SKCab* cab = run.Export();
    KCabPutStringCopy(cab, "Name", "x");
    KCabPutBool(cab, "Check", 0);
    KCabPutAtom(cab, "Mode", ASAtomFromString("Two"));
    KCabPutAtom(cab, "Pick", ASAtomFromString("b"));
    PfScript script;
    // The only step runs once the dialog is up. It marks the log and clicks Cancel, which ends the
    // modal loop.
    script.Then([&] {
      log.entries.push_back("--shown");
      Click(cancel);
    });
    EXPECT_EQ(2, run.RunModal(script));
    // Pushed after RunModal returns but while run is still alive, so anything after this marker
    // comes from the run's destruction when the block closes.
    log.entries.push_back("--ended");
  }
  // In the values section, C's uncheck (3) falls inside C's own 12/13 bracket. R1's 3 falls inside
  // R2's bracket, because the group changes only when R2 takes its value.
  const Log want = {
      // 9 everywhere before anything is set up
      "A:9", "B:9", "C:9", "R1:9", "R2:9", "P:9", "OK:9", "X:9",
      // the pulldown is filled
      "P:11",
      // default radios: 3 on the others, then 2
      "R2:3", "R1:2",
      // values, element by element in tree order
      "A:12", "A:13", "B:12", "B:13", "C:12", "C:3", "C:13", "R1:12", "R1:13", "R2:12", "R1:3", "R2:2", "R2:13",
      "P:12", "P:6", "P:13", "OK:12", "OK:13", "X:12", "X:13",
      // loaded
      "A:10", "B:10", "C:10", "R1:10", "R2:10", "P:10", "OK:10", "X:10", "--shown",
      // Cancel: its click, then terminate and destroy on every element
      "X:1", "A:17", "B:17", "C:17", "R1:17", "R2:17", "P:17", "OK:17", "X:17", "A:15", "B:15", "C:15", "R1:15",
      "R2:15", "P:15", "OK:15", "X:15", "--ended",
      // the description freed: callbacks on every trigger hear 16
      "A:16", "B:16", "C:16", "R1:16", "R2:16", "P:16", "OK:16", "X:16"};
  EXPECT_EQ(want, log.entries);
}

// The edit's tap sends a simulated edit command from inside its own loaded and after-load
// triggers, so the runtime sees changes while it is itself setting values. Those changes give 4
// but never 5. The user's edit after "--user" gives 4 then 5.
TEST_F(Triggers, EditChangesFireFiveOnlyOutsideInitialisationAndLoading) {
  TriggerLog log;
  KCtlRun run("Edits");
  SKCtlElem* e = KCtlSetExportKeyEditString("E", 0, KCtlAddNewElement(run.dialog, kKCtlEditText, 0, -1, "xxxx", nullptr));
  // A body push button with no role: clicking it runs its click trigger but does not end the
  // dialog.
  SKCtlElem* reload = KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagInBody, -1, "Reload", nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  // Watch returns the element's Tap. Its also hook runs on each trigger the element hears, and its
  // answer field is what the callback returns.
  TriggerLog::Tap* tap = log.Watch(e, "E");
  // A change reported while loading (trigger 10 at initialisation, 13 while loading later).
  tap->also = [&](SMacDialogInfo* dialog, ASInt32 trigger) {
    // After-load fires both at initialisation and again when Reload loads from another cabinet.
    // Each firing therefore adds an "E:4" after "E:13", and the loaded trigger adds one after
    // "E:10".
    if (trigger == kKCtlTriggerLoaded || trigger == kKCtlTriggerAfterLoad)
      SendWMCommand(dialog, KCtlPlatformGetElemControlId(KCtlDataForDialog(dialog), e), kMacCmdEditClick);
  };
  // Holds the text the Reload button loads. It is not part of the run, so the test destroys it
  // after RunModal returns.
  SKCab* other = KCabNewInner();
  KCabPutStringCopy(other, "E", "other");
  // Watches Reload on the click trigger only. Its hook reloads every element from other while the
  // click is still being handled, giving the second 12/13/4 run after "Reload:1".
  TriggerLog::Tap* re = log.Watch(reload, "Reload", kKCtlTriggerClick);
  re->also = [&](SMacDialogInfo* dialog, ASInt32) { KCtlLoadElementsFromSpecificCab(dialog, other); };
  // The export cabinet is created but left empty, so E starts from its own defaults.
  run.Export();
  PfScript script;
  script.Then([&] {
    log.entries.push_back("--user");
    // Sends the edit command straight to E's item, as a user edit would, outside any loading. It
    // is the only place that yields 5.
    SendWMCommand(FrontInfo(), IdOf(e), kMacCmdEditClick);
    log.entries.push_back("--reload");
    Click(reload);
  });
  script.Then([&] {
    log.entries.push_back("--ok");
    PfDriverPressReturn();
  });
  run.RunModal(script);
  KCabDestroy(other);
  const Log want = {"E:12", "E:13", "E:4", "E:10", "E:4", "--user", "E:4", "E:5", "--reload", "Reload:1", "E:12",
                    "E:13", "E:4", "--ok"};
  // Only filters the log to click, edit-change, loaded and value triggers. This drops the 9, 11,
  // 15, 16 and 17 entries, which the first test already covers.
  EXPECT_EQ(want, log.Only({1, 4, 5, 10, 12, 13}));
}

// Each pass clicks B and expects B checked and A unchecked whatever A's unchecked callback
// answers. The answer decides only whether the rest of the walk runs: with stop, C's 3 and B's 2
// are never logged.
TEST_F(Triggers, RadioSelectionFiresThreeOnTheOthersBeforeTwo) {
  for (bool stopInA : {false, true}) {
    SCOPED_TRACE(stopInA);
    TriggerLog log;
    KCtlRun run("Radios");
    ASUns32 g = KCtlDialogNewButtonGroupCode(run.dialog);
    SKCtlElem* a = KCtlRadioButtonSetGroup(g, KCtlAddNewElement(run.dialog, kKCtlRadioButton, kKCtlFlagChecked, -1, "A", nullptr));
    SKCtlElem* b = KCtlRadioButtonSetGroup(g, KCtlAddNewElement(run.dialog, kKCtlRadioButton, 0, -1, "B", nullptr));
    SKCtlElem* c = KCtlRadioButtonSetGroup(g, KCtlAddNewElement(run.dialog, kKCtlRadioButton, 0, -1, "C", nullptr));
    KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
    // The tap is kept so each pass can set A's answer just before the click, after
    // initialisation's own callbacks have run.
    TriggerLog::Tap* ta = log.Watch(a, "A", kKCtlTriggerUnchecked);
    log.Watch(b, "B", kKCtlTriggerChecked);
    log.Watch(b, "B", kKCtlTriggerUnchecked);
    // C is watched for unchecked though it is never checked. Its "C:3" shows that every other
    // member of the group hears 3 on a selection, not only the one that lost the check.
    log.Watch(c, "C", kKCtlTriggerUnchecked);
    PfScript script;
    // Start opposite to the expected values, so a step that never ran fails the checks.
    bool bChecked = false, aChecked = true;
    script.Then([&] {
      // Drops initialisation's entries, such as the default-radio 3s and 2, so only the click's
      // triggers remain.
      log.Clear();
      ta->answer = stopInA ? kKCtlCallBackStop : 0;
      Click(b);
    });
    script.Then([&] {
      // Read in the step after the click, once the click's effects are in place.
      bChecked = MacDialogItemIsChecked(FrontInfo(), IdOf(b));
      aChecked = MacDialogItemIsChecked(FrontInfo(), IdOf(a));
      PfDriverPressReturn();
    });
    run.RunModal(script);
    EXPECT_TRUE(bChecked);
    EXPECT_FALSE(aChecked);
    // Order without stop: the radio that lost the check, then the rest of the group, then B's
    // checked. Stopping in A cuts the walk after A's entry, yet the check states have already
    // moved.
    if (stopInA)
      EXPECT_EQ((Log{"A:3"}), log.entries);
    else
      EXPECT_EQ((Log{"A:3", "C:3", "B:2"}), log.entries);
  }
}

// A callback returning the ASInt32 its user pointer points at, so each case can pick the
// callback's answer through a local variable.
ASInt32 Answer(SMacDialogInfo*, ASInt32, ASInt32, void* user) { return *static_cast<ASInt32*>(user); }

// The Go button carries an action callback answering c.answer. A TriggerLog tap on the same click
// trigger, added after it, runs only when that answer lets the walk go on.
TEST_F(Triggers, CallbackReturnsStopEndOrCommit) {
  // One row per answer. A result of 0 means the click left the dialog open; the second step then
  // presses Escape and the run returns Cancel's 2.
  struct Case {
    ASInt32 answer;
    const char* typed;  // into the integer field
    ASInt32 result;     // 0: still open after the click
    // stored: whether the typed text reached export key "N". secondCalled: whether the tap after
    // the callback ran.
    bool stored;
    bool secondCalled;
  };
  // End closes with the button's targetId 33 and stores nothing. VerifyCommitTerminate closes with
  // the button's id 40 and stores "5", but "x" fails verification and the dialog stays open.
  // CommitTerminate stores even "x" and closes with 40. 99 behaves like go-on.
  const Case cases[] = {
      {kKCtlCallBackGoOn, "5", 0, false, true},
      {kKCtlCallBackStop, "5", 0, false, false},
      {kKCtlCallBackEnd, "5", 33, false, false},
      {kKCtlCallBackVerifyCommitTerminate, "5", 40, true, false},
      {kKCtlCallBackVerifyCommitTerminate, "x", 0, false, false},
      {kKCtlCallBackCommitTerminate, "x", 40, true, false},
      {99, "5", 0, false, true},  // unknown answers go on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + c.typed);
    KCtlRun run("Returns");
    SKCtlElem* field = KCtlSetExportKeyEditInt("N", 0, 0, KCtlAddNewElement(run.dialog, kKCtlEditText, 0, -1, "9999", nullptr));
    // NoRole takes the ending away from the OK flag (see RolesOfPushButtons), so only the
    // callback's answer decides whether the click ends the dialog. Id 40 is the result a
    // commit-and-terminate gives.
    SKCtlElem* button = KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagNoRole | kKCtlFlagOK | kKCtlFlagInBody, 40, "Go", nullptr);
    ASInt32 answer = c.answer;
    KCtlSetActionCallback(button, kKCtlTriggerClick, Answer, &answer);
    // A different value from the button's id 40, so the cases show which id each answer ends with:
    // End gives 33.
    button->actions->targetId = 33;
    bool second = false;
    TriggerLog log;
    TriggerLog::Tap* t = log.Watch(button, "second", kKCtlTriggerClick);
    t->also = [&](SMacDialogInfo*, ASInt32) { second = true; };
    KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
    // Seeds N with 1; if it is still 1 afterwards, no commit happened.
    KCabPutInt(run.Export(), "N", 1);
    PfScript script;
    bool open = false;
    script.Then([&] {
      Type(field, c.typed);
      Click(button);
    });
    // This step is reached only if the dialog stayed open after the click. It records that, and
    // Escape then ends the dialog with Cancel's 2.
    script.Then([&] {
      open = true;
      PfDriverPressEscape();
    });
    ASInt32 result = run.RunModal(script);
    EXPECT_EQ(c.result == 0 ? 2 : c.result, result);
    EXPECT_EQ(c.result == 0, open);
    // A commit stores 5 for "5" and 0 for "x" (the CommitTerminate row). Without a commit, the
    // seeded 1 remains.
    EXPECT_EQ(c.stored ? (std::string(c.typed) == "5" ? 5 : 0) : 1, KCabGetInt(run.exportCab, "N", -1));
    EXPECT_EQ(c.secondCalled, second);
  }
}

// An OK or Cancel role ends the dialog on click with the button's own id 50, Cancel included. With
// NoRole or no role flag, the click is logged but the dialog stays open until the Command-period
// step.
TEST_F(Triggers, RolesOfPushButtons) {
  struct Case {
    ASUns32 flags;
    ASInt32 result;  // 0: stays open
  };
  const Case cases[] = {{kKCtlFlagOK, 50}, {kKCtlFlagCancel, 50}, {kKCtlFlagOK | kKCtlFlagNoRole, 0},
                        {kKCtlFlagCancel | kKCtlFlagNoRole, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TriggerLog log;
    KCtlRun run("Roles");
    // kKCtlFlagInBody is added in every case, so only the role flags differ between rows.
    SKCtlElem* b = KCtlAddNewElement(run.dialog, kKCtlPushButton, c.flags | kKCtlFlagInBody, 50, "Go", nullptr);
    log.Watch(b, "Go", kKCtlTriggerClick);
    PfScript script;
    script.Then([&] { Click(b); });
    script.Then([&] { PfDriverPressCommandPeriod(); });
    ASInt32 result = run.RunModal(script);
    EXPECT_EQ((Log{"Go:1"}), log.entries);
    // Without an element of id 2, the cancel keys end the dialog with 2.
    EXPECT_EQ(c.result ? c.result : 2, result);
  }
}

// A callback that answers the terminate trigger by ending the dialog once
// more must not start the ending over (and again, without end).
TEST_F(Triggers, EndingAgainWhileEndingIsIgnored) {
  // Each answer that ends the dialog is returned from OK's terminate callback, once in a modal run
  // and once in a modeless one. The callback must run exactly once, and the id of the first ending
  // must stand.
  const ASInt32 answers[] = {kKCtlCallBackEnd, kKCtlCallBackVerifyCommitTerminate, kKCtlCallBackCommitTerminate};
  for (ASInt32 answer : answers) {
    SCOPED_TRACE(answer);
    for (bool modal : {true, false}) {
      SCOPED_TRACE(modal);
      KCtlRun run("Ending");
      SKCtlElem* b = KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
      // Counts terminate callbacks; a second ending started from the callback would raise it past
      // 1.
      ASInt32 calls = 0;
      // Carries the answer and the counter through the void* user argument. The callback lambda
      // captures nothing, which it must in order to convert to a plain function pointer.
      struct Ctx {
        ASInt32 answer;
        ASInt32* calls;
      } ctx{answer, &calls};
      KCtlSetActionCallback(
          b, kKCtlTriggerTerminate,
          [](SMacDialogInfo*, ASInt32, ASInt32, void* user) -> ASInt32 {
            Ctx* c = static_cast<Ctx*>(user);
            ++*c->calls;
            return c->answer;
          },
          &ctx);
      // The id an End answer would close with; the expected result 1 shows it is ignored during an
      // ending already under way.
      b->actions->targetId = 9;
      if (modal) {
        PfScript script;
        script.Then([] { PfDriverPressReturn(); });
        EXPECT_EQ(1, run.RunModal(script)) << "the first ending's id stands";
      } else {
        // Modeless path: the test builds the data itself, opens the dialog with no event loop, and
        // ends it directly with 1.
        run.data = KCtlCreateData(run.dialog);
        SMacDialogInfo* info = KCtlPlatformTestModeless(run.data, nullptr);
        ASSERT_NE(nullptr, info);
        KCtlTerminateDialog(info, run.data, 1);
        // No live dialog once KCtlTerminateDialog returns, so the ending finished in that call.
        EXPECT_EQ(0, MacLiveDialogCount());
        EXPECT_EQ(1, run.data->resultId);
      }
      EXPECT_EQ(1, calls);
    }
  }
}

// Three user panes at one level, each holding a static text. Showing a pane hides the one shown
// before, and the texts' visibility follows their panes.
TEST_F(Triggers, ShowingAUserPaneHidesItsNeighbours) {
  TriggerLog log;
  KCtlRun run("Panes");
  SKCtlElem* panes[3];
  SKCtlElem* texts[3];
  for (int k = 0; k < 3; ++k) {
    // Only pane 0 starts checked, which gives the first state "100".
    panes[k] = KCtlAddNewElement(run.dialog, kKCtlUserPane, k == 0 ? (ASUns32)kKCtlFlagChecked : 0u, -1, nullptr, nullptr);
    texts[k] = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, ("Pane " + std::to_string(k)).c_str(), panes[k]);
    log.Watch(panes[k], "P" + std::to_string(k), kKCtlTriggerShown);
    log.Watch(panes[k], "P" + std::to_string(k), kKCtlTriggerHidden);
  }
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  // One character per pane text, '1' when visible; "010" means only pane 1's text shows.
  auto visible = [&] {
    std::string v;
    for (SKCtlElem* t : texts) v += PfDriverIsVisible(Front(), ItemOf(t)) ? '1' : '0';
    return v;
  };
  PfScript script;
  std::vector<std::string> states;
  script.Then([&] {
    states.push_back(visible());
    // Drops initialisation's entries so only the two show calls are compared.
    log.Clear();
    KCtlShowOrHideElem(FrontInfo(), FrontData(), panes[1], 1);
    states.push_back(visible());
    KCtlShowOrHideElem(FrontInfo(), FrontData(), panes[2], 1);
    states.push_back(visible());
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ((std::vector<std::string>{"100", "010", "001"}), states);
  // For each show, the new pane's shown (18) comes before the old pane's hidden (19).
  EXPECT_EQ((Log{"P1:18", "P0:19", "P2:18", "P1:19"}), log.entries);
}

// Hidden by its parent and hidden by itself are kept apart. Showing the parent does not undo the
// child's own hide ("psP"), and showing the child does not show it under a hidden parent ("spS").
// Enable state is kept separately from both.
TEST_F(Triggers, HiddenBySelfAndByParentAreSeparate) {
  // Each row: the operations in order, then whether the child shows and is enabled.
  // P/p show/hide the parent, S/s show/hide the child, E/e enable/disable the child.
  struct Case {
    const char* ops;
    bool visible;
    bool enabled;
  };
  // For example, "esE" enables the child while it is hidden and it stays unseen. "esES" then shows
  // it, and the enable made while hidden takes effect.
  const Case cases[] = {
      {"p", false, true},   {"pP", true, true},  {"ps", false, true}, {"psP", false, true},
      {"psPS", true, true}, {"sp", false, true}, {"spS", false, true}, {"spSP", true, true},
      {"e", true, false},   {"es", false, false}, {"esE", false, false}, {"esES", true, true},
      {"peEP", true, true}, {"pE", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    KCtlRun run("Matrix");
    SKCtlElem* parent = KCtlAddNewElement(run.dialog, kKCtlContainer, 0, -1, nullptr, nullptr);
    SKCtlElem* child = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Child", parent);
    KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
    PfScript script;
    bool visible = false, enabled = false, infoVisible = false;
    script.Then([&] {
      SMacDialogInfo* info = FrontInfo();
      SKCtlData* data = FrontData();
      for (const char* o = c.ops; *o; ++o) {
        switch (*o) {
          case 'P': KCtlShowOrHideElem(info, data, parent, 1); break;
          case 'p': KCtlShowOrHideElem(info, data, parent, 0); break;
          case 'S': KCtlShowOrHideElem(info, data, child, 1); break;
          case 's': KCtlShowOrHideElem(info, data, child, 0); break;
          case 'E': KCtlEnableOrDisableElem(info, data, child, 1); break;
          case 'e': KCtlEnableOrDisableElem(info, data, child, 0); break;
        }
      }
      visible = PfDriverIsVisible(Front(), ItemOf(child));
      enabled = PfDriverIsEnabled(Front(), ItemOf(child));
      // The platform's visibility and the runtime's own KCtlElemIsVisible must agree on every row.
      infoVisible = KCtlElemIsVisible(data, child);
      PfDriverPressReturn();
    });
    run.RunModal(script);
    EXPECT_EQ(c.visible, visible);
    EXPECT_EQ(c.visible, infoVisible);
    // Enabled is compared only for rows where the child shows.
    if (c.visible) {
      EXPECT_EQ(c.enabled, enabled);
    }
  }
}

// The checkbox starts disabled. Enabling it while hidden leaves the platform item disabled (the
// second 'e'), and showing it applies the enable ('E').
TEST_F(Triggers, EnablingAHiddenElementWaitsUntilItShows) {
  KCtlRun run("Later");
  SKCtlElem* e = KCtlAddNewElement(run.dialog, kKCtlCheckBox, kKCtlFlagDisabled, -1, "Later", nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  std::string seen;
  script.Then([&] {
    auto note = [&] { seen += PfDriverIsEnabled(Front(), ItemOf(e)) ? 'E' : 'e'; };
    note();
    KCtlShowOrHideElem(FrontInfo(), FrontData(), e, 0);
    KCtlEnableOrDisableElem(FrontInfo(), FrontData(), e, 1);
    note();
    KCtlShowOrHideElem(FrontInfo(), FrontData(), e, 1);
    note();
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ("eeE", seen);
}

TEST_F(Triggers, CheckBoxesCarryTheirChildrenAndShorthandsAct) {
  KCtlRun run("Checks");
  // Box has one child checkbox. Id 60 is shown when Box is checked, and the "enabled" checkbox is
  // enabled when Box is checked; one rule names its target by id, the other by element.
  SKCtlElem* box = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Box", nullptr);
  SKCtlElem* child = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Child", box);
  SKCtlElem* shown = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, 60, "Shown when checked", nullptr);
  SKCtlElem* enabled = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Enabled when checked", nullptr);
  KCtlSetActionVisibleIfCheckedId(box, 60);
  KCtlSetActionEnabledIfCheckedElem(box, enabled);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  std::vector<std::string> states;
  auto state = [&] {
    return std::string(PfDriverIsEnabled(Front(), ItemOf(child)) ? "E" : "e") +
           (PfDriverIsVisible(Front(), ItemOf(shown)) ? "S" : "s") +
           (PfDriverIsEnabled(Front(), ItemOf(enabled)) ? "E" : "e");
  };
  // The expected states: "ESE" at first though Box is unchecked; "ESE" after the first click
  // checks it; "ese" after the second click clears it; "ESE" after KCtlSetOrClearCheckBoxById sets
  // it. That last step runs the same rules a click does.
  script.Then([&] {
    // The box starts unchecked, but nothing has fired its rule yet.
    states.push_back(state());
    Click(box);
  });
  script.Then([&] {
    states.push_back(state());
    Click(box);
  });
  script.Then([&] {
    states.push_back(state());
    EXPECT_TRUE(KCtlSetOrClearCheckBoxById(FrontInfo(), FrontData(), IdOf(box), 1));
    states.push_back(state());
    // Returns true here even for an id that no element has.
    EXPECT_TRUE(KCtlSetOrClearCheckBoxById(FrontInfo(), FrontData(), 999, 1));
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ((std::vector<std::string>{"ESE", "ESE", "ese", "ESE"}), states);
}

// Two set-from-key actions on one click set the static text with id 70 to its item "beta" and
// select "three" in pulldown 71. Only the pulldown's change fires 6. A key not in the caption's
// list ("gamma") makes KCtlSetElementFromListItemKeyById return false.
TEST_F(Triggers, SetFromKeySetsCaptionsAndSelects) {
  TriggerLog log;
  KCtlRun run("Keys");
  // A static text can carry an item list too; setting it from a key shows that item's text.
  SKCtlElem* caption = KCtlAddNewElement(run.dialog, kKCtlStaticText, kKCtlFlagOwnsItemList, 70, "none", nullptr);
  KCtlElemSetItemList(Items({"alpha", "beta"}), caption);
  SKCtlElem* pop = KCtlAddNewElement(run.dialog, kKCtlPulldown, kKCtlFlagOwnsItemList, 71, nullptr, nullptr);
  KCtlElemSetItemList(Items({"one", "two", "three"}), pop);
  log.Watch(pop, "Pop", kKCtlTriggerSelectionChanged);
  SKCtlElem* go = KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagInBody, -1, "Go", nullptr);
  KCtlSetActionIdKey(go, kKCtlTriggerClick, kKCtlActionSetFromKey, 70, ASAtomFromString("beta"));
  KCtlSetActionIdKey(go, kKCtlTriggerClick, kKCtlActionSetFromKey, 71, ASAtomFromString("three"));
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  std::string text, popText;
  // Start from values the step must overwrite: a null key and true.
  ASAtom key = ASAtomNull;
  bool unknown = true;
  script.Then([&] { Click(go); });
  script.Then([&] {
    text = TextOf(caption);
    popText = TextOf(pop);
    key = KCtlGetSelectedPulldownItemKey(FrontInfo(), 71);
    unknown = KCtlSetElementFromListItemKeyById(FrontInfo(), FrontData(), 70, ASAtomFromString("gamma"));
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ("beta", text);
  EXPECT_EQ("three", popText);
  EXPECT_EQ(ASAtomFromString("three"), key);
  EXPECT_FALSE(unknown);
  EXPECT_EQ((Log{"Pop:6"}), log.entries);
}

// A callback that never returns normally; it throws genErrGeneral through ASRaise.
ASInt32 Raise(SMacDialogInfo*, ASInt32, ASInt32, void*) { ASRaise(genErrGeneral); }

// The click's exception must be reported as exactly one message, and the dialog still runs on
// until Return ends it with 1.
TEST_F(Triggers, AnExceptionInACallbackIsReportedOnceAndTheDialogGoesOn) {
  MessageCapture capture;
  KCtlRun run("Raises");
  SKCtlElem* b = KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagInBody, -1, "Raise", nullptr);
  KCtlSetActionCallback(b, kKCtlTriggerClick, Raise, nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  script.Then([&] { Click(b); });
  script.Then([] { PfDriverPressReturn(); });
  EXPECT_EQ(1, run.RunModal(script));
  EXPECT_EQ(1u, capture.messages().size());
}

// An element whose destroy action fails leaves the elements after it their
// own and the run taken down all the same: nothing it held of the dialog
// (the window slot here) outlives the dialog. The failure is shown once.
TEST_F(Triggers, AFailingDestroyActionLeavesTheRestOfTheTeardownDone) {
  MessageCapture capture;
  TriggerLog log;
  // The run frees the description, its data and its export cabinet when the dialog goes.
  SKCtlDialog* d =
      KCtlNewDialog("Fails", kKCtlDialogFreeDescription | kKCtlDialogFreeData | kKCtlDialogDestroyExportCab);
  SKCtlElem* a = KCtlAddNewElement(d, kKCtlStaticText, 0, -1, "A", nullptr);
  // A's destroyed callback throws. B, added after A, must still log its own destroyed trigger,
  // B:15.
  KCtlSetActionCallback(a, kKCtlTriggerDestroyed, Raise, nullptr);
  log.Watch(KCtlAddNewElement(d, kKCtlStaticText, 0, -1, "B", nullptr), "B", kKCtlTriggerDestroyed);
  KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  SKCtlData* data = KCtlCreateData(d);
  // A fresh export cabinet and no position cabinet; the second argument is the position cabinet,
  // as the positions test below shows.
  KCtlDataSetExportCab(data, KCabNewInner(), nullptr);
  SMacDialogInfo* slot = nullptr;
  // While the dialog runs, slot holds it (checked in the script); after the run it must be null.
  data->windowSlot = &slot;
  PfScript script;
  script.Then([&] {
    EXPECT_NE(nullptr, slot);
    PfDriverPressReturn();
  });
  EXPECT_EQ(1, KCtlPlatformTestModal(data, nullptr));
  EXPECT_EQ((Log{"B:15"}), log.entries);
  EXPECT_EQ(nullptr, slot) << "the slot does not name the dialog past its end";
  EXPECT_EQ(1u, capture.messages().size());
}

// The run adds one front-document subscription while open and removes it on close. Firing the
// notification during the run reaches the watching element as trigger 20.
TEST_F(Triggers, FrontDocumentChangesReachRunningDialogs) {
  TriggerLog log;
  ASInt32 before = AVAppNotificationCount(AVAppFrontDocDidChangeNSEL);
  KCtlRun run("Front");
  SKCtlElem* t = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "Watching", nullptr);
  log.Watch(t, "T", kKCtlTriggerFrontDocChanged);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  ASInt32 during = 0;
  script.Then([&] {
    during = AVAppNotificationCount(AVAppFrontDocDidChangeNSEL);
    AVNotificationArgs args{};
    AVAppFireNotification(AVAppFrontDocDidChangeNSEL, &args);
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ(before + 1, during);
  EXPECT_EQ(before, AVAppNotificationCount(AVAppFrontDocDidChangeNSEL));
  EXPECT_EQ((Log{"T:20"}), log.entries);
}

// Walks from outside the dialog (the host's front-document notification, a
// user trigger fired from another window) run as a message does: an action
// that ends a modeless dialog lets the walk finish, and the dialog goes
// afterwards, not under the walk's feet.
TEST_F(Triggers, ADialogEndedFromAWalkGoesOnceTheWalkIsDone) {
  // name labels the trace; fire sends the trigger from outside the dialog.
  struct Case {
    const char* name;
    ASInt32 trigger;
    std::function<void(SMacDialogInfo*)> fire;
  };
  const Case cases[] = {
      {"front document changed", kKCtlTriggerFrontDocChanged,
       [](SMacDialogInfo*) {
         AVNotificationArgs args{};
         AVAppFireNotification(AVAppFrontDocDidChangeNSEL, &args);
       }},
      {"a user trigger", 99, [](SMacDialogInfo* info) { KCtlDoUserActionForDialog(info, 99); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerLog log;
    // The run frees the description and its data when the dialog goes.
    SKCtlDialog* d = KCtlNewDialog("Ends", kKCtlDialogFreeDescription | kKCtlDialogFreeData);
    SKCtlElem* a = KCtlAddNewElement(d, kKCtlStaticText, 0, -1, "A", nullptr);
    SKCtlElem* b = KCtlAddNewElement(d, kKCtlStaticText, 0, -1, "B", nullptr);
    // A's first tap ends the dialog with 2 in the middle of the walk. A's second tap and B still
    // hear the trigger, and both destroyed triggers come only after that.
    log.Watch(a, "A", c.trigger)->also = [](SMacDialogInfo* d, ASInt32) {
      KCtlTerminateDialog(d, KCtlDataForDialog(d), 2);
    };
    log.Watch(a, "A2", c.trigger);
    log.Watch(b, "B", c.trigger);
    log.Watch(a, "A", kKCtlTriggerDestroyed);
    log.Watch(b, "B", kKCtlTriggerDestroyed);
    // Modeless, so there is no event loop; the test fires the trigger itself, and the dialog must
    // be gone once fire returns.
    SMacDialogInfo* info = KCtlPlatformTestModeless(KCtlCreateData(d), nullptr);
    ASSERT_NE(nullptr, info);
    c.fire(info);
    EXPECT_EQ(0, MacLiveDialogCount()) << "ended by the walk";
    const std::string t = ":" + std::to_string(c.trigger);
    EXPECT_EQ((Log{"A" + t, "A2" + t, "B" + t, "A:15", "B:15"}), log.Only({c.trigger, kKCtlTriggerDestroyed}));
  }
}

// The tooltip set on t must be readable through the runtime and as the platform control's help
// tag. On user trigger 99, T's callback answers stop, so U never hears it and
// KCtlDoUserActionForDialog returns false here.
TEST_F(Triggers, TooltipsAndUserTriggers) {
  TriggerLog log;
  KCtlRun run("Tips");
  SKCtlElem* t = KCtlElemSetTooltip("Explains", KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "Text", nullptr));
  SKCtlElem* u = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "Other", nullptr);
  TriggerLog::Tap* stop = log.Watch(t, "T", 99);
  stop->answer = kKCtlCallBackStop;
  log.Watch(u, "U", 99);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  std::string tip, helpTag;
  // Starts true, so the false comes from the call.
  ASBool walked = 1;
  script.Then([&] {
    // Guarded because a std::string cannot be built from a null pointer; a missing tooltip or help
    // tag becomes an empty string.
    tip = KCtlGetTooltipForElem(FrontData(), t) ? KCtlGetTooltipForElem(FrontData(), t) : "";
    PfControlRef c = MacGetValidControlHandle(FrontInfo(), IdOf(t));
    helpTag = c && PfGetControlHelpTagUTF8(c) ? PfGetControlHelpTagUTF8(c) : "";
    walked = KCtlDoUserActionForDialog(FrontInfo(), 99);
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ("Explains", tip);
  EXPECT_EQ("Explains", helpTag);
  EXPECT_FALSE(walked);
  EXPECT_EQ((Log{"T:99"}), log.entries);
}

}  // namespace

namespace {

// The special message reaches the special elements in tree order. S1 answers stop, so S2 never
// hears it, and the static text is not reached. The command message with a null last argument must
// raise one alert with the internal-error text.
TEST_F(Triggers, SpecialMessagesReachSpecialElementsAndNullHitsAreReported) {
  TriggerLog log;
  KCtlRun run("Special");
  SKCtlElem* s1 = KCtlAddNewElement(run.dialog, kKCtlSpecial, 0, -1, nullptr, nullptr);
  SKCtlElem* s2 = KCtlAddNewElement(run.dialog, kKCtlSpecial, 0, -1, nullptr, nullptr);
  SKCtlElem* other = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "Other", nullptr);
  log.Watch(s1, "S1", kKCtlTriggerSpecial)->answer = kKCtlCallBackStop;
  log.Watch(s2, "S2", kKCtlTriggerSpecial);
  log.Watch(other, "O", kKCtlTriggerSpecial);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  script.Then([&] {
    // The filter answers 0 for the special message.
    EXPECT_EQ(0, KCtlDialogFilter(FrontInfo(), kMacDlgSpecial, 0, nullptr));
    KCtlDialogFilter(FrontInfo(), kMacDlgCommand, 0, nullptr);
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ((Log{"S1:8"}), log.entries);
  ASSERT_EQ(1u, AVAlertRecorded().size());
  EXPECT_EQ("Internal error, please report: lParam NULL", AVAlertRecorded()[0].message);
}

// A dialog with nowhere to keep its place (no position cabinet) opens in
// the middle as well, never where the platform first made it.
TEST_F(Triggers, RememberedPositionsPlaceTheDialogElseItIsCentred) {
  // x and y say which of PosX and PosY the position cabinet holds. centred is the expected
  // placement, and cab says whether there is a position cabinet at all.
  struct Case {
    bool x, y;
    bool centred;
    bool cab = true;
  };
  // Only both keys together place the dialog at 40,120. One key, no keys or no cabinet centre it
  // horizontally.
  for (const Case& c :
       {Case{true, true, false}, Case{true, false, true}, Case{false, false, true}, Case{false, false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.x) + std::to_string(c.y) + std::to_string(c.cab));
    KCtlRun run("Placed");
    KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
    // With no cabinet, pos stays null; the puts below are skipped because those rows have x and y
    // false.
    SKCab* pos = c.cab ? KCabNewInner() : nullptr;
    if (c.x) KCabPutInt(pos, "PosX", 40);
    if (c.y) KCabPutInt(pos, "PosY", 120);
    run.data = KCtlCreateData(run.dialog);
    // No export cabinet, only the position cabinet, which the test keeps and destroys.
    KCtlDataSetExportCab(run.data, nullptr, pos);
    PfScript script;
    PfRect frame{};
    script.Then([&] {
      PfGetWindowBounds(PfGetDialogWindow(Front()), kPfWindowStructureRgn, &frame);
      PfDriverPressReturn();
    });
    KCtlPlatformTestModal(run.data, nullptr);
    if (c.centred) {
      // Centred on a 1024-wide screen: a frame 400 wide gives left (1024 - 400) / 2 = 312.
      EXPECT_EQ((1024 - PfRectWidth(frame)) / 2, frame.left);
    } else {
      EXPECT_EQ(40, frame.left);
      EXPECT_EQ(120, frame.top);
    }
    // After OK, the final left and top of the frame must be written back to the cabinet; with no
    // cabinet there is nothing to read.
    if (!pos) continue;
    // OK stores where the dialog stood.
    EXPECT_EQ(frame.left, KCabGetInt(pos, "PosX", -1));
    EXPECT_EQ(frame.top, KCabGetInt(pos, "PosY", -1));
    KCabDestroy(pos);
  }
}

// With 1 as the last argument, KCtlParseInt32 accepts only text that is wholly one integer: spaces
// around it and a sign are allowed. With 0 it accepts a leading integer followed by other text
// ("12abc" gives 12). Empty text and 2147483648, one past the largest ASInt32, are refused in both
// modes.
TEST_F(Triggers, PageRangeTextsAreIntegersOnlyWhenWhole) {
  struct Case {
    const char* text;
    bool whole;
    bool leading;
    ASInt32 value;
  };
  const Case cases[] = {
      {"3", true, true, 3},         {"3-5", false, true, 3},     {" 7 ", true, true, 7},
      {"-2", true, true, -2},       {"12abc", false, true, 12},  {"abc", false, false, 0},
      {"", false, false, 0},        {"2147483647", true, true, 2147483647},
      {"2147483648", false, false, 0}, {"+4", true, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset before each call, so a value left over from the first call cannot pass the second
    // check.
    ASInt32 v = -99;
    EXPECT_EQ(c.whole, KCtlParseInt32(c.text, &v, 1) != 0);
    if (c.whole) {
      EXPECT_EQ(c.value, v);
    }
    v = -99;
    EXPECT_EQ(c.leading, KCtlParseInt32(c.text, &v, 0) != 0);
    if (c.leading) {
      EXPECT_EQ(c.value, v);
    }
  }
}

}  // namespace

// Stock controls driven through the platform's driver: what each numeric
// field shows for a stored value, whether a typed text verifies and what it
// stores; the radio groups, the folder chooser, interactive runs, the first
// page scope, tab strips and the information line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KCtlHarness.h"
#include "foundation/KCabDump.h"
#include "foundation/MessageTable.h"
#include "host/AV.h"
#include "kctl/KCtlStock.h"
#include "pdftools/PageUnits.h"
#include "support/EnglishMessages.h"

using namespace kvtest;

namespace {

// Looks a text up by key in the system message table, so expectations compare against the same
// localized strings the controls display.
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }

class Stock : public KCtlFixture {
 protected:
  // English messages are loaded once for the whole suite; every Msg lookup and every label text
  // depends on them.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadEnglishMessages()); }
  void SetUp() override {
    KCtlFixture::SetUp();
    // Page units are reset to 0 (points, as the length table marks it), so each test starts from
    // the same unit whatever an earlier test set.
    AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{0}));
  }
  void TearDown() override {
    // Reset again so a unit changed inside a test does not leak into the next suite.
    AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{0}));
    KCtlFixture::TearDown();
  }
};

// ---- Numeric fields: one dialog per case.

struct FieldCase {
  // Shown by SCOPED_TRACE, so a failing case can be identified inside the loop.
  const char* name;
  // Fills the export cabinet before the dialog opens; null leaves the key absent, which tests the
  // field's default.
  std::function<void(SKCab*)> put;
  // Text the field shows when the dialog opens, before anything is typed.
  const char* shown;
  const char* typed;  // null: leave the shown text
  // True when clicking OK ends the modal run with result 1; false when the field refuses the text
  // and the dialog stays open.
  bool verifies;
  // DumpKCab form, where the letter after '=' gives the stored kind: d double, i integer, s
  // string, a atom. It is only checked when the case verifies.
  const char* stored;  // the export cabinet after OK
};

using Builder = std::function<SKCtlElem*(SKCtlDialog*)>;

// Each case gets a fresh dialog with OK and Cancel. One script step reads the shown text,
// optionally types, and clicks item 1. A second step presses Escape, which closes a dialog that
// refused its text.
void RunFieldCases(const Builder& build, const std::vector<FieldCase>& cases) {
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    KCtlRun run("Field");
    SKCtlElem* field = build(run.dialog);
    KCtlStock_OkButton(run.dialog);
    KCtlStock_CancelButton(run.dialog);
    // Export() hands back the cabinet the dialog loads its fields from and stores into on OK.
    if (c.put) c.put(run.Export());
    // Called whether or not a value was put, so cases with no stored value still run with an
    // export cabinet.
    run.Export();
    PfScript script;
    std::string shown;
    script.Then([&] {
      shown = KCtlFixture::TextOf(field);
      if (c.typed) KCtlFixture::Type(field, c.typed);
      // Item id 1 is the OK button added above; clicking it runs the field's verification.
      PfDriverClickItem(KCtlFixture::Front(), KCtlFixture::ItemOfId(1), 0);
    });
    script.Then([&] { PfDriverPressEscape(); });
    ASInt32 result = run.RunModal(script);
    EXPECT_EQ(c.shown, shown);
    // Only an accepted OK gives 1. Escape after a refusal gives something else.
    EXPECT_EQ(c.verifies, result == 1);
    if (c.verifies) {
      EXPECT_EQ(c.stored, DumpKCab(run.exportCab));
    }
  }
}

auto PutReal(const char* key, double v) {
  return [=](SKCab* c) { KCabPutDouble(c, key, v); };
}
auto PutInt(const char* key, ASInt32 v) {
  return [=](SKCab* c) { KCabPutInt(c, key, v); };
}
auto PutStr(const char* key, const char* v) {
  return [=](SKCab* c) { KCabPutStringCopy(c, key, v); };
}

// The stored value is the shown percentage divided by 100. For example, "50" stores 0.5. The "four
// decimals typed" case stores 0.12345600000000001 because 12.3456 / 100 is not exactly 0.123456 as
// a double. Left untouched, the field keeps the original 0.123456 instead of re-reading its
// rounded text.
TEST_F(Stock, PercentageFieldsShowPercentAndStoreFactors) {
  RunFieldCases([](SKCtlDialog* d) { return KCtlStock_PercentageAsScaleInput(d, 0, nullptr, -1, "Scale"); },
                {
                    {"one is a hundred percent", PutReal("Scale", 1.0), "100", "50", true, "{Scale=d:0.5;}"},
                    {"absent counts as one", nullptr, "100", nullptr, true, "{Scale=d:1;}"},
                    {"the sentinel shows nothing", PutReal("Scale", kKCtlNoNumber), "", "25", true,
                     "{Scale=d:0.25;}"},
                    {"four decimals shown, the number kept", PutReal("Scale", 0.123456), "12.3456", nullptr, true,
                     "{Scale=d:0.123456;}"},
                    {"four decimals typed", PutReal("Scale", 1.0), "100", "12.3456", true,
                     "{Scale=d:0.12345600000000001;}"},
                    {"comma", PutReal("Scale", 1.0), "100", "12,5", true, "{Scale=d:0.125;}"},
                    {"letters refused", PutReal("Scale", 1.0), "100", "abc", false, ""},
                    {"empty refused", PutReal("Scale", 1.0), "100", "", false, ""},
                });
}

// A fresh cabinet receives the advance export. It stays "{}", so the 2.0 loaded into the dialog is
// not carried over and the refused text "abc" writes nothing.
TEST_F(Stock, PercentageStoresNothingForANonNumber) {
  // Storing without verifying (an advance export) leaves the key alone.
  KCtlRun run("Scale");
  SKCtlElem* field = KCtlStock_PercentageAsScaleInput(run.dialog, 0, nullptr, -1, "Scale");
  KCtlStock_CancelButton(run.dialog);
  KCabPutDouble(run.Export(), "Scale", 2.0);
  SKCab* stored = KCabNewInner();
  PfScript script;
  script.Then([&] { KCtlFixture::Type(field, "abc"); });
  script.Then([&] {
    // Exports the current field contents without OK's verification.
    KCtlAdvanceExport(KCtlFixture::FrontInfo(), stored, 0);
    PfDriverPressEscape();
  });
  run.RunModal(script);
  EXPECT_EQ("{}", DumpKCab(stored));
  KCabDestroy(stored);
}

TEST_F(Stock, PageUnitFieldsShowTheDialogsUnitAndStorePoints) {
  // Unit 1 is inches, where 72 points make an inch: 72 shows "1", and "0.5" stores 36.
  AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{1}));  // inches
  // An integer entry of 36 is read as points too, showing 0.5 inch.
  RunFieldCases([](SKCtlDialog* d) { return KCtlStock_PageUnitInput(d, 0, nullptr, -1, "Gap"); },
                {
                    {"an inch", PutReal("Gap", 72.0), "1", "0.5", true, "{Gap=d:36;}"},
                    {"absent shows nothing", nullptr, "", "2", true, "{Gap=d:144;}"},
                    {"integer entry", PutInt("Gap", 36), "0.5", nullptr, true, "{Gap=d:36;}"},
                    {"refused", PutReal("Gap", 72.0), "1", "1 inch", false, ""},
                });
}

// One group of cases for each unit value. The shown text is in the preferred unit, but the cabinet
// always holds points. A suffix such as "pt", "in" or "mm" reads a typed number in that unit
// instead. For example, 42.5 pt is 42.5 / 72 × 25.4 = 14.99305 mm, shown as "14.993". Typing that
// same text back keeps exactly 42.5, while "15" stores 15 × 72 / 25.4 = 42.519685.
TEST_F(Stock, LengthFieldsShowTheUsersUnitAndKeepPointsInTheCabinet) {
  struct UnitCases {
    intptr_t units;
    std::vector<FieldCase> cases;
  };
  const UnitCases table[] = {
      {2,  // millimetres
       {
           {"ten millimetres show as 10", PutReal("Gap", 72.0 / 2.54), "10", nullptr, true,
            "{Gap=d:28.346456692913385;}"},
           {"typed in the unit", PutReal("Gap", 0), "0", "0.7", true, "{Gap=d:1.9842519685039375;}"},
           {"typed in points", PutReal("Gap", 0), "0", "18pt", true, "{Gap=d:18;}"},
           {"typed in inches", PutReal("Gap", 0), "0", "0.5 in", true, "{Gap=d:36;}"},
           {"points left as shown keep every decimal", PutReal("Gap", 42.5), "14.993", nullptr, true, "{Gap=d:42.5;}"},
           {"the shown text typed again is the same points", PutReal("Gap", 42.5), "14.993", "14.993", true,
            "{Gap=d:42.5;}"},
           {"another text is read", PutReal("Gap", 42.5), "14.993", "15", true, "{Gap=d:42.519685039370081;}"},
       }},
      {0,  // points
       {
           {"four decimals, not cut", PutReal("Gap", 72.0 * 15 / 25.4), "42.5197", nullptr, true,
            "{Gap=d:42.519685039370081;}"},
           {"typed in millimetres", PutReal("Gap", 0), "0", "10mm", true, "{Gap=d:28.346456692913389;}"},
       }},
      {3,  // centimetres
       {
           {"A4's width", PutReal("Gap", 595.2755905511812), "21", nullptr, true, "{Gap=d:595.27559055118115;}"},
           {"typed", PutReal("Gap", 0), "0", "1", true, "{Gap=d:28.346456692913389;}"},
       }},
      {4,  // picas count as points
       {
           {"a pica field shows points", PutReal("Gap", 12), "12", "24", true, "{Gap=d:24;}"},
       }},
  };
  // The preference is changed before each group's dialogs are built, since a dialog takes its unit
  // when it is made.
  for (const UnitCases& t : table) {
    SCOPED_TRACE(t.units);
    AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(t.units));
    RunFieldCases([](SKCtlDialog* d) { return KCtlStock_PageUnitInput(d, 0, nullptr, -1, "Gap"); }, t.cases);
  }
}

TEST_F(Stock, LengthListsShowTheUsersUnitWithItsDecimals) {
  AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{2}));
  auto list = [](const char* key, std::vector<double> v) {
    return [=](SKCab* c) { KCabPutDoubleArray(c, key, v.data(), (ASInt32)v.size()); };
  };
  RunFieldCases(
      [](SKCtlDialog* d) { return KCtlStock_PageUnitListInput(d, 0, nullptr, 0, 3, 200, "Gaps"); },
      {
          {"millimetres", list("Gaps", {72 / 2.54, 42.5197}), "10 15", "10 5mm", true, "{Gaps=s:28.3465 14.1732 ;}"},
      });
}

// The field is built while the preference is millimetres, and the preference is switched to inches
// during the run. The typed "10" still stores 10 mm = 28.3465 pt, not 720 pt.
TEST_F(Stock, ADialogKeepsItsUnitWhenThePreferenceChanges) {
  AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{2}));  // millimetres
  KCtlRun run("Units");
  SKCtlElem* unitText = nullptr;
  SKCtlElem* edit = nullptr;
  SKCtlElem* row = KCtlStock_PromptPageUnits(run.dialog, 0, nullptr, -1, "Margin", "Margin", &edit);
  // The row's third child is the text naming the unit, checked against the long name for unit 2.
  unitText = row->firstChild->nextSibling->nextSibling;
  KCtlStock_OkButton(run.dialog);
  KCabPutDouble(run.Export(), "Margin", 72.0);
  PfScript script;
  std::string shown, unitName;
  script.Then([&] {
    shown = KCtlFixture::TextOf(edit);
    unitName = KCtlFixture::TextOf(unitText);
    AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{1}));
    KCtlFixture::Type(edit, "10");
    PfDriverPressReturn();
  });
  ASSERT_EQ(1, run.RunModal(script));
  // 72 points shown in millimetres is 25.4.
  EXPECT_EQ("25.4", shown);
  EXPECT_EQ(std::string(PageSizeUnitLongString2(2)), unitName);
  EXPECT_NEAR(28.3465, KCabGetDouble(run.exportCab, "Margin", 0), 1e-4) << "still millimetres";
}

// In inches, "1,5" reads as 1.5 inch = 108 pt. With four stored values, only the first three are
// shown, and only those three are stored back.
TEST_F(Stock, PageUnitListsReadCommasAsDecimalPoints) {
  AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{1}));
  auto list = [](const char* key, std::vector<double> v) {
    return [=](SKCab* c) { KCabPutDoubleArray(c, key, v.data(), (ASInt32)v.size()); };
  };
  RunFieldCases([](SKCtlDialog* d) { return KCtlStock_PageUnitListInput(d, 0, nullptr, 0, 3, 200, "Gaps"); },
                {
                    {"two values", list("Gaps", {72, 144}), "1 2", "1,5 2", true, "{Gaps=s:108 144 ;}"},
                    {"three at most are shown", list("Gaps", {72, 144, 216, 288}), "1 2 3", nullptr, true,
                     "{Gaps=s:72 144 216 ;}"},
                    {"not a list", list("Gaps", {72}), "1", "one", false, ""},
                });
}

// A plain integer, with or without surrounding blanks, is stored as i. A word or expression is
// stored as s. Twelve digits are stored as s because the value exceeds 32 bits. A range, an
// unknown word, or an empty field is refused on OK.
TEST_F(Stock, PageRangeFieldsStoreNumbersOrTexts) {
  RunFieldCases([](SKCtlDialog* d) { return KCtlStock_PageRangeIntOrStringInput(d, 0, nullptr, -1, "From"); },
                {
                    {"a number", PutInt("From", 4), "4", "3", true, "{From=i:3;}"},
                    {"absent shows one", nullptr, "1", nullptr, true, "{From=i:1;}"},
                    {"a word", PutStr("From", "last"), "last", "last - 2", true, "{From=s:last - 2;}"},
                    {"blanks around a number", PutInt("From", 1), "1", " 12 ", true, "{From=i:12;}"},
                    // Too large for 32 bits: kept as text, never wrapped into another number.
                    {"twelve digits", PutInt("From", 1), "1", "999999999999", true, "{From=s:999999999999;}"},
                    {"a range is no single page", PutInt("From", 1), "1", "3-5", false, ""},
                    {"nonsense", PutInt("From", 1), "1", "first", false, ""},
                    {"empty", PutInt("From", 1), "1", "", false, ""},
                });
}

// An advance export skips verification, so "3-5", which OK refuses, is stored as raw text.
TEST_F(Stock, APageRangeTextIsStoredAsTextWithoutVerifying) {
  KCtlRun run("Range");
  SKCtlElem* field = KCtlStock_PageRangeIntOrStringInput(run.dialog, 0, nullptr, -1, "From");
  KCtlStock_CancelButton(run.dialog);
  run.Export();
  SKCab* stored = KCabNewInner();
  PfScript script;
  script.Then([&] { KCtlFixture::Type(field, "3-5"); });
  script.Then([&] {
    KCtlAdvanceExport(KCtlFixture::FrontInfo(), stored, 0);
    PfDriverPressEscape();
  });
  run.RunModal(script);
  EXPECT_EQ("{From=s:3-5;}", DumpKCab(stored));
  KCabDestroy(stored);
}

// The bounds 1 and 99 passed to the builder are inclusive: 12 passes, while 0 and 100 are refused.
TEST_F(Stock, PromptCountsBoundTheirIntegers) {
  SKCtlElem* edit = nullptr;
  // The builder returns the row, but the field under test is the edit element it reports through
  // the out pointer.
  Builder build = [&](SKCtlDialog* d) {
    KCtlStock_PromptPageCount(d, 0, nullptr, "Copies", "Copies", 1, 99, &edit);
    return edit;
  };
  RunFieldCases(build, {
                           {"inside", PutInt("Copies", 3), "3", "12", true, "{Copies=i:12;}"},
                           {"above", PutInt("Copies", 3), "3", "100", false, ""},
                           {"below", PutInt("Copies", 3), "3", "0", false, ""},
                       });
}

TEST_F(Stock, PromptRowsHoldLabelFieldAndTrailer) {
  KCtlRun run("Rows");
  SKCtlElem* edit = nullptr;
  // A label, an edit, a filler and a trailer text are built in that order. The row takes the flags
  // passed in.
  SKCtlElem* row = KCtlStock_PromptCount(run.dialog, 0x10, nullptr, "Count", "sheets", "N", 0, 9, &edit);
  // With an empty label and a null trailer, only the edit and the filler are built. A null out
  // pointer is accepted.
  SKCtlElem* bare = KCtlStock_PromptCount(run.dialog, 0, nullptr, "", nullptr, "M", 0, 9, nullptr);
  std::vector<ASInt32> types;
  for (SKCtlElem* e = row->firstChild; e; e = e->nextSibling) types.push_back(e->type);
  EXPECT_EQ((std::vector<ASInt32>{kKCtlStaticText, kKCtlEditText, kKCtlFiller, kKCtlStaticText}), types);
  EXPECT_EQ(0x10u, row->flags);
  EXPECT_EQ(48u, edit->flags & 0xFFFF);
  types.clear();
  for (SKCtlElem* e = bare->firstChild; e; e = e->nextSibling) types.push_back(e->type);
  EXPECT_EQ((std::vector<ASInt32>{kKCtlEditText, kKCtlFiller}), types);
}

// ---- Radio groups

// A dialog with an OK button; each step runs once the events the one before
// posted were handled, then Return confirms.
struct RadioRun {
  KCtlRun run{"Radios"};
  std::function<void()> act;
  std::vector<std::function<void()>> then;
  // OK is added and the export cabinet is created before the script runs. Return is always the
  // last step, so a normal run yields 1.
  ASInt32 Go() {
    KCtlStock_OkButton(run.dialog);
    run.Export();
    PfScript script;
    if (act) script.Then(act);
    for (auto& step : then) script.Then(step);
    script.Then([] { PfDriverPressReturn(); });
    return run.RunModal(script);
  }
};

TEST_F(Stock, EvenOddDefaultsToBothAndStoresTheChosenWord) {
  RadioRun r;
  // The dialog root becomes a group box carrying the passed flags, and the returned row is a plain
  // container. With nothing loaded, "Both" is stored.
  SKCtlElem* row = KCtlStock_EvenOdd(r.run.dialog, 0x10, nullptr, "EvenOdd");
  EXPECT_EQ(kKCtlGroupBox, r.run.dialog->root->type);
  EXPECT_EQ(0x10u, r.run.dialog->root->flags);
  EXPECT_EQ(kKCtlContainer, row->type);
  ASSERT_EQ(1, r.Go());
  EXPECT_EQ("Both", std::string(ASAtomGetString(KCabGetAtom(r.run.exportCab, "EvenOdd", ASAtomNull))));
  RadioRun r2;
  row = KCtlStock_EvenOdd(r2.run.dialog, 0, nullptr, "EvenOdd");
  // The row's third child is the radio that stores "Even".
  SKCtlElem* even = row->firstChild->nextSibling->nextSibling;
  r2.act = [&] { KCtlFixture::Click(even); };
  ASSERT_EQ(1, r2.Go());
  EXPECT_EQ("Even", std::string(ASAtomGetString(KCabGetAtom(r2.run.exportCab, "EvenOdd", ASAtomNull))));
}

// A loaded Edge atom checks the matching radio, and its label comes from the message table. The
// fourth child of the direction group is the button that stores "Right".
TEST_F(Stock, EdgeAndDirectionGroupsLoadAndStoreTheirAtoms) {
  RadioRun r;
  KCtlStock_EdgeRadioOnly(r.run.dialog, nullptr, "Edge");
  SKCtlElem* dir = KCtlStock_DirectionRadioOnly(r.run.dialog, nullptr, "Direction");
  KCabPutAtom(r.run.Export(), "Edge", ASAtomFromString("Left"));
  std::string edgeShown;
  r.act = [&] {
    // Driver items are found by key, using the form "key=value" for a radio.
    edgeShown = PfText(KCtlFixture::Front(), PfDriverItemByKey(KCtlFixture::Front(), "Edge=Left"));
    EXPECT_EQ(1, PfDriverGetValue(KCtlFixture::Front(), PfDriverItemByKey(KCtlFixture::Front(), "Edge=Left")));
    KCtlFixture::Click(dir->firstChild->nextSibling->nextSibling->nextSibling);
  };
  ASSERT_EQ(1, r.Go());
  EXPECT_EQ(Msg("common.edge.left"), edgeShown);
  EXPECT_EQ("{Direction=a:Right;Edge=a:Left;}", DumpKCab(r.run.exportCab));
}

// The grid lists buttons row by row. Six drops the middle row, and reverse puts the bottom row
// first. The callback counts only checked triggers: TL is checked at start, and clicking the last
// button adds one more, for 2 in all.
TEST_F(Stock, AlignmentGridsOfSixAndNine) {
  struct Case {
    bool sixOnly;
    bool reverse;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {true, false, {"TL", "TC", "TR", "BL", "BC", "BR"}},
      {false, false, {"TL", "TC", "TR", "L", "C", "R", "BL", "BC", "BR"}},
      {false, true, {"BL", "BC", "BR", "L", "C", "R", "TL", "TC", "TR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.front() + std::to_string(c.order.size()));
    int checkedCalls = 0;
    RadioRun r;
    SKCtlElem* grid = KCtlStock_Align6Or9RadioOnly(
        r.run.dialog, nullptr, "SheetAlign", c.sixOnly, c.reverse,
        [](SMacDialogInfo*, ASInt32, ASInt32 trigger, void* user) -> ASInt32 {
          if (trigger == kKCtlTriggerChecked) ++*static_cast<int*>(user);
          return 0;
        },
        &checkedCalls);
    std::vector<std::string> order;
    // All buttons share one list of names, with one name per button, and only the BL button
    // carries the ownership flag for it.
    SKCab* shared = grid->firstChild->itemList;
    for (SKCtlElem* e = grid->firstChild; e; e = e->nextSibling) {
      // Each button's param1 holds the atom it stores when checked.
      order.push_back(ASAtomGetString((ASAtom)e->exportRec->param1));
      EXPECT_EQ(shared, e->itemList) << "one list of names for every button";
      EXPECT_EQ(order.back() == "BL", (e->flags & kKCtlFlagOwnsItemList) != 0);
    }
    EXPECT_EQ(c.order, order);
    ASInt32 names = 0;
    // Returning 1 from the visitor keeps the walk going, so every name is counted.
    KCtlForEachListItem(shared, [](SKCab*, void* n) -> ASBool { return ++*static_cast<ASInt32*>(n), 1; }, &names);
    EXPECT_EQ((ASInt32)c.order.size(), names);
    SKCtlElem* last = grid->firstChild;
    while (last->nextSibling) last = last->nextSibling;
    r.act = [&] { KCtlFixture::Click(last); };
    ASSERT_EQ(1, r.Go());
    EXPECT_EQ(c.order.back(), ASAtomGetString(KCabGetAtom(r.run.exportCab, "SheetAlign", ASAtomNull)));
    EXPECT_EQ(2, checkedCalls) << "TL checked at start, then the click";
  }
}

// ---- Folder chooser

TEST_F(Stock, TheFolderChooserShowsWhatTheUserChose) {
  // The stubbed chooser returns this queued answer on its next call. The prompt and the starting
  // path it was given are recorded for the checks below.
  PfChooseFolderQueueAnswer("/home/user/Jobs");
  RadioRun r;
  SKCtlElem* path = KCtlStock_Directory(r.run.dialog, 0, nullptr, "Folder:", "Choose the folder", "Folder", -1);
  // The stored path fills the field and becomes the chooser's starting folder.
  KCabPutStringCopy(r.run.Export(), "Folder", "/tmp");
  r.act = [&] { PfDriverPressButton(KCtlFixture::Front(), Msg("common.button.browse").c_str()); };
  ASSERT_EQ(1, r.Go());
  EXPECT_STREQ("Choose the folder", PfChooseFolderLastPrompt());
  EXPECT_STREQ("/tmp", PfChooseFolderLastStart()) << "the shown path is where the user begins";
  EXPECT_EQ("/home/user/Jobs", std::string(KCabGetString(r.run.exportCab, "Folder")));
  // The path element's width is fixed at 400.
  EXPECT_EQ(400, path->forcedWidth);
}

TEST_F(Stock, ACancelledFolderChoiceLeavesThePath) {
  // A null answer stands for a cancelled choice, which leaves the loaded path as it was.
  PfChooseFolderQueueAnswer(nullptr);
  RadioRun r;
  KCtlStock_Directory(r.run.dialog, 0, nullptr, nullptr, "Choose", "Folder", -1);
  KCabPutStringCopy(r.run.Export(), "Folder", "/tmp/old");
  r.act = [&] { PfDriverPressButton(KCtlFixture::Front(), Msg("common.button.browse").c_str()); };
  ASSERT_EQ(1, r.Go());
  EXPECT_EQ("/tmp/old", std::string(KCabGetString(r.run.exportCab, "Folder")));
}

// ---- Interactive runs

TEST_F(Stock, ElementsHideOrDisableInRunsThatAreNotInteractive) {
  // An absent "Interactive" key counts as interactive. Only an explicit false hides a and disables
  // b.
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive);
    KCtlRun run("Interactive");
    SKCtlElem* a = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Hidden unless", nullptr);
    SKCtlElem* b = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Disabled unless", nullptr);
    KCtlStock_SetElemHiddenUnlessInteractive(run.dialog, a);
    KCtlStock_SetElemDisabledUnlessInteractive(run.dialog, b);
    KCtlStock_SetElemDisabledUnlessPlugin(run.dialog, b);
    KCtlStock_CancelButton(run.dialog);
    // The data is created by hand so "Interactive" can be set in its own cabinet before the dialog
    // opens, and the modal is then run directly from that data.
    run.data = KCtlCreateData(run.dialog);
    if (!interactive) KCabPutBool(run.data->ownCab, "Interactive", 0);
    PfScript script;
    bool shown = false, enabled = false;
    script.Then([&] {
      shown = PfDriverIsVisible(KCtlFixture::Front(), KCtlFixture::ItemOf(a));
      enabled = PfDriverIsEnabled(KCtlFixture::Front(), KCtlFixture::ItemOf(b));
      PfDriverPressEscape();
    });
    KCtlPlatformTestModal(run.data, nullptr);
    EXPECT_EQ(interactive, shown);
    EXPECT_EQ(interactive, enabled);
  }
}

// ---- Page scope, first form

struct ScopeCase {
  const char* name;
  // As the cases show: 1 makes AllDoc the default and 2 makes SubDoc the default, with 1 winning
  // when both are set. 8 drops CurrentPage and 16 drops AllDoc.
  ASInt32 flags;
  std::vector<std::string> radios;  // in order
  // Read through KCabKnown so an absent key compares as "".
  const char* stored;               // the scope stored on OK, "" for none
};

TEST_F(Stock, PageScopeBuildsItsButtonsAndDefault) {
  const ScopeCase cases[] = {
      {"plain", 0, {"CurrentPage", "AllDoc", "SubDoc"}, "CurrentPage"},
      {"whole file", 1, {"CurrentPage", "AllDoc", "SubDoc"}, "AllDoc"},
      {"range", 2, {"CurrentPage", "AllDoc", "SubDoc"}, "SubDoc"},
      {"whole file wins", 3, {"CurrentPage", "AllDoc", "SubDoc"}, "AllDoc"},
      {"no current page", 8, {"AllDoc", "SubDoc"}, "AllDoc"},
      {"no current page, range", 10, {"AllDoc", "SubDoc"}, "SubDoc"},
      // A default whose button is not there gives way to the first one built.
      {"neither", 8 | 16, {"SubDoc"}, "SubDoc"},
      {"whole file without its button", 1 | 16, {"CurrentPage", "SubDoc"}, "CurrentPage"},
      {"no whole file", 16, {"CurrentPage", "SubDoc"}, "CurrentPage"},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RadioRun r;
    SKCtlElem* of = nullptr;
    // 12 is the page count, which produces the "of" text. kKCtlScopeNoEvenOdd leaves the even/odd
    // choice out of these groups.
    SKCtlElem* group = KCtlStock_PageScope1(r.run.dialog, 0, nullptr, 12, 0, 0, c.flags | kKCtlScopeNoEvenOdd,
                                            "Scope", "From", "To", "EvenOdd", &of);
    std::vector<std::string> radios;
    for (SKCtlElem* e = group->firstChild; e; e = e->nextSibling)
      if (e->type == kKCtlRadioButton) radios.push_back(ASAtomGetString((ASAtom)e->exportRec->param1));
    EXPECT_EQ(c.radios, radios);
    ASSERT_NE(nullptr, of);
    ASSERT_EQ(1, r.Go());
    const char* stored = KCabKnown(r.run.exportCab, "Scope")
                             ? ASAtomGetString(KCabGetAtom(r.run.exportCab, "Scope", ASAtomNull))
                             : "";
    EXPECT_STREQ(c.stored, stored);
  }
}

// Until SubDoc is checked, the From field is disabled but visible. Checking SubDoc enables From
// and moves keyboard focus to it. "3" is stored as an integer, and "last" is stored as text.
TEST_F(Stock, PageScopeRangeButtonEnablesAndFocusesItsFields) {
  RadioRun r;
  SKCtlElem* of = nullptr;
  SKCtlElem* group =
      KCtlStock_PageScope1(r.run.dialog, 0, nullptr, 12, 0, 0, 0, "Scope", "From", "To", "EvenOdd", &of);
  EXPECT_EQ(kKCtlGroupBox, group->type);
  EXPECT_EQ(Msg("common.scope.grouptitle"), group->text);
  SKCtlElem* sub = nullptr;
  SKCtlElem* from = nullptr;
  for (SKCtlElem* e = group->firstChild; e; e = e->nextSibling) {
    if (e->type == kKCtlRadioButton && ASAtomGetString((ASAtom)e->exportRec->param1) == std::string("SubDoc")) sub = e;
    if (!from && e->type == kKCtlEditText) from = e;
  }
  ASSERT_TRUE(sub && from);
  // Every flag starts at the opposite of its expected value, so a step that never ran fails the
  // checks.
  bool enabledBefore = true, visibleBefore = false, enabledAfter = false, focused = false;
  std::string ofText;
  r.act = [&] {
    // A disabled edit field stays on the screen, greyed.
    visibleBefore = PfDriverIsVisible(KCtlFixture::Front(), KCtlFixture::ItemOf(from));
    enabledBefore = PfDriverIsEnabled(KCtlFixture::Front(), KCtlFixture::ItemOf(from));
    ofText = KCtlFixture::TextOf(of);
    KCtlFixture::Click(sub);
  };
  // Runs only after the click's events were handled, so the enabling and focus change are already
  // visible.
  r.then.push_back([&] {
    enabledAfter = PfDriverIsVisible(KCtlFixture::Front(), KCtlFixture::ItemOf(from)) &&
                   PfDriverIsEnabled(KCtlFixture::Front(), KCtlFixture::ItemOf(from));
    focused = PfGetDialogKeyboardFocusItem(KCtlFixture::Front()) == KCtlFixture::ItemOf(from);
    KCtlFixture::Type(from, "3");
    PfDriverTypeText(KCtlFixture::Front(), PfDriverItemByKey(KCtlFixture::Front(), "To"), "last", true);
  });
  ASSERT_EQ(1, r.Go());
  EXPECT_TRUE(visibleBefore);
  EXPECT_FALSE(enabledBefore);
  EXPECT_TRUE(enabledAfter);
  EXPECT_TRUE(focused);
  char expected[64];
  // The "of" text is the message's format string filled with the page count.
  std::snprintf(expected, sizeof expected, Msg("common.scope.page.of").c_str(), 12);
  EXPECT_EQ(expected, ofText);
  // EvenOdd is stored as "Both" because this group keeps its even/odd choice.
  EXPECT_EQ("{EvenOdd=a:Both;From=i:3;Scope=a:SubDoc;To=s:last;}", DumpKCab(r.run.exportCab));
}

TEST_F(Stock, PageScopeWithoutAPageCountHasNoOfText) {
  KCtlRun run("Scope");
  // A non-null start proves that the builder writes null when there is no page count.
  SKCtlElem* of = reinterpret_cast<SKCtlElem*>(1);
  // A zero page count gives no "of" text, and kKCtlScopeNoGroupBox makes the root a plain
  // container.
  KCtlStock_PageScope1(run.dialog, 0, nullptr, 0, 0, 0, kKCtlScopeNoGroupBox, "Scope", "From", "To", "EO", &of);
  EXPECT_EQ(nullptr, of);
  EXPECT_EQ(kKCtlContainer, run.dialog->root->type);
}

// ---- Tab strips

SKCab* Tabs(std::initializer_list<std::pair<const char*, bool>> tabs) {
  // Each tab is an inner cabinet holding S as its label, E as its atom, and an optional D marking
  // it as the default. Tabs are appended under the empty key, in order.
  SKCab* entries = KCabNewInner();
  for (auto [name, isDefault] : tabs) {
    SKCab* t = KCabNewInner();
    KCabPutStringCopy(t, "S", name);
    KCabPutAtom(t, "E", ASAtomFromString(name));
    if (isDefault) KCabPutBool(t, "D", 1);
    KCabPutCab(entries, "", t);
  }
  return entries;
}

TEST_F(Stock, TabStripsCheckTheirDefaultAndDrawAGreyLineBetweenTabs) {
  RadioRun r;
  SKCtlElem* row = nullptr;
  // With no default given, the first tab starts checked. The returned id addresses this strip in
  // the calls that follow.
  ASInt32 id = KCtlStockTabCreate(r.run.dialog, nullptr, Tabs({{"Layout", false}, {"Marks", false}, {"Paper", false}}),
                                  nullptr, "Tab", &row);
  // Element 300 starts hidden and is shown only while the Marks tab is selected, through the
  // action set on the next line.
  SKCtlElem* target = KCtlAddNewElement(r.run.dialog, kKCtlCheckBox, kKCtlFlagHidden, 300, "Marks only", nullptr);
  (void)target;
  KCtlStockTabSetActionId(r.run.dialog, id, ASAtomFromString("Marks"), kKCtlActionShow, 300);
  // Returns the tab element for an atom, or null for an atom that names no tab.
  SKCtlElem* marks = KCtlStockTabGetElemForAction(r.run.dialog, id, ASAtomFromString("Marks"));
  ASSERT_NE(nullptr, marks);
  EXPECT_EQ(nullptr, KCtlStockTabGetElemForAction(r.run.dialog, id, ASAtomFromString("Nothing")));
  EXPECT_EQ(marks, row->firstChild->nextSibling);
  // Flags are compared with kKCtlFlagOwnsKey masked out, so only the remaining bits must match.
  EXPECT_EQ(0x400510u, row->firstChild->flags & ~(ASUns32)kKCtlFlagOwnsKey) << "no default given: the first tab";
  EXPECT_EQ(0x400100u, row->firstChild->nextSibling->nextSibling->flags & ~(ASUns32)kKCtlFlagOwnsKey);
  bool hiddenFirst = false, shownAfter = false;
  int greyLines = 0;
  r.act = [&] {
    PfDialogRef d = KCtlFixture::Front();
    hiddenFirst = !PfDriverIsVisible(d, KCtlFixture::ItemOfId(300));
    KCtlFixture::Click(marks);
  };
  r.then.push_back([&] {
    PfDialogRef d = KCtlFixture::Front();
    shownAfter = PfDriverIsVisible(d, KCtlFixture::ItemOfId(300));
    PfWindowRef w = PfGetDialogWindow(d);
    // Clearing first leaves only this redraw's operations, so the line count does not include the
    // dialog's earlier paints.
    PfDrawClear(w);
    PfDrawDialog(d);
    for (int32_t k = 0; k < PfDrawOpCount(w); ++k) {
      const PfDrawOp* op = PfDrawOpAt(w, k);
      // Counts horizontal lines drawn with red 0xCCCC, the grey the strip uses between tabs.
      if (op->kind == kPfDrawLine && op->pen.color.red == 0xCCCC && op->from.v == op->to.v) ++greyLines;
    }
  });
  ASSERT_EQ(1, r.Go());
  EXPECT_TRUE(hiddenFirst);
  EXPECT_TRUE(shownAfter);
  EXPECT_EQ(8, greyLines) << "four segments around three tabs, each two lines";
  EXPECT_EQ("Marks", std::string(ASAtomGetString(KCabGetAtom(r.run.exportCab, "Tab", ASAtomNull))));
}

TEST_F(Stock, ADefaultTabWinsOverTheFirst) {
  RadioRun r;
  SKCtlElem* row = nullptr;
  KCtlStockTabCreate(r.run.dialog, nullptr, Tabs({{"One", false}, {"Two", true}}), nullptr, "Tab", &row);
  // The second tab carries D, so the first tab is not checked, and the default tab's atom is what
  // OK stores.
  EXPECT_EQ(0u, row->firstChild->flags & kKCtlFlagChecked);
  ASSERT_EQ(1, r.Go());
  EXPECT_EQ("Two", std::string(ASAtomGetString(KCabGetAtom(r.run.exportCab, "Tab", ASAtomNull))));
}

// ---- Information line

TEST_F(Stock, InformationLinesTrimLongTextsAndHideEmptyOnes) {
  RadioRun r;
  SKCtlElem* info = KCtlAddNewElement(r.run.dialog, kKCtlContainer, 0, -1, nullptr, nullptr);
  SKCtlElem* inner = KCtlAddNewElement(r.run.dialog, kKCtlContainer, 0, -1, nullptr, info);
  // The text is forced to a width of 200, so the 2000-character text must be shortened on screen.
  SKCtlElem* text = KCtlForceElementSize(200, 0, KCtlAddNewElement(r.run.dialog, kKCtlStaticText, 0, -1, "x", inner));
  std::string longText(2000, 'a');
  std::string shown, tip;
  bool visibleAfterEmpty = true;
  r.act = [&] {
    SMacDialogInfo* d = KCtlFixture::FrontInfo();
    KCtlInfoElementSetInfoText(d, info, longText.c_str(), nullptr, 0);
    shown = KCtlFixture::TextOf(text);
    // The tooltip keeps the full text even when the shown text is shortened.
    tip = KCtlGetTooltipForElem(KCtlFixture::FrontData(), text);
    SKCab* desc = KCabNewInner();
    KCabPutStringCopy(desc, "0", "first");
    KCabPutStringCopy(desc, "1", "second");
    // Key "2" is missing, so the walk stops after "1" and "3" is never read.
    KCabPutStringCopy(desc, "3", "skipped");
    KCtlInfoElementSetTextFromDescCab(d, info, desc);
    // Entries are joined with a space on screen and with a newline in the tooltip, which sits on
    // the inner container.
    EXPECT_EQ("first second", KCtlFixture::TextOf(text));
    EXPECT_STREQ("first\nsecond", KCtlGetTooltipForElem(KCtlFixture::FrontData(), inner));
    KCabDestroy(desc);
    // An empty text hides the line instead of showing a blank.
    KCtlInfoElementSetInfoText(d, info, "", nullptr, 0);
    visibleAfterEmpty = PfDriverIsVisible(KCtlFixture::Front(), KCtlFixture::ItemOf(text));
  };
  ASSERT_EQ(1, r.Go());
  EXPECT_LT(shown.size(), 200u);
  EXPECT_NE(std::string::npos, shown.find("...")) << shown;
  EXPECT_EQ(longText, tip) << "the tooltip holds the whole text";
  EXPECT_FALSE(visibleAfterEmpty);
}

}  // namespace

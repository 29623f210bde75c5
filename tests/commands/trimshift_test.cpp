// The trim-and-shift command's front end: its definition and describer, the
// creep assistant's arithmetic, and the wizard driven step by step through
// the dialog driver as a user would, with the checks that keep a step open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/TrimShiftCmd.h"
#include "foundation/Atom.h"
#include "foundation/KCabDump.h"
#include "frame/CmdColl.h"
#include "host/AV.h"
#include "host/PD.h"
#include "kctl/KCtlStock.h"
#include "kctl/PageSizeElem.h"
#include "kctl/KCtlHarness.h"
#include "support/EnglishMessages.h"
#include "support/TestPageSizes.h"
#include "commands/Prefs.h"

namespace {

using namespace kvtest;

// Expected texts are looked up by message key in the loaded English table, so the tests follow the
// table rather than fixed wording.
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }

// The description lines of params, in order.
std::vector<std::string> Describe(SKCab* params) {
  // Calls the describer with no command. Its lines sit under numeric keys 0, 1, 2 and so on, and
  // reading stops at the first missing key. The returned cabinet is destroyed here, so only copies
  // of the strings survive.
  SKCab* lines = CmdMgrTrimAndShiftDescriber(nullptr, params);
  std::vector<std::string> out;
  for (long n = 0; KCabKnownNumKey(lines, n); ++n) out.push_back(KCabGetStringNumKey(lines, n));
  KCabDestroy(lines);
  return out;
}

class TrimShiftEnv : public ::testing::Test {
 protected:
  // The English messages are loaded once for the whole suite. If loading fails, the assertion
  // stops the setup.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadEnglishMessages()); }
};

// ---- Definition

class TrimShiftDefinition : public TrimShiftEnv {};

TEST_F(TrimShiftDefinition, CarriesTheEngineCallbacksDefaultsAndProcedures) {
  // A new definition cabinet is built on each call and destroyed at the end of the test.
  SKCab* c = NewCmdMgrForTrimAndShift();
  EXPECT_EQ(Atom("TrimAndShift"), KCabGetAtom(c, "Key", ASAtomNull));
  EXPECT_EQ(Msg("impmenu1.cmd.shiftandtrim"), KCabGetString(c, "Name"));
  EXPECT_EQ(1, KCabGetInt(c, "Version", 0));
  EXPECT_TRUE(KCabGetBool(c, "Control:Props:CanHandleAToA", 0));
  EXPECT_EQ(Msg("pagemg.6.status.trimshift"), KCabGetString(c, "Control:Props:StatusTitle"));
  // All five engine callbacks must be stored with the callback type. A missing one fails and names
  // its key.
  for (const char* key : {"Control:Start", "Control:PerPage", "Control:Finish", "Control:CheckSource", "Control:Cancelled"})
    EXPECT_NE(nullptr, KCabGetFunctionPointerNamedType(c, key, kProcManCallbackType)) << key;
  // The UI and the describer must be the very functions these tests call directly.
  EXPECT_EQ((KCabFunctionPointer)CmdMgrTrimAndShiftUI, KCabGetFunctionPointerNamedType(c, "UI", kCmdMgrUIProcType));
  EXPECT_EQ((KCabFunctionPointer)CmdMgrTrimAndShiftDescriber,
            KCabGetFunctionPointerNamedType(c, "Describer", kCmdMgrDescriberProcType));
  ASSERT_NE(nullptr, KCabGetString(c, "BatchGroup"));
  // The defaults, in the order the history shows them.
  EXPECT_EQ(
      "{CreepEvery=i:32;NewDoc=b:1;Normalise=a:No;Shift=a:None;ShiftDir=a:Up;ShiftFrom=d:0;ShiftTo=d:0;"
      "Trim=a:None;TrimBy=d:0;TrimEdge=a:Top;}",
      DumpKCab(KCabGetCab(c, "DefaultParams")));
  KCabDestroy(c);
}

// ---- Describer

struct DescribeCase {
  // set changes a copy of the defaults before they are described. A tail entry without a blank is
  // a message key; with a blank it is the expected text itself.
  const char* name;
  std::function<void(SKCab*)> set;
  std::vector<std::string> tail;  // the lines after the range lines: message keys, or texts (with blanks)
};
void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

class TrimShiftDescriber : public TrimShiftEnv, public ::testing::WithParamInterface<DescribeCase> {};

TEST_P(TrimShiftDescriber, Lines) {
  SKCab* none = KCabNewInner();
  // An empty cabinet describes the range lines and then exactly three more: trim, shift and
  // normalise. The absent NewDoc adds no line of its own. Whatever comes before these three is
  // taken as the range lines.
  const size_t rangeLines = Describe(none).size() - 3;  // trim, shift and normalise follow the range
  KCabDestroy(none);

  SKCab* c = NewCmdMgrForTrimAndShift();
  // A duplicate, because the definition that owns the defaults is destroyed on the next line.
  SKCab* params = KCabDup(KCabGetCab(c, "DefaultParams"));
  KCabDestroy(c);
  GetParam().set(params);
  std::vector<std::string> lines = Describe(params);
  KCabDestroy(params);
  // Makes sure the offset used below stays inside the lines.
  ASSERT_GE(lines.size(), rangeLines);
  std::vector<std::string> want;
  // A blank in the entry tells literal text apart from a message key.
  for (const std::string& t : GetParam().tail) want.push_back(t.find(' ') == std::string::npos ? Msg(t.c_str()) : t);
  EXPECT_EQ(want, std::vector<std::string>(lines.begin() + (long)rangeLines, lines.end()));
}

// Stores a word as an atom under key.
void Put(SKCab* p, const char* key, const char* word) { KCabPutAtom(p, key, Atom(word)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimShiftDescriber,
    ::testing::Values(
        DescribeCase{"Defaults", [](SKCab*) {}, {"common.desc.newdoc", "uiimp.5.2", "uiimp.5.6", "uiimp.5.10"}},
        DescribeCase{"SmallerLeftInPlace",
                     [](SKCab* p) {
                       // With NewDoc off, the new-document line drops out and the tail starts at
                       // the trim line.
                       KCabPutBool(p, "NewDoc", 0);
                       Put(p, "Trim", "Smaller");
                       Put(p, "TrimEdge", "Left");
                       // 12.5 prints as "12.5 points", with no rounding.
                       KCabPutDouble(p, "TrimBy", 12.5);
                     },
                     {"Trim the left edge by 12.5 points", "uiimp.5.6", "uiimp.5.10"}},
        DescribeCase{"BiggerBottomFixedDown",
                     [](SKCab* p) {
                       KCabRemove(p, "NewDoc");  // absent counts as false here
                       Put(p, "Trim", "Bigger");
                       Put(p, "TrimEdge", "Bottom");
                       KCabPutDouble(p, "TrimBy", 9);
                       // AcroFixed describes as a fixed move built from ShiftDir and ShiftFrom
                       // alone.
                       Put(p, "Shift", "AcroFixed");
                       Put(p, "ShiftDir", "Down");
                       KCabPutDouble(p, "ShiftFrom", 3.25);
                     },
                     {"Extend the bottom edge by 9 points", "Content moved down by 3.25 points", "uiimp.5.10"}},
        DescribeCase{"VariableAndFull",
                     [](SKCab* p) {
                       // A variable shift names both amounts: ShiftFrom for the first page and
                       // ShiftTo for the last.
                       Put(p, "Shift", "Variable");
                       Put(p, "ShiftDir", "Right");
                       KCabPutDouble(p, "ShiftFrom", 1);
                       KCabPutDouble(p, "ShiftTo", 7.5);
                       // Full normalise changes the last line from uiimp.5.10 to uiimp.5.11.
                       Put(p, "Normalise", "Full");
                     },
                     {"common.desc.newdoc", "uiimp.5.2",
                      "Content moved right by 1 point on the first page to 7.5 points on the last", "uiimp.5.11"}},
        DescribeCase{
            "Creep",
            [](SKCab* p) {
              // A creep line gives the group size from CreepEvery, ShiftFrom as the outermost
              // amount and ShiftTo as the innermost.
              Put(p, "Shift", "Creep");
              KCabPutInt(p, "CreepEvery", 16);
              KCabPutDouble(p, "ShiftFrom", 0);
              KCabPutDouble(p, "ShiftTo", -0.8);
            },
            {"common.desc.newdoc", "uiimp.5.2",
             "Creep made up for in groups of 16 pages: 0 points outermost, -0.8 points innermost", "uiimp.5.10"}},
        DescribeCase{
            "CreepEveryPageSaysOnePage",
            [](SKCab* p) {
              Put(p, "Shift", "Creep");
              // A count of 1 takes the singular "page".
              KCabPutInt(p, "CreepEvery", 1);
              KCabPutDouble(p, "ShiftFrom", 0);
              KCabPutDouble(p, "ShiftTo", -0.8);
            },
            {"common.desc.newdoc", "uiimp.5.2",
             "Creep made up for in groups of 1 page: 0 points outermost, -0.8 points innermost", "uiimp.5.10"}},
        DescribeCase{
            "OnePointSaysPoint",
            [](SKCab* p) {
              Put(p, "Trim", "Smaller");
              Put(p, "TrimEdge", "Top");
              // An amount of exactly 1 takes the singular "point" on both the trim line and the
              // shift line.
              KCabPutDouble(p, "TrimBy", 1);
              Put(p, "Shift", "AcroFixed");
              Put(p, "ShiftDir", "Left");
              KCabPutDouble(p, "ShiftFrom", 1);
            },
            {"common.desc.newdoc", "Trim the top edge by 1 point", "Content moved left by 1 point", "uiimp.5.10"}},
        // A negative count is the whole document as one group, not a size.
        DescribeCase{"CreepWholeDocumentIsNoGroupSize",
                     [](SKCab* p) {
                       Put(p, "Shift", "Creep");
                       // The count of -4 shows as "amounts for 4 pages", and -1 takes the singular
                       // "point".
                       KCabPutInt(p, "CreepEvery", -4);
                       KCabPutDouble(p, "ShiftFrom", 0);
                       KCabPutDouble(p, "ShiftTo", -1);
                     },
                     {"common.desc.newdoc", "uiimp.5.2",
                      "Creep made up for over the whole document as one group, scaled from amounts for 4 pages: "
                      "0 points outermost, -1 point innermost",
                      "uiimp.5.10"}},
        DescribeCase{"UnknownWordsReadAsNone",
                     [](SKCab* p) {
                       // Trim and shift words the describer does not know read like None.
                       // Normalise "No" gives the same line as the default.
                       Put(p, "Trim", "Sideways");
                       Put(p, "Shift", "Wobble");
                       Put(p, "Normalise", "No");
                     },
                     {"common.desc.newdoc", "uiimp.5.2", "uiimp.5.6", "uiimp.5.10"}}));

// A uniform trim describes as the text of uiimp.5.5 directly followed by the formatted fixed size.
// The size must be formatted while the test page sizes are installed, so Uninstall comes only
// after Describe.
TEST_F(TrimShiftEnv, UniformLineIsTheTextFollowedByTheSize) {
  TestPageSizes::Install();
  SKCab* p = KCabNewInner();
  Put(p, "Trim", "Uniform");
  STemplateInfo t{};
  t.blank = 1;
  // Width and height are in 16.16 fixed point: 300 << 16 is 300.
  t.width = 300 << 16;
  t.height = 400 << 16;
  ExportPageSizeFromTemplateInfo(p, "FixedSize", &t);
  char size[1000];
  ASSERT_TRUE(ExportedPageSizeFormat(p, "FixedSize", 1, size, sizeof size));
  std::vector<std::string> lines = Describe(p);
  KCabDestroy(p);
  TestPageSizes::Uninstall();
  ASSERT_GE(lines.size(), 3u);
  // Trim, shift and normalise are the last three lines, so the trim line is third from the end.
  EXPECT_EQ(Msg("uiimp.5.5") + size, lines[lines.size() - 3]);
}

TEST_F(TrimShiftEnv, DescriptionNumbersKeepTheirDecimalPointInAnyLocale) {
  // Either locale is enough, as both write decimals with a comma. Without them, the test is
  // skipped rather than failed.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no comma-decimal locale installed";
  SKCab* p = KCabNewInner();
  Put(p, "Shift", "Fixed");
  Put(p, "ShiftDir", "Up");
  KCabPutDouble(p, "ShiftFrom", 2.5);
  std::vector<std::string> lines = Describe(p);
  // The C locale is restored before any assertion can end the test, so later tests never run under
  // the comma locale.
  std::setlocale(LC_NUMERIC, "C");
  KCabDestroy(p);
  ASSERT_GE(lines.size(), 2u);
  // The shift line comes second from the end, before the normalise line.
  EXPECT_EQ("Content moved up by 2.5 points", lines[lines.size() - 2]);
}

// ---- Creep assistant arithmetic

struct ToAssistantCase {
  // hasEvery decides whether CreepEvery is written at all. The remaining fields are what the
  // assistant's cabinet must hold afterwards.
  const char* name;
  bool hasEvery;
  ASInt32 every;
  double from, to;
  bool whole, usePT;
  ASInt32 sig;
  double pt, ws;  // ws < 0: not written
  bool mim;
};
void PrintTo(const ToAssistantCase& c, std::ostream* os) { *os << c.name; }
class CreepToAssistant : public TrimShiftEnv, public ::testing::WithParamInterface<ToAssistantCase> {};

TEST_P(CreepToAssistant, Translates) {
  const ToAssistantCase& c = GetParam();
  SKCab* trim = KCabNewInner();
  SKCab* a = KCabNewInner();
  // Only cases with a count write CreepEvery. The absent case checks what the translation does
  // without it.
  if (c.hasEvery) KCabPutInt(trim, "CreepEvery", c.every);
  KCabPutDouble(trim, "ShiftFrom", c.from);
  KCabPutDouble(trim, "ShiftTo", c.to);
  TranslateTrimShiftParamsToCreepAssistantParams(trim, a);
  // The default 9 reads as true when the key is absent. An expected false therefore needs the key
  // actually stored as false.
  EXPECT_EQ(c.whole, (bool)KCabGetBool(a, "UseWholeDoc", 9));
  EXPECT_EQ(c.usePT, (bool)KCabGetBool(a, "UsePT", 9));
  EXPECT_EQ(c.sig, KCabGetInt(a, "SigSize", 0));
  EXPECT_DOUBLE_EQ(c.pt, KCabGetDouble(a, "PT", -1));
  if (c.ws >= 0) {
    EXPECT_DOUBLE_EQ(c.ws, KCabGetDouble(a, "WS", -1));
  } else {
    // A negative ws means WS must not be written at all.
    EXPECT_FALSE(KCabKnown(a, "WS"));
  }
  EXPECT_EQ(c.mim, (bool)KCabGetBool(a, "MIM", 9));
  KCabDestroy(trim);
  KCabDestroy(a);
}

// The numbers fit PT = WS × 4 / count. For 16 pages and a 2 point shift, 2 × 4 / 16 = 0.5. For 8
// pages, moving from -1 to 3 gives WS 4 and PT 2, with MIM on because the inner shift is larger.
// With a count of 0 or -8 the divisor is 1, so 0.5 gives 2 and 1 gives 4. Among these counts, only
// -4 and an absent count make the whole document.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreepToAssistant,
    ::testing::Values(
        ToAssistantCase{"Signatures16", true, 16, 2, 0, false, false, 16, 0.5, 2, false},
        ToAssistantCase{"WholeDocument", true, -4, 0, -3, true, true, 16, 3, -1, true},
        ToAssistantCase{"AbsentCountIsWholeDocument", false, 0, 1, 0, true, true, 16, 1, -1, false},
        ToAssistantCase{"ZeroCountDividesByOne", true, 0, 0.5, 0, false, false, 0, 2, 0.5, false},
        ToAssistantCase{"NegativeCountDividesByOne", true, -8, 1, 0, false, false, -8, 4, 1, false},
        ToAssistantCase{"InnerMovesWhenItsShiftIsLarger", true, 8, -1, 3, false, false, 8, 2, 4, true}));

// The amounts of a fixed or variable shift are no creep: the assistant opens
// on its own start, not on a sheet 36 points thick.
TEST_F(TrimShiftEnv, AnotherShiftsAmountsAreNoCreepForTheAssistant) {
  // Each shift that is not a creep opens the assistant on its own start: the whole document, a
  // thickness of 0.1 mm in points (0.1 × 72 / 25.4 ≈ 0.2835), and MIM on. The 36 points stored are
  // ignored.
  for (const char* shift : {"AcroFixed", "Variable", "None"}) {
    SCOPED_TRACE(shift);
    SKCab* trim = KCabNewInner();
    SKCab* a = KCabNewInner();
    Put(trim, "Shift", shift);
    KCabPutDouble(trim, "ShiftFrom", 36);
    KCabPutDouble(trim, "ShiftTo", 0);
    TranslateTrimShiftParamsToCreepAssistantParams(trim, a);
    EXPECT_TRUE(KCabGetBool(a, "UseWholeDoc", 0));
    EXPECT_TRUE(KCabGetBool(a, "UsePT", 0));
    EXPECT_NEAR(0.1 * 72 / 25.4, KCabGetDouble(a, "PT", -1), 1e-9);
    EXPECT_TRUE(KCabGetBool(a, "MIM", 0));
    KCabDestroy(trim);
    KCabDestroy(a);
  }
  // A creep's own amounts are read back as before.
  SKCab* trim = KCabNewInner();
  SKCab* a = KCabNewInner();
  Put(trim, "Shift", "Creep");
  KCabPutInt(trim, "CreepEvery", 16);
  KCabPutDouble(trim, "ShiftFrom", 0);
  KCabPutDouble(trim, "ShiftTo", -2);
  TranslateTrimShiftParamsToCreepAssistantParams(trim, a);
  EXPECT_DOUBLE_EQ(2, KCabGetDouble(a, "WS", -1));
  KCabDestroy(trim);
  KCabDestroy(a);
}

// internalError says whether the one internal-error alert is expected.
struct FromAssistantCase {
  const char* name;
  std::function<void(SKCab*)> set;
  ASInt32 every;
  double from, to;
  bool internalError;
};
void PrintTo(const FromAssistantCase& c, std::ostream* os) { *os << c.name; }
class CreepFromAssistant : public TrimShiftEnv, public ::testing::WithParamInterface<FromAssistantCase> {};

TEST_P(CreepFromAssistant, Translates) {
  const FromAssistantCase& c = GetParam();
  // Alerts are recorded instead of shown, so the test can read them afterwards. Recording stops at
  // the end of the test.
  AVAlertRecordStart();
  SKCab* a = KCabNewInner();
  SKCab* trim = KCabNewInner();
  // Shift starts as Fixed, so the test sees the translation switch it to Creep.
  Put(trim, "Shift", "Fixed");
  c.set(a);
  TranslateCreepAssistantParamsToTrimShiftParams(a, trim);
  EXPECT_EQ(Atom("Creep"), KCabGetAtom(trim, "Shift", ASAtomNull));
  // The default 12345 keeps an absent CreepEvery from matching any expected count.
  EXPECT_EQ(c.every, KCabGetInt(trim, "CreepEvery", 12345));
  EXPECT_NEAR(c.from, KCabGetDouble(trim, "ShiftFrom", -99), 1e-12);
  EXPECT_NEAR(c.to, KCabGetDouble(trim, "ShiftTo", -99), 1e-12);
  // In every case one of the two shifts is zero. The check picks that one and requires a positive
  // zero in it.
  EXPECT_FALSE(std::signbit(KCabGetDouble(trim, c.to == 0 ? "ShiftTo" : "ShiftFrom", -99)))
      << "a zero shift is written as 0, never -0";
  std::vector<std::string> seen;
  for (const AVAlertRecord& r : AVAlertRecorded()) seen.push_back(r.message);
  EXPECT_EQ(c.internalError ? std::vector<std::string>{"Internal error 1 in creep assistant"}
                            : std::vector<std::string>{},
            seen);
  AVAlertRecordStop();
  KCabDestroy(a);
  KCabDestroy(trim);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreepFromAssistant,
    ::testing::Values(
        FromAssistantCase{"Signatures32Thickness",
                          [](SKCab* a) {
                            KCabPutBool(a, "UseWholeDoc", 0);
                            KCabPutInt(a, "SigSize", 32);
                            KCabPutBool(a, "UsePT", 1);
                            // 32 pages make 8 sheets, and 0.1 per sheet gives 0.8. With MIM off,
                            // this lands in ShiftFrom, the outermost amount.
                            KCabPutDouble(a, "PT", 0.1);
                            KCabPutBool(a, "MIM", 0);
                          },
                          32, 0.8, 0, false},
        FromAssistantCase{"Signatures16TotalShift",
                          [](SKCab* a) {
                            KCabPutBool(a, "UseWholeDoc", 0);
                            KCabPutInt(a, "SigSize", 16);
                            KCabPutBool(a, "UsePT", 0);
                            // With UsePT off, the total WS of 2 goes unchanged into ShiftFrom.
                            KCabPutDouble(a, "WS", 2);
                            KCabPutBool(a, "MIM", 0);
                          },
                          16, 2, 0, false},
        FromAssistantCase{"WholeDocumentInnerMoves",
                          [](SKCab* a) {
                            KCabPutBool(a, "UseWholeDoc", 1);
                            KCabPutBool(a, "UsePT", 1);
                            // With MIM on, the whole document's thickness of 3 becomes ShiftTo -3
                            // at the innermost page, and the count becomes -4.
                            KCabPutDouble(a, "PT", 3);
                            KCabPutBool(a, "MIM", 1);
                          },
                          -4, 0, -3, false},
        FromAssistantCase{"EmptyIsWholeDocumentOfNothing", [](SKCab*) {}, -4, 0, 0, false},
        FromAssistantCase{"ThicknessWithoutSizeTakes16",
                          [](SKCab* a) {
                            KCabPutBool(a, "UseWholeDoc", 0);
                            // Without SigSize, 16 pages are taken, so 4 sheets × 0.25 = 1.
                            KCabPutDouble(a, "PT", 0.25);
                            KCabPutBool(a, "MIM", 0);
                          },
                          16, 1, 0, false},
        FromAssistantCase{"TotalShiftWithoutSizeTakes4",
                          [](SKCab* a) {
                            KCabPutBool(a, "UseWholeDoc", 0);
                            KCabPutBool(a, "UsePT", 0);
                            // Without SigSize the count is 4. With MIM absent, the 1.5 lands
                            // negated in ShiftTo.
                            KCabPutDouble(a, "WS", 1.5);
                          },
                          4, 0, -1.5, false},
        FromAssistantCase{"TotalShiftForTheWholeDocumentIsReported",
                          [](SKCab* a) {
                            KCabPutBool(a, "UseWholeDoc", 1);
                            KCabPutBool(a, "UsePT", 0);
                            // A total shift for the whole document raises the one alert, yet the 2
                            // is still written to ShiftFrom with the count -4.
                            KCabPutDouble(a, "WS", 2);
                            KCabPutBool(a, "MIM", 0);
                          },
                          -4, 2, 0, true}));

// Going to the assistant and back must keep the count and both shifts within 1e-9, for groups as
// well as for the whole document.
TEST_F(TrimShiftEnv, AssistantRoundTripKeepsTheShifts) {
  struct {
    ASInt32 every;
    double from, to;
  } cases[] = {{16, 2, 0}, {-4, 0, -3}, {32, 0, -0.8}, {8, 1.5, 0}};
  for (const auto& c : cases) {
    SKCab* trim = KCabNewInner();
    SKCab* a = KCabNewInner();
    KCabPutInt(trim, "CreepEvery", c.every);
    KCabPutDouble(trim, "ShiftFrom", c.from);
    KCabPutDouble(trim, "ShiftTo", c.to);
    TranslateTrimShiftParamsToCreepAssistantParams(trim, a);
    SKCab* back = KCabNewInner();
    TranslateCreepAssistantParamsToTrimShiftParams(a, back);
    EXPECT_EQ(c.every, KCabGetInt(back, "CreepEvery", 0)) << c.every;
    EXPECT_NEAR(c.from, KCabGetDouble(back, "ShiftFrom", -99), 1e-9) << c.every;
    EXPECT_NEAR(c.to, KCabGetDouble(back, "ShiftTo", -99), 1e-9) << c.every;
    KCabDestroy(trim);
    KCabDestroy(a);
    KCabDestroy(back);
  }
}

// ---- The wizard
//
// The driver posts a gesture's events; they are handled once the script step
// that posted them returns. A gesture that shows or hides what the next one
// needs therefore ends its step.

class TrimShiftWizard : public KCtlFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadEnglishMessages()); }
  // Each test starts from the definition's defaults in params, with the test page sizes installed
  // and page units set to points.
  void SetUp() override {
    KCtlFixture::SetUp();
    TestPageSizes::Install();
    AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{0}));  // points: typed is stored
    SKCab* c = NewCmdMgrForTrimAndShift();
    params = KCabDup(KCabGetCab(c, "DefaultParams"));
    KCabDestroy(c);
  }
  // Undoes SetUp in reverse order. The front document is closed only if a test opened one.
  void TearDown() override {
    KCabDestroy(params);
    if (view) AVDocClose(view, 1);
    TrimShiftTermDialogs();
    TestPageSizes::Uninstall();
    KCtlFixture::TearDown();
  }

  // A front document of n pages.
  void OpenFront(ASInt32 n) {
    // Adds n pages of 612 × 792 points, each inserted after the one before. Index -1 puts the
    // first page at the front. Each page is released once the document holds it.
    PDDoc doc = PDDocCreate();
    for (ASInt32 i = 0; i < n; ++i) PDPageRelease(PDDocCreatePage(doc, i - 1, ASFixedRect{0, 792 << 16, 612 << 16, 0}));
    view = AVDocOpenFromPDDoc(doc, nullptr);
  }

  static std::string Title() { return PfGetWindowTitleUTF8(PfGetDialogWindow(Front())); }
  // The helpers act on the front dialog. An ASSERT inside one ends only that helper, but the
  // failure still counts against the test.
  static void Press(const char* key) { ASSERT_TRUE(PfDriverPressButton(Front(), Msg(key).c_str())) << key; }
  static void ClickKey(const char* key) { ASSERT_TRUE(PfDriverClickItem(Front(), ItemOfKey(key), 0)) << key; }
  static void TypeKey(const char* key, const char* text) {
    ASSERT_TRUE(PfDriverTypeText(Front(), ItemOfKey(key), text, true)) << key;
  }
  // An unknown control id counts as not visible, rather than failing the test.
  static bool Visible(ASInt32 id) {
    SKCtlElem* e = KCtlPlatformGetElemFromControlId(FrontData(), id);
    return e && KCtlElemIsVisible(FrontData(), e);
  }
  static std::string TextOfId(ASInt32 id) { return PfText(Front(), ItemOfId(id)); }
  static int ValueOfKey(const char* key) { return PfDriverGetValue(Front(), ItemOfKey(key)); }

  // The messages of every alert recorded so far, in the order they came up.
  std::vector<std::string> Alerts() const {
    std::vector<std::string> out;
    for (const AVAlertRecord& r : AVAlertRecorded()) out.push_back(r.message);
    return out;
  }

  // Next on steps 1 and 2.
  static void ToStep3(PfScript& script) {
    script.Then([] { Press("common.button.next"); });
    script.Then([] { Press("common.button.next"); });
  }
  // Runs the whole wizard on params. It answers true only when Finish closes it, and params then
  // hold what the steps stored.
  ASBool Run() { return CmdMgrTrimAndShiftUI(nullptr, params); }

  SKCab* params = nullptr;
  AVDoc view = nullptr;
};

TEST_F(TrimShiftWizard, StepsGoForwardAndBackKeepingTheValues) {
  OpenFront(4);
  PfScript script;
  std::vector<std::string> titles;
  bool backDisabledOnStep1 = false;
  int newDocOnReturn = -1, smallerOnReturn = -1;
  std::string byOnReturn;
  // Step 1: Back must be disabled there. NewDoc is turned off to show it is still off on the way
  // back.
  script.Then([&] {
    titles.push_back(Title());
    backDisabledOnStep1 = !PfDriverIsEnabled(Front(), ItemOfId(kTrimShiftBackId));
    PfDriverSetChecked(Front(), ItemOfKey("NewDoc"), false);
    Press("common.button.next");
  });
  // Clicking Smaller shows the edge panel the next step uses, so the click ends its step.
  script.Then([&] {
    titles.push_back(Title());
    ClickKey("Trim=Smaller");
  });
  // Back from step 2 with the edge and the amount set, to see that both survive.
  script.Then([&] {
    ClickKey("TrimEdge=Left");
    TypeKey("TrimBy", "18");
    Press("common.button.back");
  });
  script.Then([&] {
    titles.push_back(Title());
    newDocOnReturn = ValueOfKey("NewDoc");
    Press("common.button.next");
  });
  // Returning to step 2, the choice and the typed text are both still there.
  script.Then([&] {
    smallerOnReturn = ValueOfKey("Trim=Smaller");
    byOnReturn = PfText(Front(), ItemOfKey("TrimBy"));
    Press("common.button.next");
  });
  script.Then([&] {
    titles.push_back(Title());
    ClickKey("Shift=Fixed");
  });
  script.Then([&] {
    ClickKey("ShiftDir=Right");
    TypeKey("ShiftFrom", "4.5");
    Press("common.button.finish");
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(0u, script.pending());
  EXPECT_TRUE(backDisabledOnStep1);
  EXPECT_EQ((std::vector<std::string>{Msg("dlg.trim1.title"), Msg("dlg.trim2.title"), Msg("dlg.trim1.title"),
                                      Msg("dlg.trim3.title")}),
            titles);
  EXPECT_EQ(0, newDocOnReturn);
  EXPECT_EQ(1, smallerOnReturn);
  EXPECT_EQ("18", byOnReturn);
  // The default 1 lets only a stored false pass.
  EXPECT_FALSE(KCabGetBool(params, "NewDoc", 1));
  EXPECT_EQ(Atom("Smaller"), KCabGetAtom(params, "Trim", ASAtomNull));
  EXPECT_EQ(Atom("Left"), KCabGetAtom(params, "TrimEdge", ASAtomNull));
  EXPECT_DOUBLE_EQ(18, KCabGetDouble(params, "TrimBy", 0));
  EXPECT_EQ(Atom("Fixed"), KCabGetAtom(params, "Shift", ASAtomNull));
  EXPECT_EQ(Atom("Right"), KCabGetAtom(params, "ShiftDir", ASAtomNull));
  EXPECT_DOUBLE_EQ(4.5, KCabGetDouble(params, "ShiftFrom", 0));
  // Requires must stay out, because this is no whole-document creep.
  EXPECT_FALSE(KCabKnown(params, "Requires"));
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TrimShiftWizard, CancelOnAnyStepAnswersFalse) {
  OpenFront(2);
  // A non-zero trim, so step 2's Next is not refused for a zero amount before Escape is reached.
  KCabPutAtom(params, "Trim", Atom("Smaller"));
  KCabPutDouble(params, "TrimBy", 1);
  for (int cancelAt = 0; cancelAt < 3; ++cancelAt) {
    PfScript script;
    for (int s = 0; s < cancelAt; ++s) script.Then([] { Press("common.button.next"); });
    script.Then([] { PfDriverPressEscape(); });
    EXPECT_FALSE(Run()) << cancelAt;
    // No steps pending means Escape was pressed on the step intended, not earlier.
    EXPECT_EQ(0u, script.pending());
  }
}

TEST_F(TrimShiftWizard, OptionsStoreNormaliseIntoTheParameters) {
  OpenFront(2);
  PfScript script;
  std::string optionsTitle, backOn;
  // The button with caption dlg.trim1.4 opens the options dialog from step 1.
  script.Then([] { Press("dlg.trim1.4"); });
  script.Then([&] {
    optionsTitle = Title();
    ClickKey("Normalise=Full");
    Press("common.button.ok");
  });
  script.Then([&] {
    backOn = Title();
    PfDriverPressEscape();
  });
  // The wizard is cancelled afterwards, yet the Normalise chosen in the options dialog is already
  // stored in params.
  EXPECT_FALSE(Run());
  EXPECT_EQ(Msg("dlg.trimoptions.title"), optionsTitle);
  EXPECT_EQ(Msg("dlg.trim1.title"), backOn);
  EXPECT_EQ(Atom("Full"), KCabGetAtom(params, "Normalise", ASAtomNull));
}

// Step 1's checks.
TEST_F(TrimShiftWizard, Step1RefusesNoPagesWhenInteractiveOnly) {
  // Interactive is left at its default here, and step 1 refuses with the no-pages alert and stays.
  PfScript script;  // no front document: no page to work on
  script.Then([] { Press("common.button.next"); });
  script.Then([] { PfDriverPressEscape(); });
  EXPECT_FALSE(Run());
  EXPECT_EQ(std::vector<std::string>{Msg("uiimp.5.willtrimnopages")}, Alerts());

  // The recorded alerts are cleared, and the script's earlier steps are all used up before the
  // second run.
  AVAlertClearRecorded();
  // With Interactive off, having no pages is no reason to stop: step 1 goes on to step 2 without
  // an alert.
  KCabPutBool(params, "Interactive", 0);
  std::string reached;
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    reached = Title();
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(Msg("dlg.trim2.title"), reached);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TrimShiftWizard, Step1RefusesTheCurrentPageIntoANewDocument) {
  OpenFront(3);
  // A current-page range into a new document (NewDoc is on by default) is refused with uiimp.5.1.
  // After NewDoc is turned off, Next goes on.
  KCabPutAtom(params, "Source:Range:RangeType", Atom("CurrentPage"));
  PfScript script;
  std::string after, inPlace;
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    after = Title();
    PfDriverSetChecked(Front(), ItemOfKey("NewDoc"), false);
    Press("common.button.next");
  });
  script.Then([&] {
    inPlace = Title();
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(Msg("dlg.trim1.title"), after);
  EXPECT_EQ(Msg("dlg.trim2.title"), inPlace) << "in place, the current page is fine";
  EXPECT_EQ(std::vector<std::string>{Msg("uiimp.5.1")}, Alerts());
}

TEST_F(TrimShiftWizard, Step1AsksBeforeCopyingMorePagesThanItChanges) {
  OpenFront(4);
  KCabPutAtom(params, "Source:Range:RangeType", Atom("SubDoc"));
  KCabPutInt(params, "Source:Range:From", 1);
  KCabPutInt(params, "Source:Range:To", 2);
  PfScript script;
  std::vector<std::string> titles;
  // Answers are used in the order they are queued. The first question gets no and step 1 stays;
  // the second gets yes and step 2 opens.
  AVAlertQueueAnswer(2);  // no: the step stays
  AVAlertQueueAnswer(1);  // yes: on to step 2
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    titles.push_back(Title());
    Press("common.button.next");
  });
  script.Then([&] {
    titles.push_back(Title());
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ((std::vector<std::string>{Msg("dlg.trim1.title"), Msg("dlg.trim2.title")}), titles);
  EXPECT_EQ((std::vector<std::string>{Msg("uiimp.5.confirm.copyprocesssubset"),
                                      Msg("uiimp.5.confirm.copyprocesssubset")}),
            Alerts());

  // Every page: nothing to ask.
  AVAlertClearRecorded();
  // With every page in the range there is no subset to copy, so no question is asked and nothing
  // needs queuing.
  KCabPutAtom(params, "Source:Range:RangeType", Atom("AllDoc"));
  script.Then([] { Press("common.button.next"); });
  script.Then([] { PfDriverPressEscape(); });
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Alerts().empty());
}

// Step 2's checks and panels, on the values the step loads.
struct Step2Case {
  const char* name;
  const char* trim;
  double by;
  bool edgePanel, sizePanel;
  const char* label;  // the wording of label 207 when the edge panel shows
  const char* error;  // null: Next goes on
};
void PrintTo(const Step2Case& c, std::ostream* os) { *os << c.name; }
class TrimShiftStep2 : public TrimShiftWizard, public ::testing::WithParamInterface<Step2Case> {};

TEST_P(TrimShiftStep2, PanelsAndCheck) {
  const Step2Case& c = GetParam();
  OpenFront(2);
  KCabPutAtom(params, "Trim", Atom(c.trim));
  KCabPutDouble(params, "TrimBy", c.by);
  // No fixed size is loaded.
  KCabRemove(params, "FixedSize");
  PfScript script;
  bool edge = false, size = false, stillOpen = false;
  std::string label;
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    edge = Visible(kTrimShiftEdgePanelId);
    size = Visible(kTrimShiftFixedSizePanelId);
    label = TextOfId(kTrimShiftTrimByLabelId);
    Press("common.button.next");
  });
  script.Then([&] {
    // The step counts as still open when step 2's title remains after Next.
    stillOpen = Title() == Msg("dlg.trim2.title");
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(c.edgePanel, edge);
  EXPECT_EQ(c.sizePanel, size);
  if (c.label) {
    EXPECT_EQ(Msg(c.label), label);
  }
  EXPECT_EQ(c.error != nullptr, stillOpen);
  EXPECT_EQ(c.error ? std::vector<std::string>{Msg(c.error)} : std::vector<std::string>{}, Alerts());
}

// A Smaller or Bigger trim of 0 is refused with uiimp.5.trimzero, and the label switches between
// trim and extend wording. None shows neither panel.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimShiftStep2,
    ::testing::Values(Step2Case{"None", "None", 0, false, false, nullptr, nullptr},
                      Step2Case{"Smaller", "Smaller", 5, true, false, "uiimp.5.trimby", nullptr},
                      Step2Case{"Bigger", "Bigger", 5, true, false, "uiimp.5.expandby", nullptr},
                      Step2Case{"SmallerByNothing", "Smaller", 0, true, false, "uiimp.5.trimby", "uiimp.5.trimzero"},
                      Step2Case{"BiggerByNothing", "Bigger", 0, true, false, "uiimp.5.expandby", "uiimp.5.trimzero"}));

// An amount outside its key's range is refused as its page is left, named
// by the field's label with the range in the unit typed: the page stays, the
// field is selected and nothing of the page is stored. A value remembered
// from an earlier run is held to the same range.
struct RangeCase {
  const char* name;
  const char* trim;
  const char* shift;
  double remembered;  // points, loaded into the field
  const char* typed;  // null: the remembered value stands
  const char* said;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
class TrimShiftRange : public TrimShiftWizard, public ::testing::WithParamInterface<RangeCase> {};

// A shift case reaches step 3 and presses Finish to check ShiftFrom. A trim case checks TrimBy by
// pressing Next on step 2.
TEST_P(TrimShiftRange, RefusedWhenThePageIsLeft) {
  const RangeCase& c = GetParam();
  OpenFront(2);
  KCabPutAtom(params, "Trim", Atom(c.trim));
  KCabPutAtom(params, "Shift", Atom(c.shift));
  // Any shift other than None makes ShiftFrom the checked field. Otherwise it is TrimBy.
  const bool shift = std::strcmp(c.shift, "None") != 0;
  const char* key = shift ? "ShiftFrom" : "TrimBy";
  KCabPutDouble(params, key, c.remembered);
  PfScript script;
  std::string stayed;
  bool fieldSelected = false;
  script.Then([] { Press("common.button.next"); });
  if (shift) script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    // With nothing typed, the value loaded from params is the one checked.
    if (c.typed) TypeKey(key, c.typed);
    Press(shift ? "common.button.finish" : "common.button.next");
  });
  script.Then([&] {
    stayed = Title();
    fieldSelected = PfGetDialogKeyboardFocusItem(Front()) == ItemOfKey(key);
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(0u, script.pending());
  EXPECT_EQ(Msg(shift ? "dlg.trim3.title" : "dlg.trim2.title"), stayed);
  EXPECT_TRUE(fieldSelected);
  EXPECT_EQ(std::vector<std::string>{c.said}, Alerts());
  // The refused page stores nothing, so the remembered amount is still in params.
  EXPECT_DOUBLE_EQ(c.remembered, KCabGetDouble(params, key, 0));
}

// The limits in points convert to the unit typed. 14400 pt / 72 × 25.4 = 5080 mm, and 14400 / 72 =
// 200 in, so 201in is over. A bare number is in points, the dialog's unit here.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimShiftRange,
    ::testing::Values(
        RangeCase{"TypedInMillimetres", "Smaller", "None", 5, "-5mm",
                  "\"Trim by\" takes a length from 0 to 5080 mm (0 to 14400 pt), not -5mm: type one in that range."},
        RangeCase{"TypedInTheDialogsUnit", "Bigger", "None", 5, "-1",
                  "\"Extend by\" takes a length from 0 to 14400 pt, not -1: type one in that range."},
        RangeCase{"RememberedFromAnEarlierRun", "Smaller", "None", -14.1732, nullptr,
                  "\"Trim by\" takes a length from 0 to 14400 pt, not -14.1732: type one in that range."},
        RangeCase{"NotALengthNamesItsField", "Smaller", "None", 5, "abc",
                  "\"Trim by\": \"abc\" is not a length: type a number in points, or a number with its unit (10mm, "
                  "1cm, 0.5in, 18pt)."},
        RangeCase{"ShiftTypedInInches", "None", "Fixed", 5, "201in",
                  "\"Move by\" takes a length from -200 to 200 in (-14400 to 14400 pt), not 201in: type one in that "
                  "range."}));

// A limit typed in another unit is the limit, not a rounding past it.
TEST_F(TrimShiftWizard, ALimitTypedInAnotherUnitIsTaken) {
  OpenFront(2);
  KCabPutAtom(params, "Trim", Atom("Bigger"));
  KCabPutDouble(params, "TrimBy", 5);
  PfScript script;
  script.Then([] { Press("common.button.next"); });
  script.Then([] {
    // 5080 mm is exactly the 14400 point limit, and it must be accepted.
    TypeKey("TrimBy", "5080mm");
    Press("common.button.next");
  });
  // Step 3 keeps the default shift of None, and the Bigger trim is enough for Finish to pass.
  script.Then([] { Press("common.button.finish"); });
  EXPECT_TRUE(Run());
  EXPECT_EQ(0u, script.pending());
  EXPECT_TRUE(Alerts().empty());
  // An exact comparison: the converted limit is stored as 14400, with no trace of rounding.
  EXPECT_EQ(14400.0, KCabGetDouble(params, "TrimBy", 0));
}

TEST_F(TrimShiftWizard, Step2PanelsFollowTheRadios) {
  OpenFront(2);
  PfScript script;
  std::vector<std::string> seen;
  // Records which panels show after each click: E for the edge panel, S for the fixed-size panel,
  // - for hidden. Each click is its own step, so the next step sees its effect.
  auto note = [&](const char* what) {
    seen.push_back(std::string(what) + ":" + (Visible(kTrimShiftEdgePanelId) ? "E" : "-") +
                   (Visible(kTrimShiftFixedSizePanelId) ? "S" : "-"));
  };
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    note("None");
    ClickKey("Trim=Uniform");
  });
  script.Then([&] {
    note("Uniform");
    ClickKey("Trim=Bigger");
  });
  script.Then([&] {
    note("Bigger");
    seen.push_back(TextOfId(kTrimShiftTrimByLabelId));
    ClickKey("Trim=Smaller");
  });
  script.Then([&] {
    note("Smaller");
    seen.push_back(TextOfId(kTrimShiftTrimByLabelId));
    ClickKey("Trim=None");
  });
  script.Then([&] {
    note("None");
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  // Uniform shows only the size panel, Bigger and Smaller only the edge panel with their own
  // labels, and None neither.
  EXPECT_EQ((std::vector<std::string>{"None:--", "Uniform:-S", "Bigger:E-", Msg("uiimp.5.expandby"), "Smaller:E-",
                                      Msg("uiimp.5.trimby"), "None:--"}),
            seen);
}

TEST_F(TrimShiftWizard, Step2UniformNeedsASizeAndKeepsTheOneChosen) {
  OpenFront(2);
  KCabPutAtom(params, "Trim", Atom("Uniform"));
  KCabPutAtom(params, "Shift", Atom("None"));
  PfScript script;
  std::string a4;
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    // The list starts with the more-choices entry; then the sizes by name.
    ASSERT_TRUE(PfDriverChoosePopup(Front(), ItemOfKey("FixedSize"), 2));
  });
  script.Then([&] {
    // After a size is chosen from the list, step 2 is still the front dialog.
    a4 = Title();
    Press("common.button.next");
  });
  script.Then([] { Press("common.button.finish"); });
  EXPECT_TRUE(Run());
  EXPECT_EQ(Msg("dlg.trim2.title"), a4);
  double w = 0, h = 0;
  // A chosen size is stored with a width and a height both above zero.
  ASSERT_TRUE(ExportedPageSizeGetBlankSizeWithForcedOrientation(params, "FixedSize", &w, &h));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TrimShiftWizard, Step2TakesASizeOfNothingForNoSize) {
  OpenFront(2);
  KCabPutAtom(params, "Trim", Atom("Uniform"));
  STemplateInfo t{};
  // An otherwise zeroed template: a blank size of 0 × 0.
  t.blank = 1;  // 0 x 0: the engine would leave every page as it is
  ASSERT_TRUE(ExportPageSizeFromTemplateInfo(params, "FixedSize", &t));
  PfScript script;
  std::string stayed;
  script.Then([] { Press("common.button.next"); });
  script.Then([] { Press("common.button.next"); });
  script.Then([&] {
    stayed = Title();
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(Msg("dlg.trim2.title"), stayed);
  // The step refuses the 0 × 0 size with pagesizes.err.mustselect and stays on step 2.
  EXPECT_EQ(std::vector<std::string>{Msg("pagesizes.err.mustselect")}, Alerts());
}

// Step 3's checks: what Finish does with the values the step holds.
struct Step3Case {
  const char* name;
  const char* trim;
  const char* shift;
  ASInt32 every;
  double from, to;
  ASInt32 confirmAnswer;  // 0: no question expected
  std::vector<const char*> messages;
  bool finishes;
};
void PrintTo(const Step3Case& c, std::ostream* os) { *os << c.name; }
class TrimShiftStep3 : public TrimShiftWizard, public ::testing::WithParamInterface<Step3Case> {};

TEST_P(TrimShiftStep3, Check) {
  const Step3Case& c = GetParam();
  // 8 pages, so creep counts can be tried against the document's page count.
  OpenFront(8);
  KCabPutAtom(params, "Trim", Atom(c.trim));
  // A trim amount of 5, so TrimOnly has a non-zero trim.
  KCabPutDouble(params, "TrimBy", 5);
  KCabPutAtom(params, "Shift", Atom(c.shift));
  KCabPutInt(params, "CreepEvery", c.every);
  KCabPutDouble(params, "ShiftFrom", c.from);
  KCabPutDouble(params, "ShiftTo", c.to);
  if (c.confirmAnswer) AVAlertQueueAnswer(c.confirmAnswer);
  PfScript script;
  bool stillOpen = false;
  ToStep3(script);
  script.Then([] { Press("common.button.finish"); });
  // This step runs only if Finish left the wizard open.
  script.Then([&] {
    stillOpen = true;
    PfDriverPressEscape();
  });
  EXPECT_EQ(c.finishes, (bool)Run());
  EXPECT_EQ(!c.finishes, stillOpen);
  std::vector<std::string> want;
  for (const char* k : c.messages) want.push_back(Msg(k));
  EXPECT_EQ(want, Alerts());
  if (c.finishes) {
    // Among finished runs, only a creep with a negative count, the whole document, stores
    // Requires.
    const bool needed = std::string(c.shift) == "Creep" && c.every < 0;
    EXPECT_EQ(needed, (bool)KCabKnown(params, "Requires"));
    if (needed) {
      EXPECT_STREQ(kTrimShiftWholeDocCreepRequires, KCabGetString(params, "Requires"));
    }
  }
}

// On 8 pages, a count of 3 or -4 passes, while 2, 0 and -3 are refused as too few. An outer 0 and
// inner 5 asks first: yes finishes, no stays. Fixed checks ShiftFrom alone, so 0 is refused even
// with ShiftTo 4. Variable and creep are refused only when both amounts are 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimShiftStep3,
    ::testing::Values(
        Step3Case{"Creep3", "None", "Creep", 3, 2, 0, 0, {}, true},
        Step3Case{"CreepWholeDocument", "None", "Creep", -4, 0, -3, 0, {}, true},
        Step3Case{"Creep2", "None", "Creep", 2, 2, 0, 0, {"uiimp.5.creeptoofewpages"}, false},
        Step3Case{"Creep0", "None", "Creep", 0, 2, 0, 0, {"uiimp.5.creeptoofewpages"}, false},
        Step3Case{"CreepMinus3", "None", "Creep", -3, 2, 0, 0, {"uiimp.5.creeptoofewpages"}, false},
        Step3Case{"CreepBackwardsYes", "None", "Creep", 16, 0, 5, 1, {"uiimp.5.confirm.creepbackwards"}, true},
        Step3Case{"CreepBackwardsNo", "None", "Creep", 16, 0, 5, 2, {"uiimp.5.confirm.creepbackwards"}, false},
        Step3Case{"CreepOfNothing", "None", "Creep", 16, 0, 0, 0, {"uiimp.5.shiftbothzero"}, false},
        Step3Case{"NothingAtAll", "None", "None", 32, 0, 0, 0, {"uiimp.5.noshiftortrim"}, false},
        Step3Case{"TrimOnly", "Smaller", "None", 32, 0, 0, 0, {}, true},
        Step3Case{"FixedByNothing", "None", "Fixed", 32, 0, 4, 0, {"uiimp.5.shiftfixedzero"}, false},
        Step3Case{"Fixed", "None", "Fixed", 32, 3, 0, 0, {}, true},
        Step3Case{"VariableByNothing", "None", "Variable", 32, 0, 0, 0, {"uiimp.5.shiftbothzero"}, false},
        Step3Case{"Variable", "None", "Variable", 32, 0, 6, 0, {}, true}));

TEST_F(TrimShiftWizard, TooFewCreepPagesSelectsTheCount) {
  OpenFront(8);
  KCabPutAtom(params, "Shift", Atom("Creep"));
  KCabPutInt(params, "CreepEvery", 16);
  KCabPutDouble(params, "ShiftFrom", 2);
  PfScript script;
  ToStep3(script);
  script.Then([] {
    // A count of 2 is refused as too few pages.
    TypeKey("CreepEvery", "2");
    Press("common.button.finish");
  });
  // The count is selected: what is typed now replaces it.
  script.Then([] {
    // After the refusal the count field is selected, so a single typed 8 replaces the 2.
    PfDriverKey('8', 0);
    Press("common.button.finish");
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(8, KCabGetInt(params, "CreepEvery", 0));
  EXPECT_EQ(std::vector<std::string>{Msg("uiimp.5.creeptoofewpages")}, Alerts());
}

TEST_F(TrimShiftWizard, AStaleRequirementGoesWhenTheCreepNoLongerNeedsIt) {
  OpenFront(2);
  // A Requires left over from an earlier whole-document creep.
  KCabPutStringCopy(params, "Requires", kTrimShiftWholeDocCreepRequires);
  KCabPutAtom(params, "Shift", Atom("Fixed"));
  KCabPutDouble(params, "ShiftFrom", 2);
  PfScript script;
  ToStep3(script);
  script.Then([] { Press("common.button.finish"); });
  EXPECT_TRUE(Run());
  // Finishing with a fixed shift removes the stale Requires.
  EXPECT_FALSE(KCabKnown(params, "Requires"));
}

// Step 3's panels: what each shift shows, also after another was chosen.
struct PanelsCase {
  // visible lists the letters of the panels expected to show, in the order the test checks them.
  const char* name;
  const char* loaded;  // the shift the parameters hold
  ASInt32 every;
  const char* clicked;  // then chosen by the user (null: none)
  const char* visible;  // D direction, A assistant, C count, W whole, F from row, T to row
  const char* fromLabel;
  const char* toLabel;
};
void PrintTo(const PanelsCase& c, std::ostream* os) { *os << c.name; }
class TrimShiftStep3Panels : public TrimShiftWizard, public ::testing::WithParamInterface<PanelsCase> {};

TEST_P(TrimShiftStep3Panels, Show) {
  const PanelsCase& c = GetParam();
  OpenFront(2);
  KCabPutAtom(params, "Shift", Atom(c.loaded));
  KCabPutInt(params, "CreepEvery", c.every);
  std::string visible, fromLabel, toLabel, countLabel;
  PfScript script;
  ToStep3(script);
  script.Then([&] {
    // The click gets a step of its own, so its panel changes are handled before the next step
    // reads them.
    if (c.clicked) ClickKey((std::string("Shift=") + c.clicked).c_str());
  });
  script.Then([&] {
    const struct {
      ASInt32 id;
      char letter;
    } panels[] = {{kTrimShiftDirectionPanelId, 'D'}, {kTrimShiftAssistantPanelId, 'A'},
                  {kTrimShiftCreepCountPanelId, 'C'}, {kTrimShiftWholeDocPanelId, 'W'},
                  {kTrimShiftFromRowId, 'F'},         {kTrimShiftToRowId, 'T'}};
    for (const auto& p : panels)
      if (Visible(p.id)) visible += p.letter;
    fromLabel = TextOfId(kTrimShiftFromLabelId);
    toLabel = TextOfId(kTrimShiftToLabelId);
    countLabel = TextOfId(kTrimShiftCreepCountLabelId);
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(c.visible, visible);
  if (c.fromLabel) {
    EXPECT_EQ(Msg(c.fromLabel), fromLabel);
  }
  if (c.toLabel) {
    EXPECT_EQ(Msg(c.toLabel), toLabel);
  }
  // The count label is checked only when the count panel shows.
  if (std::string(c.visible).find('C') != std::string::npos) {
    EXPECT_EQ(Msg("dlg.trim3.11"), countLabel);
  }
}

// A creep count of -4 shows the whole-document panel W in place of the count panel C. The
// assistant panel A shows only for None and Creep. Choosing another shift swaps the panels and
// labels over from the loaded one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimShiftStep3Panels,
    ::testing::Values(
        PanelsCase{"None", "None", 32, nullptr, "A", nullptr, nullptr},
        PanelsCase{"Fixed", "Fixed", 32, nullptr, "DF", "uiimp.5.shiftby", nullptr},
        PanelsCase{"Variable", "Variable", 32, nullptr, "DFT", "uiimp.5.shiftfirstby", "uiimp.5.shiftlastby"},
        PanelsCase{"CreepInGroups", "Creep", 16, nullptr, "ACFT", "uiimp.5.shiftoutsideby", "uiimp.5.shiftinsideby"},
        PanelsCase{"CreepWholeDocument", "Creep", -4, nullptr, "AWFT", "uiimp.5.shiftoutsideby",
                   "uiimp.5.shiftinsideby"},
        PanelsCase{"CreepThenFixed", "Creep", 16, "Fixed", "DF", "uiimp.5.shiftby", nullptr},
        PanelsCase{"FixedThenCreep", "Fixed", 16, "Creep", "ACFT", "uiimp.5.shiftoutsideby", "uiimp.5.shiftinsideby"},
        PanelsCase{"VariableThenNone", "Variable", 16, "None", "A", nullptr, nullptr},
        PanelsCase{"NoneThenCreepWhole", "None", -4, "Creep", "AWFT", "uiimp.5.shiftoutsideby",
                   "uiimp.5.shiftinsideby"}));

// The creep assistant, opened from step 3.
TEST_F(TrimShiftWizard, AssistantOpensOnTheStepsValuesAndOKWritesThemBack) {
  OpenFront(2);
  KCabPutAtom(params, "Shift", Atom("Creep"));
  KCabPutInt(params, "CreepEvery", 8);
  PfScript script;
  std::string sig, ws, title, every, from, to;
  int usePT = -1, mim = -1;
  bool wsShown = false, ptShown = true, totalDisabled = false, thicknessChosen = false, wholeShown = false,
       countShown = true;
  ToStep3(script);
  script.Then([] {
    // What the user typed counts, not only what the step opened with.
    TypeKey("CreepEvery", "16");
    TypeKey("ShiftFrom", "2");
    TypeKey("ShiftTo", "0");
    // The button with caption dlg.trim3.71 opens the creep assistant.
    Press("dlg.trim3.71");
  });
  script.Then([&] {
    title = Title();
    sig = PfText(Front(), ItemOfKey("SigSize"));
    ws = PfText(Front(), ItemOfKey("WS"));
    usePT = ValueOfKey("UsePT=true");
    mim = ValueOfKey("MIM=true");
    wsShown = PfDriverIsVisible(Front(), ItemOfKey("WS"));
    ptShown = PfDriverIsVisible(Front(), ItemOfKey("PT"));
    // Choosing the whole document changes what is enabled, so the click ends its step.
    ClickKey("UseWholeDoc=true");
  });
  script.Then([&] {
    // The whole document goes with the thickness only.
    thicknessChosen = ValueOfKey("UsePT=true") == 1;
    totalDisabled = !PfDriverIsEnabled(Front(), ItemOfKey("UsePT=false"));
    TypeKey("PT", "3");
    ClickKey("MIM=true");
    Press("common.button.ok");
  });
  script.Then([&] {
    every = PfText(Front(), ItemOfKey("CreepEvery"));
    from = PfText(Front(), ItemOfKey("ShiftFrom"));
    to = PfText(Front(), ItemOfKey("ShiftTo"));
    wholeShown = Visible(kTrimShiftWholeDocPanelId);
    countShown = Visible(kTrimShiftCreepCountPanelId);
    Press("common.button.finish");
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(Msg("dlg.creepassistant.title"), title);
  // The assistant opens on the values just typed: 16 pages and a total shift of 2, with the
  // thickness off.
  EXPECT_EQ("16", sig);
  EXPECT_EQ("2", ws);
  EXPECT_EQ(0, usePT);
  EXPECT_EQ(0, mim);
  EXPECT_TRUE(wsShown);
  EXPECT_FALSE(ptShown);
  EXPECT_TRUE(thicknessChosen);
  EXPECT_TRUE(totalDisabled);
  // Back in step 3, the assistant's whole document with a thickness of 3 and MIM on reads -4, 0
  // and -3.
  EXPECT_EQ("-4", every);
  EXPECT_EQ("0", from);
  EXPECT_EQ("-3", to);
  EXPECT_TRUE(wholeShown);
  EXPECT_FALSE(countShown);
  EXPECT_EQ(-4, KCabGetInt(params, "CreepEvery", 0));
  EXPECT_DOUBLE_EQ(0, KCabGetDouble(params, "ShiftFrom", 99));
  EXPECT_DOUBLE_EQ(-3, KCabGetDouble(params, "ShiftTo", 99));
  // The whole-document creep stores Requires when Finish is pressed.
  EXPECT_STREQ(kTrimShiftWholeDocCreepRequires, KCabGetString(params, "Requires"));
}

TEST_F(TrimShiftWizard, AssistantTurnsAnotherShiftIntoCreepAndCancelLeavesTheStep) {
  OpenFront(2);
  KCabPutAtom(params, "Shift", Atom("Fixed"));
  KCabPutDouble(params, "ShiftFrom", 7);
  PfScript script;
  int noneAfterCancel = -1;
  ToStep3(script);
  // The assistant's button shows only for None or Creep, so Fixed is cleared first.
  script.Then([] { ClickKey("Shift=None"); });  // the assistant's button shows with no shift
  script.Then([] { Press("dlg.trim3.71"); });
  // Escape cancels the assistant and leaves step 3 on None.
  script.Then([] { PfDriverPressEscape(); });
  script.Then([&] {
    noneAfterCancel = ValueOfKey("Shift=None");
    Press("dlg.trim3.71");
  });
  // Each radio click changes which fields show or are enabled, so each ends its step.
  script.Then([] { ClickKey("UseWholeDoc=false"); });
  script.Then([] { ClickKey("UsePT=true"); });
  script.Then([] {
    TypeKey("SigSize", "32");
    TypeKey("PT", "0.1");
    ClickKey("MIM=false");
    // 32 pages with 0.1 per sheet make 8 sheets × 0.1 = 0.8 outermost, since MIM is off.
    Press("common.button.ok");
  });
  script.Then([] { Press("common.button.finish"); });
  EXPECT_TRUE(Run());
  EXPECT_EQ(1, noneAfterCancel);
  EXPECT_EQ(Atom("Creep"), KCabGetAtom(params, "Shift", ASAtomNull));
  EXPECT_EQ(32, KCabGetInt(params, "CreepEvery", 0));
  EXPECT_NEAR(0.8, KCabGetDouble(params, "ShiftFrom", 99), 1e-9);
  EXPECT_DOUBLE_EQ(0, KCabGetDouble(params, "ShiftTo", 99));
  // A positive count is no whole-document creep, so no Requires is stored.
  EXPECT_FALSE(KCabKnown(params, "Requires"));
}

// Creep chosen in the step over a fixed shift leaves its 36 in the fields:
// the assistant opens on common paper instead, until the amounts are typed.
TEST_F(TrimShiftWizard, CreepChosenOverAFixedShiftOpensTheAssistantOnItsOwnPaper) {
  OpenFront(2);
  KCabPutAtom(params, "Shift", Atom("Fixed"));
  KCabPutDouble(params, "ShiftFrom", 36);
  PfScript script;
  std::string paper, typed;
  int whole = -1;
  ToStep3(script);
  script.Then([] { ClickKey("Shift=Creep"); });
  script.Then([] { Press("dlg.trim3.71"); });
  script.Then([&] {
    paper = PfText(Front(), ItemOfKey("PT"));
    whole = ValueOfKey("UseWholeDoc=true");
    PfDriverPressEscape();
  });
  script.Then([] {
    TypeKey("ShiftTo", "-2");
    Press("dlg.trim3.71");
  });
  script.Then([&] {
    typed = PfText(Front(), ItemOfKey("PT"));
    PfDriverPressEscape();
  });
  script.Then([] { Press("common.button.cancel"); });
  EXPECT_FALSE(Run());
  // Before any creep amounts are typed, the assistant opens on its own start, the whole document
  // with 0.1 mm in points, not on the fixed shift's 36.
  EXPECT_EQ("0.2835", paper) << "0.1 mm, in points";
  EXPECT_EQ(1, whole);
  // With ShiftTo typed as -2, the creep amounts are taken: 36 - (-2) = 38 over the default count
  // of 32, which is 8 sheets, gives 38 / 8 = 4.75.
  EXPECT_EQ("4.75", typed) << "amounts typed for creep are taken: 38 over groups of 32 pages, 8 sheets";
}

TEST_F(TrimShiftWizard, ClassicModeLeavesTheAssistantOut) {
  OpenFront(2);
  const ASBool saved = gKVClassic2;
  // The mode is set and TrimShiftTermDialogs called before Run, so the wizard's dialogs are built
  // in classic mode.
  gKVClassic2 = 1;
  TrimShiftTermDialogs();
  PfScript script;
  int16_t button = -1;
  ToStep3(script);
  script.Then([&] {
    button = PfDriverItemByCaption(Front(), Msg("dlg.trim3.71").c_str());
    PfDriverPressEscape();
  });
  EXPECT_FALSE(Run());
  // The old mode is put back before the check, so a failure cannot leave it set for later tests.
  gKVClassic2 = saved;
  // PfDriverItemByCaption giving 0 is taken as no button with the assistant's caption.
  EXPECT_EQ(0, button);
}

}  // namespace

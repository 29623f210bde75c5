// The n-up command: its parameters, the orientation and fit-scale choice, the
// describer, the Start callback on real documents, and the wizard answered
// through the platform's dialog driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/Nup.h"
#include "commands/Prefs.h"
#include "engine/EnginePrefs.h"
#include "engine/PagesTestSupport.h"
#include "fixtures/Fixtures.h"
#include "fixtures/PrintFixtures.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "frame/Describe.h"
#include "frame/ProcMan.h"
#include "kctl/KCtlExport.h"
#include "kctl/PageSizeElem.h"
#include "kctl/mac/MacDialog.h"
#include "platform/Pf.h"
#include "support/HostPdf.h"
#include "support/PfTestSupport.h"

using namespace kvtest;

namespace {

// Looks up a message by key in the system message table. The tests compare against these looked-up
// texts rather than literal strings, so they keep matching when the table's wording changes.
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }

// Converts points to the 16.16 fixed format by multiplying by 65536. For example, 36 pt becomes
// 2359296 and 0.5 pt becomes 32768. The cast truncates toward zero, so fractions below 1/65536 pt
// are lost.
ASFixed Pt(double points) { return (ASFixed)(points * 65536.0); }

// The command's defaults copied into params.
void Defaults(SKCab* params) {
  SKCab* defaults = NupDefaultParams();
  KCabCopy(defaults, params);
  // The fresh defaults cab is destroyed once copied, so the caller owns only params.
  KCabDestroy(defaults);
}

// Builds an inner cab describing a sheet of Type Blank, with its width and height in points.
// Callers hand the result to KCabPutCab as the "Page" entry.
SKCab* BlankPage(double w, double h) {
  SKCab* page = KCabNewInner();
  KCabPutAtom(page, "Type", ASAtomFromString("Blank"));
  KCabPutDouble(page, "Width", w);
  KCabPutDouble(page, "Height", h);
  return page;
}

// Parameters on a Letter sheet, at 100 % as many as fit.
SKCab* LetterParams() {
  // NupDefaultParams carries no "Page", so this adds a 612 x 792 pt blank sheet. Without it, any
  // call that requires a sheet fails with common.err.nopagesize. The caller destroys the returned
  // cab.
  SKCab* p = NupDefaultParams();
  KCabPutCab(p, "Page", BlankPage(612, 792));
  KCabPutInt(p, "FitAcross", 0);
  KCabPutInt(p, "FitDown", 0);
  return p;
}

// Fixture for the n-up tests on top of PagesTest. It adds a layout helper that needs no document
// and clears the command's global page-size list after each test.
class NupCommand : public PagesTest {
 protected:
  void TearDown() override {
    // active_nup is global, and a run may leave a page-size list in it. Freeing and nulling it
    // here keeps one test's list from reaching the next, which several tests check is nullptr.
    ASfree(active_nup.pageSizes);
    active_nup.pageSizes = nullptr;
    PagesTest::TearDown();
  }

  // The layout the parameters give for count pages of one size.
  SNupInfo Layout(SKCab* params, int count, double w, double h, bool* ok) {
    // Starts from the global default_nup so each call begins from the same state. A fourth
    // argument of 1 to KCabToNupSpacing requires a sheet, as DefaultParametersHaveNoSheet shows.
    SNupInfo info = default_nup;
    EXPECT_TRUE(KCabToNupSpacing(params, &info, 0, 1, 0));
    // Fills count identical page sizes in fixed points into the fixture-owned vector.
    sizes_.assign((size_t)count, ASFixedPoint{Pt(w), Pt(h)});
    // info borrows the vector's storage; it neither copies nor owns it.
    info.pageSizes = sizes_.data();
    // The page count must match the number of sizes lent above, because the planner reads that
    // many entries.
    info.spacing.pageCount = count;
    *ok = DoPageCountSideEffects(params, &info) != 0;
    // Cleared before the copy is returned, so the result never points into sizes_, which the next
    // Layout call reassigns.
    info.pageSizes = nullptr;
    return info;
  }
  // Backing store for the page sizes lent to info. It lives as long as the fixture.
  std::vector<ASFixedPoint> sizes_;
};

// ---- parameters --------------------------------------------------------------------------

TEST_F(NupCommand, GapListsKeepOneToThirtyValues) {
  SKCab* p = KCabNewInner();
  SNupInfo info = default_nup;
  // An empty cab still converts, because no sheet is required here.
  ASSERT_TRUE(KCabToNupSpacing(p, &info, 0, 0, 1));
  EXPECT_EQ(1, info.spacing.hGapCount) << "no list is one zero gap";
  EXPECT_EQ(0, info.spacing.hGaps[0]);
  // Builds 31 gaps of 1, 2, ..., 31 pt. Only the first 30 are kept, so the last entry kept,
  // hGaps[29], is 30 pt and the 31st is dropped.
  std::vector<double> many(31);
  for (size_t i = 0; i < many.size(); ++i) many[i] = (double)i + 1;
  KCabPutDoubleArray(p, "HSpace", many.data(), 31);
  // Only two vertical values are given, and the count follows the list: 2.
  KCabPutDoubleArray(p, "VSpace", many.data(), 2);
  ASSERT_TRUE(KCabToNupSpacing(p, &info, 0, 0, 1));
  EXPECT_EQ(30, info.spacing.hGapCount);
  EXPECT_EQ(Pt(30), info.spacing.hGaps[29]);
  EXPECT_EQ(2, info.spacing.vGapCount);
  KCabDestroy(p);
}

TEST_F(NupCommand, OldFixedScalingReadsAsFixedAndIsWrittenBackSo) {
  SKCab* p = KCabNewInner();
  // AcroFixed is an older spelling of the fixed-scaling atom. It must read as kNupFixed.
  KCabPutAtom(p, "DoScaling", ASAtomFromString("AcroFixed"));
  SNupInfo info = default_nup;
  ASSERT_TRUE(KCabToNupSpacing(p, &info, 0, 0, 1));
  EXPECT_EQ(kNupFixed, info.doScaling);
  EXPECT_EQ(kNupBest, info.pageOrientation) << "absent orientation";
  // Writing the spacing back stores "Fixed", not the spelling it was read from.
  KCabFromNupSpacing(p, &info, 0);
  EXPECT_STREQ("Fixed", ASAtomGetString(KCabGetAtom(p, "DoScaling", ASAtomNull)));
  KCabDestroy(p);
}

// With the last argument 0, margins, gaps, crop marks and frames read as off while Trim stays on.
// The cab's keys are left untouched either way.
TEST_F(NupCommand, MarginsCountOnlyWhenUsed) {
  SKCab* p = KCabNewInner();
  KCabPutDouble(p, "LMgn", 36);
  KCabPutDouble(p, "TMgn", 18);
  double gap = 12;
  KCabPutDoubleArray(p, "HSpace", &gap, 1);
  KCabPutBool(p, "CropMarks", 1);
  KCabPutBool(p, "Frames", 1);
  KCabPutBool(p, "Trim", 1);
  SNupInfo info = default_nup;
  ASSERT_TRUE(KCabToNupSpacing(p, &info, 0, 0, 0));
  EXPECT_EQ(0, info.spacing.leftMargin);
  EXPECT_EQ(0, info.spacing.topMargin);
  EXPECT_EQ(0, info.spacing.hGaps[0]);
  EXPECT_FALSE(info.spacing.cropMarks);
  EXPECT_FALSE(info.spacing.frames);
  EXPECT_TRUE(info.spacing.trim);
  EXPECT_EQ(36.0, KCabGetDouble(p, "LMgn", 0)) << "the keys stay";
  ASSERT_TRUE(KCabToNupSpacing(p, &info, 0, 0, 1));
  EXPECT_EQ(Pt(36), info.spacing.leftMargin) << "kept when asked";
  // With margins used, the spacing's crop description points at the cropDesc inside this same
  // info, not at a copy elsewhere.
  EXPECT_EQ(&info.cropDesc, info.spacing.cropDesc);
  KCabDestroy(p);
}

TEST_F(NupCommand, DefaultParametersHaveNoSheet) {
  SKCab* p = NupDefaultParams();
  EXPECT_FALSE(KCabKnown(p, "Page"));
  EXPECT_TRUE(KCabGetBool(p, "NewDoc", 0));
  EXPECT_STREQ("TL", ASAtomGetString(KCabGetAtom(p, "SheetAlign", ASAtomNull)));
  EXPECT_EQ(2, KCabGetInt(p, "FitAcross", 0));
  // The fallback here is 1, so reading false proves the defaults store CropMarks as false rather
  // than omitting it.
  EXPECT_FALSE(KCabGetBool(p, "CropMarks", 1));
  EXPECT_TRUE(KCabKnown(p, "CropStyle"));
  SNupInfo info = default_nup;
  // Requiring a sheet with none present fails and reports exactly one error.
  EXPECT_FALSE(KCabToNupSpacing(p, &info, 1, 1, 0));
  EXPECT_EQ((std::vector<std::string>{Msg("common.err.nopagesize")}), Errors());
  EXPECT_TRUE(KCabToNupSpacing(p, &info, 1, 0, 0)) << "not required";
  KCabDestroy(p);
}

// NupSetRequires writes "Requires" only once EvenMirrorVertical is set. Later calls with the flag
// cleared leave the entry in place.
TEST_F(NupCommand, MirroringAsksForTheNewerVersion) {
  SKCab* p = KCabNewInner();
  NupSetRequires(p);
  EXPECT_FALSE(KCabKnown(p, "Requires"));
  KCabPutBool(p, "EvenMirrorVertical", 1);
  NupSetRequires(p);
  EXPECT_STREQ("kv3alphabase[KV 3.0/KVZ 3.0 alpha]", KCabGetString(p, "Requires"));
  KCabPutBool(p, "EvenMirrorVertical", 0);
  NupSetRequires(p);
  EXPECT_TRUE(KCabKnown(p, "Requires")) << "never removed";
  KCabDestroy(p);
}

// ---- the layout choice -----------------------------------------------------------------

struct FitCase {
  // One row of the fit table. The margin applies to all four sides. across and down cap the grid,
  // and 0 counts as 1. The gap is used both across and down. scale is the expected result.
  const char* name;
  double sheetW, sheetH, margin;
  int across, down;
  double gap;
  double pageW, pageH;
  double scale;
};
// gtest calls this to print a parameter, so failures show the case name instead of raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class NupFitScale : public ::testing::TestWithParam<FitCase> {};

// Each direction's room per page divided by the page size gives a ratio, and the smaller ratio
// wins. For WideSheetLimitedByHeight, across gives 396/612 = 0.647 and down gives 306/792 = 0.386,
// so 612/1584 is expected. For MarginsAndAGap, across gives (540 - 20)/2/200 = 1.3 and down gives
// 720/700, so scale may exceed 1.
TEST_P(NupFitScale, SmallerOfTheTwoDirections) {
  const FitCase& c = GetParam();
  SNupSpacing s;
  // Zeroing leaves hGapCount and vGapCount at 0. The expected values for MarginsAndAGap still show
  // hGaps[0] being applied.
  std::memset(&s, 0, sizeof s);
  s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = Pt(c.margin);
  s.hGaps[0] = s.vGaps[0] = Pt(c.gap);
  s.hGaps[1] = Pt(1000);  // only the first gap counts
  s.maxAcross = c.across;
  s.maxDown = c.down;
  ASFixedPoint page{Pt(c.pageW), Pt(c.pageH)};
  EXPECT_NEAR(c.scale, ScaleForFixedLayout(&s, Pt(c.sheetW), Pt(c.sheetH), &page), 1e-4);
}

// In MarginsWiderThanTheSheet, both rooms are negative. The expected 1/792 matches treating each
// room as one point: 1/612 across and 1/792 down, and the smaller wins.
INSTANTIATE_TEST_SUITE_P(
    Table, NupFitScale,
    ::testing::Values(FitCase{"TwoByTwoLetter", 612, 792, 0, 2, 2, 0, 612, 792, 0.5},
                      FitCase{"WideSheetLimitedByHeight", 792, 612, 0, 2, 2, 0, 612, 792, 612.0 / 1584},
                      FitCase{"MarginsAndAGap", 612, 792, 36, 2, 1, 20, 200, 700, (792 - 72) / 700.0},
                      FitCase{"NoLimitsCountAsOne", 612, 792, 0, 0, 0, 0, 306, 792, 1.0},
                      FitCase{"MarginsWiderThanTheSheet", 612, 792, 400, 1, 1, 0, 612, 792, 1.0 / 792}));

// A page larger than its place by less than a written box shows (0.001 pt)
// fits it at full size, and the planner then places it as fitting, whatever
// the sheet tolerance preference; a hundredth of a point is scaled down.
struct SlackCase {
  const char* name;
  double widthOver, heightOver;  // points the page is larger than its place
  double tolerance;              // the NupSheetTolerance preference
  bool fullSize;
};
void PrintTo(const SlackCase& c, std::ostream* os) { *os << c.name; }

// Each case writes the global sheet tolerance. The fixture captures the value at construction and
// puts it back in TearDown, so later tests see the preference unchanged.
class NupFitSlack : public ::testing::TestWithParam<SlackCase> {
 protected:
  void TearDown() override { gNupSheetTolerance = savedTolerance; }
  double savedTolerance = gNupSheetTolerance;
};

TEST_P(NupFitSlack, FullSizeWithinTheSlackAndPlacedAsFitting) {
  const SlackCase& c = GetParam();
  // Set before ScaleForFixedLayout and the planner, since both runs below should be affected by
  // it, if it matters at all.
  gNupSheetTolerance = c.tolerance;
  // Two 300 x 800 pt places on a 600 x 800 pt sheet, four pages.
  SNupSpacing s;
  std::memset(&s, 0, sizeof s);
  // One zero gap each way, so the two 300 pt places fill the 600 pt width exactly.
  s.hGapCount = s.vGapCount = 1;
  s.maxAcross = 2;
  s.maxDown = 1;
  s.sheetWidth = Pt(600);
  s.sheetHeight = Pt(800);
  s.pageCount = 4;
  // For example, TallerByAHundredth gives h = 800.01, so the expected scale is 800/800.01, about
  // 0.9999875, just under 1.
  const double w = 300 + c.widthOver, h = 800 + c.heightOver;
  const std::vector<ASFixedPoint> pages(4, ASFixedPoint{Pt(w), Pt(h)});
  // The computed scale is stored in the spacing because the planner and the lone-page count below
  // read it from there.
  s.scale = ScaleForFixedLayout(&s, s.sheetWidth, s.sheetHeight, pages.data());
  if (c.fullSize) {
    EXPECT_EQ(1.0, s.scale);
  } else {
    EXPECT_LT(s.scale, 1.0);
    EXPECT_NEAR(std::min(300 / w, 800 / h), s.scale, 1e-6);
  }
  // Runs the planner with every other output null. Four pages at two per sheet must make two
  // sheets, with nothing reported as not fitting.
  NupSpacingDummy(&s, nullptr, pages.data(), nullptr, nullptr, nullptr);
  EXPECT_EQ(2, s.sheetCount) << "two to a sheet";
  EXPECT_FALSE(s.somethingDidNotFit);
  SNupLonePages lone;
  // A page wider or taller than its place would count as lone. At full size within the slack, none
  // should.
  NupCountLonePages(&s, pages.data(), &lone);
  EXPECT_EQ(0, lone.count) << "none larger than its place";
  EXPECT_EQ(0, lone.oversize);
}

// The Classic case expects full size just as the 0.01 and 0 cases do, so the outcome at 0.0004 pt
// does not depend on this preference.
constexpr double kClassicTolerance = 1.0 / 8092.0;

INSTANTIATE_TEST_SUITE_P(
    Table, NupFitSlack,
    ::testing::Values(SlackCase{"ExactlyThePlace", 0, 0, 0.01, true},
                      SlackCase{"ExactlyThePlaceNoTolerance", 0, 0, 0, true},
                      SlackCase{"TallerByWhatABoxCannotShow", 0, 0.0004, 0.01, true},
                      SlackCase{"TallerByWhatABoxCannotShowClassic", 0, 0.0004, kClassicTolerance, true},
                      SlackCase{"TallerByWhatABoxCannotShowNoTolerance", 0, 0.0004, 0, true},
                      SlackCase{"BothWiderSideBySideNoTolerance", 0.0004, 0.0004, 0, true},
                      SlackCase{"TallerByAHundredth", 0, 0.01, 0.01, false},
                      SlackCase{"TallerByAHundredthNoTolerance", 0, 0.01, 0, false},
                      SlackCase{"WiderByAHundredthNoTolerance", 0.01, 0, 0, false}));

// For 380 x 250 pages, portrait allows 1 across and 3 down, so 3 per sheet. Landscape allows 2
// across and 2 down, so 4 per sheet. Twelve pages therefore take 4 tall sheets against 3 wide
// ones, and wide wins on fewer sheets.
TEST_F(NupCommand, BestTakesFewerSheetsThenTheLargerScaleThenTall) {
  bool ok = false;
  SKCab* p = LetterParams();
  // 380 x 250 pages: three to a portrait sheet, four to a landscape one.
  SNupInfo info = Layout(p, 12, 380, 250, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(info.bestIsTall);
  EXPECT_EQ(4, info.tallCount);
  EXPECT_EQ(3, info.wideCount);
  EXPECT_EQ(Pt(792), info.spacing.sheetWidth);
  // Two per sheet either way: tall.
  info = Layout(p, 6, 300, 400, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(info.bestIsTall);
  EXPECT_EQ(Pt(612), info.spacing.sheetWidth);
  // "Wide" always takes the landscape sheet.
  KCabPutAtom(p, "PageOrientation", ASAtomFromString("Wide"));
  info = Layout(p, 6, 300, 400, &ok);
  EXPECT_EQ(Pt(792), info.spacing.sheetWidth);
  KCabDestroy(p);

  // Fitted to 2 x 2, Letter pages: one sheet either way, portrait scales larger.
  p = LetterParams();
  KCabPutBool(p, "UseScale", 1);
  KCabPutInt(p, "FitAcross", 2);
  KCabPutInt(p, "FitDown", 2);
  // Fitting 2 x 2 Letter pages gives 0.5 on a portrait sheet. On a landscape sheet the result is
  // min(396/612, 306/792) = 0.386. Each orientation takes one sheet, so the larger scale decides.
  info = Layout(p, 4, 612, 792, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(info.bestIsTall);
  EXPECT_NEAR(0.5, info.spacing.scale, 1e-4);
  EXPECT_EQ(1, info.spacing.sheetCount);
  KCabPutInt(p, "FitAcross", 0);
  KCabPutInt(p, "FitDown", 0);
  // With scaling on and neither a column nor a row count, there is no grid to fit to, and the call
  // reports failure.
  Layout(p, 4, 612, 792, &ok);
  EXPECT_FALSE(ok) << "fitting to no rows and no columns";
  KCabDestroy(p);
}

// For a 700 x 500 page, 612 pt across is too narrow in portrait. In landscape, 792 x 612 holds it
// at full size, so wide is chosen instead of flagging the page as too big.
TEST_F(NupCommand, APageTooBigForOneOrientationTakesTheOther) {
  bool ok = false;
  SKCab* p = LetterParams();
  // 700 wide: too big across a portrait sheet, fits a landscape one.
  SNupInfo info = Layout(p, 1, 700, 500, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(info.bestIsTall);
  EXPECT_FALSE(info.pageTooBig);
  KCabDestroy(p);
}

TEST_F(NupCommand, ABackgroundWithTooFewPagesFails) {
  // From 0 To 2 selects three background pages, with Repeat 0. Three document pages fit, and a
  // fourth page fails.
  std::string background = File(3);
  SKCab* p = LetterParams();
  SKCab* page = KCabNewInner();
  KCabPutAtom(page, "Type", ASAtomFromString("Background"));
  KCabPutStringCopy(page, "DIPath", background.c_str());
  KCabPutInt(page, "From", 0);
  KCabPutInt(page, "To", 2);
  KCabPutInt(page, "Repeat", 0);
  KCabPutCab(p, "Page", page);
  // The orientation asked for is Wide, yet the sheet width stays 612 because the background's page
  // decides.
  KCabPutAtom(p, "PageOrientation", ASAtomFromString("Wide"));
  bool ok = true;
  SNupInfo info = Layout(p, 3, 612, 792, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Pt(612), info.spacing.sheetWidth) << "the background's page decides the orientation";
  Layout(p, 4, 612, 792, &ok);
  EXPECT_FALSE(ok);
  KCabDestroy(p);
}

TEST_F(NupCommand, AlignFeedback) {
  SKCab* p = KCabNewInner();
  char text[200];
  // An empty cab reads as top-left alignment.
  FormatNupAlignFeedback(p, text, sizeof text);
  EXPECT_EQ(std::string(PageAlignDescription(kAlignTL)), text);
  KCabPutAtom(p, "SheetAlign", ASAtomFromString("BL"));
  // BL alignment with horizontal mirroring of even pages must also mention BR, the mirrored
  // corner, plus the note for independent alignment.
  KCabPutBool(p, "EvenMirrorHorizontal", 1);
  KCabPutBool(p, "SheetAlignIndependent", 1);
  FormatNupAlignFeedback(p, text, sizeof text);
  EXPECT_NE(std::string::npos, std::string(text).find(PageAlignDescription(kAlignBR)));
  EXPECT_NE(std::string::npos, std::string(text).find(Msg("dlg.nup3fixed.41")));
  // With an 8-byte buffer, the text is cut to 7 characters plus the terminator.
  FormatNupAlignFeedback(p, text, 8);
  EXPECT_EQ(7u, std::strlen(text)) << "bounded by the buffer";
  KCabDestroy(p);
}

// ---- describer --------------------------------------------------------------------------

std::vector<std::string> Lines(SKCab* lines) {
  // Collects the describer's lines in the cab's enumeration order. The describer tests rely on
  // that order as the line order.
  std::vector<std::string> out;
  KCabEnum(
      lines,
      [](SKCab* cab, const char* key, ASInt32, void* data) -> ASBool {
        // Every entry is read as a string, and the callback returns 1 for each one.
        static_cast<std::vector<std::string>*>(data)->push_back(KCabGetString(cab, key));
        return 1;
      },
      &out);
  return out;
}

TEST_F(NupCommand, DescriberLinesInOrder) {
  SKCab* p = LetterParams();
  KCabPutInt(p, "FitAcross", 3);
  KCabPutInt(p, "FitDown", 2);
  // The describer gets null for its first argument and returns a new cab of lines that the caller
  // destroys.
  SKCab* lines = CmdMgrNupDescriber(nullptr, p);
  std::vector<std::string> got = Lines(lines);
  KCabDestroy(lines);
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ(Msg("common.desc.newdoc"), got[0]);
  EXPECT_EQ(Msg("uiimp.3.3"), got[3]) << "no margins";
  EXPECT_EQ(0u, got[4].find(Msg("common.desc.sheetsize")));
  EXPECT_EQ(0u, got[5].find(Msg("uiimp.3.8")));
  EXPECT_EQ("2 rows of 3 pages at full size", got[6]) << "rows before columns";
  EXPECT_EQ(0u, got[7].find(Msg("common.desc.align")));

  // A fixed scale is described by its percentage, a fitted grid by its counts.
  KCabPutBool(p, "UseScale", 1);
  KCabPutAtom(p, "DoScaling", ASAtomFromString("Fixed"));
  // 0.25 must show as "25.0%", as a percentage with one decimal.
  KCabPutDouble(p, "FixedScale", 0.25);
  lines = CmdMgrNupDescriber(nullptr, p);
  got = Lines(lines);
  KCabDestroy(lines);
  EXPECT_EQ("Pages scaled to 25.0%", got[6]);
  KCabPutAtom(p, "DoScaling", ASAtomFromString("ToFit"));
  lines = CmdMgrNupDescriber(nullptr, p);
  got = Lines(lines);
  KCabDestroy(lines);
  EXPECT_EQ("Scaled to fit 2 rows of 3 pages", got[6]);
  KCabDestroy(p);
}

// A count of 0 is "as many as fit", said so, never as a count of nothing.
TEST_F(NupCommand, DescriberSaysAsManyAsFitForAZeroCount) {
  // Each case pairs scaling on or off with a FitAcross and FitDown pair, where 0 means as many as
  // fit. It also fixes the exact wording of the sixth line, including the singular "row" and
  // "page" for a count of 1.
  const struct {
    bool scaled;
    ASInt32 across, down;
    const char* says;
  } cases[] = {
      {false, 0, 2, "2 rows of as many pages as fit, at full size"},
      {false, 3, 0, "Rows of 3 pages, as many rows as fit, at full size"},
      {false, 0, 0, "As many pages as fit on each sheet, at full size"},
      {true, 0, 2, "Scaled to fit 2 rows, each of as many pages as fit"},
      {true, 3, 0, "Scaled to fit rows of 3 pages, as many rows as fit"},
      {true, 0, 0, "Scaled to fit, but no number of rows or columns is given: set FitAcross or FitDown"},
      {true, 3, 2, "Scaled to fit 2 rows of 3 pages"},
      {false, 3, 1, "1 row of 3 pages at full size"},
      {true, 1, 2, "Scaled to fit 2 rows of 1 page"},
      {false, 0, 1, "1 row of as many pages as fit, at full size"},
      {true, 1, 0, "Scaled to fit rows of 1 page, as many rows as fit"},
  };
  // A fresh parameter cab per case, so no case inherits another's keys.
  for (const auto& c : cases) {
    SKCab* p = LetterParams();
    KCabPutBool(p, "UseScale", c.scaled);
    KCabPutAtom(p, "DoScaling", ASAtomFromString("ToFit"));
    KCabPutInt(p, "FitAcross", c.across);
    KCabPutInt(p, "FitDown", c.down);
    SKCab* lines = CmdMgrNupDescriber(nullptr, p);
    const std::vector<std::string> got = Lines(lines);
    KCabDestroy(lines);
    KCabDestroy(p);
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(c.says, got[6]) << c.scaled << " " << c.across << " x " << c.down;
  }
}

// ---- the command on documents ----------------------------------------------------------------

TEST_F(NupCommand, StartMakesANewDocumentOfSheets) {
  // A six-page source. ForgetViews clears the record of opened views so ViewsOpened lists only
  // what this run opens.
  PDDoc doc = Doc(6);
  ForgetViews();
  // The command definition, whose Key and AToA flag are checked before it runs.
  SKCab* definition = NewCmdMgrForNup();
  EXPECT_STREQ("Nup", ASAtomGetString(KCabGetAtom(definition, "Key", ASAtomNull)));
  EXPECT_TRUE(KCabGetBool(definition, "Control:Props:CanHandleAToA", 0));
  // Run applies the lambda to the parameters and then runs the command. It returns whether the run
  // was reported done.
  const bool ok = Run(definition, doc, [](SKCab* params) {
    Defaults(params);
    KCabPutCab(params, "Page", BlankPage(612, 792));
    KCabPutBool(params, "UseScale", 1);
    KCabPutAtom(params, "DoScaling", ASAtomFromString("ToFit"));
    KCabPutAtom(params, "BleedMode", ASAtomFromString("Use"));
  });
  KCabDestroy(definition);
  EXPECT_TRUE(ok);
  // NewDoc is left at its default of true, so the source keeps its six pages and the sheets appear
  // in one new view.
  EXPECT_EQ(6, PDDocGetNumPages(doc));
  std::vector<OpenedView> views = ViewsOpened();
  ASSERT_EQ(1u, views.size());
  PDDoc out = AVDocGetPDDoc(views[0].view);
  ASSERT_EQ(2, PDDocGetNumPages(out));
  // The new document must save and pass the check, which returns 0.
  EXPECT_EQ(0, SaveAndCheck(out, "sheets.pdf"));
  CloseAllViews();
}

TEST_F(NupCommand, WithoutASheetTheRunIsCancelled) {
  PDDoc doc = Doc(2);
  SKCab* definition = NewCmdMgrForNup();
  // The defaults carry no "Page", so the run ends before any layout, with only the nosheet error
  // and the source unchanged.
  const bool ok = Run(definition, doc, [](SKCab* params) { Defaults(params); });
  KCabDestroy(definition);
  EXPECT_FALSE(ok);
  EXPECT_EQ((std::vector<std::string>{Msg("nup.err.nosheet")}), Errors());
  EXPECT_EQ(2, PDDocGetNumPages(doc));
}

// A layout the user cancels, or whose background the PDF/X check refuses,
// is no run done (no history is written for it) and changes nothing.
TEST_F(NupCommand, ACancelledOrRefusedLayoutIsNoRunDone) {
  {
    SCOPED_TRACE("cancelled");
    PDDoc doc = Doc(4);
    ForgetViews();
    SKCab* definition = NewCmdMgrForNup();
    // Arranges for the progress status to be cancelled during the run.
    ClickStatusCancel();
    EXPECT_FALSE(Run(definition, doc, [](SKCab* params) {
      Defaults(params);
      KCabPutCab(params, "Page", BlankPage(612, 792));
      // NewDoc 0 means a finished run would change doc itself. The unchanged page count and the
      // absence of any new view show that nothing was applied.
      KCabPutBool(params, "NewDoc", 0);
      KCabPutAtom(params, "BleedMode", ASAtomFromString("Use"));
    }));
    KCabDestroy(definition);
    EXPECT_EQ(4, PDDocGetNumPages(doc));
    EXPECT_TRUE(ViewsOpened().empty());
  }
  {
    SCOPED_TRACE("a background the PDF/X check refuses");
    // The PDF/X mode global is saved and switched on so the background is checked, and it is
    // restored right after the run.
    const ASInt32 pdfx = gPDFXMode;
    gPDFXMode = 1;
    const std::string x1a = dir.file("x1a.pdf");
    kvfix::WritePdfx1a(x1a);
    docs.push_back(OpenPdf(x1a));
    PDDoc doc = docs.back();
    const ASInt32 pages = PDDocGetNumPages(doc);
    SKCab* definition = NewCmdMgrForNup();
    const std::string background = File(2);
    // Clears earlier captured errors so Errors() holds only this run's.
    capture->Clear();
    EXPECT_FALSE(Run(definition, doc, [&](SKCab* params) {
      Defaults(params);
      SKCab* page = KCabNewInner();
      KCabPutAtom(page, "Type", ASAtomFromString("Background"));
      KCabPutStringCopy(page, "DIPath", background.c_str());
      KCabPutInt(page, "From", 0);
      KCabPutInt(page, "To", 1);
      KCabPutCab(params, "Page", page);
      KCabPutBool(params, "NewDoc", 0);
      KCabPutAtom(params, "BleedMode", ASAtomFromString("Use"));
    }));
    gPDFXMode = pdfx;
    KCabDestroy(definition);
    EXPECT_EQ(pages, PDDocGetNumPages(doc));
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(0u, Errors()[0].find(Msg("pdfx.error.backgroundunusable"))) << Errors()[0];
  }
}

// One exact-fit case: the grid asked for, whether scaling is on, whether the run should succeed,
// and the sheet count expected when it does.
struct ExactCase {
  const char* name;
  int across, down;
  bool useScale;
  bool ok;
  int sheets;
};
void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

// Gives the parameterised exact-fit cases the NupCommand fixture, so Doc, Run and Errors are
// available.
class NupExactFit : public NupCommand, public ::testing::WithParamInterface<ExactCase> {};


TEST_F(NupCommand, AHostErrorWhileLayingOutFailsTheRunAfterThePreferencesAreRestored) {
  PDDoc doc = Doc(4);
  SKCab* p = LetterParams();
  const ASInt32 before = gImpositionUseFormXObjects;
  // The parameters ask for a different form-XObject setting than the global holds. The run must
  // put the global back even though it fails.
  KCabPutInt(p, "UseFormXObjects", before + 1);
  // Makes the next PDDocCreatePage raise an out-of-memory error inside the layout.
  ASFaultInject("PDDocCreatePage", genErrNoMemory);
  ASErrorCode code = 0;
  ASBool done = 0;
  DURING
    done = DoNupFromCab(nullptr, doc, p, 0);
  HANDLER
    code = ERRORCODE;
  END_HANDLER
  ASFaultClearAll();
  // Not reported as done: the error reaches the process manager, which fails the run.
  EXPECT_FALSE(done);
  EXPECT_EQ(genErrNoMemory, code);
  EXPECT_EQ(before, gImpositionUseFormXObjects);
  EXPECT_EQ(nullptr, active_nup.pageSizes);
  KCabDestroy(p);
}

// Letter pages on a landscape Tabloid sheet: two across, one row.
TEST_P(NupExactFit, RunsOnlyOnTheGridAskedFor) {
  // For 612 x 792 pages on a 1224 x 792 sheet, the fit is 1224/612 = 2 across and 792/792 = 1
  // down. The cases that ask for another count fail, and when scaling is on the check is skipped.
  const ExactCase& c = GetParam();
  PDDoc doc = Doc(4);
  SKCab* definition = NewCmdMgrForNup();
  const bool ok = Run(definition, doc, [&](SKCab* params) {
    Defaults(params);
    KCabPutCab(params, "Page", BlankPage(1224, 792));
    KCabPutAtom(params, "PageOrientation", ASAtomFromString("Wide"));
    KCabPutBool(params, "NewDoc", 0);
    KCabPutBool(params, "ExactFit", 1);
    KCabPutBool(params, "UseScale", c.useScale);
    KCabPutInt(params, "FitAcross", c.across);
    KCabPutInt(params, "FitDown", c.down);
  });
  KCabDestroy(definition);
  EXPECT_EQ(c.ok, ok);
  // A refused run leaves the document's four pages. A met run replaces them with the sheets,
  // because NewDoc is 0.
  EXPECT_EQ(c.ok ? c.sheets : 4, PDDocGetNumPages(doc));
  if (!c.ok) {
    ASSERT_EQ(1u, Errors().size());
    // The refusal says what the sheet does hold of these pages.
    EXPECT_NE(std::string::npos, Errors()[0].find("these pages go 2 across and 1 down on it (the sheet is 1224 x 792 pt)"))
        << Errors()[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NupExactFit,
                         ::testing::Values(ExactCase{"Met", 2, 1, false, true, 2},
                                           ExactCase{"TooManyAcross", 3, 0, false, false, 0},
                                           ExactCase{"AcrossZeroChecksRowsOnly", 0, 1, false, true, 2},
                                           ExactCase{"RowsWrong", 0, 2, false, false, 0},
                                           ExactCase{"NothingAsked", 0, 0, false, true, 2},
                                           ExactCase{"IgnoredWhenScaling", 3, 3, true, true, 1}));

// ---- the wizard -------------------------------------------------------------------------------

PfDialogRef Front() { return PfDriverFindDialog(nullptr); }
// Clicks the item with the given id in the frontmost dialog. The wizard tests use id 1 for Next or
// Finish, 2 for Cancel and 99 for Back.
void Press(ASInt32 id) { PfDriverClickItem(Front(), PfDriverItemById(Front(), id), 0); }

TEST_F(NupCommand, WizardWithoutADocumentRefuses) {
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  // No view is open, so the wizard refuses before showing a page.
  EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
  EXPECT_EQ((std::vector<std::string>{Msg("common.err.noopendocument")}), Errors());
  KCabDestroy(p);
}

TEST_F(NupCommand, WizardPagesNextBackAndFinish) {
  // Opens a five-page document in a view so the wizard has a document to work on.
  View(5);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  KCabPutBool(p, "NewDoc", 0);  // saved by the wizard's first version: becomes true
  KCabPutInt(p, "UIVer", 1);
  std::vector<std::string> titles;
  PfScript script;
  // Each step queues a script action that records which wizard page is in front and then presses
  // id. id is captured by value because the lambda runs after step returns.
  auto step = [&](ASInt32 id) {
    script.Then([&, id] {
      std::string title = "?";
      // Records "?" when the front dialog is none of the three wizard pages.
      for (const char* key : {"dlg.nup1.title", "dlg.nup2.title", "dlg.nup3fixed.title"})
        if (Front() && PfDriverFindDialog(Msg(key).c_str()) == Front()) title = Msg(key);
      titles.push_back(title);
      Press(id);
    });
  };
  step(1);   // page 1: Next
  step(99);  // page 2: Back
  step(1);   // page 1 again
  step(1);   // page 2
  step(1);   // page 3: Finish
  EXPECT_TRUE(CmdMgrNupUI(nullptr, p));
  EXPECT_EQ((std::vector<std::string>{Msg("dlg.nup1.title"), Msg("dlg.nup2.title"), Msg("dlg.nup1.title"),
                                      Msg("dlg.nup2.title"), Msg("dlg.nup3fixed.title")}),
            titles);
  // Finishing writes UIVer 2, turns the old saved NewDoc 0 into true, removes the wizard's
  // Private:DialogInfo, and leaves a sheet in "Page".
  EXPECT_EQ(2, KCabGetInt(p, "UIVer", 0));
  EXPECT_TRUE(KCabGetBool(p, "NewDoc", 0));
  EXPECT_FALSE(KCabKnown(p, "Private:DialogInfo"));
  EXPECT_TRUE(KCabKnown(p, "Page"));
  EXPECT_EQ(nullptr, active_nup.pageSizes);
  KCabDestroy(p);
}

TEST_F(NupCommand, WizardCancelLeavesTheParameters) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  PfScript script;
  // Next to page 2, then Cancel there. The parameters must not gain UIVer.
  script.Then([] { Press(1); });
  script.Then([] { Press(2); });
  EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
  EXPECT_FALSE(KCabKnown(p, "UIVer"));
  KCabDestroy(p);
}

// A failure while a wizard page is up passes on, and the wizard's working
// entries leave the caller's parameters all the same.
TEST_F(NupCommand, WizardFailureLeavesNoWorkingEntries) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  PfScript script;
  script.Then([] { Press(1); });
  // Raises while page 2 is up. ErrorOf returns the code that reached it, and all of the wizard's
  // private entries must already be gone.
  script.Then([] { ASRaise(genErrGeneral); });
  EXPECT_EQ(genErrGeneral, ErrorOf([&] { CmdMgrNupUI(nullptr, p); }));
  for (const char* key : {"Private:DialogInfo", "Private:NupSimpleMargin", "Private:NupSimpleGap"})
    EXPECT_FALSE(KCabKnown(p, key)) << key;
  EXPECT_EQ(nullptr, active_nup.pageSizes);
  KCabDestroy(p);
}

TEST_F(NupCommand, UnequalMarginsOpenTheAdvancedBox) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  KCabPutBool(p, "UseMgn", 1);
  KCabPutDouble(p, "LMgn", 10);
  KCabPutDouble(p, "RMgn", 20);
  bool advanced = false, simpleEnabled = true, setupEnabled = false;
  PfScript script;
  script.Then([] { Press(1); });
  script.Then([&] {
    // A nonzero value means the advanced box is ticked.
    advanced = PfDriverGetValue(Front(), PfDriverItemById(Front(), 203)) != 0;
    // The platform takes a disabled edit field out of sight.
    const int16_t simple = PfDriverItemById(Front(), 201);
    simpleEnabled = PfDriverIsEnabled(Front(), simple) && PfDriverIsVisible(Front(), simple);
    // With unequal margins, the simple field is off and the advanced setup button, 204, is usable.
    setupEnabled = PfDriverIsEnabled(Front(), PfDriverItemById(Front(), 204));
    Press(2);
  });
  EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
  EXPECT_TRUE(advanced);
  EXPECT_FALSE(simpleEnabled);
  EXPECT_TRUE(setupEnabled);
  KCabDestroy(p);
}

TEST_F(NupCommand, EqualMarginsGoThroughTheSimpleFields) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  KCabPutBool(p, "UseMgn", 1);
  for (const char* key : {"LMgn", "RMgn", "TMgn", "BMgn"}) KCabPutDouble(p, key, 9);
  PfScript script;
  script.Then([] { Press(1); });
  script.Then([] {
    // Equal margins leave the advanced box unticked and the simple field showing.
    EXPECT_FALSE(PfDriverGetValue(Front(), PfDriverItemById(Front(), 203)));
    EXPECT_TRUE(PfDriverIsVisible(Front(), PfDriverItemById(Front(), 201)));
    Press(1);
  });
  script.Then([] { Press(1); });
  EXPECT_TRUE(CmdMgrNupUI(nullptr, p));
  // The 9 pt margins come back through the field's text within 1e-3 in all four keys, and the
  // simple field's private entry is removed.
  for (const char* key : {"LMgn", "RMgn", "TMgn", "BMgn"}) EXPECT_NEAR(9.0, KCabGetDouble(p, key, 0), 1e-3) << key;
  EXPECT_FALSE(KCabKnown(p, "Private:NupSimpleMargin"));
  KCabDestroy(p);
}

// Margins that leave no room on the sheet are refused on their own page, in
// its label and the unit it shows rather than the run's keys: Next stays
// there, in the simple field and behind the advanced box alike, until they
// are mended.
TEST_F(NupCommand, MarginsWithoutRoomAreRefusedInTheDialogsWordsAndNextStays) {
  struct Case {
    const char* name;
    double left, right;
    const char* said;
  };
  // The simple case has 400 + 400 = 800 pt across a 612 pt sheet. The advanced case has 700 + 100
  // = 800 pt across, and 400 + 400 = 800 pt down a 792 pt sheet in both cases.
  const Case cases[] = {
      {"simple", 400, 400, "Margins of 400 pt on each side leave no room for pages on a sheet of 612 x 792 pt"},
      {"advanced", 700, 100, "The sheet margins Left 700 pt + Right 100 pt across and Top 400 pt + Bottom 400 pt down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh view and an empty error capture, so the single error counted
    // belongs to that case.
    CloseAllViews();
    View(2);
    capture->Clear();
    SKCab* p = LetterParams();
    KCabPutBool(p, "Interactive", 1);
    KCabPutBool(p, "UseMgn", 1);
    KCabPutDouble(p, "LMgn", c.left);
    KCabPutDouble(p, "RMgn", c.right);
    KCabPutDouble(p, "TMgn", 400);
    KCabPutDouble(p, "BMgn", 400);
    std::vector<std::string> titles;
    PfScript script;
    const auto title = [&] {
      titles.push_back(Front() && PfDriverFindDialog(Msg("dlg.nup2.title").c_str()) == Front() ? "margins" : "?");
    };
    script.Then([] { Press(1); });
    script.Then([&] {
      title();
      Press(1);
    });
    script.Then([&] {
      title();
      Press(2);
    });
    EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
    // Next was pressed once on the margins page and the page stayed up. The second press is
    // Cancel.
    EXPECT_EQ((std::vector<std::string>{"margins", "margins"}), titles) << "Next stayed on the margins";
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ(0u, Errors()[0].find(c.said)) << Errors()[0];
    // The message names no cab key such as "LMgn", only the dialog's own words.
    EXPECT_EQ(std::string::npos, Errors()[0].find("LMgn")) << Errors()[0];
    KCabDestroy(p);
  }
}

// Choosing margins on the second page makes its fields and boxes usable, and
// ticking crop marks makes their setup button usable; going back to no
// margins takes them away again.
TEST_F(NupCommand, ChoosingMarginsEnablesTheirFieldsAndMarks) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  // Starting without margins, the fields, boxes and crop setup are all unusable until 200 is
  // pressed.
  KCabPutBool(p, "UseMgn", 0);
  struct SSeen {
    bool simple, advanced, crop, cropSetup;
  };
  std::vector<SSeen> seen;
  auto look = [&] {
    const PfDialogRef d = Front();
    const int16_t simple = PfDriverItemById(d, 201);
    // The simple field counts as usable only if it is both enabled and visible, since the platform
    // hides disabled edit fields.
    seen.push_back({PfDriverIsEnabled(d, simple) && PfDriverIsVisible(d, simple),
                    PfDriverIsEnabled(d, PfDriverItemById(d, 203)) != 0,
                    PfDriverIsEnabled(d, PfDriverItemById(d, 205)) != 0,
                    PfDriverIsEnabled(d, PfDriverItemById(d, 206)) != 0});
  };
  PfScript script;
  script.Then([] { Press(1); });
  script.Then([&] {
    look();
    Press(200);  // margins, gaps and marks
  });
  script.Then([&] {
    look();
    Press(205);  // crop marks
  });
  script.Then([&] {
    look();
    Press(1);
  });
  script.Then([] { Press(1); });
  EXPECT_TRUE(CmdMgrNupUI(nullptr, p));
  ASSERT_EQ(3u, seen.size());
  EXPECT_FALSE(seen[0].simple || seen[0].advanced || seen[0].crop || seen[0].cropSetup);
  EXPECT_TRUE(seen[1].simple && seen[1].advanced && seen[1].crop);
  // Crop marks become usable when margins are chosen, but their setup button, 206, stays off until
  // crop marks are ticked.
  EXPECT_FALSE(seen[1].cropSetup);
  EXPECT_TRUE(seen[2].cropSetup);
  EXPECT_TRUE(KCabGetBool(p, "UseMgn", 0));
  EXPECT_TRUE(KCabGetBool(p, "CropMarks", 0));
  KCabDestroy(p);
}

// The pictures of the wizard's pages and of the dialogs they open.
int Pictures() {
  // Counts the front dialog's items whose kind, with the top bit masked off by 0x7F, is a picture
  // item.
  int n = 0;
  for (int16_t k = 1; k <= PfCountDialogItems(Front()); ++k)
    if ((PfGetDialogItemKind(Front(), k) & 0x7F) == kPfPictureItem) ++n;
  return n;
}

// The margin and alignment dialogs show the sheet itself in its place.
TEST_F(NupCommand, TheFirstPageShowsThePictureAndTheMarginAndAlignmentDialogsNone) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  KCabPutBool(p, "UseMgn", 1);
  // LMgn 10 with the other margins unset makes them unequal, which is what enables the advanced
  // button pressed below.
  KCabPutDouble(p, "LMgn", 10);  // unequal margins: the advanced setup is enabled
  std::vector<int> seen;
  auto look = [&](ASInt32 then) {
    return [&, then] {
      seen.push_back(Pictures());
      Press(then);
    };
  };
  PfScript script;
  script.Then(look(1));                 // page 1
  script.Then([] { Press(204); });      // page 2: advanced margins
  script.Then(look(2));                 // advanced margins: Cancel
  script.Then([] { Press(1); });        // page 2
  // The alignment dialog is opened by the button whose label is the common "Set" message, not by
  // an id.
  script.Then([] { PfDriverPressButton(Front(), Msg("common.button.set").c_str()); });
  script.Then(look(2));                 // alignment: Cancel
  script.Then([] { Press(2); });        // page 3: Cancel
  EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
  // Only the first page shows a picture. The advanced margin and alignment dialogs show none.
  EXPECT_EQ((std::vector<int>{1, 0, 0}), seen);
  KCabDestroy(p);
}

std::string ItemText(ASInt32 id) {
  // Returns an empty string when the id names no item in the front dialog, as well as when the
  // item is empty.
  char text[200] = "";
  const int16_t item = PfDriverItemById(Front(), id);
  if (item > 0) PfDriverGetText(Front(), item, text, sizeof text);
  return text;
}

TEST_F(NupCommand, TheStepAndRepeatWizardHasPagesOfItsOwnAndCountsCopies) {
  View(3);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  std::vector<std::string> titles;
  // sheets starts as "?" so an empty result proves the item was read and held nothing.
  std::string perSheet, copies, sheets = "?";
  auto title = [&] {
    for (const char* key : {"dlg.step1.title", "dlg.step2.title", "dlg.step3fixed.title", "dlg.nup1.title"})
      if (PfDriverFindDialog(Msg(key).c_str()) == Front()) titles.push_back(Msg(key));
  };
  PfScript script;
  script.Then([&] {
    title();
    Press(1);
  });
  script.Then([&] {
    title();
    Press(1);
  });
  script.Then([&] {
    title();
    perSheet = ItemText(175);
    copies = ItemText(174);
    sheets = ItemText(173);
    Press(1);
  });
  // The 1 selects the step-and-repeat pages, which must come up instead of the n-up ones.
  EXPECT_TRUE(NupOrStepAndRepeatUI(nullptr, p, 1));
  EXPECT_EQ((std::vector<std::string>{Msg("dlg.step1.title"), Msg("dlg.step2.title"), Msg("dlg.step3fixed.title")}),
            titles);
  // The copy counts (the planner's) replace the placeholders; there is no sheet count.
  EXPECT_FALSE(perSheet.empty());
  // "000000" is the placeholder text the page opens with. The planner's counts must have replaced
  // it.
  EXPECT_NE("000000", perSheet);
  EXPECT_FALSE(copies.empty());
  EXPECT_NE("000000", copies);
  EXPECT_EQ("", sheets);

  // The n-up pages come back for the n-up command.
  titles.clear();
  // The same script object is reused. Its queued actions were used up by the first wizard, so this
  // one action serves the n-up wizard opened next.
  script.Then([&] {
    title();
    Press(2);
  });
  EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
  EXPECT_EQ((std::vector<std::string>{Msg("dlg.nup1.title")}), titles);
  KCabDestroy(p);
}

// With no sheet given the sheet page opens on the A4 the wizard works with
// until one is chosen, and counts its sheets, rather than on no sheet and a
// count not known; Finish then runs on A4. The alignment's note speaks of no
// picture.
TEST_F(NupCommand, TheSheetPageWithoutASheetOpensOnA4AndCountsItsSheets) {
  View(8);
  SKCab* p = NupDefaultParams();
  KCabPutBool(p, "Interactive", 1);
  // Removed explicitly so the wizard opens with no sheet at all.
  KCabRemove(p, "Page");
  std::string sheets, note;
  PfScript script;
  script.Then([] { Press(1); });
  script.Then([] { Press(1); });
  script.Then([&] {
    sheets = ItemText(173);
    note = ItemText(181);
    Press(1);
  });
  EXPECT_TRUE(CmdMgrNupUI(nullptr, p));
  double width = 0, height = 0;
  EXPECT_TRUE(ExportedPageSizeGetBlankSize(p, "Page", &width, &height));
  // Finish stores the A4 size the page opened on, in points.
  EXPECT_NEAR(595.276, width, 1e-3);
  EXPECT_NEAR(841.89, height, 1e-3);
  KCabDestroy(p);
  // Eight pages, one to a sheet at full size, give the sheet count "8" instead of an unknown
  // count.
  EXPECT_EQ("8", sheets) << "eight pages at full size, one to a sheet";
  EXPECT_EQ(std::string::npos, note.find("as shown")) << note;
  EXPECT_NE(std::string::npos, note.find("Set...")) << note;
}

TEST_F(NupCommand, ClassicModeHasNoNewDocumentBoxAndAlignsTopLeft) {
  View(2);
  SKCab* p = LetterParams();
  KCabPutBool(p, "Interactive", 1);
  KCabPutAtom(p, "SheetAlign", ASAtomFromString("C"));
  KCabPutBool(p, "NewDoc", 0);
  KCabPutInt(p, "UIVer", 2);
  // The classic flag is global. It is saved, forced on for the wizard and restored afterward.
  const ASBool classic = gKVClassic;
  gKVClassic = 1;
  int newDocItem = 0;
  PfScript script;
  script.Then([&] {
    newDocItem = PfDriverItemByKey(Front(), "NewDoc");
    Press(1);
  });
  script.Then([] { Press(1); });
  script.Then([] { Press(1); });
  EXPECT_TRUE(CmdMgrNupUI(nullptr, p));
  gKVClassic = classic;
  // Zero or less means the classic page has no NewDoc item. Finishing still aligns top-left and
  // sets NewDoc true despite the C and 0 stored before.
  EXPECT_LE(newDocItem, 0);
  EXPECT_STREQ("TL", ASAtomGetString(KCabGetAtom(p, "SheetAlign", ASAtomNull)));
  EXPECT_TRUE(KCabGetBool(p, "NewDoc", 0));
  KCabDestroy(p);
}

}  // namespace

// The third orientation says what "Best fit" would choose for the values the
// page shows: when it opens on remembered parameters; once a change leaves no
// layout to choose by, or a field holds letters, it names none rather than
// the last layout's.
TEST_F(NupCommand, TheBestFitChoiceNamesWhatBestWouldChoose) {
  // The three labels the orientation choice can show: tall, wide, or the plain best-fit text
  // naming no choice.
  const std::string tall = Msg("uiimp.3.bestfittall"), wide = Msg("uiimp.3.bestfitwide"),
                    none = Msg("pagesizes.orient.best");
  struct Case {
    const char* name;
    const char* orientation;
    ASInt32 across, down;
    std::string atOpen;
  };
  // Eight letter pages on A4, scaled to fit.
  const Case cases[] = {
      {"portrait 2 x 2: the larger scale", "Tall", 2, 2, tall},
      {"landscape 2 x 1: the larger scale", "Wide", 2, 1, wide},
      {"portrait shown, as many across as fit: fewer sheets wide", "Tall", 0, 2, wide},
  };
  // Eight pages so both orientations have a sheet count to compare. For the first case, 2 x 2 on
  // A4 gives min(297.6/612, 420.9/792) = 0.486 portrait against min(420.9/612, 297.6/792) = 0.376
  // landscape, so tall is named.
  View(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SKCab* p = NupDefaultParams();
    KCabPutCab(p, "Page", BlankPage(595.2755905511812, 841.8897637795277));
    KCabPutAtom(p, "PageOrientation", ASAtomFromString(c.orientation));
    KCabPutBool(p, "UseScale", 1);
    KCabPutAtom(p, "DoScaling", ASAtomFromString("ToFit"));
    KCabPutInt(p, "FitAcross", c.across);
    KCabPutInt(p, "FitDown", c.down);
    KCabPutBool(p, "Interactive", 1);
    std::string atOpen, withoutGrid;
    auto label = [] { return PfText(Front(), PfDriverItemById(Front(), 164)); };
    PfScript script;
    script.Then([] { Press(1); });
    script.Then([] { Press(1); });
    script.Then([&] {
      atOpen = label();
      // Typing 0 into both the across field, 189, and the down field, 190, leaves no grid, and the
      // label must fall back to naming none.
      for (ASInt32 id : {189, 190}) PfDriverTypeText(Front(), PfDriverItemById(Front(), id), "0", true);
    });
    script.Then([&] {
      withoutGrid = label();
      // Letters in the across field are no number, so the label names none. The layout line says
      // it cannot be read while Finish stays enabled.
      PfDriverTypeText(Front(), PfDriverItemById(Front(), 189), "abc", true);
      PfDriverTypeText(Front(), PfDriverItemById(Front(), 190), "2", true);
    });
    std::string withLetters, layoutWithLetters;
    bool finishWithLetters = false;
    script.Then([&] {
      withLetters = label();
      layoutWithLetters = PfText(Front(), PfDriverItemById(Front(), 172));
      finishWithLetters = PfDriverIsEnabled(Front(), PfDriverItemById(Front(), 1));
      // Cancel ends each case, so the wizard returns false and no parameters are applied.
      Press(2);
    });
    EXPECT_FALSE(CmdMgrNupUI(nullptr, p));
    EXPECT_EQ(c.atOpen, atOpen);
    EXPECT_EQ(none, withoutGrid) << "no columns and no rows: no layout to choose by";
    // Letters are no number: not read as 0 ("as many as fit") for the feedback.
    EXPECT_EQ(none, withLetters);
    EXPECT_EQ(Msg("uiimp.3.layoutunreadable"), layoutWithLetters);
    EXPECT_TRUE(finishWithLetters) << "Finish stays, to say what the field takes";
    KCabDestroy(p);
  }
}

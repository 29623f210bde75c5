// Trim and shift under the frame's process manager: trims on every edge and
// rotation, uniform sizes, fixed, variable and creep shifts, the working copy
// of a new-document run, normalising, and failures half-way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PagesTestSupport.h"
#include "engine/TrimShift.h"
#include "foundation/KCab.h"
#include "foundation/KParams.h"
#include "foundation/MessageTable.h"
#include "host/ASFixed.h"
#include "host/AV.h"
#include "host/AVAlert.h"
#include "support/CosStreamBytes.h"
#include "support/HostPdf.h"

using namespace kvtest;

namespace {

// Looks up the text the system message table holds for a key, so expectations follow the table's
// wording rather than a copy of it.
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }

// "[left bottom right top]" of a box in points.
std::string Show(const ASFixedRect& r) {
  // Four %g values of a page box fit easily in 160 bytes; ASFixedToFloat turns the fixed-point 612
  // into "612", not a raw fixed value.
  char buf[160];
  std::snprintf(buf, sizeof buf, "[%g %g %g %g]", ASFixedToFloat(r.left), ASFixedToFloat(r.bottom),
                ASFixedToFloat(r.right), ASFixedToFloat(r.top));
  return buf;
}
// Page numbers here are zero-based: Crop(doc, 0) is the page the messages call "Page 1". The
// ScopedPage releases the page when the helper returns.
std::string Crop(PDDoc doc, ASInt32 n) {
  ScopedPage page(doc, n);
  ASFixedRect r;
  PDPageGetCropBox(page, &r);
  return Show(r);
}
std::string Media(PDDoc doc, ASInt32 n) {
  ScopedPage page(doc, n);
  ASFixedRect r;
  PDPageGetMediaBox(page, &r);
  return Show(r);
}

// Sets the page's rotation before a run, so the trim and shift see the page as turned.
void Rotate(PDDoc doc, ASInt32 n, PDRotate r) {
  ScopedPage page(doc, n);
  PDPageSetRotate(page, r);
}

// Fixture whose SetUp builds a fresh process-control definition with
// TrimAndShiftFillProcessControlCab; each test passes it to Run with a lambda that fills in that
// run's parameters.
class TrimShiftTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    definition = KCabNewInner();
    TrimAndShiftFillProcessControlCab(definition);
  }
  void TearDown() override {
    // The definition is destroyed before the base teardown, the reverse of the order SetUp built
    // them in.
    KCabDestroy(definition);
    PagesTest::TearDown();
  }
  SKCab* definition = nullptr;
};

// One trim case: the page's rotation in degrees, the Trim and TrimEdge atoms, the amount in
// points, and the crop and media boxes expected afterwards as Show prints them.
struct TrimCase {
  const char* name;
  int rotate;
  const char* trim;
  const char* edge;
  double by;
  const char* crop;
  const char* media;
};
// Lets a parameterised test be reported by the case's name.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimTest : public TrimShiftTest, public ::testing::WithParamInterface<TrimCase> {};

// Doc(1) is a single 612 x 792 page. The crop box must change as the case says, the media box only
// where it has to grow, and the saved file must pass SaveAndCheck.
TEST_P(TrimTest, ChangesTheCropBox) {
  const TrimCase& c = GetParam();
  PDDoc doc = Doc(1);
  Rotate(doc, 0, c.rotate);
  EXPECT_TRUE(Run(definition, doc, [&](SKCab* p) {
    KCabPutAtom(p, "Trim", ASAtomFromString(c.trim));
    KCabPutAtom(p, "TrimEdge", ASAtomFromString(c.edge));
    KCabPutDouble(p, "TrimBy", c.by);
  }));
  EXPECT_EQ(c.crop, Crop(doc, 0));
  EXPECT_EQ(c.media, Media(doc, 0));
  EXPECT_EQ(0, SaveAndCheck(doc, "trim.pdf"));
}

// The edge is the one seen on the turned page. For example, under 90 degrees "Top" trims the
// unrotated left, giving [10 0 612 792]. Smaller by 100 from the top takes 792 to 692. Bigger
// grows the media with the crop: Right by 20 gives 632 for both.
INSTANTIATE_TEST_SUITE_P(
    Edges, TrimTest,
    ::testing::Values(TrimCase{"SmallerTop", 0, "Smaller", "Top", 100, "[0 0 612 692]", "[0 0 612 792]"},
                      TrimCase{"SmallerLeft", 0, "Smaller", "Left", 12, "[12 0 612 792]", "[0 0 612 792]"},
                      TrimCase{"SmallerRight", 0, "Smaller", "Right", 12, "[0 0 600 792]", "[0 0 612 792]"},
                      TrimCase{"SmallerBottom", 0, "Smaller", "Bottom", 12, "[0 12 612 792]", "[0 0 612 792]"},
                      TrimCase{"Rotated90TopIsLeft", 90, "Smaller", "Top", 10, "[10 0 612 792]", "[0 0 612 792]"},
                      TrimCase{"Rotated180TopIsBottom", 180, "Smaller", "Top", 10, "[0 10 612 792]", "[0 0 612 792]"},
                      TrimCase{"Rotated270TopIsRight", 270, "Smaller", "Top", 10, "[0 0 602 792]", "[0 0 612 792]"},
                      TrimCase{"BiggerGrowsTheMedia", 0, "Bigger", "Right", 20, "[0 0 632 792]", "[0 0 632 792]"},
                      TrimCase{"BiggerBottom", 0, "Bigger", "Bottom", 8, "[0 -8 612 792]", "[0 -8 612 792]"}));

// One uniform case: the wanted width and height as seen on the page, its rotation, and the
// expected boxes.
struct UniformCase {
  double w, h;
  int rotate;
  const char* crop;
  const char* media;
};
// Test names print the case, not a dump of its bytes.
void PrintTo(const UniformCase& c, std::ostream* os) { *os << c.w << " x " << c.h << " turned " << c.rotate; }
class UniformTest : public TrimShiftTest, public ::testing::WithParamInterface<UniformCase> {};

// Uniform trim takes its size from a FixedSize cab of type Blank and centres the new crop box on
// the old one.
TEST_P(UniformTest, SetsTheSizeAroundTheCentre) {
  const UniformCase& c = GetParam();
  PDDoc doc = Doc(1);
  Rotate(doc, 0, c.rotate);
  EXPECT_TRUE(Run(definition, doc, [&](SKCab* p) {
    KCabPutAtom(p, "Trim", ASAtomFromString("Uniform"));
    SKCab* size = KCabNewInner();
    KCabPutAtom(size, "Type", ASAtomFromString("Blank"));
    KCabPutDouble(size, "Width", c.w);
    KCabPutDouble(size, "Height", c.h);
    KCabPutCab(p, "FixedSize", size);
  }));
  EXPECT_EQ(c.crop, Crop(doc, 0));
  EXPECT_EQ(c.media, Media(doc, 0));
}

// 500 x 700 on 612 x 792 leaves (612 - 500) / 2 = 56 and (792 - 700) / 2 = 46 on each side. The
// larger 700 x 900 goes 44 and 54 outside the page, so the media grows to match. 700 x 500 seen
// under 90 degrees is 500 x 700 unrotated, giving the first box again.
INSTANTIATE_TEST_SUITE_P(Sizes, UniformTest,
                         ::testing::Values(UniformCase{500, 700, 0, "[56 46 556 746]", "[0 0 612 792]"},
                                           UniformCase{700, 900, 0, "[-44 -54 656 846]", "[-44 -54 656 846]"},
                                           UniformCase{700, 500, 90, "[56 46 556 746]", "[0 0 612 792]"}));

// Without a size there is nothing to be uniform to: the run is refused, not
// reported as done with the pages as they were.
TEST_F(TrimShiftTest, UniformWithoutASizeIsRefused) {
  // A Width of -1 marks the case that returns before any FixedSize cab is put. The other cases
  // give a size with no area, no height, or negative sides.
  struct {
    const char* what;
    double w, h;  // negative w: no "FixedSize" at all
  } cases[] = {{"no size", -1, 0}, {"nothing wide or high", 0, 0}, {"no height", 500, 0}, {"negative", -10, -20}};
  for (const auto& c : cases) {
    PDDoc doc = Doc(2);
    // Clearing the capture leaves only this run's messages for Errors().
    capture->Clear();
    EXPECT_FALSE(Run(definition, doc, [&](SKCab* p) {
      KCabPutAtom(p, "Trim", ASAtomFromString("Uniform"));
      if (c.w == -1) return;
      SKCab* size = KCabNewInner();
      KCabPutAtom(size, "Type", ASAtomFromString("Blank"));
      KCabPutDouble(size, "Width", c.w);
      KCabPutDouble(size, "Height", c.h);
      KCabPutCab(p, "FixedSize", size);
    })) << c.what;
    // Each case must give exactly the uniformnosize message, and must leave the crop box of the
    // first page and the media box of the second untouched.
    EXPECT_EQ(std::vector<std::string>{Msg("pagemg.6.uniformnosize")}, Errors()) << c.what;
    EXPECT_EQ("[0 0 612 792]", Crop(doc, 0)) << c.what;
    EXPECT_EQ("[0 0 612 792]", Media(doc, 1)) << c.what;
  }
}

// The left edge of each page's crop box, rounded to hundredths.
std::vector<double> LeftEdges(PDDoc doc) {
  std::vector<double> out;
  for (ASInt32 i = 0; i < PDDocGetNumPages(doc); ++i) {
    ScopedPage page(doc, i);
    ASFixedRect r;
    PDPageGetCropBox(page, &r);
    // Rounding to hundredths keeps fixed-point fractions from spoiling the exact vector
    // comparison.
    out.push_back(std::round(ASFixedToFloat(r.left) * 100) / 100);
  }
  return out;
}

// Eleven pages shifted from 0 to 10: page i of 0..10 moves by 0 + i * (10 - 0) / 10 = i points.
TEST_F(TrimShiftTest, VariableShiftGrowsOverTheRun) {
  PDDoc doc = Doc(11);
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutAtom(p, "Shift", ASAtomFromString("Variable"));
    KCabPutAtom(p, "ShiftDir", ASAtomFromString("Right"));
    KCabPutDouble(p, "ShiftFrom", 0);
    KCabPutDouble(p, "ShiftTo", 10);
  }));
  // Content moves right: the crop box moves left by i points.
  std::vector<double> expected;
  for (int i = 0; i < 11; ++i) expected.push_back(i == 0 ? 0 : -i);
  EXPECT_EQ(expected, LeftEdges(doc));
  // The last page's crop box moves 10 points left of the page, so the media box grows to -10 to
  // keep holding it.
  EXPECT_EQ("[-10 0 612 792]", Media(doc, 10));
}

// The content is measured for the note on what a shift cuts at the binding
// edge only when the page moves towards it and the note is shown: not under
// quiet, where notes are not printed. A measure takes the fault set on it.
TEST_F(TrimShiftTest, TheBindingEdgeIsMeasuredOnlyForANoteThatIsShown) {
  struct {
    const char* dir;
    bool quiet;
    bool measured;
  } cases[] = {{"Left", false, true}, {"Left", true, false}, {"Up", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir << (c.quiet ? " quiet" : ""));
    PDDoc doc = Doc(1);
    if (c.quiet) {
      // Quiet means no alert recording and a quiet progress state; both are put back after the
      // run, before the check.
      AVAlertRecordStop();
      AVAppSetProgressQuiet(1);
    }
    // The injected fault goes to whichever call of PDPageGetContentExtent comes first. The run
    // must still succeed, so a failed measure cannot end it.
    ASFaultInject("PDPageGetContentExtent", genErrGeneral);
    EXPECT_TRUE(Run(definition, doc, [&](SKCab* p) {
      KCabPutAtom(p, "Shift", ASAtomFromString("Fixed"));
      KCabPutAtom(p, "ShiftDir", ASAtomFromString(c.dir));
      KCabPutDouble(p, "ShiftFrom", 100);
    }));
    // ASFaultTake giving 0 means the fault was already used, which means the content was measured.
    const bool measured = ASFaultTake("PDPageGetContentExtent") == 0;
    // Clearing keeps an unused fault from hitting a later case or test.
    ASFaultClearAll();
    if (c.quiet) {
      AVAppSetProgressQuiet(0);
      AVAlertRecordStart();
    }
    EXPECT_EQ(c.measured, measured);
  }
}

// Moving content up 5 points shows as the crop box moving down 5, to [0 -5 612 787]; the media
// bottom grows to -5 to hold it.
TEST_F(TrimShiftTest, FixedShiftUpMovesTheBoxDown) {
  PDDoc doc = Doc(1);
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutAtom(p, "Shift", ASAtomFromString("AcroFixed"));
    KCabPutAtom(p, "ShiftDir", ASAtomFromString("Up"));
    KCabPutDouble(p, "ShiftFrom", 5);
  }));
  EXPECT_EQ("[0 -5 612 787]", Crop(doc, 0));
  EXPECT_EQ("[0 -5 612 792]", Media(doc, 0));
}

// With 34 pages and a creep every 32, pages 1 to 32 form one signature and pages 33 and 34 start
// the next. The step is 15 / 15 = 1 point per page.
TEST_F(TrimShiftTest, CreepFollowsTheSignature) {
  PDDoc doc = Doc(34);
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutAtom(p, "Shift", ASAtomFromString("Creep"));
    KCabPutInt(p, "CreepEvery", 32);
    KCabPutDouble(p, "ShiftFrom", 0);
    KCabPutDouble(p, "ShiftTo", 15);
  }));
  std::vector<double> expected;
  // For position k in the signature: k below 16 gets k - 1; 16 and 17 get the full 15; above 17 it
  // counts back as 32 - k; 32 gets 0. Odd positions go the other way. For example, k = 3 gives -2
  // and k = 31 gives -1.
  for (int k = 1; k <= 32; ++k) {
    double a;
    if (k == 16 || k == 17) a = 15;
    else if (k == 32) a = 0;
    else a = k < 16 ? k - 1 : 32 - k;
    if (k % 2 == 1 && k != 32) a = -a;
    // Writes a plain zero where a zero was negated.
    expected.push_back(a == 0 ? 0 : a);
  }
  expected.push_back(0);  // page 33 starts again
  expected.push_back(1);
  EXPECT_EQ(expected, LeftEdges(doc));
}

// Signatures of 0, 1 or 2 pages must not make the creep grow past ShiftTo: every left edge stays
// within 3 points.
TEST_F(TrimShiftTest, CreepOfTinySignaturesStaysBounded) {
  for (int every : {0, 1, 2}) {
    PDDoc doc = Doc(6);
    EXPECT_TRUE(Run(definition, doc, [&](SKCab* p) {
      KCabPutAtom(p, "Shift", ASAtomFromString("Creep"));
      KCabPutInt(p, "CreepEvery", every);
      KCabPutDouble(p, "ShiftFrom", 1);
      KCabPutDouble(p, "ShiftTo", 3);
    }));
    for (double left : LeftEdges(doc)) EXPECT_LE(std::fabs(left), 3) << "creep every " << every;
  }
}

// NewDoc runs on a copy. ForgetViews empties the record of opened views, so the single view
// afterwards is the copy's. Its title carries the next shifted-document number, read before the
// run.
TEST_F(TrimShiftTest, NewDocRunsOnACopyOpenedAtTheEnd) {
  PDDoc doc = Doc(2);
  ForgetViews();
  const ASInt32 number = gShiftedDocNumber + 1;
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutBool(p, "NewDoc", 1);
    KCabPutAtom(p, "Trim", ASAtomFromString("Smaller"));
    KCabPutAtom(p, "TrimEdge", ASAtomFromString("Top"));
    KCabPutDouble(p, "TrimBy", 92);
  }));
  EXPECT_EQ("[0 0 612 792]", Crop(doc, 0)) << "the source stays as it was";
  auto views = ViewsOpened();
  ASSERT_EQ(1u, views.size());
  char title[200];
  // The title is built from the table's format string with that number, as the run should build
  // it.
  std::snprintf(title, sizeof title, Msg("pagemg.6.title.trimshift").c_str(), number);
  EXPECT_EQ(title, views[0].title);
  PDDoc copy = AVDocGetPDDoc(views[0].view);
  // 792 - 92 = 700 on both pages of the copy, and the pages keep their order.
  EXPECT_EQ("[0 0 612 700]", Crop(copy, 0));
  EXPECT_EQ("[0 0 612 700]", Crop(copy, 1));
  EXPECT_EQ("Page 1,Page 2", OrderText(copy));
}

// A trim or shift as large as the page would leave nothing of it in view:
// the run stops on that page, names it with its size as seen, names the key
// whose amount did it as it was given (in the unit it was typed in, else
// the page units), and leaves its boxes as they were.
TEST_F(TrimShiftTest, NothingLeftInViewStopsTheRun) {
  // Records in the kKParamGivenKey cab the unit a key was typed in, so the message can show the
  // amount in that unit rather than in points.
  auto typedIn = [](SKCab* p, const char* key, const char* unit) {
    SKCab* given = KCabNewInner();
    KCabPutStringCopy(given, key, unit);
    KCabPutCab(p, kKParamGivenKey, given);
  };
  struct Case {
    const char* what;
    std::function<void(SKCab*)> set;
    const char* said;
  } cases[] = {
      {"trimmed by more than the page", [](SKCab* p) {
         KCabPutAtom(p, "Trim", ASAtomFromString("Smaller"));
         KCabPutAtom(p, "TrimEdge", ASAtomFromString("Top"));
         KCabPutDouble(p, "TrimBy", 5000);
       }, "Page 1 is 612 x 792 pt: TrimBy=5000pt trims all of it away, so nothing of the page would stay in view. "
          "Give a smaller TrimBy."},
      {"trimmed by exactly the width", [](SKCab* p) {
         KCabPutAtom(p, "Trim", ASAtomFromString("Smaller"));
         KCabPutAtom(p, "TrimEdge", ASAtomFromString("Right"));
         KCabPutDouble(p, "TrimBy", 612);
       }, "Page 1 is 612 x 792 pt: TrimBy=612pt trims all of it away, so nothing of the page would stay in view. "
          "Give a smaller TrimBy."},
      {"trimmed by a length typed in millimetres", [&](SKCab* p) {
         KCabPutAtom(p, "Trim", ASAtomFromString("Smaller"));
         KCabPutAtom(p, "TrimEdge", ASAtomFromString("Bottom"));
         KCabPutDouble(p, "TrimBy", 700 * 72 / 25.4);
         typedIn(p, "TrimBy", "mm");
       }, "Page 1 is 215.9 x 279.4 mm (612 x 792 pt): TrimBy=700mm trims all of it away, so nothing of the page "
          "would stay in view. Give a smaller TrimBy."},
      {"shifted past the page", [](SKCab* p) {
         KCabPutAtom(p, "Shift", ASAtomFromString("Fixed"));
         KCabPutAtom(p, "ShiftDir", ASAtomFromString("Down"));
         KCabPutDouble(p, "ShiftFrom", 792);
       }, "Page 1 is 612 x 792 pt: ShiftFrom=792pt moves all of it out of view, so nothing of the page would stay "
          "in view. Give a smaller ShiftFrom."},
      {"trimmed a little, then shifted past what is left", [](SKCab* p) {
         KCabPutAtom(p, "Trim", ASAtomFromString("Smaller"));
         KCabPutAtom(p, "TrimEdge", ASAtomFromString("Left"));
         KCabPutDouble(p, "TrimBy", 10);
         KCabPutAtom(p, "Shift", ASAtomFromString("Fixed"));
         KCabPutAtom(p, "ShiftDir", ASAtomFromString("Left"));
         KCabPutDouble(p, "ShiftFrom", 700);
       }, "Page 1 is 612 x 792 pt: ShiftFrom=700pt moves all of it out of view, so nothing of the page would stay "
          "in view. Give a smaller ShiftFrom."},
      {"the larger of a variable shift's amounts", [&](SKCab* p) {
         KCabPutAtom(p, "Shift", ASAtomFromString("Variable"));
         KCabPutAtom(p, "ShiftDir", ASAtomFromString("Right"));
         KCabPutDouble(p, "ShiftFrom", 700);
         KCabPutDouble(p, "ShiftTo", -720);
         typedIn(p, "ShiftTo", "in");
       }, "Page 1 is 8.5 x 11 in (612 x 792 pt): ShiftTo=-10in moves all of it out of view, so nothing of the page "
          "would stay in view. Give a smaller ShiftTo."},
  };
  for (const auto& c : cases) {
    PDDoc doc = Doc(1);
    capture->Clear();
    // Each case gives one error with exactly that text, and both boxes of the page stay as they
    // were.
    EXPECT_FALSE(Run(definition, doc, c.set)) << c.what;
    ASSERT_EQ(1u, Errors().size()) << c.what;
    EXPECT_EQ(c.said, Errors()[0]) << c.what;
    EXPECT_EQ("[0 0 612 792]", Crop(doc, 0)) << c.what;
    EXPECT_EQ("[0 0 612 792]", Media(doc, 0)) << c.what;
  }
}

// A page that shows no area is told as a page without a size, whichever
// amount was asked for: the amounts are not what is wrong.
TEST_F(TrimShiftTest, APageWithoutSizeIsToldAsSuch) {
  // The braces of an ASFixedRect run left, top, right, bottom. So {100, 792, 100, 0} is 0 wide and
  // 792 high.
  struct Case {
    const char* what;
    ASFixedRect box;
    const char* shows;
    std::function<void(SKCab*)> set;
  } cases[] = {
      {"0 x 0, shifted", ASFixedRect{0, 0, 0, 0}, "0 x 0",
       [](SKCab* p) {
         KCabPutAtom(p, "Shift", ASAtomFromString("Fixed"));
         KCabPutDouble(p, "ShiftFrom", 10);
       }},
      {"0 x 0, trimmed bigger", ASFixedRect{0, 0, 0, 0}, "0 x 0",
       [](SKCab* p) {
         KCabPutAtom(p, "Trim", ASAtomFromString("Bigger"));
         KCabPutDouble(p, "TrimBy", 10);
       }},
      {"no width", ASFixedRect{ASInt32ToFixed(100), ASInt32ToFixed(792), ASInt32ToFixed(100), 0}, "0 x 792",
       [](SKCab* p) {
         KCabPutAtom(p, "Shift", ASAtomFromString("Variable"));
         KCabPutDouble(p, "ShiftFrom", 10);
         KCabPutDouble(p, "ShiftTo", 20);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PDDoc doc = Doc(2);
    {
      ScopedPage page(doc, 1);
      PDPageSetCropBox(page, c.box);
    }
    capture->Clear();
    EXPECT_FALSE(Run(definition, doc, c.set));
    ASSERT_EQ(1u, Errors().size());
    // The message must start with the no-size text and must not name TrimBy, whichever amounts the
    // case set.
    EXPECT_EQ(0u, Errors()[0].find(std::string("Page 2 has no size (it shows ") + c.shows + " pt)")) << Errors()[0];
    EXPECT_EQ(std::string::npos, Errors()[0].find("TrimBy")) << Errors()[0];
  }
}

TEST_F(TrimShiftTest, CancelledRunClosesTheCopy) {
  PDDoc doc = Doc(2);
  const ASInt32 open = PDGetOpenDocCount();
  // The bleed question answered no cancels the run at the page.
  {
    ScopedPage page(doc, 0);
    // A trim box unlike the crop box on the first page raises the bleed question. The queued
    // answer 2 says no, and that cancels the run.
    PDPageSetBox(page, ASAtomFromString("TrimBox"),
                 ASFixedRect{ASInt32ToFixed(10), ASInt32ToFixed(700), ASInt32ToFixed(600), ASInt32ToFixed(10)});
  }
  AVAlertQueueAnswer(2);
  ForgetViews();
  EXPECT_FALSE(Run(definition, doc, [](SKCab* p) { KCabPutBool(p, "NewDoc", 1); }));
  // The open-document count is unchanged and no view opened, so the copy the run made is gone.
  EXPECT_EQ(open, PDGetOpenDocCount());
  EXPECT_TRUE(ViewsOpened().empty());
}

TEST_F(TrimShiftTest, HostFailureStillClosesTheCopy) {
  PDDoc doc = Doc(3);
  {
    ScopedPage page(doc, 1);
    // The second page's crop box is off the origin, so normalising has work to do there.
    PDPageSetCropBox(page, ASFixedRect{ASInt32ToFixed(6), ASInt32ToFixed(700), ASInt32ToFixed(600), ASInt32ToFixed(6)});
  }
  const ASInt32 open = PDGetOpenDocCount();
  // Normalising the copy's second page fails: the run ends with the error.
  ASFaultInject("CosNewStream", genErrGeneral);
  // ErrorOf returns the code raised out of the run. The copy must be closed even though the run
  // ends by raising.
  EXPECT_EQ(genErrGeneral, ErrorOf([&] {
              Run(definition, doc, [](SKCab* p) {
                KCabPutBool(p, "NewDoc", 1);
                KCabPutAtom(p, "Normalise", ASAtomFromString("Full"));
              });
            }));
  ASFaultClearAll();
  EXPECT_EQ(open, PDGetOpenDocCount());
}

// The crop box runs from 10 to 510 across and 10 to 710 up, a 500 x 700 box.
TEST_F(TrimShiftTest, NormaliseMovesTheCornerToTheOrigin) {
  PDDoc doc = Doc(1);
  {
    ScopedPage page(doc, 0);
    PDPageSetCropBox(page, ASFixedRect{ASInt32ToFixed(10), ASInt32ToFixed(710), ASInt32ToFixed(510),
                                       ASInt32ToFixed(10)});
  }
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) { KCabPutAtom(p, "Normalise", ASAtomFromString("Full")); }));
  EXPECT_EQ("[0 0 500 700]", Crop(doc, 0));
  EXPECT_EQ("[0 0 500 700]", Media(doc, 0));
  ScopedPage page(doc, 0);
  CosObj contents = PDPageGetCosContents(page);
  // The contents become an array of two streams. The new first one moves the page by -10 -10 and
  // clips to where the old crop box was; the original content follows, so the text still reads
  // "Page1|".
  ASSERT_EQ(CosArray, CosObjGetType(contents));
  EXPECT_EQ("1 0 0 1 -10.00 -10.00 cm 10.00 10.00 500.00 700.00 re W n ",
            CosStreamBytes(CosArrayGet(contents, 0)));
  EXPECT_EQ(2, CosArrayLength(contents));
  EXPECT_EQ(0, SaveAndCheck(doc, "normalised.pdf"));
  EXPECT_EQ("Page1|", PdfToText(dir.file("normalised.pdf")));
}

TEST_F(TrimShiftTest, NormaliseAtTheOriginDoesNothing) {
  PDDoc doc = Doc(1);
  ScopedPage page(doc, 0);
  // At the origin nothing is done and 0 is returned: with no clip, with a clip at the origin {0,
  // 10, 10, 0}, and with the third argument 1. The contents stay a single stream.
  EXPECT_EQ(0, NormalisePDPage(page, nullptr, 0));
  ASFixedRect clip{0, ASInt32ToFixed(10), ASInt32ToFixed(10), 0};
  EXPECT_EQ(0, NormalisePDPage(page, &clip, 0));
  EXPECT_EQ(0, NormalisePDPage(page, nullptr, 1));
  EXPECT_EQ(CosStream, CosObjGetType(PDPageGetCosContents(page)));
  ASFixedRect inset{ASInt32ToFixed(5), ASInt32ToFixed(10), ASInt32ToFixed(10), ASInt32ToFixed(5)};
  // A clip inset from the page, with the third argument 1, returns 1. It prepends only a clip, "5
  // 5 5 5 re" as x, y, width and height, with no cm, since the page needs no move.
  EXPECT_EQ(1, NormalisePDPage(page, &inset, 1));
  EXPECT_EQ("5.00 5.00 5.00 5.00 re W n ", CosStreamBytes(CosArrayGet(PDPageGetCosContents(page), 0)));
}

}  // namespace

namespace {

TEST_F(TrimShiftTest, CreepOverTheWholeDocumentScalesTheAmounts) {
  // Amounts given for 16 pages, used on an 8-page document: creep every 8
  // and both amounts times (8 - 4) / (16 - 4).
  PDDoc doc = Doc(8);
  // A negative CreepEvery gives the page count the amounts were meant for. 0 to 9 times 4/12
  // becomes 0 to 3 over 8 pages.
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutAtom(p, "Shift", ASAtomFromString("Creep"));
    KCabPutInt(p, "CreepEvery", -16);
    KCabPutDouble(p, "ShiftFrom", 0);
    KCabPutDouble(p, "ShiftTo", 9);
  }));
  // c = 8: halves 4 and 5 get the full 3, the step is 3 / 3.
  EXPECT_EQ((std::vector<double>{0, 1, -2, 3, -3, 2, -1, 0}), LeftEdges(doc));
}

// A scaled creep that moves a page out of view names the scaled amount that
// did it beside the one typed.
TEST_F(TrimShiftTest, NothingLeftInViewByAScaledCreepNamesTheScaledAmount) {
  // Given for 8 pages, used on 16: times (16 - 4) / (8 - 4) = 3.
  PDDoc doc = Doc(16);
  capture->Clear();
  // 300 times 3 is 900 pt, more than the 612-pt width, so the page leaves view. The message must
  // name both the typed 300 and the scaled 900.
  EXPECT_FALSE(Run(definition, doc, [](SKCab* p) {
    KCabPutAtom(p, "Shift", ASAtomFromString("Creep"));
    KCabPutInt(p, "CreepEvery", -8);
    KCabPutDouble(p, "ShiftFrom", 0);
    KCabPutDouble(p, "ShiftTo", 300);
  }));
  ASSERT_EQ(1u, Errors().size());
  EXPECT_NE(std::string::npos,
            Errors()[0].find(": ShiftTo=300pt, which CreepEvery=-8 scales to 900pt for a signature of 16 pages, moves "
                             "all of it out of view"))
      << Errors()[0];
}

}  // namespace

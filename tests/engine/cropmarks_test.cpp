// Crop and registration marks: the built-in descriptions and the language
// default, resolving requests, the parameter cabinet both ways, the marks
// of every style and colour (their text, their geometry and how poppler
// draws them), omitted marks, gutter marks and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "SheetCheck.h"
#include "engine/CropMarks.h"
#include "engine/PageMerge.h"
#include "foundation/KCab.h"
#include "support/EnglishMessages.h"

using namespace kvtest;

namespace {

// Registers the messages environment for every test in this binary; holding the returned pointer
// makes the call run during static initialisation, before any test starts.
const auto* const gMessages = ::testing::AddGlobalTestEnvironment(new EnglishMessagesEnvironment);

class CropMarksTest : public EngineTest {};

// The comparison is byte for byte, so padding counts too; the records compared here either come
// from the engine's own fill functions or are copies of one.
bool Same(const SCropMarkDesc& a, const SCropMarkDesc& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Starts from the style's built-in measures, then replaces colour and omit; the built-in colour is
// kRegColourUsePrefs, so the default argument turns it into plain black.
SCropMarkDesc Desc(ECropMarkStyle style, ERegColour colour = kRegColourBlack, ASUns16 omit = 0) {
  SCropMarkDesc d;
  DefaultCropMarkDescForStyle(&d, style);
  d.colour = colour;
  d.omit = omit;
  return d;
}

// ---- descriptions ----------------------------------------------------------------------------------

TEST_F(CropMarksTest, BuiltInDescriptionsPerStyle) {
  struct {
    ECropMarkStyle style;
    ASFixed distance, length, width;
    ECropMarkStyle kept;
  } cases[] = {
      {kCropCorners, 0xA0000, 0x140000, 0x4CCB, kCropCorners},
      {kCropCornersMid, 0xA0000, 0x140000, 0x4CCB, kCropCornersMid},
      {kCropJapanese, 0x88102, 0x1C58B1, 0x4891, kCropJapanese},
      {kCropJapaneseMid, 0x88102, 0x1C58B1, 0x4891, kCropJapaneseMid},
      {kCropKoreanMid, 0x88102, 0x1C58B1, 0x4891, kCropKoreanMid},
      {(ECropMarkStyle)9, 0xA0000, 0x140000, 0x4CCB, kCropCorners},
  };
  for (const auto& c : cases) {
    SCropMarkDesc d;
    // Filling with 0xAB first means any field the function forgot to write shows up as junk rather
    // than a lucky zero.
    std::memset(&d, 0xAB, sizeof d);
    // The function hands back its destination pointer, so it can be used inside an expression.
    EXPECT_EQ(&d, DefaultCropMarkDescForStyle(&d, c.style));
    EXPECT_EQ(28u, d.size);
    EXPECT_EQ(kRegColourUsePrefs, d.colour);
    EXPECT_EQ(0, d.omit);
    EXPECT_EQ(1, d.measuresValid);
    EXPECT_EQ(c.distance, d.distance) << c.style;
    EXPECT_EQ(c.length, d.length) << c.style;
    EXPECT_EQ(c.width, d.lineWidth) << c.style;
    // The out-of-range style 9 in the table gets the Corners measures and is rewritten to
    // kCropCorners, not kept.
    EXPECT_EQ(c.kept, d.style);
  }
}

TEST_F(CropMarksTest, TheLanguageDefaultIsJapaneseOnlyForJP) {
  // With no language override this is the Corners default, whose distance shows as 10 points in
  // the drawn marks below.
  EXPECT_EQ(kCropCorners, DefaultCropMarkDesc()->style);
  EXPECT_EQ(0xA0000, DefaultCropMarkDesc()->distance);
  {
    ScopedMessage jp("common.language", "JP");
    EXPECT_EQ(kCropJapanese, DefaultCropMarkDesc()->style);
    EXPECT_EQ(0x88102, DefaultCropMarkDesc()->distance);
    EXPECT_EQ(0x1C58B1, DefaultCropMarkDesc()->length);
    EXPECT_EQ(0x4891, DefaultCropMarkDesc()->lineWidth);
  }
  // Only the exact string JP selects the Japanese default: the lowercase spelling falls back to
  // Corners.
  ScopedMessage jpLower("common.language", "jp");
  EXPECT_EQ(kCropCorners, DefaultCropMarkDesc()->style);
}

TEST_F(CropMarksTest, RequestsAreCompletedFromTheLanguageDefault) {
  SCropMarkDesc out;
  // A null request yields a copy of the language default itself.
  EXPECT_TRUE(Same(*DefaultCropMarkDesc(), *ResolveCropMarkRequest(&out, nullptr)));

  // Missing measures come from the language default; style, colour and omit stay.
  SCropMarkDesc request = Desc(kCropJapanese, kRegColourCMYK, 17);
  // With measuresValid cleared, the dummy 1s are ignored and the measures come from the language
  // default, here Corners (10, 20, 0.3), even though the request's own style is Japanese.
  request.measuresValid = 0;
  request.distance = request.length = request.lineWidth = 1;
  ResolveCropMarkRequest(&out, &request);
  EXPECT_EQ(kCropJapanese, out.style);
  EXPECT_EQ(kRegColourCMYK, out.colour);
  EXPECT_EQ(17, out.omit);
  EXPECT_EQ(1, out.measuresValid);
  EXPECT_EQ(0xA0000, out.distance);
  EXPECT_EQ(0x140000, out.length);
  EXPECT_EQ(0x4CCB, out.lineWidth);

  // An older, shorter record: what it lacks reads as zero.
  SCropMarkDesc shortRequest = Desc(kCropKoreanMid, kRegColourBlack, 3);
  // Only the first 8 bytes are read; the fields past them count as zero, which comes back as
  // black, nothing omitted and the Corners style with its default measures.
  shortRequest.size = 8;
  ResolveCropMarkRequest(&out, &shortRequest);
  EXPECT_EQ(28u, out.size);
  EXPECT_EQ(kRegColourBlack, out.colour);
  EXPECT_EQ(0, out.omit);
  EXPECT_EQ(kCropCorners, out.style);
  EXPECT_EQ(0xA0000, out.distance);

  // A size beyond the record copies no more than the record.
  SCropMarkDesc bigRequest = Desc(kCropJapaneseMid);
  // An oversized size is clamped: only the record's 28 bytes are copied and size is rewritten to
  // 28.
  bigRequest.size = 4000;
  ResolveCropMarkRequest(&out, &bigRequest);
  EXPECT_EQ(28u, out.size);
  EXPECT_EQ(kCropJapaneseMid, out.style);
}

// ---- the parameter cabinet ----------------------------------------------------------------------

TEST_F(CropMarksTest, CabinetRoundTrips) {
  // Both languages are run because the cabinet's initial values follow the language default.
  for (const char* language : {"EN", "JP"}) {
    ScopedMessage lang("common.language", language);
    SKCab* params = KCabNewInner();
    // The second argument switches CropMarks on here and off again below; each KCabGetBool default
    // is the opposite of the expected value, so a missing key fails the check.
    InitialiseCropMarkParams(params, 1);
    EXPECT_TRUE(KCabGetBool(params, "CropMarks", 0));
    EXPECT_EQ(std::string(std::strcmp(language, "JP") == 0 ? "Japanese" : "Corners"),
              ASAtomGetString(KCabGetAtom(params, "CropStyle", ASAtomNull)));
    SCropMarkDesc out;
    FillCropMarkDescFromCab(&out, params);
    // The lengths are recorded as the dialog shows them (0.3 for the
    // default width): the same within that rounding, the rest exactly.
    SCropMarkDesc want = *DefaultCropMarkDesc();
    // A tolerance of 4 units of 1/65536 point covers the round trip through decimals such as 0.3.
    EXPECT_LE(std::abs(out.lineWidth - want.lineWidth), 4) << language;
    EXPECT_LE(std::abs(out.length - want.length), 4) << language;
    EXPECT_LE(std::abs(out.distance - want.distance), 4) << language;
    if (std::strcmp(language, "EN") == 0) {
      EXPECT_DOUBLE_EQ(0.3, KCabGetDouble(params, "CropWidth", 0));
    }
    // The measures are copied over so that the byte comparison checks every other field exactly.
    want.lineWidth = out.lineWidth;
    want.length = out.length;
    want.distance = out.distance;
    EXPECT_TRUE(Same(want, out)) << language;
    InitialiseCropMarkParams(params, 0);
    EXPECT_FALSE(KCabGetBool(params, "CropMarks", 1));
    KCabDestroy(params);
  }
}

// Missing measures come from the named style's built-ins, not from the language default; an
// unknown style name gives Corners. Points convert to fixed by times 65536: 5.5 gives 0x58000, 12
// gives 0xC0000 and 30 gives 0x1E0000, while 1e12 saturates at 0x7FFFFFFF.
TEST_F(CropMarksTest, CabinetValuesOverTheStylesDefaults) {
  struct {
    const char* what;
    const char* style;  // null: no CropStyle
    double dist, length, width;  // < 0: absent
    ECropMarkStyle expectedStyle;
    ASFixed distance, lengthFixed, widthFixed;
  } cases[] = {
      {"nothing", nullptr, -1, -1, -1, kCropCorners, 0xA0000, 0x140000, 0x4CCB},
      {"Korean without measures", "KoreanMid", -1, -1, -1, kCropKoreanMid, 0x88102, 0x1C58B1, 0x4891},
      {"an unknown style", "Spiral", -1, -1, -1, kCropCorners, 0xA0000, 0x140000, 0x4CCB},
      {"measures", "CornersMid", 5.5, 12, 1, kCropCornersMid, 0x58000, 0xC0000, 0x10000},
      {"a length only", "Japanese", -1, 30, -1, kCropJapanese, 0x88102, 0x1E0000, 0x4891},
      {"an absurd distance", "Corners", 1e12, -1, -1, kCropCorners, 0x7FFFFFFF, 0x140000, 0x4CCB},
  };
  for (const auto& c : cases) {
    SKCab* params = KCabNewInner();
    // A null style or a negative measure leaves the key out of the cabinet.
    if (c.style) KCabPutAtom(params, "CropStyle", ASAtomFromString(c.style));
    if (c.dist >= 0) KCabPutDouble(params, "CropDist", c.dist);
    if (c.length >= 0) KCabPutDouble(params, "CropLength", c.length);
    if (c.width >= 0) KCabPutDouble(params, "CropWidth", c.width);
    SCropMarkDesc out;
    FillCropMarkDescFromCab(&out, params);
    EXPECT_EQ(c.expectedStyle, out.style) << c.what;
    EXPECT_EQ(c.distance, out.distance) << c.what;
    EXPECT_EQ(c.lengthFixed, out.length) << c.what;
    EXPECT_EQ(c.widthFixed, out.lineWidth) << c.what;
    // The colour is never read from these keys, so it stays kRegColourUsePrefs.
    EXPECT_EQ(kRegColourUsePrefs, out.colour) << c.what;
    KCabDestroy(params);
  }
}

// ---- drawing -----------------------------------------------------------------------------------------

struct Line {
  double x1, y1, x2, y2;
};

// Only straight stroked segments of the form x1 y1 m x2 y2 l S match; circle paths, which continue
// with c, are skipped.
std::vector<Line> Lines(const std::string& content) {
  std::vector<Line> lines;
  std::regex line(R"(([-0-9.]+) ([-0-9.]+) m ([-0-9.]+) ([-0-9.]+) l S)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), line); it != std::sregex_iterator(); ++it)
    lines.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return lines;
}

size_t Circles(const std::string& content) {
  size_t n = 0;
  // Each circle ends with a curve followed by a stroke, so counting that tail counts circles.
  for (size_t at = content.find("c S\n"); at != std::string::npos; at = content.find("c S\n", at + 1)) ++n;
  return n;
}

// The marks of the page rectangle [100 100 300 400] on a sheet of their own.
std::string Marks(PDDoc doc, const SCropMarkDesc* desc) {
  // The sheet is the last page, so its content is read from the final page index.
  ScopedMerge info;
  OneSheet(info, doc, Rect(0, 0, 500, 600),
           [&] { AddCropMarks(info, Fx(100), Fx(100), Fx(300), Fx(400), desc); });
  return PageContentBytes(doc, PDDocGetNumPages(doc) - 1);
}

// With distance 10 and length 20 the left horizontals run from 100-10-20=70 to 90, the right ones
// from 310 to 330, the bottom verticals from 70 to 90 and the top ones from 410 to 430; the ink is
// set inside its own tagged section before any line is drawn.
TEST_F(CropMarksTest, CornerMarksInTheirOrder) {
  ScopedDoc doc(NewDocWithPages({}));
  SCropMarkDesc desc = Desc(kCropCorners);
  EXPECT_EQ(
      "\n/KRVL_regmark BMC\nq n\n0.3000 w\n/KRVL_regink BMC\n0 G\nEMC\n"
      "70.00 100.00 m 90.00 100.00 l S\n"
      "70.00 400.00 m 90.00 400.00 l S\n"
      "310.00 100.00 m 330.00 100.00 l S\n"
      "310.00 400.00 m 330.00 400.00 l S\n"
      "100.00 70.00 m 100.00 90.00 l S\n"
      "300.00 70.00 m 300.00 90.00 l S\n"
      "100.00 410.00 m 100.00 430.00 l S\n"
      "300.00 410.00 m 300.00 430.00 l S\n"
      "Q\nEMC\n",
      Marks(doc, &desc));
}

TEST_F(CropMarksTest, EveryStyleDrawsItsMarksOutsideThePage) {
  struct {
    ECropMarkStyle style;
    size_t lines, circles;
  } cases[] = {{kCropCorners, 8, 0},
               {kCropJapanese, 16, 0},
               {kCropCornersMid, 12, 0},
               {kCropJapaneseMid, 24, 0},
               {kCropKoreanMid, 16, 4}};
  for (const auto& c : cases) {
    ScopedDoc doc(NewDocWithPages({}));
    SCropMarkDesc desc = Desc(c.style);
    const std::string content = Marks(doc, &desc);
    std::vector<Line> lines = Lines(content);
    // Japanese doubles the corner marks to 16, the Mid styles add centre marks, and KoreanMid adds
    // one circle per centre mark.
    EXPECT_EQ(c.lines, lines.size()) << c.style;
    EXPECT_EQ(c.circles, Circles(content)) << c.style;
    for (const Line& l : lines) {
      // The 0.01 margin keeps marks that end exactly on a page edge, such as the verticals at x
      // 100, from counting as inside.
      const bool inside1 = l.x1 > 100.01 && l.x1 < 299.99 && l.y1 > 100.01 && l.y1 < 399.99;
      const bool inside2 = l.x2 > 100.01 && l.x2 < 299.99 && l.y2 > 100.01 && l.y2 < 399.99;
      EXPECT_FALSE(inside1 || inside2) << c.style << ": " << l.x1 << " " << l.y1 << " " << l.x2 << " " << l.y2;
    }
    SheetScan scan = ScanSheet(content);
    // Both the q/Q pairs and the BMC/EMC pairs must close, with the two tags nested in this order.
    EXPECT_TRUE(scan.qBalanced && scan.markedBalanced) << c.style;
    EXPECT_EQ((std::vector<std::string>{"KRVL_regmark", "KRVL_regink"}), scan.tags);
  }
}

TEST_F(CropMarksTest, KoreanCirclesGoRoundTheCrossBarsMiddles) {
  ScopedDoc doc(NewDocWithPages({}));
  SCropMarkDesc desc = Desc(kCropKoreanMid);
  // Centre x is 200; the bar sits at 400 + 10 + 20/2 = 420, spans 180 to 220, and the circle
  // radius is 20/4 = 5.
  desc.distance = Fx(10);
  desc.length = Fx(20);
  const std::string content = Marks(doc, &desc);
  // The top centre mark's middle is (200, 400 + 10 + 10); radius 5.
  EXPECT_NE(std::string::npos, content.find("180.00 420.00 m 220.00 420.00 l S\n205.00 420.00 m "
                                            "205.00 422.76 202.76 425.00 200.00 425.00 c "))
      << content;
  // The last quarter arc ends back at (205, 420) and is followed by the single stroke.
  EXPECT_NE(std::string::npos, content.find("202.76 415.00 205.00 417.24 205.00 420.00 c S\n"));
}

// omit is a bit set; 17 drops the two right-hand horizontals, which a booklet's left page shares
// with its neighbour.
TEST_F(CropMarksTest, OmittedMarks) {
  struct {
    const char* what;
    ECropMarkStyle style;
    ASUns16 omit;
    size_t lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"the booklet's left page", kCropCorners, 17, 6,
       {"310.00 100.00 m 330.00 100.00 l S", "310.00 400.00 m 330.00 400.00 l S"}},
      {"top-left horizontal drops the outer pair", kCropJapanese, 4, 13, {}},
      {"a vertical top mark drops the top centre mark", kCropCornersMid, 2, 10, {}},
      {"every corner", kCropJapaneseMid, 254, 1, {}},
  };
  for (const auto& c : cases) {
    ScopedDoc doc(NewDocWithPages({}));
    SCropMarkDesc desc = Desc(c.style, kRegColourBlack, c.omit);
    const std::string content = Marks(doc, &desc);
    EXPECT_EQ(c.lines, Lines(content).size()) << c.what << "\n" << content;
    for (const std::string& a : c.absent) EXPECT_EQ(std::string::npos, content.find(a)) << c.what;
  }
  // The outer top-left pair is what bit 4 removes in the Japanese style.
  ScopedDoc doc(NewDocWithPages({}));
  SCropMarkDesc japanese = Desc(kCropJapanese);
  japanese.distance = Fx(10);
  japanese.length = Fx(20);
  // The outer top-left Japanese horizontal sits at y 400 + 10 and runs from 70 right up to the
  // page edge at 100.
  EXPECT_NE(std::string::npos, Marks(doc, &japanese).find("70.00 410.00 m 100.00 410.00 l S"));
  japanese.omit = 4;
  EXPECT_EQ(std::string::npos, Marks(doc, &japanese).find("70.00 410.00 m 100.00 410.00 l S"));
}

TEST_F(CropMarksTest, OmittingEverythingWritesNothingAtAll) {
  ScopedDoc doc(NewDocWithPages({}));
  SCropMarkDesc desc = Desc(kCropKoreanMid, kRegColourAllSeps, 255);
  // With every mark omitted, not even the tagged wrapper or the ink setting is written.
  EXPECT_EQ("", Marks(doc, &desc));
}

TEST_F(CropMarksTest, MarksNeedAnOpenSheet) {
  ScopedMerge info;
  SCropMarkDesc desc = Desc(kCropCorners);
  // Without an open sheet both drawing calls raise pageMergeExceptionWrongState instead of
  // writing.
  EXPECT_EQ(pageMergeExceptionWrongState, ErrorOf([&] { AddCropMarks(info, 0, 0, Fx(10), Fx(10), &desc); }));
  EXPECT_EQ(pageMergeExceptionWrongState, ErrorOf([&] { AddFrame(info, 0, 0, 1, 1, kRegColourBlack); }));
}

TEST_F(CropMarksTest, ColoursOfTheMarks) {
  struct {
    ERegColour colour;
    ERegColour preference;
    const char* ink;
  } cases[] = {{kRegColourBlack, kRegColourAllSeps, "0 G\n"},
               {kRegColourCMYK, kRegColourAllSeps, "1 1 1 1 K\n"},
               {kRegColourAllSeps, kRegColourBlack, " CS 1 SCN\n"},
               {kRegColourUsePrefs, kRegColourCMYK, "1 1 1 1 K\n"},
               {kRegColourUsePrefs, kRegColourAllSeps, " CS 1 SCN\n"}};
  for (const auto& c : cases) {
    ScopedDoc doc(NewDocWithPages({}));
    // kRegColourUsePrefs follows this global preference; the old value is restored straight after
    // drawing, before any check runs.
    ERegColour saved = SetRegColour(c.preference);
    SCropMarkDesc desc = Desc(kCropCorners, c.colour);
    const std::string content = Marks(doc, &desc);
    SetRegColour(saved);
    EXPECT_NE(std::string::npos, content.find(std::string("/KRVL_regink BMC\n")));
    EXPECT_NE(std::string::npos, content.find(c.ink)) << c.colour << "\n" << content;
  }
}

// Edges 3 apart still count as level and get 4 lines; 5 apart get no lines, yet the
// Japanese-family styles still write the empty wrapper.
TEST_F(CropMarksTest, GutterMarksOnlyForJapaneseAndKoreanStylesAndNearlyLevelEdges) {
  struct {
    const char* what;
    ECropMarkStyle style;
    double offset;  // how far the neighbour's edges lie from the page's
    ASBool horizontal;
    size_t lines;
    bool written;
  } cases[] = {
      {"Corners style", kCropCorners, 3, 1, 0, false},
      {"CornersMid style", kCropCornersMid, 3, 1, 0, false},
      {"Japanese, tops 3 apart", kCropJapanese, 3, 1, 4, true},
      {"Japanese, tops 5 apart", kCropJapanese, 5, 1, 0, true},
      {"JapaneseMid, below, 3 apart", kCropJapaneseMid, 3, 0, 4, true},
      {"KoreanMid, below, 5 apart", kCropKoreanMid, 5, 0, 0, true},
  };
  for (const auto& c : cases) {
    ScopedDoc doc(NewDocWithPages({}));
    SCropMarkDesc desc = Desc(c.style);
    desc.distance = Fx(8.5);
    ASFixedRect a = c.horizontal ? Rect(0, 0, 100, 100) : Rect(0, 200, 100, 300);
    ASFixedRect b = c.horizontal ? Rect(120, c.offset, 220, 100 + c.offset) : Rect(c.offset, 0, 100 + c.offset, 180);
    ScopedMerge info;
    OneSheet(info, doc, Rect(0, 0, 400, 400), [&] { AddInterPageCropMarks(info, a, b, c.horizontal, 1, 1, &desc); });
    const std::string content = PageContentBytes(doc, 0);
    EXPECT_EQ(c.written, !content.empty()) << c.what;
    EXPECT_EQ(c.lines, Lines(content).size()) << c.what << "\n" << content;
    if (c.written) {
      // The content must start with the wrapper's opening and end with its closing.
      EXPECT_EQ(0u, content.find("\n/KRVL_regmark BMC\nq n\n")) << c.what;
      EXPECT_EQ(content.size() - 6, content.rfind("Q\nEMC\n")) << c.what;
    }
  }
}

// The gap between x 100 and 120 puts the marks at 110; the bottom mark starts 8 below the edge and
// runs 10 further, crossed at its middle, -13; the marks for the neighbour below sit right of x
// 100 and are crossed at y 190, the middle of the 180 to 200 gap.
TEST_F(CropMarksTest, GutterMarkGeometry) {
  ScopedDoc doc(NewDocWithPages({}));
  SCropMarkDesc desc = Desc(kCropJapanese);
  desc.distance = Fx(8);
  desc.length = Fx(10);
  ScopedMerge info;
  OneSheet(info, doc, Rect(0, 0, 400, 400), [&] {
    // Neighbour to the right, tops 2 apart, bottoms level: both pairs.
    AddInterPageCropMarks(info, Rect(0, 0, 100, 100), Rect(120, 0, 220, 102), 1, 1, 1, &desc);
    // Neighbour below, only the right edges.
    AddInterPageCropMarks(info, Rect(0, 200, 100, 300), Rect(0, 0, 100, 180), 0, 0, 1, &desc);
  });
  std::vector<Line> lines = Lines(PageContentBytes(doc, 0));
  ASSERT_EQ(6u, lines.size());
  auto is = [](const Line& l, double x1, double y1, double x2, double y2) {
    return l.x1 == x1 && l.y1 == y1 && l.x2 == x2 && l.y2 == y2;
  };
  EXPECT_TRUE(is(lines[0], 110, 109, 110, 119));   // between the tops, up from the gap's middle
  EXPECT_TRUE(is(lines[1], 90, 113, 130, 113));    // across the gap above
  EXPECT_TRUE(is(lines[2], 110, -8, 110, -18));    // between the bottoms, downwards
  EXPECT_TRUE(is(lines[3], 90, -13, 130, -13));
  EXPECT_TRUE(is(lines[4], 108, 190, 118, 190));   // right of the right edges, outwards
  EXPECT_TRUE(is(lines[5], 113, 170, 113, 210));
}

TEST_F(CropMarksTest, MarksAtTheEdgesOfTheFixedRangeStayInIt) {
  // These are the largest and smallest ASFixed values; the results must be finite and stay within
  // plus or minus 32768 points.
  const ASFixed big = 0x7FFFFFFF, small = (ASFixed)0x80000000;
  ScopedDoc doc(NewDocWithPages({}));
  SCropMarkDesc desc = Desc(kCropKoreanMid);
  desc.distance = big;
  desc.length = big;
  ScopedMerge info;
  OneSheet(info, doc, Rect(0, 0, 100, 100), [&] {
    AddCropMarks(info, small, small, big, big, &desc);
    AddInterPageCropMarks(info, ASFixedRect{small, big, big, small}, ASFixedRect{small, big, big, small}, 1, 1, 1,
                          &desc);
    AddInterPageCropMarks(info, ASFixedRect{small, big, big, small}, ASFixedRect{big, small, small, big}, 0, 1, 1,
                          &desc);
  });
  const std::string content = PageContentBytes(doc, 0);
  EXPECT_EQ(std::string::npos, content.find("nan"));
  EXPECT_EQ(std::string::npos, content.find("inf"));
  for (const Line& l : Lines(content))
    for (double v : {l.x1, l.y1, l.x2, l.y2}) EXPECT_LE(std::abs(v), 32768.0);
}

TEST_F(CropMarksTest, AFrameIsAStrokedRectangle) {
  ScopedDoc doc(NewDocWithPages({}));
  ScopedMerge info;
  // AddFrame takes plain numbers as left, bottom, right, top and writes a rectangle of width 30
  // and height 40.
  OneSheet(info, doc, Rect(0, 0, 100, 100), [&] { AddFrame(info, 10, 20, 40, 60, kRegColourBlack); });
  EXPECT_EQ("\n/KRVL_regmark BMC\nq n\n0.3 w\n/KRVL_regink BMC\n0 G\nEMC\n10.00 20.00 30.00 40.00 re S\nQ\nEMC\n",
            PageContentBytes(doc, 0));
}

// A dark pixel within a point of (x, y).
bool DarkNear(const GrayImage& image, double x, double y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      // At gives a negative value, which is not counted as dark, for points off the image.
      int v = image.At(x + dx, y + dy);
      if (v >= 0 && v < 128) return true;
    }
  return false;
}

// Each style and colour pair gets its own sheet in loop order, so the second loop's page counter
// lines up with it; a line width of 2 keeps the marks visible when rendered.
TEST_F(CropMarksTest, PopplerDrawsEveryStyleInEveryColour) {
  const ECropMarkStyle styles[] = {kCropCorners, kCropJapanese, kCropCornersMid, kCropJapaneseMid, kCropKoreanMid};
  const ERegColour colours[] = {kRegColourAllSeps, kRegColourCMYK, kRegColourBlack, kRegColourUsePrefs};
  ScopedDoc doc(NewDocWithPages({}));
  ScopedMerge info;
  for (ECropMarkStyle style : styles)
    for (ERegColour colour : colours) {
      SCropMarkDesc desc = Desc(style, colour);
      desc.lineWidth = Fx(2);
      OneSheet(info, doc, Rect(0, 0, 500, 600), [&] {
        AddCropMarks(info, Fx(100), Fx(100), Fx(300), Fx(400), &desc);
        AddFrame(info, 100, 100, 300, 400, colour);
      });
    }
  std::string out = dir.file("marks.pdf");
  SavePdf(doc, out);
  // The file must pass qpdf's structural check before any page is rendered.
  ASSERT_EQ(0, QpdfCheck(out));
  int page = 0;
  for (ECropMarkStyle style : styles)
    for (ERegColour colour : colours) {
      ++page;
      SCOPED_TRACE("style " + std::to_string(style) + " colour " + std::to_string(colour));
      GrayImage image = RenderGray(out, page);
      ASSERT_GT(image.width, 0);
      // Only the width was changed when drawing, so the style's default measures give the mark
      // positions.
      SCropMarkDesc d = Desc(style);
      const double dist = Pt(d.distance), len = Pt(d.length);
      // The bottom-left horizontal mark's middle, the frame, and the empty page inside.
      EXPECT_TRUE(DarkNear(image, 100 - dist - len / 2, 100));
      EXPECT_TRUE(DarkNear(image, 100, 250));
      // A value of 255 means white: nothing may be drawn inside the page area.
      EXPECT_EQ(255, image.At(200, 250));
      if (style == kCropJapanese || style == kCropJapaneseMid) {
        EXPECT_TRUE(DarkNear(image, 100 - dist - len / 2, 400 + dist)) << "outer mark";
      }
      if (style != kCropCorners && style != kCropJapanese) {
        EXPECT_TRUE(DarkNear(image, 200, 400 + dist + len / 2)) << "centre mark";
      }
      if (style == kCropKoreanMid) {
        // A quarter of the length is the circle's radius, so this point lies on the circle to the
        // right of the centre mark's middle.
        EXPECT_TRUE(DarkNear(image, 200 + len / 4, 400 + dist + len / 2)) << "circle";
      }
    }
}

}  // namespace

// Placing a page on a sheet: the content written for it, the trim shift and
// clip by rotation, bleed chokes, given clips, the extra rotation, the choice
// between copied content and a form XObject, and what the engine does with
// content that leaves things open or closes more than it opened.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "SheetCheck.h"
#include "engine/PageMerge.h"
#include "fixtures/ContentFixtures.h"
#include "fixtures/EngineFixtures.h"
#include "fixtures/Fixtures.h"
#include "foundation/Alerts.h"
#include "foundation/CLocale.h"
#include "foundation/KCab.h"
#include "pdftools/CosCopy.h"
#include "pdftools/MergeResources.h"
#include "support/CosDescribe.h"
#include "support/EnglishMessages.h"

using namespace kvtest;

namespace {

// Takes the literal's length from sizeof, less its closing null, so the string keeps every byte of
// the literal, including any null inside it, which the const char* constructor would stop at. The
// split literal "\xFE" "BC" in the cases below keeps B and C from being read as more hex digits of
// the escape.
#define BYTES(x) std::string(x, sizeof(x) - 1)

// Adds nothing to EngineTest. The tests use its dir for their files and set the engine's globals
// themselves before each placement.
class MergePageTest : public EngineTest {};

// Formats six numbers through CLocaleSnprintf into a 200-byte buffer and returns the text. The
// tests use it to build the cm lines they expect, with the same decimals the engine prints.
std::string F(const char* format, double a, double b, double c, double d, double e, double f) {
  char text[200];
  CLocaleSnprintf(text, sizeof text, format, a, b, c, d, e, f);
  return text;
}

// The four-number form of F. It builds the expected clip rectangles and /BBox entries.
std::string F4(const char* format, double a, double b, double c, double d) {
  char text[200];
  CLocaleSnprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// The clip rectangle written for a page: left bottom width height.
std::string ClipLine(const std::string& content) {
  std::smatch m;
  // Takes only the first rectangle followed by "re" and "W n", which is the page's clip. For "0.00
  // 0.00 200.00 100.00 re\nW n" it gives "0.00 0.00 200.00 100.00". It returns "" when no clip is
  // written, and no expected value in these tests equals "".
  if (!std::regex_search(content, m, std::regex(R"(([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+) re\nW n)"))) return "";
  return m[1].str();
}

// The content of a one-page sheet with page 0 of doc placed by matrix.
std::string PlaceOne(PDDoc doc, ASInt32 index, ASFixedMatrix matrix, ASFixedRect* clip = nullptr,
                     const std::function<void(SPageMergeInfo*)>& before = nullptr) {
  // The merge info lives only for this one sheet. The before hook runs inside OneSheet, just ahead
  // of MergePage, so a choke or an extra rotation set there applies to this placement.
  ScopedMerge info;
  std::string content;
  OneSheet(info, doc, Rect(0, 0, 800, 800), [&] {
    if (before) before(info);
    MergePage(info, index, matrix, clip, nullptr);
  });
  // The sheet is expected as the document's last page, after the pages that were placed.
  return PageContentBytes(doc, PDDocGetNumPages(doc) - 1);
}

// The time stamp written into the content, replaced by "TS" for comparison.
std::string WithoutStamp(const std::string& content) {
  // Replaces only the fourteen digits after "D:", so two sheets written at different times compare
  // equal while the rest of the marked content stays checked.
  return std::regex_replace(content, std::regex(R"(/TS \(D:[0-9]{14}\))"), "/TS (TS)");
}

TEST_F(MergePageTest, APageIsWrittenAsItsMarkedPlacedAndClippedContent) {
  // A 200 x 100 page whose crop box sits at the origin, so its default matrix is the identity and
  // no trim shift applies.
  ScopedDoc doc(NewDocWithPages({{{0, 0, 200, 100}, "0 0 m 10 10 l S\n", nullptr}}));
  // /BBox is the translation plus the page size: 50 + 200 = 250 across and 60 + 100 = 160 up. The
  // clip follows both cm lines, so it is in the page's own space. The page's closing newline is
  // not doubled before the inner EMC.
  EXPECT_EQ(
      "/KRVL_imposed_1 << /ID /S1 /TS (TS) /BBox [ 50.00 60.00 250.00 160.00 ] >> BDC\n"
      "\nq\n"
      "1.00000 0.00000 0.00000 1.00000 50.00 60.00 cm\n"
      "1.0 0.0 0.0 1.0 0.00 0.00 cm\n"
      "0.00 0.00 200.00 100.00 re\nW n\n"
      "/KRVL_imposed_2 << /ID /S1 >> BDC\n"
      "0 0 m 10 10 l S"
      "\nEMC\n"
      "Q\n"
      "\n\nEMC\n",
      WithoutStamp(PlaceOne(doc, 0, Translation(50, 60))));
}

TEST_F(MergePageTest, ThePlacedBoxFollowsTheMatrixAndTheShownSize) {
  // A 200 x 100 page turned by 90 shows 100 x 200; scaled by a half and
  // mirrored it lands to the left of and below the translation.
  ScopedDoc doc(NewDocWithPages({{{0, 0, 200, 100}, "", [](CosDoc d, CosObj p) {
                                    // With Rotate 90 the page shows 100 wide and 200 tall.
                                    CosDictPutKeyString(p, "Rotate", CosNewInteger(d, 0, 90));
                                  }}}));
  // The shown 100 x 200 is halved to 50 x 100, and the negative diagonal flips it. It spans from
  // 300 - 50 = 250 to 300 across and from 400 - 100 = 300 to 400 up.
  ASFixedMatrix m{-fixedHalf, 0, 0, -fixedHalf, Fx(300), Fx(400)};
  std::string content = PlaceOne(doc, 0, m);
  EXPECT_NE(std::string::npos, content.find("/BBox [ 250.00 300.00 300.00 400.00 ]")) << content;
}

// ---- trim shift, default matrix and clip by rotation, read back by poppler -------------------

// The page's default matrix worked out by hand: the crop box shown upright
// at the origin.
std::string DefaultMatrixLine(const kvfix::LabelledPage& p, int rotate) {
  // Adding 0 turns a negative zero into the zero the engine prints.
  const double l = p.crop[0] + 0.0, b = p.crop[1] + 0.0, r = p.crop[2], t = p.crop[3];
  // Crop box [10 10 590 790] at 90 gives "0.0 -1.0 1.0 0.0 -10.00 590.00 cm": e is -b = -10 and f
  // is r = 590. At 180 the offsets are r and t, and at 270 they are t and -l.
  switch (rotate) {
    case 90: return F("%.1f %.1f %.1f %.1f %.2f %.2f cm\n", 0, -1, 1, 0, -b + 0.0, r);
    case 180: return F("%.1f %.1f %.1f %.1f %.2f %.2f cm\n", -1, 0, 0, -1, r, t);
    case 270: return F("%.1f %.1f %.1f %.1f %.2f %.2f cm\n", 0, 1, -1, 0, t, -l + 0.0);
    default: return F("%.1f %.1f %.1f %.1f %.2f %.2f cm\n", 1, 0, 0, 1, -l + 0.0, -b + 0.0);
  }
}

// Where a page point shows on the sheet once the trim corner sits at (h, v).
void ShownOnSheet(const kvfix::LabelledPage& p, double x, double y, double h, double v, double* sx, double* sy) {
  // The lambda maps a page point to the upright view of the crop box, whose shown origin is (0,
  // 0). The result is then moved so that the trim box's lowest, leftmost shown corner lands on (h,
  // v).
  const double l = p.crop[0], b = p.crop[1], r = p.crop[2], t = p.crop[3];
  auto shown = [&](double px, double py, double* ox, double* oy) {
    switch (p.rotate) {
      // At 90 with b = 10 and r = 590, the page point (590, 10) maps to (0, 0), so the crop box's
      // bottom-right corner becomes the shown origin.
      case 90: *ox = py - b; *oy = r - px; break;
      case 180: *ox = r - px; *oy = t - py; break;
      case 270: *ox = t - py; *oy = px - l; break;
      default: *ox = px - l; *oy = py - b; break;
    }
  };
  // The trim box's corner nearest the shown origin.
  double cx[4] = {p.trim[0], p.trim[2], p.trim[0], p.trim[2]}, cy[4] = {p.trim[1], p.trim[1], p.trim[3], p.trim[3]};
  // Rotation can bring any trim corner nearest the shown origin, so all four are mapped and the
  // smallest x and y are kept separately.
  double minX = 1e9, minY = 1e9;
  for (int i = 0; i < 4; ++i) {
    double ox, oy;
    shown(cx[i], cy[i], &ox, &oy);
    minX = std::min(minX, ox);
    minY = std::min(minY, oy);
  }
  double ox, oy;
  shown(x, y, &ox, &oy);
  *sx = ox - minX + h;
  *sy = oy - minY + v;
}

TEST_F(MergePageTest, EveryRotationPutsTheTrimCornerAtTheTranslationAndClipsToTheBleed) {
  // The labelled pages fixture gives each page its own crop, trim, bleed and rotation, listed in
  // kLabelledPages. The test compares each sheet with those values.
  std::string source = dir.file("labelled.pdf");
  kvfix::WriteLabelledPages(source);
  ScopedDoc doc(OpenPdf(source));
  const ASInt32 n = (ASInt32)kvfix::kLabelledPages.size();
  ASSERT_EQ(n, PDDocGetNumPages(doc));
  const double sheetW = 600, sheetH = 600, h = 100, v = 50;
  ScopedMerge info;
  std::vector<std::string> contents;
  for (ASInt32 i = 0; i < n; ++i) {
    // One merge info serves every sheet. Each page goes on its own sheet with its trim corner
    // asked for at (100, 50).
    OneSheet(info, doc, Rect(0, 0, sheetW, sheetH), [&] { MergePage(info, i, Translation(h, v), nullptr, nullptr); });
    contents.push_back(PageContentBytes(doc, PDDocGetNumPages(doc) - 1));
  }
  // Deleting the n source pages leaves only the sheets, so sheet i is page i + 1 of the saved
  // file, as PopplerWords and RenderGray are called below.
  PDDocDeletePages(doc, 0, n - 1, nullptr, nullptr);
  std::string out = dir.file("sheets.pdf");
  SavePdf(doc, out);
  ASSERT_EQ(0, QpdfCheck(out));

  for (ASInt32 i = 0; i < n; ++i) {
    const kvfix::LabelledPage& p = kvfix::kLabelledPages[(size_t)i];
    SCOPED_TRACE(p.label);
    const std::string& content = contents[(size_t)i];
    // The crop box's shown origin lands left of and below (h, v) by as much as the trim sits
    // inside the crop. That offset is the translation the engine must write.
    double shownCropX = 1e9, shownCropY = 1e9;  // where the crop box's shown origin lands
    for (double x : {p.crop[0], p.crop[2]})
      for (double y : {p.crop[1], p.crop[3]}) {
        double sx, sy;
        ShownOnSheet(p, x, y, h, v, &sx, &sy);
        shownCropX = std::min(shownCropX, sx);
        shownCropY = std::min(shownCropY, sy);
      }
    // The placement matrix is printed with five decimals and its offsets with two, unlike the
    // default matrix's one decimal.
    EXPECT_NE(std::string::npos,
              content.find(F("%.5f %.5f %.5f %.5f %.2f %.2f cm\n", 1, 0, 0, 1, shownCropX, shownCropY)))
        << content;
    EXPECT_NE(std::string::npos, content.find(DefaultMatrixLine(p, p.rotate))) << content;
    // The clip is written after the default matrix, in page space, so it is the bleed box itself
    // as left, bottom, width and height.
    EXPECT_EQ(F4("%.2f %.2f %.2f %.2f", p.bleed[0], p.bleed[1], p.bleed[2] - p.bleed[0], p.bleed[3] - p.bleed[1]),
              ClipLine(content));
    // /BBox has the trim size, not the crop size. Width and height trade places for a page turned
    // by 90 or 270.
    double w = p.trim[2] - p.trim[0], ht = p.trim[3] - p.trim[1];
    if (p.rotate == 90 || p.rotate == 270) std::swap(w, ht);
    EXPECT_NE(std::string::npos, content.find(F4("/BBox [ %.2f %.2f %.2f %.2f ]", h, v, h + w, v + ht))) << content;

    // poppler finds the label where the page put it.
    std::vector<PopplerWord> words = PopplerWords(out, i + 1);
    const PopplerWord* label = FindWord(words, p.label);
    ASSERT_NE(nullptr, label) << "label not found";
    double ex, ey;
    ShownOnSheet(p, p.trim[0] + 10, p.trim[1] + 10, h, v, &ex, &ey);
    // Sheet y is measured from the bottom, so the expected point is flipped with the sheet's 600
    // pt height before it is compared with poppler's box.
    const double top = sheetH - ey;  // poppler measures from the top
    // This is the distance from the expected point to poppler's word box, zero when the point lies
    // inside it. It allows for where a glyph's box starts relative to its origin.
    const double dx = std::max({label->xMin - ex, 0.0, ex - label->xMax});
    const double dy = std::max({label->yMin - top, 0.0, top - label->yMax});
    EXPECT_LT(std::hypot(dx, dy), 3.0) << "label at " << label->xMin << "," << label->yMin << " expected near " << ex
                                       << "," << top;

    // Rendered: the frame inside the trim box is black at its left edge,
    // the bleed beyond the trim is grey, and nothing shows past the clip.
    GrayImage image = RenderGray(out, i + 1);
    ASSERT_GT(image.width, 0);
    const double midY = v + ht / 2;
    // Two points inside the trim's left edge on the sheet, the fixture's frame must show dark.
    EXPECT_LT(image.At(h + 2, midY), 60) << "frame";
    double bleedMargin = 0;  // shown to the left of the trim box
    {
      double minX = 1e9;
      for (double x : {p.bleed[0], p.bleed[2]})
        for (double y : {p.bleed[1], p.bleed[3]}) {
          double sx, sy;
          ShownOnSheet(p, x, y, h, v, &sx, &sy);
          minX = std::min(minX, sx);
        }
      // This is how far the bleed reaches left of the trim on the sheet, found from all four bleed
      // corners because of rotation.
      bleedMargin = h - minX;
    }
    // Only a band at least 4 pt wide is sampled, so the probe at its middle sits clearly inside
    // the grey and off both edges.
    if (bleedMargin >= 4) {
      int grey = image.At(h - bleedMargin / 2, midY);
      EXPECT_GT(grey, 150) << "bleed";
      EXPECT_LT(grey, 250) << "bleed";
    }
    // Three points past the bleed's edge the clip must leave the sheet untouched white. Where the
    // bleed margin is zero, this probes 3 pt left of the trim.
    EXPECT_EQ(255, image.At(h - bleedMargin - 3, midY)) << "past the clip";
  }
}

// ---- bleed chokes and given clips -----------------------------------------------------------------


TEST_F(MergePageTest, BleedChokesLimitTheClipAndLastOnePlacement) {
  // Each case reads the fixture again and puts the same page on two sheets that share one merge
  // info, to show that a choke set once is spent by one placement.
  std::string source = dir.file("labelled.pdf");
  kvfix::WriteLabelledPages(source);
  ScopedDoc doc(OpenPdf(source));
  struct {
    const char* what;
    ASInt32 page;  // PAGEB: trim 9 inside a bleed box equal to the media box; PAGED the same turned by 90
    ASFixedRect choke;  // left, top, right, bottom
    const char* clip;   // left bottom width height
  } cases[] = {
      {"two points all round", 1, {Fx(2), Fx(2), Fx(2), Fx(2)}, "7.00 7.00 286.00 386.00"},
      {"a negative side keeps the bleed box", 1, {Fx(-1), Fx(2), Fx(2), Fx(2)}, "0.00 7.00 293.00 386.00"},
      {"more than the bleed keeps the bleed box", 1, {Fx(50), Fx(50), Fx(50), Fx(50)}, "0.00 0.00 300.00 400.00"},
      {"zero is the trim box", 1, {0, 0, 0, 0}, "9.00 9.00 282.00 382.00"},
      // Turned once: the left limit uses the amount given for the top, and so on.
      {"a page turned by 90", 3, {Fx(1), Fx(3), Fx(5), Fx(7)}, "6.00 8.00 292.00 388.00"},
  };
  for (const auto& c : cases) {
    ScopedMerge info;
    std::vector<std::string> contents;
    // info is declared outside this loop, so the second sheet sees whatever the first placement
    // left of the choke.
    for (int k = 0; k < 2; ++k) {
      OneSheet(info, doc, Rect(0, 0, 800, 800), [&] {
        if (k == 0) SetMergePageBleedChoke(info, c.choke);
        MergePage(info, c.page, Translation(10, 10), nullptr, nullptr);
        // Checked after every placement. It fails if the choke survives the first use or is set
        // again.
        EXPECT_FALSE(info->bleedChokeSet) << "the choke is used up";
      });
      contents.push_back(PageContentBytes(doc, PDDocGetNumPages(doc) - 1));
    }
    EXPECT_EQ(c.clip, ClipLine(contents[0])) << c.what;
    EXPECT_EQ("0.00 0.00 300.00 400.00", ClipLine(contents[1])) << c.what << ": the next page is not choked";
  }
}

TEST_F(MergePageTest, AGivenClipIsUsedAsItIsWithoutShiftOrChoke) {
  std::string source = dir.file("labelled.pdf");
  kvfix::WriteLabelledPages(source);
  ScopedDoc doc(OpenPdf(source));
  // Given as left, bottom, right, top, it is written as width and height: 120 - 20 = 100 and 230 -
  // 30 = 200.
  ASFixedRect clip = Rect(20, 30, 120, 230);
  // The choke set here must have no effect, since a given clip is used unchanged.
  std::string content = PlaceOne(doc, 2, Translation(100, 50), &clip, [](SPageMergeInfo* info) {
    SetMergePageBleedChoke(info, ASFixedRect{Fx(1), Fx(1), Fx(1), Fx(1)});
  });
  EXPECT_EQ("20.00 30.00 100.00 200.00", ClipLine(content));
  // The translation is written exactly as given, with no trim shift added.
  EXPECT_NE(std::string::npos, content.find("1.00000 0.00000 0.00000 1.00000 100.00 50.00 cm\n")) << content;
}

TEST_F(MergePageTest, BleedIgnoredReadsEveryBoxAsTheVisibleOne) {
  std::string source = dir.file("labelled.pdf");
  kvfix::WriteLabelledPages(source);
  ScopedDoc doc(OpenPdf(source));
  // The mode is set here and not set back in this test.
  gBleedVelmoraMode = kBleedIgnore;
  // PAGEC: crop [5 5 295 395], trim [20 30 280 370], bleed [10 20 290 380].
  std::string content = PlaceOne(doc, 2, Translation(100, 50));
  // The crop box is clipped as width and height: 295 - 5 = 290 and 395 - 5 = 390.
  EXPECT_EQ("5.00 5.00 290.00 390.00", ClipLine(content));
  EXPECT_NE(std::string::npos, content.find("1.00000 0.00000 0.00000 1.00000 100.00 50.00 cm\n"));
  // With the trim read as the crop, the crop corner lands on the translation, and the box runs to
  // 100 + 290 = 390 across and 50 + 390 = 440 up.
  EXPECT_NE(std::string::npos, content.find("/BBox [ 100.00 50.00 390.00 440.00 ]"));
}

// ---- the extra rotation --------------------------------------------------------------------------

TEST_F(MergePageTest, TheExtraRotationTurnsTheDefaultMatrixAndLeavesThePageAsItWas) {
  std::string source = dir.file("inherited.pdf");
  // The inherited fixture gives pages their Rotate and crop box through the page tree. Those
  // entries must be added to the extra turn without being written onto the page.
  kvfix::WriteInherited(source);
  ScopedDoc doc(OpenPdf(source));
  // Page 1 inherits Rotate 90 and the crop box [10 10 590 790]; page 3
  // inherits Rotate 180 and has its own crop box [50 50 550 750].
  struct {
    ASInt32 page, extra;
    const char* matrix;
  } cases[] = {
      {0, 0, "0.0 -1.0 1.0 0.0 -10.00 590.00 cm\n"},
      {0, 90, "-1.0 0.0 0.0 -1.0 590.00 790.00 cm\n"},
      {0, 270, "1.0 0.0 0.0 1.0 -10.00 -10.00 cm\n"},
      {2, 90, "0.0 1.0 -1.0 0.0 750.00 -50.00 cm\n"},
      {2, 180, "1.0 0.0 0.0 1.0 -50.00 -50.00 cm\n"},
  };
  for (const auto& c : cases) {
    std::string before0, before2;
    {
      // The snapshot is taken in its own block so the pages are released before the placement
      // acquires them again.
      ScopedPage p0(doc, 0), p2(doc, 2);
      before0 = Describe(PDPageGetCosObj(p0));
      before2 = Describe(PDPageGetCosObj(p2));
    }
    std::string content =
        PlaceOne(doc, c.page, Translation(0, 0), nullptr, [&](SPageMergeInfo* info) {
          PageMergeSetExtraRotation(info, c.extra);
        });
    EXPECT_NE(std::string::npos, content.find(c.matrix)) << c.page << " + " << c.extra << "\n" << content;
    ScopedPage p0(doc, 0), p2(doc, 2);
    // Describe compares each page's own dictionary, so an extra Rotate or crop box written onto
    // the page during placement would show here.
    EXPECT_EQ(before0, Describe(PDPageGetCosObj(p0))) << "page 1's own entries";
    EXPECT_EQ(before2, Describe(PDPageGetCosObj(p2))) << "page 3's own entries";
    EXPECT_EQ(90, PDPageGetRotate(p0));
    EXPECT_EQ(180, PDPageGetRotate(p2));
  }
}

// ---- form XObject or copied content ------------------------------------------------------------

CosObj Dict(CosDoc d, std::initializer_list<std::pair<const char*, CosObj>> entries) {
  // Builds a dictionary from name and value pairs in one expression, sized by the number of
  // entries.
  CosObj dict = CosNewDict(d, 0, (ASInt32)entries.size());
  for (const auto& e : entries) CosDictPutKeyString(dict, e.first, e.second);
  return dict;
}
CosObj Name(CosDoc d, const char* n) { return CosNewNameFromString(d, 0, n); }

// Every name X0 to X(count - 1) points at the same empty form stream. Only the number of entries
// matters to the form decision.
CosObj ManyXObjects(CosDoc d, int count) {
  CosObj xobjects = CosNewDict(d, 0, count);
  CosObj form = StreamOf(d, "");
  CosDictPutKeyString(form, "Subtype", Name(d, "Form"));
  for (int i = 0; i < count; ++i) CosDictPutKeyString(xobjects, ("X" + std::to_string(i)).c_str(), form);
  return xobjects;
}

// Each case puts a page's own entries against a sheet dictionary. pageOnly is named in the cases
// as pages already placed directly, and ignoreGroup makes a page's Group not count.
TEST_F(MergePageTest, PagesGoIntoFormsForPatternsGroupsManyXObjectsAndClashingDefaults) {
  struct {
    const char* what;
    std::function<void(CosDoc, CosObj)> page;
    const char* sheetDefaultRGB;  // the sheet's DefaultRGB (a name), null: none
    ASBool pageOnly;
    ASBool ignoreGroup;
    bool form;
  } cases[] = {
      {"plain", [](CosDoc, CosObj) {}, nullptr, 0, 0, false},
      {"patterns",
       [](CosDoc d, CosObj p) { CosDictPutKeyString(p, "Resources", Dict(d, {{"Pattern", CosNewDict(d, 0, 0)}})); },
       nullptr, 0, 0, true},
      {"a group", [](CosDoc d, CosObj p) { CosDictPutKeyString(p, "Group", CosNewDict(d, 0, 0)); }, nullptr, 0, 0,
       true},
      {"a group ignored", [](CosDoc d, CosObj p) { CosDictPutKeyString(p, "Group", CosNewDict(d, 0, 0)); }, nullptr,
       0, 1, false},
      {"50 XObjects",
       [](CosDoc d, CosObj p) { CosDictPutKeyString(p, "Resources", Dict(d, {{"XObject", ManyXObjects(d, 50)}})); },
       nullptr, 0, 0, false},
      {"51 XObjects",
       [](CosDoc d, CosObj p) { CosDictPutKeyString(p, "Resources", Dict(d, {{"XObject", ManyXObjects(d, 51)}})); },
       nullptr, 0, 0, true},
      {"the same DefaultRGB as the sheet",
       [](CosDoc d, CosObj p) {
         CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", Dict(d, {{"DefaultRGB", Name(d, "CalA")}})}}));
       },
       "CalA", 0, 0, false},
      {"another DefaultRGB than the sheet",
       [](CosDoc d, CosObj p) {
         CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", Dict(d, {{"DefaultRGB", Name(d, "CalB")}})}}));
       },
       "CalA", 0, 0, true},
      {"a DefaultRGB the sheet lacks, nothing placed directly yet",
       [](CosDoc d, CosObj p) {
         CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", Dict(d, {{"DefaultRGB", Name(d, "CalB")}})}}));
       },
       nullptr, 0, 0, false},
      {"a DefaultRGB the sheet lacks, pages placed directly",
       [](CosDoc d, CosObj p) {
         CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", Dict(d, {{"DefaultRGB", Name(d, "CalB")}})}}));
       },
       nullptr, 1, 0, true},
      {"no DefaultRGB where the sheet has one",
       [](CosDoc d, CosObj p) { CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", CosNewDict(d, 0, 0)}})); },
       "CalA", 0, 0, true},
      {"inherited resources are not the page's own",
       [](CosDoc, CosObj) {}, "CalA", 0, 0, false},
  };
  for (const auto& c : cases) {
    ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, "", c.page}}));
    CosDoc d = PDDocGetCosDoc(doc);
    // The sheet dictionary stands for the sheet's ColorSpace resources as PageNeedsFormXObject
    // reads them. It is passed by address.
    CosObj sheet = CosNewDict(d, 0, 1);
    if (c.sheetDefaultRGB)
      CosDictPutKeyString(sheet, "ColorSpace", Dict(d, {{"DefaultRGB", Name(d, c.sheetDefaultRGB)}}));
    ScopedPage page(doc, 0);
    EXPECT_EQ(c.form, (bool)PageNeedsFormXObject(page, &sheet, c.pageOnly, c.ignoreGroup)) << c.what;
  }
}

// Each case asks whether one key, DefaultGray, differs between the page's and the sheet's
// resources.
TEST_F(MergePageTest, ResourceClashes) {
  ScopedDoc doc(NewDocWithPages({}));
  CosDoc d = PDDocGetCosDoc(doc);
  const ASAtom key = ASAtomFromString("DefaultGray");
  CosObj a = Dict(d, {{"DefaultGray", Name(d, "A")}});
  CosObj a2 = Dict(d, {{"DefaultGray", Name(d, "A")}});
  CosObj b = Dict(d, {{"DefaultGray", Name(d, "B")}});
  CosObj none = CosNewDict(d, 0, 0);
  struct {
    const char* what;
    CosObj page, sheet;
    ASBool pageOnly;
    bool clash;
  } cases[] = {
      {"equal", a, a2, 0, false},   {"different", a, b, 0, true},      {"page only", a, none, 0, false},
      {"page only, counted", a, none, 1, true}, {"sheet only", none, a, 0, true}, {"neither", none, none, 1, false},
      {"not dictionaries", CosNewInteger(d, 0, 1), CosNewNull(), 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.clash, (bool)ResourceClash(c.page, c.sheet, key, c.pageOnly)) << c.what;
}

TEST_F(MergePageTest, AFormXObjectHoldsThePageAndIsPaintedByName) {
  // With this setting the first page, which has a transparency group, goes into a form.
  gImpositionUseFormXObjects = 2;
  // The second page has no group, so the sheet gets none and the form keeps its own.
  ScopedDoc doc(NewDocWithPages({{{0, 0, 200, 100}, "BT /F1 12 Tf 10 10 Td (form) Tj ET",
                                  [](CosDoc d, CosObj p) {
                                    CosDictPutKeyString(p, "Resources", FontResources(d, "Helvetica"));
                                    CosObj g = Dict(d, {{"S", Name(d, "Transparency")}, {"CS", Name(d, "DeviceRGB")}});
                                    CosDictPutKeyString(p, "Group", g);
                                  }},
                                 {{0, 0, 200, 100}, "", nullptr}}));
  ScopedMerge info;
  OneSheet(info, doc, Rect(0, 0, 500, 500), [&] {
    MergePage(info, 0, Translation(0, 0), nullptr, nullptr);
    MergePage(info, 1, Translation(250, 0), nullptr, nullptr);
  });
  std::string content = PageContentBytes(doc, 2);
  // The form is painted by the name /Q inside its own marked content, which sits inside the page's
  // inner marked content.
  EXPECT_NE(std::string::npos, content.find("/KRVL_imposed_2 << /ID /S1 >> BDC\n\n/KRVL_genDo_1 << /N /Q >> BDC\n/Q "
                                            "Do\nEMC\n\nEMC\n"))
      << content;
  // The page's text must appear only inside the form, not on the sheet.
  EXPECT_EQ(std::string::npos, content.find("(form) Tj"));
  ScopedPage sheet(doc, 2);
  // The form is found through the sheet's Resources, XObject and Q. The sheet is page 2, after the
  // two source pages.
  CosObj form = CosDictGetKeyString(CosDictGetKeyString(CosDictGetKeyString(PDPageGetCosObj(sheet), "Resources"),
                                                         "XObject"),
                                    "Q");
  ASSERT_EQ(CosStream, CosObjGetType(form));
  EXPECT_EQ("/XObject", Describe(CosDictGetKeyString(form, "Type")));
  EXPECT_EQ("/Form", Describe(CosDictGetKeyString(form, "Subtype")));
  EXPECT_EQ("1", Describe(CosDictGetKeyString(form, "FormType")));
  // The form's /BBox is the page's box and its matrix the identity. The placement is done by the
  // sheet's cm lines.
  EXPECT_EQ("[0 0 200 100 ]", Describe(CosDictGetKeyString(form, "BBox")));
  EXPECT_EQ("[1 0 0 1 0 0 ]", Describe(CosDictGetKeyString(form, "Matrix")));
  EXPECT_EQ("/FlateDecode", Describe(CosDictGetKeyString(form, "Filter")));
  EXPECT_EQ("BT /F1 12 Tf 10 10 Td (form) Tj ET", CosStreamBytes(form));
  CosObj fonts = CosDictGetKeyString(CosDictGetKeyString(form, "Resources"), "Font");
  EXPECT_EQ("/Helvetica", Describe(CosDictGetKeyString(CosDictGetKeyString(fonts, "F1"), "BaseFont")));
  // The page's group goes on the form isolated; the page's own stays as it was.
  CosObj group = CosDictGetKeyString(form, "Group");
  EXPECT_EQ("<</CS /DeviceRGB /I true /S /Transparency >>", Describe(group));
  ScopedPage source(doc, 0);
  EXPECT_FALSE(CosDictKnownKeyString(CosDictGetKeyString(PDPageGetCosObj(source), "Group"), "I"));
}

// Heavy content goes into a form whose stream holds the page's bytes as they
// are stored (here unfiltered: a form written from statements would be
// compressed), in every way but "never a form"; light content and content in
// several streams are written as statements.
TEST_F(MergePageTest, HeavyContentGoesIntoAFormAsItIs) {
  std::string heavy;
  // Lines are added until the content reaches 100000 bytes, enough to count as heavy here. The
  // numbers vary so lines differ.
  for (int i = 0; heavy.size() < 100000; ++i)
    heavy += std::to_string(i % 500) + " " + std::to_string(i % 700) + " m 5 5 l S\n";
  struct {
    ASInt32 forms;
    bool twoStreams;
    bool asIs;
  } cases[] = {{0, false, true}, {2, false, true}, {1, false, false}, {0, true, false}, {2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "UseFormXObjects " << c.forms << (c.twoStreams ? ", two streams" : ""));
    gImpositionUseFormXObjects = c.forms;
    ScopedDoc doc(NewDocWithPages({{{0, 0, 600, 700}, heavy, [&](CosDoc d, CosObj p) {
                                      if (!c.twoStreams) return;
                                      CosObj both = CosNewArray(d, 0, 2);
                                      // The page's own stream becomes the first of two, with a
                                      // short second stream, so the content no longer lies in one
                                      // stream.
                                      CosArrayPut(both, 0, CosDictGetKeyString(p, "Contents"));
                                      CosArrayPut(both, 1, StreamOf(d, "0 0 m 1 1 l S"));
                                      CosDictPutKeyString(p, "Contents", both);
                                    }}}));
    std::string sheet = PlaceOne(doc, 0, Translation(0, 0));
    ScopedPage placed(doc, 1);
    CosObj xobjects = CosDictGetKeyString(CosDictGetKeyString(PDPageGetCosObj(placed), "Resources"), "XObject");
    // A null stands in for the form when the sheet has no XObject dictionary, so the type checks
    // below read it as no form.
    CosObj form = CosObjGetType(xobjects) == CosDict ? CosDictGetKeyString(xobjects, "Q") : CosNewNull();
    if (!c.asIs) {
      // When the content is rewritten as statements, a form made from them is compressed, and
      // without a form the statements appear on the sheet itself.
      if (CosObjGetType(form) == CosStream) {
        EXPECT_EQ("/FlateDecode", Describe(CosDictGetKeyString(form, "Filter")));
      } else {
        EXPECT_NE(std::string::npos, sheet.find("5 5 l S"));
      }
      continue;
    }
    ASSERT_EQ(CosStream, CosObjGetType(form));
    EXPECT_EQ(std::string::npos, sheet.find("5 5 l S")) << "the content is in the form, not on the sheet";
    // NewDocWithPages stored the page unfiltered, so a form holding the stored bytes carries no
    // Filter.
    EXPECT_FALSE(CosDictKnownKeyString(form, "Filter"));
    // The form's raw bytes must be the page's bytes one for one.
    EXPECT_EQ(heavy, CosStreamBytes(form, cosOpenRaw));
    EXPECT_EQ("/Form", Describe(CosDictGetKeyString(form, "Subtype")));
    EXPECT_EQ("[0 0 600 700 ]", Describe(CosDictGetKeyString(form, "BBox")));
    SheetScan scan = ScanSheet(sheet);
    EXPECT_TRUE(scan.qBalanced && scan.markedBalanced);
  }
}

TEST_F(MergePageTest, AnEmptyPageMakesNoForm) {
  // Even with forms asked for, a page with no content must place nothing to paint.
  gImpositionUseFormXObjects = 2;
  ScopedDoc doc(NewDocWithPages({{{0, 0, 200, 100}, "", nullptr}}));
  std::string content = PlaceOne(doc, 0, Translation(0, 0));
  EXPECT_EQ(std::string::npos, content.find("KRVL_genDo_1"));
  EXPECT_EQ(std::string::npos, content.find(" Do"));
  SheetScan scan = ScanSheet(content);
  // Only the engine's two marked content tags remain on the sheet.
  EXPECT_EQ((std::vector<std::string>{"KRVL_imposed_1", "KRVL_imposed_2"}), scan.tags);
  ScopedPage sheet(doc, 1);
  EXPECT_FALSE(CosDictKnownKeyString(CosDictGetKeyString(PDPageGetCosObj(sheet), "Resources"), "XObject"));
}

TEST_F(MergePageTest, AFormGetsDeviceSpacesWhereTheSheetHasDefaultsItLacks) {
  // The first page goes on directly and brings DefaultRGB into the sheet;
  // the second lacks it, so it goes into a form that maps DefaultRGB to the
  // device space.
  ScopedDoc doc(NewDocWithPages(
      {{{0, 0, 100, 100}, "0 0 m 1 1 l S", [](CosDoc d, CosObj p) {
          CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", Dict(d, {{"DefaultRGB", Name(d, "CalRGB")}})}}));
        }},
       {{0, 0, 100, 100}, "0 0 m 2 2 l S", [](CosDoc d, CosObj p) {
          CosDictPutKeyString(p, "Resources", Dict(d, {{"ColorSpace", Dict(d, {{"CS0", Name(d, "DeviceGray")}})}}));
        }}}));
  ScopedMerge info;
  OneSheet(info, doc, Rect(0, 0, 300, 300), [&] {
    MergePage(info, 0, Translation(0, 0), nullptr, nullptr);
    // The first page goes on as statements, and the merge info records that pages were placed
    // directly.
    EXPECT_TRUE(info->directPlacement);
    MergePage(info, 1, Translation(150, 0), nullptr, nullptr);
  });
  ScopedPage sheet(doc, 2);
  CosObj resources = CosDictGetKeyString(PDPageGetCosObj(sheet), "Resources");
  CosObj form = CosDictGetKeyString(CosDictGetKeyString(resources, "XObject"), "Q");
  ASSERT_EQ(CosStream, CosObjGetType(form));
  // The form keeps the page's own CS0 and maps DefaultRGB to the device space, so the sheet's
  // CalRGB default does not apply inside it.
  EXPECT_EQ("<</CS0 /DeviceGray /DefaultRGB /DeviceRGB >>",
            Describe(CosDictGetKeyString(CosDictGetKeyString(form, "Resources"), "ColorSpace")));
}

// ---- content that leaves things open ------------------------------------------------------------

TEST_F(MergePageTest, WhatAPageLeavesOpenIsClosedAndWhatItOverClosesIsDropped) {
  struct {
    const char* what;
    const char* content;
    ASInt32 forms;
    const char* expectedPiece;  // must occur in the sheet (or in the form for forms)
    const char* absentPiece;    // must not occur in the sheet
  } cases[] = {
      {"two q left open", "q q 0 0 m 5 5 l S", 1,
       "S\nQ % Program was missing this\nQ % Program was missing this\n\nEMC\nQ\n\n\nEMC\n", nullptr},
      {"two q left open in a form", "q q 0 0 m 5 5 l S", 2,
       "S\nQ % Program was missing this\nQ % Program was missing this\n", "Program was missing this"},
      {"more Q than q", "Q 0 0 m Q 5 5 l S q Q Q", 1, "/KRVL_imposed_2 << /ID /S1 >> BDC\n 0 0 m 5 5 l S q Q\nEMC\n",
       nullptr},
      {"an open text object and marked content", "/P <</MCID 0>> BDC BT /F1 9 Tf (open) Tj", 1,
       "(open) Tj\nET\nEMC\nEMC\n", nullptr},
      {"marked content opened inside text", "BT /Span BMC (x) Tj", 1, "(x) Tj\nEMC\nET\nEMC\n", nullptr},
      {"closers the page never opened", "EMC ET 0 0 m 1 1 l S", 1, "BDC\n 0 0 m 1 1 l S\nEMC\n", nullptr},
      {"an unterminated string at the end", "0 0 m 5 5 l S (never closed \n Q Q EMC", 1,
       "BDC\n0 0 m 5 5 l S\nEMC\nQ\n\n\nEMC\n", "never closed"},
      {"operands without an operator", "0 0 m 5 5 l S 1 2 3", 1, "5 5 l S\nEMC\n", " 1 2 3"},
  };
  for (const auto& c : cases) {
    gImpositionUseFormXObjects = c.forms;
    ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, c.content, [](CosDoc d, CosObj p) {
                                      CosDictPutKeyString(p, "Resources", FontResources(d, "Helvetica"));
                                    }}}));
    std::string sheet = PlaceOne(doc, 0, Translation(0, 0));
    std::string checked = sheet;
    // When the page went into a form, the closing is checked in the form's stream, and that stream
    // must be balanced on its own.
    if (c.forms == 2) {
      ScopedPage s(doc, 1);
      CosObj form = CosDictGetKeyString(CosDictGetKeyString(CosDictGetKeyString(PDPageGetCosObj(s), "Resources"),
                                                             "XObject"),
                                        "Q");
      checked = CosStreamBytes(form);
      SheetScan formScan = ScanSheet(checked);
      EXPECT_TRUE(formScan.qBalanced && formScan.markedBalanced && formScan.textBalanced) << c.what;
    }
    EXPECT_NE(std::string::npos, checked.find(c.expectedPiece)) << c.what << "\n" << checked;
    if (c.absentPiece) {
      EXPECT_EQ(std::string::npos, sheet.find(c.absentPiece)) << c.what << "\n" << sheet;
    }
    SheetScan scan = ScanSheet(sheet);
    EXPECT_TRUE(scan.qBalanced) << c.what;
    EXPECT_TRUE(scan.markedBalanced) << c.what;
    EXPECT_TRUE(scan.textBalanced) << c.what;
    // Only the one placed page's ID appears, so the closers added for the page do not open or
    // close the engine's own marked content.
    EXPECT_EQ((std::vector<std::string>{"S1"}), scan.imposedIds) << c.what;
  }
}

TEST_F(MergePageTest, TextRenderModeTwoIsNoticedOnlyWithTheOperandTwo) {
  struct {
    const char* content;
    bool seen;
  } cases[] = {{"BT 2 Tr ET", true},   {"BT 12 Tr ET", false}, {"BT 0 Tr ET", false},
               {"BT /x Tr ET", false}, {"BT Tr ET", false},    {"BT % c\n 2 Tr ET", true}};
  for (const auto& c : cases) {
    ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, c.content, nullptr}}));
    ScopedMerge info;
    OneSheet(info, doc, Rect(0, 0, 100, 100), [&] { MergePage(info, 0, Translation(0, 0), nullptr, nullptr); });
    EXPECT_EQ(c.seen, (bool)info->tr2Seen) << c.content;
  }
}

TEST_F(MergePageTest, InlineImagesWhoseEndIsCertainAreCopiedByteForByte) {
  std::string source = dir.file("inline.pdf");
  kvfix::WriteInlineImages(source);
  ScopedDoc doc(OpenPdf(source));
  // The page's content is read before anything is placed, so every sheet is compared with the same
  // source statements.
  const std::string page = PageContentBytes(doc, 0);
  std::string sheet;
  for (ASInt32 forms : {1, 2}) {
    gImpositionUseFormXObjects = forms;
    // Each pass adds a sheet, and the sheet of the current pass is the last page.
    sheet = PlaceOne(doc, 0, Translation(10, 10));
    std::string copied = sheet;
    if (forms == 2) {
      ScopedPage s(doc, PDDocGetNumPages(doc) - 1);
      copied = CosStreamBytes(CosDictGetKeyString(
          CosDictGetKeyString(CosDictGetKeyString(PDPageGetCosObj(s), "Resources"), "XObject"), "Q"));
    }
    // Counts the page's EI statements, so the first image is known and the total of three can be
    // checked.
    size_t images = 0;
    for (const Statement& s : ReadStatements(page)) {
      if (s.code != kPDFVerb_EI) continue;
      ++images;
      // The first image's data hold E I between white space, where a reader
      // that searches for the end would end it: it is written again.
      const std::string expected = images == 1 ? "/F /AHx\n/L 9\nID 20454920>\nEI" : s.text;
      EXPECT_NE(std::string::npos, copied.find(expected)) << "forms " << forms;
    }
    EXPECT_EQ(3u, images);
  }
  // Only the source page goes, leaving the two sheets to be saved and checked with qpdf.
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  std::string out = dir.file("inline-sheets.pdf");
  SavePdf(doc, out);
  EXPECT_EQ(0, QpdfCheck(out));
}

// What qpdf's own content parser makes of a content stream: its operators
// (BI and ID left out, as the statement reader ends an image's statement in
// EI) and the data of its inline images.
struct QpdfContent {
  std::vector<std::string> ops;
  std::vector<std::string> images;
  bool failed = false;
};
// Collect records operator names, leaving out BI and ID, and the data of each inline image, in
// parse order. qpdf needs a document to own the stream, hence the empty PDF. A thrown exception
// only marks the result failed, and warnings are silenced.
QpdfContent QpdfParse(const std::string& content) {
  struct Collect : QPDFObjectHandle::ParserCallbacks {
    QpdfContent* out;
    explicit Collect(QpdfContent* o) : out(o) {}
    void handleObject(QPDFObjectHandle obj) override {
      if (obj.isOperator() && obj.getOperatorValue() != "BI" && obj.getOperatorValue() != "ID")
        out->ops.push_back(obj.getOperatorValue());
      else if (obj.isInlineImage())
        out->images.push_back(obj.getInlineImageValue());
    }
    void handleEOF() override {}
  };
  QpdfContent result;
  QPDF q;
  q.setSuppressWarnings(true);
  q.emptyPDF();
  Collect collect(&result);
  try {
    QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(&q, content), &collect);
  } catch (std::exception&) {
    result.failed = true;
  }
  return result;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  // Reads two digits per byte and stops at '>' or when fewer than two digits remain, so an odd
  // last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '>'; i += 2) out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
  return out;
}

// An inline image whose end is not certain from its own dictionary and data
// (a key that does not read, a length that disagrees with where EI stands, a
// filter whose data cannot be measured) is not copied as the page wrote it:
// what follows it in the copy is not what followed it on the page (a stray
// closer dropped, the engine's own operators after the page), and other
// readers end an image in other ways. It is written again with a well-formed
// dictionary, /L and hexadecimal data, or, where its dictionary does not read,
// left out with a warning naming the page. Either way the sheet (and the
// form) is balanced, and qpdf's own parse of it finds the operators and image
// data this reader finds.
TEST_F(MergePageTest, AnInlineImageWhoseEndIsNotCertainIsWrittenAgainOrLeftOut) {
  struct Case {
    const char* what;
    std::string content;
    std::string data;  // the image's data in the copy ("-": the image is left out, "=": copied as it is)
  };
  // The first five cases cannot read their dictionary, so the image is left out. The others keep
  // the image, rewritten in hex unless its end is certain.
  const Case cases[] = {
      {"a dictionary ending in a dangling /L", BYTES("q BT BI /W 3 /H 1 /CS /G /L ID  EI/x\xD8 ET  EI ET Q"), "-"},
      {"a dictionary ending in a dangling /Length", BYTES("q BT BI /W 3 /H 1 /CS /G /Length ID  EI/x\xD8 ET  EI ET Q"),
       "-"},
      {"an unclosed array", BYTES("q BT BI /W 3 /H 1 /CS /G /D [0 1 ID  EI/x\xD8 ET  EI ET Q"), "-"},
      {"an unclosed dictionary", BYTES("q BT BI /W 3 /H 1 /CS /G /DP << /K 1 ID  EI/x\xD8 ET  EI ET Q"), "-"},
      {"a key that does not read, a stray ET after the image",
       BYTES("\xCF\xDF c- BI /W 3 /H \xCEP/\xFE" "BC /L ID  EI/T\xFFype\xD8 ET E\xD8  EI ET E\xD8\xDF\xCF\xDF/\xCB"), "-"},
      {"an /L that places no EI", "q BT BI /W 4 /H 1 /BPC 8 /CS /G /L 2 ID abcd EI ET Q", "abcd"},
      {"an /L that the sizes disagree with", "q BT BI /W 3 /H 1 /BPC 8 /CS /G /L 2 ID ab EI ET Q", "ab"},
      {"an /L that the filter's end disagrees with", "q BT BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx /L 6 ID 0F> 00 EI ET Q",
       "0F> 00"},
      {"a filter whose data are not measured", "q BT BI /W 4 /H 1 /BPC 8 /CS /G /F /LZW ID a EI zz qq EI ET Q",
       "a EI zz qq"},
      {"Flate data that do not inflate", "q BT BI /W 4 /H 1 /BPC 8 /CS /G /F /Fl ID xyz EI ET Q", "xyz"},
      {"data that hold EI, placed by the sizes", "q BT BI /W 4 /H 1 /BPC 8 /CS /G ID  EI  EI ET Q", " EI "},
      {"an image whose end is certain", "q BT BI /W 4 /H 1 /BPC 8 /CS /G ID abcd EI ET Q", "="},
  };
  struct Warned {
    // Installed as the message filter, it appends each message's text to the vector passed as its
    // destination.
    static void Filter(const char* text, ASInt32, void* destination) {
      static_cast<std::vector<std::string>*>(destination)->push_back(text);
    }
  };
  for (const Case& c : cases) {
    for (ASInt32 forms : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + (forms == 2 ? ", in a form" : ", copied"));
      gImpositionUseFormXObjects = forms;
      ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, c.content, nullptr}}));
      std::vector<std::string> warnings;
      SAutoMessageState before;
      // The message state is saved, replaced by the capture and restored right after the
      // placement. The capture points at warnings, which ends with this iteration.
      SaveAutoMessageState(&before);
      SAutoMessageState capture{kAutoMessageModeFilter, Warned::Filter, &warnings};
      RestoreAutoMessageState(&capture);
      const std::string sheet = PlaceOne(doc, 0, Translation(0, 0));
      RestoreAutoMessageState(&before);
      std::string copied = sheet;
      if (forms == 2) {
        ScopedPage s(doc, 1);
        copied = CosStreamBytes(CosDictGetKeyString(
            CosDictGetKeyString(CosDictGetKeyString(PDPageGetCosObj(s), "Resources"), "XObject"), "Q"));
      }
      // For copied placement both pointers name the same text. In a form, the sheet and the form's
      // stream are each checked for balance.
      for (const std::string* content : {&sheet, (const std::string*)&copied}) {
        const SheetScan scan = ScanSheet(*content);
        EXPECT_TRUE(scan.qBalanced && scan.markedBalanced && scan.textBalanced) << *content;
      }
      EXPECT_EQ((std::vector<std::string>{"S1"}), ScanSheet(sheet).imposedIds);

      std::vector<std::string> ours, images;
      for (const Statement& s : ReadStatements(copied)) {
        // Statements without an operator are skipped, so ours holds only operators, as qpdf's list
        // does.
        if (s.op.empty()) continue;
        ours.push_back(s.op);
        if (s.text.find("BI") != std::string::npos) images.push_back(s.text);
      }
      if (c.data == "-") {
        EXPECT_TRUE(images.empty()) << copied;
        // Exactly one warning, naming the page by its number from one.
        ASSERT_EQ(1u, warnings.size());
        EXPECT_NE(std::string::npos, warnings[0].find("page 1")) << warnings[0];
      } else {
        EXPECT_TRUE(warnings.empty());
        ASSERT_EQ(1u, images.size()) << copied;
        const std::string& image = images[0];
        if (c.data == "=") {
          // From BI on, the image must occur unchanged in the page's content.
          EXPECT_NE(std::string::npos, c.content.find(image.substr(image.find("BI")))) << image;
        } else {
          // The data in hexadecimal, their /L counting the digits and the end marker.
          const size_t id = image.find("\nID ");
          ASSERT_NE(std::string::npos, id) << image;
          // The data run from after "\nID " to the first '>' and include the '>', which /L counts.
          const std::string hex = image.substr(id + 4, image.find('>', id) + 1 - (id + 4));
          EXPECT_EQ(c.data, Unhex(hex));
          EXPECT_NE(std::string::npos, image.find("/L " + std::to_string(hex.size()) + "\nID ")) << image;
          // A second /L would mean the page's own length entry was kept beside the new one.
          EXPECT_EQ(std::string::npos, image.find("/L ", image.find("/L ") + 1)) << image;
        }
      }

      // qpdf's parse of the placed content ends each image where ours does.
      // (Words of the page's own that are no operators are read by each its own way.)
      if (std::any_of(copied.begin(), copied.end(), [](char b) { return (unsigned char)b >= 0x80; })) continue;
      const QpdfContent theirs = QpdfParse(copied);
      EXPECT_FALSE(theirs.failed);
      EXPECT_EQ(ours, theirs.ops) << copied;
      ASSERT_EQ(images.size(), theirs.images.size()) << copied;
      for (size_t i = 0; i < images.size(); ++i) {
        // The data start three bytes after "ID", past its separating space, and end at the last
        // EI. One trailing space or newline is trimmed on each side, since the two readers may
        // keep the white space before EI differently.
        const size_t data = images[i].find("ID") + 3;
        std::string mine = images[i].substr(data, images[i].rfind("EI") - data);
        if (!mine.empty() && (mine.back() == '\n' || mine.back() == ' ')) mine.pop_back();
        std::string qpdfData = theirs.images[i];
        if (!qpdfData.empty() && (qpdfData.back() == '\n' || qpdfData.back() == ' ')) qpdfData.pop_back();
        EXPECT_EQ(mine, qpdfData);
      }
    }
  }
}

// ---- resources that clash -----------------------------------------------------------------------

TEST_F(MergePageTest, ClashingResourceNamesAreRenamedInThePlacedContent) {
  std::string source = dir.file("clash.pdf");
  // The fixture's two pages use the same resource names for different fonts, images and graphics
  // states.
  kvfix::WriteClashingResources(source);
  {
    ScopedDoc doc(OpenPdf(source));
    ScopedMerge info;
    OneSheet(info, doc, Rect(0, 0, 600, 300), [&] {
      MergePage(info, 0, Translation(0, 0), nullptr, nullptr);
      MergePage(info, 1, Translation(300, 0), nullptr, nullptr);
    });
    const std::string content = PageContentBytes(doc, 2);
    SheetScan scan = ScanSheet(content);
    // One text show per page, in placement order.
    ASSERT_EQ(2u, scan.shows.size());
    CosObj resources;
    {
      ScopedPage sheet(doc, 2);
      resources = CosDictGetKeyString(PDPageGetCosObj(sheet), "Resources");
    }
    CosObj fonts = CosDictGetKeyString(resources, "Font");
    const char* expected[2] = {"/Helvetica", "/Courier"};
    for (int i = 0; i < 2; ++i) {
      const SheetScan::Show& show = scan.shows[(size_t)i];
      EXPECT_EQ(i == 0 ? "S1" : "S2", show.pageId);
      EXPECT_EQ(expected[i], Describe(CosDictGetKeyString(CosDictGetKeyString(fonts, show.font.c_str()), "BaseFont")))
          << show.font;
      // Each show lands 40 pt into its page, the second moved by the 300 pt translation.
      EXPECT_NEAR(i * 300 + 40, show.x, 1e-6);
      EXPECT_NEAR(40, show.y, 1e-6);
    }
    EXPECT_NE(scan.shows[0].font, scan.shows[1].font);
    // The images and graphics states got two names as well.
    EXPECT_EQ(2, DictCountElements(CosDictGetKeyString(resources, "XObject")));
    EXPECT_EQ(2, DictCountElements(CosDictGetKeyString(resources, "ExtGState")));
    ASSERT_EQ(2u, scan.doNames.size());
    EXPECT_NE(scan.doNames[0], scan.doNames[1]);

    // Only the sheet stays, so it is page 1 for poppler and the renderer.
    PDDocDeletePages(doc, 0, 1, nullptr, nullptr);
    std::string out = dir.file("clash-sheet.pdf");
    SavePdf(doc, out);
    ASSERT_EQ(0, QpdfCheck(out));
    std::vector<PopplerWord> words = PopplerWords(out, 1);
    const PopplerWord* alpha = FindWord(words, "ALPHA");
    const PopplerWord* bravo = FindWord(words, "BRAVO");
    ASSERT_NE(nullptr, alpha);
    ASSERT_NE(nullptr, bravo);
    EXPECT_NEAR(40, alpha->xMin, 1.5);
    EXPECT_NEAR(340, bravo->xMin, 1.5);
    // The second page's image is the black one, the first's the white one.
    GrayImage image = RenderGray(out, 1);
    // The first page's image shows white and the second's black, so each renamed Do paints its own
    // page's image.
    EXPECT_EQ(255, image.At(20, 260));
    EXPECT_LT(image.At(320, 260), 60);
  }
}

// Every number the engine writes must be one a reader can take.
bool AllNumbersFinite(const std::string& content) {
  // Looks for the text that printf gives for infinite or undefined values.
  return content.find("nan") == std::string::npos && content.find("inf") == std::string::npos;
}

TEST_F(MergePageTest, AbsurdMatricesAndSizesStayInRange) {
  // The largest and the most negative ASFixed values.
  const ASFixed big = 0x7FFFFFFF, small = (ASFixed)0x80000000;
  struct {
    const char* what;
    ASFixedMatrix matrix;
    std::function<void(CosDoc, CosObj)> page;
  } cases[] = {
      {"the largest matrix", {big, big, big, big, big, big}, nullptr},
      {"the smallest matrix", {small, small, small, small, small, small}, nullptr},
      {"a singular matrix", {0, 0, 0, 0, 0, 0}, nullptr},
      {"a huge page",
       {fixedOne, 0, 0, fixedOne, 0, 0},
       [](CosDoc d, CosObj p) {
         CosObj box = CosNewArray(d, 0, 4);
         const double v[4] = {-1e12, -1e12, 1e12, 1e12};
         for (ASInt32 i = 0; i < 4; ++i) CosArrayPut(box, i, CosNewDouble(d, 0, v[i]));
         CosDictPutKeyString(p, "MediaBox", box);
         // An empty TrimBox array gives the page a trim box that cannot be read.
         CosDictPutKeyString(p, "TrimBox", CosNewArray(d, 0, 0));
       }},
      {"a huge page turned by 90",
       {fixedOne, 0, 0, fixedOne, 0, 0},
       [](CosDoc d, CosObj p) {
         CosObj box = CosNewArray(d, 0, 4);
         const double v[4] = {-1e12, -1e12, 1e12, 1e12};
         for (ASInt32 i = 0; i < 4; ++i) CosArrayPut(box, i, CosNewDouble(d, 0, v[i]));
         CosDictPutKeyString(p, "MediaBox", box);
         CosDictPutKeyString(p, "Rotate", CosNewInteger(d, 0, 90));
       }},
      {"a huge page turned by 270",
       {fixedOne, 0, 0, fixedOne, 0, 0},
       [](CosDoc d, CosObj p) {
         CosObj box = CosNewArray(d, 0, 4);
         const double v[4] = {-1e12, -1e12, 1e12, 1e12};
         for (ASInt32 i = 0; i < 4; ++i) CosArrayPut(box, i, CosNewDouble(d, 0, v[i]));
         CosDictPutKeyString(p, "MediaBox", box);
         CosDictPutKeyString(p, "Rotate", CosNewInteger(d, 0, 270));
       }},
      {"a page of no size",
       {big, 0, 0, big, big, big},
       [](CosDoc d, CosObj p) {
         CosObj box = CosNewArray(d, 0, 4);
         for (ASInt32 i = 0; i < 4; ++i) CosArrayPut(box, i, CosNewInteger(d, 0, 7));
         CosDictPutKeyString(p, "MediaBox", box);
       }},
  };
  for (const auto& c : cases) {
    for (ASInt32 forms : {1, 2}) {
      gImpositionUseFormXObjects = forms;
      ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, "0 0 m 1 1 l S", c.page}}));
      ScopedMerge info;
      // One choke is set before the sheet starts and another inside it, both with extreme sides.
      SetMergePageBleedChoke(info, ASFixedRect{big, big, big, big});
      OneSheet(info, doc, Rect(0, 0, 100, 100), [&] {
        SetMergePageBleedChoke(info, ASFixedRect{big, small, big, small});
        MergePage(info, 0, c.matrix, nullptr, nullptr);
      });
      // Page 1 is the sheet, after the one source page.
      const std::string content = PageContentBytes(doc, 1);
      EXPECT_TRUE(AllNumbersFinite(content)) << c.what << "\n" << content;
      SheetScan scan = ScanSheet(content);
      EXPECT_TRUE(scan.qBalanced && scan.markedBalanced) << c.what;
      // Removing the source keeps qpdf's check on the sheet alone.
      PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
      std::string out = dir.file("absurd.pdf");
      SavePdf(doc, out);
      EXPECT_EQ(0, QpdfCheck(out)) << c.what;
    }
  }
}

TEST_F(MergePageTest, ADamagedContentStreamFailsWithoutLeavingAnythingOpen) {
  for (ASInt32 forms : {1, 2}) {
    gImpositionUseFormXObjects = forms;
    ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, "", [](CosDoc d, CosObj p) {
                                      // Claims Flate but holds no deflated data.
                                      std::string junk = "this is not deflated at all";
                                      ASStm stm = ASMemStmRdOpen(junk.data(), junk.size());
                                      CosObj attributes = CosNewDict(d, 0, 1);
                                      CosDictPutKeyString(attributes, "Filter", CosNewNameFromString(d, 0, "FlateDecode"));
                                      // The stream is tagged FlateDecode but holds plain bytes, so
                                      // reading it inflated fails.
                                      CosObj s = CosNewStream(d, 1, stm, 0, 0, attributes, CosNewNull(), -1);
                                      ASStmClose(stm);
                                      CosDictPutKeyString(p, "Contents", s);
                                    }}}));
    ScopedMerge info;
    PrepareForMergeToNewPage(info, doc);
    // The sheet's own writer is noted before placement, so the test can see whether it comes back
    // after a failure.
    SGenFileInfo* sheetStream = info->contentStream;
    // The placement may fail or succeed. Either way the sheet's writer must be back and no form
    // left being written.
    ASErrorCode e = ErrorOf([&] { MergePage(info, 0, Translation(0, 0), nullptr, nullptr); });
    EXPECT_EQ(sheetStream, info->contentStream) << forms;
    EXPECT_FALSE(info->writingForm) << forms;
    // Only a placement that did not fail has a sheet worth finishing and scanning.
    if (e == 0) {
      FinishMergeToNewPage(info, 0, Rect(0, 0, 100, 100));
      SheetScan scan = ScanSheet(PageContentBytes(doc, 1));
      EXPECT_TRUE(scan.qBalanced && scan.markedBalanced) << forms;
    }
  }
}

TEST_F(MergePageTest, NumbersKeepTheirPointUnderACommaLocale) {
  // Whole page sizes: the host's own reading of real numbers follows the
  // process's locale, which is not what is tested here.
  ScopedDoc doc(NewDocWithPages({{{0, 0, 200, 100}, "0 0 m 10 10 l S\n", nullptr}}));
  // The name is copied because the pointer setlocale returns may be overwritten by the calls that
  // follow.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool comma = false;
  for (const char* name : {"de_DE.utf8", "de_DE.UTF-8", "fr_FR.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
      comma = true;
      break;
    }
  // The original locale is restored before skipping, so later tests do not run under a locale
  // tried here.
  if (!comma) {
    std::setlocale(LC_ALL, saved.c_str());
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  std::string content = PlaceOne(doc, 0, ASFixedMatrix{fixedHalf, 0, 0, fixedHalf, Fx(10.5), Fx(20.25)});
  // The locale is restored before any expectation can stop the test.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_NE(std::string::npos, content.find("0.50000 0.00000 0.00000 0.50000 10.50 20.25 cm\n")) << content;
  // Half of 200 x 100 is 100 x 50, so the box ends at 10.5 + 100 = 110.5 and 20.25 + 50 = 70.25.
  EXPECT_NE(std::string::npos, content.find("/BBox [ 10.50 20.25 110.50 70.25 ]")) << content;
  // No comma may appear anywhere in the content, not only in the two lines checked.
  EXPECT_EQ(std::string::npos, content.find(",")) << content;
}

TEST_F(MergePageTest, TheOutputCabinetGetsThePageIDAndTime) {
  ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, "", nullptr}, {{0, 0, 100, 100}, "", nullptr}}));
  ScopedMerge info;
  SKCab* out = KCabNewInner();
  OneSheet(info, doc, Rect(0, 0, 300, 300), [&] {
    MergePage(info, 1, Translation(0, 0), nullptr, nullptr);
    // Page 0 is placed second, and the cabinet gets S2. The ID follows the order of placement on
    // the sheet, not the page's index.
    MergePage(info, 0, Translation(100, 0), nullptr, out);
  });
  EXPECT_EQ(std::string("S2"), ASAtomGetString(KCabGetAtom(out, "PageID", ASAtomNull)));
  EXPECT_TRUE(std::regex_match(std::string(KCabGetString(out, "KRVL_ImposeTime")), std::regex("D:[0-9]{14}")));
  KCabDestroy(out);
}

// A placement that fails half-way takes back what it wrote: the sheet is
// finished balanced, with the pages placed before it and nothing of the
// failed one, in both ways of placing.
TEST_F(MergePageTest, AFailedPlacementLeavesTheSheetAsItWasBeforeIt) {
  for (ASInt32 forms : {1, 2}) {
    SCOPED_TRACE(forms);
    gImpositionUseFormXObjects = forms;
    // Two equal documents are built, one for the reference sheet and one for the sheet with the
    // failure.
    auto pages = [] {
      return NewDocWithPages({{{0, 0, 100, 100}, "q 1 0 0 1 5 5 cm 0 0 m 1 1 l S Q", nullptr},
                              {{0, 0, 100, 100}, "q 0 0 m 2 2 l S Q", nullptr}});
    };
    // The sheet with the first page alone, to compare with.
    ScopedDoc alone(pages());
    {
      // The reference sheet holds the first page alone, to compare with.
      ScopedMerge info;
      OneSheet(info, alone, Rect(0, 0, 300, 300), [&] { MergePage(info, 0, Translation(0, 0), nullptr, nullptr); });
    }
    ScopedDoc doc(pages());
    ScopedMerge info;
    OneSheet(info, doc, Rect(0, 0, 300, 300), [&] {
      MergePage(info, 0, Translation(0, 0), nullptr, nullptr);
      // The fault is set only around the second placement, so the first goes on untouched.
      ASFaultInject("CosStreamOpenStm", genErrGeneral);
      EXPECT_EQ(genErrGeneral, ErrorOf([&] { MergePage(info, 1, Translation(100, 0), nullptr, nullptr); }));
      ASFaultClearAll();
    });
    const std::string content = PageContentBytes(doc, 2);
    const SheetScan scan = ScanSheet(content);
    EXPECT_TRUE(scan.qBalanced && scan.markedBalanced && scan.textBalanced) << content;
    EXPECT_EQ((std::vector<std::string>{"S1"}), scan.imposedIds);
    // Apart from the time stamp, the sheet must match the sheet that only ever had the first page.
    EXPECT_EQ(WithoutStamp(PageContentBytes(alone, 2)), WithoutStamp(content));
    ScopedPage sheet(doc, 2);
    CosObj imposed = CosDictGetKeyString(PDPageGetCosObj(sheet), "KRVL_imposed_1");
    // KRVL_imposed_1 lists one entry, so the failed page is not recorded in it.
    EXPECT_EQ(1, DictCountElements(imposed)) << "only the placed page is recorded";
    const std::string path = dir.file("rolled-back.pdf");
    SavePdf(doc, path);
    EXPECT_EQ(0, QpdfCheck(path));
  }
}

TEST_F(MergePageTest, AFailureWhileAFormIsWrittenGivesTheSheetItsOwnWritingBack) {
  gImpositionUseFormXObjects = 2;
  ScopedDoc doc(NewDocWithPages({{{0, 0, 100, 100}, "0 0 m 1 1 l S", nullptr}}));
  ScopedMerge info;
  PrepareForMergeToNewPage(info, doc);
  SGenFileInfo* sheetStream = info->contentStream;
  ASFaultInject("CosStreamOpenStm", genErrGeneral);
  // The failure comes while the form is being written.
  EXPECT_EQ(genErrGeneral, ErrorOf([&] { MergePage(info, 0, Translation(0, 0), nullptr, nullptr); }));
  EXPECT_FALSE(info->writingForm);
  EXPECT_EQ(sheetStream, info->contentStream);
  // The sheet stays open, so later placements and the finish can still use it.
  EXPECT_EQ(kPageMergeSheetOpen, info->state);
}

}  // namespace

// Lengths as the dialogs show and read them in each unit: the decimals a
// unit shows, typed amounts in the field's unit and in any other, and the
// round trip of a shown value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/LengthText.h"

namespace {

// Points in one millimetre: 72 points an inch over 25.4 millimetres an inch, about 2.8346.
constexpr double kMm = 72.0 / 25.4;

struct ShownCase {
  double points;
  const char* unit;
  const char* shown;
};

// Each unit shows a set number of decimals with trailing zeros dropped: 10 mm is 28.34645 pt,
// shown as 28.3465 at 4 decimals, and 1 pt is 0.3528 mm, shown as 0.353 at 3. A value that rounds
// to zero shows as 0, not -0, and pica is shown as points.
TEST(LengthText, ShowsEachUnitWithTheDecimalsItNeeds) {
  const ShownCase cases[] = {
      {10 * kMm, "mm", "10"},
      {10 * kMm, "pt", "28.3465"},
      {10 * kMm, "cm", "1"},
      {10 * kMm, "in", "0.3937"},
      {15 * kMm, "pt", "42.5197"},
      {15 * kMm, "mm", "15"},
      {0.7 * kMm, "mm", "0.7"},
      {-0.7 * kMm, "mm", "-0.7"},
      {-0.7 * kMm, "pt", "-1.9843"},
      {72, "in", "1"},
      {36, "in", "0.5"},
      {1, "in", "0.01389"},
      {1, "mm", "0.353"},
      {1, "cm", "0.0353"},
      {595.2755905511812, "mm", "210"},
      {841.8897637795276, "cm", "29.7"},
      {0, "mm", "0"},
      {-0.00001, "mm", "0"},
      {14400, "pt", "14400"},
      {14400, "mm", "5080"},
      {12, "pica", "12"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.points));
    EXPECT_EQ(c.shown, LengthTextNumber(c.points, c.unit));
  }
  EXPECT_EQ("10 mm", LengthTextAmount(10 * kMm, "mm"));
  EXPECT_EQ("12 pt", LengthTextAmount(12, "pica")) << "a unit with no word of its own is points";
  EXPECT_EQ(4, LengthTextDecimals("pt"));
  EXPECT_EQ(3, LengthTextDecimals("mm"));
}

struct ParseCase {
  const char* text;
  const char* bareUnit;
  bool read;
  double points;
};

TEST(LengthText, ReadsANumberInTheFieldsUnitOrAnyUnitTyped) {
  // A bare number is in the field's unit, and a typed unit in any case, with blanks around it,
  // overrides that unit. Unknown units, nan, inf and values past double range are not read; points
  // is checked only when the text is read.
  const ParseCase cases[] = {
      {"10", "mm", true, 10 * kMm},     {"10", "pt", true, 10},
      {"10", "in", true, 720},          {"10mm", "pt", true, 10 * kMm},
      {"10 mm", "in", true, 10 * kMm},  {"1cm", "mm", true, 10 * kMm},
      {"0.5in", "mm", true, 36},        {"18pt", "mm", true, 18},
      {" 2 CM ", "pt", true, 20 * kMm}, {"-0.7", "mm", true, -0.7 * kMm},
      {"1e1", "mm", true, 10 * kMm},    {"10", "pica", true, 10},
      {"abc", "mm", false, 0},          {"", "mm", false, 0},
      {"10 furlongs", "mm", false, 0},  {"nan", "mm", false, 0},
      {"inf mm", "mm", false, 0},       {"1e400", "pt", false, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" in " + c.bareUnit);
    double points = -1;
    EXPECT_EQ(c.read, LengthTextParse(c.text, c.bareUnit, &points));
    if (c.read) {
      EXPECT_NEAR(c.points, points, 1e-9);
    }
  }
}

TEST(LengthText, ATypedUnitGivesTheCommandLinesPoints) {
  // A field in millimetres and a setting "10mm" land on the same double.
  for (const char* unit : {"pt", "mm", "cm", "in"}) {
    double field = 0, typed = 0, setting = 0;
    ASSERT_TRUE(LengthTextParse("10", unit, &field));
    ASSERT_TRUE(LengthTextParse(std::string("10") + unit, "pt", &typed));
    ASSERT_TRUE(LengthTextToPoints(10, unit, 1.0, &setting));
    // All three routes must give the identical double, not merely a close one.
    EXPECT_EQ(setting, field) << unit;
    EXPECT_EQ(setting, typed) << unit;
  }
}

TEST(LengthText, AShownValueReadsBackAsItShows) {
  const double values[] = {
      0,     1,     28.346456692913385, 42.51968503937008, 595.2755905511812, 0.1 * kMm, -1.984251968503937, 1234.5678,
      14400, 0.0001};
  for (const char* unit : {"pt", "mm", "cm", "in"}) {
    for (double v : values) {
      SCOPED_TRACE(std::string(unit) + " " + std::to_string(v));
      // Each value is shown, read back, and must show again as the same text.
      const std::string shown = LengthTextNumber(v, unit);
      double back = 0;
      ASSERT_TRUE(LengthTextParse(shown, unit, &back));
      EXPECT_EQ(shown, LengthTextNumber(back, unit));
      // Within half the last decimal shown.
      double per = 1;
      // per is the points in one unit, so the bound is half of the last shown decimal in points,
      // plus a tiny slack.
      LengthTextToPoints(1, unit, 1, &per);
      EXPECT_LE(std::fabs(back - v), 0.5 * std::pow(10.0, -LengthTextDecimals(unit)) * per + 1e-12);
    }
  }
}

}  // namespace

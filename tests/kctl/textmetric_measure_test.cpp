/*
 * Checks the Mac text metric calls against the platform's own measurements of the system fonts.
 * Single lines, text blocks and theme metrics are each measured and compared with PfMeasureUTF8 or
 * PfMeasureBlockUTF8 on the same text, so most expected widths follow the loaded font and are not
 * fixed numbers. Only the line height and leading are pinned as constants, and the first test
 * confirms them against the font before the others build heights from them. Descriptors come from
 * a small holder that frees them, and one test measures with two descriptors and with none to show
 * that the result does not depend on which is used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/AVAlert.h"
#include "kctl/mac/MacTextMetric.h"
#include "platform/Pf.h"

namespace {

// Owns one metric descriptor for the life of a test, so an ASSERT that returns early still
// destroys it.
struct Desc {
  SMacTextMetricDesc* d = NewMacTextMetricDesc();
  ~Desc() { DestroyMacTextMetricDesc(d); }
};

// Expected width of UTF-8 text in a platform font, measured over strlen bytes, so the text must
// hold no embedded zero byte.
int32_t Width(const char* s, EPfFont f = kPfSystemFont) { return PfMeasureUTF8(f, s, std::strlen(s)); }

// The system font's line (ascent + descent) and leading: DejaVu Sans at 13
// pixels has no line gap, so blocks are lines x 15.
constexpr ASInt32 kLine = 12 + 3;
constexpr ASInt32 kLeading = 0;

// Pins kLine and kLeading to the font that is actually loaded; if this fails, every height
// expectation below that is built from them is off as well.
TEST(MacTextMetricMeasure, TheLineIsTheSystemFonts) {
  PfFontInfo fi;
  PfFontGetInfo(kPfSystemFont, &fi);
  EXPECT_EQ(kLine, fi.ascent + fi.descent);
  EXPECT_EQ(kLeading, fi.leading);
}

TEST(MacTextMetricMeasure, SingleLinesOnEachRoad) {
  Desc desc;
  ASInt32 w = -1, h = -1;
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, "Pages per sheet:", kMacTextFlagUTF8, &w, &h));
  EXPECT_EQ(Width("Pages per sheet:"), w);
  EXPECT_EQ(kLine, h);
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, "Pages per sheet:", kMacTextFlagUTF8 | kMacTextFlagClassicMeasure,
                                           &w, &h));
  EXPECT_EQ(Width("Pages per sheet:") + 1, w) << "the classic road adds its pen unit";
  EXPECT_EQ(kLine, h);
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, "OK", kMacTextFlagUTF8 | kMacTextFlagSmallFont, &w, &h));
  EXPECT_EQ(Width("OK", kPfSmallSystemFont), w);
  // The small font's line is expected to be 13, two less than the system font's 15.
  EXPECT_EQ(13, h);
  // A null string is accepted and measures zero by zero instead of failing.
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, nullptr, kMacTextFlagClassicMeasure, &w, &h));
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
  const ASUns16 units[] = {'O', 'K', 0};
  // Platform Unicode text is an array of 16-bit units ended by a zero unit, and it must measure
  // the same as its UTF-8 spelling.
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, units, kMacTextFlagPlatformUnicode, &w, &h));
  EXPECT_EQ(Width("OK"), w);
  // Mac Roman 0x8E is e-acute: measured as the letter it is.
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, "\x8E", kMacTextFlagMacRoman, &w, &h));
  EXPECT_EQ(Width("\xC3\xA9"), w);
}

TEST(MacTextMetricMeasure, TextThatFormsNoStringIsMeasuredOnTheLayoutRoad) {
  Desc desc;
  ASInt32 w = 0, h = 0;
  // The theme call returns 0 for bytes that do not decode as UTF-8, while the single-line call
  // below still returns 1 because it falls back to layout.
  EXPECT_EQ(0, GetMacThemeTextMetrics("ab\xFF", kMacTextFlagUTF8, &w, &h, 0));
  ASSERT_EQ(1, GetMacTextMetricsSingleLine(desc.d, "ab\xFF", kMacTextFlagUTF8, &w, &h));
  EXPECT_EQ(Width("ab?"), w) << "the bad byte measures as its replacement";
  EXPECT_EQ(kLine, h);
}

TEST(MacTextMetricMeasure, BlocksFollowTheWidthRules) {
  Desc desc;
  ASInt32 w, h;
  ASInt16 wrapped = -1;
  const char* sentence = "The quick brown fox jumps over the lazy dog";
  ASSERT_EQ(1, GetMacTextMetricsTextBlock(desc.d, sentence, kMacTextFlagUTF8, 20, &w, &h, &wrapped));
  EXPECT_EQ(Width(sentence), w) << "below 30 the single line stands";
  EXPECT_EQ(kLine, h);
  EXPECT_EQ(0, wrapped);
  ASSERT_EQ(1, GetMacTextMetricsTextBlock(desc.d, "Short", kMacTextFlagUTF8, 200, &w, &h, &wrapped));
  EXPECT_EQ(Width("Short"), w) << "a narrow line keeps its own width";
  EXPECT_EQ(0, wrapped);
  // Three lines at width 100, wrapped by the theme or broken by hand on the classic road.
  struct Case {
    const char* text;
    ASUns32 flags;
  } threeLines[] = {{"alpha beta gamma delta epsilon", kMacTextFlagUTF8},
                    {"alpha beta\ngamma delta\nepsilon", kMacTextFlagUTF8 | kMacTextFlagClassicMeasure},
                    {"alpha beta gamma delta epsilon", kMacTextFlagUTF8 | kMacTextFlagClassicMeasure}};
  for (const Case& c : threeLines) {
    ASSERT_EQ(1, GetMacTextMetricsTextBlock(desc.d, c.text, c.flags, 100, &w, &h, &wrapped));
    // Every case comes back exactly at the limit of 100, whether its lines came from wrapping or
    // from newlines, with a height of 3 x 15 + 2 x 0 = 45.
    EXPECT_EQ(100, w) << c.text;
    EXPECT_EQ(3 * kLine + 2 * kLeading, h) << c.text;
    EXPECT_EQ(1, wrapped);
  }
  // Hand-broken lines narrower than the block keep the theme's width.
  ASSERT_EQ(1, GetMacTextMetricsTextBlock(desc.d, "alpha beta\ngamma delta\nepsilon", kMacTextFlagUTF8, 100, &w, &h,
                                          &wrapped));
  EXPECT_EQ(Width("gamma delta"), w);
  EXPECT_EQ(3 * kLine + 2 * kLeading, h);
  // Wrapping makes lines too.
  ASSERT_EQ(1, GetMacTextMetricsTextBlock(desc.d, sentence, kMacTextFlagUTF8, 100, &w, &h, &wrapped));
  int32_t bw, bh;
  // The platform block measure is given 101, one more than the 100 passed to the block call, and
  // only its height is compared.
  PfMeasureBlockUTF8(kPfSystemFont, sentence, std::strlen(sentence), 101, &bw, &bh);
  EXPECT_EQ(bh, h);
  EXPECT_EQ(1, wrapped);
  // Explicit lines measured without a real limit are as wide as the widest.
  ASSERT_EQ(1, GetMacTextMetricsTextBlock(desc.d, "a\nlonger line", kMacTextFlagUTF8, 9999, &w, &h, &wrapped));
  EXPECT_EQ(Width("longer line"), w);
  EXPECT_EQ(2 * kLine + kLeading, h);
}

TEST(MacTextMetricMeasure, TheSameTextMeasuresTheSameEveryTime) {
  const char* texts[] = {"Margins", "Beyond the \xE2\x82\xAC sign", "\xE4\xB8\xAD\xE6\x96\x87 mixed"};
  for (const char* t : texts) {
    ASInt32 w1, h1, w2, h2, w3, h3;
    Desc a, b;
    GetMacTextMetricsTextBlock(a.d, t, kMacTextFlagUTF8, 80, &w1, &h1, nullptr);
    GetMacTextMetricsTextBlock(b.d, t, kMacTextFlagUTF8, 80, &w2, &h2, nullptr);
    // A null descriptor and a null wrapped pointer are both accepted, and the result must match a
    // fresh descriptor's.
    GetMacTextMetricsTextBlock(nullptr, t, kMacTextFlagUTF8, 80, &w3, &h3, nullptr);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(w1, w3);
    EXPECT_EQ(h1, h3);
  }
}

TEST(MacTextMetricMeasure, ThemeWrapWidthRules) {
  ASInt32 w, h;
  // A wrap width of 0 means no wrapping, so one line comes back at its own width.
  ASSERT_EQ(1, GetMacThemeTextMetrics("One line", kMacTextFlagUTF8, &w, &h, 0));
  EXPECT_EQ(Width("One line"), w);
  // A line break under the wrap width is measured unwrapped.
  ASSERT_EQ(1, GetMacThemeTextMetrics("ab\ncd", kMacTextFlagUTF8, &w, &h, 200));
  EXPECT_EQ(Width("ab"), w);
  EXPECT_EQ(2 * kLine + kLeading, h);
}

}  // namespace

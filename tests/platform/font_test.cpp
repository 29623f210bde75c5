/*
 * Checks the font model against the font files read directly with FreeType. It compares
 * per-character unhinted advances, text widths rounded up once per text, and the hhea vertical
 * metrics scaled to each pixel size. It checks fixed widths for characters the face lacks or draws
 * as nothing. It also covers line breaking, block measures and caret hit-testing. Finally it
 * checks that the theme, text-layout and classic port calls all report the widths the plain UTF-8
 * measure gives.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <string>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

namespace {

// Measures a NUL-terminated UTF-8 string in font f, the system font when none is given.
int32_t W(const char* s, EPfFont f = kPfSystemFont) { return PfMeasureUTF8(f, s, std::strlen(s)); }

// The font files read here with FreeType, apart from the tables the build
// wrote: each theme font's face and size as the viewer's page draws it.
struct FontUnderTest {
  EPfFont font;
  const char* file;
  int32_t size;
  const char* name;
};
// The application font shares the system font's file and size, so both measure alike.
const FontUnderTest kFonts[] = {
    {kPfSystemFont, KV_FONT_REGULAR, 13, "system"},
    {kPfSmallSystemFont, KV_FONT_REGULAR, 11, "small"},
    {kPfApplicationFont, KV_FONT_REGULAR, 13, "application"},
    {kPfEmphasizedSystemFont, KV_FONT_BOLD, 13, "emphasized"},
};

// Owns one FreeType library and one face set to a pixel size. If anything fails, face() is null;
// callers assert it is not before using Maps, Advance or Width, none of which check it.
class FreeTypeFace {
 public:
  FreeTypeFace(const char* file, int32_t size) {
    if (FT_Init_FreeType(&lib_) != 0) return;
    // A failed open leaves face_ null, so the destructor frees only the library.
    if (FT_New_Face(lib_, file, 0, &face_) != 0) face_ = nullptr;
    if (face_) FT_Set_Pixel_Sizes(face_, 0, (FT_UInt)size);
  }
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  FT_Face face() const { return face_; }
  // Glyph index 0 is the face's missing glyph, so zero means the character is not mapped.
  bool Maps(uint32_t cp) const { return FT_Get_Char_Index(face_, cp) != 0; }
  // The unhinted advance at the pixel size, as the page lays text out.
  double Advance(uint32_t cp) const {
    if (FT_Load_Char(face_, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return -1;
    // linearHoriAdvance is 16.16 fixed point; dividing by 65536 gives pixels with their fraction.
    return face_->glyph->linearHoriAdvance / 65536.0;
  }
  // Adds plain advances decoded one code point at a time; PfUTF8Next moves pos past each
  // character, and no kerning or ligature enters.
  double Width(const char* utf8) const {
    double w = 0;
    size_t n = std::strlen(utf8), pos = 0;
    while (pos < n) w += Advance(PfUTF8Next(utf8, n, &pos));
    return w;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// Texts a dialog shows, in the scripts the face covers, with pairs that a
// kerning or ligature table would change: the model adds plain advances.
TEST(FontModel, TextsMeasureAsTheFontFileSaysRoundedUpOnce) {
  const char* texts[] = {
      "Pages per sheet:",
      "The quick brown fox jumps over the lazy dog",
      "Cancel",
      "OK",
      "AV To Wa yo",
      "fi fl ffi",
      "iiiiiiiiii",
      "1234567890 mm",
      "\xC3\x84rger \xC3\xBC" "ber \xC3\x96l, \xC3\xA9t\xC3\xA9",   // Latin-1 letters
      "\xCE\xA3\xCE\xB5\xCE\xBB\xCE\xAF\xCE\xB4\xCE\xB5\xCF\x82",      // Greek
      "\xD0\xA1\xD1\x82\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x86\xD1\x8B",  // Cyrillic
      "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 \xE2\x82\xAC" "5",  // quotes, dash, euro
  };
  for (const FontUnderTest& f : kFonts) {
    FreeTypeFace ft(f.file, f.size);
    ASSERT_NE(nullptr, ft.face()) << f.file;
    for (const char* t : texts) {
      double exact = ft.Width(t);
      int32_t measured = W(t, f.font);
      // Never narrower than the page draws it, and less than one unit wider.
      EXPECT_GE(measured, exact - 1e-3) << f.name << ": " << t;
      EXPECT_LT(measured, exact + 1) << f.name << ": " << t;
    }
  }
  // Rounded once for the text, not per character: ten "i" at 13 pixels are
  // 36.12 wide, where ten rounded advances would make 40.
  EXPECT_EQ(37, W("iiiiiiiiii"));
}

TEST(FontModel, EveryCharacterOfTheFaceHasItsOwnAdvance) {
  for (const FontUnderTest& f : kFonts) {
    FreeTypeFace ft(f.file, f.size);
    ASSERT_NE(nullptr, ft.face()) << f.file;
    FT_UInt glyph = 0;
    int checked = 0, wrong = 0;
    // Walks every code point in the face's character map. A glyph index of 0 ends the walk.
    for (FT_ULong cp = FT_Get_First_Char(ft.face(), &glyph); glyph != 0;
         cp = FT_Get_Next_Char(ft.face(), cp, &glyph)) {
      // Controls, the soft hyphen, zero-width and invisible format characters, and the byte-order
      // mark are measured elsewhere as zero.
      if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
          (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF)
        continue;  // drawn as nothing
      ++checked;
      double exact = ft.Advance((uint32_t)cp);
      // A per-character advance may differ from the font's by up to half a unit, as from rounding
      // to the nearest. wrong counts every miss, but only the first five are reported.
      if (std::fabs(PfCharAdvance(f.font, (uint32_t)cp) - exact) > 0.5 + 1e-6 && ++wrong <= 5)
        ADD_FAILURE() << f.name << ": U+" << std::hex << cp << " measures " << std::dec
                      << PfCharAdvance(f.font, (uint32_t)cp) << ", the font says " << exact;
    }
    // Guards against a face or map so small that the loop proves little.
    EXPECT_GT(checked, 3000) << f.name;
    EXPECT_EQ(0, wrong) << f.name;
  }
}

TEST(FontModel, CharactersTheFaceLacksOrDoesNotDrawHaveFixedWidths) {
  FreeTypeFace ft(KV_FONT_REGULAR, 13);
  ASSERT_NE(nullptr, ft.face());
  struct Case {
    uint32_t cp;
    int32_t system;
    int32_t small;
    const char* why;
  } cases[] = {
      {0x4E2D, 13, 11, "an ideograph the face lacks: one em"},
      {0x0915, 13, 11, "a Devanagari letter the face lacks"},
      {'\n', 0, 0, "a line break"},
      {0x0007, 0, 0, "a control"},
      {0x200B, 0, 0, "a zero-width space"},
      {0x00AD, 0, 0, "a soft hyphen"},
      {0x0301, 0, 0, "a combining accent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.system, PfCharAdvance(kPfSystemFont, c.cp)) << c.why;
    EXPECT_EQ(c.small, PfCharAdvance(kPfSmallSystemFont, c.cp)) << c.why;
  }
  // Without this, a face that maps these characters would make the em-wide cases test nothing.
  EXPECT_FALSE(ft.Maps(0x4E2D)) << "the cases above need characters the face lacks";
  EXPECT_FALSE(ft.Maps(0x0915));
  // Two ideographs the face lacks, one em each: 2 × 13 = 26.
  EXPECT_EQ(2 * 13, W("\xE4\xB8\xAD\xE6\x96\x87"));
  EXPECT_EQ(W("e"), W("e\xCC\x81")) << "an accent adds no width";
  EXPECT_EQ(W("a b"), W("a\tb")) << "a tab is drawn as one blank";
}

TEST(FontModel, MetricsAreTheFacesAtEachSize) {
  for (const FontUnderTest& f : kFonts) {
    FreeTypeFace ft(f.file, f.size);
    ASSERT_NE(nullptr, ft.face()) << f.file;
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.face(), FT_SFNT_HHEA));
    ASSERT_NE(nullptr, hhea);
    // Converts font units to pixels at this size: pixel size divided by units per em.
    double scale = (double)f.size / ft.face()->units_per_EM;
    PfFontInfo info;
    PfFontGetInfo(f.font, &info);
    EXPECT_EQ(std::lround(hhea->Ascender * scale), info.ascent) << f.name;
    // The hhea descender is negative below the baseline, so it is negated to a positive descent.
    EXPECT_EQ(std::lround(-hhea->Descender * scale), info.descent) << f.name;
    EXPECT_EQ(std::lround(hhea->Line_Gap * scale), info.leading) << f.name;
    // The widest advance is rounded up, while ascent, descent and leading are rounded to the
    // nearest.
    EXPECT_EQ((int32_t)std::ceil(hhea->advance_Width_Max * scale), info.widMax) << f.name;
    EXPECT_EQ(info.ascent + info.descent + info.leading, PfFontLineHeight(f.font));
    PfFontFace face;
    PfFontGetFace(f.font, &face);
    EXPECT_STREQ(ft.face()->family_name, face.family);
    EXPECT_EQ(f.size, face.pixelSize);
    EXPECT_EQ((ft.face()->style_flags & FT_STYLE_FLAG_BOLD) != 0, face.bold) << f.name;
  }
  // The line heights the browser gives these sizes.
  EXPECT_EQ(15, PfFontLineHeight(kPfSystemFont));
  EXPECT_EQ(13, PfFontLineHeight(kPfSmallSystemFont));
}

TEST(FontModel, LinesBreakAtBlanksAndInsideOverlongWords) {
  const char* text = "one two three";
  int32_t oneTwo = W("one two");
  size_t shown = 0;
  // oneTwo + 3 holds "one two" but not " three". Next is 8 because the break skips the blank after
  // "two".
  size_t next = PfBreakLineUTF8(kPfSystemFont, text, std::strlen(text), oneTwo + 3, &shown);
  EXPECT_EQ(std::string("one two"), std::string(text, shown));
  EXPECT_EQ(8u, next);
  // A word wider than the line is broken inside, at least one character a line.
  next = PfBreakLineUTF8(kPfSystemFont, "WWWW", 4, 20, &shown);
  EXPECT_EQ(1u, shown);
  EXPECT_EQ(1u, next);
  // At width 1 not even one W fits, yet one character is still taken.
  next = PfBreakLineUTF8(kPfSystemFont, "WWWW", 4, 1, &shown);
  EXPECT_EQ(1u, next) << "a line never stays empty";
  // Explicit breaks, CR LF as one.
  next = PfBreakLineUTF8(kPfSystemFont, "ab\r\ncd", 6, 0, &shown);
  EXPECT_EQ(2u, shown);
  EXPECT_EQ(4u, next);
  // Ideographs break between each other.
  const char* ideo = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97";
  // Width 27 holds two 13-wide ideographs (26) but not three (39). No blank separates them, so
  // next equals shown.
  next = PfBreakLineUTF8(kPfSystemFont, ideo, 9, 27, &shown);
  EXPECT_EQ(6u, shown);
  EXPECT_EQ(6u, next);
}

// A line holds what fits when the text is measured whole: the break follows
// the same rounding as the measure, at every width.
TEST(FontModel, ABrokenLineFitsAndTheNextWordWouldNot) {
  const char* text = "il il il il il il il il il il il il";
  size_t n = std::strlen(text);
  for (int32_t width = 8; width <= 60; ++width) {
    size_t shown = 0;
    size_t next = PfBreakLineUTF8(kPfSystemFont, text, n, width, &shown);
    std::string line(text, shown);
    EXPECT_LE(W(line.c_str()), width) << width;
    if (next < n) {
      // Since next starts the next word, next + 2 bytes end just after it.
      std::string longer(text, next + 2);  // the next word, "il"
      EXPECT_GT(W(longer.c_str()), width) << width;
    }
  }
}

TEST(FontModel, BreaksNeverSplitACharacter) {
  std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three e-acute, 8 units each
  size_t shown = 0;
  // Width 17 holds two e-acute (16), not three (24). Shown stops at byte 4, never between a
  // character's two bytes.
  size_t next = PfBreakLineUTF8(kPfSystemFont, text.data(), text.size(), 17, &shown);
  EXPECT_EQ(4u, shown);
  EXPECT_EQ(4u, next);
}

TEST(FontModel, BlockHeightCountsLinesAndLeading) {
  PfFontInfo fi;
  PfFontGetInfo(kPfSystemFont, &fi);
  int32_t line = fi.ascent + fi.descent;
  int32_t w, h;
  // Empty text is still one line: zero wide and one line high, with no leading.
  EXPECT_EQ(1, PfMeasureBlockUTF8(kPfSystemFont, "", 0, 100, &w, &h));
  EXPECT_EQ(0, w);
  EXPECT_EQ(line, h);
  // At width 0 nothing wraps. Three lines have two leadings between them, and the width is that of
  // the widest line.
  EXPECT_EQ(3, PfMeasureBlockUTF8(kPfSystemFont, "a\nbb\nccc", 8, 0, &w, &h));
  EXPECT_EQ(3 * line + 2 * fi.leading, h);
  EXPECT_EQ(W("ccc"), w);
  EXPECT_EQ(2, PfMeasureBlockUTF8(kPfSystemFont, "x\n", 2, 0, &w, &h)) << "a final break opens a line";
}

TEST(FontModel, TheCaretGoesToTheNearestBoundary) {
  const char* text = "Wil";
  int32_t wW = W("W"), wWi = W("Wi");
  struct Case {
    int32_t x;
    size_t offset;
  } cases[] = {{-5, 0}, {0, 0}, {wW / 2 - 1, 0}, {wW / 2 + 1, 1}, {wW, 1}, {wWi - 1, 2}, {wWi + 1, 2}, {200, 3}};
  for (const Case& c : cases) EXPECT_EQ(c.offset, PfOffsetNearestUTF8(kPfSystemFont, text, 3, c.x)) << c.x;
  // Never inside a character.
  EXPECT_EQ(2u, PfOffsetNearestUTF8(kPfSystemFont, "\xC3\xA9\xC3\xA9", 4, W("\xC3\xA9") + 1));
}

TEST(FontModel, EveryRoadMeasuresTheSameTextTheSame) {
  // The empty sample checks that every route agrees on zero-width text as well.
  const char* samples[] = {"Pages per sheet:", "\xE4\xB8\xAD\xE6\x96\x87 text", "", "W i W"};
  for (const EPfFont font : {kPfSystemFont, kPfSmallSystemFont, kPfEmphasizedSystemFont}) {
    PfFontInfo fi;
    PfFontGetInfo(font, &fi);
    for (const char* s : samples) {
      int32_t plain = W(s, font);
      PfStringRef str = PfStringCreateWithUTF8(s, -1);
      int32_t tw, th, base;
      // The theme height is ascent plus descent without leading, and the baseline lies descent
      // below the text's bottom edge, so it is negative.
      ASSERT_EQ(kPfNoErr, PfThemeTextDimensions(str, font, 0, &tw, &th, &base));
      EXPECT_EQ(plain + 1, tw) << "the theme adds its outline unit";
      EXPECT_EQ(fi.ascent + fi.descent, th);
      EXPECT_EQ(-fi.descent, base);
      uint16_t units[64];
      int32_t n = PfStringGetUTF16(str, units, 64);
      PfTextLayoutRef layout;
      // The layout takes the string's UTF-16 units; 64 units hold every sample.
      ASSERT_EQ(kPfNoErr, PfTextLayoutCreate(units, n, font, &layout));
      int32_t lw, asc, desc;
      PfTextLayoutMeasure(layout, &lw, &asc, &desc);
      EXPECT_EQ(plain, lw);
      EXPECT_EQ(fi.ascent, asc);
      EXPECT_EQ(fi.descent, desc);
      PfTextLayoutDispose(layout);
      // The classic calls measure through the current port, so a window is made and set as the
      // port before its font is chosen.
      PfWindowRef w = PfNewWindow(PfSetRect(0, 40, 100, 100), "", false, 0, false, false, 0);
      PfSetPort(w);
      PfTextFont(font);
      EXPECT_EQ(plain, PfTextWidth(s, 0, (int32_t)std::strlen(s)));
      PfFontInfo classic;
      PfGetFontInfo(&classic);
      EXPECT_EQ(fi.ascent, classic.ascent);
      PfDisposeWindow(w);
      // Twice the same text: the same answer.
      int32_t tw2, th2;
      PfThemeTextDimensions(str, font, 0, &tw2, &th2, &base);
      EXPECT_EQ(tw, tw2);
      PfStringRelease(str);
    }
  }
  EXPECT_EQ(W("Margins"), W("Margins", kPfApplicationFont)) << "the application font measures as the system font";
  EXPECT_GT(W("Margins", kPfEmphasizedSystemFont), W("Margins")) << "bold is wider";
  EXPECT_LT(W("Margins", kPfSmallSystemFont), W("Margins"));
}

TEST(FontModel, LayoutAndClassicBreakingAgreeWithTheBlockMeasure) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  int32_t bw, bh;
  // At width 100 the sample must wrap to more than two lines, or the comparisons below prove
  // little.
  int32_t lines = PfMeasureBlockUTF8(kPfSystemFont, text, std::strlen(text), 100, &bw, &bh);
  EXPECT_GT(lines, 2);
  PfStringRef s = PfStringCreateWithUTF8(text, -1);
  uint16_t units[128];
  int32_t n = PfStringGetUTF16(s, units, 128);
  PfTextLayoutRef layout;
  PfTextLayoutCreate(units, n, kPfSystemFont, &layout);
  int32_t start = 0, count = 0;
  while (start < n) {
    int32_t next;
    ASSERT_EQ(kPfNoErr, PfTextLayoutBreakLine(layout, start, 100, &next));
    // Each break must advance, or the loop would never end.
    ASSERT_GT(next, start);
    start = next;
    ++count;
  }
  EXPECT_EQ(lines, count);
  // Unlike the block measure, where 0 sets no limit, the layout rejects a width of 0 with an
  // error.
  EXPECT_EQ(kPfErrTextLayout, PfTextLayoutBreakLine(layout, 0, 0, &start));
  PfTextLayoutDispose(layout);
  PfWindowRef w = PfNewWindow(PfSetRect(0, 40, 100, 100), "", false, 0, false, false, 0);
  PfSetPort(w);
  int32_t classic = 0;
  // The classic count needs a current port, so it runs while the window is set.
  ASSERT_EQ(kPfNoErr, PfCountLinesInBlock(text, (int32_t)std::strlen(text), 100, &classic));
  EXPECT_EQ(lines, classic);
  PfDisposeWindow(w);
  int32_t tw, th;
  // The baseline is not wanted here, so nullptr is passed for it.
  PfThemeTextDimensions(s, kPfSystemFont, 100, &tw, &th, nullptr);
  EXPECT_EQ(bh, th);
  EXPECT_EQ(100, tw) << "a wrapped block fills its box";
  PfStringRelease(s);
}

}  // namespace

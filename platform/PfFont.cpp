/*
 * Measures text from per-face advance tables: each theme font maps to a face and a pixel size, and
 * character advances are looked up in design units. Widths add up exactly in design units and are
 * converted to pixels once per span, rounded up, while vertical metrics are rounded to the nearest
 * pixel. UTF-8 and UTF-16 inputs are first decoded into Glyph lists that remember each character's
 * offset in the caller's units. BreakGlyphs is the single line breaker used by the UTF-8, block,
 * text-layout and classic entry points, and it maps its glyph indices back to those offsets.
 */
#include "platform/PfFont.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/PfFontData.h"
#include "platform/PfInternal.h"

namespace {

// Which face at which size each theme font is.
struct Spec {
  const PfFaceData* face;
  int32_t size;  // pixels per em
};

// Any font value not listed, including the system and application fonts, falls through to the book
// face at 13.
Spec SpecOf(EPfFont font) {
  switch (font) {
    case kPfSmallSystemFont:
      return Spec{&kPfDejaVuSans, 11};
    case kPfEmphasizedSystemFont:
      return Spec{&kPfDejaVuSansBold, 13};
    case kPfSystemFont:
    case kPfApplicationFont:
      break;
  }
  return Spec{&kPfDejaVuSans, 13};
}

bool IsZeroWidth(uint32_t c) {
  // Line breaks fall under the control range, so they measure nothing; a tab is turned into a
  // blank before this test.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

bool IsIdeograph(uint32_t c) {
  // A line may break before any character in these ranges.
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// The advance in the face's design units.
int32_t DesignAdvance(const PfFaceData& face, uint32_t c) {
  if (c == '\t') c = ' ';  // drawn as one blank: the page collapses white space
  if (IsZeroWidth(c)) return 0;
  const PfFaceRange* begin = face.ranges;
  const PfFaceRange* end = face.ranges + face.rangeCount;
  const PfFaceRange* r =
      std::upper_bound(begin, end, c, [](uint32_t cp, const PfFaceRange& range) { return cp < range.first; });
  if (r != begin) {
    --r;
    // The unsigned subtraction also rejects a code point in a gap past the range: with first 0x20
    // and count 95, 'A' (0x41) reads advances[offset + 33], while 0x7F fails the test.
    if (c - r->first < r->count) return face.advances[r->offset + (c - r->first)];
  }
  // Drawn with a fallback font whose widths are not known here: one em is
  // wide enough for nearly every character of every font.
  return face.unitsPerEm;
}

// Design units x pixel size, in pixels: rounded up, so a text never draws
// wider than it measured.
int32_t CeilPixels(const Spec& s, int64_t units) {
  // With 13 px and 2048 units per em, 1229 units give (15977 + 2047) / 2048 = 8 px.
  int64_t scaled = units * s.size;
  return (int32_t)((scaled + s.face->unitsPerEm - 1) / s.face->unitsPerEm);
}

int32_t RoundPixels(const Spec& s, int64_t units) {
  // Rounds half up: 1901 units at 13 px and 2048 per em give (49426 + 2048) / 4096 = 12.
  return (int32_t)((2 * units * s.size + s.face->unitsPerEm) / (2 * (int64_t)s.face->unitsPerEm));
}

PfFontInfo InfoOf(EPfFont font) {
  Spec s = SpecOf(font);
  // widMax is rounded up like text widths; ascent, descent and leading are rounded to the nearest
  // pixel.
  return PfFontInfo{RoundPixels(s, s.face->ascender), RoundPixels(s, s.face->descender),
                    CeilPixels(s, s.face->maxAdvance), RoundPixels(s, s.face->lineGap)};
}

struct Glyph {
  uint32_t cp;
  size_t offset;  // where the character starts in the caller's units
};

// The no-break and ideographic spaces count as blanks here too, so a line may break after them.
bool IsBlank(uint32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000; }
bool IsBreak(uint32_t c) { return c == '\n' || c == '\r'; }

// Breaks glyphs[start..] into one line at maxWidth (<= 0: no width limit).
// Returns the index where the next line starts; *lineEnd the index after the
// last glyph shown on the line. Widths add up in design units; a line fits
// while its width rounded up to pixels does.
size_t BreakGlyphs(EPfFont font, const std::vector<Glyph>& g, size_t start, int32_t maxWidth, size_t* lineEnd) {
  Spec s = SpecOf(font);
  const int64_t limit = (int64_t)maxWidth * s.face->unitsPerEm;
  size_t n = g.size();
  int64_t width = 0;
  size_t breakEnd = 0, breakNext = 0;
  bool haveBreak = false;
  size_t i = start;
  while (i < n) {
    uint32_t c = g[i].cp;
    if (IsBreak(c)) {
      *lineEnd = i;
      size_t next = i + 1;
      // CR LF is one break; the line ends before the CR.
      if (c == '\r' && next < n && g[next].cp == '\n') ++next;
      return next;
    }
    if (IsBlank(c)) {
      // Blanks may hang past the edge; the line may break after them.
      size_t runStart = i;
      // Blanks are added without a width check. The break records the run's start as the line end
      // and the first non-blank as the next start.
      while (i < n && IsBlank(g[i].cp)) {
        width += DesignAdvance(*s.face, g[i].cp);
        ++i;
      }
      haveBreak = true;
      breakEnd = runStart;
      breakNext = i;
      continue;
    }
    if (IsIdeograph(c) && i > start) {
      haveBreak = true;
      breakEnd = i;
      breakNext = i;
    }
    int64_t adv = DesignAdvance(*s.face, c);
    // The width is scaled by the size and compared with maxWidth in units per em, so fitting means
    // the exact width is at most maxWidth. The i > start test keeps at least one glyph on every
    // line.
    if (maxWidth > 0 && (width + adv) * s.size > limit && i > start) {
      // With "ab cd" where "d" no longer fits, the blank at index 2 gives a line end of 2 and a
      // next start of 3; with no break seen, the word is cut before the glyph that overflows.
      if (haveBreak && breakNext > start) {
        *lineEnd = breakEnd;
        return breakNext;
      }
      *lineEnd = i;
      return i;
    }
    width += adv;
    ++i;
  }
  *lineEnd = n;
  return n;
}

int32_t WidthOf(EPfFont font, const std::vector<Glyph>& g, size_t from, size_t to) {
  Spec s = SpecOf(font);
  int64_t units = 0;
  for (size_t i = from; i < to; ++i) units += DesignAdvance(*s.face, g[i].cp);
  // Rounded once for the whole span, not per character.
  return CeilPixels(s, units);
}

std::vector<Glyph> FromUTF8(const char* text, size_t length) {
  std::vector<Glyph> g;
  size_t pos = 0;
  while (pos < length) {
    size_t at = pos;
    uint32_t cp = PfUTF8Next(text, length, &pos);
    // offset is the byte position where the character begins.
    g.push_back(Glyph{cp, at});
  }
  return g;
}

void BlockOf(EPfFont font, const std::vector<Glyph>& g, int32_t maxWidth, int32_t* lines, int32_t* widest) {
  int32_t count = 0, wide = 0;
  size_t start = 0;
  bool endedOnBreak = false;
  while (start < g.size()) {
    size_t end;
    size_t next = BreakGlyphs(font, g, start, maxWidth, &end);
    wide = std::max(wide, WidthOf(font, g, start, end));
    ++count;
    // Only the last line counts, since this is reassigned each pass: "a\n" gives one pass with end
    // 1 and next 2, and so two lines, the second one empty.
    endedOnBreak = next > end && end < g.size() && IsBreak(g[end].cp);
    start = next;
  }
  // Empty text still counts as one line.
  if (count == 0 || endedOnBreak) ++count;
  *lines = count;
  *widest = wide;
}

}  // namespace

void PfFontGetFace(EPfFont font, PfFontFace* face) {
  if (!face) return;
  Spec s = SpecOf(font);
  face->family = "DejaVu Sans";
  face->pixelSize = s.size;
  // Bold is decided by which face table the spec points to.
  face->bold = s.face == &kPfDejaVuSansBold;
}

void PfFontGetInfo(EPfFont font, PfFontInfo* info) {
  if (info) *info = InfoOf(font);
}

int32_t PfFontLineHeight(EPfFont font) {
  PfFontInfo i = InfoOf(font);
  return i.ascent + i.descent + i.leading;
}

int32_t PfCharAdvance(EPfFont font, uint32_t codePoint) {
  Spec s = SpecOf(font);
  // Rounded to the nearest pixel on its own, so it can differ from the rounded-up width of a whole
  // text.
  return RoundPixels(s, DesignAdvance(*s.face, codePoint));
}

int32_t PfMeasureUTF8(EPfFont font, const char* text, size_t length) {
  if (!text) return 0;
  Spec s = SpecOf(font);
  int64_t units = 0;
  size_t pos = 0;
  while (pos < length) units += DesignAdvance(*s.face, PfUTF8Next(text, length, &pos));
  return CeilPixels(s, units);
}

size_t PfOffsetNearestUTF8(EPfFont font, const char* text, size_t length, int32_t x) {
  if (!text || x <= 0) return 0;
  Spec s = SpecOf(font);
  // Compared in design units x size: the boundary at or after the middle of
  // the character under x.
  const int64_t target = (int64_t)x * s.face->unitsPerEm;
  int64_t left = 0;
  size_t pos = 0;
  while (pos < length) {
    size_t at = pos;
    int64_t adv = (int64_t)DesignAdvance(*s.face, PfUTF8Next(text, length, &pos)) * s.size;
    // Compares x with the middle of the character: for an 8 px character starting at 0, x = 3
    // returns its start, while x = 4 lets the next step decide.
    if (2 * target < 2 * left + adv) return at;
    left += adv;
  }
  return length;
}

size_t PfBreakLineUTF8(EPfFont font, const char* text, size_t length, int32_t maxWidth, size_t* lineLength) {
  std::vector<Glyph> g = FromUTF8(text, length);
  if (g.empty()) {
    if (lineLength) *lineLength = 0;
    return 0;
  }
  size_t end;
  size_t next = BreakGlyphs(font, g, 0, maxWidth, &end);
  // Glyph indices are mapped back to byte offsets, and an index past the last glyph means the full
  // length.
  if (lineLength) *lineLength = end < g.size() ? g[end].offset : length;
  return next < g.size() ? g[next].offset : length;
}

int32_t PfMeasureBlockUTF8(EPfFont font, const char* text, size_t length, int32_t maxWidth, int32_t* width,
                           int32_t* height) {
  // Null text measures as empty, which is one line with a height of ascent + descent.
  std::vector<Glyph> g = FromUTF8(text ? text : "", text ? length : 0);
  int32_t lines, widest;
  BlockOf(font, g, maxWidth, &lines, &widest);
  PfFontInfo i = InfoOf(font);
  if (width) *width = widest;
  if (height) *height = lines * (i.ascent + i.descent) + (lines - 1) * i.leading;
  return lines;
}

PfErr PfThemeTextDimensions(PfStringRef text, EPfFont font, int32_t wrapWidth, int32_t* width, int32_t* height,
                            int32_t* baseline) {
  if (!text) return kPfErrParam;
  int32_t w, h;
  int32_t lines = PfMeasureBlockUTF8(font, PfStringGetUTF8(text), (size_t)PfStringGetUTF8Length(text),
                                     wrapWidth > 0 ? wrapWidth : 0, &w, &h);
  // A text wrapped into several lines fills its box.
  if (width) *width = (wrapWidth > 0 && lines > 1) ? wrapWidth : w + 1;
  if (height) *height = h;
  // Given as the negated descent.
  if (baseline) *baseline = -InfoOf(font).descent;
  return kPfNoErr;
}

struct PfTextLayoutRec {
  EPfFont font;
  std::vector<Glyph> glyphs;
  // Length in UTF-16 units; glyph offsets are indices of each character's first unit.
  int32_t units;
};

PfErr PfTextLayoutCreate(const uint16_t* units, int32_t count, EPfFont font, PfTextLayoutRef* layout) {
  if (!layout || !units || count < 0) return kPfErrParam;
  *layout = nullptr;
  auto* l = new PfTextLayoutRec;
  l->font = font;
  l->units = count;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t cp = units[i];
    size_t at = (size_t)i;
    // A high surrogate followed by a low one becomes one supplementary code point, and the glyph
    // keeps the pair's first index. A lone surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    l->glyphs.push_back(Glyph{cp, at});
  }
  *layout = l;
  return kPfNoErr;
}

// Takes null as plain delete does.
void PfTextLayoutDispose(PfTextLayoutRef layout) { delete layout; }
int32_t PfTextLayoutLength(PfTextLayoutRef layout) { return layout ? layout->units : 0; }

PfErr PfTextLayoutMeasure(PfTextLayoutRef layout, int32_t* width, int32_t* ascent, int32_t* descent) {
  if (!layout) return kPfErrParam;
  PfFontInfo i = InfoOf(layout->font);
  if (width) *width = WidthOf(layout->font, layout->glyphs, 0, layout->glyphs.size());
  if (ascent) *ascent = i.ascent;
  if (descent) *descent = i.descent;
  return kPfNoErr;
}

PfErr PfTextLayoutBreakLine(PfTextLayoutRef layout, int32_t start, int32_t width, int32_t* nextStart) {
  if (!layout || !nextStart || start < 0 || start > layout->units) return kPfErrParam;
  if (width <= 0) return kPfErrTextLayout;
  const auto& g = layout->glyphs;
  size_t first = 0;
  while (first < g.size() && (int32_t)g[first].offset < start) ++first;
  if (first >= g.size()) {
    *nextStart = layout->units;
    return kPfNoErr;
  }
  size_t end;
  size_t next = BreakGlyphs(layout->font, g, first, width, &end);
  *nextStart = next < g.size() ? (int32_t)g[next].offset : layout->units;
  return kPfNoErr;
}

int32_t PfTextWidth(const char* bytes, int32_t offset, int32_t length) {
  if (!bytes || offset < 0 || length <= 0) return 0;
  // The bytes are measured as UTF-8 in the current port's font.
  return PfMeasureUTF8(PfGetTextFont(), bytes + offset, (size_t)length);
}

void PfGetFontInfo(PfFontInfo* info) { PfFontGetInfo(PfGetTextFont(), info); }

PfErr PfCountLinesInBlock(const char* bytes, int32_t length, int32_t width, int32_t* lines) {
  if (!bytes || length < 0 || !lines) return kPfErrParam;
  // Unlike PfMeasureBlockUTF8, a width of zero or less is an error here and is not taken as no
  // limit.
  if (width <= 0) return kPfErrParam;
  int32_t widest;
  std::vector<Glyph> g = FromUTF8(bytes, (size_t)length);
  BlockOf(PfGetTextFont(), g, width, lines, &widest);
  return kPfNoErr;
}

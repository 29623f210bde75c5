/*
 * Writes crop marks as PDF path operators into a merged page's content stream. Every drawing entry
 * point first resolves its mark description from the caller's request, the language default or the
 * style defaults, then opens a marked-content bracket with BeginMarks and closes it with EndMarks.
 * For pages placed on a sheet, AddCropMarksRoundPlacedPages probes strips around each corner
 * against the other pages. It drops the marks that would land on a neighbour and adds shared marks
 * in the gap instead. The rest of the file converts styles to and from words and parameter
 * cabinets, and builds the warning for marks that fall off the sheet.
 */
#include "engine/CropMarks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/EngineFixed.h"
#include "engine/EnginePrivate.h"
#include "engine/PageMerge.h"
#include "engine/PageMergePriv.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/KParams.h"
#include "foundation/MessageTable.h"
#include "host/AS.h"

namespace {

// Language defaults. ResolveCropMarkRequest also takes its distance, length and width from one of
// these whenever a request leaves measuresValid zero.
constexpr SCropMarkDesc kCornersDefault = {28, kRegColourUsePrefs, 0, 1, 0xA0000, 0x140000, 0x4CCB, kCropCorners};
constexpr SCropMarkDesc kJapaneseDefault = {28, kRegColourUsePrefs, 0, 1, 0x88102, 0x1C58B1, 0x4891,
                                            kCropJapanese};

// CropMarkStyleWord, CropMarkStyleFromAtom and CropMarkParamWords all read this table. The list
// ends with a null word.
const SKCabEnumWord kStyleWords[] = {{kCropCorners, "Corners"},         {kCropJapanese, "Japanese"},
                                     {kCropCornersMid, "CornersMid"},   {kCropJapaneseMid, "JapaneseMid"},
                                     {kCropKoreanMid, "KoreanMid"},     {kCropCorners, nullptr}};

// Short names for the saturating sums: mark coordinates of hostile rectangles stay in range.
ASFixed Sum(ASInt64 a, ASInt64 b, ASInt64 c = 0) { return EngineFixedSum(a, b, c); }
ASFixed Half(ASInt64 a, ASInt64 b) { return EngineFixedHalf(a, b); }
// Widening to 64 bits before subtracting keeps the difference of two fixed values from wrapping.
ASInt64 AbsDiff(ASFixed a, ASFixed b) { return a > b ? (ASInt64)a - b : (ASInt64)b - a; }

double P(ASFixed v) { return (double)PageMergePoints(v); }

// Strokes one segment and reports both endpoints to PageMergeNoteMark, so the merge info sees
// where every mark reaches.
void Line(SPageMergeInfo* info, ASFixed x1, ASFixed y1, ASFixed x2, ASFixed y2) {
  PageMergeWriteFormat(info, "%.2f %.2f m %.2f %.2f l S\n", P(x1), P(y1), P(x2), P(y2));
  PageMergeNoteMark(info, x1, y1);
  PageMergeNoteMark(info, x2, y2);
}

// The bracket every kind of mark is drawn in.
void BeginMarks(SPageMergeInfo* info, ASFixed lineWidth, ERegColour colour) {
  // The BMC tag and the q are closed by EndMarks's Q and EMC. Each BeginMarks therefore needs
  // exactly one EndMarks, or the content stream's nesting breaks.
  PageMergeWriteFormat(info, "\n/%s BMC\n", "KRVL_regmark");
  WriteStringToMergedPage(info, "q n\n");
  PageMergeWriteFormat(info, "%.4f w\n", P(lineWidth));
  AddRegColour(info, colour, 1);
}

void EndMarks(SPageMergeInfo* info) { WriteStringToMergedPage(info, "Q\nEMC\n"); }

// A circle of radius r round (px, py) from four Bezier quarters, counter-clockwise from (px + r, py).
void Circle(SPageMergeInfo* info, ASFixed cx, ASFixed cy, ASFixed radius) {
  // Reports the circle's bounding box, built with saturating sums, before any path is written.
  PageMergeNoteMark(info, Sum(cx, -(ASInt64)radius), Sum(cy, -(ASInt64)radius));
  PageMergeNoteMark(info, Sum(cx, radius), Sum(cy, radius));
  const float px = PageMergePoints(cx), py = PageMergePoints(cy), r = PageMergePoints(radius);
  // 0.552 is the usual factor for approximating a quarter circle with one cubic Bezier. For r = 4
  // the handles sit 2.208 out.
  const float k = 0.552f * r;
  PageMergeWriteFormat(info, "%.2f %.2f m ", (double)(px + r), (double)py);
  // Each row holds two control points and the end point of one quarter: up to the top, then left,
  // bottom and back to the start.
  const float arcs[4][6] = {{px + r, py + k, px + k, py + r, px, py + r},
                            {px - k, py + r, px - r, py + k, px - r, py},
                            {px - r, py - k, px - k, py - r, px, py - r},
                            {px + k, py - r, px + r, py - k, px + r, py}};
  for (int i = 0; i < 4; ++i) {
    const float* a = arcs[i];
    // Only the last quarter appends S, so the four curves are stroked as one closed path.
    PageMergeWriteFormat(info, i < 3 ? "%.2f %.2f %.2f %.2f %.2f %.2f c " : "%.2f %.2f %.2f %.2f %.2f %.2f c S\n",
                         (double)a[0], (double)a[1], (double)a[2], (double)a[3], (double)a[4], (double)a[5]);
  }
}

// ---- marks round placed pages -----------------------------------------------------------

bool Overlaps(const ASFixedRect& o, ASInt64 l, ASInt64 b, ASInt64 r, ASInt64 t) {
  // The comparisons are strict, so a page whose right edge is 100 does not hit a strip starting at
  // 100.
  return o.left < r && o.right > l && o.bottom < t && o.top > b;
}

// True when some placed page overlaps the strip (open rectangles).
bool StripHit(const ASFixedRect* pages, ASInt32 count, ASInt64 l, ASInt64 b, ASInt64 r, ASInt64 t) {
  // The page being tested is in the list too. Every strip starts half a unit beyond its own edge,
  // so it cannot hit itself.
  for (ASInt32 k = 0; k < count; ++k)
    if (Overlaps(pages[k], l, b, r, t)) return true;
  return false;
}

// The neighbour to the right (horizontal) or below of a page whose corner
// marks were left out; -1 for none.
ASInt32 Neighbour(const ASFixedRect* pages, ASInt32 count, ASInt32 index, bool horizontal) {
  // Horizontal candidates must start at or right of p.right and overlap p vertically; the one with
  // the smallest left wins, with ties going to the closest top. Vertical candidates must have
  // their top at or below p.bottom and overlap p horizontally; the highest top wins, with ties
  // going to the closest left.
  const ASFixedRect& p = pages[index];
  ASInt32 best = -1;
  for (ASInt32 k = 0; k < count; ++k) {
    if (k == index) continue;
    const ASFixedRect& o = pages[k];
    if (horizontal) {
      if (o.left < p.right || !(o.bottom < p.top && o.top > p.bottom)) continue;
      if (best < 0) {
        best = k;
        continue;
      }
      const ASFixedRect& b = pages[best];
      if (o.left < b.left ||
          (o.left == b.left && std::llabs((ASInt64)o.top - p.top) < std::llabs((ASInt64)b.top - p.top)))
        best = k;
    } else {
      if (o.top > p.bottom || !(o.left < p.right && o.right > p.left)) continue;
      if (best < 0) {
        best = k;
        continue;
      }
      const ASFixedRect& b = pages[best];
      if (o.top > b.top ||
          (o.top == b.top && std::llabs((ASInt64)o.left - p.left) < std::llabs((ASInt64)b.left - p.left)))
        best = k;
    }
  }
  return best;
}

}  // namespace

const char* CropMarkStyleWord(ECropMarkStyle style) { return KCabEkEnumToStringTable(style, kStyleWords); }

ECropMarkStyle CropMarkStyleFromAtom(ASAtom word) {
  return (ECropMarkStyle)KCabEkAtomToEnumTable(word, kStyleWords);
}

// A missing language string falls back to the corners default, the same as any language other than
// JP.
const SCropMarkDesc* DefaultCropMarkDesc() {
  const char* language = GetMessageFromTableByKey(gSystemMessageTable, "common.language");
  return language && std::strcmp(language, "JP") == 0 ? &kJapaneseDefault : &kCornersDefault;
}

// The Mid and Korean styles start from the Japanese measures but keep their own style. An unknown
// style becomes plain corners. A null out is returned unchanged.
SCropMarkDesc* DefaultCropMarkDescForStyle(SCropMarkDesc* out, ECropMarkStyle style) {
  if (!out) return out;
  switch (style) {
    case kCropJapanese:
    case kCropJapaneseMid:
    case kCropKoreanMid:
      *out = kJapaneseDefault;
      break;
    case kCropCornersMid:
      *out = kCornersDefault;
      break;
    default:
      *out = kCornersDefault;
      style = kCropCorners;
      break;
  }
  out->style = style;
  return out;
}

// When the request carries measuresValid zero, only its measures come from the language default;
// its style and colour are kept. For example, a Japanese-style request under a non-JP language
// gets the corners distance, length and width.
SCropMarkDesc* ResolveCropMarkRequest(SCropMarkDesc* out, const SCropMarkDesc* request) {
  if (!out) return out;
  const SCropMarkDesc* language = DefaultCropMarkDesc();
  if (request) {
    SCropMarkDesc copy;
    std::memset(&copy, 0, sizeof copy);
    // A request is never longer than the record; an older, shorter one
    // leaves the rest zero.
    size_t bytes = request->size < sizeof copy ? request->size : sizeof copy;
    std::memcpy(&copy, request, bytes);
    // Stamping the full size makes the resolved record complete, whatever size the request had.
    copy.size = sizeof copy;
    *out = copy;
  } else {
    *out = *language;
  }
  if (out->measuresValid == 0) {
    out->measuresValid = 1;
    out->distance = language->distance;
    out->length = language->length;
    out->lineWidth = language->lineWidth;
  }
  return out;
}

// Writes the language default's measures and style word into params, so a dialog opened on them
// starts from the defaults.
void InitialiseCropMarkParams(SKCab* params, ASBool on) {
  if (!params) return;
  const SCropMarkDesc* d = DefaultCropMarkDesc();
  KCabPutBool(params, "CropMarks", on);
  // As the dialog shows them: the default width reads 0.3.
  KCabPutDouble(params, "CropDist", ASFixedToShortFloat(d->distance));
  KCabPutDouble(params, "CropWidth", ASFixedToShortFloat(d->lineWidth));
  KCabPutDouble(params, "CropLength", ASFixedToShortFloat(d->length));
  KCabPutAtom(params, "CropStyle", ASAtomFromString(CropMarkStyleWord(d->style)));
}

// Later steps override earlier ones. First come the language defaults. A present CropStyle then
// replaces the whole record with that style's defaults. Each measure is read last, with the
// current value as its fallback, so a missing CropDist keeps the style's distance.
SCropMarkDesc* FillCropMarkDescFromCab(SCropMarkDesc* out, SKCab* params) {
  if (!out) return out;
  *out = *DefaultCropMarkDesc();
  if (!params) return out;
  if (KCabKnown(params, "CropStyle"))
    DefaultCropMarkDescForStyle(out, CropMarkStyleFromAtom(KCabGetAtom(params, "CropStyle", ASAtomNull)));
  auto measure = [&](const char* key, ASFixed fallback) {
    // The fallback goes out to points and the result comes back to fixed, so the cabinet holds the
    // same units in both directions.
    return EngineFixedFromPoints(KCabGetDouble(params, key, EngineFixedToPoints(fallback)));
  };
  out->distance = measure("CropDist", out->distance);
  out->length = measure("CropLength", out->length);
  out->lineWidth = measure("CropWidth", out->lineWidth);
  return out;
}

// L, B, R, T is the trim box. Each mark starts d beyond the edge and runs n further. With L = 100,
// d = 9 and n = 20, the bottom-left horizontal mark spans x 71 to 91 at y = B.
void AddCropMarksWithMatrix(SPageMergeInfo* info, ASFixed L, ASFixed B, ASFixed R, ASFixed T, const ASFixedMatrix*,
                            const SCropMarkDesc* request, const void*) {
  SCropMarkDesc desc;
  ResolveCropMarkRequest(&desc, request);
  const ASUns16 omit = desc.omit;
  // Returning before BeginMarks means no empty bracket is written when all marks are omitted.
  if (omit == kOmitAllMarks) return;
  const ASInt64 d = desc.distance, n = desc.length;
  BeginMarks(info, desc.lineWidth, desc.colour);

  if (!(omit & kOmitBottomLeftH)) Line(info, Sum(L, -d, -n), B, Sum(L, -d), B);
  if (!(omit & kOmitTopLeftH)) Line(info, Sum(L, -d, -n), T, Sum(L, -d), T);
  if (!(omit & kOmitBottomRightH)) Line(info, Sum(R, d), B, Sum(R, d, n), B);
  if (!(omit & kOmitTopRightH)) Line(info, Sum(R, d), T, Sum(R, d, n), T);
  if (!(omit & kOmitBottomLeftV)) Line(info, L, Sum(B, -d, -n), L, Sum(B, -d));
  if (!(omit & kOmitBottomRightV)) Line(info, R, Sum(B, -d, -n), R, Sum(B, -d));
  if (!(omit & kOmitTopLeftV)) Line(info, L, Sum(T, d), L, Sum(T, d, n));
  if (!(omit & kOmitTopRightV)) Line(info, R, Sum(T, d), R, Sum(T, d, n));

  const ECropMarkStyle style = desc.style;
  // The Japanese styles add a second, outer line to each corner, offset by d. It is drawn only
  // when both the horizontal and vertical bits for that corner are clear.
  if (style == kCropJapanese || style == kCropJapaneseMid) {
    if (!(omit & (kOmitTopLeftH | kOmitTopLeftV))) {
      Line(info, Sum(L, -d, -n), Sum(T, d), L, Sum(T, d));
      Line(info, Sum(L, -d), T, Sum(L, -d), Sum(T, d, n));
    }
    if (!(omit & (kOmitTopRightH | kOmitTopRightV))) {
      Line(info, R, Sum(T, d), Sum(R, d, n), Sum(T, d));
      Line(info, Sum(R, d), T, Sum(R, d), Sum(T, d, n));
    }
    if (!(omit & (kOmitBottomLeftH | kOmitBottomLeftV))) {
      Line(info, Sum(L, -d, -n), Sum(B, -d), L, Sum(B, -d));
      Line(info, Sum(L, -d), B, Sum(L, -d), Sum(B, -d, -n));
    }
    if (!(omit & (kOmitBottomRightH | kOmitBottomRightV))) {
      Line(info, R, Sum(B, -d), Sum(R, d, n), Sum(B, -d));
      Line(info, Sum(R, d), B, Sum(R, d), Sum(B, -d, -n));
    }
  }

  // A side's centre mark is drawn only when that side's corner marks in the same direction are all
  // kept.
  if (style == kCropCornersMid || style == kCropJapaneseMid || style == kCropKoreanMid) {
    const ASFixed cx = Half(L, R), cy = Half(B, T);
    const bool top = !(omit & (kOmitTopRightV | kOmitTopLeftV));
    const bool bottom = !(omit & (kOmitBottomRightV | kOmitBottomLeftV));
    const bool left = !(omit & (kOmitTopLeftH | kOmitBottomLeftH));
    const bool right = !(omit & (kOmitTopRightH | kOmitBottomRightH));
    if (top) Line(info, cx, Sum(T, d), cx, Sum(T, d, n));
    if (bottom) Line(info, cx, Sum(B, -d, -n), cx, Sum(B, -d));
    if (left) Line(info, Sum(L, -d, -n), cy, Sum(L, -d), cy);
    if (right) Line(info, Sum(R, d), cy, Sum(R, d, n), cy);
    if (style == kCropJapaneseMid || style == kCropKoreanMid) {
      // With n = 20, half is 10 and the radius is 5. The top cross then runs from cx − 20 to cx +
      // 20 at T + d + 10.
      const ASInt64 half = n / 2;
      const ASFixed radius = EngineSat32(n / 4);
      auto crossAndCircle = [&](ASFixed x1, ASFixed y1, ASFixed x2, ASFixed y2, ASFixed px, ASFixed py) {
        Line(info, x1, y1, x2, y2);
        if (style == kCropKoreanMid) Circle(info, px, py, radius);
      };
      if (top) {
        const ASFixed y = Sum(T, d, half);
        crossAndCircle(Sum(cx, -n), y, Sum(cx, n), y, cx, y);
      }
      if (bottom) {
        const ASFixed y = Sum(B, -d, -half);
        crossAndCircle(Sum(cx, -n), y, Sum(cx, n), y, cx, y);
      }
      if (left) {
        const ASFixed x = Sum(L, -d, -half);
        crossAndCircle(x, Sum(cy, -n), x, Sum(cy, n), x, cy);
      }
      if (right) {
        const ASFixed x = Sum(R, d, half);
        crossAndCircle(x, Sum(cy, -n), x, Sum(cy, n), x, cy);
      }
    }
  }
  EndMarks(info);
}

// Draws with no matrix; the caller's description is resolved inside.
void AddCropMarks(SPageMergeInfo* info, ASFixed left, ASFixed bottom, ASFixed right, ASFixed top,
                  const SCropMarkDesc* desc) {
  AddCropMarksWithMatrix(info, left, bottom, right, top, nullptr, desc, nullptr);
}

// a is the placed page and b its neighbour. In the horizontal case, first means the top edges and
// second the bottom; in the vertical case, first means the left edges and second the right. Only
// the Japanese-family styles draw these shared marks.
void AddInterPageCropMarks(SPageMergeInfo* info, ASFixedRect a, ASFixedRect b, ASBool horizontal, ASBool first,
                           ASBool second, const SCropMarkDesc* request) {
  SCropMarkDesc desc;
  ResolveCropMarkRequest(&desc, request);
  if (desc.style != kCropJapanese && desc.style != kCropJapaneseMid && desc.style != kCropKoreanMid) return;
  const ASInt64 d = desc.distance, n = desc.length, half = n / 2;
  BeginMarks(info, desc.lineWidth, desc.colour);
  if (horizontal) {
    const ASFixed mx = Half(a.right, b.left);
    // Edges count as aligned when they differ by less than d/2. With d = 9, tops 4 apart give 8 <
    // 9 and are drawn; tops 5 apart give 10 and are not.
    if (first && 2 * AbsDiff(b.top, a.top) < d) {
      // A vertical tick rises from d above the average top in the middle of the gap. A bar at
      // a.top + d + half then spans from n left of a's right edge to n right of b's left edge.
      const ASFixed y = Sum(Half(a.top, b.top), d);
      Line(info, mx, y, mx, Sum(y, n));
      const ASFixed bar = Sum(a.top, d, half);
      Line(info, Sum(a.right, -n), bar, Sum(b.left, n), bar);
    }
    if (second && 2 * AbsDiff(b.bottom, a.bottom) < d) {
      const ASFixed y = Sum(Half(a.bottom, b.bottom), -d);
      Line(info, mx, y, mx, Sum(y, -n));
      const ASFixed bar = Sum(a.bottom, -d, -half);
      Line(info, Sum(a.right, -n), bar, Sum(b.left, n), bar);
    }
  } else {
    // The midpoint lies between a's bottom and b's top, which sits below it in the gap.
    const ASFixed my = Half(a.bottom, b.top);
    if (first && 2 * AbsDiff(b.left, a.left) < d) {
      const ASFixed x = Sum(Half(a.left, b.left), -d);
      Line(info, x, my, Sum(x, -n), my);
      const ASFixed bar = Sum(a.left, -d, -half);
      Line(info, bar, Sum(b.top, -n), bar, Sum(a.bottom, n));
    }
    if (second && 2 * AbsDiff(b.right, a.right) < d) {
      const ASFixed x = Sum(Half(a.right, b.right), d);
      Line(info, x, my, Sum(x, n), my);
      const ASFixed bar = Sum(a.right, d, half);
      Line(info, bar, Sum(b.top, -n), bar, Sum(a.bottom, n));
    }
  }
  EndMarks(info);
}

// desc must not be null. Its omit field is overwritten for each page, so the bits reach
// AddCropMarks through it, and afterwards it holds the last page's bits.
void AddCropMarksRoundPlacedPages(SPageMergeInfo* info, const ASFixedRect* pages, ASInt32 count, SCropMarkDesc* desc) {
  for (ASInt32 i = 0; i < count; ++i) {
    SCropMarkDesc resolved;
    ResolveCropMarkRequest(&resolved, desc);
    const ECropMarkStyle style = resolved.style;
    // The strip depth D depends on whether the style is in the Japanese family.
    const ASInt64 D =
        (style == kCropJapanese || style == kCropJapaneseMid || style == kCropKoreanMid) ? 0x8D3B77 : 0x278000;
    const ASInt64 half = 0x8000, ten = 0xA0000;
    const ASFixedRect& p = pages[i];
    const ASInt64 L = p.left, B = p.bottom, R = p.right, T = p.top;
    auto hit = [&](ASInt64 l, ASInt64 b, ASInt64 r, ASInt64 t) { return StripHit(pages, count, l, b, r, t); };
    ASUns16 omit = 0;
    // Each probe is a band ten units either side of the mark's line, starting half a unit past the
    // edge and reaching D further out.
    if (hit(L - half - D, B - ten, L - half, B + ten)) omit |= kOmitBottomLeftH;
    if (hit(R + half, B - ten, R + half + D, B + ten)) omit |= kOmitBottomRightH;
    if (hit(R + half, T - ten, R + half + D, T + ten)) omit |= kOmitTopRightH;
    if (hit(L - half - D, T - ten, L - half, T + ten)) omit |= kOmitTopLeftH;
    if (hit(L - ten, B - half - D, L + ten, B - half)) omit |= kOmitBottomLeftV;
    if (hit(R - ten, B - half - D, R + ten, B - half)) omit |= kOmitBottomRightV;
    if (hit(R - ten, T + half, R + ten, T + D)) omit |= kOmitTopRightV;
    if (hit(L - ten, T + half, L + ten, T + D)) omit |= kOmitTopLeftV;
    desc->omit = omit;
    AddCropMarks(info, p.left, p.bottom, p.right, p.top, desc);
    // A shared mark replaces a dropped corner only where the other direction's mark at that corner
    // was kept.
    if (omit & (kOmitBottomRightH | kOmitTopRightH)) {
      const ASInt32 n = Neighbour(pages, count, i, true);
      if (n >= 0)
        AddInterPageCropMarks(info, p, pages[n], 1, (omit & kOmitTopRightH) && !(omit & kOmitTopRightV),
                              (omit & kOmitBottomRightH) && !(omit & kOmitBottomRightV), desc);
    }
    if (omit & (kOmitBottomLeftV | kOmitBottomRightV)) {
      const ASInt32 n = Neighbour(pages, count, i, false);
      if (n >= 0)
        AddInterPageCropMarks(info, p, pages[n], 0, (omit & kOmitBottomLeftV) && !(omit & kOmitBottomLeftH),
                              (omit & kOmitBottomRightV) && !(omit & kOmitBottomRightH), desc);
    }
  }
}

// Uses the same bracket as the marks but with its own fixed width of 0.3, and does not report its
// extent to PageMergeNoteMark. The re operator takes a width and height, so these are worked out
// from the corners.
void AddFrame(SPageMergeInfo* info, double x0, double y0, double x1, double y1, ERegColour colour) {
  PageMergeWriteFormat(info, "\n/%s BMC\n", "KRVL_regmark");
  WriteStringToMergedPage(info, "q n\n");
  WriteStringToMergedPage(info, "0.3 w\n");
  AddRegColour(info, colour, 1);
  PageMergeWriteFormat(info, "%.2f %.2f %.2f %.2f re S\n", x0, y0, x1 - x0, y1 - y0);
  EndMarks(info);
}

// Only CropStyle has a word table; every other key gets null.
const SKCabEnumWord* CropMarkParamWords(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "CropStyle") == 0) return kStyleWords;
  return nullptr;
}

// Nothing is shown unless at least one sheet had marks off. The reach is distance plus length: 9 +
// 20 = 29 pt, which is 29 × 25.4 / 72 = 10.23, shown as 10.2 mm.
void WarnCropMarksOffSheet(const SPageMergeInfo* info, const SCropMarkDesc* request) {
  if (!info || info->sheetsWithMarksOff < 1) return;
  SCropMarkDesc desc;
  ResolveCropMarkRequest(&desc, request);
  // Points to two decimals, millimetres to one: what a user sets a margin in.
  auto number = [](double v, double step, char* out, size_t size) {
    KParamFormatNumber(std::round(v / step) * step, out, size);
  };
  const double reach = EngineFixedToPoints(desc.distance) + EngineFixedToPoints(desc.length);
  const double over = EngineFixedToPoints(info->marksOverhang);
  char overPt[64], overMm[64], reachPt[64], reachMm[64], text[1000];
  number(over, 0.01, overPt, sizeof overPt);
  number(over * 25.4 / 72, 0.1, overMm, sizeof overMm);
  number(reach, 0.01, reachPt, sizeof reachPt);
  number(reach * 25.4 / 72, 0.1, reachMm, sizeof reachMm);
  // The format string dddssss matches three integers, then four strings. The first sheet is made
  // one-based for display.
  engine_detail::FormatMsg(text, sizeof text, "cropmarks.warn.offsheet", "dddssss", (int)info->sheetsWithMarksOff,
            (int)info->sheetsFinished, (int)info->firstSheetWithMarksOff + 1, overPt, overMm, reachPt, reachMm);
  WarnMessageUTF8(text);
}

// Draws the icons and pictures the dialogs show by resource id, as PNG files
// at twice the item's size so that they stay sharp on high-density screens.
//
// usage: kv_mkart OUTDIR FONT.ttf     (writes OUTDIR/<id> for every id below)
//
// The words are set in the given font file (the dialogs' bold font), read
// with FreeType rather than chosen by name, so the artwork is the same on
// every machine.
//
// One style for all: a sheet is white with a thin grey border, a page light
// blue with its number in dark blue, a fold a dashed grey line, and whatever
// moves or marks (arrows, crop marks) is orange.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = 2;  // pixels per item unit

struct Rgb {
  double r, g, b;
};
constexpr Rgb kSheetFill{1, 1, 1};
constexpr Rgb kSheetEdge{0.55, 0.55, 0.55};
constexpr Rgb kPageFill{0.80, 0.88, 0.97};
constexpr Rgb kPageEdge{0.36, 0.52, 0.72};
constexpr Rgb kInk{0.12, 0.23, 0.37};
constexpr Rgb kAccent{0.90, 0.47, 0.12};
constexpr Rgb kFold{0.45, 0.45, 0.45};
constexpr Rgb kRecord{0.82, 0.20, 0.20};

cairo_font_face_t* gFont = nullptr;

void Colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A filled rectangle with a border drawn on the pixel grid of the output.
void Box(cairo_t* cr, double x, double y, double w, double h, Rgb fill, Rgb edge, double line) {
  cairo_rectangle(cr, x, y, w, h);
  Colour(cr, fill);
  cairo_fill(cr);
  const double inset = line / 2;
  cairo_rectangle(cr, x + inset, y + inset, w - line, h - line);
  Colour(cr, edge);
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
}

void Sheet(cairo_t* cr, double x, double y, double w, double h) { Box(cr, x, y, w, h, kSheetFill, kSheetEdge, 1); }

// Text centred on (cx, cy).
void Label(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb colour) {
  cairo_set_font_face(cr, gFont);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  Colour(cr, colour);
  cairo_show_text(cr, text.c_str());
}

// A page with its number, the number sized to the page.
void Page(cairo_t* cr, double x, double y, double w, double h, const std::string& number, double line = 1) {
  Box(cr, x, y, w, h, kPageFill, kPageEdge, line);
  if (!number.empty()) Label(cr, number, x + w / 2, y + h / 2, std::min(w * 0.55, h * 0.45), kInk);
}

void DashedLine(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb colour, double line, double dash) {
  const double dashes[] = {dash, dash * 0.75};
  cairo_save(cr);
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_set_line_width(cr, line);
  Colour(cr, colour);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// An arrowhead at (x, y) pointing along angle a.
void Head(cairo_t* cr, double x, double y, double a, double size) {
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x - size * std::cos(a - 0.45), y - size * std::sin(a - 0.45));
  cairo_line_to(cr, x - size * std::cos(a + 0.45), y - size * std::sin(a + 0.45));
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A straight arrow from (x0, y0) to (x1, y1), with a head at the end (and at
// the start too when both).
void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1, double line, double head, bool both = false) {
  const double a = std::atan2(y1 - y0, x1 - x0);
  const double back = head * 0.8;
  Colour(cr, kAccent);
  cairo_set_line_width(cr, line);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, x0 + (both ? back * std::cos(a) : 0), y0 + (both ? back * std::sin(a) : 0));
  cairo_line_to(cr, x1 - back * std::cos(a), y1 - back * std::sin(a));
  cairo_stroke(cr);
  Head(cr, x1, y1, a, head);
  if (both) Head(cr, x0, y0, a + kPi, head);
}

// An arc arrow around (cx, cy) from angle a0 to a1 (clockwise when a1 > a0),
// its head at a1.
void ArcArrow(cairo_t* cr, double cx, double cy, double r, double a0, double a1, double line, double head) {
  Colour(cr, kAccent);
  cairo_set_line_width(cr, line);
  const double trim = head * 0.7 / r;
  if (a1 > a0) cairo_arc(cr, cx, cy, r, a0, a1 - trim);
  else cairo_arc_negative(cr, cx, cy, r, a0, a1 + trim);
  cairo_stroke(cr);
  const double tangent = a1 + (a1 > a0 ? kPi / 2 : -kPi / 2);
  Head(cr, cx + r * std::cos(a1), cy + r * std::sin(a1), tangent, head);
}

// ---- icons, 32 by 32

// The product's own icon (alerts, about, help, preferences): a sheet holding
// four pages, as the tool button shows it.
void ProductIcon(cairo_t* cr) {
  Sheet(cr, 4, 1, 24, 30);
  for (int i = 0; i < 4; ++i) Page(cr, 6.5 + (i % 2) * 10, 3.5 + (i / 2) * 13, 9, 12, std::to_string(i + 1));
}

// The booklet wizard: a sheet of a booklet, folded in the middle, the last
// page beside the first.
void BookletIcon(cairo_t* cr) {
  Sheet(cr, 1, 6, 30, 21);
  Page(cr, 3, 8, 12.5, 17, "4");
  Page(cr, 16.5, 8, 12.5, 17, "1");
  DashedLine(cr, 16, 3, 16, 30, kFold, 1, 2);
}

// Even and odd pages: the odd pages in one pile, the even in another.
void EvenOddIcon(cairo_t* cr) {
  Page(cr, 5, 3, 11, 15, "");
  Page(cr, 2, 8, 11, 15, "1");
  Page(cr, 20, 9, 11, 15, "");
  Page(cr, 17, 14, 11, 15, "2");
}

// Trim and shift (and the creep assistant): a page, the part kept dashed,
// moved to the right.
void TrimShiftIcon(cairo_t* cr) {
  Page(cr, 3, 2, 20, 26, "");
  DashedLine(cr, 6, 6, 20, 6, kInk, 1, 2);
  DashedLine(cr, 20, 6, 20, 23, kInk, 1, 2);
  DashedLine(cr, 20, 23, 6, 23, kInk, 1, 2);
  DashedLine(cr, 6, 23, 6, 6, kInk, 1, 2);
  Arrow(cr, 14, 15, 30, 15, 2.5, 7);
}

// Shuffle: two pages trading places.
void ShuffleIcon(cairo_t* cr) {
  Page(cr, 2, 10, 11, 12, "2");
  Page(cr, 19, 10, 11, 12, "1");
  ArcArrow(cr, 16, 13, 10, kPi * 1.2, kPi * 1.8, 1.8, 5);
  ArcArrow(cr, 16, 19, 10, kPi * 0.2, kPi * 0.8, 1.8, 5);
}

// A background: the pages of a PDF file (here a letterhead) as the sheet
// that a page is placed on.
void BackgroundIcon(cairo_t* cr) {
  Box(cr, 3, 1, 26, 30, {0.98, 0.94, 0.84}, kSheetEdge, 1);
  cairo_rectangle(cr, 4, 2, 24, 5);
  cairo_set_source_rgb(cr, 0.88, 0.76, 0.50);
  cairo_fill(cr);
  cairo_rectangle(cr, 4, 27, 24, 3);
  cairo_fill(cr);
  Page(cr, 9, 10, 14, 15, "1");
}

// Record and play back an action.
void RecordIcon(cairo_t* cr) {
  cairo_arc(cr, 10, 16, 7.5, 0, 2 * kPi);
  Colour(cr, kRecord);
  cairo_fill(cr);
  cairo_move_to(cr, 20, 8);
  cairo_line_to(cr, 31, 16);
  cairo_line_to(cr, 20, 24);
  cairo_close_path(cr);
  Colour(cr, kInk);
  cairo_fill(cr);
}

// Crop marks around a page's corners.
void CropIcon(cairo_t* cr) {
  const double x0 = 8, y0 = 7, x1 = 24, y1 = 25, gap = 2, len = 6;
  Page(cr, x0, y0, x1 - x0, y1 - y0, "");
  Colour(cr, kAccent);
  cairo_set_line_width(cr, 1.5);
  for (double x : {x0, x1})
    for (double y : {y0, y1}) {
      const double sx = x == x0 ? -1 : 1, sy = y == y0 ? -1 : 1;
      cairo_move_to(cr, x + sx * gap, y);
      cairo_line_to(cr, x + sx * (gap + len), y);
      cairo_move_to(cr, x, y + sy * gap);
      cairo_line_to(cr, x, y + sy * (gap + len));
    }
  cairo_stroke(cr);
}

// ---- the n-up wizard's pictures, 240 by 100

// The document's pages on the left, an arrow, then two sheets holding them
// two across and two down. Step and repeat fills each sheet with copies of
// one page instead.
void NupPicture(cairo_t* cr, bool stepAndRepeat) {
  // the document: a small pile of pages
  for (int i = 3; i >= 0; --i) {
    const double x = 8 + i * 4, y = 30 - i * 4;
    Page(cr, x, y, 28, 38, i == 0 ? "1" : "");
  }
  Arrow(cr, 54, 50, 80, 50, 3, 9);
  for (int s = 0; s < 2; ++s) {
    const double sx = 90 + s * 76, sy = 5, sw = 64, sh = 90;
    Sheet(cr, sx, sy, sw, sh);
    for (int i = 0; i < 4; ++i) {
      const int n = stepAndRepeat ? s + 1 : s * 4 + i + 1;
      Page(cr, sx + 4 + (i % 2) * 29, sy + 4 + (i / 2) * 42, 27, 40, std::to_string(n));
    }
  }
}

// ---- the booklet wizard's alignment pictures, 213 by 143

enum class Align { kCentrePages, kCentreSpine, kBottomLeft };

// A sheet with its fold, and two pages smaller than the halves placed by the
// alignment; the arrows show what the pages are held to.
void AlignPicture(cairo_t* cr, Align align) {
  const double sx = 10, sy = 10, sw = 193, sh = 123, m = 8, pw = 50, ph = 80;
  const double fold = sx + sw / 2;
  Sheet(cr, sx, sy, sw, sh);
  double lx = 0, rx = 0, y = sy + (sh - ph) / 2;
  switch (align) {
    case Align::kCentrePages:
      lx = sx + m + (sw / 2 - m - pw) / 2;
      rx = fold + (sw / 2 - m - pw) / 2;
      break;
    case Align::kCentreSpine:
      lx = fold - pw;
      rx = fold;
      break;
    case Align::kBottomLeft:
      lx = sx + m;
      rx = lx + pw;
      y = sy + sh - m - ph;
      break;
  }
  Page(cr, lx, y, pw, ph, "4");
  Page(cr, rx, y, pw, ph, "1");
  DashedLine(cr, fold, sy - 6, fold, sy + sh + 6, kFold, 1.2, 5);
  const double mid = y + ph / 2;
  switch (align) {
    case Align::kCentrePages:
      // equal room either side of each page
      for (double half : {sx + m, fold}) {
        const double room = (sw / 2 - m - pw) / 2;
        const double page = half == fold ? rx : lx;
        Arrow(cr, half + 1, mid, page - 1, mid, 1.5, 5, true);
        Arrow(cr, page + pw + 1, mid, page + pw + room - 1, mid, 1.5, 5, true);
      }
      break;
    case Align::kCentreSpine:
      Arrow(cr, sx + m, mid, lx - 3, mid, 2.5, 8);
      Arrow(cr, sx + sw - m, mid, rx + pw + 3, mid, 2.5, 8);
      break;
    case Align::kBottomLeft:
      Arrow(cr, sx + sw - m, sy + m, rx + pw + 5, y - 5, 2.5, 8);
      break;
  }
}

// ---- the classic about box's logo, 250 by 145: the product logo as a picture

void LogoPicture(cairo_t* cr) {
  const Rgb night{0.16, 0.23, 0.35}, orange{0.93, 0.55, 0.18}, cream{0.98, 0.96, 0.90};
  // drawn in the logo's own coordinates, y upwards
  cairo_translate(cr, 0, 145);
  cairo_scale(cr, 1, -1);
  Colour(cr, night);
  cairo_paint(cr);
  auto fill = [&](double x, double y, double w, double h, Rgb c) {
    cairo_rectangle(cr, x, y, w, h);
    Colour(cr, c);
    cairo_fill(cr);
  };
  fill(18, 22, 96, 100, orange);  // the robot's body
  fill(30, 84, 72, 28, cream);    // its visor
  Colour(cr, night);
  for (double x : {50.0, 82.0}) {
    cairo_arc(cr, x, 98, 7, 0, 2 * kPi);
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 48, 70);
  cairo_line_to(cr, 66, 62);
  cairo_line_to(cr, 84, 70);
  cairo_stroke(cr);
  Colour(cr, orange);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, 66, 122);
  cairo_line_to(cr, 66, 136);
  cairo_stroke(cr);
  cairo_arc(cr, 66, 138, 4, 0, 2 * kPi);
  cairo_fill(cr);
  fill(34, 30, 28, 30, cream);  // two pages on its chest
  fill(68, 30, 28, 30, cream);
  Colour(cr, night);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 62, 30);
  cairo_line_to(cr, 68, 30);
  cairo_move_to(cr, 62, 60);
  cairo_line_to(cr, 68, 60);
  cairo_stroke(cr);
  // the words, upright again
  cairo_scale(cr, 1, -1);
  auto text = [&](const char* s, double x, double y, double size, Rgb c) {
    cairo_set_font_face(cr, gFont);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, -y);
    Colour(cr, c);
    cairo_show_text(cr, s);
  };
  text("Velmora", 126, 80, 22, cream);
  text("Impose pages for print", 128, 60, 8.5, orange);
  text("Korvel", 128, 44, 9, {0.70, 0.74, 0.82});
}

struct Art {
  int id;
  int width, height;  // the item's size in the dialog
  std::function<void(cairo_t*)> draw;
};

bool Write(const std::string& dir, const Art& art) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)(art.width * kScale), (int)(art.height * kScale));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kScale, kScale);
  art.draw(cr);
  cairo_destroy(cr);
  const std::string path = dir + "/" + std::to_string(art.id);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                  cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "kv_mkart: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_mkart OUTDIR FONT.ttf\n");
    return 2;
  }
  FT_Library freetype = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&freetype) != 0 || FT_New_Face(freetype, argv[2], 0, &face) != 0) {
    std::fprintf(stderr, "kv_mkart: cannot read the font %s\n", argv[2]);
    if (freetype) FT_Done_FreeType(freetype);
    return 1;
  }
  gFont = cairo_ft_font_face_create_for_ft_face(face, 0);
  // cairo may hold the font face past our last use: the FreeType face goes
  // with it.
  static const cairo_user_data_key_t kFaceKey{};
  cairo_font_face_set_user_data(gFont, &kFaceKey, face, [](void* f) { FT_Done_Face((FT_Face)f); });
  const std::vector<Art> arts = {
      {104, 32, 32, ProductIcon},
      {105, 32, 32, BookletIcon},
      {113, 32, 32, EvenOddIcon},
      {117, 32, 32, TrimShiftIcon},
      {130, 32, 32, ShuffleIcon},
      {138, 32, 32, BackgroundIcon},
      {141, 32, 32, RecordIcon},
      {155, 32, 32, CropIcon},
      {118, 240, 100, [](cairo_t* cr) { NupPicture(cr, false); }},
      {127, 240, 100, [](cairo_t* cr) { NupPicture(cr, true); }},
      {147, 250, 145, LogoPicture},
      {170, 213, 143, [](cairo_t* cr) { AlignPicture(cr, Align::kCentrePages); }},
      {171, 213, 143, [](cairo_t* cr) { AlignPicture(cr, Align::kCentreSpine); }},
      {172, 213, 143, [](cairo_t* cr) { AlignPicture(cr, Align::kBottomLeft); }},
  };
  bool ok = true;
  for (const Art& art : arts) ok = ok && Write(argv[1], art);
  cairo_font_face_destroy(gFont);
  cairo_debug_reset_static_data();
  FT_Done_FreeType(freetype);
  return ok ? 0 : 1;
}

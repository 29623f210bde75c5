// What a page draws, measured: the box around every mark its content makes,
// found by reading the content as a viewer would, without drawing it. Only
// the extent is kept, so each mark is taken at its box (a curve at its
// control points, a text run at its advance and a line of the font size, an
// image at its unit square, a form at its bounding box) and a clip at the box
// of its path: the measure may be larger than the ink, never smaller. Marks
// that run off the page where the caller asks (backgrounds, bleeds) are left
// out: moved further out, they lose nothing that was meant to stay.
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/ASFixed.h"
#include "host/PDPriv.h"

using namespace hostpdf;

namespace {

struct SMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // m applied first, then this.
  SMatrix After(const SMatrix& m) const {
    return {m.a * a + m.b * c,     m.a * b + m.b * d,     m.c * a + m.d * c,
            m.c * b + m.d * d,     m.e * a + m.f * c + e, m.e * b + m.f * d + f};
  }
  void Apply(double x, double y, double* px, double* py) const {
    *px = a * x + c * y + e;
    *py = b * x + d * y + f;
  }
  // How far one unit reaches at most, for a stroke's half width.
  double Reach() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }
};

struct SBox {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  bool Empty() const { return !(x0 <= x1 && y0 <= y1); }
  void Add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void Add(const SBox& o) {
    if (o.Empty()) return;
    Add(o.x0, o.y0);
    Add(o.x1, o.y1);
  }
  // The corners of a rectangle of another space.
  void AddRect(const SMatrix& m, double rx0, double ry0, double rx1, double ry1) {
    double x, y;
    m.Apply(rx0, ry0, &x, &y), Add(x, y);
    m.Apply(rx1, ry0, &x, &y), Add(x, y);
    m.Apply(rx0, ry1, &x, &y), Add(x, y);
    m.Apply(rx1, ry1, &x, &y), Add(x, y);
  }
  SBox Within(const SBox& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  SBox Grown(double by) const { return Empty() ? *this : SBox{x0 - by, y0 - by, x1 + by, y1 + by}; }
};

struct SFontWidths;

struct SState {
  SMatrix ctm;
  SBox clip;
  double lineWidth = 1;
  const SFontWidths* font = nullptr;  // null: no font set
  double fontSize = 0, charSpace = 0, wordSpace = 0, scale = 1, leading = 0, rise = 0;
  int render = 0;
};

// Deeper nesting than this is damage; the content is measured as though the
// surplus saves were not there.
constexpr size_t kMaxSaves = 4096;
// A mark this near a side of the crop box reaches it (points).
constexpr double kAtEdge = 1.0;

double Num(QPDFObjectHandle h) { return h.isNumber() ? h.getNumericValue() : 0; }

QPDFObjectHandle Key(QPDFObjectHandle dict, const char* key) {
  return dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
}

bool NameIs(QPDFObjectHandle h, const char* name) { return h.isName() && h.getName() == name; }

// The font's width of one code, in thousandths of the size. A simple font
// without widths, or a composite font's code, takes a full em: wider than
// nearly every glyph, so the measure errs larger.
struct SFontWidths {
  bool twoBytes = false;
  long first = 0;
  std::vector<double> widths;
  double missing = 1000;

  SFontWidths() = default;
  explicit SFontWidths(QPDFObjectHandle font) {
    if (NameIs(Key(font, "/Subtype"), "/Type0")) {
      twoBytes = true;
      QPDFObjectHandle descendants = Key(font, "/DescendantFonts");
      if (descendants.isArray() && descendants.getArrayNItems() > 0) {
        QPDFObjectHandle dw = Key(descendants.getArrayItem(0), "/DW");
        if (dw.isNumber()) missing = std::max(0.0, dw.getNumericValue());
      }
      return;
    }
    QPDFObjectHandle mw = Key(Key(font, "/FontDescriptor"), "/MissingWidth");
    QPDFObjectHandle w = Key(font, "/Widths");
    if (!w.isArray()) return;
    if (mw.isNumber()) missing = std::max(0.0, mw.getNumericValue());
    first = Key(font, "/FirstChar").isInteger() ? Key(font, "/FirstChar").getIntValue() : 0;
    const int n = std::min(w.getArrayNItems(), 256);
    for (int i = 0; i < n; ++i) widths.push_back(Num(w.getArrayItem(i)));
  }
  double Of(long code) const {
    const long i = code - first;
    return i >= 0 && i < (long)widths.size() ? widths[(size_t)i] : missing;
  }
};

class SExtent : public QPDFObjectHandle::ParserCallbacks {
 public:
  SExtent(QPDFObjectHandle resources, const SBox& crop, ASUns32 leaveOut)
      : resources_(resources), crop_(crop), leaveOut_(leaveOut) {
    state_.clip = crop;
  }
  const SBox& Drawn() const { return drawn_; }

  void handleObject(QPDFObjectHandle obj) override {
    if (!obj.isOperator()) {
      // Operands are few; a run of thousands without an operator is damage.
      if (operands_.size() < 64) operands_.push_back(obj);
      return;
    }
    Run(obj.getOperatorValue());
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  double N(size_t i) const { return i < operands_.size() ? Num(operands_[i]) : 0; }

  void Paint(SBox box) {
    box = box.Within(state_.clip);
    if (box.Empty() || RunsOff(box)) return;
    drawn_.Add(box);
  }
  // A mark that reaches a side of the crop box the caller leaves out.
  bool RunsOff(const SBox& box) const {
    return ((leaveOut_ & PDExtentLeaveOutTop) && box.y1 >= crop_.y1 - kAtEdge) ||
           ((leaveOut_ & PDExtentLeaveOutBottom) && box.y0 <= crop_.y0 + kAtEdge) ||
           ((leaveOut_ & PDExtentLeaveOutLeft) && box.x0 <= crop_.x0 + kAtEdge) ||
           ((leaveOut_ & PDExtentLeaveOutRight) && box.x1 >= crop_.x1 - kAtEdge);
  }
  void Point(double x, double y) {
    double px, py;
    state_.ctm.Apply(x, y, &px, &py);
    path_.Add(px, py);
  }
  void EndPath(bool fill, bool stroke) {
    SBox box = path_;
    if (stroke) box = box.Grown(std::max(state_.lineWidth, 1.0) / 2 * state_.ctm.Reach());
    if (fill || stroke) Paint(box);
    if (clipPending_) state_.clip = state_.clip.Within(path_);
    clipPending_ = false;
    path_ = SBox{};
  }

  void Show(QPDFObjectHandle text) {
    if (!text.isString()) return;
    const std::string s = text.getStringValue();
    static const SFontWidths kNoFont;
    const SFontWidths& widths = state_.font ? *state_.font : kNoFont;
    double advance = 0;
    const size_t step = widths.twoBytes ? 2 : 1;
    for (size_t i = 0; i + step <= s.size(); i += step) {
      const long code = widths.twoBytes ? ((unsigned char)s[i] << 8 | (unsigned char)s[i + 1]) : (unsigned char)s[i];
      advance += widths.Of(code) / 1000 * state_.fontSize + state_.charSpace;
      if (!widths.twoBytes && code == 32) advance += state_.wordSpace;
    }
    advance *= state_.scale;
    // A line of the font's size over its baseline, with room for descenders.
    if (state_.render != 3 && state_.render != 7) {
      SBox box;
      const SMatrix m = state_.ctm.After(tm_);
      const double size = std::fabs(state_.fontSize);
      box.AddRect(m, std::min(0.0, advance), state_.rise - 0.3 * size, std::max(0.0, advance), state_.rise + size);
      Paint(box);
    }
    Move(advance);
  }
  // Each font's widths are read once for the whole content.
  const SFontWidths* Widths(const std::string& name) {
    auto found = fonts_.find(name);
    if (found == fonts_.end())
      found = fonts_.emplace(name, SFontWidths(Key(Key(resources_, "/Font"), name.c_str()))).first;
    return &found->second;
  }
  void Move(double tx) { tm_ = tm_.After(SMatrix{1, 0, 0, 1, tx, 0}); }
  void NextLine(double tx, double ty) {
    tlm_ = tlm_.After(SMatrix{1, 0, 0, 1, tx, ty});
    tm_ = tlm_;
  }

  void Draw(const std::string& name) {
    QPDFObjectHandle xobject = Key(Key(resources_, "/XObject"), name.c_str());
    if (!xobject.isStream()) return;
    QPDFObjectHandle dict = xobject.getDict();
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    SBox box;
    if (NameIs(subtype, "/Image")) {
      box.AddRect(state_.ctm, 0, 0, 1, 1);
    } else if (NameIs(subtype, "/Form")) {
      QPDFObjectHandle bbox = dict.getKey("/BBox");
      if (!bbox.isArray() || bbox.getArrayNItems() != 4) return;
      SMatrix m;
      QPDFObjectHandle matrix = dict.getKey("/Matrix");
      if (matrix.isArray() && matrix.getArrayNItems() == 6)
        m = {Num(matrix.getArrayItem(0)), Num(matrix.getArrayItem(1)), Num(matrix.getArrayItem(2)),
             Num(matrix.getArrayItem(3)), Num(matrix.getArrayItem(4)), Num(matrix.getArrayItem(5))};
      box.AddRect(state_.ctm.After(m), Num(bbox.getArrayItem(0)), Num(bbox.getArrayItem(1)), Num(bbox.getArrayItem(2)),
                  Num(bbox.getArrayItem(3)));
    }
    Paint(box);
  }

  // An operator of up to two characters as one number, compared at once:
  // every statement of the content comes here.
  static constexpr int Op(const char* op) {
    return op[0] == 0 ? 0 : (unsigned char)op[0] << 8 | (op[1] == 0 ? 0 : (unsigned char)op[1] | (op[2] ? 1 << 16 : 0));
  }
  void Run(const std::string& op) {
    const int code = Op(op.c_str());
    if (code == Op("q")) {
      if (saves_.size() < kMaxSaves) saves_.push_back(state_);
    } else if (code == Op("Q")) {
      if (!saves_.empty()) state_ = saves_.back(), saves_.pop_back();
    } else if (code == Op("cm")) {
      state_.ctm = state_.ctm.After(SMatrix{N(0), N(1), N(2), N(3), N(4), N(5)});
    } else if (code == Op("w")) {
      state_.lineWidth = std::fabs(N(0));
    } else if (code == Op("m") || code == Op("l")) {
      Point(N(0), N(1));
    } else if (code == Op("c")) {
      Point(N(0), N(1)), Point(N(2), N(3)), Point(N(4), N(5));
    } else if (code == Op("v") || code == Op("y")) {
      Point(N(0), N(1)), Point(N(2), N(3));
    } else if (code == Op("re")) {
      Point(N(0), N(1)), Point(N(0) + N(2), N(1) + N(3)), Point(N(0) + N(2), N(1)), Point(N(0), N(1) + N(3));
    } else if (code == Op("W") || code == Op("W*")) {
      clipPending_ = true;
    } else if (code == Op("n")) {
      EndPath(false, false);
    } else if (code == Op("f") || code == Op("F") || code == Op("f*")) {
      EndPath(true, false);
    } else if (code == Op("S") || code == Op("s")) {
      EndPath(false, true);
    } else if (code == Op("B") || code == Op("B*") || code == Op("b") || code == Op("b*")) {
      EndPath(true, true);
    } else if (code == Op("sh")) {
      Paint(state_.clip);
    } else if (code == Op("Do")) {
      if (!operands_.empty() && operands_[0].isName()) Draw(operands_[0].getName());
    } else if (code == Op("EI")) {
      SBox box;
      box.AddRect(state_.ctm, 0, 0, 1, 1);
      Paint(box);
    } else if (code == Op("BT")) {
      tm_ = tlm_ = SMatrix{};
    } else if (code == Op("Tf")) {
      state_.font = operands_.empty() ? nullptr : Widths(operands_[0].isName() ? operands_[0].getName() : "");
      state_.fontSize = N(1);
    } else if (code == Op("Tc")) {
      state_.charSpace = N(0);
    } else if (code == Op("Tw")) {
      state_.wordSpace = N(0);
    } else if (code == Op("Tz")) {
      state_.scale = N(0) / 100;
    } else if (code == Op("TL")) {
      state_.leading = N(0);
    } else if (code == Op("Ts")) {
      state_.rise = N(0);
    } else if (code == Op("Tr")) {
      state_.render = (int)N(0);
    } else if (code == Op("Td")) {
      NextLine(N(0), N(1));
    } else if (code == Op("TD")) {
      state_.leading = -N(1);
      NextLine(N(0), N(1));
    } else if (code == Op("Tm")) {
      tm_ = tlm_ = SMatrix{N(0), N(1), N(2), N(3), N(4), N(5)};
    } else if (code == Op("T*")) {
      NextLine(0, -state_.leading);
    } else if (code == Op("Tj")) {
      if (!operands_.empty()) Show(operands_[0]);
    } else if (code == Op("'")) {
      NextLine(0, -state_.leading);
      if (!operands_.empty()) Show(operands_[0]);
    } else if (code == Op("\"")) {
      state_.wordSpace = N(0);
      state_.charSpace = N(1);
      NextLine(0, -state_.leading);
      if (operands_.size() > 2) Show(operands_[2]);
    } else if (code == Op("TJ")) {
      if (operands_.empty() || !operands_[0].isArray()) return;
      for (QPDFObjectHandle item : operands_[0].aitems()) {
        if (item.isNumber()) Move(-item.getNumericValue() / 1000 * state_.fontSize * state_.scale);
        else Show(item);
      }
    }
  }

  QPDFObjectHandle resources_;
  SBox crop_;
  ASUns32 leaveOut_;
  SState state_;
  std::vector<SState> saves_;
  std::vector<QPDFObjectHandle> operands_;
  SBox path_;
  bool clipPending_ = false;
  SMatrix tm_, tlm_;
  SBox drawn_;
  std::map<std::string, SFontWidths> fonts_;
};

}  // namespace

ASBool PDPageGetContentExtent(PDPage page, ASUns32 leaveOut, ASFixedRect* extent) {
  if (!extent) ASRaise(genErrBadParm);
  if (ASFaultTake("PDPageGetContentExtent")) return 0;
  ASFixedRect crop;
  PDPageGetCropBox(page, &crop);
  QPDFObjectHandle node = Guard([&] { return PageHandle(page); });
  const double cl = ASFixedToFloat(crop.left), cr = ASFixedToFloat(crop.right);
  const double cb = ASFixedToFloat(crop.bottom), ct = ASFixedToFloat(crop.top);
  SExtent walk(Guard([&] { return FindInherited(node, "/Resources"); }),
               SBox{std::min(cl, cr), std::min(cb, ct), std::max(cl, cr), std::max(cb, ct)}, leaveOut);
  try {
    QPDFObjectHandle contents = node.getKey("/Contents");
    if (!contents.isStream() && !contents.isArray()) return 0;
    QPDFObjectHandle::parseContentStream(contents, &walk);
  } catch (...) {
    // A content that does not read has no extent to give: the caller goes on without it.
    return 0;
  }
  const SBox& d = walk.Drawn();
  if (d.Empty()) return 0;
  *extent = ASFixedRect{ASFloatToFixed(d.x0), ASFloatToFixed(d.y1), ASFloatToFixed(d.x1), ASFloatToFixed(d.y0)};
  return 1;
}

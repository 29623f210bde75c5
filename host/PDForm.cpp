// Form fields' appearances: what a viewer draws for a field whose file left
// the drawing to it (NeedAppearances, or a widget without an appearance),
// drawn into the file with qpdf's form helpers so that the page shows it
// wherever it goes. qpdf's document-wide helper is not used: it lists the
// pages through qpdf's own page cache, which the host's page tree does not
// keep.
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QUtil.hh>

#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/PDPriv.h"

using namespace hostpdf;

namespace {

bool IsName(QPDFObjectHandle h, const char* name) { return h.isName() && h.getName() == name; }

// A stream's data, decoded (and put through its token filters).
std::string Data(QPDFObjectHandle stream) {
  std::shared_ptr<Buffer> b = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// The font a default appearance string sets ("/He 10 Tf": "/He"), or "".
std::string FontOfDA(const std::string& da) {
  std::istringstream words(da);
  std::vector<std::string> seen;
  std::string font, w;
  while (words >> w) {
    if (w == "Tf" && seen.size() >= 2 && seen[seen.size() - 2].size() > 1 && seen[seen.size() - 2][0] == '/')
      font = seen[seen.size() - 2];
    seen.push_back(w);
  }
  return font;
}

QPDFObjectHandle FontIn(QPDFObjectHandle resources, const std::string& name) {
  if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle fonts = resources.getKey("/Font");
  return fonts.isDictionary() ? fonts.getKey(name) : QPDFObjectHandle::newNull();
}

// Whether the font's encoding can show every character of the value, as
// qpdf encodes it for drawing (others become '?').
bool ShowsWhole(QPDFObjectHandle font, const std::string& value) {
  std::string encoded;
  QPDFObjectHandle encoding = font.isDictionary() ? font.getKey("/Encoding") : QPDFObjectHandle::newNull();
  if (IsName(encoding, "/WinAnsiEncoding")) return QUtil::utf8_to_win_ansi(value, encoded, '?');
  if (IsName(encoding, "/MacRomanEncoding")) return QUtil::utf8_to_mac_roman(value, encoded, '?');
  return QUtil::utf8_to_ascii(value, encoded, '?');
}

// A check box's or radio button's shown state follows its value: the value
// when the widget has that state, else (a check box on, by another name)
// its one state that is not Off.
void FollowValue(QPDFObjectHandle widget, QPDFFormFieldObjectHelper& field) {
  QPDFObjectHandle ap = widget.getKey("/AP");
  QPDFObjectHandle states = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  if (!states.isDictionary()) return;
  QPDFObjectHandle value = field.getValue();
  std::string shown = "/Off";
  if (value.isName() && value.getName() != "/Off") {
    if (states.hasKey(value.getName())) {
      shown = value.getName();
    } else if (!field.isRadioButton()) {
      std::vector<std::string> on;
      for (const std::string& k : states.getKeys())
        if (k != "/Off") on.push_back(k);
      if (on.size() == 1) shown = on[0];
    }
  }
  if (!IsName(widget.getKey("/AS"), shown.c_str())) widget.replaceKey("/AS", QPDFObjectHandle::newName(shown));
}

// The text a viewer shows for a text field, when it is not the value as
// qpdf reads it: one mark per character of a password, the text of a value
// stored as a stream. Empty: the value as it is.
std::string ShownText(QPDFFormFieldObjectHelper& field, bool* replaced) {
  *replaced = false;
  if (field.getFieldType() != "/Tx") return std::string();
  QPDFObjectHandle value = field.getInheritableFieldValue("/V");
  std::string text;
  if (value.isStream()) {
    text = Data(value);
    *replaced = true;
  } else {
    text = field.getValueAsString();
  }
  if (field.getFlags() & 8192) {  // a password
    size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    text.assign(characters, '*');
    *replaced = true;
  }
  return text;
}

// The font size a default appearance string sets ("/He 10 Tf": 10), or 0.
double SizeOfDA(const std::string& da) {
  std::istringstream words(da);
  std::vector<std::string> seen;
  double size = 0;
  for (std::string w; words >> w; seen.push_back(w))
    if (w == "Tf" && !seen.empty()) size = std::strtod(seen.back().c_str(), nullptr);
  return size;
}

// A value's characters as the font's encoding shows them, written as a PDF
// string.
std::string Encoded(QPDFObjectHandle font, const std::string& text) {
  std::string encoded;
  QPDFObjectHandle encoding = font.isDictionary() ? font.getKey("/Encoding") : QPDFObjectHandle::newNull();
  if (IsName(encoding, "/WinAnsiEncoding"))
    QUtil::utf8_to_win_ansi(text, encoded, '?');
  else if (IsName(encoding, "/MacRomanEncoding"))
    QUtil::utf8_to_mac_roman(text, encoded, '?');
  else
    QUtil::utf8_to_ascii(text, encoded, '?');
  return QPDFObjectHandle::newString(encoded).unparse();
}

// A multiline field's drawing, its value drawn line by line from the top
// (lines end at CR, LF or CR LF) in place of qpdf's one line; the drawing as
// it was when it holds no text object or the value no line end.
std::string DrawnLines(const std::string& drawn, const std::string& value, const std::string& da, QPDFObjectHandle font,
                       double height) {
  const size_t begin = drawn.find("BT\n"), end = drawn.rfind("ET");
  if (begin == std::string::npos || end == std::string::npos || end < begin ||
      value.find_first_of("\r\n") == std::string::npos)
    return drawn;
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' || value[i] == '\n') {
      if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += value[i];
    }
  }
  double size = SizeOfDA(da);
  if (size <= 0) size = 12;
  std::ostringstream out;
  out << drawn.substr(0, begin) << "BT\n"
      << da << "\n2 " << QUtil::double_to_string(height - 2 - size, 2) << " Td\n"
      << QUtil::double_to_string(size * 1.15, 2) << " TL\n";
  for (size_t i = 0; i < lines.size(); ++i) out << (i ? "T* " : "") << Encoded(font, lines[i]) << " Tj\n";
  out << drawn.substr(end);
  return out.str();
}

// Draws a text or choice field's value into a new normal appearance; 0 or
// the reason it could not (or not whole).
ASInt32 DrawValue(QPDF& q, QPDFObjectHandle widget, QPDFFormFieldObjectHelper& field) {
  QPDFAnnotationObjectHelper annotation(widget);
  QPDFObjectHandle ap = widget.getKey("/AP");
  QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
  QPDFObjectHandle old = annotation.getAppearanceStream("/N");
  if (!normal.isNull() && !old.isStream()) return PDFieldAppearanceUnreadable;
  QPDFObjectHandle rect = widget.getKey("/Rect");
  QPDFObjectHandle bbox = old.isStream() ? old.getDict().getKey("/BBox") : QPDFObjectHandle::newNull();
  if (!bbox.isRectangle() && !rect.isRectangle()) return PDFieldAppearanceNoBox;

  QPDFObjectHandle resources = old.isStream() ? old.getDict().getKey("/Resources") : QPDFObjectHandle::newNull();
  const std::string fontName = FontOfDA(field.getDefaultAppearance());
  QPDFObjectHandle font = FontIn(resources, fontName);
  if (!font.isDictionary()) font = FontIn(field.getDefaultResources(), fontName);
  if (fontName.empty() || !font.isDictionary()) return PDFieldAppearanceNoFont;

  // A new stream for the drawing: the old one may be shared, and qpdf draws
  // through a token filter, which stays on the stream it is put on.
  QPDFObjectHandle dict = old.isStream() ? old.getDict().shallowCopy()
                                         : QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form >>");
  for (const char* key : {"/Filter", "/DecodeParms", "/Length", "/DL"}) dict.removeKey(key);
  if (!bbox.isRectangle()) {
    QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
    dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(
                                 QPDFObjectHandle::Rectangle(0, 0, r.urx - r.llx, r.ury - r.lly)));
  }
  // qpdf puts the form's font into the appearance's own resources only when it has some.
  if (!resources.isDictionary()) dict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  QPDFObjectHandle drawing = QPDFObjectHandle::newStream(&q, old.isStream() ? Data(old) : std::string());
  drawing.replaceDict(dict);
  QPDFObjectHandle newAp = ap.isDictionary() ? ap.shallowCopy() : QPDFObjectHandle::newDictionary();
  newAp.replaceKey("/N", drawing);
  widget.replaceKey("/AP", newAp);
  // qpdf draws the value the field reads: what a viewer shows stands in for
  // it while the drawing is made.
  bool replaced = false;
  const std::string shown = ShownText(field, &replaced);
  QPDFObjectHandle ownValue = widget.getKey("/V");
  try {
    if (replaced) widget.replaceKey("/V", QPDFObjectHandle::newUnicodeString(shown));
    field.generateAppearance(annotation);
    if (replaced) {
      if (ownValue.isNull())
        widget.removeKey("/V");
      else
        widget.replaceKey("/V", ownValue);
    }
    // The drawing made once, into a plain stream that holds it.
    std::string data = Data(drawing);
    if (field.getFieldType() == "/Tx" && (field.getFlags() & 4096) && !(field.getFlags() & 8192)) {
      QPDFObjectHandle box = drawing.getDict().getKey("/BBox");
      const double height = box.isRectangle() ? box.getArrayAsRectangle().ury - box.getArrayAsRectangle().lly : 0;
      data = DrawnLines(data, replaced ? shown : field.getValueAsString(), field.getDefaultAppearance(), font, height);
    }
    QPDFObjectHandle drawn = QPDFObjectHandle::newStream(&q, data);
    drawn.replaceDict(drawing.getDict().shallowCopy());
    newAp.replaceKey("/N", drawn);
  } catch (...) {
    if (replaced) {
      if (ownValue.isNull())
        widget.removeKey("/V");
      else
        widget.replaceKey("/V", ownValue);
    }
    // The widget as it was: a stream with qpdf's filter still on it would fail the save.
    if (ap.isNull()) widget.removeKey("/AP");
    else widget.replaceKey("/AP", ap);
    throw;
  }
  return ShowsWhole(font, replaced ? shown : field.getValueAsString()) ? 0 : PDFieldAppearanceCharacters;
}

// The page's widgets, each once per document.
void MakeFieldAppearances(PDPage page, PDFieldAppearanceProc proc, void* clientData) {
  PDDoc doc = CheckPage(page)->doc;
  QPDF& q = QOf(doc);
  QPDFObjectHandle annots = PageHandle(page).getKey("/Annots");
  if (!annots.isArray()) return;
  QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
  const bool needed = form.isDictionary() && form.getKey("/NeedAppearances").isBool() &&
                      form.getKey("/NeedAppearances").getBoolValue();
  bool changed = false;
  for (QPDFObjectHandle widget : annots.aitems()) {
    if (!widget.isDictionary() || !IsName(widget.getKey("/Subtype"), "/Widget")) continue;
    const QPDFObjGen og = widget.getObjGen();
    if (widget.isIndirect() && doc->fieldAppearancesDone.count(og)) continue;
    ASInt32 reason = 0;
    std::string name;
    try {
      QPDFFormFieldObjectHelper field(widget);
      const std::string type = field.getFieldType();
      QPDFObjectHandle ap = widget.getKey("/AP");
      const bool hasNormal = ap.isDictionary() && !ap.getKey("/N").isNull();
      if (type == "/Tx" || type == "/Ch") {
        if (!needed && hasNormal) continue;
        name = field.getFullyQualifiedName();
        reason = DrawValue(q, widget, field);
      } else if (type == "/Btn" && needed && (field.isCheckbox() || field.isRadioButton())) {
        FollowValue(widget, field);
      } else {
        continue;
      }
      changed = true;
    } catch (const std::exception&) {
      reason = PDFieldAppearanceUnreadable;
    }
    if (widget.isIndirect()) doc->fieldAppearancesDone.insert(og);
    if (reason && proc) {
      if (name.empty()) {
        try {
          name = QPDFFormFieldObjectHelper(widget).getFullyQualifiedName();
        } catch (const std::exception&) {
        }
      }
      proc(page, name.c_str(), reason, clientData);
    }
  }
  if (changed) MarkDirty(doc->cos);
}

}  // namespace

void PDPageMakeFieldAppearances(PDPage page, PDFieldAppearanceProc proc, void* clientData) {
  Guard([&] { MakeFieldAppearances(page, proc, clientData); });
}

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
  try {
    field.generateAppearance(annotation);
    // The drawing made once, into a plain stream that holds it.
    QPDFObjectHandle drawn = QPDFObjectHandle::newStream(&q, Data(drawing));
    drawn.replaceDict(drawing.getDict().shallowCopy());
    newAp.replaceKey("/N", drawn);
  } catch (...) {
    // The widget as it was: a stream with qpdf's filter still on it would fail the save.
    if (ap.isNull()) widget.removeKey("/AP");
    else widget.replaceKey("/AP", ap);
    throw;
  }
  return ShowsWhole(font, field.getValueAsString()) ? 0 : PDFieldAppearanceCharacters;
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

/*
 * Draws the printable annotations of a page onto the merged imposition page as form XObjects, so
 * they become part of the page content. FlattenPrintableAnnotsInImposition first has field
 * appearances built, then filters each annotation with AnnotationIsPrintable and picks its normal
 * appearance stream. It registers that stream among the merged page's XObject resources and writes
 * a cm and a Do into the merged content. Placement supplies the scale and shift, reading the
 * rectangle, bounding box and matrix through ReadFixedArray and Ordered. The atom table behind A
 * is filled once, on first use, and shared by every later call.
 */
#include "engine/FlattenAnnots.h"

#include "engine/EngineFixed.h"
#include "engine/PageMerge.h"
#include "engine/PageMergePriv.h"
#include "foundation/Alerts.h"
#include "foundation/MessageFormat.h"
#include "host/AS.h"
#include "pdftools/FixedMatrix.h"
#include "pdftools/MergeResources.h"

namespace {

enum EFlatAtom { kAP, kF, kBBox, kSubtype, kWidget, kPopup, kAnnots, kRect, kN, kFormType, kMatrix, kAS, kXObject,
                 kForm, kType, kFlatAtomCount };

ASAtom gFlatAtoms[kFlatAtomCount];
ASBool gFlatAtomsReady = 0;

// The names become atoms on the first call only; kNames must stay in the order of EFlatAtom,
// because the enum value indexes both arrays.
ASAtom A(EFlatAtom which) {
  if (!gFlatAtomsReady) {
    static const char* const kNames[kFlatAtomCount] = {"AP",     "F", "BBox",     "Subtype", "Widget",
                                                      "Popup",  "Annots", "Rect", "N",  "FormType",
                                                      "Matrix", "AS", "XObject", "Form", "Type"};
    for (int i = 0; i < kFlatAtomCount; ++i) gFlatAtoms[i] = ASAtomFromString(kNames[i]);
    gFlatAtomsReady = 1;
  }
  return gFlatAtoms[which];
}

// count numbers of the array as 16.16 values; false when it is no such
// array (another length, or an element that is not a number).
bool ReadFixedArray(CosObj array, ASInt32 count, ASFixed* out) {
  if (CosObjGetType(array) != CosArray || CosArrayLength(array) != count) return false;
  for (ASInt32 i = 0; i < count; ++i) {
    CosObj item = CosArrayGet(array, i);
    CosType t = CosObjGetType(item);
    if (t != CosInteger && t != CosReal) return false;
    out[i] = CosFixedValue(item);
  }
  return true;
}

// Puts two corners given in either order into a rectangle with left <= right and bottom <= top;
// {100, 50, 20, 10} gives left 20, right 100, bottom 10, top 50.
ASFixedRect Ordered(const ASFixed v[4]) {
  ASFixedRect r;
  r.left = v[0] < v[2] ? v[0] : v[2];
  r.right = v[0] < v[2] ? v[2] : v[0];
  r.bottom = v[1] < v[3] ? v[1] : v[3];
  r.top = v[1] < v[3] ? v[3] : v[1];
  return r;
}

// Scale and translation mapping the appearance's transformed bounding box
// onto the annotation's rectangle: sx, sy, tx, ty as 16.16 values.
void Placement(CosObj annotation, CosObj appearance, ASFixed out[4]) {
  // Identity scale and no shift, kept when any of the three arrays cannot be read.
  out[0] = fixedOne;
  out[1] = fixedOne;
  out[2] = 0;
  out[3] = 0;
  ASFixed rect[4], bbox[4], m[6];
  // Unreadable numbers count as missing: the appearance is then drawn as it stands.
  if (!ReadFixedArray(CosDictGet(annotation, A(kRect)), 4, rect) ||
      !ReadFixedArray(CosDictGet(appearance, A(kBBox)), 4, bbox) ||
      !ReadFixedArray(CosDictGet(appearance, A(kMatrix)), 6, m))
    return;
  const ASFixedRect r = Ordered(rect);
  const ASFixedRect b = TransformRectByMatrix(Ordered(bbox), ASFixedMatrix{m[0], m[1], m[2], m[3], m[4], m[5]});
  const float rl = PageMergePoints(r.left), rb = PageMergePoints(r.bottom), rr = PageMergePoints(r.right),
              rt = PageMergePoints(r.top);
  const float bl = PageMergePoints(b.left), bb = PageMergePoints(b.bottom), br = PageMergePoints(b.right),
              bt = PageMergePoints(b.top);
  // A box of zero width or height keeps scale 1 rather than dividing by zero. For a rectangle from
  // 100 to 300 across and a transformed box from 0 to 100, sx is 200 / 100 = 2 and tx is 100 - 2 *
  // 0 = 100, so the box's left edge lands on the rectangle's.
  const float sx = b.left == b.right ? 1.0f : (rr - rl) / (br - bl);
  const float sy = b.top == b.bottom ? 1.0f : (rt - rb) / (bt - bb);
  out[0] = EngineFixedFromPoints(sx);
  out[1] = EngineFixedFromPoints(sy);
  out[2] = EngineFixedFromPoints(rl - sx * bl);
  out[3] = EngineFixedFromPoints(rb - sy * bb);
}

// A field whose value cannot be drawn is named, with its page, as it is found.
void WarnFieldNotDrawn(PDPage page, const char* field, ASInt32 reason, void*) {
  // Any reason other than the three named ones gives the unreadable message. Pages are shown
  // 1-based, and a null or empty field name is shown as "?".
  const char* key = reason == PDFieldAppearanceNoFont       ? "engine.flatten.field.nofont"
                    : reason == PDFieldAppearanceNoBox      ? "engine.flatten.field.nobox"
                    : reason == PDFieldAppearanceCharacters ? "engine.flatten.field.characters"
                                                            : "engine.flatten.field.unreadable";
  char text[1200];
  FormatMessageByKeyUTF8(nullptr, key, nullptr, text, sizeof text, "ds", (int)PDPageGetNumber(page) + 1,
                         field && *field ? field : "?");
  WarnMessageUTF8(text);
}

}  // namespace

// Needs a dictionary with a name Subtype, an appearance dictionary and an integer F. (F & 6) == 4
// needs the Print bit (4) set and the Hidden bit (2) clear: F = 4 passes, while F = 6, F = 0 and a
// missing F fail. OnlyForms keeps only widgets, ExceptForms only the others, and any other value
// keeps both.
ASBool AnnotationIsPrintable(CosObj annotation, EFieldsWhich which) {
  if (CosObjGetType(annotation) != CosDict) return 0;
  CosObj subtype = CosDictGet(annotation, A(kSubtype));
  if (CosObjGetType(subtype) != CosName) return 0;
  if (CosObjGetType(CosDictGet(annotation, A(kAP))) != CosDict) return 0;
  CosObj flags = CosDictGet(annotation, A(kF));
  if (CosObjGetType(flags) != CosInteger || (CosIntegerValue(flags) & 6) != 4) return 0;
  const bool widget = CosNameValue(subtype) == A(kWidget);
  if (which == kFieldsOnlyForms) return widget ? 1 : 0;
  if (which == kFieldsExceptForms) return widget ? 0 : 1;
  return 1;
}

void FlattenPrintableAnnotsInImposition(SPageMergeInfo* info, PDPage page, EFieldsWhich which) {
  // Fields whose file leaves their drawing to the viewer are drawn first, so
  // that the sheet shows the values a viewer shows.
  if (which != kFieldsExceptForms) PDPageMakeFieldAppearances(page, WarnFieldNotDrawn, nullptr);
  CosObj annots = CosDictGet(PDPageGetCosObj(page), A(kAnnots));
  if (CosObjGetType(annots) != CosArray) return;
  SMergeResourceInfo* merge = PageMergeGetMergeResourceInfo(info);
  const ASInt32 count = CosArrayLength(annots);
  for (ASInt32 i = 0; i < count; ++i) {
    CosObj annotation = CosArrayGet(annots, i);
    if (!AnnotationIsPrintable(annotation, which)) continue;
    CosObj ap = CosDictGet(annotation, A(kAP));
    // The normal appearance may be a dictionary of states; then the annotation's AS names the
    // stream to draw.
    CosObj appearance = CosObjGetType(ap) == CosDict ? CosDictGet(ap, A(kN)) : CosNewNull();
    if (CosObjGetType(appearance) == CosDict) {
      CosObj state = CosDictGet(annotation, A(kAS));
      if (CosObjGetType(state) == CosName) appearance = CosDictGet(appearance, CosNameValue(state));
    }
    if (CosObjGetType(appearance) != CosStream || CosObjGetType(CosDictGet(annotation, A(kRect))) != CosArray)
      continue;

    // The returned resource name is the one the Do below draws.
    const char* name = MergeSingleResource(merge, "XObject", "Frm", appearance);

    CosDoc cosDoc = CosObjGetDoc(annotation);
    // The appearance stream itself is changed in place into a form XObject. FormType 1 and an
    // identity Matrix are added only when missing, and Matrix is added before Placement so that
    // Placement can read all three arrays.
    CosDictPut(appearance, A(kType), CosNewName(cosDoc, 0, A(kXObject)));
    CosDictPut(appearance, A(kSubtype), CosNewName(cosDoc, 0, A(kForm)));
    if (!CosDictKnown(appearance, A(kFormType))) CosDictPut(appearance, A(kFormType), CosNewInteger(cosDoc, 0, 1));
    if (!CosDictKnown(appearance, A(kMatrix))) {
      CosObj identity = CosNewArray(cosDoc, 0, 6);
      const ASFixed values[6] = {fixedOne, 0, 0, fixedOne, 0, 0};
      for (ASInt32 k = 0; k < 6; ++k) CosArrayPut(identity, k, CosNewFixed(cosDoc, 0, values[k]));
      CosDictPut(appearance, A(kMatrix), identity);
    }

    // Each annotation gets its own marked-content span and q/Q pair, so its cm does not carry over
    // to the next annotation or to the page.
    WriteStringToMergedPage(info, "\n/KRVL_flat BMC\nq\n");
    ASFixed p[4];
    Placement(annotation, appearance, p);
    PageMergeWriteFormat(info, " %.4f %.4f %.4f %.4f %.4f %.4f cm\n", (double)PageMergePoints(p[0]), 0.0, 0.0,
                         (double)PageMergePoints(p[1]), (double)PageMergePoints(p[2]),
                         (double)PageMergePoints(p[3]));
    PageMergeWriteFormat(info, "/%s Do\n", name);
    WriteStringToMergedPage(info, "Q\nEMC\n");
  }
}

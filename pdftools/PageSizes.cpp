/*
 * Keeps page sizes as cabinet entries of two kinds: blank sheets with a width and height in
 * points, and backgrounds that take pages From to To of a document at DIPath and repeat them.
 * Entries live in collections under keys the collection assigns. Searches by name or by contents
 * visit every entry and take the last match. A process-wide collection is built on first request
 * from the user's saved sizes, then pagesize.xtra, then pagesize.sys or the built-in defaults, and
 * saving writes back only named, non-System entries. The short, long and feedback texts for
 * display are cut to 999 bytes and then to the caller's buffer.
 */
#include "pdftools/PageSizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "pdftools/PageTemplate.h"
#include "foundation/KCab.h"
#include "foundation/KCabPersist.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/Msg.h"
#include "foundation/TextCut.h"
#include "pdftools/DateStamp.h"
#include "pdftools/FixedMatrix.h"
#include "pdftools/PageUnits.h"

// The merged collection, null until GetSystemDefaultPageSizeCollection builds it and again after
// PageSizeCollectionTerm frees it.
SKCab* gSystemDefaultPageSizeCollection = nullptr;

namespace {

constexpr const char* kSetting = "pagesize";
constexpr const char* kSizesKey = "Sizes";
constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kTolerance = 0.001;  // points
// Texts are cut to kTextSize - 1 = 999 bytes.
constexpr size_t kTextSize = 1000;    // texts hold 999 bytes
constexpr ASInt32 kFewSheets = 30000;  // below this the feedback names the number of sheets

const SKCabEnumWord kTypeWords[] = {{kPageSizeBlank, "Blank"}, {kPageSizeBackground, "Background"}, {0, nullptr}};

// Created once by PageSizePersist and destroyed by PageSizeCollectionTerm.
SKCabPersist* gPersist = nullptr;

// Nothing is written for a size of zero or less; otherwise CopyCutUTF8 fits the text into size
// bytes.
void PutOut(const std::string& text, char* buffer, int size) {
  if (size > 0) CopyCutUTF8(buffer, (size_t)size, text.c_str());
}

const char* NameOf(SKCab* cab) { return cab ? KCabGetString(cab, "Name") : nullptr; }
bool HasName(SKCab* cab) {
  const char* n = NameOf(cab);
  // An empty name counts as no name, so such an entry is anonymous.
  return n && *n;
}
bool IsSystem(SKCab* cab) { return KCabGetBool(cab, "System", 0) != 0; }

ASInt32 From(SKCab* cab) { return KCabGetInt(cab, "From", 0); }
ASInt32 To(SKCab* cab) { return KCabGetInt(cab, "To", 0); }
// A stored integer Repeat is used as it is; without one, the whole range repeats, computed in 64
// bits: From 2, To 5 gives 4.
ASInt64 Repeat(SKCab* cab) {
  return KCabGetType(cab, "Repeat") == kKCabTypeInt ? KCabGetInt(cab, "Repeat", 0) : (ASInt64)To(cab) - From(cab) + 1;
}

// Any failure while filling the entry destroys it before re-raising, so the caller never gets a
// half-built cabinet; an unnamed entry is flagged KRVLNoExport only when markAnonymous is set.
SKCab* NewEntry(const char* name, const char* type, ASBool markAnonymous) {
  SKCab* cab = KCabNewInner();
  DURING
    KCabPutAtom(cab, "Type", ASAtomFromString(type));
    if (name && *name) KCabPutStringCopy(cab, "Name", name);
    else if (markAnonymous) KCabPutBool(cab, "KRVLNoExport", 1);
    char stamp[50];
    KCabPutStringCopy(cab, "Created", GetAcrobatTimeStamp(stamp, sizeof stamp));
  HANDLER
    KCabDestroy(cab);
    RERAISE();
  END_HANDLER
  return cab;
}

// Every sub-cabinet entry of a collection in key order; the callback must not
// change the collection.
template <class F>
void ForEachEntry(SKCab* collection, F&& f) {
  // Only entries of cabinet type reach f; the thunk turns data back into F* and returns 1 so that
  // enumeration goes on.
  if (!collection) return;
  KCabConstEnum(
      collection,
      [](SKCab* c, const char* key, ASInt32 type, void* data) -> ASBool {
        if (type == kKCabTypeCab) (*static_cast<F*>(data))(KCabGetCab(c, key), key);
        return 1;
      },
      &f);
}

// The last entry that matches, and its key.
template <class F>
SKCab* FindLast(SKCab* collection, ASAtom* key, F&& match) {
  // Every entry is tested, so a later match replaces an earlier one; *key stays ASAtomNull when
  // nothing matches.
  SKCab* found = nullptr;
  ASAtom foundKey = ASAtomNull;
  ForEachEntry(collection, [&](SKCab* entry, const char* k) {
    if (match(entry)) {
      found = entry;
      foundKey = ASAtomFromString(k);
    }
  });
  if (key) *key = foundKey;
  return found;
}

bool NameIs(SKCab* entry, const char* name) {
  const char* n = NameOf(entry);
  // A null name on either side never matches; the comparison is exact and case-sensitive.
  return n && name && std::strcmp(n, name) == 0;
}

// With swapped set, b's height is compared with a's width and b's width with a's height, so an
// entry matches its own turned sheet; a missing side reads as 0.
bool SameBlank(SKCab* a, SKCab* b, bool swapped) {
  double aw = KCabGetNumber(a, "Width", 0), ah = KCabGetNumber(a, "Height", 0);
  double bw = KCabGetNumber(b, swapped ? "Height" : "Width", 0);
  double bh = KCabGetNumber(b, swapped ? "Width" : "Height", 0);
  return std::fabs(aw - bw) < kTolerance && std::fabs(ah - bh) < kTolerance;
}

bool SameBackground(SKCab* a, SKCab* b) {
  // Repeat compares the derived value, so an entry with no Repeat equals one whose Repeat is the
  // length of the range.
  if (From(a) != From(b) || To(a) != To(b) || Repeat(a) != Repeat(b)) return false;
  const char* pa = KCabGetString(a, "DIPath");
  const char* pb = KCabGetString(b, "DIPath");
  // Two missing paths are equal; one missing path never equals a present one.
  if (!pa || !pb) return !pa && !pb;
  return std::strcmp(pa, pb) == 0;
}

bool ContentsEqual(SKCab* a, SKCab* b, bool swapped) {
  if (!a || !b) return false;
  // The kind is taken from a: a background matches only a background; any other a needs a blank b
  // of the same sides.
  if (PageSizeCabIsBackground(a)) return PageSizeCabIsBackground(b) && SameBackground(a, b);
  return PageSizeCabIsBlankPage(b) && SameBlank(a, b, swapped);
}

std::string SizeText(ASFixed width, ASFixed height) {
  char text[kPageSizeTextSize];
  return FormatPageSize2(text, width, height, (ASInt32)CurrentUnits());
}

std::string BlankSizeText(SKCab* cab) {
  return SizeText(FloatToFixed((float)KCabGetNumber(cab, "Width", 0)),
                  FloatToFixed((float)KCabGetNumber(cab, "Height", 0)));
}

// The text after the last separator of any platform.
const char* LeafName(const char* path) {
  const char* leaf = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') leaf = p + 1;
  return leaf;
}

// The message is formatted into a 1000-byte buffer, so the result holds at most 999 bytes;
// signature gives the argument types, "s" for a string and "d" for an int.
template <class... Args>
std::string Formatted(const char* key, const char* fallback, const char* signature, Args... args) {
  char text[kTextSize];
  FormatMessageByKeyUTF8(nullptr, key, fallback, text, sizeof text, signature, args...);
  return text;
}

// A blank sheet shows its size, or "name (size)" when named; the name is cut to 899 bytes to leave
// room for the size. An unnamed background shows the file's leaf name and one-based pages: From 0,
// To 2 gives "a.pdf, page 1 to 3".
std::string ShortText(SKCab* cab) {
  if (PageSizeCabIsBlankPage(cab)) {
    std::string size = BlankSizeText(cab);
    if (!HasName(cab)) return size;
    std::string name = NameOf(cab);
    CutUTF8(name, 899);
    return Formatted("uicustsz.pagenameandsize", "%s (%s)", "ss", name.c_str(), size.c_str());
  }
  if (HasName(cab)) return NameOf(cab);
  const char* path = KCabGetString(cab, "DIPath");
  if (!path || !*path) return "Missing filename!";
  std::string text = LeafName(path);
  text += Formatted("uicustsz.shortpage", ", page %d", "d", (int)From(cab) + 1);
  if (To(cab) != From(cab)) text += Formatted("uicustsz.shortpageto", " to %d", "d", (int)To(cab) + 1);
  return text;
}

std::string LongText(SKCab* cab) {
  if (PageSizeCabIsBlankPage(cab))
    return Formatted("uicustsz.blanksheets", "Blank sheets of %s", "s", BlankSizeText(cab).c_str());
  const char* path = KCabGetString(cab, "DIPath");
  if (!path || !*path) return "Missing filename!";
  int first = From(cab) + 1, last = To(cab) + 1;
  ASInt64 repeat = Repeat(cab);
  std::string tail;
  // Repeat 0 uses each page once, a repeat equal to the range length repeats all of them, and any
  // other count repeats the last ones: From 4, To 9, Repeat 2 gives "pages 5 to 10, the last 2 of
  // them repeated as needed".
  if (repeat == 0)
    tail = Formatted("uicustsz.pagesonce", ", pages %d to %d, each used once", "dd", first, last);
  else if (repeat == (ASInt64)To(cab) - From(cab) + 1)
    tail = Formatted("uicustsz.pagesrepeated", ", pages %d to %d, repeated as needed", "dd", first, last);
  else
    tail = Formatted("uicustsz.pagesrepeatlastn", ", pages %d to %d, the last %d of them repeated as needed", "ddd",
                     first, last, (int)repeat);
  // The path gives way first so that the range stays readable.
  std::string text = Msg("uicustsz.backgroundsfrom");
  CutUTF8(text, kTextSize - 1);
  std::string shownPath = path;
  // room is what the prefix leaves of 999 bytes; the path gets room less the tail (0 when the tail
  // fills it), and the tail is then cut to what is left: a 20-byte prefix and a 60-byte tail leave
  // the path 919 bytes.
  size_t room = kTextSize - 1 - text.size();
  CutUTF8(shownPath, room > tail.size() ? room - tail.size() : 0);
  text += shownPath;
  CutUTF8(tail, kTextSize - 1 - text.size());
  return text + tail;
}

// Only backgrounds get feedback; any other entry gives an empty text.
std::string FeedbackText(SKCab* cab) {
  if (!PageSizeCabIsBackground(cab)) return "";
  STemplateInfo templ{};
  // The path as it is, of any length: the template opens it by itself.
  TemplateInfoSetPath(&templ, KCabGetString(cab, "DIPath"));
  templ.from = From(cab);
  templ.to = To(cab);
  ASInt64 repeat = Repeat(cab);
  // The 64-bit repeat is clamped into 0..0x7FFFFFFF for the template's 32-bit field: -3 becomes 0.
  templ.repeat = repeat < 0 ? 0 : repeat > 0x7FFFFFFF ? 0x7FFFFFFF : (ASInt32)repeat;
  std::string text;
  DURING
    text = Msg(TemplateAllSameSize(&templ, 0) ? "uicustsz.pagessize" : "uicustsz.firstpagesize");
    ASFixedPoint size = TemplatePageSize(&templ, 0, 0);
    // A zero width means the size could not be learned, and so does any error raised while the
    // template is read (see the handler).
    if (size.h == 0) {
      text = Msg("uicustsz.dontknow");
    } else {
      text += SizeText(size.h, size.v);
      if (size.h < size.v) text += Msg("uicustsz.tall");
      else if (size.h > size.v) text += Msg("uicustsz.wide");
      ASInt32 sheets = TemplateMaxPages(&templ);
      // Only counts below 30000 are named, with the singular word for exactly one sheet.
      if (sheets < kFewSheets)
        text += Formatted("uicustsz.maxsheets", "; enough for %d %s", "ds", (int)sheets,
                          Msg(sheets == 1 ? "uicustsz.maxsheetssingle" : "uicustsz.maxsheetsplural"));
    }
  HANDLER
    text = Msg("uicustsz.dontknow");
  END_HANDLER
  return text;
}

// The standard sizes: the ISO ones in whole millimetres as the standards give
// them, the North American ones in points.
struct SStandardSize {
  const char* name;  // lower case, without blanks
  double width;
  double height;
  bool mm;
};
// Ledger is Tabloid turned to landscape, and Statement and halfletter share one size.
const SStandardSize kStandardSizes[] = {
    {"a0", 841, 1189, true},     {"a1", 594, 841, true},      {"a2", 420, 594, true},
    {"a3", 297, 420, true},      {"a4", 210, 297, true},      {"a5", 148, 210, true},
    {"a6", 105, 148, true},      {"a7", 74, 105, true},       {"a8", 52, 74, true},
    {"a9", 37, 52, true},        {"a10", 26, 37, true},       {"b0", 1000, 1414, true},
    {"b1", 707, 1000, true},     {"b2", 500, 707, true},      {"b3", 353, 500, true},
    {"b4", 250, 353, true},      {"b5", 176, 250, true},      {"b6", 125, 176, true},
    {"b7", 88, 125, true},       {"b8", 62, 88, true},        {"b9", 44, 62, true},
    {"b10", 31, 44, true},       {"c0", 917, 1297, true},     {"c1", 648, 917, true},
    {"c2", 458, 648, true},      {"c3", 324, 458, true},      {"c4", 229, 324, true},
    {"c5", 162, 229, true},      {"c6", 114, 162, true},      {"c7", 81, 114, true},
    {"c8", 57, 81, true},        {"c9", 40, 57, true},        {"c10", 28, 40, true},
    {"ra0", 860, 1220, true},    {"ra1", 610, 860, true},     {"ra2", 430, 610, true},
    {"ra3", 305, 430, true},     {"ra4", 215, 305, true},     {"sra0", 900, 1280, true},
    {"sra1", 640, 900, true},    {"sra2", 450, 640, true},    {"sra3", 320, 450, true},
    {"sra4", 225, 320, true},    {"letter", 612, 792, false}, {"legal", 612, 1008, false},
    {"tabloid", 792, 1224, false}, {"ledger", 1224, 792, false}, {"executive", 522, 756, false},
    {"statement", 396, 612, false}, {"halfletter", 396, 612, false},
};

// The name as the table holds names: lower case, blanks left out.
std::string StandardKey(const char* name) {
  // Only ASCII capitals are lowered and only space, tab, CR and LF are dropped: "Half Letter"
  // becomes "halfletter".
  std::string key;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    key += c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
  }
  return key;
}

}  // namespace

// ---- Standard sizes

ASBool PageSizeFromStandardName(const char* name, double* width, double* height) {
  // Millimetre entries are scaled by 72 / 25.4: "A4" gives about 595.28 by 841.89 points. Null
  // outputs are skipped; an unknown or null name returns 0 and leaves them untouched.
  if (!name) return 0;
  const std::string key = StandardKey(name);
  for (const SStandardSize& s : kStandardSizes) {
    if (key != s.name) continue;
    const double scale = s.mm ? kPointsPerMm : 1.0;
    if (width) *width = s.width * scale;
    if (height) *height = s.height * scale;
    return 1;
  }
  return 0;
}

namespace {

// The standard sizes as a user types them, in the order of kStandardSizes.
const char* const kTyped[] = {
    "A0",   "A1",   "A2",   "A3",   "A4",   "A5",   "A6",     "A7",     "A8",       "A9",      "A10",
    "B0",   "B1",   "B2",   "B3",   "B4",   "B5",   "B6",     "B7",     "B8",       "B9",      "B10",
    "C0",   "C1",   "C2",   "C3",   "C4",   "C5",   "C6",     "C7",     "C8",       "C9",      "C10",
    "RA0",  "RA1",  "RA2",  "RA3",  "RA4",  "SRA0", "SRA1",   "SRA2",   "SRA3",     "SRA4",    "Letter",
    "Legal", "Tabloid", "Ledger", "Executive", "Statement", "Half letter"};
// kTyped[i] must name kStandardSizes[i], because PageSizeStandardNameOfSides returns a kTyped
// entry by the table index.
static_assert(sizeof kTyped / sizeof kTyped[0] == sizeof kStandardSizes / sizeof kStandardSizes[0]);

}  // namespace

const char* const* PageSizeStandardNames(ASInt32* count) {
  if (count) *count = (ASInt32)(sizeof kTyped / sizeof kTyped[0]);
  return kTyped;
}

const char* PageSizeStandardNameOfSides(double width, double height, ASBool* mm) {
  // Half letter is Statement's size and is found as it.
  const double w = std::min(width, height), h = std::max(width, height);
  for (size_t i = 0; i < sizeof kStandardSizes / sizeof kStandardSizes[0]; ++i) {
    const SStandardSize& s = kStandardSizes[i];
    const double scale = s.mm ? 1.0 : 1.0 / 72.0;
    const double sw = std::min(s.width, s.height) * scale, sh = std::max(s.width, s.height) * scale;
    if (std::fabs(w - sw) > 0.005 || std::fabs(h - sh) > 0.005) continue;
    if (mm) *mm = s.mm ? 1 : 0;
    return kTyped[i];
  }
  return nullptr;
}

const char* PageSizeStandardNamesText() {
  return "A0-A10, B0-B10, C0-C10, RA0-RA4, SRA0-SRA4, Letter, Legal, Tabloid, Ledger, Executive, Statement, "
         "Half letter";
}

// ---- Entries

SKCab* NewPageSizeCabBlankPoints(const char* name, double width, double height, ASBool markAnonymous) {
  // Sides are stored in points exactly as given; a failure destroys the new entry before
  // re-raising.
  SKCab* cab = NewEntry(name, "Blank", markAnonymous);
  DURING
    KCabPutDouble(cab, "Width", width);
    KCabPutDouble(cab, "Height", height);
  HANDLER
    KCabDestroy(cab);
    RERAISE();
  END_HANDLER
  return cab;
}

SKCab* NewPageSizeCabBlankInches(const char* name, double width, double height, ASBool markAnonymous) {
  // One inch is 72 points: 8.5 by 11 inches becomes 612 by 792.
  return NewPageSizeCabBlankPoints(name, width * kPointsPerInch, height * kPointsPerInch, markAnonymous);
}

SKCab* NewPageSizeCabBlankMm(const char* name, double width, double height, ASBool markAnonymous) {
  // One millimetre is 72 / 25.4 points: 210 mm is about 595.28.
  return NewPageSizeCabBlankPoints(name, width * kPointsPerMm, height * kPointsPerMm, markAnonymous);
}

// The long arguments are narrowed to 32 bits; a stored Repeat means the entry never falls back to
// repeating its whole range.
SKCab* NewPageSizeBackground(const char* name, const char* diPath, long from, long to, long repeat,
                             ASBool markAnonymous) {
  SKCab* cab = NewEntry(name, "Background", markAnonymous);
  DURING
    KCabPutStringCopy(cab, "DIPath", diPath);
    KCabPutInt(cab, "From", (ASInt32)from);
    KCabPutInt(cab, "To", (ASInt32)to);
    KCabPutInt(cab, "Repeat", (ASInt32)repeat);
  HANDLER
    KCabDestroy(cab);
    RERAISE();
  END_HANDLER
  return cab;
}

// Uses the same KRVLNoExport flag that NewEntry puts on unnamed entries.
void PageSizeCabSetNoSave(SKCab* cab, ASBool on) {
  if (!cab) return;
  if (on) KCabPutBool(cab, "KRVLNoExport", 1);
  else KCabRemove(cab, "KRVLNoExport");
}

ASInt32 PageSizeCabGetType(SKCab* cab) {
  // A null entry gives -1, which matches neither kind.
  if (!cab) return -1;
  return KCabEkAtomToEnumTable(KCabGetAtom(cab, "Type", ASAtomNull), kTypeWords);
}

ASBool PageSizeCabIsBlankPage(SKCab* cab) { return PageSizeCabGetType(cab) == kPageSizeBlank; }

ASBool PageSizeCabGetBlankSize(SKCab* cab, double* width, double* height) {
  // Only a blank entry with both sides stored as numbers succeeds; otherwise 0 is returned and the
  // outputs are left alone.
  if (!PageSizeCabIsBlankPage(cab) || !KCabHasNumber(cab, "Width") || !KCabHasNumber(cab, "Height")) return 0;
  if (width) *width = KCabGetNumber(cab, "Width", 0);
  if (height) *height = KCabGetNumber(cab, "Height", 0);
  return 1;
}
ASBool PageSizeCabIsBackground(SKCab* cab) { return PageSizeCabGetType(cab) == kPageSizeBackground; }
const char* PageSizeCabGetName(SKCab* cab) { return NameOf(cab); }
ASBool PageSizeCabIsAnon(SKCab* cab) { return !HasName(cab); }

// a must have a non-empty name, and b's name must equal it byte for byte.
ASBool PageSizeCabNameEqual(SKCab* a, SKCab* b) { return a && b && HasName(a) && NameIs(b, NameOf(a)); }

ASBool PageSizeCabContentsEqual(SKCab* a, SKCab* b) { return ContentsEqual(a, b, false); }
ASBool PageSizeCabContentsEqualSwapped(SKCab* a, SKCab* b) { return ContentsEqual(a, b, true); }

// ---- Collections

SKCab* PageSizeCollectionFindCabByName(SKCab* collection, const char* name, ASAtom* key) {
  // With duplicate names, the last entry in key order is found.
  return FindLast(collection, key, [&](SKCab* e) { return NameIs(e, name); });
}

SKCab* PageSizeCollectionFindByContents(SKCab* collection, SKCab* sample, ASBool anonymousOnly, ASAtom* key) {
  // With anonymousOnly set, named entries are passed over; sides are compared unturned.
  return FindLast(collection, key, [&](SKCab* e) {
    return (!anonymousOnly || !HasName(e)) && PageSizeCabContentsEqual(e, sample);
  });
}

ASBool PageSizeCollectionNameIsSystem(SKCab* collection, const char* name) {
  if (!name) return 0;
  SKCab* entry = PageSizeCollectionFindCabByName(collection, name, nullptr);
  return entry && IsSystem(entry);
}

// Refuses a null argument, an entry that already has a parent cabinet, and replacing a System
// entry of the same name. Only the last entry of that name is removed before the new one is added
// under a fresh key.
ASBool PageSizeCollectionAddOrReplace(SKCab* collection, SKCab* cab) {
  if (!collection || !cab) return 0;
  ASAtom parentKey;
  if (KCabParentKey(cab, &parentKey)) return 0;  // it belongs to another cabinet: taking it would fail
  if (HasName(cab)) {
    ASAtom key;
    if (SKCab* old = PageSizeCollectionFindCabByName(collection, NameOf(cab), &key)) {
      if (IsSystem(old)) return 0;
      KCabRemove(collection, ASAtomGetString(key));
    }
  }
  KCabPutCabAnon(collection, cab);
  return 1;
}

ASBool PageSizeCollectionDeleteByName(SKCab* collection, const char* name) {
  ASAtom key;
  // System entries are never deleted; the last deletable entry of that name goes.
  SKCab* entry = FindLast(collection, &key, [&](SKCab* e) { return NameIs(e, name) && !IsSystem(e); });
  if (!entry) return 0;
  KCabRemove(collection, ASAtomGetString(key));
  return 1;
}

ASBool PageSizeCollectionDeleteAnonByContents(SKCab* collection, SKCab* sample) {
  ASAtom key;
  // Only an unnamed, non-System entry with the sample's contents is removed, the last one found.
  SKCab* entry = FindLast(collection, &key, [&](SKCab* e) {
    return !HasName(e) && !IsSystem(e) && PageSizeCabContentsEqual(e, sample);
  });
  if (!entry) return 0;
  KCabRemove(collection, ASAtomGetString(key));
  return 1;
}

void PageSizeCollAppendAsSystem(SKCab* source, SKCab* target) {
  // Unnamed entries are skipped, and so are names target already holds, including copies added
  // earlier in this pass, so the first of a name wins. Copies are marked System; source is left
  // unchanged.
  if (!source || !target || source == target) return;
  ForEachEntry(source, [&](SKCab* entry, const char*) {
    if (!HasName(entry) || PageSizeCollectionFindCabByName(target, NameOf(entry), nullptr)) return;
    SKCab* copy = KCabDup(entry);
    KCabPutBool(copy, "System", 1);
    KCabPutCabAnon(target, copy);
  });
}

void PageSizeCollCopyNamedNonSystem(SKCab* source, SKCab* target) {
  if (!source || !target || source == target) return;
  ForEachEntry(source, [&](SKCab* entry, const char*) {
    // Only user-named, non-System entries are copied; this is the set
    // SaveSystemDefaultPageSizeCollection writes.
    if (HasName(entry) && !IsSystem(entry)) KCabPutCabAnon(target, KCabDup(entry));
  });
}

// Neither argument is checked for null.
void PageSizeCollectionAddBuiltin(SKCab* collection, SKCab* cab) {
  KCabPutBool(cab, "System", 1);
  KCabPutCabAnon(collection, cab);
}

SKCab* NewPageSizeCollectionDefault() {
  SKCab* collection = KCabNewInner();
  DURING
    const bool large = SupportsAcrobat4PageSizes();
    if (large) PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankInches("Acrobat 3.0 Maximum", 45, 45, 0));
    double maximum = large ? 200 : 45;
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankInches("Maximum", maximum, maximum, 0));
    PageSizeCollectionAddBuiltin(collection,
                                 NewPageSizeCabBlankInches(Msg("uicustsz.sizeelevenbyseventeen"), 11, 17, 0));
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankInches(Msg("uicustsz.sizeuslegal"), 8.5, 14, 0));
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankInches(Msg("uicustsz.sizehalfusletter"), 5.5, 8.5, 0));
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankInches(Msg("uicustsz.sizeusletter"), 8.5, 11, 0));
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankMm("a5", 148, 210, 0));
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankMm("a4", 210, 297, 0));
    PageSizeCollectionAddBuiltin(collection, NewPageSizeCabBlankMm("a3", 297, 420, 0));
  // An error from any entry destroys the whole collection, the entries already added with it.
  HANDLER
    KCabDestroy(collection);
    RERAISE();
  END_HANDLER
  return collection;
}

// ---- The plug-in's collection

SKCabPersist* PageSizePersist() {
  // Built once, writing to the writeable directory with auto-commit; if setup fails the half-built
  // object is destroyed, so the next call tries again.
  if (!gPersist) {
    SKCabPersist* p = NewKCabPersist(kSetting);
    DURING
      KCabPersistSetWriteableDirectory(p);
      KCabPersistSetAutoCommitMode(p, 1);
    HANDLER
      DestroyKCabPersist(p, 0);
      RERAISE();
    END_HANDLER
    gPersist = p;
  }
  return gPersist;
}

SKCab* GetSystemDefaultPageSizeCollection() {
  if (gSystemDefaultPageSizeCollection) return gSystemDefaultPageSizeCollection;
  SKCab* user = nullptr;
  SKCab* xtra = nullptr;
  SKCab* sys = nullptr;
  DURING
    user = KCabPersistGetCabRead(PageSizePersist(), kSizesKey);
    xtra = ReadKCabFromXMLDirectorySearch("pagesize.xtra", kSizesKey);
    sys = ReadKCabFromXMLDirectorySearch("pagesize.sys", kSizesKey);
    // Without saved sizes the merge starts from an empty collection.
    if (!user) user = KCabNewInner();
    // Appending skips names already there: a size the user saved under a
    // system name keeps that name.
    PageSizeCollAppendAsSystem(xtra, user);
    // pagesize.sys, or the built-in defaults when it cannot be read, is appended last, so user
    // names win over pagesize.xtra and both over it.
    if (!sys) sys = NewPageSizeCollectionDefault();
    PageSizeCollAppendAsSystem(sys, user);
  // Everything read so far is freed and the global stays null, so a later call starts over.
  HANDLER
    if (user) KCabDestroy(user);
    if (xtra) KCabDestroy(xtra);
    if (sys) KCabDestroy(sys);
    RERAISE();
  END_HANDLER
  if (xtra) KCabDestroy(xtra);
  // sys is never null here, since the defaults replace it when no file was read.
  KCabDestroy(sys);
  gSystemDefaultPageSizeCollection = user;
  return user;
}

void SaveSystemDefaultPageSizeCollection() {
  // Nothing is written while the collection has not been built.
  if (!gSystemDefaultPageSizeCollection) return;
  SKCabPersist* p = PageSizePersist();
  SKCab* sizes = KCabPersistStartCabWrite(p, kSizesKey);
  DURING
    KCabPersistMakeWritableEmpty(sizes);
    PageSizeCollCopyNamedNonSystem(gSystemDefaultPageSizeCollection, sizes);
  HANDLER
    KCabPersistEndDiscardCabWrite(p, kSizesKey, sizes);
    RERAISE();
  END_HANDLER
  KCabPersistEndStoreCabWrite(p, kSizesKey, sizes);
}

void PageSizeCollectionTerm() {
  // Frees the collection before the persistence object; both are cleared so that later calls
  // rebuild them.
  if (gSystemDefaultPageSizeCollection) KCabDestroy(gSystemDefaultPageSizeCollection);
  gSystemDefaultPageSizeCollection = nullptr;
  if (gPersist) DestroyKCabPersist(gPersist, 0);
  gPersist = nullptr;
}

// ---- Texts

void PageSizeCabShortFormat(SKCab* cab, char* buffer, int size) {
  // A null entry writes an empty text; otherwise the text is cut to 999 bytes and then to size.
  if (!buffer || size <= 0) return;
  std::string text = cab ? ShortText(cab) : std::string();
  CutUTF8(text, kTextSize - 1);
  PutOut(text, buffer, size);
}

void PageSizeCabLongFormat(SKCab* cab, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // LongText already keeps within 999 bytes, so only the buffer size cuts it further.
  PutOut(cab ? LongText(cab) : std::string(), buffer, size);
}

void PageSizeCabFeedbackFormat(SKCab* cab, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // A null entry or one that is not a background writes an empty text.
  std::string text = cab ? FeedbackText(cab) : std::string();
  CutUTF8(text, kTextSize - 1);
  PutOut(text, buffer, size);
}

// The page-size collection: entries and their comparisons, adding, replacing
// and deleting around the system entries, loading from the store and the two
// supplied files, saving only the user's named sizes, and the texts for
// lists, summaries and the feedback line.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdint>
#include <string>
#include <vector>

#include "pdftools/PageTemplate.h"
#include "fixtures/Fixtures.h"
#include "foundation/KCab.h"
#include "foundation/KCabPersist.h"
#include "foundation/MessageTable.h"
#include "host/AS.h"
#include "host/ASExtension.h"
#include "host/AV.h"
#include "pdftools/PageSizes.h"
#include "pdftools/PageUnits.h"
#include "support/EnglishMessages.h"
#include "support/MessageCapture.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

// Looks a message up by key in the system table that SetUpTestSuite loads, so each expected text
// below is built from the same wording the code under test reads, not from hard-coded copies.
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }

std::string Short(SKCab* cab, int size = 1000) {
  // The buffer is pre-filled with 'X' and is size bytes long; c_str() then cuts the result at the
  // first NUL the formatter wrote. A missing terminator therefore shows as trailing X's rather
  // than reading past the string.
  std::string out((size_t)size, 'X');
  PageSizeCabShortFormat(cab, out.data(), size);
  return out.c_str();
}
std::string Long(SKCab* cab) {
  char out[1000];
  // A fixed 1000-byte buffer; LongTexts expects a shortened result of 999 characters, which is
  // this buffer less its terminator.
  PageSizeCabLongFormat(cab, out, sizeof out);
  return out;
}
std::string Feedback(SKCab* cab) {
  char out[1000];
  // The same 1000-byte buffer for the feedback line. Blank entries are expected to yield an empty
  // string here.
  PageSizeCabFeedbackFormat(cab, out, sizeof out);
  return out;
}

// The entries of a collection as "name" or "name*" for system entries.
std::vector<std::string> Names(SKCab* collection) {
  std::vector<std::string> out;
  // The callback is a captureless lambda, so it converts to the plain function pointer
  // KCabConstEnum takes; the output vector travels through the data pointer. It returns 1 for each
  // entry, and the tests expect every entry listed in collection order.
  KCabConstEnum(
      collection,
      [](SKCab* c, const char* key, ASInt32, void* data) -> ASBool {
        SKCab* e = KCabGetCab(c, key);
        const char* n = PageSizeCabGetName(e);
        // Entries without a name, including those made with an empty name, are listed as "(anon)".
        std::string s = n ? n : "(anon)";
        // The "System" flag defaults to 0 when absent, so only entries added as built-in or
        // supplied as system get the star.
        if (KCabGetBool(e, "System", 0)) s += "*";
        static_cast<std::vector<std::string>*>(data)->push_back(s);
        return 1;
      },
      &out);
  return out;
}

class PageSizes : public ::testing::Test {
 protected:
  // Messages are loaded once for the whole suite; every Msg() call and every expected text depends
  // on them.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadEnglishMessages()); }
  void SetUp() override {
    // Each test gets an empty temporary preferences folder, so stored and supplied page-size files
    // from one test never reach another.
    ASHostSetPreferencesFolder(prefs.path().c_str());
    ASHostVersionSet(9, 0);
    // The host version is read once and cached, so it must be forgotten after each change.
    // BuiltInSizesFollowTheHost repeats this pair before reloading, and the 9.0 version selects
    // the large-page built-in list.
    Util1ForgetHostVersion();
    // Page units 0 are points. ShortTexts switches to 1 for inches and must switch back.
    AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{0}));  // points
    // Drops any collection loaded earlier, so the first GetSystemDefaultPageSizeCollection in a
    // test loads fresh from this test's folder.
    PageSizeCollectionTerm();
  }
  void TearDown() override {
    // The collection and template cache are dropped and the preferences folder cleared here,
    // before the TempDir members are destroyed after TearDown returns.
    PageSizeCollectionTerm();
    TemplateCacheTerm();
    ASHostVersionSet(9, 0);
    Util1ForgetHostVersion();
    ASHostSetPreferencesFolder(nullptr);
  }

  // A supplied file in the user's settings folder, "Sizes" holding sizes.
  static void Supply(const char* setting, std::initializer_list<SKCab*> sizes) {
    // Writes a "Sizes" cabinet under the given setting name into the writeable directory, which is
    // the test's preferences folder. It is emptied first so an earlier Supply for the same name
    // leaves nothing behind. Each size is added anonymously, handing it to the written cabinet, so
    // callers never destroy them.
    SKCabPersist* p = NewKCabPersist(setting);
    KCabPersistSetWriteableDirectory(p);
    SKCab* copy = KCabPersistStartCabWrite(p, "Sizes");
    KCabPersistMakeWritableEmpty(copy);
    for (SKCab* s : sizes) KCabPutCabAnon(copy, s);
    KCabPersistEndStoreCabWrite(p, "Sizes", copy);
    DestroyKCabPersist(p, 1);
  }
  static std::vector<std::string> StoredNames() {
    // Reads back what SaveSystemDefaultPageSizeCollection stored under "pagesize". If nothing was
    // stored the read gives null and the list is empty. The read cabinet is destroyed once its
    // names have been copied.
    SKCabPersist* p = NewKCabPersist("pagesize");
    KCabPersistSetWriteableDirectory(p);
    SKCab* sizes = KCabPersistGetCabRead(p, "Sizes");
    DestroyKCabPersist(p, 0);
    std::vector<std::string> names = sizes ? Names(sizes) : std::vector<std::string>{};
    if (sizes) KCabDestroy(sizes);
    return names;
  }

  // prefs backs the preferences folder set in SetUp; dir holds the PDF files the feedback test
  // writes.
  TempDir prefs;
  TempDir dir;
};

// The built-in sizes on a host that supports large pages, in order.
std::vector<std::string> BuiltIn() {
  // Three names come from the message table and every entry is starred as a system entry. On a 3.0
  // host the first entry is absent, as BuiltInSizesFollowTheHost checks.
  return {"Acrobat 3.0 Maximum*",
          "Maximum*",
          Msg("uicustsz.sizeelevenbyseventeen") + "*",
          Msg("uicustsz.sizeuslegal") + "*",
          Msg("uicustsz.sizehalfusletter") + "*",
          Msg("uicustsz.sizeusletter") + "*",
          "a5*",
          "a4*",
          "a3*"};
}

// ---- Entries

TEST_F(PageSizes, NewEntriesCarryTheirKeys) {
  // 210 mm x 72/25.4 = 595.2756 pt and 297 mm gives 841.8898 pt. The final 1 asks for the no-save
  // mark, but this entry has a name and is not marked.
  SKCab* a4 = NewPageSizeCabBlankMm("A4", 210, 297, 1);
  EXPECT_NEAR(595.2756, KCabGetDouble(a4, "Width", 0), 1e-4);
  EXPECT_NEAR(841.8898, KCabGetDouble(a4, "Height", 0), 1e-4);
  EXPECT_STREQ("A4", PageSizeCabGetName(a4));
  EXPECT_FALSE(KCabKnown(a4, "KRVLNoExport")) << "a named size is not marked";
  // rfind with position 0 only tests whether the string begins with "D:", so the creation stamp
  // must start with that prefix.
  EXPECT_EQ(0, std::string(KCabGetString(a4, "Created")).rfind("D:", 0));
  EXPECT_TRUE(PageSizeCabIsBlankPage(a4));

  // An empty name counts as anonymous, and with the final 1 an anonymous entry gets the no-save
  // mark. Its width is 8.5 in x 72 = 612 pt.
  SKCab* anon = NewPageSizeCabBlankInches("", 8.5, 11, 1);
  EXPECT_DOUBLE_EQ(612, KCabGetDouble(anon, "Width", 0));
  EXPECT_TRUE(PageSizeCabIsAnon(anon));
  EXPECT_TRUE(KCabGetBool(anon, "KRVLNoExport", 0));
  // Clearing the mark removes the key entirely rather than storing false.
  PageSizeCabSetNoSave(anon, 0);
  EXPECT_FALSE(KCabKnown(anon, "KRVLNoExport"));
  SKCab* unmarked = NewPageSizeCabBlankPoints(nullptr, 10, 10, 0);
  EXPECT_FALSE(KCabKnown(unmarked, "KRVLNoExport"));

  // Arguments are name, path, first page, last page, repeat count and the no-save flag; the path,
  // last page and repeat are stored under DIPath, To and Repeat.
  SKCab* bg = NewPageSizeBackground(nullptr, "/Jobs/form.pdf", 1, 3, 2, 1);
  EXPECT_EQ(kPageSizeBackground, PageSizeCabGetType(bg));
  EXPECT_STREQ("/Jobs/form.pdf", KCabGetString(bg, "DIPath"));
  EXPECT_EQ(3, KCabGetInt(bg, "To", 0));
  EXPECT_EQ(2, KCabGetInt(bg, "Repeat", 0));

  // Overwriting Type with an atom the code does not know shows how unknown types are read.
  KCabPutAtom(bg, "Type", ASAtomFromString("Hologram"));
  EXPECT_EQ(kPageSizeBlank, PageSizeCabGetType(bg)) << "an unknown type counts as blank";
  // A null entry gives -1, which is neither of the two known types.
  EXPECT_EQ(-1, PageSizeCabGetType(nullptr));
  for (SKCab* c : {a4, anon, unmarked, bg}) KCabDestroy(c);
}

// equal is the expected result of PageSizeCabContentsEqual; swapped is the expected result of the
// variant that also accepts width and height exchanged.
struct EqualCase {
  const char* name;
  SKCab* a;
  SKCab* b;
  bool equal;
  bool swapped;
};

TEST_F(PageSizes, ContentsComparisons) {
  auto blank = [](double w, double h) { return NewPageSizeCabBlankPoints("x", w, h, 0); };
  // A negative repeat removes the key, leaving the default of the whole range; a null path removes
  // DIPath. This lets cases compare a missing key against an explicit value.
  auto bg = [](const char* path, long from, long to, long repeat) {
    SKCab* c = NewPageSizeBackground(nullptr, path, from, to, repeat, 0);
    if (repeat < 0) KCabRemove(c, "Repeat");  // the default: all of the range
    if (!path) KCabRemove(c, "DIPath");
    return c;
  };
  // Tolerance: 595.276 against 595.2765 (0.0005 apart) matches, but 595.276 against 595.277 (0.001
  // apart) does not. Over pages 0 to 3, four pages, Repeat 4 equals the default, while Repeat 1
  // does not.
  std::vector<EqualCase> cases = {
      {"within a thousandth", blank(595.276, 841.89), blank(595.2765, 841.8899), true, false},
      {"a thousandth apart", blank(595.276, 841.89), blank(595.277, 841.89), false, false},
      {"turned", blank(595, 842), blank(842, 595), false, true},
      {"square", blank(500, 500), blank(500, 500), true, true},
      {"blank and background", blank(500, 500), bg("/a.pdf", 0, 0, 1), false, false},
      {"same background", bg("/a.pdf", 0, 3, 4), bg("/a.pdf", 0, 3, -1), true, true},
      {"other repeat", bg("/a.pdf", 0, 3, 1), bg("/a.pdf", 0, 3, -1), false, false},
      {"other file", bg("/a.pdf", 0, 3, 1), bg("/b.pdf", 0, 3, 1), false, false},
      {"both without a file", bg(nullptr, 0, 3, 1), bg(nullptr, 0, 3, 1), true, true},
      {"one without a file", bg(nullptr, 0, 3, 1), bg("/a.pdf", 0, 3, 1), false, false},
  };
  for (const EqualCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The functions return ASBool, which is cast so EXPECT_EQ compares like types.
    EXPECT_EQ(c.equal, (bool)PageSizeCabContentsEqual(c.a, c.b));
    EXPECT_EQ(c.swapped, (bool)PageSizeCabContentsEqualSwapped(c.a, c.b));
    KCabDestroy(c.a);
    KCabDestroy(c.b);
  }
  SKCab* a = blank(1, 1);
  EXPECT_FALSE(PageSizeCabContentsEqual(a, nullptr));
  EXPECT_FALSE(PageSizeCabNameEqual(a, nullptr));
  SKCab* anon = NewPageSizeCabBlankPoints(nullptr, 1, 1, 0);
  // An entry without a name never matches by name, even against itself.
  EXPECT_FALSE(PageSizeCabNameEqual(anon, anon)) << "no name, no match";
  EXPECT_FALSE(PageSizeCabNameEqual(a, anon));
  EXPECT_TRUE(PageSizeCabNameEqual(a, a));
  KCabDestroy(a);
  KCabDestroy(anon);
}

// ---- Collections

TEST_F(PageSizes, SystemEntriesAreNeverReplacedOrDeleted) {
  // AddBuiltin marks the entry as system; the collection owns it from here, as it does each entry
  // added successfully below.
  SKCab* coll = KCabNewInner();
  PageSizeCollectionAddBuiltin(coll, NewPageSizeCabBlankMm("a4", 210, 297, 0));
  SKCab* mine = NewPageSizeCabBlankPoints("a4", 1, 1, 0);
  EXPECT_FALSE(PageSizeCollectionAddOrReplace(coll, mine)) << "the name belongs to a system size";
  EXPECT_TRUE(PageSizeCollectionNameIsSystem(coll, "a4"));
  EXPECT_FALSE(PageSizeCollectionNameIsSystem(coll, nullptr));
  EXPECT_FALSE(PageSizeCollectionDeleteByName(coll, "a4"));
  KCabDestroy(mine);  // refused: still the caller's

  ASSERT_TRUE(PageSizeCollectionAddOrReplace(coll, NewPageSizeCabBlankPoints("Card", 100, 200, 0)));
  // Anonymous entries can always be added; there is no name to clash with.
  ASSERT_TRUE(PageSizeCollectionAddOrReplace(coll, NewPageSizeCabBlankPoints(nullptr, 300, 400, 1)));
  // A second Card with the same name replaces the first: the list below shows a single Card, with
  // the new width of 110.
  ASSERT_TRUE(PageSizeCollectionAddOrReplace(coll, NewPageSizeCabBlankPoints("Card", 110, 210, 0)));
  EXPECT_EQ((std::vector<std::string>{"a4*", "Card", "(anon)"}), Names(coll))
      << "the old Card is replaced, the new one under the first free number";
  ASAtom key = ASAtomNull;
  // Besides returning the entry, the lookup writes its key in the collection, which reaches the
  // same cabinet through KCabGetCab.
  SKCab* card = PageSizeCollectionFindCabByName(coll, "Card", &key);
  ASSERT_NE(nullptr, card);
  EXPECT_DOUBLE_EQ(110, KCabGetDouble(card, "Width", 0));
  EXPECT_EQ(card, KCabGetCab(coll, ASAtomGetString(key)));

  SKCab* sample = NewPageSizeCabBlankPoints("other name", 300, 400, 0);
  // The search ignores the sample's name. With the third argument 1 it considers only anonymous
  // entries, and 300 x 400 matches the anonymous one.
  EXPECT_NE(nullptr, PageSizeCollectionFindByContents(coll, sample, 1, nullptr));
  KCabPutDouble(sample, "Width", 110);
  KCabPutDouble(sample, "Height", 210);
  // With 0 any entry is considered, so 110 x 210 finds the named Card; with 1 it does not.
  EXPECT_EQ(card, PageSizeCollectionFindByContents(coll, sample, 0, nullptr));
  EXPECT_EQ(nullptr, PageSizeCollectionFindByContents(coll, sample, 1, nullptr)) << "Card has a name";
  // Only named Card has these contents, so deleting by contents among anonymous entries finds
  // nothing.
  EXPECT_FALSE(PageSizeCollectionDeleteAnonByContents(coll, sample));
  KCabPutDouble(sample, "Width", 300);
  KCabPutDouble(sample, "Height", 400);
  // Now the anonymous 300 x 400 entry matches and is removed, leaving Card and a4.
  EXPECT_TRUE(PageSizeCollectionDeleteAnonByContents(coll, sample));
  EXPECT_TRUE(PageSizeCollectionDeleteByName(coll, "Card"));
  // A second delete finds no Card and reports false.
  EXPECT_FALSE(PageSizeCollectionDeleteByName(coll, "Card"));
  EXPECT_EQ((std::vector<std::string>{"a4*"}), Names(coll));

  // A cabinet that already sits elsewhere is refused, not torn out of it.
  SKCab* other = KCabNewInner();
  SKCab* held = NewPageSizeCabBlankPoints("Held", 1, 1, 0);
  KCabPutCab(other, "x", held);
  EXPECT_FALSE(PageSizeCollectionAddOrReplace(coll, held));
  EXPECT_EQ(held, KCabGetCab(other, "x"));
  KCabDestroy(other);
  // sample was only used as a search pattern and never added, so the test still owns it.
  KCabDestroy(sample);
  KCabDestroy(coll);
}

TEST_F(PageSizes, AppendingAndCopyingBetweenCollections) {
  SKCab* source = KCabNewInner();
  // source mixes a named entry, an anonymous one, another named one, a string that is not an entry
  // and a built-in; target already holds its own Card.
  KCabPutCabAnon(source, NewPageSizeCabBlankPoints("Card", 1, 1, 0));
  KCabPutCabAnon(source, NewPageSizeCabBlankPoints(nullptr, 2, 2, 1));
  KCabPutCabAnon(source, NewPageSizeCabBlankPoints("Poster", 3, 3, 0));
  KCabPutStringCopy(source, "note", "not an entry");
  PageSizeCollectionAddBuiltin(source, NewPageSizeCabBlankPoints("Sys", 4, 4, 0));
  SKCab* target = KCabNewInner();
  KCabPutCabAnon(target, NewPageSizeCabBlankPoints("Card", 9, 9, 0));
  // Appending skips anonymous entries, the non-cabinet "note" and Card, whose name target already
  // has. Poster and Sys arrive marked as system.
  PageSizeCollAppendAsSystem(source, target);
  EXPECT_EQ((std::vector<std::string>{"Card", "Poster*", "Sys*"}), Names(target));
  SKCab* copied = KCabNewInner();
  // Copying takes only named, non-system entries: Card and Poster, without the anonymous entry,
  // Sys or the note.
  PageSizeCollCopyNamedNonSystem(source, copied);
  EXPECT_EQ((std::vector<std::string>{"Card", "Poster"}), Names(copied));
  for (SKCab* c : {source, target, copied}) KCabDestroy(c);
}

// ---- Standard sizes

// Each standard name gives its size exactly: the ISO sizes from their whole
// millimetres, the North American ones in points; in any letter case and
// with blanks anywhere.
TEST(StandardPageSizes, NamesGiveTheirExactSizes) {
  // Points per millimetre. EXPECT_DOUBLE_EQ allows only a few units in the last place, so ISO
  // sizes must come out as whole millimetres times this factor.
  constexpr double mm = 72.0 / 25.4;
  struct Case {
    const char* name;
    double width, height;
  } cases[] = {
      {"A0", 841 * mm, 1189 * mm},   {"A4", 210 * mm, 297 * mm},    {"a10", 26 * mm, 37 * mm},
      {"B0", 1000 * mm, 1414 * mm},  {"B5", 176 * mm, 250 * mm},    {"b10", 31 * mm, 44 * mm},
      {"C0", 917 * mm, 1297 * mm},   {"C4", 229 * mm, 324 * mm},    {"C10", 28 * mm, 40 * mm},
      {"RA0", 860 * mm, 1220 * mm},  {"RA4", 215 * mm, 305 * mm},   {"SRA0", 900 * mm, 1280 * mm},
      {"SRA3", 320 * mm, 450 * mm},  {"sra3", 320 * mm, 450 * mm},  {"SRA4", 225 * mm, 320 * mm},
      {"Letter", 612, 792},          {"LETTER", 612, 792},          {"Legal", 612, 1008},
      {"Tabloid", 792, 1224},        {"Ledger", 1224, 792},         {"Executive", 522, 756},
      {"Statement", 396, 612},       {"Half letter", 396, 612},     {"HalfLetter", 396, 612},
      {" sra 3 ", 320 * mm, 450 * mm},
  };
  for (const Case& c : cases) {
    double w = 0, h = 0;
    ASSERT_TRUE(PageSizeFromStandardName(c.name, &w, &h)) << c.name;
    EXPECT_DOUBLE_EQ(c.width, w) << c.name;
    EXPECT_DOUBLE_EQ(c.height, h) << c.name;
  }
}

// Names beyond the families, and texts that only begin or end as one, are
// none; the sizes asked for stay as they were.
TEST(StandardPageSizes, OtherNamesAreNone) {
  // Names beyond a family's range (A11, RA5, SRA5), bare letters or digits, prefixes of longer
  // texts, "A00" and a name followed by non-ASCII bytes all fail.
  for (const char* name : {"A11", "B11", "C11", "RA5", "SRA5", "A", "4", "A4 landscape", "A4x", "US letter",
                           "Letters", "A-4", "", "A00", "A4\xc2\xa0"}) {
    // Starting the sides at -1 shows that a failed lookup never writes them.
    double w = -1, h = -1;
    EXPECT_FALSE(PageSizeFromStandardName(name, &w, &h)) << name;
    EXPECT_EQ(-1, w) << name;
    EXPECT_EQ(-1, h) << name;
  }
  // A null name fails; null outputs are allowed and only the answer is returned.
  EXPECT_FALSE(PageSizeFromStandardName(nullptr, nullptr, nullptr));
  EXPECT_TRUE(PageSizeFromStandardName("A4", nullptr, nullptr)) << "the sizes may go unasked";
}

// The text that lists the names names what reads: each family's first and
// last, and every name it gives whole.
// Sides in a family's own unit name the size, in either order: what a
// page size typed without a unit is checked against. Points are no unit of
// any family, so Letter in points is none.
TEST(StandardPageSizes, SidesInTheirOwnUnitNameTheSize) {
  struct Case {
    double w, h;
    const char* name;  // null: none
    // mm is the expected unit flag: 1 for millimetre families, 0 for the inch-based North American
    // sizes.
    ASBool mm;
  };
  // 5.5 x 8.5 in gives "Statement", not "Half letter", though both name that size. 210 x 296
  // misses A4 by a millimetre and fails, and 612 x 792 fails because points are no family's unit.
  const Case cases[] = {{210, 297, "A4", 1},      {297, 210, "A4", 1},     {450, 320, "SRA3", 1},
                        {8.5, 11, "Letter", 0},   {11, 8.5, "Letter", 0},  {8.5, 14, "Legal", 0},
                        {11, 17, "Tabloid", 0},   {5.5, 8.5, "Statement", 0}, {612, 792, nullptr, 0},
                        {210, 296, nullptr, 0},   {85, 55, nullptr, 0}};
  for (const Case& c : cases) {
    // 7 is neither 0 nor 1, so a found name that left the flag unwritten would fail the check
    // below.
    ASBool mm = 7;
    const char* name = PageSizeStandardNameOfSides(c.w, c.h, &mm);
    if (!c.name) {
      EXPECT_EQ(nullptr, name) << c.w << " x " << c.h;
      continue;
    }
    ASSERT_NE(nullptr, name) << c.w << " x " << c.h;
    EXPECT_STREQ(c.name, name);
    EXPECT_EQ(c.mm, mm) << c.name;
    // The name reads back as the size it was found by.
    EXPECT_TRUE(PageSizeFromStandardName(name, nullptr, nullptr)) << name;
  }
}

TEST(StandardPageSizes, TheListedNamesRead) {
  // The full list is fixed here; the loop below then checks that each name it gives reads back as
  // a size.
  std::string text = PageSizeStandardNamesText();
  EXPECT_EQ("A0-A10, B0-B10, C0-C10, RA0-RA4, SRA0-SRA4, Letter, Legal, Tabloid, Ledger, Executive, Statement, "
            "Half letter",
            text);
  size_t from = 0;
  // Items are split on ", ". For a range such as "A0-A10", both "A0" and "A10" are looked up.
  // After the last item, end equals the text's size, so from passes the end and the loop stops.
  while (from < text.size()) {
    size_t end = text.find(", ", from);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(from, end - from);
    const size_t dash = item.find('-');
    for (const std::string& name : dash == std::string::npos
                                       ? std::vector<std::string>{item}
                                       : std::vector<std::string>{item.substr(0, dash), item.substr(dash + 1)})
      EXPECT_TRUE(PageSizeFromStandardName(name.c_str(), nullptr, nullptr)) << name;
    from = end + 2;
  }
}

// ---- The plug-in's collection

TEST_F(PageSizes, BuiltInSizesFollowTheHost) {
  SKCab* coll = GetSystemDefaultPageSizeCollection();
  EXPECT_EQ(BuiltIn(), Names(coll));
  EXPECT_EQ(coll, GetSystemDefaultPageSizeCollection()) << "loaded once";
  // On the 9.0 host Maximum is 200 in x 72 = 14400 pt wide; a3 is 297 x 420 mm.
  EXPECT_DOUBLE_EQ(200 * 72, KCabGetDouble(PageSizeCollectionFindCabByName(coll, "Maximum", nullptr), "Width", 0));
  SKCab* a3 = PageSizeCollectionFindCabByName(coll, "a3", nullptr);
  EXPECT_NEAR(297 * 72 / 25.4, KCabGetDouble(a3, "Width", 0), 1e-9);
  EXPECT_NEAR(420 * 72 / 25.4, KCabGetDouble(a3, "Height", 0), 1e-9);

  // Reloading needs both steps: dropping the collection, and forgetting the cached host version
  // after setting 3.0. Otherwise the same collection or the old version would be used.
  PageSizeCollectionTerm();
  ASHostVersionSet(3, 0);
  Util1ForgetHostVersion();
  coll = GetSystemDefaultPageSizeCollection();
  std::vector<std::string> small = BuiltIn();
  small.erase(small.begin());
  EXPECT_EQ(small, Names(coll));
  // On the 3.0 host the first built-in entry is gone and Maximum shrinks to 45 in x 72 = 3240 pt.
  EXPECT_DOUBLE_EQ(45 * 72, KCabGetDouble(PageSizeCollectionFindCabByName(coll, "Maximum", nullptr), "Width", 0));
}

TEST_F(PageSizes, OnlyTheUsersNamedSizesAreSavedAndTheyWinOverSystemNames) {
  SKCab* coll = GetSystemDefaultPageSizeCollection();
  // A user's size under a built-in name cannot go in now ...
  SKCab* mine = NewPageSizeCabBlankPoints("a4", 600, 850, 0);
  EXPECT_FALSE(PageSizeCollectionAddOrReplace(coll, mine));
  // The refused entry stays the caller's and is destroyed here.
  KCabDestroy(mine);
  ASSERT_TRUE(PageSizeCollectionAddOrReplace(coll, NewPageSizeCabBlankPoints("Card", 100, 200, 0)));
  ASSERT_TRUE(PageSizeCollectionAddOrReplace(coll, NewPageSizeCabBlankPoints(nullptr, 300, 400, 1)));
  ASSERT_TRUE(PageSizeCollectionAddOrReplace(coll, NewPageSizeBackground("Letterhead", "/forms/lh.pdf", 0, 1, 1, 0)));
  // The anonymous entry and all built-in entries are left out; only Card and the named background
  // Letterhead are stored.
  SaveSystemDefaultPageSizeCollection();
  EXPECT_EQ((std::vector<std::string>{"Card", "Letterhead"}), StoredNames());

  // ... but one stored earlier under it keeps it, and the built-in a4 stays out.
  Supply("pagesize", {NewPageSizeCabBlankPoints("Card", 100, 200, 0), NewPageSizeCabBlankPoints("a4", 600, 850, 0)});
  PageSizeCollectionTerm();
  coll = GetSystemDefaultPageSizeCollection();
  std::vector<std::string> expected = {"Card", "a4"};
  for (const std::string& n : BuiltIn())
    if (n != "a4*") expected.push_back(n);
  EXPECT_EQ(expected, Names(coll));
  // The stored a4 is an ordinary user entry: not system, and it can be deleted.
  EXPECT_FALSE(PageSizeCollectionNameIsSystem(coll, "a4"));
  EXPECT_TRUE(PageSizeCollectionDeleteByName(coll, "a4"));
}

TEST_F(PageSizes, SuppliedFilesAddSizesOrReplaceTheBuiltInOnes) {
  Supply("pagesize", {NewPageSizeCabBlankPoints("Mine", 1, 1, 0)});
  // The .xtra file's sizes come in as system entries after the user's, while its Mine is dropped:
  // only one Mine is listed, unstarred. The built-in sizes still follow.
  Supply("pagesize.xtra", {NewPageSizeCabBlankPoints("Extra", 2, 2, 0), NewPageSizeCabBlankPoints("Mine", 5, 5, 0)});
  std::vector<std::string> expected = {"Mine", "Extra*"};
  for (const std::string& n : BuiltIn()) expected.push_back(n);
  EXPECT_EQ(expected, Names(GetSystemDefaultPageSizeCollection()));

  // A .sys file takes the place of the built-in list, and its unnamed entry is dropped. The
  // collection is already loaded, so Term forces the reload that reads it.
  Supply("pagesize.sys", {NewPageSizeCabBlankPoints("House", 3, 3, 0), NewPageSizeCabBlankPoints(nullptr, 4, 4, 0)});
  PageSizeCollectionTerm();
  EXPECT_EQ((std::vector<std::string>{"Mine", "Extra*", "House*"}), Names(GetSystemDefaultPageSizeCollection()))
      << "no built-in sizes, and no unnamed supplied ones";
  // Neither supplied file's entries are saved, since they are system entries; only the user's Mine
  // is stored.
  SaveSystemDefaultPageSizeCollection();
  EXPECT_EQ((std::vector<std::string>{"Mine"}), StoredNames());
}

TEST_F(PageSizes, SavingBeforeLoadingWritesNothing) {
  Supply("pagesize", {NewPageSizeCabBlankPoints("Kept", 1, 1, 0)});
  // SetUp dropped the collection and nothing has loaded it since, so saving must leave the stored
  // Kept in place rather than write an empty list.
  SaveSystemDefaultPageSizeCollection();
  EXPECT_EQ((std::vector<std::string>{"Kept"}), StoredNames());
}

// ---- Texts

TEST_F(PageSizes, ShortTexts) {
  struct Case {
    const char* name;
    SKCab* cab;
    std::string text;
  };
  // Fills the message's "%d" with a page number; the expected page numbers are the stored ones
  // plus one.
  auto page = [](int n) {
    std::string t = Msg("uicustsz.shortpage");
    return t.replace(t.find("%d"), 2, std::to_string(n));
  };
  auto pageTo = [](int n) {
    std::string t = Msg("uicustsz.shortpageto");
    return t.replace(t.find("%d"), 2, std::to_string(n));
  };
  // Fills the message's first "%s" with the name and the next one with the size text.
  auto named = [](const std::string& name, const std::string& size) {
    std::string t = Msg("uicustsz.pagenameandsize");
    t.replace(t.find("%s"), 2, name);
    return t.replace(t.find("%s", name.size()), 2, size);
  };
  SKCab* noPath = NewPageSizeBackground(nullptr, "", 0, 0, 1, 0);
  // For anonymous backgrounds only the file name after the last '/', ':' or '\\' is shown. Pages 1
  // to 3 read as 2 to 4, and a one-page range 4 to 4 gives only page(5). A named background shows
  // its name alone.
  std::vector<Case> cases = {
      {"anonymous blank", NewPageSizeCabBlankPoints(nullptr, 612, 792, 1), "612 x 792 pt"},
      {"named blank", NewPageSizeCabBlankPoints("Letter", 612, 792, 0), named("Letter", "612 x 792 pt")},
      {"anonymous background", NewPageSizeBackground(nullptr, "/Jobs/form.pdf", 1, 3, 3, 1),
       "form.pdf" + page(2) + pageTo(4)},
      {"no separator", NewPageSizeBackground(nullptr, "form.pdf", 1, 3, 3, 1), "form.pdf" + page(2) + pageTo(4)},
      {"other separators", NewPageSizeBackground(nullptr, "Disk:Jobs\\form.pdf", 1, 3, 3, 1),
       "form.pdf" + page(2) + pageTo(4)},
      {"one page", NewPageSizeBackground(nullptr, "/Jobs/form.pdf", 4, 4, 1, 1), "form.pdf" + page(5)},
      {"named background", NewPageSizeBackground("Letterhead", "/Jobs/form.pdf", 4, 4, 1, 0), "Letterhead"},
      {"no file", noPath, "Missing filename!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, Short(c.cab));
    KCabDestroy(c.cab);
  }

  SKCab* letter = NewPageSizeCabBlankPoints(nullptr, 612, 792, 1);
  // A 5-byte buffer holds "612 " and its terminator.
  EXPECT_EQ("612 ", Short(letter, 5)) << "cut to the buffer";
  std::string untouched = "abc";
  // With a zero-length buffer nothing is written, not even a terminator.
  PageSizeCabShortFormat(letter, untouched.data(), 0);
  EXPECT_EQ("abc", untouched);
  // Preference 1 switches to inches: 612 x 792 pt reads as 8.5 x 11 in.
  AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{1}));
  EXPECT_EQ("8.5 x 11 in", Short(letter)) << "in the user's units";
  KCabDestroy(letter);

  AVAppSetPreference(avpPageUnits, reinterpret_cast<void*>(intptr_t{0}));
  SKCab* longName = NewPageSizeCabBlankPoints(std::string(2000, 'n').c_str(), 612, 792, 0);
  // Even with a 5000-byte buffer the text stays within 1000 bytes: the 2000-character name is cut
  // to 899 characters so the size text still fits whole.
  EXPECT_EQ(named(std::string(899, 'n'), "612 x 792 pt"), Short(longName, 5000)) << "the name gives way to the size";
  KCabDestroy(longName);
  SKCab* longBackground = NewPageSizeBackground(std::string(2000, 'n').c_str(), "/f.pdf", 0, 0, 1, 0);
  // A named background shows only its name, cut to 999 characters, so the same 1000-byte limit
  // applies.
  EXPECT_EQ(std::string(999, 'n'), Short(longBackground, 5000));
  KCabDestroy(longBackground);
}

TEST_F(PageSizes, LongTexts) {
  // Replaces each '%' and the character after it, in order, with the next argument.
  auto fill = [](const char* key, std::vector<std::string> args) {
    std::string t = Msg(key);
    for (const std::string& a : args) t.replace(t.find('%'), 2, a);
    return t;
  };
  const std::string from = Msg("uicustsz.backgroundsfrom");
  struct Case {
    SKCab* cab;
    std::string text;
  };
  // Repeat 0 reads as pages used once; 3 over the three-page range 1 to 3 reads as repeated; 2,
  // fewer than the range, names the last two pages repeated. The path is shown whole, not cut to
  // its file name.
  std::vector<Case> cases = {
      {NewPageSizeCabBlankPoints("Letter", 612, 792, 0), fill("uicustsz.blanksheets", {"612 x 792 pt"})},
      {NewPageSizeBackground(nullptr, "/f.pdf", 1, 3, 0, 0), from + "/f.pdf" + fill("uicustsz.pagesonce", {"2", "4"})},
      {NewPageSizeBackground(nullptr, "/f.pdf", 1, 3, 3, 0),
       from + "/f.pdf" + fill("uicustsz.pagesrepeated", {"2", "4"})},
      {NewPageSizeBackground(nullptr, "/f.pdf", 1, 3, 2, 0),
       from + "/f.pdf" + fill("uicustsz.pagesrepeatlastn", {"2", "4", "2"})},
      {NewPageSizeBackground(nullptr, "", 1, 3, 2, 0), "Missing filename!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, Long(c.cab));
    KCabDestroy(c.cab);
  }
  // A very long path gives way; the range stays.
  SKCab* deep = NewPageSizeBackground(nullptr, ("/" + std::string(3000, 'd') + ".pdf").c_str(), 1, 3, 0, 0);
  std::string text = Long(deep);
  // 999 characters fill the 1000-byte buffer; the path is shortened so that the range text at the
  // end survives whole.
  EXPECT_EQ(999u, text.size());
  EXPECT_EQ(fill("uicustsz.pagesonce", {"2", "4"}), text.substr(text.size() - fill("uicustsz.pagesonce", {"2", "4"}).size()));
  KCabDestroy(deep);
}

TEST_F(PageSizes, FeedbackMeasuresTheBackgroundFile) {
  std::string three = dir.file("three.pdf"), one = dir.file("one.pdf");
  // WriteSimple writes a PDF with the given page count. The expected size text below implies its
  // pages are 612 x 792 pt, tall.
  kvfix::WriteSimple(three, 3);
  kvfix::WriteSimple(one, 1);
  // A file deep in folders named beyond the basic plane: the path as it is.
  std::string folder = dir.file(std::string(200, 'f') + "\xF0\x9F\x93\x84");
  std::filesystem::create_directories(folder);
  std::string far = folder + "/" + std::string(150, 'g') + ".pdf";
  ASSERT_GT(far.size(), 300u);
  kvfix::WriteSimple(far, 3);
  // Fills the sheet count, then the singular or plural word chosen by that count.
  auto sheets = [](int n) {
    std::string t = Msg("uicustsz.maxsheets");
    t.replace(t.find("%d"), 2, std::to_string(n));
    return t.replace(t.find("%s"), 2, Msg(n == 1 ? "uicustsz.maxsheetssingle" : "uicustsz.maxsheetsplural"));
  };
  const std::string size = "612 x 792 pt" + Msg("uicustsz.tall");
  struct Case {
    const char* name;
    SKCab* cab;
    std::string text;
  };
  // Expected feedback: a blank entry gives none. One pass over pages 0 to 2 of a 3-page file gives
  // 3 sheets, and a one-page file gives the singular. A repeating range gives no sheet count, and
  // an unreadable file gives the "don't know" text.
  std::vector<Case> cases = {
      {"blank", NewPageSizeCabBlankPoints(nullptr, 612, 792, 1), ""},
      {"used once", NewPageSizeBackground(nullptr, three.c_str(), 0, 2, 0, 1),
       Msg("uicustsz.pagessize") + size + sheets(3)},
      {"one page once", NewPageSizeBackground(nullptr, one.c_str(), 0, 0, 0, 1),
       Msg("uicustsz.pagessize") + size + sheets(1)},
      {"repeated without end", NewPageSizeBackground(nullptr, three.c_str(), 0, 2, 1, 1),
       Msg("uicustsz.pagessize") + size},
      {"unreadable", NewPageSizeBackground(nullptr, dir.file("missing.pdf").c_str(), 0, 2, 0, 1),
       Msg("uicustsz.dontknow")},
      {"a long path beyond the basic plane", NewPageSizeBackground(nullptr, far.c_str(), 0, 2, 0, 1),
       Msg("uicustsz.pagessize") + size + sheets(3)},
  };
  // Collects any alerts raised while the feedback lines are built; none are expected, even for the
  // missing file.
  MessageCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, Feedback(c.cab));
    KCabDestroy(c.cab);
  }
  EXPECT_TRUE(capture.messages().empty()) << "the feedback line raises no alerts";
}

}  // namespace

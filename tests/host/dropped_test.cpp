// Pages deleted from a document whose every page is pointed at by the
// others (links, actions, outline items, named destinations, fields, beads,
// tags, the open action): nothing of them is saved, whether the document is
// saved itself or its pages are copied into another; what showed a page
// that stayed still shows it. Read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>
#include <string>
#include <vector>

#include "fixtures/LinkFixtures.h"
#include "support/CrossLinkCheck.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

constexpr int kPages = 20;

ASAtom A(const char* s) { return ASAtomFromString(s); }

// How many of the links (kinds first..last of fixtures/LinkFixtures.h) of
// the pages shown find a page shown.
int KeptLinks(const std::vector<int>& labels, int first = 1, int last = 5) {
  std::set<int> kept(labels.begin(), labels.end());
  int n = 0;
  for (int label : labels)
    for (int kind = first; kind <= last; ++kind) n += kept.count(kvfix::CrossTarget(kind, label - 1, kPages) + 1) ? 1 : 0;
  return n;
}

// How many of the pages' open actions, their fields' actions and their
// notes' pop-ups' actions find a page shown.
int Actions(const std::vector<int>& labels) { return KeptLinks(labels, 4, 5) + KeptLinks(labels, 1, 1); }

class DroppedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.file("cross.pdf");
    kvfix::WriteCrossLinked(source, kPages);
  }
  // The document saved, read back; qpdf --check passes on it.
  SCrossLinks Saved(PDDoc doc, const std::string& name) {
    const std::string path = dir.file(name);
    SavePdf(doc, path);
    EXPECT_EQ(0, QpdfCheck(path)) << name;
    return ReadCrossLinks(path, kPages);
  }
  TempDir dir;
  std::string source;
};

// Pages 2, 4, ... deleted one at a time, as a shuffle that keeps the odd
// pages deletes them.
TEST_F(DroppedPagesTest, PagesDeletedOneByOneLeaveNothingBehind) {
  ScopedDoc doc(OpenPdf(source));
  for (ASInt32 i = kPages / 2; i >= 1; --i) PDDocDeletePages(doc, 2 * i - 1, 2 * i - 1, nullptr, nullptr);
  SCrossLinks r = Saved(doc, "odds.pdf");
  std::vector<int> odds;
  for (int n = 1; n <= kPages; n += 2) odds.push_back(n);
  EXPECT_EQ(odds, r.labels);
  EXPECT_EQ(0, r.outside);
  EXPECT_EQ("", r.problems);
  EXPECT_EQ(kPages / 2, r.names);
  EXPECT_EQ(kPages / 2, r.items);
  EXPECT_EQ(kPages / 2, r.elements);
  EXPECT_EQ(kPages / 2, r.ids);
  EXPECT_EQ(kPages / 2, r.beads);
  // Every link, page action and field action to a page kept still finds
  // it; those to the pages deleted went, and nothing shows a null page or a
  // name defined nowhere.
  EXPECT_EQ(KeptLinks(odds), r.links);
  EXPECT_EQ(Actions(odds), r.actions);
  EXPECT_EQ(0, r.faultyDests);
  EXPECT_FALSE(r.openAction) << "it showed the last page, which went";

  // A second save finds nothing more to do, and still nothing points at the pages.
  SCrossLinks again = Saved(doc, "again.pdf");
  EXPECT_EQ("", again.problems);
  EXPECT_EQ(r.links, again.links);
}

// Moving pages drops none of them: every reference stays.
TEST_F(DroppedPagesTest, MovedPagesAreNotDropped) {
  ScopedDoc doc(OpenPdf(source));
  for (ASInt32 i = 0; i < kPages - 1; ++i) PDDocMovePage(doc, kPages - 1, 0);
  SCrossLinks r = Saved(doc, "moved.pdf");
  EXPECT_EQ("", r.problems);
  EXPECT_EQ(kPages, (int)r.labels.size());
  EXPECT_EQ(kPages, r.names);
  EXPECT_EQ(kPages, r.elements);
  EXPECT_EQ(5 * kPages, r.links);
  EXPECT_EQ(3 * kPages, r.actions);
  EXPECT_TRUE(r.openAction);
}

// Writing the document (for a window, or saving it) severs what showed the
// deleted pages, and that is the file's form, not a change: the change count
// and the needs-save mark stay as they were, however often it is written.
TEST_F(DroppedPagesTest, WritingSeversWithoutChangingTheDocument) {
  ScopedDoc doc(OpenPdf(source));
  PDDocDeletePages(doc, 1, 3, nullptr, nullptr);
  CosDoc cos = PDDocGetCosDoc(doc);
  const ASUns64 changed = CosDocGetChangeCount(cos);
  ASSERT_TRUE(PDDocGetFlags(doc) & PDDocNeedsSave);
  for (int i = 0; i < 3; ++i) {
    const std::string bytes = PDDocWriteToMemory(doc);
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_EQ(changed, CosDocGetChangeCount(cos)) << "write " << i;
    EXPECT_TRUE(PDDocGetFlags(doc) & PDDocNeedsSave) << "write " << i;
  }
  SavePdf(doc, dir.file("saved.pdf"));
  const ASUns64 saved = CosDocGetChangeCount(cos);
  EXPECT_FALSE(PDDocGetFlags(doc) & (PDDocNeedsSave | PDDocIsModified));
  PDDocWriteToMemory(doc);
  EXPECT_EQ(saved, CosDocGetChangeCount(cos));
  EXPECT_FALSE(PDDocGetFlags(doc) & (PDDocNeedsSave | PDDocIsModified)) << "written after the save, still saved";
  // A real change still counts.
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  EXPECT_GT(CosDocGetChangeCount(cos), saved);
  EXPECT_TRUE(PDDocGetFlags(doc) & PDDocNeedsSave);
}

// A page put back into the tree (here by a write into Kids) is no longer
// dropped: what showed it still does.
TEST_F(DroppedPagesTest, APagePutBackIsKeptWithWhatShowsIt) {
  ScopedDoc doc(OpenPdf(source));
  PDPage last = PDDocAcquirePage(doc, kPages - 1);
  CosObj page = PDPageGetCosObj(last);
  PDPageRelease(last);
  PDDocDeletePages(doc, kPages - 1, kPages - 1, nullptr, nullptr);
  CosObj root = CosDictGet(CosDocGetRoot(PDDocGetCosDoc(doc)), A("Pages"));
  CosObj kids = CosDictGet(root, A("Kids"));
  CosArrayInsert(kids, CosArrayLength(kids), page);
  CosDictPut(page, A("Parent"), root);
  ASSERT_EQ(kPages, PDDocGetNumPages(doc));
  SCrossLinks r = Saved(doc, "back.pdf");
  EXPECT_EQ("", r.problems);
  EXPECT_EQ(kPages, r.names);
  EXPECT_EQ(5 * kPages, r.links);
  EXPECT_TRUE(r.openAction);
}

// Pages of a document with deleted pages copied into a new one: the copy
// takes nothing of the deleted pages, not even through the links of the
// pages it copies.
TEST_F(DroppedPagesTest, ACopyOfTheRestTakesNothingOfTheDeletedPages) {
  ScopedDoc doc(OpenPdf(source));
  PDDocDeletePages(doc, 10, kPages - 1, nullptr, nullptr);
  ScopedDoc made(PDDocCreate());
  PDDocInsertPages(made, PDBeforeFirstPage, doc, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  SCrossLinks r = Saved(made, "copy.pdf");
  EXPECT_EQ(10, (int)r.labels.size());
  EXPECT_EQ(0, r.outside);
  EXPECT_EQ("", r.problems);
  EXPECT_EQ(10, r.names);
  EXPECT_EQ(10, r.items);
  std::vector<int> first;
  for (int n = 1; n <= 10; ++n) first.push_back(n);
  EXPECT_EQ(KeptLinks(first), r.links);
  EXPECT_EQ(Actions(first), r.actions);
  EXPECT_EQ(0, r.faultyDests);
}

// The even pages copied one at a time into a new document, as one half of
// a split is: what on them showed an odd page (explicitly, through an
// action, direct or not, or by a name that does not come along) loses its
// destination instead of showing a null page; what showed an even page
// finds its copy, also when the page was copied after the link.
TEST_F(DroppedPagesTest, ACopyOfSomePagesKeepsNoWayToThePagesItLeftOut) {
  ScopedDoc doc(OpenPdf(source));
  ScopedDoc made(PDDocCreate());
  std::vector<int> evens;
  for (ASInt32 i = 1; i < kPages; i += 2) {
    PDDocInsertPages(made, PDLastPage, doc, i, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    evens.push_back(i + 1);
  }
  SCrossLinks r = Saved(made, "evens.pdf");
  EXPECT_EQ(evens, r.labels);
  EXPECT_EQ(0, r.outside);
  EXPECT_EQ("", r.problems);
  EXPECT_EQ(0, r.faultyDests);
  EXPECT_EQ(KeptLinks(evens), r.links);
  EXPECT_EQ(Actions(evens), r.actions);
  EXPECT_EQ(kPages / 2, r.names);
  EXPECT_EQ(kPages / 2, r.catalogNames);
}

// A list of pages copied into a new document in one go gives what copying
// every page and deleting the others would: each page listed once, in the
// list's order; everything that showed a page listed (links, actions, names,
// outline items, fields, tags) still finds it; nothing of a page left out is
// saved, and nothing shows one. Only the pages listed are copied.
TEST_F(DroppedPagesTest, AListOfPagesIntoANewDocumentIsAWholeCopyWithTheOthersDeleted) {
  struct Case {
    const char* name;
    std::vector<ASInt32> pages;  // 0-based
  };
  std::vector<ASInt32> odds, evensBackwards, firstHalf;
  for (ASInt32 i = 0; i < kPages; i += 2) odds.push_back(i);
  for (ASInt32 i = kPages - 1; i >= 1; i -= 2) evensBackwards.push_back(i);
  for (ASInt32 i = 0; i < kPages / 2; ++i) firstHalf.push_back(i);
  const Case cases[] = {{"odds", odds}, {"evens backwards", evensBackwards}, {"first half", firstHalf},
                        {"one page", {7}}, {"every page", [] {
                           std::vector<ASInt32> all;
                           for (ASInt32 i = kPages - 1; i >= 0; --i) all.push_back(i);
                           return all;
                         }()}};
  ScopedDoc doc(OpenPdf(source));
  for (const Case& c : cases) {
    ScopedDoc made(PDDocCreate());
    PDDocInsertPageList(made, PDBeforeFirstPage, doc, c.pages.data(), (ASInt32)c.pages.size(), PDInsertAll, nullptr,
                        nullptr, nullptr, nullptr);
    std::vector<int> labels;
    for (ASInt32 i : c.pages) labels.push_back(i + 1);
    const int n = (int)labels.size();
    SCrossLinks r = Saved(made, std::string(c.name) + ".pdf");
    EXPECT_EQ(labels, r.labels) << c.name;
    EXPECT_EQ(0, r.outside) << c.name;
    EXPECT_EQ("", r.problems) << c.name;
    EXPECT_EQ(0, r.faultyDests) << c.name;
    EXPECT_EQ(KeptLinks(labels), r.links) << c.name;
    EXPECT_EQ(Actions(labels), r.actions) << c.name;
    EXPECT_EQ(n, r.names) << c.name;
    EXPECT_EQ(n, r.catalogNames) << c.name;
    EXPECT_EQ(n, r.items) << c.name;
    EXPECT_GE(r.widgets, 2 * n) << c.name;
    EXPECT_TRUE(r.tagged) << c.name;
    EXPECT_EQ(n, r.elements) << c.name;
    EXPECT_EQ(n, r.ids) << c.name;
  }
  // The source is as it was.
  EXPECT_EQ(kPages, PDDocGetNumPages(doc));
  EXPECT_EQ(kPages, (int)Saved(doc, "source.pdf").labels.size());
}

// A list naming a page twice, or one the source lacks, is refused before
// anything is copied; a list into the source itself too. PDInsertNoStructure
// leaves the tags behind, and the copies keep no links into them.
TEST_F(DroppedPagesTest, AListOfPagesIsCheckedAndMayLeaveTheTagsBehind) {
  ScopedDoc doc(OpenPdf(source));
  ScopedDoc made(PDDocCreate());
  const std::vector<std::vector<ASInt32>> refused = {{1, 3, 1}, {0, kPages}, {-1}};
  for (const auto& list : refused) {
    EXPECT_ANY_THROW(PDDocInsertPageList(made, PDBeforeFirstPage, doc, list.data(), (ASInt32)list.size(), PDInsertAll,
                                         nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, PDDocGetNumPages(made));
  }
  const ASInt32 one = 0;
  EXPECT_ANY_THROW(PDDocInsertPageList(doc, PDLastPage, doc, &one, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(kPages, PDDocGetNumPages(doc));

  const ASInt32 pages[] = {4, 2};
  PDDocInsertPageList(made, PDBeforeFirstPage, doc, pages, 2, PDInsertAll | PDInsertNoStructure, nullptr, nullptr,
                      nullptr, nullptr);
  const std::string path = dir.file("untagged.pdf");
  SavePdf(made, path);
  EXPECT_EQ(0, QpdfCheck(path));
  const SCrossLinks r = ReadCrossLinks(path, kPages);
  EXPECT_EQ((std::vector<int>{5, 3}), r.labels);
  EXPECT_FALSE(r.tagged);
  EXPECT_EQ("", r.problems);
  QPDF q;
  q.processFile(path.c_str());
  for (QPDFObjectHandle page : q.getAllPages()) EXPECT_FALSE(page.hasKey("/StructParents"));
}

// The annotations of deleted pages go with them, but one that a kept page
// shows too stays, with its place in the structure tree.
TEST_F(DroppedPagesTest, AnAnnotationAKeptPageShowsTooKeepsItsStructure) {
  ScopedDoc doc(OpenPdf(source));
  // Page 2's first link (L1-2) shown by page 1 too.
  PDPage second = PDDocAcquirePage(doc, 1);
  CosObj link = CosArrayGet(CosDictGet(PDPageGetCosObj(second), A("Annots")), 0);
  PDPageRelease(second);
  PDPage first = PDDocAcquirePage(doc, 0);
  CosObj annots = CosDictGet(PDPageGetCosObj(first), A("Annots"));
  CosArrayInsert(annots, CosArrayLength(annots), link);
  PDPageRelease(first);
  PDDocDeletePages(doc, 1, 1, nullptr, nullptr);
  const std::string path = dir.file("shared.pdf");
  SavePdf(doc, path);
  EXPECT_EQ(0, QpdfCheck(path));
  QPDF q;
  q.processFile(path.c_str());
  QPDFObjectHandle shared;
  for (auto& a : q.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0).getKey("/Annots").aitems())
    if (a.getKey("/NM").isString() && a.getKey("/NM").getStringValue() == "L1-2") shared = a;
  ASSERT_TRUE(shared.isInitialized()) << "page 1 still shows the link";
  ASSERT_TRUE(shared.getKey("/StructParent").isInteger());
  // The parent tree still leads from the link to its Link element, whose
  // object reference is the link.
  const long long key = shared.getKey("/StructParent").getIntValue();
  QPDFObjectHandle nums = q.getRoot().getKey("/StructTreeRoot").getKey("/ParentTree").getKey("/Nums");
  QPDFObjectHandle element;
  for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2)
    if (nums.getArrayItem(i).getIntValue() == key) element = nums.getArrayItem(i + 1);
  ASSERT_TRUE(element.isDictionary()) << "the parent tree lost the link";
  bool found = false;
  QPDFObjectHandle k = element.getKey("/K");
  for (int i = 0; k.isArray() && i < k.getArrayNItems(); ++i)
    found |= k.getArrayItem(i).getKey("/Obj").isIndirect() && k.getArrayItem(i).getKey("/Obj").getObjGen() == shared.getObjGen();
  EXPECT_TRUE(found) << "the Link element lost its object reference";
}

// A remote destination shows a page of another file: it stays when the
// page of this file with the same number goes.
TEST_F(DroppedPagesTest, ARemoteDestinationStays) {
  ScopedDoc doc(OpenPdf(source));
  CosDoc cos = PDDocGetCosDoc(doc);
  CosObj dest = CosNewArray(cos, 0, 2);
  CosArrayInsert(dest, 0, CosNewInteger(cos, 0, 1));
  CosArrayInsert(dest, 1, CosNewName(cos, 0, A("Fit")));
  CosObj action = CosNewDict(cos, 1, 3);
  CosDictPut(action, A("S"), CosNewName(cos, 0, A("GoToR")));
  CosDictPut(action, A("F"), CosNewString(cos, 0, "other.pdf", 9));
  CosDictPut(action, A("D"), dest);
  PDPage first = PDDocAcquirePage(doc, 0);
  CosDictPut(CosArrayGet(CosDictGet(PDPageGetCosObj(first), A("Annots")), 0), A("A"), action);
  PDPageRelease(first);
  PDDocDeletePages(doc, 1, 1, nullptr, nullptr);
  const std::string path = dir.file("remote.pdf");
  SavePdf(doc, path);
  QPDF q;
  q.processFile(path.c_str());
  QPDFObjectHandle a = q.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0).getKey("/Annots").getArrayItem(0).getKey("/A");
  ASSERT_TRUE(a.isDictionary());
  EXPECT_EQ("/GoToR", a.getKey("/S").getName());
  ASSERT_TRUE(a.getKey("/D").isArray());
  EXPECT_EQ(1, a.getKey("/D").getArrayItem(0).getIntValue());
}

// Destinations of a page redirected to another, before the page goes: they
// show the other page, at the same spot moved by the matrix.
TEST_F(DroppedPagesTest, RedirectedDestinationsShowTheOtherPageAtTheSameSpot) {
  ScopedDoc doc(OpenPdf(source));
  const ASFixedMatrix right = {fixedOne, 0, 0, fixedOne, ASInt32ToFixed(612), 0};
  PDDocRedirectPageDests(doc, 3, 0, &right);  // page 4 onto page 1, moved right
  PDDocDeletePages(doc, 3, 3, nullptr, nullptr);
  const std::string path = dir.file("redirected.pdf");
  SavePdf(doc, path);
  EXPECT_EQ(0, QpdfCheck(path));
  QPDF q;
  q.processFile(path.c_str());
  QPDFObjectHandle page1 = q.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
  // L1-3 showed page 4 at 0 792.
  QPDFObjectHandle third = q.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(2);
  QPDFObjectHandle dest = third.getKey("/Annots").getArrayItem(0).getKey("/Dest");
  ASSERT_TRUE(dest.isArray());
  EXPECT_EQ(page1.getObjGen(), dest.getArrayItem(0).getObjGen());
  EXPECT_EQ("/XYZ", dest.getArrayItem(1).getName());
  EXPECT_DOUBLE_EQ(612, dest.getArrayItem(2).getNumericValue());
  EXPECT_DOUBLE_EQ(792, dest.getArrayItem(3).getNumericValue());
  // Its catalog name still there, showing page 1.
  QPDFObjectHandle named = q.getRoot().getKey("/Dests").getKey("/n000004");
  ASSERT_TRUE(named.isDictionary());
  EXPECT_EQ(page1.getObjGen(), named.getKey("/D").getArrayItem(0).getObjGen());
}

// A page deleted and the same page of the source copied back in (as a
// shuffle's slow copy does): its names come back with the copy, not kept
// out by the deleted page's own, which go.
TEST_F(DroppedPagesTest, ANameOfADeletedPageMakesWayForTheCopyThatComesBack) {
  ScopedDoc doc(OpenPdf(source));
  ScopedDoc pristine(OpenPdf(source));
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  PDDocInsertPages(doc, PDBeforeFirstPage, pristine, 0, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  SCrossLinks r = Saved(doc, "back.pdf");
  EXPECT_EQ(kPages, (int)r.labels.size());
  EXPECT_EQ(0, r.outside);
  // (The copy's own links to pages of the other document do not come, nor
  // do the others' links to the page deleted: only the names are looked at.)
  EXPECT_EQ(std::string::npos, r.problems.find("outside")) << r.problems;
  EXPECT_EQ(std::string::npos, r.problems.find("name")) << r.problems;
  EXPECT_EQ(kPages, r.names);
  EXPECT_EQ(kPages, r.catalogNames);
}

// The structure tree is walked once for many deletions, but a write into it
// between two of them has it walked again: a tree spoilt that way still
// stops the deletion.
TEST_F(DroppedPagesTest, AStructureTreeSpoiltBetweenDeletionsStillStopsTheNext) {
  ScopedDoc doc(OpenPdf(source));
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  CosObj tree = CosDictGet(CosDocGetRoot(PDDocGetCosDoc(doc)), A("StructTreeRoot"));
  CosObj document = CosArrayGet(CosDictGet(tree, A("K")), 0);
  CosObj div = CosArrayGet(CosDictGet(document, A("K")), 1);
  CosArrayInsert(CosDictGet(div, A("K")), 0, document);  // a circle
  EXPECT_EQ(pdsErrBadStructure, ErrorOf([&] { PDDocDeletePages(doc, 0, 0, nullptr, nullptr); }));
  EXPECT_EQ(kPages - 1, PDDocGetNumPages(doc));
}

}  // namespace

using H = QPDFObjectHandle;

// A document saved after a change in place loses the ways its file came
// with to a page out of its tree, or to one that reads as null, as a copy
// of its pages does: no page object is saved outside the tree, no
// destination shows one, and no link is left without a way; what led to a
// page of the tree stays.
TEST_F(DroppedPagesTest, AChangeInPlaceSavesNoWayToAPageOutOfTheTree) {
  kvfix::WriteBrokenWays(dir.file("broken.pdf"));
  {
    SCOPED_TRACE("the input");
    const SCrossLinks r = ReadCrossLinks(dir.file("broken.pdf"), 4);
    EXPECT_EQ(1, r.outside);
    EXPECT_GT(r.faultyDests, 0);
  }
  ScopedDoc doc(OpenPdf(dir.file("broken.pdf")));
  PDDocMovePage(doc, 2, 0);
  const std::string path = dir.file("moved.pdf");
  SavePdf(doc, path);
  EXPECT_EQ(0, QpdfCheck(path));
  const SCrossLinks r = ReadCrossLinks(path, 4);
  EXPECT_EQ((std::vector<int>{2, 3, 1}), r.labels);
  EXPECT_EQ(0, r.outside) << r.problems;
  EXPECT_EQ(0, r.faultyDests) << r.problems;
  EXPECT_EQ(0, r.deadLinks) << r.problems;
  EXPECT_FALSE(r.openAction);
  // The ways to page 2 stay: a link, a link by name, the outline item and the name.
  QPDF q;
  q.processFile(path.c_str());
  H first = q.getAllPages()[2];
  EXPECT_EQ(2, first.getKey("/Annots").getArrayNItems());
  int items = 0;
  for (H i = q.getRoot().getKey("/Outlines").getKey("/First"); i.isDictionary(); i = i.getKey("/Next"))
    items += i.hasKey("/Dest");
  EXPECT_EQ(1, items);
  EXPECT_EQ(4, r.dests) << r.problems;  // those three and the name "two"
}

// The save walks through every array for references to deleted pages,
// whatever else it holds: plain values, a destination whose page stays (and
// what an object named as its page holds), a reference after the first item.
TEST_F(DroppedPagesTest, ArraysLoseTheirReferencesToDeletedPagesWhateverElseTheyHold) {
  ScopedDoc doc(OpenPdf(source));
  CosDoc cos = PDDocGetCosDoc(doc);
  PDPage keptPage = PDDocAcquirePage(doc, 0), gonePage = PDDocAcquirePage(doc, 1);
  CosObj kept = PDPageGetCosObj(keptPage), gone = PDPageGetCosObj(gonePage);
  // No page, named where a destination's page goes.
  CosObj holder = CosNewDict(cos, 1, 1);
  CosDictPut(holder, A("Ref"), gone);
  auto num = [&](int n) { return CosNewInteger(cos, 0, n); };
  auto name = [&](const char* n) { return CosNewName(cos, 0, A(n)); };
  struct Case {
    const char* key;
    std::vector<CosObj> items;
    const char* want;  // the array read back, "-" when it went whole
  };
  const std::vector<Case> cases = {
      {"Plain", {num(1), name("N"), CosNewString(cos, 0, "s", 1)}, "1 /N (s)"},
      {"PlainThenGone", {num(1), num(2), gone}, "1 2"},
      {"KeptDest", {kept, name("Fit")}, "page /Fit"},
      {"KeptDestThenGone", {kept, name("XYZ"), num(0), num(0), gone}, "page /XYZ 0 0"},
      {"HolderDest", {holder, name("Fit")}, "dict /Fit"},
      {"GoneDest", {gone, name("Fit")}, "-"},
  };
  for (const Case& c : cases) {
    CosObj a = CosNewArray(cos, 0, (ASInt32)c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) CosArrayInsert(a, (ASInt32)i, c.items[i]);
    CosDictPut(kept, A(c.key), a);
  }
  PDPageRelease(keptPage);
  PDPageRelease(gonePage);
  PDDocDeletePages(doc, 1, 1, nullptr, nullptr);
  const std::string path = dir.file("arrays.pdf");
  SavePdf(doc, path);
  ASSERT_EQ(0, QpdfCheck(path));
  QPDF q;
  q.processFile(path.c_str());
  QPDFObjectHandle page = q.getAllPages().at(0);
  auto describe = [](QPDFObjectHandle a) {
    std::string out;
    for (auto& item : a.aitems()) {
      std::string word = item.isDictionary() ? (item.getKey("/Type").isNameAndEquals("/Page") ? "page" : "dict")
                         : item.isString()   ? "(" + item.getStringValue() + ")"
                                             : item.unparse();
      out += (out.empty() ? "" : " ") + word;
    }
    return out;
  };
  for (const Case& c : cases) {
    QPDFObjectHandle a = page.getKey(std::string("/") + c.key);
    EXPECT_EQ(c.want, a.isArray() ? describe(a) : std::string("-")) << c.key;
  }
  QPDFObjectHandle h = page.getKey("/HolderDest");
  ASSERT_TRUE(h.isArray());
  EXPECT_TRUE(h.getArrayItem(0).isDictionary());
  EXPECT_FALSE(h.getArrayItem(0).hasKey("/Ref")) << "what the object named as a page holds is walked too";
}

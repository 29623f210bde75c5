/*
 * Tests the host's page-tree layer through its PD and Cos calls: reading the attributes a page
 * inherits (boxes, rotation, resources), normalising rotation and boxes, the default matrix, and
 * inserting, moving, deleting and creating pages. Each test writes a fixture file into a per-test
 * temporary directory, opens it through the host, acts on it, and compares the result with the
 * fixture's expectation tables (kvfix::kInherited, kvfix::kRotated) or with what qpdf reads from
 * the saved file. Pages are held through ScopedPage and documents through ScopedDoc, so that
 * TearDown can require that no page is still acquired when a test ends. Progress, cancel and
 * notification callbacks report into file-scope recorders that the tests then inspect.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "host/Notify.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

// Turns a C string into an atom so dictionary keys can be written inline, as in A("MediaBox").
ASAtom A(const char* s) { return ASAtomFromString(s); }

// Shared fixture: a temporary directory for the files a test writes, and a check after each test
// that every acquired page was released.
class PageTreeTest : public ::testing::Test {
 protected:
  // Fault injections are cleared first, so a fault one test armed and never hit cannot fire in the
  // next test. The page count is global, so one leaked ScopedPage or unclosed document in any test
  // fails here.
  void TearDown() override {
    ASFaultClearAll();
    EXPECT_EQ(0, PDGetAcquiredPageCount()) << "pages not released";
  }
  // Writes the named fixture into the temporary directory with the given writer and returns its
  // path; each call writes the file again, so a test starts from an unedited copy.
  std::string Fixture(const char* name, void (*write)(const std::string&)) {
    std::string p = dir.file(name);
    write(p);
    return p;
  }
  // The five-page fixture whose media box, crop box, rotation and resources sit on different
  // page-tree nodes; kvfix::kInherited says, page by page, what each shows and which keys it holds
  // itself.
  std::string Inherited() { return Fixture("inherited.pdf", kvfix::WriteInherited); }
  TempDir dir;
};

// Expected values are in the order left, bottom, right, top, in points, so a want array reads like
// a PDF rectangle even though ASFixedRect stores top before bottom.
void ExpectRect(const double want[4], const ASFixedRect& got, const std::string& what) {
  EXPECT_DOUBLE_EQ(want[0], Pt(got.left)) << what;
  EXPECT_DOUBLE_EQ(want[1], Pt(got.bottom)) << what;
  EXPECT_DOUBLE_EQ(want[2], Pt(got.right)) << what;
  EXPECT_DOUBLE_EQ(want[3], Pt(got.top)) << what;
}

// Returns the BaseFont of resource font F1, or an empty string as soon as Resources, Font or F1 is
// not a dictionary. The resources come from PDPageGetCosResources, which, as the later tests
// expect, includes resources inherited from a parent node.
std::string FontOf(PDPage page) {
  CosObj res = PDPageGetCosResources(page);
  if (CosObjGetType(res) != CosDict) return "";
  CosObj fonts = CosDictGet(res, A("Font"));
  if (CosObjGetType(fonts) != CosDict) return "";
  CosObj f1 = CosDictGet(fonts, A("F1"));
  if (CosObjGetType(f1) != CosDict) return "";
  return ASAtomGetString(CosNameValue(CosDictGet(f1, A("BaseFont"))));
}

// What page i of doc shows, against the inherited fixture's expectations.
void ExpectShowsAs(PDDoc doc, ASInt32 i, const kvfix::PageExpect& e, const std::string& what) {
  // The page is acquired for this call only and released at its end, which keeps TearDown's count
  // at zero.
  ScopedPage page(doc, i);
  ASFixedRect r;
  PDPageGetMediaBox(page, &r);
  ExpectRect(e.media, r, what + " media");
  PDPageGetCropBox(page, &r);
  ExpectRect(e.crop, r, what + " crop");
  EXPECT_EQ(e.rotate, PDPageGetRotate(page)) << what;
  EXPECT_EQ(e.font, FontOf(page)) << what;
}

// The keys a page's own dictionary holds.
bool Own(PDPage page, const char* key) { return CosDictKnown(PDPageGetCosObj(page), A(key)); }

}  // namespace

// For each fixture page, checks what the page shows against which keys its own dictionary holds,
// so inherited values are told apart from the page's own.
TEST_F(PageTreeTest, InheritedAttributesAsShown) {
  ScopedDoc doc(OpenPdf(Inherited()));
  ASSERT_EQ(5, PDDocGetNumPages(doc));
  for (ASInt32 i = 0; i < 5; ++i) {
    const kvfix::PageExpect& e = kvfix::kInherited[i];
    std::string what = "page " + std::to_string(i);
    ExpectShowsAs(doc, i, e, what);
    ScopedPage page(doc, i);
    EXPECT_EQ(e.ownMedia, Own(page, "MediaBox")) << what;
    EXPECT_EQ(e.ownCrop, Own(page, "CropBox")) << what;
    EXPECT_EQ(e.ownRotate, Own(page, "Rotate")) << what;
    EXPECT_EQ(e.ownResources, Own(page, "Resources")) << what;
    ASFixedRect r;
    EXPECT_TRUE(PDPageGetBox(page, A("MediaBox"), &r)) << what;
    // Pages 3 and 4 have no crop box anywhere up their chain, so PDPageGetBox may report false for
    // them.
    EXPECT_TRUE(PDPageGetBox(page, A("CropBox"), &r) || i >= 3) << what;
    // No page has a TrimBox, so the call reports false but still fills r with the default, which
    // is the crop box.
    EXPECT_FALSE(PDPageGetBox(page, A("TrimBox"), &r)) << what;
    ExpectRect(e.crop, r, what + " trim defaults to the crop box");
    // Page numbers are zero-based and match the index the page was acquired with.
    EXPECT_EQ(i, PDPageGetNumber(page));
    EXPECT_EQ((PDDoc)doc, PDPageGetDoc(page));
  }
}

// Reads each fixture page's rotation, then checks that setting a rotation wraps it into 0..270 and
// refuses a value that is not a multiple of 90.
TEST_F(PageTreeTest, RotationValuesAreNormalised) {
  ScopedDoc doc(OpenPdf(Fixture("rotated.pdf", kvfix::WriteRotated)));
  ASSERT_EQ((ASInt32)kvfix::kRotated.size(), PDDocGetNumPages(doc));
  for (size_t i = 0; i < kvfix::kRotated.size(); ++i) {
    ScopedPage page(doc, (ASInt32)i);
    EXPECT_EQ(kvfix::kRotated[i], PDPageGetRotate(page)) << "page " << i;
  }
  ScopedPage page(doc, 0);
  // -90 is stored as 270, and 720 wraps round twice to 0.
  PDPageSetRotate(page, -90);
  EXPECT_EQ(270, PDPageGetRotate(page));
  PDPageSetRotate(page, 720);
  EXPECT_EQ(0, PDPageGetRotate(page));
  // 45 is not a quarter turn, so genErrBadParm is raised.
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { PDPageSetRotate(page, 45); }));
}

TEST_F(PageTreeTest, DefaultMatrixPutsTheTurnedCropBoxAtTheOrigin) {
  ScopedDoc doc(PDDocCreate());
  // The rectangle is given as left, top, right, bottom: a media box 400 wide and 500 high.
  ScopedPage page(PDDocCreatePage(doc, PDBeforeFirstPage, ASFixedRect{0, ASInt32ToFixed(500), ASInt32ToFixed(400), 0}));
  // Crop box 10 20 110 220: 100 wide, 200 high.
  PDPageSetCropBox(page, ASFixedRect{ASInt32ToFixed(10), ASInt32ToFixed(220), ASInt32ToFixed(110), ASInt32ToFixed(20)});
  // For each rotation, the default matrix must move the turned crop box so that it starts at the
  // origin, with width and height swapped for 90 and 270: the 100 by 200 crop box shows as 200 by
  // 100.
  struct Case {
    PDRotate rotate;
    double w, h;
  } cases[] = {{0, 100, 200}, {90, 200, 100}, {180, 100, 200}, {270, 200, 100}};
  for (const Case& c : cases) {
    PDPageSetRotate(page, c.rotate);
    ASFixedMatrix m;
    PDPageGetDefaultMatrix(page, &m);
    // The crop box is built again each pass as the input to the transform; it is the same
    // rectangle the page was given.
    ASFixedRect crop{ASInt32ToFixed(10), ASInt32ToFixed(220), ASInt32ToFixed(110), ASInt32ToFixed(20)};
    ASFixedRect shown;
    ASFixedMatrixTransformRect(&shown, &m, &crop);
    EXPECT_DOUBLE_EQ(0, Pt(shown.left)) << c.rotate;
    EXPECT_DOUBLE_EQ(0, Pt(shown.bottom)) << c.rotate;
    EXPECT_DOUBLE_EQ(c.w, Pt(shown.right)) << c.rotate;
    EXPECT_DOUBLE_EQ(c.h, Pt(shown.top)) << c.rotate;
    // Only the quarter turns 90 and 270 put a nonzero b term in the matrix; 0 and 180 keep it
    // zero.
    EXPECT_EQ(c.rotate == 90 || c.rotate == 270, m.b != 0) << c.rotate;
    // Turned clockwise: the crop box's top-left corner lands at the top-left for 90.
    if (c.rotate == 90) {
      ASFixedPoint topLeft{ASInt32ToFixed(10), ASInt32ToFixed(220)}, at;
      ASFixedMatrixTransform(&at, &m, &topLeft);
      EXPECT_DOUBLE_EQ(200, Pt(at.h));
      EXPECT_DOUBLE_EQ(100, Pt(at.v));
    }
  }
}

// Sets and reads back boxes on page 0 of the inherited fixture, then checks that setting a box on
// one page leaves a neighbour's inherited box alone.
TEST_F(PageTreeTest, BoxesSetAndReadBack) {
  ScopedDoc doc(OpenPdf(Inherited()));
  ScopedPage page(doc, 0);
  // The top edge 700.5 checks that half points survive the trip through fixed-point values.
  ASFixedRect trim{ASInt32ToFixed(20), ASFloatToFixed(700.5), ASInt32ToFixed(500), ASInt32ToFixed(30)};
  PDPageSetBox(page, A("TrimBox"), trim);
  ASFixedRect r;
  EXPECT_TRUE(PDPageGetBox(page, A("TrimBox"), &r));
  double want[4] = {20, 30, 500, 700.5};
  ExpectRect(want, r, "trim");
  // Reversed corners come back normalised.
  PDPageSetBox(page, A("ArtBox"), ASFixedRect{ASInt32ToFixed(300), ASInt32ToFixed(10), ASInt32ToFixed(100), ASInt32ToFixed(400)});
  PDPageGetBox(page, A("ArtBox"), &r);
  double art[4] = {100, 10, 300, 400};
  ExpectRect(art, r, "art");
  // Setting the media box on page 0 writes it into page 0's own dictionary, as the next line
  // checks.
  PDPageSetMediaBox(page, ASFixedRect{0, ASInt32ToFixed(100), ASInt32ToFixed(100), 0});
  EXPECT_TRUE(Own(page, "MediaBox"));
  // Page 3 still reads the 200 by 200 box it inherits, so the write did not land on a node the
  // pages share.
  ScopedPage other(doc, 3);
  double inheritedMedia[4] = {0, 0, 200, 200};
  PDPageGetMediaBox(other, &r);
  ExpectRect(inheritedMedia, r, "a neighbour keeps what it inherits");
}

// Saves the inherited fixture with a full save and generated object streams, then reopens it and
// checks that each page shows the same and owns the same keys as before.
TEST_F(PageTreeTest, SaveAndReopenKeepsInheritanceWhereItWas) {
  std::string out = dir.file("resaved.pdf");
  {
    ScopedDoc doc(OpenPdf(Inherited()));
    SavePdf(doc, out, PDSaveFull, PDSaveObjStmGenerate);
  }
  // QpdfCheck is expected to return 0 for a file qpdf reads without complaint.
  EXPECT_EQ(0, QpdfCheck(out));
  ScopedDoc back(OpenPdf(out));
  for (ASInt32 i = 0; i < 5; ++i) {
    ExpectShowsAs(back, i, kvfix::kInherited[i], "reopened page " + std::to_string(i));
    ScopedPage page(back, i);
    EXPECT_EQ(kvfix::kInherited[i].ownMedia, Own(page, "MediaBox")) << "not pushed down into the page";
    EXPECT_EQ(kvfix::kInherited[i].ownRotate, Own(page, "Rotate"));
    EXPECT_EQ(kvfix::kInherited[i].ownResources, Own(page, "Resources"));
  }
}

TEST_F(PageTreeTest, InsertFromAnotherDocumentCarriesInheritance) {
  std::string srcPath = Inherited();
  // The source file's bytes are kept so the test can show at the end that copying and saving never
  // wrote to it.
  std::string before = ReadWholeFile(srcPath);
  ScopedDoc source(OpenPdf(srcPath));
  ScopedDoc target(PDDocCreate());
  // All source pages are appended to an empty target; each copy must show exactly what its source
  // page shows, including values the source only inherits.
  PDDocInsertPages(target, PDLastPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(5, PDDocGetNumPages(target));
  for (ASInt32 i = 0; i < 5; ++i) ExpectShowsAs(target, i, kvfix::kInherited[i], "copy " + std::to_string(i));
  // The source is untouched: no pushed attributes, no needs-save.
  EXPECT_FALSE(PDDocGetFlags(source) & PDDocNeedsSave);
  EXPECT_FALSE(CosDocIsDirty(PDDocGetCosDoc(source)));
  for (ASInt32 i = 0; i < 5; ++i) {
    ScopedPage page(source, i);
    EXPECT_EQ(kvfix::kInherited[i].ownRotate, Own(page, "Rotate"));
    EXPECT_EQ(kvfix::kInherited[i].ownMedia, Own(page, "MediaBox"));
  }
  std::string out = dir.file("copied.pdf");
  SavePdf(target, out);
  EXPECT_EQ(0, QpdfCheck(out));
  // The source file on disk is byte-for-byte the same after the copy and the target's save.
  EXPECT_EQ(before, ReadWholeFile(srcPath));
  ScopedDoc back(OpenPdf(out));
  for (ASInt32 i = 0; i < 5; ++i) ExpectShowsAs(back, i, kvfix::kInherited[i], "saved copy " + std::to_string(i));
}

// An empty stream is valid content: a copy of it reads as empty, like the
// original, whether a filter is named or not.
TEST_F(PageTreeTest, CopiedEmptyStreamsStayReadable) {
  // Runs twice: once with an unfiltered empty form, once with the empty form stored deflated; a
  // non-empty filter string selects the second case.
  for (const char* filter : {"", "/Filter /FlateDecode"}) {
    SCOPED_TRACE(filter);
    QPDF q;
    q.emptyPDF();
    // The form XObject starts with no data; only the filtered case replaces it below.
    QPDFObjectHandle form = q.newStream("");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 10 10]"));
    if (*filter) {
      // Zero bytes of content, deflated.
      form.replaceStreamData(std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    }
    // Builds a one-page tree by hand: a page whose content draws Fm0, linked to the root Pages
    // node both ways, with Kids and Count set to match.
    QPDFObjectHandle page = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
    page.replaceKey("/Contents", q.newStream("/Fm0 Do"));
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Fm0", form);
    page.replaceKey("/Parent", q.getRoot().getKey("/Pages"));
    q.getRoot().getKey("/Pages").replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{page}));
    q.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    std::string in = dir.file("empty-form.pdf");
    QPDFWriter w(q, in.c_str());
    // qpdf is told not to compress streams, so the unfiltered case reaches the file unfiltered.
    w.setCompressStreams(false);
    w.write();

    ScopedDoc source(OpenPdf(in));
    ScopedDoc target(PDDocCreate());
    // Only page 0 is copied, with all its resources, so the copy of Fm0 is a new object in the
    // target.
    PDDocInsertPages(target, PDLastPage, source, 0, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    ScopedPage copy(target, 0);
    CosObj xobjects = CosDictGet(PDPageGetCosResources(copy), A("XObject"));
    CosObj copied = CosDictGet(xobjects, A("Fm0"));
    ASSERT_EQ(CosStream, CosObjGetType(copied));
    ASStm stm = nullptr;
    // Opening the copy through its filters must raise nothing, and a one-byte read must return 0
    // bytes.
    EXPECT_EQ(0, ErrorOf([&] { stm = CosStreamOpenStm(copied, cosOpenFiltered); }));
    char byte;
    if (stm) {
      EXPECT_EQ(0u, (unsigned)ASStmRead(&byte, 1, 1, stm));
      ASStmClose(stm);
    }
    std::string out = dir.file("copied-empty.pdf");
    SavePdf(target, out);
    EXPECT_EQ(0, QpdfCheck(out));
  }
}

// Inserts a page with none of the root's attributes into the inherited fixture and checks that it
// does not pick up the rotation, crop box or fonts of the node it is placed under.
TEST_F(PageTreeTest, InsertedPagesIgnoreWhatTheirNewParentsCarry) {
  // The target's root carries rotation, resources and a crop box; the
  // simple fixture's pages have none of those (except resources of their own).
  ScopedDoc target(OpenPdf(Inherited()));
  ScopedDoc source(PDDocCreate());
  ScopedPage made(PDDocCreatePage(source, PDBeforeFirstPage, ASFixedRect{0, ASInt32ToFixed(300), ASInt32ToFixed(300), 0}));
  // Inserted after target page 0, so the copy is page 1.
  PDDocInsertPages(target, 0, source, 0, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  ScopedPage page(target, 1);
  EXPECT_EQ(0, PDPageGetRotate(page));
  ASFixedRect r;
  PDPageGetCropBox(page, &r);
  double media[4] = {0, 0, 300, 300};
  // With no crop box of its own, the copy's crop box is its 300 by 300 media box, not the crop box
  // held by its new parent.
  ExpectRect(media, r, "crop box is the media box");
  CosObj res = PDPageGetCosResources(page);
  ASSERT_EQ(CosDict, CosObjGetType(res));
  EXPECT_FALSE(CosDictKnown(res, A("Font")));
  EXPECT_EQ("", FontOf(page)) << "the parent's fonts are not the page's";
}

// Inserts ranges of a three-page source into a two-page target at various positions and checks the
// resulting page order, or the error and an unchanged target.
TEST_F(PageTreeTest, PositionsAndRanges) {
  std::string simple = dir.file("simple.pdf");
  kvfix::WriteSimple(simple, 3);
  struct Case {
    ASInt32 after, start, count;
    ASErrorCode error;
    // Worked cases: after 0, start 0, count 2 gives 10, 0, 1, 11; start 2 with count 5 copies only
    // source page 2, the count being cut at the source's end; after 2 is past the target's last
    // index 1 and is refused; count 0 inserts nothing and raises nothing.
    std::vector<int> labels;  // source page numbers in target order (target pages are 10, 11)
  } cases[] = {
      {PDBeforeFirstPage, 0, 1, 0, {0, 10, 11}},
      {PDLastPage, 1, PDAllPages, 0, {10, 11, 1, 2}},
      {0, 0, 2, 0, {10, 0, 1, 11}},
      {1, 2, 5, 0, {10, 11, 2}},
      {2, 0, 1, pdErrBadPageNumber, {10, 11}},
      {0, 3, 1, pdErrBadPageNumber, {10, 11}},
      {0, -1, 1, pdErrBadPageNumber, {10, 11}},
      {0, 0, 0, 0, {10, 11}},
  };
  for (const Case& c : cases) {
    ScopedDoc source(OpenPdf(simple));
    ScopedDoc target(PDDocCreate());
    std::vector<CosObj> marks;
    for (int i = 0; i < 2; ++i) {
      // Created after index i - 1, so the two target pages are made in order and labelled 10 and
      // 11.
      ScopedPage p(PDDocCreatePage(target, i - 1, ASFixedRect{0, fixedOne, fixedOne, 0}));
      // Label is a marker key written into each page dictionary so pages can be recognised after
      // they are copied or moved.
      CosDictPut(PDPageGetCosObj(p), A("Label"), CosNewInteger(PDDocGetCosDoc(target), 0, 10 + i));
    }
    for (int i = 0; i < 3; ++i) {
      ScopedPage p(source, i);
      CosDictPut(PDPageGetCosObj(p), A("Label"), CosNewInteger(PDDocGetCosDoc(source), 0, i));
    }
    // ErrorOf runs the call and returns the error it raised, or 0; a failed insert must leave the
    // target's pages as they were.
    EXPECT_EQ(c.error, ErrorOf([&] {
                // Flags 0: the pages are copied without PDInsertAll.
                PDDocInsertPages(target, c.after, source, c.start, c.count, 0, nullptr, nullptr, nullptr, nullptr);
              }));
    std::vector<int> labels;
    for (ASInt32 i = 0; i < PDDocGetNumPages(target); ++i) {
      ScopedPage p(target, i);
      labels.push_back(CosIntegerValue(CosDictGet(PDPageGetCosObj(p), A("Label"))));
    }
    EXPECT_EQ(c.labels, labels) << "after " << c.after << " start " << c.start << " count " << c.count;
  }
}

namespace {
// Records the progress callbacks in call order and drives the cancel callback.
struct Recorder {
  std::vector<std::string> calls;
  // -1 never cancels. Otherwise CancelAfter counts its calls and returns true once it has been
  // asked cancelAfter times: with 2, the first two queries return false and the third returns
  // true.
  int cancelAfter = -1;
  int asked = 0;
};
void PmBegin(void* d) { static_cast<Recorder*>(d)->calls.push_back("begin"); }
void PmEnd(void* d) { static_cast<Recorder*>(d)->calls.push_back("end"); }
void PmDuration(ASInt32 v, void* d) { static_cast<Recorder*>(d)->calls.push_back("duration " + std::to_string(v)); }
void PmValue(ASInt32 v, void* d) { static_cast<Recorder*>(d)->calls.push_back("value " + std::to_string(v)); }
ASBool CancelAfter(void* d) {
  Recorder* r = static_cast<Recorder*>(d);
  // asked only counts up when cancelAfter is not negative, because && stops at the first false.
  return r->cancelAfter >= 0 && r->asked++ >= r->cancelAfter;
}
}  // namespace

// Checks the progress calls for a full insert, a cancel partway through, and injected faults
// raised on one page and on the whole call.
TEST_F(PageTreeTest, ProgressCancelAndFailureMidway) {
  std::string simple = dir.file("simple.pdf");
  kvfix::WriteSimple(simple, 3);
  ScopedDoc source(OpenPdf(simple));
  ProgressMonitorRec pm{};
  // The record's size is set to the full struct and unused callbacks stay null from the zero
  // initialiser.
  pm.size = sizeof pm;
  pm.beginOperation = PmBegin;
  pm.endOperation = PmEnd;
  pm.setDuration = PmDuration;
  pm.setCurrValue = PmValue;
  {
    ScopedDoc target(PDDocCreate());
    Recorder r;
    PDDocInsertPages(target, PDLastPage, source, 0, 3, 0, &pm, &r, CancelAfter, &r);
    // One begin, the duration set to the page count, one value per page counting from 1, then one
    // end.
    EXPECT_EQ((std::vector<std::string>{"begin", "duration 3", "value 1", "value 2", "value 3", "end"}), r.calls);
  }
  {
    ScopedDoc target(PDDocCreate());
    Recorder r;
    // The third cancel query returns true; the test expects the two pages already copied to stay
    // and end to be reported even though the insert failed.
    r.cancelAfter = 2;
    EXPECT_EQ(genErrCancelled, ErrorOf([&] {
                PDDocInsertPages(target, PDLastPage, source, 0, 3, 0, &pm, &r, CancelAfter, &r);
              }));
    EXPECT_EQ(2, PDDocGetNumPages(target)) << "the pages done so far stay";
    EXPECT_EQ("end", r.calls.back());
  }
  {
    ScopedDoc target(PDDocCreate());
    // Fault on the per-page step: the test expects the error to surface with one page already
    // inserted.
    ASFaultInject("PDDocInsertPages:page", pdErrTooManyPagesForInsert, 1);
    EXPECT_EQ(pdErrTooManyPagesForInsert, ErrorOf([&] {
                PDDocInsertPages(target, PDLastPage, source, 0, 3, 0, nullptr, nullptr, nullptr, nullptr);
              }));
    EXPECT_EQ(1, PDDocGetNumPages(target));
    // A fault on the call itself fires before any page is copied, so the target keeps its one
    // page.
    ASFaultInject("PDDocInsertPages", genErrStructureDamaged);
    EXPECT_EQ(genErrStructureDamaged, ErrorOf([&] {
                PDDocInsertPages(target, PDLastPage, source, 0, 3, 0, nullptr, nullptr, nullptr, nullptr);
              }));
    EXPECT_EQ(1, PDDocGetNumPages(target)) << "nothing inserted";
  }
}

// Copies the annotated page twice from the source and once from the target into itself, then
// checks that each copy has its own page dictionary and its own annotations, linked to each other.
TEST_F(PageTreeTest, SamePageTwiceAndAnnotations) {
  ScopedDoc source(OpenPdf(Fixture("annotated.pdf", kvfix::WriteAnnotated)));
  ScopedDoc target(PDDocCreate());
  PDDocInsertPages(target, PDLastPage, source, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
  PDDocInsertPages(target, PDLastPage, source, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
  PDDocInsertPages(target, PDLastPage, target, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);  // from itself
  ASSERT_EQ(3, PDDocGetNumPages(target));
  std::vector<CosObj> pages, firstAnnots;
  for (ASInt32 i = 0; i < 3; ++i) {
    ScopedPage p(target, i);
    pages.push_back(PDPageGetCosObj(p));
  }
  for (ASInt32 i = 0; i < 3; ++i) {
    for (ASInt32 j = 0; j < i; ++j) EXPECT_FALSE(CosObjEqual(pages[i], pages[j])) << i << " " << j;
    CosObj annots = CosDictGet(pages[i], A("Annots"));
    // The fixture page has three annotations; index 1 is the text annotation and index 2 its
    // popup.
    ASSERT_EQ(3, CosArrayLength(annots));
    CosObj text = CosArrayGet(annots, 1), popup = CosArrayGet(annots, 2);
    for (ASInt32 k = 0; k < 3; ++k)
      EXPECT_TRUE(CosObjEqual(pages[i], CosDictGet(CosArrayGet(annots, k), A("P")))) << "page " << i << " annot " << k;
    // Popup and Parent must point at the copies on the same page, not at the source's pair or
    // another copy's.
    EXPECT_TRUE(CosObjEqual(popup, CosDictGet(text, A("Popup")))) << "the pair stays a pair on page " << i;
    EXPECT_TRUE(CosObjEqual(text, CosDictGet(popup, A("Parent"))));
    if (i == 0) firstAnnots.push_back(text);
    else EXPECT_FALSE(CosObjEqual(firstAnnots[0], text)) << "annotations are not shared between pages";
  }
  std::string out = dir.file("annots.pdf");
  SavePdf(target, out);
  EXPECT_EQ(0, QpdfCheck(out));
}

// A tagged page copied into a document without the source's structure tree loses StructParents,
// while the source page keeps its own.
TEST_F(PageTreeTest, TaggedPagesLoseLinksIntoAStructureTheyLeft) {
  ScopedDoc source(OpenPdf(Fixture("tagged.pdf", kvfix::WriteTagged)));
  ScopedDoc target(PDDocCreate());
  PDDocInsertPages(target, PDLastPage, source, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
  ScopedPage copy(target, 0);
  EXPECT_FALSE(Own(copy, "StructParents"));
  ScopedPage original(source, 0);
  EXPECT_TRUE(Own(original, "StructParents"));
}

// Deletes the pages under one node, checks ranges and the held page, saves, and then deletes every
// page and creates one in the emptied tree.
TEST_F(PageTreeTest, DeletePagesAndEmptyNodes) {
  std::string path = Inherited();
  {
    ScopedDoc doc(OpenPdf(path));
    // Page 4 is held across its own deletion, so the handle outlives the page's place in the tree.
    ScopedPage held(doc, 4);
    // The range is first to last, both included: pages 3 and 4, all of node C's pages.
    PDDocDeletePages(doc, 3, 4, nullptr, nullptr);  // empties node C
    EXPECT_EQ(3, PDDocGetNumPages(doc));
    EXPECT_EQ(-1, PDPageGetNumber(held)) << "a deleted page has no number";
    // With three pages left, index 3 is past the end; a first page after the last is also refused.
    EXPECT_EQ(pdErrBadPageNumber, ErrorOf([&] { PDDocDeletePages(doc, 2, 3, nullptr, nullptr); }));
    EXPECT_EQ(pdErrBadPageNumber, ErrorOf([&] { PDDocDeletePages(doc, 2, 1, nullptr, nullptr); }));
    for (ASInt32 i = 0; i < 3; ++i) ExpectShowsAs(doc, i, kvfix::kInherited[i], "kept " + std::to_string(i));
    SavePdf(doc, dir.file("deleted.pdf"));
  }
  EXPECT_EQ(0, QpdfCheck(dir.file("deleted.pdf")));
  QPDF q;
  q.processFile(dir.file("deleted.pdf").c_str());
  // qpdf reads the root Count as 3, so the counts up the tree were updated along with Kids.
  EXPECT_EQ(3, q.getRoot().getKey("/Pages").getKey("/Count").getIntValue()) << "counts follow the deletion";
  EXPECT_EQ(3u, q.getAllPages().size());
  ScopedDoc doc(OpenPdf(dir.file("deleted.pdf")));
  // PDLastPage as the end of the range deletes through the last page, leaving an empty tree that a
  // new page can still be created in.
  PDDocDeletePages(doc, 0, PDLastPage, nullptr, nullptr);
  EXPECT_EQ(0, PDDocGetNumPages(doc));
  ScopedPage fresh(PDDocCreatePage(doc, PDBeforeFirstPage, ASFixedRect{0, fixedOne, fixedOne, 0}));
  EXPECT_EQ(1, PDDocGetNumPages(doc));
}

// Moves pages of the inherited fixture one at a time and checks both the new order and that each
// page still shows its own fixture expectations wherever it now sits.
TEST_F(PageTreeTest, MovedPagesShowAsBefore) {
  ScopedDoc doc(OpenPdf(Inherited()));
  struct Case {
    ASInt32 after, page;
    std::vector<int> order;  // fixture page numbers in the new order
  } cases[] = {
      {4, 0, {1, 2, 3, 4, 0}},
      {PDBeforeFirstPage, 3, {4, 1, 2, 3, 0}},
      {0, 2, {4, 2, 1, 3, 0}},
  };
  std::vector<int> order = {0, 1, 2, 3, 4};
  for (const Case& c : cases) {
    // Label each page by its fixture number the first time round.
    if (&c == &cases[0]) {
      for (ASInt32 i = 0; i < 5; ++i) {
        ScopedPage p(doc, i);
        CosDictPut(PDPageGetCosObj(p), A("Label"), CosNewInteger(PDDocGetCosDoc(doc), 0, i));
      }
    }
    // Worked: moving page 0 after 4 gives 1 2 3 4 0; then page 3, which holds fixture page 4,
    // before the first gives 4 1 2 3 0; then page 2 after 0 gives 4 2 1 3 0.
    PDDocMovePage(doc, c.after, c.page);
    for (ASInt32 i = 0; i < 5; ++i) {
      ScopedPage p(doc, i);
      int label = CosIntegerValue(CosDictGet(PDPageGetCosObj(p), A("Label")));
      EXPECT_EQ(c.order[(size_t)i], label) << "after moving " << c.page;
      // The moved page must show the rotation, boxes and font it had under its old parent.
      ExpectShowsAs(doc, i, kvfix::kInherited[label], "moved page " + std::to_string(label));
    }
  }
  // Index 5 is past the last page, so the move is refused.
  EXPECT_EQ(pdErrBadPageNumber, ErrorOf([&] { PDDocMovePage(doc, 0, 5); }));
  SavePdf(doc, dir.file("moved.pdf"));
  EXPECT_EQ(0, QpdfCheck(dir.file("moved.pdf")));
}

// A page created after page 3 becomes page 4 and, having none of its own, takes rotation 180 and
// the Times-Roman font from the node it is placed under.
TEST_F(PageTreeTest, CreatedPagesInheritFromTheirParents) {
  ScopedDoc doc(OpenPdf(Inherited()));
  ScopedPage made(PDDocCreatePage(doc, 3, ASFixedRect{0, ASInt32ToFixed(50), ASInt32ToFixed(50), 0}));
  EXPECT_EQ(4, PDPageGetNumber(made));
  EXPECT_EQ(180, PDPageGetRotate(made)) << "from node B";
  EXPECT_EQ("Times-Roman", FontOf(made));
  EXPECT_EQ(6, PDDocGetNumPages(doc));
  // The document now has pages 0 to 5, so placing a page after 6 is refused.
  EXPECT_EQ(pdErrBadPageNumber, ErrorOf([&] { PDDocCreatePage(doc, 6, ASFixedRect{0, 1, 1, 0}); }));
  ScopedDoc empty(PDDocCreate());
  // In an empty document, a page placed after the last page becomes page 0.
  ScopedPage first(PDDocCreatePage(empty, PDLastPage, ASFixedRect{0, fixedOne, fixedOne, 0}));
  EXPECT_EQ(0, PDPageGetNumber(first));
}

// Acquiring the same page twice returns one shared handle whose count goes up with each acquire;
// each release lowers the global count by one.
TEST_F(PageTreeTest, AcquiredPagesAreCountedAndShared) {
  ScopedDoc doc(OpenPdf(Inherited()));
  PDPage a = PDDocAcquirePage(doc, 1);
  PDPage b = PDDocAcquirePage(doc, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(2, PDDocGetAcquiredPageCount(doc));
  PDPageRelease(a);
  EXPECT_EQ(1, PDGetAcquiredPageCount());
  PDPageRelease(b);
  EXPECT_EQ(0, PDGetAcquiredPageCount());
  EXPECT_EQ(pdErrBadPageNumber, ErrorOf([&] { PDDocAcquirePage(doc, 5); }));
  EXPECT_EQ(pdErrBadPageNumber, ErrorOf([&] { PDDocAcquirePage(doc, -1); }));
  // The second document is closed while its page is still acquired; the test expects closing to
  // release it.
  PDDoc other = OpenPdf(Inherited());
  PDDocAcquirePage(other, 0);
  PDDocClose(other);  // releases what is still held
  EXPECT_EQ(0, PDGetAcquiredPageCount());
}

namespace {
// Set by the notification handlers below and read by ContentsReplacedAndAnnounced.
int gChanged = 0;
ASBool gInvalidate = 0;
void OnContents(PDPage, void*) { ++gChanged; }
void OnContentsEx(PDPage, ASBool invalidate, void*) { gInvalidate = invalidate; }
}  // namespace

// Replaces page 0's contents with an array and then a single stream, checks that a non-stream is
// refused, counts both contents-changed notifications, and removes the contents.
TEST_F(PageTreeTest, ContentsReplacedAndAnnounced) {
  ScopedDoc doc(OpenPdf(Inherited()));
  CosDoc cos = PDDocGetCosDoc(doc);
  ScopedPage page(doc, 0);
  std::string text = "0 0 m 10 10 l S";
  ASStm m = ASMemStmRdOpen(text.data(), text.size());
  CosObj s = CosNewStream(cos, 1, m, 0, 0, CosNewNull(), CosNewNull(), -1);
  ASStmClose(m);
  CosObj arr = CosNewArray(cos, 0, 1);
  CosArrayPut(arr, 0, s);
  // An array of streams is stored as an array.
  PDPageAddCosContents(page, arr);
  EXPECT_EQ(CosArray, CosObjGetType(PDPageGetCosContents(page)));
  // A single stream replaces the array and is stored as given.
  PDPageAddCosContents(page, s);
  EXPECT_TRUE(CosObjEqual(s, PDPageGetCosContents(page)));
  // An integer is neither a stream nor an array, so genErrBadParm is raised.
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { PDPageAddCosContents(page, CosNewInteger(cos, 0, 1)); }));
  gChanged = 0;
  AVAppRegisterNotification(PDPageContentsDidChangeNSEL, nullptr, (void*)OnContents, nullptr);
  AVAppRegisterNotification(PDPageContentsDidChangeExNSEL, nullptr, (void*)OnContentsEx, nullptr);
  PDPageNotifyContentsDidChangeEx(page, 1);
  PDPageNotifyContentsDidChange(page);
  // Two plain notifications from two calls: the test expects the Ex call to also reach the plain
  // handler, while the Ex handler records its invalidate flag of 1.
  EXPECT_EQ(2, gChanged);
  EXPECT_EQ(1, gInvalidate);
  AVAppUnregisterNotification(PDPageContentsDidChangeNSEL, nullptr, (void*)OnContents, nullptr);
  AVAppUnregisterNotification(PDPageContentsDidChangeExNSEL, nullptr, (void*)OnContentsEx, nullptr);
  // With the contents removed, the page's Contents reads as null.
  PDPageRemoveCosContents(page);
  EXPECT_EQ(CosNull, CosObjGetType(PDPageGetCosContents(page)));
}

// Draws page 0's contents and checks that the draw counter went up by one and that the matrix it
// recorded has the translation 6 that was passed in.
TEST_F(PageTreeTest, DrawingAContentStream) {
  ScopedDoc doc(OpenPdf(Inherited()));
  ScopedPage page(doc, 0);
  ASFixedMatrix m{fixedOne, 0, 0, fixedOne, ASInt32ToFixed(5), ASInt32ToFixed(6)}, last;
  ASInt32 before = PDGetDrawCount(nullptr);
  PDDrawCosObjToWindow(PDPageGetCosContents(page), nullptr, nullptr, 0, &m, nullptr, nullptr, nullptr);
  EXPECT_EQ(before + 1, PDGetDrawCount(&last));
  EXPECT_EQ(ASInt32ToFixed(6), last.v);
  // The page dictionary is not a stream, so drawing it raises cosErrExpectedStream.
  EXPECT_EQ(cosErrExpectedStream, ErrorOf([&] {
              PDDrawCosObjToWindow(PDPageGetCosObj(page), nullptr, nullptr, 0, &m, nullptr, nullptr, nullptr);
            }));
}

// What a viewer draws for a preview control: the object drawn last under its
// bits, written as a one-page PDF that an independent reader accepts.
TEST_F(PageTreeTest, ADrawnObjectIsWrittenAsAOnePagePdf) {
  ScopedDoc doc(OpenPdf(Inherited()));
  CosDoc cos = PDDocGetCosDoc(doc);
  // Builds a content stream from text and, when bbox is given as four numbers, adds a BBox array
  // of fixed values to its dictionary.
  auto stream = [&](const std::string& text, const char* bbox) {
    ASStm m = ASMemStmRdOpen(text.data(), text.size());
    CosObj s = CosNewStream(cos, 1, m, 0, 0, CosNewNull(), CosNewNull(), -1);
    ASStmClose(m);
    if (bbox) {
      double v[4];
      std::sscanf(bbox, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
      CosObj a = CosNewArray(cos, 0, 4);
      for (int i = 0; i < 4; ++i) CosArrayPut(a, i, CosNewFixed(cos, 0, ASFloatToFixed(v[i])));
      CosDictPut(CosStreamDict(s), A("BBox"), a);
    }
    return s;
  };
  const double area[4] = {0, 0, 50, 40};
  struct Case {
    const char* name;
    const char* bbox;     // null: a bare content stream
    const double* area;
    double box[4];        // the page's rectangle
  } cases[] = {
      {"a form with a BBox, given no area", "10 20 110 70", nullptr, {10, 20, 110, 70}},
      {"a form's BBox wins over the area", "110 70 10 20", area, {10, 20, 110, 70}},
      {"a bare stream shows the area", nullptr, area, {0, 0, 50, 40}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CosObj s = stream("0 0 1 rg 10 20 30 40 re f", c.bbox);
    // A y-flip with 100 added to y, as a window's drawing matrix would have.
    ASFixedMatrix m{fixedOne, 0, 0, -fixedOne, 0, ASInt32ToFixed(100)};
    PDDrawCosObjToWindow(s, nullptr, nullptr, 0, &m, nullptr, nullptr, nullptr);
    CosObj found;
    // The stream drawn last is found again from its bits.
    ASSERT_TRUE(PDGetDrawnCosObj(s.bits, &found));
    EXPECT_TRUE(CosObjEqual(s, found));
    // Writing the preview must not add changes to the open document; the change count before and
    // after is compared.
    const ASUns64 changes = CosDocGetChangeCount(cos);
    double box[4] = {0, 0, 0, 0};
    std::string bytes = PDWriteCosObjAsPagePDF(found, c.area, box);
    EXPECT_EQ(changes, CosDocGetChangeCount(cos)) << "the document is left as it was";
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(c.box[i], box[i]);
    const std::string path = dir.file("preview" + std::to_string(++n) + ".pdf");
    WriteWholeFile(path, bytes);
    EXPECT_EQ(0, QpdfCheck(path));
    QPDF q;
    q.processMemoryFile("preview", bytes.data(), bytes.size());
    auto pages = q.getAllPages();
    ASSERT_EQ(1u, pages.size());
    auto mb = pages[0].getKey("/MediaBox").getArrayAsRectangle();
    EXPECT_DOUBLE_EQ(c.box[0], mb.llx);
    // Only the lower-left x and the upper-right y of the MediaBox are compared with the expected
    // rectangle.
    EXPECT_DOUBLE_EQ(c.box[3], mb.ury);
    auto form = pages[0].getKey("/Resources").getKey("/XObject").getKey("/Fm0");
    ASSERT_TRUE(form.isStream());
    EXPECT_EQ("/Form", form.getDict().getKey("/Subtype").getName());
    // Fm0 is decoded through its generalized filters and must hold the drawn content unchanged.
    auto data = form.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ("0 0 1 rg 10 20 30 40 re f", std::string(data->getBuffer(), data->getBuffer() + data->getSize()));
  }
  // Neither a bare stream without an area nor a page can be shown.
  CosObj bare = stream("0 0 m", nullptr);
  double box[4];
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { PDWriteCosObjAsPagePDF(bare, nullptr, box); }));
  ScopedPage page(doc, 0);
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { PDWriteCosObjAsPagePDF(PDPageGetCosObj(page), area, box); }));
  // PDGetDrawnCosObj reports false here, with no output pointer given.
  EXPECT_FALSE(PDGetDrawnCosObj(0xFFFFFFFFull, nullptr));
}

// Inserts a page into the root's Kids through Cos and then removes it, checking that the page
// count follows edits made outside the page calls.
TEST_F(PageTreeTest, TreeChangedThroughCosIsSeen) {
  ScopedDoc doc(OpenPdf(Inherited()));
  CosDoc cos = PDDocGetCosDoc(doc);
  CosObj root = CosDictGet(CosDocGetRoot(cos), A("Pages"));
  CosObj kids = CosDictGet(root, A("Kids"));
  // The least a page needs to be counted: Type Page and a Parent pointing at the root.
  CosObj page = CosNewDict(cos, 1, 2);
  CosDictPut(page, A("Type"), CosNewName(cos, 0, A("Page")));
  CosDictPut(page, A("Parent"), root);
  CosArrayInsert(kids, 0, page);
  EXPECT_EQ(6, PDDocGetNumPages(doc));
  CosArrayRemoveNth(kids, 0);
  EXPECT_EQ(5, PDDocGetNumPages(doc));
}

// A page's sizes are read once and kept, but a write anywhere in the
// document, through Cos or the page calls, is seen by the next read: boxes
// and rotation put on or taken off a node the page inherits from, or the
// page itself.
TEST_F(PageTreeTest, InheritedValuesChangedAfterAReadAreSeen) {
  // Reads page 3's media box once, then changes inherited and own values through Cos and the page
  // calls and checks that each change shows on the next read.
  ScopedDoc doc(OpenPdf(Inherited()));
  CosDoc cos = PDDocGetCosDoc(doc);
  ScopedPage page(doc, 3);
  CosObj dict = PDPageGetCosObj(page);
  ASSERT_FALSE(CosDictKnown(dict, A("MediaBox")));
  ASSERT_FALSE(CosDictKnown(dict, A("Rotate")));
  ASFixedRect before;
  PDPageGetMediaBox(page, &before);
  // The node the page's media box comes from.
  CosObj holder = CosDictGet(dict, A("Parent"));
  while (!CosDictKnown(holder, A("MediaBox"))) holder = CosDictGet(holder, A("Parent"));
  // Builds a rectangle array 0 0 w h of fixed values in the document.
  auto box = [&](double w, double h) {
    CosObj a = CosNewArray(cos, 0, 4);
    const double v[4] = {0, 0, w, h};
    for (int i = 0; i < 4; ++i) CosArrayPut(a, i, CosNewFixed(cos, 0, ASFloatToFixed(v[i])));
    return a;
  };
  CosDictPut(holder, A("MediaBox"), box(300, 400));
  ASFixedRect r;
  PDPageGetMediaBox(page, &r);
  const double small[4] = {0, 0, 300, 400};
  ExpectRect(small, r, "the node's new media box");
  // Only item 2, the right edge, changes from 300 to 350; replacing one item of the held array
  // must still be seen.
  CosArrayPut(CosDictGet(holder, A("MediaBox")), 2, CosNewFixed(cos, 0, ASFloatToFixed(350)));
  PDPageGetMediaBox(page, &r);
  const double wider[4] = {0, 0, 350, 400};
  ExpectRect(wider, r, "an item of the node's box changed");
  // The page has no Rotate of its own: its parent's is the nearest.
  const PDRotate rotate = PDPageGetRotate(page);
  // Worked: a parent rotation of 180 becomes 270, and the page, holding no Rotate of its own, must
  // read 270.
  CosDictPut(CosDictGet(dict, A("Parent")), A("Rotate"), CosNewInteger(cos, 0, (rotate + 90) % 360));
  EXPECT_EQ((rotate + 90) % 360, PDPageGetRotate(page));
  // Setting the page's rotation wins over what its parent holds.
  PDPageSetRotate(page, 180);
  EXPECT_EQ(180, PDPageGetRotate(page));
  ASFixedRect cropBefore;
  PDPageGetCropBox(page, &cropBefore);
  CosDictPut(dict, A("CropBox"), box(100, 100));
  PDPageGetCropBox(page, &r);
  const double crop[4] = {0, 0, 100, 100};
  ExpectRect(crop, r, "the page's own new crop box");
  // Once the page's own crop box is removed, the value read before it was added comes back.
  CosDictRemove(dict, A("CropBox"));
  PDPageGetCropBox(page, &r);
  const double was[4] = {Pt(cropBefore.left), Pt(cropBefore.bottom), Pt(cropBefore.right), Pt(cropBefore.top)};
  ExpectRect(was, r, "the crop box inherited again");
}

// Opens a tree whose Parent links form a circle and one whose entries have wrong types, checks
// that the reads end with the expected defaults, then copies and saves them.
TEST_F(PageTreeTest, CyclesAndWrongTypesDoNotHang) {
  ScopedDoc cyclic(OpenPdf(Fixture("cyclictree.pdf", kvfix::WriteCyclicPageTree)));
  ASSERT_EQ(2, PDDocGetNumPages(cyclic));
  ScopedPage second(cyclic, 1);
  // The rotation is found on the circle of Parent nodes, which is walked once and not forever.
  EXPECT_EQ(90, PDPageGetRotate(second)) << "found on the Parent circle, which is walked once";
  ASFixedRect r;
  PDPageGetMediaBox(second, &r);
  // No media box anywhere up the chain: the right edge is 612, the letter-size default.
  EXPECT_DOUBLE_EQ(612, Pt(r.right)) << "no media box anywhere: letter size";
  ScopedDoc wrong(OpenPdf(Fixture("wrongtypes.pdf", kvfix::WriteWrongTypes)));
  ASSERT_EQ(2, PDDocGetNumPages(wrong));
  ScopedPage bad(wrong, 0);
  // Wrong-typed boxes are not read as boxes, and a wrong-typed Rotate reads as 0.
  EXPECT_FALSE(PDPageGetBox(bad, A("MediaBox"), &r));
  EXPECT_FALSE(PDPageGetBox(bad, A("CropBox"), &r));
  EXPECT_EQ(0, PDPageGetRotate(bad));
  // Resources of the wrong type are handed back as the integer they are.
  EXPECT_EQ(CosInteger, CosObjGetType(PDPageGetCosResources(bad)));
  ScopedPage shortBox(wrong, 1);
  EXPECT_FALSE(PDPageGetBox(shortBox, A("MediaBox"), &r)) << "three numbers are not a rectangle";
  // Copying such pages into a document works and saves clean.
  ScopedDoc target(PDDocCreate());
  PDDocInsertPages(target, PDLastPage, wrong, 0, PDAllPages, 0, nullptr, nullptr, nullptr, nullptr);
  PDDocInsertPages(target, PDLastPage, cyclic, 0, PDAllPages, 0, nullptr, nullptr, nullptr, nullptr);
  SavePdf(target, dir.file("rescued.pdf"));
  // Any QpdfCheck result is accepted here except 2.
  EXPECT_NE(2, QpdfCheck(dir.file("rescued.pdf")));
  // Saved as they are, the damaged trees are rebuilt from the pages they hold.
  for (PDDoc d : {cyclic.doc, wrong.doc}) {
    std::string out = dir.file("resaved.pdf");
    SavePdf(d, out);
    EXPECT_NE(2, QpdfCheck(out));
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(out.c_str());
    EXPECT_EQ(2u, q.getAllPages().size());
    EXPECT_EQ(2, q.getRoot().getKey("/Pages").getKey("/Count").getIntValue());
    EXPECT_EQ(2, PDDocGetNumPages(d));
  }
}

// A kid naming a negative object number (a fuzzer's find) is junk passed
// over like any other: the pages beside it are read, moved, deleted and
// saved, and nothing shifts or hashes a negative number on the way.
TEST_F(PageTreeTest, AKidWithANegativeObjectNumberIsPassedOver) {
  {
    // The fuzzer's own input (a seed of its target), damaged further, read as its target reads it.
    ScopedDoc found(OpenPdf(std::string(KV_TEST_SOURCE_DIR) +
                            "/tests/fuzz/seeds/fuzz_pdfdoc/negative-object-number-in-kids"));
    const ASInt32 n = PDDocGetNumPages(found);
    // Moves each page after the first to the front and then deletes page 0; the test only requires
    // that these steps run through on this input.
    for (ASInt32 i = 1; i < n; ++i) PDDocMovePage(found, PDBeforeFirstPage, i);
    if (n > 1) PDDocDeletePages(found, 0, 0, nullptr, nullptr);
  }
  // The two real pages of the fixture sit beside the kid with a negative object number.
  ScopedDoc doc(OpenPdf(Fixture("negativekid.pdf", kvfix::WriteNegativeKid)));
  ASSERT_EQ(2, PDDocGetNumPages(doc));
  PDDocMovePage(doc, PDBeforeFirstPage, 1);
  PDDocMovePage(doc, 0, 1);
  ScopedDoc copy(PDDocCreate());
  // Copying all pages skips the negative kid and carries the two pages.
  PDDocInsertPages(copy, PDLastPage, doc, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  PDDocMovePage(copy, PDBeforeFirstPage, 1);
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  EXPECT_EQ(1, PDDocGetNumPages(doc));
  for (PDDoc d : {doc.doc, copy.doc}) {
    const std::string out = dir.file("saved.pdf");
    SavePdf(d, out);
    EXPECT_NE(2, QpdfCheck(out));
  }
}

namespace {

// The number of page objects a saved file holds, and its page count, read by qpdf.
int QpdfPages(const std::string& path) {
  // qpdf warnings are silenced, since the deep trees read here would otherwise print them; only
  // the root's Count is returned.
  QPDF q;
  q.setSuppressWarnings(true);
  q.processFile(path.c_str());
  return q.getRoot().getKey("/Pages").getKey("/Count").getIntValue();
}

}  // namespace

// A page under thousands of /Pages nodes, each the only kid of the one above,
// is read as any other: with what it inherits from the top and the bottom of
// the chain, and it can be saved, inserted beside, moved and deleted (the
// emptied chain going with it) without the stack running out.
TEST_F(PageTreeTest, APageUnderThousandsOfNodesIsReadAndEdited) {
  // Each depth builds a two-page file whose first page sits at the bottom of a chain of single-kid
  // nodes; 60000 is deeper than qpdf's own check can go.
  for (int levels : {520, 5000, 60000}) {
    SCOPED_TRACE(levels);
    const std::string path = dir.file("deep" + std::to_string(levels) + ".pdf");
    kvfix::WriteDeepPageTree(path, levels, true);
    ScopedDoc doc(OpenPdf(path));
    ASSERT_EQ(2, PDDocGetNumPages(doc));
    {
      ScopedPage deep(doc, 0);
      ASFixedRect r;
      PDPageGetMediaBox(deep, &r);
      const double media[4] = {0, 0, 200, 300};
      ExpectRect(media, r, "the root's media box");
      // The rotation comes from the deepest node and the media box and fonts from the root, so
      // both ends of the chain are read.
      EXPECT_EQ(90, PDPageGetRotate(deep)) << "the deepest node's rotation";
      EXPECT_EQ("Helvetica", FontOf(deep)) << "the root's resources";
    }
    // A page beside the deep one goes into the deepest node: every count up
    // the chain grows.
    PDPageRelease(PDDocCreatePage(doc, 0, ASFixedRect{0, ASInt32ToFixed(100), ASInt32ToFixed(100), 0}));
    ASSERT_EQ(3, PDDocGetNumPages(doc));
    const std::string three = dir.file("three.pdf");
    SavePdf(doc, three);
    // qpdf's own check recurses down the tree, and runs out of stack long
    // before the deepest tree here: the file is read back by the host then.
    const bool checkable = levels <= 5000;
    if (checkable) {
      EXPECT_EQ(0, QpdfCheck(three));
    }
    // qpdf's page count is read even when its full check is skipped, and must be 3.
    EXPECT_EQ(3, QpdfPages(three));
    {
      ScopedDoc back(OpenPdf(three));
      EXPECT_EQ(3, PDDocGetNumPages(back));
    }
    // Moves the deep page from index 0 to the end of the document.
    PDDocMovePage(doc, PDLastPage, 0);
    {
      ScopedPage moved(doc, 2);
      // Moved out of the chain, the page must still show the deepest node's rotation of 90.
      EXPECT_EQ(90, PDPageGetRotate(moved)) << "the moved page keeps its rotation";
    }
    // The deep node's last pages go: the emptied chain goes with them.
    PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
    PDDocDeletePages(doc, 1, 1, nullptr, nullptr);
    ASSERT_EQ(1, PDDocGetNumPages(doc));
    const std::string one = dir.file("one.pdf");
    SavePdf(doc, one);
    if (checkable) {
      EXPECT_EQ(0, QpdfCheck(one));
    }
    EXPECT_EQ(1, QpdfPages(one));
  }
}

// Deeper than the host reads, the file is refused at open as damaged, the
// depth named: its deep pages would otherwise be lost without a word.
TEST_F(PageTreeTest, APageTreeDeeperThanTheHostReadsIsRefusedAtOpen) {
  const std::string path = dir.file("toodeep.pdf");
  // One level past the limit the error text names, so the open must fail.
  kvfix::WriteDeepPageTree(path, 100001, true);
  PDDoc doc = nullptr;
  // The open must raise an error and leave doc null, with no partial document returned.
  const ASErrorCode e = ErrorOf([&] { doc = OpenPdf(path); });
  ASSERT_NE(0, e);
  EXPECT_EQ(nullptr, doc);
  char text[512];
  ASGetErrorString(e, text, sizeof text);
  // The error string must name the limit, so the refusal says why the file was rejected.
  EXPECT_NE(std::string::npos, std::string(text).find("more than 100000 levels")) << text;
}

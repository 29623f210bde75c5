/*
 * Tests the PD document layer: opening good, damaged and encrypted files, passwords and
 * permissions, saving (round trip, copy, save in place, failed save, object streams, identical
 * output), flags, Info entries, versions, opening from a caller's file, copying pages, and
 * notifications. The fixture files are written once into a shared temporary directory. Each PDTest
 * records the open file and document counts in SetUp, and TearDown checks that the test left no
 * file, document, page or stream open. Errors are caught with ErrorOf, whose code the cases
 * compare against 0 for success. WalkEverything plays the part of a caller reading every page.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "host/Notify.h"
#include "support/BytesFileSys.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

// The fixtures, written once for the whole program.
const TempDir& Fixtures() {
  // The directory lives for the whole program, so every test reads the same fixtures.
  static TempDir dir;
  // A static local's initializer runs only once, so this comma expression calls WriteAll on the
  // first call only; the bool exists just to hold that one-time side effect.
  static bool written = (kvfix::WriteAll(dir.path()), true);
  (void)written;
  return dir;
}

// Gives the full path of a named fixture, writing all fixtures first if nothing has yet.
std::string Fix(const char* name) { return Fixtures().file(name); }

class PDTest : public ::testing::Test {
 protected:
  // The baselines are taken before the test body, so TearDown compares against what was open then
  // rather than against zero.
  void SetUp() override {
    files = ASFileOpenCount();
    docs = PDGetOpenDocCount();
    // Makes sure the fixtures exist before the test body runs.
    Fixtures();
  }
  void TearDown() override {
    // Clears faults first, so a fault a test injected never carries into the checks below or into
    // the next test.
    ASFaultClearAll();
    EXPECT_EQ(files, ASFileOpenCount()) << "files left open";
    EXPECT_EQ(docs, PDGetOpenDocCount()) << "documents left open";
    // Pages and streams must come back to zero outright, not to a baseline.
    EXPECT_EQ(0, PDGetAcquiredPageCount()) << "pages not released";
    EXPECT_EQ(0, ASStmOpenCount());
  }
  ASInt32 files = 0, docs = 0;
  // A fresh directory for each test, since gtest builds a new fixture object per test.
  TempDir out;
};

// Reads every page's boxes, rotation, matrix and contents: what a caller does
// with a document, which must not crash on damaged ones.
void WalkEverything(PDDoc doc) {
  ASInt32 n = PDDocGetNumPages(doc);
  for (ASInt32 i = 0; i < n; ++i) {
    ScopedPage page(doc, i);
    ASFixedRect r;
    ASFixedMatrix m;
    PDPageGetMediaBox(page, &r);
    PDPageGetCropBox(page, &r);
    // TrimBox is requested by atom, so pages without one go through the box fallback path.
    PDPageGetBox(page, ASAtomFromString("TrimBox"), &r);
    PDPageGetRotate(page);
    PDPageGetDefaultMatrix(page, &m);
    PDPageGetCosResources(page);
    // Contents may be a single stream, an array, or anything else (null included); anything else
    // gives no streams to read.
    CosObj contents = PDPageGetCosContents(page);
    std::vector<CosObj> streams;
    if (CosObjGetType(contents) == CosStream) streams.push_back(contents);
    if (CosObjGetType(contents) == CosArray)
      for (ASInt32 k = 0; k < CosArrayLength(contents); ++k) streams.push_back(CosArrayGet(contents, k));
    for (CosObj s : streams) {
      // Array elements that are not streams are passed over.
      if (CosObjGetType(s) != CosStream) continue;
      // Each stream is read inside ErrorOf, so a decode error in one stream is swallowed and the
      // walk goes on to the next.
      ErrorOf([&] {
        ASStm stm = CosStreamOpenStm(s, cosOpenFiltered);
        char buf[256];
        // Reads until a short read, the sign that the stream ended or failed.
        while (ASStmRead(buf, 1, sizeof buf, stm) == sizeof buf) {
        }
        ASStmClose(stm);
      });
    }
  }
}

}  // namespace

// Each case gives the fixture, the repair flag passed to OpenPdf, the expected error, the page
// count, and whether warnings are expected. brokenxref.pdf appears twice: with repair it opens
// with warnings, and without repair it is refused.
TEST_F(PDTest, OpeningGoodAndDamagedFiles) {
  struct Case {
    const char* file;
    ASBool repair;
    ASErrorCode error;
    ASInt32 pages;
    bool warned;
  } cases[] = {
      {"simple.pdf", 1, 0, 3, false},
      {"inherited.pdf", 1, 0, 5, false},
      {"rotated.pdf", 1, 0, 9, false},
      {"annotated.pdf", 1, 0, 2, false},
      {"tagged.pdf", 1, 0, 1, false},
      {"restricted.pdf", 1, 0, 2, false},
      {"encrypted.pdf", 1, pdErrNeedPassword, 0, false},
      {"brokenxref.pdf", 1, 0, 3, true},
      {"brokenxref.pdf", 0, pdErrBadDocument, 0, false},
      {"cyclictree.pdf", 1, 0, 2, true},
      {"wrongtypes.pdf", 1, 0, 2, true},
      {"cyclicobjects.pdf", 1, 0, 1, false},
      {"noroot.pdf", 1, pdErrBadDocument, 0, false},
      {"garbage.pdf", 1, pdErrNotPDF, 0, false},
      {"truncated.pdf", 1, pdErrBadDocument, 0, false},
      {"does-not-exist.pdf", 1, fileErrFNF, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PDDoc doc = nullptr;
    // Stderr is captured around the open alone, so any text the library prints there shows up in
    // printed.
    testing::internal::CaptureStderr();
    ASErrorCode e = ErrorOf([&] { doc = OpenPdf(Fix(c.file), c.repair); });
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", printed) << "qpdf's warnings are kept, never printed";
    EXPECT_EQ(c.error, e);
    // A failed open leaves doc null, so there is nothing to count or close.
    if (!doc) continue;
    EXPECT_EQ(c.pages, PDDocGetNumPages(doc));
    WalkEverything(doc);
    EXPECT_EQ(c.warned, PDDocGetWarningCount(doc) > 0);
    if (c.warned) {
      EXPECT_NE(nullptr, PDDocGetWarning(doc, 0));
    }
    // An index past the last warning yields null rather than raising.
    EXPECT_EQ(nullptr, PDDocGetWarning(doc, 9999));
    PDDocClose(doc);
  }
}

// A file that does not read says what it is: empty, no PDF at all (no
// header in the first 1024 bytes, where readers look for it), or a PDF too
// damaged to repair (a header there).
TEST_F(PDTest, AnUnreadableFileIsToldEmptyNotAPDFOrDamaged) {
  // Two thousand bytes of 'x' are used to push the header to a chosen offset.
  const std::string junk(2000, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    ASErrorCode error;
  } cases[] = {
      {"empty", "", pdErrEmptyFile},
      {"one byte", "\n", pdErrNotPDF},
      {"text", "Dear customer,\nthe proofs follow.\n", pdErrNotPDF},
      {"header at the first byte", "%PDF-1.4\n1 0 obj\n" + junk, pdErrBadDocument},
      {"header ending at byte 1024", junk.substr(0, 1019) + "%PDF-1.4\n1 0 obj\n", pdErrBadDocument},
      {"header a byte later", junk.substr(0, 1020) + "%PDF-1.4\n1 0 obj\n", pdErrNotPDF},
      {"header past the first 1024 bytes", junk + "%PDF-1.4\n1 0 obj\n", pdErrNotPDF},
      {"almost a header", junk + "%PDF 1.4\n%PD", pdErrNotPDF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is overwritten for each case.
    WriteWholeFile(out.file("f.pdf"), c.bytes);
    // Every case here expects an error, so no document is returned to close.
    EXPECT_EQ(c.error, ErrorOf([&] { OpenPdf(out.file("f.pdf")); }));
  }
}

// A page qpdf gives up on reads as null; the walk would pass it over and a
// command work on the rest. The open refuses the file instead, saying which
// page and why; nulls that are no lost page are passed over as before.
TEST_F(PDTest, APageTheReaderCannotTakeMakesTheFileDamaged) {
  // The prefix shared by every refusal text below.
  const std::string damaged = "The file is damaged and could not be repaired: ";
  struct Case {
    const char* name;
    kvfix::DeepNesting how;
    std::string text;  // the error's text; empty: the file opens
    ASInt32 pages;
  };
  // Builds a DeepNesting from the depth, the dicts choice, the page to nest deeply and the
  // object-stream choice; other fields keep their defaults.
  auto nesting = [](int depth, bool dicts, int deepPage, bool objectStream) {
    kvfix::DeepNesting how;
    how.depth = depth;
    how.dicts = dicts;
    how.deepPage = deepPage;
    how.objectStream = objectStream;
    return how;
  };
  // All three variants start from the same depth-1, page-2 setting and then diverge.
  kvfix::DeepNesting unparsable = nesting(1, false, 2, false), plainNull = unparsable, dangling = unparsable;
  unparsable.deepBody = ">> /Type /Page";
  // The last object of an object stream, its last byte a lone ">".
  kvfix::DeepNesting cutShort = nesting(1, false, 3, true);
  cutShort.deepBody = "<< /Type /Page /Parent 2 0 R >";
  plainNull.literalNull = true;
  // This case expects the file to open with three pages, so the dangling kid costs no page.
  dangling.deepPage = 0;
  dangling.dangling = true;
  // 500 is the limit the cases check: a depth of 500 opens, and 501 is refused.
  const std::string tooDeep = " levels deep, and the PDF reader takes at most 500.";
  // In the expected texts, page N is object N + 3 (page 1 is object 4, page 3 is object 6),
  // whatever the depth or whether an object stream is used.
  const Case cases[] = {
      {"arrays", nesting(100001, false, 2, false),
       damaged + "page 2 (object 5) nests arrays and dictionaries 100001" + tooDeep, 0},
      {"dictionaries", nesting(20001, true, 2, false),
       damaged + "page 2 (object 5) nests arrays and dictionaries 20001" + tooDeep, 0},
      {"the first page", nesting(100001, false, 1, false),
       damaged + "page 1 (object 4) nests arrays and dictionaries 100001" + tooDeep, 0},
      {"arrays in an object stream", nesting(100001, false, 3, true),
       damaged + "page 3 (object 6) nests arrays and dictionaries 100001" + tooDeep, 0},
      {"dictionaries in an object stream", nesting(20001, true, 2, true),
       damaged + "page 2 (object 5) nests arrays and dictionaries 20001" + tooDeep, 0},
      {"one level past the limit", nesting(501, false, 2, false),
       damaged + "page 2 (object 5) nests arrays and dictionaries 501" + tooDeep, 0},
      {"at the limit", nesting(500, true, 2, false), "", 3},
      {"at the limit in an object stream", nesting(500, false, 2, true), "", 3},
      {"syntax qpdf cannot recover from", unparsable, damaged + "page 2 (object 5) cannot be read.", 0},
      {"a page cut short at the end of an object stream", cutShort, damaged + "page 3 (object 6) cannot be read.", 0},
      {"the word null as a page", plainNull, "", 2},
      {"a kid naming an object the file lacks", dangling, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = out.file("deep.pdf");
    kvfix::WriteDeeplyNested(path, c.how);
    PDDoc doc = nullptr;
    const ASErrorCode e = ErrorOf([&] { doc = OpenPdf(path); });
    // An empty text means the file must open; ASSERT stops before a null doc would be used.
    if (c.text.empty()) {
      ASSERT_EQ(0, e);
      EXPECT_EQ(c.pages, PDDocGetNumPages(doc));
      PDDocClose(doc);
      continue;
    }
    EXPECT_EQ(nullptr, doc);
    ASSERT_NE(0, e);
    // Zero-filled, so the text stays terminated; every expected text fits in 300 bytes.
    char text[300] = {};
    ASGetErrorString(e, text, sizeof text);
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(ErrSeverityError, ErrGetSeverity(e));
    // The same failure again is the same code: the registered codes are not spent.
    EXPECT_EQ(e, ErrorOf([&] { doc = OpenPdf(path); }));
    // Without repair as with it.
    EXPECT_EQ(e, ErrorOf([&] { doc = OpenPdf(path, 0); }));
  }
}

TEST_F(PDTest, RepairedFileIsMarkedAndSavesClean) {
  // ScopedDoc closes the document at the end of the test, before TearDown counts.
  ScopedDoc doc(OpenPdf(Fix("brokenxref.pdf")));
  EXPECT_TRUE(PDDocGetFlags(doc) & PDDocWasRepaired);
  SavePdf(doc, out.file("repaired.pdf"));
  // QpdfCheck returns 0 for a file it finds sound.
  EXPECT_EQ(0, QpdfCheck(out.file("repaired.pdf")));
}

namespace {
// The password SupplyPassword offers; an empty one makes it decline by returning 0.
std::string gSupply;
// How many times the authorisation procedure was called.
int gAsked = 0;
ASBool SupplyPassword(PDDoc doc) {
  ++gAsked;
  if (gSupply.empty()) return 0;
  // The procedure's answer is whether this password authorises the document.
  return PDDocAuthorize(doc, pdPermAll, gSupply.c_str());
}
}  // namespace

TEST_F(PDTest, PasswordsAndPermissions) {
  ASPathName p = PosixPath(Fix("encrypted.pdf"));
  struct Case {
    const char* password;
    ASErrorCode error;
    PDPerms perms;
  } cases[] = {
      {"user", 0, pdPermOpen | pdPermPrint | pdPermHighPrint | pdPermSaveAs},
      {"owner", 0, pdPermAll},
      {"wrong", pdErrNeedPassword, 0},
  };
  for (const Case& c : cases) {
    PDDoc doc = nullptr;
    EXPECT_EQ(c.error, ErrorOf([&] { doc = PDDocOpenWithPassword(p, nullptr, c.password, 1); })) << c.password;
    if (!doc) continue;
    PDPerms perms = PDDocGetPermissions(doc);
    // Masks the permissions to the expected bits plus the two edit bits: each expected bit must be
    // set, and the edit bits must be clear unless expected. For "owner", pdPermAll covers every
    // bit.
    EXPECT_EQ(c.perms, perms & (c.perms | pdPermEdit | pdPermEditNotes)) << c.password;
    EXPECT_TRUE(PDDocGetFlags(doc) & PDDocIsEncrypted);
    PDDocClose(doc);
  }

  // Through an authorisation procedure: asked, answered, retried.
  gSupply = "user";
  gAsked = 0;
  // With "user" supplied, the first answer succeeds, so the procedure is asked exactly once.
  PDDoc doc = PDDocOpen(p, nullptr, SupplyPassword, 1);
  EXPECT_EQ(1, gAsked);
  EXPECT_EQ(2, PDDocGetNumPages(doc));
  PDDocClose(doc);
  gSupply = "wrong";
  gAsked = 0;
  EXPECT_EQ(pdErrNeedPassword, ErrorOf([&] { PDDocOpen(p, nullptr, SupplyPassword, 1); }));
  EXPECT_LE(gAsked, 2) << "a wrong answer is not asked for again and again";
  gSupply.clear();
  // An empty supply makes the procedure decline, and the open fails the same way.
  EXPECT_EQ(pdErrNeedPassword, ErrorOf([&] { PDDocOpen(p, nullptr, SupplyPassword, 1); }));
  // The path is released only after every open that used it.
  ASFileSysReleasePath(nullptr, p);

  // An empty user password: opens, but editing is not permitted.
  ScopedDoc restricted(OpenPdf(Fix("restricted.pdf")));
  PDPerms perms = PDDocGetPermissions(restricted);
  EXPECT_FALSE(perms & pdPermEdit);
  EXPECT_FALSE(perms & pdPermEditNotes);
  EXPECT_TRUE(perms & pdPermPrint);
  ScopedDoc plain(OpenPdf(Fix("simple.pdf")));
  EXPECT_EQ(pdPermAll, PDDocGetPermissions(plain));
}

TEST_F(PDTest, SaveRoundTripAndDocumentFile) {
  ScopedDoc doc(OpenPdf(Fix("simple.pdf")));
  EXPECT_STREQ(Fix("simple.pdf").c_str(), ASFileSysPOSIXPath(nullptr, PDDocGetPathName(doc)));
  EXPECT_NE(nullptr, PDDocGetFile(doc));
  {
    ScopedPage page(doc, 0);
    // The page is released at the end of the block; the rotation alone must mark the document as
    // needing a save.
    PDPageSetRotate(page, 90);
  }
  EXPECT_TRUE(PDDocGetFlags(doc) & PDDocNeedsSave);

  // A copy leaves the document as it was.
  SavePdf(doc, out.file("copy.pdf"), PDSaveFull | PDSaveCopy);
  EXPECT_STREQ(Fix("simple.pdf").c_str(), ASFileSysPOSIXPath(nullptr, PDDocGetPathName(doc)));
  EXPECT_TRUE(PDDocGetFlags(doc) & PDDocNeedsSave);

  // A save that is not a copy moves the document to the new path and clears both the PD and Cos
  // dirty states.
  SavePdf(doc, out.file("saved.pdf"));
  EXPECT_STREQ(out.file("saved.pdf").c_str(), ASFileSysPOSIXPath(nullptr, PDDocGetPathName(doc)));
  EXPECT_FALSE(PDDocGetFlags(doc) & PDDocNeedsSave);
  EXPECT_FALSE(CosDocIsDirty(PDDocGetCosDoc(doc)));
  // Both the copy and the saved file must carry the rotation of 90.
  for (const char* f : {"copy.pdf", "saved.pdf"}) {
    EXPECT_EQ(0, QpdfCheck(out.file(f))) << f;
    ScopedDoc back(OpenPdf(out.file(f)));
    ScopedPage page(back, 0);
    EXPECT_EQ(90, PDPageGetRotate(page)) << f;
  }

  // Saved over its own file while the document still reads from it.
  {
    ScopedPage page(doc, 1);
    PDPageSetRotate(page, 180);
  }
  // A null path saves to the document's current path, saved.pdf, the file it is still reading
  // from.
  PDDocSave(doc, PDSaveFull, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, QpdfCheck(out.file("saved.pdf")));
  ScopedDoc again(OpenPdf(out.file("saved.pdf")));
  ScopedPage second(again, 1);
  EXPECT_EQ(180, PDPageGetRotate(second));
  // The walk after the save shows the document still reads from the replaced file.
  WalkEverything(doc);
}

TEST_F(PDTest, FailedSaveLeavesTheOldFileWhole) {
  std::string target = out.file("target.pdf");
  kvfix::WriteSimple(target, 1);
  std::string before = ReadWholeFile(target);
  ScopedDoc doc(OpenPdf(Fix("inherited.pdf")));
  // Each named call fails in turn with a disk-full error; the target must keep its old bytes every
  // time.
  for (const char* call : {"PDDocSave", "ASFileWrite", "ASFileSysRenameFile"}) {
    ASFaultInject(call, fileErrDiskFull);
    EXPECT_EQ(fileErrDiskFull, ErrorOf([&] { SavePdf(doc, target); })) << call;
    EXPECT_EQ(before, ReadWholeFile(target)) << call;
    ASFaultClearAll();
  }
  size_t entries = 0;
  // Counts only regular files in out; target.pdf must be the one left.
  for (auto& e : std::filesystem::directory_iterator(out.path())) entries += e.is_regular_file();
  EXPECT_EQ(1u, entries) << "no temporary file is left behind";
  // A document made by PDDocCreate has no path, so a save without one is refused as a bad
  // parameter.
  PDDoc fresh = PDDocCreate();
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { PDDocSave(fresh, PDSaveFull, nullptr, nullptr, nullptr, nullptr); }))
      << "a new document needs a path";
  PDDocClose(fresh);
}

TEST_F(PDTest, DeterministicIDsAndObjectStreams) {
  ScopedDoc doc(OpenPdf(Fix("inherited.pdf")));
  SavePdf(doc, out.file("a.pdf"), PDSaveFull | PDSaveCopy);
  SavePdf(doc, out.file("b.pdf"), PDSaveFull | PDSaveCopy);
  // Two copies of the same document must be byte-identical, file IDs included.
  EXPECT_EQ(ReadWholeFile(out.file("a.pdf")), ReadWholeFile(out.file("b.pdf")));
  // The two options force object streams on or off, checked by looking for /ObjStm.
  SavePdf(doc, out.file("objstm.pdf"), PDSaveFull | PDSaveCopy, PDSaveObjStmGenerate);
  SavePdf(doc, out.file("flat.pdf"), PDSaveFull | PDSaveCopy, PDSaveObjStmDisable);
  EXPECT_NE(std::string::npos, ReadWholeFile(out.file("objstm.pdf")).find("/ObjStm"));
  EXPECT_EQ(std::string::npos, ReadWholeFile(out.file("flat.pdf")).find("/ObjStm"));
  for (const char* f : {"a.pdf", "objstm.pdf", "flat.pdf"}) EXPECT_EQ(0, QpdfCheck(out.file(f))) << f;
}

TEST_F(PDTest, FlagsAndDeleteOnClose) {
  std::string temp = out.file("temporary.pdf");
  kvfix::WriteSimple(temp, 1);
  PDDoc doc = OpenPdf(temp);
  EXPECT_EQ(0, PDDocGetFlags(doc) & (PDDocNeedsSave | PDDocDeleteOnClose));
  PDDocSetFlags(doc, PDDocDeleteOnClose | PDDocNeedsSave);
  // Clearing one flag leaves the other set.
  PDDocClearFlags(doc, PDDocNeedsSave);
  EXPECT_EQ(PDDocDeleteOnClose, PDDocGetFlags(doc) & (PDDocNeedsSave | PDDocDeleteOnClose));
  PDDocClose(doc);
  // DeleteOnClose removes the file once the document closes.
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(PDTest, InformationEntries) {
  ScopedDoc doc(PDDocCreate());
  // A missing key gives length 0, even with no buffer.
  EXPECT_EQ(0, PDDocGetInfo(doc, "Title", nullptr, 0));
  PDDocSetInfo(doc, "Title", "A long title", 12);
  char small[5];
  // The full length, 12, is returned even when the buffer is short; the 5-byte buffer gets 4
  // characters and a terminator, "A lo".
  EXPECT_EQ(12, PDDocGetInfo(doc, "Title", small, sizeof small));
  EXPECT_STREQ("A lo", small);
  char big[64];
  PDDocGetInfo(doc, "Title", big, sizeof big);
  EXPECT_STREQ("A long title", big);
  // A null value removes the entry, so its length reads 0 again.
  PDDocSetInfo(doc, "Title", nullptr, 0);
  EXPECT_EQ(0, PDDocGetInfo(doc, "Title", big, sizeof big));
  ScopedDoc meta(OpenPdf(Fix("metadata.pdf")));
  EXPECT_EQ(7, PDDocGetInfo(meta, "GTS_PDFXVersion", big, sizeof big));
  EXPECT_STREQ("PDF/X-4", big);
}

TEST_F(PDTest, VersionFollowsPageSources) {
  ScopedDoc target(PDDocCreate());
  ASInt16 major = 0, minor = 0;
  // A new document starts at version 1.3.
  PDDocGetVersion(target, &major, &minor);
  EXPECT_EQ(1, major);
  EXPECT_EQ(3, minor);
  // A newer source raises the version the target is saved with.
  std::string bytes17 = ReadWholeFile(Fix("tagged.pdf"));
  ASSERT_EQ(0u, bytes17.find("%PDF-1."));
  // "%PDF-1." fills bytes 0 to 6, so byte 7 is the minor digit; setting it to '7' makes the source
  // a 1.7 file.
  bytes17[7] = '7';
  WriteWholeFile(out.file("v17.pdf"), bytes17);
  ScopedDoc newer(OpenPdf(out.file("v17.pdf")));
  // Inserting pages from a newer source raises the target to the source's version.
  PDDocInsertPages(target, PDLastPage, newer, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  PDDocGetVersion(newer, &major, &minor);
  ASInt16 tMajor = 0, tMinor = 0;
  PDDocGetVersion(target, &tMajor, &tMinor);
  EXPECT_EQ(major, tMajor);
  EXPECT_EQ(minor, tMinor);
  SavePdf(target, out.file("merged.pdf"));
  char header[9] = {};
  std::string bytes = ReadWholeFile(out.file("merged.pdf"));
  // The first 8 bytes, "%PDF-M.m", are compared against the version read back.
  std::memcpy(header, bytes.data(), 8);
  EXPECT_EQ("%PDF-" + std::to_string(major) + "." + std::to_string(minor), std::string(header));
}

TEST_F(PDTest, OpenFromAFileOfAnotherFileSystem) {
  std::string bytes = ReadWholeFile(Fix("inherited.pdf"));
  BytesFileSys fs;
  // BytesFileSys serves the file from the bytes held in memory.
  ASFile file = fs.OpenFile(bytes.data(), bytes.size());
  ASSERT_NE(nullptr, file);
  PDDoc doc = PDDocOpenFromASFile(file, nullptr, 1);
  EXPECT_EQ(5, PDDocGetNumPages(doc));
  // The document uses the caller's file as it is.
  EXPECT_EQ(file, PDDocGetFile(doc));
  WalkEverything(doc);
  PDDocClose(doc);
  // The close succeeds only because PDDocClose left the file open for its owner.
  EXPECT_EQ(0, ASFileClose(file)) << "the file stays the caller's";
}

// A copy made last page first reads its source's streams from the end of the
// file towards the start; each read of the file must serve many of them.
TEST_F(PDTest, PagesCopiedLastToFirstReadTheSourceAWindowAtATime) {
  // 1500 pages make the file span many 32768-byte windows.
  const int n = 1500;
  kvfix::WriteSimple(out.file("long.pdf"), n);
  std::string bytes = ReadWholeFile(out.file("long.pdf"));
  BytesFileSys fs;
  ASFile file = fs.OpenFile(bytes.data(), bytes.size());
  ASSERT_NE(nullptr, file);
  PDDoc source = PDDocOpenFromASFile(file, nullptr, 1);
  ScopedDoc target(PDDocCreate());
  std::vector<ASInt32> order;
  // Page order from n - 1 down to 0, the reverse of the source.
  for (int p = n - 1; p >= 0; --p) order.push_back(p);
  PDDocInsertPageList(target, PDLastPage, source, order.data(), n, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  // Counted from just before the save, so only the reads made during the save are bounded.
  const size_t before = BytesFileSys::reads();
  SavePdf(target, out.file("reversed.pdf"));
  // For example, a 100000-byte file gives 100000 / 32768 + 1 = 4 windows, which allows 16 reads.
  const size_t windows = bytes.size() / 32768 + 1;
  EXPECT_LE(BytesFileSys::reads() - before, 4 * windows) << "a file of " << bytes.size() << " bytes";
  // The source document closes before its file, which stays the caller's to close.
  PDDocClose(source);
  EXPECT_EQ(0, ASFileClose(file));
  ScopedDoc back(OpenPdf(out.file("reversed.pdf")));
  ASSERT_EQ(n, PDDocGetNumPages(back));
  // Reversed, the first page holds the source's last page, "(Page 1500)", and the last page holds
  // "(Page 1)".
  for (int p : {0, n - 1}) {
    ScopedPage page(back, p);
    ASStm s = CosStreamOpenStm(PDPageGetCosContents(page), cosOpenFiltered);
    char buf[200] = {};
    ASStmRead(buf, 1, sizeof buf - 1, s);
    ASStmClose(s);
    EXPECT_NE(nullptr, std::strstr(buf, ("(Page " + std::to_string(n - p) + ")").c_str())) << buf;
  }
}

TEST_F(PDTest, SourceClosedBeforeTheCopyIsSaved) {
  ScopedDoc target(PDDocCreate());
  std::string text;
  {
    PDDoc source = OpenPdf(Fix("simple.pdf"));
    PDDocInsertPages(target, PDLastPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    // The source closes right after the insert; the copied pages must still save with their
    // contents.
    PDDocClose(source);
  }
  SavePdf(target, out.file("copied.pdf"));
  EXPECT_EQ(0, QpdfCheck(out.file("copied.pdf")));
  ScopedDoc back(OpenPdf(out.file("copied.pdf")));
  // Index 2 is simple.pdf's third page, whose contents carry "(Page 3)".
  ScopedPage page(back, 2);
  ASStm s = CosStreamOpenStm(PDPageGetCosContents(page), cosOpenFiltered);
  char buf[200] = {};
  ASStmRead(buf, 1, sizeof buf - 1, s);
  ASStmClose(s);
  EXPECT_NE(nullptr, std::strstr(buf, "(Page 3)"));
}

namespace {
std::vector<std::string> gEvents;
// A null document marks a failed open; the suffix is 1 when the error code is nonzero.
void OnOpen(PDDoc doc, ASInt32 error, void*) { gEvents.push_back(doc ? "open" : "open-failed:" + std::to_string(error != 0)); }
void OnClose(PDDoc, void*) { gEvents.push_back("close"); }
void OnSave(PDDoc, ASInt32 error, void*) { gEvents.push_back(error ? "save-failed" : "save"); }
// Counts each document it is called for, returning 1 every time.
ASBool CountDocs(PDDoc, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}
}  // namespace

TEST_F(PDTest, DocumentNotificationsAndEnumeration) {
  gEvents.clear();
  AVAppRegisterNotification(PDDocDidOpenNSEL, nullptr, (void*)OnOpen, nullptr);
  AVAppRegisterNotification(PDDocWillCloseNSEL, nullptr, (void*)OnClose, nullptr);
  AVAppRegisterNotification(PDDocDidSaveNSEL, nullptr, (void*)OnSave, nullptr);
  PDDoc doc = OpenPdf(Fix("simple.pdf"));
  // This open fails; it must raise the open notification with no document and add nothing to the
  // enumeration.
  ErrorOf([&] { OpenPdf(Fix("garbage.pdf")); });
  int n = 0;
  PDEnumDocs(CountDocs, &n);
  // The baseline plus the one document opened above.
  EXPECT_EQ(docs + 1, n);
  SavePdf(doc, out.file("n.pdf"));
  PDDocClose(doc);
  AVAppUnregisterNotification(PDDocDidOpenNSEL, nullptr, (void*)OnOpen, nullptr);
  AVAppUnregisterNotification(PDDocWillCloseNSEL, nullptr, (void*)OnClose, nullptr);
  AVAppUnregisterNotification(PDDocDidSaveNSEL, nullptr, (void*)OnSave, nullptr);
  // The close notification comes after the save, and the failed open is recorded in its place.
  EXPECT_EQ((std::vector<std::string>{"open", "open-failed:1", "save", "close"}), gEvents);
}

// A plain save writes object streams (raising the version to 1.5), unless a
// standard the document claims forbids them: then the file keeps the classic
// form and its version.
TEST(PlainSave, ObjectStreamsUnlessTheDocumentMustStayClassic) {
  // A plain TEST, so there are no leak checks, and it uses a temporary directory of its own.
  TempDir out;
  using Claim = std::function<void(PDDoc)>;
  // A claim made by an Info entry, stored at its string length without a terminator.
  auto info = [](const char* key, const char* value) -> Claim {
    return [=](PDDoc d) { PDDocSetInfo(d, key, value, (ASInt32)std::strlen(value)); };
  };
  // A claim made by an XMP metadata stream put on the catalog; body finishes the Description
  // element's attributes and may add child elements.
  auto xmp = [](const std::string& body) -> Claim {
    return [=](PDDoc d) {
      const std::string text = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description " +
                               body + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
      CosDoc cos = PDDocGetCosDoc(d);
      CosObj attributes = CosNewDict(cos, 0, 2);
      CosDictPut(attributes, ASAtomFromString("Type"), CosNewName(cos, 0, ASAtomFromString("Metadata")));
      CosDictPut(attributes, ASAtomFromString("Subtype"), CosNewName(cos, 0, ASAtomFromString("XML")));
      ASStm stm = ASMemStmRdOpen(text.data(), text.size());
      // The stream's data comes from the memory stream, which is closed right after.
      CosObj s = CosNewStream(cos, 1, stm, 0, 0, attributes, CosNewNull(), -1);
      ASStmClose(stm);
      CosDictPut(CosDocGetRoot(cos), ASAtomFromString("Metadata"), s);
    };
  };
  // A claim made by a GTS_PDFX output intent in the catalog's OutputIntents array.
  Claim intent = [](PDDoc d) {
    CosDoc cos = PDDocGetCosDoc(d);
    CosObj i = CosNewDict(cos, 1, 2);
    CosDictPut(i, ASAtomFromString("S"), CosNewName(cos, 0, ASAtomFromString("GTS_PDFX")));
    CosObj list = CosNewArray(cos, 0, 1);
    CosArrayPut(list, 0, i);
    CosDictPut(CosDocGetRoot(cos), ASAtomFromString("OutputIntents"), list);
  };
  struct Case {
    const char* name;
    Claim claim;
    bool streams;
  } cases[] = {
      {"no claim", [](PDDoc) {}, true},
      {"PDF/X-1a by Info", info("GTS_PDFXVersion", "PDF/X-1:2001"), false},
      {"PDF/X-3 by Info", info("GTS_PDFXVersion", "PDF/X-3:2002"), false},
      {"PDF/X-4 by Info", info("GTS_PDFXVersion", "PDF/X-4"), true},
      {"PDF/X-1a by XMP", xmp("pdfxid:GTS_PDFXVersion=\"PDF/X-1a:2003\">"), false},
      {"PDF/A-1 by XMP", xmp("pdfaid:part=\"1\" pdfaid:conformance=\"B\">"), false},
      {"PDF/A-1 by XMP element", xmp("><pdfaid:part>1</pdfaid:part>"), false},
      {"PDF/A-2 by XMP", xmp("pdfaid:part=\"2\">"), true},
      {"a PDF/X output intent in an older file", intent, false},
  };
  for (const Case& c : cases) {
    const std::string in = out.file("in.pdf"), saved = out.file("saved.pdf");
    kvfix::WriteSimple(in, 3);
    // The fresh file's 8-byte header, which a classic save must keep unchanged.
    const std::string header = ReadWholeFile(in).substr(0, 8);
    {
      ScopedDoc doc(OpenPdf(in));
      c.claim(doc);
      ASPathName p = PosixPath(saved);
      // A full copy to a new path, so in.pdf is never changed.
      PDDocSave(doc, PDSaveFull | PDSaveCopy, p, nullptr, nullptr, nullptr);
      ASFileSysReleasePath(nullptr, p);
    }
    const std::string bytes = ReadWholeFile(saved);
    EXPECT_EQ(c.streams, bytes.find("/ObjStm") != std::string::npos) << c.name;
    // With object streams the header must become "%PDF-1.5"; without them the original header
    // stays.
    EXPECT_EQ(c.streams ? std::string("%PDF-1.5") : header, bytes.substr(0, 8)) << c.name;
    EXPECT_EQ(0, QpdfCheck(saved)) << c.name;
  }
}

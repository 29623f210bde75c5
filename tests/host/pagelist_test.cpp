// The page list the host keeps over the page tree: which writes make it walk
// the tree again, and the page operations that keep the list themselves
// (deleting runs of pages, moving pages) on trees of several levels, trees
// with junk in them, and a page named twice in one Kids array.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "fixtures/NavFixtures.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

ASAtom A(const char* s) { return ASAtomFromString(s); }

// Acquires page n only for this call, and the scoped page is released on return. The fixture's
// TearDown checks that no page stays acquired.
CosObj PageObj(PDDoc doc, ASInt32 n) {
  ScopedPage p(doc, n);
  return PDPageGetCosObj(p);
}

// The catalog's Pages entry, the root node of the page tree.
CosObj PagesRootOf(PDDoc doc) { return CosDictGet(CosDocGetRoot(PDDocGetCosDoc(doc)), A("Pages")); }

using H = QPDFObjectHandle;

// A page tree of several levels, written with qpdf: pages labelled 1..30
// under root [A(1-6) 7 B[C(8-12) 13] D(14-30)], the media box on the root.
// With twice, the root's Kids names page 7 a second time after B.
void WriteTree(const std::string& path, bool twice = false) {
  QPDF q;
  q.emptyPDF();
  // Each node starts with empty Kids and Count 0; add raises the counts.
  auto node = [&] { return q.makeIndirectObject(H::parse("<< /Type /Pages /Kids [] /Count 0 >>")); };
  // Appends kid to parent's Kids and points kid back at parent. It then adds kid's pages (its
  // Count for a node, one for a page) to parent and to every ancestor reached through Parent.
  auto add = [](H parent, H kid) {
    parent.getKey("/Kids").appendItem(kid);
    kid.replaceKey("/Parent", parent);
    long long pages = kid.getKey("/Type").isNameAndEquals("/Pages") ? kid.getKey("/Count").getIntValue() : 1;
    for (H n = parent; n.isDictionary(); n = n.getKey("/Parent"))
      n.replaceKey("/Count", H::newInteger(n.getKey("/Count").getIntValue() + pages));
  };
  std::vector<H> pages;
  // Page i carries /Label i, so the untouched tree reads back as labels 1..30.
  for (int i = 1; i <= 30; ++i) {
    H p = q.makeIndirectObject(H::parse("<< /Type /Page >>"));
    p.replaceKey("/Label", H::newInteger(i));
    p.replaceKey("/Contents", q.newStream("BT /F1 12 Tf 20 20 Td (Page " + std::to_string(i) + ") Tj ET\n"));
    pages.push_back(p);
  }
  H root = node();
  // Only the root has MediaBox and Resources, so every page inherits them.
  root.replaceKey("/MediaBox", H::parse("[0 0 300 300]"));
  root.replaceKey("/Resources", H::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
  // Bottom up, so that every count is added once.
  H a = node(), b = node(), c = node(), d = node();
  for (int i = 0; i < 6; ++i) add(a, pages[(size_t)i]);
  add(root, a);
  add(root, pages[6]);
  for (int i = 7; i < 12; ++i) add(c, pages[(size_t)i]);
  add(b, c);
  add(b, pages[12]);
  add(root, b);
  // The repeat is appended directly rather than through add, so page 7's Parent and every Count
  // stay as if it were named once. It sits after B and before D.
  if (twice) root.getKey("/Kids").appendItem(pages[6]);
  for (int i = 13; i < 30; ++i) add(d, pages[(size_t)i]);
  add(root, d);
  q.getRoot().replaceKey("/Pages", root);
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  w.write();
}

// Labels in the host's page order, with index i holding the label of page i.
std::vector<int> Labels(PDDoc doc) {
  std::vector<int> out;
  for (ASInt32 i = 0; i < PDDocGetNumPages(doc); ++i) out.push_back(CosIntegerValue(CosDictGet(PageObj(doc, i), A("Label"))));
  return out;
}

// The labels of a saved file's pages as qpdf reads them.
std::vector<int> SavedLabels(const std::string& path) {
  QPDF q;
  q.processFile(path.c_str());
  std::vector<int> out;
  for (QPDFObjectHandle p : q.getAllPages()) out.push_back((int)p.getKey("/Label").getIntValue());
  return out;
}

// Every node's Count against the pages below it; no node is left empty but
// the root. Answers the pages below node, or -1 after a failed expectation.
int CheckCounts(CosObj node, bool isRoot, const std::string& what) {
  // Sums the pages below node, recursing into kids typed Pages and passing over kids that are not
  // dictionaries.
  CosObj kids = CosDictGet(node, A("Kids"));
  int pages = 0;
  for (ASInt32 i = 0; i < CosArrayLength(kids); ++i) {
    CosObj kid = CosArrayGet(kids, i);
    if (CosObjGetType(kid) != CosDict) continue;
    if (CosNameValue(CosDictGet(kid, A("Type"))) == A("Pages")) {
      int below = CheckCounts(kid, false, what);
      if (below < 0) return -1;
      pages += below;
    } else {
      ++pages;
    }
  }
  EXPECT_TRUE(isRoot || CosArrayLength(kids) > 0) << what << ": an empty node is left";
  EXPECT_EQ(pages, CosIntegerValue(CosDictGet(node, A("Count")))) << what;
  // HasFailure covers every earlier failure in the test, not just this call, so after any failure
  // the result is -1.
  return ::testing::Test::HasFailure() ? -1 : pages;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

class PageList : public ::testing::Test {
 protected:
  // Clears every injected fault so none carries into the next test, then checks that every
  // acquired page was released.
  void TearDown() override {
    ASFaultClearAll();
    EXPECT_EQ(0, PDGetAcquiredPageCount()) << "pages not released";
  }
  std::string Simple(int pages) {
    // Calls with the same page count write the same path again.
    std::string p = dir.file("simple" + std::to_string(pages) + ".pdf");
    kvfix::WriteSimple(p, pages);
    return p;
  }
  TempDir dir;
};

// ---- when the tree is walked again

struct Write {
  const char* what;
  // Changes the freshly opened document; what names the case in failure messages.
  std::function<void(PDDoc doc, CosDoc cos)> write;
};

TEST_F(PageList, WritesOutsideTheTreeKeepThePageList) {
  const Write writes[] = {
      // What the imposition does with every placed page: a copy of the page's
      // dictionary takes Type and Parent, which are then taken out again.
      {"a copy of a page", [](PDDoc doc, CosDoc cos) {
         // A direct dictionary that for a moment looks like a page under the root but never enters
         // any Kids.
         CosObj copy = CosNewDict(cos, 0, 4);
         CosDictPut(copy, A("Type"), CosNewName(cos, 0, A("Page")));
         CosDictPut(copy, A("Parent"), PagesRootOf(doc));
         CosDictPut(copy, A("Kids"), CosNewArray(cos, 0, 0));
         CosDictRemove(copy, A("Type"));
         CosDictRemove(copy, A("Parent"));
       }},
      {"an indirect dictionary made and destroyed", [](PDDoc doc, CosDoc cos) {
         // Made indirect so that it can be destroyed. It is typed Pages with a Parent, yet no Kids
         // array names it.
         CosObj d = CosNewDict(cos, 1, 2);
         CosDictPut(d, A("Type"), CosNewName(cos, 0, A("Pages")));
         CosDictPut(d, A("Parent"), PagesRootOf(doc));
         CosObjDestroy(d);
       }},
      {"a page's content stream's dictionary and the stream destroyed", [](PDDoc doc, CosDoc cos) {
         // Page 1's content stream gets a Type and is then destroyed; neither touches the tree's
         // shape.
         CosObj contents = CosDictGet(PageObj(doc, 1), A("Contents"));
         CosDictPut(CosStreamDict(contents), A("Type"), CosNewName(cos, 0, A("XObject")));
         CosObjDestroy(contents);
       }},
      {"a dictionary inside a page", [](PDDoc doc, CosDoc cos) {
         CosObj page = PageObj(doc, 2);
         // A nested dictionary that points back at the page through Parent, and a Type put on the
         // page's resources.
         CosDictPut(page, A("KRVL_Test"), CosNewDict(cos, 0, 1));
         CosDictPut(CosDictGet(page, A("KRVL_Test")), A("Parent"), page);
         CosDictPut(CosDictGet(page, A("Resources")), A("Type"), CosNewName(cos, 0, A("Resources")));
       }},
      {"keys of pages and nodes the walk does not read", [](PDDoc doc, CosDoc cos) {
         CosDictPut(PageObj(doc, 0), A("Rotate"), CosNewInteger(cos, 0, 90));
         CosDictRemove(PageObj(doc, 0), A("Rotate"));
         CosDictPut(PagesRootOf(doc), A("Count"), CosNewInteger(cos, 0, 6));
         CosDictPut(CosDocGetRoot(cos), A("KRVL_Test"), CosNewInteger(cos, 0, 1));
       }},
  };
  for (const Write& w : writes) {
    ScopedDoc doc(OpenPdf(Simple(6)));
    ASSERT_EQ(6, PDDocGetNumPages(doc));
    // The walk count says how often the host has read the tree from scratch, and each write here
    // must leave it unchanged.
    const ASInt32 walks = PDDocGetPageTreeWalks(doc);
    w.write(doc, PDDocGetCosDoc(doc));
    EXPECT_EQ(6, PDDocGetNumPages(doc)) << w.what;
    EXPECT_EQ(walks, PDDocGetPageTreeWalks(doc)) << w.what << " made the host walk the tree again";
  }
}

TEST_F(PageList, WritesThatReshapeTheTreeAreSeen) {
  // Each case opens a fresh six-page file and gives the page count the host must report once it
  // notices the changed shape.
  struct Case {
    Write write;
    ASInt32 pages;  // after the write
  } cases[] = {
      {{"a page is no page any more",
        [](PDDoc doc, CosDoc cos) { CosDictPut(PageObj(doc, 2), A("Type"), CosNewName(cos, 0, A("Annot"))); }},
       5},
      {{"a page destroyed", [](PDDoc doc, CosDoc) { CosObjDestroy(PageObj(doc, 2)); }}, 5},
      {{"a Kids array destroyed",
        [](PDDoc doc, CosDoc cos) {
          // Made indirect first, so that it can be destroyed.
          CosObj kids = CosNewArray(cos, 1, 2);
          // Kids now names pages 0 and 1 only, so the count is 2 before the destroy and 0 after.
          // ASSERT inside the lambda returns only from the lambda.
          CosArrayPut(kids, 0, PageObj(doc, 0));
          CosArrayPut(kids, 1, PageObj(doc, 1));
          CosDictPut(PagesRootOf(doc), A("Kids"), kids);
          ASSERT_EQ(2, PDDocGetNumPages(doc));
          CosObjDestroy(kids);
        }},
       0},
      {{"a Kids array replaced",
        [](PDDoc doc, CosDoc cos) {
          // A direct array of pages 4 and 5 replaces Kids, leaving 2 pages.
          CosObj kids = CosNewArray(cos, 0, 2);
          CosArrayPut(kids, 0, PageObj(doc, 4));
          CosArrayPut(kids, 1, PageObj(doc, 5));
          CosDictPut(PagesRootOf(doc), A("Kids"), kids);
        }},
       2},
      {{"the Kids array taken out", [](PDDoc doc, CosDoc) { CosDictRemove(PagesRootOf(doc), A("Kids")); }}, 0},
      {{"an item of Kids taken out",
        [](PDDoc doc, CosDoc) { CosArrayRemoveNth(CosDictGet(PagesRootOf(doc), A("Kids")), 0); }},
       5},
      {{"a new tree for the catalog",
        [](PDDoc doc, CosDoc cos) {
          // A new indirect root holding page 3 alone, put into the catalog, leaves 1 page.
          CosObj root = CosNewDict(cos, 1, 3);
          CosDictPut(root, A("Type"), CosNewName(cos, 0, A("Pages")));
          CosObj kids = CosNewArray(cos, 0, 1);
          CosArrayPut(kids, 0, PageObj(doc, 3));
          CosDictPut(root, A("Kids"), kids);
          CosDictPut(CosDocGetRoot(cos), A("Pages"), root);
        }},
       1},
      {{"a new catalog for the trailer",
        [](PDDoc, CosDoc cos) {
          // A new catalog in the trailer's Root, whose tree has empty Kids, leaves 0 pages.
          CosObj catalog = CosNewDict(cos, 1, 2);
          CosDictPut(catalog, A("Type"), CosNewName(cos, 0, A("Catalog")));
          CosObj root = CosNewDict(cos, 1, 2);
          CosDictPut(root, A("Type"), CosNewName(cos, 0, A("Pages")));
          CosDictPut(root, A("Kids"), CosNewArray(cos, 0, 0));
          CosDictPut(catalog, A("Pages"), root);
          CosDictPut(CosDocGetTrailer(cos), A("Root"), catalog);
        }},
       0},
  };
  for (const Case& c : cases) {
    ScopedDoc doc(OpenPdf(Simple(6)));
    ASSERT_EQ(6, PDDocGetNumPages(doc));
    c.write.write(doc, PDDocGetCosDoc(doc));
    EXPECT_EQ(c.pages, PDDocGetNumPages(doc)) << c.write.what;
  }
}

TEST_F(PageList, ThePageListFollowsThePageOperationsWithoutAWalk) {
  ScopedDoc doc(OpenPdf(Simple(6)));
  ScopedDoc other(OpenPdf(Simple(2)));
  ASSERT_EQ(6, PDDocGetNumPages(doc));
  const ASInt32 walks = PDDocGetPageTreeWalks(doc);
  // Page 0 moves after the last, two pages are deleted, both pages of other are inserted, and one
  // page is created and then retyped. That gives 6 − 2 + 2 + 1 − 1 = 6 pages.
  PDDocMovePage(doc, PDLastPage, 0);
  PDDocDeletePages(doc, 1, 2, nullptr, nullptr);
  PDDocInsertPages(doc, 0, other, 0, PDAllPages, 0, nullptr, nullptr, nullptr, nullptr);
  ScopedPage made(PDDocCreatePage(doc, PDLastPage, ASFixedRect{0, fixedOne, fixedOne, 0}));
  // A page the host put into the tree is a page of the tree: its Type shapes it.
  CosDictPut(PDPageGetCosObj(made), A("Type"), CosNewName(PDDocGetCosDoc(doc), 0, A("Annot")));
  EXPECT_EQ(6, PDDocGetNumPages(doc));
  EXPECT_EQ(walks + 1, PDDocGetPageTreeWalks(doc)) << "only the write of Type walks again";
}

// ---- deleting runs of pages

TEST_F(PageList, RunsOfPagesAreDeletedAcrossNodes) {
  std::string tree = dir.file("tree.pdf");
  WriteTree(tree);
  // Runs are index ranges, inclusive, on the tree [A(1-6) 7 B[C(8-12) 13] D(14-30)]. 4..8 takes
  // labels 5-9 across A, page 7 and C; 6..12 empties B; 7..11 empties C and leaves B with 13;
  // 13..29 empties D; 0..29 empties the root, the only node CheckCounts lets be empty.
  struct Case {
    ASInt32 first, last;
    std::vector<int> left;
  } cases[] = {
      {0, 0, Range(2, 30)},
      {4, 8, [] { std::vector<int> v{1, 2, 3, 4}; for (int i : Range(10, 30)) v.push_back(i); return v; }()},
      {6, 12, [] { std::vector<int> v = Range(1, 6); for (int i : Range(14, 30)) v.push_back(i); return v; }()},
      {7, 11, [] { std::vector<int> v = Range(1, 7); for (int i : Range(13, 30)) v.push_back(i); return v; }()},
      {13, 29, Range(1, 13)},
      {0, 29, {}},
  };
  for (const Case& c : cases) {
    std::string what = "deleting " + std::to_string(c.first) + ".." + std::to_string(c.last);
    // The output path is reused. Each document closes at the end of its block, before qpdf reads
    // the saved file.
    std::string out = dir.file("deleted.pdf");
    {
      ScopedDoc doc(OpenPdf(tree));
      PDDocDeletePages(doc, c.first, c.last, nullptr, nullptr);
      EXPECT_EQ(c.left, Labels(doc)) << what;
      CheckCounts(PagesRootOf(doc), true, what);
      SavePdf(doc, out);
      EXPECT_EQ(0, PDDocGetWarningCount(doc)) << what << ": the tree stays sound";
    }
    EXPECT_EQ(0, QpdfCheck(out)) << what;
    EXPECT_EQ(c.left, SavedLabels(out)) << what;
  }
}

TEST_F(PageList, AFailedPageCheckEndsTheRunWhereItFailed) {
  std::string tree = dir.file("tree.pdf");
  WriteTree(tree);
  ScopedDoc doc(OpenPdf(tree));
  struct Recorder {
    std::vector<std::string> calls;
  } r;
  // A progress monitor that records each callback, so the calls made up to the failure can be
  // compared.
  ProgressMonitorRec pm{};
  pm.size = sizeof pm;
  pm.beginOperation = [](void* d) { static_cast<Recorder*>(d)->calls.push_back("begin"); };
  pm.endOperation = [](void* d) { static_cast<Recorder*>(d)->calls.push_back("end"); };
  pm.setDuration = [](ASInt32 v, void* d) { static_cast<Recorder*>(d)->calls.push_back("duration " + std::to_string(v)); };
  pm.setCurrValue = [](ASInt32 v, void* d) { static_cast<Recorder*>(d)->calls.push_back("value " + std::to_string(v)); };
  // Pages go from the last of the run down: the third check fails.
  ASFaultInject("PDDocDeletePages:page", pdErrThumbnailsInTheWay, 2, 1);
  // Deleting indices 4..9 (labels 5-10) goes 9, then 8, and the check at 7 fails. Labels 10 and 9
  // are gone and the rest remain.
  EXPECT_EQ(pdErrThumbnailsInTheWay, ErrorOf([&] { PDDocDeletePages(doc, 4, 9, &pm, &r); }));
  std::vector<int> left = Range(1, 8);
  for (int i : Range(11, 30)) left.push_back(i);
  EXPECT_EQ(left, Labels(doc)) << "pages 9 and 10 went before the failure";
  // Duration 6 is the run length 9 − 4 + 1. A value comes after each of the two deletions, and end
  // is called even though the run failed.
  EXPECT_EQ((std::vector<std::string>{"begin", "duration 6", "value 1", "value 2", "end"}), r.calls);
  CheckCounts(PagesRootOf(doc), true, "after the failure");
}

TEST_F(PageList, APageNamedTwiceInKidsIsDeletedForGood) {
  std::string tree = dir.file("twice.pdf");
  WriteTree(tree, true);
  std::string out = dir.file("out.pdf");
  {
    ScopedDoc doc(OpenPdf(tree));
    // Kids names page 7 twice, yet the host shows 30 pages.
    ASSERT_EQ(Range(1, 30), Labels(doc)) << "the repeat is passed over";
    // Index 6 is label 7, the page named twice.
    PDDocDeletePages(doc, 6, 6, nullptr, nullptr);
    std::vector<int> left = Range(1, 6);
    for (int i : Range(8, 30)) left.push_back(i);
    EXPECT_EQ(left, Labels(doc));
    SavePdf(doc, out);
  }
  EXPECT_EQ(0, QpdfCheck(out));
  EXPECT_EQ(29u, SavedLabels(out).size()) << "the deleted page does not come back through its second entry";
}

// ---- moving pages, and page operations mixed

// Where PDDocMovePage puts a page, on a list of labels.
void ModelMove(std::vector<int>& labels, ASInt32 after, ASInt32 page) {
  // Picks the target index. PDBeforeFirstPage goes to 0. When after lies before page, the page
  // lands at after + 1; otherwise it lands at after, because removing it shifts later pages down
  // one. For [1,2,3,4,5], after 3 and page 1 give index 3 and [1,3,4,2,5]; after 0 and page 3 give
  // index 1 and [1,4,2,3,5].
  ASInt32 to = after == PDBeforeFirstPage ? 0 : after < page ? after + 1 : after;
  int moved = labels[(size_t)page];
  labels.erase(labels.begin() + page);
  labels.insert(labels.begin() + to, moved);
}

// Checks counts before saving. The host's warning count, qpdf's check and qpdf's page order must
// then all agree with labels.
void ExpectSavedSound(PDDoc doc, const std::string& out, const std::vector<int>& labels, const std::string& what) {
  CheckCounts(PagesRootOf(doc), true, what);
  SavePdf(doc, out);
  EXPECT_EQ(0, PDDocGetWarningCount(doc)) << what << ": the tree stays sound";
  EXPECT_EQ(0, QpdfCheck(out)) << what;
  EXPECT_EQ(labels, SavedLabels(out)) << what;
}

TEST_F(PageList, ReordersAcrossNodesKeepTheTreeSound) {
  std::string tree = dir.file("tree.pdf");
  WriteTree(tree);
  struct Reorder {
    const char* what;
    std::vector<std::pair<ASInt32, ASInt32>> moves;  // (after, page)
  };
  std::vector<Reorder> reorders;
  {
    Reorder reverse{"reverse by pairs of moves", {}};
    // Each pair swaps the pages at a and b. Page a goes after b, then the page now at b − 1
    // (formerly at b) goes after a − 1, which is −1, before the first page, when a = 0. The first
    // pair turns 1..30 into [30, 2..29, 1].
    for (ASInt32 a = 0, b = 29; a < b; ++a, --b) {
      reverse.moves.push_back({b, a});
      reverse.moves.push_back({a - 1, b - 1});
    }
    reorders.push_back(reverse);
    Reorder evens{"even pages to the end", {}};
    // Moves page k after the last for k = 1..15. Each move pulls the next even label, now at index
    // k, to the end, leaving 1, 3, … 29 then 2, 4, … 30.
    for (ASInt32 k = 1; k <= 15; ++k) evens.moves.push_back({29, k});
    reorders.push_back(evens);
    Reorder scattered{"scattered moves", {}};
    unsigned seed = 7;
    // A fixed seed keeps the scattered moves the same every run. An equal after and page would
    // move nothing, so those draws are skipped.
    for (int i = 0; i < 120; ++i) {
      seed = seed * 1103515245u + 12345u;
      ASInt32 page = (ASInt32)((seed >> 8) % 30);
      seed = seed * 1103515245u + 12345u;
      ASInt32 after = (ASInt32)((seed >> 8) % 31) - 1;  // PDBeforeFirstPage too
      if (after != page) scattered.moves.push_back({after, page});
    }
    reorders.push_back(scattered);
  }
  for (const Reorder& r : reorders) {
    ScopedDoc doc(OpenPdf(tree));
    std::vector<int> labels = Range(1, 30);
    for (auto& m : r.moves) {
      PDDocMovePage(doc, m.first, m.second);
      ModelMove(labels, m.first, m.second);
      // Checked after every move, so a failure names the first move that goes wrong.
      ASSERT_EQ(labels, Labels(doc)) << r.what << ": after moving page " << m.second << " after " << m.first;
    }
    for (ASInt32 i = 0; i < 30; ++i) {
      ScopedPage p(doc, i);
      ASFixedRect media;
      PDPageGetMediaBox(p, &media);
      // 300 is the right edge of the root's MediaBox, and every page must still read it after
      // moving between nodes.
      EXPECT_EQ(ASInt32ToFixed(300), media.right) << r.what << ": what a page inherited moves with it";
    }
    ExpectSavedSound(doc, dir.file("moved.pdf"), labels, r.what);
  }
}

// A long document reordered in place by moving one page at a time, as the
// reorder commands do: after each reorder the pages are in the order the
// moves make, and once saved every link, named destination and bookmark
// still shows the page it showed before the moves. Smaller under the sanitizers, which
// take many times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kThickPages = 4000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kThickPages = 4000;
#else
constexpr int kThickPages = 20000;
#endif
#else
constexpr int kThickPages = 20000;
#endif

// What each original page (by its index in the file) shows, read from a
// saved file: the page order, and for every destination the original page
// it leads to.
struct Shown {
  std::vector<int> order;                // original index of each page
  std::vector<std::string> linkNames;    // the name each page's first link goes to, in page order
  std::map<std::string, int> names;      // named destination -> original page
  std::map<std::string, int> bookmarks;  // outline title -> original page
};

// originalOf[i] is the original index of saved page i. Destinations map from their page's object
// to that index, and -1 marks a page not found in the saved file.
Shown ReadShown(const std::string& path, const std::vector<int>& originalOf) {
  QPDF q;
  q.processFile(path.c_str());
  Shown s;
  std::map<QPDFObjGen, int> at;
  std::vector<QPDFObjectHandle> pages = q.getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    at[pages[i].getObjGen()] = originalOf[i];
    s.order.push_back(originalOf[i]);
    s.linkNames.push_back(pages[i].getKey("/Annots").getArrayItem(0).getKey("/Dest").getUTF8Value());
  }
  auto pageOf = [&](QPDFObjectHandle dest) {
    auto it = at.find(dest.getArrayItem(0).getObjGen());
    return it == at.end() ? -1 : it->second;
  };
  // Named destinations are read from the Kids leaves of the Dests tree, one level down. Each Names
  // array alternates a name and its destination.
  for (auto& leaf : q.getRoot().getKey("/Names").getKey("/Dests").getKey("/Kids").aitems()) {
    QPDFObjectHandle names = leaf.getKey("/Names");
    for (int i = 0; i + 1 < names.getArrayNItems(); i += 2)
      s.names[names.getArrayItem(i).getUTF8Value()] = pageOf(names.getArrayItem(i + 1));
  }
  // The outline is read two levels deep: each top-level item and its children.
  for (QPDFObjectHandle part = q.getRoot().getKey("/Outlines").getKey("/First"); part.isDictionary();
       part = part.getKey("/Next")) {
    s.bookmarks[part.getKey("/Title").getUTF8Value()] = pageOf(part.getKey("/Dest"));
    for (QPDFObjectHandle item = part.getKey("/First"); item.isDictionary(); item = item.getKey("/Next"))
      s.bookmarks[item.getKey("/Title").getUTF8Value()] = pageOf(item.getKey("/Dest"));
  }
  return s;
}

TEST_F(PageList, ReordersOfALongDocumentKeepEveryDestination) {
  const int n = kThickPages;
  const std::string path = dir.file("nav.pdf");
  kvfix::WriteNavBook(path, n);
  // What the file shows before any move: each destination's page, by the rule
  // the fixture is made by.
  Shown before;
  // Every page has a p. name leading to itself, and even pages also have an s. name leading to
  // NavSideTarget. Every page gets a "Page i+1" bookmark, and every tenth page a "Part" one.
  for (int i = 0; i < n; ++i) {
    before.linkNames.push_back(kvfix::NavLinkName(i, n));
    char name[32];
    std::snprintf(name, sizeof name, "p.%07d", i);
    before.names[name] = i;
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "s.%07d", i);
      before.names[name] = kvfix::NavSideTarget(i, n);
    }
    before.bookmarks["Page " + std::to_string(i + 1)] = i;
    if (i % 10 == 0) before.bookmarks["Part " + std::to_string(i / 10 + 1)] = i;
  }
  struct Reorder {
    const char* what;
    std::function<void(PDDoc doc, std::vector<int>& order)> run;  // moves the pages and the model alike
  } reorders[] = {
      {"reversed by pairs of moves",
       [](PDDoc doc, std::vector<int>& order) {
         for (ASInt32 a = 0, b = (ASInt32)order.size() - 1; a < b; ++a, --b) {
           // The same pair swap as in the shorter reverse test, applied over the whole long
           // document.
           PDDocMovePage(doc, b, a);
           PDDocMovePage(doc, a - 1, b - 1);
         }
         std::reverse(order.begin(), order.end());
       }},
      {"even pages to the end",
       [](PDDoc doc, std::vector<int>& order) {
         const ASInt32 count = (ASInt32)order.size();
         // The model takes original indices 0, 2, 4, … first and 1, 3, … after; for 5 pages that
         // gives [0,2,4,1,3].
         for (ASInt32 k = 1; k <= count / 2; ++k) PDDocMovePage(doc, count - 1, k);
         std::vector<int> moved;
         for (size_t i = 0; i < order.size(); i += 2) moved.push_back(order[i]);
         for (size_t i = 1; i < order.size(); i += 2) moved.push_back(order[i]);
         order = moved;
       }},
      {"the second half interleaved with the first",
       [](PDDoc doc, std::vector<int>& order) {
         const ASInt32 count = (ASInt32)order.size();
         // The j-th page of the second half goes after position 2j. For 5 pages [0,1,2,3,4], page
         // 3 goes after 0 giving [0,3,1,2,4], then page 4 goes after 2 giving [0,3,1,4,2]. The
         // model, with half = 3, alternates the same way.
         for (ASInt32 i = count - count / 2, j = 0; i < count; ++i, ++j) PDDocMovePage(doc, 2 * j, i);
         const size_t half = order.size() - order.size() / 2;
         std::vector<int> moved;
         for (size_t j = 0; j < half; ++j) {
           moved.push_back(order[j]);
           if (half + j < order.size()) moved.push_back(order[half + j]);
         }
         order = moved;
       }},
  };
  ScopedDoc doc(OpenPdf(path));
  std::vector<ASInt32> ids;  // each original page's object
  // Object IDs of the pages in their original order, so each reorder is checked against the IDs
  // the model predicts.
  for (ASInt32 i = 0; i < n; ++i) ids.push_back(CosObjGetID(PageObj(doc, i)));
  std::vector<int> order(ids.size());
  for (int i = 0; i < n; ++i) order[(size_t)i] = i;
  // The reorders compose: each starts from the order the one before it left.
  for (const Reorder& r : reorders) {
    r.run(doc, order);
    ASSERT_EQ(n, PDDocGetNumPages(doc)) << r.what;
    std::vector<ASInt32> want, got;
    for (ASInt32 i = 0; i < n; ++i) {
      want.push_back(ids[(size_t)order[(size_t)i]]);
      got.push_back(CosObjGetID(PageObj(doc, i)));
    }
    ASSERT_EQ(want, got) << r.what;
  }
  // Saved once, after the three: a destination that lost its page in any of
  // them shows so here.
  const std::string out = dir.file("reordered.pdf");
  SavePdf(doc, out);
  EXPECT_EQ(0, PDDocGetWarningCount(doc));
  EXPECT_EQ(0, QpdfCheck(out));
  // Saved positions are mapped back through order. Links must follow their page, and every name
  // and bookmark must lead to the same original page as before.
  Shown after = ReadShown(out, order);
  EXPECT_EQ(order, after.order);
  std::vector<std::string> links;
  for (int original : order) links.push_back(before.linkNames[(size_t)original]);
  EXPECT_EQ(links, after.linkNames) << "each page keeps its links";
  EXPECT_EQ(before.names, after.names) << "every named destination shows its page";
  EXPECT_EQ(before.bookmarks, after.bookmarks) << "every bookmark shows its page";
}

TEST_F(PageList, APageNamedTwiceInKidsMovesForGood) {
  std::string tree = dir.file("twice.pdf");
  WriteTree(tree, true);
  ScopedDoc doc(OpenPdf(tree));
  std::vector<int> labels = Range(1, 30);
  // Index 6 is label 7, named twice in the root's Kids. The model passes 29 as the index of the
  // last page.
  PDDocMovePage(doc, PDLastPage, 6);
  ModelMove(labels, 29, 6);
  EXPECT_EQ(labels, Labels(doc));
  std::string out = dir.file("out.pdf");
  SavePdf(doc, out);
  EXPECT_EQ(0, QpdfCheck(out));
  EXPECT_EQ(labels, SavedLabels(out)) << "the page is where it was moved to, not at its second entry";
}

TEST_F(PageList, MixedPageOperationsKeepTheirPlaces) {
  std::string tree = dir.file("tree.pdf");
  WriteTree(tree);
  std::string other = dir.file("other.pdf");
  WriteTree(other);
  ScopedDoc doc(OpenPdf(tree));
  ScopedDoc source(OpenPdf(other));
  for (ASInt32 i = 0; i < 30; ++i)
    CosDictPut(PageObj(source, i), A("Label"), CosNewInteger(PDDocGetCosDoc(source), 0, 101 + i));
  std::vector<int> labels = Range(1, 30);
  int made = 200;
  unsigned seed = 11;
  // next(n) draws from 0 to n − 1 with a seeded LCG, so the 150 steps repeat every run.
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (ASInt32)((seed >> 8) % n);
  };
  for (int step = 0; step < 150; ++step) {
    const ASInt32 n = (ASInt32)labels.size();
    std::string what = "step " + std::to_string(step);
    switch (next(4)) {
      case 0: {  // a run of pages from the other document
        // after runs from −1 to n − 1. The count is clipped so that start + count stays within the
        // source's 30 pages, and the model inserts the labels in order from after + 1.
        ASInt32 after = next((unsigned)n + 1) - 1, start = next(30), count = 1 + next(3);
        count = std::min<ASInt32>(count, 30 - start);
        PDDocInsertPages(doc, after, source, start, count, 0, nullptr, nullptr, nullptr, nullptr);
        for (ASInt32 k = 0; k < count; ++k) labels.insert(labels.begin() + after + 1 + k, 101 + start + k);
        break;
      }
      case 1: {  // a new page
        ASInt32 after = next((unsigned)n + 1) - 1;
        ScopedPage p(PDDocCreatePage(doc, after, ASFixedRect{0, fixedOne, fixedOne, 0}));
        CosDictPut(PDPageGetCosObj(p), A("Label"), CosNewInteger(PDDocGetCosDoc(doc), 0, made));
        labels.insert(labels.begin() + after + 1, made++);
        break;
      }
      case 2: {  // a short run deleted
        // Short documents skip deletion. continue goes on to the next step without the label
        // check, since nothing changed.
        if (n < 8) continue;
        // The run is one to three pages, with last clipped to the final index.
        ASInt32 first = next((unsigned)n), last = std::min<ASInt32>(n - 1, first + next(3));
        PDDocDeletePages(doc, first, last, nullptr, nullptr);
        labels.erase(labels.begin() + first, labels.begin() + last + 1);
        break;
      }
      default: {
        ASInt32 page = next((unsigned)n), after = next((unsigned)n + 1) - 1;
        // An equal after and page would move nothing, so the step is skipped.
        if (after == page) continue;
        PDDocMovePage(doc, after, page);
        ModelMove(labels, after, page);
      }
    }
    ASSERT_EQ(labels, Labels(doc)) << what;
  }
  ExpectSavedSound(doc, dir.file("mixed.pdf"), labels, "after the mixed operations");
}

// What Cos calls read of Kids arrays the page operations just edited.
std::vector<int> KidsLabels(CosObj kids) {
  std::vector<int> out;
  for (ASInt32 i = 0; i < CosArrayLength(kids); ++i) out.push_back(CosIntegerValue(CosDictGet(CosArrayGet(kids, i), A("Label"))));
  return out;
}

TEST_F(PageList, CosCallsSeeKidsAsThePageOperationsLeftThem) {
  std::string tree = dir.file("tree.pdf");
  WriteTree(tree);
  // Moves indices 1, 2 and 3 after index 29, one at a time. This leaves [1,3,5,7,8,…,30,2,4,6].
  auto reorder = [](PDDoc doc, std::vector<int>& labels) {
    for (ASInt32 k = 1; k <= 3; ++k) {
      PDDocMovePage(doc, 29, k);
      ModelMove(labels, 29, k);
    }
  };
  // D's Kids (pages 14-30 and the moved ones), held from before the moves.
  struct Case {
    const char* what;
    std::function<void(PDDoc doc, CosObj kids, std::vector<int>& labels)> check;
    bool sound = true;  // the tree is sound after it
  } cases[] = {
      {"read through a handle taken before",
       [](PDDoc, CosObj kids, std::vector<int>& labels) {
         // The first ten positions hold the pages under A, page 7 and B (3 + 1 + 5 + 1), so the
         // labels from position 10 on are D's.
         EXPECT_EQ(std::vector<int>(labels.begin() + 10, labels.end()), KidsLabels(kids));
       }},
      {"read through the node",
       [](PDDoc doc, CosObj, std::vector<int>& labels) {
         CosObj rootKids = CosDictGet(PagesRootOf(doc), A("Kids"));
         CosObj d = CosArrayGet(rootKids, CosArrayLength(rootKids) - 1);
         EXPECT_EQ(std::vector<int>(labels.begin() + 10, labels.end()), KidsLabels(CosDictGet(d, A("Kids"))));
       }},
      {"enumerated",
       [](PDDoc, CosObj kids, std::vector<int>& labels) {
         std::vector<int> seen;
         CosObjEnum(
             kids,
             [](CosObj item, CosObj, void* data) -> ASBool {
               static_cast<std::vector<int>*>(data)->push_back(CosIntegerValue(CosDictGet(item, A("Label"))));
               return 1;
             },
             &seen);
         EXPECT_EQ(std::vector<int>(labels.begin() + 10, labels.end()), seen);
       }},
      {"written after",
       [](PDDoc doc, CosObj kids, std::vector<int>& labels) {
         // Swapping D's first two items swaps the pages at positions 10 and 11, and the host's
         // list must follow at once.
         CosObj first = CosArrayGet(kids, 0), second = CosArrayGet(kids, 1);  // pages 14 and 15
         CosArrayPut(kids, 0, second);
         CosArrayPut(kids, 1, first);
         std::swap(labels[10], labels[11]);
         EXPECT_EQ(labels, Labels(doc));
       }},
      {"put into another node",
       [](PDDoc doc, CosObj kids, std::vector<int>& labels) {
         CosDoc cos = PDDocGetCosDoc(doc);
         // The same array, placed in another direct dictionary, must read the same there.
         CosObj copy = CosNewDict(cos, 0, 1);
         CosDictPut(copy, A("Kids"), kids);
         EXPECT_EQ(std::vector<int>(labels.begin() + 10, labels.end()), KidsLabels(CosDictGet(copy, A("Kids"))));
       }},
      {"destroyed",
       [](PDDoc doc, CosObj kids, std::vector<int>& labels) {
         CosDoc cos = PDDocGetCosDoc(doc);
         CosObj rootKids = CosDictGet(PagesRootOf(doc), A("Kids"));
         CosObj d = CosArrayGet(rootKids, CosArrayLength(rootKids) - 1);
         // D's Kids is replaced by an indirect copy. Label 14 is moved within D, then the copy is
         // destroyed, which drops D's pages and leaves the first ten.
         CosObj indirect = CosNewArray(cos, 1, 0);  // an indirect Kids array to destroy
         for (ASInt32 i = 0; i < CosArrayLength(kids); ++i) CosArrayPut(indirect, i, CosArrayGet(kids, i));
         CosDictPut(d, A("Kids"), indirect);
         EXPECT_EQ(labels, Labels(doc));
         PDDocMovePage(doc, PDLastPage, 10);  // page 14, under D, to the end of D
         ModelMove(labels, 29, 10);
         CosObjDestroy(indirect);
         labels.resize(10);
         EXPECT_EQ(labels, Labels(doc));
       },
       false},
  };
  for (const Case& c : cases) {
    ScopedDoc doc(OpenPdf(tree));
    CosObj rootKids = CosDictGet(PagesRootOf(doc), A("Kids"));
    CosObj kids = CosDictGet(CosArrayGet(rootKids, CosArrayLength(rootKids) - 1), A("Kids"));
    std::vector<int> labels = Range(1, 30);
    reorder(doc, labels);
    c.check(doc, kids, labels);
    // The destroy case leaves D without its pages, so the count and warning checks are skipped for
    // it.
    if (c.sound) {
      ExpectSavedSound(doc, dir.file("out.pdf"), labels, c.what);
    } else {
      SavePdf(doc, dir.file("out.pdf"));
      EXPECT_EQ(0, QpdfCheck(dir.file("out.pdf"))) << c.what;
      EXPECT_EQ(labels, SavedLabels(dir.file("out.pdf"))) << c.what;
    }
  }
}


// The file at path, open, and a new document with every page of it copied in.
struct CopiedFile {
  // Opens the source and inserts every page of it, with PDInsertAll, before the first page of a
  // new document.
  explicit CopiedFile(const std::string& path) : source(OpenPdf(path)), doc(PDDocCreate()) {
    PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  }
  ScopedDoc source, doc;
};

// A stream copied in for pages that are placed and then deleted is freed
// once nothing of the document shows it; one that another page or a
// resource still shows stays, and a later copy of its source is a new
// stream with the source's data.
TEST(FreeUnusedCopy, OnlyWhatNothingShows) {
  TempDir dir;
  const std::string path = dir.file("streams.pdf");
  {
    QPDF q;
    q.emptyPDF();
    // own is page 0's contents, and shared is the contents of pages 1 and 2. form is page 3's
    // contents and also /X in that page's resources.
    H own = q.newStream("0 0 m 10 10 l S\n"), shared = q.newStream("1 1 m 5 5 l S\n");
    H form = q.newStream("2 2 m 3 3 l S\n");
    form.replaceDict(H::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
    H formResources = H::parse("<< /XObject << >> >>");
    formResources.getKey("/XObject").replaceKey("/X", form);
    for (auto [contents, resources] : std::vector<std::pair<H, H>>{
             {own, H::newDictionary()}, {shared, H::newDictionary()}, {shared, H::newDictionary()}, {form, formResources}}) {
      H page = q.makeIndirectObject(H::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
      page.replaceKey("/Contents", contents);
      page.replaceKey("/Resources", resources);
      q.addPage(page, false);
    }
    QPDFWriter w(q, path.c_str());
    w.write();
  }
  CopiedFile copied(path);
  PDDoc source = copied.source, doc = copied.doc;
  // Removes page n's Contents entry and returns the stream, so that page no longer shows it.
  auto takeContents = [&](ASInt32 n) {
    CosObj page = PageObj(doc, n), contents = CosDictGet(page, A("Contents"));
    CosDictRemove(page, A("Contents"));
    return contents;
  };

  const CosObj first = CosDictGet(PageObj(doc, 0), A("Contents"));
  EXPECT_FALSE(PDDocFreeUnusedCopy(doc, first)) << "its page still shows it";
  EXPECT_FALSE(PDDocFreeUnusedCopy(source, CosDictGet(PageObj(source, 0), A("Contents")))) << "not a copy";
  takeContents(0);
  EXPECT_TRUE(PDDocFreeUnusedCopy(doc, first));
  // A freed copy reads as null afterward.
  EXPECT_EQ(CosNull, CosObjGetType(first));

  const CosObj shared = takeContents(1);
  EXPECT_FALSE(PDDocFreeUnusedCopy(doc, shared)) << "the third page shows it too";
  takeContents(2);
  EXPECT_TRUE(PDDocFreeUnusedCopy(doc, shared));

  // The form is still named by page 3's resources, so removing it from Contents is not enough to
  // free it.
  EXPECT_FALSE(PDDocFreeUnusedCopy(doc, takeContents(3))) << "the page's resources show it";

  // Copying source page 0 again must give a new stream with the source's data, not reuse the freed
  // one.
  PDDocInsertPages(doc, PDLastPage, source, 0, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  const CosObj again = CosDictGet(PageObj(doc, 4), A("Contents"));
  EXPECT_EQ(CosStream, CosObjGetType(again));
  EXPECT_NE(CosObjGetID(first), CosObjGetID(again));
  SavePdf(doc, dir.file("out.pdf"));
  EXPECT_EQ(0, QpdfCheck(dir.file("out.pdf")));
  QPDF out;
  out.processFile(dir.file("out.pdf").c_str());
  std::vector<H> pages = out.getAllPages();
  ASSERT_EQ(5u, pages.size());
  std::shared_ptr<Buffer> data = pages[4].getKey("/Contents").getStreamData();
  EXPECT_EQ("0 0 m 10 10 l S\n", std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  EXPECT_TRUE(pages[3].getKey("/Resources").getKey("/XObject").getKey("/X").isStream());
}

// Copied pages hold the numbers and names of their boxes in common with one
// another and with values the document puts: changing one copy's box, in
// place or by a new array, changes no other page nor the source, and a
// number made an object of its own stays apart from the same value put
// directly.
TEST(CopiedValues, ChangingOneCopyChangesNoOther) {
  TempDir dir;
  const std::string path = dir.file("boxes.pdf");
  {
    QPDF q;
    q.emptyPDF();
    // One indirect integer, shared as Rotate by all three pages.
    H rotate = q.makeIndirectObject(H::newInteger(90));
    for (int i = 0; i < 3; ++i) {
      H page = q.makeIndirectObject(H::parse("<< /Type /Page /MediaBox [0 0 612 792] /CropBox [0 0 612 792] >>"));
      page.replaceKey("/Rotate", rotate);
      page.replaceKey("/Contents", q.newStream("0 0 m 1 1 l S\n"));
      q.addPage(page, false);
    }
    QPDFWriter w(q, path.c_str());
    w.write();
  }
  CopiedFile copied(path);
  PDDoc source = copied.source, doc = copied.doc;
  CosDoc cos = PDDocGetCosDoc(doc);
  // Changes one element in place: the right edge of page 0's MediaBox and the left edge of page
  // 1's CropBox.
  CosArrayPut(CosDictGet(PageObj(doc, 0), A("MediaBox")), 2, CosNewInteger(cos, 0, 100));
  CosArrayPut(CosDictGet(PageObj(doc, 1), A("CropBox")), 0, CosNewInteger(cos, 0, 5));
  // The same value 792, once indirect and once direct, plus an indirect name, must each keep their
  // own form.
  CosDictPut(PageObj(doc, 2), A("KVNumber"), CosNewInteger(cos, 1, 792));
  CosDictPut(PageObj(doc, 2), A("KVDirect"), CosNewInteger(cos, 0, 792));
  CosDictPut(PageObj(doc, 2), A("KVName"), CosNewName(cos, 1, A("Page")));
  CosDictPut(PageObj(doc, 2), A("Type"), CosNewName(cos, 0, A("Page")));
  // Page 1's MediaBox and the source's still read 612 after page 0's box was changed.
  EXPECT_EQ(612, CosIntegerValue(CosArrayGet(CosDictGet(PageObj(doc, 1), A("MediaBox")), 2)));
  EXPECT_EQ(612, CosIntegerValue(CosArrayGet(CosDictGet(PageObj(source, 0), A("MediaBox")), 2)));

  SavePdf(doc, dir.file("out.pdf"));
  ASSERT_EQ(0, QpdfCheck(dir.file("out.pdf")));
  QPDF out;
  out.processFile(dir.file("out.pdf").c_str());
  std::vector<H> pages = out.getAllPages();
  ASSERT_EQ(3u, pages.size());
  // Expected MediaBox and CropBox per page: only the element changed on that page differs.
  const char* boxes[][2] = {{"[ 0 0 100 792 ]", "[ 0 0 612 792 ]"},
                            {"[ 0 0 612 792 ]", "[ 5 0 612 792 ]"},
                            {"[ 0 0 612 792 ]", "[ 0 0 612 792 ]"}};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(boxes[i][0], pages[i].getKey("/MediaBox").unparse()) << "page " << i + 1;
    EXPECT_EQ(boxes[i][1], pages[i].getKey("/CropBox").unparse()) << "page " << i + 1;
    // The shared Rotate stays 90 on every page.
    EXPECT_EQ(90, pages[i].getKey("/Rotate").getIntValue()) << "page " << i + 1;
    EXPECT_TRUE(pages[i].getKey("/Type").isNameAndEquals("/Page"));
  }
  H numbered = pages[2].getKey("/KVNumber"), direct = pages[2].getKey("/KVDirect");
  EXPECT_TRUE(numbered.isIndirect());
  EXPECT_EQ(792, numbered.getIntValue());
  EXPECT_FALSE(direct.isIndirect());
  EXPECT_EQ(792, direct.getIntValue());
  EXPECT_TRUE(pages[2].getKey("/KVName").isIndirect());
  EXPECT_FALSE(pages[2].getKey("/Type").isIndirect());
  // A box element that was written directly stays direct.
  EXPECT_FALSE(pages[2].getKey("/MediaBox").getArrayItem(3).isIndirect());
}

}  // namespace

// Join2Pages on a document with comments: every annotation of the two pages
// other than links and fields goes onto the joined page at its place (the
// second page's moved right by the first page's width), read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/SourceTree.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

const std::string kComments = kvtest::SharedCasePath("comments-and-highlights.pdf");

struct Annot {
  std::string subtype;
  std::vector<double> rect, quads;
};

// The annotations of a page that are neither links nor fields.
std::vector<Annot> Comments(QPDFPageObjectHelper page) {
  std::vector<Annot> out;
  for (QPDFAnnotationObjectHelper& a : page.getAnnotations()) {
    QPDFObjectHandle o = a.getObjectHandle();
    const std::string subtype = o.getKey("/Subtype").isName() ? o.getKey("/Subtype").getName() : "";
    if (subtype == "/Link" || subtype == "/Widget") continue;
    Annot annot{subtype, {}, {}};
    for (auto& v : o.getKey("/Rect").getArrayAsVector()) annot.rect.push_back(v.getNumericValue());
    if (o.getKey("/QuadPoints").isArray())
      for (auto& v : o.getKey("/QuadPoints").getArrayAsVector()) annot.quads.push_back(v.getNumericValue());
    out.push_back(annot);
  }
  return out;
}

TEST(JoinAnnotations, CommentsGoOntoTheJoinedPageAtTheirPlace) {
  if (!std::filesystem::exists(kComments)) GTEST_SKIP() << kComments << " is not on this machine";
  kvtest::TempDir dir;
  const std::string out = dir.file("joined.pdf");
  Outcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.path() +
                    " --page 1 --command Join2Pages --save " + out + " " + kComments);
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ(0, Shell("qpdf --check " + out).status);

  QPDF in, joined;
  in.processFile(kComments.c_str());
  joined.processFile(out.c_str());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(in).getAllPages();
  std::vector<QPDFPageObjectHelper> sheets = QPDFPageDocumentHelper(joined).getAllPages();
  ASSERT_EQ(pages.size() - 1, sheets.size());
  const double width = pages[0].getMediaBox().getArrayAsRectangle().urx;
  std::vector<Annot> expected = Comments(pages[0]);
  for (Annot a : Comments(pages[1])) {
    for (size_t i = 0; i < a.rect.size(); i += 2) a.rect[i] += width;
    for (size_t i = 0; i < a.quads.size(); i += 2) a.quads[i] += width;
    expected.push_back(a);
  }
  ASSERT_EQ(37u, expected.size()) << "the file's comments, highlights and notes";
  const std::vector<Annot> got = Comments(sheets[0]);
  ASSERT_EQ(expected.size(), got.size());
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expected[k].subtype, got[k].subtype);
    ASSERT_EQ(expected[k].rect.size(), got[k].rect.size());
    for (size_t i = 0; i < got[k].rect.size(); ++i) EXPECT_NEAR(expected[k].rect[i], got[k].rect[i], 0.01);
    ASSERT_EQ(expected[k].quads.size(), got[k].quads.size());
    for (size_t i = 0; i < got[k].quads.size(); ++i) EXPECT_NEAR(expected[k].quads[i], got[k].quads[i], 0.01);
  }
  // Each annotation belongs to the joined page.
  for (QPDFAnnotationObjectHelper& a : sheets[0].getAnnotations()) {
    QPDFObjectHandle p = a.getObjectHandle().getKey("/P");
    if (!p.isNull()) {
      EXPECT_EQ(sheets[0].getObjectHandle().getObjGen(), p.getObjGen());
    }
  }
  // The third page keeps its own.
  EXPECT_EQ(Comments(pages[2]).size(), Comments(sheets[1]).size());
}

}  // namespace

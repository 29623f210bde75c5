// Join2Pages on a document with comments: every annotation of the two pages
// other than links and fields goes onto the joined page at its place (the
// second page's moved right by the first page's width), read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/SourceTree.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

// The shared case file; the first test skips, rather than fails, when it is not on the machine.
const std::string kComments = kvtest::SharedCasePath("comments-and-highlights.pdf");

// One annotation reduced to what the comparison needs: its subtype name with its slash, and its
// /Rect and /QuadPoints numbers in file order (quads empty when the annotation has none).
struct Annot {
  std::string subtype;
  // Both hold alternating x, y values, so every even index is an x; the tests shift a page by
  // adding to indices 0, 2, 4 and so on.
  std::vector<double> rect, quads;
};

// The annotations of a page that are neither links nor fields.
std::vector<Annot> Comments(QPDFPageObjectHelper page) {
  std::vector<Annot> out;
  for (QPDFAnnotationObjectHelper& a : page.getAnnotations()) {
    QPDFObjectHandle o = a.getObjectHandle();
    // An annotation without a /Subtype name gets the empty subtype, so it is kept rather than
    // skipped as a link or widget.
    const std::string subtype = o.getKey("/Subtype").isName() ? o.getKey("/Subtype").getName() : "";
    if (subtype == "/Link" || subtype == "/Widget") continue;
    Annot annot{subtype, {}, {}};
    for (auto& v : o.getKey("/Rect").getArrayAsVector()) annot.rect.push_back(v.getNumericValue());
    if (o.getKey("/QuadPoints").isArray())
      for (auto& v : o.getKey("/QuadPoints").getArrayAsVector()) annot.quads.push_back(v.getNumericValue());
    // The order is the page's /Annots order; the test compares expected and got index by index, so
    // the join must keep that order.
    out.push_back(annot);
  }
  return out;
}

// Joins pages 1 and 2 of the case file with kvhost, then reads input and output with qpdf and
// compares their comments.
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
  // Joining two pages into one sheet leaves one page fewer; for example, a 3-page input gives 2
  // sheets.
  ASSERT_EQ(pages.size() - 1, sheets.size());
  // The shift is the first page's MediaBox upper-right x; with a box of [0 0 612 792] it is 612.
  const double width = pages[0].getMediaBox().getArrayAsRectangle().urx;
  std::vector<Annot> expected = Comments(pages[0]);
  // The loop takes a by value, so shifting it changes only the copy pushed into expected.
  for (Annot a : Comments(pages[1])) {
    // Even indices are x: at width 612, a second-page rect [10 10 30 30] is expected at [622 10
    // 642 30].
    for (size_t i = 0; i < a.rect.size(); i += 2) a.rect[i] += width;
    for (size_t i = 0; i < a.quads.size(); i += 2) a.quads[i] += width;
    expected.push_back(a);
  }
  // The count is fixed for this file, so the test fails if the file changes or if Comments filters
  // everything out and leaves nothing to compare.
  ASSERT_EQ(37u, expected.size()) << "the file's comments, highlights and notes";
  const std::vector<Annot> got = Comments(sheets[0]);
  ASSERT_EQ(expected.size(), got.size());
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expected[k].subtype, got[k].subtype);
    // ASSERT ends the test here, because the inner loop indexes expected by got's size.
    ASSERT_EQ(expected[k].rect.size(), got[k].rect.size());
    // A tolerance of 0.01 allows for numbers written back with another precision.
    for (size_t i = 0; i < got[k].rect.size(); ++i) EXPECT_NEAR(expected[k].rect[i], got[k].rect[i], 0.01);
    ASSERT_EQ(expected[k].quads.size(), got[k].quads.size());
    for (size_t i = 0; i < got[k].quads.size(); ++i) EXPECT_NEAR(expected[k].quads[i], got[k].quads[i], 0.01);
  }
  // Each annotation belongs to the joined page.
  for (QPDFAnnotationObjectHelper& a : sheets[0].getAnnotations()) {
    // /P is optional; only annotations that have one are checked, by object and generation,
    // against the joined page.
    QPDFObjectHandle p = a.getObjectHandle().getKey("/P");
    if (!p.isNull()) {
      EXPECT_EQ(sheets[0].getObjectHandle().getObjGen(), p.getObjGen());
    }
  }
  // The third page keeps its own.
  EXPECT_EQ(Comments(pages[2]).size(), Comments(sheets[1]).size());
}

// Every coordinate a comment has moves with its page: the second page's
// rectangles, vertices, line ends, callout lines and ink by the first
// page's width. A pop-up goes with the note it belongs to and still
// belongs to it; a pop-up of a link goes with the link, as do fields. The
// first page's own comment stays where it is.
TEST(JoinAnnotations, EveryCoordinateMovesAndPopupsGoWithTheirParents) {
  using H = QPDFObjectHandle;
  kvtest::TempDir dir;
  // The input is written with qpdf, and the output comes from kvhost.
  const std::string in = dir.file("kinds.pdf"), out = dir.file("joined.pdf");
  {
    QPDF q;
    // emptyPDF gives a catalog with an empty /Pages; the page tree is filled in by hand below.
    q.emptyPDF();
    H pages = q.getRoot().getKey("/Pages");
    H kids = H::newArray();
    std::vector<H> page;
    // Three 300 by 400 pages: the join width is 300, and the third page stays on its own.
    for (int n = 1; n <= 3; ++n) {
      page.push_back(q.makeIndirectObject(H::parse("<< /Type /Page /MediaBox [0 0 300 400] >>")));
      page.back().replaceKey("/Parent", pages);
      page.back().replaceKey("/Contents", q.newStream("BT /F1 12 Tf 20 20 Td (Page " + std::to_string(n) + ") Tj ET"));
      kids.appendItem(page.back());
    }
    pages.replaceKey("/Kids", kids);
    pages.replaceKey("/Count", H::newInteger(3));
    // Each annotation is indirect, so /Popup and /Parent refer by object, and the checks below can
    // compare object numbers.
    auto annot = [&](const std::string& dict) { return q.makeIndirectObject(H::parse(dict)); };
    H note = annot("<< /Type /Annot /Subtype /Text /NM (note) /Rect [10 10 30 30] >>");
    H notePopup = annot("<< /Type /Annot /Subtype /Popup /NM (note's pop-up) /Rect [40 40 140 90] >>");
    // The note and its pop-up point at each other; the test checks that both links survive the
    // join.
    note.replaceKey("/Popup", notePopup);
    notePopup.replaceKey("/Parent", note);
    H link = annot("<< /Type /Annot /Subtype /Link /NM (link) /Rect [10 300 60 320] >>");
    H linkPopup = annot("<< /Type /Annot /Subtype /Popup /NM (link's pop-up) /Rect [10 330 60 350] >>");
    // The link's pop-up names the link as its parent, but the link has no /Popup; the pop-up must
    // still be dropped with the link.
    linkPopup.replaceKey("/Parent", link);
    H field = annot("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 360 100 380] >>");
    page[1].replaceKey(
        "/Annots",
        H::newArray(
            {note, notePopup, link, linkPopup, field,
             annot("<< /Type /Annot /Subtype /Ink /NM (ink) /Rect [10 100 60 150] /InkList [[10 100 60 150] [20 110]] "
                   ">>"),
             annot("<< /Type /Annot /Subtype /PolyLine /NM (polyline) /Rect [10 160 60 210] /Vertices [10 160 60 210] "
                   ">>"),
             annot("<< /Type /Annot /Subtype /Line /NM (line) /Rect [10 220 60 230] /L [10 225 60 225] >>"),
             annot("<< /Type /Annot /Subtype /FreeText /NM (callout) /Rect [100 220 200 260] /CL [90 200 100 230] "
                   "/DA (/Helv 10 Tf 0 g) >>"),
             annot("<< /Type /Annot /Subtype /Highlight /NM (highlight) /Rect [100 100 200 120] "
                   "/QuadPoints [100 120 200 120 100 100 200 100] >>")}));
    q.getRoot().replaceKey("/AcroForm", H::parse("<< /Fields [] >>"));
    // The widget is also listed in /AcroForm /Fields, so it is a form field of the document.
    q.getRoot().getKey("/AcroForm").getKey("/Fields").appendItem(field);
    // The first page's square must keep its coordinates, [5 5 25 25], exactly.
    page[0].replaceKey("/Annots",
                       H::newArray({annot("<< /Type /Annot /Subtype /Square /NM (first) /Rect [5 5 25 25] >>")}));
    QPDFWriter w(q, in.c_str());
    // A static ID keeps the input's bytes the same from run to run.
    w.setStaticID(true);
    w.write();
  }
  Outcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.path() +
                    " --page 1 --command Join2Pages --save " + out + " " + in);
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ(0, Shell("qpdf --check " + out).status);

  QPDF joined;
  joined.processFile(out.c_str());
  std::vector<QPDFPageObjectHelper> sheets = QPDFPageDocumentHelper(joined).getAllPages();
  // Three pages joined at page 1 give 2 sheets.
  ASSERT_EQ(2u, sheets.size());
  std::map<std::string, H> byName;
  for (QPDFAnnotationObjectHelper& a : sheets[0].getAnnotations()) {
    H o = a.getObjectHandle();
    // Annotations are keyed by /NM; one without it is stored under "?", and a duplicate name
    // overwrites the earlier entry.
    byName[o.getKey("/NM").isString() ? o.getKey("/NM").getUTF8Value() : "?"] = o;
    // A missing /P reads as null and does not match the sheet's object, so every annotation must
    // carry /P.
    EXPECT_EQ(sheets[0].getObjectHandle().getObjGen(), o.getKey("/P").getObjGen());
  }
  std::string names;
  // std::map iterates in sorted key order, so the joined names are alphabetical whatever the
  // /Annots order.
  for (const auto& [name, o] : byName) names += name + "|";
  EXPECT_EQ("callout|first|highlight|ink|line|note|note's pop-up|polyline|", names)
      << "links, their pop-ups and fields do not come";
  // Each key's numbers: the x of every pair moved by 300, the y kept.
  auto numbers = [](H array) {
    // Flattens one level: /InkList [[10 100 60 150] [20 110]] gives 10 100 60 150 20 110.
    std::vector<double> v;
    for (H item : array.aitems()) {
      if (item.isArray())
        for (H n : item.aitems()) v.push_back(n.getNumericValue());
      else
        v.push_back(item.getNumericValue());
    }
    return v;
  };
  // Each row names an annotation, a key, and that key's numbers before the join.
  const struct {
    const char* name;
    const char* key;
    std::vector<double> was;
  } moved[] = {
      {"note", "/Rect", {10, 10, 30, 30}},
      {"note's pop-up", "/Rect", {40, 40, 140, 90}},
      {"ink", "/InkList", {10, 100, 60, 150, 20, 110}},
      {"polyline", "/Vertices", {10, 160, 60, 210}},
      {"line", "/L", {10, 225, 60, 225}},
      {"callout", "/CL", {90, 200, 100, 230}},
      {"highlight", "/QuadPoints", {100, 120, 200, 120, 100, 100, 200, 100}},
  };
  for (const auto& m : moved) {
    SCOPED_TRACE(std::string(m.name) + " " + m.key);
    ASSERT_TRUE(byName.count(m.name));
    const std::vector<double> got = numbers(byName[m.name].getKey(m.key));
    ASSERT_EQ(m.was.size(), got.size());
    // An even i is an x and moves by 300: the ink's 10 becomes 310, while its 110 at an odd index
    // stays.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(m.was[i] + (i % 2 ? 0 : 300), got[i], 0.01) << i;
  }
  // The first page's comment is compared exactly, with no tolerance.
  EXPECT_EQ((std::vector<double>{5, 5, 25, 25}), numbers(byName["first"].getKey("/Rect")));
  // The pop-up's /Parent in the output must be the output note, not a copy.
  EXPECT_EQ(byName["note"].getObjGen(), byName["note's pop-up"].getKey("/Parent").getObjGen());
  EXPECT_EQ(byName["note's pop-up"].getObjGen(), byName["note"].getKey("/Popup").getObjGen());
}

}  // namespace

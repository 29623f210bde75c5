// Pages inserted from another document with their document data (form
// fields, optional content, outline items, named destinations), and pages
// deleted with theirs. The results are saved and read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/NavFixtures.h"
#include "fixtures/PrintFixtures.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;
using H = QPDFObjectHandle;

namespace {

H Arr(std::initializer_list<H> items) {
  H a = H::newArray();
  for (const H& i : items) a.appendItem(i);
  return a;
}
H Name(const char* n) { return H::newName(n); }
H Str(const char* s) { return H::newString(s); }
H Int(long long v) { return H::newInteger(v); }

H Dict(std::initializer_list<std::pair<const char*, H>> items) {
  H d = H::newDictionary();
  for (const auto& i : items) d.replaceKey(i.first, i.second);
  return d;
}

// Three pages "P1".."P3". Page 1 has a text field "name" and a link to the
// named destination "p3"; pages 2 and 3 the widgets of the radio field
// "choice". Page 2 draws in group B (hidden), page 3 in group D (shown);
// groups A and C are used by no page copied in the tests but page 1 uses A.
// Outlines: Chapter (p1) > Sec 2 (p2), Sec 3 (named "p3"); Appendix (no
// destination) > App (p3). Named: tree "p1", "p3" (its destination an object
// apart); catalog /Dests /Two (p2).
void WriteSource(const std::string& path) {
  QPDF q;
  q.emptyPDF();
  H pages = q.getRoot().getKey("/Pages");
  auto group = [&](const char* n) { return q.makeIndirectObject(Dict({{"/Type", Name("/OCG")}, {"/Name", Str(n)}})); };
  H A = group("A"), B = group("B"), C = group("C"), D = group("D");
  H font = q.makeIndirectObject(Dict({{"/Type", Name("/Font")}, {"/Subtype", Name("/Type1")}, {"/BaseFont", Name("/Helvetica")}}));
  std::vector<H> page;
  H kids = H::newArray();
  H groupOf[] = {A, B, D};
  for (int i = 0; i < 3; ++i) {
    std::string text = "/OC /G BDC BT /F1 24 Tf 72 700 Td (P" + std::to_string(i + 1) + ") Tj ET EMC";
    H p = q.makeIndirectObject(Dict({{"/Type", Name("/Page")},
                                     {"/Parent", pages},
                                     {"/MediaBox", Arr({Int(0), Int(0), Int(612), Int(792)})},
                                     {"/Contents", q.newStream(text)},
                                     {"/Resources", Dict({{"/Font", Dict({{"/F1", font}})},
                                                          {"/Properties", Dict({{"/G", groupOf[i]}})}})}}));
    page.push_back(p);
    kids.appendItem(p);
  }
  pages.replaceKey("/Kids", kids);
  pages.replaceKey("/Count", Int(3));

  auto rect = [] { return Arr({Int(100), Int(100), Int(200), Int(120)}); };
  H name = q.makeIndirectObject(Dict({{"/Type", Name("/Annot")}, {"/Subtype", Name("/Widget")}, {"/FT", Name("/Tx")},
                                      {"/T", Str("name")}, {"/V", Str("Ada")}, {"/Rect", rect()}, {"/P", page[0]}}));
  H choice = q.makeIndirectObject(Dict({{"/FT", Name("/Btn")}, {"/T", Str("choice")}, {"/Ff", Int(49152)}}));
  H w2 = q.makeIndirectObject(Dict({{"/Type", Name("/Annot")}, {"/Subtype", Name("/Widget")}, {"/Parent", choice},
                                    {"/Rect", rect()}, {"/P", page[1]}}));
  H w3 = q.makeIndirectObject(Dict({{"/Type", Name("/Annot")}, {"/Subtype", Name("/Widget")}, {"/Parent", choice},
                                    {"/Rect", rect()}, {"/P", page[2]}}));
  choice.replaceKey("/Kids", Arr({w2, w3}));
  H link = q.makeIndirectObject(Dict({{"/Type", Name("/Annot")}, {"/Subtype", Name("/Link")}, {"/Rect", rect()},
                                      {"/Dest", Str("p3")}}));
  page[0].replaceKey("/Annots", Arr({name, link}));
  page[1].replaceKey("/Annots", Arr({w2}));
  page[2].replaceKey("/Annots", Arr({w3}));
  q.getRoot().replaceKey("/AcroForm", Dict({{"/Fields", Arr({name, choice})},
                                            {"/DA", Str("/Helv 0 Tf 0 g")},
                                            {"/NeedAppearances", H::newBool(true)},
                                            {"/DR", Dict({{"/Font", Dict({{"/Helv", font}})}})}}));

  q.getRoot().replaceKey(
      "/OCProperties",
      Dict({{"/OCGs", Arr({A, B, C, D})},
            {"/D", Dict({{"/OFF", Arr({B})}, {"/Order", Arr({A, Arr({Str("Label"), B}), C, D})}})}}));

  H root = q.makeIndirectObject(Dict({{"/Type", Name("/Outlines")}}));
  auto item = [&](const char* title, H dest) {
    H i = q.makeIndirectObject(Dict({{"/Title", Str(title)}}));
    if (!dest.isNull()) i.replaceKey("/Dest", dest);
    return i;
  };
  H chapter = item("Chapter", Arr({page[0], Name("/Fit")}));
  H appendix = item("Appendix", H::newNull());
  kvfix::Chain(chapter, {item("Sec 2", Arr({page[1], Name("/Fit")})), item("Sec 3", Str("p3"))});
  kvfix::Chain(appendix, {item("App", Arr({page[2], Name("/XYZ"), Int(0), Int(792), Int(0)}))});
  kvfix::Chain(root, {chapter, appendix});
  root.replaceKey("/Count", Int(5));
  q.getRoot().replaceKey("/Outlines", root);

  H tree = q.makeIndirectObject(
      Dict({{"/Names", Arr({Str("p1"), Arr({page[0], Name("/Fit")}), Str("p3"),
                            q.makeIndirectObject(Dict({{"/D", Arr({page[2], Name("/Fit")})}}))})}}));
  q.getRoot().replaceKey("/Names", Dict({{"/Dests", tree}}));
  q.getRoot().replaceKey("/Dests", Dict({{"/Two", Arr({page[1], Name("/Fit")})}}));
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  w.write();
}

// What a saved document holds, read back with qpdf.
struct SRead {
  QPDF q;
  explicit SRead(const std::string& path) {
    q.setSuppressWarnings(true);
    q.processFile(path.c_str());
  }
  H Root() { return q.getRoot(); }
  // The 1-based number of the page an object is, 0 for none.
  int PageNumber(H page) {
    std::vector<QPDFObjectHandle> all = q.getAllPages();
    for (size_t i = 0; i < all.size(); ++i)
      if (page.isIndirect() && all[i].getObjGen() == page.getObjGen()) return (int)i + 1;
    return 0;
  }
  // The page text ("P2") of a page object.
  std::string PageText(H page) {
    auto data = page.getKey("/Contents").getStreamData();
    std::string t(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    size_t open = t.find('('), close = t.find(')');
    return open == std::string::npos ? "" : t.substr(open + 1, close - open - 1);
  }
  // The outline as "Title>page text" lines, children indented.
  std::string Outline() {
    std::string out;
    std::function<void(H, int)> walk = [&](H first, int depth) {
      for (H i = first; i.isDictionary(); i = i.getKey("/Next")) {
        out += std::string((size_t)depth * 2, ' ') + i.getKey("/Title").getUTF8Value();
        H d = i.getKey("/Dest");
        if (d.isArray()) out += ">" + PageText(d.getArrayItem(0));
        if (d.isString()) out += ">\"" + d.getStringValue() + "\"";
        out += "\n";
        walk(i.getKey("/First"), depth + 1);
      }
    };
    H root = Root().getKey("/Outlines");
    if (root.isDictionary()) walk(root.getKey("/First"), 0);
    return out;
  }
  // The field names at the top of the form, each with its widgets' page texts.
  std::string Fields() {
    H form = Root().getKey("/AcroForm");
    if (!form.isDictionary()) return "(no form)";
    std::string out;
    for (auto& f : form.getKey("/Fields").aitems()) {
      out += f.getKey("/T").getUTF8Value() + ":";
      H kids = f.getKey("/Kids");
      std::vector<H> widgets = kids.isArray() ? kids.getArrayAsVector() : std::vector<H>{f};
      for (H& w : widgets) out += " " + PageText(w.getKey("/P"));
      out += ";";
    }
    return out;
  }
  // Named destinations "name>page text", tree first, then the catalog's.
  std::string Named() {
    std::string out;
    H names = Root().getKey("/Names");
    H tree = names.isDictionary() ? names.getKey("/Dests") : H::newNull();
    if (tree.isDictionary()) {
      H n = tree.getKey("/Names");
      for (int i = 0; n.isArray() && i + 1 < n.getArrayNItems(); i += 2) {
        H d = n.getArrayItem(i + 1);
        if (d.isDictionary()) d = d.getKey("/D");
        out += n.getArrayItem(i).getStringValue() + ">" + PageText(d.getArrayItem(0)) + " ";
      }
    }
    H dests = Root().getKey("/Dests");
    if (dests.isDictionary())
      for (auto& e : dests.ditems()) out += e.first + ">" + PageText(e.second.getArrayItem(0)) + " ";
    return out;
  }
  // Optional-content groups by name, hidden ones marked "-".
  std::string Groups() {
    H props = Root().getKey("/OCProperties");
    if (!props.isDictionary()) return "(none)";
    std::string out;
    H off = props.getKey("/D").getKey("/OFF");
    for (auto& g : props.getKey("/OCGs").aitems()) {
      bool hidden = false;
      for (int i = 0; off.isArray() && i < off.getArrayNItems(); ++i)
        hidden |= off.getArrayItem(i).getObjGen() == g.getObjGen();
      out += (hidden ? "-" : "") + g.getKey("/Name").getUTF8Value() + " ";
    }
    return out + "order " + OrderText(props.getKey("/D").getKey("/Order"));
  }
  std::string OrderText(H order) {
    if (!order.isArray()) return "";
    std::string out = "[";
    for (auto& e : order.aitems()) {
      if (e.isArray()) out += OrderText(e);
      else if (e.isString()) out += "'" + e.getUTF8Value() + "'";
      else out += e.getKey("/Name").getUTF8Value();
      out += " ";
    }
    return out + "]";
  }
};

class DocDataTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteSource(dir.file("source.pdf")); }
  void TearDown() override { EXPECT_EQ(0, PDGetAcquiredPageCount()); }
  std::string Save(PDDoc doc, const char* name) {
    std::string path = dir.file(name);
    SavePdf(doc, path);
    EXPECT_EQ(0, QpdfCheck(path)) << name;
    return path;
  }
  TempDir dir;
};

}  // namespace

TEST_F(DocDataTest, InsertedPagesBringWhatBelongsToThem) {
  ScopedDoc source(OpenPdf(dir.file("source.pdf")));
  ScopedDoc doc(PDDocCreate());
  PDDocInsertPages(doc, PDBeforeFirstPage, source, 1, 2, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  SRead out(Save(doc, "two.pdf"));
  // The radio field with its two widgets; the text field of page 1 stays behind.
  EXPECT_EQ("choice: P2 P3;", out.Fields());
  H form = out.Root().getKey("/AcroForm");
  EXPECT_TRUE(form.getKey("/NeedAppearances").getBoolValue());
  EXPECT_EQ("/Helv 0 Tf 0 g", form.getKey("/DA").getStringValue());
  EXPECT_TRUE(form.getKey("/DR").getKey("/Font").hasKey("/Helv"));
  // The groups the pages draw in, hidden as they were; the others stay.
  EXPECT_EQ("-B D order [['Label' B ] D ]", out.Groups());
  // The items leading to the pages; Chapter's own page did not come.
  EXPECT_EQ("Chapter\n  Sec 2>P2\n  Sec 3>\"p3\"\nAppendix\n  App>P3\n", out.Outline());
  EXPECT_EQ("p3>P3 /Two>P2 ", out.Named());
  // Its destination, an object apart in the source, is held inside the tree.
  EXPECT_FALSE(out.Root().getKey("/Names").getKey("/Dests").getKey("/Names").getArrayItem(1).isIndirect());
  // The source is as it was.
  EXPECT_EQ(3, PDDocGetNumPages(source));
  EXPECT_FALSE(PDDocGetFlags(source) & PDDocNeedsSave);
}

TEST_F(DocDataTest, PageByPageInsertionAddsToWhatCameBefore) {
  ScopedDoc source(OpenPdf(dir.file("source.pdf")));
  ScopedDoc whole(PDDocCreate());
  PDDocInsertPages(whole, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  ScopedDoc pieces(PDDocCreate());
  // Backwards, each page before the others: items and fields must still end in source order.
  for (ASInt32 p : {2, 0, 1})
    PDDocInsertPages(pieces, p == 2 ? PDBeforeFirstPage : PDLastPage, source, p, 1, PDInsertAll, nullptr, nullptr,
                     nullptr, nullptr);
  SRead a(Save(whole, "whole.pdf")), b(Save(pieces, "pieces.pdf"));
  EXPECT_EQ("Chapter>P1\n  Sec 2>P2\n  Sec 3>\"p3\"\nAppendix\n  App>P3\n", a.Outline());
  EXPECT_EQ(a.Outline(), b.Outline());
  EXPECT_EQ("name: P1;choice: P2 P3;", a.Fields());
  EXPECT_EQ("choice: P2 P3;name: P1;", b.Fields()) << "each field once, its widgets in the source's order";
  // Group C draws on no page: it stays behind.
  EXPECT_EQ("A -B D order [A ['Label' B ] D ]", a.Groups());
  EXPECT_EQ("D A -B order [D A ['Label' B ] ]", b.Groups()) << "each group once, as it showed";
  EXPECT_EQ("p1>P1 p3>P3 /Two>P2 ", a.Named());
  EXPECT_EQ(a.Named(), b.Named());
  // Visible items: two at the top, the chapter's two and the appendix's one.
  EXPECT_EQ(5, a.Root().getKey("/Outlines").getKey("/Count").getIntValue());
  EXPECT_EQ(5, b.Root().getKey("/Outlines").getKey("/Count").getIntValue());
}

TEST_F(DocDataTest, TheFlagsSayWhatComesAlong) {
  ScopedDoc source(OpenPdf(dir.file("source.pdf")));
  struct Case {
    ASUns16 flags;
    bool outline, fields, groups, names, annots;
  };
  // Without navigation (pages that go onto sheets) the names and the outline stay behind, the rest comes;
  // without annotations (sheets that flatten none) the fields stay behind with them, the groups still come.
  for (Case c : {Case{0, false, false, false, false, true}, Case{PDInsertBookmarks, true, false, false, false, true},
                 Case{PDInsertAll, true, true, true, true, true},
                 Case{(ASUns16)(PDInsertAll | PDInsertNoNavigation), false, true, true, false, true},
                 Case{(ASUns16)(PDInsertAll | PDInsertNoNavigation | PDInsertNoAnnotations), false, false, true,
                      false, false}}) {
    SCOPED_TRACE(c.flags);
    ScopedDoc doc(PDDocCreate());
    PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, c.flags, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "flags.pdf"));
    EXPECT_EQ(c.outline, out.Root().hasKey("/Outlines"));
    EXPECT_EQ(c.fields, out.Root().hasKey("/AcroForm"));
    EXPECT_EQ(c.groups, out.Root().hasKey("/OCProperties"));
    EXPECT_EQ(c.names, out.Root().hasKey("/Names"));
    EXPECT_EQ(c.names, out.Root().hasKey("/Dests"));
    int annotated = 0;
    for (QPDFObjectHandle page : out.q.getAllPages())
      if (page.getKey("/Annots").isArray()) ++annotated;
    EXPECT_EQ(c.annots, annotated > 0) << annotated << " pages with annotations";
  }
}

TEST_F(DocDataTest, DeletedPagesTakeTheirsAway) {
  ScopedDoc source(OpenPdf(dir.file("source.pdf")));
  ScopedDoc doc(PDDocCreate());
  PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  {
    SRead out(Save(doc, "without1.pdf"));
    EXPECT_EQ("choice: P2 P3;", out.Fields());
    EXPECT_EQ("Chapter\n  Sec 2>P2\n  Sec 3>\"p3\"\nAppendix\n  App>P3\n", out.Outline());
    EXPECT_EQ("p3>P3 /Two>P2 ", out.Named());
    EXPECT_EQ(5, out.Root().getKey("/Outlines").getKey("/Count").getIntValue());
  }
  PDDocDeletePages(doc, 1, 1, nullptr, nullptr);  // page 3: the radio keeps one widget
  {
    SRead out(Save(doc, "only2.pdf"));
    EXPECT_EQ("choice: P2;", out.Fields());
    // Sec 3 showed page 3 by its name: it goes with the page, and so does the name.
    EXPECT_EQ("Chapter\n  Sec 2>P2\n", out.Outline());
    EXPECT_EQ(2, out.Root().getKey("/Outlines").getKey("/Count").getIntValue());
    EXPECT_EQ("/Two>P2 ", out.Named());
  }
  // Sheets drawn from copied pages (n-up) keep nothing of the pages' form.
  PDPageRelease(PDDocCreatePage(doc, PDLastPage, ASFixedRect{0, ASInt32ToFixed(792), ASInt32ToFixed(612), 0}));
  PDDocDeletePages(doc, 0, 0, nullptr, nullptr);
  SRead out(Save(doc, "sheet.pdf"));
  EXPECT_FALSE(out.Root().hasKey("/AcroForm"));
  EXPECT_FALSE(out.Root().hasKey("/Outlines"));
  EXPECT_EQ("", out.Named());
  EXPECT_TRUE(out.Root().hasKey("/OCProperties")) << "the sheets' content may use the groups";
}

namespace {

// A book of pages "P1".."Pn" whose named destinations "n000".. (one a page)
// sit in a tree of leaves of `leaf` names each. The leaf `damaged` claims
// Limits that hold none of its keys, as a careless writer leaves them.
void WriteNamedBook(const std::string& path, int pages, int leaf, int damaged) {
  QPDF q;
  q.emptyPDF();
  H root = q.getRoot().getKey("/Pages");
  H kids = H::newArray();
  std::vector<H> page;
  for (int i = 0; i < pages; ++i) {
    std::string text = "BT /F1 24 Tf 72 700 Td (P" + std::to_string(i + 1) + ") Tj ET";
    H p = q.makeIndirectObject(Dict({{"/Type", Name("/Page")},
                                     {"/Parent", root},
                                     {"/MediaBox", Arr({Int(0), Int(0), Int(612), Int(792)})},
                                     {"/Contents", q.newStream(text)}}));
    page.push_back(p);
    kids.appendItem(p);
  }
  root.replaceKey("/Kids", kids);
  root.replaceKey("/Count", Int(pages));
  auto key = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "n%03d", i);
    return std::string(k);
  };
  H leaves = H::newArray();
  for (int first = 0, index = 0; first < pages; first += leaf, ++index) {
    H names = H::newArray();
    const int last = std::min(pages, first + leaf) - 1;
    for (int i = first; i <= last; ++i) {
      names.appendItem(H::newString(key(i)));
      names.appendItem(Arr({page[(size_t)i], Name("/Fit")}));
    }
    H limits = index == damaged ? Arr({Str("a"), Str("b")}) : Arr({H::newString(key(first)), H::newString(key(last))});
    leaves.appendItem(q.makeIndirectObject(Dict({{"/Names", names}, {"/Limits", limits}})));
  }
  q.getRoot().replaceKey("/Names", Dict({{"/Dests", q.makeIndirectObject(Dict({{"/Kids", leaves}}))}}));
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  w.write();
}

}  // namespace

// Deleting pages takes every name that showed one of them out of the tree,
// whichever leaf holds it (Limits that do not hold their keys too), and the
// leaves keep Limits that hold what they have left.
TEST_F(DocDataTest, DeletedPagesTakeTheirNamesFromEveryLeaf) {
  const std::string in = dir.file("named.pdf");
  WriteNamedBook(in, 200, 50, 1);
  ScopedDoc doc(OpenPdf(in));
  PDDocDeletePages(doc, 20, 139, nullptr, nullptr);
  SRead out(Save(doc, "named-out.pdf"));
  std::string names, limits;
  H tree = out.Root().getKey("/Names").getKey("/Dests");
  for (auto& leaf : tree.getKey("/Kids").aitems()) {
    H n = leaf.getKey("/Names");
    std::string first, last;
    for (int i = 0; i + 1 < n.getArrayNItems(); i += 2) {
      const std::string k = n.getArrayItem(i).getStringValue();
      names += k + ">" + out.PageText(n.getArrayItem(i + 1).getArrayItem(0)) + " ";
      if (first.empty()) first = k;
      last = k;
    }
    H l = leaf.getKey("/Limits");
    limits += l.isArray() ? "[" + l.getArrayItem(0).getStringValue() + " " + l.getArrayItem(1).getStringValue() + "]"
                          : std::string("none");
    EXPECT_FALSE(first.empty()) << "a leaf left with no name is not saved";
    if (l.isArray()) {
      EXPECT_EQ(first, l.getArrayItem(0).getStringValue());
      EXPECT_EQ(last, l.getArrayItem(1).getStringValue());
    }
  }
  std::string kept;
  for (int i = 0; i < 200; ++i) {
    if (i >= 20 && i < 140) continue;
    char k[32];
    std::snprintf(k, sizeof k, "n%03d>P%d ", i, i + 1);
    kept += k;
  }
  EXPECT_EQ(kept, names);
  EXPECT_EQ("[n000 n019][n140 n149][n150 n199]", limits);
}

// The names of thousands of pages come into a new document as one tree, every
// name in order in leaves of at most 64, under nodes whose Limits hold what is
// under them; when every page that had names is deleted, no tree is saved.
TEST_F(DocDataTest, ManyNamesComeAsOneSoundTreeAndGoWithTheirPages) {
  constexpr int kPages = 5000;
  const std::string in = dir.file("many.pdf");
  WriteNamedBook(in, kPages, 50, -1);
  ScopedDoc source(OpenPdf(in));
  ScopedDoc doc(PDDocCreate());
  PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  SRead out(Save(doc, "many-out.pdf"));
  std::vector<std::string> keys;
  int pages = 0, bad = 0, depth = 0, apart = 0;
  std::function<void(H, int)> walk = [&](H node, int level) {
    depth = std::max(depth, level);
    const size_t first = keys.size();
    H n = node.getKey("/Names"), kids = node.getKey("/Kids");
    if (n.isArray()) {
      if (n.getArrayNItems() > 128 || n.getArrayNItems() == 0) ++bad;
      for (int i = 0; i + 1 < n.getArrayNItems(); i += 2) {
        keys.push_back(n.getArrayItem(i).getStringValue());
        apart += n.getArrayItem(i + 1).isIndirect();
        const int number = std::atoi(keys.back().c_str() + 1) + 1;  // "n%03d" names page number - 1
        pages += out.PageText(n.getArrayItem(i + 1).getArrayItem(0)) == "P" + std::to_string(number);
      }
    }
    for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i) walk(kids.getArrayItem(i), level + 1);
    H l = node.getKey("/Limits");
    if (level > 0 && (!l.isArray() || keys.size() == first || l.getArrayItem(0).getStringValue() != keys[first] ||
                      l.getArrayItem(1).getStringValue() != keys.back()))
      ++bad;
  };
  walk(out.Root().getKey("/Names").getKey("/Dests"), 0);
  ASSERT_EQ((size_t)kPages, keys.size());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(kPages, pages) << "each name shows its own page";
  EXPECT_EQ(0, bad);
  EXPECT_EQ(2, depth) << "5000 names: leaves of 64 under nodes of 64 under the root";
  EXPECT_EQ(0, apart) << "the destinations stay inside the tree, as the source holds them";

  PDDocDeletePages(doc, 0, kPages - 2, nullptr, nullptr);
  SRead one(Save(doc, "one-left.pdf"));
  keys.clear();
  bad = 0;
  walk(one.Root().getKey("/Names").getKey("/Dests"), 0);
  EXPECT_EQ(std::vector<std::string>{"n4999"}, keys);
  EXPECT_EQ(0, bad) << "no emptied leaf is saved";
  PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, 1, PDInsertAll | PDInsertNoNavigation, nullptr, nullptr, nullptr,
                   nullptr);
  PDDocDeletePages(doc, 1, 1, nullptr, nullptr);
  SRead none(Save(doc, "none-left.pdf"));
  EXPECT_FALSE(none.Root().hasKey("/Names")) << "an emptied tree is not saved";
}

namespace {

// A name-tree key as text, without the closing zero the system writes.
std::string KeyText(H key) {
  std::string text = key.getUTF8Value();
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The embedded files of a saved document, "key=data" in key order.
std::string EmbeddedFiles(SRead& out) {
  H names = out.Root().getKey("/Names");
  H tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : H::newNull();
  std::string text;
  std::function<void(H)> walk = [&](H node) {
    H n = node.getKey("/Names");
    for (int i = 0; n.isArray() && i + 1 < n.getArrayNItems(); i += 2) {
      H file = n.getArrayItem(i + 1).getKey("/EF").getKey("/F");
      auto data = file.isStream() ? file.getStreamData() : nullptr;
      text += KeyText(n.getArrayItem(i)) + "=" + (data ? std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) : "") + " ";
    }
    H kids = node.getKey("/Kids");
    for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i) walk(kids.getArrayItem(i));
  };
  if (tree.isDictionary()) walk(tree);
  return text;
}

}  // namespace

// A portfolio copied whole into a new document stays a portfolio: its
// collection comes along with the files it presents (a file of that name the
// new document has already stays its own). A document of some of its pages
// is no portfolio.
TEST_F(DocDataTest, AWholePortfolioBringsItsCollectionAndItsFiles) {
  kvfix::WritePortfolio(dir.file("portfolio.pdf"), 2, 3);
  ScopedDoc source(OpenPdf(dir.file("portfolio.pdf")));
  const std::string all = "file-0000=data of file-0000 file-0001=data of file-0001 file-0002=data of file-0002 ";
  {
    ScopedDoc doc(PDDocCreate());
    PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "whole.pdf"));
    H collection = out.Root().getKey("/Collection");
    ASSERT_TRUE(collection.isDictionary());
    EXPECT_EQ("file-0000", KeyText(collection.getKey("/D")));
    EXPECT_TRUE(collection.getKey("/Schema").getKey("/Name").isDictionary());
    EXPECT_EQ(all, EmbeddedFiles(out));
  }
  {
    ScopedDoc doc(PDDocCreate());
    PDNameTree tree = PDDocCreateNameTree(doc, ASAtomFromString("EmbeddedFiles"));
    CosDoc cos = PDDocGetCosDoc(doc);
    const std::string key = kvfix::NameTreeKey("file-0001");
    CosObj filespec = CosNewDict(cos, 1, 2);
    CosObj ef = CosNewDict(cos, 0, 1);
    const char own[] = "its own";
    ASStm data = ASMemStmRdOpen(own, sizeof own - 1);
    CosDictPut(ef, ASAtomFromString("F"), CosNewStream(cos, 1, data, 0, 0, CosNewNull(), CosNewNull(), -1));
    ASStmClose(data);
    CosDictPut(filespec, ASAtomFromString("EF"), ef);
    PDNameTreePut(tree, CosNewString(cos, 0, key.data(), key.size()), filespec);
    PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "own.pdf"));
    EXPECT_EQ("file-0000=data of file-0000 file-0001=its own file-0002=data of file-0002 ", EmbeddedFiles(out));
  }
  {
    ScopedDoc doc(PDDocCreate());
    PDDocInsertPages(doc, PDBeforeFirstPage, source, 1, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "some.pdf"));
    EXPECT_FALSE(out.Root().hasKey("/Collection"));
    EXPECT_EQ("", EmbeddedFiles(out));
  }
}
namespace {

// Two pages; page 1 has a link "good" to the name "p2" (page 2) and a link
// "bad" whose way lead gives it (none without).
void WriteLeads(const std::string& path, const std::function<void(H)>& lead) {
  QPDF q;
  q.emptyPDF();
  H pages = q.getRoot().getKey("/Pages");
  H kids = H::newArray();
  std::vector<H> page;
  for (int i = 0; i < 2; ++i) {
    page.push_back(q.makeIndirectObject(
        Dict({{"/Type", Name("/Page")}, {"/Parent", pages}, {"/MediaBox", Arr({Int(0), Int(0), Int(612), Int(792)})}})));
    kids.appendItem(page.back());
  }
  pages.replaceKey("/Kids", kids);
  pages.replaceKey("/Count", Int(2));
  auto link = [&](const char* nm) {
    return q.makeIndirectObject(Dict({{"/Type", Name("/Annot")}, {"/Subtype", Name("/Link")},
                                      {"/Rect", Arr({Int(100), Int(100), Int(200), Int(120)})}, {"/NM", Str(nm)}}));
  };
  H good = link("good"), bad = link("bad");
  good.replaceKey("/Dest", Str("p2"));
  if (lead) lead(bad);
  page[0].replaceKey("/Annots", Arr({good, bad}));
  H tree = q.makeIndirectObject(Dict({{"/Names", Arr({Str("p2"), Arr({page[1], Name("/Fit")})})}}));
  q.getRoot().replaceKey("/Names", Dict({{"/Dests", tree}}));
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  w.write();
}

// value as an object of its own in the file of the link l.
H Apart(H l, H value) { return l.getOwningQPDF()->makeIndirectObject(value); }

// Each link of a saved file as "NM:" and what leads on from it.
std::string Ways(SRead& r) {
  std::string out;
  for (H page : r.q.getAllPages()) {
    H annots = page.getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
      H a = annots.getArrayItem(i);
      out += a.getKey("/NM").getUTF8Value() + ":" + (a.hasKey("/Dest") ? "dest" : "") +
             (a.hasKey("/A") ? "action" : "") + " ";
    }
  }
  return out;
}

}  // namespace

// Pages copied whole into a new document drop none of theirs, yet a link of
// theirs to a destination the document lacks (a name no one defines, a
// page that reads as null) still goes on the save, whole: no box that leads
// nowhere is left. One to a name that came along, or to a page that came
// along, stays. So does a link of the pages a document had before others
// came, and one that never had a way. A document changed in place, nothing
// copied into it, loses such a link on its save too. With the second page left out, every
// link to it goes, whatever it leads by: the name, the page itself, a GoTo
// to either, and the first page's link to the name as well.
TEST_F(DocDataTest, CopiedLinksThatLeadNowhereLoseTheirWayThoughNoPageWasLeftOut) {
  struct Case {
    const char* what;
    std::function<void(H)> lead;
    const char* kept;  // what the link keeps when the second page comes along
  };
  const Case cases[] = {
      {"a string no one defines", [](H l) { l.replaceKey("/Dest", Str("nowhere")); }, ""},
      {"a name no one defines", [](H l) { l.replaceKey("/Dest", Name("/Nowhere")); }, ""},
      {"a GoTo to a string no one defines",
       [](H l) {
         l.replaceKey("/A", Dict({{"/S", Name("/GoTo")}, {"/D", Str("nowhere")}}));
       },
       ""},
      {"a page that reads as null",
       [](H l) {
         l.replaceKey("/Dest", Arr({H::newNull(), Name("/Fit")}));
       },
       ""},
      {"a name that came along", [](H l) { l.replaceKey("/Dest", Str("p2")); }, "dest"},
      {"the second page itself",
       [](H l) {
         l.replaceKey("/Dest", Arr({l.getOwningQPDF()->getAllPages()[1], Name("/Fit")}));
       },
       "dest"},
      {"a GoTo to the second page",
       [](H l) {
         l.replaceKey("/A", Dict({{"/S", Name("/GoTo")},
                                  {"/D", Arr({l.getOwningQPDF()->getAllPages()[1], Name("/Fit")})}}));
       },
       "action"},
      {"a GoTo to a name that came along",
       [](H l) {
         l.replaceKey("/A", Dict({{"/S", Name("/GoTo")}, {"/D", Str("p2")}}));
       },
       "action"},
      // The same names, each stored as an object of its own.
      {"a string no one defines, held apart", [](H l) { l.replaceKey("/Dest", Apart(l, Str("nowhere"))); }, ""},
      {"a name no one defines, held apart", [](H l) { l.replaceKey("/Dest", Apart(l, Name("/Nowhere"))); }, ""},
      {"a GoTo to a string no one defines, held apart",
       [](H l) {
         l.replaceKey("/A", Dict({{"/S", Name("/GoTo")}, {"/D", Apart(l, Str("nowhere"))}}));
       },
       ""},
      {"a GoTo to a name no one defines, held apart",
       [](H l) {
         l.replaceKey("/A", Dict({{"/S", Name("/GoTo")}, {"/D", Apart(l, Name("/Nowhere"))}}));
       },
       ""},
      {"a name that came along, held apart", [](H l) { l.replaceKey("/Dest", Apart(l, Str("p2"))); }, "dest"},
      {"a GoTo to a name that came along, held apart",
       [](H l) {
         l.replaceKey("/A", Dict({{"/S", Name("/GoTo")}, {"/D", Apart(l, Str("p2"))}}));
       },
       "action"},
  };
  WriteLeads(dir.file("plain.pdf"), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLeads(dir.file("leads.pdf"), c.lead);
    const std::string way = *c.kept ? std::string("bad:") + c.kept + " " : "";
    {
      ScopedDoc source(OpenPdf(dir.file("leads.pdf")));
      ScopedDoc doc(PDDocCreate());
      PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
      SRead out(Save(doc, "new.pdf"));
      EXPECT_EQ("good:dest " + way, Ways(out));
    }
    {
      SCOPED_TRACE("the second page left out");
      ScopedDoc source(OpenPdf(dir.file("leads.pdf")));
      ScopedDoc doc(PDDocCreate());
      PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
      SRead out(Save(doc, "half.pdf"));
      EXPECT_EQ("", Ways(out));
    }
    {
      // The document's own pages moved in place, nothing copied: the save
      // drops what leads nowhere as a copy's does.
      SCOPED_TRACE("in place");
      ScopedDoc doc(OpenPdf(dir.file("leads.pdf")));
      PDDocMovePage(doc, 1, 0);
      SRead out(Save(doc, "moved.pdf"));
      EXPECT_EQ("good:dest " + way, Ways(out));
    }
    // Pages that lead somewhere come into the document that has the link.
    ScopedDoc doc(OpenPdf(dir.file("leads.pdf")));
    ScopedDoc plain(OpenPdf(dir.file("plain.pdf")));
    PDDocInsertPages(doc, PDLastPage, plain, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "own.pdf"));
    EXPECT_EQ("good:dest " + way + "good:dest bad: ", Ways(out));
  }
}

// The save cuts the ways of the copied links from the links of the pages,
// and walks the document for the ways that other holders give: an
// annotation that is not a link, a link's additional actions. Each loses
// the GoTo to a name no one defines and keeps the rest of what it holds.
TEST_F(DocDataTest, WaysThatLinksDoNotHoldThemselvesAreCutToo) {
  auto nowhere = [] { return Dict({{"/S", Name("/GoTo")}, {"/D", Str("nowhere")}}); };
  struct Case {
    const char* what;
    std::function<void(H)> lead;
    const char* ways;
  };
  const Case cases[] = {
      {"a screen annotation's GoTo",
       [&](H a) {
         a.replaceKey("/Subtype", Name("/Screen"));
         a.replaceKey("/A", nowhere());
       },
       "good:dest bad: "},
      {"a link's action on entering it",
       [&](H a) {
         a.replaceKey("/Dest", Str("p2"));
         a.replaceKey("/AA", Dict({{"/E", nowhere()}, {"/X", Dict({{"/S", Name("/GoTo")}, {"/D", Str("p2")}})}}));
       },
       "good:dest bad:dest "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLeads(dir.file("others.pdf"), c.lead);
    ScopedDoc source(OpenPdf(dir.file("others.pdf")));
    ScopedDoc doc(PDDocCreate());
    PDDocInsertPages(doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "new.pdf"));
    EXPECT_EQ(c.ways, Ways(out));
    H first = out.q.getAllPages()[0];
    H bad = first.getKey("/Annots").getArrayItem(1);
    EXPECT_FALSE(bad.getKey("/AA").hasKey("/E"));
    if (bad.hasKey("/AA")) {
      EXPECT_TRUE(bad.getKey("/AA").hasKey("/X"));
    }
  }
}

namespace {

// Four pages "P1".."P4" whose outline has items for pages 1, 2 and 4 and,
// between them, items that lead outside the document: a remote GoTo to a
// page of another file, a web address, and under an item of no way a
// remote GoTo to another file's named destination (its action an object
// of its own).
void WriteOutsideLeads(const std::string& path) {
  QPDF q;
  q.emptyPDF();
  H pages = q.getRoot().getKey("/Pages");
  std::vector<H> page;
  H kids = H::newArray();
  for (int i = 0; i < 4; ++i) {
    const std::string text = "BT /F1 24 Tf 72 700 Td (P" + std::to_string(i + 1) + ") Tj ET";
    H p = q.makeIndirectObject(Dict({{"/Type", Name("/Page")},
                                     {"/Parent", pages},
                                     {"/MediaBox", Arr({Int(0), Int(0), Int(612), Int(792)})},
                                     {"/Contents", q.newStream(text)}}));
    page.push_back(p);
    kids.appendItem(p);
  }
  pages.replaceKey("/Kids", kids);
  pages.replaceKey("/Count", Int(4));
  H root = q.makeIndirectObject(Dict({{"/Type", Name("/Outlines")}}));
  auto item = [&](const char* title) { return q.makeIndirectObject(Dict({{"/Title", Str(title)}})); };
  H p1 = item("P1"), manual = item("Manual"), p2 = item("P2"), site = item("Site"), part = item("Part"),
    remote = item("Remote"), p4 = item("P4");
  p1.replaceKey("/Dest", Arr({page[0], Name("/Fit")}));
  p2.replaceKey("/Dest", Arr({page[1], Name("/Fit")}));
  p4.replaceKey("/A", Dict({{"/S", Name("/GoTo")}, {"/D", Arr({page[3], Name("/Fit")})}}));
  manual.replaceKey("/A",
                    Dict({{"/S", Name("/GoToR")}, {"/F", Str("manual.pdf")}, {"/D", Arr({Int(3), Name("/Fit")})}}));
  site.replaceKey("/A", Dict({{"/S", Name("/URI")}, {"/URI", Str("https://example.invalid/")}}));
  remote.replaceKey(
      "/A", q.makeIndirectObject(Dict({{"/S", Name("/GoToR")}, {"/F", Str("other.pdf")}, {"/D", Str("intro")}})));
  kvfix::Chain(part, {remote});
  kvfix::Chain(root, {p1, manual, p2, site, part, p4});
  root.replaceKey("/Count", Int(7));
  q.getRoot().replaceKey("/Outlines", root);
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  w.write();
}

// The outline as "Title" lines, children indented, each with where it
// leads: ">P<n>" for a page, "=>file#place" for another file, "@address".
std::string OutlineWays(SRead& r) {
  std::string out;
  std::function<void(H, int)> walk = [&](H first, int depth) {
    for (H i = first; i.isDictionary(); i = i.getKey("/Next")) {
      out += std::string((size_t)depth * 2, ' ') + i.getKey("/Title").getUTF8Value();
      H d = i.getKey("/Dest"), a = i.getKey("/A");
      if (a.isDictionary() && a.getKey("/S").isNameAndEquals("/GoTo")) d = a.getKey("/D");
      if (d.isArray()) out += ">" + r.PageText(d.getArrayItem(0));
      if (a.isDictionary() && a.getKey("/S").isNameAndEquals("/GoToR")) {
        H place = a.getKey("/D");
        out += "=>" + a.getKey("/F").getUTF8Value() + "#" +
               (place.isString() ? place.getUTF8Value() : std::to_string(place.getArrayItem(0).getIntValue()));
      }
      if (a.isDictionary() && a.getKey("/S").isNameAndEquals("/URI")) out += "@" + a.getKey("/URI").getUTF8Value();
      out += "\n";
      walk(i.getKey("/First"), depth + 1);
    }
  };
  H root = r.Root().getKey("/Outlines");
  if (root.isDictionary()) walk(root.getKey("/First"), 0);
  return out;
}

}  // namespace

// An outline item that leads outside the document (another file, a web
// address) shows no page of it, and comes as it is with every copy: pages
// reordered into a new document, each half of a split, and the halves
// joined again, where it is one item.
TEST_F(DocDataTest, ItemsThatLeadOutsideComeWithEveryCopy) {
  WriteOutsideLeads(dir.file("outside.pdf"));
  ScopedDoc source(OpenPdf(dir.file("outside.pdf")));
  const std::string outside = "Manual=>manual.pdf#3\nSite@https://example.invalid/\nPart\n  Remote=>other.pdf#intro\n";
  {
    SCOPED_TRACE("reversed into a new document, page by page");
    ScopedDoc doc(PDDocCreate());
    for (ASInt32 i = 3; i >= 0; --i)
      PDDocInsertPages(doc, PDLastPage, source, i, 1, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
    SRead out(Save(doc, "reversed.pdf"));
    EXPECT_EQ(
        "P1>P1\nManual=>manual.pdf#3\nP2>P2\nSite@https://example.invalid/\nPart\n  Remote=>other.pdf#intro\nP4>P4\n",
        OutlineWays(out));
  }
  const ASInt32 odd[] = {0, 2}, even[] = {1, 3};
  ScopedDoc odds(PDDocCreate()), evens(PDDocCreate());
  PDDocInsertPageList(odds, PDBeforeFirstPage, source, odd, 2, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  PDDocInsertPageList(evens, PDBeforeFirstPage, source, even, 2, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  {
    SRead out(Save(odds, "odds.pdf"));
    EXPECT_EQ("P1>P1\n" + outside, OutlineWays(out));
  }
  {
    SRead out(Save(evens, "evens.pdf"));
    EXPECT_EQ("Manual=>manual.pdf#3\nP2>P2\nSite@https://example.invalid/\nPart\n  Remote=>other.pdf#intro\nP4>P4\n",
              OutlineWays(out));
  }
  // The halves merged as a merge of saved halves does: one document's pages
  // and outline, then the other's, and the two lists joined.
  ScopedDoc merged(OpenPdf(dir.file("odds.pdf")));
  ScopedDoc second(OpenPdf(dir.file("evens.pdf")));
  const ASInt32 top = PDDocGetOutlineTopCount(merged);
  PDDocInsertPages(merged, PDLastPage, second, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr, nullptr);
  PDDocJoinOutlineHalves(merged, top);
  SRead out(Save(merged, "merged.pdf"));
  const std::string joined = OutlineWays(out);
  for (const char* once : {"Manual=>", "Site@", "Remote=>"}) {
    const size_t at = joined.find(once);
    EXPECT_NE(std::string::npos, at) << once << "\n" << joined;
    EXPECT_EQ(std::string::npos, joined.find(once, at + 1)) << once << " twice\n" << joined;
  }
}

// A name tree read from the bytes of its object streams gives what qpdf
// reads: the same keys, in the same order, with the same values.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <utility>
#include <vector>

#include "host/PDPriv.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;
using H = QPDFObjectHandle;

namespace {

H Arr(std::vector<H> items) {
  H a = H::newArray();
  for (const H& i : items) a.appendItem(i);
  return a;
}

// A page, and a /Dests tree over it whose leaves are told apart by their
// /T: "plain" keys of every kind the reader takes (balanced parentheses,
// bytes qpdf writes as hex, the empty key, a key left without its value),
// "escaped" a key the writer escapes, "direct" a value that is no
// reference, "deep" under a node that also holds values the reader passes
// over. Written with object streams, or without.
void WriteTree(const std::string& path, bool objectStreams) {
  QPDF q;
  q.emptyPDF();
  H pages = q.getRoot().getKey("/Pages");
  H page = q.makeIndirectObject(H::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
  page.replaceKey("/Parent", pages);
  pages.replaceKey("/Kids", Arr({page}));
  pages.replaceKey("/Count", H::newInteger(1));
  H dest = q.makeIndirectObject(Arr({page, H::newName("/Fit")}));
  auto leaf = [&](const char* tag, std::vector<std::pair<std::string, H>> pairs, bool odd = false) {
    std::vector<H> names;
    for (auto& [k, v] : pairs) {
      names.push_back(H::newString(k));
      names.push_back(v);
    }
    if (odd) names.push_back(H::newString("zz-no-value"));
    H node = q.makeIndirectObject(H::newDictionary());
    node.replaceKey("/Names", Arr(names));
    node.replaceKey("/T", H::newString(tag));
    node.replaceKey("/Limits", Arr({H::newString(pairs.front().first), H::newString(pairs.back().first)}));
    return node;
  };
  H plain = leaf(
      "plain", {{"", dest}, {"a (b) c", dest}, {"bytes\x01\xff", dest}, {"page.1", dest}, {"section*.2", dest}}, true);
  H escaped = leaf("escaped", {{"sec\\tion(", dest}, {"tab\there", dest}});
  H direct = leaf("direct", {{"x-direct", Arr({page, H::newName("/Fit")})}});
  H deep = leaf("deep", {{"y-deep", dest}});
  H middle = q.makeIndirectObject(H::newDictionary());
  middle.replaceKey("/Kids", Arr({deep}));
  middle.replaceKey("/Extra", H::parse(&q, "<< /A [1 (x\\)y) <4142> /N 2 0 R] /B 3.5 /C true >> "));
  H root = q.makeIndirectObject(H::newDictionary());
  root.replaceKey("/Kids", Arr({plain, escaped, direct, middle}));
  q.getRoot().replaceKey("/Names", H::parse("<< >>"));
  q.getRoot().getKey("/Names").replaceKey("/Dests", root);
  // Object streams left uncompressed, so that keys qpdf would not write
  // (balanced parentheses, an odd hex digit after a space) can be put in
  // place of keys of the same length.
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  w.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
  w.setCompressStreams(false);
  w.setDecodeLevel(qpdf_dl_generalized);
  w.write();
  std::string bytes = ReadWholeFile(path);
  for (auto [from, to] : {std::pair<std::string, std::string>{"(a \\(b\\) c)", "(a (b) c)  "},
                          {"<627974657301ff>", "<62797465730 1f>"}}) {
    const size_t at = bytes.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    bytes.replace(at, from.size(), to);
  }
  WriteWholeFile(path, bytes);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Read(PDDoc doc, bool stored) {
  Pairs out;
  H tree = hostpdf::QOf(doc).getRoot().getKey("/Names").getKey("/Dests");
  auto note = [&](H k, H v) {
    out.emplace_back(k.getStringValue(), v.isIndirect() ? v.getObjGen().unparse(' ') : v.unparse());
    return true;
  };
  if (stored)
    hostpdf::ForEachStoredNameTreePair(doc, tree, note);
  else
    hostpdf::ForEachNameTreePair(tree, note);
  return out;
}

// Which leaves the reader takes whole, by their /T.
std::vector<std::string> Taken(PDDoc doc) {
  std::vector<std::string> out;
  hostpdf::StoredTreeReader reader(doc);
  H root = hostpdf::QOf(doc).getRoot().getKey("/Names").getKey("/Dests");
  std::vector<H> nodes{root};
  for (size_t i = 0; i < nodes.size(); ++i) {
    hostpdf::StoredTreeNode node;
    if (nodes[i].isIndirect() && reader.Read(nodes[i].getObjGen(), &node) && nodes[i].hasKey("/T"))
      out.push_back(nodes[i].getKey("/T").getStringValue());
    H kids = nodes[i].getKey("/Kids");
    for (int k = 0; kids.isArray() && k < kids.getArrayNItems(); ++k) nodes.push_back(kids.getArrayItem(k));
  }
  return out;
}

}  // namespace

TEST(StoredTreeTest, ReadsWhatQpdfReadsAndLeavesTheRestToIt) {
  TempDir dir;
  for (bool streams : {true, false}) {
    SCOPED_TRACE(streams ? "in object streams" : "without object streams");
    const std::string path = dir.file(streams ? "streams.pdf" : "plain.pdf");
    WriteTree(path, streams);
    ScopedDoc doc(OpenPdf(path));
    const Pairs stored = Read(doc, true), parsed = Read(doc, false);
    EXPECT_EQ(parsed, stored);
    ASSERT_EQ(9u, stored.size());
    EXPECT_EQ("a (b) c", stored[1].first);
    EXPECT_EQ(std::string("bytes\x01\xf0"), stored[2].first);
    // Only nodes in object streams are read from bytes; escapes and direct values go to qpdf.
    const std::vector<std::string> taken =
        streams ? std::vector<std::string>{"plain", "deep"} : std::vector<std::string>{};
    EXPECT_EQ(taken, Taken(doc));
  }
}

// Once something is written to the document its bytes are no longer what
// it holds: the tree is read as it is now.
TEST(StoredTreeTest, ADocumentWrittenToIsReadAsItIsNow) {
  TempDir dir;
  const std::string path = dir.file("tree.pdf");
  WriteTree(path, true);
  ScopedDoc doc(OpenPdf(path));
  CosDoc cos = PDDocGetCosDoc(doc);
  PDNameTree tree = PDNameTreeFromCosObj(
      CosDictGet(CosDictGet(CosDocGetRoot(cos), ASAtomFromString("Names")), ASAtomFromString("Dests")));
  const char key[] = "added";
  PDNameTreePut(tree, CosNewString(cos, false, key, sizeof key - 1), CosNewInteger(cos, false, 1));
  const Pairs stored = Read(doc, true);
  EXPECT_EQ(Read(doc, false), stored);
  EXPECT_EQ(10u, stored.size());
  EXPECT_TRUE(Taken(doc).empty());
}

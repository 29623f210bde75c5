// Object streams made from qpdf's classic output hold every object as it was
// written, whatever its text holds and however the writer's bytes arrive.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <stdexcept>
#include <string>

#include "host/PDPriv.h"

using H = QPDFObjectHandle;
using hostpdf::ObjectStreamPacker;

namespace {

// Pages with a compressed and an uncompressed content stream, a stream whose
// dictionary holds text like the writer's own, values that qpdf writes with
// escapes, and a trailer with entries of its own.
std::string Classic() {
  // Builds the classic file in memory: three pages plus odd objects. Object streams are disabled,
  // so every object appears as its own obj … endobj block.
  QPDF q;
  q.emptyPDF();
  H pages = q.getRoot().getKey("/Pages");
  H kids = H::newArray();
  for (int i = 0; i < 3; ++i) {
    H page = q.makeIndirectObject(H::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Parent", pages);
    H contents = q.newStream("0 0 m 10 10 l S % page " + std::to_string(i) + "\n");
    page.replaceKey("/Contents", contents);
    kids.appendItem(page);
  }
  pages.replaceKey("/Kids", kids);
  pages.replaceKey("/Count", H::newInteger(3));
  // This stream data holds endstream, endobj and an obj header. It must stay inside the stream its
  // /Length marks, not end the object early.
  H odd = q.newStream("stream\nendstream\nendobj\n1 0 obj");  // data that looks like structure
  // The string and the nested dictionary carry /Length and endobj text that belongs to values, not
  // to this stream's own dictionary.
  odd.getDict().replaceKey("/Note", H::newString("x /Length 5 >>\nendobj\n(stream)"));
  odd.getDict().replaceKey("/Nested", H::parse("<< /Length 99 /Filter /FlateDecode >>"));
  q.getRoot().replaceKey("/Odd", odd);
  // The space and # in this name come out #-escaped in qpdf's output.
  q.getRoot().replaceKey("/Name with space", H::newName("/a b#c"));
  // Eight bytes holding NUL, 0xFF, both line ends, parentheses and a backslash, all of which qpdf
  // writes with escapes.
  q.getRoot().replaceKey("/Binary", H::newString(std::string("\0\xff\n\r()\\", 8)));
  H info = q.makeIndirectObject(H::parse("<< /Title (A trailer /Size 5 >>) >>"));
  q.getTrailer().replaceKey("/Info", info);
  // These trailer values have text that mimics /Size and an XRef dictionary. Parsing with &q lets
  // 3 0 R resolve within this document.
  q.getTrailer().replaceKey("/Aa", H::newString("x /Size 9 >> y"));
  q.getTrailer().replaceKey("/Zz", H::parse(&q, "[ (/Size 7) << /Type /XRef >> 3 0 R ]"));
  QPDFWriter w(q);
  w.setOutputMemory();
  w.setObjectStreamMode(qpdf_o_disable);
  // A static ID keeps the classic /ID the same from run to run, and the derived-ID test compares
  // against it.
  w.setStaticID(true);
  // Object streams need PDF 1.5, so the header must allow them.
  w.setMinimumPDFVersion("1.5");
  w.write();
  std::unique_ptr<Buffer> b(w.getBuffer());
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Feeds the classic bytes to the packer in slices of piece bytes, the last slice shorter.
// DeriveID, when asked for, comes before any write, and End follows the last write.
std::string Packed(const std::string& classic, size_t piece, bool deriveID = false) {
  std::string out;
  Pl_String into("packed", nullptr, out);
  ObjectStreamPacker packer(&into);
  if (deriveID) packer.DeriveID();
  for (size_t at = 0; at < classic.size(); at += piece)
    packer.write(reinterpret_cast<const unsigned char*>(classic.data()) + at, std::min(piece, classic.size() - at));
  packer.End();
  return out;
}

std::unique_ptr<QPDF> Read(const std::string& bytes) {
  auto q = std::make_unique<QPDF>();
  q->processMemoryFile("test", bytes.data(), bytes.size());
  return q;
}

TEST(ObjectStreamsTest, EveryObjectReadsBackAsTheWriterWroteIt) {
  const std::string classic = Classic();
  const std::string packed = Packed(classic, classic.size());
  auto a = Read(classic);
  auto b = Read(packed);
  EXPECT_FALSE(b->anyWarnings());
  EXPECT_LT(packed.size(), classic.size());
  int inStreams = 0;
  // Cross-reference entries of type 2 are objects stored inside an object stream.
  for (const auto& [og, entry] : b->getXRefTable())
    if (entry.getType() == 2) ++inStreams;
  for (H object : a->getAllObjects()) {
    SCOPED_TRACE(object.getObjGen().unparse());
    H copy = b->getObjectByObjGen(object.getObjGen());
    // Streams cannot go into object streams, so they are compared by dictionary and by raw and
    // decoded length. Every other object must be a type-2 entry.
    if (object.isStream()) {
      ASSERT_TRUE(copy.isStream());
      EXPECT_EQ(copy.getDict().unparseResolved(), object.getDict().unparseResolved());
      EXPECT_EQ(copy.getRawStreamData()->getSize(), object.getRawStreamData()->getSize());
      EXPECT_EQ(copy.getStreamData(qpdf_dl_all)->getSize(), object.getStreamData(qpdf_dl_all)->getSize());
    } else {
      EXPECT_EQ(copy.unparseResolved(), object.unparseResolved());
      EXPECT_EQ(b->getXRefTable().at(object.getObjGen()).getType(), 2);
    }
  }
  EXPECT_GT(inStreams, 5);
  // The trailer keeps its entries; the writer's /Size becomes the stream's own.
  H ta = a->getTrailer(), tb = b->getTrailer();
  EXPECT_EQ(tb.getKey("/Aa").unparseResolved(), ta.getKey("/Aa").unparseResolved());
  EXPECT_EQ(tb.getKey("/Zz").unparseResolved(), ta.getKey("/Zz").unparseResolved());
  EXPECT_EQ(tb.getKey("/Info").unparseResolved(), ta.getKey("/Info").unparseResolved());
  EXPECT_EQ(tb.getKey("/ID").unparseResolved(), ta.getKey("/ID").unparseResolved());
  EXPECT_GT(tb.getKey("/Size").getIntValue(), ta.getKey("/Size").getIntValue());
  EXPECT_EQ(b->getAllPages().size(), 3u);
}

TEST(ObjectStreamsTest, TheWritersBytesMayComeInAnyPieces) {
  const std::string classic = Classic();
  const std::string whole = Packed(classic, classic.size());
  // Slices of 1, 2 and 7 bytes split tokens and line ends at every offset, and 4096 covers large
  // slices. Each output must match a single whole write byte for byte.
  for (size_t piece : {(size_t)1, (size_t)2, (size_t)7, (size_t)4096})
    EXPECT_EQ(Packed(classic, piece), whole) << piece;
}

TEST(ObjectStreamsTest, ADerivedIDFollowsTheTextAndEveryStreamsData) {
  const std::string classic = Classic();
  auto id = [](const std::string& classic) {
    // Packs in 5-byte slices with a derived ID and reads the first element of the result's /ID.
    return Read(Packed(classic, 5, true))->getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
  };
  const std::string fixed = Read(classic)->getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
  const std::string derived = id(classic);
  EXPECT_EQ(derived.size(), 16u);
  // The derived ID must differ from the static one and repeat exactly for the same input.
  EXPECT_NE(derived, fixed);
  EXPECT_EQ(id(classic), derived);
  std::string data = classic;  // one byte of a stream's data
  // This finds the first stream header. ">>\nstream\n" is ten bytes, so at + 12 is the third byte
  // of that stream's data, and its low bit is flipped.
  const size_t at = data.find(">>\nstream\n");
  ASSERT_NE(at, std::string::npos);
  data[at + 12] = (char)(data[at + 12] ^ 1);
  EXPECT_NE(id(data), derived);
  std::string text = classic;  // one digit of a page's box
  const size_t box = text.find("612 792");
  ASSERT_NE(box, std::string::npos);
  // box + 2 is the last digit of 612, so the first MediaBox in the file reads 613.
  text[box + 2] = '3';
  EXPECT_NE(id(text), derived);
}

TEST(ObjectStreamsTest, OutputNotInTheWritersFormFailsTheWrite) {
  const std::string classic = Classic();
  std::string broken = classic;
  // Renaming the first endobj, or cutting the file in half, leaves text not in the writer's form.
  // Either must throw rather than give output.
  broken.replace(broken.find("endobj"), 6, "endobx");
  EXPECT_THROW(Packed(broken, broken.size()), std::runtime_error);
  EXPECT_THROW(Packed(classic.substr(0, classic.size() / 2), classic.size()), std::runtime_error);
}

}  // namespace

// What qpdf's writer compresses goes through libdeflate and comes back
// whole; every other caller of zlib still has zlib.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>

#include "host/CosPriv.h"

namespace {

// Text that compresses, then bytes that do not.
std::string Sample(size_t size) {
  std::string s;
  std::mt19937 rng(7);
  for (size_t i = 0; s.size() < size; ++i)
    s += i % 3 ? "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>\n" : std::to_string(rng());
  // Only inputs over 1000 bytes get the random second half, so the 0- and 1-byte cases are plain
  // text; the fixed seed makes every run produce the same bytes.
  if (size > 1000)
    for (size_t i = size / 2; i < size; ++i) s[i] = (char)(rng() & 0xff);
  s.resize(size);
  return s;
}

// qpdf's compressor, fed in pieces, with an output buffer of out bytes.
std::string ThroughQpdf(const std::string& in, size_t piece, size_t out) {
  Pl_Buffer sink("sink");
  Pl_Flate flate("flate", &sink, Pl_Flate::a_deflate, (unsigned int)out);
  // The last write is shorter: for example, 100000 bytes in pieces of 333 give 300 full writes and
  // a final write of 100 bytes.
  for (size_t at = 0; at < in.size(); at += piece)
    flate.write(reinterpret_cast<const unsigned char*>(in.data()) + at, std::min(piece, in.size() - at));
  // The empty case still gets one zero-length write, so the compressor has been written to once
  // before finish.
  if (in.empty()) flate.write(reinterpret_cast<const unsigned char*>(""), 0);
  flate.finish();
  std::unique_ptr<Buffer> b(sink.getBuffer());
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

std::string Inflated(const std::string& z, size_t size) {
  // One spare byte beyond the expected size, so a result one byte too long fits and fails the
  // comparison by its length.
  std::string out(size + 1, '\0');
  uLongf n = (uLongf)out.size();
  EXPECT_EQ(
      uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), (uLong)z.size()),
      Z_OK);
  out.resize(n);
  return out;
}

std::string Libdeflate(const std::string& in) {
  // The reference: the whole input compressed in one zlib-format call at the writer's level; the
  // buffer is sized by the bound, then cut to what was produced (an empty string if the call
  // returns 0).
  libdeflate_compressor* c = libdeflate_alloc_compressor(hostpdf::kFlateLevel);
  std::string out(libdeflate_zlib_compress_bound(c, in.size()), '\0');
  out.resize(libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

class WriterDeflateTest : public ::testing::Test {
 protected:
  void TearDown() override { hostpdf::gFlateGatherLimit = limit_; }
  // Read when the fixture is built and put back in TearDown, so a test that lowers the limit does
  // not change the tests after it.
  size_t limit_ = hostpdf::gFlateGatherLimit;
};

TEST_F(WriterDeflateTest, QpdfsStreamsAreLibdeflatesWholeBuffer) {
  struct Case {
    size_t size, piece, out;
  } cases[] = {{0, 1, 65536}, {1, 1, 65536}, {100000, 4096, 65536}, {100000, 333, 7}, {300000, 300000, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string in = Sample(c.size);
    const std::string z = ThroughQpdf(in, c.piece, c.out);
    if (in.empty()) {
      EXPECT_EQ(z, "");  // qpdf's compressor starts no stream for nothing
      continue;
    }
    EXPECT_EQ(z, Libdeflate(in));  // one piece, however it came
    EXPECT_EQ(Inflated(z, in.size()), in);
  }
}

TEST_F(WriterDeflateTest, AStreamPastTheLimitGoesOnThroughZlibInBoundedPieces) {
  // 200000 bytes in 1000-byte writes pass a 5000-byte limit after six writes; an output buffer of
  // 3 bytes is checked as well as a large one.
  hostpdf::gFlateGatherLimit = 5000;
  for (size_t out : {(size_t)3, (size_t)65536}) {
    const std::string in = Sample(200000);
    const std::string z = ThroughQpdf(in, 1000, out);
    // Output that differs from the single libdeflate call, yet still inflates whole, is what shows
    // that the stream left the gathering path.
    EXPECT_NE(z, Libdeflate(in));
    EXPECT_EQ(Inflated(z, in.size()), in);
  }
}

TEST_F(WriterDeflateTest, OtherCallersKeepZlibWithAllItsCalls) {
  // deflateReset and deflateBound would crash on a stream that was not zlib's.
  const std::string in = Sample(50000);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  ASSERT_EQ(deflateReset(&z), Z_OK);
  std::string out(deflateBound(&z, (uLong)in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = (uInt)in.size();
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = (uInt)out.size();
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  ASSERT_EQ(deflateEnd(&z), Z_OK);
  std::string once(compressBound((uLong)in.size()), '\0');
  uLongf n = (uLongf)once.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(once.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                      (uLong)in.size(), 6),
            Z_OK);
  once.resize(n);
  // Both runs are zlib at level 6 over the same input, so their bytes agree; the test relies on
  // libdeflate's bytes differing from zlib's for this sample.
  EXPECT_EQ(out, once);
  EXPECT_NE(out, Libdeflate(in));
}

TEST_F(WriterDeflateTest, AStreamLeftUnfinishedIsFreed) {
  // Under the address sanitizer a stream dropped half way would show as a leak.
  for (size_t limit : {(size_t)64 << 20, (size_t)100}) {
    hostpdf::gFlateGatherLimit = limit;
    Pl_Buffer sink("sink");
    auto flate = std::make_unique<Pl_Flate>("flate", &sink, Pl_Flate::a_deflate);
    const std::string in = Sample(5000);
    flate->write(reinterpret_cast<const unsigned char*>(in.data()), in.size());
    flate.reset();
  }
}

}  // namespace

// Compressing the content of new sheets, zlib at its default level (what the
// host used) beside libdeflate's levels (what it uses): the time per sheet,
// and the bytes as counters, so that a faster level is only taken at no more
// than zlib's size. The sheets are those of a 4-up n-up of text pages: each
// placed page bracketed by its marked content and its placing matrix.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sheets() {
  std::vector<std::string> sheets;
  char line[256];
  for (int s = 0; s < 250; ++s) {
    std::string text;
    for (int slot = 0; slot < 4; ++slot) {
      const int page = s * 4 + slot + 1;
      const double x = slot % 2 ? 306 : 0, y = slot < 2 ? 396 : 0;
      std::snprintf(line, sizeof line,
                    "/KRVL_imposed_1 << /ID /S%d /TS (D:19700101000000) /BBox [ %.2f %.2f %.2f %.2f ] >> BDC\n\nq\n"
                    "0.50000 0.00000 0.00000 0.50000 %.2f %.2f cm\n1.0 0.0 0.0 1.0 0.00 0.00 cm\n"
                    "0.00 0.00 612.00 792.00 re\nW n\n/KRVL_imposed_2 << /ID /S%d >> BDC\n",
                    slot + 1, x, y, x + 306, y + 396, x, y, slot + 1);
      text += line;
      std::snprintf(line, sizeof line, "BT /F2 14 Tf 72 720 Td (Page %d) Tj ET\nBT /F1 10 Tf 72 690 Td 12 TL\n", page);
      text += line;
      for (int l = 1; l <= 12; ++l) {
        std::snprintf(line, sizeof line, "(Line %d of the text of page %d, set in Times.) '\n", l, page);
        text += line;
      }
      text += "ET\nEMC\nQ\n\n\nEMC\n";
    }
    sheets.push_back(text);
  }
  return sheets;
}

const std::vector<std::string>& Input() {
  static const std::vector<std::string> sheets = Sheets();
  return sheets;
}

void Report(benchmark::State& state, size_t in, size_t out) {
  state.counters["bytes_in"] = (double)in;
  state.counters["bytes_out"] = (double)out;
  state.counters["ratio"] = (double)out / (double)in;
  state.SetBytesProcessed((int64_t)in * state.iterations());
}

void BM_Zlib(benchmark::State& state) {
  const auto& sheets = Input();
  size_t in = 0, out = 0;
  z_stream z{};
  deflateInit(&z, (int)state.range(0));
  std::string buf;
  for (auto _ : state) {
    in = out = 0;
    for (const std::string& s : sheets) {
      deflateReset(&z);
      buf.resize(deflateBound(&z, (uLong)s.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
      z.avail_in = (uInt)s.size();
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = (uInt)buf.size();
      deflate(&z, Z_FINISH);
      in += s.size();
      out += buf.size() - z.avail_out;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  deflateEnd(&z);
  Report(state, in, out);
}
BENCHMARK(BM_Zlib)->Arg(Z_DEFAULT_COMPRESSION)->Arg(1);

void BM_Libdeflate(benchmark::State& state) {
  const auto& sheets = Input();
  size_t in = 0, out = 0;
  libdeflate_compressor* c = libdeflate_alloc_compressor((int)state.range(0));
  std::string buf;
  for (auto _ : state) {
    in = out = 0;
    for (const std::string& s : sheets) {
      buf.resize(libdeflate_zlib_compress_bound(c, s.size()));
      out += libdeflate_zlib_compress(c, s.data(), s.size(), buf.data(), buf.size());
      in += s.size();
    }
    benchmark::DoNotOptimize(buf.data());
  }
  libdeflate_free_compressor(c);
  Report(state, in, out);
}
BENCHMARK(BM_Libdeflate)->DenseRange(1, 9);

}  // namespace

BENCHMARK_MAIN();

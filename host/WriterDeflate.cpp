// The compressor behind qpdf's writer.
//
// qpdf compresses what it writes (object streams above all, a tenth of a
// save) through zlib's streaming calls, and offers no other compressor.
// libdeflate makes the same format in about 0.7x zlib's time and some
// percent smaller, but only from a whole buffer. This library defines
// zlib's deflateInit_, deflate and deflateEnd, which the process finds
// before zlib's own: a stream that qpdf's code starts is gathered whole and
// compressed by libdeflate when it is finished; every other caller's stream
// is zlib's, untouched, whatever else it asks of zlib.
//
// qpdf asks only for those three calls, with no flush but Z_FINISH. A
// stream that asks for another flush, or grows past gFlateGatherLimit (an
// uncompressed image qpdf compresses on the way out), goes on through
// zlib itself, fed what was gathered first, so that memory stays bounded.

#include <dlfcn.h>
#include <libdeflate.h>
#include <qpdf/Pl_Flate.hh>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/CosPriv.h"

namespace {

using InitFn = int (*)(z_streamp, int, const char*, int);
using DeflateFn = int (*)(z_streamp, int);
using EndFn = int (*)(z_streamp);

struct Zlib {
  InitFn init = nullptr;
  DeflateFn deflate = nullptr;
  EndFn end = nullptr;
  const void* qpdfBase = nullptr;  // where qpdf's library is loaded
};

const Zlib& Real() {
  static const Zlib z = [] {
    Zlib r;
    r.init = reinterpret_cast<InitFn>(dlsym(RTLD_NEXT, "deflateInit_"));
    r.deflate = reinterpret_cast<DeflateFn>(dlsym(RTLD_NEXT, "deflate"));
    r.end = reinterpret_cast<EndFn>(dlsym(RTLD_NEXT, "deflateEnd"));
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Pl_Flate::setCompressionLevel), &info)) r.qpdfBase = info.dli_fbase;
    return r;
  }();
  return z;
}

// zlib's own state begins with a pointer to its stream, never to kTag.
const char kTag = 0;

struct Gathered {
  const char* tag = &kTag;
  int level = Z_DEFAULT_COMPRESSION;
  std::vector<unsigned char> in, out;
  size_t sent = 0;         // of out
  bool packed = false;     // out holds the whole stream
  bool streaming = false;  // zlib's inner stream carries on
  size_t fed = 0;          // of in, into inner
  z_stream inner{};
  const char* version = nullptr;
  int structSize = 0;
};

Gathered* Ours(z_streamp strm) {
  if (!strm || !strm->state) return nullptr;
  auto* g = reinterpret_cast<Gathered*>(strm->state);
  return g->tag == &kTag ? g : nullptr;
}

bool CalledFromQpdf(const void* caller) {
  Dl_info info{};
  return Real().qpdfBase && dladdr(caller, &info) && info.dli_fbase == Real().qpdfBase;
}

// Moves what zlib's inner stream made into the caller's buffer.
int Through(z_streamp strm, Gathered* g, const unsigned char* in, size_t n, int flush, size_t* consumed) {
  g->inner.next_in = const_cast<unsigned char*>(in);
  g->inner.avail_in = (uInt)n;
  g->inner.next_out = strm->next_out;
  g->inner.avail_out = strm->avail_out;
  int r = Real().deflate(&g->inner, flush);
  *consumed = n - g->inner.avail_in;
  const size_t made = strm->avail_out - g->inner.avail_out;
  strm->next_out += made;
  strm->avail_out -= (uInt)made;
  strm->total_out += made;
  return r;
}

int GoOnThroughZlib(Gathered* g) {
  int r = Real().init(&g->inner, g->level, g->version, g->structSize);
  if (r != Z_OK) return r;
  g->streaming = true;
  return Z_OK;
}

int Stream(z_streamp strm, Gathered* g, int flush) {
  // What was gathered goes first; the caller's input waits until it has.
  while (g->fed < g->in.size()) {
    if (strm->avail_out == 0) return Z_OK;
    size_t used = 0;
    int r = Through(strm, g, g->in.data() + g->fed, g->in.size() - g->fed, Z_NO_FLUSH, &used);
    g->fed += used;
    if (r != Z_OK) return r;
  }
  std::vector<unsigned char>().swap(g->in);
  g->fed = 0;
  size_t used = 0;
  int r = Through(strm, g, strm->next_in, strm->avail_in, flush, &used);
  strm->next_in += used;
  strm->avail_in -= (uInt)used;
  strm->total_in += used;
  return r;
}

int Pack(Gathered* g) {
  const int level = g->level == Z_DEFAULT_COMPRESSION ? hostpdf::kFlateLevel : g->level;
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c) return Z_MEM_ERROR;
  g->out.resize(libdeflate_zlib_compress_bound(c, g->in.size()));
  const size_t made = libdeflate_zlib_compress(c, g->in.data(), g->in.size(), g->out.data(), g->out.size());
  libdeflate_free_compressor(c);
  if (made == 0) return Z_STREAM_ERROR;  // the bound is always enough
  g->out.resize(made);
  std::vector<unsigned char>().swap(g->in);
  g->packed = true;
  return Z_OK;
}

}  // namespace

namespace hostpdf {
size_t gFlateGatherLimit = (size_t)64 << 20;
}  // namespace hostpdf

extern "C" {

int deflateInit_(z_streamp strm, int level, const char* version, int stream_size) {
  const Zlib& z = Real();
  const bool valid = level == Z_DEFAULT_COMPRESSION || (level >= 0 && level <= 9);
  if (!strm || !valid || !CalledFromQpdf(__builtin_return_address(0))) return z.init(strm, level, version, stream_size);
  auto* g = new (std::nothrow) Gathered;
  if (!g) return Z_MEM_ERROR;
  g->level = level;
  g->version = version;
  g->structSize = stream_size;
  strm->state = reinterpret_cast<internal_state*>(g);
  strm->total_in = strm->total_out = 0;
  strm->msg = nullptr;
  strm->adler = 1;
  return Z_OK;
}

int deflate(z_streamp strm, int flush) {
  Gathered* g = Ours(strm);
  if (!g) return Real().deflate(strm, flush);
  if (g->streaming) return Stream(strm, g, flush);
  if (!g->packed) {
    if (strm->avail_in > 0 && !strm->next_in) return Z_STREAM_ERROR;
    g->in.insert(g->in.end(), strm->next_in, strm->next_in + strm->avail_in);
    strm->total_in += strm->avail_in;
    strm->next_in += strm->avail_in;
    strm->avail_in = 0;
    if ((flush != Z_NO_FLUSH && flush != Z_FINISH) || g->in.size() > hostpdf::gFlateGatherLimit) {
      int r = GoOnThroughZlib(g);
      return r == Z_OK ? Stream(strm, g, flush) : r;
    }
    if (flush != Z_FINISH) return Z_OK;
    if (int r = Pack(g); r != Z_OK) return r;
  }
  const size_t n = std::min(g->out.size() - g->sent, (size_t)strm->avail_out);
  if (n > 0) std::memcpy(strm->next_out, g->out.data() + g->sent, n);
  g->sent += n;
  strm->next_out += n;
  strm->avail_out -= (uInt)n;
  strm->total_out += n;
  return g->sent == g->out.size() ? Z_STREAM_END : Z_OK;
}

int deflateEnd(z_streamp strm) {
  Gathered* g = Ours(strm);
  if (!g) return Real().end(strm);
  // Ended before all was handed out, zlib says Z_DATA_ERROR: so do we.
  const int r = g->streaming ? Real().end(&g->inner) : g->packed && g->sent == g->out.size() ? Z_OK : Z_DATA_ERROR;
  delete g;
  strm->state = nullptr;
  return r;
}

}  // extern "C"

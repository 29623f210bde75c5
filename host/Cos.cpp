/*
 * Implements the Cos object layer over qpdf. A CosObj is a document pointer plus 64 bits whose top
 * four bits give its kind: integers, booleans and names are held inline, indirect objects carry
 * their object number and generation, and other direct values live in per-document slots checked
 * by a serial. Reads go through Handle, which turns a CosObj back into a qpdf handle and, through
 * BeforeUse, first writes back pending Kids edits. Writes go through ValueForPut and then
 * MarkDirty and NoteDictWrite or NoteArrayWrite, which move change stamps and the tree epoch. New
 * streams are read at once, encoded by their filters and, when large, spooled to a temporary file
 * that qpdf reads back.
 */
#include "host/Cos.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFExc.hh>

#include <locale.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "host/ASFile.h"
#include "host/ASFixed.h"
#include "host/ASMem.h"
#include "host/ASStm.h"
#include "host/CosPriv.h"
#include "host/PDPriv.h"

using hostpdf::Guard;

namespace hostpdf {
namespace {

// The kind of a handle lives in its top four bits.
enum Kind : ASUns64 { kNull = 0, kIndirect = 1, kInt = 2, kBool = 3, kName = 4, kSlot = 5 };

// Kinds sit in bits 60 to 63 and Make keeps only the low 60 bits of a payload, so kSlot with index
// 7 and serial 2 gives 0x5000000200000007.
constexpr ASUns64 Tag(Kind k) { return (ASUns64)k << 60; }
Kind KindOf(CosObj o) { return (Kind)(o.bits >> 60); }

CosObj Make(CosDoc doc, Kind k, ASUns64 payload) { return CosObj{doc, Tag(k) | (payload & 0x0FFFFFFFFFFFFFFFull)}; }

// Documents made by NewCosDoc and not yet destroyed; created on first use and never freed.
std::unordered_set<CosDoc>& LiveDocs() {
  static auto* s = new std::unordered_set<CosDoc>;
  return *s;
}

// Indirect payload: object number in the low 32 bits, generation in the 16 bits above them; 12 0 R
// is Tag(kIndirect) | 12.
QPDFObjGen ObjGenOf(CosObj o) { return QPDFObjGen((int)(ASUns32)(o.bits & 0xFFFFFFFFu), (int)((o.bits >> 32) & 0xFFFFu)); }

// Slot payload: index in the low 32 bits and a 24-bit serial above it; the serial lets a handle to
// a released and reused slot be told apart.
ASUns32 SlotIndex(CosObj o) { return (ASUns32)(o.bits & 0xFFFFFFFFu); }
ASUns32 SlotSerial(CosObj o) { return (ASUns32)((o.bits >> 32) & 0xFFFFFFu); }

// An object about to be read or written through a Cos call: a Kids array
// being edited, or its node, gets its items back first.
void BeforeUse(CosDoc doc, const QPDFObject* o) {
  // Edits to Kids arrays are held aside in editedKids and movedKids; any Cos call that touches
  // such an array or its node first writes them all back, so the caller sees the current items.
  if (!doc->editedKids.empty() && (doc->editedKids.count(o) || doc->editedNodes.count(o))) WriteBackKids(doc);
  else if (!doc->movedKids.empty() && doc->movedKids.count(o)) WriteBackKids(doc);
}

// Raises cosErrInvalidObj for an index past the table, a freed slot, or a stale serial: a handle
// made when the slot's serial was 3 fails once the slot has been released (serial 4), even if it
// has been reused.
Slot& SlotOf(CosObj o) {
  CosDoc doc = CheckDoc(o.doc);
  ASUns32 i = SlotIndex(o);
  if (i >= doc->slots.size() || !doc->slots[i].inUse || doc->slots[i].serial != SlotSerial(o)) ASRaise(cosErrInvalidObj);
  BeforeUse(doc, doc->slots[i].h.getObjectPtr());
  return doc->slots[i];
}

// Reuses a freed slot first, keeping the serial ReleaseSlot moved on. slotOf maps the qpdf object
// to the slot, so FromHandle returns the same handle for the same object. loose marks a new direct
// container that no parent holds yet.
CosObj NewSlot(CosDoc doc, QPDFObjectHandle h, bool loose) {
  ASUns32 i;
  if (!doc->freeSlots.empty()) {
    i = doc->freeSlots.back();
    doc->freeSlots.pop_back();
  } else {
    if (doc->slots.size() >= 0xFFFFFFF0u) ASRaise(genErrNoMemory);
    i = (ASUns32)doc->slots.size();
    doc->slots.emplace_back();
  }
  Slot& s = doc->slots[i];
  s.h = h;
  s.inUse = true;
  s.loose = loose;
  doc->slotOf[h.getObjectPtr()] = i;
  return Make(doc, kSlot, ((ASUns64)(s.serial & 0xFFFFFFu) << 32) | i);
}

// The serial wraps within 24 bits, so SlotOf refuses every handle made before the release.
void ReleaseSlot(CosDoc doc, ASUns32 i) {
  Slot& s = doc->slots[i];
  doc->slotOf.erase(s.h.getObjectPtr());
  s.h = QPDFObjectHandle();
  s.inUse = false;
  s.loose = false;
  s.serial = (s.serial + 1) & 0xFFFFFFu;
  doc->freeSlots.push_back(i);
}

CosType TypeOfHandle(QPDFObjectHandle h) {
  switch (h.getTypeCode()) {
    case ::ot_boolean: return CosBoolean;
    case ::ot_integer: return CosInteger;
    case ::ot_real: return CosReal;
    case ::ot_string: return CosString;
    case ::ot_name: return CosName;
    case ::ot_array: return CosArray;
    case ::ot_dictionary: return CosDict;
    case ::ot_stream: return CosStream;
    default: return CosNull;
  }
}

bool IsScalarType(CosType t) { return t == CosInteger || t == CosReal || t == CosBoolean || t == CosName || t == CosString; }

// Infinite or NaN values read as 0.
double Numeric(QPDFObjectHandle h) {
  if (!h.isNumber()) ASRaise(cosErrBadType);
  double v = NumberValue(h);
  return std::isfinite(v) ? v : 0.0;
}

// The dictionary an operation works on: a dictionary, or a stream's.
QPDFObjectHandle DictOf(CosObj obj) {
  QPDFObjectHandle h = Handle(obj);
  if (h.isStream()) return h.getDict();
  if (!h.isDictionary()) ASRaise(cosErrExpectedDict);
  return h;
}

QPDFObjectHandle ArrayOf(CosObj obj) {
  QPDFObjectHandle h = Handle(obj);
  if (!h.isArray()) ASRaise(cosErrExpectedArray);
  return h;
}

QPDFObjectHandle StreamOf(CosObj obj) {
  QPDFObjectHandle h = Handle(obj);
  if (!h.isStream()) ASRaise(cosErrExpectedStream);
  return h;
}

// Writes need a document: a handle with none, such as CosNewNull's, cannot be a container written
// into.
CosDoc DocForWrite(CosObj container) {
  if (!container.doc) ASRaise(genErrBadParm);
  return CheckDoc(container.doc);
}

ASAtom AtomKids() {
  static ASAtom a = ASAtomFromString("Kids");
  return a;
}

// Keys the page-tree walk reads.
bool TreeKey(ASAtom key) {
  static const ASAtom parent = ASAtomFromString("Parent"), pages = ASAtomFromString("Pages"),
                      type = ASAtomFromString("Type"), root = ASAtomFromString("Root");
  return key == AtomKids() || key == parent || key == pages || key == type || key == root;
}

// kidsArrays holds the Kids arrays of the page tree as last walked; writing one moves the tree
// epoch. Writing one of structObjs clears structSound.
void NoteArrayWrite(CosDoc doc, QPDFObjectHandle array) {
  if (doc->kidsArrays.count(array.getObjectPtr())) MarkTreeChanged(doc);
  if (doc->structSound && doc->structObjs.count(array.getObjectPtr())) doc->structSound = false;
}

// Pages copied into a sheet's dictionary and the like take Type and Parent
// along: only a dictionary of the tree as last walked reshapes it.
void NoteDictWrite(CosDoc doc, QPDFObjectHandle dict, ASAtom key) {
  if (TreeKey(key) && doc->treeDicts.count(dict.getObjectPtr())) MarkTreeChanged(doc);
  if (doc->structSound && doc->structObjs.count(dict.getObjectPtr())) doc->structSound = false;
}

struct BufferStm {
  std::shared_ptr<Buffer> buffer;
  std::string text;
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

// Copies up to size bytes from pos and returns how many; 0 at the end.
ASSize_t BufferStmRead(void* client, char* out, ASSize_t size) {
  BufferStm* b = static_cast<BufferStm*>(client);
  size_t n = std::min<size_t>(size, b->size - b->pos);
  if (n) std::memcpy(out, b->data + b->pos, n);
  b->pos += n;
  return n;
}

void BufferStmDestroy(void* client) { delete static_cast<BufferStm*>(client); }

// The opened stream owns b and frees it through BufferStmDestroy; when opening throws, b is
// deleted here instead.
ASStm OpenBufferStm(BufferStm* b) {
  static const ASStmSourceProcs procs = {BufferStmRead, nullptr, nullptr, BufferStmDestroy};
  try {
    return ASStmOpenCustom(&procs, b, 0);
  } catch (...) {
    delete b;
    throw;
  }
}

// Two upper-case digits per byte and the '>' end marker: the byte 0x1F gives "1F>".
std::string EncodeHex(const std::string& in) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size() * 2 + 1);
  for (unsigned char c : in) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  out.push_back('>');
  return out;
}

// One compressor for every stream the host encodes. At libdeflate's level 5
// a sheet's content takes about 0.7x zlib's default time and comes out some
// 6 % smaller (bench/bench_deflate); level 4 would be larger than zlib's.
thread_local FlateEncoder gDeflater(5);

std::string EncodeFlate(const std::string& in) { return gDeflater.Encode(in); }

}  // namespace

void ReleaseStreamEncoder() { gDeflater.Release(); }

void FlateEncoder::Release() {
  if (c_) libdeflate_free_compressor(c_);
  c_ = nullptr;
}

// Empty input comes back unchanged with no zlib header. The compressor is made on first use and
// kept by the thread until Release; the output is sized to the bound and then cut to what was
// written.
std::string FlateEncoder::Encode(const std::string& in) {
  if (in.empty()) return in;
  if (!c_) c_ = libdeflate_alloc_compressor(level_);
  if (!c_) ASRaise(genErrNoMemory);
  std::string out(libdeflate_zlib_compress_bound(c_, in.size()), '\0');
  const size_t written = libdeflate_zlib_compress(c_, in.data(), in.size(), out.data(), out.size());
  if (written == 0) ASRaise(genErrGeneral);  // the bound is always enough
  out.resize(written);
  return out;
}

// The bytes of new streams, kept in a temporary file: a large imposition
// would otherwise hold every sheet's content in memory until it is saved.
// qpdf asks for them again whenever the stream is read or written. Where the
// file cannot be made or written, the bytes stay in memory as before.
class SpooledStreams : public QPDFObjectHandle::StreamDataProvider {
 public:
  SpooledStreams() : StreamDataProvider(true) {}
  ~SpooledStreams() override {
    if (file_) std::fclose(file_);
  }
  SpooledStreams(const SpooledStreams&) = delete;
  SpooledStreams& operator=(const SpooledStreams&) = delete;

  // Whether the bytes of the stream og are now in the file.
  bool Add(QPDFObjGen og, const std::string& data) {
    if (failed_ || ASFaultTake("CosStreamSpool")) {
      failed_ = true;
      return false;
    }
    if (!file_ && !(file_ = std::tmpfile())) {
      failed_ = true;
      return false;
    }
    // Seeks to the end each time because provideStreamData moves the file position.
    if (fseeko(file_, end_, SEEK_SET) != 0 || std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
      failed_ = true;  // the bytes the file took of this stream are never read
      return false;
    }
    // where_ maps each stream to the offset and length of its bytes in the file.
    where_[og] = {end_, data.size()};
    end_ += (off_t)data.size();
    return true;
  }

  bool Holds(QPDFObjGen og) const { return where_.count(og) != 0; }
  // The stream to reads the bytes the file holds for from.
  void Share(QPDFObjGen from, QPDFObjGen to) { where_[to] = where_.at(from); }

  // Pipes the bytes in blocks of 64 KiB; false when the stream has no bytes here, the seek fails
  // or the file comes up short.
  bool provideStreamData(QPDFObjGen const& og, Pipeline* pipeline, bool, bool) override {
    auto it = where_.find(og);
    if (it == where_.end() || fseeko(file_, it->second.first, SEEK_SET) != 0) return false;
    char buffer[65536];
    for (size_t left = it->second.second; left > 0;) {
      const size_t got = std::fread(buffer, 1, std::min(left, sizeof buffer), file_);
      if (got == 0) return false;
      pipeline->write(reinterpret_cast<unsigned char*>(buffer), got);
      left -= got;
    }
    pipeline->finish();
    return true;
  }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  off_t end_ = 0;
  std::unordered_map<QPDFObjGen, std::pair<off_t, size_t>, QPDFObjHash> where_;
};

namespace {

// Encodes by the filter list, applying the last-named filter first.
std::string EncodeBy(QPDFObjectHandle filter, std::string data) {
  std::vector<std::string> names;
  if (filter.isName()) {
    names.push_back(filter.getName());
  } else if (filter.isArray()) {
    for (auto& f : filter.aitems()) {
      if (!f.isName()) ASRaise(genErrBadParm);
      names.push_back(f.getName());
    }
  } else if (!filter.isNull()) {
    ASRaise(genErrBadParm);
  }
  // Runs the list from its end: for [/AHx /Fl] the data is deflated first and then written as hex,
  // so decoding in the listed order undoes it. A null filter leaves the data as it is.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (*it == "/FlateDecode" || *it == "/Fl") data = EncodeFlate(data);
    else if (*it == "/ASCIIHexDecode" || *it == "/AHx") data = EncodeHex(data);
    else ASRaise(genErrBadParm);  // a filter the host cannot encode with
  }
  return data;
}

}  // namespace

// ---- shared helpers -------------------------------------------------------

bool IsLiveDoc(CosDoc doc) { return doc && LiveDocs().count(doc) && doc->magic == kCosDocMagic; }

namespace {
ASInt32 gClosedDocUses = 0;
}  // namespace

// A null document raises without being counted.
CosDoc CheckDoc(CosDoc doc) {
  if (!IsLiveDoc(doc)) {
    // Counted even when the caller swallows the raise: an object that
    // outlives its document is a fault of the order of clean-ups.
    if (doc) ++gClosedDocUses;
    ASRaise(genErrBadParm);
  }
  return doc;
}

ASInt32 ClosedDocUses() { return gClosedDocUses; }

// One counter for all documents, so no two changes anywhere share a stamp.
ASUns64 NextChangeStamp() {
  static ASUns64 clock = 0;
  return ++clock;
}

// The document starts with a fresh change stamp and enters the live set; CheckDoc accepts it from
// here on.
CosDoc NewCosDoc(std::shared_ptr<QPDF> q) {
  CosDoc d = new _t_CosDocRec;
  d->magic = kCosDocMagic;
  d->changes = NextChangeStamp();
  d->q = std::move(q);
  d->slots.reserve(64);
  LiveDocs().insert(d);
  return d;
}

// Unknown or already destroyed documents are ignored; the magic is cleared before delete.
void DestroyCosDoc(CosDoc doc) {
  if (!IsLiveDoc(doc)) return;
  LiveDocs().erase(doc);
  doc->magic = 0;
  delete doc;
}

// Reals are parsed in the C locale, so "0.5" reads as a half whatever the process locale. If that
// locale cannot be made, plain strtod is used. Values that are not numbers read as 0.
double NumberValue(QPDFObjectHandle h) {
  if (h.isInteger()) return (double)h.getIntValue();
  if (!h.isReal()) return 0.0;
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  std::string text = h.getRealValue();
  return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

// The atom "Kids" gives the qpdf key "/Kids".
std::string KeyFor(ASAtom key) {
  std::string k = "/";
  k += ASAtomGetString(key);
  return k;
}

// Inline kinds give a new qpdf object each call; indirect ones are looked up by number and
// generation and pass BeforeUse; slots pass SlotOf's checks.
QPDFObjectHandle Handle(CosObj obj) {
  switch (KindOf(obj)) {
    case kNull: return QPDFObjectHandle::newNull();
    case kIndirect: {
      CosDoc doc = CheckDoc(obj.doc);
      QPDFObjectHandle h = doc->q->getObject(ObjGenOf(obj));
      BeforeUse(doc, h.getObjectPtr());
      return h;
    }
    case kInt: return QPDFObjectHandle::newInteger((ASInt32)(ASUns32)(obj.bits & 0xFFFFFFFFu));
    case kBool: return QPDFObjectHandle::newBool((obj.bits & 1) != 0);
    case kName: return QPDFObjectHandle::newName(KeyFor((ASAtom)(obj.bits & 0xFFFFFFFFu)));
    case kSlot: return SlotOf(obj).h;
    default: ASRaise(cosErrInvalidObj);
  }
}

// Indirect objects become kIndirect, keeping the low 16 bits of the generation. Booleans, names
// and integers within 32 bits go inline. Reals, strings, containers, streams and larger integers
// get a slot, the one already registered for that qpdf object if there is one, so two gets of one
// value give equal bits. Anything else is null.
CosObj FromHandle(CosDoc doc, QPDFObjectHandle h) {
  if (!h.isInitialized()) return Make(doc, kNull, 0);
  if (h.isIndirect()) {
    QPDFObjGen og = h.getObjGen();
    return Make(doc, kIndirect, ((ASUns64)(og.getGen() & 0xFFFF) << 32) | (ASUns32)og.getObj());
  }
  QPDFObjectHandle v = h;
  switch (v.getTypeCode()) {
    case ::ot_boolean: return Make(doc, kBool, v.getBoolValue() ? 1 : 0);
    case ::ot_integer: {
      long long i = v.getIntValue();
      if (i >= INT32_MIN && i <= INT32_MAX) return Make(doc, kInt, (ASUns32)(ASInt32)i);
      break;
    }
    case ::ot_name: return Make(doc, kName, ASAtomFromString(v.getName().c_str() + 1));
    case ::ot_real:
    case ::ot_string:
    case ::ot_array:
    case ::ot_dictionary:
    case ::ot_stream: break;
    default: return Make(doc, kNull, 0);
  }
  CheckDoc(doc);
  auto it = doc->slotOf.find(v.getObjectPtr());
  if (it != doc->slotOf.end()) {
    Slot& s = doc->slots[it->second];
    return Make(doc, kSlot, ((ASUns64)(s.serial & 0xFFFFFFu) << 32) | it->second);
  }
  return NewSlot(doc, v, false);
}

// A new direct container: loose until ValueForPut hands it to its first parent.
CosObj FromNewDirect(CosDoc doc, QPDFObjectHandle h) { return NewSlot(CheckDoc(doc), h, true); }

// One shared qpdf object per value from -1024 to 16383, in blocks of 256: 300 is at 1324, block 5,
// entry 44. Values outside that range get a new object each time.
QPDFObjectHandle SharedInteger(long long value) {
  // Filled a block at a time as values are asked for: a table made whole
  // up front would cost more than a small job's numbers.
  constexpr long long kLow = -1024, kHigh = 1 << 14, kBlock = 256;
  if (value < kLow || value >= kHigh) return QPDFObjectHandle::newInteger(value);
  using Block = std::array<QPDFObjectHandle, kBlock>;
  static std::mutex lock;
  static std::array<std::unique_ptr<Block>, (kHigh - kLow) / kBlock> blocks;
  const long long at = value - kLow;
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<Block>& block = blocks[at / kBlock];
  if (!block) block = std::make_unique<Block>();
  QPDFObjectHandle& h = (*block)[at % kBlock];
  if (!h.isInitialized()) h = QPDFObjectHandle::newInteger(value);
  return h;
}

// Atoms below 16384 share one name object each; the vector grows to the highest atom asked for.
QPDFObjectHandle SharedName(ASAtom atom) {
  // Atoms are numbered from 0 up: the table is indexed by them, up to a
  // bound past which a name is made afresh.
  constexpr ASAtom kCount = 1 << 14;
  if (atom >= kCount) return QPDFObjectHandle::newName(KeyFor(atom));
  static std::mutex lock;
  static std::vector<QPDFObjectHandle> names;
  std::lock_guard<std::mutex> hold(lock);
  if (atom >= names.size()) names.resize((size_t)atom + 1);
  QPDFObjectHandle& h = names[atom];
  if (!h.isInitialized()) h = QPDFObjectHandle::newName(KeyFor(atom));
  return h;
}

// Keys whose value is null are dropped, as CosDictKnown treats them as absent.
std::map<std::string, QPDFObjectHandle> DictEntries(QPDFObjectHandle dict) {
  std::map<std::string, QPDFObjectHandle> entries = dict.getDictAsMap();
  for (auto it = entries.begin(); it != entries.end();) it = it->second.isNull() ? entries.erase(it) : std::next(it);
  return entries;
}

// Chooses the qpdf value to store. Integers and names take shared objects. Indirect objects must
// belong to the target document. Strings, reals and integers from another document are copied, and
// anything else from one raises. Direct scalars of the same document are used as they are.
QPDFObjectHandle ValueForPut(CosDoc doc, CosObj value) {
  switch (KindOf(value)) {
    case kInt: return SharedInteger((ASInt32)(ASUns32)(value.bits & 0xFFFFFFFFu));
    case kName: return SharedName((ASAtom)(value.bits & 0xFFFFFFFFu));
    case kNull:
    case kBool: return Handle(value);
    case kIndirect:
      if (value.doc != doc) ASRaise(cosErrDocMismatch);
      return Handle(value);
    case kSlot: {
      Slot& s = SlotOf(value);
      CosType t = TypeOfHandle(s.h);
      if (value.doc != doc) {
        if (t == CosString || t == CosReal || t == CosInteger) return s.h.shallowCopy();
        ASRaise(cosErrDocMismatch);
      }
      if (t != CosArray && t != CosDict) return s.h;
      // Adopted by its first container, or by the next one once no container
      // holds it any more (taken out of one to go into another): held only by
      // this handle, it cannot be shared. getObj's copy is the second count.
      if (s.loose || s.h.getObj().use_count() <= 2) {
        s.loose = false;
        return s.h;
      }
      return s.h.shallowCopy();
    }
    default: ASRaise(cosErrInvalidObj);
  }
}

void MarkDirty(CosDoc doc) {
  doc->dirty = true;
  ++doc->writes;
  // One stamp a write: the PD layer's note takes it when there is one.
  if (doc->pdDoc)
    PDNoteChanged(doc->pdDoc);
  else
    doc->changes = NextChangeStamp();
}

// Moves the tree epoch and counts a write without marking the document dirty; the write count
// makes CosObjEnum read values again.
void MarkTreeChanged(CosDoc doc) {
  ++doc->treeEpoch;
  ++doc->writes;
}

// Pending moves are settled first. Each edited array is then rebuilt from its pool, taking pool[i]
// for each index in items, in order. The map is emptied before the rebuilding starts.
void WriteBackKids(CosDoc doc) {
  if (!doc->movedKids.empty() && doc->pdDoc) SettleMoves(doc->pdDoc);
  auto edited = std::move(doc->editedKids);
  doc->editedKids.clear();
  doc->editedNodes.clear();
  for (auto& e : edited) {
    std::vector<QPDFObjectHandle> items;
    items.reserve(e.second.items.size());
    for (ASUns32 i : e.second.items) items.push_back(e.second.pool[i]);
    e.second.array.setArrayFromVector(items);
  }
}

// A negative limit reads to the end, and a short read stops early; a limit of 100000 reads 65536
// bytes and then 34464.
std::string ReadStm(ASStm stm, ASInt64 limit) {
  std::string out;
  char buf[65536];
  while (limit < 0 || (ASInt64)out.size() < limit) {
    ASSize_t want = sizeof buf;
    if (limit >= 0) want = (ASSize_t)std::min<ASInt64>((ASInt64)want, limit - (ASInt64)out.size());
    ASSize_t got = ASStmRead(buf, 1, want, stm);
    out.append(buf, got);
    if (got < want) break;
  }
  return out;
}

}  // namespace hostpdf

using namespace hostpdf;

// ---- objects ------------------------------------------------------------

CosObj CosNewNull() { return CosObj{nullptr, 0}; }

namespace {

// A new object: indirect ones are numbered in the document; a direct
// container waits for its first parent.
CosObj NewObject(CosDoc doc, ASBool indirect, QPDFObjectHandle h) {
  // Only an indirect object changes the document and marks it dirty; a direct one waits for a
  // parent.
  return Guard([&] {
    CheckDoc(doc);
    if (indirect) {
      QPDFObjectHandle ind = doc->q->makeIndirectObject(h);
      MarkDirty(doc);
      return FromHandle(doc, ind);
    }
    return h.isArray() || h.isDictionary() ? FromNewDirect(doc, h) : FromHandle(doc, h);
  });
}

}  // namespace

CosObj CosNewInteger(CosDoc doc, ASBool indirect, ASInt32 value) {
  return NewObject(doc, indirect, QPDFObjectHandle::newInteger(value));
}

CosObj CosNewInteger64(CosDoc doc, ASBool indirect, ASInt64 value) {
  return NewObject(doc, indirect, QPDFObjectHandle::newInteger(value));
}

CosObj CosNewFixed(CosDoc doc, ASBool indirect, ASFixed value) {
  // Whole values become integers: 0x00030000 gives 3, and -0x00020000 gives -2. Others become
  // reals with five decimals, so -0x00018000 gives -1.5.
  if ((value & 0xFFFF) == 0) return CosNewInteger(doc, indirect, value >> 16);
  return NewObject(doc, indirect, QPDFObjectHandle::newReal(ASFixedToFloat(value), 5, true));
}

CosObj CosNewReal(CosDoc doc, ASBool indirect, ASReal value) { return CosNewDouble(doc, indirect, (double)value); }

CosObj CosNewDouble(CosDoc doc, ASBool indirect, double value) {
  // Infinity and NaN cannot be written in a PDF file and raise.
  if (!std::isfinite(value)) ASRaise(genErrBadParm);
  // Enough places for single precision anywhere in the range PDF readers take.
  return NewObject(doc, indirect, QPDFObjectHandle::newReal(value, 6, true));
}

CosObj CosNewBoolean(CosDoc doc, ASBool indirect, ASBool value) {
  return NewObject(doc, indirect, QPDFObjectHandle::newBool(value != 0));
}

CosObj CosNewName(CosDoc doc, ASBool indirect, ASAtom name) {
  // ASAtomNull names nothing and raises.
  if (name == ASAtomNull) ASRaise(genErrBadParm);
  return NewObject(doc, indirect, QPDFObjectHandle::newName(KeyFor(name)));
}

CosObj CosNewNameFromString(CosDoc doc, ASBool indirect, const char* text) {
  if (!text) ASRaise(genErrBadParm);
  return CosNewName(doc, indirect, ASAtomFromString(text));
}

CosObj CosNewString(CosDoc doc, ASBool indirect, const char* bytes, ASSize_t length) {
  std::string s = bytes ? std::string(bytes, length) : std::string();
  return NewObject(doc, indirect, QPDFObjectHandle::newString(s));
}

// The size hint is ignored; qpdf containers grow as needed.
CosObj CosNewDict(CosDoc doc, ASBool indirect, ASInt32) {
  return NewObject(doc, indirect, QPDFObjectHandle::newDictionary());
}

CosObj CosNewArray(CosDoc doc, ASBool indirect, ASInt32) {
  return NewObject(doc, indirect, QPDFObjectHandle::newArray());
}

CosObj CosNewStream(CosDoc doc, ASBool indirect, ASStm stm, ASInt32 start, ASBool encode, CosObj attributes,
                    CosObj encodeParms, ASInt32 length) {
  return CosNewStream64(doc, indirect, stm, start, encode, attributes, encodeParms, length);
}

// The indirect flag is ignored: qpdf's newStream always gives a numbered stream. From a file,
// start < 0 reads from the current position and length < 0 reads to the end; the file's position
// is restored afterwards.
CosObj CosNewStream64(CosDoc doc, ASBool, ASStm stm, ASInt64 start, ASBool encode, CosObj attributes,
                      CosObj encodeParms, ASInt64 length) {
  return Guard([&] {
    CheckDoc(doc);
    if (!stm) ASRaise(genErrBadParm);
    ASFaultCheck("CosNewStream");
    // The data, read now: the source may be a temporary file that goes away.
    std::string data;
    if (ASFile file = ASStmGetFile(stm)) {
      ASFilePos64 saved = ASFileGetPos64(file);
      if (start >= 0) ASFileSetPos64(file, start);
      ASInt64 want = length;
      if (want < 0) want = std::max<ASInt64>(0, ASFileGetEOF64(file) - ASFileGetPos64(file));
      data.resize((size_t)want);
      ASSize_t got = want ? ASFileRead(file, data.data(), (ASSize_t)want) : 0;
      data.resize(got);
      ASFileSetPos64(file, saved);
    } else {
      // A source that cannot seek to start has its first start bytes read and thrown away; start 0
      // rewinds, and a negative start reads from where the source stands.
      if (start > 0 && !ASStmSetPos(stm, start)) ReadStm(stm, start);  // skip what cannot be sought over
      else if (start == 0) ASStmSetPos(stm, 0);
      data = ReadStm(stm, length);
    }

    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    // Attributes go through ValueForPut key by key, so values from another document are copied or
    // refused. /Length is dropped and set again below.
    if (CosObjGetType(attributes) == CosDict) {
      QPDFObjectHandle a = Handle(attributes);
      for (auto& key : a.getKeys()) dict.replaceKey(key, ValueForPut(doc, FromHandle(attributes.doc, a.getKey(key))));
    }
    dict.removeKey("/Length");
    QPDFObjectHandle filter = dict.getKey("/Filter");
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    // With encode, the data is compressed by the dictionary's /Filter and encodeParms replaces
    // /DecodeParms; without it, the bytes are taken as already encoded.
    if (encode) {
      data = EncodeBy(filter, std::move(data));
      if (CosObjGetType(encodeParms) == CosDict) parms = ValueForPut(doc, encodeParms);
    }
    QPDFObjectHandle s = doc->q->newStream();
    s.replaceDict(dict);
    if (filter.isNull()) filter = QPDFObjectHandle::newNull();
    if (parms.isNull()) parms = QPDFObjectHandle::newNull();
    // Bytes too few to be worth a place in the file stay in memory.
    constexpr size_t kSpoolFrom = 128;
    bool spooled = false;
    // Streams of 128 bytes or more go to the spool: a 100-byte stream stays in memory.
    if (data.size() >= kSpoolFrom) {
      if (!doc->spool) doc->spool = std::make_shared<SpooledStreams>();
      spooled = doc->spool->Add(s.getObjGen(), data);
    }
    if (spooled) s.replaceStreamData(doc->spool, filter, parms);
    else s.replaceStreamData(data, filter, parms);
    // qpdf gives every stream a number of its own for its length, and none
    // to one whose bytes it asks for: the shared one reads the same.
    if (!data.empty()) s.getDict().replaceKey("/Length", SharedInteger((long long)data.size()));
    MarkDirty(doc);
    return FromHandle(doc, s);
  });
}

CosType CosObjGetType(CosObj obj) {
  // Null, integer, boolean and name handles are answered from their bits, without the document.
  switch (KindOf(obj)) {
    case kNull: return CosNull;
    case kInt: return CosInteger;
    case kBool: return CosBoolean;
    case kName: return CosName;
    default: return Guard([&] { return TypeOfHandle(Handle(obj)); });
  }
}

ASBool CosObjIsIndirect(CosObj obj) { return KindOf(obj) == kIndirect; }

ASInt32 CosObjGetID(CosObj obj) { return KindOf(obj) == kIndirect ? ObjGenOf(obj).getObj() : 0; }

ASInt32 CosObjGetGeneration(CosObj obj) { return KindOf(obj) == kIndirect ? ObjGenOf(obj).getGen() : 0; }

CosDoc CosObjGetDoc(CosObj obj) {
  if (obj.doc) CheckDoc(obj.doc);
  return obj.doc;
}

// Indirect objects are equal only when they are the same number and generation in the same
// document. Two inline handles compare kind and bits. Otherwise scalars of one type compare by
// value, and containers and streams only when they are one qpdf object; a real 5.0 never equals an
// integer 5.
ASBool CosObjEqual(CosObj a, CosObj b) {
  Kind ka = KindOf(a), kb = KindOf(b);
  if (ka == kIndirect || kb == kIndirect) return ka == kb && a.doc == b.doc && a.bits == b.bits;
  if (ka == kSlot && kb == kSlot && a.doc == b.doc && a.bits == b.bits) return 1;
  if (ka != kSlot && kb != kSlot) return ka == kb && a.bits == b.bits;
  return Guard([&]() -> ASBool {
    QPDFObjectHandle ha = Handle(a), hb = Handle(b);
    CosType ta = TypeOfHandle(ha), tb = TypeOfHandle(hb);
    if (ta != tb || !IsScalarType(ta)) return ha.getObjectPtr() == hb.getObjectPtr() && ta == tb && ta != CosNull;
    switch (ta) {
      case CosInteger: return ha.getIntValue() == hb.getIntValue();
      case CosReal: return Numeric(ha) == Numeric(hb);
      case CosString: return ha.getStringValue() == hb.getStringValue();
      case CosName: return ha.getName() == hb.getName();
      case CosBoolean: return ha.getBoolValue() == hb.getBoolValue();
      default: return 0;
    }
  });
}

// Indirect handles mix in the document's address, as equality needs the same document. Slot
// scalars hash by value, matching CosObjEqual; other slot values hash by qpdf object.
ASUns32 CosObjHash(CosObj obj) {
  auto mix = [](ASUns64 x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return (ASUns32)x;
  };
  Kind k = KindOf(obj);
  if (k == kIndirect) return mix(obj.bits ^ (ASUns64)(uintptr_t)obj.doc);
  if (k != kSlot) return mix(obj.bits);
  return Guard([&]() -> ASUns32 {
    QPDFObjectHandle h = Handle(obj);
    switch (TypeOfHandle(h)) {
      case CosInteger: return mix(Tag(kInt) ^ (ASUns64)h.getIntValue());
      case CosReal: {
        double v = Numeric(h);
        ASUns64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return mix(bits);
      }
      case CosString: return (ASUns32)std::hash<std::string>()(h.getStringValue());
      default: return mix((ASUns64)(uintptr_t)h.getObjectPtr());
    }
  });
}

// An indirect object becomes null in qpdf but keeps its number. A slot is validated and freed, and
// a container holding its object keeps it. Inline handles need nothing.
void CosObjDestroy(CosObj obj) {
  Guard([&] {
    Kind k = KindOf(obj);
    if (k == kIndirect) {
      CosDoc doc = CheckDoc(obj.doc);
      // The object keeps its place in qpdf's table: the sets still name it.
      const QPDFObject* o = doc->q->getObject(ObjGenOf(obj)).getObjectPtr();
      BeforeUse(doc, o);
      bool inTree = doc->treeDicts.count(o) || doc->kidsArrays.count(o);
      doc->q->replaceObject(ObjGenOf(obj), QPDFObjectHandle::newNull());
      MarkDirty(doc);
      if (inTree) MarkTreeChanged(doc);
    } else if (k == kSlot) {
      CosDoc doc = CheckDoc(obj.doc);
      SlotOf(obj);
      ReleaseSlot(doc, SlotIndex(obj));
    }
  });
}

// A direct container is copied one level deep into a new loose slot; every other handle is
// returned as it is.
CosObj CosObjCopyDirect(CosObj obj) {
  if (KindOf(obj) != kSlot) return obj;
  return Guard([&] {
    QPDFObjectHandle h = Handle(obj);
    if (h.isArray() || h.isDictionary()) return FromNewDirect(obj.doc, h.shallowCopy());
    return obj;
  });
}

// ---- values ---------------------------------------------------------------

ASInt64 CosInteger64Value(CosObj obj) {
  // Reals are cut toward zero (2.9 gives 2, -2.9 gives -2), and those beyond about ±9.2e18 give
  // the 64-bit limits.
  if (KindOf(obj) == kInt) return (ASInt32)(ASUns32)(obj.bits & 0xFFFFFFFFu);
  return Guard([&]() -> ASInt64 {
    QPDFObjectHandle h = Handle(obj);
    if (h.isInteger()) return h.getIntValue();
    double v = Numeric(h);
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return (ASInt64)v;
  });
}

ASInt32 CosIntegerValue(CosObj obj) {
  ASInt64 v = CosInteger64Value(obj);
  // Values beyond 32 bits are clamped: 3e9 gives INT32_MAX.
  return (ASInt32)std::clamp<ASInt64>(v, INT32_MIN, INT32_MAX);
}

double CosDoubleValue(CosObj obj) {
  if (KindOf(obj) == kInt) return (double)(ASInt32)(ASUns32)(obj.bits & 0xFFFFFFFFu);
  return Guard([&] { return Numeric(Handle(obj)); });
}

ASFixed CosFixedValue(CosObj obj) { return ASFloatToFixed(CosDoubleValue(obj)); }

ASReal CosFloatValue(CosObj obj) {
  double v = CosDoubleValue(obj);
  // Doubles beyond float's range are clamped to its largest finite value.
  double m = std::numeric_limits<float>::max();
  return (ASReal)std::clamp(v, -m, m);
}

ASBool CosNumberIsWithinASFixedRange(CosObj obj) {
  double v = CosDoubleValue(obj);
  // Both ends are open: 32767.99 is within range, 32768 is not.
  return v > -32768.0 && v < 32768.0;
}

ASBool CosBooleanValue(CosObj obj) {
  if (KindOf(obj) == kBool) return (obj.bits & 1) ? 1 : 0;
  return Guard([&]() -> ASBool {
    QPDFObjectHandle h = Handle(obj);
    if (!h.isBool()) ASRaise(cosErrBadType);
    return h.getBoolValue() ? 1 : 0;
  });
}

ASAtom CosNameValue(CosObj obj) {
  if (KindOf(obj) == kName) return (ASAtom)(obj.bits & 0xFFFFFFFFu);
  return Guard([&]() -> ASAtom {
    QPDFObjectHandle h = Handle(obj);
    if (!h.isName()) ASRaise(cosErrBadType);
    return ASAtomFromString(h.getName().c_str() + 1);
  });
}

// The text is cached in the document keyed by the qpdf object. The entry holds the handle, so that
// object cannot be freed and its address reused for another string while the entry exists. The
// pointer returned points into the cache.
const char* CosStringValue(CosObj obj, ASSize_t* length) {
  return Guard([&]() -> const char* {
    QPDFObjectHandle h = Handle(obj);
    if (!h.isString()) ASRaise(cosErrBadType);
    CosDoc doc = CheckDoc(obj.doc);
    auto& entry = doc->strings[h.getObjectPtr()];
    if (!entry.first.isInitialized()) entry = {h, h.getStringValue()};
    if (length) *length = entry.second.size();
    return entry.second.c_str();
  });
}

namespace {
// The copy ends in a NUL that length does not count; it comes from ASmalloc.
char* CopyOut(const std::string& s, ASSize_t* length) {
  char* out = (char*)ASmalloc(s.size() + 1);
  if (!out) ASRaise(genErrNoMemory);
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = 0;
  if (length) *length = s.size();
  return out;
}
}  // namespace

char* CosCopyStringValue(CosObj obj, ASSize_t* length) {
  return Guard([&] {
    QPDFObjectHandle h = Handle(obj);
    if (!h.isString()) ASRaise(cosErrBadType);
    return CopyOut(h.getStringValue(), length);
  });
}

char* CosCopyNameStringValue(CosObj obj, ASSize_t* length) {
  return CopyOut(ASAtomGetString(CosNameValue(obj)), length);
}

// ---- dictionaries -----------------------------------------------------------

CosObj CosDictGet(CosObj dict, ASAtom key) {
  // A stream's dictionary is read as well; a missing key gives a null handle of the dictionary's
  // document.
  return Guard([&] {
    QPDFObjectHandle d = DictOf(dict);
    std::string k = KeyFor(key);
    if (!d.hasKey(k)) return Make(dict.doc, kNull, 0);
    return FromHandle(dict.doc, d.getKey(k));
  });
}

CosObj CosDictGetKeyString(CosObj dict, const char* key) {
  if (!key) ASRaise(genErrBadParm);
  return CosDictGet(dict, ASAtomFromString(key));
}

// A direct null removes the key, while a reference to an indirect null is stored. MarkDirty comes
// before NoteDictWrite, so the tree epoch and the change stamp both move for a tree key.
void CosDictPut(CosObj dict, ASAtom key, CosObj value) {
  Guard([&] {
    CosDoc doc = DocForWrite(dict);
    if (key == ASAtomNull) ASRaise(genErrBadParm);
    QPDFObjectHandle d = DictOf(dict);
    QPDFObjectHandle v = ValueForPut(doc, value);
    if (v.isNull() && !v.isIndirect()) d.removeKey(KeyFor(key));
    else d.replaceKey(KeyFor(key), v);
    MarkDirty(doc);
    NoteDictWrite(doc, d, key);
  });
}

void CosDictPutKeyString(CosObj dict, const char* key, CosObj value) {
  if (!key) ASRaise(genErrBadParm);
  CosDictPut(dict, ASAtomFromString(key), value);
}

// Removing a key that is absent changes nothing and does not mark the document dirty.
void CosDictRemove(CosObj dict, ASAtom key) {
  Guard([&] {
    CosDoc doc = DocForWrite(dict);
    QPDFObjectHandle d = DictOf(dict);
    std::string k = KeyFor(key);
    if (!d.hasKey(k)) return;
    d.removeKey(k);
    MarkDirty(doc);
    NoteDictWrite(doc, d, key);
  });
}

void CosDictRemoveKeyString(CosObj dict, const char* key) {
  if (!key) ASRaise(genErrBadParm);
  CosDictRemove(dict, ASAtomFromString(key));
}

// A key whose value is null counts as unknown.
ASBool CosDictKnown(CosObj dict, ASAtom key) {
  return Guard([&]() -> ASBool {
    QPDFObjectHandle d = DictOf(dict);
    std::string k = KeyFor(key);
    return d.hasKey(k) && !d.getKey(k).isNull();
  });
}

ASBool CosDictKnownKeyString(CosObj dict, const char* key) {
  if (!key) ASRaise(genErrBadParm);
  return CosDictKnown(dict, ASAtomFromString(key));
}

ASBool CosObjEnum(CosObj obj, CosObjEnumProc proc, void* clientData) {
  if (!proc) ASRaise(genErrBadParm);
  CosType t = CosObjGetType(obj);
  if (t == CosDict || t == CosStream) {
    // One look at the dictionary for its keys and values, in key order.
    // Once the procedure has written anything into the document, each value
    // is read again when its turn comes: it may have changed or gone.
    CosDoc doc = obj.doc ? CheckDoc(obj.doc) : nullptr;
    const std::map<std::string, QPDFObjectHandle> items = Guard([&] { return DictOf(obj).getDictAsMap(); });
    const ASUns64 writes = doc ? doc->writes : 0;
    // Keys come in byte order of their names, and null values are skipped.
    for (const auto& item : items) {
      CosObj value = Guard([&] {
        if (!doc || doc->writes == writes) return FromHandle(obj.doc, item.second);
        return FromHandle(obj.doc, DictOf(obj).getKey(item.first));  // a missing key reads as null
      });
      if (KindOf(value) == kNull) continue;
      CosObj key = Make(obj.doc, kName, ASAtomFromString(item.first.c_str() + 1));
      if (!proc(key, value, clientData)) return 0;
    }
    return 1;
  }
  // The array is read again at each index, so removing item 2 while at index 2 moves the old item
  // 3 there and the next call gets the old item 4. Each item is passed as the key, with a null
  // value.
  if (t == CosArray) {
    for (ASInt32 i = 0;; ++i) {
      bool more = false;
      CosObj item = Guard([&] {
        QPDFObjectHandle a = ArrayOf(obj);
        more = i < a.getArrayNItems();
        return more ? FromHandle(obj.doc, a.getArrayItem(i)) : Make(obj.doc, kNull, 0);
      });
      if (!more) return 1;
      if (!proc(item, Make(obj.doc, kNull, 0), clientData)) return 0;
    }
  }
  return 1;
}

// ---- arrays ---------------------------------------------------------------

ASInt32 CosArrayLength(CosObj array) {
  return Guard([&] { return (ASInt32)ArrayOf(array).getArrayNItems(); });
}

CosObj CosArrayGet(CosObj array, ASInt32 index) {
  return Guard([&] {
    QPDFObjectHandle a = ArrayOf(array);
    // An index out of range gives null instead of raising.
    if (index < 0 || index >= a.getArrayNItems()) return Make(array.doc, kNull, 0);
    return FromHandle(array.doc, a.getArrayItem(index));
  });
}

void CosArrayPut(CosObj array, ASInt32 index, CosObj value) {
  Guard([&] {
    CosDoc doc = DocForWrite(array);
    if (index < 0) ASRaise(genErrBadParm);
    QPDFObjectHandle a = ArrayOf(array);
    QPDFObjectHandle v = ValueForPut(doc, value);
    while (a.getArrayNItems() < index) a.appendItem(QPDFObjectHandle::newNull());
    if (index == a.getArrayNItems()) a.appendItem(v);
    else a.setArrayItem(index, v);
    MarkDirty(doc);
    NoteArrayWrite(doc, a);
  });
}

void CosArrayInsert(CosObj array, ASInt32 index, CosObj value) {
  Guard([&] {
    CosDoc doc = DocForWrite(array);
    if (index < 0) ASRaise(genErrBadParm);
    QPDFObjectHandle a = ArrayOf(array);
    QPDFObjectHandle v = ValueForPut(doc, value);
    // An index past the end appends, with no padding.
    if (index >= a.getArrayNItems()) a.appendItem(v);
    else a.insertItem(index, v);
    MarkDirty(doc);
    NoteArrayWrite(doc, a);
  });
}

void CosArrayRemoveNth(CosObj array, ASInt32 index) {
  Guard([&] {
    CosDoc doc = DocForWrite(array);
    QPDFObjectHandle a = ArrayOf(array);
    // An index out of range leaves the array and the dirty flag alone.
    if (index < 0 || index >= a.getArrayNItems()) return;
    a.eraseItem(index);
    MarkDirty(doc);
    NoteArrayWrite(doc, a);
  });
}

// Removes only the first item CosObjEqual matches.
void CosArrayRemove(CosObj array, CosObj value) {
  ASInt32 n = CosArrayLength(array);
  for (ASInt32 i = 0; i < n; ++i) {
    if (CosObjEqual(CosArrayGet(array, i), value)) {
      CosArrayRemoveNth(array, i);
      return;
    }
  }
}

// ---- streams --------------------------------------------------------------

CosObj CosStreamDict(CosObj stream) {
  return Guard([&] { return FromHandle(stream.doc, StreamOf(stream).getDict()); });
}

ASInt64 CosStreamLength64(CosObj stream) {
  return Guard([&]() -> ASInt64 {
    // Uses /Length when it is a non-negative integer, else the size of the raw (encoded) data.
    QPDFObjectHandle s = StreamOf(stream);
    QPDFObjectHandle len = s.getDict().getKey("/Length");
    if (len.isInteger() && len.getIntValue() >= 0) return len.getIntValue();
    return (ASInt64)s.getRawStreamData()->getSize();
  });
}

ASInt32 CosStreamLength(CosObj stream) {
  return (ASInt32)std::min<ASInt64>(CosStreamLength64(stream), INT32_MAX);
}

ASStm CosStreamOpenStm(CosObj stream, CosStreamOpenMode mode) {
  return Guard([&] {
    QPDFObjectHandle s = StreamOf(stream);
    ASFaultCheck("CosStreamOpenStm");
    auto* b = new BufferStm;
    try {
      // Filtered mode decodes every filter qpdf knows; raw mode gives the bytes as stored.
      if (mode == cosOpenFiltered) {
        Pl_Buffer sink("decoded");
        bool attempted = false;
        bool ok = false;
        try {
          ok = s.pipeStreamData(&sink, &attempted, 0, qpdf_dl_all, true, false);
        } catch (const std::exception&) {
          ok = false;  // a filter that gave up: what came out before is kept
        }
        try {
          b->buffer = sink.getBufferSharedPointer();
        } catch (const std::logic_error&) {
          sink.finish();  // the filter stopped before finishing its output
          b->buffer = sink.getBufferSharedPointer();
        }
        // A damaged stream gives what could be decoded; nothing at all is an error.
        if (!ok && (!b->buffer || b->buffer->getSize() == 0)) ASRaise(cosErrDamagedStream);
        if (!ok && stream.doc->pdDoc) PDAddWarning(stream.doc->pdDoc, "a stream could be decoded only in part");
      } else {
        b->buffer = s.getRawStreamData();
      }
    } catch (...) {
      delete b;
      throw;
    }
    // With no buffer the stream opens empty.
    if (b->buffer) {
      b->data = b->buffer->getBuffer();
      b->size = b->buffer->getSize();
    }
    return OpenBufferStm(b);
  });
}

// The new stream has the same raw bytes and only /Filter and /DecodeParms; the other keys of the
// source dictionary are not copied.
CosObj CosStreamNewSharingData(CosObj stream) {
  return Guard([&] {
    QPDFObjectHandle s = StreamOf(stream);
    CosDoc doc = CheckDoc(stream.doc);
    ASFaultCheck("CosStreamNewSharingData");
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    for (const char* key : {"/Filter", "/DecodeParms"}) {
      QPDFObjectHandle value = s.getDict().getKey(key);
      if (!value.isNull()) dict.replaceKey(key, value.isIndirect() ? value : value.shallowCopy());
    }
    QPDFObjectHandle filter = dict.getKey("/Filter"), parms = dict.getKey("/DecodeParms");
    QPDFObjectHandle copy;
    // Three sources: bytes already in the spool are shared through Share, bytes parsed from the
    // document's file are copied with the stream, and any others are read now.
    if (doc->spool && doc->spool->Holds(s.getObjGen())) {
      // Spooled bytes stay in the spool whatever becomes of s.
      copy = doc->q->newStream();
      doc->spool->Share(s.getObjGen(), copy.getObjGen());
      copy.replaceDict(dict);
      copy.replaceStreamData(doc->spool, filter, parms);
    } else if (s.getParsedOffset() > 0) {
      // Bytes in the document's file: qpdf reads them from there on writing.
      copy = s.copyStream();
      copy.replaceDict(dict);
    } else {
      // Bytes that live only as long as s does are read now, and spooled.
      copy = doc->q->newStream();
      copy.replaceDict(dict);
      std::shared_ptr<Buffer> raw = s.getRawStreamData();
      std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      if (!doc->spool) doc->spool = std::make_shared<SpooledStreams>();
      if (doc->spool->Add(copy.getObjGen(), data))
        copy.replaceStreamData(doc->spool, filter, parms);
      else
        copy.replaceStreamData(data, filter, parms);
    }
    MarkDirty(doc);
    return FromHandle(doc, copy);
  });
}

// ---- documents --------------------------------------------------------------

CosDoc CosDocCreate() {
  return Guard([] {
    auto q = std::make_shared<QPDF>();
    q->setSuppressWarnings(true);
    q->emptyPDF();
    return NewCosDoc(q);
  });
}

void CosDocClose(CosDoc doc) {
  if (!IsLiveDoc(doc)) ASRaise(genErrBadParm);
  // A document owned by a PD document is refused.
  if (doc->pdDoc) ASRaise(genErrBadParm);  // the PD document closes it
  DestroyCosDoc(doc);
}

CosObj CosDocGetRoot(CosDoc doc) {
  return Guard([&] {
    CheckDoc(doc);
    return FromHandle(doc, doc->q->getRoot());
  });
}

CosObj CosDocGetInfoDict(CosDoc doc) {
  return Guard([&] {
    CheckDoc(doc);
    QPDFObjectHandle info = doc->q->getTrailer().getKey("/Info");
    // A trailer without an /Info dictionary gives null.
    if (!info.isDictionary()) return Make(doc, kNull, 0);
    return FromHandle(doc, info);
  });
}

CosObj CosDocGetTrailer(CosDoc doc) {
  return Guard([&] {
    CheckDoc(doc);
    return FromHandle(doc, doc->q->getTrailer());
  });
}

CosObj CosDocGetObjByID(CosDoc doc, ASInt32 objNum, ASInt32 gen) {
  return Guard([&] {
    CheckDoc(doc);
    if (objNum <= 0) ASRaise(genErrBadParm);
    // A negative generation returns the first object with that number; none gives null.
    if (gen < 0) {
      for (auto& h : doc->q->getAllObjects())
        if (h.getObjectID() == objNum) return FromHandle(doc, h);
      return Make(doc, kNull, 0);
    }
    return FromHandle(doc, doc->q->getObject(objNum, gen));
  });
}

ASBool CosDocEnumIndirect(CosDoc doc, CosObjEnumProc proc, void* clientData) {
  if (!proc) ASRaise(genErrBadParm);
  // The list is taken once; enumeration returns false when the procedure closes the document or
  // returns false.
  std::vector<QPDFObjectHandle> all = Guard([&] { return CheckDoc(doc)->q->getAllObjects(); });
  for (auto& h : all) {
    if (!IsLiveDoc(doc)) return 0;
    if (!proc(FromHandle(doc, h), Make(doc, kNull, 0), clientData)) return 0;
  }
  return 1;
}

void CosDocSetDirty(CosDoc doc, ASBool dirty) { CheckDoc(doc)->dirty = dirty != 0; }

ASBool CosDocIsDirty(CosDoc doc) { return CheckDoc(doc)->dirty ? 1 : 0; }

ASUns64 CosDocGetChangeCount(CosDoc doc) { return CheckDoc(doc)->changes; }

ASInt32 CosDocSlotCount(CosDoc doc) {
  CheckDoc(doc);
  // Counts slots in use, not those freed for reuse.
  return (ASInt32)(doc->slots.size() - doc->freeSlots.size());
}

ASInt32 CosGetClosedDocUseCount() { return hostpdf::ClosedDocUses(); }

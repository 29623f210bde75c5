// Name-tree nodes read from the bytes of the object streams that hold them.
// qpdf parses every object of an object stream the first time one of them
// is asked for, at some ten microseconds an object; a book made by TeX keeps
// its tens of thousands of named destinations in some ten thousand nodes of
// six names each, in object streams of their own, and reading that tree
// through qpdf took longer than copying half the book's pages. The nodes a
// document holds in object streams, while nothing has been written to it
// since it was opened, are read here from the stream's bytes: a dictionary
// whose /Names is an array of strings and references and whose /Kids is an
// array of references; what else it holds is passed over. Anything this
// reader does not take whole (a value that is not a reference, an escape or
// a carriage return in a key, a name spelt with #, an object outside object
// streams) is left to qpdf, which reads it as it always did.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <cstdlib>
#include <cstring>

#include "host/PDPriv.h"

namespace hostpdf {
namespace {

bool IsWhite(char c) { return IsPdfWhite((unsigned char)c); }
bool IsRegular(char c) { return !IsPdfWhite((unsigned char)c) && !IsPdfDelimiter((unsigned char)c); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One object's bytes, read forward. Every step says false on what it does
// not take, and the node then goes to qpdf.
class Cursor {
 public:
  Cursor(const char* p, const char* end) : p_(p), end_(end) {}

  void SkipSpace() {
    while (p_ < end_) {
      if (IsWhite(*p_)) {
        ++p_;
      } else if (*p_ == '%') {
        while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
      } else {
        break;
      }
    }
  }
  bool Peek(const char* text) {
    SkipSpace();
    const size_t n = std::strlen(text);
    return (size_t)(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
  }
  bool Take(const char* text) {
    if (!Peek(text)) return false;
    p_ += std::strlen(text);
    return true;
  }
  // A name as a key, "/Names"; one spelt with # escapes is not taken.
  bool Name(std::string* out) {
    if (!Take("/")) return false;
    const char* start = p_;
    while (p_ < end_ && IsRegular(*p_)) ++p_;
    out->assign("/").append(start, p_);
    return out->find('#') == std::string::npos;
  }
  // A run of regular characters: a number, a keyword.
  std::string_view Word() {
    SkipSpace();
    const char* start = p_;
    while (p_ < end_ && IsRegular(*p_)) ++p_;
    return {start, (size_t)(p_ - start)};
  }
  // "N G R".
  bool Reference(QPDFObjGen* og) {
    const char* at = p_;
    const std::string_view n = Word(), g = Word(), r = Word();
    if (!Digits(n) || !Digits(g) || r != "R" || n.size() > 9 || g.size() > 5) {
      p_ = at;
      return false;
    }
    *og = QPDFObjGen(std::atoi(std::string(n).c_str()), std::atoi(std::string(g).c_str()));
    return true;
  }
  // A key: a literal string with no escape and no carriage return (its
  // bytes are its value), or a hex string.
  bool Key(std::string* out) {
    SkipSpace();
    if (p_ >= end_) return false;
    if (*p_ == '(') {
      const char* start = ++p_;
      int nest = 1;
      for (; p_ < end_; ++p_) {
        if (*p_ == '\\' || *p_ == '\r') return false;
        if (*p_ == '(') ++nest;
        if (*p_ == ')' && --nest == 0) break;
      }
      if (p_ >= end_) return false;
      out->assign(start, p_++);
      return true;
    }
    if (*p_ != '<' || p_ + 1 >= end_ || p_[1] == '<') return false;
    out->clear();
    int high = -1;
    for (++p_; p_ < end_ && *p_ != '>'; ++p_) {
      if (IsWhite(*p_)) continue;
      const int v = HexValue(*p_);
      if (v < 0) return false;
      if (high < 0) {
        high = v;
      } else {
        out->push_back((char)(high * 16 + v));
        high = -1;
      }
    }
    if (p_ >= end_) return false;
    ++p_;
    if (high >= 0) out->push_back((char)(high * 16));  // an odd last digit is followed by 0
    return true;
  }
  // Any one value, passed over.
  bool SkipValue(int depth = 0) {
    if (depth > 32) return false;
    SkipSpace();
    if (p_ >= end_) return false;
    if (Take("<<")) {
      while (!Take(">>")) {
        std::string key;
        if (!Name(&key) || !SkipValue(depth + 1)) return false;
      }
      return true;
    }
    if (Take("[")) {
      while (!Take("]"))
        if (!SkipValue(depth + 1)) return false;
      return true;
    }
    if (*p_ == '(') {
      int nest = 0;
      for (; p_ < end_; ++p_) {
        if (*p_ == '\\') {
          if (++p_ >= end_) break;  // the escaped byte is passed over by the loop
          continue;
        }
        if (*p_ == '(') ++nest;
        if (*p_ == ')' && --nest == 0) break;
      }
      if (p_ >= end_) return false;
      ++p_;
      return true;
    }
    if (*p_ == '<') {
      std::string ignored;
      return Key(&ignored);
    }
    if (*p_ == '/') {
      std::string ignored;
      Name(&ignored);  // a name with # is passed over as well as any
      return true;
    }
    QPDFObjGen og;
    if (Reference(&og)) return true;
    return !Word().empty();
  }

 private:
  static bool Digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  }
  const char* p_;
  const char* end_;
};

}  // namespace

StoredTreeReader::StoredTreeReader(PDDoc doc) : q_(QOf(doc)) {
  // What was written to the document since it was opened is not in its bytes.
  if (doc->cos->writes != 0 || !doc->input) return;
  xref_ = q_.getXRefTable();
  usable_ = true;
}

StoredTreeReader::~StoredTreeReader() = default;

const StoredTreeReader::Stream* StoredTreeReader::StreamOf(int number) {
  auto [it, fresh] = streams_.try_emplace(number);
  Stream& s = it->second;
  if (!fresh) return s.ok ? &s : nullptr;
  try {
    QPDFObjectHandle stream = q_.getObjectByID(number, 0);
    if (!stream.isStream()) return nullptr;
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle n = dict.getKey("/N"), first = dict.getKey("/First");
    if (!n.isInteger() || !first.isInteger()) return nullptr;
    auto data = stream.getStreamData(qpdf_dl_specialized);
    s.data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    if (first.getIntValue() < 0 || first.getIntValue() > (long long)s.data.size()) return nullptr;
    // The header pairs object numbers with offsets; a number given twice
    // takes the later offset, as qpdf does.
    Cursor header(s.data.data(), s.data.data() + s.data.size());
    for (long long i = 0; i < n.getIntValue(); ++i) {
      const std::string_view num = header.Word(), off = header.Word();
      if (num.empty() || off.empty() || num.find_first_not_of("0123456789") != std::string_view::npos ||
          off.find_first_not_of("0123456789") != std::string_view::npos || num.size() > 9 || off.size() > 12)
        return nullptr;
      s.offsets[std::atoi(std::string(num).c_str())] = std::atoll(std::string(off).c_str()) + first.getIntValue();
    }
  } catch (std::exception&) {
    return nullptr;  // qpdf says what is wrong with it when it reads the node
  }
  s.ok = true;
  return &s;
}

bool StoredTreeReader::Read(QPDFObjGen og, StoredTreeNode* node) {
  if (!usable_ || og.getGen() != 0) return false;
  auto entry = xref_.find(og);
  if (entry == xref_.end() || entry->second.getType() != 2) return false;
  const Stream* s = StreamOf(entry->second.getObjStreamNumber());
  if (!s) return false;
  auto at = s->offsets.find(og.getObj());
  if (at == s->offsets.end() || at->second < 0 || at->second >= (long long)s->data.size()) return false;
  Cursor in(s->data.data() + at->second, s->data.data() + s->data.size());
  node->names.clear();
  node->kids.clear();
  bool names = false, kids = false;
  if (!in.Take("<<")) return false;
  while (!in.Take(">>")) {
    std::string key;
    if (!in.Name(&key)) return false;
    if (key == "/Names" || key == "/Kids") {
      // Given twice, the later would win: qpdf reads that node.
      if (!in.Take("[") || (key == "/Names" ? names : kids)) return false;
      (key == "/Names" ? names : kids) = true;
      while (!in.Take("]")) {
        std::string k;
        QPDFObjGen value;
        if (key == "/Kids") {
          if (!in.Reference(&value)) return false;
          node->kids.push_back(value);
          continue;
        }
        if (!in.Key(&k)) return false;
        if (in.Take("]")) break;  // a key left without its value is passed over
        if (!in.Reference(&value)) return false;
        node->names.emplace_back(std::move(k), value);
      }
      continue;
    }
    if (!in.SkipValue()) return false;
  }
  return true;
}

}  // namespace hostpdf

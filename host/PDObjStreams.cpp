// Object streams made from qpdf's classic output.
//
// qpdf's writer makes object streams itself by walking every object twice
// more and writing each one twice (once to measure it): a third of a save.
// Its classic form is plain to read back: every object is "N G obj", one
// line, "endobj"; a stream's dictionary line ends with its direct /Length
// (and the /Filter the writer added), its data follows "stream" and
// "endstream" follows the data. Streams pass on as they come; the other
// objects are held and, at the end, packed a hundred to an object stream,
// and the cross-reference table becomes a stream that keeps the trailer's
// entries.

#include <libdeflate.h>
#include <nettle/md5.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/CosPriv.h"
#include "host/PDPriv.h"

namespace hostpdf {
namespace {

constexpr size_t kPerStream = 100;  // objects in one object stream, as qpdf packs them
// A level above the host's streams': the cross-reference stream numbers the
// objects as qpdf's classic writer did, streams among the packed objects,
// and its rows differ more than qpdf's own; at this level the file still
// comes out smaller than qpdf's object streams make it.
constexpr int kPackLevel = 6;

[[noreturn]] void Unexpected(const char* what) {
  throw std::runtime_error(std::string("the writer's output is not as expected: ") + what);
}

bool ParseUInt(std::string_view s, uint64_t* v) {
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return !s.empty() && error == std::errc() && end == s.data() + s.size();
}

// "N G obj" -> N, G.
bool ParseObjectLine(std::string_view line, uint64_t* num, uint64_t* gen) {
  if (line.size() < 4 || line.substr(line.size() - 4) != " obj") return false;
  line.remove_suffix(4);
  const size_t space = line.find(' ');
  return space != std::string_view::npos && ParseUInt(line.substr(0, space), num) &&
         ParseUInt(line.substr(space + 1), gen);
}

// The end of the value that starts at i in a dictionary's text (qpdf's
// unparse: strings escaped, tokens apart by single spaces).
size_t SkipValue(std::string_view t, size_t i) {
  auto skipString = [&](size_t k) {
    int depth = 0;
    for (; k < t.size(); ++k) {
      if (t[k] == '\\')
        ++k;
      else if (t[k] == '(')
        ++depth;
      else if (t[k] == ')' && --depth == 0)
        return k + 1;
    }
    return t.size();
  };
  if (t.compare(i, 2, "<<") == 0 || t[i] == '[') {
    int depth = 0;
    for (size_t k = i; k < t.size();) {
      if (t[k] == '(') {
        k = skipString(k);
      } else if (t.compare(k, 2, "<<") == 0 || t.compare(k, 2, ">>") == 0) {
        depth += t[k] == '<' ? 1 : -1;
        k += 2;
      } else if (t[k] == '<') {
        k = t.find('>', k);
        k = k == std::string_view::npos ? t.size() : k + 1;
      } else {
        depth += t[k] == '[' ? 1 : t[k] == ']' ? -1 : 0;
        ++k;
      }
      if (depth == 0) return k;
    }
    return t.size();
  }
  if (t[i] == '(') return skipString(i);
  if (t[i] == '<') {
    size_t k = t.find('>', i);
    return k == std::string_view::npos ? t.size() : k + 1;
  }
  size_t end = t.find_first_of(" []<>()/", i + 1);
  if (end == std::string_view::npos) end = t.size();
  // "N G R" is one value.
  uint64_t n = 0;
  if (ParseUInt(t.substr(i, end - i), &n) && end < t.size()) {
    const size_t genEnd = t.find(' ', end + 1);
    uint64_t g = 0;
    if (genEnd != std::string_view::npos && ParseUInt(t.substr(end + 1, genEnd - end - 1), &g) &&
        t.compare(genEnd, 2, " R") == 0 && (genEnd + 2 == t.size() || t[genEnd + 2] == ' '))
      return genEnd + 2;
  }
  return end;
}

// The entries of a dictionary's text ("<< /A 1 /B [ 2 ] >>") but those the
// cross-reference stream sets itself.
std::string TrailerEntries(std::string_view dict, bool newID) {
  if (dict.size() < 4 || dict.substr(0, 2) != "<<" || dict.substr(dict.size() - 2) != ">>") Unexpected("trailer");
  std::string_view t = dict.substr(2, dict.size() - 4);
  static const char* const kOwn[] = {"/Size",        "/Type",   "/W",    "/Index",   "/Filter",
                                     "/DecodeParms", "/Length", "/Prev", "/XRefStm", "/Encrypt"};
  std::string kept;
  size_t i = 0;
  while (true) {
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size()) break;
    if (t[i] != '/') Unexpected("trailer key");
    const size_t keyEnd = SkipValue(t, i);
    std::string_view key = t.substr(i, keyEnd - i);
    size_t v = keyEnd;
    while (v < t.size() && t[v] == ' ') ++v;
    if (v >= t.size()) Unexpected("trailer value");
    const size_t valueEnd = SkipValue(t, v);
    if (std::none_of(std::begin(kOwn), std::end(kOwn), [&](const char* k) { return key == k; }) &&
        !(newID && key == "/ID")) {
      kept += ' ';
      kept.append(t.substr(i, valueEnd - i));
    }
    i = valueEnd;
  }
  return kept;
}

int BytesFor(uint64_t v) {
  int n = 1;
  while (v >>= 8) ++n;
  return n;
}

}  // namespace

struct ObjectStreamPacker::State {
  enum Phase { kHeader, kObject, kStreamData, kStreamEnd, kTail } phase = kHeader;
  Pipeline* next;
  std::string buf;  // bytes not yet taken, from pos
  size_t pos = 0;
  // Process goes on once a newline comes, or once buf holds waitBytes: the
  // writer passes on a token at a time, and a long line is read once.
  bool waitLine = false;
  size_t waitBytes = 0;
  uint64_t out = 0;  // bytes passed on
  uint64_t streamLeft = 0;
  struct Entry {
    uint8_t type = 0;  // 0 free, 1 at an offset, 2 in an object stream
    uint64_t a = 0;    // offset, or the object stream's number
    uint64_t b = 0;    // generation, or the index in the object stream
  };
  std::vector<Entry> xref;
  std::vector<uint64_t> heldNums;
  std::string held;            // the held objects' text, one after another
  std::vector<size_t> heldAt;  // where each starts in held
  bool derive = false;         // the /ID from md5 of the text and each stream's crc
  md5_ctx md5{};
  uint32_t crc = 0;
  bool inData = false;

  void Put(std::string_view s) {
    if (derive) {
      if (inData)
        crc = libdeflate_crc32(crc, s.data(), s.size());
      else
        md5_update(&md5, s.size(), reinterpret_cast<const uint8_t*>(s.data()));
    }
    next->write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    out += s.size();
  }
  // A stream's data begins or ends: what the ID takes of it is its checksum.
  void Data(bool begins) {
    inData = begins;
    if (!derive) return;
    if (begins) {
      crc = 0;
      return;
    }
    const uint8_t b[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc};
    md5_update(&md5, sizeof b, b);
  }
  Entry& At(uint64_t num) {
    if (num > (1u << 30)) Unexpected("object number");
    if (xref.size() <= num) xref.resize(num + 1);
    return xref[num];
  }
  // The line that starts at from (without its newline), if whole.
  bool Line(std::string_view* line, size_t from) const {
    const size_t nl = buf.find('\n', from);
    if (nl == std::string::npos) return false;
    *line = std::string_view(buf).substr(from, nl - from);
    return true;
  }
  void Take(size_t n) { pos += n; }
  size_t Available() const { return buf.size() - pos; }

  bool Wait() {
    waitLine = true;
    return false;
  }
  bool WaitFor(size_t bytes) {
    waitBytes = bytes;
    return false;
  }

  void Process() {
    if (pos > 0) {
      buf.erase(0, pos);
      pos = 0;
    }
    while (Step()) {
    }
  }

  bool Step() {
    std::string_view line;
    switch (phase) {
      case kHeader:
        if (!Line(&line, pos)) return Wait();
        {
          uint64_t n = 0, g = 0;
          if (ParseObjectLine(line, &n, &g)) {
            phase = kObject;
            break;
          }
        }
        Put(std::string_view(buf).substr(pos, line.size() + 1));
        Take(line.size() + 1);
        break;
      case kObject: {
        if (!Line(&line, pos)) return Wait();
        if (line == "xref") {
          phase = kTail;
          return false;
        }
        uint64_t num = 0, gen = 0;
        if (!ParseObjectLine(line, &num, &gen)) Unexpected("object line");
        const size_t bodyFrom = pos + line.size() + 1;
        std::string_view body;
        if (!Line(&body, bodyFrom)) return Wait();
        const size_t after = bodyFrom + body.size() + 1;
        if (buf.size() < after + 7) return WaitFor(after + 7);
        std::string_view head = std::string_view(buf).substr(pos, after - pos);
        if (buf.compare(after, 7, "endobj\n") == 0) {
          if (gen != 0) {  // an object stream holds generation 0 only
            At(num) = {1, out, gen};
            Put(head);
            Put("endobj\n");
          } else {
            At(num) = {2, 0, 0};
            heldNums.push_back(num);
            heldAt.push_back(held.size());
            held.append(body);
          }
          Take(after + 7 - pos);
        } else if (buf.compare(after, 7, "stream\n") == 0) {
          // "... /Length N >>" or "... /Length N /Filter /FlateDecode >>"
          std::string_view d = body;
          const std::string_view filter = " /Filter /FlateDecode >>";
          if (d.size() > filter.size() && d.substr(d.size() - filter.size()) == filter)
            d.remove_suffix(filter.size());
          else if (d.size() > 3 && d.substr(d.size() - 3) == " >>")
            d.remove_suffix(3);
          else
            Unexpected("stream dictionary");
          const size_t at = d.rfind(" /Length ");
          if (at == std::string_view::npos || !ParseUInt(d.substr(at + 9), &streamLeft)) Unexpected("stream length");
          At(num) = {1, out, gen};
          Put(head);
          Put("stream\n");
          Take(after + 7 - pos);
          phase = kStreamData;
          Data(true);
        } else {
          Unexpected("end of object");
        }
        break;
      }
      case kStreamData: {
        const size_t n = (size_t)std::min<uint64_t>(streamLeft, Available());
        if (n > 0) Put(std::string_view(buf).substr(pos, n));
        Take(n);
        streamLeft -= n;
        if (streamLeft > 0) return false;
        phase = kStreamEnd;
        Data(false);
        break;
      }
      case kStreamEnd: {
        const std::string_view end = "endstream\nendobj\n";
        if (Available() < end.size()) return WaitFor(pos + end.size());
        if (buf.compare(pos, end.size(), end) != 0) Unexpected("end of stream");
        Put(end);
        Take(end.size());
        phase = kObject;
        break;
      }
      case kTail:
        return false;
    }
    return true;
  }
};

ObjectStreamPacker::ObjectStreamPacker(Pipeline* next)
    : Pipeline("object streams", next), s_(std::make_unique<State>()) {
  s_->next = next;
}

ObjectStreamPacker::~ObjectStreamPacker() = default;

void ObjectStreamPacker::write(const unsigned char* data, size_t len) {
  State& s = *s_;
  // A stream's data passes straight on.
  if (s.phase == State::kStreamData && s.Available() == 0) {
    const size_t n = (size_t)std::min<uint64_t>(s.streamLeft, len);
    s.Put(std::string_view(reinterpret_cast<const char*>(data), n));
    s.streamLeft -= n;
    data += n;
    len -= n;
    if (s.streamLeft == 0) {
      s.phase = State::kStreamEnd;
      s.Data(false);
    }
  }
  s.buf.append(reinterpret_cast<const char*>(data), len);
  if (s.phase == State::kTail) return;
  if (s.waitLine && !std::memchr(data, '\n', len)) return;
  if (s.buf.size() < s.waitBytes) return;
  s.waitLine = false;
  s.waitBytes = 0;
  s.Process();
}

void ObjectStreamPacker::DeriveID() {
  s_->derive = true;
  md5_init(&s_->md5);
}

void ObjectStreamPacker::End() {
  State& s = *s_;
  if (s.phase != State::kTail) Unexpected("end of the objects");
  std::string_view tail = std::string_view(s.buf).substr(s.pos);
  uint64_t size = 0;
  {
    const size_t from = tail.find('\n') + 1;  // after "xref"
    const size_t nl = tail.find('\n', from);
    std::string_view first = tail.substr(from, nl - from);  // "0 N"
    if (first.size() < 3 || first.substr(0, 2) != "0 " || !ParseUInt(first.substr(2), &size)) Unexpected("xref");
  }
  const size_t trailerAt = tail.find("\ntrailer <<");
  const size_t trailerEnd = tail.find("\nstartxref", trailerAt == std::string_view::npos ? 0 : trailerAt);
  if (trailerAt == std::string_view::npos || trailerEnd == std::string_view::npos) Unexpected("trailer");
  std::string entries = TrailerEntries(tail.substr(trailerAt + 9, trailerEnd - trailerAt - 9), s.derive);
  if (s.xref.size() > size) Unexpected("object count");
  s.xref.resize(size);

  // The held objects, a hundred to a stream, numbered after the writer's.
  FlateEncoder packer(kPackLevel);
  uint64_t number = size;
  for (size_t first = 0; first < s.heldNums.size(); first += kPerStream, ++number) {
    const size_t last = std::min(first + kPerStream, s.heldNums.size());
    std::string offsets, objects;
    for (size_t i = first; i < last; ++i) {
      const size_t from = s.heldAt[i];
      const size_t to = i + 1 < s.heldAt.size() ? s.heldAt[i + 1] : s.held.size();
      if (i > first) objects += '\n';
      offsets += std::to_string(s.heldNums[i]) + " " + std::to_string(objects.size()) + " ";
      objects.append(s.held, from, to - from);
      s.xref[s.heldNums[i]] = {2, number, i - first};
    }
    offsets.back() = '\n';
    const std::string z = packer.Encode(offsets + objects);
    s.At(number) = {1, s.out, 0};
    s.Put(std::to_string(number) + " 0 obj\n<< /Type /ObjStm /Filter /FlateDecode /First " +
          std::to_string(offsets.size()) + " /Length " + std::to_string(z.size()) + " /N " +
          std::to_string(last - first) + " >>\nstream\n");
    s.Put(z);
    s.Put("\nendstream\nendobj\n");
  }
  std::string().swap(s.held);

  // The cross-reference stream, its rows told apart from the row above
  // (PNG's Up), as qpdf writes its own.
  const uint64_t self = number, at = s.out;
  s.At(self) = {1, at, 0};
  uint64_t maxA = 0, maxB = 0;
  for (const State::Entry& e : s.xref) {
    maxA = std::max(maxA, e.a);
    maxB = std::max(maxB, e.b);
  }
  const int w2 = BytesFor(maxA), w3 = BytesFor(maxB), row = 1 + w2 + w3;
  std::string rows;
  rows.reserve(s.xref.size() * (size_t)(row + 1));
  std::vector<uint8_t> prev((size_t)row, 0), cur((size_t)row);
  for (const State::Entry& e : s.xref) {
    cur[0] = e.type;
    for (int k = 0; k < w2; ++k) cur[(size_t)(1 + k)] = (uint8_t)(e.a >> (8 * (w2 - 1 - k)));
    for (int k = 0; k < w3; ++k) cur[(size_t)(1 + w2 + k)] = (uint8_t)(e.b >> (8 * (w3 - 1 - k)));
    rows += '\2';
    for (int k = 0; k < row; ++k) rows += (char)(uint8_t)(cur[(size_t)k] - prev[(size_t)k]);
    prev.swap(cur);
  }
  if (s.derive) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&s.md5, sizeof digest, digest);
    const std::string hex = QUtil::hex_encode(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
    entries += " /ID [<" + hex + "><" + hex + ">]";
  }
  const std::string z = packer.Encode(rows);
  s.Put(std::to_string(self) + " 0 obj\n<<" + entries + " /Type /XRef /Size " + std::to_string(s.xref.size()) +
        " /W [ 1 " + std::to_string(w2) + " " + std::to_string(w3) + " ] /DecodeParms << /Columns " +
        std::to_string(row) + " /Predictor 12 >> /Filter /FlateDecode /Length " + std::to_string(z.size()) +
        " >>\nstream\n");
  s.Put(z);
  s.Put("\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
  s.next->finish();
}

}  // namespace hostpdf

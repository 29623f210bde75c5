// The viewer's protocol without its sockets: what a message from the page
// may hold, how paths and names travel, the run's token and how a request's
// query carries it. Pure functions, tested without a server.
#include "viewer/ViewerProtocol.h"

#include <sys/random.h>

#include <cctype>
#include <map>
#include <vector>

using json = nlohmann::json;

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t i) {
  // Reads s[k] as an unsigned byte, so the comparisons below see 0x80..0xFF rather than negative
  // chars.
  const auto b = [&](size_t k) { return (unsigned char)s[k]; };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  // Lead bytes C0, C1 and F5..FF give 0: the first two could only start overlong forms, and the
  // rest would be above U+10FFFF.
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (!n || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // E0 followed by a byte below A0 would encode a code point that fits in fewer bytes; ED followed
  // by A0 or above would encode U+D800..U+DFFF.
  if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;  // overlong, surrogate
  // F0 followed by a byte below 90 is overlong; F4 followed by 90 or above would exceed U+10FFFF.
  if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
  return n;
}

// %XX sequences back into bytes; a broken one stays as it is.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      // Maps a hex digit of either case to 0..15, or gives -1. OR-ing with 32 folds 'A'..'F' onto
      // 'a'..'f'.
      return c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1;
    };
    // Needs two hex digits after the '%'. Example: "a%4" and "%zz" pass through unchanged, while
    // "%2F" becomes "/".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += (char)(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      // A '+' decodes to a space, as in form-encoded queries.
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// True only when the key holds an integer within [lo, hi]. A missing key, a float or a string
// gives false.
bool IsInt(const json& m, const char* key, int64_t lo, int64_t hi) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number_integer()) return false;
  const int64_t v = it->get<int64_t>();
  return v >= lo && v <= hi;
}

// True only when the key holds a string of at most maxBytes bytes, measured in UTF-8 bytes rather
// than characters.
bool IsText(const json& m, const char* key, size_t maxBytes) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() && it->get_ref<const std::string&>().size() <= maxBytes;
}

}  // namespace

// Equal texts, in a time that does not tell where they differ.
bool ViewerSameSecret(const std::string& a, const std::string& b) {
  // Texts of different lengths return at once, so the timing shows only the length. Otherwise
  // every byte pair is XOR-ed into d.
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= (unsigned char)(a[i] ^ b[i]);
  return d == 0;
}

// The value of ?token= in a query, or empty.
std::string ViewerQueryToken(const std::string& query) {
  // Walks the '&'-separated fields. Example: "a=1&token=ab" skips "a=1" and returns "ab".
  // "xtoken=ab" does not match, because a match must start at the field's first byte. The loop
  // ends once at passes the end.
  for (size_t at = 0; at <= query.size();) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, 6, "token=") == 0) return query.substr(at + 6, end - at - 6);
    at = end + 1;
  }
  return "";
}

// The value of a query's field, decoded; empty when absent.
std::string ViewerQueryValue(const std::string& query, const std::string& field) {
  // Works like ViewerQueryToken, except that the field name is given and only the value is
  // decoded. "name" therefore does not match "filename=x".
  for (size_t at = 0; at <= query.size();) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, field.size() + 1, field + "=") == 0)
      return PercentDecoded(query.substr(at + field.size() + 1, end - at - field.size() - 1));
    at = end + 1;
  }
  return "";
}

std::string ViewerUploadName(const std::string& given) {
  // Only what follows the last '/' or '\' is kept, so "C:\docs\a.pdf" and "../a.pdf" both become
  // "a.pdf".
  const size_t slash = given.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
  std::string name;
  for (size_t at = 0; at < last.size();) {
    // A byte that starts no valid sequence becomes '_' and is passed over alone. Valid multi-byte
    // characters are copied whole.
    const size_t n = Utf8Length(last, at);
    if (n == 0) {
      name += '_';
      ++at;
      continue;
    }
    const auto b = (unsigned char)last[at];
    // ASCII control characters and DEL become '_'.
    if (n == 1 && (b < 0x20 || b == 0x7F))
      name += '_';
    else
      name.append(last, at, n);
    at += n;
  }
  // No hidden file, and no "." or "..".
  const size_t start = name.find_first_not_of(". ");
  // Example: "..report.pdf" becomes "report.pdf". A name made only of dots and spaces becomes
  // empty.
  name = start == std::string::npos ? "" : name.substr(start);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string lower = name;
  for (char& c : lower) c = (char)std::tolower((unsigned char)c);
  // The suffix test is case-blind, and the person's own spelling of it (".PDF") is kept in the
  // result. "x.pdf" counts, but a bare ".pdf" has already lost its dot and does not.
  const bool pdf = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".pdf") == 0;
  if (!pdf && name.empty()) name = "Dropped";
  // Example: "notes.txt" is not a PDF, so its stem is the whole name and ".pdf" is appended:
  // "notes.txt.pdf".
  std::string stem = pdf ? name.substr(0, name.size() - 4) : name;
  // At most 200 bytes in all, cut between characters.
  size_t keep = 0;
  for (size_t at = 0; at < stem.size();) {
    const size_t n = Utf8Length(stem, at);
    // The stem holds only valid UTF-8 by now, so each step moves forward. The cut at 196 bytes
    // leaves room for the 4-byte extension within 200.
    if (at + n > 196) break;
    at += n;
    keep = at;
  }
  stem.resize(keep);
  if (stem.empty()) stem = "Dropped";
  // An empty name ends as "Dropped.pdf". A long name keeps its first whole characters up to 196
  // bytes.
  return stem + (pdf ? name.substr(name.size() - 4) : std::string(".pdf"));
}

std::string ViewerCheckMessage(const json& m) {
  if (!m.is_object()) return "not a JSON object";
  if (!IsText(m, "kind", 32)) return "no kind";
  const std::string& kind = m["kind"].get_ref<const std::string&>();
  // Every field a kind takes, with its range; nothing else may come along.
  struct SField {
    const char* name;
    char type;  // 'i' integer, 's' text
    int64_t lo, hi;
    bool optional;
  };
  // The coordinate bound is 1<<20 = 1048576 in either direction.
  constexpr int64_t kCoord = 1 << 20;
  constexpr int64_t kId = (int64_t)1 << 53;
  static const std::map<std::string, std::vector<SField>> kKinds = {
      {"hello", {}},
      {"take", {}},
      {"mouse",
       {{"type", 's', 0, 4, false},
        {"x", 'i', -kCoord, kCoord, false},
        {"y", 'i', -kCoord, kCoord, false},
        {"clicks", 'i', 1, 3, true},
        {"mods", 'i', 0, 15, true},
        {"upX", 'i', -kCoord, kCoord, true},
        {"upY", 'i', -kCoord, kCoord, true}}},
      {"key", {{"char", 'i', 1, 0x10FFFF, false}, {"mods", 'i', 0, 15, true}}},
      {"menu", {{"item", 's', 0, 200, false}}},
      {"tool", {{"button", 's', 0, 200, false}}},
      {"page", {{"doc", 'i', 0, kId, false}, {"page", 'i', 0, 10000000, false}}},
      {"activate", {{"doc", 'i', 0, kId, false}}},
      {"frame",
       {{"doc", 'i', 0, kId, false},
        {"x", 'i', -kCoord, kCoord, false},
        {"y", 'i', -kCoord, kCoord, false},
        {"width", 'i', 1, 16384, false},
        {"height", 'i', 1, 16384, false}}},
      {"needDoc", {{"doc", 'i', 0, kId, false}}},
      {"close", {{"doc", 'i', 0, kId, false}}},
      {"list", {{"dir", 's', 0, 4096, false}}},
      {"open", {{"path", 's', 0, 4096, false}}},
      {"choose", {{"chooser", 'i', 1, kId, false}, {"path", 's', 0, 4096, true}, {"replace", 'i', 0, 1, true}}},
      {"saveAs", {{"doc", 'i', 0, kId, false}, {"path", 's', 0, 4096, false}}},
      {"quit", {}},
      {"screen", {{"width", 'i', 320, 16384, false}, {"height", 'i', 200, 16384, false}}},
  };
  auto k = kKinds.find(kind);
  if (k == kKinds.end()) return "unknown kind " + kind;
  // Each declared field must be present unless optional, and must be of its type and within its
  // range. For text, hi is the byte limit.
  for (const SField& f : k->second) {
    if (!m.contains(f.name)) {
      if (f.optional) continue;
      return kind + ": " + f.name + " is missing";
    }
    const bool ok = f.type == 'i' ? IsInt(m, f.name, f.lo, f.hi) : IsText(m, f.name, (size_t)f.hi);
    if (!ok) return kind + ": " + f.name + " is not " + (f.type == 'i' ? "a whole number in range" : "text");
  }
  // Any key besides "kind" that the kind does not declare refuses the message, so an extra field
  // never reaches the plug-in.
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (it.key() == "kind") continue;
    bool known = false;
    for (const SField& f : k->second) known = known || it.key() == f.name;
    if (!known) return kind + ": unknown field " + it.key();
  }
  // "type" is at most 4 bytes by the table; only "down" and "up" are taken.
  if (kind == "mouse") {
    const std::string& t = m["type"].get_ref<const std::string&>();
    if (t != "down" && t != "up") return "mouse: type is down or up";
  }
  return "";
}

std::string ViewerPathToPage(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = Utf8Length(bytes, i);
    // U+F780..U+F7FF are EF 9E 80..EF 9F BF: held by a name, they go as bytes too.
    if (n == 3 && (unsigned char)bytes[i] == 0xEF && ((unsigned char)bytes[i + 1] & 0xFE) == 0x9E) n = 0;
    if (n) {
      out.append(bytes, i, n);
      i += n;
      continue;
    }
    // Reached for an invalid byte, or for the 0xEF lead byte of U+F780..U+F7FF. Example: byte 0x80
    // gives U+F780 = EF 9E 80, and byte 0xFF gives U+F7FF = EF 9F BF. An ASCII byte never gets
    // here, because it always has length 1.
    const unsigned cp = 0xF700u + (unsigned char)bytes[i];
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
    ++i;
  }
  return out;
}

std::string ViewerPathFromPage(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    // Matches EF 9E xx or EF 9F xx with a continuation byte, which are exactly U+F780..U+F7FF.
    // Anything else is copied byte for byte.
    if (c == 0xEF && i + 2 < text.size() && ((unsigned char)text[i + 1] & 0xFE) == 0x9E &&
        ((unsigned char)text[i + 2] & 0xC0) == 0x80) {
      const unsigned cp =
          ((c & 0x0Fu) << 12) | (((unsigned char)text[i + 1] & 0x3Fu) << 6) | ((unsigned char)text[i + 2] & 0x3Fu);
      // Subtracting 0xF700 recovers the byte 0x80..0xFF. U+F7EF, for example, gives back the 0xEF
      // that ViewerPathToPage encoded.
      out += (char)(cp - 0xF700u);
      i += 3;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string ViewerMakeToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop repeats until all 16 are filled.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) continue;  // interrupted: the kernel's pool is always there after boot
    got += (size_t)n;
  }
  // Each of the 16 bytes becomes two lowercase hex digits, high nibble first, giving 32
  // characters.
  static const char* const kHex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool ViewerHostGood(const std::string& host, uint16_t port) {
  const std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "[::1]:" + p || host == "localhost:" + p;
}

SViewerVerdict ViewerAdmit(const SViewerRequest& r, uint16_t port, const std::string& token) {
  SViewerVerdict v;
  // Returns a copy of v with the refusal filled in, so byToken as computed so far still travels
  // with the refusal.
  const auto refuse = [&v](int status, std::string logged, std::string body) {
    v.status = status;
    v.logged = std::move(logged);
    v.body = std::move(body);
    return v;
  };
  static const char kNoToken[] = "forbidden: open the address kvhost printed when it started\n";
  // Two Host fields name no one host: the first is not taken for it.
  if (r.hosts > 1) return refuse(400, "a request with more than one Host", "bad request: more than one Host\n");
  if (!ViewerHostGood(r.host, port)) return refuse(421, "a request for Host " + r.host, "misdirected request\n");
  // Computed only after both Host checks pass, so byToken is never set for a foreign Host.
  v.byToken = ViewerSameSecret(ViewerQueryToken(r.query), token);
  const bool ownOrigin = r.origin == "http://" + r.host;
  switch (r.ask) {
    case kViewerAskUpload:
      if (!v.byToken) return refuse(403, "an upload without the token", kNoToken);
      if (!ownOrigin) return refuse(403, "an upload from Origin " + r.origin, "forbidden origin\n");
      return v;
    case kViewerAskSocket:
      if (!v.byToken) return refuse(403, "a request for " + r.path + " without the token", kNoToken);
      if (r.path != "/ws" || !ownOrigin)
        return refuse(403, "a WebSocket from Origin " + r.origin, "forbidden origin\n");
      return v;
    case kViewerAskOther:
      break;
  }
  // An empty logged text means this refusal is answered but not written to the log.
  if (!r.getOrHead) return refuse(405, "", "GET only\n");
  // The page's own files pass without the token. Everything else, /alive included, needs it.
  if (!r.pageFile && !v.byToken) return refuse(403, "a request for " + r.path + " without the token", kNoToken);
  return v;
}

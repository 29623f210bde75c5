/*
 * Converts between UTF-8 and UTF-16 and builds immutable reference-counted strings on top of that.
 * DecodeStrict is the one validator: PfUTF8IsValid stops at its first failure, while PfUTF8Next
 * turns each failure into U+FFFD and a one-byte step, and the boundary, counting and cutting
 * helpers all walk with PfUTF8Next. Creation validates first, then NewString stores the UTF-8 and
 * derives the UTF-16 form once, so later queries only read the two stored copies. gLiveStrings
 * counts records from NewString to their last release.
 */
#include "platform/PfString.h"

#include "platform/PfInternal.h"

#include <algorithm>
#include <cstring>
#include <string>

// Both encodings are filled at creation and never changed afterwards; refs starts at 1.
struct PfStringRec {
  int32_t refs;
  std::string utf8;
  std::u16string utf16;
};

static int32_t gLiveStrings = 0;

namespace {

// Strict decoding: returns false on any malformed sequence.
bool DecodeStrict(const char* bytes, size_t length, size_t* pos, uint32_t* cp) {
  const uint8_t* s = (const uint8_t*)bytes;
  size_t i = *pos;
  // Reads bytes[*pos] without a check, so the caller must keep *pos below length.
  uint8_t c = s[i];
  if (c < 0x80) {
    *cp = c;
    *pos = i + 1;
    return true;
  }
  int need;
  uint32_t value, min;
  // Lead bytes C0 and C1 are left out because any two-byte form they start encodes a value below
  // 0x80.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    value = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    value = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    value = c & 0x07;
    min = 0x10000;
  } else {
    return false;
  }
  // The last continuation byte, at i + need, must lie inside the buffer.
  if (i + (size_t)need >= length) return false;
  for (int k = 1; k <= need; ++k) {
    uint8_t d = s[i + k];
    if ((d & 0xC0) != 0x80) return false;
    value = (value << 6) | (d & 0x3F);
  }
  // min rejects overlong forms (E0 80 80 builds 0, under 0x800) and F4 90 80 80 builds 0x110000,
  // over the limit. Example of a good one: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  *pos = i + need + 1;
  return true;
}

}  // namespace

bool PfUTF8IsValid(const char* bytes, size_t length) {
  size_t pos = 0;
  uint32_t cp;
  // An empty buffer counts as valid.
  while (pos < length) {
    if (!DecodeStrict(bytes, length, &pos, &cp)) return false;
  }
  return true;
}

uint32_t PfUTF8Next(const char* bytes, size_t length, size_t* pos) {
  uint32_t cp;
  // A failure advances a single byte, so a truncated E2 82 at the end decodes as two U+FFFD.
  if (DecodeStrict(bytes, length, pos, &cp)) return cp;
  *pos += 1;
  return 0xFFFD;
}

int32_t PfUTF8Encode(uint32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = (char)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (char)(0xC0 | (cp >> 6));
    out[1] = (char)(0x80 | (cp & 0x3F));
    return 2;
  }
  // The surrogate test comes after the two-byte case because every surrogate is at least 0x800.
  // Example: U+20AC gives E2 82 AC.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp < 0x10000) {
    out[0] = (char)(0xE0 | (cp >> 12));
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x10FFFF) {
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
  }
  return 0;
}

size_t PfUTF8CountChars(const char* bytes, size_t length) {
  size_t pos = 0, n = 0;
  while (pos < length) {
    PfUTF8Next(bytes, length, &pos);
    ++n;
  }
  return n;
}

size_t PfUTF8FloorBoundary(const char* bytes, size_t length, size_t pos) {
  // Positions at or past the end map to length.
  if (pos >= length) return length;
  // Walk from the start so that malformed bytes count as characters of their own.
  size_t at = 0;
  while (at < length) {
    size_t next = at;
    PfUTF8Next(bytes, length, &next);
    // Returns the start of the character whose bytes cover pos: in 61 C3 A9 with pos 2, the walk
    // passes 0 and stops at 1.
    if (next > pos) return at;
    at = next;
  }
  return length;
}

size_t PfUTF8PrevBoundary(const char* bytes, size_t length, size_t pos) {
  if (pos == 0) return 0;
  if (pos > length) pos = length;
  // pos - 1 lies inside the previous character, and flooring it finds that character's start.
  return PfUTF8FloorBoundary(bytes, length, pos - 1);
}

size_t PfUTF8CutLength(const char* bytes, size_t length, size_t limit) {
  if (length <= limit) return length;
  // limit is a byte count, so its floor is the last boundary not past it: cutting 61 C3 A9 at 2
  // keeps 1 byte.
  return PfUTF8FloorBoundary(bytes, length, limit);
}

size_t PfUTF8ShownLength(const char* bytes, size_t length) {
  return length <= kPfShownWhole ? length : PfUTF8CutLength(bytes, length, kPfShownKept);
}

size_t PfUTF8CopyCut(char* buffer, size_t size, const char* text, size_t length) {
  if (!buffer || size == 0) return 0;
  // One byte is held back for the terminating NUL; a null text writes an empty string.
  size_t n = text ? PfUTF8CutLength(text, length, size - 1) : 0;
  // memmove lets buffer and text overlap.
  if (n) std::memmove(buffer, text, n);
  buffer[n] = 0;
  return n;
}

static PfStringRef NewString(std::string utf8) {
  PfStringRef s = new PfStringRec;
  s->refs = 1;
  s->utf8 = std::move(utf8);
  size_t pos = 0;
  // Both creators pass only well-formed UTF-8 here, so each step yields a real code point.
  while (pos < s->utf8.size()) {
    uint32_t cp = PfUTF8Next(s->utf8.data(), s->utf8.size(), &pos);
    // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // D83D then DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      s->utf16.push_back((char16_t)(0xD800 + (cp >> 10)));
      s->utf16.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
      s->utf16.push_back((char16_t)cp);
    }
  }
  ++gLiveStrings;
  return s;
}

PfStringRef PfStringCreateWithUTF8(const char* bytes, int32_t length) {
  if (!bytes) return nullptr;
  size_t n = length < 0 ? std::strlen(bytes) : (size_t)length;
  if (!PfUTF8IsValid(bytes, n)) return nullptr;
  return NewString(std::string(bytes, n));
}

PfStringRef PfStringCreateWithUTF16(const uint16_t* units, int32_t count) {
  if (!units) return nullptr;
  size_t n = 0;
  if (count < 0) {
    while (units[n]) ++n;
  } else {
    n = (size_t)count;
  }
  std::string utf8;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate must be followed by a low one; D83D DE00 combines to 0x10000 + 0xF400 +
      // 0x200 = U+1F600.
      if (i + 1 >= n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return nullptr;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      // A low surrogate with no high one before it is refused.
      return nullptr;
    }
    char buf[4];
    // cp is never a surrogate here and at most 0x10FFFF, so k is always 1 to 4.
    int32_t k = PfUTF8Encode(cp, buf);
    utf8.append(buf, (size_t)k);
  }
  return NewString(std::move(utf8));
}

PfStringRef PfStringRetain(PfStringRef s) {
  if (s) ++s->refs;
  return s;
}

void PfStringRelease(PfStringRef s) {
  if (s && --s->refs == 0) {
    --gLiveStrings;
    delete s;
  }
}

const char* PfStringGetUTF8(PfStringRef s) { return s ? s->utf8.c_str() : ""; }
int32_t PfStringGetUTF8Length(PfStringRef s) { return s ? (int32_t)s->utf8.size() : 0; }
int32_t PfStringGetLength(PfStringRef s) { return s ? (int32_t)s->utf16.size() : 0; }

int32_t PfStringGetUTF16(PfStringRef s, uint16_t* out, int32_t max) {
  if (!s || !out || max <= 0) return 0;
  int32_t n = std::min<int32_t>(max, (int32_t)s->utf16.size());
  for (int32_t i = 0; i < n; ++i) out[i] = s->utf16[(size_t)i];
  return n;
}

int32_t PfStringCopyUTF8(PfStringRef s, char* buffer, int32_t size) {
  if (size <= 0 || !buffer) return 0;
  // A null string still leaves an empty, terminated buffer.
  if (!s) {
    buffer[0] = 0;
    return 0;
  }
  return (int32_t)PfUTF8CopyCut(buffer, (size_t)size, s->utf8.data(), s->utf8.size());
}

int32_t PfStringLiveCount() { return gLiveStrings; }

std::string PfCleanUTF8(const char* text, size_t length) {
  if (!text) return std::string();
  // Valid input is copied whole; otherwise each bad byte becomes U+FFFD, three bytes in the
  // output.
  if (PfUTF8IsValid(text, length)) return std::string(text, length);
  std::string out;
  size_t pos = 0;
  while (pos < length) {
    char buf[4];
    // PfUTF8Next returns only scalar values, so the encode never yields 0 bytes here.
    out.append(buf, (size_t)PfUTF8Encode(PfUTF8Next(text, length, &pos), buf));
  }
  return out;
}

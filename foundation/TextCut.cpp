/*
 * Wraps the platform's UTF-8 cutting routines with null and zero-size checks. ShownValueUTF8
 * returns a value whole when the platform's shown length covers it; otherwise it formats the kept
 * prefix and the full byte count through message key util.value.cut into a 200-byte buffer.
 */
#include "foundation/TextCut.h"

#include <cstring>

#include "foundation/MessageFormat.h"
#include "platform/PfString.h"

size_t CutLengthUTF8(const char* text, size_t length, size_t limit) {
  if (!text) return 0;
  return PfUTF8CutLength(text, length, limit);
}

void CutUTF8(std::string& text, size_t limit) { text.resize(CutLengthUTF8(text.data(), text.size(), limit)); }

size_t CopyCutUTF8(char* buffer, size_t size, const char* text) {
  if (!buffer || size == 0) return 0;
  return PfUTF8CopyCut(buffer, size, text, text ? std::strlen(text) : 0);
}

std::string ShownValueUTF8(const std::string& text) {
  const size_t keep = PfUTF8ShownLength(text.data(), text.size());
  if (keep == text.size()) return text;
  std::string kept = text.substr(0, keep);
  char shown[200];
  FormatMessageByKeyUTF8(nullptr, "util.value.cut", "%s\xE2\x80\xA6 (%ld bytes in all)", shown, sizeof shown, "sl",
                         kept.c_str(), (long)text.size());
  return shown;
}

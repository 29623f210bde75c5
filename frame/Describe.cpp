/*
 * Builds the localised text pieces that describers put into a command's history: words for
 * enumerated values, a length in points, an entry that may be an integer or a page word, and the
 * one-line description of a page range. Enumerated words come from the message table through
 * WordOf. DescribeRange reads the range keys under "Source:Range:" and passes them to
 * DescribeRangeWithCustomData. That function turns the from, to, step and parity entries into
 * pieces, fills one range message with them and appends the result to the description cabinet.
 */
#include "frame/Describe.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Atom.h"
#include "foundation/CLocale.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "frame/FramePrivate.h"

using frame_detail::Msg;

namespace {

// Piece buffers hold from, to, step and parity texts and the one-integer pieces of IntPiece.
constexpr size_t kPieceSize = 100;  // at most 99 bytes of text
// Bounds both a whole range line and the adapted format built by StringFormatOf.
constexpr size_t kLineSize = 1000;

// Only indexes in [0, count) read keys. For example, edge 4 with count 4, or any negative value,
// gives the unknown word.
const char* WordOf(ASInt32 value, const char* const* keys, ASInt32 count) {
  return Msg(value >= 0 && value < count ? keys[value] : "common.unknownorbad");
}

// The format made to print a string where it prints its one integer: the
// first conversion ("%%" is none) is replaced whole, flags, width and length
// included, by "%s" (keeping a "n$" position). False when that conversion is
// not an integer one.
bool StringFormatOf(const char* format, char* out, size_t size) {
  // A null format becomes empty, which has no conversion, so the function returns false.
  std::string text = format ? format : "";
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    // "%%" is a literal percent: both characters are skipped and the search goes on after them.
    if (at + 1 < text.size() && text[at + 1] == '%') {
      at += 2;
      continue;
    }
    // The conversion is read as an optional "n$" position, then flags, then width and precision,
    // then length letters, then the type letter.
    size_t p = at + 1, digits = p;
    while (p < text.size() && std::isdigit((unsigned char)text[p])) ++p;
    // Digits count as a position only when a '$' follows them. The kept substring includes the
    // '$', as in "2$".
    std::string position = p > digits && p < text.size() && text[p] == '$' ? text.substr(digits, ++p - digits) : "";
    // Without a '$' the digits were a width, so parsing starts again just after the '%'.
    if (position.empty()) p = at + 1;
    while (p < text.size() && std::strchr("-+ #0'", text[p])) ++p;
    while (p < text.size() && (std::isdigit((unsigned char)text[p]) || text[p] == '.')) ++p;
    while (p < text.size() && std::strchr("hlLqjzt", text[p])) ++p;
    // Only the first real conversion is examined. If it is not d, i, u, o, x or X (for example
    // "%s" or "%f"), or the text ends inside it, the result is false and out is not written.
    if (p >= text.size() || !std::strchr("diuoxX", text[p])) return false;
    // Worked example: "Page %3d" has at = 5 and p stops on 'd' at 7, so "%3d" becomes "%s" and
    // gives "Page %s". Likewise "%2$-4ld" becomes "%2$s".
    text.replace(at, p + 1 - at, "%" + position + "s");
    std::snprintf(out, size, "%s", text.c_str());
    return true;
  }
  return false;
}

// The message's text formatted with one integer, into a piece.
void IntPiece(char* out, const char* key, ASInt32 value) {
  // The "d" type string passes the value as the message's one int argument, and kPieceSize bounds
  // the result.
  FormatMessageByKeyUTF8(nullptr, key, nullptr, out, kPieceSize, "d", (int)value);
}

}  // namespace

// Index 0 is top, 1 bottom, 2 left and 3 right.
const char* EdgeDescription(ASInt32 edge) {
  static const char* const keys[] = {"common.edge.topword", "common.edge.bottomword", "common.edge.leftword",
                                     "common.edge.rightword"};
  return WordOf(edge, keys, 4);
}

const char* DirectionDescription(ASInt32 direction) {
  static const char* const keys[] = {"common.direction.upword", "common.direction.downword",
                                     "common.direction.leftword", "common.direction.rightword"};
  return WordOf(direction, keys, 4);
}

const char* PageAlignDescription(ASInt32 alignment) {
  static const char* const keys[] = {"common.align.bottomleftwords",  "common.align.bottomcentrewords",
                                     "common.align.bottomrightwords", "common.align.topleftwords",
                                     "common.align.topcentre",        "common.align.toprightwords",
                                     "common.align.leftcentreword",   "common.align.rightcentrewords",
                                     "common.align.centrewords"};
  // Nine alignments, indexes 0 to 8. Index 8 is the centre.
  return WordOf(alignment, keys, 9);
}

const char* YesNoDescription(ASBool flag) { return Msg(flag ? "common.yesword" : "common.noword"); }

const char* PointsDescription(double points, char* out, size_t size) {
  // The number in the C locale: the lines are kept in the document's history.
  char number[64];
  // "%g" prints 0.5 or 12 without trailing zeros. Very large or very small values switch to
  // exponent form.
  CLocaleSnprintf(number, sizeof number, "%g", points);
  // Only exactly 1 or -1 takes the singular key. Values such as 0 and 0.5 take the plural.
  const bool one = points == 1.0 || points == -1.0;
  FormatMessageByKeyUTF8(nullptr, one ? "common.desc.point" : "common.desc.points", nullptr, out, size, "s", number);
  return out;
}

ASInt32 SPrintfUnboundedIntOrStringDecimalFormat(SKCab* cab, const char* key, ASInt32 defaultValue, char* out,
                                                  size_t size, const char* format) {
  // With no buffer nothing is written, and the length returned is 0.
  if (!out || size == 0) return 0;
  out[0] = 0;
  // Formats come from the message table: checked against what is passed.
  if (KCabGetType(cab, key) == kKCabTypeString) {
    // A format that does not take the value prints the value alone, never
    // the bare template.
    char adapted[kLineSize];
    // Example: format "Page %3d" with the string entry "last - 3" is adapted to "Page %s" and
    // prints "Page last - 3".
    const char* use = StringFormatOf(format, adapted, sizeof adapted) ? adapted : format;
    FormatMessageTextUTF8(out, size, use, "%s", nullptr, "s", KCabGetString(cab, key));
  } else {
    // Every other type, an absent key included, takes the integer path, with KCabGetInt given
    // defaultValue.
    FormatMessageTextUTF8(out, size, format, "%d", nullptr, "d", (int)KCabGetInt(cab, key, defaultValue));
  }
  // The length counts what is actually in out after any truncation, not the length the full text
  // would need.
  return (ASInt32)std::strlen(out);
}

void DescribeRangeWithCustomData(SKCab* description, SKCab* params, ASAtom evenOdd, ASAtom rangeType,
                                 const char* fromKey, const char* toKey, const char* forKey, const char* stepKey) {
  // Any other atom, such as the default Both, leaves both flags false and describes all pages.
  const bool odd = evenOdd == Atom("Odd"), even = evenOdd == Atom("Even");
  char line[kLineSize];
  // Whole document and current page each use one fixed message per parity, with no numbers in it.
  if (rangeType == Atom("AllDoc")) {
    std::snprintf(line, sizeof line, "%s", Msg(odd ? "imputil.3.a.1" : even ? "imputil.3.a.2" : "imputil.3.a.3"));
  } else if (rangeType == Atom("CurrentPage")) {
    std::snprintf(line, sizeof line, "%s", Msg(odd ? "imputil.3.a.4" : even ? "imputil.3.a.5" : "imputil.3.a.6"));
  } else if (rangeType == Atom("SubDoc")) {
    // Step and parity start empty, so the range message gets empty strings for them when there is
    // no step and no parity.
    char from[kPieceSize], to[kPieceSize], step[kPieceSize] = "", parity[kPieceSize] = "";
    ASInt32 fromType = KCabGetType(params, fromKey);
    // From is described from the entry only when it is an int or a string. Otherwise, absent or of
    // another type, the generic start text is used.
    if (fromType == kKCabTypeInt || fromType == kKCabTypeString) {
      // A page word ("last - 3") is described as written, as "To" is.
      SPrintfUnboundedIntOrStringDecimalFormat(params, fromKey, 1, from, sizeof from, Msg("imputil.3.a.8"));
    } else {
      std::snprintf(from, sizeof from, "%s", Msg("imputil.3.a.7"));
    }
    ASInt32 toType = KCabGetType(params, toKey);
    // To takes precedence over For. A For count is used only when To is neither an int nor a
    // string. For example, For = 1 picks the one-page key and For = 5 the plural key.
    if (toType == kKCabTypeInt || toType == kKCabTypeString) {
      SPrintfUnboundedIntOrStringDecimalFormat(params, toKey, 1, to, sizeof to, Msg("imputil.3.a.11"));
    } else if (KCabGetType(params, forKey) == kKCabTypeInt) {
      const ASInt32 count = KCabGetInt(params, forKey, 0);
      IntPiece(to, count == 1 ? "imputil.3.a.foronepage" : "imputil.3.a.10", count);
    } else {
      std::snprintf(to, sizeof to, "%s", Msg("imputil.3.a.9"));
    }
    // A step of 1 is the default and is left out. Step = 2 adds a step piece formatted with 2.
    if (KCabGetType(params, stepKey) == kKCabTypeInt && KCabGetInt(params, stepKey, 1) != 1) {
      IntPiece(step, "imputil.3.a.12", KCabGetInt(params, stepKey, 1));
    }
    if (odd) std::snprintf(parity, sizeof parity, "%s", Msg("imputil.3.a.13"));
    else if (even) std::snprintf(parity, sizeof parity, "%s", Msg("imputil.3.a.14"));
    // The four pieces fill the range message in the order from, to, step, parity.
    FormatMessageByKeyUTF8(nullptr, "imputil.3.a.15", nullptr, line, sizeof line, "ssss", from, to, step, parity);
  } else {
    // Any range type other than AllDoc, CurrentPage and SubDoc gets one generic line.
    std::snprintf(line, sizeof line, "%s", Msg("imputil.3.a.16"));
  }
  KCabPutStringCopy(description, "", line);
}

void DescribeRange(SKCab* description, SKCab* params) {
  // The defaults Both and AllDoc mean that params with no range keys describe the whole document.
  DescribeRangeWithCustomData(description, params, KCabGetAtom(params, "Source:Range:EvenOdd", Atom("Both")),
                              KCabGetAtom(params, "Source:Range:RangeType", Atom("AllDoc")), "Source:Range:From",
                              "Source:Range:To", "Source:Range:For", "Source:Range:Step");
}

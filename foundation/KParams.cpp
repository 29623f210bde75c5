/*
 * Checks a command's parameter cabinet against a table of definitions and either writes one reason
 * for refusal into the caller's buffer or warns through WarnMessageUTF8. KParamCheck first warns
 * of unknown top-level keys (run mode only), then passes each definition, in table order, through
 * CheckValue, then tests required keys and finally the table's crossCheck. In run mode some checks
 * also rewrite values in place (whole numbers to reals, unsigned to signed) so that the readers
 * find the type they take. The unread rules, conditions on a mode key, feed both KParamWarnUnread,
 * which warns after settings are merged, and KParamCheckTyped, which refuses command-line keys
 * that would go unread. Every message is looked up in the system message table by key, with
 * built-in English used when the table lacks it.
 */
#include "foundation/KParams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "foundation/Alerts.h"
#include "foundation/CLocale.h"
#include "foundation/KCab.h"
#include "foundation/KCabPersist.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/RunCab.h"
#include "foundation/TextCut.h"
#include "host/ASNearest.h"

namespace {

// The table's text of key, else the built-in one.
const char* Text(const char* key, const char* fallback) {
  // Looks the key up twice: once to know it exists, once to fetch it, so an absent key yields the
  // fallback and never a null.
  return KnownMessageInTableByKey(gSystemMessageTable, key) ? GetMessageFromTableByKey(gSystemMessageTable, key)
                                                            : fallback;
}

bool AllDigits(const char* p) {
  // An empty text has no digits, so "#" never matches an empty key and "E#" never matches "E"
  // alone.
  if (!*p) return false;
  for (; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool KeyMatches(const char* pattern, const char* key) {
  // Only these two pattern forms match more than themselves: "#" matches keys such as "12" and
  // "E#" matches keys such as "E12"; any other definition key, even one holding '#', needs an
  // exact, case-sensitive match.
  if (std::strcmp(pattern, "#") == 0) return AllDigits(key);
  if (std::strcmp(pattern, "E#") == 0) return key[0] == 'E' && AllDigits(key + 1);
  return std::strcmp(pattern, key) == 0;
}

// Any '#' makes a definition a pattern: KParamCheck then checks it against every matching key of
// the cabinet instead of under its own name, and UserKeys leaves it out of the hints.
bool IsPattern(const char* key) { return std::strchr(key, '#') != nullptr; }

// The top-level key a definition makes known ("Source" for "Source:Range:From").
std::string TopKey(const char* key) {
  // With no colon the whole key is its own top key.
  const char* colon = std::strchr(key, ':');
  return colon ? std::string(key, (size_t)(colon - key)) : std::string(key);
}

// Names the type actually found in the cabinet, for the kind refusal; the kinds it shares with
// KParamKindName use the same message keys so both read alike, while unsigned, null and binary
// have their own.
const char* FoundName(ASInt32 type) {
  switch (type) {
    case kKCabTypeBool:
      return Text("kparam.kind.bool", "true or false");
    case kKCabTypeInt:
      return Text("kparam.kind.int", "a whole number");
    case kKCabTypeUns:
      return Text("kparam.found.uns", "an unsigned whole number");
    case kKCabTypeAtom:
      return Text("kparam.kind.word", "a word");
    case kKCabTypeDouble:
      return Text("kparam.kind.number", "a number");
    case kKCabTypeString:
      return Text("kparam.kind.text", "text");
    case kKCabTypeCab:
      return Text("kparam.kind.cab", "a sub-cabinet");
    case kKCabTypeNull:
      return Text("kparam.found.null", "null");
    case kKCabTypeBinary:
      return Text("kparam.found.binary", "binary data");
    default:
      return Text("kparam.kind.any", "a value of the system");
  }
}

// The cabinet XML element a user writes for the kind.
const char* KindTag(EKParamKind kind) {
  // PageSize and Cab both fall to "<DICT>"; a page may be written either as a number or as a text
  // such as "last".
  switch (kind) {
    case kKParamBool:
      return "<B>";
    case kKParamInt:
      return "<I>";
    case kKParamNumber:
      return "<F>";
    case kKParamNumberList:
    case kKParamText:
      return "<S>";
    case kKParamWord:
      return "<A>";
    case kKParamPage:
      return "<I> or <S>";
    default:
      return "<DICT>";
  }
}

// Renders through KParamFormatNumber, so whole numbers show without decimals and others with six
// significant digits.
std::string Number(double v) {
  char text[64];
  KParamFormatNumber(v, text, sizeof text);
  return text;
}

// A value out of its range, with the digits it takes to see that it is: a
// length just past its limit is not shown as the limit itself.
std::string Outside(double v, double min, double max) {
  // Starts from the usual six-digit text, re-parses it, and while the parsed text still lies
  // inside the range prints one more significant digit, from 7 up to 17. Example, max 10 and v
  // 10.0000001: "10" is inside, %.7g and %.8g still give "10", %.9g gives "10.0000001", which lies
  // outside, so that is shown. NaN and infinities skip the loop.
  std::string text = Number(v);
  for (int digits = 7; digits <= 17 && std::isfinite(v); ++digits) {
    const double shown = CLocaleStrtod(text.c_str(), nullptr);
    if (shown < min || shown > max) break;
    char more[64];
    CLocaleSnprintf(more, sizeof more, "%.*g", digits, v);
    text = more;
  }
  return text;
}

// Empty for kinds that have no numeric range (see KParamFormatRange).
std::string Range(const SKParamDef* def) {
  char text[200];
  KParamFormatRange(def, text, sizeof text);
  return text;
}

// The definition's words joined by ", ", synonyms included.
std::string Words(const SKParamDef* def) {
  char text[1000];
  KParamFormatWords(def, text, sizeof text);
  return text;
}

// A message of the table, or its built-in text when the table has none.
template <typename... Args>
void Say(char* out, size_t size, const char* key, const char* fallback, const char* signature, Args... args) {
  // The signature names each argument's type in order, as the calls here use it: 's' for text, 'l'
  // for a long and 'd' for an int.
  FormatMessageByKeyUTF8(nullptr, key, fallback, out, size, signature, args...);
}

// State shared by all checks of one call: the mode decides whether values may be rewritten and
// warnings given; why always points at a writable buffer of size bytes, the caller's or an 8-byte
// scratch one.
struct SCheck {
  EKParamCheckMode mode;
  char* why;
  size_t size;
};

// Always returns false, so a check can be written as "type matches || KindRefused(...)".
bool KindRefused(SCheck& c, const char* key, const SKParamDef* def, ASInt32 found) {
  Say(c.why, c.size, "kparam.err.kind", "%s: %s (written %s) is needed, not %s.", "ssss", key,
      KParamKindName(def->kind), KindTag(def->kind), FoundName(found));
  return false;
}

// The page count a page text is read against before the document is known.
constexpr ASInt32 kKParamAnyPageCount = 999999;

// isfinite refuses NaN and infinities even when the bounds themselves are infinite.
bool InRange(const SKParamDef* def, double v) { return std::isfinite(v) && v >= def->min && v <= def->max; }

// Always returns false, like KindRefused, after saying the value with enough digits to show it is
// outside.
bool RangeRefused(SCheck& c, const char* key, const SKParamDef* def, double v) {
  Say(c.why, c.size, "kparam.err.range", "%s = %s is refused: it must be %s from %s.", "ssss", key,
      Outside(v, def->min, def->max).c_str(), KParamKindName(def->kind), Range(def).c_str());
  return false;
}

// Without a word list any atom is taken. A missing atom is compared as the empty word, and words
// match only exactly, letter case included.
bool CheckWord(SCheck& c, const SKParamDef* def, SKCab* params, const char* key) {
  if (!def->words) return true;
  const char* word = ASAtomGetString(KCabGetAtom(params, key, ASAtomNull));
  if (!word) word = "";
  for (const SKCabEnumWord* w = def->words; w->word; ++w)
    if (std::strcmp(w->word, word) == 0) return true;
  // Refusal happens only for definitions that ask for it; otherwise an unknown word is accepted in
  // every mode, with a warning only in run mode.
  if (def->flags & kKParamRefuseUnknownWord) {
    Say(c.why, c.size, "kparam.err.word", "%s = %s is refused: the words it takes are %s.", "sss", key,
        ShownValueUTF8(word).c_str(), Words(def).c_str());
    return false;
  }
  if (c.mode == kKParamCheckRun) {
    // The readers fall back to the list's default (stored files keep working),
    // or, without one, leave the value unused.
    char text[1200];
    // KParamDefaultWord gives the word whose value the list's terminator holds, the same default
    // WhenHolds reads.
    if (const char* fallback = KParamDefaultWord(def))
      Say(text, sizeof text, "kparam.warn.word", "%s = %s is not a word it takes (%s): %s is used instead.", "ssss",
          key, word, Words(def).c_str(), fallback);
    else
      Say(text, sizeof text, "kparam.warn.wordignored", "%s = %s is not a word it takes (%s): it is ignored.", "sss",
          key, word, Words(def).c_str());
    WarnMessageUTF8(text);
  }
  return true;
}

// Splits the text at blanks and parses each number in the C locale. The first entry that does not
// parse or lies outside the range refuses the whole list; the count is tested only at the end.
// Examples: with maxCount 2, "1 2 3" is refused as holding 3; "1,2" is refused because the parse
// stops at the comma; an empty or all-blank text holds 0 numbers and passes.
bool CheckNumberList(SCheck& c, const SKParamDef* def, const char* key, const char* text) {
  const char* p = text;
  // Counted to the end: the message says how many were given.
  long count = 0;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) {
      // The readers take the first maxCount and drop the rest.
      if (def->maxCount <= 0 || count <= def->maxCount) return true;
      Say(c.why, c.size, "kparam.err.listcount", "%s holds %ld numbers, which is refused: it takes at most %d.", "sld",
          key, count, (int)def->maxCount);
      return false;
    }
    ++count;
    char* end = nullptr;
    // Cleared first so that ERANGE, if set, belongs to this parse only.
    errno = 0;
    double v = CLocaleStrtod(p, &end);
    if (end == p) {
      Say(c.why, c.size, "kparam.err.list", "%s = \"%s\" is refused: it must be numbers separated by blanks, each from %s.",
          "sss", key, ShownValueUTF8(text).c_str(), Range(def).c_str());
      return false;
    }
    // An overflowing entry such as "1e999" becomes a signed infinity, which InRange then refuses;
    // an underflow keeps its finite result.
    if (errno == ERANGE && !std::isfinite(v)) v = v > 0 ? INFINITY : -INFINITY;
    if (!InRange(def, v)) {
      Say(c.why, c.size, "kparam.err.listentry", "%s = \"%s\" is refused: %s is not a number from %s.", "ssss", key,
          ShownValueUTF8(text).c_str(), Outside(v, def->min, def->max).c_str(), Range(def).c_str());
      return false;
    }
    p = end;
  }
}

// Takes two shapes. With Type exactly "Background" it needs a DIPath text and From and To as
// integers of 0 or more; with any other Type, or none, Width and Height must each be a real or an
// integer inside the definition's range.
bool CheckPageSize(SCheck& c, const SKParamDef* def, SKCab* size, const char* key) {
  const char* type = ASAtomGetString(KCabGetAtom(size, "Type", ASAtomNull));
  if (type && std::strcmp(type, "Background") == 0) {
    if (!KCabGetString(size, "DIPath")) {
      Say(c.why, c.size, "kparam.err.background", "%s: pages of a file need DIPath, the file's path.", "s", key);
      return false;
    }
    for (const char* side : {"From", "To"}) {
      // The integer is read only when the type is an integer, so the second test is what refuses a
      // negative page such as -1.
      if (KCabGetType(size, side) != kKCabTypeInt || KCabGetInt(size, side, -1) < 0) {
        std::string full = std::string(key) + ":" + side;
        Say(c.why, c.size, "kparam.err.pages", "%s: a page of the file, counted from 0, is needed.", "s", full.c_str());
        return false;
      }
    }
    return true;
  }
  for (const char* side : {"Width", "Height"}) {
    std::string full = std::string(key) + ":" + side;
    ASInt32 type = KCabGetType(size, side);
    double v = 0;
    if (type == kKCabTypeDouble) {
      v = KCabGetDouble(size, side, 0);
    } else if (type == kKCabTypeInt) {
      v = KCabGetInt(size, side, 0);
      // Stored back as a real in run mode, so the readers, which take reals, find 595 rather than
      // an integer.
      if (c.mode == kKParamCheckRun) KCabPutDouble(size, side, v);
    } else {
      Say(c.why, c.size, "kparam.err.pagesize",
          "%s needs Width and Height in points (with Type Blank), or pages of a file (with Type Background).", "s",
          key);
      return false;
    }
    if (!InRange(def, v)) {
      // The message names the part ("PageSize:Width") and calls it a number, whatever kind the
      // definition has.
      Say(c.why, c.size, "kparam.err.range", "%s = %s is refused: it must be %s from %s.", "ssss", full.c_str(),
          Outside(v, def->min, def->max).c_str(), KParamKindName(kKParamNumber), Range(def).c_str());
      return false;
    }
  }
  return true;
}

// An absent key always passes here; whether it must be present is tested afterwards in
// KParamCheck. Each kind accepts only its own cabinet types, and kinds the switch does not list
// pass unchecked.
bool CheckValue(SCheck& c, const SKParamDef* def, SKCab* params, const char* key) {
  const ASInt32 type = KCabGetType(params, key);
  if (type == kKCabTypeAbsent) return true;
  switch (def->kind) {
    case kKParamBool:
      return type == kKCabTypeBool || KindRefused(c, key, def, type);
    case kKParamInt:
    case kKParamPage: {
      // The text is resolved against a very large page count, so "last" or "last-2" is accepted
      // before the document's real count is known.
      if (def->kind == kKParamPage && type == kKCabTypeString) {
        // A text that names no page would be read as no page at all, and the
        // run would go on at a page nobody asked for.
        ASInt32 page = 0;
        const char* text = KCabGetString(params, key);
        if (ResolveSingleRangeElemString(text, &page, kKParamAnyPageCount)) return true;
        Say(c.why, c.size, "kparam.err.pagetext",
            "%s = \"%s\" is refused: a page is given by its number (from 1) or by a text such as \"last\" or "
            "\"last-2\".",
            "ss", key, text ? text : "");
        return false;
      }
      double v;
      if (type == kKCabTypeInt) {
        v = KCabGetInt(params, key, 0);
      } else if (type == kKCabTypeUns) {
        // An unsigned value above INT32_MAX is left unsigned and still goes to the range test.
        v = KCabGetUns(params, key, 0);
        // The readers take whole numbers only as signed ones.
        if (c.mode == kKParamCheckRun && v <= INT32_MAX) KCabPutInt(params, key, (ASInt32)v);
      } else {
        return KindRefused(c, key, def, type);
      }
      return InRange(def, v) || RangeRefused(c, key, def, v);
    }
    case kKParamNumber: {
      double v;
      if (type == kKCabTypeDouble) {
        v = KCabGetDouble(params, key, 0);
      } else if (type == kKCabTypeInt || type == kKCabTypeUns) {
        // Both whole-number types count as the same real for the range test.
        v = type == kKCabTypeInt ? KCabGetInt(params, key, 0) : KCabGetUns(params, key, 0);
        // A whole number is the same real: the readers take reals only.
        if (c.mode == kKParamCheckRun) KCabPutDouble(params, key, v);
      } else {
        return KindRefused(c, key, def, type);
      }
      return InRange(def, v) || RangeRefused(c, key, def, v);
    }
    case kKParamNumberList:
      if (type != kKCabTypeString) return KindRefused(c, key, def, type);
      return CheckNumberList(c, def, key, KCabGetString(params, key));
    case kKParamWord:
      if (type != kKCabTypeAtom) return KindRefused(c, key, def, type);
      return CheckWord(c, def, params, key);
    case kKParamText:
      return type == kKCabTypeString || KindRefused(c, key, def, type);
    case kKParamPageSize:
      if (type != kKCabTypeCab) return KindRefused(c, key, def, type);
      return CheckPageSize(c, def, KCabGetCab(params, key), key);
    case kKParamCab:
      return type == kKCabTypeCab || KindRefused(c, key, def, type);
    default:
      return true;
  }
}

// Holder for the enumeration callback, which receives only a void pointer.
struct SKeys {
  std::vector<std::string> keys;
};

// Collects the top-level keys in the order the cabinet enumerates them; the callback returns 1 to
// go on with the enumeration.
std::vector<std::string> TopKeys(SKCab* params) {
  SKeys k;
  KCabConstEnum(
      params,
      [](SKCab*, const char* key, ASInt32, void* data) -> ASBool {
        static_cast<SKeys*>(data)->keys.emplace_back(key);
        return 1;
      },
      &k);
  return k.keys;
}

// A key is known when a definition matches it, patterns included, or when it is the top part of a
// grouped definition: "Source" is known when "Source:Range:From" is defined.
bool KnownTopKey(const SKParamTable* table, const char* key) {
  if (KParamTableFind(table, key)) return true;
  for (const SKParamDef* const* g = table->groups; g && *g; ++g)
    for (const SKParamDef* s = *g; s->key; ++s)
      if (std::strchr(s->key, ':') && TopKey(s->key) == key) return true;
  return false;
}

// The value of a word in the definition's words, or false.
bool WordValue(const SKParamDef* def, const char* word, ASInt32* value) {
  // A null definition or word list yields false without touching value.
  for (const SKCabEnumWord* w = def && def->words ? def->words : nullptr; w && w->word; ++w)
    if (std::strcmp(w->word, word) == 0) {
      *value = w->value;
      return true;
    }
  return false;
}

// Whether the condition holds of params; the value the command reads of its
// mode, as a rule writes it, in shown.
bool WhenHolds(const SKParamTable* table, SKCab* params, const SKParamWhen& when, std::string* shown) {
  // First settles the mode's effective value as text: when absent, the rule's unset value, else
  // the list's default word, else "0" for a true-or-false mode, else the condition fails. A
  // true-or-false value becomes "1" or "0"; an unknown word becomes the default; any other type
  // fails. That value is then sought among the space-separated values of the rule.
  const SKParamDef* def = KParamTableFind(table, when.mode);
  std::string value;
  switch (KCabGetType(params, when.mode)) {
    case kKCabTypeAbsent:
      if (when.unset) value = when.unset;
      else if (const char* fallback = KParamDefaultWord(def)) value = fallback;
      else if (def && def->kind == kKParamBool) value = "0";
      else return false;
      break;
    case kKCabTypeBool:
      value = KCabGetBool(params, when.mode, 0) ? "1" : "0";
      break;
    case kKCabTypeAtom: {
      const char* word = ASAtomGetString(KCabGetAtom(params, when.mode, ASAtomNull));
      value = word ? word : "";
      ASInt32 v = 0;
      // An unknown word is read as the words' default (a warning says so).
      if (def && def->words && !WordValue(def, value.c_str(), &v)) {
        const char* fallback = KParamDefaultWord(def);
        if (!fallback) return false;
        value = fallback;
      }
      break;
    }
    default:
      return false;
  }
  ASInt32 current = 0;
  // A known word is compared by its number, so synonyms match: with Consec and Con both 0, a mode
  // of Con holds for values "Consec". Other values compare as exact text.
  const bool byWords = WordValue(def, value.c_str(), &current);
  const std::string values = when.values ? when.values : "";
  for (size_t at = 0; at < values.size();) {
    size_t end = values.find(' ', at);
    if (end == std::string::npos) end = values.size();
    const std::string one = values.substr(at, end - at);
    ASInt32 v = 0;
    if (byWords ? WordValue(def, one.c_str(), &v) && v == current : one == value) {
      *shown = value;
      return true;
    }
    at = end + 1;
  }
  return false;
}

// "A, B or C" of the names.
std::string OrList(const std::vector<std::string>& names) {
  // Gives "A", "A or B", "A, B or C"; empty for no names.
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}

// "Consec, Single or CutStacks" of "Consec Single CutStacks".
std::string OrWords(const char* values) {
  // Runs of spaces yield no empty words: "Consec  Single" gives two.
  std::vector<std::string> words;
  std::string word;
  for (const char* p = values ? values : "";; ++p) {
    if (*p && *p != ' ') {
      word += *p;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*p) break;
  }
  return OrList(words);
}

// The names nearest to typed, as "A or B"; empty when none is near.
std::string NearestOf(const char* typed, const std::vector<std::string>& names) {
  // At most eight indexes come back; n says how many, and each one indexes names, whose texts stay
  // alive for the call.
  std::vector<const char*> texts;
  for (const std::string& n : names) texts.push_back(n.c_str());
  ASInt32 nearest[8];
  const ASInt32 n = ASNearestNames(typed, texts.data(), (ASInt32)texts.size(), nearest, 8);
  std::vector<std::string> found;
  for (ASInt32 i = 0; i < n; ++i) found.push_back(names[(size_t)nearest[i]]);
  return OrList(found);
}

// The values of when's mode under which a key it names is read: the words
// (one for each value) or the truth values that when does not name.
std::vector<std::string> ReadValues(const SKParamTable* table, const SKParamWhen& when) {
  // The candidates are "1" and "0" for a true-or-false mode, the first word of each distinct value
  // for a word list, and none otherwise. Those the rule does not name are returned. Example:
  // Consec=0, Single=1, CutStacks=2 with values "Single" gives Consec and CutStacks.
  const SKParamDef* def = KParamTableFind(table, when.mode);
  std::vector<std::string> candidates;
  if (def && def->kind == kKParamBool) {
    candidates = {"1", "0"};
  } else if (def && def->words) {
    std::vector<ASInt32> seen;
    for (const SKCabEnumWord* w = def->words; w->word; ++w) {
      if (std::find(seen.begin(), seen.end(), w->value) != seen.end()) continue;
      seen.push_back(w->value);
      candidates.emplace_back(w->word);
    }
  }
  const std::string values = when.values ? when.values : "";
  std::vector<std::string> read;
  for (const std::string& c : candidates) {
    bool named = false;
    ASInt32 value = 0, v = 0;
    const bool byWords = WordValue(def, c.c_str(), &value);
    for (size_t at = 0; at < values.size() && !named;) {
      size_t end = values.find(' ', at);
      if (end == std::string::npos) end = values.size();
      const std::string one = values.substr(at, end - at);
      named = byWords ? WordValue(def, one.c_str(), &v) && v == value : one == c;
      at = end + 1;
    }
    if (!named) read.push_back(c);
  }
  return read;
}

// The key, or the group it lies in, is what the rule names.
bool RuleNames(const SKParamUnread* rule, const std::string& key) {
  // "Source:Range" names "Source:Range" and "Source:Range:From" but not "Source:RangeX".
  const size_t n = std::strlen(rule->key);
  return key.compare(0, n, rule->key) == 0 && (key.size() == n || key[n] == ':');
}

// False, said, when the rule (which holds) leaves the key unread under a value a setting can change.
bool UnreadAllowed(SCheck& c, const SKParamTable* table, const SKParamUnread* rule, const std::string& key) {
  // Called only once the rule holds. A mode of free words with nothing to list gets the SubDoc
  // hint; with one condition the key is refused and the first value that reads it is proposed;
  // with two conditions it is refused only when the second also has values that read it, and both
  // are proposed.
  const std::vector<std::string> first = ReadValues(table, rule->when);
  const SKParamDef* mode = KParamTableFind(table, rule->when.mode);
  if (first.empty() && !rule->also.mode && mode && mode->kind == kKParamWord && !mode->words) {
    // A mode of free words (Range): every word but the ones named reads the key.
    Say(c.why, c.size, "kparam.err.unreadfree",
        "%s is read only with a %s other than %s, which names the pages to take (such as SubDoc): add "
        "--set %s=SubDoc, or leave %s out.",
        "sssss", key.c_str(), rule->when.mode, OrWords(rule->when.values).c_str(), rule->when.mode, key.c_str());
    return false;
  }
  if (first.empty()) return true;  // read under no value: nothing to say but what the run warns
  if (!rule->also.mode) {
    Say(c.why, c.size, "kparam.err.unread", "%s is read only with %s %s: add --set %s=%s, or leave %s out.",
        "ssssss", key.c_str(), rule->when.mode, OrList(first).c_str(), rule->when.mode, first[0].c_str(),
        key.c_str());
    return false;
  }
  const std::vector<std::string> second = ReadValues(table, rule->also);
  // Setting the second mode to no other value would help, so the key passes.
  if (second.empty()) return true;
  Say(c.why, c.size, "kparam.err.unread2",
      "%s is read only with %s %s or with %s %s: add --set %s=%s or --set %s=%s, or leave %s out.", "ssssssssss",
      key.c_str(), rule->when.mode, OrList(first).c_str(), rule->also.mode, OrList(second).c_str(), rule->when.mode,
      first[0].c_str(), rule->also.mode, second[0].c_str(), key.c_str());
  return false;
}

// The keys a person may give: every definition but patterns and the system's own.
std::vector<std::string> UserKeys(const SKParamTable* table) {
  // Each key once, in table order; internal definitions and patterns are left out.
  std::vector<std::string> keys;
  for (const SKParamDef* const* g = table && table->groups ? table->groups : nullptr; g && *g; ++g)
    for (const SKParamDef* s = *g; s->key; ++s)
      if (!IsPattern(s->key) && !(s->flags & kKParamInternal) &&
          std::find(keys.begin(), keys.end(), s->key) == keys.end())
        keys.emplace_back(s->key);
  return keys;
}

// False, said, for a key the table does not have.
bool TypedKeyKnown(SCheck& c, const SKParamTable* table, const std::string& key) {
  // Tested in order: a definition, patterns included (so "12" is known under "#"); any part of a
  // page-size key, whatever its name; a group or grouped top key, which is refused as unsettable
  // alone; else unknown, with the nearest user keys as a hint when any are near.
  if (KParamTableFind(table, key.c_str())) return true;
  const size_t colon = key.find(':');
  // A part of a page size: the setting reader has read it as one.
  const SKParamDef* top = colon == std::string::npos ? nullptr : KParamTableFind(table, key.substr(0, colon).c_str());
  if (top && top->kind == kKParamPageSize) return true;
  if (KnownTopKey(table, key.c_str())) {
    Say(c.why, c.size, "kvset.err.group",
        "%s cannot be set on its own: it holds a group of values or a value the system keeps; give it in a parameter "
        "file.",
        "s", ShownValueUTF8(key).c_str());
    return false;
  }
  const std::string nearest = NearestOf(key.c_str(), UserKeys(table));
  // A table without a command name shows an empty one.
  const char* command = table->command ? table->command : "";
  if (!nearest.empty())
    Say(c.why, c.size, "kparam.err.typedkey", "%s is not a parameter of %s; did you mean %s?", "sss",
        ShownValueUTF8(key).c_str(), command, nearest.c_str());
  else
    Say(c.why, c.size, "kparam.err.typedkeyfar",
        "%s is not a parameter of %s: docs/parameters.md lists the keys it "
        "takes.",
        "ss", ShownValueUTF8(key).c_str(), command);
  return false;
}

}  // namespace

// Groups is a null-ended list of definition arrays, each ended by a null key; the first matching
// definition in that order wins. A null table or key finds nothing.
const SKParamDef* KParamTableFind(const SKParamTable* table, const char* key) {
  if (!table || !key) return nullptr;
  for (const SKParamDef* const* g = table->groups; g && *g; ++g)
    for (const SKParamDef* s = *g; s->key; ++s)
      if (KeyMatches(s->key, key)) return s;
  return nullptr;
}

// Passes every definition, patterns and internal ones included, in table order.
void KParamTableEnum(const SKParamTable* table, void (*proc)(const SKParamDef* def, void* data), void* data) {
  if (!table || !proc) return;
  for (const SKParamDef* const* g = table->groups; g && *g; ++g)
    for (const SKParamDef* s = *g; s->key; ++s) proc(s, data);
}

ASBool KParamCheckDef(const SKParamDef* def, SKCab* params, const char* key, EKParamCheckMode mode, char* why,
                       size_t size) {
  char scratch[8];
  // Without a usable buffer the reason goes to an 8-byte scratch one, so the checks can always
  // write; why is emptied at once, and an acceptance leaves it empty.
  SCheck c{mode, why && size ? why : scratch, why && size ? size : sizeof scratch};
  c.why[0] = 0;
  // A missing definition, cabinet or key is accepted.
  if (!def || !params || !key) return 1;
  return CheckValue(c, def, params, key) ? 1 : 0;
}

ASBool KParamCheck(const SKParamTable* table, SKCab* params, EKParamCheckMode mode, char* why, size_t size) {
  char scratch[8];
  SCheck c{mode, why && size ? why : scratch, why && size ? size : sizeof scratch};
  c.why[0] = 0;
  if (!table || !params) return 1;
  const std::vector<std::string> keys = TopKeys(params);
  // Unknown keys only warn, and only in run mode; every other mode passes over them.
  if (mode == kKParamCheckRun) {
    for (const std::string& key : keys) {
      // Keys beginning with "." belong to the running system and are never
      // stored; the settings store keeps its bookkeeping in remembered ones.
      if (key[0] == '.' || key == kKCabPersistMaintKey || KnownTopKey(table, key.c_str())) continue;
      char text[1200];
      // The hint comes from user keys only, never from patterns or internal keys.
      const std::string nearest = NearestOf(key.c_str(), UserKeys(table));
      if (!nearest.empty())
        Say(text, sizeof text, "kparam.warn.keynear",
            "%s is not a parameter of %s: it is ignored; did you mean %s? (docs/parameters.md lists the keys)", "sss",
            key.c_str(), table->command ? table->command : "", nearest.c_str());
      else
        Say(text, sizeof text, "kparam.warn.key", "%s is not a parameter of %s: it is ignored (see docs/parameters.md).",
            "ss", key.c_str(), table->command ? table->command : "");
      WarnMessageUTF8(text);
    }
  }
  // In the table's order, so that the first refusal does not depend on the file.
  for (const SKParamDef* const* g = table->groups; g && *g; ++g) {
    for (const SKParamDef* s = *g; s->key; ++s) {
      // A pattern definition checks each cabinet key it matches, e.g. "#" against "1" and "2", and
      // the first refusal ends the check.
      if (IsPattern(s->key)) {
        for (const std::string& key : keys)
          if (KeyMatches(s->key, key.c_str()) && !CheckValue(c, s, params, key.c_str())) return 0;
        continue;
      }
      if (!CheckValue(c, s, params, s->key)) return 0;
      // Tested after the value check; a definition's own missingKey replaces the message key but
      // keeps the same built-in text.
      if ((s->flags & kKParamRequired) && KCabGetType(params, s->key) == kKCabTypeAbsent) {
        Say(c.why, c.size, s->missingKey ? s->missingKey : "kparam.err.missing", "%s is not set.", "s", s->key);
        return 0;
      }
    }
  }
  // The cross-check runs only after every definition has passed and writes its own reason.
  if (table->crossCheck && !table->crossCheck(params, c.why, c.size)) return 0;
  return 1;
}

// Integral values below 1e15 print without decimals (72 gives "72"); larger ones and fractions use
// six significant digits (1e20 gives "1e+20", 0.1234567 gives "0.123457"). NaN and infinities
// print as fixed words. A null or zero-sized buffer is left untouched.
void KParamFormatNumber(double value, char* out, size_t size) {
  if (!out || !size) return;
  if (std::isnan(value)) {
    CLocaleSnprintf(out, size, "nan");
  } else if (std::isinf(value)) {
    CLocaleSnprintf(out, size, "%s", value > 0 ? "inf" : "-inf");
  } else if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    CLocaleSnprintf(out, size, "%.0f", value);
  } else {
    CLocaleSnprintf(out, size, "%.6g", value);
  }
}

// Only the numeric kinds get "min to max" with the unit, e.g. min 1, max 200 and unit "pt" give "1
// to 200 pt"; other kinds leave the buffer empty.
void KParamFormatRange(const SKParamDef* def, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!def) return;
  switch (def->kind) {
    case kKParamInt:
    case kKParamNumber:
    case kKParamNumberList:
    case kKParamPage:
    case kKParamPageSize: {
      std::string text = Number(def->min) + " to " + Number(def->max);
      if (def->unit && *def->unit) text += std::string(" ") + def->unit;
      CLocaleSnprintf(out, size, "%s", text.c_str());
      break;
    }
    default:
      break;
  }
}

// The list's words in order, synonyms included, e.g. "Consec, Con, Single".
void KParamFormatWords(const SKParamDef* def, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!def || !def->words) return;
  std::string text;
  for (const SKCabEnumWord* w = def->words; w->word; ++w) text += (text.empty() ? "" : ", ") + std::string(w->word);
  CLocaleSnprintf(out, size, "%s", text.c_str());
}

// The terminating entry carries the default value; the first word holding that value is returned.
// Example: Consec=0, Single=1 and a terminator of 1 give "Single". When no word has that value
// there is no default.
const char* KParamDefaultWord(const SKParamDef* def) {
  if (!def || !def->words) return nullptr;
  const SKCabEnumWord* end = def->words;
  while (end->word) ++end;
  for (const SKCabEnumWord* w = def->words; w->word; ++w)
    if (w->value == end->value) return w->word;
  return nullptr;
}

const char* KParamKindName(EKParamKind kind) {
  switch (kind) {
    case kKParamBool:
      return Text("kparam.kind.bool", "true or false");
    case kKParamInt:
      return Text("kparam.kind.int", "a whole number");
    case kKParamNumber:
      return Text("kparam.kind.number", "a number");
    case kKParamNumberList:
      return Text("kparam.kind.list", "a list of numbers");
    case kKParamWord:
      return Text("kparam.kind.word", "a word");
    case kKParamText:
      return Text("kparam.kind.text", "text");
    case kKParamPage:
      return Text("kparam.kind.page", "a page number or page text");
    case kKParamPageSize:
      return Text("kparam.kind.pagesize", "a page size");
    case kKParamCab:
      return Text("kparam.kind.cab", "a sub-cabinet");
    default:
      return Text("kparam.kind.any", "a value of the system");
  }
}

// params is the effective settings and given the keys a person supplied. The first pass matches
// rules by exact top-level key and gives at most one warning a key. The second pass covers grouped
// rule keys present by path in given, skips two-condition rules, and warns once a key even when
// several rules share it.
void KParamWarnUnread(const SKParamTable* table, SKCab* params, SKCab* given) {
  if (!table || !table->unread || !params || !given) return;
  for (const std::string& key : TopKeys(given)) {
    for (const SKParamUnread* rule = table->unread; rule->key; ++rule) {
      if (key != rule->key) continue;
      std::string mode, also;
      if (!WhenHolds(table, params, rule->when, &mode)) continue;
      // A two-condition rule warns only when both hold.
      if (rule->also.mode && !WhenHolds(table, params, rule->also, &also)) continue;
      char text[1200];
      if (rule->also.mode)
        Say(text, sizeof text, "kparam.warn.unread2", "%s is not read with %s = %s and %s = %s: it is ignored.",
            "sssss", key.c_str(), rule->when.mode, mode.c_str(), rule->also.mode, also.c_str());
      else
        Say(text, sizeof text, "kparam.warn.unread", "%s is not read with %s = %s: it is ignored.", "sss", key.c_str(),
            rule->when.mode, mode.c_str());
      WarnMessageUTF8(text);
      break;  // one warning a key
    }
  }
  // A key inside a group ("Source:Range:From") is given when its path is.
  std::vector<std::string> warned;
  for (const SKParamUnread* rule = table->unread; rule->key; ++rule) {
    if (!std::strchr(rule->key, ':') || !KCabKnown(given, rule->key)) continue;
    if (std::find(warned.begin(), warned.end(), rule->key) != warned.end()) continue;
    std::string mode;
    if (!WhenHolds(table, params, rule->when, &mode) || rule->also.mode) continue;
    char text[1200];
    Say(text, sizeof text, "kparam.warn.unread", "%s is not read with %s = %s: it is ignored.", "sss", rule->key,
        rule->when.mode, mode.c_str());
    WarnMessageUTF8(text);
    warned.emplace_back(rule->key);
  }
}

// E.g. "Layout = Consec or Single and Duplex = 1"; empty for a null rule.
std::string KParamUnreadWhenText(const SKParamUnread* rule) {
  if (!rule) return "";
  std::string text = std::string(rule->when.mode) + " = " + OrWords(rule->when.values);
  if (rule->also.mode) text += std::string(" and ") + rule->also.mode + " = " + OrWords(rule->also.values);
  return text;
}

// Checks in look mode, so nothing is rewritten and no warning is given. Empty keys and "." keys
// are skipped; each other key must be known, and every rule naming it or its group that holds
// under params must allow it. The first refusal ends the check.
ASBool KParamCheckTyped(const SKParamTable* table, SKCab* params, const char* const* keys, ASInt32 count, char* why,
                        size_t size) {
  char scratch[8];
  SCheck c{kKParamCheckLook, why && size ? why : scratch, why && size ? size : sizeof scratch};
  c.why[0] = 0;
  if (!table || !params || !keys) return 1;
  for (ASInt32 i = 0; i < count; ++i) {
    const std::string key = keys[i] ? keys[i] : "";
    if (key.empty() || key[0] == '.') continue;
    if (!TypedKeyKnown(c, table, key)) return 0;
    // The unread list may be null, and a table without one checks known keys only.
    for (const SKParamUnread* rule = table->unread; rule && rule->key; ++rule) {
      if (!RuleNames(rule, key)) continue;
      std::string mode, also;
      if (!WhenHolds(table, params, rule->when, &mode)) continue;
      if (rule->also.mode && !WhenHolds(table, params, rule->also, &also)) continue;
      if (!UnreadAllowed(c, table, rule, key)) return 0;
    }
  }
  return 1;
}

// Only whether the key is known; no unread rules are consulted. A null table or key is accepted.
ASBool KParamCheckTypedKey(const SKParamTable* table, const char* key, char* why, size_t size) {
  char scratch[8];
  SCheck c{kKParamCheckLook, why && size ? why : scratch, why && size ? size : sizeof scratch};
  c.why[0] = 0;
  return !table || !key || TypedKeyKnown(c, table, key) ? 1 : 0;
}

// Hints come only from user keys, as in the refusals.
std::string KParamNearestKeys(const SKParamTable* table, const char* key) { return NearestOf(key, UserKeys(table)); }

std::string KParamNearestNames(const char* typed, const std::vector<std::string>& names) {
  return NearestOf(typed, names);
}

// Every listed word is a candidate, synonyms included; no definition or list gives an empty hint.
std::string KParamNearestWords(const SKParamDef* def, const char* word) {
  std::vector<std::string> words;
  for (const SKCabEnumWord* w = def && def->words ? def->words : nullptr; w && w->word; ++w) words.emplace_back(w->word);
  return NearestOf(word, words);
}

namespace {

// The words of a text as a person reads them: runs of letters and digits
// (any byte above ASCII counts as a letter), in lower case.
std::vector<std::string> LabelWords(const char* text) {
  // Splits at anything else and lower-cases: "Cut-Stacks 2up" gives "cut", "stacks" and "2up".
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text ? text : "";; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c && (std::isalnum(c) || c >= 0x80)) {
      word += (char)std::tolower(c);
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!c) break;
  }
  return words;
}

bool HasLetter(const std::string& word) {
  // The words come from LabelWords, so any byte that is not a digit is a letter or a byte above
  // ASCII.
  return std::any_of(word.begin(), word.end(), [](char c) { return !std::isdigit((unsigned char)c); });
}

}  // namespace

std::string KParamWordsByLabel(const SKParamDef* def, SKCab* labels, const char* typed) {
  // A word of one letter ("a") tells no label from another.
  std::vector<std::string> asked = LabelWords(typed);
  asked.erase(std::remove_if(asked.begin(), asked.end(), [](const std::string& w) { return w.size() < 2; }),
              asked.end());
  // A typed text of digits only ("2 10") is too loose to guess a word from, so it gives no hint.
  if (!def || !def->words || !labels || asked.empty() || std::none_of(asked.begin(), asked.end(), HasLetter))
    return "";
  std::vector<std::string> found;
  size_t labelled = 0;
  for (const SKCabEnumWord* w = def->words; w->word; ++w) {
    // A label the window gives the word, in any letter case of its key.
    const char* label = nullptr;
    struct SFind {
      const char* word;
      const char** label;
    } find{w->word, &label};
    // The first string label whose key equals the word ignoring case is taken; returning 0 stops
    // the enumeration there.
    KCabConstEnum(
        labels,
        [](SKCab* c, const char* key, ASInt32 type, void* data) -> ASBool {
          auto* f = static_cast<SFind*>(data);
          if (type != kKCabTypeString || ::strcasecmp(key, f->word) != 0) return 1;
          *f->label = KCabGetString(c, key);
          return 0;
        },
        &find);
    // Words the labels do not name do not count toward labelled.
    if (!label) continue;
    ++labelled;
    const std::vector<std::string> shown = LabelWords(label);
    // Every asked word must be a whole word of the label: typed "two up" matches the label "Two
    // up", but not "Two-sided".
    const bool all = std::all_of(asked.begin(), asked.end(), [&](const std::string& a) {
      return std::find(shown.begin(), shown.end(), a) != shown.end();
    });
    if (all && std::find(found.begin(), found.end(), w->word) == found.end()) found.emplace_back(w->word);
  }
  // A word every label holds ("page"), or most ("the"), leads nowhere: a
  // hint of more than two words is a list, not a hint.
  if (found.size() > 2 || (found.size() > 1 && found.size() == labelled)) return "";
  // E.g. two of five labelled words matching gives "A or B".
  return OrList(found);
}

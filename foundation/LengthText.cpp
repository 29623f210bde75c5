/*
 * Reads and writes lengths given as a number with an optional unit word, converting through one
 * table of points per unit. Reading goes trim, number, then the lowered unit word into
 * LengthTextToPoints; LengthTextParse adds the finiteness checks and the bare-unit fallback.
 * Writing goes the other way: LengthTextNumber divides points by the unit's points and rounds to
 * that unit's decimals from kShown, while LengthTextRange rounds to four decimals. A unit word
 * outside kUnits counts as points when writing but fails when read.
 */
#include "foundation/LengthText.h"

#include <cmath>
#include <cstring>

#include "foundation/CLocale.h"

namespace {

struct SUnit {
  const char* name;
  double points;
};
// Points per unit: 1 in is 72 pt, so 1 mm is 72/25.4, about 2.8346 pt, and 1 cm ten times that.
const SUnit kUnits[] = {{"pt", 1.0}, {"mm", 72.0 / 25.4}, {"cm", 720.0 / 25.4}, {"in", 72.0}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string LengthTextTrimmed(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

std::string LengthTextLowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return text;
}

bool LengthTextReadNumber(const std::string& text, double* value, std::string* rest) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // "infinity" is tried before "inf", or "infinity" would read as inf with "inity" left in rest; a
  // leading "-" negates the result, so "-inf" gives minus infinity.
  for (const char* word : {"infinity", "inf", "nan"}) {
    const size_t n = std::strlen(word);
    if (LengthTextLowered(text.substr(i, n)) == word) {
      const double v = word[0] == 'n' ? NAN : INFINITY;
      *value = i > 0 && text[0] == '-' ? -v : v;
      *rest = text.substr(i + n);
      return true;
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" read, "." or a sign
  // alone fail.
  bool digits = false;
  while (i < text.size() && IsDigit(text[i])) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, digits = true;
  }
  if (!digits) return false;
  // An exponent is taken only when a digit follows the e and its optional sign; "3e" reads 3 with
  // "e" left in rest.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      i = e;
    }
  }
  *value = CLocaleStrtod(text.substr(0, i).c_str(), nullptr);
  *rest = text.substr(i);
  return true;
}

// The unit is whatever follows the number, trimmed and lowered but not checked: "10 MM" gives 10
// and "mm".
bool LengthTextReadAmount(const std::string& text, double* value, std::string* unit) {
  std::string rest;
  if (!LengthTextReadNumber(LengthTextTrimmed(text), value, &rest)) return false;
  *unit = LengthTextLowered(LengthTextTrimmed(rest));
  return true;
}

bool LengthTextIsUnit(const std::string& word) {
  for (const SUnit& u : kUnits)
    if (word == u.name) return true;
  return false;
}

// Units match exactly, so callers pass a lowered word; the empty unit is multiplied by barePoints
// instead.
bool LengthTextToPoints(double value, const std::string& unit, double barePoints, double* points) {
  if (unit.empty()) {
    *points = value * barePoints;
    return true;
  }
  for (const SUnit& u : kUnits) {
    if (unit == u.name) {
      *points = value * u.points;
      return true;
    }
  }
  return false;
}

namespace {

// Rounds to four decimals; adding 0.0 turns a rounded -0 into 0. For example 14400 pt with per
// 72/25.4 gives 5080.
std::string AmountIn(double points, double per) {
  char text[64];
  CLocaleSnprintf(text, sizeof text, "%.12g", std::round(points / per * 1e4) / 1e4 + 0.0);
  return text;
}

}  // namespace

std::string LengthTextRange(double minPoints, double maxPoints, const std::string& unit) {
  const std::string points = AmountIn(minPoints, 1) + " to " + AmountIn(maxPoints, 1) + " pt";
  double per = 1;
  // Points alone for no unit, "pt", a word that is no unit, or a unit of no positive size.
  if (unit.empty() || unit == "pt" || !LengthTextToPoints(1, unit, 1, &per) || !(per > 0)) return points;
  return AmountIn(minPoints, per) + " to " + AmountIn(maxPoints, per) + " " + unit + " (" + points + ")";
}

namespace {

struct SShown {
  const char* unit;
  int decimals;
};
const SShown kShown[] = {{"pt", 4}, {"mm", 3}, {"cm", 4}, {"in", 5}};

std::string KnownUnit(const std::string& unit) { return LengthTextIsUnit(unit) ? unit : "pt"; }

}  // namespace

int LengthTextDecimals(const std::string& unit) {
  for (const SShown& s : kShown)
    if (unit == s.unit) return s.decimals;
  return 4;
}

std::string LengthTextNumber(double points, const std::string& unit) {
  const std::string u = KnownUnit(unit);
  double per = 1;
  // u is always one of kUnits, so this call always sets per.
  LengthTextToPoints(1, u, 1, &per);
  char text[64];
  const double v = points / per;
  // An infinite or NaN value is printed with %g rather than as digits with fixed decimals.
  if (!std::isfinite(v)) {
    CLocaleSnprintf(text, sizeof text, "%g", v);
    return text;
  }
  CLocaleSnprintf(text, sizeof text, "%.*f", LengthTextDecimals(u), v);
  std::string out = text;
  // Zeros are stripped only after a point, so "100" keeps its own; 28.3465 pt in mm prints
  // "10.000" and ends as "10".
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // A value that rounds to nothing is no negative zero.
  if (out == "-0") out = "0";
  return out;
}

std::string LengthTextAmount(double points, const std::string& unit) {
  return LengthTextNumber(points, unit) + " " + KnownUnit(unit);
}

bool LengthTextParse(const std::string& text, const std::string& bareUnit, double* points) {
  double v = 0;
  std::string unit;
  if (!LengthTextReadAmount(text, &v, &unit) || !std::isfinite(v)) return false;
  double p = 0;
  // Checked again after converting, since a finite amount times the unit's points can overflow to
  // infinity.
  if (!LengthTextToPoints(v, unit.empty() ? KnownUnit(bareUnit) : unit, 1.0, &p) || !std::isfinite(p)) return false;
  *points = p;
  return true;
}

// Lengths as a person writes them: a number and a unit word, pt, mm, cm or
// in (any letter case, blanks allowed between), or a number alone. The
// command line's settings and the dialogs' length fields read them alike.
#pragma once

#include <string>

// The text without blanks at either end; in lower case.
std::string LengthTextTrimmed(const std::string& text);
std::string LengthTextLowered(std::string text);

// A number at the start of text: a sign, digits with a point, an exponent; or
// nan, inf, infinity. The rest of the text is left in *rest.
bool LengthTextReadNumber(const std::string& text, double* value, std::string* rest);

// A number and its unit word ("" when none, else lowered), the whole text.
bool LengthTextReadAmount(const std::string& text, double* value, std::string* unit);

// Whether word names a unit of length.
bool LengthTextIsUnit(const std::string& word);

// The points of value in unit; "" is bare, worth barePoints points a unit.
// False for a unit that is no length's.
bool LengthTextToPoints(double value, const std::string& unit, double barePoints, double* points);

// The range minPoints..maxPoints as a person reads it in unit, numbers to
// four decimals: "0 to 5080 mm (0 to 14400 pt)"; points alone for "pt" and
// for a word that is no length's unit.
std::string LengthTextRange(double minPoints, double maxPoints, const std::string& unit);

// How a length field shows and reads a length in the user's unit (pt, mm,
// cm or in; any other word counts as pt). Cabinets keep points whatever
// the unit.
//
// The decimals a length shows in unit: down to about a micrometre, and the
// four decimals points always showed.
int LengthTextDecimals(const std::string& unit);
// The number of points in unit, rounded to its decimals, trailing zeros
// dropped, in the C locale: 28.3465 pt is "10" in mm, 42.519685 "42.5197" in pt.
std::string LengthTextNumber(double points, const std::string& unit);
// The same followed by the unit's word: "10 mm".
std::string LengthTextAmount(double points, const std::string& unit);
// A typed length: a number alone counts in bareUnit, a number with its unit
// word in that unit ("10mm", "1 cm", "0.5in", "18pt"). False for anything
// else, a number that is no finite one included.
bool LengthTextParse(const std::string& text, const std::string& bareUnit, double* points);

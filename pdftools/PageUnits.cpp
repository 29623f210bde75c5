#include "pdftools/PageUnits.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/CLocale.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "host/AS.h"
#include "host/AV.h"
#include "pdftools/FixedMatrix.h"

namespace {

// An unset minor version (all bits set) means the host was not asked yet.
ASInt16 gHostMajor = 0;
ASUns16 gHostMinor = 0xFFFF;

double PointsPerUnit(ASInt32 units) {
  switch (units) {
    case kPageUnitsInches:
      return 72.0;
    case kPageUnitsMillimetres:
      return 2.834645669291339;
    case kPageUnitsCentimetres:
      return 28.346456692913385;
    case kPageUnitsPicas:
      return 12.0;
    default:
      return 1.0;
  }
}

// Whole parts of page sizes in points fit easily; the clamp only keeps a
// wild value from turning into undefined behaviour.
int Truncated(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return (-2147483647 - 1);
  return (int)value;
}

// A number to so many decimals in the C locale, trailing zeros dropped.
std::string Number(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char text[64];
  CLocaleSnprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out == "-0" ? "0" : out;
}

}  // namespace

double ConvertPageDimToPoints2(double value, ASInt32 units) { return value * PointsPerUnit(units); }

double ConvertPointsToPageDim2(double points, ASInt32 units) { return points / PointsPerUnit(units); }

double ConvertFixedPointsToPageDim2(ASFixed fixedPoints, ASInt32 units) {
  return ConvertPointsToPageDim2(FixedToFloat(fixedPoints), units);
}

const char* PageSizeUnitLongString2(ASInt32 units) {
  const char* key;
  switch (units) {
    case kPageUnitsInches:
      key = "util1.longin";
      break;
    case kPageUnitsMillimetres:
      key = "util1.longmm";
      break;
    case kPageUnitsCentimetres:
      key = "util1.longcm";
      break;
    case kPageUnitsPicas:
      key = "util1.longpica";
      break;
    default:
      key = "util1.longpts";
      break;
  }
  return GetMessageFromTableByKey(gSystemMessageTable, key);
}

ASInt16 Util1HostMajorVersion() {
  if (gHostMinor == 0xFFFF) {
    ASInt16 major = 0, minor = 0;
    AVAppGetVersion(&major, &minor);
    gHostMajor = major;
    gHostMinor = (ASUns16)minor;
  }
  return gHostMajor;
}

void Util1ForgetHostVersion() {
  gHostMajor = 0;
  gHostMinor = 0xFFFF;
}

long CurrentUnits() { return (long)(intptr_t)AVAppGetPreference(avpPageUnits); }

ASBool SupportsAcrobat4PageSizes() { return Util1HostMajorVersion() > 3; }

ASFixed AcroRoundPageDim(ASFixed value) {
  if (Util1HostMajorVersion() > 3) return value;
  // In 64 bits: the half added to the largest values must not wrap.
  ASInt64 rounded = ((ASInt64)value + fixedHalf) & ~(ASInt64)0xFFFF;
  if ((rounded >> 16) < -32767) return fixedNegativeInfinity;
  if (rounded > (ASInt64)0x7FFF0000) return (ASFixed)0x7FFF0000;
  return (ASFixed)rounded;
}

char* FormatPageSize2(char* buffer, ASFixed width, ASFixed height, ASInt32 units) {
  const double w = FixedToFloat(width), h = FixedToFloat(height);
  // Each unit to about a hundredth of a point, trailing zeros dropped: A4 is
  // 595.28 x 841.89 pt and 210 x 297 mm, not cut to whole points.
  struct SShown {
    const char* key;
    const char* fallback;
    int decimals;
  };
  SShown shown{"util1.shortpts", "%s x %s pt", 2};
  switch (units) {
    case kPageUnitsInches:
      shown = {"util1.shortin", "%s x %s in", 4};
      break;
    case kPageUnitsMillimetres:
      if (Util1HostMajorVersion() < 4) {
        FormatMessageByKeyUTF8(nullptr, "util1.acrobat4.shortmm", "%d x %d mm", buffer, kPageSizeTextSize, "dd",
                               Truncated(w * 25.4 / 72.0), Truncated(h * 25.4 / 72.0));
        return buffer;
      }
      shown = {"util1.shortmm", "%s x %s mm", 2};
      break;
    case kPageUnitsCentimetres:
      shown = {"util1.shortcm", "%s x %s cm", 3};
      break;
    case kPageUnitsPicas:
      shown = {"util1.shortpica", "%s x %s pica", 3};
      break;
    default:
      break;
  }
  const double per = PointsPerUnit(units);
  const std::string a = Number(w / per, shown.decimals), b = Number(h / per, shown.decimals);
  FormatMessageByKeyUTF8(nullptr, shown.key, shown.fallback, buffer, kPageSizeTextSize, "ss", a.c_str(), b.c_str());
  return buffer;
}

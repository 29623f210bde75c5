// Matrices, page units, date stamps and the small text services.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "host/AS.h"
#include "host/AV.h"
#include "host/PD.h"
#include "pdftools/DateStamp.h"
#include "pdftools/DocChecks.h"
#include "pdftools/FixedMatrix.h"
#include "pdftools/PageUnits.h"
#include "pdftools/TextUtil.h"
#include "support/EnglishMessages.h"
#include "support/HostPdf.h"

using kvtest::ErrorOf;
using kvtest::ScopedMessage;

namespace {

// Registers the English message texts for every test, so error strings, unit names and month names
// come out as the literal English expected below.
const auto* const gMessages = ::testing::AddGlobalTestEnvironment(new kvtest::EnglishMessagesEnvironment);

// Scales by 65536 into 16.16 fixed and truncates toward zero, so F(1.5) is 98304 and F(100.49) is
// 6585712, just under 100.49 points.
constexpr ASFixed F(double v) { return (ASFixed)(v * 65536.0); }

// Fields go in ASFixedMatrix order: the linear part a, b, c, d, then the translation h, v.
ASFixedMatrix M(double a, double b, double c, double d, double h, double v) {
  return ASFixedMatrix{F(a), F(b), F(c), F(d), F(h), F(v)};
}

// Compares every field exactly rather than within a tolerance, tagging any failure with what so
// the failing case can be told apart.
void ExpectMatrix(ASFixedMatrix want, ASFixedMatrix got, const char* what) {
  EXPECT_EQ(want.a, got.a) << what;
  EXPECT_EQ(want.b, got.b) << what;
  EXPECT_EQ(want.c, got.c) << what;
  EXPECT_EQ(want.d, got.d) << what;
  EXPECT_EQ(want.h, got.h) << what;
  EXPECT_EQ(want.v, got.v) << what;
}

// Runs with the host reporting another major version, then restores 9.0.
struct ScopedHostVersion {
  // Sets the host's reported version, then calls Util1ForgetHostVersion so the next query re-reads
  // it. The major version is cached, as HostVersionIsAskedOnce shows, so without this the value
  // from an earlier test would stay in use.
  explicit ScopedHostVersion(ASInt16 major) {
    ASHostVersionSet(major, 0);
    Util1ForgetHostVersion();
  }
  // Puts the host back at 9.0 and clears the cache again so later tests see version 9, not the
  // forced one.
  ~ScopedHostVersion() {
    ASHostVersionSet(9, 0);
    Util1ForgetHostVersion();
  }
};

// ---- matrices -----------------------------------------------------------------

TEST(FixedMatrix, MultiplyAppliesTheFirstMatrixFirst) {
  // A point is moved by the first argument and then by the second. Move-then-scale doubles the
  // translation to (20, 40); scale-then-move keeps it at (10, 20). Two quarter turns make a half
  // turn, which is -1 on the diagonal.
  ASFixedMatrix move = M(1, 0, 0, 1, 10, 20), scale = M(2, 0, 0, 2, 0, 0);
  ExpectMatrix(M(2, 0, 0, 2, 20, 40), MatrixMultiply(move, scale), "translate then scale");
  ExpectMatrix(M(2, 0, 0, 2, 10, 20), MatrixMultiply(scale, move), "scale then translate");
  ASFixedMatrix quarter = M(0, 1, -1, 0, 0, 0);
  ExpectMatrix(M(-1, 0, 0, -1, 0, 0), MatrixMultiply(quarter, quarter), "two quarter turns");
}

TEST(FixedMatrix, InvertUndoesTheMatrix) {
  // Inverting a scale of 2 gives 0.5, and the translation becomes -(10, 20) * 0.5 = (-5, -10).
  ExpectMatrix(M(0.5, 0, 0, 0.5, -5, -10), MatrixInvert(M(2, 0, 0, 2, 10, 20)), "scale and move");
  ExpectMatrix(M(0, -1, 1, 0, 0, 0), MatrixInvert(M(0, 1, -1, 0, 0, 0)), "quarter turn");
  // A matrix times its inverse is checked only approximately, since each fixed-point step
  // truncates. The translation gets the wider 1e-2 tolerance.
  ASFixedMatrix m = M(0.5, 0.25, -0.25, 0.5, 100, -50);
  ASFixedMatrix back = MatrixMultiply(m, MatrixInvert(m));
  EXPECT_NEAR(1.0, back.a / 65536.0, 1e-3);
  EXPECT_NEAR(0.0, back.h / 65536.0, 1e-2);
}

TEST(FixedMatrix, SingularOrUnrepresentableInverseRaisesBadMatrix) {
  // The determinant is 1*4 - 2*2 = 0, so no inverse exists. ErrorOf returns the code raised inside
  // the lambda, or 0 when nothing is raised.
  ASErrorCode e = ErrorOf([] { MatrixInvert(M(1, 2, 2, 4, 0, 0)); });
  ASSERT_NE(0, e);
  EXPECT_EQ(util1ExceptionBadMatrix, e);
  char text[100];
  // The error text is read through the message table set up by the environment.
  ASGetErrorString(e, text, sizeof text);
  EXPECT_STREQ("Cannot invert matrix - bad page in PDF", text);
  // An all-zero linear part is singular whatever the translation is.
  EXPECT_EQ(util1ExceptionBadMatrix, ErrorOf([] { MatrixInvert(M(0, 0, 0, 0, 5, 5)); }));
  // Inverses beyond the fixed range are refused, not wrapped or clipped.
  EXPECT_EQ(util1ExceptionBadMatrix, ErrorOf([] { MatrixInvert(ASFixedMatrix{1, 0, 0, 1, 0, 0}); }));
  // The inverse scale of 2 is representable, but the inverse translation is -20000 / 0.5 = -40000,
  // which lies beyond the fixed range.
  EXPECT_EQ(util1ExceptionBadMatrix, ErrorOf([] { MatrixInvert(M(0.5, 0, 0, 0.5, 20000, 0)); }));
}

TEST(FixedMatrix, ConversionsTruncateAndSaturate) {
  // The value -32768.0 lands exactly on the negative end, so it reads back as
  // fixedNegativeInfinity.
  ASFixedMatrix m = MatrixFromFloat(0.1, -0.1, 1.5, -1.5, 32767.0, -32768.0);
  EXPECT_EQ(6553, m.a);  // 6553.6 truncated toward zero
  EXPECT_EQ(-6553, m.b);
  EXPECT_EQ(F(1.5), m.c);
  EXPECT_EQ(F(-1.5), m.d);
  EXPECT_EQ(F(32767), m.h);
  EXPECT_EQ(fixedNegativeInfinity, m.v);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values out of range saturate to the nearest end, and so does infinity. NaN converts to 0.
  m = MatrixFromFloat(40000.0, -40000.0, 1e300, -1e300, nan, std::numeric_limits<double>::infinity());
  EXPECT_EQ(fixedPositiveInfinity, m.a);
  EXPECT_EQ(fixedNegativeInfinity, m.b);
  EXPECT_EQ(fixedPositiveInfinity, m.c);
  EXPECT_EQ(fixedNegativeInfinity, m.d);
  EXPECT_EQ(0, m.h);
  EXPECT_EQ(fixedPositiveInfinity, m.v);
  // Products beyond the range stop at its ends.
  ASFixedMatrix big = M(200, 0, 0, -200, 0, 0);
  // Both diagonal products are 200 * 200 = 40000, beyond the range. The sign of d is positive
  // because -200 * -200 is positive.
  ASFixedMatrix product = MatrixMultiply(big, big);
  EXPECT_EQ(fixedPositiveInfinity, product.a);
  EXPECT_EQ(fixedPositiveInfinity, product.d);
  // Both coordinates come to 6,000,000 (30000 * 200 and -30000 * -200), so each stops at the
  // positive end.
  ASFixedPoint far = TransformPointByMatrix(ASFixedPoint{F(30000), F(-30000)}, big);
  EXPECT_EQ(fixedPositiveInfinity, far.h);
  EXPECT_EQ(fixedPositiveInfinity, far.v);
  EXPECT_FLOAT_EQ(1.0f, FixedToFloat(fixedOne));
  EXPECT_FLOAT_EQ(-0.5f, FixedToFloat(-fixedHalf));
}

TEST(FixedMatrix, TransformPointsAndRectangles) {
  // The point is scaled, then the translation is added: h = 10*2 + 5 = 25 and v = 20*3 - 5 = 55.
  ASFixedPoint p = TransformPointByMatrix(ASFixedPoint{F(10), F(20)}, M(2, 0, 0, 3, 5, -5));
  EXPECT_EQ(F(25), p.h);
  EXPECT_EQ(F(55), p.v);
  // (left, top, right, bottom) (0, 100, 50, 0) turned a quarter.
  ASFixedRect r = TransformRectByMatrix(ASFixedRect{F(0), F(100), F(50), F(0)}, M(0, 1, -1, 0, 0, 0));
  EXPECT_EQ(F(-100), r.left);
  EXPECT_EQ(F(50), r.top);
  EXPECT_EQ(F(0), r.right);
  EXPECT_EQ(F(0), r.bottom);
  // A half turn about (50, 50) maps (10, 20) to (90, 80) and (30, 5) to (70, 95). The box is put
  // back in order as left 70, right 90, top 95, bottom 80.
  r = TransformRectByMatrix(ASFixedRect{F(10), F(20), F(30), F(5)}, M(-1, 0, 0, -1, 100, 100));
  EXPECT_EQ(F(70), r.left);
  EXPECT_EQ(F(95), r.top);
  EXPECT_EQ(F(90), r.right);
  EXPECT_EQ(F(80), r.bottom);
}

TEST(FixedMatrix, Identity) {
  EXPECT_TRUE(IsIdentityMatrix(M(1, 0, 0, 1, 0, 0)));
  // Each case differs from identity by as little as one fixed step (1/65536). The 1.0001 case is
  // one where the check stays exact.
  for (const ASFixedMatrix& m : {M(1, 0, 0, 1, 0, 1.0 / 65536), M(-1, 0, 0, 1, 0, 0), M(1, 0, 1.0 / 65536, 1, 0, 0),
                                 M(1, 0, 0, 1.0001, 0, 0)})
    EXPECT_FALSE(IsIdentityMatrix(m));
}

// ---- units ----------------------------------------------------------------

TEST(PageUnits, ConvertBothWays) {
  // Traced: one inch is 72 points; 595 pt is 595/72*25.4 = 209.90 mm; 595.2756 pt is 21 cm; 2
  // picas is 24 pt.
  EXPECT_DOUBLE_EQ(72.0, ConvertPageDimToPoints2(1.0, kPageUnitsInches));
  EXPECT_NEAR(209.9, std::round(ConvertPointsToPageDim2(595.0, kPageUnitsMillimetres) * 10) / 10, 1e-9);
  EXPECT_NEAR(21.0, ConvertPointsToPageDim2(595.2755905511812, kPageUnitsCentimetres), 1e-9);
  EXPECT_DOUBLE_EQ(24.0, ConvertPageDimToPoints2(2.0, kPageUnitsPicas));
  // Codes outside the known units, including 0 and negatives, pass values through unchanged as
  // points.
  for (ASInt32 other : {0, 5, 9, -1}) {
    EXPECT_DOUBLE_EQ(595.0, ConvertPageDimToPoints2(595.0, other));
    EXPECT_DOUBLE_EQ(595.0, ConvertPointsToPageDim2(595.0, other));
  }
  EXPECT_DOUBLE_EQ(1.0, ConvertFixedPointsToPageDim2(F(72), kPageUnitsInches));
  // Code 2 is millimetres, the same code that PageSizeUnitLongString2 names below. Converting
  // there and back returns 100 exactly.
  EXPECT_DOUBLE_EQ(100.0, ConvertPointsToPageDim2(ConvertPageDimToPoints2(100.0, kPageUnitsMillimetres), 2));
}

TEST(PageUnits, LongNamesComeFromTheMessages) {
  // Codes 1 to 4 have their own names. Code 0 and any unknown code such as 77 fall back to
  // "points".
  EXPECT_STREQ("inches", PageSizeUnitLongString2(1));
  EXPECT_STREQ("millimetres", PageSizeUnitLongString2(2));
  EXPECT_STREQ("centimetres", PageSizeUnitLongString2(3));
  EXPECT_STREQ("picas", PageSizeUnitLongString2(4));
  EXPECT_STREQ("points", PageSizeUnitLongString2(0));
  EXPECT_STREQ("points", PageSizeUnitLongString2(77));
}

TEST(PageUnits, OldHostsRoundToWholePoints) {
  {
    // Hosts before major version 4 round to whole points by adding one half and taking the floor:
    // 100.5 gives 101, 100.49 gives 100, and -100.5 gives -100. For -32767.6 the sum -32767.1
    // floors to -32768, the negative end.
    ScopedHostVersion v3(3);
    EXPECT_FALSE(SupportsAcrobat4PageSizes());
    EXPECT_EQ(F(101), AcroRoundPageDim(F(100.5)));
    EXPECT_EQ(F(100), AcroRoundPageDim(F(100.49)));
    EXPECT_EQ(F(-100), AcroRoundPageDim(F(-100.5)));  // half up
    EXPECT_EQ(F(-32767), AcroRoundPageDim(F(-32767.4)));
    EXPECT_EQ(fixedNegativeInfinity, AcroRoundPageDim(F(-32767.6)));
    // The half added to the largest value must not wrap round.
    EXPECT_EQ(F(32767), AcroRoundPageDim(fixedPositiveInfinity));
  }
  // From version 4 on, page dimensions keep their fraction.
  for (ASInt16 major : {4, 9}) {
    ScopedHostVersion v(major);
    EXPECT_TRUE(SupportsAcrobat4PageSizes());
    EXPECT_EQ(F(100.5), AcroRoundPageDim(F(100.5)));
  }
}

TEST(PageUnits, HostVersionIsAskedOnce) {
  ScopedHostVersion v3(3);
  // The first query caches 3. Changing the host afterwards has no effect until
  // Util1ForgetHostVersion runs, which the scoped destructor calls.
  EXPECT_EQ(3, Util1HostMajorVersion());
  ASHostVersionSet(9, 0);
  EXPECT_EQ(3, Util1HostMajorVersion());
  EXPECT_FALSE(SupportsAcrobat4PageSizes());
}

TEST(PageUnits, CurrentUnitsFollowTheHostPreference) {
  // The preference is saved and restored so the page-unit setting does not leak into other tests.
  // The values travel as pointers, and 7 comes back unchanged rather than checked.
  void* saved = AVAppGetPreference(avpPageUnits);
  for (intptr_t units : {0, 1, 2, 3, 4, 7}) {
    AVAppSetPreference(avpPageUnits, (void*)units);
    EXPECT_EQ(units, CurrentUnits());
  }
  AVAppSetPreference(avpPageUnits, saved);
}

// Traced for 612 x 792 pt: 8.5 x 11 in, 215.9 x 279.4 mm (215 x 279 on a version-3 host, which
// drops fractions), and 51 x 66 picas. Code 12 is unknown and shows points.
TEST(PageUnits, FormatPageSize) {
  struct Case {
    ASInt32 units;
    ASInt16 major;
    const char* text;
    double w, h;  // points
  } cases[] = {
      {1, 9, "8.5 x 11 in", 612, 792},
      {2, 9, "215.9 x 279.4 mm", 612, 792},
      {2, 3, "215 x 279 mm", 612, 792},
      {3, 9, "21.59 x 27.94 cm", 612, 792},
      {4, 9, "51 x 66 pica", 612, 792},
      {0, 9, "612 x 792 pt", 612, 792},
      {12, 9, "612 x 792 pt", 612, 792},
      // A4 keeps its decimals, not cut to whole points.
      {0, 9, "595.28 x 841.89 pt", 595.2756, 841.8898},
      {2, 9, "210 x 297 mm", 595.2756, 841.8898},
      {3, 9, "21 x 29.7 cm", 595.2756, 841.8898},
      {1, 9, "8.2677 x 11.6929 in", 595.2756, 841.8898},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case sets its host version first, because FormatPageSize2 output depends on it.
    ScopedHostVersion v(c.major);
    char buffer[kPageSizeTextSize];
    EXPECT_STREQ(c.text, FormatPageSize2(buffer, F(c.w), F(c.h), c.units)) << c.units;
  }
  // A translated format whose conversions do not fit the arguments falls
  // back to the built-in one instead of reading arguments never passed.
  ScopedMessage bad("util1.shortin", "%d x %d %n");
  char buffer[kPageSizeTextSize];
  EXPECT_STREQ("8.5 x 11 in", FormatPageSize2(buffer, F(612), F(792), 1));
  // A replacement whose conversions do fit is used as given, even when its text is long.
  ScopedMessage wide("util1.shortpts", "%s x %s points, that is a very long text for a page size");
  EXPECT_STREQ("612 x 792 points, that is a very long text for a page size",
               FormatPageSize2(buffer, F(612), F(792), 0));
}

// ---- dates ------------------------------------------------------------------

TEST(DateStamp, StampIsTheCurrentLocalTime) {
  char stamp[50];
  // The time is read before the stamp so its year can be compared. The stamp is "D:" plus 14
  // digits, 16 characters in all.
  std::time_t before = std::time(nullptr);
  GetAcrobatTimeStamp(stamp, sizeof stamp);
  ASSERT_EQ(16u, std::strlen(stamp));
  EXPECT_EQ(0, std::strncmp(stamp, "D:", 2));
  std::tm local{};
  localtime_r(&before, &local);
  char year[16];
  std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
  EXPECT_EQ(0, std::strncmp(stamp + 2, year, 4));
  for (int i = 2; i < 16; ++i) EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;

  // A 7-byte buffer receives the first 6 characters and a terminator, which is "D:" and the year.
  char small[7];
  GetAcrobatTimeStamp(small, sizeof small);
  EXPECT_EQ(std::string(stamp, 6), small);

  kvtest::ScopedDoc pd(PDDocCreate());
  // The second argument picks the kind of object: 0 gives a direct string, 1 an indirect object.
  CosObj s = NewAcrobatTimeStampObj(PDDocGetCosDoc(pd), 0);
  ASSERT_EQ(CosString, CosObjGetType(s));
  ASSize_t length = 0;
  const char* bytes = CosStringValue(s, &length);
  EXPECT_EQ(16u, length);
  EXPECT_EQ(0, std::strncmp(bytes, "D:", 2));
  EXPECT_TRUE(CosObjIsIndirect(NewAcrobatTimeStampObj(PDDocGetCosDoc(pd), 1)));
}

// The buffer is filled with 'x' before the call, so any byte the formatter leaves unwritten would
// show in the result. A length of -1 reads the date up to its terminator.
std::string Display(const char* date, ASInt32 length = -1) {
  char out[kTimeStampDisplaySize];
  std::memset(out, 'x', sizeof out);
  FormatAcrobatTimeStampString(date, length, out);
  return out;
}

TEST(DateStamp, DisplayDayMonthYear) {
  struct Case {
    const char* date;
    ASInt32 length;
    const char* text;
  } cases[] = {
      {"D:20060105143000", -1, " 5 Jan 2006 14:30:00"},
      {"D:20061231235959+01'00'", -1, "31 Dec 2006 23:59:59"},
      {"D:19991110", -1, "10 Nov 1999"},
      {"D:2006101508", -1, "15 Oct 2006"},
      {"D:2006010514", -1, " 5 Jan 2006"},
      {"D:20060105143000", 12, " 5 Jan 2006"},
      {"D:20060105143000", 16, " 5 Jan 2006 14:30:00"},
      {"D:20060105143000", 15, " 5 Jan 2006"},
      {"D:20061305", -1, " 5     2006"},  // no month 13: the column stays
      {"D:20060005", -1, " 5     2006"},
      {"D:2006", -1, "(date unknown)"},
      {"D:2006010", -1, "(date unknown)"},
      {"20060105143000", -1, "(date unknown)"},
      {nullptr, -1, "(date unknown)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, Display(c.date, c.length)) << (c.date ? c.date : "null");
}

TEST(DateStamp, YearFollowsMonthNamesOfAnyLength) {
  {
    // Month names come from the messages. The year follows one space after the name whatever its
    // length, and a short name such as "Ju" is padded to three columns.
    ScopedMessage longName("util1.date.sep", "September");
    EXPECT_EQ(" 5 September 2006 14:30:00", Display("D:20060905143000"));
  }
  {
    ScopedMessage shortName("util1.date.may", "Mai");
    EXPECT_EQ(" 5 Mai 2006", Display("D:20060505"));
  }
  {
    ScopedMessage twoBytes("util1.date.jun", "Ju");
    EXPECT_EQ(" 5 Ju  2006", Display("D:20060605"));
  }
  {
    // A month text longer than the display is cut; nothing runs past it.
    std::string huge(500, 'm');
    // Both huge texts are cut to kTimeStampDisplaySize - 1 characters.
    ScopedMessage tooLong("util1.date.jul", huge.c_str());
    std::string text = Display("D:20060705143000");
    EXPECT_EQ(kTimeStampDisplaySize - 1, text.size());
    EXPECT_EQ(" 5 mmmm", text.substr(0, 7));
  }
  {
    std::string huge(300, 'u');
    ScopedMessage unknown("util1.date.unknown", huge.c_str());
    EXPECT_EQ(kTimeStampDisplaySize - 1, Display("D:").size());
  }
}

TEST(DateStamp, JapaneseLayoutIsYearMonthDay) {
  // Only the exact code "JP" switches to the zero-padded year/month/day layout, with three spaces
  // before the time; "JPN" keeps the default layout.
  ScopedMessage japanese("common.language", "JP");
  EXPECT_EQ("2006/01/05   14:30:00", Display("D:20060105143000"));
  EXPECT_EQ("2006/01/05  ", Display("D:2006010514"));
  ScopedMessage almost("common.language", "JPN");
  EXPECT_EQ(" 5 Jan 2006", Display("D:2006010514"));
}

// ---- text -------------------------------------------------------------------

TEST(TextUtil, CaseInsensitiveSearch) {
  const char* text = "Crop Marks";
  // "MARK" matches at index 5 regardless of case. An empty needle matches at the start, and a
  // needle longer than the remaining text does not match.
  EXPECT_EQ(text + 5, StrIStr(text, "MARK"));
  EXPECT_EQ(text, StrIStr(text, ""));
  EXPECT_EQ(text, StrIStr(text, "crop marks"));
  EXPECT_EQ(nullptr, StrIStr(text, "marksx"));
  EXPECT_EQ(nullptr, StrIStr(text, "z"));
  EXPECT_EQ(nullptr, StrIStr("", "a"));
  const char* again = "aaab";
  // The attempt at index 0 fails on its third character, and the search resumes from index 1, not
  // from after the failure.
  EXPECT_EQ(again + 1, StrIStr(again, "AAB"));  // the search goes on after a false start
  const char* words = "run slowcopy and TEST";
  EXPECT_EQ(words + 4, StrIStr(words, "SlowCopy"));
  EXPECT_EQ(words + 17, StrIStr(words, "test"));

  const char* mixed = "xYzy";
  // StrIChar returns the first character that matches regardless of case, here the 'Y' at index 1
  // for both 'y' and 'Y'.
  EXPECT_EQ(mixed + 1, StrIChar(mixed, 'y'));
  EXPECT_EQ(mixed + 1, StrIChar(mixed, 'Y'));
  EXPECT_EQ(nullptr, StrIChar(mixed, 'q'));
}

TEST(TextUtil, NoMacAmp) {
  // Each result is a new allocation released with ASfree. Every '&' is removed, so "&&" leaves
  // nothing rather than one ampersand. Output stops at 199 characters, and null input still yields
  // an empty string that must be freed.
  char* s = NoMacAmp("&File");
  EXPECT_STREQ("File", s);
  ASfree(s);
  s = NoMacAmp("Save && &Close&");
  EXPECT_STREQ("Save  Close", s);
  ASfree(s);
  std::string longText(300, 'a');
  s = NoMacAmp(longText.c_str());
  EXPECT_EQ(199u, std::strlen(s));
  ASfree(s);
  s = NoMacAmp(nullptr);
  EXPECT_STREQ("", s);
  ASfree(s);
}

}  // namespace

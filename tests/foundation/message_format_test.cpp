/*
 * Checks the printf-style message formatting. MessageFormatMatches decides whether a text's
 * conversions fit a signature of argument types. The two formatting calls use that check to pick
 * what they write: the table text when it fits, else the fallback when it fits, else the key
 * itself. Their return codes (kMessageFormatText, kMessageFormatFallback, kMessageFormatKey) say
 * which one was written. In debug mode a text that does not fit is also reported, and
 * MessageCapture collects that report.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "support/MessageCapture.h"

namespace {

// Each signature has one letter per argument. As the cases show, 'd' covers %d, %x, %X, %o, %u, %c
// and %hd; 'l' covers %ld and %lu; 'L' is %lld, 'z' is %zu, 'f' is %f and %lf, 's' is %s and 'p'
// is %p.
TEST(MessageFormat, ConversionsMustTakeTheArgumentsGiven) {
  struct Case {
    const char* text;
    const char* signature;
    bool matches;
  };
  const Case cases[] = {
      {"plain text", "", true},
      {"100%% done", "", true},
      {"%d pages", "d", true},
      {"%5.2f x %-8.3f", "ff", true},
      {"%ld of %ld", "ll", true},
      {"%lu", "l", true},
      {"%s: %d", "sd", true},
      {"%x %X %o %u %c %hd", "dddddd", true},
      {"%zu bytes", "z", true},
      {"%lld", "L", true},
      {"%p", "p", true},
      {"%1000.1000f", "f", true},
      {"%.8888888888F", "f", false},  // a width or precision that would build gigabytes
      {"%99999d", "d", false},
      {"%lf", "f", true},
      {"only %s", "sd", true},        // fewer conversions than arguments is fine
      {"%2$s then %1$d", "ds", true},  // translators may reorder
      {"%1$d %1$d", "d", true},
      {"%s", "", false},             // more conversions than arguments
      {"%d", "s", false},            // wrong type
      {"%s", "d", false},
      {"%ld", "d", false},
      {"%d", "l", false},
      {"%n", "d", false},            // never
      {"%*d", "dd", false},          // no '*' widths
      {"%.*f", "df", false},
      {"%Lf", "f", false},
      {"%ls", "s", false},
      {"%2$s", "ds", false},         // position 1 never used: its type is unknown
      {"%1$d %s", "ds", false},      // mixed positional and sequential
      {"%3$d", "dd", false},         // beyond the arguments
      {"%1$d %1$s", "d", false},
      {"50%", "", false},            // cut off
      {"%y", "d", false},
      // Only a bare "%%" is defined; anything between the two is left to vsnprintf's mercy.
      {"%5%", "", false},
      {"%-%", "", false},
      {"%.3%", "", false},
      {"%1$%", "", false},
      {"%l%", "", false},
      {"%d%% of %s", "ds", true},
  };
  // The result is compared after "!= 0" because the function returns a flag rather than a bool;
  // the streamed text names the failing case.
  for (const Case& c : cases) EXPECT_EQ(c.matches, MessageFormatMatches(c.text, c.signature) != 0) << c.text;
  // A null text counts as a mismatch, not a crash.
  EXPECT_FALSE(MessageFormatMatches(nullptr, "d"));
}

TEST(MessageFormat, TextsThatDoNotFitFallBack) {
  char out[100];
  // The text fits "dd", so it is used: 3 and 9 give "Page 3 of 9".
  EXPECT_EQ(kMessageFormatText, FormatMessageTextUTF8(out, sizeof out, "Page %d of %d", "built-in %d/%d", "k.pages",
                                                      "dd", 3, 9));
  EXPECT_STREQ("Page 3 of 9", out);
  // Three %s against the two ints of "dd" do not fit, so the fallback "built-in %d/%d" is
  // formatted instead, giving "built-in 3/9".
  EXPECT_EQ(kMessageFormatFallback, FormatMessageTextUTF8(out, sizeof out, "Page %s of %s %s", "built-in %d/%d",
                                                          "k.pages", "dd", 3, 9));
  EXPECT_STREQ("built-in 3/9", out);
  // The text holds %n and there is no fallback, so the key itself is written.
  EXPECT_EQ(kMessageFormatKey, FormatMessageTextUTF8(out, sizeof out, "%s%s%s%s%n", nullptr, "k.pages", "dd", 3, 9));
  EXPECT_STREQ("k.pages", out);
  // A 6-byte buffer holds five characters plus the terminator, so "truncated" becomes "trunc"; the
  // result still counts as the text.
  EXPECT_EQ(kMessageFormatText, FormatMessageTextUTF8(out, 6, "%s", nullptr, "k", "s", "truncated"));
  EXPECT_STREQ("trunc", out);
}

TEST(MessageFormat, MessagesByKeyUseTheTableThenTheFallbackThenTheKey) {
  kvtest::MessageCapture reports;
  SMessageTable* table = NewMessageTable(ASAtomFromString("en"));
  AddMessageCopy("util.pages", "%d of %d pages", table, 0);
  AddMessageCopy("util.bad", "%s of %s pages", table, 0);
  char out[100];
  // Table text that fits: "%d of %d pages" with 2 and 5.
  EXPECT_EQ(kMessageFormatText, FormatMessageByKeyUTF8(table, "util.pages", "%d/%d", out, sizeof out, "dd", 2, 5));
  EXPECT_STREQ("2 of 5 pages", out);
  // "util.bad" is in the table, but its %s conversions do not fit "dd", so the fallback "%d/%d"
  // gives "2/5".
  EXPECT_EQ(kMessageFormatFallback, FormatMessageByKeyUTF8(table, "util.bad", "%d/%d", out, sizeof out, "dd", 2, 5));
  EXPECT_STREQ("2/5", out);
  // A key missing from the table also falls back.
  EXPECT_EQ(kMessageFormatFallback, FormatMessageByKeyUTF8(table, "util.none", "%d/%d", out, sizeof out, "dd", 2, 5));
  EXPECT_STREQ("2/5", out);
  // There is no table text that fits and no fallback, so the key is written.
  EXPECT_EQ(kMessageFormatKey, FormatMessageByKeyUTF8(table, "util.bad", nullptr, out, sizeof out, "dd", 2, 5));
  EXPECT_STREQ("util.bad", out);
  // Outside debug mode the mismatch above was not reported.
  EXPECT_TRUE(reports.messages().empty());
  // In debug mode a text that does not fit is reported.
  SetMessageDebugMode(1);
  FormatMessageByKeyUTF8(table, "util.bad", "%d/%d", out, sizeof out, "dd", 2, 5);
  ASSERT_FALSE(reports.messages().empty());
  EXPECT_NE(std::string::npos, reports.texts()[0].find("does not fit its arguments"));
  // Debug mode is switched off again so later tests do not get reports.
  SetMessageDebugMode(0);
  DestroyMessageTable(table);
}

}  // namespace

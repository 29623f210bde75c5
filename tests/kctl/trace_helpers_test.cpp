/*
 * Tests the dialog helper functions and the per-dialog trace records that pass messages to
 * filters. The failure report, the float and integer parsers and the four-decimal formatter are
 * checked either directly or inside a running dialog. The trace tests build a record with
 * NewDialogTrace, point it at an SMacDialogInfo, add filters and then drive MacDialogMasterProc by
 * hand. All filters append to the shared gCalls log, so each trace test clears it first and then
 * compares the order of the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "foundation/MessageTable.h"
#include "kctl/mac/DialogHelpers.h"
#include "kctl/mac/DialogTrace.h"
#include "support/EnglishMessages.h"
#include "support/MessageCapture.h"

using namespace kvtest;

namespace {

// The failure text comes from a message table that a translator may have
// written: one that asks for other arguments than the host's text is not used
// as a format, and the English text says it in its place.
TEST(DialogFailures, TheMessageTextIsCheckedBeforeItFormats) {
  // The English messages must be loaded before the host error text and the fallback sentence are
  // built from them.
  ASSERT_TRUE(LoadEnglishMessages());
  char host[256];
  ASGetErrorString(genErrGeneral, host, sizeof host);
  struct Case {
    const char* text;
    std::string shown;
  };
  // Expected whenever the table's text is refused as a format: the English sentence with the
  // host's error string appended.
  const std::string english = std::string("A dialog could not finish handling an event: ") + host;
  const Case cases[] = {
      {"Trouble: %s", std::string("Trouble: ") + host},
      {"%d items, %s and %s", english},  // asks for three arguments, one of them a number
      {"%n", english},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Replaces the table entry for this case only; the capture collects each message the report
    // shows, and exactly one is expected.
    ScopedMessage text("kctl.dialog.filterfailed", c.text);
    MessageCapture capture;
    MacReportDialogFailure(genErrGeneral);
    EXPECT_EQ(std::vector<std::string>{c.shown}, capture.texts());
  }
}

TEST(StringToFloat, TheWholeTextMustBeANumber) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2,5", true, 2.5},   {"2.5", true, 2.5},   {"3/4", true, 0.75}, {"-1/2", true, -0.5}, {".", true, 0.0},
      {"+.5", true, 0.5},   {"1./2", true, 0.5},  {"12", true, 12.0},  {"-0", true, 0.0},    {"1/0", false, 0},
      {" 1", false, 0},     {"1 ", false, 0},     {"-", false, 0},     {"", false, 0},       {"1/", false, 0},
      {"/2", false, 0},     {"1/-2", false, 0},   {"1.2.3", false, 0}, {"1/2/3", false, 0},  {"1e5", false, 0},
      {"1/.", false, 0},    {"abc", false, 0},
  };
  // The table sets out the accepted grammar: an optional sign, digits with a point or a comma, and
  // an optional slash followed by an unsigned nonzero denominator; spaces, exponents, a second
  // point or slash, and a lone sign are all refused.
  for (const Case& c : cases) {
    // Starts at 99 so that a failed parse can be seen to leave the output untouched.
    double v = 99;
    EXPECT_EQ(c.ok ? 1 : 0, StringToFloat(c.text, &v)) << c.text;
    if (c.ok)
      EXPECT_DOUBLE_EQ(c.value, v) << c.text;
    else
      EXPECT_EQ(99, v) << "the value is left alone: " << c.text;
  }
  // Four hundred nines overflow a double, so the parse is refused.
  std::string huge(400, '9');
  double v = 0;
  EXPECT_EQ(0, StringToFloat(huge.c_str(), &v)) << "a number beyond any double is no number";
}

TEST(StringToInt32, LeadingNumberWithOverflowChecks) {
  struct Case {
    const char* text;
    bool ok;
    ASInt32 value;
  } cases[] = {
      {"12", true, 12},          {"12abc", true, 12},        {"  -7", true, -7},
      {"+3", true, 3},           {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},  {"99999999999999999999", false, 0}, {"-2147483649", false, 0},
      {"abc", false, 0},         {"", false, 0},             {"- 1", false, 0},
  };
  // Unlike StringToFloat, leading spaces are skipped and trailing text is ignored; a value outside
  // the 32-bit range fails and leaves the output at 5.
  for (const Case& c : cases) {
    ASInt32 v = 5;
    EXPECT_EQ(c.ok ? 1 : 0, StringToInt32(c.text, &v)) << c.text;
    EXPECT_EQ(c.ok ? c.value : 5, v) << c.text;
  }
}

class Helpers : public EngineFixture {};

TEST_F(Helpers, FourDecimalsWithoutTrailingZeros) {
  WithRunningDialog([](SMacDialogInfo* info) {
    struct Case {
      double value;
      const char* text;
    } cases[] = {{2.5, "2.5"}, {3.0, "3"}, {0.125, "0.125"}, {-1.23456, "-1.2346"}, {0.00001, "0"}, {100, "100"}};
    // -1.23456 gives -1.2346 and 0.00001 gives 0, so the value is rounded at the fourth decimal
    // before trailing zeros are trimmed.
    for (const Case& c : cases) {
      SetControlTextFromDouble4p(info, kEditA, c.value);
      char buf[32];
      MacDialogGetItemText(info, kEditA, buf, sizeof buf);
      EXPECT_STREQ(c.text, buf) << c.value;
    }
  });
}

// Trace records.

std::vector<std::string> gCalls;

// Answers 1 only for message 2, so that in a chain it decides that message.
ASInt32 FilterA(SMacDialogInfo*, ASUns32 m, ASInt32, SMacControlHitInfo*) {
  gCalls.push_back("A" + std::to_string(m));
  return m == 2 ? 1 : 0;
}

ASInt32 FilterB(SMacDialogInfo*, ASUns32 m, ASInt32, SMacControlHitInfo*) {
  gCalls.push_back("B" + std::to_string(m));
  return 0;
}

// Raises on message 2 so the master proc has to cope with a filter that throws.
ASInt32 FilterRaises(SMacDialogInfo*, ASUns32 m, ASInt32, SMacControlHitInfo*) {
  gCalls.push_back("R" + std::to_string(m));
  if (m == 2) ASRaise(genErrBadParm);
  return 0;
}

class Trace : public EngineFixture {};

TEST_F(Trace, NewestFilterFirstAndAnyOneAnswersForAll) {
  gCalls.clear();
  SDialogTrace* t = NewDialogTrace();
  SMacDialogInfo info{};
  t->dialog = &info;
  DialogTraceAddFilter(t, FilterA);
  DialogTraceAddFilter(t, FilterB);
  // A null filter is expected to be ignored, since no call is logged for it.
  DialogTraceAddFilter(t, nullptr);
  EXPECT_EQ(1, MacDialogMasterProc(&info, 2, 0, nullptr));
  // B was added last and runs first; A then answers 1, which becomes the master's answer.
  EXPECT_EQ((std::vector<std::string>{"B2", "A2"}), gCalls);
  // For message 1 the filters' 0 stands, whereas a record without filters answers 1.
  EXPECT_EQ(0, MacDialogMasterProc(&info, 1, 0, nullptr)) << "filters answer for init";
  DestroyDialogTrace(t);
}

TEST_F(Trace, NoRecordNoCallsAndNoFilterInitAnswersOne) {
  gCalls.clear();
  SMacDialogInfo stranger{};
  // A dialog that has no trace record gets 0, and no filter runs.
  EXPECT_EQ(0, MacDialogMasterProc(&stranger, 1, 0, nullptr));
  SDialogTrace* t = NewDialogTrace();
  t->dialog = &stranger;
  EXPECT_EQ(1, MacDialogMasterProc(&stranger, 1, 0, nullptr));
  EXPECT_EQ(0, MacDialogMasterProc(&stranger, 2, 0, nullptr));
  EXPECT_TRUE(gCalls.empty());
  DestroyDialogTrace(t);
}

TEST_F(Trace, DataBlocksKeepTheirFirstContents) {
  SDialogTrace* t = NewDialogTrace();
  const int first[2] = {4, 5};
  auto* a = static_cast<int*>(DialogTraceSetData(t, 1, sizeof first, first));
  const int second[2] = {8, 9};
  auto* b = static_cast<int*>(DialogTraceSetData(t, 1, sizeof second, second));
  // Setting the same key twice returns the first block with its first contents, and the second
  // data is dropped.
  EXPECT_EQ(a, b);
  EXPECT_EQ(4, b[0]);
  auto* z = static_cast<void**>(DialogTraceSetData(t, 2, sizeof(void*), nullptr));
  EXPECT_EQ(nullptr, *z) << "blocks without data start zeroed";
  // Blocks are aligned for any type.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(z) % alignof(std::max_align_t));
  ASInt32 size = 0;
  EXPECT_EQ(a, DialogTraceGetData(t, 1, &size));
  EXPECT_EQ((ASInt32)sizeof first, size);
  EXPECT_EQ(nullptr, DialogTraceGetData(t, 3, &size));
  // A null trace yields no block.
  EXPECT_EQ(nullptr, DialogTraceSetData(nullptr, 1, 4, nullptr));
  DestroyDialogTrace(t);
}

TEST_F(Trace, AFailingFilterIsReportedAndEndsOnlyItsMessage) {
  gCalls.clear();
  SDialogTrace* t = NewDialogTrace();
  SMacDialogInfo info{};
  t->dialog = &info;
  DialogTraceAddFilter(t, FilterA);
  DialogTraceAddFilter(t, FilterRaises);
  // FilterRaises was added last, so it runs first and throws on message 2; FilterA is never
  // reached and the master returns 0.
  EXPECT_EQ(0, MacDialogMasterProc(&info, 2, 0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"R2"}), gCalls) << "the loop ends at the failure";
  ASSERT_EQ(1u, AVAlertRecorded().size()) << "and the failure is shown, not swallowed";
  // Nesting is back to zero after the throw, so the record is not left counting an unfinished
  // call.
  EXPECT_EQ(0, t->nesting);
  gCalls.clear();
  EXPECT_EQ(0, MacDialogMasterProc(&info, 5, 0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"R5", "A5"}), gCalls) << "the next message goes through";
  DestroyDialogTrace(t);
}

TEST_F(Trace, RecordsFollowTheirDialogAndGoWithIt) {
  EngineHarness h;
  SDialogTrace* seen = nullptr;
  h.handler = [&](SMacDialogInfo* info, ASUns32 m, ASInt32 w, SMacControlHitInfo* hit) -> ASInt32 {
    if (m == kMacDlgInit) {
      // The record is already found from the dialog during its init message.
      seen = FindDialogTrace(info);
      // Requested during init; the script reads the focus once the dialog is up and expects
      // kEditB.
      DialogTraceRequestInitialfocus(info, kEditB);
    }
    return StandardHandler(info, m, w, hit);
  };
  ASInt32 focus = 0;
  PfScript script;
  script.Then([&] {
    ASInt32 s, e;
    focus = MacGetDialogFocusControlIdMapExt(h.info, &s, &e);
    EXPECT_EQ(&h, h.info->userData) << "the dialog gets the run's user data";
    PfDriverPressEscape();
  });
  RunModalHarness(h);
  EXPECT_NE(nullptr, seen);
  EXPECT_EQ(kEditB, focus);
  EXPECT_EQ(0, DialogTraceCount()) << "destroyed after the destroy message";
}

}  // namespace

// Order lists: the token grammar and its errors, the checks, the better
// group size, and shuffles read back page by page, in place, into new
// documents, in test mode and through the process manager.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PagesTestSupport.h"
#include "engine/OrderList.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "host/AVAlert.h"
#include "kctl/StatusBox.h"
#include "platform/Pf.h"
#include "kctl/mac/MacDialog.h"
#include "support/HostPdf.h"

using namespace kvtest;

namespace {

// Drives the order-list engine through the PagesTest fixture. Each case makes a document of
// numbered pages with Doc and runs the tokenizer, the checker or a shuffle. It then compares
// OrderText's comma-joined readback with the expected string: a page's name, a slash and its
// rotation when it is turned, and ? for a blank. Expected messages are built as the engine builds
// them, by looking a key up in gSystemMessageTable and formatting it with snprintf. Errors() holds
// reported errors and AVAlertRecorded() the questions, whose answers are queued beforehand.
// ViewsOpened() lists the windows opened since ForgetViews().
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }
// A tokenizer's error: its message quoting the list from the offending text on.
std::string Quoting(const char* key, const std::string& shown) {
  // The message format takes a single %s for the quoted text, and snprintf cuts the result at 599
  // bytes; the tokenizer's shortening of long rests, seen in the Grammar cases, keeps quotes well
  // below that.
  char text[600];
  std::snprintf(text, sizeof text, Msg(key).c_str(), shown.c_str());
  return text;
}

// ---- the tokenizer

struct TokenCase {
  // The list exactly as typed, handed to the tokenizer unchanged.
  const char* text;
  const char* tokens;  // "page/turn" joined by blanks, or the error's key
  const char* snippet;  // the offending text the error quotes
};
// Found by argument-dependent lookup, so a failing case prints its list in quotes rather than a
// dump of the struct's bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TokenTest : public PagesTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTest, ReadsTokensOrReportsWhere) {
  const TokenCase& c = GetParam();
  // The tokenizer advances this cursor through the text, so each call starts where the previous
  // token ended.
  const char* cursor = c.text;
  // Read only after the loop: it must be empty on success and hold the formatted message on
  // failure.
  char error[kOrderListErrorSize];
  ASInt32 page = 0;
  EWhatRotate turn = kWhatRotateNone;
  std::string got;
  // The loop stops both at the end of the text and at a bad token; only the error text tells the
  // two apart.
  while (OrderListGetNextToken(&cursor, &page, &turn, error)) {
    // The turn is printed as its enum value, so in the cases ">" reads as 1, "*" as 2 and "<" as
    // 3, and a blank x reads as page -1. For example "1>,2<" becomes "1/1 2/3".
    got += (got.empty() ? "" : " ") + std::to_string(page) + "/" + std::to_string(turn);
  }
  // A snippet marks an error case, and then tokens holds the message key. Tokens read before the
  // bad one, such as 1 and 2 in "1 2 3x", are not checked.
  if (c.snippet) {
    EXPECT_EQ(Quoting(c.tokens, c.snippet), error);
  } else {
    EXPECT_STREQ("", error);
    EXPECT_EQ(c.tokens, got);
  }
}

// Commas and CR/LF separate like blanks, but a tab does not, and neither does a blank before a
// comma. The keywords slowcopy and test are accepted in any letter case and give no token. They
// are accepted before pages and after a page, as in "SLOWCOPY 2 TEST 1", but "slowcopy" after
// "test" is quoted as an error. An overlong number reads as 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Grammar, TokenTest,
    ::testing::Values(
        TokenCase{"1 2 3", "1/0 2/0 3/0", nullptr}, TokenCase{"1,2,3", "1/0 2/0 3/0", nullptr},
        TokenCase{"1,\r\n2 3", "1/0 2/0 3/0", nullptr}, TokenCase{"1>,2<", "1/1 2/3", nullptr},
        TokenCase{"x X* 12>", "-1/0 -1/2 12/1", nullptr}, TokenCase{"", "", nullptr}, TokenCase{" \r\n ", "", nullptr},
        TokenCase{"slowcopy test 1", "1/0", nullptr}, TokenCase{"SLOWCOPY 2 TEST 1", "2/0 1/0", nullptr},
        TokenCase{"99999999999999999999", "2147483647/0", nullptr}, TokenCase{"1 2 3x", "pagemg.7.badsuffix", "3x"},
        TokenCase{"1\t2", "pagemg.7.badsuffix", "1\t2"}, TokenCase{"7>> 1", "pagemg.7.badsuffix", "7>> 1"},
        TokenCase{"1 ,2", "pagemg.7.badlist", ",2"},
        TokenCase{"abcdefghijklmno", "pagemg.7.badlist", "abcdefghijklmno"},
        TokenCase{"test slowcopy 1", "pagemg.7.badlist", "slowcopy 1"}, TokenCase{"1 -2", "pagemg.7.badlist", "-2"},
        TokenCase{"1 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "pagemg.7.badlist",
                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
        // A long rest is quoted as every long value is: its head, an
        // ellipsis and its length, never splitting a character.
        TokenCase{"1 a%AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                  "pagemg.7.badlist", "a%AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\xE2\x80\xA6 (90 bytes in all)"},
        TokenCase{"1 2 "
                  "3x\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
                  "\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                  "\xc3\xa9\xc3\xa9\xc3\xa9",
                  "pagemg.7.badsuffix",
                  "3x\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x80\xa6 (82 bytes in all)"}));

TEST_F(PagesTest, FillArrayStoresUpToCapacity) {
  ASInt32 pages[2] = {0, 0};
  EWhatRotate turns[2] = {kWhatRotateNone, kWhatRotateNone};
  // Three tokens and room for two: the call still succeeds, and only the first two entries are
  // stored and checked.
  EXPECT_TRUE(OrderListFillArray("3> 1 2", pages, turns, 2));
  EXPECT_EQ(3, pages[0]);
  EXPECT_EQ(kWhatRotate90, turns[0]);
  EXPECT_EQ(1, pages[1]);
  // A null turns array is accepted when only the pages are wanted.
  EXPECT_TRUE(OrderListFillArray("4 5", pages, nullptr, 2));
  // "y" is no token, so filling fails even with room to spare.
  EXPECT_FALSE(OrderListFillArray("4 y", pages, nullptr, 2));
}

TEST_F(PagesTest, NewOrderInfoReadsTheParameters) {
  SKCab* params = KCabNewInner();
  // A cab without an Order entry gives no info.
  EXPECT_EQ(nullptr, NewOrderInfo(params)) << "no Order";
  KCabPutStringCopy(params, "Order", "2 x< 1*");
  KCabPutAtom(params, "Type", ASAtomFromString("SaddleStitch"));
  // "2 x< 1*" makes three entries: page 2, a blank stored as -1 with a 270 turn, and page 1 with a
  // 180 turn. No GroupSize is set, and the info still reports 16.
  SOrderInfo* info = NewOrderInfo(params);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(3, info->count);
  EXPECT_EQ(16, info->groupSize);
  EXPECT_EQ(kOrderListSaddleStitch, info->type);
  EXPECT_EQ(-1, info->pages[1]);
  EXPECT_EQ(kWhatRotate270, info->rotations[1]);
  EXPECT_EQ(kWhatRotate180, info->rotations[2]);
  // Writes the last of the group-size-plus-one work entries the info must own, so a memory checker
  // would catch an allocation one entry short.
  info->work[16] = 1;  // group size + 1 entries
  DestroyOrderInfo(info);
  // Destroying null is allowed and does nothing.
  DestroyOrderInfo(nullptr);

  // An empty list, a list with a bad suffix and a list of only blanks all give no info.
  for (const char* bad : {"", "x 1 2y", "   "}) {
    KCabPutStringCopy(params, "Order", bad);
    EXPECT_EQ(nullptr, NewOrderInfo(params)) << bad;
  }
  // An absurd group size would ask for a work array of any size.
  KCabPutStringCopy(params, "Order", "1 2");
  // Two billion is refused here, before any work array is sized from it.
  KCabPutInt(params, "GroupSize", 2000000000);
  EXPECT_EQ(nullptr, NewOrderInfo(params));
  // A negative size is not refused by NewOrderInfo and is stored unchanged. OrderListVerify is
  // what rejects it, as the GroupNegative case shows.
  KCabPutInt(params, "GroupSize", -5);
  info = NewOrderInfo(params);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(-5, info->groupSize);
  DestroyOrderInfo(info);
  KCabDestroy(params);
}

// ---- verification

struct VerifyCase {
  const char* name;
  const char* list;
  int group;
  // When true, lost or duplicated pages lead to a question rather than a refusal.
  bool interactive;
  int answer;  // to the question, when one is asked
  // The checker's return value: 1 when the list is accepted, 0 when it is refused or the question
  // is declined.
  int result;
  std::function<std::string()> shown;  // the error shown, or the question asked
};
// Prints the case name, so a failure names the case.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifyTest : public PagesTest, public ::testing::WithParamInterface<VerifyCase> {};

// A negative b selects the one-number form, so this helper cannot pass a negative second value.
std::string Formatted(const char* key, long a, long b = -1) {
  char text[600];
  if (b >= 0) std::snprintf(text, sizeof text, Msg(key).c_str(), a, b);
  else std::snprintf(text, sizeof text, Msg(key).c_str(), a);
  return text;
}
std::string FormattedS(const char* key, const char* s) {
  char text[600];
  std::snprintf(text, sizeof text, Msg(key).c_str(), s);
  return text;
}

TEST_P(VerifyTest, AcceptsOrShows) {
  const VerifyCase& c = GetParam();
  // Queued before the call and taken only if a question is asked; in the non-interactive cases it
  // goes unused.
  AVAlertQueueAnswer(c.answer);
  EXPECT_EQ(c.result, OrderListVerify(c.list, c.group, c.interactive));
  std::string shown;
  // Errors and questions are joined into one string, since each case expects exactly one message
  // of either kind.
  for (const auto& e : Errors()) shown += e;
  for (const auto& a : AVAlertRecorded()) shown += a.message;
  EXPECT_EQ(c.shown(), shown);
}

// Group sizes from 1 to 999 pass. A list that is empty, holds only blanks or fails at its first
// token reports onlyx, while a later bad token is quoted. Answer 1 accepts a question and 2
// declines it. Lost pages are listed as numbers each followed by a blank.
INSTANTIATE_TEST_SUITE_P(
    Checks, VerifyTest,
    ::testing::Values(
        VerifyCase{"Swap", "2 1", 2, false, 1, 1, [] { return std::string(""); }},
        VerifyCase{"GroupZero", "1", 0, false, 1, 0, [] { return std::string(Msg("pagemg.7.grouptoosmall")); }},
        VerifyCase{"GroupNegative", "1", -3, false, 1, 0, [] { return std::string(Msg("pagemg.7.grouptoosmall")); }},
        VerifyCase{"Group1000", "1", 1000, false, 1, 0, [] { return std::string(Msg("pagemg.7.grouptoobig")); }},
        VerifyCase{"Group999", "1", 999, true, 1, 1,
                   [] {
                     // Group 999 with the list "1" loses pages 2 to 999; the list shown stops
                     // after 14 and the andothers text follows.
                     return std::string(
                         FormattedS("pagemg.7.confirm.willlosepages",
                                    ("2 3 4 5 6 7 8 9 10 11 12 13 14 " + Msg("pagemg.7.andothers")).c_str()));
                   }},
        VerifyCase{"OnlyX", "x x", 2, false, 1, 0, [] { return std::string(Msg("pagemg.7.onlyx")); }},
        VerifyCase{"Empty", "", 2, false, 1, 0, [] { return std::string(Msg("pagemg.7.onlyx")); }},
        VerifyCase{"SyntaxFirst", "q 1", 2, false, 1, 0, [] { return std::string(Msg("pagemg.7.onlyx")); }},
        VerifyCase{"SyntaxLater", "1 2 q", 2, false, 1, 0, [] { return Quoting("pagemg.7.badlist", "q"); }},
        VerifyCase{"Outside", "1 3", 2, false, 1, 0,
                   [] { return std::string(Formatted("pagemg.7.pageoutsidegroup", 3, 2)); }},
        VerifyCase{"Zero", "0 1", 2, false, 1, 0,
                   [] { return std::string(Formatted("pagemg.7.pageoutsidegroup", 0, 2)); }},
        VerifyCase{"HugeNumber", "1 99999999999", 2, false, 1, 0,
                   [] { return std::string(Formatted("pagemg.7.pageoutsidegroup", 2147483647L, 2)); }},
        VerifyCase{"OneDuplicateAsked", "1 1 2", 2, true, 1, 1,
                   [] { return std::string(Formatted("pagemg.7.confirm.willduplicateonepage", 1)); }},
        VerifyCase{"OneDuplicateDeclined", "1 1 2", 2, true, 2, 0,
                   [] { return std::string(Formatted("pagemg.7.confirm.willduplicateonepage", 1)); }},
        VerifyCase{"SeveralDuplicates", "1 1 2 2", 2, true, 1, 1,
                   [] { return std::string(Formatted("pagemg.7.confirm.willduplicatepages", 1)); }},
        VerifyCase{"DuplicateRefused", "2 1 2", 2, false, 1, 0,
                   [] { return std::string(Formatted("pagemg.7.wouldduplicate", 2)); }},
        VerifyCase{"OneLost", "1", 2, true, 1, 1,
                   [] { return std::string(FormattedS("pagemg.7.confirm.willlosepage", "2 ")); }},
        VerifyCase{"LostDeclined", "1", 3, true, 2, 0,
                   [] { return std::string(FormattedS("pagemg.7.confirm.willlosepages", "2 3 ")); }},
        VerifyCase{"LostRefused", "2", 3, false, 1, 0,
                   [] { return std::string(FormattedS("pagemg.7.woulddelete", "1 3 ")); }},
        VerifyCase{"ListStopsAfter30", "1", 40, false, 1, 0, [] {
                     // The same shortened list appears in the refusal, here for pages 2 to 40 of a
                     // group of 40.
                     return std::string(
                         FormattedS("pagemg.7.woulddelete",
                                    ("2 3 4 5 6 7 8 9 10 11 12 13 14 " + Msg("pagemg.7.andothers")).c_str()));
                   }}));

// ---- better group size

struct BetterCase {
  const char* list;
  int group;
  // The size expected back when a better one exists.
  int better;  // 0: none
};
// Test names print the case, not a dump of its bytes.
void PrintTo(const BetterCase& c, std::ostream* os) { *os << '"' << c.list << "\" by " << c.group; }
class BetterTest : public PagesTest, public ::testing::WithParamInterface<BetterCase> {};

// The list and group size go in through a cab, as the command passes them.
TEST_P(BetterTest, SuggestsTheListsOwnSize) {
  SKCab* params = KCabNewInner();
  KCabPutStringCopy(params, "Order", GetParam().list);
  KCabPutInt(params, "GroupSize", GetParam().group);
  // Read only when a better size is expected; the value left in it otherwise is not checked.
  ASInt32 better = -7;
  // Compared as truth values, since the call returns nonzero rather than exactly 1 when it
  // suggests a size.
  EXPECT_EQ(GetParam().better != 0, OrderListHasBetterGroupSize(params, &better) != 0);
  if (GetParam().better) {
    EXPECT_EQ(GetParam().better, better);
  }
  KCabDestroy(params);
}

// "1 2 3 4 4 3 2 1" in a group of 16 suggests 4, and "2 1 x" in a group of 8 suggests 2. A list
// that already fits its group of 4, or one holding only blanks, suggests nothing.
INSTANTIATE_TEST_SUITE_P(Sizes, BetterTest,
                         ::testing::Values(BetterCase{"1 2 3 4 4 3 2 1", 16, 4}, BetterCase{"1 2 2", 16, 0},
                                           BetterCase{"1 2 3 4", 4, 0}, BetterCase{"2 1 x", 8, 2},
                                           BetterCase{"x x", 8, 0}, BetterCase{"1 1", 8, 1},
                                           // A huge page number is no group size.
                                           BetterCase{"4000000000 1", 16, 0}, BetterCase{"1000 1", 16, 0}));

// ---- execution

struct ShuffleCase {
  const char* name;
  // The page count of each fresh document the case shuffles.
  int pages;
  const char* list;
  int group;
  // The type's name, as the Type parameter would carry it.
  const char* type;
  const char* order;  // the result read back
};
void PrintTo(const ShuffleCase& c, std::ostream* os) { *os << c.name; }

class ShuffleTest : public PagesTest, public ::testing::WithParamInterface<ShuffleCase> {};

TEST_P(ShuffleTest, InPlaceAndIntoANewDocument) {
  const ShuffleCase& c = GetParam();
  // Turns the case's type name into the list type the engine takes.
  const EOrderListType type = (EOrderListType)KCabEkAtomToEnum(
      ASAtomFromString(c.type), 0, "Normal", 1, "SaddleStitch", 2, "CutStacksSingle", 3, "CutStacksDouble", 4,
      "CutSignatures", 0, (const char*)nullptr);
  PDDoc doc = Doc(c.pages);
  // The fourth argument 0 shuffles in place. A return of 1 is success, and on failure the
  // collected errors are printed.
  ASSERT_EQ(1, OrderListExecuteInner(nullptr, doc, c.list, c.group, 0, type)) << ::testing::PrintToString(Errors());
  EXPECT_EQ(c.order, OrderText(doc));
  // The shuffled document must still save and pass the fixture's check.
  EXPECT_EQ(0, SaveAndCheck(doc, "inplace.pdf"));

  // A second fresh document, since the first one has just been reordered.
  PDDoc source = Doc(c.pages);
  const std::string before = OrderText(source);
  // Clears earlier windows, so ViewsOpened sees only the window this shuffle opens.
  ForgetViews();
  ASSERT_EQ(1, OrderListExecuteInner(nullptr, source, c.list, c.group, 1, type));
  EXPECT_EQ(before, OrderText(source)) << "the source stays as it was";
  auto views = ViewsOpened();
  // Exactly one window must open, and its document holds the result.
  ASSERT_EQ(1u, views.size());
  PDDoc made = AVDocGetPDDoc(views[0].view);
  EXPECT_EQ(c.order, OrderText(made));
  EXPECT_EQ(0, SaveAndCheck(made, "new.pdf"));
}

// With 10 pages in groups of 4, the last group holds pages 9 and 10 and two padding blanks, so "4
// 1 2 3" gives ?, Page 9, Page 10 and ?. With 3 pages in groups of 2, "2 2 1" turns the second
// group into ?, ?, Page 3. Saddle-stitched groups of 4 over 8 pages take pages 1, 2, 7 and 8 and
// then pages 3 to 6. A group size of 0 treats the whole document as one group.
INSTANTIATE_TEST_SUITE_P(
    Lists, ShuffleTest,
    ::testing::Values(
        ShuffleCase{"PadsTheLastGroup", 10, "4 1 2 3", 4, "Normal",
                    "Page 4,Page 1,Page 2,Page 3,Page 8,Page 5,Page 6,Page 7,?,Page 9,Page 10,?"},
        ShuffleCase{"Saddle", 8, "1 2 3 4", 4, "SaddleStitch", "Page 1,Page 2,Page 7,Page 8,Page 3,Page 4,Page 5,Page 6"},
        ShuffleCase{"Turns", 2, "2> 1*", 2, "Normal", "Page 2/90,Page 1/180"},
        ShuffleCase{"Blanks", 4, "1 x 2", 2, "Normal", "Page 1,?,Page 2,Page 3,?,Page 4"},
        ShuffleCase{"BlankFirst", 2, "x< 1 2", 2, "Normal", "?/270,Page 1,Page 2"},
        ShuffleCase{"Duplicates", 4, "1 1> 2", 2, "Normal", "Page 1,Page 1/90,Page 2,Page 3,Page 3/90,Page 4"},
        ShuffleCase{"TurnedThenCopied", 2, "1> 1", 1, "Normal", "Page 1/90,Page 1,Page 2/90,Page 2"},
        ShuffleCase{"DuplicateOfPadding", 3, "2 2 1", 2, "Normal", "Page 2,Page 2,Page 1,?,?,Page 3"},
        ShuffleCase{"LostPages", 4, "2", 2, "Normal", "Page 2,Page 4"},
        ShuffleCase{"CutStacksSingle", 4, "1 2", 2, "CutStacksSingle", "Page 1,Page 3,Page 2,Page 4"},
        ShuffleCase{"CutStacksDouble", 8, "1 2 3 4", 4, "CutStacksDouble",
                    "Page 1,Page 2,Page 5,Page 6,Page 3,Page 4,Page 7,Page 8"},
        ShuffleCase{"CutSignatures", 16, "1 2 3 4 5 6 7 8", 8, "CutSignatures",
                    "Page 1,Page 2,Page 3,Page 4,Page 9,Page 10,Page 11,Page 12,Page 5,Page 6,Page 7,Page 8,Page 13,"
                    "Page 14,Page 15,Page 16"},
        ShuffleCase{"WholeDocument", 3, "3 2 1", 0, "Normal", "Page 3,Page 2,Page 1"},
        // The unused slots of a saddle-stitched group lie at the end: those
        // pages go, not the next group's.
        ShuffleCase{"SaddleUnusedBack", 8, "1 2", 4, "SaddleStitch", "Page 1,Page 2,Page 3,Page 4"},
        ShuffleCase{"StacksUnused", 4, "2", 2, "CutStacksSingle", "Page 3,Page 4"},
        // Unchecked lists: a slot outside the group becomes a blank.
        ShuffleCase{"SlotOutsideGroup", 4, "1 5000", 2, "Normal", "Page 1,?,Page 3,?"},
        ShuffleCase{"TestMode", 4, "test 2 1>", 2, "Normal", "Page 2,Page 1/90,Page 4,Page 3/90"},
        ShuffleCase{"TestModeDuplicates", 3, "TEST 1 1 x", 2, "Normal", "Page 1,Page 1,?,Page 3,Page 3,?"},
        ShuffleCase{"SlowCopyDuplicates", 4, "slowcopy 2 2> 1", 2, "Normal",
                    "Page 2,Page 2/90,Page 1,Page 4,Page 4/90,Page 3"}));

// Every list type with groups of an odd and an even number of pages (for
// the stacks: an odd and an even number of stacks). The six roads to a
// shuffle, in place and into a new document, each plain, in test mode and
// with slow copies, give the same pages, page by page.
class ShuffleRoadTest : public PagesTest, public ::testing::WithParamInterface<ShuffleCase> {
 protected:
  // The shuffle of a fresh document of c.pages pages by the list with the
  // prefix, read back from where it went.
  std::string Road(const std::string& prefix, bool newDoc) {
    const ShuffleCase& c = GetParam();
    const EOrderListType type = (EOrderListType)KCabEkAtomToEnum(
        ASAtomFromString(c.type), 0, "Normal", 1, "SaddleStitch", 2, "CutStacksSingle", 3, "CutStacksDouble", 4,
        "CutSignatures", 0, (const char*)nullptr);
    PDDoc doc = Doc(c.pages);
    const std::string before = OrderText(doc);
    // The prefix is put in front of the list, for example "test 3 1 2".
    const std::string list = prefix + c.list;
    ForgetViews();
    // Uses EXPECT rather than ASSERT because the helper returns a string; a failure still lets the
    // other roads run.
    EXPECT_EQ(1, OrderListExecuteInner(nullptr, doc, list.c_str(), c.group, newDoc ? 1 : 0, type))
        << list << ::testing::PrintToString(Errors());
    if (!newDoc) return OrderText(doc);
    EXPECT_EQ(before, OrderText(doc)) << "the source stays as it was";
    auto views = ViewsOpened();
    EXPECT_EQ(1u, views.size()) << list;
    // An empty view list yields a string that cannot match, instead of indexing past the end.
    return views.empty() ? std::string("no document") : OrderText(AVDocGetPDDoc(views[0].view));
  }
};

TEST_P(ShuffleRoadTest, EveryRoadGivesTheSamePages) {
  const ShuffleCase& c = GetParam();
  // Three prefixes by two destinations: six roads, each on its own fresh document.
  for (const char* prefix : {"", "test ", "slowcopy "}) {
    for (bool newDoc : {false, true}) {
      EXPECT_EQ(c.order, Road(prefix, newDoc)) << '"' << prefix << c.list << '"' << (newDoc ? " into a new document" : " in place");
    }
  }
}

// Saddle groups of 5 over 10 pages take pages 1, 2, 8, 9 and 10 first, so "2 3 5" keeps Page 2,
// Page 8 and Page 10. Single cut stacks of 3 over 9 pages form three stacks, and group k takes
// pages k, k+3 and k+6.
INSTANTIATE_TEST_SUITE_P(
    Types, ShuffleRoadTest,
    ::testing::Values(
        ShuffleCase{"NormalOdd", 9, "3 1 2", 3, "Normal",
                    "Page 3,Page 1,Page 2,Page 6,Page 4,Page 5,Page 9,Page 7,Page 8"},
        ShuffleCase{"NormalEvenPadded", 7, "2 1 4 3", 4, "Normal",
                    "Page 2,Page 1,Page 4,Page 3,Page 6,Page 5,?,Page 7"},
        // Each group of five takes two pages from the front and three from the back.
        ShuffleCase{"SaddleOddFive", 10, "1 2 3 4 5", 5, "SaddleStitch",
                    "Page 1,Page 2,Page 8,Page 9,Page 10,Page 3,Page 4,Page 5,Page 6,Page 7"},
        ShuffleCase{"SaddleOddThree", 6, "1 2 3", 3, "SaddleStitch", "Page 1,Page 5,Page 6,Page 2,Page 3,Page 4"},
        ShuffleCase{"SaddleOddPadded", 8, "5 1 4 2 3", 5, "SaddleStitch",
                    "?,Page 1,?,Page 2,Page 8,Page 7,Page 3,Page 6,Page 4,Page 5"},
        ShuffleCase{"SaddleEven", 8, "4 1 3 2", 4, "SaddleStitch",
                    "Page 8,Page 1,Page 7,Page 2,Page 6,Page 3,Page 5,Page 4"},
        ShuffleCase{"SaddleOddDuplicate", 10, "1 2 3 4 5 1", 5, "SaddleStitch",
                    "Page 1,Page 2,Page 8,Page 9,Page 10,Page 1,Page 3,Page 4,Page 5,Page 6,Page 7,Page 3"},
        ShuffleCase{"SaddleOddDuplicateOfTheBack", 10, "1 2 3 4 5 4", 5, "SaddleStitch",
                    "Page 1,Page 2,Page 8,Page 9,Page 10,Page 9,Page 3,Page 4,Page 5,Page 6,Page 7,Page 6"},
        ShuffleCase{"SaddleOddLost", 10, "2 3 5", 5, "SaddleStitch", "Page 2,Page 8,Page 10,Page 4,Page 5,Page 7"},
        ShuffleCase{"SaddleOddBlankAndTurn", 6, "1 x 3 2>", 3, "SaddleStitch",
                    "Page 1,?,Page 6,Page 5/90,Page 2,?,Page 4,Page 3/90"},
        ShuffleCase{"StacksSingleOdd", 9, "1 2 3", 3, "CutStacksSingle",
                    "Page 1,Page 4,Page 7,Page 2,Page 5,Page 8,Page 3,Page 6,Page 9"},
        ShuffleCase{"StacksSingleEven", 8, "2 1", 2, "CutStacksSingle",
                    "Page 5,Page 1,Page 6,Page 2,Page 7,Page 3,Page 8,Page 4"},
        ShuffleCase{"StacksSingleDuplicate", 6, "1 2 3 3", 3, "CutStacksSingle",
                    "Page 1,Page 3,Page 5,Page 5,Page 2,Page 4,Page 6,Page 6"},
        ShuffleCase{"StacksDoubleOdd", 12, "1 2 3 4 5 6", 6, "CutStacksDouble",
                    "Page 1,Page 2,Page 5,Page 6,Page 9,Page 10,Page 3,Page 4,Page 7,Page 8,Page 11,Page 12"},
        ShuffleCase{"StacksDoubleEven", 8, "2 1 4 3", 4, "CutStacksDouble",
                    "Page 2,Page 1,Page 6,Page 5,Page 4,Page 3,Page 8,Page 7"},
        ShuffleCase{"SignaturesOdd", 24, "1 2 3 4 5 6 7 8 9 10 11 12", 12, "CutSignatures",
                    "Page 1,Page 2,Page 3,Page 4,Page 9,Page 10,Page 11,Page 12,Page 17,Page 18,Page 19,Page 20,"
                    "Page 5,Page 6,Page 7,Page 8,Page 13,Page 14,Page 15,Page 16,Page 21,Page 22,Page 23,Page 24"},
        ShuffleCase{"SignaturesEven", 16, "1 2 3 4 5 6 7 8", 8, "CutSignatures",
                    "Page 1,Page 2,Page 3,Page 4,Page 9,Page 10,Page 11,Page 12,Page 5,Page 6,Page 7,Page 8,"
                    "Page 13,Page 14,Page 15,Page 16"}));

TEST_F(PagesTest, ShuffleRefusesWhatWouldDestroyTheDocument) {
  PDDoc doc = Doc(4);
  // Only blanks, an empty list, the foreign token "?" and a group size of 5000 are each refused
  // with 0.
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "x x", 2, 0, kOrderListNormal));
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "", 2, 0, kOrderListNormal));
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "2 1 ?", 2, 0, kOrderListNormal));
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "2 1", 5000, 0, kOrderListNormal));
  // None of the four refusals touched the document.
  EXPECT_EQ("Page 1,Page 2,Page 3,Page 4", OrderText(doc));
  EXPECT_EQ((std::vector<std::string>{Msg("pagemg.7.onlyx"), Msg("pagemg.7.onlyx"), Quoting("pagemg.7.badlist", "?"),
                                      Msg("pagemg.7.grouptoobig")}),
            Errors());
}

// A page trimmed to nothing lends its size to a blank like any other page:
// the blank is inserted, and no other page's boxes change.
TEST_F(PagesTest, BlanksNextToAPageTrimmedToNothing) {
  // The plain road and the test road must give the same pages and boxes.
  for (const char* list : {"1 x 2", "test 1 x 2"}) {
    PDDoc doc = Doc(4);
    {
      // The page is released at the end of this block, before the shuffle runs.
      ScopedPage first(doc, 0);
      // Right equals left here, so the crop box has no width; the crop readback below shows the
      // blank taking that zero right edge.
      PDPageSetCropBox(first, ASFixedRect{0, ASInt32ToFixed(792), 0, 0});
    }
    // Page 1's group gets a blank in its middle slot, and the blank must copy the trimmed page's
    // size.
    ASSERT_EQ(1, OrderListExecuteInner(nullptr, doc, list, 2, 0, kOrderListNormal)) << list;
    EXPECT_EQ("Page 1,?,Page 2,Page 3,?,Page 4", OrderText(doc)) << list;
    // Reads the crop box of page index i in the shuffled document.
    auto crop = [&](ASInt32 i) {
      ScopedPage page(doc, i);
      ASFixedRect r;
      PDPageGetCropBox(page, &r);
      return r;
    };
    EXPECT_EQ(0, crop(1).right) << list << ": the blank is as wide as page 1";
    EXPECT_EQ(ASInt32ToFixed(612), crop(2).right) << list << ": page 2 keeps its own crop box";
    EXPECT_EQ(ASInt32ToFixed(612), crop(4).right) << list << ": a blank like page 3";
    EXPECT_EQ(0, SaveAndCheck(doc, "trimmed.pdf"));
  }
}

// Three pages in groups of 2 leave the last group with page 3 and one padding blank, which must
// copy page 3's trim box and rotation.
TEST_F(PagesTest, PaddingBlanksTakeTheBoxesOfTheLastPage) {
  PDDoc doc = Doc(3);
  {
    // The page is released at the end of this block, before the shuffle runs.
    ScopedPage last(doc, 2);
    PDPageSetBox(last, ASAtomFromString("TrimBox"), ASFixedRect{ASInt32ToFixed(10), ASInt32ToFixed(780),
                                                                 ASInt32ToFixed(600), ASInt32ToFixed(12)});
    PDPageSetRotate(last, 90);
  }
  ASSERT_EQ(1, OrderListExecuteInner(nullptr, doc, "1 2", 2, 0, kOrderListNormal));
  // The padding blank reads ?/90: it has taken page 3's 90-degree rotation.
  EXPECT_EQ("Page 1,Page 2,Page 3/90,?/90", OrderText(doc));
  ScopedPage blank(doc, 3);
  ASFixedRect trim;
  // The blank must have a trim box of its own, and its left edge must match the one set on page 3.
  EXPECT_TRUE(PDPageGetBox(blank, ASAtomFromString("TrimBox"), &trim));
  EXPECT_EQ(ASInt32ToFixed(10), trim.left);
}

TEST_F(PagesTest, ShuffledWindowsAreNumbered) {
  // gShuffledDocNumber is global and persists across tests, so only its growth is checked: from a
  // reading of n, the second window is titled with n + 2.
  const ASInt32 before = gShuffledDocNumber;
  PDDoc doc = Doc(2);
  ForgetViews();
  ASSERT_EQ(1, OrderListExecuteInner(nullptr, doc, "2 1", 2, 1, kOrderListNormal));
  ASSERT_EQ(1, OrderListExecuteInner(nullptr, doc, "2 1", 2, 1, kOrderListNormal));
  auto views = ViewsOpened();
  ASSERT_EQ(2u, views.size());
  char title[200];
  std::snprintf(title, sizeof title, Msg("pagemg.7.title.shuffleddoc").c_str(), before + 2);
  EXPECT_EQ(title, views[1].title);
}

TEST_F(PagesTest, ShuffleOfAViewUsesItsDocument) {
  AVDoc view = View(4);
  // With a view given and a null document, the shuffle works on the view's document.
  ASSERT_EQ(1, OrderListExecuteInner(view, nullptr, "2 1", 2, 0, kOrderListNormal));
  EXPECT_EQ("Page 2,Page 1,Page 4,Page 3", OrderText(AVDocGetPDDoc(view)));
}

TEST_F(PagesTest, CancelInPlaceAsksAndStopsWhereItIs) {
  PDDoc doc = Doc(4);
  // Cancel is clicked in advance, so the status box sees it as soon as it looks.
  ClickStatusCancel();
  AVAlertQueueAnswer(2);  // stop
  // Answer 2 stops the run, so the call returns 0.
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "2 1", 2, 0, kOrderListNormal));
  ASSERT_EQ(1u, AVAlertRecorded().size());
  EXPECT_EQ(Msg("pagemg.7.confirm.cancelshuffle"), AVAlertRecorded()[0].message);
  EXPECT_EQ("Page 1,Page 2,Page 3,Page 4", OrderText(doc)) << "stopped before the first group";
  // The status box must also be closed on the stop path.
  EXPECT_FALSE(StatusBoxDialog() != nullptr) << "the status box is closed";
}

TEST_F(PagesTest, CancelAnsweredGoOnFinishes) {
  PDDoc doc = Doc(4);
  ClickStatusCancel();
  AVAlertQueueAnswer(1);  // go on
  // Answer 1 lets the run go on, and the shuffle finishes as if no cancel had been clicked.
  EXPECT_EQ(1, OrderListExecuteInner(nullptr, doc, "2 1", 2, 0, kOrderListNormal));
  EXPECT_EQ("Page 2,Page 1,Page 4,Page 3", OrderText(doc));
}

TEST_F(PagesTest, CancelWhileCopyingClosesTheCopy) {
  PDDoc doc = Doc(4);
  // The open-document count before the run must be restored once the copy is closed.
  const ASInt32 open = PDGetOpenDocCount();
  ForgetViews();
  ClickStatusCancel();
  // No answer is queued here; the run ends with 0 and the cancelled message.
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "2 1", 2, 1, kOrderListNormal));
  EXPECT_EQ(open, PDGetOpenDocCount());
  EXPECT_TRUE(ViewsOpened().empty());
  EXPECT_EQ(std::vector<std::string>{Msg("pagemg.7.cancelled")}, Errors());
}

TEST_F(PagesTest, HostFailureInPlaceReportsProgressAndPassesOn) {
  PDDoc doc = Doc(4);
  // The blank in "2 x 1" makes the shuffle create a page, so the injected fault in PDDocCreatePage
  // is reached.
  ASFaultInject("PDDocCreatePage", genErrGeneral, 1);
  // ErrorOf catches what the shuffle raises, so the host error is seen to pass through rather than
  // being swallowed.
  const ASErrorCode code = ErrorOf([&] { OrderListExecuteInner(nullptr, doc, "2 x 1", 2, 0, kOrderListNormal); });
  ASFaultClearAll();
  EXPECT_EQ(genErrGeneral, code);
  // Before the error passes on, exactly one progress message is reported, formatted with 4.
  EXPECT_EQ(std::vector<std::string>{Formatted("pagemg.7.errorprogress", 4)}, Errors());
  EXPECT_EQ(nullptr, StatusBoxDialog());
}

TEST_F(PagesTest, HostFailureInANewDocumentClosesIt) {
  PDDoc doc = Doc(4);
  const ASInt32 open = PDGetOpenDocCount();
  ASFaultInject("PDDocCreatePage", genErrGeneral);
  // The same fault, now while building a new document.
  const ASErrorCode code = ErrorOf([&] { OrderListExecuteInner(nullptr, doc, "2 x 1", 2, 1, kOrderListNormal); });
  ASFaultClearAll();
  EXPECT_EQ(genErrGeneral, code);
  EXPECT_EQ(open, PDGetOpenDocCount());
  // The half-built copy is closed and the open count restored, with no message reported.
  EXPECT_TRUE(Errors().empty()) << "a new document is closed silently";
}

TEST_F(PagesTest, RotatePageStepsThroughQuarterTurns) {
  PDDoc doc = Doc(1);
  // Turns add up modulo a full turn: 90 + 90 + 180 + 270 + 0 = 630, and 630 − 360 = 270.
  for (EWhatRotate r : {kWhatRotate90, kWhatRotate90, kWhatRotate180, kWhatRotate270, kWhatRotateNone}) {
    OrderListRotatePage(doc, 0, r);
  }
  EXPECT_EQ("Page 1/270", OrderText(doc));
}

TEST_F(PagesTest, SlotMappingOfEveryType) {
  // Group 4 of a 16-page document (R = 4).
  EXPECT_EQ(7, OrderListSlotSourcePage(kOrderListNormal, 1, 3, 4, 16));
  EXPECT_EQ(4, OrderListSlotSourcePage(kOrderListSaddleStitch, 1, 2, 4, 16));
  EXPECT_EQ(13, OrderListSlotSourcePage(kOrderListSaddleStitch, 1, 3, 4, 16));
  EXPECT_EQ(10, OrderListSlotSourcePage(kOrderListCutStacksSingle, 1, 3, 4, 16));
  EXPECT_EQ(11, OrderListSlotSourcePage(kOrderListCutStacksDouble, 1, 3, 4, 16));
  EXPECT_EQ(7, OrderListSlotSourcePage(kOrderListCutSignatures, 1, 3, 4, 16));
  EXPECT_EQ(3, OrderListSlotSourcePage((EOrderListType)9, 0, 3, 4, 16)) << "unknown types are Normal";
}

// ---- through the process manager

TEST_F(PagesTest, ShuffleCommandRunsFromItsStartCallback) {
  // The definition is filled as the process manager would be; Run calls its start callback on doc
  // after the lambda has set the parameters.
  SKCab* definition = KCabNewInner();
  ShuffleFillProcessControlCab(definition);
  PDDoc doc = Doc(4);
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutStringCopy(p, "Order", "2 1>");
    KCabPutInt(p, "GroupSize", 2);
  }));
  EXPECT_EQ("Page 2,Page 1/90,Page 4,Page 3/90", OrderText(doc));

  // A refused list cancels the run.
  EXPECT_FALSE(Run(definition, doc, [](SKCab* p) { KCabPutStringCopy(p, "Order", "x"); }));
  // A run without an Order entry is refused too.
  EXPECT_FALSE(Run(definition, doc, [](SKCab*) {}));
  // Neither refused run changed the pages left by the first run.
  EXPECT_EQ("Page 2,Page 1/90,Page 4,Page 3/90", OrderText(doc));
  KCabDestroy(definition);
}

}  // namespace

namespace {

TEST_F(PagesTest, ShuffleCommandIntoANewDocument) {
  // Same route as the previous test, but with NewDoc set the result goes into a new window.
  SKCab* definition = KCabNewInner();
  ShuffleFillProcessControlCab(definition);
  PDDoc doc = Doc(6);
  ForgetViews();
  EXPECT_TRUE(Run(definition, doc, [](SKCab* p) {
    KCabPutStringCopy(p, "Order", "1 2 3 4");
    KCabPutInt(p, "GroupSize", 4);
    KCabPutAtom(p, "Type", ASAtomFromString("SaddleStitch"));
    KCabPutBool(p, "NewDoc", 1);
  }));
  auto views = ViewsOpened();
  ASSERT_EQ(1u, views.size());
  PDDoc made = AVDocGetPDDoc(views[0].view);
  // The 6 pages are padded to 8, so the first saddle group takes pages 1, 2 and the two padding
  // blanks, and the second group takes pages 3 to 6.
  EXPECT_EQ("Page 1,Page 2,?,?,Page 3,Page 4,Page 5,Page 6", OrderText(made));
  EXPECT_EQ(0, SaveAndCheck(made, "saddle.pdf"));
  // In the text read from the saved file, each blank page adds an empty entry between the
  // separators.
  EXPECT_EQ("Page1|Page2|||Page3|Page4|Page5|Page6|", PdfToText(dir.file("saddle.pdf")));
  // The source document keeps its order.
  EXPECT_EQ("Page 1,Page 2,Page 3,Page 4,Page 5,Page 6", OrderText(doc));
  KCabDestroy(definition);
}

}  // namespace

namespace {

TEST_F(PagesTest, StoppedTestBuildIsNoSuccess) {
  PDDoc doc = Doc(4);
  ClickStatusCancel();
  AVAlertQueueAnswer(2);  // stop
  // A stop before the test build has appended anything returns 0 and changes nothing.
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, "test 2 1", 2, 0, kOrderListNormal));
  EXPECT_EQ("Page 1,Page 2,Page 3,Page 4", OrderText(doc)) << "stopped before anything was appended";
}

// Stopped after the first group was appended (with a padding blank on the
// way): the appended pages go again, and the run is no success.
TEST_F(PagesTest, TestBuildStoppedHalfWayLeavesTheDocumentAsItWas) {
  SKCab* definition = KCabNewInner();
  ShuffleFillProcessControlCab(definition);
  // Three pages in groups of 2, so the first group has no padding and the second needs one blank.
  PDDoc doc = Doc(3);
  // The status box looks at the click once the progress has moved: after
  // the first group was appended.
  ClickStatusCancel();
  AVAlertQueueAnswer(2);  // stop
  // Run returns false: a stopped test build is no success.
  EXPECT_FALSE(Run(definition, doc, [](SKCab* p) {
    KCabPutStringCopy(p, "Order", "test 2 1");
    KCabPutInt(p, "GroupSize", 2);
  }));
  KCabDestroy(definition);
  ASSERT_EQ(1u, AVAlertRecorded().size());
  // The pages the test build appended are gone again, and the original order is back.
  EXPECT_EQ("Page 1,Page 2,Page 3", OrderText(doc));
  EXPECT_EQ(std::vector<std::string>{Msg("pagemg.7.cancelled")}, Errors());
  // After the appended pages are removed, the document still saves and passes the check.
  EXPECT_EQ(0, SaveAndCheck(doc, "stopped.pdf"));
}

// A shuffle makes one page per token and group: beyond what an insertion
// may make it is refused before anything changes.
TEST_F(PagesTest, ShuffleOutputIsCappedLikeInserts) {
  // Fifty pages in groups of 1 make 50 groups, and 2001 tokens each gives 100050 pages, above the
  // limit of 100000.
  PDDoc doc = Doc(50);
  // 50 groups of one page, 2001 tokens each: 100050 pages.
  std::string list;
  for (int i = 0; i < 2001; ++i) list += "1 ";
  EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, list.c_str(), 1, 0, kOrderListNormal));
  char text[300];
  // The message takes the total, the token count, the group count and the limit, in that order.
  std::snprintf(text, sizeof text, Msg("pagemg.7.ordermakestoomany").c_str(), 100050L, 2001L, 50L, 100000L);
  EXPECT_EQ(std::vector<std::string>{text}, Errors());
  EXPECT_EQ(50, PDDocGetNumPages(doc));
  // The refusal comes before any work, so no status box was shown.
  EXPECT_EQ(nullptr, StatusBoxDialog()) << "refused before any work";
}

// A list longer than a run may insert is the list's fault, whatever the
// document: it is told as such, with its length and the limit.
TEST_F(PagesTest, AnOrderListLongerThanARunMayInsertIsToldAsSuch) {
  // A group of 16 over two pages and a group of 1 both meet the same length check.
  for (ASInt32 group : {16, 1}) {
    SCOPED_TRACE(group);
    PDDoc doc = Doc(2);
    std::string list;
    // 100001 tokens: one more than the limit, whatever the group size.
    for (int i = 0; i < 100001; ++i) list += "1 ";
    // Clears the errors of the previous pass, so each pass sees exactly its own message.
    capture->Clear();
    EXPECT_EQ(0, OrderListExecuteInner(nullptr, doc, list.c_str(), group, 0, kOrderListNormal));
    char text[300];
    std::snprintf(text, sizeof text, Msg("pagemg.7.ordertoolong").c_str(), 100001L, 100000L);
    EXPECT_EQ(std::vector<std::string>{text}, Errors());
    // The limit must also appear spelled out in the text of the message.
    EXPECT_NE(std::string::npos, Errors()[0].find("at most 100000")) << Errors()[0];
    EXPECT_EQ(2, PDDocGetNumPages(doc));
  }
}

}  // namespace

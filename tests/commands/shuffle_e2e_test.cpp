// The shuffle and even/odd commands as a user runs them: kvhost with the real
// plug-in bundle on generated PDFs, by key with a parameter cabinet and from
// the menu with answered dialogs. The results are read back with independent
// readers: qpdf --check for validity, pdftotext for the page order, pdfinfo
// for the pages' turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "foundation/KCab.h"
#include "foundation/KCabXML.h"
#include "support/QuietRun.h"
#include "support/CabinetXML.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

using kvtest::CabXML;

// The page texts in order, blank-separated ("Page 3 Page 1").
std::string PageTexts(const std::string& pdf) {
  // Runs pdftotext in layout mode with "-" as its output, so the text comes back on stdout. Each
  // run of newlines, form feeds and spaces then becomes one blank. A blank is added only after a
  // word, so leading whitespace adds nothing and the trailing trim removes the last one. For
  // example, "Page 3\n\fPage 1\n" gives "Page 3 Page 1". A page with no text adds no word, so a
  // blank page cannot be seen in this string.
  Outcome r = Shell("pdftotext -layout '" + pdf + "' -");
  std::string words;
  for (char c : r.out) {
    if (c == '\n' || c == '\f' || c == ' ') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// Each page's turn as pdfinfo reports it.
std::vector<int> Turns(const std::string& pdf) {
  // Asks pdfinfo for pages 1 to 9999, so it prints one line per page of any test document. Only
  // lines that start with "Page " and contain " rot:" count. The turn is parsed from just past
  // those five characters, and std::stoi skips the blanks before the number. For example, "Page
  // 2 rot:  180" gives 180. The vector therefore has one entry per page, in page order.
  Outcome r = Shell("pdfinfo -f 1 -l 9999 '" + pdf + "'");
  std::vector<int> turns;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(" rot:");
    if (line.rfind("Page ", 0) == 0 && at != std::string::npos) turns.push_back(std::stoi(line.substr(at + 5)));
  }
  return turns;
}

// A document counts as valid only when qpdf --check exits with status 0.
bool Valid(const std::string& pdf) { return Shell("qpdf --check '" + pdf + "'").status == 0; }

// One typed entry for a parameter cabinet. The kind decides which of text and number the loop in
// Params reads. kBool reads number as the boolean, and kAtom turns text into an atom.
struct Param {
  const char* key;
  enum { kString, kInt, kBool, kAtom } kind;
  const char* text;
  int number;
};

class ShuffleHost : public ::testing::Test {
 protected:
  // Runs the built kvhost with --quiet and --static-id, using this test's temporary directory as
  // its preferences. Tests therefore share no preferences. The args are appended unquoted, so
  // callers wrap each path in single quotes themselves.
  Outcome Kvhost(const std::string& args) {
    return Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs '" + dir.path() + "' " + args);
  }
  // Writes a generated document of the given page count into the temporary directory. The tests
  // read its pages back as "Page 1", "Page 2" and so on.
  std::string Doc(const char* name, int pages) {
    std::string path = dir.file(name);
    kvfix::WriteSimple(path, pages);
    return path;
  }
  // Returns a fresh inner cabinet filled from params in order. Cabinet and Answers are the callers
  // here, and each ends by destroying what it was given.
  static SKCab* Params(const std::vector<Param>& params) {
    SKCab* cab = KCabNewInner();
    for (const Param& p : params) {
      switch (p.kind) {
        case Param::kString: KCabPutStringCopy(cab, p.key, p.text); break;
        case Param::kInt: KCabPutInt(cab, p.key, p.number); break;
        case Param::kBool: KCabPutBool(cab, p.key, p.number); break;
        case Param::kAtom: KCabPutAtom(cab, p.key, ASAtomFromString(p.text)); break;
      }
    }
    return cab;
  }
  // Writes the cabinet as XML to a file in the temporary directory and then destroys it. The
  // cabinet passed in must not be used after this call.
  std::string Cabinet(const char* name, SKCab* cab) {
    std::string path = dir.file(name);
    kvtest::WriteWholeFile(path, CabXML(cab));
    KCabDestroy(cab);
    return path;
  }
  // Answers for the first dialog that comes up.
  std::string Answers(const char* name, const std::vector<Param>& params) {
    // Nests the answers under key "0", the first dialog, and writes the outer cabinet through
    // Cabinet, which destroys it.
    SKCab* answers = KCabNewInner();
    KCabPutCab(answers, "0", Params(params));
    return Cabinet(name, answers);
  }

  // Each test gets its own fixture instance, so each test also gets its own directory for inputs,
  // parameter files and outputs.
  kvtest::TempDir dir;
};

// S, I, B and A build a Param of each kind. The field a kind does not use is left at null or 0,
// and B stores its flag as 0 or 1 in number.
Param S(const char* key, const char* text) { return {key, Param::kString, text, 0}; }
Param I(const char* key, int n) { return {key, Param::kInt, nullptr, n}; }
Param B(const char* key, bool b) { return {key, Param::kBool, nullptr, b}; }
Param A(const char* key, const char* atom) { return {key, Param::kAtom, atom, 0}; }

// One command run by key: the command, the input page count, its parameters, and what must be read
// back afterwards.
struct RunCase {
  const char* name;
  const char* command;
  int pages;
  std::vector<Param> params;
  const char* texts;        // the page order read back
  // The page count expected after the run. It can exceed pages when the order adds blanks, padding
  // or copies.
  int pageCount;
  std::vector<int> turned;  // 1-based pages turned by 180
};

// Test names print the case's name, not a dump of its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ByKey : public ShuffleHost, public ::testing::WithParamInterface<RunCase> {};

// Shuffles the generated input in place and saves it elsewhere. The output is then checked three
// ways: validity, page texts, and each page's turn.
TEST_P(ByKey, ReordersTheDocumentInPlace) {
  const RunCase& c = GetParam();
  std::string in = Doc("in.pdf", c.pages);
  std::string params = Cabinet("params.xml", Params(c.params));
  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("'" + in + "' --params '" + params + "' --command " + c.command + " --save '" + out + "'");
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Valid(out));
  EXPECT_EQ(c.texts, PageTexts(out));
  std::vector<int> turns = Turns(out);
  // Asserting the count first keeps the loop below from reading turns the case does not expect.
  ASSERT_EQ((size_t)c.pageCount, turns.size());
  for (size_t k = 0; k < turns.size(); ++k) {
    // The turned list is 1-based, hence k + 1. Every page not listed must report 0, so a page
    // turned by mistake also fails.
    bool turned = std::find(c.turned.begin(), c.turned.end(), (int)k + 1) != c.turned.end();
    EXPECT_EQ(turned ? 180 : 0, turns[k]) << "page " << k + 1;
  }
}

// In BlanksAndTurns, 3 pages in groups of 2 make two groups, and page 4 is padded blank. Each
// group becomes its entry 2, then a blank for x, then entry 1 turned. That gives Page 2, blank,
// Page 1 turned, then padding, blank, Page 3 turned: 6 pages, with 3 and 6 upside down and "Page 2
// Page 1 Page 3" as text. In SaddleOddSlowCopy, the trailing "4*" adds a sixth page per group,
// making 12.
INSTANTIATE_TEST_SUITE_P(
    Commands, ByKey,
    ::testing::Values(
        RunCase{"Booklet", "Shuffle", 8,
                {S("Order", "4 1 3 2"), I("GroupSize", 4), A("Type", "SaddleStitch"), B("NewDoc", 0)},
                "Page 8 Page 1 Page 7 Page 2 Page 6 Page 3 Page 5 Page 4", 8, {}},
        // The rule the assistant writes from its starting grid does the same.
        RunCase{"AssistantsBooklet", "Shuffle", 8,
                {S("Order", "4 1 3 2 "), I("GroupSize", 4), A("Type", "SaddleStitch"), B("NewDoc", 0)},
                "Page 8 Page 1 Page 7 Page 2 Page 6 Page 3 Page 5 Page 4", 8, {}},
        // Padding, a blank and an upside-down page.
        RunCase{"BlanksAndTurns", "Shuffle", 3, {S("Order", "2 x 1*"), I("GroupSize", 2), B("NewDoc", 0)},
                "Page 2 Page 1 Page 3", 6, {3, 6}},
        // Groups of five: two pages from the front, three from the back, on
        // every road; a slow copy of a duplicate takes the mapped page.
        RunCase{"SaddleOddTestMode", "Shuffle", 10,
                {S("Order", "test 1 2 3 4 5"), I("GroupSize", 5), A("Type", "SaddleStitch"), B("NewDoc", 0)},
                "Page 1 Page 2 Page 8 Page 9 Page 10 Page 3 Page 4 Page 5 Page 6 Page 7", 10, {}},
        RunCase{"SaddleOddSlowCopy", "Shuffle", 10,
                {S("Order", "slowcopy 1 2 3 4 5 4*"), I("GroupSize", 5), A("Type", "SaddleStitch"), B("NewDoc", 0)},
                "Page 1 Page 2 Page 8 Page 9 Page 10 Page 9 Page 3 Page 4 Page 5 Page 6 Page 7 Page 6", 12, {6, 12}},
        RunCase{"CutStacks", "Shuffle", 8,
                {S("Order", "1 3 2 4"), I("GroupSize", 4), A("Type", "CutStacksDouble"), B("NewDoc", 0)},
                "Page 1 Page 5 Page 2 Page 6 Page 3 Page 7 Page 4 Page 8", 8, {}},
        RunCase{"OddsFirst", "EvenOddShuffle", 5, {A("Action", "OddsFirst")}, "Page 1 Page 3 Page 5 Page 2 Page 4", 5,
                {}},
        RunCase{"OddsFirstEvensReversed", "EvenOddShuffle", 6, {A("Action", "OddsFirst"), B("ReverseEven", 1)},
                "Page 1 Page 3 Page 5 Page 6 Page 4 Page 2", 6, {}},
        RunCase{"EvensTurned", "EvenOddShuffle", 4, {A("Action", "No"), B("FlipEven", 1)},
                "Page 1 Page 2 Page 3 Page 4", 4, {2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// With NewDoc on, the shuffled pages go to a new document. --save-all writes every open document
// into the directory, so the single file found there shows the source was not saved. The input's
// own text shows it unchanged: 4 pages in groups of "2 1" read back 2 1 4 3.
TEST_F(ShuffleHost, NewDocumentLeavesTheSourceAlone) {
  std::string in = Doc("in.pdf", 4);
  std::string params = Cabinet("params.xml", Params({S("Order", "2 1"), I("GroupSize", 2), B("NewDoc", 1)}));
  std::string saved = dir.file("saved");
  // The directory must exist before kvhost writes into it.
  std::filesystem::create_directories(saved);
  Outcome r = Kvhost("'" + in + "' --params '" + params + "' --command Shuffle --save-all '" + saved + "'");
  ASSERT_EQ(0, r.status) << r.out;
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(saved)) made.push_back(e.path().string());
  ASSERT_EQ(1u, made.size());
  EXPECT_TRUE(Valid(made[0]));
  EXPECT_EQ("Page 2 Page 1 Page 4 Page 3", PageTexts(made[0]));
  EXPECT_EQ("Page 1 Page 2 Page 3 Page 4", PageTexts(in));
}

// More pages than an insertion may make: the run fails before any work and
// the document is not saved.
TEST_F(ShuffleHost, AShuffleBeyondTheInsertLimitFails) {
  // 50 pages in groups of 1 make 50 groups. Each group gets the 2001 order entries, so 50 × 2001 =
  // 100050 pages, which is over the 100000 limit.
  std::string in = Doc("in.pdf", 50);
  std::string order;
  // 2001 entries of "1", each followed by a blank, so the string ends in a blank.
  for (int i = 0; i < 2001; ++i) order += "1 ";
  std::string params = Cabinet("params.xml", Params({S("Order", order.c_str()), I("GroupSize", 1), B("NewDoc", 0)}));
  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("'" + in + "' --params '" + params + "' --command Shuffle --save '" + out + "'");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_TRUE(
      r.Says("The page order (Order) makes 100050 pages: its 2001 entries for each of 50 groups of pages. "
             "A run makes at most 100000 pages."))
      << r.out;
  // Besides the status 1, the absent output file shows nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Split leaves the odd pages and the even pages in two separate documents.
TEST_F(ShuffleHost, SplitMakesTwoDocuments) {
  std::string in = Doc("in.pdf", 5);
  std::string params = Cabinet("params.xml", Params({A("Action", "Split")}));
  std::string saved = dir.file("saved");
  std::filesystem::create_directories(saved);
  Outcome r = Kvhost("'" + in + "' --params '" + params + "' --command EvenOddShuffle --save-all '" + saved + "'");
  ASSERT_EQ(0, r.status) << r.out;
  std::vector<std::string> texts;
  for (const auto& e : std::filesystem::directory_iterator(saved)) {
    EXPECT_TRUE(Valid(e.path().string()));
    texts.push_back(PageTexts(e.path().string()));
  }
  // directory_iterator gives no fixed order, so the two texts are sorted before being compared.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ((std::vector<std::string>{"Page 1 Page 3 Page 5", "Page 2 Page 4"}), texts);
}

// ---- from the menu, the dialogs answered

// A split from the menu, as in the window, reads its input and leaves it as it
// was on disk; its history item goes with the halves it made.
TEST_F(ShuffleHost, MenuSplitLeavesItsInputAlone) {
  std::string in = Doc("in.pdf", 6);
  // The raw bytes of the input, so the check afterwards catches any change on disk, not just a
  // change in text.
  const std::string before = kvtest::ReadWholeFile(in);
  std::string answers = Answers("answers.xml", {A("Action", "Split")});
  std::string saved = dir.file("saved");
  std::filesystem::create_directories(saved);
  // The dialog the menu item opens takes its answers from the answers file in place of a user.
  Outcome r =
      Kvhost("'" + in + "' --answers '" + answers + "' --menu KRVL:Velmora3:ShuffleEvenOdd --save-all '" + saved + "'");
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ(before, kvtest::ReadWholeFile(in));
  // The halves get names of their own, so no file named like the input may appear.
  EXPECT_TRUE(std::filesystem::exists(saved + "/Odd pages 1.pdf"));
  EXPECT_FALSE(std::filesystem::exists(saved + "/in.pdf")) << "the input was not changed";
  // Reads the history recorded in the even half. It must carry the Split action as XML.
  Outcome h = Kvhost("--history '" + saved + "/Even pages 1.pdf'");
  EXPECT_TRUE(h.Says("<A N='Action'>Split</A>")) << h.out;
}

// 5 pages in groups of 2 with "2 1" read back 2 1 4 3 then 5. Any padding page beside page 5 adds
// no text, so only the order is checked.
TEST_F(ShuffleHost, MenuDialogAnsweredWithARule) {
  std::string in = Doc("in.pdf", 5);
  std::string answers = Answers("answers.xml", {S("Order", "2 1"), I("GroupSize", 2), B("NewDoc", 0)});
  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("'" + in + "' --answers '" + answers + "' --menu KRVL:Velmora3:ShufflePagesForVelmora --save '" +
                     out + "'");
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Valid(out));
  EXPECT_EQ("Page 2 Page 1 Page 4 Page 3 Page 5", PageTexts(out));
  // The history records the rule and the describer's lines.
  Outcome h = Kvhost("--history '" + out + "'");
  // The history holds both the stored parameter and the describer's line for the rule.
  EXPECT_TRUE(h.Says("<S N='Order'>2 1</S>")) << h.out;
  EXPECT_TRUE(h.Says("Page-order rule: 2 1")) << h.out;
}

// An empty order is refused: status 1, the message, and the input left unchanged.
TEST_F(ShuffleHost, MenuDialogRefusesAnEmptyRule) {
  std::string in = Doc("in.pdf", 3);
  std::string answers = Answers("answers.xml", {S("Order", ""), I("GroupSize", 2)});
  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("'" + in + "' --answers '" + answers + "' --menu KRVL:Velmora3:ShufflePagesForVelmora --save '" +
                     out + "'");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_TRUE(r.Says("There is no page-order rule")) << r.out;
  EXPECT_EQ("Page 1 Page 2 Page 3", PageTexts(in));
}

// Odds first needs at least three pages. Two pages are refused, and the input is checked as left
// in order. Three pages give 1 3 2.
TEST_F(ShuffleHost, MenuEvenOddRefusesOddsFirstOnTwoPages) {
  struct Case {
    int pages;
    int status;
    const char* texts;
  } cases[] = {{2, 1, "Page 1 Page 2"}, {3, 0, "Page 1 Page 3 Page 2"}};
  for (const Case& c : cases) {
    std::string in = Doc("in.pdf", c.pages);
    std::string answers = Answers("answers.xml", {A("Action", "OddsFirst")});
    std::string out = dir.file("out.pdf");
    // The same directory serves every pass, so the output of an earlier pass is removed first. Doc
    // rewrites in.pdf each time.
    std::filesystem::remove(out);
    Outcome r = Kvhost("'" + in + "' --answers '" + answers + "' --menu KRVL:Velmora3:ShuffleEvenOdd --save '" + out +
                       "'");
    EXPECT_EQ(c.status, r.status) << r.out;
    if (c.status == 0) {
      EXPECT_TRUE(Valid(out));
      EXPECT_EQ(c.texts, PageTexts(out));
    } else {
      EXPECT_TRUE(r.Says("at least three pages")) << r.out;
      EXPECT_EQ(c.texts, PageTexts(in));
    }
  }
}

// A last group only partly there is said in a note, once the run is done,
// that --quiet silences with the same bytes saved; whole groups say nothing.
TEST_F(ShuffleHost, ALastGroupOnlyPartlyThereIsSaidInANote) {
  struct Case {
    int pages;
    const char* says;  // null: no note
  };
  // 10 pages in groups of 4 make 3 groups, the last holding pages 9 and 10, so 2 pages are
  // missing. 8 pages make two whole groups and no note.
  const Case cases[] = {
      {10,
       "The document's 10 pages make 3 groups of GroupSize 4 pages, the last with only 2: its 2 missing pages are "
       "blank pages the size of the last page wherever the order list takes them."},
      {8, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    const std::string in = Doc("in.pdf", c.pages);
    // The parameters come from --set on the command line, not from a cabinet file. The quiet flag
    // is left out here so the lambda can put it in or not.
    const std::string job = " --static-id --prefs '" + dir.path() +
                            "' --set 'Order=2 1 4 3' --set GroupSize=4 --set NewDoc=1 --command Shuffle --save '";
    const std::string host = std::string(KV_TEST_BUILD_DIR) + "/kvhost";
    // SaidAndQuiet hands the lambda the quiet flag text and the save path for each run. The lambda
    // builds the whole command from them, with the input path last.
    Outcome said = kvtest::SaidAndQuiet(
        [&](const std::string& quiet, const std::string& saved) {
          return host + " " + quiet + job + saved + "' '" + in + "'";
        },
        dir.file("said.pdf"), dir.file("quiet.pdf"));
    // A note is recognised by its "note [" prefix together with the exact wording.
    if (c.says)
      EXPECT_TRUE(said.Says("note [") && said.Says(c.says)) << said.out;
    else
      EXPECT_FALSE(said.Says("groups of GroupSize")) << said.out;
  }
}

}  // namespace

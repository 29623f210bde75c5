// Hostile and mistaken parameters through kvhost, for every command and on
// every road (a parameter file, a dialog's answers, the remembered
// parameters, a named action, a replayed history): a refusal exits 1 with a
// message that names the key and what it takes, writes no output and leaves
// the input as it was; an unknown key or a word with a fallback warns and the
// run goes on. The examples of docs/parameters.md run as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "support/CabinetXML.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

// A Letter sheet as a Page dictionary, 612 x 792 pt. The Nup cases put it first so that a sheet
// size is set. NupNoSheet leaves it out to get the no-sheet refusal. NupMarginsFillTheSheet
// expects its 612 x 792 back in the message.
const std::string kLetter =
    "<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>612</F><F N='Height'>792</F></ITEMS></DICT>";

using kvtest::ParamsXML;

// Builds the same Page dictionary with the width and height given as raw text. A case can then
// write nan, inf, 0, 1e-300 or -1e308 where a number belongs. The text is pasted in as it stands,
// so it must already be valid element content.
std::string Sheet(const std::string& w, const std::string& h) {
  return "<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>" + w + "</F><F N='Height'>" + h +
         "</F></ITEMS></DICT>";
}

// Each test gets its own TempDir. Kvhost points --prefs at it, so the remembered parameters and
// named actions a run stores are kept there. The tests read them back under dir (Korvel/kv3.xml,
// Korvel/kvplusmemory3.xml) and edit them between runs.
class ParamsHost : public ::testing::Test {
 protected:
  // Runs the built kvhost through the shell with --quiet, --static-id and this test's prefs
  // folder. The args are appended as they are, so a caller quotes its own values, as in --set
  // 'Sizing=US letter'. The outcome carries the exit status and the text kvhost printed.
  Outcome Kvhost(const std::string& args) {
    return Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.path() + " " + args);
  }
  // Writes a simple PDF of the given page count into the temp folder and returns its path. The
  // same name written again is overwritten, so each loop round starts from an untouched input.
  std::string Doc(const char* name, int pages) {
    std::string path = dir.file(name);
    kvfix::WriteSimple(path, pages);
    return path;
  }
  // Writes text into the temp folder and returns the path. Reusing a name such as p.xml replaces
  // the earlier file, which the command-line loop relies on for each case.
  std::string File(const char* name, const std::string& text) {
    std::string path = dir.file(name);
    kvtest::WriteWholeFile(path, text);
    return path;
  }
  // Makes dir/out if needed and returns it. create_directories does not fail when the folder
  // exists, but it does not empty it either. Callers that reuse out remove it first, as the
  // command-line loop does after each case.
  std::string OutDir() {
    std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    return out;
  }
  // Counts only regular files directly in the folder; subfolders and their contents are not
  // counted. directory_iterator throws when the folder does not exist, so callers pass a folder
  // made by OutDir.
  static size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file();
    return n;
  }
  // Edits a stored file; fails the test when the text is not there.
  void Replace(const std::string& path, const std::regex& what, const std::string& with) {
    std::string text = kvtest::ReadWholeFile(path);
    // ASSERT_TRUE in a void helper returns from Replace only: on a miss the failure is recorded,
    // nothing is written, and the calling test carries on. The whole file text is printed to show
    // why the pattern was not found.
    ASSERT_TRUE(std::regex_search(text, what)) << path << ":\n" << text;
    // format_first_only changes only the first match. This lets the replay test change one rule in
    // a PDF without touching any later copy of the same text.
    kvtest::WriteWholeFile(path, std::regex_replace(text, what, with, std::regex_constants::format_first_only));
  }

  // Lives for one test. Every path the helpers hand out is inside it, so tests never share inputs,
  // outputs or remembered parameters.
  kvtest::TempDir dir;
};

// ---- One table per command

struct ParamCase {
  const char* name;
  // Passed to --command as it stands.
  const char* command;
  // The inner parameter XML, which ParamsXML wraps into a whole parameter file. Typed elements
  // (<A>, <B>, <I>, <F>, <S>, <DICT>) let a case give a key the wrong kind on purpose.
  std::string items;
  int status;         // 1 refused, 0 runs on (with a warning)
  std::string says;   // the message (refusal or warning), a part of it
};

// Builds the table fresh on each call; the prefixes below are shared by the cases of one command.
std::vector<ParamCase> Cases() {
  // The sheet plus UseScale on, so the Nup scaling and grid keys are the ones read.
  const std::string nup = kLetter + "<B N='UseScale'>1</B>";
  // Adds UseMgn on, so the margin and gap keys are read. NupMarginWithoutUseMgn shows that without
  // it LMgn only draws a warning.
  const std::string margins = nup + "<B N='UseMgn'>1</B>";
  // Single pagination. BookletPagesPerSigWithSingle uses it to show that PagesPerSig then goes
  // unread.
  const std::string booklet = "<A N='Paginate'>Single</A>";
  // NewDoc on for every Shuffle case. A case adds its own Order and GroupSize.
  const std::string shuffle = "<B N='NewDoc'>1</B>";
  // The same NewDoc-on start for every TrimAndShift case.
  const std::string trim = "<B N='NewDoc'>1</B>";
  // The expected words echo numbers in a normalised form but text values verbatim. 1e308 comes
  // back as 1e+308 and 1e9 as 1000000000, while HSpace keeps "6 1e308" in quotes and names the bad
  // part separately. An Order slot of 4294967297 is expected to be reported as 2147483647. The
  // StaysAllowed cases expect status 0 for values at the edge of a range, such as duplicate or
  // dropped slots, TrimBy 14400 with Bigger, and a shift of 611 on a 612-pt page.
  return {
      // Nup
      {"NupFixedScaleNaN", "Nup", nup + "<A N='DoScaling'>Fixed</A><F N='FixedScale'>nan</F>", 1,
       "FixedScale = nan is refused: it must be a number from 0.01 to 10."},
      {"NupFixedScaleZero", "Nup", nup + "<A N='DoScaling'>Fixed</A><F N='FixedScale'>0</F>", 1,
       "FixedScale = 0 is refused: it must be a number from 0.01 to 10."},
      {"NupFixedScaleHuge", "Nup", nup + "<A N='DoScaling'>Fixed</A><F N='FixedScale'>1e30</F>", 1,
       "FixedScale = 1e+30 is refused"},
      {"NupMarginInf", "Nup", margins + "<F N='LMgn'>inf</F>", 1,
       "LMgn = inf is refused: it must be a number from 0 to 1440 pt."},
      {"NupMarginMinus1e308", "Nup", margins + "<F N='TMgn'>-1e308</F>", 1, "TMgn = -1e+308 is refused"},
      {"NupGap1e308", "Nup", margins + "<S N='HSpace'>6 1e308</S>", 1,
       "HSpace = \"6 1e308\" is refused: 1e+308 is not a number from 0 to 1440 pt."},
      {"NupGapHuge", "Nup", margins + "<S N='VSpace'>1e9</S>", 1, "VSpace = \"1e9\" is refused"},
      {"NupMarginsFillTheSheet", "Nup", margins + "<A N='PageOrientation'>Tall</A><F N='LMgn'>400</F><F N='RMgn'>400</F>",
       1, "leave no room for pages on a sheet of 612 x 792 pt"},
      {"NupFitAcrossNegative", "Nup", nup + "<I N='FitAcross'>-1</I>", 1,
       "FitAcross = -1 is refused: it must be a whole number from 0 to 100 columns."},
      {"NupFitAcrossHuge", "Nup", nup + "<I N='FitAcross'>2147483647</I>", 1, "FitAcross = 2147483647 is refused"},
      {"NupFitDown100000", "Nup", nup + "<I N='FitDown'>100000</I>", 1, "FitDown = 100000 is refused"},
      {"NupGridZero", "Nup", nup + "<A N='DoScaling'>ToFit</A><I N='FitAcross'>0</I><I N='FitDown'>0</I>", 1,
       "FitAcross and FitDown are both 0"},
      {"NupGridTooFine", "Nup",
       margins + "<A N='DoScaling'>ToFit</A><I N='FitAcross'>100</I><I N='FitDown'>100</I><S N='HSpace'>5</S>", 1,
       "give fewer columns or rows"},
      {"NupSheetWidthZero", "Nup", Sheet("0", "792"), 1, "Page:Width = 0 is refused: it must be a number from 1 to 14400 pt."},
      {"NupSheetWidthNaN", "Nup", Sheet("nan", "792"), 1, "Page:Width = nan is refused"},
      {"NupSheetWidthTiny", "Nup", Sheet("1e-300", "792"), 1, "Page:Width = 1e-300 is refused"},
      {"NupNoSheet", "Nup", "<B N='UseScale'>1</B>", 1,
       "No sheet size is set: give one with --set Page=A4 or --set Page=210x297mm (in a parameter file, Page holds "
       "Width and Height in points); docs/parameters.md lists the sizes."},
      {"NupFitDownWrongType", "Nup", nup + "<S N='FitDown'>2</S>", 1,
       "FitDown: a whole number (written <I>) is needed, not text."},
      {"NupFitAcrossUnreadable", "Nup", nup + "\n<I N='FitAcross'>two</I>", 1,
       "could not be read: line 4, FitAcross holds \"two\", which is not a whole number."},
      {"NupUnknownWord", "Nup", nup + "<A N='SheetAlign'>Middle</A>", 0,
       "SheetAlign = Middle is not a word it takes (BL, BC, BR, TL, TC, TR, L, R, C): TL is used instead."},
      {"NupUnknownKey", "Nup", nup + "<I N='FitAcros'>3</I>", 0,
       "FitAcros is not a parameter of Nup: it is ignored; did you mean FitAcross? (docs/parameters.md lists the "
       "keys)"},
      // SimpleBooklet
      {"BookletMarginNaN", "SimpleBooklet", booklet + "<F N='Margin'>nan</F>", 1,
       "Margin = nan is refused: it must be a number from 0 to 1440 pt."},
      {"BookletMarginInf", "SimpleBooklet", booklet + "<F N='Margin'>inf</F>", 1, "Margin = inf is refused"},
      {"BookletMargin1e9", "SimpleBooklet", booklet + "<F N='Margin'>1e9</F>", 1, "Margin = 1000000000 is refused"},
      {"BookletMarginMinus1e308", "SimpleBooklet", booklet + "<F N='Margin'>-1e308</F>", 1,
       "Margin = -1e+308 is refused"},
      {"BookletMarginNegative", "SimpleBooklet", booklet + "<F N='Margin'>-5</F>", 1, "Margin = -5 is refused"},
      {"BookletCustomSheetWidthZero", "SimpleBooklet", booklet + "<A N='Sizing'>Custom</A>" + Sheet("0", "612"), 1,
       "Page:Width = 0 is refused"},
      {"BookletPagesPerSigNegative", "SimpleBooklet", "<A N='Paginate'>Multiple</A><I N='PagesPerSig'>-4</I>", 1,
       "PagesPerSig = -4 is refused: it must be a whole number from 0 to 100000 pages."},
      {"BookletMarginWrongType", "SimpleBooklet", booklet + "<S N='Margin'>wide</S>", 1,
       "Margin: a number (written <F>) is needed, not text."},
      {"BookletUnknownWord", "SimpleBooklet", "<A N='Paginate'>Folded</A>", 0,
       "Paginate = Folded is not a word it takes (Consec, Single, Multiple, CutStacks): Consec is used instead."},
      // Shuffle
      {"ShuffleOrderZeros", "Shuffle", shuffle + "<S N='Order'>0 0 0</S><I N='GroupSize'>3</I>", 1,
       "Order names page 0, which is refused: with GroupSize 3 the pages of a group are 1 to 3."},
      {"ShuffleOrderOutsideTheGroup", "Shuffle", shuffle + "<S N='Order'>1 5</S><I N='GroupSize'>4</I>", 1,
       "Order names page 5, which is refused"},
      {"ShuffleOrderHugeSlot", "Shuffle", shuffle + "<S N='Order'>4294967297</S><I N='GroupSize'>4</I>", 1,
       "Order names page 2147483647, which is refused"},
      {"ShuffleOrderOnlyBlanks", "Shuffle", shuffle + "<S N='Order'>x x</S><I N='GroupSize'>2</I>", 1,
       "Order is refused: it names no page of the group (1 to 2), only blanks."},
      {"ShuffleOrderEmpty", "Shuffle", shuffle + "<S N='Order'> </S>", 1, "Order is empty: set Order"},
      {"ShuffleGroupSizeZero", "Shuffle", shuffle + "<S N='Order'>1</S><I N='GroupSize'>0</I>", 1,
       "GroupSize = 0 is refused: it must be a whole number from 1 to 999 pages."},
      {"ShuffleGroupSizeNegative", "Shuffle", shuffle + "<S N='Order'>1</S><I N='GroupSize'>-2</I>", 1,
       "GroupSize = -2 is refused"},
      {"ShuffleGroupSize1000", "Shuffle", shuffle + "<S N='Order'>1</S><I N='GroupSize'>1000</I>", 1,
       "GroupSize = 1000 is refused"},
      {"ShuffleGroupSizeNaN", "Shuffle", shuffle + "<S N='Order'>1</S><F N='GroupSize'>nan</F>", 1,
       "GroupSize: a whole number (written <I>) is needed, not a number."},
      {"ShuffleUnknownWord", "Shuffle", shuffle + "<S N='Order'>2 1</S><I N='GroupSize'>2</I><A N='Type'>Zigzag</A>",
       0, "Type = Zigzag is not a word it takes"},
      {"ShuffleDuplicateSlotStaysAllowed", "Shuffle", shuffle + "<S N='Order'>1 1 2</S><I N='GroupSize'>2</I>", 0, ""},
      {"ShuffleDroppedSlotStaysAllowed", "Shuffle", shuffle + "<S N='Order'>2</S><I N='GroupSize'>2</I>", 0, ""},
      // EvenOddShuffle
      {"EvenOddNewDocWrongType", "EvenOddShuffle", "<A N='Action'>OddsFirst</A><I N='NewDoc'>1</I>", 1,
       "NewDoc: true or false (written <B>) is needed, not a whole number."},
      {"EvenOddReverseEvenNaN", "EvenOddShuffle", "<A N='Action'>OddsFirst</A><F N='ReverseEven'>nan</F>", 1,
       "ReverseEven: true or false (written <B>) is needed, not a number."},
      {"EvenOddUnknownWord", "EvenOddShuffle", "<A N='Action'>Alternate</A><B N='NewDoc'>1</B>", 0,
       "Action = Alternate is not a word it takes (No, OddsFirst, Split, Merge): No is used instead."},
      // TrimAndShift
      {"TrimShiftFromNaN", "TrimAndShift", trim + "<A N='Shift'>Fixed</A><F N='ShiftFrom'>nan</F>", 1,
       "ShiftFrom = nan is refused: it must be a number from -14400 to 14400 pt."},
      {"TrimShiftToInf", "TrimAndShift", trim + "<A N='Shift'>Variable</A><F N='ShiftTo'>inf</F>", 1,
       "ShiftTo = inf is refused"},
      {"TrimShiftFromMinus1e308", "TrimAndShift", trim + "<A N='Shift'>Fixed</A><F N='ShiftFrom'>-1e308</F>", 1,
       "ShiftFrom = -1e+308 is refused"},
      {"TrimBy1e308", "TrimAndShift", trim + "<A N='Trim'>Smaller</A><F N='TrimBy'>1e308</F>", 1,
       "TrimBy = 1e+308 is refused: it must be a number from 0 to 14400 pt."},
      {"TrimByNegative", "TrimAndShift", trim + "<A N='Trim'>Smaller</A><F N='TrimBy'>-1</F>", 1,
       "TrimBy = -1 is refused"},
      {"TrimCreepEveryHuge", "TrimAndShift", trim + "<A N='Shift'>Creep</A><I N='CreepEvery'>2147483647</I>", 1,
       "CreepEvery = 2147483647 is refused: it must be a whole number from -100000 to 100000 pages."},
      {"TrimFixedSizeWidthZero", "TrimAndShift",
       trim + "<A N='Trim'>Uniform</A><DICT N='FixedSize'><ITEMS><A N='Type'>Blank</A><F N='Width'>0</F>"
              "<F N='Height'>500</F></ITEMS></DICT>",
       1, "FixedSize:Width = 0 is refused"},
      // In range, yet as large as the page: nothing of it would stay in view.
      {"TrimByTheWholeWidth", "TrimAndShift", trim + "<A N='Trim'>Smaller</A><A N='TrimEdge'>Left</A><F N='TrimBy'>612</F>",
       1, "Page 1 is 612 x 792 pt: TrimBy=612pt trims all of it away, so nothing of the page would stay in view. Give "
          "a smaller TrimBy."},
      {"TrimByMoreThanTheHeight", "TrimAndShift", trim + "<A N='Trim'>Smaller</A><A N='TrimEdge'>Top</A><F N='TrimBy'>5000</F>",
       1, "nothing of the page would stay in view"},
      {"ShiftFromPastThePage", "TrimAndShift",
       trim + "<A N='Shift'>Fixed</A><A N='ShiftDir'>Right</A><F N='ShiftFrom'>14400</F>", 1,
       "nothing of the page would stay in view"},
      {"ShiftToPastThePage", "TrimAndShift",
       trim + "<A N='Shift'>Variable</A><A N='ShiftDir'>Up</A><F N='ShiftFrom'>0</F><F N='ShiftTo'>-800</F>", 1,
       "Page 4 is 612 x 792 pt: ShiftTo=-800pt moves all of it out of view"},
      {"TrimBiggerByTheLargestAmountStaysAllowed", "TrimAndShift",
       trim + "<A N='Trim'>Bigger</A><A N='TrimEdge'>Left</A><F N='TrimBy'>14400</F>", 0, ""},
      {"ShiftByAlmostThePageStaysAllowed", "TrimAndShift",
       trim + "<A N='Shift'>Fixed</A><A N='ShiftDir'>Left</A><F N='ShiftFrom'>611</F>", 0, ""},
      {"TrimByWrongType", "TrimAndShift", trim + "<A N='Trim'>Smaller</A><S N='TrimBy'>36</S>", 1,
       "TrimBy: a number (written <F>) is needed, not text."},
      {"TrimUnknownWord", "TrimAndShift", trim + "<A N='Trim'>Smaller</A><F N='TrimBy'>10</F><A N='TrimEdge'>Middle</A>",
       0, "TrimEdge = Middle is not a word it takes (Top, Bottom, Left, Right): Top is used instead."},
      // InsertBlanks
      {"InsertCountZero", "InsertBlanks", "<I N='Count'>0</I><A N='Where'>AtEnd</A>", 1,
       "Count = 0 is refused: it must be a whole number from 1 to 100000 pages."},
      {"InsertCountNegative", "InsertBlanks", "<I N='Count'>-1</I><A N='Where'>AtEnd</A>", 1,
       "Count = -1 is refused"},
      {"InsertCountHuge", "InsertBlanks", "<I N='Count'>2147483647</I><A N='Where'>AtEnd</A>", 1,
       "Count = 2147483647 is refused"},
      {"InsertPageNumZero", "InsertBlanks", "<A N='Where'>AfterNum</A><I N='PageNum'>0</I>", 1,
       "PageNum = 0 is refused: it must be a page number or page text from 1 to 999999."},
      {"InsertCustomWidthNaN", "InsertBlanks", "<A N='Where'>AtEnd</A><A N='WhatSize'>Custom</A>" + Sheet("nan", "792"),
       1, "Page:Width = nan is refused"},
      {"InsertCustomHeightMinus1e308", "InsertBlanks",
       "<A N='Where'>AtEnd</A><A N='WhatSize'>Custom</A>" + Sheet("612", "-1e308"), 1, "Page:Height = -1e+308 is refused"},
      {"InsertCountWrongType", "InsertBlanks", "<F N='Count'>2</F><A N='Where'>AtEnd</A>", 1,
       "Count: a whole number (written <I>) is needed, not a number."},
      {"InsertWhereUnknown", "InsertBlanks", "<A N='Where'>Bogus</A>", 1,
       "Where = Bogus is refused: the words it takes are BeforeCur, AfterCur, AtStart, AtEnd, NewDoc, AfterNum."},
      {"InsertWhatSizeUnknown", "InsertBlanks", "<A N='Where'>AtEnd</A><A N='WhatSize'>Huge</A>", 1,
       "WhatSize = Huge is refused: the words it takes are SameAsCur, Custom, SameAsPage."},
      // CreateSample
      {"SampleCountZero", "CreateSample", "<I N='Count'>0</I>", 1,
       "Count = 0 is refused: it must be a whole number from 1 to 100000 pages."},
      {"SampleCountNegative", "CreateSample", "<I N='Count'>-5</I>", 1, "Count = -5 is refused"},
      {"SampleCountHuge", "CreateSample", "<I N='Count'>2147483647</I>", 1, "Count = 2147483647 is refused"},
      {"SampleCustomWidthTiny", "CreateSample", "<A N='UseSize'>Custom</A>" + Sheet("1e-300", "792"), 1,
       "Page:Width = 1e-300 is refused: it must be a number from 1 to 14400 pt."},
      {"SampleCustomHeightInf", "CreateSample", "<A N='UseSize'>Custom</A>" + Sheet("612", "inf"), 1,
       "Page:Height = inf is refused"},
      {"SampleCountWrongType", "CreateSample", "<S N='Count'>many</S>", 1,
       "Count: a whole number (written <I>) is needed, not text."},
      {"SampleUnknownWord", "CreateSample", "<I N='Count'>2</I><A N='UseSize'>Tabloid</A>", 0,
       "UseSize = Tabloid is not a word it takes (Letter, HalfLetter, A4, A5, Custom, WideLetter, WideA4): Letter is "
       "used instead."},
      // Join2Pages and ReversePageOrder
      // ("Interactive" is the caller's word: the command layer puts it over the file's.)
      {"JoinNewDocWrongType", "Join2Pages", "<S N='NewDoc'>yes</S>", 1,
       "NewDoc: true or false (written <B>) is needed, not text."},
      {"JoinUnknownKey", "Join2Pages", "<I N='Pages'>2</I>", 0,
       "Pages is not a parameter of Join2Pages: it is ignored (see docs/parameters.md)."},
      {"ReverseNewDocWrongType", "ReversePageOrder", "<S N='NewDoc'>yes</S>", 1,
       "NewDoc: true or false (written <B>) is needed, not text."},
      {"ReverseUnknownKey", "ReversePageOrder", "<B N='NewDocument'>1</B>", 0,
       "NewDocument is not a parameter of ReversePageOrder"},
      // Keys the chosen mode does not read
      {"EvenOddReverseEvenWithSplit", "EvenOddShuffle", "<A N='Action'>Split</A><B N='ReverseEven'>1</B>", 0,
       "ReverseEven is not read with Action = Split: it is ignored."},
      {"EvenOddFlipEvenWithSplit", "EvenOddShuffle", "<A N='Action'>Split</A><B N='FlipEven'>0</B>", 0,
       "FlipEven is not read with Action = Split: it is ignored."},
      {"TrimShiftDirWithCreep", "TrimAndShift",
       trim + "<A N='Shift'>Creep</A><A N='ShiftDir'>Left</A><F N='ShiftTo'>3</F><I N='CreepEvery'>4</I>", 0,
       "ShiftDir is not read with Shift = Creep: it is ignored."},
      {"TrimShiftToWithFixed", "TrimAndShift", trim + "<A N='Shift'>Fixed</A><F N='ShiftFrom'>3</F><F N='ShiftTo'>9</F>",
       0, "ShiftTo is not read with Shift = Fixed: it is ignored."},
      {"TrimCreepEveryWithVariable", "TrimAndShift",
       trim + "<A N='Shift'>Variable</A><F N='ShiftTo'>9</F><I N='CreepEvery'>8</I>", 0,
       "CreepEvery is not read with Shift = Variable: it is ignored."},
      {"TrimByWithUniform", "TrimAndShift",
       trim + "<A N='Trim'>Uniform</A><DICT N='FixedSize'><ITEMS><A N='Type'>Blank</A><F N='Width'>500</F>"
              "<F N='Height'>700</F></ITEMS></DICT><F N='TrimBy'>10</F>",
       0, "TrimBy is not read with Trim = Uniform: it is ignored."},
      {"NupFixedScaleWithToFit", "Nup", nup + "<A N='DoScaling'>ToFit</A><F N='FixedScale'>0.5</F>", 0,
       "FixedScale is not read with DoScaling = ToFit: it is ignored."},
      {"NupGridWithFixedScaling", "Nup", nup + "<A N='DoScaling'>Fixed</A><F N='FixedScale'>0.5</F><I N='FitAcross'>3</I>",
       0, "FitAcross is not read with UseScale = 1 and DoScaling = Fixed: it is ignored."},
      {"NupMarginWithoutUseMgn", "Nup", nup + "<B N='UseMgn'>0</B><F N='LMgn'>36</F>", 0,
       "LMgn is not read with UseMgn = 0: it is ignored."},
      {"BookletPagesPerSigWithSingle", "SimpleBooklet", booklet + "<I N='PagesPerSig'>8</I>", 0,
       "PagesPerSig is not read with Paginate = Single: it is ignored."},
      {"BookletCustomSheetWithA4Wide", "SimpleBooklet", booklet + "<A N='Sizing'>A4Wide</A>" + kLetter, 0,
       "Page is not read with Sizing = A4Wide: it is ignored."},
      {"InsertPageNumWithAtEnd", "InsertBlanks", "<A N='Where'>AtEnd</A><I N='PageNum'>2</I>", 0,
       "PageNum is not read with Where = AtEnd: it is ignored."},
      {"InsertPathWithBlanks", "InsertBlanks", "<A N='Where'>AtEnd</A><S N='Path'>other.pdf</S>", 0,
       "Path is not read with Action = Blanks: it is ignored."},
      {"SampleCustomPageWithA5", "CreateSample", "<A N='UseSize'>A5</A>" + kLetter, 0,
       "Page is not read with UseSize = A5: it is ignored."},
  };
}

// A case prints as its name (ctest lists it so).
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

// Joins the kvhost fixture to gtest's parameter interface, so each ParamCase runs with its own
// temp folder.
class CommandParams : public ParamsHost, public ::testing::WithParamInterface<ParamCase> {};

// Every case goes through the parameter-file road, with both --save-all and --save given. Any
// output the command would make, in either form, is then visible to the checks below.
TEST_P(CommandParams, RefusedWithTheKeyOrWarnedAbout) {
  const ParamCase& c = GetParam();
  // A four-page input, which the TrimAndShift page-size messages quote as Page 1 or Page 4.
  const std::string in = Doc("in.pdf", 4);
  // A byte snapshot taken before the run. The comparison after the run holds for refusals and
  // warnings alike.
  const std::string before = kvtest::ReadWholeFile(in);
  const std::string out = OutDir();
  const std::string saved = dir.file("saved.pdf");
  // The params file, command, both save targets and the input go on one line; c.items is wrapped
  // by ParamsXML here.
  Outcome r = Kvhost("--params " + File("p.xml", ParamsXML(c.items)) + " --command " + c.command + " --save-all " +
                     out + " --save " + saved + " " + in);
  // r.out is printed on failure so the actual message can be seen beside the expected one.
  EXPECT_EQ(c.status, r.status) << r.out;
  EXPECT_TRUE(r.Says(c.says)) << r.out;
  EXPECT_EQ(before, kvtest::ReadWholeFile(in)) << "the input changed";
  // A refusal must leave out/ empty and saved.pdf absent. Checking both covers commands that split
  // into many files and commands that make one.
  if (c.status != 0) {
    EXPECT_EQ(0u, FilesIn(out)) << r.out;
    EXPECT_FALSE(std::filesystem::exists(saved));
    // Refused before the command did anything: no history item either.
    EXPECT_FALSE(r.Says("kvhost: cannot")) << r.out;
  } else {
    // A warning-only case must not also say the word refused anywhere in its output.
    EXPECT_FALSE(r.Says("refused")) << r.out;
  }
}

// ValuesIn takes Cases() once when the suite is set up. The lambda names each test by
// ParamCase::name, so two cases with the same name would clash.
INSTANTIATE_TEST_SUITE_P(Commands, CommandParams, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ParamCase>& info) { return std::string(info.param.name); });

// ---- The other roads

// The dialog road: the n-up wizard's answers hold a scale of 0; the wizard
// refuses it with the words a run would use, and nothing runs.
TEST_F(ParamsHost, TheDialogRoadIsChecked) {
  // Three pages are enough, since the run is expected to stop before any page is laid out.
  const std::string in = Doc("in.pdf", 3);
  const std::string before = kvtest::ReadWholeFile(in);
  // Answers for two dialog pages, matched by the DICT names. UseScale goes on the first page; the
  // sheet, Fixed scaling and the bad FixedScale of 0 go on the second.
  const std::string answers = File("answers.xml",
                                   ParamsXML("<DICT N='N-up pages - where and how'><ITEMS><B N='UseScale'>1</B>"
                                             "</ITEMS></DICT>\n<DICT N='N-up pages - sheet and layout'><ITEMS>" +
                                             kLetter + "<A N='DoScaling'>Fixed</A><F N='FixedScale'>0</F>"
                                                       "</ITEMS></DICT>"));
  const std::string out = OutDir();
  // --menu opens the wizard and --answers fills it in, so the check under test is the dialog's own
  // and not the parameter file's.
  Outcome r = Kvhost("--answers " + answers + " --menu KRVL:Velmora3:nUpPages --save-all " + out + " " + in);
  EXPECT_EQ(1, r.status) << r.out;
  // The same words as NupFixedScaleZero gives on the file road, so both roads share one message.
  EXPECT_TRUE(r.Says("FixedScale = 0 is refused: it must be a number from 0.01 to 10.")) << r.out;
  // The dialog adds its own line to say the answers were not taken, on top of the key's message.
  EXPECT_TRUE(r.Says("did not accept its answers")) << r.out;
  EXPECT_EQ(0u, FilesIn(out));
  EXPECT_EQ(before, kvtest::ReadWholeFile(in));
}

// The wizard's grid fields are bounded by the same table: an answer of 101
// columns is held to the table's 100.
TEST_F(ParamsHost, TheDialogsBoundsAreTheCommandsRanges) {
  const std::string in = Doc("in.pdf", 3);
  const std::string answers = File("answers.xml",
                                   ParamsXML("<DICT N='N-up pages - where and how'><ITEMS><B N='UseScale'>1</B>"
                                             "</ITEMS></DICT>\n<DICT N='N-up pages - sheet and layout'><ITEMS>" +
                                             kLetter + "<A N='DoScaling'>ToFit</A><I N='FitAcross'>101</I>"
                                                       "<I N='FitDown'>1</I></ITEMS></DICT>"));
  const std::string out = OutDir();
  // 101 columns with ToFit scaling and one row down.
  Outcome r = Kvhost("--answers " + answers + " --menu KRVL:Velmora3:nUpPages --save-all " + out + " " + in);
  // Status 0: the dialog holds the value to its bound instead of refusing it, unlike the file
  // road, where FitAcross above 100 is refused.
  EXPECT_EQ(0, r.status) << r.out;
  // After the run, the remembered parameters in the prefs folder show what the dialog actually
  // used.
  const std::string remembered = kvtest::ReadWholeFile(dir.file("Korvel/kv3.xml"));
  // The stored FitAcross is the table's top of 100, not the 101 that was answered.
  EXPECT_NE(std::string::npos, remembered.find("<I N='FitAcross'>100</I>")) << remembered;
}

// The remembered road: parameters stored from an earlier run are checked as
// any others.
TEST_F(ParamsHost, TheRememberedRoadIsChecked) {
  const std::string in = Doc("in.pdf", 4);
  // No parameters are given, so Shuffle runs on what is remembered and stops on its empty Order.
  // The expected words below are the full message.
  Outcome first = Kvhost("--command Shuffle " + in);
  EXPECT_EQ(1, first.status) << first.out;
  EXPECT_TRUE(first.Says("Order is empty: set Order, a page-order rule such as \"2 1\", see docs/parameters.md."))
      << first.out;
  // The refused first run still left kv3.xml with an empty Order element. Replace asserts that
  // element is there, then puts "0 0 0" in its place.
  Replace(dir.file("Korvel/kv3.xml"), std::regex("<S N='Order'></S>"), "<S N='Order'>0 0 0</S>");
  const std::string before = kvtest::ReadWholeFile(in);
  const std::string out = OutDir();
  // No --params this time, so the edited remembered values are the only source of Order.
  Outcome again = Kvhost("--command Shuffle --save-all " + out + " " + in);
  EXPECT_EQ(1, again.status) << again.out;
  // The GroupSize in the message, 16, comes from the remembered parameters, since this test never
  // sets one.
  EXPECT_TRUE(again.Says("Order names page 0, which is refused: with GroupSize 16 the pages of a group are 1 to 16."))
      << again.out;
  EXPECT_EQ(0u, FilesIn(out));
  EXPECT_EQ(before, kvtest::ReadWholeFile(in));
}

// The named-action road: an action whose stored parameters were damaged.
TEST_F(ParamsHost, TheNamedActionRoadIsChecked) {
  const std::string in = Doc("in.pdf", 3);
  // The dialog answer that names the recorded action swap.
  const std::string answers = File("record.xml", ParamsXML("<S N='Remember an Action:Name'>swap</S>"));
  // A valid rule: with GroupSize 2, the order 2 1 swaps each pair of pages.
  const std::string params = File("p.xml", ParamsXML("<S N='Order'>2 1</S><I N='GroupSize'>2</I>"));
  // --command Shuffle runs with the params, and the Remember menu records that run as the named
  // action swap.
  Outcome record =
      Kvhost("--answers " + answers + " --params " + params + " --command Shuffle --menu KRVL:Velmora3:Remember " + in);
  // Recording must succeed; the rest of the test edits what it stored.
  ASSERT_EQ(0, record.status) << record.out;
  // Played without its dialog, as a recorded batch step is.
  // The action holds what the command ran with, not what was remembered.
  Replace(dir.file("Korvel/kvplusmemory3.xml"), std::regex("<I N='GroupSize'>2</I>"), "<I N='GroupSize'>0</I>");
  // UIMode None stops the dialog from opening on play, so the stored values reach the check
  // unchanged.
  Replace(dir.file("Korvel/kvplusmemory3.xml"), std::regex("<A N='UIMode'>Full</A>"), "<A N='UIMode'>None</A>");
  const std::string before = kvtest::ReadWholeFile(in);
  const std::string saved = dir.file("saved.pdf");
  // Only the named action supplies parameters; no --params or --command is given.
  Outcome play = Kvhost("--play swap --save " + saved + " " + in);
  EXPECT_EQ(1, play.status) << play.out;
  EXPECT_TRUE(play.Says("GroupSize = 0 is refused: it must be a whole number from 1 to 999 pages.")) << play.out;
  // The refusal comes before any save, so saved.pdf is never made.
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_EQ(before, kvtest::ReadWholeFile(in));
}

// The replay road: a command history inside a PDF whose rule was damaged.
TEST_F(ParamsHost, TheReplayedHistoryRoadIsChecked) {
  const std::string shuffled = dir.file("shuffled.pdf");
  // A two-page first.pdf is shuffled into shuffled.pdf with a valid rule. The run stores its
  // command history inside the PDF.
  Outcome made = Kvhost("--params " +
                        File("p.xml", ParamsXML("<B N='NewDoc'>0</B><S N='Order'>2 1</S><I N='GroupSize'>2</I>")) +
                        " --command Shuffle --save " + shuffled + " " + Doc("first.pdf", 2));
  // Without a successful first run there is no history to damage.
  ASSERT_EQ(0, made.status) << made.out;
  // The history's stream uncompressed, the rule changed in place (same length).
  const std::string plain = dir.file("plain.pdf");
  // qpdf in QDF mode with object streams off writes the streams uncompressed, so the history's XML
  // is plain text for the regex.
  ASSERT_EQ(0, Shell("qpdf --qdf --object-streams=disable " + shuffled + " " + plain).status);
  // "2 1" and "0 0" have the same length. The stream's /Length and the byte offsets QDF keeps
  // still point to the right places after the edit.
  Replace(plain, std::regex("<S N='Order'>2 1</S>"), "<S N='Order'>0 0</S>");
  const std::string in = Doc("in.pdf", 4);
  const std::string before = kvtest::ReadWholeFile(in);
  const std::string saved = dir.file("saved.pdf");
  // The damaged history is replayed onto a different four-page input. The message must name the
  // page-0 slot and the history's GroupSize of 2.
  Outcome replay = Kvhost("--replay " + plain + " --save " + saved + " " + in);
  EXPECT_EQ(1, replay.status) << replay.out;
  EXPECT_TRUE(replay.Says("Order names page 0, which is refused: with GroupSize 2 the pages of a group are 1 to 2."))
      << replay.out;
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_EQ(before, kvtest::ReadWholeFile(in));
}

// A key the mode does not read is warned about only when the user wrote it:
// not for the defaults, and not on a replay of a run that had it.
TEST_F(ParamsHost, OnlyKeysTheUserGaveAreWarnedAboutAsNotRead) {
  const std::string in = Doc("in.pdf", 4);
  // Only Action = Split is given. The defaults still hold ReverseEven and FlipEven, which Split
  // does not read.
  Outcome split = Kvhost("--params " + File("split.xml", ParamsXML("<A N='Action'>Split</A>")) +
                         " --command EvenOddShuffle --save-all " + OutDir() + " " + in);
  EXPECT_EQ(0, split.status) << split.out;
  // Those defaults draw no warning, unlike EvenOddReverseEvenWithSplit, where the user wrote the
  // key.
  EXPECT_FALSE(split.Says("is not read")) << split.out;
  // Split makes two documents in out/, which shows the run went through.
  EXPECT_EQ(2u, FilesIn(dir.file("out")));

  const std::string crept = dir.file("crept.pdf");
  // ShiftDir is written by the user, so the creep run must warn that it goes unread.
  Outcome creep = Kvhost("--params " +
                         File("creep.xml", ParamsXML("<B N='NewDoc'>0</B><A N='Shift'>Creep</A><A N='ShiftDir'>Left</A>"
                                                     "<F N='ShiftTo'>3</F><I N='CreepEvery'>4</I>")) +
                         " --command TrimAndShift --save " + crept + " " + in);
  EXPECT_EQ(0, creep.status) << creep.out;
  EXPECT_TRUE(creep.Says("ShiftDir is not read with Shift = Creep: it is ignored.")) << creep.out;
  // The replay gets its parameters from crept.pdf's history, not from the user. ShiftDir is in
  // that history but draws no warning.
  Outcome replay = Kvhost("--replay " + crept + " --save " + dir.file("again.pdf") + " " + Doc("other.pdf", 4));
  EXPECT_EQ(0, replay.status) << replay.out;
  EXPECT_FALSE(replay.Says("is not read")) << replay.out;
  // --history prints the recorded parameters of crept.pdf.
  Outcome history = Kvhost("--history " + crept);
  // The unread key is still recorded as it was given.
  EXPECT_TRUE(history.Says("<A N='ShiftDir'>Left</A>")) << history.out;
  // No marker of which keys the user wrote is stored, which is why a replay cannot warn about
  // them.
  EXPECT_FALSE(history.Says("Given")) << "what the user gave is not stored:\n" << history.out;
}

// ---- The reference's examples

struct Example {
  // The heading word of the section, used as the --command the example is for and as the name of
  // its XML file.
  std::string command;
  // The body of the section's xml code block, written as it stands to <command>.xml.
  std::string xml;
  // The single line of the sh block; it must start with "kvhost ".
  std::string line;
};

std::vector<Example> ReferenceExamples() {
  // The reference is read from the source tree at test time, so an edit to the doc is tested
  // without changing this file.
  const std::string text = kvtest::ReadWholeFile(std::string(KV_TEST_SOURCE_DIR) + "/docs/parameters.md");
  std::vector<Example> out;
  // A match is a "## Word" heading, then, lazily, text up to the first xml code block, whose body
  // is captured. That block must be followed by a blank line and an sh block of exactly one line.
  // Headings with characters outside \w do not match.
  static const std::regex section("## (\\w+)\\n[\\s\\S]*?```xml\\n([\\s\\S]*?)```\\n\\n```sh\\n([^\\n]*)\\n```");
  // sregex_iterator yields matches that do not overlap, in document order. Each becomes one
  // Example built from groups 1 to 3.
  for (std::sregex_iterator m(text.begin(), text.end(), section), end; m != end; ++m)
    out.push_back({(*m)[1].str(), (*m)[2].str(), (*m)[3].str()});
  return out;
}

// The command-line road: --set values go through the same checks as a
// file's, with the same words, and what is typed is read strictly: a value
// out of range or of the wrong kind, a word the key does not take, a key the
// command does not have or its mode does not read, and a rule that joins
// keys all stop kvhost before it runs anything (status 2). A file keeps its
// forgiving reading: an unknown key, a word with a fallback or a key its mode
// does not read warns and the run goes on; a refused value stops the run
// (status 1).
TEST_F(ParamsHost, TheCommandLineRoadIsChecked) {
  // One row per option set. The file road runs after it only when file is not empty, since some
  // mistakes, such as a misspelt word or a unit, exist only on a command line.
  struct Case {
    const char* command;
    std::string sets;  // the --set options
    std::string file;  // the same in a file, when a file can say it
    // The command-line status: 2 when kvhost stops before running anything, 1 when a run is
    // refused, and 0 when it goes on.
    int status;
    std::string says;
    // Left at -1, the file is expected to end with 0 when the line did and with 1 otherwise.
    // FitAcross=-1 gives 2 on the line and 1 from the file.
    int fileStatus = -1;    // the file's, when it differs: 0 or 1
    // Left empty, the file must say the same words as the line.
    std::string fileSays{};  // the file's words, when they differ
  };
  // A sheet and UseScale on as --set options, the line-road twin of the nup prefix in Cases().
  const std::string nup = "--set Page=612x792 --set UseScale=1 ";
  // Worked lengths: -10mm is -28.3465 pt, since 10 / 25.4 x 72 = 28.3465. 14400 pt is 5080 mm, and
  // the 612 x 792 pt page is 215.9 x 279.4 mm. In the Flatten case the option is "Flatten=" plus
  // 100000 x's, 100008 bytes. It is echoed as 32 x's and a cut mark, while the value is quoted as
  // 40 x's and a cut mark, each with its full length.
  const Case cases[] = {
      {"Nup", nup + "--set FitAcross=-1", kLetter + "<B N='UseScale'>1</B><I N='FitAcross'>-1</I>", 2,
       "FitAcross = -1 is refused: it must be a whole number from 0 to 100 columns."},
      {"Nup", nup + "--set LMgn=inf --set UseMgn=1", kLetter + "<B N='UseScale'>1</B><F N='LMgn'>inf</F>", 2,
       "LMgn=inf is refused: LMgn takes a length from 0 to 1440 pt; give one in that range.", 1,
       "LMgn = inf is refused: it must be a number from 0 to 1440 pt."},
      {"Nup", "--set Page=0x792", Sheet("0", "792"), 2,
       "Page:Width = 0 is refused: it must be a number from 1 to 14400 pt."},
      {"InsertBlanks", "--set Where=Bogus", "<A N='Where'>Bogus</A>", 2,
       "Where takes one of the words BeforeCur, AfterCur, AtStart, AtEnd, NewDoc, AfterNum, not \"Bogus\".", 1,
       "Where = Bogus is refused: the words it takes are BeforeCur, AfterCur, AtStart, AtEnd, NewDoc, AfterNum."},
      {"InsertBlanks", "--set Where=AtEdn", "", 2,
       "Where takes one of the words BeforeCur, AfterCur, AtStart, AtEnd, NewDoc, AfterNum, not \"AtEdn\"; did you "
       "mean AtEnd?"},
      {"Nup", nup + "--set DoScaling=ToFit --set FitAcross=0 --set FitDown=0",
       kLetter + "<B N='UseScale'>1</B><A N='DoScaling'>ToFit</A><I N='FitAcross'>0</I><I N='FitDown'>0</I>", 2,
       "FitAcross and FitDown are both 0", 1},
      {"Nup", nup + "--set SheetAlign=Middle", kLetter + "<B N='UseScale'>1</B><A N='SheetAlign'>Middle</A>", 2,
       "SheetAlign takes one of the words BL, BC, BR, TL, TC, TR, L, R, C, not \"Middle\"; did you mean C?", 0,
       "SheetAlign = Middle is not a word it takes (BL, BC, BR, TL, TC, TR, L, R, C): TL is used instead."},
      {"Nup", nup + "--set FitAcros=3", kLetter + "<B N='UseScale'>1</B><I N='FitAcros'>3</I>", 2,
       "FitAcros is not a parameter of Nup; did you mean FitAcross?", 0,
       "FitAcros is not a parameter of Nup: it is ignored; did you mean FitAcross? (docs/parameters.md lists the "
       "keys)"},
      {"Nup", nup + "--set Zoom=3", "", 2,
       "Zoom is not a parameter of Nup: docs/parameters.md lists the keys it takes."},
      {"Nup", nup + "--set CropMarks=1", kLetter + "<B N='UseScale'>1</B><B N='CropMarks'>1</B>", 2,
       "CropMarks is read only with UseMgn 1: add --set UseMgn=1, or leave CropMarks out.", 0,
       "CropMarks is not read with UseMgn = 0: it is ignored."},
      {"Nup", nup + "--set DoScaling=Fixed --set FitAcross=3", "", 2,
       "FitAcross is read only with UseScale 0 or with DoScaling ToFit: add --set UseScale=0 or --set "
       "DoScaling=ToFit, or leave FitAcross out."},
      // What only a command line can get wrong.
      {"Nup", nup + "--set FitDown=two", "", 2,
       "kvhost: --set FitDown=two: FitDown takes a whole number from 0 to 100 rows, not \"two\"."},
      {"TrimAndShift", "--set Trim=Smaller --set TrimBy=5px", "", 2,
       "kvhost: --set TrimBy=5px: TrimBy takes a length from 0 to 14400 pt, with a unit mm, cm, in or pt (without one, "
       "points), not \"5px\"."},
      {"Nup", "--set Page=A11", "", 2, "kvhost: --set Page=A11: Page takes a page size: a name ("},
      // A word read off the window's labels leads to the word it stands for;
      // a size name typed a letter wrong, to the nearest name.
      {"Nup", nup + "--set PageOrientation=Landscape", "", 2,
       "PageOrientation takes one of the words Tall, Wide, Best, not \"Landscape\"; did you mean Wide?"},
      {"InsertBlanks", "--set WhatSize=Custom --set Page=A5 --set PageOrientation=portrait", "", 2,
       "PageOrientation takes one of the words Tall, Wide, Best, not \"portrait\"; did you mean Tall?"},
      {"SimpleBooklet", "--set Sizing=A4", "", 2,
       "Sizing takes one of the words Sufficient, LetterWide, A4Wide, Custom, not \"A4\"; did you mean A4Wide?"},
      {"SimpleBooklet", "--set 'Sizing=US letter'", "", 2, "not \"US letter\"; did you mean LetterWide?"},
      {"Nup", "--set Page=A44", "", 2, "or 8.5x11in, not \"A44\"; did you mean A4?"},
      {"TrimAndShift", "--set Trim=Uniform --set FixedSize=A5 --set FixedSizeOrientation=Landscape", "", 2,
       "FixedSizeOrientation takes one of the words Tall, Wide, Best, not \"Landscape\"; did you mean Wide?"},
      {"EvenOddShuffle", "--set 'Action=odd pages first'", "", 2, "not \"odd pages first\"; did you mean OddsFirst?"},
      {"Shuffle", "--set Order=1 --set GroupSize=1 --set 'Type=saddle stitch'", "", 2,
       "not \"saddle stitch\"; did you mean SaddleStitch?"},
      {"EvenOddShuffle", "--set NewDoc=maybe", "", 2,
       "kvhost: --set NewDoc=maybe: NewDoc takes true or false (1 or 0, yes or no), not \"maybe\"."},
      // A length in points is held to its range as typed, on the line as in a file.
      {"TrimAndShift", "--set Shift=Fixed --set ShiftFrom=14400.0000001",
       "<A N='Shift'>Fixed</A><F N='ShiftFrom'>14400.0000001</F>", 2,
       "kvhost: --set ShiftFrom=14400.0000001: ShiftFrom=14400.0000001 is refused: ShiftFrom takes a length from "
       "-14400 to 14400 pt; give one in that range.",
       1, "ShiftFrom = 14400.0000001 is refused: it must be a number from -14400 to 14400 pt."},
      // A length is named as it was typed, with its range in the unit typed;
      // a file's is in points, as the file holds it.
      {"TrimAndShift", "--set Trim=Smaller --set TrimBy=-10mm", "<A N='Trim'>Smaller</A><F N='TrimBy'>-28.3465</F>", 2,
       "kvhost: --set TrimBy=-10mm: TrimBy=-10mm is refused: TrimBy takes a length from 0 to 5080 mm (0 to 14400 pt); "
       "give one in that range.\nkvhost: nothing was run\n",
       1, "TrimBy = -28.3465 is refused: it must be a number from 0 to 14400 pt."},
      // In range, yet more than the page: the run names the key given, as typed.
      {"TrimAndShift", "--set Trim=Smaller --set TrimEdge=Bottom --set TrimBy=700mm", "", 1,
       "Page 1 is 215.9 x 279.4 mm (612 x 792 pt): TrimBy=700mm trims all of it away, so nothing of the page would "
       "stay in view. Give a smaller TrimBy."},
      // A value pasted by mistake is quoted cut, with its length, each time it is said.
      {"Nup", nup + "--set Flatten=" + std::string(100000, 'x'), "", 2,
       "kvhost: --set Flatten=" + std::string(32, 'x') +
           "\xE2\x80\xA6 (100008 bytes in all): Flatten takes one of the words OnlyForms, ExceptForms, "
           "FormsAndFields, None, not \"" +
           std::string(40, 'x') + "\xE2\x80\xA6 (100000 bytes in all)\".\nkvhost: nothing was run\n"},
  };
  // Each case starts from a fresh input and an out/ folder that the previous case removed.
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the options of the case into every failure message from this round.
    SCOPED_TRACE(c.sets);
    const std::string in = Doc("in.pdf", 4);
    const std::string before = kvtest::ReadWholeFile(in);
    const std::string out = OutDir();
    // Only --set options give the parameters here; no file is passed on the line road.
    Outcome r = Kvhost(c.sets + " --command " + c.command + " --save-all " + out + " " + in);
    EXPECT_EQ(c.status, r.status) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << r.out;
    EXPECT_EQ(before, kvtest::ReadWholeFile(in));
    // Any refusal, whether status 1 or 2, must leave out/ empty.
    if (c.status != 0) {
      EXPECT_EQ(0u, FilesIn(out)) << r.out;
    }
    if (c.status == 2) {
      // rfind with position 0 only checks whether the output starts with "kvhost: --". The
      // complaint about the option must come first, before anything else is printed.
      EXPECT_EQ(0u, r.out.rfind("kvhost: --", 0)) << "said before anything ran: " << r.out;
      // Status 2 also requires the closing line that says nothing was run.
      EXPECT_TRUE(r.Says("kvhost: nothing was run\n")) << r.out;
    }
    // out/ is cleared so the next case's FilesIn counts only its own output.
    std::filesystem::remove_all(out);
    // Cases with an empty file test only the command line.
    if (c.file.empty()) continue;
    // The file road is run without --save-all. It checks the status and the words only.
    Outcome file = Kvhost("--params " + File("p.xml", ParamsXML(c.file)) + " --command " + c.command + " " + in);
    // Picks the expected status of the file: fileStatus when set, else 0 if the line ran, else 1.
    // For SheetAlign=Middle, for example, the line gives 2 and the file gives 0 with a warning.
    EXPECT_EQ(c.fileStatus >= 0 ? c.fileStatus : c.status == 0 ? 0 : 1, file.status) << file.out;
    // Uses fileSays when set, else the line's words, so shared messages are written once.
    EXPECT_TRUE(file.Says(c.fileSays.empty() ? c.says : c.fileSays)) << "the file's words: " << file.out;
  }
}

// What --set gives is what the history records, as a file's values would
// be: each over the file's, with its kind, a length in points, a part of a
// page size beside the file's other part.
TEST_F(ParamsHost, TheCommandLineRoadIsRecordedAsAFileWouldBe) {
  const std::string in = Doc("in.pdf", 4);
  const std::string saved = dir.file("saved.pdf");
  // The file gives a Letter sheet, UseScale on, and FitAcross and FitDown of 2.
  const std::string p = File("p.xml", ParamsXML(kLetter + "<B N='UseScale'>1</B><I N='FitAcross'>2</I><I N='FitDown'>2</I>"));
  // --set overrides the file, and a later --set of the same key overrides an earlier one, so
  // FitAcross ends at 3. yes becomes <B> 1. 1in becomes 72 pt. '5mm 10mm' becomes 14.1732 28.3465
  // pt. 11in and 8in become 792 and 576 pt inside Page, beside the file's Type.
  Outcome r = Kvhost("--params " + p + " --set FitAcross=1 --set=UseMgn=yes --set LMgn=1in --set HSpace='5mm 10mm' "
                     "--set Page:Height=11in --set Page:Width=8in --set FitAcross=3 --command Nup --save " + saved + " " + in);
  ASSERT_EQ(0, r.status) << r.out;
  // With --quiet, a clean run prints nothing at all, so any warning would fail this check.
  EXPECT_EQ("", r.out);
  // The history stored in saved.pdf is read back and must hold each converted value below.
  Outcome history = Kvhost("--history " + saved);
  ASSERT_EQ(0, history.status) << history.out;
  for (const char* recorded : {"<I N='FitAcross'>3</I>", "<I N='FitDown'>2</I>", "<B N='UseMgn'>1</B>",
                               "<F N='LMgn'>72.0000</F>", "<S N='HSpace'>14.1732 28.3465 </S>",
                               "<F N='Height'>792.0000</F>", "<F N='Width'>576.0000</F>", "<A N='Type'>Blank</A>"})
    EXPECT_TRUE(history.Says(recorded)) << recorded << "\n" << history.out;
  // Given parameters, as a file's: nothing of them is remembered.
  EXPECT_EQ(std::string::npos, kvtest::ReadWholeFile(dir.file("Korvel/kv3.xml")).find("LMgn"));
}

// Each command's parameter file in docs/parameters.md runs with the command
// line given beside it, and makes a clean PDF.
TEST_F(ParamsHost, TheReferencesExamplesRunAsWritten) {
  const std::vector<Example> examples = ReferenceExamples();
  // One example per command, matching the nine commands of the table in Cases().
  EXPECT_EQ(9u, examples.size());
  for (const Example& e : examples) {
    SCOPED_TRACE(e.command);
    // The previous example's outputs are removed so they are not counted as this one's.
    std::filesystem::remove_all(dir.file("out"));
    std::filesystem::remove(dir.file("out.pdf"));
    // Written as <command>.xml, the name the example line is expected to use for its parameter
    // file.
    File((e.command + ".xml").c_str(), e.xml);
    // in.pdf is rewritten for each example, in case the previous one changed it.
    Doc("in.pdf", 4);
    // The line must start with "kvhost " so the built binary can be run in its place.
    ASSERT_EQ(0u, e.line.rfind("kvhost ", 0)) << e.line;
    // Drops the 7 characters of "kvhost " and keeps the example's own arguments.
    std::string args = e.line.substr(7);
    // An example that saves all into out needs the folder to exist first.
    if (args.find("--save-all out") != std::string::npos) OutDir();
    // The cd makes the relative names in the example, such as in.pdf and <command>.xml, resolve
    // inside the temp folder.
    Outcome r = Shell("cd " + dir.path() + " && " + KV_TEST_BUILD_DIR + "/kvhost --quiet --static-id --prefs " +
                      dir.path() + " " + args);
    ASSERT_EQ(0, r.status) << e.line << "\n" << r.out;
    // An example as written must run without a single warning.
    EXPECT_FALSE(r.Says("warning")) << r.out;
    std::vector<std::string> made;
    // Outputs are collected from out/ and out.pdf, since an example may save either way.
    if (std::filesystem::exists(dir.file("out")))
      for (auto& entry : std::filesystem::directory_iterator(dir.file("out"))) made.push_back(entry.path());
    if (std::filesystem::exists(dir.file("out.pdf"))) made.push_back(dir.file("out.pdf"));
    // Every example must produce at least one file.
    ASSERT_FALSE(made.empty()) << e.line;
    // qpdf --check must pass on each output. The path is single-quoted for the shell.
    for (const std::string& pdf : made) EXPECT_EQ(0, Shell("qpdf --check '" + pdf + "'").status) << pdf;
  }
}

}  // namespace

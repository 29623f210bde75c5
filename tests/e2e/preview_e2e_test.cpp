// kvhost --preview: what it writes is the first sheets of the result the
// same line saves without it: the count it says and the page count, the
// sheet sizes, the text and the pixels (pdfinfo, pdftotext, pdftoppm) of
// each sheet, over a table of impositions; the input stays as it was. Values
// the command refuses are said in the command's words, with no file and a
// failing status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

// Reads in binary mode so PDF and PGM bytes come back unchanged; a file that cannot be opened
// gives an empty string, so a missing input or render compares unequal to any real content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns -1 when pdfinfo prints no "Pages:" line, as for a missing file, so a preview that was
// never written cannot match a saved result's positive count.
int Pages(const std::string& pdf) {
  Outcome info = Shell("pdfinfo '" + pdf + "'");
  std::smatch m;
  static const std::regex pages("Pages: +(\\d+)");
  return std::regex_search(info.out, m, pages) ? std::atoi(m[1].str().c_str()) : -1;
}

// The range 1 to 100000 makes pdfinfo print one "Page N size" line per page; each size is kept as
// pdfinfo writes it (e.g. "612 x 792") in page order and compared as text, not as numbers.
std::vector<std::string> Sizes(const std::string& pdf) {
  std::vector<std::string> sizes;
  Outcome info = Shell("pdfinfo -f 1 -l 100000 '" + pdf + "'");
  static const std::regex size("Page +\\d+ size: +([0-9.]+ x [0-9.]+) pts");
  for (std::sregex_iterator m(info.out.begin(), info.out.end(), size), end; m != end; ++m)
    sizes.push_back((*m)[1].str());
  return sizes;
}

// With -layout, text placed differently on the sheet comes out differently; "-" sends the text to
// standard output, which becomes the result.
std::string PageText(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  return Shell("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' -").out;
}

// The page drawn in grey at 36 dpi, as a PGM's pixels with its size.
struct SPixels {
  int width = 0, height = 0;
  std::string grey;
};
// With -singlefile, pdftoppm writes exactly out + ".pgm" with no page suffix, so each call
// overwrites the same file. The tool's status is not checked: a failed render leaves the header
// unmatched, and the result has size 0 and no pixels.
SPixels Render(const std::string& pdf, int page, const std::string& out) {
  const std::string p = std::to_string(page);
  Shell("pdftoppm -r 36 -gray -f " + p + " -l " + p + " -singlefile '" + pdf + "' '" + out + "'");
  const std::string bytes = ReadAll(out + ".pgm");
  SPixels px;
  // "P5\n<w> <h>\n255\n" and the pixels.
  static const std::regex header("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s");
  std::smatch m;
  if (!std::regex_search(bytes, m, header)) return px;
  px.width = std::atoi(m[1].str().c_str());
  px.height = std::atoi(m[2].str().c_str());
  // The pixels start right after the one whitespace byte that follows 255, so the match length is
  // the header size: "P5\n10 20\n255\n" is 3 + 6 + 4 = 13 bytes, and the pixels begin at byte 13.
  px.grey = bytes.substr((size_t)m.length(0));
  return px;
}

// Pixels that differ by more than anti-aliasing could make them, out of all.
double Differing(const SPixels& a, const SPixels& b) {
  // Unequal sizes or an empty render count as entirely different (1), so a failed render can never
  // pass the test's 0.002 bound.
  if (a.grey.size() != b.grey.size() || a.grey.empty()) return 1;
  size_t off = 0;
  for (size_t i = 0; i < a.grey.size(); ++i)
    if (std::abs((int)(unsigned char)a.grey[i] - (int)(unsigned char)b.grey[i]) > 48) ++off;
  // The result is a fraction of all pixels: 3 changed out of 1000 gives 0.003, which is above the
  // bound used in the test.
  return (double)off / (double)a.grey.size();
}

struct Case {
  const char* name;
  int pages;
  std::string line;  // the steps before --preview or --save
  // When this is 0, no --preview-sheets is passed and the expected count falls back to 2.
  int sheets;        // --preview-sheets, 0: the default
};

// FitAcross is left out so each case adds its own; the trailing space lets the command text follow
// directly.
const char* const kNupGrid =
    "--set Page=Letter --set PageOrientation=Wide --set UseScale=1 --set DoScaling=ToFit --set FitDown=1 ";
const char* const kFourUp =
    "--set Page=A4 --set PageOrientation=Tall --set UseScale=1 --set DoScaling=ToFit --set FitAcross=2 "
    "--set FitDown=2 --set UseMgn=1 --set LMgn=20mm --set RMgn=8mm --set TMgn=15mm --set BMgn=5mm "
    "--set HSpace=6mm --set VSpace=4mm --set CropMarks=1 --set SheetAlign=C ";

// Built once and returned by reference, so every call sees the same table.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"2-up", 9, std::string(kNupGrid) + "--set FitAcross=2 --command Nup", 0},
      {"4-up with marks and margins", 11, std::string(kFourUp) + "--command Nup", 3},
      {"mirrored backs", 13,
       std::string(kFourUp) + "--set EvenMirrorHorizontal=1 --set EvenMirrorVertical=1 --command Nup", 2},
      {"saddle booklet", 10, "--set Paginate=Single --set Sizing=A4Wide --command SimpleBooklet", 4},
      {"signatures", 13,
       "--set Paginate=Multiple --set PagesPerSig=8 --set Backs=AfterReverse --set CropMarks=1 --command SimpleBooklet",
       3},
      {"cut stacks", 9, "--set Paginate=CutStacks --set Sizing=LetterWide --command SimpleBooklet", 3},
      {"centre pages", 6,
       "--set Paginate=Single --set Sizing=LetterWide --set Margin=24 --set Align=CentrePages "
       "--command SimpleBooklet",
       2},
      {"centre spine", 6,
       "--set Paginate=Single --set Sizing=LetterWide --set Margin=24 --set Align=CentreSpine "
       "--command SimpleBooklet",
       2},
      {"bottom left", 6,
       "--set Paginate=Single --set Sizing=LetterWide --set Margin=24 --set Align=BottomLeft "
       "--command SimpleBooklet",
       2},
      {"creep", 8, "--set Shift=Creep --set ShiftFrom=0 --set ShiftTo=-1mm --set CreepEvery=8 --command TrimAndShift",
       3},
      {"trim", 5,
       "--set Trim=Smaller --set TrimEdge=Bottom --set TrimBy=10mm --set Shift=Fixed --set ShiftDir=Right "
       "--set ShiftFrom=5mm --command TrimAndShift",
       2},
      {"insert", 5, "--set Where=AtStart --set Count=2 --command InsertBlanks", 3},
      {"join", 5, "--page 2 --command Join2Pages", 3},
      {"shuffle with turns", 8, "--set 'Order=2> 1*' --set GroupSize=2 --command Shuffle", 4},
      {"a trim, then a booklet", 8,
       "--set Trim=Smaller --set TrimEdge=Bottom --set TrimBy=10mm --command TrimAndShift --set Paginate=Single "
       "--command SimpleBooklet",
       2},
  };
  return cases;
}

class Preview : public ::testing::Test {
 protected:
  // The prefs folder lives in this fixture's temp dir, and args are appended after these fixed
  // options.
  Outcome Kvhost(const std::string& args) {
    return Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs '" + dir.path() + "/prefs' " +
                 args);
  }
  // The file is named by page count, so cases with equal counts overwrite the same input.
  std::string Input(int pages) {
    const std::string path = dir.file("in" + std::to_string(pages) + ".pdf");
    kvfix::WriteSimple(path, pages);
    return path;
  }
  kvtest::TempDir dir;
};

TEST_F(Preview, WritesTheFirstSheetsOfTheSavedResult) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string in = Input(c.pages);
    const std::string before = ReadAll(in);
    const std::string full = dir.file("full.pdf"), sheets = dir.file("sheets.pdf");
    // Removes any earlier case's preview, so a leftover file cannot satisfy this case's checks.
    std::filesystem::remove(sheets);
    Outcome saved = Kvhost(c.line + " --save '" + full + "' '" + in + "'");
    ASSERT_EQ(0, saved.status) << saved.out;
    const std::string count = c.sheets ? " --preview-sheets " + std::to_string(c.sheets) : "";
    Outcome shown = Kvhost(c.line + " --preview '" + sheets + "'" + count + " '" + in + "'");
    ASSERT_EQ(0, shown.status) << shown.out;
    EXPECT_EQ(before, ReadAll(in)) << "the input is left as it was";

    const int n = Pages(full);
    // The preview holds at most the requested count, and at most the saved total: 12 saved with
    // the default gives 2, and 3 saved with 4 requested gives 3.
    const int want = std::min(n, c.sheets ? c.sheets : 2);
    ASSERT_EQ(want, Pages(sheets));
    // "sheets.pdf: sheets 1-2 of 12 ...": the count is the saved result's.
    std::smatch m;
    // Matches both "sheets 1-3 of 4" and "sheet 1 of 4"; when group 1 does not match, the count
    // shown is 1.
    static const std::regex said(": sheets? 1(?:-(\\d+))? of (\\d+)");
    ASSERT_TRUE(std::regex_search(shown.out, m, said)) << shown.out;
    EXPECT_EQ(n, std::atoi(m[2].str().c_str()));
    EXPECT_EQ(want, m[1].matched ? std::atoi(m[1].str().c_str()) : 1);
    // qpdf --check exits 0 only when it finds no structural errors in the preview.
    EXPECT_EQ(0, Shell("qpdf --check '" + sheets + "' >/dev/null").status);

    std::vector<std::string> fullSizes = Sizes(full);
    // Keeps only the first want sizes; if pdfinfo listed fewer, the padding is empty strings and
    // the comparison fails.
    fullSizes.resize((size_t)want);
    EXPECT_EQ(fullSizes, Sizes(sheets));
    for (int p = 1; p <= want; ++p) {
      SCOPED_TRACE("sheet " + std::to_string(p));
      EXPECT_EQ(PageText(full, p), PageText(sheets, p));
      // Both renders reuse fixed names, so each sheet overwrites the previous sheet's images.
      const SPixels a = Render(full, p, dir.file("full-px")), b = Render(sheets, p, dir.file("sheets-px"));
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_LE(Differing(a, b), 0.002) << "more pixels differ than anti-aliasing explains";
    }
  }
}

// Fronts and backs are named as the sheets are printed.
TEST_F(Preview, SaysWhichSheetIsAFrontAndWhichABack) {
  const std::string in = Input(8);
  Outcome booklet = Kvhost("--set Paginate=Single --command SimpleBooklet --preview '" + dir.file("b.pdf") +
                           "' --preview-sheets 3 '" + in + "'");
  EXPECT_EQ(0, booklet.status) << booklet.out;
  // Eight pages as a single booklet make 4 sheets; the three previewed are named front, back,
  // front in print order.
  EXPECT_TRUE(booklet.Says("b.pdf: sheets 1-3 of 4 (front, back, front)")) << booklet.out;
  Outcome nup = Kvhost(std::string(kNupGrid) + "--set FitAcross=2 --command Nup --preview '" + dir.file("n.pdf") +
                       "' --preview-sheets 1 '" + in + "'");
  EXPECT_EQ(0, nup.status) << nup.out;
  // The newline after the count checks that no front/back list follows for an n-up.
  EXPECT_TRUE(nup.Says("n.pdf: sheet 1 of 4\n")) << nup.out;
}

// A refusal is the command's own words, as the saving run says them; no
// file is written and the status is never 0.
TEST_F(Preview, ARefusalIsTheCommandsWordsAndWritesNothing) {
  struct Refused {
    const char* name;
    int pages;
    const char* line;
    int status;
  };
  // The status here is what the preview must return; the saving run only has to fail with a
  // nonzero status.
  const Refused refused[] = {
      {"a margin that eats the sheet", 4, "--set Sizing=LetterWide --set Margin=1000 --command SimpleBooklet", 1},
      {"joining the last page", 3, "--page last --command Join2Pages", 1},
      {"a value out of its range", 4, "--set Margin=5000 --command SimpleBooklet", 2},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string in = Input(r.pages);
    const std::string sheets = dir.file("refused.pdf");
    Outcome run = Kvhost(std::string(r.line) + " --save '" + dir.file("full.pdf") + "' '" + in + "'");
    Outcome shown = Kvhost(std::string(r.line) + " --preview '" + sheets + "' '" + in + "'");
    EXPECT_EQ(r.status, shown.status) << shown.out;
    EXPECT_NE(0, run.status);
    EXPECT_FALSE(std::filesystem::exists(sheets));
    // The command's first line of complaint, word for word.
    const std::string said = run.out.substr(0, run.out.find('\n'));
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(shown.Says(said)) << shown.out << "\nthe run said: " << said;
  }
}

// A line that would save or change more than the sheets is refused before
// any step runs.
TEST_F(Preview, TakesNoStepThatSaves) {
  const std::string in = Input(4);
  // Each extra option is put on the same line as --preview; every one must be refused with status
  // 2 and a message naming --preview.
  for (const std::string& extra : {"--save '" + dir.file("x.pdf") + "'", "--save-all '" + dir.file("all") + "'",
                                   std::string("--menu KRVL:Velmora3:ReversePages")}) {
    SCOPED_TRACE(extra);
    Outcome r = Kvhost("--command ReversePageOrder " + extra + " --preview '" + dir.file("p.pdf") + "' '" + in + "'");
    EXPECT_EQ(2, r.status) << r.out;
    EXPECT_TRUE(r.Says("--preview")) << r.out;
  }
  // Refused with status 2: a preview with no command, a preview written onto its own input, a
  // sheet count without --preview, and a count of 0.
  Outcome none = Kvhost("--preview '" + dir.file("p.pdf") + "' '" + in + "'");
  EXPECT_EQ(2, none.status) << none.out;
  Outcome onto = Kvhost("--command ReversePageOrder --preview '" + in + "' '" + in + "'");
  EXPECT_EQ(2, onto.status) << onto.out;
  Outcome alone = Kvhost("--command ReversePageOrder --preview-sheets 3 '" + in + "'");
  EXPECT_EQ(2, alone.status) << alone.out;
  Outcome zero =
      Kvhost("--command ReversePageOrder --preview '" + dir.file("p.pdf") + "' --preview-sheets 0 '" + in + "'");
  EXPECT_EQ(2, zero.status) << zero.out;
  // All these runs target the same p.pdf, so this one check shows that none of the refused lines
  // wrote it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("p.pdf")));
}

}  // namespace

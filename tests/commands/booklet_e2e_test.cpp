// The booklet command run for real: kvhost loads the plug-in bundle, runs
// "SimpleBooklet" on a generated document with parameter cabinets, saves the
// results, and independent readers check them: qpdf --check for the file,
// pdfinfo for the sheets' count and size, pdftotext for which page sits on
// which half of every side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "foundation/CLocale.h"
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

// Zero stays in any field whose line pdfinfo did not print.
struct SheetInfo {
  int pages = 0;
  double width = 0, height = 0;
};

// Only the first "Page size" line is matched, so the size is that of the first sheet;
// CLocaleStrtod reads the decimal point the same way whatever the process locale is.
SheetInfo PdfInfo(const std::string& pdf) {
  SheetInfo info;
  Outcome r = Shell("pdfinfo '" + pdf + "'");
  std::smatch m;
  if (std::regex_search(r.out, m, std::regex(R"(Pages:\s+(\d+))"))) info.pages = std::stoi(m[1].str());
  if (std::regex_search(r.out, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) {
    info.width = CLocaleStrtod(m[1].str().c_str(), nullptr);
    info.height = CLocaleStrtod(m[2].str().c_str(), nullptr);
  }
  return info;
}

// "left,right" page numbers of every side ("-" for a blank half), read by
// poppler with word positions.
std::string SidesOf(const std::string& pdf, const SheetInfo& info) {
  std::string out;
  const std::regex word(
      R"re(<word xMin="([0-9.\-]+)" yMin="[0-9.\-]+" xMax="([0-9.\-]+)" yMax="[0-9.\-]+">([0-9]+)</word>)re");
  // One pdftotext run per sheet side, limited to that page with -f and -l, with -bbox so each word
  // comes with its box.
  for (int page = 1; page <= info.pages; ++page) {
    Outcome r =
        Shell("pdftotext -q -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
    std::string halves[2] = {"-", "-"};
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator(); ++it) {
      // A word's place is the middle of its box: on a 1224 pt sheet, a number centred at 300 goes
      // to the left half and one at 900 to the right; only all-digit words match, and a later
      // number on the same half replaces an earlier one.
      double x = (CLocaleStrtod((*it)[1].str().c_str(), nullptr) + CLocaleStrtod((*it)[2].str().c_str(), nullptr)) / 2;
      halves[x < info.width / 2 ? 0 : 1] = (*it)[3].str();
    }
    // Sides are joined by single spaces, as in "1,2 3,4".
    out += (out.empty() ? "" : " ") + halves[0] + "," + halves[1];
  }
  return out;
}

class BookletHost : public ::testing::Test {
 protected:
  // Every run in a test gets the same --prefs folder inside its own temp dir, so later runs in one
  // test see what earlier ones stored there, and tests do not share it.
  Outcome Kvhost(const std::string& args) {
    return Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.path() + " " + args);
  }
  // Writes the cabinet as XML into the temp dir and destroys it, so the caller must not touch the
  // cabinet afterwards; the file's path is returned for --params or --answers.
  std::string Params(const char* name, SKCab* cab) {
    std::string path = dir.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string xml = CabXML(cab);
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    KCabDestroy(cab);
    return path;
  }
  // A fresh ten-page source for each test.
  void SetUp() override {
    source = dir.file("ten.pdf");
    kvfix::WriteSimple(source, 10);
  }
  // qpdf --check must exit with status 0 for the saved file.
  void ExpectClean(const std::string& pdf) {
    Outcome check = Shell("qpdf --check '" + pdf + "'");
    EXPECT_EQ(0, check.status) << check.out;
  }
  kvtest::TempDir dir;
  std::string source;
};

// NewDoc is always on here; a test that wants the booklet made in place sets it back to 0.
SKCab* BookletParams(const char* paginate, const char* backs) {
  SKCab* cab = KCabNewInner();
  KCabPutAtom(cab, "Paginate", ASAtomFromString(paginate));
  KCabPutAtom(cab, "Backs", ASAtomFromString(backs));
  KCabPutBool(cab, "NewDoc", 1);
  return cab;
}

// With the defaults, pages go two by two in order: ten pages give five sides, each 1224 x 792,
// twice 612 wide.
TEST_F(BookletHost, TheDefaultBookletPutsConsecutivePagesSideBySide) {
  std::string out = dir.file("consec.pdf");
  Outcome r = Kvhost(source + " --command SimpleBooklet --save " + out);
  ASSERT_EQ(0, r.status) << r.out;
  ExpectClean(out);
  SheetInfo info = PdfInfo(out);
  EXPECT_EQ(5, info.pages);
  EXPECT_DOUBLE_EQ(1224, info.width);
  EXPECT_DOUBLE_EQ(792, info.height);
  EXPECT_EQ("1,2 3,4 5,6 7,8 9,10", SidesOf(out, info));
}

// Ten pages are padded to twelve for one saddle-stitched section, so pages 11 and 12 are the
// blanks: the outer sheet carries 12,1 and 2,11, which read as "-,1" and "2,-".
TEST_F(BookletHost, SaddleStitchOfTenPagesPadsToTwelve) {
  std::string out = dir.file("saddle.pdf");
  Outcome r = Kvhost("--params " + Params("saddle.xml", BookletParams("Single", "Inline")) + " " + source +
                     " --command SimpleBooklet --save " + out);
  ASSERT_EQ(0, r.status) << r.out;
  ExpectClean(out);
  SheetInfo info = PdfInfo(out);
  EXPECT_EQ(6, info.pages);
  EXPECT_EQ("-,1 2,- 10,3 4,9 8,5 6,7", SidesOf(out, info));
}

// Eight-page signatures with blanks added: ten pages become 16, two signatures of four sides each,
// eight sides on a 792 x 612 sheet; the second signature holds only 9 and 10, so most of its
// halves are blank.
TEST_F(BookletHost, SignaturesOnLetterSheetsWithCropMarks) {
  SKCab* p = BookletParams("Multiple", "After");
  KCabPutInt(p, "PagesPerSig", 8);
  KCabPutBool(p, "AddBlanks", 1);
  KCabPutAtom(p, "Sizing", ASAtomFromString("LetterWide"));
  KCabPutDouble(p, "Margin", 18);
  KCabPutBool(p, "CropMarks", 1);
  std::string out = dir.file("sigs.pdf");
  Outcome r = Kvhost("--params " + Params("sigs.xml", p) + " " + source + " --command SimpleBooklet --save " + out);
  ASSERT_EQ(0, r.status) << r.out;
  ExpectClean(out);
  SheetInfo info = PdfInfo(out);
  EXPECT_EQ(8, info.pages) << "16 pages after padding";
  EXPECT_DOUBLE_EQ(792, info.width);
  EXPECT_DOUBLE_EQ(612, info.height);
  // All fronts first, then all backs.
  EXPECT_EQ("8,1 6,3 -,9 -,- 2,7 4,5 10,- -,-", SidesOf(out, info));
}

// With separate backs the results are two documents, saved by --save-all into the folder under
// these names. The backs run in reverse, from the inner sheet out: 6,7, then 4,9, then 2 with
// blank 11.
TEST_F(BookletHost, SeparateBacksAreSavedAsASecondDocument) {
  std::string folder = dir.file("all");
  std::filesystem::create_directory(folder);
  Outcome r = Kvhost("--params " + Params("sep.xml", BookletParams("Single", "SeparateReverse")) + " " + source +
                     " --command SimpleBooklet --save-all " + folder);
  ASSERT_EQ(0, r.status) << r.out;
  std::string fronts = folder + "/Booklet 1 (fronts).pdf", backs = folder + "/Booklet 1 (backs).pdf";
  ASSERT_TRUE(std::filesystem::exists(fronts)) << r.out;
  ASSERT_TRUE(std::filesystem::exists(backs)) << r.out;
  ExpectClean(fronts);
  ExpectClean(backs);
  EXPECT_EQ("-,1 10,3 8,5", SidesOf(fronts, PdfInfo(fronts)));
  EXPECT_EQ("6,7 4,9 2,-", SidesOf(backs, PdfInfo(backs)));
}

// In place, the source document itself becomes the booklet. Cut stacks pad to twelve and split the
// pages into two stacks, 1 to 6 and 7 to 12, placed side by side, so the fronts read 1,7, 3,9 and
// 5,11 with 11 blank.
TEST_F(BookletHost, InPlaceTheDocumentItselfBecomesTheBooklet) {
  SKCab* p = BookletParams("CutStacks", "Inline");
  KCabPutBool(p, "NewDoc", 0);
  std::string out = dir.file("stacks.pdf");
  Outcome r = Kvhost("--params " + Params("stacks.xml", p) + " " + source + " --command SimpleBooklet --save " + out);
  ASSERT_EQ(0, r.status) << r.out;
  ExpectClean(out);
  SheetInfo info = PdfInfo(out);
  EXPECT_EQ(6, info.pages);
  EXPECT_EQ("1,7 8,2 3,9 10,4 5,- -,6", SidesOf(out, info));
}

// A custom sheet with no size stored makes kvhost exit with status 1 and save nothing.
TEST_F(BookletHost, ACustomSheetWithoutASizeFailsTheStep) {
  SKCab* p = BookletParams("Single", "Inline");
  KCabPutAtom(p, "Sizing", ASAtomFromString("Custom"));
  std::string out = dir.file("custom.pdf");
  Outcome r = Kvhost("--params " + Params("custom.xml", p) + " " + source + " --command SimpleBooklet --save " + out);
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace

namespace {

TEST_F(BookletHost, TheMenuRunsTheWizardWithAnswersAndRemembersThem) {
  // One answer cabinet per page, by title.
  SKCab* answers = KCabNewInner();
  // Each page's answers go in a cabinet of their own, stored under that page's title.
  SKCab* sheet = KCabNewInner();
  KCabPutAtom(sheet, "Sizing", ASAtomFromString("LetterWide"));
  KCabPutCab(answers, "Booklet - Sheet Size", sheet);
  SKCab* binding = KCabNewInner();
  KCabPutAtom(binding, "Paginate", ASAtomFromString("Single"));
  KCabPutCab(answers, "Booklet - Binding", binding);
  std::string out = dir.file("menu.pdf");
  // The wizard runs from the menu item on the answers file, with no parameters file given.
  Outcome r = Kvhost("--answers " + Params("answers.xml", answers) + " " + source +
                     " --menu KRVL:Velmora3:Booklet --save " + out);
  ASSERT_EQ(0, r.status) << r.out;
  ExpectClean(out);
  SheetInfo info = PdfInfo(out);
  EXPECT_EQ(6, info.pages);
  EXPECT_DOUBLE_EQ(792, info.width);
  EXPECT_DOUBLE_EQ(612, info.height);
  // Letter pages on a 792 x 612 sheet, saddle-stitched, give the same order as the saddle-stitch
  // test above.
  EXPECT_EQ("-,1 2,- 10,3 4,9 8,5 6,7", SidesOf(out, info));

  // The command by key now runs on the remembered answers.
  std::string again = dir.file("again.pdf");
  // No --params or --answers here: the same order coming out shows the menu run's answers were
  // stored in the shared prefs folder.
  Outcome remembered = Kvhost(source + " --command SimpleBooklet --save " + again);
  ASSERT_EQ(0, remembered.status) << remembered.out;
  EXPECT_EQ("-,1 2,- 10,3 4,9 8,5 6,7", SidesOf(again, PdfInfo(again)));
}

// Mixed page sizes on a sheet of a fixed size where one page alone sets the
// scale of all: said in a note naming the page, the scale and the scale the
// pages would get with it turned, silenced by --quiet with the same bytes
// saved; pages of one size say nothing.
TEST_F(BookletHost, OnePageThatSetsTheScaleOfAllIsSaidInANote) {
  // Eight A5 sample pages; qpdf then turns page 3 by 90 degrees into a second file, so one page
  // lies across the others.
  ASSERT_EQ(0, Kvhost("--set Count=8 --set UseSize=A5 --command CreateSample --save " + dir.file("a5.pdf")).status);
  ASSERT_EQ(0, Shell("qpdf " + dir.file("a5.pdf") + " --rotate=+90:3 " + dir.file("turned.pdf")).status);
  struct Case {
    const char* in;
    const char* says;  // null: no note
  };
  // On an A4 sheet turned wide, each half is about 420.9 pt wide, so the turned page, 595.28 pt
  // wide, must shrink to 420.9 / 595.28, about 70.7 %; unturned, at 419.53 pt wide, it would fit
  // at 100 %.
  const Case cases[] = {
      {"turned.pdf",
       "Page 3 (595.28 x 419.53 pt) is larger than the others for its half of the sheet and sets the scale of every "
       "page of the booklet: 70.7 %. Turned first to match the others (for instance with a Shuffle turn mark), it "
       "would let the pages be placed at 100 %."},
      {"a5.pdf", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string host = std::string(KV_TEST_BUILD_DIR) + "/kvhost --static-id --prefs " + dir.path() + " ";
    const std::string job = "--set Paginate=Single --set Sizing=A4Wide --command SimpleBooklet --save ";
    // The lambda builds a command line from the quiet flag, put before the job, and the output
    // path, put after --save, with the input file last; the two output paths go to the two runs.
    Outcome said = kvtest::SaidAndQuiet(
        [&](const std::string& quiet, const std::string& saved) {
          return host + quiet + job + saved + " " + dir.file(c.in);
        },
        dir.file("said.pdf"), dir.file("quiet.pdf"));
    // The note must carry the "note [" prefix as well as the text; the file of one page size must
    // not mention the scale at all.
    if (c.says)
      EXPECT_TRUE(said.Says("note [") && said.Says(c.says)) << said.out;
    else
      EXPECT_FALSE(said.Says("sets the scale")) << said.out;
  }
}

}  // namespace

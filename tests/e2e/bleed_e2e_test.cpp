// Pages printed with bleed, imposed with the bleed used and ignored, by the
// parameter, by the bleed question's answer and, for a join, by the
// preference: the box that sets the scale is the box placed, so the sheets
// are the ones asked for, as many as the layout needs, and no page is called
// larger than its sheet; a joined page is the two boxes placed side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

struct BleedCase {
  const char* name;
  const char* args;  // the command and its parameters, without BleedMode
  const char* mode;
  int sheets;
  const char* size;  // pdfinfo's page size of every sheet
  const char* answer = nullptr;  // the bleed question's answer, for BleedMode Prompt
};

void PrintTo(const BleedCase& c, std::ostream* os) { *os << c.name; }

class BleedModes : public ::testing::TestWithParam<BleedCase> {
 protected:
  kvtest::TempDir dir;
};

std::string Info(const std::string& pdf, const std::string& field) {
  Outcome r = Shell("pdfinfo -f 1 -l 99 " + pdf);
  std::string all;
  std::regex line(field + ":\\s*([^\\n]*)");
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), line), end; i != end; ++i) all += (*i)[1].str() + "|";
  return all;
}

TEST_P(BleedModes, TheBoxThatSetsTheScaleIsTheBoxPlaced) {
  const BleedCase& c = GetParam();
  const std::string in = dir.file("bleed.pdf"), out = dir.file("out.pdf");
  kvfix::WriteA5WithBleed(in, 8);
  std::string answers;
  if (c.answer) {
    answers = " --answers " + dir.file("answers.xml");
    kvtest::WriteWholeFile(dir.file("answers.xml"),
                           "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n<DICT N='0'><ITEMS>\n"
                           "<A N='BleedMode'>" +
                               std::string(c.answer) + "</A>\n</ITEMS></DICT>\n</ITEMS>\n</RUVURAZAR>\n");
  }
  // Not quiet: a page larger than its sheet would be warned about.
  Outcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --static-id --prefs " + dir.path() + answers +
                    " --set BleedMode=" + c.mode + " " + c.args + " --save " + out + " " + in);
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(r.Says("larger than")) << r.out;
  EXPECT_EQ(0, Shell("qpdf --check " + out).status);
  EXPECT_EQ(std::to_string(c.sheets) + "|", Info(out, "Pages"));
  std::string sizes;
  for (int i = 0; i < c.sheets; ++i) sizes += std::string(c.size) + "|";
  EXPECT_EQ(sizes, std::regex_replace(Info(out, "Page +[0-9]+ size"), std::regex(" pts[^|]*"), "")) << r.out;
  // Every page is on a sheet.
  Outcome text = Shell("pdftotext " + out + " -");
  for (int p = 1; p <= 8; ++p) EXPECT_TRUE(text.Says("Page " + std::to_string(p))) << p << text.out;
}

const char* const kNup =
    "--set Page=A4 --set PageOrientation=Wide --set UseScale=1 --set DoScaling=ToFit --set FitAcross=2 "
    "--set FitDown=1 --command Nup";
const char* const kBooklet = "--set Paginate=Single --set Sizing=A4Wide --command SimpleBooklet";
const char* const kFullSizeBooklet =
    "--set Paginate=Single --set Sizing=Custom --set Page=A3 --set PageOrientation=Wide --set NoScale=1 "
    "--command SimpleBooklet";

INSTANTIATE_TEST_SUITE_P(
    Runs, BleedModes,
    ::testing::Values(BleedCase{"NupUse", kNup, "Use", 4, "841.89 x 595.276"},
                      BleedCase{"NupIgnore", kNup, "Ignore", 4, "841.89 x 595.276"},
                      BleedCase{"NupPrompt", kNup, "Prompt", 4, "841.89 x 595.276"},
                      BleedCase{"NupPromptAnsweredIgnore", kNup, "Prompt", 4, "841.89 x 595.276", "Ignore"},
                      BleedCase{"BookletUse", kBooklet, "Use", 4, "841.89 x 595.276"},
                      BleedCase{"BookletIgnore", kBooklet, "Ignore", 4, "841.89 x 595.276"},
                      BleedCase{"BookletPromptAnsweredIgnore", kBooklet, "Prompt", 4, "841.89 x 595.276", "Ignore"},
                      BleedCase{"FullSizeBookletUse", kFullSizeBooklet, "Use", 4, "1190.55 x 841.89"},
                      BleedCase{"FullSizeBookletIgnore", kFullSizeBooklet, "Ignore", 4, "1190.55 x 841.89"},
                      BleedCase{"FullSizeBookletPromptAnsweredIgnore", kFullSizeBooklet, "Prompt", 4,
                                "1190.55 x 841.89", "Ignore"}),
    [](const ::testing::TestParamInfo<BleedCase>& info) { return std::string(info.param.name); });

// A join takes the bleed mode of the preferences (Prompt asks, and kvhost
// takes the question's default answer, Use).
struct JoinCase {
  const char* mode;
  double width, height;  // of the joined page
  double second;         // where the second page's "Page" starts, from the left
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.mode; }

class JoinBleed : public ::testing::TestWithParam<JoinCase> {
 protected:
  kvtest::TempDir dir;
};

TEST_P(JoinBleed, TheJoinedPageIsTheTwoPlacedBoxesSideBySide) {
  const JoinCase& c = GetParam();
  const std::string in = dir.file("bleed.pdf"), out = dir.file("out.pdf");
  kvfix::WriteA5WithBleed(in, 8);
  std::filesystem::create_directories(dir.file("prefs/Korvel"));
  kvtest::WriteWholeFile(dir.file("prefs/Korvel/kv3.xml"),
                         "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n<DICT N='Last'><ITEMS>\n"
                         "<DICT N='General'><ITEMS>\n<A N='BleedMode'>" +
                             std::string(c.mode) + "</A>\n</ITEMS></DICT>\n</ITEMS></DICT>\n</ITEMS>\n</RUVURAZAR>\n");
  Outcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.file("prefs") +
                    " --page 1 --command Join2Pages --save " + out + " " + in);
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ(0, Shell("qpdf --check " + out).status);
  EXPECT_EQ("7|", Info(out, "Pages"));
  const std::regex number("[0-9.]+");
  auto numbers = [&](const std::string& text) {
    std::vector<double> all;
    for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i)
      all.push_back(std::stod(i->str()));
    return all;
  };
  const std::vector<double> size = numbers(Info(out, "Page +1 size"));
  ASSERT_LE(2u, size.size());
  EXPECT_NEAR(c.width, size[0], 0.02);
  EXPECT_NEAR(c.height, size[1], 0.02);
  // The second page's text: its own place (20 pt from its visible left
  // edge) moved right by the first page's box, less its bleed when the trim
  // is placed.
  const std::string words = Shell("pdftotext -f 1 -l 1 -bbox " + out + " - | grep -o 'xMin=\"[0-9.]*\"'").out;
  const std::vector<double> xs = numbers(words);
  ASSERT_EQ(4u, xs.size()) << words;  // "Page 1" and "Page 2"
  EXPECT_NEAR(c.second, xs[2], 0.05) << words;
}

// A5 with 8.504 pt of bleed: trims of 419.528 x 595.276, visible pages of
// 436.536 x 612.284.
INSTANTIATE_TEST_SUITE_P(Modes, JoinBleed,
                         ::testing::Values(JoinCase{"Use", 839.056, 595.276, 419.528 + 20 - 8.504},
                                           JoinCase{"Ignore", 873.072, 612.284, 436.536 + 20},
                                           JoinCase{"Prompt", 839.056, 595.276, 419.528 + 20 - 8.504}),
                         [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.mode); });

}  // namespace

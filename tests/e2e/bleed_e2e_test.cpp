// Pages printed with bleed, imposed with the bleed used and ignored: the box
// that sets the scale is the box placed, so the sheets are the ones asked
// for, as many as the layout needs, and no page is called larger than its
// sheet. (The join, which takes the preference, is tested in the engine.)
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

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
  // Not quiet: a page larger than its sheet would be warned about.
  Outcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --static-id --prefs " + dir.path() +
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
                      BleedCase{"BookletUse", kBooklet, "Use", 4, "841.89 x 595.276"},
                      BleedCase{"BookletIgnore", kBooklet, "Ignore", 4, "841.89 x 595.276"},
                      BleedCase{"FullSizeBookletUse", kFullSizeBooklet, "Use", 4, "1190.55 x 841.89"},
                      BleedCase{"FullSizeBookletIgnore", kFullSizeBooklet, "Ignore", 4, "1190.55 x 841.89"}),
    [](const ::testing::TestParamInfo<BleedCase>& info) { return std::string(info.param.name); });

}  // namespace

// A shift or creep that moves a page's content past its binding edge says
// which pages lose how much, in the unit the amount was typed in, in one
// line; the run still does what was asked (status 0, the same file with or
// without the line), and --quiet leaves the line out.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "fixtures/BindingFixtures.h"
#include "support/QuietRun.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using Outcome = kvtest::ShellOutcome;

class BindingEdge : public ::testing::Test {
 protected:
  void SetUp() override { kvfix::WriteBindingEdge(dir.file("in.pdf"), 8); }
  Outcome Kvhost(const std::string& args, const char* quiet) {
    return kvtest::Shell("cd " + dir.path() + " && " KV_TEST_BUILD_DIR "/kvhost --static-id " + quiet +
                         " --prefs prefs " + args);
  }
  // job, ending in --save, run as said and under --quiet (the line changes nothing of what is saved).
  Outcome SaidAndQuiet(const std::string& job) {
    return kvtest::SaidAndQuiet(
        [&](const std::string& quiet, const std::string& saved) {
          return "cd " + dir.path() + " && " KV_TEST_BUILD_DIR "/kvhost --static-id " + quiet + "--prefs prefs " + job +
                 saved + " in.pdf";
        },
        dir.file("said.pdf"), dir.file("quiet.pdf"));
  }
  kvtest::TempDir dir;
};

// "page N by X UNIT" of the line, by page.
std::map<int, double> CutPages(const std::string& out, const std::string& unit) {
  std::map<int, double> cut;
  const std::regex item("page ([0-9]+) by ([0-9.]+) " + unit);
  for (std::sregex_iterator i(out.begin(), out.end(), item), end; i != end; ++i)
    cut[std::stoi((*i)[1])] = std::stod((*i)[2]);
  return cut;
}

TEST_F(BindingEdge, AShiftPastTheBindingEdgeNamesThePagesAndHowMuch) {
  const std::string fixed = "--set Shift=Fixed --set ShiftFrom=";
  const std::string creep = "--set Shift=Creep --set CreepEvery=8 ";
  struct Case {
    std::string args;
    const char* unit;
    std::map<int, double> cut;  // empty: no line
    const char* says;
  };
  // The number stands 30 mm (85 pt) from the binding edge.
  const Case cases[] = {
      {fixed + "40mm --set ShiftDir=Left",
       "mm",
       {{1, 10}, {3, 10}, {5, 10}, {7, 10}},
       "The shift moves content past the binding edge (left of an odd page, right of an even one) on 4 of the pages"},
      {fixed + "40mm --set ShiftDir=Right", "mm", {{2, 10}, {4, 10}, {6, 10}, {8, 10}}, "on 4 of the pages"},
      {fixed + "4.5cm --set ShiftDir=Right", "cm", {{2, 1.5}, {4, 1.5}, {6, 1.5}, {8, 1.5}}, "on 4 of the pages"},
      {fixed + "113.386 --set ShiftDir=Left",
       "pt",
       {{1, 28.35}, {3, 28.35}, {5, 28.35}, {7, 28.35}},
       "on 4 of the pages"},
      {fixed + "20mm --set ShiftDir=Left", "mm", {}, ""},
      // Less than 0.05 mm past the edge is not told; from there it is.
      {fixed + "30.04mm --set ShiftDir=Left", "mm", {}, ""},
      {fixed + "30.1mm --set ShiftDir=Left", "mm", {{1, 0.1}, {3, 0.1}, {5, 0.1}, {7, 0.1}}, "page 1 by 0.1 mm"},
      {fixed + "40mm --set ShiftDir=Up", "mm", {}, ""},
      // Towards the spine only the innermost pages go far enough, or the outermost.
      {creep + "--set ShiftFrom=0 --set ShiftTo=-40mm",
       "mm",
       {{4, 10}, {5, 10}},
       "The creep moves content past the spine (left of an odd page, right of an even one) on 2 of the pages"},
      {creep + "--set ShiftFrom=-40mm --set ShiftTo=0", "mm", {{1, 10}, {8, 10}}, "on 2 of the pages"},
      {creep + "--set ShiftFrom=0 --set ShiftTo=-35mm", "mm", {{4, 5}, {5, 5}}, "page 4 by 5.0 mm"},
      // Away from the spine nothing is cut at it.
      {creep + "--set ShiftFrom=0 --set ShiftTo=40mm", "mm", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string job = c.args + " --command TrimAndShift --save ";
    const Outcome said = SaidAndQuiet(job);
    EXPECT_EQ(0, kvtest::Shell("qpdf --check '" + dir.file("said.pdf") + "'").status);
    if (c.cut.empty()) {
      EXPECT_FALSE(said.Says("where it is cut off")) << said.out;
      continue;
    }
    EXPECT_TRUE(said.Says(c.says)) << said.out;
    const std::map<int, double> cut = CutPages(said.out, c.unit);
    ASSERT_EQ(c.cut.size(), cut.size()) << said.out;
    for (const auto& [page, by] : c.cut) {
      ASSERT_TRUE(cut.count(page)) << "page " << page << "\n" << said.out;
      // Within half a millimetre.
      const double tolerance = std::string(c.unit) == "pt" ? 1.42 : std::string(c.unit) == "cm" ? 0.05 : 0.5;
      EXPECT_NEAR(by, cut.at(page), tolerance) << "page " << page;
    }
    // Pages cut alike have none cut the most.
    EXPECT_FALSE(said.Says("(the most)")) << said.out;
    // One line.
    size_t lines = 0;
    for (char ch : said.out) lines += ch == '\n';
    EXPECT_EQ(1u, lines) << said.out;
  }
}

// A positive creep moves the pages away from the spine: said in a note that
// --quiet silences, with the same bytes saved; a negative one is not.
TEST_F(BindingEdge, APositiveCreepIsSaidToMoveThePagesAwayFromTheSpine) {
  struct Case {
    const char* amounts;
    const char* says;  // null: no note
  };
  const Case cases[] = {
      {"--set ShiftFrom=0 --set ShiftTo=1mm",
       "The creep amount ShiftTo=1mm is positive, so the pages move away from the spine, the inner ones most. Creep "
       "that makes up for the paper a fold pushes out moves them towards the spine: give a negative amount "
       "(ShiftTo=-1mm)."},
      {"--set ShiftFrom=2mm --set ShiftTo=0", "The creep amount ShiftFrom=2mm is positive"},
      {"--set ShiftFrom=0 --set ShiftTo=-1mm", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amounts);
    const std::string job =
        std::string("--set Shift=Creep --set CreepEvery=8 ") + c.amounts + " --command TrimAndShift --save ";
    const Outcome said = SaidAndQuiet(job);
    if (c.says)
      EXPECT_TRUE(said.Says(std::string("note [")) && said.Says(c.says)) << said.out;
    else
      EXPECT_FALSE(said.Says("away from the spine")) << said.out;
  }
}

// Many pages cut: the first few and the one cut most are named, the rest counted.
TEST_F(BindingEdge, ManyPagesCutNameTheMostAndCountTheRest) {
  kvfix::WriteBindingEdge(dir.file("long.pdf"), 32);
  const Outcome said = Kvhost(
      "--set Shift=Creep --set CreepEvery=32 --set ShiftFrom=0 --set ShiftTo=-45mm --command TrimAndShift --save "
      "out.pdf long.pdf",
      "");
  ASSERT_EQ(0, said.status) << said.out;
  // 45 mm at the middle steps down by 3 mm a page: pages 12 to 21 go past 30 mm.
  EXPECT_TRUE(said.Says("on 10 of the pages")) << said.out;
  EXPECT_TRUE(said.Says("page 12 by 3.0 mm, page 13 by 6.0 mm, page 14 by 9.0 mm, page 15 by 12.0 mm, page 16 by 15.0 "
                        "mm (the most) and 5 more"))
      << said.out;
}

// Two pages cut by amounts that differ below what the line shows read as
// cut alike: the first of them is the one cut most, not a later one that
// reads the same.
TEST_F(BindingEdge, TheMostIsTheFirstPageCutByWhatReadsAsTheMost) {
  ASSERT_EQ(0, Kvhost("--set Count=8 --set UseSize=A5 --command CreateSample --save sample.pdf", "").status);
  const Outcome said = Kvhost(
      "--set Shift=Creep --set CreepEvery=8 --set ShiftFrom=0 --set ShiftTo=-40mm --command TrimAndShift --save "
      "out.pdf sample.pdf",
      "");
  ASSERT_EQ(0, said.status) << said.out;
  const std::map<int, double> cut = CutPages(said.out, "mm");
  ASSERT_TRUE(cut.count(4) && cut.count(5)) << said.out;
  ASSERT_EQ(cut.at(4), cut.at(5)) << said.out;
  EXPECT_TRUE(said.Says("page 4 by " + said.out.substr(said.out.find("page 4 by ") + 10, 7) + " (the most), page 5"))
      << said.out;
  EXPECT_EQ(said.out.find("(the most)"), said.out.rfind("(the most)")) << said.out;
}

}  // namespace

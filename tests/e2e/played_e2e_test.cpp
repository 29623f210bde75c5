// A command run on a cabinet whose every key differs from its default, the
// same run remembered as a named action and played on a fresh copy of the
// input, and the run's history replayed on another: each of the three runs
// records exactly the parameters given (numbers to the precision written) and
// draws the same sheets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "support/CabinetXML.h"
#include "support/E2ESupport.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;
namespace fs = std::filesystem;

// One entry of a cabinet: its kind (B, I, F, A, S) and its text.
struct Entry {
  std::string kind;
  std::string text;
};
using Flat = std::map<std::string, Entry>;  // by path ("Page:Width")

// The entries of cabinet XML, groups flattened into paths. `from` is where
// the items start (after a DICT's opening), and the walk ends at the group's
// end.
size_t Flatten(const std::string& xml, size_t from, const std::string& prefix, Flat* out) {
  static const std::regex token(
      "<DICT N='([^']*)'>\\s*<ITEMS>|</ITEMS>\\s*</DICT>|<([BIFAS]) N='([^']*)'>([^<]*)</\\2>");
  std::smatch m;
  auto begin = xml.cbegin() + (std::ptrdiff_t)from;
  while (std::regex_search(begin, xml.cend(), m, token)) {
    const size_t end = (size_t)(m[0].second - xml.cbegin());
    if (m[1].matched) {
      const size_t after = Flatten(xml, end, prefix + m[1].str() + ":", out);
      begin = xml.cbegin() + (std::ptrdiff_t)after;
      continue;
    }
    if (!m[2].matched) return end;  // the group's end
    (*out)[prefix + m[3].str()] = Entry{m[2].str(), m[4].str()};
    begin = m[0].second;
  }
  return xml.size();
}

Flat FlatItems(const std::string& xml) {
  Flat flat;
  const size_t items = xml.find("<ITEMS>");
  if (items != std::string::npos) Flatten(xml, items + 7, "", &flat);
  return flat;
}

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

// The same value: numbers as numbers (written to any number of places),
// lists of numbers number by number, words and text as written.
bool SameValue(const Entry& a, const Entry& b) {
  if (a.kind == "F" || b.kind == "F") return std::strtod(a.text.c_str(), nullptr) == std::strtod(b.text.c_str(), nullptr);
  if (a.kind != b.kind) return false;
  if (a.kind == "S") {
    static const std::regex numbers("\\s*[-0-9.]+(\\s+[-0-9.]+)*\\s*");
    if (std::regex_match(a.text, numbers) && std::regex_match(b.text, numbers)) {
      std::vector<double> x, y;
      for (const char* p = a.text.c_str(); *p;) {
        char* e;
        double v = std::strtod(p, &e);
        if (e == p) break;
        x.push_back(v);
        p = e;
      }
      for (const char* p = b.text.c_str(); *p;) {
        char* e;
        double v = std::strtod(p, &e);
        if (e == p) break;
        y.push_back(v);
        p = e;
      }
      return x == y;
    }
    return Trimmed(a.text) == Trimmed(b.text);
  }
  return a.text == b.text;
}

// The keys the dialogs put for themselves (internal in the parameter
// tables: the dialog's place and version, what a replay needs, whether a
// wizard was completed) and the name and date of the list entry a page size
// is shown as: none of them changes what a run does.
bool SystemKey(const std::string& path) {
  static const std::set<std::string> own = {"Interactive", "UIVer", "PosX",      "PosY",
                                            "Requires",    "Valid", "Page:Name", "Page:Created"};
  return own.count(path) > 0;
}

// A key one run records and another leaves out, at the value that means the
// same as leaving it out.
bool SameAsNotSet(const std::string& path, const Entry& e) {
  static const std::map<std::string, std::string> notSet = {{"Source:Range:RangeType", "AllDoc"},
                                                            {"Source:Range:EvenOdd", "Both"}};
  auto it = notSet.find(path);
  return it != notSet.end() && it->second == e.text;
}

std::string Show(const Flat& f) {
  std::string s;
  for (const auto& [k, e] : f) s += "  " + k + " <" + e.kind + "> " + e.text + "\n";
  return s;
}

struct PlayCase {
  const char* name;
  const char* command;
  std::string items;  // every key given differs from its default
  int pages;          // of the input
};

const std::string kSheet =
    "<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>841.8897637795277</F>"
    "<F N='Height'>1190.5511811023623</F></ITEMS></DICT>";
const std::string kCropMarks =
    "<B N='CropMarks'>1</B><A N='CropStyle'>Japanese</A><F N='CropDist'>7.5</F><F N='CropLength'>12.25</F>"
    "<F N='CropWidth'>0.4500000000000001</F>";
const std::string kPrefsKeys =
    "<A N='Flatten'>FormsAndFields</A><A N='RegColour'>CMYK</A><A N='PDFX'>PreserveAll</A><A N='BleedMode'>Use</A>"
    "<I N='UseFormXObjects'>2</I><B N='Acro5Tr2Fix'>1</B><B N='Acro6OPIFix'>1</B>";
const std::string kMargins =
    "<B N='UseMgn'>1</B><F N='LMgn'>42.51968503937008</F><F N='RMgn'>30.5</F><F N='TMgn'>20.25</F>"
    "<F N='BMgn'>12.125</F><S N='HSpace'>14.173228346456694 7</S><S N='VSpace'>25.511811023622048</S>"
    "<B N='Frames'>1</B>" +
    kCropMarks;

std::vector<PlayCase> Cases() {
  return {
      {"NupToFitWithMargins", "Nup",
       kSheet + "<B N='NewDoc'>0</B><A N='PageOrientation'>Wide</A><B N='UseScale'>1</B><A N='DoScaling'>ToFit</A>"
                "<I N='FitAcross'>3</I><I N='FitDown'>1</I><B N='Trim'>1</B><A N='SheetAlign'>BR</A>"
                "<B N='SheetAlignIndependent'>1</B><B N='EvenMirrorHorizontal'>1</B><B N='EvenMirrorVertical'>1</B>" +
           kMargins + kPrefsKeys,
       7},
      {"NupFixedScale", "Nup",
       kSheet + "<A N='PageOrientation'>Tall</A><B N='UseScale'>1</B><A N='DoScaling'>Fixed</A>"
                "<F N='FixedScale'>0.3333333333333333</F><A N='SheetAlign'>C</A>" +
           kMargins,
       7},
      {"NupExactGrid", "Nup",
       kSheet + "<B N='UseScale'>0</B><B N='ExactFit'>1</B><I N='FitAcross'>1</I><I N='FitDown'>1</I>"
                "<A N='SheetAlign'>TC</A>" +
           kMargins,
       3},
      {"SampleCustom", "CreateSample",
       "<I N='Count'>3</I><A N='UseSize'>Custom</A><A N='PageOrientation'>Wide</A>"
       "<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>300.1234567890123</F>"
       "<F N='Height'>400.9876543210987</F></ITEMS></DICT>",
       1},
      {"InsertBlanksAfterNumber", "InsertBlanks",
       "<A N='Action'>Blanks</A><I N='Count'>3</I><A N='Where'>AfterNum</A><I N='PageNum'>2</I>"
       "<A N='WhatSize'>Custom</A><A N='PageOrientation'>Wide</A>"
       "<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>200.3333333333333</F>"
       "<F N='Height'>300.6666666666667</F></ITEMS></DICT>"
       "<I N='Offset'>2</I><A N='Condition'>If</A><A N='ConditionRelation'>AtLeast</A><I N='ConditionNumber'>3</I>",
       5},
      {"InsertBlanksSizeOfAPage", "InsertBlanks",
       "<I N='Count'>2</I><A N='Where'>AtStart</A><A N='WhatSize'>SameAsPage</A><I N='SizeAsPage'>2</I>"
       "<A N='Condition'>Unless</A><A N='ConditionRelation'>DivisibleBy</A><I N='ConditionNumber'>4</I>",
       5},
      {"TrimSmallerShiftVariable", "TrimAndShift",
       "<B N='NewDoc'>0</B><A N='Trim'>Smaller</A><A N='TrimEdge'>Left</A><F N='TrimBy'>21.259842519685041</F>"
       "<A N='Shift'>Variable</A><A N='ShiftDir'>Down</A><F N='ShiftFrom'>-3.3333333333333335</F>"
       "<F N='ShiftTo'>17.007874015748033</F><A N='Normalise'>Full</A>"
       "<DICT N='Source'><ITEMS><DICT N='Range'><ITEMS><A N='RangeType'>SubDoc</A><I N='From'>2</I><I N='To'>4</I>"
       "<A N='EvenOdd'>Even</A></ITEMS></DICT></ITEMS></DICT>",
       5},
      {"TrimUniformCreep", "TrimAndShift",
       "<A N='Trim'>Uniform</A><DICT N='FixedSize'><ITEMS><A N='Type'>Blank</A><F N='Width'>500.1111111111111</F>"
       "<F N='Height'>700.2222222222222</F></ITEMS></DICT><A N='FixedSizeOrientation'>Tall</A>"
       "<A N='Shift'>Creep</A><F N='ShiftFrom'>1.4173228346456694</F><F N='ShiftTo'>-2.834645669291339</F>"
       "<I N='CreepEvery'>8</I>",
       8},
      {"BookletMultiple", "SimpleBooklet",
       "<A N='Paginate'>Multiple</A><I N='PagesPerSig'>8</I><B N='AddBlanks'>1</B><A N='Sizing'>Custom</A>"
       "<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>1400.5511811023623</F>"
       "<F N='Height'>900.8897637795277</F></ITEMS></DICT><A N='PageOrientation'>Wide</A>"
       "<A N='Backs'>AfterReverse</A><A N='Align'>CentreSpine</A><A N='Fields'>OnlyForms</A>"
       "<B N='NewDoc'>0</B><F N='Margin'>14.173228346456694</F><B N='NoScale'>1</B><B N='NoQuestions'>1</B>" +
           kCropMarks + kPrefsKeys,
       6},
      {"BookletCutStacks", "SimpleBooklet",
       "<A N='Paginate'>CutStacks</A><B N='SingleSided'>1</B><A N='Sizing'>LetterWide</A><A N='Backs'>Separate</A>"
       "<A N='Align'>BottomLeft</A><F N='Margin'>9.1</F>",
       6},
      {"Shuffle", "Shuffle",
       "<S N='Order'>3 x 1* 2</S><I N='GroupSize'>3</I><A N='Type'>CutStacksDouble</A><B N='NewDoc'>0</B>", 6},
      {"EvenOddOddsFirst", "EvenOddShuffle",
       "<A N='Action'>OddsFirst</A><B N='ReverseEven'>1</B><B N='FlipEven'>1</B><B N='NewDoc'>1</B>", 5},
      {"EvenOddSplit", "EvenOddShuffle", "<A N='Action'>Split</A>", 5},
      {"Join2Pages", "Join2Pages", "", 4},
      {"ReversePageOrder", "ReversePageOrder", "<B N='NewDoc'>1</B>", 4},
  };
}

class Played : public ::testing::TestWithParam<PlayCase> {
 protected:
  Outcome Kvhost(const std::string& args) {
    return Shell("cd " + dir.path() + " && " KV_TEST_BUILD_DIR "/kvhost --quiet --static-id --prefs prefs " + args);
  }
  // A fresh copy of the input in a folder of its own, named alike in each.
  std::string Input(const std::string& folder, int pages) {
    fs::create_directories(dir.file(folder));
    const std::string path = folder + "/in.pdf";
    kvfix::WriteSimple(dir.file(path), pages);
    return path;
  }
  // Whether a run of command is recorded in the history of pdf (an input
  // saved as it was has none).
  bool Recorded(const std::string& pdf, const std::string& command) {
    Outcome h = Kvhost("--history '" + pdf + "'");
    return h.status == 0 && h.Says("<A N='Command'>" + command + "</A>");
  }
  // The parameters the last run of command recorded in the history of pdf.
  Flat RecordedParams(const std::string& pdf, const std::string& command) {
    Outcome h = Kvhost("--history '" + pdf + "'");
    EXPECT_EQ(0, h.status) << h.out;
    const std::string needle = "<A N='Command'>" + command + "</A>";
    size_t at = h.out.rfind(needle);
    EXPECT_NE(std::string::npos, at) << pdf << ":\n" << h.out;
    if (at == std::string::npos) return {};
    size_t params = h.out.find("<DICT N='Params'>", at);
    EXPECT_NE(std::string::npos, params) << h.out;
    if (params == std::string::npos) return {};
    const size_t items = h.out.find("<ITEMS>", params);
    Flat flat;
    Flatten(h.out, items + 7, "", &flat);
    return flat;
  }
  // Every PDF a run saved, by name.
  static std::set<std::string> Saved(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".pdf") names.insert(e.path().filename().string());
    return names;
  }
  // The sheets as drawn: every page rendered small, in grey, as bytes.
  std::string Drawn(const std::string& pdf) {
    const std::string stem = dir.file("drawn");
    fs::remove_all(stem);
    fs::create_directories(stem);
    Outcome r = Shell("pdftoppm -r 24 -gray '" + pdf + "' " + stem + "/p");
    EXPECT_EQ(0, r.status) << r.out;
    std::string all;
    std::set<std::string> pages;
    for (const auto& e : fs::directory_iterator(stem)) pages.insert(e.path().string());
    for (const auto& p : pages) all += kvtest::ReadWholeFile(p);
    return all;
  }

  kvtest::TempDir dir;
};

TEST_P(Played, RunsAsRecorded) {
  const PlayCase& c = GetParam();
  kvtest::WriteWholeFile(dir.file("params.xml"), kvtest::ParamsXML(c.items));
  kvtest::WriteWholeFile(dir.file("name.xml"),
                         kvtest::ParamsXML("<DICT N='0'><ITEMS><S N='Name'>job</S></ITEMS></DICT>"));

  const std::string ran = Input("ran", c.pages);
  Outcome r = Kvhost("--params params.xml --command " + std::string(c.command) +
                     " --answers name.xml --menu KRVL:Velmora3:Remember --save-all ran " + ran);
  ASSERT_EQ(0, r.status) << r.out;
  const std::string played = Input("played", c.pages);
  Outcome p = Kvhost("--play job --save-all played " + played);
  ASSERT_EQ(0, p.status) << p.out;
  const std::set<std::string> outputs = Saved(dir.file("ran"));
  EXPECT_EQ(outputs, Saved(dir.file("played")));
  const Flat given = FlatItems(kvtest::ParamsXML(c.items));
  std::string withHistory;
  for (const std::string& out : outputs)
    if (withHistory.empty() && Recorded("ran/" + out, c.command)) withHistory = out;
  if (withHistory.empty()) {
    // A command whose documents keep no history (a sample, the halves of a
    // split): the action keeps what was given, and plays the same sheets.
    const std::string memory = kvtest::ReadWholeFile(dir.file("prefs/Korvel/kvplusmemory3.xml"));
    const size_t params = memory.find("<DICT N='Params'>");
    ASSERT_NE(std::string::npos, params) << memory;
    Flat stored;
    Flatten(memory, memory.find("<ITEMS>", params) + 7, "", &stored);
    for (const auto& [key, entry] : given) {
      auto found = stored.find(key);
      ASSERT_NE(stored.end(), found) << key << " is not in the action:\n" << Show(stored);
      EXPECT_TRUE(SameValue(entry, found->second)) << key << ": given " << entry.text << ", kept " << found->second.text;
    }
    for (const std::string& out : outputs) {
      SCOPED_TRACE(out);
      EXPECT_EQ(kvtest::PageTexts("'" + dir.file("ran/" + out) + "'"),
                kvtest::PageTexts("'" + dir.file("played/" + out) + "'"));
      EXPECT_TRUE(Drawn(dir.file("ran/" + out)) == Drawn(dir.file("played/" + out))) << "the sheets differ";
    }
    return;
  }
  const std::string replayed = Input("replayed", c.pages);
  Outcome rp = Kvhost("--replay 'ran/" + withHistory + "' --save-all replayed " + replayed);
  ASSERT_EQ(0, rp.status) << rp.out;

  EXPECT_EQ(outputs, Saved(dir.file("replayed")));
  for (const std::string& out : outputs) {
    const bool hasHistory = Recorded("ran/" + out, c.command);
    const Flat runParams = hasHistory ? RecordedParams("ran/" + out, c.command) : Flat();
    for (const char* road : {"ran", "played", "replayed"}) {
      const std::string pdf = std::string(road) + "/" + out;
      SCOPED_TRACE(pdf);
      if (!hasHistory) {
        EXPECT_FALSE(Recorded(pdf, c.command));
        if (std::string(road) != "ran") {
          EXPECT_TRUE(Drawn(dir.file("ran/" + out)) == Drawn(dir.file(pdf)));
        }
        continue;
      }
      const Flat recorded = RecordedParams(pdf, c.command);
      // What was given is what ran.
      for (const auto& [key, entry] : given) {
        auto found = recorded.find(key);
        ASSERT_NE(recorded.end(), found) << key << " is not recorded:\n" << Show(recorded);
        EXPECT_TRUE(SameValue(entry, found->second))
            << key << ": given <" << entry.kind << "> " << entry.text << ", ran with <" << found->second.kind << "> "
            << found->second.text;
      }
      // And the played and replayed runs ran with what the first run did, key by key.
      std::set<std::string> keys;
      for (const auto& [key, e] : runParams) keys.insert(key);
      for (const auto& [key, e] : recorded) keys.insert(key);
      for (const std::string& key : keys) {
        if (SystemKey(key)) continue;
        auto a = runParams.find(key);
        auto b = recorded.find(key);
        if (a == runParams.end() || b == recorded.end()) {
          if (SameAsNotSet(key, a == runParams.end() ? b->second : a->second)) continue;
          ADD_FAILURE() << key << (a == runParams.end() ? " is recorded here only" : " is missing here");
          continue;
        }
        EXPECT_TRUE(SameValue(a->second, b->second))
            << key << ": the run had " << a->second.text << ", this had " << b->second.text;
      }
      if (std::string(road) == "ran") continue;
      EXPECT_EQ(kvtest::PageTexts("'" + dir.file("ran/" + out) + "'"), kvtest::PageTexts("'" + dir.file(pdf) + "'"));
      EXPECT_TRUE(Drawn(dir.file("ran/" + out)) == Drawn(dir.file(pdf))) << "the sheets differ";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Played, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// The table holds every command kvhost lists.
TEST(PlayedTable, HoldsEveryCommand) {
  Outcome listed = Shell(KV_TEST_BUILD_DIR "/kvhost --list-commands");
  ASSERT_EQ(0, listed.status) << listed.out;
  std::set<std::string> inTable;
  for (const PlayCase& c : Cases()) inTable.insert(c.command);
  std::set<std::string> commands;
  static const std::regex line("([A-Za-z0-9]+)\t[^\n]*\n");
  for (std::sregex_iterator it(listed.out.begin(), listed.out.end(), line), end; it != end; ++it)
    commands.insert((*it)[1].str());
  EXPECT_FALSE(commands.empty());
  EXPECT_EQ(commands, inTable);
}

}  // namespace

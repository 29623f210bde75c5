// Commands that leave pages out of their result, through kvhost, on a
// document whose every page is pointed at by links, outline items, named
// destinations, fields, beads, the open action and the tags of the others
// (fixtures/LinkFixtures.h). Nothing of a page left out may be saved with the
// result (no page object outside the page tree, nothing pointing at one);
// what pointed at a page that was kept still shows it, and what pointed at a
// page joined to another shows the joined page. Every destination of every
// saved file shows a page of that file or a name it defines (read back with
// qpdf's library, not ours).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/LinkFixtures.h"
#include "support/SourceTree.h"
#include "support/CrossLinkCheck.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Shell;

constexpr int kPages = 24;

std::string Cabinet(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n"
         "<ITEMS>\n" +
         items + "</ITEMS>\n</RUVURAZAR>\n";
}

std::vector<int> Labels(int first, int step) {
  std::vector<int> v;
  for (int n = first; n <= kPages; n += step) v.push_back(n);
  return v;
}

// One run: the command, its parameters, where the result goes, and the
// pages ("Page N") each saved document shows in order; 0 for a page the
// command made (a sheet, a joined page), and the pages joined into it.
struct SCase {
  const char* name;
  const char* command;
  std::string items;
  bool newDoc;
  std::vector<std::vector<int>> outputs;
  bool sheets;  // the pages are drawn onto sheets: no page of the source is left
  const char* extra = "";  // more kvhost options before the command
  std::vector<int> joined = {};
};

std::vector<SCase> Cases() {
  // Pages first..first+1 joined into one.
  auto joinedAt = [](int first) {
    std::vector<int> v;
    for (int n = 1; n <= kPages; ++n)
      if (n != first + 1) v.push_back(n == first ? 0 : n);
    return v;
  };
  std::vector<int> threeOne;
  for (int g = 0; g < kPages / 4; ++g) {
    threeOne.push_back(4 * g + 3);
    threeOne.push_back(4 * g + 1);
  }
  std::vector<int> secondOfThree = Labels(2, 3);
  return {
      {"ShuffleOddsIntoNewDoc", "Shuffle", "<I N='GroupSize'>2</I>\n<S N='Order'>1</S>\n<B N='NewDoc'>1</B>\n", true,
       {Labels(1, 2)}, false},
      {"ShuffleOddsInPlace", "Shuffle", "<I N='GroupSize'>2</I>\n<S N='Order'>1</S>\n<B N='NewDoc'>0</B>\n", false,
       {Labels(1, 2)}, false},
      {"ShuffleThreeOneInPlace", "Shuffle", "<I N='GroupSize'>4</I>\n<S N='Order'>3 1</S>\n<B N='NewDoc'>0</B>\n",
       false, {threeOne}, false},
      {"ShuffleSecondOfThreeIntoNewDoc", "Shuffle",
       "<I N='GroupSize'>3</I>\n<S N='Order'>2</S>\n<B N='NewDoc'>1</B>\n", true, {secondOfThree}, false},
      {"EvenOddSplit", "EvenOddShuffle", "<A N='Action'>Split</A>\n", true, {Labels(1, 2), Labels(2, 2)}, false},
      {"Join2Pages", "Join2Pages", "", false, {joinedAt(3)}, false, "--page 3", {3, 4}},
      // The last pair: the open action showed the last page.
      {"Join2PagesLast", "Join2Pages", "", false, {joinedAt(kPages - 1)}, false, "--page 23", {kPages - 1, kPages}},
      {"NupInPlace", "Nup",
       "<B N='NewDoc'>0</B>\n<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>1224</F><F N='Height'>792</F>"
       "</ITEMS></DICT>\n<I N='FitAcross'>2</I>\n<I N='FitDown'>1</I>\n",
       false, {std::vector<int>(kPages / 2, 0)}, true},
      {"NupIntoNewDoc", "Nup",
       "<B N='NewDoc'>1</B>\n<DICT N='Page'><ITEMS><A N='Type'>Blank</A><F N='Width'>1224</F><F N='Height'>792</F>"
       "</ITEMS></DICT>\n<I N='FitAcross'>2</I>\n<I N='FitDown'>1</I>\n",
       true, {std::vector<int>(kPages / 2, 0)}, true},
      {"BookletInPlace", "SimpleBooklet", "<A N='Paginate'>Single</A>\n<B N='NewDoc'>0</B>\n", false,
       {std::vector<int>(kPages / 2, 0)}, true},
      {"BookletIntoNewDoc", "SimpleBooklet", "<A N='Paginate'>Single</A>\n<B N='NewDoc'>1</B>\n", true,
       {std::vector<int>(kPages / 2, 0)}, true},
      // Nothing left out: every reference stays.
      {"ReverseIntoNewDoc", "ReversePageOrder", "<B N='NewDoc'>1</B>\n", true,
       {[] {
         std::vector<int> v;
         for (int n = kPages; n >= 1; --n) v.push_back(n);
         return v;
       }()},
       false},
      {"TrimAndShiftARangeIntoNewDoc", "TrimAndShift",
       "<B N='NewDoc'>1</B>\n<A N='Shift'>Fixed</A>\n<F N='ShiftFrom'>10</F>\n<A N='Source:Range:RangeType'>SubDoc</A>\n"
       "<I N='Source:Range:From'>3</I>\n<I N='Source:Range:To'>6</I>\n",
       true, {Labels(1, 1)}, false},
  };
}

// How many of the links of the pages shown find a page shown (one of those
// joined too), and how many of their pages' and fields' actions.
int KeptLinks(const std::vector<int>& labels, const std::vector<int>& joined, int firstKind = 1, int lastKind = 5) {
  std::set<int> kept(labels.begin(), labels.end());
  kept.insert(joined.begin(), joined.end());
  int n = 0;
  for (int label : labels) {
    if (label <= 0) continue;
    for (int kind = firstKind; kind <= lastKind; ++kind)
      n += kept.count(kvfix::CrossTarget(kind, label - 1, kPages) + 1) ? 1 : 0;
  }
  return n;
}

// How many of the pages' open actions, their fields' actions and their
// notes' pop-ups' actions find a page shown (or joined).
int Actions(const std::vector<int>& labels, const std::vector<int>& joined) {
  return KeptLinks(labels, joined, 4, 5) + KeptLinks(labels, joined, 1, 1);
}

class DroppedPages : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    source = dir.file("cross.pdf");
    kvfix::WriteCrossLinked(source, kPages);
    prefs = dir.file("prefs");
    fs::create_directories(prefs + "/Korvel");
    // The tags of new documents are kept only when the preference says so.
    if (KeepTags())
      kvtest::WriteWholeFile(prefs + "/Korvel/kv3.xml",
                             Cabinet("<DICT N='Last'><ITEMS>\n<DICT N='General'><ITEMS>\n"
                                     "<B N='RemoveTagsOnNewDoc'>0</B>\n</ITEMS></DICT>\n</ITEMS></DICT>\n"));
  }
  bool KeepTags() const { return GetParam(); }

  // The documents the run saved, the one whose first page comes first in
  // the source first (the odd half of a split before the even one).
  std::vector<std::string> Run(const SCase& c) {
    const std::string params = dir.file(std::string(c.name) + ".xml");
    kvtest::WriteWholeFile(params, Cabinet(c.items));
    const std::string in = dir.file(std::string(c.name) + "-in.pdf");
    fs::copy_file(source, in, fs::copy_options::overwrite_existing);
    const std::string out = dir.file(std::string(c.name) + "-out");
    fs::create_directories(out);
    const std::string save = c.newDoc ? "--save-all " + out : "--save " + out + "/result.pdf";
    kvtest::ShellOutcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + prefs + " " +
                                   c.extra + " --params " + params + " --command " + c.command + " " + save + " " + in);
    EXPECT_EQ(0, r.status) << c.name << "\n" << r.out;
    std::vector<std::pair<int, std::string>> saved;
    for (auto& e : fs::directory_iterator(out)) {
      const kvtest::SCrossLinks r = kvtest::ReadCrossLinks(e.path().string(), kPages);
      saved.emplace_back(r.labels.empty() ? 0 : r.labels[0], e.path().string());
    }
    std::sort(saved.begin(), saved.end());
    std::vector<std::string> paths;
    for (auto& s : saved) paths.push_back(s.second);
    return paths;
  }

  kvtest::TempDir dir;
  std::string source, prefs;
};

TEST_P(DroppedPages, NothingOfAPageLeftOutIsSavedAndTheRestStillShowsItsPages) {
  for (const SCase& c : Cases()) {
    const std::vector<std::string> saved = Run(c);
    ASSERT_EQ(c.outputs.size(), saved.size()) << c.name;
    for (size_t k = 0; k < saved.size(); ++k) {
      const std::string what = std::string(c.name) + " document " + std::to_string(k + 1);
      kvtest::ShellOutcome check = Shell("qpdf --check '" + saved[k] + "'");
      EXPECT_EQ(0, check.status) << what << "\n" << check.out;
      const kvtest::SCrossLinks r = kvtest::ReadCrossLinks(saved[k], kPages, c.joined);
      EXPECT_EQ(c.outputs[k], r.labels) << what;
      EXPECT_EQ(0, r.outside) << what;
      EXPECT_EQ("", r.problems) << what;
      EXPECT_EQ(0, r.faultyDests) << what;
      EXPECT_EQ(0, r.deadLinks) << what << ": a link that leads nowhere is left";
      int alone = 0;
      for (int n : r.labels) alone += n > 0;
      const int kept = alone + (int)c.joined.size();
      if (c.sheets) {
        EXPECT_EQ(0, r.links + r.names + r.catalogNames + r.items + r.widgets + r.elements + r.beads) << what;
        continue;
      }
      // What showed the pages kept is all there, and finds them.
      EXPECT_GT(r.dests, 0) << what;
      EXPECT_EQ(KeptLinks(r.labels, c.joined), r.links) << what;
      EXPECT_EQ(Actions(r.labels, c.joined), r.actions) << what;
      EXPECT_EQ(kept, r.names) << what;
      EXPECT_EQ(kept, r.catalogNames) << what;
      EXPECT_EQ(kept, r.items) << what;
      EXPECT_GE(r.widgets, 2 * alone) << what;
      // A document made anew is tagged when the preference keeps tags, and
      // only then (both halves of a split alike); one changed in place keeps
      // its own.
      const bool tagged = !c.newDoc || KeepTags();
      EXPECT_EQ(tagged, r.tagged) << what;
      if (tagged) {
        EXPECT_EQ(alone, r.elements) << what;
        EXPECT_EQ(alone, r.ids) << what;
      }
      if (!c.newDoc) {
        EXPECT_EQ(alone, r.beads) << what << ": the thread of a document changed in place";
      }
      if (!c.joined.empty()) {
        EXPECT_TRUE(r.openAction) << what << ": the open action showed a page that stays, or was joined";
      }
    }
  }
}

// The name trees of a saved document: its keys in the order of the leaves,
// and the nodes that hold no pair and no kid, or whose Limits do not bound
// the keys under them.
struct SNameTree {
  std::vector<std::string> keys;
  int emptyNodes = 0, badLimits = 0;
};

void ReadNameNode(QPDFObjectHandle node, bool isRoot, SNameTree& t, int depth) {
  if (depth > 32 || !node.isDictionary()) return;
  QPDFObjectHandle names = node.getKey("/Names"), kids = node.getKey("/Kids");
  const bool pairs = names.isArray() && names.getArrayNItems() > 0;
  const bool hasKids = kids.isArray() && kids.getArrayNItems() > 0;
  if (!pairs && !hasKids) ++t.emptyNodes;
  const size_t first = t.keys.size();
  for (int i = 0; names.isArray() && i + 1 < names.getArrayNItems(); i += 2)
    t.keys.push_back(names.getArrayItem(i).getStringValue());
  for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i)
    ReadNameNode(kids.getArrayItem(i), false, t, depth + 1);
  if (isRoot || t.keys.size() == first) return;
  QPDFObjectHandle limits = node.getKey("/Limits");
  if (!limits.isArray() || limits.getArrayNItems() != 2 || limits.getArrayItem(0).getStringValue() != t.keys[first] ||
      limits.getArrayItem(1).getStringValue() != t.keys.back())
    ++t.badLimits;
}

std::map<std::string, SNameTree> ReadNameTrees(const std::string& pdf, bool* catalogDests) {
  QPDF q;
  q.processFile(pdf.c_str());
  std::map<std::string, SNameTree> trees;
  QPDFObjectHandle names = q.getRoot().getKey("/Names");
  if (names.isDictionary())
    for (const std::string& key : names.getKeys()) ReadNameNode(names.getKey(key), true, trees[key], 0);
  *catalogDests = q.getRoot().getKey("/Dests").isDictionary();
  return trees;
}

// Work that pages left out of the result would undo is not done: a result
// drawn onto sheets has no named destinations at all, not a tree of empty
// leaves; a reordered copy has every name of its pages, each defined, in a
// tree whose leaves and limits are sound; and no saved name tree has a node
// of nothing.
TEST_P(DroppedPages, SheetsCarryNoNamesAndReordersCarryThemAllInSoundTrees) {
  for (const SCase& c : Cases()) {
    const std::vector<std::string> saved = Run(c);
    ASSERT_EQ(c.outputs.size(), saved.size()) << c.name;
    for (size_t k = 0; k < saved.size(); ++k) {
      const std::string what = std::string(c.name) + " document " + std::to_string(k + 1);
      bool catalogDests = false;
      const std::map<std::string, SNameTree> trees = ReadNameTrees(saved[k], &catalogDests);
      for (const auto& [key, t] : trees) {
        EXPECT_EQ(0, t.emptyNodes) << what << " " << key;
        EXPECT_EQ(0, t.badLimits) << what << " " << key;
        EXPECT_TRUE(std::is_sorted(t.keys.begin(), t.keys.end())) << what << " " << key;
        EXPECT_EQ(t.keys.size(), std::set<std::string>(t.keys.begin(), t.keys.end()).size()) << what << " " << key;
        EXPECT_FALSE(t.keys.empty()) << what << ": an empty tree " << key << " is saved";
      }
      if (c.sheets) {
        EXPECT_EQ(0u, trees.count("/Dests")) << what;
        EXPECT_FALSE(catalogDests) << what;
        continue;
      }
      // Every name the tree holds finds a page kept (or joined), and each such page has its name.
      const kvtest::SCrossLinks r = kvtest::ReadCrossLinks(saved[k], kPages, c.joined);
      int kept = (int)c.joined.size();
      for (int n : r.labels) kept += n > 0;
      auto dests = trees.find("/Dests");
      ASSERT_TRUE(dests != trees.end()) << what;
      EXPECT_EQ((size_t)kept, dests->second.keys.size()) << what;
      EXPECT_EQ(kept, r.names) << what;
    }
  }
}

// A link whose GoTo names, through an object of its own, a destination
// defined nowhere: every command that copies pages into a new document,
// and every save after a change in place, leaves no link to that name, and
// no link left without a way, while the names the file defines come along.
TEST(CopiesAndInPlaceSaves, LeaveNoLinkToANameDefinedNowhereHoweverItIsStored) {
  const std::string input = kvtest::SharedCasePath("goto-undefined-indirect-name.pdf");
  if (!fs::exists(input)) GTEST_SKIP() << input << " is not here";
  struct SRow {
    const char* name;
    const char* options;
    int documents;
  };
  const SRow rows[] = {
      {"Reverse", "--set NewDoc=1 --command ReversePageOrder", 1},
      {"Shuffle", "--set GroupSize=2 --set 'Order=2 1' --set NewDoc=1 --command Shuffle", 1},
      {"TrimAndShift", "--set NewDoc=1 --set Shift=Fixed --set ShiftFrom=10 --command TrimAndShift", 1},
      {"EvenOddOddsFirst", "--set Action=OddsFirst --set NewDoc=1 --command EvenOddShuffle", 1},
      {"EvenOddSplit", "--set Action=Split --command EvenOddShuffle", 2},
      {"EvenOddInPlace", "--set Action=OddsFirst --set NewDoc=0 --command EvenOddShuffle", 1},
      {"InsertBlanksInPlace", "--set Where=AtEnd --command InsertBlanks", 1},
      {"ReverseInPlace", "--set NewDoc=0 --command ReversePageOrder", 1},
  };
  kvtest::TempDir dir;
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir.file(row.name);
    fs::create_directories(out);
    kvtest::ShellOutcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " +
                                   dir.file("prefs") + " " + row.options + " --save-all " + out + " " + input);
    ASSERT_EQ(0, r.status) << r.out;
    int documents = 0;
    for (auto& e : fs::directory_iterator(out)) {
      ++documents;
      const std::string path = e.path().string();
      EXPECT_EQ(0, Shell("qpdf --check '" + path + "'").status) << path;
      const kvtest::SCrossLinks links = kvtest::ReadCrossLinks(path, 4);
      EXPECT_GT(links.dests, 0) << path << ": the names the file defines came along";
      EXPECT_EQ(0, links.faultyDests) << path << "\n" << links.problems;
      EXPECT_EQ(0, links.deadLinks) << path << "\n" << links.problems;
    }
    EXPECT_EQ(row.documents, documents);
  }
}

// The link annotations of a file's pages.
int LinksOfPages(const std::string& pdf) {
  QPDF q;
  q.processFile(pdf.c_str());
  int n = 0;
  for (QPDFObjectHandle page : q.getAllPages())
    for (QPDFObjectHandle a : page.getKey("/Annots").aitems())
      n += a.getKey("/Subtype").isName() && a.getKey("/Subtype").getName() == "/Link";
  return n;
}

// A document split into its odd and its even pages and merged back by the
// halves' file names: a link the split cut (to a page of the other half)
// went whole with it, so the merged document holds each link that stayed,
// once, and no link that leads nowhere.
TEST(ASplitMergedBack, HasNoLinkWithoutAWay) {
  kvtest::TempDir dir;
  const std::string book = dir.file("book.pdf"), merged = dir.file("merged.pdf");
  kvfix::WriteCrossLinked(book, kPages);
  const std::string host = std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.file("prefs");
  kvtest::ShellOutcome r =
      Shell(host + " --set Action=Split --command EvenOddShuffle --save-all " + dir.file("halves") + " " + book);
  ASSERT_EQ(0, r.status) << r.out;
  const std::string odd = dir.file("halves/Odd pages 1.pdf"), even = dir.file("halves/Even pages 1.pdf");
  r = Shell(host + " --set Action=Merge --set 'OddPath=" + odd + "' --set 'EvenPath=" + even +
            "' --command EvenOddShuffle --save " + merged);
  ASSERT_EQ(0, r.status) << r.out;
  int kept = 0;
  for (const std::string& half : {odd, even}) {
    const kvtest::SCrossLinks links = kvtest::ReadCrossLinks(half, kPages);
    EXPECT_EQ(0, links.deadLinks) << half << "\n" << links.problems;
    kept += LinksOfPages(half);
  }
  EXPECT_EQ(0, Shell("qpdf --check " + merged).status);
  const kvtest::SCrossLinks links = kvtest::ReadCrossLinks(merged, kPages);
  EXPECT_EQ(Labels(1, 1), links.labels);
  EXPECT_EQ(0, links.deadLinks) << links.problems;
  EXPECT_EQ(0, links.faultyDests) << links.problems;
  EXPECT_LT(kept, LinksOfPages(book)) << "the split cut some links";
  EXPECT_GT(kept, 0);
  EXPECT_EQ(kept, LinksOfPages(merged)) << "each link the halves kept, once";
}

// Commands that change a document in place, on a file that came with ways
// to a page out of its tree and to one that reads as null: the save after
// them prunes those as a copy's save does, and keeps the ways to a page of
// the tree.
TEST(AnInPlaceSave, PrunesTheBrokenWaysTheInputHad) {
  struct SRow {
    const char* name;
    const char* options;
    size_t pages;
  };
  const SRow rows[] = {
      {"EvenOddInPlace", "--set Action=OddsFirst --set NewDoc=0 --command EvenOddShuffle", 3},
      {"InsertBlanks", "--set Where=AtEnd --command InsertBlanks", 4},
      {"Join2Pages", "--page 2 --command Join2Pages", 2},
      {"ReverseInPlace", "--set NewDoc=0 --command ReversePageOrder", 3},
  };
  kvtest::TempDir dir;
  const std::string in = dir.file("broken.pdf");
  kvfix::WriteBrokenWays(in);
  {
    const kvtest::SCrossLinks r = kvtest::ReadCrossLinks(in, 4);
    ASSERT_EQ(1, r.outside) << "the input has a page out of its tree";
    ASSERT_GT(r.faultyDests, 0) << "and ways to it";
  }
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir.file(std::string(row.name) + ".pdf");
    kvtest::ShellOutcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " +
                                   dir.file("prefs") + " " + row.options + " --save " + out + " " + in);
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_EQ(0, Shell("qpdf --check " + out).status);
    const kvtest::SCrossLinks links = kvtest::ReadCrossLinks(out, 4);
    EXPECT_EQ(row.pages, links.labels.size());
    EXPECT_EQ(0, links.outside) << links.problems;
    EXPECT_EQ(0, links.faultyDests) << links.problems;
    EXPECT_EQ(0, links.deadLinks) << links.problems;
    EXPECT_FALSE(links.openAction) << "the open action showed the page out of the tree";
    EXPECT_GT(links.dests, 0) << "the ways to page 2 stay";
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, DroppedPages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "KeepingTags" : "ByDefault"; });

}  // namespace

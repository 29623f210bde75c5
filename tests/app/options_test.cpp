// kvhost's options come from one table: --help is made from it, and the
// README's list of options must read as the table says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/KvhostOptions.h"
#include "support/Shell.h"

namespace {

// Runs the built kvhost with --help: it must exit with status 0 and print exactly the text
// KvhostUsage() builds from the table, with nothing added or left out.
TEST(KvhostOptions, HelpIsTheTable) {
  const kvtest::ShellOutcome r = kvtest::Shell(KV_TEST_BUILD_DIR "/kvhost --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, KvhostUsage());
  // Every option is shown.
  for (size_t i = 0; i < kKvhostOptionCount; ++i) {
    const std::string name = kKvhostOptions[i].name;
    // A space before the name and a space or newline after it means a name counts only as a whole
    // word, so "--foo" found inside "--foobar" would not pass.
    EXPECT_TRUE(r.Says(" " + name + " ") || r.Says(" " + name + "\n")) << name;
  }
}

TEST(KvhostOptions, TheReadmesListIsTheTable) {
  std::ifstream in(KV_TEST_SOURCE_DIR "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string open =
      "the kvhost_options test\nfails when they differ from it, and prints them as they should read. -->\n";
  const std::string close = "<!-- end of the option tables -->";
  const size_t from = readme.find(open);
  const size_t to = readme.find(close);
  ASSERT_NE(from, std::string::npos) << "README.md has no option tables";
  ASSERT_NE(to, std::string::npos);
  // The tables are the text strictly between the end of the opening marker and the start of the
  // closing one, so neither marker is part of what is compared.
  const std::string tables = readme.substr(from + open.size(), to - from - open.size());
  EXPECT_EQ(tables, KvhostOptionsMarkdown()) << "README.md's option tables should read:\n" << KvhostOptionsMarkdown();
}

TEST(KvhostOptions, NamesAndLettersAreEachOnesOnly) {
  std::set<std::string> names, letters;
  for (size_t i = 0; i < kKvhostOptionCount; ++i) {
    const SKvhostOption& o = kKvhostOptions[i];
    // insert().second is false when the name is already in the set, so a repeated option name
    // fails here, and lookup by name must find this very entry.
    EXPECT_TRUE(names.insert(o.name).second) << o.name;
    EXPECT_EQ(KvhostOption(o.name), &o);
    // Reads only the first character, so an empty README text fails.
    EXPECT_TRUE(*o.readme) << o.name << " has no text in the README";
    // letters is a space-separated list; each pass takes the word before the first space and keeps
    // the rest, so "-a -b" gives "-a", then "-b", then an empty string that ends the loop.
    for (std::string l, all = o.letters; !all.empty();) {
      const size_t space = all.find(' ');
      l = all.substr(0, space);
      all = space == std::string::npos ? "" : all.substr(space + 1);
      EXPECT_TRUE(letters.insert(l).second) << l;
      EXPECT_EQ(KvhostLetterOption(l), &o) << l;
    }
  }
  // Names and letters that are not in the table give nullptr, not some entry.
  EXPECT_EQ(KvhostOption("--nothing"), nullptr);
  EXPECT_EQ(KvhostLetterOption("-x"), nullptr);
}

}  // namespace

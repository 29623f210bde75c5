// kvhost with the product's plug-in, as a user meets it: the versions it
// names, and the documents a run made and did not save.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/Fixtures.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using Outcome = kvtest::ShellOutcome;

class KvhostUser : public ::testing::Test {
 protected:
  Outcome Kvhost(const std::string& args, const char* quiet = "--quiet") {
    return kvtest::Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost " + quiet + " --prefs " + dir.path() + " " + args);
  }
  kvtest::TempDir dir;
};

TEST_F(KvhostUser, VersionNamesKvhostAndTheProduct) {
  Outcome r = Kvhost("--version");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("kvhost 3.0, plug-in Korvel Velmora 3.0k\n", r.out);
}

// Output into a pipe whose reader has gone (kvhost ... | head -1): the
// writes fail, and the run goes on to save and ends as it would have. Each
// run writes to the closed pipe before it ends (a run that writes nothing
// would never meet it), on standard error or on standard output.
TEST_F(KvhostUser, AClosedOutputPipeDoesNotEndTheRun) {
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  kvfix::WriteSimple(in, 4);
  struct Case {
    const char* name;
    std::string args;
    const char* said;  // a part of what the run writes, seen when nothing is closed
    bool saves;
  };
  const Case cases[] = {
      {"a note on standard error, then the save", "--command CreateSample --save " + out + " " + in, "no step reads",
       true},
      {"a listing on standard output", "--list-commands", "CreateSample", false},
  };
  const std::string kvhost = std::string(KV_TEST_BUILD_DIR) + "/kvhost --prefs " + dir.path() + " ";
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    // Open, the run writes what the case says: the closed pipe meets it.
    Outcome open = kvtest::Shell(kvhost + c.args + " 2>&1");
    EXPECT_EQ(0, open.status) << c.name << ": " << open.out;
    EXPECT_NE(open.out.find(c.said), std::string::npos) << c.name << ": " << open.out;
    std::filesystem::remove(out);
    const std::string status = dir.file("status");
    kvtest::Shell("{ sleep 0.3; " + kvhost + c.args + "; echo $? >&3; } 3>" + status + " 2>&1 | head -c 0");
    std::string said;
    std::ifstream(status) >> said;
    EXPECT_EQ("0", said) << c.name << ": 141 is SIGPIPE";
    if (c.saves) {
      EXPECT_TRUE(std::filesystem::exists(out)) << c.name;
      EXPECT_EQ(0, kvtest::Shell("qpdf --check " + out).status) << c.name;
    }
  }
}

// In a folder everyone may write to that keeps each one's entries (as /tmp
// is), another user made report.pdf a link to the person's thesis: the
// person's kvhost --save onto it does not follow the link, and the thesis is
// as it was; a link the person made there is followed. The person is a
// second user (setpriv), which takes root; kvhost keeps the rule whether or
// not the kernel's own protection of such links is on.
TEST_F(KvhostUser, ASaveDoesNotFollowAnotherUsersLinkInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "running kvhost as a second user needs root";
  if (kvtest::Shell("command -v setpriv").status != 0) GTEST_SKIP() << "setpriv is not installed";
  constexpr uid_t kPerson = 54323, kOther = 54321;
  const std::string home = dir.file("home"), shared = dir.file("shared");
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(home.c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(shared.c_str(), 0755));
  ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
  const std::string in = home + "/in.pdf", thesis = home + "/thesis.pdf";
  kvfix::WriteSimple(in, 4);
  for (const std::string& f : {home, in}) ASSERT_EQ(0, ::chown(f.c_str(), kPerson, kPerson)) << f;
  struct Case {
    const char* name;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link", kOther, false},
      {"the person's own link", kPerson, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    kvfix::WriteSimple(thesis, 2);
    ASSERT_EQ(0, ::chown(thesis.c_str(), kPerson, kPerson));
    const std::string link = shared + "/report" + std::to_string(++n) + ".pdf";
    ASSERT_EQ(0, ::symlink(thesis.c_str(), link.c_str()));
    ASSERT_EQ(0, ::lchown(link.c_str(), c.linkOwner, c.linkOwner));
    const std::string before = kvtest::ReadWholeFile(thesis);
    Outcome r = kvtest::Shell("setpriv --reuid=" + std::to_string(kPerson) + " --regid=" + std::to_string(kPerson) +
                              " --clear-groups " + KV_TEST_BUILD_DIR + "/kvhost --quiet --prefs " + home +
                              "/prefs --command ReversePageOrder --save " + link + " " + in);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name << ": the link stays a link";
    if (c.followed) {
      EXPECT_EQ(0, r.status) << c.name << ": " << r.out;
      EXPECT_EQ("4", kvtest::Shell("qpdf --show-npages " + thesis).out.substr(0, 1)) << c.name;
      EXPECT_EQ(0, kvtest::Shell("qpdf --check " + thesis).status) << c.name;
    } else {
      EXPECT_NE(0, r.status) << c.name;
      EXPECT_TRUE(r.Says("another user made")) << c.name << ": " << r.out;
      EXPECT_EQ(before, kvtest::ReadWholeFile(thesis)) << c.name << ": the thesis was replaced";
    }
  }
}

// Splitting odd and even pages makes two documents; --save saves the one in
// front. The other's pages would be lost: the run names it and fails, and
// --save-all saves both.
TEST_F(KvhostUser, ASplitSavedByHalfFails) {
  const std::string in = dir.file("in.pdf");
  kvfix::WriteSimple(in, 8);
  const std::string split = "--set Action=Split --command EvenOddShuffle ";
  Outcome half = Kvhost(split + "--save " + dir.file("half.pdf") + " " + in);
  EXPECT_EQ(1, half.status) << half.out;
  EXPECT_TRUE(half.Says("kvhost: a document the steps made or changed was not saved, and its work is lost:\n"
                        "  \"Odd pages 1\" (4 pages)\n"
                        "kvhost: --save-all DIR saves every document the steps made or changed, as DIR/<window "
                        "title>.pdf (an input as DIR/<its file name>)\n"))
      << half.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("half.pdf")));
  Outcome all = Kvhost(split + "--save-all " + dir.file("all") + " " + in);
  EXPECT_EQ(0, all.status) << all.out;
  EXPECT_EQ("", all.out);
  for (const char* made : {"all/Odd pages 1.pdf", "all/Even pages 1.pdf"})
    EXPECT_EQ(0, kvtest::Shell("qpdf --check '" + dir.file(made) + "'").status) << made;
  // A step that makes a new document of the one in front takes its pages
  // on: the even pages went into the reversed copy; the odd ones are lost.
  Outcome chained = Kvhost(split + "--set NewDoc=1 --command ReversePageOrder --save " + dir.file("rev.pdf") + " " + in);
  EXPECT_EQ(1, chained.status) << chained.out;
  EXPECT_TRUE(chained.Says("kvhost: a document the steps made or changed was not saved, and its work is lost:\n"
                           "  \"Odd pages 1\" (4 pages)\n"))
      << chained.out;
  EXPECT_FALSE(chained.Says("Even pages")) << chained.out;
  Outcome tried = Kvhost(split + in, "");
  EXPECT_EQ(0, tried.status) << tried.out;
  EXPECT_TRUE(tried.Says("kvhost: nothing was saved (no --save or --save-all); the steps made or changed:\n"
                         "  \"Odd pages 1\" (4 pages)\n  \"Even pages 1\" (4 pages)\n"))
      << tried.out;
}

// A key typed with --set that the chosen mode does not read stops the run
// before anything runs, saying which setting makes it read; the same key
// in a parameter file is warned about, and the run goes on.
TEST_F(KvhostUser, ASettingTheModeDoesNotReadStopsTheRun) {
  const std::string in = dir.file("in.pdf");
  kvfix::WriteSimple(in, 4);
  Outcome r = Kvhost("--set Action=Split --set ReverseEven=1 --command EvenOddShuffle --save-all " + dir.file("all") +
                     " " + in);
  EXPECT_EQ(2, r.status) << r.out;
  EXPECT_EQ("kvhost: --command EvenOddShuffle: ReverseEven is read only with Action No or OddsFirst: add --set "
            "Action=No, or leave ReverseEven out.\nkvhost: nothing was run\n",
            r.out);
  EXPECT_FALSE(std::filesystem::exists(dir.file("all")));
  const std::string params = dir.file("p.xml");
  kvtest::WriteWholeFile(params, "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n"
                                 "<A N='Action'>Split</A>\n<B N='ReverseEven'>1</B>\n</ITEMS>\n</RUVURAZAR>\n");
  Outcome file = Kvhost("--params " + params + " --command EvenOddShuffle --save-all " + dir.file("all") + " " + in);
  EXPECT_EQ(0, file.status) << file.out;
  EXPECT_EQ("warning [Korvel Velmora 3.0k]: ReverseEven is not read with Action = Split: it is ignored.\n", file.out);
}

}  // namespace

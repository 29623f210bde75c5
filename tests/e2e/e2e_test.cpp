// The plug-in in the host program, as a user runs it: kvhost loads the real
// bundle (build/plugins/kv3) to start, list its menus and commands and refuse
// hosts that lack what it needs; the test bundle kv3test (the same frame with
// a test command that reverses pages) drives the command roads: commands by
// key with remembered or given parameters, menu items with answered dialogs,
// histories written into the saved files and replayed, and named actions.
// Results are read back with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixtures/Fixtures.h"
#include "foundation/KCab.h"
#include "foundation/KCabXML.h"
#include "support/E2ESupport.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using Outcome = kvtest::ShellOutcome;
using kvtest::CabXML;
using kvtest::Shell;

using kvtest::PageTexts;

// A fixture whose TempDir is new for each test and serves both as kvhost's preferences folder and
// as the home of every input, output, parameter and answer file. Remembered state in dir/Korvel
// therefore never crosses from one test to another.
class Host : public ::testing::Test {
 protected:
  // kvhost with the real bundle (test: false) or the test bundle, in the
  // session's preferences folder.
  Outcome Kvhost(const std::string& args, bool test = true, bool quiet = true) {
    // Only the test bundle is named with --plugin; with test false no plug-in option is passed, so
    // kvhost uses the bundle it loads by itself.
    std::string plugin = test ? std::string(" --plugin ") + KV_TEST_BUNDLE_DIR : std::string();
    // Pointing --prefs at dir.path() is what puts remembered parameters into dir/Korvel/kv3.xml,
    // the file several tests look for. Passing quiet as false drops --quiet, which the
    // remembered-parameters test needs to see its notice.
    return Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost" + (quiet ? " --quiet" : "") + " --static-id --prefs " +
                 dir.path() + plugin + " " + args);
  }
  // The pages of such a document read back through PageTexts as "Page 1", "Page 2" and so on; the
  // reversal tests compare against exactly that text.
  std::string Doc(const char* name, int pages) {
    std::string path = dir.file(name);
    kvfix::WriteSimple(path, pages);
    return path;
  }
  // Takes ownership of cab: it is destroyed once written, so the caller must not touch it
  // afterwards.
  std::string Cabinet(const char* name, SKCab* cab) {
    std::string path = dir.file(name);
    kvtest::WriteWholeFile(path, CabXML(cab));
    KCabDestroy(cab);
    return path;
  }
  // The test command completes only when Really is true: with false the run ends with status 1 and
  // "did not complete", and nothing is saved.
  static SKCab* Really(bool really) {
    SKCab* cab = KCabNewInner();
    KCabPutBool(cab, "Really", really);
    return cab;
  }

  kvtest::TempDir dir;
};

// ---- the real bundle

TEST_F(Host, ThePlugInStartsWithAFreshPreferencesFolder) {
  // The bundle is passed as false, so this is the real bundle. With no document open, items that
  // need one are listed with a trailing "(disabled)".
  Outcome r = Kvhost("--list-menus", false);
  ASSERT_EQ(0, r.status) << r.out;
  // Each line is indented by its depth in the menu tree, then carries the key, a tab and the
  // title.
  EXPECT_TRUE(r.Says("Extensions\tExtensions\n  KRVL:Velmora3:ImposeSub\tKorvel Velmora 3\n")) << r.out;
  EXPECT_TRUE(r.Says("    KRVL:Velmora3:ControlPanel\tControl Panel...\n")) << "messages are loaded";
  EXPECT_TRUE(r.Says("    KRVL:Velmora3:nUpPages\tN-up Pages...\t(disabled)\n")) << "no document is open";
  EXPECT_TRUE(r.Says("    KRVL:Velmora3:Remember\tRemember Last Command...\t(disabled)\n"));
  EXPECT_TRUE(r.Says("    KRVL:Velmora3:Sep\t-\t(disabled)\n"));
  EXPECT_TRUE(r.Says("  KRVL:Velmora3:Help\tKorvel Velmora 3...\n"));
  EXPECT_TRUE(r.Says("    KRVL:Velmora3:About\tKorvel Velmora 3...\n"));
  EXPECT_TRUE(r.Says("    KRVL:Velmora3:Prefs\tKorvel Velmora 3\n"));
  EXPECT_FALSE(r.Says("error")) << r.out;

  // The same item loses its "(disabled)" mark once a document is given.
  Outcome withDoc = Kvhost("--list-menus " + Doc("in.pdf", 2), false);
  EXPECT_TRUE(withDoc.Says("    KRVL:Velmora3:nUpPages\tN-up Pages...\n")) << withDoc.out;
}

TEST_F(Host, HostVersions) {
  // Every version from 7.0 to 10.0 is accepted and shows the plug-in's submenu.
  for (const char* version : {"7.0", "8.1", "9.0", "10.0"}) {
    Outcome r = Kvhost(std::string("--host-version ") + version + " --list-menus", false);
    EXPECT_EQ(0, r.status) << version << "\n" << r.out;
    EXPECT_TRUE(r.Says("KRVL:Velmora3:ImposeSub")) << version;
  }
  // An older host lacks the function tables the plug-in is written against.
  Outcome old = Kvhost("--host-version 6.0 --list-menus", false);
  // A refused handshake exits with 1, while refusals of the command line itself (an unknown
  // command, a missing folder, an unknown action) exit with 2.
  EXPECT_EQ(1, old.status);
  EXPECT_TRUE(old.Says("refused the handshake: it needs the host function table AcroView of version 7.0 or later, "
                       "and this host reports version 6.0"))
      << old.out;
  EXPECT_TRUE(old.Says("--host-version N.M sets the version kvhost reports")) << old.out;
  EXPECT_FALSE(old.Says("KRVL:Velmora3"));
}

TEST_F(Host, CommandsAreListedAndUnknownOnesRefused) {
  Outcome r = Kvhost("--list-commands", false);
  ASSERT_EQ(0, r.status) << r.out;
  // Splits the output into lines, and each must hold a tab. A last line with no newline is taken
  // whole (end is npos); a trailing newline ends the loop because start then reaches the size.
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    std::string line = r.out.substr(start, end - start);
    EXPECT_NE(std::string::npos, line.find('\t')) << "key, tab, title: " << line;
    start = end == std::string::npos ? r.out.size() : end + 1;
  }
  // Refused before anything runs, naming the nearest command when one is near.
  Outcome unknown = Kvhost("--command NoSuchCommand " + Doc("in.pdf", 1), false);
  EXPECT_EQ(2, unknown.status);
  EXPECT_TRUE(unknown.Says("kvhost: --command NoSuchCommand: There is no command NoSuchCommand; --list-commands lists "
                           "the commands.\nkvhost: nothing was run"))
      << unknown.out;
  // The lookup is case-sensitive: "nup" is refused, but Nup is offered as the near match.
  Outcome near = Kvhost("--command nup " + Doc("in.pdf", 1), false);
  EXPECT_EQ(2, near.status);
  EXPECT_TRUE(near.Says("There is no command nup; did you mean Nup?")) << near.out;
}

// Answers that do not read stop the run before the menu item: no dialog runs
// on answers nobody gave, nothing is saved.
TEST_F(Host, UnreadableAnswersStopTheRun) {
  kvtest::WriteWholeFile(dir.file("a.xml"), "<not a cabinet");
  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("--answers " + dir.file("a.xml") + " --menu KRVL:Velmora3:ReversePages --save " + out + " " +
                     Doc("in.pdf", 2));
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_TRUE(r.Says("The dialog answers in " + dir.file("a.xml") +
                     " could not be read: the text ends inside a tag or comment on line 1; is the file cut off?"))
      << r.out;
  EXPECT_TRUE(r.Says("kvhost: --answers " + dir.file("a.xml") + ": the answers could not be read")) << r.out;
  // Neither the output nor kv3.xml exists. A menu run writes kv3.xml (see the menu test), so its
  // absence shows the dialog step never started.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(dir.file("Korvel/kv3.xml"))) << "the command never ran";
}

// Parameters remembered from an earlier run are no surprise: kvhost names
// the file they come from.
TEST_F(Host, ACommandOnRememberedParametersSaysWhereTheyAre) {
  std::string in = Doc("in.pdf", 2);
  // The first run has nothing remembered yet; it writes kv3.xml, which the second run then reads.
  Outcome first = Kvhost("--command ReversePageOrder " + in, true, false);
  EXPECT_FALSE(first.Says("remembered")) << first.out;
  Outcome second = Kvhost("--command ReversePageOrder " + in, true, false);
  EXPECT_TRUE(second.Says("kvhost: ReversePageOrder runs on the parameters remembered from an earlier run, in " +
                          dir.path() + "/Korvel/kv3.xml"))
      << second.out;
  EXPECT_FALSE(Kvhost("--command ReversePageOrder " + in).Says("remembered")) << "not with --quiet";
}

// ---- the command roads, with the test bundle

TEST_F(Host, ACommandRunsOnTheActiveDocumentAndItsHistoryTravelsWithTheFile) {
  Outcome list = Kvhost("--list-commands");
  // The test bundle offers exactly one command.
  EXPECT_EQ("ReversePageOrder\tReverse the page order\n", list.out);

  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("--command ReversePageOrder --save " + out + " " + Doc("in.pdf", 3));
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ("Page 3 Page 2 Page 1", PageTexts(out));
  EXPECT_EQ(0, Shell("qpdf --check " + out).status);
  // The history goes into the saved PDF as an attachment named KRVL.command.history.
  EXPECT_TRUE(Shell("qpdf --list-attachments " + out).Says("KRVL.command.history"));

  Outcome history = Kvhost("--history " + out);
  ASSERT_EQ(0, history.status) << history.out;
  EXPECT_TRUE(history.Says("HistoryList_V1"));
  EXPECT_TRUE(history.Says("HistoryItem_V1"));
  EXPECT_TRUE(history.Says("ReversePageOrder"));
  EXPECT_TRUE(history.Says("KRVL_KorvelVelmora3")) << "the provider";

  // A document written by WriteSimple was never saved by the program, so it has no history and the
  // run exits with 1.
  Outcome none = Kvhost("--history " + Doc("plain.pdf", 1));
  EXPECT_EQ(1, none.status);
  EXPECT_TRUE(none.Says("error [Korvel Velmora 3.0k]: The document has no command history: a file holds one only when this "
                     "program saved it after running its commands.")) << none.out;
}

TEST_F(Host, GivenParametersDecideTheRun) {
  std::string in = Doc("in.pdf", 2);
  Outcome no = Kvhost("--params " + Cabinet("no.xml", Really(false)) + " --command ReversePageOrder --save " +
                      dir.file("no.pdf") + " " + in);
  EXPECT_EQ(1, no.status);
  EXPECT_TRUE(no.Says("did not complete")) << no.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("no.pdf"))) << "nothing runs after a failed step";

  // Really is true here, so the same input is reversed and saved.
  Outcome bad = Kvhost("--params " + Cabinet("yes.xml", Really(true)) + " --command ReversePageOrder --save " +
                       dir.file("yes.pdf") + " " + in);
  ASSERT_EQ(0, bad.status) << bad.out;
  EXPECT_EQ("Page 2 Page 1", PageTexts(dir.file("yes.pdf")));

  kvtest::WriteWholeFile(dir.file("broken.xml"), "<not a cabinet");
  Outcome broken = Kvhost("--params " + dir.file("broken.xml") + " --command ReversePageOrder " + in);
  EXPECT_EQ(1, broken.status);
  EXPECT_TRUE(broken.Says("The command parameters in " + dir.file("broken.xml") + " could not be read: the text ends"))
      << broken.out;
}

TEST_F(Host, SavesReplaceTheirFileInPlaceOrSayWhyNot) {
  // Onto the input file itself: the document reads its pages from the file
  // the save replaces.
  std::string in = Doc("in.pdf", 3);
  // The input and the save path are the same file, and the page count must survive the
  // replacement.
  Outcome self = Kvhost("--command ReversePageOrder --save " + in + " " + in);
  ASSERT_EQ(0, self.status) << self.out;
  EXPECT_EQ("Page 3 Page 2 Page 1", PageTexts(in));
  EXPECT_EQ(0, Shell("qpdf --check " + in).status);
  EXPECT_TRUE(Shell("pdfinfo " + in).Says("Pages:           3"));

  // Through a symbolic link, onto a private file: the link stays, the file keeps its permissions.
  std::string target = Doc("private.pdf", 2);
  // The target is readable and writable by its owner only. The save goes through the link, whose
  // relative target resolves inside dir.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink("private.pdf", dir.file("link.pdf"));
  Outcome linked = Kvhost("--command ReversePageOrder --save " + dir.file("link.pdf") + " " + Doc("two.pdf", 2));
  ASSERT_EQ(0, linked.status) << linked.out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.pdf")));
  // The pages of two.pdf, reversed, land in the file the link points at.
  EXPECT_EQ("Page 2 Page 1", PageTexts(target));
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(target).permissions());

  // Into a folder that does not exist: refused before the step runs, naming the folder.
  std::string missing = dir.file("no/such/folder/out.pdf");
  Outcome failed = Kvhost("--command ReversePageOrder --save " + missing + " " + Doc("three.pdf", 2));
  EXPECT_EQ(2, failed.status);
  EXPECT_TRUE(failed.Says("kvhost: --save " + missing + ": the folder " + dir.file("no/such/folder") +
                          " does not exist; make it first, or save into a folder that is there"))
      << failed.out;
  // rfind with position 0 tests for a prefix: no "kvtmp-" file may be left in dir by any of the
  // saves above.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(0u, e.path().filename().string().rfind("kvtmp-", 0)) << e.path();
}

TEST_F(Host, MenuItemsAnswerTheirDialogsAndRememberTheAnswers) {
  std::string in = Doc("in.pdf", 3);
  std::string out = dir.file("out.pdf");
  // Given no --answers, the menu item still completes and remembers its answers in kv3.xml.
  Outcome ok = Kvhost("--menu KRVL:Velmora3:ReversePages --save " + out + " " + in);
  ASSERT_EQ(0, ok.status) << ok.out;
  EXPECT_EQ("Page 3 Page 2 Page 1", PageTexts(out));
  EXPECT_TRUE(std::filesystem::exists(dir.file("Korvel/kv3.xml"))) << "the answers are remembered";

  // The answers are keyed by the dialog's name, "Test reverse", and hold Really false.
  SKCab* answers = KCabNewInner();
  KCabPutCab(answers, "Test reverse", Really(false));
  Outcome no = Kvhost("--answers " + Cabinet("a.xml", answers) + " --menu KRVL:Velmora3:ReversePages " + in);
  EXPECT_EQ(1, no.status) << no.out;
  EXPECT_TRUE(no.Says("did not complete")) << no.out;

  // The last answers were remembered: the command by key runs on them.
  Outcome remembered = Kvhost("--command ReversePageOrder " + in);
  // Fails with 1 because the remembered answer is Really false, the value the menu run above
  // stored.
  EXPECT_EQ(1, remembered.status) << remembered.out;

  // No document is given, so the item is disabled and the run exits with 1.
  Outcome disabled = Kvhost("--menu KRVL:Velmora3:ReversePages");
  EXPECT_EQ(1, disabled.status);
  EXPECT_TRUE(disabled.Says("is disabled")) << "without a document";
}

TEST_F(Host, AHistoryIsReplayedOnAnotherDocument) {
  std::string first = dir.file("first.pdf");
  // first.pdf now carries a history naming ReversePageOrder; replaying it on a four-page document
  // reverses that document too.
  ASSERT_EQ(0, Kvhost("--command ReversePageOrder --save " + first + " " + Doc("a.pdf", 2)).status);
  std::string second = dir.file("second.pdf");
  Outcome r = Kvhost("--replay " + first + " --save " + second + " " + Doc("b.pdf", 4));
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ("Page 4 Page 3 Page 2 Page 1", PageTexts(second));
  EXPECT_TRUE(Kvhost("--history " + second).Says("ReversePageOrder"));

  // plain.pdf has no history to replay, so the run exits with 1.
  Outcome nothing = Kvhost("--replay " + Doc("plain.pdf", 1) + " " + Doc("c.pdf", 1));
  EXPECT_EQ(1, nothing.status);
}

TEST_F(Host, NamedActionsPlayOnTheActiveDocument) {
  // One action: the ReversePageOrder command with no dialog and Really set true in its parameters.
  SKCab* list = KCabNewInner();
  KCabPutAtom(list, "Category", ASAtomFromString("OneCommand_V1"));
  KCabPutAtom(list, "UIMode", ASAtomFromString("None"));
  KCabPutAtom(list, "Command", ASAtomFromString("ReversePageOrder"));
  KCabPutBool(list, "Params:Really", 1);
  // The store holds a collection keyed by the command name, with the action as item 0 under the
  // name "flip"; colon-separated keys are paths into nested cabinets.
  SKCab* store = KCabNewInner();
  KCabPutAtom(store, "Memory:Category", ASAtomFromString("KVCatCollection_V1"));
  KCabPutStringCopy(store, "Memory:ReversePageOrder:Name", "ReversePageOrder");
  KCabPutAtom(store, "Memory:ReversePageOrder:Category", ASAtomFromString("KVCmdCollection_V1"));
  KCabPutStringCopy(store, "Memory:ReversePageOrder:Item:0:Name", "flip");
  KCabPutCab(store, "Memory:ReversePageOrder:Item:0:Item", list);
  std::filesystem::create_directories(dir.file("Korvel"));
  // Written before the run, because kvhost looks up --play names in this file of the preferences
  // folder.
  kvtest::WriteWholeFile(dir.file("Korvel/kvplusmemory3.xml"), CabXML(store));
  KCabDestroy(store);

  std::string out = dir.file("out.pdf");
  Outcome r = Kvhost("--play flip --save " + out + " " + Doc("in.pdf", 3));
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ("Page 3 Page 2 Page 1", PageTexts(out));
  // Playing writes a count back into the same store file.
  EXPECT_TRUE(kvtest::ReadWholeFile(dir.file("Korvel/kvplusmemory3.xml")).find("Count") != std::string::npos)
      << "the playing is counted";

  Outcome missing = Kvhost("--play nothing " + Doc("in2.pdf", 1));
  EXPECT_EQ(2, missing.status);
  EXPECT_TRUE(missing.Says("There is no action named nothing; --list-actions lists the actions of the preferences "
                           "folder"))
      << missing.out;
  Outcome listed = Kvhost("--list-actions");
  EXPECT_EQ(0, listed.status) << listed.out;
  // Each action is listed as command, colon, action name.
  EXPECT_EQ("ReversePageOrder:flip\n", listed.out);
}

TEST_F(Host, PanelsMissingFromTheBuildSaySo) {
  // The real Prefs menu item is not in the test bundle's build, so selecting it fails with 1 and
  // that message.
  Outcome r = Kvhost("--menu KRVL:Velmora3:Prefs " + Doc("in.pdf", 1));
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_TRUE(r.Says("\"Preferences\" is not available in this build of the plug-in.")) << r.out;
}

}  // namespace

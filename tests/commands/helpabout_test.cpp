// The help centre and the about box, driven headless: web addresses with
// their placeholders filled and escaped, the manuals beside the plug-in
// opened once each, the logo drawn from the bundle's PDF resource and
// forgotten when the host closes its internal documents.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "PlugInTestSupport.h"
#include "commands/HelpAbout.h"
#include "commands/Prefs.h"
#include "foundation/ProductName.h"
#include "fixtures/Fixtures.h"
#include "foundation/KCab.h"
#include "foundation/KFile.h"
#include "foundation/MemFileSys.h"
#include "foundation/MessageTable.h"
#include "frame/KVCommands.h"
#include "frame/PlugIn.h"
#include "host/ASExtension.h"
#include "host/AV.h"
#include "host/AVAlert.h"
#include "host/HostTables.h"
#include "host/Notify.h"
#include "kctl/mac/MacDialog.h"
#include "kctl/mac/PDFCtl.h"
#include "platform/Pf.h"
#include "support/PfTestSupport.h"
#include "support/TempDir.h"

namespace {

using kvtest::PfDump;
using kvtest::PfText;

// The dialog the driver currently reports as front. Every helper below acts on it.
PfDialogRef Front() { return PfDriverFindDialog(nullptr); }
// Message text for a key from the loaded test messages, used both to find buttons by caption and
// to match titles and alerts.
std::string T(const char* key) { return kvtest::Text(key); }
// A zero item means no item in the front dialog carries that caption.
bool HasCaption(const char* key) { return PfDriverItemByCaption(Front(), T(key).c_str()) != 0; }
// Presses the button captioned with the key's text. A missing button fails the current step and
// names the key.
void Press(const char* key) { ASSERT_TRUE(PfDriverPressButton(Front(), T(key).c_str())) << key; }
std::string Title() {
  const char* title = PfGetWindowTitleUTF8(PfGetDialogWindow(Front()));
  // A null title becomes an empty string, so comparisons never build a std::string from null.
  return title ? title : "";
}
std::vector<std::string> Launched() {
  std::vector<std::string> urls;
  // Copies every address the platform layer recorded, in launch order. The record is cleared by
  // PfResetAll.
  for (int32_t i = 0; i < PfLaunchedURLCount(); ++i) urls.push_back(PfLaunchedURL(i));
  return urls;
}

// ---- texts and addresses (no dialog)

TEST(HelpTexts, ValuesAreEscapedByteByByteWithinTheirRoom) {
  // Each case gives a value, the room in bytes including the terminating NUL, and the expected
  // output. "abcd" in 4 keeps "abc". " x" in 4 fits "%20" exactly, leaving no room for "x". "a b"
  // in 4 stops after "a" because "%20" would need five bytes with the NUL.
  struct Case {
    std::string value;
    size_t size;
    std::string escaped;
  } cases[] = {
      {"a b/c", 200, "a%20b%2fc"},
      {"\x5A\x95\x5F\x2D", 200, "Z%95_%2d"},
      {"Mac OS 10.4.9", 200, "Mac%20OS%2010.4.9"},
      {"abc", 4, "abc"},     // a plain byte needs itself and the NUL
      {"abcd", 4, "abc"},
      {" x", 4, "%20"},      // an escaped one needs three and the NUL
      {"a b", 4, "a"},       // escaping stops at the first byte that does not fit
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    // The buffer is larger than any room, but only c.size is passed, so c.size alone limits the
    // output.
    char out[200];
    EscapeURLValue(c.value.c_str(), out, c.size);
    EXPECT_EQ(c.escaped, out) << c.value << " in " << c.size;
  }
}

// TextSubstitute returns 1 when it replaced an occurrence and 0 otherwise, and copies the text
// either way. With 16 bytes there is room for 15 characters, so the long replacement keeps exactly
// "a-long-replacem" and the tail is lost.
TEST(HelpTexts, SubstitutionsCutToTheirRoom) {
  char out[16];
  EXPECT_EQ(1, TextSubstitute("one <x> two <x>", out, sizeof out, "<x>", "1"));
  EXPECT_STREQ("one 1 two <x>", out) << "the first occurrence only";
  EXPECT_EQ(0, TextSubstitute("nothing here", out, sizeof out, "<x>", "1"));
  EXPECT_STREQ("nothing here", out);
  EXPECT_EQ(1, TextSubstitute("<x>tail", out, sizeof out, "<x>", "a-long-replacement"));
  EXPECT_STREQ("a-long-replacem", out) << "each part cut to the room left";
  // The placeholder starts at offset 19, past the 15 characters that fit, so it is never reached.
  EXPECT_EQ(0, TextSubstitute("0123456789012345678<x>", out, sizeof out, "<x>", "1"))
      << "an occurrence beyond the room is not replaced";

  // The global form replaces every occurrence of the search text and leaves other placeholders
  // such as <y> alone.
  EXPECT_EQ(1, GlobalTextSubstitute("<x>+<x>=<y>", out, sizeof out, "<x>", "2"));
  EXPECT_STREQ("2+2=<y>", out);
  EXPECT_EQ(1, GlobalTextSubstitute("aXa", out, sizeof out, "a", "aa"));
  EXPECT_STREQ("aaXaa", out) << "a replacement is not searched again";
  // Primed so that the check shows an empty search text writes nothing at all, besides returning
  // 0.
  std::strcpy(out, "untouched");
  EXPECT_EQ(0, GlobalTextSubstitute("abc", out, sizeof out, "", "z"));
  EXPECT_STREQ("untouched", out);
}

// The cases show that only a lowercase start and a length of seven count. "htxxxxx" passes,
// "http:/" fails with six characters, and a capitalised scheme fails.
TEST(HelpTexts, WebAddressesWorthAButton) {
  struct Case {
    const char* text;
    bool worth;
  } cases[] = {{"https://x", true}, {"http://", true}, {"htxxxxx", true}, {"http:/", false},
               {"ftp://example", false}, {"Http://example", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(c.worth, UrlStringSpecified(c.text) != 0) << c.text;
  EXPECT_FALSE(UrlStringSpecified(nullptr));
}

TEST(HelpTexts, PlaceholdersAreFilledEveryTimeTheyOccur) {
  PfResetAll();
  // The trailing arguments are placeholder and value pairs ending in nullptr. Each value is
  // escaped, and it fills every occurrence of its placeholder. The second pair inserts "<v>" after
  // the first pair has already run, so that text stays as the escaped "%3cv%3e".
  EXPECT_TRUE(LaunchURLWithSubstitution("x?a=<v>&b=<v>&c=<w>", "<v>", "1 2", "<w>", "<v>", nullptr));
  ASSERT_EQ(1u, Launched().size());
  EXPECT_EQ("x?a=1%202&b=1%202&c=%3cv%3e", Launched()[0]);
  // A value that holds its own placeholder ends (one pass).
  EXPECT_TRUE(LaunchURLWithSubstitution("p=ab", "ab", "ab", nullptr));
  // Index 1, because the first launch in this test is still recorded.
  EXPECT_EQ("p=ab", Launched()[1]);
  PfResetAll();
}

TEST(HelpTexts, VersionTextsNameThisSystemAndTheHostProgram) {
  PfResetAll();
  char text[100];
  GetOSVersion(text, sizeof text);
  struct utsname u;
  ASSERT_EQ(0, uname(&u));
  // Expected to be uname's system name, release and machine, joined by single spaces.
  EXPECT_EQ(std::string(u.sysname) + " " + u.release + " " + u.machine, text);

  // The minor value 0x0102 shows as 1.2, from its high and low bytes. With 5 and 0 the string
  // reads 5.0.0.
  ASHostVersionSet(9, 0x0102);
  GetAcrobatVersionString(text, sizeof text);
  EXPECT_STREQ(" kvhost (host version 9.1.2)", text);
  ASHostVersionSet(5, 0);
  GetAcrobatVersionString(text, sizeof text);
  EXPECT_STREQ(" kvhost (host version 5.0.0)", text);
  // Reset to 9.0 before the product string, which is checked against a fixed text.
  ASHostVersionSet(9, 0);
  GetProductVersionAndStatusString(text, sizeof text);
  EXPECT_STREQ("004:03.0.9.004:0100", text);
}

TEST(HelpTexts, AnAddressUnderTheReservedInvalidNameHasNoPage) {
  // A host named invalid, or ending in that label, has no page, whatever its case and even with a
  // trailing dot or a port. A host that only contains the word, or has it as its first label,
  // still has one. Empty and hostless texts have none.
  const std::pair<const char*, bool> cases[] = {
      {"https://korvel.invalid/velmora/", false},
      {"https://KORVEL.INVALID./help?x=1", false},
      {"http://invalid/", false},
      {"https://korvel.invalid:8080/", false},
      {"https://", false},
      {"", false},
      {"https://example.org/velmora/", true},
      {"http://127.0.0.1:8000/help", true},
      {"https://invalid.example.org/", true},
      {"https://notinvalid/", true},
  };
  for (const auto& [url, page] : cases) EXPECT_EQ(page, UrlHasPage(url) != 0) << url;
  EXPECT_FALSE(UrlHasPage(nullptr));
}

// ---- dialogs, in the plug-in's frame

class HelpAbout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Platform records (launches and dialogs) are reset before anything runs, so each test counts
    // only its own.
    PfResetAll();
    PfBundleSetResourcesFolder(kvtest::PlugInSession::BundleResources().c_str());
    kvtest::LoadMessages();
    InitKVCommands(0);
    // From here on, alerts are recorded rather than shown; the tests read them back through
    // Alerts().
    AVAlertRecordStart();
    ASHostVersionSet(9, 0);
    // Resources are fetched through the plug-in's fetch procedure until TearDown removes it.
    SetMemResourceFetchProc(KVFetchPluginResource);
    bundle_ = std::string(KV_TEST_BUILD_DIR) + "/plugins/kv3";
    // The global points into bundle_'s buffer, so bundle_ must not change while the pointer is
    // set; TearDown clears it.
    gPluginBundle = bundle_.c_str();
    // Classic mode off and web access shown are the starting state. Tests that change them set
    // them back.
    gKVClassic = 0;
    gHideWebPageAccess = 0;
  }
  void TearDown() override {
    // Every test must close all the dialogs it opened.
    EXPECT_EQ(0, MacLiveDialogCount());
    AVAlertRecordStop();
    gPluginBundle = nullptr;
    SetMemResourceFetchProc(nullptr);
  }

  // Runs call with the steps answering its dialogs; the steps all run.
  template <typename F>
  auto Drive(std::vector<std::function<void()>> steps, F call) {
    // Steps are queued in the order given, and each answers the next dialog the call opens. A step
    // left pending means a dialog was expected but never appeared.
    kvtest::PfScript script;
    for (auto& s : steps) script.Then(s);
    auto result = call();
    EXPECT_EQ(0u, script.pending()) << "every step ran";
    return result;
  }

  // Alert texts recorded since SetUp or the last AVAlertClearRecorded, in order.
  static std::vector<std::string> Alerts() { return kvtest::RecordedAlerts(); }

  // Supplies the preferences folder, the settings file paths and document opening for the tests
  // below.
  kvtest::PlugInSession session_;
  std::string bundle_;
};

TEST_F(HelpAbout, TheHelpCentreOffersWhatTheTextsAndPreferencesAllow) {
  struct Seen {
    bool guide, manual, web, upgrade, home, about, external;
  };
  // Builds a step that records which help buttons are present, checks the title and closes the
  // centre. The Seen objects outlive each Drive call, so capturing the pointer by value is enough.
  auto look = [&](Seen* seen) {
    return [seen] {
      *seen = {HasCaption("dlg.help.10"), HasCaption("dlg.help.15"), HasCaption("dlg.help.30"),
               HasCaption("dlg.help.40"),  HasCaption("dlg.help.50"), HasCaption("dlg.help.70"),
               PfDriverItemById(Front(), kHelpExternalId) != 0};
      EXPECT_EQ(T("dlg.help.title"), Title());
      Press("common.button.close");
    };
  };
  Seen plain{}, hidden{}, older{};
  EXPECT_TRUE(Drive({look(&plain)}, StartHelpCentre));
  EXPECT_TRUE(plain.guide && plain.manual && plain.web && plain.upgrade && plain.home && plain.about)
      << plain.guide << plain.manual << plain.web << plain.upgrade << plain.home << plain.about;
  EXPECT_FALSE(plain.external) << "the separate-window box is for hosts 6 and 7";

  // Web access is hidden for one run only. It is restored before the older-host run, so only the
  // host version differs there.
  gHideWebPageAccess = 1;
  Drive({look(&hidden)}, StartHelpCentre);
  EXPECT_TRUE(hidden.guide && hidden.about);
  EXPECT_FALSE(hidden.web || hidden.upgrade || hidden.home) << "web access hidden by the preferences";
  gHideWebPageAccess = 0;

  // The separate-window box appears only after the host version drops to 7.
  ASHostVersionSet(7, 0);
  Drive({look(&older)}, StartHelpCentre);
  EXPECT_TRUE(older.external);
  // None of the three runs launched an address, since each only looked and closed.
  EXPECT_TRUE(Launched().empty());
}

TEST_F(HelpAbout, AWebButtonWithNoPageBehindItSaysSoAndStaysOpen) {
  // Each web button's address has no page here. Pressing it adds one alert and leaves the centre
  // open, so the second step can still find its title and close it.
  for (const char* button : {"dlg.help.30", "dlg.help.40", "dlg.help.50"}) {
    SCOPED_TRACE(button);
    // Alerts accumulate across iterations, so each one counts from the size before its own
    // presses.
    const size_t alerts = Alerts().size();
    Drive({[button] { Press(button); },
           [] {
             EXPECT_EQ(T("dlg.help.title"), Title()) << "still open";
             Press("common.button.close");
           }},
          StartHelpCentre);
    ASSERT_EQ(alerts + 1, Alerts().size());
    EXPECT_NE(std::string::npos, Alerts().back().find(T("uiimp.2.web.none")));
  }
  EXPECT_TRUE(Launched().empty());
}

// An address that sends the system's version asks first, naming this system
// and the host program; no launches nothing.
TEST_F(HelpAbout, AnAddressThatTellsTheSystemAsksFirst) {
  // Built the same way as the host version string for 9.0, which SetUp set.
  const std::string system = std::string(PfSystemDescription()) + " kvhost (host version 9.0.0)";
  // Cancelling the question returns false and launches nothing. OK launches once, with the system
  // text escaped into the os value and "en" in the lang value.
  EXPECT_FALSE(Drive({[&] {
                       EXPECT_NE(std::string::npos, PfDump(Front()).find("example.org")) << "names the host";
                       EXPECT_NE(std::string::npos, PfDump(Front()).find(system)) << PfDump(Front());
                       Press("common.button.cancel");
                     }},
                     [] { return KVLaunchEscapedURL("https://example.org/up?os=<os>&lang=<lang>", 1, nullptr); }));
  EXPECT_TRUE(Launched().empty());
  EXPECT_TRUE(Drive({[] { Press("common.button.ok"); }},
                    [] { return KVLaunchEscapedURL("https://example.org/up?os=<os>&lang=<lang>", 1, nullptr); }));
  ASSERT_EQ(1u, Launched().size());
  char escaped[200];
  EscapeURLValue(system.c_str(), escaped, sizeof escaped);
  EXPECT_EQ("https://example.org/up?os=" + std::string(escaped) + "&lang=en", Launched()[0]);
}

TEST_F(HelpAbout, AManualOpensOnceAndAgainAfterItWasClosed) {
  // The document count before the test, so that opening a manual is seen as exactly one more.
  ASInt32 docs = AVAppGetNumDocs();
  EXPECT_TRUE(Drive({[] { Press("dlg.help.10"); }}, StartHelpCentre));
  ASSERT_NE(nullptr, gettingStartedAVDoc);
  EXPECT_EQ(docs + 1, AVAppGetNumDocs());
  EXPECT_EQ(gettingStartedAVDoc, AVAppGetActiveDoc());
  EXPECT_FALSE(AVDocIsHelp(gettingStartedAVDoc)) << "help documents of their own are for hosts below 8";
  char path[1000];
  FillManualFileName(path, sizeof path, kManualGettingStarted, nullptr);
  // The file name is the bundle path followed by " gs en.pdf", beside the plug-in rather than
  // inside it.
  EXPECT_EQ(bundle_ + " gs en.pdf", path) << "beside the plug-in";

  // Chosen again: the open one comes to the front on its first page.
  AVPageViewGoTo(AVDocGetPageView(gettingStartedAVDoc), 1);
  AVDoc first = gettingStartedAVDoc;
  session_.OpenDocument("other.pdf", 2);
  EXPECT_TRUE(Drive({[] { Press("dlg.help.10"); }}, StartHelpCentre));
  EXPECT_EQ(first, gettingStartedAVDoc);
  EXPECT_EQ(first, AVAppGetActiveDoc());
  EXPECT_EQ(0, AVPageViewGetPageNum(AVDocGetPageView(first)));
  EXPECT_EQ(docs + 2, AVAppGetNumDocs()) << "no second copy";

  // Closed in the host: the next choice opens it again.
  AVDocClose(first, 1);
  EXPECT_EQ(nullptr, gettingStartedAVDoc);
  EXPECT_TRUE(Drive({[] { Press("dlg.help.15"); }}, StartHelpCentre));
  EXPECT_NE(nullptr, onlineGuideAVDoc);
  EXPECT_EQ(1, OpenKVManual(0, kManualGettingStarted, nullptr));
  EXPECT_NE(nullptr, gettingStartedAVDoc);
  EXPECT_TRUE(Alerts().empty()) << ::testing::PrintToString(Alerts());
}

TEST_F(HelpAbout, OnOlderHostsAManualOpensAsAHelpDocumentWhenAsked) {
  // The function tables are registered again after lowering the host version to 7. Checking the
  // box then opens the online guide as a help document.
  ASHostVersionSet(7, 0);
  HostRegisterFunctionTables();
  EXPECT_TRUE(Drive({[] {
                      PfDriverSetChecked(Front(), PfDriverItemById(Front(), kHelpExternalId), true);
                      Press("dlg.help.15");
                    }},
                    StartHelpCentre));
  ASSERT_NE(nullptr, onlineGuideAVDoc);
  EXPECT_TRUE(AVDocIsHelp(onlineGuideAVDoc));
  // The box's state is saved under the last-used help parameters, and the settings file gets
  // External but no key for how this one document was opened.
  SKCab* last = LoadKVParameters("Last:Help");
  ASSERT_NE(nullptr, last);
  EXPECT_TRUE(KCabGetBool(last, "External", 0)) << "the box is remembered";
  KCabDestroy(last);
  std::string file = kvtest::ReadWholeFile(session_.settings("kv3.xml"));
  EXPECT_NE(std::string::npos, file.find("External"));
  EXPECT_EQ(std::string::npos, file.find("OpenType")) << "the choice of one opening is not";
}

TEST_F(HelpAbout, AMissingManualOffersEnglishThenReports) {
  // A plug-in whose folder holds only the English getting-started guide.
  std::string lonely = session_.prefs() + "/plugins/lonely";
  std::filesystem::create_directories(lonely);
  std::filesystem::copy_file(bundle_ + " gs en.pdf", lonely + " gs en.pdf");
  gPluginBundle = lonely.c_str();
  SetMessageTableCurrentLang(gSystemMessageTable, ASAtomFromString("de"), 1);

  // Queued answers reply to the next alert: 1 accepts the English copy and commits, and 2
  // declines, which stops.
  AVAlertQueueAnswer(1);
  EXPECT_EQ(kKCtlCallBackCommitTerminate, ManualButton(nullptr, kManualGettingStarted)) << "English accepted";
  AVAlertQueueAnswer(2);
  EXPECT_EQ(kKCtlCallBackStop, ManualButton(nullptr, kManualGettingStarted)) << "English declined";
  EXPECT_EQ(kKCtlCallBackStop, ManualButton(nullptr, kManualFull)) << "no manual at all: nothing offered";
  std::vector<std::string> alerts = Alerts();
  // Four alerts in all from the three calls: the first two are the English offers, and the last
  // two report a manual that is missing.
  ASSERT_EQ(4u, alerts.size());
  EXPECT_NE(std::string::npos, alerts[0].find(T("uiimp.2.guide.missing.2")));
  EXPECT_NE(std::string::npos, alerts[1].find(T("uiimp.2.guide.missing.2")));
  EXPECT_NE(std::string::npos, alerts[2].find(T("uiimp.2.guide.missing.1")));
  EXPECT_NE(std::string::npos, alerts[3].find(T("uiimp.2.guide.missing.1")));

  AVAlertClearRecorded();
  // Asking for the full manual in English finds no file. The call returns 0 and opens no document,
  // and its single alert names the path it looked for.
  EXPECT_EQ(0, OpenKVManual(0, kManualFull, "en"));
  ASSERT_EQ(1u, Alerts().size());
  EXPECT_NE(std::string::npos, Alerts()[0].find(lonely + " gd en.pdf")) << "the path is named";
  EXPECT_EQ(nullptr, onlineGuideAVDoc);
  // The message language is set back so that later tests read English texts.
  SetMessageTableCurrentLang(gSystemMessageTable, ASAtomFromString("en"), 0);
}

TEST_F(HelpAbout, AMissingManualIsNamedOnlyWithTheFirstTwoModifierKeys) {
  gPluginBundle = "/nowhere/kv3";
  struct Case {
    ASUns32 modifiers;
    bool named;
  } cases[] = {{0, false},
               {AV_COMMAND, false},
               {AV_OPTION | AV_SHIFT, false},
               {AV_COMMAND | AV_OPTION, true},
               {AV_COMMAND | AV_OPTION | AV_SHIFT, true}};
  for (const Case& c : cases) {
    AVAlertClearRecorded();
    AVSysSetModifiers(c.modifiers);
    EXPECT_FALSE(KVManualExists(kManualFull, "en"));
    std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(c.named ? 1u : 0u, alerts.size()) << c.modifiers;
    if (c.named) {
      EXPECT_NE(std::string::npos, alerts[0].find("/nowhere/kv3 gd en.pdf not found")) << alerts[0];
    }
  }
  // Modifiers are cleared so that later tests check manuals silently.
  AVSysSetModifiers(0);
}

TEST_F(HelpAbout, TheAboutBoxShowsTheLogoAndItsPages) {
  bool logoSet = false;
  std::string title, more;
  // Three steps: read the title and the logo control, then open the more page; dump the more page
  // and close it with OK; close the about box with dlg.abt.7, which returns true.
  ASBool ok = Drive({[&] {
                       title = Title();
                       SPDFCtlInfo* logo = FindPDFCtlInfo(MacFindActiveDialogFromHandle(Front()), kRobotLogoId);
                       // The logo counts only as a non-null object drawn in fit mode.
                       logoSet = logo && !CosObjEqual(logo->object, CosNewNull()) && logo->drawMode == kPDFCtlFit;
                       Press("dlg.abt.10");
                     },
                     [&] {
                       more = PfDump(Front());
                       Press("common.button.ok");
                     },
                     [&] { Press("dlg.abt.7"); }},
                    AboutOk);
  EXPECT_TRUE(ok);
  EXPECT_EQ("About " + std::string(CurrentProductString(kProductFullName)), title);
  EXPECT_TRUE(logoSet) << "the logo form is in the preview control";
  EXPECT_TRUE(AboutLogoCached());
  // The more page carries the date this file was compiled with, and on host 9 no path text.
  EXPECT_NE(std::string::npos, more.find(std::string("Built on ") + __DATE__)) << more;
  EXPECT_EQ(std::string::npos, more.find(T("dlg.more.5"))) << "no path on hosts above 5";

  // Cancelled; then the host closes its internal documents and the logo goes.
  EXPECT_FALSE(Drive({[] { Press("common.button.cancel"); }}, AboutOk));
  AVAppFireNotification(AVAppWillCloseAllInternalDocsNSEL, nullptr);
  EXPECT_FALSE(AboutLogoCached());
  EXPECT_TRUE(Drive({[] { Press("dlg.abt.7"); }}, AboutOk));
  EXPECT_TRUE(AboutLogoCached()) << "opened afresh";
  EXPECT_TRUE(Alerts().empty()) << ::testing::PrintToString(Alerts());
}

TEST_F(HelpAbout, ALogoThatCannotBeMadeIsReportedAndNotKept) {
  // A logo resource that opens but has no page to make the form from.
  std::string resources = session_.prefs() + "/Resources";
  std::filesystem::create_directories(resources + "/PDF");
  // A one-catalog document whose page tree has no kids, placed where the about box looks for its
  // logo resource.
  kvtest::WriteWholeFile(resources + "/PDF/174",
                         "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n");
  PfBundleSetResourcesFolder(resources.c_str());
  // Counted before the showings, so a logo document left open would raise the count.
  ASInt32 files = ASFileOpenCount();
  // Shown twice. Since nothing is kept, the second showing tries again and reports again.
  for (int showing = 0; showing < 2; ++showing) {
    AVAlertClearRecorded();
    EXPECT_TRUE(Drive({[] { Press("dlg.abt.7"); }}, AboutOk));
    EXPECT_FALSE(AboutLogoCached()) << "a half-made logo is not kept";
    EXPECT_EQ(files, ASFileOpenCount()) << "the logo document is closed again";
    EXPECT_EQ(1u, Alerts().size()) << "reported each time: " << ::testing::PrintToString(Alerts());
  }
}

TEST_F(HelpAbout, OnOldHostsTheMorePageNamesThePlugIn) {
  // On host 5 the more page names the plug-in's bundle path right after the dlg.more.5 text.
  // Escape closes only the more page, and dlg.abt.7 closes the about box.
  ASHostVersionSet(5, 0);
  std::string more;
  Drive({[] { Press("dlg.abt.10"); },
         [&] {
           more = PfDump(Front());
           PfDriverPressEscape();
         },
         [] { Press("dlg.abt.7"); }},
        AboutOk);
  EXPECT_NE(std::string::npos, more.find(T("dlg.more.5") + bundle_)) << more;
}

TEST_F(HelpAbout, InClassicModeThePictureStandsInForTheLogo) {
  // In classic mode there is no PDF control for the logo and no logo document is cached. The flag
  // is set back afterwards.
  gKVClassic = 1;
  bool preview = true;
  EXPECT_TRUE(Drive({[&] {
                      preview = FindPDFCtlInfo(MacFindActiveDialogFromHandle(Front()), kRobotLogoId) != nullptr;
                      Press("dlg.abt.7");
                    }},
                    AboutOk));
  EXPECT_FALSE(preview);
  EXPECT_FALSE(AboutLogoCached()) << "no PDF opened";
  gKVClassic = 0;
}

TEST_F(HelpAbout, HelpAndAboutLeadToEachOther) {
  // About -> help, cancelled: back to the about page.
  std::vector<std::string> titles;
  auto note = [&] { titles.push_back(Title()); };
  // The about box opens help with dlg.abt.9. Escaping help returns to the about box, so the first
  // and third titles match and help's title sits between them.
  EXPECT_TRUE(Drive({[&] {
                       note();
                       Press("dlg.abt.9");
                     },
                     [&] {
                       note();
                       PfDriverPressEscape();
                     },
                     [&] {
                       note();
                       Press("dlg.abt.7");
                     }},
                    AboutOk));
  ASSERT_EQ(3u, titles.size());
  EXPECT_EQ(T("dlg.help.title"), titles[1]);
  EXPECT_EQ(titles[0], titles[2]) << "the about page again";

  // Help -> about: the about box opens after the help centre closed.
  titles.clear();
  // From help, dlg.help.70 closes the centre before the about box opens. The centre's settings
  // reach the file, but no key containing "About" does.
  EXPECT_TRUE(Drive({[&] {
                       note();
                       Press("dlg.help.70");
                     },
                     [&] {
                       note();
                       Press("dlg.abt.7");
                     }},
                    StartHelpCentre));
  ASSERT_EQ(2u, titles.size());
  EXPECT_EQ("About " + std::string(CurrentProductString(kProductFullName)), titles[1]);
  std::string file = kvtest::ReadWholeFile(session_.settings("kv3.xml"));
  EXPECT_FALSE(file.empty()) << "the help centre's settings are stored";
  EXPECT_EQ(std::string::npos, file.find("About")) << "dotted keys stay out of the settings file";
}

}  // namespace

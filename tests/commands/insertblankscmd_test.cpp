// The insert command: its definition and computed properties, the describer's
// lines, the dialog with and without a document, in playback and in classic
// mode, what it puts into the parameters, and the start callback inserting
// blank pages and pages of a file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "PageCmdsTestSupport.h"
#include "commands/InsertBlanksCmd.h"
#include "commands/Prefs.h"
#include "host/AV.h"
#include "kctl/PageSizeDialogs.h"
#include "foundation/KCab.h"
#include "frame/ProcMan.h"
#include "host/ASFile.h"
#include "pdftools/PageSizes.h"
#include "pdftools/PageBoxes.h"
#include "pdftools/PageUnits.h"
#include "support/HostPdf.h"

using namespace kvtest;

namespace {

// Shorthand that turns a C string into an atom, so expectations compare atoms instead of strings.
ASAtom A(const char* s) { return ASAtomFromString(s); }
// Reads key as an atom, with ASAtomNull as the fallback, so a missing key gives a plain false here
// instead of a failure.
bool AtomIs(SKCab* cab, const char* key, const char* word) { return KCabGetAtom(cab, key, ASAtomNull) == A(word); }

// The exact Requires string the dialog writes when the chosen parameters need the newer base;
// tests compare it whole, not by prefix.
constexpr const char* kRequires = "kv3alphabase[KV 3.0/KVZ 3.0 alpha]";

// Fixture for the insert command: builds its definition, hands it to the base fixture, and puts
// the two classic-mode globals back after each test.
class InsertCmd : public PageCmdTest {
 protected:
  Definition def{NewCmdMgrForInsertBlanks};
  // The definition is handed over in the constructor, so it is in place before any test body or
  // dialog script runs.
  InsertCmd() { Uses(&def); }
  void TearDown() override {
    // Restored from the values captured when the fixture was built, so a test that switches
    // classic mode on cannot change how later tests see the dialog; this happens before the base
    // teardown.
    gKVClassic = classic_;
    gKVClassic2 = classic2_;
    PageCmdTest::TearDown();
  }

  // A duplicate of DefaultParams, so a test can change keys without touching the definition
  // itself; the caller destroys the copy with KCabDestroy.
  SKCab* Defaults() { return KCabDup(KCabGetCab(def, "DefaultParams")); }

  // Runs the command on doc (null: no source) with the defaults and what
  // setup adds.
  bool RunOn(PDDoc doc, const std::function<void(SKCab*)>& setup) {
    // setup runs before the source is set, so even a setup that copies a whole cab in cannot
    // replace the document given here.
    SKCab* params = Defaults();
    if (setup) setup(params);
    if (doc) ProcManSetSourcePDDoc(params, doc);
    // The boolean is the run's own verdict; why a run failed is read afterwards through Errors().
    return CmdMgrRunProcess(def, params, nullptr, nullptr, nullptr);
  }

  // What the dialog showed, read at its start.
  struct Seen {
    // Keyed by the kRadios strings; an item the dialog lacks gets no entry, so a later operator[]
    // on it reads false.
    std::map<std::string, bool> enabled, checked;
    std::string sameAsCurCaption;
    // Kept apart from the maps because a missing item and a disabled one both read false there.
    bool hasAfterNum = false;
  };
  // Dialog item names in key=value form for the Where and WhatSize radio groups.
  static constexpr const char* kRadios[] = {"Where=BeforeCur", "Where=AfterCur", "Where=AtStart", "Where=AtEnd",
                                            "Where=NewDoc",    "Where=AfterNum", "WhatSize=SameAsCur",
                                            "WhatSize=Custom"};
  // Shows the dialog on params, reads it, then presses Return (or Escape).
  ASBool Show(SKCab* params, Seen* seen, bool ok = true) {
    // Two script steps run while the dialog is up: the first records what it shows, the second
    // dismisses it; the return value is whatever def.UI reports.
    PfScript script;
    script.Then([&] {
      for (const char* key : kRadios) {
        // Items the dialog does not have, such as the numbered position in classic mode, are
        // skipped and stay out of the maps.
        if (!Item(key)) continue;
        seen->enabled[key] = Enabled(key);
        seen->checked[key] = Checked(key);
      }
      seen->hasAfterNum = Item("Where=AfterNum") != 0;
      // The caption is read so a test can check that the current page's size was added to it.
      seen->sameAsCurCaption = PfText(Front(), Item("WhatSize=SameAsCur"));
    });
    script.Then([ok] { ok ? PfDriverPressReturn() : PfDriverPressEscape(); });
    return def.UI(params);
  }

  // Captured at fixture construction, before a test body changes them, so TearDown has the
  // original values.
  ASBool classic_ = gKVClassic;
  ASBool classic2_ = gKVClassic2;
};

// Checks the definition's fixed keys, then the two properties it computes from the parameters.
TEST_F(InsertCmd, TheModuleRegistersItsDefinition) {
  EXPECT_EQ(&NewCmdMgrForInsertBlanks, KVCommandModules().NewCmdMgrForInsertBlanks);
  EXPECT_EQ(A("InsertBlanks"), KCabGetAtom(def, "Key", ASAtomNull));
  EXPECT_STREQ("Insert pages", KCabGetString(def, "Name"));
  EXPECT_EQ(A("None"), KCabGetAtom(def, "DefaultParams:Source:SourceType", ASAtomNull));
  EXPECT_EQ(1, KCabGetInt(def, "DefaultParams:Count", 0));
  EXPECT_EQ(A("BeforeCur"), KCabGetAtom(def, "DefaultParams:Where", ASAtomNull));
  EXPECT_EQ(A("SameAsPage"), KCabGetAtom(def, "DefaultParams:WhatSize", ASAtomNull));
  EXPECT_EQ(1, KCabGetInt(def, "Version", 0));
  EXPECT_TRUE(KCabGetBool(def, "Control:Props:UIDoesntNeedAVDoc", 0));
  // Into a new document the command is left out of lists and needs no
  // document of its own to work on.
  for (const char* where : {"NewDoc", "AtEnd", "BeforeCur"}) {
    SKCab* params = KCabNewInner();
    KCabPutAtom(params, "Where", A(where));
    // Only NewDoc flips both computed properties: it is left out of lists and gives up handling a
    // document of its own.
    const bool newDoc = std::string(where) == "NewDoc";
    // The property is evaluated against params that hold only Where, so Where alone decides it.
    EXPECT_EQ(newDoc, (bool)ProcManBoolProperty(def, "Control:Props:IgnoreInList", params)) << where;
    EXPECT_EQ(!newDoc, (bool)ProcManBoolProperty(def, "Control:Props:CanHandleAToA", params)) << where;
    KCabDestroy(params);
  }
}

TEST_F(InsertCmd, TheDescriberSaysWhereWhatAndWhen) {
  struct Case {
    const char* name;
    std::function<void(SKCab*)> setup;
    std::string lines;
  };
  // With Count removed the describer reports 8 pages, so a missing count is not read as the
  // default of 1.
  const Case cases[] = {
      {"defaults", nullptr, "Before the current page | Pages: 1 | Page size: the size of page 1"},
      {"no count", [](SKCab* p) { KCabRemove(p, "Count"); },
       "Before the current page | Pages: 8 | Page size: the size of page 1"},
      {"after a page",
       [](SKCab* p) {
         KCabPutAtom(p, "Where", A("AfterNum"));
         KCabPutInt(p, "PageNum", 12);
         KCabPutAtom(p, "WhatSize", A("SameAsCur"));
         KCabPutInt(p, "Count", 3);
       },
       "After page 12 | Pages: 3 | Page size: the size of the current page"},
      {"new doc, custom",
       [](SKCab* p) {
         KCabPutAtom(p, "Where", A("NewDoc"));
         KCabPutAtom(p, "WhatSize", A("Custom"));
         // 144 by 288 points at 72 points per inch is 2 by 4 inches, and at 25.4 mm per inch 50.8
         // by 101.6 mm, which the line shows.
         KCabPutCab(p, "Page", NewPageSizeCabBlankPoints(nullptr, 144, 288, 1));
       },
       "Into a new document | Pages: 1 | Page size: 2.00 x 4.00 inches (50.8 x 101.6 mm)"},
      {"unknown where", [](SKCab* p) { KCabPutAtom(p, "Where", A("Somewhere")); },
       "At a position this version does not know | Pages: 1 | Page size: the size of page 1 | A run refuses these "
       "parameters: Where = Somewhere is refused: the words it takes are BeforeCur, AfterCur, AtStart, AtEnd, NewDoc, "
       "AfterNum."},
      {"file",
       [](SKCab* p) {
         KCabPutAtom(p, "Where", A("AtEnd"));
         KCabPutAtom(p, "Action", A("File"));
         // A path given as DIPath is shown as written in the file line.
         KCabPutStringCopy(p, "DIPath", "/forms/cover.pdf");
         KCabPutInt(p, "Copies", 2);
         // Collate set to 0 gives "Collated: no"; the case without a name shows that missing keys
         // read as 1 copy, collated.
         KCabPutBool(p, "Collate", 0);
       },
       "At the end of the document | Pages of the file /forms/cover.pdf | " + MsgText("imputil.3.a.3") +
           " | Copies: 2 | Collated: no"},
      {"file without a name",
       [](SKCab* p) {
         KCabPutAtom(p, "Where", A("AtStart"));
         KCabPutAtom(p, "Action", A("File"));
       },
       "At the start of the document | Pages of the file (unknown) | " + MsgText("imputil.3.a.3") +
           " | Copies: 1 | Collated: yes"},
      {"condition",
       [](SKCab* p) {
         KCabPutAtom(p, "Where", A("AtEnd"));
         KCabPutAtom(p, "Condition", A("Until"));
         // DivisibleBy with 4 reads as "a multiple of 4"; the "(up to 1 page)" part follows the
         // default Count of 1.
         KCabPutAtom(p, "ConditionRelation", A("DivisibleBy"));
         KCabPutInt(p, "ConditionNumber", 4);
       },
       "At the end of the document | Pages: 1 | Page size: the size of page 1 | "
       "Condition: insert until the document's page count is a multiple of 4 (up to 1 page)"},
      {"odd condition",
       [](SKCab* p) {
         // Unless with Odd needs no ConditionNumber, and this condition line has no "up to" part.
         KCabPutAtom(p, "Condition", A("Unless"));
         KCabPutAtom(p, "ConditionRelation", A("Odd"));
       },
       "Before the current page | Pages: 1 | Page size: the size of page 1 | "
       "Condition: insert unless the document's page count is odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so no case's keys leak into the next.
    SKCab* params = Defaults();
    if (c.setup) c.setup(params);
    EXPECT_EQ(c.lines, def.Describe(params));
    KCabDestroy(params);
  }
}

// ---- The dialog

TEST_F(InsertCmd, WithoutADocumentOnlyANewDocumentOfACustomSizeIsOffered) {
  // No view is open, so the dialog has no document; it is dismissed with Escape, so UI returns
  // false while the first script step has still recorded what was shown.
  SKCab* params = Defaults();
  Seen seen;
  EXPECT_FALSE(Show(params, &seen, false));
  for (const char* key : {"Where=BeforeCur", "Where=AfterCur", "Where=AtStart", "Where=AtEnd", "Where=AfterNum",
                          "WhatSize=SameAsCur"})
    EXPECT_FALSE(seen.enabled[key]) << key;
  // New document is the only position left, and it and Custom come up checked even though the
  // defaults say BeforeCur and SameAsPage.
  EXPECT_TRUE(seen.enabled["Where=NewDoc"]);
  EXPECT_TRUE(seen.checked["Where=NewDoc"]);
  EXPECT_TRUE(seen.checked["WhatSize=Custom"]);
  KCabDestroy(params);
}

TEST_F(InsertCmd, OKWithACustomSizeButNoneChosenIsRefused) {
  SKCab* params = Defaults();
  KCabPutAtom(params, "WhatSize", A("Custom"));
  // A document is open here, so the refusal comes from the missing custom Page size, not from the
  // lack of a document.
  View(2);
  EXPECT_TRUE(OkRefused(def, params));
  EXPECT_EQ(std::vector<std::string>{"No usable page size was chosen."}, Errors());
  KCabDestroy(params);
}

TEST_F(InsertCmd, WithADocumentTheCurrentSizeIsShown) {
  View(3, 1);
  SKCab* params = Defaults();
  KCabPutAtom(params, "WhatSize", A("SameAsCur"));
  Seen seen;
  ASSERT_TRUE(Show(params, &seen));
  char size[kPageSizeTextSize];
  // 612 and 792 shifted left by 16 are the width and height in points as 16.16 fixed values; the
  // caption must end in the same text FormatPageSize2 builds in the current units.
  FormatPageSize2(size, 612 << 16, 792 << 16, (ASInt32)CurrentUnits());
  EXPECT_EQ(MsgText("dlg.insertblank1.10") + " (" + size + ")", seen.sameAsCurCaption);
  // Every radio must be enabled except the numbered position, which may be either.
  for (const char* key : kRadios) EXPECT_TRUE(seen.enabled[key] || std::string(key) == "Where=AfterNum") << key;
  EXPECT_TRUE(seen.checked["Where=BeforeCur"]);
  EXPECT_EQ(A("BeforeCur"), KCabGetAtom(params, "Where", ASAtomNull));
  EXPECT_FALSE(KCabKnown(params, "Requires")) << "blanks of the current size need nothing newer";
  KCabDestroy(params);
}

// Blanks the size of a numbered page, and pages of a file, need the newer
// base. The dialog offers no such size: left as shown, it keeps the size it
// was given; a size chosen in it is the size chosen.
TEST_F(InsertCmd, NumberedPageSizesAndFilesRequireTheNewerBase) {
  // A one-page file on disk, used by the file case below.
  View(2);
  const std::string file = File(1);
  struct Case {
    const char* what;
    std::function<void(SKCab*)> setup;
    bool needsBase;
  };
  // Both default cases keep SameAsPage and so need the base; SameAsCur alone does not, but a file
  // needs it even with SameAsCur.
  const Case cases[] = {{"defaults in a replay", [](SKCab* p) { KCabPutBool(p, "Interactive", 0); }, true},
                        {"defaults", nullptr, true},
                        {"the current size", [](SKCab* p) { KCabPutAtom(p, "WhatSize", A("SameAsCur")); }, false},
                        {"file",
                         [&file](SKCab* p) {
                           KCabPutAtom(p, "WhatSize", A("SameAsCur"));
                           KCabPutAtom(p, "Action", A("File"));
                           KCabPutStringCopy(p, "DIPath", file.c_str());
                         },
                         true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SKCab* params = Defaults();
    if (c.setup) c.setup(params);
    Seen seen;
    ASSERT_TRUE(Show(params, &seen));
    const char* needs = KCabGetString(params, "Requires");
    EXPECT_EQ(c.needsBase, needs && std::string(needs) == kRequires);
    // The second check ties the need to its cause: a numbered-page size or a file action left in
    // the parameters.
    EXPECT_EQ(c.needsBase, AtomIs(params, "WhatSize", "SameAsPage") || AtomIs(params, "Action", "File")) << "why";
    KCabDestroy(params);
  }
}

// In playback there is no current page: a recorded current-page position
// becomes the start.
TEST_F(InsertCmd, InPlaybackCurrentPagePositionsBecomeTheStart) {
  View(3);
  for (const char* where : {"AfterCur", "BeforeCur", "NewDoc", "AtEnd"}) {
    SCOPED_TRACE(where);
    SKCab* params = Defaults();
    // Interactive set to 0 marks playback, where the current-page choices and New document are
    // disabled.
    KCabPutBool(params, "Interactive", 0);
    KCabPutAtom(params, "Where", A(where));
    KCabPutAtom(params, "WhatSize", A("SameAsPage"));
    Seen seen;
    ASSERT_TRUE(Show(params, &seen));
    for (const char* key : {"Where=BeforeCur", "Where=AfterCur", "Where=NewDoc", "WhatSize=SameAsCur"})
      EXPECT_FALSE(seen.enabled[key]) << key;
    EXPECT_TRUE(seen.enabled["Where=AtStart"]);
    // Only AtEnd survives; BeforeCur, AfterCur and NewDoc all come back as AtStart.
    const bool kept = std::string(where) == "AtEnd";
    EXPECT_EQ(kept ? A("AtEnd") : A("AtStart"), KCabGetAtom(params, "Where", ASAtomNull));
    KCabDestroy(params);
  }
}

TEST_F(InsertCmd, ClassicModeDropsTheNumberedPositionAndPrefersTheCurrentSize) {
  View(3);
  // Both flags are switched on here; TearDown restores them whatever the outcome.
  gKVClassic = 1;
  gKVClassic2 = 1;
  SKCab* params = Defaults();
  Seen seen;
  ASSERT_TRUE(Show(params, &seen));
  EXPECT_FALSE(seen.hasAfterNum);
  EXPECT_TRUE(seen.checked["WhatSize=SameAsCur"]);
  EXPECT_EQ(A("SameAsCur"), KCabGetAtom(params, "WhatSize", ASAtomNull));
  KCabDestroy(params);

  // Only gKVClassic is cleared while gKVClassic2 stays 1, and the numbered position comes back, so
  // gKVClassic alone decides whether that item exists.
  gKVClassic = 0;
  params = Defaults();
  // seen is reused from the first show; the script step overwrites hasAfterNum.
  ASSERT_TRUE(Show(params, &seen));
  EXPECT_TRUE(seen.hasAfterNum);
  KCabDestroy(params);
}

TEST_F(InsertCmd, TheDialogPreparesTheParameters) {
  View(2);
  std::string file = File(1);
  SKCab* params = Defaults();
  KCabPutStringCopy(params, "DIPath", file.c_str());
  // An out-of-range -4 comes back as 1, and a given Condition makes the dialog set .Advanced.
  KCabPutInt(params, "SizeAsPage", -4);
  KCabPutAtom(params, "Condition", A("If"));
  Seen seen;
  ASSERT_TRUE(Show(params, &seen));
  // The dialog turns DIPath into a path object stored as .File; converting it back must give the
  // original string.
  ASPathName path = (ASPathName)KCabGetPointerNamedType(params, ".File", "ASPathName");
  ASSERT_NE(nullptr, path);
  char* back = ASFileSysDIPathFromPath(nullptr, path, nullptr);
  EXPECT_EQ(file, back ? back : "");
  // The converted string is released with ASfree once it has been compared.
  ASfree(back);
  EXPECT_EQ(1, KCabGetInt(params, "SizeAsPage", 0));
  EXPECT_TRUE(KCabGetBool(params, ".Advanced", 0));
  KCabDestroy(params);

  params = Defaults();
  // A string value is left as given, and with no Condition and no file, .Advanced is false and
  // .File is absent.
  KCabPutStringCopy(params, "SizeAsPage", "last");
  ASSERT_TRUE(Show(params, &seen));
  EXPECT_STREQ("last", KCabGetString(params, "SizeAsPage"));
  EXPECT_FALSE(KCabGetBool(params, ".Advanced", 1));
  EXPECT_FALSE(KCabKnown(params, ".File"));
  KCabDestroy(params);
}

TEST_F(InsertCmd, TheNumberedPositionIsStored) {
  // Five pages, so page 4 is a valid number to type.
  View(5);
  SKCab* params = Defaults();
  PfScript script;
  script.Then([] { Click("Where=AfterNum"); });
  script.Then([] { PfDriverTypeText(Front(), Item("PageNum"), "4", true); });
  script.Then([] { PfDriverPressReturn(); });
  ASSERT_TRUE(def.UI(params));
  EXPECT_EQ(A("AfterNum"), KCabGetAtom(params, "Where", ASAtomNull));
  EXPECT_EQ(4, KCabGetInt(params, "PageNum", 0));
  KCabDestroy(params);
}

// The dialog's own road to a file's pages: the choice, then Choose...,
// records what a run by key reads, and inserts what that run inserts.
TEST_F(InsertCmd, PagesOfAnotherFileAreChosenInTheDialog) {
  // Clears a remembered path that would otherwise carry between tests; it is cleared again at the
  // end so the next test does not see this one's file either.
  ForgetLastAddBackgroundPath();
  std::string file = File(2);
  View(2);
  SKCab* params = Defaults();
  // Each flag starts opposite to what is expected, so a script step that never ran fails its
  // check.
  bool chooserOff = true, chooserOn = false;
  PfScript script;
  script.Then([&] {
    chooserOff = Enabled(".File");
    Click("Action=File");
  });
  script.Then([&] {
    chooserOn = Enabled(".File");
    // The queued answer is used by the open dialog that clicking Choose... brings up.
    AVAppQueueOpenDialogAnswer(file.c_str());
    Click(".File");
  });
  script.Then([] { Click("Where=AtEnd"); });
  script.Then([] { PfDriverPressReturn(); });
  ASSERT_TRUE(def.UI(params));
  EXPECT_FALSE(chooserOff) << "Choose... waits for its choice";
  EXPECT_TRUE(chooserOn);
  EXPECT_TRUE(AtomIs(params, "Action", "File"));
  EXPECT_STREQ(file.c_str(), KCabGetString(params, "DIPath"));
  EXPECT_FALSE(KCabKnown(params, "Path"));
  EXPECT_STREQ(kRequires, KCabGetString(params, "Requires"));
  EXPECT_EQ("At the end of the document | Pages of the file " + file + " | All pages | Copies: 1 | Collated: yes",
            def.Describe(params))
      << "as the keys' describer says it";

  // Run as chosen, and as the keys alone name it.
  PDDoc chosen = Doc(2);
  // One run uses the dialog's parameters copied in; the second names the file by three keys only;
  // the saved outputs must match.
  ASSERT_TRUE(RunOn(chosen, [&](SKCab* p) { KCabCopy(params, p); }));
  PDDoc keyed = Doc(2);
  ASSERT_TRUE(RunOn(keyed, [&](SKCab* p) {
    KCabPutAtom(p, "Action", A("File"));
    KCabPutAtom(p, "Where", A("AtEnd"));
    KCabPutStringCopy(p, "DIPath", file.c_str());
  }));
  // The two-page document gets the file's two pages appended at the end.
  EXPECT_EQ("Page1|Page2|Page1|Page2|", Saved(chosen, "chosen.pdf"));
  // chosen is saved again under a new name, so both sides of the comparison come from Saved.
  EXPECT_EQ(Saved(keyed, "keyed.pdf"), Saved(chosen, "chosen2.pdf"));
  KCabDestroy(params);

  // A recorded Path is what runs: a file chosen again replaces it too.
  params = Defaults();
  KCabPutAtom(params, "Action", A("File"));
  // A recorded Path is replaced by the newly chosen file, and DIPath is set to it too.
  KCabPutStringCopy(params, "Path", dir.file("old.pdf").c_str());
  PfScript again;
  again.Then([&] {
    AVAppQueueOpenDialogAnswer(file.c_str());
    Click(".File");
  });
  again.Then([] { PfDriverPressReturn(); });
  ASSERT_TRUE(def.UI(params));
  EXPECT_STREQ(file.c_str(), KCabGetString(params, "Path"));
  EXPECT_STREQ(file.c_str(), KCabGetString(params, "DIPath"));
  KCabDestroy(params);

  // Blank pages, as before, record no Action; one given stays.
  for (const char* given : {"", "Blanks"}) {
    SCOPED_TRACE(given);
    params = Defaults();
    if (*given) KCabPutAtom(params, "Action", A(given));
    Seen seen;
    ASSERT_TRUE(Show(params, &seen));
    EXPECT_EQ(*given != 0, KCabKnown(params, "Action"));
    EXPECT_FALSE(KCabKnown(params, "DIPath"));
    KCabDestroy(params);
  }

  // The choice without a file: OK says so and the dialog stays.
  params = Defaults();
  // File chosen without a DIPath: OK is refused with the no-file message and the dialog stays up.
  KCabPutAtom(params, "Action", A("File"));
  EXPECT_TRUE(OkRefused(def, params));
  EXPECT_EQ(std::vector<std::string>{MsgText("dlg.insertblank1.nofile")}, Errors());
  KCabDestroy(params);
  ForgetLastAddBackgroundPath();
}

// ---- Running

TEST_F(InsertCmd, BlankPagesGoWhereTheParametersSay) {
  struct Case {
    std::function<void(SKCab*)> setup;
    const char* text;
  };
  // Saved text lists each page's text followed by a bar, so a blank page adds an empty field: two
  // blanks at the end give "|||" after Page3.
  const Case cases[] = {
      {[](SKCab* p) {
         KCabPutAtom(p, "Where", A("AtEnd"));
         KCabPutInt(p, "Count", 2);
       },
       "Page1|Page2|Page3|||"},
      {[](SKCab* p) { KCabPutAtom(p, "Where", A("AtStart")); }, "|Page1|Page2|Page3|"},
      {[](SKCab* p) {
         KCabPutAtom(p, "Where", A("AfterNum"));
         // PageNum counts from 1: after page 2 the blank comes before Page3.
         KCabPutInt(p, "PageNum", 2);
       },
       "Page1|Page2||Page3|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PDDoc doc = Doc(3);
    ASSERT_TRUE(RunOn(doc, c.setup));
    EXPECT_EQ(c.text, Saved(doc, "blanks.pdf"));
  }
}

TEST_F(InsertCmd, TheCurrentPageCountsOnlyWhenInteractive) {
  // The view's current page is index 1, i.e. Page2; without Interactive the run refuses, leaving 3
  // pages, and with it a blank goes before Page2.
  AVDoc view = View(3, 1);
  PDDoc doc = AVDocGetPDDoc(view);
  EXPECT_FALSE(RunOn(doc, nullptr)) << "by key there is no current page";
  EXPECT_EQ(std::vector<std::string>{MsgText("imputil1.err.batchcurrentpage")}, Errors());
  EXPECT_EQ(3, PDDocGetNumPages(doc));
  ASSERT_TRUE(RunOn(doc, [](SKCab* p) { KCabPutBool(p, "Interactive", 1); }));
  EXPECT_EQ("Page1||Page2|Page3|", Saved(doc, "current.pdf"));
}

// The current page is the source document's, not that of the window in front.
TEST_F(InsertCmd, TheCurrentPageIsTheSourcesOwn) {
  // The source shows index 1 and the front window index 3; the blank follows the source's page,
  // and the front document keeps its 5 pages.
  AVDoc source = View(3, 1);
  AVDoc front = View(5, 3);
  ASSERT_EQ(front, AVAppGetActiveDoc());
  PDDoc doc = AVDocGetPDDoc(source);
  ASSERT_TRUE(RunOn(doc, [](SKCab* p) { KCabPutBool(p, "Interactive", 1); }));
  EXPECT_EQ("Page1||Page2|Page3|", Saved(doc, "source.pdf"));
  EXPECT_EQ(5, PDDocGetNumPages(AVDocGetPDDoc(front)));
}

TEST_F(InsertCmd, ANewDocumentNeedsNoSource) {
  // No source is given; a new document opens as the only new view, with 3 pages of 200 by 100
  // points.
  ASSERT_TRUE(RunOn(nullptr, [](SKCab* p) {
    KCabPutAtom(p, "Where", A("NewDoc"));
    KCabPutAtom(p, "WhatSize", A("Custom"));
    KCabPutCab(p, "Page", NewPageSizeCabBlankPoints(nullptr, 200, 100, 1));
    KCabPutInt(p, "Count", 3);
  }));
  std::vector<OpenedView> views = ViewsOpened();
  ASSERT_EQ(1u, views.size());
  PDDoc made = AVDocGetPDDoc(views[0].view);
  EXPECT_EQ(3, PDDocGetNumPages(made));
  EXPECT_EQ("200.00 x 100.00", PageSizeText(made, 2));
}

// A blank size of nothing, or no number at all, is refused before anything
// changes, and the run does not end as done.
TEST_F(InsertCmd, ACustomSizeOfNoAreaIsRefused) {
  // Each width paired with how the refusal writes it; NaN is written "nan".
  const std::pair<double, const char*> widths[] = {{0.0, "0"}, {-5.0, "-5"}, {std::nan(""), "nan"}};
  for (const auto& [w, written] : widths) {
    SCOPED_TRACE(w);
    PDDoc doc = Doc(2);
    // Captured errors and recorded views are cleared for each width, so the checks below count
    // only this width's two runs.
    capture->Clear();
    ForgetViews();
    for (const char* where : {"AtEnd", "NewDoc"}) {
      EXPECT_FALSE(RunOn(doc, [&](SKCab* p) {
        KCabPutAtom(p, "Where", A(where));
        KCabPutAtom(p, "WhatSize", A("Custom"));
        KCabPutCab(p, "Page", NewPageSizeCabBlankPoints(nullptr, w, 100, 1));
        KCabPutInt(p, "Count", 2);
      })) << where;
    }
    // Refused by the command's parameter check, which names the side and its range.
    const std::string refusal =
        std::string("Page:Width = ") + written + " is refused: it must be a number from 1 to 14400 pt.";
    // One identical refusal for each position, and the document still has its 2 pages.
    EXPECT_EQ((std::vector<std::string>(2, refusal)), Errors());
    EXPECT_EQ(2, PDDocGetNumPages(doc));
    EXPECT_TRUE(ViewsOpened().empty()) << "no new document";
  }
}

TEST_F(InsertCmd, PagesOfAFileAreInserted) {
  // A two-page file whose pages are appended to a two-page document.
  std::string file = File(2);
  PDDoc doc = Doc(2);
  ASSERT_TRUE(RunOn(doc, [&](SKCab* p) {
    KCabPutAtom(p, "Action", A("File"));
    KCabPutAtom(p, "Where", A("AtEnd"));
    KCabPutStringCopy(p, "DIPath", file.c_str());
  }));
  EXPECT_EQ("Page1|Page2|Page1|Page2|", Saved(doc, "file.pdf"));
  // A file that is not there: the run does not end as done.
  EXPECT_FALSE(RunOn(doc, [&](SKCab* p) {
    KCabPutAtom(p, "Action", A("File"));
    KCabPutAtom(p, "Where", A("AtEnd"));
    KCabPutStringCopy(p, "DIPath", dir.file("missing.pdf").c_str());
  }));
  EXPECT_EQ(4, PDDocGetNumPages(doc));
}

}  // namespace

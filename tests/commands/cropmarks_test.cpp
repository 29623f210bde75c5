// The crop-mark setup dialog and its style browser driven through the
// platform's dialog driver, and the describer line.
#include "engine/CropMarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/CropMarkSetup.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "kctl/KCtlHarness.h"
#include "kctl/mac/PDFCtl.h"
#include "platform/PfResource.h"
#include "support/EnglishMessages.h"

using namespace kvtest;

namespace {

// Looks the key up in the system message table. Expected captions therefore follow whatever
// English texts the suite loaded, not fixed strings.
std::string Msg(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }
// Reads the window title of the fixture's front dialog, which is the dialog the current script
// step is answering.
std::string Title() { return PfGetWindowTitleUTF8(PfGetDialogWindow(KCtlFixture::Front())); }
// Reads the text of the item with this id in the front dialog. In the setup dialog, ids 101 to 104
// are style, distance, length and width. In the style browser, 101 is the style number, 102 is the
// count text and 103 is the preview.
std::string TextOfId(ASInt32 id) { return PfText(KCtlFixture::Front(), KCtlFixture::ItemOfId(id)); }
void TypeId(ASInt32 id, const char* text) {
  // Types the text into the item with this id, as a user would, before the step goes on to press a
  // button.
  PfDriverTypeText(KCtlFixture::Front(), KCtlFixture::ItemOfId(id), text, true);
}
// Presses the button whose caption is the message for the key. If no button has that caption, the
// assertion fails the current step and names the key.
void Press(const char* key) { ASSERT_TRUE(PfDriverPressButton(KCtlFixture::Front(), Msg(key).c_str())) << key; }
ASAtom Word(const char* w) { return ASAtomFromString(w); }

// Kept as strings so that the tests check the shown formatting, such as "0.3" or "8.5039", as well
// as the value.
struct Fields {
  std::string style, dist, length, width;
};
// The brace order must match the member order: ids 101 to 104 fill style, dist, length and width.
Fields ReadFields() { return {TextOfId(101), TextOfId(102), TextOfId(103), TextOfId(104)}; }

class CropMarkDialog : public KCtlFixture {
 protected:
  // Loaded once for the whole suite. Every Msg lookup, and the style names the dialog shows,
  // depend on these texts.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadEnglishMessages()); }
  void SetUp() override {
    KCtlFixture::SetUp();
    // Each test opens the dialog from the built plug-in's Resources folder, so this must be set
    // before CropMarkSetup runs.
    PfBundleSetResourcesFolder(KV_TEST_BUILD_DIR "/plugins/kv3/Resources");
    // Each test gets a fresh, empty parameter cab, so keys stored by one test never reach the
    // next.
    params = KCabNewInner();
  }
  void TearDown() override {
    // Order matters here: the fixture's cab is freed first, then the PDF control state used by the
    // browser's previews is ended, and only then does the base fixture tear down.
    KCabDestroy(params);
    PDFCtlTerm();
    KCtlFixture::TearDown();
  }
  // Owned by the fixture, from SetUp to TearDown. Tests hand it to CropMarkSetup, which reads it
  // and writes the chosen keys back into it.
  SKCab* params = nullptr;
};

// The cab starts empty, so the dialog shows the language default: Corners, 10, 20 and 0.3. The
// step types 12.5 and 1, and Return commits. The length, never typed, is stored as 20, and no
// "StyleNum" key is ever written.
TEST_F(CropMarkDialog, OpensWithTheLanguageDefaultAndStoresTypedMeasuresOnOK) {
  Fields shown;
  PfScript script;
  script.Then([&] {
    shown = ReadFields();
    TypeId(102, "12.5");
    TypeId(104, "1");
    PfDriverPressReturn();
  });
  EXPECT_TRUE(CropMarkSetup(params));
  EXPECT_EQ(Msg("dlg.cropstyle.corners"), shown.style) << "the style by its name";
  EXPECT_EQ("10", shown.dist);
  EXPECT_EQ("20", shown.length);
  EXPECT_EQ("0.3", shown.width);
  EXPECT_EQ(Word("Corners"), KCabGetAtom(params, "CropStyle", ASAtomNull));
  EXPECT_DOUBLE_EQ(12.5, KCabGetDouble(params, "CropDist", 0));
  EXPECT_DOUBLE_EQ(20, KCabGetDouble(params, "CropLength", 0));
  EXPECT_DOUBLE_EQ(1, KCabGetDouble(params, "CropWidth", 0));
  EXPECT_FALSE(KCabKnown(params, "StyleNum"));
}

// The steps answer the dialogs in order: type 99 into the distance field, open the browser, pick
// style 3 and confirm it, then Escape the setup dialog. Every change is dropped, yet the missing
// length and width are still stored.
TEST_F(CropMarkDialog, CancelKeepsTheValuesButFillsInMissingKeys) {
  KCabPutAtom(params, "CropStyle", Word("Japanese"));
  KCabPutDouble(params, "CropDist", 4);
  PfScript script;
  script.Then([] { TypeId(102, "99"); });
  script.Then([] { Press("dlg.crop.2"); });  // the browser
  script.Then([] {
    Press("dlg.cropmarkstyle.7");  // style 3
    PfDriverPressReturn();
  });
  script.Then([] { PfDriverPressEscape(); });
  EXPECT_FALSE(CropMarkSetup(params));
  EXPECT_EQ(Word("Japanese"), KCabGetAtom(params, "CropStyle", ASAtomNull)) << "the browser's choice goes with Cancel";
  EXPECT_DOUBLE_EQ(4, KCabGetDouble(params, "CropDist", 0));
  // The fill-in uses the language default, not the Japanese style's own measures: 20 here, where
  // that family's defaults elsewhere are 28.3465.
  EXPECT_DOUBLE_EQ(20, KCabGetDouble(params, "CropLength", 0)) << "filled in from the language default";
  EXPECT_NEAR(0.3, KCabGetDouble(params, "CropWidth", 0), 1e-4);
  EXPECT_FALSE(KCabKnown(params, "StyleNum"));
}

// The first step opens the browser, the second reads its title and count, and the six next steps
// each note the style number and preview, then press next. Two Escapes close the browser and then
// the setup dialog, so the call returns false.
TEST_F(CropMarkDialog, TheBrowserCyclesThroughTheFiveStylesWithAPreviewOfEach) {
  std::vector<std::string> numbers;
  std::vector<bool> previews;
  std::string title, of;
  PfScript script;
  script.Then([] { Press("dlg.crop.2"); });
  script.Then([&] {
    title = Title();
    of = TextOfId(102);
  });
  // Six steps for five styles, so that the last step sees the number wrap from 5 back to 1.
  for (int i = 0; i < 6; ++i)
    script.Then([&] {
      numbers.push_back(TextOfId(101));
      SPDFCtlInfo* rec = FindPDFCtlInfo(FrontInfo(), 103);
      // The short-circuit stops on a missing control before dereferencing it. A preview counts
      // only with a non-null object drawn in fit mode.
      previews.push_back(rec && CosObjGetType(rec->object) != CosNull && rec->drawMode == kPDFCtlFit);
      Press("dlg.cropmarkstyle.7");
    });
  script.Then([] { PfDriverPressEscape(); });
  script.Then([] { PfDriverPressEscape(); });
  EXPECT_FALSE(CropMarkSetup(params));
  EXPECT_EQ(Msg("dlg.cropmarkstyle.title"), title);
  EXPECT_EQ("of 5", of);
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5", "1"}), numbers);
  EXPECT_EQ(std::vector<bool>(6, true), previews);
}

// One browser visit: the style stored before, how many times next is pressed, whether the browser
// is closed with OK, and what should result.
struct BrowseCase {
  const char* name;
  const char* start;  // "CropStyle" before
  int nextClicks;     // in the browser
  bool browserOK;
  const char* style;  // "CropStyle" after OK
  Fields fields;      // after the browser closes
};

// Corners is style 1. Two next presses reach style 3 (CornersMid), which brings its own measures.
// Four reach style 5 (KoreanMid). Five wrap back to Corners, so the typed distance 7 stays, just
// as it does when the browser is cancelled.
TEST_F(CropMarkDialog, ChoosingAStyleInTheBrowser) {
  const BrowseCase cases[] = {
      // A new style brings its own measures; the same one keeps what was typed.
      {"new style", "Corners", 2, true, "CornersMid", {"Corner and centre marks", "10", "20", "0.3"}},
      {"to a Japanese style", "Corners", 4, true, "KoreanMid", {"Korean marks with centres", "8.5039", "28.3465", "0.2835"}},
      {"same style", "Corners", 5, true, "Corners", {"Corner marks", "7", "20", "0.3"}},
      {"browser cancelled", "Corners", 2, false, "Corners", {"Corner marks", "7", "20", "0.3"}},
  };
  for (const BrowseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's OK stored measures, so the cab is emptied and holds only the starting
    // style.
    KCabMakeEmpty(params);
    KCabPutAtom(params, "CropStyle", Word(c.start));
    Fields after;
    PfScript script;
    script.Then([] { TypeId(102, "7"); });
    script.Then([] { Press("dlg.crop.2"); });
    script.Then([&] {
      // All presses happen in one step because the browser is a single dialog. Return or Escape
      // then closes it and hands control back to the setup dialog.
      for (int i = 0; i < c.nextClicks; ++i) Press("dlg.cropmarkstyle.7");
      if (c.browserOK)
        PfDriverPressReturn();
      else
        PfDriverPressEscape();
    });
    script.Then([&] {
      after = ReadFields();
      PfDriverPressReturn();
    });
    EXPECT_TRUE(CropMarkSetup(params));
    EXPECT_EQ(Word(c.style), KCabGetAtom(params, "CropStyle", ASAtomNull));
    EXPECT_EQ(c.fields.style, after.style);
    EXPECT_EQ(c.fields.dist, after.dist);
    EXPECT_EQ(c.fields.length, after.length);
    EXPECT_EQ(c.fields.width, after.width);
    // The field shows at most four decimals, for example 8.5039, so the stored distance is
    // compared within 1e-4.
    EXPECT_NEAR(std::stod(c.fields.dist), KCabGetDouble(params, "CropDist", 0), 1e-4);
    EXPECT_FALSE(KCabKnown(params, "StyleNum"));
  }
}

// The stored measures 1, 2 and 3 show first. The defaults button (dlg.crop.11) replaces them with
// JapaneseMid's own values, 8.5039, 28.3465 and 0.2835, and OK stores those.
TEST_F(CropMarkDialog, TheDefaultsButtonRestoresTheStylesMeasures) {
  KCabPutAtom(params, "CropStyle", Word("JapaneseMid"));
  KCabPutDouble(params, "CropDist", 1);
  KCabPutDouble(params, "CropLength", 2);
  KCabPutDouble(params, "CropWidth", 3);
  Fields before, after;
  PfScript script;
  script.Then([&] {
    before = ReadFields();
    Press("dlg.crop.11");
  });
  script.Then([&] {
    after = ReadFields();
    PfDriverPressReturn();
  });
  EXPECT_TRUE(CropMarkSetup(params));
  EXPECT_EQ(Msg("dlg.cropstyle.japanesemid"), before.style);
  EXPECT_EQ("1", before.dist);
  EXPECT_EQ("8.5039", after.dist);
  EXPECT_EQ("28.3465", after.length);
  EXPECT_EQ("0.2835", after.width);
  EXPECT_NEAR(8.504, KCabGetDouble(params, "CropDist", 0), 1e-3);
}

// This test has no fixture, so it loads messages and owns its cab itself. Only absent keys get
// defaults: length 5 stays, while style, distance and width become Corners, 10 and 0.3.
TEST(CropMarkParams, FillInMissingKeepsWhatIsThere) {
  ASSERT_TRUE(LoadEnglishMessages());
  SKCab* cab = KCabNewInner();
  KCabPutDouble(cab, "CropLength", 5);
  CropMarkFillInMissingParams(cab);
  EXPECT_EQ(Word("Corners"), KCabGetAtom(cab, "CropStyle", ASAtomNull));
  EXPECT_DOUBLE_EQ(10, KCabGetDouble(cab, "CropDist", 0));
  EXPECT_DOUBLE_EQ(5, KCabGetDouble(cab, "CropLength", 0));
  EXPECT_NEAR(0.3, KCabGetDouble(cab, "CropWidth", 0), 1e-4);
  KCabDestroy(cab);
}

// The describer reads CornersMid ("style 3") and distance 6 from the parameters and takes the
// default width and length. It appends its line after the existing one and does not write the
// defaults back into the parameters.
TEST(CropMarkParams, DescriberAppendsOneLineAndLeavesParamsAlone) {
  ASSERT_TRUE(LoadEnglishMessages());
  SKCab* params = KCabNewInner();
  KCabPutAtom(params, "CropStyle", Word("CornersMid"));
  KCabPutDouble(params, "CropDist", 6);
  SKCab* lines = KCabNewInner();
  KCabPutStringCopy(lines, "", "first");
  CropMarkDescriber(lines, params);
  // Asserted so that reading entry 1 never runs when the describer added nothing.
  ASSERT_TRUE(KCabKnownNumKey(lines, 1));
  EXPECT_STREQ("first", KCabGetStringNumKey(lines, 0));
  EXPECT_STREQ("Crop marks: style 3, line width 0.3 pt, length 20 pt, distance 6 pt", KCabGetStringNumKey(lines, 1));
  EXPECT_FALSE(KCabKnown(params, "CropLength"));
  KCabDestroy(lines);
  KCabDestroy(params);
}

}  // namespace

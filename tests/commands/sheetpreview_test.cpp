// The sheet preview's entry point with the real commands: each preview is
// the same sheets as the command's finished result (count, sizes, text),
// in the middle and at the end; a refusal gives the command's words and no
// sheet; the person's document, the remembered parameters and the windows
// stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../engine/PagesTestSupport.h"
#include "commands/BookletCmd.h"
#include "commands/InsertBlanksCmd.h"
#include "commands/JoinCmd.h"
#include "commands/Nup.h"
#include "commands/ShuffleCmd.h"
#include "commands/TrimShiftCmd.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "frame/CmdColl.h"
#include "frame/KVCommands.h"
#include "frame/ProcMan.h"
#include "frame/SheetPreview.h"
#include "host/AV.h"
#include "pdftools/CommandHistory.h"
#include "platform/PfEvent.h"
#include "support/HostPdf.h"

using namespace kvtest;

namespace {

// Splits the text at '|' into pages, dropping only an empty last piece. "a|b|" gives {"a","b"},
// "a||b" gives {"a","","b"}, and "" gives none.
std::vector<std::string> SplitPages(const std::string& text) {
  std::vector<std::string> pages(1);
  for (char c : text) {
    if (c == '|')
      pages.emplace_back();
    else
      pages.back() += c;
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

// A sheet's media box and where its crop box is (a trim or a shift moves it).
struct SSize {
  // Width and height come from the media box; the crop box keeps its absolute edges. The defaulted
  // equality compares all six, so a shifted or trimmed crop counts as a different sheet.
  double w, h, cropLeft, cropBottom, cropRight, cropTop;
  bool operator==(const SSize&) const = default;
};

// Each page is acquired and released in turn. The result has one entry per page, in page order.
std::vector<SSize> Sizes(PDDoc doc) {
  std::vector<SSize> out;
  for (ASInt32 i = 0; i < PDDocGetNumPages(doc); ++i) {
    PDPage page = PDDocAcquirePage(doc, i);
    ASFixedRect box, crop;
    PDPageGetMediaBox(page, &box);
    PDPageGetCropBox(page, &crop);
    out.push_back({ASFixedToFloat(box.right - box.left), ASFixedToFloat(box.top - box.bottom),
                   ASFixedToFloat(crop.left), ASFixedToFloat(crop.bottom), ASFixedToFloat(crop.right),
                   ASFixedToFloat(crop.top)});
    PDPageRelease(page);
  }
  return out;
}

void Put(SKCab* p, const char* key, const char* word) { KCabPutAtom(p, key, ASAtomFromString(word)); }

// A blank Letter sheet for the n-up cases, turned wide.
void LetterWide(SKCab* p) {
  SKCab* page = KCabNewInner();
  Put(page, "Type", "Blank");
  KCabPutDouble(page, "Width", 612);
  KCabPutDouble(page, "Height", 792);
  KCabPutCab(p, "Page", page);
  Put(p, "PageOrientation", "Wide");
}

// name labels the trace, key picks the registered command, pages is the source document's page
// count, and params lays the case's values over the command's defaults.
struct Case {
  const char* name;
  const char* key;
  int pages;
  std::function<void(SKCab*)> params;
};

// The tests reach some cases by position, [0] being 2-up and [2] the saddle booklet, and
// GivesWayToThePersonsInput reaches them by name. Reordering or renaming entries changes what
// those tests run.
const Case kCases[] = {
    {"2-up", "Nup", 9,
     [](SKCab* p) {
       LetterWide(p);
       KCabPutInt(p, "FitAcross", 2);
       KCabPutInt(p, "FitDown", 1);
       KCabPutBool(p, "UseScale", 1);
       Put(p, "DoScaling", "ToFit");
     }},
    {"mirrored backs", "Nup", 7,
     [](SKCab* p) {
       LetterWide(p);
       KCabPutInt(p, "FitAcross", 2);
       KCabPutInt(p, "FitDown", 2);
       KCabPutBool(p, "UseScale", 1);
       KCabPutBool(p, "UseMgn", 1);
       KCabPutDouble(p, "LMgn", 30);
       KCabPutBool(p, "CropMarks", 1);
       KCabPutBool(p, "EvenMirrorHorizontal", 1);
     }},
    {"saddle booklet", "SimpleBooklet", 10, [](SKCab* p) { Put(p, "Paginate", "Single"); }},
    {"signatures after", "SimpleBooklet", 13,
     [](SKCab* p) {
       Put(p, "Paginate", "Multiple");
       KCabPutInt(p, "PagesPerSig", 8);
       Put(p, "Backs", "After");
     }},
    {"signatures reversed", "SimpleBooklet", 13,
     [](SKCab* p) {
       Put(p, "Paginate", "Multiple");
       KCabPutInt(p, "PagesPerSig", 8);
       Put(p, "Backs", "AfterReverse");
     }},
    {"inverted backs", "SimpleBooklet", 6,
     [](SKCab* p) {
       Put(p, "Paginate", "Single");
       Put(p, "Backs", "InlineInvert");
     }},
    {"cut stacks", "SimpleBooklet", 9, [](SKCab* p) { Put(p, "Paginate", "CutStacks"); }},
    {"cut stacks one-sided", "SimpleBooklet", 7,
     [](SKCab* p) {
       Put(p, "Paginate", "CutStacks");
       KCabPutBool(p, "SingleSided", 1);
     }},
    {"centred on the spine with marks", "SimpleBooklet", 8,
     [](SKCab* p) {
       Put(p, "Paginate", "Single");
       Put(p, "Align", "CentreSpine");
       Put(p, "Sizing", "LetterWide");
       KCabPutDouble(p, "Margin", 36);
       KCabPutBool(p, "CropMarks", 1);
     }},
    {"bottom left", "SimpleBooklet", 5,
     [](SKCab* p) {
       Put(p, "Paginate", "Single");
       Put(p, "Align", "BottomLeft");
       Put(p, "Sizing", "A4Wide");
     }},
    {"creep", "TrimAndShift", 8,
     [](SKCab* p) {
       Put(p, "Shift", "Creep");
       KCabPutDouble(p, "ShiftFrom", 0);
       KCabPutDouble(p, "ShiftTo", -6);
       KCabPutInt(p, "CreepEvery", 8);
     }},
    {"shift growing page by page", "TrimAndShift", 7,
     [](SKCab* p) {
       Put(p, "Shift", "Variable");
       Put(p, "ShiftDir", "Right");
       KCabPutDouble(p, "ShiftFrom", 2);
       KCabPutDouble(p, "ShiftTo", 14);
     }},
    {"trim of a range", "TrimAndShift", 6,
     [](SKCab* p) {
       Put(p, "Trim", "Smaller");
       Put(p, "TrimEdge", "Bottom");
       KCabPutDouble(p, "TrimBy", 30);
       KCabPutCab(p, "Source", KCabNewInner());
       Put(p, "Source:Range:RangeType", "SubDoc");
       KCabPutInt(p, "Source:Range:From", 3);
       KCabPutInt(p, "Source:Range:To", 4);
     }},
    {"shuffle", "Shuffle", 8,
     [](SKCab* p) {
       KCabPutStringCopy(p, "Order", "2> 1*");
       KCabPutInt(p, "GroupSize", 2);
     }},
    {"shuffle with blanks and a page twice", "Shuffle", 7,
     [](SKCab* p) {
       KCabPutStringCopy(p, "Order", "1 x 2< 1");
       KCabPutInt(p, "GroupSize", 2);
     }},
    {"insert before the current page", "InsertBlanks", 4, [](SKCab* p) { KCabPutInt(p, "Count", 3); }},
    {"insert after page 2 of a custom size", "InsertBlanks", 4,
     [](SKCab* p) {
       Put(p, "Where", "AfterNum");
       KCabPutInt(p, "PageNum", 2);
       Put(p, "WhatSize", "Custom");
       LetterWide(p);
     }},
    {"insert into a new document", "InsertBlanks", 4,
     [](SKCab* p) {
       Put(p, "Where", "NewDoc");
       KCabPutInt(p, "Count", 3);
       Put(p, "WhatSize", "Custom");
       LetterWide(p);
     }},
    {"join", "Join2Pages", 6, [](SKCab*) {}},
    {"insert", "InsertBlanks", 5,
     [](SKCab* p) {
       Put(p, "Where", "AtEnd");
       KCabPutInt(p, "Count", 2);
     }},
};

class SheetPreview : public PagesTest {
 public:
  void SetUp() override {
    PagesTest::SetUp();
    // The command collection is prepared, and the six command managers added, only on the first
    // SetUp of the process; later tests reuse them.
    static bool registered = false;
    if (!registered) {
      PrepareDefaultCmdCollIdentity("KVTest", "KV", "KV Test", 1);
      PrepareDefaultCmdColl();
      for (auto builder : {NewCmdMgrForNup, NewCmdMgrForBooklet, NewCmdMgrForShuffle, NewCmdMgrForTrimAndShift,
                           NewCmdMgrForInsertBlanks, NewCmdMgrForJoin2Pages})
        CmdCollAddCommand(nullptr, builder());
      registered = true;
    }
  }

  // The command's parameters: its defaults with the case's over them.
  static SKCab* Params(const Case& c) {
    // The defaults are duplicated, so a case's values never change the command's stored defaults.
    // An unknown command or one without defaults starts from an empty cabinet. The caller owns the
    // result.
    SKCab* command = CmdCollFindCommand(nullptr, ASAtomFromString(c.key));
    SKCab* defaults = command ? KCabGetCab(command, "DefaultParams") : nullptr;
    SKCab* params = defaults ? KCabDup(defaults) : KCabNewInner();
    c.params(params);
    return params;
  }

  // The finished result of the command run for real on a view of a document
  // of the case's pages: its file.
  std::string FullResult(const Case& c) {
    // Views are forgotten right after the source view opens, so ViewsOpened afterwards lists only
    // what the run opened. A run that opened a window, as inserting into a new document does, has
    // its result there. Otherwise the source view's own document was changed in place.
    AVDoc view = View(c.pages);
    ForgetViews();
    SKCab* params = Params(c);
    KCabPutAtom(params, "Source:SourceType", ASAtomFromString("AVDoc"));
    KCabPutPointerNamedType(params, "Source:Source", "KAVDoc", view, nullptr);
    // As the menus and kvhost run it.
    KCabPutBool(params, "Interactive", 1);
    EXPECT_TRUE(
        CmdMgrRunProcess(CmdCollFindCommand(nullptr, ASAtomFromString(c.key)), params, nullptr, nullptr, nullptr));
    std::vector<OpenedView> opened = ViewsOpened();
    ForgetViews();
    PDDoc result = opened.empty() ? AVDocGetPDDoc(view) : AVDocGetPDDoc(opened.front().view);
    // Cases sharing a key and page count, such as the two signature cases, write the same file.
    // Each is read back before the next case writes it.
    const std::string path = dir.file(std::string("full-") + c.key + std::to_string(c.pages) + ".pdf");
    SavePdf(result, path);
    return path;
  }
};

TEST_F(SheetPreview, ShowsTheSheetsOfTheFinishedResult) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string fullPath = FullResult(c);
    PDDoc full = OpenPdf(fullPath);
    const std::vector<SSize> fullSizes = Sizes(full);
    PDDocClose(full);
    const std::vector<std::string> fullText = SplitPages(PdfToText(fullPath));
    // n is the finished result's sheet count, and previews must report it as their total.
    const ASInt32 n = (ASInt32)fullSizes.size();
    ASSERT_GT(n, 1);

    PDDoc source = Doc(c.pages);
    SKCab* params = Params(c);
    // Previews start at the first sheet, the middle one and the last. For n of 2 the middle and
    // last coincide at 1.
    for (ASInt32 first : {0, n / 2, n - 1}) {
      SCOPED_TRACE(first);
      SSheetPreview* preview = SheetPreviewMake(ASAtomFromString(c.key), params, source, 0, first, 2);
      ASSERT_NE(nullptr, preview);
      EXPECT_EQ("", preview->refusal);
      EXPECT_EQ(n, preview->total) << "N is the finished result's page count";
      EXPECT_EQ(first, preview->first);
      // Two sheets are asked for, but only those before n are made. With n of 5, first 4 gives one
      // sheet and first 2 gives two.
      const ASInt32 want = first + 2 <= n ? 2 : n - first;
      EXPECT_EQ(want, preview->made);
      ASSERT_NE(nullptr, preview->sheets);
      ASSERT_EQ(want, PDDocGetNumPages(preview->sheets));
      EXPECT_EQ((size_t)want, preview->sides.size());
      // Each preview sheet must match the finished sheet at the same index, media size and crop
      // edges alike.
      EXPECT_EQ(std::vector<SSize>(fullSizes.begin() + first, fullSizes.begin() + first + want),
                Sizes(preview->sheets));
      const std::string path = dir.file(std::string("preview-") + c.key + std::to_string(first) + ".pdf");
      SavePdf(preview->sheets, path);
      EXPECT_EQ(0, QpdfCheck(path));
      const std::vector<std::string> text = SplitPages(PdfToText(path));
      // Text is compared only for sheets that both extracted texts contain.
      for (ASInt32 k = 0; k < want && k < (ASInt32)text.size() && first + k < (ASInt32)fullText.size(); ++k)
        EXPECT_EQ(fullText[first + k], text[k]) << "sheet " << first + k;
      SheetPreviewRelease(preview);
    }
    KCabDestroy(params);
    // The previews must leave the source untouched: same page count, not marked as needing a save,
    // no command history, no window opened and no error shown.
    EXPECT_EQ(c.pages, PDDocGetNumPages(source)) << "the source keeps its pages";
    EXPECT_EQ(0, PDDocGetFlags(source) & PDDocNeedsSave) << "the source is not marked changed";
    char* history = PDDocGetCommandListAsXML(source, nullptr, 0);
    EXPECT_EQ(nullptr, history) << "no history item";
    if (history) ASfree(history);
    EXPECT_TRUE(ViewsOpened().empty()) << "no window opens";
    EXPECT_TRUE(Errors().empty()) << "nothing is said to the person";
    // Closes the view FullResult opened, before the next case opens its own.
    CloseAllViews();
  }
}

TEST_F(SheetPreview, SaysWhichSideEachSheetIs) {
  PDDoc source = Doc(8);
  SKCab* params = Params(kCases[2]);
  // A saddle booklet of 8 pages alternates front and back from its first sheet.
  SSheetPreview* preview = SheetPreviewMake(ASAtomFromString("SimpleBooklet"), params, source, 0, 0, 4);
  EXPECT_EQ((std::vector<ESheetSide>{kSheetSideFront, kSheetSideBack, kSheetSideFront, kSheetSideBack}),
            preview->sides);
  SheetPreviewRelease(preview);
  // Put changes params in place, so this preview, from sheet 1, uses Backs After on top of the
  // saddle case's values.
  Put(params, "Backs", "After");
  preview = SheetPreviewMake(ASAtomFromString("SimpleBooklet"), params, source, 0, 1, 2);
  EXPECT_EQ((std::vector<ESheetSide>{kSheetSideFront, kSheetSideBack}), preview->sides);
  SheetPreviewRelease(preview);
  KCabDestroy(params);
  params = Params(kCases[0]);
  // Sheets printed one-sided, as 2-up makes them, are marked as the only side.
  preview = SheetPreviewMake(ASAtomFromString("Nup"), params, source, 0, 0, 2);
  EXPECT_EQ((std::vector<ESheetSide>{kSheetSideOnly, kSheetSideOnly}), preview->sides);
  SheetPreviewRelease(preview);
  KCabDestroy(params);
}

// What the command says when it runs for real on the same values is what
// the preview says in place of the sheet.
TEST_F(SheetPreview, ARefusalGivesTheCommandsWordsAndNoSheet) {
  const Case refused[] = {
      {"margin beyond its range", "SimpleBooklet", 4, [](SKCab* p) { KCabPutDouble(p, "Margin", 5000); }},
      {"margin that eats the sheet", "SimpleBooklet", 4,
       [](SKCab* p) {
         Put(p, "Sizing", "LetterWide");
         KCabPutDouble(p, "Margin", 1000);
       }},
      {"no sheet", "Nup", 4, [](SKCab* p) { KCabRemove(p, "Page"); }},
      {"a grid too fine", "Nup", 4,
       [](SKCab* p) {
         LetterWide(p);
         KCabPutBool(p, "UseScale", 1);
         Put(p, "DoScaling", "ToFit");
         KCabPutInt(p, "FitAcross", 500);
         KCabPutInt(p, "FitDown", 500);
       }},
      {"join on one page", "Join2Pages", 1, [](SKCab*) {}},
  };
  // Each case first runs for real on a view and collects what it said, joined by newlines. That
  // joined text is what the preview must give as its refusal.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    capture->Clear();
    AVDoc real = View(c.pages);
    SKCab* params = Params(c);
    KCabPutAtom(params, "Source:SourceType", ASAtomFromString("AVDoc"));
    KCabPutPointerNamedType(params, "Source:Source", "KAVDoc", real, nullptr);
    EXPECT_FALSE(
        CmdMgrRunProcess(CmdCollFindCommand(nullptr, ASAtomFromString(c.key)), params, nullptr, nullptr, nullptr));
    std::string said;
    for (const std::string& e : Errors()) said += (said.empty() ? "" : "\n") + e;
    ASSERT_NE("", said);
    capture->Clear();

    PDDoc source = Doc(c.pages);
    params = Params(c);
    // params is rebuilt, because the real run received the first copy.
    SSheetPreview* preview = SheetPreviewMake(ASAtomFromString(c.key), params, source, 0, 0, 2);
    EXPECT_EQ(said, preview->refusal);
    EXPECT_EQ(nullptr, preview->sheets);
    EXPECT_EQ(0, preview->made);
    EXPECT_TRUE(preview->sides.empty());
    SheetPreviewRelease(preview);
    KCabDestroy(params);
    // The preview itself says nothing to the person; the refusal is only in its result.
    EXPECT_TRUE(Errors().empty()) << "the refusal is the caller's to show";
    EXPECT_EQ(c.pages, PDDocGetNumPages(source));
    EXPECT_EQ(0, PDDocGetFlags(source) & PDDocNeedsSave);
  }
  // An unknown command with no parameters still yields a preview object, holding a refusal and no
  // sheets, which the caller releases as usual.
  SSheetPreview* preview = SheetPreviewMake(ASAtomFromString("NoSuchCommand"), nullptr, Doc(2), 0, 0, 2);
  EXPECT_NE("", preview->refusal);
  EXPECT_EQ(nullptr, preview->sheets);
  SheetPreviewRelease(preview);
}

// A key the person presses while a preview is made: the event poll hands it
// to the platform on its calls'th call.
struct SKeyOnPoll {
  int calls = 0;
  int at = 0;
  // Counts every poll and posts the key on the poll numbered at. An at of 0 never posts, since the
  // count is already 1 at the first poll; such a poll only counts.
  static void Poll(void* data) {
    auto* key = static_cast<SKeyOnPoll*>(data);
    if (++key->calls == key->at) PfPostKeyDown('4', 0);
  }
};

// A preview asked to give way to the person's input keeps nothing of its
// work once a key is queued, before it starts or while it runs (the next
// change makes its own); without input, or without being asked, it is made
// as ever.
TEST_F(SheetPreview, GivesWayToThePersonsInput) {
  struct SGivesWay {
    const char* name;
    bool stopsAtThePage;  // the run polls at every page it reads: it stops there
  } cases[] = {
      {"2-up", true}, {"saddle booklet", true}, {"join", false}, {"shuffle with blanks and a page twice", false}};
  for (const SGivesWay& g : cases) {
    // Each case is looked up by name in kCases, and the name must be present there.
    const Case& c = *std::find_if(std::begin(kCases), std::end(kCases),
                                  [&](const Case& k) { return std::string(k.name) == g.name; });
    SCOPED_TRACE(c.name);
    PDDoc source = Doc(40);
    SKCab* params = Params(c);
    const ASAtom key = ASAtomFromString(c.key);
    // Asked to give way, but with nothing queued, the preview is made in full. Its sizes are the
    // reference for the later ones.
    SSheetPreview* whole = SheetPreviewMake(key, params, source, 0, 1, 2, true);
    ASSERT_FALSE(whole->abandoned);
    ASSERT_EQ(2, whole->made);
    const std::vector<SSize> wholeSizes = Sizes(whole->sheets);
    const auto nothingKept = [](const SSheetPreview* p) {
      EXPECT_TRUE(p->abandoned);
      EXPECT_EQ(nullptr, p->sheets) << "no sheet of the old values to show";
      EXPECT_EQ(0, p->made);
      EXPECT_EQ(0, p->total);
      EXPECT_TRUE(p->sides.empty());
      EXPECT_EQ("", p->refusal) << "giving way is no refusal";
      EXPECT_TRUE(p->messages.empty());
    };

    // A key queued before the call makes a giving-way preview give up at once, though it still
    // reports the first sheet asked for. One not asked to give way is made anyway, and neither of
    // them takes the key off the queue.
    PfPostKeyDown('3', 0);
    SSheetPreview* before = SheetPreviewMake(key, params, source, 0, 1, 2, true);
    nothingKept(before);
    EXPECT_EQ(1, before->first);
    SheetPreviewRelease(before);
    SSheetPreview* unasked = SheetPreviewMake(key, params, source, 0, 1, 2);
    EXPECT_FALSE(unasked->abandoned) << "a preview not asked to give way is made with input queued";
    EXPECT_EQ(wholeSizes, Sizes(unasked->sheets));
    SheetPreviewRelease(unasked);
    EXPECT_EQ(1, PfQueueLength()) << "the key is left for the dialog";
    PfFlushEvents(kPfEveryEvent);

    // The first poll is before the run; one that polls at its pages finds
    // the key at the second page, one that does not when it has run.
    // A document of its own: the sizes of source are kept from its previews.
    SKeyOnPoll pressed{0, g.stopsAtThePage ? 3 : 2};
    PfSetEventPoll(SKeyOnPoll::Poll, &pressed);
    // A fresh document is used each time, because the sizes read from source would be reused and
    // change the number of polls.
    SSheetPreview* during = SheetPreviewMake(key, params, Doc(40), 0, 1, 2, true);
    PfSetEventPoll(nullptr, nullptr);
    nothingKept(during);
    SheetPreviewRelease(during);
    EXPECT_EQ(pressed.at, pressed.calls) << "the making stops at the poll that found the key";
    PfFlushEvents(kPfEveryEvent);

    // A poll that never posts only counts. With nothing pressed, the preview completes with the
    // same total and sheets as the reference.
    SKeyOnPoll none{0, 0};
    PfSetEventPoll(SKeyOnPoll::Poll, &none);
    SSheetPreview* later = SheetPreviewMake(key, params, Doc(40), 0, 1, 2, true);
    PfSetEventPoll(nullptr, nullptr);
    EXPECT_FALSE(later->abandoned) << "the next one completes";
    EXPECT_EQ(whole->total, later->total);
    ASSERT_NE(nullptr, later->sheets);
    EXPECT_EQ(wholeSizes, Sizes(later->sheets));
    // Runs that poll per page must have asked at each of the 40 pages read.
    if (g.stopsAtThePage) {
      EXPECT_GE(none.calls, 40) << "it asked at every page it read";
    }
    SheetPreviewRelease(later);
    SheetPreviewRelease(whole);
    KCabDestroy(params);
    EXPECT_EQ(40, PDDocGetNumPages(source));
    EXPECT_EQ(0, PDDocGetFlags(source) & PDDocNeedsSave);
    EXPECT_TRUE(Errors().empty()) << "nothing is said to the person";
    EXPECT_EQ(0, PfQueueLength());
  }
}

// The page sizes a preview read serve the next preview of the same
// document (a dialog's next change) as long as it does not change: the run
// then asks its cancel at no page. A changed document has them read again.
TEST_F(SheetPreview, KeepsThePageSizesForTheNextPreviewOfTheSameDocument) {
  const Case& c = kCases[0];
  SKCab* params = Params(c);
  PDDoc source = Doc(40);
  std::vector<SSize> first;
  // Makes a 2-up preview of source with a counting poll and returns the poll count. 40 pages two
  // to a sheet give a total of 20. The first call's sheets become the reference for the following
  // calls.
  const auto polls = [&]() {
    SKeyOnPoll none{0, 0};
    PfSetEventPoll(SKeyOnPoll::Poll, &none);
    SSheetPreview* p = SheetPreviewMake(ASAtomFromString(c.key), params, source, 0, 0, 2, true);
    PfSetEventPoll(nullptr, nullptr);
    EXPECT_FALSE(p->abandoned);
    EXPECT_EQ(20, p->total);
    if (first.empty()) first = Sizes(p->sheets);
    EXPECT_EQ(first, Sizes(p->sheets)) << "the same sheets";
    SheetPreviewRelease(p);
    return none.calls;
  };
  // Reading the sizes asks at each of the 40 pages; placing them asks too.
  const int reading = polls();
  EXPECT_GE(reading, 40);
  EXPECT_LE(polls(), reading - 40) << "the next reads no size";
  EXPECT_LE(polls(), reading - 40);
  // A page turned wide: the document changed, its sizes are read again.
  PDPage page = PDDocAcquirePage(source, 0);
  // Rotating a page changes the document. The reference sheets are cleared, since the sizes differ
  // now, and the next preview polls as many times as the first reading did.
  PDPageSetRotate(page, 90);
  PDPageRelease(page);
  first.clear();
  EXPECT_EQ(reading, polls()) << "a changed document's sizes are read again";
  EXPECT_LE(polls(), reading - 40);
  // A new document starts with no kept sizes, so its preview polls as often as the first reading.
  source = Doc(40);
  EXPECT_EQ(reading, polls()) << "another document's are its own";
  KCabDestroy(params);
}

TEST_F(SheetPreview, BeyondTheLastSheetNothingIsMade) {
  PDDoc source = Doc(4);
  SKCab* params = Params(kCases[0]);
  // 4 pages at 2-up make 2 sheets, so sheet 2 is past the end. Total is still reported, but
  // nothing is made and nothing is refused.
  SSheetPreview* preview = SheetPreviewMake(ASAtomFromString("Nup"), params, source, 0, 2, 2);
  EXPECT_EQ(2, preview->total);
  EXPECT_EQ(0, preview->made);
  EXPECT_EQ(nullptr, preview->sheets);
  EXPECT_EQ("", preview->refusal);
  SheetPreviewRelease(preview);
  KCabDestroy(params);
}

}  // namespace

// The flow layout on the platform's deterministic font model: the width
// search, button rows, placement flags, the size escape and trimming texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KCtlHarness.h"
#include "kctl/KCtlStock.h"

namespace {

using namespace kvtest;

// A description laid out without being shown.
struct Laid {
  SKCtlDialog* d;
  SKCtlData* data = nullptr;
  explicit Laid(const char* title) : d(KCtlNewDialog(title, 0)) {}
  ~Laid() {
    KCtlDestroyData(data);
    KCtlDestroyDialog(d);
  }
  SKCtlData* Data() {
    if (!data) data = KCtlCreateData(d);
    return data;
  }
  void Layout(ASInt32 width = 0) { KCtlDialogSizeCalculations(Data(), 1, width); }
  const SKCtlElemInfo& At(SKCtlElem* e) { return *KCtlElemFindInfo(Data(), e); }
  ASInt32 Right(SKCtlElem* e) { return At(e).x + At(e).w; }
  ASInt32 Bottom(SKCtlElem* e) { return At(e).y + At(e).h; }
};

class Layout : public KCtlFixture {};

std::string Words(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "word ";
  return s;
}

TEST_F(Layout, StartsAt300AndWidensBy100WhileTwiceAsTallAsWide) {
  Laid l("Wide");
  KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, Words(300).c_str(), nullptr);
  // A filler to the right edge makes the dialog exactly as wide as the room.
  KCtlAddNewElement(l.d, kKCtlFiller, kKCtlFlagFullWidth, -1, nullptr, nullptr);
  l.Layout();
  ASInt32 w = l.data->width, h = l.data->height;
  EXPECT_GT(w, 300);
  EXPECT_EQ(0, (w - 300) % 100) << w;
  EXPECT_LE(h, 2 * w);
  // One step narrower it was still more than twice as tall as wide.
  Laid narrower("Narrower");
  KCtlAddNewElement(narrower.d, kKCtlStaticText, 0, -1, Words(300).c_str(), nullptr);
  KCtlAddNewElement(narrower.d, kKCtlFiller, kKCtlFlagFullWidth, -1, nullptr, nullptr);
  narrower.Layout(w - 100);
  EXPECT_EQ(w - 100, narrower.data->width);
  EXPECT_GT(narrower.data->height, 2 * (w - 100));
}

TEST_F(Layout, ShortDialogsNarrowToTheirContentAndAGivenWidthIsNotWidened) {
  // Laid out at 300, then narrowed to what the content takes.
  Laid l("Short");
  KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Hello", nullptr);
  l.Layout();
  EXPECT_EQ(33, l.data->width);  // "Hello" in the system font
  EXPECT_EQ(16, l.data->height);
  // A button row stands at the right end of the room: it keeps the 300.
  Laid buttons("Buttons");
  KCtlAddNewElement(buttons.d, kKCtlStaticText, 0, -1, "Hello", nullptr);
  KCtlAddNewElement(buttons.d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  buttons.Layout();
  EXPECT_EQ(300, buttons.data->width);
  // With a suggested width the search does not run, however tall the text.
  Laid tall("![w=200]Tall");
  KCtlAddNewElement(tall.d, kKCtlStaticText, 0, -1, Words(150).c_str(), nullptr);
  tall.Layout();
  EXPECT_EQ(200, tall.data->width);
  EXPECT_GT(tall.data->height, 400);
}

TEST_F(Layout, CancelStandsBeforeOKAtTheRightEnd) {
  Laid l("Buttons");
  KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Text", nullptr);
  SKCtlElem* ok = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  SKCtlElem* cancel = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
  l.Layout();
  EXPECT_EQ(10 + l.data->width, l.Right(ok));
  EXPECT_LT(l.Right(cancel), l.At(ok).x);
  EXPECT_GE(l.At(ok).w, 68);
  EXPECT_GE(l.At(cancel).w, 68);
  EXPECT_EQ(l.At(ok).y, l.At(cancel).y);
}

TEST_F(Layout, ShuffleMovesOKLastAndCancelBeforeIt) {
  Laid l("Shuffle");
  SKCtlElem* cancel = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
  SKCtlElem* help = KCtlAddNewElement(l.d, kKCtlPushButton, 0, -1, "Help", nullptr);
  SKCtlElem* ok = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  SKCtlElem* row[] = {cancel, help, ok};
  KCtlShuffleButtonArrayPlatform(l.Data(), row, 3);
  EXPECT_EQ(row[0], help);
  EXPECT_EQ(row[1], cancel);
  EXPECT_EQ(row[2], ok);
  SKCtlElem* noOK[] = {cancel, help};
  KCtlShuffleButtonArrayPlatform(l.Data(), noOK, 2);
  EXPECT_EQ(noOK[0], help);
  EXPECT_EQ(noOK[1], cancel);
}

// Three narrow buttons ("OK" and "Go" 47 wide, "No" 46) laid out in rooms of
// decreasing width: each strategy in turn, then two rows.
TEST_F(Layout, EachButtonRowStrategyIsForcedByTheWidth) {
  Laid l("Row");
  SKCtlElem* b[] = {KCtlAddNewElement(l.d, kKCtlPushButton, 0, -1, "OK", nullptr),
                    KCtlAddNewElement(l.d, kKCtlPushButton, 0, -1, "No", nullptr),
                    KCtlAddNewElement(l.d, kKCtlPushButton, 0, -1, "Go", nullptr)};
  ASInt32 nat[3];
  for (int k = 0; k < 3; ++k) {
    ASInt32 h;
    KCtlGetElemSize(l.Data(), b[k], &nat[k], &h, 1000, 0, 0, nullptr);
  }
  ASSERT_EQ(47, nat[0]);
  ASSERT_EQ(46, nat[1]);
  ASSERT_EQ(47, nat[2]);
  struct Case {
    ASInt32 room;
    ASInt32 widths[3];
    ASInt32 gap;
  };
  const Case cases[] = {
      {300, {68, 68, 68}, 24},  // a: the platform minimum, standard gaps
      {200, {47, 47, 47}, 24},  // b: the widest natural width, standard gaps
      {170, {47, 47, 47}, 14},  // c: the widest natural width, spread over the room
      {164, {47, 46, 47}, 12},  // d: natural widths, the gap that is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    ASInt32 h = 0, w = 0;
    ASBool tooNarrow = 1;
    KCtlLayoutButtonRowFromArray(l.Data(), b, 3, 10, 50, c.room, &h, &w, &tooNarrow);
    EXPECT_FALSE(tooNarrow);
    EXPECT_EQ(20, h);
    ASInt32 total = c.widths[0] + c.widths[1] + c.widths[2] + 2 * c.gap;
    EXPECT_EQ(total, w);
    ASInt32 x = 10 + c.room - total;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(x, l.At(b[k]).x) << k;
      EXPECT_EQ(50, l.At(b[k]).y);
      EXPECT_EQ(c.widths[k], l.At(b[k]).w) << k;
      x += c.widths[k] + c.gap;
    }
  }
  // Too narrow: two rows 14 apart; of the splits, all as low, the narrowest wins.
  ASInt32 h = 0, w = 0;
  ASBool tooNarrow = 0;
  KCtlLayoutButtonRowFromArray(l.Data(), b, 3, 10, 50, 150, &h, &w, &tooNarrow);
  EXPECT_TRUE(tooNarrow);
  EXPECT_EQ(20 + 14 + 20, h);
  EXPECT_EQ(50, l.At(b[0]).y);
  EXPECT_EQ(84, l.At(b[1]).y);
  EXPECT_EQ(84, l.At(b[2]).y);
  EXPECT_EQ(10 + 150 - 68, l.At(b[0]).x);
  EXPECT_EQ(47 + 24 + 47, w);
  // Two buttons are simply stacked.
  KCtlLayoutButtonRowFromArray(l.Data(), b, 2, 10, 50, 100, &h, &w, &tooNarrow);
  EXPECT_TRUE(tooNarrow);
  EXPECT_EQ(50, l.At(b[0]).y);
  EXPECT_EQ(84, l.At(b[1]).y);
}

TEST_F(Layout, SmallButtonsUseTheirOwnMetrics) {
  Laid l("Small");
  SKCtlElem* a = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagImageOrSmall, -1, "A", nullptr);
  SKCtlElem* b = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagImageOrSmall, -1, "B", nullptr);
  ASInt32 minW, gap, minGap, rowGap, l1, r1;
  KCtlGetButtonSpacingInfoPlatform(l.Data(), a, &minW, &gap, &minGap, &rowGap, &l1, &r1);
  EXPECT_EQ((std::vector<ASInt32>{68, 12, 3, 3, 0, 0}), (std::vector<ASInt32>{minW, gap, minGap, rowGap, l1, r1}));
  SKCtlElem* row[] = {a, b};
  ASInt32 h, w;
  ASBool narrow;
  KCtlLayoutButtonRowFromArray(l.Data(), row, 2, 0, 0, 300, &h, &w, &narrow);
  EXPECT_EQ(l.At(b).x - (l.At(a).x + l.At(a).w), 12);
}

TEST_F(Layout, BottomAnchoredElementsEndAtTheSuggestedHeight) {
  Laid l("![h=200]Anchored");
  SKCtlElem* text = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Top", nullptr);
  SKCtlElem* ok = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagOK | kKCtlFlagBottom, 1, "OK", nullptr);
  l.Layout();
  EXPECT_EQ(200, l.data->height);
  EXPECT_EQ(10, l.At(text).y);
  EXPECT_EQ(10 + 200, l.Bottom(ok));
  // Without the flag the button stays under the text.
  Laid plain("![h=200]Plain");
  KCtlAddNewElement(plain.d, kKCtlStaticText, 0, -1, "Top", nullptr);
  SKCtlElem* ok2 = KCtlAddNewElement(plain.d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  plain.Layout();
  EXPECT_LT(plain.Bottom(ok2), 100);
}

TEST_F(Layout, FixedPositionsDoNotMoveTheFlow) {
  Laid l("Fixed");
  SKCtlElem* fixed = KCtlSetFixedPosition(30, 40, KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Here", nullptr));
  SKCtlElem* flow = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Flow", nullptr);
  l.Layout();
  EXPECT_EQ(40, l.At(fixed).x);
  EXPECT_EQ(50, l.At(fixed).y);
  EXPECT_EQ(10, l.At(flow).x);
  EXPECT_EQ(10, l.At(flow).y);
  EXPECT_EQ(40 + 16, l.data->height);
}

TEST_F(Layout, RowsGapsAndAlignment) {
  Laid l("Rows");
  SKCtlElem* label = KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagSameRow, -1, "Name", nullptr);
  SKCtlElem* edit = KCtlForceElementSize(80, 0, KCtlAddNewElement(l.d, kKCtlEditText, 0, -1, nullptr, nullptr));
  SKCtlElem* right = KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagRight | kKCtlFlagNoGap, -1, "Right", nullptr);
  SKCtlElem* centre = KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagCentre, -1, "Mid", nullptr);
  SKCtlElem* full = KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagFullWidth, -1, "Full", nullptr);
  l.Layout();
  // The edit follows the label with the label's gap after it.
  EXPECT_EQ(l.Right(label) + 6, l.At(edit).x);
  EXPECT_EQ(l.At(label).y, l.At(edit).y);
  EXPECT_EQ(80, l.At(edit).w);
  EXPECT_EQ(310, l.Right(right));
  EXPECT_EQ(std::max(l.Bottom(label), l.Bottom(edit)) + 8, l.At(right).y);
  // 0x8: no gap below the right-aligned text.
  EXPECT_EQ(l.Bottom(right), l.At(centre).y);
  EXPECT_EQ(10 + (300 - l.At(centre).w) / 2, l.At(centre).x);
  EXPECT_EQ(310, l.Right(full));
}

TEST_F(Layout, NegativeForcedHeightsStaySigned) {
  Laid l("Signed");
  SKCtlElem* overlap = KCtlForceElementSize(0, -5, KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Up", nullptr));
  SKCtlElem* next = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Next", nullptr);
  l.Layout();
  EXPECT_EQ(-5, l.At(overlap).h);
  // The row takes no room: the next one starts a gap below the row's top.
  EXPECT_EQ(l.At(overlap).y + 8, l.At(next).y);
  ASInt32 w, h;
  KCtlGetElemSize(l.Data(), overlap, &w, &h, 300, 0, 0, nullptr);
  EXPECT_EQ(-5, h);
}

// ---- What a person sees: nothing overlaps, nothing stands outside

// The elements a person sees of a laid-out subtree: everything but layout
// containers, user panes and group boxes, which only hold others.
void Shown(SKCtlElem* e, std::vector<SKCtlElem*>* out) {
  for (; e; e = e->nextSibling) {
    if (e->type != kKCtlContainer && e->type != kKCtlUserPane && e->type != kKCtlGroupBox) out->push_back(e);
    Shown(e->firstChild, out);
  }
}

std::string Name(SKCtlElem* e) { return std::string("type ") + std::to_string(e->type) + " \"" + (e->text ? e->text : "") + "\""; }

// Every pair of a and b apart, each inside the window's content (the layout's
// width and height from the origin), and each group box round its children.
void ExpectApartAndInside(Laid& l, const std::vector<SKCtlElem*>& a, const std::vector<SKCtlElem*>& b) {
  auto inside = [&](SKCtlElem* e) {
    const SKCtlElemInfo& i = l.At(e);
    EXPECT_GE(i.x, 10) << Name(e);
    EXPECT_GE(i.y, 10) << Name(e);
    EXPECT_LE(i.x + i.w, 10 + l.data->width) << Name(e);
    EXPECT_LE(i.y + i.h, 10 + l.data->height) << Name(e);
  };
  for (SKCtlElem* e : a) inside(e);
  for (SKCtlElem* e : b) inside(e);
  for (SKCtlElem* x : a)
    for (SKCtlElem* y : b) {
      if (x == y) continue;
      const SKCtlElemInfo &p = l.At(x), &q = l.At(y);
      bool apart = p.x + p.w <= q.x || q.x + q.w <= p.x || p.y + p.h <= q.y || q.y + q.h <= p.y;
      EXPECT_TRUE(apart) << Name(x) << " at " << p.x << "," << p.y << " " << p.w << "x" << p.h << " overlaps " << Name(y)
                         << " at " << q.x << "," << q.y << " " << q.w << "x" << q.h;
    }
}

void ExpectBoxesHoldTheirChildren(Laid& l, SKCtlElem* e) {
  for (; e; e = e->nextSibling) {
    if (e->type == kKCtlGroupBox)
      for (SKCtlElem* c = e->firstChild; c; c = c->nextSibling) {
        EXPECT_GE(l.At(c).x, l.At(e).x) << Name(c);
        EXPECT_LE(l.Right(c), l.Right(e)) << Name(c) << " stands past its box";
      }
    ExpectBoxesHoldTheirChildren(l, e->firstChild);
  }
}

// A tab strip as the command dialogs build it: a no-advance row of bevel
// radios, a no-advance holder of the line frame forced to 3 by -10, then the
// panes, the first shown and the second hidden in the same place.
struct TabDialog {
  Laid l{"Tabs"};
  SKCtlElem* row = nullptr;
  SKCtlElem* line = nullptr;
  SKCtlElem* pane1 = nullptr;
  SKCtlElem* pane2 = nullptr;
  SKCtlElem* ok = nullptr;
  explicit TabDialog(bool stock) {
    if (stock) {
      SKCab* entries = KCabNewInner();
      for (const char* name : {"General", "Imposition"}) {
        SKCab* t = KCabNewInner();
        KCabPutStringCopy(t, "S", name);
        KCabPutAtom(t, "E", ASAtomFromString(name));
        KCabPutCab(entries, "", t);
      }
      KCtlStockTabCreate(l.d, nullptr, entries, nullptr, "Tab", &row);
      line = l.d->root->nextSibling->firstChild;
    } else {
      SKCtlElem* outer = KCtlAddNewElement(l.d, kKCtlContainer, 0x210000, -1, nullptr, nullptr);
      row = KCtlAddNewElement(l.d, kKCtlContainer, kKCtlFlagCentre, -1, nullptr, outer);
      KCtlAddNewElement(l.d, kKCtlRadioButton, 0x400510, -1, "General", row);
      KCtlAddNewElement(l.d, kKCtlRadioButton, 0x400100, -1, "Imposition", row);
      SKCtlElem* holder = KCtlAddNewElement(l.d, kKCtlContainer, 0x210000, -1, nullptr, nullptr);
      line = KCtlForceElementSize(3, -10, KCtlAddNewElement(l.d, kKCtlFrame, 0x200000, -1, "", holder));
    }
    pane1 = KCtlAddNewElement(l.d, kKCtlContainer, kKCtlFlagNoAdvance, 100, nullptr, nullptr);
    KCtlAddNewElement(l.d, kKCtlIcon, kKCtlFlagSameRow, -1, nullptr, pane1);
    KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "General settings for every imposition.", pane1);
    SKCtlElem* sizes = KCtlAddNewElement(l.d, kKCtlGroupBox, 0, -1, "Page sizes", pane1);
    KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagSameRow, -1, "Add page sizes of your own.", sizes);
    KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagInBody, -1, "Custom sizes...", sizes);
    pane2 = KCtlAddNewElement(l.d, kKCtlContainer, kKCtlFlagHidden, 101, nullptr, nullptr);
    KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Settings of each imposition.", pane2);
    SKCtlElem* bleed = KCtlAddNewElement(l.d, kKCtlGroupBox, 0, -1, "Bleed", pane2);
    KCtlAddNewElement(l.d, kKCtlRadioButton, 0, -1, "Ignore", bleed);
    KCtlAddNewElement(l.d, kKCtlRadioButton, 0, -1, "Use", bleed);
    ok = KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
    KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
    l.Layout();
  }
};

TEST_F(Layout, ATabStripKeepsItsTabsRowAndItsPanesStandBelowIt) {
  for (bool stock : {false, true}) {
    SCOPED_TRACE(stock ? "built by the stock tab strip" : "built with the tab strip's flags");
    TabDialog t(stock);
    Laid& l = t.l;
    // The layout numbers are the tab strip's own.
    EXPECT_EQ(0x210000u, l.d->root->flags);
    EXPECT_EQ(0x210000u, l.d->root->nextSibling->flags);
    EXPECT_EQ(3, t.line->forcedWidth);
    EXPECT_EQ(-10, t.line->forcedHeight);
    EXPECT_EQ(-10, l.At(t.line).h);
    std::vector<SKCtlElem*> tabs, first, second, buttons;
    Shown(t.row->firstChild, &tabs);
    Shown(t.pane1->firstChild, &first);
    Shown(t.pane2->firstChild, &second);
    ASSERT_EQ(2u, tabs.size());
    buttons = {t.ok, t.ok->nextSibling};
    // Whichever pane is shown, nothing stands on the tabs, the panes or the
    // buttons, and all of it stands in the window.
    for (const auto* pane : {&first, &second}) {
      std::vector<SKCtlElem*> all = tabs;
      all.insert(all.end(), pane->begin(), pane->end());
      all.insert(all.end(), buttons.begin(), buttons.end());
      ExpectApartAndInside(l, all, all);
    }
    ExpectBoxesHoldTheirChildren(l, l.d->root);
    // The panes share one place below the tabs.
    ASInt32 tabsTop = l.At(tabs[0]).y, tabsBottom = l.Bottom(tabs[0]);
    EXPECT_EQ(l.At(t.pane1).y, l.At(t.pane2).y);
    EXPECT_GT(l.At(t.pane1).y, tabsBottom);
    // The line is drawn along the frame's top edge: through the tabs, which
    // interrupt it, across the whole width.
    EXPECT_GT(l.At(t.line).y, tabsTop);
    EXPECT_LT(l.At(t.line).y + 2, tabsBottom);
    EXPECT_EQ(10, l.At(t.line).x);
    EXPECT_EQ(l.data->width, l.At(t.line).w);
    // The tabs stand centred.
    ASInt32 left = l.At(tabs[0]).x - 10, right = 10 + l.data->width - l.Right(tabs[1]);
    EXPECT_LE(std::abs(left - right), 1);
  }
}

// A row wider than the room it stands in, as the page scope's even/odd radios
// are in a narrow dialog: the row is not pulled past the room's left edge by
// its alignment; its box, and the dialog, grow to hold it.
TEST_F(Layout, ARowWiderThanItsBoxWidensTheBoxAndTheDialog) {
  struct Case {
    const char* name;
    ASUns32 rowFlags;
  } cases[] = {{"centred", kKCtlFlagCentre}, {"at the right", kKCtlFlagRight}, {"at the left", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l("![w=250]Narrow");
    SKCtlElem* scope = KCtlAddNewElement(l.d, kKCtlGroupBox, 0, -1, "Pages", nullptr);
    SKCtlElem* from = KCtlAddNewElement(l.d, kKCtlRadioButton, 0x10, -1, "Pages from", scope);
    KCtlAddNewElement(l.d, kKCtlEditText, 0x10, -1, "999999", scope);
    KCtlAddNewElement(l.d, kKCtlStaticText, 0x10, -1, "to", scope);
    KCtlAddNewElement(l.d, kKCtlEditText, 0x10, -1, "999999", scope);
    KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagMinLine, -1, "of 3", scope);
    SKCtlElem* box = KCtlAddNewElement(l.d, kKCtlGroupBox, 0, -1, "", scope);
    SKCtlElem* row = KCtlAddNewElement(l.d, kKCtlContainer, c.rowFlags, -1, nullptr, box);
    KCtlAddNewElement(l.d, kKCtlRadioButton, 0x410, -1, "All pages", row);
    KCtlAddNewElement(l.d, kKCtlRadioButton, 0x10, -1, "Odd pages only", row);
    KCtlAddNewElement(l.d, kKCtlRadioButton, 0x400000, -1, "Even pages only", row);
    KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagOK, 1, "Next", nullptr);
    KCtlAddNewElement(l.d, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
    l.Layout();
    EXPECT_GT(l.data->width, 250) << "the row is wider than the suggested width";
    std::vector<SKCtlElem*> all;
    Shown(l.d->root, &all);
    ExpectApartAndInside(l, all, all);
    ExpectBoxesHoldTheirChildren(l, l.d->root);
    // Each row keeps its own line: the radios side by side, the range and
    // its page count on the radio's line.
    for (SKCtlElem* r = row->firstChild->nextSibling; r; r = r->nextSibling) EXPECT_EQ(l.At(row).y, l.At(r).y);
    for (SKCtlElem* e = from->nextSibling; e != box; e = e->nextSibling) EXPECT_EQ(l.At(from).y, l.At(e).y);
  }
  // A row that fits leaves the dialog at its suggested width.
  Laid fits("![w=250]Fits");
  SKCtlElem* box = KCtlAddNewElement(fits.d, kKCtlGroupBox, 0, -1, "", nullptr);
  SKCtlElem* row = KCtlAddNewElement(fits.d, kKCtlContainer, kKCtlFlagCentre, -1, nullptr, box);
  KCtlAddNewElement(fits.d, kKCtlRadioButton, 0x410, -1, "All", row);
  KCtlAddNewElement(fits.d, kKCtlRadioButton, 0x400000, -1, "Odd", row);
  fits.Layout();
  EXPECT_EQ(250, fits.data->width);
  EXPECT_EQ(250, fits.At(box).w);
}

// One widened to the right edge with followers on its row leaves them their
// room, so that the dialog keeps its width.
TEST_F(Layout, AWidenedElementLeavesItsRowsFollowersTheirRoom) {
  Laid l("![w=300]Feedback");
  SKCtlElem* feedback = KCtlAddNewElement(l.d, kKCtlStaticText, 0x200010, -1, " ", nullptr);
  SKCtlElem* label = KCtlAddNewElement(l.d, kKCtlStaticText, 0x10, -1, "Pages:", nullptr);
  SKCtlElem* count = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "12", nullptr);
  SKCtlElem* next = KCtlAddNewElement(l.d, kKCtlStaticText, kKCtlFlagFullWidth, -1, "Below", nullptr);
  l.Layout();
  EXPECT_EQ(300, l.data->width);
  EXPECT_EQ(310, l.Right(count));
  EXPECT_EQ(l.Right(feedback) + 6, l.At(label).x);
  EXPECT_EQ(l.At(feedback).y, l.At(count).y);
  EXPECT_EQ(300, l.At(next).w) << "the last of its row widens to the edge";
}

TEST_F(Layout, ContainersAndGroupBoxes) {
  Laid l("Boxes");
  SKCtlElem* box = KCtlAddNewElement(l.d, kKCtlGroupBox, 0, -1, "Options", nullptr);
  SKCtlElem* inside = KCtlAddNewElement(l.d, kKCtlCheckBox, 0, -1, "Inside", box);
  SKCtlElem* narrowBox = KCtlAddNewElement(l.d, kKCtlGroupBox, kKCtlFlagSameRow, -1, "N", nullptr);
  SKCtlElem* child = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Child", narrowBox);
  l.Layout();
  // A group box takes the whole width; its children sit inside its insets.
  EXPECT_EQ(10, l.At(box).x);
  EXPECT_EQ(300, l.At(box).w);
  EXPECT_EQ(10 + 16, l.At(inside).x);
  EXPECT_EQ(10 + 20, l.At(inside).y);
  EXPECT_EQ(l.Bottom(inside) + 5, l.Bottom(box));
  // With 0x10 it is as wide as its content and insets.
  EXPECT_EQ(16 + l.At(child).w + 10, l.At(narrowBox).w);
}

TEST_F(Layout, ConsecutiveUserPanesShareOnePlace) {
  Laid l("Panes");
  SKCtlElem* p1 = KCtlAddNewElement(l.d, kKCtlUserPane, kKCtlFlagChecked, -1, nullptr, nullptr);
  KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "One line", p1);
  SKCtlElem* p2 = KCtlAddNewElement(l.d, kKCtlUserPane, 0, -1, nullptr, nullptr);
  KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "First", p2);
  KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "Second", p2);
  SKCtlElem* after = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "After", nullptr);
  l.Layout();
  EXPECT_EQ(l.At(p1).x, l.At(p2).x);
  EXPECT_EQ(l.At(p1).y, l.At(p2).y);
  // What follows clears the taller pane.
  EXPECT_GE(l.At(after).y, l.Bottom(p2));
  EXPECT_GT(l.Bottom(p2), l.Bottom(p1));
}

TEST_F(Layout, EscapeWidthWrapsEvenWhenTheRoomIsSmaller) {
  Laid l("Escape");
  SKCtlElem* t = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, ("![w=200]" + Words(20)).c_str(), nullptr);
  ASInt32 w, h;
  KCtlGetElemSize(l.Data(), t, &w, &h, 100, 0, 0, nullptr);
  EXPECT_GT(w, 100);
  EXPECT_LE(w, 200);
  ASInt32 w2, h2;
  SKCtlElem* plain = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, Words(20).c_str(), nullptr);
  KCtlGetElemSize(l.Data(), plain, &w2, &h2, 200, 0, 0, nullptr);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
  // "h=" replaces the height, "w+" and "h+" add.
  SKCtlElem* sized = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "![h=40;w+5]Hi", nullptr);
  KCtlGetElemSize(l.Data(), sized, &w, &h, 300, 0, 0, nullptr);
  EXPECT_EQ(40, h);
  EXPECT_EQ(14 + 5, w);  // "Hi" is 14 wide
  EXPECT_STREQ("Hi", KCtlGetUnescapedString("![h=40;w+5]Hi"));
  EXPECT_STREQ("![bad]Hi", KCtlGetUnescapedString("![bad]Hi"));
}

TEST_F(Layout, ItemListsMakeAnElementAtLeastAsLargeAsItsLargestItem) {
  Laid l("Items");
  SKCtlElem* p = KCtlAddNewElement(l.d, kKCtlPulldown, kKCtlFlagOwnsItemList, -1, nullptr, nullptr);
  SKCab* list = KCabNewInner();
  KCtlAddListItemToCab(list, "a", ASAtomFromString("a"));
  KCtlAddListItemToCab(list, "WWWWWWWWWW", ASAtomFromString("w"));
  KCtlElemSetItemList(list, p);
  ASInt32 w, h;
  KCtlGetElemSize(l.Data(), p, &w, &h, 1000, 0, 0, nullptr);
  EXPECT_EQ(9 + 129 + 30, w);  // the ten W are 129 wide
  EXPECT_EQ(20, h);
}

TEST_F(Layout, MaximumDialogSizeIsTheScreenLessMargins) {
  ASInt32 w, h;
  KCtlGetMaxDialogSizePlatform(&w, &h);
  EXPECT_EQ(1024 - 20, w);
  EXPECT_EQ(768 - 22 - 30, h);
  PfScreenSetAvailableBounds(0, PfSetRect(0, 22, 1024, 700));
  KCtlGetMaxDialogSizePlatform(&w, &h);
  EXPECT_EQ(700 - 22 - 30, h);
}

TEST_F(Layout, DialogGroupsShareTheLargestSize) {
  SKCtlDialog* small = KCtlNewDialog("Small", 0);
  KCtlAddNewElement(small, kKCtlStaticText, 0, -1, "Short", nullptr);
  SKCtlDialog* large = KCtlNewDialog("Large", 0);
  SKCtlElem* t = KCtlAddNewElement(large, kKCtlStaticText, 0, -1, Words(40).c_str(), nullptr);
  KCtlAddNewElement(large, kKCtlFiller, kKCtlFlagFullWidth, -1, nullptr, nullptr);
  (void)t;
  SKCtlDialogGroup* group = NewKCtlDialogGroup();
  KCtlDialogGroupAddDialog(group, small);
  KCtlDialogGroupAddDialog(group, large);
  ASInt32 gw, gh;
  KCtlDialogGroupGetSize(group, &gw, &gh);
  SKCtlData* a = KCtlCreateData(small);
  KCtlDataSetGroup(a, group, 1);
  KCtlDialogSizeCalculations(a, 0, 0);
  SKCtlData* b = KCtlCreateData(large);
  KCtlDataSetGroup(b, group, 1);
  KCtlDialogSizeCalculations(b, 0, 0);
  EXPECT_EQ(gw, a->width);
  EXPECT_EQ(gw, b->width);
  EXPECT_EQ(gh, a->height);
  EXPECT_EQ(gh, b->height);
  EXPECT_GT(gh, 16);
  // Adding a member makes the group measure again.
  SKCtlDialog* wider = KCtlNewDialog("![w=700]Wider", 0);
  KCtlDialogGroupAddDialog(group, wider);
  KCtlDialogGroupGetSize(group, &gw, &gh);
  EXPECT_EQ(700, gw);
  KCtlDestroyData(a);
  KCtlDestroyData(b);
  DestroyKCtlDialogGroup(group);
  KCtlDestroyDialog(small);
  KCtlDestroyDialog(large);
  KCtlDestroyDialog(wider);
}

TEST_F(Layout, TrimmingKeepsTheStartAndTheEnd) {
  Laid l("Trim");
  SKCtlElem* t = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "x", nullptr);
  char text[64];
  std::strcpy(text, "abcdefghijklmnop");  // 117 wide
  EXPECT_TRUE(KCtlTrimTextToFitData(l.Data(), nullptr, t, text, "...", 3, 80, -1));
  EXPECT_STREQ("abc...lmnop", text);  // 77 wide; one more letter either side is 85
  std::strcpy(text, "short");
  EXPECT_FALSE(KCtlTrimTextToFitData(l.Data(), nullptr, t, text, "...", 1, 80, -1));
  EXPECT_STREQ("short", text);
  std::strcpy(text, "abcdefghij");
  EXPECT_TRUE(KCtlTrimTextToFitData(l.Data(), nullptr, t, text, "...", 3, 20, -1));
  EXPECT_STREQ("", text);
  // Characters go whole: the multibyte ones are never cut.
  std::strcpy(text, "ab\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9xyz");
  EXPECT_TRUE(KCtlTrimTextToFitData(l.Data(), nullptr, t, text, "..", 2, 40, -1));
  EXPECT_TRUE(PfUTF8IsValid(text, std::strlen(text))) << text;
  EXPECT_EQ(0, std::strncmp(text, "ab..", 4));
  // A height limit with wrapping.
  std::strcpy(text, "one two three four five six");
  EXPECT_TRUE(KCtlTrimTextToFitData(l.Data(), nullptr, t, text, "...", 4, 100, 16));
  ASInt32 w, h;
  KCtlGetElemSizePlatform(l.Data(), t, text, &w, &h, 100, 0, 0, nullptr);
  EXPECT_LE(h, 16);
  // A limit of two lines keeps two: a wrapped block is as wide as the wrap
  // width, which fits it.
  ASInt32 lineW = 0, line = 0, twoW = 0, twoLines = 0;
  KCtlGetElemSizePlatform(l.Data(), t, "x", &lineW, &line, 100, 0, 0, nullptr);
  KCtlGetElemSizePlatform(l.Data(), t, "one two three four five six", &twoW, &twoLines, 100, 0, 0, nullptr);
  ASSERT_GT(twoLines, line);
  std::strcpy(text, "one two three four five six seven eight nine ten");
  EXPECT_TRUE(KCtlTrimTextToFitData(l.Data(), nullptr, t, text, "...", 4, 100, twoLines));
  KCtlGetElemSizePlatform(l.Data(), t, text, &w, &h, 100, 0, 0, nullptr);
  EXPECT_EQ(twoLines, h) << "two lines, not one: " << text;
  EXPECT_LE(w, 100);
}

TEST_F(Layout, FileNamesTrimAfterTheFirstComponent) {
  EXPECT_EQ(1, KCtlFileNameTrimPosition("/usr/local/file.pdf"));
  EXPECT_EQ(3, KCtlFileNameTrimPosition("C:\\dir\\file.pdf"));
  EXPECT_EQ(2, KCtlFileNameTrimPosition("\\\\server\\share\\f.pdf"));
  EXPECT_EQ(0, KCtlFileNameTrimPosition("file.pdf"));
  Laid l("Trim");
  SKCtlElem* t = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "x", nullptr);
  char path[64];
  std::strcpy(path, "/home/someone/documents/file.pdf");
  EXPECT_TRUE(KCtlTrimTextToFitData(l.Data(), nullptr, t, path, "...", KCtlFileNameTrimPosition(path), 120, -1));
  EXPECT_EQ(0, std::strncmp(path, "/...", 4)) << path;
  EXPECT_NE(nullptr, std::strstr(path, "file.pdf")) << path;
}

// A length field and a labelled one are wide enough for a length with its
// four decimals: the n-up margins showed 42.5197 as "42.519".
TEST_F(Layout, LengthFieldsHoldFourDecimals) {
  Laid l("Lengths");
  SKCtlElem* plain = KCtlStock_PageUnitInput(l.d, 0, nullptr, -1, "Plain");
  SKCtlElem* row = KCtlStock_PromptPageUnits(l.d, 0, nullptr, -1, "Left", "LMgn", nullptr);
  SKCtlElem* wide = KCtlAddNewElement(l.d, kKCtlStaticText, 0, -1, "-9999.9999", nullptr);
  l.Layout();
  SKCtlElem* labelled = nullptr;
  for (SKCtlElem* e = row->firstChild; e; e = e->nextSibling)
    if (e->type == kKCtlEditText) labelled = e;
  ASSERT_NE(nullptr, labelled);
  EXPECT_GE(l.At(plain).w, l.At(wide).w);
  EXPECT_GE(l.At(labelled).w, l.At(wide).w);
}

}  // namespace

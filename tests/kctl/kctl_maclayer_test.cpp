// The Mac layer: control ids, the platform item list in its byte format, the
// window and what initialisation puts into its items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KCtlHarness.h"
#include "host/AV.h"

namespace {

using namespace kvtest;

// One parsed platform item: its kind byte, its rectangle, and the bytes after its length byte.
struct Item {
  uint8_t kind;
  PfRect rect;
  std::string data;
};

// Reads a big-endian signed 16-bit value, high byte first; for example, bytes 0x12 0x34 give
// 0x1234.
ASInt16 Get16(const uint8_t* p) { return (ASInt16)(((ASUns16)p[0] << 8) | p[1]); }

// Reads an item list the way the platform does; checks the byte layout.
std::vector<Item> Parse(void* handle) {
  // The handle's size is the bound that every item offset is checked against, and it must equal
  // the end of the last item.
  PfHandle h = static_cast<PfHandle>(handle);
  const uint8_t* p = PfHandleData(h);
  size_t size = PfGetHandleSize(h);
  std::vector<Item> items;
  // The header stores the item count minus one, so a header of 0x0004 means five items.
  int count = Get16(p) + 1;
  size_t at = 2;
  for (int k = 0; k < count; ++k) {
    // Each item has a 14-byte fixed part: 4 zero placeholder bytes, four 16-bit rectangle values
    // at offsets 4 to 10, the kind at 12 and a data length at 13.
    EXPECT_LE(at + 14, size);
    EXPECT_EQ(0, p[at] | p[at + 1] | p[at + 2] | p[at + 3]) << "placeholder of item " << k + 1;
    Item it;
    it.rect = PfRect{Get16(p + at + 4), Get16(p + at + 6), Get16(p + at + 8), Get16(p + at + 10)};
    it.kind = p[at + 12];
    // The length is a single byte, so an item's data can never exceed 255 bytes.
    uint8_t len = p[at + 13];
    it.data.assign(reinterpret_cast<const char*>(p + at + 14), len);
    // Items are padded to an even length; "Hello" takes 14 + 5 = 19 bytes plus one pad byte, while
    // "OK" takes 16 bytes and no pad.
    at += 14 + len + ((14 + len) & 1);
    items.push_back(it);
  }
  EXPECT_EQ(size, at) << "the list is exactly as long as its items";
  return items;
}

// A description laid out and turned into an item list, not shown.
struct Built {
  // Owns both the description and the run data and frees them in the destructor, data first.
  SKCtlDialog* d;
  SKCtlData* data = nullptr;
  explicit Built(const char* title) : d(KCtlNewDialog(title, 0)) {}
  ~Built() {
    KCtlDestroyData(data);
    KCtlDestroyDialog(d);
  }
  // Runs the steps in this order: data, platform init, size calculation, item list. The item
  // rectangles are compared against the laid-out positions, so sizes must exist before the list is
  // built.
  std::vector<Item> Build() {
    data = KCtlCreateData(d);
    KCtlDataInitPlatform(nullptr, data);
    KCtlDialogSizeCalculations(data, 0, 0);
    KCtlMacCreateItemList(data);
    return Parse(data->itemList);
  }
  // Dereferences the info lookup directly, so it is only used with elements that belong to the
  // built data.
  SKCtlElemInfo& At(SKCtlElem* e) { return *KCtlElemFindInfo(data, e); }
  // Turns the info's x, y, w and h into a rectangle spanning x to x+w and y to y+h.
  PfRect Rect(SKCtlElem* e) { return PfSetRect(At(e).x, At(e).y, At(e).x + At(e).w, At(e).y + At(e).h); }
};

class MacLayer : public KCtlFixture {};

// OK and Cancel are added last but take items 1 and 2; the other items follow in the order their
// elements were added.
TEST_F(MacLayer, OKAndCancelAreItemsOneAndTwo) {
  Built b("List");
  SKCtlElem* text = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "Hello", nullptr);
  SKCtlElem* edit = KCtlForceElementSize(80, 0, KCtlAddNewElement(b.d, kKCtlEditText, 0, -1, "ignored", nullptr));
  SKCtlElem* icon = KCtlAddNewElementWithResourceRef(b.d, kKCtlIcon, 0, -1, 0x1234, nullptr);
  SKCtlElem* ok = KCtlAddNewElement(b.d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  SKCtlElem* cancel = KCtlAddNewElement(b.d, kKCtlPushButton, kKCtlFlagCancel, 2, "Cancel", nullptr);
  std::vector<Item> items = b.Build();
  ASSERT_EQ(5u, items.size());
  // Buttons carry their caption as item data, matching the element's laid-out rectangle.
  EXPECT_EQ(kPfButtonItem, items[0].kind);
  EXPECT_EQ("OK", items[0].data);
  EXPECT_EQ(b.Rect(ok), items[0].rect);
  EXPECT_EQ(kPfButtonItem, items[1].kind);
  EXPECT_EQ("Cancel", items[1].data);
  EXPECT_EQ(b.Rect(cancel), items[1].rect);
  EXPECT_EQ(kPfStaticTextItem, items[2].kind);
  EXPECT_EQ("Hello", items[2].data);
  EXPECT_EQ(b.Rect(text), items[2].rect);
  // Edit texts carry no text and lie 3 inside their place.
  EXPECT_EQ(kPfEditTextItem, items[3].kind);
  EXPECT_EQ("", items[3].data);
  PfRect r = b.Rect(edit);
  PfInsetRect(&r, 3, 3);
  EXPECT_EQ(r, items[3].rect);
  // An icon's data is its resource id as two big-endian bytes, so 0x1234 becomes "\x12\x34".
  EXPECT_EQ(kPfIconItem, items[4].kind);
  EXPECT_EQ(std::string("\x12\x34", 2), items[4].data);
  // Item indices are 1-based; the edit text holds index 4, which the icon's 5 and the count of
  // five imply.
  EXPECT_EQ(1, b.At(ok).itemIndex);
  EXPECT_EQ(2, b.At(cancel).itemIndex);
  EXPECT_EQ(3, b.At(text).itemIndex);
  EXPECT_EQ(5, b.At(icon).itemIndex);
  EXPECT_EQ(5, b.data->itemCounter);
}

// Without OK and Cancel elements, slots 1 and 2 still exist, so other elements always start at
// index 3.
TEST_F(MacLayer, MissingRolesLeaveEmptyItems) {
  Built b("NoButtons");
  SKCtlElem* text = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "Only", nullptr);
  std::vector<Item> items = b.Build();
  ASSERT_EQ(3u, items.size());
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(kPfUserItem, items[k].kind);
    // The placeholders are empty user items with an all-zero rectangle and no data.
    EXPECT_EQ(PfSetRect(0, 0, 0, 0), items[k].rect);
    EXPECT_EQ("", items[k].data);
  }
  EXPECT_EQ(3, b.At(text).itemIndex);
}

// Special elements have no platform item: the list announces exactly the
// items it holds, and each item is the one its element was given.
TEST_F(MacLayer, SpecialElementsTakeNoItem) {
  Built b("Special");
  SKCtlElem* before = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "Before", nullptr);
  SKCtlElem* special = KCtlAddNewElement(b.d, kKCtlSpecial, 0, -1, nullptr, nullptr);
  SKCtlElem* after = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "After", nullptr);
  std::vector<Item> items = b.Build();
  // Two role slots plus two texts make four; the special element adds no item and keeps index 0.
  ASSERT_EQ(4u, items.size());
  EXPECT_EQ(4, b.data->itemCounter) << "announced and written alike";
  EXPECT_EQ(0, b.At(special).itemIndex);
  EXPECT_EQ(3, b.At(before).itemIndex);
  EXPECT_EQ(4, b.At(after).itemIndex);
  EXPECT_EQ("After", items[3].data);
}

// Group boxes are written after every other element, two items each: the box added first gets 5
// and 6, and the bare box gets 7 and 8, for 8 items in all.
TEST_F(MacLayer, GroupBoxesComeLastWithFrameAndLabel) {
  Built b("Group");
  SKCtlElem* box = KCtlAddNewElement(b.d, kKCtlGroupBox, 0, -1, "Options", nullptr);
  SKCtlElem* inside = KCtlAddNewElement(b.d, kKCtlCheckBox, 0, -1, "Inside", box);
  SKCtlElem* after = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "After", nullptr);
  SKCtlElem* bare = KCtlAddNewElement(b.d, kKCtlGroupBox, 0, -1, "", nullptr);
  std::vector<Item> items = b.Build();
  ASSERT_EQ(2u + 2 + 2 + 2, items.size());
  EXPECT_EQ(3, b.At(inside).itemIndex);
  EXPECT_EQ(4, b.At(after).itemIndex);
  EXPECT_EQ(5, b.At(box).itemIndex);
  const Item& frame = items[4];
  const Item& label = items[5];
  // The frame is a disabled user item whose top is 12 below the box's top, so the label can sit on
  // the frame's top edge.
  EXPECT_EQ(kPfUserItem | kPfItemDisableBit, frame.kind);
  EXPECT_EQ(b.At(box).y + 12, frame.rect.top);
  EXPECT_EQ(b.At(box).x, frame.rect.left);
  EXPECT_EQ(kPfStaticTextItem, label.kind);
  // The label text gets a trailing space, and the item begins 10 right of the box's left edge.
  EXPECT_EQ("Options ", label.data);
  EXPECT_EQ(b.At(box).x + 10, label.rect.left);
  EXPECT_EQ(b.At(box).y, label.rect.top);
  EXPECT_EQ(55, label.rect.right - label.rect.left);  // "Options " on one line
  // Without a label the second item is an empty user item far to the right.
  EXPECT_EQ(kPfUserItem, items[7].kind);
  // The test expects exactly x + 8192 for the bare box's second item.
  EXPECT_EQ(b.At(bare).x + 8192, items[7].rect.left);
  // Static texts are drawn over frames as controls: all of them get their text at init.
  EXPECT_TRUE(b.At(after).textAtInit);
}

// Checks both the running dialog, which shows the full text with the escape stripped, and the
// built list, where the text is cut.
TEST_F(MacLayer, LongTextsAreCutInTheListAndSetWholeAtInit) {
  std::string text(300, 'x');
  KCtlRun run("Long");
  SKCtlElem* t = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, text.c_str(), nullptr);
  SKCtlElem* esc = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "![w=50]Escaped", nullptr);
  SKCtlElem* accent = KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "caf\xc3\xa9", nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  std::string shown, shownEsc, shownAccent;
  std::vector<Item> items;
  script.Then([&] {
    shown = TextOf(t);
    shownEsc = TextOf(esc);
    shownAccent = TextOf(accent);
    PfDriverPressReturn();
  });
  // Pressing Return ends the modal run with 1, the OK button's id.
  EXPECT_EQ(1, run.RunModal(script));
  EXPECT_EQ(text, shown);
  EXPECT_EQ("Escaped", shownEsc);
  EXPECT_EQ("caf\xc3\xa9", shownAccent);

  Built b("Cut");
  SKCtlElem* t2 = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, text.c_str(), nullptr);
  SKCtlElem* plain = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "plain", nullptr);
  items = b.Build();
  // Index 2 is the first element after the two role slots; its 300 characters are cut to 255, the
  // most a length byte holds.
  EXPECT_EQ(255u, items[2].data.size());
  // Only the cut text is marked for setting at init; with no group box present, a short text is
  // not.
  EXPECT_TRUE(b.At(t2).textAtInit);
  EXPECT_FALSE(b.At(plain).textAtInit);
}

TEST_F(MacLayer, TallCheckBoxesGetALabelItem) {
  KCtlRun run("Tall");
  // Forcing a 30-pixel height makes this check box tall enough to get a separate label item; the
  // plain one gets none.
  SKCtlElem* tall = KCtlForceElementSize(200, 30, KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Tall box", nullptr));
  SKCtlElem* plain = KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "Plain", nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  std::string boxTitle, label;
  ASInt32 labelId = 0;
  int16_t boxItem = 0;
  script.Then([&] {
    SKCtlElemInfo* i = KCtlElemFindInfo(FrontData(), tall);
    labelId = i->labelId;
    boxItem = ItemOf(tall);
    boxTitle = PfText(Front(), boxItem);
    label = PfText(Front(), ItemOfId(labelId));
    // A labelId of 0 means no label item was made.
    EXPECT_EQ(0, KCtlElemFindInfo(FrontData(), plain)->labelId);
    // Clicking the box toggles it.
    PfDriverClickItem(Front(), boxItem, 0);
  });
  bool checked = false;
  script.Then([&] {
    checked = MacDialogItemIsChecked(FrontInfo(), IdOf(tall));
    PfDriverPressReturn();
  });
  EXPECT_EQ(1, run.RunModal(script));
  EXPECT_GT(labelId, 0);
  EXPECT_EQ("Tall box", boxTitle);
  // The box title and the label item both show the caption.
  EXPECT_EQ("Tall box", label);
  EXPECT_TRUE(checked);
}

TEST_F(MacLayer, GeneratedIdsNeverTakeTheCancelRole) {
  // With only an OK button, the first generated id is 3, not 2: the platform
  // reports its cancel keys as id 2, and an element with it would end the dialog.
  KCtlRun run("Roles");
  SKCtlElem* box = KCtlSetExportKey("On", KCtlAddNewElement(run.dialog, kKCtlCheckBox, 0, -1, "On", nullptr));
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  run.Export();
  PfScript script;
  ASInt32 id = 0;
  script.Then([&] {
    id = IdOf(box);
    Click(box);
  });
  script.Then([] { PfDriverPressReturn(); });
  EXPECT_EQ(1, run.RunModal(script));
  // Only id 1 is declared, yet the check box gets 3, skipping 2.
  EXPECT_EQ(3, id);
  // The click reached the element under id 3, so the export records the box as on.
  EXPECT_TRUE(KCabGetBool(run.exportCab, "On", 0));
}

// Generated ids start one past the highest declared id, including ids declared inside group boxes:
// here 9 gives 10, 11, 12 and 13 in chain order.
TEST_F(MacLayer, ControlIdsFollowTheHighestDeclaredOne) {
  Built b("Ids");
  SKCtlElem* a = KCtlAddNewElement(b.d, kKCtlStaticText, 0, -1, "a", nullptr);
  SKCtlElem* five = KCtlAddNewElement(b.d, kKCtlStaticText, 0, 5, "five", nullptr);
  SKCtlElem* box = KCtlAddNewElement(b.d, kKCtlGroupBox, 0, -1, "Box", nullptr);
  SKCtlElem* nine = KCtlAddNewElement(b.d, kKCtlStaticText, 0, 9, "nine", box);
  SKCtlElem* pic = KCtlAddNewElementWithResourceRef(b.d, kKCtlPicture, kKCtlFlagImageOrSmall, -1, 7, nullptr);
  b.Build();
  KCtlMacSetControlIdsForList(b.data);
  EXPECT_EQ(10, KCtlPlatformGetElemControlId(b.data, a));
  EXPECT_EQ(5, KCtlPlatformGetElemControlId(b.data, five));
  EXPECT_EQ(11, KCtlPlatformGetElemControlId(b.data, box));
  // A group box's label takes the next id right after the box's own id.
  EXPECT_EQ(12, b.At(box).labelId);
  EXPECT_EQ(9, KCtlPlatformGetElemControlId(b.data, nine));
  EXPECT_EQ(13, KCtlPlatformGetElemControlId(b.data, pic));
  EXPECT_EQ(13, pic->controlId) << "an image control also keeps its id as declared";
  EXPECT_EQ(five, KCtlPlatformGetElemFromControlId(b.data, 5));
  EXPECT_EQ(a, KCtlPlatformGetElemFromControlId(b.data, 10));
  // Lookups for 0, negative or unused ids return null rather than any element.
  EXPECT_EQ(nullptr, KCtlPlatformGetElemFromControlId(b.data, 0));
  EXPECT_EQ(nullptr, KCtlPlatformGetElemFromControlId(b.data, -1));
  EXPECT_EQ(nullptr, KCtlPlatformGetElemFromControlId(b.data, 99));
}

TEST_F(MacLayer, WindowIsTwentyLargerAndTitledInUTF8) {
  KCtlRun run("Gr\xc3\xb6\xc3\x9f" "e");
  KCtlAddNewElement(run.dialog, kKCtlStaticText, 0, -1, "Size", nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  PfRect content{};
  std::string title;
  script.Then([&] {
    PfGetWindowBounds(PfGetDialogWindow(Front()), kPfWindowContentRgn, &content);
    title = PfGetWindowTitleUTF8(PfGetDialogWindow(Front()));
    PfDriverPressReturn();
  });
  run.RunModal(script);
  // The content area is the laid-out size plus 20 in each dimension.
  EXPECT_EQ(run.data->width + 20, PfRectWidth(content));
  EXPECT_EQ(run.data->height + 20, PfRectHeight(content));
  // The non-ASCII title comes back as the same UTF-8 bytes.
  EXPECT_EQ("Gr\xc3\xb6\xc3\x9f" "e", title);
}

TEST_F(MacLayer, PulldownsBecomePopupsAndBevelsAreMade) {
  KCtlRun run("Kinds");
  SKCtlElem* pop = KCtlAddNewElement(run.dialog, kKCtlPulldown, 0, -1, nullptr, nullptr);
  // A push button with the image-or-small and in-body flags is made as a bevel button that keeps
  // its caption.
  SKCtlElem* bevel = KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagImageOrSmall | kKCtlFlagInBody, -1,
                                       "Bevel", nullptr);
  // A radio button with the bevel-radio flag is also made as a bevel button.
  SKCtlElem* radio = KCtlAddNewElement(run.dialog, kKCtlRadioButton, kKCtlFlagBevelRadio, -1, "Tab", nullptr);
  KCtlAddNewElement(run.dialog, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  PfScript script;
  int16_t popProc = 0, bevelProc = 0, radioProc = 0;
  std::string bevelTitle;
  script.Then([&] {
    SMacDialogInfo* info = FrontInfo();
    // Pulldowns are looked up through the menu-control accessor because they are created as popup
    // buttons.
    popProc = PfGetControlProcId(MacGetValidMenuControlHandle(info, IdOf(pop)));
    bevelProc = PfGetControlProcId(MacGetValidControlHandle(info, IdOf(bevel)));
    radioProc = PfGetControlProcId(MacGetValidControlHandle(info, IdOf(radio)));
    bevelTitle = TextOf(bevel);
    PfDriverPressReturn();
  });
  run.RunModal(script);
  EXPECT_EQ(kPfPopupButtonProc, popProc);
  EXPECT_EQ(kPfBevelButtonProc, bevelProc);
  EXPECT_EQ(kPfBevelButtonProc, radioProc);
  EXPECT_EQ("Bevel", bevelTitle);
}

TEST_F(MacLayer, ModelessRunLivesInAHostWindowUntilEnded) {
  ASInt32 windows = AVAppGetNumWindows();
  // Modeless windows get their clicks through the event dispatcher, so it is installed before the
  // dialog opens.
  PfSetEventDispatcher(MacDialogDispatchEvent, nullptr);
  // The free flags hand the description and the data to the run; the test itself destroys only the
  // export cab.
  SKCtlDialog* d = KCtlNewDialog("Modeless", kKCtlDialogFreeDescription | kKCtlDialogFreeData);
  SKCtlElem* check = KCtlSetExportKey("On", KCtlAddNewElement(d, kKCtlCheckBox, 0, -1, "On", nullptr));
  KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagOK, 1, "OK", nullptr);
  SKCtlData* data = KCtlCreateData(d);
  SKCab* exportCab = KCabNewInner();
  KCtlDataSetExportCab(data, exportCab, nullptr);
  SMacDialogInfo* slot = nullptr;
  // The run writes its dialog info into this slot while the window is open and resets it to null
  // when the window closes.
  data->windowSlot = &slot;
  SMacDialogInfo* info = KCtlPlatformTestModeless(data, nullptr);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(info, slot);
  EXPECT_EQ(windows + 1, AVAppGetNumWindows());
  // Each click is followed by a pump, which delivers the event; clicking id 1 (OK) ends the run.
  PfDriverClickItem(Front(), ItemOfId(KCtlPlatformGetElemControlId(data, check)), 0);
  PfDriverPump();
  PfDriverClickItem(Front(), ItemOfId(1), 0);
  PfDriverPump();
  // After OK, the window is gone, the slot is cleared and the check box's state is exported.
  EXPECT_EQ(nullptr, slot);
  EXPECT_EQ(windows, AVAppGetNumWindows());
  EXPECT_TRUE(KCabGetBool(exportCab, "On", 0));
  KCabDestroy(exportCab);
  // Puts back the null dispatcher set up at the start of the test.
  PfSetEventDispatcher(nullptr, nullptr);
}

}  // namespace

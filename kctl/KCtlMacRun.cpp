// The Mac layer's running half: control ids, the platform item list, the
// dialog window and its items at initialisation, and the modal and modeless
// runs through the dialog trace.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/KCab.h"
#include "foundation/TextConv.h"
#include "foundation/TextCut.h"
#include "kctl/KCtlAutomation.h"
#include "kctl/KCtlLayout.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/mac/DialogTrace.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialogItems.h"
#include "platform/Pf.h"

namespace {

// How many platform items an element takes, and of which shape.
enum ETemplateClass { kClassText, kClassEdit, kClassResource, kClassEmpty, kClassEmptyList, kClassGroup, kClassSplit,
                      kClassNone };

SKCtlElemInfo* Info(SKCtlData* data, SKCtlElem* e) { return KCtlElemFindInfo(data, e); }

// A check box or radio whose laid-out height is more than the theme's box height has a caption
// taller than the box. ClassOf splits such an element into a box item and a separate text item.
bool TallBox(SKCtlData* data, SKCtlElem* e) {
  return (e->type == kKCtlCheckBox || e->type == kKCtlRadioButton) &&
         Info(data, e)->h > KCtlMacThemeMetric(kKCtlThemeBoxHeight);
}

// Under OS X a bevel-flagged radio is drawn as a button. On other systems it stays a plain radio
// item.
bool BevelRadio(const SKCtlElem* e) {
  return e->type == kKCtlRadioButton && (e->flags & kKCtlFlagBevelRadio) && MacIsUnderOSX();
}

// Measure and Fill both switch on this class. Text, edit, resource, empty and list classes take
// one item each, group and split take two, and kClassNone takes none.
ETemplateClass ClassOf(SKCtlData* data, SKCtlElem* e) {
  switch (e->type) {
    case kKCtlStaticText:
    case kKCtlPushButton:
      return kClassText;
    case kKCtlCheckBox:
    case kKCtlRadioButton:
      // A bevel radio is a button and keeps its caption on itself, even when it is tall.
      return (TallBox(data, e) && !BevelRadio(e)) ? kClassSplit : kClassText;
    case kKCtlEditText:
      return kClassEdit;
    case kKCtlIcon:
    case kKCtlPicture:
      // With the image-or-small flag the icon or picture is a user item with no bytes. Without it,
      // the item carries the two-byte resource id.
      return (e->flags & kKCtlFlagImageOrSmall) ? kClassEmpty : kClassResource;
    case kKCtlPulldown:
    case kKCtlListBox:
    case kKCtlTree:
    case kKCtlFiller:
      return kClassEmptyList;
    case kKCtlGroupBox:
      return kClassGroup;
    case kKCtlContainer:
    case kKCtlUserPane:
    case kKCtlSpecial:  // hears its message from the engine, shows nothing
      return kClassNone;
    default:
      return kClassEmpty;
  }
}

// The platform item kind written into the item list for an element. A bevel radio becomes a button
// item, and a group box's frame is a disabled user item.
uint8_t KindOf(const SKCtlElem* e) {
  switch (e->type) {
    case kKCtlStaticText:
      return kPfStaticTextItem;
    case kKCtlEditText:
      return kPfEditTextItem;
    case kKCtlPushButton:
      return kPfButtonItem;
    case kKCtlCheckBox:
      return kPfCheckBoxItem;
    case kKCtlRadioButton:
      return BevelRadio(e) ? kPfButtonItem : kPfRadioItem;
    case kKCtlIcon:
      return (e->flags & kKCtlFlagImageOrSmall) ? kPfUserItem : kPfIconItem;
    case kKCtlPicture:
      return (e->flags & kKCtlFlagImageOrSmall) ? kPfUserItem : kPfPictureItem;
    case kKCtlGroupBox:
      return kPfUserItem | kPfItemDisableBit;
    default:
      return kPfUserItem;
  }
}

// Never returns null: the run's preferred text comes first, then the description's text, then an
// empty string. Callers may therefore read text[0] directly.
const char* TextOf(SKCtlData* data, SKCtlElem* e) {
  SKCtlElemInfo* i = Info(data, e);
  if (i->prefText) return i->prefText;
  return e->text ? e->text : "";
}

// Texts with any byte of 0x80 or more are marked to be set again as UTF-8 once the dialog
// initialises.
bool Plain7Bit(const char* s) {
  for (; *s; ++s)
    if ((unsigned char)*s >= 0x80) return false;
  return true;
}

// The label is cut to this many bytes before its trailing space is added. This keeps the total
// within the item's one-byte length.
constexpr size_t kGroupLabelBytes = 252;

// The bytes of an element's text the item list holds: whole characters only.
size_t ItemTextLength(const char* text) { return CutLengthUTF8(text, std::strlen(text), kPfItemTextLimit); }

// Measure and Fill both take the label from here, so the bytes counted and the bytes written come
// from one rule. An empty text gives an empty label, and a non-empty one gets a trailing space.
std::string GroupLabel(SKCtlData* data, SKCtlElem* e) {
  std::string label = TextOf(data, e);
  if (label.empty()) return label;
  CutUTF8(label, kGroupLabelBytes);
  return label + " ";
}

// Bytes and items an element adds to the item list.
void Measure(SKCtlData* data, SKCtlElem* e, size_t* bytes, ASInt32* items) {
  // Counts what Fill will write for each class. A group adds its frame item plus a label item of
  // the label's length; for an empty label that is a zero-length item, matching Fill's
  // placeholder. A split box adds two empty items.
  switch (ClassOf(data, e)) {
    case kClassText: {
      size_t n = ItemTextLength(TextOf(data, e));
      *bytes += PfItemListItemSize((uint8_t)n);
      *items += 1;
      break;
    }
    case kClassResource:
      *bytes += PfItemListItemSize(2);
      *items += 1;
      break;
    case kClassEdit:
    case kClassEmpty:
    case kClassEmptyList:
      *bytes += PfItemListItemSize(0);
      *items += 1;
      break;
    case kClassGroup:
      *bytes += PfItemListItemSize(0) + PfItemListItemSize((uint8_t)GroupLabel(data, e).size());
      *items += 2;
      break;
    case kClassSplit:
      *bytes += 2 * PfItemListItemSize(0);
      *items += 2;
      break;
    case kClassNone:
      break;
  }
}

// Walks in pre-order: an element, then its children, then its next sibling. This order fixes the
// item indices Fill hands out.
template <typename F>
void ForTree(SKCtlElem* first, F&& f) {
  for (SKCtlElem* e = first; e; e = e->nextSibling) {
    f(e);
    ForTree(e->firstChild, f);
  }
}

// The first push button in tree order that carries the role flag, or null when none does.
SKCtlElem* FirstWithRole(SKCtlElem* root, ASUns32 role) {
  SKCtlElem* found = nullptr;
  ForTree(root, [&](SKCtlElem* e) {
    if (!found && e->type == kKCtlPushButton && (e->flags & role)) found = e;
  });
  return found;
}

// Writes consecutive items into the list handle. Each write advances `at` by the size of the
// written item and increments data->itemCounter, so the counter is always the number of the last
// item written.
struct ItemWriter {
  SKCtlData* data;
  uint8_t* base;
  size_t at;

  void Write(uint8_t kind, const PfRect& r, const void* bytes, size_t length) {
    at += PfItemListWriteItem(base + at, kind, r, bytes, (uint8_t)length);
    ++data->itemCounter;
  }
};

PfRect RectOf(const SKCtlElemInfo* i) { return PfSetRect(i->x, i->y, i->x + i->w, i->y + i->h); }

// Writes an element's items and records its first item's index. It also marks the element when its
// text must be set again at initialisation.
void Fill(ItemWriter* w, SKCtlElem* e) {
  SKCtlData* data = w->data;
  SKCtlElemInfo* info = Info(data, e);
  ETemplateClass cls = ClassOf(data, e);
  // An element with no items is skipped, and so is one already written. The OK and Cancel buttons
  // are written first and are met again in the tree walk.
  if (cls == kClassNone || info->generated) return;
  // The loop marks every static text in the dialog's chain, not only the texts inside this box.
  if (e->type == kKCtlGroupBox && MacIsUnderOSX()) {
    // Static texts drawn over frames are made controls at initialisation.
    for (SKCtlElem* s = data->dialog->chainFirst; s; s = s->nextInChain)
      if (s->type == kKCtlStaticText) Info(data, s)->textAtInit = 1;
  }
  const char* text = TextOf(data, e);
  // A text starting with these two characters is set again at initialisation through
  // KCtlGetUnescapedString. The item list's raw bytes are not shown for it.
  if (text[0] == '!' && text[1] == '[') info->textAtInit = 1;
  PfRect r = RectOf(info);
  // An edit field's item is inset by 3 on every side within its laid-out rectangle.
  if (e->type == kKCtlEditText) PfInsetRect(&r, 3, 3);
  info->generated = 1;
  // Item indices are 1-based. The element's first item becomes the next one to be written, and a
  // second item of the same element is itemIndex + 1.
  info->itemIndex = data->itemCounter + 1;
  switch (cls) {
    case kClassText: {
      size_t n = std::strlen(text);
      // The item list holds at most the item limit in whole characters. A text of 256 bytes or
      // more, or one that is not plain 7-bit, is set in full at initialisation.
      if (n >= 256 || !Plain7Bit(text)) info->textAtInit = 1;
      w->Write(KindOf(e), r, text, ItemTextLength(text));
      break;
    }
    case kClassResource: {
      // The resource id is stored high byte first.
      uint8_t id[2] = {(uint8_t)((ASUns32)e->resourceId >> 8), (uint8_t)e->resourceId};
      w->Write(KindOf(e), r, id, 2);
      break;
    }
    case kClassGroup: {
      PfRect frame = r;
      // The frame starts 12 below the element's top. The label item, placed at the element's top,
      // then lies across the frame's upper edge.
      frame.top += 12;
      w->Write(KindOf(e), frame, nullptr, 0);
      std::string label = GroupLabel(data, e);
      if (label.empty()) {
        PfRect empty = r;
        // Without a label a zero-length user item is still written, moved 8192 to the right,
        // beyond the window. The group then keeps two items, and its label id can map to item
        // itemIndex + 1.
        PfOffsetRect(&empty, 8192, 0);
        w->Write(kPfUserItem, empty, nullptr, 0);
      } else {
        if (!Plain7Bit(label.c_str())) info->textAtInit = 1;
        ASInt32 lw = 0, lh = 0;
        GetMacTextMetricsSingleLine(data->textMetric, label.c_str(), kKCtlMeasureText, &lw, &lh);
        // The label sits 10 to the right of the box's left edge and is sized to its text measured
        // on a single line.
        w->Write(kPfStaticTextItem, PfSetRect(info->x + 10, info->y, info->x + 10 + lw, info->y + lh),
                 label.data(), label.size());
      }
      break;
    }
    case kClassSplit: {
      // The box item is the theme's box width plus 2 wide and the theme's box height tall. The
      // rest of the element becomes an empty static text filled at initialisation.
      ASInt32 box = KCtlMacThemeMetric(kKCtlThemeBoxWidth) + 2;
      w->Write(KindOf(e), PfSetRect(info->x, info->y, info->x + box, info->y + KCtlMacThemeMetric(kKCtlThemeBoxHeight)),
               nullptr, 0);
      w->Write(kPfStaticTextItem, PfSetRect(info->x + box, info->y, info->x + info->w, info->y + info->h), nullptr,
               0);
      info->textAtInit = 1;
      break;
    }
    default:
      w->Write(KindOf(e), r, nullptr, 0);
      break;
  }
}

// An element with a label item takes the text on its label. A split box also takes it on its box
// control, while a group box takes it on its label only.
void SetTextOn(SMacDialogInfo* info, SKCtlData* data, SKCtlElem* e, const char* utf8) {
  SKCtlElemInfo* i = Info(data, e);
  ASInt32 id = KCtlPlatformGetElemControlId(data, e);
  if (i->labelId >= 1) {
    if (ClassOf(data, e) == kClassSplit) MacDialogSetItemTextUTF8(info, id, utf8);
    MacDialogSetItemTextUTF8(info, i->labelId, utf8);
  } else {
    MacDialogSetItemTextUTF8(info, id, utf8);
  }
}

// Frees a run whose window was never made, as its destruction would have.
void AbandonRun(SKCtlData* data) {
  // Goes on only while KCtlMacRunPending reports the run pending. PrepareRun sets that mark, and
  // the create message clears it once the window exists.
  if (!KCtlMacRunPending(data, 0)) return;
  // The description is read before the run data is freed, because it is freed after the data.
  SKCtlDialog* description = data->dialog;
  ASUns32 flags = description ? description->flags : 0;
  if ((flags & kKCtlDialogDestroyExportCab) && data->exportCab) {
    KCabDestroy(data->exportCab);
    data->exportCab = nullptr;
  }
  if (flags & kKCtlDialogFreeData) KCtlDestroyData(data);
  if (flags & kKCtlDialogFreeDescription) KCtlDestroyDialog(description);
}

// The item list is built after the size calculations, because Fill places items at the rectangles
// the layout stored. On failure only the trace is destroyed, and the exception goes on.
SDialogTrace* PrepareRun(SKCtlData* data, ASBool modal) {
  SDialogTrace* trace = NewDialogTraceForKCtl(data);
  DURING
    data->modal = modal;
    KCtlDataInitPlatform(nullptr, data);
    KCtlDialogSizeCalculations(data, 0, 0);
    KCtlMacCreateItemList(data);
    KCtlMacRunPending(data, 1);
  HANDLER
    DestroyDialogTrace(trace);
    RERAISE();
  END_HANDLER
  return trace;
}

// The item of the element exported under key; "key=value" names the radio
// button of that group that stores the value.
int16_t ItemForKey(PfDialogRef dialog, const char* key) {
  SMacDialogInfo* info = MacFindActiveDialogFromHandle(dialog);
  SKCtlData* data = KCtlDataForDialog(info);
  if (!data || !data->dialog || !key) return 0;
  auto itemOf = [&](SKCtlElem* e) -> int16_t {
    ASInt32 index = MapControlIdToInternal(info, KCtlPlatformGetElemControlId(data, e));
    // An index outside the dialog's items counts as not found and gives 0.
    return index >= 1 && index <= PfCountDialogItems(dialog) ? (int16_t)index : 0;
  };
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain)
    if (e->exportRec && e->exportRec->key && std::strcmp(e->exportRec->key, key) == 0) return itemOf(e);
  const char* eq = std::strchr(key, '=');
  if (!eq) return 0;
  std::string name(key, (size_t)(eq - key));
  const char* value = eq + 1;
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    SKCtlExport* ex = e->exportRec;
    if (e->type != kKCtlRadioButton || !ex || !ex->key || name != ex->key) continue;
    // For example, "mode=fast" finds the radio exported under "mode" whose atom parameter reads
    // "fast". A boolean radio matches "true" when its parameter is nonzero and "false" when it is
    // zero.
    bool match = ex->kind == kKCtlExportBoolean
                     ? (std::strcmp(value, ex->param1 ? "true" : "false") == 0)
                     : (ex->param1 != 0 && std::strcmp(ASAtomGetString((ASAtom)ex->param1), value) == 0);
    if (match) return itemOf(e);
  }
  return 0;
}

}  // namespace

// ---- Ids and items

ASInt32 KCtlPlatformGetElemControlId(SKCtlData* data, SKCtlElem* elem) {
  if (!elem) return -1;
  if (data) {
    SKCtlElemInfo* i = Info(data, elem);
    // An id generated for the run takes precedence over the description's id.
    if (i->generatedId >= 1) return i->generatedId;
  }
  return elem->controlId;
}

// Searches the chain linearly and returns the first element whose id matches.
SKCtlElem* KCtlPlatformGetElemFromControlId(SKCtlData* data, ASInt32 id) {
  if (!data || !data->dialog || id < 1) return nullptr;
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain)
    if (KCtlPlatformGetElemControlId(data, e) == id) return e;
  return nullptr;
}

void KCtlMacSetControlIdsForList(SKCtlData* data) {
  // Ids 1 and 2 stay the OK and Cancel roles even when no button takes them:
  // the platform reports its cancel keys as id 2.
  ASInt32 next = kMacCancelId;
  // New ids start above both the largest id in use and the cancel id. For example, with ids 1 and
  // 5 in use, two elements without ids get 6 and 7.
  ForTree(data->dialog->root, [&](SKCtlElem* e) { next = std::max(next, KCtlPlatformGetElemControlId(data, e)); });
  ++next;
  ForTree(data->dialog->root, [&](SKCtlElem* e) {
    SKCtlElemInfo* i = Info(data, e);
    if (i->generatedId < 1 && e->controlId < 1) {
      i->generatedId = next;
      // A picture drawn by code also gets its generated id written into the description's
      // controlId.
      if (e->type == kKCtlPicture && (e->flags & kKCtlFlagImageOrSmall)) e->controlId = (ASInt16)next;
      ++next;
    }
    // Group boxes and split boxes get a second id for their label item. The init message maps this
    // id to item itemIndex + 1.
    if (i->labelId < 1 && (e->type == kKCtlGroupBox || ClassOf(data, e) == kClassSplit)) i->labelId = next++;
  });
}

// Counts first, then resets each element's run state and allocates a cleared handle of exactly the
// counted size. It then writes the two role items followed by every other element.
void KCtlMacCreateItemList(SKCtlData* data) {
  SKCtlElem* root = data->dialog->root;
  // The two bytes of the item-count header.
  size_t bytes = 2;
  ASInt32 items = 0;
  ForTree(root, [&](SKCtlElem* e) { Measure(data, e, &bytes, &items); });
  SKCtlElem* ok = FirstWithRole(root, kKCtlFlagOK);
  SKCtlElem* cancel = FirstWithRole(root, kKCtlFlagCancel);
  // A missing role still takes its slot, so that items 1 and 2 keep their roles.
  if (!ok) {
    bytes += PfItemListItemSize(0);
    ++items;
  }
  if (!cancel) {
    bytes += PfItemListItemSize(0);
    ++items;
  }
  ForTree(root, [&](SKCtlElem* e) {
    SKCtlElemInfo* i = Info(data, e);
    i->generated = 0;
    i->itemIndex = 0;
    ASfree(i->prefText);
    i->prefText = nullptr;
    i->labelId = 0;
    i->textAtInit = 0;
  });
  data->itemCounter = 0;
  // A list that was never handed to a window is freed here. The create message clears
  // data->itemList once it takes the list.
  if (data->itemList) PfDisposeHandle(static_cast<PfHandle>(data->itemList));
  PfHandle h = PfNewHandleClear(bytes);
  data->itemList = h;
  uint8_t* base = PfHandleData(h);
  // The header holds the item count minus one, high byte first.
  base[0] = (uint8_t)((ASUns32)(items - 1) >> 8);
  base[1] = (uint8_t)(items - 1);
  ItemWriter w{data, base, 2};
  // Items 1 and 2 are the default and cancel roles of the engine.
  for (SKCtlElem* role : {ok, cancel}) {
    if (role)
      Fill(&w, role);
    else
      w.Write(kPfUserItem, PfSetRect(0, 0, 0, 0), nullptr, 0);
  }
  // Every element counted above is written, group boxes last.
  ForTree(root, [&](SKCtlElem* e) {
    if (e->type != kKCtlGroupBox) Fill(&w, e);
  });
  ForTree(root, [&](SKCtlElem* e) {
    if (e->type == kKCtlGroupBox) Fill(&w, e);
  });
}

void KCtlMacWMInitForList(SMacDialogInfo* info, SKCtlData* data, SKCtlElem* first) {
  ForTree(first, [&](SKCtlElem* e) {
    SKCtlElemInfo* i = Info(data, e);
    ASInt32 id = KCtlPlatformGetElemControlId(data, e);
    // Texts marked while filling are set now as UTF-8, with their size escape removed.
    if (i->textAtInit) SetTextOn(info, data, e, KCtlGetUnescapedString(TextOf(data, e)));
    if (e->type == kKCtlRadioButton) MacMarkRadioGroup(info, id, e->radioGroup);
    if (e->type == kKCtlGroupBox) {
      MacMarkGroup(info, id);
      MacFrameCreateWithGroupLabelControl(info, id, i->labelId);
    }
    if (e->type == kKCtlPulldown) {
      // Each pulldown starts with an empty menu.
      MacMenuUpdateStart(info, id);
      MacMenuClear(info, id);
      MacMenuUpdateComplete(info, id);
    }
    if (MacIsUnderOSX()) {
      bool bevel = false;
      // Small push buttons become bevel buttons, rounded when the store-always flag is set.
      // Whenever a bevel is made, its caption is set again.
      if (e->type == kKCtlPushButton && (e->flags & kKCtlFlagImageOrSmall))
        bevel = (e->flags & kKCtlFlagStoreAlways) ? MacButtonMakeRoundedBevel(info, id) : MacButtonMakeBevel(info, id);
      else if (BevelRadio(e))
        bevel = MacButtonMakeBevel(info, id);
      if (bevel) MacDialogSetItemTextUTF8(info, id, KCtlGetUnescapedString(TextOf(data, e)));
    }
  });
}

// ---- Controls

void KCtlPlatformShowOrHideSingleControl(SMacDialogInfo* info, SKCtlData* data, SKCtlElem* elem, ASBool show) {
  // Containers and user panes have no items of their own. A label item is shown, hidden or enabled
  // together with its control.
  if (!info || !elem || elem->type == kKCtlContainer || elem->type == kKCtlUserPane) return;
  MacControlShowIf(info, KCtlPlatformGetElemControlId(data, elem), show);
  if (Info(data, elem)->labelId >= 1) MacControlShowIf(info, Info(data, elem)->labelId, show);
}

void KCtlPlatformEnableOrDisableSingleControl(SMacDialogInfo* info, SKCtlData* data, SKCtlElem* elem,
                                              ASBool enable) {
  if (!info || !elem || elem->type == kKCtlContainer || elem->type == kKCtlUserPane) return;
  MacControlEnableIf(info, KCtlPlatformGetElemControlId(data, elem), enable);
  if (Info(data, elem)->labelId >= 1) MacControlEnableIf(info, Info(data, elem)->labelId, enable);
}

void KCtlPlatformEnableToolTipForElem(SMacDialogInfo* info, SKCtlData* data, SKCtlElem* elem, ASBool) {
  if (!info || !elem) return;
  if (const char* text = KCtlGetTooltipForElem(data, elem))
    MacSetToolTipUtf8(info, KCtlPlatformGetElemControlId(data, elem), text);
}

void KCtlPlatformSetControlText(SMacDialogInfo* info, SKCtlData* data, SKCtlElem* elem, const char* utf8) {
  if (!info || !elem) return;
  SetTextOn(info, data, elem, utf8 ? utf8 : "");
  // A text set once the window is up (a feedback line, a choice's caption)
  // was not what the layout measured: it is measured as the layout measures
  // texts, and a box too narrow for it widens. One the dialog sized itself
  // keeps its size.
  bool captioned = elem->type == kKCtlStaticText || elem->type == kKCtlCheckBox || elem->type == kKCtlRadioButton;
  // Only a non-empty, single-line caption of an element without a forced width, on a valid dialog,
  // is measured again. The measuring width is unbounded.
  if (!captioned || elem->forcedWidth != 0 || !utf8 || !*utf8 || std::strpbrk(utf8, "\r\n") || !data ||
      !PfIsValidDialog(info->dialog))
    return;
  ASInt32 w = 0, h = 0;
  KCtlGetElemSizePlatform(data, elem, utf8, &w, &h, 0, 0, 0, nullptr);
  MacWidenItemForText(info, KCtlPlatformGetElemControlId(data, elem), Info(data, elem)->labelId, w, h,
                      kKCtlLayoutOrigin);
}

void KCtlGetElemLiveSizePlatform(SMacDialogInfo* info, SKCtlElem* elem, ASInt32* width, ASInt32* height) {
  *width = 0;
  *height = 0;
  SKCtlData* data = KCtlDataForDialog(info);
  if (!data || !elem || !PfIsValidDialog(info->dialog)) return;
  // This is 0 for an element that was never written into the item list, which leaves both sizes 0.
  ASInt32 index = Info(data, elem)->itemIndex;
  PfRect r;
  if (index < 1 || !PfGetDialogItemRect(info->dialog, (int16_t)index, &r)) return;
  // When the item has a control, the control's bounds replace the item rectangle.
  if (PfControlRef c = PfGetDialogItemControl(info->dialog, (int16_t)index)) PfGetControlBounds(c, &r);
  *width = PfRectWidth(r);
  *height = PfRectHeight(r);
}

// The screen's bounds less 20 across and 30 down.
void KCtlGetMaxDialogSizePlatform(ASInt32* width, ASInt32* height) {
  PfRect r = MacGetScreenBoundsForActiveAVDoc();
  *width = PfRectWidth(r) - 20;
  *height = PfRectHeight(r) - 30;
}

// ---- The filter and the runs

ASInt32 KCtlMacDialogFilter(SMacDialogInfo* info, ASUns32 message, ASInt32, SMacControlHitInfo* hit) {
  SKCtlData* data = info ? static_cast<SKCtlData*>(info->userData) : nullptr;
  if (!data || !data->dialog) return 0;
  if (message == kMacDlgCreate) {
    // For the create message, the hit argument is the slot that receives the new dialog.
    PfDialogRef* slot = reinterpret_cast<PfDialogRef*>(hit);
    if (!slot) return 0;
    // The window opens at 100,100, sized to the layout plus the origin margin on each side.
    PfRect bounds = PfSetRect(100, 100, 100 + data->width + 2 * kKCtlLayoutOrigin,
                              100 + data->height + 2 * kKCtlLayoutOrigin);
    PfHandle items = static_cast<PfHandle>(data->itemList);
    // The item list handle goes to the new dialog. Clearing the pointer keeps
    // KCtlMacCreateItemList from disposing it.
    data->itemList = nullptr;
    uint32_t flags = (data->dialog->flags & kKCtlDialogPlainBackground) ? kPfDialogPlainBackground
                                                                         : kPfDialogThemeBackground;
    bool modal = data->modal != 0;
    *slot = PfNewDialog(bounds, data->dialog->title ? data->dialog->title : "", false,
                        modal ? kPfMovableModalProc : kPfNoGrowDocProc, true, !modal, 0, items, flags);
    // Only a window actually made clears the pending mark. The message counts as handled either
    // way.
    if (*slot) KCtlMacRunPending(data, 0);
    return 1;
  }
  if (message == kMacDlgInit) {
    // The engine names items by control id; KCtl dialogs also by export key.
    static const SPfDriverResolver resolver = {MacDriverItemForId, MacDriverIdForItem, ItemForKey};
    // The resolver is one static table, set again on every initialisation.
    PfDriverSetResolver(&resolver);
    // Ids are generated here, after Fill has recorded item indices. The mapping below joins the
    // two.
    KCtlMacSetControlIdsForList(data);
    MacInitDialogControlMap(info, data->itemCounter);
    for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
      SKCtlElemInfo* i = Info(data, e);
      if (i->itemIndex < 1) continue;
      MacDialogControlMapSetMapping(info, KCtlPlatformGetElemControlId(data, e), i->itemIndex);
      // A label id maps to the item written just after its element's first item.
      if (i->labelId >= 1) MacDialogControlMapSetMapping(info, i->labelId, i->itemIndex + 1);
    }
    // A title that is not plain 7-bit is set again as UTF-8.
    if (data->dialog->title && !Plain7Bit(data->dialog->title)) MacDialogSetCaptionUTF8(info, data->dialog->title);
    KCtlMacWMInitForList(info, data, data->dialog->root);
    KCtlAutomationDialogStarted(info);
    return 1;
  }
  // Every other message is left to the default handling.
  return 0;
}

ASInt32 KCtlPlatformTestModal(SKCtlData* data, MacDialogProc dialogProc) {
  SDialogTrace* trace = PrepareRun(data, 1);
  ASInt32 result = DialogTraceMacRunModalDialogWithFilter(trace, dialogProc, KCtlMacDialogFilter, data, 1);
  // After the run ends, this frees things only when the window was never made.
  AbandonRun(data);
  return result;
}

SMacDialogInfo* KCtlPlatformTestModeless(SKCtlData* data, MacDialogProc dialogProc) {
  SDialogTrace* trace = PrepareRun(data, 0);
  SMacDialogInfo* info = DialogTraceMacStartModelessDialogWithFilter(trace, dialogProc, KCtlMacDialogFilter, data, 1);
  // Only a failed start leaves the run to be abandoned.
  if (!info) AbandonRun(data);
  return info;
}

namespace {

// The run data of a self-freeing description on the cabinets; the
// description goes when making them fails.
SKCtlData* NewSelfFreeingRun(SKCtlDialog* dialog, SKCab* exportCab, SKCab* posCab, const ASBool* interactive) {
  // On failure both the run data, if it was made, and the description are destroyed before the
  // exception goes on. The caller never receives a half-made run.
  SKCtlData* data = nullptr;
  DURING
    data = KCtlCreateData(dialog);
    KCtlDataSetExportCab(data, exportCab, posCab);
    // The Interactive entry is stored only when a value is given.
    if (interactive) KCabPutBool(data->ownCab, "Interactive", *interactive);
  HANDLER
    if (data) KCtlDestroyData(data);
    KCtlDestroyDialog(dialog);
    RERAISE();
  END_HANDLER
  return data;
}

}  // namespace

ASInt32 KCtlPlatformRunModal(SKCtlDialog* dialog, SKCab* exportCab, SKCab* posCab, MacDialogProc dialogProc) {
  return KCtlPlatformTestModal(NewSelfFreeingRun(dialog, exportCab, posCab, nullptr), dialogProc);
}

ASInt32 KCtlPlatformRunModalInteractive(SKCtlDialog* dialog, SKCab* exportCab, SKCab* posCab,
                                        MacDialogProc dialogProc, ASBool interactive) {
  return KCtlPlatformTestModal(NewSelfFreeingRun(dialog, exportCab, posCab, &interactive), dialogProc);
}

SMacDialogInfo* KCtlPlatformRunModeless(SKCtlDialog* dialog, SKCab* exportCab, SKCab* posCab,
                                        MacDialogProc dialogProc) {
  return KCtlPlatformTestModeless(NewSelfFreeingRun(dialog, exportCab, posCab, nullptr), dialogProc);
}

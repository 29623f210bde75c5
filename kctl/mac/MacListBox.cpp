// List boxes in user items, with custom tree rows.
#include "kctl/mac/MacListBox.h"

#include <algorithm>
#include <cstring>

#include "foundation/Scratch.h"
#include "host/AVAlert.h"
#include "kctl/mac/MacDialogItems.h"

// One record per list box of a dialog, kept in a singly linked list at info->listBoxList with the
// newest first, since MacListBoxFind pushes new records at the head; id is always stored positive.
struct SMacListBox {
  ASInt32 id;
  PfListRef list;
  // Nonzero when the box was created through a negative id; each row added afterwards holds a
  // tagged pointer to a heap SMacListCell instead of plain text.
  ASInt16 customDraw;
  // Set only when the custom definition was installed after PfLNew rather than passed to it;
  // disposal uses it to detach the definition before PfLDispose.
  ASInt16 customDefInstalled;
  SMacListBox* next;
};

namespace {

// Makes the UTF-8 conversion alert appear once per process; later failures just return -1.
bool gUTF8NoteShown = false;

SMacListBox* FindRecord(SMacDialogInfo* info, ASInt32 id) {
  if (!info) return nullptr;
  for (SMacListBox* r = info->listBoxList; r; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

// The record of a custom cell, null for other cells.
SMacListCell* CustomCell(PfListRef list, PfCell cell) {
  // A custom cell is exactly kMacCustomCellSize bytes, a tag followed by the record pointer. A
  // length mismatch or a wrong tag yields null, so plain text cells fall through. memcpy is used
  // because cell data need not be aligned.
  if (PfLGetCellDataLength(cell, list) != kMacCustomCellSize) return nullptr;
  const uint8_t* data = PfLGetCellData(cell, list);
  ASUns32 tag;
  std::memcpy(&tag, data, sizeof tag);
  if (tag != kMacCustomCellTag) return nullptr;
  SMacListCell* rec;
  std::memcpy(&rec, data + sizeof tag, sizeof rec);
  return rec;
}

// Writes the same layout CustomCell reads: tag first, pointer right after it.
void SetCustomCell(PfListRef list, PfCell cell, SMacListCell* rec) {
  uint8_t data[kMacCustomCellSize];
  ASUns32 tag = kMacCustomCellTag;
  std::memcpy(data, &tag, sizeof tag);
  std::memcpy(data + sizeof tag, &rec, sizeof rec);
  PfLSetCell(data, kMacCustomCellSize, cell, list);
}

// Frees the records of every custom cell and empties those cells.
void FreeCustomCells(PfListRef list) {
  // Each cell is emptied before its record is freed, so no cell keeps a dangling pointer; only
  // column 0 is scanned, the only column these lists have.
  for (ASInt32 row = 0; row < PfLRowCount(list); ++row) {
    PfCell cell{0, row};
    if (SMacListCell* rec = CustomCell(list, cell)) {
      PfLSetCell(nullptr, 0, cell, list);
      ASfree(rec);
    }
  }
}

// Example: a level 2 node starts its text 2 * kMacListIndent in from the cell's left, plus
// kMacListTriangle because a node or leaf flag is set; leaves reserve the triangle room even
// though no triangle is drawn for them.
ASInt32 TextStart(const SMacListCell* rec, const PfRect& cell) {
  ASInt32 x = cell.left + rec->level * kMacListIndent;
  if (rec->flags & (kMacCellOpenNode | kMacCellClosedNode | kMacCellLeaf)) x += kMacListTriangle;
  return x;
}

// List definition for custom boxes: close frees the cell records, draw and highlight are handled
// here, any other message is ignored, and cells without a record use the standard definition.
void CustomListDef(int16_t message, bool selected, const PfRect* rect, PfCell cell, int32_t offset, int32_t length,
                   PfListRef list) {
  if (message == kPfListCloseMsg) {
    FreeCustomCells(list);
    return;
  }
  if (message != kPfListDrawMsg && message != kPfListHiliteMsg) return;
  SMacListCell* rec = CustomCell(list, cell);
  if (!rec) {
    PfLStandardDefinition(message, selected, rect, cell, offset, length, list);
    return;
  }
  // Highlighting starts at the text, so the indent and triangle are never inverted.
  PfRect hilite = *rect;
  hilite.left = TextStart(rec, *rect);
  if (message == kPfListHiliteMsg) {
    PfInvertRect(hilite, true);
    return;
  }
  // A cell cut short by the view is only highlighted.
  if (PfRectHeight(*rect) >= PfLGetCellSize(list).v - 3) {
    // Pen and clip are saved and restored at the end so this drawing does not change what the
    // dialog draws next.
    PfPenState pen;
    PfGetPenState(&pen);
    PfRect clip = PfGetClip();
    PfClipRect(*rect);
    PfEraseRect(*rect);
    ASInt32 x = rect->left + rec->level * kMacListIndent;
    // Centres the triangle box vertically; the points lie in x+2..x+10, pointing down for an open
    // node and right for a closed one, with no triangle for leaves.
    ASInt32 y = rect->top + (PfRectHeight(*rect) - kMacListTriangle) / 2;
    PfRGBForeColor(PfRGBColor{0, 0, 0});
    if (rec->flags & kMacCellOpenNode) {
      PfPoint tri[3] = {{x + 2, y + 2}, {x + 10, y + 2}, {x + 6, y + 10}};
      PfFillPoly(tri, 3);
    } else if (rec->flags & kMacCellClosedNode) {
      PfPoint tri[3] = {{x + 2, y + 2}, {x + 10, y + 6}, {x + 2, y + 10}};
      PfFillPoly(tri, 3);
    }
    PfFontInfo fi;
    PfFontGetInfo(kPfSystemFont, &fi);
    PfTextFont(kPfSystemFont);
    PfDrawTextUTF8(TextStart(rec, *rect) + 1, rect->bottom - fi.descent - 1, rec->text, -1);
    PfSetPenState(&pen);
    PfClipRect(clip);
  }
  // Inverts after drawing so a selected cell shows highlighted from its text onwards.
  if (selected) PfInvertRect(hilite, true);
}

// Draw procedure of the user item: skips items moved off by the hidden offset, redraws the list,
// then frames its view one pixel outside.
void ListItemDrawProc(PfDialogRef dialog, int16_t item) {
  SMacDialogInfo* info = MacFindActiveDialogFromHandle(dialog);
  if (!info) return;
  PfRect r{};
  PfGetDialogItemRect(dialog, item, &r);
  if (r.left > kPfHiddenItemOffset) return;
  SMacListBox* rec = FindRecord(info, MapControlIdFromInternal(info, item));
  if (!rec) return;
  PfLUpdate(rec->list);
  PfRect view;
  PfLGetView(rec->list, &view);
  PfInsetRect(&view, -1, -1);
  PfPenState pen;
  PfGetPenState(&pen);
  PfPenSize(1, 1);
  PfFrameRect(view);
  PfSetPenState(&pen);
}

// Accepts a negative id like MacListBoxFind but only looks up an existing record; it never creates
// a list.
PfListRef Find(SMacDialogInfo* info, ASInt32 id) {
  SMacListBox* r = FindRecord(info, id < 0 ? -id : id);
  return r ? r->list : nullptr;
}

// Passing -1 matches no row, so every row is deselected.
void SelectOnly(PfListRef list, ASInt32 row) {
  for (ASInt32 r = 0; r < PfLRowCount(list); ++r) PfLSetSelect(r == row, PfCell{0, r}, list);
}

ASInt32 SelectedCount(PfListRef list) {
  ASInt32 n = 0;
  for (ASInt32 r = 0; r < PfLRowCount(list); ++r) n += PfLIsSelected(PfCell{0, r}, list) ? 1 : 0;
  return n;
}

// Searches from cell (0,0) forward; returns -1 when nothing is selected.
ASInt32 FirstSelected(PfListRef list) {
  PfCell c{0, 0};
  return PfLGetSelect(true, &c, list) ? c.v : -1;
}

}  // namespace

// Creates the list lazily on first use. A negative id asks for custom drawing, honoured only at
// creation; once a record exists it is returned whatever the sign. Only user items become lists,
// with the disabled bit masked off the kind.
PfListRef MacListBoxFind(SMacDialogInfo* info, ASInt32 id) {
  if (!info || !PfIsValidDialog(info->dialog)) return nullptr;
  bool custom = id < 0;
  if (custom) id = -id;
  if (SMacListBox* r = FindRecord(info, id)) return r->list;
  ASInt32 index = MapControlIdToInternal(info, id);
  ASInt32 kind = PfGetDialogItemKind(info->dialog, (int16_t)index);
  if (kind < 0 || (kind & 0x7F) != kMacUserItem) return nullptr;
  PfSetDialogItemProc(info->dialog, (int16_t)index, ListItemDrawProc);
  PfRect view{};
  PfGetDialogItemRect(info->dialog, (int16_t)index, &view);
  // Hidden items sit at a large offset to the right; moving back by it builds the list where the
  // item shows.
  if (view.left > 8192) PfOffsetRect(&view, -kPfHiddenItemOffset, 0);
  // Leaves room on the right for the vertical scroll bar.
  view.right -= kMacListScrollBarWidth;
  bool osx = MacIsUnderOSX();
  // Under OSX the custom definition is given to PfLNew; otherwise it is installed afterwards and
  // marked in customDefInstalled.
  PfListRef list = PfLNew(view, 1, PfPoint{0, 0}, custom && osx ? CustomListDef : nullptr,
                          PfGetDialogWindow(info->dialog), true, false, false, true);
  if (!list) return nullptr;
  auto* rec = static_cast<SMacListBox*>(ASmallocWithException(sizeof(SMacListBox)));
  std::memset(rec, 0, sizeof *rec);
  rec->id = id;
  rec->list = list;
  rec->customDraw = custom ? 1 : 0;
  if (custom && !osx) {
    PfLSetDefinition(list, CustomListDef);
    rec->customDefInstalled = 1;
  }
  rec->next = info->listBoxList;
  info->listBoxList = rec;
  return list;
}

// Must run before any other call creates the list for this id, because a later negative id no
// longer changes the record.
PfListRef MacListBoxSetCustomDraw(SMacDialogInfo* info, ASInt32 id) { return MacListBoxFind(info, -id); }

ASBool IsMacListBox(SMacDialogInfo* info, ASInt32 id) { return FindRecord(info, id) != nullptr; }

// Appends one row at the end and returns its index, or -1 when there is no list; a custom box gets
// a record marked as an open node at level 0 holding a copy of the text.
ASInt32 MacListBoxAddItem(SMacDialogInfo* info, ASInt32 id, const char* text) {
  PfListRef list = MacListBoxFind(info, id);
  if (!list) return -1;
  if (!text) text = "";
  ASInt32 row = PfLAddRow(1, PfLRowCount(list), list);
  // Cannot be null: MacListBoxFind has just found or created the record.
  SMacListBox* rec = FindRecord(info, id);
  if (rec->customDraw) {
    size_t n = std::strlen(text);
    auto* cell = static_cast<SMacListCell*>(ASmallocWithException(sizeof(SMacListCell) + n));
    cell->flags = kMacCellOpenNode;
    cell->level = 0;
    std::memcpy(cell->text, text, n + 1);
    SetCustomCell(list, PfCell{0, row}, cell);
  } else {
    PfLSetCell(text, (int32_t)std::strlen(text), PfCell{0, row}, list);
  }
  return row;
}

// The local text gets the same byte count as the UTF-8 text plus its terminator; a failed
// conversion adds nothing and returns -1.
ASInt32 MacListBoxAddItemUTF8(SMacDialogInfo* info, ASInt32 id, const char* utf8) {
  if (!utf8) utf8 = "";
  size_t size = std::strlen(utf8) + 1;
  KScratch<1024> local(size);
  if (!info->textMetric) info->textMetric = NewMacTextMetricDesc();
  if (!MacTextMetricConvertToLocalEncodingTerm(info->textMetric, utf8, local.data(), (ASInt32)size, kMacTextFlagUTF8)) {
    if (!gUTF8NoteShown) {
      gUTF8NoteShown = true;
      AVAlertNote("Internal error, UTF-8 conversion failed.");
    }
    return -1;
  }
  return MacListBoxAddItem(info, id, local.data());
}

// Clears data attached under this id, then frees the custom records before deleting the rows, so
// no record is leaked.
void MacListBoxClear(SMacDialogInfo* info, ASInt32 id) {
  PfListRef list = Find(info, id);
  if (!list) return;
  MacMenuClearDataForMenu(info, id);
  FreeCustomCells(list);
  PfLDelRow(0, 0, list);
}

ASInt32 MacListBoxCountItems(SMacDialogInfo* info, ASInt32 id) { return PfLRowCount(Find(info, id)); }

// Touches only custom cells and redraws the row only when flags or level actually change.
void MacListBoxSetCustomFlags(SMacDialogInfo* info, ASInt32 id, ASInt32 row, ASUns16 flags, ASInt16 level) {
  PfListRef list = Find(info, id);
  SMacListCell* rec = list ? CustomCell(list, PfCell{0, row}) : nullptr;
  if (!rec || (rec->flags == flags && rec->level == level)) return;
  rec->flags = flags;
  rec->level = level;
  PfLDraw(PfCell{0, row}, list);
}

SMacListCell* MacListBoxGetCustomCell(SMacDialogInfo* info, ASInt32 id, ASInt32 row) {
  PfListRef list = Find(info, id);
  return list ? CustomCell(list, PfCell{0, row}) : nullptr;
}

ASInt32 MacListBoxGetSelectedIndex(SMacDialogInfo* info, ASInt32 id) {
  PfListRef list = Find(info, id);
  return list ? FirstSelected(list) : -1;
}

void MacListBoxSetSelectedIndex(SMacDialogInfo* info, ASInt32 id, ASInt32 row) {
  if (PfListRef list = Find(info, id)) SelectOnly(list, row);
}

ASInt32 MacListBoxMultiGetSelCount(SMacDialogInfo* info, ASInt32 id) {
  PfListRef list = Find(info, id);
  return list ? SelectedCount(list) : 0;
}

// Writes at most max selected rows in ascending order and returns how many were written.
ASInt32 MacListBoxMultiGetSelectedIndexList(SMacDialogInfo* info, ASInt32 id, ASInt32* rows, ASInt32 max) {
  PfListRef list = Find(info, id);
  if (!list || !rows) return 0;
  ASInt32 n = 0;
  for (ASInt32 r = 0; r < PfLRowCount(list) && n < max; ++r)
    if (PfLIsSelected(PfCell{0, r}, list)) rows[n++] = r;
  return n;
}

void MacListBoxMultiClearSelect(SMacDialogInfo* info, ASInt32 id) {
  if (PfListRef list = Find(info, id)) SelectOnly(list, -1);
}

void MacListBoxMultiSelectItem(SMacDialogInfo* info, ASInt32 id, ASInt32 row, ASBool on) {
  if (PfListRef list = Find(info, id)) PfLSetSelect(on != 0, PfCell{0, row}, list);
}

// Scrolls by the difference: top 3 and row 10 scroll 7 rows down.
void MacListBoxSetTopIndex(SMacDialogInfo* info, ASInt32 id, ASInt32 row) {
  if (PfListRef list = Find(info, id)) PfLScroll(0, row - PfLGetTopRow(list), list);
}

ASInt32 MacListBoxGetTopIndex(SMacDialogInfo* info, ASInt32 id) { return PfLGetTopRow(Find(info, id)); }

// Acts only on a list box whose item is hidden: showing and hiding it again, then redrawing the
// dialog at once.
void MacListBoxEndUpdate(SMacDialogInfo* info, ASInt32 id) {
  if (!Find(info, id) || MacDialogItemIsVisible(info, id)) return;
  MacControlShowIf(info, id, 1);
  MacControlShowIf(info, id, 0);
  MacRedrawDialogNow(info);
}

// Returns 1 to tell the caller the id is a list box whose scroll bar was hidden with it.
ASBool MacListBoxHandledPreHide(SMacDialogInfo* info, ASInt32 id) {
  PfListRef list = Find(info, id);
  if (!list) return 0;
  PfHideControl(PfLGetVerticalScrollBar(list));
  return 1;
}

ASBool MacListBoxHandledPostShow(SMacDialogInfo* info, ASInt32 id) {
  PfListRef list = Find(info, id);
  if (!list) return 0;
  PfShowControl(PfLGetVerticalScrollBar(list));
  return 1;
}

// After the dialog is shown, hides the scroll bars of list boxes whose item is still hidden.
void MacListBoxesPostShowDialog(SMacDialogInfo* info) {
  if (!info) return;
  for (SMacListBox* r = info->listBoxList; r; r = r->next)
    if (!MacDialogItemIsVisible(info, r->id)) PfHideControl(PfLGetVerticalScrollBar(r->list));
}

// A click in a custom cell's indent or triangle swallows the mouse-up and leaves the selection
// alone; on a node's triangle it sends a disclosure notice. Otherwise an unmodified click on a
// cell clears the selection first. The selection command goes out when count or first row change,
// or when two or more were selected, since moves inside a multi-selection can keep both unchanged;
// if that command returns 0, no double-click command follows.
ASBool MacListBoxDidHandleClick(SMacDialogInfo* info, const PfEvent* event, ASInt32 id) {
  SMacListBox* rec = FindRecord(info, id);
  if (!rec || !event) return 0;
  PfListRef list = rec->list;
  PfPoint local = PfGlobalToLocal(PfGetDialogWindow(info->dialog), event->where);
  ASInt32 count = SelectedCount(list), first = FirstSelected(list);
  PfCell cell{0, 0};
  bool onCell = PfLCellAtPoint(local, &cell, list);
  if (rec->customDraw && onCell) {
    if (SMacListCell* c = CustomCell(list, cell)) {
      PfRect r;
      PfLRect(&r, cell, list);
      ASInt32 dx = local.h - r.left, indent = c->level * kMacListIndent;
      bool inIndent = dx < indent;
      bool inTriangle = !inIndent && dx < indent + kMacListTriangle &&
                        (c->flags & (kMacCellOpenNode | kMacCellClosedNode | kMacCellLeaf));
      if (inIndent || inTriangle) {
        PfEvent up;
        PfTakeMouseUp(&up);
        // The notify data is the clicked cell (its row).
        if (inTriangle && (c->flags & (kMacCellOpenNode | kMacCellClosedNode)))
          SendWMNotify(info, id, kMacNotifyDisclosure, &cell);
        return 1;
      }
    }
  }
  if (onCell && !(event->modifiers & (kPfCmdKey | kPfShiftKey | kPfControlKey))) SelectOnly(list, -1);
  bool isDouble = PfLClick(local, event->modifiers, list);
  ASInt32 newCount = SelectedCount(list), newFirst = FirstSelected(list);
  if (newCount != count || count >= 2 || newFirst != first) {
    if (!SendWMCommand(info, id, kMacCmdListSelection)) return 1;
  }
  if (isDouble) SendWMCommand(info, id, kMacCmdListDoubleClick);
  return 1;
}

// Up and down arrows move a single selection in the focused list box; with nothing selected row 0
// is chosen. Example: first 0 and up clamps to 0, and with one row selected it returns without a
// command. With top 5, 4 rows shown and row 9, it scrolls 9-5-4+1 = 1 row.
ASBool MacListBoxDidHandleKey(SMacDialogInfo* info, const PfEvent* event) {
  if (!info || !event || !PfIsValidDialog(info->dialog)) return 0;
  if (event->what != kPfKeyDown && event->what != kPfAutoKey) return 0;
  const uint32_t ch = PfEventChar(*event);
  if (ch != kPfUpArrowChar && ch != kPfDownArrowChar) return 0;
  const int16_t item = PfGetDialogControlFocusItem(info->dialog);
  const ASInt32 id = MapControlIdFromInternal(info, item);
  SMacListBox* rec = item > 0 ? FindRecord(info, id) : nullptr;
  if (!rec) return 0;
  PfListRef list = rec->list;
  const ASInt32 rows = PfLRowCount(list), first = FirstSelected(list);
  if (rows < 1) return 1;
  const ASInt32 row = first < 0 ? 0 : std::clamp(first + (ch == kPfUpArrowChar ? -1 : 1), 0, rows - 1);
  if (row == first && SelectedCount(list) == 1) return 1;
  SelectOnly(list, row);
  const ASInt32 top = PfLGetTopRow(list), shown = std::max<ASInt32>(1, PfLVisibleRowCount(list));
  if (row < top) PfLScroll(0, row - top, list);
  else if (row >= top + shown) PfLScroll(0, row - top - shown + 1, list);
  SendWMCommand(info, id, kMacCmdListSelection);
  return 1;
}

// Unlinks each record, frees its custom cells, detaches a late-installed definition and disposes
// the list; the record is freed even when its list is no longer valid.
void MacListDisposeListBoxList(SMacDialogInfo* info) {
  if (!info) return;
  while (SMacListBox* r = info->listBoxList) {
    info->listBoxList = r->next;
    if (PfIsValidList(r->list)) {
      FreeCustomCells(r->list);
      if (r->customDefInstalled) PfLSetDefinition(r->list, nullptr);
      PfLDispose(r->list);
    }
    ASfree(r);
  }
}

// The state the page draws, read from the platform and the host on the
// plug-in's thread.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "host/AS.h"
#include "host/PD.h"
#include "viewer/ViewerInternal.h"

using json = nlohmann::json;

namespace {

// The page names windows and controls by their address as a number, so an id holds only while that
// object stays where it is.
uint64_t Id(const void* p) { return (uint64_t)(uintptr_t)p; }

// Turns left/top/right/bottom into [x, y, width, height]: left 10, top 20, right 110, bottom 70
// gives [10, 20, 100, 50].
json RectJson(const PfRect& r) { return json::array({r.left, r.top, r.right - r.left, r.bottom - r.top}); }

// Moves window-local bounds by the content's top-left so that what the page gets lies where the
// window's content lies: local left 5, top 5 with origin h 100, v 40 gives left 105, top 45.
PfRect Offset(PfRect r, PfPoint by) {
  r.left += by.h;
  r.right += by.h;
  r.top += by.v;
  r.bottom += by.v;
  return r;
}

// Takes the item's local bounds, before any offset; an item counts as hidden once its left or its
// top reaches half of kPfHiddenItemOffset.
bool Hidden(const PfRect& local) { return local.left >= kPfHiddenItemOffset / 2 || local.top >= kPfHiddenItemOffset / 2; }

// Push and bevel buttons both come out as "button"; any proc id not listed comes out as "other",
// and the numeric proc is sent as well.
const char* ControlKind(int16_t proc) {
  switch (proc) {
    case kPfPushButProc: return "button";
    case kPfCheckBoxProc: return "checkbox";
    case kPfRadioButProc: return "radio";
    case kPfScrollBarProc: return "scrollbar";
    case kPfBevelButtonProc: return "button";
    case kPfTabProc: return "tabs";
    case kPfUserPaneProc: return "user";
    case kPfStaticTextProc: return "static";
    case kPfDataBrowserProc: return "browser";
    case kPfPopupButtonProc: return "popup";
    default: return "other";
  }
}

// Menu items are numbered from 1 to the count; a null menu gives an empty array, and a null text
// gives "".
json MenuItemsJson(PfMenuRef menu) {
  json items = json::array();
  if (!menu) return items;
  for (int32_t i = 1, n = PfCountMenuItems(menu); i <= n; ++i) {
    const char* t = PfGetMenuItemTextUTF8(menu, i);
    items.push_back({{"text", t ? t : ""}, {"enabled", PfIsMenuItemEnabled(menu, i)}});
  }
  return items;
}

// origin is the window content's top-left; only the control's bounds and its tab rects are moved
// by it.
json ControlJson(PfControlRef c, PfPoint origin) {
  PfRect b;
  PfGetControlBounds(c, &b);
  const int16_t proc = PfGetControlProcId(c);
  const int16_t hilite = PfGetControlHilite(c);
  const char* title = PfGetControlTitleUTF8(c);
  // A control is enabled only when its hilite is not the inactive one and it is active; an
  // inactive control reports highlight 0, so it is never drawn pressed.
  json j = {{"id", Id(c)},
            {"kind", ControlKind(proc)},
            {"proc", proc},
            {"bounds", RectJson(Offset(b, origin))},
            {"title", title ? title : ""},
            {"value", PfGetControlValue(c)},
            {"min", PfGetControlMinimum(c)},
            {"max", PfGetControlMaximum(c)},
            {"enabled", hilite != kPfInactiveHilite && PfIsControlActive(c)},
            {"highlight", hilite == kPfInactiveHilite ? 0 : hilite},
            {"visible", PfIsControlVisible(c) && !Hidden(b)}};
  // A static text's words come from its control data, not its title, and only when the data size
  // is between 1 and 65535; otherwise the title stays.
  if (proc == kPfStaticTextProc) {
    size_t size = 0;
    if (PfGetControlDataSize(c, 0, kPfControlStaticTextTextTag, &size) == 0 && size > 0 && size < 65536) {
      std::string text(size, '\0');
      // Trailing NULs that the data size counted are trimmed before the text replaces the title.
      if (PfGetControlData(c, 0, kPfControlStaticTextTextTag, size, text.data(), nullptr) == 0) {
        while (!text.empty() && text.back() == 0) text.pop_back();
        j["title"] = text;
      }
    }
  } else if (proc == kPfPopupButtonProc) {
    // Popup items are numbered from 1 here too; their rects are taken as the platform gives them,
    // without the origin added.
    json items = MenuItemsJson(PfGetControlPopupMenu(c));
    // Where the platform puts each item while the button is held: a release
    // there chooses it.
    for (size_t i = 0; i < items.size(); ++i) {
      PfRect r{};
      if (PfPopupItemRect(c, (int32_t)i + 1, &r)) items[i]["bounds"] = RectJson(r);
    }
    j["items"] = items;
  } else if (proc == kPfTabProc) {
    json tabs = json::array();
    // Tabs run from 1 up to the control's maximum, at most 63; a tab whose data cannot be read
    // keeps an empty title.
    for (int32_t t = 1; t <= PfGetControlMaximum(c) && t < 64; ++t) {
      SPfTabInfo info{};
      std::string name;
      if (PfGetControlData(c, (int16_t)t, kPfControlTabInfoTag, sizeof info, &info, nullptr) == 0) {
        // The name is cut at the buffer's last byte so that reading it as a C string stays inside
        // the buffer.
        info.nameUTF8[sizeof info.nameUTF8 - 1] = 0;
        name = info.nameUTF8;
      }
      PfRect r{};
      json tab = {{"title", name}};
      if (PfTabRect(c, t, &r)) tab["bounds"] = RectJson(Offset(r, origin));
      tabs.push_back(tab);
    }
    j["tabs"] = tabs;
  } else if (proc == kPfDataBrowserProc) {
    // At most 5000 rows are sent; each row's text is read through a 512-byte buffer.
    int32_t count = 0;
    PfGetDataBrowserItemCount(c, false, &count);
    json rows = json::array();
    for (int32_t r = 0; r < count && r < 5000; ++r) {
      PfDataBrowserItemID item = PfGetDataBrowserItemAtRow(c, r);
      char text[512];
      PfCopyDataBrowserItemText(c, item, text, sizeof text);
      rows.push_back({{"text", text}, {"selected", PfIsDataBrowserItemSelected(c, item)}});
    }
    j["rows"] = rows;
    j["rowHeight"] = kPfDataBrowserRowHeight;
  }
  return j;
}

// The op's name is looked up by kind only for kinds 1 to 10, else "none"; each colour channel is
// shifted down by 8, so 0xFFFF becomes 255 and 0x8000 becomes 128.
json OpJson(const PfDrawOp& op, PfPoint origin, SViewerAssets& assets) {
  static const char* const kNames[] = {"",     "erase", "frame", "frameRound", "fillPoly", "invert",
                                       "text", "image", "pdf",   "line",       "paint"};
  json j = {{"op", op.kind >= 1 && op.kind <= 10 ? kNames[op.kind] : "none"},
            {"rect", RectJson(Offset(op.rect, origin))},
            {"clip", RectJson(Offset(op.clip, origin))},
            {"pen", json::array({op.pen.size.h, op.pen.size.v})},
            {"color", json::array({op.pen.color.red >> 8, op.pen.color.green >> 8, op.pen.color.blue >> 8})}};
  // Lines and text are placed by their from point, moved by the origin like every rect.
  switch (op.kind) {
    case kPfDrawLine:
      j["from"] = json::array({op.from.h + origin.h, op.from.v + origin.v});
      j["to"] = json::array({op.to.h + origin.h, op.to.v + origin.v});
      break;
    case kPfDrawText:
      j["from"] = json::array({op.from.h + origin.h, op.from.v + origin.v});
      j["text"] = std::string(op.text);
      j["font"] = (int)op.font;
      break;
    case kPfDrawFrameRound: j["oval"] = json::array({op.oval.h, op.oval.v}); break;
    // Never more than kPfDrawMaxPolyPoints points are read, whatever pointCount says.
    case kPfDrawFillPoly: {
      json pts = json::array();
      for (int32_t i = 0; i < op.pointCount && i < kPfDrawMaxPolyPoints; ++i)
        pts.push_back(json::array({op.points[i].h + origin.h, op.points[i].v + origin.v}));
      j["points"] = pts;
      break;
    }
    case kPfDrawInvert: j["highlight"] = op.highlight; break;
    // The image's bytes go into the asset store, and the op gets the address only when one came
    // back.
    case kPfDrawImage: {
      size_t size = 0;
      const uint8_t* bytes = PfImageGetData(op.image, &size);
      const std::string url = ViewerImageUrl(assets, bytes, size);
      if (!url.empty()) j["url"] = url;
      break;
    }
    // Only the matrix's translation gets the origin added; its first four entries are sent as they
    // are. url and box are set only when the object's description is a JSON object.
    case kPfDrawPDFObject: {
      j["object"] = op.pdfObject;
      const double* m = op.matrix;
      j["matrix"] = json::array({m[0], m[1], m[2], m[3], m[4] + origin.h, m[5] + origin.v});
      json pdf = ViewerPdfObjectJson(assets, op);
      if (pdf.is_object()) {
        j["url"] = pdf["url"];
        j["box"] = pdf["box"];
      }
      break;
    }
    default: break;
  }
  return j;
}

// Edges count as inside, so two equal rects are each inside the other.
bool Inside(const PfRect& inner, const PfRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Floating windows are panels; a window of any other unlisted class is a panel only when it holds
// a dialog.
const char* WindowKind(PfWindowRef w) {
  switch (PfGetWindowClass(w)) {
    case kPfAlertWindowClass:
    case kPfMovableAlertWindowClass: return "alert";
    case kPfModalWindowClass:
    case kPfMovableModalWindowClass: return "modal";
    case kPfFloatingWindowClass: return "panel";
    default: return PfGetDialogFromWindow(w) ? "panel" : "window";
  }
}

// z is the window's place counting from the front (0 is frontmost), and every bounds inside the
// window is moved by the content's top-left o.
json WindowJson(PfWindowRef w, int z, SViewerAssets& assets) {
  PfRect content{};
  PfGetWindowBounds(w, kPfWindowContentRgn, &content);
  PfPoint o;
  o.h = content.left;
  o.v = content.top;
  const char* title = PfGetWindowTitleUTF8(w);
  json j = {{"id", Id(w)},
            {"kind", WindowKind(w)},
            {"title", title ? title : ""},
            {"bounds", RectJson(content)},
            {"titleBar", PfWindowTitleBarHeight(w)},
            {"closeBox", PfWindowHasCloseBox(w)},
            {"z", z},
            {"visible", PfIsWindowVisible(w)},
            {"active", PfIsWindowActive(w)}};
  json controls = json::array();
  PfRect focusList{};  // the item of a list that has the keyboard
  // Controls already sent as dialog items are kept in seen, so the pass over all the window's
  // controls does not send them twice; userAreas holds local rects where the plug-in draws for
  // itself.
  std::set<PfControlRef> seen;
  std::vector<PfRect> userAreas;
  if (PfDialogRef d = PfGetDialogFromWindow(w)) {
    j["dialog"] = true;
    // A control that has the keyboard takes the focus ring from the edit text.
    const int16_t controlFocus = PfGetDialogControlFocusItem(d);
    const int16_t focus = controlFocus ? controlFocus : PfGetDialogKeyboardFocusItem(d);
    // focusList is set only when the item that has the keyboard holds a list; it stays empty
    // otherwise, and no list then shows focus.
    if (controlFocus && PfDialogItemHoldsList(d, controlFocus)) PfGetDialogItemRect(d, controlFocus, &focusList);
    const int16_t def = PfGetDialogDefaultItem(d);
    j["defaultItem"] = def;
    j["cancelItem"] = PfGetDialogCancelItem(d);
    // Dialog items run from 1 to the count; the kind is the low 7 bits of the raw value, while the
    // disable bit is read from the raw value itself.
    for (int16_t i = 1, n = PfCountDialogItems(d); i <= n; ++i) {
      const int32_t raw = PfGetDialogItemKind(d, i);
      const int32_t kind = raw & 127;
      PfRect r{};
      PfGetDialogItemRect(d, i, &r);
      // An item laid out with a negative height (a tab strip's line) reaches
      // up from its top: what is drawn along its top edge is its drawing.
      if (r.bottom < r.top) std::swap(r.top, r.bottom);
      json item;
      // An item backed by a control is described from the control; a button that is the default
      // item is sent as "default".
      if (PfControlRef c = PfGetDialogItemControl(d, i)) {
        seen.insert(c);
        item = ControlJson(c, o);
        if (i == def && item["kind"] == "button") item["kind"] = "default";
        if (PfGetControlProcId(c) == kPfUserPaneProc) userAreas.push_back(r);
      } else {
        // The text buffer starts empty, so items other than static and edit text are sent with
        // title "".
        char text[1024];
        text[0] = 0;
        const char* k = "other";
        if (kind == kPfStaticTextItem) k = "static";
        else if (kind == kPfEditTextItem) k = "edit";
        else if (kind == kPfUserItem) k = "user";
        else if (kind == kPfIconItem || kind == kPfPictureItem) k = "image";
        if (kind == kPfStaticTextItem || kind == kPfEditTextItem) PfGetDialogItemText(d, i, text, sizeof text);
        item = {{"kind", k}, {"bounds", RectJson(Offset(r, o))}, {"title", text},
                {"enabled", (raw & kPfItemDisableBit) == 0 && PfIsDialogItemActive(d, i)}, {"visible", !Hidden(r)}};
        if (kind == kPfUserItem) userAreas.push_back(r);
        if (kind == kPfIconItem || kind == kPfPictureItem) {
          const int32_t resId = PfGetDialogItemResId(d, i);
          item["resId"] = resId;
          const std::string url = ViewerResourceImageUrl(assets, resId);
          if (!url.empty()) item["url"] = url;
        }
        // Only the edit item that has the focus sends its selection, as start and end from the
        // dialog's text edit.
        if (kind == kPfEditTextItem && i == focus) {
          if (PfTEHandle te = PfGetDialogTextEdit(d)) {
            int32_t s = 0, e = 0;
            PfTEGetSelect(te, &s, &e);
            item["selection"] = json::array({s, e});
          }
        }
      }
      item["item"] = i;
      item["focus"] = i == focus;
      if (PfDialogItemIsGroup(d, i)) item["group"] = true;
      controls.push_back(item);
    }
  }
  // Controls of the window that are not dialog items are sent after the dialog's items, by index.
  for (int32_t i = 0, n = PfCountControls(w); i < n; ++i) {
    PfControlRef c = PfGetIndexedControl(w, i);
    if (!c || seen.count(c)) continue;
    json item = ControlJson(c, o);
    if (PfGetControlProcId(c) == kPfUserPaneProc) {
      PfRect b;
      PfGetControlBounds(c, &b);
      userAreas.push_back(b);
    }
    controls.push_back(item);
  }
  j["controls"] = controls;
  json lists = json::array();
  // Each list sends its first column, at most 5000 rows; a cell's bytes are copied by their
  // length, not read up to a NUL.
  for (int32_t i = 0, n = PfCountWindowLists(w); i < n; ++i) {
    PfListRef l = PfGetIndexedWindowList(w, i);
    PfRect view{};
    PfLGetView(l, &view);
    json rows = json::array();
    for (int32_t r = 0, rn = PfLRowCount(l); r < rn && r < 5000; ++r) {
      PfCell cell{0, r};
      int32_t len = PfLGetCellDataLength(cell, l);
      const uint8_t* data = PfLGetCellData(cell, l);
      std::string text = data && len > 0 ? std::string((const char*)data, (size_t)len) : std::string();
      rows.push_back({{"text", text}, {"selected", PfLIsSelected(cell, l)}});
    }
    lists.push_back({{"bounds", RectJson(Offset(view, o))},
                     {"rows", rows},
                     {"top", PfLGetTopRow(l)},
                     {"rowHeight", PfLGetCellSize(l).v},
                     {"focus", !PfEmptyRect(focusList) && Inside(view, focusList)}});
    // A user area that holds a list's view, or lies within it, is dropped: the page draws the list
    // from its rows, so drawing there is not sent.
    userAreas.erase(std::remove_if(userAreas.begin(), userAreas.end(),
                                   [&](const PfRect& a) { return Inside(view, a) || Inside(a, view); }),
                    userAreas.end());
  }
  j["lists"] = lists;
  // What the plug-in drew into its user items, oldest first: from the last
  // erase of the whole item on (what came before is painted over), leaving
  // out what the controls drew of themselves (the page draws them).
  std::vector<PfRect> controlAreas;
  // Each visible control other than a user pane is turned back into a local rect by taking the
  // origin off again; the initializer gives top, left, bottom, right in that order.
  for (const json& c : controls)
    if (c.value("visible", false) && c.value("kind", "") != "user") {
      const json& b = c["bounds"];
      const int32_t x = b[0].get<int32_t>() - o.h, y = b[1].get<int32_t>() - o.v;
      controlAreas.push_back(PfRect{y, x, y + b[3].get<int32_t>(), x + b[2].get<int32_t>()});
    }
  // since[a] becomes the index of the last erase that covers the whole of area a; that area's ops
  // before it are left out, and it stays 0 when no erase covers the area.
  json ops = json::array();
  const int32_t count = PfDrawOpCount(w);
  std::vector<int32_t> since(userAreas.size(), 0);
  for (int32_t i = 0; i < count; ++i) {
    const PfDrawOp* op = PfDrawOpAt(w, i);
    if (op && op->kind == kPfDrawErase)
      for (size_t a = 0; a < userAreas.size(); ++a)
        if (Inside(userAreas[a], op->rect)) since[a] = i;
  }
  // Right and bottom edges are outside: a point on r.right is not contained.
  auto contains = [](const PfRect& r, PfPoint p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
  };
  // Lines and text are placed by their from point, any other op by its rect's centre: left 10,
  // right 30, top 20, bottom 60 gives h 20, v 40.
  for (int32_t i = 0; i < count && !userAreas.empty(); ++i) {
    const PfDrawOp* op = PfDrawOpAt(w, i);
    if (!op) continue;
    const bool point = op->kind == kPfDrawLine || op->kind == kPfDrawText;
    const PfPoint anchor =
        point ? op->from : PfPoint{(op->rect.left + op->rect.right) / 2, (op->rect.top + op->rect.bottom) / 2};
    // An item's frame may reach a little past the item.
    bool inUser = false;
    // An op belongs to a user area when its anchor lies within 4 pixels around the area and it
    // comes at or after that area's last erase.
    for (size_t a = 0; a < userAreas.size(); ++a) {
      PfRect grown = userAreas[a];
      PfInsetRect(&grown, -4, -4);
      inUser = inUser || (i >= since[a] && contains(grown, anchor));
    }
    if (!inUser) continue;
    // A shape around a whole user item (a group's frame) is the plug-in's,
    // although its middle may fall on a control the group holds.
    bool framesItem = false;
    // A shape whose rect holds a user item and reaches at most 4 pixels past it frames that item,
    // and is kept even when its anchor falls on a control.
    for (const PfRect& a : userAreas) {
      PfRect grown = a;
      PfInsetRect(&grown, -4, -4);
      framesItem = framesItem || (!point && Inside(a, op->rect) && Inside(op->rect, grown));
    }
    bool byControl = false;
    // Any other op whose anchor lies in a visible control is left out, since the page draws that
    // control itself.
    for (const PfRect& c : controlAreas) byControl = byControl || (!framesItem && contains(c, anchor));
    if (!byControl) ops.push_back(OpJson(*op, o, assets));
  }
  json areas = json::array();
  for (const PfRect& a : userAreas) areas.push_back(RectJson(Offset(a, o)));
  j["userAreas"] = areas;
  // count includes every recorded op, also those left out above.
  j["drawn"] = count;
 // operations the window's recorder holds
  j["ops"] = ops;
  return j;
}

// Submenus are followed down to a depth of 6; the shortcut is sent only when it is a printable
// ASCII character other than a space, and each item is released once read.
json MenuJson(AVMenu menu, int depth) {
  json items = json::array();
  for (ASInt32 i = 0, n = AVMenuGetNumMenuItems(menu); i < n; ++i) {
    AVMenuItem item = AVMenuAcquireMenuItemByIndex(menu, i);
    char title[300];
    AVMenuItemGetTitle(item, title, sizeof title);
    json j = {{"name", ASAtomGetString(AVMenuItemGetName(item))},
              {"title", title},
              {"enabled", AVMenuItemIsEnabled(item) != 0},
              {"marked", AVMenuItemIsMarked(item) != 0}};
    char key = AVMenuItemGetShortcut(item);
    if (key > ' ' && key < 127) j["shortcut"] = std::string(1, key);
    if (AVMenu sub = AVMenuItemGetSubmenu(item); sub && depth < 6) j["items"] = MenuJson(sub, depth + 1);
    AVMenuItemRelease(item);
    items.push_back(j);
  }
  return items;
}

}  // namespace

// Windows are listed front to back, so z rises from 0 at the frontmost.
json ViewerWindowsJson(SViewerAssets& assets) {
  json windows = json::array();
  int z = 0;
  for (PfWindowRef w = PfFrontWindow(); w; w = PfGetNextWindow(w)) windows.push_back(WindowJson(w, z++, assets));
  return windows;
}

// Each menu is acquired by index, read with its items, then released.
json ViewerMenusJson() {
  json menus = json::array();
  AVMenubar bar = AVAppGetMenubar();
  for (ASInt32 i = 0, n = AVMenubarGetNumMenus(bar); i < n; ++i) {
    AVMenu menu = AVMenubarAcquireMenuByIndex(bar, i);
    char title[300];
    AVMenuGetTitle(menu, title, sizeof title);
    menus.push_back({{"name", ASAtomGetString(AVMenuGetName(menu))}, {"title", title}, {"items", MenuJson(menu, 0)}});
    AVMenuRelease(menu);
  }
  return menus;
}

// The callback gets only a void pointer, so the output array and the asset store travel together
// in SEnum; returning 1 goes on to the next button, and separators are skipped.
json ViewerToolbarJson(SViewerAssets& assets) {
  struct SEnum {
    json buttons = json::array();
    SViewerAssets* assets;
  } e{json::array(), &assets};
  AVToolBarEnumButtons(
      AVAppGetToolBar(),
      [](AVToolButton b, void* data) -> ASBool {
        json& out = static_cast<SEnum*>(data)->buttons;
        if (AVToolButtonIsSeparator(b)) return 1;
        const char* help = AVToolButtonGetHelpText(b);
        json j = {{"name", ASAtomGetString(AVToolButtonGetName(b))},
                  {"help", help ? help : ""},
                  {"enabled", AVToolButtonIsEnabled(b) != 0}};
        if (AVIcon icon = AVToolButtonGetIcon(b)) {
          std::string bytes;
          DURING
            bytes.resize((size_t)AVIconGetDataSize(icon));
            bytes.resize((size_t)AVIconCopyData(icon, bytes.data(), (ASInt32)bytes.size()));
            HANDLER
            bytes.clear();
          END_HANDLER
          const std::string url =
              ViewerImageUrl(*static_cast<SEnum*>(data)->assets, (const uint8_t*)bytes.data(), bytes.size());
          if (!url.empty()) j["icon"] = url;
        }
        out.push_back(j);
        return 1;
      },
      &e);
  return e.buttons;
}

namespace {

// Documents are numbered in the order the page first hears of them, and a
// number is never given twice: an address the page still holds for a closed
// document never names a new one that the allocator put at the same place.
std::map<AVDoc, uint64_t> gDocIds;
// The counter only rises, so the first document gets 1 and 0 is never given.
uint64_t gLastDocId = 0;
// The documents whose window the page placed: the others it places first.
std::set<AVDoc> gPlacedDocs;

// Registered for document close: the closed document loses its number and its placement, and the
// next document gets a new number, since the counter is not lowered.
void ForgetDocId(AVDoc doc, void*) {
  gDocIds.erase(doc);
  gPlacedDocs.erase(doc);
}

}  // namespace

// Both turning on and turning off empty the numbers and the placements.
void ViewerTrackDocIds(bool on) {
  if (on)
    AVAppRegisterNotification(AVDocDidCloseNSEL, nullptr, reinterpret_cast<void*>(ForgetDocId), nullptr);
  else
    AVAppUnregisterNotification(AVDocDidCloseNSEL, nullptr, reinterpret_cast<void*>(ForgetDocId), nullptr);
  gDocIds.clear();
  gPlacedDocs.clear();
}

// Width and height become right and bottom: x 10, y 20, width 300, height 400 gives right 310,
// bottom 420. The document is then marked as placed, so the state reports its frame.
void ViewerSetDocFrame(AVDoc doc, int32_t x, int32_t y, int32_t width, int32_t height) {
  const AVRect frame{x, y, x + width, y + height};
  AVWindowSetFrame(AVDocGetAVWindow(doc), &frame);
  gPlacedDocs.insert(doc);
}

// The first call for a document gives it the next number; later calls return the same number.
uint64_t ViewerDocId(AVDoc doc) {
  auto [it, added] = gDocIds.try_emplace(doc, 0);
  if (added) it->second = ++gLastDocId;
  return it->second;
}

// The search stops at the match by returning 0; documents it passes that had no number yet get one
// on the way.
AVDoc ViewerDocById(uint64_t id) {
  struct SFind {
    uint64_t id;
    AVDoc found;
  } find{id, nullptr};
  AVAppEnumDocs(
      [](AVDoc d, void* data) -> ASBool {
        auto* f = static_cast<SFind*>(data);
        if (ViewerDocId(d) == f->id) f->found = d;
        return f->found ? 0 : 1;
      },
      &find);
  return find.found;
}

// A document's revision is its Cos document's change count.
uint64_t ViewerDocRevision(AVDoc doc) { return CosDocGetChangeCount(PDDocGetCosDoc(AVDocGetPDDoc(doc))); }

json ViewerDocsJson() {
  json docs = json::array();
  // The pair carries the output array and the active document into the callback, which marks the
  // active one.
  std::pair<json*, AVDoc> into(&docs, AVAppGetActiveDoc());
  AVAppEnumDocs(
      [](AVDoc d, void* data) -> ASBool {
        auto* p = static_cast<std::pair<json*, AVDoc>*>(data);
        PDDoc pd = AVDocGetPDDoc(d);
        p->first->push_back({{"id", ViewerDocId(d)},
                             {"title", AVDocGetTitleUTF8(d)},
                             {"pages", PDDocGetNumPages(pd)},
                             {"page", AVPageViewGetPageNum(AVDocGetPageView(d))},
                             {"revision", ViewerDocRevision(d)},
                             {"needsSave", (PDDocGetFlags(pd) & PDDocNeedsSave) != 0},
                             {"active", d == p->second}});
        // Only windows the page placed report a frame, as [x, y, width, height].
        if (gPlacedDocs.count(d)) {
          AVRect f{};
          AVWindowGetFrame(AVDocGetAVWindow(d), &f);
          p->first->back()["frame"] = json::array({f.left, f.top, f.right - f.left, f.bottom - f.top});
        }
        return 1;
      },
      &into);
  return docs;
}

// Any visible alert or modal window counts; hidden ones are skipped.
bool ViewerModalUp() {
  for (PfWindowRef w = PfFrontWindow(); w; w = PfGetNextWindow(w)) {
    if (!PfIsWindowVisible(w)) continue;
    EPfWindowClass c = PfGetWindowClass(w);
    if (c == kPfAlertWindowClass || c == kPfMovableAlertWindowClass || c == kPfModalWindowClass ||
        c == kPfMovableModalWindowClass)
      return true;
  }
  return false;
}

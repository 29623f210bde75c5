/*
 * Holds the state and behaviour of controls: buttons, check boxes, radio buttons, pop-ups, tabs,
 * scroll bars, static text, user panes and data browsers. Every control is kept both in its
 * window's list and in one process-wide list, and each public call first checks the pointer
 * against the process-wide list, so a disposed or foreign pointer is ignored rather than used.
 * Every change to value, range, hilite, activity, visibility, bounds, title or data ends by
 * telling observers. Hit testing (PfFindControl), tracking (PfTrackControl) and drawing share the
 * same geometry helpers, PfPopupItemRect and PfTabRect, so what is drawn and what is clicked
 * agree.
 */
#include "platform/PfControl.h"

#include <algorithm>
#include <cstring>

#include "platform/PfDesktop.h"
#include "platform/PfInternal.h"

namespace {

// A linear search of the process-wide list; null, never-made and already-freed pointers all answer
// false.
bool Live(PfControlRef c) {
  if (!c) return false;
  auto& cs = PfG().controls;
  return std::find(cs.begin(), cs.end(), c) != cs.end();
}

void Changed(PfControlRef c) { PfNotify(kPfNoticeControlChanged, c->window, c); }

// Keeps value inside minimum..maximum, e.g. range 1..3 with value 5 gives 3. An inverted range
// such as 4..2 pins value to the minimum.
void Clamp(PfControlRef c) {
  if (c->maximum < c->minimum)
    c->value = c->minimum;
  else
    c->value = std::clamp(c->value, c->minimum, c->maximum);
}

bool IsPopup(PfControlRef c) { return c->procId == kPfPopupButtonProc; }

// The tag a control kind answers to.
bool Answers(PfControlRef c, PfFourCC tag) {
  switch (c->procId) {
    case kPfStaticTextProc:
      return tag == kPfControlStaticTextTextTag || tag == kPfControlStaticTextCFStringTag;
    case kPfBevelButtonProc:
      return tag == kPfControlBevelButtonKindTag || tag == kPfControlBevelButtonBehaviorTag;
    case kPfPopupButtonProc:
      return tag == kPfControlPopupButtonMenuTag || tag == kPfControlPopupButtonMenuIdTag;
    case kPfTabProc:
      return tag == kPfControlTabInfoTag;
    default:
      return false;
  }
}

// A pop-up's range follows its menu, which may gain or lose items after the control was made. If
// the menu grew from 3 to 5 items, setting value 5 without this step would clamp to the old
// maximum of 3. With no menu the stored maximum is left as it is.
void SyncPopupMaximum(PfControlRef c) {
  if (IsPopup(c) && c->menu) c->maximum = (int32_t)c->menu->items.size();
}

}  // namespace

// Returns null for a window that is not live. The arguments are stored first, and the
// kind-specific rules below then rewrite the range before Clamp fixes the value.
PfControlRef PfNewControl(PfWindowRef window, const PfRect& bounds, const char* titleUTF8, bool visible, int32_t value,
                          int32_t minimum, int32_t maximum, int16_t procId, PfRefCon refCon) {
  if (!PfIsLiveWindow(window)) return nullptr;
  PfControlRef c = new PfControlRec;
  c->window = window;
  c->procId = procId;
  c->bounds = bounds;
  c->visible = visible;
  c->title = PfCleanUTF8(titleUTF8);
  c->refCon = refCon;
  c->value = value;
  c->minimum = minimum;
  c->maximum = maximum;
  c->active = true;
  if (procId == kPfPopupButtonProc) {
    // The minimum names the menu; the range then runs over its items, 0 being none.
    c->menu = PfGetMenuHandle((int16_t)minimum);
    c->minimum = 0;
    c->maximum = c->menu ? (int32_t)c->menu->items.size() : 0;
  } else if (procId == kPfTabProc) {
    // For tabs, maximum is the tab count and the range runs 1..count, so maximum 4 makes four
    // zeroed tab records. A negative maximum makes none, and a count of 0 leaves an inverted
    // range, so Clamp pins the value to 1.
    c->minimum = 1;
    c->tabs.resize((size_t)std::max(0, maximum));
    for (SPfTabInfo& t : c->tabs) std::memset(&t, 0, sizeof t);
  } else if (procId == kPfCheckBoxProc || procId == kPfRadioButProc) {
    // Check boxes and radio buttons always get at least a 0..1 range, even when given maximum 0.
    c->minimum = 0;
    c->maximum = std::max(1, maximum);
  }
  Clamp(c);
  // The control joins both lists only after its fields are complete, so the first observer notice
  // sees a finished control.
  window->controls.push_back(c);
  PfG().controls.push_back(c);
  Changed(c);
  return c;
}

// Does no liveness check, so callers must pass a live control. The data browser's extra state is
// released first, then every back-pointer held by the window, its dialog items and its lists'
// scroll bars is cleared so none dangles once the record is deleted.
void PfControlFree(PfControlRef c) {
  PfGlobals& g = PfG();
  if (c->procId == kPfDataBrowserProc) PfBrowserFree(c);
  if (PfIsLiveWindow(c->window)) {
    auto& wc = c->window->controls;
    wc.erase(std::remove(wc.begin(), wc.end(), c), wc.end());
    if (PfDialogRef d = c->window->dialog) {
      for (PfDialogItemRec& item : d->items)
        if (item.control == c) item.control = nullptr;
    }
    for (PfListRef l : c->window->lists)
      if (l->vScroll == c) l->vScroll = nullptr;
  }
  g.controls.erase(std::remove(g.controls.begin(), g.controls.end(), c), g.controls.end());
  delete c;
}

void PfDisposeControl(PfControlRef control) {
  if (Live(control)) PfControlFree(control);
}

bool PfIsValidControl(PfControlRef control) { return Live(control); }
int32_t PfLiveControlCount() { return (int32_t)PfG().controls.size(); }
PfWindowRef PfGetControlOwner(PfControlRef control) { return Live(control) ? control->window : nullptr; }
int16_t PfGetControlProcId(PfControlRef control) { return Live(control) ? control->procId : -1; }

int32_t PfGetControlValue(PfControlRef control) { return Live(control) ? control->value : 0; }

// The pop-up range is synced before the new value is clamped, so values up to the menu's current
// item count are accepted.
void PfSetControlValue(PfControlRef control, int32_t value) {
  if (!Live(control)) return;
  SyncPopupMaximum(control);
  control->value = value;
  Clamp(control);
  Changed(control);
}

int32_t PfGetControlMinimum(PfControlRef control) { return Live(control) ? control->minimum : 0; }

void PfSetControlMinimum(PfControlRef control, int32_t minimum) {
  if (!Live(control)) return;
  control->minimum = minimum;
  Clamp(control);
  Changed(control);
}

int32_t PfGetControlMaximum(PfControlRef control) {
  if (!Live(control)) return 0;
  return control->maximum;
}

void PfSetControlMaximum(PfControlRef control, int32_t maximum) {
  if (!Live(control)) return;
  control->maximum = maximum;
  Clamp(control);
  Changed(control);
}

void PfHiliteControl(PfControlRef control, int16_t hilite) {
  if (!Live(control)) return;
  control->hilite = hilite;
  Changed(control);
}

int16_t PfGetControlHilite(PfControlRef control) { return Live(control) ? control->hilite : 0; }

void PfActivateControl(PfControlRef control, bool active) {
  if (Live(control) && control->active != active) {
    control->active = active;
    Changed(control);
  }
}

bool PfIsControlActive(PfControlRef control) { return Live(control) && control->active; }

// Nothing happens when the visibility is unchanged. Otherwise the control's area is invalidated so
// the window repaints where it appeared or vanished.
void PfSetControlVisibility(PfControlRef control, bool visible) {
  if (!Live(control) || control->visible == visible) return;
  control->visible = visible;
  PfInvalWindowRect(control->window, control->bounds);
  Changed(control);
}

void PfShowControl(PfControlRef control) { PfSetControlVisibility(control, true); }
void PfHideControl(PfControlRef control) { PfSetControlVisibility(control, false); }
bool PfIsControlVisible(PfControlRef control) { return Live(control) && control->visible; }

void PfGetControlBounds(PfControlRef control, PfRect* bounds) {
  if (bounds) *bounds = Live(control) ? control->bounds : PfSetRect(0, 0, 0, 0);
}

void PfSetControlBounds(PfControlRef control, const PfRect& bounds) {
  if (!Live(control)) return;
  control->bounds = bounds;
  Changed(control);
}

// h and v are the new absolute top-left, not a delta. For bounds starting at (10,20), moving to
// (30,25) offsets by (20,5) and keeps the size.
void PfMoveControl(PfControlRef control, int32_t h, int32_t v) {
  if (!Live(control)) return;
  PfRect r = control->bounds;
  PfOffsetRect(&r, h - r.left, v - r.top);
  PfSetControlBounds(control, r);
}

// Keeps the top-left and clamps negative sizes to 0, so the result is never an inverted rectangle.
void PfSizeControl(PfControlRef control, int32_t width, int32_t height) {
  if (!Live(control)) return;
  PfRect r = control->bounds;
  r.right = r.left + std::max(0, width);
  r.bottom = r.top + std::max(0, height);
  PfSetControlBounds(control, r);
}

PfErr PfSetControlTitleUTF8(PfControlRef control, const char* titleUTF8) {
  if (!Live(control)) return kPfErrParam;
  control->title = PfCleanUTF8(titleUTF8);
  Changed(control);
  return kPfNoErr;
}

// A dead control yields an empty string and 0. Otherwise the title is copied, cut to fit the
// buffer, by PfUTF8CopyCut, whose result is returned.
int32_t PfCopyControlTitleUTF8(PfControlRef control, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  if (!Live(control)) {
    buffer[0] = 0;
    return 0;
  }
  return (int32_t)PfUTF8CopyCut(buffer, (size_t)size, control->title.data(), control->title.size());
}

// The pointer refers into the control's own title string, so it is only good until the title
// changes or the control is freed. A dead control gives a static empty string.
const char* PfGetControlTitleUTF8(PfControlRef control) { return Live(control) ? control->title.c_str() : ""; }
PfRefCon PfGetControlReference(PfControlRef control) { return Live(control) ? control->refCon : 0; }
void PfSetControlReference(PfControlRef control, PfRefCon refCon) {
  if (Live(control)) control->refCon = refCon;
}

bool PfControlAnswersTag(PfControlRef control, PfFourCC tag) { return Live(control) && Answers(control, tag); }

// Checks run in order: live control, tag answered by this kind, then data present when size is
// nonzero. Each tag then demands its own exact size. Every successful set invalidates the
// control's area and notifies observers.
PfErr PfSetControlData(PfControlRef control, int16_t part, PfFourCC tag, size_t size, const void* data) {
  if (!Live(control)) return kPfErrParam;
  if (!Answers(control, tag)) return kPfErrDataNotSupported;
  if (size && !data) return kPfErrParam;
  if (tag == kPfControlStaticTextTextTag) {
    // Native text is UTF-8; bad bytes are replaced so that the text stays well-formed.
    control->text = PfCleanUTF8((const char*)data, size);
    control->textAsString = false;
  } else if (tag == kPfControlStaticTextCFStringTag) {
    // The data holds a string reference, not text; its UTF-8 is copied out at once, and a null
    // reference sets empty text.
    if (size != sizeof(PfStringRef)) return kPfErrParam;
    PfStringRef s;
    std::memcpy(&s, data, sizeof s);
    control->text = s ? PfStringGetUTF8(s) : "";
    control->textAsString = true;
  } else if (tag == kPfControlBevelButtonKindTag || tag == kPfControlBevelButtonBehaviorTag) {
    // One int16 is written into either the kind or the behaviour field, picked by the tag.
    if (size != sizeof(int16_t)) return kPfErrParam;
    int16_t v;
    std::memcpy(&v, data, sizeof v);
    (tag == kPfControlBevelButtonKindTag ? control->bevelKind : control->bevelBehavior) = v;
  } else if (tag == kPfControlPopupButtonMenuTag) {
    // The data holds a menu pointer. After it is stored the range is resynced to the menu's item
    // count and the value clamped to it.
    if (size != sizeof(PfMenuRef)) return kPfErrParam;
    std::memcpy(&control->menu, data, sizeof(PfMenuRef));
    SyncPopupMaximum(control);
    Clamp(control);
  } else if (tag == kPfControlPopupButtonMenuIdTag) {
    if (size != sizeof(int16_t)) return kPfErrParam;
    int16_t id;
    std::memcpy(&id, data, sizeof id);
    // When the id finds no menu, SyncPopupMaximum leaves the old maximum, and Clamp keeps the
    // value inside it.
    control->menu = PfGetMenuHandle(id);
    SyncPopupMaximum(control);
    Clamp(control);
  } else if (tag == kPfControlTabInfoTag) {
    // part is the 1-based tab number. A record of the wrong size is also reported as an invalid
    // part, not as a parameter error.
    if (size != sizeof(SPfTabInfo) || part < 1 || part > (int32_t)control->tabs.size()) return kPfErrInvalidPart;
    std::memcpy(&control->tabs[(size_t)part - 1], data, sizeof(SPfTabInfo));
  }
  PfInvalWindowRect(control->window, control->bounds);
  Changed(control);
  return kPfNoErr;
}

// Answers the byte count PfGetControlData would need. For text this is the byte length with no
// terminator. For tabs the part is range-checked here, which also guards the tab read in
// PfGetControlData.
PfErr PfGetControlDataSize(PfControlRef control, int16_t part, PfFourCC tag, size_t* size) {
  if (!Live(control) || !size) return kPfErrParam;
  if (!Answers(control, tag)) return kPfErrDataNotSupported;
  if (tag == kPfControlStaticTextTextTag)
    *size = control->text.size();
  else if (tag == kPfControlStaticTextCFStringTag)
    *size = sizeof(PfStringRef);
  else if (tag == kPfControlBevelButtonKindTag || tag == kPfControlBevelButtonBehaviorTag ||
           tag == kPfControlPopupButtonMenuIdTag)
    *size = sizeof(int16_t);
  else if (tag == kPfControlPopupButtonMenuTag)
    *size = sizeof(PfMenuRef);
  else if (tag == kPfControlTabInfoTag) {
    if (part < 1 || part > (int32_t)control->tabs.size()) return kPfErrInvalidPart;
    *size = sizeof(SPfTabInfo);
  }
  return kPfNoErr;
}

// The size query runs first and validates control, tag and part. actualSize always gets the full
// size, even when the text is then copied only in part, and a null buffer turns the call into a
// pure size query.
PfErr PfGetControlData(PfControlRef control, int16_t part, PfFourCC tag, size_t bufferSize, void* buffer,
                       size_t* actualSize) {
  size_t need = 0;
  PfErr err = PfGetControlDataSize(control, part, tag, &need);
  if (err) return err;
  if (actualSize) *actualSize = need;
  if (!buffer) return kPfNoErr;
  if (tag == kPfControlStaticTextTextTag) {
    // Text may be read partly.
    size_t n = std::min(bufferSize, need);
    if (n) std::memcpy(buffer, control->text.data(), n);
    return kPfNoErr;
  }
  // Every tag other than text needs a buffer of at least the full size, or nothing is written.
  if (bufferSize < need) return kPfErrParam;
  if (tag == kPfControlStaticTextCFStringTag) {
    // A new string is created from the text on each read; it is not the reference passed when the
    // text was set.
    PfStringRef s = PfStringCreateWithUTF8(control->text.c_str(), -1);
    std::memcpy(buffer, &s, sizeof s);
  } else if (tag == kPfControlBevelButtonKindTag || tag == kPfControlBevelButtonBehaviorTag) {
    int16_t v = tag == kPfControlBevelButtonKindTag ? control->bevelKind : control->bevelBehavior;
    std::memcpy(buffer, &v, sizeof v);
  } else if (tag == kPfControlPopupButtonMenuTag) {
    std::memcpy(buffer, &control->menu, sizeof(PfMenuRef));
  } else if (tag == kPfControlPopupButtonMenuIdTag) {
    // A pop-up with no menu reports id 0.
    int16_t id = control->menu ? control->menu->id : 0;
    std::memcpy(buffer, &id, sizeof id);
  } else if (tag == kPfControlTabInfoTag) {
    std::memcpy(buffer, &control->tabs[(size_t)part - 1], sizeof(SPfTabInfo));
  }
  return kPfNoErr;
}

PfMenuRef PfGetControlPopupMenu(PfControlRef control) {
  return Live(control) && IsPopup(control) ? control->menu : nullptr;
}

int16_t PfGetControlPopupMenuId(PfControlRef control) {
  PfMenuRef m = PfGetControlPopupMenu(control);
  return m ? m->id : 0;
}

bool PfPopupItemRect(PfControlRef control, int32_t item, PfRect* globalRect) {
  if (!Live(control) || !IsPopup(control) || !control->menu) return false;
  int32_t count = (int32_t)control->menu->items.size();
  if (item < 1 || item > count) return false;
  // The open menu puts the current item over the control, moved down or up
  // as a whole to stay below the menu bar and on the screen; one taller than
  // the screen starts under the menu bar.
  int32_t current = std::max(1, control->value);
  // Item rectangles stack from the current item, which sits on the control. With current item 2,
  // item 1 lies one item height above bounds.top and item 4 two heights below. The rectangle is
  // then moved into global coordinates.
  PfRect r = control->bounds;
  r.top = control->bounds.top + (item - current) * kPfPopupItemHeight;
  r.bottom = r.top + kPfPopupItemHeight;
  PfPoint tl = PfLocalToGlobal(control->window, PfPoint{r.left, r.top});
  PfOffsetRect(&r, tl.h - r.left, tl.v - r.top);
  const PfPoint at = PfLocalToGlobal(control->window, PfPoint{control->bounds.left, control->bounds.top});
  int32_t screen = PfScreenFromPoint(at);
  PfRect area;
  if (PfScreenGetAvailableBounds(screen < 0 ? 0 : screen, &area)) {
    // first is the global top of item 1 and height the whole menu. For 10 items of height H with
    // first at 700 on an area ending at 768, shift is 768 - (700 + 10H). The second test runs
    // after the first, so a menu taller than the area is pushed back to start at area.top. A point
    // on no screen falls back to screen 0.
    const int32_t first = at.v - (current - 1) * kPfPopupItemHeight, height = count * kPfPopupItemHeight;
    int32_t shift = 0;
    if (first + height > area.bottom) shift = area.bottom - (first + height);
    if (first + shift < area.top) shift = area.top - first;
    PfOffsetRect(&r, 0, shift);
  }
  *globalRect = r;
  return true;
}

// Tabs split the width equally with integer division. Width 300 and 4 tabs give 75 each, so tab 2
// spans left+75 to left+150. Each tab is kPfTabHeight tall from the control's top, and the
// remainder pixels of an uneven split go to no tab.
bool PfTabRect(PfControlRef control, int32_t tab, PfRect* localRect) {
  if (!Live(control) || control->procId != kPfTabProc) return false;
  int32_t count = (int32_t)control->tabs.size();
  if (tab < 1 || tab > count) return false;
  int32_t width = PfRectWidth(control->bounds) / count;
  PfRect r = control->bounds;
  r.left = control->bounds.left + (tab - 1) * width;
  r.right = r.left + width;
  r.bottom = r.top + kPfTabHeight;
  *localRect = r;
  return true;
}

// Walks the window's controls from last to first, so among overlapping controls the one added last
// wins. *control is set even for an inactive hit, whose part is then no part; hidden controls are
// skipped.
int16_t PfFindControl(PfPoint local, PfWindowRef window, PfControlRef* control) {
  if (control) *control = nullptr;
  if (!PfIsLiveWindow(window)) return kPfNoPart;
  for (auto it = window->controls.rbegin(); it != window->controls.rend(); ++it) {
    PfControlRef c = *it;
    if (!c->visible || !PfPtInRect(local, c->bounds)) continue;
    if (control) *control = c;
    if (c->hilite == kPfInactiveHilite) return kPfNoPart;
    switch (c->procId) {
      case kPfCheckBoxProc:
      case kPfRadioButProc:
        return kPfCheckBoxPart;
      case kPfPopupButtonProc:
        return kPfMenuPart;
      case kPfScrollBarProc:
        return kPfIndicatorPart;
      default:
        return kPfButtonPart;
    }
  }
  return kPfNoPart;
}

// The press point is where tracking began. The release point comes from a queued mouse-up when
// there is one; without one, the press point stands for the release.
int16_t PfTrackControl(PfControlRef control, PfPoint local) {
  if (!Live(control) || !control->visible || control->hilite == kPfInactiveHilite) return kPfNoPart;
  PfWindowRef w = control->window;
  PfPoint release = local;
  PfEvent up;
  if (PfTakeMouseUp(&up)) release = PfGlobalToLocal(w, up.where);
  switch (control->procId) {
    case kPfPopupButtonProc: {
      if (!control->menu) return kPfNoPart;
      // The release point is taken to global coordinates because PfPopupItemRect answers in global
      // terms. A disabled item under it selects nothing.
      PfPoint g = PfLocalToGlobal(w, release);
      int32_t count = (int32_t)control->menu->items.size();
      for (int32_t i = 1; i <= count; ++i) {
        PfRect r;
        if (PfPopupItemRect(control, i, &r) && PfPtInRect(g, r)) {
          if (!control->menu->items[(size_t)i - 1].enabled) return kPfNoPart;
          PfSetControlValue(control, i);
          return kPfMenuPart;
        }
      }
      return kPfNoPart;
    }
    case kPfTabProc: {
      for (int32_t i = 1; i <= (int32_t)control->tabs.size(); ++i) {
        PfRect r;
        // The same tab must hold both press and release, so dragging off a tab cancels. The
        // returned part is the tab number itself.
        if (PfTabRect(control, i, &r) && PfPtInRect(release, r) && PfPtInRect(local, r)) {
          PfSetControlValue(control, i);
          return (int16_t)i;
        }
      }
      return kPfNoPart;
    }
    case kPfScrollBarProc: {
      const PfRect& b = control->bounds;
      if (!PfPtInRect(release, b)) return kPfNoPart;
      int16_t part;
      int32_t step;
      // Zones are 16 pixels of arrow at each end and the rest split at mid-height into page areas.
      // For bounds 0..200: v 10 is up (-1), 190 is down (+1), 50 is page up (-10) and 150 is page
      // down (+10). PfSetControlValue clamps the result.
      if (release.v < b.top + 16) {
        part = kPfUpButtonPart;
        step = -1;
      } else if (release.v >= b.bottom - 16) {
        part = kPfDownButtonPart;
        step = 1;
      } else if (release.v < b.top + PfRectHeight(b) / 2) {
        part = kPfPageUpPart;
        step = -10;
      } else {
        part = kPfPageDownPart;
        step = 10;
      }
      PfSetControlValue(control, control->value + step);
      return part;
    }
    case kPfDataBrowserProc:
      // The browser works from the press point, not the release point.
      return PfBrowserTrack(control, local) ? kPfButtonPart : kPfNoPart;
    default:
      // Any other kind counts as clicked only when released inside its bounds; tracking never
      // changes a check box's value.
      if (!PfPtInRect(release, control->bounds)) return kPfNoPart;
      return (control->procId == kPfCheckBoxProc || control->procId == kPfRadioButProc) ? kPfCheckBoxPart
                                                                                        : kPfButtonPart;
  }
}

int32_t PfCountControls(PfWindowRef window) { return PfIsLiveWindow(window) ? (int32_t)window->controls.size() : 0; }

// index is 0-based, unlike tab and item numbers.
PfControlRef PfGetIndexedControl(PfWindowRef window, int32_t index) {
  if (!PfIsLiveWindow(window) || index < 0 || index >= (int32_t)window->controls.size()) return nullptr;
  return window->controls[(size_t)index];
}

// Draws into the control's window and restores the previous port afterwards, so drawing one
// control never changes the caller's port.
void PfDrawOneControl(PfControlRef control) {
  if (!Live(control) || !control->visible) return;
  PfWindowRef saved = PfGetPort();
  PfSetPort(control->window);
  const PfRect& b = control->bounds;
  PfFontInfo fi;
  PfFontGetInfo(kPfSystemFont, &fi);
  // Centres a text line vertically. For height 20, ascent 12 and descent 4, the baseline is top +
  // (20 + 12 - 4) / 2, which is top + 14.
  int32_t baseline = b.top + (PfRectHeight(b) + fi.ascent - fi.descent) / 2;
  switch (control->procId) {
    case kPfStaticTextProc:
      PfDrawTextUTF8(b.left, b.top + fi.ascent, control->text.c_str(), -1);
      break;
    case kPfCheckBoxProc:
    case kPfRadioButProc: {
      // A 12-pixel box whose inner part is painted when the value is nonzero; the title starts 16
      // pixels from the left edge.
      PfRect box = PfSetRect(b.left, b.top, b.left + 12, b.top + 12);
      PfFrameRect(box);
      if (control->value) {
        PfInsetRect(&box, 3, 3);
        PfPaintRect(box);
      }
      PfDrawTextUTF8(b.left + 16, baseline, control->title.c_str(), -1);
      break;
    }
    case kPfPopupButtonProc: {
      PfFrameRoundRect(b, 6, 6);
      const char* text = "";
      // Shows the current item's text, and nothing when the value is 0 or past the menu.
      if (control->menu && control->value >= 1 && control->value <= (int32_t)control->menu->items.size())
        text = control->menu->items[(size_t)control->value - 1].text.c_str();
      PfDrawTextUTF8(b.left + 8, baseline, text, -1);
      break;
    }
    case kPfTabProc:
      for (int32_t i = 1; i <= (int32_t)control->tabs.size(); ++i) {
        PfRect r;
        PfTabRect(control, i, &r);
        PfFrameRect(r);
        PfDrawTextUTF8(r.left + 6, r.top + fi.ascent + 4, control->tabs[(size_t)i - 1].nameUTF8, -1);
      }
      break;
    case kPfDataBrowserProc:
      PfBrowserDraw(control);
      break;
    case kPfUserPaneProc:
      break;
    default:
      // One bevel kind gets a rounded frame; every other button kind gets a square one.
      if (control->procId == kPfBevelButtonProc && control->bevelKind == 15)
        PfFrameRoundRect(b, 8, 8);
      else
        PfFrameRect(b);
      PfDrawTextUTF8(b.left + 8, baseline, control->title.c_str(), -1);
      // Pressed buttons and bevel buttons with a nonzero value are drawn inverted.
      if (control->hilite == kPfButtonPart || (control->procId == kPfBevelButtonProc && control->value))
        PfInvertRect(b, false);
      break;
  }
  PfSetPort(saved);
}

void PfDrawControls(PfWindowRef window) {
  if (!PfIsLiveWindow(window)) return;
  // Iterates over a copy, so the loop still holds valid positions if the window's list changes
  // while controls draw.
  std::vector<PfControlRef> cs = window->controls;
  for (PfControlRef c : cs) PfDrawOneControl(c);
}

// Null text removes the tag. Text that is not valid UTF-8 is refused rather than cleaned, unlike
// titles, and the side is stored only together with text.
PfErr PfSetControlHelpTagUTF8(PfControlRef control, const char* textUTF8, EPfHelpTagSide side) {
  if (!Live(control)) return kPfErrParam;
  if (!textUTF8) {
    control->hasHelpTag = false;
    control->helpTag.clear();
    return kPfNoErr;
  }
  if (!PfUTF8IsValid(textUTF8, std::strlen(textUTF8))) return kPfErrParam;
  control->helpTag = textUTF8;
  control->hasHelpTag = true;
  control->helpSide = side;
  return kPfNoErr;
}

// Null means no tag is set, which differs from a tag of empty text.
const char* PfGetControlHelpTagUTF8(PfControlRef control) {
  return Live(control) && control->hasHelpTag ? control->helpTag.c_str() : nullptr;
}

// Properties are keyed by the (creator, tag) pair; setting an existing key replaces its pointer.
PfErr PfSetControlPropertyPtr(PfControlRef control, PfFourCC creator, PfFourCC tag, void* pointer) {
  if (!Live(control)) return kPfErrParam;
  control->properties[{creator, tag}] = pointer;
  return kPfNoErr;
}

void* PfGetControlPropertyPtr(PfControlRef control, PfFourCC creator, PfFourCC tag) {
  if (!Live(control)) return nullptr;
  auto it = control->properties.find({creator, tag});
  return it == control->properties.end() ? nullptr : it->second;
}

PfErr PfRemoveControlProperty(PfControlRef control, PfFourCC creator, PfFourCC tag) {
  if (!Live(control)) return kPfErrParam;
  return control->properties.erase({creator, tag}) ? kPfNoErr : kPfErrPropertyNotFound;
}

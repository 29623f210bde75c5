/*
 * Keeps every window in PfG().windows, a front-to-back vector grouped by layer, and stores each
 * window's content rectangle in global coordinates, deriving the structure and title bar from the
 * procId's title-bar height. Nearly every public call first checks PfIsLiveWindow and does
 * nothing, or returns a neutral value or kPfErrParam, for a dead window. State changes send
 * PfNotify notices. Activation changes are posted with PfPostActivate. When the front visible
 * window is hidden or disposed, the next front visible window is activated if it was not already.
 */
#include "platform/PfWindow.h"

#include <algorithm>
#include <cstring>

#include "platform/PfDesktop.h"
#include "platform/PfInternal.h"
#include "platform/PfString.h"

namespace {

bool IsFloating(PfWindowRef w) { return w->windowClass == kPfFloatingWindowClass; }

// Layers front to back: modal windows, floating windows, the others.
int Layer(PfWindowRef w) {
  // Alert, movable alert, modal and movable modal classes (1 to 4) all share layer 0.
  if (w->windowClass <= kPfMovableModalWindowClass) return 0;
  return IsFloating(w) ? 1 : 2;
}

// Puts the window at the front of its layer.
void PlaceInFront(PfWindowRef window) {
  auto& ws = PfG().windows;
  // The window is erased first so it is never counted against itself. It is then inserted before
  // the first window of the same or a later layer. Example: for [modal, floating, doc A], a new
  // doc B passes layers 0 and 1 and lands just before doc A.
  ws.erase(std::remove(ws.begin(), ws.end(), window), ws.end());
  auto at = ws.begin();
  while (at != ws.end() && Layer(*at) < Layer(window)) ++at;
  ws.insert(at, window);
}

// Puts the window at the back of its layer.
void PlaceBehind(PfWindowRef window) {
  auto& ws = PfG().windows;
  ws.erase(std::remove(ws.begin(), ws.end(), window), ws.end());
  auto at = ws.begin();
  while (at != ws.end() && Layer(*at) <= Layer(window)) ++at;
  ws.insert(at, window);
}

int32_t TitleBar(int16_t procId) {
  // Only document, no-grow document and movable-modal kinds have a frame above the content; every
  // other procId gets 0.
  return (procId == kPfDocumentProc || procId == kPfNoGrowDocProc || procId == kPfMovableModalProc) ? kPfTitleBarHeight
                                                                                                      : 0;
}

void Changed(PfWindowRef w) { PfNotify(kPfNoticeWindowChanged, w); }

}  // namespace

PfWindowRef PfNewWindow(const PfRect& contentBounds, const char* titleUTF8, bool visible, int16_t procId,
                        bool inFront, bool goAway, PfRefCon refCon) {
  PfWindowRef w = new PfWindowRec;
  w->content = contentBounds;
  w->procId = procId;
  w->goAway = goAway;
  w->title = PfCleanUTF8(titleUTF8);
  w->visible = visible;
  // A visible new window starts invalid so it gets its first update; a hidden one is drawn when
  // shown.
  w->invalid = visible;
  w->refCon = refCon;
  // Only the movable-modal proc starts in a modal class. Every other proc, dialog procs included,
  // starts as a document window in layer 2 until PfSetWindowClass changes it.
  w->windowClass = procId == kPfMovableModalProc ? kPfMovableModalWindowClass : kPfDocumentWindowClass;
  w->pen.size = PfPoint{1, 1};
  w->clip = PfSetRect(-32767, -32767, 32767, 32767);
  // The new record is not yet in the list, so the erase inside these helpers finds nothing and
  // only the insert takes effect.
  if (inFront)
    PlaceInFront(w);
  else
    PlaceBehind(w);
  PfNotify(kPfNoticeWindowCreated, w);
  // A window is made active only when it is both visible and placed in front.
  if (visible && inFront) PfSelectWindow(w);
  return w;
}

bool PfIsValidWindow(PfWindowRef window) { return PfIsLiveWindow(window); }
int32_t PfWindowCount() { return (int32_t)PfG().windows.size(); }

void PfDisposeWindow(PfWindowRef window) {
  if (!PfIsLiveWindow(window)) return;
  PfGlobals& g = PfG();
  if (window->dialog) {
    // A dialog window goes with its dialog.
    PfDisposeDialog(window->dialog);
    return;
  }
  while (!window->lists.empty()) PfLDispose(window->lists.back());
  while (!window->controls.empty()) PfDisposeControl(window->controls.back());
  // Text-edit records of this window lose their window pointer so none refers to the deleted
  // record.
  for (PfTEHandle te : g.textEdits)
    if (te->window == window) te->window = nullptr;
  // Taken before the erase, because afterwards the front visible window would already be a
  // different one.
  bool wasFront = PfFrontVisibleWindow() == window;
  g.windows.erase(std::remove(g.windows.begin(), g.windows.end(), window), g.windows.end());
  if (g.port == window) g.port = nullptr;
  // The notice goes out while the record still exists; it is deleted right after.
  PfNotify(kPfNoticeWindowDisposed, window);
  delete window;
  if (wasFront) {
    PfWindowRef next = PfFrontVisibleWindow();
    if (next && !next->active) {
      next->active = true;
      PfPostActivate(next, true);
    }
  }
}

int16_t PfGetWindowProcId(PfWindowRef window) { return PfIsLiveWindow(window) ? window->procId : 0; }
bool PfWindowHasCloseBox(PfWindowRef window) { return PfIsLiveWindow(window) && window->goAway; }

EPfWindowClass PfGetWindowClass(PfWindowRef window) {
  return PfIsLiveWindow(window) ? window->windowClass : kPfDocumentWindowClass;
}

PfErr PfSetWindowClass(PfWindowRef window, EPfWindowClass windowClass) {
  if (!PfIsLiveWindow(window)) return kPfErrParam;
  // Accepts only classes 1 through 6.
  if (windowClass < kPfAlertWindowClass || windowClass > kPfDocumentWindowClass) return kPfErrParam;
  window->windowClass = windowClass;
  // The new class may belong to another layer, so the window is moved to the front of whichever
  // layer it now falls in.
  PlaceInFront(window);
  Changed(window);
  return kPfNoErr;
}

void PfShowWindow(PfWindowRef window) {
  if (!PfIsLiveWindow(window) || window->visible) return;
  window->visible = true;
  window->invalid = true;
  Changed(window);
}

void PfHideWindow(PfWindowRef window) {
  if (!PfIsLiveWindow(window) || !window->visible) return;
  // Read before visible is cleared, since a hidden window is skipped by PfFrontVisibleWindow.
  bool wasFront = PfFrontVisibleWindow() == window;
  window->visible = false;
  if (window->active) {
    window->active = false;
    PfPostActivate(window, false);
  }
  Changed(window);
  if (wasFront) {
    PfWindowRef next = PfFrontVisibleWindow();
    if (next && !next->active) {
      next->active = true;
      PfPostActivate(next, true);
    }
  }
}

bool PfIsWindowVisible(PfWindowRef window) { return PfIsLiveWindow(window) && window->visible; }

void PfBringToFront(PfWindowRef window) {
  if (!PfIsLiveWindow(window)) return;
  PlaceInFront(window);
  Changed(window);
}

void PfSelectWindow(PfWindowRef window) {
  if (!PfIsLiveWindow(window)) return;
  // Every other active window loses activation except floating ones, which stay active alongside
  // the selected window.
  for (PfWindowRef w : PfG().windows) {
    if (w != window && w->active && !IsFloating(w)) {
      w->active = false;
      PfPostActivate(w, false);
    }
  }
  PlaceInFront(window);
  if (!window->active) {
    window->active = true;
    PfPostActivate(window, true);
  }
  Changed(window);
}

PfWindowRef PfFrontWindow() { return PfG().windows.empty() ? nullptr : PfG().windows.front(); }

PfWindowRef PfFrontVisibleWindow() {
  for (PfWindowRef w : PfG().windows)
    if (w->visible) return w;
  return nullptr;
}

PfWindowRef PfGetNextWindow(PfWindowRef window) {
  auto& ws = PfG().windows;
  auto it = std::find(ws.begin(), ws.end(), window);
  // Null both for a window not in the list and for the last one; the ++it in the test advances to
  // the successor.
  if (it == ws.end() || ++it == ws.end()) return nullptr;
  return *it;
}

bool PfIsWindowActive(PfWindowRef window) { return PfIsLiveWindow(window) && window->active; }

void PfHiliteWindow(PfWindowRef window, bool active) {
  // Only the flag changes: no reordering and no activation event are posted, just a change notice.
  if (!PfIsLiveWindow(window) || window->active == active) return;
  window->active = active;
  Changed(window);
}

int32_t PfWindowTitleBarHeight(PfWindowRef window) { return PfIsLiveWindow(window) ? TitleBar(window->procId) : 0; }

PfErr PfGetWindowBounds(PfWindowRef window, EPfWindowRegion region, PfRect* bounds) {
  if (!PfIsLiveWindow(window) || !bounds) return kPfErrParam;
  PfRect r = window->content;
  int32_t bar = TitleBar(window->procId);
  switch (region) {
    // Example: content (top 50, bottom 300) with a 22-pixel bar gives structure top 28 and a title
    // bar running from 28 to 50. Kinds without a bar get an empty title-bar rectangle at the
    // content's top edge.
    case kPfWindowContentRgn:
      break;
    case kPfWindowStructureRgn:
      r.top -= bar;
      break;
    case kPfWindowTitleBarRgn:
      r.bottom = r.top;
      r.top -= bar;
      break;
    default:
      return kPfErrParam;
  }
  *bounds = r;
  return kPfNoErr;
}

PfErr PfSetWindowBounds(PfWindowRef window, EPfWindowRegion region, const PfRect& bounds) {
  if (!PfIsLiveWindow(window)) return kPfErrParam;
  PfRect r = bounds;
  // A structure rectangle becomes content by dropping the title bar: structure top 28 with a 22
  // bar stores content top 50.
  if (region == kPfWindowStructureRgn)
    r.top += TitleBar(window->procId);
  else if (region != kPfWindowContentRgn)
    return kPfErrParam;
  // Inverted rectangles are collapsed to zero width or height rather than rejected.
  if (r.bottom < r.top) r.bottom = r.top;
  if (r.right < r.left) r.right = r.left;
  window->content = r;
  window->invalid = true;
  Changed(window);
  return kPfNoErr;
}

void PfMoveWindow(PfWindowRef window, int32_t h, int32_t v) {
  if (!PfIsLiveWindow(window)) return;
  PfRect r = window->content;
  // Offsetting by the difference keeps the size and moves only the origin.
  PfOffsetRect(&r, h - r.left, v - r.top);
  PfSetWindowBounds(window, kPfWindowContentRgn, r);
}

void PfKeepWindowsOnDesktop() {
  const PfRect area = PfDesktopGrayBounds();
  for (PfWindowRef w = PfFrontWindow(); w; w = PfGetNextWindow(w)) {
    PfRect s;
    if (PfGetWindowBounds(w, kPfWindowStructureRgn, &s) != kPfNoErr) continue;
    // The structure's corner is pulled into the area. Example: area 0..1024, left 1000, width 300
    // gives min(1000, 724) = 724. A window wider than the area makes the bound fall below
    // area.left, so max keeps it at area.left.
    const int32_t left = std::max(area.left, std::min(s.left, area.right - (s.right - s.left)));
    const int32_t top = std::max(area.top, std::min(s.top, area.bottom - (s.bottom - s.top)));
    // The content moves by the same delta as the structure, so the title bar stays in place
    // relative to it.
    if (left != s.left || top != s.top) PfMoveWindow(w, w->content.left + left - s.left, w->content.top + top - s.top);
  }
}

void PfSizeWindow(PfWindowRef window, int32_t width, int32_t height) {
  if (!PfIsLiveWindow(window)) return;
  PfRect r = window->content;
  // Negative sizes become zero.
  r.right = r.left + std::max(0, width);
  r.bottom = r.top + std::max(0, height);
  PfSetWindowBounds(window, kPfWindowContentRgn, r);
}

PfErr PfSetWindowTitleUTF8(PfWindowRef window, const char* titleUTF8) {
  if (!PfIsLiveWindow(window)) return kPfErrParam;
  window->title = PfCleanUTF8(titleUTF8);
  Changed(window);
  return kPfNoErr;
}

int32_t PfCopyWindowTitleUTF8(PfWindowRef window, char* buffer, int32_t size) {
  // Without a usable buffer nothing is written; for a dead window the buffer is left as an empty
  // string.
  if (!buffer || size <= 0) return 0;
  if (!PfIsLiveWindow(window)) {
    buffer[0] = 0;
    return 0;
  }
  return (int32_t)PfUTF8CopyCut(buffer, (size_t)size, window->title.data(), window->title.size());
}

const char* PfGetWindowTitleUTF8(PfWindowRef window) { return PfIsLiveWindow(window) ? window->title.c_str() : ""; }

PfRefCon PfGetWRefCon(PfWindowRef window) { return PfIsLiveWindow(window) ? window->refCon : 0; }
void PfSetWRefCon(PfWindowRef window, PfRefCon refCon) {
  if (PfIsLiveWindow(window)) window->refCon = refCon;
}

PfErr PfSetWindowProperty(PfWindowRef window, PfFourCC creator, PfFourCC tag, size_t size, const void* data) {
  // A zero size with null data is allowed and stores an empty value. An existing property with the
  // same creator and tag is replaced.
  if (!PfIsLiveWindow(window) || (size && !data)) return kPfErrParam;
  const uint8_t* p = (const uint8_t*)data;
  window->properties[{creator, tag}] = std::vector<uint8_t>(p, p + size);
  return kPfNoErr;
}

PfErr PfGetWindowProperty(PfWindowRef window, PfFourCC creator, PfFourCC tag, size_t bufferSize, size_t* actualSize,
                          void* buffer) {
  if (!PfIsLiveWindow(window)) return kPfErrParam;
  auto it = window->properties.find({creator, tag});
  if (it == window->properties.end()) return kPfErrPropertyNotFound;
  // The size is reported before the buffer checks, so a call with a null buffer serves as a size
  // query.
  if (actualSize) *actualSize = it->second.size();
  if (!buffer) return kPfNoErr;
  if (bufferSize < it->second.size()) return kPfErrPropertyBufferTooSmall;
  // Skipped for empty values so memcpy never reads from an empty vector's data.
  if (!it->second.empty()) std::memcpy(buffer, it->second.data(), it->second.size());
  return kPfNoErr;
}

PfErr PfRemoveWindowProperty(PfWindowRef window, PfFourCC creator, PfFourCC tag) {
  if (!PfIsLiveWindow(window)) return kPfErrParam;
  return window->properties.erase({creator, tag}) ? kPfNoErr : kPfErrPropertyNotFound;
}

PfErr PfSetWindowPropertyPtr(PfWindowRef window, PfFourCC creator, PfFourCC tag, void* pointer) {
  // The pointer's own bytes are stored, not what it points to.
  return PfSetWindowProperty(window, creator, tag, sizeof pointer, &pointer);
}

void* PfGetWindowPropertyPtr(PfWindowRef window, PfFourCC creator, PfFourCC tag) {
  void* pointer = nullptr;
  size_t actual = 0;
  // The first call only asks the size, so a property of any other size gives null instead of a
  // partial copy.
  if (PfGetWindowProperty(window, creator, tag, 0, &actual, nullptr) != kPfNoErr || actual != sizeof pointer)
    return nullptr;
  PfGetWindowProperty(window, creator, tag, sizeof pointer, &actual, &pointer);
  return pointer;
}

EPfWindowPart PfFindWindow(PfPoint where, PfWindowRef* window) {
  if (window) *window = nullptr;
  // Points on the screen PfScreenFromPoint reports as 0 and above the menu bar height belong to
  // the menu bar, before any window is checked.
  if (PfScreenFromPoint(where) == 0 && where.v < PfMenuBarHeight()) return kPfInMenuBar;
  // Front to back, so the topmost visible window containing the point wins; hidden windows are
  // skipped.
  for (PfWindowRef w : PfG().windows) {
    if (!w->visible) continue;
    PfRect structure;
    PfGetWindowBounds(w, kPfWindowStructureRgn, &structure);
    if (!PfPtInRect(where, structure)) continue;
    if (window) *window = w;
    if (PfPtInRect(where, w->content)) return kPfInContent;
    // The close box sits at the title bar's left end.
    if (w->goAway && where.h < structure.left + 20) return kPfInGoAway;
    return kPfInDrag;
  }
  return kPfInDesk;
}

PfPoint PfGlobalToLocal(PfWindowRef window, PfPoint global) {
  if (!PfIsLiveWindow(window)) return global;
  return PfPoint{global.h - window->content.left, global.v - window->content.top};
}

PfPoint PfLocalToGlobal(PfWindowRef window, PfPoint local) {
  if (!PfIsLiveWindow(window)) return local;
  return PfPoint{local.h + window->content.left, local.v + window->content.top};
}

void PfInvalWindowRect(PfWindowRef window, const PfRect& localRect) {
  // The rectangle only decides whether anything is invalidated; the whole window is then marked.
  if (PfIsLiveWindow(window) && !PfEmptyRect(localRect)) window->invalid = true;
}

void PfInvalWindowAll(PfWindowRef window) {
  if (PfIsLiveWindow(window)) window->invalid = true;
}

void PfValidWindowAll(PfWindowRef window) {
  if (PfIsLiveWindow(window)) window->invalid = false;
}

bool PfWindowNeedsUpdate(PfWindowRef window) { return PfIsLiveWindow(window) && window->invalid; }

void PfDragWindow(PfWindowRef window, PfPoint start, const PfRect& limit) {
  if (!PfIsLiveWindow(window)) return;
  PfEvent up;
  // With no queued mouse-up the window stays where it is.
  if (!PfTakeMouseUp(&up)) return;
  int32_t dh = up.where.h - start.h, dv = up.where.v - start.v;
  if (!dh && !dv) return;
  PfRect r = window->content;
  PfOffsetRect(&r, dh, dv);
  // The whole window stays inside the limit where it fits; a larger one
  // keeps its title bar and top-left corner there.
  const int32_t bar = TitleBar(window->procId);
  // Example: limit (0, 20, 1024, 768), content width 300, height 200, bar 22, so height is 222. A
  // left of -50 clamps to 0. A content top of 10 puts the structure top at -12, which clamps to
  // 20, and adding 22 gives a content top of 42. When the window is larger than the limit, max
  // makes the upper bound equal the lower one.
  const int32_t width = r.right - r.left, height = r.bottom - r.top + bar;
  int32_t h = std::clamp(r.left, limit.left, std::max(limit.left, limit.right - width));
  int32_t v = std::clamp(r.top - bar, limit.top, std::max(limit.top, limit.bottom - height)) + bar;
  PfMoveWindow(window, h, v);
}

PfDialogRef PfGetDialogFromWindow(PfWindowRef window) { return PfIsLiveWindow(window) ? window->dialog : nullptr; }

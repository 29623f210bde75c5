// The page's messages on the plug-in's thread: one table says when each
// kind may run (where it is taken, as platform events, or only at the top
// level), and what a viewing tab may send.
#include <algorithm>
#include <chrono>
#include <string>

#include "host/AS.h"
#include "host/PD.h"
#include "viewer/ViewerSession.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// How long a press waits for its release before it goes on alone (a long
// press or a drag).
constexpr std::chrono::milliseconds kPressHold{300};

// Input that waits for the top level while a command runs, at most.
constexpr size_t kLaterKept = 256;

uint16_t Mods(const json& m) {
  const int bits = m.value("mods", 0);
  uint16_t mods = 0;
  if (bits & 1) mods |= kPfShiftKey;
  if (bits & 2) mods |= kPfCmdKey;
  if (bits & 4) mods |= kPfOptionKey;
  if (bits & 8) mods |= kPfControlKey;
  return mods;
}

}  // namespace

void ViewerRefuse(ViewerServer& server, int session, const std::string& why) {
  server.SendTo(session, json{{"kind", "refused"}, {"why", why}}.dump());
}

namespace {

// Posts the press that waits for its release; true when there was one.
bool PostHeldPress(SViewerSession& v) {
  if (!v.heldPress) return false;
  const json& m = v.heldPress->message;
  PfPostMouseDown({(int32_t)m["x"].get<int64_t>(), (int32_t)m["y"].get<int64_t>()}, Mods(m));
  v.heldPress.reset();
  return true;
}

// What a kind does where it is taken; true when it posted a platform event.
bool Hello(SViewerSession& v, SViewerInput&) {
  v.dirty = true;
  return false;
}

bool List(SViewerSession& v, SViewerInput& in) {
  ViewerSendListing(v, in);
  return false;
}

bool Choose(SViewerSession& v, SViewerInput& in) {
  ViewerChoose(v, in);
  return false;
}

bool Screen(SViewerSession& v, SViewerInput& in) {
  // The desktop is the driving tab's window: dialogs are placed on it,
  // and a window it no longer holds comes back in reach.
  const PfRect screen{0, 0, (int32_t)in.message["height"].get<int64_t>(), (int32_t)in.message["width"].get<int64_t>()};
  const PfRect now = PfDesktopBounds();
  if (now.right != screen.right || now.bottom != screen.bottom || now.left != 0 || now.top != 0) {
    PfDesktopSetScreens(&screen, 1);
    PfKeepWindowsOnDesktop();
    v.dirty = true;
  }
  return false;
}

bool Mouse(SViewerSession& v, SViewerInput& in) {
  bool posted = false;
  const bool down = in.message["type"] == "down";
  if (down && !in.message.contains("upX")) {
    posted |= PostHeldPress(v);
    v.heldPress = std::move(in);
    v.heldSince = Clock::now();
    return posted;
  }
  if (!down) posted |= PostHeldPress(v);
  PfPoint at{(int32_t)in.message["x"].get<int64_t>(), (int32_t)in.message["y"].get<int64_t>()};
  if (down)
    PfPostMouseDown(at, Mods(in.message));
  else
    PfPostMouseUp(at, Mods(in.message));
  // A click whose release is known already (a pop-up's choice) is queued
  // whole, so the control tracking the press finds its release.
  if (in.message["type"] == "down" && in.message.contains("upX") && in.message.contains("upY"))
    PfPostMouseUp({(int32_t)in.message["upX"].get<int64_t>(), (int32_t)in.message["upY"].get<int64_t>()},
                  Mods(in.message));
  return true;
}

bool Key(SViewerSession& v, SViewerInput& in) {
  PostHeldPress(v);  // a key typed after a press comes after it
  PfPostKeyDown((uint32_t)in.message["char"].get<int64_t>(), Mods(in.message));
  return true;
}

bool NeedDoc(SViewerSession& v, SViewerInput& in) {
  ViewerSendDoc(v.assets, in);
  return false;
}

// When a kind may run.
enum EWhen {
  kAnyWait,       // where it is taken: at the top level, in a wait or in a poll
  kAsEvents,      // posted into the platform queue where it is taken; refused while a chooser is up
  kUnlessPolled,  // where it is taken, but in a poll (which never waits) at the top level
  kTopLevel,      // at the top level (ViewerDoLater); in a wait, refused while a modal window or a chooser is up
  kTopLevelEver,  // at the top level, waiting there even while a modal window is up
};

// Every kind the plug-in's thread takes ("take" is the server's own), in one
// table: when it may run, whether a viewing tab may send it (a viewing tab
// reads the documents' bytes to show them; it changes nothing), and what it
// does where it is taken.
struct SKind {
  const char* kind;
  EWhen when;
  bool viewing;
  bool (*now)(SViewerSession& v, SViewerInput& in);
};
constexpr SKind kKinds[] = {
    {"hello", kAnyWait, true, Hello},
    {"list", kAnyWait, true, List},
    {"needDoc", kUnlessPolled, true, NeedDoc},
    {"choose", kAnyWait, false, Choose},
    {"screen", kAnyWait, false, Screen},
    {"mouse", kAsEvents, false, Mouse},
    {"key", kAsEvents, false, Key},
    {"quit", kTopLevelEver, false, nullptr},
    {"menu", kTopLevel, false, nullptr},
    {"tool", kTopLevel, false, nullptr},
    {"open", kTopLevel, false, nullptr},
    {"page", kTopLevel, false, nullptr},
    {"activate", kTopLevel, false, nullptr},
    {"frame", kTopLevel, false, nullptr},
    {"close", kTopLevel, false, nullptr},
    {"saveAs", kTopLevel, false, nullptr},
};

const SKind* KindOf(const std::string& kind) {
  for (const SKind& k : kKinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

}  // namespace

// Moves the page's input into the platform queue; true when it posted.
bool ViewerTakeInput(SViewerSession& v, EViewerWhere where, int waitMs) {
  bool posted = false;
  if (v.heldPress) waitMs = std::min(waitMs, 10);
  for (SViewerInput& in : v.server.TakeInput(waitMs)) {
    if (ViewerTerminated()) break;  // ending: what is left is not done
    const std::string kind = in.message["kind"];
    const SKind* k = KindOf(kind);
    if (!k) {
      ViewerRefuse(v.server, in.session, "unknown kind " + kind);
      continue;
    }
    if (!in.driver && !k->viewing) {
      ViewerRefuse(v.server, in.session, "another tab drives the windows; this one views them");
      continue;
    }
    switch (k->when) {
      case kAsEvents:
        if (v.chooser) {
          // The chooser is modal over every window, as on the desktop.
          ViewerRefuse(v.server, in.session, kind + ": a chooser is open");
          continue;
        }
        [[fallthrough]];
      case kAnyWait:
        posted |= k->now(v, in);
        continue;
      case kUnlessPolled:
        if (where == kViewerInPoll) break;
        posted |= k->now(v, in);
        continue;
      case kTopLevel:
        if (where != kViewerTopLevel && (ViewerModalUp() || v.chooser)) {
          // As on the desktop, the menu bar and the document windows take no
          // input while a modal window is up.
          ViewerRefuse(v.server, in.session, kind + ": a modal dialog is open");
          continue;
        }
        break;
      case kTopLevelEver:
        break;
    }
    if (v.later.size() >= kLaterKept) {
      // What waits for the top level is bounded as what waits in the server.
      ViewerRefuse(v.server, in.session, kind + ": too much waits for the command that runs to end");
    } else {
      // Chosen while a command ends (the page saw its last dialog close):
      // done once it has, as a desktop event queue would.
      v.later.push_back(std::move(in));
    }
  }
  if (v.heldPress && Clock::now() - v.heldSince >= kPressHold) posted |= PostHeldPress(v);
  return posted;
}

void ViewerDoLater(SViewerSession& v, const SViewerInput& in) {
  const json& m = in.message;
  const std::string kind = m["kind"];
  if (kind == "quit") {
    if (ViewerMayQuit(v)) v.quit = true;
    return;
  }
  if (ViewerModalUp()) return ViewerRefuse(v.server, in.session, kind + ": a modal dialog is open");
  if (kind == "menu") {
    // A name no item has is refused before it becomes an atom, which lives
    // for the run.
    const std::string name = m["item"];
    AVMenuItem item =
        ASAtomExistsForString(name.c_str()) ? AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), name.c_str()) : nullptr;
    if (!item) return ViewerRefuse(v.server, in.session, "menu: no item " + name);
    if (AVMenuItemIsEnabled(item))
      AVMenuItemExecute(item);
    else
      ViewerRefuse(v.server, in.session, "menu: " + name + " is disabled");
    AVMenuItemRelease(item);
  } else if (kind == "tool") {
    const std::string name = m["button"];
    AVToolButton b = ASAtomExistsForString(name.c_str())
                         ? AVToolBarGetButtonByName(AVAppGetToolBar(), ASAtomFromString(name.c_str()))
                         : nullptr;
    if (b && AVToolButtonIsEnabled(b))
      AVToolButtonExecute(b);
    else
      ViewerRefuse(v.server, in.session, "tool: no enabled button " + name);
  } else if (kind == "open") {
    ViewerOpenFile(ViewerPathFromPage(m["path"].get<std::string>()));
  } else {
    AVDoc doc = ViewerDocById(m["doc"].get<uint64_t>());
    if (!doc) return ViewerRefuse(v.server, in.session, kind + ": no such document");
    if (kind == "needDoc") {
      ViewerSendDoc(v.assets, in);
    } else if (kind == "page") {
      const ASInt32 pages = PDDocGetNumPages(AVDocGetPDDoc(doc));
      const int64_t page = m["page"].get<int64_t>();
      if (page >= pages) return ViewerRefuse(v.server, in.session, "page: no such page");
      AVPageViewGoTo(AVDocGetPageView(doc), (ASInt32)page);
      AVDocBringToFront(doc);
    } else if (kind == "activate") {
      AVDocBringToFront(doc);
    } else if (kind == "frame") {
      ViewerSetDocFrame(doc, (int32_t)m["x"].get<int64_t>(), (int32_t)m["y"].get<int64_t>(),
                        (int32_t)m["width"].get<int64_t>(), (int32_t)m["height"].get<int64_t>());
    } else if (kind == "close") {
      ViewerCloseAsked(v, doc);
    } else if (kind == "saveAs") {
      // Without a path: the person chooses where, in the page's chooser.
      const std::string path = ViewerPathFromPage(m["path"].get<std::string>());
      if (path.empty())
        ViewerSaveAsAsked(v, doc);
      else
        ViewerSaveAs(v, doc, path);
    }
  }
  v.dirty = true;
}

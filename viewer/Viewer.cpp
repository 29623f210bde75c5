#include "viewer/Viewer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "host/AS.h"
#include "host/ASNamedPath.h"
#include "host/AVAlert.h"
#include "host/PD.h"
#include "viewer/ViewerRunFiles.h"
#include "viewer/ViewerSession.h"

extern char** environ;

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// How long a press waits for its release before it goes on alone (a long
// press or a drag).
constexpr std::chrono::milliseconds kPressHold{300};

// Input that waits for the top level while a command runs, at most.
constexpr size_t kLaterKept = 256;
// The run's session, for the entry points below; each part gets it as a
// parameter or as its hook's data.
std::unique_ptr<SViewerSession> gSession;
// Set by the signal handlers, which get no data.
std::atomic<int> gInterrupts{0};
std::atomic<bool> gTerminated{false};

// The first Ctrl-C asks (ViewerRun); the second ends at once, whatever is
// up and whether a page is connected or not, leaving nothing of the run.
void OnInterrupt(int) {
  if (++gInterrupts >= 2) {
    ViewerRemoveRunFiles();
    _exit(130);
  }
  static const char kText[] = "\nkvhost: interrupted; Ctrl-C again ends at once\n";
  if (write(2, kText, sizeof kText - 1) < 0) return;
}

// SIGTERM (a service manager, timeout, a shutdown) asks nobody: kvhost ends
// as soon as its thread sees it, keeping unsaved work (EndOnTerminate). A
// second one changes nothing: the copies may be being written.
void OnTerminate(int) { gTerminated = true; }

void Observe(const SPfNotice* notice, void* data) {
  if (notice->kind == kPfNoticeEventPosted || notice->kind == kPfNoticeEventTaken) return;
  static_cast<SViewerSession*>(data)->dirty = true;
}

int FontSize(EPfFont font) {
  // DejaVu Sans: ascent + descent are 1.164 of the size.
  PfFontInfo i{};
  PfFontGetInfo(font, &i);
  return (int)std::lround((i.ascent + i.descent) / 1.164);
}

}  // namespace

void ViewerPublish(SViewerSession& v, EViewerWhere where, bool force) {
  const auto now = Clock::now();
  const auto gap = where == kViewerTopLevel ? std::chrono::milliseconds(0) : std::chrono::milliseconds(where == kViewerInPoll ? 100 : 15);
  if (!force && (!v.dirty || now - v.lastPublish < gap)) {
    if (where != kViewerTopLevel || now - v.lastPublish < std::chrono::milliseconds(250)) return;
  }
  // The menus' enabled states and the documents are read between commands
  // only: their procedures are the plug-in's.
  if (where == kViewerTopLevel) {
    v.menus = ViewerMenusJson();
    v.toolbar = ViewerToolbarJson(v.assets);
    v.docs = ViewerDocsJson();
    ViewerDropClosedDocs(v.assets);
  } else if (where == kViewerInSource) {
    v.docs = ViewerDocsJson();
    ViewerDropClosedDocs(v.assets);
  }
  PfRect desk = PfDesktopBounds();
  json state = {{"kind", "state"},
                {"product", v.options.product},
                {"desktop", {{"width", desk.right - desk.left}, {"height", desk.bottom - desk.top},
                             {"menuBar", PfMenuBarHeight()}}},
                {"fonts", {{"family", "DejaVu Sans"},
                           {"system", FontSize(kPfSystemFont)},
                           {"small", FontSize(kPfSmallSystemFont)},
                           {"emphasized", FontSize(kPfEmphasizedSystemFont)},
                           {"application", FontSize(kPfApplicationFont)}}},
                {"busy", where != kViewerTopLevel},
                {"modal", ViewerModalUp() || v.chooser.has_value()},
                {"chooser", ViewerChooserJson(v)},
                {"windows", ViewerWindowsJson(v.assets)},
                {"menus", v.menus},
                {"toolbar", v.toolbar},
                {"docs", v.docs}};
  if (!v.ending.empty()) state["ending"] = v.ending;
  v.dirty = false;
  v.lastPublish = now;
  std::string text = state.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text == v.lastSent) return;
  v.lastSent = text;
  state["seq"] = ++v.seq;
  v.server.Publish(state.dump(-1, ' ', false, json::error_handler_t::replace));
}

namespace {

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

}  // namespace

// Moves the page's input into the platform queue; true when it posted.
bool ViewerTakeInput(SViewerSession& v, EViewerWhere where, int waitMs) {
  bool posted = false;
  if (v.heldPress) waitMs = std::min(waitMs, 10);
  for (SViewerInput& in : v.server.TakeInput(waitMs)) {
    if (gTerminated) break;  // ending: what is left is not done
    const std::string kind = in.message["kind"];
    if (kind == "hello") {
      v.dirty = true;
      continue;
    }
    if (kind == "list") {
      ViewerSendListing(v, in);
      continue;
    }
    // A viewing tab reads the documents' bytes to show them; it changes nothing.
    if (!in.driver && kind != "needDoc") {
      ViewerRefuse(v.server, in.session, "another tab drives the windows; this one views them");
      continue;
    }
    if (kind == "choose") {
      ViewerChoose(v, in);
      continue;
    }
    if (kind == "screen") {
      // The desktop is the driving tab's window: dialogs are placed on it,
      // and a window it no longer holds comes back in reach.
      const PfRect screen{0, 0, (int32_t)in.message["height"].get<int64_t>(), (int32_t)in.message["width"].get<int64_t>()};
      const PfRect now = PfDesktopBounds();
      if (now.right != screen.right || now.bottom != screen.bottom || now.left != 0 || now.top != 0) {
        PfDesktopSetScreens(&screen, 1);
        PfKeepWindowsOnDesktop();
        v.dirty = true;
      }
      continue;
    }
    if (v.chooser && (kind == "mouse" || kind == "key")) {
      // The chooser is modal over every window, as on the desktop.
      ViewerRefuse(v.server, in.session, kind + ": a chooser is open");
      continue;
    }
    if (kind == "mouse") {
      const bool down = in.message["type"] == "down";
      if (down && !in.message.contains("upX")) {
        posted |= PostHeldPress(v);
        v.heldPress = std::move(in);
        v.heldSince = Clock::now();
        continue;
      }
      if (!down) posted |= PostHeldPress(v);
      PfPoint at{(int32_t)in.message["x"].get<int64_t>(), (int32_t)in.message["y"].get<int64_t>()};
      if (down) PfPostMouseDown(at, Mods(in.message));
      else PfPostMouseUp(at, Mods(in.message));
      // A click whose release is known already (a pop-up's choice) is queued
      // whole, so the control tracking the press finds its release.
      if (in.message["type"] == "down" && in.message.contains("upX") && in.message.contains("upY"))
        PfPostMouseUp({(int32_t)in.message["upX"].get<int64_t>(), (int32_t)in.message["upY"].get<int64_t>()},
                      Mods(in.message));
      posted = true;
    } else if (kind == "key") {
      posted |= PostHeldPress(v);  // a key typed after a press comes after it
      PfPostKeyDown((uint32_t)in.message["char"].get<int64_t>(), Mods(in.message));
      posted = true;
    } else if (kind == "needDoc" && where != kViewerInPoll) {
      ViewerSendDoc(v.assets, in);
    } else if (where != kViewerTopLevel && kind != "needDoc" && kind != "quit" && (ViewerModalUp() || v.chooser)) {
      // As on the desktop, the menu bar and the document windows take no
      // input while a modal window is up.
      ViewerRefuse(v.server, in.session, kind + ": a modal dialog is open");
    } else if (v.later.size() >= kLaterKept) {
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

namespace {

std::vector<AVWindow> OpenWindows() {
  std::vector<AVWindow> windows;
  AVAppEnumWindows(
      [](AVWindow w, void* data) -> ASBool {
        static_cast<std::vector<AVWindow>*>(data)->push_back(w);
        return 1;
      },
      &windows);
  return windows;
}

}  // namespace

// The host keeps a window's invalid area until someone draws it; on the
// desktop the event loop does, here the viewer's waits do (the page shows
// what the plug-in drew into its user items).
void ViewerDrawInvalidWindows() {
  for (AVWindow w : OpenWindows()) {
    const std::vector<AVWindow> now = OpenWindows();
    if (std::find(now.begin(), now.end(), w) == now.end()) continue;  // closed by an earlier drawing
    DURING
      AVWindowDrawNow(w);
    HANDLER
    END_HANDLER
  }
}

namespace {

bool Source(void* data) {
  SViewerSession& v = *static_cast<SViewerSession*>(data);
  if (gTerminated) ViewerEndOnTerminate(v);
  if (v.depth > 8) return false;
  ++v.depth;
  ViewerDrawInvalidWindows();
  ViewerPublish(v, kViewerInSource, false);
  const bool posted = ViewerTakeInput(v, kViewerInSource, 10);
  --v.depth;
  return posted;
}

void Poll(void* data) {
  SViewerSession& v = *static_cast<SViewerSession*>(data);
  if (v.depth > 8) return;
  ++v.depth;
  ViewerPublish(v, kViewerInPoll, false);
  ViewerTakeInput(v, kViewerInPoll, 0);
  --v.depth;
}

// A web page the plug-in opens goes to the driving tab, which opens it in a
// tab of its own.
PfErr PresentURL(const char* url, void* data) {
  SViewerSession& v = *static_cast<SViewerSession*>(data);
  const std::string u = url;
  if (u.rfind("https://", 0) != 0 && u.rfind("http://", 0) != 0) return kPfErrParam;
  v.server.SendTo(0, json{{"kind", "openUrl"}, {"url", u}}.dump(-1, ' ', false, json::error_handler_t::replace));
  return kPfNoErr;
}

void DoLater(SViewerSession& v, const SViewerInput& in) {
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
    AVMenuItem item = ASAtomExistsForString(name.c_str())
                          ? AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), name.c_str())
                          : nullptr;
    if (!item) return ViewerRefuse(v.server, in.session, "menu: no item " + name);
    if (AVMenuItemIsEnabled(item)) AVMenuItemExecute(item);
    else ViewerRefuse(v.server, in.session, "menu: " + name + " is disabled");
    AVMenuItemRelease(item);
  } else if (kind == "tool") {
    const std::string name = m["button"];
    AVToolButton b = ASAtomExistsForString(name.c_str())
                         ? AVToolBarGetButtonByName(AVAppGetToolBar(), ASAtomFromString(name.c_str()))
                         : nullptr;
    if (b && AVToolButtonIsEnabled(b)) AVToolButtonExecute(b);
    else ViewerRefuse(v.server, in.session, "tool: no enabled button " + name);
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
    } else if (kind == "close") {
      ViewerCloseAsked(v, doc);
    } else if (kind == "saveAs") {
      // Without a path: the person chooses where, in the page's chooser.
      const std::string path = ViewerPathFromPage(m["path"].get<std::string>());
      if (path.empty()) ViewerSaveAsAsked(v, doc);
      else ViewerSaveAs(v, doc, path);
    }
  }
  v.dirty = true;
}

// The browser is opened on a file only this user can read that forwards to
// the address: the address with its token on a command line would show in
// every user's process list.
std::string WriteOpenFile(const SViewerSession& v, const std::string& url) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && *runtime == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
      (st.st_mode & 077) == 0) {
    folder = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kvhost-XXXXXX";
    if (!mkdtemp(templ.data())) return "";
    folder = templ;
    ViewerSetRunFile(kViewerOpenFolder, templ);
  }
  const std::string file = folder + "/kvhost-" + std::to_string(getpid()) + "-open.html";
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  ViewerSetRunFile(kViewerOpenFile, file);
  const std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                           "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\">\n"
                           "<title>" + v.options.product + "</title></head>\n"
                           "<body><p><a href=\"" + url + "\">Open " + v.options.product + "</a></p></body></html>\n";
  const bool written = write(fd, html.data(), html.size()) == (ssize_t)html.size();
  close(fd);
  return written ? file : "";
}

void OpenBrowser(const SViewerSession& v, const std::string& url) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return;
  std::string file = WriteOpenFile(v, url);
  if (file.empty()) return;  // the printed address still opens it
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // kvhost ignores SIGPIPE; the opener starts with the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  char* argv[] = {program, file.data(), nullptr};
  pid_t pid = 0;
  posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

}  // namespace

bool ViewerStart(const SViewerOptions& options, std::string* error) {
  gSession = std::make_unique<SViewerSession>();
  SViewerSession& v = *gSession;
  v.assets.server = &v.server;
  v.options = options;
  if (v.options.startFolder.empty()) {
    std::error_code ec;
    v.options.startFolder = std::filesystem::current_path(ec).string();
  }
  const std::string web = options.webFolder;
  v.server.AddFolder(web);
  v.server.AddFile({"/pdfjs/pdf.js", options.pdfjsFolder + "/pdf.js", "text/javascript"});
  v.server.AddFile({"/pdfjs/pdf.worker.js", options.pdfjsFolder + "/pdf.worker.js", "text/javascript"});
  v.server.AddFile({"/fonts/DejaVuSans.ttf", options.fontFolder + "/DejaVuSans.ttf", "font/ttf"});
  v.server.AddFile({"/fonts/DejaVuSans-Bold.ttf", options.fontFolder + "/DejaVuSans-Bold.ttf", "font/ttf"});
  // Connections use descriptors; the limit this process may have is taken,
  // so that what the server keeps in reserve is large.
  if (getrlimit(RLIMIT_NOFILE, &v.filesBefore) == 0 && v.filesBefore.rlim_cur < v.filesBefore.rlim_max) {
    struct rlimit raised = v.filesBefore;
    raised.rlim_cur = raised.rlim_max;
    v.filesRaised = setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  if (!v.server.Start(options.port, ViewerMakeToken(), error)) {
    if (v.filesRaised) setrlimit(RLIMIT_NOFILE, &v.filesBefore);
    gSession.reset();
    return false;
  }
  {
    // The run's own folder for dropped PDFs, private to this user.
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "kvhost-XXXXXX").string();
    if (!ec && mkdtemp(folder.data())) {
      if (ViewerSetRunFile(kViewerUploadFolder, folder)) {
        v.uploadFolder = folder;
        v.server.SetUploadFolder(folder);
      } else {
        rmdir(folder.c_str());
      }
    }
  }
  v.observer = PfAddObserver(Observe, &v);
  PfSetEventSource(Source, &v);
  PfSetEventPoll(Poll, &v);
  PfSetURLPresenter(PresentURL, &v);
  PfSetRealTimeClock(true);
  PfSetModalStallTicks(0xFFFFFFFFu);
  AVAlertSetPresenter(ViewerPresentAlert, &v);
  AVAppSetOpenDialogPresenter(ViewerPresentOpenDialog, &v);
  PfChooseFolderSetPresenter(ViewerPresentFolderChooser, &v);
  ViewerInstallFileCommands(v, true);
  ViewerTrackDocIds(true);
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnTerminate;
  sigaction(SIGTERM, &sa, nullptr);
  ViewerRemoveRunFilesAtEveryEnd();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(v.server.Port()) + "/?token=" + v.server.Token();
  // What the run makes is there when the address is printed.
  if (options.openBrowser) OpenBrowser(v, url);
  std::printf("%s: open %s in a browser\n", options.product.c_str(), url.c_str());
  std::fflush(stdout);
  return true;
}

int ViewerRun() {
  SViewerSession& v = *gSession;
  uint32_t lastTick = PfTickCount();
  while (!v.quit) {
    if (gTerminated) {
      bool unsaved = false;
      for (AVDoc d : ViewerDocs()) unsaved = unsaved || ViewerUnsaved(d);
      if (!unsaved) break;  // an ordinary end
      ViewerEndOnTerminate(v);
    }
    if (gInterrupts > 0) {
      // Asked on the page (and on the terminal); a Cancel there makes the
      // next Ctrl-C ask again.
      if (ViewerMayQuit(v)) break;
      gInterrupts = 0;
    }
    ViewerDrawInvalidWindows();
    ViewerPublish(v, kViewerTopLevel, false);
    ViewerTakeInput(v, kViewerTopLevel, v.later.empty() && PfQueueLength() == 0 ? 20 : 0);
    while (!v.later.empty() && !v.quit && !gTerminated) {
      SViewerInput in = std::move(v.later.front());
      v.later.pop_front();
      DoLater(v, in);
    }
    PfEventDispatchProc dispatcher = nullptr;
    PfGetEventDispatcher(&dispatcher, nullptr);
    if (dispatcher) PfDispatchEvents(-1);
    else PfFlushEvents(kPfEveryEvent);  // no window takes events yet
    const uint32_t now = PfTickCount();
    if (now != lastTick) AVAppAdvanceTicks(now - lastTick);
    lastTick = now;
  }
  return 0;
}

void ViewerStop() {
  if (!gSession) return;
  SViewerSession& v = *gSession;
  PfRemoveObserver(v.observer);
  ViewerInstallFileCommands(v, false);
  ViewerTrackDocIds(false);
  PfSetEventSource(nullptr, nullptr);
  PfSetEventPoll(nullptr, nullptr);
  PfSetURLPresenter(nullptr, nullptr);
  AVAlertSetPresenter(nullptr, nullptr);
  AVAppSetOpenDialogPresenter(nullptr, nullptr);
  PfChooseFolderSetPresenter(nullptr, nullptr);
  PfSetRealTimeClock(false);
  v.server.Stop();
  ViewerRemoveRunFiles();
  if (v.filesRaised) setrlimit(RLIMIT_NOFILE, &v.filesBefore);
  gSession.reset();
}

bool ViewerInterrupted() { return gInterrupts > 0; }

bool ViewerTerminated() { return gTerminated; }

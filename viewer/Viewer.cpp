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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/AS.h"
#include "host/AVAlert.h"
#include "viewer/ViewerRunFiles.h"
#include "viewer/ViewerSession.h"

extern char** environ;

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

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
// as soon as its thread sees it, keeping unsaved work (ViewerEndOnTerminate). A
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
  const auto gap = where == kViewerTopLevel ? std::chrono::milliseconds(0)
                                            : std::chrono::milliseconds(where == kViewerInPoll ? 100 : 15);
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
  json state = {
      {"kind", "state"},
      {"product", v.options.product},
      {"desktop",
       {{"width", desk.right - desk.left}, {"height", desk.bottom - desk.top}, {"menuBar", PfMenuBarHeight()}}},
      {"fonts",
       {{"family", "DejaVu Sans"},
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
      ViewerDoLater(v, in);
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

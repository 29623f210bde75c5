// Process-wide state, observers, the desktop and system answers.
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/PfDesktop.h"
#include "platform/PfImage.h"
#include "platform/PfInternal.h"
#include "platform/PfSystem.h"

// All windows, controls, lists, menus and dialogs live in this one function-local object, created
// on first use.
PfGlobals& PfG() {
  static PfGlobals globals;
  return globals;
}

bool PfIsLiveWindow(PfWindowRef window) {
  if (!window) return false;
  const auto& w = PfG().windows;
  return std::find(w.begin(), w.end(), window) != w.end();
}

// Observers.
namespace {

// token identifies an entry for removal; proc is called with client on each notice.
struct ObserverEntry {
  int32_t token;
  PfObserverProc proc;
  void* client;
};

std::vector<ObserverEntry>& Observers() {
  static std::vector<ObserverEntry> observers;
  return observers;
}
// Tokens start at 1 and only grow, so 0 can mean failure and a removed token is never reused.
int32_t gNextObserverToken = 1;

}  // namespace

// A null proc is not registered and yields token 0.
int32_t PfAddObserver(PfObserverProc proc, void* client) {
  if (!proc) return 0;
  int32_t token = gNextObserverToken++;
  Observers().push_back(ObserverEntry{token, proc, client});
  return token;
}

// Removes every entry with the token; an unknown token changes nothing.
void PfRemoveObserver(int32_t token) {
  auto& o = Observers();
  o.erase(std::remove_if(o.begin(), o.end(), [token](const ObserverEntry& e) { return e.token == token; }), o.end());
}

void PfObserverReset() { Observers().clear(); }

void PfNotify(EPfNoticeKind kind, PfWindowRef window, PfControlRef control, const PfDrawOp* op, const PfEvent* event) {
  // The early return skips building the notice and copying the list when no one listens.
  if (Observers().empty()) return;
  SPfNotice notice{kind, window, control, op, event};
  // An observer may remove itself while being told.
  std::vector<ObserverEntry> copy = Observers();
  for (const ObserverEntry& e : copy) e.proc(&notice, e.client);
}

// Desktop.
namespace {

// bounds is the whole screen; available is the part windows may use, less the menu bar on screen
// 0.
struct Screen {
  PfRect bounds;
  PfRect available;
};

struct DesktopState {
  std::vector<Screen> screens;
  int32_t menuBar = 22;
};

// The first call seeds one 1024 by 768 screen whose available area starts below a 22-pixel menu
// bar, the same layout PfDesktopResetState restores.
DesktopState& D() {
  static DesktopState state;
  static bool made = false;
  if (!made) {
    made = true;
    Screen s{PfSetRect(0, 0, 1024, 768), PfSetRect(0, 22, 1024, 768)};
    state.screens.push_back(s);
  }
  return state;
}

// Only screen 0 carries the menu bar. With menuBar 30 and screen 0 at top 0, its available top
// becomes 30 and other screens keep their full bounds. This wipes any area set by
// PfScreenSetAvailableBounds.
void SetAvailableDefaults() {
  DesktopState& d = D();
  for (size_t i = 0; i < d.screens.size(); ++i) {
    d.screens[i].available = d.screens[i].bounds;
    if (i == 0) d.screens[i].available.top += d.menuBar;
  }
}

}  // namespace

void PfDesktopResetState() {
  DesktopState& d = D();
  d.screens.clear();
  d.menuBar = 22;
  d.screens.push_back(Screen{PfSetRect(0, 0, 1024, 768), PfSetRect(0, 22, 1024, 768)});
}

void PfDesktopReset() { PfDesktopResetState(); }

// Null or an empty count is ignored, leaving the current screens in place; otherwise screens are
// replaced and their available areas rebuilt from scratch.
void PfDesktopSetScreens(const PfRect* screens, int32_t count) {
  if (!screens || count < 1) return;
  DesktopState& d = D();
  d.screens.clear();
  for (int32_t i = 0; i < count; ++i) d.screens.push_back(Screen{screens[i], screens[i]});
  SetAvailableDefaults();
}

// Negative heights become 0, and available areas are recomputed, which drops custom ones.
void PfDesktopSetMenuBarHeight(int32_t height) {
  D().menuBar = std::max(0, height);
  SetAvailableDefaults();
}

void PfScreenSetAvailableBounds(int32_t screen, const PfRect& bounds) {
  DesktopState& d = D();
  if (screen >= 0 && screen < (int32_t)d.screens.size()) d.screens[(size_t)screen].available = bounds;
}

int32_t PfScreenCount() { return (int32_t)D().screens.size(); }

bool PfScreenGetBounds(int32_t screen, PfRect* bounds) {
  DesktopState& d = D();
  if (screen < 0 || screen >= (int32_t)d.screens.size()) return false;
  *bounds = d.screens[(size_t)screen].bounds;
  return true;
}

bool PfScreenGetAvailableBounds(int32_t screen, PfRect* bounds) {
  DesktopState& d = D();
  if (screen < 0 || screen >= (int32_t)d.screens.size()) return false;
  *bounds = d.screens[(size_t)screen].available;
  return true;
}

// Returns the first screen containing the point, so for overlapping screens the lower index wins,
// and -1 when the point is on none.
int32_t PfScreenFromPoint(PfPoint point) {
  DesktopState& d = D();
  for (size_t i = 0; i < d.screens.size(); ++i)
    if (PfPtInRect(point, d.screens[i].bounds)) return (int32_t)i;
  return -1;
}

int32_t PfMenuBarHeight() { return D().menuBar; }

PfRect PfDesktopBounds() {
  PfRect r = PfSetRect(0, 0, 0, 0);
  for (const Screen& s : D().screens) r = PfUnionRect(r, s.bounds);
  return r;
}

// Like PfDesktopBounds, but screen 0 loses its menu bar strip before the union.
PfRect PfDesktopGrayBounds() {
  PfRect r = PfSetRect(0, 0, 0, 0);
  DesktopState& d = D();
  for (size_t i = 0; i < d.screens.size(); ++i) {
    PfRect b = d.screens[i].bounds;
    if (i == 0) b.top += d.menuBar;
    r = PfUnionRect(r, b);
  }
  return r;
}

// System answers.
namespace {

struct SystemState {
  std::map<PfFourCC, int32_t> gestalt;
  int32_t beeps = 0;
  std::vector<std::string> urls;
  bool fixedNames = false;
};

// The first call fills the defaults through PfSystemReset, which itself calls S(). The busy flag
// in PfSystemReset stops that nested call when the reset came first, so each order ends with one
// full reset.
SystemState& S() {
  static SystemState state;
  static bool made = false;
  if (!made) {
    made = true;
    PfSystemReset();
  }
  return state;
}

}  // namespace

// Restores the default selector table and clears the beep count, launched URLs and the fixed-names
// switch.
void PfSystemReset() {
  static bool busy = false;
  if (busy) return;
  busy = true;
  SystemState& s = S();
  s.gestalt.clear();
  s.gestalt[PfMakeFourCC("menu")] = 0x2;
  s.gestalt[PfMakeFourCC("sysv")] = 0x1049;
  s.gestalt[PfMakeFourCC("sys1")] = 10;
  s.gestalt[PfMakeFourCC("sys2")] = 4;
  s.gestalt[PfMakeFourCC("sys3")] = 9;
  s.beeps = 0;
  s.urls.clear();
  s.fixedNames = false;
  busy = false;
}

// The names are asked for once a process: the engine stamps them on every
// placed page, and a password-database lookup per page made large jobs slow.
const char* PfComputerName() {
  // While fixed names are on this answers an empty name, without ever asking the system.
  if (S().fixedNames) return "";
  static const std::string host = [] {
    char text[256] = {};
    // One byte is held back so the name always ends with a terminator; a failure or an empty name
    // gives "?".
    if (::gethostname(text, sizeof text - 1) != 0 || !text[0]) return std::string("?");
    return std::string(text);
  }();
  return host.c_str();
}

const char* PfUserName() {
  if (S().fixedNames) return "";
  static const std::string user = [] {
    const passwd* pw = ::getpwuid(::getuid());
    // The password database is asked first, then the USER variable, and "?" when both are empty.
    const char* name = pw && pw->pw_name && *pw->pw_name ? pw->pw_name : std::getenv("USER");
    return std::string(name && *name ? name : "?");
  }();
  return user.c_str();
}

void PfSetFixedNames(bool fixed) { S().fixedNames = fixed; }
bool PfFixedNames() { return S().fixedNames; }

// A response pointer may be null to test only whether the selector exists.
PfErr PfGestalt(PfFourCC selector, int32_t* response) {
  SystemState& s = S();
  auto it = s.gestalt.find(selector);
  if (it == s.gestalt.end()) return -5551;  // unknown selector
  if (response) *response = it->second;
  return kPfNoErr;
}

// present false deletes the selector, so PfGestalt then reports it unknown.
void PfGestaltSet(PfFourCC selector, int32_t value, bool present) {
  if (present)
    S().gestalt[selector] = value;
  else
    S().gestalt.erase(selector);
}

// A fixed table of metric numbers; any other metric is a parameter error and leaves *value alone.
PfErr PfGetThemeMetric(int32_t metric, int32_t* value) {
  static const std::map<int32_t, int32_t> metrics = {{0, 15}, {2, 18}, {3, 18}, {4, 3},
                                                     {5, 3},  {19, 20}, {50, 16}, {52, 16}};
  auto it = metrics.find(metric);
  if (it == metrics.end()) return kPfErrParam;
  if (value) *value = it->second;
  return kPfNoErr;
}

// Only counts beeps for PfBeepCount; no sound is made here.
void PfSysBeep() { ++S().beeps; }
int32_t PfBeepCount() { return S().beeps; }

namespace {
PfURLPresenterProc gURLPresenter = nullptr;
void* gURLPresenterClient = nullptr;
}  // namespace

void PfSetURLPresenter(PfURLPresenterProc proc, void* client) {
  gURLPresenter = proc;
  gURLPresenterClient = client;
}

// Null or empty URLs are refused. Every other URL is recorded before the presenter runs, so it
// stays listed even when the presenter fails. Without a presenter the launch reports success.
PfErr PfLaunchURLUTF8(const char* url) {
  if (!url || !*url) return kPfErrParam;
  S().urls.push_back(url);
  return gURLPresenter ? gURLPresenter(url, gURLPresenterClient) : kPfNoErr;
}

// Computed once per process and cached; "?" when uname fails.
const char* PfSystemDescription() {
  static const std::string text = [] {
    struct utsname u;
    if (uname(&u) != 0 || !*u.sysname) return std::string("?");
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
  }();
  return text.c_str();
}
int32_t PfLaunchedURLCount() { return (int32_t)S().urls.size(); }
const char* PfLaunchedURL(int32_t index) {
  SystemState& s = S();
  if (index < 0 || index >= (int32_t)s.urls.size()) return nullptr;
  return s.urls[(size_t)index].c_str();
}

// Each loop disposes the list's last element until the list is empty, so every dispose call must
// remove its element from that list or the loop never ends. Later loops clean up whatever earlier
// disposals left.
void PfResetAll() {
  PfGlobals& g = PfG();
  // Dialogs first: they own windows, controls and text edits.
  while (!g.dialogs.empty()) PfDisposeDialog(g.dialogs.back());
  while (!g.windows.empty()) PfDisposeWindow(g.windows.back());
  while (!g.lists.empty()) PfLDispose(g.lists.back());
  while (!g.controls.empty()) PfDisposeControl(g.controls.back());
  while (!g.textEdits.empty()) PfTEDispose(g.textEdits.back());
  while (!g.menus.empty()) PfDisposeMenu(g.menus.back());
  g.menuList.clear();
  g.port = nullptr;
  PfEventReset();
  PfDesktopResetState();
  PfSystemReset();
  PfTEResetScrap();
  PfResourceReset();
  PfModalReset();
  PfChooseFolderReset();
  PfDriverReset();
}

// kvhost: the host program. It loads the plug-in as the host application
// would, opens the PDFs named on its command line, performs the steps its
// options name in order, and unloads. Alerts and progress go to the terminal.
//
// main only wires the parts, each in a file of its own: the command line
// read into a job (KvhostArgv, with the options' table in KvhostOptions),
// the checks before the first step (KvhostChecks), running the steps
// (KvhostRun) and saving (KvhostSave).
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/KvhostArgv.h"
#include "app/KvhostChecks.h"
#include "app/KvhostJob.h"
#include "app/KvhostRun.h"
#include "app/KvhostSave.h"
#include "host/AS.h"
#include "host/AV.h"
#include "host/HostTables.h"
#include "host/PD.h"
#include "host/PIHandshake.h"
#include "platform/Pf.h"
#include "viewer/Viewer.h"

int main(int argc, char** argv) {
  // A closed standard output or error (kvhost ... | head -1) is no reason to
  // end and lose the work: a write there fails, and kvhost goes on.
  signal(SIGPIPE, SIG_IGN);
  SKvhostJob o;
  if (!KvhostParseArgv(argc, argv, &o)) return 2;
  if (!o.prefs.empty() && !KvhostPrefsFolderOk(o.prefs)) return 2;
  // An input that is not there, or is a folder, is a mistake in the line,
  // found before the plug-in is loaded and so before anything is made.
  for (const std::string& f : o.files)
    if (KvhostSayNotAFile(f)) return 2;
  if (!o.prefs.empty()) ASHostSetPreferencesFolder(o.prefs.c_str());
  const SKvhostPrefsBefore prefsBefore = KvhostPrefsBefore();
  ASHostVersionSet((ASInt16)o.major, (ASInt16)o.minor);
  HostRegisterFunctionTables();
  PDSetDeterministicIDs(o.staticId ? 1 : 0);
  if (o.staticId) {
    // The same job saves the same bytes: fixed IDs, fixed time stamps, and no
    // computer or user names on the placed pages.
    ASInt64 seconds = 0;
    if (!KvhostStaticTime(&seconds)) return 2;
    ASHostSetFixedTime(1, seconds);
    PfSetFixedNames(true);
  }
  AVAppSetProgressQuiet(o.quiet ? 1 : 0);
  std::string plugin = o.plugin.empty() ? KvhostExeFolder() + "/plugins/kv3" : o.plugin;

  char error[600];
  PILoadedPlugIn* loaded = PILoadPlugIn(plugin.c_str(), error, sizeof error);
  if (!loaded) {
    if (o.version) std::printf("kvhost %s, plug-in not loaded\n", KV_VERSION);
    std::fprintf(stderr, "kvhost: %s\n", error);
    if (std::strstr(error, "this host reports version"))
      std::fprintf(stderr, "kvhost: --host-version N.M sets the version kvhost reports (9.0 when not given)\n");
    return 1;
  }
  if (o.version) {
    KvhostSayVersion();
    std::fflush(stdout);
    PIUnloadPlugIn(loaded);
    AVAppShutdown();
    return 0;
  }
  bool usage = false;
  if (!KvhostPrecheck(o, &usage)) {
    PIUnloadPlugIn(loaded);
    AVAppShutdown();
    KvhostRemoveWhatRunMade(prefsBefore);
    return usage ? 2 : 1;
  }
  KvhostNoteInputsNotRead(o);
  bool ok = true;
  SKvhostRun run;
  for (const std::string& f : o.files) {
    PDDoc doc = KvhostOpenDoc(f);
    if (!doc) {
      ok = false;
      break;
    }
    run.files[AVDocOpenFromPDDoc(doc, nullptr)] = f;
  }
  run.initial = KvhostOpenViews();
  if (ok) ok = KvhostPerform(o, &run, &usage);
  AVAppEndStatusLine();
  if (ok && o.ui) {
    SViewerOptions ui;
    ui.port = (uint16_t)o.uiPort;
    ui.webFolder = KvhostExeFolder() + "/viewer-web";
    std::string why;
    if (!ViewerStart(ui, &why)) {
      std::fprintf(stderr, "kvhost: --ui: %s\n", why.c_str());
      ok = false;
    } else {
      ViewerRun();
      ViewerStop();
      std::fflush(stdout);
      PIUnloadPlugIn(loaded);
      AVAppShutdown();
      return 0;
    }
  }
  // A preview saved nothing on purpose: what earlier steps made goes unsaid.
  if (ok && o.preview.empty()) ok = KvhostSayUnsaved(o, run);
  if (ok && o.preview.empty()) KvhostSaySaved(o, run);
  std::fflush(stdout);
  PIUnloadPlugIn(loaded);
  // A run refused before any step ran leaves no preferences it made.
  if (!ok && !run.ranCommands) KvhostRemoveWhatRunMade(prefsBefore);
  const int status = ok ? 0 : usage ? 2 : 1;
#ifdef KV_FULL_TEARDOWN
  AVAppShutdown();
  return status;
#else
  // Everything is saved and the plug-in has had its say: the documents die
  // with the process instead of being freed object by object, which costs a
  // tenth of a large run. The sanitizer build frees them to find leaks.
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}

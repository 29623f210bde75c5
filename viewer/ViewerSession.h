// The viewer's run on the plug-in's thread: what its parts share. ViewerStart
// makes the one session; every hook it registers with the platform and the
// host gets the session as its data, and each part takes it as a parameter.
// Only the signal handlers keep process-wide flags (ViewerInterrupted,
// ViewerTerminated): a handler gets no data.
//
// The parts, each in a file of its own:
//  - Viewer.cpp: the wiring (start, the top-level loop, the event source and
//    poll, publishing the state, the signals, opening the browser);
//  - ViewerInput.cpp: the page's messages, with the table of when each kind
//    may run;
//  - ViewerAssets.cpp: what the page fetches by address (documents' bytes,
//    previews' one-page PDFs, images);
//  - ViewerChoosers.cpp: the choosers the page shows for the plug-in's
//    dialogs and Save As, and the folder listings they read;
//  - ViewerDocCommands.cpp: opening, saving, closing and quitting, and the
//    host's File items and tool buttons that do them;
//  - ViewerAlerts.cpp: alerts as platform windows;
//  - ViewerState.cpp: the state the page draws.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/AV.h"
#include "host/AVAlert.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerInternal.h"
#include "viewer/ViewerServer.h"

// Where the plug-in's thread meets the page: the top-level loop, a wait that
// found the platform's queue empty (the event source), or a read that never
// waits (the event poll).
enum EViewerWhere { kViewerTopLevel, kViewerInSource, kViewerInPoll };

// What the page fetches from the server by address, made on the plug-in's
// thread: the preview controls' objects as one-page PDFs under /obj/ (by
// object and document revision, oldest first in pdfObjectOrder), images
// under /img/ (icons, pictures) and the documents' bytes under /doc/.
struct SViewerAssets {
  ViewerServer* server = nullptr;
  std::map<std::string, nlohmann::json> pdfObjects;
  std::deque<std::string> pdfObjectOrder;
  uint64_t pdfObjectSerial = 0;
  // Images by address, and the addresses of dialog items' resources by
  // resource id.
  std::set<std::string> images;
  std::map<int32_t, std::string> resourceImages;
  // The documents' bytes, by document: the paths written, newest last (the
  // one before stays for a fetch under way).
  std::map<uint64_t, std::deque<std::string>> docBlobs;
};

// The chooser a plug-in dialog asked for (the host's open-file dialog or the
// platform's folder chooser) or Save As, shown by the page while a modal wait
// on this thread runs; its answer comes as a "choose" message.
struct SViewerChooser {
  uint64_t id = 0;
  bool folder = false;
  bool save = false;  // a file to write: a name in a folder, asked before it replaces one
  std::string title, button, dir, select, filter, error;
  std::string confirm;     // the existing file an answer with replace replaces
  AVDoc saving = nullptr;  // the document a save chooser saves: its own file it may replace
  uint64_t asks = 0;       // how often it was asked about, so that each asking shows
  bool answered = false;
  std::string chosen;  // empty: cancelled
};

struct SViewerSession {
  SViewerOptions options;
  ViewerServer server;
  SViewerAssets assets;
  int32_t observer = 0;
  bool dirty = true;  // the state changed since it was last published
  std::chrono::steady_clock::time_point lastPublish{};
  std::string lastSent;
  uint64_t seq = 0;
  nlohmann::json menus = nlohmann::json::array(), toolbar = nlohmann::json::array(), docs = nlohmann::json::array();
  std::deque<SViewerInput> later;  // what only the top level does
  bool quit = false;
  int depth = 0;
  // Where a SIGTERM's end kept the unsaved documents, for the page's last
  // state.
  std::string ending;
  // A press waits here for its release, briefly, so that a click reaches the
  // queue whole: a control that looks for the release the moment it takes the
  // press (the status box's Cancel, polled mid-run) then finds it.
  std::optional<SViewerInput> heldPress;
  std::chrono::steady_clock::time_point heldSince{};
  std::optional<SViewerChooser> chooser;
  uint64_t chooserSerial = 0;
  std::string lastFolder;  // where the last chosen file or folder lay
  struct rlimit filesBefore {};
  bool filesRaised = false;
  std::string uploadFolder;  // the run's own: dropped PDFs are written here, removed at the end
};

// A refusal the page is told of (ViewerInput.cpp).
void ViewerRefuse(ViewerServer& server, int session, const std::string& why);

// ViewerAssets.cpp (and ViewerInternal.h: previews and images).
// Answers a "needDoc" with the address of the document's bytes at its
// revision now ("docReady"), written once per revision.
void ViewerSendDoc(SViewerAssets& assets, const SViewerInput& in);
// The bytes of closed documents go with them.
void ViewerDropClosedDocs(SViewerAssets& assets);

// ViewerAlerts.cpp.
// The host's alert presenter (data: the session): the alert as a platform
// window, in a modal loop until one of its buttons is pressed.
ASInt32 ViewerPresentAlert(const AVAlertRecord* alert, void* data);
// An error alert with an OK button.
void ViewerNote(const std::string& text);
// A path as an alert names it: a long one keeps its start and its file name,
// so the reason after it still fits.
std::string ViewerShortPath(const std::string& path);

// Viewer.cpp: the wiring.
// Publishes the state when it changed (at most every few milliseconds in a
// wait or a poll), or at once with force.
void ViewerPublish(SViewerSession& v, EViewerWhere where, bool force);
// Draws what the host keeps invalid in its windows, as a desktop's event
// loop would.
void ViewerDrawInvalidWindows();
// Set by the signal handlers: a Ctrl-C came (and was not answered with a
// Cancel), or SIGTERM.
bool ViewerInterrupted();
bool ViewerTerminated();

// ViewerInput.cpp.
// Moves the page's input into the platform queue or does it, by the table
// of when each kind may run; true when it posted an event.
bool ViewerTakeInput(SViewerSession& v, EViewerWhere where, int waitMs);
// Does at the top level what waited for it (a menu item, a tool button,
// opening, saving, closing, quitting, the current page).
void ViewerDoLater(SViewerSession& v, const SViewerInput& in);

// ViewerChoosers.cpp.
// The chooser asked for, as the state names it (null when none is).
nlohmann::json ViewerChooserJson(const SViewerSession& v);
// Answers a "list" with the folder's subfolders and PDF files.
void ViewerSendListing(SViewerSession& v, const SViewerInput& in);
// The page's answer to the chooser asked ("choose").
void ViewerChoose(SViewerSession& v, const SViewerInput& in);
// A path from the page, read as the command line reads a file; false with
// why (the path, then the reason) when it is not one.
bool ViewerReadablePDF(const std::string& path, std::string* why);
// Where a chooser starts: the initial path's folder (selecting the file),
// else the folder last chosen in, else where kvhost started.
void ViewerChooserStart(const SViewerSession& v, SViewerChooser& c, const std::string& initial);
// Shows the chooser and waits on this thread for the answer, keeping the
// page live; false when cancelled.
bool ViewerRunChooser(SViewerSession& v, SViewerChooser c, std::string* chosen);
// The host's open-file dialog and the platform's folder chooser (data: the
// session).
bool ViewerPresentOpenDialog(const AVOpenDialogRequest* request, std::string* chosen, void* data);
bool ViewerPresentFolderChooser(const char* prompt, const char* start, std::string* chosen, void* data);

// ViewerDocCommands.cpp.
// The open documents, and whether one has unsaved changes.
std::vector<AVDoc> ViewerDocs();
bool ViewerUnsaved(AVDoc doc);
// Opens a path from the page (refused with an alert in the command line's
// words; a file already open comes to the front).
void ViewerOpenFile(const std::string& path);
// Saves to path with the same safe save as --save; the window takes the
// file's name. False (after an alert) when not saved.
bool ViewerSaveAs(SViewerSession& v, AVDoc doc, const std::string& path);
// Save As with the page's chooser; false when cancelled or not saved.
bool ViewerSaveAsAsked(SViewerSession& v, AVDoc doc);
// Closes the document once the question about its unsaved changes allows.
void ViewerCloseAsked(SViewerSession& v, AVDoc doc);
// Whether every document may close for Quit (asking about unsaved ones).
bool ViewerMayQuit(SViewerSession& v);
// Ends kvhost on SIGTERM, first keeping each unsaved document as a copy in
// a new folder of the preferences folder.
[[noreturn]] void ViewerEndOnTerminate(SViewerSession& v);
// The host's Close item and Open, Save and Print buttons as they work here
// (on), or as they were (off).
void ViewerInstallFileCommands(SViewerSession& v, bool on);
// The open document other than except whose file path is, or null.
AVDoc ViewerHolderOf(const std::string& path, AVDoc except);
// Why a file open in another window is not saved over.
std::string ViewerHeldText(const std::string& path);

// What the window does with documents: opening, saving (Save, Save As),
// closing and quitting with the question about unsaved changes, keeping
// unsaved work when SIGTERM ends kvhost, and the host's File items and tool
// buttons that do them here.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/AS.h"
#include "host/ASNamedPath.h"
#include "host/PD.h"
#include "viewer/ViewerRunFiles.h"
#include "viewer/ViewerSession.h"

// The open document other than except whose file path is; saving over it
// would leave its window showing what is no longer on disk.
AVDoc ViewerHolderOf(const std::string& path, AVDoc except) {
  struct SFind {
    const std::string* path;
    AVDoc except, found;
  } find{&path, except, nullptr};
  AVAppEnumDocs(
      [](AVDoc d, void* data) -> ASBool {
        auto* f = static_cast<SFind*>(data);
        if (d == f->except) return 1;
        PDDoc pd = AVDocGetPDDoc(d);
        ASPathName p = PDDocGetPathName(pd);
        const char* s = p ? ASFileSysPOSIXPath(PDDocGetFileSys(pd), p) : nullptr;
        std::error_code ec;
        if (s && std::filesystem::equivalent(*f->path, s, ec)) f->found = d;
        return f->found ? 0 : 1;
      },
      &find);
  return find.found;
}

std::string ViewerHeldText(const std::string& path) {
  return "\u201c" + std::filesystem::path(path).filename().string() +
         "\u201d is open in another window: close it first, or save under another name.";
}

std::vector<AVDoc> ViewerDocs() { return AVAppListDocs(); }

namespace {

// A host error's text as a sentence that ends with its own full stop.
std::string Sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// What to do after a save to path failed with error: for a full disk, the
// room left and where to make more, as the command line says it; else
// otherwise.
std::string SaveFailedAdvice(ASErrorCode error, const std::string& path, const std::string& otherwise) {
  if (error != fileErrDiskFull) return otherwise;
  std::string advice = ASNamedDiskFullAdvice(path);
  advice[0] = (char)std::toupper((unsigned char)advice[0]);
  return " " + advice + ".";
}

}  // namespace

void ViewerOpenFile(const std::string& path) {
  std::string why;
  if (!ViewerReadablePDF(path, &why))
    return ViewerNote("Cannot open " + ViewerShortPath(path) + why.substr(path.size()));
  // A second window on the same file would let one save over the other's work.
  if (AVDoc held = ViewerHolderOf(path, nullptr)) return AVDocBringToFront(held);
  ASPathName p = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), path.c_str(), nullptr);
  PDDoc doc = nullptr;
  char text[200] = "";
  DURING
    doc = PDDocOpen(p, nullptr, nullptr, 1);
    HANDLER
    ASGetErrorString(ERRORCODE, text, sizeof text);
    doc = nullptr;
  END_HANDLER
  ASFileSysReleasePath(nullptr, p);
  if (!doc) return ViewerNote("Cannot open " + ViewerShortPath(path) + ": " + text);
  AVDocOpenFromPDDoc(doc, nullptr);
}

bool ViewerUnsaved(AVDoc doc) { return (PDDocGetFlags(AVDocGetPDDoc(doc)) & PDDocNeedsSave) != 0; }

// Saves the document to path with the same safe save as --save (written
// beside it, then renamed over it); the window takes the file's name.
bool ViewerSaveAs(SViewerSession& v, AVDoc doc, const std::string& path) {
  std::error_code ec;
  if (path.empty() || path.back() == '/' || std::filesystem::is_directory(path, ec)) {
    ViewerNote("Cannot save " + ViewerShortPath(path) + ": give the path of a file");
    return false;
  }
  if (ViewerHolderOf(path, doc)) {
    ViewerNote("Cannot save " + ViewerShortPath(path) + ": " + ViewerHeldText(path));
    return false;
  }
  ASPathName p = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), path.c_str(), nullptr);
  char text[200] = "";
  ASErrorCode error = 0;
  DURING
    PDDocSave(AVDocGetPDDoc(doc), PDSaveFull, p, nullptr, nullptr, nullptr);
    HANDLER
    ASGetErrorString(ERRORCODE, text, sizeof text);
    error = ERRORCODE;
  END_HANDLER
  ASFileSysReleasePath(nullptr, p);
  if (error) {
    ViewerNote("Cannot save " + ViewerShortPath(path) + ": " + Sentence(text) +
               SaveFailedAdvice(error, path, " Choose another folder or name, and save again."));
    return false;
  }
  const std::string name = std::filesystem::path(path).filename().string();
  ASText title = ASTextFromEncoded(name.c_str(), kASHostEncodingUTF8);
  AVWindowSetTitle(AVDocGetAVWindow(doc), title);
  ASTextDestroy(title);
  v.dirty = true;
  return true;
}

namespace {

// Save As: the page's chooser of folders with a name to save under, modal
// as the plug-in's choosers are; false when cancelled or not saved.
// The document's own lasting file: none for a document a command made, nor
// for a dropped one, whose file lives in the run's folder and goes at exit.
std::string LastingPath(const SViewerSession& v, PDDoc pd) {
  ASPathName p = PDDocGetPathName(pd);
  if (!p || (PDDocGetFlags(pd) & PDDocDeleteOnClose)) return {};
  const char* s = ASFileSysPOSIXPath(PDDocGetFileSys(pd), p);
  if (!s) return {};
  const std::string& run = v.uploadFolder;
  if (!run.empty() && std::string_view(s).starts_with(run + "/")) return {};
  return s;
}

}  // namespace

bool ViewerSaveAsAsked(SViewerSession& v, AVDoc doc) {
  SViewerChooser c;
  c.save = true;
  c.saving = doc;
  const std::string title = AVDocGetTitleUTF8(doc);
  c.title = "Save \u201c" + title + "\u201d as";
  c.button = "Save";
  c.filter = "pdf";
  const std::string start = LastingPath(v, AVDocGetPDDoc(doc));
  if (start.empty()) {
    ViewerChooserStart(v, c, "");
    c.select = std::filesystem::path(title).has_extension() ? title : title + ".pdf";
  } else {
    ViewerChooserStart(v, c, start);
  }
  std::string chosen;
  return ViewerRunChooser(v, std::move(c), &chosen) && ViewerSaveAs(v, doc, chosen);
}

namespace {

// Save: to the document's own file through the same safe save, or Save As
// for a document that has none.
bool SaveDoc(SViewerSession& v, AVDoc doc) {
  PDDoc pd = AVDocGetPDDoc(doc);
  if (LastingPath(v, pd).empty()) return ViewerSaveAsAsked(v, doc);
  char text[200] = "";
  ASErrorCode error = 0;
  DURING
    PDDocSave(pd, PDSaveFull, nullptr, nullptr, nullptr, nullptr);
    HANDLER
    ASGetErrorString(ERRORCODE, text, sizeof text);
    error = ERRORCODE;
  END_HANDLER
  const bool ok = error == 0;
  if (!ok)
    ViewerNote("Cannot save \u201c" + AVDocGetTitleUTF8(doc) + "\u201d: " + Sentence(text) +
               SaveFailedAdvice(error, LastingPath(v, pd), " Save it elsewhere with File > Save As."));
  v.dirty = true;
  return ok;
}

// "“A”", "“A” and “B”", "“A”, “B”, “C” and 2 more".
std::string NameList(const std::vector<AVDoc>& docs) {
  std::string text;
  const size_t shown = std::min<size_t>(docs.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == docs.size() ? " and " : ", ";
    text += "\u201c" + AVDocGetTitleUTF8(docs[i]) + "\u201d";
  }
  if (docs.size() > shown) text += " and " + std::to_string(docs.size() - shown) + " more";
  return text;
}

// Before documents close (one, or all at Quit): those with unsaved changes
// are named and the person chooses Save (the default: Return never
// discards work), Don't Save or Cancel. True when they may close.
bool MayClose(SViewerSession& v, const std::vector<AVDoc>& docs, bool quitting) {
  std::vector<AVDoc> unsaved;
  for (AVDoc d : docs)
    if (ViewerUnsaved(d)) unsaved.push_back(d);
  if (unsaved.empty()) return true;
  // The question about one document is asked in front of it.
  if (unsaved.size() == 1) AVDocBringToFront(unsaved[0]);
  const std::string text = "Save the changes to " + NameList(unsaved) +
                           (quitting ? " before quitting?" : " before closing?") +
                           " Changes that are not saved are lost.";
  // The terminal reads nothing: it says where the question is answered and
  // what a second Ctrl-C does.
  if (ViewerInterrupted())
    std::fprintf(stderr,
                 "kvhost: the browser window asks: %s Answer it there (open http://127.0.0.1:%u/?token=%s if no page "
                 "is open); Ctrl-C again ends kvhost now and the changes are lost.\n",
                 text.c_str(), (unsigned)v.server.Port(), v.server.Token().c_str());
  const ASInt32 answer = AVAlert(AVAlertIconQuestion, text.c_str(), "Save", "Don't Save", "Cancel", 0);
  if (answer == 2) return true;
  if (answer != 1) return false;
  for (AVDoc d : unsaved)
    if (!SaveDoc(v, d)) return false;
  return true;
}

}  // namespace

bool ViewerMayQuit(SViewerSession& v) { return MayClose(v, ViewerDocs(), true); }

namespace {

// A new folder for this end's recovery copies in the preferences folder's
// "Recovered" folder, named by the time; empty when none can be made.
std::string RecoveryFolder() {
  namespace fs = std::filesystem;
  const char* prefs = ASHostGetPreferencesFolder();
  if (!prefs || !*prefs) return {};
  std::error_code ec;
  const fs::path base = fs::path(prefs) / "Recovered";
  fs::create_directories(base, ec);
  char stamp[64] = "";
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
  for (int n = 1; n < 100; ++n) {
    const fs::path folder = base / (std::string(stamp) + (n > 1 ? " " + std::to_string(n) : ""));
    if (mkdir(folder.c_str(), 0700) == 0) return folder.string();
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

// Ends kvhost on SIGTERM from wherever its thread waits: each unsaved
// document is first written as a copy into a new folder of the preferences
// folder (the document itself is not touched), and the terminal and the
// page say where. Ends with 0 when nothing was unsaved, else 143 (ended by
// SIGTERM): the documents were not saved where they belong.
void ViewerEndOnTerminate(SViewerSession& v) {
  static bool ending = false;
  if (ending) _exit(143);  // a fault while ending: what was kept is kept
  ending = true;
  std::vector<AVDoc> unsaved;
  for (AVDoc d : ViewerDocs())
    if (ViewerUnsaved(d)) unsaved.push_back(d);
  std::string text;
  if (!unsaved.empty()) {
    const std::string folder = RecoveryFolder();
    std::vector<std::string> kept, lost;
    std::set<std::string> names;
    for (AVDoc d : unsaved) {
      const std::string title = AVDocGetTitleUTF8(d);
      std::string name = ViewerUploadName(title);
      for (int n = 2; names.count(name); ++n)
        name = ViewerUploadName(std::filesystem::path(title).stem().string() + " " + std::to_string(n) + ".pdf");
      names.insert(name);
      bool ok = !folder.empty();
      if (ok) {
        ASPathName p =
            ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), (folder + "/" + name).c_str(), nullptr);
        DURING
          PDDocSave(AVDocGetPDDoc(d), PDSaveFull | PDSaveCopy, p, nullptr, nullptr, nullptr);
          HANDLER
          ok = false;
        END_HANDLER
        ASFileSysReleasePath(nullptr, p);
      }
      (ok ? kept : lost).push_back("\u201c" + title + "\u201d");
    }
    auto list = [](const std::vector<std::string>& names) {
      std::string t;
      for (size_t i = 0; i < names.size(); ++i) t += (i ? i + 1 == names.size() ? " and " : ", " : "") + names[i];
      return t;
    };
    text = "Ended by SIGTERM.";
    if (!kept.empty())
      text += " The unsaved changes to " + list(kept) + " are kept as " + (kept.size() == 1 ? "a copy" : "copies") +
              " in " + folder + ": open " + (kept.size() == 1 ? "it" : "them") + " from there and save where " +
              (kept.size() == 1 ? "it belongs" : "they belong") + ".";
    if (!lost.empty())
      text += " The unsaved changes to " + list(lost) + " could not be kept" +
              (folder.empty() ? " (no folder could be made in the preferences folder)" : " in " + folder) + ".";
    std::fprintf(stderr, "kvhost: %s\n", text.c_str());
    std::fflush(stderr);
  }
  v.ending = text;
  v.dirty = true;
  ViewerPublish(v, kViewerInSource, true);
  v.server.Stop();
  ViewerRemoveRunFiles();
  std::fflush(nullptr);
  _exit(unsaved.empty() ? 0 : 143);
}

void ViewerCloseAsked(SViewerSession& v, AVDoc doc) {
  if (MayClose(v, {doc}, false)) AVDocClose(doc, 1);
  v.dirty = true;
}

namespace {

// File > Close and the toolbar's Save act on the active document; Print
// is the page's (the browser prints what pdf.js draws).
void ExecuteClose(void* data) {
  if (AVDoc doc = AVAppGetActiveDoc()) ViewerCloseAsked(*static_cast<SViewerSession*>(data), doc);
}

void ExecuteSave(void* data) {
  if (AVDoc doc = AVAppGetActiveDoc()) SaveDoc(*static_cast<SViewerSession*>(data), doc);
}

ASBool HasActiveDoc(void*) { return AVAppGetActiveDoc() != nullptr; }

ASBool Always(void*) { return 1; }

}  // namespace

// The host's own File items and tool buttons, given what they do here
// (procs null: as they were).
void ViewerInstallFileCommands(SViewerSession& v, bool on) {
  if (AVMenuItem close = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), "Close")) {
    AVMenuItemSetExecuteProc(close, on ? ExecuteClose : nullptr, on ? &v : nullptr);
    AVMenuItemSetComputeEnabledProc(close, on ? HasActiveDoc : nullptr, nullptr);
    AVMenuItemRelease(close);
  }
  const std::pair<const char*, AVComputeEnabledProc> buttons[] = {
      {"Open", Always}, {"Save", HasActiveDoc}, {"Print", HasActiveDoc}};
  for (const auto& [name, enabled] : buttons) {
    AVToolButton b = AVToolBarGetButtonByName(AVAppGetToolBar(), ASAtomFromString(name));
    if (!b) continue;
    AVToolButtonSetExecuteProc(b, on && std::string_view(name) == "Save" ? ExecuteSave : nullptr, on ? &v : nullptr);
    AVToolButtonSetComputeEnabledProc(b, on ? enabled : nullptr, nullptr);
  }
}

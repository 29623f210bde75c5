// The choosers the page shows over every window while the plug-in's thread
// waits for the answer: the host's open-file dialog, the platform's folder
// chooser and Save As; the folder listings they read; and the checks of a
// chosen path, said in the command line's words.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/AS.h"
#include "host/ASNamedPath.h"
#include "host/PD.h"
#include "viewer/ViewerSession.h"

using json = nlohmann::json;

namespace {

constexpr size_t kListingShown = 5000;

}  // namespace

json ViewerChooserJson(const SViewerSession& v) {
  const auto& c = v.chooser;
  if (!c) return nullptr;
  return {{"id", c->id},
          {"kind", c->folder ? "folder"
                   : c->save ? "save"
                             : "file"},
          {"title", c->title},
          {"button", c->button},
          {"dir", ViewerPathToPage(c->dir)},
          {"select", ViewerPathToPage(c->select)},
          {"filter", c->filter},
          {"error", c->error},
          {"confirm", ViewerPathToPage(c->confirm)},
          {"asks", c->asks}};
}

void ViewerSendListing(SViewerSession& v, const SViewerInput& in) {
  namespace fs = std::filesystem;
  std::string dir = ViewerPathFromPage(in.message["dir"].get<std::string>());
  if (dir.empty()) dir = v.options.startFolder;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  json entries = json::array();
  size_t more = 0;
  if (!ec && fs::is_directory(p, ec)) {
    for (auto it = fs::directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      // Folders, and PDF files that are regular files or links to them: a
      // FIFO or a device named *.pdf is not one.
      std::error_code e2;
      const fs::file_status st = it->status(e2);
      const bool isDir = fs::is_directory(st);
      std::string ext = it->path().extension().string();
      for (char& c : ext) c = (char)std::tolower((unsigned char)c);
      if (!isDir && !(ext == ".pdf" && fs::is_regular_file(st))) continue;
      if (entries.size() < kListingShown)
        entries.push_back({{"name", ViewerPathToPage(name)}, {"dir", isDir}});
      else
        ++more;
    }
  }
  v.server.SendTo(in.session, json{{"kind", "listing"},
                                   {"dir", ViewerPathToPage(p.string())},
                                   {"parent", ViewerPathToPage(p.parent_path().string())},
                                   {"entries", entries},
                                   {"more", more},
                                   {"error", ec ? ec.message() : ""}}
                                  .dump(-1, ' ', false, json::error_handler_t::replace));
}

namespace {

// The file a save to path replaces (the end of its links, or path itself),
// by the save's own rule; false with why when the save would refuse it.
bool SaveTarget(const std::string& path, std::string* target, std::string* why) {
  ASPathName p = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), path.c_str(), nullptr);
  ASPathName end = nullptr;
  const ASErrorCode e = ASFileSysAcquireLinkTarget(nullptr, p, &end);
  ASFileSysReleasePath(nullptr, p);
  if (e) {
    char text[300] = "";
    ASGetErrorString(e, text, sizeof text);
    *why = text;
    return false;
  }
  if (const char* s = end ? ASFileSysPOSIXPath(nullptr, end) : nullptr)
    *target = std::filesystem::path(s).lexically_normal().string();
  ASFileSysReleasePath(nullptr, end);
  return true;
}

}  // namespace

// A path from the page, read as the command line reads a file, and what is
// not a file said in the command line's words.
bool ViewerReadablePDF(const std::string& path, std::string* why) {
  ASNamedKind kind = kASNamedMissing;
  int error = 0;
  switch (ASNamedCheckReadable(path.c_str(), &kind, &error)) {
    case kASNamedCheckOk:
      return true;
    case kASNamedCheckNotThere:
      *why = path + ": not found";
      break;
    case kASNamedCheckWrongKind:
      *why = path + ": a folder, not a file";
      break;
    case kASNamedCheckSpecial:
      *why = path + ": " + ASNamedNotReadText(kind);
      break;
    case kASNamedCheckDenied:
      *why = path + ": not readable (" + std::strerror(error) + ")";
      break;
  }
  return false;
}

namespace {

// A folder from the page: one that can be listed.
bool ListableFolder(const std::string& path, std::string* why) {
  ASNamedKind kind = kASNamedMissing;
  int error = 0;
  switch (ASNamedCheckListable(path.c_str(), &kind, &error)) {
    case kASNamedCheckOk:
      return true;
    case kASNamedCheckNotThere:
      *why = path + ": not found";
      break;
    case kASNamedCheckWrongKind:
    case kASNamedCheckSpecial:
      *why = path + ": " + ASNamedKindText(kind) + ", not a folder";
      break;
    case kASNamedCheckDenied:
      *why = path + ": not readable (" + std::strerror(error) + ")";
      break;
  }
  return false;
}

// A file to save to: a name (".pdf" added when it has no extension) in a
// folder that lists, not a folder itself.
bool WritablePlace(std::string* path, std::string* why) {
  namespace fs = std::filesystem;
  fs::path p(*path);
  if (path->empty() || p.filename().empty() || p.filename() == "." || p.filename() == "..") {
    *why = *path + ": give the file a name";
    return false;
  }
  if (!p.has_extension()) p += ".pdf";
  *path = p.string();
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    *why = *path + ": a folder, not a file";
    return false;
  }
  // Said of the folder, as the command line says it: the file is not there
  // yet, so "not found" would name the wrong thing.
  const std::string folder = p.parent_path().string();
  int error = 0;
  switch (ASNamedSavePlace(*path, &error)) {
    case kASNamedPlaceOk:
      return true;
    case kASNamedPlaceNoFolder:
      *why = *path + ": the folder " + folder + " does not exist; make it first, or save into a folder that is there";
      return false;
    case kASNamedPlaceNotFolder:
      *why = *path + ": " + folder + " is a file, not a folder; a file cannot be saved inside it";
      return false;
    case kASNamedPlaceUnwritable:
      *why = *path + ": the folder " + folder + " cannot be written to (" + std::strerror(error) +
             "); save into a folder you can write to";
      return false;
    case kASNamedPlaceTooLong:
      *why = *path + ": " + std::strerror(error) + "; give a shorter name";
      return false;
  }
  return false;
}

}  // namespace

// The page's answer to the chooser asked: a path checked as an opened file
// is (a folder for a folder chooser), or a cancel without one. A path that
// fails keeps the chooser up and shows why.
void ViewerChoose(SViewerSession& v, const SViewerInput& in) {
  const json& m = in.message;
  if (!v.chooser || v.chooser->answered) return ViewerRefuse(v.server, in.session, "choose: no chooser is asked");
  if (m["chooser"].get<uint64_t>() != v.chooser->id)
    return ViewerRefuse(v.server, in.session, "choose: not the chooser asked");
  if (!m.contains("path")) {
    v.chooser->answered = true;
    v.chooser->chosen.clear();
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string given = ViewerPathFromPage(m["path"].get<std::string>());
  std::string path = given.empty() ? given : fs::absolute(given, ec).lexically_normal().string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string why;
  if (!ec && v.chooser->save) {
    // A closing slash names a folder, whose name is not the file's.
    if (!given.empty() && given.back() == '/') why = path + ": a folder, not a file; type a name for the file";
    if (!why.empty() || !WritablePlace(&path, &why)) {
      v.chooser->error = "Cannot save as " + why;
      v.chooser->confirm.clear();
      v.dirty = true;
      return ViewerRefuse(v.server, in.session, "choose: " + why);
    }
    if (ViewerHolderOf(path, v.chooser->saving)) {
      v.chooser->error = ViewerHeldText(path);
      v.chooser->confirm.clear();
      v.dirty = true;
      return ViewerRefuse(v.server, in.session, "choose: " + path + " is open in another window");
    }
    // What the save would replace, as the save finds it: a FIFO, a device,
    // a socket or another user's link in a shared folder is refused before
    // any question; a link's target is what the question names.
    std::string target = path;
    if (const ASNamedKind kind = ASNamedPathKind(path.c_str()); ASNamedKindIsSpecial(kind)) {
      v.chooser->error = "Cannot save as " + ViewerShortPath(path) + ": " + ASNamedNotSavedText(kind);
      v.chooser->confirm.clear();
      v.dirty = true;
      return ViewerRefuse(v.server, in.session, "choose: " + path + ": " + ASNamedKindText(kind));
    }
    if (!SaveTarget(path, &target, &why)) {
      v.chooser->error = "Cannot save as " + ViewerShortPath(path) + ": " + why;
      v.chooser->confirm.clear();
      v.dirty = true;
      return ViewerRefuse(v.server, in.session, "choose: " + path + ": " + why);
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !(m.value("replace", 0) == 1 && v.chooser->confirm == target)) {
      // An existing file is replaced only when the person says so; through
      // a link, the file the link names is the one asked about.
      v.chooser->confirm = target;
      ++v.chooser->asks;
      v.chooser->error.clear();
      if (target != path)
        v.chooser->error = "\u201c" + fs::path(path).filename().string() + "\u201d is a link to " + target +
                           ": replace " + fs::path(target).filename().string() + "?";
      v.dirty = true;
      return;
    }
    v.chooser->answered = true;
    v.chooser->chosen = path;
    return;
  }
  if (ec || !(v.chooser->folder ? ListableFolder(path, &why) : ViewerReadablePDF(path, &why))) {
    if (why.empty()) why = given + ": not a path";
    v.chooser->error = "Cannot choose " + why;
    v.dirty = true;
    return ViewerRefuse(v.server, in.session, "choose: " + why);
  }
  v.chooser->answered = true;
  v.chooser->chosen = path;
}

// Where a chooser starts: the folder of the initial path when one is given
// (the file itself is selected), else the last folder chosen in, else where
// kvhost started.
void ViewerChooserStart(const SViewerSession& v, SViewerChooser& c, const std::string& initial) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!initial.empty()) {
    const fs::path p = fs::absolute(initial, ec).lexically_normal();
    if (!ec && fs::is_directory(p, ec)) {
      c.dir = p.string();
      return;
    }
    if (!ec && fs::is_directory(p.parent_path(), ec)) {
      c.dir = p.parent_path().string();
      if (!c.folder) c.select = p.filename().string();
      return;
    }
  }
  c.dir = !v.lastFolder.empty() && fs::is_directory(v.lastFolder, ec) ? v.lastFolder : v.options.startFolder;
}

// Shows the chooser on the page, modal over every window, and waits on this
// thread for the person's answer, keeping the page live and the windows drawn
// as a modal dialog's loop does.
bool ViewerRunChooser(SViewerSession& v, SViewerChooser c, std::string* chosen) {
  if (v.chooser) return false;  // one at a time: a chooser asked from inside one is cancelled
  c.id = ++v.chooserSerial;
  v.chooser = std::move(c);
  v.dirty = true;
  while (!v.chooser->answered && !v.quit) {
    ++v.depth;
    ViewerDrawInvalidWindows();
    ViewerPublish(v, kViewerInSource, false);
    ViewerTakeInput(v, kViewerInSource, 10);
    --v.depth;
  }
  const std::string answer = v.chooser->answered ? v.chooser->chosen : std::string();
  const bool folder = v.chooser->folder;
  v.chooser.reset();
  v.dirty = true;
  if (answer.empty()) return false;
  v.lastFolder = folder ? answer : std::filesystem::path(answer).parent_path().string();
  *chosen = answer;
  return true;
}

bool ViewerPresentOpenDialog(const AVOpenDialogRequest* request, std::string* chosen, void* data) {
  SViewerSession& v = *static_cast<SViewerSession*>(data);
  SViewerChooser c;
  c.title = request->title.empty() ? "Choose a file" : request->title;
  c.button = request->actionButton.empty() ? "Open" : request->actionButton;
  c.filter = request->filter;
  ViewerChooserStart(v, c, request->initialPath);
  return ViewerRunChooser(v, std::move(c), chosen);
}

bool ViewerPresentFolderChooser(const char* prompt, const char* start, std::string* chosen, void* data) {
  SViewerSession& v = *static_cast<SViewerSession*>(data);
  SViewerChooser c;
  c.folder = true;
  c.title = prompt && *prompt ? prompt : "Choose a folder";
  c.button = "Choose";
  ViewerChooserStart(v, c, start ? start : "");
  return ViewerRunChooser(v, std::move(c), chosen);
}

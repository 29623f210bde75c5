/*
 * Writes documents to disk for --save and --save-all, and reports at the end of a run what was
 * saved and what was made but left unsaved. KvhostSaveDoc is the single place that writes a file.
 * KvhostSaveActive and KvhostSaveAll call it and record each success in the run's saved set and
 * savedFiles list. After the steps, KvhostSayUnsaved reads those together with the passedOn and
 * changedInPlace sets the steps filled, and KvhostSaySaved prints savedFiles. Page sizes are
 * computed at save time, and only when they will be shown.
 */
#include "app/KvhostSave.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/KvhostChecks.h"
#include "host/AS.h"
#include "host/ASNamedPath.h"

namespace {

// A save that found the disk full: how much room is left where it was
// saving, and what to do. Nothing of the file is left there.
void SayDiskFull(const std::string& path) {
  const std::string advice = ASNamedDiskFullAdvice(path);
  // Only advice that mentions the free megabytes gets a suggested --save onto another disk, using
  // just the file name of the path.
  if (advice.find(" MB free") == std::string::npos)
    std::fprintf(stderr, "kvhost: %s\n", advice.c_str());
  else
    std::fprintf(stderr, "kvhost: %s (--save /another/disk/%s)\n", advice.c_str(),
                 KvhostShown(std::filesystem::path(path).filename().string()).c_str());
}

// Whether the saved files are told on the terminal at the end: what is told
// is read from every page, which a quiet run or a pipe does not need.
bool WillSaySaved(const SKvhostJob& o) { return !o.quiet && isatty(STDERR_FILENO); }

// "8 pages of 841.89 x 595.28 pt", or for mixed sizes "12 pages: 10 of ...,
// 2 of ...": the visible size, turned as the page is shown.
std::string PagesText(PDDoc doc) {
  // Pages are grouped by their formatted size text, so sizes equal to two decimals count as one
  // size. Groups are listed in first-seen order, at most three of them. Four sizes over 12 pages
  // give "12 pages: 5 of A, 4 of B, 2 of C, and 1 other sizes". An empty document gives "0 pages".
  const ASInt32 n = PDDocGetNumPages(doc);
  std::vector<std::pair<std::string, ASInt32>> sizes;
  for (ASInt32 i = 0; i < n; ++i) {
    PDPage page = PDDocAcquirePage(doc, i);
    ASFixedRect box;
    PDPageGetCropBox(page, &box);
    const PDRotate turn = PDPageGetRotate(page);
    PDPageRelease(page);
    double w = std::fabs(ASFixedToFloat(box.right) - ASFixedToFloat(box.left));
    double h = std::fabs(ASFixedToFloat(box.top) - ASFixedToFloat(box.bottom));
    // At a rotation of 90 or 270 degrees, width and height are swapped, so the size is reported as
    // the page is shown.
    if (turn == 90 || turn == 270) std::swap(w, h);
    char text[80];
    std::snprintf(text, sizeof text, "%.2f x %.2f pt", w, h);
    auto at = std::find_if(sizes.begin(), sizes.end(), [&](const auto& e) { return e.first == text; });
    if (at == sizes.end())
      sizes.emplace_back(text, 1);
    else
      ++at->second;
  }
  std::string out = std::to_string(n) + (n == 1 ? " page" : " pages");
  if (sizes.size() == 1) return out + " of " + sizes[0].first;
  for (size_t i = 0; i < sizes.size() && i < 3; ++i)
    out += (i == 0 ? ": " : ", ") + std::to_string(sizes[i].second) + " of " + sizes[i].first;
  if (sizes.size() > 3) out += ", and " + std::to_string(sizes.size() - 3) + " other sizes";
  return out;
}

}  // namespace

bool KvhostSaveDoc(PDDoc doc, const std::string& path) {
  // A folder in the way is named as such, not as a failure to write.
  std::error_code ec;
  // This is checked before the save, so a folder gets its own message rather than the PD layer's
  // error.
  if (std::filesystem::is_directory(path, ec)) {
    std::fprintf(stderr,
                 "kvhost: cannot save %s: it is a folder; give the path of a file in it (--save-all DIR saves "
                 "into a folder)\n",
                 KvhostShown(path).c_str());
    return false;
  }
  ASPathName p = KvhostPathOf(path);
  bool ok = true;
  DURING
    PDDocSave(doc, PDSaveFull, p, nullptr, nullptr, nullptr);
    HANDLER
    char text[200];
    ASGetErrorString(ERRORCODE, text, sizeof text);
    std::fprintf(stderr, "kvhost: cannot save %s: %s\n", KvhostShown(path).c_str(), text);
    // On a full disk, the free-space advice follows the error line.
    if (ERRORCODE == fileErrDiskFull) SayDiskFull(path);
    ok = false;
  END_HANDLER
  ASFileSysReleasePath(nullptr, p);
  return ok;
}

bool KvhostSayUnsaved(const SKvhostJob& o, const SKvhostRun& run) {
  std::set<AVDoc> before(run.initial.begin(), run.initial.end());
  std::vector<std::string> unsaved;
  for (AVDoc d : KvhostOpenViews()) {
    PDDoc doc = AVDocGetPDDoc(d);
    // A document counts as changed since its save when the save is recorded and it needs saving
    // again.
    const bool changedSince = run.saved.count(d) && (PDDocGetFlags(doc) & PDDocNeedsSave);
    const bool input = before.count(d) > 0;
    // Skipped are: inputs not changed in place, documents whose pages were passed on, and
    // documents saved and not changed since.
    if ((input && !run.changedInPlace.count(d)) || run.passedOn.count(d) || (run.saved.count(d) && !changedSince))
      continue;
    ASInt32 pages = PDDocGetNumPages(doc);
    unsaved.push_back("\"" + AVDocGetTitleUTF8(d) + "\" (" + std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                      (changedSince ? ", changed after it was saved)"
                       : input      ? ", changed in place)"
                                    : ")"));
  }
  if (unsaved.empty()) return true;
  bool saving = false;
  for (const SKvhostStep& s : o.steps) saving = saving || s.option == "--save" || s.option == "--save-all";
  // A quiet run with no saves returns silently.
  if (!saving && o.quiet) return true;
  const bool one = unsaved.size() == 1;
  if (saving)
    std::fprintf(stderr, "kvhost: %s the steps made or changed %s not saved, and %s lost:\n",
                 one ? "a document" : (std::to_string(unsaved.size()) + " documents").c_str(), one ? "was" : "were",
                 one ? "its work is" : "their work is");
  else
    std::fprintf(stderr, "kvhost: nothing was saved (no --save or --save-all); the steps made or changed:\n");
  for (const std::string& line : unsaved) std::fprintf(stderr, "  %s\n", line.c_str());
  std::fprintf(stderr,
               "kvhost: --save-all DIR saves every document the steps made or changed, as DIR/<window title>.pdf "
               "(an input as DIR/<its file name>)\n");
  // The result is false only when the run asked to save, because then the unsaved work is lost.
  return !saving;
}

void KvhostSaySaved(const SKvhostJob& o, const SKvhostRun& run) {
  if (!WillSaySaved(o)) return;
  for (const SKvhostSavedFile& f : run.savedFiles)
    std::fprintf(stderr, "%s: %s\n", KvhostShown(f.path).c_str(), f.pages.c_str());
}

bool KvhostSaveActive(const SKvhostJob& o, const std::string& path, SKvhostRun* run) {
  AVDoc d = AVAppGetActiveDoc();
  if (!d) std::fprintf(stderr, "kvhost: --save: there is no active document\n");
  if (!d || !KvhostSaveDoc(AVDocGetPDDoc(d), path)) return false;
  run->saved.insert(d);
  // The page summary is taken now, as the document stands when saved, and only when it will be
  // printed.
  run->savedFiles.push_back({path, WillSaySaved(o) ? PagesText(AVDocGetPDDoc(d)) : std::string()});
  return true;
}

bool KvhostSaveAll(const SKvhostJob& o, const std::string& folder, SKvhostRun* run) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  // Fails when the folders cannot be made, or when the name belongs to a file that is not a
  // folder.
  if (made || !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "kvhost: --save-all %s: the folder cannot be made (%s)\n", KvhostShown(folder).c_str(),
                 made ? made.message().c_str() : "a file of that name is in the way");
    return false;
  }
  // Every document a step made, and every input a step changed, named
  // as its file is.
  std::set<AVDoc> before(run->initial.begin(), run->initial.end());
  for (AVDoc d : KvhostOpenViews()) {
    std::string name;
    if (before.count(d)) {
      // An input is saved only if a step changed it in place and its file name is known. It is
      // saved under that file's name.
      if (!run->changedInPlace.count(d) || !run->files.count(d)) continue;
      name = std::filesystem::path(run->files[d]).filename().string();
    } else {
      // Slashes in the title become underscores, and an empty title becomes "untitled". For
      // example, "Booklet/A" is saved as "Booklet_A.pdf".
      name = AVDocGetTitleUTF8(d);
      for (char& c : name)
        if (c == '/') c = '_';
      if (name.empty()) name = "untitled";
      name += ".pdf";
    }
    const std::string path = folder + "/" + name;
    // Stops at the first failed save. Documents saved before it stay recorded as saved.
    if (!KvhostSaveDoc(AVDocGetPDDoc(d), path)) return false;
    run->saved.insert(d);
    run->savedFiles.push_back({path, WillSaySaved(o) ? PagesText(AVDocGetPDDoc(d)) : std::string()});
  }
  return true;
}

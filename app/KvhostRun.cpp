/*
 * Performs a parsed job's steps in order against the loaded plug-in's automation table and the
 * host's document and menu calls, and keeps what they did in an SKvhostRun. KvhostPerform carries
 * state from step to step: --params and --set pile up in locals that the next --command uses and
 * then clears, and --answers are handed to the plug-in before later dialogs run. After each step
 * that runs commands, it compares the open windows before and after. From that it records which
 * documents passed their pages on and which inputs were changed in place, and the saving code
 * reads both at the end. The prefs helpers take a snapshot of the preferences folder before the
 * run, so that what the run created there can be removed.
 */
#include "app/KvhostRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/KvhostChecks.h"
#include "app/KvhostSave.h"
#include "host/AS.h"
#include "host/PIAutomation.h"

// The executable's own path comes from the /proc/self/exe link. readlink writes no terminator, so
// the buffer keeps one byte spare for it. When the link cannot be read, or the path has no slash,
// the result is "." (the current folder). For example, "/opt/kv/bin/kvhost" gives "/opt/kv/bin".
std::string KvhostExeFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p = buf;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

// A folder, device or missing path is refused, and said, before the PD layer is called. The path
// name is released after END_HANDLER, so it is freed whether the open succeeded or raised.
PDDoc KvhostOpenDoc(const std::string& path) {
  if (KvhostSayNotAFile(path)) return nullptr;
  ASPathName p = KvhostPathOf(path);
  PDDoc doc = nullptr;
  DURING
    doc = PDDocOpen(p, nullptr, nullptr, 1);
    HANDLER
    char text[200];
    ASGetErrorString(ERRORCODE, text, sizeof text);
    // A damaged file may still be read by a reader that rebuilds it.
    std::fprintf(stderr, "kvhost: cannot open %s: %s\n", KvhostShown(path).c_str(), text);
    // The extra advice is printed only when the error text contains "damaged"; any other error
    // gets only the line above.
    if (std::strstr(text, "damaged"))
      std::fprintf(stderr,
                   "kvhost: if %s was cut off in a download or a copy, fetch or copy it again; else a repaired copy "
                   "may open: qpdf '%s' repaired.pdf, or print it to a new PDF from a viewer\n",
                   KvhostShown(path).c_str(), KvhostShown(path).c_str());
    // Null here means the caller sees only the failure, never a half-opened document.
    doc = nullptr;
  END_HANDLER
  ASFileSysReleasePath(nullptr, p);
  return doc;
}

// The before/after window comparisons in KvhostPerform and the saving code all walk this list.
std::vector<AVDoc> KvhostOpenViews() { return AVAppListDocs(); }

namespace {

// Prints one line per item: its name, a tab, then its title, with "(disabled)" appended when the
// item is off. It recurses into submenus with two more spaces of indent. Each item is acquired and
// then released before the next.
void ListMenu(AVMenu menu, const std::string& indent) {
  for (ASInt32 i = 0, n = AVMenuGetNumMenuItems(menu); i < n; ++i) {
    AVMenuItem item = AVMenuAcquireMenuItemByIndex(menu, i);
    char title[300];
    AVMenuItemGetTitle(item, title, sizeof title);
    std::printf("%s%s\t%s%s\n", indent.c_str(), ASAtomGetString(AVMenuItemGetName(item)), title,
                AVMenuItemIsEnabled(item) ? "" : "\t(disabled)");
    if (AVMenu sub = AVMenuItemGetSubmenu(item)) ListMenu(sub, indent + "  ");
    AVMenuItemRelease(item);
  }
}

// Adds a newline after each piece, for callers that hand over one line at a time.
void PrintLine(const char* text, void*) { std::printf("%s\n", text); }

// Writes the text exactly as given, with no newline added.
void PrintText(const char* text, void*) { std::fputs(text, stdout); }

// Before a --command that a --command runs on directly, once the page count
// it runs on is known: the rules between the two, checked again. False
// (said) when they refuse; nothing of the pair has run.
// Writes the first sheets the command would make into the --preview file,
// and says which they are; false, with the command's words, when it refuses
// or makes none (no file is written then).
bool WritePreview(const SKvhostJob& o, const PIAutomationProcs* automation, const std::string& key, const char* xml,
                  const std::string& file, const std::vector<std::string>& given) {
  // The entry is read only when the table's size reaches past the previewCommand field and the
  // pointer is set. A plug-in with a shorter table is never read beyond its end.
  if (!KvhostOffers(automation, offsetof(PIAutomationProcs, previewCommand) + sizeof automation->previewCommand) ||
      !automation->previewCommand) {
    std::fprintf(stderr, "kvhost: --preview: this plug-in makes no previews\n");
    return false;
  }
  std::vector<const char*> texts;
  for (const std::string& setting : given) texts.push_back(setting.c_str());
  // Zero means --preview-sheets was not given, so two sheets are asked for.
  const int wanted = o.previewSheets > 0 ? o.previewSheets : 2;
  ASInt32 total = 0;
  std::vector<char> sides((size_t)wanted + 1, 0);
  PDDoc sheets = automation->previewCommand(key.c_str(), xml, xml ? file.c_str() : nullptr, texts.data(),
                                            (ASInt32)texts.size(), wanted, &total, sides.data(), (ASInt32)sides.size());
  AVAppEndStatusLine();
  if (!sheets) {
    std::fprintf(stderr, "kvhost: --preview: %s makes no sheet from these values; %s was not written\n",
                 KvhostShown(key).c_str(), KvhostShown(o.preview).c_str());
    return false;
  }
  // A document with no pages is not saved, and the function returns false.
  const ASInt32 made = PDDocGetNumPages(sheets);
  const bool saved = made > 0 && KvhostSaveDoc(sheets, o.preview);
  PDDocClose(sheets);
  if (!saved) return false;
  // "sheets.pdf: sheets 1-2 of 12 (front, back)"
  std::string which;
  // Front/back labels appear only when some sheet is marked 'F' or 'B'. For example, sides "FB"
  // with two sheets made gives " (front, back)"; a run with no F or B gets no parenthesis.
  const bool twoSided = std::string(sides.data()).find_first_of("FB") != std::string::npos;
  for (ASInt32 i = 0; twoSided && i < made && sides[(size_t)i]; ++i) {
    const char side = sides[(size_t)i];
    which += std::string(which.empty() ? " (" : ", ") + (side == 'F' ? "front" : side == 'B' ? "back" : "one side");
  }
  if (!which.empty()) which += ")";
  // With made=2 and total=12 this prints "out.pdf: sheets 1-2 of 12 (front, back)". With made=1 it
  // prints "sheet 1 of 12".
  std::printf("%s: %s %d%s of %d%s\n", o.preview.c_str(), made > 1 ? "sheets" : "sheet", 1,
              made > 1 ? ("-" + std::to_string(made)).c_str() : "", (int)total, which.c_str());
  return true;
}

// Finds the next step after the --command at steps[at] that runs commands. Only when that step is
// also a --command are the two checked as a pair: the first against the active document's page
// count, the second with an unknown count (-1) and the follows flag set. When the plug-in lacks
// the check entries, this returns true.
bool PairChecks(const SKvhostJob& o, size_t at, AVDoc active, bool* usage) {
  const PIAutomationProcs* automation = PIGetAutomation();
  if (!KvhostPlugInChecks(automation)) return true;
  size_t next = at + 1;
  while (next < o.steps.size() && !KvhostRunsCommands(o.steps[next].option)) ++next;
  if (next == o.steps.size() || o.steps[next].option != "--command") return true;
  SKvhostCommandInput first, second;
  // Reading a --params file for either command can fail, and each read says so itself.
  if (!KvhostCommandInputAt(o.steps, at, &first) || !KvhostCommandInputAt(o.steps, next, &second)) return false;
  // With no active document the page count is unknown, and -1 is passed.
  const ASInt32 pages = active ? PDDocGetNumPages(AVDocGetPDDoc(active)) : -1;
  bool ranBefore = false;
  for (size_t j = 0; j < at; ++j) ranBefore = ranBefore || KvhostRunsCommands(o.steps[j].option);
  // When an earlier step already ran commands, the message says from which --command on nothing
  // ran. Otherwise it says that nothing ran at all.
  const std::string notRun =
      ranBefore ? "--command " + o.steps[at].value + " and the steps after it were not run" : "nothing was run";
  return KvhostCommandChecks(automation, o.steps[at].value, first, pages, false, usage, notRun.c_str()) &&
         KvhostCommandChecks(automation, o.steps[next].value, second, -1, true, usage, notRun.c_str());
}

}  // namespace

// Stops at the first step that fails and returns false. *usage starts false and is set only where
// the command line itself is at fault.
bool KvhostPerform(const SKvhostJob& o, SKvhostRun* run, bool* usage) {
  const PIAutomationProcs* automation = PIGetAutomation();
  auto needAutomation = [&](const std::string& step) {
    if (automation) return true;
    std::fprintf(stderr, "kvhost: %s: the plug-in offers no automation\n", step.c_str());
    return false;
  };
  auto active = [&](const std::string& step) -> AVDoc {
    AVDoc d = AVAppGetActiveDoc();
    if (!d) std::fprintf(stderr, "kvhost: %s: there is no active document\n", step.c_str());
    return d;
  };
  const bool knowsRemembered =
      KvhostOffers(automation, offsetof(PIAutomationProcs, rememberedParams) + sizeof automation->rememberedParams) &&
      automation->rememberedParams;
  // A text that does not read is named with its file where the plug-in can say so.
  const bool namesFiles =
      KvhostOffers(automation, offsetof(PIAutomationProcs, answerDialogsFrom) + sizeof automation->answerDialogsFrom) &&
      automation->answerDialogsFrom;
  // Each optional table entry is used only when the table's size covers it and its pointer is set,
  // as in WritePreview.
  const bool takesPassedOn =
      KvhostOffers(automation, offsetof(PIAutomationProcs, takePassedOn) + sizeof automation->takePassedOn) &&
      automation->takePassedOn;
  // Without parameters or settings the command runs on its remembered ones.
  auto runCommand = [&](const std::string& key, const char* xml, const std::string& file,
                        const std::vector<std::string>& given) -> bool {
    // With nothing given, the plain runCommand entry runs on remembered parameters. If settings
    // were given but the plug-in cannot take settings, this returns false without running
    // anything.
    if (!KvhostTakesSettings(automation) || (!xml && given.empty()))
      return given.empty() && automation->runCommand(key.c_str(), xml);
    std::vector<const char*> texts;
    for (const std::string& setting : given) texts.push_back(setting.c_str());
    return automation->runCommandWithSettings(key.c_str(), xml, xml ? file.c_str() : nullptr, texts.data(),
                                              (ASInt32)texts.size());
  };
  auto answerDialogs = [&](const char* xml, const std::string& file) {
    return namesFiles ? automation->answerDialogsFrom(xml, xml ? file.c_str() : nullptr)
                      : automation->answerDialogs(xml);
  };
  std::string params, answers, paramsFile, answersFile;
  bool haveParams = false, haveAnswers = false;
  std::vector<std::string> settings;
  *usage = false;
  // Writes go straight into the caller's SKvhostRun, so the sets persist across steps and after an
  // early return.
  std::set<AVDoc>* passedOn = &run->passedOn;
  for (size_t at = 0; at < o.steps.size(); ++at) {
    const SKvhostStep& s = o.steps[at];
    const std::string& v = s.value;
    const bool runs = KvhostRunsCommands(s.option);
    // The status line names a step that runs commands, counting only those:
    // "step 2 of 3, Nup"; the step's line ends with it.
    struct SStepLabel {
      bool set;
      ~SStepLabel() {
        if (set) AVAppSetStepLabel(nullptr);
      }
    } const stepLabel{runs};
    if (runs) {
      const auto running = [](const SKvhostStep& t) { return KvhostRunsCommands(t.option); };
      // number counts command-running steps up to and including this one. For steps --set,
      // --command Nup, --save, --command Booklet, the step at index 3 is labelled "step 2 of 2,
      // Booklet".
      const auto number = std::count_if(o.steps.begin(), o.steps.begin() + (std::ptrdiff_t)at + 1, running);
      const auto count = std::count_if(o.steps.begin(), o.steps.end(), running);
      AVAppSetStepLabel(("step " + std::to_string(number) + " of " + std::to_string(count) + ", " + v).c_str());
    }
    if (runs && s.option != "--command") run->ranCommands = true;
    // The active document before the step, and the windows open then, are the baseline for the
    // passed-on and changed-in-place test after the branch.
    const AVDoc source = runs ? AVAppGetActiveDoc() : nullptr;
    const std::vector<AVDoc> viewsBefore = source ? KvhostOpenViews() : std::vector<AVDoc>();
    if (s.option == "--set") {
      settings.push_back(v);
    } else if (s.option == "--params" || s.option == "--answers") {
      std::string* into = s.option == "--params" ? &params : &answers;
      if (!KvhostReadText(s.option, v, into)) return false;
      (s.option == "--params" ? haveParams : haveAnswers) = true;
      (s.option == "--params" ? paramsFile : answersFile) = v;
      // Answers that do not read are refused here, before a dialog runs on
      // answers nobody gave.
      if (s.option == "--answers") {
        // Answers go to the plug-in as soon as their step is reached, and stay in force for the
        // later steps.
        if (!needAutomation(s.option)) return false;
        if (!answerDialogs(answers.c_str(), answersFile)) {
          std::fprintf(stderr, "kvhost: --answers %s: the answers could not be read; nothing more is run\n",
                       KvhostShown(v).c_str());
          return false;
        }
      }
    } else if (s.option == "--command") {
      // Some commands make a document of their own (a sample document, pages
      // into a new file): whether one must be open is the command's to say.
      if (!needAutomation(s.option)) return false;
      // A refused pair returns here before anything of the pair has run.
      if (!PairChecks(o, at, source, usage)) return false;
      run->ranCommands = true;
      std::string file;
      const bool given = haveParams || !settings.empty();
      // The note about remembered parameters is printed only when nothing was given, the run is
      // not quiet, and the plug-in names the file it remembers from.
      if (!given && !o.quiet && knowsRemembered && automation->rememberedParams(v.c_str(), KvhostKeepText, &file)) {
        std::fprintf(stderr,
                     "kvhost: %s runs on the parameters remembered from an earlier run, in %s (--params or --set "
                     "gives others; --prefs chooses another preferences folder)\n",
                     KvhostShown(v).c_str(), file.c_str());
      }
      // The last --command under --preview writes its first sheets to the preview file instead of
      // running in full.
      const bool previewed = KvhostIsPreviewed(o, at);
      bool ok = previewed ? WritePreview(o, automation, v, haveParams ? params.c_str() : nullptr, paramsFile, settings)
                          : runCommand(v, haveParams ? params.c_str() : nullptr, paramsFile, settings);
      AVAppEndStatusLine();  // what follows is printed on a line of its own
      // --params and --set feed only this one --command. The answers are not cleared.
      haveParams = false;
      settings.clear();
      // WritePreview has already said why it failed.
      if (!ok && previewed) return false;
      if (!ok) {
        // When the key is unknown, SayUnknownCommand prints its own message, so the generic line
        // is skipped.
        if (!KvhostSayUnknownCommand(automation, v))
          std::fprintf(stderr, "kvhost: the command %s did not complete\n", KvhostShown(v).c_str());
        return false;
      }
    } else if (s.option == "--menu") {
      // A name no item has is treated as a command-line mistake, so the exit status is a usage
      // error.
      if (!KvhostMenuItemNamed(v)) {
        *usage = true;
        return false;
      }
      AVMenuItem item = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), v.c_str());
      bool enabled = AVMenuItemIsEnabled(item);
      bool outcomeKnown =
          automation &&
          automation->size >= offsetof(PIAutomationProcs, takeMenuOutcome) + sizeof automation->takeMenuOutcome &&
          automation->takeMenuOutcome;
      if (enabled) {
        // The answers given so far are passed, or null when there are none, before the item's
        // dialog can open.
        if (automation) answerDialogs(haveAnswers ? answers.c_str() : nullptr, answersFile);
        if (outcomeKnown) automation->takeMenuOutcome();  // forget earlier outcomes
        AVMenuItemExecute(item);
        AVAppEndStatusLine();
      }
      // The item is released before the disabled check, so it is freed on that return too.
      AVMenuItemRelease(item);
      if (!enabled) {
        std::fprintf(stderr, "kvhost: the menu item %s is disabled\n", KvhostShown(v).c_str());
        return false;
      }
      if (outcomeKnown && automation->takeMenuOutcome() == 0) {
        std::fprintf(stderr, "kvhost: the command of the menu item %s did not complete\n", KvhostShown(v).c_str());
        return false;
      }
    } else if (s.option == "--play") {
      if (!needAutomation(s.option) || !active(s.option)) return false;
      std::string why;
      // The action is checked first only when the plug-in offers the check entries; otherwise it
      // is played directly.
      if (KvhostPlugInChecks(automation) && !automation->checkAction(v.c_str(), KvhostKeepText, &why)) {
        std::fprintf(stderr, "kvhost: --play %s: %s\n", KvhostShown(v).c_str(), why.c_str());
        return false;
      }
      const bool played = automation->playAction(v.c_str());
      AVAppEndStatusLine();
      if (!played) {
        std::fprintf(stderr, "kvhost: the action %s did not complete\n", KvhostShown(v).c_str());
        return false;
      }
    } else if (s.option == "--replay" || s.option == "--history") {
      // --history only prints a file's recorded history, so it needs no active document. --replay
      // applies that history to the active document.
      if (!needAutomation(s.option) || (s.option == "--replay" && !active(s.option))) return false;
      PDDoc source = KvhostOpenDoc(v);
      if (!source) return false;
      bool ok = s.option == "--replay" ? automation->replayHistory(source)
                                       : automation->historyXML(source, PrintText, nullptr);
      AVAppEndStatusLine();
      // The history file is closed whether the replay or print succeeded or failed.
      PDDocClose(source);
      if (!ok) {
        std::fprintf(stderr, "kvhost: %s %s failed\n", s.option.c_str(), KvhostShown(v).c_str());
        return false;
      }
    } else if (s.option == "--page") {
      AVDoc d = active(s.option);
      if (!d) return false;
      // The page count is known only now, after earlier steps have made the document, so a bad
      // page is still counted as a usage error.
      if (!KvhostPageInDocument(v, PDDocGetNumPages(AVDocGetPDDoc(d)))) {
        *usage = true;  // a page typed, found out only once the steps before made the document
        return false;
      }
      // Converts the 1-based page to a 0-based index. For example, "last-1" on a 10-page document
      // gives page 9, which is index 8.
      AVPageViewGoTo(AVDocGetPageView(d), (ASInt32)(KvhostPageNumber(v, PDDocGetNumPages(AVDocGetPDDoc(d))) - 1));
    } else if (s.option == "--save") {
      if (!KvhostSaveActive(o, v, run)) return false;
    } else if (s.option == "--save-all") {
      if (!KvhostSaveAll(o, v, run)) return false;
    } else if (s.option == "--list-menus") {
      AVMenubar bar = AVAppGetMenubar();
      for (ASInt32 i = 0, n = AVMenubarGetNumMenus(bar); i < n; ++i) {
        AVMenu menu = AVMenubarAcquireMenuByIndex(bar, i);
        char title[300];
        AVMenuGetTitle(menu, title, sizeof title);
        std::printf("%s\t%s\n", ASAtomGetString(AVMenuGetName(menu)), title);
        ListMenu(menu, "  ");
        AVMenuRelease(menu);
      }
    } else if (s.option == "--list-commands") {
      if (!needAutomation(s.option)) return false;
      automation->listCommands(PrintLine, nullptr);
    } else if (s.option == "--list-actions") {
      if (!needAutomation(s.option)) return false;
      if (!KvhostPlugInChecks(automation)) {
        std::fprintf(stderr, "kvhost: --list-actions: this plug-in does not list its actions\n");
        return false;
      }
      automation->listActions(PrintLine, nullptr);
    }
    // If any window opened that was not there before, the source's pages went into a new document,
    // so the source is marked passed on. Otherwise the step changed it in place. An input from the
    // command line that now needs saving is then recorded in changedInPlace.
    if (source) {
      const std::set<AVDoc> before(viewsBefore.begin(), viewsBefore.end());
      bool made = false;
      for (AVDoc d : KvhostOpenViews()) made = made || !before.count(d);
      if (made) {
        passedOn->insert(source);
      } else {
        passedOn->erase(source);  // changed in place: its own pages are the result
        const bool input = std::find(run->initial.begin(), run->initial.end(), source) != run->initial.end();
        if (input && (PDDocGetFlags(AVDocGetPDDoc(source)) & PDDocNeedsSave)) run->changedInPlace.insert(source);
      }
    }
    // Within one step (a replay) each command may take its pages from what
    // the one before it made: the plug-in says which documents passed theirs on.
    if (runs && takesPassedOn) {
      std::vector<PDDoc> docs(1024);
      // The plug-in fills at most 1024 entries, and its count is clamped so the search never runs
      // past the buffer. Each open window whose document is listed is marked passed on.
      const ASInt32 n = std::min<ASInt32>(automation->takePassedOn(docs.data(), (ASInt32)docs.size()), 1024);
      for (AVDoc d : KvhostOpenViews())
        if (std::find(docs.begin(), docs.begin() + n, AVDocGetPDDoc(d)) != docs.begin() + n) passedOn->insert(d);
    }
  }
  return true;
}

// When the plug-in cannot report its version, product stays empty and a placeholder phrase is
// printed instead.
void KvhostSayVersion() {
  const PIAutomationProcs* automation = PIGetAutomation();
  std::string product;
  if (KvhostOffers(automation, offsetof(PIAutomationProcs, productVersion) + sizeof automation->productVersion) &&
      automation->productVersion)
    automation->productVersion(KvhostKeepText, &product);
  std::printf("kvhost %s, plug-in %s\n", KV_VERSION,
              product.empty() ? "(it does not say its version)" : product.c_str());
}

SKvhostPrefsBefore KvhostPrefsBefore() {
  SKvhostPrefsBefore b;
  const char* folder = ASHostGetPreferencesFolder();
  // With no folder set, the snapshot is empty, and KvhostRemoveWhatRunMade later removes nothing.
  if (!folder || !*folder) return b;
  std::error_code ec;
  std::filesystem::path p = folder;
  if (!std::filesystem::exists(p, ec)) {
    // Walks up to the outermost missing part of the path. For example, for /home/u/a/b where only
    // /home/u exists, missing becomes /home/u/a.
    while (p.has_parent_path() && p.parent_path() != p && !std::filesystem::exists(p.parent_path(), ec))
      p = p.parent_path();
    b.missing = p.string();
    return b;
  }
  b.folder = folder;
  // Full paths of the existing entries are recorded. If listing fails, ec absorbs the error and
  // the set stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(p, ec)) b.children.insert(entry.path().string());
  return b;
}

// When the run created the folder, the whole missing tree is removed. Otherwise only new
// subfolders are removed; new plain files at the top level are left in place.
void KvhostRemoveWhatRunMade(const SKvhostPrefsBefore& b) {
  std::error_code ec;
  if (!b.missing.empty()) {
    std::filesystem::remove_all(b.missing, ec);
    return;
  }
  if (b.folder.empty()) return;
  std::vector<std::filesystem::path> made;
  for (const auto& entry : std::filesystem::directory_iterator(b.folder, ec))
    if (!b.children.count(entry.path().string()) && entry.is_directory(ec)) made.push_back(entry.path());
  for (const auto& p : made) std::filesystem::remove_all(p, ec);
}

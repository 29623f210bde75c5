/*
 * Checks a kvhost job before any step runs: the SOURCE_DATE_EPOCH time, the files the line reads,
 * the places --save, --save-all and --prefs write to, menu item names, page numbers, and the
 * plug-in's commands, settings, answers and actions. KvhostPrecheck is the entry point. It checks
 * the line's paths first, then walks the steps in order, tracking whether a command has run yet
 * and whether a --menu came earlier, and asks the plug-in's automation table to judge each step.
 * Each check prints its own message to stderr and returns false. The usage flag tells the caller
 * whether the fault lies in what was typed. KvhostOffers reads the table's size field to learn
 * which of its later entries a plug-in fills in.
 */
#include "app/KvhostChecks.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/ASNamedPath.h"
#include "host/PD.h"

// Parses the variable as plain decimal digits, so a sign, spaces or a fraction are refused.
// Checking for a value above kLast before each multiply keeps the sum inside 64 bits: the largest
// value multiplied is near 2.5e11, and times ten that still fits.
bool KvhostStaticTime(ASInt64* seconds) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  *seconds = 0;
  // An unset or empty variable is no error and leaves the time at 0.
  if (!text || !*text) return true;
  const ASInt64 kLast = 253402300799;  // 9999-12-31 23:59:59, the last a PDF date can say
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || *seconds > kLast) {
      std::fprintf(stderr, "kvhost: SOURCE_DATE_EPOCH wants whole seconds since 1970, not %s\n",
                   KvhostShown(text).c_str());
      return false;
    }
    *seconds = *seconds * 10 + (*c - '0');
  }
  // The loop checks only before it adds each digit, so the last digit can still push the value
  // over. For example, "253402300800" passes every check in the loop and is refused here.
  if (*seconds > kLast) {
    std::fprintf(stderr, "kvhost: SOURCE_DATE_EPOCH wants whole seconds since 1970, not %s\n",
                 KvhostShown(text).c_str());
    return false;
  }
  return true;
}

namespace {

// The folder a path lies in, whole, as a user would look for it.
std::string FolderOf(const std::string& path) {
  // If the path cannot be made absolute, it is used as given. If it is then relative with no
  // folder part, such as "in.pdf", the parent is empty and "." is returned.
  std::error_code ec;
  std::filesystem::path whole = std::filesystem::absolute(path, ec);
  if (ec) whole = path;
  whole = whole.lexically_normal();
  // A path ending in "/" has an empty filename, and its parent_path is the named folder itself. So
  // "a/b/" climbs twice, to "a": the folder it lies in, not the folder it names.
  std::filesystem::path folder = whole.has_filename() ? whole.parent_path() : whole.parent_path().parent_path();
  return folder.empty() ? "." : folder.string();
}

// Where a path that is not there was looked for: "the file in.pdf was not
// found in the folder /home/me", or "the folder /home/me/gone is not there",
// with how a relative path is read.
std::string WhereNotFound(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string name = std::filesystem::path(path).lexically_normal().filename().string();
  const std::string relative =
      std::filesystem::path(path).is_relative() ? " (a relative path is taken from the folder kvhost runs in)" : "";
  std::error_code ec;
  // A folder that is missing or is not a folder is reported in place of the file, because the file
  // cannot be looked for there.
  if (!std::filesystem::is_directory(folder, ec))
    return "the folder " + KvhostShown(folder) + " is not there" + relative;
  return "the file " + KvhostShown(name) + " was not found in the folder " + KvhostShown(folder) + relative;
}

}  // namespace

bool KvhostReadable(const std::string& option, const std::string& path) {
  ASNamedKind kind = kASNamedMissing;
  int error = 0;
  // Maps each result of the readability check to its own message. Only kASNamedCheckOk gives true.
  switch (ASNamedCheckReadable(path.c_str(), &kind, &error)) {
    case kASNamedCheckOk:
      return true;
    case kASNamedCheckNotThere:
      std::fprintf(stderr, "kvhost: %s %s: %s; check the name, or give the path of the file\n", option.c_str(),
                   KvhostShown(path).c_str(), WhereNotFound(path).c_str());
      return false;
    case kASNamedCheckWrongKind:
      std::fprintf(stderr, "kvhost: %s %s: not readable (a folder, not a file)\n", option.c_str(),
                   KvhostShown(path).c_str());
      return false;
    case kASNamedCheckSpecial:
      std::fprintf(stderr, "kvhost: %s %s: %s\n", option.c_str(), KvhostShown(path).c_str(),
                   ASNamedNotReadText(kind).c_str());
      return false;
    case kASNamedCheckDenied:
      std::fprintf(stderr, "kvhost: %s %s: not readable (%s)\n", option.c_str(), KvhostShown(path).c_str(),
                   std::strerror(error));
      return false;
  }
  // Any result the switch does not name is taken as not readable, and no message is printed.
  return false;
}

bool KvhostReadText(const std::string& option, const std::string& path, std::string* out) {
  // The readability check runs first, so a missing file, a folder or a denied file gets the same
  // message here as from KvhostReadable. The read below then only has to report size, kind and
  // read errors.
  if (!KvhostReadable(option, path)) return false;
  ASNamedKind kind = kASNamedFile;
  int error = 0;
  switch (ASNamedReadText(path.c_str(), kASNamedTextLimit, out, &kind, &error)) {
    case kASNamedReadOk:
      return true;
    case kASNamedReadTooLarge:
      std::fprintf(stderr,
                   "kvhost: %s %s: the file is larger than %zu MB, far more than a cabinet of parameters or "
                   "answers holds, and is not read; name the cabinet file itself\n",
                   option.c_str(), KvhostShown(path).c_str(), kASNamedTextLimit >> 20);
      return false;
    case kASNamedReadNotFile:
      std::fprintf(stderr, "kvhost: %s %s: it is %s, not a file, and is not read; give the path of a file\n",
                   option.c_str(), KvhostShown(path).c_str(), ASNamedKindText(kind));
      return false;
    case kASNamedReadFailed:
      break;
  }
  std::fprintf(stderr, "kvhost: %s %s: not readable (%s)\n", option.c_str(), KvhostShown(path).c_str(),
               std::strerror(error));
  return false;
}

ASPathName KvhostPathOf(const std::string& p) {
  return ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), p.c_str(), nullptr);
}

// Returns true once it has said why the path cannot be opened as a PDF. It returns false, saying
// nothing, when the path's kind gives no reason of its own, such as a plain file; the caller then
// speaks.
bool KvhostSayNotAFile(const std::string& path) {
  int error = 0;
  const ASNamedKind kind = ASNamedPathKind(path.c_str(), &error);
  if (kind == kASNamedFolder) {
    std::fprintf(stderr,
                 "kvhost: cannot open %s: it is a folder, not a PDF file; name the files in it (such as "
                 "%s/*.pdf)\n",
                 KvhostShown(path).c_str(), path == "/" ? "" : KvhostShown(path).c_str());
    return true;
  }
  if (ASNamedKindIsSpecial(kind)) {
    std::fprintf(stderr, "kvhost: cannot open %s: it is %s, not a PDF file, and is not read; name a PDF file\n",
                 KvhostShown(path).c_str(), ASNamedKindText(kind));
    return true;
  }
  if (kind == kASNamedUnreachable) {
    std::fprintf(stderr, "kvhost: cannot open %s: %s\n", KvhostShown(path).c_str(), std::strerror(error));
    return true;
  }
  // Only a missing path, or one whose folder is missing, gets the "where it was looked for" text
  // below.
  if (kind != kASNamedMissing && kind != kASNamedNoFolder) return false;
  std::fprintf(stderr, "kvhost: cannot open %s: %s\n", KvhostShown(path).c_str(), WhereNotFound(path).c_str());
  return true;
}

// Callback for the plug-in's text results: data must point to a std::string, which is replaced. A
// null text leaves it empty.
void KvhostKeepText(const char* text, void* data) { *static_cast<std::string*>(data) = text ? text : ""; }

namespace {

// The menu item titled text (as --list-menus shows it, or without its
// trailing "...", in any letter case), for a name that is no item's.
std::string ItemTitled(AVMenu menu, const std::string& text) {
  // Strips trailing dots and spaces and lowercases, so "Save As..." and "save as" compare equal.
  auto plain = [](std::string t) {
    while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.pop_back();
    for (char& c : t) c = (char)std::tolower((unsigned char)c);
    return t;
  };
  // Searches depth-first. An item's submenu is searched only when the item itself did not match,
  // so the first match in menu order wins.
  for (ASInt32 i = 0, n = AVMenuGetNumMenuItems(menu); i < n; ++i) {
    AVMenuItem item = AVMenuAcquireMenuItemByIndex(menu, i);
    // A title longer than the buffer is cut short by AVMenuItemGetTitle, and then it cannot match
    // a longer text.
    char title[300];
    AVMenuItemGetTitle(item, title, sizeof title);
    std::string found;
    // A text that is empty, or that holds only dots and spaces, matches nothing, so a blank title
    // never yields a name.
    if (!plain(text).empty() && plain(title) == plain(text)) found = ASAtomGetString(AVMenuItemGetName(item));
    AVMenu sub = found.empty() ? AVMenuItemGetSubmenu(item) : nullptr;
    if (sub) found = ItemTitled(sub, text);
    // The item is released after its submenu has been searched, and on every path, whether or not
    // it matched.
    AVMenuItemRelease(item);
    if (!found.empty()) return found;
  }
  return "";
}

std::string ItemTitledInMenubar(const std::string& text) {
  AVMenubar bar = AVAppGetMenubar();
  for (ASInt32 i = 0, n = AVMenubarGetNumMenus(bar); i < n; ++i) {
    // Each acquired menu is released before the result is returned.
    AVMenu menu = AVMenubarAcquireMenuByIndex(bar, i);
    std::string found = ItemTitled(menu, text);
    AVMenuRelease(menu);
    if (!found.empty()) return found;
  }
  return "";
}

}  // namespace

bool KvhostMenuItemNamed(const std::string& name) {
  // An exact item name is accepted at once. Only then is the name tried as a title, to suggest the
  // name the user meant.
  AVMenuItem item = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), name.c_str());
  if (item) {
    AVMenuItemRelease(item);
    return true;
  }
  const std::string named = ItemTitledInMenubar(name);
  if (!named.empty())
    std::fprintf(
        stderr, "kvhost: --menu %s: no menu item is named %s; the item titled so is named %s: write --menu %s\n",
        KvhostShown(name).c_str(), KvhostShown(name).c_str(), KvhostShown(named).c_str(), KvhostShown(named).c_str());
  else
    std::fprintf(stderr,
                 "kvhost: --menu %s: no menu item is named %s; --list-menus lists the names (the first word "
                 "of each line)\n",
                 KvhostShown(name).c_str(), KvhostShown(name).c_str());
  return false;
}

long KvhostPageNumber(const std::string& value, ASInt32 pages) {
  long back = 0;
  // A text form yields back, a count from the last page. With 10 pages, back 0 gives 10 and back 1
  // gives 9; back of 10 or more gives 0, which means no such page.
  if (KvhostPageText(value, &back)) return back < pages ? pages - back : 0;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // The number must use the whole text and lie from 1 to pages. So "12abc", "0" and 11 of 10 pages
  // all give 0.
  return end && !*end && n >= 1 && n <= pages ? n : 0;
}

bool KvhostPageInDocument(const std::string& value, ASInt32 pages) {
  if (KvhostPageNumber(value, pages) >= 1) return true;
  std::fprintf(stderr,
               "kvhost: --page %s: no such page; the active document has %d %s, numbered from 1: give "
               "--page a number from 1 to %d\n",
               KvhostShown(value).c_str(), (int)pages, pages == 1 ? "page" : "pages", (int)pages);
  return false;
}

namespace {

// The keys --list-commands shows.
std::vector<std::string> CommandKeys(const PIAutomationProcs* automation) {
  // Each line listed holds a key, then a tab and more text. The key is what comes before the first
  // tab, or the whole line when there is no tab.
  std::vector<std::string> keys;
  automation->listCommands(
      [](const char* line, void* data) {
        std::string l = line ? line : "";
        static_cast<std::vector<std::string>*>(data)->push_back(l.substr(0, l.find('\t')));
      },
      &keys);
  return keys;
}

}  // namespace

// Returns false, saying nothing, when the key is a listed command. Returns true once it has said
// the command is unknown.
bool KvhostSayUnknownCommand(const PIAutomationProcs* automation, const std::string& key) {
  auto lower = [](std::string t) {
    for (char& c : t) c = (char)std::tolower((unsigned char)c);
    return t;
  };
  std::string same;
  for (const std::string& k : CommandKeys(automation)) {
    if (k == key) return false;
    // A key that differs only in letter case is offered as the one meant. If several such keys
    // exist, the last one listed is offered.
    if (lower(k) == lower(key)) same = k;
  }
  if (!same.empty())
    std::fprintf(stderr, "kvhost: there is no command %s; keys are case-sensitive: %s\n", KvhostShown(key).c_str(),
                 same.c_str());
  else
    std::fprintf(stderr, "kvhost: there is no command %s; --list-commands lists the commands\n",
                 KvhostShown(key).c_str());
  return true;
}

// A plug-in fills the table up to its size field. An entry exists only when size reaches that
// entry's end offset. A null table offers nothing.
bool KvhostOffers(const PIAutomationProcs* automation, size_t end) { return automation && automation->size >= end; }

bool KvhostTakesSettings(const PIAutomationProcs* automation) {
  // Needs both entries inside the table's size and both set. Running with settings without a way
  // to check them, or the reverse, counts as not taking settings.
  return KvhostOffers(automation, offsetof(PIAutomationProcs, checkSettings) + sizeof automation->checkSettings) &&
         automation->runCommandWithSettings && automation->checkSettings;
}

bool KvhostPlugInChecks(const PIAutomationProcs* automation) {
  // The size must reach past listActions, and all three checking entries must be set. Otherwise
  // the precheck skips the plug-in's own checks.
  return KvhostOffers(automation, offsetof(PIAutomationProcs, listActions) + sizeof automation->listActions) &&
         automation->checkCommand && automation->checkAction && automation->listActions;
}

namespace {

// The --command at steps[at] runs directly on what the --command before it
// made: no other step that runs commands lies between them.
bool FollowsDirectly(const std::vector<SKvhostStep>& steps, size_t at) {
  // Counts down from the step before at, and the j-- > 0 test stops after index 0. For example,
  // with steps "--command A, --set X, --command B", B follows A directly; a --play between them
  // would make it false; a first --command gives false.
  for (size_t j = at; j-- > 0;) {
    if (steps[j].option == "--command") return true;
    if (KvhostRunsCommands(steps[j].option)) return false;
  }
  return false;
}

}  // namespace

bool KvhostCommandInputAt(const std::vector<SKvhostStep>& steps, size_t at, SKvhostCommandInput* in, bool readParams) {
  // Goes back to just after the previous --command, so a --set or --params belongs only to the
  // next --command, as the line parser requires.
  size_t from = at;
  while (from > 0 && steps[from - 1].option != "--command") --from;
  for (size_t j = from; j < at; ++j) {
    if (steps[j].option == "--set") in->settings.push_back(steps[j].value);
    // When several --params come before one command, each is read in turn and the last one's text
    // and file name are kept.
    if (steps[j].option == "--params" && readParams) {
      // Returns false only when a params file cannot be read, and that failure has already been
      // reported. With readParams false, only the settings are gathered and no file is touched.
      if (!KvhostReadText(steps[j].option, steps[j].value, &in->params)) return false;
      in->haveParams = true;
      in->paramsFile = steps[j].value;
    }
  }
  return true;
}

bool KvhostCommandChecks(const PIAutomationProcs* automation, const std::string& key, const SKvhostCommandInput& in,
                         ASInt32 pages, bool follows, bool* usage, const char* notRun) {
  // The pointers point into in.settings, which outlives the call because in is held by reference
  // for the whole function.
  std::vector<const char*> texts;
  for (const std::string& setting : in.settings) texts.push_back(setting.c_str());
  std::string why;
  // pages is -1 when the page count is not known. follows tells the plug-in whether this command
  // runs directly on the result of an earlier --command.
  const ASInt32 checked = automation->checkCommand(key.c_str(), in.haveParams ? in.params.c_str() : nullptr,
                                                   in.haveParams ? in.paramsFile.c_str() : nullptr, texts.data(),
                                                   (ASInt32)texts.size(), pages, follows ? 1 : 0, KvhostKeepText, &why);
  if (checked == kPICheckGood) return true;
  *usage = checked == kPICheckTyped;
  std::fprintf(stderr, "kvhost: --command %s: %s\nkvhost: %s\n", KvhostShown(key).c_str(), why.c_str(), notRun);
  return false;
}

namespace {

// Each setting of a --command read on its own, as its key takes it: a value
// that does not read, is out of range, or has a key the command does not
// have is named with its --set. False (said) for the first such.
bool SettingsRead(const PIAutomationProcs* automation, const std::string& key, const SKvhostCommandInput& in) {
  // Each setting is checked alone, so the first one that fails is the one named in the message.
  for (const std::string& setting : in.settings) {
    const char* text[] = {setting.c_str()};
    std::string why;
    if (!automation->checkSettings(key.c_str(), text, 1, KvhostKeepText, &why)) {
      std::fprintf(stderr, "kvhost: --set %s: %s\nkvhost: nothing was run\n", KvhostShown(setting).c_str(),
                   why.c_str());
      return false;
    }
  }
  return true;
}

// A path the system would refuse for its length, named with the part that
// is too long. False (said) when so.
bool LengthOk(const std::string& option, const std::string& path) {
  std::string part;
  size_t most = 0;
  if (!ASNamedTooLong(path, &part, &most)) return true;
  // The three cases are these. The whole path is over the path limit. The whole path is one name
  // over NAME_MAX. Or one name within the path is too long.
  if (part.size() == path.size() && most != NAME_MAX)
    std::fprintf(stderr,
                 "kvhost: %s %s: the path is %zu bytes long, more than the %zu bytes a path can have; give a "
                 "shorter path\n",
                 option.c_str(), KvhostShown(path).c_str(), path.size(), most);
  else if (part.size() == path.size())
    std::fprintf(stderr,
                 "kvhost: %s %s: the name is %zu bytes long, more than the %zu bytes a file or folder name can "
                 "have; give a shorter name\n",
                 option.c_str(), KvhostShown(path).c_str(), part.size(), most);
  else
    std::fprintf(stderr,
                 "kvhost: %s %s: the name %s in it is %zu bytes long, more than the %zu bytes a file or folder "
                 "name can have; give a shorter name\n",
                 option.c_str(), KvhostShown(path).c_str(), KvhostShown(part).c_str(), part.size(), most);
  return false;
}

// The folder a folder that is not there yet would be made in (the nearest
// part of its path that is there), and the first folder made in it; made
// and removed at once to learn that it can be. False (said) when it cannot.
bool FolderCanBeMade(const std::string& option, const std::string& path, const std::filesystem::path& there,
                     const char* example) {
  // Climbs from path until its parent is there, giving the first folder that would be made. For
  // "a/b/c" with there "a", that is "a/b". The loop also stops at an empty parent, or at the root,
  // whose parent is itself.
  std::filesystem::path first = path;
  while (!first.parent_path().empty() && first.parent_path() != there && first.parent_path() != first)
    first = first.parent_path();
  // Returns an errno value, and 0 means the folder can be made. The folder is made and removed
  // right away.
  const int error = ASNamedFolderCanBeMade(first.string());
  if (error == 0) return true;
  std::fprintf(stderr,
               "kvhost: %s %s: the folder %s cannot be made in %s (%s); name a folder you can write to, such as "
               "%s %s\n",
               option.c_str(), KvhostShown(path).c_str(), KvhostShown(first.filename().string()).c_str(),
               KvhostShown(there.string()).c_str(), std::strerror(error), option.c_str(), example);
  return false;
}

// A --save writes a file into a folder that is there; the path is no
// folder and not empty. False (said) when not.
bool SaveTargetOk(const std::string& path) {
  // The steps run in order: empty, then length, then folder, then special kind, then trailing
  // slash, then the folder the file would go in. Each step reports its own fault.
  if (path.empty()) {
    std::fprintf(stderr, "kvhost: --save \"\": the path is empty; give the file to save to, such as --save out.pdf\n");
    return false;
  }
  if (!LengthOk("--save", path)) return false;
  const ASNamedKind kind = ASNamedPathKind(path.c_str());
  if (kind == kASNamedFolder) {
    std::fprintf(stderr,
                 "kvhost: --save %s: it is a folder; give the path of a file in it (--save-all DIR saves into "
                 "a folder)\n",
                 KvhostShown(path).c_str());
    return false;
  }
  if (ASNamedKindIsSpecial(kind)) {
    std::fprintf(stderr, "kvhost: --save %s: %s\n", KvhostShown(path).c_str(), ASNamedNotSavedText(kind).c_str());
    return false;
  }
  // "outdir/" names a folder: the one missing is outdir itself.
  if (kind != kASNamedFile && !path.empty() && path.back() == '/') {
    // Trailing slashes are stripped but at least one character is kept, so "out//" is reported as
    // the folder "out".
    std::string folderNamed = path;
    while (folderNamed.size() > 1 && folderNamed.back() == '/') folderNamed.pop_back();
    std::fprintf(stderr,
                 "kvhost: --save %s: the folder %s does not exist, and a path ending in \"/\" names a "
                 "folder; give the path of a file in a folder that is there, such as --save %s/out.pdf once "
                 "%s is made, or --save-all %s to save into a folder that is made\n",
                 KvhostShown(path).c_str(), KvhostShown(folderNamed).c_str(), KvhostShown(folderNamed).c_str(),
                 KvhostShown(folderNamed).c_str(), KvhostShown(folderNamed).c_str());
    return false;
  }
  int error = 0;
  // ASNamedSavePlace judges the folder the file would be written into. Its error is an errno value
  // for the unwritable case.
  switch (ASNamedSavePlace(path, &error)) {
    case kASNamedPlaceOk:
      return true;
    case kASNamedPlaceNoFolder:
      std::fprintf(stderr,
                   "kvhost: --save %s: the folder %s does not exist; make it first, or save into a folder "
                   "that is there\n",
                   KvhostShown(path).c_str(), KvhostShown(FolderOf(path)).c_str());
      return false;
    case kASNamedPlaceNotFolder:
      std::fprintf(stderr, "kvhost: --save %s: %s is a file, not a folder; a file cannot be saved inside it\n",
                   KvhostShown(path).c_str(), KvhostShown(std::filesystem::path(path).parent_path().string()).c_str());
      return false;
    case kASNamedPlaceUnwritable:
      std::fprintf(stderr,
                   "kvhost: --save %s: the folder %s cannot be written to (%s); save into a folder you can "
                   "write to, such as --save ~/%s\n",
                   KvhostShown(path).c_str(), KvhostShown(FolderOf(path)).c_str(), std::strerror(error),
                   KvhostShown(std::filesystem::path(path).filename().string()).c_str());
      return false;
    case kASNamedPlaceTooLong:
      // LengthOk names the part of the path that is too long.
      return LengthOk("--save", path);
  }
  return false;
}

// A --save-all saves into a folder that is there or can be made: the
// nearest part of its path that is there is a folder.
bool SaveAllTargetOk(const std::string& path) {
  if (path.empty()) {
    std::fprintf(stderr,
                 "kvhost: --save-all \"\": the folder is empty; give the folder to save into, such as "
                 "--save-all out\n");
    return false;
  }
  if (!LengthOk("--save-all", path)) return false;
  std::error_code ec;
  std::filesystem::path there = path;
  while (!there.empty() && !std::filesystem::exists(there, ec)) there = there.parent_path();
  if (there.empty()) there = ".";
  if (!std::filesystem::is_directory(there, ec)) {
    std::fprintf(stderr, "kvhost: --save-all %s: %s is %s, not a folder; the folder cannot be made there\n",
                 KvhostShown(path).c_str(), KvhostShown(there.string()).c_str(),
                 ASNamedKindText(ASNamedPathKind(there.c_str())));
    return false;
  }
  // Write and search permission on that folder are both needed to make or fill a folder in it. The
  // message reads errno from this access call.
  if (access(there.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr,
                 "kvhost: --save-all %s: the folder %s cannot be written to (%s); save into a folder you can "
                 "write to, such as --save-all ~/sheets\n",
                 KvhostShown(path).c_str(), KvhostShown(there.string()).c_str(), std::strerror(errno));
    return false;
  }
  // A missing folder is tried by making its first missing part. An existing folder is tried by
  // ASNamedFolderTakesFile, which returns an errno value, with 0 meaning it takes a file.
  if (!std::filesystem::exists(path, ec)) return FolderCanBeMade("--save-all", path, there, "~/sheets");
  if (const int error = ASNamedFolderTakesFile(path)) {
    std::fprintf(stderr,
                 "kvhost: --save-all %s: the folder takes no file (%s); save into a folder you can write to, such as "
                 "--save-all ~/sheets\n",
                 KvhostShown(path).c_str(), std::strerror(error));
    return false;
  }
  return true;
}

// Steps run on the active document: the last file named, then what the
// steps make. Only a --menu (a merge whose dialog names its documents by
// their titles) reads an input that is not active.
bool LineReadsEveryInput(const SKvhostJob& o) {
  // Takes a single input, or none, as is. A --menu anywhere may read the other open documents, so
  // it lets every input stand.
  if (o.files.size() < 2) return true;
  bool works = false;
  for (const SKvhostStep& s : o.steps) {
    if (s.option == "--menu") return true;
    works = works || KvhostRunsCommands(s.option) || s.option == "--save" || s.option == "--save-all" ||
            s.option == "--page";
  }
  // With no step that works on the active document, extra inputs are only opened, and nothing is
  // reported.
  if (!works) return true;
  const std::string& active = o.files.back();
  for (size_t i = 0; i + 1 < o.files.size(); ++i) {
    // Naming the active file again is not reported. Only an earlier input that is a different file
    // is an error.
    if (KvhostSameFile(o.files[i], active)) continue;
    std::fprintf(stderr,
                 "kvhost: %s: no step reads this input: --command, --play, --replay, --page and --save work on the "
                 "active document, which is the last file named (%s) and then what the steps make of it; run "
                 "kvhost once for each file, or leave %s out\n",
                 KvhostShown(o.files[i]).c_str(), KvhostShown(active).c_str(), KvhostShown(o.files[i]).c_str());
    return false;
  }
  return true;
}

}  // namespace

void KvhostNoteInputsNotRead(const SKvhostJob& o) {
  // Only a note, never an error. It looks at the first step that works on a document; if that is
  // not a --command, it returns without a note.
  if (o.quiet || o.files.empty()) return;
  for (size_t i = 0; i < o.steps.size(); ++i) {
    const SKvhostStep& s = o.steps[i];
    if (!KvhostRunsCommands(s.option) && s.option != "--save" && s.option != "--save-all" && s.option != "--page")
      continue;
    if (s.option != "--command") return;
    std::string why;
    if (s.value == "CreateSample") {
      why = "CreateSample makes a document of its own";
    } else if (s.value == "EvenOddShuffle") {
      SKvhostCommandInput in;
      // With readParams false, no --params file is read; only the settings are needed here.
      KvhostCommandInputAt(o.steps, i, &in, false);
      bool odd = false, even = false;
      for (const std::string& setting : in.settings) {
        odd = odd || setting.rfind("OddPath=", 0) == 0;
        even = even || setting.rfind("EvenPath=", 0) == 0;
      }
      // The shuffle ignores the inputs only when both paths are set. With one path or none, it
      // reads the active document and no note is given.
      if (odd && even) why = "the merge reads the two files OddPath and EvenPath name";
    }
    // Any other command is taken to read the active document.
    if (why.empty()) return;
    for (const std::string& f : o.files)
      std::fprintf(stderr,
                   "kvhost: note: no step reads %s: %s, and the steps after it work on what it makes; leave "
                   "%s out of the line (--quiet leaves this note out)\n",
                   KvhostShown(f).c_str(), why.c_str(), KvhostShown(f).c_str());
    return;
  }
}

namespace {

// A --save onto the file another open document was read from would put the
// active document's pages in its place; onto the active document's own
// file (the last file named) it is asked for.
bool SavesLeaveOtherInputs(const SKvhostJob& o) {
  if (o.files.size() < 2) return true;
  const std::string& active = o.files.back();
  for (const SKvhostStep& s : o.steps) {
    if (s.option != "--save") continue;
    for (size_t i = 0; i + 1 < o.files.size(); ++i) {
      // Saving to the active document's own file is allowed, even when that file was also named
      // earlier on the line.
      if (!KvhostSameFile(s.value, o.files[i]) || KvhostSameFile(o.files[i], active)) continue;
      std::fprintf(stderr,
                   "kvhost: --save %s would write over %s, another input, with the active document (made from %s, "
                   "the last file named); save to another path\n",
                   KvhostShown(s.value).c_str(), KvhostShown(o.files[i]).c_str(), KvhostShown(active).c_str());
      return false;
    }
  }
  return true;
}

// Every path the line names for writing, and every input, before any step
// runs. False (said) on the first that cannot be.
bool LinePathsOk(const SKvhostJob& o) {
  // The read and write paths are checked in step order, and the first fault stops the check. The
  // checks that look at the whole line come after.
  for (const SKvhostStep& s : o.steps) {
    const bool reads =
        s.option == "--params" || s.option == "--answers" || s.option == "--replay" || s.option == "--history";
    if (reads && !KvhostReadable(s.option, s.value)) return false;
    if (s.option == "--save" && !SaveTargetOk(s.value)) return false;
    if (s.option == "--save-all" && !SaveAllTargetOk(s.value)) return false;
  }
  return SavesLeaveOtherInputs(o) && LineReadsEveryInput(o);
}

// The pages of the document the first command runs on (the last file
// named), when a --set names a page of it; -1 when not known.
ASInt32 FirstPagesForTypedPages(const SKvhostJob& o) {
  static const char* const kPageKeys[] = {
      "PageNum=", "FromPage=", "ToPage=", "Source:Range:From=", "Source:Range:To=", "SizeAsPage="};
  bool named = false;
  for (const SKvhostStep& s : o.steps)
    for (const char* k : kPageKeys) named = named || (s.option == "--set" && s.value.rfind(k, 0) == 0);
  if (!named || o.files.empty()) return -1;
  // The PDF is opened only when a page key appears, so a line without one reads no page count.
  return ASNamedPDFPages(o.files.back().c_str());
}

// A step that works on the active document, which a line without an input
// file does not have until a command makes one.
bool NeedsActiveDocument(const std::string& option) {
  return option == "--page" || option == "--save" || option == "--play" || option == "--replay";
}

// A line that names no input file and has a step that needs one before any
// command that could make a document. False (said) when so.
bool LineHasItsInput(const SKvhostJob& o) {
  if (!o.files.empty()) return true;
  for (const SKvhostStep& s : o.steps) {
    // A --command or --menu may make a document, so the check stops at the first one. A step that
    // needs a document before it has none to work on. For example, "--save out.pdf --command
    // CreateSample" with no input fails at the --save.
    if (s.option == "--command" || s.option == "--menu") return true;
    if (!NeedsActiveDocument(s.option)) continue;
    std::fprintf(stderr,
                 "kvhost: %s %s: no input file is named, so there is no document to work on; name the PDF last on "
                 "the line, such as kvhost ... %s %s in.pdf\n",
                 s.option.c_str(), KvhostShown(s.value).c_str(), s.option.c_str(), KvhostShown(s.value).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool KvhostPrecheck(const SKvhostJob& o, bool* usage) {
  // Every false return on the way counts as a usage error unless a branch clears the flag first.
  // Only a full pass clears it for true.
  const PIAutomationProcs* automation = PIGetAutomation();
  // An older plug-in can read only the settings' values before.
  const bool checks = KvhostPlugInChecks(automation);
  *usage = true;
  if (!LinePathsOk(o) || !LineHasItsInput(o)) return false;
  bool menuBefore = false;  // a dialog may make an action that a later --play plays
  bool ranBefore = false;   // a step before this one runs commands
  // No input named: the first command runs with no document open.
  const ASInt32 firstPages = o.files.empty() ? 0 : FirstPagesForTypedPages(o);
  // first is true until a step that runs commands has been passed. Only then are page counts of
  // the last file known to hold.
  for (size_t i = 0; i < o.steps.size(); ++i) {
    const SKvhostStep& s = o.steps[i];
    // first is read before ranBefore takes this step into account, so a step is still first when
    // it is itself the first command.
    const bool first = !ranBefore;
    ranBefore = ranBefore || KvhostRunsCommands(s.option);
    if (s.option == "--command") {
      SKvhostCommandInput in;
      // With checks false, a --params file is not read here, because an older plug-in could not
      // judge it.
      if (!KvhostCommandInputAt(o.steps, i, &in, checks)) return false;
      if (!in.settings.empty() && !KvhostTakesSettings(automation)) {
        std::fprintf(stderr, "kvhost: --set: this plug-in takes no parameters by --set; give them with --params\n");
        *usage = false;
        return false;
      }
      if (!SettingsRead(automation, s.value, in) ||
          (checks &&
           !KvhostCommandChecks(automation, s.value, in, first ? firstPages : -1, FollowsDirectly(o.steps, i), usage)))
        return false;
    } else if (s.option == "--menu") {
      if (!KvhostMenuItemNamed(s.value)) return false;
    } else if (s.option == "--page") {
      // Before any command runs, the page is one of the last file's.
      const ASInt32 pages = first && !o.files.empty() ? ASNamedPDFPages(o.files.back().c_str()) : -1;
      // A page count of -1, after a command or with no input, skips this check. The page is then
      // judged when the step runs.
      if (pages > 0 && !KvhostPageInDocument(s.value, pages)) return false;
    } else if (!checks) {
      continue;
    } else if (s.option == "--answers") {
      std::string text;
      if (!KvhostReadText(s.option, s.value, &text)) return false;
      // The answers are given to the plug-in here only to learn whether they read. They are
      // cleared right away, so no dialog answers from them during the later checks.
      const bool read = automation->answerDialogsFrom(text.c_str(), s.value.c_str());
      automation->answerDialogsFrom(nullptr, nullptr);  // they answer from their own step on
      if (!read) {
        std::fprintf(stderr, "kvhost: --answers %s: the answers could not be read; nothing was run\n",
                     KvhostShown(s.value).c_str());
        *usage = false;  // what the file holds, not what was typed
        return false;
      }
    } else if (s.option == "--replay" || s.option == "--history") {
      if (!KvhostReadable(s.option, s.value)) return false;
    } else if (s.option == "--play" && !menuBefore) {
      std::string why;
      if (!automation->checkAction(s.value.c_str(), KvhostKeepText, &why)) {
        std::fprintf(stderr, "kvhost: --play %s: %s\nkvhost: nothing was run\n", KvhostShown(s.value).c_str(),
                     why.c_str());
        return false;
      }
    }
    menuBefore = menuBefore || s.option == "--menu";
  }
  *usage = false;
  return true;
}

bool KvhostPrefsFolderOk(const std::string& prefs) {
  if (!LengthOk("--prefs", prefs)) return false;
  std::error_code ec;
  std::filesystem::path there = prefs;
  while (!there.empty() && !std::filesystem::exists(there, ec)) there = there.parent_path();
  if (there.empty()) there = ".";
  // An existing folder is taken as it is. A missing one must be one that can be made. A file on
  // the way, or at prefs itself, is refused below with its kind.
  if (std::filesystem::is_directory(there, ec))
    return std::filesystem::exists(prefs, ec) || FolderCanBeMade("--prefs", prefs, there, "~/kvprefs");
  std::fprintf(stderr,
               "kvhost: --prefs %s: %s is %s, not a folder; --prefs names the folder that holds the "
               "preferences (it is made when missing)\n",
               KvhostShown(prefs).c_str(), KvhostShown(there.string()).c_str(),
               ASNamedKindText(ASNamedPathKind(there.c_str())));
  return false;
}

#include "frame/Automation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/KCabPersist.h"
#include "foundation/KCabXML.h"
#include "foundation/CLocale.h"
#include "foundation/KParams.h"
#include "foundation/LengthText.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageFormat.h"
#include "foundation/ProductName.h"
#include "foundation/RunCab.h"
#include "foundation/TextCut.h"
#include "host/ASNamedPath.h"
#include "host/ASNearest.h"
#include "frame/CmdColl.h"
#include "pdftools/CommandHistory.h"
#include "frame/CmdList.h"
#include "frame/CommandModules.h"
#include "frame/FramePrivate.h"
#include "frame/ImpMenus.h"
#include "frame/KVCommands.h"
#include "frame/KVMemory.h"
#include "frame/ParamSettings.h"
#include "frame/ProcMan.h"
#include "frame/SheetPreview.h"
#include "host/AV.h"
#include "host/AVAlert.h"
#include "host/PD.h"
#include "kctl/KCtlAutomation.h"
#include "pdftools/PageSizes.h"

using frame_detail::CabHolder;
using frame_detail::Msg;

namespace {

// The answers the responder uses (it keeps only a pointer to them).
SKCab* gAnswers = nullptr;
bool gUnattended = false;

// Messages go to the host's alert with their kind; the host prints them and
// answers questions with their default.
void HostAlertFilter(const char* text, ASInt32 type, void*) {
  ASInt32 icon = AVAlertIconNote;
  if (type == kAutoMessageError) icon = AVAlertIconError;
  else if (type == kAutoMessageWarning) icon = AVAlertIconWarning;
  else if (type == kAutoMessageConfirm) icon = AVAlertIconQuestion;
  AVAlertWithTitle(gKCtlAlertTitle, icon, text ? text : "", nullptr, nullptr, nullptr);
}

// From the first call of the table on there is no user: alerts are printed
// by the host and dialogs are answered.
void UnattendedAlerts() {
  if (gUnattended) return;
  gUnattended = true;
  gAutoMessageMode.mode = kAutoMessageModeFilter;
  gAutoMessageMode.filter = HostAlertFilter;
  gAutoMessageMode.destination = nullptr;
}

void Unattended() {
  UnattendedAlerts();
  if (!KCtlAutomationActive()) KCtlAutomationStart(gAnswers, kKCtlAutomationDefaultSteps);
}

// What an element of cabinet XML must hold, in a user's words.
const char* ElementNeeds(const char* kind) {
  switch (kind[0]) {
    case 'I':
      return Msg("kparam.kind.int");
    case 'U':
      return Msg("kparam.found.uns");
    case 'F':
      return Msg("kparam.kind.number");
    case 'B':
      return Msg("kparam.kind.bool");
    case 'D':
      return Msg("kparam.kind.cab");
    default:
      return Msg("kparam.kind.text");
  }
}

// "-2147483648 to 2147483647": what an element of this kind holds.
std::string ElementRange(const char* kind) {
  return kind[0] == 'U' ? "0 to 4294967295" : "-2147483648 to 2147483647";
}

// The parameter table of a command key, from the command modules.
const SKParamTable* ParamTableOf(const char* key) {
  auto table = KVCommandModules().CommandParamTable;
  return table ? table(key) : nullptr;
}

// Why a whole number does not read although it is one: its key's range when
// the command's table knows the key, else what its element holds.
void SayNumberTooLarge(char* text, size_t size, const char* what, const SKCabXMLReadProblem& p, const char* command) {
  const SKParamDef* def = KParamTableFind(ParamTableOf(command), p.key);
  if (def && (def->kind == kKParamInt || def->kind == kKParamPage)) {
    char range[200];
    KParamFormatRange(def, range, sizeof range);
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.outofrange",
                           "The %s could not be read: line %d, %s holds %s, which is out of its range: %s takes %s "
                           "from %s.",
                           text, size, "sdsssss", what, (int)p.line, p.key, p.text, p.key,
                           KParamKindName(def->kind), range);
    return;
  }
  FormatMessageByKeyUTF8(nullptr, "kvauto.err.toolarge",
                         "The %s could not be read: line %d, %s holds %s, a whole number beyond what an <%s> element "
                         "holds (%s).",
                         text, size, "sdssss", what, (int)p.line, p.key, p.text, p.kind, ElementRange(p.kind).c_str());
}

// Why the text is no cabinet XML at all, or not well-formed.
void SayNotCabinetXML(char* text, size_t size, const char* what, const SKCabXMLReadProblem& p) {
  const int line = (int)p.line;
  switch (p.reason) {
    case kKCabXMLNoElement:
      if (p.found[0])
        FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.noelement",
                               "The %s could not be read as cabinet XML: line %d holds \"%s\", not an element; cabinet "
                               "XML is a RUVURAZAR element that holds one ITEMS element.",
                               text, size, "sds", what, line, p.found);
      else
        FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.empty",
                               "The %s could not be read as cabinet XML: it holds no element; cabinet XML is a "
                               "RUVURAZAR element that holds one ITEMS element.",
                               text, size, "s", what);
      return;
    case kKCabXMLForeignRoot:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.root",
                             "The %s could not be read as cabinet XML: line %d begins with the element <%s>, where "
                             "cabinet XML begins with <RUVURAZAR>.",
                             text, size, "sds", what, line, p.found);
      return;
    case kKCabXMLForeignNamespace:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.namespace",
                             "The %s could not be read as cabinet XML: line %d gives the namespace \"%s\", where "
                             "cabinet XML has \"%s\".",
                             text, size, "sdss", what, line, p.found, kKCabXMLNamespace);
      return;
    case kKCabXMLNoItems:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.noitems",
                             "The %s could not be read as cabinet XML: the <%s> element of line %d holds no <ITEMS> "
                             "element; the entries go inside one.",
                             text, size, "ssd", what, p.found, line);
      return;
    case kKCabXMLUnclosed:
      if (p.closer[0])
        FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.unclosed",
                               "The %s could not be read: line %d, <%s> is not closed before </%s> on line %d; add "
                               "its </%s>.",
                               text, size, "sdssds", what, line, p.found, p.closer, (int)p.closerLine, p.found);
      else
        FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.cutoff",
                               "The %s could not be read: line %d, <%s> is not closed before the text ends on line %d; "
                               "is the file cut off?",
                               text, size, "sdsd", what, line, p.found, (int)p.closerLine);
      return;
    case kKCabXMLStrayEnd:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.stray",
                             "The %s could not be read: line %d, </%s> closes no open element.", text, size, "sds",
                             what, line, p.found);
      return;
    case kKCabXMLCutOff:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.cuttag",
                             "The %s could not be read: the text ends inside a tag or comment on line %d; is the file "
                             "cut off?",
                             text, size, "sd", what, line);
      return;
    case kKCabXMLOutsideRoot:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.outside",
                             "The %s could not be read: line %d, \"%s\" stands outside the <RUVURAZAR> element.",
                             text, size, "sds", what, line, p.found);
      return;
    case kKCabXMLSecondItems:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.seconditems",
                             "The %s could not be read: line %d holds a second <ITEMS> inside <%s>; one <ITEMS> "
                             "holds all its entries.",
                             text, size, "sds", what, line, p.closer);
      return;
    case kKCabXMLForeignKind:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.kind",
                             "The %s could not be read: line %d, <%s> is no element of cabinet XML; the entries are "
                             "<I>, <U>, <F>, <B>, <S>, <A>, <NULL> and <DICT>.",
                             text, size, "sds", what, line, p.found);
      return;
    case kKCabXMLMisplaced:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.misplaced",
                             "The %s could not be read: line %d, <%s> does not go inside <%s>; <RUVURAZAR> and <DICT> "
                             "hold one <ITEMS>, an <ITEMS> holds the entries, and an entry holds only its value.",
                             text, size, "sdss", what, line, p.found, p.closer);
      return;
    case kKCabXMLStrayText:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.xml.text",
                             "The %s could not be read: line %d, \"%s\" stands inside <%s> beside the entries; a value "
                             "goes inside its element, such as <I N='Count'>2</I>.",
                             text, size, "sdss", what, line, p.found, p.closer);
      return;
    default:
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.badxml", "The %s could not be read as cabinet XML.", text, size, "s",
                             what);
  }
}

// A number element holding a length with a unit ("10mm"): lengths in a file
// are points, as the dialogs write them, so the points it meant are named.
// False when the text is no such length.
bool SayLengthWithUnit(char* text, size_t size, const char* what, const SKCabXMLReadProblem& problem) {
  if (problem.kind[0] != 'F' && problem.kind[0] != 'I') return false;
  char* end = nullptr;
  const double amount = CLocaleStrtod(problem.text, &end);
  if (!end || end == problem.text) return false;
  while (*end == ' ') ++end;
  // The unit word as written, in the units a length takes.
  const std::string unit(end);
  double meant = 0;
  if (unit.empty() || !LengthTextToPoints(amount, unit, 1.0, &meant)) return false;
  char points[64];
  KParamFormatNumber(meant, points, sizeof points);
  FormatMessageByKeyUTF8(nullptr, "kvauto.err.unitinfile",
                         "The %s could not be read: line %d, %s holds \"%s\", a length with a unit; lengths in a "
                         "parameter file are points, written without one: %s is %s, <F N='%s'>%s</F> (--set %s=%s "
                         "takes the unit).",
                         text, size, "sdssssssss", what, (int)problem.line, problem.key, problem.text, problem.text,
                         points, problem.key, points, problem.key, problem.text);
  return true;
}

// A cabinet from a text a person wrote for this run; null, with why, when it
// does not read or is not well-formed. The text is named with the file it
// came from (source, may be null); an element that does not read is named
// with its key and line, a whole number out of range with the range that
// command's table gives its key.
SKCab* ReadCabinet(const char* xml, const char* what, const char* source, const char* command, std::string* why) {
  ASBool error = 0;
  SKCabXMLReadProblem problem;
  std::memset(&problem, 0, sizeof problem);
  SKCab* cab = xml ? KCabReadWellFormedFromBuffer(xml, (ASInt32)std::strlen(xml), &error, &problem) : nullptr;
  if (!cab || error) {
    if (cab) KCabDestroy(cab);
    char named[1200];
    if (source && *source) {
      FormatMessageByKeyUTF8(nullptr, "kvauto.what.infile", "%s in %s", named, sizeof named, "ss", what, source);
      what = named;
    }
    char text[2000];
    if (cab && problem.reason == kKCabXMLNumberTooLarge)
      SayNumberTooLarge(text, sizeof text, what, problem, command);
    else if (cab && problem.kind[0] && problem.key[0] && SayLengthWithUnit(text, sizeof text, what, problem))
      ;
    else if (cab && problem.kind[0] && problem.key[0])
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.badvalue",
                             "The %s could not be read: line %d, %s holds \"%s\", which is not %s.", text, sizeof text,
                             "sdsss", what, (int)problem.line, problem.key, problem.text, ElementNeeds(problem.kind));
    else if (cab && problem.kind[0])
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.nokey", "The %s could not be read: line %d, the %s element has no N.",
                             text, sizeof text, "sds", what, (int)problem.line, problem.kind);
    else
      SayNotCabinetXML(text, sizeof text, what, problem);
    *why = text;
    return nullptr;
  }
  return cab;
}

// The command keys --list-commands shows.
std::vector<std::string> CommandKeys() {
  std::vector<std::string> keys;
  SKCab* collection = GetDefaultCmdColl();
  if (!collection) return keys;
  KCabConstEnum(
      collection,
      [](SKCab*, const char* key, ASInt32 type, void* data) -> ASBool {
        if (type == kKCabTypeCab && CmdCollFindCommand(nullptr, ASAtomFromString(key)))
          static_cast<std::vector<std::string>*>(data)->emplace_back(key);
        return 1;
      },
      &keys);
  return keys;
}

// A parameter file written for another command: none of its keys is one of
// command's, and every one is another command's. That command's key, with
// the file's keys in *keys; empty when the file may be command's own.
std::string FileIsForAnother(const char* command, SKCab* file, std::string* keys) {
  std::vector<std::string> top;
  KCabConstEnum(
      file,
      [](SKCab*, const char* key, ASInt32, void* data) -> ASBool {
        if (key && key[0] != '.') static_cast<std::vector<std::string>*>(data)->emplace_back(key);
        return 1;
      },
      &top);
  const SKParamTable* own = ParamTableOf(command);
  if (top.empty() || !own) return "";
  for (const std::string& k : top)
    if (KParamTableFind(own, k.c_str())) return "";
  for (const std::string& other : CommandKeys()) {
    const SKParamTable* table = other == command ? nullptr : ParamTableOf(other.c_str());
    if (!table) continue;
    bool all = true;
    for (const std::string& k : top) all = all && KParamTableFind(table, k.c_str());
    if (!all) continue;
    for (size_t i = 0; i < top.size() && i < 4; ++i) *keys += (i ? ", " : "") + top[i];
    if (top.size() > 4) *keys += ", ...";
    return other;
  }
  return "";
}

// "There is no command Reverse; did you mean ReversePageOrder?"
std::string NoCommandText(const char* key) {
  const std::vector<std::string> keys = CommandKeys();
  std::vector<const char*> names;
  for (const std::string& k : keys) names.push_back(k.c_str());
  ASInt32 nearest[8];
  const ASInt32 n = ASNearestNames(key, names.data(), (ASInt32)names.size(), nearest, 8);
  std::string near;
  for (ASInt32 i = 0; i < n; ++i) near += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + keys[(size_t)nearest[i]];
  char text[600];
  if (!near.empty())
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.nocommandnear", "There is no command %s; did you mean %s?", text,
                           sizeof text, "ss", ShownValueUTF8(key).c_str(), near.c_str());
  else
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.nocommand",
                           "There is no command %s; --list-commands lists the commands.", text, sizeof text, "s",
                           ShownValueUTF8(key).c_str());
  return text;
}

// The parameters a run of command (by key) takes from a file's text and
// settings: the command's defaults, the file's entries over them, then each
// setting in order. The keys the file and the settings gave are put under
// kKParamGivenKey (a length typed with a unit holds the unit's word);
// typed receives the settings' keys by their paths. Null,
// with why, when the file or a setting does not read.
SKCab* RunParams(SKCab* command, const char* key, const char* paramsXML, const char* source,
                 const char* const* settings, ASInt32 count, std::vector<std::string>* typed, std::string* why) {
  CabHolder given(paramsXML ? ReadCabinet(paramsXML, Msg("kvauto.what.params"), source, key, why) : KCabNewInner());
  if (!given.get()) return nullptr;
  SKCab* defaults = KCabGetCab(command, "DefaultParams");
  CabHolder params(defaults ? KCabDup(defaults) : KCabNewInner());
  KCabCopy(given.get(), params.get());
  // Which keys the user wrote, apart from the defaults: a key the chosen
  // mode does not read is warned about only when the user gave it, in the
  // file or by a setting.
  for (ASInt32 i = 0; settings && i < count; ++i) {
    char text[1200];
    if (!KVParamSettingApply(ParamTableOf(key), GetSystemDefaultPageSizeCollection(), params.get(), settings[i], text,
                             sizeof text)) {
      *why = text;
      return nullptr;
    }
    // By its whole path, so that a key inside a group counts as given too.
    const std::string set = settings[i];
    const std::string path = set.substr(0, set.find('='));
    if (typed && std::find(typed->begin(), typed->end(), path) == typed->end()) typed->push_back(path);
    // A length typed with its unit keeps the unit there, so that what a run
    // says of the amount says it as it was typed.
    std::string unit;
    double amount = 0;
    if (!path.empty() && path.size() < set.size() && LengthTextReadAmount(set.substr(path.size() + 1), &amount, &unit) &&
        LengthTextIsUnit(unit))
      KCabPutStringCopy(given.get(), path.c_str(), unit.c_str());
    else if (!path.empty() && !KCabKnown(given.get(), path.c_str()))
      KCabPutNull(given.get(), path.c_str());
  }
  KCabPutCab(params.get(), kKParamGivenKey, given.Release());
  return params.Release();
}

// ---- what a command's parameters name outside themselves

// The file a run of command reads pages from, with the key that names it:
// InsertBlanks' File, or a sheet or blank size of a file's pages as
// backgrounds. Null when it reads none.
const char* FileRead(const char* command, SKCab* params, std::string* key) {
  if (!params) return nullptr;
  auto word = [&](const char* k, const char* dflt) {
    const ASAtom a = KCabGetAtom(params, k, ASAtomNull);
    const char* text = a != ASAtomNull ? ASAtomGetString(a) : KCabGetString(params, k);
    return std::string(text ? text : dflt);
  };
  if (std::strcmp(command, "InsertBlanks") == 0) {
    if (word("Action", "Blanks") == "File") {
      const char* path = KCabGetString(params, "Path");
      *key = "Path";
      if (!path || !*path) {
        path = KCabGetString(params, "DIPath");
        *key = "DIPath";
      }
      return path && *path ? path : nullptr;
    }
    // Blanks read a file only for the size of its pages, which WhatSize Custom asks for.
    if (word("WhatSize", "SameAsPage") != "Custom") return nullptr;
  }
  if (word("Page:Type", "") == "Background") {
    const char* path = KCabGetString(params, "Page:DIPath");
    *key = "Page:DIPath";
    return path && *path ? path : nullptr;
  }
  return nullptr;
}

// The folder a path is taken from, whole.
std::string FolderOfPath(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here)) whole = std::string(here) + "/" + whole;
  }
  const size_t slash = whole.rfind('/');
  return slash == 0 ? "/" : slash == std::string::npos ? "." : whole.substr(0, slash);
}

// The files a merge from files reads, with their keys: both halves, which
// must be PDFs (a merge has nothing to do with another file).
std::vector<std::pair<std::string, std::string>> MergeFilesRead(const char* command, SKCab* params) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!params || std::strcmp(command, "EvenOddShuffle") != 0) return files;
  const ASAtom action = KCabGetAtom(params, "Action", ASAtomNull);
  if (action == ASAtomNull || std::strcmp(ASAtomGetString(action), "Merge") != 0) return files;
  for (const char* k : {"OddPath", "EvenPath"})
    if (const char* path = KCabGetString(params, k); path && *path) files.emplace_back(k, path);
  return files;
}

// Whether the file at path does not read as a PDF; said in reason. Only a
// regular file is opened: a FIFO or a device would block or never end.
bool NotAPDF(const char* path, const struct stat& st, const char** reason) {
  if (S_ISREG(st.st_mode) && ASNamedPDFPages(path) >= 0) return false;
  *reason = Msg("kvauto.why.notpdf");
  return true;
}

// The file a run would read is there and is a file (a merge's halves: PDFs);
// else why not, naming the path and its folder, and *key its key.
bool FileReadIsThere(const char* command, SKCab* params, std::string* why, std::string* key) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string oneKey;
  if (const char* one = FileRead(command, params, &oneKey)) files.emplace_back(oneKey, one);
  const size_t firstHalf = files.size();  // from here on, the halves of a merge
  for (auto& f : MergeFilesRead(command, params)) files.push_back(f);
  for (size_t i = 0; i < files.size(); ++i) {
    const char* path = files[i].second.c_str();
    *key = files[i].first;
    struct stat st;
    const std::string folder = FolderOfPath(path);
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* reason = nullptr;
    char special[200];
    const ASNamedKind kind = ASNamedPathKind(path);
    if (kind == kASNamedFolder) {
      reason = Msg("kvauto.why.isfolder");
    } else if (ASNamedKindIsSpecial(kind)) {
      // Never opened: a FIFO would block the run, a device never end.
      FormatMessageByKeyUTF8(nullptr, "kvauto.why.special", "It is %s, not a file, and is not read.", special,
                             sizeof special, "s", ASNamedKindText(kind));
      reason = special;
    } else if (kind == kASNamedFile && stat(path, &st) == 0) {
      if (i < firstHalf || !NotAPDF(path, st, &reason)) continue;
    } else {
      reason = Msg(kind == kASNamedNoFolder ? "kvauto.why.nofolder" : "kvauto.why.notfound");
    }
    // A long path (a paste gone astray) is quoted cut, so that the reason stays.
    char opened[1200], relative[1200] = "";
    FormatMessageByKeyUTF8(nullptr, "common.err.cannotopen", "The file %s in the folder %s could not be opened.",
                           opened, sizeof opened, "ss", ShownValueUTF8(name).c_str(), ShownValueUTF8(folder).c_str());
    if (path[0] != '/')
      FormatMessageByKeyUTF8(
          nullptr, "common.err.relativepath",
          "The path %s is relative: it is taken from the folder the program runs in. Give the whole path, "
          "or run the program from the folder the path starts in.",
          relative, sizeof relative, "s", ShownValueUTF8(path).c_str());
    char text[4000];
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.readfile", "%s %s names the file %s reads pages from: %s %s%s%s", text,
                           sizeof text, "sssssss", key->c_str(), ShownValueUTF8(path).c_str(), command, opened, reason,
                           *relative ? " " : "", relative);
    *why = text;
    return false;
  }
  return true;
}

// A key that must be set is not (Nup's sheet): no run can go on without it.
bool MissesRequired(const SKParamTable* table, SKCab* params) {
  struct SMiss {
    SKCab* params;
    bool missing = false;
  } m{params};
  if (!table || !params) return false;
  KParamTableEnum(
      table,
      [](const SKParamDef* def, void* data) {
        auto* m = static_cast<SMiss*>(data);
        if ((def->flags & kKParamRequired) && KCabGetType(m->params, def->key) == kKCabTypeAbsent) m->missing = true;
      },
      &m);
  return m.missing;
}

// The command's parameters when none are given: the remembered ones, else
// its defaults; *stored when they were remembered.
SKCab* ParamsWithoutGiven(const char* key, bool* stored) {
  char name[kKVPersistKeySize];
  FillKVPersistKey(name, sizeof name, ASAtomFromString(key));
  *stored = KCabPersistExists(KVMainPersist(), name) != 0;
  return LoadKVCommandParams(ASAtomFromString(key));
}

// ---- pages typed beyond the document

// The page a typed text names, 0 for the first; false when it lies before
// the first page or after the last of pages. A text counted from the end
// ("last-20") is read against pages and against one page more: a text
// that names the same page both times was held at the first page.
bool TypedPageFits(const char* text, ASInt32 pages) {
  if (!text) return true;
  const char* p = text;
  while (*p == ' ') ++p;
  ASInt32 page = 0, more = 0;
  if (!ResolveSingleRangeElemString(text, &page, pages)) return true;  // refused where it is read
  if (*p >= '0' && *p <= '9') return page < pages;
  ResolveSingleRangeElemString(text, &more, pages + 1);
  return more != page && page < pages;
}

// A page typed by a setting lies in the document it names: PageNum and the
// source range in the active document, FromPage and ToPage in the file
// inserted. What a file or a history gives is read as it always was.
bool TypedPagesFit(const char* command, SKCab* params, const char* const* settings, ASInt32 count,
                   ASInt32 activePages, std::string* why) {
  auto word = [&](const char* k) {
    const ASAtom a = KCabGetAtom(params, k, ASAtomNull);
    const char* text = a != ASAtomNull ? ASAtomGetString(a) : KCabGetString(params, k);
    return std::string(text ? text : "");
  };
  ASInt32 filePages = -2;  // not yet read
  for (ASInt32 i = 0; settings && i < count; ++i) {
    const std::string set = settings[i] ? settings[i] : "";
    const std::string key = set.substr(0, set.find('='));
    ASInt32 pages = -1;
    std::string where;
    if (key == "PageNum" && std::strcmp(command, "InsertBlanks") == 0 && word("Where") == "AfterNum") {
      pages = activePages;
      where = Msg("kvauto.what.document");
    } else if (key == "SizeAsPage" && std::strcmp(command, "InsertBlanks") == 0 &&
               (word("Action") == "" || word("Action") == "Blanks") &&
               (word("WhatSize") == "" || word("WhatSize") == "SameAsPage")) {
      pages = activePages;
      where = Msg("kvauto.what.document");
    } else if ((key == "Source:Range:From" || key == "Source:Range:To") && word("Source:Range:RangeType") == "SubDoc") {
      pages = activePages;
      where = Msg("kvauto.what.document");
    } else if ((key == "FromPage" || key == "ToPage") && std::strcmp(command, "InsertBlanks") == 0 &&
               word("Action") == "File" && !word("Range").empty() && word("Range") != "AllDoc") {
      std::string pathKey;
      const char* path = FileRead(command, params, &pathKey);
      if (filePages == -2) filePages = path ? ASNamedPDFPages(path) : -1;
      pages = filePages;
      char file[1200];
      FormatMessageByKeyUTF8(nullptr, "kvauto.what.file", "the file %s", file, sizeof file, "s", path ? path : "");
      where = file;
    } else {
      continue;
    }
    if (pages < 1) continue;  // what does not open is said where it is opened
    char text[40];
    const char* typed = nullptr;
    if (KCabGetType(params, key.c_str()) == kKCabTypeInt) {
      std::snprintf(text, sizeof text, "%ld", (long)KCabGetInt(params, key.c_str(), 0));
      typed = text;
    } else {
      typed = KCabGetString(params, key.c_str());
    }
    if (!typed || TypedPageFits(typed, pages)) continue;
    char out[1200];
    // A number after the last page is said as the run would say it, before the run.
    if (key == "PageNum" && KCabGetType(params, key.c_str()) == kKCabTypeInt) {
      FormatMessageByKeyUTF8(nullptr, "imputil1.err.afterpage",
                             "There is no page %d to insert after: the document has %d pages. Give PageNum a page "
                             "from 1 to %d, or a text such as \"last\".",
                             out, sizeof out, "ddd", (int)KCabGetInt(params, key.c_str(), 0), (int)pages, (int)pages);
      *why = out;
      return false;
    }
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.pagebeyond",
                           "%s=%s names no page of %s, which has %d pages: give %s a page from 1 to %d, or a text "
                           "such as \"last\" or \"last-%d\".",
                           out, sizeof out, "sssdsdd", key.c_str(), typed, where.c_str(), (int)pages, key.c_str(),
                           (int)pages, (int)(pages > 1 ? pages - 1 : 0));
    *why = out;
    return false;
  }
  return true;
}

struct SByKey {
  ASAtom key;
  SKCab* params;  // null: the remembered ones
};

// The command without its dialog, on the active document.
ASBool RunByKey(void* data) {
  auto* r = static_cast<SByKey*>(data);
  return ExecuteKVCommand(r->key, 0, 0, 1, r->params, 1, 1, 0, nullptr, nullptr, kKVAutomationCaller);
}

ASBool RunWith(const char* key, const char* paramsXML, const char* source, const char* const* settings,
               ASInt32 count) {
  Unattended();
  if (!key || !*key) return 0;
  ASAtom atom = ASAtomFromString(key);
  SKCab* command = CmdCollFindCommand(nullptr, atom);
  if (!command) {
    ErrMessageUTF8(NoCommandText(key).c_str());
    return 0;
  }
  // Given parameters go over the command's defaults, and settings over both.
  CabHolder params;
  if (paramsXML || (settings && count > 0)) {
    std::string why;
    params.Reset(RunParams(command, key, paramsXML, source, settings, count, nullptr, &why));
    AVDoc view = AVAppGetActiveDoc();
    const ASInt32 pages = view ? PDDocGetNumPages(AVDocGetPDDoc(view)) : -1;
    if (!params.get() || !TypedPagesFit(key, params.get(), settings, count, pages, &why)) {
      ErrMessageUTF8(why.c_str());
      return 0;
    }
  }
  // Defaults as they are (nothing given, nothing remembered) are as open to
  // a note as given parameters; remembered ones were chosen in a run before.
  if (auto note = KVCommandModules().NoteRun) {
    bool stored = false;
    CabHolder remembered(params.get() ? nullptr : ParamsWithoutGiven(key, &stored));
    if (SKCab* runOn = params.get() ? params.get() : stored ? nullptr : remembered.get()) note(key, runOn);
  }
  EImpositionCommand number = CmdKeyToImpositionCommand(atom);
  SImpositionCommandRow* row = FindImpositionCommandRow(number);
  SByKey run{atom, params.get()};
  return ExecuteImpositionRun(number, row && row->title ? row->title : key, RunByKey, &run);
}

ASBool RunCommand(const char* key, const char* paramsXML) { return RunWith(key, paramsXML, nullptr, nullptr, 0); }

ASBool RunCommandWithSettings(const char* key, const char* paramsXML, const char* source, const char* const* settings,
                              ASInt32 count) {
  return RunWith(key, paramsXML, source, settings, count);
}

bool FindAction(const char* name, ASAtom* category, std::string* itemName);
void ListActions(PITextSink sink, void* data);

// The command checked last, for the rules between a command and the one
// that runs directly on what it made.
struct SChecked {
  std::string key;
  CabHolder params;
  ASInt32 pages = -1;
  bool typed = false;  // settings were typed for it
};
SChecked gChecked;

// A merge given both its files needs no open document.
bool MergesFiles(SKCab* command, const char* key, const char* paramsXML, const char* source,
                 const char* const* settings, ASInt32 count) {
  if (!paramsXML && (!settings || count == 0)) return false;
  std::string why;
  CabHolder params(RunParams(command, key, paramsXML, source, settings, count, nullptr, &why));
  // One half alone is still a merge from files, refused for the half it lacks.
  return !MergeFilesRead(key, params.get()).empty();
}

ASInt32 CheckCommand(const char* key, const char* paramsXML, const char* source, const char* const* settings,
                     ASInt32 count, ASInt32 pages, ASBool follows, PITextSink sink, void* data) {
  Unattended();
  auto refuse = [&](const std::string& why, ASInt32 whose) -> ASInt32 {
    if (sink) sink(why.c_str(), data);
    gChecked.key.clear();
    gChecked.params.Reset(nullptr);
    return whose;
  };
  SKCab* command = key && *key ? CmdCollFindCommand(nullptr, ASAtomFromString(key)) : nullptr;
  if (!command) return refuse(NoCommandText(key ? key : ""), kPICheckTyped);
  // No document will be open: only a command that makes its own can run,
  // which its menu item's enable test tells with no document open.
  if (pages == 0 && !ImpositionCommandCallIsEnabledProc(CmdKeyToImpositionCommand(ASAtomFromString(key))) &&
      !MergesFiles(command, key, paramsXML, source, settings, count)) {
    char text[600];
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.nodocument",
                           "%s works on an open document, and no input file is named: name the PDF last on the "
                           "line, such as --command %s in.pdf.",
                           text, sizeof text, "ss", key, key);
    return refuse(text, kPICheckTyped);
  }
  const bool typedAny = settings && count > 0;
  CabHolder params;
  if (paramsXML || typedAny) {
    std::string why;
    // The file alone first, so that what it holds is told apart from what was typed.
    CabHolder fromFile(paramsXML ? RunParams(command, key, paramsXML, source, nullptr, 0, nullptr, &why) : nullptr);
    if (paramsXML && !fromFile.get()) return refuse(why, kPICheckFile);
    std::string fileKeys;
    const std::string other =
        fromFile.get() ? FileIsForAnother(key, KCabGetCab(fromFile.get(), kKParamGivenKey), &fileKeys) : "";
    if (!other.empty()) {
      char text[1200];
      FormatMessageByKeyUTF8(nullptr, "kvauto.err.fileforother",
                             "%s holds parameters of %s (%s), none of %s's: it is for --command %s. Give %s a file of "
                             "its own (docs/recipes has one for each command) or --set its keys.",
                             text, sizeof text, "ssssss", source && *source ? source : Msg("kvauto.what.params"),
                             other.c_str(), fileKeys.c_str(), key, other.c_str(), key);
      return refuse(text, kPICheckTyped);
    }
    std::vector<std::string> typed;
    params.Reset(RunParams(command, key, paramsXML, source, settings, count, &typed, &why));
    if (!params.get()) return refuse(why, kPICheckTyped);
    KCabRemove(params.get(), kKParamGivenKey);
    const SKParamTable* table = ParamTableOf(key);
    std::vector<const char*> keys;
    for (const std::string& t : typed) keys.push_back(t.c_str());
    char text[1200];
    if (!KParamCheckTyped(table, params.get(), keys.data(), (ASInt32)keys.size(), text, sizeof text))
      return refuse(text, kPICheckTyped);
    if (!KParamCheck(table, params.get(), kKParamCheckLook, text, sizeof text)) {
      const bool fileRefused =
          fromFile.get() && !KParamCheck(table, fromFile.get(), kKParamCheckLook, nullptr, 0);
      return refuse(text, fileRefused || !typedAny ? kPICheckFile : kPICheckTyped);
    }
  }
  if (!params.get()) {
    // Nothing given: the remembered parameters, else the defaults, as the run
    // will take them; a key that must be set and is not stops it as surely.
    bool stored = false;
    CabHolder without(ParamsWithoutGiven(key, &stored));
    char text[1200];
    if (MissesRequired(ParamTableOf(key), without.get()) &&
        !KParamCheck(ParamTableOf(key), without.get(), kKParamCheckLook, text, sizeof text))
      return refuse(text, stored ? kPICheckFile : kPICheckTyped);
    std::string why, pathKey;
    if (!FileReadIsThere(key, without.get(), &why, &pathKey)) return refuse(why, stored ? kPICheckFile : kPICheckTyped);
  } else {
    std::string why, pathKey;
    if (!FileReadIsThere(key, params.get(), &why, &pathKey)) {
      bool typedPath = false;
      for (ASInt32 i = 0; settings && i < count; ++i)
        typedPath = typedPath || std::string(settings[i]).rfind(pathKey + "=", 0) == 0;
      return refuse(why, typedPath || !paramsXML ? kPICheckTyped : kPICheckFile);
    }
    // The pages of the document it runs on, where they are known before.
    if (pages >= 0 && !TypedPagesFit(key, params.get(), settings, count, pages, &why)) return refuse(why, kPICheckTyped);
    auto typedRule = KVCommandModules().CheckTyped;
    if (typedAny && typedRule) {
      std::vector<const char*> keys;
      for (ASInt32 i = 0; i < count; ++i) keys.push_back(settings[i]);
      char text[1200];
      if (!typedRule(key, params.get(), keys.data(), (ASInt32)keys.size(), text, sizeof text))
        return refuse(text, kPICheckTyped);
    }
  }
  // What follows directly on the result of the command checked before.
  auto rule = KVCommandModules().CheckFollowingRun;
  if (follows && rule && !gChecked.key.empty() && gChecked.params.get() && params.get()) {
    char text[1200];
    if (!rule(gChecked.key.c_str(), gChecked.params.get(), gChecked.pages, key, params.get(), text, sizeof text))
      return refuse(text, gChecked.typed || typedAny ? kPICheckTyped : kPICheckFile);
  }
  // Remembered parameters are the store's to read: nothing is known of them here.
  gChecked.key = key;
  gChecked.params.Reset(params.Release());
  gChecked.pages = pages == 0 ? -1 : pages;  // no document: the pages it makes are not known
  gChecked.typed = typedAny;
  return kPICheckGood;
}

ASBool CheckAction(const char* name, PITextSink sink, void* data) {
  Unattended();
  ASAtom category = ASAtomNull;
  std::string itemName;
  if (name && FindAction(name, &category, &itemName)) return 1;
  char text[600];
  // The names as --list-actions lists them, and each without its command key.
  std::vector<std::string> names;
  ListActions(
      [](const char* line, void* data) {
        auto* all = static_cast<std::vector<std::string>*>(data);
        const std::string full = line ? line : "";
        all->push_back(full);
        all->push_back(full.substr(full.find(':') + 1));
      },
      &names);
  std::vector<const char*> texts;
  for (const std::string& n : names) texts.push_back(n.c_str());
  ASInt32 nearest[8];
  const ASInt32 found = name ? ASNearestNames(name, texts.data(), (ASInt32)texts.size(), nearest, 8) : 0;
  std::vector<std::string> near;
  for (ASInt32 i = 0; i < found; ++i)
    if (std::find(near.begin(), near.end(), names[(size_t)nearest[i]]) == near.end())
      near.push_back(names[(size_t)nearest[i]]);
  if (!near.empty()) {
    std::string list;
    for (size_t i = 0; i < near.size(); ++i) list += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
    FormatMessageByKeyUTF8(nullptr, "kvauto.err.noactionnear", "There is no action named %s; did you mean %s?", text,
                           sizeof text, "ss", ShownValueUTF8(name).c_str(), list.c_str());
    if (sink) sink(text, data);
    return 0;
  }
  FormatMessageByKeyUTF8(
      nullptr, "kvauto.err.noaction",
      "There is no action named %s; --list-actions lists the actions of the preferences folder (--prefs chooses "
      "another).",
      text, sizeof text, "s", ShownValueUTF8(name ? name : "").c_str());
  if (sink) sink(text, data);
  return 0;
}

ASBool CheckSettings(const char* key, const char* const* settings, ASInt32 count, PITextSink sink, void* data) {
  if (!key || !*key || !CmdCollFindCommand(nullptr, ASAtomFromString(key))) return 1;
  CabHolder params(KCabNewInner());
  for (ASInt32 i = 0; settings && i < count; ++i) {
    char why[1200];
    if (!KVParamSettingCheck(ParamTableOf(key), GetSystemDefaultPageSizeCollection(), params.get(), settings[i], why,
                             sizeof why)) {
      if (sink) sink(why, data);
      return 0;
    }
  }
  return 1;
}

void ProductVersion(PITextSink sink, void* data) {
  if (sink) sink(CurrentProductString(kProductFullName), data);
}

// The named action: the first with that name in any category, else
// "<command key>:<name>" for one category's.
bool FindAction(const char* name, ASAtom* category, std::string* itemName) {
  CabHolder memory(KVMemoryGetCategoryCollectionCopy());
  struct Find {
    const char* name;
    ASAtom found = ASAtomNull;
  } f{name};
  KCabConstEnum(
      memory.get(),
      [](SKCab* m, const char* key, ASInt32 type, void* data) -> ASBool {
        auto* f = static_cast<Find*>(data);
        if (type != kKCabTypeCab || std::strchr(key, ':')) return 1;
        SKCab* items = KCabGetCab(KCabGetCab(m, key), "Item");
        if (items && KCabCollGetCab(items, "Name", f->name, nullptr)) {
          f->found = ASAtomFromString(key);
          return 0;
        }
        return 1;
      },
      &f);
  if (f.found != ASAtomNull) {
    *category = f.found;
    *itemName = name;
    return true;
  }
  const char* colon = std::strchr(name, ':');
  if (!colon || colon == name) return false;
  ASAtom key = ASAtomFromString(std::string(name, (size_t)(colon - name)).c_str());
  if (!KVMemoryItemExists(key, colon + 1)) return false;
  *category = key;
  *itemName = colon + 1;
  return true;
}

// One line a named action: its command key, ":" and its name, as --play takes it.
void ListActions(PITextSink sink, void* data) {
  Unattended();
  if (!sink) return;
  CabHolder memory(KVMemoryGetCategoryCollectionCopy());
  struct SList {
    PITextSink sink;
    void* data;
    const char* category = nullptr;
  } l{sink, data};
  KCabConstEnum(
      memory.get(),
      [](SKCab* m, const char* key, ASInt32 type, void* p) -> ASBool {
        auto* l = static_cast<SList*>(p);
        if (type != kKCabTypeCab || std::strchr(key, ':')) return 1;
        SKCab* items = KCabGetCab(KCabGetCab(m, key), "Item");
        if (!items) return 1;
        l->category = key;
        KCabConstEnum(
            items,
            [](SKCab* c, const char* k, ASInt32 t, void* p) -> ASBool {
              auto* l = static_cast<SList*>(p);
              const char* name = t == kKCabTypeCab ? KCabGetString(KCabGetCab(c, k), "Name") : nullptr;
              if (name && *name) l->sink((std::string(l->category) + ":" + name).c_str(), l->data);
              return 1;
            },
            l);
        return 1;
      },
      &l);
}

ASBool PlayAction(const char* name) {
  Unattended();
  ASAtom category = ASAtomNull;
  std::string itemName;
  if (!name || !FindAction(name, &category, &itemName)) return KVMemoryPlaybackItemFromCmdList(nullptr, nullptr, nullptr);
  ASBool ok = KVMemoryPlaybackItem(category, itemName.c_str(), nullptr, kKVAutomationCaller);
  if (ok) KVMemoryMarkItemPlayed(category, itemName.c_str());
  return ok;
}

struct SReplay {
  SKCab* list;
  SKCab* play;
};

ASBool ReplayOnActive(void* data) {
  auto* r = static_cast<SReplay*>(data);
  AVDoc view = AVAppGetActiveDoc();
  return ReplayCommandListOnPDDocInplace(r->list, view ? AVDocGetPDDoc(view) : nullptr, r->play);
}

ASBool ReplayHistory(PDDoc source) {
  Unattended();
  CabHolder list;
  DURING
    list.Reset(source ? PDDocGetCommandListAsKCab(source, nullptr, 0) : nullptr);
  HANDLER
    AutoExceptionMessageUTF8(Msg("cmdlist.task.replay"), ERRORCODE);
    return 0;
  END_HANDLER
  if (!list.get()) {
    ErrMessageUTF8(Msg("kvauto.err.nohistory"));
    return 0;
  }
  // As a user's playback: each command on the document in front when it starts.
  CabHolder play(KCabNewInner());
  KCabPutBool(play.get(), "Interactive", 1);
  KCabPutStringCopy(play.get(), "Caller", kKVAutomationCaller);
  KCabPutBool(play.get(), "UseActiveAVDoc", 1);
  SReplay replay{list.get(), play.get()};
  return ExecuteImpositionRun(kImpCmdNone, Msg("cmdlist.task.replay"), ReplayOnActive, &replay);
}

void ListCommands(PITextSink sink, void* data) {
  Unattended();
  SKCab* collection = GetDefaultCmdColl();
  if (!collection || !sink) return;
  struct List {
    PITextSink sink;
    void* data;
  } l{sink, data};
  KCabConstEnum(
      collection,
      [](SKCab*, const char* key, ASInt32 type, void* p) -> ASBool {
        auto* l = static_cast<List*>(p);
        ASAtom atom = ASAtomFromString(key);
        SKCab* command = type == kKCabTypeCab ? CmdCollFindCommand(nullptr, atom) : nullptr;
        if (!command) return 1;
        // The name users see: the command's title in the menus, else its own name.
        SImpositionCommandRow* row = FindImpositionCommandRow(CmdKeyToImpositionCommand(atom));
        std::string name = row && row->title ? row->title : "";
        if (name.empty() && KCabGetString(command, "Name")) name = KCabGetString(command, "Name");
        name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
        std::string line = std::string(key) + "\t" + name;
        l->sink(line.c_str(), l->data);
        return 1;
      },
      &l);
}

ASBool HistoryXML(PDDoc doc, PITextSink sink, void* data) {
  Unattended();
  char* xml = nullptr;
  DURING
    xml = doc ? PDDocGetCommandListAsXML(doc, nullptr, 0) : nullptr;
  HANDLER
    AutoExceptionMessageUTF8(Msg("cmdlist.task.replay"), ERRORCODE);
    return 0;
  END_HANDLER
  if (!xml) {
    ErrMessageUTF8(Msg("kvauto.err.nohistory"));
    return 0;
  }
  if (sink) sink(xml, data);
  ASfree(xml);
  return 1;
}

ASBool AnswerDialogsFrom(const char* answersXML, const char* source) {
  UnattendedAlerts();
  KCtlAutomationStop();
  if (gAnswers) KCabDestroy(gAnswers);
  std::string why;
  gAnswers = answersXML ? ReadCabinet(answersXML, Msg("kvauto.what.answers"), source, nullptr, &why) : nullptr;
  if (answersXML && !gAnswers) ErrMessageUTF8(why.c_str());
  Unattended();
  return !answersXML || gAnswers ? 1 : 0;
}

ASBool AnswerDialogs(const char* answersXML) { return AnswerDialogsFrom(answersXML, nullptr); }

ASInt32 TakeMenuOutcome() { return ImpositionTakeDispatchOutcome(); }

// A command with no parameter a user gives runs alike whatever is remembered.
bool TakesParams(const char* key) {
  const SKParamTable* table = ParamTableOf(key);
  if (!table) return true;
  bool any = false;
  KParamTableEnum(
      table,
      [](const SKParamDef* def, void* data) {
        if (!(def->flags & kKParamInternal)) *static_cast<bool*>(data) = true;
      },
      &any);
  return any;
}

ASBool RememberedParams(const char* key, PITextSink sink, void* data) {
  if (!key || !*key || !CmdCollFindCommand(nullptr, ASAtomFromString(key)) || !TakesParams(key)) return 0;
  char name[kKVPersistKeySize];
  FillKVPersistKey(name, sizeof name, ASAtomFromString(key));
  SKCabPersist* store = KVMainPersist();
  if (!KCabPersistExists(store, name)) return 0;
  std::string path = std::string(store->directory ? store->directory : "") + (store->name ? store->name : "") + ".xml";
  if (sink) sink(path.c_str(), data);
  return 1;
}

PDDoc PreviewCommand(const char* key, const char* paramsXML, const char* source, const char* const* settings,
                     ASInt32 count, ASInt32 sheets, ASInt32* total, char* sides, ASInt32 sidesSize) {
  Unattended();
  if (total) *total = 0;
  if (sides && sidesSize > 0) *sides = 0;
  if (!key || !*key) return nullptr;
  const ASAtom atom = ASAtomFromString(key);
  SKCab* command = CmdCollFindCommand(nullptr, atom);
  if (!command) {
    ErrMessageUTF8(NoCommandText(key).c_str());
    return nullptr;
  }
  AVDoc view = AVAppGetActiveDoc();
  PDDoc doc = view ? AVDocGetPDDoc(view) : nullptr;
  CabHolder params;
  if (paramsXML || (settings && count > 0)) {
    std::string why;
    params.Reset(RunParams(command, key, paramsXML, source, settings, count, nullptr, &why));
    if (!params.get() || !TypedPagesFit(key, params.get(), settings, count, doc ? PDDocGetNumPages(doc) : -1, &why)) {
      ErrMessageUTF8(why.c_str());
      return nullptr;
    }
  } else {
    params.Reset(LoadKVCommandParams(atom));
  }
  const ASInt32 page = view ? AVPageViewGetPageNum(AVDocGetPageView(view)) : -1;
  SSheetPreview* preview = SheetPreviewMake(atom, params.get(), doc, page, 0, sheets);
  // Said as the run would say them, in order.
  bool saidError = false;
  for (const SSheetPreviewMessage& m : preview->messages) {
    GeneralMessageUTF8(m.text.c_str(), m.type);
    saidError = saidError || m.type == kAutoMessageError;
  }
  if (!preview->refusal.empty() && !saidError) ErrMessageUTF8(preview->refusal.c_str());
  if (total) *total = preview->total;
  for (ASInt32 i = 0; sides && i < preview->made && i + 1 < sidesSize; ++i) {
    const ESheetSide side = preview->sides[(size_t)i];
    sides[i] = side == kSheetSideFront ? 'F' : side == kSheetSideBack ? 'B' : '-';
    sides[i + 1] = 0;
  }
  PDDoc made = preview->refusal.empty() ? std::exchange(preview->sheets, nullptr) : nullptr;
  SheetPreviewRelease(preview);
  return made;
}

const PIAutomationProcs kProcs = {sizeof(PIAutomationProcs),
                                  RunCommand,
                                  PlayAction,
                                  ReplayHistory,
                                  ListCommands,
                                  HistoryXML,
                                  AnswerDialogs,
                                  TakeMenuOutcome,
                                  RememberedParams,
                                  RunCommandWithSettings,
                                  CheckSettings,
                                  ProductVersion,
                                  AnswerDialogsFrom,
                                  ProcManTakePassedOn,
                                  CheckCommand,
                                  CheckAction,
                                  ListActions,
                                  PreviewCommand};

}  // namespace

const PIAutomationProcs* KVAutomationProcs() { return &kProcs; }

void KVRegisterAutomation() { PIRegisterAutomation(&kProcs); }

void KVAutomationTerm() {
  KCtlAutomationStop();
  if (gAnswers) KCabDestroy(gAnswers);
  gAnswers = nullptr;
  gUnattended = false;
  gChecked.key.clear();
  gChecked.params.Reset(nullptr);
}

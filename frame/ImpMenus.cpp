/*
 * Builds the table of imposition command rows, the host menu items that run them, and the
 * dispatcher that runs a row. InitCommandTable fills commandTable once from kRows through AddMenu,
 * into a heap array that ends in a kImpCmdNone row. Lookups build the table first, so it exists
 * whichever entry point runs first. Menu items carry their command number as data and reach
 * ExecuteImpositionCommand, which runs RunRow inside ExecuteImpositionRun. That refuses to run
 * while a modal dialog is open, suspends auto-stamping, marks completed rows and records an
 * outcome for ImpositionTakeDispatchOutcome. Panel rows call a slot of KVCommandModules, or report
 * that the panel is not available when the slot is empty.
 */
#include "frame/ImpMenus.h"

#include <cstdio>
#include <cstring>

#include "foundation/ProductName.h"
#include "foundation/Alerts.h"
#include "foundation/AVUTF8.h"
#include "foundation/KCab.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageFormat.h"
#include "frame/CommandModules.h"
#include "frame/FramePrivate.h"
#include "frame/KVCommands.h"
#include "frame/PlugIn.h"
#include "kctl/mac/MacDialog.h"
#include "pdftools/TextUtil.h"

using frame_detail::Msg;

// A heap array ended by a row whose command is kImpCmdNone. It stays null until the first AddMenu.
SImpositionCommandRow* commandTable = nullptr;
// The last command whose run succeeded on a known row. ComputeRememberEnabled reads it.
EImpositionCommand latestImpositionCommand = kImpCmdNone;
// Set to 1 for the length of each run and then put back to its saved value, so a run nested inside
// another leaves it at 1 for the outer one.
ASBool suspendAutoStamping = 0;
// Maps a command number, as a decimal string key, to its enable test. The data for the test sits
// under the same key in the cabinet below.
SKCab* impositionCommandIsEnabledProc = nullptr;
SKCab* impositionCommandIsEnabledProcData = nullptr;

namespace {

constexpr ASInt32 kMenuEnd = 9999;  // the host appends items past its last one

// Becomes 1 the first time a remembered command is seen, and nothing here sets it back to 0.
ASBool everRemembered = 0;
// -1 means no run has been counted since the last take, 0 that at least one counted run failed,
// and 1 that every counted run succeeded.
ASInt32 gDispatchOutcome = -1;

ASBool Outcome(EImpositionCommand command, ASBool result) {
  // Once the value is 0 it stays 0 until taken, even if later runs succeed. For example, runs
  // giving 1 then 0 then 1 leave 0. Control panel runs are never counted.
  if (command != kImpCmdControlPanel) gDispatchOutcome = (result && gDispatchOutcome != 0) ? 1 : 0;
  return result;
}

// ---- panel rows: the frame's side of each panel, calling its module when
// the program has it

ASBool NotAvailable(EImpositionCommand command) {
  // The title falls back to "?" when the command has no row or the row has no title.
  SImpositionCommandRow* row = FindImpositionCommandRow(command);
  char text[600];
  FormatMessageByKeyUTF8(nullptr, "impmenu1.notavailable", "\"%s\" is not available in this build of the plug-in.",
                         text, sizeof text, "s", row && row->title ? row->title : "?");
  ErrMessageUTF8(text);
  // Always 0, so a missing module counts as a failed run in Outcome.
  return 0;
}

// Each panel wrapper reads its slot at call time, so a registration made after the table was built
// still takes effect.
ASBool PanelRecord() {
  auto proc = KVCommandModules().DoRememberLast;
  return proc ? proc() : NotAvailable(kImpCmdRecord);
}
ASBool PanelPlayback() {
  auto proc = KVCommandModules().StartPlay;
  return proc ? proc() : NotAvailable(kImpCmdPlayback);
}
ASBool PanelPrefs() {
  auto proc = KVCommandModules().DoPrefsDialog;
  return proc ? proc() : NotAvailable(kImpCmdPrefs);
}
ASBool PanelHelp() {
  auto proc = KVCommandModules().StartHelpCentre;
  return proc ? proc() : NotAvailable(kImpCmdHelp);
}
ASBool PanelLastTabbedDialog() {
  auto proc = KVCommandModules().RestartLastTabbedDialog;
  return proc ? proc() : NotAvailable(kImpCmdLastTabbedDialog);
}

// The host's About menu handler; see HelpMenuItem.
void AboutMenuItem(void* data) {
  // The host's menu handler does not pass through ExecuteImpositionRun, so the general preferences
  // are read here first.
  ImpositionReadGeneralPrefs();
  if (auto proc = KVCommandModules().AboutVelmora) proc(data);
  else NotAvailable(kImpCmdAbout);
}

struct SRowSpec {
  const char* name;
  EImpositionCommand command;
  const char* keyWord;  // null on panel rows
  // Set only on panel rows. Command rows run through their key instead.
  ImpositionUIProc uiProc;
  const char* titleKey;
};

// In lookup order.
const SRowSpec kRows[] = {
    {"KRVL:Velmora3:Booklet", kImpCmdBooklet, "SimpleBooklet", nullptr, "impmenu1.cmd.booklet"},
    {"KRVL:Velmora3:nUpPages", kImpCmdNup, "Nup", nullptr, "impmenu1.cmd.nup"},
    {"KRVL:Velmora3:JoinTwoPages", kImpCmdJoinTwoPages, "Join2Pages", nullptr, "impmenu1.cmd.jointwopages"},
    {"KRVL:Velmora3:ReversePages", kImpCmdReversePages, "ReversePageOrder", nullptr, "impmenu1.cmd.reversepages"},
    {"KRVL:Velmora3:ShuffleEvenOdd", kImpCmdEvenOdd, "EvenOddShuffle", nullptr, "impmenu1.cmd.evenodd"},
    {"KRVL:Velmora3:ShufflePagesForVelmora", kImpCmdShuffle, "Shuffle", nullptr, "impmenu1.cmd.shuffle"},
    {"KRVL:Velmora3:CreateSample", kImpCmdCreateSample, "CreateSample", nullptr, "impmenu1.cmd.sample"},
    {"KRVL:Velmora3:InsertBlankPages", kImpCmdInsertBlanks, "InsertBlanks", nullptr, "impmenu1.cmd.insertblanks"},
    {"KRVL:Velmora3:TrimAndShift", kImpCmdTrimAndShift, "TrimAndShift", nullptr, "impmenu1.cmd.shiftandtrim"},
    {"KRVL:Velmora3:Remember", kImpCmdRecord, nullptr, PanelRecord, "impmenu1.cmd.record"},
    {"KRVL:Velmora3:Playback", kImpCmdPlayback, nullptr, PanelPlayback, "impmenu1.cmd.playback"},
    {"KRVL:Velmora3:Prefs", kImpCmdPrefs, nullptr, PanelPrefs, "impmenu1.cmd.prefs"},
    {"KRVL:Velmora3:About", kImpCmdAbout, nullptr, DoAboutDialog, "impmenu1.cmd.about"},
    {"KRVL:Velmora3:Help", kImpCmdHelp, nullptr, PanelHelp, "impmenu1.cmd.help"},
    {"KRVL:Velmora3:ControlPanel", kImpCmdControlPanel, nullptr, StartControlPanel, "impmenu1.cmd.controlpanel"},
    {"LastTabbedDialog", kImpCmdLastTabbedDialog, nullptr, PanelLastTabbedDialog, "impmenu1.cmd.kvbutton"},
    {"KRVL:Velmora3:ImpDoc", kImpCmdImpDoc, "PageTools", nullptr, "impmenu1.cmd.impdoc"},
    {"KRVL:Velmora3:FixPageSize", kImpCmdFixPageSize, "PageSizes", nullptr, "impmenu1.cmd.fixpagesize"},
    {"KRVL:Velmora3:SplitPages", kImpCmdSplitPages, "Splitter", nullptr, "impmenu1.menu.splitpages"},
};

// Set once the rows of kRows have been added, and never cleared here.
bool gTableBuilt = false;

// Counts the rows before the terminator. The count is 0 while the table is null.
size_t RowCount() {
  size_t n = 0;
  if (commandTable)
    while (commandTable[n].command != kImpCmdNone) ++n;
  return n;
}

// A null text is copied as an empty string. The copy is a new allocation that the row keeps as its
// title.
char* CopyText(const char* text) {
  size_t n = std::strlen(text ? text : "");
  char* copy = (char*)ASmallocWithException(n + 1);
  std::memcpy(copy, text ? text : "", n + 1);
  return copy;
}

void NumberKey(EImpositionCommand command, char* out, size_t size) {
  // For example, command 7 gives the key "7" in both enable cabinets.
  std::snprintf(out, size, "%ld", (long)command);
}

// The item's title: the text without "&" (the menu shortcut marks).
AVMenuItem NewItem(const char* title, const char* name, AVMenu submenu) {
  // NoMacAmp returns a new string, which is freed on both the normal and the exception path.
  char* plain = NoMacAmp(title ? title : "");
  AVMenuItem item = nullptr;
  DURING
    item = AVMenuItemNewUTF8(plain, name, submenu, 0, 0, 0, nullptr, gExtensionID);
  HANDLER
    ASfree(plain);
    // The stripped title is freed before the exception goes on to the caller.
    RERAISE();
  END_HANDLER
  ASfree(plain);
  return item;
}

// An item of steps 2-4 of the menus: appended to the host menu name (or
// fallback) when there is one, executing proc.
void AddHostItem(const char* menuName, const char* fallback, const char* title, const char* name, AVExecuteProc proc,
                 void* data) {
  AVMenubar bar = AVAppGetMenubar();
  AVMenu menu = AVMenubarAcquireMenuByName(bar, menuName);
  // The fallback is tried only when the first menu is missing. For example, the help item goes to
  // "Help" when there is no "UsingExtensions".
  if (!menu && fallback) menu = AVMenubarAcquireMenuByName(bar, fallback);
  // When neither menu exists, no item is made.
  if (!menu) return;
  AVMenuItem item = NewItem(title, name, nullptr);
  AVMenuItemSetExecuteProc(item, proc, data);
  AVMenuAddMenuItem(menu, item, kMenuEnd);
  AVMenuItemRelease(item);
  // Both the item and the acquired menu are released once the item has been added.
  AVMenuRelease(menu);
}

}  // namespace

// ---- the table

void AddMenu(const char* name, EImpositionCommand command, ImpositionUIProc uiProc, const char* title, ASAtom key) {
  // The number of rows before the terminator, which is also the index the new row takes.
  size_t n = RowCount();
  char* titleCopy = CopyText(title);
  // Room for the rows so far, the new one and the end row.
  auto* grown = (SImpositionCommandRow*)ASreallocWithException(commandTable, (n + 2) * sizeof(SImpositionCommandRow));
  commandTable = grown;
  // A new row starts not completed.
  commandTable[n] = SImpositionCommandRow{name, command, uiProc, titleCopy, 0, key};
  // The terminator is written again after the new row, so loops over the table still stop.
  commandTable[n + 1] = SImpositionCommandRow{nullptr, kImpCmdNone, nullptr, nullptr, 0, ASAtomNull};
}

void InitCommandTable() {
  // The flag is set before the loop, so every later call returns at once and the rows are added
  // only once.
  if (gTableBuilt) return;
  gTableBuilt = true;
  for (const SRowSpec& r : kRows) {
    // Panel rows get the null atom. RunRow uses this to tell a panel from a command.
    ASAtom key = r.keyWord ? ASAtomFromString(r.keyWord) : ASAtomNull;
    // The title is the message text at build time. AddMenu stores its own copy of it.
    AddMenu(r.name, r.command, r.uiProc, Msg(r.titleKey), key);
  }
}

SImpositionCommandRow* FindImpositionCommandRow(EImpositionCommand command) {
  InitCommandTable();
  // kImpCmdNone is rejected because it would otherwise match the terminator row.
  if (command == kImpCmdNone || !commandTable) return nullptr;
  for (SImpositionCommandRow* row = commandTable; row->command != kImpCmdNone; ++row)
    if (row->command == command) return row;
  return nullptr;
}

ASBool HasCommandCompleted(EImpositionCommand command) {
  SImpositionCommandRow* row = FindImpositionCommandRow(command);
  return row ? row->completed : 0;
}

ASAtom ImpositionCommandToCmdKey(EImpositionCommand command) {
  SImpositionCommandRow* row = FindImpositionCommandRow(command);
  return row ? row->cmdKey : ASAtomNull;
}

EImpositionCommand CmdKeyToImpositionCommand(ASAtom key) {
  InitCommandTable();
  if (!commandTable) return kImpCmdNone;
  for (SImpositionCommandRow* row = commandTable; row->command != kImpCmdNone; ++row)
    if (row->cmdKey == key) return row->command;
  return kImpCmdNone;
}

// ---- enable tests

void ImpositionCommandSetIsEnabledProc(EImpositionCommand command, AVComputeEnabledProc test, void* data) {
  // Both cabinets are created on the first registration.
  if (!impositionCommandIsEnabledProc) impositionCommandIsEnabledProc = KCabNewInner();
  if (!impositionCommandIsEnabledProcData) impositionCommandIsEnabledProcData = KCabNewInner();
  char key[32];
  NumberKey(command, key, sizeof key);
  // A null test removes the stored entry, so the command counts as enabled again. The data is
  // stored in either case.
  if (test) {
    KCabPutFunctionPointerNamedType(impositionCommandIsEnabledProc, key, "AVComputeEnabledProc",
                                    (KCabFunctionPointer)test, nullptr);
  } else {
    KCabRemove(impositionCommandIsEnabledProc, key);
  }
  KCabPutPointerNamedType(impositionCommandIsEnabledProcData, key, "void*", data, nullptr);
}

ASBool ImpositionCommandCallIsEnabledProc(EImpositionCommand command) {
  // With no test registered, every command counts as enabled.
  if (!impositionCommandIsEnabledProc) return 1;
  char key[32];
  NumberKey(command, key, sizeof key);
  auto test = (AVComputeEnabledProc)KCabGetFunctionPointerNamedType(impositionCommandIsEnabledProc, key,
                                                                     "AVComputeEnabledProc");
  if (!test) return 1;
  void* data = impositionCommandIsEnabledProcData
                   ? KCabGetPointerNamedType(impositionCommandIsEnabledProcData, key, "void*")
                   : nullptr;
  // The test's answer is reduced to 0 or 1.
  return test(data) ? 1 : 0;
}

ASBool MenuItemEnabledForCommand(EImpositionCommand command) {
  // Builds the table first, as the other entry points do, then answers from the stored test alone.
  InitCommandTable();
  return ImpositionCommandCallIsEnabledProc(command);
}

ASBool ComputeAlwaysEnabled(void*) { return 1; }

ASBool StandardComputeEnabled(void* data) {
  AVDoc view = AVAppGetActiveDoc();
  if (!view) return 0;
  // The data pointer carries a permission mask. A mask of 0 needs only an active document.
  auto mask = (PDPerms)(uintptr_t)data;
  if (mask == 0) return 1;
  PDDoc doc = AVDocGetPDDoc(view);
  // Every bit of the mask must be granted. A document missing any one bit disables the item.
  return doc && (PDDocGetPermissions(doc) & mask) == mask ? 1 : 0;
}

ASBool ComputeRememberEnabled(void*) {
  // Commands numbered 1 to 30, except the control panel, count as remembered.
  bool remembered = latestImpositionCommand >= 1 && latestImpositionCommand <= 30 &&
                    latestImpositionCommand != kImpCmdControlPanel;
  // Once enabled, the item stays enabled while the plug-in is loaded.
  if (remembered) everRemembered = 1;
  return everRemembered;
}

// ---- menus

AVMenuItem CmdItem(AVMenu menu, const char* title, EImpositionCommand command, AVComputeEnabledProc test, void* data) {
  // Without a row for the command, or without a menu, no item is made and null is returned.
  SImpositionCommandRow* row = FindImpositionCommandRow(command);
  if (!row || !menu) return nullptr;
  AVMenuItem item = NewItem(title, row->menuItemName, nullptr);
  // The command number travels in the item's data pointer to GenericCmdExecuteMenuItem.
  AVMenuItemSetExecuteProc(item, GenericCmdExecuteMenuItem, (void*)(uintptr_t)command);
  AVMenuItemSetComputeEnabledProc(item, test, data);
  AVMenuAddMenuItem(menu, item, kMenuEnd);
  // The same test is stored so that MenuItemEnabledForCommand gives the same answer as the menu.
  ImpositionCommandSetIsEnabledProc(command, test, data);
  return item;
}

void Separator(AVMenu menu) {
  AVMenuItem item = AVMenuItemNewUTF8("-", "KRVL:Velmora3:Sep", nullptr, 0, 0, 0, nullptr, gExtensionID);
  AVMenuAddMenuItem(menu, item, kMenuEnd);
  AVMenuItemRelease(item);
}

ASBool InitImpMenus() {
  InitCommandTable();
  AVMenubar bar = AVAppGetMenubar();
  // The Imposition submenu is built only when the host has an Extensions menu. The host items
  // further down are added either way.
  if (AVMenu extensions = AVMenubarAcquireMenuByName(bar, "Extensions")) {
    AVMenu impose = AVMenuNew("Imposition", "KRVL:Velmora3:Impose", gExtensionID);
    AVMenuItem sub = NewItem(CurrentProductString(kProductShortName), "KRVL:Velmora3:ImposeSub", impose);
    AVMenuAddMenuItem(extensions, sub, kMenuEnd);
    AVMenuItemRelease(sub);

    struct SItem {
      const char* titleKey;  // null: a separator
      EImpositionCommand command;
      AVComputeEnabledProc test;
      uintptr_t data;
    };
    // Listed in menu order. An entry with a null titleKey is a separator.
    const SItem items[] = {
        {"impmenu1.menu.controlpanel", kImpCmdControlPanel, ComputeAlwaysEnabled, 0},
        {"impmenu1.menu.record", kImpCmdRecord, ComputeRememberEnabled, 0},
        {"impmenu1.menu.playback", kImpCmdPlayback, ComputeAlwaysEnabled, 0},
        {nullptr, kImpCmdNone, nullptr, 0},
        {"impmenu1.menu.booklet", kImpCmdBooklet, StandardComputeEnabled, kImpositionEditMask},
        {"impmenu1.menu.nup", kImpCmdNup, StandardComputeEnabled, kImpositionEditMask},
        {"impmenu1.menu.jointwopages", kImpCmdJoinTwoPages, StandardComputeEnabled, kImpositionEditMask},
        {nullptr, kImpCmdNone, nullptr, 0},
        {"impmenu1.menu.evenodd", kImpCmdEvenOdd, StandardComputeEnabled, kImpositionEditMask},
        {"impmenu1.menu.shuffle", kImpCmdShuffle, StandardComputeEnabled, kImpositionEditMask},
        {"impmenu1.menu.reversepages", kImpCmdReversePages, StandardComputeEnabled, kImpositionEditMask},
        {"impmenu1.menu.shiftandtrim", kImpCmdTrimAndShift, StandardComputeEnabled, kImpositionEditMask},
        {nullptr, kImpCmdNone, nullptr, 0},
        {"impmenu1.menu.insertblanks", kImpCmdInsertBlanks, ComputeAlwaysEnabled, 0},
        {"impmenu1.menu.sample", kImpCmdCreateSample, ComputeAlwaysEnabled, 0},
    };
    for (const SItem& i : items) {
      if (!i.titleKey) {
        Separator(impose);
        continue;
      }
      // The reference that CmdItem returns is released at once, after the item has been added to
      // the menu.
      AVMenuItemRelease(CmdItem(impose, Msg(i.titleKey), i.command, i.test, (void*)i.data));
    }
    AVMenuRelease(impose);
    AVMenuRelease(extensions);
  }
  AddHostItem("UsingExtensions", "Help", CurrentProductString(kProductMenuName), "KRVL:Velmora3:Help", HelpMenuItem,
              nullptr);
  AddHostItem("AboutExtensions", nullptr, CurrentProductString(kProductMenuName), "KRVL:Velmora3:About",
              AboutMenuItem, nullptr);
  // Unlike help and about, the preferences item goes through the dispatcher as kImpCmdPrefs.
  AddHostItem("Prefs", nullptr, CurrentProductString(kProductShortName), "KRVL:Velmora3:Prefs",
              GenericCmdExecuteMenuItem, (void*)(uintptr_t)kImpCmdPrefs);
  return 1;
}

void GenericCmdExecuteMenuItem(void* data) {
  // The caller string reaches ExecuteKVCommand on command rows.
  ExecuteImpositionCommand((EImpositionCommand)(uintptr_t)data, "Krvl:DirectUI");
}

// Help and about from the host's own menus do not pass the dispatcher; the
// general preferences (web access hidden, classic mode) apply to them all
// the same.
void HelpMenuItem(void*) {
  ImpositionReadGeneralPrefs();
  PanelHelp();
}

// Returning 0 keeps the row from being marked completed. Outcome already leaves the control panel
// out of the counted result.
ASBool StartControlPanel() {
  if (auto proc = KVCommandModules().CreateImpositionControlPanel) proc();
  else NotAvailable(kImpCmdControlPanel);
  // Opening the panel is not a command of its own.
  return 0;
}

// Returns 1 once the about box has run, so the About row is marked completed.
ASBool DoAboutDialog() {
  auto proc = KVCommandModules().AboutVelmora;
  if (!proc) return NotAvailable(kImpCmdAbout);
  proc(nullptr);
  return 1;
}

// ---- the dispatcher

namespace {

// Packs the row and the caller into the single pointer that a run procedure receives.
struct SRowRun {
  SImpositionCommandRow* row;
  const char* caller;
};

// A row's own work: its panel, or its command with the command's dialog.
ASBool RunRow(void* data) {
  auto* r = static_cast<SRowRun*>(data);
  // A panel row without a uiProc fails with 0.
  if (r->row->cmdKey == ASAtomNull) return r->row->uiProc ? r->row->uiProc() : 0;
  // Command rows run their key through ExecuteKVCommand, which is given the caller string.
  return ExecuteKVCommand(r->row->cmdKey, 0, 1, 1, nullptr, 1, 1, 0, nullptr, nullptr, r->caller);
}

}  // namespace

void ImpositionReadGeneralPrefs() {
  // With no module loaded, no preferences are read.
  if (auto readPrefs = KVCommandModules().ReadGeneralPrefs) readPrefs();
}

ASBool ExecuteImpositionRun(EImpositionCommand command, const char* title, ImpositionRunProc proc, void* data) {
  ASBool savedStamping = suspendAutoStamping;
  ASBool result = 0;
  InitCommandTable();
  ImpositionReadGeneralPrefs();
  // While a modal dialog is open nothing runs: the user gets a message and the run counts as
  // failed, unless it is the control panel.
  if (modalDepth >= 1) {
    ErrMessageUTF8(Msg("impmenu1.mustclosedialog"));
    return Outcome(command, 0);
  }
  SImpositionCommandRow* row = FindImpositionCommandRow(command);
  // The title used for error messages: the one given, else the row's title, else empty.
  if (!title) title = row && row->title ? row->title : "";
  suspendAutoStamping = 1;
  DURING
    result = proc ? proc(data) : 0;
    // Only a successful run of a known row updates latestImpositionCommand and the row's completed
    // flag.
    if (result && row) {
      latestImpositionCommand = command;
      row->completed = 1;
      // The panel's buttons follow the commands that completed; a panel row
      // leaves them alone.
      if (row->cmdKey != ASAtomNull)
        if (auto refresh = KVCommandModules().ControlPanelEnableDisableButtons) refresh();
    }
  // An exception from proc leaves result 0 and is shown under the title. It is not raised again,
  // so the restore below always runs.
  HANDLER
    AutoExceptionMessageUTF8(title, ERRORCODE);
  END_HANDLER
  suspendAutoStamping = savedStamping;
  return Outcome(command, result);
}

ASBool ExecuteImpositionCommand(EImpositionCommand command, const char* caller) {
  InitCommandTable();
  SImpositionCommandRow* row = FindImpositionCommandRow(command);
  // run lives on this stack frame, which is enough because the run is synchronous.
  SRowRun run{row, caller};
  // An unknown number runs nothing, with the same bookkeeping.
  return ExecuteImpositionRun(command, nullptr, row ? RunRow : nullptr, &run);
}

ASInt32 ImpositionTakeDispatchOutcome() {
  ASInt32 outcome = gDispatchOutcome;
  // Taking the value resets it to -1. For example, after one successful run it returns 1 once,
  // then -1.
  gDispatchOutcome = -1;
  return outcome;
}

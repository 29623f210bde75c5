/*
 * Backs the frame tests with shared helpers. Views open host documents at a page. A static record
 * shows what the status box displayed. The English message table is loaded once. A fake command's
 * callbacks append their names to one shared list and act on the run's "Params:Test:*" keys:
 * cancel, raise, open a document or click Cancel. PrepareTestCollection registers three such
 * commands in the default collection only the first time it runs, so changes a test makes to them
 * last for the rest of the program. LoadMessages must run before Text reads the system table, and
 * tests clear Calls() themselves.
 */
#include "FrameTestSupport.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "foundation/MFUtil.h"
#include "foundation/MessageTable.h"
#include "frame/CmdColl.h"
#include "frame/CmdList.h"
#include "frame/Describe.h"
#include "frame/ProcMan.h"
#include "kctl/StatusBox.h"
#include "kctl/mac/MacDialog.h"
#include "kctl/mac/MacDialogItems.h"
#include "platform/Pf.h"
#include "support/EnglishMessages.h"
#include "support/HostPdf.h"

// ---------------------------------------------------------------------------
// Views.

namespace kvtest {

// The page is 0-based and is turned in the new view's page view.
AVDoc OpenView(PDDoc doc, ASInt32 page) {
  AVDoc view = AVDocOpenFromPDDoc(doc, nullptr);
  AVPageViewGoTo(AVDocGetPageView(view), page);
  return view;
}

void CloseAllViews() {
  for (AVDoc v : OpenViews()) AVDocClose(v, 1);
}

}  // namespace kvtest

// ---------------------------------------------------------------------------
// Messages and the fake command.

namespace kvtest {

// A function-local static gives one record shared by every test, built on first use.
StatusBoxSeen& StatusSeen() {
  static StatusBoxSeen seen;
  return seen;
}

void ResetStatusBox() {
  StatusBoxTerm();
  // Flushing every pending event drops a Cancel click that a UserCancelAt run queued but never
  // consumed, so it cannot reach the next test's box.
  PfFlushEvents(kPfEveryEvent);
  // The record is emptied only after the box is gone, so nothing from the old box lands in the new
  // record.
  StatusSeen() = StatusBoxSeen();
}

bool StatusBoxOpen() { return StatusBoxDialog() != nullptr; }

// The static's initialiser runs LoadEnglishMessages on the first call only; its value is never
// read.
void LoadMessages() { [[maybe_unused]] static const bool loaded = LoadEnglishMessages(); }

// Reads gSystemMessageTable, so it gives nothing useful before LoadMessages.
std::string Text(const char* key) { return GetMessageFromTableByKey(gSystemMessageTable, key); }

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

std::string CallsText() {
  std::string out;
  // Names are joined with single blanks, e.g. {"UI", "Initialise"} becomes "UI Initialise".
  for (const std::string& c : Calls()) out += (out.empty() ? "" : " ") + c;
  return out;
}

namespace {

// Records the call, then cancels or raises when the run's parameters say so.
void Act(SKCab* run, const std::string& name) {
  // The name is recorded before any cancel or raise, so the callback at which a run stops still
  // shows in Calls().
  Calls().push_back(name);
  const char* cancelAt = KCabGetString(run, "Params:Test:CancelAt");
  // Cancelling only marks the run and returns; raising unwinds. When both keys name the same
  // callback, the run is marked and then the raise happens.
  if (cancelAt && name == cancelAt) ProcManMarkCancelProcess(run, ("cancelled at " + name).c_str());
  const char* raiseAt = KCabGetString(run, "Params:Test:RaiseAt");
  if (raiseAt && name == raiseAt) ASRaise(genErrGeneral);
  // A run whose result is a new document, as a split's is.
  const char* openAt = KCabGetString(run, "Params:Test:OpenDocAt");
  if (openAt && name == openAt) {
    // The new document gets one page with a 612 by 792 box. The page handle is released at once
    // because the document keeps the page. The view then owns the document.
    PDDoc made = PDDocCreate();
    ASFixedRect box{0, ASInt32ToFixed(792), ASInt32ToFixed(612), 0};
    PDPageRelease(PDDocCreatePage(made, -1, box));
    OpenView(made, 0);
  }
}

std::string CallbackName(SKCab* args) {
  std::string key = ASAtomGetString(KCabGetAtom(args, "Callback", ASAtomNull));
  // Keeps what follows the first ':', e.g. "X:Start" gives "Start". With no ':', find returns npos
  // and npos + 1 wraps to 0, so the whole string is kept.
  return key.substr(key.find(':') + 1);
}

void Step(SKCab* run, SKCab* args) { Act(run, CallbackName(args)); }

void PerPage(SKCab* run, SKCab* args) {
  auto page = (PDPage)KCabGetPointerNamedType(args, "PDPage", "PDPage");
  KVCommandProcessingPage(run, args);
  // A missing page is named "P-1" and adds nothing to the sum below.
  std::string name = "P" + std::to_string(page ? PDPageGetNumber(page) : -1);
  // The marks and the label are sampled only while the box is open; the label is read from dialog
  // item 100.
  if (SMacDialogInfo* box = StatusBoxDialog()) {
    StatusSeen().everOpen = true;
    StatusSeen().marks.push_back(KStatusDialogGetVisibleBlobs());
    char label[300];
    MacDialogGetItemTextUTF8(box, 100, label, sizeof label);
    StatusSeen().label = label;
    const char* cancelAt = KCabGetString(run, "Params:Test:UserCancelAt");
    if (cancelAt && name == cancelAt)
      PfDriverClickItem(box->dialog, PfDriverItemById(box->dialog, 2), 0);
  }
  Act(run, name);
  // Sums the 0-based numbers of the pages processed; pages 1, 2 and 3 give 6.
  KCabPutInt(run, "Result:Sum", KCabGetInt(run, "Result:Sum", 0) + (page ? PDPageGetNumber(page) : 0));
}

ASBool UI(SKCab*, SKCab* params) {
  Calls().push_back("UI");
  // The raise comes before "Test:UISeen" is set, so a raising UI leaves no mark.
  if (KCabGetBool(params, "Test:UIRaise", 0)) ASRaise(genErrGeneral);
  KCabPutBool(params, "Test:UISeen", 1);
  // The UI accepts unless "Test:UIAnswer" is set false.
  return KCabGetBool(params, "Test:UIAnswer", 1);
}

SKCab* Describer(SKCab*, SKCab* params) {
  Calls().push_back("Describer");
  SKCab* lines = KCabNewInner();
  DescribeRange(lines, params);
  return lines;
}

void PutCallback(SKCab* control, const char* key, ProcManCallback callback) {
  // The function pointer is stored together with its type name.
  KCabPutFunctionPointerNamedType(control, key, kProcManCallbackType, (KCabFunctionPointer)callback, nullptr);
}

}  // namespace

SKCab* NewTestCommand(const char* key, bool perPage, const char* statusTitle, bool withUI) {
  SKCab* command = KCabNewInner();
  KCabPutStringCopy(command, "Name", key);
  KCabPutAtom(command, "Key", ASAtomFromString(key));
  KCabPutInt(command, "Version", 3);
  SKCab* defaults = KCabNewInner();
  KCabPutInt(defaults, "Copies", 1);
  KCabPutCab(command, "DefaultParams", defaults);
  SKCab* control = KCabNewInner();
  // All six steps share Step, which tells them apart by the callback's key.
  for (const char* step : {"Initialise", "CheckSource", "Start", "Finish", "Cancelled", "Terminate"}) {
    PutCallback(control, step, Step);
  }
  if (perPage) PutCallback(control, "PerPage", PerPage);
  if (statusTitle) KCabPutStringCopy(control, "Props:StatusTitle", statusTitle);
  // Every test command accepts in-place runs; a test that turns this off must restore it, because
  // the collection is shared.
  KCabPutBool(control, "Props:CanHandleAToA", 1);
  KCabPutCab(command, "Control", control);
  if (withUI) KCabPutFunctionPointerNamedType(command, "UI", kCmdMgrUIProcType, (KCabFunctionPointer)UI, nullptr);
  KCabPutFunctionPointerNamedType(command, "Describer", kCmdMgrDescriberProcType, (KCabFunctionPointer)Describer,
                                  nullptr);
  KCabPutStringCopy(command, "BatchGroup", "Test");
  return command;
}

void PrepareTestCollection() {
  LoadMessages();
  // The collection is built once per program; later calls only make sure the messages are loaded.
  if (GetDefaultCmdColl()) return;
  PrepareDefaultCmdCollIdentity("KRVL_KorvelVelmora3", "Korvel Velmora 3", "Korvel Velmora 3.0k", 1);
  PrepareDefaultCmdColl();
  // Binds the default controller to the collection, so runs through it record histories against
  // these commands.
  CommandListControllerSetCmdColl(DefaultCommandListController(), GetDefaultCmdColl());
  CmdCollAddCommand(nullptr, NewTestCommand("TestCmd", true, "Working", true));
  CmdCollAddCommand(nullptr, NewTestCommand("TestNoPages", false, nullptr, false));
  SKCab* ignored = NewTestCommand("TestIgnored", true, nullptr, false);
  // This command runs normally but is kept out of command lists and histories.
  KCabPutBool(ignored, "Control:Props:IgnoreInList", 1);
  CmdCollAddCommand(nullptr, ignored);
  CmdCollAddSupportedFeature(nullptr, "kv2base", "Base product");
  CmdCollAddSupportedFeature(nullptr, "plugin", "Plug-in");
}

}  // namespace kvtest

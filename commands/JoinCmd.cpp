// The join command ("Join2Pages"): the current page and the next one become
// one page, side by side. It has no parameters of its own.
#include "commands/JoinCmd.h"

#include <cstdio>

#include "commands/PageCmdsCommon.h"
#include "commands/ParamTables.h"
#include "commands/SheetPreviewPane.h"
#include "engine/JoinPages.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "frame/CmdColl.h"
#include "frame/CommandModules.h"
#include "frame/ProcMan.h"
#include "host/AV.h"
#include "host/PD.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlMac.h"
#include "kctl/KCtlStock.h"

using namespace pagecmds;

namespace {

// The 0-based current page of the window, 0 without one.
ASInt32 CurrentPage(AVDoc window) {
  AVPageView view = window ? AVDocGetPageView(window) : nullptr;
  return view ? AVPageViewGetPageNum(view) : 0;
}

// The joined sheet the view's page and the next make: the command has no
// values, so its parameters are always none.
SKCab* PreviewParams(SMacDialogInfo*, const char** command, std::string*) {
  *command = "Join2Pages";
  return KCabNewInner();
}

}  // namespace

ASBool CmdMgrJoin2PagesUI(SKCab*, SKCab* params) {
  char which[400] = "";
  if (KCabGetBool(params, "Interactive", 1)) {
    AVDoc window = AVAppGetActiveDoc();
    PDDoc doc = window ? AVDocGetPDDoc(window) : nullptr;
    // The person is at the window: the advice is what to do there.
    if (doc && CurrentPage(window) >= PDDocGetNumPages(doc) - 1) {
      ErrMessageUTF8(Msg("impmenu1.window.cannotjoinlastpage"));
      return 0;
    }
    // The pages the run will join: those of the view the person sees.
    if (doc) {
      const int first = (int)CurrentPage(window) + 1;
      std::snprintf(which, sizeof which, Msg("dlg.join.which"), first, first + 1);
    }
  }
  // The question the command always asked, with the sheet it makes beside
  // it; OK (or Return) joins, Cancel (or Escape) leaves the pages.
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.join.title"), kKCtlDialogFreeDescription | kKCtlDialogFreeData);
  DURING
    KCtlDialogSuggestSize(d, 300, 0);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("impmenu1.confirm.join"), nullptr);
    if (which[0]) KCtlAddNewElement(d, kKCtlStaticText, 0, -1, which, nullptr);
    KCtlStock_OkButton(d);
    KCtlStock_CancelButton(d);
    SheetPreviewBesideBody(d, PreviewParams, true);
    HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  // No value is stored: the parameters stay as they came.
  return KCtlPlatformRunModalInteractive(d, nullptr, nullptr, nullptr, KCabGetBool(params, "Interactive", 1)) == 1;
}

SKCab* CmdMgrJoin2PagesDescriber(SKCab*, SKCab*) { return KCabNewInner(); }

void Join2PagesCallBackStart(SKCab* run, SKCab*) {
  if (!CommandParamsAccepted(run, "Join2Pages")) return;
  PDDoc doc = ProcManGetSourcePDDoc(run);
  AVDoc window = ProcManGetSourceAVDoc(run);
  const ASBool interactive = KCabGetBool(run, "Params:Interactive", 1);
  const ASInt32 pages = doc ? PDDocGetNumPages(doc) : 0;
  // A preview runs on a copy without a view, and names the page its
  // person's view shows.
  const ASInt32 shown = KCabGetInt(run, "Params:ViewPage", -1);
  ASInt32 page = window ? CurrentPage(window) : shown;
  if ((!window && shown < 0) || !interactive) {
    // Without a user to point at a page, only a pair is unambiguous.
    if (pages != 2) {
      ErrMessageUTF8(Msg("join.error.twopages"));
      ProcManMarkCancelProcess(run, nullptr);
      return;
    }
    page = 0;
  } else if (page >= pages - 1) {
    // Run without its dialog on the last page: nothing follows to join.
    ErrMessageUTF8(Msg("impmenu1.cannotjoinlastpage"));
    ProcManMarkCancelProcess(run, nullptr);
    return;
  }
  // A user who keeps the bleed keeps the document as it was.
  if (!JoinTwoPages(window, doc, page, 1, interactive)) ProcManMarkCancelProcess(run, nullptr);
}

SKCab* NewCmdMgrForJoin2Pages() {
  return NewPageCommand("Join2Pages", "impmenu1.cmd.jointwopages", CmdMgrJoin2PagesUI, CmdMgrJoin2PagesDescriber,
                        [](SKCab* command) {
                          PutCallback(command, "Control:Start", Join2PagesCallBackStart);
                          KCabPutCab(command, "DefaultParams", KCabNewInner());
                          PutBatchGroupAndVersion(command);
                          KCabPutBool(command, "Control:Props:CanHandleAToA", 1);
                          // Its road makes only the sheets a preview asks for (frame/SheetPreview.h).
                          KCabPutBool(command, "Control:Props:TakesSheetWindow", 1);
                        });
}

KV_COMMAND_MODULE(.NewCmdMgrForJoin2Pages = NewCmdMgrForJoin2Pages)

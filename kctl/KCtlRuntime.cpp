// The KCtl runtime: triggers, actions, callbacks, and a dialog's life from
// initialisation to destruction.
#include "kctl/KCtlRuntime.h"

#include <cstdio>
#include <map>
#include <set>

#include "foundation/KCab.h"
#include "host/AVAlert.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlFrontDoc.h"
#include "kctl/mac/DialogTrace.h"
#include "kctl/JPEGCtl.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialogItems.h"
#include "kctl/mac/MacListBox.h"
#include "kctl/mac/MacTree.h"

namespace {

ASInt32 IdOf(SKCtlData* data, SKCtlElem* e) { return KCtlPlatformGetElemControlId(data, e); }

// An element shows only while neither its own hiding nor a parent's holds. The two flags are kept
// apart so that a child hidden by itself stays hidden when its parent is shown again.
bool Visible(const SKCtlElemInfo* i) { return !i->hiddenBySelf && !i->hiddenByParent; }

// Fires the trigger on every element in chain order and ignores each result, so one element's stop
// does not keep the later elements from the trigger.
void FireOnAll(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 trigger) {
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) KCtlDoAction(dialog, data, e, trigger);
}

// Sets only the flag that the caller owns (parent or self), then acts only when the visibility has
// really changed. Example: a child hidden by itself gets show=true with fromParent=true. That
// clears hiddenByParent, but hiddenBySelf is still 1, so was and now are both false and nothing is
// drawn or fired.
void ShowHide(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, bool show, bool fromParent) {
  SKCtlElemInfo* info = KCtlElemFindInfo(data, e);
  bool was = Visible(info);
  (fromParent ? info->hiddenByParent : info->hiddenBySelf) = show ? 0 : 1;
  bool now = Visible(info);
  if (was != now) {
    KCtlPlatformShowOrHideSingleControl(dialog, data, e, now ? 1 : 0);
    // Children are passed fromParent=true, so they change only hiddenByParent and keep their own
    // hidden state.
    for (SKCtlElem* c = e->firstChild; c; c = c->nextSibling) ShowHide(dialog, data, c, now, true);
    // EnableElem does not send an enable to an invisible element, so the element's recorded
    // enabled state is applied here once it becomes visible.
    if (now) KCtlPlatformEnableOrDisableSingleControl(dialog, data, e, info->disabled ? 0 : 1);
    KCtlDoAction(dialog, data, e, now ? kKCtlTriggerShown : kKCtlTriggerHidden);
  }
  // Consecutive user panes are alternatives: showing one hides the others.
  if (show && !fromParent && e->type == kKCtlUserPane) {
    // Each walk stops at the first sibling that is not a user pane, so only the unbroken run of
    // panes around e is hidden. Those panes are hidden as by themselves, which sets their
    // hiddenBySelf. The sweep runs even when e was already visible.
    for (SKCtlElem* s = e->prevSibling; s && s->type == kKCtlUserPane; s = s->prevSibling)
      ShowHide(dialog, data, s, false, false);
    for (SKCtlElem* s = e->nextSibling; s && s->type == kKCtlUserPane; s = s->nextSibling)
      ShowHide(dialog, data, s, false, false);
  }
}

// The disabled flag is always recorded. A disable always reaches the platform, but an enable
// reaches it only while the element is visible; ShowHide applies the enable when the element
// appears.
void EnableElem(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, bool enable, bool children) {
  SKCtlElemInfo* info = KCtlElemFindInfo(data, e);
  info->disabled = enable ? 0 : 1;
  if (!enable || Visible(info)) KCtlPlatformEnableOrDisableSingleControl(dialog, data, e, enable ? 1 : 0);
  // Each child's own disabled flag is overwritten, so enabling a parent also enables children that
  // had been disabled on their own.
  if (children)
    for (SKCtlElem* c = e->firstChild; c; c = c->nextSibling) EnableElem(dialog, data, c, enable, true);
}

// The element itself is left as it is, so a check box or radio button stays usable while its
// dependents follow it.
void EnableChildren(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, bool enable) {
  for (SKCtlElem* c = e->firstChild; c; c = c->nextSibling) EnableElem(dialog, data, c, enable, true);
}

// The check-box rule: children follow the box, then 2 or 3 fires.
ASBool ApplyCheckRule(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e) {
  // Without a dialog the box counts as unchecked: its children are disabled and the unchecked
  // trigger fires.
  bool checked = dialog && MacDialogItemIsChecked(dialog, IdOf(data, e));
  EnableChildren(dialog, data, e, checked);
  return KCtlDoAction(dialog, data, e, checked ? kKCtlTriggerChecked : kKCtlTriggerUnchecked);
}

// Works in two passes. The first sets every check mark and child enabling in the group, so actions
// fired in the second pass see the group's final state. If any sibling's unchecked actions return
// 0, the walk stops and r's checked trigger never fires.
ASBool SelectRadio(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* r) {
  KCtlForgetLoadedChoice(data, r);
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    if (e->type != kKCtlRadioButton || e->radioGroup != r->radioGroup) continue;
    if (dialog) MacDialogItemCheckIf(dialog, IdOf(data, e), e == r ? 1 : 0);
    EnableChildren(dialog, data, e, e == r);
  }
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    if (e == r || e->type != kKCtlRadioButton || e->radioGroup != r->radioGroup) continue;
    if (!KCtlDoAction(dialog, data, e, kKCtlTriggerUnchecked)) return 0;
  }
  return KCtlDoAction(dialog, data, r, kKCtlTriggerChecked);
}

// Gathering the codes in a set handles each group once, in ascending code order. In each group,
// the first button in chain order that carries kKCtlFlagChecked is selected. A group with no such
// button is left with nothing chosen, and SelectRadio's result is ignored.
void SelectDefaultRadios(SMacDialogInfo* dialog, SKCtlData* data) {
  std::set<ASUns32> groups;
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain)
    if (e->type == kKCtlRadioButton) groups.insert(e->radioGroup);
  for (ASUns32 g : groups) {
    for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
      if (e->type == kKCtlRadioButton && e->radioGroup == g && (e->flags & kKCtlFlagChecked)) {
        SelectRadio(dialog, data, e);
        break;
      }
    }
  }
}

// The run's copies attached to a tree's rows go once the tree lets go of them.
void ReleaseTreeCopies(SKCtlData* data, SKCtlElem* e) {
  // The copies are destroyed only after the tree has been given its destroy message in Destroy,
  // and the pointer is cleared so that a second release finds nothing.
  SKCtlElemInfo* info = KCtlElemFindInfo(data, e);
  if (info->treeCopies) {
    KCabDestroy(info->treeCopies);
    info->treeCopies = nullptr;
  }
}

// The order matters. The run state is reset and the window slot filled before any trigger, so
// actions can reach the dialog. Controls are built and filled, default radios are chosen, then
// stored values are loaded over them. valuesLoaded is set last, so edits made while loading do not
// count as the user's.
void Initialise(SMacDialogInfo* dialog, SKCtlData* data) {
  data->destroyed = 0;
  data->refused = nullptr;
  data->running = dialog;
  // Whoever holds the window slot sees the running dialog from this point until Destroy clears the
  // slot.
  if (data->windowSlot) *data->windowSlot = dialog;
  // Init fires before any list is filled or any element is hidden, so Init actions see the
  // elements as they were built.
  FireOnAll(dialog, data, kKCtlTriggerInit);
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    ASInt32 id = IdOf(data, e);
    switch (e->type) {
      case kKCtlUserPane:
        // A user pane stays shown only when its checked flag marks it as the alternative shown
        // first. The others are hidden as by themselves.
        if (!(e->flags & kKCtlFlagChecked)) ShowHide(dialog, data, e, false, false);
        break;
      case kKCtlPulldown:
        if (e->itemList) {
          KCtlFillPulldownFromKCab(dialog, data, e, e->itemList, 1, 0);
          // A filled pulldown starts on its first entry.
          MacMenuSetCurSel(dialog, id, 0);
          KCtlDoAction(dialog, data, e, kKCtlTriggerItemListFilled);
        }
        break;
      case kKCtlListBox:
        // Platform lists take extended selections with the modifier keys
        // whatever the element's multiple-selection flag says.
        MacListBoxFind(dialog, id);
        if (e->itemList) KCtlFillListBoxFromKCab(dialog, data, e, e->itemList, 1, 0);
        KCtlDoAction(dialog, data, e, kKCtlTriggerItemListFilled);
        break;
      case kKCtlTree:
        FindOrNewMacTreeControl(dialog, id);
        // The tree's multiple selection follows the element flag, unlike list boxes.
        MacTreeMultiInit(dialog, id, (e->flags & kKCtlFlagMultiSelect) ? 1 : 0);
        if (e->itemList) KCtlFillTreeFromKCab(dialog, data, e, e->itemList, 1, 0);
        KCtlDoAction(dialog, data, e, kKCtlTriggerItemListFilled);
        break;
      case kKCtlCheckBox:
        if (e->flags & kKCtlFlagChecked) MacDialogItemCheckIf(dialog, id, 1);
        break;
      case kKCtlPicture:
        if ((e->flags & kKCtlFlagOneLine) && (e->flags & kKCtlFlagImageOrSmall)) MacDefineJPEGCtl(dialog, e->controlId);
        break;
      default:
        break;
    }
    // The hidden flag takes precedence: an element with both flags is hidden here, and its
    // disabled flag is not applied in this step.
    if (e->flags & kKCtlFlagHidden)
      ShowHide(dialog, data, e, false, false);
    else if (e->flags & kKCtlFlagDisabled)
      EnableElem(dialog, data, e, false, true);
    if (e->tooltip) KCtlSetTooltipForElem(dialog, data, e, e->tooltip);
  }
  // Default radios are chosen after every element is set up, so their checked actions find targets
  // ready. Loading comes next, so stored choices replace the defaults.
  SelectDefaultRadios(dialog, data);
  KCtlLoadElementsFromCab(dialog, data, 1);
  FireOnAll(dialog, data, kKCtlTriggerLoaded);
  KCtlFrontDocRegister(dialog);
  data->valuesLoaded = 1;
}

// Every element whose control id matches the hit is handled, in chain order. A false goOn ends the
// walk at once and also skips the cancel-key fallback, because the dialog may already be ending.
void Command(SMacDialogInfo* dialog, SKCtlData* data, SMacControlHitInfo* hit) {
  bool buttonMatched = false;
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    ASInt32 id = IdOf(data, e);
    if (id != hit->id) continue;
    ASBool goOn = 1;
    switch (e->type) {
      case kKCtlStaticText:
      case kKCtlIcon:
      case kKCtlPicture:
        if (hit->code == 0 || hit->code == 10) goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerClick);
        break;
      case kKCtlEditText:
        if (hit->code == kMacCmdEditClick) {
          goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerEditChanged);
          // EditChangedByUser fires only once loading has finished and no load is nested. Text set
          // while loading values fires only EditChanged.
          if (goOn && data->valuesLoaded && data->loadNesting == 0)
            goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerEditChangedByUser);
        }
        break;
      case kKCtlPushButton:
        buttonMatched = true;
        goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerClick);
        // A button with kKCtlFlagNoRole only runs its click actions. A cancel button ends the
        // dialog with its own id. An OK button ends it only if every element verifies; if one
        // fails, the dialog stays open. goOn is cleared either way.
        if (goOn && !(e->flags & kKCtlFlagNoRole)) {
          if (e->flags & kKCtlFlagCancel) {
            KCtlTerminateDialog(dialog, data, id);
            goOn = 0;
          } else if (e->flags & kKCtlFlagOK) {
            KCtlVerifyCommitTerminateDialog(dialog, data, id);
            goOn = 0;
          }
        }
        break;
      case kKCtlCheckBox:
        // The platform toggles the box first, so the rule reads the new state.
        MacDialogHandleCheckBox(dialog, id, hit, id);
        goOn = ApplyCheckRule(dialog, data, e);
        break;
      case kKCtlRadioButton:
        if (hit->code == kMacCmdClick) goOn = SelectRadio(dialog, data, e);
        break;
      case kKCtlPulldown:
        if (hit->code == kMacCmdPopupChosen) goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerSelectionChanged);
        break;
      case kKCtlListBox:
        if (hit->code == kMacCmdListSelection)
          goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerSelectionChanged);
        else if (hit->code == kMacCmdListDoubleClick)
          goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerDoubleClick);
        break;
      case kKCtlTree:
        // A tree's command goes only to the tree code; its triggers fire from Notify.
        MacPossibleTreeMessage(dialog, kMacDlgCommand, 0, hit, id);
        break;
      default:
        break;
    }
    if (!goOn) return;
  }
  // The platform reports the cancel keys as id 2.
  if (hit->id == kMacCancelId && !buttonMatched) KCtlTerminateDialog(dialog, data, kMacCancelId);
}

// Every tree is given the notification, whatever its id, but only the tree whose id equals wParam
// fires triggers.
void Notify(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 wParam, SMacControlHitInfo* hit) {
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    if (e->type != kKCtlTree) continue;
    ASInt32 id = IdOf(data, e);
    MacPossibleTreeMessage(dialog, kMacDlgNotify, wParam, hit, id);
    if (wParam != id) continue;
    ASBool goOn = 1;
    if (hit->code == kMacTreeSelectionChanged)
      goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerSelectionChanged);
    else if (hit->code == kMacTreeDoubleClick)
      goOn = KCtlDoAction(dialog, data, e, kKCtlTriggerDoubleClick);
    if (!goOn) return;
  }
}

// Takes the run down at the destroy message. An element whose destroy
// action fails does not keep the others from theirs, nor the run from being
// taken down: what they hold of the dialog (a pointer to it, a window slot)
// would otherwise outlive it. The first failure is passed on at the end.
void Destroy(SMacDialogInfo* dialog, SKCtlData* data) {
  // The destroyed flag makes a repeated destroy message do nothing.
  if (data->destroyed) return;
  data->destroyed = 1;
  KCtlFrontDocUnregister(dialog);
  // The description is kept in a local because data->dialog may be cleared and data itself freed
  // further down.
  SKCtlDialog* description = data->dialog;
  ASErrorCode failure = 0;
  for (SKCtlElem* e = description->chainFirst; e; e = e->nextInChain) {
    // A raise inside one element's block skips the rest of that element's steps only. The tree
    // message comes before the destroyed trigger.
    DURING
      if (e->type == kKCtlTree) {
        MacPossibleTreeMessage(dialog, kMacDlgDestroy, 0, nullptr, IdOf(data, e));
        ReleaseTreeCopies(data, e);
      }
      KCtlDoAction(dialog, data, e, kKCtlTriggerDestroyed);
    HANDLER
      if (!failure) failure = ERRORCODE;
    END_HANDLER
  }
  data->refused = nullptr;
  ASUns32 flags = description->flags;
  // The export cabinet is destroyed only when the description asks for it.
  if ((flags & kKCtlDialogDestroyExportCab) && data->exportCab) {
    KCabDestroy(data->exportCab);
    data->exportCab = nullptr;
  }
  if (data->windowSlot) *data->windowSlot = nullptr;
  data->running = nullptr;
  // If the data is kept, only valuesLoaded is reset for a later run. data->dialog is cleared
  // before the description is freed, so the kept data never points at it.
  if (!(flags & kKCtlDialogFreeData)) {
    data->valuesLoaded = 0;
    if (flags & kKCtlDialogFreeDescription) {
      data->dialog = nullptr;
      KCtlDestroyDialog(description);
    }
  } else {
    // The trace slot is cleared before the data is freed, so KCtlDataForDialog gives null for any
    // later message, and the filter then ignores it.
    if (SDialogTrace* trace = FindDialogTrace(dialog)) {
      void** slot = static_cast<void**>(DialogTraceGetData(trace, kKCtlTraceDataKey, nullptr));
      if (slot) *slot = nullptr;
    }
    KCtlDestroyData(data);
    if (flags & kKCtlDialogFreeDescription) KCtlDestroyDialog(description);
  }
  // The failure is raised only after all teardown, so the raise cannot leave the run half
  // destroyed.
  if (failure) ASRaise(failure);
}

}  // namespace

// ---- Firing triggers

ASBool KCtlDoAction(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, ASInt32 trigger) {
  // Actions run in list order. One registered for kKCtlTriggerAny runs for every trigger. The
  // first action that ends the dialog or is stopped returns 0, and the actions after it are
  // skipped.
  for (SKCtlAction* a = element->actions; a; a = a->next) {
    if (a->trigger != trigger && a->trigger != kKCtlTriggerAny) continue;
    // A target element, when set, wins over the stored target id.
    ASInt32 target = a->target ? IdOf(data, a->target) : a->targetId;
    switch (a->action) {
      case kKCtlActionHide:
        KCtlShowOrHideElemById(dialog, data, target, 0);
        break;
      case kKCtlActionDisable:
        KCtlEnableOrDisableElemById(dialog, data, target, 0);
        break;
      case kKCtlActionShow:
        KCtlShowOrHideElemById(dialog, data, target, 1);
        // Only a show asks for a redraw.
        if (dialog) dialog->needsRedraw = 1;
        break;
      case kKCtlActionEnable:
        KCtlEnableOrDisableElemById(dialog, data, target, 1);
        break;
      case kKCtlActionFocus: {
        SKCtlElem* t = KCtlPlatformGetElemFromControlId(data, target);
        // Focus goes to the target only while it is visible.
        if (dialog && t && KCtlElemIsVisible(data, t)) MacDialogSelectEditItem(dialog, target);
        break;
      }
      case kKCtlActionCheck:
        KCtlSetOrClearCheckBoxById(dialog, data, target, 1);
        break;
      case kKCtlActionUncheck:
        KCtlSetOrClearCheckBoxById(dialog, data, target, 0);
        break;
      case kKCtlActionSelectRadio:
        KCtlSetOneRadioButtonInGroupById(dialog, data, target);
        break;
      case kKCtlActionSetFromKey:
        KCtlSetElementFromListItemKeyById(dialog, data, target, a->key);
        break;
      case kKCtlActionOK:
        KCtlVerifyCommitTerminateDialog(dialog, data, target);
        return 0;
      case kKCtlActionEnd:
        KCtlTerminateDialog(dialog, data, target);
        return 0;
      case kKCtlActionVerifyAndStore:
        // With an export cabinet, a failed verification returns 0 and stops the remaining actions.
        // Without one, only the dialog position is stored.
        if (data->exportCab) {
          if (!KCtlVerifyElements(dialog, data)) return 0;
          KCtlStoreElementsToCab(dialog, data, 1);
        } else {
          KCtlStorePos(dialog, data);
        }
        break;
      case kKCtlActionStore:
        KCtlStoreElementsToCab(dialog, data, 1);
        break;
      case kKCtlActionLoadAndCall:
      case kKCtlActionCall: {
        // LoadAndCall reloads the fields from the cabinet (with 0 as the last argument, unlike
        // Initialise's 1) before the callback runs.
        if (a->action == kKCtlActionLoadAndCall) KCtlLoadElementsFromCab(dialog, data, 0);
        if (!a->callback) break;
        ASInt32 owner = IdOf(data, element);
        // The default button's own checks read the fields' values: a field
        // that refuses its text is named first, not read as nothing.
        if (trigger == kKCtlTriggerClick && dialog && owner == dialog->defaultItem && data->exportCab &&
            !KCtlVerifyElements(dialog, data))
          return 0;
        // kKCtlCallBackEnd ends the dialog with the action's target id, while the verify and
        // commit answers end it with the owner's id. Any other answer lets the remaining actions
        // run.
        switch (a->callback(dialog, owner, trigger, a->user)) {
          case kKCtlCallBackStop:
            return 0;
          case kKCtlCallBackEnd:
            KCtlTerminateDialog(dialog, data, target);
            return 0;
          case kKCtlCallBackVerifyCommitTerminate:
            KCtlVerifyCommitTerminateDialog(dialog, data, owner);
            return 0;
          case kKCtlCallBackCommitTerminate:
            KCtlCommitTerminateDialog(dialog, data, owner);
            return 0;
          default:
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  return 1;
}

// Returns 1 when the dialog has no run, and also when every element's actions let the walk go on.
// It returns 0 once an action stops the walk or ends the dialog.
ASBool KCtlDoUserActionForDialog(SMacDialogInfo* dialog, ASInt32 trigger) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !data->dialog) return 1;
  // The lambda below captures nothing, so it can be passed as a plain function. The trigger goes
  // in, and the result comes out, through this record.
  struct SWalk {
    ASInt32 trigger;
    ASBool walked;
  } walk{trigger, 1};
  // Called from outside the dialog (another window, say): the walk runs as a
  // message does, so that an action ending the dialog frees it afterwards.
  MacDialogRunAsMessage(
      dialog,
      [](SMacDialogInfo* d, void* p) {
        auto* w = static_cast<SWalk*>(p);
        // The run is looked up again from the dialog handed to the message, and a missing run ends
        // the walk with walked still 1.
        SKCtlData* run = KCtlDataForDialog(d);
        if (!run || !run->dialog) return;
        for (SKCtlElem* e = run->dialog->chainFirst; e; e = e->nextInChain)
          if (!KCtlDoAction(d, run, e, w->trigger)) {
            w->walked = 0;
            return;
          }
      },
      &walk);
  return walk.walked;
}

// ---- Ending

void KCtlTerminateDialog(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id) {
  // A callback that answers the terminate trigger by ending the dialog again
  // would start the ending over without end: the first ending stands.
  if (data->terminating) return;
  // resultId is set before the terminate trigger, so those actions can read which id ends the
  // dialog.
  data->resultId = id;
  {
    // The guard clears the flag even if an action raises. Without it, one raise would refuse every
    // later ending.
    struct Terminating {
      SKCtlData* data;
      explicit Terminating(SKCtlData* d) : data(d) { data->terminating = 1; }
      ~Terminating() { data->terminating = 0; }
      Terminating(const Terminating&) = delete;
      Terminating& operator=(const Terminating&) = delete;
    } terminating(data);
    FireOnAll(dialog, data, kKCtlTriggerTerminate);
  }
  // Without a dialog only the terminate triggers fire.
  if (!dialog) return;
  // A modal dialog is only marked done with its result, and its loop takes it down. A modeless one
  // is destroyed at once, which brings the destroy message to Destroy.
  if (dialog->modal) {
    dialog->result = id;
    dialog->done = 1;
  } else {
    DestroyModelessDialog(dialog);
  }
}

void KCtlCommitTerminateDialog(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id) {
  // Values are stored before the terminate trigger, with no verification.
  // KCtlVerifyCommitTerminateDialog adds that.
  KCtlStoreElementsToCab(dialog, data, 1);
  KCtlTerminateDialog(dialog, data, id);
}

ASBool KCtlVerifyCommitTerminateDialog(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id) {
  // A failed verification returns 0 and the dialog stays open.
  if (!KCtlVerifyElements(dialog, data)) return 0;
  KCtlCommitTerminateDialog(dialog, data, id);
  return 1;
}

// ---- Showing, enabling, checking

ASBool KCtlElemIsVisible(SKCtlData* data, SKCtlElem* element) {
  return Visible(KCtlElemFindInfo(data, element)) ? 1 : 0;
}

ASBool KCtlElemIsEnabled(SKCtlData* data, SKCtlElem* element) {
  return KCtlElemFindInfo(data, element)->disabled ? 0 : 1;
}

void KCtlShowOrHideElemById(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id, ASBool show) {
  // An id with no element is ignored.
  if (SKCtlElem* e = KCtlPlatformGetElemFromControlId(data, id)) ShowHide(dialog, data, e, show != 0, false);
}

void KCtlShowOrHideElem(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, ASBool show) {
  if (element) ShowHide(dialog, data, element, show != 0, false);
}

void KCtlEnableOrDisableElemById(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id, ASBool enable) {
  // Enabling or disabling by id also reaches every descendant.
  if (SKCtlElem* e = KCtlPlatformGetElemFromControlId(data, id)) EnableElem(dialog, data, e, enable != 0, true);
}

void KCtlEnableOrDisableElem(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, ASBool enable) {
  if (element) EnableElem(dialog, data, element, enable != 0, true);
}

// Returns 1, so the action chain goes on, when the id has no element or the element is neither
// kind. A radio id is routed to SelectRadio, and unchecking a radio does nothing.
ASBool KCtlSetOrClearCheckBoxById(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id, ASBool check) {
  SKCtlElem* e = KCtlPlatformGetElemFromControlId(data, id);
  if (!e) return 1;
  if (e->type == kKCtlRadioButton) return check ? SelectRadio(dialog, data, e) : 1;
  if (e->type != kKCtlCheckBox) return 1;
  if (dialog) MacDialogItemCheckIf(dialog, id, check);
  return ApplyCheckRule(dialog, data, e);
}

ASBool KCtlSetOneRadioButtonInGroupById(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id) {
  SKCtlElem* e = KCtlPlatformGetElemFromControlId(data, id);
  if (!e || e->type != kKCtlRadioButton) return 1;
  return SelectRadio(dialog, data, e);
}

ASBool KCtlSetElementFromListItemKeyById(SMacDialogInfo* dialog, SKCtlData* data, ASInt32 id, ASAtom key) {
  SKCtlElem* e = KCtlPlatformGetElemFromControlId(data, id);
  // The range test relies on the order of the type codes. A type inside that range with no case
  // below, or a list without the key, returns 0.
  if (!e || !e->itemList || e->type < kKCtlStaticText || e->type > kKCtlListBox) return 0;
  switch (e->type) {
    case kKCtlStaticText:
    case kKCtlCheckBox:
    case kKCtlRadioButton: {
      const char* s = KCtlSearchItemListForKeyGetString(e->itemList, key);
      if (!s) return 0;
      KCtlPlatformSetControlText(dialog, data, e, s);
      return 1;
    }
    case kKCtlPulldown:
      return KCtlPulldownSelectByKey(dialog, data, e, key);
    case kKCtlListBox:
      return KCtlListSelectByKey(dialog, data, e, key);
    default:
      return 0;
  }
}

// ---- The run of a dialog

SKCtlData* KCtlDataForDialog(SMacDialogInfo* dialog) {
  if (!dialog) return nullptr;
  SDialogTrace* trace = FindDialogTrace(dialog);
  if (!trace) return nullptr;
  void** slot = static_cast<void**>(DialogTraceGetData(trace, kKCtlTraceDataKey, nullptr));
  return slot ? static_cast<SKCtlData*>(*slot) : nullptr;
}

SKCab* KCtlExportCabForDialog(SMacDialogInfo* dialog) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  return data ? data->exportCab : nullptr;
}

SDialogTrace* NewDialogTraceForKCtl(SKCtlData* data) {
  SDialogTrace* trace = NewDialogTrace();
  DURING
    void* slot = data;
    // The pointer value itself is stored, its size being that of a pointer, so readers get it back
    // through a void** cast.
    DialogTraceSetData(trace, kKCtlTraceDataKey, (ASInt32)sizeof(void*), &slot);
    DialogTraceAddFilter(trace, KCtlDialogFilter);
  // If the setup raises, the half-built trace is destroyed first, so the caller gets either a
  // complete trace or the exception.
  HANDLER
    DestroyDialogTrace(trace);
    RERAISE();
  END_HANDLER
  return trace;
}

// Tooltips are keyed by the decimal control id, e.g. id 42 under "42", in a cabinet created on
// first use. The platform is told whether the id had no tooltip before. Without a dialog the text
// is only recorded.
void KCtlSetTooltipForElem(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, const char* text) {
  if (!data || !element) return;
  if (!data->tooltipCab) data->tooltipCab = KCabNewInner();
  char key[16];
  // Sixteen bytes hold any 32-bit value in decimal with its sign.
  std::snprintf(key, sizeof key, "%d", (int)IdOf(data, element));
  bool isNew = !KCabKnown(data->tooltipCab, key);
  KCabPutStringCopy(data->tooltipCab, key, text);
  if (dialog) KCtlPlatformEnableToolTipForElem(dialog, data, element, isNew ? 1 : 0);
}

const char* KCtlGetTooltipForElem(SKCtlData* data, SKCtlElem* element) {
  // Gives null when no tooltip was ever set in this run.
  if (!data || !element || !data->tooltipCab) return nullptr;
  char key[16];
  std::snprintf(key, sizeof key, "%d", (int)IdOf(data, element));
  return KCabGetString(data->tooltipCab, key);
}

void KCtlStorePos(SMacDialogInfo* dialog, SKCtlData* data) {
  if (!data || !data->posCab || !dialog) return;
  // The frame's top-left, which is what placing a dialog takes; for modal
  // dialogs MacGetDialogPos gives the content's, one title bar lower, and a
  // remembered position would creep down each time it is used.
  ASInt32 x = 0, y = 0;
  // The content position is the fallback whenever the window bounds cannot be read.
  MacGetDialogPos(dialog, &x, &y);
  PfRect frame;
  if (PfIsValidDialog(dialog->dialog) &&
      PfGetWindowBounds(PfGetDialogWindow(dialog->dialog), kPfWindowStructureRgn, &frame) == kPfNoErr) {
    x = frame.left;
    y = frame.top;
  }
  KCabPutInt(data->posCab, "PosX", x);
  KCabPutInt(data->posCab, "PosY", y);
}

// ---- The filter

ASInt32 KCtlDialogFilter(SMacDialogInfo* dialog, ASUns32 message, ASInt32 wParam, SMacControlHitInfo* hit) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !data->dialog) return 0;
  switch (message) {
    case kMacDlgInit:
      Initialise(dialog, data);
      break;
    case kMacDlgCommand:
    case kMacDlgNotify:
      if (!hit) {
        AVAlertNote("Internal error, please report: lParam NULL");
        break;
      }
      if (message == kMacDlgCommand)
        Command(dialog, data, hit);
      else
        Notify(dialog, data, wParam, hit);
      break;
    case kMacDlgDestroy:
      Destroy(dialog, data);
      break;
    case kMacDlgSpecial:
      // Only special elements fire, and the first one whose actions return 0 ends the walk.
      for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain)
        if (e->type == kKCtlSpecial && !KCtlDoAction(dialog, data, e, kKCtlTriggerSpecial)) break;
      break;
    default:
      break;
  }
  return 0;
}

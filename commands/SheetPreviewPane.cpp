// The sheet pane of the imposition dialogs.
#include "commands/SheetPreviewPane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/ParamTables.h"
#include "foundation/Alerts.h"
#include "foundation/Atom.h"
#include "foundation/KCab.h"
#include "foundation/KCabHolder.h"
#include "foundation/KParams.h"
#include "foundation/MessageFormat.h"
#include "foundation/Msg.h"
#include "frame/SheetPreview.h"
#include "host/AV.h"
#include "host/ASExcept.h"
#include "host/ASFixed.h"
#include "host/ASStm.h"
#include "host/Cos.h"
#include "host/PD.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlLayout.h"
#include "kctl/KCtlMac.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/StatusBox.h"
#include "kctl/mac/MacDialog.h"
#include "kctl/mac/MacDialogItems.h"
#include "kctl/mac/PDFCtl.h"
#include "platform/PfDialog.h"
#include "platform/PfEvent.h"
#include "platform/PfWindow.h"

namespace {

// The pane's control ids: above every id the dialogs give their own elements.
enum : ASInt16 {
  kIdPane = 3901,
  kIdSheet = 3902,
  kIdRefusal = 3903,
  kIdPrev = 3904,
  kIdLabel = 3905,
  kIdNextSheet = 3906
};

// The narrowest a dialog's controls stand beside the pane.
constexpr ASInt32 kLeastBodyWidth = 440;

// Ticks (1/60 s) typing must pause before the sheet is made again.
constexpr uint32_t kTypingPause = 20;

// How a dialog's pane is set up, shared by every dialog that sets it up so.
struct SPaneSetup {
  SheetPreviewParamsProc params;
  bool fromCurrentPage;
};

const SPaneSetup* SetupFor(SheetPreviewParamsProc params, bool fromCurrentPage) {
  static std::vector<std::unique_ptr<SPaneSetup>> setups;
  for (const auto& s : setups)
    if (s->params == params && s->fromCurrentPage == fromCurrentPage) return s.get();
  setups.push_back(std::make_unique<SPaneSetup>(SPaneSetup{params, fromCurrentPage}));
  return setups.back().get();
}

// One running dialog's pane.
struct SPane {
  SMacDialogInfo* dialog = nullptr;
  ASUns32 serial = 0;
  SheetPreviewParamsProc params = nullptr;
  bool fromCurrentPage = false;  // it opens on the sheet at the view's current page
  ASInt32 first = 0;             // the first sheet shown, from 0
  ASInt32 shown = 0;             // how many are shown (a front and its back: 2)
  ASInt32 total = 0;
  ASInt32 desktop = 0;    // the desktop the sheet's place was sized for
  bool backward = false;  // the person stepped back: a back shown alone steps on to its front
  bool pending = false;
  bool mustFinish = false;  // OK waits for the sheet: input does not stop it
  uint32_t due = 0;
  std::string refusal;
  bool refused = false;              // the refusal is of the values: OK and Next wait for other ones
  SSheetPreview* preview = nullptr;  // the sheets drawn now, kept while they are
};

std::vector<SPane*>& Panes() {
  static std::vector<SPane*> panes;
  return panes;
}

SPane* PaneOf(SMacDialogInfo* dialog) {
  for (SPane* p : Panes())
    if (p->dialog == dialog && MacDialogIsStill(dialog, p->serial)) return p;
  return nullptr;
}

void FreePane(SPane* pane) {
  auto& panes = Panes();
  panes.erase(std::remove(panes.begin(), panes.end(), pane), panes.end());
  SheetPreviewRelease(pane->preview);
  delete pane;
}

// Panes whose dialog has gone without telling (an exception through its run).
void DropDeadPanes() {
  std::vector<SPane*> dead;
  for (SPane* p : Panes())
    if (!MacDialogIsStill(p->dialog, p->serial)) dead.push_back(p);
  for (SPane* p : dead) FreePane(p);
}

// The size of the sheet's place: large enough on a common desktop for the
// page numbers on its thumbnails to be read, and smaller on a small one so
// that the dialog's buttons stay on it.
void SheetPlaceSize(ASInt16* width, ASInt16* height) {
  ASInt32 w = 0, h = 0;
  KCtlGetMaxDialogSizePlatform(&w, &h);
  *width = (ASInt16)std::clamp<ASInt32>(w - 600, 150, 560);
  *height = (ASInt16)std::clamp<ASInt32>(h - 330, 110, 480);
}

void SetText(SMacDialogInfo* dialog, ASInt32 id, const char* text) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (SKCtlElem* elem = KCtlPlatformGetElemFromControlId(data, id))
    KCtlPlatformSetControlText(dialog, data, elem, text);
}

void Show(SMacDialogInfo* dialog, ASInt32 id, bool on) {
  KCtlShowOrHideElemById(dialog, KCtlDataForDialog(dialog), id, on);
}

void Enable(SMacDialogInfo* dialog, ASInt32 id, bool on) {
  KCtlEnableOrDisableElemById(dialog, KCtlDataForDialog(dialog), id, on);
}

void ShowStepper(SPane* pane) {
  char label[200] = "";
  const ASInt32 k = pane->first + 1;
  if (pane->shown == 2)
    std::snprintf(label, sizeof label, Msg("dlg.sheetpreview.pair"), (int)k, (int)(k + 1), (int)pane->total);
  else if (pane->shown == 1 && pane->preview && !pane->preview->sides.empty() &&
           pane->preview->sides[0] != kSheetSideOnly)
    std::snprintf(label, sizeof label, Msg("dlg.sheetpreview.side"), (int)k, (int)pane->total,
                  Msg(pane->preview->sides[0] == kSheetSideFront ? "dlg.sheetpreview.front" : "dlg.sheetpreview.back"));
  else if (pane->shown == 1)
    std::snprintf(label, sizeof label, Msg("dlg.sheetpreview.one"), (int)k, (int)pane->total);
  SetText(pane->dialog, kIdLabel, label[0] ? label : " ");
  Enable(pane->dialog, kIdPrev, pane->shown > 0 && pane->first > 0);
  Enable(pane->dialog, kIdNextSheet, pane->shown > 0 && pane->first + pane->shown < pane->total);
}

// The refusal (or why nothing can be shown) in place of the sheet; refused
// when it is the values that are refused.
void ShowRefusal(SPane* pane, const std::string& text, bool refused) {
  SMacDialogInfo* dialog = pane->dialog;
  pane->refusal = text.empty() ? " " : text;
  pane->refused = refused && !text.empty();
  PDFCtlSetDrawMode(dialog, kIdSheet, kPDFCtlFit, 0, 0);
  PDFCtlSetCosObj(dialog, kIdSheet, CosNewNull(), 0);
  SheetPreviewRelease(pane->preview);
  pane->preview = nullptr;
  pane->shown = 0;
  pane->total = 0;
  Show(dialog, kIdSheet, false);
  SetText(dialog, kIdRefusal, pane->refusal.c_str());
  Show(dialog, kIdRefusal, true);
  ShowStepper(pane);
}

// A form of the sheets side by side on a grey desk, each white under its
// page so that its edge shows: forms[i] drawn at its own box's size.
CosObj DeskForm(CosDoc cos, const CosObj* forms, ASInt32 count) {
  double boxes[2][4] = {};
  double width = 0, height = 0;
  for (ASInt32 i = 0; i < count; ++i) {
    CosObj box = CosDictGet(CosStreamDict(forms[i]), Atom("BBox"));
    for (ASInt32 j = 0; j < 4; ++j) boxes[i][j] = ASFixedToFloat(CosFixedValue(CosArrayGet(box, j)));
    width += boxes[i][2] - boxes[i][0];
    height = std::max(height, boxes[i][3] - boxes[i][1]);
  }
  const double gap = std::max(width, height) * 0.04;
  width += gap * (count + 1);
  height += 2 * gap;
  std::string text;
  char line[300];
  // Each sheet is drawn in the graphics state a page starts with: its
  // content may count on black, as a printer's page does.
  std::snprintf(line, sizeof line, "q 0.82 g 0 0 %.3f %.3f re f Q\n", width, height);
  text += line;
  double x = gap;
  for (ASInt32 i = 0; i < count; ++i) {
    const double w = boxes[i][2] - boxes[i][0], h = boxes[i][3] - boxes[i][1];
    std::snprintf(line, sizeof line, "q 1 g %.3f %.3f %.3f %.3f re f Q q 1 0 0 1 %.3f %.3f cm /S%d Do Q\n", x, gap, w,
                  h, x - boxes[i][0], gap - boxes[i][1], (int)i);
    text += line;
    x += w + gap;
  }
  CosObj xobjects = CosNewDict(cos, 0, count);
  for (ASInt32 i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%d", (int)i);
    CosDictPut(xobjects, Atom(name), forms[i]);
  }
  CosObj resources = CosNewDict(cos, 0, 1);
  CosDictPut(resources, Atom("XObject"), xobjects);
  ASStm stm = ASMemStmRdOpen(text.data(), (ASSize_t)text.size());
  CosObj form;
  DURING
    form = CosNewStream(cos, 1, stm, 0, 0, CosNewNull(), CosNewNull(), cosNewStreamToEnd);
    HANDLER
    ASStmClose(stm);
    RERAISE();
  END_HANDLER
  ASStmClose(stm);
  CosObj dict = CosStreamDict(form);
  CosDictPut(dict, Atom("Type"), CosNewName(cos, 0, Atom("XObject")));
  CosDictPut(dict, Atom("Subtype"), CosNewName(cos, 0, Atom("Form")));
  CosObj bbox = CosNewArray(cos, 0, 4);
  const double corners[4] = {0, 0, width, height};
  for (ASInt32 j = 0; j < 4; ++j) CosArrayPut(bbox, j, CosNewReal(cos, 0, (ASReal)corners[j]));
  CosDictPut(dict, Atom("BBox"), bbox);
  CosDictPut(dict, Atom("Resources"), resources);
  return form;
}

// The active document and the page its view shows (-1 without one).
PDDoc SourceDocument(ASInt32* currentPage) {
  AVDoc front = AVAppGetActiveDoc();
  AVPageView view = front ? AVDocGetPageView(front) : nullptr;
  *currentPage = view ? AVPageViewGetPageNum(view) : -1;
  return front ? AVDocGetPDDoc(front) : nullptr;
}

// The command's status box stays shut while a preview is made: it would
// flash up at every change and take the dialog's place in front.
struct SQuietStatus {
  ASInt16 saved = gStatusBoxVisible;
  SQuietStatus() { gStatusBoxVisible = 0; }
  ~SQuietStatus() { gStatusBoxVisible = saved; }
  SQuietStatus(const SQuietStatus&) = delete;
  SQuietStatus& operator=(const SQuietStatus&) = delete;
};

// Given up when the person's input comes (the values are about to change),
// unless OK is waiting for it.
SSheetPreview* Make(const SPane* pane, const char* command, SKCab* params, PDDoc source, ASInt32 current) {
  SQuietStatus quiet;
  return SheetPreviewMake(Atom(command), params, source, current, pane->first, 2, !pane->mustFinish);
}

bool ValuesAccepted(const char* command, SKCab* params) {
  const SKParamTable* table = CommandParamTable(command);
  char why[1200] = "";
  return !table || KParamCheck(table, params, kKParamCheckLook, why, sizeof why);
}

// False while a field of the dialog holds no number it takes (being typed,
// say), *why then naming the field: the pane waits for the field rather
// than refusing the values.
bool FieldsReadable(SMacDialogInfo* dialog, std::string* why) {
  std::string label;
  if (KCtlEditFieldsReadable(dialog, &label)) return true;
  if (label.empty()) {
    *why = Msg("dlg.sheetpreview.unreadable");
  } else {
    char text[400];
    FormatMessageByKeyUTF8(nullptr, "dlg.sheetpreview.unreadablefield", nullptr, text, sizeof text, "s", label.c_str());
    *why = text;
  }
  return false;
}

// The input that stopped the making is handled first; the idle after it
// makes the sheets again, unless a change made them wanted sooner.
void MakeLater(SPane* pane, SSheetPreview* abandoned) {
  SheetPreviewRelease(abandoned);
  if (!pane->pending) {
    pane->pending = true;
    pane->due = PfTickCount();
  }
}

// Makes the sheets from pane->first on with the values now and shows them;
// what the person's input stopped is never shown.
void MakeAndShow(SPane* pane) {
  SMacDialogInfo* dialog = pane->dialog;
  const char* command = nullptr;
  std::string why;
  // A field still being typed is the field's to refuse, as OK checks it.
  if (!FieldsReadable(dialog, &why)) return ShowRefusal(pane, why, false);
  KCabHolder params(pane->params(dialog, &command, &why));
  if (!params.get() || !command) return ShowRefusal(pane, why, true);
  ASInt32 current = -1;
  PDDoc source = SourceDocument(&current);
  if (pane->fromCurrentPage && current >= 0) {
    // Once: from then on the person steps.
    pane->first = current;
    pane->fromCurrentPage = false;
  }
  SSheetPreview* made = Make(pane, command, params.get(), source, current);
  if (made->abandoned) return MakeLater(pane, made);
  if (made->refusal.empty() && made->made == 0 && made->total > 0 && pane->first > 0) {
    // Fewer sheets than before: the last one.
    SheetPreviewRelease(made);
    pane->first = made->total - 1;
    made = Make(pane, command, params.get(), source, current);
    if (made->abandoned) return MakeLater(pane, made);
  }
  if (pane->backward && made->refusal.empty() && made->made > 0 && !made->sides.empty() &&
      made->sides[0] == kSheetSideBack && made->first > 0) {
    // Stepping back onto a back: its front is shown with it.
    SheetPreviewRelease(made);
    pane->first -= 1;
    made = Make(pane, command, params.get(), source, current);
    if (made->abandoned) return MakeLater(pane, made);
  }
  if (!made->refusal.empty() || !made->sheets || made->made < 1) {
    std::string text = made->refusal.empty() ? std::string(Msg("dlg.sheetpreview.nothing")) : made->refusal;
    // What stops OK is what a run refuses the values for; a sheet that
    // cannot be made of this document is the run's to say.
    const bool refused = !made->refusal.empty() && !ValuesAccepted(command, params.get());
    SheetPreviewRelease(made);
    ShowRefusal(pane, text, refused);
    return;
  }
  const auto side = [&](ASInt32 i) { return i < (ASInt32)made->sides.size() ? made->sides[i] : kSheetSideOnly; };
  ASInt32 count = 1;
  if (made->made >= 2 && side(0) == kSheetSideFront && side(1) == kSheetSideBack) count = 2;
  CosObj forms[2];
  CosObj desk;
  DURING
    for (ASInt32 i = 0; i < count; ++i) {
      PDPage page = PDDocAcquirePage(made->sheets, i);
      DURING
        forms[i] = PDPageMakeFormXObject(page);
        HANDLER
        PDPageRelease(page);
        RERAISE();
      END_HANDLER
      PDPageRelease(page);
    }
    desk = DeskForm(PDDocGetCosDoc(made->sheets), forms, count);
    HANDLER
    SheetPreviewRelease(made);
    RERAISE();
  END_HANDLER
  SSheetPreview* old = pane->preview;
  pane->preview = made;
  pane->first = made->first;
  pane->shown = count;
  pane->total = made->total;
  pane->refusal.clear();
  pane->refused = false;
  PDFCtlSetDrawMode(dialog, kIdSheet, kPDFCtlFit, -1, 0);
  PDFCtlSetCosObj(dialog, kIdSheet, desk, 0);
  SheetPreviewRelease(old);
  Show(dialog, kIdRefusal, false);
  Show(dialog, kIdSheet, true);
  ShowStepper(pane);
}

void Redraw(SPane* pane) {
  // Showing and hiding the pane's items moves the keyboard's focus to the
  // first field: the person typing goes on where they were.
  ASInt32 start = 0, end = 0;
  const ASInt32 focus = MacGetDialogFocusControlIdMapExt(pane->dialog, &start, &end);
  struct SKeepFocus {
    SMacDialogInfo* dialog;
    ASInt32 focus, start, end;
    ~SKeepFocus() {
      ASInt32 s = 0, e = 0;
      if (focus >= 1 && MacDialogInfoIsLive(dialog) && MacGetDialogFocusControlIdMapExt(dialog, &s, &e) != focus)
        MacDialogSelectEditItemNoHighlightExt(dialog, focus, start, end);
    }
  } keep{pane->dialog, focus, start, end};
  DURING
    MakeAndShow(pane);
    HANDLER
    char text[300] = "";
    ASGetErrorString(ERRORCODE, text, sizeof text);
    char line[400];
    std::snprintf(line, sizeof line, Msg("dlg.sheetpreview.failed"), text);
    ShowRefusal(pane, line, false);
  END_HANDLER
}

// The platform items of an element and all within it.
void ItemsOf(SKCtlData* data, SKCtlElem* e, std::vector<int16_t>* items) {
  if (!e) return;
  if (SKCtlElemInfo* info = KCtlElemFindInfo(data, e); info && info->itemIndex >= 1) {
    items->push_back((int16_t)info->itemIndex);
    if (info->labelId >= 1) items->push_back((int16_t)(info->itemIndex + 1));
  }
  for (SKCtlElem* c = e->firstChild; c; c = c->nextSibling) ItemsOf(data, c, items);
}

PfRect ItemRect(PfDialogRef d, int16_t item) {
  PfRect r{};
  PfGetDialogItemRect(d, item, &r);
  return r;
}

void SetItemRect(PfDialogRef d, int16_t item, const PfRect& r) {
  PfSetDialogItemRect(d, item, r);
  if (PfControlRef c = PfGetDialogItemControl(d, item)) PfSetControlBounds(c, r);
}

void MoveItem(PfDialogRef d, int16_t item, int32_t h, int32_t v) {
  PfRect r = ItemRect(d, item);
  PfOffsetRect(&r, h, v);
  SetItemRect(d, item, r);
}

// The desktop shrank under a dialog sized for a larger one (a window made
// smaller): the sheet's place takes the size a dialog opened there gets, the
// stepper and the buttons under the body move along and the window shrinks
// with them, so that the whole dialog fits on the desktop again.
void FitDesktop(SPane* pane) {
  const ASInt32 desktop = SheetPreviewDesktopStamp();
  if (desktop == pane->desktop) return;
  pane->desktop = desktop;
  SMacDialogInfo* info = pane->dialog;
  SKCtlData* data = KCtlDataForDialog(info);
  const int16_t sheetItem = (int16_t)MapControlIdToInternal(info, kIdSheet);
  if (!data || !data->dialog || !PfIsValidDialog(info->dialog) || sheetItem < 1) return;
  PfDialogRef d = info->dialog;
  PfRect sheet = ItemRect(d, sheetItem);
  if (sheet.left > 8192) PfOffsetRect(&sheet, -kPfHiddenItemOffset, 0);
  ASInt16 width = 0, height = 0;
  SheetPlaceSize(&width, &height);
  const int32_t dw = std::min<int32_t>(0, width - PfRectWidth(sheet));
  const int32_t dh = std::min<int32_t>(0, height - PfRectHeight(sheet));
  if (!dw && !dh) return;
  // The root holds the column, the pane and then the bottom elements.
  SKCtlElem* column = data->dialog->root;
  SKCtlElem* paneElem = column ? column->nextSibling : nullptr;
  if (!paneElem) return;
  std::vector<int16_t> columnItems, paneItems, bottomItems;
  ItemsOf(data, column, &columnItems);
  ItemsOf(data, paneElem, &paneItems);
  for (SKCtlElem* e = paneElem->nextSibling; e; e = e->nextSibling) ItemsOf(data, e, &bottomItems);
  const auto lowest = [d](const std::vector<int16_t>& items) {
    int32_t bottom = 0;
    for (int16_t i : items) bottom = std::max(bottom, ItemRect(d, i).bottom);
    return bottom;
  };
  const int32_t columnBottom = lowest(columnItems);
  const int32_t wasBottom = std::max(columnBottom, lowest(paneItems));
  for (int16_t i : paneItems) {
    PfRect r = ItemRect(d, i);
    if (r.top >= sheet.bottom) {
      // The stepper's row: its label narrows, the button after it moves.
      const int32_t left = (r.left > 8192 ? r.left - kPfHiddenItemOffset : r.left) - sheet.left;
      PfOffsetRect(&r, left > PfRectWidth(sheet) / 2 ? dw : 0, dh);
      if (i == (int16_t)MapControlIdToInternal(info, kIdLabel)) r.right += dw;
    } else {
      r.right += dw;
      r.bottom += dh;
    }
    SetItemRect(d, i, r);
  }
  const int32_t dy = std::max(columnBottom, lowest(paneItems)) - wasBottom;
  for (int16_t i : bottomItems) {
    // What stands beside the pane (buttons kept to the right edge) moves
    // left with the edge.
    const PfRect r = ItemRect(d, i);
    const int32_t right = r.left > 8192 ? r.right - kPfHiddenItemOffset : r.right;
    MoveItem(d, i, right > sheet.left ? dw : 0, dy);
  }
  PfWindowRef window = PfGetDialogWindow(d);
  PfRect content{};
  PfGetWindowBounds(window, kPfWindowContentRgn, &content);
  PfSizeWindow(window, PfRectWidth(content) + dw, PfRectHeight(content) + dy);
  PfKeepWindowsOnDesktop();
}

// The dialog's loop found no event: a change waiting for its time is made
// now, unless more input is queued (it would change the values again).
void Idle(SMacDialogInfo* dialog, void*) {
  SPane* pane = PaneOf(dialog);
  if (!pane) return;
  FitDesktop(pane);
  if (!pane->pending) return;
  if ((int32_t)(PfTickCount() - pane->due) < 0) return;
  if (PfInputPending()) return;
  pane->pending = false;
  Redraw(pane);
}

void Want(SPane* pane, uint32_t delay) {
  pane->pending = true;
  pane->due = PfTickCount() + delay;
}

// Every trigger of the body's value elements: the sheet follows.
ASInt32 ValueChanged(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (!dialog) return kKCtlCallBackGoOn;
  SPane* pane = PaneOf(dialog);
  if (!pane) return kKCtlCallBackGoOn;
  switch (trigger) {
    case kKCtlTriggerEditChanged:
      Want(pane, kTypingPause);
      break;
    case kKCtlTriggerChecked:
    case kKCtlTriggerUnchecked:
    case kKCtlTriggerSelectionChanged:
    case kKCtlTriggerClick:
    case kKCtlTriggerAfterLoad:
    case kKCtlTriggerFrontDocChanged:
      Want(pane, 0);
      break;
    default:
      break;
  }
  return kKCtlCallBackGoOn;
}

ASInt32 PaneLoaded(SMacDialogInfo* dialog, ASInt32, ASInt32, void* user) {
  DropDeadPanes();
  SPane* pane = PaneOf(dialog);
  if (!pane) {
    pane = new SPane;
    pane->dialog = dialog;
    pane->serial = MacDialogSerial(dialog);
    const auto* setup = static_cast<const SPaneSetup*>(user);
    pane->params = setup->params;
    pane->fromCurrentPage = setup->fromCurrentPage;
    pane->desktop = SheetPreviewDesktopStamp();
    Panes().push_back(pane);
  }
  MacDialogSetIdleWork(dialog, Idle, nullptr);
  SetText(dialog, kIdLabel, " ");
  Enable(dialog, kIdPrev, false);
  Enable(dialog, kIdNextSheet, false);
  // The first sheet is drawn as soon as the dialog stands.
  Want(pane, 0);
  return kKCtlCallBackGoOn;
}

ASInt32 PaneDestroyed(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  if (!dialog) return kKCtlCallBackGoOn;
  if (SPane* pane = PaneOf(dialog)) {
    MacDialogSetIdleWork(dialog, nullptr, nullptr);
    // The control's record goes first: it must not draw a sheet released.
    RemovePDFCtl(dialog, kIdSheet);
    FreePane(pane);
  }
  return kKCtlCallBackGoOn;
}

ASInt32 StepClicked(SMacDialogInfo* dialog, ASInt32 id, ASInt32, void*) {
  SPane* pane = PaneOf(dialog);
  if (!pane || pane->shown < 1) return kKCtlCallBackGoOn;
  if (id == kIdNextSheet) {
    pane->first += pane->shown;
    pane->backward = false;
  } else {
    pane->first = std::max<ASInt32>(0, pane->first - 1);
    pane->backward = true;
  }
  pane->pending = false;
  Redraw(pane);
  return kKCtlCallBackGoOn;
}

// OK, Next or Finish while the pane shows the values refused: the person
// hears why and the dialog stays. A change still waiting is made first, so
// that what is refused is what the dialog holds now.
ASInt32 GoOnClicked(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  SPane* pane = dialog ? PaneOf(dialog) : nullptr;
  if (!pane) return kKCtlCallBackGoOn;
  if (pane->pending) {
    pane->pending = false;
    pane->mustFinish = true;
    Redraw(pane);
    pane->mustFinish = false;
  }
  if (!pane->refused) return kKCtlCallBackGoOn;
  ErrMessageUTF8(pane->refusal.c_str());
  return kKCtlCallBackStop;
}

bool IsValueElement(const SKCtlElem* e) {
  switch (e->type) {
    case kKCtlEditText:
    case kKCtlCheckBox:
    case kKCtlRadioButton:
    case kKCtlPulldown:
    case kKCtlListBox:
    case kKCtlTree:
    case kKCtlSpecial:
      return true;
    case kKCtlPushButton:
      // A button of the body opens a dialog that changes values.
      return (e->flags & kKCtlFlagInBody) != 0;
    default:
      return false;
  }
}

// Every value element from e to (not including) end, and all within them.
void Follow(SKCtlElem* e, SKCtlElem* end) {
  for (; e && e != end; e = e->nextSibling) {
    if (IsValueElement(e)) KCtlSetActionCallback(e, kKCtlTriggerAny, ValueChanged, nullptr);
    Follow(e->firstChild, nullptr);
  }
}

}  // namespace

void SheetPreviewBesideBody(SKCtlDialog* d, SheetPreviewParamsProc params, bool fromCurrentPage) {
  // The body: the top-level elements before the first bottom-anchored one.
  std::vector<SKCtlElem*> body, bottom;
  for (SKCtlElem* e = d->root; e; e = e->nextSibling)
    (bottom.empty() && !(e->flags & kKCtlFlagBottom) ? body : bottom).push_back(e);
  Follow(d->root, bottom.empty() ? nullptr : bottom.front());
  for (SKCtlElem* e : bottom)
    if (e->type == kKCtlPushButton && (e->flags & kKCtlFlagOK))
      KCtlSetActionCallback(e, kKCtlTriggerClick, GoOnClicked, nullptr);
  // Widened to the right edge, the column leaves the pane its room on the row.
  SKCtlElem* column = KCtlAddNewElement(d, kKCtlContainer, kKCtlFlagSameRow | kKCtlFlagRowNoDrop | kKCtlFlagFullWidth,
                                        -1, nullptr, nullptr);
  SKCtlElem* pane = KCtlAddNewElement(d, kKCtlContainer, 0, kIdPane, nullptr, nullptr);
  // The root list becomes column, pane, bottom elements; the body goes into the column.
  std::vector<SKCtlElem*> top{column, pane};
  top.insert(top.end(), bottom.begin(), bottom.end());
  const auto link = [](std::vector<SKCtlElem*>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      list[i]->prevSibling = i ? list[i - 1] : nullptr;
      list[i]->nextSibling = i + 1 < list.size() ? list[i + 1] : nullptr;
    }
  };
  link(top);
  link(body);
  d->root = column;
  column->firstChild = body.empty() ? nullptr : body.front();

  ASInt16 width = 0, height = 0;
  SheetPlaceSize(&width, &height);
  // The column keeps at least the width its dialog was meant to have, so
  // that texts its controls take on while it runs find their room: a
  // column laid out at its narrowest beside the pane would cut them.
  ASInt32 maxW = 0, maxH = 0;
  KCtlGetMaxDialogSizePlatform(&maxW, &maxH);
  const ASInt32 least = std::min<ASInt32>(std::max<ASInt32>(d->suggestedWidth, kLeastBodyWidth), maxW - width - 40);
  KCtlForceElementSize((ASInt16)std::max<ASInt32>(least, 0), 1,
                       KCtlAddNewElement(d, kKCtlContainer, 0, -1, nullptr, column));
  // The dialog starts as wide as both: left to widen itself, it would take
  // the desktop's width before it wrapped its texts beside the pane.
  const ASInt32 together = std::max<ASInt32>(least, 0) + width + 3 * kKCtlLayoutOrigin;
  if (d->suggestedWidth < together) d->suggestedWidth = together;
  SKCtlElem* sheet = KCtlForceElementSize(
      width, height, KCtlAddNewElement(d, kKCtlFrame, kKCtlFlagNoAdvance, kIdSheet, nullptr, pane));
  KCtlSetActionCallback(sheet, kKCtlTriggerLoaded, PaneLoaded,
                        const_cast<SPaneSetup*>(SetupFor(params, fromCurrentPage)));
  KCtlSetActionCallback(sheet, kKCtlTriggerDestroyed, PaneDestroyed, nullptr);
  KCtlForceElementSize(width, height, KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagHidden, kIdRefusal, " ", pane));
  // Where the pane is narrow, the stepper's words take a row of their own
  // under its two buttons, as wide as the sheet: between them they would
  // wrap into a column, or be cut.
  const bool wordsBelow = width - 90 < 200;
  SKCtlElem* row = KCtlAddNewElement(d, kKCtlContainer, 0, -1, nullptr, pane);
  KCtlSetActionCallback(
      KCtlElemSetTooltip(Msg("dlg.sheetpreview.prev"),
                         KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagInBody | kKCtlFlagNoRole | kKCtlFlagSameRow,
                                           kIdPrev, "\xE2\x80\xB9", row)),
      kKCtlTriggerClick, StepClicked, nullptr);
  // (Under them, a narrow space keeps the two buttons on one line.)
  KCtlForceElementSize(
      (ASInt16)(wordsBelow ? 8 : width - 90), 0,
      KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow | kKCtlFlagMinLine, wordsBelow ? -1 : kIdLabel,
                        wordsBelow ? " " : Msg("dlg.sheetpreview.pair"), row));
  KCtlSetActionCallback(KCtlElemSetTooltip(Msg("dlg.sheetpreview.next"),
                                           KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagInBody | kKCtlFlagNoRole,
                                                             kIdNextSheet, "\xE2\x80\xBA", row)),
                        kKCtlTriggerClick, StepClicked, nullptr);
  if (wordsBelow)
    KCtlForceElementSize(
        width, 0,
        KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagMinLine, kIdLabel, Msg("dlg.sheetpreview.pair"), pane));
}

ASInt32 SheetPreviewDesktopStamp() {
  ASInt32 w = 0, h = 0;
  KCtlGetMaxDialogSizePlatform(&w, &h);
  return w * 65536 + h;
}

void SheetPreviewPaneState(SMacDialogInfo* dialog, ASInt32* sheet, ASInt32* total, std::string* refusal) {
  SPane* pane = PaneOf(dialog);
  if (sheet) *sheet = pane && pane->shown ? pane->first + 1 : 0;
  if (total) *total = pane && pane->shown ? pane->total : 0;
  if (refusal) *refusal = pane ? pane->refusal : std::string();
}

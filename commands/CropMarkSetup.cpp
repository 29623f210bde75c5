// The crop-mark setup dialog: the style of the marks (chosen in a browser of
// rendered previews) and their distance, length and line width.
#include "commands/CropMarkSetup.h"

#include <cstdio>
#include <cstring>

#include "engine/CropMarks.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/Msg.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlStock.h"
#include "kctl/mac/DialogHelpers.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/PDFCtl.h"
#include "host/ASFixed.h"
#include "platform/PfResource.h"

namespace {

// The free flags that both dialog builders in this file pass to KCtlNewDialog.
constexpr ASUns32 kFreeBoth = kKCtlDialogFreeDescription | kKCtlDialogFreeData;

// Setup dialog.
constexpr ASInt16 kStyleTextId = 101;
// Control ids of the three measure fields. NewSetupDialog binds them to CropDist, CropLength and
// CropWidth, and SetDefaultMeasures writes into them by these ids.
constexpr ASInt16 kDistId = 102;
constexpr ASInt16 kLengthId = 103;
constexpr ASInt16 kWidthId = 104;
// Style browser.
constexpr ASInt16 kBrowserNumberId = 101;
// The browser's ids reuse the values 101 to 103 of the setup dialog's ids. They are only ever
// looked up in the browser's own dialog, so the two sets do not meet.
constexpr ASInt16 kBrowserOfId = 102;
constexpr ASInt16 kBrowserPreviewId = 103;
// The number of styles. It bounds the name table and the preview table, the browser's wrap-around
// and the range check on the chosen style.
constexpr ASInt32 kStyleCount = 5;

// Converts a fixed-point measure to a floating value. The default descriptors' distance, length
// and line width all pass through it.
double Points(ASFixed v) { return ASFixedToShortFloat(v); }

// Maps the CropStyle atom to the style enum. An absent key reads as the corners style, because its
// word is the default atom.
ECropMarkStyle StyleOf(SKCab* cab) {
  return CropMarkStyleFromAtom(KCabGetAtom(cab, "CropStyle", ASAtomFromString(CropMarkStyleWord(kCropCorners))));
}

// Writes the number as decimal text into the control with this id. It does nothing when the dialog
// has no control data or no such control. 32 bytes hold any long.
void SetNumberText(SMacDialogInfo* dialog, ASInt16 id, ASInt32 number) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  SKCtlElem* e = data ? KCtlPlatformGetElemFromControlId(data, id) : nullptr;
  if (!e) return;
  char text[32];
  std::snprintf(text, sizeof text, "%ld", (long)number);
  KCtlPlatformSetControlText(dialog, data, e, text);
}

// A style's name as the setup dialog shows it.
const char* StyleName(ASInt32 style) {
  // Message keys in style order, where index 0 is the corners style.
  static const char* const kNames[kStyleCount] = {"dlg.cropstyle.corners", "dlg.cropstyle.japanese",
                                                  "dlg.cropstyle.cornersmid", "dlg.cropstyle.japanesemid",
                                                  "dlg.cropstyle.koreanmid"};
  // An out-of-range style shows the first name instead of reading past the table; for example,
  // style 7 shows the corners name.
  return Msg(kNames[style >= 0 && style < kStyleCount ? style : 0]);
}

// The longest name: the text the layout gives the name room for.
const char* LongestStyleName() {
  // A later name replaces the current one only when strictly longer, so on equal lengths the
  // earlier style's name is kept.
  const char* longest = StyleName(0);
  for (ASInt32 s = 1; s < kStyleCount; ++s)
    if (std::strlen(StyleName(s)) > std::strlen(longest)) longest = StyleName(s);
  return longest;
}

// Shows the style's name in the style text control, if the dialog has one.
void SetStyleText(SMacDialogInfo* dialog, ASInt32 style) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (SKCtlElem* e = data ? KCtlPlatformGetElemFromControlId(data, kStyleTextId) : nullptr)
    KCtlPlatformSetControlText(dialog, data, e, StyleName(style));
}

// The preview streams of the styles, by style number 1 to 5 (4652 is not one of
// them).
ASInt32 PreviewResourceFor(ASInt32 styleNum) {
  // Resource ids in the order of the 1-based browser numbers. The number is the style enum plus
  // one, so style 0 maps to the first entry.
  static const ASInt32 kIds[kStyleCount] = {4650, 4651, 4653, 4654, 4655};
  // Numbers outside 1 to 5, such as 0 or 6, fall back to the first preview.
  return styleNum >= 1 && styleNum <= kStyleCount ? kIds[styleNum - 1] : 4650;
}

// A resource of the plug-in's own file, whatever file is current; null when
// missing.
PfHandle SafeGetResource(const char* type, ASInt32 id) {
  // Remembers the current resource file, so the lookup in the plug-in's file leaves later lookups
  // reading the same file as before.
  int16_t saved = PfCurResFile();
  // The switch happens only when the plug-in's resource file reference is positive; otherwise the
  // lookup runs in the current file.
  if (gMacPluginResFile > 0) PfUseResFile(gMacPluginResFile);
  PfHandle h = PfGetResource(type, id);
  // The saved file is restored before the fallback, whether or not the first lookup found
  // anything.
  PfUseResFile(saved);
  // With no such resource in the file, the bundle lookup is tried.
  if (!h) h = PfBundleLoadResourceById(type, id);
  return h;
}

// The style's default measures written into the three fields, in the dialog's
// units.
void SetDefaultMeasures(SMacDialogInfo* dialog, ECropMarkStyle style) {
  // Fills a descriptor with the style's defaults, then writes its three fixed-point measures,
  // converted, through the stock length setter.
  SCropMarkDesc desc;
  DefaultCropMarkDescForStyle(&desc, style);
  KCtlStockSetLengthText(dialog, kDistId, Points(desc.distance));
  KCtlStockSetLengthText(dialog, kLengthId, Points(desc.length));
  KCtlStockSetLengthText(dialog, kWidthId, Points(desc.lineWidth));
}

// When the intro text has loaded, shows the name of the style already held in the export cabinet.
ASInt32 StyleTextInit(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger == kKCtlTriggerLoaded) SetStyleText(dialog, StyleOf(KCtlExportCabForDialog(dialog)));
  return kKCtlCallBackGoOn;
}

// Only a click acts; every other trigger passes through.
ASInt32 DefaultsClicked(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerClick) return kKCtlCallBackGoOn;
  SKCtlData* data = KCtlDataForDialog(dialog);
  // A scratch cabinet that receives the controls' current values. It is destroyed on both the
  // normal and the exception path.
  SKCab* scratch = KCabNewInner();
  DURING
    // The style has no field of its own: it comes along with the export cabinet.
    if (KCtlVerifyElements(dialog, data)) SetDefaultMeasures(dialog, StyleOf(KCtlAdvanceExport(dialog, scratch, 1)));
  HANDLER
    KCabDestroy(scratch);
    RERAISE();
  END_HANDLER
  KCabDestroy(scratch);
  return kKCtlCallBackGoOn;
}

// ---- Style browser

void RefreshPreview(SMacDialogInfo* dialog) {
  // BrowseClicked runs the browser on the setup's cabinet, so StyleNum here is the 1-based number
  // it stored there; 1 when absent.
  SKCab* cab = KCtlExportCabForDialog(dialog);
  ASInt32 styleNum = KCabGetInt(cab, "StyleNum", 1);
  SetNumberText(dialog, kBrowserNumberId, styleNum);
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (SKCtlElem* of = data ? KCtlPlatformGetElemFromControlId(data, kBrowserOfId) : nullptr) {
    char text[200];
    // The of-count is formatted from kStyleCount, so the fallback text reads "of 5".
    FormatMessageByKeyUTF8(nullptr, "common.ofpage", "of %d", text, sizeof text, "d", (int)kStyleCount);
    KCtlPlatformSetControlText(dialog, data, of, text);
  }
  // The preview is a TEXT resource looked up by the current number. When there is none, the frame
  // is left unchanged.
  if (PfHandle h = SafeGetResource("TEXT", PreviewResourceFor(styleNum))) {
    DURING
      PDFCtlSetStream(dialog, kBrowserPreviewId, (const char*)PfHandleData(h), (ASInt32)PfGetHandleSize(h));
      // Draws the stream scaled to fit the preview frame.
      PDFCtlSetDrawMode(dialog, kBrowserPreviewId, kPDFCtlFit, 397, 539);
    HANDLER
      PfDisposeHandle(h);
      RERAISE();
    END_HANDLER
    PfDisposeHandle(h);
  }
}

// Shows the first preview once the frame has loaded.
ASInt32 PreviewInit(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger == kKCtlTriggerLoaded) RefreshPreview(dialog);
  return kKCtlCallBackGoOn;
}

// Only a click moves on.
ASInt32 NextStyleClicked(SMacDialogInfo* dialog, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerClick) return kKCtlCallBackGoOn;
  SKCab* cab = KCtlExportCabForDialog(dialog);
  ASInt32 next = KCabGetInt(cab, "StyleNum", 1) + 1;
  // Past the last style the number wraps: 5 becomes 6 and then 1. A stored -5 gives -4, which is
  // also reset to 1.
  if (next < 1 || next > kStyleCount) next = 1;
  // Stored back in the shared cabinet, which is where BrowseClicked reads the choice after the
  // browser closes.
  KCabPutInt(cab, "StyleNum", next);
  RefreshPreview(dialog);
  return kKCtlCallBackGoOn;
}

// Builds the browser: the 300 by 300 preview frame beside a column with the number, the of-count,
// the next button, OK and Cancel.
SKCtlDialog* NewStyleBrowser() {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.cropmarkstyle.title"), kFreeBoth);
  DURING
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.cropmarkstyle.1"), nullptr);
    SKCtlElem* box = KCtlAddNewElement(d, kKCtlContainer, kKCtlFlagSameRow, -1, nullptr, nullptr);
    SKCtlElem* frame = KCtlAddNewElement(d, kKCtlFrame, 0, kBrowserPreviewId, nullptr, box);
    KCtlForceElementSize(300, 300, frame);
    KCtlSetActionCallback(frame, kKCtlTriggerLoaded, PreviewInit, nullptr);
    SKCtlElem* side = KCtlAddNewElement(d, kKCtlContainer, 0, -1, nullptr, nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, Msg("dlg.cropmarkstyle.3"), side);
    // Initial text of the number field, replaced by RefreshPreview once the frame loads.
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagMinLine, kBrowserNumberId, "88", side);
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagMinLine | kKCtlFlagFullWidth, kBrowserOfId, " ", side);
    SKCtlElem* next = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagInBody, -1, Msg("dlg.cropmarkstyle.7"), side);
    KCtlSetActionCallback(next, kKCtlTriggerClick, NextStyleClicked, nullptr);
    // Three hidden texts that only take up space above the buttons.
    for (int i = 0; i < 3; ++i) KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagHidden, -1, " ", side);
    // OK carries id 1, the run result that BrowseClicked requires before it accepts a choice.
    KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagOK, 1, Msg("common.button.ok"), side);
    KCtlAddNewElement(d, kKCtlContainer, 0, -1, nullptr, side);
    KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagCancel, 2, Msg("common.button.cancel"), side);
    KCtlDialogSuggestSize(d, 400, 0);
  HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

// Opens the browser on the setup's own cabinet, starting at the current style. StyleNum is the
// enum plus one, so the enum value 2 shows as number 3.
ASInt32 BrowseClicked(SMacDialogInfo* setup, ASInt32, ASInt32 trigger, void*) {
  if (trigger != kKCtlTriggerClick) return kKCtlCallBackGoOn;
  SKCab* cab = KCtlExportCabForDialog(setup);
  // Without an export cabinet there is nothing to browse.
  if (!cab) return kKCtlCallBackGoOn;
  ECropMarkStyle before = StyleOf(cab);
  KCabPutInt(cab, "StyleNum", before + 1);
  ASInt32 result = 0;
  DURING
    result = KCtlPlatformRunModal(NewStyleBrowser(), cab, nullptr, PDFCtlDialogProc);
  HANDLER
    KCabRemove(cab, "StyleNum");
    RERAISE();
  END_HANDLER
  ASInt32 chosen = KCabGetInt(cab, "StyleNum", before + 1) - 1;
  KCabRemove(cab, "StyleNum");
  // The choice is taken only on OK, when it differs from before and lies in range. The style is
  // then stored, and both the shown name and all three measures switch to the new style's
  // defaults.
  if (result == 1 && chosen != before && chosen >= 0 && chosen < kStyleCount) {
    KCabPutAtom(cab, "CropStyle", ASAtomFromString(CropMarkStyleWord((ECropMarkStyle)chosen)));
    SetStyleText(setup, chosen);
    SetDefaultMeasures(setup, (ECropMarkStyle)chosen);
  }
  return kKCtlCallBackGoOn;
}

// One row: the caption, the unit input bound to key under the control id, then the unit label.
// Every caption is given the same item list, but only a caption built with owner set takes
// ownership of it.
void MeasureRow(SKCtlDialog* d, SKCab* list, ASBool owner, const char* caption, ASInt16 id, const char* key) {
  SKCtlElem* label = KCtlAddNewElement(
      d, kKCtlStaticText, kKCtlFlagSameRow | (owner ? (ASUns32)kKCtlFlagOwnsItemList : 0u), -1, Msg(caption), nullptr);
  KCtlElemSetItemList(list, label);
  KCtlStock_PageUnitInput(d, kKCtlFlagSameRow, nullptr, id, key);
  KCtlStock_CurrentPageUnitText(d, 0, nullptr);
}

SKCtlDialog* NewSetupDialog(SheetPreviewParamsProc preview) {
  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.crop.title"), kFreeBoth);
  SKCab* list = KCabNewInner();
  // Tells the handler whether it must destroy the list itself. Before the first MeasureRow the
  // list belongs to no element.
  ASBool listOwned = 0;
  DURING
    KCtlAddListItemToCab(list, Msg("dlg.crop.5"), ASAtomFromString("E1"));
    KCtlAddListItemToCab(list, Msg("dlg.crop.7"), ASAtomFromString("E2"));
    KCtlAddListItemToCab(list, Msg("dlg.crop.9"), ASAtomFromString("E3"));
    // The dialog's icon, from a resource.
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, 0, -1, 155, nullptr);
    SKCtlElem* intro = KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.crop.1"), nullptr);
    KCtlSetActionCallback(intro, kKCtlTriggerLoaded, StyleTextInit, nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagSameRow, -1, Msg("dlg.crop.3"), nullptr);
    // Starts out showing the longest style name, so the layout leaves room for every name.
    // StyleTextInit replaces it with the actual name when the intro loads.
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagMinLine | kKCtlFlagSameRow, kStyleTextId, LongestStyleName(), nullptr);
    SKCtlElem* browse = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagInBody, -1, Msg("dlg.crop.2"), nullptr);
    KCtlSetActionCallback(browse, kKCtlTriggerClick, BrowseClicked, nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagHidden | kKCtlFlagNoGap, -1, " ", nullptr);
    MeasureRow(d, list, 1, "dlg.crop.5", kDistId, "CropDist");
    // Set only after the owning row exists. If that first MeasureRow throws, the handler still
    // frees the list.
    listOwned = 1;
    MeasureRow(d, list, 0, "dlg.crop.7", kLengthId, "CropLength");
    MeasureRow(d, list, 0, "dlg.crop.9", kWidthId, "CropWidth");
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagHidden, -1, " ", nullptr);
    SKCtlElem* defaults =
        KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagInBody | kKCtlFlagCentre, -1, Msg("dlg.crop.11"), nullptr);
    KCtlSetActionCallback(defaults, kKCtlTriggerClick, DefaultsClicked, nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.crop.12"), nullptr);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.crop.13"), nullptr);
    KCtlStock_OkButton(d);
    KCtlStock_CancelButton(d);
    // The sheet preview is added beside the controls only when a preview proc is given.
    if (preview) SheetPreviewBesideBody(d, preview);
    HANDLER
    if (!listOwned) KCabDestroy(list);
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER
  return d;
}

}  // namespace

// Fills each key on its own from the default descriptor. A cabinet that holds only a non-default
// CropStyle still gets the default style's measures, not its own style's.
void CropMarkFillInMissingParams(SKCab* cab) {
  // A null cabinet is left alone.
  if (!cab) return;
  const SCropMarkDesc* d = DefaultCropMarkDesc();
  if (!KCabKnown(cab, "CropStyle")) KCabPutAtom(cab, "CropStyle", ASAtomFromString(CropMarkStyleWord(d->style)));
  if (!KCabKnown(cab, "CropDist")) KCabPutDouble(cab, "CropDist", Points(d->distance));
  if (!KCabKnown(cab, "CropWidth")) KCabPutDouble(cab, "CropWidth", Points(d->lineWidth));
  if (!KCabKnown(cab, "CropLength")) KCabPutDouble(cab, "CropLength", Points(d->length));
}

// Nothing is added when there are no lines to add to.
void CropMarkDescriber(SKCab* lines, SKCab* params) {
  if (!lines) return;
  // Works on a copy, so filling in defaults never touches the caller's params. Null params
  // describe the defaults.
  SKCab* copy = params ? KCabDup(params) : KCabNewInner();
  char text[1000];
  DURING
    CropMarkFillInMissingParams(copy);
    // The style is shown 1-based, matching the browser's numbers; for example, the corners style
    // reads as style 1.
    FormatMessageByKeyUTF8(nullptr, "uikv.crop.desc",
                           "Crop marks: style %d, line width %.4g pt, length "
                           "%.4g pt, distance %.4g pt",
                           text, sizeof text, "dfff", (int)StyleOf(copy) + 1, KCabGetDouble(copy, "CropWidth", 0),
                           KCabGetDouble(copy, "CropLength", 0), KCabGetDouble(copy, "CropDist", 0));
    // Added under the empty key.
    KCabPutStringCopy(lines, "", text);
  HANDLER
    KCabDestroy(copy);
    RERAISE();
  END_HANDLER
  KCabDestroy(copy);
}

ASBool CropMarkSetup(SKCab* params, SheetPreviewParamsProc preview) {
  // Null params give false without showing a dialog.
  if (!params) return 0;
  // The defaults are filled in before the dialog so that every field starts with a value. They
  // remain in params even after a cancel.
  CropMarkFillInMissingParams(params);
  // The browser writes the style straight into params; a cancelled setup
  // must not keep it.
  ASAtom styleBefore = KCabGetAtom(params, "CropStyle", ASAtomNull);
  // params serves as both the input and the output cabinet of the run.
  ASInt32 result = KCtlPlatformRunModal(NewSetupDialog(preview), params, params, nullptr);
  if (result != 1) KCabPutAtom(params, "CropStyle", styleBefore);
  return result == 1;
}

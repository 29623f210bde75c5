/*
 * Holds the per-run imposition preferences and the checks and lookups built on them. Word tables
 * turn the flattening, registration colour and bleed mode settings into parameter atoms and back.
 * PerImpositionPrefsStart saves the current globals in a cab and applies a run's parameters, and
 * PerImpositionPrefsEnd restores the saved values. Page-size readers pass every request through
 * the bleed mode, and GetAllPageSizesWithStatusX caches its results in the current sheet window so
 * that a preview reads them once. The remaining code prompts about bleed, notes filled fields left
 * off the sheets, and carries PDF/X settings from a source into the imposed document.
 */
#include "engine/ImpositionPrefs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/PageMerge.h"
#include "foundation/Alerts.h"
#include "foundation/SheetWindow.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageTable.h"
#include "foundation/Msg.h"
#include "foundation/TextCut.h"
#include "host/AS.h"
#include "kctl/StatusBox.h"
#include "pdftools/PDFX.h"

namespace {

// Each table ends with an entry whose word is null; ImpositionPrefsParamWords hands these tables
// out by key.
const SKCabEnumWord kFieldsWords[] = {{kFieldsOnlyForms, "OnlyForms"},
                                      {kFieldsExceptForms, "ExceptForms"},
                                      {kFieldsFormsAndFields, "FormsAndFields"},
                                      {kFieldsNone, "None"},
                                      {kFieldsNone, nullptr}};
const SKCabEnumWord kRegColourWords[] = {{kRegColourAllSeps, "AllSeps"},
                                         {kRegColourCMYK, "CMYK"},
                                         {kRegColourBlack, "Black"},
                                         {kRegColourUsePrefs, "UsePrefs"},
                                         {kRegColourAllSeps, nullptr}};
const SKCabEnumWord kBleedModeWords[] = {
    {kBleedPrompt, "Prompt"}, {kBleedUse, "Use"}, {kBleedIgnore, "Ignore"}, {kBleedPrompt, nullptr}};

// Set through SetImpositionBleedPromptProc; while it is null, ImpositionBleedModeCheck never
// prompts and passes.
ImpositionBleedPromptProc gBleedPrompt = nullptr;

ASAtom Word(const SKCabEnumWord* words, ASInt32 value) {
  return ASAtomFromString(KCabEkEnumToStringTable(value, words));
}

// The box the bleed mode lets a caller read.
EWhichSize ByBleedMode(EWhichSize which) { return gBleedVelmoraMode == kBleedIgnore ? kSizeVisible : which; }

// Up to the next 1/256 point.
ASInt64 RoundUp256(ASFixed v) {
  // Counts in 16.16 units, where 256 units are 1/256 point. 257 becomes 512 and 256 stays 256;
  // -257 becomes -256, toward zero, which is still upward.
  ASInt64 x = v;
  return x >= 0 ? (x + 255) / 256 * 256 : -((-x) / 256 * 256);
}

// Appends text without passing limit bytes, never cutting a UTF-8 character.
void AppendBounded(std::string& out, const char* text, size_t limit) {
  if (out.size() >= limit) return;
  // Up to four bytes past the limit are taken, so a character that straddles the limit arrives
  // whole; CutUTF8 then brings the string back within the limit.
  out.append(text, std::min(std::strlen(text), limit - out.size() + 4));
  CutUTF8(out, limit);
}

}  // namespace

// ---- words ------------------------------------------------------------------------------

const char* FieldsWhichWord(EFieldsWhich which) { return KCabEkEnumToStringTable(which, kFieldsWords); }
EFieldsWhich FieldsWhichFromAtom(ASAtom word) { return (EFieldsWhich)KCabEkAtomToEnumTable(word, kFieldsWords); }
const char* RegColourWord(ERegColour colour) { return KCabEkEnumToStringTable(colour, kRegColourWords); }
ERegColour RegColourFromAtom(ASAtom word) { return (ERegColour)KCabEkAtomToEnumTable(word, kRegColourWords); }
const char* BleedModeWord(ASInt32 mode) { return KCabEkEnumToStringTable(mode, kBleedModeWords); }
ASInt32 BleedModeFromAtom(ASAtom word) { return KCabEkAtomToEnumTable(word, kBleedModeWords); }

// ---- preference exchange ------------------------------------------------------------------

void FillCabForPerImpositionPrefs(SKCab* cab) {
  if (!cab) return;
  // Each setting is written as its word, so SetPerImpositionPrefsFromCab can read the same cab
  // back.
  KCabPutAtom(cab, "Flatten", Word(kFieldsWords, gImpositionFieldsOption));
  KCabPutAtom(cab, "RegColour", Word(kRegColourWords, gRegistrationColour));
  KCabPutAtom(cab, "BleedMode", Word(kBleedModeWords, gBleedVelmoraMode));
  KCabPutInt(cab, "UseFormXObjects", gImpositionUseFormXObjects);
  KCabPutBool(cab, "Acro5Tr2Fix", gApplyTr2Fix);
  KCabPutBool(cab, "Acro6OPIFix", gApplyOPIFix);
}

void SetPerImpositionPrefsFromCab(SKCab* cab) {
  if (!cab) return;
  // Only keys present in the cab change a setting; the registration colour goes through
  // SetRegColour rather than straight into a global.
  if (KCabKnown(cab, "Flatten")) gImpositionFieldsOption = FieldsWhichFromAtom(KCabGetAtom(cab, "Flatten", ASAtomNull));
  if (KCabKnown(cab, "RegColour")) SetRegColour(RegColourFromAtom(KCabGetAtom(cab, "RegColour", ASAtomNull)));
  if (KCabKnown(cab, "BleedMode")) gBleedVelmoraMode = BleedModeFromAtom(KCabGetAtom(cab, "BleedMode", ASAtomNull));
  if (KCabKnown(cab, "UseFormXObjects"))
    gImpositionUseFormXObjects = KCabGetInt(cab, "UseFormXObjects", gImpositionUseFormXObjects);
  if (KCabKnown(cab, "Acro5Tr2Fix")) gApplyTr2Fix = KCabGetBool(cab, "Acro5Tr2Fix", 1) ? 1 : 0;
  if (KCabKnown(cab, "Acro6OPIFix")) gApplyOPIFix = KCabGetBool(cab, "Acro6OPIFix", 1) ? 1 : 0;
}

SKCab* PerImpositionPrefsStart(SKCab* params) {
  // The snapshot must be taken before params are applied, or it would hold the run's values. The
  // caller owns the returned cab and passes it once to PerImpositionPrefsEnd. A null params leaves
  // every setting as it was.
  SKCab* saved = KCabNewInner();
  FillCabForPerImpositionPrefs(saved);
  SetPerImpositionPrefsFromCab(params);
  return saved;
}

void PerImpositionPrefsEnd(SKCab* saved) {
  if (!saved) return;
  // Restores every setting from the snapshot and then destroys the snapshot.
  SetPerImpositionPrefsFromCab(saved);
  KCabDestroy(saved);
}

// ---- bleed check ----------------------------------------------------------------------------

ImpositionBleedPromptProc SetImpositionBleedPromptProc(ImpositionBleedPromptProc proc) {
  ImpositionBleedPromptProc previous = gBleedPrompt;
  gBleedPrompt = proc;
  return previous;
}

ASBool ImpositionBleedModeCheck(PDDoc doc, PDPage page, SKCab* params) {
  ASInt32 mode = gBleedVelmoraMode;
  // A BleedMode in params overrides the global setting.
  if (params && KCabKnown(params, "BleedMode")) mode = BleedModeFromAtom(KCabGetAtom(params, "BleedMode", ASAtomNull));
  ASBool noPrompts = 0;
  // While messages go to an automatic destination, no prompt is shown and the check passes.
  if (AutoMessageGetKCabListDest(&noPrompts)) return 1;
  if (mode != kBleedPrompt) return 1;
  // Prompts only when the crop box differs from the trim box, checked on the page if one is given
  // and otherwise on the document; with neither, the check passes.
  if (!(page ? PDPageCropNeTrim(page) : (doc ? PDDocCropNeTrim(doc) : 0))) return 1;
  if (!gBleedPrompt) return 1;

  SKCab* answer = KCabNewInner();
  ASBool ok = 0;
  // The answer cab is destroyed on both the normal and the exception path. When the prompt is
  // accepted, the chosen mode is written into params, so later reads of the same params see the
  // choice instead of Prompt.
  DURING
    ok = gBleedPrompt(answer);
    if (ok && params && KCabKnown(answer, "BleedMode")) {
      ASInt32 chosen = BleedModeFromAtom(KCabGetAtom(answer, "BleedMode", ASAtomNull));
      KCabPutAtom(params, "BleedMode", Word(kBleedModeWords, chosen));
    }
  HANDLER
    KCabDestroy(answer);
    RERAISE();
  END_HANDLER
  KCabDestroy(answer);
  // Returns the prompt's answer; every earlier exit passes with 1.
  return ok;
}

// ---- fields left off the sheets ---------------------------------------------------------------

namespace {

// A field's value, from the widget or the field above it.
CosObj FieldValue(CosObj widget) {
  CosObj node = widget;
  // The cap of 32 levels ends the walk on a cycle of Parent links; a field with no V anywhere up
  // its chain gives null.
  for (int depth = 0; depth < 32 && CosObjGetType(node) == CosDict; ++depth) {
    CosObj value = CosDictGetKeyString(node, "V");
    if (CosObjGetType(value) != CosNull) return value;
    node = CosDictGetKeyString(node, "Parent");
  }
  return CosNewNull();
}

bool Filled(CosObj value) {
  // A name other than "Off" counts as filled, so a check box or radio button that is off does not;
  // numbers, null and dictionaries never count.
  switch (CosObjGetType(value)) {
    case CosString: {
      ASSize_t length = 0;
      CosStringValue(value, &length);
      return length > 0;
    }
    case CosName:
      return std::strcmp(ASAtomGetString(CosNameValue(value)), "Off") != 0;
    case CosArray:
      return CosArrayLength(value) > 0;
    case CosStream:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string FieldValuesNotFlattenedNote(PDDoc doc) {
  std::string note;
  // With OnlyForms or FormsAndFields the field values are drawn, so there is nothing to note.
  if (!doc || gImpositionFieldsOption == kFieldsOnlyForms || gImpositionFieldsOption == kFieldsFormsAndFields)
    return note;
  // Of the whole document, read page by page: a preview shows its sheets
  // and leaves the note to the run.
  if (SheetWindowCurrent()) return note;
  DURING
    ASInt32 filled = 0, firstPage = 0;
    std::string firstName;
    const ASInt32 pages = PDDocGetNumPages(doc);
    for (ASInt32 i = 0; i < pages; ++i) {
      PDPage page = PDDocAcquirePage(doc, i);
      CosObj annots = CosDictGetKeyString(PDPageGetCosObj(page), "Annots");
      const ASInt32 n = CosObjGetType(annots) == CosArray ? CosArrayLength(annots) : 0;
      for (ASInt32 k = 0; k < n; ++k) {
        CosObj widget = CosArrayGet(annots, k);
        if (CosObjGetType(widget) != CosDict) continue;
        CosObj subtype = CosDictGetKeyString(widget, "Subtype");
        if (CosObjGetType(subtype) != CosName || std::strcmp(ASAtomGetString(CosNameValue(subtype)), "Widget") != 0)
          continue;
        // Counts widgets, not fields: a field shown in two places counts twice, because both
        // widgets find the same value up the Parent chain.
        if (!Filled(FieldValue(widget))) continue;
        // Only the first filled widget supplies the page (1-based) and the name; its own T is used
        // if it has one, otherwise its parent's.
        if (filled++ == 0) {
          firstPage = i + 1;
          CosObj name = CosDictGetKeyString(widget, "T");
          if (CosObjGetType(name) != CosString) name = CosDictGetKeyString(CosDictGetKeyString(widget, "Parent"), "T");
          if (CosObjGetType(name) == CosString) {
            ASSize_t length = 0;
            const char* bytes = CosStringValue(name, &length);
            // A name that starts with the bytes FE FF is read as UTF-16BE; any other name is taken
            // as its bytes, up to 200 of them.
            if (length >= 2 && (unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF) {
              // UTF-16: its ASCII characters, the others as '?'.
              for (ASSize_t b = 2; b + 1 < length && firstName.size() < 200; b += 2)
                firstName += bytes[b] == 0 && (unsigned char)bytes[b + 1] < 0x80 ? bytes[b + 1] : '?';
            } else {
              firstName.assign(bytes, std::min<size_t>(length, 200));
            }
            CutUTF8(firstName, 200);
          }
        }
      }
      PDPageRelease(page);
    }
    if (filled > 0) {
      char text[1000];
      FormatMessageByKeyUTF8(nullptr, "imputil1.note.fieldsnotflattened", nullptr, text, sizeof text, "dsd",
                             (int)filled, firstName.c_str(), (int)firstPage);
      // The note is set only here, so a failure anywhere in the walk returns an empty note.
      note = text;
    }
  HANDLER
    // A page that does not read is said where it is placed.
  END_HANDLER
  return note;
}

// ---- page sizes -------------------------------------------------------------------------------

void GetTranslatedPageSizeX(PDPage page, ASFixedPoint* size, EWhichSize which) {
  GetTranslatedPageSize(page, size, ByBleedMode(which));
}

void GetTranslatedPageSizeByPageNumX(PDDoc doc, ASInt32 pageIndex, ASFixedPoint* size, EWhichSize which) {
  GetTranslatedPageSizeByPageNum(doc, pageIndex, size, ByBleedMode(which));
}

ASBool GetAllPageSizesWithStatusX(PDDoc doc, ASFixedPoint** sizesOut, ASBool* allSameOut, EWhichSize which) {
  // *sizesOut is set only after a completed or cancelled read, so an exception leaves it null.
  if (!sizesOut) ASRaise(genErrBadParm);
  *sizesOut = nullptr;
  const ASInt32 n = PDDocGetNumPages(doc);
  ASBool allSame = 1;
  // There are n + 1 zeroed entries, so even a document with no pages gets a buffer; entries a
  // cancelled read never reached stay zero.
  auto* sizes = static_cast<ASFixedPoint*>(ASmallocWithException(sizeof(ASFixedPoint) * ((size_t)n + 1)));
  std::memset(sizes, 0, sizeof(ASFixedPoint) * ((size_t)n + 1));
  // A preview reads them once a run, however many steps of it ask.
  SSheetWindow* window = SheetWindowCurrent();
  // The cache is reused only for the same document, box and page count. It is copied into the new
  // buffer so the caller owns and frees that buffer just as after a fresh read.
  if (window && window->sizesOf == doc && window->sizesWhich == (ASInt32)which && window->sizes.size() == (size_t)n) {
    if (n > 0) std::memcpy(sizes, window->sizes.data(), sizeof(ASFixedPoint) * (size_t)n);
    *sizesOut = sizes;
    if (allSameOut) *allSameOut = window->sizesAllSame;
    return 1;
  }
  void* monitorData = nullptr;
  ProgressMonitor monitor = nullptr;
  bool cancelled = false;
  DURING
    monitor = StatusBoxGetProgressMonitor(&monitorData, 0);
    ProgressMonitorBegin(monitor, monitorData);
    ProgressMonitorSetDuration(monitor, n, monitorData);
    SetStatusBoxTextUtf8(Msg("util.3.status.readingpagesizes"));
    ASInt64 previousH = 0, previousV = 0;
    for (ASInt32 i = 0; i < n; ++i) {
      ProgressMonitorSetCurrValue(monitor, i, monitorData);
      GetTranslatedPageSizeByPageNum(doc, i, &sizes[i], ByBleedMode(which));
      const ASInt64 h = RoundUp256(sizes[i].h), v = RoundUp256(sizes[i].v);
      // Each page is compared with the one before it, after rounding up to 1/256 point. Sizes of
      // 612.002 and 612.003 points both round to 612 + 1/256 and count as the same, while 612 and
      // 612.002 do not.
      if (i > 0 && (h != previousH || v != previousV)) allSame = 0;
      previousH = h;
      previousV = v;
      // On a cancel the caller still gets the buffer and the allSame flag for the pages read, the
      // function returns 0, and the window's cache is left unchanged.
      if (CheckStatusBoxCancel(nullptr)) {
        cancelled = true;
        break;
      }
    }
  HANDLER
    CloseStatusBox();
    ProgressMonitorEnd(monitor, monitorData);
    // The caller gets no sizes, so it has nothing to free.
    ASfree(sizes);
    RERAISE();
  END_HANDLER
  ProgressMonitorEnd(monitor, monitorData);
  CloseStatusBox();
  *sizesOut = sizes;
  if (allSameOut) *allSameOut = allSame;
  // Only a complete read is cached, keyed by document, box and page count.
  if (window && !cancelled) {
    window->sizesOf = doc;
    window->sizesWhich = (ASInt32)which;
    window->sizesAllSame = allSame;
    window->sizes.assign(sizes, sizes + n);
  }
  return cancelled ? 0 : 1;
}

void GetPageSizesForRangeX(PDDoc doc, EWhichSize which, ASInt32 first, ASInt32 last, ASFixedPoint* smallest,
                           ASFixedPoint* largest, ProgressMonitor monitor, void* monitorData, CancelProc cancel,
                           void* cancelData) {
  if (!smallest || !largest) ASRaise(genErrBadParm);
  if (monitor) {
    ProgressMonitorBegin(monitor, monitorData);
    // Pages first through last are read inclusive and 0-based; the duration is counted in 64 bits
    // and is at least 1.
    ASInt64 duration = (ASInt64)last - first + 1;
    ProgressMonitorSetDuration(monitor, duration < 1 ? 1 : (ASInt32)duration, monitorData);
    ProgressMonitorSetCurrValue(monitor, 0, monitorData);
  }
  PDPage page = nullptr;
  DURING
    ASInt32 done = 0;
    ASInt32 index = first;
    // The body runs before the test, so first is always read, even when last < first. For first 3
    // and last 5, pages 3, 4 and 5 are read, and index++ < last stops the loop after 5.
    do {
      page = PDDocAcquirePage(doc, index);
      ASFixedPoint size;
      GetTranslatedPageSize(page, &size, ByBleedMode(which));
      if (done == 0) {
        *smallest = size;
        *largest = size;
      } else {
        // Each dimension is tracked on its own, so smallest and largest need not be the size of
        // any single page.
        if (size.h < smallest->h) smallest->h = size.h;
        if (size.v < smallest->v) smallest->v = size.v;
        if (size.h > largest->h) largest->h = size.h;
        if (size.v > largest->v) largest->v = size.v;
      }
      ++done;
      if (monitor) ProgressMonitorSetCurrValue(monitor, done, monitorData);
      PDPageRelease(page);
      // Cleared after release so the handler never releases the same page twice.
      page = nullptr;
      // A cancel stops the loop only after the current page has been counted.
      if (cancel && cancel(cancelData)) break;
    } while (index++ < last);
  HANDLER
    if (page) PDPageRelease(page);
    if (monitor) ProgressMonitorEnd(monitor, monitorData);
    RERAISE();
  END_HANDLER
  if (monitor) ProgressMonitorEnd(monitor, monitorData);
}

// ---- PDF/X ------------------------------------------------------------------------------------

ASBool VerifyBackgroundBeforeImposition(PDDoc target, PDDoc background) {
  // The check runs only in PDF/X mode 1; in any other mode every background is usable.
  if (gPDFXMode != 1) return 1;
  ASBool usable = 1;
  DURING
    const ASInt32 flags = PDFXImpositionValidation(background, target);
    // Any set bit of 0xFFFA marks the background unusable, while bits 0x1 and 0x4 alone do not.
    // The message lists one line for each known flag that is set, or the unknown-error line when
    // none of them is.
    if ((flags & 0xFFFA) != 0) {
      // The whole message, headline included, stays within 999 bytes.
      constexpr size_t kLimit = 999;
      std::string text;
      AppendBounded(text, Msg("pdfx.error.backgroundunusable"), kLimit);
      static const struct {
        ASInt32 bit;
        const char* key;
      } kLines[] = {{kPDFXOnlyBDeclares, "pdfx.line.bgnotpdfx"},
                    {kPDFXUnknownVersion, "pdfx.line.unknownversion"},
                    {kPDFXIncompatible, "pdfx.line.incompatibleversions.2"},
                    {kPDFXTrappedMismatch, "pdfx.line.mismatch.trap.1"},
                    {kPDFXIntentMismatch, "pdfx.line.mismatch.intent.1"}};
      bool any = false;
      for (const auto& line : kLines) {
        if (!(flags & line.bit)) continue;
        any = true;
        AppendBounded(text, Msg(line.key), kLimit);
      }
      if (!any) AppendBounded(text, Msg("pdfx.line.unknownerror"), kLimit);
      ErrMessageUTF8(text.c_str());
      usable = 0;
    }
  HANDLER
    AutoExceptionMessageUTF8(Msg("pdfx.task.verify"), ERRORCODE);
    usable = 1;
  END_HANDLER
  return usable;
}

void PreservePDFXIntoImposedDoc(PDDoc source, PDDoc imposed) {
  if (gPDFXMode != 1) return;
  DURING
    if (PDFXImpositionValidation(source, imposed) != kPDFXNeitherDeclares) {
      PDFXImpositionDocumentSetting(source, imposed);
      const ASInt32 n = PDDocGetNumPages(imposed);
      for (ASInt32 i = 0; i < n; ++i) {
        PDPage page = PDDocAcquirePage(imposed, i);
        DURING
          PDFXImpositionPageSetting(page);
        HANDLER
          // The page goes back; the failure ends the loop and is reported below.
          PDPageRelease(page);
          RERAISE();
        END_HANDLER
        PDPageRelease(page);
      }
    }
  HANDLER
    AutoExceptionMessageUTF8(Msg("pdfx.task.updatepdfx"), ERRORCODE);
  END_HANDLER
}

PDDoc PDDocCreatePerhapsClonePDFX(PDDoc source) {
  PDDoc doc = PDDocCreate();
  // A null document is returned as null before its metadata is touched.
  if (!doc) return nullptr;
  MungeMetadataAfterPDDocCreate(doc);
  if (source && gPDFXMode == 1) PreservePDFXIntoImposedDoc(source, doc);
  return doc;
}

const SKCabEnumWord* ImpositionPrefsParamWords(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "Flatten") == 0) return kFieldsWords;
  if (std::strcmp(key, "RegColour") == 0) return kRegColourWords;
  if (std::strcmp(key, "BleedMode") == 0) return kBleedModeWords;
  return nullptr;
}

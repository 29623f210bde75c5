/*
 * Builds imposed sheets. An SPageMergeInfo moves from idle to sheet-open in
 * PrepareForMergeToNewPage. While the sheet is open, content bytes collect in a pending buffer
 * that is flushed into a temp stream, and resources gather in a merge record. FinishMergeToNewPage
 * turns the stream and the merged resources into a new page, adds the agreed transparency group
 * and the imposition record, then clears the per-sheet state and returns to idle. Form output
 * swaps in its own stream and merge record, which TerminateWritingFormXObject swaps back.
 * Utilities for per-page records, bleed removal, content prefixing and pattern checks follow.
 */
#include "engine/PageMerge.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFixed.h"
#include "engine/EnginePrivate.h"
#include "engine/PageMergePriv.h"
#include "foundation/Alerts.h"
#include "foundation/KFile.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageTable.h"
#include "host/AS.h"
#include "pdftools/CosCopy.h"
#include "pdftools/CosOps.h"
#include "pdftools/DateStamp.h"
#include "pdftools/KCosStream.h"
#include "pdftools/DocCache.h"
#include "pdftools/MergeResources.h"
#include "pdftools/PDFAtoms.h"
#include "pdftools/PageBoxes.h"
#include "pdftools/PageInherit.h"
#include "pdftools/Tr2Fix.h"

// Zero means not yet registered; PageMergeRegisterErrors fills all three on first use.
ASErrorCode pageMergeExceptionWrongState = 0;
ASErrorCode pageMergeExceptionNegativePage = 0;
ASErrorCode pageMergeExceptionBigPage = 0;

namespace {

// Created on first call and reused; it is the page key under which the sheet's imposition dict is
// stored.
ASAtom ImposedAtom() {
  static const ASAtom a = ASAtomFromString("KRVL_imposed_1");
  return a;
}

// One more on the monitor, if there is one.
void ProgressStep(SPageMergeInfo* info) {
  // Without a getter the count restarts from 0, so every step sets the monitor to 1.
  ProgressMonitor m = info->monitor;
  if (!m || !m->setCurrValue) return;
  ASInt32 current = m->getCurrValue ? m->getCurrValue(info->monitorData) : 0;
  m->setCurrValue(current + 1, info->monitorData);
}

// Null objects are skipped and any error from destroying is swallowed, so callers can use this
// inside handlers that then reraise their own error.
void DestroyQuietly(CosObj obj) {
  if (CosObjGetType(obj) == CosNull) return;
  DURING
    CosObjDestroy(obj);
  HANDLER
  END_HANDLER
}

// The sheet's transparency group goes on the page when every placed page
// had the same one; forms whose own group only repeats its colour space then
// lose theirs.
void ApplySheetGroup(SPageMergeInfo* info, CosObj pageDict, CosObj resources) {
  // Applied only when at least one group was seen, no placed page lacked one, and all of them
  // agreed.
  if (!info->groupSeen || info->groupMissing || !info->groupsAgree) return;
  if (CosObjGetType(info->sheetGroup) != CosDict) return;
  CosDictPut(pageDict, atom[K_Group], info->sheetGroup);
  // The colour space is read back from the group as stored in the page, which is the one the forms
  // are compared with.
  CosObj group = CosDictGet(pageDict, atom[K_Group]);
  CosObj sheetSpace = CosDictGet(group, atom[K_CS]);
  // Without a resources dict the group still goes on the page; only the form pruning is skipped.
  if (CosObjGetType(resources) != CosDict) return;
  CosObj xobjects = CosDictGet(resources, atom[K_XObject]);
  if (CosObjGetType(xobjects) != CosDict) return;
  // The key list is freed on both paths, before a reraise and after a normal loop.
  SDictKeyList* keys = NewDictKeyList(xobjects);
  DURING
    for (ASInt32 i = 0; i < keys->count; ++i) {
      CosObj form = CosDictGetKeyString(xobjects, keys->keys[i]);
      if (CosObjGetType(form) != CosStream) continue;
      CosObj subtype = CosDictGet(form, atom[K_Subtype]);
      if (CosObjGetType(subtype) != CosName || CosNameValue(subtype) != atom[K_Form]) continue;
      CosObj formGroup = CosDictGet(form, atom[K_Group]);
      if (CosObjGetType(formGroup) != CosDict || !CosDictKnown(formGroup, atom[K_CS])) continue;
      // A matching colour space removes the form's whole Group entry, not just its CS.
      if (CosObjContentsEqual(CosDictGet(formGroup, atom[K_CS]), sheetSpace)) CosDictRemove(form, atom[K_Group]);
    }
  HANDLER
    DestroyDictKeyList(keys);
    RERAISE();
  END_HANDLER
  DestroyDictKeyList(keys);
}

}  // namespace

// ---- errors and state ---------------------------------------------------------------

void PageMergeRegisterErrors() {
  // A nonzero code means registration has already run.
  if (pageMergeExceptionWrongState) return;
  pageMergeExceptionWrongState = ASRegisterErrorString(4, "Internal error - page merge routines called out of order");
  pageMergeExceptionNegativePage =
      ASRegisterErrorString(4, "Internal error - attempt to merge page with negative page number");
  pageMergeExceptionBigPage = ASRegisterErrorString(4, "Internal error - attempt to merge a page beyond the last");
}

// Most entry points call this first, so a null info raises genErrBadParm and a call in the wrong
// state raises before anything is changed.
void PageMergeCheckState(SPageMergeInfo* info, ASInt32 state) {
  PageMergeRegisterErrors();
  if (!info) ASRaise(genErrBadParm);
  if (info->state != state) ASRaise(pageMergeExceptionWrongState);
}

// ---- writing -----------------------------------------------------------------------------

void PageMergeFlush(SPageMergeInfo* info) {
  if (info->pendingUsed <= 0) return;
  // The count is cleared before the write, so if the write raises, the buffer counts as empty.
  ASInt32 used = std::exchange(info->pendingUsed, 0);
  ASFileWriteWithException(info->contentFile, info->pending, (ASSize_t)used);
}

void PageMergeWriteBytes(SPageMergeInfo* info, const char* data, size_t length) {
  PageMergeCheckState(info, kPageMergeSheetOpen);
  if (length == 0) return;
  // When the data does not fit in the free space, the buffer is flushed first, so bytes reach the
  // file in order. For example, with 10 bytes free and 20 to write, the buffered bytes go out and
  // then the 20 are buffered.
  if (length > (size_t)(kPageMergePendingSize - info->pendingUsed)) PageMergeFlush(info);
  // Data at least as large as the whole buffer bypasses it; the flush above already emptied it, so
  // order is kept.
  if (length >= (size_t)kPageMergePendingSize) {
    ASFileWriteWithException(info->contentFile, data, length);
    return;
  }
  // This fits: either it did before, or the buffer was just emptied and length is below its size.
  std::memcpy(info->pending + info->pendingUsed, data, length);
  info->pendingUsed += (ASInt32)length;
}

// Goes through PageMergeWriteBytes, so the same state check and buffering apply.
void PageMergeWriteFormat(SPageMergeInfo* info, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = EngineFormatV(format, args);
  va_end(args);
  PageMergeWriteBytes(info, text.data(), text.size());
}

void PageMergeEndSegment(SPageMergeInfo* info) {
  // The flush must come before ending the segment, or the buffered tail would be left out of it.
  PageMergeFlush(info);
  EndTempStream(info->contentStream);
}

void WriteStringToMergedPage(SPageMergeInfo* info, const char* text) {
  PageMergeCheckState(info, kPageMergeSheetOpen);
  // A null text writes nothing, but the state is still checked.
  if (text) PageMergeWriteBytes(info, text, std::strlen(text));
}

// ---- life cycle ------------------------------------------------------------------------------

SPageMergeInfo* NewPageMergeInfo() {
  PageMergeRegisterErrors();
  InitGlobalAtomTable();
  // Zeroed first, then the Cos fields are set explicitly to null objects.
  auto* info = static_cast<SPageMergeInfo*>(ASmallocWithException(sizeof(SPageMergeInfo)));
  std::memset(info, 0, sizeof *info);
  info->sheetGroup = CosNewNull();
  info->impositionDict = CosNewNull();
  info->compressionDict = CosNewNull();
  // If the temp file cannot be made, the block is freed before reraising, so nothing leaks.
  DURING
    info->contentStream = NewTempFile();
  HANDLER
    ASfree(info);
    RERAISE();
  END_HANDLER
  info->contentFile = TempStreamGetASFile(info->contentStream);
  info->state = kPageMergeIdle;
  info->annotMode = kFieldsNone;
  info->extraRotation = 0;
  info->groupsAgree = 1;
  return info;
}

void DestroyPageMergeInfo(SPageMergeInfo* info) {
  if (!info) return;
  DURING
    TerminateWritingFormXObject(info);
  HANDLER
  END_HANDLER
  // A sheet that failed half-way leaves its merge record behind. Clean-ups
  // run while errors unwind: nothing raises out of here.
  DURING
    DestroyMergeResourceInfo(std::exchange(info->merge, nullptr));
  HANDLER
  END_HANDLER
  DURING
    DestroyTempFile(info->contentStream);
  HANDLER
  END_HANDLER
  PageMergeReleaseRecordStrings(&info->recordStrings);
  ASfree(info);
}

namespace {

// A handle kept for the next record: its document may be gone by now.
void ReleaseKept(CosObj* kept) {
  // Only direct strings are destroyed; indirect ones and other types are just dropped. The handle
  // is always reset to null, even when destroying fails.
  DURING
    if (CosObjGetType(*kept) == CosString && !CosObjIsIndirect(*kept)) CosObjDestroy(*kept);
  HANDLER
  END_HANDLER
  *kept = CosNewNull();
}

}  // namespace

void PageMergeReleaseRecordStrings(SRecordStrings* shared) {
  if (!shared) return;
  ReleaseKept(&shared->time);
  ReleaseKept(&shared->computer);
  ReleaseKept(&shared->user);
  // With doc cleared, the next PageMergeRecordString call with any document releases again and
  // adopts that document.
  shared->doc = nullptr;
}

CosObj PageMergeRecordString(SRecordStrings* shared, CosObj* kept, CosDoc doc, const char* text) {
  // Without shared state, each call makes a fresh direct string.
  if (!shared) return CosNewString(doc, 0, text, std::strlen(text));
  // Kept strings belong to the document they were made in, so a new document releases all three
  // before KeptString is asked.
  if (shared->doc != doc) {
    PageMergeReleaseRecordStrings(shared);
    shared->doc = doc;
  }
  return KeptString(doc, kept, text);
}

void PageMergeSetProgressMonitor(SPageMergeInfo* info, ProgressMonitor monitor, void* clientData) {
  if (!info) return;
  info->monitor = monitor;
  // clientData is handed back to the monitor's getter and setter on each progress step.
  info->monitorData = clientData;
}

void PageMergeSetAnnotMerge(SPageMergeInfo* info, EFieldsWhich which) {
  if (info) info->annotMode = which;
}

void PageMergeSetPageGivenUp(SPageMergeInfo* info, ASBool on) {
  if (info) info->pageGivenUp = on;
}

void PageMergeSet2TrFixMode(SPageMergeInfo* info, ASBool on) {
  if (info) info->tr2FixMode = on;
}

void PageMergeSetExtraRotation(SPageMergeInfo* info, ASInt32 degrees) {
  if (!info) return;
  // Any other angle is ignored and the previous value stays; 45, for example, leaves it unchanged.
  if (degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270) info->extraRotation = degrees;
}

void PrepareForMergeToNewPage(SPageMergeInfo* info, PDDoc target) {
  // Opens a sheet and must be called while idle. Per-sheet state is reset here: compression goes
  // off, the buffer is emptied, the group tracking restarts with groupsAgree at 1, and the mark
  // box is cleared.
  PageMergeCheckState(info, kPageMergeIdle);
  info->merge = NewMergeResourceInfo(target);
  info->targetDoc = target;
  info->compress = 0;
  info->compressionDict = CosNewNull();
  info->state = kPageMergeSheetOpen;
  info->pendingUsed = 0;
  StartTempStream(info->contentStream);
  // The imposition record lives in the target's Cos document, since it is later put on the new
  // page.
  info->impositionDict = CosNewDict(PDDocGetCosDoc(target), 0, 10);
  info->groupSeen = 0;
  info->groupMissing = 0;
  info->groupsAgree = 1;
  info->sheetGroup = CosNewNull();
  info->marksDrawn = 0;
  ProgressStep(info);
}

void PageMergeSetZipCompression(SPageMergeInfo* info) {
  PageMergeCheckState(info, kPageMergeSheetOpen);
  // Needed for each sheet: this function resets compress to 0, and FinishMergeToNewPage destroys
  // the dict.
  CosObj dict = CosNewDict(PDDocGetCosDoc(info->targetDoc), 0, 1);
  CosDictPut(dict, atom[K_Filter], CosNewName(PDDocGetCosDoc(info->targetDoc), 0, atom[K_FlateDecode]));
  info->compressionDict = dict;
  info->compress = 1;
}

void SetDefaultPageMergeCompression(SPageMergeInfo* info) { PageMergeSetZipCompression(info); }

void SetMergePageBleedChoke(SPageMergeInfo* info, ASFixedRect choke) {
  if (!info) return;
  // Not reset by Prepare or Finish, so the choke applies to every later sheet.
  info->bleedChoke = choke;
  info->bleedChokeSet = 1;
}

ERegColour SetRegColour(ERegColour colour) {
  ERegColour previous = gRegistrationColour;
  // "UsePrefs" means the preference as it is: the default itself is never it.
  if (colour != kRegColourUsePrefs) gRegistrationColour = colour;
  return previous;
}

void AddRegColour(SPageMergeInfo* info, ERegColour colour, ASBool stroke) {
  // The colour setting is wrapped in a KRVL_regink marked-content section. stroke picks the
  // upper-case stroking operators, and otherwise the fill operators.
  WriteStringToMergedPage(info, "/KRVL_regink BMC\n");
  if (colour == kRegColourUsePrefs) colour = gRegistrationColour;
  if (colour == kRegColourAllSeps) {
    CosObj space = AllSeparationColourSpace(PDDocGetCosDoc(info->targetDoc));
    // The all-separation space is merged into the sheet's resources, and the name it gets there is
    // used with tint 1.
    const char* name = MergeSingleResource(PageMergeGetMergeResourceInfo(info), "ColorSpace", nullptr, space);
    PageMergeWriteFormat(info, stroke ? "/%s CS 1 SCN\n" : "/%s cs 1 scn\n", name);
  } else if (colour == kRegColourBlack) {
    WriteStringToMergedPage(info, stroke ? "0 G\n" : "0 g\n");
  } else {
    WriteStringToMergedPage(info, stroke ? "1 1 1 1 K\n" : "1 1 1 1 k\n");
  }
  WriteStringToMergedPage(info, "EMC\n");
}

namespace {

// Less than this beyond the edge is the edge: a line drawn along it.
constexpr ASInt64 kMarksOffTolerance = 0x28F;  // 0.01 point

// sheetsFinished counts every sheet, marked or not, so firstSheetWithMarksOff is a zero-based
// sheet index.
void NoteMarksOffSheet(SPageMergeInfo* info, const ASFixedRect& media) {
  const ASInt32 sheet = info->sheetsFinished++;
  if (!info->marksDrawn) return;
  const ASFixedRect& m = info->marksBox;
  // The media box is normalised with min and max, so inverted boxes still compare correctly.
  // Differences are taken in 64 bits so two ASFixed values cannot overflow.
  const ASInt64 left = std::min(media.left, media.right), right = std::max(media.left, media.right);
  const ASInt64 bottom = std::min(media.bottom, media.top), top = std::max(media.bottom, media.top);
  // This is the largest overhang on any side. For example, with media left at 0 and the marks'
  // left at -2.0, over is 2.0, which exceeds the tolerance, so the sheet is counted.
  const ASInt64 over = std::max({left - m.left, (ASInt64)m.right - right, bottom - m.bottom, (ASInt64)m.top - top});
  if (over <= kMarksOffTolerance) return;
  if (info->sheetsWithMarksOff++ == 0) info->firstSheetWithMarksOff = sheet;
  // The overhang keeps the largest value over all sheets, clamped to the ASFixed maximum.
  info->marksOverhang = (ASFixed)std::min<ASInt64>(std::max<ASInt64>(info->marksOverhang, over), 0x7FFFFFFF);
}

}  // namespace

void PageMergeNoteMark(SPageMergeInfo* info, ASFixed x, ASFixed y) {
  if (!info) return;
  ASFixedRect& m = info->marksBox;
  // The first mark on a sheet sets the box to a single point; later marks widen it.
  if (!info->marksDrawn) {
    m = ASFixedRect{x, y, x, y};
    info->marksDrawn = 1;
    return;
  }
  m.left = std::min(m.left, x);
  m.right = std::max(m.right, x);
  m.bottom = std::min(m.bottom, y);
  m.top = std::max(m.top, y);
}

void FinishMergeToNewPage(SPageMergeInfo* info, ASInt32 after, ASFixedRect mediaBox) {
  PageMergeCheckState(info, kPageMergeSheetOpen);
  // A form left open by a failed placement is not the sheet's content.
  TerminateWritingFormXObject(info);
  PDDoc target = info->targetDoc;
  CosDoc cosDoc = PDDocGetCosDoc(target);
  PageMergeEndSegment(info);
  // The contents stream is made before the page, so a failed page creation only has to destroy it.
  CosObj contents = KCosNewStreamFromSegment(info->contentStream, cosDoc, 1,
                                             info->compress ? info->compressionDict : CosNewNull());
  ProgressStep(info);

  PDPage page = nullptr;
  DURING
    page = PDDocCreatePage(target, after, mediaBox);
  HANDLER
    DestroyQuietly(contents);
    RERAISE();
  END_HANDLER
  DURING
    ProgressStep(info);
    CosObj pageDict = PDPageGetCosObj(page);
    CosDictPut(pageDict, atom[K_Contents], contents);
    // ApplySheetGroup reads the resources back from the page, so they must be put on it first.
    CosDictPut(pageDict, atom[K_Resources], MergeResultResourceDict(info->merge));
    ForceIgnoreInheritedPageObjects(page);
    ApplySheetGroup(info, pageDict, CosDictGet(pageDict, atom[K_Resources]));
    CosDictPut(pageDict, ImposedAtom(), info->impositionDict);
    // The Tr2 fix runs only when a placement saw Tr2 and the mode is on.
    if (info->tr2Seen && info->tr2FixMode) FixTr2InPage(page, 1);
    PDPageNotifyContentsDidChangeEx(page, 0);
  HANDLER
    // A half-made sheet does not stay in the document.
    ASInt32 number = -1;
    DURING
      number = PDPageGetNumber(page);
    HANDLER
    END_HANDLER
    PDPageRelease(page);
    if (number >= 0) {
      DURING
        PDDocDeletePages(target, number, number, nullptr, nullptr);
      HANDLER
      END_HANDLER
    }
    RERAISE();
  END_HANDLER
  PDPageRelease(page);
  ProgressStep(info);
  NoteMarksOffSheet(info, mediaBox);

  // The page now refers to the imposition dict and possibly the group, so those handles are reset
  // without being destroyed. Only the compression dict is destroyed.
  DestroyMergeResourceInfo(std::exchange(info->merge, nullptr));
  TempStreamReset(info->contentStream);
  DestroyQuietly(std::exchange(info->compressionDict, CosNewNull()));
  info->compress = 0;
  info->impositionDict = CosNewNull();
  info->sheetGroup = CosNewNull();
  ProgressStep(info);
  info->state = kPageMergeIdle;
}

// ---- accessors -------------------------------------------------------------------------

PDDoc PageMergeGetTargetPDDoc(SPageMergeInfo* info) {
  // Both accessors are valid only while a sheet is open.
  PageMergeCheckState(info, kPageMergeSheetOpen);
  return info->targetDoc;
}

SMergeResourceInfo* PageMergeGetMergeResourceInfo(SPageMergeInfo* info) {
  PageMergeCheckState(info, kPageMergeSheetOpen);
  return info->merge;
}

void TerminateWritingFormXObject(SPageMergeInfo* info) {
  // Does nothing unless a form is being written, so repeated calls are harmless.
  if (!info || !info->writingForm) return;
  info->writingForm = 0;
  // What the form did not flush belongs to a form that is given up.
  info->pendingUsed = 0;
  SGenFileInfo* formStream = info->contentStream;
  SMergeResourceInfo* formMerge = info->merge;
  info->contentStream = std::exchange(info->savedContentStream, nullptr);
  info->contentFile = std::exchange(info->savedContentFile, nullptr);
  info->merge = std::exchange(info->savedMerge, nullptr);
  // The form's merge record and stream are destroyed only when they differ from the restored ones,
  // so a shared object is never destroyed twice.
  if (formMerge != info->merge) DestroyMergeResourceInfo(formMerge);
  if (formStream != info->contentStream) DestroyTempFile(formStream);
}

namespace {

// The entries a placed page's record leaves out: copying those (contents,
// annotations and resources can be large direct objects) only to remove them
// again was most of the cost.
bool LeftOutOfRecord(ASAtom name) {
  // These five entries are never copied into a page's record.
  for (EGlobalAtom skipped : {K_Contents, K_Type, K_Parent, K_Annots, K_Resources})
    if (name == atom[skipped]) return true;
  return false;
}

// Copies one entry of a placed page into its record. A direct value that
// lives in the page is put as it is: the host gives the record a copy of its
// own, made in one go, without a handle for every piece.
ASBool CopyPageInfoEntry(CosObj key, CosObj value, void* clientData) {
  ASAtom name = CosNameValue(key);
  if (!LeftOutOfRecord(name)) CosDictPut(*static_cast<CosObj*>(clientData), name, value);
  // Returning true keeps the enumeration going over every entry.
  return true;
}

ASBool CollectPageInfoEntry(CosObj key, CosObj value, void* clientData) {
  ASAtom name = CosNameValue(key);
  // Collecting first lets entries be removed from the page after the enumeration rather than
  // during it.
  if (!LeftOutOfRecord(name)) static_cast<std::vector<std::pair<ASAtom, CosObj>>*>(clientData)->emplace_back(name, value);
  return true;
}

}  // namespace

void AddPageInfoToImpositionDict(CosObj impositionDict, ASAtom pageID, CosObj timeStamp, CosObj pageDict,
                                 ASBool takeEntries, SRecordStrings* shared) {
  InitGlobalAtomTable();
  CosDoc cosDoc = CosObjGetDoc(impositionDict);
  CosObj info;
  // The record is made in the page dict's document, and is indirect when the page dict is.
  if (CosObjGetType(pageDict) == CosDict) {
    info = CosNewDict(CosObjGetDoc(pageDict), CosObjIsIndirect(pageDict), 10);
    if (takeEntries) {
      // Out of the page first: a value no container holds any more is
      // adopted by the record, where a value still in the page is copied.
      std::vector<std::pair<ASAtom, CosObj>> entries;
      static const CosObjEnumProc collect = ASCallbackCreateProto(CosObjEnumProc, CollectPageInfoEntry);
      CosObjEnum(pageDict, collect, &entries);
      static const ASAtom kB = ASAtomFromString("B");
      for (const auto& [name, value] : entries) {
        const CosType t = CosObjGetType(value);
        // Only boxes, stamps and their like are worth taking; what deleting
        // the page still reads (its beads, its structure key) stays.
        if ((t != CosArray && t != CosDict) || CosObjIsIndirect(value) || name == kB) {
          CosDictPut(info, name, value);
          continue;
        }
        // Removed before being put, so the record adopts the value instead of copying it.
        CosDictRemove(pageDict, name);
        CosDictPut(info, name, value);
        engine_detail::ReleaseDirectHandles(value);  // the handles only: the record keeps the value
      }
    } else {
      static const CosObjEnumProc copyEntry = ASCallbackCreateProto(CosObjEnumProc, CopyPageInfoEntry);
      CosObjEnum(pageDict, copyEntry, &info);
    }
  } else {
    // Without a page dict, the record is an empty indirect dict in the imposition dict's document.
    info = CosNewDict(cosDoc, 1, 10);
  }

  static const ASAtom kDur = ASAtomFromString("Dur"), kHid = ASAtomFromString("Hid"),
                     kTrans = ASAtomFromString("Trans");
  const ASAtom inherited[] = {atom[K_MediaBox], atom[K_CropBox], atom[K_Rotate], kDur, kHid, kTrans, atom[K_AA]};
  // Keys the page only inherits from its tree are filled in, but only where the record lacks them.
  for (ASAtom key : inherited) {
    // Asked without a handle: a handle to a value would live as long as the document.
    if (CosDictKnown(info, key)) continue;
    CosObj value = FindInheritedPageObject(pageDict, key);
    if (CosObjGetType(value) != CosNull) CosDictPut(info, key, value);
  }

  // Anything other than a string is replaced by a fresh stamp.
  if (CosObjGetType(timeStamp) != CosString) timeStamp = NewAcrobatTimeStampObj(cosDoc, 0);
  CosDictPutKeyString(info, "KRVL_imposetime", timeStamp);
  // The buffer is cleared before each query, so a query that writes nothing leaves the entry out.
  char name[256];
  name[0] = 0;
  GetTheComputerName(name, (ASInt32)sizeof name);
  if (name[0])
    CosDictPutKeyString(info, "KRVL_imposecomputer",
                        PageMergeRecordString(shared, shared ? &shared->computer : nullptr, cosDoc, name));
  name[0] = 0;
  GetTheUserName(name, (ASInt32)sizeof name);
  if (name[0])
    CosDictPutKeyString(info, "KRVL_imposeuser",
                        PageMergeRecordString(shared, shared ? &shared->user : nullptr, cosDoc, name));
  CosDictPut(impositionDict, pageID, info);
}

// ---- page utilities -------------------------------------------------------------------------

ASBool RemoveAnyBleed(PDDoc doc, ASInt32 first, ASInt32 last, ASBool prompt, ASBool* alreadyPrompted) {
  InitGlobalAtomTable();
  // Negative bounds mean the whole document. For example, -1 and -1 on a 5-page document cover
  // pages 0 to 4.
  if (first < 0) first = 0;
  if (last < 0) last = PDDocGetNumPages(doc) - 1;
  bool asked = false;
  for (ASInt32 i = first; i <= last; ++i) {
    PDPage page = PDDocAcquirePage(doc, i);
    bool refused = false;
    DURING
      if (!PageHasBleeds(page)) {
        CosObj dict = PDPageGetCosObj(page);
        if (CosDictKnown(dict, atom[K_TrimBox])) CosDictRemove(dict, atom[K_TrimBox]);
        if (CosDictKnown(dict, atom[K_BleedBox])) CosDictRemove(dict, atom[K_BleedBox]);
      } else {
        // The user is asked at most once per call, and not at all once alreadyPrompted is set.
        // Without a prompt, the bleed is always removed.
        if (!asked && prompt) {
          asked = true;
          if (!(alreadyPrompted && *alreadyPrompted)) {
            if (alreadyPrompted) *alreadyPrompted = 1;
            refused = !ConfirmMessageUTF8(GetMessageFromTableByKey(gSystemMessageTable, "pagemg.2.confirm.losebleed"), 1);
          }
        }
        if (!refused) SetPageBleedRect(page, kBleedAll, nullptr);
      }
    HANDLER
      PDPageRelease(page);
      RERAISE();
    END_HANDLER
    PDPageRelease(page);
    // A refusal stops at that page and returns 0; pages before it have already been changed.
    if (refused) return 0;
  }
  return 1;
}

void PrefixPageContents(PDPage page, const char* text) {
  InitGlobalAtomTable();
  // A null text gives an empty stream, which is still prefixed.
  if (!text) text = "";
  CosObj pageDict = PDPageGetCosObj(page);
  CosDoc cosDoc = CosObjGetDoc(pageDict);
  size_t length = std::strlen(text);
  // The memory stream is closed on both the success and the error path.
  ASStm stm = ASMemStmRdOpen(text, length);
  CosObj stream = CosNewNull();
  DURING
    stream = CosNewStream(cosDoc, 1, stm, cosNewStreamCurrentPos, 1, CosNewNull(), CosNewNull(), (ASInt32)length);
  HANDLER
    ASStmClose(stm);
    RERAISE();
  END_HANDLER
  ASStmClose(stm);

  CosObj contents = CosDictGet(pageDict, atom[K_Contents]);
  // An existing array gets the new stream inserted first. A single stream is wrapped in a
  // two-element array with the new one first. Null contents become just the new stream.
  switch (CosObjGetType(contents)) {
    case CosArray:
      CosArrayInsert(contents, 0, stream);
      break;
    case CosStream: {
      CosObj array = CosNewArray(cosDoc, 0, 2);
      CosArrayPut(array, 0, stream);
      CosArrayPut(array, 1, contents);
      CosDictPut(pageDict, atom[K_Contents], array);
      break;
    }
    case CosNull:
      CosDictPut(pageDict, atom[K_Contents], stream);
      break;
    default:
      // Contents of another type are no content the engine can extend.
      DestroyQuietly(stream);
      break;
  }
}

ASBool PageHasPatterns(PDPage page) {
  InitGlobalAtomTable();
  // Only the page's own Resources entry is read; inherited resources are not looked up.
  CosObj resources = CosDictGet(PDPageGetCosObj(page), atom[K_Resources]);
  if (CosObjGetType(resources) != CosDict) return 0;
  return CosObjGetType(CosDictGet(resources, atom[K_Pattern])) == CosDict;
}

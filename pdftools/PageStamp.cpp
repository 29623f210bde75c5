/*
 * Stamps pages copied between documents with a provenance dictionary under "KRVL_pageid".
 * StampPage builds each stamp from a shared SStampPageDocInfo record, whose target fields cache
 * the Info dictionary, the "F" string and the date for the document last stamped. StampPages walks
 * a page range with progress and cancel and asks a function for each page's source offset;
 * StampPageRange gives it a constant. The two insert calls first insert the pages, retrying once
 * after repairing a damaged encoding cache. They then stamp exactly the pages the target gained,
 * and finally copy the command history and drop the structure. When no record is passed,
 * SOwnedRecord makes one and frees it on every way out, raised errors included.
 */
#include "pdftools/PageStamp.h"

#include <cstdio>
#include <cstring>

#include "pdftools/PDFX.h"
#include "foundation/Alerts.h"
#include "foundation/HostGlue.h"
#include "foundation/KCab.h"
#include "foundation/KFile.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageTable.h"
#include "foundation/TextConv.h"
#include "pdftools/CommandHistory.h"
#include "host/AS.h"
#include "pdftools/CosCopy.h"
#include "pdftools/CosOps.h"
#include "pdftools/DateStamp.h"
#include "pdftools/DocCache.h"
#include "pdftools/StructRecovery.h"

namespace {

// The atom is made once, on the first call, and reused afterwards.
ASAtom PageIdKey() {
  static const ASAtom key = ASAtomFromString("KRVL_pageid");
  return key;
}

ASAtom Key(const char* name) { return ASAtomFromString(name); }

// Room for the anonymous-file text in the platform's encoding.
constexpr size_t kAnonymousTextSize = 512;

// Releases a record this call made for itself, on every way out.
class SOwnedRecord {
 public:
  SOwnedRecord() = default;
  // DestroyStampPageDocInfo accepts null, so a record the caller supplied is never freed here.
  ~SOwnedRecord() { DestroyStampPageDocInfo(record_); }
  SOwnedRecord(const SOwnedRecord&) = delete;
  SOwnedRecord& operator=(const SOwnedRecord&) = delete;
  // A record the caller gave is returned and not owned; only a record created here is kept for the
  // destructor.
  SStampPageDocInfo* Ensure(SStampPageDocInfo* given, PDDoc doc) {
    if (given) return given;
    record_ = CreateStampPageDocInfo(doc);
    return record_;
  }

 private:
  SStampPageDocInfo* record_ = nullptr;
};

// A source counts as anonymous when there is no source document or it is flagged to be deleted on
// close, as a temporary file is.
bool SourceIsAnonymous(const SStampPageDocInfo* info) {
  return !info->sourceDoc || (PDDocGetFlags(info->sourceDoc) & PDDocDeleteOnClose) != 0;
}

// The text after the path's last separator.
const char* FileNameOf(const char* path) {
  // Only '/' is searched, the separator of device-independent paths: "/C/jobs/in.pdf" gives
  // "in.pdf", and a path without one comes back whole.
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The "F" string of the record's source in cosDoc. With fixed names the
// file's name alone: the same job run from another folder saves the same
// bytes, and a file sent on does not tell the folders of the machine.
CosObj NewFileString(const SStampPageDocInfo* info, CosDoc cosDoc) {
  // A record with a path but a temporary source still falls through to the anonymous text.
  if (info->path && !SourceIsAnonymous(info)) {
    if (TheNamesAreFixed()) {
      const char* name = FileNameOf(info->path);
      return CosNewString(cosDoc, 1, name, std::strlen(name));
    }
    return CosNewString(cosDoc, 1, info->path, (ASSize_t)info->pathLength);
  }
  const char* text = GetMessageFromTableByKey(gSystemMessageTable, "stamp1.anonfile");
  char native[kAnonymousTextSize];
  // The buffer starts empty so that, whatever the conversion writes, the string made from it is
  // terminated.
  native[0] = 0;
  UTF8ToPlatformNativeTerm(text, native, (ASInt32)sizeof native, '?');
  return CosNewString(cosDoc, 1, native, std::strlen(native));
}

void Alert(const char* text) { ErrMessageUTF8(text); }

// Only this general-system code is treated as the repairable encoding-cache failure;
// InsertRepairingEncodings re-raises every other error unchanged.
bool IsEncodingCacheError(ASErrorCode e) { return ErrGetSystem(e) == ErrSysGeneral && ErrGetCode(e) == 0x12; }

void CopyCommandHistory(PDDoc source, PDDoc target) {
  char description[1000];
  description[0] = 0;
  // A null list means the source has no history, and nothing is stored.
  SKCab* list = PDDocGetCommandListAsKCab(source, description, sizeof description);
  if (!list) return;
  // The list is destroyed on both the failing and the normal path; the mode argument is 1 only
  // when gPDFXMode is exactly 1.
  DURING
    PDDocStoreCommandListFromKCab(target, list, description, gPDFXMode == 1 ? 1 : 0);
  HANDLER
    KCabDestroy(list);
    RERAISE();
  END_HANDLER
  KCabDestroy(list);
}

}  // namespace

SStampPageDocInfo* CreateStampPageDocInfo(PDDoc doc) {
  // The allocation raises instead of returning null, and the memset leaves every pointer null and
  // pathLength 0. The CosObj fields are then set to null objects, so the CosNull checks in
  // StampPage hold for a record with no document.
  auto* info = static_cast<SStampPageDocInfo*>(ASmallocWithException(sizeof(SStampPageDocInfo)));
  std::memset(static_cast<void*>(info), 0, sizeof *info);
  info->sourceInfo = CosNewNull();
  info->targetInfo = CosNewNull();
  info->targetFile = CosNewNull();
  info->targetTime = CosNewNull();
  // A raise from here frees the partly filled record, path included, before it propagates.
  DURING
    info->sourceDoc = doc;
    if (doc) {
      info->sourceCosDoc = PDDocGetCosDoc(doc);
      info->sourceInfo = CosDocGetInfoDict(info->sourceCosDoc);
      // A document with no file leaves path null, and its stamps then get the anonymous-file text.
      if (ASFile file = PDDocGetFile(doc)) {
        ASFileSys fileSys = ASFileGetFileSys(file);
        ASPathName path = ASFileAcquirePathName(file);
        // The acquired path name is released whether or not the conversion raises.
        DURING
          info->path = ASFileSysDIPathFromPath(fileSys, path, nullptr);
        HANDLER
          ASFileSysReleasePath(fileSys, path);
          RERAISE();
        END_HANDLER
        ASFileSysReleasePath(fileSys, path);
        info->pathLength = info->path ? (ASInt32)std::strlen(info->path) : 0;
      }
    }
  HANDLER
    DestroyStampPageDocInfo(info);
    RERAISE();
  END_HANDLER
  return info;
}

void DestroyStampPageDocInfo(SStampPageDocInfo* info) {
  if (!info) return;
  ASfree(info->path);
  ASfree(info);
}

// The steps run in this order: the early returns, then the cache refill, then a new stamp that
// points back to the old one and takes its place.
void StampPage(PDPage page, SStampPageDocInfo* info, ASInt32 offset, ASBool replace, ASBool checkSource) {
  CosObj pageDict = PDPageGetCosObj(page);
  SOwnedRecord owned;
  info = owned.Ensure(info, PDPageGetDoc(page));

  CosObj old = CosDictGet(pageDict, PageIdKey());
  const bool hadStamp = CosObjGetType(old) != CosNull;
  // Both early returns come before the cache refill, so a skipped page leaves the record
  // unchanged.
  if (!replace && hadStamp) return;
  if (checkSource && SourceIsAnonymous(info)) return;

  PDDoc target = PDPageGetDoc(page);
  // Moving to another document rebuilds the cache. targetTime is reset as well, so one document's
  // date string never goes into another.
  if (target != info->targetDoc) {
    info->targetDoc = target;
    info->targetCosDoc = PDDocGetCosDoc(target);
    // A page in the source's own document, or a source without Info, uses sourceInfo as it is;
    // otherwise the dictionary is cloned into the target's CosDoc.
    info->targetInfo = target == info->sourceDoc || CosObjGetType(info->sourceInfo) == CosNull
                           ? info->sourceInfo
                           : CloneObject(info->targetCosDoc, info->sourceInfo);
    info->targetFile = NewFileString(info, info->targetCosDoc);
    info->targetTime = CosNewNull();
  }

  CosDoc cos = info->targetCosDoc;
  CosObj stamp = CosNewDict(cos, 0, 5);
  CosDictPut(stamp, Key("I"), info->targetInfo);
  CosDictPut(stamp, Key("F"), info->targetFile);
  char now[50];
  GetAcrobatTimeStamp(now, sizeof now);
  CosDictPut(stamp, Key("D"), KeptString(cos, &info->targetTime, now));
  // The page numbers are 0-based. A target page 4 with offset 6 is recorded as source page 10.
  CosDictPut(stamp, Key("P"), CosNewInteger(cos, 0, PDPageGetNumber(page) + offset));
  // The old stamp is copied if it is direct before the new stamp replaces it in the page, which
  // keeps the chain of earlier origins.
  if (hadStamp) CosDictPut(stamp, Key("Prev"), CopyObjIfDirect(old));
  CosDictPut(pageDict, PageIdKey(), stamp);
}

ASBool PageHasStamp(PDPage page) {
  return CosObjGetType(CosDictGet(PDPageGetCosObj(page), PageIdKey())) != CosNull;
}

void RemovePageStamp(PDPage page) { CosDictRemove(PDPageGetCosObj(page), PageIdKey()); }

namespace {

// Stamps pages first..first + count - 1 of doc, page n as its source's page
// n + offsetOf(n).
template <class Offset>
void StampPages(PDDoc doc, ASInt32 first, ASInt32 count, ProgressMonitor monitor, void* monitorData,
                CancelProc cancelProc, void* cancelData, SStampPageDocInfo* info, Offset&& offsetOf, ASBool replace,
                ASBool checkSource) {
  SOwnedRecord owned;
  info = owned.Ensure(info, doc);
  PDPage page = nullptr;
  DURING
    if (monitor) {
      ProgressMonitorBegin(monitor, monitorData);
      ProgressMonitorSetDuration(monitor, count, monitorData);
    }
    // k counts 1..count for the progress monitor, while n is the document's page index.
    ASInt32 k = 1;
    // With a count of 0 the loop never runs, but the monitor is still begun and ended.
    for (ASInt32 n = first; n < first + count; ++n, ++k) {
      if (monitor) ProgressMonitorSetCurrValue(monitor, k, monitorData);
      // A cancel keeps what is stamped so far; it is no failure.
      if (cancelProc && cancelProc(cancelData)) break;
      // When acquiring a page fails, page is still null, so the outer handler releases nothing.
      DURING
        page = PDDocAcquirePage(doc, n);
      HANDLER
        char text[200];
        std::snprintf(text, sizeof text, "Internal error in StampPageRange acquiring page %ld of %ld", (long)n,
                      (long)PDDocGetNumPages(doc));
        Alert(text);
        RERAISE();
      END_HANDLER
      DURING
        StampPage(page, info, offsetOf(n), replace, checkSource);
      HANDLER
        Alert("Internal error occurred in StampPage");
        RERAISE();
      END_HANDLER
      PDPageRelease(page);
      // Clearing page keeps the outer handler from releasing a page that was already released.
      page = nullptr;
    }
  HANDLER
    if (page) PDPageRelease(page);
    if (monitor) ProgressMonitorEnd(monitor, monitorData);
    RERAISE();
  END_HANDLER
  if (monitor) ProgressMonitorEnd(monitor, monitorData);
}

}  // namespace

void StampPageRange(PDDoc doc, ASInt32 first, ASInt32 count, ProgressMonitor monitor, void* monitorData,
                    CancelProc cancelProc, void* cancelData, SStampPageDocInfo* info, ASInt32 offset, ASBool replace,
                    ASBool checkSource) {
  // Every page in the range gets the same offset.
  StampPages(doc, first, count, monitor, monitorData, cancelProc, cancelData, info, [&](ASInt32) { return offset; },
             replace, checkSource);
}

namespace {

// Runs insert; when it fails on a damaged encoding cache that can be
// repaired (the target's, else the source's), the pages the failed attempt
// left behind go and the insertion runs again.
template <typename Insert>
void InsertRepairingEncodings(PDDoc target, PDDoc source, ASInt32 insertAfter, ASInt32 before,
                              ProgressMonitor monitor, void* monitorData, Insert insert) {
  // The error is kept instead of propagating, so the retry can be chosen outside the handler.
  ASErrorCode failure = 0;
  DURING
    insert();
  HANDLER
    failure = ERRORCODE;
  END_HANDLER
  if (!failure) return;
  if (!IsEncodingCacheError(failure)) ASRaise(failure);
  // The target's cache is repaired first; the source's is tried only when the target had nothing
  // to repair.
  bool repaired = FixCacheEncodings(PDDocGetCosDoc(target));
  if (!repaired) repaired = FixCacheEncodings(PDDocGetCosDoc(source));
  if (!repaired) ASRaise(failure);
  // The pages the failed attempt added, counted from before, are removed. The retry runs without a
  // handler, so a second failure propagates.
  DeleteInsertedPages(target, insertAfter, before, monitor, monitorData);
  insert();
}

// After an insertion into target: a new document made of source takes its
// command history, and the tags that are to go go.
void FinishStampedInsert(PDDoc target, PDDoc source, ASInt32 before, ASBool removeStructure) {
  // A before of 0 means the target had no pages, so the history is carried only into a document
  // made of this source.
  if (before == 0 && PDDocHasCommandList(source) && !PDDocHasCommandList(target)) {
    DURING
      CopyCommandHistory(source, target);
    HANDLER
      Alert("Internal error occurred in PDDocInsertAndStampPages copying command info");
      RERAISE();
    END_HANDLER
  }

  if (removeStructure && DocHasStructure(target)) RemoveDocStructure(target);
}

}  // namespace

void PDDocInsertAndStampPages(PDDoc target, ASInt32 insertAfter, PDDoc source, ASInt32 startPage, ASInt32 numPages,
                              ASUns16 insertFlags, ProgressMonitor monitor, void* monitorData, CancelProc cancelProc,
                              void* cancelData, SStampPageDocInfo* info, ASBool replace, ASBool checkSource,
                              ASBool removeStructure) {
  SOwnedRecord owned;
  info = owned.Ensure(info, source);
  // The page count before insertion shows how many pages the insertion added, even when it was
  // cancelled part way.
  const ASInt32 before = PDDocGetNumPages(target);
  // Null procedures are replaced here, so the insertion and the stamping both get real ones.
  if (!monitor) monitor = GetNullProgressMonitor(&monitorData);
  if (!cancelProc) cancelProc = GetNullCancelProc(&cancelData);
  // Tags that are to go at once are not brought.
  if (removeStructure) insertFlags |= PDInsertNoStructure;

  InsertRepairingEncodings(target, source, insertAfter, before, monitor, monitorData, [&] {
    PDDocInsertPagesWithBadStructRecovery(target, insertAfter, source, startPage, numPages, insertFlags, monitor,
                                          monitorData, cancelProc, cancelData);
  });

  const ASInt32 after = PDDocGetNumPages(target);
  const ASInt32 firstNew = FirstInsertedPage(insertAfter, before);
  DURING
    StampPageRange(target, firstNew, after - before, monitor, monitorData, cancelProc, cancelData, info,
                   startPage - firstNew, replace, checkSource);
  HANDLER
    Alert("Internal error occurred in StampPageRange");
    RERAISE();
  END_HANDLER

  FinishStampedInsert(target, source, before, removeStructure);
}

void PDDocInsertAndStampPageList(PDDoc target, ASInt32 insertAfter, PDDoc source, const ASInt32* pages,
                                 ASInt32 numPages, ASUns16 insertFlags, ProgressMonitor monitor, void* monitorData,
                                 CancelProc cancelProc, void* cancelData, ASBool removeStructure) {
  SOwnedRecord owned;
  // This call always makes its own record from the source.
  SStampPageDocInfo* info = owned.Ensure(nullptr, source);
  const ASInt32 before = PDDocGetNumPages(target);
  if (!monitor) monitor = GetNullProgressMonitor(&monitorData);
  if (!cancelProc) cancelProc = GetNullCancelProc(&cancelData);
  // Tags that are to go at once are not brought.
  if (removeStructure) insertFlags |= PDInsertNoStructure;
  InsertRepairingEncodings(target, source, insertAfter, before, monitor, monitorData, [&] {
    PDDocInsertPageListWithBadStructRecovery(target, insertAfter, source, pages, numPages, insertFlags, monitor,
                                             monitorData, cancelProc, cancelData);
  });

  // Each new page says which page of the source it was.
  const ASInt32 firstNew = FirstInsertedPage(insertAfter, before);
  DURING
    StampPages(target, firstNew, PDDocGetNumPages(target) - before, monitor, monitorData, cancelProc, cancelData, info,
               [&](ASInt32 n) { return pages[n - firstNew] - n; }, 0, 0);
  HANDLER
    Alert("Internal error occurred in StampPageRange");
    RERAISE();
  END_HANDLER

  FinishStampedInsert(target, source, before, removeStructure);
}

/*
 * Implements the engine's shared helpers: alerts and text built from message keys, opening a
 * document in a titled window, copying pages with status-box progress and cancel, and freeing the
 * memory that placed page copies hold. Both copy functions go through CopyWithStatus, which turns
 * a host cancel error into a false result. ReleasePlacedCopies removes chosen keys from each page
 * and hands their values to ReleaseDirectHandles. That function walks dictionaries and arrays
 * depth first and destroys their direct handles from the inside out.
 */
#include "engine/EnginePrivate.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "engine/EnginePrefs.h"
#include "engine/InsertPages.h"
#include "kctl/DocWindow.h"
#include "foundation/AVUTF8.h"
#include "foundation/Alerts.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "kctl/StatusBox.h"
#include "pdftools/PageBoxes.h"
#include "pdftools/PageStamp.h"
#include "pdftools/StructRecovery.h"

namespace engine_detail {

void FormatMsg(char* out, size_t size, const char* key, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  VFormatMessageTextUTF8(out, size, Msg(key), nullptr, key, signature, args);
  va_end(args);
}

void ErrorKey(const char* key) { ErrMessageUTF8(Msg(key)); }

void ReportTooManyPages(ASInt64 count) {
  char text[400];
  // The count is clamped to the largest 32-bit value so that it survives the cast to long where
  // long has 32 bits: 3,000,000,000 pages shows as 2147483647.
  FormatMsg(text, sizeof text, "imputil1.err.toomanypages", "ll", (long)std::min<ASInt64>(count, 0x7FFFFFFF),
            (long)kInsertMaxPages);
  ErrMessageUTF8(text);
}

bool ConfirmKey(const char* key) { return ConfirmMessageUTF8(Msg(key), 1) != 0; }

AVDoc OpenTitledWindow(PDDoc doc, const char* key, ASInt32 number) {
  char title[300];
  FormatMsg(title, sizeof title, key, "d", (int)number);
  AVDoc view = AVDocOpenFromPDDocUTF8(doc, title);
  // The view is turned to the first page only when the window opened; a null view is returned as
  // it is.
  if (view) AVPageViewGoTo(AVDocGetPageView(view), 0);
  return view;
}

void SayCopyUntagged(PDDoc source) {
  // Nothing is said unless the preference drops tags, a source is given and it has structure to
  // lose.
  if (!gRemoveStructureInNewDoc || !source || !DocHasStructure(source)) return;
  const AVDoc view = AVDocShowingPDDoc(source);
  std::string name;
  if (view) {
    ASText title = ASTextNew();
    AVWindowGetTitle(AVDocGetAVWindow(view), title);
    name = ASTextGetUTF8(title);
    ASTextDestroy(title);
  }
  char text[1200];
  // A source shown in no window, or with an empty title, is named by a generic message instead.
  FormatMsg(text, sizeof text, "engine.note.untaggedcopy", "s", name.empty() ? Msg("engine.untaggedcopy.thedoc") : name.c_str());
  NoteMessageUTF8(text);
}

namespace {

// Runs copy (count pages after target's last) with the status box's
// progress and cancel; true when every page came and nobody cancelled.
template <typename Copy>
bool CopyWithStatus(PDDoc target, ASInt32 count, Copy copy) {
  // The count before copying fixes both where the pages go and the check afterwards: with 5 pages
  // in target and count 3, the pages go after index 4 and success needs 8 pages.
  const ASInt32 before = PDDocGetNumPages(target);
  void* monitorData = nullptr;
  ProgressMonitor monitor = StatusBoxGetProgressMonitor(&monitorData, 0);
  void* cancelData = nullptr;
  CancelProc cancel = StatusBoxGetCancelProc(&cancelData);
  bool cancelled = false;
  if (count > 0) {
    DURING
      copy(before == 0 ? PDBeforeFirstPage : before - 1, monitor, monitorData, cancel, cancelData);
    HANDLER
      if (ERRORCODE != genErrCancelled) RERAISE();
      cancelled = true;
    END_HANDLER
  }
  // A copy that ends short without a cancel also answers false; with count 0 nothing runs and the
  // answer is true.
  return !cancelled && PDDocGetNumPages(target) == before + count;
}

}  // namespace

bool CopyAllPagesStamped(PDDoc target, PDDoc source, ASBool removeStructure, bool navigation, bool annotations) {
  ASUns16 flags = PDInsertAll;
  if (!navigation) flags |= PDInsertNoNavigation;
  if (!annotations) flags |= PDInsertNoAnnotations;
  const ASInt32 count = PDDocGetNumPages(source);
  return CopyWithStatus(target, count, [&](ASInt32 after, ProgressMonitor monitor, void* monitorData,
                                            CancelProc cancel, void* cancelData) {
    PDDocInsertAndStampPages(target, after, source, 0, count, flags, monitor, monitorData, cancel, cancelData, nullptr,
                             0, 0, removeStructure);
  });
}

bool CopyPageListStamped(PDDoc target, PDDoc source, const std::vector<ASInt32>& pages, ASBool removeStructure,
                         bool navigation, bool annotations) {
  ASUns16 flags = PDInsertAll;
  if (!navigation) flags |= PDInsertNoNavigation;
  if (!annotations) flags |= PDInsertNoAnnotations;
  return CopyWithStatus(
      target, (ASInt32)pages.size(),
      [&](ASInt32 after, ProgressMonitor monitor, void* monitorData, CancelProc cancel, void* cancelData) {
        PDDocInsertAndStampPageList(target, after, source, pages.data(), (ASInt32)pages.size(), flags, monitor,
                                    monitorData, cancel, cancelData, removeStructure);
      });
}

namespace {

ASBool CollectValue(CosObj, CosObj value, void* clientData) {
  // Keeps each value and ignores its key; answering true lets the enumeration visit every entry.
  static_cast<std::vector<CosObj>*>(clientData)->push_back(value);
  return true;
}

}  // namespace

void ReleaseDirectHandles(CosObj value) {
  // Indirect objects are left alone, and so is everything beneath them.
  if (CosObjIsIndirect(value)) return;
  switch (CosObjGetType(value)) {
    case CosDict: {
      std::vector<CosObj> items;
      static const CosObjEnumProc collect = ASCallbackCreateProto(CosObjEnumProc, CollectValue);
      // The values are gathered first and released only after the enumeration has finished.
      CosObjEnum(value, collect, &items);
      for (CosObj item : items) ReleaseDirectHandles(item);
      break;
    }
    case CosArray:
      for (ASInt32 i = 0, n = CosArrayLength(value); i < n; ++i) ReleaseDirectHandles(CosArrayGet(value, i));
      break;
    case CosString:
    case CosReal:
      break;
    default:
      return;  // held in the handle itself
  }
  // Containers are destroyed after their contents; strings and reals are destroyed directly.
  CosObjDestroy(value);
}


void ReleasePlacedCopies(PDDoc target, ASInt32 first, ASInt32 last) {
  static const ASAtom keys[] = {ASAtomFromString("Resources"), ASAtomFromString("Contents"),
                                ASAtomFromString("KRVL_pageid"), ASAtomFromString("Thumb"),
                                ASAtomFromString("PieceInfo")};
  // The range is inclusive, and each page is released by PageHolder at the end of its pass.
  for (ASInt32 i = first; i <= last; ++i) {
    PageHolder page(target, i);
    CosObj dict = PDPageGetCosObj(page.get());
    // The content streams, freed once the page lets go of them, unless
    // another page or a resource still shows them.
    std::vector<CosObj> streams;
    // The stream list is taken before Contents is removed below, since after that the page no
    // longer leads to them.
    const CosObj contents = CosDictGet(dict, keys[1]);
    if (CosObjGetType(contents) == CosArray) {
      for (ASInt32 k = 0, n = CosArrayLength(contents); k < n; ++k) streams.push_back(CosArrayGet(contents, k));
    } else {
      streams.push_back(contents);
    }
    for (ASAtom key : keys) {
      if (!CosDictKnown(dict, key)) continue;
      ReleaseDirectHandles(CosDictGet(dict, key));
      CosDictRemove(dict, key);
    }
    // Only indirect stream objects are handed to PDDocFreeUnusedCopy.
    for (CosObj stream : streams)
      if (CosObjIsIndirect(stream) && CosObjGetType(stream) == CosStream) PDDocFreeUnusedCopy(target, stream);
    // What stays in the page is read no more through the handles placing took.
    std::vector<CosObj> rest;
    static const CosObjEnumProc collect = ASCallbackCreateProto(CosObjEnumProc, CollectValue);
    CosObjEnum(dict, collect, &rest);
    for (CosObj value : rest) ReleaseDirectHandles(value);
  }
}

ASFixedPoint VisibleSize(PDDoc doc, ASInt32 page) {
  ASFixedPoint size{0, 0};
  GetTranslatedPageSizeByPageNum(doc, page, &size, kSizeVisible);
  return size;
}

ASErrorCode ShouldNotOccurError() {
  // The code is registered on the first call and kept in the static, so every caller compares
  // against the same code.
  static ASErrorCode code = 0;
  if (!code) code = ASRegisterErrorString(ErrSeverityError, "Should not occur");
  return code;
}

}  // namespace engine_detail

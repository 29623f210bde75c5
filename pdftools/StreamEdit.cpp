/*
 * Runs a caller's callback over each content statement of a page, or of a form XObject stream, and
 * can rebuild that content from what the callback returns. The callback's output is gathered in a
 * pending buffer and flushed to a segment of a temporary file. PageStreamEdit resets the per-edit
 * state, opens the segment, drives StmEdit2HandleStream, and closes the segment whether the edit
 * succeeds or fails. Only when some callback reported a change does the segment become a new
 * stream, which replaces the page's Contents or the form. A read-only info has no temporary file,
 * and a change during a read-only edit raises. StreamEdit wraps all this for callbacks that take
 * no verb.
 */
#include "pdftools/StreamEdit.h"

#include <cstring>
#include <utility>

#include "foundation/ContentsStreamer.h"
#include "host/AS.h"
#include "pdftools/CosCopy.h"
#include "pdftools/KCosStream.h"
#include "pdftools/PDFAtoms.h"
#include "pdftools/PageInherit.h"

namespace {

// Registered lazily; 0 means not registered yet.
ASErrorCode gReadOnlyError = 0;
// Created on the first form edit and reused afterwards.
CosObjEnumProc gCopyStreamKeysProc = nullptr;

// The statement buffer callers start with; it only grows for longer statements.
constexpr ASInt32 kStatementBuffer = 60000;
// Statements are gathered up to this many bytes before one write to the
// temporary file: most statements are a few bytes long.
constexpr ASInt32 kPendingSize = 65536;

// Each entry point calls this, so the read-only error exists before anything can raise it.
void RegisterErrors() {
  if (!gReadOnlyError)
    gReadOnlyError = ASRegisterErrorString(4, "Internal error - attempt to edit read-only stream");
}

void FlushPending(SPageStreamEditInfo* info) {
  if (info->pendingUsed > 0) {
    ASStmWrite(info->pending, 1, (ASSize_t)info->pendingUsed, TempStreamGetStm(info->tempFile));
    info->pendingUsed = 0;
  }
}

// Keeps the output in order: a chunk that does not fit in the rest of the buffer flushes what is
// pending first. With pendingUsed 65000 and count 1000, 1000 > 536, so the buffer is flushed and
// the chunk is copied to its start. A chunk of 65536 bytes or more bypasses the buffer and is
// written directly after the flush.
void WriteOut(SPageStreamEditInfo* info, const char* data, ASInt32 count) {
  if (count <= 0) return;
  if (count > kPendingSize - info->pendingUsed) FlushPending(info);
  if (count >= kPendingSize) {
    ASStmWrite(data, 1, (ASSize_t)count, TempStreamGetStm(info->tempFile));
    return;
  }
  std::memcpy(info->pending + info->pendingUsed, data, (size_t)count);
  info->pendingUsed += count;
}

// Ends the temporary file's segment after a failure; a second failure
// there must not hide the first.
void EndSegmentQuietly(SPageStreamEditInfo* info) {
  // The segment is being abandoned, so bytes that were never flushed are dropped.
  info->pendingUsed = 0;
  DURING
    EndTempStream(info->tempFile);
  HANDLER
  END_HANDLER
}

bool IsOperator(const char* op, const char* word) { return op && std::strcmp(op, word) == 0; }

}  // namespace

ASErrorCode StreamEditReadOnlyError() {
  RegisterErrors();
  return gReadOnlyError;
}

// Zeroing matters: a read-only info keeps a null tempFile, and a null tempFile is how the
// statement loop recognises read-only mode.
SPageStreamEditInfo* NewPageStreamEditInfo(ASBool readOnly) {
  RegisterErrors();
  auto* info = static_cast<SPageStreamEditInfo*>(ASmallocWithException(sizeof(SPageStreamEditInfo)));
  std::memset(info, 0, sizeof *info);
  if (readOnly) return info;
  DURING
    info->pending = static_cast<char*>(ASmallocWithException(kPendingSize));
    info->tempFile = NewTempFile();
  HANDLER
    ASfree(info->pending);
    ASfree(info);
    RERAISE();
  END_HANDLER
  return info;
}

void DestroyPageStreamEditInfo(SPageStreamEditInfo* info) {
  if (!info) return;
  DestroyNextPDFStatementInfo(info->reader);
  SGenFileInfo* temp = info->tempFile;
  ASfree(info->pending);
  ASfree(info);
  if (temp) DestroyTempFile(temp);
}

void StmEdit2HandleStream(SPageStreamEditInfo* info, ASStm stm, CosObj resources) {
  SNextPDFStatement* reader = info->reader;
  // The temporary file's absence is the only read-only flag.
  const bool readOnly = info->tempFile == nullptr;
  char* buffer = nullptr;
  ASInt32 size = kStatementBuffer;
  DURING
    OpenStmForNextPDFStatement(reader, resources, stm);
    // The reader may grow the buffer and update size through the pointers passed to it, so the
    // freed buffer is always the current one.
    buffer = static_cast<char*>(ASmallocWithException((ASSize_t)size));
    for (;;) {
      ASInt32 length = 0;
      char* op = nullptr;
      // The loop ends when the reader returns nonzero or when it yields no operator.
      if (NextPDFStatementExt(&buffer, &size, &length, &op, reader, info->insideInlineImage) != 0 || !op) break;
      if (!readOnly) {
        // A callback may drop or rewrite what follows an image, and other
        // readers end an image as they do: one whose end is not certain is
        // written again, or left out where its dictionary does not read.
        char* end = buffer + length;
        // A statement that cannot be settled is neither passed to the callback nor written. The
        // warning is given once per edit, because PageStreamEdit clears imageLeftOut.
        if (!SettleInlineImageInStatementExt(&buffer, &size, &end, &op, reader)) {
          if (!info->imageLeftOut) WarnInlineImageLeftOut(info->page);
          info->imageLeftOut = 1;
          continue;
        }
        length = (ASInt32)(end - buffer);
      }
      // ID opens an inline image and EI closes it; the flag is handed to the reader on its next
      // call.
      if (info->insideInlineImage) {
        if (IsOperator(op, "EI")) info->insideInlineImage = 0;
      } else if (IsOperator(op, "ID")) {
        info->insideInlineImage = 1;
      }
      // A negative length writes that text and calls the callback again for the same statement; a
      // length of zero or more writes that many bytes and moves on.
      for (;;) {
        ASBool changed = info->callback(info->callbackData, info->page, buffer, &length, size, op, ClassifyPDFVerb(op));
        if (changed) {
          if (readOnly) ASRaise(StreamEditReadOnlyError());
          info->edited = 1;
        }
        if (readOnly) break;
        // A length beyond the buffer is a callback's fault: never read past it.
        if (length > size || length < -size) ASRaise(genErrBadParm);
        if (length >= 0) {
          WriteOut(info, buffer, length);
          break;
        }
        WriteOut(info, buffer, -length);
      }
    }
  HANDLER
    ASfree(buffer);
    CloseNextPDFStatementInfo(reader);
    RERAISE();
  END_HANDLER
  ASfree(buffer);
  CloseNextPDFStatementInfo(reader);
}

// Skips the keys that describe the old data's encoding or length. It returns 1 on every path, so
// the enumeration always continues.
ASBool EnumCopyStreamKeys(CosObj key, CosObj value, void* clientData) {
  ASAtom k = CosNameValue(key);
  if (k == atom[K_Length] || k == atom[K_Filter] || k == atom[K_DecodeParms] || k == atom[K_F] ||
      k == atom[K_FFilter] || k == atom[K_FDecodeParms] || k == ASAtomFromString("XUID") ||
      k == ASAtomFromString("DL"))
    return 1;
  CosDictPut(*static_cast<CosObj*>(clientData), k, CopyObjIfDirect(value));
  return 1;
}

ASBool PageStreamEdit(SPageStreamEditInfo* info, PDPage page, CosObj* form, PageStreamEditCallback callback,
                      void* callbackData) {
  RegisterErrors();
  InitGlobalAtomTable();
  if (!info || !callback) ASRaise(genErrBadParm);
  info->page = page;
  info->imageLeftOut = 0;
  info->callback = callback;
  info->callbackData = callbackData;
  info->edited = 0;
  info->pendingUsed = 0;
  // A reader left over from an earlier call on the same info is destroyed before a fresh one is
  // made.
  DestroyNextPDFStatementInfo(std::exchange(info->reader, nullptr));
  info->reader = CreateNextPDFStatementInfo();
  // Each call starts a new segment, so one info can serve several edits.
  if (info->tempFile) StartTempStream(info->tempFile);

  SContentsStreamerInfo* streamer = nullptr;
  DURING
    if (page) {
      CosObj contents = CosDictGet(PDPageGetCosObj(page), atom[K_Contents]);
      CosObj resources = PDPageGetCosResources(page);
      info->insideInlineImage = 0;
      streamer = NewContentsStreamer();
      StmEdit2HandleStream(info, ContentsStreamerMakeStm(streamer, contents), resources);
    } else if (form && CosObjGetType(*form) == CosStream) {
      info->insideInlineImage = 0;
      CosObj resources = CosDictGet(*form, atom[K_Resources]);
      StmEdit2HandleStream(info, CosStreamOpenStm(*form, cosOpenFiltered), resources);
    }
  // On failure nothing is replaced: edited is cleared, the segment is closed without masking the
  // error, and the error is raised again.
  HANDLER
    DestroyContentsStreamer(streamer);
    DestroyNextPDFStatementInfo(std::exchange(info->reader, nullptr));
    if (info->tempFile) EndSegmentQuietly(info);
    info->edited = 0;
    RERAISE();
  END_HANDLER
  DestroyContentsStreamer(streamer);
  DestroyNextPDFStatementInfo(std::exchange(info->reader, nullptr));
  if (info->tempFile) {
    // The flush must come before the segment ends, or the buffered tail would be lost.
    FlushPending(info);
    EndTempStream(info->tempFile);
  }
  // When nothing was edited, the page or form is left untouched and the segment's content goes
  // unused.
  if (!info->edited) return 0;

  if (page) {
    CosDoc cosDoc = PDDocGetCosDoc(PDPageGetDoc(page));
    CosObj stream = KCosNewStreamFromSegment(info->tempFile, cosDoc, 0, CosNewNull());
    CosObj array = CosNewArray(cosDoc, 0, 1);
    CosArrayPut(array, 0, stream);
    KPDPageReplaceCosContents(page, array, 1);
  } else if (form && CosObjGetType(*form) == CosStream) {
    if (!gCopyStreamKeysProc) gCopyStreamKeysProc = ASCallbackCreateProto(CosObjEnumProc, EnumCopyStreamKeys);
    CosObj stream = KCosNewStreamFromSegment(info->tempFile, CosObjGetDoc(*form), 0, CosNewNull());
    // The old dictionary's remaining keys are copied into the new stream, which is passed as the
    // client data.
    CosObjEnum(CosStreamDict(*form), gCopyStreamKeysProc, &stream);
    *form = stream;
  }
  return 1;
}

// ---- the edit whose callback gets no operator code ------------------------------

namespace {

// Drops the verb and forwards everything else to the callback stored in SStreamEditInfo.
ASBool StreamEditAdapter(void* data, PDPage page, char* buffer, ASInt32* length, ASInt32 capacity, char* op,
                         EPDFVerb) {
  auto* info = static_cast<SStreamEditInfo*>(data);
  return info->callback(info->callbackData, page, buffer, length, capacity, op);
}

}  // namespace

SStreamEditInfo* NewStreamEditInfo(ASBool readOnly) {
  auto* info = static_cast<SStreamEditInfo*>(ASmallocWithException(sizeof(SStreamEditInfo)));
  std::memset(info, 0, sizeof *info);
  DURING
    info->edit = NewPageStreamEditInfo(readOnly);
  HANDLER
    ASfree(info);
    RERAISE();
  END_HANDLER
  return info;
}

ASBool StreamEdit(SStreamEditInfo* info, PDPage page, StreamEditCallback callback, void* callbackData) {
  if (!info || !callback) ASRaise(genErrBadParm);
  // Without a page there is nothing to edit, because this wrapper never passes a form.
  if (!page) return 0;
  info->callback = callback;
  info->callbackData = callbackData;
  // The wrapper itself is the callback data, which lets the adapter find the caller's callback.
  return PageStreamEdit(info->edit, page, nullptr, StreamEditAdapter, info);
}

void DestroyStreamEditInfo(SStreamEditInfo* info) {
  if (!info) return;
  DestroyPageStreamEditInfo(info->edit);
  ASfree(info);
}

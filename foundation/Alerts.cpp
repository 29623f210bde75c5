/*
 * Routes the plug-in's messages through one global routing state. Route reads the mode and either
 * drops the text, writes it to standard error, shows the host's note alert, hands it to the
 * installed filter with its destination, or shows it in the framework's alert dialog.
 * Platform-encoded text is converted to UTF-8 before it is routed. SetAlertDialog installs the
 * dialog and switches to mode 4. The list filter appends entries to a cabinet. Save and restore
 * copy the whole state, so a caller can swap the routing for a while and put it back.
 */
#include "foundation/Alerts.h"

#include <cstdio>
#include <cstring>

#include "foundation/KCab.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageTable.h"
#include "foundation/Scratch.h"
#include "foundation/TextConv.h"
#include "foundation/TextCut.h"
#include "host/AVAlert.h"

// Starts in host-alert mode with no filter and no destination.
SAutoMessageState gAutoMessageMode = {kAutoMessageModeHostAlert, nullptr, nullptr};
char* gKCtlAlertTitle = nullptr;

namespace {

// The alert of mode 4, which the dialog framework installs (kctl/KCtlAlert.h);
// until then such messages go to the host's note alert.
AlertDialogProc gAlertDialogProc = nullptr;

// Texts up to this size are converted in NativeText's stack buffer.
constexpr size_t kStackText = 1000;
// Size of the buffers that build exception and host-error texts, including the NUL.
constexpr size_t kExceptionText = 300;

// Zero until the prompt error is first registered, so the string is registered once.
ASErrorCode gPromptError = 0;

// A UTF-8 text in the platform encoding, "?" for what does not convert; on
// the stack when it fits.
class NativeText {
 public:
  // The first byte is cleared so the text is empty if the conversion writes nothing.
  explicit NativeText(const char* utf8) : buffer_(NeededFor(utf8)) {
    buffer_.data()[0] = 0;
    UTF8ToPlatformNativeTerm(utf8, buffer_.data(), (ASInt32)buffer_.size(), '?');
  }
  const char* get() { return buffer_.data(); }

 private:
  static size_t NeededFor(const char* utf8) {
    ASInt32 need = UTF8ToPlatformNativeBytesNeededTerm(utf8);
    // At least one byte, so there is always room for the terminating NUL.
    return need < 1 ? 1 : (size_t)need;
  }
  KScratch<kStackText> buffer_;
};

void ShowAlertDialog(const char* title, const char* text) {
  // Without an installed dialog the title is dropped and the text goes to the host's note alert.
  if (gAlertDialogProc) {
    gAlertDialogProc(title, text);
    return;
  }
  NativeText native(text);
  AVAlertNote(native.get());
}

void Route(const char* text, ASInt32 type) {
  if (!text) text = "";
  switch (gAutoMessageMode.mode) {
    case kAutoMessageModeSilent:
    case kAutoMessageModeSilent2:
      return;
    case kAutoMessageModeStderr:
      std::fprintf(stderr, "%s\n", text);
      return;
    case kAutoMessageModeHostAlert: {
      NativeText native(text);
      AVAlertNote(native.get());
      return;
    }
    case kAutoMessageModeFilter:
    case kAutoMessageModeFilterNoPrompts:
      // A filter mode with no filter installed shows an error dialog instead of losing the message
      // silently.
      if (gAutoMessageMode.filter)
        gAutoMessageMode.filter(text, type, gAutoMessageMode.destination);
      else
        ShowAlertDialog("Error", "Message filtering not active");
      return;
    default:  // 4 and anything unknown: the framework's alert
      ShowAlertDialog(gKCtlAlertTitle, text);
      return;
  }
}

void RoutePlatform(const char* text, ASInt32 type) {
  if (!text) text = "";
  ASInt32 need = PlatformNativeToUTF8BytesNeededTerm(text);
  if (need < 1) need = 1;
  // ASmallocWithException raises instead of returning null, so no check is needed. The handler
  // frees the buffer if Route raises, then re-raises.
  char* utf8 = (char*)ASmallocWithException((size_t)need);
  utf8[0] = 0;
  PlatformNativeToUTF8Term(text, utf8, need, '?');
  DURING
    Route(utf8, type);
  HANDLER
    ASfree(utf8);
    RERAISE();
  END_HANDLER
  ASfree(utf8);
}

// Appends as much of text as fits in a buffer of kExceptionText bytes,
// never cutting a UTF-8 character in two.
void AppendBounded(char* buffer, const char* text) {
  // The buffer must already hold a NUL-terminated string. For example, with 290 bytes used, at
  // most 9 more bytes and a NUL fit.
  size_t used = std::strlen(buffer);
  CopyCutUTF8(buffer + used, kExceptionText - used, text);
}

}  // namespace

void GeneralMessageUTF8(const char* text, ASInt32 type) { Route(text, type); }
void ErrMessageUTF8(const char* text) { Route(text, kAutoMessageError); }
void WarnMessageUTF8(const char* text) { Route(text, kAutoMessageWarning); }
void NoteMessageUTF8(const char* text) { Route(text, kAutoMessageNote); }
ASBool NoteMessageShown() {
  switch (gAutoMessageMode.mode) {
    case kAutoMessageModeSilent:
    case kAutoMessageModeSilent2:
      return 0;
    case kAutoMessageModeStderr:
      return 1;
    case kAutoMessageModeFilter:
    case kAutoMessageModeFilterNoPrompts:
      // A list is read afterwards; other filters end at the host's alert.
      if (gAutoMessageMode.filter == AutoMessageKCabListDestFilter) return 1;
      return AVAlertNoteShown();
    case kAutoMessageModeHostAlert:
      return AVAlertNoteShown();
    default:
      // In mode 4 an installed dialog always shows the note. Without one the note falls to the
      // host's alert.
      return gAlertDialogProc ? 1 : AVAlertNoteShown();
  }
}

void ErrMessagePlatform(const char* text) { RoutePlatform(text, kAutoMessageError); }
void GeneralMessagePlatform(const char* text, ASInt32 type) { RoutePlatform(text, type); }

ASErrorCode AutoMessagePromptErrorCode() {
  if (!gPromptError)
    gPromptError = ASRegisterErrorString(ErrSeverityError,
                                         "Internal error, unexpected request for a prompt during automation");
  return gPromptError;
}

ASBool ConfirmMessageUTF8(const char* question, ASInt32 defaultAnswer) {
  if (!question) question = "";
  // Without prompts, the question is still routed as a confirm message, so a list records it. A
  // default of 1 answers yes, 2 answers no, and any other value raises the prompt error. All other
  // modes ask through the host's confirm alert.
  if (gAutoMessageMode.mode == kAutoMessageModeFilterNoPrompts) {
    Route(question, kAutoMessageConfirm);
    if (defaultAnswer == 1) return 1;
    if (defaultAnswer == 2) return 0;
    ASRaise(AutoMessagePromptErrorCode());
  }
  NativeText native(question);
  return AVAlertConfirm(native.get()) ? 1 : 0;
}

void HostErrorTextUTF8(ASErrorCode code, char* out, ASInt32 size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  char hostText[kExceptionText];
  // A positive length means the host has text for the code. It is converted from native to UTF-8
  // and then cut to size. Otherwise code 2 gives "Exception 0x00000002".
  if (ASGetErrorString(code, hostText, (ASInt32)sizeof hostText) > 0) {
    char utf8[kExceptionText];
    utf8[0] = 0;
    PlatformNativeToUTF8Term(hostText, utf8, (ASInt32)sizeof utf8, '?');
    CopyCutUTF8(out, (size_t)size, utf8);
  } else {
    std::snprintf(out, (size_t)size, "Exception 0x%08x", (unsigned)code);
  }
}

void AutoExceptionMessageUTF8(const char* context, ASErrorCode code) {
  // The text is built as failed1, then context, then failed2, then the host's text. Each part is
  // bounded, so the whole fits in 299 bytes and a NUL.
  char text[kExceptionText] = "";
  AppendBounded(text, GetMessageFromTableByKey(gSystemMessageTable, "common.task.failed1"));
  AppendBounded(text, context ? context : "?");
  AppendBounded(text, GetMessageFromTableByKey(gSystemMessageTable, "common.task.failed2"));
  char hostText[kExceptionText];
  HostErrorTextUTF8(code, hostText, (ASInt32)sizeof hostText);
  AppendBounded(text, hostText);
  Route(text, kAutoMessageError);
}

void SetAlertDialog(AlertDialogProc proc, const char* title) {
  // The copy is made before the old title is freed, so passing gKCtlAlertTitle itself works. If
  // the allocation raises, the old title is kept.
  char* copy = nullptr;
  if (title) {
    size_t n = std::strlen(title);
    copy = (char*)ASmallocWithException(n + 1);
    std::memcpy(copy, title, n + 1);
  }
  ASfree(gKCtlAlertTitle);
  gKCtlAlertTitle = copy;
  gAlertDialogProc = proc;
  gAutoMessageMode.mode = kAutoMessageModeKCtl;
}

void AutoMessageKCabListDestFilter(const char* textUTF8, ASInt32 type, void* list) {
  if (!list) return;
  SKCab* entry = KCabNewInner();
  // If putting a field raises, the unfinished entry is destroyed. Only a complete entry goes into
  // the list, under the empty key.
  DURING
    KCabPutInt(entry, "T", type);
    KCabPutStringCopy(entry, "S", textUTF8);
  HANDLER
    KCabDestroy(entry);
    RERAISE();
  END_HANDLER
  KCabPutCab((SKCab*)list, "", entry);
}

void AutoMessageSetKCabListDest(SKCab* list, ASBool noPrompts) {
  gAutoMessageMode.filter = AutoMessageKCabListDestFilter;
  gAutoMessageMode.destination = list;
  gAutoMessageMode.mode = noPrompts ? kAutoMessageModeFilterNoPrompts : kAutoMessageModeFilter;
}

SKCab* AutoMessageGetKCabListDest(ASBool* noPrompts) {
  // Returns a list only while a filter mode is set with the list filter installed. Otherwise it
  // returns null, and noPrompts reads false.
  bool listing = (gAutoMessageMode.mode == kAutoMessageModeFilter ||
                  gAutoMessageMode.mode == kAutoMessageModeFilterNoPrompts) &&
                 gAutoMessageMode.filter == AutoMessageKCabListDestFilter;
  if (noPrompts) *noPrompts = listing && gAutoMessageMode.mode == kAutoMessageModeFilterNoPrompts;
  return listing ? (SKCab*)gAutoMessageMode.destination : nullptr;
}

void SaveAutoMessageState(SAutoMessageState* state) {
  if (state) *state = gAutoMessageMode;
}

void RestoreAutoMessageState(const SAutoMessageState* state) {
  // A null state is ignored. Otherwise the mode, the filter and the destination are all replaced
  // together.
  if (state) gAutoMessageMode = *state;
}

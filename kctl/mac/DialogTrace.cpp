// Dialog trace records and the master procedure.
#include "kctl/mac/DialogTrace.h"

#include <cstdio>
#include <cstring>

#include "foundation/Alerts.h"
#include "foundation/MFUtil.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"

// One keyed block of a trace's data; its bytes start kDataOffset past the header, and size is the
// byte count asked for, clamped to at least 0.
struct SDialogTraceData {
  ASInt32 key;
  ASInt32 size;
  SDialogTraceData* next;
};

// Filters are pushed at the head, so the one added last runs first in MacDialogMasterProc.
struct SDialogTraceFilter {
  MacDialogProc proc;
  SDialogTraceFilter* next;
};

namespace {

// Head of the live traces, newest first, linked both ways through older and newer; a trace counts
// as live only while it is on this list.
SDialogTrace* gNewest = nullptr;

// Data follows its header, aligned for any type.
constexpr size_t kDataOffset = (sizeof(SDialogTraceData) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

void* DataOf(SDialogTraceData* block) { return reinterpret_cast<char*>(block) + kDataOffset; }

// A linear walk, so a freed or foreign pointer is turned away before any field of it is read.
bool IsLiveTrace(SDialogTrace* trace) {
  for (SDialogTrace* t = gNewest; t; t = t->older)
    if (t == trace) return true;
  return false;
}

// A live record whose dialog is gone (or never came).
bool Orphaned(SDialogTrace* trace) {
  return IsLiveTrace(trace) && !(trace->dialog && MacDialogInfoIsLive(trace->dialog));
}

}  // namespace

void MacReportDialogFailure(ASErrorCode code) {
  char hostText[256];
  ASGetErrorString(code, hostText, sizeof hostText);
  // The message text is not ours to trust as a format: it is checked
  // against the one text argument first.
  char text[512];
  FormatMessageByKeyUTF8(nullptr, "kctl.dialog.filterfailed", "A dialog could not finish handling an event: %s", text,
                         sizeof text, "s", hostText);
  ErrMessageUTF8(text);
}

SDialogTrace* NewDialogTrace() {
  auto* t = static_cast<SDialogTrace*>(ASmallocWithException(sizeof(SDialogTrace)));
  std::memset(t, 0, sizeof *t);
  t->older = gNewest;
  if (gNewest) gNewest->newer = t;
  gNewest = t;
  return t;
}

// Freeing a trace that is not on the list does nothing, so a second destroy of the same pointer is
// harmless.
void DestroyDialogTrace(SDialogTrace* trace) {
  if (!trace || !IsLiveTrace(trace)) return;
  while (SDialogTraceData* d = trace->data) {
    trace->data = d->next;
    ASfree(d);
  }
  while (SDialogTraceFilter* f = trace->filters) {
    trace->filters = f->next;
    ASfree(f);
  }
  if (trace->newer)
    trace->newer->older = trace->older;
  else
    gNewest = trace->older;
  if (trace->older) trace->older->newer = trace->newer;
  // The dialog's back pointer is cleared only when it still names this trace.
  if (trace->dialog && MacDialogInfoIsLive(trace->dialog) && trace->dialog->trace == trace)
    trace->dialog->trace = nullptr;
  ASfree(trace);
}

// Newest first: when two traces name one dialog, the later one is found.
SDialogTrace* FindDialogTrace(SMacDialogInfo* dialog) {
  if (!dialog) return nullptr;
  for (SDialogTrace* t = gNewest; t; t = t->older)
    if (t->dialog == dialog) return t;
  return nullptr;
}

// Every trace naming the dialog loses it, so Orphaned then holds for each one still live.
void DialogTraceForgetDialog(SMacDialogInfo* dialog) {
  if (!dialog) return;
  for (SDialogTrace* t = gNewest; t; t = t->older)
    if (t->dialog == dialog) t->dialog = nullptr;
}

// An existing key returns its block as it stands: size and initial are then ignored. A new block
// of size 0 still gets a header and a unique data address.
void* DialogTraceSetData(SDialogTrace* trace, ASInt32 key, ASInt32 size, const void* initial) {
  if (!trace) return nullptr;
  for (SDialogTraceData* d = trace->data; d; d = d->next)
    if (d->key == key) return DataOf(d);
  if (size < 0) size = 0;
  auto* d = static_cast<SDialogTraceData*>(ASmallocWithException(kDataOffset + (size_t)size));
  d->key = key;
  d->size = size;
  if (initial)
    std::memcpy(DataOf(d), initial, (size_t)size);
  else
    std::memset(DataOf(d), 0, (size_t)size);
  d->next = trace->data;
  trace->data = d;
  return DataOf(d);
}

// size is written only when the key is found.
void* DialogTraceGetData(SDialogTrace* trace, ASInt32 key, ASInt32* size) {
  if (!trace) return nullptr;
  for (SDialogTraceData* d = trace->data; d; d = d->next) {
    if (d->key == key) {
      if (size) *size = d->size;
      return DataOf(d);
    }
  }
  return nullptr;
}

void DialogTraceAddFilter(SDialogTrace* trace, MacDialogProc proc) {
  if (!trace || !proc) return;
  auto* f = static_cast<SDialogTraceFilter*>(ASmallocWithException(sizeof(SDialogTraceFilter)));
  f->proc = proc;
  f->next = trace->filters;
  trace->filters = f;
}

ASInt32 DialogTraceMacRunModalDialogWithFilter(SDialogTrace* trace, MacDialogProc dialogProc, MacDialogProc filter,
                                               void* user, ASBool destroyOnClose) {
  // Without a trace no dialog runs; the result reads as a cancel.
  if (!trace) return kMacCancelId;
  trace->destroyOnClose = destroyOnClose ? 1 : 0;
  trace->user = user;
  DialogTraceAddFilter(trace, filter);
  // The trace travels as the dialog's user data until the create message, where the master
  // procedure puts trace->user back.
  ASInt32 result = RunModalMacDialogWithFilter(dialogProc, MacDialogMasterProc, trace);
  // A dialog that was never made hears no destroy: its record goes here.
  if (destroyOnClose && Orphaned(trace)) DestroyDialogTrace(trace);
  return result;
}

SMacDialogInfo* DialogTraceMacStartModelessDialogWithFilter(SDialogTrace* trace, MacDialogProc dialogProc,
                                                            MacDialogProc filter, void* user, ASBool destroyOnClose) {
  if (!trace) return nullptr;
  trace->destroyOnClose = destroyOnClose ? 1 : 0;
  trace->user = user;
  DialogTraceAddFilter(trace, filter);
  SMacDialogInfo* info = StartModelessMacDialogWithFilter(dialogProc, MacDialogMasterProc, trace);
  // A non-null info means the dialog is running and keeps its trace.
  if (!info && destroyOnClose && Orphaned(trace)) DestroyDialogTrace(trace);
  return info;
}

void DialogTraceRequestInitialfocus(SMacDialogInfo* dialog, ASInt32 id) {
  if (SDialogTrace* t = FindDialogTrace(dialog)) t->initialFocusId = id;
}

ASInt32 MacDialogMasterProc(SMacDialogInfo* dialog, ASUns32 message, ASInt32 wParam, SMacControlHitInfo* hit) {
  SDialogTrace* trace;
  if (message == kMacDlgCreate) {
    trace = dialog ? static_cast<SDialogTrace*>(dialog->userData) : nullptr;
    // Only a record still on the live list is bound, both ways, to the dialog.
    if (!IsLiveTrace(trace)) return 0;
    trace->dialog = dialog;
    dialog->trace = trace;
    dialog->userData = trace->user;
  } else {
    trace = FindDialogTrace(dialog);
  }
  if (!trace) return 0;
  // Init with no filters answers 1; otherwise the answer is 1 when any filter answers nonzero.
  // Every filter is asked even after one answers nonzero.
  ASInt32 result = (message == kMacDlgInit && !trace->filters) ? 1 : 0;
  struct Nesting {
    SDialogTrace* t;
    explicit Nesting(SDialogTrace* trace) : t(trace) { ++t->nesting; }
    ~Nesting() { --t->nesting; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
  };
  {
    // While any call for this trace is under way, nesting is above 0 and the free is left to the
    // outermost call.
    Nesting nesting(trace);
    try {
      for (SDialogTraceFilter* f = trace->filters; f; f = f->next)
        if (f->proc(dialog, message, wParam, hit)) result = 1;
    } catch (const ASException& e) {
      // The failing filter ends this message only; the event loop goes on.
      MacReportDialogFailure(e.code);
    }
  }
  // A filter may close the dialog in a nested call: destroyPending carries the request out to the
  // call where nesting is back at 0.
  if (message == kMacDlgDestroy && trace->destroyOnClose) trace->destroyPending = 1;
  if (trace->destroyPending && trace->nesting == 0) DestroyDialogTrace(trace);
  return result;
}

// The number of traces on the live list.
ASInt32 DialogTraceCount() {
  ASInt32 n = 0;
  for (SDialogTrace* t = gNewest; t; t = t->older) ++n;
  return n;
}

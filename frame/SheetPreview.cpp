#include "frame/SheetPreview.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/SheetWindow.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/RunCab.h"
#include "frame/CmdColl.h"
#include "frame/FramePrivate.h"
#include "frame/CmdList.h"
#include "frame/ProcMan.h"
#include "host/Cos.h"
#include "kctl/StatusBox.h"
#include "platform/PfEvent.h"

using frame_detail::CabHolder;

namespace {

bool Is(SKCab* params, const char* key, const char* word) {
  const ASAtom value = KCabGetAtom(params, key, ASAtomNull);
  return value != ASAtomNull && std::strcmp(ASAtomGetString(value), word) == 0;
}

bool KeyIs(ASAtom key, const char* text) { return std::strcmp(ASAtomGetString(key), text) == 0; }

// Every message of the run lands in a list, never with the user; the routing
// before is put back on every way out.
class MessageCatch {
 public:
  MessageCatch() : list_(KCabNewInner()) {
    SaveAutoMessageState(&saved_);
    AutoMessageSetKCabListDest(list_.get(), 1);
  }
  ~MessageCatch() { RestoreAutoMessageState(&saved_); }
  MessageCatch(const MessageCatch&) = delete;
  MessageCatch& operator=(const MessageCatch&) = delete;

  // Every message with its type, in order.
  std::vector<SSheetPreviewMessage> All() const {
    std::vector<SSheetPreviewMessage> all;
    KCabConstEnum(
        list_.get(),
        [](SKCab* list, const char* key, ASInt32, void* data) -> ASBool {
          SKCab* entry = KCabGetCab(list, key);
          const char* text = entry ? KCabGetString(entry, "S") : nullptr;
          if (text && *text)
            static_cast<std::vector<SSheetPreviewMessage>*>(data)->push_back({KCabGetInt(entry, "T", 0), text});
          return 1;
        },
        &all);
    return all;
  }
  // The texts of the errors (errors true) or of the other messages, a line each.
  std::string Texts(bool errors) const {
    std::string text;
    for (const SSheetPreviewMessage& m : All()) {
      if ((m.type == kAutoMessageError) != errors) continue;
      if (!text.empty()) text += '\n';
      text += m.text;
    }
    return text;
  }

 private:
  SAutoMessageState saved_;
  CabHolder list_;
};

// No status box opens, and no poll looks for a cancel, while a preview is
// made: it is short, and a person typing in a dialog is not to be
// interrupted by a box coming and going.
class StatusBoxOff {
 public:
  StatusBoxOff() : before_(gStatusBoxVisible) { gStatusBoxVisible = 0; }
  ~StatusBoxOff() { gStatusBoxVisible = before_; }
  StatusBoxOff(const StatusBoxOff&) = delete;
  StatusBoxOff& operator=(const StatusBoxOff&) = delete;

 private:
  ASInt16 before_;
};

// A scratch document closed on every way out unless taken.
struct SScratch {
  PDDoc doc = nullptr;
  ~SScratch() {
    if (!doc) return;
    DURING
      PDDocClose(doc);
      HANDLER
    END_HANDLER
  }
  PDDoc Take() { return std::exchange(doc, nullptr); }
};

// The parameters the preview runs with: the command's own, with what would
// open a window turned into what makes the same sheets in the scratch
// document.
SKCab* RunParams(ASAtom key, SKCab* params, PDDoc scratch, ASInt32 currentPage, bool onCopy) {
  SKCab* run = params ? KCabDup(params) : KCabNewInner();
  // Where insertion reads as not set: before the current page.
  if (KeyIs(key, "InsertBlanks") && !KCabKnown(run, "Where")) KCabPutAtom(run, "Where", ASAtomFromString("BeforeCur"));
  KCabPutBool(run, "NewDoc", 0);
  // As the menus and kvhost run it: the page the person is on counts.
  KCabPutBool(run, "Interactive", 1);
  // The scratch document has no view: the page the person's view shows is
  // named instead, where a command would take it from the view.
  const ASInt32 shown = currentPage < 0 ? 0 : currentPage;
  if (currentPage >= 0) KCabPutInt(run, "ViewPage", currentPage);
  if (Is(run, "Source:Range:RangeType", "CurrentPage")) {
    KCabPutAtom(run, "Source:Range:RangeType", ASAtomFromString("SubDoc"));
    KCabPutInt(run, "Source:Range:From", shown + 1);
    KCabPutInt(run, "Source:Range:To", shown + 1);
  }
  if (KeyIs(key, "InsertBlanks") && (Is(run, "Where", "BeforeCur") || Is(run, "Where", "AfterCur"))) {
    const ASInt32 after = Is(run, "Where", "BeforeCur") ? shown : shown + 1;
    if (after == 0) {
      KCabPutAtom(run, "Where", ASAtomFromString("AtStart"));
    } else {
      KCabPutAtom(run, "Where", ASAtomFromString("AfterNum"));
      KCabPutInt(run, "PageNum", after);
    }
  }
  if (KeyIs(key, "SimpleBooklet")) {
    // Backs of their own would go into a second window: they follow the
    // fronts here, as After orders them.
    if (Is(run, "Backs", "Separate")) KCabPutAtom(run, "Backs", ASAtomFromString("After"));
    if (Is(run, "Backs", "SeparateReverse")) KCabPutAtom(run, "Backs", ASAtomFromString("AfterReverse"));
  }
  // Into a new document: on an empty copy, the pages go at its start.
  if (onCopy && KeyIs(key, "InsertBlanks") && Is(run, "Where", "NewDoc"))
    KCabPutAtom(run, "Where", ASAtomFromString("AtStart"));
  SKCab* play = ParamsGetOrCreatePlayControl(run);
  KCabPutStringCopy(play, "Caller", "Krvl:Preview");
  ProcManSetSourcePDDoc(run, scratch);
  return run;
}

// Whether sheet k of total is a front or a back.
ESheetSide SideOf(ASAtom key, SKCab* params, ASInt32 k, ASInt32 total) {
  if (!params) return kSheetSideOnly;
  if (KeyIs(key, "SimpleBooklet")) {
    if (Is(params, "Paginate", "CutStacks") && KCabGetBool(params, "SingleSided", 0)) return kSheetSideOnly;
    const bool apart = Is(params, "Backs", "After") || Is(params, "Backs", "AfterReverse") ||
                       Is(params, "Backs", "Separate") || Is(params, "Backs", "SeparateReverse");
    if (apart) return k < (total + 1) / 2 ? kSheetSideFront : kSheetSideBack;
    return k % 2 == 0 ? kSheetSideFront : kSheetSideBack;
  }
  if (KeyIs(key, "Nup") &&
      (KCabGetBool(params, "EvenMirrorHorizontal", 0) || KCabGetBool(params, "EvenMirrorVertical", 0)))
    return k % 2 == 0 ? kSheetSideFront : kSheetSideBack;
  return kSheetSideOnly;
}

}  // namespace

const char* SheetSideWord(ESheetSide side) {
  switch (side) {
    case kSheetSideFront:
      return "front";
    case kSheetSideBack:
      return "back";
    default:
      return "";
  }
}

namespace {

// The command's road takes a preview's window (its definition says so,
// for these parameters): it runs on the person's document itself, which
// that road only reads, and makes only the sheets asked for.
bool TakesWindow(SKCab* command, SKCab* params) {
  CabHolder none(params ? nullptr : KCabNewInner());
  return ProcManBoolProperty(command, "Control:Props:TakesSheetWindow", params ? params : none.get()) != 0;
}

// Runs the command; false, with the host's error code in *failure when one
// passed out, when it did not run to its end.
bool RunQuietly(SKCab* command, SKCab* run, ASErrorCode* failure) {
  ASBool ran = 0;
  *failure = 0;
  DURING
    ran = CmdMgrRunProcess(command, run, nullptr, nullptr, nullptr);
    HANDLER
    *failure = ERRORCODE;
  END_HANDLER
  return ran && !*failure;
}

// The refusal of a run that did not complete: its errors, else what it said.
std::string RefusalOf(const MessageCatch& messages, ASErrorCode failure) {
  std::string refusal = messages.Texts(true);
  if (refusal.empty() && failure) {
    char text[400];
    HostErrorTextUTF8(failure, text, sizeof text);
    refusal = text;
  }
  if (refusal.empty()) refusal = messages.Texts(false);
  if (refusal.empty()) refusal = Msg("sheetpreview.err.notmade");
  return refusal;
}

// The page sizes the last preview read, for the next: a dialog's previews
// run on one document that does not change while it is up, and at 100,000
// pages reading them is most of a preview's work. The change count tells a
// changed document, or a later one at a closed one's address, from it.
struct SSizesKept {
  PDDoc doc = nullptr;
  ASUns64 changes = 0;
  ASInt32 which = -1;
  ASBool allSame = 0;
  std::vector<ASFixedPoint> sizes;
};

SSizesKept& SizesKept() {
  static SSizesKept kept;
  return kept;
}

// Through the engine's window: only the sheets asked for are made.
void MakeThroughWindow(SSheetPreview* preview, SKCab* command, ASAtom key, SKCab* params, PDDoc source,
                       ASInt32 currentPage, ASInt32 count, const MessageCatch& messages) {
  SSheetWindow window;
  window.first = preview->first;
  window.count = count;
  const ASUns64 changes = CosDocGetChangeCount(PDDocGetCosDoc(source));
  SSizesKept& kept = SizesKept();
  if (kept.doc == source && kept.changes == changes) {
    window.sizesOf = source;
    window.sizesWhich = kept.which;
    window.sizesAllSame = kept.allSame;
    window.sizes = kept.sizes;
  }
  CabHolder run(RunParams(key, params, source, currentPage, false));
  KCabPutBool(run.get(), "NewDoc", 1);
  SSheetWindow* before = SheetWindowSet(&window);
  ASErrorCode failure = 0;
  const bool ran = RunQuietly(command, run.Release(), &failure);
  SheetWindowSet(before);
  if (window.sizesOf == source && CosDocGetChangeCount(PDDocGetCosDoc(source)) == changes)
    kept = {source, changes, window.sizesWhich, window.sizesAllSame, std::move(window.sizes)};
  if (!ran || !window.taken) {
    if (window.sheets) PDDocClose(window.sheets);
    preview->refusal = RefusalOf(messages, failure);
    return;
  }
  preview->total = window.total;
  if (window.made > 0) {
    preview->sheets = window.sheets;
    preview->made = window.made;
  } else if (window.sheets) {
    PDDocClose(window.sheets);
  }
}

// On a copy of the whole document, run as the command runs, keeping the
// sheets asked for.
void MakeOnCopy(SSheetPreview* preview, SKCab* command, ASAtom key, SKCab* params, PDDoc source, ASInt32 currentPage,
                ASInt32 count, const MessageCatch& messages) {
  SScratch scratch;
  scratch.doc = PDDocCreate();
  const bool fromNothing = KeyIs(key, "InsertBlanks") && params && Is(params, "Where", "NewDoc");
  if (source && !fromNothing)
    PDDocInsertPages(scratch.doc, PDBeforeFirstPage, source, 0, PDAllPages, PDInsertAll, nullptr, nullptr, nullptr,
                     nullptr);
  ASErrorCode failure = 0;
  if (!RunQuietly(command, RunParams(key, params, scratch.doc, currentPage, true), &failure)) {
    preview->refusal = RefusalOf(messages, failure);
    return;
  }
  const ASInt32 total = PDDocGetNumPages(scratch.doc);
  preview->total = total;
  if (preview->first >= total || count == 0) return;
  const ASInt32 last = count > total - preview->first ? total - 1 : preview->first + count - 1;
  if (last + 1 < total) PDDocDeletePages(scratch.doc, last + 1, total - 1, nullptr, nullptr);
  if (preview->first > 0) PDDocDeletePages(scratch.doc, 0, preview->first - 1, nullptr, nullptr);
  preview->made = last - preview->first + 1;
  preview->sheets = scratch.Take();
}

// What a preview given up for the person's input keeps: nothing but its place.
void Abandon(SSheetPreview* preview) {
  const ASInt32 first = preview->first;
  if (preview->sheets) {
    DURING
      PDDocClose(preview->sheets);
      HANDLER
    END_HANDLER
  }
  *preview = SSheetPreview{};
  preview->first = first;
  preview->abandoned = true;
}

}  // namespace

SSheetPreview* SheetPreviewMake(ASAtom key, SKCab* params, PDDoc source, ASInt32 currentPage, ASInt32 first,
                                ASInt32 count, bool abandonOnInput) {
  auto preview = std::make_unique<SSheetPreview>();
  preview->first = first < 0 ? 0 : first;
  if (count < 0) count = 0;
  SKCab* command = key == ASAtomNull ? nullptr : CmdCollFindCommand(nullptr, key);
  if (!command) {
    preview->refusal = Msg("sheetpreview.err.nocommand");
    return preview.release();
  }
  if (abandonOnInput && PfInputPending()) {
    Abandon(preview.get());
    return preview.release();
  }
  {
    StatusBoxOff quiet;
    MessageCatch messages;
    std::optional<SStatusBoxCancelOnInput> givesWay;
    if (abandonOnInput) givesWay.emplace();
    if (TakesWindow(command, params) && source)
      MakeThroughWindow(preview.get(), command, key, params, source, currentPage, count, messages);
    else
      MakeOnCopy(preview.get(), command, key, params, source, currentPage, count, messages);
    // Input that came after the last poll changes the values all the same.
    if (givesWay && (givesWay->Cancelled() || PfInputPending())) {
      Abandon(preview.get());
      return preview.release();
    }
    preview->notes = messages.Texts(false);
    preview->messages = messages.All();
  }
  for (ASInt32 k = 0; k < preview->made; ++k)
    preview->sides.push_back(SideOf(key, params, preview->first + k, preview->total));
  return preview.release();
}

void SheetPreviewRelease(SSheetPreview* preview) {
  if (!preview) return;
  if (preview->sheets) {
    DURING
      PDDocClose(preview->sheets);
      HANDLER
    END_HANDLER
  }
  delete preview;
}

// Stock controls bound to the host's open documents: the page scope under the
// process manager's run keys, and the pop-up of document windows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/AVUTF8.h"
#include "foundation/Alerts.h"
#include "foundation/Atom.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "foundation/RunCab.h"
#include "host/AV.h"
#include "host/Notify.h"
#include "kctl/KCtlExport.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlStock.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialogItems.h"

namespace {

// The page count handed to the first-form scope when no document is bound, so its from and to
// fields get a large bound instead of a real count.
constexpr ASInt32 kNoDocPageCount = 999999;
// Titles longer than this many bytes are cut; the buffer in the window walk holds one byte more.
constexpr ASInt32 kWindowTitleBytes = 200;

// ---- Identities of open documents

struct SDocIdentity {
  // A document pointer paired with the number handed out for it; an entry lasts until the document
  // closes or is found no longer open.
  AVDoc doc;
  ASUns32 identity;
};

// A function-local static, so the list is built on first use and shared by every lookup below.
std::vector<SDocIdentity>& Identities() {
  static std::vector<SDocIdentity> known;
  return known;
}

// Identities start at 1 and each new entry takes the next one, so 0 stays free to mean a null
// document.
ASUns32 gNextIdentity = 1;

// The close notification's callback: it drops every entry for the closing document, so a later
// document at the same address gets a fresh identity from KCtlStockDocIdentity.
void ForgetDoc(AVDoc doc, void*) {
  // Returning 0 stops the host's walk as soon as the document is found; 1 asks for the next
  // document.
  auto& known = Identities();
  known.erase(std::remove_if(known.begin(), known.end(), [&](const SDocIdentity& i) { return i.doc == doc; }),
              known.end());
}

// Asks the host rather than the identity list, so it also works for documents that were never
// given an identity.
bool IsOpenDoc(AVDoc doc) {
  struct SFind {
    AVDoc doc;
    bool found;
  } find{doc, false};
  AVAppEnumDocs(
      [](AVDoc d, void* data) -> ASBool {
        auto* f = static_cast<SFind*>(data);
        if (d == f->doc) f->found = true;
        return f->found ? 0 : 1;
      },
      &find);
  return find.found;
}

// A document's identity goes when it closes. The notification is asked for
// again each time (the host counts it once), and identities of documents no
// longer open go as well, in case a close went unheard.
void KeepIdentitiesCurrent() {
  static void* callback = nullptr;
  if (!callback) callback = ASCallbackCreate(nullptr, reinterpret_cast<void*>(ForgetDoc));
  AVAppRegisterNotification(AVDocWillCloseNSEL, nullptr, callback, nullptr);
  auto& known = Identities();
  known.erase(std::remove_if(known.begin(), known.end(), [](const SDocIdentity& i) { return !IsOpenDoc(i.doc); }),
              known.end());
}

// "Doc" gives "DocId"; a null key gives just "Id".
std::string IdentityKey(const char* key) { return std::string(key ? key : "") + "Id"; }

// The init action of the "of" text when no document was bound: with a front document in an
// interactive run it shows, for a 12-page document, "of 12"; otherwise the zeroed buffer leaves
// the text empty.
ASInt32 OfPagesInitialise(SMacDialogInfo* dialog, ASInt32 id, ASInt32, void*) {
  if (!dialog) return kKCtlCallBackGoOn;
  AVDoc front = AVAppGetActiveDoc();
  char text[256] = {0};
  if (front && KCtlStockDialogIsInteractive(dialog))
    FormatMessageByKeyUTF8(nullptr, "common.scope.page.of", "of %d", text, sizeof text, "d",
                           (int)PDDocGetNumPages(AVDocGetPDDoc(front)));
  MacDialogSetItemTextUTF8(dialog, id, text);
  return kKCtlCallBackGoOn;
}

// The list being filled and the counter that gives each item its numeric key; the walk starts it
// at 1.
struct SWindowWalk {
  SKCab* list;
  long counter;
};

// Windows without a document are skipped, and every window returns 1 so the walk goes on to the
// end.
ASBool AVWindowlistCallback(AVWindow win, void* clientData) {
  auto* walk = static_cast<SWindowWalk*>(clientData);
  AVDoc doc = AVWindowGetAVDoc(win);
  if (!doc) return 1;
  char title[kWindowTitleBytes + 1];
  AVWindowGetTitleUTF8(win, title, (ASInt32)sizeof title);
  char number[24];
  std::snprintf(number, sizeof number, "%ld", walk->counter++);
  // Keys follow the host's window order ("1", "2", ...); the list is sorted by title only after
  // the walk.
  SKCab* item = KCtlAddListItemToCab(walk->list, title, Atom(number));
  // The document is stored as a named pointer that the cabinet does not own, so removing the item
  // leaves the document alone.
  KCabPutPointerNamedType(item, "AVDoc", "KAVDoc", doc, nullptr);
  // The identity goes with the pointer so that a later load or export can tell the same document
  // from a new one at the same address.
  KCabPutUns(item, "AVDocId", KCtlStockDocIdentity(doc));
  return 1;
}

}  // namespace

SKCtlElem* KCtlStock_PageScope2(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, AVDoc document,
                                ASInt32 scopeFlags) {
  // Without a document the scope is built for kNoDocPageCount pages; the real count is only shown,
  // through the "of" text, when the dialog starts.
  PDDoc pd = document ? AVDocGetPDDoc(document) : nullptr;
  ASInt32 count = pd ? PDDocGetNumPages(pd) : kNoDocPageCount;
  SKCtlElem* of = nullptr;
  SKCtlElem* group = KCtlStock_PageScope1(dialog, flags, parent, count, 0, 0, scopeFlags, "Source:Range:RangeType",
                                          "Source:Range:From", "Source:Range:To", "Source:Range:EvenOdd", &of);
  if (!pd && of) KCtlSetActionCallback(of, kKCtlTriggerInit, OfPagesInitialise, nullptr);
  return group;
}

ASInt32 KCtlStockFrontDocPageCount(SMacDialogInfo* dialog) {
  AVDoc front = AVAppGetActiveDoc();
  return front && KCtlStockDialogIsInteractive(dialog) ? PDDocGetNumPages(AVDocGetPDDoc(front)) : 0;
}

ASInt32 KCtlStock_PageScope2_GetNumPagesToProcess(SMacDialogInfo* dialog) {
  AVDoc front = AVAppGetActiveDoc();
  if (!front || !KCtlStockDialogIsInteractive(dialog) || !KCtlDataForDialog(dialog)) return 0;
  PDDoc doc = AVDocGetPDDoc(front);
  ASInt32 count = PDDocGetNumPages(doc);
  SKCab* cab = KCabNewInner();
  // 64-bit, so that adding 1 to a 32-bit page index cannot overflow; by default the span is the
  // whole document, 1..count.
  ASInt64 first = 1, last = count;
  DURING
    KCtlAdvanceExport(dialog, cab, 1);
    ASAtom type = KCabGetAtom(cab, "Source:Range:RangeType", ASAtomNull);
    if (type == Atom("CurrentPage")) {
      // The page view numbers pages from 0, so the first page shows as 1 here.
      first = last = (ASInt64)AVPageViewGetPageNum(AVDocGetPageView(front)) + 1;
    } else if (type == Atom("SubDoc")) {
      ASInt32 f = 0, l = count - 1, step = 1;
      // The resolved ends are 0-based and the step is not used: the result is the span first to
      // last, not the count of pages the step would hit.
      if (ResolveRangeForSubDoc(cab, &f, &l, &step, doc)) {
        first = (ASInt64)f + 1;
        last = (ASInt64)l + 1;
      } else {
        // A range that does not read selects nothing, not the whole document.
        first = 1;
        last = 0;
      }
    }
    ASAtom evenOdd = KCabGetAtom(cab, "Source:Range:EvenOdd", ASAtomNull);
    if (evenOdd == Atom("Even")) {
      // Even or odd moves each end inward to the matching parity: 3..9 with Even becomes 4..8, a
      // span of 5.
      if (first % 2 != 0) ++first;
      if (last % 2 != 0) --last;
    } else if (evenOdd == Atom("Odd")) {
      if (first % 2 == 0) ++first;
      if (last % 2 == 0) --last;
    }
  HANDLER
    KCabDestroy(cab);
    RERAISE();
  END_HANDLER
  KCabDestroy(cab);
  // Only pages the document has are processed: a range past its end counts
  // up to the last page.
  if (first < 1) first = 1;
  if (last > count) last = count;
  ASInt64 n = last - first + 1;
  // Narrowing can cross the ends: a single page 3 with Even becomes 4..2, n is -1 and 0 is
  // returned.
  return n < 0 ? 0 : (ASInt32)n;
}

// " (from /path/file.pdf)" for a document read from a file, else "".
static std::string WindowFileText(AVDoc doc) {
  // The path is acquired here and released after the handler, so it is released whether or not the
  // conversion raises.
  ASFile file = doc ? PDDocGetFile(AVDocGetPDDoc(doc)) : nullptr;
  if (!file) return "";
  std::string text;
  ASFileSys fileSys = ASFileGetFileSys(file);
  ASPathName path = ASFileAcquirePathName(file);
  DURING
    if (char* whole = ASFileSysDIPathFromPath(fileSys, path, nullptr)) {
      char from[1200];
      FormatMessageByKeyUTF8(nullptr, "kctl.window.from", " (from %s)", from, sizeof from, "s", whole);
      text = from;
      ASfree(whole);
    }
  HANDLER
    text.clear();
  END_HANDLER
  ASFileSysReleasePath(fileSys, path);
  return text;
}

SKCab* KCtlStockNewWindowList() {
  // The callback is made once and reused by every later list.
  static AVWindowEnumProc callback = nullptr;
  if (!callback) callback = ASCallbackCreateProto(AVWindowEnumProc, AVWindowlistCallback);
  SWindowWalk walk{KCabNewInner(), 1};
  DURING
    AVAppEnumWindows(callback, &walk);
  // The list is destroyed if the walk raises, so a caller gets either a whole sorted list or an
  // exception.
  HANDLER
    KCabDestroy(walk.list);
    RERAISE();
  END_HANDLER
  return KCtlSortItemList(walk.list);
}

SKCtlElem* KCtlStock_WindowList(SKCtlDialog* dialog, ASUns32 flags, SKCtlElem* parent, const char* key) {
  // The list is made before the pop-up and destroyed here if adding the pop-up raises; once set on
  // the pop-up it goes with the pop-up's flags.
  SKCab* list = KCtlStockNewWindowList();
  SKCtlElem* popup;
  DURING
    popup = KCtlAddNewElement(dialog, kKCtlPulldown, flags | kKCtlFlagOwnsItemList | kKCtlFlagOwnsKey, -1, " ",
                              parent);
  HANDLER
    KCabDestroy(list);
    RERAISE();
  END_HANDLER
  KCtlElemSetItemList(list, popup);
  return KCtlSetExportKeyProc(key, KAVDocListExport, nullptr, popup);
}

EKCtlExportCallBackReturn KAVDocListExport(SMacDialogInfo* dialog, ASInt32 id, ASInt32 kind, SKCab* cab,
                                           const char* key, void*) {
  // Load picks the pop-up item for the stored value; store writes the chosen item's document and
  // identity.
  if (!dialog) return 0;
  if (kind == kKCtlExportLoad) {
    // The held document only while it is the same one, not whatever opened at its address since.
    void* held = KCtlStockExportedDoc(cab, key);
    // Answers without a user name the window by its title.
    const char* title = KCabGetType(cab, key) == kKCabTypeString ? KCabGetString(cab, key) : nullptr;
    // chosen stays -1 when no item matches, and the loop does not run at all when there is neither
    // a held document nor a title.
    ASInt32 count = MacMenuCountItems(dialog, id), chosen = -1;
    std::string open;  // "in.pdf" (/home/me/in.pdf), ...
    for (ASInt32 k = 0; (held || title) && k < count; ++k) {
      auto* item = reinterpret_cast<SKCab*>(MacMenuGetAttachedData(dialog, id, k));
      // Items with no attached cabinet or the -1 marker are skipped and do not appear in the list
      // of open windows.
      if (!item || item == reinterpret_cast<SKCab*>(-1)) continue;
      const char* itemTitle = KCabGetString(item, "S");
      // A held document matches by pointer; a title only by an exact, case-sensitive comparison
      // with the item's text.
      if ((held && KCabGetPointerNamedType(item, "AVDoc", "KAVDoc") == held) ||
          (title && itemTitle && std::strcmp(itemTitle, title) == 0)) {
        chosen = k;
        break;
      }
      open += std::string(open.empty() ? "" : ", ") + "\"" + (itemTitle ? itemTitle : "") + "\"" +
              WindowFileText(static_cast<AVDoc>(KCabGetPointerNamedType(item, "AVDoc", "KAVDoc")));
    }
    // An answer naming a window that is not open takes the first; said, with
    // the windows there are, so that a merge of the wrong files is not silent.
    if (title && !held && chosen < 0 && count > 0) {
      char text[2000];
      FormatMessageByKeyUTF8(nullptr, "kctl.warn.nowindow",
                             "%s names the window \"%s\", which is not open; the open windows are %s. The first is "
                             "taken: name one of them (a file opened on the command line is titled with its file "
                             "name), or open the file.",
                             text, sizeof text, "sss", key, title, open.c_str());
      WarnMessageUTF8(text);
    }
    // With no items the selection is left as it is.
    if (count > 0) MacMenuSetCurSel(dialog, id, chosen < 0 ? 0 : chosen);
  } else if (kind == kKCtlExportStore) {
    // Store with nothing selected leaves the cabinet's entries under key unchanged.
    if (SKCab* item = KCtlGetSelectedPulldownItem(dialog, id)) {
      KCabPutPointerNamedType(cab, key, "KAVDoc", KCabGetPointerNamedType(item, "AVDoc", "KAVDoc"), nullptr);
      KCabPutUns(cab, IdentityKey(key).c_str(), KCabGetUns(item, "AVDocId", 0));
    }
  }
  return 0;
}

ASUns32 KCtlStockDocIdentity(AVDoc doc) {
  if (!doc) return 0;
  // The sweep runs first, so a closed document's entry cannot hand its old identity to a new
  // document at the same address.
  KeepIdentitiesCurrent();
  auto& known = Identities();
  for (const SDocIdentity& i : known)
    if (i.doc == doc) return i.identity;
  known.push_back({doc, gNextIdentity++});
  return known.back().identity;
}

AVDoc KCtlStockDocFromIdentity(ASUns32 identity) {
  // 0 is never handed out, so it answers null without touching the list.
  if (identity == 0) return nullptr;
  KeepIdentitiesCurrent();
  for (const SDocIdentity& i : Identities())
    if (i.identity == identity) return i.doc;
  return nullptr;
}

AVDoc KCtlStockExportedDoc(SKCab* cab, const char* key) {
  auto doc = static_cast<AVDoc>(KCabGetPointerNamedType(cab, key, "KAVDoc"));
  if (!doc) return nullptr;
  std::string idKey = IdentityKey(key);
  // Without an identity (values not made by the list) the document counts while it is open.
  if (KCabGetType(cab, idKey.c_str()) != kKCabTypeUns) {
    KeepIdentitiesCurrent();
    return IsOpenDoc(doc) ? doc : nullptr;
  }
  // Document A at address X has identity 3; when A closes, entry 3 goes, and B opened at X gets a
  // new identity, so 3 no longer resolves and null is returned.
  return KCtlStockDocFromIdentity(KCabGetUns(cab, idKey.c_str(), 0)) == doc ? doc : nullptr;
}

// The dialog model: descriptions, elements, export records, actions, item
// lists, dialog groups and run data, and how they are freed.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/KCab.h"
#include "foundation/MFUtil.h"
#include "foundation/TextConv.h"
#include "kctl/KCtl.h"
#include "kctl/KCtlLayout.h"
#include "kctl/KCtlMac.h"

// The run's per-element records: in the order made, found by element.
struct SKCtlInfoTable {
  // Holds one record per element in creation order; KCtlDataInfoAt indexes this vector and
  // KCtlDestroyData frees the records through it, while byElem is only a lookup into the same
  // records.
  std::vector<SKCtlElemInfo*> order;
  std::unordered_map<SKCtlElem*, SKCtlElemInfo*> byElem;
};

namespace {

// Zero-fills the block so every pointer starts null and every count or flag starts at zero; the
// builders below rely on this, for example for empty action lists and unset export keys.
template <typename T>
T* NewZeroed() {
  void* p = ASmallocWithException(sizeof(T));
  std::memset(p, 0, sizeof(T));
  return static_cast<T*>(p);
}

// Parses "![part;part...]": each part is w or h, = or +, then decimal digits.
bool ParseEscape(const char* text, SKCtlSizeEscape* out, const char** rest) {
  // A width or height of -1 means the part was not given, while the extras default to 0. For
  // example, "![w=200;h+10]Title" yields width 200, height -1, extraWidth 0 and extraHeight 10,
  // with rest pointing at "Title".
  SKCtlSizeEscape e{-1, -1, 0, 0};
  // Only checks that a ']' exists somewhere after "!["; the loop below still checks each part and
  // requires the parts to end exactly at a ']'.
  if (!text || text[0] != '!' || text[1] != '[' || !std::strchr(text + 2, ']')) return false;
  const char* p = text + 2;
  for (;;) {
    char which = *p++;
    if (which != 'w' && which != 'h') return false;
    char op = *p++;
    if (op != '=' && op != '+') return false;
    // At least one digit is required, so "w=" or "h+;" fails the whole escape.
    if (!std::isdigit((unsigned char)*p)) return false;
    ASInt32 n = 0;
    while (std::isdigit((unsigned char)*p)) {
      n = n * 10 + (*p++ - '0');
      // The values live in 16-bit fields: a larger one is no size at all.
      if (n > 32767) return false;
    }
    // A later part for the same field overwrites an earlier one, so "![w=5;w=9]" gives width 9.
    if (which == 'w')
      (op == '=' ? e.width : e.extraWidth) = n;
    else
      (op == '=' ? e.height : e.extraHeight) = n;
    if (*p == ';') {
      ++p;
      continue;
    }
    if (*p != ']') return false;
    ++p;
    break;
  }
  // Both outputs are written only on success; on any failure the caller's values stay untouched.
  if (out) *out = e;
  if (rest) *rest = p;
  return true;
}

// Walks to the tail so the element's actions stay in the order they were added.
SKCtlAction* AppendAction(SKCtlElem* element, ASInt32 trigger, ASInt32 action) {
  SKCtlAction* a = NewZeroed<SKCtlAction>();
  a->trigger = trigger;
  a->action = action;
  SKCtlAction** at = &element->actions;
  while (*at) at = &(*at)->next;
  *at = a;
  return a;
}

SKCtlExport* ExportOf(SKCtlElem* element) {
  // Creates the export record on first use, zeroed, so its kind, params and key start at zero or
  // null until a setter fills them.
  if (!element->exportRec) element->exportRec = NewZeroed<SKCtlExport>();
  return element->exportRec;
}

// Siblings are freed in a loop and children by recursion. Per element it frees the text, notifies
// and frees the export record, notifies and frees the actions, then frees the owned item list and
// the tooltip.
void FreeElementList(SKCtlElem* element) {
  while (element) {
    SKCtlElem* next = element->nextSibling;
    FreeElementList(element->firstChild);
    ASfree(element->text);
    if (SKCtlExport* ex = element->exportRec) {
      // The export proc gets null data and id -1 with kKCtlExportDestroy, just before its record
      // is freed.
      if (ex->kind == kKCtlExportProc && ex->proc)
        ex->proc(nullptr, -1, kKCtlExportDestroy, nullptr, nullptr, ex->user);
      // Without kKCtlFlagOwnsKey the key points at the caller's string (see KCtlSetExportKey) and
      // is left alone.
      if (element->flags & kKCtlFlagOwnsKey) ASfree(ex->key);
      ASfree(ex);
    }
    // All destroy callbacks run in a first pass, so every one of them fires before any action
    // record of this element is freed.
    for (SKCtlAction* a = element->actions; a; a = a->next)
      if (a->callback && (a->trigger == kKCtlTriggerDescriptionDestroyed || a->trigger == kKCtlTriggerAny) &&
          (a->action == kKCtlActionCall || a->action == kKCtlActionLoadAndCall))
        a->callback(nullptr, -1, kKCtlTriggerDescriptionDestroyed, a->user);
    for (SKCtlAction* a = element->actions; a;) {
      SKCtlAction* n = a->next;
      ASfree(a);
      a = n;
    }
    // An item list is destroyed only when the element owns it; otherwise the caller keeps it.
    if ((element->flags & kKCtlFlagOwnsItemList) && element->itemList) KCabDestroy(element->itemList);
    ASfree(element->tooltip);
    ASfree(element);
    element = next;
  }
}

struct ItemWalk {
  KCtlItemProc proc;
  void* data;
};

ASBool ItemEnum(SKCab* cab, const char* key, ASInt32 type, void* data) {
  // Non-cab entries return 1 and the walk goes on; for item cabs, proc's return value is passed
  // back to the enumeration, and the searches below return 0 on a match.
  if (type != kKCabTypeCab) return 1;
  ItemWalk* w = static_cast<ItemWalk*>(data);
  SKCab* item = KCabGetCab(cab, key);
  return item ? w->proc(item, w->data) : 1;
}

// The item's key when "E" holds an atom.
bool ItemKey(SKCab* item, ASAtom* key) {
  // Items whose "E" is missing or not an atom give false and are skipped by the searches.
  if (KCabGetType(item, "E") != kKCabTypeAtom) return false;
  *key = KCabGetAtom(item, "E", ASAtomNull);
  return true;
}

// Compares byte by byte after std::tolower, so multibyte UTF-8 characters must match exactly.
// Equal only if both strings end together, so "ab" and "ABC" differ.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  return *a == *b;
}

}  // namespace

char* KCtlCopyString(const char* text) {
  // A null input gives null, not an empty string.
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(ASmallocWithException(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

ASBool KCtlParseSizeEscape(const char* text, SKCtlSizeEscape* escape, const char** rest) {
  return ParseEscape(text, escape, rest) ? 1 : 0;
}

// ---- Building

SKCtlDialog* KCtlNewDialog(const char* title, ASUns32 flags) {
  SKCtlDialog* d = NewZeroed<SKCtlDialog>();
  d->flags = flags;
  // KCtlDialogNewButtonGroupCode pre-decrements this, so generated group codes count down from
  // 0x7ffffffe.
  d->radioGroupCounter = 0x7fffffff;
  DURING
    SKCtlSizeEscape e;
    const char* rest = nullptr;
    // When the title starts with a valid escape, the dialog takes its sizes from it and keeps only
    // the text after the ']' as the title.
    if (title && ParseEscape(title, &e, &rest)) {
      // Only positive sizes are stored; a zero leaves the field free for KCtlDialogSuggestSize to
      // fill.
      if (e.width > 0) d->suggestedWidth = e.width;
      if (e.height > 0) d->suggestedHeight = e.height;
      d->extraWidth = e.extraWidth;
      d->extraHeight = e.extraHeight;
      d->title = KCtlCopyString(rest);
    } else {
      d->title = KCtlCopyString(title);
    }
    d->privateCab = KCabNewInner();
  HANDLER
    ASfree(d->title);
    ASfree(d);
    RERAISE();
  END_HANDLER
  return d;
}

SKCtlElem* KCtlAddNewElement(SKCtlDialog* dialog, ASInt32 type, ASUns32 flags, ASInt16 controlId, const char* text,
                             SKCtlElem* parent) {
  // The text is copied before the element is allocated, so the handler can free the copy if that
  // allocation raises.
  char* copy = KCtlCopyString(text);
  SKCtlElem* e;
  DURING
    e = NewZeroed<SKCtlElem>();
  HANDLER
    ASfree(copy);
    RERAISE();
  END_HANDLER
  e->dialog = dialog;
  e->type = type;
  e->flags = flags;
  e->text = copy;
  e->controlId = controlId;
  // New elements go to the end of the parent's children, or of the dialog's top-level list when
  // parent is null, with prevSibling linked back.
  SKCtlElem** first = parent ? &parent->firstChild : &dialog->root;
  if (!*first) {
    *first = e;
  } else {
    SKCtlElem* last = *first;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = e;
    e->prevSibling = last;
  }
  // A second list through every element in creation order, whatever its place in the tree;
  // KCtlDialogWordLabels walks it.
  if (dialog->chainLast)
    dialog->chainLast->nextInChain = e;
  else
    dialog->chainFirst = e;
  dialog->chainLast = e;
  return e;
}

SKCtlElem* KCtlAddNewElementWithResourceRef(SKCtlDialog* dialog, ASInt32 type, ASUns32 flags, ASInt16 controlId,
                                            ASInt32 resourceId, SKCtlElem* parent) {
  SKCtlElem* e = KCtlAddNewElement(dialog, type, flags, controlId, nullptr, parent);
  e->resourceId = resourceId;
  return e;
}

SKCtlElem* KCtlForceElementSize(ASInt16 width, ASInt16 height, SKCtlElem* element) {
  element->forcedWidth = width;
  element->forcedHeight = height;
  return element;
}

SKCtlElem* KCtlSetFixedPosition(ASInt16 x, ASInt16 y, SKCtlElem* element) {
  element->fixedX = x;
  element->fixedY = y;
  return element;
}

SKCtlElem* KCtlRadioButtonSetGroup(ASUns32 code, SKCtlElem* element) {
  element->radioGroup = code;
  return element;
}

SKCtlElem* KCtlElemSetItemList(SKCab* list, SKCtlElem* element) {
  // A previously owned list is destroyed unless it is the one being set again; the new list then
  // falls under the same ownership flag when the element is freed.
  if (element->flags & kKCtlFlagOwnsItemList) {
    if (element->itemList && element->itemList != list) KCabDestroy(element->itemList);
  }
  element->itemList = list;
  return element;
}

SKCtlElem* KCtlElemSetTooltip(const char* text, SKCtlElem* element) {
  // Copying before freeing keeps this correct even when text is the element's current tooltip.
  char* copy = KCtlCopyString(text);
  ASfree(element->tooltip);
  element->tooltip = copy;
  return element;
}

// Each call gives a new code, one lower than the last: 0x7ffffffe, then 0x7ffffffd, and so on.
ASUns32 KCtlDialogNewButtonGroupCode(SKCtlDialog* dialog) { return (ASUns32)--dialog->radioGroupCounter; }

void KCtlDialogSuggestSize(SKCtlDialog* dialog, ASInt32 width, ASInt32 height) {
  // Only fills sizes still zero, so a title escape or an earlier suggestion wins.
  if (dialog->suggestedWidth == 0) dialog->suggestedWidth = width;
  if (dialog->suggestedHeight == 0) dialog->suggestedHeight = height;
}

SKCtlElem* KCtlSetExportKey(const char* key, SKCtlElem* element) {
  char* owned = nullptr;
  // Owning elements copy the key, with null becoming ""; the copy is made before the export record
  // so a failed allocation can free it.
  if (element->flags & kKCtlFlagOwnsKey) owned = KCtlCopyString(key ? key : "");
  SKCtlExport* ex;
  DURING
    ex = ExportOf(element);
  HANDLER
    ASfree(owned);
    RERAISE();
  END_HANDLER
  if (element->flags & kKCtlFlagOwnsKey) {
    // Replacing an owned key frees the previous copy.
    ASfree(ex->key);
    ex->key = owned;
  } else {
    // Without ownership the caller's pointer is stored as is and must outlive the element.
    ex->key = const_cast<char*>(key);
  }
  return element;
}

SKCtlElem* KCtlSetExportKeyAtom(const char* key, ASAtom atom, SKCtlElem* element) {
  // A null key leaves the element unchanged and creates no export record.
  if (!key) return element;
  KCtlSetExportKey(key, element);
  // The atom goes to param1 and the kind is left as it was; KCtlDialogWordLabels reads param1 as a
  // radio button's word when the kind is kKCtlExportByType.
  element->exportRec->param1 = (ASInt32)atom;
  return element;
}

SKCtlElem* KCtlSetExportKeyEditString(const char* key, ASInt32 maxLength, SKCtlElem* element) {
  KCtlSetExportKey(key, element);
  element->exportRec->kind = kKCtlExportString;
  // For strings param2 is the maximum length; the int setter uses param1 and param2 as minimum and
  // maximum, and the boolean setter stores 0 or 1 in param1.
  element->exportRec->param2 = maxLength;
  return element;
}

SKCtlElem* KCtlSetExportKeyEditInt(const char* key, ASInt32 minimum, ASInt32 maximum, SKCtlElem* element) {
  KCtlSetExportKey(key, element);
  element->exportRec->kind = kKCtlExportInt;
  element->exportRec->param1 = minimum;
  element->exportRec->param2 = maximum;
  return element;
}

SKCtlElem* KCtlSetExportKeyListAtom(const char* key, SKCtlElem* element) {
  KCtlSetExportKey(key, element);
  element->exportRec->kind = kKCtlExportListAtom;
  return element;
}

SKCtlElem* KCtlSetExportKeyBoolean(const char* key, ASBool value, SKCtlElem* element) {
  KCtlSetExportKey(key, element);
  element->exportRec->kind = kKCtlExportBoolean;
  element->exportRec->param1 = value ? 1 : 0;
  return element;
}

SKCtlElem* KCtlSetExportKeyProc(const char* key, KCtlExportCallBack proc, void* user, SKCtlElem* element) {
  KCtlSetExportKey(key, element);
  element->exportRec->kind = kKCtlExportProc;
  // FreeElementList later calls this proc with kKCtlExportDestroy and this user pointer.
  element->exportRec->proc = proc;
  element->exportRec->user = user;
  return element;
}

SKCtlElem* KCtlSetActionCallback(SKCtlElem* element, ASInt32 trigger, KCtlActionCallBack callback, void* user) {
  // Call actions with trigger kKCtlTriggerDescriptionDestroyed or kKCtlTriggerAny are also invoked
  // when the element is freed.
  SKCtlAction* a = AppendAction(element, trigger, kKCtlActionCall);
  a->callback = callback;
  a->user = user;
  return element;
}

SKCtlElem* KCtlSetActionId(SKCtlElem* element, ASInt32 trigger, ASInt32 action, ASInt16 id) {
  AppendAction(element, trigger, action)->targetId = id;
  return element;
}

SKCtlElem* KCtlSetActionElem(SKCtlElem* element, ASInt32 trigger, ASInt32 action, SKCtlElem* target) {
  AppendAction(element, trigger, action)->target = target;
  return element;
}

SKCtlElem* KCtlSetActionIdKey(SKCtlElem* element, ASInt32 trigger, ASInt32 action, ASInt16 id, ASAtom key) {
  SKCtlAction* a = AppendAction(element, trigger, action);
  a->targetId = id;
  a->key = key;
  return element;
}

SKCtlElem* KCtlSetActionVisibleIfCheckedId(SKCtlElem* element, ASInt16 id) {
  // Adds two actions, one showing the target on check and one hiding it on uncheck; the elem
  // variants below do the same for show/hide and enable/disable.
  KCtlSetActionId(element, kKCtlTriggerChecked, kKCtlActionShow, id);
  return KCtlSetActionId(element, kKCtlTriggerUnchecked, kKCtlActionHide, id);
}

SKCtlElem* KCtlSetActionVisibleIfCheckedElem(SKCtlElem* element, SKCtlElem* target) {
  KCtlSetActionElem(element, kKCtlTriggerChecked, kKCtlActionShow, target);
  return KCtlSetActionElem(element, kKCtlTriggerUnchecked, kKCtlActionHide, target);
}

SKCtlElem* KCtlSetActionEnabledIfCheckedElem(SKCtlElem* element, SKCtlElem* target) {
  KCtlSetActionElem(element, kKCtlTriggerChecked, kKCtlActionEnable, target);
  return KCtlSetActionElem(element, kKCtlTriggerUnchecked, kKCtlActionDisable, target);
}

// ---- Item lists

SKCab* KCtlAddListItemToCab(SKCab* list, const char* text, ASAtom key) {
  // Each item is a cab holding the text under "S" and the key under "E"; if either put raises, the
  // item is destroyed before rethrowing.
  SKCab* item = KCabNewInner();
  DURING
    KCabPutStringCopy(item, "S", text);
    KCabPutAtom(item, "E", key);
  HANDLER
    KCabDestroy(item);
    RERAISE();
  END_HANDLER
  KCabPutCab(list, "", item);
  return item;
}

void KCtlForEachListItem(SKCab* list, KCtlItemProc proc, void* data) {
  // A null list or proc does nothing.
  if (!list || !proc) return;
  ItemWalk w{proc, data};
  KCabConstEnum(list, ItemEnum, &w);
}

// Only item cabs with an "S" string are collected; stable_sort keeps equal texts in their original
// order, and items without a string are not moved and go with the old list.
SKCab* KCtlSortItemList(SKCab* list) {
  struct Entry {
    std::string key;
    std::string text;
  };
  std::vector<Entry> entries;
  auto collect = [](SKCab* cab, const char* key, ASInt32 type, void* data) -> ASBool {
    if (type != kKCabTypeCab) return 1;
    SKCab* item = KCabGetCab(cab, key);
    const char* s = item ? KCabGetString(item, "S") : nullptr;
    if (s) static_cast<std::vector<Entry>*>(data)->push_back({key, s});
    return 1;
  };
  // A null list gives an empty new list.
  if (list) KCabConstEnum(list, collect, &entries);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return CompareUTF8Strings(a.text.c_str(), b.text.c_str()) < 0;
  });
  // The list is the sort's from the call on: it goes also when the sort fails.
  SKCab* sorted = nullptr;
  DURING
    sorted = KCabNewInner();
    for (const Entry& e : entries) {
      // Items are detached from the old list one at a time in sorted order and appended to the new
      // one.
      SKCab* item = KCabDetachCab(list, e.key.c_str());
      if (item) KCabPutCab(sorted, "", item);
    }
  HANDLER
    if (sorted) KCabDestroy(sorted);
    if (list) KCabDestroy(list);
    RERAISE();
  END_HANDLER
  if (list) KCabDestroy(list);
  return sorted;
}

// Returns the first item whose "E" atom equals key, or null when there is none or the list is
// null.
SKCab* KCtlSearchItemListForKey(SKCab* list, ASAtom key) {
  struct Find {
    ASAtom key;
    SKCab* found;
  } f{key, nullptr};
  KCtlForEachListItem(
      list,
      [](SKCab* item, void* data) -> ASBool {
        Find* f = static_cast<Find*>(data);
        ASAtom k;
        if (ItemKey(item, &k) && k == f->key) {
          f->found = item;
          return 0;
        }
        return 1;
      },
      &f);
  return f.found;
}

const char* KCtlSearchItemListForKeyGetString(SKCab* list, ASAtom key) {
  SKCab* item = KCtlSearchItemListForKey(list, key);
  // Null when no item matches or the match has no "S" string.
  return item ? KCabGetString(item, "S") : nullptr;
}

ASAtom KCtlSearchItemListForStringGetKey(SKCab* list, const char* text, ASBool ignoreCase) {
  struct Find {
    const char* text;
    bool ignoreCase;
    ASAtom found;
  } f{text ? text : "", ignoreCase != 0, ASAtomNull};
  KCtlForEachListItem(
      list,
      [](SKCab* item, void* data) -> ASBool {
        Find* f = static_cast<Find*>(data);
        ASAtom k;
        if (!ItemKey(item, &k)) return 1;
        const char* s = KCabGetString(item, "S");
        if (!s) return 1;
        // Items without an atom key or a string were skipped above, so only keyed, labelled items
        // can match.
        if (f->ignoreCase ? EqualIgnoringCase(s, f->text) : std::strcmp(s, f->text) == 0) {
          f->found = k;
          return 0;
        }
        return 1;
      },
      &f);
  return f.found;
}

void** KCtlGetDialogPrivatePointer(SKCtlDialog* dialog) {
  // Each call makes a new slot, starts it null and registers it in privateCab with a destroyer, so
  // the slot lives as long as the dialog's private cab.
  void** slot = static_cast<void**>(ASmallocWithException(sizeof(void*)));
  *slot = nullptr;
  KCabPutPointerNamedType(dialog->privateCab, "", "void**", slot, KCabDestroyPointerWithKfree);
  return slot;
}

// ---- Dialog groups

SKCtlDialogGroup* NewKCtlDialogGroup() { return NewZeroed<SKCtlDialogGroup>(); }

void KCtlDialogGroupAddDialog(SKCtlDialogGroup* group, SKCtlDialog* dialog) {
  // Items are pushed at the front, so the group lists dialogs in reverse order of adding; clearing
  // sizeComputed forces the sizes to be worked out again.
  SKCtlDialogGroupItem* item = NewZeroed<SKCtlDialogGroupItem>();
  item->dialog = dialog;
  item->next = group->first;
  group->first = item;
  group->sizeComputed = 0;
}

// Frees only the group and its list nodes; the dialogs themselves stay with their callers.
void DestroyKCtlDialogGroup(SKCtlDialogGroup* group) {
  if (!group) return;
  for (SKCtlDialogGroupItem* i = group->first; i;) {
    SKCtlDialogGroupItem* n = i->next;
    ASfree(i);
    i = n;
  }
  ASfree(group);
}

// ---- Run data

SKCtlData* KCtlCreateData(SKCtlDialog* dialog) {
  SKCtlData* data = NewZeroed<SKCtlData>();
  DURING
    data->infos = new SKCtlInfoTable();
    data->ownCab = KCabNewInner();
  HANDLER
    delete data->infos;
    ASfree(data);
    RERAISE();
  END_HANDLER
  data->dialog = dialog;
  return data;
}

void KCtlDataSetExportCab(SKCtlData* data, SKCab* exportCab, SKCab* posCab) {
  // Both cabs are only referenced; KCtlDestroyData destroys tooltipCab and ownCab but not these.
  data->exportCab = exportCab;
  data->posCab = posCab;
}

void KCtlDataSetGroup(SKCtlData* data, SKCtlDialogGroup* group, ASBool flag) {
  data->group = group;
  data->groupFlag = flag;
  // Changing the group marks the computed sizes as stale.
  data->sizesValid = 0;
}

SKCtlElemInfo* KCtlElemFindInfo(SKCtlData* data, SKCtlElem* element) {
  // Find-or-create: there is at most one record per element, and a new one is appended to order as
  // well as indexed.
  auto found = data->infos->byElem.find(element);
  if (found != data->infos->byElem.end()) return found->second;
  SKCtlElemInfo* info = NewZeroed<SKCtlElemInfo>();
  info->elem = element;
  try {
    data->infos->order.push_back(info);
    data->infos->byElem.emplace(element, info);
  } catch (...) {
    // If the map insert fails after the push, the push is undone so order and byElem stay in step
    // before the out-of-memory exception is raised.
    if (!data->infos->order.empty() && data->infos->order.back() == info) data->infos->order.pop_back();
    ASfree(info);
    RaiseMFUtilException(&genExceptionOutOfMemory);
  }
  return info;
}

ASInt32 KCtlDataInfoCount(SKCtlData* data) { return data ? (ASInt32)data->infos->order.size() : 0; }

SKCtlElemInfo* KCtlDataInfoAt(SKCtlData* data, ASInt32 index) {
  // An index outside 0 to count minus 1, or null data, gives null.
  if (!data || index < 0 || index >= (ASInt32)data->infos->order.size()) return nullptr;
  return data->infos->order[(size_t)index];
}

void KCtlDestroyData(SKCtlData* data) {
  if (!data) return;
  // The data's platform teardown runs first, then each record's platform teardown in creation
  // order, before that record's own cabs and text are freed.
  KCtlDataTermPlatform(data);
  for (SKCtlElemInfo* info : data->infos->order) {
    KCtlElemTermPlatform(data, info);
    ASfree(info->loadedText);
    if (info->loadedValue) KCabDestroy(info->loadedValue);
    ASfree(info);
  }
  delete data->infos;
  if (data->tooltipCab) KCabDestroy(data->tooltipCab);
  if (data->ownCab) KCabDestroy(data->ownCab);
  ASfree(data);
}

void KCtlDestroyDialog(SKCtlDialog* dialog) {
  if (!dialog) return;
  // Freeing the elements also fires their destroy notifications before the title and private cab
  // go.
  FreeElementList(dialog->root);
  ASfree(dialog->title);
  if (dialog->privateCab) KCabDestroy(dialog->privateCab);
  ASfree(dialog);
}

namespace {

// A caption as a person reads it: without its size escape and the colon
// that leads on to the field after it.
std::string ReadLabel(const char* text) {
  // Trailing colons and spaces are stripped, so "Name: " becomes "Name".
  std::string label = KCtlGetUnescapedString(text ? text : "");
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  return label;
}

void PutWordLabel(SKCab* labels, const char* key, ASAtom word, const std::string& label) {
  // Nothing is stored for an empty key, a null word or an empty label.
  if (!key || !*key || word == ASAtomNull || label.empty()) return;
  // The path joins key and word with a colon: key "mode" and word "fast" give "mode:fast".
  const std::string path = std::string(key) + ":" + ASAtomGetString(word);
  // An existing entry is never overwritten, so the first label found for a path wins.
  if (!KCabKnown(labels, path.c_str())) KCabPutStringCopy(labels, path.c_str(), label.c_str());
}

}  // namespace

void KCtlDialogWordLabels(SKCtlDialog* dialog, SKCab* labels) {
  if (!dialog || !labels) return;
  // Walks the creation chain, so among elements sharing a path the earliest one supplies the
  // label.
  for (SKCtlElem* e = dialog->chainFirst; e; e = e->nextInChain) {
    const SKCtlExport* ex = e->exportRec;
    if (!ex || !ex->key) continue;
    // A radio button with a by-type export supplies one word, the atom kept in param1, labelled
    // with its own caption.
    if (e->type == kKCtlRadioButton && ex->kind == kKCtlExportByType) {
      PutWordLabel(labels, ex->key, (ASAtom)ex->param1, ReadLabel(e->text));
    } else if (ex->kind == kKCtlExportListAtom && e->itemList) {
      struct SList {
        SKCab* labels;
        const char* key;
      } list{labels, ex->key};
      KCtlForEachListItem(
          e->itemList,
          [](SKCab* item, void* data) -> ASBool {
            auto* l = static_cast<SList*>(data);
            PutWordLabel(l->labels, l->key, KCabGetAtom(item, "E", ASAtomNull), ReadLabel(KCabGetString(item, "S")));
            return 1;
          },
          &list);
    }
  }
}

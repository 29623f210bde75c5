// Loading, storing and verifying element values; filling pulldowns, lists
// and trees from item lists.
#include "kctl/KCtlExport.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/MessageFormat.h"
#include "foundation/Scratch.h"
#include "foundation/TextCut.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/mac/DialogHelpers.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/MacDialogItems.h"
#include "kctl/mac/MacListBox.h"
#include "kctl/mac/MacTree.h"
#include "platform/PfSystem.h"

namespace {

// Byte limits for reading a control's text: integer fields are read at 20 bytes, real fields at
// 30, and string fields and loaded-text comparisons at 10000. ReadText adds one more byte for the
// terminating zero.
constexpr size_t kIntTextBytes = 20;
constexpr size_t kRealTextBytes = 30;
constexpr size_t kStringTextBytes = 10000;

ASInt32 IdOf(SKCtlData* data, SKCtlElem* e) { return KCtlPlatformGetElemControlId(data, e); }

// LoadTree uses this to skip an element, and everything under it, when kKCtlFlagSkipLoadHidden is
// set.
bool HiddenNow(SKCtlData* data, SKCtlElem* e) {
  SKCtlElemInfo* i = KCtlElemFindInfo(data, e);
  return i->hiddenBySelf || i->hiddenByParent;
}

// StoreOne and VerifyOne use this to decide whether an element takes part at all. Hidden by
// itself, hidden by a parent, or disabled each rule it out.
bool ShownAndEnabled(SKCtlData* data, SKCtlElem* e) {
  SKCtlElemInfo* i = KCtlElemFindInfo(data, e);
  return !i->hiddenBySelf && !i->hiddenByParent && !i->disabled;
}

// The control's UTF-8 text, at most bytes long.
std::vector<char> ReadText(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, size_t bytes) {
  // The buffer starts zeroed, so with no dialog the caller gets an empty string. For example, a
  // string field stored without a dialog puts "".
  std::vector<char> text(bytes + 1, 0);
  if (dialog) MacDialogGetItemTextUTF8(dialog, IdOf(data, e), text.data(), (ASInt32)text.size());
  return text;
}

// An item has a key only when its "E" entry holds an atom. A null item, a missing "E" or any other
// type gives false and leaves *key untouched.
bool ItemKey(SKCab* item, ASAtom* key) {
  if (!item || KCabGetType(item, "E") != kKCabTypeAtom) return false;
  *key = KCabGetAtom(item, "E", ASAtomNull);
  return true;
}

// The item cabinet attached to an entry; 0 and all-ones mean none.
SKCab* AttachedItem(SMacDialogInfo* dialog, ASInt32 id, ASInt32 index) {
  // A negative index gives no item without asking the menu, so a selection getter that reports no
  // selection needs no separate check.
  if (!dialog || index < 0) return nullptr;
  intptr_t d = MacMenuGetAttachedData(dialog, id, index);
  if (d == 0 || d == (intptr_t)-1) return nullptr;
  return reinterpret_cast<SKCab*>(d);
}

// A cabinet that lives as long as the run's record of the element.
SKCab* KeptItems(SKCtlData* data, SKCtlElem* e) {
  SKCtlElemInfo* i = KCtlElemFindInfo(data, e);
  // Made on first need and kept in the element's info. It collects copies and parked lists, each
  // under an empty key.
  if (!i->keptItems) i->keptItems = KCabNewInner();
  return i->keptItems;
}

void AdoptList(SKCtlData* data, SKCtlElem* element, SKCab* list) {
  // Adopting the list already held does nothing, so an owned list is never parked as its own old
  // copy.
  if (element->itemList == list) return;
  // Only a list the element owns is parked; an unowned one is simply no longer referenced. The
  // flags are left as they are, so ownership of the new list follows whatever
  // kKCtlFlagOwnsItemList already says.
  if ((element->flags & kKCtlFlagOwnsItemList) && element->itemList) {
    // Entries that were not cleared may still point into the old list: it
    // stays with the run until the run ends.
    KCabPutCab(KeptItems(data, element), "", element->itemList);
  }
  element->itemList = list;
}

void ShowInt(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, ASInt32 v) {
  char text[24];
  // An ASInt32 needs at most 11 characters plus the zero, so 24 bytes always suffice.
  std::snprintf(text, sizeof text, "%ld", (long)v);
  if (dialog) KCtlPlatformSetControlText(dialog, data, e, text);
}

// Selecting in a pulldown from an item sub-cabinet: by its "E"; an unknown
// item is appended when the element asks for it.
ASBool PulldownSelectItem(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* item) {
  ASAtom key;
  // Existing entries are tried first, matched on the item's atom key.
  if (ItemKey(item, &key) && KCtlPulldownSelectByKey(dialog, data, e, key)) return 1;
  // On a miss, without kKCtlFlagAppendUnknown or without a dialog, the selection stays as it was
  // and 0 tells the caller nothing matched.
  if (!(e->flags & kKCtlFlagAppendUnknown) || !dialog) return 0;
  const char* s = KCabGetString(item, "S");
  // The appended entry needs display text, so an unknown item without "S" cannot be shown and is
  // refused.
  if (!s) return 0;
  // The stored cabinet belongs to the export cabinet, which may replace it:
  // the entry points to a copy of the run's own.
  SKCab* copy = KCabDup(item);
  KCabPutCab(KeptItems(data, e), "", copy);
  ASInt32 id = IdOf(data, e);
  // Adding, attaching and selecting happen between the update start and complete calls on the
  // menu.
  MacMenuUpdateStart(dialog, id);
  ASInt32 index = MacMenuAddItemUTF8(dialog, id, s);
  MacMenuAttachData(dialog, id, index, reinterpret_cast<intptr_t>(copy));
  MacMenuSetCurSel(dialog, id, index);
  MacMenuUpdateComplete(dialog, id);
  // Fires the same selection action that KCtlPulldownSelectByKey fires on a found key, so both
  // paths look alike to the element's actions.
  KCtlDoAction(dialog, data, e, kKCtlTriggerSelectionChanged);
  return 1;
}

ASBool ListSelectItem(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* item) {
  ASAtom key;
  // Lists have no append path: an item whose key matches no row, or that has no key, gives 0.
  return ItemKey(item, &key) ? KCtlListSelectByKey(dialog, data, e, key) : 0;
}

ASBool LoadList(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* cab, const char* key) {
  SKCtlExport* ex = e->exportRec;
  ASInt32 id = IdOf(data, e);
  // The selection is cleared before anything is read. A missing stored value therefore leaves a
  // multi-select list with nothing selected, not with its old selection.
  if (e->flags & kKCtlFlagMultiSelect) {
    if (dialog) MacListBoxMultiClearSelect(dialog, id);
    SKCab* stored = KCabGetCab(cab, key);
    if (!stored) return 0;
    // A cabinet typed as a multi-list, as MultiSelection writes it, holds the items under numbers.
    // They are read from 0 up to the first missing number.
    if (KCabGetAtom(stored, "Type", ASAtomNull) == ASAtomFromString(kKCtlMultiListType)) {
      ASBool any = 0;
      for (long n = 0;; ++n) {
        SKCab* item = KCabGetCabNumKey(stored, n);
        if (!item) break;
        if (ListSelectItem(dialog, data, e, item)) any = 1;
      }
      // True when at least one stored item found its row.
      return any;
    }
    // Any other stored cabinet is taken as a single item.
    return ListSelectItem(dialog, data, e, stored);
  }
  if (ex->kind == kKCtlExportListAtom) {
    // For the atom kind the stored value is the key itself, not an item cabinet.
    if (KCabGetType(cab, key) != kKCabTypeAtom) return 0;
    return KCtlListSelectByKey(dialog, data, e, KCabGetAtom(cab, key, ASAtomNull));
  }
  SKCab* stored = KCabGetCab(cab, key);
  return stored ? ListSelectItem(dialog, data, e, stored) : 0;
}

void LoadPulldown(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* cab, const char* key) {
  SKCtlExport* ex = e->exportRec;
  if (ex->kind == kKCtlExportListAtom) {
    if (KCabGetType(cab, key) == kKCabTypeAtom)
      KCtlPulldownSelectByKey(dialog, data, e, KCabGetAtom(cab, key, ASAtomNull));
  } else if (ex->kind == kKCtlExportPulldownString) {
    const char* s = KCabGetString(cab, key);
    if (!s) return;
    // The second search, with last argument 1, runs only when the first finds no key. A string
    // found by neither leaves the selection unchanged.
    ASAtom k = KCtlSearchItemListForStringGetKey(e->itemList, s, 0);
    if (k == ASAtomNull) k = KCtlSearchItemListForStringGetKey(e->itemList, s, 1);
    if (k != ASAtomNull) KCtlPulldownSelectByKey(dialog, data, e, k);
  } else if (SKCab* item = KCabGetCab(cab, key)) {
    PulldownSelectItem(dialog, data, e, item);
  }
}

void ForgetLoaded(SKCtlElemInfo* info) {
  // Both fields are nulled after freeing, so a later call finds nothing to free again.
  ASfree(info->loadedText);
  info->loadedText = nullptr;
  if (info->loadedValue) KCabDestroy(info->loadedValue);
  info->loadedValue = nullptr;
}

// The numbers of a text that is nothing but numbers separated by blanks.
bool NumbersOf(const char* text, std::vector<double>* out) {
  out->clear();
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    // Text that is empty or all blanks gives false: at least one number is needed.
    if (!*p) return !out->empty();
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // "1.5x" fails at the x, and "inf" or "nan" fail the finite test. "1.5 2" gives the numbers
    // 1.5 and 2.
    if (end == p || !std::isfinite(v)) return false;
    out->push_back(v);
    p = end;
  }
}

// Whether shown is loaded as a field shows it: rounded to the places it
// shows (four decimals of the dialog's unit, an inch at most), not clamped
// or cut short.
bool RoundedAlike(double loaded, double shown) {
  // Example: loaded 0.123456 and shown 0.1235 differ by 0.000044, which is alike. Loaded 5 against
  // a clamped 4 differ by 1, which is not. The relative term only widens the margin for large
  // numbers, such as 1 for a loaded 1e9.
  return std::fabs(loaded - shown) <= 0.004 + 1e-9 * std::fabs(loaded);
}

// What an edit field shows of a number is the number rounded to the places
// it shows: the number loaded is kept with the text, for a store that finds
// the text as it was.
void KeepLoaded(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* cab, const char* key) {
  SKCtlElemInfo* info = KCtlElemFindInfo(data, e);
  if (!info) return;
  // Any earlier record is dropped first, so a load that keeps nothing leaves no record from an
  // earlier load behind.
  ForgetLoaded(info);
  // Only edit fields shown in a dialog keep a loaded value; every other element ends with no
  // record.
  if (!dialog || e->type != kKCtlEditText) return;
  const ASInt32 type = KCabGetType(cab, key);
  if (type != kKCabTypeDouble && type != kKCabTypeString) return;
  std::vector<double> numbers;
  // A string is kept only when it is all numbers. A plain word is stored back as typed anyway, so
  // it needs no record.
  if (type == kKCabTypeString && !NumbersOf(KCabGetString(cab, key), &numbers)) return;
  SKCab* value = KCabNewInner();
  if (type == kKCabTypeDouble) KCabPutDouble(value, "V", KCabGetDouble(cab, key, 0));
  else KCabPutStringCopy(value, "V", KCabGetString(cab, key));
  info->loadedValue = value;
  // LoadOne calls this after the value is shown, so the text read here is the field's text as
  // loading left it.
  info->loadedText = KCtlCopyString(ReadText(dialog, data, e, kStringTextBytes).data());
}

// A field whose text is still the text its number was loaded as, and whose
// stored number is that number as shown, gives back the number loaded.
void GiveBackLoaded(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* cab, const char* key) {
  SKCtlElemInfo* info = KCtlElemFindInfo(data, e);
  if (!dialog || !info || !info->loadedValue) return;
  // Radios get their record from KeepLoadedChoices. Only the radio still checked puts that atom or
  // bool back over what StoreOne put.
  if (e->type == kKCtlRadioButton) {
    if (!MacDialogItemIsChecked(dialog, IdOf(data, e))) return;
    if (KCabGetType(info->loadedValue, "V") == kKCabTypeAtom)
      KCabPutAtom(cab, key, KCabGetAtom(info->loadedValue, "V", ASAtomNull));
    else
      KCabPutBool(cab, key, KCabGetBool(info->loadedValue, "V", 0));
    return;
  }
  if (!info->loadedText) return;
  // Any edit to the field changes its text, and then the number read from the field stands.
  if (std::strcmp(ReadText(dialog, data, e, kStringTextBytes).data(), info->loadedText) != 0) return;
  const ASInt32 type = KCabGetType(info->loadedValue, "V");
  // The stored value must have the same type as the kept one. For example, a kept double is not
  // put back over a stored string.
  if (KCabGetType(cab, key) != type) return;
  if (type == kKCabTypeDouble) {
    const double loaded = KCabGetDouble(info->loadedValue, "V", 0);
    // Example: loaded 0.123456, field shows 0.1235, store reads 0.1235. These are alike, so
    // 0.123456 is put back.
    if (RoundedAlike(loaded, KCabGetDouble(cab, key, 0))) KCabPutDouble(cab, key, loaded);
    return;
  }
  std::vector<double> loaded, shown;
  // Strings are given back only when both hold the same count of numbers and each pair is alike.
  // The whole loaded string then replaces the stored one.
  if (!NumbersOf(KCabGetString(info->loadedValue, "V"), &loaded) || !NumbersOf(KCabGetString(cab, key), &shown) ||
      loaded.size() != shown.size())
    return;
  for (size_t k = 0; k < loaded.size(); ++k)
    if (!RoundedAlike(loaded[k], shown[k])) return;
  KCabPutStringCopy(cab, key, KCabGetString(info->loadedValue, "V"));
}

void LoadOne(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* cab) {
  // The before and after actions run for every element, even those with no export record or whose
  // key is skipped.
  KCtlDoAction(dialog, data, e, kKCtlTriggerBeforeLoad);
  SKCtlExport* ex = e->exportRec;
  // When onlyKnownKeys is set, an element whose key the cabinet does not know is not loaded and
  // keeps what it shows.
  if (ex && ex->key && (!data->onlyKnownKeys || KCabKnown(cab, ex->key))) {
    const char* key = ex->key;
    ASInt32 id = IdOf(data, e);
    if (ex->kind == kKCtlExportProc) {
      // A procedure element does its own loading; nothing else here touches its control.
      if (ex->proc) ex->proc(dialog, id, kKCtlExportLoad, cab, key, ex->user);
    } else {
      switch (e->type) {
        case kKCtlStaticText:
        case kKCtlEditText:
          if (ex->kind == kKCtlExportInt) {
            ASInt32 v = KCabGetInt(cab, key, 0);
            // Clamping applies only when param1 or param2 is nonzero. Example: param1 1 and param2
            // 0 turn -5 into 1 but leave 500 as it is.
            if (ex->param1 != 0 || ex->param2 != 0) {
              // Without a maximum the range is open above.
              if (v < ex->param1)
                v = ex->param1;
              else if (ex->param2 != 0 && v > ex->param2)
                v = ex->param2;
            }
            ShowInt(dialog, data, e, v);
          } else if (ex->kind == kKCtlExportByType || ex->kind == kKCtlExportString) {
            const char* s = KCabGetString(cab, key);
            if (s && dialog) KCtlPlatformSetControlText(dialog, data, e, s);
          } else if (ex->kind == kKCtlExportReal) {
            double v = KCabGetNumber(cab, key, 0.0);
            // Reals follow the same rule, with realMin and realMax.
            if (ex->realMin != 0 || ex->realMax != 0) {
              if (v < ex->realMin)
                v = ex->realMin;
              else if (ex->realMax != 0 && v > ex->realMax)
                v = ex->realMax;
            }
            if (dialog) SetControlTextFromDouble4p(dialog, id, v);
          }
          break;
        case kKCtlCheckBox: {
          // With no bool under the key, the element's own checked flag decides.
          bool on = KCabGetType(cab, key) == kKCabTypeBool ? KCabGetBool(cab, key, 0) != 0
                                                            : (e->flags & kKCtlFlagChecked) != 0;
          KCtlSetOrClearCheckBoxById(dialog, data, id, on ? 1 : 0);
          break;
        }
        case kKCtlRadioButton:
          if (ex->kind == kKCtlExportBoolean) {
            // A boolean radio is checked when the stored bool matches param1 taken as a bool, so a
            // true radio and a false radio can share a key. Other radios compare param1 as an
            // atom. If no radio matches, nothing changes here, and KeepLoadedChoices handles that
            // case.
            if (KCabGetType(cab, key) == kKCabTypeBool && (KCabGetBool(cab, key, 0) != 0) == (ex->param1 != 0))
              KCtlSetOneRadioButtonInGroupById(dialog, data, id);
          } else if (KCabGetType(cab, key) == kKCabTypeAtom &&
                     KCabGetAtom(cab, key, ASAtomNull) == (ASAtom)ex->param1) {
            KCtlSetOneRadioButtonInGroupById(dialog, data, id);
          }
          break;
        case kKCtlPulldown:
          LoadPulldown(dialog, data, e, cab, key);
          break;
        case kKCtlListBox:
          LoadList(dialog, data, e, cab, key);
          break;
        default:
          break;
      }
    }
    // Runs for every element whose key was loaded. Procedure elements with an edit type keep a
    // record too.
    KeepLoaded(dialog, data, e, cab, key);
  }
  KCtlDoAction(dialog, data, e, kKCtlTriggerAfterLoad);
}

// Counts loads in progress in data->loadNesting. The destructor takes the count back down when the
// scope ends.
struct Nesting {
  SKCtlData* data;
  explicit Nesting(SKCtlData* d) : data(d) { ++data->loadNesting; }
  ~Nesting() { --data->loadNesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

void LoadTree(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* first, SKCab* cab) {
  for (SKCtlElem* e = first; e; e = e->nextSibling) {
    // continue comes before the recursion, so a skipped element's children are skipped as well.
    if ((e->flags & kKCtlFlagSkipLoadHidden) && HiddenNow(data, e)) continue;
    {
      // This scope covers only the element's own load, not its children. Inside LoadAll the count
      // is therefore at least 2 while an element loads.
      Nesting n(data);
      LoadOne(dialog, data, e, cab);
    }
    LoadTree(dialog, data, e->firstChild, cab);
  }
}

// Whether a radio of e's group stores the value key holds in cab.
bool GroupShows(SKCtlData* data, SKCtlElem* r, SKCab* cab, const char* key) {
  // Walks the whole chain rather than the tree, so every radio sharing r's group is tested however
  // it is nested. The tests are the same ones LoadOne uses to check a radio.
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    if (e->type != kKCtlRadioButton || e->radioGroup != r->radioGroup || !e->exportRec) continue;
    const SKCtlExport* ex = e->exportRec;
    if (ex->kind == kKCtlExportBoolean) {
      if (KCabGetType(cab, key) == kKCabTypeBool && (KCabGetBool(cab, key, 0) != 0) == (ex->param1 != 0)) return true;
    } else if (KCabGetType(cab, key) == kKCabTypeAtom && KCabGetAtom(cab, key, ASAtomNull) == (ASAtom)ex->param1) {
      return true;
    }
  }
  return false;
}

// A choice that none of its radios shows (a word the dialog has no radio
// for) leaves a radio checked that means another value: that radio, left
// as it was after loading, gives back the value loaded.
void KeepLoadedChoices(SMacDialogInfo* dialog, SKCtlData* data, SKCab* cab) {
  if (!dialog) return;
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain) {
    if (e->type != kKCtlRadioButton || !e->exportRec || !e->exportRec->key) continue;
    SKCtlElemInfo* info = KCtlElemFindInfo(data, e);
    const char* key = e->exportRec->key;
    // Only the radio left checked after loading gets a record.
    if (!info || !MacDialogItemIsChecked(dialog, IdOf(data, e))) continue;
    const ASInt32 type = KCabGetType(cab, key);
    // Example: the key holds atom A, but the group has radios only for B and C. Whichever radio
    // stayed checked keeps A, and GiveBackLoaded restores A if that radio is still checked at
    // store time.
    if ((type != kKCabTypeAtom && type != kKCabTypeBool) || GroupShows(data, e, cab, key)) continue;
    ForgetLoaded(info);
    SKCab* value = KCabNewInner();
    if (type == kKCabTypeAtom) KCabPutAtom(value, "V", KCabGetAtom(cab, key, ASAtomNull));
    else KCabPutBool(value, "V", KCabGetBool(cab, key, 0));
    info->loadedValue = value;
  }
}

void LoadAll(SMacDialogInfo* dialog, SKCtlData* data, SKCab* cab) {
  Nesting n(data);
  LoadTree(dialog, data, data->dialog->root, cab);
  // Must follow the tree load, because it looks at which radios loading left checked.
  KeepLoadedChoices(dialog, data, cab);
}

// Builds a multi-list-typed cabinet holding copies of the selected rows' items, the form LoadList
// reads back.
SKCab* MultiSelection(SMacDialogInfo* dialog, ASInt32 id) {
  SKCab* out = KCabNewInner();
  // If anything raises, the half-built cabinet is destroyed and the raise goes on, so the caller
  // gets either a whole cabinet or the raise.
  DURING
    KCabPutAtom(out, "Type", ASAtomFromString(kKCtlMultiListType));
    // Without a dialog the result is an empty typed cabinet.
    ASInt32 count = dialog ? MacListBoxMultiGetSelCount(dialog, id) : 0;
    if (count > 0) {
      std::vector<ASInt32> rows((size_t)count);
      // count becomes what the getter reports. Rows with no attached item add nothing.
      count = MacListBoxMultiGetSelectedIndexList(dialog, id, rows.data(), count);
      for (ASInt32 k = 0; k < count; ++k)
        if (SKCab* item = AttachedItem(dialog, id, rows[(size_t)k])) KCabPutCab(out, "", KCabDup(item));
    }
  HANDLER
    KCabDestroy(out);
    RERAISE();
  END_HANDLER
  return out;
}

void StoreItem(SKCab* cab, const char* key, ASInt32 kind, SKCab* item) {
  // A null item puts nothing, so the key keeps whatever the cabinet held before.
  if (!item) return;
  if (kind == kKCtlExportListAtom) {
    ASAtom k;
    if (ItemKey(item, &k)) KCabPutAtom(cab, key, k);
  } else if (kind == kKCtlExportPulldownString) {
    if (const char* s = KCabGetString(item, "S")) KCabPutStringCopy(cab, key, s);
  } else {
    KCabPutCab(cab, key, KCabDup(item));
  }
}

void StoreOne(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e, SKCab* cab) {
  // A hidden or disabled element stores nothing and fires no stored action unless
  // kKCtlFlagStoreAlways is set. Its key keeps its old value.
  if (!(e->flags & kKCtlFlagStoreAlways) && !ShownAndEnabled(data, e)) return;
  SKCtlExport* ex = e->exportRec;
  if (ex && ex->key) {
    const char* key = ex->key;
    ASInt32 id = IdOf(data, e);
    if (ex->kind == kKCtlExportProc) {
      if (ex->proc) ex->proc(dialog, id, kKCtlExportStore, cab, key, ex->user);
    } else {
      switch (e->type) {
        case kKCtlStaticText:
        case kKCtlEditText:
          if (ex->kind == kKCtlExportInt) {
            ASInt32 v = 0;
            // Text that does not parse stores 0, and no range is applied on store.
            if (!StringToInt32(ReadText(dialog, data, e, kIntTextBytes).data(), &v)) v = 0;
            KCabPutInt(cab, key, v);
          } else if (ex->kind == kKCtlExportReal) {
            double v = 0;
            if (!StringToFloat(ReadText(dialog, data, e, kRealTextBytes).data(), &v)) v = 0;
            KCabPutDouble(cab, key, v);
          } else if (ex->kind == kKCtlExportByType || ex->kind == kKCtlExportString) {
            KCabPutStringCopy(cab, key, ReadText(dialog, data, e, kStringTextBytes).data());
          }
          break;
        case kKCtlCheckBox:
          // Without a dialog the box stores false.
          KCabPutBool(cab, key, dialog && MacDialogItemIsChecked(dialog, id) ? 1 : 0);
          break;
        case kKCtlRadioButton:
          // An unchecked radio stores nothing, so the checked radio of a group sets the key. An
          // atom radio with param1 0 puts nothing even when checked.
          if (dialog && MacDialogItemIsChecked(dialog, id)) {
            if (ex->kind == kKCtlExportBoolean)
              KCabPutBool(cab, key, ex->param1 ? 1 : 0);
            else if (ex->param1 != 0)
              KCabPutAtom(cab, key, (ASAtom)ex->param1);
          }
          break;
        case kKCtlPulldown:
          if (dialog) {
            // An entry without a key names no value: nothing is put.
            SKCab* item = AttachedItem(dialog, id, MacMenuGetCurSel(dialog, id));
            ASAtom itemKey;
            // The key check comes first even for the string kind, which stores "S" rather than the
            // key.
            if (ItemKey(item, &itemKey)) StoreItem(cab, key, ex->kind, item);
          }
          break;
        case kKCtlListBox:
          // A multi-select list stores even without a dialog, giving an empty typed cabinet.
          if (e->flags & kKCtlFlagMultiSelect)
            KCabPutCab(cab, key, MultiSelection(dialog, id));
          else if (dialog)
            StoreItem(cab, key, ex->kind == kKCtlExportListAtom ? ex->kind : kKCtlExportByType,
                      AttachedItem(dialog, id, MacListBoxGetSelectedIndex(dialog, id)));
          break;
        default:
          break;
      }
    }
    // Runs after the store so it can replace what was just put.
    GiveBackLoaded(dialog, data, e, cab, key);
  }
  KCtlDoAction(dialog, data, e, kKCtlTriggerStored);
}

void StoreTree(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* first, SKCab* cab) {
  // Unlike LoadTree nothing is skipped here. A hidden parent's children are still visited, and
  // each decides through ShownAndEnabled.
  for (SKCtlElem* e = first; e; e = e->nextSibling) {
    StoreOne(dialog, data, e, cab);
    StoreTree(dialog, data, e->firstChild, cab);
  }
}

// False when the element refuses its value.
bool VerifyOne(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e) {
  SKCtlExport* ex = e->exportRec;
  // An element with no key, or one that is hidden or disabled, is accepted.
  if (!ex || !ex->key || !ShownAndEnabled(data, e)) return true;
  ASInt32 id = IdOf(data, e);
  if (ex->kind == kKCtlExportProc)
    return !ex->proc || ex->proc(dialog, id, kKCtlExportVerify, data->exportCab, ex->key, ex->user) != 1;
  // Only edit fields are checked beyond this point.
  if (e->type != kKCtlEditText) return true;
  if (ex->kind == kKCtlExportInt) {
    ASInt32 v;
    if (!StringToInt32(ReadText(dialog, data, e, kIntTextBytes).data(), &v)) return false;
    // The range applies only when param2 is nonzero, so with param2 0 any readable number passes,
    // even one below param1.
    return ex->param2 == 0 || (v >= ex->param1 && v <= ex->param2);
  }
  if (ex->kind == kKCtlExportReal) {
    double v;
    // Non-finite values are refused even when the text parses.
    if (!StringToFloat(ReadText(dialog, data, e, kRealTextBytes).data(), &v) || !std::isfinite(v)) return false;
    return ex->realMax == 0 || (v >= ex->realMin && v <= ex->realMax);
  }
  if (ex->kind == kKCtlExportByType || ex->kind == kKCtlExportString) {
    // param2 above zero is a byte limit. strlen counts UTF-8 bytes, so "é" counts as 2.
    if (ex->param2 <= 0) return true;
    return std::strlen(ReadText(dialog, data, e, kStringTextBytes).data()) <= (size_t)ex->param2;
  }
  return true;
}

}  // namespace

std::string KCtlFieldLabelUTF8(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* field) {
  // The label is the sibling just before the field, and only when it is static text.
  SKCtlElem* label = field ? field->prevSibling : nullptr;
  if (!dialog || !data || !label || label->type != kKCtlStaticText) return "";
  std::string text = ReadText(dialog, data, label, 200).data();
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

namespace {

// A number field that refused its text says which field, what it was given
// and what it takes: a beep and a selected field alone leave a person guessing.
void ReportRefusedNumber(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* e) {
  const SKCtlExport* ex = e->exportRec;
  const bool whole = ex->kind == kKCtlExportInt;
  // Only integer and real edit fields get a message. Other refused elements are left to the
  // caller's beep and selection.
  if (!dialog || e->type != kKCtlEditText || (!whole && ex->kind != kKCtlExportReal)) return;
  const std::vector<char> full = ReadText(dialog, data, e, kStringTextBytes);
  char given[64];
  // given is cut to fit 64 bytes and used only to show the text and to tell an empty field.
  CopyCutUTF8(given, sizeof given, full.data());
  bool reads;
  if (whole) {
    ASInt32 v;
    // The text is read again at the same sizes VerifyOne uses, so the result matches the test that
    // refused it.
    reads = StringToInt32(ReadText(dialog, data, e, kIntTextBytes).data(), &v) != 0;
  } else {
    double v;
    reads = StringToFloat(ReadText(dialog, data, e, kRealTextBytes).data(), &v) && std::isfinite(v);
  }
  char wrong[200], todo[200];
  // Three cases follow: an empty field, text that does not read as a number, and a number that
  // reads but falls outside the range.
  if (!given[0])
    FormatMessageByKeyUTF8(nullptr, "kctl.number.empty", "The field is empty.", wrong, sizeof wrong, "");
  else if (!reads)
    FormatMessageByKeyUTF8(nullptr, whole ? "kctl.number.notwhole" : "kctl.number.notnumber",
                           whole ? "\"%s\" is not a whole number." : "\"%s\" is not a number.", wrong, sizeof wrong,
                           "s", given);
  else
    FormatMessageByKeyUTF8(nullptr, "kctl.number.outside", "\"%s\" is outside what this field takes.", wrong,
                           sizeof wrong, "s", given);
  // The hint follows VerifyOne's rule: a range is named only when the maximum is nonzero.
  if (whole && ex->param2 != 0) {
    FormatMessageByKeyUTF8(nullptr, "kctl.number.wholerange", "Type a whole number from %ld to %ld.", todo,
                           sizeof todo, "ll", (long)ex->param1, (long)ex->param2);
  } else if (whole) {
    FormatMessageByKeyUTF8(nullptr, "kctl.number.whole", "Type a whole number, such as 3.", todo, sizeof todo, "");
  } else if (ex->realMax != 0) {
    char low[32], high[32];
    // %g gives short forms, so 0.5 shows as "0.5" and 100 as "100".
    std::snprintf(low, sizeof low, "%g", ex->realMin);
    std::snprintf(high, sizeof high, "%g", ex->realMax);
    FormatMessageByKeyUTF8(nullptr, "kctl.number.realrange", "Type a number from %s to %s.", todo, sizeof todo, "ss",
                           low, high);
  } else {
    FormatMessageByKeyUTF8(nullptr, "kctl.number.real", "Type a number, such as 2.5.",
                           todo, sizeof todo, "");
  }
  // The fault and the hint are joined by one space, and the field's label is put in front when
  // there is one.
  std::string text = std::string(wrong) + " " + todo;
  const std::string label = KCtlFieldLabelUTF8(dialog, data, e);
  if (!label.empty()) {
    char named[500];
    FormatMessageByKeyUTF8(nullptr, "kctl.number.field", "\"%s\": %s", named, sizeof named, "ss", label.c_str(),
                           text.c_str());
    text = named;
  }
  ErrMessageUTF8(text.c_str());
}

// Depth first, parent before children and siblings in order. It stops at the first refusal and
// reports that element through *failed. With editFieldsOnly set, other elements are not checked,
// but their children still are.
bool VerifyTree(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* first, SKCtlElem** failed,
                bool editFieldsOnly = false) {
  for (SKCtlElem* e = first; e; e = e->nextSibling) {
    if ((!editFieldsOnly || e->type == kKCtlEditText) && !VerifyOne(dialog, data, e)) {
      *failed = e;
      return false;
    }
    if (!VerifyTree(dialog, data, e->firstChild, failed, editFieldsOnly)) return false;
  }
  return true;
}

}  // namespace

// Without whole, anything StringToInt32 accepts passes.
ASBool KCtlParseInt32(const char* text, ASInt32* value, ASBool whole) {
  ASInt32 v;
  if (!StringToInt32(text, &v)) return 0;
  if (whole) {
    // Past the number StringToInt32 read: blanks, a sign and digits.
    const char* p = text;
    while (std::isspace((unsigned char)*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    while (std::isdigit((unsigned char)*p)) ++p;
    while (*p == ' ' || *p == '\t') ++p;
    // With whole, only blanks may follow the digits: "12 " passes and "12.5" fails at the dot.
    if (*p) return 0;
  }
  // value is written only on success and may be null when only the check is wanted.
  if (value) *value = v;
  return 1;
}

// ---- Loading and storing

void KCtlForgetLoadedChoice(SKCtlData* data, SKCtlElem* radio) {
  // Drops the loaded records of every radio in radio's group, found through the chain. After that
  // the checked radio's own value is what gets stored.
  if (!data || !radio) return;
  for (SKCtlElem* e = data->dialog->chainFirst; e; e = e->nextInChain)
    if (e->type == kKCtlRadioButton && e->radioGroup == radio->radioGroup)
      if (SKCtlElemInfo* info = KCtlElemFindInfo(data, e)) ForgetLoaded(info);
}

void KCtlLoadElementsFromCab(SMacDialogInfo* dialog, SKCtlData* data, ASBool withPosition) {
  if (!data) return;
  // Where it was last put, else (also with nowhere to keep a place) in the
  // middle of the desktop.
  if (withPosition && dialog) {
    // -99999 marks a missing coordinate. Both are needed, else the dialog is centred.
    ASInt32 x = data->posCab ? KCabGetInt(data->posCab, "PosX", -99999) : -99999;
    ASInt32 y = data->posCab ? KCabGetInt(data->posCab, "PosY", -99999) : -99999;
    if (x != -99999 && y != -99999)
      SetVisibleDialogPos(dialog, x, y);
    else
      CentreDialog(dialog);
  }
  // Without an export cabinet the position is still set but no values load.
  if (data->exportCab) LoadAll(dialog, data, data->exportCab);
}

void KCtlLoadElementsFromSpecificCab(SMacDialogInfo* dialog, SKCab* cab) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !cab) return;
  // The cabinet is swapped in with onlyKnownKeys on, so elements whose keys it lacks keep what
  // they show. Both fields are restored on return and when a raise passes through.
  SKCab* saved = data->exportCab;
  ASBool savedOnly = data->onlyKnownKeys;
  data->exportCab = cab;
  data->onlyKnownKeys = 1;
  DURING
    LoadAll(dialog, data, cab);
  HANDLER
    data->exportCab = saved;
    data->onlyKnownKeys = savedOnly;
    RERAISE();
  END_HANDLER
  data->exportCab = saved;
  data->onlyKnownKeys = savedOnly;
}

SKCab* KCtlStoreElementsToCab(SMacDialogInfo* dialog, SKCtlData* data, ASBool withPosition) {
  // Returns the export cabinet itself, filled in place, or null without data. The position is
  // stored first when asked.
  if (!data) return nullptr;
  if (withPosition) KCtlStorePos(dialog, data);
  if (data->exportCab) StoreTree(dialog, data, data->dialog->root, data->exportCab);
  return data->exportCab;
}

SKCab* KCtlAdvanceExport(SMacDialogInfo* dialog, SKCab* cab, ASBool copyFirst) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !cab) return cab;
  // With copyFirst, cab starts as a copy of the export cabinet, so keys nothing stores (such as
  // those of hidden elements) carry its values.
  if (copyFirst && data->exportCab && data->exportCab != cab) KCabCopy(data->exportCab, cab);
  SKCab* saved = data->exportCab;
  // For the store's duration data->exportCab is cab. It is put back afterwards, also when a raise
  // passes through.
  data->exportCab = cab;
  DURING
    StoreTree(dialog, data, data->dialog->root, cab);
  HANDLER
    data->exportCab = saved;
    RERAISE();
  END_HANDLER
  data->exportCab = saved;
  return cab;
}

SKCtlElem* KCtlLastRefusedElement(SMacDialogInfo* dialog) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  // The element refused by the last KCtlVerifyElements, or null.
  return data && data->dialog ? data->refused : nullptr;
}

ASBool KCtlVerifyElements(SMacDialogInfo* dialog, SKCtlData* data) {
  // Cleared first, so a verify that passes leaves no refused element.
  if (data) data->refused = nullptr;
  // Without data or an export cabinet, everything is accepted.
  if (!data || !data->exportCab) return 1;
  SKCtlElem* failed = nullptr;
  if (VerifyTree(dialog, data, data->dialog->root, &failed)) return 1;
  data->refused = failed;
  // A field's own procedure says what it refused and what it takes.
  SKCtlExport* ex = failed->exportRec;
  // A procedure element reports its own refusal; other elements with an export record get the
  // number message.
  if (dialog && ex && ex->kind == kKCtlExportProc && ex->proc)
    ex->proc(dialog, IdOf(data, failed), kKCtlExportVerifyReport, data->exportCab, ex->key, ex->user);
  else if (ex)
    ReportRefusedNumber(dialog, data, failed);
  // The beep and the field selection follow every refusal.
  PfSysBeep();
  if (dialog) MacDialogSelectEditItem(dialog, IdOf(data, failed));
  return 0;
}

ASBool KCtlEditFieldsReadable(SMacDialogInfo* dialog, std::string* label) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data || !data->dialog || !data->exportCab) return 1;
  SKCtlElem* failed = nullptr;
  // Checks edit fields only. Unlike KCtlVerifyElements it sets no refused element, beeps nothing
  // and shows no message; it only gives the first refused field's label.
  if (VerifyTree(dialog, data, data->dialog->root, &failed, true)) return 1;
  if (label) *label = KCtlFieldLabelUTF8(dialog, data, failed);
  return 0;
}

ASInt32 KCtlCallCustomExportProc(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, ASInt32 callKind,
                                 SKCab* cab) {
  if (!element || !element->exportRec || element->exportRec->kind != kKCtlExportProc || !element->exportRec->proc)
    return 1;
  // The cabinet defaults to the export cabinet, and the id is -1 without data.
  if (!cab && data) cab = data->exportCab;
  ASInt32 id = data ? IdOf(data, element) : -1;
  return element->exportRec->proc(dialog, id, callKind, cab, element->exportRec->key, element->exportRec->user);
}

// ---- Filling

namespace {

// Adds an entry for every item with a display text, the item itself attached
// to it: the list must outlive the entries.
void AddAttachedEntries(SMacDialogInfo* dialog, ASInt32 id, SKCab* list,
                        ASInt32 (*add)(SMacDialogInfo*, ASInt32, const char*)) {
  // The lambda captures nothing, so it can convert to the callback's function pointer. Fill
  // carries the dialog, id and adder through the void pointer instead.
  struct Fill {
    SMacDialogInfo* dialog;
    ASInt32 id;
    ASInt32 (*add)(SMacDialogInfo*, ASInt32, const char*);
  } fill{dialog, id, add};
  KCtlForEachListItem(
      list,
      [](SKCab* item, void* p) -> ASBool {
        Fill* f = static_cast<Fill*>(p);
        const char* s = KCabGetString(item, "S");
        // An item with no "S" gets no entry, and the callback returns 1 in every case.
        if (!s) return 1;
        ASInt32 index = f->add(f->dialog, f->id, s);
        // The item pointer itself is attached, not a copy. That is why AdoptList parks an owned
        // list rather than dropping it. A negative index attaches nothing.
        if (index >= 0) MacMenuAttachData(f->dialog, f->id, index, reinterpret_cast<intptr_t>(item));
        return 1;
      },
      &fill);
}

}  // namespace

void KCtlFillPulldownFromKCab(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, SKCab* list,
                              ASBool clear, ASBool adopt) {
  if (!element) return;
  if (dialog) {
    ASInt32 id = IdOf(data, element);
    MacMenuUpdateStart(dialog, id);
    // Without clear, the new entries are appended after the existing ones.
    if (clear) MacMenuClear(dialog, id);
    AddAttachedEntries(dialog, id, list, MacMenuAddItemUTF8);
    MacMenuUpdateComplete(dialog, id);
  }
  // The list is adopted even without a dialog.
  if (adopt) AdoptList(data, element, list);
}

void KCtlFillPulldownFromKCabById(SMacDialogInfo* dialog, ASInt32 id, SKCab* list, ASBool clear, ASBool adopt) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data) return;
  KCtlFillPulldownFromKCab(dialog, data, KCtlPlatformGetElemFromControlId(data, id), list, clear, adopt);
}

void KCtlFillListBoxFromKCab(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, SKCab* list,
                             ASBool clear, ASBool adopt) {
  if (!element) return;
  if (dialog) {
    ASInt32 id = IdOf(data, element);
    // List boxes have no start call; only the end-update call follows the additions.
    if (clear) MacListBoxClear(dialog, id);
    AddAttachedEntries(dialog, id, list, MacListBoxAddItemUTF8);
    MacListBoxEndUpdate(dialog, id);
  }
  if (adopt) AdoptList(data, element, list);
}

void KCtlFillTreeFromKCab(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, SKCab* list, ASBool clear,
                          ASBool adopt) {
  if (!element) return;
  if (dialog) {
    ASInt32 id = IdOf(data, element);
    SKCtlElemInfo* info = KCtlElemFindInfo(data, element);
    if (clear) {
      // The tree never owns what is attached to its rows; the run's copies go
      // once the rows are gone.
      MacTreeClear(dialog, id);
      // Copies are emptied only together with the rows. Without clear they build up alongside the
      // appended rows.
      if (info->treeCopies) KCabMakeEmpty(info->treeCopies);
    }
    if (!info->treeCopies) info->treeCopies = KCabNewInner();
    struct Fill {
      SMacDialogInfo* dialog;
      ASInt32 id;
      SKCab* copies;
    } fill{dialog, id, info->treeCopies};
    KCtlForEachListItem(
        list,
        [](SKCab* item, void* p) -> ASBool {
          Fill* f = static_cast<Fill*>(p);
          const char* s = KCabGetString(item, "S");
          if (!s) return 1;
          // The item's "I" integer, 0 when missing, goes with each row.
          ASInt32 index = MacTreeAddItemUtf8(f->dialog, f->id, s, KCabGetInt(item, "I", 0));
          // Each row points at a copy held in treeCopies, so the tree does not depend on the list
          // outliving its rows.
          SKCab* copy = KCabDup(item);
          KCabPutCab(f->copies, "", copy);
          MacTreeAttachCab(f->dialog, f->id, index, copy);
          return 1;
        },
        &fill);
    MacTreeEndUpdate(dialog, id);
  }
  if (adopt) AdoptList(data, element, list);
}

// ---- Selecting

ASBool KCtlPulldownSelectByKey(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, ASAtom key) {
  if (!dialog || !element) return 0;
  ASInt32 id = IdOf(data, element);
  ASInt32 count = MacMenuCountItems(dialog, id);
  // Scans the entries in order, so with duplicate keys the first one is selected. The selection
  // action fires only on a match.
  for (ASInt32 k = 0; k < count; ++k) {
    ASAtom itemKey;
    if (ItemKey(AttachedItem(dialog, id, k), &itemKey) && itemKey == key) {
      MacMenuSetCurSel(dialog, id, k);
      KCtlDoAction(dialog, data, element, kKCtlTriggerSelectionChanged);
      return 1;
    }
  }
  return 0;
}

ASBool KCtlListSelectByKey(SMacDialogInfo* dialog, SKCtlData* data, SKCtlElem* element, ASAtom key) {
  if (!dialog || !element) return 0;
  ASInt32 id = IdOf(data, element);
  ASInt32 count = MacListBoxCountItems(dialog, id);
  for (ASInt32 row = 0; row < count; ++row) {
    ASAtom itemKey;
    if (ItemKey(AttachedItem(dialog, id, row), &itemKey) && itemKey == key) {
      // A multi-select list adds the row to the selection without clearing others, which is why
      // LoadList clears first. No action is fired here, unlike for pulldowns.
      if (element->flags & kKCtlFlagMultiSelect)
        MacListBoxMultiSelectItem(dialog, id, row, 1);
      else
        MacListBoxSetSelectedIndex(dialog, id, row);
      return 1;
    }
  }
  return 0;
}

SKCab* KCtlGetSelectedPulldownItem(SMacDialogInfo* dialog, ASInt32 id) {
  if (!dialog) return nullptr;
  // Null without a dialog or when the current entry has no attached item.
  return AttachedItem(dialog, id, MacMenuGetCurSel(dialog, id));
}

ASAtom KCtlGetSelectedPulldownItemKey(SMacDialogInfo* dialog, ASInt32 id) {
  ASAtom key;
  // ASAtomNull when there is no selected item or it has no key.
  return ItemKey(KCtlGetSelectedPulldownItem(dialog, id), &key) ? key : ASAtomNull;
}

ASBool PulldownSelectFromKeyById(SMacDialogInfo* dialog, ASInt32 id, ASAtom key) {
  SKCtlData* data = KCtlDataForDialog(dialog);
  if (!data) return 0;
  // Looks up the element for the control id and selects by key through KCtlPulldownSelectByKey.
  return KCtlPulldownSelectByKey(dialog, data, KCtlPlatformGetElemFromControlId(data, id), key);
}

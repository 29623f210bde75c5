// Pages a deletion took out of the tree. Their objects stay in qpdf's
// document, and the writer saves whatever is still reachable: a link on a
// kept page to a deleted one, an outline item, a named destination, a
// structure element, a field's widget, a bead would each carry the whole
// page (its contents, its annotations) into the file, outside the page tree.
//
// The work is done once for many deletions, not once for each: runs delete
// pages one at a time from documents of 100,000 pages. A deletion records
// the pages; settling prunes what belonged to them (fields, outline
// destinations, named destinations, structure) before anything reads those
// (a copy of pages out of or into the document, a save); severing, before a
// save, takes out every reference still left to them or their annotations,
// the known ones as their kind wants (a link loses its destination, a GoTo
// leaves its action chain, a bead its thread, an open action goes) and then
// any other by a walk over everything the file would hold, which removes
// the holder of such a reference and never writes null. Pages that copies
// refer to but did not copy are dropped pages of the copy (stand-ins,
// PDCopy.cpp), and go the same way; so do the links of pages that came from
// another document that name a destination this one does not define. With
// no page dropped, the walk is left out when what the copies lead to (the
// copier notes it) is all there.
#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "host/ASFixed.h"
#include "host/PDPriv.h"

namespace hostpdf {
namespace {

using GenSet = std::unordered_set<QPDFObjGen, QPDFObjHash>;

constexpr int kMaxChain = 64;

bool IsName(QPDFObjectHandle h, const char* name) { return h.isNameAndEquals(name); }

bool In(const GenSet& set, QPDFObjectHandle h) { return h.isIndirect() && set.count(h.getObjGen()) > 0; }

// The pages deleted that are still out of the tree; pages put back are no
// longer dropped.
std::vector<QPDFObjGen> StillOut(PDDoc doc, const std::vector<QPDFObjGen>& pages) {
  EnsureIndex(doc);
  std::vector<QPDFObjGen> out;
  GenSet seen;
  for (const QPDFObjGen& og : pages)
    if (!doc->pageIndex.count(og) && seen.insert(og).second) out.push_back(og);
  return out;
}

// Whether an explicit destination (an array, or a dictionary's /D) shows a dropped page.
bool ShowsDropped(QPDFObjectHandle dest, const GenSet& pages) {
  if (dest.isDictionary()) dest = dest.getKey("/D");
  return dest.isArray() && dest.getArrayNItems() > 0 && In(pages, dest.getArrayItem(0));
}

// An action (a dictionary, or an array of them) without the GoTo actions to
// dropped pages, their /Next chains kept: null when nothing is left.
QPDFObjectHandle CutActions(QPDFObjectHandle action, const GenSet& pages, int depth) {
  if (depth > kMaxChain) return action;
  if (action.isArray()) {
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    bool changed = false;
    for (auto& a : action.aitems()) {
      QPDFObjectHandle c = CutActions(a, pages, depth + 1);
      changed |= c.isNull() || c.getObjectPtr() != a.getObjectPtr();
      if (!c.isNull()) kept.appendItem(c);
    }
    if (!changed) return action;
    if (kept.getArrayNItems() == 0) return QPDFObjectHandle::newNull();
    return kept.getArrayNItems() == 1 ? kept.getArrayItem(0) : kept;
  }
  if (!action.isDictionary()) return action;
  QPDFObjectHandle next = action.getKey("/Next");
  QPDFObjectHandle rest = next.isNull() ? next : CutActions(next, pages, depth + 1);
  const bool goes = IsName(action.getKey("/S"), "/GoTo") && ShowsDropped(action.getKey("/D"), pages);
  if (goes) return rest;
  if (!next.isNull()) {
    if (rest.isNull()) action.removeKey("/Next");
    else if (rest.getObjectPtr() != next.getObjectPtr()) action.replaceKey("/Next", rest);
  }
  return action;
}

// holder's action under key without the GoTo actions to dropped pages.
void CutActionKey(QPDFObjectHandle holder, const char* key, const GenSet& pages) {
  QPDFObjectHandle a = holder.getKey(key);
  if (a.isNull()) return;
  QPDFObjectHandle kept = CutActions(a, pages, 0);
  if (kept.isNull()) holder.removeKey(key);
  else if (kept.getObjectPtr() != a.getObjectPtr()) holder.replaceKey(key, kept);
}

// The actions of an additional-actions dictionary (/AA), each cut.
void CutAdditionalActions(QPDFObjectHandle holder, const GenSet& pages) {
  QPDFObjectHandle aa = holder.getKey("/AA");
  if (!aa.isDictionary()) return;
  std::vector<std::string> keys;
  for (auto& e : aa.ditems()) keys.push_back(e.first);
  for (const std::string& k : keys) CutActionKey(aa, k.c_str(), pages);
}

// A link, widget or other annotation of a kept page: its destination and
// actions lose the dropped pages.
void SeverAnnotation(QPDFObjectHandle a, const GenSet& pages) {
  if (ShowsDropped(a.getKey("/Dest"), pages)) a.removeKey("/Dest");
  CutActionKey(a, "/A", pages);
  CutAdditionalActions(a, pages);
}

// Outline items keep their titles; a GoTo in an item's /Next chain to a
// dropped page leaves the chain (an item's own destination went when the
// pages were settled).
void SeverOutlines(QPDFObjectHandle catalog, const GenSet& pages) {
  QPDFObjectHandle root = catalog.getKey("/Outlines");
  if (!root.isDictionary()) return;
  std::unordered_set<const QPDFObject*> seen{root.getObjectPtr()};
  std::vector<QPDFObjectHandle> todo{root.getKey("/First")};
  while (!todo.empty()) {
    QPDFObjectHandle item = todo.back();
    todo.pop_back();
    if (!item.isDictionary() || !seen.insert(item.getObjectPtr()).second) continue;
    if (ShowsDropped(item.getKey("/Dest"), pages)) item.removeKey("/Dest");
    CutActionKey(item, "/A", pages);
    todo.push_back(item.getKey("/Next"));
    todo.push_back(item.getKey("/First"));
  }
}

// Threads lose the beads of dropped pages; a thread left without beads goes.
void SeverThreads(QPDFObjectHandle catalog, const GenSet& pages) {
  QPDFObjectHandle threads = catalog.getKey("/Threads");
  if (!threads.isArray()) return;
  QPDFObjectHandle keptThreads = QPDFObjectHandle::newArray();
  bool changed = false;
  for (auto& t : threads.aitems()) {
    if (!t.isDictionary()) {
      keptThreads.appendItem(t);
      continue;
    }
    std::vector<QPDFObjectHandle> beads;
    std::unordered_set<const QPDFObject*> seen;
    bool cut = false;
    for (QPDFObjectHandle b = t.getKey("/F"); b.isDictionary() && seen.insert(b.getObjectPtr()).second;
         b = b.getKey("/N")) {
      if (In(pages, b.getKey("/P"))) cut = true;
      else beads.push_back(b);
    }
    if (!cut) {
      keptThreads.appendItem(t);
      continue;
    }
    changed = true;
    if (beads.empty()) continue;
    for (size_t i = 0; i < beads.size(); ++i) {
      beads[i].replaceKey("/N", beads[(i + 1) % beads.size()]);
      beads[i].replaceKey("/V", beads[(i + beads.size() - 1) % beads.size()]);
      beads[i].replaceKey("/T", t);
    }
    t.replaceKey("/F", beads.front());
    keptThreads.appendItem(t);
  }
  if (!changed) return;
  if (keptThreads.getArrayNItems() == 0) catalog.removeKey("/Threads");
  else catalog.replaceKey("/Threads", keptThreads);
}

// The destinations a document defines by name, once those of dropped pages went.
struct Defined {
  std::unordered_set<std::string> strings, names;
};

// An explicit destination (an array of a page and how to show it, or a
// dictionary's /D) whose page is dropped or null.
bool LostPage(QPDFObjectHandle dest, const GenSet& gone) {
  // hasKey first: a key looked up and missing costs a new null object, and
  // the save's walk asks this of every dictionary.
  if (dest.isDictionary()) {
    if (!dest.hasKey("/D")) return false;
    dest = dest.getKey("/D");
  }
  if (!dest.isArray() || dest.getArrayNItems() < 2 || !IsDestKind(dest.getArrayItem(1))) return false;
  QPDFObjectHandle page = dest.getArrayItem(0);
  return In(gone, page) || page.isNull();
}

// Takes out of the catalog's /Dests and the /Dests name tree the names of
// lost pages, and tells the names left.
Defined PruneLostNames(PDDoc doc, const GenSet& gone) {
  Defined d;
  QPDFObjectHandle root = QOf(doc).getRoot();
  QPDFObjectHandle dests = root.getKey("/Dests");
  if (dests.isDictionary()) {
    std::vector<std::string> cut;
    for (auto& e : dests.ditems()) {
      if (LostPage(e.second, gone)) cut.push_back(e.first);
      else d.names.insert(e.first);
    }
    for (const std::string& k : cut) dests.removeKey(k);
  }
  QPDFObjectHandle names = root.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
  if (tree.isDictionary()) {
    // One pass: a book's tree holds tens of thousands of names.
    RemoveNameTreePairs(tree, [&](QPDFObjectHandle k, QPDFObjectHandle v) {
      if (LostPage(v, gone)) return true;
      d.strings.insert(k.getStringValue());
      return false;
    });
  }
  return d;
}

// Whether everything the copies since the last save lead to is there: every
// name they use is defined, and no destination of theirs shows a null page.
bool CopiesLeadSomewhere(const _t_PDDocRec::ForeignLeads::Ways& leads, const Defined& defined) {
  for (const std::string& s : leads.strings)
    if (!defined.strings.count(s)) return false;
  for (const std::string& n : leads.names)
    if (!defined.names.count(n)) return false;
  for (QPDFObjectHandle page : leads.pages)
    if (page.isNull()) return false;
  return true;
}

// Whether a destination of this file leads nowhere: its page is lost, or
// the name it gives is defined nowhere.
bool LeadsNowhere(QPDFObjectHandle dest, const GenSet& gone, const Defined& defined) {
  if (dest.isString()) return !defined.strings.count(dest.getStringValue());
  if (dest.isName()) return !defined.names.count(dest.getName());
  return LostPage(dest, gone);
}

// An action dictionary (a structure element has an /S too, and says what it is).
bool IsAction(QPDFObjectHandle h) {
  if (!h.isDictionary() || !h.hasKey("/S") || !h.getKey("/S").isName()) return false;
  return !h.hasKey("/Type") || IsName(h.getKey("/Type"), "/Action");
}

// An action (a dictionary, or an array of them) without the GoTo actions
// that lead nowhere, their /Next chains kept: null when nothing is left.
QPDFObjectHandle CutDeadGoTos(QPDFObjectHandle action, const GenSet& gone, const Defined& defined, int depth) {
  if (depth > kMaxChain) return action;
  if (action.isArray()) {
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    bool changed = false;
    for (auto& a : action.aitems()) {
      QPDFObjectHandle c = CutDeadGoTos(a, gone, defined, depth + 1);
      changed |= c.isNull() || c.getObjectPtr() != a.getObjectPtr();
      if (!c.isNull()) kept.appendItem(c);
    }
    if (!changed) return action;
    if (kept.getArrayNItems() == 0) return QPDFObjectHandle::newNull();
    return kept.getArrayNItems() == 1 ? kept.getArrayItem(0) : kept;
  }
  if (!IsAction(action)) return action;
  QPDFObjectHandle next = action.getKey("/Next");
  QPDFObjectHandle rest = next.isNull() ? next : CutDeadGoTos(next, gone, defined, depth + 1);
  if (IsName(action.getKey("/S"), "/GoTo") && LeadsNowhere(action.getKey("/D"), gone, defined)) return rest;
  if (!next.isNull()) {
    if (rest.isNull()) action.removeKey("/Next");
    else if (rest.getObjectPtr() != next.getObjectPtr()) action.replaceKey("/Next", rest);
  }
  return action;
}

// A link's destination and action without the ways that lead nowhere.
void CutDeadWays(QPDFObjectHandle link, const GenSet& gone, const Defined& defined) {
  QPDFObjectHandle dest = link.getKey("/Dest");
  if (!dest.isNull() && LeadsNowhere(dest, gone, defined)) link.removeKey("/Dest");
  QPDFObjectHandle action = link.getKey("/A");
  if (action.isNull()) return;
  QPDFObjectHandle kept = CutDeadGoTos(action, gone, defined, 0);
  if (kept.isNull())
    link.removeKey("/A");
  else if (kept.getObjectPtr() != action.getObjectPtr())
    link.replaceKey("/A", kept);
}

// The last word: whatever the file would hold that still refers to one of
// gone loses the reference, and more than the reference where that alone
// would leave a way to nothing. A dictionary loses the key, an array the
// item (a number or name tree its pair); a destination whose page is gone
// or null, or whose name is defined nowhere, goes from its holder; a GoTo
// action to one leaves its action chain. Nothing becomes null, and nothing
// is entered through gone. Remote (GoToR) and structure (/SD) destinations
// are not pages of this file and stay.
void SeverEverything(QPDF& q, const GenSet& gone, const Defined& defined) {
  static const std::string kNoKey;
  std::unordered_set<const QPDFObject*> seen;
  // A value, and the key it is under (the tree arrays hold pairs).
  std::vector<std::pair<QPDFObjectHandle, std::string>> todo{{q.getTrailer(), ""}};
  // What a holder does with a value under key: keep it (true, maybe
  // replaced by what is left of it) or lose it.
  // The kind of each value is asked once: most are numbers and names.
  auto keep = [&](const std::string& key, QPDFObjectHandle& v, qpdf_object_type_e type) {
    if (v.isIndirect() && gone.count(v.getObjGen())) return false;
    const bool array = type == ::ot_array, dict = type == ::ot_dictionary;
    if (!array && !dict) {
      if (type != ::ot_string && type != ::ot_name && type != ::ot_null) return true;
      return !((key == "/Dest" || key == "/OpenAction") && LeadsNowhere(v, gone, defined));
    }
    // A destination array or dictionary (a named destination's value) of a lost page.
    const bool action = dict && IsAction(v);
    if ((array || (dict && !action)) && LostPage(v, gone)) return false;
    if (action || (key == "/Next" && array)) {
      QPDFObjectHandle c = CutDeadGoTos(v, gone, defined, 0);
      if (c.isNull()) return false;
      v = c;
    }
    return true;
  };
  // An array of plain values (numbers, names, strings, nulls) holds nothing
  // to cut, nor does a kept destination's (its page not lost, that page
  // walked on as a page): a manual's every link has three such arrays and
  // its name tree tens of thousands of destinations.
  auto plain = [](QPDFObjectHandle v, QPDFObjectHandle* page) {
    const int n = v.getArrayNItems();
    const bool dest = n >= 2 && IsDestKind(v.getArrayItem(1));
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle item = v.getArrayItem(i);
      if (item.isIndirect()) {
        if (i != 0 || !dest) return false;
        *page = item;
        continue;
      }
      const qpdf_object_type_e type = item.getTypeCode();
      if (type == ::ot_array || type == ::ot_dictionary) return false;
    }
    return true;
  };
  auto enter = [&](QPDFObjectHandle v) {
    if (v.isIndirect()) return true;
    const qpdf_object_type_e type = v.getTypeCode();
    if (type == ::ot_array) {
      QPDFObjectHandle page;
      if (!plain(v, &page)) return true;
      if (page.isInitialized()) todo.emplace_back(page, kNoKey);
      return false;
    }
    return type == ::ot_dictionary;
  };
  while (!todo.empty()) {
    auto [o, key] = todo.back();
    todo.pop_back();
    if (o.isIndirect() && (gone.count(o.getObjGen()) || !seen.insert(o.getObjectPtr()).second)) continue;
    QPDFObjectHandle v = o.isStream() ? o.getDict() : o;
    if (v.isDictionary()) {
      std::vector<std::string> cut;
      std::vector<std::pair<std::string, QPDFObjectHandle>> changed;
      // A remote destination shows a page of another file.
      const bool remote = v.hasKey("/S") && (IsName(v.getKey("/S"), "/GoToR") || IsName(v.getKey("/S"), "/GoToE"));
      for (auto& e : DictEntries(v)) {
        QPDFObjectHandle item = e.second;
        if (!(remote && e.first == "/D") && !keep(e.first, item, item.getTypeCode()))
          cut.push_back(e.first);
        else {
          if (item.getObjectPtr() != e.second.getObjectPtr()) changed.emplace_back(e.first, item);
          if (enter(item)) todo.emplace_back(item, e.first);
        }
      }
      for (const std::string& k : cut) v.removeKey(k);
      for (auto& c : changed) v.replaceKey(c.first, c.second);
    } else if (v.isArray()) {
      // A tree's /Nums or /Names holds key-value pairs: a value goes with its key.
      const bool pairs = key == "/Nums" || key == "/Names";
      const int n = v.getArrayNItems();
      std::vector<QPDFObjectHandle> items;
      items.reserve((size_t)n);
      bool changedAny = false;
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = v.getArrayItem(i);
        QPDFObjectHandle kept = item;
        if (!keep(key == "/Next" ? key : kNoKey, kept, kept.getTypeCode())) {
          changedAny = true;
          if (pairs && i % 2 == 1 && !items.empty()) items.pop_back();
          else if (pairs && i % 2 == 0) ++i;  // the value goes with its key
          continue;
        }
        changedAny |= kept.getObjectPtr() != item.getObjectPtr();
        items.push_back(kept);
      }
      if (changedAny) v.setArrayFromVector(items);
      for (auto& item : items)
        if (enter(item)) todo.emplace_back(item, "");
    }
  }
}

}  // namespace

void SettleDeletedPages(PDDoc doc) {
  if (doc->unpruned.empty()) return;
  std::vector<QPDFObjGen> pages = StillOut(doc, doc->unpruned);
  doc->unpruned.clear();
  if (pages.empty()) return;
  PruneStructureOfPages(doc, pages);
  PruneDocumentDataOfPages(doc, pages);
}

GenSet AnnotsOnlyOn(PDDoc doc, const std::vector<QPDFObjGen>& pages,
                    std::unordered_map<QPDFObjGen, QPDFObjGen, QPDFObjHash>* shownBy) {
  QPDF& q = QOf(doc);
  EnsurePages(doc);
  GenSet annots;
  for (const QPDFObjGen& og : pages) {
    QPDFObjectHandle list = q.getObject(og).getKey("/Annots");
    if (list.isArray())
      for (auto& a : list.aitems())
        if (a.isIndirect() && a.isDictionary()) annots.insert(a.getObjGen());
  }
  if (annots.empty()) return annots;
  for (const QPDFObjGen& og : doc->pages) {
    QPDFObjectHandle list = q.getObject(og).getKey("/Annots");
    if (list.isArray())
      for (auto& a : list.aitems())
        if (a.isIndirect() && annots.erase(a.getObjGen()) && shownBy) shownBy->emplace(a.getObjGen(), og);
  }
  return annots;
}

bool IsDestKind(QPDFObjectHandle how) {
  if (!how.isName()) return false;
  // Read once, compared without hashing: most arrays of a file are no destinations.
  const std::string name = how.getName();
  static constexpr std::string_view kKinds[] = {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR", "/FitB", "/FitBH", "/FitBV"};
  return std::find(std::begin(kKinds), std::end(kKinds), name) != std::end(kKinds);
}

namespace {

// The ways a file came with to page objects its tree does not hold (stray
// pages), to pages that read as null or to names, looked for once, at its
// first save, where ways to pages are kept: the links and actions of its
// pages' annotations, outline items, named destinations and the open action.
// A stray page goes as a deleted one does; a null one makes the save walk,
// and so does a name defined nowhere, as in a copy.
// What is kept nowhere else is left alone rather than found by a walk over
// every object.
void FindOwnLostPages(PDDoc doc) {
  if (doc->ownChecked || !doc->input) return;
  doc->ownChecked = true;
  EnsureIndex(doc);
  QPDF& q = QOf(doc);
  bool nulls = false;
  std::vector<QPDFObjGen> stray;
  bool named = false;
  auto dest = [&](QPDFObjectHandle d) {
    if (d.isDictionary()) {
      if (!d.hasKey("/D")) return;
      d = d.getKey("/D");
    }
    // A name, however stored, is looked up when the save settles: one
    // defined nowhere makes the save walk, as a copy's would.
    if (d.isString() || d.isName()) {
      named = true;
      if (d.isString())
        doc->leads.others.strings.insert(d.getStringValue());
      else
        doc->leads.others.names.insert(d.getName());
      return;
    }
    if (!d.isArray() || d.getArrayNItems() < 2 || !IsDestKind(d.getArrayItem(1))) return;
    QPDFObjectHandle page = d.getArrayItem(0);
    if (page.isNull())
      nulls = true;
    else if (page.isIndirect() && !doc->pageIndex.count(page.getObjGen()) && !doc->innerNodes.count(page.getObjGen()) &&
             page.isDictionary() && IsName(page.getKey("/Type"), "/Page"))
      stray.push_back(page.getObjGen());
  };
  std::function<void(QPDFObjectHandle, int)> action = [&](QPDFObjectHandle a, int depth) {
    if (depth > kMaxChain) return;
    if (a.isArray()) {
      for (auto& e : a.aitems()) action(e, depth + 1);
      return;
    }
    if (!a.isDictionary()) return;
    if (IsName(a.getKey("/S"), "/GoTo")) dest(a.getKey("/D"));
    if (a.hasKey("/Next")) action(a.getKey("/Next"), depth + 1);
  };
  auto holder = [&](QPDFObjectHandle h) {
    if (h.hasKey("/Dest")) dest(h.getKey("/Dest"));
    if (h.hasKey("/A")) action(h.getKey("/A"), 0);
  };
  for (const QPDFObjGen& og : doc->pages) {
    QPDFObjectHandle list = q.getObject(og).getKey("/Annots");
    if (list.isArray())
      for (auto& a : list.aitems())
        if (a.isDictionary()) holder(a);
  }
  QPDFObjectHandle root = q.getRoot();
  QPDFObjectHandle outlines = root.getKey("/Outlines");
  if (outlines.isDictionary()) {
    std::unordered_set<const QPDFObject*> seen{outlines.getObjectPtr()};
    std::vector<QPDFObjectHandle> todo{outlines.getKey("/First")};
    while (!todo.empty()) {
      QPDFObjectHandle item = todo.back();
      todo.pop_back();
      if (!item.isDictionary() || !seen.insert(item.getObjectPtr()).second) continue;
      holder(item);
      todo.push_back(item.getKey("/Next"));
      todo.push_back(item.getKey("/First"));
    }
  }
  QPDFObjectHandle dests = root.getKey("/Dests");
  if (dests.isDictionary())
    for (auto& e : dests.ditems()) dest(e.second);
  QPDFObjectHandle names = root.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
  if (tree.isDictionary())
    ForEachNameTreePair(tree, [&](QPDFObjectHandle, QPDFObjectHandle v) {
      dest(v);
      return true;
    });
  QPDFObjectHandle open = root.getKey("/OpenAction");
  if (open.isArray())
    dest(open);
  else
    action(open, 0);
  for (const QPDFObjGen& og : stray)
    if (doc->dropped.insert(og).second) doc->unpruned.push_back(og);
  if (named) doc->foreignNames = true;
  // A null page is found by the walk, which its ways ask for.
  if (nulls) doc->foreignNames = doc->leads.own = true;
}

}  // namespace

void SeverDroppedPages(PDDoc doc) {
  FindOwnLostPages(doc);
  SettleDeletedPages(doc);
  const bool names = doc->foreignNames;
  const _t_PDDocRec::ForeignLeads leads = std::exchange(doc->leads, {});
  if (doc->dropped.empty() && !names) return;
  std::vector<QPDFObjGen> out = StillOut(doc, std::vector<QPDFObjGen>(doc->dropped.begin(), doc->dropped.end()));
  doc->dropped = GenSet(out.begin(), out.end());
  doc->foreignNames = false;
  if (out.empty() && !names) return;
  QPDF& q = QOf(doc);
  const GenSet pages(out.begin(), out.end());
  // The dropped pages' annotations, but those a page of the tree shows too.
  const GenSet annots = AnnotsOnlyOn(doc, out);
  GenSet gone = pages;
  gone.insert(annots.begin(), annots.end());
  // The names of lost pages go first: what names them then leads nowhere too.
  const Defined defined = PruneLostNames(doc, gone);
  // With nothing gone, the walk would only cut what the copies lead to and
  // is not there. Ways that links hold are cut by the pass over the pages'
  // links; the walk is for the ways of other holders, and for whatever
  // refers to a dropped page or to an annotation that went with one.
  const bool walk = !gone.empty() || leads.own || !CopiesLeadSomewhere(leads.others, defined);
  if (walk || !CopiesLeadSomewhere(leads.links, defined)) {
    // Links left with no way at all: a box that leads nowhere goes whole.
    GenSet dead;
    for (const QPDFObjGen& og : doc->pages) {
      QPDFObjectHandle page = q.getObject(og);
      QPDFObjectHandle list = page.getKey("/Annots");
      if (list.isArray()) {
        std::vector<QPDFObjectHandle> kept;
        for (auto& a : list.aitems()) {
          if (!a.isDictionary()) {
            kept.push_back(a);
            continue;
          }
          const bool link = IsName(a.getKey("/Subtype"), "/Link") && (a.hasKey("/Dest") || a.hasKey("/A"));
          if (!pages.empty()) {
            SeverAnnotation(a, pages);
            // One a dropped page showed too is this page's now.
            if (In(pages, a.getKey("/P"))) a.replaceKey("/P", page);
          }
          if (link) CutDeadWays(a, gone, defined);
          if (link && !a.hasKey("/Dest") && !a.hasKey("/A")) {
            if (a.isIndirect()) dead.insert(a.getObjGen());
          } else {
            kept.push_back(a);
          }
        }
        if (kept.size() != (size_t)list.getArrayNItems()) {
          if (kept.empty())
            page.removeKey("/Annots");
          else
            list.setArrayFromVector(kept);
        }
      }
      if (!pages.empty()) CutAdditionalActions(page, pages);
    }
    if (!pages.empty()) {
      QPDFObjectHandle catalog = q.getRoot();
      QPDFObjectHandle open = catalog.getKey("/OpenAction");
      if (open.isArray()) {
        if (ShowsDropped(open, pages)) catalog.removeKey("/OpenAction");
      } else {
        CutActionKey(catalog, "/OpenAction", pages);
      }
      CutAdditionalActions(catalog, pages);
      SeverOutlines(catalog, pages);
      SeverThreads(catalog, pages);
    }
    // What refers to a dead link goes with it: its tag here, anything else
    // in the walk when there is one (a link is held by its page and its tag).
    PruneStructureOfAnnots(doc, dead);
    gone.insert(dead.begin(), dead.end());
  }
  if (walk) SeverEverything(q, gone, defined);
  MarkDirty(doc->cos);
}

namespace {

// A destination array that shows from, made to show to, its position moved by m.
void Redirect(QPDFObjectHandle dest, QPDFObjectHandle to, const ASFixedMatrix& fm) {
  const double a = ASFixedToFloat(fm.a), b = ASFixedToFloat(fm.b), c = ASFixedToFloat(fm.c),
               d = ASFixedToFloat(fm.d), h = ASFixedToFloat(fm.h), v = ASFixedToFloat(fm.v);
  const bool straight = b == 0 && c == 0;  // x stays x, y stays y
  auto num = [](QPDFObjectHandle o, bool* given) {
    *given = o.isNumber();
    return o.isNumber() ? o.getNumericValue() : 0.0;
  };
  auto put = [](double value) { return QPDFObjectHandle::newReal(value, 2, true); };
  const int n = dest.getArrayNItems();
  const std::string kind = dest.getArrayItem(1).getName();
  std::vector<QPDFObjectHandle> items{to, dest.getArrayItem(1)};
  if (kind == "/XYZ") {
    bool gx = false, gy = false;
    const double x = num(n > 2 ? dest.getArrayItem(2) : QPDFObjectHandle::newNull(), &gx);
    const double y = num(n > 3 ? dest.getArrayItem(3) : QPDFObjectHandle::newNull(), &gy);
    const double tx = a * x + c * y + h, ty = b * x + d * y + v;
    items.push_back(gx || !straight ? put(tx) : QPDFObjectHandle::newNull());
    items.push_back(gy || !straight ? put(ty) : QPDFObjectHandle::newNull());
    items.push_back(n > 4 ? dest.getArrayItem(4) : QPDFObjectHandle::newNull());
  } else if (kind == "/FitH" || kind == "/FitBH" || kind == "/FitV" || kind == "/FitBV") {
    const bool across = kind == "/FitH" || kind == "/FitBH";  // a top, else a left
    bool given = false;
    const double at = num(n > 2 ? dest.getArrayItem(2) : QPDFObjectHandle::newNull(), &given);
    const double x = across ? 0 : at, y = across ? at : 0;
    const double tx = a * x + c * y + h, ty = b * x + d * y + v;
    // A quarter turn makes a top a left.
    const bool nowAcross = straight ? across : !across;
    const bool bounded = kind == "/FitBH" || kind == "/FitBV";
    items[1] = QPDFObjectHandle::newName(nowAcross ? (bounded ? "/FitBH" : "/FitH") : (bounded ? "/FitBV" : "/FitV"));
    items.push_back(given ? put(nowAcross ? ty : tx) : QPDFObjectHandle::newNull());
  } else if (kind == "/FitR" && n >= 6) {
    bool g = false;
    double xs[2] = {num(dest.getArrayItem(2), &g), num(dest.getArrayItem(4), &g)};
    double ys[2] = {num(dest.getArrayItem(3), &g), num(dest.getArrayItem(5), &g)};
    double l = 1e300, r = -1e300, bo = 1e300, t = -1e300;
    for (double x : xs)
      for (double y : ys) {
        const double tx = a * x + c * y + h, ty = b * x + d * y + v;
        l = std::min(l, tx), r = std::max(r, tx), bo = std::min(bo, ty), t = std::max(t, ty);
      }
    for (double e : {l, bo, r, t}) items.push_back(put(e));
  } else {
    for (int i = 2; i < n; ++i) items.push_back(dest.getArrayItem(i));
  }
  dest.setArrayFromVector(items);
}

}  // namespace

}  // namespace hostpdf

using namespace hostpdf;

void PDDocRedirectPageDests(PDDoc doc, ASInt32 fromPage, ASInt32 toPage, const ASFixedMatrix* matrix) {
  Guard([&] {
    CheckPDDoc(doc);
    EnsurePages(doc);
    const ASInt32 n = (ASInt32)doc->pages.size();
    if (fromPage < 0 || fromPage >= n || toPage < 0 || toPage >= n || !matrix) ASRaise(genErrBadParm);
    if (fromPage == toPage) return;
    QPDF& q = QOf(doc);
    const GenSet from{doc->pages[(size_t)fromPage]};
    QPDFObjectHandle to = q.getObject(doc->pages[(size_t)toPage]);
    // Every destination array of the file, wherever it is: what shows a page
    // is an array of the page and a way of showing it (LostPage's test).
    std::unordered_set<const QPDFObject*> seen;
    std::vector<QPDFObjectHandle> todo{q.getTrailer()};
    bool changed = false;
    while (!todo.empty()) {
      QPDFObjectHandle o = todo.back();
      todo.pop_back();
      if (o.isIndirect() && (from.count(o.getObjGen()) || !seen.insert(o.getObjectPtr()).second)) continue;
      QPDFObjectHandle v = o.isStream() ? o.getDict() : o;
      if (v.isArray() && LostPage(v, from) && !v.getArrayItem(0).isNull()) {
        Redirect(v, to, *matrix);
        changed = true;
        continue;
      }
      auto enter = [&](QPDFObjectHandle item) {
        if (item.isIndirect() || item.isArray() || item.isDictionary()) todo.push_back(item);
      };
      if (v.isDictionary())
        for (auto& e : v.ditems()) enter(e.second);
      else if (v.isArray())
        for (auto& item : v.aitems()) enter(item);
    }
    if (changed) MarkDirty(doc->cos);
  });
}


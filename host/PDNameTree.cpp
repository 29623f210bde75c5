// Name trees: string keys in byte order, leaves with Names arrays, inner
// nodes with Kids and Limits. Walks are bounded and never go round a circle.
#include <algorithm>
#include <unordered_set>

#include "host/PDPriv.h"

using namespace hostpdf;

namespace {

// Bounds how deep every descent and walk goes. Descend gives up past it, and Walk and RemovePairs
// skip whatever lies deeper while still going on with the rest of the tree.
constexpr int kMaxDepth = 64;
// A leaf that grows past this many pairs is split in two.
constexpr int kMaxLeafPairs = 64;

// Only a string counts as a key. For any other object, out is left as it was.
bool KeyOf(QPDFObjectHandle k, std::string* out) {
  if (!k.isString()) return false;
  *out = k.getStringValue();
  return true;
}

// True only when Limits is an array whose first two items are both strings. Any items after the
// second are ignored.
bool Limits(QPDFObjectHandle node, std::string* lo, std::string* hi) {
  QPDFObjectHandle l = node.getKey("/Limits");
  return l.isArray() && l.getArrayNItems() >= 2 && KeyOf(l.getArrayItem(0), lo) && KeyOf(l.getArrayItem(1), hi);
}

// The leaf (a node with Names) that holds or should hold key, and the path to it.
QPDFObjectHandle Descend(QPDFObjectHandle root, const std::string& key, std::vector<QPDFObjectHandle>* path) {
  // Nodes are told apart by object pointer. If a kid leads back to a node already on the path, the
  // loop breaks and an uninitialized handle comes back, just as it does for a non-dictionary node
  // or one past kMaxDepth. PDNameTreePut raises on that handle and PDNameTreeRemove answers 0.
  std::unordered_set<const QPDFObject*> seen;
  QPDFObjectHandle node = root;
  for (int depth = 0; depth < kMaxDepth && node.isDictionary(); ++depth) {
    if (!seen.insert(node.getObjectPtr()).second) break;
    if (path) path->push_back(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    // A node with no Kids, or with an empty Kids array, is taken as the leaf even when it has no
    // Names.
    if (!kids.isArray() || kids.getArrayNItems() == 0) return node;
    QPDFObjectHandle chosen;
    for (auto& kid : kids.aitems()) {
      if (!kid.isDictionary()) continue;
      std::string lo, hi;
      if (!Limits(kid, &lo, &hi)) {
        // A kid without readable Limits is taken only while nothing better has been chosen. A
        // later kid with Limits replaces it.
        if (!chosen.isInitialized()) chosen = kid;
        continue;
      }
      // Each kid with Limits replaces the choice, so a key above every range falls to the last
      // such kid. For example, with kids [a,c] and [d,f], the key e passes the first kid (c < e)
      // and stops at the second. The key z ends on the second as well. The key 0 stops at the
      // first.
      chosen = kid;
      if (key <= hi) break;  // the first kid whose range reaches the key
    }
    // Kids that are all non-dictionaries leave the node itself as the leaf. PDNameTreePut then
    // gives it Names and drops its Kids.
    if (!chosen.isInitialized()) return node;
    node = chosen;
  }
  return QPDFObjectHandle();
}

// The node's Limits from the keys it holds now (none when it holds none).
void SetLimits(QPDFObjectHandle n) {
  // A leaf's range is the minimum and maximum of its string keys, found by scanning, so the keys
  // need not be sorted. An inner node's range spans its kids' Limits, and kids without readable
  // Limits are skipped. Names is used in preference to Kids.
  std::string lo, hi;
  bool any = false;
  QPDFObjectHandle names = n.getKey("/Names");
  if (names.isArray()) {
    for (int j = 0; j < names.getArrayNItems(); j += 2) {
      std::string k;
      if (!KeyOf(names.getArrayItem(j), &k)) continue;
      if (!any || k < lo) lo = k;
      if (!any || k > hi) hi = k;
      any = true;
    }
  } else if (n.getKey("/Kids").isArray()) {
    for (auto& kid : n.getKey("/Kids").aitems()) {
      std::string a, b;
      if (!Limits(kid, &a, &b)) continue;
      if (!any || a < lo) lo = a;
      if (!any || b > hi) hi = b;
      any = true;
    }
  }
  if (!any) {
    n.removeKey("/Limits");
    return;
  }
  QPDFObjectHandle l = QPDFObjectHandle::newArray();
  l.appendItem(QPDFObjectHandle::newString(lo));
  l.appendItem(QPDFObjectHandle::newString(hi));
  n.replaceKey("/Limits", l);
}

// The path runs from the root to the leaf. Going bottom-up lets each parent read the Limits its
// kid has just been given. For a path of three nodes, path[2] is set, then path[1].
void FixLimits(std::vector<QPDFObjectHandle>& path) {
  // Bottom-up, every node but the root.
  for (size_t i = path.size(); i-- > 1;) SetLimits(path[i]);
}

// Splits an over-full leaf: its second half moves to a new sibling.
void SplitLeaf(QPDF& q, std::vector<QPDFObjectHandle>& path) {
  // PDNameTreePut adds at most one pair before calling this, so a split sees 65 pairs. keep is 32,
  // so the first 64 items stay and the other 33 pairs move to the sibling. An unpaired last item
  // also goes to the second half.
  QPDFObjectHandle leaf = path.back();
  QPDFObjectHandle names = leaf.getKey("/Names");
  int pairs = names.getArrayNItems() / 2;
  if (pairs <= kMaxLeafPairs) return;
  int keep = pairs / 2;
  QPDFObjectHandle first = QPDFObjectHandle::newArray(), second = QPDFObjectHandle::newArray();
  for (int i = 0; i < names.getArrayNItems(); ++i) (i < keep * 2 ? first : second).appendItem(names.getArrayItem(i));
  // The root dictionary keeps its identity, so whatever refers to the tree still finds it, and it
  // gains Kids.
  if (path.size() == 1) {
    // The root becomes an inner node over two new leaves.
    QPDFObjectHandle a = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle b = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    a.replaceKey("/Names", first);
    b.replaceKey("/Names", second);
    leaf.removeKey("/Names");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    kids.appendItem(a);
    kids.appendItem(b);
    leaf.replaceKey("/Kids", kids);
    // With a path of two, FixLimits sets only the new leaf's Limits, and the root is left without
    // any.
    std::vector<QPDFObjectHandle> pa{leaf, a}, pb{leaf, b};
    FixLimits(pa);
    FixLimits(pb);
    return;
  }
  QPDFObjectHandle parent = path[path.size() - 2];
  QPDFObjectHandle kids = parent.getKey("/Kids");
  QPDFObjectHandle sibling = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
  sibling.replaceKey("/Names", second);
  leaf.replaceKey("/Names", first);
  // The leaf's Limits shrink to its half: a search by them must find the
  // other half in the sibling.
  FixLimits(path);
  // The leaf is found among the parent's kids by object pointer. The sibling goes right after it
  // so the kids stay in key order. When the leaf is last or not found, the sibling is appended
  // instead.
  int at = -1;
  for (int i = 0; i < kids.getArrayNItems(); ++i)
    if (kids.getArrayItem(i).getObjectPtr() == leaf.getObjectPtr()) at = i;
  if (at < 0 || at + 1 >= kids.getArrayNItems()) kids.appendItem(sibling);
  else kids.insertItem(at + 1, sibling);
  // The path to the sibling is the leaf's path with the sibling in the leaf's place. Fixing it
  // sets the sibling's Limits and widens the parent's and ancestors' Limits over both halves. Only
  // leaves are split here.
  std::vector<QPDFObjectHandle> ps(path.begin(), path.end() - 1);
  ps.push_back(sibling);
  FixLimits(ps);
}

// With a reader, an indirect node it takes is read from the file's bytes and
// qpdf never parses it; its kids are looked at the same way.
template <class F>
bool Walk(QPDFObjectHandle node, int depth, std::unordered_set<const QPDFObject*>& seen, F&& visit,
          StoredTreeReader* reader = nullptr) {
  // Returning true skips the subtree but lets the walk go on. Only a visit that returns false
  // stops the walk, and that false is passed up through every level.
  if (depth > kMaxDepth) return true;
  // A node is marked seen only once the reader has read it. If Read fails, the node is handled as
  // a parsed dictionary below. A stored kid that has been seen already returns at the next check,
  // so a circle ends there too.
  if (reader && node.isIndirect() && !seen.count(node.getObjectPtr())) {
    StoredTreeNode stored;
    if (reader->Read(node.getObjGen(), &stored)) {
      seen.insert(node.getObjectPtr());
      QPDF& q = *node.getOwningQPDF();
      for (auto& [key, value] : stored.names)
        if (!visit(QPDFObjectHandle::newString(key), q.getObject(value))) return false;
      for (const QPDFObjGen& kid : stored.kids)
        if (!Walk(q.getObject(kid), depth + 1, seen, visit, reader)) return false;
      return true;
    }
  }
  // Non-dictionaries and nodes already visited are passed over without stopping the walk.
  if (!node.isDictionary() || !seen.insert(node.getObjectPtr()).second) return true;
  QPDFObjectHandle names = node.getKey("/Names");
  if (names.isArray()) {
    // An unpaired last item in Names is never visited. Keys reach visit unchecked, which is why
    // EachPair filters them.
    for (int i = 0; i + 1 < names.getArrayNItems(); i += 2)
      if (!visit(names.getArrayItem(i), names.getArrayItem(i + 1))) return false;
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray())
    for (auto& kid : kids.aitems())
      if (!Walk(kid, depth + 1, seen, visit, reader)) return false;
  return true;
}

// The pairs with string keys.
void EachPair(QPDFObjectHandle root, const std::function<bool(QPDFObjectHandle, QPDFObjectHandle)>& visit,
              StoredTreeReader* reader) {
  std::unordered_set<const QPDFObject*> seen;
  // A non-string key is skipped without ending the walk, so visit only ever sees string keys.
  Walk(
      root, 0, seen, [&](QPDFObjectHandle k, QPDFObjectHandle v) { return !k.isString() || visit(k, v); }, reader);
}

}  // namespace

void hostpdf::ForEachNameTreePair(QPDFObjectHandle root,
                                  const std::function<bool(QPDFObjectHandle, QPDFObjectHandle)>& visit) {
  EachPair(root, visit, nullptr);
}

void hostpdf::ForEachStoredNameTreePair(PDDoc doc, QPDFObjectHandle root,
                                        const std::function<bool(QPDFObjectHandle, QPDFObjectHandle)>& visit) {
  // The reader is built from the document and serves nodes from the file's bytes before qpdf
  // parses them.
  StoredTreeReader reader(doc);
  EachPair(root, visit, &reader);
}

namespace {

// A node with no key in its Names and no kid.
bool HoldsNothing(QPDFObjectHandle node) {
  // Empty Names and Kids arrays count as nothing. A non-dictionary is not reported as empty, so a
  // non-dictionary kid that is not null survives pruning.
  if (!node.isDictionary()) return false;
  QPDFObjectHandle names = node.getKey("/Names"), kids = node.getKey("/Kids");
  return !(names.isArray() && names.getArrayNItems() > 0) && !(kids.isArray() && kids.getArrayNItems() > 0);
}

// Takes the pairs goes picks out of the leaves under node, each leaf
// rebuilt once; true when something went (the node's Limits are then
// made again, but the root's: it has none).
bool RemovePairs(QPDFObjectHandle node, int depth, std::unordered_set<const QPDFObject*>& seen,
                 const std::function<bool(QPDFObjectHandle, QPDFObjectHandle)>& goes) {
  // A node reached a second time returns false at once, so a shared leaf is rebuilt only once.
  if (depth > kMaxDepth || !node.isDictionary() || !seen.insert(node.getObjectPtr()).second) return false;
  bool changed = false;
  QPDFObjectHandle names = node.getKey("/Names");
  if (names.isArray()) {
    std::vector<QPDFObjectHandle> kept;
    const int n = names.getArrayNItems();
    for (int i = 0; i + 1 < n; i += 2) {
      QPDFObjectHandle k = names.getArrayItem(i), v = names.getArrayItem(i + 1);
      // A pair with a non-string key is always kept, whatever goes would say.
      if (k.isString() && goes(k, v)) {
        changed = true;
        continue;
      }
      kept.push_back(k);
      kept.push_back(v);
    }
    // A key left without its value at the end is kept as it stood.
    if (n % 2) kept.push_back(names.getArrayItem(n - 1));
    // The array is refilled in place and only when a pair went, so an untouched leaf stays
    // unmodified.
    if (changed) names.setArrayFromVector(kept);
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray()) {
    std::vector<QPDFObjectHandle> kept;
    bool dropped = false;
    for (auto& kid : kids.aitems()) {
      // The kid is pruned before it is tested. A kid emptied by its own removals is dropped in
      // this same pass, and so is one that was already empty or null.
      changed |= RemovePairs(kid, depth + 1, seen, goes);
      // An emptied kid would be saved as a leaf of nothing.
      if (kid.isNull() || HoldsNothing(kid)) {
        dropped = true;
        continue;
      }
      kept.push_back(kid);
    }
    if (dropped) {
      kids.setArrayFromVector(kept);
      changed = true;
    }
  }
  if (changed && depth > 0) {
    // Giving the node twice makes FixLimits set path[1] only. Its kids are done by this point, so
    // the node's range is built from their new Limits.
    std::vector<QPDFObjectHandle> path{node, node};  // FixLimits leaves path[0] alone
    FixLimits(path);
  }
  return changed;
}

}  // namespace

bool hostpdf::RemoveNameTreePairs(QPDFObjectHandle root,
                                  const std::function<bool(QPDFObjectHandle, QPDFObjectHandle)>& goes) {
  std::unordered_set<const QPDFObject*> seen;
  return RemovePairs(root, 0, seen, goes);
}

void hostpdf::AddNameTreePairs(PDDoc doc, const char* name,
                               std::vector<std::pair<std::string, QPDFObjectHandle>> pairs) {
  // With no pairs to add, the catalog is left untouched.
  if (pairs.empty()) return;
  QPDF& q = QOf(doc);
  QPDFObjectHandle catalog = q.getRoot();
  QPDFObjectHandle names = catalog.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey(name) : QPDFObjectHandle::newNull();
  // The pairs the tree has come first, so that theirs win.
  std::vector<std::pair<std::string, QPDFObjectHandle>> all;
  if (tree.isDictionary())
    ForEachNameTreePair(tree, [&](QPDFObjectHandle k, QPDFObjectHandle v) {
      all.emplace_back(k.getStringValue(), v);
      return true;
    });
  const size_t had = all.size();
  all.insert(all.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
  // The stable sort with a keep-first unique also settles duplicates inside pairs in favour of the
  // earlier one. For example, a tree holding a→1 with added a→2 and b→3 sorts to [a1, a2, b3] and
  // keeps [a1, b3].
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            all.end());
  // had counts the tree's pairs before duplicates go. A tree with a repeated key is therefore
  // rebuilt even when every added key is already present: a, a plus a gives 1 against 2.
  if (all.size() == had) return;  // every key was there
  if (!names.isDictionary()) {
    names = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    catalog.replaceKey("/Names", names);
  }
  // An indirect tree is reused in place, so references to it still hold. A direct one is replaced
  // by a new indirect dictionary.
  if (!tree.isDictionary() || !tree.isIndirect()) {
    tree = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    names.replaceKey(name, tree);
  }
  auto limits = [](const std::string& lo, const std::string& hi) {
    QPDFObjectHandle l = QPDFObjectHandle::newArray();
    l.appendItem(QPDFObjectHandle::newString(lo));
    l.appendItem(QPDFObjectHandle::newString(hi));
    return l;
  };
  auto leafItems = [&](size_t from, size_t to) {
    std::vector<QPDFObjectHandle> items;
    items.reserve((to - from) * 2);
    for (size_t i = from; i < to; ++i) {
      items.push_back(QPDFObjectHandle::newString(all[i].first));
      items.push_back(all[i].second);
    }
    return QPDFObjectHandle::newArray(items);
  };
  // The tree is rebuilt from all. Its old leaves and kids are no longer reached from it.
  tree.removeKey("/Names");
  tree.removeKey("/Kids");
  tree.removeKey("/Limits");
  MarkDirty(doc->cos);
  // Up to 64 pairs go into one root leaf without Limits.
  if (all.size() <= (size_t)kMaxLeafPairs) {
    tree.replaceKey("/Names", leafItems(0, all.size()));
    return;
  }
  // Leaves of up to kMaxLeafPairs pairs, then levels of up to as many kids,
  // each node with the first and last key under it.
  struct Node {
    QPDFObjectHandle obj;
    std::string lo, hi;
  };
  std::vector<Node> level;
  // The leaves take 64 pairs each, and the last one may hold fewer. For example, 130 pairs make
  // leaves of 64, 64 and 2, and the root gets those three as kids.
  for (size_t from = 0; from < all.size(); from += kMaxLeafPairs) {
    const size_t to = std::min(all.size(), from + kMaxLeafPairs);
    QPDFObjectHandle leaf = QPDFObjectHandle::newDictionary();
    leaf.replaceKey("/Names", leafItems(from, to));
    leaf.replaceKey("/Limits", limits(all[from].first, all[to - 1].first));
    level.push_back({q.makeIndirectObject(leaf), all[from].first, all[to - 1].first});
  }
  // Levels are grouped until at most 64 nodes remain. For example, 4160 pairs make 65 leaves,
  // which become two inner nodes of 64 and 1 kids under the root.
  while (level.size() > (size_t)kMaxLeafPairs) {
    std::vector<Node> up;
    for (size_t from = 0; from < level.size(); from += kMaxLeafPairs) {
      const size_t to = std::min(level.size(), from + kMaxLeafPairs);
      std::vector<QPDFObjectHandle> kids;
      for (size_t i = from; i < to; ++i) kids.push_back(level[i].obj);
      QPDFObjectHandle node = QPDFObjectHandle::newDictionary();
      node.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
      node.replaceKey("/Limits", limits(level[from].lo, level[to - 1].hi));
      up.push_back({q.makeIndirectObject(node), level[from].lo, level[to - 1].hi});
    }
    level = std::move(up);
  }
  std::vector<QPDFObjectHandle> kids;
  for (Node& n : level) kids.push_back(n.obj);
  tree.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
}

void hostpdf::DropEmptyNameTrees(PDDoc doc) {
  QPDFObjectHandle catalog = QOf(doc).getRoot();
  QPDFObjectHandle names = catalog.getKey("/Names");
  if (names.isDictionary()) {
    for (const std::string& key : names.getKeys()) {
      QPDFObjectHandle tree = names.getKey(key);
      if (!tree.isDictionary()) continue;
      // goes never removes anything, so this only drops empty kids, level by level, and fixes the
      // Limits above them.
      RemoveNameTreePairs(tree, [](QPDFObjectHandle, QPDFObjectHandle) { return false; });
      if (HoldsNothing(tree)) names.removeKey(key);
    }
    if (names.getKeys().empty()) catalog.removeKey("/Names");
  }
  QPDFObjectHandle dests = catalog.getKey("/Dests");
  // An empty Dests dictionary is dropped from the catalog as well.
  if (dests.isDictionary() && dests.getKeys().empty()) catalog.removeKey("/Dests");
}

namespace {

QPDFObjectHandle TreeHandle(PDNameTree tree) {
  QPDFObjectHandle h = Handle(tree.root);
  // Every operation that reads or writes the tree raises here when the root is not a dictionary.
  if (!h.isDictionary()) ASRaise(cosErrExpectedDict);
  return h;
}

}  // namespace

PDNameTree PDDocCreateNameTree(PDDoc doc, ASAtom name) {
  return Guard([&] {
    QPDF& q = QOf(doc);
    QPDFObjectHandle root = q.getRoot();
    QPDFObjectHandle names = root.getKey("/Names");
    bool changed = false;
    if (!names.isDictionary()) {
      names = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
      root.replaceKey("/Names", names);
      changed = true;
    }
    // An existing tree is reused whatever it holds. A new tree starts as a leaf with an empty
    // Names array. The document is marked dirty only when something was added.
    std::string key = KeyFor(name);
    QPDFObjectHandle tree = names.getKey(key);
    if (!tree.isDictionary()) {
      tree = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
      tree.replaceKey("/Names", QPDFObjectHandle::newArray());
      names.replaceKey(key, tree);
      changed = true;
    }
    if (changed) MarkDirty(doc->cos);
    return PDNameTree{FromHandle(doc->cos, tree)};
  });
}

PDNameTree PDDocGetNameTree(PDDoc doc, ASAtom name) {
  return Guard([&] {
    QPDFObjectHandle names = QOf(doc).getRoot().getKey("/Names");
    QPDFObjectHandle tree = names.isDictionary() ? names.getKey(KeyFor(name)) : QPDFObjectHandle::newNull();
    // Nothing is created here. A missing tree comes back as a null object, which PDNameTreeIsValid
    // reports as invalid.
    if (!tree.isDictionary()) return PDNameTree{CosNewNull()};
    return PDNameTree{FromHandle(doc->cos, tree)};
  });
}

PDNameTree PDNameTreeFromCosObj(CosObj root) { return PDNameTree{root}; }

CosObj PDNameTreeGetCosObj(PDNameTree tree) { return tree.root; }

ASBool PDNameTreeIsValid(PDNameTree tree) { return CosObjGetType(tree.root) == CosDict; }

void PDNameTreePut(PDNameTree tree, CosObj key, CosObj value) {
  Guard([&] {
    QPDFObjectHandle root = TreeHandle(tree);
    CosDoc doc = CheckDoc(tree.root.doc);
    QPDFObjectHandle k = Handle(key);
    std::string ks;
    // Only string keys can be stored. Any other key raises cosErrBadType.
    if (!KeyOf(k, &ks)) ASRaise(cosErrBadType);
    QPDFObjectHandle v = ValueForPut(doc, value);
    std::vector<QPDFObjectHandle> path;
    QPDFObjectHandle leaf = Descend(root, ks, &path);
    if (!leaf.isInitialized()) ASRaise(genErrStructureDamaged);
    QPDFObjectHandle names = leaf.getKey("/Names");
    // A leaf without Names becomes a true leaf. The Kids are removed so the node is not both a
    // leaf and an inner node.
    if (!names.isArray()) {
      names = QPDFObjectHandle::newArray();
      leaf.replaceKey("/Names", names);
      leaf.removeKey("/Kids");
    }
    int n = names.getArrayNItems();
    // By default the key goes at the end, before any unpaired last item. With five items, at is 4,
    // so the new key and value take slots 4 and 5 and the stray item moves to 6.
    int at = n - (n % 2);
    // The pairs are taken as sorted. The key goes before the first larger key. An equal key has
    // its value replaced where it stands, and at is set to -1 so nothing is inserted.
    for (int i = 0; i + 1 < n; i += 2) {
      std::string existing;
      if (!KeyOf(names.getArrayItem(i), &existing)) continue;
      if (existing == ks) {
        names.setArrayItem(i + 1, v);
        at = -1;
        break;
      }
      if (ks < existing) {
        at = i;
        break;
      }
    }
    if (at >= 0) {
      if (at >= names.getArrayNItems()) {
        names.appendItem(QPDFObjectHandle::newString(ks));
        names.appendItem(v);
      } else {
        // The value is inserted first and the key at the same index, which leaves the key just
        // before its value.
        names.insertItem(at, v);
        names.insertItem(at, QPDFObjectHandle::newString(ks));
      }
    }
    // Limits are fixed even when only a value changed. The split comes after, reads the fixed
    // leaf, and fixes Limits again for the halves.
    FixLimits(path);
    SplitLeaf(*doc->q, path);
    MarkDirty(doc);
  });
}

CosObj PDNameTreeGet(PDNameTree tree, const char* key, ASInt32 keyLength) {
  // The key is taken as keyLength bytes, so it may contain zero bytes. It is checked before Guard,
  // so the raise reaches the caller directly.
  if (!key || keyLength < 0) ASRaise(genErrBadParm);
  return Guard([&] {
    QPDFObjectHandle root = TreeHandle(tree);
    std::string ks(key, (size_t)keyLength);
    CosObj result = CosNewNull();
    std::unordered_set<const QPDFObject*> seen;
    // A walk rather than a descent: damaged Limits must not hide a key.
    Walk(root, 0, seen, [&](QPDFObjectHandle k, QPDFObjectHandle v) {
      std::string s;
      if (KeyOf(k, &s) && s == ks) {
        // The first match in walk order is returned, and returning false ends the walk. When no
        // key matches, the result stays null.
        result = FromHandle(tree.root.doc, v);
        return false;
      }
      return true;
    });
    return result;
  });
}

ASBool PDNameTreeRemove(PDNameTree tree, const char* key, ASInt32 keyLength) {
  if (!key || keyLength < 0) ASRaise(genErrBadParm);
  return Guard([&]() -> ASBool {
    QPDFObjectHandle root = TreeHandle(tree);
    std::string ks(key, (size_t)keyLength);
    std::vector<QPDFObjectHandle> path;
    // Unlike PDNameTreeGet, this follows Limits down to one leaf and looks only there.
    QPDFObjectHandle leaf = Descend(root, ks, &path);
    if (!leaf.isInitialized()) return 0;
    QPDFObjectHandle names = leaf.getKey("/Names");
    if (!names.isArray()) return 0;
    for (int i = 0; i + 1 < names.getArrayNItems(); i += 2) {
      std::string s;
      if (KeyOf(names.getArrayItem(i), &s) && s == ks) {
        // The value is erased before the key, so index i still points at the key. Only the first
        // match goes.
        names.eraseItem(i + 1);
        names.eraseItem(i);
        // An emptied leaf stays in the tree with its Limits removed. DropEmptyNameTrees prunes
        // such leaves.
        FixLimits(path);
        MarkDirty(CheckDoc(tree.root.doc));
        return 1;
      }
    }
    return 0;
  });
}

ASBool PDNameTreeEnum(PDNameTree tree, CosObjEnumProc proc, void* clientData) {
  if (!proc) ASRaise(genErrBadParm);
  // All pairs are collected first, and proc is called after the walk has ended. Changes proc makes
  // to the tree do not alter the list, and exceptions from proc are not caught by Guard.
  std::vector<std::pair<CosObj, CosObj>> pairs = Guard([&] {
    std::vector<std::pair<CosObj, CosObj>> out;
    std::unordered_set<const QPDFObject*> seen;
    Walk(TreeHandle(tree), 0, seen, [&](QPDFObjectHandle k, QPDFObjectHandle v) {
      if (k.isString()) out.emplace_back(FromHandle(tree.root.doc, k), FromHandle(tree.root.doc, v));
      return true;
    });
    return out;
  });
  for (auto& p : pairs)
    if (!proc(p.first, p.second, clientData)) return 0;
  return 1;
}

// Copying objects between documents for page insertion.
//
// qpdf's own foreign-object copier walks the source's page tree through its
// page cache, which throws on looped trees and repairs (changes) the source's
// tree on the way. This copier leaves the source alone: it reads objects, and
// hands the copies' stream data over lazily through a stream data provider.
#include <cstring>

#include "host/PDPriv.h"

namespace hostpdf {

class ForeignData : public QPDFObjectHandle::StreamDataProvider {
 public:
  ForeignData() : StreamDataProvider(true) {}
  void Add(QPDFObjGen copy, QPDFObjectHandle source) { streams_[copy] = source; }
  // The source of a copied stream, or an uninitialised handle.
  QPDFObjectHandle SourceOf(QPDFObjGen copy) const {
    auto it = streams_.find(copy);
    return it == streams_.end() ? QPDFObjectHandle() : it->second;
  }
  void Remove(QPDFObjGen copy) { streams_.erase(copy); }
  bool provideStreamData(QPDFObjGen const& og, Pipeline* pipeline, bool suppressWarnings, bool willRetry) override {
    auto it = streams_.find(og);
    if (it == streams_.end()) return false;
    // The stored bytes (decrypted), still encoded as the copied Filter says.
    // The result is whether they could be read: the older overload's "was a
    // filter applied" is false for every raw copy, which readers of an empty
    // stream take for a damaged one.
    bool filtered = false;
    return it->second.pipeStreamData(pipeline, &filtered, 0, qpdf_dl_none, suppressWarnings, willRetry);
  }

 private:
  std::unordered_map<QPDFObjGen, QPDFObjectHandle, QPDFObjHash> streams_;
};

namespace {

// A node of the source's page tree, or a page object outside it (one a
// deletion dropped, say, that a link still names): neither comes along.
bool IsTreeNodeOrLostPage(PDDoc source, QPDFObjectHandle h) {
  if (!h.isDictionary()) return false;
  if (source->innerNodes.count(h.getObjGen()) || source->dropped.count(h.getObjGen())) return true;
  QPDFObjectHandle type = h.getKey("/Type");
  return type.isName() && (type.getName() == "/Pages" || type.getName() == "/Page");
}

}  // namespace

ForeignCopier::ForeignCopier(PDDoc doc, PDDoc source)
    : doc_(doc), source_(source), state_(doc->copied[source->cos->q->getUniqueId()]) {
  if (!doc->foreignData) doc->foreignData = std::make_shared<ForeignData>();
  EnsureIndex(source);
}

QPDFObjectHandle ForeignCopier::Earlier(QPDFObjectHandle foreign) {
  auto it = state_.map.find(foreign.getObjGen());
  return it == state_.map.end() ? QPDFObjectHandle() : it->second;
}

QPDFObjectHandle ForeignCopier::ReservePage(QPDFObjectHandle page) {
  QPDFObjGen og = page.getObjGen();
  auto it = state_.map.find(og);
  if (it != state_.map.end()) return it->second;
  // What an earlier copy referred to through a stand-in finds the page now.
  QPDFObjectHandle t;
  auto s = state_.standIns.find(og);
  if (s != state_.standIns.end()) {
    t = s->second;
    doc_->dropped.erase(t.getObjGen());
    state_.standIns.erase(s);
  } else {
    t = QPDFObjectHandle::newReserved(&QOf(doc_));
  }
  state_.map[og] = t;
  pending_[og] = {page, t};
  return t;
}

QPDFObjectHandle ForeignCopier::FillPage(QPDFObjectHandle page, bool annotations) {
  auto it = pending_.find(page.getObjGen());
  if (it == pending_.end()) return Earlier(page);
  QPDFObjectHandle t = it->second.second;
  // Without its parent link: the node the page goes into is its parent, and
  // a stand-in for the source's node would count as a page left out.
  if (page.isDictionary()) QOf(doc_).replaceObject(t.getObjGen(), PageFromSource(page, annotations));
  else work_.push_back(it->second);
  pending_.erase(it);
  Drain();
  return t;
}

QPDFObjectHandle ForeignCopier::PageFromSource(QPDFObjectHandle page, bool annotations) {
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  if (!page.isDictionary()) return d;
  const std::map<std::string, QPDFObjectHandle> entries = DictEntries(page);
  for (auto& item : entries)
    if (item.first != "/Parent" && (annotations || item.first != "/Annots")) d.replaceKey(item.first, Item(item.second));
  NoteLeads(entries);
  return d;
}

void ForeignCopier::NoteName(QPDFObjectHandle name) {
  if (name.isString())
    Ways().strings.insert(name.getStringValue());
  else if (name.isName())
    Ways().names.insert(name.getName());
}

// What a save's walk would look at in the copy: a link's /Dest, a GoTo's /D,
// read in the source, where an indirect one resolves.
void ForeignCopier::NoteLeads(const std::map<std::string, QPDFObjectHandle>& entries) {
  // A remote GoTo's /D is another file's.
  auto s = entries.find("/S");
  QPDFObjectHandle kind = s == entries.end() ? QPDFObjectHandle() : s->second;
  if (kind.isInitialized() && (kind.isNameAndEquals("/GoToR") || kind.isNameAndEquals("/GoToE"))) return;
  for (const char* key : {"/Dest", "/D"}) {
    auto it = entries.find(key);
    if (it != entries.end()) NoteName(it->second);
  }
}

// A destination array's page may read as null at the save (a reference the
// source could not resolve).
void ForeignCopier::NoteLeads(const std::vector<QPDFObjectHandle>& items) {
  if (items.size() >= 2 && IsDestKind(items[1])) Ways().pages.push_back(items[0]);
}

QPDFObjectHandle ForeignCopier::Ref(QPDFObjectHandle foreign) {
  QPDFObjGen og = foreign.getObjGen();
  auto it = state_.map.find(og);
  if (it != state_.map.end()) return it->second;
  // Across the page boundary: the source's tree and pages not being copied.
  if (source_->pageIndex.count(og) || IsTreeNodeOrLostPage(source_, foreign)) return StandIn(og);
  QPDF& q = QOf(doc_);
  QPDFObjectHandle t = foreign.isStream() ? q.newStream() : QPDFObjectHandle::newReserved(&q);
  state_.map[og] = t;
  work_.push_back({foreign, t});
  return t;
}

QPDFObjectHandle ForeignCopier::StandIn(QPDFObjGen og) {
  auto it = state_.standIns.find(og);
  if (it != state_.standIns.end()) return it->second;
  QPDFObjectHandle s = QOf(doc_).makeIndirectObject(QPDFObjectHandle::newDictionary());
  state_.standIns[og] = s;
  doc_->dropped.insert(s.getObjGen());
  return s;
}

QPDFObjectHandle ForeignCopier::Direct(QPDFObjectHandle foreign) {
  if (foreign.isArray()) {
    // Made whole: grown item by item, a box's four numbers would hold room for more.
    std::vector<QPDFObjectHandle> items;
    items.reserve((size_t)foreign.getArrayNItems());
    for (auto& item : foreign.aitems()) items.push_back(Item(item));
    NoteLeads(items);
    return QPDFObjectHandle::newArray(items);
  }
  if (foreign.isDictionary()) {
    std::map<std::string, QPDFObjectHandle> entries = DictEntries(foreign);
    // A link's /Dest and what its /A holds are its own way; whatever else
    // it holds (say /AA) is another holder's.
    auto subtype = entries.find("/Subtype");
    const bool link = subtype != entries.end() && subtype->second.isNameAndEquals("/Link");
    const bool outer = inLink_;
    if (link) inLink_ = true;
    // Read in the source: a name or string that is an object of its own is,
    // in the copy, a placeholder that reads as neither yet.
    NoteLeads(entries);
    for (auto it = entries.begin(); it != entries.end();) {
      if (link) inLink_ = it->first == "/Dest" || it->first == "/A";
      it->second = Item(it->second);
      it = it->second.isNull() ? entries.erase(it) : std::next(it);  // as a null put would
    }
    inLink_ = outer;
    return QPDFObjectHandle::newDictionary(entries);
  }
  if (foreign.isStream()) return QPDFObjectHandle::newNull();  // cannot be direct
  return foreign.shallowCopy();
}

QPDFObjectHandle ForeignCopier::Item(QPDFObjectHandle foreign) {
  if (!foreign.isInitialized() || foreign.isIndirect()) return Value(foreign);
  if (foreign.isInteger()) return SharedInteger(foreign.getIntValue());
  if (foreign.isName()) {
    // Names the process knows as atoms are shared by every document; the
    // source's own names, which are not to grow the atom table, by the
    // copies from it. One with a NUL in it is no atom's.
    const std::string& name = foreign.getName();
    const char* text = name.c_str() + 1;
    if (name.size() > 1 && std::strlen(text) == name.size() - 1 && ASAtomExistsForString(text))
      return SharedName(ASAtomFromString(text));
    auto [it, fresh] = state_.names.try_emplace(name);
    if (fresh) it->second = QPDFObjectHandle::newName(name);
    return it->second;
  }
  return Value(foreign);
}

QPDFObjectHandle ForeignCopier::Value(QPDFObjectHandle foreign) {
  if (!foreign.isInitialized()) return QPDFObjectHandle::newNull();
  return foreign.isIndirect() ? Ref(foreign) : Direct(foreign);
}

void ForeignCopier::Drain() {
  QPDF& q = QOf(doc_);
  while (!work_.empty()) {
    auto [foreign, copy] = work_.back();
    work_.pop_back();
    if (foreign.isStream()) {
      QPDFObjectHandle dict = Direct(foreign.getDict());
      dict.removeKey("/Length");
      copy.replaceDict(dict);
      doc_->foreignData->Add(copy.getObjGen(), foreign);
      copy.replaceStreamData(doc_->foreignData, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    } else {
      // Unresolvable references read as null, and are copied as null. A
      // page's placeholder may be a stand-in made earlier.
      q.replaceObject(copy.getObjGen(), Direct(foreign));
    }
  }
}

void ForeignCopier::Abandon() {
  Drain();
  QPDF& q = QOf(doc_);
  for (auto& p : pending_) {
    QPDFObjectHandle t = p.second.second;
    q.replaceObject(t.getObjGen(), QPDFObjectHandle::newDictionary());
    state_.map.erase(p.first);
    state_.standIns[p.first] = t;
    doc_->dropped.insert(t.getObjGen());
  }
  pending_.clear();
}

}  // namespace hostpdf

ASBool PDDocFreeUnusedCopy(PDDoc doc, CosObj obj) {
  using namespace hostpdf;
  CheckPDDoc(doc);
  if (!CosObjIsIndirect(obj) || CosObjGetDoc(obj) != doc->cos || !doc->foreignData) return false;
  return Guard([&]() -> ASBool {
    QPDFObjectHandle copy = Handle(obj);
    if (!copy.isStream()) return false;
    const QPDFObjGen og = copy.getObjGen();
    QPDFObjectHandle source = doc->foreignData->SourceOf(og);
    if (!source.isInitialized() || !source.getOwningQPDF()) return false;
    auto state = doc->copied.find(source.getOwningQPDF()->getUniqueId());
    bool remembered = false;
    if (state != doc->copied.end()) {
      auto it = state->second.map.find(source.getObjGen());
      remembered = it != state->second.map.end() && it->second.getObjGen() == og;
    }
    // qpdf shares one object among every handle to it: held by its table,
    // by copy, by the count's own copy and by the memory of copies, and by
    // nothing else, no object of doc refers to it.
    if (copy.getObj().use_count() > 3 + (remembered ? 1 : 0)) return false;
    if (remembered) state->second.map.erase(source.getObjGen());
    doc->foreignData->Remove(og);
    copy = QPDFObjectHandle();
    CosObjDestroy(obj);
    return true;
  });
}

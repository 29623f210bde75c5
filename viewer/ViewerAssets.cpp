// What the page fetches by address, made on the plug-in's thread and kept in
// the server's blob store: the preview controls' objects as one-page PDFs,
// images (icons, pictures), and a document's bytes at the revision the page
// asks for, dropped when the document closes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string_view>

#include "host/AS.h"
#include "host/PD.h"
#include "viewer/ViewerSession.h"

using json = nlohmann::json;

namespace {

constexpr size_t kPdfObjectsKept = 32;

// How long a replaced revision waits for the fetch its page was told of.
constexpr std::chrono::seconds kReplacedGrace{30};

}  // namespace

json ViewerPdfObjectJson(SViewerAssets& v, const PfDrawOp& op) {
  CosObj obj;
  if (!PDGetDrawnCosObj(op.pdfObject, &obj)) return nullptr;
  // What the control shows of a stream without a BBox: its rectangle, taken
  // back through the matrix into the stream's space.
  const double* m = op.matrix;
  const double det = m[0] * m[3] - m[1] * m[2];
  double area[4] = {0, 0, 0, 0};
  if (std::fabs(det) > 1e-9) {
    const double xs[2] = {(double)op.rect.left, (double)op.rect.right};
    const double ys[2] = {(double)op.rect.top, (double)op.rect.bottom};
    bool first = true;
    for (double X : xs)
      for (double Y : ys) {
        const double x = (m[3] * (X - m[4]) - m[2] * (Y - m[5])) / det;
        const double y = (m[0] * (Y - m[5]) - m[1] * (X - m[4])) / det;
        if (first || x < area[0]) area[0] = x;
        if (first || y < area[1]) area[1] = y;
        if (first || x > area[2]) area[2] = x;
        if (first || y > area[3]) area[3] = y;
        first = false;
      }
  }
  char key[160];
  std::snprintf(key, sizeof key, "%p/%llu/%llu/%.2f/%.2f/%.2f/%.2f", (void*)obj.doc, (unsigned long long)obj.bits,
                (unsigned long long)CosDocGetChangeCount(obj.doc), area[0], area[1], area[2], area[3]);
  auto hit = v.pdfObjects.find(key);
  if (hit != v.pdfObjects.end()) return hit->second;
  json entry = nullptr;
  std::string bytes;
  double box[4] = {0, 0, 0, 0};
  bool ok = true;
  DURING
    bytes = PDWriteCosObjAsPagePDF(obj, area, box);
    HANDLER
    ok = false;
  END_HANDLER
  if (ok) {
    const std::string path = "/obj/" + std::to_string(++v.pdfObjectSerial) + ".pdf";
    v.server->PutBlob(path, std::move(bytes), "application/pdf");
    entry = {{"url", path}, {"box", json::array({box[0], box[1], box[2], box[3]})}};
  }
  // A failed write is remembered too: it is not tried again at every publish.
  v.pdfObjects[key] = entry;
  v.pdfObjectOrder.push_back(key);
  while (v.pdfObjectOrder.size() > kPdfObjectsKept) {
    auto old = v.pdfObjects.find(v.pdfObjectOrder.front());
    if (old != v.pdfObjects.end()) {
      if (old->second.is_object()) v.server->DropBlobs(old->second["url"].get<std::string>());
      v.pdfObjects.erase(old);
    }
    v.pdfObjectOrder.pop_front();
  }
  return entry;
}

std::string ViewerImageUrl(SViewerAssets& v, const uint8_t* bytes, size_t size) {
  SPfImageInfo info;
  if (!bytes || !PfImageIdentify(bytes, size, &info)) return "";
  const std::string_view data((const char*)bytes, size);
  char name[64];
  std::snprintf(name, sizeof name, "/img/%016llx-%zu.%s", (unsigned long long)std::hash<std::string_view>{}(data), size,
                info.kind == kPfImagePNG ? "png" : "jpg");
  if (v.images.insert(name).second)
    v.server->PutBlob(name, std::string(data), info.kind == kPfImagePNG ? "image/png" : "image/jpeg");
  return name;
}

std::string ViewerResourceImageUrl(SViewerAssets& v, int32_t resId) {
  auto hit = v.resourceImages.find(resId);
  if (hit != v.resourceImages.end()) return hit->second;
  std::string url;
  for (const char* type : {"png", "jpg"}) {
    PfHandle h = PfBundleLoadResourceById(type, resId);
    if (!h) continue;
    url = ViewerImageUrl(v, PfHandleData(h), PfGetHandleSize(h));
    PfDisposeHandle(h);
    if (!url.empty()) break;
  }
  v.resourceImages[resId] = url;
  return url;
}

void ViewerSendDoc(SViewerAssets& v, const SViewerInput& in) {
  AVDoc doc = ViewerDocById(in.message["doc"].get<uint64_t>());
  if (!doc) return ViewerRefuse(*v.server, in.session, "needDoc: no such document");
  const uint64_t id = ViewerDocId(doc);
  const uint64_t rev = ViewerDocRevision(doc);
  const std::string path = "/doc/" + std::to_string(id) + "/" + std::to_string(rev) + ".pdf";
  const std::deque<std::string>& had = v.docBlobs[id];
  const bool have = std::find(had.begin(), had.end(), path) != had.end();
  std::string bytes;
  bool ok = true;
  DURING
    if (!have) bytes = PDDocWriteToMemory(AVDocGetPDDoc(doc));
    HANDLER
    ok = false;
  END_HANDLER
  if (!ok) return ViewerRefuse(*v.server, in.session, "needDoc: the document cannot be written now");
  // A revision is written once; the one before stays for the fetch a page
  // may have been told of, until it is served or its grace ends.
  std::deque<std::string>& written = v.docBlobs[id];
  if (std::find(written.begin(), written.end(), path) == written.end()) {
    v.server->PutBlob(path, std::move(bytes), "application/pdf");
    if (!written.empty()) v.server->RetireBlob(written.back(), kReplacedGrace);
    written.push_back(path);
    while (written.size() > 2) {
      v.server->DropBlobs(written.front());
      written.pop_front();
    }
  }
  v.server->SendTo(in.session, json{{"kind", "docReady"}, {"doc", id}, {"revision", rev}, {"url", path}}.dump());
}

// The bytes of a closed document go with it: a fetch still being answered
// keeps its own, a later one gets 410.
void ViewerDropClosedDocs(SViewerAssets& v) {
  auto& blobs = v.docBlobs;
  for (auto it = blobs.begin(); it != blobs.end();) {
    if (ViewerDocById(it->first)) {
      ++it;
      continue;
    }
    v.server->DropBlobs("/doc/" + std::to_string(it->first) + "/");
    it = blobs.erase(it);
  }
}

/*
 * Holds byte blobs by path in a map guarded by one mutex, with a running byte total. Put replaces
 * a path's entry, Drop removes every path under a prefix, Retire marks an entry and arms a grace
 * timer, and Serve hands out shared bytes. Every removal goes through Erase, which keeps the byte
 * total, cancels the timer and remembers the path as gone, forgetting the oldest beyond the bound.
 */
#include "viewer/ViewerBlobs.h"

namespace {

// Dropped paths remembered for a 410 answer.
constexpr size_t kGoneKept = 4096;

}  // namespace

void ViewerBlobStore::Erase(std::map<std::string, SBlob>::iterator it) {
  keptBytes_ -= it->second.bytes->size();
  if (it->second.grace) it->second.grace->cancel();
  // Inserting only when new keeps a path dropped twice from being queued twice.
  if (gone_.insert(it->first).second) goneOrder_.push_back(it->first);
  while (goneOrder_.size() > kGoneKept) {
    gone_.erase(goneOrder_.front());
    goneOrder_.pop_front();
  }
  // Erased last: the lines above still read it->first and it->second.
  blobs_.erase(it);
}

void ViewerBlobStore::Put(const std::string& path, std::string bytes, const std::string& type) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = blobs_.find(path);
  // Erasing first corrects the byte total and cancels the old timer; it also marks the path gone,
  // which the next line undoes.
  if (it != blobs_.end()) Erase(it);
  gone_.erase(path);  // goneOrder_ forgets it in turn
  keptBytes_ += bytes.size();
  blobs_[path] = {std::make_shared<const std::string>(std::move(bytes)), type, false, nullptr};
}

void ViewerBlobStore::Drop(const std::string& prefix) {
  std::lock_guard<std::mutex> g(lock_);
  // Keys with one prefix sit together in sorted order, so the loop stops at the first that lacks
  // it. Post-increment moves on before Erase invalidates it.
  for (auto it = blobs_.lower_bound(prefix); it != blobs_.end() && it->first.starts_with(prefix);) Erase(it++);
}

void ViewerBlobStore::Retire(const std::string& path, std::chrono::milliseconds grace, boost::asio::io_context& io) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = blobs_.find(path);
  // A second Retire is ignored, so the first timer stands.
  if (it == blobs_.end() || it->second.retired) return;
  it->second.retired = true;
  auto timer = std::make_shared<boost::asio::steady_timer>(io, grace);
  it->second.grace = timer;
  // Held weakly, so the timer keeps no bytes alive; it is only compared for identity.
  const std::weak_ptr<const std::string> bytes = it->second.bytes;
  timer->async_wait([this, path, bytes](boost::system::error_code ec) {
    // Erase cancels the timer, so a cancelled wait ends here.
    if (ec) return;
    std::lock_guard<std::mutex> g(lock_);
    auto b = blobs_.find(path);
    // The same bytes still: a revision put again under the path stays.
    if (b != blobs_.end() && b->second.bytes == bytes.lock()) Erase(b);
  });
}

ViewerBlobStore::SFound ViewerBlobStore::Serve(const std::string& path, bool get) {
  std::lock_guard<std::mutex> g(lock_);
  SFound found;
  auto b = blobs_.find(path);
  if (b == blobs_.end()) {
    found.gone = gone_.count(path) > 0;
    return found;
  }
  found.bytes = b->second.bytes;
  found.type = b->second.type;
  // A replaced revision was kept for the fetch its page was told of.
  if (b->second.retired && get) Erase(b);
  return found;
}

size_t ViewerBlobStore::KeptBytes() const {
  std::lock_guard<std::mutex> g(lock_);
  return keptBytes_;
}

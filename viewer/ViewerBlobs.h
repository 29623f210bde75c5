// What the server hands out from memory by path: documents' revisions,
// previews and images, put by the plug-in's thread and taken by the server's
// for an answer. It has a lock of its own, held only while its maps change,
// never across a read from disk or a write to a socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

class ViewerBlobStore {
 public:
  // Bytes kept under a path, replacing what was there.
  void Put(const std::string& path, std::string bytes, const std::string& type);
  // Drops every path starting with prefix: a request for one is told it is
  // gone from then on (for the last few thousand dropped).
  void Drop(const std::string& prefix);
  // Bytes that one fetch may still want: dropped once they were served again
  // by a GET, or when grace ends (a timer on io).
  void Retire(const std::string& path, std::chrono::milliseconds grace, boost::asio::io_context& io);
  // What an answer for path sends: the bytes (shared, so that a drop while
  // they are sent keeps them to the end) and their type, or gone when the
  // path was dropped. A GET of a retired path drops it.
  struct SFound {
    std::shared_ptr<const std::string> bytes;
    std::string type;
    bool gone = false;
  };
  SFound Serve(const std::string& path, bool get);
  // The bytes held now (answers being sent not counted).
  size_t KeptBytes() const;

 private:
  struct SBlob {
    std::shared_ptr<const std::string> bytes;
    std::string type;
    bool retired = false;  // dropped once served, or when its timer ends
    std::shared_ptr<boost::asio::steady_timer> grace;
  };
  // Under lock_.
  void Erase(std::map<std::string, SBlob>::iterator it);

  mutable std::mutex lock_;  // guards what follows
  std::map<std::string, SBlob> blobs_;
  size_t keptBytes_ = 0;
  // Paths dropped, for a clear 410 rather than 404; the oldest forgotten first.
  std::set<std::string> gone_;
  std::deque<std::string> goneOrder_;
};

// The viewer's HTTP and WebSocket server (Boost.Beast), on its own thread.
//
// It decides nothing about the application: it serves the page and its
// files, hands each checked message from the page to the plug-in's thread
// (TakeInput), and sends the page what that thread publishes (Publish,
// SendTo). Who may come in is its whole job:
//  - it listens on 127.0.0.1 only;
//  - a random token per run, which the page keeps to itself and sends as
//    ?token=T with the WebSocket's opening and each fetch of what the person
//    works on (documents, previews, images), else 403. No cookie: every
//    server on 127.0.0.1 would get it. The page and its code (the files
//    added with AddFile or AddFolder) hold nothing of the person's and need no token, so
//    a reload finds the page, which then has the token again;
//  - Host must be 127.0.0.1:PORT, [::1]:PORT or localhost:PORT, else 421;
//  - the WebSocket's Origin must be the page's own (http:// and that Host),
//    else 403;
//  - connections are bounded: a few that have not shown the token, each
//    with a short deadline for its request (the oldest goes when another
//    comes), and a total well below the descriptor limit, so that the
//    application's own files always open (and a connection is refused
//    while fewer than kViewerFilesReserve descriptors are free);
//  - what waits to be sent to one page is bounded: a page that does not
//    read is dropped; so is what one page sent that waits for the plug-in's
//    thread (count and bytes): a page that sends faster than it is taken is
//    dropped too. The pages' input is handed over in turns, a few messages
//    of each page at a time, and a folder listing asked for again replaces
//    the one still waiting, so one page's flood never starves another's;
//  - when every connection is taken, the oldest page that does not drive
//    the windows is closed to make room: a new page load always gets in;
//  - a message from the page is at most kViewerMessageLimit bytes of JSON
//    whose kind and fields ViewerCheckMessage accepts; anything else is
//    refused (the page is told), logged in a bounded line at a bounded rate,
//    and the server goes on;
//  - a PDF dropped on the page comes as POST /upload?name=N with the token
//    and the page's own Origin, at most the upload limit, starting as a PDF
//    does; it is written under a new numbered folder of the run's upload
//    folder with ViewerUploadName(N), and the answer names the file. The
//    page then opens it as any path ("open"): kvhost checks it there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "viewer/ViewerProtocol.h"

constexpr size_t kViewerMessageLimit = 64 * 1024;
// A dropped PDF is held in memory whole while it is written.
constexpr size_t kViewerUploadLimit = (size_t)512 * 1024 * 1024;

// Descriptors kept free for the application's own files: a connection that
// would leave fewer is closed at once.
constexpr int kViewerFilesReserve = 64;
// Connections that have not shown the token yet, at most.
constexpr int kViewerUnprovenLimit = 32;
// Bytes waiting to be sent to one page before it is dropped as not reading.
constexpr size_t kViewerQueueLimit = 32u << 20;
// Messages from one page, and their bytes, waiting for the plug-in's thread
// before the page is dropped as sending more than is taken.
constexpr size_t kViewerInputCountLimit = 2048;
constexpr size_t kViewerInputByteLimit = 8u << 20;
// And of all pages together.
constexpr size_t kViewerInputTotalLimit = 32u << 20;
// Messages of one page handed over at once, before the others' turn.
constexpr size_t kViewerInputTurn = 16;

struct SViewerInput {
  int session = 0;    // the WebSocket it came on
  bool driver = false;  // sent by the tab that drives the windows
  nlohmann::json message;
  size_t bytes = 0;  // its size as sent
};

// A file the server may hand out: the address path and where it lies.
struct SViewerFile {
  std::string path;      // "/pdfjs/pdf.js"
  std::string file;      // "/usr/share/javascript/pdf/build/pdf.js"
  std::string type;      // "text/javascript"
};

class ViewerServer {
 public:
  ViewerServer();
  ~ViewerServer();
  ViewerServer(const ViewerServer&) = delete;
  ViewerServer& operator=(const ViewerServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and starts the thread. False
  // with *error when the port cannot be had.
  bool Start(uint16_t port, const std::string& token, std::string* error);
  // Tells the pages that the application has ended, closes their
  // WebSockets (waiting a moment for them) and stops.
  void Stop();
  uint16_t Port() const { return port_; }
  const std::string& Token() const { return token_; }

  // What the server hands out by path; "/" is the page itself.
  void AddFile(const SViewerFile& file);
  // The page's own folder, listed once here: each file in it of a type the
  // page is made of (.html, .js, .css) under "/" and its name, index.html
  // as "/". A file put there later is not served.
  void AddFolder(const std::string& folder);
  // Where dropped PDFs are written (each in a numbered folder of its own),
  // and how large one may be; without a folder, uploads are refused.
  void SetUploadFolder(const std::string& folder, size_t limit = kViewerUploadLimit);
  // Bytes kept in memory under a path (a document's revision), replacing
  // what was there. DropBlobs drops every path starting with prefix: a
  // request for one gets 410 Gone from then on (for the last few thousand
  // dropped), while an answer being sent keeps its bytes until it is sent.
  void PutBlob(const std::string& path, std::string bytes, const std::string& type);
  void DropBlobs(const std::string& prefix);
  // Bytes that one fetch may still want (a document's revision just
  // replaced, for a page that was told its address): dropped once they were
  // served again, or after grace.
  void RetireBlob(const std::string& path, std::chrono::milliseconds grace);
  // The bytes the store holds now (answers being sent not counted).
  size_t KeptBytes() const;

  // The state every new or reloaded page gets first; also sent to every
  // open page.
  void Publish(const std::string& snapshot);
  // One message to one page (0: to all).
  void SendTo(int session, const std::string& message);

  // Checked input from the pages, oldest first, each page's in turn (at most
  // kViewerInputTurn of each); waits at most timeoutMs for some when there is
  // none.
  std::vector<SViewerInput> TakeInput(int timeoutMs);
  // Wakes a TakeInput that waits.
  void Wake();
  // Number of refused messages and requests, for tests and the log.
  int RefusedCount() const;
  // Silences the log of refusals (tests that send junk on purpose).
  void SetQuiet(bool quiet);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  std::string token_;
};

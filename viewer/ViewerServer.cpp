/*
 * A loopback HTTP and WebSocket server that runs on its own thread and sits between browser pages
 * and the plug-in's thread. Impl::Accept hands each socket to Impl::Admit, which enforces the
 * connection limits and starts an HttpSession. The HttpSession reads a header, runs it through the
 * gate, then either writes a dropped PDF, serves a page file or a stored blob, or turns the
 * connection into a WsSession. Checked page messages are queued under Impl::lock for TakeInput.
 * Publish and SendTo post to the io thread, which alone touches sessions and driver. Start must
 * come first; Stop tells the pages, closes everything and joins the thread.
 */
#include "viewer/ViewerServer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <list>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "viewer/ViewerBlobs.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// A connection that has not shown the token must send its request soon.
constexpr auto kUnprovenDeadline = std::chrono::seconds(5);
// The deadline for the next header once a connection has shown the token.
constexpr auto kIdleDeadline = std::chrono::seconds(30);
// A header above this size ends the read with header_limit, which ReadGood answers with 431.
constexpr size_t kHeaderLimit = 16 * 1024;
// Refusals logged per second at most; the rest are counted.
constexpr int kLogBurst = 20;
// Bytes of a log line before LogSafe cuts it.
constexpr size_t kLogLine = 200;

// A line for the log: at most kLogLine bytes, nothing that moves the terminal.
std::string LogSafe(const std::string& text) {
  // Each byte maps to one byte, so the output is shorter only when cut. Example: "a\nb" becomes
  // "a?b". A 300-byte text keeps 200 bytes and gains "... (300 bytes)".
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < kLogLine; ++i) {
    const unsigned char c = (unsigned char)text[i];
    out += c < 0x20 || c == 0x7F ? '?' : (char)c;
  }
  if (out.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

class WsSession;
class HttpSession;

struct ViewerServer::Impl {
  // What a session's destructor touches comes before io: io's end destroys
  // the sessions its handlers still hold, after the members below it.
  std::atomic<int> open{0};      // connections held, of every kind
  std::atomic<int> sockets{0};   // WebSockets joined and not yet left
  // The list holds weak pointers, so an entry never keeps its session alive. Each session erases
  // its own slot in Prove, which runs when the token is shown, on eviction and on destruction.
  std::list<std::weak_ptr<HttpSession>> unproven;  // oldest first
  // Start replaces this with a quarter of the descriptor limit, clamped to 16..256.
  int maxOpen = 256;

  // The concurrency hint of 1 matches the single server thread that runs io.
  net::io_context io{1};
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<net::steady_timer> acceptRetry;
  // Zero means the last accept succeeded; any other value is the current wait before retrying.
  std::chrono::milliseconds acceptBackoff{0};
  std::thread thread;
  uint16_t port = 0;
  std::string token;
  std::atomic<bool> quiet{false};
  std::atomic<int> refused{0};
  // Numbers the upload folders. It is incremented only on the server thread.
  std::atomic<int> uploads{0};

  // Documents, previews and images, with a lock of their own.
  ViewerBlobStore blobs;
  std::mutex lock;  // guards what follows
  std::map<std::string, SViewerFile> files;
  std::string uploadFolder;
  size_t uploadLimit = kViewerUploadLimit;
  // The last published state, sent first to every page that joins.
  std::string snapshot;
  std::deque<SViewerInput> input;
  struct SWaiting {
    size_t count = 0, bytes = 0;
  };
  std::map<int, SWaiting> waiting;  // by session: what of input is its
  size_t waitingBytes = 0;          // of every session
  std::condition_variable inputReady;
  // Set by Wake so that TakeInput returns without waiting; each TakeInput clears it.
  bool woken = false;

  // On the server thread only.
  std::map<int, std::shared_ptr<WsSession>> sessions;
  int nextSession = 1;
  // The id of the page whose input drives the windows; 0 when no page is joined.
  int driver = 0;
  Clock::time_point logSecond{};
  int loggedThisSecond = 0;
  int notLogged = 0;
  Clock::time_point limitLogged{};
  int limitClosed = 0;

  // One bounded line on standard error; past kLogBurst a second, a count.
  void Log(const std::string& text) {
    if (quiet) return;
    const auto now = Clock::now();
    // The window restarts a full second after its own start, not on calendar seconds. Example: 25
    // lines within one second print 20 and count 5; the next line printed is preceded by "5 more
    // refusals not shown".
    if (now - logSecond >= std::chrono::seconds(1)) {
      logSecond = now;
      loggedThisSecond = 0;
    }
    if (++loggedThisSecond > kLogBurst) {
      ++notLogged;
      return;
    }
    FlushLog();
    std::fprintf(stderr, "kvhost: viewer: %s\n", LogSafe(text).c_str());
  }
  void FlushLog() {
    // While quiet, the count is dropped rather than printed.
    if (notLogged && !quiet) std::fprintf(stderr, "kvhost: viewer: %d more refusals not shown\n", notLogged);
    notLogged = 0;
  }
  void Refuse(const std::string& why) {
    ++refused;
    Log("refused " + why);
  }
  // Said once in a while, with how many were closed since.
  void LimitReached(const std::string& what) {
    ++limitClosed;
    const auto now = Clock::now();
    // A zero time point means nothing has been logged yet, so the first call always logs. After
    // that, at most one line per 10 seconds, with limitClosed as a running total.
    if (limitLogged != Clock::time_point{} && now - limitLogged < std::chrono::seconds(10)) return;
    limitLogged = now;
    Log(what + " (" + std::to_string(limitClosed) +
        " closed so far); someone on this machine may be holding connections open");
  }
  // The gate's verdict on a request; a refusal is logged.
  SViewerVerdict Admit(const http::request_header<>& req, EViewerAsk ask, const std::string& path,
                       const std::string& query, bool pageFile) {
    SViewerRequest r;
    r.ask = ask;
    // Counting the Host fields lets ViewerAdmit refuse a request that has two.
    r.hosts = req.count(http::field::host);
    r.host = std::string(req[http::field::host]);
    r.origin = std::string(req[http::field::origin]);
    r.path = path;
    r.query = query;
    r.getOrHead = req.method() == http::verb::get || req.method() == http::verb::head;
    r.pageFile = pageFile;
    // port is the bound port read back in Start, so a start on port 0 still matches Host fields.
    SViewerVerdict v = ViewerAdmit(r, port, token);
    if (!v.logged.empty()) Refuse(v.logged);
    return v;
  }
  // Under lock: a page's message waits for the plug-in's thread; false when
  // the page has too much waiting already. A listing asked for again
  // replaces the one still waiting: only the newest folder is shown.
  bool Queue(SViewerInput in) {
    // operator[] creates the session's entry on first use.
    SWaiting& w = waiting[in.session];
    if (in.message.value("kind", "") == "list") {
      for (auto it = input.begin(); it != input.end(); ++it)
        if (it->session == in.session && it->message.value("kind", "") == "list") {
          // The replaced listing's count and bytes come off before the limits below are checked.
          w.count -= 1;
          w.bytes -= it->bytes;
          waitingBytes -= it->bytes;
          input.erase(it);
          break;  // never more than one waits
        }
    }
    // Three limits apply: this page's message count, this page's bytes, and the bytes of all
    // pages.
    if (w.count + 1 > kViewerInputCountLimit || w.bytes + in.bytes > kViewerInputByteLimit ||
        waitingBytes + in.bytes > kViewerInputTotalLimit)
      return false;
    w.count += 1;
    w.bytes += in.bytes;
    waitingBytes += in.bytes;
    input.push_back(std::move(in));
    // Wakes a TakeInput that is waiting.
    inputReady.notify_all();
    return true;
  }
  // Under lock: what a page that left still had waiting goes with it.
  void Forget(int session) {
    // Must run under lock, as its callers do. It drops both the messages and the session's
    // counters.
    std::erase_if(input, [session](const SViewerInput& in) { return in.session == session; });
    auto w = waiting.find(session);
    if (w == waiting.end()) return;
    waitingBytes -= w->second.bytes;
    waiting.erase(w);
  }
  void Accept();
  void Admit(tcp::socket socket);
  void Joined(const std::shared_ptr<WsSession>& s);
  void Left(int id);
  void SendRoles();
  void Broadcast(std::shared_ptr<const std::string> text, bool state = false);
};

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  // open counts the session from construction to destruction, so it covers its descriptor's whole
  // life.
  WsSession(ViewerServer::Impl* server, tcp::socket&& socket) : server_(server), ws_(std::move(socket)) {
    ++server_->open;
  }
  ~WsSession() { --server_->open; }
  int id = 0;

  void Run(http::request<http::string_body> request) {
    // A longer message fails the read with message_too_big, which OnRead logs.
    ws_.read_message_max(kViewerMessageLimit);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // The handler's shared pointer keeps the session alive through the handshake. The id is
    // assigned only in Joined, so it stays 0 until then.
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->server_->Joined(self);
      self->Read();
    });
  }

  // A state replaces the states still waiting (each is whole); a page that
  // lets more than kViewerQueueLimit bytes wait is dropped.
  void Send(std::shared_ptr<const std::string> text, bool state = false) {
    if (closed_ || ending_) return;
    if (state) {
      // The front entry is skipped because its async_write still reads that text. Example: for
      // [state A (writing), message B, state C], a new state D leaves [A, B, D].
      for (auto it = queue_.begin() + (queue_.empty() ? 0 : 1); it != queue_.end();) {
        if (it->state) {
          queued_ -= it->text->size();
          it = queue_.erase(it);
        } else {
          ++it;
        }
      }
    }
    queued_ += text->size();
    queue_.push_back({std::move(text), state});
    if (queued_ > kViewerQueueLimit) {
      server_->Refuse("a page that does not read what it is sent (over " + std::to_string(kViewerQueueLimit >> 20) +
                      " MB wait); the connection is closed");
      // Only the front is kept, because its write in flight still points at it.
      queue_.erase(queue_.begin() + 1, queue_.end());  // the one being written stays until its write ends
      queued_ = 0;
      closed_ = true;
      // The shut socket makes the pending read fail, and OnRead then calls Left.
      return Close();
    }
    // A size of 1 means no write was in flight, so one starts here. Otherwise the write's
    // completion handler chains to the next entry.
    if (queue_.size() == 1) Write();
  }

  // The application ends: the page is told, then the socket closes.
  void End(std::shared_ptr<const std::string> bye) {
    if (closed_ || ending_) return;
    Send(std::move(bye));
    // Set after Send so the farewell itself is queued. Later sends are dropped, and Write closes
    // the socket once the queue drains.
    ending_ = true;
  }

  void Close() {
    beast::error_code ec;
    // A shutdown rather than a close. Pending operations end with errors, and the descriptor goes
    // when the last handler releases the session.
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  }

 private:
  struct SQueued {
    std::shared_ptr<const std::string> text;
    bool state;
  };

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big)
        server_->Refuse("a message over " + std::to_string(kViewerMessageLimit) + " bytes; the connection is closed");
      closed_ = true;
      // Removes the page from sessions and may hand driving to another page. The session is
      // destroyed once this handler lets go of it.
      server_->Left(id);
      return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // Empties the buffer so the next message starts clean.
    buffer_.consume(buffer_.size());
    std::string why;
    json message;
    if (!ws_.got_text()) {
      why = "a binary message";
    } else {
      // Parses without throwing; bad JSON yields a discarded value.
      message = json::parse(text, nullptr, false);
      why = message.is_discarded() ? std::string("a message that is not JSON") : ViewerCheckMessage(message);
    }
    if (!why.empty()) {
      server_->Refuse(why);
      json answer = {{"kind", "refused"}, {"why", why}};
      // The replace handler turns any invalid UTF-8 in the reason into replacement characters
      // instead of throwing.
      Send(std::make_shared<const std::string>(answer.dump(-1, ' ', false, json::error_handler_t::replace)));
    } else if (message["kind"] == "take") {
      // "take" makes the sending page the driver and is never queued for the plug-in.
      server_->driver = id;
      server_->SendRoles();
    } else {
      bool queued = false;
      {
        std::lock_guard<std::mutex> g(server_->lock);
        // Whether the page drives is fixed when the message is queued, not when it is taken.
        queued = server_->Queue(SViewerInput{id, server_->driver == id, std::move(message), text.size()});
      }
      if (!queued) {
        server_->Refuse("a page that sends more than is taken (over " + std::to_string(kViewerInputCountLimit) +
                        " messages or " + std::to_string(kViewerInputByteLimit >> 20) +
                        " MB wait); the connection is closed");
        // The order is: mark closed, shut the socket, leave the sessions map, then drop the queued
        // input under lock.
        closed_ = true;
        Close();
        server_->Left(id);
        std::lock_guard<std::mutex> g(server_->lock);
        server_->Forget(id);
        return;
      }
    }
    // The next read starts only after this message is handled, so one page's messages are queued
    // in the order they came.
    Read();
  }

  void Write() {
    // Every frame is sent as text.
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front().text), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->closed_ = true;
        // After a failed write nothing more is sent; closed_ makes Send return at once.
        self->queue_.clear();
        self->queued_ = 0;
        return;
      }
      self->queued_ -= self->queue_.front().text->size();
      self->queue_.pop_front();
      // Reached when an overflow closed the page: the last write has ended and nothing follows it.
      if (self->closed_) return;
      if (!self->queue_.empty()) return self->Write();
      // Once the farewell and everything before it are written, the close handshake is sent with
      // going_away.
      if (self->ending_)
        self->ws_.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
    });
  }

  ViewerServer::Impl* server_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<SQueued> queue_;
  size_t queued_ = 0;
  bool closed_ = false;
  bool ending_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ViewerServer::Impl* server, tcp::socket&& socket) : server_(server), stream_(std::move(socket)) {
    ++server_->open;
  }
  ~HttpSession() {
    // Takes the session off the unproven list if it is still there, so the list holds no dangling
    // slot.
    Prove();
    --server_->open;
  }

  // Counted among the connections that have not shown the token.
  void List(std::list<std::weak_ptr<HttpSession>>::iterator at) {
    slot_ = at;
    listed_ = true;
  }
  // Closed to make room for a newer one.
  void Evict() {
    Prove();
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  void Read() {
    // A fresh parser for each request, including one sent behind the last on the same connection.
    parser_.emplace();
    // The header tells whether the body may be a dropped file's; the limit is set once it is known.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser_->header_limit(kHeaderLimit);
    // Every connection starts listed, so its first header must come within 5 seconds. After the
    // token is shown, it gets 30 seconds.
    stream_.expires_after(listed_ ? kUnprovenDeadline : kIdleDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

 private:
  void Prove() {
    if (!listed_) return;
    server_->unproven.erase(slot_);
    listed_ = false;
  }

  // False when the read failed and was answered or shut.
  bool ReadGood(beast::error_code ec) {
    // A browser that drops its connection (a reload, a closed tab) went away:
    // nothing was refused.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset) {
      Shut();
      return false;
    }
    if (ec == http::error::header_limit) {
      // Most often cookies that other servers on this host set: say so, as
      // the page cannot.
      server_->Refuse("a request with over " + std::to_string(kHeaderLimit / 1024) + " KB of headers");
      // Answered as HTTP/1.1 without keep-alive, so the connection closes after the text is sent.
      Answer(11, false, http::status::request_header_fields_too_large, "text/plain; charset=utf-8",
             "kvhost: the browser sent more than 16 KB of request headers, most likely cookies that another "
             "server on this machine set for this address. kvhost uses no cookie: delete this site's cookies "
             "in the browser, or open the same address with localhost in place of 127.0.0.1.\n");
      return false;
    }
    if (ec) {
      server_->Refuse("a request that does not read (" + ec.message() + ")");
      Shut();
      return false;
    }
    return true;
  }

  // A dropped file is admitted on its header, before its body is read;
  // every other request is read whole, within the message limit.
  void OnHeader(beast::error_code ec) {
    if (!ReadGood(ec)) return;
    const auto& req = parser_->get();
    const std::string target(req.target());
    if (req.method() != http::verb::post || target.substr(0, target.find('?')) != "/upload") {
      // A declared length above the limit is refused before any body is read, and the connection
      // is shut without an answer.
      if (parser_->content_length() && *parser_->content_length() > kViewerMessageLimit) {
        server_->Refuse("a request body over " + std::to_string(kViewerMessageLimit) + " bytes");
        return Shut();
      }
      // A chunked body that grows past this limit fails the read, and ReadGood logs it as a
      // request that does not read.
      parser_->body_limit(kViewerMessageLimit);
      http::async_read(stream_, buffer_, *parser_,
                       [self = shared_from_this()](beast::error_code e, size_t) { self->OnRead(e); });
      return;
    }
    const size_t q = target.find('?');
    const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    // The gate sees only the header, so token and Origin are checked before any upload byte is
    // read.
    const SViewerVerdict verdict = server_->Admit(req, kViewerAskUpload, "/upload", query, false);
    // Showing the token proves the connection even when the Origin check then refuses it.
    if (verdict.byToken) Prove();
    if (verdict.status) return Answer(req, (http::status)verdict.status, "text/plain", verdict.body);
    std::string folder;
    size_t limit = 0;
    {
      std::lock_guard<std::mutex> g(server_->lock);
      folder = server_->uploadFolder;
      limit = server_->uploadLimit;
    }
    // An empty folder means this window takes no dropped files.
    if (folder.empty()) return Answer(req, http::status::forbidden, "text/plain", "This window takes no dropped files.\n");
    // A length over the limit is told in the header; a chunked body meets the limit while it is read.
    if (parser_->content_length() && *parser_->content_length() > limit) return TooLarge(req, limit);
    parser_->body_limit(limit);
    stream_.expires_after(std::chrono::minutes(10));
    // The folder and limit are copied into the handler, so a later SetUploadFolder does not affect
    // this upload.
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this(), folder, limit, query](beast::error_code e, size_t) {
      self->OnUpload(e, folder, limit, query);
    });
  }

  void TooLarge(const http::request<http::string_body>& req, size_t limit) {
    const std::string text = "The file is larger than " + std::to_string(limit / (1024 * 1024)) +
                             " MB, more than a dropped file may be. Open it with File > Open instead.\n";
    Answer(req, http::status::payload_too_large, "text/plain", text);
  }

  // A dropped PDF: its bytes written under a numbered folder of the run's
  // own, named as the person's file was; the answer names where.
  void OnUpload(beast::error_code ec, const std::string& folder, size_t limit, const std::string& query) {
    auto& req = parser_->get();
    // A body that passes the limit while it is read gets the same 413 answer as a declared length
    // over the limit.
    if (ec == http::error::body_limit) return TooLarge(req, limit);
    if (ec) {
      server_->Refuse("an upload that does not read (" + ec.message() + ")");
      return Shut();
    }
    const std::string& bytes = req.body();
    const std::string given = ViewerQueryValue(query, "name");
    const std::string name = ViewerUploadName(given);
    // Where readers look for the header: within the first 1024 bytes.
    if (bytes.substr(0, 1024).find("%PDF-") == std::string::npos)
      return Answer(req, http::status::unsupported_media_type, "text/plain",
                    (given.empty() ? std::string("The dropped file") : "\"" + given + "\"") +
                        " is not a PDF file, so it cannot be opened. Drop a PDF file.\n");
    // Each upload gets a new numbered folder, so two drops of the same name never meet. Example:
    // with folder "/f", the third drop of "a.pdf" goes to "/f/3/a.pdf".
    const std::string dir = folder + "/" + std::to_string(++server_->uploads);
    std::string file = dir + "/" + name;
    bool written = false;
    if (mkdir(dir.c_str(), 0700) == 0) {
      // O_EXCL and O_NOFOLLOW make the open fail on any existing file or link at that name.
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
          // An interrupted write is retried; a write of 0 bytes or an error stops the loop.
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          done += (size_t)n;
        }
        written = done == bytes.size();
        // A failing close also counts as not written, and the partial file is removed.
        written = close(fd) == 0 && written;
        if (!written) unlink(file.c_str());
      }
    }
    if (!written)
      return Answer(req, http::status::insufficient_storage, "text/plain",
                    "The dropped file could not be written to " + dir + " (" + std::strerror(errno) +
                        "). Free some space there, or open the file with File > Open.\n");
    // The answer names the full path and the cleaned name. Any invalid UTF-8 in the path is
    // replaced when dumping.
    const json answer = {{"path", file}, {"name", name}};
    Answer(req, http::status::created, "application/json", answer.dump(-1, ' ', false, json::error_handler_t::replace));
  }

  void OnRead(beast::error_code ec) {
    if (!ReadGood(ec)) return;
    http::request<http::string_body> req = parser_->release();
    const std::string target(req.target());
    const size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    const bool upgrade = websocket::is_upgrade(req);
    // The page and its code are anyone's; everything else (documents,
    // previews, images: what the person works on) needs the token.
    std::optional<SViewerFile> file;
    // Upgrades skip the lookup, so the gate sees a socket request with pageFile false.
    if (!upgrade) {
      std::lock_guard<std::mutex> g(server_->lock);
      auto f = server_->files.find(path);
      if (f != server_->files.end()) file = f->second;
    }
    const SViewerVerdict verdict =
        server_->Admit(req, upgrade ? kViewerAskSocket : kViewerAskOther, path, query, file.has_value());
    if (verdict.byToken) Prove();
    if (verdict.status) return Answer(req, (http::status)verdict.status, "text/plain", verdict.body);
    if (upgrade) {
      // The tcp_stream's deadline is cleared; the WebSocket's suggested timeouts govern from here.
      stream_.expires_never();
      // The descriptor moves to the new WsSession. This HttpSession starts no further operation
      // and ends when the handler returns.
      auto ws = std::make_shared<WsSession>(server_, stream_.release_socket());
      ws->Run(std::move(req));
      return;
    }
    // Whether the page's token still opens this run (the page asks before it
    // connects again).
    if (path == "/alive") return Answer(req, http::status::no_content, "text/plain", "");
    // A page file is read from disk here, outside every lock the plug-in's
    // thread takes.
    std::shared_ptr<const std::string> body;
    std::string type;
    bool gone = false;
    if (file) {
      // The file is read whole on every request. If it cannot be opened, body stays null and the
      // answer is 404.
      std::ifstream in(file->file, std::ios::binary);
      if (in) {
        body =
            std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        type = file->type;
      }
    } else {
      // The store is told whether the method is GET; gone marks an address that no longer holds
      // its bytes.
      ViewerBlobStore::SFound found = server_->blobs.Serve(path, req.method() == http::verb::get);
      body = std::move(found.bytes);
      type = std::move(found.type);
      gone = found.gone;
    }
    if (gone)
      return Answer(req, http::status::gone, "text/plain",
                    "gone: the document changed or was closed since this address was given; ask for it again\n");
    if (!body) return Answer(req, http::status::not_found, "text/plain", "not found\n");
    std::string disposition;
    // "download=1" anywhere in the query makes the answer an attachment.
    if (query.find("download=1") != std::string::npos) disposition = "attachment";
    return AnswerShared(req, type, std::move(body), disposition);
  }

  // Bytes the store shares: the answer holds them until it is sent, however
  // soon the store drops them, and copies nothing.
  void AnswerShared(const http::request<http::string_body>& req, const std::string& type,
                    std::shared_ptr<const std::string> body, const std::string& disposition) {
    const bool head = req.method() == http::verb::head;
    // span_body points into body without copying. Capturing body in the write handler keeps the
    // bytes alive until the write ends.
    auto res = std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, req.version());
    Headers(*res, type, disposition);
    if (!head) res->body() = {body->data(), body->size()};
    res->prepare_payload();
    // For HEAD, Content-Length is set after prepare_payload, so it gives the size of the body that
    // is not sent.
    if (head) res->content_length(body->size());
    res->keep_alive(req.keep_alive());
    http::async_write(stream_, *res, [self = shared_from_this(), res, body](beast::error_code ec, size_t) {
      if (ec || !res->keep_alive()) return self->Shut();
      self->Read();
    });
  }

  template <class Response>
  static void Headers(Response& res, const std::string& type, const std::string& disposition) {
    res.set(http::field::server, "kvhost");
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "no-referrer");
    res.set("Content-Security-Policy",
            "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
            "worker-src 'self' blob:; frame-src blob:; connect-src 'self'; frame-ancestors 'none'");
    if (!disposition.empty()) res.set(http::field::content_disposition, disposition);
  }

  void Answer(const http::request<http::string_body>& req, http::status status, const std::string& type,
              const std::string& body, const std::string& disposition = "") {
    // Keep-alive follows the request only for 200, 204 and 404. Every other answer closes the
    // connection after it is sent.
    Answer(req.version(), req.method() == http::verb::head, status, type, body, disposition,
           req.keep_alive() && (status == http::status::ok || status == http::status::no_content ||
                                status == http::status::not_found));
  }

  void Answer(unsigned version, bool head, http::status status, const std::string& type, const std::string& body,
              const std::string& disposition = "", bool keepAlive = false) {
    auto res = std::make_shared<http::response<http::string_body>>(status, version);
    Headers(*res, type, disposition);
    if (!head) res->body() = body;
    res->prepare_payload();
    if (head) res->content_length(body.size());
    res->keep_alive(keepAlive);
    // The parser took only this request's bytes from the buffer: a request
    // sent behind it (pipelined) is read next.
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec || !res->keep_alive()) return self->Shut();
      self->Read();
    });
  }

  void Shut() {
    beast::error_code ec;
    // Only the sending side is shut; with no operation pending, the session is destroyed and its
    // socket with it.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  ViewerServer::Impl* server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::list<std::weak_ptr<HttpSession>>::iterator slot_;
  bool listed_ = false;
};

void ViewerServer::Impl::Accept() {
  // Each accepted socket gets its own strand on io.
  acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    // Stop closes the acceptor, which ends the accept loop here.
    if (!acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, most often: wait, longer each time, rather than
      // spin on a connection the kernel keeps offering.
      if (acceptBackoff.count() == 0) Log("cannot take a connection (" + ec.message() + "); waiting");
      // The wait doubles from 10 ms up to 1000 ms: 10, 20, 40 and so on.
      acceptBackoff = std::min(std::chrono::milliseconds(1000), std::max(std::chrono::milliseconds(10), acceptBackoff * 2));
      acceptRetry->expires_after(acceptBackoff);
      acceptRetry->async_wait([this](beast::error_code e) {
        if (!e) Accept();
      });
      return;
    }
    // A successful accept clears the backoff, so a later failure is logged again.
    acceptBackoff = std::chrono::milliseconds(0);
    Admit(std::move(socket));
    Accept();
  });
}

void ViewerServer::Impl::Admit(tcp::socket socket) {
  // At capacity, the first non-driving page in sessions is closed. Ids grow, so it is the oldest.
  // If no such page exists, nothing is closed here.
  if (open >= maxOpen) {
    // Room for a new page load: the oldest page that does not drive goes
    // (its descriptor once its reading ends).
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      if (it->first == driver) continue;
      const std::shared_ptr<WsSession> oldest = it->second;
      oldest->Close();
      // Left runs now, so the closed page's later read failure finds nothing to remove.
      Left(oldest->id);
      {
        std::lock_guard<std::mutex> g(lock);
        Forget(oldest->id);
      }
      LimitReached(std::to_string(maxOpen) +
                   " connections are open; the oldest page that does not drive the "
                   "windows is closed for each new one");
      break;
    }
  }
  // Descriptors are taken lowest first: one this high leaves fewer than the
  // reserve free for the application's own files (saving, opening).
  struct rlimit files {};
  // A socket whose descriptor number plus the reserve reaches the soft limit is closed at once.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      (rlim_t)socket.native_handle() + kViewerFilesReserve >= files.rlim_cur) {
    beast::error_code ec;
    socket.close(ec);
    return LimitReached("fewer than " + std::to_string(kViewerFilesReserve) +
                        " descriptors are left for the application's files; a new connection is closed at once");
  }
  // The page closed above still counts in open until its descriptor goes, so one connection over
  // maxOpen is allowed.
  if (open >= maxOpen + 1) {
    beast::error_code ec;
    socket.close(ec);
    return LimitReached(std::to_string(maxOpen) + " connections are open; a new one is closed at once");
  }
  if ((int)unproven.size() >= kViewerUnprovenLimit) {
    std::shared_ptr<HttpSession> oldest = unproven.front().lock();
    // A null weak pointer means that session is already gone, and its stale slot is popped
    // instead.
    if (oldest) oldest->Evict();  // which takes it off the list
    else unproven.pop_front();
    LimitReached(std::to_string(kViewerUnprovenLimit) +
                 " connections have not shown the token; the oldest is closed for each new one");
  }
  auto session = std::make_shared<HttpSession>(this, std::move(socket));
  // Every new connection starts unproven; List keeps the iterator so that Prove can erase it in
  // constant time.
  session->List(unproven.insert(unproven.end(), session));
  session->Read();
}

void ViewerServer::Impl::Joined(const std::shared_ptr<WsSession>& s) {
  s->id = nextSession++;
  sessions[s->id] = s;
  ++sockets;
  // The first page to join becomes the driver, as does any page that joins while the driver's id
  // is no longer in sessions.
  if (!driver || !sessions.count(driver)) driver = s->id;
  std::string first;
  {
    std::lock_guard<std::mutex> g(lock);
    first = snapshot;
  }
  // The stored state goes to the new page as a state, so a newer Publish can replace it in the
  // queue.
  if (!first.empty()) s->Send(std::make_shared<const std::string>(first), true);
  SendRoles();
  std::lock_guard<std::mutex> g(lock);
  // The plug-in hears of each new page through a "hello" that counts 0 bytes; the queue's verdict
  // is not checked.
  Queue(SViewerInput{s->id, driver == s->id, json{{"kind", "hello"}}, 0});
}

void ViewerServer::Impl::Left(int id) {
  if (!sessions.erase(id)) return;
  --sockets;
  if (driver == id) {
    // The page with the lowest remaining id takes over, and every page is told its role.
    driver = sessions.empty() ? 0 : sessions.begin()->first;
    SendRoles();
  }
}

void ViewerServer::Impl::SendRoles() {
  for (auto& [id, s] : sessions) {
    json role = {{"kind", "role"}, {"role", id == driver ? "driver" : "viewer"}, {"session", id}};
    s->Send(std::make_shared<const std::string>(role.dump()));
  }
}

void ViewerServer::Impl::Broadcast(std::shared_ptr<const std::string> text, bool state) {
  for (auto& [id, s] : sessions) s->Send(text, state);
}

ViewerServer::ViewerServer() : impl_(std::make_unique<Impl>()) {}

ViewerServer::~ViewerServer() { Stop(); }

bool ViewerServer::Start(uint16_t port, const std::string& token, std::string* error) {
  Impl& s = *impl_;
  s.token = token_ = token;
  // Most descriptors stay free for the application's own files: a save never
  // fails for the server's sake.
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    s.maxOpen = (int)std::clamp<rlim_t>(files.rlim_cur / 4, 16, 256);
  s.acceptRetry = std::make_unique<net::steady_timer>(s.io);
  try {
    s.acceptor = std::make_unique<tcp::acceptor>(s.io);
    // Bound to the loopback address only. Port 0 lets the kernel choose, and the chosen port is
    // read back below.
    tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
    s.acceptor->open(at.protocol());
    s.acceptor->set_option(net::socket_base::reuse_address(true));
    s.acceptor->bind(at);
    s.acceptor->listen();
    s.port = port_ = s.acceptor->local_endpoint().port();
  } catch (const std::exception& e) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (" + e.what() + ")";
    // On failure no thread starts, so Stop returns at its joinable check.
    s.acceptor.reset();
    return false;
  }
  s.Accept();
  // An exception that escapes a handler is logged and io.run resumes. The thread returns only when
  // run ends, which happens after io.stop.
  s.thread = std::thread([&s] {
    for (;;) {
      try {
        s.io.run();
        return;
      } catch (const std::exception& e) {
        s.Refuse(std::string("a connection that failed (") + e.what() + ")");
      }
    }
  });
  return true;
}

void ViewerServer::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  // First step: stop accepting, cancel a pending retry, and give each page the "ended" message.
  net::post(s.io, [&s] {
    beast::error_code ec;
    if (s.acceptor) s.acceptor->close(ec);
    if (s.acceptRetry) s.acceptRetry->cancel();
    auto bye = std::make_shared<const std::string>(json{{"kind", "ended"}}.dump());
    for (auto& [id, session] : s.sessions) session->End(bye);
  });
  // The pages hear that the application ended before their sockets go.
  for (int i = 0; i < 100 && s.sockets > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::promise<void> shut;
  net::post(s.io, [&s, &shut] {
    for (auto& [id, session] : s.sessions) session->Close();
    s.sessions.clear();
    while (!s.unproven.empty()) {
      std::shared_ptr<HttpSession> h = s.unproven.front().lock();
      if (h) h->Evict();
      else s.unproven.pop_front();
    }
    shut.set_value();
  });
  // Waits at most one second for the sessions to be shut before io is stopped regardless.
  shut.get_future().wait_for(std::chrono::seconds(1));
  s.io.stop();
  s.thread.join();
  s.FlushLog();
  // Releases a TakeInput that is still waiting.
  Wake();
}

void ViewerServer::AddFile(const SViewerFile& file) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->files[file.path] = file;
}

void ViewerServer::AddFolder(const std::string& folder) {
  static const std::map<std::string, std::string> kTypes = {{".html", "text/html; charset=utf-8"},
                                                            {".js", "text/javascript; charset=utf-8"},
                                                            {".css", "text/css; charset=utf-8"}};
  std::error_code ec;
  // Reads only the top level of the folder; an error ends the listing quietly.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const auto type = kTypes.find(it->path().extension().string());
    if (type == kTypes.end()) continue;
    const std::string name = it->path().filename().string();
    // index.html is served at "/" and every other file at "/" plus its name.
    AddFile({name == "index.html" ? "/" : "/" + name, it->path().string(), type->second});
  }
}

void ViewerServer::SetUploadFolder(const std::string& folder, size_t limit) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->uploadFolder = folder;
  impl_->uploadLimit = limit;
}

void ViewerServer::PutBlob(const std::string& path, std::string bytes, const std::string& type) {
  impl_->blobs.Put(path, std::move(bytes), type);
}

void ViewerServer::DropBlobs(const std::string& prefix) { impl_->blobs.Drop(prefix); }

void ViewerServer::RetireBlob(const std::string& path, std::chrono::milliseconds grace) {
  impl_->blobs.Retire(path, grace, impl_->io);
}

size_t ViewerServer::KeptBytes() const { return impl_->blobs.KeptBytes(); }

void ViewerServer::Publish(const std::string& snapshot) {
  auto text = std::make_shared<const std::string>(snapshot);
  {
    std::lock_guard<std::mutex> g(impl_->lock);
    // Stored before posting, so a page that joins between the two still receives this state.
    impl_->snapshot = snapshot;
  }
  net::post(impl_->io, [s = impl_.get(), text] { s->Broadcast(text, true); });
}

void ViewerServer::SendTo(int session, const std::string& message) {
  auto text = std::make_shared<const std::string>(message);
  net::post(impl_->io, [s = impl_.get(), text, session] {
    // Session 0 means every page.
    if (!session) return s->Broadcast(text);
    auto it = s->sessions.find(session);
    if (it != s->sessions.end()) it->second->Send(text);
  });
}

std::vector<SViewerInput> ViewerServer::TakeInput(int timeoutMs) {
  std::unique_lock<std::mutex> g(impl_->lock);
  // Waits only when nothing is queued and no Wake is pending; a timeout of 0 or less returns at
  // once.
  if (impl_->input.empty() && !impl_->woken && timeoutMs > 0)
    impl_->inputReady.wait_for(g, std::chrono::milliseconds(timeoutMs),
                               [this] { return !impl_->input.empty() || impl_->woken; });
  impl_->woken = false;
  // Each page's oldest few, in the order they came; the rest wait their turn.
  std::vector<SViewerInput> out;
  std::deque<SViewerInput> rest;
  std::map<int, size_t> taken;
  for (SViewerInput& in : impl_->input) {
    // At most kViewerInputTurn messages are taken per page, in arrival order. With a turn of 2,
    // for example, page 1's a, b, c and page 2's d give a, b, d, and c waits for the next call.
    if (taken[in.session]++ >= kViewerInputTurn) {
      rest.push_back(std::move(in));
      continue;
    }
    auto w = impl_->waiting.find(in.session);
    if (w != impl_->waiting.end()) {
      w->second.count -= 1;
      w->second.bytes -= in.bytes;
      impl_->waitingBytes -= in.bytes;
      // A page's entry goes when its count reaches zero, so waiting holds only pages with
      // something queued.
      if (w->second.count == 0) impl_->waiting.erase(w);
    }
    out.push_back(std::move(in));
  }
  impl_->input = std::move(rest);
  return out;
}

void ViewerServer::Wake() {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->woken = true;
  impl_->inputReady.notify_all();
}

int ViewerServer::RefusedCount() const { return impl_->refused; }

void ViewerServer::SetQuiet(bool quiet) { impl_->quiet = quiet; }

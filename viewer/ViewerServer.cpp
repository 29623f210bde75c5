#include "viewer/ViewerServer.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;

namespace {

const char* const kCookieName = "kvtoken";

bool IsInt(const json& m, const char* key, int64_t lo, int64_t hi) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number_integer()) return false;
  const int64_t v = it->get<int64_t>();
  return v >= lo && v <= hi;
}

bool IsText(const json& m, const char* key, size_t maxBytes) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() && it->get_ref<const std::string&>().size() <= maxBytes;
}

// %XX sequences back into bytes; a broken one stays as it is.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1; };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += (char)(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The value of a query's field, decoded; empty when absent.
std::string QueryValue(const std::string& query, const std::string& field) {
  for (size_t at = 0; at <= query.size();) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, field.size() + 1, field + "=") == 0)
      return PercentDecoded(query.substr(at + field.size() + 1, end - at - field.size() - 1));
    at = end + 1;
  }
  return "";
}

// The length of the valid UTF-8 sequence at text[at], 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto b = (unsigned char)text[at];
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > text.size() || (n == 2 && b < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i)
    if (((unsigned char)text[at + i] >> 6) != 2) return 0;
  return n;
}

}  // namespace

std::string ViewerUploadName(const std::string& given) {
  const size_t slash = given.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
  std::string name;
  for (size_t at = 0; at < last.size();) {
    const size_t n = Utf8Length(last, at);
    if (n == 0) {
      name += '_';
      ++at;
      continue;
    }
    const auto b = (unsigned char)last[at];
    if (n == 1 && (b < 0x20 || b == 0x7F)) name += '_';
    else name.append(last, at, n);
    at += n;
  }
  // No hidden file, and no "." or "..".
  const size_t start = name.find_first_not_of(". ");
  name = start == std::string::npos ? "" : name.substr(start);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string lower = name;
  for (char& c : lower) c = (char)std::tolower((unsigned char)c);
  const bool pdf = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".pdf") == 0;
  if (!pdf && name.empty()) name = "Dropped";
  std::string stem = pdf ? name.substr(0, name.size() - 4) : name;
  // At most 200 bytes in all, cut between characters.
  size_t keep = 0;
  for (size_t at = 0; at < stem.size();) {
    const size_t n = Utf8Length(stem, at);
    if (at + n > 196) break;
    at += n;
    keep = at;
  }
  stem.resize(keep);
  if (stem.empty()) stem = "Dropped";
  return stem + (pdf ? name.substr(name.size() - 4) : std::string(".pdf"));
}

std::string ViewerCheckMessage(const json& m) {
  if (!m.is_object()) return "not a JSON object";
  if (!IsText(m, "kind", 32)) return "no kind";
  const std::string& kind = m["kind"].get_ref<const std::string&>();
  // Every field a kind takes, with its range; nothing else may come along.
  struct SField {
    const char* name;
    char type;  // 'i' integer, 's' text
    int64_t lo, hi;
    bool optional;
  };
  constexpr int64_t kCoord = 1 << 20;
  constexpr int64_t kId = (int64_t)1 << 53;
  static const std::map<std::string, std::vector<SField>> kKinds = {
      {"hello", {}},
      {"take", {}},
      {"mouse",
       {{"type", 's', 0, 4, false},
        {"x", 'i', -kCoord, kCoord, false},
        {"y", 'i', -kCoord, kCoord, false},
        {"clicks", 'i', 1, 3, true},
        {"mods", 'i', 0, 15, true},
        {"upX", 'i', -kCoord, kCoord, true},
        {"upY", 'i', -kCoord, kCoord, true}}},
      {"key", {{"char", 'i', 1, 0x10FFFF, false}, {"mods", 'i', 0, 15, true}}},
      {"menu", {{"item", 's', 0, 200, false}}},
      {"tool", {{"button", 's', 0, 200, false}}},
      {"page", {{"doc", 'i', 0, kId, false}, {"page", 'i', 0, 10000000, false}}},
      {"activate", {{"doc", 'i', 0, kId, false}}},
      {"needDoc", {{"doc", 'i', 0, kId, false}}},
      {"close", {{"doc", 'i', 0, kId, false}}},
      {"list", {{"dir", 's', 0, 4096, false}}},
      {"open", {{"path", 's', 0, 4096, false}}},
      {"choose", {{"chooser", 'i', 1, kId, false}, {"path", 's', 0, 4096, true}, {"replace", 'i', 0, 1, true}}},
      {"saveAs", {{"doc", 'i', 0, kId, false}, {"path", 's', 0, 4096, false}}},
      {"quit", {}},
      {"screen", {{"width", 'i', 320, 16384, false}, {"height", 'i', 200, 16384, false}}},
  };
  auto k = kKinds.find(kind);
  if (k == kKinds.end()) return "unknown kind " + kind;
  for (const SField& f : k->second) {
    if (!m.contains(f.name)) {
      if (f.optional) continue;
      return kind + ": " + f.name + " is missing";
    }
    const bool ok = f.type == 'i' ? IsInt(m, f.name, f.lo, f.hi) : IsText(m, f.name, (size_t)f.hi);
    if (!ok) return kind + ": " + f.name + " is not " + (f.type == 'i' ? "a whole number in range" : "text");
  }
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (it.key() == "kind") continue;
    bool known = false;
    for (const SField& f : k->second) known = known || it.key() == f.name;
    if (!known) return kind + ": unknown field " + it.key();
  }
  if (kind == "mouse") {
    const std::string& t = m["type"].get_ref<const std::string&>();
    if (t != "down" && t != "up") return "mouse: type is down or up";
  }
  return "";
}

std::string ViewerMakeToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) continue;  // interrupted: the kernel's pool is always there after boot
    got += (size_t)n;
  }
  static const char* const kHex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

class WsSession;

struct ViewerServer::Impl {
  net::io_context io{1};
  std::unique_ptr<tcp::acceptor> acceptor;
  std::thread thread;
  uint16_t port = 0;
  std::string token;
  std::atomic<bool> quiet{false};
  std::atomic<int> refused{0};
  std::atomic<int> uploads{0};

  std::mutex lock;  // guards what follows
  std::map<std::string, SViewerFile> files;
  std::string uploadFolder;
  size_t uploadLimit = kViewerUploadLimit;
  std::map<std::string, std::pair<std::shared_ptr<const std::string>, std::string>> blobs;
  std::string snapshot;
  std::deque<SViewerInput> input;
  std::condition_variable inputReady;
  bool woken = false;

  // On the server thread only.
  std::map<int, std::shared_ptr<WsSession>> sessions;
  int nextSession = 1;
  int driver = 0;

  void Refuse(const std::string& why) {
    ++refused;
    if (!quiet) std::fprintf(stderr, "kvhost: viewer: refused %s\n", why.c_str());
  }
  bool HostGood(beast::string_view host) const {
    const std::string p = std::to_string(port);
    return host == "127.0.0.1:" + p || host == "[::1]:" + p || host == "localhost:" + p;
  }
  void Accept();
  void Joined(const std::shared_ptr<WsSession>& s);
  void Left(int id);
  void SendRoles();
  void Broadcast(std::shared_ptr<const std::string> text);
};

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(ViewerServer::Impl* server, tcp::socket&& socket) : server_(server), ws_(std::move(socket)) {}
  int id = 0;

  void Run(http::request<http::string_body> request) {
    ws_.read_message_max(kViewerMessageLimit);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->server_->Joined(self);
      self->Read();
    });
  }

  void Send(std::shared_ptr<const std::string> text) {
    if (closed_) return;
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) Write();
  }

  void Close() {
    if (closed_) return;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big)
        server_->Refuse("a message over " + std::to_string(kViewerMessageLimit) + " bytes; the connection is closed");
      closed_ = true;
      server_->Left(id);
      return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    std::string why;
    json message;
    if (!ws_.got_text()) {
      why = "a binary message";
    } else {
      message = json::parse(text, nullptr, false);
      why = message.is_discarded() ? std::string("a message that is not JSON") : ViewerCheckMessage(message);
    }
    if (!why.empty()) {
      server_->Refuse(why);
      json answer = {{"kind", "refused"}, {"why", why}};
      Send(std::make_shared<const std::string>(answer.dump()));
    } else if (message["kind"] == "take") {
      server_->driver = id;
      server_->SendRoles();
    } else {
      std::lock_guard<std::mutex> g(server_->lock);
      server_->input.push_back(SViewerInput{id, server_->driver == id, std::move(message)});
      server_->inputReady.notify_all();
    }
    Read();
  }

  void Write() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->closed_ = true;
        self->queue_.clear();
        return;
      }
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->Write();
    });
  }

  ViewerServer::Impl* server_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool closed_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ViewerServer::Impl* server, tcp::socket&& socket) : server_(server), stream_(std::move(socket)) {}

  void Read() {
    parser_.emplace();
    // The header tells whether the body may be an upload's; the limit is set once it is known.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

 private:
  // An upload is admitted on its header, before its body is read.
  void OnHeader(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) return Shut();
    if (ec) {
      server_->Refuse("a request that does not read (" + ec.message() + ")");
      return Shut();
    }
    const auto& req = parser_->get();
    const std::string target(req.target());
    if (req.method() != http::verb::post || target.substr(0, target.find('?')) != "/upload") {
      if (parser_->content_length() && *parser_->content_length() > kViewerMessageLimit) {
        server_->Refuse("a request body over " + std::to_string(kViewerMessageLimit) + " bytes");
        return Shut();
      }
      parser_->body_limit(kViewerMessageLimit);
      http::async_read(stream_, buffer_, *parser_,
                       [self = shared_from_this()](beast::error_code e, size_t) { self->OnRead(e); });
      return;
    }
    std::string path, query;
    bool byToken = false;
    if (!Admit(req, &path, &query, &byToken)) return;
    std::string folder;
    size_t limit = 0;
    {
      std::lock_guard<std::mutex> g(server_->lock);
      folder = server_->uploadFolder;
      limit = server_->uploadLimit;
    }
    const std::string host(req[http::field::host]);
    if (std::string(req[http::field::origin]) != "http://" + host) {
      server_->Refuse("an upload from Origin " + std::string(req[http::field::origin]));
      return Answer(req, http::status::forbidden, "text/plain", "forbidden origin\n");
    }
    if (folder.empty()) return Answer(req, http::status::forbidden, "text/plain", "This window takes no dropped files.\n");
    // A length over the limit is told in the header; a chunked body meets the limit while it is read.
    if (parser_->content_length() && *parser_->content_length() > limit) return TooLarge(req, limit);
    parser_->body_limit(limit);
    stream_.expires_after(std::chrono::minutes(10));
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
    if (ec == http::error::body_limit) return TooLarge(req, limit);
    if (ec) {
      server_->Refuse("an upload that does not read (" + ec.message() + ")");
      return Shut();
    }
    const std::string& bytes = req.body();
    const std::string given = QueryValue(query, "name");
    const std::string name = ViewerUploadName(given);
    // Where readers look for the header: within the first 1024 bytes.
    if (bytes.substr(0, 1024).find("%PDF-") == std::string::npos)
      return Answer(req, http::status::unsupported_media_type, "text/plain",
                    (given.empty() ? std::string("The dropped file") : "\"" + given + "\"") +
                        " is not a PDF file, so it cannot be opened. Drop a PDF file.\n");
    const std::string dir = folder + "/" + std::to_string(++server_->uploads);
    std::string file = dir + "/" + name;
    bool written = false;
    if (mkdir(dir.c_str(), 0700) == 0) {
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          done += (size_t)n;
        }
        written = done == bytes.size();
        written = close(fd) == 0 && written;
        if (!written) unlink(file.c_str());
      }
    }
    if (!written)
      return Answer(req, http::status::insufficient_storage, "text/plain",
                    "The dropped file could not be written to " + dir + " (" + std::strerror(errno) +
                        "). Free some space there, or open the file with File > Open.\n");
    const json answer = {{"path", file}, {"name", name}};
    Answer(req, http::status::created, "application/json", answer.dump(-1, ' ', false, json::error_handler_t::replace));
  }

  // Host and token, as every request needs them; false when it was answered.
  bool Admit(const http::request<http::string_body>& req, std::string* path, std::string* query, bool* byToken) {
    const std::string host(req[http::field::host]);
    if (!server_->HostGood(host)) {
      server_->Refuse("a request for Host " + host);
      Answer(req, http::status::misdirected_request, "text/plain", "misdirected request\n");
      return false;
    }
    const std::string target(req.target());
    const size_t q = target.find('?');
    *path = target.substr(0, q);
    *query = q == std::string::npos ? "" : target.substr(q + 1);
    *byToken = false;
    for (size_t at = 0; at <= query->size();) {
      size_t end = query->find('&', at);
      if (end == std::string::npos) end = query->size();
      if (query->compare(at, end - at, "token=" + server_->token) == 0 && end - at == 6 + server_->token.size())
        *byToken = true;
      at = end + 1;
    }
    bool byCookie = false;
    const std::string cookies(req[http::field::cookie]);
    for (size_t at = 0; at < cookies.size();) {
      size_t end = cookies.find(';', at);
      if (end == std::string::npos) end = cookies.size();
      std::string c = cookies.substr(at, end - at);
      while (!c.empty() && c.front() == ' ') c.erase(0, 1);
      if (c == std::string(kCookieName) + "=" + server_->token) byCookie = true;
      at = end + 1;
    }
    if (!*byToken && !byCookie) {
      server_->Refuse("a request for " + *path + " without the token");
      Answer(req, http::status::forbidden, "text/plain", "forbidden: open the address kvhost printed\n");
      return false;
    }
    return true;
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) return Shut();
    if (ec) {
      server_->Refuse("a request that does not read (" + ec.message() + ")");
      return Shut();
    }
    http::request<http::string_body> req = parser_->release();
    const std::string host(req[http::field::host]);
    std::string path, query;
    bool byToken = false;
    if (!Admit(req, &path, &query, &byToken)) return;
    if (websocket::is_upgrade(req)) {
      const std::string origin(req[http::field::origin]);
      if (path != "/ws" || origin != "http://" + host) {
        server_->Refuse("a WebSocket from Origin " + origin);
        return Answer(req, http::status::forbidden, "text/plain", "forbidden origin\n");
      }
      stream_.expires_never();
      auto ws = std::make_shared<WsSession>(server_, stream_.release_socket());
      ws->Run(std::move(req));
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return Answer(req, http::status::method_not_allowed, "text/plain", "GET only\n");
    std::shared_ptr<const std::string> body;
    std::string type;
    {
      std::lock_guard<std::mutex> g(server_->lock);
      auto b = server_->blobs.find(path);
      if (b != server_->blobs.end()) {
        body = b->second.first;
        type = b->second.second;
      } else {
        auto f = server_->files.find(path);
        if (f != server_->files.end()) {
          std::ifstream in(f->second.file, std::ios::binary);
          if (in) {
            body = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
            type = f->second.type;
          }
        }
      }
    }
    if (!body) return Answer(req, http::status::not_found, "text/plain", "not found\n");
    std::string disposition;
    if (query.find("download=1") != std::string::npos) disposition = "attachment";
    return Answer(req, http::status::ok, type, *body, byToken, disposition);
  }

  void Answer(const http::request<http::string_body>& req, http::status status, const std::string& type,
              const std::string& body, bool setCookie = false, const std::string& disposition = "") {
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    res->set(http::field::server, "kvhost");
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Content-Security-Policy",
             "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
             "worker-src 'self' blob:; connect-src 'self'; frame-ancestors 'none'");
    if (setCookie)
      res->set(http::field::set_cookie,
               std::string(kCookieName) + "=" + server_->token + "; Path=/; HttpOnly; SameSite=Strict");
    if (!disposition.empty()) res->set(http::field::content_disposition, disposition);
    if (req.method() != http::verb::head) res->body() = body;
    res->prepare_payload();
    if (req.method() == http::verb::head) res->content_length(body.size());
    res->keep_alive(req.keep_alive() && status == http::status::ok);
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec || !res->keep_alive()) return self->Shut();
      self->buffer_.consume(self->buffer_.size());
      self->Read();
    });
  }

  void Shut() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  ViewerServer::Impl* server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void ViewerServer::Impl::Accept() {
  acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor->is_open()) return;
    if (!ec) std::make_shared<HttpSession>(this, std::move(socket))->Read();
    Accept();
  });
}

void ViewerServer::Impl::Joined(const std::shared_ptr<WsSession>& s) {
  s->id = nextSession++;
  sessions[s->id] = s;
  if (!driver || !sessions.count(driver)) driver = s->id;
  std::string first;
  {
    std::lock_guard<std::mutex> g(lock);
    first = snapshot;
  }
  if (!first.empty()) s->Send(std::make_shared<const std::string>(first));
  SendRoles();
  std::lock_guard<std::mutex> g(lock);
  input.push_back(SViewerInput{s->id, driver == s->id, json{{"kind", "hello"}}});
  inputReady.notify_all();
}

void ViewerServer::Impl::Left(int id) {
  sessions.erase(id);
  if (driver == id) {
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

void ViewerServer::Impl::Broadcast(std::shared_ptr<const std::string> text) {
  for (auto& [id, s] : sessions) s->Send(text);
}

ViewerServer::ViewerServer() : impl_(std::make_unique<Impl>()) {}

ViewerServer::~ViewerServer() { Stop(); }

bool ViewerServer::Start(uint16_t port, const std::string& token, std::string* error) {
  Impl& s = *impl_;
  s.token = token_ = token;
  try {
    s.acceptor = std::make_unique<tcp::acceptor>(s.io);
    tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
    s.acceptor->open(at.protocol());
    s.acceptor->set_option(net::socket_base::reuse_address(true));
    s.acceptor->bind(at);
    s.acceptor->listen();
    s.port = port_ = s.acceptor->local_endpoint().port();
  } catch (const std::exception& e) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (" + e.what() + ")";
    s.acceptor.reset();
    return false;
  }
  s.Accept();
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
  net::post(s.io, [&s] {
    beast::error_code ec;
    if (s.acceptor) s.acceptor->close(ec);
    for (auto& [id, session] : s.sessions) session->Close();
    s.sessions.clear();
  });
  s.io.stop();
  s.thread.join();
  Wake();
}

void ViewerServer::AddFile(const SViewerFile& file) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->files[file.path] = file;
}

void ViewerServer::SetUploadFolder(const std::string& folder, size_t limit) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->uploadFolder = folder;
  impl_->uploadLimit = limit;
}

void ViewerServer::PutBlob(const std::string& path, std::string bytes, const std::string& type) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->blobs[path] = {std::make_shared<const std::string>(std::move(bytes)), type};
}

void ViewerServer::DropBlobs(const std::string& prefix) {
  std::lock_guard<std::mutex> g(impl_->lock);
  for (auto it = impl_->blobs.begin(); it != impl_->blobs.end();)
    it = it->first.rfind(prefix, 0) == 0 ? impl_->blobs.erase(it) : std::next(it);
}

void ViewerServer::Publish(const std::string& snapshot) {
  auto text = std::make_shared<const std::string>(snapshot);
  {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->snapshot = snapshot;
  }
  net::post(impl_->io, [s = impl_.get(), text] { s->Broadcast(text); });
}

void ViewerServer::SendTo(int session, const std::string& message) {
  auto text = std::make_shared<const std::string>(message);
  net::post(impl_->io, [s = impl_.get(), text, session] {
    if (!session) return s->Broadcast(text);
    auto it = s->sessions.find(session);
    if (it != s->sessions.end()) it->second->Send(text);
  });
}

std::vector<SViewerInput> ViewerServer::TakeInput(int timeoutMs) {
  std::unique_lock<std::mutex> g(impl_->lock);
  if (impl_->input.empty() && !impl_->woken && timeoutMs > 0)
    impl_->inputReady.wait_for(g, std::chrono::milliseconds(timeoutMs),
                               [this] { return !impl_->input.empty() || impl_->woken; });
  impl_->woken = false;
  std::vector<SViewerInput> out(std::make_move_iterator(impl_->input.begin()),
                                std::make_move_iterator(impl_->input.end()));
  impl_->input.clear();
  return out;
}

void ViewerServer::Wake() {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->woken = true;
  impl_->inputReady.notify_all();
}

int ViewerServer::RefusedCount() const { return impl_->refused; }

void ViewerServer::SetQuiet(bool quiet) { impl_->quiet = quiet; }

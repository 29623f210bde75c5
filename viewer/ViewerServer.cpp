#include "viewer/ViewerServer.h"

#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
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

}  // namespace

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

  std::mutex lock;  // guards what follows
  std::map<std::string, SViewerFile> files;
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
    parser_->body_limit(kViewerMessageLimit);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) return Shut();
    if (ec) {
      server_->Refuse("a request that does not read (" + ec.message() + ")");
      return Shut();
    }
    http::request<http::string_body> req = parser_->release();
    const std::string host(req[http::field::host]);
    if (!server_->HostGood(host)) {
      server_->Refuse("a request for Host " + host);
      return Answer(req, http::status::misdirected_request, "text/plain", "misdirected request\n");
    }
    const std::string target(req.target());
    const size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    bool byToken = false;
    for (size_t at = 0; at <= query.size();) {
      size_t end = query.find('&', at);
      if (end == std::string::npos) end = query.size();
      if (query.compare(at, end - at, "token=" + server_->token) == 0 && end - at == 6 + server_->token.size())
        byToken = true;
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
    if (!byToken && !byCookie) {
      server_->Refuse("a request for " + path + " without the token");
      return Answer(req, http::status::forbidden, "text/plain", "forbidden: open the address kvhost printed\n");
    }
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

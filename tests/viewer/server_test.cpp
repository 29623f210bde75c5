// The viewer's server keeps everyone but the page it printed out: the token,
// the Host and the Origin are checked, and junk from the page is refused
// without stopping the server; nobody stops it by holding connections, by
// huge headers, or by not reading. A Beast client talks to it on loopback.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "host/AS.h"
#include "support/TempDir.h"
#include "viewer/ViewerServer.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;

namespace {

class ViewerServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of this test's own: the whole program and its single cases
    // run side by side, and a shared file would be emptied under a reader.
    page_ = dir_.file("viewer_index.html");
    std::ofstream(page_) << "<html>the page</html>";
    server_.AddFile({"/", page_, "text/html"});
    server_.SetQuiet(true);
    std::string error;
    ASSERT_TRUE(server_.Start(0, "0123456789abcdef0123456789abcdef", &error)) << error;
    host_ = "127.0.0.1:" + std::to_string(server_.Port());
  }

  http::response<http::string_body> Get(const std::string& target, const std::string& host,
                                        const std::string& cookie = "") {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
    http::request<http::empty_body> req(http::verb::get, target, 11);
    if (!host.empty()) req.set(http::field::host, host);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
  }

  // A WebSocket on /ws with the given Origin and credentials; false when
  // the handshake is refused.
  bool OpenSocket(websocket::stream<tcp::socket>& ws, const std::string& origin, const std::string& target,
                  const std::string& cookie = "") {
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
      if (!cookie.empty()) req.set(http::field::cookie, cookie);
    }));
    beast::error_code ec;
    ws.handshake(host_, target, ec);
    return !ec;
  }

  // Reads messages until one of the kind comes.
  json ReadUntil(websocket::stream<tcp::socket>& ws, const std::string& kind) {
    for (int i = 0; i < 10000; ++i) {
      beast::flat_buffer b;
      ws.read(b);
      json m = json::parse(beast::buffers_to_string(b.data()), nullptr, false);
      if (m.is_object() && m.value("kind", "") == kind) return m;
    }
    return json();
  }

  std::string Token() const { return "token=" + server_.Token(); }

  kvtest::TempDir dir_;
  ViewerServer server_;
  std::string page_;
  std::string host_;
};

// The page and its code hold nothing of the person's and come without the
// token (a reload finds the page, which keeps the token itself); everything
// else needs ?token=, and no cookie is set or taken: every server on
// 127.0.0.1 would get it.
TEST_F(ViewerServerTest, OnlyThePageComesWithoutTheTokenAndNoCookieIsSetOrTaken) {
  struct SCase {
    const char* target;
    const char* cookie;
    http::status status;
  };
  const std::string t = server_.Token();
  const SCase cases[] = {
      {"/", "", http::status::ok},
      {"/?token=wrong", "", http::status::ok},
      {"/alive", "", http::status::forbidden},
      {"/alive?token=wrong", "", http::status::forbidden},
      {"/alive?token=0123456789abcdef0123456789abcdeX", "", http::status::forbidden},
      {"/alive?token=0123456789abcdef0123456789abcdef0", "", http::status::forbidden},
      {"/alive?token=0123456789abcdef0123456789abcdef", "", http::status::no_content},
      {"/alive?x=1&token=0123456789abcdef0123456789abcdef", "", http::status::no_content},
      {"/alive", "kvtoken=0123456789abcdef0123456789abcdef", http::status::forbidden},
      {"/nothing-here", "", http::status::forbidden},
      {"/nothing-here?token=0123456789abcdef0123456789abcdef", "", http::status::not_found},
  };
  for (const SCase& c : cases) {
    auto res = Get(c.target, host_, c.cookie);
    EXPECT_EQ(res.result(), c.status) << c.target << " " << c.cookie;
    EXPECT_EQ(res.count(http::field::set_cookie), 0u) << c.target;
  }
  auto first = Get("/?token=" + t, host_);
  EXPECT_EQ(first.body(), "<html>the page</html>");
  EXPECT_EQ(std::string(first["Referrer-Policy"]), "no-referrer");
  EXPECT_NE(ViewerMakeToken(), ViewerMakeToken());
  EXPECT_EQ(ViewerMakeToken().size(), 32u);
}

// The page's folder is served from the list made when it was added: its
// page, code and style, each as its own type; nothing else in it, nothing
// put there later, nothing outside it.
TEST_F(ViewerServerTest, ThePagesFolderIsServedFromTheListMadeAtStart) {
  const std::string web = dir_.file("web");
  std::filesystem::create_directories(web + "/sub");
  std::ofstream(web + "/index.html") << "<html>the page in its folder</html>";
  std::ofstream(web + "/viewer.js") << "import './store.js';";
  std::ofstream(web + "/store.js") << "export const store = {};";
  std::ofstream(web + "/viewer.css") << "body {}";
  std::ofstream(web + "/package.json") << "{}";
  std::ofstream(web + "/notes.txt") << "notes";
  std::ofstream(web + "/sub/deep.js") << "deep";
  std::filesystem::create_directories(web + "/folder.js");
  server_.AddFolder(web);
  std::ofstream(web + "/later.js") << "later";
  struct SCase {
    const char* target;
    http::status status;
    const char* type;
    const char* body;
  };
  const SCase cases[] = {
      {"/", http::status::ok, "text/html; charset=utf-8", "<html>the page in its folder</html>"},
      {"/viewer.js", http::status::ok, "text/javascript; charset=utf-8", "import './store.js';"},
      {"/store.js", http::status::ok, "text/javascript; charset=utf-8", "export const store = {};"},
      {"/viewer.css", http::status::ok, "text/css; charset=utf-8", "body {}"},
      {"/index.html", http::status::forbidden, nullptr, nullptr},
      {"/package.json", http::status::forbidden, nullptr, nullptr},
      {"/notes.txt", http::status::forbidden, nullptr, nullptr},
      {"/sub/deep.js", http::status::forbidden, nullptr, nullptr},
      {"/deep.js", http::status::forbidden, nullptr, nullptr},
      {"/folder.js", http::status::forbidden, nullptr, nullptr},
      {"/later.js", http::status::forbidden, nullptr, nullptr},
      {"/../viewer_index.html", http::status::forbidden, nullptr, nullptr},
  };
  for (const SCase& c : cases) {
    auto res = Get(c.target, host_);
    EXPECT_EQ(res.result(), c.status) << c.target;
    if (c.type) {
      EXPECT_EQ(res[http::field::content_type], c.type) << c.target;
    }
    if (c.body) {
      EXPECT_EQ(res.body(), c.body) << c.target;
    }
  }
}

// What the plug-in's thread puts in memory (a preview's one-page PDF, an
// icon, a picture) is handed out as documents are: with the token only, and
// with its own type; dropping one address leaves its longer neighbours.
TEST_F(ViewerServerTest, PreviewsAndImagesInMemoryNeedTheToken) {
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  struct SBlob {
    const char* path;
    std::string bytes;
    const char* type;
  } blobs[] = {
      {"/obj/1.pdf", "%PDF-1.3 one", "application/pdf"},
      {"/obj/10.pdf", "%PDF-1.3 ten", "application/pdf"},
      {"/img/00ff-8.png", png, "image/png"},
      {"/img/00fe-4.jpg", "\xff\xd8\xff\xe0", "image/jpeg"},
  };
  for (const SBlob& b : blobs) server_.PutBlob(b.path, b.bytes, b.type);
  for (const SBlob& b : blobs) {
    SCOPED_TRACE(b.path);
    EXPECT_EQ(Get(b.path, host_).result(), http::status::forbidden);
    EXPECT_EQ(Get(std::string(b.path) + "?token=wrong", host_).result(), http::status::forbidden);
    EXPECT_EQ(Get(b.path, host_, "kvtoken=" + server_.Token()).result(), http::status::forbidden);
    auto res = Get(std::string(b.path) + "?" + Token(), host_);
    EXPECT_EQ(res.result(), http::status::ok);
    EXPECT_EQ(std::string(res[http::field::content_type]), b.type);
    EXPECT_EQ(res.body(), b.bytes);
  }
  server_.DropBlobs("/obj/1.pdf");
  EXPECT_EQ(Get("/obj/1.pdf?" + Token(), host_).result(), http::status::gone) << "dropped, and said so";
  EXPECT_EQ(Get("/obj/10.pdf?" + Token(), host_).result(), http::status::ok);
  EXPECT_EQ(Get("/obj/2.pdf?" + Token(), host_).result(), http::status::not_found) << "never there";
}

// A document's bytes leave the store when it closes, and a replaced revision
// once the fetch its page was told of took it (or its grace ended): opening
// and closing documents all day keeps nothing. A fetch already being
// answered still gets every byte; a later one a clear 410.
TEST_F(ViewerServerTest, ClosedAndReplacedDocumentsLeaveTheStore) {
  const std::string large(8 << 20, 'x');
  for (int doc = 1; doc <= 40; ++doc) {
    const std::string prefix = "/doc/" + std::to_string(doc) + "/";
    server_.PutBlob(prefix + "1.pdf", "%PDF-" + large, "application/pdf");
    server_.PutBlob(prefix + "2.pdf", "%PDF-" + large, "application/pdf");
    server_.RetireBlob(prefix + "1.pdf", std::chrono::seconds(30));
    ASSERT_EQ(server_.KeptBytes(), 2 * (large.size() + 5));
    server_.DropBlobs(prefix);
    ASSERT_EQ(server_.KeptBytes(), 0u) << "document " << doc;
  }
  EXPECT_EQ(Get("/doc/40/2.pdf?" + Token(), host_).result(), http::status::gone);

  // Replaced: served once more, then gone; or gone when its grace ends.
  server_.PutBlob("/doc/50/1.pdf", "%PDF-one", "application/pdf");
  server_.PutBlob("/doc/50/2.pdf", "%PDF-two", "application/pdf");
  server_.RetireBlob("/doc/50/1.pdf", std::chrono::seconds(30));
  EXPECT_EQ(Get("/doc/50/1.pdf?" + Token(), host_).body(), "%PDF-one");
  EXPECT_EQ(Get("/doc/50/1.pdf?" + Token(), host_).result(), http::status::gone);
  EXPECT_EQ(server_.KeptBytes(), 8u);
  server_.PutBlob("/doc/50/3.pdf", "%PDF-three", "application/pdf");
  server_.RetireBlob("/doc/50/2.pdf", std::chrono::milliseconds(50));
  for (int i = 0; i < 200 && server_.KeptBytes() != 10u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server_.KeptBytes(), 10u) << "the replaced revision went when its grace ended";
  EXPECT_EQ(Get("/doc/50/2.pdf?" + Token(), host_).result(), http::status::gone);
  EXPECT_EQ(Get("/doc/50/3.pdf?" + Token(), host_).body(), "%PDF-three");

  // Dropped while it is being sent: the answer keeps its bytes to the end.
  const std::string body = "%PDF-" + std::string(48 << 20, 'y');
  server_.PutBlob("/doc/60/1.pdf", body, "application/pdf");
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
  net::write(socket, net::buffer("GET /doc/60/1.pdf?" + Token() + " HTTP/1.1\r\nHost: " + host_ +
                                 "\r\nConnection: close\r\n\r\n"));
  std::string got(64 * 1024, 0);
  net::read(socket, net::buffer(got));
  server_.DropBlobs("/doc/60/");
  EXPECT_EQ(server_.KeptBytes(), 10u);
  beast::error_code ec;
  std::string rest;
  net::read(socket, net::dynamic_buffer(rest), ec);
  got += rest;
  const size_t start = got.find("\r\n\r\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0);
  EXPECT_TRUE(got.compare(start + 4, std::string::npos, body) == 0) << "the whole document came, " << got.size() - start - 4
                                                                   << " of " << body.size() << " bytes";
  EXPECT_EQ(Get("/doc/60/1.pdf?" + Token(), host_).result(), http::status::gone);
}

TEST_F(ViewerServerTest, OnlyLoopbackNamesWithThePortAreAcceptedAsHost) {
  const std::string port = std::to_string(server_.Port());
  const std::string other = std::to_string(server_.Port() == 65535 ? 1 : server_.Port() + 1);
  const std::pair<std::string, bool> hosts[] = {
      {"127.0.0.1:" + port, true},      {"[::1]:" + port, true},      {"localhost:" + port, true},
      {"127.0.0.1", false},             {"127.0.0.1:" + other, false}, {"evil.example:" + port, false},
      {"localhost.evil.example:" + port, false}, {"127.0.0.2:" + port, false},
  };
  for (const auto& [host, good] : hosts) {
    auto res = Get("/alive?" + Token(), host);
    EXPECT_EQ(res.result(), good ? http::status::no_content : http::status::misdirected_request) << host;
  }
}

TEST_F(ViewerServerTest, TheWebSocketNeedsTheTokenAndThePagesOwnOrigin) {
  struct SCase {
    std::string origin;
    std::string target;
    std::string cookie;
    bool opens;
  };
  const std::string own = "http://" + host_, ws = "/ws?" + Token();
  const SCase cases[] = {
      {own, ws, "", true},
      {own, "/ws", "", false},
      {own, "/ws", "kvtoken=" + server_.Token(), false},  // a cookie is no token
      {own, "/ws?token=wrong", "", false},
      {"http://evil.example", ws, "", false},
      {"https://" + host_, ws, "", false},
      {"", ws, "", false},
      {"null", ws, "", false},
      {own, "/other?" + Token(), "", false},
  };
  for (const SCase& c : cases) {
    net::io_context io;
    websocket::stream<tcp::socket> s(io);
    EXPECT_EQ(OpenSocket(s, c.origin, c.target, c.cookie), c.opens) << c.origin << " " << c.target << " " << c.cookie;
  }
}

TEST_F(ViewerServerTest, JunkIsRefusedAndTheServerGoesOn) {
  server_.Publish(R"({"kind":"state","windows":[]})");
  net::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ASSERT_TRUE(OpenSocket(ws, "http://" + host_, "/ws?" + Token()));
  ReadUntil(ws, "state");
  const int before = server_.RefusedCount();
  const std::string junk[] = {"not json", "[1,2]", "{}", R"({"kind":"fly"})", R"({"kind":"key"})",
                              R"({"kind":"key","char":"a"})", R"({"kind":"mouse","type":"drag","x":1,"y":2})",
                              R"({"kind":"key","char":65,"extra":1})"};
  for (int i = 0; i < 1000; ++i) {
    ws.text(true);
    ws.write(net::buffer(junk[i % (sizeof junk / sizeof junk[0])]));
    ReadUntil(ws, "refused");
  }
  EXPECT_EQ(server_.RefusedCount() - before, 1000);
  ws.write(net::buffer(std::string(R"({"kind":"key","char":65,"mods":1})")));
  std::vector<SViewerInput> in;  // the hello the server queues on joining, then the key
  for (int i = 0; i < 50 && in.size() < 2; ++i)
    for (SViewerInput& one : server_.TakeInput(100))
      if (one.message["kind"] != "hello") in.insert(in.begin(), std::move(one));
      else in.push_back(std::move(one));
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].message["char"], 65);
  EXPECT_TRUE(in[0].driver);

  // A message over the limit closes that connection; others still work.
  // (the server may close while the client still writes)
  beast::error_code ec;
  ws.write(net::buffer(std::string(1024 * 1024, 'x')), ec);
  beast::flat_buffer b;
  while (!ec) ws.read(b, ec);
  EXPECT_TRUE(ec);
  EXPECT_EQ(Get("/alive?" + Token(), host_).result(), http::status::no_content);
  net::io_context io2;
  websocket::stream<tcp::socket> again(io2);
  EXPECT_TRUE(OpenSocket(again, "http://" + host_, "/ws?" + Token()));
}

TEST_F(ViewerServerTest, ASecondTabViewsUntilItTakesOver) {
  net::io_context io;
  websocket::stream<tcp::socket> first(io), second(io);
  ASSERT_TRUE(OpenSocket(first, "http://" + host_, "/ws?" + Token()));
  EXPECT_EQ(ReadUntil(first, "role")["role"], "driver");
  ASSERT_TRUE(OpenSocket(second, "http://" + host_, "/ws?" + Token()));
  EXPECT_EQ(ReadUntil(second, "role")["role"], "viewer");
  second.write(net::buffer(std::string(R"({"kind":"take"})")));
  EXPECT_EQ(ReadUntil(second, "role")["role"], "driver");
}

// ---- Attacks from this machine, one each

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (size_t)::sysconf(_SC_PAGESIZE);
}

// The process's descriptor limit raised for a test that needs many, and put back.
struct SMoreDescriptors {
  rlimit before{};
  bool ok = false;
  explicit SMoreDescriptors(rlim_t want) {
    if (::getrlimit(RLIMIT_NOFILE, &before) != 0 || before.rlim_max < want) return;
    rlimit more = before;
    more.rlim_cur = std::max(before.rlim_cur, want);
    ok = ::setrlimit(RLIMIT_NOFILE, &more) == 0;
  }
  ~SMoreDescriptors() {
    if (ok) ::setrlimit(RLIMIT_NOFILE, &before);
  }
};

// 1,100 connections that never send a request, more than the 1,024
// descriptors a desktop gives a process: the server keeps only the newest
// few, and a page that shows the token gets in at once.
TEST_F(ViewerServerTest, IdleConnectionsAreBoundedAndThePageStillGetsIn) {
  constexpr int kIdle = 1100;
  SMoreDescriptors more(3 * kIdle);
  if (!more.ok) GTEST_SKIP() << "the descriptor limit cannot be raised to " << 3 * kIdle;
  const int before = OpenDescriptors();
  net::io_context io;
  std::vector<tcp::socket> idle;
  idle.reserve(kIdle);
  for (int i = 0; i < kIdle; ++i) {
    idle.emplace_back(io);
    idle.back().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
  }
  // Ours are kIdle; what is more is what the server holds.
  int held = kIdle;
  for (int i = 0; i < 200 && held > kViewerUnprovenLimit + 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    held = OpenDescriptors() - before - kIdle;
  }
  EXPECT_LE(held, kViewerUnprovenLimit + 2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get("/alive?" + Token(), host_).result(), http::status::no_content);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  net::io_context io2;
  websocket::stream<tcp::socket> ws(io2);
  EXPECT_TRUE(OpenSocket(ws, "http://" + host_, "/ws?" + Token()));
  // The oldest were closed: they read their end.
  pollfd first{idle.front().native_handle(), POLLIN, 0};
  EXPECT_EQ(1, ::poll(&first, 1, 1000));
  for (tcp::socket& s : idle) s.close();
}

// Thirty cookies of 4 KB that another server on 127.0.0.1 set: the request
// is answered, saying what happened, not dropped.
TEST_F(ViewerServerTest, HeadersOverTheLimitAreAnsweredWithWhatHappened) {
  std::string bomb = "GET / HTTP/1.1\r\nHost: " + host_ + "\r\n";
  for (int i = 0; i < 30; ++i) bomb += "Cookie: c" + std::to_string(i) + "=" + std::string(4000, 'x') + "\r\n";
  bomb += "\r\n";
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
  beast::error_code ec;
  net::write(socket, net::buffer(bomb), ec);  // the server may answer before it read all
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  EXPECT_EQ(res.result(), http::status::request_header_fields_too_large);
  EXPECT_NE(res.body().find("cookies"), std::string::npos) << res.body();
}

TEST_F(ViewerServerTest, PipelinedRequestsAreEachAnswered) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
  const std::string two = "GET / HTTP/1.1\r\nHost: " + host_ + "\r\n\r\nGET /alive?" + Token() +
                          " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
  net::write(socket, net::buffer(two));
  beast::flat_buffer buffer;
  http::response<http::string_body> a, b;
  http::read(socket, buffer, a);
  EXPECT_EQ(a.result(), http::status::ok);
  beast::error_code ec;
  http::read(socket, buffer, b, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(b.result(), http::status::no_content);
}

// A page with the token that never reads: what waits for it is bounded, and
// it is dropped.
TEST_F(ViewerServerTest, APageThatDoesNotReadIsDropped) {
  net::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  tcp::socket& raw = beast::get_lowest_layer(ws).socket();
  raw.open(tcp::v4());
  raw.set_option(net::socket_base::receive_buffer_size(4096));
  raw.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
  ws.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& req) { req.set(http::field::origin, "http://" + host_); }));
  ws.handshake(host_, "/ws?" + Token());
  ws.read_message_max(0);
  const size_t before = ResidentBytes();
  const std::string megabyte(1 << 20, 'x');
  for (int i = 0; i < 400; ++i) server_.SendTo(0, megabyte);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t grown = ResidentBytes() > before ? ResidentBytes() - before : 0;
#if !defined(__SANITIZE_ADDRESS__)
  // (the address sanitizer keeps freed memory aside, so there it is not measured)
  EXPECT_LT(grown, 3 * kViewerQueueLimit) << "the 400 MB sent wait in memory";
#endif
  (void)grown;
  // What was sent before the drop, then its end.
  size_t got = 0;
  beast::error_code ec;
  while (!ec && got < 500u * (1 << 20)) {
    beast::flat_buffer b;
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
    got += ws.read(b, ec);
  }
  EXPECT_NE(ec, beast::error::timeout) << "the connection was not dropped";
  EXPECT_LT(got, 2 * kViewerQueueLimit);
}

// Two Host fields name no one host: refused, not answered by the first.
TEST_F(ViewerServerTest, TwoHostFieldsAreRefused) {
  for (const std::string& second : {host_, std::string("evil.example")}) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
    const std::string two =
        "GET /alive?" + Token() + " HTTP/1.1\r\nHost: " + host_ + "\r\nHost: " + second + "\r\n\r\n";
    net::write(socket, net::buffer(two));
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.result(), http::status::bad_request) << second;
  }
}

// A page with the token that sends 200,000 messages of 4 KB while the
// plug-in's thread takes none: what waits is bounded (count and bytes), the
// page is dropped, and a second tab's message is handed over within a second
// among the first's, in its turn.
TEST_F(ViewerServerTest, AFloodOfMessagesIsBoundedAndStarvesNoOtherPage) {
  net::io_context io;
  websocket::stream<tcp::socket> flood(io), other(io);
  ASSERT_TRUE(OpenSocket(flood, "http://" + host_, "/ws?" + Token()));
  ASSERT_TRUE(OpenSocket(other, "http://" + host_, "/ws?" + Token()));
  const size_t before = ResidentBytes();
  const std::string message = json{{"kind", "open"}, {"path", std::string(4000, 'p')}}.dump();
  beast::error_code ec;
  int sent = 0;
  for (; sent < 200000 && !ec; ++sent) flood.write(net::buffer(message), ec);
  EXPECT_TRUE(ec) << "the flooding page was not dropped after " << sent << " messages";
  EXPECT_LT((size_t)sent * message.size(), 64u << 20) << "dropped only after " << sent << " messages";
  const size_t grown = ResidentBytes() > before ? ResidentBytes() - before : 0;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(grown, 4 * kViewerInputByteLimit) << "what the page sent waits in memory";
#endif
  (void)grown;
  other.write(net::buffer(std::string(R"({"kind":"key","char":66})")));
  const auto start = std::chrono::steady_clock::now();
  bool seen = false;
  size_t floodTaken = 0;
  while (!seen && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    for (SViewerInput& in : server_.TakeInput(50)) {
      if (in.message["kind"] == "key")
        seen = true;
      else if (in.message["kind"] == "open")
        ++floodTaken;
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_LE(floodTaken, kViewerInputCountLimit) << "no more waited than the bound";
}

// Folder listings asked for over and over: only the newest waits, so
// another page's message comes in the first turn.
TEST_F(ViewerServerTest, AListingAskedForAgainReplacesTheOneWaiting) {
  net::io_context io;
  websocket::stream<tcp::socket> lister(io), other(io);
  ASSERT_TRUE(OpenSocket(lister, "http://" + host_, "/ws?" + Token()));
  ASSERT_TRUE(OpenSocket(other, "http://" + host_, "/ws?" + Token()));
  for (int i = 0; i < 5000; ++i)
    lister.write(net::buffer(json{{"kind", "list"}, {"dir", "/d" + std::to_string(i)}}.dump()));
  other.write(net::buffer(std::string(R"({"kind":"key","char":66})")));
  // The plug-in's thread busy meanwhile: the server reads them all. Waited
  // for as the kernel tells that every byte was taken off the lister's
  // socket, then a while for the server to read them, however slow the build.
  const auto sent = std::chrono::steady_clock::now();
  int unsent = 1;
  while (unsent > 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(20)) {
    if (::ioctl(lister.next_layer().native_handle(), SIOCOUTQ, &unsent) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<std::string> lists;
  bool seen = false;
  for (int i = 0; i < 50 && !seen; ++i)
    for (SViewerInput& in : server_.TakeInput(100)) {
      if (in.message["kind"] == "list") lists.push_back(in.message["dir"]);
      seen = seen || in.message["kind"] == "key";
    }
  EXPECT_TRUE(seen);
  ASSERT_FALSE(lists.empty());
  // The newest is the last handed over, maybe after the key.
  const auto start = std::chrono::steady_clock::now();
  while (lists.back() != "/d4999" && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    for (SViewerInput& in : server_.TakeInput(20))
      if (in.message["kind"] == "list") lists.push_back(in.message["dir"]);
  EXPECT_EQ(lists.back(), "/d4999");
  // Without the replacing every one of the 5,000 waits; a slow build may
  // hand over some while the last are still being read.
  EXPECT_LT(lists.size(), 500u) << "each listing asked for waited";
}

// Every connection taken by pages with the token that do nothing: a new page
// load still gets in, the oldest page that does not drive making room, and
// the driving page stays.
TEST_F(ViewerServerTest, ANewPageGetsInWhenEveryConnectionIsTaken) {
  struct rlimit files {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  const int most = files.rlim_cur == RLIM_INFINITY ? 256 : (int)std::clamp<rlim_t>(files.rlim_cur / 4, 16, 256);
  SMoreDescriptors more(4 * most + 256);
  if (!more.ok) GTEST_SKIP() << "the descriptor limit cannot be raised to " << 4 * most + 256;
  net::io_context io;
  std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> pages;
  for (int i = 0; i < most + 20; ++i) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(io);
    if (!OpenSocket(*ws, "http://" + host_, "/ws?" + Token())) continue;
    pages.push_back(std::move(ws));
  }
  ASSERT_FALSE(pages.empty());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get("/", host_).result(), http::status::ok);
  EXPECT_EQ(Get("/alive?" + Token(), host_).result(), http::status::no_content);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The first page drives and is still there.
  pages.front()->write(net::buffer(std::string(R"({"kind":"key","char":67})")));
  bool driverHeard = false;
  for (int i = 0; i < 50 && !driverHeard; ++i)
    for (SViewerInput& in : server_.TakeInput(100))
      driverHeard = driverHeard || (in.message["kind"] == "key" && in.driver);
  EXPECT_TRUE(driverHeard);
}

// With most descriptors taken by the application's own files, idle
// connections from another process take none of the last few: a save or an
// open still has them, and when none is left it says so.
TEST_F(ViewerServerTest, DescriptorsAreKeptForTheApplicationsFiles) {
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct SLimit {
    rlimit was;
    ~SLimit() { ::setrlimit(RLIMIT_NOFILE, &was); }
  } restore{before};
  rlimit few = before;
  few.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  // The application's files: all but 40 descriptors.
  std::vector<int> held;
  while (OpenDescriptors() - 2 < (int)few.rlim_cur - 40) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    held.push_back(fd);
  }
  // 40 idle connections from another process, which has descriptors of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int fd : held) ::close(fd);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(server_.Port());
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 40; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) ::close(s);
    }
    ::sleep(3);
    ::_exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  int free = 0;
  std::vector<int> more;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) more.push_back(fd);
  free = (int)more.size();
  // None left now: opening a file says why.
  const std::string file = dir_.file("a.pdf");
  std::ofstream(file) << "%PDF-1.4";
  ASPathName path = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), file.c_str(), nullptr);
  ASFile opened = nullptr;
  const ASErrorCode e = ASFileSysOpenFile(nullptr, path, ASFILE_READ, &opened);
  if (opened) ASFileClose(opened);
  ASFileSysReleasePath(nullptr, path);
  for (int fd : more) ::close(fd);
  for (int fd : held) ::close(fd);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_GE(free, 24) << "the idle connections took the application's last descriptors";
  EXPECT_EQ(e, fileErrTooManyOpen);
  char text[300] = "";
  ASGetErrorString(e, text, sizeof text);
  EXPECT_NE(std::string(text).find("Too many files are open"), std::string::npos) << text;
}

// The application ends: each page hears it before its socket closes.
TEST_F(ViewerServerTest, StoppingTellsThePagesThatTheApplicationEnded) {
  net::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ASSERT_TRUE(OpenSocket(ws, "http://" + host_, "/ws?" + Token()));
  ReadUntil(ws, "role");
  server_.Stop();
  std::string last;
  beast::error_code ec;
  for (int i = 0; i < 100 && !ec; ++i) {
    beast::flat_buffer b;
    ws.read(b, ec);
    if (!ec) last = json::parse(beast::buffers_to_string(b.data()), nullptr, false).value("kind", "");
  }
  EXPECT_EQ(last, "ended");
  EXPECT_TRUE(ec) << "the socket closes";
}

// A flood of refused requests with 12 KB Hosts: bounded lines, at a bounded
// rate, and a count of those not shown.
TEST_F(ViewerServerTest, RefusalsAreLoggedInBoundedLinesAtABoundedRate) {
  server_.SetQuiet(false);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) Get("/", "evil.example:" + std::string(12000, 'a'));
  server_.Stop();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(log.size(), 20000u);
  size_t lines = 0;
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    ++lines;
    EXPECT_LT(end - at, 300u);
  }
  EXPECT_LE(lines, 45u);
  EXPECT_NE(log.find("more refusals not shown"), std::string::npos) << log;
}

// Names whose bytes are not UTF-8 travel to the page and back whole.
TEST(ViewerPaths, BytesThatAreNotUtf8GoToThePageAndBack) {
  const std::string names[] = {
      "/tmp/plain.pdf",       "/tmp/caf\xc3\xa9.pdf", "/tmp/\xff\xfe.pdf", "/tmp/latin1-caf\xe9.pdf",
      "/tmp/\xef\x9e\x80.pdf",  // U+F780 itself, held by a name
      "/tmp/cut-\xe2\x82",     "/tmp/\xed\xa0\x80surrogate", "/tmp/\xc0\xafoverlong", "",
  };
  for (const std::string& n : names) {
    const std::string sent = ViewerPathToPage(n);
    EXPECT_NO_THROW((void)json(sent).dump()) << "not UTF-8: " << sent;
    EXPECT_EQ(ViewerPathFromPage(sent), n);
  }
  EXPECT_EQ(ViewerPathToPage("/tmp/caf\xc3\xa9.pdf"), "/tmp/caf\xc3\xa9.pdf") << "UTF-8 goes as it is";
}

TEST(ViewerMessageCheck, KindsAndFieldsAreChecked) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"kind":"mouse","type":"down","x":10,"y":20,"clicks":2,"mods":3})", true},
      {R"({"kind":"mouse","type":"down","x":10,"y":20,"upX":10,"upY":80})", true},
      {R"({"kind":"mouse","type":"down","x":10,"y":20,"upX":"10","upY":80})", false},
      {R"({"kind":"mouse","type":"up","x":-5,"y":0})", true},
      {R"({"kind":"mouse","type":"down","x":10})", false},
      {R"({"kind":"mouse","type":"down","x":10.5,"y":1})", false},
      {R"({"kind":"mouse","type":"down","x":10,"y":1,"clicks":9})", false},
      {R"({"kind":"key","char":13})", true},
      {R"({"kind":"key","char":0})", false},
      {R"({"kind":"key","char":1114112})", false},
      {R"({"kind":"menu","item":"KRVL:Velmora3:Nup"})", true},
      {R"({"kind":"menu","item":7})", false},
      {R"({"kind":"page","doc":1,"page":3})", true},
      {R"({"kind":"frame","doc":1,"x":-20,"y":22,"width":400,"height":300})", true},
      {R"({"kind":"frame","doc":1,"x":0,"y":22,"width":0,"height":300})", false},
      {R"({"kind":"frame","doc":1,"x":0,"y":22,"width":400})", false},
      {R"({"kind":"frame","doc":1,"x":0.5,"y":22,"width":400,"height":300})", false},
      {R"({"kind":"page","doc":1,"page":-1})", false},
      {R"({"kind":"open","path":"/tmp/a.pdf"})", true},
      {R"({"kind":"saveAs","doc":1})", false},
      {R"({"kind":"choose","chooser":3,"path":"/tmp/a.pdf"})", true},
      {R"({"kind":"choose","chooser":3})", true},  // a cancel
      {R"({"kind":"choose","path":"/tmp/a.pdf"})", false},
      {R"({"kind":"choose","chooser":0,"path":"/tmp/a.pdf"})", false},
      {R"({"kind":"choose","chooser":3,"path":null})", false},
      {R"({"kind":"choose","chooser":3,"path":"/tmp/a.pdf","also":1})", false},
      {R"({"kind":"choose","chooser":3,"path":"/tmp/a.pdf","replace":1})", true},  // a save that replaces
      {R"({"kind":"choose","chooser":3,"path":"/tmp/a.pdf","replace":2})", false},
      {R"({"kind":"choose","chooser":3,"path":"/tmp/a.pdf","replace":true})", false},
      {R"({"kind":"quit"})", true},
      {R"({"kind":"quit","now":true})", false},
      {R"({"kind":"screen","width":1600,"height":1000})", true},
      {R"({"kind":"screen","width":100,"height":1000})", false},
      {R"({"kind":"screen","width":1600,"height":99999})", false},
      {R"({"kind":"screen","width":1600})", false},
      {R"({"kind":3})", false},
      {R"("text")", false},
  };
  for (const auto& [text, good] : cases) {
    json m = json::parse(text);
    EXPECT_EQ(ViewerCheckMessage(m).empty(), good) << text << ": " << ViewerCheckMessage(m);
  }
}

}  // namespace

// A PDF dropped on the page comes in as an upload: it needs the token and the
// page's own Origin as the WebSocket does, is bounded in size, must start as a
// PDF does, and lands only in the run's folder under a harmless name.
class ViewerUploadTest : public ViewerServerTest {
 protected:
  // token: given as the page gives it, after the target's query; cookie: sent as one.
  http::response<http::string_body> Post(const std::string& target, const std::string& body, const std::string& origin,
                                         const std::string& token, const std::string& cookie = "") {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
    http::request<http::string_body> req(http::verb::post, token.empty() ? target : target + "&token=" + token, 11);
    req.set(http::field::host, host_);
    if (!origin.empty()) req.set(http::field::origin, origin);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    req.body() = body;
    req.prepare_payload();
    beast::error_code ec;
    http::write(socket, req, ec);  // an answer may come before the whole body went
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res, ec);
    return res;
  }
  std::string Origin() const { return "http://" + host_; }
  // Every file under the upload folder, by its path inside it.
  std::vector<std::string> Written() const {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(uploads_.path()))
      if (e.is_regular_file()) all.push_back(std::filesystem::relative(e.path(), uploads_.path()).string());
    std::sort(all.begin(), all.end());
    return all;
  }
  kvtest::TempDir uploads_;
};

TEST_F(ViewerUploadTest, OnlyThePageWithItsTokenMayUploadAndOnlyWhereTheRunSays) {
  const std::string pdf = "%PDF-1.4\n% a dropped file\n";
  EXPECT_EQ(Post("/upload?name=a.pdf", pdf, Origin(), server_.Token()).result(), http::status::forbidden)
      << "no folder set: no uploads";
  server_.SetUploadFolder(uploads_.path(), 200 * 1024);
  struct SCase {
    std::string target, origin, token, cookie;
    http::status status;
  };
  const SCase cases[] = {
      {"/upload?name=a.pdf", Origin(), "", "", http::status::forbidden},
      {"/upload?name=a.pdf", Origin(), "wrong", "", http::status::forbidden},
      {"/upload?name=a.pdf", Origin(), "", "kvtoken=" + server_.Token(), http::status::forbidden},
      {"/upload?name=a.pdf", "http://evil.example", server_.Token(), "", http::status::forbidden},
      {"/upload?name=a.pdf", "", server_.Token(), "", http::status::forbidden},
      {"/upload?name=a.pdf", "null", server_.Token(), "", http::status::forbidden},
      {"/upload?name=a.pdf", Origin(), server_.Token(), "", http::status::created},
      {"/upload?name=a.pdf", Origin(), server_.Token(), "kvtoken=" + server_.Token(), http::status::created},
  };
  for (const SCase& c : cases) {
    auto res = Post(c.target, pdf, c.origin, c.token, c.cookie);
    EXPECT_EQ(res.result(), c.status) << c.target << " from " << c.origin << " with " << c.token << " / " << c.cookie;
  }
  EXPECT_EQ(Written(), (std::vector<std::string>{"1/a.pdf", "2/a.pdf"})) << "two drops of one name both kept";
  auto res = Post("/upload?name=a.pdf", pdf, Origin(), server_.Token());
  const json answer = json::parse(res.body());
  EXPECT_EQ(answer["path"], uploads_.path() + "/3/a.pdf");
  EXPECT_EQ(kvtest::ReadWholeFile(answer["path"]), pdf);
  // Larger than any message from the page, within the upload's limit.
  const std::string large = pdf + std::string(150 * 1024, ' ');
  auto taken = Post("/upload?name=Large%20one.pdf", large, Origin(), server_.Token());
  ASSERT_EQ(taken.result(), http::status::created) << taken.body();
  EXPECT_EQ(kvtest::ReadWholeFile(uploads_.path() + "/4/Large one.pdf"), large);

  // Too large (told by its length or found while reading) and not a PDF:
  // refused with what to do, nothing written.
  auto big = Post("/upload?name=big.pdf", pdf + std::string(250 * 1024, ' '), Origin(), server_.Token());
  EXPECT_EQ(big.result(), http::status::payload_too_large);
  auto text = Post("/upload?name=notes.txt", "Just notes.\n", Origin(), server_.Token());
  EXPECT_EQ(text.result(), http::status::unsupported_media_type);
  EXPECT_NE(text.body().find("\"notes.txt\" is not a PDF file"), std::string::npos) << text.body();
  EXPECT_EQ(Written().size(), 4u);
  // A GET of the address is nothing.
  EXPECT_EQ(Get("/upload?name=a.pdf&token=" + server_.Token(), host_).result(), http::status::not_found);
}

TEST(ViewerUploadName, ADroppedFileKeepsItsOwnNameButNothingThatLeadsElsewhere) {
  const std::pair<std::string, std::string> cases[] = {
      {"Report.pdf", "Report.pdf"},
      {"My Report 2.PDF", "My Report 2.PDF"},
      {"notes", "notes.pdf"},
      {"../../etc/passwd", "passwd.pdf"},
      {"C:\\Users\\me\\plan.pdf", "plan.pdf"},
      {"..", "Dropped.pdf"},
      {"", "Dropped.pdf"},
      {".pdf", "pdf.pdf"},
      {".hidden.pdf", "hidden.pdf"},
      {"  spaced .pdf  ", "spaced .pdf"},
      {"tab\there\n.pdf", "tab_here_.pdf"},
      {"caf\xc3\xa9.pdf", "caf\xc3\xa9.pdf"},
      {"bad\xff\xfe.pdf", "bad__.pdf"},
      {std::string(300, 'x') + ".pdf", std::string(196, 'x') + ".pdf"},
      {std::string(195, 'x') + "\xc3\xa9\xc3\xa9.pdf", std::string(195, 'x') + ".pdf"},
  };
  for (const auto& [given, want] : cases) EXPECT_EQ(ViewerUploadName(given), want) << given;
}

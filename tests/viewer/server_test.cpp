// The viewer's server keeps everyone but the page it printed out: the token,
// the Host and the Origin are checked, and junk from the page is refused
// without stopping the server. A Beast client talks to it on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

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

  std::string Cookie() const { return "kvtoken=" + server_.Token(); }

  kvtest::TempDir dir_;
  ViewerServer server_;
  std::string page_;
  std::string host_;
};

TEST_F(ViewerServerTest, TheTokenIsNeededAndBecomesAStrictHttpOnlyCookie) {
  struct SCase {
    const char* target;
    bool cookie;
    http::status status;
  };
  const std::string t = server_.Token();
  const SCase cases[] = {
      {"/", false, http::status::forbidden},
      {"/?token=wrong", false, http::status::forbidden},
      {"/?token=0123456789abcdef0123456789abcdeX", false, http::status::forbidden},
      {"/?token=0123456789abcdef0123456789abcdef0", false, http::status::forbidden},
      {"/?token=0123456789abcdef0123456789abcdef", false, http::status::ok},
      {"/?x=1&token=0123456789abcdef0123456789abcdef", false, http::status::ok},
      {"/", true, http::status::ok},
      {"/nothing-here", true, http::status::not_found},
  };
  for (const SCase& c : cases) {
    auto res = Get(c.target, host_, c.cookie ? Cookie() : "");
    EXPECT_EQ(res.result(), c.status) << c.target;
  }
  auto first = Get("/?token=" + t, host_);
  const std::string setCookie(first[http::field::set_cookie]);
  EXPECT_NE(setCookie.find("kvtoken=" + t), std::string::npos);
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(first.body(), "<html>the page</html>");
  EXPECT_EQ(Get("/", host_, "kvtoken=wrong").result(), http::status::forbidden);
  EXPECT_NE(ViewerMakeToken(), ViewerMakeToken());
  EXPECT_EQ(ViewerMakeToken().size(), 32u);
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
    EXPECT_EQ(Get(b.path, host_, "kvtoken=wrong").result(), http::status::forbidden);
    auto res = Get(b.path, host_, Cookie());
    EXPECT_EQ(res.result(), http::status::ok);
    EXPECT_EQ(std::string(res[http::field::content_type]), b.type);
    EXPECT_EQ(res.body(), b.bytes);
  }
  server_.DropBlobs("/obj/1.pdf");
  EXPECT_EQ(Get("/obj/1.pdf", host_, Cookie()).result(), http::status::not_found);
  EXPECT_EQ(Get("/obj/10.pdf", host_, Cookie()).result(), http::status::ok);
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
    auto res = Get("/", host, Cookie());
    EXPECT_EQ(res.result(), good ? http::status::ok : http::status::misdirected_request) << host;
  }
}

TEST_F(ViewerServerTest, TheWebSocketNeedsTheTokenAndThePagesOwnOrigin) {
  struct SCase {
    std::string origin;
    std::string target;
    bool cookie;
    bool opens;
  };
  const SCase cases[] = {
      {"http://" + host_, "/ws", true, true},
      {"http://" + host_, "/ws?token=" + server_.Token(), false, true},
      {"http://" + host_, "/ws", false, false},
      {"http://evil.example", "/ws", true, false},
      {"https://" + host_, "/ws", true, false},
      {"", "/ws", true, false},
      {"null", "/ws", true, false},
      {"http://" + host_, "/other", true, false},
  };
  for (const SCase& c : cases) {
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    EXPECT_EQ(OpenSocket(ws, c.origin, c.target, c.cookie ? Cookie() : ""), c.opens) << c.origin << " " << c.target;
  }
}

TEST_F(ViewerServerTest, JunkIsRefusedAndTheServerGoesOn) {
  server_.Publish(R"({"kind":"state","windows":[]})");
  net::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ASSERT_TRUE(OpenSocket(ws, "http://" + host_, "/ws", Cookie()));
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
  EXPECT_EQ(Get("/", host_, Cookie()).result(), http::status::ok);
  net::io_context io2;
  websocket::stream<tcp::socket> again(io2);
  EXPECT_TRUE(OpenSocket(again, "http://" + host_, "/ws", Cookie()));
}

TEST_F(ViewerServerTest, ASecondTabViewsUntilItTakesOver) {
  net::io_context io;
  websocket::stream<tcp::socket> first(io), second(io);
  ASSERT_TRUE(OpenSocket(first, "http://" + host_, "/ws", Cookie()));
  EXPECT_EQ(ReadUntil(first, "role")["role"], "driver");
  ASSERT_TRUE(OpenSocket(second, "http://" + host_, "/ws", Cookie()));
  EXPECT_EQ(ReadUntil(second, "role")["role"], "viewer");
  second.write(net::buffer(std::string(R"({"kind":"take"})")));
  EXPECT_EQ(ReadUntil(second, "role")["role"], "driver");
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
  http::response<http::string_body> Post(const std::string& target, const std::string& body, const std::string& origin,
                                         const std::string& cookie) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.Port()));
    http::request<http::string_body> req(http::verb::post, target, 11);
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
  EXPECT_EQ(Post("/upload?name=a.pdf", pdf, Origin(), Cookie()).result(), http::status::forbidden)
      << "no folder set: no uploads";
  server_.SetUploadFolder(uploads_.path(), 200 * 1024);
  struct SCase {
    std::string target, origin, cookie;
    http::status status;
  };
  const SCase cases[] = {
      {"/upload?name=a.pdf", Origin(), "", http::status::forbidden},
      {"/upload?name=a.pdf", Origin(), "kvtoken=wrong", http::status::forbidden},
      {"/upload?name=a.pdf", "http://evil.example", Cookie(), http::status::forbidden},
      {"/upload?name=a.pdf", "", Cookie(), http::status::forbidden},
      {"/upload?name=a.pdf&token=" + server_.Token(), "null", "", http::status::forbidden},
      {"/upload?name=a.pdf&token=" + server_.Token(), Origin(), "", http::status::created},
      {"/upload?name=a.pdf", Origin(), Cookie(), http::status::created},
  };
  for (const SCase& c : cases) {
    auto res = Post(c.target, pdf, c.origin, c.cookie);
    EXPECT_EQ(res.result(), c.status) << c.target << " from " << c.origin << " with " << c.cookie;
  }
  EXPECT_EQ(Written(), (std::vector<std::string>{"1/a.pdf", "2/a.pdf"})) << "two drops of one name both kept";
  auto res = Post("/upload?name=a.pdf", pdf, Origin(), Cookie());
  const json answer = json::parse(res.body());
  EXPECT_EQ(answer["path"], uploads_.path() + "/3/a.pdf");
  EXPECT_EQ(kvtest::ReadWholeFile(answer["path"]), pdf);
  // Larger than any message from the page, within the upload's limit.
  const std::string large = pdf + std::string(150 * 1024, ' ');
  auto taken = Post("/upload?name=Large%20one.pdf", large, Origin(), Cookie());
  ASSERT_EQ(taken.result(), http::status::created) << taken.body();
  EXPECT_EQ(kvtest::ReadWholeFile(uploads_.path() + "/4/Large one.pdf"), large);

  // Too large (told by its length or found while reading) and not a PDF:
  // refused with what to do, nothing written.
  auto big = Post("/upload?name=big.pdf", pdf + std::string(250 * 1024, ' '), Origin(), Cookie());
  EXPECT_EQ(big.result(), http::status::payload_too_large);
  auto text = Post("/upload?name=notes.txt", "Just notes.\n", Origin(), Cookie());
  EXPECT_EQ(text.result(), http::status::unsupported_media_type);
  EXPECT_NE(text.body().find("\"notes.txt\" is not a PDF file"), std::string::npos) << text.body();
  EXPECT_EQ(Written().size(), 4u);
  // A GET of the address is nothing.
  EXPECT_EQ(Get("/upload?name=a.pdf", host_, Cookie()).result(), http::status::not_found);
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

// The server's parts without its sockets: the one admission gate (what each
// kind of request needs, in the order the gate asks) and the blob store.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "viewer/ViewerBlobs.h"
#include "viewer/ViewerProtocol.h"

namespace {

// The port the gate is told it serves on; the Host and Origin defaults in Ask name this same port,
// so a case fails on them only by changing them.
constexpr uint16_t kPort = 4321;
const std::string kToken = "0123456789abcdef0123456789abcdef";

// One gate case: status 0 means admitted, byToken is whether the verdict says the token was shown,
// and logged is the line expected in the log, empty when none.
struct SGateCase {
  const char* what;
  SViewerRequest request;
  int status;
  bool byToken;
  std::string logged;
};

// Builds a request that passes every check but the token: one Host field naming loopback with
// kPort, the page's own Origin, and a GET or HEAD. Each case changes only what it tests.
SViewerRequest Ask(EViewerAsk ask, const std::string& path, const std::string& query, bool pageFile = false,
                   const std::string& origin = "http://127.0.0.1:4321", const std::string& host = "127.0.0.1:4321",
                   size_t hosts = 1, bool getOrHead = true) {
  SViewerRequest r;
  r.ask = ask;
  r.hosts = hosts;
  r.host = host;
  r.origin = origin;
  r.path = path;
  r.query = query;
  r.getOrHead = getOrHead;
  r.pageFile = pageFile;
  return r;
}

// The cases show the gate's order. The Host count is checked before the token (400 even with
// none), then the Host name (421), then the token (403 with byToken false). Later refusals come
// with byToken true, such as the tokened POST that gets 405.
TEST(ViewerGate, EachRequestNeedsWhatItsKindNeedsInOrder) {
  const std::string t = "token=" + kToken;
  const SGateCase cases[] = {
      {"two Host fields", Ask(kViewerAskOther, "/", "", true, "", "127.0.0.1:4321", 2), 400, false,
       "a request with more than one Host"},
      {"another host", Ask(kViewerAskOther, "/", t, true, "", "example.com:4321"), 421, false,
       "a request for Host example.com:4321"},
      {"another port", Ask(kViewerAskOther, "/", t, true, "", "127.0.0.1:80"), 421, false,
       "a request for Host 127.0.0.1:80"},
      {"localhost", Ask(kViewerAskOther, "/doc/1/1.pdf", t, false, "", "localhost:4321"), 0, true, ""},
      {"IPv6 loopback", Ask(kViewerAskOther, "/doc/1/1.pdf", t, false, "", "[::1]:4321"), 0, true, ""},
      {"the page without the token", Ask(kViewerAskOther, "/", "", true), 0, false, ""},
      {"a document without the token", Ask(kViewerAskOther, "/doc/1/1.pdf", ""), 403, false,
       "a request for /doc/1/1.pdf without the token"},
      {"a wrong token", Ask(kViewerAskOther, "/alive", "token=" + std::string(32, '0')), 403, false,
       "a request for /alive without the token"},
      {"alive with the token", Ask(kViewerAskOther, "/alive", "a=1&" + t), 0, true, ""},
      {"a POST that is no upload", Ask(kViewerAskOther, "/", t, true, "", "127.0.0.1:4321", 1, false), 405, true, ""},
      {"the socket without the token", Ask(kViewerAskSocket, "/ws", ""), 403, false,
       "a request for /ws without the token"},
      {"the socket from another origin", Ask(kViewerAskSocket, "/ws", t, false, "http://example.com"), 403, true,
       "a WebSocket from Origin http://example.com"},
      {"a socket elsewhere", Ask(kViewerAskSocket, "/other", t), 403, true,
       "a WebSocket from Origin http://127.0.0.1:4321"},
      {"the socket", Ask(kViewerAskSocket, "/ws", t), 0, true, ""},
      {"an upload without the token", Ask(kViewerAskUpload, "/upload", "name=a.pdf"), 403, false,
       "an upload without the token"},
      {"an upload from another origin", Ask(kViewerAskUpload, "/upload", t, false, "null"), 403, true,
       "an upload from Origin null"},
      {"an upload", Ask(kViewerAskUpload, "/upload", "name=a.pdf&" + t), 0, true, ""},
  };
  // Every verdict field is compared. The last check requires a body on each refusal and none on an
  // admission.
  for (const SGateCase& c : cases) {
    const SViewerVerdict v = ViewerAdmit(c.request, kPort, kToken);
    EXPECT_EQ(v.status, c.status) << c.what;
    EXPECT_EQ(v.byToken, c.byToken) << c.what;
    EXPECT_EQ(v.logged, c.logged) << c.what;
    EXPECT_EQ(v.body.empty(), c.status == 0) << c.what;
  }
}

}  // namespace

namespace {

// The blob store on its own: what a path answers as bytes are put, replaced,
// retired and dropped, and the bytes it counts as held.
TEST(ViewerBlobStore, PathsAnswerAsTheirBytesComeAndGo) {
  // The context only carries the retire timers; it is run just once, below, so the hour-long grace
  // never ends here.
  boost::asio::io_context io;
  ViewerBlobStore store;
  store.Put("/doc/1/1.pdf", "first", "application/pdf");
  store.Put("/doc/1/2.pdf", "second!", "application/pdf");
  store.Put("/img/a.png", "png", "image/png");
  // 15 bytes is 5 + 7 + 3 for the three puts.
  EXPECT_EQ(store.KeptBytes(), 15u);

  ViewerBlobStore::SFound f = store.Serve("/doc/1/1.pdf", true);
  ASSERT_TRUE(f.bytes);
  EXPECT_EQ(*f.bytes, "first");
  EXPECT_EQ(f.type, "application/pdf");
  // A path never put answers with neither bytes nor gone, which the server turns into 404 rather
  // than 410.
  EXPECT_FALSE(store.Serve("/never/given", true).gone) << "a path never given is not found, not gone";
  EXPECT_FALSE(store.Serve("/never/given", true).bytes);

  // A retired revision is served once more by a GET (a HEAD leaves it), then gone.
  store.Retire("/doc/1/1.pdf", std::chrono::hours(1), io);
  EXPECT_TRUE(store.Serve("/doc/1/1.pdf", false).bytes);
  EXPECT_TRUE(store.Serve("/doc/1/1.pdf", true).bytes);
  EXPECT_TRUE(store.Serve("/doc/1/1.pdf", true).gone);
  // 10 is 15 less the 5 bytes of "first", which left on its last GET.
  EXPECT_EQ(store.KeptBytes(), 10u);

  // An answer being sent keeps its bytes after the drop.
  const std::shared_ptr<const std::string> sending = store.Serve("/doc/1/2.pdf", true).bytes;
  // The drop is by prefix, so it takes every path under "/doc/1/". KeptBytes then counts only the
  // 3 PNG bytes, though "second!" is still held by sending.
  store.Drop("/doc/1/");
  EXPECT_TRUE(store.Serve("/doc/1/2.pdf", true).gone);
  EXPECT_EQ(*sending, "second!");
  EXPECT_EQ(store.KeptBytes(), 3u);

  // Put again, a dropped path answers with its new bytes.
  store.Put("/doc/1/2.pdf", "again", "application/pdf");
  EXPECT_EQ(*store.Serve("/doc/1/2.pdf", true).bytes, "again");

  // A retired revision goes when its grace ends, unless put again meanwhile.
  store.Retire("/img/a.png", std::chrono::milliseconds(1), io);
  // Both are retired with 1 ms of grace; the put that follows gives "/doc/1/2.pdf" new bytes, so
  // its timer must leave them.
  store.Retire("/doc/1/2.pdf", std::chrono::milliseconds(1), io);
  store.Put("/doc/1/2.pdf", "newer", "application/pdf");
  // Running the context lets both timers fire.
  io.run_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(store.Serve("/img/a.png", false).gone);
  ASSERT_TRUE(store.Serve("/doc/1/2.pdf", false).bytes);
  EXPECT_EQ(*store.Serve("/doc/1/2.pdf", false).bytes, "newer");
  // 5 bytes is "newer" alone; the PNG's 3 went when its timer fired.
  EXPECT_EQ(store.KeptBytes(), 5u);
}

}  // namespace

// The choosers a plug-in dialog asks for, shown by the viewer: the request
// is in the published state while the plug-in's thread waits, and only a
// checked answer from the driving tab for the chooser asked ends the wait.
// A Beast client plays the page on its own thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "host/AS.h"
#include "host/ASNamedPath.h"
#include "host/ASText.h"
#include "host/AV.h"
#include "platform/Pf.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerServer.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Page {
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};

  Page(uint16_t port, const std::string& token) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& req) { req.set(beast::http::field::origin, "http://" + host); }));
    ws.handshake(host, "/ws?token=" + token);
  }
  void Send(const json& m) { ws.write(net::buffer(m.dump())); }
  // The next message that passes, or null after many that do not.
  template <class F>
  json Next(F pass) {
    for (int i = 0; i < 20000; ++i) {
      beast::flat_buffer b;
      ws.read(b);
      json m = json::parse(beast::buffers_to_string(b.data()), nullptr, false);
      if (m.is_object() && pass(m)) return m;
    }
    return nullptr;
  }
  json Refused() {
    return Next([](const json& m) { return m["kind"] == "refused"; });
  }
  // The state once it shows a chooser (or none, when id is 0) other than the one before.
  json Chooser(uint64_t notId) {
    json s = Next([&](const json& m) {
      return m["kind"] == "state" && m["chooser"].is_object() && m["chooser"]["id"].get<uint64_t>() != notId;
    });
    return s.is_object() ? s["chooser"] : json();
  }
};

class ViewerChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("viewer_chooser_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "web");
    fs::create_directories(root_ / "start" / "inner");
    std::ofstream(root_ / "web" / "index.html") << "<html></html>";
    std::ofstream(root_ / "start" / "inner" / "a.pdf") << "%PDF-1.4\n";
    SViewerOptions o;
    o.webFolder = (root_ / "web").string();
    o.startFolder = (root_ / "start").string();
    o.openBrowser = false;
    std::string error;
    ::testing::internal::CaptureStdout();
    const bool started = ViewerStart(o, &error);
    const std::string line = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << error;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) << line;
    port_ = (uint16_t)std::stoi(m[1]);
    token_ = m[2];
  }
  void TearDown() override {
    ViewerStop();
    fs::remove_all(root_);
  }

  fs::path root_;
  uint16_t port_ = 0;
  std::string token_;
};

TEST_F(ViewerChooserTest, OnlyACheckedAnswerFromTheDrivingTabForTheChooserAskedEndsTheWait) {
  const std::string start = (root_ / "start").string();
  const std::string inner = (root_ / "start" / "inner").string();
  const std::string file = (root_ / "start" / "inner" / "a.pdf").string();
  std::thread page([&] {
    Page driver(port_, token_);
    Page viewer(port_, token_);  // the second tab views
    auto answer = [](uint64_t id, const char* path) {
      json m = {{"kind", "choose"}, {"chooser", id}};
      if (path) m["path"] = path;
      return m;
    };
    bool ok = false;
    [&] {
      // The folder chooser: asked with its prompt, starting where it was told.
      json c = driver.Chooser(0);
      ASSERT_TRUE(c.is_object());
      EXPECT_EQ(c["kind"], "folder");
      EXPECT_EQ(c["title"], "Pick the messages");
      EXPECT_EQ(c["dir"], start);
      const uint64_t folderId = c["id"];
      struct Case {
        Page* from;
        json message;
        const char* why;  // a part of the refusal
      };
      const Case refused[] = {
          {&driver, answer(folderId + 1, inner.c_str()), "not the chooser asked"},
          {&viewer, answer(folderId, inner.c_str()), "another tab drives"},
          {&driver, json{{"kind", "mouse"}, {"type", "down"}, {"x", 10}, {"y", 10}}, "a chooser is open"},
          {&driver, answer(folderId, file.c_str()), "a file, not a folder"},
          {&driver, answer(folderId, "/no/such/folder"), "not found"},  // last: its state is read below
      };
      for (const Case& r : refused) {
        r.from->Send(r.message);
        json why = r.from->Refused();
        ASSERT_TRUE(why.is_object()) << r.message;
        EXPECT_NE(why["why"].get<std::string>().find(r.why), std::string::npos) << why;
      }
      // The reason of a refused path shows in the chooser, which stays up.
      json shown = driver.Next([&](const json& m) {
        return m["kind"] == "state" && m["chooser"].is_object() &&
               m["chooser"]["error"].get<std::string>().find("not found") != std::string::npos;
      });
      EXPECT_TRUE(shown.is_object());
      EXPECT_TRUE(shown["modal"].get<bool>()) << "the chooser is modal";
      driver.Send(answer(folderId, inner.c_str()));

      // The file chooser starts in the folder last chosen; a cancel, then a
      // folder refused, then the file.
      c = driver.Chooser(folderId);
      ASSERT_TRUE(c.is_object());
      EXPECT_EQ(c["kind"], "file");
      EXPECT_EQ(c["title"], "Choose the PDF file");
      EXPECT_EQ(c["filter"], "pdf");
      EXPECT_EQ(c["dir"], inner);
      driver.Send(answer(c["id"], nullptr));
      c = driver.Chooser(c["id"]);
      ASSERT_TRUE(c.is_object());
      driver.Send(answer(c["id"], inner.c_str()));
      json why = driver.Refused();
      EXPECT_NE(why["why"].get<std::string>().find("a folder, not a file"), std::string::npos) << why;
      driver.Send(answer(c["id"], file.c_str()));
      // Once answered, no chooser is asked: an answer is refused.
      driver.Send(answer(c["id"], file.c_str()));
      why = driver.Refused();
      EXPECT_NE(why["why"].get<std::string>().find("no chooser is asked"), std::string::npos) << why;
      driver.Send(json{{"kind", "quit"}});
      ok = true;
    }();
    // A failure ends the waits as Ctrl-C does, so the test ends.
    if (!ok) std::raise(SIGINT);
  });

  std::string chosen;
  char out[4096];
  EXPECT_TRUE(PfChooseFolder("Pick the messages", start.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), inner);

  AVOpenSaveDialogParamsRec params{};
  params.size = sizeof params;
  params.windowTitle = ASTextFromUnicode("Choose the PDF file", kUTF8);
  params.fileFilter = "pdf";
  ASFileSys fsys = nullptr;
  ASPathName* paths = nullptr;
  ASUns16 count = 0;
  EXPECT_FALSE(AVAppOpenDialog(&params, &fsys, &paths, &count, nullptr)) << "cancelled";
  ASSERT_TRUE(AVAppOpenDialog(&params, &fsys, &paths, &count, nullptr));
  ASSERT_EQ(1, count);
  EXPECT_EQ(std::string(ASFileSysPOSIXPath(fsys, paths[0])), file);
  ASFileSysReleasePath(fsys, paths[0]);
  ASfree(paths);
  ASTextDestroy(params.windowTitle);
  EXPECT_EQ(0, ViewerRun()) << "the page's quit ends the run";
  page.join();
}

// What the chooser lists and takes: folders, and PDF files that are regular
// files or links to them, by their bytes even when those are not UTF-8; a
// FIFO or a device named *.pdf is neither listed nor taken, saying what it
// is; a folder too large to list says so. Names the page sends that no menu
// item or tool button has become no atoms.
TEST_F(ViewerChooserTest, ListsAndTakesRegularFilesByTheirBytesAndKeepsNoUnknownNames) {
  const fs::path odd = root_ / "odd", many = root_ / "many";
  fs::create_directories(odd / "sub");
  fs::create_directories(many);
  const std::string raw = (odd / "\xff\xfe.pdf").string();
  std::ofstream(raw) << "%PDF-1.4\n";
  std::ofstream(odd / "plain.pdf") << "%PDF-1.4\n";
  fs::create_symlink(odd / "plain.pdf", odd / "link.pdf");
  ASSERT_EQ(0, ::mkfifo((odd / "fifo.pdf").c_str(), 0600));
  fs::create_symlink("/dev/null", odd / "null.pdf");
  for (int i = 0; i <= 5000; ++i) std::ofstream(many / ("f" + std::to_string(i) + ".pdf"));
  constexpr int kNames = 2000;
  uint32_t atomsBefore = 0;
  std::thread page([&] {
    Page driver(port_, token_);
    bool ok = false;
    [&] {
      json c = driver.Chooser(0);
      ASSERT_TRUE(c.is_object());
      driver.Send({{"kind", "list"}, {"dir", ViewerPathToPage(odd.string())}});
      json l = driver.Next([](const json& m) { return m["kind"] == "listing"; });
      std::set<std::string> names;
      for (const json& e : l["entries"]) names.insert(e["name"].get<std::string>());
      EXPECT_EQ(names, (std::set<std::string>{"link.pdf", "plain.pdf", "sub", ViewerPathToPage("\xff\xfe.pdf")}));
      const std::pair<std::string, const char*> refused[] = {
          {(odd / "fifo.pdf").string(), "a FIFO"}, {(odd / "null.pdf").string(), "a device"}, {"/dev/zero", "a device"}};
      for (const auto& [path, why] : refused) {
        driver.Send({{"kind", "choose"}, {"chooser", c["id"]}, {"path", path}});
        json r = driver.Refused();
        EXPECT_NE(r["why"].get<std::string>().find(why), std::string::npos) << r;
      }
      // The Open box says what a FIFO is in the command line's words.
      driver.Send({{"kind", "choose"}, {"chooser", c["id"]}, {"path", (odd / "fifo.pdf").string()}});
      EXPECT_EQ(driver.Refused()["why"],
                "choose: " + (odd / "fifo.pdf").string() + ": " + ASNamedNotReadText(kASNamedFIFO));
      driver.Send({{"kind", "list"}, {"dir", many.string()}});
      l = driver.Next([](const json& m) { return m["kind"] == "listing"; });
      EXPECT_EQ(l["entries"].size(), 5000u);
      EXPECT_EQ(l["more"], 1) << "a listing cut short says so";
      driver.Send({{"kind", "choose"}, {"chooser", c["id"]}, {"path", ViewerPathToPage(raw)}});
      // At the top level: a flood of names no item or button has, sent in
      // turns within what the server lets one page have waiting.
      constexpr int kTurn = 250;
      for (int start = 0; start < kNames; start += kTurn) {
        for (int i = start; i < start + kTurn; ++i) {
          driver.Send({{"kind", "menu"}, {"item", "KRVL:none:" + std::to_string(i)}});
          driver.Send({{"kind", "tool"}, {"button", "KRVL:none:" + std::to_string(i)}});
        }
        for (int i = 0; i < 2 * kTurn; ++i) ASSERT_TRUE(driver.Refused().is_object());
      }
      driver.Send(json{{"kind", "quit"}});
      ok = true;
    }();
    if (!ok) std::raise(SIGINT);
  });
  AVOpenSaveDialogParamsRec params{};
  params.size = sizeof params;
  params.windowTitle = ASTextFromUnicode("Choose the PDF file", kUTF8);
  ASFileSys fsys = nullptr;
  ASPathName* paths = nullptr;
  ASUns16 count = 0;
  EXPECT_TRUE(AVAppOpenDialog(&params, &fsys, &paths, &count, nullptr));
  if (count == 1) {
    EXPECT_EQ(std::string(ASFileSysPOSIXPath(fsys, paths[0])), raw) << "the name's own bytes";
    ASFileSysReleasePath(fsys, paths[0]);
  }
  ASfree(paths);
  ASTextDestroy(params.windowTitle);
  atomsBefore = ASAtomGetCount();
  EXPECT_EQ(0, ViewerRun());
  page.join();
  EXPECT_LT(ASAtomGetCount() - atomsBefore, 10u) << "the unknown names were kept as atoms";
}

}  // namespace

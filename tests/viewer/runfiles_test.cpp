// What a viewer's run leaves on disk goes with it, by calls a signal handler
// may make: the whole upload folder however deep, and nothing a link in it
// points to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"
#include "viewer/ViewerRunFiles.h"

namespace fs = std::filesystem;

TEST(ViewerRunFiles, TheRunsFilesGoAndWhatLinksPointToStays) {
  kvtest::TempDir dir;
  const fs::path outside = fs::path(dir.path()) / "outside";
  fs::create_directories(outside / "kept");
  std::ofstream(outside / "kept" / "mine.pdf") << "%PDF-1.4 mine";
  const fs::path run = fs::path(dir.path()) / "kvhost-run";
  // Many drops, each in a numbered folder, and more than one reading of the
  // folder holds.
  for (int n = 1; n <= 300; ++n) {
    fs::create_directories(run / std::to_string(n));
    std::ofstream(run / std::to_string(n) / ("A rather long name for a dropped file " + std::to_string(n) + ".pdf")) << "%PDF-";
  }
  fs::create_directories(run / "deep" / "deeper" / "deepest");
  std::ofstream(run / "deep" / "deeper" / "deepest" / "x.pdf") << "%PDF-";
  fs::create_directory_symlink(outside / "kept", run / "link-to-folder");
  fs::create_symlink(outside / "kept" / "mine.pdf", run / "deep" / "link-to-file.pdf");
  const fs::path open = fs::path(dir.path()) / "kvhost-open";
  fs::create_directories(open);
  std::ofstream(open / "kvhost-1-open.html") << "<html>token</html>";
  chmod((open / "kvhost-1-open.html").c_str(), 0600);

  ASSERT_TRUE(ViewerSetRunFile(kViewerUploadFolder, run.string()));
  ASSERT_TRUE(ViewerSetRunFile(kViewerOpenFolder, open.string()));
  ASSERT_TRUE(ViewerSetRunFile(kViewerOpenFile, (open / "kvhost-1-open.html").string()));
  EXPECT_FALSE(ViewerSetRunFile(kViewerOpenFile, std::string(5000, 'a'))) << "a path too long to keep is refused";
  ASSERT_TRUE(ViewerSetRunFile(kViewerOpenFile, (open / "kvhost-1-open.html").string()));
  ViewerRemoveRunFiles();
  EXPECT_FALSE(fs::exists(run));
  EXPECT_FALSE(fs::exists(open));
  EXPECT_TRUE(fs::exists(outside / "kept" / "mine.pdf")) << "a link is removed, never followed";

  // Each is removed once: a path made again after is not the run's.
  fs::create_directories(run);
  ViewerRemoveRunFiles();
  EXPECT_TRUE(fs::exists(run));
}

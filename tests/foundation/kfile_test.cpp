/*
 * Exercises the KFile layer through its public calls against real files in a temporary folder:
 * making file names from UTF-8 paths, opening to read and write, renaming, deleting, walking a
 * folder, and the helpers that turn paths into texts in caller buffers. Most tests make an
 * SKFileName or ASPathName, act on it, then check the disk with the kvtest helpers. Host failures
 * are forced by naming a host call to ASFaultInject and cleared with ASFaultClearAll. The folder
 * chooser is driven by queued, standing and presenter answers from PfChooseFolder, cleared at the
 * end of each test so later tests start empty. Buffer helpers are checked at exact sizes to show
 * they either write the whole text or report that it did not fit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KFile.h"
#include "platform/PfChooseFolder.h"
#include "support/TempDir.h"

namespace {

// Owns one SKFileName for a test's scope: the constructor makes it from a UTF-8 path, n is null
// when no name can be made, and the destructor hands it to DestroyKFileNameOnly.
struct Name {
  SKFileName* n;
  explicit Name(const std::string& p) : n(NewKFileNameFromUtf8(p.c_str())) {}
  ~Name() { DestroyKFileNameOnly(n); }
};

}  // namespace

// A name can be made for a file that does not exist yet as long as its folder does; it comes back
// known, with the creator and type codes checked below, and the file appears on disk only once it
// is opened to write.
TEST(KFile, NamesOfMissingFilesInExistingFolders) {
  kvtest::TempDir dir;
  Name missing(dir.file("new.xml"));
  ASSERT_NE(nullptr, missing.n);
  EXPECT_TRUE(missing.n->known);
  EXPECT_EQ(0, std::memcmp(missing.n->creator, "DAZO", 4));
  EXPECT_EQ(0, std::memcmp(missing.n->fileType, "TEXT", 4));
  // Nothing is on disk yet, so reading gives no open file and the modification time reads as 0;
  // after the write and close it must be nonzero.
  EXPECT_EQ(nullptr, OpenKFileToRead(missing.n));
  EXPECT_EQ(0, KFileNameGetModificationTime(missing.n));
  // Opening to write creates the file; KFileWriteBytes returns the count of bytes written, 3 here.
  SKOpenFile* w = OpenKFileToWrite(missing.n);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(3, KFileWriteBytes(w, "abc", 3));
  EXPECT_TRUE(CloseAndDestroyKFile(w));
  EXPECT_EQ("abc", kvtest::ReadWholeFile(dir.file("new.xml")));
  EXPECT_NE(0, KFileNameGetModificationTime(missing.n));

  // No name is made for any of these: a folder that is absent, an empty path, and a leaf of 5000
  // characters that would not fit whole.
  EXPECT_EQ(nullptr, NewKFileNameFromUtf8(dir.file("no/such/folder.xml").c_str()));
  EXPECT_EQ(nullptr, NewKFileNameFromUtf8(""));
  std::string tooLong = dir.path() + "/" + std::string(5000, 'x');
  EXPECT_EQ(nullptr, NewKFileNameFromUtf8(tooLong.c_str())) << "never a silently cut path";
}

TEST(KFile, RewritingShorterCutsTheOldTail) {
  kvtest::TempDir dir;
  // A 100-byte file is overwritten with 10 bytes: opening to write keeps the old size, and the
  // tail past the written bytes is cut when the file is closed, leaving exactly the ten digits.
  kvtest::WriteWholeFile(dir.file("f"), std::string(100, 'o'));
  Name n(dir.file("f"));
  SKOpenFile* w = OpenKFileToWrite(n.n);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(100, KFileGetSize(w));
  EXPECT_EQ(10, KFileWriteBytes(w, "0123456789", 10));
  EXPECT_TRUE(CloseAndDestroyKFile(w));
  EXPECT_EQ("0123456789", kvtest::ReadWholeFile(dir.file("f")));
  // Closing a null file reports success rather than failure.
  EXPECT_TRUE(CloseAndDestroyKFile(nullptr));

  SKOpenFile* r = OpenKFileToRead(n.n);
  char buf[32];
  // The first read returns the 10 bytes there are though 32 were asked for; the next returns 0 at
  // the end of the file.
  EXPECT_EQ(10, KFileReadBytes(r, buf, sizeof buf));
  EXPECT_EQ(0, KFileReadBytes(r, buf, sizeof buf));
  EXPECT_TRUE(CloseAndDestroyKFile(r));
}

// A failed write reports 0 bytes rather than the count asked for, and a failure either in cutting
// the tail or in closing makes CloseAndDestroyKFile return false.
TEST(KFile, FailuresAreResults) {
  kvtest::TempDir dir;
  Name n(dir.file("f"));
  SKOpenFile* w = OpenKFileToWrite(n.n);
  ASFaultInject("ASFileWrite", fileErrDiskFull);
  EXPECT_EQ(0, KFileWriteBytes(w, "abc", 3));
  ASFaultInject("ASFileSetEOF", fileErrIO);
  EXPECT_FALSE(CloseAndDestroyKFile(w)) << "a failed cut is reported";
  w = OpenKFileToWrite(n.n);
  ASFaultInject("ASFileClose", fileErrIO);
  EXPECT_FALSE(CloseAndDestroyKFile(w)) << "a failed close is reported";
  // Faults are cleared so later tests see working host calls.
  ASFaultClearAll();
}

TEST(KFile, RenameAndDelete) {
  kvtest::TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  kvtest::WriteWholeFile(dir.file("a"), "A");
  Name a(dir.file("a")), b(dir.file("b")), other(dir.file("sub/c"));
  // The target lies in sub, another folder, so the rename is refused and a keeps its contents.
  EXPECT_FALSE(RenameFileByKFileName(a.n, other.n)) << "no rename across folders";
  EXPECT_EQ("A", kvtest::ReadWholeFile(dir.file("a")));
  EXPECT_TRUE(RenameFileByKFileName(a.n, b.n));
  EXPECT_EQ("A", kvtest::ReadWholeFile(dir.file("b")));
  // Each call acts on what is on disk at that moment, so a second rename of the moved file and a
  // second delete both fail.
  EXPECT_FALSE(RenameFileByKFileName(a.n, b.n)) << "a is gone now";
  EXPECT_TRUE(DeleteFileByKFileName(b.n));
  EXPECT_FALSE(DeleteFileByKFileName(b.n));
  // A blank name names no file, so deleting it fails.
  SKFileName* blank = NewBlankKFileName();
  EXPECT_FALSE(DeleteFileByKFileName(blank));
  // The duplicate has equal path text in its own storage, so destroying it leaves a usable.
  SKFileName* dup = DuplicateKFileName(a.n);
  EXPECT_STREQ(a.n->path, dup->path);
  EXPECT_NE(a.n->path, dup->path);
  DestroyKFileNameOnly(dup);
  DestroyKFileNameOnly(blank);
}

// Walks a folder with a first, next and close handle; each step fills data with the entry's name,
// full path, extension and folder flag, and the loop runs until next returns false.
TEST(KFile, FolderIteration) {
  kvtest::TempDir dir;
  std::map<std::string, std::pair<std::string, bool>> seen;
  SKFindFileData data;
  // An empty folder gives no handle, so there is nothing to close.
  EXPECT_EQ(nullptr, MacFindFirstFileInFolder(dir.path().c_str(), &data)) << "an empty folder gives nothing";
  kvtest::WriteWholeFile(dir.file("archive.tar.gz"), "");
  kvtest::WriteWholeFile(dir.file("README"), "");
  std::filesystem::create_directory(dir.file("en"));
  SMacFindFileHandle* h = MacFindFirstFileInFolder(dir.path().c_str(), &data);
  ASSERT_NE(nullptr, h);
  do {
    EXPECT_EQ(dir.file(data.name), data.fullPath);
    seen[data.name] = {data.extension, (bool)data.isFolder};
  } while (MacFindNextFileInFolder(h, &data));
  EXPECT_TRUE(MacFindClose(h));
  EXPECT_FALSE(MacFindClose(nullptr));
  // Exactly three entries are seen; the extension is the text after the last dot, so
  // archive.tar.gz gives gz, and a name with no dot gives an empty one.
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ("gz", seen["archive.tar.gz"].first);
  EXPECT_EQ("", seen["README"].first);
  EXPECT_TRUE(seen["en"].second);
  EXPECT_FALSE(seen["README"].second);
  // A path to a file rather than a folder gives no handle.
  EXPECT_EQ(nullptr, MacFindFirstFileInFolder(dir.file("README").c_str(), &data));
}

TEST(KFile, FormatFileErrorSubstitutesOnlyItsTwoTexts) {
  struct Case {
    const char* format;
    const char* path;
    const char* out;
  };
  const Case cases[] = {
      {"Cannot open %s in %s.", "/a/b/c.pdf", "Cannot open c.pdf in /a/b."},
      {"Cannot open %s in %s.", "/c.pdf", "Cannot open c.pdf in /."},
      {"Cannot open %s in %s.", "c.pdf", "Cannot open c.pdf in .."},
      {"Cannot open %s in %s.", "a/c.pdf", "Cannot open c.pdf in a."},
      {"%s (%d%%) %n %s %s", "/x/y", "y (%d%) %n /x %s"},
      {"no conversions", "/x/y", "no conversions"},
  };
  // Only the first two %s are replaced, the first by the path's last part and the second by its
  // folder: /a/b/c.pdf gives c.pdf and /a/b, /c.pdf gives the folder /, and bare c.pdf gives the
  // folder . ; other conversions stay as written, with %% turned into %.
  for (const Case& c : cases) {
    char out[200];
    FormatFileError(out, sizeof out, c.format, c.path, 1);
    EXPECT_STREQ(c.out, out) << c.format;
  }
  // The 6-byte buffer leaves room for 5 bytes of text, yet the expected result is the first 4
  // bytes of the name, so a character the limit would split is left out whole.
  char small[6];
  FormatFileError(small, sizeof small, "%s", "/dir/\xC3\xA9\xC3\xA9\xC3\xA9", 0);
  EXPECT_STREQ("\xC3\xA9\xC3\xA9", small) << "cut at a character boundary";
}

TEST(KFile, PluginNameAndPaths) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Tool osx.acroplugin", "Tool"}, {"osx", "osx"}, {"Tool UB", "Tool"}, {"Tool os9", "Tool"}, {".acroplugin", ".acroplugin"},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    // The expected results show a trailing word after a space (osx.acroplugin, UB, os9) removed,
    // while a name that is only such a word, or starts with a dot, is kept.
    StripPluginFileName(buf);
    EXPECT_STREQ(c.out, buf) << c.in;
  }
  // gPluginBundle is a global read by PluginFileName; it is saved here and put back so other tests
  // see it unchanged.
  const char* saved = gPluginBundle;
  gPluginBundle = nullptr;
  char out[3];
  EXPECT_FALSE(PluginFileName(out, sizeof out));
  EXPECT_STREQ("??", out);
  gPluginBundle = "/opt/kv3";
  char full[64];
  EXPECT_TRUE(PluginFileName(full, sizeof full));
  EXPECT_STREQ("/opt/kv3", full);
  // /opt/kv3 needs 9 bytes with its terminator, more than the 3 in out, so the call fails instead
  // of giving part of it.
  EXPECT_FALSE(PluginFileName(out, sizeof out)) << "a path that does not fit is a failure, not a cut path";
  gPluginBundle = saved;

  ASHostSetPreferencesFolder("/tmp/kv-prefs");
  // The folder comes back with a trailing slash added; a 3-byte buffer cannot hold it, so the next
  // call fails.
  EXPECT_TRUE(MacGetPreferencesFolderPath(full, sizeof full));
  EXPECT_STREQ("/tmp/kv-prefs/", full);
  EXPECT_FALSE(MacGetPreferencesFolderPath(out, sizeof out));
  ASHostSetPreferencesFolder(nullptr);
}

TEST(KFile, HostPathNamesAndNames) {
  kvtest::TempDir dir;
  kvtest::WriteWholeFile(dir.file("x.pdf"), "%PDF");
  // The path name is turned back into the same text by both helpers, then released through the
  // default file system.
  ASPathName p = ASFileSysCreatePathNameUtf8(dir.file("x.pdf").c_str());
  char out[1000];
  ASPathNameToFriendlyName(p, out, sizeof out);
  EXPECT_EQ(dir.file("x.pdf"), out);
  ASPathNameToDIPathNameUTF8(p, out, sizeof out);
  EXPECT_EQ(dir.file("x.pdf"), out);
  ASFileSysReleasePath(ASGetDefaultFileSys(), p);
  EXPECT_TRUE(PlatformStringIsExistingFile(dir.file("x.pdf").c_str()));
  EXPECT_FALSE(PlatformStringIsExistingFile(dir.file("y.pdf").c_str()));
  // The computer and user names are checked only for being non-empty.
  GetTheComputerName(out, sizeof out);
  EXPECT_STRNE("", out);
  GetTheUserName(out, sizeof out);
  EXPECT_STRNE("", out);
}

// Each helper returns the size the whole path needs with its terminator: with no buffer it only
// reports that size, with exactly that size it writes the path, and one byte less leaves an empty
// string.
TEST(KFile, PathTextsAreWholeOrEmptyNeverCut) {
  kvtest::TempDir dir;
  // A path longer than the buffers callers used to pass, and one whose name
  // holds a character outside the Basic Multilingual Plane.
  std::string longDir = dir.path() + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                        std::string(200, 'f') + "/" + std::string(200, 'g') + "/" + std::string(200, 'h');
  // The nested folders put the path over 1000 bytes.
  std::filesystem::create_directories(longDir);
  const std::string paths[] = {longDir + "/x.pdf", dir.file("a\xF0\x9F\x98\x80z.pdf")};
  using Helper = ASInt32 (*)(ASPathName, char*, ASInt32);
  const std::pair<const char*, Helper> helpers[] = {{"ASPathNameToFriendlyName", ASPathNameToFriendlyName},
                                                    {"ASPathNameToFriendlyNameUTF8", ASPathNameToFriendlyNameUTF8},
                                                    {"ASPathNameToDIPathNameUTF8", ASPathNameToDIPathNameUTF8}};
  for (const std::string& path : paths) {
    kvtest::WriteWholeFile(path, "%PDF");
    ASPathName p = ASFileSysCreatePathNameUtf8(path.c_str());
    ASSERT_NE(nullptr, p);
    // need counts the terminator, so a path of n bytes needs n + 1.
    const ASInt32 need = (ASInt32)path.size() + 1;
    for (const auto& [name, helper] : helpers) {
      // The buffer is filled with Z and made 8 bytes longer than needed, so a missing terminator
      // would show in the comparison.
      std::vector<char> out((size_t)need + 8, 'Z');
      EXPECT_EQ(need, helper(p, nullptr, 0)) << name;
      EXPECT_EQ(need, helper(p, out.data(), need)) << name;
      EXPECT_EQ(path, out.data()) << name;
      EXPECT_TRUE(PlatformStringIsExistingFile(out.data())) << name << ": the text names the file";
      std::fill(out.begin(), out.end(), 'Z');
      EXPECT_EQ(need, helper(p, out.data(), need - 1)) << name << ": the answer says it did not fit";
      EXPECT_STREQ("", out.data()) << name << ": a cut path names another file";
    }
    char small[8] = "keep";
    // With 8 bytes the path cannot fit, so DIPathToFriendlyName returns the full need and empties
    // the buffer, replacing keep.
    EXPECT_EQ(need, DIPathToFriendlyName(path.c_str(), small, sizeof small));
    EXPECT_STREQ("", small);
    ASFileSysReleasePath(ASGetDefaultFileSys(), p);
  }
  char out[4] = "xyz";
  // A null path name gives 0 and an empty string.
  EXPECT_EQ(0, ASPathNameToFriendlyNameUTF8(nullptr, out, sizeof out));
  EXPECT_STREQ("", out);
}

TEST(KFile, ChoosingAFolderGoesThroughThePlatformChooser) {
  kvtest::TempDir dir;
  char out[64];
  // Each queued answer is taken by one BrowseToDirectory call, and the prompt and start folder it
  // got are recorded for checking.
  PfChooseFolderQueueAnswer(dir.path().c_str());
  EXPECT_TRUE(BrowseToDirectory(nullptr, out, sizeof out, "Pick the messages", dir.path().c_str()));
  EXPECT_EQ(dir.path(), out);
  EXPECT_STREQ("Pick the messages", PfChooseFolderLastPrompt());
  EXPECT_EQ(dir.path(), PfChooseFolderLastStart());
  PfChooseFolderQueueAnswer(nullptr);
  // A null queued answer is a cancel; a start folder that does not exist reaches the chooser as an
  // empty text.
  EXPECT_FALSE(BrowseToDirectory(nullptr, out, sizeof out, "Cancelled", "/no/such/start"));
  EXPECT_STREQ("", PfChooseFolderLastStart()) << "a start folder that does not exist is not used";
  PfChooseFolderQueueAnswer("/a/path/much/longer/than/the/little/buffer/given");
  char small[8];
  // The queued path is longer than the 8-byte buffer, so the call fails; that answer is used up,
  // so the next call finds the queue empty and reports a cancel.
  EXPECT_FALSE(BrowseToDirectory(nullptr, small, sizeof small, "", nullptr)) << "never a cut path";
  EXPECT_FALSE(BrowseToDirectory(nullptr, out, sizeof out, "", nullptr)) << "no answer: cancelled";
  // Answers are cleared so they cannot reach later tests.
  PfChooseFolderClearAnswers();
}

// With a presenter (the viewer's chooser) set, a question no queued answer
// takes goes to it, with its prompt and start folder; its cancel is a cancel
// even where a standing folder is configured.
TEST(KFile, ChoosingAFolderGoesToThePresenterWhenOneIsSet) {
  kvtest::TempDir dir;
  struct Seen {
    int calls = 0;
    std::string prompt, start;
    std::string answer;  // empty: cancel
  } seen;
  // The standing answer is set first to show that the presenter comes before it and that its
  // cancel is not replaced by it.
  PfChooseFolderSetStandingAnswer("/standing");
  PfChooseFolderSetPresenter(
      [](const char* prompt, const char* start, std::string* chosen, void* client) {
        auto* s = static_cast<Seen*>(client);
        ++s->calls;
        s->prompt = prompt;
        s->start = start;
        *chosen = s->answer;
        return !s->answer.empty();
      },
      &seen);
  char out[256];
  seen.answer = dir.path();
  EXPECT_TRUE(BrowseToDirectory(nullptr, out, sizeof out, "Pick the messages", dir.path().c_str()));
  EXPECT_EQ(dir.path(), out);
  EXPECT_EQ(1, seen.calls);
  EXPECT_EQ("Pick the messages", seen.prompt);
  EXPECT_EQ(dir.path(), seen.start);
  seen.answer.clear();
  // With a null start the presenter sees an empty text, and the call returns false though a
  // standing answer is set.
  EXPECT_FALSE(BrowseToDirectory(nullptr, out, sizeof out, "Cancelled", nullptr));
  EXPECT_EQ(2, seen.calls);
  EXPECT_EQ("", seen.start);
  // A queued answer is used before the presenter, which is not called, so calls stays 2.
  PfChooseFolderQueueAnswer("/queued");
  EXPECT_TRUE(BrowseToDirectory(nullptr, out, sizeof out, "", nullptr));
  EXPECT_STREQ("/queued", out) << "a queued answer comes first";
  EXPECT_EQ(2, seen.calls);
  // With the presenter removed, the standing answer is given, still without a call to the
  // presenter.
  PfChooseFolderSetPresenter(nullptr, nullptr);
  EXPECT_TRUE(BrowseToDirectory(nullptr, out, sizeof out, "", nullptr));
  EXPECT_STREQ("/standing", out) << "without a presenter, the standing answer again";
  EXPECT_EQ(2, seen.calls);
  PfChooseFolderClearAnswers();
}

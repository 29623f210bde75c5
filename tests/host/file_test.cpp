#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/ASExcept.h"
#include "host/ASFile.h"
#include "host/ASMem.h"
#include "host/ASNamedPath.h"
#include "support/TempDir.h"

namespace {

ASPathName Path(const std::string& p) {
  return ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("POSIXPath"), p.c_str(), nullptr);
}

}  // namespace

TEST(FileSys, WriteReadPositionsAndEof) {
  kvtest::TempDir dir;
  ASFileSys fs = ASGetDefaultFileSys();
  ASPathName p = Path(dir.file("a.bin"));
  ASFile f = nullptr;
  ASSERT_EQ(0, ASFileSysOpenFile(fs, p, ASFILE_READ | ASFILE_WRITE | ASFILE_CREATE, &f));
  EXPECT_EQ(5u, ASFileWrite(f, "hello", 5));
  EXPECT_EQ(5, ASFileGetPos64(f));
  ASFileSetPos64(f, 1);
  EXPECT_EQ(3u, ASFileWrite(f, "ELL", 3));
  EXPECT_EQ(5, ASFileGetEOF64(f));
  ASFileSetPos64(f, 0);
  char buf[16] = {};
  EXPECT_EQ(5u, ASFileRead(f, buf, sizeof buf));
  EXPECT_STREQ("hELLo", buf);
  ASFileSetEOF64(f, 2);
  EXPECT_EQ(2, ASFileGetEOF64(f));
  EXPECT_EQ(0, ASFileClose(f));
  EXPECT_EQ("hE", kvtest::ReadWholeFile(dir.file("a.bin")));
  ASFileSysReleasePath(fs, p);
}

TEST(FileSys, CreateTruncatesAndReadOnlyCannotWrite) {
  kvtest::TempDir dir;
  kvtest::WriteWholeFile(dir.file("old"), "a long old content");
  ASFileSys fs = ASGetDefaultFileSys();
  ASPathName p = Path(dir.file("old"));
  ASFile f = nullptr;
  ASSERT_EQ(0, ASFileSysOpenFile(fs, p, ASFILE_WRITE | ASFILE_CREATE, &f));
  ASFileWrite(f, "new", 3);
  ASFileClose(f);
  EXPECT_EQ("new", kvtest::ReadWholeFile(dir.file("old")));

  ASSERT_EQ(0, ASFileSysOpenFile(fs, p, ASFILE_READ, &f));
  ASErrorCode code = 0;
  DURING
    ASFileWrite(f, "x", 1);
  HANDLER
    code = ERRORCODE;
  END_HANDLER
  EXPECT_NE(0, code);
  ASFileClose(f);
  ASFileSysReleasePath(fs, p);
}

TEST(FileSys, OpenFailuresAreResults) {
  kvtest::TempDir dir;
  ASFileSys fs = ASGetDefaultFileSys();
  ASPathName missing = Path(dir.file("missing/x.pdf"));
  ASFile f = reinterpret_cast<ASFile>(1);
  EXPECT_EQ(fileErrFNF, ASFileSysOpenFile(fs, missing, ASFILE_READ, &f));
  EXPECT_EQ(nullptr, f);
  EXPECT_EQ(genErrBadParm, ASFileSysOpenFile(fs, nullptr, ASFILE_READ, &f));
  ASFileSysReleasePath(fs, missing);
}

// Only regular files open, for reading or writing, and a save replaces only
// one: a FIFO named *.pdf would block the opener until someone writes to it,
// a device would be read or replaced. Each is refused saying what it is, at
// once; a link to a regular file is one.
TEST(FileSys, WhatIsNotARegularFileIsRefusedForWhatItIs) {
  kvtest::TempDir dir;
  ASFileSys fs = ASGetDefaultFileSys();
  const std::string plain = dir.file("plain.pdf"), fifo = dir.file("fifo.pdf"), folder = dir.file("folder.pdf"),
                    device = dir.file("device.pdf"), sock = dir.file("socket.pdf"), toPlain = dir.file("to-plain.pdf"),
                    toFifo = dir.file("to-fifo.pdf"), dangling = dir.file("dangling.pdf");
  { std::FILE* f = std::fopen(plain.c_str(), "w"); std::fputs("%PDF-1.4\n", f); std::fclose(f); }
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::filesystem::create_directory(folder);
  // A device node needs root to make: a link to one is named the same way.
  ASSERT_EQ(0, ::symlink("/dev/null", device.c_str()));
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::strncpy(at.sun_path, sock.c_str(), sizeof at.sun_path - 1);
  const bool haveSocket = sock.size() < sizeof at.sun_path && ::bind(s, (sockaddr*)&at, sizeof at) == 0;
  ASSERT_EQ(0, ::symlink(plain.c_str(), toPlain.c_str()));
  ASSERT_EQ(0, ::symlink(fifo.c_str(), toFifo.c_str()));
  ASSERT_EQ(0, ::symlink("nowhere/made.pdf", dangling.c_str()));
  struct SCase {
    std::string path;
    ASErrorCode open;  // opening to read, and to write
    ASErrorCode save;  // the path a save would replace
    const char* says;  // a part of the error's text
  };
  std::vector<SCase> cases = {
      {plain, 0, 0, ""},
      {toPlain, 0, 0, ""},
      {fifo, fileErrIsFIFO, fileErrIsFIFO, "FIFO"},
      {toFifo, fileErrIsFIFO, fileErrIsFIFO, "FIFO"},
      {folder, fileErrIsFolder, fileErrIsFolder, "folder"},
      {device, fileErrIsDevice, fileErrIsDevice, "device"},
      {"/dev/zero", fileErrIsDevice, fileErrIsDevice, "device"},
      {dangling, fileErrFNF, fileErrDanglingLink, "does not exist"},
  };
  if (haveSocket) cases.push_back({sock, fileErrIsSocket, fileErrIsSocket, "socket"});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.path);
    ASPathName p = Path(c.path);
    for (ASUns16 mode : {(ASUns16)ASFILE_READ, (ASUns16)(ASFILE_READ | ASFILE_WRITE)}) {
      ASFile f = nullptr;
      EXPECT_EQ(c.open, ASFileSysOpenFile(fs, p, mode, &f)) << "mode " << mode;
      if (f) ASFileClose(f);
    }
    ASPathName target = nullptr;
    EXPECT_EQ(c.save, ASFileSysAcquireLinkTarget(fs, p, &target));
    if (target) ASFileSysReleasePath(fs, target);
    if (c.save) {
      char text[200] = {};
      ASGetErrorString(c.save, text, sizeof text);
      EXPECT_NE(nullptr, std::strstr(text, c.says)) << text;
    }
    ASFileSysReleasePath(fs, p);
  }
  struct stat st;
  EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO is still one";
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere"))) << "nothing made where the dangling link points";
  ::close(s);
}

TEST(FileSys, DevicePathsRoundTripAndResolveRelative) {
  kvtest::TempDir dir;
  ASFileSys fs = ASGetDefaultFileSys();
  ASPathName p = Path(dir.file("sub/doc.pdf"));
  char* di = ASFileSysDIPathFromPath(fs, p, nullptr);
  EXPECT_EQ(dir.file("sub/doc.pdf"), di);
  ASPathName back = ASFileSysPathFromDIPath(fs, di, nullptr);
  EXPECT_STREQ(di, ASFileSysPOSIXPath(fs, back));
  ASPathName rel = ASFileSysPathFromDIPath(fs, "other.pdf", p);
  EXPECT_EQ(dir.file("sub/other.pdf"), ASFileSysPOSIXPath(fs, rel));
  char name[8];
  EXPECT_EQ(0, ASFileSysGetNameFromPath(fs, p, name, sizeof name));
  EXPECT_STREQ("doc.pdf", name);
  ASfree(di);
  for (ASPathName x : {p, back, rel}) ASFileSysReleasePath(fs, x);
}

TEST(FileSys, TempNamesRenameRemove) {
  kvtest::TempDir dir;
  ASFileSys fs = ASGetDefaultFileSys();
  ASPathName sibling = Path(dir.file("x"));
  ASPathName t1 = ASFileSysGetTempPathName(fs, sibling);
  ASPathName t2 = ASFileSysGetTempPathName(fs, sibling);
  ASSERT_NE(nullptr, t1);
  EXPECT_STRNE(ASFileSysPOSIXPath(fs, t1), ASFileSysPOSIXPath(fs, t2));
  EXPECT_EQ(0, std::string(ASFileSysPOSIXPath(fs, t1)).rfind(dir.path(), 0));
  ASPathName dest = Path(dir.file("renamed"));
  EXPECT_EQ(0, ASFileSysRenameFile(fs, t1, dest));
  EXPECT_EQ(0, ASFileSysRemoveFile(fs, dest));
  EXPECT_EQ(fileErrFNF, ASFileSysRemoveFile(fs, dest));
  EXPECT_EQ(0, ASFileSysRemoveFile(fs, t2));
  for (ASPathName x : {sibling, t1, t2, dest}) ASFileSysReleasePath(fs, x);
}

TEST(FileSys, InjectedFaults) {
  kvtest::TempDir dir;
  ASFileSys fs = ASGetDefaultFileSys();
  ASPathName p = Path(dir.file("f"));
  ASFaultInject("ASFileSysOpenFile", fileErrDiskFull);
  ASFile f = nullptr;
  EXPECT_EQ(fileErrDiskFull, ASFileSysOpenFile(fs, p, ASFILE_WRITE | ASFILE_CREATE, &f));
  ASSERT_EQ(0, ASFileSysOpenFile(fs, p, ASFILE_WRITE | ASFILE_CREATE, &f));
  ASFaultInject("ASFileWrite", fileErrWrite, 1);
  EXPECT_EQ(1u, ASFileWrite(f, "a", 1));
  EXPECT_THROW(ASFileWrite(f, "b", 1), ASException);
  ASFaultInject("ASFileClose", fileErrIO);
  int before = ASFileOpenCount();
  EXPECT_EQ(fileErrIO, ASFileClose(f));
  EXPECT_EQ(before - 1, ASFileOpenCount()) << "a failed close still forgets the file";
  ASFaultInject("ASFileSysRenameFile", fileErrIO);
  EXPECT_EQ(fileErrIO, ASFileSysRenameFile(fs, p, p));
  ASFaultClearAll();
  ASFileSysReleasePath(fs, p);
}

namespace {
ASAtom FakeName() { return ASAtomFromString("FakeFS"); }
}  // namespace

TEST(FileSys, RegistryByName) {
  static ASFileSysRec fake{};
  fake.size = sizeof fake;
  fake.getFileSysName = FakeName;
  EXPECT_EQ(nullptr, ASFileSysGetFileSysByName(FakeName()));
  EXPECT_TRUE(ASFileRegisterFileSys(nullptr, &fake));
  EXPECT_TRUE(ASFileRegisterFileSys(nullptr, &fake));
  EXPECT_EQ(&fake, ASFileSysGetFileSysByName(FakeName()));
  EXPECT_EQ(ASGetDefaultFileSys(), ASFileSysGetFileSysByName(ASGetDefaultFileSys()->getFileSysName()));
  // A file system without the procedure answers with an error, not a crash.
  ASFile f = nullptr;
  EXPECT_EQ(fileErrUnsupported, ASFileSysOpenFile(&fake, reinterpret_cast<ASPathName>(&fake), 1, &f));
  EXPECT_TRUE(ASFileUnregisterFileSys(nullptr, &fake));
  EXPECT_EQ(nullptr, ASFileSysGetFileSysByName(FakeName()));
}

// What a person names is found out without opening it, and a text file is
// read only when it is a regular file, up to the bound.
TEST(NamedPath, KindsAreFoundWithoutOpeningAndTextIsBounded) {
  kvtest::TempDir dir;
  const std::string plain = dir.file("plain.xml"), fifo = dir.file("fifo.xml"), toFifo = dir.file("to-fifo.xml");
  {
    std::FILE* f = std::fopen(plain.c_str(), "w");
    std::fputs("<x/>\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, ::symlink(fifo.c_str(), toFifo.c_str()));
  struct SCase {
    std::string path;
    ASNamedKind kind;
    const char* text;
  };
  const SCase cases[] = {
      {plain, kASNamedFile, "a file"},
      {fifo, kASNamedFIFO, "a FIFO (a named pipe)"},
      {toFifo, kASNamedFIFO, "a FIFO (a named pipe)"},
      {"/dev/zero", kASNamedDevice, "a device"},
      {dir.path(), kASNamedFolder, "a folder"},
      {dir.file("none.xml"), kASNamedMissing, "not there"},
      {dir.file("gone/none.xml"), kASNamedNoFolder, "in a folder that is not there"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.kind, ASNamedPathKind(c.path.c_str()));
    EXPECT_STREQ(c.text, ASNamedKindText(c.kind));
    std::string text = "left over";
    ASNamedKind kind = kASNamedMissing;
    int error = 0;
    const ASNamedRead read = ASNamedReadText(c.path.c_str(), kASNamedTextLimit, &text, &kind, &error);
    EXPECT_EQ(c.kind == kASNamedFile ? kASNamedReadOk : kASNamedReadNotFile, read);
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.kind == kASNamedFile ? "<x/>\n" : "", text);
  }
  std::string text;
  EXPECT_EQ(kASNamedReadTooLarge, ASNamedReadText(plain.c_str(), 4, &text, nullptr, nullptr));
  EXPECT_EQ("", text);
  // The same file however spelt; two files are two.
  const std::string spelt = dir.file("sub/../plain.xml"), toPlain = dir.file("to-plain.xml");
  std::filesystem::create_directory(dir.file("sub"));
  ASSERT_EQ(0, ::symlink(plain.c_str(), toPlain.c_str()));
  EXPECT_TRUE(ASNamedSameFile(plain.c_str(), spelt.c_str()));
  EXPECT_TRUE(ASNamedSameFile(plain.c_str(), toPlain.c_str()));
  EXPECT_FALSE(ASNamedSameFile(plain.c_str(), fifo.c_str()));
  EXPECT_FALSE(ASNamedSameFile(plain.c_str(), dir.file("none.xml").c_str()));
}

// The pages of a PDF a person names, found by one check for the command line
// and the plug-in alike: only a regular file that opens as a PDF has any; a
// FIFO or a device is not opened (it would block or never end).
TEST(NamedPath, PagesOfAPDFAreReadOnlyFromARegularPDF) {
  kvtest::TempDir dir;
  const std::string pdf = dir.file("two.pdf"), text = dir.file("text.pdf"), fifo = dir.file("fifo.pdf");
  {
    std::FILE* f = std::fopen(pdf.c_str(), "w");
    std::fputs(
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2/MediaBox[0 0 200 200]>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R>>endobj\n4 0 obj<</Type/Page/Parent 2 0 R>>endobj\n"
        "trailer<</Root 1 0 R/Size 5>>\n%%EOF\n",
        f);
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a PDF\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const struct {
    std::string path;
    ASInt32 pages;
  } cases[] = {{pdf, 2}, {text, -1}, {fifo, -1}, {"/dev/zero", -1}, {dir.path(), -1}, {dir.file("none.pdf"), -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.pages, ASNamedPDFPages(c.path.c_str()));
  }
}

// A full disk's advice names the folder the file was saved into and the room
// left on its disk; a folder that is not there gets the advice without room.
TEST(NamedPath, DiskFullAdviceNamesTheFolderAndItsRoom) {
  kvtest::TempDir dir;
  const std::string advice = ASNamedDiskFullAdvice(dir.file("out.pdf"));
  EXPECT_EQ(0u, advice.find("the disk that holds " + dir.path() + " has ")) << advice;
  EXPECT_NE(std::string::npos, advice.find(" MB free, and the file needs more than that: free some room there, or "
                                           "save to another disk"))
      << advice;
  EXPECT_EQ("free some room on the disk that holds " + dir.file("gone") + ", or save to another disk",
            ASNamedDiskFullAdvice(dir.file("gone/out.pdf")));
}

// The place a file is saved into: there, a folder, and writable (a folder
// without write permission only counts for a user the permission binds),
// and a path the system takes for its length.
TEST(NamedPath, SavePlaceIsAWritableFolderThatIsThere) {
  kvtest::TempDir dir;
  const std::string file = dir.file("file.pdf"), locked = dir.file("locked");
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  std::filesystem::create_directory(locked);
  ASSERT_EQ(0, ::chmod(locked.c_str(), 0500));
  std::string deep = dir.path();
  while (deep.size() < 4096) deep += "/" + std::string(200, 'd');
  const struct {
    std::string path;
    ASNamedPlace place;
  } cases[] = {
      {dir.file("out.pdf"), kASNamedPlaceOk},
      {"out.pdf", kASNamedPlaceOk},  // a bare name goes into the folder the run is in
      {dir.file("gone/out.pdf"), kASNamedPlaceNoFolder},
      {file + "/out.pdf", kASNamedPlaceNotFolder},
      {locked + "/out.pdf", ::geteuid() == 0 ? kASNamedPlaceOk : kASNamedPlaceUnwritable},
      // Too long for the system: a name over 255 bytes, a path over 4095.
      {dir.file(std::string(256, 'n') + ".pdf"), kASNamedPlaceTooLong},
      {dir.file(std::string(255, 'n')), kASNamedPlaceOk},
      {deep + "/out.pdf", kASNamedPlaceTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    int error = 0;
    EXPECT_EQ(c.place, ASNamedSavePlace(c.path, &error));
    EXPECT_EQ(c.place == kASNamedPlaceUnwritable ? EACCES : c.place == kASNamedPlaceTooLong ? ENAMETOOLONG : 0, error);
  }
  std::string part;
  size_t most = 0;
  ASSERT_TRUE(ASNamedTooLong("a/" + std::string(300, 'b') + "/c", &part, &most));
  EXPECT_EQ(std::string(300, 'b'), part);
  EXPECT_EQ(255u, most);
  ASSERT_TRUE(ASNamedTooLong(deep, &part, &most));
  EXPECT_EQ(deep, part);
  EXPECT_EQ(4095u, most);
  // What is made to learn that a folder takes a file is gone after.
  EXPECT_EQ(0, ASNamedFolderTakesFile(dir.path()));
  EXPECT_EQ(0, ASNamedFolderCanBeMade(dir.file("made")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("made")));
  EXPECT_EQ(ENOTDIR, ASNamedFolderCanBeMade(file + "/made"));
  ::chmod(locked.c_str(), 0700);
}

// What is not a file is named in the same words wherever it is refused.
TEST(NamedPath, WhatIsNotAFileIsSaidInOneWording) {
  const struct {
    ASNamedKind kind;
    const char* read;
    const char* saved;
  } cases[] = {
      {kASNamedFIFO, "it is a FIFO (a named pipe), not a file, and is not read; give the path of a file",
       "it is a FIFO (a named pipe), not a file, and nothing is saved to it; give the path of a PDF file to save to"},
      {kASNamedDevice, "it is a device, not a file, and is not read; give the path of a file",
       "it is a device, not a file, and nothing is saved to it; give the path of a PDF file to save to"},
      {kASNamedSocket, "it is a socket, not a file, and is not read; give the path of a file",
       "it is a socket, not a file, and nothing is saved to it; give the path of a PDF file to save to"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read, ASNamedNotReadText(c.kind));
    EXPECT_EQ(c.saved, ASNamedNotSavedText(c.kind));
  }
}

// A file to read and a folder to list, checked once for the command line
// and the window: what lies there, and whether this user may read it.
TEST(NamedPath, ReadableFilesAndListableFoldersAreCheckedWithoutOpening) {
  kvtest::TempDir dir;
  const std::string plain = dir.file("plain.pdf"), fifo = dir.file("fifo.pdf"), locked = dir.file("locked.pdf"),
                    closed = dir.file("closed");
  {
    std::FILE* f = std::fopen(plain.c_str(), "w");
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen(locked.c_str(), "w");
    std::fclose(f);
  }
  ASSERT_EQ(0, ::chmod(locked.c_str(), 0200));
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::filesystem::create_directory(closed);
  ASSERT_EQ(0, ::chmod(closed.c_str(), 0300));
  const bool root = ::geteuid() == 0;
  const struct {
    std::string path;
    ASNamedCheck read, list;
    ASNamedKind kind;
  } cases[] = {
      {plain, kASNamedCheckOk, kASNamedCheckWrongKind, kASNamedFile},
      {dir.path(), kASNamedCheckWrongKind, kASNamedCheckOk, kASNamedFolder},
      {fifo, kASNamedCheckSpecial, kASNamedCheckWrongKind, kASNamedFIFO},
      {"/dev/zero", kASNamedCheckSpecial, kASNamedCheckWrongKind, kASNamedDevice},
      {dir.file("none.pdf"), kASNamedCheckNotThere, kASNamedCheckNotThere, kASNamedMissing},
      {dir.file("gone/none.pdf"), kASNamedCheckNotThere, kASNamedCheckNotThere, kASNamedNoFolder},
      {locked, root ? kASNamedCheckOk : kASNamedCheckDenied, kASNamedCheckWrongKind, kASNamedFile},
      {closed, kASNamedCheckWrongKind, root ? kASNamedCheckOk : kASNamedCheckDenied, kASNamedFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASNamedKind kind = kASNamedUnreachable;
    int error = 0;
    EXPECT_EQ(c.read, ASNamedCheckReadable(c.path.c_str(), &kind, &error));
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.read == kASNamedCheckDenied ? EACCES : 0, error);
    error = 0;
    EXPECT_EQ(c.list, ASNamedCheckListable(c.path.c_str(), &kind, &error));
    EXPECT_EQ(c.list == kASNamedCheckDenied ? EACCES : 0, error);
  }
  ::chmod(closed.c_str(), 0700);
}

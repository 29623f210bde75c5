/*
 * Finds what lies at a path a person names, by stat, before anything opens it, and turns that into
 * kinds, checks and message text. ASNamedPathKind is the base that the reading, page counting and
 * checking calls go through: stat's mode becomes a kind through ASFileKindError, and a failed stat
 * is split into missing, no folder or unreachable by looking at the folder part. ASNamedReadText,
 * ASNamedPDFPages and the two checks refuse anything but a regular file before opening it.
 * ASNamedSavePlace, ASNamedFolderTakesFile and ASNamedFolderCanBeMade tell whether a save can go
 * somewhere by making and removing a real file or folder. No state is kept between calls.
 */
#include "host/ASNamedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/ASAtom.h"
#include "host/ASExcept.h"
#include "host/ASFile.h"
#include "host/PD.h"

namespace {

// The kind the file system's open would refuse a file for, as a kind.
ASNamedKind KindOfMode(mode_t mode) {
  // A zero error is taken as a regular file, and each named error as its kind.
  const ASErrorCode e = ASFileKindError(mode);
  if (e == 0) return kASNamedFile;
  if (e == fileErrIsFolder) return kASNamedFolder;
  if (e == fileErrIsFIFO) return kASNamedFIFO;
  if (e == fileErrIsSocket) return kASNamedSocket;
  return kASNamedDevice;  // a device, or nothing else a stat gives that reads as a file
}

// The folder path lies in: what comes before its last slash (ignoring
// slashes that end it), "." for a bare name.
std::string FolderPart(const std::string& path) {
  // Trailing slashes are dropped first, but never a lone "/", so "a/b/" gives "a" and not "a/b";
  // "/x" gives "/" and "x" gives ".".
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

ASNamedKind ASNamedPathKind(const char* path, int* error) {
  if (error) *error = 0;
  struct stat st;
  // A null or empty path reads as missing, with *error left at 0.
  if (!path || !*path) return kASNamedMissing;
  if (stat(path, &st) == 0) return KindOfMode(st.st_mode);
  const int e = errno;
  // ENOENT or ENOTDIR means the path is not there, and its folder decides which kind: for
  // "dir/new.pdf" with dir a folder it is missing, and with dir absent or a plain file it is no
  // folder.
  if (e == ENOENT || e == ENOTDIR) {
    struct stat folder;
    const std::string f = FolderPart(path);
    return stat(f.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) ? kASNamedMissing : kASNamedNoFolder;
  }
  // Any other errno, such as EACCES or ELOOP, is handed back for the message.
  if (error) *error = e;
  return kASNamedUnreachable;
}

// The return after the switch covers a value outside the enum.
const char* ASNamedKindText(ASNamedKind kind) {
  switch (kind) {
    case kASNamedFile:
      return "a file";
    case kASNamedFolder:
      return "a folder";
    case kASNamedFIFO:
      return "a FIFO (a named pipe)";
    case kASNamedDevice:
      return "a device";
    case kASNamedSocket:
      return "a socket";
    case kASNamedMissing:
      return "not there";
    case kASNamedNoFolder:
      return "in a folder that is not there";
    case kASNamedUnreachable:
      return "out of reach";
  }
  return "out of reach";
}

// text must not be null, while kind and error may be; text is cleared before any check, so every
// refusal or failure leaves it empty.
ASNamedRead ASNamedReadText(const char* path, size_t limit, std::string* text, ASNamedKind* kind, int* error) {
  int e = 0;
  ASNamedKind k = ASNamedPathKind(path, &e);
  if (kind) *kind = k;
  if (error) *error = e;
  text->clear();
  if (k != kASNamedFile) return kASNamedReadNotFile;
  // The stat above is only a first look. O_NONBLOCK keeps the open from waiting on a FIFO that was
  // put at the path after the look, and O_NOCTTY keeps a terminal device from becoming the
  // controlling terminal.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return kASNamedReadFailed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (kind) *kind = fstat(fd, &st) == 0 ? KindOfMode(st.st_mode) : kASNamedUnreachable;
    close(fd);
    return kASNamedReadNotFile;
  }
  // The size is checked before any read, so an oversized file costs no reading; st_size is the
  // size at the time of the open.
  if ((size_t)st.st_size > limit) {
    close(fd);
    return kASNamedReadTooLarge;
  }
  // A regular file never blocks; the flag is cleared all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Reads in pieces until read returns 0. EINTR retries, and any other error drops what was read.
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = errno;
      close(fd);
      text->clear();
      return kASNamedReadFailed;
    }
    if (n == 0) break;
    // A file that grew past limit after the fstat is refused here too, so *text never holds more
    // than limit bytes.
    if (text->size() + (size_t)n > limit) {  // grew while read
      close(fd);
      text->clear();
      return kASNamedReadTooLarge;
    }
    text->append(buf, (size_t)n);
  }
  close(fd);
  return kASNamedReadOk;
}

bool ASNamedSameFile(const char* a, const char* b) {
  struct stat sa, sb;
  // stat follows links, so a link and its target compare equal; if either path fails to stat, the
  // answer is false.
  if (!a || !b || stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ASInt32 ASNamedPDFPages(const char* path) {
  // Only a regular file is opened, so a FIFO or a device cannot hold up PDDocOpen.
  if (!path || ASNamedPathKind(path) != kASNamedFile) return -1;
  ASPathName name = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), path, nullptr);
  if (!name) return -1;
  ASInt32 pages = -1;
  // A raise while opening or counting gives -1, and the path name is released after either
  // outcome.
  DURING
    PDDoc doc = PDDocOpen(name, nullptr, nullptr, 1);
    pages = PDDocGetNumPages(doc);
    PDDocClose(doc);
  HANDLER
    pages = -1;
  END_HANDLER
  ASFileSysReleasePath(nullptr, name);
  return pages;
}

std::string ASNamedDiskFullAdvice(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An absolute, normalised path lets a bare name or "../x" find its real folder; if absolute
  // fails, the path is used as given.
  fs::path whole = fs::absolute(path, ec);
  if (ec) whole = path;
  whole = whole.lexically_normal();
  // A path that ends in a slash has no file name, so one more parent is taken, and "a/b/" gives
  // the folder "a".
  const fs::path parent = whole.has_filename() ? whole.parent_path() : whole.parent_path().parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  const fs::space_info room = fs::space(folder, ec);
  if (ec) return "free some room on the disk that holds " + folder + ", or save to another disk";
  char mb[32];
  // Free space in millions of bytes with one decimal: 1234567890 bytes available reads "1234.6".
  std::snprintf(mb, sizeof mb, "%.1f", (double)room.available / 1e6);
  return "the disk that holds " + folder + " has " + mb +
         " MB free, and the file needs more than that: free some room there, or save to another disk";
}

std::string ASNamedNotReadText(ASNamedKind kind) {
  return std::string("it is ") + ASNamedKindText(kind) + ", not a file, and is not read; give the path of a file";
}

std::string ASNamedNotSavedText(ASNamedKind kind) {
  return std::string("it is ") + ASNamedKindText(kind) +
         ", not a file, and nothing is saved to it; give the path of a PDF file to save to";
}

bool ASNamedTooLong(const std::string& path, std::string* part, size_t* most) {
  // Each part between slashes is measured on its own; "a//b" yields an empty part, which is never
  // too long.
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end - at > NAME_MAX) {
      if (part) *part = path.substr(at, end - at);
      if (most) *most = NAME_MAX;
      return true;
    }
    at = end + 1;
  }
  // A path of PATH_MAX bytes or more is refused, which leaves room for the terminator and makes
  // *most PATH_MAX - 1.
  if (path.size() < PATH_MAX) return false;  // PATH_MAX counts the NUL
  if (part) *part = path;
  if (most) *most = PATH_MAX - 1;
  return true;
}

int ASNamedFolderTakesFile(const std::string& folder) {
  std::string name =
      (folder.empty() ? std::string(".") : folder) + "/kvtmp-" + std::to_string((long)getpid()) + "-XXXXXX";
  // mkostemp creates the file exclusively, so the probe never overwrites anything, and its errno
  // (EACCES, EROFS, ENOSPC) is the answer.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  unlink(name.c_str());
  return 0;
}

int ASNamedFolderCanBeMade(const std::string& path) {
  // The folder exists only for the test and is removed at once; EEXIST comes back when something
  // already stands at path.
  if (mkdir(path.c_str(), 0700) != 0) return errno;
  rmdir(path.c_str());
  return 0;
}

ASNamedPlace ASNamedSavePlace(const std::string& path, int* error) {
  if (error) *error = 0;
  // Length comes first, so a path too long for stat is reported as too long and not as a missing
  // folder.
  if (ASNamedTooLong(path)) {
    if (error) *error = ENAMETOOLONG;
    return kASNamedPlaceTooLong;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  struct stat st;
  // Any failure to stat the folder, permission included, counts as no folder here.
  if (stat(folder.c_str(), &st) != 0) return kASNamedPlaceNoFolder;
  if (!S_ISDIR(st.st_mode)) return kASNamedPlaceNotFolder;
  // access answers for permissions, and only if it passes is a real file made, which also catches
  // a read-only disk.
  int e = access(folder.c_str(), W_OK | X_OK) != 0 ? errno : ASNamedFolderTakesFile(folder.string());
  if (e != 0) {
    if (error) *error = e;
    return kASNamedPlaceUnwritable;
  }
  return kASNamedPlaceOk;
}

namespace {

// For an unreachable kind, stat is run again only to fetch its errno for *error; otherwise access
// with mode decides, and its errno is kept on failure.
ASNamedCheck CheckAccess(const char* path, ASNamedKind kind, int mode, int* error) {
  int e = 0;
  if (kind == kASNamedUnreachable) {
    ASNamedPathKind(path, &e);
  } else if (access(path, mode) != 0) {
    e = errno;
  } else {
    return kASNamedCheckOk;
  }
  if (error) *error = e;
  return kASNamedCheckDenied;
}

}  // namespace

ASNamedCheck ASNamedCheckReadable(const char* path, ASNamedKind* kind, int* error) {
  const ASNamedKind k = ASNamedPathKind(path);
  if (kind) *kind = k;
  // The kind is settled (missing, folder, FIFO, device, socket) before permission is asked, so the
  // answer names what is there first.
  if (k == kASNamedMissing || k == kASNamedNoFolder) return kASNamedCheckNotThere;
  if (k == kASNamedFolder) return kASNamedCheckWrongKind;
  if (ASNamedKindIsSpecial(k)) return kASNamedCheckSpecial;
  return CheckAccess(path, k, R_OK, error);
}

ASNamedCheck ASNamedCheckListable(const char* path, ASNamedKind* kind, int* error) {
  const ASNamedKind k = ASNamedPathKind(path);
  if (kind) *kind = k;
  if (k == kASNamedMissing || k == kASNamedNoFolder) return kASNamedCheckNotThere;
  // An unreachable path goes on to CheckAccess so that *error carries stat's errno.
  if (k != kASNamedFolder && k != kASNamedUnreachable) return kASNamedCheckWrongKind;
  return CheckAccess(path, k, R_OK | X_OK, error);
}

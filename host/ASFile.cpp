/*
 * Puts the host's file API on POSIX. A table of Px functions forms the default file system. The
 * exported ASFile and ASFileSys calls take a file system (null means the default), consult the
 * fault table, and dispatch through the table's pointers, answering fileErrUnsupported where a
 * pointer is missing. Path names are PosixPath records tagged with a magic number, so a path from
 * another file system is refused rather than misread. Every opened ASFile is kept in a set, and
 * each call checks that its file is still open. Saving uses a locked temporary name in the
 * target's folder, ASFileSysAcquireLinkTarget to find where the bytes land, and
 * ASFileSysReplaceFile to rename the temporary into place and sync the folder.
 */
#include "host/ASFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/ASExcept.h"
#include "host/ASMem.h"

struct _t_ASFileRec {
  ASFileSys fileSys;
  ASMDFile md;
  // Owned by the record and released when the file is closed, so the caller may dispose of its own
  // path right after opening.
  ASPathName path;  // the file system's copy
  // Kept for ASFileGetOpenMode; the Px calls do not read it after the open.
  ASUns16 mode;
};

namespace {

// ---- the default file system: POSIX paths -------------------------------

constexpr ASUns32 kPosixPathMagic = 0x50535850;  // "PSXP"

struct PosixPath {
  ASUns32 magic;
  std::string path;
  // Only the path returned by PxGetTempPathName holds a descriptor here. Copies start at -1, so
  // disposing of a copy leaves the lock in place.
  int lockFd = -1;  // a temporary name's reservation, held while the path name lives
};

struct PosixFile {
  int fd;
  std::string path;
};

PosixPath* AsPosix(ASPathName p) {
  // Any pointer is read as a PosixPath and accepted only when the magic matches. A null or foreign
  // path name yields null, and the callers then return fileErrBadPath.
  PosixPath* pp = reinterpret_cast<PosixPath*>(p);
  return (pp && pp->magic == kPosixPathMagic) ? pp : nullptr;
}

ASPathName MakePath(std::string path) {
  return reinterpret_cast<ASPathName>(new PosixPath{kPosixPathMagic, std::move(path)});
}

// Maps the errno values that have a host meaning. Every other value becomes the caller's fallback,
// such as fileErrOpenFailed for an open or fileErrIO for a rename.
ASErrorCode FromErrno(int e, ASErrorCode fallback) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return fileErrFNF;
    case EACCES:
    case EPERM:
    case EROFS: return fileErrPermission;
    case ENOSPC:
    case EDQUOT: return fileErrDiskFull;
    case ENAMETOOLONG: return fileErrBadPath;
    case EMFILE:
    case ENFILE:
      return fileErrTooManyOpen;
    default: return fallback;
  }
}

// Worked: "/tmp/a.pdf" gives "/tmp", "/a.pdf" gives "/", and "a.pdf" gives ".".
std::string Dirname(const std::string& p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string Absolute(const char* text, const std::string& base) {
  std::string s(text);
  if (!s.empty() && s[0] == '/') return s;
  std::string dir = base;
  // With no base the current directory is used; if it cannot be read, the relative text is
  // returned unchanged. Worked: "a.pdf" with the base "/tmp" becomes "/tmp/a.pdf".
  if (dir.empty()) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return s;
    dir = cwd;
  }
  if (dir.back() != '/') dir += '/';
  return dir + s;
}

}  // namespace

// stat follows links, so a link to a regular file passes as regular. A kind with no code of its
// own falls to fileErrOpenFailed.
ASErrorCode ASFileKindError(unsigned mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return fileErrIsFolder;
  if (S_ISFIFO(mode)) return fileErrIsFIFO;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return fileErrIsDevice;
  if (S_ISSOCK(mode)) return fileErrIsSocket;
  return fileErrOpenFailed;
}

namespace {

ASErrorCode PxOpen(ASPathName path, ASUns16 mode, ASMDFile* file) {
  PosixPath* p = AsPosix(path);
  if (!p || !file) return fileErrBadPath;
  // Only regular files (and links to them): a FIFO would block the plug-in's
  // thread, a device would be read or replaced. Asked before opening (opening
  // a device may act), and again of what was opened.
  struct stat named;
  // A path that does not exist yet skips this check and is left to open, which then fails or
  // creates the file.
  if (::stat(p->path.c_str(), &named) == 0)
    if (ASErrorCode e = ASFileKindError(named.st_mode)) return e;
  int flags;
  bool rd = mode & ASFILE_READ, wr = mode & ASFILE_WRITE;
  if (wr) flags = rd ? O_RDWR : O_WRONLY;
  else flags = O_RDONLY;
  // Creating means a fresh, empty file: nothing of an older one may survive.
  if (mode & ASFILE_CREATE) flags |= O_CREAT | O_TRUNC | (wr ? 0 : O_RDWR);
  // O_NONBLOCK keeps the open from waiting on a FIFO that took the name after the check above. It
  // is cleared again once the descriptor is known to be a regular file.
  int fd = ::open(p->path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return FromErrno(errno, fileErrOpenFailed);
  struct stat held;
  // The descriptor is checked as well, since the name may have been replaced between stat and
  // open.
  ASErrorCode kind = ::fstat(fd, &held) == 0 ? ASFileKindError(held.st_mode) : fileErrOpenFailed;
  if (!kind && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) kind = fileErrOpenFailed;
  if (kind) {
    ::close(fd);
    return kind;
  }
  *file = new PosixFile{fd, p->path};
  return 0;
}

ASErrorCode PxClose(ASMDFile file) {
  PosixFile* f = static_cast<PosixFile*>(file);
  if (!f) return fileErrGeneral;
  int r = ::close(f->fd);
  // The record is freed even when close fails, so the handle must not be closed a second time.
  delete f;
  return r == 0 ? 0 : fileErrIO;
}

ASErrorCode PxFlush(ASMDFile file) {
  PosixFile* f = static_cast<PosixFile*>(file);
  if (::fsync(f->fd) == 0 || errno == EINVAL) return 0;  // EINVAL: a file that cannot be synced
  return FromErrno(errno, fileErrIO);
}

ASErrorCode PxSetPos(ASMDFile file, ASFilePos64 pos) {
  PosixFile* f = static_cast<PosixFile*>(file);
  // A negative position is refused here instead of being passed to lseek.
  if (pos < 0) return fileErrIO;
  return ::lseek(f->fd, (off_t)pos, SEEK_SET) < 0 ? fileErrIO : 0;
}

ASErrorCode PxGetPos(ASMDFile file, ASFilePos64* pos) {
  PosixFile* f = static_cast<PosixFile*>(file);
  off_t r = ::lseek(f->fd, 0, SEEK_CUR);
  if (r < 0) return fileErrIO;
  *pos = r;
  return 0;
}

ASErrorCode PxSetEof(ASMDFile file, ASFilePos64 pos) {
  PosixFile* f = static_cast<PosixFile*>(file);
  if (pos < 0) return fileErrIO;
  return ::ftruncate(f->fd, (off_t)pos) == 0 ? 0 : FromErrno(errno, fileErrIO);
}

ASErrorCode PxGetEof(ASMDFile file, ASFilePos64* pos) {
  PosixFile* f = static_cast<PosixFile*>(file);
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return fileErrIO;
  *pos = st.st_size;
  return 0;
}

bool TotalBytes(ASSize_t itemSize, ASSize_t count, ASSize_t* total) {
  // An item size and count whose product overflows ASSize_t are refused with genErrBadParm, and
  // nothing is read or written.
  return !__builtin_mul_overflow(itemSize, count, total);
}

ASSize_t PxRead(void* buffer, ASSize_t itemSize, ASSize_t count, ASMDFile file, ASErrorCode* error) {
  PosixFile* f = static_cast<PosixFile*>(file);
  ASSize_t total;
  if (!TotalBytes(itemSize, count, &total)) {
    if (error) *error = genErrBadParm;
    return 0;
  }
  ASSize_t done = 0;
  // Loops because read may return fewer bytes than asked. EINTR retries, 0 bytes means end of
  // file, and an error stops the loop and keeps what was read so far.
  while (done < total) {
    ssize_t r = ::read(f->fd, (char*)buffer + done, total - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (error) *error = fileErrRead;
      break;
    }
    if (r == 0) break;
    done += (ASSize_t)r;
  }
  // Only whole items count: 10 bytes read with an item size of 4 return 2. An item size of zero
  // returns 0.
  return itemSize ? done / itemSize : 0;
}

ASSize_t PxWrite(const void* buffer, ASSize_t itemSize, ASSize_t count, ASMDFile file, ASErrorCode* error) {
  PosixFile* f = static_cast<PosixFile*>(file);
  ASSize_t total;
  if (!TotalBytes(itemSize, count, &total)) {
    if (error) *error = genErrBadParm;
    return 0;
  }
  ASSize_t done = 0;
  while (done < total) {
    ssize_t r = ::write(f->fd, (const char*)buffer + done, total - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Errors pass through FromErrno, so a full disk or quota reports fileErrDiskFull rather than
      // a plain write error.
      if (error) *error = FromErrno(errno, fileErrWrite);
      break;
    }
    done += (ASSize_t)r;
  }
  return itemSize ? done / itemSize : 0;
}

ASErrorCode PxRemove(ASPathName path) {
  PosixPath* p = AsPosix(path);
  if (!p) return fileErrBadPath;
  return ::unlink(p->path.c_str()) == 0 ? 0 : FromErrno(errno, fileErrIO);
}

ASErrorCode PxRename(ASMDFile*, ASPathName oldPath, ASPathName newPath) {
  PosixPath* a = AsPosix(oldPath);
  PosixPath* b = AsPosix(newPath);
  if (!a || !b) return fileErrBadPath;
  return ::rename(a->path.c_str(), b->path.c_str()) == 0 ? 0 : FromErrno(errno, fileErrIO);
}

ASBool PxIsSameFile(ASMDFile file, ASPathName path, ASPathName) {
  PosixFile* f = static_cast<PosixFile*>(file);
  PosixPath* p = AsPosix(path);
  if (!f || !p) return 0;
  struct stat a, b;
  if (::fstat(f->fd, &a) != 0 || ::stat(p->path.c_str(), &b) != 0) return 0;
  // Device and inode are compared, so two spellings of one path, or two hard links, count as the
  // same file. A failed stat counts as different.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ASErrorCode PxGetName(ASPathName path, char* name, ASInt32 maxLength) {
  PosixPath* p = AsPosix(path);
  if (!p || !name || maxLength <= 0) return fileErrBadPath;
  size_t slash = p->path.rfind('/');
  // Takes the last component after the final slash. A path ending in "/" gives an empty name, and
  // snprintf cuts a long name to maxLength - 1 bytes.
  std::string base = slash == std::string::npos ? p->path : p->path.substr(slash + 1);
  std::snprintf(name, (size_t)maxLength, "%s", base.c_str());
  return 0;
}

// ---- temporary files ------------------------------------------------------
//
// A temporary file is named "kvtmp-<pid>-XXXXXX" and locked by the process
// that made it for as long as its path name lives; the lock is not handed to
// programs the process starts. A file left behind by a process that was
// killed is removed whenever a temporary file is next made in its folder (by
// any process, however often it swept the folder before): its process has
// ended (a process its parent has not yet reaped has ended too) and nobody
// holds its lock.

constexpr char kTempPrefix[] = "kvtmp-";
// Written by PxGetTempPathName, which can return only a path through the table.
// ASFileSysAcquireTempPathName reads it to say why no name was made.
ASErrorCode gTempPathError = 0;  // why the last temporary name could not be made

// The error of a failed creation in a folder: a missing folder is named as such.
ASErrorCode FolderError(int e) {
  return e == ENOENT || e == ENOTDIR ? fileErrFolderNotFound : FromErrno(e, fileErrOpenFailed);
}

// Whether the process has ended: gone, or a zombie its parent has not reaped.
bool ProcessEnded(pid_t pid) {
  // kill with signal 0 only probes the process. ESRCH means it is gone, EPERM means it still
  // exists, and only on success is /proc read to see whether it is a zombie.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%ld/stat", (long)pid);
  FILE* f = std::fopen(name, "re");
  if (!f) return false;  // no way to tell: it runs
  char line[512];
  const size_t got = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[got] = 0;
  // "pid (command) state ...": the command may hold anything, even ")".
  const char* close = std::strrchr(line, ')');
  // Worked: "42 (a) b) Z 1" has its last ")" just before " Z", so the process counts as a zombie
  // even though its command holds ")".
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

void RemoveAbandonedTemporaries(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  const size_t prefix = sizeof kTempPrefix - 1;
  while (dirent* entry = ::readdir(d)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kTempPrefix, prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name + prefix, &end, 10);
    // Names whose pid part does not parse, and this process's own files, are skipped.
    if (end == name + prefix || *end != '-' || pid <= 0 || pid == (long)::getpid()) continue;
    if (!ProcessEnded((pid_t)pid)) continue;
    // O_NOFOLLOW keeps a link placed under such a name from being followed, and O_NONBLOCK keeps a
    // FIFO from stalling the sweep.
    int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The owner holds LOCK_EX for as long as its path lives, so taking the lock without waiting
    // shows that no holder is left. Device and inode are compared again after locking, so a file
    // that took the name meanwhile is not removed. The lock is released when fd is closed after
    // the unlink.
    struct stat held, named;
    // Unlocked (no process of another machine writes it), and still the file of that name.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(dfd, name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

ASPathName PxGetTempPathName(ASPathName sibling) {
  std::string dir;
  if (PosixPath* s = AsPosix(sibling)) {
    // The sibling's folder keeps the temporary on the same file system as the file it will
    // replace, since a rename cannot cross file systems.
    dir = Dirname(s->path);
  } else {
    const char* t = std::getenv("TMPDIR");
    dir = (t && *t) ? t : "/tmp";
  }
  // The sweep runs on every creation, so whoever next makes a temporary in the folder removes the
  // leftovers of killed processes.
  RemoveAbandonedTemporaries(dir);
  // Worked: pid 812 in /tmp gives "/tmp/kvtmp-812-XXXXXX". mkostemp rewrites the six X's in place,
  // which is why a writable buffer is built from the string.
  std::string templ = dir + "/" + kTempPrefix + std::to_string((long)::getpid()) + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);  // reserves the name: no other caller gets it
  if (fd < 0) {
    // A missing folder is reported as fileErrFolderNotFound; other failures go through FromErrno.
    gTempPathError = FolderError(errno);
    return nullptr;
  }
  // Cleared on success, so an earlier failure is not reported for this name.
  gTempPathError = 0;
  ::flock(fd, LOCK_EX);
  // mkstemp makes the file private; a new document saved through it is
  // renamed into place and should carry the permissions a new file gets.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  PosixPath* p = new PosixPath{kPosixPathMagic, buf.data()};
  // The descriptor keeps the flock until PxDisposePathName closes it. The file itself is not
  // removed at that point.
  p->lockFd = fd;
  return reinterpret_cast<ASPathName>(p);
}

ASPathName PxCopyPathName(ASPathName path) {
  PosixPath* p = AsPosix(path);
  return p ? MakePath(p->path) : nullptr;
}

char* PxDIPathFromPath(ASPathName path, ASPathName) {
  PosixPath* p = AsPosix(path);
  if (!p) return nullptr;
  // The copy is allocated with ASmalloc and belongs to the caller. A failed allocation returns
  // null.
  char* out = (char*)ASmalloc(p->path.size() + 1);
  if (out) std::memcpy(out, p->path.c_str(), p->path.size() + 1);
  return out;
}

ASPathName PxPathFromDIPath(const char* diPath, ASPathName relativeTo) {
  if (!diPath || !*diPath) return nullptr;
  std::string base;
  // A relative path is resolved against the folder of relativeTo, or against the current directory
  // without one: "b.pdf" relative to "/tmp/a.pdf" becomes "/tmp/b.pdf".
  if (PosixPath* r = AsPosix(relativeTo)) base = Dirname(r->path);
  return MakePath(Absolute(diPath, base));
}

void PxDisposePathName(ASPathName path) {
  PosixPath* p = AsPosix(path);
  // Closing the lock descriptor releases the flock. After that, another process's sweep may remove
  // the file once this process has ended.
  if (p && p->lockFd >= 0) ::close(p->lockFd);
  delete p;
}

ASAtom PxGetFileSysName() { return ASAtomFromString("KVPosixFileSys"); }

ASUns32 PxGetStorageFreeSpace(ASPathName path) {
  PosixPath* p = AsPosix(path);
  struct statvfs st;
  if (!p || ::statvfs(Dirname(p->path).c_str(), &st) != 0) return 0;
  // f_bavail counts the blocks free to ordinary users. The byte count is clamped to 0xFFFFFFFF to
  // fit the 32-bit result, and any failure reports 0.
  unsigned long long bytes = (unsigned long long)st.f_bavail * st.f_frsize;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ASUns32)bytes;
}

// Makes the folder's entries durable: after a rename, the folder holding the
// path; a file system that cannot sync folders is not an error.
ASErrorCode PxFlushVolume(ASPathName path) {
  PosixPath* p = AsPosix(path);
  if (!p) return fileErrBadPath;
  int fd = ::open(Dirname(p->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderError(errno);
  int r = ::fsync(fd);
  int e = errno;
  ::close(fd);
  return r == 0 || e == EINVAL || e == EROFS ? 0 : FromErrno(e, fileErrIO);
}

ASPathName PxCreatePathName(ASAtom type, const void* spec, const void*) {
  if (!spec) return nullptr;
  // Only the two path types named here are built. Any other type, a null spec or an empty string
  // returns null, and relative text is made absolute against the current directory.
  if (type != ASAtomFromString("POSIXPath") && type != ASAtomFromString("Cstring")) return nullptr;
  const char* text = static_cast<const char*>(spec);
  if (!*text) return nullptr;
  return MakePath(Absolute(text, std::string()));
}

ASFileSysRec MakeDefaultFileSys() {
  // Value-initialized so every member not set stays null, which the exported wrappers test before
  // calling.
  ASFileSysRec r{};
  r.size = sizeof(ASFileSysRec);
  r.open = PxOpen;
  r.close = PxClose;
  r.flush = PxFlush;
  r.setpos = PxSetPos;
  r.getpos = PxGetPos;
  r.seteof = PxSetEof;
  r.geteof = PxGetEof;
  r.read = PxRead;
  r.write = PxWrite;
  r.remove = PxRemove;
  r.rename = PxRename;
  r.isSameFile = PxIsSameFile;
  r.getName = PxGetName;
  r.getTempPathName = PxGetTempPathName;
  r.copyPathName = PxCopyPathName;
  r.diPathFromPath = PxDIPathFromPath;
  r.pathFromDIPath = PxPathFromDIPath;
  r.disposePathName = PxDisposePathName;
  r.getFileSysName = PxGetFileSysName;
  r.getStorageFreeSpace = PxGetStorageFreeSpace;
  r.flushVolume = PxFlushVolume;
  r.createPathName = PxCreatePathName;
  return r;
}

ASFileSys DefaultFileSys() {
  // The default is recognized everywhere by comparing against this one address.
  static ASFileSysRec rec = MakeDefaultFileSys();
  return &rec;
}

// ---- registry and open files --------------------------------------------

std::vector<ASFileSys>& Registered() {
  // Starts with the default file system and is never freed.
  static std::vector<ASFileSys>* v = new std::vector<ASFileSys>{DefaultFileSys()};
  return *v;
}

std::unordered_set<ASFile>& OpenFiles() {
  static std::unordered_set<ASFile>* s = new std::unordered_set<ASFile>;
  return *s;
}

ASFile Checked(ASFile file) {
  // Raises genErrBadParm for null or for a handle no longer in the open set, so a call after
  // ASFileClose is refused before the record is touched.
  if (!file || !OpenFiles().count(file)) ASRaise(genErrBadParm);
  return file;
}

}  // namespace

ASBool ASFileRegisterFileSys(ExtensionID, ASFileSys fileSys) {
  if (!fileSys) return 0;
  auto& v = Registered();
  for (ASFileSys f : v)
    if (f == fileSys) return 1;
  v.push_back(fileSys);
  return 1;
}

ASBool ASFileUnregisterFileSys(ExtensionID, ASFileSys fileSys) {
  auto& v = Registered();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == fileSys && fileSys != DefaultFileSys()) {
      v.erase(it);
      return 1;
    }
  return 0;
}

ASFileSys ASGetDefaultFileSys() { return DefaultFileSys(); }

ASFileSys ASFileSysGetFileSysByName(ASAtom name) {
  // The first registered match wins; tables without a name function are skipped.
  for (ASFileSys f : Registered())
    if (f->getFileSysName && f->getFileSysName() == name) return f;
  return nullptr;
}

ASPathName ASFileSysCreatePathName(ASFileSys fs, ASAtom type, const void* spec, const void* mustBeZero) {
  if (!fs) fs = DefaultFileSys();
  if (!fs->createPathName) return nullptr;
  return fs->createPathName(type, spec, mustBeZero);
}

ASPathName ASFileSysPathFromDIPath(ASFileSys fs, const char* diPath, ASPathName relativeTo) {
  if (!fs) fs = DefaultFileSys();
  if (!fs->pathFromDIPath) return nullptr;
  return fs->pathFromDIPath(diPath, relativeTo);
}

char* ASFileSysDIPathFromPath(ASFileSys fs, ASPathName path, ASPathName relativeTo) {
  if (!fs) fs = DefaultFileSys();
  if (!fs->diPathFromPath || !path) return nullptr;
  return fs->diPathFromPath(path, relativeTo);
}

ASPathName ASFileSysCopyPath(ASFileSys fs, ASPathName path) {
  if (!fs) fs = DefaultFileSys();
  if (!fs->copyPathName || !path) return nullptr;
  return fs->copyPathName(path);
}

void ASFileSysReleasePath(ASFileSys fs, ASPathName path) {
  if (!path) return;
  if (!fs) fs = DefaultFileSys();
  if (fs->disposePathName) fs->disposePathName(path);
}

ASPathName ASFileSysGetTempPathName(ASFileSys fs, ASPathName sibling) {
  if (!fs) fs = DefaultFileSys();
  if (!fs->getTempPathName) return nullptr;
  return fs->getTempPathName(sibling);
}

ASErrorCode ASFileSysAcquireTempPathName(ASFileSys fs, ASPathName sibling, ASPathName* temp) {
  if (!temp) return genErrBadParm;
  *temp = nullptr;
  if (!fs) fs = DefaultFileSys();
  if (!fs->getTempPathName) return fileErrUnsupported;
  // Cleared first so that a reason left by an earlier call is not given for this one. Other file
  // systems give no reason, and their failure reads as fileErrOpenFailed.
  if (fs == DefaultFileSys()) gTempPathError = 0;
  *temp = fs->getTempPathName(sibling);
  if (*temp) return 0;
  return fs == DefaultFileSys() && gTempPathError ? gTempPathError : fileErrOpenFailed;
}

ASErrorCode ASFileSysAcquireLinkTarget(ASFileSys fs, ASPathName path, ASPathName* target) {
  if (!target) return genErrBadParm;
  *target = nullptr;
  if (!fs) fs = DefaultFileSys();
  // Links on other file systems are not followed, and the caller gets a plain copy of the path.
  PosixPath* p = fs == DefaultFileSys() ? AsPosix(path) : nullptr;
  if (!p) {
    *target = ASFileSysCopyPath(fs, path);
    return *target ? 0 : genErrBadParm;
  }
  std::string at = p->path;
  // Walks the chain one link per pass: "/d/a" linking to "b" moves on to "/d/b", while an absolute
  // link text replaces the path.
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      // A link to nothing: writing through it would make a file elsewhere,
      // which the person did not name.
      if (hops > 0 && errno == ENOENT) return fileErrDanglingLink;
      // On the first pass a missing path is simply a file still to be made, and that path becomes
      // the target.
      break;  // nothing yet
    }
    if (!S_ISLNK(st.st_mode)) {
      // Only a regular file is replaced: never a FIFO, a device or a folder.
      if (ASErrorCode e = ASFileKindError(st.st_mode)) return e;
      break;
    }
    if (hops == 40) return fileErrBadPath;  // a loop of links names no file
    struct stat folder;
    // In a sticky folder that anyone may write, a link owned by neither this user nor the folder's
    // owner is refused instead of followed.
    if (::stat(Dirname(at).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
        st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
      return fileErrForeignLink;
    // lstat's size is the length of the link text, and PATH_MAX is used where it reports 0. A
    // result that fills the buffer means the link changed meanwhile, and the path is refused.
    std::vector<char> link((size_t)(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0 || (size_t)n >= link.size()) return fileErrBadPath;
    std::string next(link.data(), (size_t)n);
    at = !next.empty() && next[0] == '/' ? next : Dirname(at) + "/" + next;
  }
  *target = MakePath(at);
  return 0;
}

ASErrorCode ASFileSysReplaceFile(ASFileSys fs, ASPathName temp, ASPathName target) {
  if (!fs) fs = DefaultFileSys();
  PosixPath* t = fs == DefaultFileSys() ? AsPosix(temp) : nullptr;
  PosixPath* d = fs == DefaultFileSys() ? AsPosix(target) : nullptr;
  struct stat old;
  // When the target exists, the temporary takes its owner, group and mode before the rename. With
  // no old file, the temporary keeps the mode it was given when it was made.
  if (t && d && ::stat(d->path.c_str(), &old) == 0) {
    // The new file takes the owner and permissions of the one it replaces; an
    // owner this process may not give is left as it is.
    if (::chown(t->path.c_str(), old.st_uid, old.st_gid) != 0) {
      // When the full chown fails, only the group is tried; if that fails too, the file keeps this
      // process's owner.
      if (::chown(t->path.c_str(), (uid_t)-1, old.st_gid) != 0) {
        // keeps this process's owner and group
      }
    }
    // A failed chmod stops before the rename, so the target is left as it was.
    if (::chmod(t->path.c_str(), old.st_mode & 07777) != 0) return FromErrno(errno, fileErrPermission);
  }
  if (ASErrorCode e = ASFileSysRenameFile(fs, temp, target)) return e;
  // The fault hook runs after the rename, so a test sees the file already replaced when the folder
  // sync fails.
  if (ASErrorCode e = ASFaultTake("ASFileSysFlushVolume")) return e;
  return fs->flushVolume ? fs->flushVolume(target) : 0;
}

ASErrorCode ASFileSysGetNameFromPath(ASFileSys fs, ASPathName path, char* name, ASInt32 maxLength) {
  if (!fs) fs = DefaultFileSys();
  if (!fs->getName) return fileErrUnsupported;
  return fs->getName(path, name, maxLength);
}

ASErrorCode ASFileSysRemoveFile(ASFileSys fs, ASPathName path) {
  if (!fs) fs = DefaultFileSys();
  // The fault hooks in these wrappers fire before the file system is reached, so an injected
  // failure leaves the disk untouched.
  if (ASErrorCode e = ASFaultTake("ASFileSysRemoveFile")) return e;
  if (!fs->remove) return fileErrUnsupported;
  return fs->remove(path);
}

ASErrorCode ASFileSysRenameFile(ASFileSys fs, ASPathName oldPath, ASPathName newPath) {
  if (!fs) fs = DefaultFileSys();
  if (ASErrorCode e = ASFaultTake("ASFileSysRenameFile")) return e;
  if (!fs->rename) return fileErrUnsupported;
  // The rename entry is given no open file.
  return fs->rename(nullptr, oldPath, newPath);
}

ASUns32 ASFileSysGetStorageFreeSpace(ASFileSys fs, ASPathName path) {
  if (!fs) fs = DefaultFileSys();
  return fs->getStorageFreeSpace ? fs->getStorageFreeSpace(path) : 0;
}

ASErrorCode ASFileSysOpenFile(ASFileSys fs, ASPathName path, ASUns16 mode, ASFile* file) {
  // Cleared first, so the caller sees null after every failure.
  if (file) *file = nullptr;
  if (!fs) fs = DefaultFileSys();
  if (!file || !path) return genErrBadParm;
  if (ASErrorCode e = ASFaultTake("ASFileSysOpenFile")) return e;
  if (!fs->open) return fileErrUnsupported;
  ASMDFile md = nullptr;
  ASErrorCode e = fs->open(path, mode, &md);
  if (e) return e;
  if (!md) return fileErrOpenFailed;
  // The record keeps its own copy of the path. A file system without copyPathName leaves it null.
  ASFile f = new _t_ASFileRec{fs, md, fs->copyPathName ? fs->copyPathName(path) : nullptr, mode};
  OpenFiles().insert(f);
  *file = f;
  return 0;
}

ASErrorCode ASFileClose(ASFile file) {
  if (!file || !OpenFiles().count(file)) return genErrBadParm;
  // The file is removed from the open set before it is closed, so a second close of the same
  // handle returns genErrBadParm. An injected fault still closes the file and only changes the
  // code returned.
  OpenFiles().erase(file);
  ASErrorCode injected = ASFaultTake("ASFileClose");
  ASErrorCode e = file->fileSys->close ? file->fileSys->close(file->md) : 0;
  ASFileSysReleasePath(file->fileSys, file->path);
  delete file;
  return injected ? injected : e;
}

ASSize_t ASFileRead(ASFile file, void* buffer, ASSize_t count) {
  Checked(file);
  ASFaultCheck("ASFileRead");
  if (!file->fileSys->read) ASRaise(fileErrUnsupported);
  ASErrorCode e = 0;
  // Reads bytes (item size 1), so the count returned is a byte count. A short count at end of file
  // is not an error. A read error raises, and the count of bytes taken before it is not returned.
  ASSize_t n = file->fileSys->read(buffer, 1, count, file->md, &e);
  if (e) ASRaise(e);
  return n;
}

ASSize_t ASFileWrite(ASFile file, const void* buffer, ASSize_t count) {
  Checked(file);
  ASFaultCheck("ASFileWrite");
  if (!file->fileSys->write) ASRaise(fileErrUnsupported);
  ASErrorCode e = 0;
  // Writes bytes as well. An error raises even when part of the buffer was already written.
  ASSize_t n = file->fileSys->write(buffer, 1, count, file->md, &e);
  if (e) ASRaise(e);
  return n;
}

void ASFileSetPos64(ASFile file, ASFilePos64 pos) {
  Checked(file);
  if (!file->fileSys->setpos) ASRaise(fileErrUnsupported);
  if (ASErrorCode e = file->fileSys->setpos(file->md, pos)) ASRaise(e);
}

ASFilePos64 ASFileGetPos64(ASFile file) {
  Checked(file);
  if (!file->fileSys->getpos) ASRaise(fileErrUnsupported);
  ASFilePos64 pos = 0;
  if (ASErrorCode e = file->fileSys->getpos(file->md, &pos)) ASRaise(e);
  return pos;
}

void ASFileSetEOF64(ASFile file, ASFilePos64 pos) {
  Checked(file);
  ASFaultCheck("ASFileSetEOF");
  if (!file->fileSys->seteof) ASRaise(fileErrUnsupported);
  if (ASErrorCode e = file->fileSys->seteof(file->md, pos)) ASRaise(e);
}

ASFilePos64 ASFileGetEOF64(ASFile file) {
  Checked(file);
  if (!file->fileSys->geteof) ASRaise(fileErrUnsupported);
  ASFilePos64 pos = 0;
  if (ASErrorCode e = file->fileSys->geteof(file->md, &pos)) ASRaise(e);
  return pos;
}

ASErrorCode ASFileFlush(ASFile file) {
  if (!file || !OpenFiles().count(file)) return genErrBadParm;
  if (ASErrorCode e = ASFaultTake("ASFileFlush")) return e;
  return file->fileSys->flush ? file->fileSys->flush(file->md) : 0;
}

ASFileSys ASFileGetFileSys(ASFile file) { return Checked(file)->fileSys; }

ASUns16 ASFileGetOpenMode(ASFile file) { return Checked(file)->mode; }

ASPathName ASFileAcquirePathName(ASFile file) {
  Checked(file);
  return ASFileSysCopyPath(file->fileSys, file->path);
}

ASMDFile ASFileGetMDFile(ASFile file) { return Checked(file)->md; }

// Lets tests prove that every opened file was closed.
ASInt32 ASFileOpenCount() { return (ASInt32)OpenFiles().size(); }

const char* ASFileSysPOSIXPath(ASFileSys fs, ASPathName path) {
  // Only paths of the default file system have POSIX text. The pointer is valid only as long as
  // the path name lives.
  if (fs && fs != DefaultFileSys()) return nullptr;
  PosixPath* p = AsPosix(path);
  return p ? p->path.c_str() : nullptr;
}

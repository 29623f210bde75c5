#include "viewer/ViewerRunFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Each path is written whole before its flag is set, and never changed
// while set: a handler that sees the flag reads a complete path.
struct SRunPath {
  char path[4096];
  std::atomic<bool> set{false};
};

SRunPath gRunPaths[kViewerRunFileKinds];
std::atomic<bool> gHandlersInstalled{false};

// Every signal whose default action ends the process, short of SIGKILL and
// SIGSTOP (which no handler sees), SIGINT and SIGTERM (the viewer asks or
// keeps the work first) and SIGPIPE (ignored: a closed output is no reason to
// end); the real-time signals are added at run time. What was there before
// each, by signal number.
constexpr int kEnding[] = {SIGHUP,  SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,   SIGUSR1,
                           SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
struct sigaction gBefore[NSIG];

// A fault the kernel raises on an instruction; sent by another process
// (kill, sigqueue, tgkill) it is only a signal.
bool IsFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGTRAP ||
         signal == SIGSYS;
}

// A folder's entries removed, and folders in it to maxDepth, through the
// open folder fd: openat, getdents64 and unlinkat only. Links are removed,
// never followed.
void EmptyFolderAt(int fd, int maxDepth) {
  alignas(8) char buffer[4096];
  // Removing entries while reading may hide some from the reading: read
  // again from the start until nothing but . and .. is left.
  for (int pass = 0; pass < 64; ++pass) {
    if (lseek(fd, 0, SEEK_SET) != 0) return;
    bool removedAny = false, seenAny = false;
    for (;;) {
      const ssize_t n = getdents64(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        seenAny = true;
        if (e->d_type != DT_DIR && unlinkat(fd, name, 0) == 0) {
          removedAny = true;
          continue;
        }
        if (maxDepth <= 0) continue;
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        EmptyFolderAt(sub, maxDepth - 1);
        close(sub);
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removedAny = true;
      }
    }
    if (!seenAny || !removedAny) return;
  }
}

void OnEndingSignal(int signal, siginfo_t* info, void*) {
  ViewerRemoveRunFiles();
  // What was there before (the default: the process ends as the signal
  // says) takes it: a fault the kernel raised happens again on return; any
  // other signal, a fault sent by another process among them, is raised
  // again (blocked until this handler returns).
  if (signal > 0 && signal < NSIG) sigaction(signal, &gBefore[signal], nullptr);
  if (!IsFault(signal) || !info || info->si_code <= 0) raise(signal);
}

void Install(int signal, const struct sigaction& sa) {
  if (signal <= 0 || signal >= NSIG) return;
  struct sigaction before {};
  if (sigaction(signal, nullptr, &before) != 0) return;
  // A signal ignored when kvhost started (nohup) stays ignored.
  if (before.sa_handler == SIG_IGN) return;
  gBefore[signal] = before;
  sigaction(signal, &sa, nullptr);
}

void AtExit() { ViewerRemoveRunFiles(); }

}  // namespace

void ViewerRemoveTree(const char* path) {
  if (!path || !*path) return;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    EmptyFolderAt(fd, 16);
    close(fd);
  }
  if (rmdir(path) != 0 && errno == ENOTDIR) unlink(path);
}

bool ViewerSetRunFile(EViewerRunFile kind, const std::string& path) {
  SRunPath& p = gRunPaths[kind];
  p.set = false;
  if (path.size() >= sizeof p.path) return false;
  std::memcpy(p.path, path.c_str(), path.size() + 1);
  p.set = !path.empty();
  return true;
}

void ViewerRemoveRunFiles() {
  // The file first, then the folder it may be in.
  if (gRunPaths[kViewerOpenFile].set.exchange(false)) unlink(gRunPaths[kViewerOpenFile].path);
  if (gRunPaths[kViewerOpenFolder].set.exchange(false)) rmdir(gRunPaths[kViewerOpenFolder].path);
  if (gRunPaths[kViewerUploadFolder].set.exchange(false)) ViewerRemoveTree(gRunPaths[kViewerUploadFolder].path);
}

void ViewerRemoveRunFilesAtEveryEnd() {
  if (gHandlersInstalled.exchange(true)) return;
  std::atexit(AtExit);
  struct sigaction sa {};
  sa.sa_sigaction = OnEndingSignal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int signal : kEnding) Install(signal, sa);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Install(signal, sa);
}

/*
 * Folder choosing for tests and for the viewer: an answer comes first from a FIFO queue, then from
 * an installed presenter, and otherwise from the standing answer. A null entry means cancel. The
 * prompt and starting folder of the latest call are kept for inspection.
 */
#include "platform/PfChooseFolder.h"

#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/PfInternal.h"

namespace {

struct Chooser {
  std::deque<std::optional<std::string>> queue;
  std::optional<std::string> standing;
  std::string lastPrompt;
  std::string lastStart;
};

// Apart from the scripted answers: a reset between tests leaves the viewer's
// presenter where it was set.
PfChooseFolderPresenterProc gPresenter = nullptr;
void* gPresenterClient = nullptr;

// Allocated once and never destroyed.
Chooser& State() {
  static Chooser* c = new Chooser;
  return *c;
}

}  // namespace

// Replaces the scripted state but leaves the presenter installed.
void PfChooseFolderReset() { State() = Chooser(); }

bool PfChooseFolder(const char* prompt, const char* start, char* out, int32_t size) {
  Chooser& c = State();
  c.lastPrompt = prompt ? prompt : "";
  c.lastStart = start ? start : "";
  // The standing answer applies only when the queue is empty and no presenter is set.
  std::optional<std::string> answer = c.standing;
  if (!c.queue.empty()) {
    answer = c.queue.front();
    c.queue.pop_front();
  } else if (gPresenter) {
    std::string chosen;
    // A presenter that returns false, or chooses an empty path, cancels.
    answer.reset();
    if (gPresenter(c.lastPrompt.c_str(), c.lastStart.c_str(), &chosen, gPresenterClient) && !chosen.empty())
      answer = chosen;
  }
  if (out && size > 0) out[0] = 0;
  // The answer must fit together with its terminator: with size 5, at most 4 bytes fit. On
  // failure, out has already been cleared.
  if (!answer || !out || size < 1 || answer->size() + 1 > (size_t)size) return false;
  std::memcpy(out, answer->c_str(), answer->size() + 1);
  return true;
}

void PfChooseFolderQueueAnswer(const char* path) {
  State().queue.push_back(path ? std::optional<std::string>(path) : std::nullopt);
}

void PfChooseFolderSetStandingAnswer(const char* path) {
  State().standing = path ? std::optional<std::string>(path) : std::nullopt;
}

void PfChooseFolderClearAnswers() {
  State().queue.clear();
  State().standing.reset();
}

const char* PfChooseFolderLastPrompt() { return State().lastPrompt.c_str(); }
const char* PfChooseFolderLastStart() { return State().lastStart.c_str(); }

void PfChooseFolderSetPresenter(PfChooseFolderPresenterProc proc, void* client) {
  gPresenter = proc;
  // The client pointer is dropped along with a null presenter.
  gPresenterClient = proc ? client : nullptr;
}

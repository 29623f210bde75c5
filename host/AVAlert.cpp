/*
 * Answers every alert through one process-wide responder. Each call builds an AVAlertRecord and
 * takes its answer from the queue of scripted answers, a presenter or the default answer, clamped
 * to the alert's buttons. The alert is then recorded, skipped (a quiet run's notes) or printed on
 * standard error after the status line is cleared. The recording flag, the queue and the presenter
 * are set by the calls at the end and read by every alert.
 */
#include "host/AVAlert.h"

#include <cstdio>
#include <deque>

#include "host/ASExcept.h"
#include "host/AV.h"

namespace {

struct Responder {
  bool recording = false;
  std::vector<AVAlertRecord> recorded;
  std::deque<ASInt32> answers;
  ASInt32 defaultAnswer = 1;
  AVAlertPresenterProc presenter = nullptr;
  void* presenterClient = nullptr;
};

// Made on first use and never deleted, so alerts raised while static objects are being destroyed
// still find it.
Responder& R() {
  static Responder* r = new Responder;
  return *r;
}

const char* KindOfIcon(ASInt32 icon) {
  switch (icon) {
    case AVAlertIconError: return "error";
    case AVAlertIconWarning: return "warning";
    case AVAlertIconQuestion: return "question";
    default: return "note";
  }
}

// Buttons: a null b1 becomes "OK", and b3 counts only after a b2, so b1 "Yes", b2 null, b3 "No"
// gives the single button "Yes".
ASInt32 RespondInner(const char* kind, const char* title, const char* message, const char* b1, const char* b2,
                     const char* b3) {
  Responder& r = R();
  AVAlertRecord rec;
  rec.kind = kind;
  rec.title = title ? title : "";
  rec.message = message ? message : "";
  rec.buttons.emplace_back(b1 ? b1 : "OK");
  if (b2) rec.buttons.emplace_back(b2);
  if (b2 && b3) rec.buttons.emplace_back(b3);
  ASInt32 answer = r.defaultAnswer;
  const bool scripted = !r.answers.empty();
  // A presenter answers only when nothing is recorded or queued. Its answer is clamped like the
  // others, but the alert is neither recorded nor given rec.answer.
  if (!r.recording && !scripted && r.presenter) {
    // A person answers it in a window.
    AVAppEndStatusLine();
    std::fprintf(stderr, "%s%s%s%s: %s\n", kind, title ? " [" : "", title ? title : "", title ? "]" : "",
                 rec.message.c_str());
    answer = r.presenter(&rec, r.presenterClient);
    if (answer < 1) answer = 1;
    if (answer > (ASInt32)rec.buttons.size()) answer = (ASInt32)rec.buttons.size();
    return answer;
  }
  if (!r.answers.empty()) {
    answer = r.answers.front();
    r.answers.pop_front();
  }
  ASInt32 count = (ASInt32)rec.buttons.size();
  // An answer of 0 becomes 1, and an answer of 5 for a two-button alert becomes 2.
  if (answer < 1) answer = 1;
  if (answer > count) answer = count;
  rec.answer = answer;
  if (r.recording) {
    r.recorded.push_back(std::move(rec));
  } else if (AVAppGetProgressQuiet() && rec.kind == "note") {
    // Quiet: a note tells nothing the run needs said.
  } else {
    // The status line would run into the alert: the alert gets a line of its own.
    AVAppEndStatusLine();
    std::fprintf(stderr, "%s%s%s%s: %s", kind, title ? " [" : "", title ? title : "", title ? "]" : "", rec.message.c_str());
    // The chosen button is named only when there was a choice.
    if (count > 1) std::fprintf(stderr, " -> %s", rec.buttons[(size_t)answer - 1].c_str());
    std::fputc('\n', stderr);
  }
  return answer;
}

// No C++ library exception leaves the host.
ASInt32 Respond(const char* kind, const char* title, const char* message, const char* b1, const char* b2,
                const char* b3) {
  try {
    return RespondInner(kind, title, message, b1, b2, b3);
  } catch (const ASException&) {
    throw;
  } catch (...) {
    ASRaise(ASExceptionCodeFromCurrent());
  }
}

}  // namespace

// Follows RespondInner's branches: a recorded alert, or one a presenter would get, reaches
// someone; otherwise a note is printed unless the run is quiet.
ASBool AVAlertNoteShown() {
  const Responder& r = R();
  if (r.recording || (r.answers.empty() && r.presenter)) return 1;
  return AVAppGetProgressQuiet() ? 0 : 1;
}

void AVAlertSetPresenter(AVAlertPresenterProc proc, void* client) {
  R().presenter = proc;
  R().presenterClient = client;
}

ASInt32 AVAlert(ASInt32 iconType, const char* message, const char* button1, const char* button2, const char* button3,
                ASBool) {
  return Respond(KindOfIcon(iconType), nullptr, message, button1, button2, button3);
}

ASInt32 AVAlertWithTitle(const char* title, ASInt32 iconType, const char* message, const char* button1,
                         const char* button2, const char* button3) {
  return Respond(KindOfIcon(iconType), title, message, button1, button2, button3);
}

void AVAlertNote(const char* message) { Respond("note", nullptr, message, "OK", nullptr, nullptr); }

ASBool AVAlertConfirm(const char* message) {
  return Respond("confirm", nullptr, message, "OK", "Cancel", nullptr) == 1 ? 1 : 0;
}

// Queued answers are dropped too, so during a recording every alert takes the default answer until
// new ones are queued.
void AVAlertRecordStart() {
  Responder& r = R();
  r.recording = true;
  r.recorded.clear();
  r.answers.clear();
}

void AVAlertRecordStop() { R().recording = false; }
ASBool AVAlertIsRecording() { return R().recording ? 1 : 0; }
const std::vector<AVAlertRecord>& AVAlertRecorded() { return R().recorded; }
void AVAlertClearRecorded() { R().recorded.clear(); }
void AVAlertQueueAnswer(ASInt32 answer) { R().answers.push_back(answer); }
void AVAlertClearAnswers() { R().answers.clear(); }
void AVAlertSetDefaultAnswer(ASInt32 answer) { R().defaultAnswer = answer; }

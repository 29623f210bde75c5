/*
 * Holds one process-wide event queue and the tick clock, both in a single lazily built EventState
 * that every function here reads through E(). Posting stamps an event with the current tick and
 * appends it; the taking functions scan the queue in FIFO order with a kind mask and fall back to
 * a synthesized update for an invalid window, then to a null event. When nothing matches,
 * PfGetNextEvent and PfInputPending call the installed poll once and PfWaitNextEvent asks the
 * source once. Taking an event refreshes the cached mouse, button and modifier state and sends a
 * taken notice. The clock counts virtual ticks, and once real time is switched on it also adds the
 * elapsed wall time.
 */
#include "platform/PfEvent.h"

#include <chrono>
#include <deque>

#include "platform/PfInternal.h"

namespace {

// Seconds from 1904-01-01 to 2001-01-01: the clock starts at a fixed date so
// that runs are reproducible.
constexpr uint32_t kEpochSeconds = 3061152000u;

// All module state lives here, so PfEventReset can restore the defaults by assigning a fresh
// value, which also zeroes the clock and clears every hook.
struct EventState {
  std::deque<PfEvent> queue;
  uint64_t ticks = 0;
  PfEventSourceProc source = nullptr;
  void* sourceClient = nullptr;
  PfEventDispatchProc dispatcher = nullptr;
  void* dispatcherClient = nullptr;
  PfPoint mouse{0, 0};
  bool button = false;
  uint16_t modifiers = 0;
  bool inSource = false;
  PfEventPollProc poll = nullptr;
  void* pollClient = nullptr;
  // Set while the poll runs, so a poll that itself asks for events cannot call the poll again.
  bool inPoll = false;
  // Time of the last poll made by PfInputPending under the real-time clock; the default value lets
  // the first ask through.
  std::chrono::steady_clock::time_point lastInputPoll{};
  bool realTime = false;
  // Wall time at the last clock switch; ticks holds the count at that moment, and the elapsed time
  // is added on top of it.
  std::chrono::steady_clock::time_point realStart{};
  // Points at a stack copy inside PfDispatchEvents and is valid only while that dispatch runs.
  const PfEvent* current = nullptr;
};

EventState& E() {
  static EventState state;
  return state;
}

// Only mouse-down and mouse-up move the cached pointer and button. Null, update and activate
// events leave the modifiers alone, because an activate's modifiers carry kPfActiveFlag rather
// than key state.
void Took(const PfEvent& ev) {
  EventState& e = E();
  if (ev.what == kPfMouseDown || ev.what == kPfMouseUp) {
    e.mouse = ev.where;
    e.button = ev.what == kPfMouseDown;
  }
  if (ev.what != kPfNullEvent && ev.what != kPfUpdateEvt && ev.what != kPfActivateEvt) e.modifiers = ev.modifiers;
  PfNotify(kPfNoticeEventTaken, nullptr, nullptr, nullptr, &ev);
}

// Queued events win over synthesized updates. A kind of 16 or more can never match any mask, e.g.
// kPfKeyDown (3) matches on bit 0x0008. With remove false the queue and the window flags stay
// unchanged.
bool TakeMatching(uint16_t mask, PfEvent* event, bool remove) {
  EventState& e = E();
  for (auto it = e.queue.begin(); it != e.queue.end(); ++it) {
    if (it->what < 16 && (mask & (1u << it->what))) {
      *event = *it;
      if (remove) {
        e.queue.erase(it);
        Took(*event);
      }
      return true;
    }
  }
  if (mask & kPfUpdateMask) {
    // The first window in PfG().windows order that is visible and invalid gets the update. Such an
    // update skips Took, so the cached state is left as it was.
    for (PfWindowRef w : PfG().windows) {
      if (w->visible && w->invalid) {
        *event = PfEvent{};
        event->what = kPfUpdateEvt;
        event->message = (uintptr_t)w;
        event->when = PfTickCount();
        // Whoever takes the update draws the window.
        if (remove) w->invalid = false;
        return true;
      }
    }
  }
  *event = PfEvent{};
  event->when = PfTickCount();
  event->where = e.mouse;
  event->modifiers = e.modifiers;
  return false;
}

}  // namespace

void PfEventReset() {
  EventState& e = E();
  e = EventState{};
}

void PfPostEvent(const PfEvent& event) {
  PfEvent ev = event;
  // Any when the caller set is overwritten.
  ev.when = PfTickCount();
  E().queue.push_back(ev);
  PfNotify(kPfNoticeEventPosted, nullptr, nullptr, nullptr, &ev);
}

void PfPostMouseDown(PfPoint where, uint16_t modifiers) {
  PfEvent ev{};
  ev.what = kPfMouseDown;
  ev.where = where;
  // The button bit marks a press; PfPostMouseUp does not set it.
  ev.modifiers = modifiers | kPfBtnState;
  PfPostEvent(ev);
}

void PfPostMouseUp(PfPoint where, uint16_t modifiers) {
  PfEvent ev{};
  ev.what = kPfMouseUp;
  ev.where = where;
  ev.modifiers = modifiers;
  PfPostEvent(ev);
}

void PfPostKeyDown(uint32_t character, uint16_t modifiers) {
  PfEvent ev{};
  ev.what = kPfKeyDown;
  ev.message = character & 0x1FFFFFu;
  // Key events have no position of their own, so they take the last pointer position.
  ev.where = E().mouse;
  ev.modifiers = modifiers;
  PfPostEvent(ev);
}

void PfPostActivate(PfWindowRef window, bool active) {
  PfEvent ev{};
  ev.what = kPfActivateEvt;
  ev.message = (uintptr_t)window;
  ev.modifiers = active ? kPfActiveFlag : 0;
  PfPostEvent(ev);
}

void PfPostUpdate(PfWindowRef window) {
  PfEvent ev{};
  ev.what = kPfUpdateEvt;
  ev.message = (uintptr_t)window;
  PfPostEvent(ev);
}

bool PfGetNextEvent(uint16_t mask, PfEvent* event) {
  if (TakeMatching(mask, event, true)) return true;
  EventState& e = E();
  // The poll runs at most once per call, and then the queue is tried again.
  if (!e.poll || e.inPoll) return false;
  e.inPoll = true;
  e.poll(e.pollClient);
  e.inPoll = false;
  return TakeMatching(mask, event, true);
}

void PfSetEventPoll(PfEventPollProc proc, void* client) {
  E().poll = proc;
  E().pollClient = client;
}

bool PfEventAvail(uint16_t mask, PfEvent* event) { return TakeMatching(mask, event, false); }

bool PfInputPending() {
  constexpr uint16_t kInput = kPfMouseDownMask | kPfKeyDownMask | kPfAutoKeyMask;
  PfEvent event;
  if (TakeMatching(kInput, &event, false)) return true;
  EventState& e = E();
  if (!e.poll || e.inPoll) return false;
  if (e.realTime) {
    // The viewer's poll takes a lock and reads the clock: not at every page.
    const auto now = std::chrono::steady_clock::now();
    // Within 2 ms of the last poll the answer is false without polling, even if input is waiting
    // outside.
    if (now - e.lastInputPoll < std::chrono::milliseconds(2)) return false;
    e.lastInputPoll = now;
  }
  e.inPoll = true;
  e.poll(e.pollClient);
  e.inPoll = false;
  return TakeMatching(kInput, &event, false);
}

bool PfWaitNextEvent(uint16_t mask, PfEvent* event, uint32_t sleepTicks) {
  // No poll here; a wait asks the source only.
  if (TakeMatching(mask, event, true)) return true;
  EventState& e = E();
  // A source that posts while another source call is running would recurse
  // through a modal dialog it opened; each level asks it again.
  if (e.source) {
    // If the source reports that it posted nothing, the queue is not scanned a second time.
    if (e.source(e.sourceClient) && TakeMatching(mask, event, true)) return true;
  }
  // When nothing is found, sleepTicks 0 still moves the clock by 1, so a loop of waits always lets
  // time pass; under real time the clock is left to the wall time.
  if (!e.realTime) PfClockAdvance(sleepTicks ? sleepTicks : 1);
  event->when = PfTickCount();
  return false;
}

bool PfTakeMouseUp(PfEvent* event) {
  auto& q = E().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    // A later mouse-up belongs to a different click. Other kinds before the mouse-up are skipped
    // and stay queued.
    if (it->what == kPfMouseDown) return false;
    if (it->what == kPfMouseUp) {
      *event = *it;
      q.erase(it);
      Took(*event);
      return true;
    }
  }
  return false;
}

int32_t PfQueueLength() { return (int32_t)E().queue.size(); }

// Removes queued events only; windows marked invalid still produce updates afterwards.
void PfFlushEvents(uint16_t mask) {
  auto& q = E().queue;
  for (auto it = q.begin(); it != q.end();) {
    if (it->what < 16 && (mask & (1u << it->what)))
      it = q.erase(it);
    else
      ++it;
  }
}

void PfSetEventSource(PfEventSourceProc proc, void* client) {
  E().source = proc;
  E().sourceClient = client;
}

void PfGetEventSource(PfEventSourceProc* proc, void** client) {
  if (proc) *proc = E().source;
  if (client) *client = E().sourceClient;
}

void PfSetEventDispatcher(PfEventDispatchProc proc, void* client) {
  E().dispatcher = proc;
  E().dispatcherClient = client;
}

void PfGetEventDispatcher(PfEventDispatchProc* proc, void** client) {
  if (proc) *proc = E().dispatcher;
  if (client) *client = E().dispatcherClient;
}

int32_t PfDispatchEvents(int32_t max) {
  EventState& e = E();
  int32_t n = 0;
  // The dispatcher is checked again before each event, so a handler may remove it to stop the
  // loop.
  while (e.dispatcher && (max < 0 || n < max)) {
    PfEvent ev;
    // This takes every kind, so the poll and synthesized updates also take part.
    if (!PfGetNextEvent(kPfEveryEvent, &ev)) break;
    const PfEvent* outer = e.current;
    e.current = &ev;
    // Restores the outer current event even if the dispatcher throws, which keeps nested
    // dispatches consistent.
    struct Restore {
      EventState& e;
      const PfEvent* outer;
      ~Restore() { e.current = outer; }
    } restore{e, outer};
    e.dispatcher(&ev, e.dispatcherClient);
    ++n;
  }
  return n;
}

const PfEvent* PfGetCurrentEvent() { return E().current; }

PfPoint PfGetMouse() { return E().mouse; }
bool PfButton() { return E().button; }
uint16_t PfGetCurrentKeyModifiers() { return E().modifiers; }
void PfSetCurrentKeyModifiers(uint16_t modifiers) { E().modifiers = modifiers; }

namespace {
uint64_t Ticks() {
  EventState& e = E();
  if (!e.realTime) return e.ticks;
  const auto passed = std::chrono::steady_clock::now() - e.realStart;
  // Wall milliseconds are converted to sixtieths and truncated: 1500 ms adds 90 ticks, 16 ms adds
  // 0.
  return e.ticks + (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(passed).count() * 60 / 1000;
}
}  // namespace

void PfSetRealTimeClock(bool on) {
  EventState& e = E();
  if (on == e.realTime) return;
  // Folds the elapsed time into ticks before switching, so the count continues without a jump;
  // switching off freezes it at that value.
  e.ticks = Ticks();
  e.realTime = on;
  e.realStart = std::chrono::steady_clock::now();
}
bool PfIsRealTimeClock() { return E().realTime; }

uint32_t PfTickCount() { return (uint32_t)Ticks(); }
// Truncates to whole seconds: 119 ticks add 1.
uint32_t PfSecondsNow() { return kEpochSeconds + (uint32_t)(Ticks() / 60); }
// Under real time this adds on top of the wall time.
void PfClockAdvance(uint32_t ticks) { E().ticks += ticks; }
// Moves the clock only and returns at once.
void PfDelay(uint32_t ticks, uint32_t* finalTicks) {
  PfClockAdvance(ticks);
  if (finalTicks) *finalTicks = PfTickCount();
}
// Both are fixed at 30 ticks, half a second.
uint32_t PfGetDblTime() { return 30; }
uint32_t PfGetCaretTime() { return 30; }

/*
 * Tests the platform event queue and its virtual clock. Posted events are taken by kind mask in
 * posting order, and events of other kinds stay queued. Peeks, mask flushes and the input check
 * take nothing. A poll, an event source and a dispatcher are hooked in by passing a function and a
 * self pointer, and unhooked by passing two nulls. Update events are not queued: one is made for
 * an invalid visible window once no queued event matches. Ticks move only when the test advances
 * the clock or a wait sleeps on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

using kvtest::PfFixture;

namespace {

class EventQueue : public PfFixture {};

TEST_F(EventQueue, TakesInPostingOrderAndLeavesOtherKindsQueued) {
  PfPostKeyDown('a', 0);
  PfPostMouseDown(PfPoint{10, 20}, 0);
  PfPostKeyDown('b', kPfShiftKey);
  PfPostMouseUp(PfPoint{11, 21}, 0);

  PfEvent ev;
  // The mouse mask skips the earlier 'a' key-down and takes the first mouse event, leaving both
  // keys queued in their order.
  ASSERT_TRUE(PfGetNextEvent(kPfMouseDownMask | kPfMouseUpMask, &ev));
  EXPECT_EQ(kPfMouseDown, ev.what);
  EXPECT_EQ(20, ev.where.v);
  ASSERT_TRUE(PfGetNextEvent(kPfKeyDownMask, &ev));
  EXPECT_EQ('a', (int)PfEventChar(ev));
  ASSERT_TRUE(PfGetNextEvent(kPfEveryEvent, &ev));
  EXPECT_EQ('b', (int)PfEventChar(ev));
  // The current modifiers follow the last event taken, here the shift of 'b'.
  EXPECT_EQ(kPfShiftKey, PfGetCurrentKeyModifiers());
  ASSERT_TRUE(PfGetNextEvent(kPfEveryEvent, &ev));
  EXPECT_EQ(kPfMouseUp, ev.what);
  // An empty queue returns false and still fills the event, as a null event.
  EXPECT_FALSE(PfGetNextEvent(kPfEveryEvent, &ev));
  EXPECT_EQ(kPfNullEvent, ev.what);
}

// PfTakeMouseUp takes the first mouse-up before the next mouse-down. It passes over other kinds,
// but never reaches past a later press.
TEST_F(EventQueue, AClickTakesOnlyItsOwnMouseUp) {
  PfPostMouseDown(PfPoint{1, 1}, 0);
  PfPostKeyDown('k', 0);
  PfPostMouseUp(PfPoint{2, 2}, 0);
  PfPostMouseDown(PfPoint{3, 3}, 0);
  PfPostMouseUp(PfPoint{4, 4}, 0);
  PfEvent ev;
  ASSERT_TRUE(PfGetNextEvent(kPfMouseDownMask, &ev));
  ASSERT_TRUE(PfTakeMouseUp(&ev));
  EXPECT_EQ(2, ev.where.h) << "keys in between do not matter";
  EXPECT_FALSE(PfTakeMouseUp(&ev)) << "the next mouse-up belongs to the next click";
  // Left queued: the 'k' key-down, the mouse-down at 3 and the mouse-up at 4.
  EXPECT_EQ(3, PfQueueLength());
}

TEST_F(EventQueue, AvailPeeksWithoutTakingAndFlushRemovesByMask) {
  PfPostKeyDown('x', 0);
  PfPostMouseDown(PfPoint{1, 1}, 0);
  PfEvent ev;
  EXPECT_TRUE(PfEventAvail(kPfMouseDownMask, &ev));
  EXPECT_EQ(2, PfQueueLength());
  // Only the key-down is removed. The mouse-down that the peek saw stays queued.
  PfFlushEvents(kPfKeyDownMask);
  EXPECT_EQ(1, PfQueueLength());
  EXPECT_FALSE(PfEventAvail(kPfKeyDownMask, &ev));
}

// A person's input is a press or a key; what the platform makes itself
// (updates, activation) and the end of a click are not. The poll is asked for
// input not yet queued, and nothing is taken.
TEST_F(EventQueue, InputPendingIsAPressOrAKeyQueuedOrPolled) {
  struct SCase {
    EPfEventKind kind;
    bool input;
  } cases[] = {{kPfMouseDown, true}, {kPfKeyDown, true},    {kPfAutoKey, true},     {kPfMouseUp, false},
               {kPfKeyUp, false},    {kPfUpdateEvt, false}, {kPfActivateEvt, false}};
  // Posts one event of the case's kind on its first call, then clears post so any later call posts
  // nothing.
  struct SPoll {
    int calls = 0;
    EPfEventKind post = kPfNullEvent;
    static void Proc(void* self) {
      auto* p = (SPoll*)self;
      ++p->calls;
      if (p->post != kPfNullEvent) PfPostEvent(PfEvent{p->post, 'k', 0, {1, 1}, 0});
      p->post = kPfNullEvent;
    }
  };
  // With nothing queued and no poll installed there is no input.
  EXPECT_FALSE(PfInputPending());
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.kind);
    PfPostEvent(PfEvent{c.kind, 'k', 0, {1, 1}, 0});
    EXPECT_EQ(c.input, PfInputPending()) << "queued";
    EXPECT_EQ(1, PfQueueLength()) << "nothing is taken";
    PfFlushEvents(kPfEveryEvent);
    // The queue was just flushed, so the poll's event is the only way the check can see input.
    SPoll poll{0, c.kind};
    PfSetEventPoll(&SPoll::Proc, &poll);
    EXPECT_EQ(c.input, PfInputPending()) << "through the poll";
    EXPECT_EQ(1, poll.calls);
    EXPECT_EQ(1, PfQueueLength());
    PfSetEventPoll(nullptr, nullptr);
    PfFlushEvents(kPfEveryEvent);
  }
}

TEST_F(EventQueue, InvalidVisibleWindowMakesOneUpdateWhenTheQueueIsEmpty) {
  PfWindowRef w = PfNewWindow(PfSetRect(50, 50, 250, 150), "W", true, kPfDocumentProc, true, false, 0);
  // The flush removes only queued events; the window's pending update still comes later.
  PfFlushEvents(kPfEveryEvent);
  PfEvent ev;
  PfPostKeyDown('k', 0);
  ASSERT_TRUE(PfGetNextEvent(kPfEveryEvent, &ev));
  EXPECT_EQ(kPfKeyDown, ev.what);  // queued input comes before updates
  ASSERT_TRUE(PfGetNextEvent(kPfEveryEvent, &ev));
  EXPECT_EQ(kPfUpdateEvt, ev.what);
  EXPECT_EQ(w, PfEventWindow(ev));
  // No second update follows, and no other event is queued.
  EXPECT_FALSE(PfGetNextEvent(kPfEveryEvent, &ev));  // taking the update validated the window
  // Invalidating after hiding and then flushing still yields no update, because the window is not
  // visible.
  PfHideWindow(w);
  PfInvalWindowAll(w);
  PfFlushEvents(kPfEveryEvent);
  EXPECT_FALSE(PfGetNextEvent(kPfUpdateMask, &ev));  // hidden windows get none
}

TEST_F(EventQueue, WaitAsksTheSourceThenSleepsOnTheVirtualClock) {
  // On the first call it posts a key and reports true; on every later call it reports false and
  // posts nothing.
  struct Source {
    int calls = 0;
    static bool Proc(void* self) {
      auto* s = (Source*)self;
      if (++s->calls == 1) {
        PfPostKeyDown('s', 0);
        return true;
      }
      return false;
    }
  } source;
  PfSetEventSource(&Source::Proc, &source);
  uint32_t t0 = PfTickCount();
  PfEvent ev;
  // The source's key is returned at once, so the clock does not move.
  ASSERT_TRUE(PfWaitNextEvent(kPfEveryEvent, &ev, 5));
  EXPECT_EQ('s', (int)PfEventChar(ev));
  EXPECT_EQ(t0, PfTickCount());
  // The source posts nothing, so the wait sleeps its full 5 ticks and then fails.
  EXPECT_FALSE(PfWaitNextEvent(kPfEveryEvent, &ev, 5));
  EXPECT_EQ(t0 + 5, PfTickCount());
  // A zero wait still costs one tick: t0 + 5 + 1.
  EXPECT_FALSE(PfWaitNextEvent(kPfEveryEvent, &ev, 0));
  EXPECT_EQ(t0 + 6, PfTickCount()) << "a wait always moves the clock";
  EXPECT_EQ(3, source.calls);
  PfSetEventSource(nullptr, nullptr);
}

TEST_F(EventQueue, DispatcherGetsEveryEventIncludingThosePostedMeanwhile) {
  struct Log {
    std::vector<uint16_t> kinds;
    static void Proc(const PfEvent* e, void* self) {
      auto* l = (Log*)self;
      l->kinds.push_back(e->what);
      // An event posted from inside the dispatcher is dispatched in the same run.
      if (e->what == kPfKeyDown && PfEventChar(*e) == 'a') PfPostKeyDown('b', 0);
    }
  } log;
  EXPECT_EQ(0, PfDispatchEvents(-1)) << "without a dispatcher nothing is taken";
  PfSetEventDispatcher(&Log::Proc, &log);
  PfPostKeyDown('a', 0);
  PfPostMouseDown(PfPoint{0, 0}, 0);
  // A count of -1 dispatches until the queue is empty: 'a', the mouse-down, then the 'b' posted
  // while 'a' was handled.
  EXPECT_EQ(3, PfDispatchEvents(-1));
  EXPECT_EQ((std::vector<uint16_t>{kPfKeyDown, kPfMouseDown, kPfKeyDown}), log.kinds);
  PfPostKeyDown('z', 0);
  PfPostKeyDown('z', 0);
  // A count of 1 dispatches one event, so one of the two 'z' keys stays queued.
  EXPECT_EQ(1, PfDispatchEvents(1));
  EXPECT_EQ(1, PfQueueLength());
}

TEST_F(EventQueue, EventsAreStampedAndTheMouseFollowsThem) {
  PfClockAdvance(100);
  PfPostMouseDown(PfPoint{7, 8}, kPfCmdKey);
  PfClockAdvance(10);
  PfEvent ev;
  ASSERT_TRUE(PfGetNextEvent(kPfEveryEvent, &ev));
  // The stamp is the tick when the event was posted (100), not when it was taken (110).
  EXPECT_EQ(100u, ev.when);
  EXPECT_TRUE(ev.modifiers & kPfBtnState);
  // Taking the press moves the mouse to its point and sets the button as down.
  EXPECT_EQ((PfPoint{7, 8}), PfGetMouse());
  EXPECT_TRUE(PfButton());
}

class Clock : public PfFixture {};

TEST_F(Clock, TicksAndSecondsMoveTogetherOnlyWhenAsked) {
  uint32_t t = PfTickCount(), s = PfSecondsNow();
  EXPECT_EQ(t, PfTickCount());
  // Sixty ticks make a second: 59 ticks leave the seconds unchanged, and the 60th adds one.
  PfClockAdvance(59);
  EXPECT_EQ(s, PfSecondsNow());
  PfClockAdvance(1);
  EXPECT_EQ(s + 1, PfSecondsNow());
  uint32_t final = 0;
  PfDelay(8, &final);
  // PfDelay reports the tick it ends on: t + 59 + 1 + 8.
  EXPECT_EQ(t + 68, final);
  PfClockAdvance(180);
  // 248 ticks since t make 4 whole seconds.
  EXPECT_EQ(s + 4, PfSecondsNow());
  PfResetAll();
  EXPECT_EQ(0u, PfTickCount());
  // The reset puts ticks at 0 and moves the seconds back by t / 60, to the date at tick 0.
  EXPECT_EQ(s - t / 60, PfSecondsNow()) << "every run starts at the same date";
}

TEST_F(Clock, IntervalsOfTheUserInterface) {
  // The double-click interval and the caret interval are both fixed at 30.
  EXPECT_EQ(30u, PfGetDblTime());
  EXPECT_EQ(30u, PfGetCaretTime());
}

}  // namespace

/*
 * Tests windows, screens, system queries and observers. The window tests cover properties keyed by
 * creator and tag, the 22-pixel title bar between structure and content bounds, and the layering
 * of floating and modal windows. They also cover hit testing, UTF-8 titles and drags clamped to
 * the desktop. The desktop and observer tests configure screens, move windows back when the
 * screens shrink, reset system answers and read the per-window record of drawing calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Pf.h"
#include "support/PfTestSupport.h"

using kvtest::PfFixture;

namespace {

class Windows : public PfFixture {};

// Properties store bytes of any size under a creator and a tag. A pointer is stored as
// sizeof(void*) bytes and read back whole, and PfGetWindowPropertyPtr returns null for a property
// of any other size.
TEST_F(Windows, PropertiesKeepAnySizeAndPointersWhole) {
  PfWindowRef w = PfNewWindow(PfSetRect(10, 40, 110, 140), "T", false, kPfDocumentProc, true, false, 0);
  int local = 0;
  void* p = &local;
  const PfFourCC creator = PfMakeFourCC("KRVL"), tag = PfMakeFourCC("Kdlg");
  ASSERT_EQ(kPfNoErr, PfSetWindowPropertyPtr(w, creator, tag, p));
  size_t actual = 0;
  // A zero size with a null buffer asks only for the stored size, which comes back in actual.
  EXPECT_EQ(kPfNoErr, PfGetWindowProperty(w, creator, tag, 0, &actual, nullptr));
  EXPECT_EQ(sizeof(void*), actual);
  EXPECT_EQ(p, PfGetWindowPropertyPtr(w, creator, tag));
  uint32_t four = 0;
  EXPECT_EQ(kPfErrPropertyBufferTooSmall, PfGetWindowProperty(w, creator, tag, sizeof four, &actual, &four));
  // A 4-byte property is no pointer: nobody reads half an address.
  uint32_t small = 7;
  PfSetWindowProperty(w, creator, PfMakeFourCC("four"), sizeof small, &small);
  EXPECT_EQ(nullptr, PfGetWindowPropertyPtr(w, creator, PfMakeFourCC("four")));
  EXPECT_EQ(kPfErrPropertyNotFound, PfRemoveWindowProperty(w, creator, PfMakeFourCC("none")));
  EXPECT_EQ(kPfNoErr, PfRemoveWindowProperty(w, creator, tag));
  EXPECT_EQ(nullptr, PfGetWindowPropertyPtr(w, creator, tag));
  PfSetWRefCon(w, (PfRefCon)p);
  EXPECT_EQ(p, (void*)PfGetWRefCon(w));
}

// The title bar is 22 high, so a content top of 100 gives a structure top of 78. Moving the
// structure to top 22 puts the content at 44 with its width kept, so global (5, 54) becomes local
// (5, 10).
TEST_F(Windows, StructureAddsTheTitleBarAndBoundsFollowEachOther) {
  PfWindowRef w = PfNewWindow(PfSetRect(100, 100, 300, 250), "T", true, kPfNoGrowDocProc, true, true, 0);
  PfRect s, c;
  PfGetWindowBounds(w, kPfWindowStructureRgn, &s);
  EXPECT_EQ(78, s.top);
  EXPECT_EQ(22, PfWindowTitleBarHeight(w));
  PfSetWindowBounds(w, kPfWindowStructureRgn, PfSetRect(0, 22, 200, 172));
  PfGetWindowBounds(w, kPfWindowContentRgn, &c);
  EXPECT_EQ(44, c.top);
  EXPECT_EQ(200, PfRectWidth(c));
  PfWindowRef plain = PfNewWindow(PfSetRect(0, 0, 10, 10), "", true, kPfPlainDialogProc, true, false, 0);
  EXPECT_EQ(0, PfWindowTitleBarHeight(plain));
  EXPECT_EQ((PfPoint{5, 10}), PfGlobalToLocal(w, PfPoint{5, 54}));
}

// Floating windows stay in front of documents: f stays first though b is made after it, and b, the
// frontmost document, is the active one.
TEST_F(Windows, FloatingWindowsStayInFrontAndSelectionActivates) {
  PfWindowRef a = PfNewWindow(PfSetRect(0, 30, 100, 100), "A", true, kPfDocumentProc, true, false, 0);
  PfWindowRef f = PfNewWindow(PfSetRect(0, 30, 100, 100), "F", true, kPfDocumentProc, true, false, 0);
  PfSetWindowClass(f, kPfFloatingWindowClass);
  PfWindowRef b = PfNewWindow(PfSetRect(0, 30, 100, 100), "B", true, kPfDocumentProc, true, false, 0);
  EXPECT_EQ(f, PfFrontWindow());
  EXPECT_EQ(b, PfGetNextWindow(f));
  EXPECT_TRUE(PfIsWindowActive(b));
  EXPECT_FALSE(PfIsWindowActive(a));
  // Selecting a moves it to just behind the floating window and deactivates b. The change posts
  // activate events, which are drained below.
  PfSelectWindow(a);
  EXPECT_EQ(a, PfGetNextWindow(f));
  EXPECT_FALSE(PfIsWindowActive(b));
  // Activation changes travel as activate events for the dialogs.
  PfEvent ev;
  int activates = 0;
  while (PfGetNextEvent(kPfActivateMask, &ev)) ++activates;
  EXPECT_GE(activates, 2);
  PfWindowRef modal = PfNewWindow(PfSetRect(0, 30, 100, 100), "M", true, kPfMovableModalProc, false, false, 0);
  EXPECT_EQ(modal, PfFrontWindow()) << "modal windows stand before floating ones";
  PfWindowRef behind = PfNewWindow(PfSetRect(0, 30, 10, 40), "C", true, kPfDocumentProc, false, false, 0);
  PfWindowRef last = PfFrontWindow();
  while (PfGetNextWindow(last)) last = PfGetNextWindow(last);
  EXPECT_EQ(behind, last);
}

// The content starts at y 100, so the title bar runs from 78 to 100. y 90 falls in it, x 105 near
// its left end hits the close box, and y 5 lies in the 22-pixel menu bar. A point off every window
// gives the desk and no window.
TEST_F(Windows, FindWindowNamesTheParts) {
  PfWindowRef w = PfNewWindow(PfSetRect(100, 100, 300, 200), "T", true, kPfNoGrowDocProc, true, true, 0);
  PfWindowRef at;
  EXPECT_EQ(kPfInMenuBar, PfFindWindow(PfPoint{5, 5}, &at));
  EXPECT_EQ(kPfInContent, PfFindWindow(PfPoint{150, 150}, &at));
  EXPECT_EQ(w, at);
  EXPECT_EQ(kPfInDrag, PfFindWindow(PfPoint{150, 90}, &at));
  EXPECT_EQ(kPfInGoAway, PfFindWindow(PfPoint{105, 90}, &at));
  EXPECT_EQ(kPfInDesk, PfFindWindow(PfPoint{600, 600}, &at));
  EXPECT_EQ(nullptr, at);
}

// Titles are copied as UTF-8 without splitting a character. café is 5 bytes and a 5-byte buffer
// leaves room for 4 plus the terminator. The two-byte é does not fit after caf, so 3 bytes are
// copied.
TEST_F(Windows, TitlesAreCleanUTF8AndCopiedWhole) {
  PfWindowRef w = PfNewWindow(PfSetRect(0, 30, 10, 40), "caf\xC3\xA9", false, 0, true, false, 0);
  char buf[5];
  EXPECT_EQ(3, PfCopyWindowTitleUTF8(w, buf, sizeof buf));
  EXPECT_STREQ("caf", buf);
  PfSetWindowTitleUTF8(w, "bad\xFF");
  EXPECT_STREQ("bad\xEF\xBF\xBD", PfGetWindowTitleUTF8(w));
}

// A mouse-up is posted before each drag, so the drag ends at once at that point, 500 left of and
// above the grab point. The move is clamped so the content sits at x 0 and y 22 + 22, below the
// menu bar and its own title bar.
TEST_F(Windows, DragKeepsTheWindowOnTheDesktop) {
  PfWindowRef w = PfNewWindow(PfSetRect(100, 100, 300, 200), "T", true, kPfNoGrowDocProc, true, false, 0);
  PfPostMouseUp(PfPoint{150 - 500, 90 - 500}, 0);
  PfDragWindow(w, PfPoint{150, 90}, PfDesktopGrayBounds());
  PfRect c;
  PfGetWindowBounds(w, kPfWindowContentRgn, &c);
  EXPECT_EQ(0, c.left);
  EXPECT_EQ(22 + 22, c.top);
  // Past the bottom-right corner the whole window stays on the desktop.
  PfPostMouseUp(PfPoint{150 + 5000, 90 + 5000}, 0);
  PfDragWindow(w, PfPoint{150, 90}, PfDesktopGrayBounds());
  PfGetWindowBounds(w, kPfWindowContentRgn, &c);
  const PfRect desk = PfDesktopGrayBounds();
  EXPECT_EQ(desk.right, c.right);
  EXPECT_EQ(desk.bottom, c.bottom);
  // One larger than the desktop keeps its title bar and top-left corner in reach.
  PfSizeWindow(w, 5000, 5000);
  // A window larger than the desktop cannot fit, so its content goes to the desktop's left edge
  // with its title bar just inside the top.
  PfPostMouseUp(PfPoint{150 + 300, 90 + 300}, 0);
  PfDragWindow(w, PfPoint{150, 90}, PfDesktopGrayBounds());
  PfGetWindowBounds(w, kPfWindowContentRgn, &c);
  EXPECT_EQ(desk.left, c.left);
  EXPECT_EQ(desk.top + 22, c.top);
}

class Desktop : public PfFixture {};

TEST_F(Desktop, DefaultsAndConfiguredScreens) {
  PfRect b, a;
  ASSERT_TRUE(PfScreenGetBounds(0, &b));
  EXPECT_EQ(PfSetRect(0, 0, 1024, 768), b);
  PfScreenGetAvailableBounds(0, &a);
  EXPECT_EQ(22, a.top);
  PfRect screens[] = {PfSetRect(0, 0, 800, 600), PfSetRect(800, 0, 1800, 700)};
  // With two screens, (900, 5) lies on screen 1 and (900, 750) lies below both, giving -1. The
  // desktop bounds are the union of the screens. The gray bounds keep top 0 because screen 1's
  // available area starts at 0.
  PfDesktopSetScreens(screens, 2);
  EXPECT_EQ(2, PfScreenCount());
  EXPECT_EQ(1, PfScreenFromPoint(PfPoint{900, 5}));
  EXPECT_EQ(-1, PfScreenFromPoint(PfPoint{900, 750}));
  EXPECT_EQ(PfSetRect(0, 0, 1800, 700), PfDesktopBounds());
  EXPECT_EQ(PfSetRect(0, 0, 1800, 700), PfDesktopGrayBounds()) << "the second screen reaches the top";
  PfScreenGetAvailableBounds(1, &a);
  EXPECT_EQ(0, a.top);
  PfScreenSetAvailableBounds(0, PfSetRect(0, 22, 800, 560));
  PfScreenGetAvailableBounds(0, &a);
  EXPECT_EQ(560, a.bottom);
}

// When the screen shrinks, a window it no longer holds moves back in: whole
// where it fits, else with its title bar's left end in reach; one that is
// inside stays where it is.
TEST_F(Desktop, WindowsComeBackInReachWhenTheScreenShrinks) {
  // Against an 800 by 600 screen, a window past the bottom-right moves back flush, 1200,800 to
  // 500,500, and one off the left moves to x 0. One whose title bar would be under the menu bar
  // moves down to content top 44. One larger than the screen goes to 0,44, and one already inside
  // keeps its place.
  struct SCase {
    PfRect content, after;
  };
  // Content rectangles (left, top, right, bottom); title bars are 22 high.
  const SCase cases[] = {
      {PfSetRect(100, 100, 300, 200), PfSetRect(100, 100, 300, 200)},
      {PfSetRect(1200, 800, 1500, 900), PfSetRect(500, 500, 800, 600)},
      {PfSetRect(700, 50, 900, 150), PfSetRect(600, 50, 800, 150)},
      {PfSetRect(-300, 300, -100, 400), PfSetRect(0, 300, 200, 400)},
      {PfSetRect(200, 10, 400, 100), PfSetRect(200, 44, 400, 134)},
      {PfSetRect(1000, 1000, 2000, 1900), PfSetRect(0, 44, 1000, 944)},
  };
  std::vector<PfWindowRef> made;
  for (const SCase& c : cases) made.push_back(PfNewWindow(c.content, "T", true, kPfNoGrowDocProc, true, false, 0));
  const PfRect screen = PfSetRect(0, 0, 800, 600);
  PfDesktopSetScreens(&screen, 1);
  PfKeepWindowsOnDesktop();
  for (size_t i = 0; i < made.size(); ++i) {
    PfRect c;
    PfGetWindowBounds(made[i], kPfWindowContentRgn, &c);
    EXPECT_EQ(cases[i].after, c) << "case " << i;
  }
}

// PfGestaltSet overrides a selector's answer, and beeps and launched URLs are recorded for
// inspection. PfResetAll restores the default answers and clears the beep count.
TEST_F(Desktop, SystemAnswersAndRecords) {
  int32_t v = 0;
  ASSERT_EQ(kPfNoErr, PfGestalt(PfMakeFourCC("menu"), &v));
  EXPECT_TRUE(v & 2);
  PfGestaltSet(PfMakeFourCC("sys2"), 0, false);
  EXPECT_NE(kPfNoErr, PfGestalt(PfMakeFourCC("sys2"), &v));
  PfSysBeep();
  EXPECT_EQ(1, PfBeepCount());
  int32_t m = 0;
  ASSERT_EQ(kPfNoErr, PfGetThemeMetric(52, &m));
  EXPECT_EQ(16, m);
  EXPECT_EQ(kPfErrParam, PfGetThemeMetric(999, &m));
  EXPECT_EQ(kPfNoErr, PfLaunchURLUTF8("https://example.org/"));
  EXPECT_STREQ("https://example.org/", PfLaunchedURL(0));
  PfResetAll();
  EXPECT_EQ(kPfNoErr, PfGestalt(PfMakeFourCC("sys2"), &v));
  EXPECT_EQ(0, PfBeepCount());
}

class Observers : public PfFixture {};

// Notices reach the callback in order, along with the pointer given at registration. PfSetPort
// adds nothing, and after PfRemoveObserver the second key-down is not logged, so exactly four
// kinds are recorded.
TEST_F(Observers, SeeWindowsDrawingAndEvents) {
  struct Log {
    std::vector<EPfNoticeKind> kinds;
    static void Proc(const SPfNotice* n, void* self) { ((Log*)self)->kinds.push_back(n->kind); }
  } log;
  int32_t token = PfAddObserver(&Log::Proc, &log);
  PfWindowRef w = PfNewWindow(PfSetRect(0, 30, 10, 40), "", false, 0, false, false, 0);
  PfSetPort(w);
  PfFrameRect(PfSetRect(0, 0, 5, 5));
  PfPostKeyDown('q', 0);
  PfDisposeWindow(w);
  PfRemoveObserver(token);
  PfPostKeyDown('q', 0);
  std::vector<EPfNoticeKind> expect = {kPfNoticeWindowCreated, kPfNoticeDrawn, kPfNoticeEventPosted,
                                       kPfNoticeWindowDisposed};
  EXPECT_EQ(expect, log.kinds);
}

// Each drawing call is recorded for the window with the pen size and colour current at that call.
// A PDF object keeps its id and six-entry matrix, whose fifth entry, 5, is read back. The record
// stops growing at kPfDrawRecorderLimit, so the limit plus ten erases leave exactly the limit.
TEST_F(Observers, DrawingIsRecordedWithPenAndClip) {
  PfWindowRef w = PfNewWindow(PfSetRect(0, 30, 10, 40), "", false, 0, false, false, 0);
  PfSetPort(w);
  PfPenSize(2, 2);
  PfRGBForeColor(PfRGBColor{0xCCCC, 0xCCCC, 0xCCCC});
  PfFrameRoundRect(PfSetRect(1, 2, 3, 4), 12, 12);
  PfPoint tri[3] = {{2, 2}, {10, 2}, {6, 10}};
  PfFillPoly(tri, 3);
  double m[6] = {2, 0, 0, 2, 5, 6};
  PfDrawPDFObject(PfSetRect(0, 0, 50, 50), 0x1234, m);
  ASSERT_EQ(3, PfDrawOpCount(w));
  const PfDrawOp* op = PfDrawOpAt(w, 0);
  EXPECT_EQ(kPfDrawFrameRound, op->kind);
  EXPECT_EQ(12, op->oval.h);
  EXPECT_EQ(2, op->pen.size.h);
  EXPECT_EQ(0xCCCC, op->pen.color.red);
  EXPECT_EQ(3, PfDrawOpAt(w, 1)->pointCount);
  EXPECT_EQ(0x1234u, PfDrawOpAt(w, 2)->pdfObject);
  EXPECT_EQ(5.0, PfDrawOpAt(w, 2)->matrix[4]);
  for (int i = 0; i < kPfDrawRecorderLimit + 10; ++i) PfEraseRect(PfSetRect(0, 0, 1, 1));
  EXPECT_EQ(kPfDrawRecorderLimit, PfDrawOpCount(w));
}

}  // namespace

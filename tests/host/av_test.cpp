/*
 * Exercises the viewer-level host API through gtest. It covers documents opened in windows, page
 * views, bare windows driven by a handler record, menus, the tool bar, idle procedures on a tick
 * clock, modifiers and cursors, the open dialog with its queue, standing answer and presenter, the
 * progress monitor and cancel proc, and function tables looked up by name and version.
 * Notification and handler callbacks append lines to the shared gLog, and each test compares that
 * log with the order of events it expects. The AVTest fixture clears the log before each test,
 * restores host state afterwards and checks that no document or window is left open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "host/AV.h"
#include "host/HostTables.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

// Event record filled by every callback in this file. It is cleared in SetUp, so each test's
// expected list starts from an empty log.
std::vector<std::string> gLog;

class AVTest : public ::testing::Test {
 protected:
  // Takes the open-document count before the test so TearDown can compare against it rather than
  // against zero.
  void SetUp() override {
    gLog.clear();
    docs = PDGetOpenDocCount();
  }
  // Shutting the app down comes first, so the two checks at the end expect it to have closed every
  // window and document the test opened. Setting the version back to 9.0 and registering the
  // tables again undoes FunctionTablesByNameAndVersion, which leaves the tables registered for
  // 5.1.
  void TearDown() override {
    AVAppShutdown();
    ASHostVersionSet(9, 0);
    HostRegisterFunctionTables();
    EXPECT_EQ(docs, PDGetOpenDocCount());
    EXPECT_EQ(0, AVAppGetNumWindows());
  }
  // Each call writes a new numbered file (doc1.pdf, doc2.pdf, ...) in the temporary directory and
  // opens it. DocumentsInWindows relies on the first one being named doc1.pdf, because a window
  // opened without a title takes its file's name.
  PDDoc Simple(int pages = 3) {
    std::string p = dir.file("doc" + std::to_string(++made) + ".pdf");
    kvfix::WriteSimple(p, pages);
    return OpenPdf(p);
  }
  TempDir dir;
  // Numbers the files made by Simple. It is pre-incremented, so the first file is doc1.pdf.
  int made = 0;
  // Baseline taken in SetUp.
  ASInt32 docs = 0;
};

// Owns an ASText built from UTF-8 and destroys it with the wrapper. Copying is deleted so two
// wrappers never destroy the same ASText. The conversion operator lets a Text be passed wherever
// an ASText is taken, including as the out-parameter that getters such as AVWindowGetTitle fill
// in.
struct Text {
  ASText t;
  explicit Text(const char* s = "") : t(ASTextFromUnicode(s, kUTF8)) {}
  ~Text() { ASTextDestroy(t); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator ASText() const { return t; }
  std::string str() const { return ASTextGetUTF8(t); }
};

// Hands an empty Text to the getter to be filled, then reads it back as UTF-8.
std::string TitleOf(AVWindow w) {
  Text t;
  AVWindowGetTitle(w, t);
  return t.str();
}

// A null document is logged as "none". This happens for the front-document notification after the
// last document closes.
void LogDoc(const char* what, AVDoc doc) {
  std::string title = doc ? TitleOf(AVDocGetAVWindow(doc)) : "none";
  gLog.push_back(std::string(what) + " " + title);
}
void OnOpened(AVDoc doc, ASInt32, void*) { LogDoc("opened", doc); }
void OnFront(AVDoc doc, void*) { LogDoc("front", doc); }
void OnWillClose(AVDoc doc, void*) { LogDoc("closing", doc); }
void OnClosed(AVDoc, void*) { gLog.push_back("closed"); }
// Logs the page number the view moved to. Pages are counted from 0.
void OnView(AVPageView view, ASInt16, void*) { gLog.push_back("view " + std::to_string(AVPageViewGetPageNum(view))); }

}  // namespace

TEST_F(AVTest, DocumentsInWindows) {
  // The pairs are kept in one vector so that the same selector and proc pairs are unregistered at
  // the end.
  std::vector<std::pair<NSelector, void*>> procs = {{AVDocDidOpenNSEL, (void*)OnOpened},
                                                    {AVAppFrontDocDidChangeNSEL, (void*)OnFront},
                                                    {AVDocWillCloseNSEL, (void*)OnWillClose},
                                                    {AVDocDidCloseNSEL, (void*)OnClosed}};
  for (auto& p : procs) AVAppRegisterNotification(p.first, nullptr, p.second, nullptr);
  PDDoc first = Simple(), second = Simple();
  // Opening with a null title names the window after its file.
  AVDoc a = AVDocOpenFromPDDoc(first, nullptr);
  Text title("Second one");
  AVDoc b = AVDocOpenFromPDDoc(second, title);
  EXPECT_EQ("doc1.pdf", TitleOf(AVDocGetAVWindow(a))) << "named after its file";
  EXPECT_EQ("Second one", TitleOf(AVDocGetAVWindow(b)));
  Text renamed("Renamed \u00e9");
  AVWindowSetTitle(AVDocGetAVWindow(b), renamed);
  EXPECT_EQ("Renamed \u00e9", AVDocGetTitleUTF8(b)) << "the host program's reading follows the window's title";
  // Restores the first title so the closing notification logs "Second one". Neither rename shows
  // up in the log.
  AVWindowSetTitle(AVDocGetAVWindow(b), title);
  EXPECT_EQ(b, AVAppGetActiveDoc());
  EXPECT_EQ(2, AVAppGetNumDocs());
  EXPECT_EQ(first, AVDocGetPDDoc(a));
  EXPECT_EQ(a, AVWindowGetAVDoc(AVDocGetAVWindow(a)));
  // The same PDDoc opened a second time raises genErrBadParm instead of making a second window.
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { AVDocOpenFromPDDoc(first, nullptr); })) << "one window per document";
  AVDocBringToFront(a);
  EXPECT_EQ(a, AVAppGetActiveDoc());
  ASInt32 open = PDGetOpenDocCount();
  // Closing the active document a makes b the active one again, as the next check expects.
  AVDocClose(a, 1);
  EXPECT_EQ(open - 1, PDGetOpenDocCount()) << "the document closes with its window";
  EXPECT_EQ(b, AVAppGetActiveDoc());
  AVWindowUserClose(AVDocGetAVWindow(b), 0);  // a user closing the window closes the document
  EXPECT_EQ(nullptr, AVAppGetActiveDoc());
  for (auto& p : procs) AVAppUnregisterNotification(p.first, nullptr, p.second, nullptr);
  // Each open logs "opened" and then "front". Bringing a to the front logs "front doc1.pdf". Each
  // close logs "closing" and "closed" and then moves the front to what remains, which is b and
  // finally none.
  EXPECT_EQ((std::vector<std::string>{"opened doc1.pdf", "front doc1.pdf", "opened Second one", "front Second one",
                                      "front doc1.pdf", "closing doc1.pdf", "closed", "front Second one",
                                      "closing Second one", "closed", "front none"}),
            gLog);
}

TEST_F(AVTest, PageViewsAndModes) {
  PDDoc pd = Simple(5);
  // Simple(5) makes a five-page document, so the valid page numbers are 0 to 4.
  AVDoc doc = AVDocOpenFromPDDoc(pd, nullptr);
  AVPageView view = AVDocGetPageView(doc);
  EXPECT_EQ(doc, AVPageViewGetAVDoc(view));
  AVAppRegisterNotification(AVPageViewDidChangeNSEL, nullptr, (void*)OnView, nullptr);
  AVPageViewGoTo(view, 3);
  // Out-of-range page numbers are clamped, not refused. Page 99 lands on the last page, 4, and
  // page -4 lands on 0, which gives the logged "view 4" and "view 0".
  AVPageViewGoTo(view, 99);
  AVPageViewGoTo(view, -4);
  AVAppUnregisterNotification(AVPageViewDidChangeNSEL, nullptr, (void*)OnView, nullptr);
  EXPECT_EQ((std::vector<std::string>{"view 3", "view 4", "view 0"}), gLog);
  AVPageViewGoTo(view, 4);
  // Deleting pages 2 through 4 of five leaves two pages. The view, which was on page 4, is moved
  // to the last remaining page, 1.
  PDDocDeletePages(pd, 2, 4, nullptr, nullptr);
  EXPECT_EQ(1, AVPageViewGetPageNum(view)) << "the current page stays within the document";
  // The zoom is a fixed-point value, so 2 * fixedOne is a factor of 2.0. It is read back unchanged
  // together with its zoom type.
  AVPageViewZoomTo(view, AVZoomFitPage, 2 * fixedOne);
  EXPECT_EQ(2 * fixedOne, AVPageViewGetZoom(view));
  EXPECT_EQ(AVZoomFitPage, AVPageViewGetZoomType(view));
  // A document opened normally starts in PDUseNone until a mode is set.
  EXPECT_EQ(PDUseNone, AVDocGetViewMode(doc));
  AVDocSetViewMode(doc, PDUseThumbs);
  EXPECT_EQ(PDUseThumbs, AVDocGetViewMode(doc));
  AVDoc help = AVDocOpenFromPDDocAsHelp(Simple(1), nullptr);
  EXPECT_TRUE(AVDocIsHelp(help));
  EXPECT_FALSE(AVDocIsHelp(doc));
}

namespace {
// Value returned by WWillClose. Setting it to 0 makes the next user close be refused.
ASBool gMayClose = 1;
void WMouse(AVWindow, AVDevCoord x, AVDevCoord y, void*) { gLog.push_back("mouse " + std::to_string(x) + "," + std::to_string(y)); }
ASBool WWillClose(AVWindow, ASBool) {
  gLog.push_back("will close");
  return gMayClose;
}
void WDidClose(AVWindow w) {
  gLog.push_back("did close");
  // Called from inside the host's close. A second close of the same window at that point must
  // report false.
  EXPECT_FALSE(AVWindowUserClose(w, 0)) << "closing again while closing does nothing";
}
void WActivate(AVWindow w) { gLog.push_back("activate " + TitleOf(w)); }
void WKey(AVWindow w) { gLog.push_back("key " + TitleOf(w)); }
void WResign(AVWindow w) { gLog.push_back("resign " + TitleOf(w)); }
void WDeactivate(AVWindow w) { gLog.push_back("deactivate " + TitleOf(w)); }
void WKeyDown(AVWindow, char c, void*) { gLog.push_back(std::string("type ") + c); }
void WDraw(AVWindow, const AVRect* r) {
  gLog.push_back("draw " + std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->right) +
                 " " + std::to_string(r->bottom));
}
// Receives the platform thing passed at creation, which the test sets to "thing". It is called
// when the window is destroyed.
void WDestroy(AVWindow, void* thing) { gLog.push_back(std::string("destroy ") + static_cast<const char*>(thing)); }

// Fills every handler slot and sets size to the whole record, so the host reads each slot.
// ShortHandlerRecordsUseOnlyTheirSlots shrinks size to hide the later slots.
AVWindowHandlerRec Handlers() {
  AVWindowHandlerRec h{};
  h.size = sizeof h;
  h.mouseDown = WMouse;
  h.willClose = WWillClose;
  h.didClose = WDidClose;
  h.didActivate = WActivate;
  h.didBecomeKey = WKey;
  h.keyDown = WKeyDown;
  h.willResignKey = WResign;
  h.willDeactivate = WDeactivate;
  h.draw = WDraw;
  h.destroyPlatformThing = WDestroy;
  return h;
}
}  // namespace

TEST_F(AVTest, WindowsCallTheirHandlers) {
  AVWindowHandlerRec h = Handlers();
  static char thing[] = "thing";
  // Only a window made from a platform thing gets destroyPlatformThing with that pointer. The
  // plain window two has no thing.
  AVWindow one = AVWindowNewFromPlatformThing(AVWLfloating, 0x58000000, &h, nullptr, thing);
  AVWindow two = AVWindowNew(AVWLmodal, 0, &h, nullptr);
  h.draw = nullptr;  // the record was copied: later changes do not reach the window
  Text t1("one"), t2("two");
  AVWindowSetTitle(one, t1);
  AVWindowSetTitle(two, t2);
  EXPECT_EQ(0x58000000u, AVWindowGetFlags(one));
  EXPECT_EQ(AVWLmodal, AVWindowGetLayer(two));
  EXPECT_EQ(thing, AVWindowGetPlatformThing(one));
  int owner = 0;
  AVWindowSetOwnerData(one, &owner);
  EXPECT_EQ(&owner, AVWindowGetOwnerData(one));

  // Moving key status from one to two logs, in order, "key" and "activate" for one, then "resign"
  // and "deactivate" for one, then "key" and "activate" for two.
  AVWindowBecomeKey(one);
  AVWindowBecomeKey(two);
  EXPECT_TRUE(AVWindowIsKey(two));
  AVWindowClick(one, 5, 6);
  AVWindowType(one, 'x');
  AVRect r1{1, 2, 3, 4}, r2{10, 0, 20, 30};
  AVWindowDrawNow(one);  // nothing invalid: no draw
  // Two invalid rectangles are merged into one draw covering both. With r1 {1,2,3,4} and r2
  // {10,0,20,30}, that is left 1 (min), top 0 (min), right 20 (max) and bottom 30 (max), logged as
  // "draw 1 0 20 30", with a draw count of 1.
  AVWindowInvalidateRect(one, &r1);
  AVWindowInvalidateRect(one, &r2);
  AVWindowDrawNow(one);
  EXPECT_EQ(1, AVWindowGetDrawCount(one));
  AVRect frame{100, 100, 400, 250}, got;
  AVWindowSetFrame(one, &frame);
  AVWindowGetFrame(one, &got);
  EXPECT_EQ(250, got.bottom);
  // The expected interior right of 300 equals the frame's width, 400 minus 100.
  AVWindowGetInterior(one, &got);
  EXPECT_EQ(300, got.right);

  // A refused close logs "will close" and returns false, and the window stays. The accepted close
  // that follows logs "will close" again, then resign and deactivate because two was key, then
  // "did close".
  gMayClose = 0;
  EXPECT_FALSE(AVWindowUserClose(two, 0));
  gMayClose = 1;
  EXPECT_TRUE(AVWindowUserClose(two, 0));
  EXPECT_EQ(1, AVAppGetNumWindows());
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { AVWindowShow(two); })) << "a closed window is gone";
  // Destroying one calls WDestroy with the thing it was made from, which is the last entry in the
  // log.
  AVWindowDestroy(one);
  EXPECT_EQ((std::vector<std::string>{"key one", "activate one", "resign one", "deactivate one", "key two",
                                      "activate two", "mouse 5,6", "type x", "draw 1 0 20 30", "will close",
                                      "will close", "resign two", "deactivate two", "did close", "destroy thing"}),
            gLog);
}

TEST_F(AVTest, ShortHandlerRecordsUseOnlyTheirSlots) {
  AVWindowHandlerRec full = Handlers();
  // A size that stops before willClose hides the close and draw handlers. The user close below
  // therefore succeeds without logging "will close" or "did close", and only the click is
  // recorded.
  full.size = offsetof(AVWindowHandlerRec, willClose);  // the mouse slot only
  AVWindow w = AVWindowNew(AVWLnonfloating, 0, &full, nullptr);
  AVWindowClick(w, 1, 1);
  EXPECT_TRUE(AVWindowUserClose(w, 0));
  EXPECT_EQ((std::vector<std::string>{"mouse 1,1"}), gLog);
}

namespace {
// Shared by the menu, tool bar and idle tests. Count increments the int it is given, and Enabled
// reports whether that int is positive.
void Count(void* data) { ++*static_cast<int*>(data); }
ASBool Enabled(void* data) { return *static_cast<int*>(data) > 0; }
ASBool Marked(void*) { return 1; }
}  // namespace

TEST_F(AVTest, MenusAndItems) {
  AVMenubar bar = AVAppGetMenubar();
  // These menus are built into the host's menu bar. "UsingExtensions" is not, so looking it up
  // returns null. Each acquired menu is released.
  for (const char* name : {"File", "Extensions", "Help", "AboutExtensions", "Prefs"}) {
    AVMenu m = AVMenubarAcquireMenuByName(bar, name);
    EXPECT_NE(nullptr, m) << name;
    AVMenuRelease(m);
  }
  EXPECT_EQ(nullptr, AVMenubarAcquireMenuByName(bar, "UsingExtensions"));

  AVMenu ext = AVMenubarAcquireMenuByName(bar, "Extensions");
  AVMenu sub = AVMenuNew("Imposition", "KV:Sub", nullptr);
  Text title("Impose \xE2\x80\x93 sub");
  // The holder item carries sub as its submenu. That is how the name lookup at 256 reaches items
  // inside sub.
  AVMenuItem holder = AVMenuItemNewWithASText(title, "KV:Holder", sub, 0, 0, 0, nullptr, nullptr);
  AVMenuAddMenuItem(ext, holder, APPEND_MENUITEM);
  int runs = 0, gate = 0;
  AVMenuItem run = AVMenuItemNew("Run", "KV:Run", nullptr, 0, 'R', 0, nullptr, nullptr);
  AVMenuItemSetExecuteProc(run, Count, &runs);
  AVMenuItemSetComputeEnabledProc(run, Enabled, &gate);
  AVMenuItemSetComputeMarkedProc(run, Marked, nullptr);
  AVMenuAddMenuItem(sub, run, APPEND_MENUITEM);
  AVMenuItem sep = AVMenuItemNew("-", "KV:Sep", nullptr, 0, 0, 0, nullptr, nullptr);
  // Inserted at index 0, ahead of run, which brings sub to two items.
  AVMenuAddMenuItem(sub, sep, 0);
  EXPECT_EQ(2, AVMenuGetNumMenuItems(sub));

  AVMenuItem found = AVMenubarAcquireMenuItemByName(bar, "KV:Run");
  ASSERT_EQ(run, found) << "found through submenus";
  // With gate at 0, Enabled returns false, so Execute refuses and Count does not run. runs stays 0
  // until gate is set to 1.
  EXPECT_FALSE(AVMenuItemExecute(found)) << "disabled";
  gate = 1;
  EXPECT_TRUE(AVMenuItemExecute(found));
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(AVMenuItemIsMarked(found));
  // The separator and the submenu holder have no execute proc, so Execute reports false for both.
  EXPECT_FALSE(AVMenuItemExecute(sep));
  EXPECT_FALSE(AVMenuItemExecute(holder));
  EXPECT_EQ('R', AVMenuItemGetShortcut(run));
  EXPECT_EQ(sub, AVMenuItemGetParentMenu(run));
  EXPECT_EQ(holder, AVMenuGetParentMenuItem(sub));
  char buf[8];
  // The return value is the whole title's byte length. "Impose " is 7 bytes, the escape is 3 bytes
  // and " sub" is 4, which makes 14. The 8-byte buffer holds the first 7 bytes plus a NUL.
  EXPECT_EQ(14, AVMenuItemGetTitle(holder, buf, sizeof buf));
  EXPECT_STREQ("Impose ", buf);
  Text back;
  AVMenuItemGetTitleAsASText(holder, back);
  EXPECT_EQ("Impose \xE2\x80\x93 sub", back.str());
  EXPECT_EQ(ASAtomFromString("KV:Sub"), AVMenuGetName(sub));
  AVMenuItemRelease(found);

  // With Extensions removed, neither the menu nor any item under it can be found by name.
  AVMenuRemove(ext);  // a host without an Extensions menu
  EXPECT_EQ(nullptr, AVMenubarAcquireMenuByName(bar, "Extensions"));
  EXPECT_EQ(nullptr, AVMenubarAcquireMenuItemByName(bar, "KV:Run"));
  AVMenuRelease(ext);
}

TEST_F(AVTest, ToolBarButtons) {
  AVToolBar bar = AVAppGetToolBar();
  // The bar ships with a separator button named endToolsGroup, and the new button is placed
  // relative to it.
  AVToolButton end = AVToolBarGetButtonByName(bar, ASAtomFromString("endToolsGroup"));
  ASSERT_NE(nullptr, end);
  EXPECT_TRUE(AVToolButtonIsSeparator(end));
  std::string png = "\x89PNG fake image bytes";
  ASStm s = ASMemStmRdOpen(png.data(), png.size());
  AVIconDataRec data{s, 0};
  AVIcon icon = AVAppCreateIconBundle6(kAVSysPNGIcon, &data, 1);
  // The stream is closed right after the icon is made, yet the icon still reports the full data
  // size.
  ASStmClose(s);
  EXPECT_EQ((ASInt32)png.size(), AVIconGetDataSize(icon));
  // Its bytes, whole or cut to the buffer; an icon the host did not make raises.
  std::string whole(png.size() + 4, '?'), cut(5, '?');
  // The buffer is 4 bytes larger than the data. The returned count trims it back to the data,
  // while a 5-byte buffer receives only the first 5 bytes.
  whole.resize((size_t)AVIconCopyData(icon, whole.data(), (ASInt32)whole.size()));
  EXPECT_EQ(png, whole);
  EXPECT_EQ(5, AVIconCopyData(icon, cut.data(), 5));
  EXPECT_EQ(png.substr(0, 5), cut);
  EXPECT_EQ(0, AVIconCopyData(icon, nullptr, 0));
  int notAnIcon = 0;
  // Any pointer the host did not hand out as an icon raises genErrBadParm instead of being read.
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { AVIconCopyData(reinterpret_cast<AVIcon>(&notAnIcon), cut.data(), 5); }));
  AVToolButton b = AVToolButtonNew(ASAtomFromString("KV_Button"), icon, 1, 0);
  ASInt32 before = AVToolBarGetNumButtons(bar);
  AVToolBarAddButton(bar, b, 1, end);
  EXPECT_EQ(before + 1, AVToolBarGetNumButtons(bar));
  EXPECT_EQ(b, AVToolBarGetButtonByName(bar, ASAtomFromString("KV_Button")));
  int runs = 0, gate = 1;
  AVToolButtonSetExecuteProc(b, Count, &runs);
  AVToolButtonSetComputeEnabledProc(b, Enabled, &gate);
  EXPECT_TRUE(AVToolButtonExecute(b));
  gate = 0;
  // Disabling the button makes Execute refuse, so runs stays at the 1 from the first call.
  EXPECT_FALSE(AVToolButtonExecute(b));
  EXPECT_EQ(1, runs);
  EXPECT_FALSE(AVToolButtonIsEnabled(end));
  AVToolButtonSetHelpText(b, "Imposition");
  EXPECT_STREQ("Imposition", AVToolButtonGetHelpText(b));
  Text label(" Korvel 3"), got;
  // The getter returns the number stored with the label: 0 before any label is set, then the 800
  // passed with it.
  EXPECT_EQ(0, AVToolButtonGetLabelText(b, got));
  AVToolButtonSetLabelText(b, label, 800);
  EXPECT_EQ(800, AVToolButtonGetLabelText(b, got));
  EXPECT_EQ(" Korvel 3", got.str());
  EXPECT_EQ(icon, AVToolButtonGetIcon(b));
  // Destroying the button also removes it from the bar, so the count falls back to its earlier
  // value.
  AVToolButtonDestroy(b);
  EXPECT_EQ(before, AVToolBarGetNumButtons(bar));
}

namespace {
struct SelfRemoving {
  int runs = 0;
};
// Unregisters itself during its second call. The test checks that the host tolerates removal from
// inside the idle loop.
void RemoveAfterTwo(void* data) {
  auto* s = static_cast<SelfRemoving*>(data);
  if (++s->runs == 2) AVAppUnregisterIdleProc(RemoveAfterTwo, data);
}
}  // namespace

TEST_F(AVTest, IdleProceduresOnTheTickClock) {
  int every3 = 0, every1 = 0;
  SelfRemoving self;
  AVAppRegisterIdleProc(Count, &every3, 3);
  // A second registration of the same proc and data is not added, so three procs are registered,
  // not four.
  AVAppRegisterIdleProc(Count, &every3, 3);  // counted once
  AVAppRegisterIdleProc(Count, &every1, 0);
  AVAppRegisterIdleProc(RemoveAfterTwo, &self, 1);
  EXPECT_EQ(3, AVAppGetNumIdleProcs());
  ASUns32 start = AVAppGetTicks();
  // Over 10 ticks, the proc with period 3 runs 3 times and the proc with period 0 runs on every
  // tick, 10 times. RemoveAfterTwo stops at 2 runs.
  AVAppAdvanceTicks(10);
  EXPECT_EQ(start + 10, AVAppGetTicks());
  EXPECT_EQ(3, every3);
  EXPECT_EQ(10, every1);
  EXPECT_EQ(2, self.runs) << "a procedure can unregister itself";
  AVAppUnregisterIdleProc(Count, &every3);
  // Once every3's proc is unregistered, 3 more ticks leave its count at 3.
  AVAppAdvanceTicks(3);
  EXPECT_EQ(3, every3);
}

TEST_F(AVTest, ModifiersAndCursors) {
  EXPECT_EQ(0u, AVSysGetModifiers());
  AVSysSetModifiers(AV_COMMAND | AV_SHIFT);
  EXPECT_EQ(AV_COMMAND | AV_SHIFT, AVSysGetModifiers());
  AVCursor watch = AVSysGetStandardCursor(1112);
  // Asking for the same standard cursor ID twice returns the same handle, so cursors can be
  // compared by handle.
  EXPECT_EQ(watch, AVSysGetStandardCursor(1112));
  AVCursor old = AVSysGetCursor();
  AVSysSetCursor(watch);
  EXPECT_EQ(1112, AVCursorGetID(AVSysGetCursor()));
  AVSysSetCursor(old);
  EXPECT_EQ(old, AVSysGetCursor());
}

TEST_F(AVTest, OpenDialogAnswersFromItsQueue) {
  Text prompt("Choose a background");
  AVOpenSaveDialogParamsRec params{};
  params.size = sizeof params;
  params.windowTitle = prompt;
  ASPathName* paths = nullptr;
  // Starts at 7 to show that a cancelled dialog writes 0 into the count.
  ASUns16 count = 7;
  ASFileSys fs = nullptr;
  EXPECT_FALSE(AVAppOpenDialog(&params, &fs, &paths, &count, nullptr)) << "no answer: cancelled";
  EXPECT_EQ(0, count);
  EXPECT_STREQ("Choose a background", AVAppGetLastOpenDialogTitle());
  // Answers are consumed in the order they are queued. A null answer is a queued cancel, which the
  // call at 389 uses up.
  AVAppQueueOpenDialogAnswer("/tmp/chosen.pdf");
  AVAppQueueOpenDialogAnswer(nullptr);
  ASSERT_TRUE(AVAppOpenDialog(&params, &fs, &paths, &count, nullptr));
  ASSERT_EQ(1, count);
  EXPECT_EQ(ASGetDefaultFileSys(), fs);
  EXPECT_STREQ("/tmp/chosen.pdf", ASFileSysPOSIXPath(fs, paths[0]));
  // The caller owns the result. Each path is released on its file system and the array itself is
  // freed with ASfree.
  ASFileSysReleasePath(fs, paths[0]);
  ASfree(paths);
  EXPECT_FALSE(AVAppOpenDialog(&params, &fs, &paths, &count, nullptr)) << "a cancel answer";
  // The standing answer is used whenever the queue is empty, and it is not used up, as the two
  // rounds below show.
  AVAppSetOpenDialogStandingAnswer("/tmp/always.pdf");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(AVAppOpenDialog(&params, &fs, &paths, &count, nullptr));
    EXPECT_STREQ("/tmp/always.pdf", ASFileSysPOSIXPath(fs, paths[0]));
    ASFileSysReleasePath(fs, paths[0]);
    ASfree(paths);
  }
}

// A presenter (the viewer's chooser) answers what no queued answer does, in
// place of the standing answer; removed, the dialog answers as before.
TEST_F(AVTest, OpenDialogGoesToItsPresenter) {
  // Records how often the presenter ran and the last request it saw. A null answer makes the
  // presenter report a cancel.
  struct Seen {
    int calls = 0;
    AVOpenDialogRequest request;
    const char* answer = nullptr;
  } seen;
  Text prompt("Choose the PDF file");
  Text action("Use");
  ASPathName initial = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), "/tmp/start.pdf", nullptr);
  AVOpenSaveDialogParamsRec params{};
  params.size = sizeof params;
  params.windowTitle = prompt;
  params.actionButtonTitle = action;
  params.initialPathName = initial;
  params.fileFilter = "pdf";
  AVAppSetOpenDialogStandingAnswer("/tmp/standing.pdf");
  AVAppSetOpenDialogPresenter(
      [](const AVOpenDialogRequest* request, std::string* chosen, void* client) {
        auto* s = static_cast<Seen*>(client);
        ++s->calls;
        // The request is copied, so its fields can be checked after the dialog call returns.
        s->request = *request;
        if (!s->answer) return false;
        *chosen = s->answer;
        return true;
      },
      &seen);
  ASPathName* paths = nullptr;
  ASUns16 count = 0;
  ASFileSys fs = nullptr;
  struct Case {
    const char* queued;  // a queued answer ("-": none queued, null: a queued cancel)
    const char* presented;
    const char* expected;  // null: cancelled
    int calls;
  };
  // Rows 1 and 2 have nothing queued, so the presenter decides the result, and a cancel from the
  // presenter stays a cancel. Rows 3 and 4 queue an answer or a cancel, and it wins without the
  // presenter being called.
  const Case cases[] = {
      {"-", "/tmp/picked.pdf", "/tmp/picked.pdf", 1},
      {"-", nullptr, nullptr, 1},  // cancelled by the person, not answered by the standing answer
      {"/tmp/queued.pdf", "/tmp/picked.pdf", "/tmp/queued.pdf", 0},
      {nullptr, "/tmp/picked.pdf", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presented ? c.presented : "cancel");
    seen.calls = 0;
    seen.answer = c.presented;
    // "-" is the marker for queuing nothing. Every other value, including null, is queued.
    if (!c.queued || std::string(c.queued) != "-") AVAppQueueOpenDialogAnswer(c.queued);
    const bool chosen = AVAppOpenDialog(&params, &fs, &paths, &count, nullptr);
    EXPECT_EQ(c.calls, seen.calls);
    if (!c.expected) {
      EXPECT_FALSE(chosen);
      EXPECT_EQ(0, count);
      continue;
    }
    ASSERT_TRUE(chosen);
    ASSERT_EQ(1, count);
    EXPECT_STREQ(c.expected, ASFileSysPOSIXPath(fs, paths[0]));
    ASFileSysReleasePath(fs, paths[0]);
    ASfree(paths);
  }
  // The request checked here is the one from row 2, the last row that called the presenter. Its
  // fields come straight from params.
  EXPECT_EQ("Choose the PDF file", seen.request.title);
  EXPECT_EQ("Use", seen.request.actionButton);
  EXPECT_EQ("/tmp/start.pdf", seen.request.initialPath);
  EXPECT_EQ("pdf", seen.request.filter);
  // With the presenter cleared, the standing answer from 416 answers again.
  AVAppSetOpenDialogPresenter(nullptr, nullptr);
  seen.calls = 0;
  ASSERT_TRUE(AVAppOpenDialog(&params, &fs, &paths, &count, nullptr));
  EXPECT_EQ(0, seen.calls);
  EXPECT_STREQ("/tmp/standing.pdf", ASFileSysPOSIXPath(fs, paths[0]));
  ASFileSysReleasePath(fs, paths[0]);
  ASfree(paths);
  ASFileSysReleasePath(nullptr, initial);
}

TEST_F(AVTest, ProgressMonitorAndCancel) {
  void* data = nullptr;
  ProgressMonitor pm = AVAppGetDocProgressMonitor(&data);
  ASSERT_NE(nullptr, pm);
  // Output is captured so the test can check that nothing was written while standard error is not
  // a terminal.
  testing::internal::CaptureStderr();
  pm->beginOperation(data);
  pm->setDuration(50, data);
  pm->setCurrValue(20, data);
  ASInt32 duration, value;
  ASBool running;
  // The host's state reflects the duration and value set through the monitor, and running stays
  // true until endOperation.
  AVAppGetProgressState(&duration, &value, &running);
  EXPECT_EQ(50, duration);
  EXPECT_EQ(20, value);
  EXPECT_TRUE(running);
  EXPECT_EQ(50, pm->getDuration(data));
  pm->endOperation(data);
  EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no bar when standard error is not a terminal";
  CancelProc cancel = AVAppGetCancelProc(&data);
  EXPECT_FALSE(cancel(data));
  // The cancel proc only reports the host's flag. The flag is cleared again so later tests start
  // without a cancel request.
  AVAppSetCancelRequested(1);
  EXPECT_TRUE(cancel(data));
  AVAppSetCancelRequested(0);
}

TEST_F(AVTest, FunctionTablesByNameAndVersion) {
  HFT view = ASExtensionMgrGetHFT(ASAtomFromString("AcroView"), ASVersionMake(6, 0));
  ASSERT_NE(nullptr, view);
  // Version 6.0 of AcroView includes both the ASText menu item constructor and the window title
  // getter.
  EXPECT_TRUE(HFTEntryIsPresent(view, AVMenuItemNewWithASTextSEL));
  EXPECT_TRUE(HFTEntryIsPresent(view, AVWindowGetTitleSEL));
  EXPECT_NE(nullptr, ASExtensionMgrGetHFT(ASAtomFromString("PDModel"), 0));
  EXPECT_NE(nullptr, ASExtensionMgrGetHFT(ASAtomFromString("Cos"), 0));
  // Called through its entry.
  typedef AVMenuItem (*NewItem)(ASText, const char*, AVMenu, ASBool, char, ASUns16, AVIcon, ExtensionID);
  Text t("Through the table");
  AVMenuItem item = reinterpret_cast<NewItem>(HFTGetEntry(view, AVMenuItemNewWithASTextSEL))(t, "KV:T", nullptr, 0, 0,
                                                                                              0, nullptr, nullptr);
  char buf[64];
  AVMenuItemGetTitle(item, buf, sizeof buf);
  EXPECT_STREQ("Through the table", buf);
  // An older host: tables registered again carry its version.
  ASHostVersionSet(5, 1);
  HostRegisterFunctionTables();
  EXPECT_EQ(nullptr, ASExtensionMgrGetHFT(ASAtomFromString("AcroView"), ASVersionMake(6, 0)));
  ASInt16 major = 0, minor = 0;
  AVAppGetVersion(&major, &minor);
  EXPECT_EQ(5, major);
  EXPECT_EQ(1, minor);
}

// Window classes, creation and destruction order, the tree, words, properties and
// subclassing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "win/harness.h"
#include "win/user_host.h"

namespace {

// These tests check how windows are created, arranged, shown and destroyed, mostly by calling the
// window functions directly and reading the state back. For the order of creation and destruction,
// LoggingProc writes selected messages to the fixture's log_ through this pointer, as title and
// message name. The fixture registers the LogWnd class before each test and must remove it
// afterwards, which is possible only when no window of the class is left. The metrics test at the
// end uses no fixture.
std::vector<std::string>* g_log = nullptr;

// This sends WM_GETTEXT through LoggingProc, which has no label for that message and so does not
// log it; otherwise logging would recurse.
std::string Name(HWND hwnd) {
  char buf[64];
  GetWindowText(hwnd, buf, sizeof buf);
  return buf;
}

// The entry is written after DefWindowProc returns. That way WM_NCCREATE is already logged with
// the title it has just stored, while the earlier WM_GETMINMAXINFO shows an empty one. Messages
// sent from within the default handling are logged before the message that caused them.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const char* what = nullptr;
  switch (msg) {
    case WM_GETMINMAXINFO: what = "getminmaxinfo"; break;
    case WM_NCCREATE: what = "nccreate"; break;
    case WM_NCCALCSIZE: what = "nccalcsize"; break;
    case WM_CREATE: what = "create"; break;
    case WM_SHOWWINDOW: what = "showwindow"; break;
    case WM_SIZE: what = "size"; break;
    case WM_MOVE: what = "move"; break;
    case WM_DESTROY: what = "destroy"; break;
    case WM_NCDESTROY: what = "ncdestroy"; break;
    case WM_PARENTNOTIFY: what = "parentnotify"; break;
  }
  LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
  if (what && g_log) g_log->push_back(Name(hwnd) + ":" + what);
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    // lpCreateParams is the last argument of CreateWindow. Passing anything but null makes
    // WM_CREATE return -1, which cancels the creation.
    if (cs->lpCreateParams) return -1;  // a creation that fails
  }
  return r;
}

class UserWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    WNDCLASS wc{};
    wc.lpfnWndProc = LoggingProc;
    // Six extra bytes hold one word at offset 0 and one long at offset 2, the layout the words
    // test uses.
    wc.cbWndExtra = 6;
    wc.lpszClassName = "LogWnd";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    // The harness is ended before the class is unregistered, because UnregisterClass refuses while
    // a window of the class is alive.
    harness_.~WinHarness();
    // The fixture will destroy its harness_ member again, so a live object has to stand in its
    // place.
    new (&harness_) WinHarness;
    UnregisterClass("LogWnd", nullptr);
    // The pointer is cleared last; messages sent during the teardown above still find log_ alive.
    g_log = nullptr;
  }
  WinHarness harness_;
  std::vector<std::string> log_;
};

TEST_F(UserWindowTest, CreationAndDestructionFollowTheWindowsOrder) {
  HWND top = CreateWindow("LogWnd", "top", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top);
  // Class names match without regard to case. For a WS_CHILD window the menu argument carries the
  // control id, here 7.
  HWND child = CreateWindow("logwnd", "child", WS_CHILD, 0, 0, 50, 50, top, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  HWND grand = CreateWindow("LogWnd", "grand", WS_CHILD, 0, 0, 10, 10, child, nullptr, nullptr, nullptr);
  ASSERT_TRUE(child && grand);
  // Only the overlapped window is asked for its size limits. Each parentnotify goes to the direct
  // parent, after the new child has handled its own WM_CREATE.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      ":getminmaxinfo", "top:nccreate", "top:nccalcsize", "top:create",
                      "child:nccreate", "child:nccalcsize", "child:create", "top:parentnotify",
                      "grand:nccreate", "grand:nccalcsize", "grand:create", "child:parentnotify"}));
  log_.clear();
  ShowWindow(top, SW_SHOWNORMAL);
  EXPECT_EQ(log_, (std::vector<std::string>{"top:showwindow", "top:size", "top:move"}));
  log_.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY parents first, WM_NCDESTROY children first.
  EXPECT_EQ(log_, (std::vector<std::string>{"top:destroy", "child:destroy", "grand:destroy", "grand:ncdestroy",
                                             "child:ncdestroy", "top:ncdestroy"}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grand));
  EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(UserWindowTest, FailedCreationLeavesNoWindow) {
  int marker = 1;
  // Only the fact that the pointer is not null matters; the value of marker is never read.
  HWND h = CreateWindow("LogWnd", "bad", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, &marker);
  EXPECT_EQ(h, nullptr);
  // A window refused in WM_CREATE has already been through WM_NCCREATE, so it still gets
  // WM_NCDESTROY to release what was set up there.
  EXPECT_EQ(log_.back(), "bad:ncdestroy");
  EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A WS_CHILD window cannot be made without a parent.
  EXPECT_EQ(CreateWindow("LogWnd", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_FALSE(UnregisterClass("NoSuchClass", nullptr));
}

TEST_F(UserWindowTest, TreeGeometryAndHandlesPackIntoWords) {
  HWND top = CreateWindow("LogWnd", "top", WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 50, 202, 102, nullptr, nullptr,
                          nullptr, nullptr);
  HWND a = CreateWindow("LogWnd", "a", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND b = CreateWindow("LogWnd", "b", WS_CHILD | WS_VISIBLE, 15, 25, 30, 40, top, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  RECT r;
  GetClientRect(top, &r);
  // The one-pixel border on each side takes two from each dimension: 202 gives 200 and 102 gives
  // 100.
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 111);  // 100 + border + 10
  EXPECT_EQ(r.top, 71);
  POINT p{0, 0};
  ClientToScreen(a, &p);
  EXPECT_EQ(p.x, 111);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 10);
  POINT pts[1] = {{1, 1}};
  MapWindowPoints(a, b, pts, 1);
  // Both windows share a parent, so the shift is the difference of their positions: 1 + 10 - 15 =
  // -4.
  EXPECT_EQ(pts[0].x, -4);
  // Children keep creation order; the first created is on top where they overlap.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  // The point is one pixel inside a, whose corner is at 111,71 on the screen; b starts at 116,76.
  EXPECT_EQ(WindowFromPoint(POINT{112, 72}), a);
  // a covers x 10 to 39 and y 20 to 59 in the parent, so 40,60 lies just past its corner but still
  // within b. A point over no child, as in the next check, yields the parent itself.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{40, 60}), b);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), top);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_TRUE(IsChild(top, a));
  EXPECT_FALSE(IsChild(a, top));
  EXPECT_EQ(GetDlgCtrlID(b), 2);
  // Window handles fit into 16 bits, so one can be packed into a message word and turned back into
  // the same handle.
  EXPECT_EQ(WinHwnd(WinHandleWord(b)), b);
  EXPECT_LT(reinterpret_cast<uintptr_t>(b), 0x10000u);
  int count = 0;
  // The callback cannot capture anything, so the counter's address travels in the LPARAM.
  // Returning TRUE keeps the enumeration going.
  EnumChildWindows(top, [](HWND, LPARAM lp) -> BOOL { ++*reinterpret_cast<int*>(lp); return TRUE; },
                   reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 2);
  // Hidden windows are not found by point.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{112, 72}), top);
  EXPECT_FALSE(IsWindowVisible(a));
  // SetParent(NULL) makes a top-level window that keeps its place on the screen.
  GetWindowRect(b, &r);
  SetParent(b, nullptr);
  RECT after;
  GetWindowRect(b, &after);
  EXPECT_EQ(after.left, r.left);
  EXPECT_EQ(after.top, r.top);
  EXPECT_EQ(GetParent(b), GetDesktopWindow());  // still WS_CHILD: the desktop is its parent
}

TEST_F(UserWindowTest, WordsPropertiesTextAndSubclassing) {
  HWND h = CreateWindow("LogWnd", "caption", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // SetWindowWord returns the previous value, and extra bytes start out as zero.
  EXPECT_EQ(SetWindowWord(h, 0, 0x1234), 0);
  EXPECT_EQ(GetWindowWord(h, 0), 0x1234);
  // The long fills bytes 2 to 5, right behind the word at 0, which must keep its value.
  SetWindowLong(h, 2, 0x7ABCDEF0);
  EXPECT_EQ(GetWindowLong(h, 2), 0x7ABCDEF0);
  EXPECT_EQ(GetWindowWord(h, 0), 0x1234);
  // A long at 4 would need bytes 4 to 7 of the six, so the read gives 0 rather than part of the
  // stored value.
  EXPECT_EQ(GetWindowLong(h, 4), 0);  // past the extra bytes
  EXPECT_EQ(GetWindowWord(h, 6), 0);

  EXPECT_TRUE(SetProp(h, "Owner", reinterpret_cast<HANDLE>(42)));
  EXPECT_EQ(GetProp(h, "OWNER"), reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(RemoveProp(h, "owner"), reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(GetProp(h, "Owner"), nullptr);

  EXPECT_EQ(WinHarness::Text(h), "caption");
  SetWindowText(h, "new");
  EXPECT_EQ(GetWindowTextLength(h), 3);
  char small[3];
  // The size includes the terminating null, so three bytes leave room for two characters.
  EXPECT_EQ(GetWindowText(h, small, sizeof small), 2);
  EXPECT_STREQ(small, "ne");

  // The replacement procedure is a lambda without captures, so the procedure it forwards to and
  // its counter have to be static.
  static WNDPROC old;
  static int seen;
  seen = 0;
  old = reinterpret_cast<WNDPROC>(SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 5) ++seen;
        return CallWindowProc(old, w, m, wp, lp);
      })));
  EXPECT_EQ(old, LoggingProc);
  SendMessage(h, WM_USER + 5, 0, 0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(WinHarness::Text(h), "new");  // the old procedure still answers

  EXPECT_EQ(GetWindowLong(h, GWL_STYLE) & WS_POPUP, WS_POPUP);
  char cls[16];
  GetClassName(h, cls, sizeof cls);
  EXPECT_STREQ(cls, "LogWnd");
  EXPECT_FALSE(UnregisterClass("LogWnd", nullptr));  // a window of it is alive
}

TEST_F(UserWindowTest, ShowMinimiseMaximiseAndPlacement) {
  HWND h = CreateWindow("LogWnd", "w", WS_OVERLAPPEDWINDOW, 40, 30, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(h, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetActiveWindow(), h);
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetClientRect(h, &r);
  // A maximised window's client area spans the full screen width; its side frames take nothing
  // from it.
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  WINDOWPLACEMENT wp;
  GetWindowPlacement(h, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The placement keeps the normal rectangle while the window is maximised: 40 + 300 = 340.
  EXPECT_EQ(wp.rcNormalPosition.left, 40);
  EXPECT_EQ(wp.rcNormalPosition.right, 340);
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXICON));
  ShowWindow(h, SW_RESTORE);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.bottom, 230);
  wp.rcNormalPosition = {5, 6, 105, 106};
  wp.showCmd = SW_SHOWNORMAL;
  // This sets the normal rectangle and the show state in one call. The rectangle holds edges, not
  // a size, so the bottom is 106.
  SetWindowPlacement(h, &wp);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 106);
}

TEST_F(UserWindowTest, TopmostWindowsStayAbove) {
  HWND a = CreateWindow("LogWnd", "a", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindow("LogWnd", "b", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetTopWindow(nullptr), b);
  // SWP_NOMOVE and SWP_NOSIZE make the zero position and size ignored, so only the stacking order
  // changes.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(nullptr), a);
  // HWND_TOP raises b only to the top of the ordinary windows, which is still below the topmost a.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(nullptr), a);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), a);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Leaving the topmost group does not by itself put a below b, so it is sent to the bottom as a
  // second step.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), b);
}

TEST_F(UserWindowTest, OwnedPopupsStayAboveTheirOwner) {
  HWND owner = CreateWindow("LogWnd", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND palette = CreateWindow("LogWnd", "palette", WS_POPUP | WS_VISIBLE, 10, 10, 30, 30, owner, nullptr, nullptr, nullptr);
  HWND other = CreateWindow("LogWnd", "other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(WindowFromPoint(POINT{20, 20}), other);
  // Bringing the owner forward brings its palette with it, above it.
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(nullptr), palette);
  EXPECT_EQ(WindowFromPoint(POINT{20, 20}), palette);
  // The palette covers 10 to 39 in both directions, so 60,60 misses it and hits the owner beneath.
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), owner);
  // Activating other first makes the next call a real change of activation, which must raise the
  // owner together with its palette.
  SetActiveWindow(other);
  SetActiveWindow(owner);
  EXPECT_EQ(WindowFromPoint(POINT{20, 20}), palette);
}

// No harness is created here, so these values must be available without one.
TEST(UserMetricsTest, FixedValuesAndDefaultColours) {
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 0);
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHTTEXT), RGB(255, 255, 255));
}

}  // namespace

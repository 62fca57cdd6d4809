// The message queue: order of posted, input, paint and timer messages, timers on the
// virtual clock, the virtual-time jump, the idle hook, focus, activation and capture.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "win/harness.h"
#include "win/user_host.h"

namespace {

// These tests drive the window system's message queue through a harness and compare what QueueProc
// logs with the expected sequence. Each logged message becomes a short string of window title,
// event and detail, added to the fixture's log_ through this pointer, which is set in SetUp and
// null between tests. Creating and showing windows also logs messages, so tests pump and clear the
// log before the step they check. Time is virtual: ticks move when a test advances the clock or
// when GetMessage waits for a timer.
std::vector<std::string>* g_log = nullptr;

void Log(const std::string& s) {
  if (g_log) g_log->push_back(s);
}

// GetWindowText sends WM_GETTEXT back to this procedure, so the text messages must leave before
// the title is read, or the calls would recurse without end. WM_NCCREATE leaves early too, since
// its default handling is what stores the title.
LRESULT QueueProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH || msg == WM_NCCREATE) return DefWindowProc(hwnd, msg, wParam, lParam);
  char name[32];
  GetWindowText(hwnd, name, sizeof name);
  std::string n = name;
  switch (msg) {
    // The tick count is cut to five digits; expected strings must apply the same modulus, as the
    // at lambda in the timer test does.
    case WM_TIMER: Log(n + ":timer" + std::to_string(wParam) + "@" + std::to_string(GetTickCount() % 100000)); return 0;
    case WM_PAINT: {
      Log(n + ":paint");
      PAINTSTRUCT ps;
      // BeginPaint validates the update region. Without it the window would stay due for painting
      // and WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_USER: Log(n + ":user" + std::to_string(wParam)); return 0;
    case WM_SETFOCUS: Log(n + ":setfocus"); return 0;
    case WM_KILLFOCUS: Log(n + ":killfocus"); return 0;
    // The activation messages break instead of returning, so DefWindowProc still sees them. Its
    // handling of WM_ACTIVATE gives the window the focus, which the focus test relies on.
    case WM_ACTIVATE: Log(n + (LOWORD(wParam) ? ":activate" : ":deactivate")); break;
    case WM_ACTIVATEAPP: Log(n + (wParam ? ":app-on" : ":app-off")); break;
    case WM_NCACTIVATE: Log(n + (wParam ? ":ncactive" : ":ncinactive")); break;
    // LOWORD and HIWORD are unsigned, so a negative coordinate is logged as 65536 plus its value:
    // -40 appears as 65496.
    case WM_LBUTTONDOWN: Log(n + ":down " + std::to_string(LOWORD(lParam)) + "," + std::to_string(HIWORD(lParam))); return 0;
    case WM_LBUTTONUP: Log(n + ":up"); return 0;
    case WM_LBUTTONDBLCLK: Log(n + ":dblclk"); return 0;
    case WM_KEYDOWN: Log(n + ":key" + std::to_string(wParam)); return 0;
    case WM_CHAR: Log(n + ":char" + std::string(1, static_cast<char>(wParam))); return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class UserQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    WNDCLASS wc{};
    // Without CS_DBLCLKS the second press of a double click would arrive as another
    // WM_LBUTTONDOWN.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = QueueProc;
    wc.lpszClassName = "QueueWnd";
    RegisterClass(&wc);
  }
  // log_ is declared after h_ and so is destroyed before it. With the pointer null, a message sent
  // while the harness shuts down cannot write to a dead vector.
  void TearDown() override { g_log = nullptr; }
  HWND Make(const char* name, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND parent = nullptr, int x = 0) {
    return CreateWindow("QueueWnd", name, style, x, 0, 200, 150, parent, nullptr, nullptr, nullptr);
  }
  WinHarness h_;
  std::vector<std::string> log_;
};

TEST_F(UserQueueTest, PostedBeforeInputBeforePaintBeforeTimers) {
  HWND w = Make("w");
  h_.Pump();
  log_.clear();
  SetTimer(w, 1, 10, nullptr);
  h_.Advance(10);
  log_.clear();
  // Now: a timer due, an update region, input and a posted message are all waiting.
  WinClockAdvance(10);
  // The four events are raised in the reverse of the expected order, timer first and posted
  // message last, so arrival order cannot make the test pass.
  InvalidateRect(w, nullptr, FALSE);
  h_.InjectScreen(WM_LBUTTONDOWN, POINT{50, 60});
  PostMessage(w, WM_USER, 7, 0);
  h_.Pump();
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[0], "w:user7");
  // Only prefixes are compared here and for the timer, because the click position depends on the
  // frame size and the timer entry ends in a tick count.
  EXPECT_EQ(log_[1].substr(0, 7), "w:down ");
  EXPECT_EQ(log_[2], "w:paint");
  EXPECT_EQ(log_[3].substr(0, 8), "w:timer1");
}

TEST_F(UserQueueTest, TimersFireInDeadlineOrderAndSetTimerCanFail) {
  HWND a = Make("a"), b = Make("b");
  h_.Pump();
  log_.clear();
  DWORD t0 = GetTickCount();
  ASSERT_EQ(SetTimer(a, 1, 300, nullptr), 1u);
  ASSERT_EQ(SetTimer(b, 2, 200, nullptr), 2u);
  WinSetTimerLimit(2);
  EXPECT_EQ(SetTimer(a, 3, 100, nullptr), 0u);  // no timer left
  // The restart replaces the 300 ms period, so a fires at 250 and 500 within the 600 ms, and b at
  // 200, 400 and 600.
  EXPECT_EQ(SetTimer(a, 1, 250, nullptr), 1u);  // restarting one still works
  WinSetTimerLimit(0);
  h_.Advance(600);
  auto at = [t0](DWORD ms) { return std::to_string((t0 + ms) % 100000); };
  EXPECT_EQ(log_, (std::vector<std::string>{"b:timer2@" + at(200), "a:timer1@" + at(250), "b:timer2@" + at(400),
                                             "a:timer1@" + at(500), "b:timer2@" + at(600)}));
  EXPECT_TRUE(KillTimer(a, 1));
  EXPECT_FALSE(KillTimer(a, 1));
  DestroyWindow(b);  // its timer goes with it
  DWORD due;
  EXPECT_FALSE(WinNextTimerDue(&due));
  // A thread timer with a procedure gets its own id and is called by DispatchMessage.
  static int calls;
  calls = 0;
  UINT id = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  // The timer is due at 50 and 100; the next time, 150, lies beyond the 120 ms.
  h_.Advance(120);
  EXPECT_EQ(calls, 2);
  KillTimer(nullptr, id);
}

TEST_F(UserQueueTest, GetMessageJumpsToTheNextTimerOnTheVirtualClock) {
  HWND w = Make("w");
  h_.Pump();
  log_.clear();
  DWORD start = GetTickCount();
  SetTimer(w, 5, 5000, nullptr);
  static int idles;
  idles = 0;
  WinSetIdleHook([](LONG count) -> BOOL {
    ++idles;
    return count < 2;  // three calls: counts 0, 1, 2
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  // Nothing in the test advances the clock: GetMessage itself moves it the 5000 ms once the idle
  // hook returns FALSE.
  EXPECT_EQ(GetTickCount() - start, 5000u);
  EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), GetTickCount());
  EXPECT_EQ(idles, 3);
  PostQuitMessage(3);
  ASSERT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(UserQueueTest, FocusActivationAndCapture) {
  HWND a = Make("a");
  HWND ca = Make("ca", WS_CHILD | WS_VISIBLE, a);
  HWND b = Make("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 300);
  h_.Pump();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  log_.clear();
  SetFocus(ca);  // activates a first
  // Activation first gives a the focus, then SetFocus moves it on to ca, hence a's setfocus and
  // killfocus pair. No app-off appears, as both windows belong to the same application.
  EXPECT_EQ(log_, (std::vector<std::string>{"b:ncinactive", "b:deactivate", "b:killfocus", "a:ncactive", "a:activate",
                                             "a:setfocus", "a:killfocus", "ca:setfocus"}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), ca);
  log_.clear();
  EnableWindow(ca, FALSE);  // a disabled window loses the focus
  EXPECT_EQ(GetFocus(), nullptr);
  EnableWindow(ca, TRUE);
  SetFocus(ca);
  DestroyWindow(a);  // the focus and activation move on
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetActiveWindow(), b);
  SetCapture(b);
  EXPECT_EQ(GetCapture(), b);
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(log_.back(), "b:app-off");
}

TEST_F(UserQueueTest, MouseAndKeysReachTheirWindows) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, a, 50);
  h_.Pump();
  log_.clear();
  h_.Click(c, 3, 4);
  EXPECT_EQ(log_, (std::vector<std::string>{"c:down 3,4", "c:up"}));
  log_.clear();
  h_.DoubleClick(a, 10, 10);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:down 10,10", "a:up", "a:dblclk", "a:up"}));
  log_.clear();
  SetCapture(c);
  h_.Click(a, 10, 10);  // with the capture, c gets it in its own coordinates
  // The click is at screen x 10 and c starts at x 50, which gives -40.
  EXPECT_EQ(log_.front(), "c:down " + std::to_string(65536 - 40) + ",10");
  ReleaseCapture();
  log_.clear();
  SetFocus(c);
  log_.clear();
  h_.Type("hI");
  EXPECT_EQ(log_, (std::vector<std::string>{"c:key72", "c:charh", "c:key16", "c:key73", "c:charI"}));
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  // A disabled child passes clicks to nobody but its parent.
  EnableWindow(c, FALSE);
  log_.clear();
  h_.Click(c, 3, 4);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:down 53,4", "a:up"}));
}

TEST_F(UserQueueTest, PaintAfterInvalidationParentsFirst) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, a, 10);
  h_.Pump();
  log_.clear();
  RECT r{0, 0, 5, 5};
  InvalidateRect(a, &r, TRUE);  // does not reach c, which starts at x 10
  h_.Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:paint"}));
  log_.clear();
  InvalidateRect(a, nullptr, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(c, &u, FALSE));
  // c starts at x 10 and is 200 wide, but a ends at 200, so only 190 of its columns can need
  // painting.
  EXPECT_EQ(u.right, 190);
  ValidateRect(c, nullptr);
  EXPECT_FALSE(GetUpdateRect(c, &u, FALSE));
  h_.Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:paint"}));
  log_.clear();
  InvalidateRect(c, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT straight to the procedure, which leaves nothing for the following
  // Pump.
  UpdateWindow(c);
  EXPECT_EQ(log_, (std::vector<std::string>{"c:paint"}));
  EXPECT_EQ(h_.Pump(), 0);
}

}  // namespace

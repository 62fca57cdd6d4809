// Painting on the screen image: frames and captions, the class background, clipping
// between windows, menu bars, and the screen written to a PNG.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace {

LRESULT FillProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLong(hwnd, 0)));
    InflateRect(&r, -10, -10);
    FillRect(hdc, &r, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class UserPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = FillProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = "FillWnd";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    RegisterClass(&wc);
  }
  HWND Make(const char* title, int x, int y, COLORREF fill, DWORD style = WS_OVERLAPPEDWINDOW) {
    HWND w = CreateWindow("FillWnd", title, style, x, y, 300, 200, nullptr, nullptr, nullptr, nullptr);
    SetWindowLong(w, 0, static_cast<LONG>(fill));
    ShowWindow(w, SW_SHOWNORMAL);
    h_.Pump();
    return w;
  }
  WinHarness h_;
};

TEST_F(UserPaintTest, FramesCaptionsAndClientsOnTheScreen) {
  HWND a = Make("First", 20, 20, RGB(255, 0, 0));
  EXPECT_EQ(WinHarness::Pixel(a, 5, 5), RGB(255, 255, 255));   // the class brush
  EXPECT_EQ(WinHarness::Pixel(a, 50, 50), RGB(255, 0, 0));     // painted by the window
  RECT wr;
  GetWindowRect(a, &wr);
  POINT inCaption{wr.left + 150, wr.top + 10};
  EXPECT_EQ(WinHarness::Pixel(nullptr, inCaption.x, inCaption.y) == GetSysColor(COLOR_ACTIVECAPTION) ||
                WinHarness::Pixel(nullptr, inCaption.x, inCaption.y) == GetSysColor(COLOR_CAPTIONTEXT),
            true);
  EXPECT_EQ(WinHarness::Pixel(nullptr, wr.left, wr.top), RGB(0, 0, 0));  // the frame's outer line
  EXPECT_EQ(SendMessage(a, WM_NCHITTEST, 0, MAKELPARAM(inCaption.x, inCaption.y)), HTCAPTION);
  EXPECT_EQ(SendMessage(a, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 50)), HTLEFT);
  EXPECT_EQ(SendMessage(a, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 5, wr.top + 10)), HTMAXBUTTON);
  EXPECT_EQ(SendMessage(a, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 8, wr.top + 10)), HTSYSMENU);

  // A second window over the first: the first's painting stays out of it.
  HWND b = Make("Second", 120, 100, RGB(0, 255, 0));
  EXPECT_EQ(GetActiveWindow(), b);
  RECT br;
  GetWindowRect(b, &br);
  InvalidateRect(a, nullptr, TRUE);
  h_.Pump();
  EXPECT_EQ(WinHarness::Pixel(b, 60, 60), RGB(0, 255, 0));
  // The first's caption is now inactive.
  EXPECT_EQ(WinHarness::Pixel(nullptr, wr.left + 60, wr.top + 10) == GetSysColor(COLOR_INACTIVECAPTION) ||
                WinHarness::Pixel(nullptr, wr.left + 60, wr.top + 10) == GetSysColor(COLOR_INACTIVECAPTIONTEXT),
            true);
  // Moving the second uncovers the first, which is painted again.
  MoveWindow(b, 600, 400, 300, 200, TRUE);
  h_.Pump();
  EXPECT_EQ(WinHarness::Pixel(a, 200, 120), RGB(255, 0, 0));
  if (const char* dir = getenv("BRISLE_TEST_SHOTS")) WinWriteScreenshot((std::string(dir) + "/frames.png").c_str());
}

TEST_F(UserPaintTest, MovingByTheCaptionAndClosingByTheBox) {
  HWND a = Make("Drag me", 50, 50, RGB(0, 0, 255));
  RECT r;
  GetWindowRect(a, &r);
  POINT grab{r.left + 100, r.top + 10};
  h_.InjectScreen(WM_LBUTTONDOWN, grab);
  h_.InjectScreen(WM_MOUSEMOVE, POINT{grab.x + 40, grab.y + 30});
  h_.InjectScreen(WM_LBUTTONUP, POINT{grab.x + 40, grab.y + 30});
  h_.Pump();
  RECT moved;
  GetWindowRect(a, &moved);
  EXPECT_EQ(moved.left, r.left + 40);
  EXPECT_EQ(moved.top, r.top + 30);
  // The maximise box.
  h_.InjectScreen(WM_LBUTTONDOWN, POINT{moved.right - 8, moved.top + 10});
  h_.InjectScreen(WM_LBUTTONUP, POINT{moved.right - 8, moved.top + 10});
  h_.Pump();
  EXPECT_TRUE(IsZoomed(a));
  SendMessage(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(a));
  SendMessage(a, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(UserPaintTest, AMinimisedWindowShowsItsTitleUnderItsIcon) {
  HWND a = Make("Sample title", 50, 50, RGB(0, 0, 255));
  ShowWindow(a, SW_MINIMIZE);
  h_.Pump();
  RECT icon;
  GetWindowRect(a, &icon);
  ASSERT_EQ(icon.right - icon.left, GetSystemMetrics(SM_CXICON));
  // Dark (text) pixels in the strip under the icon, within the width of an icon's place.
  auto textPixels = [&] {
    int n = 0;
    int cx = (icon.left + icon.right) / 2, half = GetSystemMetrics(SM_CXICONSPACING) / 2;
    for (int y = icon.bottom + 1; y < icon.bottom + 20; ++y)
      for (int x = cx - half; x < cx + half; ++x)
        if (GetGValue(WinHarness::Pixel(nullptr, x, y)) < 128) ++n;
    return n;
  };
  EXPECT_GT(textPixels(), 20);
  // Restored, the title goes with the icon.
  ShowWindow(a, SW_RESTORE);
  h_.Pump();
  MoveWindow(a, 400, 50, 300, 200, TRUE);
  h_.Pump();
  EXPECT_EQ(textPixels(), 0);
  if (const char* dir = getenv("BRISLE_TEST_SHOTS")) WinWriteScreenshot((std::string(dir) + "/icon.png").c_str());
}

}  // namespace

namespace {

std::vector<RECT>* g_painted = nullptr;

LRESULT RecordPaintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (g_painted && GetDlgCtrlID(hwnd) == 2) g_painted->push_back(ps.rcPaint);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A parent without WS_CLIPCHILDREN erases the whole rectangle around what was invalidated
// in it, over its children and their children; they are all repainted there, even below a
// child that clips its own children.
TEST(UserPaintUpdate, WhatAParentPaintsOverIsRepaintedDownTheSubtree) {
  WinHarness h;
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordPaintProc;
  wc.lpszClassName = "RecordPaint";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  RegisterClass(&wc);
  HWND top = CreateWindow("RecordPaint", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HWND middle = CreateWindow("RecordPaint", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 300, top,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
  CreateWindow("RecordPaint", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 300, middle, reinterpret_cast<HMENU>(2), nullptr,
               nullptr);
  h.Pump();
  std::vector<RECT> painted;
  g_painted = &painted;
  const RECT a{10, 10, 20, 20}, b{200, 150, 210, 160};
  InvalidateRect(top, &a, TRUE);
  InvalidateRect(top, &b, TRUE);
  h.Pump();
  g_painted = nullptr;
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 10);
  EXPECT_EQ(painted[0].top, 10);
  EXPECT_EQ(painted[0].right, 210);
  EXPECT_EQ(painted[0].bottom, 160);
}

}  // namespace

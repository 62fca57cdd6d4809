// The bubble help library through its exports, bound by ordinal as a program binds them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kvrbub01.h"
#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/memory.h"
#include "win/user_host.h"

namespace {

struct Exports {
  decltype(&BUBBLEUNREGISTER) unregister_;
  decltype(&BUBBLEREGISTER) register_;
  decltype(&BUBBLEEND) end;
  decltype(&BUBBLEHELP) help;
  decltype(&BUBBLEGETBUBBLEWINDOW) window;
  decltype(&BUBBLESETCOLOR) setColor;
  decltype(&BUBBLEGETCOLOR) getColor;
  decltype(&BUBBLESETTEXTCOLOR) setTextColor;
  decltype(&BUBBLEGETTEXTCOLOR) getTextColor;
  decltype(&BUBBLESETFONT) setFont;
  decltype(&BUBBLEGETFONT) getFont;
};

template <typename F>
F Bind(HINSTANCE lib, int ordinal) {
  return reinterpret_cast<F>(GetProcAddress(lib, MAKEINTRESOURCE(ordinal)));
}

std::vector<std::string>* g_mouse = nullptr;

LRESULT TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_mouse && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONUP)) {
    char line[64];
    snprintf(line, sizeof line, "%s %04x %d,%d", GetDlgCtrlID(hwnd) == 7 ? "target" : "other", msg,
             static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    g_mouse->push_back(line);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class BubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = LoadLibrary("KVRBUB01.DLL");
    ASSERT_GE(reinterpret_cast<uintptr_t>(lib_), 32u);
    x_ = {Bind<decltype(x_.unregister_)>(lib_, 2), Bind<decltype(x_.register_)>(lib_, 3),
          Bind<decltype(x_.end)>(lib_, 4),         Bind<decltype(x_.help)>(lib_, 5),
          Bind<decltype(x_.window)>(lib_, 7),      Bind<decltype(x_.setColor)>(lib_, 8),
          Bind<decltype(x_.getColor)>(lib_, 9),    Bind<decltype(x_.setTextColor)>(lib_, 10),
          Bind<decltype(x_.getTextColor)>(lib_, 11), Bind<decltype(x_.setFont)>(lib_, 12),
          Bind<decltype(x_.getFont)>(lib_, 13)};
    ASSERT_TRUE(x_.unregister_ && x_.register_ && x_.end && x_.help && x_.window && x_.setColor && x_.getColor &&
                x_.setTextColor && x_.getTextColor && x_.setFont && x_.getFont);
    WNDCLASS wc{};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = "BubbleTarget";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    // A white window without a frame that reaches the screen's right and bottom edges;
    // client points are screen points less (kLeft, kTop).
    owner_ = CreateWindow("BubbleTarget", "", WS_POPUP | WS_VISIBLE, kLeft, kTop, 1024 - kLeft, 768 - kTop, nullptr,
                          nullptr, nullptr, nullptr);
    h_.Pump();
  }
  void TearDown() override {
    // Every registration left goes (each call removes at least one).
    for (int i = 0; x_.unregister_ && i < 10 && x_.unregister_(owner_); ++i) {
    }
    g_mouse = nullptr;
    DestroyWindow(owner_);
    h_.Pump();
    FreeLibrary(lib_);
  }
  // The bubble's screen rectangle after a call at client point (x, y).
  RECT Show(const char* text, WORD flags, int x, int y, WORD shape = BUBBLE_RECTANGLE) {
    EXPECT_EQ(x_.help(owner_, text, flags, x, y, shape, nullptr), BUBBLE_DONE) << text;
    h_.Pump();
    RECT r{};
    GetWindowRect(x_.window(owner_), &r);
    return r;
  }
  static constexpr int kLeft = 100, kTop = 50;
  WinHarness h_;
  HINSTANCE lib_ = nullptr;
  Exports x_{};
  HWND owner_ = nullptr;
};

// The pixel of the screen at a point of the bubble's client area.
COLORREF BubblePixel(HWND bubble, int x, int y) { return WinHarness::Pixel(bubble, x, y); }

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

TEST_F(BubbleTest, RegistrationsColoursAndFonts) {
  EXPECT_EQ(x_.unregister_(owner_), 0);  // nothing registered at all
  EXPECT_EQ(x_.help(owner_, "Help", 0, 10, 10, BUBBLE_RECTANGLE, nullptr), BUBBLE_NOT_REGISTERED);
  EXPECT_EQ(x_.setColor(owner_, RGB(1, 2, 3)), 0);
  EXPECT_EQ(x_.setTextColor(owner_, RGB(1, 2, 3)), 0);
  EXPECT_EQ(x_.setFont(owner_, reinterpret_cast<HFONT>(GetStockObject(ANSI_VAR_FONT))), 0);
  EXPECT_EQ(x_.getColor(owner_), 0u);
  EXPECT_EQ(x_.window(owner_), nullptr);

  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  EXPECT_EQ(x_.getColor(owner_), RGB(255, 255, 128));
  EXPECT_EQ(x_.getTextColor(owner_), kBlack);
  EXPECT_EQ(x_.getFont(owner_), nullptr);
  HFONT font = reinterpret_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  EXPECT_EQ(x_.setColor(owner_, RGB(10, 20, 30)), 1);
  EXPECT_EQ(x_.setTextColor(owner_, RGB(40, 50, 60)), 1);
  EXPECT_EQ(x_.setFont(owner_, font), 1);
  EXPECT_EQ(x_.getColor(owner_), RGB(10, 20, 30));
  EXPECT_EQ(x_.getTextColor(owner_), RGB(40, 50, 60));
  EXPECT_EQ(x_.getFont(owner_), font);

  // A second registration of the window comes first; unregistering the newest
  // registration removes that one only, and the older one is found again.
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  EXPECT_EQ(x_.getColor(owner_), RGB(255, 255, 128));
  EXPECT_EQ(x_.unregister_(owner_), 1);
  EXPECT_EQ(x_.getColor(owner_), RGB(10, 20, 30));
  // Behind another window's newer registration, every registration of the window goes.
  HWND other = CreateWindow("BubbleTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  ASSERT_EQ(x_.register_(other), BUBBLE_DONE);
  EXPECT_EQ(x_.unregister_(owner_), 1);
  EXPECT_EQ(x_.getColor(owner_), 0u);
  EXPECT_EQ(x_.unregister_(owner_), 1);  // others are still registered
  EXPECT_EQ(x_.unregister_(other), 1);
  EXPECT_EQ(x_.unregister_(other), 0);

  // No memory for a registration.
  WinFailAllocation(1);
  EXPECT_EQ(x_.register_(owner_), BUBBLE_NO_MEMORY);
  WinFailAllocation(0);
  EXPECT_EQ(x_.getColor(owner_), 0u);
  DestroyWindow(other);
}

TEST_F(BubbleTest, ShownAtThePointAboveAllWindowsWithoutActivation) {
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  SetActiveWindow(owner_);
  EXPECT_EQ(x_.help(owner_, "", 0, 10, 10, BUBBLE_RECTANGLE, nullptr), BUBBLE_DONE);
  EXPECT_EQ(x_.help(owner_, nullptr, 0, 10, 10, BUBBLE_RECTANGLE, nullptr), BUBBLE_DONE);
  EXPECT_EQ(x_.window(owner_), nullptr);  // nothing to show: no window either

  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), wait = LoadCursor(nullptr, IDC_WAIT);
  SetCursor(arrow);
  EXPECT_EQ(x_.help(owner_, "Help", 0, 200, 100, BUBBLE_RECTANGLE, wait), BUBBLE_DONE);
  EXPECT_EQ(GetCursor(), arrow);  // the caller's cursor only for the time of the call
  EXPECT_EQ(x_.help(GetDesktopWindow(), "Help", 0, 200, 100, BUBBLE_RECTANGLE, wait), BUBBLE_NOT_REGISTERED);
  EXPECT_EQ(GetCursor(), arrow);
  h_.Pump();
  HWND bubble = x_.window(owner_);
  ASSERT_NE(bubble, nullptr);
  char name[32];
  GetClassName(bubble, name, sizeof name);
  EXPECT_STREQ(name, "VqBubble");
  EXPECT_EQ(GetDlgCtrlID(bubble), 12345);
  EXPECT_EQ(h_.Text(bubble), "Help");
  EXPECT_TRUE(IsWindowVisible(bubble));
  EXPECT_TRUE(GetWindowLong(bubble, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetActiveWindow(), owner_);
  RECT r;
  GetWindowRect(bubble, &r);
  EXPECT_EQ(r.left, kLeft + 200);  // right of and below the point of the client area
  EXPECT_EQ(r.top, kTop + 100);
  // Above a window that is made later and brought to the top.
  HWND later = CreateWindow("BubbleTarget", "", WS_POPUP | WS_VISIBLE, kLeft + 150, kTop + 50, 300, 300, nullptr,
                            nullptr, nullptr, nullptr);
  h_.Pump();
  POINT inside{r.left + 40, r.top + 30};
  EXPECT_EQ(WindowFromPoint(inside), bubble);

  // A second call reuses the window with the new text; BUBBLEEND destroys it.
  EXPECT_EQ(x_.help(owner_, "Another text", 0, 50, 50, BUBBLE_ELLIPSE, nullptr), BUBBLE_DONE);
  EXPECT_EQ(x_.window(owner_), bubble);
  EXPECT_EQ(h_.Text(bubble), "Another text");
  x_.end(owner_);
  EXPECT_FALSE(IsWindow(bubble));
  EXPECT_EQ(x_.window(owner_), nullptr);
  // A bubble destroyed by other means leaves the registration without one.
  EXPECT_EQ(x_.help(owner_, "Help", 0, 50, 50, BUBBLE_ELLIPSE, nullptr), BUBBLE_DONE);
  DestroyWindow(x_.window(owner_));
  EXPECT_EQ(x_.window(owner_), nullptr);
  // No memory for the copy of the text: the bubble stays hidden.
  WinFailAllocation(1);
  EXPECT_EQ(x_.help(owner_, "Help", 0, 50, 50, BUBBLE_ELLIPSE, nullptr), BUBBLE_NO_MEMORY);
  WinFailAllocation(0);
  ASSERT_NE(x_.window(owner_), nullptr);
  EXPECT_FALSE(IsWindowVisible(x_.window(owner_)));
  DestroyWindow(later);
}

// A bubble grows by a quarter of its height, keeping 4 : 3, until its text fits the
// text rectangle of its shape; a word wider than that forces growth on its own.
TEST_F(BubbleTest, SizesFollowTheTextAndTheShape) {
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  const std::string sentence = "The statistics of this post office arrived late and its queue is long: see the status dialog";
  struct Case {
    std::string text;
    WORD shape;
    int width, height;
  } cases[] = {
      {"Help", BUBBLE_RECTANGLE, 80, 60},
      {"Help", BUBBLE_ELLIPSE, 80, 60},
      {"Help", 0, 80, 60},
      {"Connections between two post offices", BUBBLE_RECTANGLE, 124, 93},
      {"Connections between two post offices", BUBBLE_ROUNDRECT, 124, 93},
      {sentence, BUBBLE_RECTANGLE, 155, 116},
      {sentence, BUBBLE_ROUNDRECT, 155, 116},
      {sentence, BUBBLE_ELLIPSE, 193, 145},  // the ellipse leaves the text less room
      {"Supercalifragilisticexpialidocious", BUBBLE_RECTANGLE, 301, 226},
      {"Supercalifragilisticexpialidocious", BUBBLE_ELLIPSE, 301, 226},
      // A word that never fits: the growth stops at the largest bubble the screen holds
      // (687 high, the next step, 858, would not fit 768 pixels).
      {std::string(300, 'W'), BUBBLE_RECTANGLE, 916, 687},
  };
  for (const Case& c : cases) {
    RECT r = Show(c.text.c_str(), 0, 10, 10, c.shape);
    EXPECT_EQ(r.right - r.left, c.width) << c.text << " shape " << c.shape;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.text << " shape " << c.shape;
  }
  // A larger font takes a larger bubble.
  HFONT big = CreateFont(-24, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0x20, "Arial");
  x_.setFont(owner_, big);
  RECT r = Show("Connections", 0, 10, 10);
  EXPECT_EQ(r.bottom - r.top, 145);
  x_.end(owner_);
  DeleteObject(big);
}

TEST_F(BubbleTest, FlipsAtEachScreenEdge) {
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  x_.setColor(owner_, RGB(0, 200, 0));
  // "Help" makes an 80 x 60 bubble; points in screen coordinates (1024 x 768).
  struct Case {
    int x, y;
    WORD asked;
    RECT expected;
    WORD placed;
  } cases[] = {
      {500, 300, 0, {500, 300, 580, 360}, 0},
      {500, 300, BUBBLE_LEFT | BUBBLE_ABOVE, {420, 240, 500, 300}, BUBBLE_LEFT | BUBBLE_ABOVE},
      {1014, 300, 0, {934, 300, 1014, 360}, BUBBLE_LEFT},       // right edge
      {10, 300, BUBBLE_LEFT, {10, 300, 90, 360}, 0},            // left edge
      {500, 750, 0, {500, 690, 580, 750}, BUBBLE_ABOVE},        // bottom edge
      {500, 10, BUBBLE_ABOVE, {500, 10, 580, 70}, 0},           // top edge
      {1014, 750, 0, {934, 690, 1014, 750}, BUBBLE_LEFT | BUBBLE_ABOVE},
  };
  for (const Case& c : cases) {
    RECT r = Show("Help", c.asked, c.x - kLeft, c.y - kTop);
    EXPECT_EQ(r.left, c.expected.left) << c.x << "," << c.y;
    EXPECT_EQ(r.top, c.expected.top) << c.x << "," << c.y;
    EXPECT_EQ(r.right, c.expected.right) << c.x << "," << c.y;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.x << "," << c.y;
    // The flags as placed choose the pointer's corner: it is drawn at the point, and not
    // at the opposite corner of that side.
    HWND bubble = x_.window(owner_);
    const bool left = c.placed & BUBBLE_LEFT, above = c.placed & BUBBLE_ABOVE;
    EXPECT_EQ(BubblePixel(bubble, left ? 73 : 8, above ? 53 : 4), RGB(0, 200, 0)) << c.x << "," << c.y;
    EXPECT_NE(BubblePixel(bubble, left ? 8 : 73, above ? 53 : 4), RGB(0, 200, 0)) << c.x << "," << c.y;
  }
}

// The bubble of "Help" at flags 0 is 80 x 60: the body spans x 11..79 and y 6..56, the
// shadow lies 3 pixels left and down, the pointer starts at the top left corner.
TEST_F(BubbleTest, ShapesShadowAndTextPixels) {
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  const COLORREF fill = RGB(0, 200, 0), ink = RGB(0, 0, 255);
  x_.setColor(owner_, fill);
  x_.setTextColor(owner_, ink);
  for (WORD shape : {BUBBLE_RECTANGLE, BUBBLE_ROUNDRECT, BUBBLE_ELLIPSE}) {
    Show("Help", 0, 300, 200, shape);
    HWND b = x_.window(owner_);
    EXPECT_EQ(BubblePixel(b, 45, 31 - 12), fill) << shape;  // the body, above the text
    EXPECT_EQ(BubblePixel(b, 8, 4), fill) << shape;          // the pointer outside the body
    int ink_pixels = 0;
    for (int y = 20; y < 44; ++y)
      for (int x = 20; x < 72; ++x) ink_pixels += BubblePixel(b, x, y) == ink;
    EXPECT_GT(ink_pixels, 30) << shape;  // the text, in its colour
    // The corner of the body: filled only by the rectangle; the rounded rectangle keeps
    // its straight edge a little further in, where the ellipse has ended.
    EXPECT_EQ(BubblePixel(b, 78, 55), shape == BUBBLE_RECTANGLE ? fill : kWhite) << shape;
    EXPECT_EQ(BubblePixel(b, 70, 52), shape == BUBBLE_ELLIPSE ? kWhite : fill) << shape;
    if (shape != BUBBLE_ELLIPSE) {
      EXPECT_EQ(BubblePixel(b, 11, 45), kBlack) << shape;  // the outline, one pixel
      EXPECT_EQ(BubblePixel(b, 12, 45), fill) << shape;
      EXPECT_EQ(BubblePixel(b, 45, 56), kBlack) << shape;
      EXPECT_EQ(BubblePixel(b, 45, 55), fill) << shape;
    }
    // The shadow: the pixels left of and below the body are black in a checkerboard
    // (x + y even) and show the white beneath otherwise.
    for (int y = 28; y < 40; ++y) {
      EXPECT_EQ(BubblePixel(b, 10, y), (10 + y) % 2 == 0 ? kBlack : kWhite) << shape << " y " << y;
    }
    for (int x = 40; x < 50; ++x) {
      EXPECT_EQ(BubblePixel(b, x, 58), (x + 58) % 2 == 0 ? kBlack : kWhite) << shape << " x " << x;
    }
  }
  // Another shape number makes a window that draws nothing: the screen shows what lies
  // beneath it.
  Show("Help", 0, 300, 200, 7);
  HWND b = x_.window(owner_);
  ASSERT_TRUE(IsWindowVisible(b));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(BubblePixel(b, x, y), kWhite) << x << "," << y;
  if (const char* dir = getenv("BRISLE_TEST_SHOTS")) {
    Show("Connections between two post offices", 0, 300, 200, BUBBLE_ELLIPSE);
    GdiWriteScreenPng((std::string(dir) + "/bubble.png").c_str(), nullptr);
  }
}

TEST_F(BubbleTest, MouseInputPassesToTheWindowBeneath) {
  std::vector<std::string> mouse;
  g_mouse = &mouse;
  HWND target = CreateWindow("BubbleTarget", "", WS_CHILD | WS_VISIBLE, 200, 200, 50, 50, owner_,
                             reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_EQ(x_.register_(owner_), BUBBLE_DONE);
  Show("Help", 0, 210, 210);  // 80 x 60 over the target from its point (10, 10)
  HWND bubble = x_.window(owner_);
  h_.Click(bubble, 20, 15);         // the target's (30, 25)
  h_.RightClick(bubble, 79, 59);    // past the target: the owner's (289, 269)
  EXPECT_EQ(mouse, (std::vector<std::string>{"target 0201 30,25", "other 0205 289,269"}));
  EXPECT_TRUE(IsWindowVisible(bubble));
  mouse.clear();
  // With a capture the message goes to the capture window as it is.
  SetCapture(owner_);
  SendMessage(bubble, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
  ReleaseCapture();
  EXPECT_EQ(mouse, (std::vector<std::string>{"other 0201 5,6"}));
  DestroyWindow(target);
}

}  // namespace

// Loading registers the class "VqBubble" and unloading removes it; a library that cannot
// register it does not load.
TEST(BubbleLibrary, TheWindowClassLivesWithTheLibrary) {
  WinHarness h;
  HINSTANCE lib = LoadLibrary("KVRBUB01.DLL");
  ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
  HWND w = CreateWindow("VqBubble", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(w, nullptr);
  DestroyWindow(w);
  FreeLibrary(lib);
  EXPECT_EQ(CreateWindow("VqBubble", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "VqBubble";
  ASSERT_NE(RegisterClass(&wc), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadLibrary("KVRBUB01.DLL")), 20u);
  UnregisterClass("VqBubble", nullptr);
}

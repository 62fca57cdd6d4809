// The status window on the headless screen: frame pixels, texts and bitmaps, button
// presses with capture and auto-repeat, and popup lists.
#include <gtest/gtest.h>

#include <string>

#include "findwindow.h"
#include "sblib.h"
#include "win/user_host.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGray = RGB(128, 128, 128);
// One step away from kGray, so an exact comparison tells the two corner pixels from the shadow
// beside them.
constexpr COLORREF kCorner = RGB(129, 129, 129);
constexpr COLORREF kFace = RGB(192, 192, 192);

class StatusWindowTest : public StatusLibTest {
 protected:
  void SetUp() override {
    StatusLibTest::SetUp();
    Load();
    area_ = MakeArea();
    bar_ = AreaWindow(area_);
    // The bar height includes two border pixels that lie outside the client coordinates used by
    // Px.
    b_ = lib_.Height() - 2;  // the object height
  }
  COLORREF Px(int x, int y) { return WinHarness::Pixel(bar_, x, y); }
  // Whether some pixel of the rectangle is ink of a colour (text edges are blended with
  // the background, so the darkest pixels are looked at).
  bool Any(int l, int t, int r, int b, COLORREF c) {
    // The right and bottom bounds are excluded, so neighbouring ranges share no pixel.
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        const COLORREF p = Px(x, y);
        // Allows 24 steps either way per channel. Gray 128 takes 104 to 152, so the face colour
        // 192 never counts as gray ink, and black takes 0 to 24.
        auto near = [](int a, int b) { return a >= b - 24 && a <= b + 24; };
        if (near(GetRValue(p), GetRValue(c)) && near(GetGValue(p), GetGValue(c)) && near(GetBValue(p), GetBValue(c)))
          return true;
      }
    return false;
  }
  // A press painted before its release, as a person's click is.
  void Press(int x, int y = 5) { h_.MouseDown(bar_, x, y); }
  void Up(int x, int y = 5) { h_.MouseUp(bar_, x, y); }
  // Checks a frame over the columns l to r - 1: white along the top and left, a gray shadow two
  // pixels wide on the right and bottom, and the corner colour where light and shadow meet. For 20
  // and 60 the shadow is at columns 58 and 59, and column 57 is already face.
  void ExpectRaised(int l, int r) {
    EXPECT_EQ(Px(l, 0), kWhite);
    EXPECT_EQ(Px(r - 2, 0), kWhite);
    EXPECT_EQ(Px(r - 1, 0), kCorner);
    EXPECT_EQ(Px(l, b_ - 2), kWhite);
    EXPECT_EQ(Px(l, b_ - 1), kCorner);
    EXPECT_EQ(Px(l + 1, b_ - 1), kGray);
    EXPECT_EQ(Px(l + 1, b_ - 2), kGray);
    EXPECT_EQ(Px(r - 1, 1), kGray);
    EXPECT_EQ(Px(r - 2, b_ / 2), kGray);
    EXPECT_EQ(Px(r - 3, b_ / 2), kFace);
    EXPECT_EQ(Px(l + 1, 1), kFace);
  }
  // Pressed, the frame is a single gray line at the top and left. The right and bottom edges show
  // the face colour, where a raised button has its shadow.
  void ExpectSunken(int l, int r) {
    EXPECT_EQ(Px(l, 0), kGray);
    EXPECT_EQ(Px(r - 1, 0), kGray);
    EXPECT_EQ(Px(l, b_ - 1), kGray);
    EXPECT_EQ(Px(r - 1, b_ / 2), kFace);
    EXPECT_EQ(Px(l + 5, b_ - 1), kFace);
  }
  DWORD area_ = 0;
  HWND bar_ = nullptr;
  int b_ = 0;
};

TEST_F(StatusWindowTest, RaisedAndSunkenFrames) {
  // Moves the button to columns 20 to 59, so its left edge is checked away from the edge of the
  // bar, and x 100 is clearly outside it.
  const DWORD spacer = lib_.CreateObject(area_, 0, 0, 20, SBO_TEXT);
  const DWORD button = lib_.CreateObject(area_, 0, spacer, 40, SBO_LEFTBUTTON);
  lib_.InvalidateArea(area_, 1);
  ExpectRaised(20, 60);
  Press(30);
  ExpectSunken(20, 60);
  // Dragged off it paints raised again; back on, sunken.
  h_.MouseMove(bar_, 100, 5);
  ExpectRaised(20, 60);
  h_.MouseMove(bar_, 30, 5);
  ExpectSunken(20, 60);
  h_.MouseMove(bar_, 100, 5);
  Up(100);
  ExpectRaised(20, 60);
  EXPECT_TRUE(rec_.events.empty());  // released outside: nothing activated
  Press(30);
  Up(30);
  ExpectRaised(20, 60);
  EXPECT_EQ(rec_.events, (std::vector<StatusEvent>{{2, button, 0, ""}}));
  WinWriteScreenshot("statusbar-frames.png");
}

TEST_F(StatusWindowTest, TextColoursAndAlignment) {
  const DWORD plain = lib_.CreateObject(area_, 0, 0, 100, SBO_TEXT);
  const DWORD alert = lib_.CreateObject(area_, 0, plain, 100, SBO_TEXT);
  const DWORD disabled = lib_.CreateObject(area_, 0, alert, 100, SBO_TEXT | SBO_LEFTBUTTON);
  const DWORD centred = lib_.CreateObject(area_, 0, disabled, 100, SBO_TEXT | SBO_CENTER);
  const DWORD right = lib_.CreateObject(area_, 0, centred, 100, SBO_TEXT | SBO_RIGHT);
  // State 0 disables the button, which must both turn its text gray and make it ignore the click
  // at the end.
  lib_.SetState(disabled, 0);
  for (DWORD id : {plain, alert, disabled, centred, right}) rec_.texts[id] = "Wi";
  // With this style word the ink is expected in red and none of it in black. The callback supplies
  // it during the repaint, so it has to be set before InvalidateArea.
  rec_.styles[alert] = 0x0440;
  lib_.InvalidateArea(area_, 1);
  // The objects are 100 wide and start at 0, 100, 200, 300 and 400. Each range stays a few pixels
  // inside its object to keep frame pixels out of the ink search.
  EXPECT_TRUE(Any(2, 1, 97, b_ - 2, RGB(0, 0, 0)));
  EXPECT_TRUE(Any(102, 1, 197, b_ - 2, RGB(255, 0, 0)));
  EXPECT_FALSE(Any(102, 1, 197, b_ - 2, RGB(0, 0, 0)));
  EXPECT_TRUE(Any(202, 1, 297, b_ - 2, kGray));
  EXPECT_FALSE(Any(202, 1, 297, b_ - 2, RGB(0, 0, 0)));
  // Left: ink near the left edge only; centred: around the middle; right: near the end.
  EXPECT_TRUE(Any(2, 1, 20, b_ - 2, RGB(0, 0, 0)));
  EXPECT_FALSE(Any(20, 1, 97, b_ - 2, RGB(0, 0, 0)));
  // The centred object spans 300 to 399, so "Wi" must fall around x 350: nothing before 335, ink
  // between 335 and 365.
  EXPECT_FALSE(Any(302, 1, 335, b_ - 2, RGB(0, 0, 0)));
  EXPECT_TRUE(Any(335, 1, 365, b_ - 2, RGB(0, 0, 0)));
  EXPECT_FALSE(Any(402, 1, 475, b_ - 2, RGB(0, 0, 0)));
  EXPECT_TRUE(Any(475, 1, 497, b_ - 2, RGB(0, 0, 0)));
  // A disabled button ignores clicks.
  Press(250);
  Up(250);
  EXPECT_TRUE(rec_.events.empty());
}

TEST_F(StatusWindowTest, BitmapsAreCentredAndNoneLeavesLightGray) {
  const DWORD icon = lib_.CreateObject(area_, 0, 0, 31, SBO_GRAPHIC);
  const DWORD empty = lib_.CreateObject(area_, 0, icon, 31, SBO_GRAPHIC);
  rec_.bitmaps[icon] = RGB(0, 0, 255);
  lib_.InvalidateArea(area_, 1);
  // The recorder's bitmap is 10 x 6. In a width of 31, x0 is 21 / 2 = 10, so blue fills columns 10
  // to 19, while 9 and 20 must show something else.
  const int x0 = (31 - 10) / 2, y0 = (b_ - 6) / 2;
  EXPECT_EQ(Px(x0, y0), RGB(0, 0, 255));
  EXPECT_EQ(Px(x0 + 9, y0 + 5), RGB(0, 0, 255));
  EXPECT_NE(Px(x0 - 1, y0), RGB(0, 0, 255));
  EXPECT_NE(Px(x0 + 10, y0), RGB(0, 0, 255));
  EXPECT_NE(Px(x0, y0 + 6), RGB(0, 0, 255));
  // The second object starts at x 31 and has no bitmap, so two opposite points inside its frame
  // must show the plain face colour.
  EXPECT_EQ(Px(31 + 1, 1), kFace);
  EXPECT_EQ(Px(31 + 28, b_ - 3), kFace);
  // SETOBJECTGRAPHIC with none clears the inside at once.
  lib_.SetGraphic(icon, 0, nullptr);
  EXPECT_EQ(Px(x0 + 2, y0 + 2), kFace);
  (void)empty;
}

// The library is loaded before the loop, and each row writes a new WIN.INI. The rows can only pass
// if the timing is read again after loading, by the time of the press. The rows also cover the
// limits: KeyboardSpeed=31 would give 1000 / 32 = 31, but 55 is expected, and KeyboardDelay=9
// stops at 1500.
TEST_F(StatusWindowTest, AutoRepeatTimingFromWinIni) {
  struct Case {
    const char* windows;  // WIN.INI [Windows] lines
    DWORD initial, period;
  } cases[] = {
      {"", 1000, 62},                                        // KeyboardSpeed 32 is taken as 31
      {"KeyboardDelay=1\r\nKeyboardSpeed=15\r\n", 500, 62},  // 1000 / 16
      {"KeyboardDelay=0\r\nKeyboardSpeed=65535\r\n", 55, 55},
      {"KeyboardDelay=9\r\nKeyboardSpeed=-1\r\n", 1500, 3000},
      {"KeyboardDelay=1\r\nKeyboardSpeed=31\r\n", 500, 55},
  };
  const DWORD button = lib_.CreateObject(area_, 0, 0, 40, SBO_LEFTBUTTON | SBO_REPEAT);
  for (const Case& c : cases) {
    WriteWinIni(std::string("[Windows]\r\n") + c.windows);
    rec_.events.clear();
    Press(10);
    // Stopping one unit short and then adding one pins the tick to the exact moment, both for the
    // first delay and for the period after it.
    h_.Advance(c.initial - 1);
    EXPECT_EQ(rec_.Of(2).size(), 0u) << c.windows;
    h_.Advance(1);
    EXPECT_EQ(rec_.Of(2).size(), 1u) << c.windows;
    h_.Advance(c.period - 1);
    EXPECT_EQ(rec_.Of(2).size(), 1u) << c.windows;
    h_.Advance(1);
    EXPECT_EQ(rec_.Of(2).size(), 2u) << c.windows;
    Up(10);
    h_.Advance(5000);
    EXPECT_EQ(rec_.Of(2).size(), 2u) << c.windows;  // a release after ticks calls nothing more
  }
  // Released before the first tick: one activation.
  WriteWinIni("");
  rec_.events.clear();
  Press(10);
  // 500 is within the initial delay of 1000 that applies without settings, so the single event
  // comes from the release and not from a tick.
  h_.Advance(500);
  Up(10);
  h_.Advance(3000);
  EXPECT_EQ(rec_.events, (std::vector<StatusEvent>{{2, button, 0, ""}}));
  // Dragged off, the repeat stops; back on, it goes on at the repeat period.
  rec_.events.clear();
  Press(10);
  h_.MouseMove(bar_, 200, 5);
  h_.Advance(3000);
  EXPECT_TRUE(rec_.events.empty());
  h_.MouseMove(bar_, 10, 5);
  // Only the period of 62 has to pass after coming back, not the initial delay of 1000 again.
  h_.Advance(62);
  EXPECT_EQ(rec_.Of(2).size(), 1u);
  Up(10);
}

class StatusPopupTest : public StatusWindowTest {
 protected:
  void SetUp() override {
    StatusWindowTest::SetUp();
    // A popup button at the left end of the bar, columns 0 to 119, so Click(10) always lands on
    // it. It needs an item list in the recorder before a click opens anything.
    button_ = lib_.CreateObject(area_, 0, 0, 120, SBO_TEXT | SBO_POPUP | SBO_LEFTBUTTON);
    lib_.InvalidateArea(area_, 1);
  }
  // Looks the window up afresh on each call, so the result turns null as soon as the list has
  // closed. A handle kept from before would not show that.
  HWND Popup() { return VisibleWindowOfClass("StatusPopupWnd"); }
  HWND List() { return Popup() ? GetWindow(Popup(), GW_CHILD) : nullptr; }
  RECT ButtonOnScreen() {
    RECT r{0, 0, 120, b_};
    // A RECT is laid out as two POINTs, so a count of 2 maps both of its corners to the screen.
    MapWindowPoints(bar_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void Click(int x) {
    h_.Advance(1000);  // never a double click
    Press(x);
    Up(x);
  }
  DWORD button_ = 0;
};

TEST_F(StatusPopupTest, AListThatFitsOpensAboveTheButtonWithItsItems) {
  rec_.items = {"one", "-", "two", "three"};
  rec_.current = 2;
  Click(10);
  ASSERT_TRUE(Popup());
  RECT pr;
  GetWindowRect(Popup(), &pr);
  const int h = lib_.Height() - 6;  // the text height
  EXPECT_EQ(pr.bottom, ButtonOnScreen().top);
  // The height follows the count callback, which answers 4, and not the three rows that end up in
  // the list; the 2 is the popup's border.
  EXPECT_EQ(pr.bottom - pr.top, 4 * h + 2);
  EXPECT_EQ(pr.left, ButtonOnScreen().left);
  EXPECT_EQ(pr.right - pr.left, 120);
  EXPECT_EQ(WinHarness::ListItems(List()), (std::vector<std::string>{"one", "two", "three"}));
  // The current index is used as a list row without allowing for the skipped "-": row 2 is
  // "three", although items[2] is "two".
  EXPECT_EQ(SendMessage(List(), LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetFocus(), List());
  EXPECT_FALSE(GetWindowLong(List(), GWL_STYLE) & WS_VSCROLL);
  WinWriteScreenshot("statusbar-popup.png");
  // A click on an item chooses it; the list closes.
  h_.MouseDown(List(), 5, h + h / 2);
  h_.MouseUp(List(), 5, h + h / 2);
  EXPECT_EQ(rec_.Of(6), (std::vector<StatusEvent>{{6, button_, 1, "two"}}));
  EXPECT_FALSE(Popup());
}

TEST_F(StatusPopupTest, MoreItemsThanFitScrollInWholeRows) {
  for (int i = 0; i < 30; ++i) rec_.items.push_back("item " + std::to_string(i));
  Click(10);
  ASSERT_TRUE(Popup());
  RECT pr, owner;
  GetWindowRect(Popup(), &pr);
  GetClientRect(owner_, &owner);
  MapWindowPoints(owner_, nullptr, reinterpret_cast<POINT*>(&owner), 2);
  const int h = lib_.Height() - 6;
  // The space between the top of the owner's client area and the button, less the popup's two
  // border pixels.
  const int room = ButtonOnScreen().top - owner.top - 2;
  // Integer division drops a partly visible row. With a room of 99 and rows of 13, 99 / 13 is 7,
  // so the popup would be 7 * 13 + 2 = 93 high.
  EXPECT_EQ(pr.bottom - pr.top, room / h * h + 2);
  EXPECT_TRUE(GetWindowLong(List(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(WinHarness::ListItems(List()).size(), 30u);
}

TEST_F(StatusPopupTest, KeysCloseTheList) {
  struct Case {
    UINT vk;
    std::vector<UINT> mods;
    int index;
    const char* text;
  } cases[] = {{VK_RETURN, {}, 1, "b"}, {VK_SPACE, {}, 1, "b"}, {VK_ESCAPE, {}, -1, ""}, {'X', {VK_CONTROL}, -1, ""}};
  rec_.items = {"a", "b"};
  // Preselects "b", which is why Return and Space report index 1 without any arrow key. Escape and
  // Ctrl+X must report a dismissal instead, with index -1 and an empty text.
  rec_.current = 1;
  for (const Case& c : cases) {
    rec_.events.clear();
    Click(10);
    ASSERT_TRUE(Popup());
    h_.Key(c.vk, c.mods);
    EXPECT_EQ(rec_.Of(6), (std::vector<StatusEvent>{{6, button_, c.index, c.text}})) << c.vk;
    EXPECT_FALSE(Popup());
  }
}

TEST_F(StatusPopupTest, ClickingTheButtonOfAnOpenListOnlyClosesIt) {
  rec_.items = {"a", "b"};
  Click(10);
  ASSERT_TRUE(Popup());
  Click(10);
  // Exactly one event: the second click dismisses the list, and its release must not open it
  // again. Slot 2 stays silent throughout, although the button also has the SBO_LEFTBUTTON bit.
  EXPECT_EQ(rec_.Of(6), (std::vector<StatusEvent>{{6, button_, -1, ""}}));
  EXPECT_FALSE(Popup());
  EXPECT_TRUE(rec_.Of(2).empty());
  // The next click opens it again.
  Click(10);
  EXPECT_TRUE(Popup());
}

TEST_F(StatusPopupTest, DoubleClicksToggleTheListAndNoItemsOpenNothing) {
  rec_.items = {"a"};
  // Sent straight to the bar, so the test does not depend on click timing. The first message must
  // open the list just as a single press does, and the second must dismiss it.
  SendMessage(bar_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 5));
  EXPECT_TRUE(Popup());
  SendMessage(bar_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 5));
  EXPECT_FALSE(Popup());
  EXPECT_EQ(rec_.Of(6), (std::vector<StatusEvent>{{6, button_, -1, ""}}));
  rec_.items.clear();
  rec_.events.clear();
  // With a count of 0 there is no window and also no slot 6 event, since no list was open to be
  // dismissed.
  Click(10);
  EXPECT_FALSE(Popup());
  EXPECT_TRUE(rec_.events.empty());
}

TEST_F(StatusPopupTest, DeletingAnObjectClosesTheOpenList) {
  rec_.items = {"a"};
  // The deleted object is not the list's own button: removing any neighbour in the area must
  // already dismiss the list, and the event still names the button.
  const DWORD other = lib_.CreateObject(area_, 0, button_, 40, SBO_TEXT);
  Click(10);
  ASSERT_TRUE(Popup());
  lib_.DeleteObject(other);
  EXPECT_FALSE(Popup());
  EXPECT_EQ(rec_.Of(6), (std::vector<StatusEvent>{{6, button_, -1, ""}}));
}

}  // namespace

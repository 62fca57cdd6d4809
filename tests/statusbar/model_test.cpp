// The status bar library through its exports: ids, areas and objects, groups and the
// layout, texts, callback slots, WHEREIS and the font sizes.
#include <gtest/gtest.h>

#include "sblib.h"
#include "win/gdi_host.h"
#include "win/memory.h"

namespace {

class StatusModelTest : public StatusLibTest {
 protected:
  void SetUp() override {
    StatusLibTest::SetUp();
    Load();
  }
  int16_t Left(DWORD area, DWORD obj) { return static_cast<int16_t>(Where(area, obj).left); }
  int16_t Right(DWORD area, DWORD obj) { return static_cast<int16_t>(Where(area, obj).right); }
  // Paints the first 200 pixels of the bar white (outside the library).
  void Whiten(DWORD area) {
    HDC dc = GetDC(AreaWindow(area));
    RECT r{0, 0, 200, 17};
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(AreaWindow(area), dc);
  }
};

TEST_F(StatusModelTest, IdsAreTheSmallestFreeNumbersInOneSpace) {
  const DWORD area = lib_.CreateArea(0, owner_, kStatusCallbackTableBytes, &rec_.table);
  EXPECT_EQ(area, 1u);
  EXPECT_EQ(lib_.CreateObject(area, 0, 0, 10, SBO_TEXT), 2u);
  EXPECT_EQ(lib_.CreateObject(area, 0, 2, 10, SBO_TEXT), 3u);
  EXPECT_EQ(lib_.CreateObject(area, 0, 3, 10, SBO_TEXT), 4u);
  EXPECT_EQ(lib_.DeleteObject(3), 1);
  EXPECT_EQ(lib_.CreateObject(area, 0, 4, 10, SBO_TEXT), 3u);
  // A second area takes the next free number too.
  const DWORD second = lib_.CreateArea(0, owner_, kStatusCallbackTableBytes, &rec_.table);
  EXPECT_EQ(second, 5u);
  EXPECT_EQ(lib_.DestroyArea(area), 1);
  EXPECT_EQ(lib_.CreateObject(second, 0, 0, 10, SBO_TEXT), 1u);
  EXPECT_EQ(lib_.CreateObject(second, 0, 0, 10, SBO_TEXT), 2u);
  // Unknown ids change nothing.
  EXPECT_EQ(lib_.CreateObject(99, 0, 0, 10, SBO_TEXT), 0u);
  EXPECT_EQ(lib_.DeleteObject(99), 0);
  EXPECT_EQ(lib_.SetText(99, "x", 0), 0);
  EXPECT_EQ(lib_.DestroyArea(99), 0);
  EXPECT_EQ(lib_.DestroyArea(second), 1);
}

TEST_F(StatusModelTest, ObjectsSitSideBySideInListOrder) {
  const DWORD area = MakeArea();
  const DWORD a = lib_.CreateObject(area, 0, 0, 30, SBO_GRAPHIC);
  const DWORD b = lib_.CreateObject(area, 0, a, 50, SBO_TEXT);
  const DWORD c = lib_.CreateObject(area, 0, b, 20, SBO_TEXT);
  EXPECT_EQ(Left(area, a), 0);
  EXPECT_EQ(Left(area, b), 30);
  EXPECT_EQ(Left(area, c), 80);
  EXPECT_EQ(Right(area, c), 100);
  // Behind an id that is not there: first, and everything moves right by its width.
  const DWORD d = lib_.CreateObject(area, 0, 77, 5, SBO_TEXT);
  EXPECT_EQ(Left(area, d), 0);
  EXPECT_EQ(Left(area, a), 5);
  EXPECT_EQ(Right(area, c), 105);
  // Deleting closes the gap.
  lib_.DeleteObject(b);
  EXPECT_EQ(Left(area, c), 35);
  EXPECT_EQ(Where(area, c).bottom, static_cast<int>(lib_.Height() - 2));  // the object height
}

TEST_F(StatusModelTest, GroupsHoldTheirChildrenInsideTheirWidth) {
  const DWORD area = MakeArea();
  const DWORD first = lib_.CreateObject(area, 0, 0, 40, SBO_TEXT);
  const DWORD group = lib_.CreateObject(area, 0, first, 100, SBO_GROUP);
  const DWORD last = lib_.CreateObject(area, 0, group, 30, SBO_TEXT);
  const DWORD x = lib_.CreateObject(area, group, 0, 60, SBO_TEXT);
  const DWORD y = lib_.CreateObject(area, group, x, 60, SBO_TEXT);
  const DWORD fill = lib_.CreateObject(area, group, 0, 0, SBO_TEXT | SBO_FILL);
  // The fill child takes what the group's width leaves behind it (not less than 0).
  EXPECT_EQ(Where(area, fill).right - Where(area, fill).left, 0);
  EXPECT_EQ(Left(area, x), 40);
  EXPECT_EQ(Left(area, y), 100);
  EXPECT_EQ(Right(area, y), 160);  // past the group's right edge (140)
  EXPECT_EQ(Left(area, last), 140);
  // Moving the group moves its children; deleting it frees their ids.
  lib_.DeleteObject(first);
  EXPECT_EQ(Left(area, x), 0);
  EXPECT_EQ(Left(area, last), 100);
  EXPECT_EQ(lib_.DeleteObject(group), 1);
  EXPECT_EQ(Where(area, x).left, -1);
  EXPECT_EQ(lib_.CreateObject(area, 0, 0, 10, SBO_TEXT), first);  // the smallest free id
  EXPECT_EQ(lib_.CreateObject(area, 0, 0, 10, SBO_TEXT), group);
  EXPECT_EQ(lib_.CreateObject(area, 0, 0, 10, SBO_TEXT), x);
  // A group id that names nothing makes nothing.
  EXPECT_EQ(lib_.CreateObject(area, 999, 0, 10, SBO_TEXT), 0u);
}

TEST_F(StatusModelTest, ATopLevelFillObjectTakesTheRoomLeftWhenPainted) {
  const DWORD area = MakeArea();
  const DWORD icon = lib_.CreateObject(area, 0, 0, 31, SBO_GRAPHIC);
  const DWORD msg = lib_.CreateObject(area, 0, icon, 500, SBO_TEXT | SBO_FILL);
  const DWORD clock = lib_.CreateObject(area, 0, msg, 110, SBO_TEXT);
  lib_.InvalidateArea(area, 1);
  RECT client;
  GetClientRect(AreaWindow(area), &client);
  EXPECT_EQ(Right(area, msg), client.right - 110);
  EXPECT_EQ(Right(area, clock), client.right);
}

TEST_F(StatusModelTest, ANewTextIsDrawnAtOnceAndTheSameTextDrawsNothing) {
  const DWORD area = MakeArea();
  const DWORD t = lib_.CreateObject(area, 0, 0, 200, SBO_TEXT);
  h_.Pump();
  Whiten(area);
  EXPECT_EQ(lib_.SetText(t, "Ready", 0x40), 1);
  EXPECT_NE(WinHarness::Pixel(AreaWindow(area), 3, 3), RGB(255, 255, 255));  // the opaque text background
  Whiten(area);
  EXPECT_EQ(lib_.SetText(t, "Ready", 0x40), 1);
  EXPECT_EQ(WinHarness::Pixel(AreaWindow(area), 3, 3), RGB(255, 255, 255));
}

TEST_F(StatusModelTest, KeepLastShowsTheLastTextForAnEmptyBuffer) {
  const DWORD area = MakeArea();
  const DWORD t = lib_.CreateObject(area, 0, 0, 200, SBO_TEXT);
  lib_.SetText(t, "kept", 0);
  rec_.styles[t] = SBS_KEEPLAST;  // the callback leaves the buffer empty
  lib_.InvalidateArea(area, 1);
  Whiten(area);
  lib_.SetText(t, "kept", 0);  // still the last text: nothing drawn
  EXPECT_EQ(WinHarness::Pixel(AreaWindow(area), 3, 3), RGB(255, 255, 255));
  rec_.styles[t] = 0;  // without the bit the empty text becomes the last one
  lib_.InvalidateArea(area, 1);
  Whiten(area);
  lib_.SetText(t, "kept", 0);
  EXPECT_NE(WinHarness::Pixel(AreaWindow(area), 3, 3), RGB(255, 255, 255));
}

TEST_F(StatusModelTest, OnlySlotsWithinTheTableSizeAreCalled) {
  const DWORD area = MakeArea(40);  // slots 0 to 4
  const DWORD b = lib_.CreateObject(area, 0, 0, 50, SBO_LEFTBUTTON | SBO_RIGHTBUTTON);
  HWND w = AreaWindow(area);
  // Each press paints the button sunken before the release, as with a person's click.
  h_.MouseDown(w, 10, 5);
  h_.MouseUp(w, 10, 5);
  h_.MouseDown(w, 10, 5, WM_RBUTTONDOWN);
  h_.MouseUp(w, 10, 5, WM_RBUTTONUP);
  SendMessage(w, WM_NCHITTEST, 0, 0);
  EXPECT_EQ(rec_.Of(2).size(), 1u);
  EXPECT_TRUE(rec_.Of(7).empty());
  EXPECT_TRUE(rec_.Of(8).empty());
  // With the full table both are called; the hit test answers what slot 7 answers.
  rec_.events.clear();
  rec_.hitTest = HTTRANSPARENT;
  const DWORD full = MakeArea();
  const DWORD c = lib_.CreateObject(full, 0, 0, 50, SBO_LEFTBUTTON | SBO_RIGHTBUTTON);
  EXPECT_EQ(lib_.ActivateRight(c), 1);
  EXPECT_EQ(SendMessage(AreaWindow(full), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(rec_.Of(8).size(), 1u);
  ASSERT_EQ(rec_.Of(7).size(), 1u);
  (void)b;
}

TEST_F(StatusModelTest, ActivateButtonCallsOnlyForEnabledLeftButtons) {
  const DWORD area = MakeArea();
  const DWORD button = lib_.CreateObject(area, 0, 0, 50, SBO_LEFTBUTTON);
  const DWORD text = lib_.CreateObject(area, 0, button, 50, SBO_TEXT);
  EXPECT_EQ(lib_.Activate(button), 1);
  EXPECT_EQ(lib_.Activate(text), 1);  // known, nothing happens
  lib_.SetState(button, 0);
  EXPECT_EQ(lib_.Activate(button), 1);
  EXPECT_EQ(lib_.Activate(12345), 0);
  EXPECT_EQ(rec_.events, (std::vector<StatusEvent>{{2, button, 0, ""}}));
}

TEST_F(StatusModelTest, WhereIsAnswersAreasObjectsAndIndexes) {
  const DWORD area = MakeArea();
  const DWORD a = lib_.CreateObject(area, 0, 0, 30, SBO_TEXT);
  const DWORD b = lib_.CreateObject(area, 0, a, 40, SBO_TEXT);
  const int16_t height = static_cast<int16_t>(lib_.Height() - 2);
  struct Case {
    WORD version, count, areaId, objectId, index;
    int16_t result;
    StatusWhereIsAnswer answer;
  } cases[] = {
      {0x0500, 1, static_cast<WORD>(area), 0, 0, 3, {}},
      {0x0600, 0, static_cast<WORD>(area), 0, 0, 2, {}},
      {0x0600, 1, 77, 0, 0, 20, {}},
      {0x0600, 1, 0xFFFF, 0, 0, 20, {}},
      {0x0600, 1, static_cast<WORD>(area), 99, 0, 21, {}},
      {0x0600, 1, static_cast<WORD>(area), 0, 3, 22, {}},
      {0x0600, 1, static_cast<WORD>(area), static_cast<WORD>(b), 0, 0, {30, 0, 70, static_cast<WORD>(height), 0}},
      {0x0600, 1, static_cast<WORD>(area), 0, 1, 0, {0, 0, 30, static_cast<WORD>(height), 0}},
      {0x0600, 1, static_cast<WORD>(area), 0, 0, 0, {0, 0, 600, static_cast<WORD>(lib_.Height()), 0}},
  };
  const WORD window = WinHandleWord(AreaWindow(area));
  for (const Case& c : cases) {
    StatusWhereIsQuery q{c.areaId, 7, 7, c.objectId, c.index};
    StatusWhereIsAnswer ans{9, 9, 9, 9, 9};
    StatusWhereIsRequest req{c.version, c.count, &q, &ans};
    EXPECT_EQ(lib_.WhereIs(0, &req), c.result) << c.version << " " << c.objectId << " " << c.index;
    StatusWhereIsAnswer want = c.answer;
    if (c.result == 0) want.window = window;
    EXPECT_EQ(ans.left, want.left);
    EXPECT_EQ(ans.top, want.top);
    EXPECT_EQ(ans.right, want.right);
    EXPECT_EQ(ans.bottom, want.bottom);
    EXPECT_EQ(ans.window, want.window);
  }
  EXPECT_EQ(lib_.WhereIs(0, nullptr), 1);
}

TEST_F(StatusModelTest, AreaValuesAndStringWidth) {
  const DWORD area = lib_.CreateArea(0, owner_, kStatusCallbackTableBytes, &rec_.table);
  int16_t x = 1, y = 1, w = 1, h = 1;
  EXPECT_EQ(lib_.GetArea(area, &x, &y, &w, &h), 1);
  EXPECT_EQ(x + y + w + h, 0);  // nothing recorded before the first SETSTATUSAREA
  lib_.SetArea(area, 5, 50, 300, 999);
  lib_.GetArea(area, &x, &y, &w, &h);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, lib_.Height());  // the bar height, whatever was asked
  RECT wr;
  GetWindowRect(AreaWindow(area), &wr);
  EXPECT_EQ(wr.bottom - wr.top, lib_.Height());
  EXPECT_EQ(lib_.StringWidth(0, ""), 5);
  EXPECT_GT(lib_.StringWidth(0, "Messages: 12"), lib_.StringWidth(0, "Messages"));
}

TEST_F(StatusModelTest, DestroyingAnAreaReleasesEverything) {
  // A list open on the area is closed as a dismissal first, and the ids and last texts of
  // its objects go with it.
  const long blocks = WinLiveBlockCount();
  const DWORD area = MakeArea();
  const DWORD button = lib_.CreateObject(area, 0, 0, 80, SBO_TEXT | SBO_POPUP | SBO_LEFTBUTTON);
  const DWORD group = lib_.CreateObject(area, 0, button, 80, SBO_GROUP);
  lib_.CreateObject(area, group, 0, 40, SBO_TEXT);
  lib_.SetText(button, "a text", 0);
  rec_.items = {"one", "two"};
  lib_.Activate(button);
  h_.Pump();
  EXPECT_GT(WinLiveBlockCount(), blocks);
  EXPECT_EQ(lib_.DestroyArea(area), 1);
  EXPECT_EQ(rec_.Of(6), (std::vector<StatusEvent>{{6, button, -1, ""}}));
  EXPECT_EQ(WinLiveBlockCount(), blocks);
  EXPECT_EQ(lib_.CreateArea(0, owner_, kStatusCallbackTableBytes, &rec_.table), 1u);
}

TEST_F(StatusModelTest, MemoryComesFromTheGlobalHeapWhenTheLocalOneIsFull) {
  const DWORD area = MakeArea();
  // The object's local block fails; it is made in a global block and freed by its tag.
  const long blocks = WinLiveBlockCount();
  WinFailAllocation(1);
  const DWORD obj = lib_.CreateObject(area, 0, 0, 10, SBO_TEXT);
  EXPECT_NE(obj, 0u);
  lib_.SetText(obj, "t", 0);
  lib_.DeleteObject(obj);
  EXPECT_EQ(WinLiveBlockCount(), blocks);
  // Nothing to be had anywhere: no object and no id used up.
  WinFailAllocation(1, -1);
  EXPECT_EQ(lib_.CreateObject(area, 0, 0, 10, SBO_TEXT), 0u);
  WinFailAllocation(0);
  EXPECT_EQ(lib_.CreateObject(area, 0, 0, 10, SBO_TEXT), obj);
}

// The font follows WIN.INI [intl] iCountry and the screen; the bar is its text height +
// 4 + 2 borders.
class StatusFontTest : public StatusLibTest {};

int TextHeight(int height, BYTE charSet, BYTE pitch, const char* face) {
  HFONT font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, pitch, face);
  HDC dc = GetDC(nullptr);
  HFONT old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return tm.tmHeight;
}

TEST_F(StatusFontTest, HeightsByCountryAndScreen) {
  const char* japanese = "\x95\x57\x8F\x80\x96\xBE\x92\xA9";
  struct Case {
    const char* winIni;
    int screenWidth;
    int height;  // the font asked for
    BYTE charSet, pitch;
    const char* face;
  } cases[] = {
      {"", 1024, 13, 0, 0x20, "Helv"},  // the system font is 16 pixels high
      {"[intl]\r\niCountry=49\r\n", 1024, 13, 0, 0x20, "Helv"},
      {"[intl]\r\niCountry=81\r\n", 800, 15, 128, 0x10, japanese},
      {"[intl]\r\niCountry=81\r\n", 1024, 20, 128, 0x10, japanese},
  };
  for (const Case& c : cases) {
    DestroyWindow(owner_);
    owner_ = nullptr;
    GdiResetScreen(c.screenWidth, 768);
    WriteWinIni(c.winIni);
    ASSERT_TRUE(lib_.Load());
    EXPECT_EQ(lib_.Height(), TextHeight(c.height, c.charSet, c.pitch, c.face) + 4 + 2) << c.winIni << c.screenWidth;
    lib_.Free();
  }
  GdiResetScreen(1024, 768);
}

}  // namespace

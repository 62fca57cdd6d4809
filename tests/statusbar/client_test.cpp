// The main frame's status bar: the seven objects, the message history, the texts of the
// status log and the counters, and the clock under the [intl] pictures.
#include <string>
#include <vector>

#include "frametest.h"
#include "monitor/monitorapp.h"
#include "monitor/statusbar.h"
#include "monitor/statuslog.h"
#include "stats/statsvc.h"
#include "win/user_host.h"

namespace {

class StatusClientTest : public FrameTest {};

TEST_F(StatusClientTest, SevenObjectsAcrossTheBottomOfTheFrame) {
  ASSERT_TRUE(Open());
  const StatusBarObjects& ids = StatusBarIds();
  ASSERT_NE(ids.area, 0u);
  RECT client;
  frame_->GetClientRect(&client);
  const RECT bar = InFrame(StatusWindow());
  EXPECT_EQ(bar.bottom, client.bottom);
  EXPECT_EQ(bar.bottom - bar.top, StatusBarHeight());
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.right, client.right);
  RECT inner;
  GetClientRect(StatusWindow(), &inner);
  const int W = inner.right;
  struct Case {
    DWORD id;
    int left, right;
  } cases[] = {
      {ids.icon, 0, 31},
      {ids.message, 31, W - 331},  // the room the others leave
      {ids.counters, W - 331, W - 141},
      {ids.messages, W - 331, W - 238},
      {ids.records, W - 238, W - 145},
      {ids.clock, W - 141, W - 31},
      {ids.chooser, W - 31, W},
  };
  for (const Case& c : cases) {
    const RECT r = Where(c.id);
    EXPECT_EQ(r.left, c.left) << c.id;
    EXPECT_EQ(r.right, c.right) << c.id;
  }
  // The area follows the frame's size.
  frame_->MoveWindow(0, 0, 640, 480);
  h_.Pump();
  frame_->GetClientRect(&client);
  EXPECT_EQ(InFrame(StatusWindow()).bottom, client.bottom);
  GetClientRect(StatusWindow(), &inner);
  EXPECT_EQ(Where(ids.message).right, inner.right - 331);
}

TEST_F(StatusClientTest, TheHistoryKeepsTheTenNewestAndListsThemOldestFirst) {
  ASSERT_TRUE(Open());
  const DWORD msg = StatusBarIds().message;
  SetStatusText(msg, "before", kStatusTextPlain);  // history mode off: the single text
  SetStatusHistoryMode(TRUE);
  for (int i = 1; i <= 11; ++i) SetStatusText(msg, ("line " + std::to_string(i)).c_str(), i == 11 ? 0x440 : 0x40);
  WORD flags = 0;
  EXPECT_EQ(SlotText(msg, &flags), "line 11");
  EXPECT_EQ(flags, 0x440);
  int16_t current = -1;
  const std::vector<std::string> items = PopupItems(msg, &current);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(items.front(), "line 2");
  EXPECT_EQ(items.back(), "line 11");
  // Off and on again: each mode shows its own text, neither is lost.
  SetStatusHistoryMode(FALSE);
  EXPECT_EQ(SlotText(msg), "before");
  SetStatusText(msg, "", kStatusTextPlain);
  EXPECT_EQ(SlotText(msg), "");
  SetStatusHistoryMode(TRUE);
  EXPECT_EQ(SlotText(msg), "line 11");
  EXPECT_EQ(PopupItems(msg).size(), 10u);
  // Long texts are cut where the bar takes them.
  const std::string longText(200, 'x');
  SetStatusText(msg, longText.c_str(), kStatusTextPlain);
  EXPECT_EQ(SlotText(msg), std::string(127, 'x'));
  EXPECT_EQ(PopupItems(msg).back(), std::string(121, 'x'));
  // Only the four text objects take texts.
  EXPECT_EQ(SetStatusText(StatusBarIds().chooser, "x", 0x40), 0);
  EXPECT_EQ(SetStatusText(StatusBarIds().records, "Records: 5", 0x40), 1);
  EXPECT_EQ(SlotText(StatusBarIds().records), "Records: 5");
}

TEST_F(StatusClientTest, StatusLinesCountersAndDiskActivityReachTheBar) {
  ASSERT_TRUE(Open());
  LogStatus("Parser: a line", TRUE);
  WORD flags = 0;
  EXPECT_EQ(SlotText(StatusBarIds().message, &flags), "Parser: a line");
  EXPECT_EQ(flags, kStatusTextAlert);
  CMonitorState state;
  state.m_messageCount = 3;
  state.m_recordCount = 1234;
  ShowCounters(&state);
  EXPECT_EQ(SlotText(StatusBarIds().messages), "Messages: 3");
  EXPECT_EQ(SlotText(StatusBarIds().records), "Records: 1234");
  // The activity picture shows while the disk is busy.
  auto bitmapOf = [](DWORD id) {
    HBITMAP bm = reinterpret_cast<StatusBitmapProc>(StatusBarCallbacks().entry[kStatusCbBitmap].proc)(id, nullptr);
    const bool there = bm != nullptr;
    if (bm) DeleteObject(bm);
    return there;
  };
  SetDiskActivity(TRUE);
  EXPECT_TRUE(bitmapOf(StatusBarIds().icon));
  SetDiskActivity(FALSE);
  EXPECT_FALSE(bitmapOf(StatusBarIds().icon));
  EXPECT_TRUE(bitmapOf(StatusBarIds().chooser));
  EXPECT_EQ(SetStatusIconState(StatusBarIds().message, 0), 0);
}

TEST_F(StatusClientTest, TheClockFollowsTheIntlPictures) {
  struct Case {
    const char* intl;
    const char* clock;
  } cases[] = {
      {"", "12/19/95  02:03 PM"},
      {"sShortDate=dd.MM.yyyy\r\niTime=1\r\n", "19.12.1995  14:03"},
      {"sShortDate=yyyy-MM-dd\r\ns2359=pm\r\n", "1995-12-19  02:03 pm"},
      {"sShortDate=M/d/yy\r\niTLzero=0\r\nsTime=.\r\n", "12/19/95  2.03 PM"},
  };
  ASSERT_TRUE(Open());
  for (const Case& c : cases) {
    WriteWinFile("WIN.INI", std::string("[intl]\r\n") + c.intl);
    SendMessage(frame_->m_hWnd, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    EXPECT_EQ(SlotText(StatusBarIds().clock), c.clock) << c.intl;
  }
  // A change of another section leaves the clock as it is.
  WriteWinFile("WIN.INI", "[intl]\r\niTime=1\r\n");
  SendMessage(frame_->m_hWnd, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
  EXPECT_EQ(SlotText(StatusBarIds().clock), "12/19/95  2.03 PM");
  // The minute timer keeps it current.
  h_.Advance(61000);
  EXPECT_EQ(SlotText(StatusBarIds().clock), "12/19/95  2.04 PM");
}

TEST_F(StatusClientTest, WithoutTheLibraryTheProgramRunsWithoutStatusBar) {
  WriteWinFile("korvane.ini", "[Icon Palette]\r\nProgram Path=" + WinDosPath(progdir_) + "\r\n");
  WinClearHeadlessLines();
  ASSERT_TRUE(Open());
  ASSERT_FALSE(WinHeadlessLines().empty());
  EXPECT_EQ(WinHeadlessLines().front(),
            "box \"Status Bar\" \"The status bar library KVRSB04.DLL failed to load.\" OK* -> OK");
  EXPECT_EQ(StatusBarIds().area, 0u);
  EXPECT_EQ(StatusBarHeight(), 0);
  EXPECT_EQ(SetStatusText(StatusBarIds().message, "x", 0x40), 0);
  LogStatus("still logged", FALSE);  // nothing to show it in, nothing fails
  // No icon manager either: the MDI client takes the whole client area, without a word.
  EXPECT_EQ(WinHeadlessLines().size(), 1u);
  RECT client;
  frame_->GetClientRect(&client);
  const RECT mdi = InFrame(frame_->m_hWndMDIClient);
  EXPECT_EQ(mdi.bottom - mdi.top, client.bottom);
}

}  // namespace

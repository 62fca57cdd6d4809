// The icon bar: the MDI client's layout around a docked, floating or hidden bar, the
// processing button, button presses reaching the frame, the icon sets, customising and the
// [Glinttray] keys across a restart.
#include <filesystem>
#include <string>
#include <vector>

#include "findwindow.h"
#include "frametest.h"
#include "monitor/monitorapp.h"
#include "monitor/statusbar.h"
#include "win/user_host.h"

namespace {

class IconBarTest : public FrameTest {
 protected:
  SIZE Cell() {
    SIZE s{};
    ToManager(IM_CELLSIZE, 0, reinterpret_cast<LPARAM>(&s));
    return s;
  }
  // The MDI client's rectangle the layout gives for a client rectangle r.
  RECT Adjusted(RECT r) {
    CWnd::FromHandle(frame_->m_hWndMDIClient)->CalcWindowRect(&r);
    return r;
  }
  void ExpectRect(const RECT& got, const RECT& want, const char* what) {
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
  }
  // The bar's cell of a command, in the bar's client coordinates (the table's sets lay
  // cells 28 pixels wide from x 2, a gap 6).
  POINT CellCentre(int cell, int gapsBefore = 0) {
    const SIZE c = Cell();
    return POINT{2 + cell * c.cx + gapsBefore * 6 + c.cx / 2, 1 + c.cy / 2};
  }
  void ClickBar(POINT p) {
    h_.MouseDown(frame_->m_iconBar.BarWindow(), p.x, p.y);
    h_.MouseUp(frame_->m_iconBar.BarWindow(), p.x, p.y);
  }
  std::string SetName() {
    const auto* name = reinterpret_cast<LPCSTR>(ToManager(IM_SETNAME));
    return name ? name : "";
  }
};

TEST_F(IconBarTest, TheClientIsLaidOutAroundTheBarAndAboveTheStatusBar) {
  struct Case {
    const char* position;  // [Glinttray] IconBarPosition
    char side;             // t, l, r, b, or f for floating
  } cases[] = {{"", 't'}, {"2", 't'}, {"1", 'l'}, {"3", 'r'}, {"4", 'b'}, {"5", 'f'}};
  for (const Case& c : cases) {
    WriteWinFile("TALWIEW.INI", std::string("[Glinttray]\r\nIconBarPosition=") + c.position + "\r\n");
    ASSERT_TRUE(Open());
    RECT client;
    frame_->GetClientRect(&client);
    const int W = client.right, H = client.bottom - StatusBarHeight();
    const int horizontal = Cell().cy + 2, vertical = Cell().cx + 2;
    RECT bar{}, mdi{};
    switch (c.side) {
      case 't': bar = {0, 0, W, horizontal}, mdi = {0, horizontal, W, H}; break;
      case 'l': bar = {0, 0, vertical, H}, mdi = {vertical, 0, W, H}; break;
      case 'r': bar = {W - vertical, 0, W, H}, mdi = {0, 0, W - vertical, H}; break;
      case 'b': bar = {0, H - horizontal, W, H}, mdi = {0, 0, W, H - horizontal}; break;
      default: mdi = {0, 0, W, H}; break;
    }
    ExpectRect(InFrame(frame_->m_hWndMDIClient), Adjusted(mdi), c.position);
    if (c.side != 'f') {
      ExpectRect(InFrame(frame_->m_iconBar.BarWindow()), bar, c.position);
      EXPECT_EQ(ToBar(IM_STATE) & (IMS_VISIBLE | IMS_DOCKED), IMS_VISIBLE | IMS_DOCKED) << c.position;
    } else {
      EXPECT_EQ(ToBar(IM_STATE), IMS_VISIBLE);
      // A first place at the top-left corner of the frame's client area.
      RECT r;
      ASSERT_TRUE(ToBar(IM_FLOATRECT, reinterpret_cast<LPARAM>(&r)));
      POINT origin{0, 0};
      ClientToScreen(frame_->m_hWnd, &origin);
      EXPECT_GE(r.left, origin.x);
      EXPECT_GE(r.top, origin.y);
    }
    // Hidden, the client takes everything above the status bar.
    frame_->m_iconBar.Show(TRUE);
    EXPECT_FALSE(frame_->m_iconBar.IsShown());
    ExpectRect(InFrame(frame_->m_hWndMDIClient), RECT{0, 0, W, H}, "hidden");
    frame_->m_iconBar.Show(FALSE);
    EXPECT_TRUE(frame_->m_iconBar.IsShown());
    ExpectRect(InFrame(frame_->m_hWndMDIClient), Adjusted(mdi), "shown again");
    Close();
  }
}

TEST_F(IconBarTest, TheProcessingButtonFollowsTheSetting) {
  ASSERT_TRUE(Open());
  // While processing is on the bar offers to stop it (32947), otherwise to start (32897).
  auto expectButtonFor = [&](int16_t on, const char* when) {
    EXPECT_EQ(ToManager(IM_HASBUTTON, 32947) != 0, on != 0) << when;
    EXPECT_EQ(ToManager(IM_HASBUTTON, 32897) != 0, on == 0) << when;
  };
  const int16_t at = MonitorApp()->m_pSettings->ProcessMessages;
  expectButtonFor(at, "at start");
  // Pressing it switches processing; the other button shows, in every set.
  ClickBar(CellCentre(0));
  EXPECT_NE(MonitorApp()->m_pSettings->ProcessMessages, at);
  expectButtonFor(!at, "pressed once");
  frame_->m_iconBar.SelectIconSet("Second");
  expectButtonFor(!at, "in another set");
  frame_->m_iconBar.SelectIconSet("Default");
  ClickBar(CellCentre(0));
  EXPECT_EQ(MonitorApp()->m_pSettings->ProcessMessages, at);
  expectButtonFor(at, "pressed twice");
  EXPECT_NE(ReadWinFile("TALWIEW.INI").find("ProcessMessages=" + std::to_string(at)), std::string::npos);
}

TEST_F(IconBarTest, AButtonPressIsTheFramesCommand) {
  ASSERT_TRUE(Open());
  const int16_t before = MonitorApp()->m_pSettings->EnableNotification;
  ClickBar(CellCentre(1));  // 32930, Enable Notification
  EXPECT_NE(MonitorApp()->m_pSettings->EnableNotification, before);
  // A press dragged off the button does nothing.
  const POINT p = CellCentre(1);
  h_.MouseDown(frame_->m_iconBar.BarWindow(), p.x, p.y);
  h_.MouseMove(frame_->m_iconBar.BarWindow(), p.x, p.y + 200);
  h_.MouseUp(frame_->m_iconBar.BarWindow(), p.x, p.y + 200);
  EXPECT_NE(MonitorApp()->m_pSettings->EnableNotification, before);
  // The next-set button steps through the sets and comes back to the first.
  ClickBar(CellCentre(2, 1));
  EXPECT_EQ(SetName(), "Second");
  frame_->m_iconBar.ExecuteCommand(32918);
  EXPECT_EQ(SetName(), "Third");
  frame_->m_iconBar.ExecuteCommand(32918);
  EXPECT_EQ(SetName(), "Default");
}

TEST_F(IconBarTest, HoverHelpShowsTheButtonsTextWhileTheMouseRests) {
  ASSERT_TRUE(Open());
  auto tip = [] { return VisibleWindowOfClass("TipKVR05"); };
  const POINT p = CellCentre(1);
  h_.MouseMove(frame_->m_iconBar.BarWindow(), p.x, p.y);
  h_.Advance(300);
  EXPECT_FALSE(tip());
  h_.Advance(400);
  ASSERT_TRUE(tip());
  EXPECT_EQ(WinHarness::Text(tip()), "Enable Notification");
  h_.MouseMove(frame_->m_hWndMDIClient, 100, 100);
  h_.Advance(200);
  EXPECT_FALSE(tip());
  // Switched off, nothing shows.
  ToManager(IM_HOVEROFF);
  h_.MouseMove(frame_->m_iconBar.BarWindow(), p.x, p.y);
  h_.Advance(1000);
  EXPECT_FALSE(tip());
}

TEST_F(IconBarTest, TheChooserListsTheSetsAndShowsOrHidesTheBar) {
  ASSERT_TRUE(Open());
  const DWORD chooser = StatusBarIds().chooser;
  int16_t current = -1;
  EXPECT_EQ(PopupItems(chooser, &current),
            (std::vector<std::string>{"Default", "Second", "Third", "Hide Glinttray"}));
  EXPECT_EQ(current, 0);
  Choose(chooser, 3);
  EXPECT_FALSE(frame_->m_iconBar.IsShown());
  EXPECT_EQ(PopupItems(chooser).back(), "Show Glinttray");
  Choose(chooser, 2);  // a set shows the bar again
  EXPECT_TRUE(frame_->m_iconBar.IsShown());
  EXPECT_EQ(SetName(), "Third");
  PopupItems(chooser, &current);
  EXPECT_EQ(current, 2);
  // At most nine sets are listed.
  Close();
  std::string table = "button 57666 HELP Help\r\n";
  for (int i = 1; i <= 12; ++i) table += "set S" + std::to_string(i) + " = 57666\r\n";
  WriteTable(table);
  ASSERT_TRUE(Open());
  const std::vector<std::string> items = PopupItems(chooser);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[8], "S9");
}

TEST_F(IconBarTest, TheGlinttrayKeysSurviveARestart) {
  ASSERT_TRUE(Open());
  // What is kept with no keys: the set "Default", hover help on, normal icons.
  EXPECT_EQ(SetName(), "Default");
  EXPECT_TRUE(ToManager(IM_HOVERSTATE));
  EXPECT_EQ(frame_->m_iconBar.m_iconSize, 2);
  // Customised: floating, large icons, hover help off, another set.
  h_.OnModal([&](HWND dlg, const std::string& kind) {
    if (kind != "dialog") return;
    EXPECT_FALSE(IsWindowEnabled(frame_->m_hWnd));  // the frame waits for the dialog
    SendDlgItemMessage(dlg, 101, CB_SETCURSEL, 1, 0);
    CheckRadioButton(dlg, 102, 106, 106);
    CheckDlgButton(dlg, 107, BST_CHECKED);
    CheckDlgButton(dlg, 108, BST_UNCHECKED);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  SendMessage(frame_->m_hWnd, WM_COMMAND, 32843, 0);  // Tools, Glinttray...
  h_.OnModal(nullptr);
  EXPECT_TRUE(IsWindowEnabled(frame_->m_hWnd));
  EXPECT_EQ(ToBar(IM_DOCKPOS), IMP_FLOATING);
  EXPECT_EQ(frame_->m_iconBar.m_iconSize, 3);
  EXPECT_EQ(Cell().cx, 36);
  POINT moved{300, 200};  // dragged somewhere else on the screen
  ToBar(IM_MOVE, reinterpret_cast<LPARAM>(&moved));
  RECT floating;
  ToBar(IM_FLOATRECT, reinterpret_cast<LPARAM>(&floating));
  EXPECT_EQ(floating.left, 300);
  Close();
  const std::string ini = ReadWinFile("TALWIEW.INI");
  EXPECT_NE(ini.find("IconSet=Second"), std::string::npos) << ini;
  EXPECT_NE(ini.find("IconBarPosition=5"), std::string::npos) << ini;
  EXPECT_NE(ini.find("IconSize=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("HoverHelp=0"), std::string::npos) << ini;
  const std::string rect = "IconBarRect=" + std::to_string(floating.left) + "," + std::to_string(floating.top) + "," +
                           std::to_string(floating.right) + "," + std::to_string(floating.bottom);
  EXPECT_NE(ini.find(rect), std::string::npos) << ini;

  ASSERT_TRUE(Open());
  EXPECT_EQ(SetName(), "Second");
  EXPECT_FALSE(ToManager(IM_HOVERSTATE));
  EXPECT_EQ(frame_->m_iconBar.m_iconSize, 3);
  EXPECT_EQ(ToBar(IM_DOCKPOS), IMP_FLOATING);
  RECT again;
  ToBar(IM_FLOATRECT, reinterpret_cast<LPARAM>(&again));
  EXPECT_EQ(again.left, floating.left);
  EXPECT_EQ(again.top, floating.top);
}

TEST_F(IconBarTest, IconSizesAndAMissingIconLibrary) {
  // An icon size that is not 3 means normal icons.
  WriteWinFile("TALWIEW.INI", "[Glinttray]\r\nIconSize=5\r\n");
  ASSERT_TRUE(Open());
  EXPECT_EQ(frame_->m_iconBar.m_iconSize, 2);
  EXPECT_EQ(Cell().cx, 28);
  Close();
  // Large icons that cannot be loaded: a message, and the normal icons stay.
  std::filesystem::remove(progdir_ + "/libtalwicns.so");
  WriteWinFile("TALWIEW.INI", "[Glinttray]\r\nIconSize=3\r\n");
  WinClearHeadlessLines();
  ASSERT_TRUE(Open());
  ASSERT_FALSE(WinHeadlessLines().empty());
  EXPECT_EQ(WinHeadlessLines().front(), "box \"TALWICNS.DLL\" \"Unable to load SVGA Icons Resource\" OK* -> OK");
  EXPECT_EQ(frame_->m_iconBar.m_iconSize, 0);
}

TEST_F(IconBarTest, WithoutTheIconManagerTheFrameWorksOn) {
  // The status bar library is there, the icon manager is not.
  std::filesystem::create_symlink(bin_ + "/libkvrsb04.so", progdir_ + "/libkvrsb04.so");
  WriteWinFile("korvane.ini", "[Icon Palette]\r\nProgram Path=" + WinDosPath(progdir_) + "\r\n");
  WinClearHeadlessLines();
  ASSERT_TRUE(Open());
  EXPECT_TRUE(WinHeadlessLines().empty());
  EXPECT_EQ(frame_->m_iconBar.m_hwndManager, nullptr);
  EXPECT_FALSE(frame_->m_iconBar.Customize());
  RECT client;
  frame_->GetClientRect(&client);
  ExpectRect(InFrame(frame_->m_hWndMDIClient), RECT{0, 0, client.right, client.bottom - StatusBarHeight()},
             "no icon bar");
  EXPECT_EQ(PopupItems(StatusBarIds().chooser), (std::vector<std::string>{"Show Glinttray"}));
}

}  // namespace

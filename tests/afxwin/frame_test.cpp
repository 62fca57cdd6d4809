// Frames: loading from one resource id, menu updates on WM_INITMENUPOPUP, commands from
// menus and accelerators, the title, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace {

std::vector<std::string> g_log;

class CFrameApp : public CWinApp {
 public:
  BOOL m_bSaveAll = TRUE;
  BOOL SaveAllModified() override {
    g_log.push_back("saveall");
    return m_bSaveAll;
  }
};
CFrameApp theApp;

class CTestFrame : public CFrameWnd {
 public:
  BOOL m_bChecked = TRUE;
  void OnOne() { g_log.push_back("one"); }
  void OnUpdateOne(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bChecked); }
  void OnUpdateTwo(CCmdUI* pCmdUI) {
    pCmdUI->SetText("&Two (renamed)");
    pCmdUI->Enable(FALSE);
  }
  void OnThree() { g_log.push_back("three"); }
  void PostNcDestroy() override { g_log.push_back("gone"); }  // on the stack: not deleted
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
  ON_COMMAND(ID_TEST_ONE, OnOne)
  ON_UPDATE_COMMAND_UI(ID_TEST_ONE, OnUpdateOne)
  ON_UPDATE_COMMAND_UI(ID_TEST_TWO, OnUpdateTwo)
  ON_COMMAND(ID_TEST_THREE, OnThree)
END_MESSAGE_MAP()

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestModule();
    g_log.clear();
    ASSERT_TRUE(frame.LoadFrame(IDR_MAIN));
    theApp.m_pMainWnd = &frame;
  }
  void TearDown() override {
    if (frame.m_hWnd) frame.DestroyWindow();
    theApp.m_pMainWnd = nullptr;
  }
  CMenu* Popup(int i) { return frame.GetMenu()->GetSubMenu(i); }
  CTestFrame frame;
};

TEST_F(FrameTest, MenuTitleAndAcceleratorsComeFromOneResourceId) {
  CString title;
  frame.GetWindowText(title);
  EXPECT_EQ(title, "Test App");
  ASSERT_NE(frame.GetMenu(), nullptr);
  EXPECT_EQ(frame.GetMenu()->GetMenuItemCount(), 4u);
  EXPECT_NE(frame.m_hAccelTable, nullptr);

  MSG msg{};
  msg.hwnd = frame.m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = 'O';
  WinInjectKey(WM_KEYDOWN, VK_CONTROL);  // the accelerator needs Ctrl down
  WinPumpPending();
  EXPECT_TRUE(frame.PreTranslateMessage(&msg));
  WinInjectKey(WM_KEYUP, VK_CONTROL);
  WinPumpPending();
  EXPECT_EQ(g_log, std::vector<std::string>({"one"}));
}

TEST_F(FrameTest, APopupIsBroughtUpToDateByTheUpdateHandlers) {
  CMenu* pFile = Popup(0);
  frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pFile->m_hMenu), MAKELPARAM(0, FALSE));
  EXPECT_TRUE(pFile->GetMenuState(ID_TEST_ONE, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(pFile->GetMenuState(ID_TEST_TWO, MF_BYCOMMAND) & MF_GRAYED);
  CString text;
  pFile->GetMenuString(ID_TEST_TWO, text, MF_BYCOMMAND);
  EXPECT_EQ(text, "&Two (renamed)");

  // A command without any handler is grayed; one with a handler is enabled.
  CMenu* pTest = Popup(1);
  frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pTest->m_hMenu), MAKELPARAM(1, FALSE));
  EXPECT_FALSE(pTest->GetMenuState(ID_TEST_THREE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(pTest->GetMenuState(ID_TEST_NONE, MF_BYCOMMAND) & MF_GRAYED);

  // Unchecked again at the next opening.
  frame.m_bChecked = FALSE;
  frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pFile->m_hMenu), MAKELPARAM(0, FALSE));
  EXPECT_FALSE(pFile->GetMenuState(ID_TEST_ONE, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(FrameTest, ADisabledCommandDoesNotRunAndAnEnabledOneDoes) {
  frame.SendMessage(WM_COMMAND, ID_TEST_TWO, 0);  // grayed by its update handler: refused
  frame.SendMessage(WM_COMMAND, ID_TEST_THREE, 0);
  frame.SendMessage(WM_COMMAND, ID_TEST_NONE, 0);
  EXPECT_EQ(g_log, std::vector<std::string>({"three"}));
}

TEST_F(FrameTest, ClosingTheMainWindowAsksTheApplicationFirst) {
  theApp.m_bSaveAll = FALSE;
  frame.SendMessage(WM_CLOSE);
  EXPECT_NE(frame.m_hWnd, nullptr);  // refused
  theApp.m_bSaveAll = TRUE;
  frame.SendMessage(WM_CLOSE);
  EXPECT_EQ(frame.m_hWnd, nullptr);
  EXPECT_EQ(g_log, std::vector<std::string>({"saveall", "saveall", "gone"}));
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  MSG m;
  EXPECT_TRUE(::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the loop ends
}

// F1 in a menu asks for the command's help, in a dialog for the dialog's, at the frame for
// the frame's; the main window's end tells the help engine to quit.
TEST(FrameHelp, F1AsksForTheHelpOfWhatItIsOn) {
  UseTestModule();
  WinHarness h;
  auto* frame = new CTestFrame;  // its PostNcDestroy only logs: deleted at the end
  ASSERT_TRUE(frame->LoadFrame(IDR_MAIN));
  theApp.m_pMainWnd = frame;
  frame->ShowWindow(SW_SHOWNORMAL);
  h.Pump();
  WinClearHelpCalls();
  std::vector<std::string> kinds;
  h.OnModal([&](HWND, const std::string& kind) {
    kinds.push_back(kind);
    if (kind == "menu") {  // keys for the menu loop itself to read
      WinInjectKey(WM_KEYDOWN, VK_DOWN);  // "&Two"
      WinInjectKey(WM_KEYUP, VK_DOWN);
      WinInjectKey(WM_KEYDOWN, VK_F1);
      WinInjectKey(WM_KEYUP, VK_F1);
    } else {
      h.Key(VK_F1);
      h.Key(VK_ESCAPE);
    }
  });
  h.Key('F', {VK_MENU});
  EXPECT_EQ(kinds, std::vector<std::string>({"menu"}));  // the menu closed at F1
  CDialog dlg(IDD_FIELDS, frame);
  dlg.DoModal();
  // A modeless dialog sees F1 through the application's loop (its IsDialogMessage).
  CDialog modeless;
  ASSERT_TRUE(modeless.Create(IDD_FIELDS, frame));
  ::SetFocus(::GetDlgItem(modeless.m_hWnd, IDC_NAME));
  WinInjectKey(WM_KEYDOWN, VK_F1);
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) theApp.PumpMessage();
  modeless.DestroyWindow();
  frame->SetFocus();
  theApp.OnHelp();
  frame->DestroyWindow();
  theApp.m_pMainWnd = nullptr;
  const auto& calls = WinHelpCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 0x10000u + ID_TEST_TWO);
  EXPECT_EQ(calls[1].data, 0x20000u + IDD_FIELDS);
  EXPECT_EQ(calls[2].data, 0x20000u + IDD_FIELDS);
  EXPECT_EQ(calls[3].data, 0x20000u + IDR_MAIN);
  EXPECT_NE(calls[0].file.find(".HLP"), std::string::npos) << calls[0].file;
  EXPECT_EQ(calls[4].command, static_cast<UINT>(HELP_QUIT));
  delete frame;
}

}  // namespace

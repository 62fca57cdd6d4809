// Popup menus with WM_MENUSELECT, menus as data, accelerators, owner-drawn list boxes, the
// MDI client, and BRISLE_RUN_FOR.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "win/harness.h"
#include "win/user_host.h"

namespace {

// These tests drive popup menus, accelerators, list boxes and MDI windows with injected input or
// sent messages, then check the window state and a text log. Two window procedures append to that
// log through g_log, which the fixture points at its own vector before it creates the owner window
// and detaches in TearDown. A modal call such as TrackPopupMenu holds the test until the menu
// ends, so the input for it is prepared beforehand in an OnModal callback. The last test runs
// without the fixture and its log.
std::vector<std::string>* g_log = nullptr;

// Logging happens before default handling. Menu selection, popup initialisation and commands still
// reach DefWindowProc, while measure and draw requests are answered here with TRUE, but only while
// a log is attached.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_log) {
    // The log line holds the item id from wParam, the flags from the low word of lParam, and
    // whether the high word carries a menu. Closing a menu gives id 0, flags 65535 and no menu,
    // logged as "select 0 65535 none".
    if (msg == WM_MENUSELECT)
      g_log->push_back("select " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) +
                       (HIWORD(lParam) ? " menu" : " none"));
    if (msg == WM_INITMENUPOPUP) g_log->push_back("initpopup");
    if (msg == WM_COMMAND) g_log->push_back("command " + std::to_string(wParam));
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Later checks depend on these sizes: the popup test expects a window 20 + 2 high, and the
      // list box test clicks at y 25 to hit the second row.
      mis->itemHeight = 20;
      mis->itemWidth = 50;
      g_log->push_back("measure " + std::to_string(mis->CtlType) + " " + std::to_string(mis->itemData));
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // The fields are control type, item index or id, action, state and item data, so "draw 2 2
      // a1 s0 d9" is a list box item at index 2, drawn whole, with no state and data 9.
      g_log->push_back("draw " + std::to_string(dis->CtlType) + " " + std::to_string(dis->itemID) + " a" +
                       std::to_string(dis->itemAction) + " s" + std::to_string(dis->itemState) + " d" +
                       std::to_string(dis->itemData));
      return TRUE;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class UserMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Attached before the window exists, so creation messages are logged too; the clear at the end
    // of SetUp drops them and each test starts with an empty log.
    g_log = &log_;
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "MenuOwner";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    RegisterClass(&wc);
    owner_ = CreateWindow("MenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
    h_.Pump();
    log_.clear();
  }
  // log_ is declared after h_ and so is destroyed before it. Detaching here keeps a message that
  // arrives during the harness's destruction from writing to a dead vector.
  void TearDown() override { g_log = nullptr; }
  WinHarness h_;
  std::vector<std::string> log_;
  HWND owner_ = nullptr;
};

// The tree is stored flat, depth first: an MF_POPUP entry is followed by its own items, and MF_END
// marks the last item of a level. "E&xit" ends the File popup, "&Help" is the last top-level
// entry, and "&About" ends Help, giving 2 entries in the bar and 4 in File.
const WinMenuTemplateItem kMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, 100, "&Open"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_GRAYED, 101, "&Close"},
    {MF_STRING | MF_END, 102, "E&xit"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, 200, "&About"},
};

TEST_F(UserMenuTest, TemplatesAndEditing) {
  HMENU m = LoadMenuIndirect(kMenu);
  ASSERT_TRUE(m);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  HMENU file = GetSubMenu(m, 0);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  // Positions count the separator, so the fourth entry, index 3, is Exit.
  EXPECT_EQ(GetMenuItemID(file, 3), 102u);
  // A popup entry has no command id and reports -1 instead.
  EXPECT_EQ(GetMenuItemID(m, 0), static_cast<UINT>(-1));
  char buf[32];
  GetMenuString(m, 1, buf, sizeof buf, MF_BYPOSITION);
  EXPECT_STREQ(buf, "&Help");
  GetMenuString(m, 200, buf, sizeof buf, MF_BYCOMMAND);  // found inside a popup
  EXPECT_STREQ(buf, "&About");
  EXPECT_EQ(GetMenuState(file, 101, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // The return value is the state before the call, so it reads unchecked although the item is now
  // checked. The call goes to the bar and still finds item 100 inside File.
  EXPECT_EQ(CheckMenuItem(m, 100, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION) >> 8, 4u);  // a popup: its item count
  // Position 1 is the separator, which leaves Open, Close, Exit. Inserting before command 102 then
  // puts Save at index 2 and moves Exit to 3.
  EXPECT_TRUE(DeleteMenu(file, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(file), 3);
  InsertMenu(file, 102, MF_BYCOMMAND | MF_STRING, 103, "&Save");
  EXPECT_EQ(GetMenuItemID(file, 2), 103u);
  EXPECT_EQ(CheckMenuItem(m, 999, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_TRUE(SetMenu(owner_, m));
  EXPECT_EQ(GetMenu(owner_), m);
  RECT r;
  GetClientRect(owner_, &r);
  RECT w;
  GetWindowRect(owner_, &w);
  // With the + 1, "less than" means at most: the client height may not exceed the window height
  // minus the caption and the menu bar.
  EXPECT_LT(r.bottom, w.bottom - w.top - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU) + 1);
}

TEST_F(UserMenuTest, PopupMenuByKeysSendsMenuSelect) {
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 10, "&First");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING, 11, "&Second");
  h_.OnModal([&](HWND, const std::string& kind) {
    EXPECT_EQ(kind, "menu");
    for (int i = 0; i < 2; ++i) {  // nothing is lit at first: the first, then the second
      WinInjectKey(WM_KEYDOWN, VK_DOWN);
      WinInjectKey(WM_KEYUP, VK_DOWN);
    }
    WinInjectKey(WM_KEYDOWN, VK_RETURN);
    WinInjectKey(WM_KEYUP, VK_RETURN);
  });
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, 50, 60, 0, owner_, nullptr));
  h_.Pump();
  // The order matters: the popup is announced before anything is selected, the second Down skips
  // the separator to reach 11, and the closing select comes before the command.
  EXPECT_EQ(log_, (std::vector<std::string>{"initpopup", "select 10 " + std::to_string(MF_HILITE) + " menu",
                                             "select 11 " + std::to_string(MF_HILITE) + " menu",
                                             "select 0 65535 none", "command 11"}));
  DestroyMenu(popup);
}

// A message filter that takes F1 and answers it by cancelling the menu of the window
// that holds the capture (the menu's owner while it is open).
std::vector<std::string>* g_filtered = nullptr;
// Returning 0 lets the message go on to the menu or dialog; returning 1 swallows it. g_filtered is
// used without a null check, so it must be set before the hook is installed.
LRESULT F1Filter(int code, WPARAM, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_F1) return 0;
  g_filtered->push_back("F1 code " + std::to_string(code));
  if (code == MSGF_MENU) SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
  return 1;
}

TEST_F(UserMenuTest, MessageFiltersSeeMenuAndDialogKeysAndCancelModeEndsTheMenu) {
  std::vector<std::string> filtered;
  g_filtered = &filtered;
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, F1Filter, nullptr, GetCurrentTask());
  ASSERT_NE(hook, nullptr);
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 10, "&First");
  h_.OnModal([&](HWND, const std::string& kind) {
    if (kind == "menu") {
      WinInjectKey(WM_KEYDOWN, VK_DOWN);
      WinInjectKey(WM_KEYDOWN, VK_F1);
    } else {
      WinInjectKey(WM_KEYDOWN, VK_F1);
      h_.Pump();
      WinInjectKey(WM_KEYDOWN, VK_ESCAPE);  // the dialog still takes its own keys
    }
  });
  TrackPopupMenu(popup, TPM_LEFTALIGN, 50, 60, 0, owner_, nullptr);
  h_.Pump();
  // A command would follow the closing select, as in the test above, so finding that select last
  // shows that none was sent.
  EXPECT_EQ(log_.back(), "select 0 65535 none");  // closed without a command
  const WinDialogItemTemplate items[] = {{"BUTTON", IDOK, "OK", 10, 10, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE}};
  const WinDialogTemplate dlg = {WS_POPUP | WS_CAPTION, 0, 0, 100, 50, "Filtered", nullptr, nullptr, 0, nullptr, items, 1};
  // The dialog has no Cancel button; Escape alone produces IDCANCEL.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &dlg, owner_, nullptr, 0), IDCANCEL);
  // Code 2 is MSGF_MENU and 0 is MSGF_DIALOGBOX, so the filter saw F1 once in each modal loop.
  EXPECT_EQ(filtered, (std::vector<std::string>{"F1 code 2", "F1 code 0"}));
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  // WH_MSGFILTER is -1, so this asks for type 4, WH_CALLWNDPROC, and expects a null handle.
  EXPECT_EQ(SetWindowsHookEx(WH_MSGFILTER + 5, F1Filter, nullptr, nullptr), nullptr);
  g_filtered = nullptr;
  DestroyMenu(popup);
}

TEST_F(UserMenuTest, OwnerDrawnPopupItemsAndDismissal) {
  HMENU popup = CreatePopupMenu();
  // For an owner-drawn item the string argument carries the item's data, so 555 must come back in
  // both the measure and the draw request.
  AppendMenu(popup, MF_OWNERDRAW, 20, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(555)));
  h_.OnModal([&](HWND menuWindow, const std::string&) {
    // Forces the item to be painted now; otherwise the click below could close the menu before any
    // draw request was logged.
    UpdateWindow(menuWindow);
    RECT r;
    GetWindowRect(menuWindow, &r);
    EXPECT_EQ(r.bottom - r.top, 20 + 2);  // the measured item inside the border
    EXPECT_EQ(r.right - r.left, 50 + LOWORD(GetMenuCheckMarkDimensions()) + 2);  // and the check-mark column
    h_.InjectScreen(WM_LBUTTONDOWN, POINT{r.right + 30, r.bottom + 30});  // outside: dismissed
  });
  TrackPopupMenu(popup, 0, 10, 10, 0, owner_, nullptr);
  h_.Pump();
  ASSERT_GE(log_.size(), 3u);
  // Entry 0 is the popup's initialisation. Type 1 is ODT_MENU, and action 1 in the next check is
  // ODA_DRAWENTIRE.
  EXPECT_EQ(log_[1], "measure 1 555");
  EXPECT_EQ(log_[2], "draw 1 20 a1 s0 d555");
  EXPECT_EQ(log_.back(), "select 0 65535 none");
  DestroyMenu(popup);
}

TEST_F(UserMenuTest, AcceleratorsSendCommands) {
  const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'O', 100}, {FVIRTKEY, VK_F5, 101}};
  HACCEL acc = CreateAcceleratorTable(table, 2);
  WinInjectKey(WM_KEYDOWN, VK_CONTROL);
  WinInjectKey(WM_KEYDOWN, 'O');
  MSG msg;
  int translated = 0;
  while (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) translated += TranslateAccelerator(owner_, acc, &msg);
  // Two key-downs were queued, but Ctrl alone matches no entry; only the O pressed while Ctrl is
  // held counts.
  EXPECT_EQ(translated, 1);
  WinInjectKey(WM_KEYUP, 'O');
  // Ctrl has to be up before F5, because the F5 entry lacks FCONTROL and matches only without that
  // key.
  WinInjectKey(WM_KEYUP, VK_CONTROL);
  WinInjectKey(WM_KEYDOWN, VK_F5);
  while (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) TranslateAccelerator(owner_, acc, &msg);
  EXPECT_EQ(log_, (std::vector<std::string>{"command 100", "command 101"}));
  DestroyAcceleratorTable(acc);
}

TEST_F(UserMenuTest, OwnerDrawnListBoxWithoutStrings) {
  // Without LBS_HASSTRINGS the list stores the lParam of LB_ADDSTRING as the item's data instead
  // of copying text, so 7, 8 and 9 are plain values.
  HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_EXTENDEDSEL, 10,
                           10, 100, 100, owner_, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  for (LPARAM v : {7, 8, 9}) SendMessage(list, LB_ADDSTRING, 0, v);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 8);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), 9), 2);  // by value
  h_.Pump();
  bool drewAll = false;
  for (const std::string& s : log_) drewAll |= s == "draw 2 2 a1 s0 d9";
  EXPECT_TRUE(drewAll);
  // A fixed-height list asks for its item height once, on creation, when there are no items yet;
  // hence data 0 and first place in the log.
  EXPECT_EQ(log_.front(), "measure 2 0");
  log_.clear();
  h_.Click(list, 5, 25);  // the second item (20 high)
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 1, 0), 1);
  bool selectDrawn = false;
  // Only the prefix is compared, so any state value is accepted for the selection redraw of item
  // 1.
  for (const std::string& s : log_) selectDrawn |= s.rfind("draw 2 1 a2 s", 0) == 0;  // ODA_SELECT
  EXPECT_TRUE(selectDrawn);
  WinInjectKey(WM_KEYDOWN, VK_SHIFT);
  // Row 45 / 20 = 2, and Shift extends the selection from the item clicked before, so items 1 and
  // 2 are selected.
  h_.Click(list, 5, 45);
  WinInjectKey(WM_KEYUP, VK_SHIFT);
  h_.Pump();
  int items[4] = {};
  EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 2);
  // Index -1 applies the change to every item, which clears the selection.
  SendMessage(list, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The frame's first child is taken to be the MDI client, so the tests give the frame no other
  // child window. Until the client is created this is null.
  HWND client = GetWindow(hwnd, GW_CHILD);
  return DefFrameProc(hwnd, client, msg, wParam, lParam);
}

LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // wParam is nonzero for the child being activated and zero for the one losing activation.
  if (msg == WM_MDIACTIVATE && g_log) {
    char name[32];
    GetWindowText(hwnd, name, sizeof name);
    g_log->push_back(std::string(name) + (wParam ? " on" : " off"));
  }
  return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// The frame and child classes of the MDI tests (registered once per process).
void RegisterMdiClasses() {
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = "TestFrame";
  RegisterClass(&wc);
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "TestChild";
  // Set only after the frame class is registered, so the brush belongs to the child class alone.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  RegisterClass(&wc);
}

TEST_F(UserMenuTest, MdiActivationCascadeTileAndArrange) {
  RegisterMdiClasses();
  HMENU bar = LoadMenuIndirect(kMenu);
  HMENU windowMenu = GetSubMenu(bar, 1);
  HWND frame = CreateWindow("TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, bar,
                            nullptr, nullptr);
  // The Help popup serves as the window menu, and child ids count up from 500: One gets 500 and
  // Two 501.
  CLIENTCREATESTRUCT ccs{windowMenu, 500};
  HWND client = CreateWindow("MDICLIENT", "", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, frame,
                             reinterpret_cast<HMENU>(0xCAC), nullptr, &ccs);
  ShowWindow(frame, SW_SHOWNORMAL);
  h_.Pump();
  RECT fc, cc;
  GetClientRect(frame, &fc);
  GetClientRect(client, &cc);
  EXPECT_EQ(cc.right, fc.right);  // DefFrameProc fills the frame with the client
  MDICREATESTRUCT mcs{"TestChild", "One", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
  HWND one = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  mcs.szTitle = "Two";
  HWND two = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_TRUE(one && two);
  // The low word of the result is the active child's 16-bit handle, turned back into an HWND; the
  // high word, checked further down, tells whether it is maximised.
  EXPECT_EQ(WinHwnd(LOWORD(SendMessage(client, WM_MDIGETACTIVE, 0, 0))), two);
  EXPECT_EQ(log_, (std::vector<std::string>{"One on", "One off", "Two on"}));
  EXPECT_EQ(GetDlgCtrlID(one), 500);
  // The window menu lists the children, the active one checked.
  EXPECT_EQ(GetMenuItemCount(windowMenu), 4);  // About, separator, 1, 2
  char text[32];
  GetMenuString(windowMenu, 501, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&2 Two");
  EXPECT_TRUE(GetMenuState(windowMenu, 501, MF_BYCOMMAND) & MF_CHECKED);
  // Choosing an entry activates its child.
  SendMessage(frame, WM_COMMAND, 500, 0);
  EXPECT_EQ(WinHwnd(LOWORD(SendMessage(client, WM_MDIGETACTIVE, 0, 0))), one);
  EXPECT_EQ(GetFocus(), one);

  SendMessage(client, WM_MDICASCADE, 0, 0);
  RECT r1, r2;
  GetWindowRect(one, &r1);
  GetWindowRect(two, &r2);
  // The 1 is taken off because neighbouring border lines overlap. The distance is compared without
  // sign, as either child may come first in the cascade.
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
  EXPECT_EQ(std::abs(r1.left - r2.left), step);  // one below the other by a caption
  EXPECT_EQ(GetTopWindow(client), one);             // the active one on top

  SendMessage(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  GetWindowRect(one, &r1);
  GetWindowRect(two, &r2);
  EXPECT_EQ(r1.right - r1.left, cc.right);
  // Horizontal tiling stacks the children: each has the full client width, and their heights
  // together fill the client exactly.
  EXPECT_EQ(r1.bottom - r1.top + r2.bottom - r2.top, cc.bottom);

  ShowWindow(one, SW_MINIMIZE);
  ShowWindow(two, SW_MINIMIZE);
  SendMessage(client, WM_MDIICONARRANGE, 0, 0);
  GetWindowRect(one, &r1);
  GetWindowRect(two, &r2);
  EXPECT_EQ(r1.top, r2.top);  // one row at the bottom
  EXPECT_EQ(r2.left - r1.left, GetSystemMetrics(SM_CXICONSPACING));
  ShowWindow(one, SW_RESTORE);

  // A maximised child: its title joins the frame's.
  SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
  EXPECT_TRUE(IsZoomed(one));
  EXPECT_EQ(WinHarness::Text(frame), "Frame - One");
  EXPECT_EQ(HIWORD(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), 1);
  // Optional picture, written only when the variable names a directory. One is maximised again
  // afterwards so the steps below start from the same state either way.
  if (const char* dir = getenv("BRISLE_TEST_SHOTS")) {
    SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    ShowWindow(two, SW_RESTORE);
    SendMessage(client, WM_MDICASCADE, 0, 0);
    h_.Pump();
    WinWriteScreenshot((std::string(dir) + "/mdi.png").c_str());
    SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
  }
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(one), 0);
  EXPECT_FALSE(IsWindow(one));
  EXPECT_EQ(WinHwnd(LOWORD(SendMessage(client, WM_MDIGETACTIVE, 0, 0))), two);
  // About, the separator and the entry for Two remain.
  EXPECT_EQ(GetMenuItemCount(windowMenu), 3);
  DestroyWindow(frame);
}

TEST_F(UserMenuTest, MdiScrollBarsShowOnlyWhileChildrenReachBeyondTheClient) {
  RegisterMdiClasses();
  HWND frame = CreateWindow("TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr);
  CLIENTCREATESTRUCT ccs{nullptr, 500};
  HWND client = CreateWindow("MDICLIENT", "", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0,
                             0, 0, frame, reinterpret_cast<HMENU>(0xCAC), nullptr, &ccs);
  ShowWindow(frame, SW_SHOWNORMAL);
  h_.Pump();
  RECT outer;
  GetWindowRect(client, &outer);
  // Taken from the window rectangle, which stays the same when scroll bars appear; only the client
  // area shrinks.
  const int W = outer.right - outer.left, H = outer.bottom - outer.top;
  auto bars = [&] {
    RECT c;
    GetClientRect(client, &c);
    // A vertical bar takes width and a horizontal one takes height, so a narrower client reads "V"
    // and a lower one "H".
    return std::string(c.right < W ? "V" : "") + (c.bottom < H ? "H" : "");
  };
  EXPECT_EQ(bars(), "");  // empty
  MDICREATESTRUCT mcs{"TestChild", "One", nullptr, 10, 10, 200, 150, 0, 0};
  HWND one = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_TRUE(one);
  EXPECT_EQ(bars(), "");  // inside
  // The right edge is now at W - 50 + 200 = W + 150, which gives the scroll range 0 to 150 checked
  // below.
  MoveWindow(one, W - 50, 10, 200, 150, TRUE);
  EXPECT_EQ(bars(), "H");  // past the right edge
  int lo = 0, hi = 0;
  GetScrollRange(client, SB_HORZ, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 150);  // the child's right edge lies 150 past the client's
  // Scrolled to the end, the child is inside again and the bar goes.
  SendMessage(client, WM_HSCROLL, SB_BOTTOM, 0);
  RECT r;
  GetWindowRect(one, &r);
  EXPECT_EQ(r.right - outer.left, W);
  EXPECT_EQ(bars(), "");
  // The child starts 30 left of the client and ends at H - 20 + 150, 130 below it, so both bars
  // are needed.
  MoveWindow(one, -30, H - 20, 200, 150, TRUE);
  EXPECT_EQ(bars(), "VH");  // past the bottom and the left edge
  SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
  EXPECT_EQ(bars(), "");  // a maximised child fills the client
  SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
  // Restoring brings back the earlier position outside the client, and the bars with it.
  EXPECT_EQ(bars(), "VH");
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(one), 0);
  EXPECT_EQ(bars(), "");
  DestroyWindow(frame);
}

TEST(UserRunForTest, TheMainWindowIsClosedAfterTheTime) {
  WinHarness h;
  setenv("BRISLE_RUN_FOR", "30", 1);
  // The variable is set after the harness is built, so the settings must be read again for it to
  // take effect.
  WinReloadSettings();
  HWND main = CreateWindow("STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DWORD start = GetTickCount();
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // Nothing else here posts a quit message when the window goes, so the loop does it itself;
    // GetMessage then returns 0 and the loop ends.
    if (!IsWindow(main)) PostQuitMessage(0);
  }
  // Removed and reloaded so that the time limit does not carry over into tests run later in the
  // same process.
  unsetenv("BRISLE_RUN_FOR");
  WinReloadSettings();
  EXPECT_FALSE(IsWindow(main));
  // The setting is in seconds: 30 gives 30000 ticks. The comparison is exact, with no allowance
  // for a late timer.
  EXPECT_EQ(GetTickCount() - start, 30000u);
}

}  // namespace

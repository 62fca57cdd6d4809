/*
 * Runs the MDI main window: creation attaches the status and icon bars and fills the timer list,
 * whose ticks then drive the clock, map saving, flashing and the application's periodic work. The
 * timer callbacks are static, so they find the frame through the main window or the application
 * object. Menu selections are mapped to string ids, and their help is painted straight over the
 * caption without changing the window text.
 */
#include "monitor/mainframe.h"

#include <cstring>

#include "monitor/maps/mapfile.h"
#include "monitor/maps/vframe.h"
#include "monitor/monitorapp.h"
#include "monitor/statuslog.h"

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

namespace {
constexpr UINT ID_GLINTTRAY = 32843;  // Tools, "&Glinttray..."
}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_MENUSELECT()
ON_WM_WININICHANGE()
ON_UPDATE_COMMAND_UI(ID_MAP_DELETE_MAP, OnUpdateDeleteMap)
ON_WM_SIZE()
ON_COMMAND(ID_GLINTTRAY, OnGlinttray)
END_MESSAGE_MAP()

namespace {

// A popup has no command id of its own, so the id of its first item identifies it; a popup whose
// first item changes needs its entry here changed too.
struct PopupHelp {
  UINT firstItem;
  UINT stringId;
};
const PopupHelp kPopupHelp[] = {
    {32940, 61226}, {57643, 61217}, {32939, 61216}, {32840, 61218},
    {32922, 61219}, {32897, 61220}, {57650, 61221}, {57666, 61222},
};

}  // namespace

UINT PopupHelpId(UINT firstItem) {
  for (const PopupHelp& p : kPopupHelp) {
    if (p.firstItem == firstItem) return p.stringId;
  }
  return 0;
}

BOOL RemoveTestMenu(HMENU menu) {
  if (!menu) return FALSE;
  const int count = GetMenuItemCount(menu);
  if (count <= 0) return FALSE;
  char text[10];
  // The buffer takes nine characters and the terminator, so a longer text is cut but still cannot
  // compare equal to "Test".
  GetMenuString(menu, count - 1, text, sizeof text, MF_BYPOSITION);
  if (strcmp(text, "Test") != 0) return FALSE;
  return DeleteMenu(menu, count - 1, MF_BYPOSITION);
}

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  // Stops the timers and withdraws the pointers held outside before the members they refer to are
  // destroyed. The application's pointer is cleared only if it still refers to this list.
  m_timers.Stop();
  SetStatusIconBar(nullptr);
  if (CMonitorApp* app = MonitorApp(); app && app->m_pTimers == &m_timers) app->m_pTimers = nullptr;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
  CMonitorApp* app = MonitorApp();
  m_statusBar.Create(m_hWnd, AfxGetInstanceHandle());
  m_iconBar.Attach(m_hWnd, app->m_pszProfileName);
  m_iconBar.m_hwndClient = m_hWndMDIClient;
  m_iconBar.LoadIconSet();
  SetStatusIconBar(&m_iconBar);
  UpdateProcessingButton();
  // Owner and list must be set before the OnClockTimer call below, which finds the frame through
  // them while it is not yet the main window.
  m_timers.m_pOwner = this;
  app->m_pTimers = &m_timers;
  const DWORD arg = app->TimerArg();
  m_timers.AddTimer(app->GetDailyCheckInterval(), CMonitorApp::OnDailyCheck, arg);
  m_timers.AddTimer(app->GetFirstProcessingDelay(), CMonitorApp::OnProcessingDue, arg);
  m_timers.AddTimer(app->GetNotificationTimerInterval(), CMonitorApp::OnNotificationTimer, arg);
  m_timers.AddTimer(app->GetMapSaveTimerInterval(), OnMapSaveTimer, arg);
  m_timers.AddTimer(60, OnClockTimer, 0);
  // The limit keeps a long interval from wrapping in 16 bits: 100000 becomes 65535, where a bare
  // cast would give 34464.
  m_timers.AddTimer(static_cast<uint16_t>(std::min<int64_t>(app->GetPOShutdownTimerInterval(), 0xFFFF)),
                    CMonitorApp::OnPODownTimer, arg);
  m_intl.Read();
  OnClockTimer(0);
  return 0;
}

void CMainFrame::OnTimer(UINT id) { m_timers.OnTimer(id); }

void CMainFrame::OnClose() {
  // Saves first, while the frame and its map windows still exist; the base handler may destroy
  // them.
  if (CMonitorApp* app = MonitorApp()) app->SaveConfig();
  CMDIFrameWnd::OnClose();
}

void CMainFrame::OnUpdateDeleteMap(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

int16_t CMainFrame::OnClockTimer(DWORD) {
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  if (!frame) {
    if (CMonitorApp* app = MonitorApp(); app && app->m_pTimers) {
      // During creation the frame is not the main window yet: find it through its timer list.
      frame = static_cast<CMainFrame*>(app->m_pTimers->m_pOwner);
    }
  }
  if (frame) {
    frame->m_clockText = FormatDateTime(WinTime(nullptr), TRUE, frame->m_intl).c_str();
    SetStatusText(StatusBarIds().clock, frame->m_clockText, 0);  // centred, as the object is
  }
  return 1;
}

int16_t CMainFrame::OnMapSaveTimer(DWORD) {
  CMonitorApp* app = MonitorApp();
  if (app && AnyMapModified(app->m_pMapTemplate)) app->SaveConfig();
  return 1;
}

int16_t CMainFrame::OnFlashTimer(DWORD) {
  CMonitorApp* app = MonitorApp();
  if (app && FlashAlertedMaps(app->m_pMapTemplate)) return 1;
  // Clearing the slot together with the 0 result lets StartFlashing add a new timer at the next
  // alert.
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->m_flashTimerSlot = 0;
  return 0;
}

void CMainFrame::OnSize(UINT, int, int) {
  // The icon bar lays out the client area (and sizes the MDI client); the class library's
  // own layout would cover the bars.
  m_iconBar.Reposition();
  PositionStatusArea(m_hWnd, StatusBarIds().area);
  if (m_hWndMDIClient) ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
  Invalidate(TRUE);
}

void CMainFrame::OnGlinttray() {
  m_iconBar.Customize();
  // Sets the processing button again to match the current state, whatever the dialog left on the
  // bar.
  UpdateProcessingButton();
}

void CMainFrame::UpdateProcessingButton() {
  CMonitorApp* app = MonitorApp();
  if (app && app->m_pSettings && app->GetProcessMessages())
    m_iconBar.SwapButton(ID_PROCESS_MESSAGES, ID_UNPROCESS_MESSAGES);
  else
    m_iconBar.SwapButton(ID_UNPROCESS_MESSAGES, ID_PROCESS_MESSAGES);
}

void CMainFrame::StartFlashing() {
  // A nonzero slot means the timer is already running, so repeated alerts do not add a second one.
  if (!m_flashTimerSlot) m_flashTimerSlot = static_cast<uint16_t>(m_timers.AddTimer(1, OnFlashTimer, 0));
}

UINT CMainFrame::MenuHelpId(UINT item, UINT flags, HMENU menu) const {
  // System commands: the low four bits are dropped and the rest indexes the strings from 0xEF00,
  // so 0xF060 (close) gives 0xEF06.
  if (item >= 0xF000 && item <= 0xF130) return 0xEF00 + ((item & 0x0FF0) >> 4);
  if ((flags & MF_POPUP) && !(flags & MF_SYSMENU)) {
    HMENU top = menu ? menu : ::GetMenu(m_hWnd);
    const int n = top ? GetMenuItemCount(top) : 0;
    for (int i = 0; i < n; ++i) {
      HMENU sub = GetSubMenu(top, i);
      // For a popup, item is compared with the submenu handles, and the match is looked up by its
      // first item's id.
      if (sub && reinterpret_cast<UINT_PTR>(sub) == item) return PopupHelpId(GetMenuItemID(sub, 0));
    }
    return 0;
  }
  return item;
}

CString CMainFrame::MenuHelpText(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

void CMainFrame::PaintCaptionHelp(LPCSTR text) {
  HDC dc = ::GetWindowDC(m_hWnd);
  if (!dc) return;
  RECT wr;
  ::GetWindowRect(m_hWnd, &wr);
  // Window coordinates, leaving room for one caption button on the left and two on the right: with
  // width 800, frame 4 and button width 18, the strip runs from 23 to 758.
  RECT r{GetSystemMetrics(SM_CXSIZE) + GetSystemMetrics(SM_CXFRAME) + 1, GetSystemMetrics(SM_CYFRAME),
         (wr.right - wr.left) - GetSystemMetrics(SM_CXFRAME) - 2 * GetSystemMetrics(SM_CXSIZE) - 2,
         GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE)};
  ::SetBkColor(dc, GetSysColor(COLOR_ACTIVECAPTION));
  ::ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
  r.left += GetSystemMetrics(SM_CYFRAME);
  ::SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawText(dc, text, -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  ::ReleaseDC(m_hWnd, dc);
}

void CMainFrame::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  if (!IsIconic()) {
    // A separator, or the closing of the menu (nonzero flags without a menu), removes the help:
    // setting the window text makes the caption draw itself again.
    if ((flags & MF_SEPARATOR) || (flags != 0 && menu == nullptr)) {
      BOOL maximized = FALSE;
      CMDIChildWnd* child = MDIGetActive(&maximized);
      if (child && maximized) {
        // With a maximised child the caption text also holds the child's title, so only the
        // application name is set here, not the text read back.
        SetWindowText(AfxGetAppName());
      } else {
        char text[128];
        ::GetWindowText(m_hWnd, text, sizeof text);
        SetWindowText(text);
      }
    } else {
      const UINT id = MenuHelpId(item, flags, (flags & MF_POPUP) ? ::GetMenu(m_hWnd) : menu);
      if (id == 0) return;
      PaintCaptionHelp(MenuHelpText(id));
    }
  }
  CMDIFrameWnd::OnMenuSelect(item, flags, menu);
}

void CMainFrame::OnWinIniChange(LPCSTR section) {
  CMDIFrameWnd::OnWinIniChange(section);
  // The comparison ignores case, so "intl" matches too; the clock is redrawn at once instead of at
  // its next tick.
  if (section && lstrcmpi(section, "INTL") == 0) {
    m_intl.Read();
    OnClockTimer(0);
  }
}

// The main window: an MDI frame whose children are the map windows. It owns the timer list
// and the date and time format, shows menu help in its caption and saves the maps when it
// is closed.
#pragma once

#include "afxwin.h"
#include "monitor/iconbar.h"
#include "monitor/intl.h"
#include "monitor/statusbar.h"
#include "monitor/timermgr.h"

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;

  CIconBar m_iconBar;          // the icon bar (destroyed last: it frees the icon manager)
  CStatusBarLink m_statusBar;  // the status bar library binding
  CTimerManager m_timers;
  CIntlSettings m_intl;
  uint16_t m_flashTimerSlot = 0;
  CString m_clockText;  // the text of the clock object

  // Starts the flash timer of alerted maps when it does not run.
  void StartFlashing();
  // The icon bar shows the processing button of the current state: 32947 (stop) while
  // ProcessMessages is on, 32897 otherwise.
  void UpdateProcessingButton();

  static int16_t OnClockTimer(DWORD arg);
  static int16_t OnMapSaveTimer(DWORD arg);
  static int16_t OnFlashTimer(DWORD arg);

  // The help string id for a WM_MENUSELECT of item with flags in menu (the frame's menu
  // for popups); 0 when there is none.
  UINT MenuHelpId(UINT item, UINT flags, HMENU menu) const;
  // The help text of that string id: the program's strings, then the class library's
  // (the system commands' prompts); empty when there is none.
  static CString MenuHelpText(UINT id);

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnTimer(UINT id);
  void OnClose();
  void OnSize(UINT type, int cx, int cy);
  void OnGlinttray();
  void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  void OnWinIniChange(LPCSTR section);
  void OnUpdateDeleteMap(CCmdUI* pCmdUI);
  void PaintCaptionHelp(LPCSTR text);
  DECLARE_MESSAGE_MAP()
};

// The popup help string of a popup whose first item is firstItem; 0 when there is none.
UINT PopupHelpId(UINT firstItem);
// Deletes the last top-level item of menu when its text is exactly "Test"; TRUE if deleted.
BOOL RemoveTestMenu(HMENU menu);

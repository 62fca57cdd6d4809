/*
 * Runs the frame window around a map: closing, deletion, menu switching, caption clicks and help.
 * WM_CLOSE and the close command both end in a minimise, while deletion takes the framework's own
 * close path and then has the application save its configuration. A menu switch runs in two
 * halves, joined by a posted message and by members that carry its arguments across. CMDIHelpWnd
 * adds a help handler to this.
 */
#include "monitor/maps/vframe.h"

#include "monitor/maps/mapfile.h"
#include "monitor/maps/vdoc.h"
#include "monitor/monitorapp.h"

IMPLEMENT_DYNCREATE(CVoskFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CMDIHelpWnd, CVoskFrame)

namespace {
constexpr UINT kDeferredMenuUpdate = WM_USER + 1;
constexpr UINT kFirstFramePrompt = 57345;  // prompts above it are the class library's commands
constexpr DWORD kMapFrameHelp = 0x20002;
}  // namespace

BEGIN_MESSAGE_MAP(CVoskFrame, CMDIChildWnd)
ON_WM_CLOSE()
ON_COMMAND(ID_MAP_CLOSE, OnCloseCommand)
ON_COMMAND(ID_MAP_DELETE_MAP, OnDeleteMap)
ON_WM_MENUSELECT()
ON_WM_NCLBUTTONDOWN()
ON_MESSAGE(kDeferredMenuUpdate, OnDeferredMenuUpdate)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMDIHelpWnd, CVoskFrame)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

void CVoskFrame::Serialize(CArchive& ar) {
  // Placement first, then one byte, in both directions. CVoskView writes and reads the same two
  // parts itself when there is no frame, so a change of layout has to be made there too.
  if (ar.IsStoring()) {
    SerializeWindowPlacement(ar, this);
    CMDIFrameWnd* main = GetMDIFrame();
    ar << static_cast<BYTE>(main && main->MDIGetActive() == this ? 1 : 0);
  } else {
    SerializeWindowPlacement(ar, this);
    ReadArchiveByte(ar, m_wasActive);
  }
}

void CVoskFrame::OnClose() { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE); }

void CVoskFrame::OnCloseCommand() { OnClose(); }

void CVoskFrame::DeleteMap() {
  // The close may delete this frame (and its document) when the user says Yes.
  CMDIChildWnd::OnClose();
  // Uses no member, as the frame may be gone by now. The save also runs when the user kept the
  // map.
  if (CMonitorApp* app = MonitorApp()) app->SaveConfig();
}

void CVoskFrame::OnDeleteMap() { DeleteMap(); }

void CVoskFrame::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  if (CWnd* main = AfxGetMainWnd())
    main->SendMessage(WM_MENUSELECT, nItemID, MAKELPARAM(nFlags, WinHandleWord(hSysMenu)));
  CMDIChildWnd::OnMenuSelect(nItemID, nFlags, hSysMenu);
}

void CVoskFrame::OnNcLButtonDown(UINT nHitTest, CPoint point) {
  Default();
  (void)point;
  if (nHitTest != HTCAPTION) return;
  if (auto* doc = dynamic_cast<CVoskDoc*>(GetActiveDocument())) doc->SetAlerted(FALSE);
}

void CVoskFrame::OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) {
  if (!bActivate && !pActivateWnd) {
    // The last map window goes: the main menu comes back at once, as this window may
    // not be there to take a posted message.
    CMDIChildWnd::OnUpdateFrameMenu(bActivate, pActivateWnd, hMenuAlt);
    return;
  }
  m_menuActivate = bActivate ? 1 : 0;
  m_hMenuActivateWnd = pActivateWnd ? pActivateWnd->m_hWnd : nullptr;
  m_hMenuAlt = hMenuAlt;
  PostMessage(kDeferredMenuUpdate);
}

LRESULT CVoskFrame::OnDeferredMenuUpdate(WPARAM, LPARAM) {
  // FromHandlePermanent makes no temporary object, so a window destroyed since the post gives null
  // here.
  CWnd* activate = m_hMenuActivateWnd ? CWnd::FromHandlePermanent(m_hMenuActivateWnd) : nullptr;
  CMDIChildWnd::OnUpdateFrameMenu(m_menuActivate, activate, m_hMenuAlt);
  m_menuActivate = 0;
  m_hMenuActivateWnd = nullptr;
  m_hMenuAlt = nullptr;
  if (CWnd* main = AfxGetMainWnd()) main->DrawMenuBar();
  return 0;
}

LRESULT CMDIHelpWnd::OnCommandHelp(WPARAM wParam, LPARAM lParam) {
  DWORD context = static_cast<DWORD>(lParam);
  if (context == 0) {
    // A last id of 57600 gives context 0x1E100; a map command such as 32931 lies below the limit,
    // so the view is asked.
    if (m_nIDLastMessage > kFirstFramePrompt) {
      context = 0x10000 + m_nIDLastMessage;
    } else if (CView* view = GetActiveView()) {
      return view->SendMessage(WM_COMMANDHELP, wParam, lParam);
    } else {
      context = kMapFrameHelp;
    }
  }
  AfxGetApp()->WinHelp(context, HELP_CONTEXT);
  return TRUE;
}

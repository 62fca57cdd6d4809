// The multiple-document frames: CMDIFrameWnd with its MDI client, and CMDIChildWnd.
//
// The MDI messages carry their windows and menus in the 16-bit packing of the window
// system: WM_MDIGETACTIVE answers MAKELONG(child, maximised); a child's WM_MDIACTIVATE
// has MAKELONG(activated, deactivated) in lParam; WM_MDISETMENU takes MAKELONG(frame
// menu, window menu) in lParam; a child's WM_CREATE points at the MDICREATESTRUCT.
#include "afxwin.h"

// Runs the multiple-document interface: a CMDIFrameWnd holds an MDICLIENT window, and each
// CMDIChildWnd is a child of that client, not of the frame. Creating, activating, arranging and
// destroying children and changing the menu bar therefore go as messages to the client, which has
// to exist first. Commands, accelerators, titles and menus are sought at the active child before
// the frame's own are used. When the activation changes, OnMDIActivate tells the view, renews the
// titles and lets the child put its shared menu on the frame.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

// ---- The frame ----

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  // Read before a child can put its own menu on the frame; OnUpdateFrameMenu comes back to this
  // one when no child is active.
  m_hMenuDefault = ::GetMenu(m_hWnd);
  return TRUE;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*) {
  CMenu* pMenu = GetMenu();
  int n = pMenu ? static_cast<int>(pMenu->GetMenuItemCount()) : 0;
  // The window menu is found by its position: File, Edit, Window and Help make n = 4, so index 2.
  // With fewer than two entries the client gets no window menu and cannot list its children.
  CMenu* pWindowMenu = n >= 2 ? pMenu->GetSubMenu(n - 2) : nullptr;
  return CreateClient(lpcs, pWindowMenu);
}

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
  // The window menu is the popup before the last (the last is Help).
  if (hMenuBar == nullptr) return nullptr;
  int n = ::GetMenuItemCount(hMenuBar);
  // This has to be the same rule as in OnCreateClient, so that the list of children lands in the
  // corresponding popup of each menu bar.
  return n >= 2 ? ::GetSubMenu(hMenuBar, n - 2) : nullptr;
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT lpcs, CMenu* pWindowMenu) {
  CLIENTCREATESTRUCT ccs{};
  ccs.hWindowMenu = pWindowMenu ? pWindowMenu->m_hMenu : nullptr;
  // The client numbers the children's menu entries upwards from this ID. OnCommand hands on only
  // IDs from 0xF000 up, so it has to lie in that range.
  ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
  m_hMenuWindow = ccs.hWindowMenu;
  DWORD dwStyle = WS_VISIBLE | WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  // The frame's scroll bars belong to the client area.
  if (lpcs->style & (WS_HSCROLL | WS_VSCROLL)) {
    dwStyle |= static_cast<DWORD>(lpcs->style) & (WS_HSCROLL | WS_VSCROLL);
    ModifyStyle(WS_HSCROLL | WS_VSCROLL, 0, SWP_NOREDRAW | SWP_FRAMECHANGED);
  }
  CRect rc;
  GetClientRect(&rc);
  // For a child window the menu argument is its control ID. The new handle is kept because nearly
  // all MDI work below is sent to it.
  m_hWndMDIClient = ::CreateWindowEx(0, "MDICLIENT", nullptr, dwStyle, 0, 0, rc.Width(), rc.Height(), m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(AFX_IDW_PANE_FIRST)),
                                     AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages of an MDI frame must end in DefFrameProc, or the window menu and the activation of
  // children would not work. The client handle is still null for messages that arrive before
  // CreateClient.
  return ::DefFrameProc(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::RecalcLayout(BOOL) {
  // Size messages can come while the frame is being created, before there is a client.
  if (m_hWndMDIClient == nullptr) return;
  CRect rc;
  GetClientRect(&rc);
  ::MoveWindow(m_hWndMDIClient, rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
}

void CMDIFrameWnd::OnSize(UINT nType, int cx, int cy) {
  // DefFrameProc would size the client too; the frame lays it out itself.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
  (void)cx;
  (void)cy;
}

void CMDIFrameWnd::OnDestroy() { CFrameWnd::OnDestroy(); }

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
  if (m_hWndMDIClient == nullptr) {
    if (pbMaximized) *pbMaximized = FALSE;
    return nullptr;
  }
  // One message answers both questions: the low word is the child, the high word tells whether it
  // is maximised. The flag can be TRUE with a null result, when the active window has no permanent
  // CMDIChildWnd object.
  LRESULT r = ::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0);
  HWND hChild = WinHwnd(LOWORD(r));
  if (pbMaximized) *pbMaximized = hChild != nullptr && HIWORD(r) != 0;
  CWnd* pWnd = CWnd::FromHandlePermanent(hChild);
  return (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) ? static_cast<CMDIChildWnd*>(pWnd) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate) {
  ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pWndActivate->m_hWnd), 0);
}
void CMDIFrameWnd::MDIIconArrange() { ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
void CMDIFrameWnd::MDIMaximize(CWnd* pWnd) {
  ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(pWnd->m_hWnd), 0);
}
void CMDIFrameWnd::MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWnd::MDIRestore(CWnd* pWnd) {
  ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(pWnd->m_hWnd), 0);
}
void CMDIFrameWnd::MDITile() { ::SendMessage(m_hWndMDIClient, WM_MDITILE, 0, 0); }
void CMDIFrameWnd::MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDITile(int nType) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0); }
void CMDIFrameWnd::MDICascade(int nType) {
  ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(nType), 0);
}

CMenu* CMDIFrameWnd::MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu) {
  HMENU hFrame = pFrameMenu ? pFrameMenu->m_hMenu : nullptr;
  HMENU hWindow = pWindowMenu ? pWindowMenu->m_hMenu : nullptr;
  // The answer is the frame menu that was replaced. The bar is not repainted by this message, so
  // DrawMenuBar should follow.
  LRESULT r = ::SendMessage(m_hWndMDIClient, WM_MDISETMENU, 0,
                            MAKELPARAM(WinHandleWord(hFrame), WinHandleWord(hWindow)));
  return CMenu::FromHandle(WinHmenu(LOWORD(r)));
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
  switch (nID) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    // FALSE lets the command go on to other handlers.
    default: return FALSE;
  }
  return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* pActive = MDIGetActive();
  CDocument* pDoc = pActive ? pActive->GetActiveDocument() : nullptr;
  // Without an active document, or without a template to make the frame, the command does nothing.
  if (pDoc == nullptr || pDoc->GetDocTemplate() == nullptr) return;
  CFrameWnd* pFrame = pDoc->GetDocTemplate()->CreateNewFrame(pDoc, pActive);
  // The new frame is a second window on the same document. It gets its initial update only now,
  // when frame and view both exist.
  if (pFrame != nullptr) pDoc->GetDocTemplate()->InitialUpdateFrame(pFrame, pDoc);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* pActive = MDIGetActive();
  // With no active child the frame answers itself, so the result is not null and a caller can
  // compare it with the frame.
  return pActive ? static_cast<CFrameWnd*>(pActive) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* pActive = MDIGetActive();
  return pActive ? pActive->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active child (with its view and document) before the frame.
  CMDIChildWnd* pActive = MDIGetActive();
  // The child runs CFrameWnd::OnCmdMsg, which ends at the application. While a child is active, a
  // handler in the application is therefore asked before one in this frame.
  if (pActive != nullptr && pActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CFrameWnd::OnCommand(wParam, lParam)) return TRUE;
  // The entries of the window menu (and the maximised child's system menu) belong to
  // the MDI client.
  UINT nID = LOWORD(wParam);
  // A zero low word of lParam means that no control sent the command. From 0xF000 up it is passed
  // to DefFrameProc through DefWindowProc and counts as handled; lower IDs are answered FALSE.
  if (LOWORD(lParam) == 0 && nID >= 0xF000) {
    DefWindowProc(WM_COMMAND, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

HACCEL CMDIFrameWnd::GetDefaultAccelerator() {
  // The active child's document template's table, else the frame's own.
  CMDIChildWnd* pActive = MDIGetActive();
  if (pActive != nullptr && pActive->m_hAccelTable != nullptr) return pActive->m_hAccelTable;
  return m_hAccelTable;
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    // The keys of the interface itself, such as Ctrl+F4 and Ctrl+F6, come first, so an accelerator
    // table cannot take them.
    if (m_hWndMDIClient != nullptr && ::TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
    HACCEL hAccel = GetDefaultAccelerator();
    if (hAccel != nullptr && ::TranslateAccelerator(m_hWnd, hAccel, pMsg)) return TRUE;
  }
  // This passes over CFrameWnd::PreTranslateMessage, which would try the same accelerator table a
  // second time.
  return CWnd::PreTranslateMessage(pMsg);
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  CMDIChildWnd* pActive = MDIGetActive();
  if (pActive != nullptr) {
    // The active child chooses, since it knows its shared menu; a given hMenuAlt still wins there.
    pActive->OnUpdateFrameMenu(TRUE, pActive, hMenuAlt);
  } else {
    // The window menu is sent along with the bar, because the client keeps its list of children in
    // it.
    if (hMenuAlt == nullptr) hMenuAlt = m_hMenuDefault;
    ::SendMessage(m_hWndMDIClient, WM_MDISETMENU, 0,
                  MAKELPARAM(WinHandleWord(hMenuAlt), WinHandleWord(GetWindowMenuPopup(hMenuAlt))));
  }
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if ((m_dwFrameStyle & FWS_ADDTOTITLE) == 0) return;
  // A maximised child shows its title in the frame's caption by itself.
  BOOL bMaximized = FALSE;
  CMDIChildWnd* pActive = MDIGetActive(&bMaximized);
  CDocument* pDoc = pActive ? pActive->GetActiveDocument() : nullptr;
  // With the title Draw and the document Plan, a child of normal size gives "Draw - Plan". For a
  // maximised one only "Draw" is set, and the window system adds the child's caption.
  if (bAddToTitle && pActive != nullptr && !bMaximized && pDoc != nullptr)
    UpdateFrameTitleForDocument(pDoc->GetTitle());
  else
    UpdateFrameTitleForDocument(nullptr);
}

// ---- The children ----

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
  ON_WM_MDIACTIVATE()
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext) {
  // The main window stands in for a missing parent. The cast is not checked, so it has to be a
  // CMDIFrameWnd.
  if (pParentWnd == nullptr) pParentWnd = static_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (pParentWnd == nullptr || pParentWnd->m_hWndMDIClient == nullptr) {
    // As in CFrameWnd::Create, the object is deleted when it fails before there is a window, and
    // the caller must not use it again.
    PostNcDestroy();
    return FALSE;
  }
  m_dwFrameStyle = dwStyle & (FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
  dwStyle &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
  m_strTitle = lpszWindowName;

  // This structure exists so that PreCreateWindow can change the values. WM_MDICREATE wants an
  // MDICREATESTRUCT, so they are copied over afterwards.
  CREATESTRUCT cs{};
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle | WS_CHILD);
  cs.x = rect.left;
  cs.y = rect.top;
  // The default rectangle starts at CW_USEDEFAULT: its extent is then the default too.
  cs.cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  cs.cy = rect.top == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  cs.hwndParent = pParentWnd->m_hWnd;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = pContext;
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }

  // The child is made invisible and shown once it has its view.
  MDICREATESTRUCT mcs{};
  mcs.szClass = cs.lpszClass;
  mcs.szTitle = cs.lpszName;
  mcs.hOwner = cs.hInstance;
  mcs.x = cs.x;
  mcs.y = cs.y;
  mcs.cx = cs.cx;
  mcs.cy = cs.cy;
  mcs.style = static_cast<DWORD>(cs.style) & ~(WS_MAXIMIZE | WS_VISIBLE);
  mcs.lParam = reinterpret_cast<LPARAM>(cs.lpCreateParams);

  // WM_CREATE is handled inside this call, so a view named by the context already exists when it
  // returns.
  HWND hWnd = CreateThroughClient(pParentWnd->m_hWndMDIClient, &mcs);
  if (hWnd == nullptr) return FALSE;
  // The visible and maximise bits were taken out of mcs.style, so the wish is read from cs.style.
  // Minimised wins if both states are set.
  if (cs.style & WS_VISIBLE) {
    if (cs.style & WS_MINIMIZE) ShowWindow(SW_SHOWMINIMIZED);
    else if (cs.style & WS_MAXIMIZE) ShowWindow(SW_SHOWMAXIMIZED);
    else ShowWindow(SW_SHOWNORMAL);
    MDIActivate();
  }
  return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  CString full;
  AfxLoadString(nIDResource, full);
  int nl = full.Find('\n');
  CString title = nl < 0 ? full : full.Left(nl);
  // The child shows its document template's menu and accelerators.
  if (pContext != nullptr && pContext->m_pNewDocTemplate != nullptr &&
      pContext->m_pNewDocTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
    auto* pTemplate = static_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate);
    // Both handles are borrowed. m_bOwnAccel is not set with them, so ~CFrameWnd leaves the table
    // to the template, whose other children use it too.
    m_hMenuShared = pTemplate->m_hMenuShared;
    m_hAccelTable = pTemplate->m_hAccelTable;
  }
  LPCSTR lpszClass = GetIconWndClass(dwDefaultStyle, nIDResource);
  // Unlike CFrameWnd::LoadFrame this passes no menu, loads no accelerator table and sends no
  // WM_INITIALUPDATE; the initial update is left to the caller.
  return Create(lpszClass ? lpszClass : AFX_WNDFRAMEORVIEW, title, dwDefaultStyle, rectDefault,
                static_cast<CMDIFrameWnd*>(pParentWnd), pContext);
}

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_CHILD;
  return CFrameWnd::PreCreateWindow(cs);
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs) {
  // For an MDI child lpCreateParams is the MDICREATESTRUCT, and the creation context sits in its
  // lParam. CFrameWnd::OnCreate would take the structure itself for the context, so this class
  // needs its own handler.
  auto* mcs = static_cast<MDICREATESTRUCT*>(lpcs->lpCreateParams);
  return OnCreateHelper(lpcs, mcs ? reinterpret_cast<CCreateContext*>(mcs->lParam) : nullptr);
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy) { CFrameWnd::OnSize(nType, cx, cy); }

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // DefMDIChildProc does the child's part of maximising, activation and menu keys together with
  // the client; DefWindowProc would not.
  return ::DefMDIChildProc(m_hWnd, message, wParam, lParam);
}

BOOL CMDIChildWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  // The client must destroy the child itself, so that it also drops it from the window menu and
  // activates another. The object may be gone when this returns, so no member is used after it.
  MDIDestroy();
  return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  // The frame is two levels up, with the client between. The answer is null while either parent is
  // missing or when the upper one is not a permanent CMDIFrameWnd, so callers have to test it.
  HWND hClient = ::GetParent(m_hWnd);
  CWnd* pFrame = hClient ? CWnd::FromHandlePermanent(::GetParent(hClient)) : nullptr;
  return pFrame && pFrame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(pFrame) : nullptr;
}

void CMDIChildWnd::MDIDestroy() {
  HWND hClient = ::GetParent(m_hWnd);
  ::SendMessage(hClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIActivate() {
  ::SendMessage(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIMaximize() {
  ::SendMessage(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIRestore() {
  ::SendMessage(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
  CMDIFrameWnd* pFrame = GetMDIFrame();
  if (nCmdShow == -1) {
    // A new child takes the maximised state of the child that was active.
    BOOL bMaximized = FALSE;
    // Asked before ShowWindow and MDIActivate, as afterwards the active child would be this one.
    if (pFrame != nullptr) pFrame->MDIGetActive(&bMaximized);
    DWORD dwStyle = GetStyle();
    if (bMaximized || (dwStyle & WS_MAXIMIZE)) nCmdShow = SW_SHOWMAXIMIZED;
    else if (dwStyle & WS_MINIMIZE) nCmdShow = SW_SHOWMINIMIZED;
    else if (!(dwStyle & WS_VISIBLE)) nCmdShow = SW_SHOWNORMAL;
  }
  // If no case above applied, the child is already visible at normal size and is only activated.
  if (nCmdShow != -1) ShowWindow(nCmdShow);
  MDIActivate();
}

void CMDIChildWnd::BringToTop() { MDIActivate(); }

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg) {
  // The MDI frame translates the accelerators (its own or the active child's).
  return CWnd::PreTranslateMessage(pMsg);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CDocument* pDoc = GetActiveDocument();
  if (bAddToTitle && pDoc != nullptr) {
    CString text = pDoc->GetTitle();
    // The second window on Plan is called "Plan:2"; with no window number the name stands alone.
    if (m_nWindow > 0) {
      CString n;
      n.Format(":%d", m_nWindow);
      text += n;
    }
    CString current;
    GetWindowText(current);
    if (current != text) SetWindowText(text);
  }
  // The frame's caption can depend on this child's document, so it is renewed as well, even when
  // the child has no document.
  if (CMDIFrameWnd* pFrame = GetMDIFrame()) pFrame->OnUpdateFrameTitle(bAddToTitle);
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) {
  (void)pDeactivateWnd;
  // Win16 sends the activated and the deactivated child the same message; whether this
  // child is the one activated is in the window pointers.
  BOOL bThisActive = pActivateWnd != nullptr && pActivateWnd->m_hWnd == m_hWnd;
  // A deactivated child is treated as inactive whatever the pointers say.
  if (!bActivate) bThisActive = FALSE;
  CView* pActiveView = GetActiveView();
  // The view that loses the activation is told before titles and menu change, the one that gains
  // it only after the titles.
  if (!bThisActive && pActiveView != nullptr) pActiveView->OnActivateView(FALSE, pActiveView, pActiveView);
  // The argument is FALSE only when no child becomes active, as when the last one goes; the frame
  // then shows its plain title.
  OnUpdateFrameTitle(bThisActive || pActivateWnd != nullptr);
  if (bThisActive && pActiveView != nullptr) pActiveView->OnActivateView(TRUE, pActiveView, pActiveView);
  OnUpdateFrameMenu(bThisActive, pActivateWnd, nullptr);
  // WM_MDISETMENU changes the menu without repainting the bar, so it is drawn here.
  if (CMDIFrameWnd* pFrame = GetMDIFrame()) pFrame->DrawMenuBar();
}

void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) {
  CMDIFrameWnd* pFrame = GetMDIFrame();
  if (pFrame == nullptr) return;
  if (hMenuAlt == nullptr) hMenuAlt = m_hMenuShared;
  // An activated child with a menu puts it on the frame; one without leaves the bar as it is. A
  // child that yields to another does nothing, because the other sets its own menu and an extra
  // change would only flicker.
  if (hMenuAlt != nullptr && bActivate) {
    ::SendMessage(pFrame->m_hWndMDIClient, WM_MDISETMENU, 0,
                  MAKELPARAM(WinHandleWord(hMenuAlt), WinHandleWord(pFrame->GetWindowMenuPopup(hMenuAlt))));
  } else if (!bActivate && pActivateWnd == nullptr) {
    // The last child goes: the frame's own menu comes back.
    HMENU hMenuFrame = pFrame->m_hMenuDefault;
    ::SendMessage(pFrame->m_hWndMDIClient, WM_MDISETMENU, 0,
                  MAKELPARAM(WinHandleWord(hMenuFrame), WinHandleWord(pFrame->GetWindowMenuPopup(hMenuFrame))));
  }
}

// The child's creation goes through the MDI client; the object is attached by the
// first message of the window, as for CreateEx.
HWND CMDIChildWnd::CreateThroughClient(HWND hWndClient, MDICREATESTRUCT* mcs) {
  return CreateWithInit(this, [&] {
    // The client answers the handle of the new window as a number, or zero when the creation
    // failed, which Create then reports as FALSE.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(
        ::SendMessage(hWndClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(mcs))));
  });
}

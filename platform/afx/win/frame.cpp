// CFrameWnd: frames with their view, menus and accelerators, titles, command routing and
// menu updates.
#include "afxwin.h"

// Implements the frame window around a view: it creates the window with its menu and accelerators,
// makes the view from a creation context and keeps it as large as the client area. LoadFrame calls
// Create, whose WM_CREATE runs OnCreateClient and then RecalcLayout, so the view exists before
// Create returns. Commands and menu updates go from the active view to the frame and then to the
// application; m_pViewActive also steers focus, titles and closing. A frame deletes itself in
// PostNcDestroy, so it must be allocated with new.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_INITMENUPOPUP()
  ON_WM_MENUSELECT()
  ON_WM_ACTIVATE()
  ON_WM_ERASEBKGND()
  ON_WM_QUERYENDSESSION()
  ON_WM_ENDSESSION()
  ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMsg)
  ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  // LoadAccelTable sets m_bOwnAccel for a table it loaded itself. A table borrowed from a document
  // template, as in CMDIChildWnd::LoadFrame, must survive this frame.
  if (m_hAccelTable != nullptr && m_bOwnAccel) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
  HMENU hMenu = nullptr;
  if (lpszMenuName != nullptr) {
    hMenu = ::LoadMenu(AfxGetResourceHandle(), lpszMenuName);
    if (hMenu == nullptr) {
      // There is no window yet whose end could delete the object, so it is deleted here. The
      // caller must not touch the frame after this FALSE.
      PostNcDestroy();
      return FALSE;
    }
  }
  m_hMenuDefault = hMenu;
  // The FWS_ bits belong to the class library, not to the window system, so they are kept in
  // m_dwFrameStyle and taken out before the window is created.
  m_dwFrameStyle = dwStyle & (FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
  dwStyle &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
  m_strTitle = lpszWindowName;
  // The default rectangle starts at CW_USEDEFAULT; its extent is then the default too
  // (subtracting from CW_USEDEFAULT would overflow).
  auto extent = [](int from, int to) { return from == CW_USEDEFAULT ? CW_USEDEFAULT : to - from; };
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                extent(rect.left, rect.right), extent(rect.top, rect.bottom),
                pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                hMenu, pContext)) {
    return FALSE;
  }
  return TRUE;
}

// An icon belongs to the window class, so a frame with its own icon needs its own class. A null
// answer makes LoadFrame use AFX_WNDFRAMEORVIEW.
LPCSTR CFrameWnd::GetIconWndClass(DWORD dwDefaultStyle, UINT nIDResource) {
  (void)dwDefaultStyle;
  HICON hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
  if (hIcon == nullptr) return nullptr;  // the default class
  return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)), hIcon);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  CString full, title;
  AfxLoadString(nIDResource, full);
  // Only the part before the first newline is the title; a string without a newline is used whole.
  int nl = full.Find('\n');
  title = nl < 0 ? full : full.Left(nl);
  LPCSTR lpszClass = GetIconWndClass(dwDefaultStyle, nIDResource);
  if (!Create(lpszClass ? lpszClass : AFX_WNDFRAMEORVIEW, title, dwDefaultStyle, rectDefault, pParentWnd,
              MAKEINTRESOURCE(nIDResource), 0, pContext))
    return FALSE;
  // The result is ignored: a frame without an accelerator table still loads.
  LoadAccelTable(MAKEINTRESOURCE(nIDResource));
  // With a context the initial update is left to InitialUpdateFrame, which sends the same message;
  // sending it here as well would update the views twice.
  if (pContext == nullptr) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCSTR lpszResourceName) {
  // A second table is refused, since replacing the first would lose its handle.
  if (m_hAccelTable != nullptr) return FALSE;
  m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), lpszResourceName);
  m_bOwnAccel = m_hAccelTable != nullptr;
  return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (cs.lpszClass == nullptr) cs.lpszClass = AFX_WNDFRAMEORVIEW;
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  // Here lpCreateParams is the context itself. An MDI child finds it one level deeper and so calls
  // OnCreateHelper from its own OnCreate.
  return OnCreateHelper(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams));
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // The client must come before RecalcLayout, which looks for the pane made here. Answering -1
  // makes the window system give up the window.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) {
    if (CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr) return FALSE;
  }
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  // The cast is not checked, so m_pNewViewClass must describe a class derived from CWnd. The view
  // starts with an empty rectangle and gets its real size from the RecalcLayout that follows
  // OnCreateClient.
  auto* pView = static_cast<CWnd*>(pContext->m_pNewViewClass->CreateObject());
  if (pView == nullptr) return nullptr;
  // A view that fails deletes itself (PostNcDestroy).
  if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID, pContext))
    return nullptr;
  return pView;
}

void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnDestroy() {
  // The help of a program whose main window goes is not needed any more.
  if (CWinApp* pApp = AfxGetApp(); pApp != nullptr && pApp->m_pMainWnd == this) ::WinHelp(m_hWnd, nullptr, HELP_QUIT, 0);
  // The menu of the frame goes with it unless a document template shares it.
  HMENU hMenu = ::GetMenu(m_hWnd);
  // The window system destroys the menu still attached to a dying window. Putting the default menu
  // back keeps an alternative one, set by OnUpdateFrameMenu, from being destroyed with this frame.
  if (hMenu != nullptr && hMenu != m_hMenuDefault && m_hMenuDefault != nullptr) {
    ::SetMenu(m_hWnd, m_hMenuDefault);
  }
  CWnd::OnDestroy();
}

// ---- Views and documents ----

CDocument* CFrameWnd::GetActiveDocument() {
  CView* pView = GetActiveView();
  return pView ? pView->GetDocument() : nullptr;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* pViewOld = m_pViewActive;
  if (pViewNew == pViewOld) return;
  // There is no active view while the old one is told, so code that asks for it then does not get
  // the view that is leaving. The new view is stored before its own notice.
  m_pViewActive = nullptr;
  if (pViewOld != nullptr && bNotify) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
  m_pViewActive = pViewNew;
  if (pViewNew != nullptr && bNotify) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  // With -1 the state decides: a hidden frame is shown normally, an icon is restored, and a frame
  // already open keeps its size, maximised or not.
  if (nCmdShow == -1) {
    if (!IsWindowVisible()) nCmdShow = SW_SHOWNORMAL;
    else if (IsIconic()) nCmdShow = SW_RESTORE;
  }
  if (nCmdShow != -1) ShowWindow(nCmdShow);
  BringToTop();
}

void CFrameWnd::BringToTop() {
  if (!(GetStyle() & WS_CHILD)) ::BringWindowToTop(m_hWnd);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  CView* pView = nullptr;
  if (GetActiveView() == nullptr) {
    CWnd* pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
    if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
      pView = static_cast<CView*>(pWnd);
      // No notice yet, because the view has not had its initial update. The notice follows below,
      // after WM_INITIALUPDATE and once the frame is shown.
      SetActiveView(pView, FALSE);
    }
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (bMakeVisible) {
    ActivateFrame();
    if (pView != nullptr) pView->OnActivateView(TRUE, pView, pView);
  }
  if (pDoc != nullptr) pDoc->UpdateFrameCounts();
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::RecalcLayout(BOOL) {
  // Moving the pane can lead back here through size messages; the flag ends that recursion.
  if (m_bInRecalcLayout) return;
  m_bInRecalcLayout = TRUE;
  // The first pane fills the client area.
  HWND hPane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
  if (hPane != nullptr) {
    CRect rc;
    GetClientRect(&rc);
    ::MoveWindow(hPane, rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
  }
  m_bInRecalcLayout = FALSE;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);  // the MDI child's default size handling
  // A minimised frame has no useful client area, so the pane keeps its size.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  // Focus given to the frame is passed on to the view, so that keystrokes arrive there.
  if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != nullptr) m_pViewActive->SetFocus();
  else CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CWnd::OnActivate(nState, pWndOther, bMinimized);
  // The same view is passed as old and new: the window's activation changed, not the choice of
  // view.
  if (nState != WA_INACTIVE && m_pViewActive != nullptr) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC) {
  // A frame covered by its view does not erase (no flicker).
  if (m_pViewActive != nullptr) return TRUE;
  return CWnd::OnEraseBkgnd(pDC);
}

// ---- Titles ----

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if ((m_dwFrameStyle & FWS_ADDTOTITLE) == 0) return;
  CDocument* pDoc = GetActiveDocument();
  if (bAddToTitle && pDoc != nullptr) UpdateFrameTitleForDocument(pDoc->GetTitle());
  else UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR lpszDocName) {
  CString text;
  // With the title Draw, the document Plan and m_nWindow 2, the prefix style gives "Plan:2 - Draw"
  // and the other "Draw - Plan:2". Without a window number the ":2" is left out, and with a null
  // name only the title remains.
  if (m_dwFrameStyle & FWS_PREFIXTITLE) {
    if (lpszDocName != nullptr) {
      text = lpszDocName;
      if (m_nWindow > 0) {
        CString n;
        n.Format(":%d", m_nWindow);
        text += n;
      }
      text += " - ";
    }
    text += m_strTitle;
  } else {
    text = m_strTitle;
    if (lpszDocName != nullptr) {
      text += " - ";
      text += lpszDocName;
      if (m_nWindow > 0) {
        CString n;
        n.Format(":%d", m_nWindow);
        text += n;
      }
    }
  }
  CString current;
  GetWindowText(current);
  // This also runs in idle time, so an unchanged caption is not set and repainted again.
  if (current != text) SetWindowText(text);
}

// ---- Messages shown by the frame ----

void CFrameWnd::SetMessageText(LPCSTR lpszText) { (void)lpszText; }

void CFrameWnd::SetMessageText(UINT nID) {
  CString text;
  if (nID != 0) AfxLoadString(nID, text);
  SetMessageText(text);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  // A text in lParam wins over the string ID in wParam. The ID is remembered in both cases,
  // because OnMenuSelect and OnCommandHelp test it later.
  if (lParam != 0) SetMessageText(reinterpret_cast<LPCSTR>(lParam));
  else SetMessageText(static_cast<UINT>(wParam));
  m_nIDLastMessage = static_cast<UINT>(wParam);
  return 0;
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  // The prompt of the item under the cursor; the idle prompt when the menu closes.
  if (nFlags == 0xFFFF && hSysMenu == nullptr) {
    m_nIDTracking = AFX_IDS_IDLEMESSAGE;
  } else if (nItemID == 0 || (nFlags & (MF_SEPARATOR | MF_POPUP))) {
    // Separators and popups have no prompt; zero makes SetMessageText show an empty text.
    m_nIDTracking = 0;
  } else if (nItemID >= 0xF000 && nItemID < 0xF1F0) {
    // System commands lie 16 apart, as their low four bits are used by the window system. 0xF060
    // gives 0x060 >> 4 = 6, so its prompt is AFX_IDS_SCFIRST + 6.
    m_nIDTracking = AFX_IDS_SCFIRST + ((nItemID & 0x0FF0) >> 4);
  } else {
    m_nIDTracking = nItemID;
  }
  if (m_nIDTracking != m_nIDLastMessage) {
    SetMessageText(m_nIDTracking);
    m_nIDLastMessage = m_nIDTracking;
  }
}

LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam) {
  // Without a given topic, a last message above the idle prompt is taken as the command to
  // explain, at 0x10000 plus its ID. Otherwise the active view may answer, and last comes the
  // frame's own topic: resource 128 gives 0x20080.
  if (lParam == 0) {
    if (m_nIDLastMessage > AFX_IDS_IDLEMESSAGE) lParam = 0x10000 + m_nIDLastMessage;
    else if (m_pViewActive != nullptr && m_pViewActive->SendMessage(WM_COMMANDHELP, 0, 0)) return TRUE;
    else lParam = 0x20000 + m_nIDHelp;
  }
  if (lParam != 0) {
    AfxGetApp()->WinHelp(static_cast<DWORD>(lParam));
    return TRUE;
  }
  return FALSE;
}

// ---- Commands ----

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active view (and through it its document) first, then the frame, then the
  // application.
  CView* pView = GetActiveView();
  // The first TRUE ends the search, so a handler in the view hides one for the same ID in the
  // frame or the application.
  if (pView != nullptr && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* pApp = AfxGetApp();
  return pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Keys of F1 help: WM_COMMANDHELP to the frame (ID_HELP goes the normal way).
  return CWnd::OnCommand(wParam, lParam);
}

HACCEL CFrameWnd::GetDefaultAccelerator() { return m_hAccelTable; }

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    HACCEL hAccel = GetDefaultAccelerator();
    // Accelerators come before the base handling; a key that matches becomes a command and is not
    // dispatched as a key.
    if (hAccel != nullptr && ::TranslateAccelerator(m_hWnd, hAccel, pMsg)) return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  if (hMenuAlt == nullptr) hMenuAlt = m_hMenuDefault;
  // The comparison avoids setting, and so redrawing, a menu that is already there.
  if (hMenuAlt != nullptr && ::GetMenu(m_hWnd) != hMenuAlt) ::SetMenu(m_hWnd, hMenuAlt);
}

// Every item of the popup is brought up to date by the update handlers along the
// command route; with m_bAutoMenuEnable, commands nobody handles are grayed.
void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT nIndex, BOOL bSysMenu) {
  (void)nIndex;
  if (bSysMenu) return;
  CCmdUI state;
  state.m_pMenu = pMenu;
  state.m_nIndexMax = pMenu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0) continue;  // a separator
    // GetMenuItemID answers -1 for an item that opens a popup.
    if (state.m_nID == static_cast<UINT>(-1)) {
      // A popup inside the popup: it is enabled when its first item's command is.
      CMenu* pSub = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
      if (pSub == nullptr || pSub->GetMenuItemCount() == 0) continue;
      state.m_nID = pSub->GetMenuItemID(0);
      if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
      state.m_pSubMenu = pSub;
      // FALSE is passed so that a popup is not grayed merely because nobody handles its first
      // command.
      state.DoUpdate(this, FALSE);
      state.m_pSubMenu = nullptr;
    } else if (state.m_nID >= 0xF000) {
      // System commands and MDI children keep their state.
    } else {
      state.m_pSubMenu = nullptr;
      state.DoUpdate(this, m_bAutoMenuEnable);
    }
    // A handler may have added or removed items.
    UINT nCount = pMenu->GetMenuItemCount();
    if (nCount < state.m_nIndexMax) {
      // The index steps back by the number of items removed. If the handler for index 2 of five
      // items deletes its own item, the count is 4 and the index becomes 1; the loop then goes on
      // at 2, where the former index 3 now is. Items with the ID just handled are skipped.
      state.m_nIndex -= (state.m_nIndexMax - nCount);
      while (state.m_nIndex < nCount && pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
        state.m_nIndex++;
    }
    state.m_nIndexMax = nCount;
  }
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  if (m_nIdleFlags & idleTitle) OnUpdateFrameTitle(TRUE);
  if (m_nIdleFlags & idleMenu) OnUpdateFrameMenu(nullptr);
  // The flags are requests gathered since the last idle time; clearing them keeps the work from
  // being repeated.
  m_nIdleFlags = 0;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUIMsg(WPARAM, LPARAM) {
  OnIdleUpdateCmdUI();
  return 0;
}

// ---- Closing ----

void CFrameWnd::OnClose() {
  // The frame's own document (an MDI frame has none of its own): its last frame asks it.
  CDocument* pDocument = m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
  // The questions that can refuse the closing, here and in SaveAllModified, come before anything
  // is destroyed.
  if (pDocument != nullptr && !pDocument->CanCloseFrame(this)) return;
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_pMainWnd == this) {
    if (!pApp->SaveAllModified()) return;
    AfxProgramEnding();  // the screen as the program leaves it
    pApp->CloseAllDocuments(FALSE);
    // Closing the documents can already have destroyed this frame. A null m_pMainWnd is the sign
    // of it, and no member may be used then.
    if (pApp->m_pMainWnd == nullptr) return;
  }
  // A document seen only in this frame is closed as a whole, and its frame goes with it, hence the
  // return before DestroyWindow. If another frame has a view of it, the document stays and only
  // this frame is destroyed.
  if (pDocument != nullptr && pDocument->m_bAutoDelete) {
    BOOL bOtherFrame = FALSE;
    POSITION pos = pDocument->GetFirstViewPosition();
    while (pos != nullptr) {
      CView* pView = pDocument->GetNextView(pos);
      if (pView->GetParentFrame() != this) bOtherFrame = TRUE;
    }
    if (!bOtherFrame) {
      pDocument->OnCloseDocument();
      return;
    }
    pDocument->PreCloseFrame(this);
  }
  DestroyWindow();
}

BOOL CFrameWnd::OnQueryEndSession() {
  CWinApp* pApp = AfxGetApp();
  // Only the main window asks about unsaved documents; the other frames agree at once.
  if (pApp != nullptr && pApp->m_pMainWnd == this) return pApp->SaveAllModified();
  return TRUE;
}

void CFrameWnd::OnEndSession(BOOL bEnding) {
  CWinApp* pApp = AfxGetApp();
  if (bEnding && pApp != nullptr && pApp->m_pMainWnd == this) {
    // The program may be ended as soon as this message returns, so the clean-up cannot wait for
    // the message loop to finish.
    pApp->CloseAllDocuments(TRUE);
    pApp->ExitInstance();
  }
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

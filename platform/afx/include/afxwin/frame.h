// Frame windows: CFrameWnd (a top-level or MDI child frame that holds a view), and the
// multiple-document frames CMDIFrameWnd (the main window with its MDI client) and
// CMDIChildWnd (a document's window inside it).
//
// LoadFrame takes the menu, the accelerators and the title (string) from one resource id.
// With FWS_ADDTOTITLE the active document's title is added to the caption
// ("Brisle View - Map 1"). Commands reach the frame's active view first (and through it the
// document), then the frame, then the application; an MDI frame gives its active child
// the first chance. A menu is brought up to date on WM_INITMENUPOPUP by the update
// handlers along the same route; commands nobody handles are grayed.
#pragma once

#include "afxwin/wnd.h"

class CDocument;
class CView;
struct CCreateContext;

// Frame styles of the class library (in the style's high bits that windows do not use).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// The first pane (view) of a frame has this child id.
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  static const CRect rectDefault;  // CW_USEDEFAULT position and size

  CFrameWnd();
  ~CFrameWnd() override;

  BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName,
              DWORD dwStyle = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
              CWnd* pParentWnd = nullptr, LPCSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
  // Menu, accelerators and title (string nIDResource) from the resource module.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  BOOL LoadAccelTable(LPCSTR lpszResourceName);

  virtual CDocument* GetActiveDocument();
  CView* GetActiveView() const { return m_pViewActive; }
  // Makes pViewNew the active view (telling both views); with bNotify the views' own
  // OnActivateView runs.
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  // The active frame: the active MDI child for an MDI frame, this frame otherwise.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void ActivateFrame(int nCmdShow = -1);
  virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  void UpdateFrameTitleForDocument(LPCSTR lpszDocName);
  // Shows the prompt string nID (menu help) where the frame shows messages; 0 clears it.
  virtual void SetMessageText(LPCSTR lpszText);
  void SetMessageText(UINT nID);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;  // deletes the frame object
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  // A window class like the frame's with icon nIDResource; nullptr when there is no icon.
  LPCSTR GetIconWndClass(DWORD dwDefaultStyle, UINT nIDResource);
  // Brings the frame to the top of its siblings (MDI children activate instead).
  virtual void BringToTop();
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
  // Brings frame menus up to date (MDI frames switch the menu with the active child).
  virtual void OnUpdateFrameMenu(HMENU hMenuAlt);
  virtual HACCEL GetDefaultAccelerator();
  void DelayUpdateFrameTitle() { m_nIdleFlags |= idleTitle; }
  void OnIdleUpdateCmdUI();

  BOOL m_bAutoMenuEnable = TRUE;  // gray menu items whose command nobody handles
  UINT m_nIDLastMessage = 0;      // the last prompt id shown by OnMenuSelect
  UINT m_nIDTracking = 0;         // the menu item being tracked
  HMENU m_hMenuDefault = nullptr; // the frame's own menu (LoadFrame)
  HACCEL m_hAccelTable = nullptr;
  CString m_strTitle;             // the application part of the caption
  int m_nWindow = 0;              // the frame's number among its document's frames (0: only one)
  UINT m_nIDHelp = 0;             // the resource id the frame was loaded from
  DWORD m_dwFrameStyle = 0;       // the FWS_ styles given at creation

  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnClose();
  void OnSize(UINT nType, int cx, int cy);
  void OnSetFocus(CWnd* pOldWnd);
  void OnInitMenuPopup(CMenu* pMenu, UINT nIndex, BOOL bSysMenu);
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  BOOL OnEraseBkgnd(CDC* pDC);
  LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  LRESULT OnIdleUpdateCmdUIMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
  BOOL OnQueryEndSession();
  void OnEndSession(BOOL bEnding);

 protected:
  enum { idleMenu = 1, idleTitle = 2 };
  UINT m_nIdleFlags = 0;
  CView* m_pViewActive = nullptr;
  BOOL m_bInRecalcLayout = FALSE;
  BOOL m_bOwnAccel = FALSE;

  DECLARE_MESSAGE_MAP()
  friend class CView;
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  CMDIFrameWnd() = default;

  HWND m_hWndMDIClient = nullptr;  // the MDI client window
  HMENU m_hMenuWindow = nullptr;   // the "Window" popup that lists the children

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
  // Creates the MDI client; the window menu is the popup before the last of pWindowMenu.
  virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, CMenu* pWindowMenu);
  virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);

  CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
  void MDIActivate(CWnd* pWndActivate);
  void MDIIconArrange();
  void MDIMaximize(CWnd* pWnd);
  void MDINext();
  void MDIRestore(CWnd* pWnd);
  CMenu* MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu);
  void MDITile();
  void MDICascade();
  void MDITile(int nType);
  void MDICascade(int nType);

  CFrameWnd* GetActiveFrame() override;
  CDocument* GetActiveDocument() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnUpdateFrameMenu(HMENU hMenuAlt) override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void RecalcLayout(BOOL bNotify = TRUE) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  HACCEL GetDefaultAccelerator() override;

  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  BOOL OnMDIWindowCmd(UINT nID);
  void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
  void OnWindowNew();

 protected:
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  CMDIChildWnd() = default;

  BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName,
              DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
              CMDIFrameWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  BOOL DestroyWindow() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void ActivateFrame(int nCmdShow = -1) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;

  CMDIFrameWnd* GetMDIFrame() const;
  void BringToTop() override;
  void MDIDestroy();
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();

  // The child's menu and accelerators come from its document template; the frame shows
  // them while the child is active.
  HMENU m_hMenuShared = nullptr;

  void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
  // Puts the menu of the active child (or hMenuAlt, or the frame's own menu) on the
  // frame. The class library calls it from OnMDIActivate; derived classes may defer it.
  virtual void OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt);
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);

 protected:
  HWND CreateThroughClient(HWND hWndClient, MDICREATESTRUCT* mcs);
  DECLARE_MESSAGE_MAP()
};

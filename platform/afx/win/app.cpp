// CWinApp: start, the message loop with its idle count, profile, templates, help, wait
// cursor, message boxes and the handling of exceptions that leave a window procedure.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "afxdlgs.h"
#include "afxwin.h"
#include "win/profile.h"
#include "win/user_host.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_pApp = nullptr;
bool g_bEndWritten = false;  // the end of the program (screenshot) has been written
CString g_strAppName;      // the application's title when m_pszAppName was not given
CString g_strProfileName;  // "<program>.INI" when m_pszProfileName was not given
CString g_strHelpFile;
}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }
CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() {
  if (g_pApp != nullptr && g_pApp->m_hInstance != nullptr) return g_pApp->m_hInstance;
  return GetModuleHandle(nullptr);
}
LPCSTR AfxGetAppName() {
  if (g_pApp != nullptr && g_pApp->m_pszAppName != nullptr) return g_pApp->m_pszAppName;
  return g_strAppName;
}

namespace {
LRESULT MsgFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->ProcessMessageFilter(code, reinterpret_cast<LPMSG>(lParam))) return 1;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) {
  g_pApp = this;
  m_hHookMsgFilter = ::SetWindowsHookEx(WH_MSGFILTER, MsgFilterHook, nullptr, ::GetCurrentTask());
}

CWinApp::~CWinApp() {
  if (m_hHookMsgFilter != nullptr) ::UnhookWindowsHookEx(m_hHookMsgFilter);
  DeleteDocTemplates();
  if (m_hDlgBkBrush != nullptr) ::DeleteObject(m_hDlgBkBrush);
  if (g_pApp == this) g_pApp = nullptr;
}

// ---- Start and the loop ----

namespace {

// The temporary objects FromHandle made since the last idle time.
void DeleteTempMaps() {
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  CDC::DeleteTempMap();
  CGdiObject::DeleteTempMap();
}

}  // namespace

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == nullptr) return -1;
  pApp->m_hInstance = hInstance ? hInstance : GetModuleHandle(nullptr);
  pApp->m_hPrevInstance = hPrevInstance;
  pApp->m_lpCmdLine = lpCmdLine;
  pApp->m_nCmdShow = nCmdShow;
  if (pApp->m_pszAppName == nullptr && !AfxLoadString(AFX_IDS_APP_TITLE, g_strAppName)) {
    const WinModuleDescriptor* desc = WinModuleDescriptorOf(pApp->m_hInstance);
    g_strAppName = desc ? desc->name : "";
  }
  int nReturnCode;
  if (!pApp->InitApplication() || !pApp->InitInstance()) {
    nReturnCode = pApp->ExitInstance();
  } else {
    nReturnCode = pApp->Run();
  }
  AfxProgramEnding();
  pApp->DeleteDocTemplates();
  // The thread's loop has ended: its temporary objects go with it.
  DeleteTempMaps();
  return nReturnCode;
}

void AfxProgramEnding() {
  if (g_bEndWritten) return;
  g_bEndWritten = true;
  WinProgramEnds();
}

int CWinApp::Run() {
  if (m_pMainWnd == nullptr) ::PostQuitMessage(0);
  else WinSetMainWindow(m_pMainWnd->m_hWnd);  // the window that BRISLE_RUN_FOR closes
  BOOL bIdle = TRUE;
  LONG lIdleCount = 0;
  for (;;) {
    // Idle calls while the queue is empty, counted from the last message.
    while (bIdle && !::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(lIdleCount++)) bIdle = FALSE;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      bIdle = TRUE;
      lIdleCount = 0;
    } while (::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinApp::PumpMessage() {
  if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) {
    m_nExitCode = static_cast<int>(m_msgCur.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

// The windows from the message's target up to the main window may translate it
// (accelerators, dialog keys); the main window gets a last chance for messages of
// windows outside it (modeless dialogs).
BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
  CWnd* pMainWnd = AfxGetMainWnd();
  for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd != nullptr) {
      if (pWnd->PreTranslateMessage(pMsg)) return TRUE;
      if (pWnd == pMainWnd) return FALSE;
    }
  }
  return pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && pMainWnd->PreTranslateMessage(pMsg);
}

BOOL CWinApp::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    CWnd* pMainWnd = m_pMainWnd;
    if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && pMainWnd->IsWindowVisible()) {
      AfxCallWndProc(pMainWnd, pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
      pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    return TRUE;
  }
  if (lCount == 1) DeleteTempMaps();
  return FALSE;
}

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinApp::SaveAllModified() {
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos != nullptr) {
    if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
  }
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos != nullptr) GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

LRESULT CWinApp::ProcessWndProcException(CException* e, const MSG* pMsg) {
  if (pMsg->message == WM_CREATE) return -1;  // the window is not made
  if (pMsg->message == WM_PAINT) {
    ::ValidateRect(pMsg->hwnd, nullptr);  // no endless repaint of a broken window
    return 0;
  }
  if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) {
    UINT nIDP = AFX_IDP_INTERNAL_FAILURE;
    if (pMsg->message == WM_COMMAND) nIDP = AFX_IDP_COMMAND_FAILURE;
    if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) nIDP = AFX_IDP_FAILED_MEMORY_ALLOC;
    AfxMessageBox(nIDP, MB_ICONSTOP);
  }
  return 0;
}

// ---- Profile ----

namespace {
LPCSTR ProfileFile(const CWinApp* pApp) {
  if (pApp->m_pszProfileName != nullptr) return pApp->m_pszProfileName;
  if (g_strProfileName.IsEmpty()) {
    const WinModuleDescriptor* desc = WinModuleDescriptorOf(AfxGetInstanceHandle());
    g_strProfileName = CString(desc ? desc->name : "PROGRAM") + ".INI";
  }
  return g_strProfileName;
}
}  // namespace

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
  return ::GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, ProfileFile(this));
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", nValue);
  return ::WritePrivateProfileString(lpszSection, lpszEntry, buf, ProfileFile(this));
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
  char buf[4096];
  ::GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "", buf, sizeof buf,
                            ProfileFile(this));
  return CString(buf);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  return ::WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, ProfileFile(this));
}

// ---- Templates and files ----

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) { m_templateList.AddTail(pTemplate); }

void CWinApp::DeleteDocTemplates() {
  while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName) {
  CDocTemplate* pBest = nullptr;
  CDocument* pOpen = nullptr;
  POSITION pos = m_templateList.GetHeadPosition();
  while (pos != nullptr) {
    CDocTemplate* pTemplate = GetNextDocTemplate(pos);
    CDocument* pMatch = nullptr;
    CDocTemplate::Confidence c = pTemplate->MatchDocType(lpszFileName, pMatch);
    if (c == CDocTemplate::yesAlreadyOpen) {
      pOpen = pMatch;
      break;
    }
    if (pBest == nullptr || c > CDocTemplate::noAttempt) pBest = pTemplate;
  }
  if (pOpen != nullptr) {
    POSITION vpos = pOpen->GetFirstViewPosition();
    if (vpos != nullptr) {
      CView* pView = pOpen->GetNextView(vpos);
      if (CFrameWnd* pFrame = pView->GetParentFrame()) pFrame->ActivateFrame();
    }
    return pOpen;
  }
  return pBest ? pBest->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::OnFileNew() {
  if (m_templateList.IsEmpty()) return;
  static_cast<CDocTemplate*>(m_templateList.GetHead())->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  CFileDialog dlg(TRUE);
  if (dlg.DoModal() != IDOK) return;
  OpenDocumentFile(dlg.GetPathName());
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

// ---- Printing ----

HDC CWinApp::CreatePrinterDC() {
  return ::CreateDC("WINSPOOL", m_strPrinterName.IsEmpty() ? "PDF" : static_cast<LPCSTR>(m_strPrinterName),
                    nullptr, nullptr);
}

int CWinApp::DoPrintDialog(CPrintDialog* pPD) {
  int nResult = static_cast<int>(pPD->DoModal());
  if (nResult == IDOK && pPD->GetPrinterName().GetLength() > 0) m_strPrinterName = pPD->GetPrinterName();
  return nResult;
}

void CWinApp::OnFilePrintSetup() {
  CPrintDialog pd(TRUE);
  DoPrintDialog(&pd);
}

// ---- Help ----

void CWinApp::WinHelp(DWORD dwData, UINT nCmd) {
  if (m_pszHelpFilePath == nullptr && g_strHelpFile.IsEmpty()) {
    char path[512];
    int n = GetModuleFileName(AfxGetInstanceHandle(), path, sizeof path);
    g_strHelpFile = CString(path, n);
    int dot = g_strHelpFile.ReverseFind('.');
    int slash = g_strHelpFile.ReverseFind('\\');
    if (dot > slash) g_strHelpFile = g_strHelpFile.Left(dot);
    g_strHelpFile += ".HLP";
  }
  LPCSTR file = m_pszHelpFilePath ? m_pszHelpFilePath : static_cast<LPCSTR>(g_strHelpFile);
  ::WinHelp(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, file, nCmd, dwData);
}

void CWinApp::OnHelp() {
  // F1: the help context of what has the focus: a frame asks its active view.
  CWnd* pWnd = CWnd::GetFocus();
  while (pWnd != nullptr) {
    if (pWnd->SendMessage(WM_COMMANDHELP, 0, 0)) return;
    pWnd = pWnd->GetParent();
  }
  OnHelpIndex();
}

BOOL CWinApp::ProcessMessageFilter(int code, LPMSG lpMsg) {
  if (lpMsg == nullptr || lpMsg->message != WM_KEYDOWN || lpMsg->wParam != VK_F1) return FALSE;
  if (code == MSGF_DIALOGBOX) {
    // The dialog that the key is for, or a window above it, knows its help context.
    for (HWND hWnd = lpMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd))
      if (::SendMessage(hWnd, WM_COMMANDHELP, 0, 0)) return TRUE;
    return FALSE;
  }
  if (code == MSGF_MENU) {
    // The command under the cursor while the menu is still open; popups and system
    // commands leave it to the frame.
    auto* pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (pFrame == nullptr) return FALSE;
    const UINT nID = pFrame->m_nIDTracking;
    const LPARAM context = nID != 0 && nID != AFX_IDS_IDLEMESSAGE && nID < AFX_IDS_SCFIRST ? 0x10000 + nID : 0;
    if (HWND hOwner = ::GetCapture()) ::SendMessage(hOwner, WM_CANCELMODE, 0, 0);
    pFrame->SendMessage(WM_COMMANDHELP, 0, context);
    return TRUE;
  }
  return FALSE;
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
void CWinApp::OnHelpFinder() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnContextHelp() { OnHelp(); }

// ---- Wait cursor, colours, resources ----

void CWinApp::DoWaitCursor(int nCode) {
  m_nWaitCursorCount += nCode;
  if (m_nWaitCursorCount < 0) m_nWaitCursorCount = 0;
  if (m_nWaitCursorCount > 0) {
    HCURSOR hcurPrev = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (nCode > 0 && m_nWaitCursorCount == 1) m_hcurWaitCursorRestore = hcurPrev;
  } else {
    ::SetCursor(m_hcurWaitCursorRestore ? m_hcurWaitCursorRestore : ::LoadCursor(nullptr, IDC_ARROW));
  }
}

void CWinApp::SetDialogBkColor(COLORREF clrCtlBk, COLORREF clrCtlText) {
  if (m_hDlgBkBrush != nullptr) ::DeleteObject(m_hDlgBkBrush);
  m_hDlgBkBrush = ::CreateSolidBrush(clrCtlBk);
  m_crDlgBk = clrCtlBk;
  m_crDlgText = clrCtlText;
}

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const { return ::LoadIcon(AfxGetResourceHandle(), lpszResourceName); }
HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const {
  return ::LoadCursor(AfxGetResourceHandle(), lpszResourceName);
}

// ---- Message boxes and strings ----

BOOL AfxLoadString(UINT nID, CString& rString) {
  if (const char* text = WinFindString(AfxGetResourceHandle(), nID)) {
    rString = text;
    return TRUE;
  }
  // The class library's own strings, for programs that did not take them in.
  const WinStringEntry* first = afxStringTable;
  const WinStringEntry* last = afxStringTable + afxStringTableCount;
  const WinStringEntry* it = std::lower_bound(first, last, nID, [](const WinStringEntry& e, UINT id) { return e.id < id; });
  if (it != last && it->id == nID) {
    rString = it->text;
    return TRUE;
  }
  rString.Empty();
  return FALSE;
}

void AfxFormatPrompt(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2) {
  CString fmt;
  AfxLoadString(nIDS, fmt);
  CString out;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
      LPCSTR a = p[1] == '1' ? lpsz1 : lpsz2;
      out += a ? a : "";
      ++p;
    } else {
      out += *p;
    }
  }
  rString = out;
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) {
  (void)nIDPrompt;
  // The owner is the main window's last active popup, so a box above a dialog stays
  // above it; without an icon a box gets the one its buttons suggest.
  HWND hOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (hOwner != nullptr) hOwner = ::GetLastActivePopup(hOwner);
  if ((nType & MB_ICONMASK) == 0) {
    switch (nType & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
      case MB_YESNO:
      case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
      default: break;
    }
  }
  DoWaitCursor(0);
  int nResult = ::MessageBox(hOwner, lpszPrompt, AfxGetAppName(), nType);
  if (m_nWaitCursorCount > 0) DoWaitCursor(0);
  return nResult;
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == nullptr) return ::MessageBox(nullptr, lpszText, "", nType);
  return pApp->DoMessageBox(lpszText, nType, nIDHelp);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  AfxLoadString(nIDPrompt, text);
  if (nIDHelp == static_cast<UINT>(-1)) nIDHelp = nIDPrompt;
  return AfxMessageBox(text, nType, nIDHelp);
}

// File Exit is the application's own: it closes the main window, which ends the program
// through its normal shut-down.
BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

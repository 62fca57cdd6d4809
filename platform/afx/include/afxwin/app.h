// CWinApp: the one application object of a program, and the global helpers around it.
//
// The program defines one CWinApp-derived object at namespace scope; its constructor
// makes it the application (AfxGetApp). AfxWinMain (called by the program's main) runs
// InitInstance, then Run (the message loop), then ExitInstance.
//
// Run keeps an idle count: after each message it starts at 0, and while the queue is
// empty OnIdle(count++) is called until it answers FALSE; then Run waits for the next
// message. OnIdle(0) updates the main window's command user interface; OnIdle(1)
// deletes the temporary objects of the handle maps.
#pragma once

#include "afxwin/doc.h"
#include "afxwin/wnd.h"

class CDocTemplate;
class CPrintDialog;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  LPCSTR m_pszAppName = nullptr;      // the title, from the main frame's string when null
  HINSTANCE m_hInstance = nullptr;
  HINSTANCE m_hPrevInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd* m_pMainWnd = nullptr;          // closing it ends the program
  // The profile file of GetProfileString & co; a name without directory lives in the
  // Windows directory. Set it in the constructor; nullptr uses "<program>.INI".
  LPCSTR m_pszProfileName = nullptr;
  LPCSTR m_pszHelpFilePath = nullptr;
  LPCSTR m_pszExeName = nullptr;
  MSG m_msgCur{};                      // the message being processed

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // lCount: calls since the last message. TRUE asks for more idle calls.
  virtual BOOL OnIdle(LONG lCount);
  virtual int ExitInstance();
  // Asks every template to save its modified documents; FALSE cancels the shut-down.
  virtual BOOL SaveAllModified();
  // The result of a message whose handler threw e: -1 for WM_CREATE, 0 for WM_PAINT
  // after validating the window; otherwise the exception is reported (a CUserException
  // quietly) and the result is 0.
  virtual LRESULT ProcessWndProcException(CException* e, const MSG* pMsg);
  virtual BOOL PumpMessage();
  // The exit code: the wParam of WM_QUIT.
  int m_nExitCode = 0;

  // Profile functions on m_pszProfileName (integers as decimal text; a missing key gives
  // the default; a nullptr value deletes the key).
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
  CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);

  // The application owns its templates from here on (deleted when the program ends).
  void AddDocTemplate(CDocTemplate* pTemplate);
  void DeleteDocTemplates();
  POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const {
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
  }
  virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
  void CloseAllDocuments(BOOL bEndSession);

  // Help: hands the context to the window system's help (WinHelp) for the program's help
  // file (m_pszHelpFilePath, else the program's path with the extension .HLP). The help
  // engine reports its own failures.
  virtual void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT);
  // Sees the input of dialogs, message boxes (MSGF_DIALOGBOX) and menus (MSGF_MENU)
  // before they do, through a message filter hook that the application object keeps
  // installed for its lifetime. F1 there asks for the help of what it is on: the
  // dialog's (WM_COMMANDHELP up from the window the key is for), or the menu command's
  // (0x10000 + its id, through the main frame; the menu closes). TRUE takes the message.
  virtual BOOL ProcessMessageFilter(int code, LPMSG lpMsg);

  void BeginWaitCursor() { DoWaitCursor(1); }
  void EndWaitCursor() { DoWaitCursor(-1); }
  // nCode 1 shows the wait cursor, -1 ends one, 0 restores it after a message box.
  virtual void DoWaitCursor(int nCode);
  int m_nWaitCursorCount = 0;
  HCURSOR m_hcurWaitCursorRestore = nullptr;

  // The background and text colours of dialogs and message boxes.
  void SetDialogBkColor(COLORREF clrCtlBk = RGB(192, 192, 192), COLORREF clrCtlText = RGB(0, 0, 0));
  HBRUSH m_hDlgBkBrush = nullptr;
  COLORREF m_crDlgText = RGB(0, 0, 0);
  COLORREF m_crDlgBk = RGB(255, 255, 255);

  // A DC of the printer chosen in Print Setup (the default printer until then); the
  // caller deletes it. nullptr when there is no printer.
  virtual HDC CreatePrinterDC();
  virtual int DoPrintDialog(CPrintDialog* pPD);
  CString m_strPrinterName;  // the Print Setup choice; empty for the default printer
  virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);

  HICON LoadIcon(LPCSTR lpszResourceName) const;
  HICON LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCE(nIDResource)); }
  HICON LoadStandardIcon(LPCSTR lpszIconName) const { return ::LoadIcon(nullptr, lpszIconName); }
  HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
  HCURSOR LoadCursor(UINT nIDResource) const { return LoadCursor(MAKEINTRESOURCE(nIDResource)); }
  HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const { return ::LoadCursor(nullptr, lpszCursorName); }

  // Standard commands (the program maps them in its message map).
  void OnAppExit();
  void OnFileNew();
  void OnFileOpen();
  void OnFilePrintSetup();
  void OnHelp();
  void OnHelpIndex();
  void OnHelpUsing();
  void OnContextHelp();
  void OnHelpFinder();

 protected:
  CPtrList m_templateList;
  DECLARE_MESSAGE_MAP()

 private:
  HHOOK m_hHookMsgFilter = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
LPCSTR AfxGetAppName();

// Message boxes owned by the main window, with the application's title as caption.
// nIDHelp is the help context (nIDPrompt for the id form; -1 none).
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

// Loads string nID from the resource module, or from the class library's own strings.
BOOL AfxLoadString(UINT nID, CString& rString);
// String nIDS (as AfxLoadString finds it) with "%1" and "%2" replaced by the arguments.
void AfxFormatPrompt(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2 = nullptr);

// The program ends: what it leaves on the screen is written out when a setting asks for
// it (BRISLE_SCREENSHOT). Called once, as the main window closes (or when there is none,
// at the end of AfxWinMain).
void AfxProgramEnding();

// The program's entry: the application's InitInstance, Run and ExitInstance. Programs
// call it from main after registering their module (WinSetProgramModule).
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// CDialog: modal and modeless dialogs from templates.
//
// The dialog's window is subclassed with AfxWndProc as soon as the dialog procedure sees
// its first message, so that its messages go through the message map first; what the map
// does not take reaches the window's own (dialog manager) procedure, which calls
// AfxDlgProc again: that one answers WM_INITDIALOG with OnInitDialog and leaves the rest
// to the dialog manager.
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace {
// The dialog whose window is being made: the dialog procedure's first message binds it.
thread_local CDialog* t_pDlgInit = nullptr;
}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
  if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = LOWORD(reinterpret_cast<uintptr_t>(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CDialog::InitModalIndirect(const WinDialogTemplate* lpDialogTemplate, CWnd* pParentWnd) {
  m_lpDialogTemplate = lpDialogTemplate;
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
}

BOOL CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  if (pWnd == nullptr && t_pDlgInit != nullptr) {
    CDialog* pDlg = t_pDlgInit;
    t_pDlgInit = nullptr;
    pDlg->SubclassWindow(hWnd);
    pWnd = pDlg;
  }
  if (message != WM_INITDIALOG || pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CDialog))) return FALSE;
  // An exception that leaves OnInitDialog is the window procedure's to report.
  try {
    return static_cast<CDialog*>(pWnd)->OnInitDialog();
  } catch (CException& e) {
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = message;
    if (CWinApp* pApp = AfxGetApp()) pApp->ProcessWndProcException(&e, &msg);
    static_cast<CDialog*>(pWnd)->EndDialog(-1);
    return FALSE;
  }
}

namespace {
HWND ParentOf(CWnd* pParentWnd) {
  if (pParentWnd != nullptr) return pParentWnd->m_hWnd;
  CWnd* pMain = AfxGetMainWnd();
  return pMain ? pMain->m_hWnd : nullptr;
}
}  // namespace

int CDialog::DoModal() {
  HWND hParent = ParentOf(m_pParentWnd);
  m_bModal = TRUE;
  CDialog* pOld = t_pDlgInit;
  t_pDlgInit = this;
  int nResult;
  if (m_lpDialogTemplate != nullptr) {
    nResult = ::DialogBoxIndirectParam(AfxGetResourceHandle(), m_lpDialogTemplate, hParent, &AfxDlgProc,
                                       reinterpret_cast<LPARAM>(this));
  } else {
    nResult = ::DialogBoxParam(AfxGetResourceHandle(), m_lpszTemplateName, hParent, &AfxDlgProc,
                               reinterpret_cast<LPARAM>(this));
  }
  t_pDlgInit = pOld;
  m_bModal = FALSE;
  // The window is gone; an object that still names it lets go.
  if (m_hWnd != nullptr && !::IsWindow(m_hWnd)) Detach();
  return nResult;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd) {
  m_lpszTemplateName = lpszTemplateName;
  if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0)
    m_nIDHelp = LOWORD(reinterpret_cast<uintptr_t>(lpszTemplateName));
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  CDialog* pOld = t_pDlgInit;
  t_pDlgInit = this;
  HWND hWnd = ::CreateDialogParam(AfxGetResourceHandle(), lpszTemplateName, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr,
                                  &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  BOOL bPending = (t_pDlgInit == this);
  t_pDlgInit = pOld;
  if (hWnd == nullptr) {
    if (m_hWnd != nullptr) Detach();
    (void)bPending;
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd); }

BOOL CDialog::CreateIndirect(const WinDialogTemplate* lpDialogTemplate, CWnd* pParentWnd) {
  m_lpDialogTemplate = lpDialogTemplate;
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  CDialog* pOld = t_pDlgInit;
  t_pDlgInit = this;
  HWND hWnd = ::CreateDialogIndirectParam(AfxGetResourceHandle(), lpDialogTemplate,
                                          m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &AfxDlgProc,
                                          reinterpret_cast<LPARAM>(this));
  t_pDlgInit = pOld;
  if (hWnd == nullptr && m_hWnd != nullptr) Detach();
  return hWnd != nullptr;
}

void CDialog::EndDialog(int nResult) {
  if (m_hWnd == nullptr) return;
  if (m_bModal) ::EndDialog(m_hWnd, nResult);
  else ::ShowWindow(m_hWnd, SW_HIDE);  // a modeless dialog decides itself when to go
}

BOOL CDialog::OnInitDialog() {
  // The members into the controls; a failure here is only a programming error.
  UpdateData(FALSE);
  return TRUE;  // the dialog manager puts the focus on the first control
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;  // the field with the bad value has the focus
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException&) {
    return FALSE;  // a validation failed; its message has been shown
  }
  return TRUE;
}

void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // A modeless dialog handles its own keys; a modal one has the dialog manager's loop.
  if (!m_bModal && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
      (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    return ::IsDialogMessage(m_hWnd, pMsg);
  return FALSE;
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // Commands (not control notifications) get a last chance at the application.
  if ((nCode != CN_COMMAND && nCode != static_cast<int>(CN_UPDATE_COMMAND_UI)) || nID < 0x8000 || nID >= 0xF000)
    return FALSE;
  CWinApp* pApp = AfxGetApp();
  return pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The application's dialog colours (SetDialogBkColor) for the dialog and its statics
// and buttons.
HBRUSH CDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_hDlgBkBrush != nullptr &&
      (nCtlColor == CTLCOLOR_DLG || nCtlColor == CTLCOLOR_STATIC || nCtlColor == CTLCOLOR_BTN ||
       nCtlColor == CTLCOLOR_MSGBOX)) {
    LRESULT r = 0;
    if (pWnd != nullptr && pWnd->m_hWnd != m_hWnd &&
        ReflectChildNotify(pWnd->m_hWnd, WM_CTLCOLOR, reinterpret_cast<WPARAM>(pDC->m_hDC),
                           MAKELPARAM(WinHandleWord(pWnd->m_hWnd), nCtlColor), &r))
      return reinterpret_cast<HBRUSH>(r);
    pDC->SetBkColor(pApp->m_crDlgBk);
    pDC->SetTextColor(pApp->m_crDlgText);
    return pApp->m_hDlgBkBrush;
  }
  return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
}

// The dialog's own background in the application's dialog colour, whether or not the
// dialog manager asks for it.
BOOL CDialog::OnEraseBkgnd(CDC* pDC) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == nullptr || pApp->m_hDlgBkBrush == nullptr) return CWnd::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(&rc);
  ::FillRect(pDC->m_hDC, &rc, pApp->m_hDlgBkBrush);
  return TRUE;
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam) {
  if (lParam == 0 && m_nIDHelp != 0) lParam = 0x20000 + m_nIDHelp;
  if (lParam == 0) return FALSE;
  AfxGetApp()->WinHelp(static_cast<DWORD>(lParam));
  return TRUE;
}

/*
 * Collects user input in small modal dialogs and paints the start-up picture. The login dialog
 * takes its starting values from the session or, without one, from the INI, and hands them to the
 * session only after a second dialog has confirmed name and path. Data moves between controls and
 * members through DoDataExchange, so the members hold the typed values once UpdateData(TRUE) has
 * succeeded.
 */
#include "monitor/shelldlgs.h"

#include "monitor/settings.h"
#include "stats/statsvc.h"

// ---- Login ----

LoginDefaults ReadLoginDefaults() {
  // One buffer serves all three reads, so each value is copied into its CString before the next
  // read overwrites it. Values longer than 127 characters are cut.
  char buf[128];
  LoginDefaults d;
  GetPrivateProfileString("VIM", "DefaultUser", "~ZFMZ_Avubykg", buf, sizeof buf, kTalwiewIni);
  d.user = buf;
  GetPrivateProfileString("VIM", "DefaultPostOffice", "M:\\QZDATA", buf, sizeof buf, kTalwiewIni);
  d.postOffice = buf;
  GetPrivateProfileString("VIM", "DefaultPassword", "", buf, sizeof buf, kTalwiewIni);
  d.password = buf;
  return d;
}

CLoginDlg::CLoginDlg(CWnd* parent, CVIMSession* session) : CDialog(IDD, parent), m_pSession(session) {
  // With a session the password is not taken over, so that field starts empty.
  if (session) {
    m_loginName = session->m_userName;
    m_poPath = session->m_postOffice;
  } else {
    const LoginDefaults d = ReadLoginDefaults();
    m_loginName = d.user;
    m_poPath = d.postOffice;
    m_password = d.password;
  }
}

void CLoginDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_NAME, m_loginName);
  DDV_MaxChars(pDX, m_loginName, 30);
  DDX_Text(pDX, IDC_PASSWORD, m_password);
  DDV_MaxChars(pDX, m_password, 30);
  DDX_Text(pDX, IDC_PO_PATH, m_poPath);
  DDV_MaxChars(pDX, m_poPath, 100);
}

BOOL CLoginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pSession) {
    if (m_pSession->m_loggedIn)
      SetDlgItemText(IDC_STATUS, "You are currently logged in.");
    else if (!m_pSession->m_noLoginYet)
      SetDlgItemText(IDC_STATUS, "You are not logged in.");
  }
  // FALSE tells Windows that the focus has been set here; with TRUE it would move the focus to the
  // first control.
  if (!m_loginName.IsEmpty()) {
    if (HWND h = ::GetDlgItem(m_hWnd, IDC_PASSWORD)) ::SetFocus(h);
    return FALSE;
  }
  return TRUE;
}

void CLoginDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  CLoginConfirmDlg confirm(this, m_loginName, m_poPath);
  // Cancelling the confirmation leaves the login dialog open with its entries intact.
  if (confirm.DoModal() != IDOK) return;
  EndDialog(IDOK);
  if (m_pSession) m_pSession->SetCredentials(m_loginName, m_password, m_poPath);
}

BEGIN_MESSAGE_MAP(CLoginConfirmDlg, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CLoginConfirmDlg::CLoginConfirmDlg(CWnd* parent, LPCSTR loginName, LPCSTR poPath)
    : CDialog(IDD, parent), m_loginName(loginName), m_poPath(poPath) {}

BOOL CLoginConfirmDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_NAME, m_loginName);
  SetDlgItemText(IDC_PO_PATH, m_poPath);
  if (HWND h = ::GetDlgItem(m_hWnd, IDCANCEL)) ::SetFocus(h);
  return FALSE;
}

void CLoginConfirmDlg::OnPaint() {
  // Constructed before the early return, because a WM_PAINT that never reaches BeginPaint would be
  // sent again and again.
  CPaintDC dc(this);
  HWND icon = ::GetDlgItem(m_hWnd, IDC_STOP_ICON);
  if (!icon) return;
  RECT r;
  ::GetWindowRect(icon, &r);
  POINT pt{r.left, r.top};
  ::ScreenToClient(m_hWnd, &pt);
  ::DrawIcon(dc.m_hDC, pt.x, pt.y, ::LoadIcon(nullptr, IDI_HAND));
}

// ---- Group name ----

CGroupNameDlg::CGroupNameDlg(CWnd* parent, LPCSTR name)
    : CDialog(IDD, parent), m_name(name ? name : ""), m_rename(name ? 1 : 0) {}

void CGroupNameDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_NAME, m_name);
  DDV_MaxChars(pDX, m_name, 32);
}

BOOL CGroupNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_rename) SetWindowText("Rename Group");
  return TRUE;
}

// ---- Splash ----

BEGIN_MESSAGE_MAP(CSplashDlg, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CSplashDlg::CSplashDlg(CWnd* parent) : m_pParent(parent) {}

BOOL CSplashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_bitmap.LoadBitmap(IDB_SPLASH)) {
    BITMAP bm{};
    m_bitmap.GetObject(sizeof bm, &bm);
    m_width = static_cast<int16_t>(bm.bmWidth);
    m_height = static_cast<int16_t>(bm.bmHeight);
    CClientDC screen(nullptr);
    m_memDC.CreateCompatibleDC(&screen);
    m_memDC.SelectObject(&m_bitmap);
  }
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - m_width / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - m_height / 2;
  // If the bitmap did not load, both sizes are still 0 and the window is empty.
  SetWindowPos(nullptr, x, y, m_width, m_height, SWP_NOZORDER);
  ShowWindow(SW_SHOWNORMAL);
  Invalidate();
  // Paints at once, without waiting for a message loop to deliver WM_PAINT.
  UpdateWindow();
  return TRUE;
}

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_memDC.m_hDC) dc.BitBlt(0, 0, m_width, m_height, &m_memDC, 0, 0, SRCCOPY);
}

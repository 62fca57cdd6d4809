// The shell's small dialogs: mailbox login and its confirmation, About, group name and the
// start-up splash window.
#pragma once

#include "afxwin.h"

class CVIMSession;

// The default login of a login dialog without a session: [VIM] "DefaultUser",
// "DefaultPostOffice" and "DefaultPassword" of TALWIEW.INI. There is no built-in password:
// without the setting the field starts empty.
struct LoginDefaults {
  CString user;
  CString postOffice;
  CString password;
};
LoginDefaults ReadLoginDefaults();

class CLoginDlg : public CDialog {
 public:
  enum { IDD = 129, IDC_NAME = 130, IDC_PASSWORD = 131, IDC_PO_PATH = 132, IDC_STATUS = 158 };
  CLoginDlg(CWnd* parent, CVIMSession* session);

  CString m_loginName;
  CString m_password;  // never written anywhere but to the session
  CString m_poPath;
  CVIMSession* m_pSession;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CLoginConfirmDlg : public CDialog {
 public:
  enum { IDD = 274, IDC_NAME = 130, IDC_PO_PATH = 132, IDC_STOP_ICON = 254 };
  CLoginConfirmDlg(CWnd* parent, LPCSTR loginName, LPCSTR poPath);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint();
  LPCSTR m_loginName;
  LPCSTR m_poPath;
  DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog {
 public:
  enum { IDD = 100 };
  CAboutDlg() : CDialog(IDD) {}
};

class CGroupNameDlg : public CDialog {
 public:
  enum { IDD = 131, IDC_NAME = 130 };
  // name: the group's current name (rename), or null (create).
  CGroupNameDlg(CWnd* parent, LPCSTR name);
  CString m_name;
  int16_t m_rename;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
};

// The start-up picture (bitmap 147), a modeless window centred on the desktop.
class CSplashDlg : public CDialog {
 public:
  enum { IDD = 146, IDB_SPLASH = 147 };
  explicit CSplashDlg(CWnd* parent);
  BOOL Create() { return CDialog::Create(IDD, m_pParent); }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint();
  CWnd* m_pParent;
  // The bitmap stays selected into the memory DC: the DC is declared after it so that it
  // goes first, and the bitmap can then be deleted (a selected bitmap cannot be).
  CBitmap m_bitmap;
  CDC m_memDC;
  int16_t m_width = 0;
  int16_t m_height = 0;
  DECLARE_MESSAGE_MAP()
};

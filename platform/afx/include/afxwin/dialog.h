// Dialogs and dialog data exchange.
//
// A CDialog runs a dialog template of the resource module, modally (DoModal) or
// modelessly (Create). Its OnInitDialog moves the member values into the controls
// (UpdateData(FALSE)); OnOK moves them back with validation (UpdateData(TRUE)) and ends
// the dialog with IDOK only when that succeeds.
//
// Data exchange: DoDataExchange calls one DDX_ function per control and, right after a
// DDX_Text, DDV_ functions that validate the value just read. A failed check shows the
// class library's message, puts the focus back on the field (with its text selected)
// and throws CUserException, which UpdateData catches and answers FALSE.
#pragma once

#include "afxwin/controls.h"

class CDataExchange;

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // A dialog from a compiled-in template instead of a resource (the class library's own
  // dialogs). REQUIRES: before DoModal or CreateIndirect; the template outlives the dialog.
  void InitModalIndirect(const WinDialogTemplate* lpDialogTemplate, CWnd* pParentWnd = nullptr);
  BOOL CreateIndirect(const WinDialogTemplate* lpDialogTemplate, CWnd* pParentWnd = nullptr);

  // Runs the dialog modally; answers the EndDialog result, or -1 when it cannot be made.
  virtual int DoModal();
  // Creates the dialog as a modeless window; FALSE when it cannot be made.
  BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
  // Moves data: TRUE from the controls into the members (with validation), FALSE the
  // other way. Answers FALSE when a validation failed.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  BOOL OnEraseBkgnd(CDC* pDC);
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

  // The dialog procedure: WM_INITDIALOG reaches OnInitDialog; everything else goes
  // through the message map first and reaches the procedure only as default handling.
  static BOOL CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  LPCSTR m_lpszTemplateName = nullptr;
  const WinDialogTemplate* m_lpDialogTemplate = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;
  BOOL m_bModal = FALSE;

  DECLARE_MESSAGE_MAP()
};

// The state of one data exchange: its direction and the last control exchanged (which
// gets the focus back when its validation fails).
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;

  HWND PrepareCtrl(int nIDC);      // a control that is not an edit
  HWND PrepareEditCtrl(int nIDC);  // an edit control (its text is selected on failure)
  // Puts the focus on the last control and throws CUserException.
  [[noreturn]] void Fail();
};

// ---- Exchange ----
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The first radio button of a group is nIDC; value is the index of the checked one
// (-1 none).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Subclasses control nIDC with rControl the first time.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// ---- Validation (after the DDX_Text of the same field) ----
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);

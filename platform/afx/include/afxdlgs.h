// The class library's standard dialogs: choosing a file (CFileDialog) and printing
// (CPrintDialog), built as dialogs of the window system from compiled-in templates.
//
// The file dialog lists the files of its directory that match the filter's pattern and
// takes a name typed in its edit field ("File Name:"): a pattern refills the list, a
// directory name changes to it, anything else is the chosen file (relative to the
// directory). The printer is the window system's: its pages go to a PDF file.
#pragma once

#include "afxwin.h"

// File dialog flags (those the system uses).
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  LPCSTR lpstrFilter;   // "Text (*.txt)|*.txt|All (*.*)|*.*||" as the class library gives it
  LPSTR lpstrFile;      // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  LPCSTR lpstrDefExt;
};

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);

  OPENFILENAME m_ofn;  // the settings; lpstrTitle may be set before DoModal

  int DoModal() override;
  // The chosen file: full DOS-style path, name with extension, extension, name alone.
  CString GetPathName() const { return m_strPath; }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnFileListChange();
  void OnFileListDblClk();

 protected:
  void FillList();
  BOOL m_bOpenFileDialog;
  CString m_strDir;      // the directory shown (Linux form)
  CString m_strPattern;  // "*.exe"
  CString m_strPath;
  char m_szFileName[260];

  DECLARE_MESSAGE_MAP()
};

// Print dialog flags (those the system uses).
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_PRINTSETUP 0x00000040
#define PD_RETURNDC 0x00000100
#define PD_RETURNDEFAULT 0x00000400
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_HIDEPRINTTOFILE 0x00100000

struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;       // the printer DC made on OK (PD_RETURNDC), owned by the dialog object
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
};

class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL bPrintSetupOnly,
                        DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                        CWnd* pParentWnd = nullptr);
  ~CPrintDialog() override;

  PRINTDLG m_pd;

  int DoModal() override;
  // The default printer's DC into m_pd.hDC without showing anything.
  BOOL GetDefaults();
  HDC GetPrinterDC() const { return m_pd.hDC; }
  HDC CreatePrinterDC();
  CString GetPrinterName() const { return m_strPrinter; }
  CString GetDeviceName() const { return m_strPrinter; }
  CString GetPortName() const { return CString("PDF"); }
  int GetCopies() const { return m_pd.nCopies; }
  BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  BOOL m_bPrintSetupOnly;
  CString m_strPrinter;
  DECLARE_MESSAGE_MAP()
};

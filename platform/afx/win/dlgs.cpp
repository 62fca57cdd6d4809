// The standard dialogs: CFileDialog and CPrintDialog.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "afxdlgs.h"
#include "win/paths.h"

// Shows the modal open, save, print and print setup dialogs, laid out by constant templates, and
// keeps the choices in the dialog objects. For a file, DoModal settles directory and pattern,
// OnInitDialog and FillList show them, and the list handlers change the name field or the
// directory. OnOK then refills the lists, complains, or stores the path and ends the dialog. The
// directory is held as a '/' path for the system calls, the chosen result as a backslash path. For
// printing, OnOK checks the page range before storing it, and DoModal makes the printer DC
// afterwards, which the dialog object owns.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

namespace {

enum {
  IDC_FILENAME = 1152,  // the name field
  IDC_FILES = 1120,     // the files of the directory
  IDC_DIRS = 1121,      // its directories
  IDC_DIRNAME = 1088,   // the directory shown
  IDC_PRINTER = 1093,
  IDC_ALL = 1056,
  IDC_PAGES = 1058,
  IDC_FROM = 1154,
  IDC_TO = 1155,
  IDC_PRINTERS = 1136,
};

const DWORD kTab = WS_TABSTOP | WS_VISIBLE;

// Order matters: the & key of a label moves the focus to the next control that can take it, so
// "File &Name:" must stay just before the name field. LBS_NOTIFY makes the lists send the
// selection and double-click messages that the message map handles. Labels share the id 0xFFFF
// because no code looks them up.
const WinDialogItemTemplate kFileItems[] = {
    {"STATIC", 0xFFFF, "File &Name:", 6, 6, 90, 9, SS_LEFT | WS_VISIBLE},
    {"EDIT", IDC_FILENAME, "", 6, 16, 90, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"LISTBOX", IDC_FILES, "", 6, 32, 90, 68, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | kTab},
    {"STATIC", 0xFFFF, "&Directories:", 104, 6, 98, 9, SS_LEFT | WS_VISIBLE},
    {"STATIC", IDC_DIRNAME, "", 104, 18, 98, 9, SS_LEFT | SS_NOPREFIX | WS_VISIBLE},
    {"LISTBOX", IDC_DIRS, "", 104, 32, 98, 68, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDOK, "OK", 208, 6, 50, 14, BS_DEFPUSHBUTTON | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 208, 24, 50, 14, BS_PUSHBUTTON | kTab},
};
const WinDialogTemplate kFileTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 264, 106, "Open", nullptr, nullptr,
    8, "MS Sans Serif", kFileItems, static_cast<int>(sizeof kFileItems / sizeof kFileItems[0])};

// WS_GROUP on "All" opens the radio group and the next WS_GROUP, on the From field, ends it, so
// "All" and "Pages" switch each other off. A control put between them must not carry that style.
const WinDialogItemTemplate kPrintItems[] = {
    {"STATIC", 0xFFFF, "Printer:", 6, 6, 40, 9, SS_LEFT | WS_VISIBLE},
    {"STATIC", IDC_PRINTER, "", 48, 6, 120, 9, SS_LEFT | SS_NOPREFIX | WS_VISIBLE},
    {"BUTTON", 0xFFFF, "Print Range", 6, 20, 162, 46, BS_GROUPBOX | WS_VISIBLE},
    {"BUTTON", IDC_ALL, "&All", 12, 32, 60, 12, BS_AUTORADIOBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDC_PAGES, "&Pages", 12, 48, 36, 12, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {"STATIC", 0xFFFF, "&From:", 50, 50, 20, 9, SS_RIGHT | WS_VISIBLE},
    {"EDIT", IDC_FROM, "", 72, 48, 26, 12, ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | kTab},
    {"STATIC", 0xFFFF, "&To:", 102, 50, 14, 9, SS_RIGHT | WS_VISIBLE},
    {"EDIT", IDC_TO, "", 118, 48, 26, 12, ES_AUTOHSCROLL | WS_BORDER | kTab},
    {"BUTTON", IDOK, "OK", 176, 6, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 176, 24, 50, 14, BS_PUSHBUTTON | kTab},
};
const WinDialogTemplate kPrintTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 232, 72, "Print", nullptr, nullptr,
    8, "MS Sans Serif", kPrintItems, static_cast<int>(sizeof kPrintItems / sizeof kPrintItems[0])};

const WinDialogItemTemplate kSetupItems[] = {
    {"STATIC", 0xFFFF, "&Printer:", 6, 8, 40, 9, SS_LEFT | WS_VISIBLE},
    {"COMBOBOX", IDC_PRINTERS, "", 48, 6, 120, 40, CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP | kTab},
    {"BUTTON", IDOK, "OK", 176, 6, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
    {"BUTTON", IDCANCEL, "Cancel", 176, 24, 50, 14, BS_PUSHBUTTON | kTab},
};
const WinDialogTemplate kSetupTemplate = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 232, 46, "Print Setup", nullptr,
    nullptr, 8, "MS Sans Serif", kSetupItems, static_cast<int>(sizeof kSetupItems / sizeof kSetupItems[0])};

// The templates are the resources of a module of their own, registered at start, so
// that they are found with every other module's dialogs.
const WinResourceEntry kDialogResources[] = {
    {RT_DIALOG, "FILEOPEN", &kFileTemplate, sizeof kFileTemplate},
    {RT_DIALOG, "PRINT", &kPrintTemplate, sizeof kPrintTemplate},
    {RT_DIALOG, "PRINTSETUP", &kSetupTemplate, sizeof kSetupTemplate},
};
const WinModuleDescriptor kDialogsModule = {"COMMDLG", nullptr, 0, kDialogResources,
                                            sizeof kDialogResources / sizeof kDialogResources[0], nullptr, 0};
// No code here reads this constant. It exists for its initializer, whose call hands the module
// over.
[[maybe_unused]] const HINSTANCE kDialogsInstance = WinModuleInstance(&kDialogsModule);

// The one printer of the window system: it writes PDF files.
const char kDefaultPrinter[] = "PDF";
const char kDefaultPrinterText[] = "PDF file";

// True for a symbolic link to a directory too, since stat follows links. A path that cannot be
// examined counts as no directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "a/b/.." style paths are kept short.
std::string Join(const std::string& dir, const std::string& name) {
  // Going up cuts the last part: "/home/ann" gives "/home". "/home" has its only slash at 0 and
  // gives "/", and "/" stays "/".
  if (name == "..") {
    auto slash = dir.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : dir.substr(0, slash);
  }
  // The root already ends in a slash, so it is handled apart to give "/etc" and not "//etc".
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

// ---- File dialog ----

BEGIN_MESSAGE_MAP(CFileDialog, CDialog)
  ON_LBN_SELCHANGE(IDC_FILES, OnFileListChange)
  ON_LBN_DBLCLK(IDC_FILES, OnFileListDblClk)
  ON_LBN_DBLCLK(IDC_DIRS, OnFileListDblClk)
END_MESSAGE_MAP()

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_ofn{}, m_bOpenFileDialog(bOpenFileDialog), m_szFileName{} {
  m_pParentWnd = pParentWnd;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = dwFlags;
  // The extension and the filter are kept as pointers, not copied. The caller's strings must live
  // until DoModal has returned, because DoModal reads the filter and OnOK the extension.
  m_ofn.lpstrDefExt = lpszDefExt;
  m_ofn.lpstrFilter = lpszFilter;
  // The structure points at the buffer inside this object, so the path can be read through m_ofn
  // as well.
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  if (lpszFileName != nullptr) lstrcpyn(m_szFileName, lpszFileName, sizeof m_szFileName);
  InitModalIndirect(&kFileTemplate, pParentWnd);
}

int CFileDialog::DoModal() {
  // The initial directory: the name's own, else the one given, else the current one.
  std::string name = m_szFileName;
  std::string host = WinHostPath(name.c_str());
  auto slash = host.find_last_of('/');
  if (slash != std::string::npos) {
    // A slash at 0 is the root itself and must be kept: "/a.txt" gives "/", while "/home/a.txt"
    // gives "/home".
    m_strDir = host.substr(0, slash == 0 ? 1 : slash).c_str();
    name = host.substr(slash + 1);
  } else if (m_ofn.lpstrInitialDir != nullptr) {
    m_strDir = WinHostPath(m_ofn.lpstrInitialDir).c_str();
  } else {
    char cwd[4096];
    m_strDir = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
  }
  // A name with wildcards is the pattern; otherwise the filter's first pattern.
  if (name.find_first_of("*?") != std::string::npos) {
    m_strPattern = name.c_str();
    name.clear();
  } else if (m_ofn.lpstrFilter != nullptr) {
    // A filter is a list of text and pattern pairs split by bars. "Text|*.txt|All|*.*||" leaves
    // "*.txt|All|*.*||" after the first bar, and the part before the next bar is "*.txt". Without
    // a bar the pattern becomes empty and the default below applies.
    CString filter = m_ofn.lpstrFilter;
    int bar = filter.Find('|');
    CString rest = bar >= 0 ? filter.Mid(bar + 1) : CString();
    int end = rest.Find('|');
    m_strPattern = end >= 0 ? rest.Left(end) : rest;
  }
  if (m_strPattern.IsEmpty()) m_strPattern = "*.*";
  // From here until the dialog ends the buffer holds the name without its directory, which is what
  // the name field shows.
  lstrcpyn(m_szFileName, name.c_str(), sizeof m_szFileName);
  int nResult = CDialog::DoModal();
  // OnOK left the full path in m_strPath. It is copied back so that readers of lpstrFile see the
  // choice, cut to fit the buffer if need be.
  if (nResult == IDOK) lstrcpyn(m_szFileName, m_strPath, sizeof m_szFileName);
  return nResult;
}

BOOL CFileDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_ofn.lpstrTitle != nullptr) SetWindowText(m_ofn.lpstrTitle);
  else if (!m_bOpenFileDialog) SetWindowText("Save As");
  // With no name to offer, the field shows the pattern. Pressing OK on it unchanged then refills
  // the lists if the pattern has a wildcard.
  SetDlgItemText(IDC_FILENAME, m_szFileName[0] ? m_szFileName : static_cast<LPCSTR>(m_strPattern));
  FillList();
  return TRUE;
}

// Rebuilds both lists from m_strDir and m_strPattern, so callers change those first and then call
// this. If the directory cannot be opened, both lists stay empty and its name is still shown.
void CFileDialog::FillList() {
  SendDlgItemMessage(IDC_FILES, LB_RESETCONTENT);
  SendDlgItemMessage(IDC_DIRS, LB_RESETCONTENT);
  SetDlgItemText(IDC_DIRNAME, WinDosPath(std::string(m_strDir)).c_str());
  if (DIR* d = ::opendir(m_strDir)) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == ".") continue;
      if (IsDirectory(Join(std::string(m_strDir), n))) {
        // The root has no parent to go to, so ".." is left out there. Elsewhere it is listed as
        // the way up.
        if (n == ".." && std::string(m_strDir) == "/") continue;
        // The brackets are part of the list text. OnFileListDblClk cuts one character from each
        // end, so the two places must change together.
        std::string shown = "[" + n + "]";
        SendDlgItemMessage(IDC_DIRS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
      } else if (::fnmatch(m_strPattern, n.c_str(), FNM_CASEFOLD) == 0 ||
                 (m_strPattern == "*.*" && n.find('.') == std::string::npos)) {
        SendDlgItemMessage(IDC_FILES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
      }
    }
    ::closedir(d);
  }
}

void CFileDialog::OnFileListChange() {
  CListBox* pList = static_cast<CListBox*>(GetDlgItem(IDC_FILES));
  int i = pList->GetCurSel();
  // GetCurSel gives a negative value when no entry is selected, and the name field then keeps its
  // text.
  if (i < 0) return;
  CString name;
  pList->GetText(i, name);
  SetDlgItemText(IDC_FILENAME, name);
}

void CFileDialog::OnFileListDblClk() {
  const MSG* pMsg = GetCurrentMessage();
  // Both lists share this handler, and the low word of wParam tells which one sent the message. A
  // file falls through to OnOK, which reads the name field that OnFileListChange fills.
  if (LOWORD(pMsg->wParam) == IDC_DIRS) {
    CListBox* pList = static_cast<CListBox*>(GetDlgItem(IDC_DIRS));
    int i = pList->GetCurSel();
    if (i < 0) return;
    CString shown;
    pList->GetText(i, shown);
    // "[src]" has 5 characters, so Mid(1, 3) gives "src", and "/home" becomes "/home/src". "[..]"
    // gives "..", which Join turns into the parent.
    m_strDir = Join(std::string(m_strDir), std::string(shown.Mid(1, shown.GetLength() - 2))).c_str();
    FillList();
    return;
  }
  OnOK();
}

// Decides what the typed text means, in this order: nothing, a pattern, a directory, a file. Each
// return before EndDialog leaves the dialog open for another try.
void CFileDialog::OnOK() {
  CString text;
  GetDlgItemText(IDC_FILENAME, text);
  text.TrimLeft();
  text.TrimRight();
  if (text.IsEmpty()) return;
  if (text.FindOneOf("*?") >= 0) {
    m_strPattern = text;
    FillList();
    return;
  }
  // Text with a leading slash or backslash, or a colon as its second character, is taken as a full
  // path. Other text is relative to the directory shown, not to the process's current one.
  std::string full = text[0] == '\\' || text[0] == '/' || (text.GetLength() > 1 && text[1] == ':')
                         ? WinHostPath(text)
                         : WinHostPath((std::string(m_strDir) + "/" + std::string(text)).c_str());
  if (IsDirectory(full)) {
    m_strDir = full.c_str();
    SetDlgItemText(IDC_FILENAME, m_strPattern);
    FillList();
    return;
  }
  std::string base = full.substr(full.find_last_of('/') + 1);
  // The extension is added after the directory test and before the existence tests, so those look
  // at the final name. With "txt", "report" becomes "report.txt", while "report.old" has a dot and
  // stays.
  if (m_ofn.lpstrDefExt != nullptr && *m_ofn.lpstrDefExt && base.find('.') == std::string::npos)
    full += std::string(".") + m_ofn.lpstrDefExt;
  CString dos = WinDosPath(full).c_str();
  if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !Exists(full)) {
    AfxMessageBox(dos + "\nFile not found.\nPlease verify the correct filename was given.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // When saving, any answer but Yes goes back to the dialog, so another name can be given.
  if (!m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && Exists(full)) {
    if (AfxMessageBox(dos + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
  }
  // The path must be stored before the dialog ends, because DoModal and the GetFile methods take
  // it from here.
  m_strPath = dos;
  EndDialog(IDOK);
}

// Works on the stored backslash path, so it means something after a successful OnOK.
// "C:\docs\a.tar.gz" gives "a.tar.gz".
CString CFileDialog::GetFileName() const {
  int slash = m_strPath.ReverseFind('\\');
  return slash >= 0 ? m_strPath.Mid(slash + 1) : m_strPath;
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  // The last dot counts: "a.tar.gz" has the extension "gz" and, in GetFileTitle, the title
  // "a.tar". Without a dot the extension is empty and the title is the whole name.
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Left(dot) : name;
}

// ---- Print dialog ----

BEGIN_MESSAGE_MAP(CPrintDialog, CDialog)
END_MESSAGE_MAP()

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : m_pd{}, m_bPrintSetupOnly(bPrintSetupOnly) {
  m_pParentWnd = pParentWnd;
  m_pd.lStructSize = sizeof m_pd;
  // The flag records which dialog this is. Printing asks for a DC, while setup just shows the
  // printer choice.
  m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.nCopies = 1;
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
  CWinApp* pApp = AfxGetApp();
  // The application's printer name wins if there is an application and the name is not empty.
  m_strPrinter = pApp && !pApp->m_strPrinterName.IsEmpty() ? static_cast<LPCSTR>(pApp->m_strPrinterName)
                                                           : kDefaultPrinter;
  InitModalIndirect(bPrintSetupOnly ? &kSetupTemplate : &kPrintTemplate, pParentWnd);
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
}

// Replaces the DC held before, so an earlier handle is dead after this call. The returned DC still
// belongs to the dialog, whose destructor deletes it.
HDC CPrintDialog::CreatePrinterDC() {
  if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
  CWinApp* pApp = AfxGetApp();
  m_pd.hDC = pApp ? pApp->CreatePrinterDC() : ::CreateDC("WINSPOOL", m_strPrinter, nullptr, nullptr);
  return m_pd.hDC;
}

// Makes the DC without showing a dialog. FALSE means that no DC could be made.
BOOL CPrintDialog::GetDefaults() { return CreatePrinterDC() != nullptr; }

int CPrintDialog::DoModal() {
  int nResult = CDialog::DoModal();
  // Cancel and the setup dialog make no new DC.
  if (nResult == IDOK && !m_bPrintSetupOnly) CreatePrinterDC();
  return nResult;
}

BOOL CPrintDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_bPrintSetupOnly) {
    CComboBox* pBox = static_cast<CComboBox*>(GetDlgItem(IDC_PRINTERS));
    pBox->AddString(kDefaultPrinterText);
    pBox->SetCurSel(0);
    return TRUE;
  }
  SetDlgItemText(IDC_PRINTER, kDefaultPrinterText);
  CheckRadioButton(IDC_ALL, IDC_PAGES, (m_pd.Flags & PD_PAGENUMS) ? IDC_PAGES : IDC_ALL);
  if (m_pd.Flags & PD_NOPAGENUMS) {
    for (int id : {IDC_PAGES, IDC_FROM, IDC_TO})
      if (CWnd* p = GetDlgItem(id)) p->EnableWindow(FALSE);
  } else {
    SetDlgItemInt(IDC_FROM, m_pd.nFromPage, FALSE);
    // 0xFFFF stands for no upper limit here, so the To field is left blank instead of showing
    // 65535.
    if (m_pd.nToPage != 0xFFFF) SetDlgItemInt(IDC_TO, m_pd.nToPage, FALSE);
  }
  return TRUE;
}

void CPrintDialog::OnOK() {
  if (!m_bPrintSetupOnly) {
    // Both range flags are cleared first so that a choice from an earlier run does not survive
    // when "All" is checked.
    m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    if (IsDlgButtonChecked(IDC_PAGES)) {
      BOOL okFrom = FALSE, okTo = FALSE;
      UINT from = GetDlgItemInt(IDC_FROM, &okFrom, FALSE);
      UINT to = GetDlgItemInt(IDC_TO, &okTo, FALSE);
      // Rejects empty or non-numeric fields, pages outside the limits and reversed ranges such as
      // 5 to 3. The dialog stays open and the stored range is unchanged.
      if (!okFrom || !okTo || from < m_pd.nMinPage || to > m_pd.nMaxPage || from > to) {
        CString lo, hi;
        lo.Format("%u", m_pd.nMinPage);
        hi.Format("%u", m_pd.nMaxPage);
        CString prompt;
        AfxFormatPrompt(prompt, AFX_IDP_PARSE_INT_RANGE, lo, hi);
        AfxMessageBox(prompt, MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(okFrom ? IDC_TO : IDC_FROM));
        return;
      }
      m_pd.Flags |= PD_PAGENUMS;
      // The casts lose nothing: from is at most to, and to is at most nMaxPage, which starts as
      // 0xFFFF.
      m_pd.nFromPage = static_cast<WORD>(from);
      m_pd.nToPage = static_cast<WORD>(to);
    }
  }
  EndDialog(IDOK);
}

/*
 * Finds a report program, starts it, and turns to the user when no program is set or the start
 * fails. OnRunReports drives the flow: two INI lookups, then AskForProgram, then a loop over
 * g_spawner that ends with a successful start or a cancelled dialog. g_spawner is state shared by
 * the whole process, so a replacement stays in force until SetReportSpawner is called again.
 */
#include "monitor/runreports.h"

#include "afxdlgs.h"
#include "monitor/settings.h"
#include "win/paths.h"
#include "win/user_host.h"

namespace {

BOOL SpawnReport(const std::vector<std::string>& argv) {
  // argv must hold at least the program, because host[0] is read unchecked. Only that element is
  // converted; the report file is passed on as written.
  std::vector<std::string> host = argv;
  // The program is named as a DOS path; it starts from its Linux path.
  if (host[0].find_first_of("\\:") != std::string::npos) host[0] = WinHostPath(host[0].c_str());
  return WinSpawn(host) > 0;
}

ReportSpawner g_spawner = SpawnReport;

// Shows the dialog with command; FALSE on Cancel, else the typed line in command.
bool AskForProgram(CWnd* parent, std::string& command) {
  CRunReportsDlg dlg(parent);
  // An empty command leaves the dialog's built-in default line in place.
  if (!command.empty()) dlg.m_commandLine = command.c_str();
  if (dlg.DoModal() != IDOK) return false;
  command = UnquotedPath(static_cast<LPCSTR>(dlg.m_commandLine));
  // A line of blanks only becomes empty in UnquotedPath and ends the same way as Cancel.
  return !command.empty();
}

}  // namespace

std::string UnquotedPath(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  const size_t end = text.find_last_not_of(' ');
  std::string s = text.substr(start, end - start + 1);
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::string ReportProgramOf(const char* entry) {
  std::string s = entry ? entry : "";
  const size_t start = s.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  s = s.substr(start);
  if (s[0] == '"') {
    const size_t end = s.find('"', 1);
    // Without a closing quote the rest of the entry is the path. An entry of "" gives an empty
    // path, which sends OnRunReports to its next source.
    return s.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return s.substr(0, s.find(' '));
}

// Null restores SpawnReport, so g_spawner can be called without a check.
void SetReportSpawner(ReportSpawner spawner) { g_spawner = spawner ? spawner : SpawnReport; }

void OnRunReports(CWnd* parent) {
  char entry[260];
  GetPrivateProfileString("Korvane Applications", "MARDELLO", "", entry, sizeof entry, "korvane.ini");
  std::string program = ReportProgramOf(entry);
  bool fromDialog = false;
  if (program.empty()) {
    char path[260];
    GetPrivateProfileString("Report", "Path", "", path, sizeof path, kTalwiewIni);
    program = UnquotedPath(path);
    if (program.empty()) {
      if (!AskForProgram(parent, program)) return;
      fromDialog = true;
    }
  }
  char reportFile[260];
  GetPrivateProfileString("Report", "ReportFile", "", reportFile, sizeof reportFile, kTalwiewIni);
  if (!reportFile[0]) {
    AfxMessageBox("Warning: No report path found.  Set [Report] ReportFile=<path of report file> in TALWIEW.INI",
                  MB_OK, 0);
  }
  for (;;) {
    // Built anew on each pass, since the dialog may have changed program. With no report file the
    // program is started without an argument.
    std::vector<std::string> argv{program};
    if (reportFile[0]) argv.emplace_back(reportFile);
    if (g_spawner(argv)) break;
    AfxMessageBox("Exec Error: Invalid command line for running reports.", MB_OK, 0);
    if (!AskForProgram(parent, program)) return;
    fromDialog = true;
  }
  // Reached only after a successful start, so a typed path that failed or was cancelled is not
  // stored.
  if (fromDialog) WritePrivateProfileString("Report", "Path", program.c_str(), kTalwiewIni);
}

BEGIN_MESSAGE_MAP(CRunReportsDlg, CDialog)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CRunReportsDlg::CRunReportsDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CRunReportsDlg::OnBrowse() {
  CFileDialog dlg(TRUE, "exe", "*.exe", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
  dlg.m_ofn.lpstrTitle = "Browse";
  if (dlg.DoModal() != IDOK) return;
  m_commandLine = dlg.GetPathName();
  SetDlgItemText(IDC_COMMAND, m_commandLine);
}

BOOL CRunReportsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_COMMAND, m_commandLine);
  return TRUE;
}

void CRunReportsDlg::OnOK() {
  char text[261];
  GetDlgItemText(IDC_COMMAND, text, sizeof text);
  if (!text[0]) {
    AfxMessageBox("No valid command line is available!", MB_OK, 0);
    // Returning before CDialog::OnOK keeps the dialog open.
    return;
  }
  m_commandLine = text;
  CDialog::OnOK();
}

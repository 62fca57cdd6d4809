// Run Reports: starts the report program with the report file of TALWIEW.INI.
//
// The program comes from korvane.ini [Korvane Applications] "MARDELLO" (its program path
// only: the text up to its first blank, or a path in double quotes), else [Report] "Path"
// of TALWIEW.INI, else from the Run Reports dialog (these two as written, quotes allowed). It is started with an argument vector
// {program, report file}, never through a shell, so no text of the INI files can become
// part of a command.
#pragma once

#include <string>
#include <vector>

#include "afxwin.h"

// The program path of a MARDELLO entry: a quoted path without its quotes, else the text
// up to the first blank.
std::string ReportProgramOf(const char* entry);

// A program path as written: blanks around it and a pair of double quotes removed.
std::string UnquotedPath(const std::string& text);

// Starts argv; answers TRUE when it started. Replaceable for tests.
using ReportSpawner = BOOL (*)(const std::vector<std::string>& argv);
void SetReportSpawner(ReportSpawner spawner);

// The Run Reports command (parent: the owner of its dialogs and messages).
void OnRunReports(CWnd* parent);

// The Run Reports dialog (template 145): the command line in edit 132; Browse (3) picks
// the program with the file-open dialog.
class CRunReportsDlg : public CDialog {
 public:
  enum { IDD = 145, IDC_COMMAND = 132, IDC_BROWSE = 3 };
  explicit CRunReportsDlg(CWnd* parent = nullptr);
  CString m_commandLine = "c:\\mardello\\mardello.exe";

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnBrowse();
  DECLARE_MESSAGE_MAP()
};

/*
 * Checks how the report command finds its program, builds the argument list and handles a start
 * that fails. A recording function takes the place of the real spawner, so nothing is launched; it
 * logs the arguments and can be told to fail. The tests write the INI files, script the dialog
 * answers, run the command and then compare the log and the stored path. Log, failure count,
 * spawner and answers are global, so they are reset around the tests.
 */
#include <string>
#include <vector>

#include "monitor/runreports.h"
#include "testenv.h"
#include "win/paths.h"
#include "win/user_host.h"

namespace {

std::vector<std::vector<std::string>> g_started;
int g_failures = 0;  // starts that fail before one works
BOOL Record(const std::vector<std::string>& argv) {
  // Logged before the outcome is decided, so failed attempts are in the list too.
  g_started.push_back(argv);
  if (g_failures > 0) {
    --g_failures;
    return FALSE;
  }
  return TRUE;
}

class RunReportsTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    g_started.clear();
    g_failures = 0;
    SetReportSpawner(Record);
  }
  void TearDown() override {
    // Takes the recorder out again, so that it does not stay installed for other tests in the
    // process.
    SetReportSpawner(nullptr);
    MonitorTest::TearDown();
  }
};

// A command line is cut at the first blank unless the program is quoted. A plain path loses only
// its outer blanks and quotes, so the blank in "A B" survives.
TEST_F(RunReportsTest, ProgramPaths) {
  EXPECT_EQ(ReportProgramOf("c:\\mardello\\mardello.exe /run now"), "c:\\mardello\\mardello.exe");
  EXPECT_EQ(ReportProgramOf("\"C:\\Program Files\\M\\m.exe\" /x"), "C:\\Program Files\\M\\m.exe");
  EXPECT_EQ(ReportProgramOf(""), "");
  EXPECT_EQ(UnquotedPath(" \"D:\\A B\\r.exe\" "), "D:\\A B\\r.exe");
  EXPECT_EQ(UnquotedPath("D:\\A B\\r.exe"), "D:\\A B\\r.exe");
}

// The entry in korvane.ini is a command line of which only the program is used: everything from -q
// on is dropped. The report file goes in as one argument although its name contains a blank.
TEST_F(RunReportsTest, TheProgramGetsTheReportFileAsItsOnlyArgument) {
  WriteWinFile("korvane.ini", "[Korvane Applications]\r\nMARDELLO=c:\\mardello\\mardello.exe -q; rm -rf /\r\n");
  WriteWinFile("TALWIEW.INI", "[Report]\r\nReportFile=d:\\reports\\net stats.rpt\r\n");
  OnRunReports(nullptr);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0], (std::vector<std::string>{"c:\\mardello\\mardello.exe", "d:\\reports\\net stats.rpt"}));
}

// Path is taken as a path and not as a command line, so the blank in "Report Tools" does not cut
// it.
TEST_F(RunReportsTest, ReportPathAsWrittenAndNoArgumentWithoutAReportFile) {
  WriteWinFile("TALWIEW.INI", "[Report]\r\nPath=\"e:\\Report Tools\\mardello.exe\"\r\n");
  OnRunReports(nullptr);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0], (std::vector<std::string>{"e:\\Report Tools\\mardello.exe"}));
}

TEST_F(RunReportsTest, AFailedStartWithoutADialogEndsTheCommand) {
  WriteWinFile("TALWIEW.INI", "[Report]\r\nPath=e:\\r.exe\r\nReportFile=x.rpt\r\n");
  g_failures = 1;
  OnRunReports(nullptr);  // the dialog is cancelled when nobody answers
  ASSERT_GE(g_started.size(), 1u);
  EXPECT_EQ(g_started[0], (std::vector<std::string>{"e:\\r.exe", "x.rpt"}));
  char path[64];
  GetPrivateProfileString("Report", "Path", "", path, sizeof path, "TALWIEW.INI");
  // The failed start leaves the configured path as it was.
  EXPECT_STREQ(path, "e:\\r.exe");
}

TEST_F(RunReportsTest, ADialogPathIsStoredOnlyAfterItStarted) {
  WriteWinFile("TALWIEW.INI", "[Report]\r\nReportFile=x.rpt\r\n");
  g_failures = 1;  // the first typed program does not start
  // Used up in order: a program that fails, the message box about it, then one that starts.
  // Backslashes are escaped twice, once for C++ and once for the answer script, so four of them
  // yield one in the path.
  WinSetAnswers({"dialog 145 132=\"f:\\\\bad.exe\" OK", "box OK", "dialog 145 132=\"f:\\\\good.exe\" OK"});
  OnRunReports(nullptr);
  ASSERT_EQ(g_started.size(), 2u);
  EXPECT_EQ(g_started[0][0], "f:\\bad.exe");
  EXPECT_EQ(g_started[1], (std::vector<std::string>{"f:\\good.exe", "x.rpt"}));
  char path[64];
  GetPrivateProfileString("Report", "Path", "", path, sizeof path, "TALWIEW.INI");
  EXPECT_STREQ(path, "f:\\good.exe");
  WinSetAnswers({});
}

// The file dialog of Browse: records its title and first name, then takes typed.
struct BrowseAnswer {
  std::string typed;
  std::string title, firstName;
};
void AnswerBrowse(HWND modal, const char* kind, void* context) {
  auto* answer = static_cast<BrowseAnswer*>(context);
  char text[260];
  GetWindowText(modal, text, sizeof text);
  // The report dialog is modal too and must be left to its scripted answer, so the title decides.
  if (std::string(kind) != "dialog" || std::string(text) != "Browse") return;
  answer->title = text;
  // The initial name has to be read before the typed one overwrites it.
  GetDlgItemText(modal, 1152, text, sizeof text);
  answer->firstName = text;
  SetDlgItemText(modal, 1152, answer->typed.c_str());
  SendMessage(modal, WM_COMMAND, IDOK, 0);
}

TEST_F(RunReportsTest, BrowsePutsTheChosenProgramIntoTheCommandLine) {
  BrowseAnswer answer{m_dir + "/report", "", ""};
  WinSetModalHook(AnswerBrowse, &answer);
  // Presses control 3, which opens the file dialog that the hook then answers.
  WinSetAnswers({"dialog 145 3"});
  CRunReportsDlg dlg;
  dlg.DoModal();
  WinSetModalHook(nullptr, nullptr);
  WinSetAnswers({});
  EXPECT_EQ(answer.title, "Browse");
  EXPECT_EQ(answer.firstName, "*.exe");
  // The name was typed without an extension; .exe is added, and the path comes back in DOS form.
  EXPECT_STREQ(dlg.m_commandLine, WinDosPath(m_dir + "/report.exe").c_str());
}

}  // namespace

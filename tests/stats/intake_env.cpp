#include "intake_env.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitor/monitorapp.h"
#include "monitor/statuslog.h"
#include "stats/intake/vimsession.h"
#include "stats/items/callitem.h"
#include "win/clock.h"
#include "win/user_host.h"

namespace fs = std::filesystem;

namespace {

void CollectStatus(int object, LPCSTR text, UINT flags) {
  if (object != kStatusMessageArea) return;
  IntakeTest::Lines().push_back(std::string(flags == kStatusTextAlert ? "!" : "") + text);
}

void CollectWarning(LPCSTR text, BOOL emphasis) {
  IntakeTest::Lines().push_back(std::string(emphasis ? "!" : "") + text);
}

CMonitorApp& App() {
  static CMonitorApp app;
  return app;
}

int g_loginCalls = 0;

}  // namespace

std::vector<LoginAnswer>& Credentials() {
  static std::vector<LoginAnswer> answers;
  return answers;
}

int LoginDialogCalls() { return g_loginCalls; }

BOOL TestLoginDialog(CVIMSession* session) {
  ++g_loginCalls;
  if (Credentials().empty()) return FALSE;
  const LoginAnswer a = Credentials().front();
  Credentials().erase(Credentials().begin());
  session->SetCredentials(a.user.c_str(), a.password.c_str(), a.path.c_str());
  return TRUE;
}

std::vector<std::string>& IntakeTest::Lines() {
  static std::vector<std::string> lines;
  return lines;
}

void IntakeTest::SetUp() {
  MonitorTest::SetUp();
  m_root = m_dir;
  m_db = m_root + "/DB";
  m_po = m_root + "/PO";
  fs::create_directories(m_db);
  WritePrivateProfileString("Database", "Path", m_db.c_str(), "TALWIEW.INI");
  ASSERT_EQ(PostOfficeCreate(m_po), VIMSTS_SUCCESS);
  ASSERT_EQ(PostOfficeAddUser(m_po, kUser, kPassword), VIMSTS_SUCCESS);
  WinClearHeadlessLines();
  WinSetAnswers({});
  Lines().clear();
  EnableStatusLogFile(FALSE);
  SetStatusTextHandler(CollectStatus);
  SetStatItemLog(CollectWarning);
  SetVIMLoginDialog(TestLoginDialog);
  Credentials().clear();
  g_loginCalls = 0;
  CMonitorApp& app = App();
  delete app.m_pSettings;
  app.m_pSettings = new CSettingsRecord;
  app.m_pSettings->CachePassword = 0;
}

void IntakeTest::TearDown() {
  SetStatusTextHandler(nullptr);
  EnableStatusLogFile(TRUE);
  MonitorTest::TearDown();
}

int IntakeTest::Logged(const std::string& text) const {
  return static_cast<int>(std::count_if(Lines().begin(), Lines().end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::vector<std::string> IntakeTest::Boxes() const { return WinHeadlessLines(); }

void IntakeTest::SetCachePassword(bool on) { App().m_pSettings->CachePassword = on ? 1 : 0; }

void IntakeTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool IntakeTest::Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> IntakeTest::DatabaseFiles() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(m_db)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void IntakeTest::Deliver(const std::vector<PostOfficeFile>& files, const std::string& subject) {
  ASSERT_EQ(PostOfficeDeliver(m_po, kUser, "PO1", subject, "", files), VIMSTS_SUCCESS);
}

std::string StatRecords(const std::string& office, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "Stat: /rcdbeg=52\nStat: /local=" + office + "\nStat: /remote=R" + std::to_string(i) + "\nStat: /rcdend=52\n";
  return s;
}

FakeDatabase::FakeDatabase() = default;
FakeDatabase::~FakeDatabase() = default;

CStatItem* FakeDatabase::BeginRecord(WORD type) {
  m_type = type;
  m_item = NewStatItem(type);
  if (!m_item) StatItemWarning("Unknown record type while parsing -- record skipped");
  return m_item.get();
}

BOOL FakeDatabase::StoreRecord() {
  CString local;
  if (auto* q = dynamic_cast<CQueueItem*>(m_item.get())) local = q->m_local;
  if (auto* p = dynamic_cast<CPOItem*>(m_item.get())) local = p->m_local;
  if (auto* k = dynamic_cast<CKYVItem*>(m_item.get())) local = k->m_srcpo;
  stored += std::to_string(m_type) + ":" + std::string(local) + " ";
  return TRUE;
}

void FakeDatabase::ClearCurrentRecord() { m_item.reset(); }

BOOL FakeDatabase::Open(WORD mode, BOOL create) {
  calls += "open " + std::to_string(mode) + (create ? " create " : " ");
  open = TRUE;
  return TRUE;
}

WORD FakeDatabase::DeleteOldRecords(int64_t, WORD kind) {
  calls += "delete " + std::to_string(kind) + " ";
  if (kind == failDeletion) {
    failDeletion = 0;
    throw CFileException(CFileException::hardIO);
  }
  return kind < 5 ? static_cast<WORD>(kind + 1) : 0;
}

/*
 * Gives each dialog test a private database filled with realistic statistics, and the means to
 * operate dialogs without a user. The data is generated once by delivering messages to a mailbox
 * and running the intake over them; it is kept beside the test program and shared between
 * processes under a file lock. SetUp copies it to a scratch directory, opens it and installs
 * callbacks for modal windows and change notices, and TearDown undoes this in reverse dependency.
 * Tests register a callback per dialog caption before opening the dialog, and the helpers then
 * read cells or send clicks from inside that callback.
 */
#include "dlg_env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "delivery.h"
#include "generator.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"
#include "stats/statsvc.h"
#include "vim/postoffice.h"
#include "win/clock.h"
#include "win/module.h"
#include "win/user_host.h"

namespace fs = std::filesystem;

namespace {

// The account is created in the generated post office, receives the statistics messages and is the
// one the intake logs in with.
constexpr char kUser[] = "STATS";
constexpr char kPassword[] = "dialogs";

// One application object per process, built on first use. SetUpTestSuite gives it fresh settings
// before BuildData runs the intake through its state.
CMonitorApp& App() {
  static CMonitorApp app;
  return app;
}

// Stands in for the login dialog while the data is built: it supplies the account, keeps the
// session's own post office and reports success.
BOOL Login(CVIMSession* session) {
  session->SetCredentials(kUser, kPassword, session->m_postOffice);
  return TRUE;
}

// Creates a new, uniquely named directory. An empty TMPDIR counts as unset, and failure gives an
// empty string, which SetUp asserts against.
std::string Scratch(const char* stem) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

void UseWindowsDirectory(const std::string& dir, const std::string& db) {
  fs::create_directories(dir);
  setenv("BRISLE_WINDIR", dir.c_str(), 1);
  WritePrivateProfileString("Database", "Path", db.c_str(), "TALWIEW.INI");
}

}  // namespace

// Empty until the data is ready. SetUp relies on that to fail a test whose data could not be
// built.
std::string& DialogTest::TemplateDir() {
  static std::string dir;
  return dir;
}

// Static because the change handler captures nothing and so can't reach the fixture. SetUp empties
// it for each test.
std::vector<Notice>& DialogTest::Notices() {
  static std::vector<Notice> notices;
  return notices;
}

namespace {

// Writes the statistics of a small network through the intake into root/DB.
void BuildData(const std::string& root) {
  // The ASSERT macros return from this function alone, so the caller has to ask HasFatalFailure
  // before it uses the result.
  const std::string po = root + "/PO", db = root + "/DB";
  fs::create_directories(db);
  WinSetProgramPath((root + "/talwiew").c_str());
  UseWindowsDirectory(root + "/win", db);
  WritePrivateProfileString("VIM", "Path", po.c_str(), "TALWIEW.INI");
  WritePrivateProfileString("VIM", "User", kUser, "TALWIEW.INI");
  ASSERT_EQ(PostOfficeCreate(po), VIMSTS_SUCCESS);
  ASSERT_EQ(PostOfficeAddUser(po, kUser, kPassword), VIMSTS_SUCCESS);

  // Ten hours of a six-office network, delivered in one go.
  statgen::Options options;
  // Fixed options, seed included, so a rebuild asks the generator for the same network again.
  options.offices = 6;
  options.hours = 10;
  options.seed = 20;
  statgen::Generator generator(options);
  std::vector<statgen::StatMessage> messages;
  for (statgen::StatMessage m; generator.Next(&m);) messages.push_back(m);
  ASSERT_EQ(statgen::MailboxDelivery(po, kUser).DeliverAll(messages), VIMSTS_SUCCESS);

  // The intake, with the default rules evaluated, until no work is left.
  EnableStatusLogFile(FALSE);
  SetVIMLoginDialog(Login);
  CMonitorApp& app = App();
  app.m_pSettings->EnableNotification = 1;
  CNotifySet rules;
  rules.m_pRules = new CObList;
  rules.CreateDefaults();
  CMonitorState& state = app.m_state;
  const BOOL opened = state.OpenDatabase(&rules, db.c_str(), TRUE);
  int steps = 0;
  // A failed open leaves the loop without a single step, and the limit ends an intake that keeps
  // reporting more work.
  for (BOOL more = opened; more && steps < 200000; ++steps) state.RunStep(&more);
  state.Shutdown();
  app.m_pSettings->EnableNotification = 0;
  rules.DeleteAll();
  SetVIMLoginDialog(nullptr);
  WinSetProgramPath("");
  // Checked last, so the state, rules, login callback and program path are put back even when the
  // open failed.
  ASSERT_TRUE(opened);
}

// A file that can't be examined gets time zero. A missing READY is therefore older than the
// program and leads to a build.
struct timespec ModifiedAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {0, 0};
  return st.st_mtim;
}
bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

void DialogTest::SetUpTestSuite() {
  // The data is prepared once per process, even if several suites share this fixture.
  if (!TemplateDir().empty()) return;
  // CTime works in local time, so a fixed zone keeps times and their displayed texts the same on
  // any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("BRISLE_HEADLESS", "1", 1);
  WinReloadSettings();
  WinSetProgramModule(TalwiewModule());
  WinClockUseVirtual();
  WinClockSetLocal(2026, 12, 1, 10, 0, 0);
  // The application with its default settings (the intake's and the dialogs' wait
  // cursor use it).
  CMonitorApp& app = App();
  delete app.m_pSettings;
  app.m_pSettings = new CSettingsRecord;

  // The intake commits every record, which takes a while: the data is made once, beside
  // the test program, and made again only when the program is newer. The test processes
  // that run at the same time wait for the one that makes it.
  char exe[4096];
  // readlink doesn't terminate the string, so one byte is held back for the zero added below.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  const std::string data = std::string(exe) + ".data", ready = data + "/READY";
  // The lock file lies beside the data directory, not in it, because that directory is removed and
  // replaced while the lock is held.
  const int lock = open((data + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  // Compared after the lock is obtained, so a process that waited sees the finished data and
  // doesn't build it again.
  if (Before(ModifiedAt(ready), ModifiedAt(exe))) {
    std::error_code ec;
    fs::remove_all(data, ec);
    // Built under another name and renamed when complete, with READY written last. An interrupted
    // build therefore leaves no READY, and the next run starts over.
    const std::string building = data + ".new";
    fs::remove_all(building, ec);
    BuildData(building);
    if (!HasFatalFailure()) {
      fs::rename(building, data);
      std::ofstream(ready) << "intake data\n";
    }
  }
  // Reached after a failed build as well, so waiting processes aren't held up.
  flock(lock, LOCK_UN);
  close(lock);
  if (!HasFatalFailure()) TemplateDir() = data + "/DB";
}

void DialogTest::SetUp() {
  ASSERT_FALSE(TemplateDir().empty());
  m_dir = Scratch("dialogs-test");
  ASSERT_FALSE(m_dir.empty());
  const std::string db = m_dir + "/DB";
  // Each test changes its own copy, so the shared data stays as generated.
  fs::copy(TemplateDir(), db, fs::copy_options::recursive);
  m_win = m_dir + "/win";
  UseWindowsDirectory(m_win, db);
  WinSetProgramPath((m_dir + "/talwiew").c_str());
  WinClockSetLocal(2026, 12, 1, 12, 0, 0);
  EnableStatusLogFile(FALSE);
  ASSERT_TRUE(m_db.Open(db.c_str(), 7));
  m_rules.m_pRules = new CObList;
  ASSERT_TRUE(m_sdb.Open(&m_db, &m_rules, CStatDatabase::kStateFirstOpen, FALSE));
  SetInfoStatDatabase(&m_sdb);
  Notices().clear();
  // The entry's type depends on the kind: the two connection kinds carry an item with two object
  // ids, the others an object whose id goes into id1 while id2 stays 0.
  SetObjectChangedHandler([](int16_t kind, const void* entry, int16_t flags) {
    Notice n{kind, 0, 0, flags};
    if (kind == kNoticeConnectionChanged || kind == kNoticeNewConnection) {
      const auto* c = static_cast<const CObjConnItem*>(entry);
      n.id1 = c->m_object1, n.id2 = c->m_object2;
    } else {
      n.id1 = static_cast<const CObjectItem*>(entry)->m_id;
    }
    Notices().push_back(n);
  });
  m_h.OnModal([this](HWND modal, const std::string& kind) {
    if (kind == "menu" && m_menu) m_menu(modal);
    if (kind != "dialog") return;
    // Looked up when the dialog opens, so the callback must be registered by then. It may register
    // further captions while it runs, since inserting into a std::map leaves this iterator valid.
    auto it = m_dialogs.find(WinHarness::Text(modal));
    if (it == m_dialogs.end()) return;  // cancelled by the window system
    it->second(modal);
  });
}

void DialogTest::TearDown() {
  // The global hooks are cleared before the objects behind them go, the tables are closed before
  // their database, and the directory is removed last.
  SetObjectChangedHandler(nullptr);
  SetInfoStatDatabase(nullptr);
  m_sdb.CloseTables();
  m_rules.DeleteAll();
  m_db.Close();
  WinSetProgramPath("");
  std::error_code ec;
  fs::remove_all(m_dir, ec);
}

// A second registration for the same caption replaces the first.
void DialogTest::OnDialog(const std::string& caption, std::function<void(HWND)> fn) { m_dialogs[caption] = fn; }

// Null for a window without a permanent object or one of another class; the cell helpers then
// return an empty result.
CInfoDialog* DialogTest::DialogOf(HWND dlg) { return dynamic_cast<CInfoDialog*>(CWnd::FromHandlePermanent(dlg)); }

std::vector<std::vector<std::string>> DialogTest::Cells(HWND dlg) {
  std::vector<std::vector<std::string>> out;
  CInfoDialog* d = DialogOf(dlg);
  if (!d) return out;
  CRecordListBox& list = d->GetList();
  for (int line = 0; line < list.GetCount(); ++line) {
    std::vector<std::string> cells;
    // A column id of 0 ends the column table.
    for (const ColumnDef* c = d->GetColumns(); c->columnId; ++c)
      cells.emplace_back(list.GetCellText(line, c->columnId));
    out.push_back(cells);
  }
  return out;
}

std::vector<std::string> DialogTest::Column(HWND dlg, WORD columnId) {
  std::vector<std::string> out;
  CInfoDialog* d = DialogOf(dlg);
  if (!d) return out;
  for (int line = 0; line < d->GetList().GetCount(); ++line)
    out.emplace_back(d->GetList().GetCellText(line, columnId));
  return out;
}

std::map<std::string, std::string> DialogTest::Items(HWND dlg) {
  std::map<std::string, std::string> out;
  // Lines that share a label are merged into one value, joined by " | ".
  for (const auto& line : Cells(dlg)) {
    std::string& value = out[line.at(0)];
    value += (value.empty() ? "" : " | ") + line.at(1);
  }
  return out;
}

std::vector<std::string> DialogTest::Labels(HWND dlg) { return Column(dlg, 1); }

void DialogTest::Press(HWND dlg, int id) { m_h.Click(GetDlgItem(dlg, id), 5, 5); }

void DialogTest::SelectLines(HWND dlg, const std::vector<int>& lines) {
  HWND list = GetDlgItem(dlg, kIdList);
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  for (size_t i = 0; i < lines.size(); ++i) {
    SendMessage(list, LB_SETTOPINDEX, 0, 0);
    // The first click is plain and starts a new selection; later ones hold Ctrl to add to it.
    if (i > 0) WinInjectKey(WM_KEYDOWN, VK_CONTROL);
    m_h.Click(list, 20, lines[i] * height + height / 2);
    if (i > 0) {
      WinInjectKey(WM_KEYUP, VK_CONTROL);
      // Lets the key release be handled before the next click.
      m_h.Pump();
    }
  }
}

std::vector<std::string> DialogTest::Boxes() { return WinHarness::Lines(); }

// Throws instead of returning null, so a misspelt name fails the test at once with the name in the
// message.
CObjectItem& DialogTest::Object(const char* name) {
  CObjectItem* o = m_sdb.Objects().FindByName(name);
  if (!o) throw std::runtime_error(std::string("no object ") + name);
  return *o;
}

MapNode DialogTest::Node(const char* name) {
  const CObjectItem& o = Object(name);
  MapNode n;
  n.id = o.m_id;
  n.name = o.m_name;
  n.status = o.m_status;
  return n;
}

// Local time with zero seconds; SetUpTestSuite has set the zone to UTC.
STATTIME DialogTest::Time(int y, int mo, int d, int h, int mi) {
  return static_cast<STATTIME>(CTime(y, mo, d, h, mi, 0).GetTime());
}

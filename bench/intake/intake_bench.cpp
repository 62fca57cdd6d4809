// The statistics intake end to end: statgen delivers a network's statistics (by default
// 200 post offices for a day at 15-minute intervals, about 100,000 records) into a
// mailbox; the processing cycle then fetches every message into the saved-attachment
// queue and parses and stores every record in the tables. Prints records per second and
// the time of each stage: delivery, fetch (mailbox to .ATT files and SAVED.MSG), parse
// (reading the files, recording positions) and store (the statistics database), and the
// CPU time (user and system) of the intake per record.
//
//   intake_bench [--offices N] [--hours H] [--keep DIR] [--deliver-only | --intake-only]
//
// --deliver-only fills DIR (given with --keep) with the mailbox and stops; --intake-only
// runs the intake over such a DIR (a copy of it: the intake empties the mailbox), so that
// strace or perf see the intake alone.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "delivery.h"
#include "generator.h"
#include "monitor/monitorapp.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"
#include "stats/statsvc.h"
#include "vim/postoffice.h"
#include "win/clock.h"
#include "win/user_host.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User and system CPU time of the process so far, in seconds.
void CpuTime(double* user, double* system) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  *user = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
  *system = u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Times what the cycle asks of the database, so that storing can be told from parsing.
class TimedDatabase : public CIntakeDatabase {
  CIntakeDatabase* m_db;
  template <class F>
  auto Time(F f) {
    const auto start = Clock::now();
    auto r = f();
    spent += Clock::now() - start;
    return r;
  }

 public:
  explicit TimedDatabase(CIntakeDatabase* db) : m_db(db) {}
  CStatItem* BeginRecord(WORD type) override { return Time([&] { return m_db->BeginRecord(type); }); }
  BOOL StoreRecord() override {
    ++records;
    return Time([&] { return m_db->StoreRecord(); });
  }
  // The store note's calls, so that the intake writes STORING.MSG as the program does.
  BOOL MarkStore(CStoreMark* mark) override { return Time([&] { return m_db->MarkStore(mark); }); }
  BOOL WasStored(const CStoreMark& mark) override { return m_db->WasStored(mark); }
  void SetRestoring(const CStoreMark* mark) override { m_db->SetRestoring(mark); }
  void Disconnect() override { m_db->Disconnect(); }
  void CloseTables() override { m_db->CloseTables(); }
  void ClearCurrentRecord() override { m_db->ClearCurrentRecord(); }
  BOOL EnsureOpen(BOOL show) override { return m_db->EnsureOpen(show); }
  BOOL IsOpen() const override { return m_db->IsOpen(); }
  BOOL Connect(LPCSTR dir) override { return m_db->Connect(dir); }
  int Check() override { return m_db->Check(); }
  BOOL Open(WORD mode, BOOL create) override { return m_db->Open(mode, create); }
  void SetFailed() override { m_db->SetFailed(); }
  void Commit() override {
    Time([&] {
      m_db->Commit();
      return 0;
    });
  }
  WORD DeleteOldRecords(int64_t cutoff, WORD kind) override { return m_db->DeleteOldRecords(cutoff, kind); }
  void ResetKYVErrorCounts() override { m_db->ResetKYVErrorCounts(); }
  void CheckLateObjects(WORD minutes) override { m_db->CheckLateObjects(minutes); }

  Clock::duration spent{};
  long records = 0;
};

constexpr char kPassword[] = "bench";

BOOL Login(CVIMSession* session) {
  session->SetCredentials("STATS", kPassword, session->m_postOffice);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  statgen::Options options;
  options.offices = 200;
  std::string keep;
  bool deliverOnly = false, intakeOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--deliver-only")) deliverOnly = true;
    else if (!strcmp(argv[i], "--intake-only")) intakeOnly = true;
    else if (i + 1 >= argc) break;
    else if (!strcmp(argv[i], "--offices")) options.offices = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--hours")) options.hours = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--keep")) keep = argv[++i];
  }
  if ((deliverOnly || intakeOnly) && keep.empty()) {
    fprintf(stderr, "intake_bench: --deliver-only and --intake-only need --keep DIR\n");
    return 2;
  }
  char tmpl[] = "/tmp/intake-bench-XXXXXX";
  // An absolute path: the settings name the directories, and the commit journal opens only
  // in a database directory given whole.
  const std::string root = keep.empty() ? std::string(mkdtemp(tmpl)) : fs::absolute(keep).string();
  const std::string po = root + "/PO", db = root + "/DB";
  fs::create_directories(root + "/win");
  fs::create_directories(db);
  setenv("BRISLE_WINDIR", (root + "/win").c_str(), 1);
  setenv("BRISLE_HEADLESS", "1", 1);
  WinReloadSettings();
  WinSetProgramModule(TalwiewModule());
  WinClockUseVirtual();
  WritePrivateProfileString("Database", "Path", db.c_str(), "TALWIEW.INI");
  WritePrivateProfileString("VIM", "Path", po.c_str(), "TALWIEW.INI");
  WritePrivateProfileString("VIM", "User", "STATS", "TALWIEW.INI");
  EnableStatusLogFile(FALSE);
  if (getenv("INTAKE_BENCH_LOG")) SetStatusTextHandler([](int object, LPCSTR text, UINT) {
    if (object == kStatusMessageArea && *text) fprintf(stderr, "%s\n", text);
  });
  // Delivery, in batches as statgen does.
  auto t0 = Clock::now();
  long generated = 0, messages = 0;
  if (!intakeOnly) {
    if (PostOfficeCreate(po) || PostOfficeAddUser(po, "STATS", kPassword)) {
      fprintf(stderr, "intake_bench: cannot make the post office in %s\n", po.c_str());
      return 1;
    }
    statgen::Generator generator(options);
    const statgen::MailboxDelivery delivery(po, "STATS");
    std::vector<statgen::StatMessage> batch;
    statgen::StatMessage message;
    for (bool more = true; more;) {
      more = generator.Next(&message);
      if (more) batch.push_back(message);
      if (batch.empty() || (more && batch.size() < 500)) continue;
      if (delivery.DeliverAll(batch)) {
        fprintf(stderr, "intake_bench: delivery failed\n");
        return 1;
      }
      batch.clear();
    }
    for (const auto& [type, n] : generator.summary().recordsByType) generated += n;
    messages = static_cast<long>(generator.summary().messages);
  }
  const auto delivered = Clock::now() - t0;
  if (deliverOnly) {
    printf("records generated      %ld in %ld messages into %s\n", generated, messages, root.c_str());
    return 0;
  }

  // The cycle, as idle time runs it: one unit per step until no work is left.
  SetVIMLoginDialog(Login);
  Clock::duration fetch{}, parse{};
  long steps = 0;
  {
    CMonitorApp app;
    app.m_pSettings = new CSettingsRecord;
    CMonitorState& state = app.m_state;
    TimedDatabase timed(state.m_pDatabase);
    state.m_pDatabase = &timed;
    if (!state.OpenDatabase(nullptr, db.c_str(), TRUE)) {
      fprintf(stderr, "intake_bench: the database or the mailbox could not be opened\n");
      return 1;
    }
    double user0 = 0, system0 = 0;
    CpuTime(&user0, &system0);
    for (BOOL more = TRUE; more; ++steps) {
      // A step with nothing queued in memory fetches (the queue file is not looked for
      // here: the intake's own system calls are what is counted).
      const bool fetching = state.m_queue.GetCount() == 0;
      const auto start = Clock::now();
      state.RunStep(&more);
      (fetching ? fetch : parse) += Clock::now() - start;
    }
    double user1 = 0, system1 = 0;
    CpuTime(&user1, &system1);
    parse -= timed.spent;
    const double total = Seconds(fetch + parse + timed.spent);
    if (!intakeOnly) printf("records generated      %ld in %ld messages\n", generated, messages);
    printf("records stored         %ld (%lu parsed) in %ld steps\n", timed.records,
           static_cast<unsigned long>(state.m_recordCount), steps);
    printf("delivery               %8.2f s\n", Seconds(delivered));
    printf("fetch (mailbox->queue) %8.2f s\n", Seconds(fetch));
    printf("parse (queue->parser)  %8.2f s\n", Seconds(parse));
    printf("store (tables)         %8.2f s\n", Seconds(timed.spent));
    printf("intake                 %8.0f records/s (%.2f s)\n", total > 0 ? state.m_recordCount / total : 0.0, total);
    const double perRecord = state.m_recordCount ? 1e6 / state.m_recordCount : 0.0;
    printf("CPU per record         %8.1f us (user %.1f, system %.1f)\n", (user1 - user0 + system1 - system0) * perRecord,
           (user1 - user0) * perRecord, (system1 - system0) * perRecord);
  }
  if (keep.empty()) fs::remove_all(root);
  return 0;
}

// A stop at each file change of the statistics tables while the records of an attachment
// are stored: a child process runs the intake against the real tables and the file layer's
// crash hook ends it at change n; a new run then finishes the queue. The tables must end
// up holding every record exactly once: the same rows as an uninterrupted run for the
// post-office, queue, KYV, object and connection tables (the objects' counts and dates
// included), the same CONN totals (a restart may split an open aggregate into two rows).
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "dos/dos.h"
#include "intake_env.h"
#include "win/paths.h"

namespace fs = std::filesystem;

namespace {

using Row = std::map<std::string, std::string>;

// The live rows of a dBASE table, every field as its stored text with the blanks cut,
// read straight from the file.
std::vector<Row> TableRows(const std::string& dir, const std::string& table) {
  std::string path;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (name == table + ".DBF") path = e.path().string();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), {});
  std::vector<Row> rows;
  if (b.size() < 32) return rows;
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
  };
  const uint32_t count = le(4, 4), header = le(8, 2), length = le(10, 2);
  struct Field {
    std::string name;
    size_t offset, width;
  };
  std::vector<Field> fields;
  size_t offset = 1;
  for (size_t at = 32; at + 32 <= header && b[at] != '\r'; at += 32) {
    const size_t width = static_cast<unsigned char>(b[at + 16]);
    fields.push_back({std::string(b.c_str() + at), offset, width});
    offset += width;
  }
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  for (uint32_t r = 0; r < count && header + (r + 1) * length <= b.size(); ++r) {
    const size_t at = header + r * length;
    if (b[at] == '*') continue;
    Row row;
    for (const Field& f : fields) row[f.name] = trim(b.substr(at + f.offset, f.width));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::multiset<Row> AsSet(const std::vector<Row>& rows) { return {rows.begin(), rows.end()}; }

// The CONN totals per direction: the records merged and the message and byte counts.
std::map<std::string, std::map<std::string, long>> ConnTotals(const std::vector<Row>& rows) {
  std::map<std::string, std::map<std::string, long>> totals;
  for (const Row& row : rows) {
    auto& t = totals[row.at("LOCALPO") + ">" + row.at("REMOTEPO")];
    for (const char* f : {"NUMRECORDS", "SNDMSGS", "SNDBYTES", "RCVMSGS", "RCVBYTES", "OPCOMP"})
      t[f] += std::stol("0" + row.at(f));
  }
  return totals;
}

std::string Record(int type, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string s = "Stat: /rcdbeg=" + std::to_string(type) + "\n";
  for (const auto& [name, value] : fields) s += "Stat: /" + name + "=" + value + "\n";
  return s + "Stat: /rcdend=" + std::to_string(type) + "\n";
}

// Records of every kind with a table: post-office records, queue records that change the
// connection's stored queue (one that empties it), three connection records that merge
// into one aggregate, and the two sides of a directory update.
std::string Attachment() {
  return Record(51, {{"local", "PO1"}, {"opdate", "261201100000"}, {"adminname", "ADM"}, {"adminpo", "PO1"}}) +
         Record(52, {{"local", "PO1"}, {"remote", "PO2"}, {"opdate", "261201100500"}, {"quemsgs", "3,3000"}}) +
         Record(50, {{"local", "PO1"}, {"remote", "PO2"}, {"opdate", "261201101000"}, {"sndmsgs", "5,5000"},
                     {"rcvmsgs", "2,200"}, {"opcomp", "7"}}) +
         Record(50, {{"local", "PO1"}, {"remote", "PO2"}, {"opdate", "261201101200"}, {"sndmsgs", "1,100"},
                     {"rcvmsgs", "4,400"}, {"opcomp", "5"}}) +
         Record(10, {{"srcpo", "PO1"}, {"destpo", "PO2"}, {"msgid", "1A"}, {"origin", "1"}, {"optype", "1"},
                     {"objtype", "1"}, {"opdate", "261201101300"}}) +
         Record(50, {{"local", "PO1"}, {"remote", "PO2"}, {"opdate", "261201101400"}, {"sndmsgs", "2,250"},
                     {"rcvmsgs", "1,50"}, {"opcomp", "3"}}) +
         Record(10, {{"srcpo", "PO1"}, {"destpo", "PO2"}, {"msgid", "1A"}, {"origin", "2"}, {"optype", "1"},
                     {"objtype", "1"}, {"opdate", "261201101500"}}) +
         Record(52, {{"local", "PO1"}, {"remote", "PO2"}, {"opdate", "261201102000"}, {"quemsgs", "0,0"}}) +
         Record(51, {{"local", "PO1"}, {"opdate", "261201130000"}, {"adminname", "ADM"}, {"adminpo", "PO1"}});
}

class StoreRestartTest : public IntakeTest {
 protected:
  // A run of the intake over the real statistics tables, without a mailbox: the queue is
  // all it has to do.
  std::unique_ptr<CMonitorState> NewRun() {
    auto state = std::make_unique<CMonitorState>();
    EXPECT_FALSE(state->OpenDatabase(nullptr, m_db.c_str(), TRUE));  // no login
    EXPECT_TRUE(state->m_pDatabase->IsOpen());
    return state;
  }
  static void RunPeriod(CMonitorState* state) {
    BOOL more = TRUE;
    for (int steps = 0; more && steps < 200; ++steps) state->RunStep(&more);
  }
  // The empty tables (made once) and the attachment queued.
  void Fresh() {
    const std::string empty = m_root + "/EMPTY";
    if (!fs::exists(empty)) {
      NewRun();
      fs::rename(m_db, empty);
    }
    fs::remove_all(m_db);
    fs::copy(empty, m_db);
    CSavedAttachmentList queue;
    const CString path = CreateUniqueDatabaseFile("ATT");
    WriteFile(WinHostPath(path), Attachment());
    queue.Append(std::make_unique<CFileReadAttachment>("QZMSTAT", path, &queue));
    ASSERT_TRUE(queue.Save());
    queue.RemoveAll();
  }
  // Runs the intake in a child whose file layer ends it at table change crashAt (0: never);
  // answers the child's exit status and, when it ran through, the changes it made.
  std::pair<int, uint32_t> RunChild(uint32_t crashAt) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, 0};
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      auto state = NewRun();
      Int21ArmCrash(crashAt == 0 ? 0xFFFFFFFFu : crashAt);
      RunPeriod(state.get());
      const uint32_t changes = Int21ChangesCounted();
      if (write(fds[1], &changes, sizeof changes) != sizeof changes) _exit(4);
      _exit(0);
    }
    close(fds[1]);
    uint32_t changes = 0;
    if (read(fds[0], &changes, sizeof changes) != sizeof changes) changes = 0;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, changes};
  }
  struct Tables {
    std::multiset<Row> po, queue, kyv;
    std::map<std::string, std::map<std::string, long>> conn;
    std::multiset<Row> objects, links;
  };
  Tables ReadTables() const {
    Tables t;
    t.po = AsSet(TableRows(m_db, "PO"));
    t.queue = AsSet(TableRows(m_db, "QUEUE"));
    t.kyv = AsSet(TableRows(m_db, "KYV"));
    t.conn = ConnTotals(TableRows(m_db, "CONN"));
    t.objects = AsSet(TableRows(m_db, "OBJECT"));
    t.links = AsSet(TableRows(m_db, "OBJCONN"));
    return t;
  }
  // A new run finishes the queue; the tables must then hold what want holds.
  void FinishAndCompare(const Tables& want) {
    auto state = NewRun();
    RunPeriod(state.get());
    state.reset();
    const Tables got = ReadTables();
    EXPECT_EQ(got.po, want.po);
    EXPECT_EQ(got.queue, want.queue);
    EXPECT_EQ(got.kyv, want.kyv);
    EXPECT_EQ(got.conn, want.conn);
    EXPECT_EQ(got.objects, want.objects);
    EXPECT_EQ(got.links, want.links);
    EXPECT_FALSE(Exists(m_db + "/SAVED.MSG"));
  }
};

TEST_F(StoreRestartTest, AStopAtAnyTableChangeStoresEveryRecordExactlyOnce) {
  Fresh();
  const auto [status, changes] = RunChild(0);
  ASSERT_EQ(status, 0);
  const Tables want = ReadTables();
  ASSERT_EQ(want.po.size(), 2u);
  ASSERT_EQ(want.queue.size(), 2u);
  ASSERT_EQ(want.kyv.size(), 2u);
  ASSERT_EQ(want.conn.size(), 1u);
  ASSERT_EQ(want.conn.begin()->second.at("NUMRECORDS"), 3);
  ASSERT_GT(changes, 20u);

  for (uint32_t n = 1; n <= changes; ++n) {
    SCOPED_TRACE("stopped at table change " + std::to_string(n) + " of " + std::to_string(changes));
    Fresh();
    ASSERT_EQ(RunChild(n).first, kDosCrashExit);
    FinishAndCompare(want);
    EXPECT_FALSE(Exists(m_db + "/STORING.MSG"));
    if (HasFailure()) break;
  }
}

TEST_F(StoreRestartTest, ADamagedNoteIsSetAsideAndTheQueueStoredOnce) {
  Fresh();
  ASSERT_EQ(RunChild(0).first, 0);
  const Tables want = ReadTables();
  const std::string path = WinHostPath(CreateUniqueDatabaseFile("ATT"));
  for (const std::string& bytes : {std::string("STORING 1 0 10"), "STORING 1 0 10 3 0 0 0 0 0 0 " +
                                       std::to_string(path.size()) + " " + path + "\nEND\n"}) {
    Fresh();
    WriteFile(m_db + "/STORING.MSG", bytes);
    Lines().clear();
    FinishAndCompare(want);
    EXPECT_TRUE(Exists(m_db + "/STORING.BAD"));
    EXPECT_EQ(Logged("!STORING.MSG could not be read; kept as STORING.BAD"), 1);
  }
}

TEST_F(StoreRestartTest, AnEmptyNoteIsNoNoteAndGoesAtTheEndOfThePeriod) {
  // Within a period a finished file's note, and the queue once it is done, are emptied,
  // not deleted; one left so by a stop is no note and no queue: nothing is set aside or
  // logged.
  Fresh();
  ASSERT_EQ(RunChild(0).first, 0);
  const Tables want = ReadTables();
  for (const char* note : {"STORING.MSG", "FETCHED.MSG", "SAVED.MSG"}) {
    SCOPED_TRACE(note);
    Fresh();
    if (note == std::string("SAVED.MSG")) {
      // The queue is stored first: the stop left it done.
      auto state = NewRun();
      RunPeriod(state.get());
    }
    WriteFile(m_db + "/" + note, "");
    Lines().clear();
    FinishAndCompare(want);
    EXPECT_FALSE(Exists(m_db + "/" + note));
    EXPECT_FALSE(Exists(m_db + "/STORING.BAD"));
    EXPECT_FALSE(Exists(m_db + "/FETCHED.BAD"));
    EXPECT_FALSE(Exists(m_db + "/SAVED.BAD"));
    EXPECT_EQ(Logged("!"), 0);
  }
}

}  // namespace

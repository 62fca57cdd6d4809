// Stored queries against a PostgreSQL server that the test starts itself: a new cluster
// in a temporary directory, reached only through a Unix socket there, run by an
// unprivileged user when the test runs as root, and stopped at the end. Every log that
// could show a password is switched on: the server logs connections and statements, the
// driver manager traces, and the data source asks the ODBC driver for its own logs.
#include "sqllayer.h"

namespace {

const char kPassword[] = "Right-Secret-0815";
const char kWrong[] = "Wr0ng-Secret-4711";
const char kAdminPassword[] = "Admin-Only-2024";

class PostgresQueryTest : public SqlLayerTest {
 public:
  static void SetUpTestSuite() {
    bin_ = Shell("ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1");
    while (!bin_.empty() && (bin_.back() == '\n' || bin_.back() == ' ')) bin_.pop_back();
    if (bin_.empty()) return;
    // postgres refuses to run as root: the cluster belongs to nobody then.
    const bool root = geteuid() == 0;
    as_ = root ? "runuser -u nobody -- " : "";
    server_ = MakeScratch("sql-pg");
    ASSERT_FALSE(server_.empty());
    if (root) {
      ASSERT_EQ(std::system(("chown nobody '" + server_ + "'").c_str()), 0);
    }
    // The socket's path must be short, and nobody must reach the directory; else /tmp.
    if (server_.size() > 80 || (root && std::system((as_ + "test -w '" + server_ + "'").c_str()) != 0)) {
      ASSERT_EQ(std::system(("rm -rf '" + server_ + "'").c_str()), 0);
      char tmpl[] = "/tmp/sql-pg-XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      server_ = tmpl;
      if (root) {
        ASSERT_EQ(std::system(("chown nobody '" + server_ + "'").c_str()), 0);
      }
    }
    std::ofstream(server_ + "/adminpw") << kAdminPassword << "\n";
    if (root) {
      ASSERT_EQ(std::system(("chown nobody '" + server_ + "/adminpw'").c_str()), 0);
    }
    int status = 0;
    Shell(as_ + "'" + bin_ + "/initdb' -D '" + server_ + "/data' -U admin --pwfile='" + server_ +
              "/adminpw' --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >'" + server_ +
              "/initdb.log' 2>&1",
          &status);
    ASSERT_EQ(status, 0) << ReadFile(server_ + "/initdb.log");
    Shell(as_ + "'" + bin_ + "/pg_ctl' -D '" + server_ + "/data' -l '" + server_ +
              "/server.log' -w -o \"-c listen_addresses='' -k '" + server_ +
              "' -p 5432 -c log_connections=on\" start >/dev/null 2>&1",
          &status);
    ASSERT_EQ(status, 0) << ReadFile(server_ + "/server.log");
    started_ = true;
    // The monitor's role may write: what keeps the tables as they are is the driver.
    Psql("postgres", {"CREATE ROLE monitor LOGIN PASSWORD '" + std::string(kPassword) + "'",
                      "CREATE DATABASE stats"});
    Psql("stats", {
         "CREATE TABLE offices (id integer PRIMARY KEY, name varchar(40), sent numeric(8,2),"
         " big bigint, ratio double precision, opened date, at time, stamp timestamp,"
         " active boolean, note text, logo bytea)",
         "INSERT INTO offices VALUES (1, 'K\u00f6ln', 12.50, 12345678901, 0.25, '2024-02-29',"
         " '13:45:10.25', '2024-02-29 13:45:10', true, 'a long note', '\\x00ff10'),"
         " (2, 'Paris', 7, NULL, 1.5, '1999-12-31', '00:00:01', NULL, false, NULL, NULL),"
         " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
         "CREATE FUNCTION bump() RETURNS integer LANGUAGE sql"
         " AS 'INSERT INTO offices (id) VALUES (99) RETURNING id'",
         "GRANT SELECT, INSERT, UPDATE, DELETE ON offices TO monitor",
         "GRANT CREATE ON SCHEMA public TO monitor"});
    // From here on the server logs every statement.
    Psql("postgres", {"ALTER SYSTEM SET log_statement = 'all'", "SELECT pg_reload_conf()"});
    ready_ = !::testing::Test::HasFailure();

    // The ODBC configuration of this process: a data source that asks for the ODBC
    // driver's logs, and the driver manager's trace.
    ini_ = server_ + "/ini";
    ASSERT_EQ(std::system(("mkdir -p '" + ini_ + "' '" + server_ + "/driverlog'").c_str()), 0);
    std::ofstream(ini_ + "/odbcinst.ini")
        << ReadFile("/etc/odbcinst.ini") << "\n[ODBC]\nTrace=Yes\nTraceFile=" << server_
        << "/odbc-trace.log\n";
    std::ofstream(ini_ + "/odbc.ini")
        << "[stats]\nDriver=PostgreSQL Unicode\nServername=" << server_
        << "\nPort=5432\nDatabase=stats\nBoolsAsChar=0\nCommLog=1\nDebug=1\nLogdir=" << server_
        << "/driverlog\n";
    setenv("ODBCSYSINI", ini_.c_str(), 1);
    setenv("ODBCINI", (ini_ + "/odbc.ini").c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The ODBC driver notes its disconnects in its default log directory, whatever it is
    // told (nothing else).
    Shell("rm -f " + DriverLogs());
    unsetenv("ODBCSYSINI");
    unsetenv("ODBCINI");
    if (started_)
      Shell(as_ + "'" + bin_ + "/pg_ctl' -D '" + server_ + "/data' -m fast -w stop >/dev/null 2>&1");
    if (!server_.empty() && std::system(("rm -rf '" + server_ + "'").c_str()) != 0) ADD_FAILURE();
  }

 protected:
  void SetUp() override {
    if (bin_.empty()) GTEST_SKIP() << "no PostgreSQL server programs (scripts/setup installs them)";
    ASSERT_TRUE(ready_) << "the server did not start";
    SqlLayerTest::SetUp();
  }
  // The files that the PostgreSQL ODBC driver of this process writes when it logs.
  static std::string DriverLogs() {
    const std::string pid = std::to_string(getpid());
    return "/tmp/psqlodbc_*[!0-9]" + pid + ".log /tmp/mylog_*[!0-9]" + pid + ".log";
  }
  // Runs statements as the cluster's administrator, each on its own; their output.
  static std::string Psql(const std::string& database, const std::vector<std::string>& sql) {
    std::string cmd = "PGPASSWORD='" + std::string(kAdminPassword) +
                      "' psql -X -q -A -t -v ON_ERROR_STOP=1 -h '" + server_ +
                      "' -p 5432 -U admin -d " + database;
    for (const std::string& s : sql) cmd += " -c \"" + s + "\"";
    int status = 0;
    const std::string out = Shell(cmd + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::string Qry(const std::string& name, const std::string& login, const std::string& statement) {
    return Write(name, "TYPE=ODBC\nSERVER=stats\n" + login + statement);
  }
  std::string Login() { return "USER=monitor\nPWD=" + std::string(kPassword) + "\n"; }
  // What the server's table holds, as text.
  static std::string Offices() {
    return Psql("stats", {"SELECT string_agg(o::text, '|' ORDER BY id) FROM offices o"});
  }

  static std::string bin_, server_, ini_, as_;
  static bool started_, ready_;
};
std::string PostgresQueryTest::bin_, PostgresQueryTest::server_, PostgresQueryTest::ini_,
    PostgresQueryTest::as_;
bool PostgresQueryTest::started_ = false, PostgresQueryTest::ready_ = false;

TEST_F(PostgresQueryTest, AQryFileOpensWithTheServersRowsAndTypes) {
  TableHandle* h = nullptr;
  ASSERT_EQ(Open(Qry("offices.qry", Login() + "DATABASE=stats\n",
                     "SELECT id, name, sent, big, ratio, opened, at, stamp, active, note, logo\n"
                     "  FROM offices\n  ORDER BY id\n"),
                 &h),
            0);
  EXPECT_EQ(F(h, "name").type, DB_FT_TEXT);
  EXPECT_EQ(F(h, "name").width, 40);
  EXPECT_EQ(F(h, "sent").decimals, 2);
  EXPECT_EQ(F(h, "opened").type, DB_FT_DATE);
  EXPECT_EQ(F(h, "at").type, DB_FT_TIME);
  EXPECT_EQ(F(h, "stamp").type, DB_FT_TEXT);
  EXPECT_EQ(F(h, "active").type, DB_FT_LOGICAL);
  EXPECT_EQ(F(h, "note").type, DB_FT_MEMO);
  EXPECT_EQ(F(h, "logo").type, DB_FT_PICTURE);
  const auto rows = ReadRows(h);
  ASSERT_EQ(rows.size(), 3u);
  const uint8_t* r = rows[0].data();
  EXPECT_EQ(DbValueNumber(r, F(h, "id")), 1);
  EXPECT_STREQ(DbValueText(r, F(h, "name")), "K\xF6ln");
  EXPECT_EQ(DbValueNumber(r, F(h, "sent")), 12.5);
  EXPECT_EQ(DbValueNumber(r, F(h, "big")), 12345678901.0);
  EXPECT_EQ(DbValueNumber(r, F(h, "ratio")), 0.25);
  EXPECT_EQ(DbValueDword(r, F(h, "opened")), 738945u);
  EXPECT_EQ(DbValueDword(r, F(h, "at")), ((13u * 60 + 45) * 60 + 10) * 100 + 25);
  EXPECT_STREQ(DbValueText(r, F(h, "stamp")), "2024-02-29 13:45:10");
  EXPECT_EQ(DbValueLogical(r, F(h, "active")), 1);
  EXPECT_EQ(Memo(h, rows[0], F(h, "note")), "a long note");
  EXPECT_EQ(Memo(h, rows[0], F(h, "logo")), std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(DbValueLogical(rows[1].data(), F(h, "active")), 0);
  EXPECT_TRUE(DbValueIsNull(rows[1].data(), F(h, "big")));
  EXPECT_TRUE(DbValueIsNull(rows[2].data(), F(h, "name")));
  EXPECT_EQ(Memo(h, rows[2], F(h, "note")), "(null)");
  EXPECT_EQ(DbCloseTable(h), 0);
}

TEST_F(PostgresQueryTest, AWrongPasswordFailsAndNoLogHoldsAPassword) {
  TableHandle* h = nullptr;
  EXPECT_EQ(Open(Qry("wrong.qry", "USER=monitor\nPWD=" + std::string(kWrong) + "\n", "SELECT 1"), &h),
            DB_CANCELLED);
  ASSERT_EQ(Open(Qry("right.qry", Login(), "SELECT 1 AS one"), &h), 0);
  DbCloseTable(h);
  DbLayerExit();  // the driver ends its connections and the driver manager its trace

  // The logs are there and tell of both logins, without either password.
  const std::string log = ReadFile(server_ + "/server.log");
  EXPECT_NE(log.find("password authentication failed for user \"monitor\""), std::string::npos);
  EXPECT_NE(log.find("SET TRANSACTION READ ONLY"), std::string::npos);
  const std::string found =
      Shell("grep -rlF -e '" + std::string(kPassword) + "' -e '" + kWrong + "' '" + server_ + "' " +
            DriverLogs() + " 2>/dev/null; grep -rlF --exclude='*.qry' -e '" + kPassword +
            "' -e '" + kWrong + "' '" + dir_ + "'");
  EXPECT_EQ(found, "");
  ASSERT_EQ(DbLayerInit(nullptr, nullptr, nullptr), 0);
}

TEST_F(PostgresQueryTest, OnlyOneReadOnlyStatementEverRuns) {
  const std::string before = Offices();
  ASSERT_NE(before.find("Paris"), std::string::npos);
  TableHandle* h = nullptr;
  // A second statement never reaches the server.
  EXPECT_EQ(Open(Qry("two.qry", Login(), "SELECT * FROM offices;\nDELETE FROM offices;"), &h), DB_BAD_ARG);
  EXPECT_EQ(Open(Qry("three.qry", Login(), "SELECT 1; UPDATE offices SET name = 'x'; SELECT 2"), &h),
            DB_BAD_ARG);
  // One statement that writes is refused by the read-only transaction.
  for (const char* writes : {"SELECT bump()", "SELECT * INTO copied FROM offices",
                             "SELECT set_config('transaction_read_only', 'off', true), bump()",
                             "SELECT id FROM offices FOR UPDATE"}) {
    SCOPED_TRACE(writes);
    EXPECT_EQ(Open(Qry("w.qry", Login(), writes), &h), DB_OPEN);
  }
  // The connection stays usable, and the server's tables are as they were.
  ASSERT_EQ(Open(Qry("count.qry", Login(), "SELECT count(*) AS n FROM offices"), &h), 0);
  EXPECT_EQ(DbValueNumber(ReadRows(h)[0].data(), F(h, "n")), 3);
  DbCloseTable(h);
  EXPECT_EQ(Offices(), before);
  EXPECT_EQ(Psql("stats", {"SELECT count(*) FROM pg_tables WHERE tablename = 'copied'"}), "0\n");
}

TEST_F(PostgresQueryTest, ALeftOutPasswordIsAskedForAndTheDatabaseMustBeTheConnections) {
  static std::string asked;
  SetServerLoginPrompt([](const char* server, char* user, char* password) {
    asked = std::string(server) + " / " + user;
    std::strcpy(password, kPassword);
    return 1;
  });
  const std::string server = "SERVER=Driver=PostgreSQL Unicode;Servername=" + server_ +
                             ";Port=5432;Database=stats;BoolsAsChar=0\n";
  TableHandle* h = nullptr;
  ASSERT_EQ(Open(Write("ask.qry", "TYPE=ODBC\n" + server + "USER=monitor\nSELECT name FROM offices WHERE id = 2"), &h), 0);
  EXPECT_EQ(asked, server.substr(7, server.size() - 8) + " / monitor");
  EXPECT_STREQ(DbValueText(ReadRows(h)[0].data(), F(h, "name")), "Paris");
  DbCloseTable(h);
  // A database other than the connection's cannot be had on this server.
  EXPECT_EQ(Open(Write("other.qry", "TYPE=ODBC\n" + server + Login() + "DATABASE=postgres\nSELECT 1"), &h),
            DB_OPEN);
}

}  // namespace

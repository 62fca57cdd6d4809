// Stored queries over SQLite through its ODBC driver: a .QRY file opens as a snapshot
// with the database's rows and types, the statement runs read-only and alone, and the
// row limit and text narrowing apply.
#include "sqllayer.h"

namespace {

class SqliteQueryTest : public SqlLayerTest {
 protected:
  void SetUp() override {
    SqlLayerTest::SetUp();
    db_ = dir_ + "/net.db";
    // The database is made by an independent writer (Python's sqlite3 module).
    const std::string script =
        "import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "c.execute('CREATE TABLE offices (id INTEGER PRIMARY KEY, name VARCHAR(20), city TEXT,"
        " sent NUMERIC(8,2), ratio REAL, opened DATE, at TIME, active BOOLEAN, logo BLOB)')\n"
        "c.execute(\"INSERT INTO offices VALUES (1, 'K\\u00f6ln', 'K\\u00f6ln am Rhein', 12.5,"
        " 0.25, '2024-02-29', '13:45:10', 1, x'00FF10')\")\n"
        "c.execute(\"INSERT INTO offices VALUES (2, 'Paris', NULL, 7, 1.5, '1999-12-31',"
        " '00:00:01', 0, NULL)\")\n"
        "c.execute('INSERT INTO offices (id) VALUES (3)')\n"
        "for i in range(4, 64): c.execute('INSERT INTO offices (id, name) VALUES (?, ?)', (i, 'po' + str(i)))\n"
        "c.commit()\n";
    Write("make.py", script);
    ASSERT_EQ(std::system(("python3 '" + dir_ + "/make.py' '" + db_ + "'").c_str()), 0);
    server_ = "SERVER=Driver=SQLite3;Database=" + db_ + "\n";
  }
  std::string Qry(const std::string& name, const std::string& statement) {
    return Write(name, "TYPE=ODBC\n" + server_ + "USER=monitor\nPWD=\n" + statement);
  }
  uint32_t Connection() {
    uint32_t c = 0;
    const std::string server = "Driver=SQLite3;Database=" + db_;
    EXPECT_EQ(QryLogin(&c, static_cast<uint16_t>(odbc_), server.c_str(), "", true, "", true), 0);
    return c;
  }
  std::string db_, server_;
};

TEST_F(SqliteQueryTest, AQryFileOpensWithTheRowsAndTypesOfTheDatabase) {
  TableHandle* h = nullptr;
  ASSERT_EQ(Open(Qry("offices.qry",
                     "SELECT id, name, city, sent, ratio, opened, at, active, logo,\r\n"
                     "       name || '!' AS shout\r\nFROM offices WHERE id <= 3 ORDER BY id\r\n"),
                 &h),
            0);
  EXPECT_EQ(F(h, "id").type, DB_FT_NUMBER);
  EXPECT_EQ(F(h, "id").binaryFlag, -1);
  EXPECT_EQ(F(h, "name").type, DB_FT_TEXT);
  EXPECT_EQ(F(h, "name").width, 20);
  EXPECT_EQ(F(h, "city").type, DB_FT_MEMO);  // TEXT has no width
  EXPECT_EQ(F(h, "opened").type, DB_FT_DATE);
  EXPECT_EQ(F(h, "at").type, DB_FT_TIME);
  EXPECT_EQ(F(h, "active").type, DB_FT_LOGICAL);
  EXPECT_EQ(F(h, "logo").type, DB_FT_PICTURE);
  EXPECT_EQ(F(h, "shout").type, DB_FT_TEXT);

  const auto rows = ReadRows(h);
  ASSERT_EQ(rows.size(), 3u);
  const uint8_t* r = rows[0].data();
  EXPECT_EQ(DbValueNumber(r, F(h, "id")), 1);
  EXPECT_STREQ(DbValueText(r, F(h, "name")), "K\xF6ln");  // 1252 inside the system
  EXPECT_EQ(Memo(h, rows[0], F(h, "city")), "K\xF6ln am Rhein");
  EXPECT_EQ(DbValueNumber(r, F(h, "sent")), 12.5);
  EXPECT_EQ(DbValueNumber(r, F(h, "ratio")), 0.25);
  EXPECT_EQ(DbValueDword(r, F(h, "opened")), 738945u);  // 29 February 2024
  EXPECT_EQ(DbValueDword(r, F(h, "at")), ((13u * 60 + 45) * 60 + 10) * 100);
  EXPECT_EQ(DbValueLogical(r, F(h, "active")), 1);
  EXPECT_EQ(Memo(h, rows[0], F(h, "logo")), std::string("\x00\xFF\x10", 3));
  EXPECT_STREQ(DbValueText(r, F(h, "shout")), "K\xF6ln!");
  EXPECT_EQ(DbValueDword(rows[1].data(), F(h, "opened")), 730119u);  // 31 December 1999
  EXPECT_EQ(DbValueLogical(rows[1].data(), F(h, "active")), 0);
  EXPECT_EQ(Memo(h, rows[1], F(h, "city")), "(null)");
  for (const char* name : {"name", "sent", "opened", "at", "active"})
    EXPECT_TRUE(DbValueIsNull(rows[2].data(), F(h, name))) << name;
  EXPECT_EQ(Memo(h, rows[2], F(h, "logo")), "(null)");
  EXPECT_EQ(DbCloseTable(h), 0);
}

TEST_F(SqliteQueryTest, TheStatementRunsAloneAndReadOnly) {
  const std::string before = ReadFile(db_);
  TableHandle* h = nullptr;
  // A second statement is refused before it reaches the database.
  EXPECT_EQ(Open(Qry("two.qry", "SELECT * FROM offices;\nDELETE FROM offices"), &h), DB_BAD_ARG);
  EXPECT_EQ(Open(Qry("drop.qry", "SELECT 1; DROP TABLE offices;"), &h), DB_BAD_ARG);
  // One statement that writes is refused by the database's read-only session.
  EXPECT_EQ(Open(Qry("cte.qry", "SELECT 1\n"), &h), 0);
  DbCloseTable(h);
  const uint32_t c = Connection();
  OpenTableInfo info{};
  EXPECT_EQ(QryRunSelect(static_cast<uint16_t>(odbc_), c, &h,
                         "WITH x AS (SELECT 1) DELETE FROM offices", &info, nullptr, 0, 0, -1, 0, 0),
            DB_OPEN);
  EXPECT_EQ(QryRunSelect(static_cast<uint16_t>(odbc_), c, &h, "UPDATE offices SET id = 9", &info,
                         nullptr, 0, 0, -1, 0, 0),
            DB_BAD_ARG);
  EXPECT_EQ(ReadFile(db_), before);
  // A trailing semicolon is one statement.
  ASSERT_EQ(Open(Qry("one.qry", "SELECT count(*) AS n FROM offices;\n"), &h), 0);
  EXPECT_EQ(DbValueNumber(ReadRows(h)[0].data(), F(h, "n")), 63);
  DbCloseTable(h);
}

TEST_F(SqliteQueryTest, RowLimitAndTextNarrowing) {
  const uint32_t c = Connection();
  OpenTableInfo info{};
  TableHandle* h = nullptr;
  ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(odbc_), c, &h,
                         "SELECT id, name, 'x' || name AS longer FROM offices ORDER BY id", &info,
                         nullptr, 1, 0, 0, 0, 0),
            0);
  // Records of 4 + 9 + 22 + 257 bytes as the select describes them: one thousand bytes hold
  // three. Then the texts narrow to their longest value + 10: "Paris" and "xParis".
  const auto rows = ReadRows(h);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(F(h, "name").width, 15);
  EXPECT_EQ(F(h, "longer").width, 16);
  EXPECT_EQ(h->valueRecordSize, 4 + 9 + 17 + 18);
  EXPECT_STREQ(DbValueText(rows[1].data(), F(h, "longer")), "xParis");
  EXPECT_EQ(info.flags, DB_OPEN_READONLY);
  DbCloseTable(h);

  ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(odbc_), c, &h,
                         "SELECT id, 'x' || name AS longer FROM offices ORDER BY id", &info, nullptr,
                         0, 0, 0, 0, 0),
            0);
  // The text width given counts only up to the longest value.
  EXPECT_EQ(F(h, "longer").width, 16);
  const auto all = ReadRows(h);
  ASSERT_EQ(all.size(), 63u);
  EXPECT_STREQ(DbValueText(all[62].data(), F(h, "longer")), "xpo63");
  DbCloseTable(h);
}

// dbtool dumps and counts a stored query like a table.
TEST_F(SqliteQueryTest, DbtoolDumpsAndCountsAQry) {
  ASSERT_EQ(std::system(("cp '" DBTOOL_PATH "' '" + dir_ + "/dbtool'").c_str()), 0);
  const std::string qry = Qry("two.qry", "SELECT id, name, opened\nFROM offices WHERE id < 3 ORDER BY id");
  int status = -1;
  EXPECT_EQ(Shell("'" + dir_ + "/dbtool' dump '" + qry + "'", &status),
            "id,name,opened\n1,K\u00f6ln,20240229\n2,Paris,19991231\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Shell("'" + dir_ + "/dbtool' count '" + qry + "'", &status), "2\n");
  EXPECT_EQ(Shell("'" + dir_ + "/dbtool' count '" + Qry("bad.qry", "SELECT 1; DELETE FROM offices") +
                  "' 2>&1", &status).substr(0, 14),
            "dbtool: -2008 ");
  EXPECT_NE(status, 0);
}

}  // namespace

// Stored queries over SQLite through its ODBC driver: a .QRY file opens as a snapshot
// with the database's rows and types, the statement runs read-only and alone, and the
// row limit and text narrowing apply.
#include "sqllayer.h"

#include "engine/table.h"
#include "talwexpr.h"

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

// A local copy of 250 rows made with its first rows takes the others as it is read, in
// record order and, through a tag made on it, in tag order. The first rows have short
// names, so the copy's name field narrows to them and later names are cut to it; the
// field behind it and the memo values come whole.
TEST_F(SqliteQueryTest, ALocalCopyIsFilledAsItIsReadInRecordAndTagOrder) {
  Write("posts.py",
        "import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "c.execute('CREATE TABLE posts (id INTEGER PRIMARY KEY, name VARCHAR(60), code VARCHAR(10),"
        " note TEXT)')\n"
        "for i in range(1, 251):\n"
        "  name = 'p%d' % i if i <= 20 else 'post-' + 'x' * 40 + str(i)\n"
        "  c.execute('INSERT INTO posts VALUES (?, ?, ?, ?)',"
        " (i, name, 'k%03d' % (300 - i), 'note %d' % i if i % 3 else None))\n"
        "c.commit()\n");
  ASSERT_EQ(std::system(("python3 '" + dir_ + "/posts.py' '" + db_ + "'").c_str()), 0);
  const uint32_t c = Connection();
  TableHandle* source = nullptr;
  OpenTableInfo created{};
  const std::string sourcePath = dir_ + "/SOURCE.DBF";
  std::vector<FieldDesc> fields = {Field("ID", DB_FT_NUMBER, 5)};
  ASSERT_EQ(DbCreateTable(1, 0, sourcePath.c_str(), 1, fields.data(), &source, &created), 0);

  for (const bool byTag : {false, true}) {
    SCOPED_TRACE(byTag ? "tag order" : "record order");
    TableHandle* again = nullptr;
    OpenTableInfo reopened{};
    ASSERT_EQ(DbOpenTable(1, 0, sourcePath.c_str(), &again, &reopened), 0);  // the copy's to close
    OpenTableInfo info{DB_OPEN_READONLY, 0, {}};
    TableHandle* h = nullptr;
    ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(odbc_), c, &h,
                           "SELECT id, name, code, note FROM posts ORDER BY id", &info, source, 1, 7,
                           0, 0, 0),
              0);
    DbfTable* t = AsDbf(h);
    ASSERT_GT(t->taken, 0u);
    ASSERT_LT(t->taken, 20u);
    ASSERT_EQ(Engine().fillList, t);
    EXPECT_EQ(F(h, "name").width, 13);  // "p10" + 10
    uint16_t tag = 0;
    if (byTag) {
      ExprSet* key = IndexKey(h, {"CODE"});
      ASSERT_EQ(DbIndex(h, 0, key, 1, 0, &tag), 0);
      EXPRDELS(key);
      EXPECT_EQ(t->taken, 250u);
    }
    const FieldDesc& code = F(h, "code");
    std::vector<uint8_t> out(100u * h->valueRecordSize);
    std::vector<int> ids;
    uint16_t count = 100;
    ASSERT_EQ(DbReadFirst(h, tag, &count, out.data()), 0);
    while (count > 0) {
      for (uint16_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> row(out.begin() + i * h->valueRecordSize,
                                       out.begin() + (i + 1) * h->valueRecordSize);
        const int id = static_cast<int>(DbValueNumber(row.data(), F(h, "id")));
        ids.push_back(id);
        const std::string name =
            id <= 20 ? "p" + std::to_string(id) : "post-" + std::string(40, 'x') + std::to_string(id);
        EXPECT_EQ(DbValueText(row.data(), F(h, "name")), name.substr(0, 13)) << id;
        char expected[16];
        std::snprintf(expected, sizeof expected, "k%03d", 300 - id);
        EXPECT_STREQ(DbValueText(row.data(), code), expected) << id;
        EXPECT_EQ(Memo(h, row, F(h, "note")), id % 3 ? "note " + std::to_string(id) : "(null)") << id;
      }
      const uint8_t* last = out.data() + (count - 1u) * h->valueRecordSize;
      const uint32_t recno = DbValueRecno(last);
      count = 100;
      ASSERT_EQ(DbReadNext(h, tag, last + code.valueOffset, recno, &count, out.data()), 0);
    }
    ASSERT_EQ(ids.size(), 250u);
    for (int i = 0; i < 250; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], byTag ? 250 - i : i + 1);
    // The select ran out: it was closed and the copy left the fill list.
    EXPECT_EQ(t->sourceSelect, nullptr);
    EXPECT_EQ(Engine().fillList, nullptr);
    uint32_t records = 0;
    EXPECT_EQ(DbRecordCount(h, &records, 0), 0);
    EXPECT_EQ(records, 250u);
    EXPECT_EQ(DbCloseTable(h), 0);
  }
  DbCloseTable(source);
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

// The stored-query type: the .QRY header, the login, and the snapshot of a select, over
// a test driver library ("Fake SQL", querydriver.cpp) that logs what it receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dblayer.h"
#include "engine/table.h"
#include "fixture.h"
#include "foreign/foreign.h"
#include "foreign/query.h"
#include "talwexpr.h"
#include "toolhost.h"
#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/module.h"

namespace {

// ----- the header -----

struct HeaderCase {
  const char* name;
  std::string text;
  // A non-zero code ends the case once it has been compared, so rows that expect a failure can
  // leave the four text fields null.
  int16_t rc;
  // In a row that expects success, a null server means that the lengths of the four values are
  // checked instead of their text.
  const char* server;
  const char* user;
  const char* password;
  const char* database;
};

// Stands for the type table: two spellings give type 5, and anything else gives -1, which the
// parser must turn into QRY_NO_TYPE. "Nothing" takes that path in the cases below.
int16_t Lookup(const char* name) { return std::strcmp(name, "odbc") == 0 || std::strcmp(name, "ODBC") == 0 ? 5 : -1; }

TEST(QryHeaderTest, KeyLinesAsTheFormatReadsThem) {
  // Longer than every limit in the table, so each of the four values has to be cut: 300 bytes
  // become 254, 32, 31 and 30.
  const std::string pad(300, 'x');
  // The texts mix CR LF and bare LF line ends, and both have to work. In the two failing TYPE rows
  // a SELECT is present, so the code returned can only come from the type. The two QRY_NO_SELECT
  // rows have a good type for the same reason.
  const HeaderCase cases[] = {
      {"all keys, any case", "type=ODBC\r\nServer=db1\r\nuser=ann\r\nPWD=pw\r\nDATABASE=sales\r\nSELECT a",
       0, "db1", "ann", "pw", "sales"},
      {"backslashes before a value are skipped", "TYPE=ODBC\nPATH=\\\\srv\\data\nSELECT a", 0,
       "srv\\data", "", "", ""},
      {"a quoted value stays whole", "TYPE=ODBC\nPATH=\"\\\\srv\\data\"\nSELECT a", 0,
       "\\\\srv\\data", "", "", ""},
      {"trailing blanks go unless quoted", "TYPE=ODBC\nSERVER=host  \t\nUSER=\" ann \"\nSELECT a", 0,
       "host", " ann ", "", ""},
      {"the last server key wins", "TYPE=ODBC\nSERVER=a\nCONNECTION=b\nSELECT a", 0, "b", "", "", ""},
      {"a value ends at a control byte; the rest of the line is skipped",
       "TYPE=ODBC\nSERVER=host\tignored\nSELECT a", 0, "host", "", "", ""},
      {"values keep accented letters", "TYPE=ODBC\nUSER=J\xF6rg\nSELECT a", 0, "", "J\xF6rg", "", ""},
      {"lengths: values 254, user 32, password 31, database 30",
       "TYPE=ODBC\nSERVER=" + pad + "\nUSER=" + pad + "\nPASSWORD=" + pad + "\nDATABASE=" + pad +
           "\nSELECT a",
       0, nullptr, nullptr, nullptr, nullptr},
      {"a line that ends after the key has an empty value", "TYPE=ODBC\nUSER=\nPWD=pw\nSELECT a",
       0, "", "", "pw", ""},
      {"other keys are ignored", "TYPE=ODBC\nCOMMENT=whatever\nABCDEFGHIJKLMNOPQRSTUVWXYZ=1\nSELECT a",
       0, "", "", "", ""},
      {"no SELECT", "TYPE=ODBC\nSERVER=host\n", QRY_NO_SELECT, nullptr, nullptr, nullptr, nullptr},
      {"no TYPE", "SERVER=host\nSELECT a", QRY_TYPE_MISSING, nullptr, nullptr, nullptr, nullptr},
      {"a TYPE that names no type fails at once", "TYPE=Nothing\nTYPE=ODBC\nSELECT a", QRY_NO_TYPE,
       nullptr, nullptr, nullptr, nullptr},
      {"SELECTED is not SELECT", "TYPE=ODBC\nSELECTED=1\n", QRY_NO_SELECT, nullptr, nullptr, nullptr,
       nullptr},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    QryHeader h;
    uint32_t at = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    // An ASSERT here leaves the whole test, not just this row, because a header that failed to
    // parse has nothing worth comparing. The trace name above tells which row it was.
    ASSERT_EQ(QryParseHeaderBytes(bytes, c.text.size(), Lookup, &h, &at), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(h.type, 5);
    // The offset handed back points at the first letter of SELECT, so a caller can take the
    // statement from there to the end of the text.
    EXPECT_EQ(c.text.substr(at, 6), "SELECT");
    if (!c.server) {
      EXPECT_EQ(std::strlen(h.server), 254u);
      EXPECT_EQ(std::strlen(h.user), 32u);
      EXPECT_EQ(std::strlen(h.password), 31u);
      EXPECT_EQ(std::strlen(h.database), 30u);
      continue;
    }
    EXPECT_STREQ(h.server, c.server);
    EXPECT_STREQ(h.user, c.user);
    EXPECT_STREQ(h.password, c.password);
    EXPECT_STREQ(h.database, c.database);
  }
}

// Follows the steps from header to statement: parse, then put the net type into the server name,
// then flatten the text that starts at the offset found.
TEST(QryHeaderTest, NetTypeAndTheStatementOnOneLine) {
  const std::string text = "TYPE=ODBC\nNETTYPE=Tcp\nSERVER=host\nSELECT name,\r\n\tsent\nFROM po";
  QryHeader h;
  uint32_t at = 0;
  ASSERT_EQ(QryParseHeaderBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Lookup,
                                &h, &at),
            0);
  // Parsing leaves the net type apart from the server. This call joins them: the first letter of
  // "Tcp" and a colon go before "host", giving "T:host".
  QryApplyNetType(&h);
  EXPECT_STREQ(h.server, "T:host");
  // One byte more than the statement for its terminator. Each line end or tab byte becomes one
  // blank, so the 27 bytes from SELECT onward stay 27 and need 28.
  std::vector<char> statement(text.size() - at + 1);
  QryStatementText(reinterpret_cast<const uint8_t*>(text.data()) + at, text.size() - at,
                   statement.data());
  // CR, LF and tab after the comma give three blanks, as runs are not merged; the single LF before
  // FROM gives one.
  EXPECT_STREQ(statement.data(), "SELECT name,   sent FROM po");
}

// ----- the type over the test driver -----

class QueryTypeTest : public ::testing::Test {
 protected:
  // Gives each test a directory of its own that holds the driver, the log and the snapshots. The
  // paths and variables are set before DbLayerInit, and the type lookups that follow it prove that
  // the copied driver was found.
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dblayer-query-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own buffer,
    // and the result is read back from tmpl afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // QUERY_DRIVER_PATH is a string literal that is joined to its neighbours at compile time. The
    // single quotes keep a path with blanks in one piece for the shell.
    ASSERT_EQ(std::system(("cp '" QUERY_DRIVER_PATH "' '" + dir_ + "/dbqtest.dll'").c_str()), 0);
    WinSetProgramPath((dir_ + "/talwiew").c_str());
    setenv("BRISLE_WINDIR", dir_.c_str(), 1);
    // The old value is copied before the setenv below, because that call may change or free the
    // text that base points to.
    if (base) savedTmp_ = base;
    setenv("TMPDIR", dir_.c_str(), 1);  // the snapshots of this test, not of those beside it
    log_ = dir_ + "/calls.log";
    setenv("DBQTEST_LOG", log_.c_str(), 1);
    DbToolRegisterProgram();
    ASSERT_EQ(DbLayerInit(nullptr, nullptr, nullptr), 0);
    fake_ = QryFindType("Fake SQL");
    query_ = QryFindType("Query");
    ASSERT_GE(fake_, 0);
    // The stored-query type has the fixed number 3, while the driver's number just has to exist.
    ASSERT_EQ(query_, 3);
  }
  // The prompt is global to the process and would outlast this test, so it is cleared first. The
  // layer is shut down before its directory is deleted.
  void TearDown() override {
    SetServerLoginPrompt(nullptr);
    DbLayerExit();
    WinSetProgramPath("");
    unsetenv("DBQTEST_LOG");
    unsetenv("BRISLE_WINDIR");
    // An empty savedTmp_ means there was no value to put back, so the variable is removed rather
    // than left pointing at the deleted directory.
    if (savedTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmp_.c_str(), 1);
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // Binary mode keeps CR LF as the test wrote it. The temporary stream is closed at the end of
    // this statement, so the file is complete before anyone opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Returns what the driver logged since the last call and deletes the log, so each expectation
  // covers just the steps before it. With no log file the result is an empty string, which tests
  // use to show that the driver was not called.
  std::string Calls() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    // The driver opens its log anew for each line, so the file comes back with the next logged
    // call.
    std::remove(log_.c_str());
    return s.str();
  }
  int16_t Open(const std::string& path, TableHandle** h, OpenTableInfo* info) {
    *info = OpenTableInfo{};
    // The info block was reset above, because callers reuse one for several opens and the flags of
    // the last result would otherwise be passed in as a request.
    return DbOpenTable(static_cast<uint16_t>(query_), 0, path.c_str(), h, info);
  }
  // Logs in without a .QRY file, for tests that run selects directly. The login's own log line is
  // thrown away, so that those tests start with an empty log.
  uint32_t Connection() {
    uint32_t c = 0;
    EXPECT_EQ(QryLogin(&c, static_cast<uint16_t>(fake_), "host", "ann", true, "pw", true), 0);
    Calls();
    return c;
  }
  // A table to stand as the source of local copies (any open table does here).
  TableHandle* MakeSource() {
    // One numeric field is enough, as the copies take their columns from the select. The caller
    // owns the single use this creates and gets null if the creation failed.
    std::vector<FieldDesc> fields = {Field("ID", DB_FT_NUMBER, 5)};
    TableHandle* source = nullptr;
    OpenTableInfo created{};
    EXPECT_EQ(DbCreateTable(1, 0, (dir_ + "/SOURCE.DBF").c_str(), 1, fields.data(), &source, &created), 0);
    return source;
  }
  // One more use of the source, which a copy's last close ends.
  void UseSource() {
    // The handle is dropped on purpose: opening an open table again raises its use count and
    // yields the same handle, so the caller's pointer stays the one to use.
    TableHandle* again = nullptr;
    OpenTableInfo reopened{};
    EXPECT_EQ(DbOpenTable(1, 0, (dir_ + "/SOURCE.DBF").c_str(), &again, &reopened), 0);
  }
  std::string dir_, log_, savedTmp_;
  int16_t fake_ = -1, query_ = -1;
};

// Runs the whole path once: file, login, database, select, snapshot, reading, refusal to write,
// close, and a second open with the login remembered.
TEST_F(QueryTypeTest, AQryFileOpensAsAReadOnlySnapshot) {
  // The type is in lower case although the driver registers "Fake SQL", so the lookup must ignore
  // case.
  const std::string path = Write("sales.qry",
                                 "TYPE=fake sql\nNETTYPE=T\nSERVER=host\nUSER=ann\nPWD=pw1\n"
                                 "DATABASE=sales\nSELECT rows=4\r\n  FROM x\n");
  TableHandle* h = nullptr;
  OpenTableInfo info;
  ASSERT_EQ(Open(path, &h, &info), 0);
  // The close is already in the log when the open returns: without a source table the snapshot
  // takes all its rows at once. The four blanks before FROM are CR, LF and the two that were
  // there; the last LF leaves one at the end.
  EXPECT_EQ(Calls(),
            "DBLogin server=T:host user=ann password=3 characters\n"
            "OpenCategory 42 sales\n"
            "OpenSelect 42 [SELECT rows=4    FROM x ]\n"
            "CloseSelect after 4 rows\n");
  EXPECT_EQ(info.flags, DB_OPEN_READONLY);
  EXPECT_EQ(info.typeId, 10u);

  // Numbers are stored as 8-byte doubles; the record ids go to a last field RecId.
  ASSERT_EQ(h->fieldCount, 6);
  EXPECT_EQ(h->fields[0].type, DB_FT_NUMBER);
  EXPECT_EQ(h->fields[0].binaryFlag, -1);
  EXPECT_EQ(h->fields[1].type, DB_FT_TEXT);
  EXPECT_EQ(h->fields[1].width, 20);
  EXPECT_EQ(h->fields[3].type, DB_FT_MEMO);
  EXPECT_EQ(h->fields[4].type, DB_FT_DATE);
  EXPECT_STREQ(h->fields[5].name, "RecId");
  EXPECT_EQ(h->fields[5].type, DB_FT_RECID);
  EXPECT_EQ(h->fields[5].width, 4);
  // The driver marks each field with 0x5A00 plus its offset in the driver's record. NAME lies at
  // 13, after 4 bytes of record id and 9 of the number, hence 0x5A0D.
  EXPECT_EQ(h->fields[1].privateWord, 0x5A0Du);  // the select's value, taken over
  uint16_t count = 0;
  FieldDesc* fields = nullptr;
  // RecId is in the handle but left out of the list given to callers, so 5 is reported where
  // fieldCount says 6.
  ASSERT_EQ(DbFieldList(h, &count, &fields), 0);
  EXPECT_EQ(count, 5);

  const auto rows = ReadRows(h);
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const uint8_t* r = rows[static_cast<size_t>(i)].data();
    EXPECT_EQ(DbValueNumber(r, h->fields[0]), i + 1);
    EXPECT_EQ(std::string(DbValueText(r, h->fields[1])), "name-" + std::to_string(i + 1));
    EXPECT_EQ(DbValueDword(r, h->fields[4]), 738001u + static_cast<uint32_t>(i));
    uint32_t id = 0;
    std::memcpy(&id, DbValuePtr(r, h->fields[5]), 4);
    EXPECT_EQ(id, 1001u + static_cast<uint32_t>(i));
    EXPECT_FALSE(DbValueIsNull(r, h->fields[5]));
    // The index starts at 0 but the driver's rows at 1, so an even index is an odd row, and those
    // have a null memo.
    const bool odd = i % 2 == 0;
    ASSERT_EQ(DbValueIsNull(r, h->fields[3]), odd);
    if (odd) continue;
    char text[32] = {};
    // On entry size tells how much room the buffer has; length receives the bytes delivered.
    uint32_t size = sizeof text, length = 0;
    uint8_t ref[5];
    // The reference is the whole 5-byte memo value, starting at its null byte, copied out because
    // the read takes it by a writable pointer.
    std::memcpy(ref, r + h->fields[3].valueOffset, 5);
    ASSERT_EQ(DbReadMemo(h, DbValueRecno(r), 3, ref, &size, text, &length, 0, 0), 0);
    EXPECT_STREQ(text, ("note " + std::to_string(i + 1)).c_str());
  }
  std::vector<uint8_t> row = rows[0];
  EXPECT_EQ(DbInsertRecord(h, row.data()), DB_READONLY);
  const std::string file = std::string(h->path);
  EXPECT_EQ(DbCloseTable(h), 0);

  // A second open finds the login remembered.
  ASSERT_EQ(Open(path, &h, &info), 0);
  // The log was emptied after the first open, so it now holds the calls of the second one alone.
  EXPECT_EQ(Calls().find("DBLogin"), std::string::npos);
  EXPECT_EQ(DbCloseTable(h), 0);

  EXPECT_EQ(Open(dir_ + "/missing.qry", &h, &info), DB_NOT_FOUND);
}

// Each refusal must also leave no later call in the log: a select after a failed login would show
// up there.
TEST_F(QueryTypeTest, TheLoginFailsClosedAndAsksWhenThePasswordIsLeftOut) {
  TableHandle* h = nullptr;
  OpenTableInfo info;
  // A driver that reports success without a connection has not logged in.
  EXPECT_EQ(Open(Write("a.qry", "TYPE=Fake SQL\nSERVER=zero\nUSER=u\nPWD=p\nSELECT rows=1"), &h, &info),
            DB_CANCELLED);
  // No OpenSelect follows, so the zero connection was caught before the statement was sent.
  EXPECT_EQ(Calls(), "DBLogin server=zero user=u password=1 characters\n");
  // The driver's failure is the result.
  EXPECT_EQ(Open(Write("b.qry", "TYPE=Fake SQL\nSERVER=refuse\nUSER=u\nPWD=p\nSELECT rows=1"), &h, &info),
            DB_OPEN);
  Calls();

  // Without a password the prompt asks, with the user filled in; without a prompt, or on
  // Cancel, nobody logs in.
  const std::string asking = Write("c.qry", "TYPE=Fake SQL\nSERVER=host2\nUSER=bob\nSELECT rows=1");
  EXPECT_EQ(Open(asking, &h, &info), DB_CANCELLED);
  EXPECT_EQ(Calls(), "");
  // The prompt is a lambda without captures. Static variables can be reached from it all the same,
  // and carry what it was asked and what it should answer.
  static std::string asked;
  static int answer;
  SetServerLoginPrompt([](const char* server, char* user, char* password) {
    asked = std::string(server) + "/" + user;
    // The prompt writes its answers over the buffers it was given, and the user name from the file
    // is replaced as well.
    std::strcpy(user, "carol");
    std::strcpy(password, "secret");
    return answer;
  });
  // The names are filled in even for this answer, so the empty log below shows that the return
  // value decides, not the text in the buffers.
  answer = 0;
  EXPECT_EQ(Open(asking, &h, &info), DB_CANCELLED);
  EXPECT_EQ(asked, "host2/bob");
  EXPECT_EQ(Calls(), "");
  answer = 1;
  ASSERT_EQ(Open(asking, &h, &info), 0);
  // The first 50 characters cover the login line up to "charact"; the select's own lines follow it
  // and don't matter here. "secret" gives the 6.
  EXPECT_EQ(Calls().substr(0, 50), "DBLogin server=host2 user=carol password=6 charact");
  DbCloseTable(h);
}

// The program's login dialog: the server without a password written into it, the user
// filled in, the password masked.
TEST_F(QueryTypeTest, TheLoginDialogAsksForTheLeftOutPassword) {
  WinHarness harness;
  // Installs the dialog as the login prompt; TearDown takes it out again.
  DbUseLoginDialog();
  std::string server, user;
  long style = 0;
  HWND focus = nullptr, passwordBox = nullptr;
  // The handler runs while the dialog is up, inside the Open below. It therefore stores what it
  // sees in the outer variables, which are compared once Open has returned.
  harness.OnModal([&](HWND dlg, const std::string& kind) {
    ASSERT_EQ(kind, "dialog");
    server = WinHarness::ItemText(dlg, 102);
    user = WinHarness::ItemText(dlg, 101);
    passwordBox = GetDlgItem(dlg, 103);
    style = static_cast<long>(GetWindowLong(passwordBox, GWL_STYLE));
    focus = GetFocus();
    RECT r{};
    GetWindowRect(dlg, &r);
    GdiWriteScreenPng("query-login-dialog.png", &r);
    // The keys come last, because Return accepts the dialog and its controls can't be queried
    // after that.
    harness.Type("hunter2");
    harness.Key(VK_RETURN);
  });
  TableHandle* h = nullptr;
  OpenTableInfo info;
  // The PWD inside the server value is part of that value and not a key line of its own, so the
  // password counts as left out and the dialog appears.
  ASSERT_EQ(Open(Write("d.qry", "TYPE=Fake SQL\nSERVER=Driver=X;PWD=old;Port=7\nUSER=bob\nSELECT rows=1"),
                 &h, &info),
            0);
  // The mask is for display alone: the log below shows that the driver still receives the server
  // text with PWD=old.
  EXPECT_EQ(server, "Driver=X;PWD=***;Port=7");
  EXPECT_EQ(user, "bob");
  EXPECT_EQ(focus, passwordBox);
  EXPECT_TRUE(style & ES_PASSWORD);
  // 74 characters reach just past the login line to the "Open" of the next call, which shows that
  // the select followed. The 7 is the length of "hunter2".
  EXPECT_EQ(Calls().substr(0, 74),
            "DBLogin server=Driver=X;PWD=old;Port=7 user=bob password=7 characters\nOpen");
  DbCloseTable(h);

  // Another server is used here, as the login just made is remembered and would be taken without
  // asking.
  harness.OnModal([&](HWND, const std::string&) { harness.Key(VK_ESCAPE); });
  EXPECT_EQ(Open(Write("e.qry", "TYPE=Fake SQL\nSERVER=other\nSELECT rows=1"), &h, &info), DB_CANCELLED);
  EXPECT_EQ(Calls(), "");
}

// Calls QryRunSelect without a source table, so the rows are complete when it returns and the
// limits can be checked on the result.
TEST_F(QueryTypeTest, TheRowLimitAndTextNarrowing) {
  const uint32_t c = Connection();
  OpenTableInfo info{};
  TableHandle* h = nullptr;
  // Snapshot records of 300 bytes and a size limit of 10 (x 1000 bytes): 33 rows.
  ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(fake_), c, &h, "SELECT rows=50 width=134", &info,
                         nullptr, 10, 0, -1, 0, 0),
            0);
  // Per record: 4 bytes of record id, 9 for the number, twice 134 + 2 for the texts, and 5 each
  // for memo, date and RecId make 300. The limit of 10000 bytes then holds 33 whole records.
  EXPECT_EQ(h->valueRecordSize, 300);
  EXPECT_EQ(ReadRows(h).size(), 33u);
  // The select had 50 rows, but is closed as soon as the limit is reached.
  EXPECT_EQ(Calls(), "OpenSelect 42 [SELECT rows=50 width=134]\nCloseSelect after 33 rows\n");
  DbCloseTable(h);

  // With a text width, texts narrow to their longest value + 10, at least the width given
  // and 10; without one they keep their width.
  struct Case {
    int16_t textWidth;
    uint16_t name, city;
  };
  // The longest name is "name-4" with 6 characters, the longest city "c-4" with 3, so they need 16
  // and 13. A width of 5 changes neither, 14 lifts the city alone, and 25 lifts both. -1 means no
  // narrowing.
  for (const Case& k : {Case{-1, 30, 30}, Case{5, 16, 13}, Case{14, 16, 14}, Case{25, 25, 25}}) {
    SCOPED_TRACE(k.textWidth);
    ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(fake_), c, &h, "SELECT rows=4 width=30", &info,
                           nullptr, 0, 0, k.textWidth, 0, 0),
              0);
    EXPECT_EQ(h->fields[1].width, k.name);
    EXPECT_EQ(h->fields[2].width, k.city);
    const auto rows = ReadRows(h);
    ASSERT_EQ(rows.size(), 4u);
    // The last row is read back to show that narrowing the field left its text whole.
    EXPECT_STREQ(DbValueText(rows[3].data(), h->fields[1]), "name-4");
    EXPECT_STREQ(DbValueText(rows[3].data(), h->fields[2]), "c-4");
    DbCloseTable(h);
  }
}

// With a source table the select stays open after the first rows. The test checks the state kept
// for it, then ends the copy in three ways that must each close the select exactly once.
TEST_F(QueryTypeTest, ALocalCopyKeepsItsSourceAndTheSelectWhileRowsRemain) {
  const uint32_t c = Connection();
  // Any open table serves as the source here.
  TableHandle* source = nullptr;
  OpenTableInfo created{};
  // These fields match the driver's columns in order, so that the source's private words can be
  // compared with those of the copy.
  std::vector<FieldDesc> fields = {Field("ID", DB_FT_NUMBER, 5), Field("NAME", DB_FT_TEXT, 20),
                                   Field("CITY", DB_FT_TEXT, 20), Field("NOTE", DB_FT_MEMO),
                                   Field("DAY", DB_FT_DATE, 8)};
  const std::string sourcePath = dir_ + "/SOURCE.DBF";
  ASSERT_EQ(DbCreateTable(1, 0, sourcePath.c_str(), 5, fields.data(), &source, &created), 0);
  // A mark that differs from the driver's 0x5A0D, so the check in the loop can tell which of the
  // two tables the copy took it from.
  source->fields[1].privateWord = 77;

  // A partly filled copy ends its select at its last close, at QryCloseResult, or when
  // it is deleted (which needs a copy that is not read-only).
  enum class End { kClose, kCloseResult, kDelete };
  for (End how : {End::kClose, End::kCloseResult, End::kDelete}) {
    SCOPED_TRACE(static_cast<int>(how));
    const bool viaCloseResult = how == End::kCloseResult;
    // Deleting needs write access, so that case asks for none of the open flags; the other two
    // open read-only.
    OpenTableInfo info{how == End::kDelete ? 0u : DB_OPEN_READONLY, 0, {}};
    TableHandle* h = nullptr;
    // The limit of 1 allows 1000 bytes of first rows and 3 is the batch for later ones. 99 is a
    // value that is easy to recognise in copySetting, and the last 1 turns the background fill on.
    ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(fake_), c, &h, "SELECT rows=40", &info, source,
                           1, 3, -1, 99, 1),
              0);
    DbfTable* t = AsDbf(h);
    // Value records are 72 bytes here, so 13 of the 40 rows are taken at first.
    const size_t taken = 1000u / h->valueRecordSize;
    EXPECT_EQ(t->taken, taken);
    uint32_t counted = 0;
    EXPECT_EQ(DbRecordCount(h, &counted, 0), 0);
    EXPECT_EQ(counted, taken);  // the rows taken so far
    EXPECT_EQ(t->source, source);
    ASSERT_NE(t->sourceSelect, nullptr);
    EXPECT_EQ(Engine().fillList, t);
    // The period counts turns of the background fill; it is set because the last argument was not
    // 0.
    EXPECT_EQ(t->fillPeriod, 10);
    EXPECT_EQ(t->fillBatch, 3);
    EXPECT_EQ(t->copySetting, 99u);
    EXPECT_EQ(t->connection, c);
    EXPECT_NE(t->sourceBuffer, nullptr);
    EXPECT_EQ(t->readOnly, how == End::kDelete ? 0 : 1);
    EXPECT_EQ(h->fields[1].privateWord, 77u);  // the source's, not the select's
    // No CloseSelect yet, since rows remain to be fetched.
    EXPECT_EQ(Calls(), "OpenSelect 42 [SELECT rows=40]\n");
    if (viaCloseResult) {
      // The source stays open for its caller.
      EXPECT_EQ(QryCloseResult(h), 0);
      EXPECT_EQ(DbfFindOpenTable(sourcePath.c_str()), AsDbf(source));
    } else if (how == End::kDelete) {
      // Deleting the copy ends one use of the source. The extra open supplies that use, so the
      // test's own handle stays valid for the next round.
      TableHandle* again = nullptr;
      OpenTableInfo reopened{};
      ASSERT_EQ(DbOpenTable(1, 0, sourcePath.c_str(), &again, &reopened), 0);
      // The path is copied while the handle exists; it is needed again after the delete.
      const std::string path = h->path;
      const std::string file = path.substr(0, path.rfind('.')) + ".DBF";
      // The file has to be there first, or finding it gone afterwards would prove nothing.
      ASSERT_EQ(access(file.c_str(), F_OK), 0) << file;
      EXPECT_EQ(DbDeleteTable(h), 0);
      // One use was given up with the copy and the test's own remains.
      EXPECT_EQ(AsDbf(source)->useCount, 1);
      EXPECT_NE(access(file.c_str(), F_OK), 0);
    } else {
      // The snapshot's last close ends its select and its source (here one of two uses).
      TableHandle* again = nullptr;
      OpenTableInfo reopened{};
      ASSERT_EQ(DbOpenTable(1, 0, sourcePath.c_str(), &again, &reopened), 0);
      ASSERT_EQ(again, source);
      EXPECT_EQ(DbCloseTable(h), 0);
      EXPECT_EQ(AsDbf(source)->useCount, 1);
    }
    // Whichever way the copy ended, the driver sees the same single close after the 13 rows taken.
    EXPECT_EQ(Calls(), "CloseSelect after " + std::to_string(taken) + " rows\n");
    EXPECT_EQ(Engine().fillList, nullptr);
  }
  DbCloseTable(source);
}

// A local copy of 40 rows made with its first rows (those that 1000 bytes hold) and a
// fill batch of 3 takes the others from its select as the reads need them.
TEST_F(QueryTypeTest, ALocalCopyTakesItsOtherRowsAsTheReadsNeedThem) {
  // Each case makes a fresh copy, does one read and then checks the rows, the count taken and the
  // state of the select, so that it shows what this read alone fetched.
  const uint32_t c = Connection();
  TableHandle* source = MakeSource();
  ASSERT_NE(source, nullptr);

  using Read = std::function<int16_t(TableHandle*, uint16_t*, uint8_t*)>;
  // A read gets the count by pointer, on entry the rows wanted and on return the rows delivered,
  // and a buffer for the value records.
  struct Case {
    const char* name;
    Read read;
    // An empty list stands for all 40 rows in order.
    std::vector<int> ids;  // the ID values read
    uint32_t taken;        // rows taken afterwards (0: as many as the reads needed)
  };
  // 13 rows, the last of which is the point where the reads below run out of local data.
  const uint32_t first = 1000u / 72u;  // value records of 72 bytes
  // Moves by offset from record from and reads count records; the offset moved is checked.
  auto relative = [](uint32_t from, int32_t offset, uint16_t count, int32_t moved) -> Read {
    // The offset is copied to a local variable because the call replaces it with the distance
    // really moved. From record 38 by 10 it comes back as 2, as the rows end at 40, and finding
    // that end takes every row.
    return [=](TableHandle* h, uint16_t* n, uint8_t* v) {
      *n = count;
      int32_t o = offset;
      const int16_t rc = DbRelativeRead(h, 0, nullptr, &from, &o, n, v);
      EXPECT_EQ(o, moved);
      return rc;
    };
  };
  const Case cases[] = {
      {"ReadFirst to the end", [](TableHandle* h, uint16_t* n, uint8_t* v) { return DbReadFirst(h, 0, n, v); },
       {}, 40},
      {"ReadNext after the rows taken takes one batch",
       [&](TableHandle* h, uint16_t* n, uint8_t* v) {
         *n = 1;
         // Asks for the record after number 13, the first one not yet here. A single batch of 3
         // brings the total to 16.
         return DbReadNext(h, 0, nullptr, first, n, v);
       },
       {static_cast<int>(first) + 1}, first + 3},
      {"ReadLast takes every row first",
       [](TableHandle* h, uint16_t* n, uint8_t* v) {
         *n = 2;
         // The rows come back from the end, 40 before 39, and the end isn't known until the select
         // has run out.
         return DbReadLast(h, 0, n, v);
       },
       {40, 39}, 40},
      {"RelativeRead past the rows taken", relative(2, 30, 2, 30), {32, 33}, 0},
      {"RelativeRead beyond the last row", relative(38, 10, 1, 2), {40}, 40},
      {"ReadRecord beyond the rows taken",
       [](TableHandle* h, uint16_t* n, uint8_t* v) {
         *n = 1;
         const uint32_t recno = 25;
         return DbReadRecord(h, n, &recno, v, 0);
       },
       {25}, 0},
      {"Index takes every row first",
       [](TableHandle* h, uint16_t* n, uint8_t* v) {
         // An index over the 13 first rows would be incomplete, so all rows have to be taken
         // before it is built. Row 9 is among the first 13, so it is the expected count of 40 that
         // proves this.
         ExprSet* key = IndexKey(h, {"NAME"});
         uint16_t tag = 0;
         EXPECT_EQ(DbIndex(h, 0, key, 1, 0, &tag), 0);
         EXPRDELS(key);
         // "name-9" sorts last.
         *n = 1;
         return DbReadLast(h, tag, n, v);
       },
       {9}, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Closing each copy at the end of the round uses up one use of the source. Without this the
    // source would be closed after the first case.
    UseSource();
    OpenTableInfo info{DB_OPEN_READONLY, 0, {}};
    TableHandle* h = nullptr;
    // The last argument is 0, so there is no background fill and rows arrive through reads alone.
    ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(fake_), c, &h, "SELECT rows=40", &info, source,
                           1, 3, -1, 0, 0),
              0);
    ASSERT_EQ(h->valueRecordSize, 72);
    DbfTable* t = AsDbf(h);
    ASSERT_EQ(t->taken, first);
    // Room for 200 records, well over the 40 that exist, so ReadFirst can deliver everything in
    // one call.
    std::vector<uint8_t> values(size_t{h->valueRecordSize} * 200);
    // ReadFirst takes this count as it is; the other cases put their own in its place.
    uint16_t n = 200;
    ASSERT_EQ(k.read(h, &n, values.data()), 0);
    std::vector<int> ids;
    for (uint16_t i = 0; i < n; ++i) {
      const uint8_t* r = values.data() + size_t{i} * h->valueRecordSize;
      // The ID equals the driver's row number, so the expected text, record id and memo of any row
      // can be worked out from it, whatever order the rows came in.
      const int id = static_cast<int>(DbValueNumber(r, h->fields[0]));
      ids.push_back(id);
      // Each row is whole: its text, its record id and, in even rows, its memo value.
      EXPECT_STREQ(DbValueText(r, h->fields[1]), ("name-" + std::to_string(id)).c_str());
      uint32_t recId = 0;
      std::memcpy(&recId, DbValuePtr(r, h->fields[5]), 4);
      EXPECT_EQ(recId, 1000u + static_cast<uint32_t>(id));
      ASSERT_EQ(DbValueIsNull(r, h->fields[3]), id % 2 == 1);
      if (id % 2 == 1) continue;
      char text[32] = {};
      uint32_t size = sizeof text, length = 0;
      uint8_t ref[5];
      std::memcpy(ref, r + h->fields[3].valueOffset, 5);
      ASSERT_EQ(DbReadMemo(h, DbValueRecno(r), 3, ref, &size, text, &length, 0, 0), 0);
      EXPECT_STREQ(text, ("note " + std::to_string(id)).c_str());
    }
    if (k.ids.empty()) {
      ASSERT_EQ(ids.size(), 40u);
      for (int i = 0; i < 40; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], i + 1);
    } else {
      EXPECT_EQ(ids, k.ids);
    }
    if (k.taken) {
      EXPECT_EQ(t->taken, k.taken);
    }
    uint32_t counted = 0;
    EXPECT_EQ(DbRecordCount(h, &counted, 0), 0);
    // The record count is that of the rows taken, not of the 40 the select would give.
    EXPECT_EQ(counted, t->taken);
    EXPECT_EQ(t->readOnly, 1);  // still read-only for its readers
    // As large as the value record, which was checked to be 72 bytes. The insert must be refused
    // although the copy has been adding rows itself.
    uint8_t row[72] = {};
    EXPECT_EQ(DbInsertRecord(h, row), DB_READONLY);
    // A select that ran out was closed then, once, and the copy left the fill list.
    const std::string calls = Calls();
    // Reaching 40 is not enough by itself: the select must also be dropped and logged as closed.
    if (t->taken == 40) {
      EXPECT_EQ(t->sourceSelect, nullptr);
      EXPECT_EQ(Engine().fillList, nullptr);
      EXPECT_NE(calls.find("CloseSelect after 40 rows"), std::string::npos);
    } else {
      EXPECT_EQ(Engine().fillList, t);
    }
    EXPECT_EQ(DbCloseTable(h), 0);
    EXPECT_EQ(Engine().fillList, nullptr);
    // A partly filled copy ends its select at its close.
    EXPECT_EQ(Calls(), counted == 40 ? "" : "CloseSelect after " + std::to_string(counted) + " rows\n");
  }
  DbCloseTable(source);
}

// The background fill: every tenth turn of a copy with a fill period takes a batch; a
// copy without one waits for its reads; the current table stays current.
TEST_F(QueryTypeTest, TheBackgroundFillTakesABatchEveryTenthTurn) {
  const uint32_t c = Connection();
  TableHandle* source = MakeSource();
  ASSERT_NE(source, nullptr);
  // Two copies will share the source and each ends one use at its close, so two are added to the
  // test's own.
  UseSource();
  UseSource();
  TableHandle* filling = nullptr;
  TableHandle* waiting = nullptr;
  OpenTableInfo info{DB_OPEN_READONLY, 0, {}};
  // Fills in the background with a batch of 4.
  ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(fake_), c, &filling, "SELECT rows=20", &info, source,
                         1, 4, -1, 0, 1),
            0);
  // The same select and limits with the fill turned off, so any difference comes from that
  // setting.
  ASSERT_EQ(QryRunSelect(static_cast<uint16_t>(fake_), c, &waiting, "SELECT rows=20", &info, source,
                         1, 4, -1, 0, 0),
            0);
  DbfTable* f = AsDbf(filling);
  DbfTable* w = AsDbf(waiting);
  const uint32_t first = f->taken;
  ASSERT_EQ(first, 13u);
  // Taking rows has to work on the copy, so another table is made current first, to see that it is
  // put back.
  DbfSetCurrent(AsDbf(source));
  for (int turn = 1; turn <= 9; ++turn) ASSERT_EQ(DbfFillRoundRobin(), 0);
  EXPECT_EQ(f->taken, first);
  // The tenth turn takes 4 rows, from 13 to 17.
  EXPECT_EQ(DbfFillRoundRobin(), 0);
  EXPECT_EQ(f->taken, first + 4);
  EXPECT_EQ(Engine().current, AsDbf(source));
  // The last turn ran out of rows: the select was closed and the copy left the list.
  for (int turn = 1; turn <= 10; ++turn) ASSERT_EQ(DbfFillRoundRobin(), 0);
  EXPECT_EQ(f->taken, 20u);
  EXPECT_EQ(f->sourceSelect, nullptr);
  // The waiting copy stays listed, since its select is still open.
  EXPECT_EQ(Engine().fillList, w);
  EXPECT_EQ(w->taken, first);
  EXPECT_EQ(ReadRows(filling).size(), 20u);
  // Thirty turns would be three batches for a copy with a period; this one must not move.
  for (int turn = 1; turn <= 30; ++turn) ASSERT_EQ(DbfFillRoundRobin(), 0);
  EXPECT_EQ(w->taken, first);
  // Drops the lines logged so far, so that the close below stands alone.
  Calls();
  EXPECT_EQ(DbCloseTable(waiting), 0);
  EXPECT_EQ(Calls(), "CloseSelect after 13 rows\n");
  EXPECT_EQ(Engine().fillList, nullptr);
  // A turn with an empty list does nothing and succeeds.
  EXPECT_EQ(DbfFillRoundRobin(), 0);
  EXPECT_EQ(DbCloseTable(filling), 0);
  DbCloseTable(source);
}

// The copy is of the stored file itself: no login or select takes part.
TEST_F(QueryTypeTest, ACopyOfAQryFile) {
  const std::string text = "TYPE=Fake SQL\nSERVER=host\nSELECT rows=1\n";
  Write("orig.qry", text);
  // The target is named without an extension and .QRY is added to it.
  ASSERT_EQ(QryCopyFile((dir_ + "/orig.qry").c_str(), (dir_ + "/copy").c_str()), 0);
  std::ifstream in(dir_ + "/copy.QRY", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // Compared byte for byte, login lines included.
  EXPECT_EQ(s.str(), text);
  // A target that can't be created and a source that doesn't exist give different codes.
  EXPECT_EQ(QryCopyFile((dir_ + "/orig.qry").c_str(), (dir_ + "/no/such/dir/copy").c_str()), DB_CREATE);
  EXPECT_EQ(QryCopyFile((dir_ + "/none.qry").c_str(), (dir_ + "/x").c_str()), DB_NOT_FOUND);
}

}  // namespace

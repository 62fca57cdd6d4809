// Protected tables: protecting, re-keying and unprotecting by copy, the check at open with
// the full and the read-only password, damaged passwords, and what GetPassword tells.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/le.h"
#include "engine/password.h"
#include "engine/table.h"
#include "fixture.h"

namespace {

// The tests protect a small table through DbSetPassword, then close and reopen it with different
// typed passwords and compare the rows and the raw file bytes. The prompt is a plain function, so
// the tests steer it through globals: g_typed and g_answer are what it gives back, and g_asked
// counts its calls. SetUp resets the answer and the count, but a test that changes them must
// restore them itself. h_ is either an open table or null, and Reopen and TearDown rely on that.
std::string g_typed;
int g_answer = 1;
int g_asked = 0;
int Prompt(const char*, char* text) {
  ++g_asked;
  // Writes at most 16 characters and the NUL, however long g_typed is.
  std::snprintf(text, 17, "%s", g_typed.c_str());
  return g_answer;
}

class PasswordTableTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    SetTablePasswordPrompt(Prompt);
    g_answer = 1;
    g_asked = 0;
    // Created without a tag; one case relies on the table having no companion file.
    h_ = Create("P", 1, {Field("NAME", DB_FT_TEXT, 16), Field("NOTE", DB_FT_MEMO)});
    ASSERT_NE(h_, nullptr);
    for (const char* name : {"secret-alpha", "secret-beta", "secret-gamma"}) {
      std::vector<uint8_t> rec(h_->valueRecordSize);
      DbSetValueText(rec.data(), h_->fields[0], name);
      DbSetValueNull(rec.data(), h_->fields[1]);
      ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
      const std::string note = std::string("memo of ") + name;
      uint8_t ref[5] = {};
      // The insert puts the new record number into rec, so the memo can only be written after it.
      // The size counts the NUL, which Rows takes off again.
      ASSERT_EQ(DbWriteMemo(h_, DbValueRecno(rec.data()), 1, ref,
                            static_cast<uint32_t>(note.size() + 1), note.c_str()), 0);
    }
    const uint32_t two = 2;
    // Leaves records 1 and 3 live, with the deleted one still in the file, so that a copy can be
    // told from a change in place.
    ASSERT_EQ(DbDeleteRecord(h_, 1, &two), 0);
  }
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    SetTablePasswordPrompt(nullptr);
    LayerTest::TearDown();
  }
  // Kind 1 is the read-only password and 2 the full one. With a null text the length byte stays 0,
  // which asks for the password to be removed.
  int16_t Set(uint16_t kind, const char* text) {
    uint8_t pw[17] = {};
    if (text) EncodePassword(text, pw);
    return DbSetPassword(h_, kind, reinterpret_cast<const char*>(pw), 0, 0);
  }
  // Opens P answering the prompt with typed; the open's result and flags.
  int16_t Reopen(const char* typed, uint32_t* flags = nullptr) {
    // Closed first, so that the open reads the password and the key from the files again. After a
    // failed open h_ is null, and a test must reopen the table before it calls Rows.
    if (h_) DbCloseTable(h_);
    h_ = nullptr;
    g_typed = typed;
    OpenTableInfo info{};
    const int16_t rc = DbOpenTable(1, 0, Path("P").c_str(), &h_, &info);
    if (flags) *flags = info.flags;
    if (rc != 0) h_ = nullptr;
    return rc;
  }
  // Name and memo text of every live record.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    std::vector<uint8_t> rec(h_->valueRecordSize);
    uint16_t count = 1;
    int16_t rc = DbReadFirst(h_, 0, &count, rec.data());
    while (rc == 0 && count == 1) {
      char buf[200];
      // Set anew for each record, as the memo read is given the addresses of both. A record
      // without a memo leaves got at 0 and adds nothing after the bar.
      uint32_t size = sizeof buf, got = 0;
      EXPECT_EQ(DbReadMemo(h_, DbValueRecno(rec.data()), 1, rec.data() + h_->fields[1].valueOffset,
                           &size, buf, &got, 0, 0), 0);
      out.push_back(std::string(DbValueText(rec.data(), h_->fields[0])) + "|" +
                    (got ? std::string(buf, got - 1) : ""));
      rc = DbReadNext(h_, 0, nullptr, DbValueRecno(rec.data()), &count, rec.data());
    }
    return out;
  }
  bool FileHolds(const std::string& name, const std::string& text) {
    const std::vector<uint8_t> b = Bytes(Path(name));
    return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
  }
  TableHandle* h_ = nullptr;
  const std::vector<std::string> rows_ = {"secret-alpha|memo of secret-alpha",
                                          "secret-gamma|memo of secret-gamma"};
};

TEST_F(PasswordTableTest, ProtectingScramblesRecordsAndMemosAndOpensOnlyWithThePassword) {
  ASSERT_EQ(Set(2, "Key1"), 0);
  EXPECT_EQ(Rows(), rows_);  // the open handle goes on with the new files
  const std::vector<uint8_t> dbf = Bytes(Path("P.dbf"));
  EXPECT_EQ(dbf[15], 'L');
  // 178 bytes, against 97 for the plain table: the password block adds 81.
  EXPECT_EQ(LeGet16(&dbf[8]), 32 * 2 + 114);
  EXPECT_EQ(LeGet32(&dbf[4]), 2u);  // the copy left the deleted record out
  EXPECT_FALSE(FileHolds("P.dbf", "secret"));
  EXPECT_FALSE(FileHolds("P.dbt", "memo of"));

  // The table has no companion file: it is still never opened without its key.
  struct Case {
    const char* typed;
    int answer;
    int16_t rc;
  } cases[] = {{"KEY1", 1, 0}, {"key1", 1, 0}, {"key2", 1, DB_READONLY}, {"", 1, DB_READONLY},
               {"key1", 0, DB_CANCELLED}, {"key1", -1, DB_NO_MEMORY}};
  for (const Case& c : cases) {
    g_answer = c.answer;
    g_asked = 0;
    EXPECT_EQ(Reopen(c.typed), c.rc) << c.typed;
    // A wrong password is not asked for a second time; the open fails at once.
    EXPECT_EQ(g_asked, 1);
    if (c.rc == 0) {
      EXPECT_EQ(Rows(), rows_);
    }
  }
  g_answer = 1;
  SetTablePasswordPrompt(nullptr);
  EXPECT_EQ(Reopen("key1"), DB_NO_MEMORY);
  SetTablePasswordPrompt(Prompt);

  // Appends and compaction keep working under the key.
  ASSERT_EQ(Reopen("key1"), 0);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "secret-delta");
  DbSetValueNull(rec.data(), h_->fields[1]);
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  // The protecting copy numbered the records anew: alpha is 1, gamma 2 (it was 3) and the appended
  // delta 3. Deleting record 1 therefore leaves gamma and delta.
  const uint32_t first = 1;
  ASSERT_EQ(DbDeleteRecord(h_, 1, &first), 0);
  ASSERT_EQ(DbCompactTable(h_), 0);
  ASSERT_EQ(Reopen("key1"), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{rows_[1], "secret-delta|"}));
  EXPECT_FALSE(FileHolds("P.dbf", "secret"));
}

TEST_F(PasswordTableTest, ReKeyingAndUnprotectingRewriteTheTable) {
  ASSERT_EQ(Set(2, "first"), 0);
  const std::vector<uint8_t> before = Bytes(Path("P.dbf"));
  ASSERT_EQ(Set(2, "FIRST"), 0);  // the same password: nothing is rewritten
  EXPECT_EQ(Bytes(Path("P.dbf")), before);
  ASSERT_EQ(Set(2, "second"), 0);
  EXPECT_EQ(Reopen("first"), DB_READONLY);
  ASSERT_EQ(Reopen("second"), 0);
  EXPECT_EQ(Rows(), rows_);

  ASSERT_EQ(Set(2, nullptr), 0);  // no password: unprotected again
  const std::vector<uint8_t> plain = Bytes(Path("P.dbf"));
  EXPECT_EQ(plain[15], 0);
  EXPECT_EQ(LeGet16(&plain[8]), 32 * 2 + 33);
  EXPECT_TRUE(FileHolds("P.dbf", "secret-alpha"));
  EXPECT_TRUE(FileHolds("P.dbt", "memo of secret-gamma"));
  // The earlier opens were counted too; from 0, the check shows that an unprotected table is
  // opened without asking.
  g_asked = 0;
  ASSERT_EQ(Reopen("anything"), 0);
  EXPECT_EQ(g_asked, 0);
  EXPECT_EQ(Rows(), rows_);
}

TEST_F(PasswordTableTest, TheReadOnlyPasswordOpensForReadingOnly) {
  EXPECT_EQ(Set(1, "reader"), DB_BAD_ARG);  // needs a full password first
  ASSERT_EQ(Set(2, "writer"), 0);
  ASSERT_EQ(Set(1, "reader"), 0);
  uint32_t flags = 0;
  ASSERT_EQ(Reopen("Reader", &flags), 0);
  EXPECT_TRUE(flags & DB_OPEN_READONLY);
  EXPECT_EQ(Rows(), rows_);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "x");
  // The open itself succeeded; here DB_READONLY refuses the write, while from DbOpenTable it means
  // a wrong password.
  EXPECT_EQ(DbInsertRecord(h_, rec.data()), DB_READONLY);
  EXPECT_EQ(Set(2, "other"), DB_READONLY);

  // GetPassword tells whether there is a password, never what it is.
  uint8_t got[17];
  ASSERT_EQ(DbGetPassword(h_, 2, got), 0);
  EXPECT_EQ(got[0], 6);
  EXPECT_EQ(std::count(got + 1, got + 17, 0), 16);
  EXPECT_EQ(DbGetPassword(h_, 3, got), DB_BAD_ARG);
}

TEST_F(PasswordTableTest, ADamagedFullPasswordLeavesAProtectedTableClosed) {
  ASSERT_EQ(Set(2, "writer"), 0);
  ASSERT_EQ(Set(1, "reader"), 0);
  DbCloseTable(h_);
  h_ = nullptr;
  std::vector<uint8_t> dbf = Bytes(Path("P.dbf"));
  // The block starts at 97, so the two changes fall on bytes 129 and 163, both inside the 178-byte
  // header.
  const size_t block = 32 * 2 + 33;
  // A changed read-only password only loses that password.
  dbf[block + 29 + 3] ^= 0x20;
  // Opened for update, so the file keeps its contents and is overwritten in place. It stays open
  // for the second change.
  FILE* f = std::fopen(Path("P.dbf").c_str(), "r+b");
  std::fwrite(dbf.data(), 1, dbf.size(), f);
  // The bytes must leave the stream's buffer before Reopen reads the file.
  std::fflush(f);
  EXPECT_EQ(Reopen("reader"), DB_READONLY);
  ASSERT_EQ(Reopen("writer"), 0);
  DbCloseTable(h_);
  h_ = nullptr;
  // A changed full password leaves no key: the table does not open.
  dbf[block + 64 + 2] ^= 0x20;
  std::rewind(f);
  std::fwrite(dbf.data(), 1, dbf.size(), f);
  std::fclose(f);
  // Byte 15 still marks the table as protected, so the lost password gives a header error and not
  // an open without a key.
  EXPECT_EQ(Reopen("writer"), DB_HEADER_FLAG);
}

}  // namespace

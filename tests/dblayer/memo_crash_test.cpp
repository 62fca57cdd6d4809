// A process killed at any file change of a memo rewrite or of the delete of a record with
// a memo leaves the table readable: the record points at its complete old or new value,
// and no free run of a dBASE IV memo file covers a block of a value still in use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/dos.h"
#include "fixture.h"

namespace {

const std::string kOld(700, 'o');   // record 1's value before: two blocks
const std::string kNext(300, 'n');  // record 2's value, right after it

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

struct Scenario {
  const char* name;
  uint16_t level;
  std::string newText;  // empty: the value is removed
  bool deleteRecord;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class MemoCrashTest : public LayerTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  std::string MemoName() const { return GetParam().level == 2 ? "t.fpt" : "t.dbt"; }

  void WriteMemo(TableHandle* h, uint32_t recno, const std::string& text) {
    uint8_t ref[5];
    ASSERT_EQ(DbWriteMemo(h, recno, 0, ref, text.empty() ? 0 : static_cast<uint32_t>(text.size() + 1),
                          text.c_str()), 0);
  }
  // The text of record recno, or "<deleted>".
  std::string ReadMemo(TableHandle* h, uint32_t recno) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    uint16_t count = 1;
    if (DbReadRecord(h, &count, &recno, rec.data(), 0) != 0) return "<deleted>";
    std::vector<char> buf(4096);
    uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
    uint8_t ref[5];
    std::memcpy(ref, DbValuePtr(rec.data(), h->fields[0]) - 1, 5);
    EXPECT_EQ(DbReadMemo(h, recno, 0, ref, &size, buf.data(), &got, 0, 0), 0);
    return got ? std::string(buf.data(), got - 1) : std::string();
  }
  void Restore(const std::vector<uint8_t>& dbf, const std::vector<uint8_t>& memo) {
    for (auto [name, bytes] : {std::pair{std::string("t.dbf"), &dbf}, std::pair{MemoName(), &memo}}) {
      FILE* f = std::fopen(Path(name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes->data(), 1, bytes->size(), f);
      std::fclose(f);
    }
  }
  // dBASE IV: the blocks of the free chain and of the values the records point at must
  // not meet.
  void CheckChain(TableHandle* h) {
    const auto memo = Bytes(Path("t.dbt"));
    std::set<uint32_t> live;
    std::vector<uint8_t> rec(h->valueRecordSize);
    for (uint32_t r = 1; r <= 2; ++r) {
      uint16_t count = 1;
      if (DbReadRecord(h, &count, &r, rec.data(), 0) != 0 || DbValueIsNull(rec.data(), h->fields[0]))
        continue;
      const uint32_t block = DbValueDword(rec.data(), h->fields[0]);
      const uint32_t blocks = (Le32(memo, block * 512 + 4) + 511) / 512;
      for (uint32_t b = block; b < block + blocks; ++b) live.insert(b);
    }
    const uint32_t end = static_cast<uint32_t>((memo.size() + 511) / 512);
    uint32_t e = Le32(memo, 0);
    for (int steps = 0; e < end && steps < 100; ++steps) {
      const uint32_t run = Le32(memo, e * 512 + 4);
      for (uint32_t b = e; b < e + run; ++b) EXPECT_EQ(live.count(b), 0u) << "block " << b;
      e = Le32(memo, e * 512);
    }
  }
};

TEST_P(MemoCrashTest, EveryCutLeavesOldOrNew) {
  const Scenario& s = GetParam();
  TableHandle* h = Create("t", s.level, {Field("Note", DB_FT_MEMO)});
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> rec(h->valueRecordSize);
  DbSetValueNull(rec.data(), h->fields[0]);
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  WriteMemo(h, 1, kOld);
  WriteMemo(h, 2, kNext);
  ASSERT_EQ(DbCloseTable(h), 0);
  const auto dbf = Bytes(Path("t.dbf")), memo = Bytes(Path(MemoName()));
  const std::string after = s.deleteRecord ? "<deleted>" : s.newText;

  bool completed = false;
  for (uint32_t n = 1; n < 60 && !completed; ++n) {
    SCOPED_TRACE("cut at change " + std::to_string(n));
    Restore(dbf, memo);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TableHandle* c = Open("t", s.level);
      if (!c) _exit(1);
      Int21ArmCrash(n);
      int16_t rc = 0;
      if (s.deleteRecord) {
        const uint32_t one = 1;
        rc = DbDeleteRecord(c, 1, &one);
      } else {
        uint8_t ref[5];
        rc = DbWriteMemo(c, 1, 0, ref, s.newText.empty() ? 0 : static_cast<uint32_t>(s.newText.size() + 1),
                         s.newText.c_str());
      }
      if (rc == 0) rc = DbCloseTable(c);
      _exit(rc == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 1);
    ASSERT_NE(WEXITSTATUS(status), 2);
    completed = WEXITSTATUS(status) == 0;

    TableHandle* t = Open("t", s.level);
    ASSERT_NE(t, nullptr);
    const std::string got = ReadMemo(t, 1);
    EXPECT_TRUE(got == kOld || got == after) << got.substr(0, 40);
    if (completed) {
      EXPECT_EQ(got, after);
    }
    EXPECT_EQ(ReadMemo(t, 2), kNext);
    if (s.level == 1) CheckChain(t);
    // A new value of the old size takes freed blocks only.
    WriteMemo(t, 2, kOld);
    EXPECT_EQ(ReadMemo(t, 1), got);
    EXPECT_EQ(DbCloseTable(t), 0);
  }
  EXPECT_TRUE(completed);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, MemoCrashTest,
    ::testing::Values(Scenario{"Dbt4Grow", 1, std::string(1500, 'g'), false},
                      Scenario{"Dbt4Shrink", 1, "short", false},
                      Scenario{"Dbt4Remove", 1, "", false},
                      Scenario{"Dbt4Delete", 1, "", true},
                      Scenario{"Dbt3Grow", 0, std::string(1500, 'g'), false},
                      Scenario{"FptGrow", 2, std::string(1500, 'g'), false}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace

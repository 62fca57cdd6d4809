// Compaction and table copies: the packed files, the companion that goes with them, the
// table in use elsewhere, and failures that must leave the table as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "core/dos.h"
#include "core/le.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/adxfile.h"
#include "win/paths.h"

namespace {

class CompactTest : public LayerTest {
 protected:
  void TearDown() override {
    if (h_) {
      AdxCloseCompanion(AsDbf(h_));
      AdxForgetState(AsDbf(h_));
      DbCloseTable(h_);
    }
    LayerTest::TearDown();
  }
  // A table T of n records (N = 1..n, C = "r<N>") with the given records deleted.
  void Make(int n, const std::vector<uint32_t>& deleted, bool shared = false) {
    if (shared) {
      const int force = 1;
      uint32_t login = 0;
      ASSERT_EQ(DbLogin(1, "4", nullptr, &force, 0, &login), 0);
    }
    h_ = Create("T", 1, {Field("N", DB_FT_NUMBER, 6), Field("C", DB_FT_TEXT, 8)});
    ASSERT_NE(h_, nullptr);
    for (int i = 1; i <= n; ++i) ASSERT_EQ(Append(i), static_cast<uint32_t>(i));
    if (!deleted.empty()) {
      ASSERT_EQ(DbDeleteRecord(h_, static_cast<uint16_t>(deleted.size()), deleted.data()), 0);
    }
  }
  // Appends record i and answers its record number.
  uint32_t Append(int i) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueNumber(rec.data(), h_->fields[0], i);
    DbSetValueText(rec.data(), h_->fields[1], ("r" + std::to_string(i)).c_str());
    EXPECT_EQ(DbInsertRecord(h_, rec.data()), 0);
    return DbValueRecno(rec.data());
  }
  // The N values of the live records in record order, each checked against its C value.
  std::vector<int> Values(TableHandle* h) {
    std::vector<int> out;
    std::vector<uint8_t> rec(h->valueRecordSize);
    uint16_t count = 1;
    int16_t rc = DbReadFirst(h, 0, &count, rec.data());
    while (rc == 0 && count == 1) {
      const int n = static_cast<int>(DbValueNumber(rec.data(), h->fields[0]));
      EXPECT_STREQ(DbValueText(rec.data(), h->fields[1]), ("r" + std::to_string(n)).c_str());
      out.push_back(n);
      rc = DbReadNext(h, 0, nullptr, DbValueRecno(rec.data()), &count, rec.data());
    }
    return out;
  }
  // The files of the scratch directory whose names start with prefix.
  std::vector<std::string> Files(const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  // The header count, length and file layout of a .DBF: size = H + nR + 1 ending in 0x1A.
  void ExpectPacked(const std::string& name, uint32_t n) {
    const std::vector<uint8_t> b = Bytes(Path(name));
    ASSERT_GE(b.size(), 33u);
    const uint32_t h = LeGet16(&b[8]), r = LeGet16(&b[10]);
    EXPECT_EQ(LeGet32(&b[4]), n);
    EXPECT_EQ(b.size(), h + n * r + 1);
    EXPECT_EQ(b.back(), 0x1A);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(b[h + i * r], ' ');
  }
  // Opens the companion of the table as the engine will once it serves companions.
  void UseCompanion() {
    AsDbf(h_)->noCompanion = 0;
    ASSERT_EQ(AdxOpenCompanion(AsDbf(h_)), 0);
  }
  AdxHeader Companion(DbfTable* t) {
    AdxHeader h{};
    EXPECT_EQ(AdxReadHeader(t, &h, ADX_HEADER_READ), 0);
    return h;
  }

  TableHandle* h_ = nullptr;
};

TEST_F(CompactTest, DropsDeletedRecordsAndNumbersTheRestAnew) {
  struct Case {
    int records;
    std::vector<uint32_t> deleted;
    std::vector<int> kept;
  } cases[] = {
      {5, {}, {1, 2, 3, 4, 5}},
      {6, {1, 4, 6}, {2, 3, 5}},
      {3, {1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    Make(c.records, c.deleted);
    ASSERT_EQ(DbCompactTable(h_), 0);
    EXPECT_EQ(Values(h_), c.kept);
    ExpectPacked("T.dbf", static_cast<uint32_t>(c.kept.size()));
    EXPECT_TRUE(Files("dbf").empty());
    // The count the engine keeps is the new one: the next record follows the kept ones.
    EXPECT_EQ(Append(100), c.kept.size() + 1);
    DbCloseTable(h_);
    TableHandle* again = Open("T");
    ASSERT_NE(again, nullptr);
    std::vector<int> want = c.kept;
    want.push_back(100);
    EXPECT_EQ(Values(again), want);
    ExpectPacked("T.dbf", static_cast<uint32_t>(want.size()));
    DbCloseTable(again);
    h_ = nullptr;
    unlink(Path("T.dbf").c_str());
  }
}

TEST_F(CompactTest, KeepsTheFilesPermissions) {
  Make(3, {2});
  ASSERT_EQ(chmod(Path("T.dbf").c_str(), 0644), 0);
  ASSERT_EQ(DbCompactTable(h_), 0);
  struct stat st{};
  ASSERT_EQ(stat(Path("T.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(CompactTest, ASharedTableOpenElsewhereIsLeftAlone) {
  Make(4, {2}, true);
  const std::vector<uint8_t> before = Bytes(Path("T.dbf"));
  int16_t other = -1;
  ASSERT_EQ(DosOpenFile(WinHostPath(h_->path).c_str(), DOS_READ | DOS_DENY_NONE, &other), 0);
  EXPECT_EQ(DbCompactTable(h_), DB_IN_USE);
  EXPECT_EQ(Bytes(Path("T.dbf")), before);
  // Still usable in shared mode, and compacts once it is alone.
  EXPECT_EQ(Values(h_), (std::vector<int>{1, 3, 4}));
  DosCloseFile(other);
  ASSERT_EQ(DbCompactTable(h_), 0);
  EXPECT_EQ(Values(h_), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(AsDbf(h_)->shared, 1);
  EXPECT_EQ(Append(9), 4u);
  EXPECT_EQ(Values(h_), (std::vector<int>{1, 3, 4, 9}));
}

TEST_F(CompactTest, AFailedWriteLeavesTheTableAsItWas) {
  // The copy cannot grow past a few records: the file-size limit makes its writes fail.
  Make(40, {1, 2});
  const std::vector<uint8_t> before = Bytes(Path("T.dbf"));
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int16_t rc = DbCompactTable(h_);
    std::vector<int> values = Values(h_);
    _exit(rc == DB_DOS && values.size() == 38 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Bytes(Path("T.dbf")), before);
  EXPECT_TRUE(Files("dbf").empty());
}

TEST_F(CompactTest, TheCompanionIsEmptiedAndCountsTheKeptRecords) {
  Make(5, {2, 3});
  UseCompanion();
  DbfTable* t = AsDbf(h_);
  AdxHeader h = Companion(t);
  h.nextPage = h.firstPage + 2;  // pages of a tag that describes the old numbering
  h.recordCount = 5;
  ASSERT_EQ(AdxWriteHeader(t, h), 0);
  ASSERT_EQ(DbCompactTable(h_), 0);
  h = Companion(t);
  EXPECT_EQ(h.recordCount, 3u);
  EXPECT_EQ(h.nextPage, h.firstPage);
}

TEST_F(CompactTest, ACopyIsPackedAndItsCompanionHasNoListAndTheKeptCount) {
  Make(4, {3});
  UseCompanion();
  DbfTable* t = AsDbf(h_);
  AdxHeader h = Companion(t);
  const char list[] = "A.MDX\0";
  ASSERT_EQ(DbfWriteAt(t->indexFile, h.listOffset, list, sizeof list), 0);
  h.listUsed = sizeof list;
  h.options = 1;
  ASSERT_EQ(AdxWriteHeader(t, h), 0);

  ASSERT_EQ(DbCopyTable(h_, Path("COPY").c_str()), 0);
  ExpectPacked("COPY.dbf", 3);
  TableHandle* copy = Open("COPY");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2, 4}));
  DbfTable* c = AsDbf(copy);
  c->noCompanion = 0;
  ASSERT_EQ(AdxOpenCompanion(c), 0);
  const AdxHeader ch = Companion(c);
  EXPECT_EQ(ch.recordCount, 3u);
  EXPECT_EQ(ch.listUsed, 0);
  EXPECT_EQ(ch.options, 1u);
  EXPECT_EQ(ch.deletedCount, 0u);
  AdxCloseCompanion(c);
  AdxForgetState(c);
  DbCloseTable(copy);
  // The source keeps its deleted record.
  EXPECT_EQ(Values(h_), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(LeGet32(&Bytes(Path("T.dbf"))[4]), 4u);
}

TEST_F(CompactTest, APasswordChangeReplacesTheCompanionInUseAndKeepsItsList) {
  // Another program's file holds the .ADX name: the companion in use is the .OYZ.
  Make(4, {2});
  DbCloseTable(h_);
  const std::vector<uint8_t> foreign = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
  FILE* f = std::fopen(Path("T.ADX").c_str(), "wb");
  std::fwrite(foreign.data(), 1, foreign.size(), f);
  std::fclose(f);
  h_ = Open("T");
  ASSERT_NE(h_, nullptr);
  DbfTable* t = AsDbf(h_);
  ASSERT_EQ(AdxOpen(t), 0);
  ASSERT_STREQ(t->indexExtension, ".OYZ");
  AdxHeader h = Companion(t);
  const char list[] = "A.MDX\0";
  ASSERT_EQ(DbfWriteAt(t->indexFile, h.listOffset, list, sizeof list), 0);
  h.listUsed = sizeof list;
  ASSERT_EQ(AdxWriteHeader(t, h), 0);

  uint8_t pw[17] = {3, 0x11, 0x1F, 0x03};  // a stored password
  ASSERT_EQ(DbSetPassword(h_, 2, reinterpret_cast<const char*>(pw), 0, 0), 0);
  EXPECT_EQ(Bytes(Path("T.ADX")), foreign);
  ASSERT_EQ(AdxOpen(t), 0);
  h = Companion(t);
  EXPECT_EQ(h.recordCount, 3u);
  EXPECT_EQ(h.listUsed, sizeof list);
  const std::vector<uint8_t> oyz = Bytes(Path("T.OYZ"));
  ASSERT_GE(oyz.size(), h.listOffset + sizeof list);
  EXPECT_EQ(std::memcmp(oyz.data() + h.listOffset, list, sizeof list), 0);
  EXPECT_EQ(Values(h_), (std::vector<int>{1, 3, 4}));
}

}  // namespace

// Appending, reading in every direction, modifying and deleting records in record order,
// with the header count and date, the bulk insert, and the table-level entries.
#include <cstring>
#include <ctime>

#include "core/dos.h"
#include "core/le.h"
#include "engine/table.h"
#include "fixture.h"
#include "win/paths.h"

namespace {

// Each test starts from an empty table NUMS with a number field N of width 4 and a text field C of
// width 3, which SetUp creates and keeps in h_. Append inserts one record and checks that it got
// record number n, so its calls must run 1, 2, 3 without gaps. Buffer and Decode go around the
// read calls: room for whole value records goes in, pairs of record number and N come out. Several
// tests then compare the bytes on disk with what the calls reported. TearDown closes h_, so a test
// that closes or deletes the table itself must clear or replace it.
class RecordsTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    h_ = Create("NUMS", 1, {Field("N", DB_FT_NUMBER, 4), Field("C", DB_FT_TEXT, 3)});
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    LayerTest::TearDown();
  }
  // The insert writes the new record's number back into rec, which starts as zeros; the last check
  // reads it from there.
  void Append(int n) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueNumber(rec.data(), h_->fields[0], n);
    DbSetValueText(rec.data(), h_->fields[1], "abc");
    ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
    EXPECT_EQ(DbValueRecno(rec.data()), static_cast<uint32_t>(n));
  }
  // The record numbers and values a read returned.
  std::vector<std::pair<uint32_t, int>> Decode(const std::vector<uint8_t>& buf, uint16_t count) {
    std::vector<std::pair<uint32_t, int>> out;
    // Value records lie back to back, valueRecordSize bytes apart. count must be the number the
    // read gave back, not the capacity of the buffer.
    for (uint16_t i = 0; i < count; ++i) {
      const uint8_t* r = buf.data() + i * h_->valueRecordSize;
      out.emplace_back(DbValueRecno(r), static_cast<int>(DbValueNumber(r, h_->fields[0])));
    }
    return out;
  }
  std::vector<uint8_t> Buffer(int records) {
    return std::vector<uint8_t>(static_cast<size_t>(records) * h_->valueRecordSize);
  }
  TableHandle* h_ = nullptr;
};

using Pairs = std::vector<std::pair<uint32_t, int>>;

TEST_F(RecordsTest, AppendIntoEmptyTableWritesRecordEofAndCount) {
  Append(1);
  std::vector<uint8_t> file = Bytes(Path("NUMS.dbf"));
  // The header is 32 bytes, 32 more for each of the two fields and one terminator byte: 97. A
  // record is a deletion byte plus 4 plus 3, so 8, and the end mark adds one: 106 bytes in all.
  const size_t h = 32 * 2 + 33;
  ASSERT_EQ(file.size(), h + 8 + 1);
  // The first blank is the deletion byte of a live record; the number follows right-aligned in its
  // four columns, then the text.
  EXPECT_EQ(std::string(file.begin() + h, file.begin() + h + 8), "    1abc");
  EXPECT_EQ(file.back(), 0x1A);
  EXPECT_EQ(LeGet32(&file[4]), 1u);
}

TEST_F(RecordsTest, CloseWritesTodaysDateAfterAWrite) {
  // The table is closed before its file is patched by hand, so that the next open reads the
  // changed date from disk.
  DbCloseTable(h_);
  std::vector<uint8_t> file = Bytes(Path("NUMS.dbf"));
  file[1] = 80;  // 1980
  FILE* out = std::fopen(Path("NUMS.dbf").c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  h_ = Open("NUMS");
  DbCloseTable(h_);
  EXPECT_EQ(Bytes(Path("NUMS.dbf"))[1], 80);  // nothing written: the date stays
  h_ = Open("NUMS");
  Append(1);
  DbCloseTable(h_);
  h_ = nullptr;
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  file = Bytes(Path("NUMS.dbf"));
  // The header's year byte and tm_year both count from 1900 and compare directly; tm_mon starts at
  // 0, hence the 1 added to the month.
  EXPECT_EQ(file[1], local.tm_year);
  EXPECT_EQ(file[2], local.tm_mon + 1);
  EXPECT_EQ(file[3], local.tm_mday);
}

TEST_F(RecordsTest, ReadsInEveryDirectionSkippingDeletedRecords) {
  for (int i = 1; i <= 6; ++i) Append(i);
  const uint32_t gone[] = {2, 5};
  ASSERT_EQ(DbDeleteRecord(h_, 2, gone), 0);
  auto buf = Buffer(10);
  // count works both ways: the capacity of the buffer goes in, the number of records read comes
  // out. It must be set again before each read.
  uint16_t count = 10;
  ASSERT_EQ(DbReadFirst(h_, 0, &count, buf.data()), 0);
  EXPECT_EQ(Decode(buf, count), (Pairs{{1, 1}, {3, 3}, {4, 4}, {6, 6}}));
  // Reading from the end delivers descending record numbers, so 6 comes before 4, and the deleted
  // 5 takes up no place in the count.
  count = 2;
  ASSERT_EQ(DbReadLast(h_, 0, &count, buf.data()), 0);
  EXPECT_EQ(Decode(buf, count), (Pairs{{6, 6}, {4, 4}}));
  // The record number passed is the starting point and is itself left out: after 3 come 4 and 6,
  // before 4 come 3 and 1.
  count = 10;
  ASSERT_EQ(DbReadNext(h_, 0, nullptr, 3, &count, buf.data()), 0);
  EXPECT_EQ(Decode(buf, count), (Pairs{{4, 4}, {6, 6}}));
  count = 10;
  ASSERT_EQ(DbReadPrev(h_, 0, nullptr, 4, &count, buf.data()), 0);
  EXPECT_EQ(Decode(buf, count), (Pairs{{3, 3}, {1, 1}}));
  // Having nothing left to read is no error: the call returns 0 and only the count of 0 tells the
  // caller.
  count = 5;
  ASSERT_EQ(DbReadNext(h_, 0, nullptr, 6, &count, buf.data()), 0);  // after the last
  EXPECT_EQ(count, 0);
  count = 5;
  ASSERT_EQ(DbReadPrev(h_, 0, nullptr, 1, &count, buf.data()), 0);
  EXPECT_EQ(count, 0);

  // The list is read in the given order and stops at the first number that fails. Record 4 has
  // been delivered by then, so count is 1 although the call returns an error.
  const uint32_t wanted[] = {4, 2};
  count = 2;
  EXPECT_EQ(DbReadRecord(h_, &count, wanted, buf.data(), 0), DB_RECNO);  // 2 is deleted
  EXPECT_EQ(Decode(buf, count), (Pairs{{4, 4}}));
  count = 5;
  const uint32_t five[] = {1, 3, 4, 6, 6};
  ASSERT_EQ(DbReadRecord(h_, &count, five, buf.data(), 1), 0);
  EXPECT_EQ(count, 1);  // with the lock only one record
  EXPECT_EQ(DbUnlockRecord(h_), 0);

  // Relative moves count live records only and stop at the last one reached.
  int32_t offset = 10;
  // From record 4 only record 6 is still ahead, so of the 10 steps asked for one is made. offset
  // comes back as 1, and the read starts at the record reached.
  uint32_t from = 4;
  count = 3;
  ASSERT_EQ(DbRelativeRead(h_, 0, nullptr, &from, &offset, &count, buf.data()), 0);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(Decode(buf, count), (Pairs{{6, 6}}));
  // Two live records back from 6 is 3: the steps land on 4 and then 3, since 5 is deleted. The
  // full distance was covered, so offset is unchanged.
  offset = -2;
  from = 6;
  count = 1;
  ASSERT_EQ(DbRelativeRead(h_, 0, nullptr, &from, &offset, &count, buf.data()), 0);
  EXPECT_EQ(offset, -2);
  EXPECT_EQ(Decode(buf, count), (Pairs{{3, 3}}));

  // Six records were appended and two deleted. This count leaves deleted ones out, unlike the
  // count in the file header.
  uint32_t live = 0;
  ASSERT_EQ(DbRecordCount(h_, &live, 0), 0);
  EXPECT_EQ(live, 4u);
}

TEST_F(RecordsTest, ModifyRewritesInPlaceAndRefusesDeletedRecords) {
  for (int i = 1; i <= 3; ++i) Append(i);
  auto rec = Buffer(1);
  DbSetValueRecno(rec.data(), 2);
  DbSetValueNumber(rec.data(), h_->fields[0], 42);
  DbSetValueNull(rec.data(), h_->fields[1]);
  ASSERT_EQ(DbModifyRecord(h_, rec.data()), 0);
  const uint32_t two = 2;
  ASSERT_EQ(DbDeleteRecord(h_, 1, &two), 0);
  // Writing the deleted record again would make it live: it is refused.
  EXPECT_EQ(DbModifyRecord(h_, rec.data()), DB_RECNO);
  EXPECT_EQ(DbDeleteRecord(h_, 1, &two), DB_RECNO);
  // Record 9 lies past the end of a three-record table and gets the same result as a deleted one.
  DbSetValueRecno(rec.data(), 9);
  EXPECT_EQ(DbModifyRecord(h_, rec.data()), DB_RECNO);
  std::vector<uint8_t> file = Bytes(Path("NUMS.dbf"));
  // Record 2 starts 8 bytes after the header. Deleting set only the first byte to a star: the
  // modified 42 is still there, and the null text is stored as three blanks. The header count
  // stays 3.
  const size_t r2 = 32 * 2 + 33 + 8;
  EXPECT_EQ(std::string(file.begin() + r2, file.begin() + r2 + 8), "*  42   ");
  EXPECT_EQ(LeGet32(&file[4]), 3u);
}

TEST_F(RecordsTest, BulkInsertWritesFileAndCountOnceAtTheEnd) {
  Append(1);
  // From here to DbEndInsert the appended records are held back, yet each one gets its record
  // number at once, as Append checks.
  ASSERT_EQ(DbBeginInsert(h_), 0);
  for (int i = 2; i <= 100; ++i) Append(i);
  EXPECT_EQ(LeGet32(&Bytes(Path("NUMS.dbf"))[4]), 1u);  // nothing written yet
  EXPECT_EQ(Bytes(Path("NUMS.dbf")).size(), 32u * 2 + 33 + 8 + 1);
  ASSERT_EQ(DbEndInsert(h_), 0);
  std::vector<uint8_t> file = Bytes(Path("NUMS.dbf"));
  EXPECT_EQ(LeGet32(&file[4]), 100u);
  EXPECT_EQ(file.size(), 32u * 2 + 33 + 100 * 8 + 1);
  EXPECT_EQ(file.back(), 0x1A);
  auto buf = Buffer(100);
  uint16_t count = 100;
  ASSERT_EQ(DbReadFirst(h_, 0, &count, buf.data()), 0);
  ASSERT_EQ(count, 100);
  EXPECT_EQ(Decode(buf, count)[99], (std::pair<uint32_t, int>{100, 100}));
}

TEST_F(RecordsTest, FailedWritesAndReadsAreReported) {
  Append(1);
  auto* t = static_cast<DbfTable*>(h_);
  // The real handle is kept so that it can be put back. While t->file is swapped, writes and reads
  // fail as they would on a broken file.
  const int16_t file = t->file;
  int16_t readOnly = -1;
  ASSERT_EQ(DosOpenFile(WinHostPath(h_->path).c_str(), DOS_READ | DOS_DENY_NONE, &readOnly), 0);
  ASSERT_EQ(DbBeginInsert(h_), 0);
  for (int i = 2; i <= 10; ++i) Append(i);
  t->file = readOnly;  // the buffered records cannot be written
  EXPECT_EQ(DbEndInsert(h_), DB_WRITE);
  EXPECT_EQ(LeGet32(&Bytes(Path("NUMS.dbf"))[4]), 1u);  // the count claims only what is there
  uint32_t live = 0;
  t->file = -1;  // a closed handle: the count cannot be read
  EXPECT_NE(DbRecordCount(h_, &live, 0), 0);
  t->file = file;
  DosCloseFile(readOnly);
  ASSERT_EQ(DbRecordCount(h_, &live, 0), 0);
  EXPECT_EQ(live, 1u);
  // Append expects number 2 here, so the nine records that could not be written have left no gap
  // in the numbering.
  Append(2);  // the table goes on from its true count
}

TEST_F(RecordsTest, ReadCacheServesReadsAndWritesThrough) {
  for (int i = 1; i <= 50; ++i) Append(i);
  ASSERT_EQ(DbReadCache(h_, 4000), 0);
  auto buf = Buffer(50);
  uint16_t count = 50;
  ASSERT_EQ(DbReadFirst(h_, 0, &count, buf.data()), 0);
  EXPECT_EQ(count, 50);
  Append(51);  // an append during a read cache is written through
  EXPECT_EQ(LeGet32(&Bytes(Path("NUMS.dbf"))[4]), 51u);
  ASSERT_EQ(DbCloseCache(h_), 0);
  count = 50;
  // Records 41 to 51 follow record 40, which makes 11. The record appended during the cache is
  // among them after the cache is closed.
  ASSERT_EQ(DbReadNext(h_, 0, nullptr, 40, &count, buf.data()), 0);
  EXPECT_EQ(count, 11);
}

TEST_F(RecordsTest, OpenSharesOneBlockPerFile) {
  // Another spelling of the name, in other case and with the extension, still finds the open
  // table, so the same handle comes back.
  TableHandle* second = Open("nums.DBF");
  ASSERT_EQ(second, h_);
  // The refused delete has already given back the second use, so second needs no close and the
  // rename below finds a single use.
  EXPECT_EQ(DbDeleteTable(second), DB_IN_USE);  // drops one use
  EXPECT_EQ(DbRenameTable(h_, Path("OTHER").c_str()), 0);
  EXPECT_STREQ(WinHostPath(h_->path).c_str(), Path("OTHER.dbf").c_str());
  Append(1);
  TableHandle* other = Open("OTHER");
  EXPECT_EQ(other, h_);
  DbCloseTable(other);
  EXPECT_EQ(DbRenameTable(h_, Path("OTHER").c_str()), DB_DOS);  // the target exists
  Append(2);  // the table stays usable under its name
  // With one use left the delete succeeds and ends the handle too; h_ is cleared so that TearDown
  // does not close it again.
  EXPECT_EQ(DbDeleteTable(h_), 0);
  h_ = nullptr;
  EXPECT_TRUE(Bytes(Path("OTHER.dbf")).empty());
}

TEST_F(RecordsTest, ReadOnlyTableRefusesChanges) {
  DbCloseTable(h_);
  TableHandle* h = nullptr;
  // info goes in with the wanted mode and comes back with flags that are checked below.
  OpenTableInfo info{DB_OPEN_READONLY, 0, {}};
  ASSERT_EQ(DbOpenTable(1, 0, Path("NUMS").c_str(), &h, &info), 0);
  h_ = h;
  EXPECT_EQ(info.flags & DB_OPEN_READONLY, DB_OPEN_READONLY);
  auto rec = Buffer(1);
  EXPECT_EQ(DbInsertRecord(h_, rec.data()), DB_READONLY);
  EXPECT_EQ(DbDeleteTable(h_), DB_READONLY);
  h_ = nullptr;
}

TEST_F(RecordsTest, AFailedCommitIsReportedAndTriedAgain) {
  Append(1);
  DbfTable* t = AsDbf(h_);
  ASSERT_TRUE(t->changedSinceCommit);
  // A handle that no longer names an open file makes the flush fail.
  const int16_t file = t->file;
  t->file = 999;
  EXPECT_EQ(DbExecEnd(), DB_WRITE);
  EXPECT_TRUE(t->changedSinceCommit);  // still to be made lasting
  // The right handle must be back before the next DbExecEnd. The flag was kept after the failure,
  // so this second call flushes again and clears it.
  t->file = file;
  EXPECT_EQ(DbExecEnd(), 0);
  EXPECT_FALSE(t->changedSinceCommit);
}

}  // namespace

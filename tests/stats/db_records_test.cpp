// Writers and readers of the statistics tables: the stored form of values, the open
// counts, CONN merging, STATUS alerts, call records and the record-class registration.
#include <cstring>
#include <ostream>
#include <string>

#include "db_fixture.h"
#include "exprconv.h"
#include "talwexpr.h"
#include "win/profile.h"
#include "stats/db/logguard.h"
#include "warnings.h"

namespace {

// A record buffer with one date and one minutes field, for the time conversions.
struct TimeBuffer {
  uint8_t bytes[32] = {};
  static constexpr uint16_t kDate = 5, kMinutes = 10;  // value offsets, flag bytes before them
  void Date(uint32_t day) {
    // Clears the flag byte in front of the value, since its 0x80 bit is what Blank tests and marks
    // a field without a value.
    bytes[kDate - 1] = 0;
    std::memcpy(bytes + kDate, &day, 4);
  }
  void Minutes(double m) { RecPutNumber(bytes, kMinutes, m); }
  bool Blank(uint16_t at) const { return (bytes[at - 1] & 0x80) != 0; }
};

}  // namespace

TEST(RecTimeTest, DatesAndMinutesMakeOneLocalTime) {
  // This is a plain TEST without the fixture's SetUp, so it has to pin the time zone itself; the
  // expected values come from CTime, which works in local time.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  struct Case {
    int year, month, day;
    double minutes;
    STATTIME want;
  } cases[] = {
      {1999, 12, 31, 1439, static_cast<STATTIME>(CTime(1999, 12, 31, 23, 59, 0).GetTime())},
      {2026, 3, 29, 90.7, static_cast<STATTIME>(CTime(2026, 3, 29, 1, 30, 0).GetTime())},  // cut to 90
      {1969, 12, 31, 600, 0},  // years outside 1970 to 2038 read as no time
      {2039, 1, 1, 0, 0},
  };
  // The minutes count from local midnight: 1439 is 23 * 60 + 59, so 23:59, and 90.7 loses its
  // fraction and gives 1:30. The last two dates are valid days but lie outside the years that can
  // be read, so they give 0 whatever their minutes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    TimeBuffer b;
    b.Date(exprconv::DateToDayNumber(static_cast<uint16_t>(c.year), static_cast<uint16_t>(c.month),
                                     static_cast<uint16_t>(c.day)));
    b.Minutes(c.minutes);
    EXPECT_EQ(RecGetTime(b.bytes, TimeBuffer::kDate, TimeBuffer::kMinutes), c.want);
  }
  TimeBuffer b;
  // The buffer starts out zeroed and is filled by the writer alone here, so this checks that
  // RecPutTime and RecGetTime agree on the form of both fields.
  RecPutTime(static_cast<STATTIME>(CTime(2026, 3, 1, 10, 29, 0).GetTime()), TimeBuffer::kDate, TimeBuffer::kMinutes,
             b.bytes);
  EXPECT_FALSE(b.Blank(TimeBuffer::kDate));
  EXPECT_EQ(RecGetTime(b.bytes, TimeBuffer::kDate, TimeBuffer::kMinutes), CTime(2026, 3, 1, 10, 29, 0).GetTime());
  // No time blanks both fields, and a blank date reads as no time.
  RecPutTime(0, TimeBuffer::kDate, TimeBuffer::kMinutes, b.bytes);
  EXPECT_TRUE(b.Blank(TimeBuffer::kDate));
  EXPECT_TRUE(b.Blank(TimeBuffer::kMinutes));
  EXPECT_EQ(RecGetTime(b.bytes, TimeBuffer::kDate, TimeBuffer::kMinutes), 0u);
}

TEST(DBXExceptionTest, MessagesByCode) {
  EXPECT_STREQ(DBXExceptionText(-5002), "(-5002) Too many files open. Close some files and try again.");
  EXPECT_STREQ(DBXExceptionText(-6), "(-6) The database has been set to read-only.\n");
  EXPECT_STREQ(DBXExceptionText(-3), "(-3) Internal error.");
  try {
    ThrowDBXException(-1009);
  } catch (const DBXException& e) {
    EXPECT_EQ(e.m_code, -1009);
    EXPECT_STREQ(e.m_text, "(-1009) Error adding record to the database. Your computer may be out of disk space.");
  }
  // Code -1000 is the exception to the pattern: it arrives as a CMemoryException, so a handler for
  // DBXException alone does not see it.
  EXPECT_THROW(ThrowDBXException(-1000), CMemoryException);
}

TEST_F(StatDbTest, TablePathsGetABackslashAfterTheDirectory) {
  DBQueueRecord queue(&db_, &owner_);
  EXPECT_EQ(std::string(queue.MakePath()), dir_ + "\\QUEUE.DBF");
}

TEST_F(StatDbTest, ValuesKeepTheirStoredForm) {
  // Collecting has to start before the records are appended, because the list checked below must
  // hold the warning that the append gives.
  CollectWarnings();
  {
    // The writers live in a block of their own, so they are destroyed before the readers below
    // open the same tables. What those read then comes from the files and not from values left in
    // a buffer.
    DBConnRecord conn(&db_, &owner_);
    ASSERT_TRUE(conn.Open(TRUE));
    conn.NewRecord();
    conn.item.m_local = "PO-A";
    conn.item.m_remote = "PO-B";
    conn.item.m_opdate = Time(1999, 12, 31, 23, 59);
    // One character more than is kept: 129 go in and 128 are read back.
    conn.item.m_remaddr = std::string(129, 'a').c_str();
    conn.item.m_list = RouterListId{0xFFFF, 0xFFFF};  // merged records of several router lists
    conn.item.m_naksent = 4000000000u;               // ten digits, unsigned
    conn.Append(TRUE, TRUE);

    DBObjectRecord object(&db_, &owner_);
    ASSERT_TRUE(object.Open(TRUE));
    object.NewRecord();
    object.m_id = 11;
    object.m_comment = std::string(300, 'c').c_str();
    object.m_kyvSent = 1234567;  // one digit more than KYVSENT holds
    object.Append(TRUE, FALSE);
  }
  // The list must match exactly, so the number that is too large is the one thing reported. The
  // address cut from 129 to 128 characters and the comment cut from 300 to 253 give no warning.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"!Warning: Invalid OBJECT::KYVSENT value -- corrected"});

  DBConnRecord conn(&db_, &owner_);
  ASSERT_TRUE(conn.OpenFirst(FALSE));
  ASSERT_TRUE(conn.HasRecord());
  EXPECT_EQ(conn.item.m_opdate, Time(1999, 12, 31, 23, 59));
  EXPECT_EQ(conn.endDate, Time(1999, 12, 31, 23, 59));  // a new record ends where it starts
  EXPECT_EQ(conn.numRecords, 1u);
  EXPECT_EQ(conn.item.m_remaddr.GetLength(), 128);
  EXPECT_EQ(conn.item.m_list, (RouterListId{0xFFFF, 0xFFFF}));
  EXPECT_EQ(conn.item.m_naksent, 4000000000u);
  EXPECT_STREQ(conn.item.m_local, "PO-A") << "names come back from the ids";

  DBObjectRecord object(&db_, &owner_);
  ASSERT_TRUE(object.Open(FALSE));
  EXPECT_EQ(object.m_comment.GetLength(), 253);
  // 1234567 is replaced by the largest number of six digits, 999999, and not by its first or last
  // six digits.
  EXPECT_EQ(object.m_kyvSent, 999999u);
  EXPECT_EQ(object.m_nextDate, 0u);
}

TEST_F(StatDbTest, MovingReadsEveryLiveRecordAndEndsBeforeDeletedOnes) {
  DBQueueRecord queue(&db_, &owner_);
  ASSERT_TRUE(queue.Open(TRUE));
  for (DWORD n = 1; n <= 4; ++n) {
    queue.NewRecord();
    queue.m_local = "PO-A";
    queue.m_remote = "PO-B";
    queue.m_opdate = Time(2026, 3, 1, 10, static_cast<int>(n));
    queue.m_quemsgs = {n, 1000 * n};
    queue.Append(TRUE, FALSE);
  }
  // Record numbers start at 1. Taking 2 tests a gap in the middle; taking 4 tests that the walk
  // ends after 3 instead of stopping on a deleted last record.
  const uint32_t gone[] = {2, 4};
  ASSERT_EQ(DbDeleteRecord(queue.Handle(), 2, gone), 0);

  std::vector<DWORD> seen;
  for (BOOL on = queue.MoveFirst() && queue.HasRecord(); on; on = queue.FetchNext()) seen.push_back(queue.m_quemsgs.msgs);
  EXPECT_EQ(seen, (std::vector<DWORD>{1, 3}));
  EXPECT_TRUE(queue.IsEOF());

  // A deleted record is not read by number, and the values stay as they were.
  EXPECT_FALSE(queue.ReadById(4));
  // The failed read left the buffer on record 3, the last one the loop fetched.
  EXPECT_EQ(queue.m_quemsgs.msgs, 3u);
  EXPECT_TRUE(queue.ReadById(1));
  EXPECT_EQ(queue.m_quemsgs.bytes, 1000u);
}

TEST_F(StatDbTest, RecordsOfOneTableShareTheirCountAndCompiledKeys) {
  DBQueueRecord first(&db_, &owner_), second(&db_, &owner_);
  ASSERT_TRUE(first.Open(TRUE));
  std::vector<IndexEntry>* list = first.GetSharedIndexList();
  ASSERT_EQ(list->size(), 2u);
  // Keeps the pointer itself, so that a second compilation would show as a different address even
  // if its result were equal.
  ExprSet* compiled = (*list)[0].compiled;
  ASSERT_NE(compiled, nullptr);
  ASSERT_TRUE(second.Open(FALSE));
  EXPECT_EQ(first.GetOpenCount(), 2);
  EXPECT_EQ((*list)[0].compiled, compiled) << "the second recordset compiles nothing";
  first.CloseRecordset();
  EXPECT_EQ(second.GetOpenCount(), 1);
  EXPECT_EQ(list->size(), 2u) << "the index list stays for the second recordset";
  second.CloseRecordset();
  EXPECT_EQ(second.GetOpenCount(), 0);
  // The shared list is emptied with the last close, when the count goes from 1 to 0. Pointers
  // taken from it, such as the one kept above, must not be used after this.
  EXPECT_TRUE(list->empty());
  second.CloseRecordset();  // closing a closed recordset changes nothing
  EXPECT_EQ(second.GetOpenCount(), 0);
}

TEST_F(StatDbTest, AFailedBindClosesTheTableAndCountsNothing) {
  // A QUEUE table made by someone else, without REMOTEPO.
  FieldDesc fields[] = {RecField("OPDATE", DB_FT_DATE, 0), RecField("OPTIME", DB_FT_NUMBER, 4),
                        RecField("LOCALPO", DB_FT_NUMBER, 6)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  DBQueueRecord queue(&db_, &owner_);
  ASSERT_EQ(DbCreateTable(static_cast<uint16_t>(db_.GetTypeIndex()), 0, queue.MakePath(), 3, fields, &h, &info), 0);
  // The handle made here is closed first, so that the recordset's own failed Open is the only
  // thing that could still hold the table.
  ASSERT_EQ(DbCloseTable(h), 0);

  // The file exists and can be opened, but the recordset cannot find its REMOTEPO field in it.
  // Open must then undo what it has done so far: no handle, no count.
  EXPECT_FALSE(queue.Open(FALSE));
  EXPECT_FALSE(queue.IsOpen());
  EXPECT_EQ(queue.Handle(), nullptr);
  EXPECT_EQ(queue.GetOpenCount(), 0);
  // Closing after the failed Open must not take the count below 0.
  queue.CloseRecordset();
  EXPECT_EQ(queue.GetOpenCount(), 0);
  // Nothing holds the table: it can be made anew.
  EXPECT_TRUE(queue.Open(TRUE));
  EXPECT_EQ(queue.GetOpenCount(), 1);
}

TEST_F(StatDbTest, CompactionIsNeededFromTheThresholdOn) {
  DBQueueRecord queue(&db_, &owner_);
  DBConnRecord conn(&db_, &owner_);
  struct Case {
    const char* threshold;  // null: no key
    const char* uncompacted;
    BOOL want;
  } cases[] = {
      {nullptr, "200", TRUE}, {nullptr, "199", FALSE}, {"abc", "0", TRUE}, {"5", "7", TRUE}, {"5", "4", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.threshold ? c.threshold : "-") + "/" + c.uncompacted);
    // A null value removes the key, so the first two cases run on QUEUE's default: a count of 200
    // needs compaction and 199 does not. The threshold "abc" has no number in it and counts as 0,
    // which even a count of 0 reaches.
    WritePrivateProfileString("Database", "QUEUECompactThreshold", c.threshold, "TALWIEW.INI");
    WritePrivateProfileString("Database", "QUEUEUncompactedCount", c.uncompacted, "TALWIEW.INI");
    EXPECT_EQ(queue.NeedsCompaction(), c.want);
  }
  // CONN's default is 1000; the counters are per table.
  conn.AddUncompacted(999);
  EXPECT_FALSE(conn.NeedsCompaction());
  conn.AddUncompacted(1);
  EXPECT_TRUE(conn.NeedsCompaction());
  char text[16];
  GetPrivateProfileString("Database", "CONNUncompactedCount", "", text, sizeof text, "TALWIEW.INI");
  EXPECT_STREQ(text, "1000");
}

// CONN: records of one direction merge into its open aggregate until one must split.
class ConnMergeTest : public StatDbTest {
 protected:
  void SetUp() override {
    // The base part comes first, because it opens the database that the recordset below works on.
    StatDbTest::SetUp();
    conn_ = std::make_unique<DBConnRecord>(&db_, &owner_);
    ASSERT_TRUE(conn_->Open(TRUE));
  }
  void TearDown() override {
    // The recordset must go before the base part closes the database and removes the directory,
    // since it holds a pointer to that database.
    conn_.reset();
    StatDbTest::TearDown();
  }
  // Appends one record of local -> remote at h:m with sndmsgs and an error code.
  void Add(const char* local, const char* remote, int h, int m, DWORD msgs, BYTE error = 0, BOOL alerts = FALSE) {
    conn_->NewRecord();
    conn_->item.m_local = local;
    conn_->item.m_remote = remote;
    conn_->item.m_opdate = Time(2026, 3, 1, h, m);
    // The bytes are a fixed 100 times the messages, so a merged row shows whether both sums were
    // kept: 5 and 6 messages give 11 and 1100.
    conn_->item.m_sndmsgs = {msgs, msgs * 100};
    conn_->item.m_connerror = error;
    // The last argument stands for rules that fired. With it set the record is stored as a row of
    // its own, as one with an error code is.
    conn_->Append(TRUE, alerts);
  }
  // One stored CONN row, reduced to what merging changes. A row with one record that nothing has
  // closed ends where it starts.
  struct Row {
    std::string local;
    STATTIME start, end;
    DWORD records, msgs, bytes;
    bool operator==(const Row&) const = default;
    // GoogleTest finds this function by its argument type and uses it to print rows as text when a
    // comparison fails.
    friend void PrintTo(const Row& r, std::ostream* os) {
      *os << r.local << " " << CTime(r.start).Format("%H:%M") << "-" << CTime(r.end).Format("%H:%M") << " n="
          << r.records << " msgs=" << r.msgs << " bytes=" << r.bytes;
    }
  };
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    // Reads through a second recordset, so that conn_ keeps its own position and values, and the
    // rows come from the table itself.
    DBConnRecord r(&db_, &owner_);
    for (BOOL on = r.OpenFirst(FALSE) && r.HasRecord(); on; on = r.FetchNext())
      rows.push_back({std::string(r.item.m_local), r.item.m_opdate, r.endDate, r.numRecords, r.item.m_sndmsgs.msgs,
                      r.item.m_sndmsgs.bytes});
    return rows;
  }
  std::unique_ptr<DBConnRecord> conn_;
};

// The end of a row tells what closed it. The first aggregate holds 5 + 6 = 11 messages and ends at
// 10:08, the time of the record with the error, not at 10:05. The row started at 10:09 ends at
// 10:12 in the same way. The aggregate of PO-B is not touched by either: it takes the record of
// 10:12 and comes to 7 + 1 = 8.
TEST_F(ConnMergeTest, CleanRecordsOfADirectionMergeAndOthersStartAnew) {
  Add("PO-A", "PO-B", 10, 0, 5);
  Add("PO-B", "PO-A", 10, 2, 7);   // the other direction has its own aggregate
  Add("PO-A", "PO-B", 10, 5, 6);   // merged: sums, two records
  Add("PO-A", "PO-B", 10, 8, 1, 3);  // an error closes the aggregate and is a row of its own
  Add("PO-A", "PO-B", 10, 9, 2);   // so this one starts anew
  Add("PO-A", "PO-B", 10, 12, 4, 0, TRUE);  // rules fired: the same
  Add("PO-A", "PO-B", 10, 14, 1);
  Add("PO-B", "PO-A", 10, 12, 1);
  EXPECT_EQ(Rows(), (std::vector<Row>{
                        {"PO-A", Time(2026, 3, 1, 10, 0), Time(2026, 3, 1, 10, 8), 2, 11, 1100},
                        {"PO-B", Time(2026, 3, 1, 10, 2), Time(2026, 3, 1, 10, 12), 2, 8, 800},
                        {"PO-A", Time(2026, 3, 1, 10, 8), Time(2026, 3, 1, 10, 8), 1, 1, 100},
                        {"PO-A", Time(2026, 3, 1, 10, 9), Time(2026, 3, 1, 10, 12), 1, 2, 200},
                        {"PO-A", Time(2026, 3, 1, 10, 12), Time(2026, 3, 1, 10, 12), 1, 4, 400},
                        {"PO-A", Time(2026, 3, 1, 10, 14), Time(2026, 3, 1, 10, 14), 1, 1, 100},
                    }));
}

// The owner's granularity is 15 minutes, counted from the aggregate's start and not from its last
// record. 10:10 is 10 minutes in and merges; 10:20 is only 10 minutes after that but 20 after the
// start, so it opens a new row. 10:30 is 10 minutes after that new start and merges again.
TEST_F(ConnMergeTest, ARecordPastTheGranularityClosesTheAggregateAtItsStart) {
  Add("PO-A", "PO-B", 10, 0, 5);
  Add("PO-A", "PO-B", 10, 10, 1);
  Add("PO-A", "PO-B", 10, 20, 2);  // 20 minutes after the aggregate's start: a new one
  Add("PO-A", "PO-B", 10, 30, 3);
  EXPECT_EQ(Rows(), (std::vector<Row>{
                        {"PO-A", Time(2026, 3, 1, 10, 0), Time(2026, 3, 1, 10, 20), 2, 6, 600},
                        {"PO-A", Time(2026, 3, 1, 10, 20), Time(2026, 3, 1, 10, 30), 2, 5, 500},
                    }));
}

// The second record is stored whole instead of being cut: it closes the first row at 10:01 and
// becomes the aggregate itself. The third is then added to it, 5,000,000 + 3,000,000, which is
// within the limit of 9,999,999.
TEST_F(ConnMergeTest, SumsNeverGrowPastTheFieldWidth) {
  Add("PO-A", "PO-B", 10, 0, 6000000);
  Add("PO-A", "PO-B", 10, 1, 5000000);  // 11,000,000 does not fit SNDMSGS (7 digits)
  Add("PO-A", "PO-B", 10, 2, 3000000);  // but 8,000,000 does
  EXPECT_EQ(Rows(), (std::vector<Row>{
                        {"PO-A", Time(2026, 3, 1, 10, 0), Time(2026, 3, 1, 10, 1), 1, 6000000, 600000000},
                        {"PO-A", Time(2026, 3, 1, 10, 1), Time(2026, 3, 1, 10, 2), 2, 8000000, 800000000},
                    }));
}

TEST_F(ConnMergeTest, AnAggregateThatNoLongerReadsIsNotMergedInto) {
  Add("PO-A", "PO-B", 10, 0, 5);
  const uint32_t first = 1;
  // The deletion goes straight to the database layer, so the owner's slot for this direction is
  // not reset. The next Append has to notice that the aggregate cannot be read and write a new
  // row, with a count of 1 and its own start.
  ASSERT_EQ(DbDeleteRecord(conn_->Handle(), 1, &first), 0);
  Add("PO-A", "PO-B", 10, 1, 2);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"PO-A", Time(2026, 3, 1, 10, 1), Time(2026, 3, 1, 10, 1), 1, 2, 200}}));
}

TEST_F(ConnMergeTest, ARewriteKeepsTheStoredIds) {
  Add("PO-A", "PO-B", 10, 0, 5);
  owner_.objects.erase("PO-B");  // the id no longer names an object
  DBConnFetchByRecordIDRecord byId(&db_, &owner_);
  ASSERT_TRUE(byId.Open(FALSE));
  ASSERT_TRUE(byId.Find(1));
  EXPECT_STREQ(byId.item.m_remote, "<Unknown>");
  // Kept from the first read, because the second Find below overwrites the values of byId.
  const DWORD remoteId = byId.item.m_remoteId;
  byId.endDate = Time(2026, 3, 1, 10, 30);
  // At this point m_remote holds the placeholder. Looking that name up again would make the owner
  // add an object under id 13 and store this in place of the old id.
  byId.Rewrite();
  EXPECT_EQ(owner_.objects.count("<Unknown>"), 0u) << "no object is made of the placeholder name";
  // Reads the record again, so that the checks see what was stored and not the values set above.
  ASSERT_TRUE(byId.Find(1));
  EXPECT_EQ(byId.item.m_remoteId, remoteId);
  EXPECT_EQ(byId.endDate, Time(2026, 3, 1, 10, 30));
}

TEST_F(StatDbTest, AlertsAreWrittenAndReadBack) {
  DBStatusRecord status(&db_, &owner_);
  ASSERT_TRUE(status.Open(TRUE));
  struct Alert {
    DWORD object1, object2, rule;
    BYTE status;
    // The three cases cover an alert of one object, one of a pair with a text that is too long,
    // and one with no text and the highest status a byte can hold.
    size_t textLength;
  } alerts[] = {{11, 0, 3, 1, 20}, {11, 12, 16, 2, 300}, {12, 0, 7, 0xFF, 0}};
  for (const Alert& a : alerts) {
    status.NewRecord();
    status.m_object1 = a.object1;
    status.m_object2 = a.object2;
    status.m_time = Time(2026, 3, 1, 10, 30);
    status.m_ruleNumber = a.rule;
    status.m_status = a.status;
    status.m_description = std::string(a.textLength, 'd').c_str();
    status.Append(TRUE, FALSE);
  }
  DBStatusRecord read(&db_, &owner_);
  size_t n = 0;
  for (BOOL on = read.OpenFirst(FALSE) && read.HasRecord(); on; on = read.FetchNext(), ++n) {
    // Stops before a surplus record would index past the end of alerts.
    ASSERT_LT(n, 3u);
    const Alert& a = alerts[n];
    EXPECT_EQ(read.m_object1, a.object1);
    EXPECT_EQ(read.m_object2, a.object2);
    EXPECT_EQ(read.m_time, Time(2026, 3, 1, 10, 30));
    EXPECT_EQ(read.m_ruleNumber, a.rule);
    EXPECT_EQ(read.m_status, a.status);
    // Of the 300 characters 253 remain, as with the comment of an object; the texts of 20 and 0
    // characters keep their length.
    EXPECT_EQ(static_cast<size_t>(read.m_description.GetLength()), a.textLength > 253 ? 253 : a.textLength);
    EXPECT_EQ(read.m_flags, 0);
  }
  // Needed besides the checks in the loop, which would not fail if the table gave too few records
  // or none.
  EXPECT_EQ(n, 3u);
}

TEST_F(StatDbTest, ACallRecordHasNoFileAndAddsItsPostOffice) {
  DBCallRecord call(&db_, &owner_);
  EXPECT_TRUE(call.Open(FALSE));
  EXPECT_TRUE(call.NewRecord());
  call.m_local = "PO-C";
  call.ResolveNames();
  // PO-C is the first name this owner meets, so it gets the first id. The call record adds the
  // object through ResolveNames although it writes no record.
  EXPECT_EQ(call.m_localId, 11u);
  EXPECT_EQ(owner_.objects["PO-C"].second, 0u);  // a post office
  call.CloseRecordset();
  // grep exits with 0 when it finds a match, so the comparison must be false. Case is ignored
  // because the name of a table file on the host may differ in case.
  EXPECT_EQ(std::system(("ls " + dir_ + " | grep -qi dbf").c_str()) == 0, false) << "no table file";
}

TEST(RecordClassesTest, AreRegisteredInOrderWithTheirBases) {
  const char* const order[][2] = {
      {"DBRecord", "CXRecordset"},
      {"DBQueueRecord", "DBRecord"},
      {"DBQueueFetchRecord", "DBRecord"},
      {"DBQueueLatestFetchRecord", "DBQueueFetchRecord"},
      {"DBPORecord", "DBRecord"},
      {"DBPOFetchRecord", "DBPORecord"},
      {"DBPOLatestFetchRecord", "DBPOFetchRecord"},
      {"DBConnRecord", "DBRecord"},
      {"DBConnFetchRecord", "DBConnRecord"},
      {"DBConnFetchByRecordIDRecord", "DBConnRecord"},
      {"DBKYVRecord", "DBRecord"},
      {"DBKYVFetchRecord", "DBRecord"},
      {"DBObjectRecord", "DBRecord"},
      {"DBObjectConnRecord", "DBRecord"},
      {"DBStatusRecord", "DBRecord"},
      {"DBStatusFetchRecord", "DBRecord"},
      {"DBCallRecord", "DBRecord"},
  };
  // The registry chain runs from the latest registration back.
  const CRuntimeClass* c = CRuntimeClass::FromName("DBCallRecord");
  // There are 17 classes, so the walk starts at index 16 and goes back to DBRecord. A class added
  // to the table above needs this number raised, and the name looked up before the loop must stay
  // that of the last entry.
  for (int i = 16; i >= 0; --i, c = c->m_pNextClass) {
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->m_lpszClassName, order[i][0]);
    EXPECT_STREQ(c->m_pBaseClass->m_lpszClassName, order[i][1]);
    // Without a create function these classes can be recognised at run time but not created from
    // their class object.
    EXPECT_EQ(c->m_pfnCreateObject, nullptr);
    EXPECT_EQ(c->m_wSchema, AFX_NOSCHEMA);
  }
  // No database or owner is needed, since the object is only asked for its class and opens no
  // table.
  DBKYVFetchRecord kyv(nullptr, nullptr);
  EXPECT_EQ(kyv.GetRuntimeClass(), RUNTIME_CLASS(DBKYVFetchRecord));
}

TEST(StatusLogFileScopeTest, PutsTheSwitchBackWhenAnExceptionPasses) {
  EnableStatusLogFile(TRUE);
  try {
    StatusLogFileScope off(FALSE);
    EXPECT_FALSE(IsStatusLogFileEnabled());
    // Leaves the block by an exception, so the destructor of the scope is what must restore the
    // switch before the handler runs.
    ThrowDBXException(-1005);
  } catch (const DBXException&) {
  }
  EXPECT_TRUE(IsStatusLogFileEnabled());
  // The second half runs the other way round, from off to on and back. This shows that the scope
  // restores the former state and does not simply switch logging on.
  EnableStatusLogFile(FALSE);
  {
    StatusLogFileScope on(TRUE);  // one line that must reach the file
    EXPECT_TRUE(IsStatusLogFileEnabled());
  }
  EXPECT_FALSE(IsStatusLogFileEnabled());
  // The switch is shared by the whole program, so it is left on for the tests that follow.
  EnableStatusLogFile(TRUE);
}

TEST_F(ConnMergeTest, AfterACompactionNoAggregateRemains) {
  // Tries a compaction on the still empty table first, and skips the test if the database layer
  // reports that it has none.
  if (DbCompactTable(conn_->Handle()) == DB_NO_ENTRY) GTEST_SKIP() << "the database layer cannot compact yet";
  Add("PO-A", "PO-B", 10, 0, 5);
  WritePrivateProfileString("Database", "CONNUncompactedCount", "1200", "TALWIEW.INI");
  conn_->Compact();
  char text[16];
  GetPrivateProfileString("Database", "CONNUncompactedCount", "", text, sizeof text, "TALWIEW.INI");
  EXPECT_STREQ(text, "0");
  Add("PO-A", "PO-B", 10, 1, 2);
  // The two records are one minute apart and would normally merge into one row. Two rows show that
  // the compaction made the owner forget its open aggregate.
  EXPECT_EQ(Rows().size(), 2u);
}

TEST(CompareRecordsTest, ListsPutTheNewestFirstAndTheSentKYVRecordBeforeTheApplied) {
  // Comparing uses only the values of the two items, so these recordsets are made without a
  // database or owner and are not opened.
  DBKYVFetchRecord kyv(nullptr, nullptr);
  CKYVItem other;
  struct Case {
    STATTIME mine, theirs;
    DWORD myOrigin, theirOrigin;
    int want;
  } cases[] = {
      {100, 200, 1, 1, 1},  // earlier message: 1
      {200, 100, 1, 1, -1},
      {100, 100, 1, 2, -1},  // same time: the sent record (origin 1) first
      {100, 100, 2, 1, 1},
      {100, 100, 2, 2, 0},
  };
  // A result of 1 puts this record after the other and -1 before it. The origin counts only when
  // the times are equal, and equal origins then give 0.
  for (const Case& c : cases) {
    kyv.m_msgdate = c.mine;
    kyv.m_origin = c.myOrigin;
    other.m_msgdate = c.theirs;
    other.m_origin = c.theirOrigin;
    EXPECT_EQ(kyv.CompareRecords(&other), c.want) << c.mine << "/" << c.myOrigin;
  }
  DBConnFetchRecord conn(nullptr, nullptr);
  CConnItem later;
  conn.item.m_opdate = 9 * 3600;
  later.m_opdate = 10 * 3600;
  EXPECT_EQ(conn.CompareRecords(&later), 1);
  DBStatusFetchRecord status(nullptr, nullptr);
  CAlertItem earlier;
  status.m_time = 10;
  earlier.m_time = 5;
  EXPECT_EQ(status.CompareRecords(&earlier), -1);
}

namespace {
// The handler is a plain function without a context argument, so what it records has to go into a
// global.
std::vector<BOOL> g_disk;
void RecordDisk(BOOL on) { g_disk.push_back(on); }
}  // namespace

TEST_F(StatDbTest, DiskActivityShowsOnceAroundEachTableOperation) {
  DBStatusRecord status(&db_, &owner_);
  ASSERT_TRUE(status.Open(TRUE));
  // Set only after Open, so that the list holds just the append and the deletion.
  SetDiskActivityHandler(RecordDisk);
  g_disk.clear();
  status.NewRecord();
  status.m_time = Time(2026, 3, 1, 9, 0);
  status.Append(TRUE, FALSE);
  EXPECT_EQ(status.DeleteBefore(Time(2026, 3, 1, 10, 0)), 1);  // the loop searches inside its scope
  // Taken off before the checks, so that later table operations do not add to the list.
  SetDiskActivityHandler(nullptr);
  // On and off strictly alternate: an inner scope never switches the light off early.
  ASSERT_FALSE(g_disk.empty());
  // Entries at even places must be on and those at odd places off. Together with the last entry
  // being off, this means that each switching on has its own switching off.
  for (size_t i = 0; i < g_disk.size(); ++i) EXPECT_EQ(g_disk[i], i % 2 == 0) << i;
  EXPECT_EQ(g_disk.back(), FALSE);
}

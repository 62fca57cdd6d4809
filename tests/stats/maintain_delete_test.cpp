// Old-data deletion with compaction, the object checks and the alert status of objects
// and connections.
#include "statdb_fixture.h"

namespace {

using MaintainTest = StatDatabaseTest;

// Reads a value of the Database section back from the ini file, so a test can see what a deletion
// left there. A missing key gives an empty string, and text over 31 characters is cut.
std::string ProfileText(LPCSTR key) {
  char text[32];
  GetPrivateProfileString("Database", key, "", text, sizeof text, "TALWIEW.INI");
  return text;
}

}  // namespace

// The same index variable goes into each call and carries the walk: seven calls give 1 to 5, then
// 0 as the stop, then 1 again, so a caller can go on calling after the stop.
TEST_F(MaintainTest, TheDeletionWalksKYVConnPOQueueStatusAndStops) {
  int16_t index = 0;
  std::vector<int16_t> seen;
  for (int i = 0; i < 7; ++i) seen.push_back(CStatDatabase::NextDeletionTable(index));
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 3, 4, 5, 0, 1}));
  // No table past STATUS takes part, the call-schedule kind included.
  EXPECT_EQ(sdb_.DeleteOldRecords(Time(2030, 1, 1, 0, 0), 6), 0);
  EXPECT_EQ(sdb_.DeleteOldRecords(Time(2030, 1, 1, 0, 0), kTableCall), 0);
}

TEST_F(MaintainTest, RecordsBeforeTheCutoffAreDeletedAndTheTableCompactedAtItsThreshold) {
  WritePrivateProfileString("Database", "QUEUECompactThreshold", "3", "TALWIEW.INI");
  for (int day = 1; day <= 5; ++day) {
    Store<CQueueItem>(52, [&](CQueueItem& q) {
      q.m_local = "A";
      q.m_remote = "B";
      q.m_quemsgs.msgs = static_cast<DWORD>(day);  // a change every time: each is stored
      q.m_opdate = Time(2026, 3, day, 10, 30);
    });
  }
  // The one of the cutoff's minute stays.
  Store<CQueueItem>(52, [&](CQueueItem& q) {
    q.m_local = "A";
    q.m_remote = "B";
    q.m_quemsgs.msgs = 9;
    q.m_opdate = Time(2026, 3, 3, 10, 29);
  });
  CConnEntry* conn = sdb_.FindConnection(11, 12);
  conn->m_connRecord1 = 4;

  // The rows of 1 and 2 March and the one of 3 March 10:29 lie before the cutoff. The row of 3
  // March 10:30 equals it and is kept, so three go.
  EXPECT_EQ(sdb_.DeleteOldRecords(Time(2026, 3, 3, 10, 30), kTableQueue), 3);
  EXPECT_EQ(sdb_.GetCurrentRecord(), nullptr);
  EXPECT_EQ(conn->m_connRecord1, 0u);  // stale after a deletion
  std::vector<STATTIME> left;
  ForEachRow<DBQueueRecord>([&](const DBQueueRecord& r) { left.push_back(r.m_opdate); });
  EXPECT_EQ(left, (std::vector<STATTIME>{Time(2026, 3, 3, 10, 30), Time(2026, 3, 4, 10, 30),
                                         Time(2026, 3, 5, 10, 30)}));
  // Three deletions reached the threshold: the table was packed.
  EXPECT_EQ(ProfileText("QUEUEUncompactedCount"), "0");
  // Looks at the file itself, because a DBF row that is only marked deleted still counts in the
  // header. Bytes 4 to 7 hold the record count, low byte first; the lower two are enough for a
  // count of 3.
  std::ifstream file(HostPath("QUEUE.DBF"), std::ios::binary);
  uint8_t head[8] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(head[4] | head[5] << 8, 3);

  // Nothing old: nothing deleted, the connection's merged record is kept.
  conn->m_connRecord1 = 4;
  EXPECT_EQ(sdb_.DeleteOldRecords(Time(2026, 3, 3, 10, 30), kTableAll), 0);
  EXPECT_EQ(conn->m_connRecord1, 4u);
  EXPECT_EQ(CountRows<DBQueueRecord>(), 3);
  // The tags were rebuilt over the packed records: the next cutoff finds the right ones.
  EXPECT_EQ(sdb_.DeleteOldRecords(Time(2026, 3, 4, 10, 31), kTableQueue), 2);
  left.clear();
  ForEachRow<DBQueueRecord>([&](const DBQueueRecord& r) { left.push_back(r.m_opdate); });
  // The cutoff of 4 March 10:31 took the rows of 3 and 4 March, both at 10:30, and left the last
  // one.
  EXPECT_EQ(left, std::vector<STATTIME>{Time(2026, 3, 5, 10, 30)});
}

TEST_F(MaintainTest, OldAlertsGoEvenWhenHidden) {
  CAlertItem alert;
  alert.m_object1 = 11;
  alert.m_ruleNumber = 3;
  alert.m_time = Time(2026, 3, 1, 8, 0);
  // The item is reused for the second alert, so both rows carry this flag and only the time
  // separates the deleted one from the kept one.
  alert.m_flags = 1;
  EXPECT_TRUE(sdb_.WriteAlert(alert));
  alert.m_time = Time(2026, 3, 11, 8, 0);
  EXPECT_TRUE(sdb_.WriteAlert(alert));
  EXPECT_EQ(sdb_.DeleteOldRecords(Time(2026, 3, 2, 8, 0), kTableStatus), 1);
  EXPECT_EQ(CountRows<DBStatusRecord>(), 1);
}

TEST_F(MaintainTest, ConnectionStatusIsPerDirectionAndFlagTwoNeverLowersIt) {
  const DWORD a = sdb_.GetObjectId("A", 0), b = sdb_.GetObjectId("B", 0);
  CConnEntry* conn = sdb_.GetConnection(a, b);
  Notices().clear();
  // The steps build on one another, as the connection keeps its state between them. After the
  // first, m_status2 is 2; the second asks for 1 with flag 2 and leaves it; the third asks for 1
  // without the flag and gets it. Reports from A move m_status1 only.
  struct Step {
    DWORD from, to;
    BYTE status;
    WORD flags;
    BYTE status1, status2;
    bool notice;
  } steps[] = {
      {b, a, 2, 0, 0, 2, true},   // reported by B, object 2
      {b, a, 1, 2, 0, 2, false},  // flag 2: not lowered
      {b, a, 1, 0, 0, 1, true},   // lowered without it
      {a, b, 1, 0, 1, 1, true},
      {a, b, 1, 0, 1, 1, false},  // unchanged
  };
  for (const Step& s : steps) {
    const size_t before = Notices().size();
    EXPECT_TRUE(sdb_.SetConnectionState(s.from, s.to, s.status, s.flags));
    EXPECT_EQ(conn->m_status1, s.status1);
    EXPECT_EQ(conn->m_status2, s.status2);
    EXPECT_EQ(Notices().size() - before, s.notice ? 1u : 0u);
  }
  EXPECT_FALSE(sdb_.SetConnectionState(a, 99, 2, 0));
  // Read from the table, not from the cached entry: both directions' last values must have been
  // written without a separate save.
  ForEachRow<DBObjectConnRecord>([](const DBObjectConnRecord& r) {
    EXPECT_EQ(r.m_status1, 1);
    EXPECT_EQ(r.m_status2, 1);
  });

  // An object's status is set, lowered too, whatever the flags.
  EXPECT_TRUE(sdb_.SetObjectState(a, 2, 2));
  EXPECT_TRUE(sdb_.SetObjectState(a, 0, 2));
  EXPECT_EQ(sdb_.Objects().FindById(a)->m_status, 0);
  EXPECT_EQ(Notices().back().kind, kNoticeObjectCounts);
  EXPECT_EQ(Notices().back().flags, 2);
  EXPECT_FALSE(sdb_.SetObjectState(99, 1, 0));
}

TEST_F(MaintainTest, ALateObjectHasItsNextDateClearedSoTheRuleFiresOncePerMissedCall) {
  const DWORD a = sdb_.GetObjectId("A", 0);
  sdb_.GetObjectId("QUEUE", kObjExternalQueue);
  CObjectItem* obj = sdb_.Objects().FindById(a);
  obj->m_nextDate = Time(2026, 3, 1, 8, 0);
  // Writes the changed entry to the table, so that the clearing can be checked in the row as well
  // as in the cache.
  sdb_.Objects().WriteObject(*obj);
  AddRule<CNotifyPOStatusInfo>(WORD{0});
  EXPECT_TRUE(sdb_.CheckLateObjects());
  EXPECT_EQ(CountRows<DBStatusRecord>(), 1);
  EXPECT_EQ(obj->m_nextDate, 0u);
  ForEachRow<DBObjectRecord>([&](const DBObjectRecord& r) {
    if (r.m_id == a) {
      EXPECT_EQ(r.m_nextDate, 0u);
    }
  });
  // The date is 0 by now, so a second check still succeeds but adds no alert.
  EXPECT_TRUE(sdb_.CheckLateObjects());
  EXPECT_EQ(CountRows<DBStatusRecord>(), 1);
}

TEST_F(MaintainTest, DailyResetClearsOnlyTheErrorCounts) {
  const DWORD a = sdb_.GetObjectId("A", 0);
  EXPECT_TRUE(sdb_.AddKYVCount(a, 2));
  EXPECT_TRUE(sdb_.AddKYVCount(a, 1));
  EXPECT_FALSE(sdb_.AddKYVCount(77, 1));
  CObjectItem* obj = sdb_.Objects().FindById(a);
  // Set directly in the entry and then written, so that the reset has a nonzero count to clear
  // beside the two that must stay at 1.
  obj->m_kyvErrors = 4;
  sdb_.Objects().WriteObject(*obj);
  EXPECT_TRUE(sdb_.ResetKYVErrorCounts());
  ForEachRow<DBObjectRecord>([](const DBObjectRecord& r) {
    EXPECT_EQ(r.m_kyvErrors, 0u);
    EXPECT_EQ(r.m_kyvSent, 1u);
    EXPECT_EQ(r.m_kyvApplied, 1u);
  });
}

// Searches through the index tags: the cursors of a post office (pair), the "latest"
// cursors, deletion by age, and the rewrites by key of OBJECT, OBJCONN, KYV and STATUS.
#include <algorithm>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "win/profile.h"

namespace {

class SearchTest : public StatDbTest {
 protected:
  void AddAlert(DBStatusRecord& s, DWORD object1, DWORD object2, STATTIME time, DWORD rule, BYTE flags = 0) {
    s.NewRecord();
    s.m_object1 = object1;
    s.m_object2 = object2;
    s.m_time = time;
    s.m_ruleNumber = rule;
    s.m_status = 1;
    s.m_description = "late";
    s.m_flags = flags;
    s.Append(TRUE, FALSE);
  }
  // (rule, flags) of the alerts of a pair, in key order.
  std::vector<std::pair<DWORD, BYTE>> Alerts(DWORD object1, DWORD object2) {
    std::vector<std::pair<DWORD, BYTE>> v;
    DBStatusFetchRecord f(&db_, &owner_);
    EXPECT_TRUE(f.Open(FALSE));
    // Find goes to the first record of the pair and FetchNext stays within it, so the loop ends at
    // the last match and not at the end of the table.
    for (BOOL on = f.Find(object1, object2); on; on = f.FetchNext()) v.emplace_back(f.m_ruleNumber, f.m_flags);
    return v;
  }

  // DESTNAME is the same for all records, and both dates take the same time, so tests tell records
  // apart by message id, origin and flags.
  void AddKYV(DBKYVRecord& k, const char* src, const char* dest, DWORD msgid, DWORD origin, BYTE flags,
              STATTIME time) {
    k.NewRecord();
    k.m_srcpo = src;
    k.m_destpo = dest;
    k.m_destname = "Admin";
    k.m_msgid = msgid;
    k.m_origin = origin;
    k.m_flags = flags;
    k.m_opdate = k.m_msgdate = time;
    k.Append(TRUE, FALSE);
  }
  // (msgid, origin, flags) of a destination's KYV records, in key order.
  std::vector<std::vector<DWORD>> KYVOf(DWORD dest) {
    std::vector<std::vector<DWORD>> v;
    DBKYVFetchRecord f(&db_, &owner_);
    EXPECT_TRUE(f.Open(FALSE));
    for (BOOL on = f.Find(dest); on; on = f.FetchNext()) v.push_back({f.m_msgid, f.m_origin, f.m_flags});
    return v;
  }
};

}  // namespace

TEST_F(SearchTest, QueueCursorsFindAPairAndItsRecordOfATime) {
  {
    DBQueueRecord q(&db_, &owner_);
    ASSERT_TRUE(q.Open(TRUE));
    const struct {
      const char* local;
      const char* remote;
      int minute;
    } rows[] = {{"PO-A", "PO-B", 0}, {"PO-A", "PO-C", 2}, {"PO-A", "PO-B", 5}};
    for (const auto& r : rows) {
      q.NewRecord();
      q.m_local = r.local;
      q.m_remote = r.remote;
      q.m_opdate = Time(2026, 3, 1, 10, r.minute);
      q.m_quemsgs = {static_cast<DWORD>(r.minute), 0};
      q.Append(TRUE, FALSE);
    }
  }
  // Both names are known from the rows above, so these calls look up their ids and add nothing.
  const DWORD a = owner_.GetObjectId("PO-A", 0), b = owner_.GetObjectId("PO-B", 0);
  DBQueueFetchRecord pair(&db_, &owner_);
  ASSERT_TRUE(pair.Open(FALSE));
  std::vector<DWORD> found;
  for (BOOL on = pair.Find(a, b); on; on = pair.FetchNext()) found.push_back(pair.m_quemsgs.msgs);
  EXPECT_EQ(found, (std::vector<DWORD>{0, 5}));
  // After the loop has run out, the buffer still holds the last match and not the record that
  // follows the pair.
  EXPECT_STREQ(pair.m_remote, "PO-B");

  DBQueueLatestFetchRecord latest(&db_, &owner_);
  ASSERT_TRUE(latest.Open(FALSE));
  EXPECT_TRUE(latest.FindLatest(a, b, Time(2026, 3, 1, 10, 5)));
  EXPECT_EQ(latest.m_quemsgs.msgs, 5u);
  // The time must match exactly: there is a record at 10:00, but it is not taken as the latest one
  // before 10:03. The last check shows that direction counts too, since only PO-A to PO-B was
  // stored.
  EXPECT_FALSE(latest.FindLatest(a, b, Time(2026, 3, 1, 10, 3)));
  EXPECT_FALSE(latest.FindLatest(b, a, Time(2026, 3, 1, 10, 5)));
}

TEST_F(SearchTest, DeleteBeforeTakesWhatLiesBeforeTheCutoffAndTheFilterAccepts) {
  DBStatusRecord status(&db_, &owner_);
  ASSERT_TRUE(status.Open(TRUE));
  AddAlert(status, 11, 0, Time(2026, 3, 1, 10, 29), 1, 1);  // hidden alerts go as well
  AddAlert(status, 11, 0, Time(2026, 3, 1, 10, 30), 2);
  AddAlert(status, 12, 0, Time(2026, 2, 28, 23, 0), 3);
  AddAlert(status, 12, 0, Time(2026, 3, 2, 9, 0), 4);
  EXPECT_EQ(status.DeleteBefore(Time(2026, 2, 1, 0, 0)), 0);
  char text[16];
  // The default is an empty text, so a length of 0 means that the key was not written.
  EXPECT_EQ(GetPrivateProfileString("Database", "STATUSUncompactedCount", "", text, sizeof text, "TALWIEW.INI"), 0)
      << "nothing deleted, nothing counted";
  // The cutoff itself is not included: 10:29 goes and 10:30 stays. The other one deleted is of 28
  // February, so the deletion covers several objects.
  EXPECT_EQ(status.DeleteBefore(Time(2026, 3, 1, 10, 30)), 2);
  EXPECT_EQ(Alerts(11, 0), (std::vector<std::pair<DWORD, BYTE>>{{2, 0}}));
  EXPECT_EQ(Alerts(12, 0), (std::vector<std::pair<DWORD, BYTE>>{{4, 0}}));
  GetPrivateProfileString("Database", "STATUSUncompactedCount", "", text, sizeof text, "TALWIEW.INI");
  EXPECT_STREQ(text, "2");

  // KYV keeps every record that is not paired, whatever its age.
  DBKYVRecord kyv(&db_, &owner_);
  ASSERT_TRUE(kyv.Open(TRUE));
  // The message id shows the flags, 100 to 103. Paired is bit 1, so 101 and 103 go, while 100 and
  // 102 stay although they are just as old.
  for (BYTE flags : {0, 1, 2, 3}) AddKYV(kyv, "PO-A", "PO-B", 100 + flags, 1, flags, Time(2026, 3, 1, 8, 0));
  EXPECT_EQ(kyv.DeleteBefore(Time(2026, 3, 1, 9, 0)), 2);
  EXPECT_EQ(KYVOf(owner_.GetObjectId("PO-B", 0)), (std::vector<std::vector<DWORD>>{{100, 1, 0}, {102, 1, 2}}));
}

TEST_F(SearchTest, KYVPairingAndHidingRewriteOnlyTheFlags) {
  DBKYVRecord kyv(&db_, &owner_);
  ASSERT_TRUE(kyv.Open(TRUE));
  AddKYV(kyv, "PO-A", "PO-B", 7, 1, CKYVItem::kHidden, Time(2026, 3, 1, 8, 0));  // sent, hidden, unpaired
  AddKYV(kyv, "PO-A", "PO-B", 8, 1, 0, Time(2026, 3, 1, 8, 5));
  AddKYV(kyv, "PO-A", "", 9, 1, 0, Time(2026, 3, 1, 8, 6));  // to a mobile user: DESTNAME names it
  // With an empty destination post office, the destination name becomes the object, entered under
  // type 20.
  EXPECT_EQ(owner_.objects["Admin"].second, 20u);
  const DWORD dest = owner_.GetObjectId("PO-B", 0);

  // The applied side of message 7 arrives: its partner becomes exactly "paired".
  DBKYVFetchRecord cursor(&db_, &owner_);
  ASSERT_TRUE(cursor.Open(FALSE));
  cursor.m_srcpo = "PO-A";
  cursor.m_destpo = "PO-B";
  cursor.m_msgid = 7;
  cursor.m_origin = 1;
  cursor.m_flags = CKYVItem::kPaired;
  // Without m_merge the new flags replace the old ones, so the hidden mark of message 7 is lost: 2
  // becomes 1 and not 3.
  EXPECT_EQ(cursor.ModifyByKey(&cursor), 1);
  // Merged flags are OR-ed into what the record holds.
  cursor.m_msgid = 8;
  cursor.m_merge = 1;
  cursor.m_flags = CKYVItem::kHidden;
  EXPECT_EQ(cursor.ModifyByKey(&cursor), 1);
  cursor.m_flags = CKYVItem::kPaired;
  EXPECT_EQ(cursor.ModifyByKey(&cursor), 1);
  // Message 8 went from 0 to 2 and then to 3. Message 9 is missing here because its destination is
  // Admin and not PO-B.
  EXPECT_EQ(KYVOf(dest), (std::vector<std::vector<DWORD>>{{7, 1, 1}, {8, 1, 3}}));

  DBKYVFetchRecord read(&db_, &owner_);
  ASSERT_TRUE(read.Open(FALSE));
  ASSERT_TRUE(read.Find(owner_.GetObjectId("Admin", 20)));
  EXPECT_STREQ(read.m_destpo, "Admin");
  EXPECT_STREQ(read.m_srcpo, "PO-A");
  EXPECT_FALSE(read.Find(999));
}

TEST_F(SearchTest, RewritingVisitsEveryMatchAcrossSearchBatches) {
  // More records of one destination than one search gives: the rewrite goes on from
  // where each batch ended, without skipping or repeating a record.
  DBKYVRecord kyv(&db_, &owner_);
  ASSERT_TRUE(kyv.Open(TRUE));
  constexpr DWORD kCount = 250;
  for (DWORD id = 1; id <= kCount; ++id) AddKYV(kyv, "PO-A", "PO-B", id, 1, 0, Time(2026, 3, 1, 8, 0));
  const DWORD dest = owner_.GetObjectId("PO-B", 0);

  DBKYVFetchRecord cursor(&db_, &owner_);
  ASSERT_TRUE(cursor.Open(FALSE));
  cursor.m_srcpo = "PO-A";
  cursor.m_destpo = "PO-B";
  cursor.m_origin = 1;
  cursor.m_flags = CKYVItem::kPaired;
  // The ids picked are the first, the last and those on both sides of 100 and 200, where a search
  // that goes on in batches could miss a record or take it twice.
  for (DWORD id : {1u, 100u, 101u, 200u, 201u, 250u}) {
    cursor.m_msgid = id;
    EXPECT_EQ(cursor.ModifyByKey(&cursor), 1) << id;
  }
  cursor.m_msgid = kCount + 1;
  EXPECT_EQ(cursor.ModifyByKey(&cursor), 0);
  // With m_match at 0 the message id no longer limits the rewrite. It still holds 251, which no
  // record has, and yet all 250 records of the destination are changed.
  cursor.m_match = 0;
  cursor.m_merge = 1;
  cursor.m_flags = CKYVItem::kHidden;
  EXPECT_EQ(cursor.ModifyByKey(&cursor), static_cast<int32_t>(kCount));

  std::vector<std::vector<DWORD>> rows = KYVOf(dest);
  ASSERT_EQ(rows.size(), kCount);
  // Sorted by message id, the first value of a row, so that id n is found at index n - 1 whatever
  // order the index gives.
  std::sort(rows.begin(), rows.end());
  for (DWORD id = 1; id <= kCount; ++id) {
    const bool paired = id == 1 || id == 100 || id == 101 || id == 200 || id == 201 || id == 250;
    // Hidden is OR-ed in, so a paired record goes from 1 to 3 and the others from 0 to 2. A record
    // left out would still show 1 or 0.
    EXPECT_EQ(rows[id - 1], (std::vector<DWORD>{id, 1, paired ? 3u : 2u})) << id;
  }
}

TEST_F(SearchTest, HideRecordAndHideAllRewriteTheAlertsOfAPair) {
  DBStatusRecord status(&db_, &owner_);
  ASSERT_TRUE(status.Open(TRUE));
  const STATTIME t = Time(2026, 3, 1, 10, 0);
  AddAlert(status, 11, 12, t, 5);
  AddAlert(status, 11, 12, t, 6);
  AddAlert(status, 11, 12, Time(2026, 3, 1, 11, 0), 5, 1);
  AddAlert(status, 11, 0, t, 5);

  DBStatusFetchRecord cursor(&db_, &owner_);
  ASSERT_TRUE(cursor.Open(FALSE));
  cursor.m_object1 = 11;
  cursor.m_object2 = 12;
  cursor.m_time = t;
  cursor.m_ruleNumber = 6;
  cursor.m_flags = 1;
  // Pair, time and rule must all match: the alert of rule 5 at the same time keeps its flags.
  EXPECT_EQ(cursor.ModifyByKey(&cursor), 1);  // Hide Record
  EXPECT_EQ(Alerts(11, 12), (std::vector<std::pair<DWORD, BYTE>>{{5, 0}, {6, 1}, {5, 1}}));
  cursor.m_match = 0;
  cursor.m_merge = 1;
  // The count is of the records matched, not of those changed: all three alerts of the pair, two
  // of which were hidden already.
  EXPECT_EQ(cursor.ModifyByKey(&cursor), 3);  // Hide All
  EXPECT_EQ(Alerts(11, 12), (std::vector<std::pair<DWORD, BYTE>>{{5, 1}, {6, 1}, {5, 1}}));
  EXPECT_EQ(Alerts(11, 0), (std::vector<std::pair<DWORD, BYTE>>{{5, 0}})) << "an object's own alerts are apart";
}

TEST_F(SearchTest, ObjectsAndConnectionsAreRewrittenByTheirKey) {
  DBObjectRecord object(&db_, &owner_);
  ASSERT_TRUE(object.Open(TRUE));
  for (DWORD id : {11u, 12u, 11u}) {  // a table edited elsewhere may hold an id twice
    object.NewRecord();
    object.m_id = id;
    object.m_name = id == 11 ? "PO-A" : "PO-B";
    object.Append(FALSE, FALSE);
  }
  CObjectItem entry;
  entry.m_id = 11;
  object.ClearValues();
  object.m_id = 11;
  object.m_name = "PO-A";
  object.m_status = 2;
  object.m_nextDate = Time(2026, 3, 2, 6, 0);
  // The key is taken from entry and the new values from the record's own fields. Both rows with id
  // 11 are rewritten, hence 2.
  EXPECT_EQ(object.UpdateObject(entry), 2);
  entry.m_id = 13;
  // The record's own m_id is still 11, so a result of 0 shows that only the id in entry is
  // searched for.
  EXPECT_EQ(object.UpdateObject(entry), 0);
  {
    DBObjectRecord read(&db_, &owner_);
    std::vector<std::pair<DWORD, BYTE>> rows;
    for (BOOL on = read.OpenFirst(FALSE) && read.HasRecord(); on; on = read.FetchNext())
      rows.emplace_back(read.m_id, read.m_status);
    EXPECT_EQ(rows, (std::vector<std::pair<DWORD, BYTE>>{{11, 2}, {12, 0}, {11, 2}}));
  }

  DBObjectConnRecord conn(&db_, &owner_);
  ASSERT_TRUE(conn.Open(TRUE));
  conn.NewRecord();
  conn.m_object1 = 11;
  conn.m_object2 = 12;
  conn.Append(FALSE, FALSE);
  conn.m_status1 = 2;
  conn.m_status2 = 0;
  conn.m_queue2 = 42;
  // The same object gives the key and the new values. Its object ids are unchanged since the
  // append, so it finds the row just written.
  EXPECT_EQ(conn.UpdateConnection(conn), 1);

  DBObjectConnRecord read(&db_, &owner_);
  ASSERT_TRUE(read.OpenFirst(FALSE));
  EXPECT_EQ(read.m_status1, 2);
  EXPECT_EQ(read.m_status2, 0);
  EXPECT_EQ(read.m_queue2, 42u);
}

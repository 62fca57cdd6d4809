// The object and connection caches over the OBJECT and OBJCONN tables of a scratch
// database: order, duplicates, new ids, write-back and change notices.
#include "statdb_fixture.h"

namespace {

using CacheTest = StatDatabaseTest;

// Appends an OBJECT row directly, as a table edited outside the program would hold it.
void AppendObjectRow(CXDatabase* db, DBRecordOwner* owner, DWORD id, LPCSTR name) {
  DBObjectRecord row(db, owner);
  ASSERT_TRUE(row.Open(FALSE));
  row.NewRecord();
  row.m_id = id;
  row.m_name = name;
  row.Append(TRUE, FALSE);
}

std::vector<std::string> Names(const CObjectCache& cache) {
  std::vector<std::string> names;
  for (int i = 0; cache.GetAt(i); ++i) names.emplace_back(cache.GetAt(i)->m_name);
  return names;
}

}  // namespace

TEST_F(CacheTest, NewObjectsGetIdsFromElevenAndAreOrderedByUpperCasedNameGreatestFirst) {
  CObjectCache& objects = sdb_.Objects();
  EXPECT_EQ(objects.GetHighestId(), 10);
  EXPECT_EQ(sdb_.GetObjectId("beta", 0), 11u);
  EXPECT_EQ(sdb_.GetObjectId("ALPHA", 30), 12u);
  EXPECT_EQ(sdb_.GetObjectId("Gamma", 20), 13u);
  EXPECT_EQ(Names(objects), (std::vector<std::string>{"Gamma", "beta", "ALPHA"}));

  // Lookups ignore case and never add a second object.
  EXPECT_EQ(sdb_.GetObjectId("BETA", 0), 11u);
  EXPECT_EQ(sdb_.GetObjectId("alpha", 0), 12u);
  EXPECT_EQ(objects.FindByName("zeta"), nullptr);  // sorts before every entry
  EXPECT_EQ(objects.FindByName("aaa"), nullptr);   // and after every entry
  EXPECT_EQ(objects.GetCount(), 3);
  EXPECT_EQ(objects.FindById(12)->m_type, 30);

  // Each add was announced once as a new object, with its cache entry.
  ASSERT_EQ(Notices().size(), 3u);
  EXPECT_EQ(Notices()[0].kind, kNoticeNewObject);
  EXPECT_EQ(Notices()[2].entry, objects.FindById(13));
  EXPECT_EQ(CountRows<DBObjectRecord>(), 3);
}

TEST_F(CacheTest, AnEmptyNameGivesIdZeroAndAddsNothing) {
  EXPECT_EQ(sdb_.GetObjectId("", 0), 0u);
  EXPECT_EQ(sdb_.GetObjectId(nullptr, 30), 0u);
  EXPECT_EQ(sdb_.Objects().GetCount(), 0);
  EXPECT_EQ(CountRows<DBObjectRecord>(), 0);
  EXPECT_TRUE(Notices().empty());
  // The next real object still gets the first id.
  EXPECT_EQ(sdb_.GetObjectId("PO1", 0), 11u);
}

TEST_F(CacheTest, LoadingKeepsTheFirstOfDuplicateNamesAndLogsItEvenWhileLoggingIsOff) {
  sdb_.CloseTables();
  AppendObjectRow(&db_, &sdb_, 5, "Alpha");
  AppendObjectRow(&db_, &sdb_, 7, "ALPHA");
  AppendObjectRow(&db_, &sdb_, 6, "beta");
  EnableStatusLogFile(TRUE);
  ASSERT_TRUE(sdb_.Open(&db_, nullptr, CStatDatabase::kStateReopen, FALSE));
  EXPECT_TRUE(IsStatusLogFileEnabled());  // restored after loading

  CObjectCache& objects = sdb_.Objects();
  ASSERT_EQ(objects.GetCount(), 2);
  EXPECT_EQ(objects.FindByName("alpha")->m_id, 5u);
  EXPECT_EQ(objects.FindById(7), nullptr);
  const std::string log = StatusLog();
  EXPECT_NE(log.find("Warning: Duplicate Object name in database, please delete it manually"), std::string::npos);
  // Ids below 11 in the table leave the first new id at 11.
  EXPECT_EQ(objects.GetHighestId(), 10);
  EXPECT_EQ(sdb_.GetObjectId("new", 0), 11u);
}

TEST_F(CacheTest, WrittenBackObjectsAndConnectionsReadBackInAFreshCache) {
  const DWORD a = sdb_.GetObjectId("A", 0), b = sdb_.GetObjectId("B", 0);
  CObjectItem* obj = sdb_.Objects().FindById(a);
  obj->m_adminName = "Admin";
  obj->m_kyvSent = 42;
  obj->m_nextDate = Time(2026, 3, 1, 10, 30);
  sdb_.Objects().WriteObject(*obj);
  CConnEntry* conn = sdb_.GetConnection(b, a);
  conn->m_status1 = 2;
  conn->m_queue2 = 9;
  conn->m_connRecord1 = 123;  // the cache's own: never stored
  sdb_.Connections().WriteConnection(*conn);

  CStatDatabase fresh;
  ASSERT_TRUE(fresh.Open(&db_, nullptr, CStatDatabase::kStateFirstOpen, FALSE));
  const CObjectItem* back = fresh.Objects().FindByName("a");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_adminName, "Admin");
  EXPECT_EQ(back->m_kyvSent, 42u);
  EXPECT_EQ(back->m_nextDate, Time(2026, 3, 1, 10, 30));
  const CConnEntry* pair = fresh.FindConnection(a, b);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->m_status1, 2);
  EXPECT_EQ(pair->m_status2, 0);
  EXPECT_EQ(pair->m_queue2, 9u);
  EXPECT_EQ(pair->m_connRecord1, 0u);
  fresh.CloseTables();
}

TEST_F(CacheTest, AConnectionIsOnePairWhicheverWayItIsAskedFor) {
  for (DWORD id = 11; id <= 14; ++id) sdb_.GetObjectId(("P" + std::to_string(id)).c_str(), 0);
  CConnEntry* first = sdb_.GetConnection(14, 12);
  EXPECT_EQ(sdb_.GetConnection(12, 14), first);
  EXPECT_EQ(first->m_object1, 12u);
  EXPECT_EQ(first->m_object2, 14u);
  EXPECT_EQ(sdb_.FindConnection(14, 12), first);
  sdb_.GetConnection(11, 13);
  sdb_.GetConnection(12, 13);
  EXPECT_EQ(sdb_.FindConnection(11, 12), nullptr);  // finding never adds

  // Greatest pair first, object 1 before object 2.
  CConnectionCache& conns = sdb_.Connections();
  ASSERT_EQ(conns.GetCount(), 3);
  EXPECT_EQ(conns.GetAt(0), first);
  EXPECT_EQ(conns.GetAt(1)->m_object2, 13u);
  EXPECT_EQ(conns.GetAt(2)->m_object1, 11u);
  EXPECT_EQ(conns.GetAt(3), nullptr);
  EXPECT_EQ(CountRows<DBObjectConnRecord>(), 3);
  ASSERT_EQ(Notices().size(), 4u + 3u);
  EXPECT_EQ(Notices()[4].kind, kNoticeNewConnection);
  EXPECT_EQ(Notices()[4].entry, first);

  // A pair with no object is no connection.
  EXPECT_EQ(sdb_.GetConnection(0, 12), nullptr);
  EXPECT_EQ(conns.GetCount(), 3);
}

TEST_F(CacheTest, TheMergedRecordSlotsBelongToTheReportingDirectionAndAreReset) {
  const DWORD a = sdb_.GetObjectId("A", 0), b = sdb_.GetObjectId("B", 0);
  CConnEntry* conn = sdb_.GetConnection(a, b);
  *sdb_.GetConnAggregateSlot(a, b) = 5;
  *sdb_.GetConnAggregateSlot(b, a) = 8;
  EXPECT_EQ(conn->m_connRecord1, 5u);
  EXPECT_EQ(conn->m_connRecord2, 8u);
  sdb_.ResetConnAggregateSlots();
  EXPECT_EQ(conn->m_connRecord1 + conn->m_connRecord2, 0u);
  EXPECT_EQ(sdb_.GetConnAggregateSlot(a, 99), nullptr);
}

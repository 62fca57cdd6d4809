// Record routing and storing: which records reach their tables, what they do to the
// caches on the way, and the order in which the rules see them and their alerts are run.
#include "statdb_fixture.h"
#include "win/clock.h"
#include "win/user_host.h"

namespace {

using StoreTest = StatDatabaseTest;

}  // namespace

TEST_F(StoreTest, RecordsThatFailValidationOrResolutionAreDropped) {
  using Fill = std::function<void(CStatItem&)>;
  // Each of these three helpers returns a function that fills a record later, so the arguments are
  // captured by copy: the helper's own parameters are gone by then. The cast inside is unchecked,
  // so the helper must match the record type given in the case.
  auto queue = [](LPCSTR local, LPCSTR remote, DWORD waiting) -> Fill {
    return [=](CStatItem& i) {
      auto& q = static_cast<CQueueItem&>(i);
      q.m_local = local;
      q.m_remote = remote;
      q.m_quemsgs.msgs = waiting;
      q.m_opdate = 1000000000;
    };
  };
  auto conn = [](LPCSTR local, LPCSTR remote, BYTE remstatus) -> Fill {
    return [=](CStatItem& i) {
      auto& c = static_cast<CConnItem&>(i);
      c.m_local = local;
      c.m_remote = remote;
      c.m_remstatus = remstatus;
      c.m_opdate = 1000000000;
    };
  };
  auto kyv = [](LPCSTR srcpo, LPCSTR destpo) -> Fill {
    return [=](CStatItem& i) {
      auto& k = static_cast<CKYVItem&>(i);
      k.m_srcpo = srcpo;
      k.m_destpo = destpo;
      k.m_origin = 1;
      k.m_msgid = 1;
      k.m_opdate = 1000000000;
    };
  };
  // The cases share one database and run in order, so objects made by one are known to the next.
  // The names A and a count as equal. The connection record with remstatus 7 is corrected and
  // stored, not dropped. In the end there are three objects, A, B and C, although the only record
  // naming C is not stored.
  struct Case {
    const char* what;
    int16_t type;
    Fill fill;
    bool stored;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"queue with messages", 52, queue("A", "B", 3), true, nullptr},
      {"empty queue that was empty", 52, queue("A", "C", 0), false, nullptr},
      {"queue without remote", 52, queue("A", "", 3), false,
       "!Warning: Source or Destination PO in Queue record is NULL -- record skipped"},
      {"queue to itself", 52, queue("A", "a", 3), false,
       "!Warning: Local PO and Remote PO in Queue record are equal -- record skipped"},
      {"connection corrected", 50, conn("A", "B", 7), true, "!Warning: Invalid Conn::remstatus value -- using default"},
      {"connection to itself", 50, conn("B", "B", 0), false,
       "!Warning: Local PO and RemotePO in Connection record are equal -- record skipped"},
      {"kyv", 10, kyv("A", "B"), true, nullptr},
      {"kyv without source", 20, kyv("", "B"), false,
       "!Warning: Source or Destination PO in KYV record is NULL -- record skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectWarnings();
    // The three tables are counted together, so one difference serves every type and also shows a
    // row that went to the wrong table.
    const int before = CountRows<DBQueueRecord>() + CountRows<DBConnRecord>() + CountRows<DBKYVRecord>();
    // True for the dropped records too: a record that is skipped is not a failure of the store.
    EXPECT_TRUE(Store<CStatItem>(c.type, c.fill));
    const int after = CountRows<DBQueueRecord>() + CountRows<DBConnRecord>() + CountRows<DBKYVRecord>();
    EXPECT_EQ(after - before, c.stored ? 1 : 0);
    if (c.warning)
      EXPECT_EQ(Warnings(), std::vector<std::string>{c.warning});
    else
      EXPECT_TRUE(Warnings().empty());
  }
  // Only named objects were added: the empty names gave none.
  EXPECT_EQ(sdb_.Objects().GetCount(), 3);
}

TEST_F(StoreTest, AnUnknownRecordTypeIsLoggedAndSelectsNothing) {
  std::vector<std::string> texts;
  // The handler below captures nothing, so it reaches the list through a static pointer, which a
  // lambda may use without a capture.
  static std::vector<std::string>* seen;
  seen = &texts;
  SetStatusTextHandler([](int, LPCSTR text, UINT) { seen->push_back(text); });
  EXPECT_EQ(sdb_.BeginRecord(41), nullptr);
  // Removed before texts goes out of scope, because the handler writes into it.
  SetStatusTextHandler(nullptr);
  EXPECT_EQ(texts, std::vector<std::string>{"Unknown record type while parsing -- record skipped"});
  EXPECT_EQ(sdb_.GetCurrentRecord(), nullptr);
}

TEST_F(StoreTest, QueueRecordsKeepTheReportingDirectionsCountAndDates) {
  auto queue = [&](LPCSTR local, LPCSTR remote, DWORD waiting, STATTIME at) {
    return Store<CQueueItem>(52, [&](CQueueItem& q) {
      q.m_local = local;
      q.m_remote = remote;
      q.m_quemsgs.msgs = waiting;
      q.m_opdate = at;
    });
  };
  // A quarter of an hour apart: 10:00, 10:15 and 10:30. Distinct times show which of the two dates
  // each record moved.
  const STATTIME t1 = Time(2026, 5, 4, 10, 0), t2 = t1 + 900, t3 = t2 + 900;
  queue("PO2", "PO1", 5, t1);  // PO2 gets id 11: it is object 1
  CConnEntry* conn = sdb_.FindConnection(11, 12);
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(conn->m_queue1, 5u);
  EXPECT_EQ(conn->m_connType1, 4u);
  EXPECT_EQ(conn->m_lastDate1, t1);
  EXPECT_EQ(conn->m_connType2, 0u);
  queue("PO2", "PO1", 0, t2);  // emptied: stored, and news
  queue("PO2", "PO1", 0, t3);  // still empty: only the queue date moves
  EXPECT_EQ(conn->m_queue1, 0u);
  EXPECT_EQ(conn->m_queueDate1, t3);
  // The third record brought no news, so this date stays at 10:15 while the queue date has gone on
  // to 10:30. That record also adds no row, which leaves two.
  EXPECT_EQ(conn->m_lastDate1, t2);
  EXPECT_EQ(CountRows<DBQueueRecord>(), 2);
  // The other direction is reported by object 2.
  queue("PO1", "PO2", 7, t3);
  // PO1 is object 2 of the same connection entry, so its report goes to the second set of fields
  // and leaves the first alone.
  EXPECT_EQ(conn->m_queue2, 7u);
  EXPECT_EQ(conn->m_queue1, 0u);

  // Every change reached OBJCONN at once.
  int rows = 0;
  ForEachRow<DBObjectConnRecord>([&](const DBObjectConnRecord& r) {
    // Counted because the checks in this loop would pass unnoticed on an empty table; it also
    // proves that both directions share one row.
    ++rows;
    EXPECT_EQ(r.m_queue2, 7u);
    EXPECT_EQ(r.m_queueDate1, t3);
  });
  EXPECT_EQ(rows, 1);
}

TEST_F(StoreTest, PostOfficeRecordsFileUnderTheReportedOfficeAndMakeItAPostOffice) {
  // A queue record names PO1 first as a remote end (an external queue).
  Store<CQueueItem>(52, [](CQueueItem& q) {
    q.m_local = "PO2";
    q.m_remote = "PO1";
    q.m_quemsgs.msgs = 1;
  });
  // The starting point for the test: without it, the later change of type and its notice would
  // prove nothing.
  ASSERT_EQ(sdb_.Objects().FindByName("PO1")->m_type, kObjExternalQueue);
  // Drops the notices from creating PO1 and PO2, so that the two expected below come from the post
  // office record alone.
  Notices().clear();
  const STATTIME at = Time(2026, 5, 4, 10, 0);
  Store<CPOItem>(51, [&](CPOItem& p) {
    p.m_local = "PO2";
    p.m_remote = "PO1";  // reported on PO1's behalf
    p.m_adminname = "Admin";
    // Not known yet, so storing the record has to create this object before PO1 can refer to it by
    // id. That is also the order of the notices.
    p.m_adminpo = "HUB";
    p.m_opdate = at;
  });
  const CObjectItem* po1 = sdb_.Objects().FindByName("PO1");
  EXPECT_EQ(po1->m_type, kObjPostOffice);
  EXPECT_EQ(po1->m_lastDate, at);
  EXPECT_EQ(po1->m_adminName, "Admin");
  const CObjectItem* hub = sdb_.Objects().FindByName("HUB");
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->m_type, kObjExternalQueue);
  EXPECT_EQ(po1->m_adminPO, hub->m_id);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[0].kind, kNoticeNewObject);      // HUB
  EXPECT_EQ(Notices()[1].kind, kNoticeObjectChanged);  // PO1 became a post office
  EXPECT_EQ(CountRows<DBPORecord>(), 1);
}

TEST_F(StoreTest, RulesSeeTheResolvedRecordAndItsAlertsAreWrittenAfterTheAppendInFiringOrder) {
  // AddRule passes the threshold on with its own type, so the braces name the type meant for the
  // rule's constructor.
  AddRule<CNotifyPOSize>(DWORD{0});     // any directory entry
  AddRule<CNotifyPOMsgStore>(WORD{1});  // over 1 MB stored
  AddRule<CNotifyMsgQueueSize>(WORD{0});
  std::vector<int> poRowsAtWrite;
  // The host calls this just before it writes an alert, so each number is the count of stored rows
  // at that moment. A 1 means that the record was appended first; a 0 would mean that the alert
  // came too early.
  host_.onWrite = [&](const CAlertItem&) { poRowsAtWrite.push_back(CountRows<DBPORecord>()); };

  EXPECT_TRUE(Store<CPOItem>(51, [](CPOItem& p) {
    p.m_local = "PO1";
    p.m_dirents = 5;
    // Three megabytes, over the rule's limit of one.
    p.m_strdmsgs.bytes = 3 * 1048576;
    p.m_opdate = 1000000000;
  }));
  EXPECT_EQ(poRowsAtWrite, (std::vector<int>{1, 1}));
  std::vector<DWORD> rules;
  ForEachRow<DBStatusRecord>([&](const DBStatusRecord& r) {
    rules.push_back(r.m_ruleNumber);
    EXPECT_EQ(r.m_object1, 11u);
    // Alert times are cut to the whole minute: 1000000000 leaves 40 over, which gives 999999960.
    EXPECT_EQ(r.m_time, 1000000000u - 1000000000u % 60);
  });
  EXPECT_EQ(rules, (std::vector<DWORD>{1, 2}));

  // A queue record that fails validation is not evaluated; one that passes fires.
  Store<CQueueItem>(52, [](CQueueItem& q) {
    // The remote name is left out, which fails validation, so the queue rule must not fire
    // although 4 messages exceed its limit of 0.
    q.m_local = "PO1";
    q.m_quemsgs.msgs = 4;
  });
  EXPECT_EQ(CountRows<DBStatusRecord>(), 2);
  Store<CQueueItem>(52, [](CQueueItem& q) {
    q.m_local = "PO1";
    q.m_remote = "PO2";
    q.m_quemsgs.msgs = 4;
  });
  EXPECT_EQ(CountRows<DBStatusRecord>(), 3);
}

TEST_F(StoreTest, DirectoryExchangeRecordsArePairedAndCountedAtTheDestination) {
  // The message id is the same for all, so the records differ only in origin, object type and
  // permissions.
  auto kyv = [&](DWORD origin, DWORD objtype, DWORD objperm) {
    return Store<CKYVItem>(10, [&](CKYVItem& k) {
      k.m_srcpo = "SRC";
      k.m_destpo = "DST";
      k.m_msgid = 77;
      k.m_origin = origin;
      k.m_objtype = objtype;
      k.m_objperm = objperm;
      k.m_opdate = 1000000000;
    });
  };
  // Reads the flags afresh from the table each time, because storing one record can also change
  // the row of an earlier one.
  auto flags = [&] {
    std::vector<int> out;
    ForEachRow<DBKYVRecord>([&](const DBKYVRecord& r) { out.push_back(r.m_flags); });
    return out;
  };
  kyv(1, 1, 0x1234);  // sent: the applied side has not reported yet
  EXPECT_EQ(flags(), std::vector<int>{0});
  kyv(2, 1, 0x0042);  // applied: both sides are now paired
  // The second record finds the first by its message and sets the flag in both rows, so the 0 seen
  // before has become 1.
  EXPECT_EQ(flags(), (std::vector<int>{1, 1}));
  kyv(1, 40, 0x1234);  // needs no partner, counts nothing
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1}));

  const CObjectItem* dst = sdb_.Objects().FindByName("DST");
  // Still one of each after three records: the one of type 40 gets its flag at once but is left
  // out of the counts.
  EXPECT_EQ(dst->m_kyvSent, 1u);
  EXPECT_EQ(dst->m_kyvApplied, 1u);
  // The propagation flags sit in the reporting side's direction: SRC (id 11, object 1)
  // reports the sent message, DST (object 2) the applied one.
  const CConnEntry* conn = sdb_.FindConnection(11, 12);
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(conn->m_kyvType1, 0x1234u);
  EXPECT_EQ(conn->m_kyvType2, 0x0042u);
}

TEST_F(StoreTest, ACallScheduleSetsTheEarliestComingCallAndIsNeverStored) {
  // The next call is worked out from the current time, so the clock is held still to give fixed
  // answers.
  WinClockSetLocal(2026, 5, 4, 9, 0, 0);  // a Monday
  auto schedule = [&](LPCSTR time) {
    return Store<CCallItem>(53, [&](CCallItem& c) {
      // Times are minutes after midnight, given as text: 730 is 12 hours and 10 minutes.
      c.m_local = "PO1";
      c.m_time = time;
      c.m_date = "any";
      c.m_days = "any";
      c.m_hours = "8-18";
      c.m_weeks = "any";
      c.m_size = "0";
    });
  };
  EXPECT_TRUE(schedule("730"));  // 12:10 daily
  const CObjectItem* po = sdb_.Objects().FindByName("PO1");
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->m_type, kObjPostOffice);
  EXPECT_EQ(po->m_nextDate, Time(2026, 5, 4, 12, 10));
  schedule("900");  // 15:00 comes later: kept
  EXPECT_EQ(po->m_nextDate, Time(2026, 5, 4, 12, 10));
  schedule("600");  // 10:00 comes first
  // 600 is 10:00, still ahead of the clock's 9:00 and earlier than 12:10, so it replaces the date.
  EXPECT_EQ(po->m_nextDate, Time(2026, 5, 4, 10, 0));
  // Other tests in this process need the running clock back.
  WinClockUseReal();
}

TEST_F(StoreTest, CheckCountsTheTablesThatExist) {
  // Three results are told apart: 0 when all tables exist, 2 when some are missing, as after
  // removing KYV alone, and 1 when none is left.
  EXPECT_EQ(sdb_.Check(&db_), 0);
  // The files are removed under the database, so it must let go of them first.
  sdb_.CloseTables();
  ASSERT_EQ(std::remove(HostPath("KYV.DBF").c_str()), 0);
  EXPECT_EQ(sdb_.Check(&db_), 2);
  for (const char* t : {"QUEUE", "PO", "CONN", "STATUS", "OBJECT", "OBJCONN"})
    std::remove(HostPath(std::string(t) + ".DBF").c_str());
  EXPECT_EQ(sdb_.Check(&db_), 1);
}

TEST_F(StoreTest, EnsureOpenReopensClosedTablesOnlyWhileLoggedIn) {
  EXPECT_TRUE(sdb_.EnsureOpen(TRUE));
  sdb_.CloseTables();
  EXPECT_FALSE(sdb_.IsOpen());
  EXPECT_TRUE(sdb_.EnsureOpen(TRUE));
  // Opening again after a close leads back to the plain open state, without another call of Open.
  EXPECT_EQ(sdb_.GetState(), CStatDatabase::kStateOpen);
  EXPECT_TRUE(sdb_.IsOpen());

  // Open has not been called on this one, so there is nothing to reopen the tables with.
  CStatDatabase never;
  EXPECT_FALSE(never.EnsureOpen(TRUE));  // no database connection
}

TEST_F(StoreTest, AFailedReopenFailsTheDatabaseForGoodAndIsReportedOnce) {
  // Closed first, so that the damaged file is met when the tables are opened again.
  sdb_.CloseTables();
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the next open.
  std::ofstream(HostPath("OBJECT.DBF"), std::ios::binary | std::ios::trunc) << "damaged";
  // The lines gather over the whole run, so new ones are counted from here and the first of them
  // has this index.
  const size_t before = WinHeadlessLines().size();
  EXPECT_FALSE(sdb_.EnsureOpen(TRUE));
  EXPECT_EQ(sdb_.GetState(), CStatDatabase::kStateFailed);
  // The failure, then that no database operation will be allowed.
  const size_t shown = WinHeadlessLines().size() - before;
  EXPECT_EQ(shown, 2u);
  EXPECT_NE(WinHeadlessLines()[before].find("Database Error: (-1002)"), std::string::npos);
  // No second try, no second message.
  EXPECT_FALSE(sdb_.EnsureOpen(TRUE));
  EXPECT_EQ(WinHeadlessLines().size() - before, shown);
}

TEST_F(StoreTest, AConnectionRecordForWhichARuleFiredBeginsANewMergedRecord) {
  auto conn = [&](DWORD opcomp) {
    return Store<CConnItem>(50, [&](CConnItem& c) {
      c.m_local = "A";
      c.m_remote = "B";
      c.m_transport = 2;  // a LAN
      // In seconds, as the rule shows: its limit of one minute lets 10 and 20 pass and is exceeded
      // by 120.
      c.m_opcomp = opcomp;
      c.m_sndmsgs.msgs = 1;
      c.m_opdate = Time(2026, 5, 4, 10, 0);
    });
  };
  AddRule<CNotifyRouterConnLANCall>(WORD{1});  // calls over a minute
  conn(10);
  conn(20);   // merged into the first
  conn(120);  // fires: stands alone
  std::vector<DWORD> merged;
  // Each row tells how many records went into it. The first holds the two short calls, and the
  // call that fired the rule has a row of its own.
  ForEachRow<DBConnRecord>([&](const DBConnRecord& r) { merged.push_back(r.numRecords); });
  EXPECT_EQ(merged, (std::vector<DWORD>{2, 1}));
  EXPECT_EQ(CountRows<DBStatusRecord>(), 1);
}

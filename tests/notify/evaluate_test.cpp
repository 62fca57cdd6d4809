// Evaluation: every rule firing and not firing on a table of records, the switch, the
// alert status, the late-statistics rule on the virtual clock, and running the alerts.
#include <functional>

#include "notify/actions.h"
#include "notify/evaluate.h"
#include "notifytest.h"
#include "win/clock.h"

namespace {

constexpr STATTIME kOpdate = 819381600;  // a record's operation time

// The default rules give the thresholds that the tables below count on. NotifyTest::SetUp has to
// run first, as it makes the rule list of m_set.
class EvaluateTest : public NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    m_set.CreateDefaults();
    m_host.AddObject(11, 0, "PO-A");
    m_host.AddObject(12, 0, "PO-B");
  }
  // The rule numbers that fired, in order.
  static std::vector<int> Fired(const PendingAlerts& p) {
    std::vector<int> n;
    for (POSITION pos = p.m_alerts.GetHeadPosition(); pos;)
      n.push_back(static_cast<int>(static_cast<CAlertItem*>(p.m_alerts.GetNext(pos))->m_ruleNumber));
    return n;
  }
  // Needs at least one alert: GetHead has no answer for an empty list.
  static const CAlertItem& First(const PendingAlerts& p) { return *static_cast<CAlertItem*>(p.m_alerts.GetHead()); }
  static CObjectItem Entry(STATTIME next) {
    CObjectItem e;
    e.m_id = 11;
    e.m_name = "PO-A";
    e.m_nextDate = next;
    return e;
  }
  static STATTIME Now() { return static_cast<STATTIME>(CTime::GetCurrentTime().GetTime()); }
};

using Evaluator = BOOL (*)(CStatItem*, PendingAlerts*);

// make builds the record when the row runs, so each row gets a fresh one. fired lists the rule
// numbers in firing order; when it is empty, description is not looked at.
struct RecordCase {
  const char* what;
  std::function<std::unique_ptr<CStatItem>()> make;
  Evaluator evaluate;
  std::vector<int> fired;
  const char* description;  // of the first alert
};

// Names its post office by text and not by id, so the 11 that AlertsNameTheirObjectsAndTime
// expects has to be found through the name PO-A. fill runs last and may override the preset
// fields.
std::unique_ptr<CStatItem> PO(std::function<void(CPOItem&)> fill) {
  auto po = std::make_unique<CPOItem>();
  po->m_local = "PO-A";
  po->m_opdate = kOpdate;
  fill(*po);
  return po;
}
std::unique_ptr<CStatItem> Conn(std::function<void(CConnItem&)> fill) {
  auto c = std::make_unique<CConnItem>();
  c->m_localId = 11;
  c->m_remoteId = 12;
  c->m_opdate = kOpdate;
  fill(*c);
  return c;
}
std::unique_ptr<CStatItem> KYV(DWORD operror, DWORD opcomp) {
  auto k = std::make_unique<CKYVItem>();
  k->m_destId = 12;
  k->m_opdate = kOpdate;
  k->m_operror = operror;
  k->m_opcomp = opcomp;
  return k;
}
std::unique_ptr<CStatItem> Queue(DWORD msgs) {
  auto q = std::make_unique<CQueueItem>();
  q->m_localId = 11;
  q->m_remoteId = 12;
  q->m_opdate = kOpdate;
  q->m_quemsgs.msgs = msgs;
  return q;
}
// Sets no operation time; the alert about such an item is expected to carry the current time.
std::unique_ptr<CStatItem> Object(BYTE type, DWORD sent, DWORD applied, DWORD errors) {
  auto e = std::make_unique<CObjectItem>();
  e->m_id = 11;
  e->m_type = type;
  e->m_kyvSent = sent;
  e->m_kyvApplied = applied;
  e->m_kyvErrors = errors;
  return e;
}

// Many rows sit right at a threshold, and a value equal to it does not fire: 1000 directory
// entries are quiet, 1001 fire. Call and KYV durations are given in seconds and shown in whole
// minutes, so 301 is over a limit of 5 minutes (300) and still reads "5 minutes".
TEST_F(EvaluateTest, EachRuleFiresOnlyOnItsRecords) {
  // Worked values: 10 sent less 4 applied leaves 6, which is over 5; 4 sent and 100 applied must
  // not wrap to a huge unsigned number. One unsent message beside 9 sent is 1 of 10, or 10%. Error
  // value 5 has two bits set (4 + 1) and gives two joined texts. 1300 seconds would break the
  // 20-minute LAN limit (1200), but transport 6 is measured against 40 minutes (2400).
  const RecordCase cases[] = {
      {"1 fires", [] { return PO([](CPOItem& p) { p.m_dirents = 1001; }); }, EvaluatePORules, {1},
       "Number of Directory Entries (1001) > 1000"},
      {"1 counts above 2^31 print unsigned", [] { return PO([](CPOItem& p) { p.m_dirents = 3000000000u; }); },
       EvaluatePORules, {1}, "Number of Directory Entries (3000000000) > 1000"},
      {"1 at the threshold", [] { return PO([](CPOItem& p) { p.m_dirents = 1000; }); }, EvaluatePORules, {}, ""},
      {"2 fires", [] { return PO([](CPOItem& p) { p.m_strdmsgs.bytes = 100 * 1048576 + 1; }); }, EvaluatePORules,
       {2}, "Message Store size (104857601 bytes) exceeds > 100 MB"},
      {"2 at the threshold", [] { return PO([](CPOItem& p) { p.m_strdmsgs.bytes = 100 * 1048576; }); },
       EvaluatePORules, {}, ""},
      {"3 fires", [] { return PO([](CPOItem& p) { p.m_msghsize = 200000; p.m_frspctbl = 2000; }); },
       EvaluatePORules, {3}, "Reclaim is needed"},
      {"3 small message file", [] { return PO([](CPOItem& p) { p.m_msghsize = 100000; p.m_frspctbl = 2000; }); },
       EvaluatePORules, {}, ""},
      {"7 joins the error texts", [] { return KYV(5, 0); }, EvaluateKYVOperationRules, {7},
       "KYV Error occurred: No permission for update/synch,Disallowed update(s)"},
      {"9 fires", [] { return KYV(0, 301); }, EvaluateKYVOperationRules, {9},
       "KYV operation duration (5 minutes) was more than 5 minutes"},
      {"7 and 9 both", [] { return KYV(8, 600); }, EvaluateKYVOperationRules, {7, 9},
       "KYV Error occurred: Synch process terminated due to incorrectly formatted updates"},
      {"7 and 9 quiet", [] { return KYV(0, 300); }, EvaluateKYVOperationRules, {}, ""},
      {"8 with threshold 0", [] { return Object(0, 0, 0, 1); }, EvaluateKYVCountRules, {8},
       "Number of KYV Errors today (1) is more than 0"},
      {"8 not for a mobile user", [] { return Object(20, 0, 0, 9); }, EvaluateKYVCountRules, {}, ""},
      {"10 fires", [] { return Object(0, 10, 4, 0); }, EvaluateKYVCountRules, {10},
       "Outstanding KYV updates (6) is more than 5"},
      {"10 applied above sent", [] { return Object(0, 4, 100, 0); }, EvaluateKYVCountRules, {}, ""},
      {"10 at the threshold", [] { return Object(0, 10, 5, 0); }, EvaluateKYVCountRules, {}, ""},
      {"11 fires", [] { return Conn([](CConnItem& c) { c.m_pktsize = 1; c.m_naksent = 20; c.m_sndmsgs.bytes = 10240; }); },
       EvaluateRouterConnRules, {11}, "Transmission Error Rate (20%) exceeds 10%"},
      {"12 fires", [] { return Conn([](CConnItem& c) { c.m_connerror = 2; }); }, EvaluateRouterConnRules, {12},
       "A call attempt failed: Data connection lost"},
      {"13 LAN call", [] { return Conn([](CConnItem& c) { c.m_transport = 0; c.m_opcomp = 1201; }); },
       EvaluateRouterConnRules, {13}, "LAN call duration (20 minutes) was more than 20 minutes"},
      {"14 modem call", [] { return Conn([](CConnItem& c) { c.m_transport = 6; c.m_opcomp = 2401; }); },
       EvaluateRouterConnRules, {14}, "Telecom call duration (40 minutes) was more than 40 minutes"},
      {"transport 6 never tested by 13", [] { return Conn([](CConnItem& c) { c.m_transport = 6; c.m_opcomp = 1300; }); },
       EvaluateRouterConnRules, {}, ""},
      {"15 fires", [] { return Conn([](CConnItem& c) { c.m_usndmsgs.msgs = 1; c.m_sndmsgs.msgs = 9; }); },
       EvaluateRouterConnRules, {15}, "Percent of messages not sent/received (10%) is more than 5%"},
      {"a quiet connection", [] { return Conn([](CConnItem&) {}); }, EvaluateRouterConnRules, {}, ""},
      {"16 fires", [] { return Queue(16); }, EvaluateMsgQueueRules, {16}, "Message Queue Length (16) is more than 15"},
      {"16 at the threshold", [] { return Queue(15); }, EvaluateMsgQueueRules, {}, ""},
      {"a PO record is not a queue", [] { return PO([](CPOItem& p) { p.m_dirents = 5000; }); },
       EvaluateMsgQueueRules, {}, ""},
      {"kinds without rules", [] { return Object(0, 100, 0, 100); }, EvaluateNoRules, {}, ""},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto item = c.make();
    PendingAlerts pending(&m_set, nullptr);
    // The evaluator has to answer exactly TRUE (1) when something fired, since the right side is a
    // bool.
    EXPECT_EQ(c.evaluate(item.get(), &pending), !c.fired.empty());
    EXPECT_EQ(Fired(pending), c.fired);
    if (!c.fired.empty()) {
      // When two rules fire, this is the text of the first: for 7 and 9 the KYV error.
      EXPECT_EQ(std::string(First(pending).m_description), c.description);
      EXPECT_EQ(First(pending).m_status, 1);  // the default highlight: a warning
      EXPECT_EQ(pending.m_firedRules.GetCount(), static_cast<int>(c.fired.size()));
    }
  }
}

TEST_F(EvaluateTest, AlertsNameTheirObjectsAndTime) {
  struct Case {
    std::unique_ptr<CStatItem> item;
    Evaluator evaluate;
    DWORD object1, object2;
    BOOL now;  // the current time instead of the record's
  } cases[] = {
      {PO([](CPOItem& p) { p.m_dirents = 5000; }), EvaluatePORules, 11, 0, FALSE},
      {KYV(1, 0), EvaluateKYVOperationRules, 12, 0, FALSE},
      {Conn([](CConnItem& c) { c.m_connerror = 3; }), EvaluateRouterConnRules, 11, 12, FALSE},
      {Queue(100), EvaluateMsgQueueRules, 11, 12, FALSE},
      {Object(0, 0, 0, 3), EvaluateKYVCountRules, 11, 0, TRUE},
  };
  for (auto& c : cases) {
    PendingAlerts pending(&m_set, nullptr);
    ASSERT_TRUE(c.evaluate(c.item.get(), &pending));
    const CAlertItem& a = First(pending);
    EXPECT_EQ(a.m_object1, c.object1);
    EXPECT_EQ(a.m_object2, c.object2);
    EXPECT_EQ(a.m_time, c.now ? Now() : kOpdate);
    EXPECT_EQ(a.m_flags, 0);
  }
}

TEST_F(EvaluateTest, NothingIsTestedWhileNotificationIsOff) {
  m_host.enabled = FALSE;
  auto po = PO([](CPOItem& p) { p.m_dirents = 1u << 30; p.m_msghsize = 1u << 30; p.m_frspctbl = 9999; });
  PendingAlerts pending(&m_set, nullptr);
  EXPECT_FALSE(EvaluatePORules(po.get(), &pending));
  // The temporary record lives to the end of the full expression, so get() stays valid during the
  // evaluation.
  EXPECT_FALSE(EvaluateMsgQueueRules(Queue(1u << 30).get(), &pending));
  EXPECT_FALSE(pending.HasAlerts());
}

TEST_F(EvaluateTest, DisabledRulesAreSkippedAndTheHighlightGivesTheStatus) {
  auto* actions = CreateDefaultActionList();
  static_cast<CAction*>(actions->GetAt(actions->FindIndex(1)))->SetEnabled(FALSE);  // highlight off
  m_set.ReplaceRule(new CNotifyPOSize(TRUE, actions, 10));
  auto* errorActions = new CObList(10);
  // A disabled highlight does not decide the status: the enabled one behind it does, so the alert
  // gets 2 (error) and not 1 (warning).
  errorActions->AddTail(new CHiLiteAction(FALSE, CHiLiteAction::kWarning));  // skipped: disabled
  errorActions->AddTail(new CHiLiteAction(TRUE, CHiLiteAction::kError));
  m_set.ReplaceRule(new CNotifyMsgQueueSize(TRUE, errorActions, 10));
  m_set.ReplaceRule(new CNotifyRouterConnFail(FALSE));

  PendingAlerts pending(&m_set, nullptr);
  EvaluatePORules(PO([](CPOItem& p) { p.m_dirents = 11; }).get(), &pending);
  EvaluateMsgQueueRules(Queue(11).get(), &pending);
  // Answers FALSE although two alerts are already pending: the answer is about this call, not
  // about what the list holds.
  EXPECT_FALSE(EvaluateRouterConnRules(Conn([](CConnItem& c) { c.m_connerror = 1; }).get(), &pending));
  ASSERT_EQ(Fired(pending), (std::vector<int>{1, 16}));
  EXPECT_EQ(First(pending).m_status, kAlertNoStatus);
  EXPECT_EQ(static_cast<CAlertItem*>(pending.m_alerts.GetTail())->m_status, 2);
}

// Each value gives a wrong result if a limit or a count is cut to too few bits. 1200 minutes are
// 72000 seconds; in 16 bits that is 6464, and a call of 7200 would fire. 70000 messages in 16 bits
// are 4464, below 5000, and rule 16 would stay quiet. 65535 MB are 68718428160 bytes; in 32 bits
// that is 4293918720, just below 0xFFFFFFFF, and rule 2 would fire.
TEST_F(EvaluateTest, ThresholdsAreWideEnough) {
  m_set.ReplaceRule(new CNotifyRouterConnLANCall(TRUE, 1200));
  m_set.ReplaceRule(new CNotifyMsgQueueSize(TRUE, 5000));
  m_set.ReplaceRule(new CNotifyPOMsgStore(TRUE, 65535));
  PendingAlerts pending(&m_set, nullptr);
  EvaluateRouterConnRules(Conn([](CConnItem& c) { c.m_opcomp = 7200; }).get(), &pending);
  EvaluateMsgQueueRules(Queue(70000).get(), &pending);
  EvaluatePORules(PO([](CPOItem& p) { p.m_strdmsgs.bytes = 0xFFFFFFFF; }).get(), &pending);
  EXPECT_EQ(Fired(pending), (std::vector<int>{16}));
}

TEST_F(EvaluateTest, LateStatisticsFireOnceTheThresholdHasPassed) {
  struct Case {
    WORD threshold;
    const char* text;
  } cases[] = {{60, "Statistic message is more than 60 minutes late"},
               {1, "Statistic message is more than 1 minute late"},
               {0, "Statistic message is more than 0 minutes late"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    m_set.ReplaceRule(new CNotifyPOStatusInfo(TRUE, c.threshold));
    // Taken from the clock anew in each round, since the earlier rounds have moved it on.
    CObjectItem entry = Entry(Now());
    // The clock is advanced in milliseconds: a threshold of 60 minutes gives 3600000. At that
    // moment the statistics still count as in time; one more second makes them late.
    WinClockAdvance(c.threshold * 60000u);
    PendingAlerts pending(&m_set, nullptr);
    EXPECT_FALSE(EvaluateStatusLateRule(&entry, &pending));  // exactly at the deadline
    WinClockAdvance(1000);
    EXPECT_TRUE(EvaluateStatusLateRule(&entry, &pending));
    EXPECT_EQ(std::string(First(pending).m_description), c.text);
    EXPECT_EQ(First(pending).m_time, Now());
    // 0 has to be told apart from a real date, as it would otherwise count as one long past and
    // fire.
    entry.m_nextDate = 0;  // no statistics expected
    ClearPendingAlerts(&pending);
    EXPECT_FALSE(EvaluateStatusLateRule(&entry, &pending));
  }
  BOOL enabled;
  // The threshold of the last rule put in, here 0; the on/off answer in enabled is not looked at.
  EXPECT_EQ(m_set.GetStatusLateRule(&enabled), 0);
}

TEST_F(EvaluateTest, RunningAlertsWritesEachAndActsEvenWhenAWriteFails) {
  PendingAlerts pending(&m_set, nullptr);
  // The error value 2 sets off rule 12, and 99999 seconds are above the 1200 of rule 13.
  EvaluateRouterConnRules(Conn([](CConnItem& c) { c.m_connerror = 2; c.m_opcomp = 99999; }).get(), &pending);
  ASSERT_EQ(Fired(pending), (std::vector<int>{12, 13}));
  // Running leaves the alerts in the list, so the same two are run three times in this test and
  // states grows by two each time: 2, 4, 6.
  RunPendingAlerts(&pending);
  ASSERT_EQ(m_host.written.size(), 2u);
  EXPECT_EQ(m_host.written[0].m_ruleNumber, 12u);
  EXPECT_EQ(m_host.written[1].m_ruleNumber, 13u);
  EXPECT_EQ(m_host.states.size(), 2u);  // each rule's highlight
  EXPECT_TRUE(Logged().empty());

  m_host.writeOk = FALSE;
  RunPendingAlerts(&pending);
  EXPECT_EQ(m_host.states.size(), 4u);
  EXPECT_EQ(Logged(), (std::vector<std::string>(2, "Notification: unable to write the alert to the STATUS table")));

  // writeOk is still FALSE here, yet the log stays at two lines: with the database closed the
  // failed write is not logged.
  m_host.open = FALSE;  // the database shows its own message; the actions still run
  RunPendingAlerts(&pending);
  EXPECT_EQ(m_host.states.size(), 6u);
  EXPECT_EQ(Logged().size(), 2u);

  DeletePendingAlertObjects(&pending);
  // DeletePendingAlertObjects leaves both entries in the list; it takes ClearPendingAlerts to
  // empty it.
  EXPECT_EQ(pending.m_alerts.GetCount(), 2);
  ClearPendingAlerts(&pending);
  EXPECT_FALSE(pending.HasAlerts());
}

}  // namespace

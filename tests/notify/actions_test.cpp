// The actions: highlight, beep, add to map, mail and page, and what their failures leave
// of the other actions and alerts.
#include <type_traits>

#include "notify/actions.h"
#include "notify/alertdlg.h"
#include "notify/evaluate.h"
#include "notifytest.h"
#include "vim/postoffice.h"
#include "win/user_host.h"

namespace {

class ActionsTest : public NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    // Ids 11 and 12 have names. Ids the tests use without adding them, such as 77 and 99, stand
    // for objects whose name cannot be found.
    m_host.AddObject(11, 0, "PO-A");
    m_host.AddObject(12, 0, "PO-B");
    m_host.knownRecipients = {"ann", "bob"};
  }
  // Makes an alert directly, without evaluating a rule. The second id is 0 when the alert concerns
  // one object, and status 2 appears as "Error" and 1 as "Warning" in subjects. The fixed time is
  // the one expected in the message bodies.
  static CAlertItem Alert(DWORD one, DWORD two, BYTE status, const char* text) {
    CAlertItem a;
    a.m_object1 = one;
    a.m_object2 = two;
    a.m_status = status;
    a.m_description = text;
    a.m_time = static_cast<STATTIME>(CTime(1995, 12, 19, 14, 3, 0).GetTime());
    return a;
  }
  // A rule of that class whose only actions are these.
  template <class Rule>
  static std::unique_ptr<CNotifyObject> With(std::initializer_list<CAction*> actions) {
    auto* list = new CObList(10);
    for (CAction* a : actions) list->AddTail(a);
    // Some rule classes take an extra WORD and others do not. The choice is made at compile time,
    // and because it depends on Rule, the branch that does not fit the class is never
    // instantiated.
    if constexpr (std::is_constructible_v<Rule, BOOL, CObList*, WORD>)
      return std::make_unique<Rule>(TRUE, list, WORD{0});
    else
      return std::make_unique<Rule>(TRUE, list);
  }
};

TEST_F(ActionsTest, MailNamesTheObjectsTheTimeAndTheDescription) {
  // The rule class decides the first line: from and to, queue and post office, or post office
  // alone. An unknown second object drops the "to:" part but leaves the space after PO-A, and an
  // unknown first object leaves the line empty with both breaks kept. The last case shows that a
  // page that is not short has the same body as a mail.
  struct Case {
    std::unique_ptr<CNotifyObject> rule;
    CAlertItem alert;
    const char* body;
  } cases[] = {
      {With<CNotifyRouterConnFail>({new CSendMailAction(TRUE, Names({"ann"}))}), Alert(11, 12, 2, "A call failed"),
       "From: PO-A to: PO-B\n\nDecember 19, 1995 02:03PM\n\nA call failed"},
      {With<CNotifyMsgQueueSize>({new CSendMailAction(TRUE, Names({"ann"}))}), Alert(11, 12, 2, "Long queue"),
       "Queue: PO-B on: PO-A\n\nDecember 19, 1995 02:03PM\n\nLong queue"},
      {With<CNotifyPOReclaim>({new CSendMailAction(TRUE, Names({"ann"}))}), Alert(11, 0, 2, "Reclaim is needed"),
       "Post Office: PO-A\n\nDecember 19, 1995 02:03PM\n\nReclaim is needed"},
      {With<CNotifyRouterConnFail>({new CSendMailAction(TRUE, Names({"ann"}))}), Alert(11, 99, 2, "x"),
       "From: PO-A \n\nDecember 19, 1995 02:03PM\n\nx"},
      {With<CNotifyPOReclaim>({new CSendMailAction(TRUE, Names({"ann"}))}), Alert(77, 0, 2, "gone"),
       "\n\nDecember 19, 1995 02:03PM\n\ngone"},
      {With<CNotifyPOReclaim>({new CPageAction(TRUE, FALSE, Names({"ann"}))}), Alert(11, 0, 2, "paged in full"),
       "Post Office: PO-A\n\nDecember 19, 1995 02:03PM\n\npaged in full"},
  };
  for (auto& c : cases) {
    m_host.sent.clear();
    c.rule->RunActions(&c.alert);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].subject, "TALWIEW: Error");
    EXPECT_EQ(m_host.sent[0].body, c.body);
    EXPECT_EQ(m_host.sent[0].to, std::vector<std::string>{"ann"});
  }
  // Each of the six messages is closed once, also after a successful send.
  EXPECT_EQ(m_host.messagesClosed, 6);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(ActionsTest, UnknownRecipientsAreLoggedAndSkipped) {
  // The unknown name stands between two known ones, so the test would notice if the loop stopped
  // at the first refusal.
  auto rule = With<CNotifyPOReclaim>({new CSendMailAction(TRUE, Names({"ann", "nobody", "bob"}))});
  CAlertItem alert = Alert(11, 0, 1, "d");
  rule->RunActions(&alert);
  ASSERT_EQ(m_host.sent.size(), 1u);
  EXPECT_EQ(m_host.sent[0].subject, "TALWIEW: Warning");
  EXPECT_EQ(m_host.sent[0].to, (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(Logged(), std::vector<std::string>{"Notification: invalid mail recipient: nobody"});

  auto strangers = With<CNotifyPOReclaim>({new CSendMailAction(TRUE, Names({"x", "y"}))});
  strangers->RunActions(&alert);
  EXPECT_EQ(m_host.sent.size(), 1u);  // nothing sent, and no "unable to send"
  // One line from the first rule, then one each for x and y.
  EXPECT_EQ(Logged().size(), 3u);
  EXPECT_EQ(Logged().back(), "Notification: invalid mail recipient: y");
}

TEST_F(ActionsTest, ShortPagesCarryASubjectOnly) {
  // A dash and the first object's name follow the severity when that name is known; a second
  // object is not mentioned. Without a status the severity is empty, which gives "TALWIEW: -PO-A",
  // and with neither just the prefix remains.
  struct Case {
    CAlertItem alert;
    const char* subject;
  } cases[] = {
      {Alert(11, 0, 2, "d"), "TALWIEW: Error-PO-A"},
      {Alert(77, 0, 2, "d"), "TALWIEW: Error"},
      {Alert(11, 12, kAlertNoStatus, "d"), "TALWIEW: -PO-A"},
      {Alert(0, 0, kAlertNoStatus, "d"), "TALWIEW: "},
  };
  m_host.AddObject(13, 0, "PO\r\nBcc: all");
  auto rule = With<CNotifyPOReclaim>({new CPageAction(TRUE, TRUE, Names({"bob"}))});
  for (auto& c : cases) {
    m_host.sent.clear();
    rule->RunActions(&c.alert);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].subject, c.subject);
    EXPECT_EQ(m_host.sent[0].body, "");
  }
  // A name from a statistics message cannot add header lines.
  CAlertItem hostile = Alert(13, 0, 2, "d");
  rule->RunActions(&hostile);
  // CR and LF each become one space, hence the two spaces before Bcc.
  EXPECT_EQ(m_host.sent.back().subject, "TALWIEW: Error-PO  Bcc: all");
}

TEST_F(ActionsTest, AMailFailureLosesNeitherTheOtherActionsNorTheOtherAlerts) {
  // Mail and page stand before the highlight, so the highlight is reached only if their failures
  // do not end the run. The list stores raw pointers, so release() gives the rule up to it.
  m_set.m_pRules->AddTail(With<CNotifyRouterConnFail>({new CSendMailAction(TRUE, Names({"ann"})),
                                                        new CPageAction(TRUE, TRUE, Names({"ann"})),
                                                        new CHiLiteAction(TRUE, CHiLiteAction::kError)})
                              .release());
  m_set.m_pRules->AddTail(With<CNotifyRouterConnLANCall>({new CSendMailAction(TRUE, Names({"bob"})),
                                                           new CHiLiteAction(TRUE, CHiLiteAction::kWarning)})
                              .release());
  // This single connection has to set off both rules, since two alerts are expected below.
  CConnItem conn;
  conn.m_localId = 11;
  conn.m_remoteId = 12;
  conn.m_connerror = 2;
  conn.m_opcomp = 99999;
  // The passes fail at different points, first when the message is made and then when it is sent.
  // Both must log the same lines and leave the highlights working.
  for (BOOL createFails : {TRUE, FALSE}) {
    SCOPED_TRACE(createFails ? "no message can be made (not logged in)" : "the send fails");
    m_host.createFails = createFails;
    m_host.sendFails = !createFails;
    m_host.written.clear();
    m_host.states.clear();
    PendingAlerts pending(&m_set, nullptr);
    ASSERT_TRUE(EvaluateRouterConnRules(&conn, &pending));
    // The log keeps the lines of the first pass, so the comparison starts from this count.
    const size_t before = Logged().size();
    RunPendingAlerts(&pending);
    ASSERT_EQ(m_host.written.size(), 2u);
    ASSERT_EQ(m_host.states.size(), 2u);
    // The states come in the order of the rules: 2 from the rule with the kError highlight, then 1
    // from the kWarning one.
    EXPECT_EQ(m_host.states[0].status, 2);
    EXPECT_EQ(m_host.states[1].status, 1);
    const std::vector<std::string> all = Logged();
    const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
    // In order: the first rule's mail, its page, then the second rule's mail.
    EXPECT_EQ(lines, (std::vector<std::string>{"Notification: unable to send mail message",
                                               "Notification: unable to send pager message",
                                               "Notification: unable to send mail message"}));
    EXPECT_TRUE(m_host.sent.empty());
  }
}

TEST_F(ActionsTest, HighlightSetsTheStatusOfTheObjectOrConnection) {
  auto rule = With<CNotifyPOReclaim>({new CHiLiteAction(TRUE, CHiLiteAction::kError)});
  // The action's level is kError for both alerts, yet the host receives each alert's own status, 2
  // and then 1. A second id marks a connection instead of a single object.
  CAlertItem one = Alert(11, 0, 2, "d"), conn = Alert(11, 12, 1, "d");
  rule->RunActions(&one);
  rule->RunActions(&conn);
  ASSERT_EQ(m_host.states.size(), 2u);
  EXPECT_EQ(m_host.states[0].id1, 11u);
  EXPECT_EQ(m_host.states[0].id2, 0u);
  EXPECT_EQ(m_host.states[0].status, 2);
  EXPECT_EQ(m_host.states[1].id2, 12u);
  EXPECT_EQ(m_host.states[1].status, 1);
  EXPECT_EQ(m_host.states[1].flags, 2);
  EXPECT_TRUE(Logged().empty());
  // When the host refuses the change, the failure is logged.
  m_host.stateOk = FALSE;
  rule->RunActions(&one);
  EXPECT_EQ(Logged(), std::vector<std::string>{"Unable to update the status of an object"});
}

TEST_F(ActionsTest, BeepAddToMapAndDisabledActions) {
  auto rule = With<CNotifyPOReclaim>({new CBeepAction(TRUE), new CAddObjtoViewAction(TRUE, "North"),
                                      new CSendMailAction(FALSE, Names({"ann"})), new CAlertBoxAction(FALSE)});
  CAlertItem alert = Alert(11, 0, 2, "d");
  const int beeps = WinBeepCount();
  const DWORD start = GetTickCount();
  rule->RunActions(&alert);
  // One beep action sounds three times and takes 600 ms in all. The virtual clock is what allows
  // an exact tick count to be expected.
  EXPECT_EQ(WinBeepCount() - beeps, 3);
  EXPECT_EQ(GetTickCount() - start, 600u);
  EXPECT_EQ(m_host.mapsAsked, std::vector<std::string>{"North"});
  // The host is asked once for the map and the failure is logged. The disabled mail and alert box
  // actions leave no trace.
  EXPECT_EQ(Logged(), std::vector<std::string>{"Notification: no open map is named North"});
  EXPECT_TRUE(m_host.sent.empty());
  EXPECT_EQ(CAlertDlg::GetOpenCount(), 0);
}

// The mail and the page of one alert, sent on a logged-in session of the mail stand-in and
// read back from the recipient's mailbox.
TEST_F(ActionsTest, MailAndPagesArriveInTheRecipientsMailbox) {
  CVIMSession session;
  const std::string po = LogInToTestPostOffice(&session);
  ASSERT_FALSE(po.empty());
  m_host.session = &session;

  auto rule = With<CNotifyRouterConnFail>({new CSendMailAction(TRUE, Names({"ANN", "NOBODY"})),
                                           new CPageAction(TRUE, TRUE, Names({"ANN"}))});
  CAlertItem alert = Alert(11, 12, 2, "A call attempt failed: Data connection lost");
  rule->RunActions(&alert);
  std::vector<PostOfficeMessageInfo> got;
  ASSERT_EQ(PostOfficeList(po, "ANN", &got), VIMSTS_SUCCESS);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].subject, "TALWIEW: Error");
  std::string text = got[0].text;
  // Carriage returns and trailing line feeds are removed so that the comparison rests on the text
  // itself. If the text had nothing but line feeds, npos + 1 would wrap to 0 and give an empty
  // string.
  std::erase(text, '\r');
  EXPECT_EQ(text.substr(0, text.find_last_not_of('\n') + 1),
            "From: PO-A to: PO-B\n\nDecember 19, 1995 02:03PM\n\nA call attempt failed: Data connection lost");
  EXPECT_EQ(got[1].subject, "TALWIEW: Error-PO-A");
  EXPECT_EQ(Logged(), std::vector<std::string>{"Notification: invalid mail recipient: NOBODY"});

  session.Close();  // no longer logged in: both are logged, nothing more arrives
  rule->RunActions(&alert);
  // The line about NOBODY from the first run is still there, and this run adds two. NOBODY is not
  // reported again.
  EXPECT_EQ(Logged().size(), 3u);
  EXPECT_EQ(Logged()[1], "Notification: unable to send mail message");
  EXPECT_EQ(Logged()[2], "Notification: unable to send pager message");
  // The mailbox is read by post office path and not through the session, so this works after
  // Close.
  ASSERT_EQ(PostOfficeList(po, "ANN", &got), VIMSTS_SUCCESS);
  EXPECT_EQ(got.size(), 2u);
}

}  // namespace

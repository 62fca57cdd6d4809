// The alert box: its texts for each kind of alert, the cascade, and closing.
#include "notify/actions.h"
#include "notify/alertdlg.h"
#include "monitor/resource.h"
#include "notifytest.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace {

// Ids 11 and 12 have type 0 and id 20 has type 20; the one-object labels in the table test follow
// from these types. Ids 98 and 99, also used there, are not added, so FakeHost::FindObject answers
// nullptr for them.
class AlertBoxTest : public NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    m_host.AddObject(11, 0, "PO-A");
    m_host.AddObject(12, 0, "PO-B");
    m_host.AddObject(20, 20, "Walker");
  }
  static CAlertItem Alert(DWORD one, DWORD two) {
    CAlertItem a;
    a.m_object1 = one;
    a.m_object2 = two;
    a.m_status = 2;
    a.m_description = "Message Queue Length (70000) is more than 5000";
    a.m_time = static_cast<STATTIME>(CTime(1995, 12, 19, 14, 3, 0).GetTime());
    return a;
  }
  static POINT TopLeft(CAlertDlg* box) {
    RECT r;
    ::GetWindowRect(box->m_hWnd, &r);
    return {r.left, r.top};
  }
  // The cascade offset, used for x and y alike. It is read from the system metrics, so the
  // position tests hold no pixel numbers.
  static int Step() { return 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION); }
  static bool Visible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)); }
  WinHarness m_harness;
};

// The kind alone does not settle the texts. For kQueue the objects trade places: Alert(11, 12)
// gives PO-B as the queue and PO-A after "on:". For kConnection with the unknown second id 99 the
// box falls back to the one-object form and names PO-A. An unknown first id gives question marks
// for label and name.
TEST_F(AlertBoxTest, TheBoxNamesWhatTheAlertIsAbout) {
  struct Case {
    CAlertItem alert;
    WORD kind;
    const char *label, *name, *on, *name2;  // on == nullptr: the second line is hidden
  } cases[] = {
      {Alert(11, 12), CAlertDlg::kConnection, "From:", "PO-A", "to:", "PO-B"},
      {Alert(11, 12), CAlertDlg::kQueue, "Queue:", "PO-B", "on:", "PO-A"},
      {Alert(11, 0), CAlertDlg::kOneObject, "Post Office:", "PO-A", nullptr, nullptr},
      {Alert(20, 0), CAlertDlg::kOneObject, "Mobile User:", "Walker", nullptr, nullptr},
      {Alert(11, 99), CAlertDlg::kConnection, "Post Office:", "PO-A", nullptr, nullptr},
      {Alert(98, 0), CAlertDlg::kOneObject, "???", "???", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAlertDlg* box = CAlertDlg::Open(c.alert, c.kind);
    ASSERT_NE(box, nullptr);
    HWND h = box->m_hWnd;
    EXPECT_EQ(WinHarness::Text(h), "TALWIEW - Notification Alert");
    EXPECT_EQ(WinHarness::ItemText(h, 160), c.label);
    EXPECT_EQ(WinHarness::ItemText(h, 130), c.name);
    EXPECT_EQ(Visible(h, 161), c.on != nullptr);
    EXPECT_EQ(Visible(h, 131), c.on != nullptr);
    if (c.on) {
      EXPECT_EQ(WinHarness::ItemText(h, 161), c.on);
      EXPECT_EQ(WinHarness::ItemText(h, 131), c.name2);
    }
    EXPECT_EQ(WinHarness::ItemText(h, 163), "December 19, 1995 02:03PM");
    EXPECT_EQ(WinHarness::ItemText(h, 159), "Message Queue Length (70000) is more than 5000");
    EXPECT_FALSE(Visible(h, 162));
  }
  // No box is closed in the loop, so this count equals the number of rows in the table and must
  // change with it.
  EXPECT_EQ(CAlertDlg::GetOpenCount(), 6);
  m_harness.Pump();
  WinWriteScreenshot("alertbox.png");
}

TEST_F(AlertBoxTest, BoxesCascadeAndStartAgainAtTheCorner) {
  // Has to be read before the first Open, which moves it. The position outlives a box and may come
  // from an earlier test; only at (0, 0) is the first box's place known in absolute terms.
  const POINT start = CAlertDlg::GetLastPosition();
  CAlertDlg* first = CAlertDlg::Open(Alert(11, 0), CAlertDlg::kOneObject);
  ASSERT_NE(first, nullptr);
  if (start.x == 0 && start.y == 0) {  // one step from the corner after program start
    EXPECT_EQ(TopLeft(first).x, Step());
    EXPECT_EQ(TopLeft(first).y, Step());
  }
  CAlertDlg* second = CAlertDlg::Open(Alert(11, 0), CAlertDlg::kOneObject);
  EXPECT_EQ(TopLeft(second).x, TopLeft(first).x + Step());
  EXPECT_EQ(TopLeft(second).y, TopLeft(first).y + Step());

  // Stepping on until one would leave the screen: that one goes to the corner.
  std::vector<CAlertDlg*> boxes{first, second};
  int y = TopLeft(second).y;
  // Ends at the first box whose top is 0. The limit of 100 boxes turns a cascade that never wraps
  // into a failure instead of an endless loop.
  while (TopLeft(boxes.back()).y != 0) {
    boxes.push_back(CAlertDlg::Open(Alert(11, 0), CAlertDlg::kOneObject));
    ASSERT_LT(boxes.size(), 100u);
    if (TopLeft(boxes.back()).y != 0) {
      EXPECT_EQ(TopLeft(boxes.back()).y, y += Step());
    }
  }
  EXPECT_EQ(TopLeft(boxes.back()).x, 0);
  CAlertDlg* next = CAlertDlg::Open(Alert(11, 0), CAlertDlg::kOneObject);
  EXPECT_EQ(TopLeft(next).x, Step());
  boxes.push_back(next);
  EXPECT_EQ(CAlertDlg::GetOpenCount(), static_cast<WORD>(boxes.size()));

  // OK on each closes it; after the last one a new box keeps its resource's position.
  for (CAlertDlg* box : boxes) SendMessage(box->m_hWnd, WM_COMMAND, IDOK, 0);
  m_harness.Pump();
  EXPECT_EQ(CAlertDlg::GetOpenCount(), 0);
  // With no box left, x is -1 instead of a cascade position, so the next box does not go one step
  // on from the last one.
  EXPECT_EQ(CAlertDlg::GetLastPosition().x, -1);
  CAlertDlg* fresh = CAlertDlg::Open(Alert(11, 0), CAlertDlg::kOneObject);
  const POINT home = TopLeft(fresh);
  EXPECT_GT(home.x, 0);
  EXPECT_NE(home.x, Step());
  EXPECT_EQ(CAlertDlg::GetLastPosition().x, home.x);
  // No messages are pumped before the count is checked, so closing has to lower it within
  // SendMessage.
  SendMessage(fresh->m_hWnd, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(CAlertDlg::GetOpenCount(), 0);
}

TEST_F(AlertBoxTest, TheActionOpensTheRightKindOfBox) {
  auto* list = new CObList(10);
  list->AddTail(new CAlertBoxAction(TRUE));
  CNotifyMsgQueueSize queueRule(TRUE, list, 5);
  CAlertItem alert = Alert(11, 12);
  EXPECT_EQ(queueRule.RunActions(&alert), 1);
  ASSERT_EQ(CAlertDlg::GetOpenCount(), 1);
  HWND box = GetActiveWindow();
  EXPECT_EQ(WinHarness::ItemText(box, 160), "Queue:");
  EXPECT_EQ(WinHarness::ItemText(box, 130), "PO-B");
}

TEST_F(AlertBoxTest, ABoxWhoseWindowCannotBeMadeIsLoggedAndGone) {
  // A module without the dialog: the window cannot be created.
  static const WinStringEntry strings[] = {{560, "Notification: Unable to display alert box"}};
  // Holds string 560 but no dialogs, so the text for the log can still be loaded.
  static const WinModuleDescriptor bare = {"BARE", strings, 1, nullptr, 0, nullptr, 0};
  WinSetProgramModule(&bare);
  // EXPECT and not ASSERT: on failure the test goes on and puts the real module back for the tests
  // that follow.
  EXPECT_EQ(CAlertDlg::Open(Alert(11, 0), CAlertDlg::kOneObject), nullptr);
  WinSetProgramModule(TalwiewModule());
  EXPECT_EQ(Logged(), std::vector<std::string>{"Notification: Unable to display alert box"});
  EXPECT_EQ(CAlertDlg::GetOpenCount(), 0);
}

}  // namespace

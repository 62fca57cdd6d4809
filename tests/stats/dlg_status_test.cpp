// The Status dialogs: the intake's alerts of objects and connections, hiding them, and the
// status button with its choice menu, whose status Done writes and the maps are told of.
#include <algorithm>

#include "dlg_env.h"
#include "stats/db/statustable.h"
#include "stats/dialogs/launchers.h"
#include "stats/dialogs/statusdlg.h"
#include "win/user_host.h"

namespace {

// Each test hands its actions to OnDialog before the Show call that opens the dialog. The lambda
// copies what it sees into locals of the test, which are checked once Show has returned. What the
// dialogs should show or have written is worked out from the STATUS rows themselves, not from the
// dialogs' own lists.
class StatusDialogTest : public DialogTest {
 protected:
  // A plain copy of one STATUS row. An alert of an object has 0 in two, an alert of a connection
  // the id of the other end, so one type serves both.
  struct Alert {
    DWORD one, two;
    STATTIME time;
    DWORD rule;
    BYTE status, flags;
    std::string description;
  };
  std::vector<Alert> AlertRows() {
    // The rows are copied because the callback gets a record by reference for one row at a time.
    // They stay in the order they were read, which Expected relies on for alerts of equal time.
    std::vector<Alert> rows;
    ForEachRow<DBStatusRecord>([&](DBStatusRecord& r) {
      rows.push_back({r.m_object1, r.m_object2, r.m_time, r.m_ruleNumber, r.m_status, r.m_flags,
                      std::string(r.m_description)});
    });
    return rows;
  }
  // The ids with the most alerts of object alerts (second 0) or connection alerts.
  std::pair<DWORD, DWORD> BusiestAlerted(bool connection) {
    // The map is ordered by ids, and a later pair replaces the best only with a strictly higher
    // count, so a tie goes to the lowest ids and the choice is the same in each run.
    std::map<std::pair<DWORD, DWORD>, int> n;
    for (const Alert& a : AlertRows())
      if ((a.two != 0) == connection) ++n[{a.one, a.two}];
    std::pair<DWORD, DWORD> best{0, 0};
    for (const auto& [ids, count] : n)
      if (!best.first || count > n[best]) best = ids;
    // One alert would say nothing about the order of the lines. Without any alert of the kind,
    // n[best] adds a count of 0 for {0, 0} and this fails as well.
    EXPECT_GT(n[best], 1);
    return best;
  }
  // The lines the dialog should show for the ids: date, status, description, newest first.
  std::vector<std::vector<std::string>> Expected(DWORD one, DWORD two) {
    std::vector<Alert> rows;
    // Any flag keeps an alert off the list, not just the 1 that hiding sets; the Hide All test
    // depends on this with a flag of 2.
    for (const Alert& a : AlertRows())
      if (a.one == one && a.two == two && a.flags == 0) rows.push_back(a);
    // Newest first; of equal times the one read later first.
    std::reverse(rows.begin(), rows.end());
    // The sort has to be stable to keep the reversed order among equal times. Read as A 10:00, B
    // 10:00, C 09:00, the rows are reversed to C, B, A and sorted to B, A, C.
    std::stable_sort(rows.begin(), rows.end(), [](const Alert& a, const Alert& b) { return a.time > b.time; });
    std::vector<std::vector<std::string>> out;
    for (const Alert& a : rows)
      out.push_back({std::string(ShortDateTimeText(a.time)),
                     a.status == 1 ? "Warning" : a.status == 2 ? "Error" : "", a.description});
    return out;
  }
  // The name and status are copied at the time of the call, so a test takes a new node for each
  // dialog it opens after a change. An unknown id leaves the status as MapNode starts it.
  MapNode NodeOf(DWORD id) {
    MapNode n;
    n.id = id;
    n.name = m_sdb.GetObjectName(id);
    if (const CObjectItem* o = m_sdb.Objects().FindById(id)) n.status = o->m_status;
    return n;
  }
  // The minute counts from 09:00 on December 2, 2026, so 20 is listed as "12/02 09:20". A failed
  // ASSERT leaves just this helper; the calling test goes on.
  void WriteAlert(DWORD one, DWORD two, int minute, DWORD rule, BYTE status, const char* text, BYTE flags = 0) {
    CAlertItem a;
    a.m_object1 = one;
    a.m_object2 = two;
    a.m_time = Time(2026, 12, 2, 9, 0) + static_cast<STATTIME>(minute) * 60;
    a.m_ruleNumber = rule;
    a.m_status = status;
    a.m_description = text;
    a.m_flags = flags;
    ASSERT_TRUE(m_sdb.WriteAlert(a));
  }
  // EXTFLAGS of the rows of object id by description.
  std::map<std::string, int> FlagsOf(DWORD id) {
    // The description is the key, so the alerts of one object need different texts; of two equal
    // ones the flags of the row read last would remain.
    std::map<std::string, int> out;
    for (const Alert& a : AlertRows())
      if (a.one == id) out[a.description] = a.flags;
    return out;
  }
  static CStatusDlg* StatusOf(HWND dlg) { return dynamic_cast<CStatusDlg*>(DialogOf(dlg)); }
  // Whether the button shows a pixel of the colour.
  static bool ButtonShows(HWND dlg, COLORREF colour) {
    // The colour must match exactly, so this suits the pure red, yellow and green of the status
    // pictures and not blended edges of text.
    HWND button = GetDlgItem(dlg, kIdStatusButton);
    RECT r;
    GetClientRect(button, &r);
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x)
        if (WinHarness::Pixel(button, x, y) == colour) return true;
    return false;
  }
  // Picks the choice (0 normal, 1 warning, 2 error) from the status button's menu, which
  // a press on the button opens (the keys choose while the button is still down).
  void Choose(HWND dlg, int choice, RECT* menuRect = nullptr) {
    // The handler has to be in place before the press, since the press opens the menu. It captures
    // by value; menuRect stays a pointer into the calling test.
    OnMenu([=](HWND menu) {
      if (menuRect) {
        GetWindowRect(menu, menuRect);
        UpdateWindow(menu);
        WinWriteScreenshot("dialog-status-menu.png");
      }
      // The first Down lands on the first item, so a choice takes one key more than its number: 0
      // needs one Down, 2 needs three. Return then picks the item.
      for (int i = 0; i <= choice; ++i) {
        WinInjectKey(WM_KEYDOWN, VK_DOWN);
        WinInjectKey(WM_KEYUP, VK_DOWN);
      }
      WinInjectKey(WM_KEYDOWN, VK_RETURN);
      WinInjectKey(WM_KEYUP, VK_RETURN);
    });
    m_h.MouseDown(GetDlgItem(dlg, kIdStatusButton), 5, 5);
    m_h.MouseUp(GetDlgItem(dlg, kIdStatusButton), 5, 5);
    // The handler is taken away again, so that a menu opened later does not replay this choice or
    // write through menuRect.
    OnMenu({});
  }
};

TEST_F(StatusDialogTest, AnObjectsAlertsNewestFirstInEveryKind) {
  const DWORD id = BusiestAlerted(false).first;
  const auto want = Expected(id, 0);
  // Two empty lists would compare equal below and prove nothing.
  ASSERT_FALSE(want.empty());
  // One object is opened under each kind: the title and the button's picture name follow the kind,
  // while the lines and the object's name stay the same. The external queue kinds share the texts
  // of the two queue kinds, 30 those of the post office queue and 31 those of the gateway queue.
  struct Kind {
    ObjectStatusKind kind;
    const char *title, *button;
  } kinds[] = {
      {ObjectStatusKind::kPostOffice, "Post Office Status", "BTN_PO_NORM"},
      {ObjectStatusKind::kMobileUser, "Mobile User Status", "BTN_MU_NORM"},
      {ObjectStatusKind::kGatewayQueue, "Gateway Queue Status", "BTN_RQ_NORM"},
      {ObjectStatusKind::kPOQueue, "Post Office Queue Status", "BTN_EQ_NORM"},
      {ExternalQueueStatusKind(30), "Post Office Queue Status", "BTN_EQ_NORM"},
      {ExternalQueueStatusKind(31), "Gateway Queue Status", "BTN_RQ_NORM"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.title);
    std::vector<std::vector<std::string>> lines;
    std::string name, button;
    // Both start as the opposite of what is expected, so a dialog that never opened fails the
    // test.
    BOOL hideRecord = TRUE, hideAll = FALSE;
    OnDialog(k.title, [&](HWND dlg) {
      lines = Cells(dlg);
      name = WinHarness::ItemText(dlg, kIdName);
      button = WinHarness::ItemText(dlg, kIdStatusButton);
      hideRecord = Enabled(dlg, kIdHideRecord);
      hideAll = Enabled(dlg, kIdHideAll);
      if (k.kind == ObjectStatusKind::kPostOffice) {
        UpdateWindow(dlg);
        WinWriteScreenshot("dialog-status.png");
      }
    });
    ShowObjectStatus(nullptr, k.kind, NodeOf(id));
    EXPECT_EQ(lines, want);
    EXPECT_EQ(name, std::string(m_sdb.GetObjectName(id)));
    EXPECT_EQ(button, k.button);
    // Nothing is selected when the dialog opens, so there is no record to hide yet; Hide All needs
    // only lines in the list.
    EXPECT_FALSE(hideRecord);
    EXPECT_TRUE(hideAll);
  }
}

TEST_F(StatusDialogTest, AConnectionListsTheAlertsOfItsDirectionOnly) {
  const auto [from, to] = BusiestAlerted(true);
  const auto want = Expected(from, to);
  ASSERT_FALSE(want.empty());
  // End 1 local with the flag set, or end 2 local with it clear.
  MapConnection flagged, clear;
  // This one keeps the direction MapConnection starts with. The other clears it and swaps the
  // ends, so both mean the way from "from" to "to" and must give the same lines, with the names in
  // the same order.
  flagged.end1 = NodeOf(from);
  flagged.end2 = NodeOf(to);
  clear.direction = 0;
  clear.end1 = NodeOf(to);
  clear.end2 = NodeOf(from);
  for (const MapConnection* conn : {&flagged, &clear}) {
    std::vector<std::vector<std::string>> lines;
    std::string first, second;
    OnDialog("Connection Status", [&](HWND dlg) {
      lines = Cells(dlg);
      first = WinHarness::ItemText(dlg, kIdFirstName);
      second = WinHarness::ItemText(dlg, kIdSecondName);
      UpdateWindow(dlg);
      WinWriteScreenshot("dialog-connection-status.png");
    });
    ShowConnectionStatus(nullptr, *conn);
    EXPECT_EQ(lines, want);
    EXPECT_EQ(first, std::string(m_sdb.GetObjectName(from)));
    EXPECT_EQ(second, std::string(m_sdb.GetObjectName(to)));
  }
  // The other direction has alerts of its own, or none.
  MapConnection reverse;
  // The ends are swapped but the direction is not cleared, which makes this the opposite way and
  // not a second spelling of the same one. Its list may be empty, so there is no check for that.
  reverse.end1 = NodeOf(to);
  reverse.end2 = NodeOf(from);
  std::vector<std::vector<std::string>> lines;
  OnDialog("Connection Status", [&](HWND dlg) { lines = Cells(dlg); });
  ShowConnectionStatus(nullptr, reverse);
  EXPECT_EQ(lines, Expected(to, from));
}

TEST_F(StatusDialogTest, HideRecordHidesExactlyTheSelectedAlerts) {
  const DWORD id = m_sdb.Objects().AddObject("DLG-ALERTED", 0);
  const DWORD other = m_sdb.Objects().AddObject("DLG-OTHER", 0);
  // The two alerts at minute 10 differ in rule and text but not in time or status, so hiding one
  // of them shows that the rule takes part in finding the row. The other object's alert has the
  // same time, rule and status as the one hidden, so the object must count too.
  WriteAlert(id, 0, 0, 3, 2, "oldest");
  WriteAlert(id, 0, 10, 5, 1, "middle rule 5");
  WriteAlert(id, 0, 10, 7, 1, "middle rule 7");
  WriteAlert(id, 0, 20, 9, 0, "newest, no status");
  WriteAlert(id, 0, 15, 11, 2, "hidden before", 1);
  WriteAlert(other, 0, 10, 5, 1, "another object");
  std::vector<std::vector<std::string>> lines;
  OnDialog("Post Office Status", [&](HWND dlg) { lines = Cells(dlg); });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id));
  // Five alerts were written for the object; the one already flagged is left out.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"12/02 09:20", "", "newest, no status"}));
  EXPECT_EQ(lines[3], (std::vector<std::string>{"12/02 09:00", "Error", "oldest"}));
  // Which of the two alerts of equal time comes first is not assumed here but looked up, as the
  // selection below goes by line number.
  const int rule5 = lines[1][2] == "middle rule 5" ? 1 : 2;

  // The answer is queued before the dialog opens, because Hide Record asks in a message box while
  // Press is still running.
  WinSetAnswers({"box OK"});
  std::vector<std::string> left;
  BOOL hideRecord = FALSE;
  OnDialog("Post Office Status", [&](HWND dlg) {
    SelectLines(dlg, {rule5, 3});
    hideRecord = Enabled(dlg, kIdHideRecord);
    Press(dlg, kIdHideRecord);
    // Column 6 gives the descriptions. It is read while the dialog is still open, so it shows the
    // lines removed from the live list and not a list filled anew.
    left = Column(dlg, 6);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id));
  EXPECT_TRUE(hideRecord);
  EXPECT_EQ(left, (std::vector<std::string>{"newest, no status", "middle rule 7"}));
  // Hiding keeps the rows in the table and sets their flag to 1. The unselected alerts and the one
  // hidden earlier keep the flags they had.
  EXPECT_EQ(FlagsOf(id), (std::map<std::string, int>{{"oldest", 1},
                                                      {"middle rule 5", 1},
                                                      {"middle rule 7", 0},
                                                      {"newest, no status", 0},
                                                      {"hidden before", 1}}));
  EXPECT_EQ(FlagsOf(other), (std::map<std::string, int>{{"another object", 0}}));
}

// A STATUS cursor whose rewrite of one rule's alert fails.
class FailingStatusCursor : public DBStatusFetchRecord {
 public:
  using DBStatusFetchRecord::DBStatusFetchRecord;
  void StoreInto(void* buffer) override {
    // The throw comes before the base class fills the buffer, so nothing of the failing alert's
    // change gets into it.
    if (m_keyRule == failFor) AfxThrowFileException(CFileException::diskFull);
    DBStatusFetchRecord::StoreInto(buffer);
  }
  // The rule of the alert whose rewrite fails. The test's own alerts have the rules 3, 5 and 9, so
  // the starting value 0 matches none of them.
  DWORD failFor = 0;
};

TEST_F(StatusDialogTest, AHideThatFailsHalfWayKeepsTheLinesItDidNotHide) {
  const DWORD id = m_sdb.Objects().AddObject("DLG-ALERTED", 0);
  WriteAlert(id, 0, 0, 3, 2, "oldest");
  WriteAlert(id, 0, 10, 5, 1, "middle");
  WriteAlert(id, 0, 20, 9, 0, "newest");
  WinSetAnswers({"box OK"});
  std::vector<std::string> left;
  COLORREF picked = 0;
  OnDialog("Post Office Status", [&](HWND dlg) {
    auto& list = static_cast<CStatusList&>(DialogOf(dlg)->GetList());
    // The list's cursor is exchanged for the failing one while the dialog is open. It is opened
    // first, so the list gets a cursor that is ready for use.
    auto failing = std::make_unique<FailingStatusCursor>(&m_db, &m_sdb);
    failing->OpenFirst(FALSE);
    failing->failFor = 3;  // the oldest, the second of the two selected
    list.m_cursor = std::move(failing);
    // m_record is a plain pointer to the cursor's record, and the move has just replaced the
    // cursor, so it must be set again before the list uses it.
    list.m_record = list.m_cursor.get();
    // The lines run newest, middle, oldest. Of the two selected, the middle one is hidden before
    // the oldest fails, so exactly one line must go.
    SelectLines(dlg, {1, 2});
    Press(dlg, kIdHideRecord);
    left = Column(dlg, 6);
    SelectLines(dlg, {1});
    RECT r;
    list.GetClientRect(&r);
    picked = WinHarness::Pixel(list.m_hWnd, r.right - 5, list.GetItemHeight(0) + list.GetItemHeight(0) / 2);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id));
  EXPECT_EQ(left, (std::vector<std::string>{"newest", "oldest"}));
  EXPECT_EQ(picked, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(FlagsOf(id), (std::map<std::string, int>{{"oldest", 0}, {"middle", 1}, {"newest", 0}}));
}

TEST_F(StatusDialogTest, HideAllHidesEveryAlertOfTheObjectListedOrNot) {
  const DWORD id = m_sdb.Objects().AddObject("DLG-ALERTED", 0);
  const DWORD other = m_sdb.Objects().AddObject("DLG-OTHER", 0);
  WriteAlert(id, 0, 0, 3, 2, "one");
  WriteAlert(id, 0, 10, 5, 1, "two");
  // The flag 2 keeps this alert off the list, yet Hide All must reach it, since it goes by the
  // object and not by the lines.
  WriteAlert(id, 0, 15, 6, 1, "flagged otherwise", 2);
  WriteAlert(other, 0, 10, 5, 1, "another object");
  WinSetAnswers({"box Cancel"});
  int selected = 0;
  OnDialog("Post Office Status", [&](HWND dlg) {
    Press(dlg, kIdHideAll);
    selected = static_cast<int>(SendDlgItemMessage(dlg, kIdList, LB_GETSELCOUNT, 0, 0));
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id));
  // Hide All selects the listed lines before it asks, and a Cancel leaves them selected. There are
  // two, as the third alert is not listed.
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(FlagsOf(id), (std::map<std::string, int>{{"one", 0}, {"two", 0}, {"flagged otherwise", 2}}));

  WinSetAnswers({"box OK"});
  int lines = -1;
  BOOL hideAll = TRUE;
  OnDialog("Post Office Status", [&](HWND dlg) {
    Press(dlg, kIdHideAll);
    lines = static_cast<int>(SendDlgItemMessage(dlg, kIdList, LB_GETCOUNT, 0, 0));
    hideAll = Enabled(dlg, kIdHideAll);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id));
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(hideAll);
  // The hidden flag is added to what is there, so 2 becomes 3 and is not replaced by 1.
  EXPECT_EQ(FlagsOf(id), (std::map<std::string, int>{{"one", 1}, {"two", 1}, {"flagged otherwise", 3}}));
  EXPECT_EQ(FlagsOf(other), (std::map<std::string, int>{{"another object", 0}}));
}

TEST_F(StatusDialogTest, ThePickedStatusIsWrittenByDoneAndTheMapsAreTold) {
  const DWORD id = m_sdb.Objects().AddObject("DLG-PO", 0);
  ASSERT_TRUE(m_sdb.SetObjectState(id, 2, 0));
  WriteAlert(id, 0, 0, 3, 2, "an alert");
  // Anything told while the object was set up is dropped, so the counts below cover the dialogs
  // alone.
  Notices().clear();
  // Cancelled after picking: nothing is written.
  std::vector<WORD> written;
  // Passed to the Show call as its callback; it collects each status that the dialog reports as
  // written.
  auto record = [&](WORD s) { written.push_back(s); };
  bool errorShown = false, normalShown = true;
  RECT menu{};
  RECT button{};
  OnDialog("Post Office Status", [&](HWND dlg) {
    SetWindowPos(dlg, nullptr, 200, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // room above for the menu
    m_h.Pump();
    errorShown = ButtonShows(dlg, RGB(255, 0, 0));
    normalShown = ButtonShows(dlg, RGB(0, 255, 0));
    GetWindowRect(GetDlgItem(dlg, kIdStatusButton), &button);
    // The picture changes with the choice, but Escape then closes the dialog without Done, so the
    // object must keep its status 2.
    Choose(dlg, 0, &menu);
    m_h.Key(VK_ESCAPE);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id), record);
  EXPECT_TRUE(errorShown);
  EXPECT_FALSE(normalShown);
  // The menu opens left of the button, raised by 32 pixels per status step.
  EXPECT_EQ(menu.left, button.left - 1);
  // The object's status is 2, which raises the menu by 64 pixels: a button with its top at 340
  // gets a menu with its top at 275.
  EXPECT_EQ(menu.top, button.top - 2 * 32 - 1);
  EXPECT_EQ(button.right - button.left, 38);  // sized to its picture
  EXPECT_EQ(Object("DLG-PO").m_status, 2);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(written.empty());

  // Picked normal, then Done: written, the maps told without alerting them.
  OnDialog("Post Office Status", [&](HWND dlg) {
    Choose(dlg, 0);
    // Read before Done is pressed: the button shows the new choice at once, while the status is
    // written later.
    normalShown = ButtonShows(dlg, RGB(0, 255, 0));
    Press(dlg, IDOK);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id), record);
  EXPECT_TRUE(normalShown);
  EXPECT_EQ(Object("DLG-PO").m_status, 0);
  // The stored row is read as well, so that a change made just in memory would not pass.
  ForEachRow<DBObjectRecord>([&](DBObjectRecord& r) {
    if (r.m_id == id) {
      EXPECT_EQ(r.m_status, 0);
    }
  });
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].kind, kNoticeObjectCounts);
  EXPECT_EQ(Notices()[0].id1, id);
  EXPECT_EQ(Notices()[0].flags, 1);
  EXPECT_EQ(written, std::vector<WORD>{0});

  // The same status again writes nothing.
  Notices().clear();
  OnDialog("Post Office Status", [&](HWND dlg) {
    Choose(dlg, 0);
    Press(dlg, IDOK);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, NodeOf(id), record);
  EXPECT_TRUE(Notices().empty());
  // The list was not cleared after the second dialog, so the one entry is still the 0 written
  // there.
  EXPECT_EQ(written.size(), 1u);
}

TEST_F(StatusDialogTest, AConnectionsStatusIsThatOfItsDirection) {
  const auto [from, to] = BusiestAlerted(true);
  CConnEntry* entry = m_sdb.FindConnection(from, to);
  ASSERT_NE(entry, nullptr);
  // One entry holds both directions, and its first object may be either end. This tells which of
  // the two is the way from "from" to "to".
  const bool second = entry->m_object1 != from;
  // References into the entry itself, so the checks after the dialog see what Done wrote there.
  BYTE& mine = ConnDirectionOf(*entry, second).status;
  BYTE& theirs = ConnDirectionOf(*entry, !second).status;
  mine = 0;
  theirs = 2;
  MapConnection conn;
  conn.end1 = NodeOf(from);
  conn.end2 = NodeOf(to);
  // The node pair carries both states: status for the way shown, otherStatus for the way back.
  // They differ, so a mix-up of the directions would show.
  conn.status = 0;
  conn.otherStatus = 2;
  Notices().clear();
  bool warningShown = false;
  OnDialog("Connection Status", [&](HWND dlg) {
    Choose(dlg, 1);
    warningShown = ButtonShows(dlg, RGB(255, 255, 0));
    Press(dlg, IDOK);
  });
  ShowConnectionStatus(nullptr, conn);
  EXPECT_TRUE(warningShown);
  EXPECT_EQ(mine, 1);
  // The way back keeps its error although the other way went from 0 to 1.
  EXPECT_EQ(theirs, 2);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].kind, kNoticeConnectionChanged);
  EXPECT_EQ(Notices()[0].flags, 1);
}

TEST_F(StatusDialogTest, AnObjectWithoutAlertsOpensEmpty) {
  const DWORD id = m_sdb.Objects().AddObject("DLG-CALM", 20);
  // The values start as ones the checks refuse, so they must come from the dialog.
  int lines = -1;
  BOOL hideRecord = TRUE, hideAll = TRUE;
  OnDialog("Mobile User Status", [&](HWND dlg) {
    lines = static_cast<int>(SendDlgItemMessage(dlg, kIdList, LB_GETCOUNT, 0, 0));
    hideRecord = Enabled(dlg, kIdHideRecord);
    hideAll = Enabled(dlg, kIdHideAll);
  });
  ShowObjectStatus(nullptr, ObjectStatusKind::kMobileUser, NodeOf(id));
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(hideRecord);
  EXPECT_FALSE(hideAll);
}

TEST_F(StatusDialogTest, TheChoiceMenuMeasuresItsPictures) {
  CStatusChoiceMenu menu;
  struct Case {
    const char* picture;
    UINT width, height;
  } cases[] = {{"BTN_PO_NORMU", 24, 38}, {"BTN_MU_WARN", 24, 38}, {"BTN_EQ_ERR", 24, 38}, {"BTN_CONN_ERR", 50, 32}};
  for (const Case& c : cases) {
    // The picture's name travels in the item data and the choice is the same in each case, so the
    // size can come from the picture alone. Width and height go in as 0 and must be filled in.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, CStatusButton::kChoiceNormal, 0, 0, reinterpret_cast<DWORD_PTR>(c.picture)};
    menu.MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth, c.width) << c.picture;
    EXPECT_EQ(mis.itemHeight, c.height) << c.picture;
  }
}

}  // namespace

// KYV Information and KYV Message Detail: the filters over the intake's KYV rows, the
// choice kept in TALWIEW.INI, hiding records, and the detail lines of stored records.
#include <algorithm>

#include "dlg_env.h"
#include "stats/db/kyvtable.h"
#include "stats/dialogs/kyvdlg.h"
#include "stats/dialogs/launchers.h"
#include "stats/items/itemfigures.h"
#include "win/user_host.h"

namespace {

// Messages run between two post offices made up for these tests, so the lists of DLG-DEST hold
// just what a test stored. Functions that run in the dialog copy what they see into locals, which
// are compared after it closed.
class KYVDialogTest : public DialogTest {
 protected:
  // A message of DLG-SRC to DLG-DEST, stored through the statistics database.
  void StoreKYV(DWORD msgid, DWORD origin, int minute, std::function<void(CKYVItem&)> fill = {}) {
    // Origin 1 is stored as record type 10 and other origins as type 20: the sending and the
    // receiving side report a message separately.
    ASSERT_TRUE(Store<CKYVItem>(origin == 1 ? 10 : 20, [&](CKYVItem& k) {
      k.m_msgid = msgid;
      k.m_origin = origin;
      k.m_optype = 1;
      k.m_objtype = 1;
      k.m_srcname = "Alice";
      k.m_srcpo = "DLG-SRC";
      k.m_destname = "Bob";
      k.m_destpo = "DLG-DEST";
      // Minute 10 gives a message dated 08:10 whose operation is dated 08:12. The minutes decide
      // the order of the lines, newest first.
      k.m_msgdate = Time(2026, 12, 2, 8, 0) + static_cast<STATTIME>(minute) * 60;
      k.m_opdate = k.m_msgdate + 120;
      k.m_opcomp = 4;
      k.m_msgsubj = "Directory update";
      k.m_optotal = 12;
      if (fill) fill(k);
    }));
  }
  // A: unpaired sent message with its own figures; B and C: the two sides of one message;
  // D: unpaired applied message with errors; E: unpaired sent message with a warning.
  void StoreMessages() {
    StoreKYV(0x100, 1, 0, [](CKYVItem& k) {
      k.m_optype = 3;
      k.m_objtype = 0;
      k.m_objperm = 0x1F0D;
      k.m_objdel = 2;
    });
    StoreKYV(0x101, 1, 10);
    // The same id from both origins gets the two rows marked as paired, which shows as the value 1
    // in Flags.
    StoreKYV(0x101, 2, 10);
    StoreKYV(0x102, 2, 20, [](CKYVItem& k) { k.m_operror = 0x3; });
    StoreKYV(0x103, 1, 30, [](CKYVItem& k) { k.m_opalert = 0x1; });
  }
  // The message ids of the lines of the KYV Information dialog of DLG-DEST with the
  // filter set to choice; drive then runs in the dialog.
  std::vector<std::string> RunDest(int choice, std::function<void(HWND)> drive = {}) {
    std::vector<std::string> ids;
    OnDialog("KYV Information", [&](HWND dlg) {
      // A negative choice leaves the filter as the dialog opened it, from the stored choice.
      if (choice >= 0) PickFilter(dlg, choice);
      // The ids are taken before drive runs, so the result shows the list as first filtered; a
      // drive that hides records has to read the column again itself.
      ids = Column(dlg, 15);
      if (drive) drive(dlg);
    });
    ShowPOKYVInformation(nullptr, Node("DLG-DEST"));
    return ids;
  }
  void PickFilter(HWND dlg, int choice) {
    HWND combo = GetDlgItem(dlg, kIdFilter);
    // CB_SETCURSEL does not notify the dialog, so the CBN_SELCHANGE that a user's pick would send
    // has to follow by hand.
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    SendMessage(dlg, WM_COMMAND, kIdFilter, MAKELPARAM(WinHandleWord(combo), CBN_SELCHANGE));
    m_h.Pump();
  }
  // EXTFLAGS of DLG-DEST's rows by "msgid/origin".
  std::map<std::string, int> Flags() {
    std::map<std::string, int> out;
    const DWORD dest = Object("DLG-DEST").m_id;
    ForEachRow<DBKYVRecord>([&](DBKYVRecord& r) {
      // The key holds the id in hexadecimal, so the applied side of 0x101 is 101/2. In the flags,
      // the bit of value 1 marks a paired row and the bit of value 2 a hidden one.
      if (r.m_destId == dest) out[std::string(HexText(r.m_msgid)) + "/" + std::to_string(r.m_origin)] = r.m_flags;
    });
    return out;
  }
  std::string Choice() {
    char buf[16];
    GetPrivateProfileString("Dialogs", "LastKYVChoice", "", buf, sizeof buf, "TALWIEW.INI");
    return buf;
  }
};

TEST_F(KYVDialogTest, TheFiltersListTheIntakesRecordsNewestFirst) {
  // The post office that received the most messages with errors.
  std::map<DWORD, std::vector<CKYVItem>> byDest;
  std::map<DWORD, int> errors;
  ForEachRow<DBKYVRecord>([&](DBKYVRecord& r) {
    byDest[r.m_destId].push_back(r);
    errors[r.m_destId] += r.m_operror != 0;
  });
  DWORD dest = 0;
  for (const auto& [id, rows] : byDest)
    if (!dest || errors[id] > errors[dest]) dest = id;
  ASSERT_GT(byDest[dest].size(), 10u);
  const std::vector<CKYVItem>& rows = byDest[dest];
  const MapNode node = [&] {
    MapNode n;
    n.id = dest;
    n.name = m_sdb.GetObjectName(dest);
    return n;
  }();
  int unpaired = 0, faulty = 0;
  for (const CKYVItem& k : rows) {
    unpaired += !(k.m_flags & CKYVItem::kPaired);
    faulty += k.m_operror || k.m_opalert;
  }
  // Without unpaired and faulty rows the filters would have nothing to tell apart, and the loop
  // below could pass on empty lists.
  ASSERT_GT(unpaired, 0);
  ASSERT_GT(faulty, 0);

  for (WORD choice = 0; choice < 4; ++choice) {
    SCOPED_TRACE(choice);
    std::vector<std::vector<std::string>> want;
    std::vector<STATTIME> times;
    // Takes is the list's own rule, so this test checks the reading, the columns and the order;
    // which message belongs to which choice is pinned by fixed ids in the next test.
    for (const CKYVItem& k : rows)
      if (CKYVInfoList::Takes(k, choice)) {
        want.push_back({std::string(ShortDateTimeText(k.m_msgdate)), std::string(HexText(k.m_msgid)),
                        std::string(StringText(KYVTypeTextId(k.m_optype))),
                        k.m_origin == 1 ? "Sent" : k.m_origin == 2 ? "Applied" : "???",
                        std::string(NameAtText(k.m_srcname, k.m_srcpo)), std::string(NumberText(k.m_optotal))});
        times.push_back(k.m_msgdate);
      }
    std::vector<std::vector<std::string>> lines;
    std::string poName;
    OnDialog("KYV Information", [&](HWND dlg) {
      PickFilter(dlg, choice);
      lines = Cells(dlg);
      poName = WinHarness::ItemText(dlg, 130);
      if (choice == 0) {
        UpdateWindow(dlg);
        WinWriteScreenshot("dialog-kyv-information.png");
      }
    });
    EXPECT_TRUE(ShowPOKYVInformation(nullptr, node));
    EXPECT_EQ(poName, std::string(node.name));
    ASSERT_EQ(lines.size(), want.size());
    // Newest message first: the dates in order; the lines as a set (equal times may
    // come in either order).
    std::sort(times.begin(), times.end(), std::greater<>());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i][0], std::string(ShortDateTimeText(times[i])));
    std::sort(lines.begin(), lines.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
    EXPECT_EQ(Choice(), std::to_string(choice));
  }
}

TEST_F(KYVDialogTest, SentBeforeAppliedAndColoursOfErrorsAndWarnings) {
  StoreMessages();
  // Choice 1 leaves out both sides of 101, the paired message. Choice 2 keeps 103 for its warning
  // and 102 for its errors. With this data choice 3 gives the same lines as choice 1.
  EXPECT_EQ(RunDest(0), (std::vector<std::string>{"103", "102", "101", "101", "100"}));
  EXPECT_EQ(RunDest(1), (std::vector<std::string>{"103", "102", "100"}));
  EXPECT_EQ(RunDest(2), (std::vector<std::string>{"103", "102"}));
  EXPECT_EQ(RunDest(3), (std::vector<std::string>{"103", "102", "100"}));
  std::vector<std::string> actions, types;
  std::vector<int> colour;
  RunDest(0, [&](HWND dlg) {
    actions = Column(dlg, 12);
    types = Column(dlg, 5);
    auto& list = static_cast<CKYVInfoList&>(DialogOf(dlg)->GetList());
    for (int i = 0; i < list.GetCount(); ++i) {
      DRAWITEMSTRUCT dis{};
      dis.itemData = reinterpret_cast<DWORD_PTR>(list.LineItem(i));
      // An error is asked for first, so a line with both would count as 2.
      colour.push_back(list.IsErrorItem(&dis) ? 2 : list.IsWarningItem(&dis) ? 1 : 0);
    }
  });
  // The two sides of 101 carry the same message date, so the date alone does not order them; Sent
  // has to come first.
  EXPECT_EQ(actions, (std::vector<std::string>{"Sent", "Applied", "Sent", "Applied", "Sent"}));
  // The list has one word for A although its m_optype is 3, where the detail dialog writes two
  // Operation type lines.
  EXPECT_EQ(types, (std::vector<std::string>{"Update", "Update", "Update", "Update", "Update"}));
  EXPECT_EQ(colour, (std::vector<int>{1, 2, 0, 0, 0}));
}

TEST_F(KYVDialogTest, TheFilterChoiceIsKeptAndClamped) {
  StoreMessages();
  // Stored values outside 0 to 3 end at 3, negative ones too: -1 read as an unsigned 16-bit number
  // is 65535, far above the range. 65539 is 65536 + 3, so cutting it to 16 bits or clamping it
  // gives 3 alike.
  struct Case {
    const char* stored;  // nullptr: no entry
    int shown;
  } cases[] = {{nullptr, 0}, {"2", 2}, {"7", 3}, {"-1", 3}, {"65539", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    WritePrivateProfileString("Dialogs", "LastKYVChoice", c.stored, "TALWIEW.INI");
    int shown = -1;
    std::vector<std::string> ids;
    OnDialog("KYV Information", [&](HWND dlg) {
      shown = static_cast<int>(SendDlgItemMessage(dlg, kIdFilter, CB_GETCURSEL, 0, 0));
      ids = Column(dlg, 15);
    });
    ShowPOKYVInformation(nullptr, Node("DLG-DEST"));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ids.size(), c.shown == 0 ? 5u : c.shown == 2 ? 2u : 3u);
  }
  // A choice is written at once, and stays when the dialog is cancelled afterwards.
  OnDialog("KYV Information", [&](HWND dlg) {
    PickFilter(dlg, 1);
    m_h.Key(VK_ESCAPE);
  });
  ShowPOKYVInformation(nullptr, Node("DLG-DEST"));
  EXPECT_EQ(Choice(), "1");
  // Opening without touching the filter shows that the list itself, and not just the box, starts
  // from the stored choice.
  EXPECT_EQ(RunDest(-1), (std::vector<std::string>{"103", "102", "100"}));
}

TEST_F(KYVDialogTest, HideRecordHidesTheSelectedRecordsAndCorrectsTheCounts) {
  StoreMessages();
  const CObjectItem before = Object("DLG-DEST");
  // Cancelled: nothing changes.
  WinSetAnswers({"box Cancel"});
  std::vector<std::string> left;
  RunDest(0, [&](HWND dlg) {
    // Lines count from 0 in the order 103, 102, 101, 101, 100, so these are D and A.
    SelectLines(dlg, {1, 4});
    Press(dlg, kIdHideRecord);
    left = Column(dlg, 15);
  });
  EXPECT_EQ(left.size(), 5u);
  EXPECT_EQ(Flags(), (std::map<std::string, int>{{"100/1", 0}, {"101/1", 1}, {"101/2", 1}, {"102/2", 0}, {"103/1", 0}}));

  // The unpaired applied message (D) and the unpaired sent one (A).
  WinSetAnswers({"box OK"});
  // Both start at the opposite of what is expected, so the checks fail if the function never ran.
  BOOL hideWithTwo = FALSE, detailWithTwo = TRUE;
  bool detailOpened = false;
  OnDialog("KYV Message Detail", [&](HWND) { detailOpened = true; });
  RunDest(0, [&](HWND dlg) {
    SelectLines(dlg, {1, 4});
    hideWithTwo = Enabled(dlg, kIdHideRecord);
    detailWithTwo = Enabled(dlg, kIdDetail);
    HWND list = GetDlgItem(dlg, kIdList);
    // A double click with two lines selected must not open the detail dialog, just as its button
    // is disabled.
    SendMessage(dlg, WM_COMMAND, kIdList, MAKELPARAM(WinHandleWord(list), LBN_DBLCLK));
    Press(dlg, kIdHideRecord);
    left = Column(dlg, 15);
  });
  EXPECT_TRUE(hideWithTwo);
  EXPECT_FALSE(detailWithTwo);
  EXPECT_FALSE(detailOpened);
  EXPECT_EQ(left, (std::vector<std::string>{"103", "101", "101"}));
  EXPECT_EQ(Flags(), (std::map<std::string, int>{{"100/1", 2}, {"101/1", 1}, {"101/2", 1}, {"102/2", 2}, {"103/1", 0}}));
  const CObjectItem& after = Object("DLG-DEST");
  EXPECT_EQ(after.m_kyvApplied, before.m_kyvApplied + 1);  // A was sent and never applied
  EXPECT_EQ(after.m_kyvSent, before.m_kyvSent + 1);        // D was applied and never reported sent
  // Written through to the OBJECT table.
  ForEachRow<DBObjectRecord>([&](DBObjectRecord& r) {
    if (r.m_id == after.m_id) {
      EXPECT_EQ(r.m_kyvApplied, after.m_kyvApplied);
    }
  });

  // A paired message changes no count; hidden records stay hidden in later runs.
  WinSetAnswers({"box OK"});
  RunDest(0, [&](HWND dlg) {
    SelectLines(dlg, {1});
    Press(dlg, kIdHideRecord);
    left = Column(dlg, 15);
  });
  EXPECT_EQ(left, (std::vector<std::string>{"103", "101"}));
  EXPECT_EQ(Object("DLG-DEST").m_kyvApplied, after.m_kyvApplied);
  EXPECT_EQ(Object("DLG-DEST").m_kyvSent, after.m_kyvSent);
  EXPECT_EQ(RunDest(0), (std::vector<std::string>{"103", "101"}));
}

TEST_F(KYVDialogTest, HideAllAsksFirstThenHidesEveryLine) {
  StoreMessages();
  WinSetAnswers({"box Cancel"});
  int selected = 0;
  RunDest(0, [&](HWND dlg) {
    Press(dlg, kIdHideAll);
    // Hide All selects the lines before it asks, and a refusal leaves all five selected.
    selected = static_cast<int>(SendDlgItemMessage(dlg, kIdList, LB_GETSELCOUNT, 0, 0));
  });
  EXPECT_EQ(selected, 5);
  for (const auto& [key, flags] : Flags()) EXPECT_FALSE(flags & 2) << key;

  WinSetAnswers({"box OK"});
  int lines = -1;
  BOOL hideAll = TRUE, hideRecord = TRUE;
  RunDest(0, [&](HWND dlg) {
    Press(dlg, kIdHideAll);
    lines = static_cast<int>(SendDlgItemMessage(dlg, kIdList, LB_GETCOUNT, 0, 0));
    hideAll = Enabled(dlg, kIdHideAll);
    hideRecord = Enabled(dlg, kIdHideRecord);
  });
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(hideAll);
  EXPECT_FALSE(hideRecord);
  for (const auto& [key, flags] : Flags()) EXPECT_TRUE(flags & 2) << key;
  // The records are there but hidden: an empty list, no message.
  WinClearHeadlessLines();
  // RunDest also returns an empty list when no dialog opened, so the messages are searched for the
  // text that a post office without rows would get.
  EXPECT_EQ(RunDest(0), std::vector<std::string>{});
  for (const std::string& b : Boxes()) EXPECT_EQ(b.find("No KYV"), std::string::npos) << b;
}

// A KYV cursor whose rewrite of one message fails.
class FailingKYVCursor : public DBKYVFetchRecord {
 public:
  using DBKYVFetchRecord::DBKYVFetchRecord;
  // Throws before the base class writes, so the row of that message stays as it was.
  void StoreInto(void* buffer) override {
    if (m_keyMsgid == failFor) AfxThrowFileException(CFileException::diskFull);
    DBKYVFetchRecord::StoreInto(buffer);
  }
  // No message stored here has the id 0, so the cursor behaves normally until a test sets this.
  DWORD failFor = 0;
};

TEST_F(KYVDialogTest, AHideThatFailsHalfWayKeepsTheLinesItDidNotHide) {
  StoreMessages();
  WinSetAnswers({"box OK"});
  std::vector<std::string> left;
  COLORREF picked = 0;
  std::string emptyLine = "?";
  RunDest(0, [&](HWND dlg) {
    auto& list = static_cast<CKYVInfoList&>(DialogOf(dlg)->GetList());
    auto failing = std::make_unique<FailingKYVCursor>(&m_db, &m_sdb);
    failing->OpenFirst(FALSE);
    failing->failFor = 0x100;  // A, the second of the two selected
    list.m_cursor = std::move(failing);
    // m_record points to the cursor that m_cursor owns. The old cursor went with the assignment
    // above, so the pointer has to be set again before the list reads or hides anything.
    list.m_record = list.m_cursor.get();
    SelectLines(dlg, {1, 4});
    Press(dlg, kIdHideRecord);  // D is hidden, then A's rewrite fails
    left = Column(dlg, 15);
    // The list still repaints: a line picked now shows as selected.
    SelectLines(dlg, {3});
    RECT r;
    list.GetClientRect(&r);
    picked = WinHarness::Pixel(list.m_hWnd, r.right - 5, 3 * list.GetItemHeight(0) + list.GetItemHeight(0) / 2);
    // A line without its message draws nothing.
    list.InsertString(-1, nullptr);
    UpdateWindow(list.m_hWnd);
    emptyLine = list.GetCellText(list.GetCount() - 1, 15);
  });
  // D is gone and A is still listed, matching the flags below: a line may leave the list only
  // after its record was rewritten.
  EXPECT_EQ(left, (std::vector<std::string>{"103", "101", "101", "100"}));
  EXPECT_EQ(picked, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(emptyLine, "");
  EXPECT_EQ(Flags(), (std::map<std::string, int>{{"100/1", 0}, {"101/1", 1}, {"101/2", 1}, {"102/2", 2}, {"103/1", 0}}));
  std::vector<std::string> boxes;
  for (const std::string& b : Boxes())
    if (b.rfind("box", 0) == 0) boxes.push_back(b);
  ASSERT_EQ(boxes.size(), 2u);  // the question, then the failure
  EXPECT_NE(boxes[1].find("Disk is full"), std::string::npos) << boxes[1];
}

TEST_F(KYVDialogTest, DetailLinesOfAMessage) {
  StoreMessages();
  std::vector<std::vector<std::string>> first, errors;
  auto detailOf = [&](int line, std::vector<std::vector<std::string>>* out) {
    // Registered while the arguments of RunDest are evaluated, so it is in place before the outer
    // dialog opens. out and line are captured by value because both functions run after detailOf
    // has returned.
    OnDialog("KYV Message Detail", [&, out](HWND detail) {
      *out = Cells(detail);
      UpdateWindow(detail);
      WinWriteScreenshot("dialog-kyv-detail.png");
      Press(detail, IDOK);
    });
    return [&, line](HWND dlg) {
      SelectLines(dlg, {line});
      Press(dlg, kIdDetail);
    };
  };
  RunDest(0, detailOf(1, &errors));
  RunDest(0, detailOf(4, &first));
  CKYVItem a;
  a.m_objperm = 0x1F0D;
  CString marked = StringText(663);
  KYVPermissionMarks(a, '_', marked);
  const STATTIME t = Time(2026, 12, 2, 8, 0);
  EXPECT_EQ(first, (std::vector<std::vector<std::string>>{
                       {"Message date", std::string(DateTimeText(t))},
                       {"Operation date", std::string(DateTimeText(t + 120))},
                       {"Operation duration", "4 seconds"},
                       {"Message ID", "100"},
                       {"Action", "Sent"},
                       {"Operation type", "Update"},
                       {"Operation type", "Synchronization"},
                       {"Object type", "Undetermined"},
                       {"Propagation Flags", std::string(marked)},
                       {"Sent by", "Alice at DLG-SRC"},
                       {"Received by", "Bob at DLG-DEST"},
                       {"Subject", "Directory update"},
                       {"Total entries", "12 entries"},
                       {"Entries deleted", "2 entries"},
                   }));
  EXPECT_NE(std::string(marked), "Superior");
  // The errors stand between the message id and the action, which moves the Action line from index
  // 4 to 6. D has one operation type, so its object type is at 8.
  EXPECT_EQ(errors[4], (std::vector<std::string>{"Error", "No permission for update/synch"}));
  EXPECT_EQ(errors[5], (std::vector<std::string>{"Error", "Incorrectly formatted update(s)"}));
  EXPECT_EQ(errors[6], (std::vector<std::string>{"Action", "Applied"}));
  EXPECT_EQ(errors[8], (std::vector<std::string>{"Object type", "Directory"}));
}

TEST_F(KYVDialogTest, APostOfficeWithoutMessagesIsToldAndNoDialogShows) {
  // The new object is in the cache, so the launcher knows it, but no KYV row names it.
  m_sdb.Objects().AddObject("DLG-QUIET", 0);
  bool shown = false;
  OnDialog("KYV Information", [&](HWND) { shown = true; });
  EXPECT_TRUE(ShowPOKYVInformation(nullptr, Node("DLG-QUIET")));
  EXPECT_FALSE(shown);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("No KYV Message information for this Post Office"), std::string::npos);
  EXPECT_EQ(AfxGetApp()->m_nWaitCursorCount, 0);
}

}  // namespace

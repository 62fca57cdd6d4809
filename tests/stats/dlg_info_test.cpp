// Post Office Information and Queue Information, opened through their launchers on the
// tables the intake wrote.
#include <filesystem>

#include "dlg_env.h"
#include "stats/db/queuepo.h"
#include "stats/dialogs/launchers.h"
#include "stats/items/itemfigures.h"
#include "win/user_host.h"

namespace {

// Subjects are picked from whatever the intake generated, by what their rows hold, so no test
// depends on a fixed name. The helpers hand out references and pointers into the statistics
// database's cache, so a test that closes the tables has to copy what it needs first.
class InfoDialogTest : public DialogTest {
 protected:
  // A post office with statistics, the one with the most PO rows.
  CObjectItem& BusyPostOffice() {
    std::map<DWORD, int> rows;
    ForEachRow<DBPORecord>([&](DBPORecord& r) { ++rows[r.m_localId]; });
    // Id 0 stands for no choice yet. The map runs in ascending id order and only a larger count
    // replaces the choice, so a tie goes to the lowest id: counts 3:10, 5:12, 8:12 give 5.
    DWORD best = 0;
    for (const auto& [id, n] : rows)
      if (!best || n > rows[best]) best = id;
    CObjectItem* o = m_sdb.Objects().FindById(best);
    EXPECT_NE(o, nullptr);
    return *o;
  }
  // The PO row of the post office stamped with its last statistics time.
  CPOItem LatestPO(const CObjectItem& o) {
    CPOItem latest;
    int found = 0;
    ForEachRow<DBPORecord>([&](DBPORecord& r) {
      // The cached last statistics time is the key to the row, not the highest time in the table,
      // so the record is found only while cache and table agree.
      if (r.m_localId == o.m_id && r.m_opdate == o.m_lastDate) {
        latest = r;
        ++found;
      }
    });
    // No match would leave a blank item and two matches would leave whichever came last, so either
    // would make the later comparisons meaningless.
    EXPECT_EQ(found, 1);
    return latest;
  }
  // A connection whose direction 1 has a queue record, and that record.
  CConnEntry* QueueConnection(CQueueItem* row) {
    for (int i = 0; i < m_sdb.Connections().GetCount(); ++i) {
      CConnEntry* c = m_sdb.Connections().GetAt(i);
      if (!c->m_lastDate1) continue;
      int found = 0;
      ForEachRow<DBQueueRecord>([&](DBQueueRecord& q) {
        if (q.m_localId == c->m_object1 && q.m_remoteId == c->m_object2 && q.m_opdate == c->m_lastDate1) {
          *row = q;
          ++found;
        }
      });
      // Exactly one row must match: with two, row would hold the last one read. Otherwise the
      // search goes on, and row may keep the figures of a rejected connection.
      if (found == 1) return c;
    }
    ADD_FAILURE() << "no connection with a queue record";
    // Callers must test for null before using the entry; the failure added above does not end the
    // test by itself.
    return nullptr;
  }
  MapNode NodeOf(DWORD id) {
    const CObjectItem* o = m_sdb.Objects().FindById(id);
    MapNode n;
    n.id = id;
    if (o) n.name = o->m_name;
    return n;
  }
  // Zero after a launcher returns means that each wait cursor it started was ended again, also on
  // the paths that leave early or through an exception.
  static int WaitCount() { return AfxGetApp() ? AfxGetApp()->m_nWaitCursorCount : 0; }
};

// The dialog exists only while the launcher runs its modal loop. The function given to OnDialog
// therefore copies texts into locals, which are compared after the launcher has returned.
TEST_F(InfoDialogTest, PostOfficeInformationShowsItsLatestRecordAndAdministrator) {
  CObjectItem& po = BusyPostOffice();
  const CPOItem latest = LatestPO(po);
  const CString adminPO = m_sdb.GetObjectName(po.m_adminPO);
  std::map<std::string, std::string> items;
  std::vector<std::string> labels;
  std::string name, admin, comment, caption;
  OnDialog("Post Office Information", [&](HWND dlg) {
    items = Items(dlg);
    labels = Labels(dlg);
    name = WinHarness::ItemText(dlg, 130);
    admin = WinHarness::ItemText(dlg, 135);
    comment = WinHarness::ItemText(dlg, 155);
    UpdateWindow(dlg);
    WinWriteScreenshot("dialog-po-information.png");
    Press(dlg, IDOK);
  });
  EXPECT_TRUE(ShowPOInformation(nullptr, NodeOf(po.m_id)));
  EXPECT_EQ(name, std::string(po.m_name));
  EXPECT_EQ(admin, std::string(po.m_adminName + " at " + adminPO));
  EXPECT_EQ(comment, "");
  // Comparing the whole list checks the order of the lines and that no further line appears, which
  // the lookups by label below cannot show.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Last update", "Reclaim is needed?", "Last Reclaim", "Disk space used in post office directory",
                        "Size of MSGHDATA file", "Size of DIRHDATA file", "Maximum Message Number",
                        "Messages in post office", "Total size of messages in post office",
                        "Number of entries in the Free Space Table", "Number of directory entries",
                        "Number of 'L' users in directory", "Number of 'L' users allowed", "Size of the NFT log file",
                        "Date of the NFT log file"}));
  EXPECT_EQ(items["Last update"], std::string(DateTimeText(po.m_lastDate)));
  EXPECT_EQ(items["Reclaim is needed?"], PONeedsReclaim(latest) ? "Yes" : "No");
  EXPECT_EQ(items["Size of MSGHDATA file"], std::string(SizeText(latest.m_msghsize)));
  EXPECT_EQ(items["Messages in post office"], std::string(NumberText(latest.m_strdmsgs.msgs)));
  EXPECT_EQ(items["Total size of messages in post office"], std::string(SizeText(latest.m_strdmsgs.bytes)));
  EXPECT_EQ(items["Number of directory entries"], std::string(NumberText(latest.m_dirents)));
  EXPECT_EQ(items["Disk space used in post office directory"],
            std::string(PercentText(static_cast<int16_t>(poDiskUsagePercent(latest)))));
  EXPECT_EQ(items["Date of the NFT log file"], std::string(DateTimeText(latest.m_nftlogdate)));
  EXPECT_EQ(WaitCount(), 0);
  EXPECT_EQ(m_db.SharedFor("PO").openCount, 1);  // the dialog's record set is closed again
}

TEST_F(InfoDialogTest, PostOfficeValuesOfTheirOwnKind) {
  // A record stored now, with the values that have their own texts.
  CObjectItem& po = BusyPostOffice();
  // One hour past the last statistics time makes the stored record the newest one. The dialog's
  // record goes by the cached time, so the check after the store makes sure that it moved to t.
  const STATTIME t = po.m_lastDate + 3600;
  ASSERT_TRUE(Store<CPOItem>(51, [&](CPOItem& r) {
    r.m_local = po.m_name;
    r.m_opdate = t;
    // The largest 16-bit value is shown as a word and the one just below it as a plain number:
    // 65535 gives Unlimited, 65534 gives 65,534.
    r.m_locmbalwd = 65535;
    r.m_locmbused = 65534;
    // Both sides of the change of unit: 99999 is still written in bytes, while 100500 becomes
    // kbytes of 1000, 100.5 rounded up to 101. With 1024 it would be about 98.
    r.m_msghsize = 99999;
    r.m_dirhsize = 100500;
  }));
  ASSERT_EQ(Object(po.m_name).m_lastDate, t);
  std::map<std::string, std::string> items;
  OnDialog("Post Office Information", [&](HWND dlg) { items = Items(dlg); });
  ShowPOInformation(nullptr, NodeOf(po.m_id));
  EXPECT_EQ(items["Number of 'L' users allowed"], "Unlimited");
  EXPECT_EQ(items["Number of 'L' users in directory"], "65,534");
  EXPECT_EQ(items["Size of MSGHDATA file"], "99,999 bytes");
  EXPECT_EQ(items["Size of DIRHDATA file"], "101 kbytes");
  EXPECT_EQ(items["Last Reclaim"], "");  // unset times show nothing
  EXPECT_EQ(items["Date of the NFT log file"], "");
  EXPECT_EQ(items["Maximum Message Number"], "0");
}

TEST_F(InfoDialogTest, TheCommentIsWrittenOnDoneWhenItChanged) {
  // A copy: the cache entries go with the tables closed below.
  const CObjectItem po = BusyPostOffice();
  const CString name = po.m_name;
  // Reads the comment from the OBJECT table and not from the cache. The question mark remains if
  // no row has the id, which keeps a missing row apart from an empty comment.
  auto rowComment = [&] {
    std::string comment = "?";
    ForEachRow<DBObjectRecord>([&](DBObjectRecord& r) {
      if (r.m_id == po.m_id) comment = r.m_comment;
    });
    return comment;
  };
  OnDialog("Post Office Information", [&](HWND dlg) {
    SetFocus(GetDlgItem(dlg, 155));
    m_h.Type("Basement, rack 4");
    Press(dlg, IDOK);
  });
  ShowPOInformation(nullptr, NodeOf(po.m_id));
  EXPECT_EQ(rowComment(), "Basement, rack 4");
  EXPECT_EQ(std::string(Object(name).m_comment), "Basement, rack 4");

  // Typed and put back, cancelled, closed: nothing is written. With the database gone,
  // a write would have said so.
  m_sdb.CloseTables();
  m_sdb.SetFailed();
  struct Case {
    const char* how;
    std::function<void(HWND)> drive;
  } cases[] = {
      {"restored", [&](HWND dlg) {
         SetFocus(GetDlgItem(dlg, 155));
         // End moves the caret behind the text and drops any selection, so the typed x is added
         // and the backspace removes just that character.
         m_h.Key(VK_END);
         m_h.Type("x");
         m_h.Key(VK_BACK);
         // The edit control still counts as modified although the text is the old one again. The
         // dialog must compare the texts; going by this flag alone would attempt a write and bring
         // up the message.
         EXPECT_TRUE(SendDlgItemMessage(dlg, 155, EM_GETMODIFY, 0, 0));
         Press(dlg, IDOK);
       }},
      {"untouched", [&](HWND dlg) { Press(dlg, IDOK); }},
      {"cancelled", [&](HWND dlg) {
         SetFocus(GetDlgItem(dlg, 155));
         m_h.Type("gone");
         m_h.Key(VK_ESCAPE);
       }},
      {"closed", [&](HWND dlg) {
         SetFocus(GetDlgItem(dlg, 155));
         m_h.Type("gone");
         SendMessage(dlg, WM_CLOSE, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    WinClearHeadlessLines();
    CObjectItem copy = po;
    copy.m_comment = "Basement, rack 4";
    CPOItem latest;
    // The dialog is built directly because ShowPOInformation refuses to start once the database is
    // closed.
    CPOInfoDlg dialog(nullptr, &copy, &latest);
    OnDialog("Post Office Information", c.drive);
    dialog.DoModal();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
  }
  // Typed with the database gone: said, nothing written.
  CObjectItem copy = po;
  CPOItem latest;
  CPOInfoDlg dialog(nullptr, &copy, &latest);
  OnDialog("Post Office Information", [&](HWND dlg) {
    SetFocus(GetDlgItem(dlg, 155));
    m_h.Type("new");
    Press(dlg, IDOK);
  });
  dialog.DoModal();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Comment information cannot be updated because the database has been closed"),
            std::string::npos);
}

TEST_F(InfoDialogTest, TheCommentTakesTwoHundredCharactersButShowsALongerOneWhole) {
  CObjectItem& po = BusyPostOffice();
  const std::string longer(230, 'c');
  // Longer than the dialog lets a user type: the input limit of an edit control holds for typing,
  // not for text set by the program, so all 230 characters have to appear.
  m_sdb.Objects().SetComment(po, longer.c_str());
  std::string shown, typed;
  OnDialog("Post Office Information", [&](HWND dlg) { shown = WinHarness::ItemText(dlg, 155); });
  ShowPOInformation(nullptr, NodeOf(po.m_id));
  EXPECT_EQ(shown, longer);

  m_sdb.Objects().SetComment(po, "");
  OnDialog("Post Office Information", [&](HWND dlg) {
    SetFocus(GetDlgItem(dlg, 155));
    m_h.Type(std::string(210, 'd'));
    typed = WinHarness::ItemText(dlg, 155);
  });
  ShowPOInformation(nullptr, NodeOf(po.m_id));
  EXPECT_EQ(typed, std::string(200, 'd'));
}

TEST_F(InfoDialogTest, QueueInformationOfTheLocalDirection) {
  CQueueItem row;
  CConnEntry* c = QueueConnection(&row);
  ASSERT_NE(c, nullptr);
  const DWORD source = c->m_object1, destination = c->m_object2;
  // Both ways of flagging the same direction: end 1 local, or end 2 local with the ends
  // drawn the other way round.
  MapConnection flagged, clear;
  flagged.direction = 1;
  flagged.drawnEnd1 = NodeOf(source);
  flagged.drawnEnd2 = NodeOf(destination);
  clear.direction = 0;
  clear.drawnEnd1 = NodeOf(destination);
  clear.drawnEnd2 = NodeOf(source);
  for (const MapConnection* conn : {&flagged, &clear}) {
    std::vector<std::vector<std::string>> cells;
    OnDialog("Queue Information", [&](HWND dlg) {
      cells = Cells(dlg);
      UpdateWindow(dlg);
      WinWriteScreenshot("dialog-queue-information.png");
    });
    EXPECT_TRUE(ShowQueueInformation(nullptr, *conn));
    std::vector<std::vector<std::string>> want = {
        {"Last updated", std::string(DateTimeText(c->m_lastDate1))},
        {"Queue name", std::string(m_sdb.GetObjectName(destination))},
        {"Queue location", std::string(m_sdb.GetObjectName(source))},
        {"Total messages in queue", std::string(CountText(row.m_quemsgs.msgs, 29, 30))},
        {"Total size of queue", std::string(SizeText(row.m_quemsgs.bytes))}};
    // Urgent and low figures get a line only when they are not zero, with count and size judged
    // separately, so up to four lines can stand between the total size and the last connection.
    if (row.m_queurgmsgs.msgs) want.push_back({"Number of urgent messages", std::string(CountText(row.m_queurgmsgs.msgs, 29, 30))});
    if (row.m_queurgmsgs.bytes) want.push_back({"Size of urgent messages", std::string(SizeText(row.m_queurgmsgs.bytes))});
    if (row.m_quelowmsgs.msgs) want.push_back({"Number of low messages", std::string(CountText(row.m_quelowmsgs.msgs, 29, 30))});
    if (row.m_quelowmsgs.bytes) want.push_back({"Size of low messages", std::string(SizeText(row.m_quelowmsgs.bytes))});
    want.push_back({"Last connection", std::string(DateTimeText(row.m_lastconn))});
    want.push_back({"Date of first message", std::string(DateTimeText(row.m_quedate))});
    EXPECT_EQ(cells, want);
  }
  EXPECT_EQ(m_db.SharedFor("QUEUE").openCount, 1);
}

TEST_F(InfoDialogTest, AQueueShowsTheCountsThatAreNotZero) {
  CQueueItem row;
  CConnEntry* c = QueueConnection(&row);
  ASSERT_NE(c, nullptr);
  const CString local = m_sdb.GetObjectName(c->m_object1), remote = m_sdb.GetObjectName(c->m_object2);
  const STATTIME t = c->m_lastDate1 + 900;
  ASSERT_TRUE(Store<CQueueItem>(52, [&](CQueueItem& q) {
    q.m_local = local;
    q.m_remote = remote;
    q.m_opdate = t;
    // Each pair holds the number of messages and then their bytes. The low messages are not set at
    // all, so of the four optional lines just the number of urgent messages is expected.
    q.m_quemsgs = {7, 7000};
    q.m_queurgmsgs = {3, 0};  // urgent messages of no size
  }));
  ASSERT_EQ(c->m_lastDate1, t);
  // No direction is set. The expected figures belong to the queue at m_object1, so a default
  // connection has to treat drawn end 1 as the local one.
  MapConnection conn;
  conn.drawnEnd1 = NodeOf(c->m_object1);
  conn.drawnEnd2 = NodeOf(c->m_object2);
  std::vector<std::string> labels;
  std::map<std::string, std::string> items;
  OnDialog("Queue Information", [&](HWND dlg) {
    labels = Labels(dlg);
    items = Items(dlg);
  });
  ShowQueueInformation(nullptr, conn);
  EXPECT_EQ(labels, (std::vector<std::string>{"Last updated", "Queue name", "Queue location",
                                              "Total messages in queue", "Total size of queue",
                                              "Number of urgent messages", "Last connection",
                                              "Date of first message"}));
  EXPECT_EQ(items["Number of urgent messages"], "3 messages");
  EXPECT_EQ(items["Total size of queue"], "7,000 bytes");
  EXPECT_EQ(items["Date of first message"], "");
}

TEST_F(InfoDialogTest, WhatTheLaunchersShowWhenThereIsNothingToShow) {
  CQueueItem row;
  CConnEntry* c = QueueConnection(&row);
  ASSERT_NE(c, nullptr);
  CObjectItem& po = BusyPostOffice();
  MapConnection unknownPair;  // two objects without a connection
  unknownPair.drawnEnd1 = NodeOf(po.m_id);
  unknownPair.drawnEnd2 = NodeOf(po.m_id);
  MapConnection missingEnd;
  missingEnd.drawnEnd1 = NodeOf(c->m_object1);
  MapConnection stale;
  stale.drawnEnd1 = NodeOf(c->m_object1);
  stale.drawnEnd2 = NodeOf(c->m_object2);
  MapNode stranger;
  stranger.id = 99999;
  stranger.name = "Nobody";
  // A post office without statistics.
  const DWORD bare = m_sdb.Objects().AddObject("PO-BARE", 0);

  // Result and message are independent. In these cases an uncached node gives FALSE, while a pair
  // without a connection or with a missing end gives TRUE with nothing shown, so TRUE does not
  // mean that a dialog opened.
  struct Case {
    const char* what;
    std::function<BOOL()> launch;
    BOOL result;
    const char* box;  // nullptr: nothing shown
  } cases[] = {
      {"po not cached", [&] { return ShowPOInformation(nullptr, stranger); }, FALSE, nullptr},
      {"kyv not cached", [&] { return ShowPOKYVInformation(nullptr, stranger); }, FALSE, nullptr},
      {"po without statistics", [&] { return ShowPOInformation(nullptr, NodeOf(bare)); }, TRUE,
       "There is no information available for this Post Office"},
      {"no connection", [&] { return ShowQueueInformation(nullptr, unknownPair); }, TRUE, nullptr},
      {"missing end", [&] { return ShowQueueInformation(nullptr, missingEnd); }, TRUE, nullptr},
      {"queue time not stamped", [&] {
         const STATTIME kept = c->m_lastDate1;
         // A stamp 60 seconds off matches no row, which stands for a connection whose record is
         // missing. The true time is put back before returning, so the entry is left as it was
         // found.
         c->m_lastDate1 += 60;
         const BOOL r = ShowQueueInformation(nullptr, stale);
         c->m_lastDate1 = kept;
         return r;
       }, TRUE, "There is no information available for this Queue"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WinClearHeadlessLines();
    EXPECT_EQ(k.launch(), k.result);
    const std::vector<std::string> boxes = Boxes();
    if (!k.box) {
      // Boxes also lists dialogs that nobody answered, so an empty list proves that no dialog
      // opened either.
      EXPECT_EQ(boxes, std::vector<std::string>{});
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(k.box), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(WaitCount(), 0);
  }
  EXPECT_EQ(m_db.SharedFor("PO").openCount, 1);
  EXPECT_EQ(m_db.SharedFor("QUEUE").openCount, 1);
}

TEST_F(InfoDialogTest, EveryLauncherRefusesAClosedDatabase) {
  CQueueItem row;
  CConnEntry* c = QueueConnection(&row);
  ASSERT_NE(c, nullptr);
  MapConnection conn;
  // Both pairs of ends are filled. ShowQueueInformation leaves quietly when an end is missing, and
  // here that would hide whether it checks the database.
  conn.end1 = conn.drawnEnd1 = NodeOf(c->m_object1);
  conn.end2 = conn.drawnEnd2 = NodeOf(c->m_object2);
  const MapNode po = NodeOf(c->m_object1);
  m_sdb.CloseTables();
  m_sdb.SetFailed();
  const std::function<void()> launchers[] = {
      [&] { ShowPOInformation(nullptr, po); },
      [&] { ShowPOKYVInformation(nullptr, po); },
      [&] { ShowObjectStatus(nullptr, ObjectStatusKind::kPostOffice, po); },
      [&] { ShowQueueInformation(nullptr, conn); },
      [&] { ShowConnectionList(nullptr, conn); },
      [&] { ShowConnectionStatus(nullptr, conn); },
  };
  for (const auto& launch : launchers) {
    WinClearHeadlessLines();
    launch();
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("This operation is not allowed because the database is closed"), std::string::npos);
    // rfind with position 0 looks at the start of the line only, where an unanswered dialog is
    // named, so a message that contains the word further on passes.
    for (const std::string& b : boxes) EXPECT_EQ(b.rfind("dialog", 0), std::string::npos) << b;
    EXPECT_EQ(WaitCount(), 0);
  }
}

TEST_F(InfoDialogTest, AFailureInsideTheDialogIsReportedAndItsRecordSetClosed) {
  CObjectItem& po = BusyPostOffice();
  // The exception is thrown while the dialog is open. It has to end as a message with the launcher
  // returning normally, the record set closed and the wait cursor ended.
  OnDialog("Post Office Information", [&](HWND) { AfxThrowFileException(CFileException::hardIO); });
  EXPECT_TRUE(ShowPOInformation(nullptr, NodeOf(po.m_id)));
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("Unable to perform the requested operation because there was an error"), std::string::npos);
  EXPECT_EQ(m_db.SharedFor("PO").openCount, 1);
  EXPECT_EQ(WaitCount(), 0);
}

}  // namespace

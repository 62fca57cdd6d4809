// Connection List and Connection Detail: the intake's CONN rows of a busy pair, and rows
// stored here with the figures that have texts of their own.
#include <algorithm>
#include <tuple>

#include "dlg_env.h"
#include "stats/dialogs/conndlg.h"
#include "stats/dialogs/launchers.h"
#include "win/user_host.h"

namespace {

// Helpers for both dialogs: some read CONN rows straight from the table to form the expected
// values, others store calls with known figures or drive the dialogs and collect their cells.
class ConnDialogTest : public DialogTest {
 protected:
  // The columns of a CONN row that decide what a list line says: its period, its number of calls
  // and its error and warning values.
  struct Row {
    STATTIME start, end;
    DWORD records;
    DWORD usnderror, urcverror, sndalert, rcvalert;
    BYTE connerror;
  };
  // The CONN rows of the pair, as a fresh reader sees them.
  std::vector<Row> RowsOf(DWORD local, DWORD remote) {
    // The pair is directional: rows stored with local and remote exchanged don't match.
    std::vector<Row> rows;
    ForEachRow<DBConnRecord>([&](DBConnRecord& r) {
      const CConnItem& c = r.item;
      if (c.m_localId == local && c.m_remoteId == remote)
        rows.push_back({c.m_opdate, r.endDate, r.numRecords, c.m_usnderror, c.m_urcverror, c.m_sndalert, c.m_rcvalert,
                        c.m_connerror});
    });
    return rows;
  }
  // The pair with the most rows, one of which has a failed call.
  std::pair<DWORD, DWORD> BusyPair() {
    // Keyed by local and remote id in that order, so the two directions of a connection are
    // counted apart.
    std::map<std::pair<DWORD, DWORD>, std::pair<int, int>> pairs;  // rows, failed rows
    ForEachRow<DBConnRecord>([&](DBConnRecord& r) {
      auto& p = pairs[{r.item.m_localId, r.item.m_remoteId}];
      ++p.first;
      if (r.item.m_connerror) ++p.second;
    });
    std::pair<DWORD, DWORD> best{0, 0};
    int most = 0;
    // The comparison is strict, so of pairs with equally many rows the one with the lowest ids
    // wins, as the map is sorted. With no failed call anywhere the result stays {0, 0} and the
    // expectation below reports it.
    for (const auto& [pair, n] : pairs)
      if (n.second > 0 && n.first > most) best = pair, most = n.first;
    EXPECT_GT(most, 3);
    return best;
  }
  // Fills in just the id and the name; the node's other members keep their defaults.
  MapNode NodeOf(DWORD id) {
    MapNode n;
    n.id = id;
    n.name = m_sdb.GetObjectName(id);
    return n;
  }
  // A call of DLG-LOCAL to DLG-REMOTE at the minute, with fill's figures.
  template <class Fill>
  void StoreCall(int minute, Fill fill) {
    // Each call has the same 30 seconds, 2 messages of 2048 bytes sent and 1 message of 512 bytes
    // received, so sums over several calls are easy to predict.
    ASSERT_TRUE(Store<CConnItem>(50, [&](CConnItem& c) {
      c.m_local = "DLG-LOCAL";
      c.m_remote = "DLG-REMOTE";
      c.m_remstatus = 2;
      c.m_protocol = 0;
      // Minutes count from 08:00, so minute 100 is 09:40 and minute 600 is 18:00.
      c.m_opdate = Time(2026, 12, 2, 8, 0) + static_cast<STATTIME>(minute) * 60;
      c.m_opcomp = 30;
      c.m_sndmsgs = {2, 2048};
      c.m_rcvmsgs = {1, 512};
      c.m_transport = 5;
      c.m_datarate = 5;
      c.m_pktsize = 2;
      // Runs last, so a test can override any of the figures set above.
      fill(c);
    }));
  }
  // Runs the pair's Connection List and gives its lines; with detail, Call Detail of each
  // line in turn gives that line's item/value lines.
  std::vector<std::vector<std::string>> ListOf(const MapConnection& conn,
                                               std::vector<std::vector<std::vector<std::string>>>* details = nullptr) {
    std::vector<std::vector<std::string>> lines;
    // The callback has to be registered before ShowConnectionList, because it runs while that call
    // has the dialog open. The lines are therefore complete when the call returns.
    OnDialog("Connection List", [&](HWND dlg) {
      lines = Cells(dlg);
      if (!details) return;
      for (size_t i = 0; i < lines.size(); ++i) {
        // Registered anew for each line, and before the press that opens the detail dialog. The
        // details are thus appended in line order, so details[i] belongs to lines[i].
        OnDialog("Connection Detail", [&](HWND detail) {
          details->push_back(Cells(detail));
          Press(detail, IDOK);
        });
        SelectLines(dlg, {static_cast<int>(i)});
        Press(dlg, kIdDetail);
      }
    });
    ShowConnectionList(nullptr, conn);
    return lines;
  }
  // Takes the first cell of each line, in display order and with repeats kept, so a comparison
  // also checks the sequence of the items.
  static std::vector<std::string> LabelsOf(const std::vector<std::vector<std::string>>& cells) {
    std::vector<std::string> out;
    for (const auto& line : cells) out.push_back(line.at(0));
    return out;
  }
  // A label that appears on several lines gives their values joined by " | ". An absent label
  // gives an empty string, just as an empty value does, so tests of absence use Has on the labels
  // instead.
  static std::string ValueOf(const std::vector<std::vector<std::string>>& cells, const std::string& label) {
    std::string out;
    for (const auto& line : cells)
      if (line.at(0) == label) out += (out.empty() ? "" : " | ") + line.at(1);
    return out;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// Derives the expected lines from the table rows, then shows the same pair through two differently
// oriented connections and expects identical results from both.
TEST_F(ConnDialogTest, TheListShowsEveryRecordOfThePairNewestFirst) {
  const auto [local, remote] = BusyPair();
  std::vector<Row> rows = RowsOf(local, remote);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.start > b.start; });
  std::vector<std::vector<std::string>> want;
  for (const Row& r : rows) {
    // A bare item carrying just the error and warning values is enough to ask the list class which
    // text it picks. An id of 0 means no text and gives an empty third cell.
    CConnItem c;
    c.m_usnderror = r.usnderror, c.m_urcverror = r.urcverror, c.m_sndalert = r.sndalert, c.m_rcvalert = r.rcvalert;
    c.m_connerror = r.connerror;
    const UINT description = CConnList::DescriptionId(c);
    // A row of one record shows its start alone; a row that sums several shows a range from start
    // to end.
    want.push_back({std::string(r.records == 1 ? ShortDateTimeText(r.start) : ShortDateTimeRangeText(r.start, r.end)),
                    std::string(NumberText(r.records)), description ? std::string(StringText(description)) : ""});
  }
  // End 1 local with the flag set, or end 2 local with it clear: the same list.
  MapConnection flagged, clear;
  flagged.end1 = NodeOf(local);
  flagged.end2 = NodeOf(remote);
  clear.direction = 0;
  clear.end1 = NodeOf(remote);
  clear.end2 = NodeOf(local);
  for (const MapConnection* conn : {&flagged, &clear}) {
    std::vector<std::vector<std::string>> lines;
    std::string localName, remoteName;
    std::vector<int> colour;  // 2 error, 1 warning, 0 neither
    BOOL detailAtFirst = TRUE, detailWithALine = FALSE, detailIsDefault = FALSE;
    OnDialog("Connection List", [&](HWND dlg) {
      lines = Cells(dlg);
      localName = WinHarness::ItemText(dlg, 130);
      remoteName = WinHarness::ItemText(dlg, 149);
      auto& list = static_cast<CConnList&>(DialogOf(dlg)->GetList());
      for (int i = 0; i < list.GetCount(); ++i) {
        // The colour tests take an owner-draw structure, so one is made up for each line with its
        // index and item data, without any painting.
        DRAWITEMSTRUCT dis{};
        dis.itemID = static_cast<UINT>(i);
        dis.itemData = reinterpret_cast<DWORD_PTR>(list.LineItem(i));
        // The error test comes first, so a line that is both an error and a warning counts as 2.
        colour.push_back(list.IsErrorItem(&dis) ? 2 : list.IsWarningItem(&dis) ? 1 : 0);
      }
      // Has to be read before the selection below, since the point is that Call Detail starts
      // disabled and a selected line enables it.
      detailAtFirst = Enabled(dlg, kIdDetail);
      SelectLines(dlg, {1});
      detailWithALine = Enabled(dlg, kIdDetail);
      // DM_GETDEFID returns the button id in the low word and DC_HASDEFID in the high word. The
      // low four bits of a button's style are its type, so this also checks that the default look
      // has moved from OK to Call Detail.
      detailIsDefault = SendMessage(dlg, DM_GETDEFID, 0, 0) == MAKELRESULT(kIdDetail, DC_HASDEFID) &&
                        (GetWindowLong(GetDlgItem(dlg, kIdDetail), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON &&
                        (GetWindowLong(GetDlgItem(dlg, IDOK), GWL_STYLE) & 0x0F) == BS_PUSHBUTTON;
      // Paints what is still pending, so the screenshot shows the selected state.
      UpdateWindow(dlg);
      WinWriteScreenshot("dialog-connection-list.png");
    });
    ShowConnectionList(nullptr, *conn);
    EXPECT_EQ(localName, std::string(m_sdb.GetObjectName(local)));
    EXPECT_EQ(remoteName, std::string(m_sdb.GetObjectName(remote)));
    // Rows with equal start times may come in either order: compare as sets, and the
    // dates in order.
    EXPECT_EQ(lines.size(), want.size());
    // Copies are sorted, because the checks below still need the lines in display order.
    std::vector<std::vector<std::string>> sortedLines = lines, sortedWant = want;
    std::sort(sortedLines.begin(), sortedLines.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedLines, sortedWant);
    // A size mismatch above doesn't end the test, so the loop stops at the shorter of the two
    // lists.
    for (size_t i = 0; i < lines.size() && i < want.size(); ++i) EXPECT_EQ(lines[i][0], want[i][0]) << i;
    // A plain line must have no description and a warning line must have one. Error lines are left
    // open here, as their text is already compared with the expected lines above.
    for (size_t i = 0; i < colour.size(); ++i) {
      const std::string& d = lines[i][2];
      if (colour[i] == 0) {
        EXPECT_EQ(d, "") << i;
      } else if (colour[i] == 1) {
        EXPECT_NE(d, "") << i;
      }
    }
    // BusyPair picks a pair with a failed call, so at least one line has to count as an error.
    EXPECT_NE(std::count(colour.begin(), colour.end(), 2), 0);
    EXPECT_FALSE(detailAtFirst);
    EXPECT_TRUE(detailWithALine);
    EXPECT_TRUE(detailIsDefault);
  }
}

// Stores seven calls that end up as three rows, then checks both the list and the detail dialog of
// each row against figures worked out by hand.
TEST_F(ConnDialogTest, DetailOfSummedSingleFailedAndEmptyRecords) {
  // Five error-free calls in an hour, with two router ids: one summed row.
  for (int i = 0; i < 5; ++i)
    StoreCall(i * 10, [&](CConnItem& c) {
      // The list ids run 1, 2, 1, 2, 1. As they differ within one row, the detail can't name a
      // single router and says "Various router ID values".
      c.m_list = RouterListId{static_cast<WORD>(1 + i % 2), 0};
      // One urgent message per call makes the 5 urgent messages of the summed row.
      c.m_sndurgmsgs = {1, 100};
    });
  // A failed call: unsent errors of bits 0 and 3, a warning too, a connection error.
  StoreCall(100, [](CConnItem& c) {
    // 0x9 is binary 1001. Each set bit has a text of its own, so the detail shows two "Unsent
    // error" lines, which ValueOf joins with " | ".
    c.m_usnderror = 0x9;
    c.m_sndalert = 0x2;
    c.m_connerror = 2;
    c.m_list = RouterListId{4, 2};
  });
  // A call that moved no bytes, hours later.
  StoreCall(600, [](CConnItem& c) {
    // Messages without bytes: the detail keeps the message counts but drops both size lines.
    c.m_sndmsgs = {3, 0};
    c.m_rcvmsgs = {0, 0};
    c.m_remaddr = "";
    c.m_datarate = 0;
  });
  MapConnection conn;
  conn.end1 = Node("DLG-LOCAL");
  conn.end2 = Node("DLG-REMOTE");
  std::vector<std::vector<std::vector<std::string>>> details;
  const auto lines = ListOf(conn, &details);
  // These stop the test on a mismatch, because the code below indexes three entries in each
  // vector.
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(details.size(), 3u);
  const STATTIME t0 = Time(2026, 12, 2, 8, 0);

  // Newest first: the empty call, the failed call, the summed calls.
  EXPECT_EQ(lines[0], (std::vector<std::string>{"12/02 18:00", "1", ""}));
  // The row also has unsent errors and a connection error, yet the list shows the text of its sent
  // message warning.
  EXPECT_EQ(lines[1], (std::vector<std::string>{"12/02 09:40", "1", "Not all recipients known at destination post office"}));
  // The summed row was closed by the next call: its period ends when that one began.
  EXPECT_EQ(lines[2], (std::vector<std::string>{"12/02 08:00 - 12/02 09:40", "5", ""}));

  const auto& empty = details[0];
  const auto& failed = details[1];
  const auto& summed = details[2];
  EXPECT_EQ(LabelsOf(summed),
            (std::vector<std::string>{"Local Post Office", "Remote Post Office", "Time period of calls", "Number of calls",
                                      "Total call duration", "Router List.Sublist", "Destination type",
                                      "Call origination", "Data direction", "Call priority", "Total messages sent",
                                      "Total size of messages sent", "Total messages received",
                                      "Total size of messages received", "Total urgent messages sent",
                                      "Total size of urgent messages sent", "Transport", "Email protocol",
                                      "Modem speed", "Data type", "Packet size"}));
  EXPECT_EQ(ValueOf(summed, "Time period of calls"),
            std::string(DateTimeRangeText(t0, t0 + 100 * 60)));
  EXPECT_EQ(ValueOf(summed, "Number of calls"), "5");
  // Five calls of 30 seconds each.
  EXPECT_EQ(ValueOf(summed, "Total call duration"), "150 seconds");
  EXPECT_EQ(ValueOf(summed, "Router List.Sublist"), "Various router ID values");
  EXPECT_EQ(ValueOf(summed, "Total messages sent"), "10 messages");
  // Five calls of 2048 bytes each, shown with a thousands separator.
  EXPECT_EQ(ValueOf(summed, "Total size of messages sent"), "10,240 bytes");
  EXPECT_EQ(ValueOf(summed, "Total urgent messages sent"), "5 messages");
  EXPECT_EQ(ValueOf(summed, "Destination type"), "Post Office");
  EXPECT_EQ(ValueOf(summed, "Transport"), "TCP/IP");
  EXPECT_EQ(ValueOf(summed, "Email protocol"), "Brisle");
  EXPECT_EQ(ValueOf(summed, "Modem speed"), "9,600");
  EXPECT_EQ(ValueOf(summed, "Packet size"), "HSEC enabled (1024 byte packets)");

  // A row of one call is worded differently: "Time of call" and "Duration" take the place of the
  // period and the total, and there is no number of calls.
  EXPECT_EQ(ValueOf(failed, "Time of call"), std::string(DateTimeText(t0 + 100 * 60)));
  EXPECT_FALSE(Has(LabelsOf(failed), "Number of calls"));
  EXPECT_EQ(ValueOf(failed, "Duration"), "30 seconds");
  EXPECT_EQ(ValueOf(failed, "Router List.Sublist"), "4.2");
  EXPECT_EQ(ValueOf(failed, "Unsent error"),
            "Unknown message termination code received | Insufficient disk space on destination post office");
  EXPECT_EQ(ValueOf(failed, "Sent message warning"), "Not all recipients known at destination post office");
  EXPECT_EQ(ValueOf(failed, "Connection error"), "Data connection lost");
  // The call left its receive error at zero, and an error without bits gets no line.
  EXPECT_FALSE(Has(LabelsOf(failed), "Unreceived error"));

  EXPECT_EQ(ValueOf(empty, "Messages sent"), "3 messages");
  EXPECT_EQ(ValueOf(empty, "Messages received"), "0 messages");
  EXPECT_FALSE(Has(LabelsOf(empty), "Size of messages sent"));
  EXPECT_FALSE(Has(LabelsOf(empty), "Size of messages received"));
  // This is the text for a data rate of 0; the other calls use 5, which reads "9,600".
  EXPECT_EQ(ValueOf(empty, "Modem speed"), "No speed set");
}

// Asks for the list of a connection with one end missing and expects a single message box, no
// dialog and no table left open.
TEST_F(ConnDialogTest, APairWithoutRecordsIsToldAndNoListShows) {
  const auto [local, remote] = BusyPair();
  MapConnection missingEnd;  // end 2 missing: id 0 and an empty name
  missingEnd.end1 = NodeOf(local);
  // Taken before the call and compared afterwards, so a CONN table that the failed attempt opened
  // but didn't close would show up.
  const int16_t open = m_db.SharedFor("CONN").openCount;
  std::string remoteName = "?";
  // Drops lines recorded earlier, so that the count of one box below refers to this call alone.
  WinClearHeadlessLines();
  bool shown = false;
  // Registered just to notice the dialog; the flag stays false if it never opens.
  OnDialog("Connection List", [&](HWND) { shown = true; });
  ShowConnectionList(nullptr, missingEnd);
  (void)remoteName;
  EXPECT_FALSE(shown);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("There are no connection records for this connection."), std::string::npos);
  EXPECT_EQ(m_db.SharedFor("CONN").openCount, open);
  (void)remote;
}

}  // namespace

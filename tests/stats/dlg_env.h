// The world of the dialog tests: a statistics database that the intake wrote from
// generated statistics (a small network over ten hours, with the default rules on, so that
// the STATUS table has alerts), copied fresh for every test and opened as the dialogs'
// statistics database; the window system headless on the virtual clock, with modal
// dialogs driven by caption and message boxes answered from the answers list.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "notify/notifyset.h"
#include "stats/db/statdb.h"
#include "stats/dialogs/infodlg.h"
#include "win/harness.h"

struct Notice {
  int16_t kind;
  DWORD id1, id2;  // the object, or the connection's two objects
  int16_t flags;
};

class DialogTest : public ::testing::Test {
 public:
  // Runs the intake once per test program into the template database.
  static void SetUpTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  // fn runs while the dialog with that caption waits for the user; a dialog without a
  // function is cancelled.
  void OnDialog(const std::string& caption, std::function<void(HWND)> fn);
  // fn runs while a pop-up menu waits (with the menu's window).
  void OnMenu(std::function<void(HWND)> fn) { m_menu = std::move(fn); }
  static CInfoDialog* DialogOf(HWND dlg);
  // The cell texts of every line of the dialog's list, in column order.
  static std::vector<std::vector<std::string>> Cells(HWND dlg);
  // The texts of one column.
  static std::vector<std::string> Column(HWND dlg, WORD columnId);
  // Item/value dialogs: label -> value of every line (labels that repeat join their values
  // with " | ").
  static std::map<std::string, std::string> Items(HWND dlg);
  static std::vector<std::string> Labels(HWND dlg);
  // Clicks control id of the dialog (pumped).
  void Press(HWND dlg, int id);
  // Clicks the lines of the dialog's list, the first plainly and the others with Ctrl held.
  void SelectLines(HWND dlg, const std::vector<int>& lines);
  static BOOL Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)); }
  // The lines written for message boxes and unanswered dialogs since the test began.
  static std::vector<std::string> Boxes();

  // Stores a record of recordType through the statistics database; the result of
  // StoreRecord.
  template <class Item, class Fill>
  BOOL Store(int16_t recordType, Fill fill) {
    auto* item = dynamic_cast<Item*>(m_sdb.BeginRecord(recordType));
    EXPECT_NE(item, nullptr);
    if (!item) return FALSE;
    fill(*item);
    return m_sdb.StoreRecord();
  }
  // The cache entry of a name (it must exist).
  CObjectItem& Object(const char* name);
  // Map nodes of cache entries.
  MapNode Node(const char* name);
  static STATTIME Time(int y, int mo, int d, int h, int mi);
  // The statistics database as a fresh reader sees it, after the dialogs wrote.
  template <class Record, class Visit>
  void ForEachRow(Visit visit) {
    Record cursor(&m_db, &m_sdb);
    cursor.OpenFirst(FALSE);
    while (cursor.HasRecord()) {
      visit(cursor);
      cursor.MoveNextRecord();
    }
  }

  static std::string& TemplateDir();
  std::string m_dir;  // this test's root: DB/ the database, win/ the Windows directory
  std::string m_win;
  WinHarness m_h;
  CXDatabase m_db;
  CNotifySet m_rules;
  CStatDatabase m_sdb;
  static std::vector<Notice>& Notices();

 private:
  std::map<std::string, std::function<void(HWND)>> m_dialogs;
  std::function<void(HWND)> m_menu;
};

// A statistics database created in a scratch directory, with the change notices, the
// status texts and STATUS.LOG of the run collected for the tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "monitor/statuslog.h"
#include <functional>

#include "notify/notifyhost.h"
#include "notify/notifyset.h"
#include "notify/rules.h"
#include "stats/db/statdb.h"
#include "warnings.h"

struct Notice {
  int16_t kind;
  const void* entry;
  int16_t flags;
};

// The notifications over the test's statistics database, with notification on.
class StatDbNotifyHost : public CNotifyHost {
 public:
  BOOL IsNotificationEnabled() override { return TRUE; }
  BOOL EnsureOpen(BOOL bShowMsg) override { return db->EnsureOpen(bShowMsg); }
  BOOL WriteAlert(const CAlertItem& alert) override {
    if (onWrite) onWrite(alert);
    return db->WriteAlert(alert);
  }
  DWORD FindObjectId(LPCSTR name) override {
    const CObjectItem* entry = db->Objects().FindByName(name);
    return entry ? entry->m_id : 0;
  }

  CStatDatabase* db = nullptr;
  std::function<void(const CAlertItem&)> onWrite;
};

class StatDatabaseTest : public StatDbTest {
 protected:
  void SetUp() override {
    rules_.m_pRules = new CObList;
    host_.db = &sdb_;
    SetNotifyHost(&host_);
    StatDbTest::SetUp();
    WritePrivateProfileString("Database", "Path", dir_.c_str(), "TALWIEW.INI");
    Notices().clear();
    SetObjectChangedHandler([](int16_t kind, const void* entry, int16_t flags) {
      Notices().push_back({kind, entry, flags});
    });
    ASSERT_TRUE(sdb_.Open(&db_, &rules_, CStatDatabase::kStateFirstOpen, TRUE));
    EnableStatusLogFile(FALSE);
    CollectWarnings();
    Notices().clear();
  }
  void TearDown() override {
    sdb_.CloseTables();
    SetNotifyHost(nullptr);
    rules_.DeleteAll();
    SetObjectChangedHandler(nullptr);
    EnableStatusLogFile(FALSE);
    StatDbTest::TearDown();
  }

  static std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
  }
  std::string StatusLog() const {
    std::ifstream in(HostPath("STATUS.LOG"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Fills a record of recordType with fill and stores it; the result of StoreRecord.
  template <class Item, class Fill>
  BOOL Store(int16_t recordType, Fill fill) {
    auto* item = dynamic_cast<Item*>(sdb_.BeginRecord(recordType));
    EXPECT_NE(item, nullptr);
    if (!item) return FALSE;
    fill(*item);
    return sdb_.StoreRecord();
  }

  // Calls visit with each row of a table, read through a fresh record object.
  template <class Record, class Visit>
  void ForEachRow(Visit visit) {
    Record cursor(&db_, &sdb_);
    cursor.OpenFirst(FALSE);
    while (cursor.HasRecord()) {
      visit(cursor);
      cursor.MoveNextRecord();
    }
  }
  template <class Record>
  int CountRows() {
    int n = 0;
    ForEachRow<Record>([&](const Record&) { ++n; });
    return n;
  }

  // A rule that fires for the test, with no actions.
  template <class Rule, class... Threshold>
  void AddRule(Threshold... threshold) {
    rules_.ReplaceRule(new Rule(TRUE, new CObList, threshold...));
  }

  CNotifySet rules_;
  StatDbNotifyHost host_;
  CStatDatabase sdb_;
};

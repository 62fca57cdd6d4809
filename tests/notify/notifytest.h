// The notifications' test fixture: the monitor's test environment (Windows directory,
// program module, headless, virtual clock), a database directory in TALWIEW.INI, the
// status log captured, and a host double in place of the statistics database, the maps and
// the mail session.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../monitor/testenv.h"
#include "notify/alertitem.h"
#include "notify/notifyhost.h"
#include "notify/notifyset.h"
#include "stats/statsvc.h"
#include "win/user_host.h"

// An object-cache entry as the rules see it.
class TestObjectEntry : public CStatItem {
 public:
  NotifyObjectInfo info;
};

class FakeHost : public CNotifyHost {
 public:
  struct State {
    DWORD id1, id2;
    BYTE status;
    WORD flags;
  };
  struct Sent {
    std::string subject, body;
    std::vector<std::string> to;
  };

  BOOL enabled = TRUE;
  BOOL open = TRUE;
  BOOL writeOk = TRUE;
  BOOL stateOk = TRUE;
  BOOL createFails = FALSE;  // CreateMessage throws
  BOOL sendFails = FALSE;    // Send answers FALSE
  std::vector<CAlertItem> written;
  std::vector<State> states;
  std::map<DWORD, NotifyObjectInfo> objects;
  std::set<std::string> knownRecipients;
  std::vector<Sent> sent;
  int messagesClosed = 0;
  std::vector<std::string> mapsAsked;

  // Adds an object to the cache double.
  void AddObject(DWORD id, DWORD type, const char* name) {
    NotifyObjectInfo o;
    o.id = id;
    o.type = type;
    o.name = name;
    objects[id] = o;
  }

  BOOL IsNotificationEnabled() override { return enabled; }
  BOOL EnsureOpen(BOOL) override { return open; }
  BOOL WriteAlert(const CAlertItem& alert) override {
    if (writeOk) written.push_back(alert);
    return writeOk;
  }
  BOOL SetObjectState(DWORD id, BYTE status, WORD flags) override {
    states.push_back({id, 0, status, flags});
    return stateOk;
  }
  BOOL SetConnectionState(DWORD id1, DWORD id2, BYTE status, WORD flags) override {
    states.push_back({id1, id2, status, flags});
    return stateOk;
  }
  BOOL FindObject(DWORD id, NotifyObjectInfo* out) override {
    auto it = objects.find(id);
    if (it == objects.end()) return FALSE;
    *out = it->second;
    return TRUE;
  }
  DWORD FindObjectId(LPCSTR name) override {
    for (auto& [id, o] : objects)
      if (o.name.CompareNoCase(name) == 0) return id;
    return 0;
  }
  BOOL ReadObjectEntry(const CStatItem* item, NotifyObjectInfo* out) override {
    auto* e = dynamic_cast<const TestObjectEntry*>(item);
    if (e) *out = e->info;
    return e != nullptr;
  }
  BOOL AddObjectsToMap(LPCSTR name, DWORD, DWORD) override {
    mapsAsked.push_back(name);
    return FALSE;
  }
  std::unique_ptr<CNotifyMessage> CreateMessage() override;
};

class NotifyTest : public MonitorTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The lines logged since SetUp (texts as shown, without date: the log file is off).
  std::vector<std::string> Logged() const;
  std::string DbPath(const char* name) const { return m_dir + "/db/" + name; }

  FakeHost m_host;
  CNotifySet m_set;
};

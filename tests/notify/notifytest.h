// The notifications' test fixture: the monitor's test environment (Windows directory,
// program module, headless, virtual clock), a database directory in TALWIEW.INI, the
// status log captured, and a host double in place of the statistics database, the maps and
// the mail session.
#pragma once

#include <initializer_list>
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
  std::map<DWORD, CObjectItem> objects;
  std::set<std::string> knownRecipients;
  std::vector<Sent> sent;
  int messagesClosed = 0;
  std::vector<std::string> mapsAsked;
  std::vector<std::string> openMaps;  // in the map template's order
  BOOL loggedIn = TRUE;               // without a session: the mail session's state
  const CVIMSession* session = nullptr;  // when set, mail goes out on it for real

  // Adds an object to the cache double.
  void AddObject(DWORD id, BYTE type, const char* name) {
    CObjectItem& o = objects[id];
    o.m_id = id;
    o.m_type = type;
    o.m_name = name;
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
  const CObjectItem* FindObject(DWORD id) override {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : &it->second;
  }
  DWORD FindObjectId(LPCSTR name) override {
    for (auto& [id, o] : objects)
      if (o.m_name.CompareNoCase(name) == 0) return id;
    return 0;
  }
  BOOL AddObjectsToMap(LPCSTR name, DWORD, DWORD) override {
    mapsAsked.push_back(name);
    return FALSE;
  }
  void ListOpenMapNames(CStringList* names) override {
    for (const std::string& name : openMaps) names->AddTail(name.c_str());
  }
  BOOL IsMailLoggedIn() override { return session ? session->IsLoggedIn() : loggedIn; }
  std::unique_ptr<CNotifyMessage> CreateMessage() override;
};

// A new recipient list of names.
inline CStringList* Names(std::initializer_list<const char*> names) {
  auto* list = new CStringList(10);
  for (const char* n : names) list->AddTail(n);
  return list;
}

// The rule numbers of a rule list, in its order.
inline std::vector<int> Numbers(const CObList* rules) {
  std::vector<int> n;
  for (POSITION pos = rules->GetHeadPosition(); pos;)
    n.push_back(static_cast<CNotifyObject*>(rules->GetNext(pos))->GetRuleNumber());
  return n;
}

class NotifyTest : public MonitorTest {
 protected:
  // Makes a post office of the mail stand-in at m_dir/po with the users MONITOR and ANN
  // and logs session in as MONITOR; answers the post office's directory ("" on failure).
  // The session's login dialog is put back when the test ends.
  std::string LogInToTestPostOffice(CVIMSession* session);
  void SetUp() override;
  void TearDown() override;
  // The lines logged since SetUp (texts as shown, without date: the log file is off).
  std::vector<std::string> Logged() const;
  std::string DbPath(const char* name) const { return m_dir + "/db/" + name; }

  FakeHost m_host;
  CNotifySet m_set;
};

// The program's host of the notifications.
//
// Mail goes out through the outgoing message of the monitor's session; STATUS writes,
// object and connection status and the object cache are the statistics database's; the
// maps are the open documents of the application's map template.
#include "notify/notifyhost.h"

#include "monitor/maps/mapfile.h"
#include "monitor/maps/vdoc.h"
#include "monitor/monitorapp.h"
#include "monitor/statuslog.h"
#include "stats/intake/vimoutmsg.h"

namespace {

CNotifyHost g_programHost;
CNotifyHost* g_host = &g_programHost;

// Null until the application and its state exist. The host methods below test for that and answer
// FALSE, 0 or null, so they can be called early.
CStatDatabase* StatDatabase() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pState ? &app->m_pState->m_database : nullptr;
}

}  // namespace

CNotifyHost* GetNotifyHost() { return g_host; }
// Null brings back the program's own host, so GetNotifyHost never returns null and its callers do
// not test for it. The host passed in is not owned and must outlive its use here.
void SetNotifyHost(CNotifyHost* host) { g_host = host ? host : &g_programHost; }

BOOL CNotifyHost::IsNotificationEnabled() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pSettings && app->GetEnableNotification();
}

BOOL CNotifyHost::EnsureOpen(BOOL bShowMsg) {
  CStatDatabase* db = StatDatabase();
  return db && db->EnsureOpen(bShowMsg);
}

// A missing database, a refused write and a CException all give FALSE, so RunPendingAlerts can log
// the failure and still run the actions. The two status setters below let exceptions pass; the
// highlight action catches those itself.
BOOL CNotifyHost::WriteAlert(const CAlertItem& alert) {
  CStatDatabase* db = StatDatabase();
  try {
    return db && db->WriteAlert(alert);
  } catch (CException&) {
    return FALSE;
  }
}

BOOL CNotifyHost::SetObjectState(DWORD id, BYTE status, WORD flags) {
  CStatDatabase* db = StatDatabase();
  return db && db->SetObjectState(id, status, flags);
}

BOOL CNotifyHost::SetConnectionState(DWORD id1, DWORD id2, BYTE status, WORD flags) {
  CStatDatabase* db = StatDatabase();
  return db && db->SetConnectionState(id1, id2, status, flags);
}

// Callers only read the entry and do not delete it. Null means an unknown id or no database.
const CObjectItem* CNotifyHost::FindObject(DWORD id) {
  CStatDatabase* db = StatDatabase();
  return db ? db->Objects().FindById(id) : nullptr;
}

// A null, empty or unknown name gives 0, the value that alerts and AddObjectsToMap treat as no
// object.
DWORD CNotifyHost::FindObjectId(LPCSTR name) {
  CStatDatabase* db = StatDatabase();
  const CObjectItem* entry = db && name && *name ? db->Objects().FindByName(name) : nullptr;
  return entry ? entry->m_id : 0;
}

BOOL CNotifyHost::AddObjectsToMap(LPCSTR mapName, DWORD id1, DWORD id2) {
  CMonitorApp* app = MonitorApp();
  CVoskDoc* map = app ? FindMapByName(app->m_pMapTemplate, mapName) : nullptr;
  // FALSE means just this one case, and the add-to-map action words its log line accordingly.
  // Objects that are unknown or already on the map still give TRUE.
  if (!map) return FALSE;
  // The first object joins without an undo entry, the second with one (the map's Undo
  // then takes it off again).
  const DWORD ids[2] = {id1, id2};
  try {
    for (int i = 0; i < 2; ++i) {
      // With ids 7 and 0 only object 7 is inserted, without an undo entry. An exception on the
      // first object also skips the second, as the handler is outside the loop.
      if (ids[i] == 0) continue;
      const CObjectItem* entry = FindObject(ids[i]);
      if (entry && !map->m_objects.FindById(ids[i])) map->InsertObject(entry, i == 1);
    }
  } catch (CException& e) {
    LogException(e, TRUE);
  }
  return TRUE;
}

// Names are appended to what the list already holds; it is not emptied first.
void CNotifyHost::ListOpenMapNames(CStringList* names) {
  CMonitorApp* app = MonitorApp();
  CDocTemplate* maps = app ? app->m_pMapTemplate : nullptr;
  if (!maps || !names) return;
  for (POSITION pos = maps->GetFirstDocPosition(); pos;)
    names->AddTail(static_cast<CVoskDoc*>(maps->GetNextDoc(pos))->GetProperties().m_name);
}

BOOL CNotifyHost::IsMailLoggedIn() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pState && app->m_pState->m_session.IsLoggedIn();
}

namespace {

// Passes the calls of CNotifyMessage on to an outgoing session message that it holds by value, so
// both go together. The counts or codes of AddRecipient and Send become plain TRUE or FALSE.
class SessionMessage : public CNotifyMessage {
 public:
  explicit SessionMessage(const CVIMSession* session) : m_msg(session) {}
  void SetSubject(LPCSTR text) override { m_msg.SetSubject(text); }
  void AddTextItem(LPCSTR text) override { m_msg.AddTextItem(text); }
  BOOL AddRecipient(LPCSTR name, BOOL quiet) override { return m_msg.AddRecipient(name, quiet) != 0; }
  BOOL Send() override { return m_msg.Send() != 0; }
  void Close() override { m_msg.Close(); }

 private:
  CVIMOutMessage m_msg;
};

}  // namespace

std::unique_ptr<CNotifyMessage> NewSessionMessage(const CVIMSession* session) {
  // Throws instead of returning null, so callers get a usable message or an exception;
  // SendAlertMessage turns the latter into a logged failure.
  if (!session || !session->IsLoggedIn()) throw CVIMException(0, "The mailbox session is not logged in");
  return std::make_unique<SessionMessage>(session);
}

std::unique_ptr<CNotifyMessage> CNotifyHost::CreateMessage() {
  CMonitorApp* app = MonitorApp();
  return NewSessionMessage(app ? &app->m_pState->m_session : nullptr);
}

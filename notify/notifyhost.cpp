// The program's host of the notifications.
//
// STATUS writes, object and connection status and the object cache are the statistics
// database's. There are no maps, and the monitor's session has no outgoing message yet:
// until they come, those calls answer "not done" (a map as not found, mail as not sent).
#include "notify/notifyhost.h"

#include "monitor/monitorapp.h"

namespace {

CNotifyHost g_programHost;
CNotifyHost* g_host = &g_programHost;

CStatDatabase* StatDatabase() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pState ? &app->m_pState->m_database : nullptr;
}

void ReadObject(const CObjectItem& entry, NotifyObjectInfo* out) {
  out->id = entry.m_id;
  out->type = entry.m_type;
  out->name = entry.m_name;
  out->kyvSent = entry.m_kyvSent;
  out->kyvApplied = entry.m_kyvApplied;
  out->kyvErrors = entry.m_kyvErrors;
  out->nextDate = entry.m_nextDate;
}

}  // namespace

CNotifyHost* GetNotifyHost() { return g_host; }
void SetNotifyHost(CNotifyHost* host) { g_host = host ? host : &g_programHost; }

BOOL CNotifyHost::IsNotificationEnabled() {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pSettings && app->GetEnableNotification();
}

BOOL CNotifyHost::EnsureOpen(BOOL bShowMsg) {
  CMonitorApp* app = MonitorApp();
  return app && app->m_pState->m_database.EnsureOpen(bShowMsg);
}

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

BOOL CNotifyHost::FindObject(DWORD id, NotifyObjectInfo* out) {
  CStatDatabase* db = StatDatabase();
  const CObjectItem* entry = db ? db->Objects().FindById(id) : nullptr;
  if (!entry) return FALSE;
  ReadObject(*entry, out);
  return TRUE;
}

DWORD CNotifyHost::FindObjectId(LPCSTR name) {
  CStatDatabase* db = StatDatabase();
  const CObjectItem* entry = db && name && *name ? db->Objects().FindByName(name) : nullptr;
  return entry ? entry->m_id : 0;
}

BOOL CNotifyHost::ReadObjectEntry(const CStatItem* item, NotifyObjectInfo* out) {
  const auto* entry = dynamic_cast<const CObjectItem*>(item);
  if (!entry) return FALSE;
  ReadObject(*entry, out);
  return TRUE;
}
BOOL CNotifyHost::AddObjectsToMap(LPCSTR, DWORD, DWORD) { return FALSE; }

std::unique_ptr<CNotifyMessage> CNotifyHost::CreateMessage() {
  throw CVIMException(0, "No outgoing mail on this session");
}

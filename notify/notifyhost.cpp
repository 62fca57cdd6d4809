// The program's host of the notifications.
//
// The statistics database does not yet offer STATUS writes, object and connection status
// or its object cache to the notifications, there are no maps, and the monitor's session
// has no outgoing message yet: until they come, those calls answer "not done" (an alert
// is then logged as not written, a highlight as refused, mail as not sent).
#include "notify/notifyhost.h"

#include "monitor/monitorapp.h"

namespace {

CNotifyHost g_programHost;
CNotifyHost* g_host = &g_programHost;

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

BOOL CNotifyHost::WriteAlert(const CAlertItem&) { return FALSE; }
BOOL CNotifyHost::SetObjectState(DWORD, BYTE, WORD) { return FALSE; }
BOOL CNotifyHost::SetConnectionState(DWORD, DWORD, BYTE, WORD) { return FALSE; }
BOOL CNotifyHost::FindObject(DWORD, NotifyObjectInfo*) { return FALSE; }
DWORD CNotifyHost::FindObjectId(LPCSTR) { return 0; }
BOOL CNotifyHost::ReadObjectEntry(const CStatItem*, NotifyObjectInfo*) { return FALSE; }
BOOL CNotifyHost::AddObjectsToMap(LPCSTR, DWORD, DWORD) { return FALSE; }

std::unique_ptr<CNotifyMessage> CNotifyHost::CreateMessage() {
  throw CVIMException(0, "No outgoing mail on this session");
}

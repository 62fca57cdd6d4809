// The program's host of the notifications.
//
// Mail goes out through the outgoing message of the monitor's session. The statistics
// database does not yet offer STATUS writes, object and connection status or its object
// cache to the notifications, and there are no maps: until they come, those calls answer
// "not done" (an alert is then logged as not written, a highlight as refused).
#include "notify/notifyhost.h"

#include "monitor/monitorapp.h"
#include "stats/intake/vimoutmsg.h"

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
const CObjectItem* CNotifyHost::FindObject(DWORD) { return nullptr; }
DWORD CNotifyHost::FindObjectId(LPCSTR) { return 0; }
BOOL CNotifyHost::AddObjectsToMap(LPCSTR, DWORD, DWORD) { return FALSE; }

namespace {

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
  if (!session || !session->IsLoggedIn()) throw CVIMException(0, "The mailbox session is not logged in");
  return std::make_unique<SessionMessage>(session);
}

std::unique_ptr<CNotifyMessage> CNotifyHost::CreateMessage() {
  CMonitorApp* app = MonitorApp();
  return NewSessionMessage(app ? &app->m_pState->m_session : nullptr);
}

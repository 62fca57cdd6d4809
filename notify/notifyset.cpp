#include "notify/notifyset.h"

void CNotifySet::DeleteAll() {
  delete m_pRules;
  m_pRules = nullptr;
}

int CNotifyRuleDlg::DoModal() {
  AfxMessageBox("Notification rules are not available in this version.", MB_OK | MB_ICONINFORMATION, 0);
  return IDCANCEL;
}

#include "notify/notifyset.h"

void CNotifySet::DeleteAll() {
  delete m_pRules;
  m_pRules = nullptr;
}

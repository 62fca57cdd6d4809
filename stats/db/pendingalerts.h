// The alerts of one stored record or one checked object: the rules that fired and, in the
// same order, the alert each of them raised. The alerts belong to this object; the rules
// stay the rule set's.
#pragma once

#include "afxcoll.h"
#include "stats/items/tableitems.h"

class CNotifySet;
class CStatDatabase;

class PendingAlerts {
 public:
  PendingAlerts(CNotifySet* rules, CStatDatabase* db) : m_pRules(rules), m_pDatabase(db) {}
  ~PendingAlerts() { Clear(); }
  PendingAlerts(const PendingAlerts&) = delete;
  PendingAlerts& operator=(const PendingAlerts&) = delete;

  // TRUE when at least one rule fired.
  BOOL HasAlerts() const { return !m_firedRules.IsEmpty(); }
  // Deletes every alert and empties both lists.
  void Clear() {
    while (!m_alerts.IsEmpty()) delete static_cast<CAlertItem*>(m_alerts.RemoveHead());
    m_firedRules.RemoveAll();
  }

  CNotifySet* m_pRules;        // not owned
  CStatDatabase* m_pDatabase;  // not owned
  CPtrList m_firedRules{10};   // the rules, not owned
  CPtrList m_alerts{10};       // CAlertItem*, owned
};

// Alerts: what a notification rule that fired says about an object or a connection, and
// the alerts collected for one stored record or one checked object.
//
// The rules fill a CAlertItem when they fire; the STATUS table stores it as one row; the
// alert box and the status dialogs show copies of it.
#pragma once

#include "afxcoll.h"
#include "stats/items/statitem.h"

class CNotifySet;

// One alert. Its statistics-item operations are the base's: it is never resolved,
// validated or evaluated.
class CAlertItem : public CStatItem {
 public:
  enum : BYTE { kNoStatus = 0xFF };  // the rule has no enabled highlight action

  CAlertItem() = default;
  CAlertItem(const CAlertItem&) = default;
  CAlertItem& operator=(const CAlertItem&) = default;

  DWORD m_object1 = 0;   // the object the alert concerns (0 none)
  DWORD m_object2 = 0;   // the other end of a connection or queue; 0 for one object
  STATTIME m_time = 0;   // when it happened
  DWORD m_ruleNumber = 0;  // the rule's number, 1 .. 16
  BYTE m_status = 0;     // 1 warning, 2 error, kNoStatus
  CString m_description;
  BYTE m_flags = 0;      // bit value 1: hidden from the status dialogs
};

// The rules that fired for one record or object, each with its alert: the n-th alert
// belongs to the n-th rule. The alerts belong to this object until it is cleared (its
// destructor clears it too); the rules stay the rule set's.
class PendingAlerts {
 public:
  PendingAlerts(CNotifySet* rules, CStatDatabase* db) : m_pRules(rules), m_pDatabase(db) {}
  ~PendingAlerts();
  PendingAlerts(const PendingAlerts&) = delete;
  PendingAlerts& operator=(const PendingAlerts&) = delete;

  // TRUE when at least one rule fired.
  BOOL HasAlerts() const { return !m_firedRules.IsEmpty(); }

  CNotifySet* m_pRules;        // the rule set the evaluation walks (not owned)
  CStatDatabase* m_pDatabase;  // the statistics database (not owned)
  CPtrList m_firedRules{10};   // CNotifyObject*
  CPtrList m_alerts{10};       // CAlertItem*, owned
};

// Writes each collected alert to the STATUS table (when the database is open) and runs
// its rule's actions, in the order the rules fired. A failed write is logged and the
// actions still run.
void RunPendingAlerts(PendingAlerts* pending);
// Deletes every alert and empties both lists.
void ClearPendingAlerts(PendingAlerts* pending);
// Deletes every alert but keeps both lists' lengths (each alert slot then holds null); for
// the path on which an exception passes on.
void DeletePendingAlertObjects(PendingAlerts* pending);

// The items of the tables that the statistics keep for themselves: network objects
// (OBJECT), connections between two objects (OBJCONN) and alerts (STATUS).
//
// Object and connection items are the entries of the object and connection caches as
// well as the values of their table records, so an entry can serve directly as the key
// values of a record search. They carry data only here; the caches add their behaviour.
#pragma once

#include "stats/items/statitem.h"

// The common base of the cache entries; it overrides nothing.
class CCacheItem : public CStatItem {};

// One network object (a row of OBJECT).
class CObjectItem : public CCacheItem {
 public:
  DWORD m_id = 0;        // OBJECTID, never 0 for a stored object
  BYTE m_type = 0;       // OBJECTTYPE (kObj* of itemfigures.h)
  CString m_name;        // the cache key, compared upper-cased
  CString m_adminName;
  DWORD m_adminPO = 0;   // object id of the administrator's post office
  CString m_comment;
  STATTIME m_lastDate = 0;  // opdate of the last stored post-office record
  DWORD m_kyvSent = 0;
  DWORD m_kyvApplied = 0;
  DWORD m_kyvErrors = 0;
  STATTIME m_nextDate = 0;  // next scheduled router call; 0 none
  BYTE m_status = 0;        // 0 normal, 1 warning, 2 error

  // Runs the directory-exchange count rules for the object.
  BOOL EvaluateRules(PendingAlerts* alerts) override;
};

// One connection between two objects (a row of OBJCONN). Direction 1 is what object 1
// reports, direction 2 what object 2 reports.
class CObjConnItem : public CCacheItem {
 public:
  DWORD m_object1 = 0;  // the smaller object id (signed comparison)
  DWORD m_object2 = 0;
  DWORD m_queue1 = 0, m_queue2 = 0;            // messages waiting
  STATTIME m_queueDate1 = 0, m_queueDate2 = 0;  // opdate of the last queue record
  STATTIME m_lastDate1 = 0, m_lastDate2 = 0;    // the same, leaving out still-empty queues
  DWORD m_kyvType1 = 0, m_kyvType2 = 0;         // objperm of the last directory exchange
  DWORD m_connType1 = 0, m_connType2 = 0;       // 1, 2 router connection records; 4 queue records
  BYTE m_status1 = 0, m_status2 = 0;            // 0 normal, 1 warning, 2 error

  // No rule tests a connection entry.
  BOOL EvaluateRules(PendingAlerts* alerts) override;
};

// One alert that a rule raised (a row of STATUS).
class CAlertItem : public CStatItem {
 public:
  DWORD m_object1 = 0;   // the object concerned (0 none)
  DWORD m_object2 = 0;   // the second object of a connection; 0 for an object alert
  STATTIME m_time = 0;
  DWORD m_ruleNumber = 0;
  BYTE m_status = 0;     // 1 warning, 2 error, 0xFF the rule highlights nothing
  CString m_description;
  BYTE m_flags = 0;      // bit value 1: hidden
};

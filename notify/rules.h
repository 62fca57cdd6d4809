// The notification rules: one condition on the statistics each, an enabled flag, for most
// a threshold, and the actions to run when the rule fires.
//
// Classes: CNotifyObject, the four groups CNotifyPO, CNotifyKYVPO, CNotifyRouterConn and
// CNotifyMsgQueue, and sixteen leaves numbered 1 .. 16. Only leaves are ever stored or
// built from a file (the base and the groups keep their schema but cannot be created by
// name). A rule owns its action list and the actions in it.
#pragma once

#include <cstdint>

#include "afxcoll.h"
#include "notify/alertitem.h"

class CNotifyObject : public CObject {
  DECLARE_DYNAMIC(CNotifyObject)
  friend CArchive& operator>>(CArchive& ar, CNotifyObject*& pOb);

 public:
  // For loading: the fields come from the archive.
  CNotifyObject() = default;
  // With a fresh default action list.
  explicit CNotifyObject(BOOL enabled);
  // Takes over actions (a list of CAction).
  CNotifyObject(BOOL enabled, CObList* actions);
  ~CNotifyObject() override;

  // One byte enabled, then the action list as an object of class "CObList".
  void Serialize(CArchive& ar) override;
  virtual void SetEnabled(BOOL enabled) { m_bEnabled = enabled ? 1 : 0; }
  virtual BOOL IsEnabled() const { return m_bEnabled; }
  // TRUE when the rule fires for item (a statistics item or an object-cache entry).
  virtual BOOL TestCondition(CStatItem* item);
  // Fills alert for item. REQUIRES: TestCondition(item) held.
  virtual void FormatAlert(CStatItem* item, CAlertItem* alert);
  // Executes every enabled action for alert, from the head; their results are ignored.
  int16_t RunActions(CAlertItem* alert);
  // 1 .. 16 for the leaves, 0 for the base and the groups.
  virtual int GetRuleNumber() const { return 0; }

  // The rule number, then the status its first enabled highlight action asks for.
  void FillAlert(CAlertItem* alert);
  // kNoStatus, or 1 for a warning and 2 for an error highlight.
  void SetAlertStatus(CAlertItem* alert);
  // Deletes the action list with its actions.
  void DeleteActionList();
  CObList* GetActionList() const { return m_pActions; }

 protected:
  WORD m_bEnabled = 0;
  CObList* m_pActions = nullptr;  // owned; never null outside loading
};

class CNotifyPO : public CNotifyObject {
  DECLARE_DYNAMIC(CNotifyPO)
  friend CArchive& operator>>(CArchive& ar, CNotifyPO*& pOb);
 public:
  using CNotifyObject::CNotifyObject;
  CNotifyPO() = default;
};
class CNotifyKYVPO : public CNotifyObject {
  DECLARE_DYNAMIC(CNotifyKYVPO)
  friend CArchive& operator>>(CArchive& ar, CNotifyKYVPO*& pOb);
 public:
  using CNotifyObject::CNotifyObject;
  CNotifyKYVPO() = default;
};
class CNotifyRouterConn : public CNotifyObject {
  DECLARE_DYNAMIC(CNotifyRouterConn)
  friend CArchive& operator>>(CArchive& ar, CNotifyRouterConn*& pOb);
 public:
  using CNotifyObject::CNotifyObject;
  CNotifyRouterConn() = default;
};
class CNotifyMsgQueue : public CNotifyObject {
  DECLARE_DYNAMIC(CNotifyMsgQueue)
  friend CArchive& operator>>(CArchive& ar, CNotifyMsgQueue*& pOb);
 public:
  using CNotifyObject::CNotifyObject;
  CNotifyMsgQueue() = default;
};

// A leaf's threshold, stored after the base's record (4 bytes for a DWORD, 2 for a WORD).
template <class Group, class T>
class CThresholdRule : public Group {
 public:
  CThresholdRule() = default;
  CThresholdRule(BOOL enabled, T threshold) : Group(enabled), m_threshold(threshold) {}
  CThresholdRule(BOOL enabled, CObList* actions, T threshold) : Group(enabled, actions), m_threshold(threshold) {}
  void Serialize(CArchive& ar) override {
    Group::Serialize(ar);
    if (ar.IsStoring())
      ar << m_threshold;
    else
      ar >> m_threshold;
  }
  T GetThreshold() const { return m_threshold; }

 protected:
  T m_threshold = 0;
};

using CPOThreshold32 = CThresholdRule<CNotifyPO, DWORD>;
using CPOThreshold = CThresholdRule<CNotifyPO, WORD>;
using CKYVPOThreshold = CThresholdRule<CNotifyKYVPO, WORD>;
using CRouterConnThreshold = CThresholdRule<CNotifyRouterConn, WORD>;
using CMsgQueueThreshold = CThresholdRule<CNotifyMsgQueue, WORD>;

// Declares a leaf: its runtime class, constructors, test, text and number.
#define NOTIFY_LEAF(name, base)                                                   \
  class name : public base {                                                      \
    DECLARE_SERIAL(name)                                                          \
   public:                                                                        \
    using base::base;                                                             \
    name() = default;                                                             \
    BOOL TestCondition(CStatItem* item) override;                                 \
    void FormatAlert(CStatItem* item, CAlertItem* alert) override;                \
    int GetRuleNumber() const override;                                           \
  }

NOTIFY_LEAF(CNotifyPOSize, CPOThreshold32);           // 1 directory entries
NOTIFY_LEAF(CNotifyPOMsgStore, CPOThreshold);        // 2 megabytes
NOTIFY_LEAF(CNotifyPOReclaim, CNotifyPO);                                 // 3
NOTIFY_LEAF(CNotifyPOLicense, CPOThreshold);         // 4 never fires
NOTIFY_LEAF(CNotifyPOStatusInfo, CPOThreshold);      // 5 minutes late
NOTIFY_LEAF(CNotifyPODiskUsage, CPOThreshold);       // 6 never fires
NOTIFY_LEAF(CNotifyKYVPOError, CNotifyKYVPO);                             // 7
NOTIFY_LEAF(CNotifyKYVPOErrRate, CKYVPOThreshold);   // 8 errors today
NOTIFY_LEAF(CNotifyKYVPOOpLast, CKYVPOThreshold);    // 9 minutes
NOTIFY_LEAF(CNotifyKYVPODirUpdate, CKYVPOThreshold); // 10 updates
NOTIFY_LEAF(CNotifyRouterConnTransErr, CRouterConnThreshold);  // 11 percent
NOTIFY_LEAF(CNotifyRouterConnFail, CNotifyRouterConn);                              // 12
NOTIFY_LEAF(CNotifyRouterConnLANCall, CRouterConnThreshold);   // 13 minutes
NOTIFY_LEAF(CNotifyRouterConnTelecom, CRouterConnThreshold);   // 14 minutes
NOTIFY_LEAF(CNotifyRouterConnSendFail, CRouterConnThreshold);  // 15 percent
NOTIFY_LEAF(CNotifyMsgQueueSize, CMsgQueueThreshold);          // 16 entries

#undef NOTIFY_LEAF

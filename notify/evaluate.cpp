// Rule evaluation and the alerts it collects.
#include "notify/evaluate.h"

#include <initializer_list>
#include <memory>

#include "monitor/statuslog.h"
#include "notify/notifyhost.h"
#include "notify/notifyset.h"

namespace {

// The evaluation of one kind of item: the switch, then each class in turn.
BOOL EvaluateClasses(CStatItem* item, PendingAlerts* pending, std::initializer_list<const CRuntimeClass*> classes) {
  // The switch is read once per item, before any rule is looked at. The loop below goes class by
  // class, so alerts follow the class order first and the order of the rule list second: if the
  // list holds a CNotifyPOMsgStore rule before a CNotifyPOSize rule and both fire, the size alert
  // still comes first.
  if (!GetNotifyHost()->IsNotificationEnabled()) return FALSE;
  BOOL fired = FALSE;
  for (const CRuntimeClass* c : classes)
    if (EvaluateRulesOfClass(item, c, pending)) fired = TRUE;
  return fired;
}

}  // namespace

BOOL EvaluateRulesOfClass(CStatItem* item, const CRuntimeClass* ruleClass, PendingAlerts* pending) {
  // No rule set, or a set without a list, counts as nothing fired.
  CObList* rules = pending->m_pRules ? pending->m_pRules->m_pRules : nullptr;
  if (!rules) return FALSE;
  BOOL fired = FALSE;
  for (POSITION pos = rules->GetHeadPosition(); pos;) {
    auto* rule = static_cast<CNotifyObject*>(rules->GetNext(pos));
    // The class test comes first so that TestCondition sees only items its rule is meant for;
    // disabled rules are not tested at all.
    if (!rule->IsKindOf(ruleClass) || !rule->IsEnabled() || !rule->TestCondition(item)) continue;
    // The unique_ptr frees the alert if formatting or appending throws; it lets go only once the
    // list holds the pointer.
    auto alert = std::make_unique<CAlertItem>();
    rule->FormatAlert(item, alert.get());
    // The two lists run in parallel: the nth rule belongs to the nth alert. Only a pointer to the
    // rule is kept, so the rule must stay alive until its actions have run.
    pending->m_firedRules.AddTail(rule);
    pending->m_alerts.AddTail(alert.get());
    alert.release();
    fired = TRUE;
  }
  return fired;
}

BOOL EvaluatePORules(CStatItem* item, PendingAlerts* pending) {
  return EvaluateClasses(item, pending,
                         {RUNTIME_CLASS(CNotifyPOSize), RUNTIME_CLASS(CNotifyPOMsgStore),
                          RUNTIME_CLASS(CNotifyPOReclaim), RUNTIME_CLASS(CNotifyPODiskUsage)});
}

BOOL EvaluateMsgQueueRules(CStatItem* item, PendingAlerts* pending) {
  return EvaluateClasses(item, pending, {RUNTIME_CLASS(CNotifyMsgQueue)});
}

BOOL EvaluateKYVOperationRules(CStatItem* item, PendingAlerts* pending) {
  return EvaluateClasses(item, pending, {RUNTIME_CLASS(CNotifyKYVPOError), RUNTIME_CLASS(CNotifyKYVPOOpLast)});
}

BOOL EvaluateRouterConnRules(CStatItem* item, PendingAlerts* pending) {
  return EvaluateClasses(item, pending, {RUNTIME_CLASS(CNotifyRouterConn)});
}

BOOL EvaluateKYVCountRules(CStatItem* item, PendingAlerts* pending) {
  return EvaluateClasses(item, pending, {RUNTIME_CLASS(CNotifyKYVPOErrRate), RUNTIME_CLASS(CNotifyKYVPODirUpdate)});
}

BOOL EvaluateStatusLateRule(CStatItem* item, PendingAlerts* pending) {
  return EvaluateClasses(item, pending, {RUNTIME_CLASS(CNotifyPOStatusInfo)});
}

BOOL EvaluateNoRules(CStatItem* item, PendingAlerts* pending) { return EvaluateClasses(item, pending, {}); }

// Walks both lists in step and leaves them filled, so a second call without clearing would write
// and run the same alerts again.
void RunPendingAlerts(PendingAlerts* pending) {
  CNotifyHost* host = GetNotifyHost();
  POSITION rulePos = pending->m_firedRules.GetHeadPosition();
  POSITION alertPos = pending->m_alerts.GetHeadPosition();
  while (rulePos && alertPos) {
    auto* rule = static_cast<CNotifyObject*>(pending->m_firedRules.GetNext(rulePos));
    auto* alert = static_cast<CAlertItem*>(pending->m_alerts.GetNext(alertPos));
    // DeletePendingAlertObjects leaves null slots. Both positions have already moved on, so
    // skipping one keeps the later pairs matched.
    if (!alert) continue;
    // A database that cannot be opened skips the write without a line from here; only a write that
    // was tried and failed is logged.
    if (host->EnsureOpen(TRUE) && !host->WriteAlert(*alert))
      LogStatus("Notification: unable to write the alert to the STATUS table", TRUE);
    rule->RunActions(alert);
  }
}

void DeletePendingAlertObjects(PendingAlerts* pending) {
  for (POSITION pos = pending->m_alerts.GetHeadPosition(); pos;) {
    // GetNext moves pos on, so the slot's own position is kept for SetAt. The null makes a second
    // run harmless, as deleting null does nothing.
    POSITION at = pos;
    delete static_cast<CAlertItem*>(pending->m_alerts.GetNext(pos));
    pending->m_alerts.SetAt(at, nullptr);
  }
}

void ClearPendingAlerts(PendingAlerts* pending) { pending->Clear(); }

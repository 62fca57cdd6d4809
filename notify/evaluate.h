// Rule evaluation: which rules test which statistics, and the alerts of the rules that
// fired.
//
// Each evaluator takes the item of one stored record (or an object-cache entry) and the
// alerts of that record, tests the enabled rules of its classes in list order, and
// appends an alert for each rule that fired. Every evaluator first reads the notification
// switch ([Notification] EnableNotification) and does nothing while it is off. All
// classes of an evaluator are tested even when an earlier one fired.
#pragma once

#include "afx.h"
#include "notify/alertitem.h"

// Tests every enabled rule of ruleClass (or derived) in the set of pending, appending
// each that fires with its alert; TRUE when one fired.
BOOL EvaluateRulesOfClass(CStatItem* item, const CRuntimeClass* ruleClass, PendingAlerts* pending);

// Post-office records (type 51): rules 1, 2, 3 and 6.
BOOL EvaluatePORules(CStatItem* item, PendingAlerts* pending);
// Queue records (type 52): the message-queue rules.
BOOL EvaluateMsgQueueRules(CStatItem* item, PendingAlerts* pending);
// Directory-exchange records (types 10 .. 40): rules 7 and 9.
BOOL EvaluateKYVOperationRules(CStatItem* item, PendingAlerts* pending);
// Connection records (type 50): the router-connection rules.
BOOL EvaluateRouterConnRules(CStatItem* item, PendingAlerts* pending);
// An object entry whose directory-exchange counters changed: rules 8 and 10.
BOOL EvaluateKYVCountRules(CStatItem* item, PendingAlerts* pending);
// An object entry of the periodic object check: rule 5.
BOOL EvaluateStatusLateRule(CStatItem* item, PendingAlerts* pending);
// Kinds without rules: reads the switch and answers FALSE.
BOOL EvaluateNoRules(CStatItem* item, PendingAlerts* pending);

// Where the statistics items and the statistics database hand a record or an object to the
// notification rules, and where the alerts of the rules that fired are run.
//
// The rule evaluation installs itself with SetStatRuleHooks. Without it no rule fires.
#pragma once

#include "stats/items/statitem.h"

// The rule groups an item or object is tested against.
enum StatRuleGroup {
  kRulesPO,            // a post-office record
  kRulesMsgQueue,      // a queue record
  kRulesKYVOperation,  // a directory-exchange record: errors and duration
  kRulesRouterConn,    // a connection record
  kRulesKYVCount,      // an object whose directory-exchange counts changed
  kRulesStatusLate,    // an object whose statistics are expected
  kRulesNone,          // a connection entry: tests nothing
};

struct StatRuleHooks {
  // TRUE when at least one rule fired; its rules and alerts are appended to pending.
  BOOL (*evaluate)(StatRuleGroup group, CStatItem* item, PendingAlerts* pending);
  // Writes the collected alerts to the STATUS table and runs their rules' actions.
  void (*run)(PendingAlerts* pending);
};

// Installs hooks; a null member restores that default (nothing fires; nothing to run).
void SetStatRuleHooks(const StatRuleHooks& hooks);
BOOL EvaluateStatRules(StatRuleGroup group, CStatItem* item, PendingAlerts* pending);
void RunStatAlerts(PendingAlerts* pending);

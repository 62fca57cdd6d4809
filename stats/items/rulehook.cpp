/*
 * Forwards rule evaluations and alert runs through one shared pair of function pointers, which
 * start as do-nothing defaults and are never left null, so callers can use them before any
 * installation.
 */
#include "stats/items/rulehook.h"

namespace {

BOOL NothingFires(StatRuleGroup, CStatItem*, PendingAlerts*) { return FALSE; }
void NothingToRun(PendingAlerts*) {}

StatRuleHooks g_hooks = {NothingFires, NothingToRun};

}  // namespace

void SetStatRuleHooks(const StatRuleHooks& hooks) {
  g_hooks.evaluate = hooks.evaluate ? hooks.evaluate : NothingFires;
  g_hooks.run = hooks.run ? hooks.run : NothingToRun;
}

BOOL EvaluateStatRules(StatRuleGroup group, CStatItem* item, PendingAlerts* pending) {
  return g_hooks.evaluate(group, item, pending);
}

void RunStatAlerts(PendingAlerts* pending) { g_hooks.run(pending); }

// Running the alerts collected for one stored record or one checked object
// (PendingAlerts, pendingalerts.h).
//
// The rules fill a CAlertItem (tableitems.h) when they fire; the STATUS table stores it as
// one row; the alert box and the status dialogs show copies of it.
#pragma once

#include "stats/db/pendingalerts.h"
#include "stats/items/tableitems.h"

class CNotifySet;

// The status of an alert whose rule has no enabled highlight action.
inline constexpr BYTE kAlertNoStatus = 0xFF;

// Writes each collected alert to the STATUS table (when the database is open) and runs
// its rule's actions, in the order the rules fired. A failed write is logged and the
// actions still run.
void RunPendingAlerts(PendingAlerts* pending);
// Deletes every alert and empties both lists.
void ClearPendingAlerts(PendingAlerts* pending);
// Deletes every alert but keeps both lists' lengths (each alert slot then holds null); for
// the path on which an exception passes on.
void DeletePendingAlertObjects(PendingAlerts* pending);

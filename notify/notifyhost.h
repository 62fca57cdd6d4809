// What the notifications use of the rest of the program: the notification switch, the
// statistics database (STATUS rows, object and connection status, the object cache), the
// maps and the outgoing mail of the monitor's session.
//
// The program's host (the default) reaches them through the application object; tests
// put a double in its place with SetNotifyHost.
#pragma once

#include <memory>

#include "afx.h"
#include "afxcoll.h"
#include "stats/items/tableitems.h"

class CVIMSession;

// One outgoing mail message on the monitor's session. Every call but AddRecipient in
// quiet mode and Close reports failure by throwing (CVIMException or another CException).
class CNotifyMessage {
 public:
  virtual ~CNotifyMessage() = default;
  virtual void SetSubject(LPCSTR text) = 0;
  virtual void AddTextItem(LPCSTR text) = 0;
  // TRUE when the mail system accepted the name; FALSE when it refused it and quiet is set.
  virtual BOOL AddRecipient(LPCSTR name, BOOL quiet) = 0;
  // TRUE when the message went out.
  virtual BOOL Send() = 0;
  // Drops a message that was not sent; never throws.
  virtual void Close() = 0;
};

class CNotifyHost {
 public:
  virtual ~CNotifyHost() = default;

  // [Notification] EnableNotification.
  virtual BOOL IsNotificationEnabled();
  // TRUE when the statistics database is open or could be reopened (else it has shown
  // its message when bShowMsg is set).
  virtual BOOL EnsureOpen(BOOL bShowMsg);
  // Appends the alert to the STATUS table; FALSE when that failed.
  virtual BOOL WriteAlert(const CAlertItem& alert);
  // The status of an object, or of the direction from id1 to id2 of a connection, with
  // the change notice's flags; FALSE when refused or failed.
  virtual BOOL SetObjectState(DWORD id, BYTE status, WORD flags);
  virtual BOOL SetConnectionState(DWORD id1, DWORD id2, BYTE status, WORD flags);
  // The object-cache entry of id (the cache's), or nullptr.
  virtual const CObjectItem* FindObject(DWORD id);
  // The identifier of the object of that name (compared without regard to case); 0 none.
  virtual DWORD FindObjectId(LPCSTR name);
  // Adds the objects (id2 may be 0) to the first open map named mapName (exact case);
  // FALSE when no open map has that name.
  virtual BOOL AddObjectsToMap(LPCSTR mapName, DWORD id1, DWORD id2);
  // Appends the names of the open maps (the names in their view properties), in the
  // order of the map template's documents.
  virtual void ListOpenMapNames(CStringList* names);
  // TRUE when the monitor's mail session is logged in (recipients can be checked only then).
  virtual BOOL IsMailLoggedIn();
  // A new outgoing message on the monitor's session. Throws when none can be made (also
  // when the session is not logged in).
  virtual std::unique_ptr<CNotifyMessage> CreateMessage();
};

// A new outgoing message on session; throws CVIMException when the session is not
// logged in or the message cannot be made.
std::unique_ptr<CNotifyMessage> NewSessionMessage(const CVIMSession* session);

// The host in use: the program's own unless a test installed another.
CNotifyHost* GetNotifyHost();
// Installs host (not owned); nullptr restores the program's own.
void SetNotifyHost(CNotifyHost* host);

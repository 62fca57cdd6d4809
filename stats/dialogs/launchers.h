// The launchers of the map objects' information, KYV information, status and connection
// dialogs. The map objects call them from ShowInformation, ShowKYVInformation, ShowStatus
// and ShowConnections with the parent window (the map view) and what the launchers read of
// the object:
//
//   map object                 ShowInformation        ShowKYVInformation   ShowStatus               ShowConnections
//   CXPO                       ShowPOInformation      ShowPOKYVInformation  ShowObjectStatus(kPO)
//   CXMobileUser                                                            ShowObjectStatus(kMobileUser)
//   CXRouterQueue                                                           ShowObjectStatus(kGatewayQueue)
//   CXExternalQueue                                                         ShowObjectStatus(ExternalQueueStatusKind(type))
//   CXRouterConn               ShowQueueInformation                         ShowConnectionStatus     ShowConnectionList
//
// Each first makes sure the statistics database is open (else it says that the operation
// is not allowed and opens nothing), looks up what it needs with the wait cursor on, runs
// its dialog modally and returns when the dialog has closed; the record set that supplies
// the dialog is closed and deleted on every path.
//
// A status picked in a Status dialog is written to the statistics database by Done
// (SetObjectState / SetConnectionState with flags 1), whose change notice redraws the
// maps; the optional callback is then called with the new status, so that the map object
// that opened the dialog can set it at once.
#pragma once

#include <functional>
#include <optional>

#include "stats/dialogs/statusdlg.h"

// A connection of a map as the launchers read it.
struct MapConnection {
  WORD direction = 1;  // non-zero: end 1 is the local end (the one that reports)
  std::optional<MapNode> end1, end2;            // the connection's objects; either may be missing
  std::optional<MapNode> drawnEnd1, drawnEnd2;  // the objects its line is drawn between
  WORD status = 0;       // the status of the flagged direction
  BYTE otherStatus = 0;  // the status of the other direction

  // The local end (end 1 when the direction flag is set, else end 2) and the other one:
  // their ids (0 when missing) and names (empty when missing).
  DWORD GetFromNodeId() const;
  DWORD GetToNodeId() const;
  CString GetFromNodeName() const;
  CString GetToNodeName() const;
  DWORD GetEnd1NodeId() const { return end1 ? end1->id : 0; }
  DWORD GetEnd2NodeId() const { return end2 ? end2->id : 0; }
  // status when the direction flag is set, otherStatus when it is clear.
  WORD GetDirectedStatus() const;
};

enum class ObjectStatusKind { kPostOffice, kMobileUser, kGatewayQueue, kPOQueue };

// The Status dialog of an external queue of that OBJECT type: 30 (external queue) gives
// the post-office queue's, every other type the gateway queue's.
ObjectStatusKind ExternalQueueStatusKind(DWORD objectType);

// Called with the status that Done wrote.
using StatusWritten = CStatusDlg::StatusWritten;

// Post Office Information of the node's latest PO record. FALSE when the post office is
// not in the object cache (nothing is shown), else TRUE.
BOOL ShowPOInformation(CWnd* parent, const MapNode& node);
// KYV Information of the post office. FALSE when it is not in the object cache.
BOOL ShowPOKYVInformation(CWnd* parent, const MapNode& node);
// The Status dialog of the kind for the node (its id, name and status).
void ShowObjectStatus(CWnd* parent, ObjectStatusKind kind, const MapNode& node, const StatusWritten& written = {});
// Queue Information of the direction from the drawn end at the local side (drawn end 1
// when the direction flag is set) to the other. TRUE.
BOOL ShowQueueInformation(CWnd* parent, const MapConnection& conn);
// The Connection List of the local end's records about the remote end.
void ShowConnectionList(CWnd* parent, const MapConnection& conn);
// The connection's Status dialog, from the local end to the other, with the status of
// that direction.
void ShowConnectionStatus(CWnd* parent, const MapConnection& conn, const StatusWritten& written = {});

// The launchers of the map objects' dialogs.
#include "stats/dialogs/launchers.h"

#include <memory>

#include "monitor/statuslog.h"
#include "stats/db/statdb.h"
#include "stats/dialogs/conndlg.h"
#include "stats/dialogs/kyvdlg.h"

namespace {

enum : UINT { kTextDatabaseClosed = 761 };

// A record set that is closed and deleted however its scope is left.
struct CloseAndDelete {
  void operator()(DBRecord* records) const {
    if (!records) return;
    try {
      records->CloseRecordset();
    } catch (CException&) {
      // Closing a read cursor has nothing to lose; it goes anyway.
    }
    delete records;
  }
};
template <class Records>
using RecordSet = std::unique_ptr<Records, CloseAndDelete>;

// The statistics database when it is open (or could be reopened); else null, after its
// own message and string 761.
CStatDatabase* OpenDatabase() {
  CStatDatabase* db = InfoStatDatabase();
  if (db && db->EnsureOpen(TRUE)) return db;
  AfxMessageBox(kTextDatabaseClosed, MB_OK, static_cast<UINT>(-1));
  return nullptr;
}

// The pointer aims into the optional itself, so it holds only while the caller's MapConnection
// lives and keeps that end.
const MapNode* Present(const std::optional<MapNode>& node) { return node ? &*node : nullptr; }

}  // namespace

// With direction set the connection runs from end1 to end2, else the other way; the other getters
// follow the same rule. For end1 with id 7 and end2 with id 9, a false direction gives from 9 and
// to 7. A missing end answers 0, or an empty name.
DWORD MapConnection::GetFromNodeId() const {
  const auto& from = direction ? end1 : end2;
  return from ? from->id : 0;
}
DWORD MapConnection::GetToNodeId() const {
  const auto& to = direction ? end2 : end1;
  return to ? to->id : 0;
}
CString MapConnection::GetFromNodeName() const {
  const auto& from = direction ? end1 : end2;
  return from ? from->name : CString();
}
CString MapConnection::GetToNodeName() const {
  const auto& to = direction ? end2 : end1;
  return to ? to->name : CString();
}
WORD MapConnection::GetDirectedStatus() const { return direction ? status : otherStatus; }

ObjectStatusKind ExternalQueueStatusKind(DWORD objectType) {
  return objectType == 30 ? ObjectStatusKind::kPOQueue : ObjectStatusKind::kGatewayQueue;
}

// FALSE only when the node's id is not among the database's objects. A closed database, a lack of
// records and a reported failure all answer TRUE, since the user has had a message by then.
BOOL ShowPOInformation(CWnd* parent, const MapNode& node) {
  CStatDatabase* db = OpenDatabase();
  if (!db) return TRUE;
  WaitCursor wait;
  // Declared outside the try block, so that it outlives the dialog, which works on the record set
  // through a plain pointer, and is closed only after a failure has been reported.
  RecordSet<DBPOLatestFetchRecord> records;
  try {
    CObjectItem* object = db->Objects().FindById(node.id);
    if (!object) return FALSE;
    records.reset(db->OpenPOLatest().release());
    // A last date of 0 means there is no record to look for, so the search is skipped and the user
    // gets the same message as after a search without a result.
    if (object->m_lastDate == 0 || !records->FindLatest(node.id, object->m_lastDate)) {
      wait.Off();
      AfxMessageBox("There is no information available for this Post Office", MB_OK, static_cast<UINT>(-1));
    } else {
      wait.Off();
      CPOInfoDlg dialog(parent, object, records.get());
      dialog.DoModal();
    }
  } catch (CException& e) {
    wait.Off();
    ReportOperationFailure(e);
  }
  return TRUE;
}

// No record set is opened here: the dialog keeps the object's id, and its list makes its own
// cursor on the first fill. FALSE only when the node's id is not found.
BOOL ShowPOKYVInformation(CWnd* parent, const MapNode& node) {
  CStatDatabase* db = OpenDatabase();
  if (!db) return TRUE;
  WaitCursor wait;
  CObjectItem* object = db->Objects().FindById(node.id);
  wait.Off();
  if (!object) return FALSE;
  CKYVInfoDlg dialog(parent, object);
  dialog.DoModal();
  return TRUE;
}

void ShowObjectStatus(CWnd* parent, ObjectStatusKind kind, const MapNode& node, const StatusWritten& written) {
  if (!OpenDatabase()) return;
  std::unique_ptr<CStatusDlg> dialog;
  switch (kind) {
    case ObjectStatusKind::kPostOffice: dialog = std::make_unique<CPOStatusDlg>(parent, node.id, node.name, node.status); break;
    case ObjectStatusKind::kMobileUser:
      dialog = std::make_unique<CMobileUserStatusDlg>(parent, node.id, node.name, node.status);
      break;
    case ObjectStatusKind::kGatewayQueue:
      dialog = std::make_unique<CGatewayQueueStatusDlg>(parent, node.id, node.name, node.status);
      break;
    case ObjectStatusKind::kPOQueue:
      dialog = std::make_unique<CPOQueueStatusDlg>(parent, node.id, node.name, node.status);
      break;
  }
  // Must be set before DoModal, which returns only once the dialog has closed.
  dialog->m_written = written;
  dialog->DoModal();
}

BOOL ShowQueueInformation(CWnd* parent, const MapConnection& conn) {
  CStatDatabase* db = OpenDatabase();
  if (!db) return TRUE;
  // Source and destination come from the drawn ends, not from end1 and end2 as in the getters
  // above. A missing end gives id 0 for the search and a null pointer for the dialog.
  const MapNode* source = Present(conn.direction ? conn.drawnEnd1 : conn.drawnEnd2);
  const MapNode* destination = Present(conn.direction ? conn.drawnEnd2 : conn.drawnEnd1);
  const DWORD sourceId = source ? source->id : 0, destinationId = destination ? destination->id : 0;
  WaitCursor wait;
  RecordSet<DBQueueLatestFetchRecord> records;
  try {
    const CConnEntry* entry = db->FindConnection(sourceId, destinationId);
    if (!entry) return TRUE;
    records.reset(db->OpenQueueLatest().release());
    // The last QUEUE record kept for the direction that the source reports.
    const STATTIME queueTime = entry->m_object1 == sourceId ? entry->m_lastDate1 : entry->m_lastDate2;
    if (queueTime == 0 || !records->FindLatest(sourceId, destinationId, queueTime)) {
      wait.Off();
      AfxMessageBox("There is no information available for this Queue", MB_OK, static_cast<UINT>(-1));
    } else {
      wait.Off();
      CQueueInfoDlg dialog(parent, source, destination, records.get(), queueTime);
      dialog.DoModal();
    }
  } catch (CException& e) {
    wait.Off();
    ReportOperationFailure(e);
  }
  return TRUE;
}

void ShowConnectionList(CWnd* parent, const MapConnection& conn) {
  if (!OpenDatabase()) return;
  // The local end is the one the connection starts from, so the ids are swapped by direction in
  // the same way as the names passed with them.
  const DWORD localId = conn.direction ? conn.GetEnd1NodeId() : conn.GetEnd2NodeId();
  const DWORD remoteId = conn.direction ? conn.GetEnd2NodeId() : conn.GetEnd1NodeId();
  CConnListDlg dialog(parent, localId, remoteId, conn.GetFromNodeName(), conn.GetToNodeName());
  dialog.DoModal();
}

void ShowConnectionStatus(CWnd* parent, const MapConnection& conn, const StatusWritten& written) {
  if (!OpenDatabase()) return;
  CConnStatusDlg dialog(parent, conn.GetFromNodeId(), conn.GetToNodeId(), conn.GetFromNodeName(),
                        conn.GetToNodeName(), conn.GetDirectedStatus());
  dialog.m_written = written;
  dialog.DoModal();
}

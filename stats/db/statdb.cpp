/*
 * Routes each statistics record to the record object of its table, opens and closes the tables and
 * the two caches as one unit, and answers object and connection lookups from those caches. A
 * caller runs BeginRecord, fills the item it gets, may take a mark with MarkStore, and then calls
 * StoreRecord. These calls share the current record, item and type, so selecting another table in
 * between redirects the store. After a failed store, WasStored compares the mark with the table to
 * tell whether the row arrived.
 */
#include "stats/db/statdb.h"

#include <optional>

#include "monitor/statuslog.h"
#include "stats/db/logguard.h"
#include "notify/evaluate.h"

namespace {

constexpr UINT kCreatingDatabase = 772;   // "Creating database..."
constexpr UINT kDatabaseCannotOpen = 734;  // "The database cannot be opened. ..."

// The table kind of a statistics record type; 0 for an unknown type.
int16_t KindOfRecordType(int16_t recordType) {
  switch (recordType) {
    case 10: case 20: case 21: case 30: case 31: case 40: return kTableKYV;
    case 50: return kTableConn;
    case 51: return kTablePO;
    case 52: return kTableQueue;
    case 53: return kTableCall;
    default: return 0;
  }
}

}  // namespace

CStatDatabase::CStatDatabase() : m_objects(this), m_connections(this) {}

CStatDatabase::~CStatDatabase() { CloseTables(); }

DBRecord* CStatDatabase::TableObject(int16_t kind) {
  switch (kind) {
    case kTableKYV: return MakeRecord(m_kyv, m_database, this);
    case kTableConn: return MakeRecord(m_conn, m_database, this);
    case kTablePO: return MakeRecord(m_po, m_database, this);
    case kTableQueue: return MakeRecord(m_queue, m_database, this);
    case kTableStatus: return MakeRecord(m_status, m_database, this);
    case kTableCall: return MakeRecord(m_call, m_database, this);
    default: return nullptr;
  }
}

BOOL CStatDatabase::SelectTable(int16_t kind) {
  DBRecord* record = TableObject(kind);
  // An unknown kind returns before anything is assigned, so the earlier selection stays current.
  if (!record) return FALSE;
  m_current = record;
  m_currentItem = record->GetStatItem();
  return TRUE;
}

void CStatDatabase::ClearCurrentRecord() {
  m_recordType = 0;
  m_current = nullptr;
  m_currentItem = nullptr;
}

void CStatDatabase::CreateTableObjects() {
  try {
    // SelectTable is called here for its side effect of making each record object; the selection
    // it leaves behind is cleared on the next line.
    for (int16_t kind : {kTableQueue, kTablePO, kTableConn, kTableKYV, kTableCall}) SelectTable(kind);
    ClearCurrentRecord();
    TableObject(kTableStatus);
  } catch (...) {
    ClearCurrentRecord();
    throw;
  }
}

int16_t CStatDatabase::Check(CXDatabase* database) {
  m_database = database;
  CreateTableObjects();
  // The two cache tables and the five kinds below add up to 7. The call kind is left out because
  // it has no table. With 3 of them present the answer is 2.
  int present = (m_objects.TableExists(database) ? 1 : 0) + (m_connections.TableExists(database) ? 1 : 0);
  for (int16_t kind : {kTableQueue, kTablePO, kTableConn, kTableKYV, kTableStatus})
    present += TableObject(kind)->Exists() ? 1 : 0;
  if (present == 7) return 0;
  return present == 0 ? 1 : 2;
}

BOOL CStatDatabase::Open(CXDatabase* database, CNotifySet* rules, int16_t mode, BOOL create) {
  m_database = database;
  m_rules = rules;
  // This test stands before mode is taken over, so a later open with mode 1 or 2 cannot lift the
  // failed state.
  if (m_state == kStateFailed) return FALSE;
  if (mode != 0) m_state = mode;
  // Creating logs nothing to STATUS.LOG until done, whatever path ends it.
  std::optional<StatusLogFileScope> quiet;
  if (create) {
    quiet.emplace(FALSE);
    LogStatusString(kCreatingDatabase, FALSE);
  }
  try {
    CreateTableObjects();
    // A FALSE from either load leaves m_state at the mode just set and not at failed, so a later
    // EnsureOpen can try again.
    if (!m_objects.Load(database, create)) return FALSE;
    if (!m_connections.Load(database, create)) return FALSE;
    for (int16_t kind : {kTableQueue, kTablePO, kTableConn, kTableKYV, kTableCall, kTableStatus})
      TableObject(kind)->Open(create);
    if (create) LogStatus("", FALSE);
  } catch (...) {
    if (create) LogStatus("", FALSE);
    CloseTables();
    // The kept state decides here, not the mode argument. Mode 0 on a database in state 0
    // therefore stays retryable, while mode 0 after a load that answered FALSE in mode 1 still
    // finds 1 and fails for good.
    if (m_state == kStateFirstOpen || m_state == kStateReopen) m_state = kStateFailed;
    throw;
  }
  m_open = TRUE;
  m_state = kStateOpen;
  return TRUE;
}

BOOL CStatDatabase::EnsureOpen(BOOL bShowMsg) {
  // The login is tested before m_open, so tables still marked open answer FALSE once the login is
  // gone.
  if (!m_database || !m_database->IsLoggedIn()) return FALSE;
  if (m_open) return TRUE;
  try {
    // In the failed state Open answers FALSE without throwing, so the message below is not
    // repeated on later calls.
    return Open(m_database, m_rules, kStateReopen, FALSE);
  } catch (CException& e) {
    ReportException(e);
    if (bShowMsg) {
      LogException(e, TRUE);
      AfxMessageBox(kDatabaseCannotOpen);
    }
    return FALSE;
  }
}

void CStatDatabase::CloseTables() {
  m_open = FALSE;
  // The current pointers refer into the record objects, so they are dropped before those are
  // freed.
  ClearCurrentRecord();
  m_queue.reset();
  m_po.reset();
  m_conn.reset();
  m_kyv.reset();
  m_status.reset();
  m_call.reset();
  m_objects.Clear();
  m_connections.Clear();
}

CStatItem* CStatDatabase::BeginRecord(int16_t recordType) {
  const int16_t kind = KindOfRecordType(recordType);
  if (kind == 0) {
    LogStatus("Unknown record type while parsing -- record skipped", FALSE);
    return nullptr;
  }
  SelectTable(kind);
  m_recordType = recordType;
  // Creating a record object does not open its table, so the first record after that may have to.
  // The call record counts as open and skips this.
  if (!m_current->IsOpen()) m_current->Open(FALSE);
  m_current->NewRecord();
  return m_currentItem;
}

BOOL CStatDatabase::StoreRecord() {
  DBRecord* record = m_current;
  CStatItem* item = m_currentItem;
  if (!record || !item) return TRUE;
  item->Prepare();
  record->ResolveNames();
  // A record that fails validation is dropped and still answers TRUE, so the caller does not take
  // it for a failed store.
  if (!item->Validate()) return TRUE;
  BOOL result = TRUE;
  PendingAlerts pending(m_rules, this);  // deletes its alerts on every path
  // Both results are taken before they are tested, so the connection is resolved even when the
  // objects answered FALSE.
  const BOOL objects = item->ResolveObjects(this, &m_objects, &pending);
  const BOOL connection = item->ResolveConnection(this, &m_connections, &pending);
  if (objects && connection) {
    item->EvaluateRules(&pending);
    const BOOL fired = pending.HasAlerts();
    result = record->Append(FALSE, fired);
    // Alerts run after the append, and also when the append answered FALSE, because only fired
    // decides.
    if (fired) RunPendingAlerts(&pending);
  }
  return result;
}

BOOL CStatDatabase::MarkStore(CStoreMark* mark) {
  const int16_t kind = KindOfRecordType(m_recordType);
  if (!m_current || !m_currentItem || kind == 0 || kind == kTableCall) return FALSE;
  *mark = CStoreMark();
  mark->kind = static_cast<WORD>(kind);
  mark->lastRecord = m_current->LastRecordNumber();
  if (kind == kTableConn) {
    // The aggregate a merge would join, found without adding objects or connections:
    // where either end is unknown there is none.
    const CConnItem& conn = m_conn->item;
    const CObjectItem* local = m_objects.FindByName(conn.m_local);
    const CObjectItem* remote = m_objects.FindByName(conn.PreparedRemote());
    const DWORD* slot = local && remote ? GetConnAggregateSlot(local->m_id, remote->m_id) : nullptr;
    // A slot value of 0 means no aggregate yet, and mergeRecord is then left unset.
    if (slot && *slot) {
      mark->mergeRecord = *slot;
      mark->mergeCount = m_conn->AggregateRecords(*slot);
    }
  }
  if (kind == kTableKYV) {
    if (const CObjectItem* dest = m_objects.FindByName(m_kyv->m_destpo)) {
      mark->kyvSent = dest->m_kyvSent;
      mark->kyvApplied = dest->m_kyvApplied;
      mark->kyvErrors = dest->m_kyvErrors;
    }
  }
  return TRUE;
}

BOOL CStatDatabase::WasStored(const CStoreMark& mark) {
  DBRecord* record = TableObject(static_cast<int16_t>(mark.kind));
  if (!record || mark.kind == kTableCall || mark.kind == kTableStatus) return FALSE;
  // The record object may have been made anew by TableObject after a close, so its table is opened
  // before it is asked for its last record.
  if (!record->IsOpen()) record->Open(FALSE);
  // With last record 40 in the mark, a last record of 41 proves the store. A merge adds no row, so
  // for CONN a count that went from 3 to 4 proves it instead.
  if (record->LastRecordNumber() > mark.lastRecord) return TRUE;
  return mark.kind == kTableConn && mark.mergeRecord != 0 &&
         m_conn->AggregateRecords(mark.mergeRecord) > mark.mergeCount;
}

DWORD CStatDatabase::GetObjectId(LPCSTR name, DWORD type) {
  if (!name || !*name) return 0;
  // A known name keeps the type it was added with; type matters only for a new object.
  if (CObjectItem* entry = m_objects.FindByName(name)) return entry->m_id;
  return m_objects.AddObject(name, type);
}

BOOL CStatDatabase::GetObjectName(DWORD id, CString& text) {
  if (CObjectItem* entry = m_objects.FindById(id)) {
    text = entry->m_name;
    return TRUE;
  }
  text = "<Unknown>";
  return FALSE;
}

CString CStatDatabase::GetObjectName(DWORD id) {
  CString text;
  GetObjectName(id, text);
  return text;
}

CConnEntry* CStatDatabase::FindConnection(DWORD id1, DWORD id2) {
  // Both directions of a pair share one entry, so the ids are put in the cache's order before the
  // search.
  CConnectionCache::OrderPair(id1, id2);
  return m_connections.Find(id1, id2);
}

CConnEntry* CStatDatabase::GetConnection(DWORD id1, DWORD id2) {
  // Id 0 is no object: a pair with it would be a connection to nothing.
  if (id1 == 0 || id2 == 0) return nullptr;
  CConnectionCache::OrderPair(id1, id2);
  if (CConnEntry* entry = m_connections.Find(id1, id2)) return entry;
  return m_connections.AddConnection(id1, id2);
}

DWORD* CStatDatabase::GetConnAggregateSlot(DWORD localId, DWORD remoteId) {
  CConnEntry* entry = FindConnection(localId, remoteId);
  if (!entry) return nullptr;
  // Each direction has its own aggregate. In an entry whose m_object1 is 5 and whose other object
  // is 9, local id 5 gets m_connRecord1 and local id 9 gets m_connRecord2. The pointer leads into
  // the cache entry, so it must not be kept across CloseTables.
  return localId == entry->m_object1 ? &entry->m_connRecord1 : &entry->m_connRecord2;
}

void CStatDatabase::ResetConnAggregateSlots() { m_connections.ResetCounters(); }

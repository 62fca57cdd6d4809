// The statistics database's maintenance: old-data deletion one table at a time with
// compaction and re-indexing, the daily reset of the directory-exchange error counts, the
// periodic late-statistics check of every object, the alert status of objects and
// connections, alerts written to STATUS, commits, and the read cursors of the dialogs.
#include "monitor/statuslog.h"
#include "notify/evaluate.h"
#include "stats/db/statdb.h"

namespace {

// Forgets the current record when the deletion call ends, however it ends.
class CurrentRecordScope {
 public:
  explicit CurrentRecordScope(CStatDatabase& db) : m_db(db) {}
  ~CurrentRecordScope() { m_db.ClearCurrentRecord(); }
  CurrentRecordScope(const CurrentRecordScope&) = delete;
  CurrentRecordScope& operator=(const CurrentRecordScope&) = delete;

 private:
  CStatDatabase& m_db;
};

}  // namespace

int16_t CStatDatabase::NextDeletionTable(int16_t& index) {
  index = static_cast<int16_t>(index + 1);
  if (index >= 6) index = 0;
  return index;
}

int32_t CStatDatabase::DeleteOldRecords(STATTIME cutoff, int16_t index) {
  if (index == kTableAll) {
    int32_t total = 0;
    for (int16_t i = kTableKYV; i <= kTableStatus; ++i) total += DeleteOldRecords(cutoff, i);
    return total;
  }
  // The call-schedule records have no table; nothing past STATUS takes part.
  if (index < kTableKYV || index > kTableStatus) return 0;
  if (!SelectTable(index)) return 0;
  CurrentRecordScope forget(*this);
  DBRecord* record = m_current;
  if (!record->IsOpen()) record->Open(FALSE);
  const int32_t deleted = record->DeleteBefore(cutoff);
  // A search key that cannot be built is a failure, not "nothing was old".
  if (deleted < 0) ThrowDBXException(static_cast<int16_t>(deleted));
  if (deleted != 0) {
    m_connections.ResetCounters();
    Commit();
  }
  if (record->NeedsCompaction()) {
    record->Compact();
    Commit();
    ThrowIfDbFailed(record->BuildIndexes(TRUE));
    Commit();
  }
  return deleted;
}

BOOL CStatDatabase::ResetKYVErrorCounts() {
  try {
    const int count = m_objects.GetCount();
    for (int i = 0; i < count; ++i) {
      CObjectItem* entry = m_objects.GetAt(i);
      if (!entry || entry->m_kyvErrors == 0) continue;
      entry->m_kyvErrors = 0;
      m_objects.WriteObject(*entry);
      Commit();
    }
  } catch (...) {
    LogStatus("Error while Resetting KYV Counts", FALSE);
    throw;
  }
  return TRUE;
}

BOOL CStatDatabase::CheckLateObjects() {
  const int count = m_objects.GetCount();
  for (int i = 0; i < count; ++i) {
    CObjectItem* entry = m_objects.GetAt(i);
    if (!entry) break;
    PendingAlerts pending(m_rules, this);
    if (!EvaluateStatusLateRule(entry, &pending)) continue;
    // Once per missed call: the next schedule record sets a new date.
    entry->m_nextDate = 0;
    m_objects.WriteObject(*entry);
    RunPendingAlerts(&pending);
    Commit();
  }
  return TRUE;
}

BOOL CStatDatabase::SetObjectState(DWORD id, BYTE status, WORD flags) {
  CObjectItem* entry = m_objects.FindById(id);
  if (!entry) return FALSE;
  if (entry->m_status == status) return TRUE;
  entry->m_status = status;
  try {
    m_objects.WriteObject(*entry);
    NotifyObjectChanged(kNoticeObjectCounts, entry, static_cast<int16_t>(flags));
  } catch (CException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CStatDatabase::SetConnectionState(DWORD id1, DWORD id2, BYTE status, WORD flags) {
  CConnEntry* entry = FindConnection(id1, id2);
  if (!entry) return FALSE;
  BYTE& current = ConnDirectionOf(*entry, id1 != entry->m_object1).status;
  if (current == status || ((flags & 2) && status < current)) return TRUE;
  current = status;
  m_connections.WriteConnection(*entry);
  try {
    NotifyObjectChanged(kNoticeConnectionChanged, entry, static_cast<int16_t>(flags));
  } catch (CException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CStatDatabase::AddKYVCount(DWORD id, int kind) {
  CObjectItem* entry = m_objects.FindById(id);
  if (!entry) return FALSE;
  if (kind == 1)
    ++entry->m_kyvApplied;
  else if (kind == 2)
    ++entry->m_kyvSent;
  try {
    m_objects.WriteObject(*entry);
  } catch (CException&) {
    return FALSE;
  }
  NotifyObjectChanged(kNoticeObjectCounts, entry, 0);
  return TRUE;
}

BOOL CStatDatabase::WriteAlert(const CAlertItem& alert) {
  auto* record = static_cast<DBStatusRecord*>(TableObject(kTableStatus));
  if (!record->IsOpen()) record->Open(FALSE);
  if (!record->NewRecord()) return FALSE;
  static_cast<CAlertItem&>(*record) = alert;
  return record->Append(TRUE, FALSE);
}

void CStatDatabase::Commit() {
  if (m_database) m_database->ExecEnd();
}

template <class Cursor>
std::unique_ptr<Cursor> CStatDatabase::OpenCursor() {
  auto cursor = std::make_unique<Cursor>(m_database, this);
  cursor->OpenFirst(FALSE);
  return cursor;
}

std::unique_ptr<DBPOLatestFetchRecord> CStatDatabase::OpenPOLatest() { return OpenCursor<DBPOLatestFetchRecord>(); }
std::unique_ptr<DBQueueLatestFetchRecord> CStatDatabase::OpenQueueLatest() {
  return OpenCursor<DBQueueLatestFetchRecord>();
}
std::unique_ptr<DBConnFetchRecord> CStatDatabase::OpenConnections() { return OpenCursor<DBConnFetchRecord>(); }
std::unique_ptr<DBKYVFetchRecord> CStatDatabase::OpenKYV() { return OpenCursor<DBKYVFetchRecord>(); }
std::unique_ptr<DBStatusFetchRecord> CStatDatabase::OpenStatus() { return OpenCursor<DBStatusFetchRecord>(); }
std::unique_ptr<DBConnFetchByRecordIDRecord> CStatDatabase::OpenConnByRecordId() {
  return OpenCursor<DBConnFetchByRecordIDRecord>();
}

#include "stats/db/dbrecord.h"

#include <cstring>

#include "afxwin.h"
#include "monitor/statuslog.h"


DWORD DBRecordOwner::GetConnGranularity() { return static_cast<DWORD>(GetConnRecordGranularity()); }
BOOL DBRecordOwner::GetConnDistinguishRouters() { return GetConnRecordDistinguishRouters(); }

namespace {

// Records read per search while rewriting matches (the most the layer gives at once).
constexpr uint16_t kModifyBatch = 100;

int g_diskActivityDepth = 0;  // nested scopes switch the indicator once
}

DiskActivityScope::DiskActivityScope() {
  if (g_diskActivityDepth++ == 0) SetDiskActivity(TRUE);
}
DiskActivityScope::~DiskActivityScope() {
  if (--g_diskActivityDepth == 0) SetDiskActivity(FALSE);
}

DBRecord::DBRecord(CXDatabase* database, DBRecordOwner* owner) : CXRecordset(database), m_owner(owner) {}

DBRecord::~DBRecord() {
  if (m_open) CloseRecordset();
}

void DBRecord::CloseRecordset() {
  Close();
  m_open = 0;
}

BOOL DBRecord::Open(BOOL recreate) {
  if (m_open) return TRUE;
  if (recreate) CreateTable();
  OpenRecordset(TRUE);
  return m_open;
}

BOOL DBRecord::OpenFirst(BOOL recreate) {
  if (Open(recreate) && HasRecord()) CompleteRecord();
  return m_open;
}

BOOL DBRecord::Append(BOOL resolveNames, BOOL alertsRaised) {
  (void)alertsRaised;
  DiskActivityScope disk;
  if (resolveNames) ResolveNames();
  Update();
  return TRUE;
}

BOOL DBRecord::NewRecord() {
  AddNew();
  ClearValues();
  return TRUE;
}

BOOL DBRecord::MoveFirst() {
  m_beforeFirst = m_end = 1;
  DiskActivityScope disk;
  uint16_t count = 1;
  AllocBuffer(m_table->valueRecordSize);
  ThrowIfDbFailed(DbReadFirst(m_table, 0, &count, m_buffer));
  if (count > 0) {
    m_beforeFirst = m_end = 0;
    LoadFields(m_buffer);
    CompleteRecord();
  }
  return TRUE;
}

void DBRecord::MoveNextRecord() {
  DiskActivityScope disk;
  if (MoveNext() == 0) CompleteRecord();
}

BOOL DBRecord::FetchNext() {
  try {
    MoveNextRecord();
  } catch (const CException& e) {
    AfxMessageBox("Unable to Fetch Next record", MB_OK | MB_ICONEXCLAMATION);
    ReportException(e);
    AfxThrowUserException();
  }
  return HasRecord();
}

BOOL DBRecord::Requery() {
  if (m_open) {
    MoveFirst();
  } else {
    DiskActivityScope disk;
    OpenRecordset(FALSE);
  }
  return HasRecord();
}

BOOL DBRecord::ReadById(uint32_t recno) {
  AllocBuffer(m_table->valueRecordSize);
  DiskActivityScope disk;
  uint16_t count = 1;
  int16_t rc;
  try {
    rc = DbReadRecord(m_table, &count, &recno, m_buffer, 0);
  } catch (...) {
    FreeBuffer();
    throw;
  }
  if (rc != 0 || count != 1) return FALSE;
  LoadFields(m_buffer);
  return TRUE;
}

int16_t DBRecord::Seek(const char* const* keyList, const CStatItem* keyValues, uint16_t* count, int16_t kind,
                       const void* fromRecord) {
  IndexEntry* entry = FindIndex(keyList);
  if (!entry || entry->keys.empty()) return -1;
  const uint16_t tag = RecCreateIndexes(m_table, *entry);
  if (!fromRecord && keyValues) {
    const int16_t rc = RecStoreValues(entry->searchKey.data(), *entry, keyValues);
    if (rc != 0) return rc;
  }
  // The current record (the search's starting point) may lie in the buffer: take its key
  // and number before the buffer is reused.
  uint32_t fromRecno = 0;
  if (fromRecord) {
    const int16_t rc = RecStoreRaw(entry->nextKey.data(), *entry, fromRecord);
    if (rc != 0) return rc;
    fromRecno = DbValueRecno(fromRecord);
  }
  AllocBuffer(static_cast<uint32_t>(m_table->valueRecordSize) * *count);
  DiskActivityScope disk;
  int16_t rc;
  if (!fromRecord)
    rc = DbSearch(m_table, tag, entry->searchKey.data(), kind, count, m_buffer);
  else
    rc = DbSearchNext(m_table, tag, entry->searchKey.data(), entry->nextKey.data(), fromRecno, kind, count, m_buffer);
  if (rc == DB_END) {
    *count = 0;
    rc = 0;
  }
  if (rc != 0) {
    FreeBuffer();
    ThrowDBXException(rc);
  }
  return 0;
}

BOOL DBRecord::SeekKey(BOOL first) {
  if (first && SetSearchKey() != 0) return FALSE;
  uint16_t count = 1;
  if (Seek(GetSearchKeyList(), nullptr, &count, 0, first ? nullptr : m_buffer) != 0 || count == 0) return FALSE;
  m_beforeFirst = m_end = 0;
  LoadFields(m_buffer);
  return TRUE;
}

BOOL DBRecord::SeekFirst() {
  // An empty table never matches. Only the emptiness is asked: the search that follows
  // replaces the buffer anyway, so the first record is neither loaded nor completed.
  if (!m_open) {
    DiskActivityScope disk;
    OpenRecordset(FALSE);
  }
  AllocBuffer(m_table->valueRecordSize);
  uint16_t count = 1;
  ThrowIfDbFailed(DbReadFirst(m_table, 0, &count, m_buffer));
  m_beforeFirst = m_end = 1;
  if (count == 0) return FALSE;
  return SeekKey(TRUE);
}

BOOL DBRecord::SeekNext() {
  if (SeekKey(FALSE)) return TRUE;
  m_end = 1;
  return FALSE;
}

BOOL DBRecord::FindMatching(STATTIME limit) {
  m_timeLimit = limit;
  while (!AcceptRecord(m_buffer)) {
    if (!FetchNext()) return FALSE;
  }
  CompleteRecord();
  return TRUE;
}

int32_t DBRecord::DeleteBefore(STATTIME cutoff) {
  IndexEntry* entry = FindIndex(kOpDateKey);
  if (!entry) return -1;
  const WORD minutes = RecMinutesOf(cutoff);
  if (RecSetValue(entry->searchKey.data(), *entry, "OPDATE", &cutoff, kRecLong) != 0 ||
      RecSetValue(entry->searchKey.data(), *entry, "OPTIME", &minutes, kRecWord) != 0)
    return -1;
  uint16_t count = 1;
  int16_t rc = Seek(kOpDateKey, nullptr, &count, 3, nullptr);
  if (rc != 0) return rc;
  int32_t deleted = 0;
  while (count > 0) {
    DiskActivityScope disk;
    const uint32_t recno = DbValueRecno(m_buffer);
    const BOOL accepted = AcceptRecord(m_buffer);
    // The next record is found before this one goes, so that the search keeps its place.
    count = 1;
    rc = Seek(kOpDateKey, nullptr, &count, 3, m_buffer);
    if (rc != 0) return rc;
    if (accepted) {
      ThrowIfDbFailed(DbDeleteRecord(m_table, 1, &recno));
      ++deleted;
    }
  }
  if (deleted > 0) AddUncompacted(deleted);
  return deleted;
}

int32_t DBRecord::ModifyByKey(const CStatItem* keyValues) {
  SetKeyValues(keyValues);
  ResolveNames();
  const char* const* keyList = GetSearchKeyList();
  // The matches are read a batch at a time: a KYV pairing visits every record of the
  // destination, and one search per record would walk the tag again for each. Rewriting
  // a record leaves its search key as it was, so the batch keeps the order and the set
  // of records that one search per record would visit.
  uint16_t count = kModifyBatch;
  int16_t rc = Seek(keyList, keyValues, &count, 0, nullptr);
  if (rc != 0) return rc;
  const uint32_t size = m_table->valueRecordSize;
  int32_t written = 0;
  while (count > 0) {
    for (uint16_t i = 0; i < count; ++i) {
      uint8_t* record = m_buffer + static_cast<size_t>(i) * size;
      DiskActivityScope disk;
      const BOOL accepted = AcceptRecord(record);
      StoreInto(record);
      if (accepted) {
        ThrowIfDbFailed(DbModifyRecord(m_table, record));
        ++written;
      }
    }
    // The last record visited becomes the current one, where the next search starts.
    if (count > 1) std::memmove(m_buffer, m_buffer + static_cast<size_t>(count - 1) * size, size);
    count = kModifyBatch;
    rc = Seek(keyList, nullptr, &count, 0, m_buffer);
    if (rc != 0) return rc;
  }
  return written;
}

int DBRecord::CompareTimes(STATTIME a, STATTIME b) { return a < b ? 1 : a > b ? -1 : 0; }
int DBRecord::CompareNumbers(DWORD a, DWORD b) { return a < b ? 1 : a > b ? -1 : 0; }

BOOL DBRecord::SeekFirstComplete() {
  if (!SeekFirst()) return FALSE;
  CompleteRecord();
  return TRUE;
}

BOOL DBRecord::SeekNextComplete() {
  if (!SeekNext()) return FALSE;
  CompleteRecord();
  return TRUE;
}

int16_t DBRecord::SetSearchKeyIds(const DWORD* first, const DWORD* second) {
  const char* const* names = GetSearchKeyList();
  IndexEntry* entry = FindIndex(names);
  if (!entry) return -1;
  if (RecSetValue(entry->searchKey.data(), *entry, names[0], first, kRecLong) != 0) return -1;
  if (second && RecSetValue(entry->searchKey.data(), *entry, names[1], second, kRecLong) != 0) return -1;
  return 0;
}

BOOL DBRecord::IsStampedAtLimit(const void* buffer) const {
  const STATTIME t = FieldTime(buffer, "OPDATE");
  return t != 0 && t == m_timeLimit;
}

void DBRecord::StoreFlags(void* buffer, BYTE flags, BOOL merge) const {
  const FieldRef* ref = FindRef("EXTFLAGS");
  if (!ref) return;
  const uint32_t v = merge ? (FieldValue(buffer, "EXTFLAGS") | flags) : flags;
  RecPutNumber(buffer, ref->valueOffset, static_cast<double>(v));
}

/*
 * Mirrors two database tables in sorted vectors and writes changes through to their rows. Loading
 * sends each row through Insert, which finds its place with the same binary search as the lookups,
 * so the vectors must stay in descending order. Adding appends the row first, then inserts the
 * entry and sends a notice. Each cache makes its record object on first use for the database last
 * given to TableExists or Load, so one of these comes first, and Clear has to come before a change
 * of database.
 */
#include "stats/db/cache.h"

#include <algorithm>

#include "monitor/statuslog.h"
#include "stats/db/logguard.h"
#include "stats/db/recordset.h"

namespace {

constexpr UINT kLoadingObjects = 769;      // "Loading object information..."
constexpr UINT kLoadingConnections = 770;  // "Loading connection information..."

// Null is treated as an empty name. Stored keys and searched names both pass through here, which
// makes the lookup ignore case.
CString UpperName(LPCSTR name) {
  CString key(name ? name : "");
  key.MakeUpper();
  return key;
}

// The loading text blinks: shown for ten rows, then blank for ten.
void ShowLoadProgress(size_t row, UINT textId) {
  if (row % 10 != 0) return;
  // Rows 0, 20 and 40 show the text, rows 10 and 30 blank it; the rows between leave the status
  // line alone.
  if ((row / 10) % 2 == 1)
    LogStatus("", FALSE);
  else
    LogStatusString(textId, FALSE);
}

// Opens the table (re-created empty first with recreate) and reads every row into the
// cache through insert; FALSE when it cannot be opened. Appending to STATUS.LOG is off
// meanwhile (the duplicate warning switches it on for its line).
template <class Record, class Insert>
BOOL LoadTable(Record& record, BOOL recreate, UINT textId, Insert insert) {
  if (!record.OpenFirst(recreate)) return FALSE;
  StatusLogFileScope quiet(FALSE);
  size_t row = 0;
  while (record.HasRecord()) {
    ShowLoadProgress(row++, textId);
    // The same record object is filled again for the next row, so insert has to copy what it
    // keeps.
    insert(record);
    record.MoveNextRecord();
  }
  LogStatus("", FALSE);
  return TRUE;
}

}  // namespace

// --- Objects -------------------------------------------------------------------------

DBObjectRecord* CObjectCache::Record() { return MakeRecord(m_record, m_database, m_owner); }

BOOL CObjectCache::TableExists(CXDatabase* database) {
  // This affects the next record object made; one that exists already keeps the database it was
  // made with.
  m_database = database;
  return Record()->Exists();
}

BOOL CObjectCache::Load(CXDatabase* database, BOOL recreate) {
  m_database = database;
  return LoadTable(*Record(), recreate, kLoadingObjects, [this](DBObjectRecord& row) { Insert(row); });
}

// m_highestId is left as it is, so objects added after a reload do not get an id handed out
// earlier in the run.
void CObjectCache::Clear() {
  m_record.reset();
  m_entries.clear();
  m_keys.clear();
}

// With keys C, B, A the answer for B is 1, its own place, and for BB also 1, the place where
// inserting keeps the order. For a name below all the others it is the size, so callers check the
// bound before reading.
size_t CObjectCache::LowerBound(const CString& key) const {
  // Descending order: the first key that is not greater than key.
  auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key,
                             [](const CString& entry, const CString& k) { return lstrcmp(entry, k) > 0; });
  return static_cast<size_t>(it - m_keys.begin());
}

CObjectItem* CObjectCache::FindByName(LPCSTR name) const {
  const CString key = UpperName(name);
  const size_t i = LowerBound(key);
  // The two vectors run in parallel: the key at i belongs to the entry at i.
  if (i < m_keys.size() && lstrcmp(m_keys[i], key) == 0) return m_entries[i].get();
  return nullptr;
}

// The order is by name, so an id can be found only by going through the entries.
CObjectItem* CObjectCache::FindById(DWORD id) const {
  for (const auto& e : m_entries)
    if (e->m_id == id) return e.get();
  return nullptr;
}

CObjectItem* CObjectCache::GetAt(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= m_entries.size()) return nullptr;
  return m_entries[static_cast<size_t>(i)].get();
}

CObjectItem* CObjectCache::Insert(const CObjectItem& item) {
  CString key = UpperName(item.m_name);
  const size_t i = LowerBound(key);
  // Done before the duplicate check, so that the id of a row that is not kept counts as taken too.
  // The comparison is signed: an id above 0x7FFFFFFF does not raise the value.
  m_highestId = std::max(m_highestId, static_cast<int32_t>(item.m_id));
  if (i < m_keys.size() && lstrcmp(m_keys[i], key) == 0) {
    CObjectItem* existing = m_entries[i].get();
    if (existing->m_id != item.m_id) {
      StatusLogFileScope on(TRUE);
      LogStatus("Warning: Duplicate Object name in database, please delete it manually", TRUE);
    }
    // The cached values stay as they are, unlike in CConnectionCache::Insert, which overwrites
    // them.
    return existing;
  }
  // Entries are allocated singly, so pointers handed out stay valid when the vector moves its
  // elements; they end with Clear.
  auto entry = std::make_unique<CObjectItem>(item);
  CObjectItem* result = entry.get();
  // Both vectors must take the new element at the same position, or names and entries no longer
  // match.
  m_entries.insert(m_entries.begin() + static_cast<ptrdiff_t>(i), std::move(entry));
  m_keys.insert(m_keys.begin() + static_cast<ptrdiff_t>(i), std::move(key));
  return result;
}

// Meant for a name not yet cached: the row is appended before Insert looks for a duplicate.
DWORD CObjectCache::AddObject(LPCSTR name, DWORD type) {
  // A nameless object would reach the maps and the table before the record that names
  // it is refused for lacking that name.
  if (!name || !*name) return 0;
  DBObjectRecord* record = Record();
  if (!record->NewRecord()) return 0;
  CObjectItem item;
  item.m_name = name;
  item.m_id = static_cast<DWORD>(++m_highestId);
  item.m_type = static_cast<BYTE>(type);
  // Assigning through the base class replaces the row's values and leaves the rest of the record
  // object alone.
  static_cast<CObjectItem&>(*record) = item;
  if (!record->Append(TRUE, FALSE)) return 0;
  // The entry is cached before the notice goes out, so a receiver can already look it up.
  CObjectItem* entry = Insert(item);
  NotifyObjectChanged(kNoticeNewObject, entry, 0);
  return entry->m_id;
}

void CObjectCache::WriteObject(const CObjectItem& entry) {
  DBObjectRecord* record = Record();
  static_cast<CObjectItem&>(*record) = entry;
  record->UpdateObject(entry);
}

// The object passed in serves for its name alone; the comment goes into the cached entry, whose
// other values are written with it.
void CObjectCache::SetComment(const CObjectItem& object, LPCSTR comment) {
  // By name, as the dialog knows the object: a name appears once in the cache.
  CObjectItem* entry = FindByName(object.m_name);
  if (!entry) return;
  entry->m_comment = comment;
  WriteObject(*entry);
}

// --- Connections ---------------------------------------------------------------------

namespace {

// (a1, a2) greater than (b1, b2), object 1 first, as signed numbers.
bool PairGreater(DWORD a1, DWORD a2, DWORD b1, DWORD b2) {
  // Compared as signed numbers, as in OrderPair: 0xFFFFFFFF counts as -1 and sorts below 1.
  const auto sa1 = static_cast<int32_t>(a1), sb1 = static_cast<int32_t>(b1);
  if (sa1 != sb1) return sa1 > sb1;
  return static_cast<int32_t>(a2) > static_cast<int32_t>(b2);
}

}  // namespace

DBObjectConnRecord* CConnectionCache::Record() { return MakeRecord(m_record, m_database, m_owner); }

BOOL CConnectionCache::TableExists(CXDatabase* database) {
  m_database = database;
  return Record()->Exists();
}

BOOL CConnectionCache::Load(CXDatabase* database, BOOL recreate) {
  m_database = database;
  return LoadTable(*Record(), recreate, kLoadingConnections, [this](DBObjectConnRecord& row) { Insert(row); });
}

void CConnectionCache::Clear() {
  m_record.reset();
  m_entries.clear();
}

CConnEntry* CConnectionCache::GetAt(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= m_entries.size()) return nullptr;
  return m_entries[static_cast<size_t>(i)].get();
}

// Turns (7, 3) into (3, 7). Find, Insert and AddConnection do not call this, so callers order the
// pair first; otherwise (7, 3) would be searched and stored as a different connection.
void CConnectionCache::OrderPair(DWORD& id1, DWORD& id2) {
  if (static_cast<int32_t>(id1) > static_cast<int32_t>(id2)) std::swap(id1, id2);
}

// With (5, 9), (5, 7), (3, 8) stored, (5, 8) gives 1: the place before the first pair that is not
// greater.
size_t CConnectionCache::LowerBound(DWORD id1, DWORD id2) const {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(id1, id2),
                             [](const std::unique_ptr<CConnEntry>& e, const std::pair<DWORD, DWORD>& k) {
                               return PairGreater(e->m_object1, e->m_object2, k.first, k.second);
                             });
  return static_cast<size_t>(it - m_entries.begin());
}

CConnEntry* CConnectionCache::Find(DWORD id1, DWORD id2) const {
  const size_t i = LowerBound(id1, id2);
  if (i < m_entries.size() && m_entries[i]->m_object1 == id1 && m_entries[i]->m_object2 == id2)
    return m_entries[i].get();
  return nullptr;
}

CConnEntry* CConnectionCache::Insert(const CObjConnItem& item) {
  const size_t i = LowerBound(item.m_object1, item.m_object2);
  if (i < m_entries.size() && m_entries[i]->m_object1 == item.m_object1 &&
      m_entries[i]->m_object2 == item.m_object2) {
    CConnEntry* existing = m_entries[i].get();
    // Assigning the base part refreshes the connection's values but keeps the entry's record
    // numbers.
    static_cast<CObjConnItem&>(*existing) = item;
    return existing;
  }
  auto entry = std::make_unique<CConnEntry>();
  static_cast<CObjConnItem&>(*entry) = item;
  CConnEntry* result = entry.get();
  m_entries.insert(m_entries.begin() + static_cast<ptrdiff_t>(i), std::move(entry));
  return result;
}

CConnEntry* CConnectionCache::AddConnection(DWORD id1, DWORD id2) {
  DBObjectConnRecord* record = Record();
  if (!record->NewRecord()) return nullptr;
  CObjConnItem item;
  item.m_object1 = id1;
  item.m_object2 = id2;
  static_cast<CObjConnItem&>(*record) = item;
  // A failed append returns before Insert, so the cache gets no entry without a row.
  if (!record->Append(TRUE, FALSE)) return nullptr;
  CConnEntry* entry = Insert(item);
  NotifyObjectChanged(kNoticeNewConnection, entry, 0);
  return entry;
}

void CConnectionCache::WriteConnection(const CObjConnItem& entry) {
  DBObjectConnRecord* record = Record();
  static_cast<CObjConnItem&>(*record) = entry;
  record->UpdateConnection(entry);
}

// Sets the numbers to 0, the value for none; the entries and their rows stay as they are.
void CConnectionCache::ResetCounters() {
  for (auto& e : m_entries) e->m_connRecord1 = e->m_connRecord2 = 0;
}

/*
 * Moves records between dBASE table files and program members, and looks after the login, the
 * index lists and the compaction counters. A CXDatabase must be logged in before a CXRecordset
 * opens its table; the derived class then binds columns to members, and LoadFields and StoreFields
 * walk that field map. In the record buffer a status byte precedes each value, and its high bit
 * marks a blank. Recordsets of one table share an open count and index list, which the first one
 * builds and the last one to close releases. Failures of the layer mostly leave as exceptions.
 */
#include "stats/db/recordset.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "afxwin.h"
#include "core/registry.h"
#include "exprconv.h"
#include "monitor/settings.h"
#include "monitor/statuslog.h"
#include "stats/items/localtime.h"
#include "talwexpr.h"
#include "win/clock.h"
#include "win/paths.h"

IMPLEMENT_DYNAMIC(CXRecordset, CObject)

const char* const kOpDateKey[] = {"OPDATE", "OPTIME", nullptr};

namespace {

constexpr uint32_t kLoginExtra = 1;  // the login's 32-bit option word

// The largest number a field of width digits (0 decimals) holds.
double LargestOfWidth(uint16_t width) {
  double v = 1;
  // Width 3 gives 999. Stopping at 15 digits keeps the result a whole number that a double holds
  // exactly. For width 10 the result exceeds every 32-bit value, so such columns are never cut
  // down.
  for (uint16_t i = 0; i < width && i < 15; ++i) v *= 10;
  return v - 1;
}

inline bool IsBlank(const void* buffer, uint16_t valueOffset) {
  // Offsets in the field map point at the value itself; the status byte is the one before it.
  return (static_cast<const uint8_t*>(buffer)[valueOffset - 1] & 0x80) != 0;
}
inline void SetBlank(void* buffer, uint16_t valueOffset) {
  // The value bytes keep their old content, so a reader has to test IsBlank before it uses them.
  static_cast<uint8_t*>(buffer)[valueOffset - 1] = 0x80;
}
inline double GetNumber(const void* buffer, uint16_t valueOffset) {
  double d;
  // Copied byte by byte because a value may lie at an address not aligned for a double.
  std::memcpy(&d, static_cast<const uint8_t*>(buffer) + valueOffset, 8);
  return d;
}
inline void PutNumber(void* buffer, uint16_t valueOffset, double d) {
  static_cast<uint8_t*>(buffer)[valueOffset - 1] = 0;
  std::memcpy(static_cast<uint8_t*>(buffer) + valueOffset, &d, 8);
}
inline uint32_t GetDword(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void PutDword(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A double read back truncated toward zero into 32 bits (unsigned values come back whole).
inline uint32_t Truncate32(double d) {
  if (!(d == d)) return 0;  // NaN
  // The step through 64 bits keeps 4294967295 whole and gives -1 the defined result 4294967295; a
  // direct conversion of a negative double to an unsigned type is undefined.
  return static_cast<uint32_t>(static_cast<int64_t>(d));
}

// The program value of a number field by its size code.
uint32_t ReadMember(const void* member, int16_t sizeCode) {
  // The marker bit is masked out, since it changes the meaning of one value and not the size of
  // the member.
  switch (sizeCode & ~kRecMarker) {
    case kRecByte: return *static_cast<const BYTE*>(member);
    case kRecWord: return *static_cast<const WORD*>(member);
    default: return *static_cast<const DWORD*>(member);
  }
}
void WriteMember(void* member, int16_t sizeCode, uint32_t v) {
  switch (sizeCode & ~kRecMarker) {
    // Higher bits are dropped: 300 arrives in a byte as 44.
    case kRecByte: *static_cast<BYTE*>(member) = static_cast<BYTE>(v); break;
    case kRecWord: *static_cast<WORD*>(member) = static_cast<WORD>(v); break;
    default: *static_cast<DWORD*>(member) = v; break;
  }
}
inline uint32_t MarkerOf(int16_t sizeCode) { return (sizeCode & ~kRecMarker) == kRecByte ? 0xFFu : 0xFFFFu; }

// The field-name resolver of the key expressions: the field's number as its reference.
int16_t RecFieldLookup(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size,
                       int16_t* caseFlag, ExprContext data) {
  // The context is the table handle that RecCompileIndexExprs passes to the parser.
  const TableHandle* table = reinterpret_cast<const TableHandle*>(data);
  for (uint16_t i = 0; i < table->fieldCount; ++i) {
    const FieldDesc& f = table->fields[i];
    if (std::strcmp(f.name, name) != 0) continue;
    *ref = static_cast<uint32_t>(f.fieldNo);
    *type = f.type;
    *size = static_cast<int16_t>(f.width);
    *caseFlag = 0;
    return 0;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CXDatabase
// ---------------------------------------------------------------------------------------

CXDatabase::~CXDatabase() {
  if (m_loggedIn) Close();
}

BOOL CXDatabase::Open(LPCSTR directory, uint32_t typeId) {
  m_directory = directory;
  if (!m_directory.IsEmpty() && m_directory[m_directory.GetLength() - 1] != '\\') m_directory += '\\';
  // A second Open only changes the directory, which applies to tables opened from then on; the
  // login is kept.
  if (m_loggedIn) return TRUE;
  CategoryRecord* registry = nullptr;
  uint16_t types = 0;
  ThrowIfDbFailed(DbLayerInit(nullptr, &registry, &types));
  // The layer's calls take the position in its registry, so the type id is translated once here.
  // If no entry has the id, the index stays -1 and Open answers FALSE.
  m_typeIndex = -1;
  for (uint16_t i = 0; i < types; ++i) {
    if (registry[i].TypeId() == typeId) {
      m_typeIndex = static_cast<int16_t>(i);
      break;
    }
  }
  if (m_typeIndex < 0) return FALSE;
  ThrowIfDbFailed(DbLogin(static_cast<uint16_t>(m_typeIndex), "4", nullptr, nullptr, kLoginExtra, &m_login));
  m_loggedIn = 1;
  return TRUE;
}

void CXDatabase::Close() {
  // The destructor runs this too, so failures end here instead of leaving as exceptions.
  try {
    if (m_loggedIn) {
      // Cleared before the logout, so that a failing logout is not tried again by the destructor.
      m_loggedIn = 0;
      const int16_t rc = DbLogout(static_cast<uint16_t>(m_typeIndex), m_login);
      if (rc != 0 && rc != DB_NO_ENTRY) ThrowDBXException(rc);
    }
    ThrowIfDbFailed(DbLayerExit());
  } catch (const CException&) {
  } catch (const std::exception&) {
  }
}

void CXDatabase::ExecEnd() { ThrowIfDbFailed(DbExecEnd()); }

// ---------------------------------------------------------------------------------------
// CXRecordset: table constants
// ---------------------------------------------------------------------------------------

CXRecordset::CXRecordset(CXDatabase* database) : m_database(database) {}

CXRecordset::~CXRecordset() {
  if (m_open) Close();
  if (m_table) DbCloseTable(m_table);  // a created or opened table that never got bound
  FreeBuffer();
}

LPCSTR CXRecordset::GetTableName() {
  const TableDef* def = GetTableDef();
  return def ? def->name : "";
}
const FieldDesc* CXRecordset::GetFieldDefs(uint16_t* count) {
  const TableDef* def = GetTableDef();
  *count = def ? def->fieldCount : 0;
  return def ? def->fields : nullptr;
}
int16_t CXRecordset::GetFieldCount() {
  const TableDef* def = GetTableDef();
  return def ? static_cast<int16_t>(def->fieldCount) : 0;
}
DWORD CXRecordset::GetCompactThreshold() {
  const TableDef* def = GetTableDef();
  return def ? def->compactThreshold : 0;
}
const char* const* const* CXRecordset::GetIndexKeyLists() {
  const TableDef* def = GetTableDef();
  return def ? def->tags : nullptr;
}
const char* const* CXRecordset::GetSearchKeyList() {
  const TableDef* def = GetTableDef();
  return def ? def->searchKey : nullptr;
}

TableShared* CXRecordset::Shared() {
  // The entry is cached because Close can run from the base destructor, when the derived class and
  // its table definition can no longer be reached. Recordsets of one table name use the same entry
  // and so see one count and one index list.
  if (!m_shared && m_database && *GetTableName()) m_shared = &m_database->SharedFor(GetTableName());
  return m_shared;
}
int16_t CXRecordset::GetOpenCount() {
  TableShared* s = Shared();
  return s ? s->openCount : 0;
}
void CXRecordset::IncrementOpenCount() {
  if (TableShared* s = Shared()) ++s->openCount;
}
void CXRecordset::DecrementOpenCount() {
  TableShared* s = Shared();
  // The count stops at 0, so a surplus decrement cannot make it negative and upset the tests for
  // the first and last user.
  if (s && s->openCount > 0) --s->openCount;
}
std::vector<IndexEntry>* CXRecordset::GetSharedIndexList() {
  TableShared* s = Shared();
  return s ? &s->indexes : nullptr;
}

// ---------------------------------------------------------------------------------------
// CXRecordset: files, buffer, open and close
// ---------------------------------------------------------------------------------------

CString CXRecordset::MakePath() const {
  CString path = m_database ? m_database->m_directory : CString();
  if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\') path += '\\';
  path += const_cast<CXRecordset*>(this)->GetTableName();
  path += ".DBF";
  return path;
}

BOOL CXRecordset::Exists() {
  // The test is whether the file opens for reading, so a file that cannot be opened counts as
  // absent.
  FILE* f = std::fopen(WinHostPath(MakePath()).c_str(), "rb");
  if (!f) return FALSE;
  std::fclose(f);
  return TRUE;
}

uint32_t CXRecordset::LastRecordNumber() {
  std::vector<uint8_t> values(m_table->valueRecordSize);
  // The count goes in as the number of records wanted and comes back as the number read; an empty
  // table thus gives record number 0.
  uint16_t count = 1;
  ThrowIfDbFailed(DbReadLast(m_table, 0, &count, values.data()));
  return count == 1 ? DbValueRecno(values.data()) : 0;
}

void CXRecordset::AllocBuffer(uint32_t size) {
  // A large enough buffer is reused with its content; when a larger one is needed, the old content
  // is lost and pointers into it become invalid.
  if (m_buffer && m_bufferSize >= size) return;
  FreeBuffer();
  m_buffer = static_cast<uint8_t*>(DbAlloc(size));
  if (!m_buffer) AfxThrowMemoryException();
  m_bufferSize = size;
}

void CXRecordset::FreeBuffer() {
  if (m_buffer) DbFree(m_buffer);
  m_buffer = nullptr;
  m_bufferSize = 0;
}

void CXRecordset::OpenHandle() {
  if (m_table) return;
  // The program is the one writer of the statistics tables, which it opens without
  // sharing: the layer may keep what it read.
  OpenTableInfo info{};
  info.flags = DB_OPEN_HELD;
  ThrowIfDbFailed(DbOpenTable(static_cast<uint16_t>(m_database->m_typeIndex), 0, MakePath(), &m_table, &info));
  // The layer reports through the same flags that the table could only be opened for reading. The
  // handle is closed and cleared at once, so that the destructor does not close it a second time.
  if (info.flags & DB_OPEN_READONLY) {
    DbCloseTable(m_table);
    m_table = nullptr;
    ThrowDBXException(DB_READONLY);
  }
}

// Opens the table, binds the columns and optionally loads the first record. Answers 1 when open or
// the code of a failed bind; layer failures are thrown.
int16_t CXRecordset::OpenRecordset(BOOL readFirst) {
  OpenHandle();
  try {
    AllocBuffer(m_table->valueRecordSize);
    m_open = 1;
    const int16_t bound = BindFields(TRUE);
    if (bound != 0) {
      // The recordset is not open: the table goes again, and no count was taken.
      m_open = 0;
      DbCloseTable(m_table);
      m_table = nullptr;
      return bound;
    }
    // Both flags set means there is no current record, which is also how an empty table is left.
    m_beforeFirst = m_end = 1;
    if (readFirst) {
      uint16_t count = 1;
      ThrowIfDbFailed(DbReadFirst(m_table, 0, &count, m_buffer));
      if (count > 0) {
        m_beforeFirst = m_end = 0;
        LoadFields(m_buffer);
      }
    }
    // This must come before the count goes up: without force, BuildIndexes works only while the
    // count is 0, so the first opener would otherwise skip the indexes.
    ThrowIfDbFailed(BuildIndexes(FALSE));
    IncrementOpenCount();
  } catch (...) {
    // The table handle is kept: a later open finds it in m_table, and otherwise the destructor
    // closes it.
    m_open = 0;
    FreeBuffer();
    throw;
  }
  return 1;
}

void CXRecordset::Close() {
  if (!m_open) return;
  // A failure while the index list is released is dropped, so the table is still closed and the
  // count still goes down.
  try {
    std::vector<IndexEntry>* list = GetSharedIndexList();
    // A count of 1 means this recordset is the last user; with others open, their compiled
    // expressions must stay.
    if (GetOpenCount() == 1 && list) {
      for (IndexEntry& e : *list) {
        if (e.compiled) {
          ExprSet* set = e.compiled;
          // Cleared before the release, so the entry never points at a released set.
          e.compiled = nullptr;
          EXPRDELS(set);
        }
        RecFreeKeyMap(e);
      }
      list->clear();
    }
  } catch (...) {
  }
  if (m_table) DbCloseTable(m_table);
  m_table = nullptr;
  m_open = 0;
  // Only now, because the test for the last user above needs the count that still includes this
  // recordset.
  DecrementOpenCount();
  m_beforeFirst = m_end = 1;
}

// ---------------------------------------------------------------------------------------
// CXRecordset: index tags
// ---------------------------------------------------------------------------------------

int16_t CXRecordset::LoadIndexList() {
  std::vector<IndexEntry>* list = GetSharedIndexList();
  const char* const* const* tags = GetIndexKeyLists();
  if (!list || !tags) return 0;
  // BuildIndexes comes here only with an empty list, so no compiled expression set is lost by
  // clearing.
  list->clear();
  for (const char* const* const* t = tags; *t; ++t) {
    IndexEntry e;
    e.keyNames = *t;
    list->push_back(std::move(e));
  }
  return 0;
}

int16_t CXRecordset::PrepareIndexes() {
  int16_t rc = LoadIndexList();
  if (rc != 0) return rc;
  std::vector<IndexEntry>* list = GetSharedIndexList();
  if (!list) return 0;
  for (IndexEntry& e : *list) {
    // Needs the field map, so the columns must be bound before the indexes are prepared. A key
    // column that is not bound, or is neither number nor date, fails here.
    rc = RecBuildKeyMap(m_fieldMap, e);
    if (rc != 0) return rc;
  }
  return 0;
}

int16_t CXRecordset::BuildIndexes(BOOL force) {
  // Later openers find the indexes in place. Force serves the rebuild after a compaction, when the
  // table is already open.
  if (GetOpenCount() != 0 && !force) return 0;
  std::vector<IndexEntry>* list = GetSharedIndexList();
  if (!list) return 0;
  if (list->empty()) {
    const int16_t rc = PrepareIndexes();
    if (rc != 0) return rc;
  }
  for (IndexEntry& e : *list) {
    // Compiled by the first opener only; a forced rebuild uses the set already in the entry.
    if (GetOpenCount() == 0 && !e.compiled) RecCompileIndexExprs(m_table, e);
    RecCreateIndexes(m_table, e);
  }
  return 0;
}

IndexEntry* CXRecordset::FindIndex(const char* const* keyNames) {
  std::vector<IndexEntry>* list = GetSharedIndexList();
  // The answer points into the shared list and is valid only until that list is cleared, at the
  // latest when the last recordset closes.
  if (!list) return nullptr;
  for (IndexEntry& e : *list)
    if (e.keyNames == keyNames) return &e;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// CXRecordset: records
// ---------------------------------------------------------------------------------------

BOOL CXRecordset::Update() {
  // Stores the members as a new record through DbInsertRecord; it does not rewrite an existing
  // row.
  AllocBuffer(m_table->valueRecordSize);
  StoreFields(m_buffer);
  const int16_t rc = DbInsertRecord(m_table, m_buffer);
  if (rc != 0) {
    FreeBuffer();
    ThrowDBXException(rc);
  }
  m_editMode = 0;
  return TRUE;
}

int CXRecordset::MoveNext() {
  m_current = CurrentRecordNumber();
  // Taken as signed, so 0 and numbers with the top bit set both mean that there is no record to
  // continue from.
  if (static_cast<int32_t>(m_current) <= 0) {
    m_beforeFirst = 1;
    return -1;
  }
  // Reading no record ends the table: also when every record after this one is deleted.
  uint16_t count = 1;
  ThrowIfDbFailed(DbReadNext(m_table, 0, nullptr, m_current, &count, m_buffer));
  if (count == 0) {
    // Puts the number of the last record back into the buffer, so the position survives a read
    // that found nothing.
    DbSetValueRecno(m_buffer, m_current);
    m_end = 1;
    return -1;
  }
  m_beforeFirst = m_end = 0;
  LoadFields(m_buffer);
  return 0;
}

void CXRecordset::CreateTable() {
  uint16_t count = 0;
  const FieldDesc* defs = GetFieldDefs(&count);
  if (!defs || count == 0) return;
  // An existing table of that name is removed with all its rows before the new one is made.
  if (Exists()) DeleteTable();
  // The layer gets a copy, which leaves the constant table definition unchanged. The new handle
  // stays in m_table, where the next OpenRecordset picks it up.
  std::vector<FieldDesc> fields(defs, defs + count);
  OpenTableInfo info{};
  info.flags = DB_OPEN_HELD;
  ThrowIfDbFailed(DbCreateTable(static_cast<uint16_t>(m_database->m_typeIndex), 0, MakePath(), count, fields.data(),
                                &m_table, &info));
}

void CXRecordset::DeleteTable() {
  const BOOL wasOpen = m_open;
  OpenHandle();
  const int16_t rc = DbDeleteTable(m_table);
  if (rc != 0) {
    // Closes the handle when the recordset itself was not open; an open recordset keeps its table
    // after the failure.
    if (!wasOpen) {
      DbCloseTable(m_table);
      m_table = nullptr;
    }
    ThrowDBXException(rc);
  }
  // After a successful delete the handle is dropped without DbCloseTable. Close then skips the
  // table and only settles the shared list, the count and the flags.
  m_table = nullptr;
  if (wasOpen) Close();
}

// ---------------------------------------------------------------------------------------
// CXRecordset: compaction counters ([Database] of TALWIEW.INI)
// ---------------------------------------------------------------------------------------

int32_t CXRecordset::ReadCounter(LPCSTR suffix, int32_t def) {
  CString key = GetTableName();
  key += suffix;
  char text[32];
  // The key is the table name with the suffix, such as KYVUncompactedCount. A missing or empty
  // entry gives the default, while text that is no number gives 0.
  if (GetPrivateProfileString("Database", key, "", text, sizeof text, kTalwiewIni) == 0) return def;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

void CXRecordset::WriteCounter(int32_t value, LPCSTR suffix) {
  CString key = GetTableName();
  key += suffix;
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  WritePrivateProfileString("Database", key, text, kTalwiewIni);
}

void CXRecordset::AddUncompacted(int32_t count) {
  // Kept in the INI file, so deletions add up across runs of the program.
  WriteCounter(ReadCounter("UncompactedCount", 0) + count, "UncompactedCount");
}

BOOL CXRecordset::NeedsCompaction() {
  // An entry KYVCompactThreshold replaces the 200 of the table definition. With 200 in force, 199
  // deletions do not call for compaction and 200 do. The comparison is unsigned: an entry of -1
  // becomes 4294967295 and in effect turns compaction off.
  const uint32_t threshold =
      static_cast<uint32_t>(ReadCounter("CompactThreshold", static_cast<int32_t>(GetCompactThreshold())));
  const uint32_t uncompacted = static_cast<uint32_t>(ReadCounter("UncompactedCount", 0));
  return uncompacted >= threshold;
}

void CXRecordset::Compact() {
  try {
    ThrowIfDbFailed(DbCompactTable(m_table));
  } catch (const DBXException& e) {
    if (e.m_code != DB_IN_USE) throw;
    LogStatus("Compaction skipped, table in use", FALSE);
  }
  // The count restarts after a skipped compaction too, so the next attempt waits until the
  // threshold is reached again.
  WriteCounter(0, "UncompactedCount");
}

// ---------------------------------------------------------------------------------------
// The field map
// ---------------------------------------------------------------------------------------

void CXRecordset::BeginBind(const CStatItem* item, size_t count) {
  m_fieldMap.clear();
  // The count only reserves room; the map holds as many entries as the Bind calls add.
  m_fieldMap.reserve(count);
  // The item is the base from which Bind computes member offsets; EndBind clears it again.
  m_bindItem = item;
  m_bindResult = 0;
}

void CXRecordset::Bind(const char* name, void* member, int16_t sizeCode) {
  FieldRef ref;
  if (RecFindField(m_table, name, &ref, m_bindItem, member, sizeCode) != 0) {
    // A failure is remembered and binding goes on; EndBind then empties the map and reports it.
    // The empty map makes the next BindFields try again, even without force.
    m_bindResult = -1;
    return;
  }
  m_fieldMap.push_back(ref);
}

void CXRecordset::BindTime(const char* dateName, const char* timeName, STATTIME* member) {
  FieldRef date, time;
  // The time column gets no member and the code kRecNone. LoadFields and StoreFields skip it,
  // because the date entry handles both columns through minutesOffset.
  if (RecFindField(m_table, dateName, &date, m_bindItem, member, kRecLong) != 0 ||
      RecFindField(m_table, timeName, &time, m_bindItem, nullptr, kRecNone) != 0 || date.type != DB_FT_DATE) {
    m_bindResult = -1;
    return;
  }
  date.minutesOffset = time.valueOffset;
  m_fieldMap.push_back(date);
  m_fieldMap.push_back(time);
}

int16_t CXRecordset::EndBind() {
  m_bindItem = nullptr;
  if (m_bindResult != 0) m_fieldMap.clear();
  return m_bindResult;
}

const FieldRef* CXRecordset::FindRef(const char* name) const {
  for (const FieldRef& r : m_fieldMap)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

uint32_t CXRecordset::FieldValue(const void* buffer, const char* name) const {
  const FieldRef* r = FindRef(name);
  // An unknown name and a blank column both give 0, so a caller cannot tell them apart from a
  // stored 0.
  if (!r || IsBlank(buffer, r->valueOffset)) return 0;
  return Truncate32(GetNumber(buffer, r->valueOffset));
}

STATTIME CXRecordset::FieldTime(const void* buffer, const char* name) const {
  const FieldRef* r = FindRef(name);
  return r ? RecGetTime(buffer, r->valueOffset, r->minutesOffset) : 0;
}

int16_t CXRecordset::LoadFields(const void* buffer) {
  for (const FieldRef& r : m_fieldMap) {
    if (r.sizeCode == kRecNone) continue;
    // Dates come first because BindTime gives them the code kRecLong; further down they would be
    // taken for plain numbers.
    if (r.type == DB_FT_DATE) {
      *static_cast<STATTIME*>(r.member) = RecGetTime(buffer, r.valueOffset, r.minutesOffset);
    } else if (r.sizeCode == kRecText) {
      *static_cast<CString*>(r.member) = RecGetString(buffer, r.valueOffset);
    } else if (r.sizeCode == kRecDouble) {
      *static_cast<double*>(r.member) = IsBlank(buffer, r.valueOffset) ? 0.0 : GetNumber(buffer, r.valueOffset);
    } else if (IsBlank(buffer, r.valueOffset)) {
      // A blank becomes 0xFF or 0xFFFF for a member with a marker code, and 0 for other numbers.
      WriteMember(r.member, r.sizeCode, (r.sizeCode & kRecMarker) ? MarkerOf(r.sizeCode) : 0);
    } else {
      WriteMember(r.member, r.sizeCode, Truncate32(GetNumber(buffer, r.valueOffset)));
    }
  }
  return 0;
}

void CXRecordset::StoreFields(void* buffer) {
  for (const FieldRef& r : m_fieldMap) {
    if (r.sizeCode == kRecNone) continue;
    if (r.type == DB_FT_DATE) {
      RecPutTime(*static_cast<const STATTIME*>(r.member), r.valueOffset, r.minutesOffset, buffer);
    } else if (r.sizeCode == kRecText) {
      RecPutString(*static_cast<const CString*>(r.member), r.valueOffset, buffer, r.width);
    } else if (r.sizeCode == kRecDouble) {
      // Too large a value is cut to the column's maximum here without a warning.
      PutNumber(buffer, r.valueOffset, std::fmin(*static_cast<const double*>(r.member), r.largest));
    } else {
      const uint32_t v = ReadMember(r.member, r.sizeCode);
      // Has to precede the range test, which would turn the marker into an ordinary number in a
      // narrow column.
      if ((r.sizeCode & kRecMarker) && v == MarkerOf(r.sizeCode)) {
        SetBlank(buffer, r.valueOffset);
      } else if (v > r.largest) {
        // The layer would write asterisks, which read back blank: keep the largest value
        // the field holds instead.
        CString warning;
        warning.Format("Warning: Invalid %s::%s value -- corrected", GetTableName(), r.name);
        StatItemWarning(warning);
        PutNumber(buffer, r.valueOffset, r.largest);
      } else {
        PutNumber(buffer, r.valueOffset, static_cast<double>(v));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Field functions
// ---------------------------------------------------------------------------------------

int16_t RecFindField(TableHandle* table, const char* name, FieldRef* ref, const CStatItem* itemBase, void* member,
                     int16_t sizeCode) {
  for (uint16_t i = 0; i < table->fieldCount; ++i) {
    const FieldDesc& f = table->fields[i];
    if (std::strcmp(f.name, name) != 0) continue;
    ref->name = f.name;
    ref->type = f.type;
    // The layer's offset names the status byte; one further is the value, which is what the field
    // map uses.
    ref->valueOffset = static_cast<uint16_t>(f.valueOffset + 1);
    ref->width = f.width;
    ref->sizeCode = sizeCode;
    ref->member = member;
    // The distance from the item's start lets RecStoreValues read the same member from another
    // item of that class. It stays 0 for a column without a member.
    ref->memberOffset = member && itemBase ? static_cast<const char*>(member) - reinterpret_cast<const char*>(itemBase) : 0;
    ref->largest = LargestOfWidth(f.width);
    return 0;
  }
  return -1;
}

STATTIME RecDateToTime(uint32_t day) {
  uint16_t y = 0, m = 0, d = 0;
  // A day outside 1970 to 2038 gives 0, the value that stands for no time; otherwise the result is
  // local midnight of that day.
  if (exprconv::DayNumberToDate(day, &y, &m, &d) != 0 || y < 1970 || y > 2038 || m > 12 || d > 31) return 0;
  const time_t t = StatMakeLocalTime(y, m, d, 0, 0, 0);
  return t > 0 ? static_cast<STATTIME>(t) : 0;
}

uint32_t RecTimeToDate(STATTIME time) {
  const time_t t = time;
  struct tm b;
  if (!WinLocalTime(&t, &b)) return kExprInvalidDate;
  return exprconv::DateToDayNumber(static_cast<uint16_t>(b.tm_year + 1900), static_cast<uint16_t>(b.tm_mon + 1),
                                   static_cast<uint16_t>(b.tm_mday));
}

WORD RecMinutesOf(STATTIME time) {
  if (time == 0) return 0;
  const time_t t = time;
  struct tm b;
  if (!WinLocalTime(&t, &b)) return 0;
  // 14:35 gives 875.
  return static_cast<WORD>(b.tm_hour * 60 + b.tm_min);
}

void RecPutTime(STATTIME time, uint16_t dateOffset, uint16_t timeOffset, void* buffer) {
  const time_t t = time;
  struct tm b;
  // A time of 0 leaves both columns blank, and RecGetTime turns a blank date back into 0.
  if (time == 0 || !WinLocalTime(&t, &b)) {
    SetBlank(buffer, dateOffset);
    SetBlank(buffer, timeOffset);
    return;
  }
  uint8_t* p = static_cast<uint8_t*>(buffer);
  p[dateOffset - 1] = 0;
  // The day goes in as a 32-bit number, unlike the minutes, which are stored as a double like
  // other numbers.
  PutDword(p + dateOffset,
           exprconv::DateToDayNumber(static_cast<uint16_t>(b.tm_year + 1900), static_cast<uint16_t>(b.tm_mon + 1),
                                     static_cast<uint16_t>(b.tm_mday)));
  PutNumber(buffer, timeOffset, static_cast<double>(b.tm_hour * 60 + b.tm_min));
}

STATTIME RecGetTime(const void* buffer, uint16_t dateOffset, uint16_t timeOffset) {
  if (IsBlank(buffer, dateOffset)) return 0;
  uint16_t y = 0, m = 0, d = 0;
  const uint32_t day = GetDword(static_cast<const uint8_t*>(buffer) + dateOffset);
  if (exprconv::DayNumberToDate(day, &y, &m, &d) != 0 || y < 1970 || y > 2038 || m > 12 || d > 31) return 0;
  // A blank time counts as midnight. Stored minutes of 875 split into 14 hours and 35 minutes,
  // with the seconds set to 0.
  const int minutes = IsBlank(buffer, timeOffset) ? 0 : static_cast<int16_t>(Truncate32(GetNumber(buffer, timeOffset)));
  const time_t t = StatMakeLocalTime(y, m, d, minutes / 60, minutes % 60, 0);
  return t > 0 ? static_cast<STATTIME>(t) : 0;
}

void RecPutNumber(void* buffer, uint16_t offset, double value) { PutNumber(buffer, offset, value); }

void RecPutString(LPCSTR text, uint16_t offset, void* buffer, uint16_t width) {
  const size_t n = text ? std::strlen(text) : 0;
  if (n == 0 || width == 0) {
    SetBlank(buffer, offset);
    return;
  }
  uint8_t* p = static_cast<uint8_t*>(buffer);
  p[offset - 1] = 0;
  // One byte of the width is kept for the closing zero, so a width of 129 holds 128 characters and
  // longer text is cut. RecGetString relies on that zero to find the end.
  const size_t keep = n < static_cast<size_t>(width - 1) ? n : static_cast<size_t>(width - 1);
  std::memcpy(p + offset, text, keep);
  p[offset + keep] = 0;
}

CString RecGetString(const void* buffer, uint16_t offset) {
  if (IsBlank(buffer, offset)) return CString();
  return CString(reinterpret_cast<const char*>(buffer) + offset);
}

namespace {

// Stores one key value behind its status byte.
int16_t PutKeyValue(uint8_t* key, const IndexKey& k, const void* value, int16_t sizeCode) {
  uint8_t* p = key + k.keyOffset;
  p[0] = 0;
  if (k.type == DB_FT_NUMBER) {
    double d;
    switch (sizeCode & ~kRecMarker) {
      case kRecByte: d = *static_cast<const BYTE*>(value); break;
      case kRecWord: d = *static_cast<const WORD*>(value); break;
      case kRecLong: d = *static_cast<const DWORD*>(value); break;
      case kRecDouble: d = *static_cast<const double*>(value); break;
      // The minutes column of a time has the code kRecNone and ends here, so RecStoreValues cannot
      // fill a key that contains OPTIME. RecSetValue can, given the minutes with a size code of
      // their own.
      default: return -1;
    }
    std::memcpy(p + 1, &d, 8);
    return 0;
  }
  if (k.type == DB_FT_DATE) {
    // Only the day enters the key; the time of day belongs to the separate minutes part.
    PutDword(p + 1, RecTimeToDate(*static_cast<const STATTIME*>(value)));
    return 0;
  }
  return -1;
}

}  // namespace

int16_t RecSetValue(uint8_t* key, const IndexEntry& entry, const char* name, const void* value, int16_t sizeCode) {
  for (const IndexKey& k : entry.keys)
    if (std::strcmp(k.name, name) == 0) return PutKeyValue(key, k, value, sizeCode);
  return -1;
}

int16_t RecStoreValues(uint8_t* key, const IndexEntry& entry, const CStatItem* item) {
  for (const IndexKey& k : entry.keys) {
    // The offsets were taken from the bound item, so item must be of that same class.
    const int16_t rc = PutKeyValue(key, k, reinterpret_cast<const char*>(item) + k.memberOffset, k.sizeCode);
    if (rc != 0) return rc;
  }
  return 0;
}

int16_t RecStoreRaw(uint8_t* key, const IndexEntry& entry, const void* record) {
  const uint8_t* r = static_cast<const uint8_t*>(record);
  for (const IndexKey& k : entry.keys) {
    key[k.keyOffset] = 0;
    // A number takes eight bytes and a date four, the same form in the record and in the key, so
    // no conversion is needed.
    std::memcpy(key + k.keyOffset + 1, r + k.valueOffset, k.type == DB_FT_NUMBER ? 8 : 4);
  }
  return 0;
}

int16_t RecBuildKeyMap(const std::vector<FieldRef>& fieldMap, IndexEntry& entry) {
  RecFreeKeyMap(entry);
  uint16_t size = 0;
  for (const char* const* name = entry.keyNames; *name; ++name) {
    const FieldRef* ref = nullptr;
    for (const FieldRef& r : fieldMap)
      if (r.name && std::strcmp(r.name, *name) == 0) ref = &r;
    // Only numbers and dates can form a key. On failure the parts gathered so far are removed, so
    // no half-built map remains.
    if (!ref || (ref->type != DB_FT_NUMBER && ref->type != DB_FT_DATE)) {
      RecFreeKeyMap(entry);
      return -1;
    }
    IndexKey k;
    k.name = *name;
    k.type = ref->type;
    k.sizeCode = ref->sizeCode;
    k.memberOffset = ref->memberOffset;
    k.valueOffset = ref->valueOffset;
    k.keyOffset = size;
    // A part is its status byte plus the value: 9 bytes for a number, 5 for a date. For OPDATE and
    // OPTIME the offsets are 0 and 5 and the key is 14 bytes long.
    size = static_cast<uint16_t>(size + (ref->type == DB_FT_NUMBER ? 9 : 5));
    entry.keys.push_back(k);
  }
  entry.keySize = size;
  entry.nextKey.assign(size, 0);
  entry.searchKey.assign(size, 0);
  return 0;
}

void RecFreeKeyMap(IndexEntry& entry) {
  entry.keys.clear();
  entry.nextKey.clear();
  entry.searchKey.clear();
  // The compiled expression set is not released here; Close does that before it calls this.
  entry.keySize = 0;
}

void RecCompileIndexExprs(TableHandle* table, IndexEntry& entry) {
  ExprSet* set = nullptr;
  ThrowIfDbFailed(EXPRCREATES(&set));
  int16_t rc = 0;
  for (const char* const* name = entry.keyNames; *name && rc == 0; ++name) {
    uint8_t code[128];
    uint16_t length = sizeof code, parsed = 0;
    rc = EXPRPARSE(*name, &length, code, RecFieldLookup, nullptr, &parsed, reinterpret_cast<ExprContext>(table));
    if (rc == 0) {
      int16_t type = DB_FT_NUMBER;
      // The type comes from the key map, so RecBuildKeyMap has to run first; a name not in the map
      // is treated as a number.
      for (const IndexKey& k : entry.keys)
        if (std::strcmp(k.name, *name) == 0) type = k.type;
      rc = EXPRADDS(code, length, type, 0, 1, &set);
    }
  }
  if (rc != 0) {
    // The set belongs to no entry yet and must be released here. If that fails as well, its code
    // is the one thrown.
    const int16_t del = EXPRDELS(set);
    ThrowDBXException(del != 0 ? del : rc);
  }
  // Stored only when complete; from here the entry owns the set until the last Close releases it.
  entry.compiled = set;
}

uint16_t RecCreateIndexes(TableHandle* table, IndexEntry& entry) {
  uint16_t tag = 0;
  // Uses the compiled set, so RecCompileIndexExprs must have filled the entry before.
  ThrowIfDbFailed(DbIndex(table, 0, entry.compiled, 1, 0, &tag));
  return tag;
}

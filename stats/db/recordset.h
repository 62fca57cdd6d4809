// The recordset layer: the monitor's thin object layer over the database access layer,
// through which every statistics table is reached.
//
// CXDatabase is the one connection to the statistics database: it starts the layer, finds
// the dBASE IV table type (type id 7) and logs into the database directory. CXRecordset is
// one open table of it: the table's file DIR\NAME.DBF, its record buffer, the field map
// between the buffer and the program values of the record class, and the index tags with
// their compiled keys, which all recordsets of one table share.
//
// Record buffer (the layer's value record): a 32-bit record number, then for each field
// in file order a flag byte (bit 7 set = blank) and the value: a double for a number, a
// 32-bit day number for a date, the NUL-terminated text (width + 1 bytes) for a text.
//
// Conventions of the statistics tables:
// - A point in time is a date field followed by a number field of minutes since local
//   midnight (hour x 60 + minute). No time (0) is written as both fields blank; a blank
//   date, or a date outside the years 1970 to 2038, reads as no time.
// - Numbers have 0 decimals. 32-bit values are written unsigned, so that a value with the
//   top bit set does not overflow a 10-digit field. A value wider than its field is never
//   handed to the layer (which would write asterisks that read back blank): it is cut to
//   the largest value the field holds. The one exception are the all-ones "mixed" or
//   "no value" markers of fields bound with kRecMarker (RTRLIST, RTRSUBLIST, STATUS),
//   which are stored blank and read back as the marker.
// - Texts are cut to width - 1 characters; an empty text is stored blank.
//
// Index tags. Each table names its tags as lists of key field names (numeric or date
// fields). The first recordset of a table to open compiles the keys once (the expression
// library's sets) and makes sure the tags exist; later recordsets of the table reuse them,
// and the last to close releases them. The open count and the index list are kept per
// database and table (CXDatabase::SharedFor), so that several databases can be open in one
// process.
//
// Every failure code of the layer is thrown as DBXException (ThrowDBXException), -1000 as
// the memory exception, at the point where the layer returns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afx.h"
#include "dblayer.h"
#include "stats/db/dbxexception.h"
#include "stats/items/statitem.h"

struct ExprSet;

// Size codes of the program value bound to a field.
enum : int16_t {
  kRecNone = -1,   // no value of its own (the minutes field after a date)
  kRecText = 0,    // a CString
  kRecByte = 1,    // BYTE
  kRecWord = 2,    // WORD
  kRecLong = 4,    // DWORD, or a STATTIME for a date field
  kRecDouble = 8,  // double
  kRecMarker = 16,  // added to kRecByte or kRecWord: the all-ones value is stored blank
  kRecByteMarker = kRecByte | kRecMarker,
  kRecWordMarker = kRecWord | kRecMarker,
};

// One field of the table that the record class binds to a program value.
struct FieldRef {
  const char* name = nullptr;  // inside the layer's FieldDesc
  int16_t type = 0;            // DB_FT_NUMBER, DB_FT_TEXT or DB_FT_DATE
  uint16_t valueOffset = 0;    // of the value in the record buffer; its flag byte lies before
  uint16_t width = 0;
  int16_t sizeCode = kRecNone;
  ptrdiff_t memberOffset = 0;  // of the value inside the record's item (key values use it)
  void* member = nullptr;      // the value in this record object
  uint16_t minutesOffset = 0;  // date fields: value offset of the minutes field after it
  double largest = 0;          // numbers: the largest value the field holds
};

// One index tag of a table and its key.
struct IndexKey {
  const char* name = nullptr;
  int16_t type = 0;            // DB_FT_NUMBER or DB_FT_DATE
  int16_t sizeCode = kRecNone;
  ptrdiff_t memberOffset = 0;  // in the item
  uint16_t valueOffset = 0;    // in the record buffer
  uint16_t keyOffset = 0;      // of the status byte in the key buffer
};
struct IndexEntry {
  const char* const* keyNames = nullptr;  // the table's static list, null-terminated
  std::vector<IndexKey> keys;
  uint16_t keySize = 0;
  std::vector<uint8_t> nextKey;    // the current record's key, for continuing a search
  std::vector<uint8_t> searchKey;  // the key searched for
  ExprSet* compiled = nullptr;     // one compiled expression per key field
};

// The constants of one table: its file name, fields, index tags and compaction default.
struct TableDef {
  const char* name;                 // "QUEUE": the file QUEUE.DBF
  const FieldDesc* fields;          // in file order
  uint16_t fieldCount;
  const char* const* const* tags;   // the key lists of the tags, null-terminated
  const char* const* searchKey;     // the key list of the record classes' searches
  DWORD compactThreshold;           // default of <NAME>CompactThreshold
};
// The key list OPDATE, OPTIME: one list object for every table that has the tag, so that
// the date-based deletion finds it by identity.
extern const char* const kOpDateKey[];
// A field descriptor for a table definition.
constexpr FieldDesc RecField(const char* name, int16_t type, uint16_t width) {
  FieldDesc f{};
  f.type = type;
  f.width = width;
  for (int i = 0; i < 32 && name[i]; ++i) f.name[i] = name[i];
  return f;
}

// What all recordsets of one table share.
struct TableShared {
  int16_t openCount = 0;
  std::vector<IndexEntry> indexes;
};

class CXDatabase {
 public:
  CXDatabase() = default;
  ~CXDatabase();
  CXDatabase(const CXDatabase&) = delete;
  CXDatabase& operator=(const CXDatabase&) = delete;

  // Starts the layer and logs into directory (a backslash is appended when it does not end
  // in one) with the type whose type id is typeId (7: dBASE IV). Answers 1 when logged in
  // (also when it already was); 0 without an exception when the layer has no such type.
  // Failures of the layer are thrown.
  BOOL Open(LPCSTR directory, uint32_t typeId);
  // Logs out and ends the layer. Never throws.
  void Close();
  // Commits every open table (DbExecEnd); a failure is thrown.
  void ExecEnd();

  const CString& GetDirectory() const { return m_directory; }
  int16_t GetTypeIndex() const { return m_typeIndex; }
  BOOL IsLoggedIn() const { return m_loggedIn; }
  // The shared state of the table named name (created on first use).
  TableShared& SharedFor(const char* name) { return m_tables[name]; }

  CString m_directory;      // ends in a backslash once open
  int16_t m_typeIndex = 0;  // -1 when the layer has no type with the id asked for
  int16_t m_loggedIn = 0;
  uint32_t m_login = 0;

 private:
  std::map<std::string, TableShared> m_tables;
};

class CXRecordset : public CObject {
  DECLARE_DYNAMIC(CXRecordset)
 public:
  explicit CXRecordset(CXDatabase* database);
  ~CXRecordset() override;
  CXRecordset(const CXRecordset&) = delete;
  CXRecordset& operator=(const CXRecordset&) = delete;

  // Opens the table (refusing one the layer opened read-only with -6), binds the fields,
  // and with readFirst reads the first record. Answers 1; the nonzero result of a failed
  // bind is answered instead, with the table closed again. Failures are thrown.
  virtual int16_t OpenRecordset(BOOL readFirst);
  // Closes the table (the last recordset of the table also releases the index list).
  // Does nothing when not open; never throws.
  virtual void Close();
  // Packs the table; -5000 (in use) is logged and counted as done. UncompactedCount
  // becomes 0. Other failures are thrown.
  virtual void Compact();
  virtual DWORD GetCompactThreshold();
  virtual BOOL HasRecordFilter() { return FALSE; }
  // Writes the key of a pending search into the search key buffer; -1 for no key.
  virtual int16_t SetSearchKey() { return -1; }
  // The table's constants; null for a record without a table.
  virtual const TableDef* GetTableDef() { return nullptr; }
  // Record buffer to program values (every field of the field map).
  virtual int16_t LoadFields(const void* buffer);
  virtual int16_t PrepareIndexes();
  // Builds the field map unless it exists (always with force).
  virtual int16_t BindFields(BOOL force) { (void)force; return 0; }
  // Program values to record buffer (every field of the field map).
  virtual void StoreFields(void* buffer);
  virtual int16_t GetFieldCount();
  // Filter on a record found by a search: 1 accepts it.
  virtual BOOL AcceptRecord(const void* buffer) { (void)buffer; return !HasRecordFilter(); }
  virtual void SetKeyValues(const CStatItem* values) { (void)values; }
  virtual int16_t BuildIndexes(BOOL force);
  virtual int16_t LoadIndexList();
  // The null-terminated list of the tags' key lists, and the search key list.
  virtual const char* const* const* GetIndexKeyLists();
  virtual const char* const* GetSearchKeyList();
  // The index entry whose key list is that very list object; null when there is none.
  virtual IndexEntry* FindIndex(const char* const* keyNames);
  virtual LPCSTR GetTableName();
  // The table's field descriptors (type, width, decimals, name) and their number.
  virtual const FieldDesc* GetFieldDefs(uint16_t* count);
  virtual int16_t GetOpenCount();
  virtual void IncrementOpenCount();
  virtual void DecrementOpenCount();
  virtual std::vector<IndexEntry>* GetSharedIndexList();

  // DIR\NAME.DBF.
  CString MakePath() const;
  // TRUE when the table's file exists and can be read.
  BOOL Exists();
  // Makes the buffer hold size bytes (it only grows); throws the memory exception.
  void AllocBuffer(uint32_t size);
  void FreeBuffer();
  void AddNew() { m_editMode = 2; }
  void CancelUpdate() { m_editMode = 0; }
  // Appends the program values as a new record; the buffer's head gets its number.
  BOOL Update();
  // 0 after a move to the next record; -1 at either end.
  int MoveNext();
  // Deletes the table's files when it exists, then creates it empty and leaves it open
  // under this recordset's handle.
  void CreateTable();
  void DeleteTable();
  BOOL NeedsCompaction();
  int32_t ReadCounter(LPCSTR suffix, int32_t def);
  void WriteCounter(int32_t value, LPCSTR suffix);
  void AddUncompacted(int32_t count);

  BOOL IsOpen() const { return m_open; }
  BOOL IsBOF() const { return m_beforeFirst; }
  BOOL IsEOF() const { return m_end; }
  // TRUE when positioned on a record.
  BOOL HasRecord() const { return !m_beforeFirst && !m_end; }
  uint32_t CurrentRecordNumber() const { return m_buffer ? DbValueRecno(m_buffer) : 0; }
  // The number of the table's last record that is not marked deleted; 0 when there is
  // none. The record buffer is left alone; failures are thrown.
  uint32_t LastRecordNumber();
  void* Buffer() { return m_buffer; }
  TableHandle* Handle() { return m_table; }

  CXDatabase* m_database;          // not owned
  int16_t m_beforeFirst = 1;       // before the first record, or no record
  int16_t m_end = 1;               // past the last record
  int16_t m_editMode = 0;          // 0 none, 2 adding a record
  uint32_t m_current = 0;          // number of the record last moved to
  int16_t m_open = 0;
  uint8_t* m_buffer = nullptr;     // from DbAlloc; holds one or more records
  uint32_t m_bufferSize = 0;
  TableHandle* m_table = nullptr;  // the layer's open table, null when closed
  std::vector<FieldRef> m_fieldMap;  // built by BindFields

 protected:
  // The field map: BeginBind starts it (with the item whose members are bound), then one
  // Bind per field. A field that the table does not have makes the bind fail (-1).
  void BeginBind(const CStatItem* item, size_t count);
  void Bind(const char* name, void* member, int16_t sizeCode);
  // A date field with its minutes field.
  void BindTime(const char* dateName, const char* timeName, STATTIME* member);
  int16_t EndBind();

  void OpenHandle();  // step 1 of Open: open the table, refuse a read-only one
  TableShared* Shared();
  const FieldRef* FindRef(const char* name) const;
  // The value of the bound number field name in a record buffer (0 when blank).
  uint32_t FieldValue(const void* buffer, const char* name) const;
  // The time of the bound date field name with its minutes in buffer (0 when blank).
  STATTIME FieldTime(const void* buffer, const char* name) const;

 private:
  const CStatItem* m_bindItem = nullptr;
  int16_t m_bindResult = 0;
  TableShared* m_shared = nullptr;
};

// Field functions.
// Fills ref for the field name (exact case) of table; -1 when the table has no such field.
int16_t RecFindField(TableHandle* table, const char* name, FieldRef* ref, const CStatItem* itemBase,
                     void* member, int16_t sizeCode);
// A day number to local midnight of that date; 0 for an invalid date or a year outside
// 1970 to 2038.
STATTIME RecDateToTime(uint32_t day);
// The day number of the local date of time.
uint32_t RecTimeToDate(STATTIME time);
// The minutes since local midnight of time (0 for no time).
WORD RecMinutesOf(STATTIME time);
// time 0 blanks both fields; otherwise the date and the minutes.
void RecPutTime(STATTIME time, uint16_t dateOffset, uint16_t timeOffset, void* buffer);
// The date field and its minutes joined into one local time; 0 when the date is blank or
// out of range.
STATTIME RecGetTime(const void* buffer, uint16_t dateOffset, uint16_t timeOffset);
// A number into the field at offset (its flag cleared).
void RecPutNumber(void* buffer, uint16_t offset, double value);
// Stores at most width - 1 characters; an empty text blanks the field.
void RecPutString(LPCSTR text, uint16_t offset, void* buffer, uint16_t width);
// The text; a blank field gives the empty text.
CString RecGetString(const void* buffer, uint16_t offset);
// Key buffers.
int16_t RecSetValue(uint8_t* key, const IndexEntry& entry, const char* name, const void* value,
                    int16_t sizeCode);
int16_t RecStoreValues(uint8_t* key, const IndexEntry& entry, const CStatItem* item);
int16_t RecStoreRaw(uint8_t* key, const IndexEntry& entry, const void* record);
int16_t RecBuildKeyMap(const std::vector<FieldRef>& fieldMap, IndexEntry& entry);
void RecFreeKeyMap(IndexEntry& entry);
void RecCompileIndexExprs(TableHandle* table, IndexEntry& entry);
// The tag number of the entry's key (the layer finds or creates the tag); thrown on failure.
uint16_t RecCreateIndexes(TableHandle* table, IndexEntry& entry);

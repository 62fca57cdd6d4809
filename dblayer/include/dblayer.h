// The public table interface of the database access layer.
//
// Every table of every type is reached through the Db<Entry> functions below, one per
// entry of the 93-slot driver entry table. Each finds the implementation of its entry (the
// built-in dBASE engine, a foreign table type or a driver library), calls it with the
// caller's arguments unchanged, and for most entries resets the lock time-out and handles a
// sharing conflict (see "Retry" below). Callers never call an implementation directly.
//
// The layer must be started with DbLayerInit before any other call and ended with
// DbLayerExit. One thread only.
//
// Result codes: every operation returns a signed 16-bit code. 0 is success, 1000 (DB_END)
// means end of table / no further record / not found, negative values are failures. The
// meaning of each code is given once, in the table below; DbResultText answers it as text.
//
// Retry: when an operation marked "retry" ends with a sharing conflict (-3, a region lock
// not granted within DbLockTimeout), the layer asks DbAskRetry; this system shows no
// question and answers Cancel, so the operation ends with -999. In/out arguments named by
// the operation (a count, a memo position, the OpenTableInfo) are put back to the caller's
// value before a repeated call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "win/types.h"

// ---------------------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------------------
constexpr int16_t DB_OK = 0;
constexpr int16_t DB_END = 1000;               // end of table, no further record, or not found
constexpr int16_t DB_SHARING = -3;             // a region lock was not granted within the lock time-out
constexpr int16_t DB_DOS = -5;                 // reading, writing or renaming a file, or entering its directory, failed
constexpr int16_t DB_READONLY = -6;            // the table, its index or its memo file is read-only (or access denied)
constexpr int16_t DB_RENAME = -7;              // renaming a file failed
constexpr int16_t DB_RESTRUCT_FIELD = -9;      // restructure: a field reference beyond the field list
constexpr int16_t DB_RESTRUCT_NAME = -11;      // restructure: the new files could not be given the old name
constexpr int16_t DB_NO_FIELD = -17;           // no field to work on
constexpr int16_t DB_HEADER_FLAG = -18;        // the .DBF header carries a flag that the engine does not support
constexpr int16_t DB_SEQ_MISSING = -19;        // sequence missing
constexpr int16_t DB_SEQ_IN_USE = -20;         // sequence in use
constexpr int16_t DB_DELETE_FILE = -25;        // deleting a table file failed
constexpr int16_t DB_TOO_MANY_FIELDS = -26;    // more than 255 fields
constexpr int16_t DB_KEY_TOO_LONG = -27;       // index build: key too long for the page size
constexpr int16_t DB_NO_INDEX_FILE = -28;      // the table has no companion index file (a table without index)
constexpr int16_t DB_INDEX_FILE_29 = -29;      // companion index file errors
constexpr int16_t DB_INDEX_FILE_30 = -30;
constexpr int16_t DB_INDEX_FILE_36 = -36;
constexpr int16_t DB_UNSERVED_TYPES = -37;     // the table holds fields of types the engine does not serve
constexpr int16_t DB_CANCELLED = -999;         // cancelled by the user (a lasting sharing conflict ends so)
constexpr int16_t DB_NO_MEMORY = -1000;        // not enough memory
constexpr int16_t DB_NOT_FOUND = -1001;        // file or path not found
constexpr int16_t DB_BAD_HEADER = -1002;       // the .DBF header is damaged
constexpr int16_t DB_TOO_BIG = -1003;          // too many fields or record too long
constexpr int16_t DB_CLOSE = -1004;            // closing a file failed
constexpr int16_t DB_READ = -1005;             // reading records from the table file failed
constexpr int16_t DB_SEEK = -1006;             // seek failed
constexpr int16_t DB_WRITE = -1007;            // write failed (fewer bytes written)
constexpr int16_t DB_APPEND_COUNT = -1008;     // append: the number of the new record cannot be had
constexpr int16_t DB_APPEND_WRITE = -1009;     // append: writing the new record failed
constexpr int16_t DB_CREATE = -1010;           // creating a file failed
constexpr int16_t DB_MEMO_EXISTS = -1011;      // the memo file exists already
constexpr int16_t DB_NO_CURRENT = -1012;       // no current table
constexpr int16_t DB_RECNO = -1013;            // record number out of range (or the record is deleted)
constexpr int16_t DB_INDEX_PAGE = -1015;       // reading or writing an index page failed
constexpr int16_t DB_NO_WORK_FILE = -1016;     // no free work file
constexpr int16_t DB_NO_TAG = -1021;           // no such index tag
constexpr int16_t DB_KEY_LIST = -1024;         // key list entry larger than the largest buffer
constexpr int16_t DB_POSITION_LOST = -1025;    // index position lost (page or key not found)
constexpr int16_t DB_FIELD_NO = -1027;         // field number out of range
constexpr int16_t DB_MEMO_READ = -1035;        // reading the memo file failed or came short
constexpr int16_t DB_MEMO_WRITE = -1036;       // writing the memo file failed
constexpr int16_t DB_NO_MEMO = -1037;          // no memo file
constexpr int16_t DB_BAD_TYPE = -1038;         // bad field type or key type
constexpr int16_t DB_BAD_ARG = -2008;          // bad argument, or a type id the built-in engine does not serve
constexpr int16_t DB_NO_ENTRY = -3001;         // the table type has no implementation of this entry
constexpr int16_t DB_DRIVER_UNUSABLE = -3002;  // the driver library cannot be used (no DBInfo, or it did not load)
constexpr int16_t DB_DRIVER_ASK = -3006;       // a driver's OpenTable asks for a local copy
constexpr int16_t DB_FOREIGN_READ = -4101;     // foreign table types: read error
constexpr int16_t DB_FOREIGN_WRITE = -4102;    // foreign table types: write error
constexpr int16_t DB_IN_USE = -5000;           // the file is in use by someone else (sharing violation)
constexpr int16_t DB_RESTRUCT_IN_USE = -5001;  // restructure: the table is in use
constexpr int16_t DB_NO_FILE_SLOT = -5002;     // no free slot in the open-file table
constexpr int16_t DB_SHEET_LAYOUT = -5005;     // spreadsheet file layout not recognised
constexpr int16_t DB_OLD_INDEX = -5006;        // converting an old index file failed
constexpr int16_t DB_OPEN = -5009;             // opening a file failed (other DOS error)
constexpr int16_t DB_INDEX_NEWER = -5010;      // the companion index file was written by a newer version
constexpr int16_t DB_NAME_EMPTY = -5011;       // bad field name: empty
constexpr int16_t DB_NAME_LONG = -5012;        // bad field name: longer than 32 characters
constexpr int16_t DB_NAME_QUOTES = -5013;      // bad field name: unbalanced quotes
constexpr int16_t DB_TOO_MANY_OPEN = -5015;    // too many open files

// The meaning of a result code as a short English text ("unknown result code" otherwise).
const char* DbResultText(int16_t code);

// ---------------------------------------------------------------------------------------
// Records that cross the interface
// ---------------------------------------------------------------------------------------

// Field types of FieldDesc.type (0..5 are shared with the expression library's value types).
constexpr int16_t DB_FT_NUMBER = 0;
constexpr int16_t DB_FT_TEXT = 1;
constexpr int16_t DB_FT_DATE = 2;
constexpr int16_t DB_FT_TIME = 3;
constexpr int16_t DB_FT_MEMO = 4;
constexpr int16_t DB_FT_LOGICAL = 5;
constexpr int16_t DB_FT_PICTURE = 6;
constexpr int16_t DB_FT_BINARY = 7;  // only in a create request: a number stored as an 8-byte double
constexpr int16_t DB_FT_RECID = 9;

// The layer's field descriptor. In memory a plain record; FieldDescEncode/Decode (in the
// engine) give its fixed 51-byte form, which the companion index file stores.
struct FieldDesc {
  int16_t type;            // DB_FT_*; -1 drops a field in a restructure request
  uint16_t width;          // text: characters; number: digits before the point; record id: bytes
  int16_t decimals;        // negative in a create request: 20 digits with 6 decimals
  char name[33];           // NUL-terminated, at most 32 characters
  int16_t fieldNo;         // position of the field from 0
  uint16_t valueOffset;    // offset of the field's flag byte in the value record
  uint16_t storageOffset;  // offset of the field in the stored record (first field at 1)
  int16_t binaryFlag;      // -1: number stored as an 8-byte binary double ('X'); else 0
  uint32_t privateWord;    // belongs to the foreign table types; copied, never interpreted
};

// The head of every open table, whatever its type.
struct TableHandle {
  int16_t entryIndex;        // -2 the built-in engine; else the DriverEntryTable number
  HINSTANCE owner;           // the instance given to DbLayerInit
  uint16_t fieldCount;       // entries of fields
  FieldDesc* fields;         // one per field, owned by the implementation
  uint16_t valueRecordSize;  // bytes of one record in value form
  uint16_t recordIdSize;     // bytes of a record identifier (4 for the built-in engine)
  char path[145];            // full path of the table, NUL-terminated
};

// In/out record of opening and creating a table.
constexpr uint32_t DB_OPEN_READONLY = 0x01;     // in: open read-only; out: opened read-only
constexpr uint32_t DB_OPEN_MEMO_MISSING = 0x02; // out: the memo file is missing
constexpr uint32_t DB_OPEN_OLD_INDEX = 0x08;    // in: take over an old index
constexpr uint32_t DB_OPEN_NO_INDEX = 0x10;     // in: do not create a companion index file
constexpr uint32_t DB_OPEN_QUIET = 0x20;        // in: ask no questions, make no local copy
constexpr uint32_t DB_OPEN_OEM = 0x40;          // in (create): store text in the OEM character set
// in: while the table is open without sharing, nothing but this layer writes its files,
// not even a program that ignores share modes; the engine then keeps their bytes in
// memory and reads them again only through what it wrote (without it, every read asks
// the file, so that changes made behind the engine's back are seen)
constexpr uint32_t DB_OPEN_HELD = 0x80;
struct OpenTableInfo {
  uint32_t flags;   // DB_OPEN_*
  uint32_t typeId;  // in (built-in): low word the dBASE level; out: the type id as opened
  uint8_t rest[6];  // passed through unchanged
};

// Time in hundredths of a second for which a region lock is retried (starts at 500).
extern int32_t DbLockTimeout;
// Bytes on the temporary drive that local copies may still take (all bits set at start).
extern uint32_t DbCopyBudget;

// Bytes that the field's value takes in a value record (flag byte not counted):
// number 8, text width + 1, date/time/memo/picture 4, logical 2, record id the width.
uint16_t DbFieldStorageSize(const FieldDesc* field);
// The handle's path field.
char* DbTablePath(TableHandle* handle);

// The value record: a 32-bit record number, then for each field at its valueOffset a flag
// byte (0x80 = null) and the value (number: double; text: NUL-terminated characters;
// date: day number, day 1 = 1 January of year 1; time: hundredths since midnight;
// memo/picture: 32-bit block number; logical: 16-bit 0 or 1; record id: raw bytes).
// These helpers read and write it in host byte order.
inline uint32_t DbValueRecno(const void* rec) {
  uint32_t n;
  std::memcpy(&n, rec, 4);
  return n;
}
inline void DbSetValueRecno(void* rec, uint32_t n) { std::memcpy(rec, &n, 4); }
inline bool DbValueIsNull(const void* rec, const FieldDesc& f) {
  return (static_cast<const uint8_t*>(rec)[f.valueOffset] & 0x80) != 0;
}
inline void DbSetValueNull(void* rec, const FieldDesc& f) {
  static_cast<uint8_t*>(rec)[f.valueOffset] = 0x80;
}
inline uint8_t* DbValuePtr(void* rec, const FieldDesc& f) {
  return static_cast<uint8_t*>(rec) + f.valueOffset + 1;
}
inline const uint8_t* DbValuePtr(const void* rec, const FieldDesc& f) {
  return static_cast<const uint8_t*>(rec) + f.valueOffset + 1;
}
inline double DbValueNumber(const void* rec, const FieldDesc& f) {
  double d;
  std::memcpy(&d, DbValuePtr(rec, f), 8);
  return d;
}
inline void DbSetValueNumber(void* rec, const FieldDesc& f, double d) {
  static_cast<uint8_t*>(rec)[f.valueOffset] = 0;
  std::memcpy(DbValuePtr(rec, f), &d, 8);
}
inline uint32_t DbValueDword(const void* rec, const FieldDesc& f) {
  uint32_t v;
  std::memcpy(&v, DbValuePtr(rec, f), 4);
  return v;
}
inline void DbSetValueDword(void* rec, const FieldDesc& f, uint32_t v) {
  static_cast<uint8_t*>(rec)[f.valueOffset] = 0;
  std::memcpy(DbValuePtr(rec, f), &v, 4);
}
inline int16_t DbValueLogical(const void* rec, const FieldDesc& f) {
  int16_t v;
  std::memcpy(&v, DbValuePtr(rec, f), 2);
  return v;
}
inline void DbSetValueLogical(void* rec, const FieldDesc& f, int16_t v) {
  static_cast<uint8_t*>(rec)[f.valueOffset] = 0;
  std::memcpy(DbValuePtr(rec, f), &v, 2);
}
inline const char* DbValueText(const void* rec, const FieldDesc& f) {
  return reinterpret_cast<const char*>(DbValuePtr(rec, f));
}
// Copies at most width characters and a NUL.
inline void DbSetValueText(void* rec, const FieldDesc& f, const char* text) {
  static_cast<uint8_t*>(rec)[f.valueOffset] = 0;
  char* dst = reinterpret_cast<char*>(DbValuePtr(rec, f));
  size_t n = std::strlen(text);
  if (n > f.width) n = f.width;
  std::memcpy(dst, text, n);
  dst[n] = 0;
}

// ---------------------------------------------------------------------------------------
// Memory of the layer and the retry question (also used by the statistics tables and the
// foreign table types)
// ---------------------------------------------------------------------------------------

// n zero bytes, or null. Free with DbFree.
void* DbAlloc(uint32_t n);
int16_t DbFree(void* p);
// Resizes *p to n bytes (the block may move; bytes beyond the old size are not cleared).
// n 0 frees it and nulls *p. -1000 leaves the old block and *p as they were.
int16_t DbRealloc(void** p, uint32_t n);
// n bytes, not cleared, or null. Free with DbLocalFree.
void* DbLocalAlloc(uint16_t n);
int16_t DbLocalFree(void* p);
// 1 when the user chose Retry after a sharing conflict on the table at path, else 0 (this
// system asks nothing and answers 0).
int16_t DbAskRetry(const char* path);

// ---------------------------------------------------------------------------------------
// Layer start-up and shut-down
// ---------------------------------------------------------------------------------------
struct CategoryRecord;

// Makes the layer ask for the password of a protected table with its password dialog. The
// program calls it at start; without it (tools, tests) a table that needs a password does
// not open unless the layer's own prompt hook is set.
void DbUsePasswordDialog();
// The same with a prompt on the controlling terminal that does not echo (for tools).
void DbUseTerminalPasswordPrompt();
// Makes the layer ask for a server login (user name and password) that a stored query
// leaves out with its login dialog; without it (tools, tests) such a login fails unless
// DbUseTerminalLoginPrompt asks on the controlling terminal.
void DbUseLoginDialog();
void DbUseTerminalLoginPrompt();
// The program's frame window: the host's main window of the layer, which owns the help
// window and the layer's dialogs while it is active; nullptr takes it back.
void DbSetFrameWindow(HWND frame);
// The window that owns the layer's dialogs: the active window (null when none is), or, when
// the host's main or second window is active, the host's owner window if it has one.
HWND DbOwnerWindow();

// Starts the layer for the program instance: builds the table-type registry (built-in
// types, driver libraries of the program directory, foreign types) and the international
// settings. Returns 0, or -5 (program directory), -1 (international settings), or the
// failure of a step (everything built so far is undone). REQUIRES: one thread.
int16_t DbLayerInit(HINSTANCE instance, CategoryRecord** registry, uint16_t* typeCount);
// Ends the layer: ends the drivers, frees the registry and the open-file table. Returns 0.
int16_t DbLayerExit();

// ---------------------------------------------------------------------------------------
// The Db<Entry> functions. "type" is an index into the registry; "handle" an open table.
// Table-level functions dispatch on handle->entryIndex, type-level ones on the type.
// ---------------------------------------------------------------------------------------

// 1 when the type implements the driver slot, else 0.
int16_t DbHasEntry(uint16_t type, uint16_t slot);

int16_t DbExecEnd();  // commits every open built-in table; then the drivers' ExecEnd
// Opens a table of the type; *handle receives the new table (owned by the layer until
// DbCloseTable or DbDeleteTable). info must point to a record. Retry, restores info.
int16_t DbOpenTable(uint16_t type, uint32_t typeId, const char* path, TableHandle** handle,
                    OpenTableInfo* info);
// Creates and opens a table with count fields (a null path makes a temporary table,
// deleted at close). Driver results -5536..-5516 also count as created. Retry.
int16_t DbCreateTable(uint16_t type, uint32_t typeId, const char* path, uint16_t count,
                      FieldDesc* fields, TableHandle** handle, OpenTableInfo* info);
int16_t DbCloseTable(TableHandle* handle);   // drops one use; the last closes the files
int16_t DbDeleteTable(TableHandle* handle);  // closes and deletes; -5000 while shared by handles
int16_t DbRenameTable(TableHandle* handle, const char* newPath);
int16_t DbMakeSelect(uint16_t type, uint32_t typeId, const char* path, uint16_t* bufferSize,
                     uint16_t* sizeNeeded, char* buffer, TableHandle* open, uint32_t* rowEstimate);
int16_t DbAlterTable(TableHandle** handle, uint16_t count, FieldDesc* fields);
// Reads *count records by number (with lock: only the first, which stays locked). Retry.
int16_t DbReadRecord(TableHandle* handle, uint16_t* count, const uint32_t* recnos, void* values,
                     int16_t lock);
// Reads up to *count records from the first (index 0 = record order); *count becomes the
// number returned; the end of the table is success with fewer. Retry, restores *count.
int16_t DbReadFirst(TableHandle* handle, uint16_t index, uint16_t* count, void* values);
int16_t DbReadLast(TableHandle* handle, uint16_t index, uint16_t* count, void* values);
// The records after (before) the one given by its key and record number.
int16_t DbReadNext(TableHandle* handle, uint16_t index, const void* key, uint32_t recno,
                   uint16_t* count, void* values);
int16_t DbReadPrev(TableHandle* handle, uint16_t index, const void* key, uint32_t recno,
                   uint16_t* count, void* values);
int16_t DbSearch(TableHandle* handle, uint16_t index, const void* key, int16_t kind,
                 uint16_t* count, void* values);
int16_t DbSearchNext(TableHandle* handle, uint16_t index, const void* key, const void* lastKey,
                     uint32_t recno, int16_t kind, uint16_t* count, void* values);
int16_t DbDeleteRecord(TableHandle* handle, uint16_t count, const uint32_t* recnos);
int16_t DbModifyRecord(TableHandle* handle, void* values);
// Appends a record; the new record number is written into the value record's head.
int16_t DbInsertRecord(TableHandle* handle, void* values);
int16_t DbIndex(TableHandle* handle, uint32_t keySpec, const void* key, uint16_t a, uint16_t b,
                uint16_t* tagNo);
// Memo and picture values. memoRef is the field's value in a value record (flag byte,
// 32-bit block). ReadMemo: *position in the buffer's size, out the value's size (also
// when it does not fit: then *length is 0 and nothing is delivered); *length out the bytes
// delivered, a text with its zero byte. WriteMemo: length counts a text's zero byte (a
// picture: its data bytes); 0 removes the value; memoRef receives the new reference.
int16_t DbReadMemo(TableHandle* handle, uint32_t recno, uint16_t field, void* memoRef,
                   uint32_t* position, void* buffer, uint32_t* length, uint16_t a, uint16_t b);
int16_t DbWriteMemo(TableHandle* handle, uint32_t recno, uint16_t field, void* memoRef,
                    uint32_t length, const void* buffer);
// Logs in to the type. For the built-in types: an option text with '3' sets lock scheme 0,
// with '4' scheme 1, else -1 (no locking); a non-null stampCheck asks for the stamp
// check, a non-null forceShared puts every table opened afterwards in shared mode.
int16_t DbLogin(uint16_t type, const char* options, const void* stampCheck,
                const void* forceShared, uint32_t extra, uint32_t* login);
int16_t DbLogout(uint16_t type, uint32_t login);
int16_t DbGetTables(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                    intptr_t f);
int16_t DbUnlockRecord(TableHandle* handle);
int16_t DbChkFldName(uint16_t type, uint16_t a, uint16_t b, uint16_t convert, char* name,
                     int16_t mode, uint16_t c, uint16_t d);
// Records not marked deleted. Retry.
int16_t DbRecordCount(TableHandle* handle, uint32_t* count, uint16_t flags);
int16_t DbGetIndexes(TableHandle* handle, uint8_t* kinds);
int16_t DbWriteSequence(TableHandle* handle, uint32_t* out, uint16_t field, uint32_t a,
                        uint32_t b, uint32_t c, uint32_t d, uint16_t e);
int16_t DbReadSequence(TableHandle* handle, uint16_t field, uint16_t a, uint32_t* b, uint32_t* c,
                       uint32_t* d, uint32_t* e, uint32_t* f, uint32_t* g);
int16_t DbGetSequence(TableHandle* handle, uint16_t field, uint16_t a, uint32_t* value);
int16_t DbDeleteSequence(TableHandle* handle, uint16_t field, uint16_t a);
int16_t DbFieldSequence(TableHandle* handle, uint16_t field, uint32_t* out);
// Packs the table: removes the records marked deleted (the others are numbered anew) and
// empties the companion's indexes. DB_READONLY; DB_IN_USE when a shared table is open
// elsewhere. A failure leaves the table's files as they were.
int16_t DbCompactTable(TableHandle* handle);
int16_t DbSearchIdx(TableHandle* handle, uint16_t index, const void* key, int16_t kind,
                    uint16_t* count, void* pairs);
int16_t DbSearchNextIdx(TableHandle* handle, uint16_t index, const void* key, const void* lastKey,
                        uint32_t* recno, int16_t kind, uint16_t* count, void* pairs);
int16_t DbIsLocal(TableHandle* handle);
int16_t DbCreateKeyTable(uint16_t type, const char* path, uint16_t a, uint16_t b,
                         TableHandle** handle, uint16_t c, uint16_t* outRecord, uint16_t d,
                         uint16_t e);
int16_t DbDeleteIndex(TableHandle* handle, uint16_t tagNo);
int16_t DbGetCategories(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                        intptr_t e, intptr_t f);
int16_t DbGetCurrentCat(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                        intptr_t e, intptr_t f);
// Opens the database name on a connection of a server type (the type's driver decides
// what that means); -3001 for the built-in types and a driver without the entry.
int16_t DbOpenCategory(uint16_t type, uint32_t connection, void* name);
int16_t DbIsKeyField(TableHandle* handle, uint16_t a, uint16_t b);
int16_t DbIsSameTable(TableHandle* handle, TableHandle* other);
int16_t DbCmpFldNm(uint16_t type, uint16_t a, uint16_t b, const char* name1, const char* name2);
// Puts a field name that holds blanks or operator characters into double quotes, doubling
// embedded quotes. size is the buffer's size; a name that does not fit is left alone and
// DB_BAD_ARG returned.
int16_t DbFldNmConvert(uint16_t type, uint16_t a, uint16_t b, char* name, size_t size);
// The distinct keys of tag tagNo in order, at most *count of them (*count becomes the
// number returned). With key given for a tag whose key has several parts, the keys whose
// leading parts equal key's are listed, and out gets their last part (flag byte and value)
// each; otherwise out gets whole keys (the tag's key length each). ListNext goes on after
// last (a last part, or a whole key, as List returned it).
int16_t DbList(TableHandle* handle, uint16_t tagNo, const void* key, uint16_t* count, void* out);
int16_t DbListNext(TableHandle* handle, uint16_t tagNo, const void* key, const void* last,
                   uint16_t* count, void* out);
int16_t DbSetTableOptions(TableHandle* handle, uint16_t option, uint16_t a, uint16_t b);
int16_t DbGetTableOptions(TableHandle* handle, uint16_t option, uint16_t* value);
// The external .MDX list of a table: nul-terminated names back to back, a NUL behind the
// last. *needed = bytes of the list + 1; when *size is below that, *size becomes 0 and
// nothing is copied. A table without companion index answers both sizes 0.
int16_t DbGetExtIdx(TableHandle* handle, uint16_t* size, uint16_t* needed, char* buffer);
// Replaces the list (names ended by an empty name). Names that cannot be opened, and names
// that lead out of the table's directory, are left out of the stored list.
int16_t DbSetExtIdx(TableHandle* handle, const char* list);
int16_t DbSetPassword(TableHandle* handle, uint16_t kind, const char* password, uint16_t a,
                      uint16_t b);
int16_t DbGetPassword(TableHandle* handle, uint16_t kind, uint8_t* buffer);
// Runs a statement on a connection of a server type; *handle receives the select, whose
// head describes a row (fields, value-record size, record-id size). Retry ("Query").
int16_t DbOpenSelect(uint16_t type, uint32_t connection, const char* text, TableHandle** handle,
                     void* record14, void* source);
int16_t DbCloseSelect(TableHandle* handle);
// The next row of a select into values: its record id (the record-id size in bytes), then
// each field's flag byte and value at the field's valueOffset (memo and picture values as
// a 32-bit reference that the driver's ReadMemo delivers). *end is set when no row is
// left.
int16_t DbReadSelect(TableHandle* handle, void* values, uint16_t* end);
// Writes a packed copy of the table (without deleted records, with a companion without
// indexes) to path. DB_BAD_ARG for a snapshot table or no path.
int16_t DbCopyTable(TableHandle* handle, const char* path);
int16_t DbBeginInsert(TableHandle* handle);
int16_t DbEndInsert(TableHandle* handle);
int16_t DbCreateQuery(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                      intptr_t e, intptr_t f, intptr_t g, intptr_t h, intptr_t i);
int16_t DbReadCache(TableHandle* handle, uint16_t size);
int16_t DbCloseCache(TableHandle* handle);
int16_t DbSearchCount(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
int16_t DbExtCreate(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                    intptr_t e, intptr_t f, intptr_t g, intptr_t h);
int16_t DbExtAddExpr(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
int16_t DbExtAddJoin(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                     intptr_t e, intptr_t f, intptr_t g, intptr_t h, intptr_t i, intptr_t j);
int16_t DbExtJoinTrue(TableHandle* handle, TableHandle* other);
int16_t DbExtCombine(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c);
int16_t DbFlush(TableHandle* handle, uint16_t a);
int16_t DbHold(TableHandle* handle, uint16_t a);
int16_t DbRelativeRead(TableHandle* handle, uint16_t index, const void* key, const uint32_t* recno,
                       int32_t* offset, uint16_t* count, void* values);
int16_t DbGetSecondaryIndexes(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
int16_t DbGetSecondaryIndexInfo(TableHandle* handle, intptr_t a, intptr_t b, intptr_t c,
                                intptr_t d, intptr_t e, intptr_t f);
int16_t DbGetServers(uint16_t type, uint16_t a, uint16_t b, uint32_t c);
int16_t DbGetSpecialCategories(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                               intptr_t e, intptr_t f);
int16_t DbGetCategoryInfo(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                          intptr_t e, intptr_t f, intptr_t g, intptr_t h, intptr_t i, intptr_t j,
                          intptr_t k);
int16_t DbConfigure(uint16_t type, uint16_t a, uint16_t b, uint32_t c);
int16_t DbOpenSpecialCategory(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                              intptr_t e, intptr_t f, intptr_t g, intptr_t h);
int16_t DbCategoryShortToLong(uint16_t type, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                              intptr_t e, intptr_t f, intptr_t g);
int16_t DbRecIdSz(TableHandle* handle, uint16_t* size);
int16_t DbRecordSize(TableHandle* handle, uint16_t* size);
// The field count (less a trailing record-id field of a snapshot) and the field array.
int16_t DbFieldList(TableHandle* handle, uint16_t* count, FieldDesc** fields);
int16_t DbGetCaseSensitivity(TableHandle* handle, uint16_t* value);
int16_t DbIsFieldTypeModifiable(uint16_t type, uint16_t a, uint16_t b, uint16_t c);
int16_t DbGetTableProperty(TableHandle* handle, uint16_t flag, uint16_t property, void** out);
int16_t DbRefreshPKState(uint16_t type);

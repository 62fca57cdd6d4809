// Entries of the built-in dBASE III+, dBASE IV and FoxPro engine. The public dispatchers
// call them directly for the built-in types, and DriverServices hands them to driver
// libraries; their argument lists are those of the public functions of the same entry
// (table-level entries take the handle first; type-level ones the type id first and the
// owner instance last where the dispatcher adds it).
#pragma once

#include <cstdint>

#include "dblayer.h"

// An incomplete type is enough here because DbfDBLogin takes it by pointer; code that reads its
// members needs the full definition.
struct CategoryRecord;

int16_t DbfInitDB(FARPROC services);
int16_t DbfExitDB(HINSTANCE owner);
int16_t DbfExecEnd();
// At file level info->flags works both ways: DbfOpenFile takes the request from it, clears it,
// then reports back. A read-write open refused for access is retried for reading, and
// DB_OPEN_READONLY in the returned flags is how the caller learns of it. DB_OPEN_MEMO_MISSING is
// likewise a flag on an open that goes on, not an error code.
int16_t DbfOpenTable(uint32_t typeId, const char* path, TableHandle** out, OpenTableInfo* info,
                     HINSTANCE owner);
// Names are stored in at most 10 characters and made unique by DbfCreateFile: CUSTOMERNAME and
// CUSTOMERNAMES both shorten to CUSTOMERNA, so the second is stored as CUSTOMERN2. A number of
// width 8 with 2 decimals takes 8 + 2 + 1 = 11 bytes of the record.
int16_t DbfCreateTable(uint32_t typeId, const char* path, uint16_t count, FieldDesc* fields,
                       TableHandle** out, OpenTableInfo* info, HINSTANCE owner);
int16_t DbfCloseTable(TableHandle* t);
int16_t DbfDeleteTable(TableHandle* t);
// The memo file's path is derived from the table's path at open, so a .dbf moved without it opens
// with the memo reported missing.
int16_t DbfRenameTable(TableHandle* t, const char* newPath);
// Takes the address of the handle, so the caller's handle can change; use the value found there
// afterwards, not an earlier copy.
int16_t DbfAlterTable(TableHandle** t, uint16_t count, FieldDesc* fields);
// ReadDescriptors places the first value at offset 4 of a value record and gives each served field
// one byte more than its storage size. These offsets differ from the positions in the file record,
// where the fields start at 1.
int16_t DbfReadRecord(TableHandle* t, uint16_t* count, const uint32_t* recnos, void* values,
                      int16_t lock);
int16_t DbfReadFirst(TableHandle* t, uint16_t index, uint16_t* count, void* values);
int16_t DbfReadLast(TableHandle* t, uint16_t index, uint16_t* count, void* values);
// The position comes from the caller as key and recno together, since a key alone cannot tell
// duplicates apart.
int16_t DbfReadNext(TableHandle* t, uint16_t index, const void* key, uint32_t recno,
                    uint16_t* count, void* values);
int16_t DbfReadPrev(TableHandle* t, uint16_t index, const void* key, uint32_t recno,
                    uint16_t* count, void* values);
int16_t DbfSearch(TableHandle* t, uint16_t index, const void* key, int16_t kind, uint16_t* count,
                  void* values);
int16_t DbfSearchNext(TableHandle* t, uint16_t index, const void* key, const void* lastKey,
                      uint32_t recno, int16_t kind, uint16_t* count, void* values);
int16_t DbfDeleteRecord(TableHandle* t, uint16_t count, const uint32_t* recnos);
int16_t DbfModifyRecord(TableHandle* t, void* values);
int16_t DbfInsertRecord(TableHandle* t, void* values);
int16_t DbfIndex(TableHandle* t, uint32_t keySpec, const void* key, uint16_t a, uint16_t b,
                 uint16_t* tagNo);
// A memo or picture field takes 10 bytes in the record, while its content lives in the separate
// memo file, whose format is told by the header's version byte.
int16_t DbfReadMemo(TableHandle* t, uint32_t recno, uint16_t field, void* memoRef,
                    uint32_t* position, void* buffer, uint32_t* length, uint16_t a, uint16_t b);
int16_t DbfWriteMemo(TableHandle* t, uint32_t recno, uint16_t field, void* memoRef,
                     uint32_t length, const void* buffer);
// DbfOpenFile copies the lock scheme and stamp check from the engine state into each table it
// opens, so later changes to that state leave those copies as they were.
int16_t DbfDBLogin(uint32_t typeId, const char* options, const void* stampCheck,
                   const void* forceShared, uint32_t extra, uint32_t* login,
                   CategoryRecord* record, HINSTANCE owner);
int16_t DbfUnlockRecord(TableHandle* t);
int16_t DbfChkFldName(uint32_t typeId, uint16_t a, uint16_t b, uint16_t convert, char* name,
                      int16_t mode, uint16_t c, uint16_t d);
int16_t DbfRecordCount(TableHandle* t, uint32_t* count, uint16_t flags);
int16_t DbfGetIndexes(TableHandle* t, uint8_t* kinds);
int16_t DbfWriteSequence(TableHandle* t, uint32_t* out, uint16_t field, uint32_t a, uint32_t b,
                         uint32_t c, uint32_t d, uint16_t e);
int16_t DbfReadSequence(TableHandle* t, uint16_t field, uint16_t a, uint32_t* b, uint32_t* c,
                        uint32_t* d, uint32_t* e, uint32_t* f, uint32_t* g);
int16_t DbfGetSequence(TableHandle* t, uint16_t field, uint16_t a, uint32_t* value);
int16_t DbfDeleteSequence(TableHandle* t, uint16_t field, uint16_t a);
int16_t DbfFieldSequence(TableHandle* t, uint16_t field, uint32_t* out);
// Dropping deleted records renumbers those behind them: with record 2 of 5 deleted, record 3
// becomes 2. Record numbers saved before the call no longer fit.
int16_t DbfCompactTable(TableHandle* t);
int16_t DbfSearchIdx(TableHandle* t, uint16_t index, const void* key, int16_t kind,
                     uint16_t* count, void* pairs);
// Unlike in DbfSearchNext, recno is passed by address here, so it must point to a variable.
int16_t DbfSearchNextIdx(TableHandle* t, uint16_t index, const void* key, const void* lastKey,
                         uint32_t* recno, int16_t kind, uint16_t* count, void* pairs);
int16_t DbfIsLocal(TableHandle* t);
int16_t DbfDeleteIndex(TableHandle* t, uint16_t tagNo);
int16_t DbfIsSameTable(TableHandle* t, TableHandle* other);
int16_t DbfCmpFldNm(uint32_t typeId, uint16_t a, uint16_t b, const char* name1, const char* name2);
int16_t DbfList(TableHandle* t, uint16_t tagNo, const void* key, uint16_t* count, void* out);
int16_t DbfListNext(TableHandle* t, uint16_t tagNo, const void* key, const void* last, uint16_t* count,
                    void* out);
int16_t DbfSetTableOptions(TableHandle* t, uint16_t option, uint16_t a, uint16_t b);
int16_t DbfGetTableOptions(TableHandle* t, uint16_t option, uint16_t* value);
int16_t DbfGetExtIdx(TableHandle* t, uint16_t* size, uint16_t* needed, char* buffer);
int16_t DbfSetExtIdx(TableHandle* t, const char* list);
// Protection changes the header length: three fields need 32 * 3 + 33 = 129 bytes plain and 210
// with the 81-byte password block, which shifts every record.
int16_t DbfSetPassword(TableHandle* t, uint16_t kind, const char* password, uint16_t a, uint16_t b);
int16_t DbfGetPassword(TableHandle* t, uint16_t kind, uint8_t* buffer);
int16_t DbfCopyTable(TableHandle* t, const char* path);
int16_t DbfBeginInsert(TableHandle* t);
int16_t DbfEndInsert(TableHandle* t);
int16_t DbfReadCache(TableHandle* t, uint16_t size);
int16_t DbfCloseCache(TableHandle* t);
int16_t DbfRelativeRead(TableHandle* t, uint16_t index, const void* key, const uint32_t* recno,
                        int32_t* offset, uint16_t* count, void* values);
int16_t DbfGetTableProperty(TableHandle* t, uint16_t flag, uint16_t property, void** out);
// Reads in the order of tag index (from 1), behind DbfReadFirst ... DbfReadPrev.
int16_t DbfTagReadFirst(TableHandle* t, uint16_t index, uint16_t* count, void* values);
int16_t DbfTagReadLast(TableHandle* t, uint16_t index, uint16_t* count, void* values);
int16_t DbfTagReadNext(TableHandle* t, uint16_t index, const void* key, uint32_t recno,
                       uint16_t* count, void* values);
int16_t DbfTagReadPrev(TableHandle* t, uint16_t index, const void* key, uint32_t recno,
                       uint16_t* count, void* values);
int16_t DbfTagRelativeRead(TableHandle* t, uint16_t index, const void* key, const uint32_t* recno,
                           int32_t* offset, uint16_t* count, void* values);

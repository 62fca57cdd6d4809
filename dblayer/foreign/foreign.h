// What the layer calls of the foreign table types: the initialisers of their registry
// records, the entries stored in their entry tables and the stored-query routines. The
// text types are in textfile.h, delimtext.cpp and fixedtext.cpp, the worksheet type in
// worksheet.h, the Excel type in excel.h, the stored queries in query.h.
#pragma once

#include <cstdint>

#include "dblayer.h"

struct CategoryRecord;

int16_t InitDelimTextType(CategoryRecord* record);
int16_t InitFixedTextType(CategoryRecord* record);
int16_t InitExcelType(CategoryRecord* record);
int16_t InitWorksheetType(CategoryRecord* record);
int16_t InitQueryType(CategoryRecord* record);

// Opens a stored query (.QRY): logs in to its server, runs its statement and returns the
// snapshot of the result, a read-only temporary table (info out: read-only, type id 10).
// 0, a code of the stored-query type (query.h), or the failure of a step; the file is
// closed in every case.
int16_t QryOpenFile(const char* path, TableHandle** out, OpenTableInfo* info);
// Runs text through the driver of type (registry index) on the connection and copies the
// rows into a snapshot (*out). source: the server table of a local copy, which the
// snapshot then keeps (with the select while rows remain), or null. sizeLimit: at most
// sizeLimit x 1000 bytes of rows (0: all rows). textWidth >= 0: text fields are narrowed
// to their longest value + 10, at least max(textWidth, 10). option, setting and flag (the
// fill period is 10 with flag set, else 0) are kept with a local copy. 0, or the first
// failure with nothing left open.
int16_t QryRunSelect(uint16_t type, uint32_t connection, TableHandle** out, const char* text,
                     OpenTableInfo* info, TableHandle* source, uint16_t sizeLimit, uint16_t option,
                     int16_t textWidth, uint32_t setting, uint16_t flag);
// Ends a local copy's snapshot: its select is closed, its source table left open.
int16_t QryCloseResult(TableHandle* snapshot);
// Copies a .QRY file to newName (extension .QRY): 0, the open's failure, or -1010.
int16_t QryCopyFile(const char* path, const char* newName);

// Entry signatures follow the public functions of the same slot.
using ForeignOpen = int16_t (*)(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE);
using ForeignCreate = int16_t (*)(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                                  OpenTableInfo*, HINSTANCE);

int16_t TxtDelimOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE);
int16_t TxtDelimCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                            OpenTableInfo*, HINSTANCE);
int16_t TxtFixedOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE);
int16_t TxtFixedCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                            OpenTableInfo*, HINSTANCE);
int16_t XlsOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE);
int16_t XlsCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                       OpenTableInfo*, HINSTANCE);
int16_t WksOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE);
int16_t WksCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                       OpenTableInfo*, HINSTANCE);
int16_t TxtCloseTable(TableHandle*);
int16_t TxtDeleteTable(TableHandle*);
int16_t XlsCloseTable(TableHandle*);
int16_t XlsDeleteTable(TableHandle*);
int16_t WksCloseTable(TableHandle*);
int16_t WksDeleteTable(TableHandle*);
int16_t FileTypeAlterTable(TableHandle**, uint16_t, FieldDesc*);
int16_t TxtFixedAlterTable(TableHandle**, uint16_t, FieldDesc*);
int16_t TxtDelimReadFirst(TableHandle*, uint16_t, uint16_t*, void*);
int16_t TxtFixedReadFirst(TableHandle*, uint16_t, uint16_t*, void*);
int16_t XlsReadFirst(TableHandle*, uint16_t, uint16_t*, void*);
int16_t WksReadFirst(TableHandle*, uint16_t, uint16_t*, void*);
int16_t TxtDelimReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*);
int16_t TxtFixedReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*);
int16_t XlsReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*);
int16_t WksReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*);
int16_t TxtDelimInsertRecord(TableHandle*, void*);
int16_t TxtFixedInsertRecord(TableHandle*, void*);
int16_t XlsInsertRecord(TableHandle*, void*);
int16_t WksInsertRecord(TableHandle*, void*);
int16_t TxtDelimReadMemo(TableHandle*, uint32_t, uint16_t, void*, uint32_t*, void*, uint32_t*,
                         uint16_t, uint16_t);
int16_t TxtFixedReadMemo(TableHandle*, uint32_t, uint16_t, void*, uint32_t*, void*, uint32_t*,
                         uint16_t, uint16_t);

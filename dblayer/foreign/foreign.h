// What the layer calls of the foreign table types: the initialisers of their registry
// records, the entries stored in their entry tables and the stored-query routines. The
// text types are in textfile.h, delimtext.cpp and fixedtext.cpp, the worksheet type in
// worksheet.h; types not built yet answer DB_NO_ENTRY (stubs.cpp).
#pragma once

#include <cstdint>

#include "dblayer.h"

struct CategoryRecord;

int16_t InitDelimTextType(CategoryRecord* record);
int16_t InitFixedTextType(CategoryRecord* record);
int16_t InitExcelType(CategoryRecord* record);
int16_t InitWorksheetType(CategoryRecord* record);
int16_t InitQueryType(CategoryRecord* record);

int16_t QryOpenFile(const char* path, TableHandle** out, OpenTableInfo* info);
int16_t QryRunSelect(uint16_t type, uint32_t typeId, TableHandle** out, const char* text,
                     OpenTableInfo* info, TableHandle* open, uint16_t rowLimit, uint16_t option,
                     int16_t textWidth, uint32_t rowEstimate, uint16_t serverFlag);
int16_t QryCloseResult(TableHandle* snapshot);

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

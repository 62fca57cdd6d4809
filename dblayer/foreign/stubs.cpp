// The foreign table type whose own code does not exist yet (Excel): its registry record is
// filled as it will be, and every entry answers that the type has no implementation of it
// (DB_NO_ENTRY).
#include "core/registry.h"
#include "foreign.h"
#include "foreigntable.h"

int16_t InitExcelType(CategoryRecord* r) {
  InitFileTypeRecord(r, 5, "xls", "Excel", 269);
  SetSheetTypeRecord(r);
  return 0;
}

int16_t XlsOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t XlsCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                       OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t XlsCloseTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t XlsDeleteTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t XlsReadFirst(TableHandle*, uint16_t, uint16_t*, void*) { return DB_NO_ENTRY; }
int16_t XlsReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*) {
  return DB_NO_ENTRY;
}
int16_t XlsInsertRecord(TableHandle*, void*) { return DB_NO_ENTRY; }

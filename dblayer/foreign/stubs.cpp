// The foreign table types whose own code does not exist yet (Excel, the stored queries):
// their registry records are filled as they will be, and every entry answers that the
// type has no implementation of it (DB_NO_ENTRY).
#include <cstdlib>
#include <cstring>

#include "core/registry.h"
#include "foreign.h"
#include "foreigntable.h"
#include "win/module.h"

int16_t InitExcelType(CategoryRecord* r) {
  InitFileTypeRecord(r, 5, "xls", "Excel", 269);
  SetSheetTypeRecord(r);
  return 0;
}

int16_t InitQueryType(CategoryRecord* r) {
  int16_t rc = InitDbase3Type(r);
  if (rc != 0) return rc;
  for (int block = 0; block < 8; ++block) r->SetWord(static_cast<uint16_t>(block * 14 + 6), 32);
  for (int w = 0; w < 3; ++w) r->SetWord(static_cast<uint16_t>(w * 2), -1);
  r->SetTypeId(10);
  r->SetText(CR_EXT_INLINE, 4, "qry");
  r->SetWord(226, 0);
  r->SetText(CR_DISPLAY_NAME, CR_DISPLAY_NAME_LEN, "Query");
  std::memset(r->image + CR_DESCRIPTION, 0, CR_DESCRIPTION_LEN);
  LoadString(LayerInstance(), 270, reinterpret_cast<char*>(r->image + CR_DESCRIPTION),
             CR_DESCRIPTION_LEN);
  std::free(r->thirdText);
  r->thirdText = nullptr;
  return 0;
}

int16_t QryOpenFile(const char*, TableHandle**, OpenTableInfo*) { return DB_NO_ENTRY; }
int16_t QryRunSelect(uint16_t, uint32_t, TableHandle**, const char*, OpenTableInfo*, TableHandle*,
                     uint16_t, uint16_t, int16_t, uint32_t, uint16_t) {
  return DB_NO_ENTRY;
}
int16_t QryCloseResult(TableHandle*) { return DB_NO_ENTRY; }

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

// The foreign table types as the layer sees them before their own code exists: their
// registry records are filled as they will be, and every entry answers that the type has
// no implementation of it (DB_NO_ENTRY).
#include <cstdlib>
#include <cstring>

#include "core/registry.h"
#include "foreign.h"
#include "win/module.h"

namespace {

// Zeroes the record and fills what every foreign type shares.
void InitForeignRecord(CategoryRecord* r, uint32_t typeId, const char* ext, const char* display,
                       UINT descriptionId) {
  std::memset(r->image, 0, CR_SIZE);
  r->extension = nullptr;
  r->thirdText = nullptr;
  r->driverText = nullptr;
  r->SetTypeId(typeId);
  r->SetText(CR_EXT_INLINE, 4, ext);
  r->SetText(CR_DISPLAY_NAME, CR_DISPLAY_NAME_LEN, display);
  LoadString(LayerInstance(), descriptionId, reinterpret_cast<char*>(r->image + CR_DESCRIPTION),
             CR_DESCRIPTION_LEN);
}

}  // namespace

int16_t InitDelimTextType(CategoryRecord* r) {
  InitForeignRecord(r, 4, "txt", "Delimited Text", 267);
  r->SetWord(214, 2);
  r->SetWord(342, -1);
  return 0;
}

int16_t InitFixedTextType(CategoryRecord* r) {
  InitForeignRecord(r, 13, "txt", "Fixed Length Text", 255);
  r->SetWord(342, -1);
  return 0;
}

int16_t InitExcelType(CategoryRecord* r) {
  InitForeignRecord(r, 5, "xls", "Excel", 269);
  return 0;
}

int16_t InitWorksheetType(CategoryRecord* r) {
  InitForeignRecord(r, 6, "", "Korvane", 268);
  static const char kList[] = "wk1;wks;wrk;wr1;wk3;wk4";
  char* list = static_cast<char*>(std::malloc(sizeof kList));
  char* text = static_cast<char*>(std::calloc(1, 30));
  if (!list || !text) {
    std::free(list);
    std::free(text);
    r->extension = nullptr;
    return DB_NO_MEMORY;
  }
  std::memcpy(list, kList, sizeof kList);
  LoadString(LayerInstance(), 39100, text, 30);
  r->extension = list;
  r->driverText = text;
  return 0;
}

int16_t TxtDelimOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t TxtFixedOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t XlsOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t WksOpenTable(uint32_t, const char*, TableHandle**, OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t TxtDelimCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                            OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t TxtFixedCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                            OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t XlsCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                       OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t WksCreateTable(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle**,
                       OpenTableInfo*, HINSTANCE) {
  return DB_NO_ENTRY;
}
int16_t TxtCloseTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t TxtDeleteTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t XlsCloseTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t XlsDeleteTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t WksCloseTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t WksDeleteTable(TableHandle*) { return DB_NO_ENTRY; }
int16_t FileTypeAlterTable(TableHandle**, uint16_t, FieldDesc*) { return DB_NO_ENTRY; }
int16_t TxtFixedAlterTable(TableHandle**, uint16_t, FieldDesc*) { return DB_NO_ENTRY; }
int16_t TxtDelimReadFirst(TableHandle*, uint16_t, uint16_t*, void*) { return DB_NO_ENTRY; }
int16_t TxtFixedReadFirst(TableHandle*, uint16_t, uint16_t*, void*) { return DB_NO_ENTRY; }
int16_t XlsReadFirst(TableHandle*, uint16_t, uint16_t*, void*) { return DB_NO_ENTRY; }
int16_t WksReadFirst(TableHandle*, uint16_t, uint16_t*, void*) { return DB_NO_ENTRY; }
int16_t TxtDelimReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*) {
  return DB_NO_ENTRY;
}
int16_t TxtFixedReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*) {
  return DB_NO_ENTRY;
}
int16_t XlsReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*) {
  return DB_NO_ENTRY;
}
int16_t WksReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t*, void*) {
  return DB_NO_ENTRY;
}
int16_t TxtDelimInsertRecord(TableHandle*, void*) { return DB_NO_ENTRY; }
int16_t TxtFixedInsertRecord(TableHandle*, void*) { return DB_NO_ENTRY; }
int16_t XlsInsertRecord(TableHandle*, void*) { return DB_NO_ENTRY; }
int16_t WksInsertRecord(TableHandle*, void*) { return DB_NO_ENTRY; }
int16_t TxtDelimReadMemo(TableHandle*, uint32_t, uint16_t, void*, uint32_t*, void*, uint32_t*,
                         uint16_t, uint16_t) {
  return DB_NO_ENTRY;
}
int16_t TxtFixedReadMemo(TableHandle*, uint32_t, uint16_t, void*, uint32_t*, void*, uint32_t*,
                         uint16_t, uint16_t) {
  return DB_NO_ENTRY;
}

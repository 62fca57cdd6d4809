// Creating BIFF4 worksheet files (layout in excel.h), and the Excel type's record, close
// and delete.
#include <algorithm>
#include <cstring>

#include "core/dos.h"
#include "core/le.h"
#include "core/registry.h"
#include "excel.h"
#include "foreign.h"
#include "foreignopts.h"
#include "foreignres.h"
#include "worksheet.h"

namespace {

constexpr uint32_t kHeadSize = 1177;
constexpr uint32_t kRowCountAt = 1169;    // DIMENSIONS: last row + 1
constexpr uint32_t kFieldCountAt = 1173;  // DIMENSIONS: last column + 1
constexpr uint32_t kTrailerSize = 60;
constexpr uint16_t kPlainXf = 15;
constexpr uint16_t kDateXf = 19;
constexpr uint16_t kTimeXf = 20;
constexpr double kSerialBase = 693594;  // the day number of serial 0

constexpr uint16_t kLongestLabel = 255;  // characters of a LABEL

// The bytes one field's cell can take: a LABEL of the field's width at most.
uint32_t LongestCell(const FieldDesc& f) {
  return f.type == DB_FT_TEXT ? 12u + std::min<uint16_t>(f.width, kLongestLabel) : 18u;
}

// Appends a cell record (row, column, XF, then data) to the row being built.
uint8_t* PutCell(uint8_t* p, uint16_t type, uint16_t row, uint16_t column, uint16_t xf,
                 const void* data, uint16_t n) {
  LePut16(p, type);
  LePut16(p + 2, static_cast<uint16_t>(6 + n));
  LePut16(p + 4, row);
  LePut16(p + 6, column);
  LePut16(p + 8, xf);
  if (n) std::memcpy(p + 10, data, n);
  return p + 10 + n;
}

uint8_t* PutNumber(uint8_t* p, uint16_t row, uint16_t column, uint16_t xf, double value) {
  uint8_t bytes[8];
  LePutDouble(bytes, value);
  return PutCell(p, 0x0203, row, column, xf, bytes, 8);
}

uint8_t* PutLabel(uint8_t* p, uint16_t row, uint16_t column, const char* text, size_t max) {
  const auto n = static_cast<uint16_t>(strnlen(text, std::min<size_t>(max, kLongestLabel)));
  uint8_t data[2 + kLongestLabel];
  LePut16(data, n);
  std::memcpy(data + 2, text, n);
  return PutCell(p, 0x0204, row, column, kPlainXf, data, static_cast<uint16_t>(2 + n));
}

// Loads and locks RCDATA id (at least size bytes): its bytes, or nullptr when missing.
const uint8_t* LoadPart(HINSTANCE module, uint16_t id, uint32_t size, HGLOBAL* resource) {
  return WksLoadTable(module, id, size, resource, nullptr);
}

// Ends a new file: the row count into DIMENSIONS, then the trailer.
int16_t Finish(XlsTable* t) {
  const auto rows = static_cast<uint16_t>(t->currentRow + 1);
  uint8_t word[2];
  LePut16(word, rows);
  const uint32_t back = ForeignTell(t->file);
  int16_t rc = ForeignSeek(t->file, kRowCountAt) == 0 ? ForeignWrite(t->file, word, 2) : DB_FOREIGN_WRITE;
  if (rc == 0 && ForeignSeek(t->file, back) != 0) rc = DB_FOREIGN_WRITE;
  if (rc != 0) return rc;
  HGLOBAL resource = nullptr;
  const uint8_t* trailer = LoadPart(t->head.handle.owner, IDR_EXCEL_TRAILER, kTrailerSize, &resource);
  if (!trailer) return DB_NO_MEMORY;
  rc = ForeignWrite(t->file, trailer, kTrailerSize);
  FreeResource(resource);
  return rc;
}

}  // namespace

int16_t InitExcelType(CategoryRecord* r) {
  InitFileTypeRecord(r, kXlsTypeId, "xls", "Excel", 269);
  SetSheetTypeRecord(r);
  return 0;
}

int16_t XlsCreateTable(uint32_t, const char* path, uint16_t count, FieldDesc* fields, TableHandle** out,
                       OpenTableInfo* info, HINSTANCE module) {
  if (!path || !out || !info || (count && !fields) || !PathFits(path)) return DB_BAD_ARG;
  // The fields and the head are checked before the file is created: a create that
  // cannot succeed leaves an existing file alone.
  FieldDesc* copy = nullptr;
  uint16_t size = 0;
  int16_t rc = ForeignCopySheetFields(fields, count, kXlsMaxColumns, &copy, &size);
  if (rc != 0) return rc;
  auto* t = static_cast<XlsTable*>(DbAlloc(sizeof(XlsTable)));
  if (!t) {
    DbFree(copy);
    return DB_NO_MEMORY;
  }
  TableHandle& h = t->head.handle;
  h.fields = copy;
  h.fieldCount = count;
  h.valueRecordSize = size;
  h.owner = module;
  std::snprintf(h.path, sizeof h.path, "%s", path);
  // One row of cells is built whole and written at once (and the names row, the head).
  t->outCapacity = kHeadSize;
  uint32_t row = 0, names = 0;
  for (uint16_t i = 0; i < count; ++i) {
    row += LongestCell(copy[i]);
    names += 12u + static_cast<uint32_t>(strnlen(copy[i].name, sizeof copy[i].name));
  }
  t->outCapacity = std::max({t->outCapacity, row, names});
  t->out = static_cast<uint8_t*>(DbAlloc(t->outCapacity));
  HGLOBAL resource = nullptr;
  const uint8_t* head = t->out ? LoadPart(module, IDR_EXCEL_HEAD, kHeadSize, &resource) : nullptr;
  if (!head) {
    XlsFreeTable(t);
    return DB_NO_MEMORY;
  }
  std::memcpy(t->out, head, kHeadSize);
  FreeResource(resource);
  LePut16(t->out + kFieldCountAt, count);
  rc = ForeignCreateFile(h.path, &t->file);
  if (rc != 0) {
    t->file = 0;
    XlsFreeTable(t);
    return rc;
  }
  t->newFile = 1;
  t->currentRow = -1;
  rc = ForeignWrite(t->file, t->out, kHeadSize);
  if (rc == 0 && InfoWord(*info, 3) != 0) {
    t->namesRow = 1;
    t->currentRow = 0;
    uint8_t* p = t->out;
    for (uint16_t i = 0; i < count; ++i) p = PutLabel(p, 0, i, h.fields[i].name, sizeof h.fields[i].name - 1);
    rc = ForeignWrite(t->file, t->out, static_cast<uint32_t>(p - t->out));
  }
  if (rc != 0) {
    // A file whose head could not be written whole is no worksheet: it goes.
    DosCloseFile(t->file);
    t->file = 0;
    DosDeleteFile(h.path);
    XlsFreeTable(t);
    return rc;
  }
  info->flags = 0;
  info->typeId = kXlsTypeId;
  *out = &h;
  return 0;
}

int16_t XlsInsertRecord(TableHandle* handle, void* values) {
  auto* t = reinterpret_cast<XlsTable*>(handle);
  if (!t || !values) return DB_BAD_ARG;
  if (!t->newFile) return DB_NO_ENTRY;
  // BIFF4 holds 16384 rows; other programs refuse a file with more (the names row counts).
  if (t->currentRow + 1 >= kXlsMaxRows) return DB_TOO_BIG;
  ++t->currentRow;
  const auto row = static_cast<uint16_t>(t->currentRow);
  const TableHandle& h = t->head.handle;
  const auto* rec = static_cast<const uint8_t*>(values);
  uint8_t* p = t->out;
  for (uint16_t i = 0; i < h.fieldCount; ++i) {
    const FieldDesc& f = h.fields[i];
    if (DbValueIsNull(rec, f)) {
      p = PutCell(p, 0x0201, row, i, kPlainXf, nullptr, 0);
      continue;
    }
    switch (f.type) {
      case DB_FT_NUMBER:
        p = PutNumber(p, row, i, kPlainXf, DbValueNumber(rec, f));
        break;
      case DB_FT_TEXT:
        p = PutLabel(p, row, i, DbValueText(rec, f), f.width);
        break;
      case DB_FT_DATE:
        // A day before serial 0 keeps its (negative) serial: this type reads it back.
        p = PutNumber(p, row, i, kDateXf, static_cast<double>(DbValueDword(rec, f)) - kSerialBase);
        break;
      case DB_FT_TIME:
        p = PutNumber(p, row, i, kTimeXf, SheetTimeToSerial(DbValueDword(rec, f)));
        break;
      default: {  // logical
        const uint8_t data[2] = {static_cast<uint8_t>(DbValueLogical(rec, f) != 0), 0};
        p = PutCell(p, 0x0205, row, i, kPlainXf, data, 2);
        break;
      }
    }
  }
  return ForeignWrite(t->file, t->out, static_cast<uint32_t>(p - t->out)) == 0 ? 0 : DB_FOREIGN_WRITE;
}

int16_t XlsCloseTable(TableHandle* handle) {
  auto* t = reinterpret_cast<XlsTable*>(handle);
  if (!t) return DB_BAD_ARG;
  int16_t rc = t->newFile ? Finish(t) : 0;
  if (t->file && DosCloseFile(t->file) != 0 && t->newFile && rc == 0) rc = DB_FOREIGN_WRITE;
  t->file = 0;
  XlsFreeTable(t);
  return rc;
}

int16_t XlsDeleteTable(TableHandle* handle) {
  auto* t = reinterpret_cast<XlsTable*>(handle);
  if (!t) return DB_BAD_ARG;
  if (t->file) DosCloseFile(t->file);
  t->file = 0;
  DosDeleteFile(t->head.handle.path);
  XlsFreeTable(t);
  return 0;
}

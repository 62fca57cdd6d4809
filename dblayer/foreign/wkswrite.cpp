// Creating .WK1 files (format in worksheet.h), and the worksheet type's record, close and
// delete.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/dos.h"
#include "core/le.h"
#include "core/registry.h"
#include "engine/table.h"
#include "foreign.h"
#include "foreignopts.h"
#include "foreignres.h"
#include "talwexpr.h"
#include "worksheet.h"

namespace {

constexpr uint16_t kOutBuffer = 4096;
constexpr uint16_t kLongestLabelText = 239;
constexpr uint32_t kRangeLastRow = 16;    // file offset of RANGE's last-row word
constexpr uint32_t kColumnTable = 22;     // file offset of the column table's data
constexpr uint8_t kPlainFormat = 0xFF;    // the sheet's default format
constexpr uint8_t kDateFormat = 0xF9;
constexpr uint8_t kTimeFormat = 0xFB;

int16_t WksFlush(WksTable* t) {
  const uint16_t n = t->outBytes;
  t->outBytes = 0;
  return ForeignWrite(t->file, t->out, n);
}

int16_t WksPut(WksTable* t, const void* bytes, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    const uint32_t part = std::min<uint32_t>(n, kOutBuffer - t->outBytes);
    std::memcpy(t->out + t->outBytes, p, part);
    t->outBytes = static_cast<uint16_t>(t->outBytes + part);
    p += part;
    n -= part;
    if (t->outBytes == kOutBuffer) {
      const int16_t rc = WksFlush(t);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

int16_t WksRecord(WksTable* t, uint16_t type, const uint8_t* data, uint16_t n) {
  uint8_t head[4];
  LePut16(head, type);
  LePut16(head + 2, n);
  const int16_t rc = WksPut(t, head, 4);
  return rc != 0 ? rc : WksPut(t, data, n);
}

// A record of n bytes whose data is zero but for the empty ranges at the given offsets
// (a range is four words: first column, first row, last column, last row; empty: the
// column words -1).
int16_t WksRangesRecord(WksTable* t, uint16_t type, uint16_t n, std::initializer_list<uint16_t> ranges) {
  uint8_t data[439] = {};
  for (const uint16_t at : ranges) {
    LePut16(data + at, 0xFFFF);
    LePut16(data + at + 4, 0xFFFF);
  }
  return WksRecord(t, type, data, n);
}

int16_t WksByteRecord(WksTable* t, uint16_t type, uint8_t value) { return WksRecord(t, type, &value, 1); }

int16_t WksWriteHead(WksTable* t) {
  const uint16_t fields = t->head.handle.fieldCount;
  uint8_t data[242] = {};
  LePut16(data, 0x0406);
  int16_t rc = WksRecord(t, 0x0000, data, 2);
  // RANGE: the last row is patched by WksFinish; an empty range has last column 0.
  std::memset(data, 0, 8);
  LePut16(data + 4, fields ? static_cast<uint16_t>(fields - 1) : 0);
  LePut16(data + 6, 0xFFFF);
  if (rc == 0) rc = WksRecord(t, 0x0006, data, 8);
  // The column table, filled in by WksFinish.
  if (rc == 0) {
    uint8_t head[4];
    LePut16(head, 0x0096);
    LePut16(head + 2, static_cast<uint16_t>(6 * fields));
    rc = WksPut(t, head, 4);
    const uint8_t zeros[6] = {};
    for (uint16_t i = 0; rc == 0 && i < fields; ++i) rc = WksPut(t, zeros, 6);
  }
  // The settings of an empty sheet.
  if (rc == 0) rc = WksByteRecord(t, 0x002F, 1);     // iterations of a recalculation
  if (rc == 0) rc = WksByteRecord(t, 0x0002, 0xFF);  // recalculation automatic
  if (rc == 0) rc = WksByteRecord(t, 0x0003, 0);     // in natural order
  if (rc == 0) rc = WksByteRecord(t, 0x0004, 0);     // window not split
  if (rc == 0) rc = WksByteRecord(t, 0x0005, 0xFF);  // windows synchronised
  if (rc == 0) {
    // The window: cursor at A1, format 0x71, columns 9 wide, 8 columns and 20 rows shown,
    // no titles, borders 4 wide, 72 characters across.
    std::memset(data, 0, 32);
    data[4] = 0x71;
    LePut16(data + 6, 9);
    LePut16(data + 8, 8);
    LePut16(data + 10, 20);
    LePut16(data + 24, 4);
    LePut16(data + 26, 4);
    LePut16(data + 28, 72);
    rc = WksRecord(t, 0x0007, data, 32);
  }
  if (rc == 0) rc = WksRangesRecord(t, 0x0064, 32, {});              // hidden columns: none
  if (rc == 0) rc = WksRangesRecord(t, 0x0018, 25, {1, 9, 17});      // data table
  if (rc == 0) rc = WksRangesRecord(t, 0x0019, 25, {0, 8, 16});      // query ranges
  if (rc == 0) rc = WksRangesRecord(t, 0x001A, 8, {0});              // print range
  if (rc == 0) rc = WksByteRecord(t, 0x0030, 0);                     // print formatted
  if (rc == 0) rc = WksRangesRecord(t, 0x001C, 8, {0});              // fill range
  if (rc == 0) rc = WksRangesRecord(t, 0x001B, 8, {0});              // sort range
  if (rc == 0) rc = WksRangesRecord(t, 0x001D, 9, {0});              // first sort key
  if (rc == 0) rc = WksRangesRecord(t, 0x0023, 9, {0});              // second sort key
  if (rc == 0) rc = WksRangesRecord(t, 0x0067, 25, {0, 8, 16});      // regression ranges
  if (rc == 0) rc = WksRangesRecord(t, 0x0069, 40, {0, 8, 16, 24, 32});  // matrix ranges
  if (rc == 0) rc = WksRangesRecord(t, 0x0020, 16, {0, 8});          // distribution ranges
  if (rc == 0) rc = WksRangesRecord(t, 0x0066, 16, {0, 8});          // parse ranges
  if (rc == 0) rc = WksByteRecord(t, 0x0024, 0);                     // protection off
  if (rc == 0) rc = WksRangesRecord(t, 0x0025, 242, {});             // footer
  if (rc == 0) rc = WksRangesRecord(t, 0x0026, 242, {});             // header
  if (rc == 0) {
    // The printer set-up text, in the sheet's backslash notation (\027 is escape).
    static const char kSetup[] = "\\027(s0p10H";
    std::memset(data, ' ', 40);
    std::memcpy(data, kSetup, sizeof kSetup);
    rc = WksRecord(t, 0x0027, data, 40);
  }
  if (rc == 0) {
    // Margins: left, right, page length, top, bottom.
    std::memset(data, 0, 10);
    LePut16(data, 4);
    LePut16(data + 2, 132);
    LePut16(data + 4, 60);
    rc = WksRecord(t, 0x0028, data, 10);
  }
  if (rc == 0) rc = WksByteRecord(t, 0x0029, '\'');                  // labels left-aligned
  if (rc == 0) rc = WksRangesRecord(t, 0x002A, 16, {0, 8});          // titles
  // The graph: its X and A to F ranges empty, every setting at its default (zero).
  if (rc == 0) rc = WksRangesRecord(t, 0x002D, 439, {0, 8, 16, 24, 32, 40, 48});
  return rc;
}

int16_t WksWriteNumber(WksTable* t, uint8_t format, uint16_t column, double value) {
  uint8_t data[13];
  data[0] = format;
  LePut16(data + 1, column);
  LePut16(data + 3, static_cast<uint16_t>(t->currentRow));
  LePutDouble(data + 5, value);
  return WksRecord(t, 14, data, sizeof data);
}

int16_t WksWriteLabel(WksTable* t, uint16_t column, const char* text) {
  uint8_t data[7 + kLongestLabelText];
  const size_t n = strnlen(text, kLongestLabelText);
  data[0] = kPlainFormat;
  LePut16(data + 1, column);
  LePut16(data + 3, static_cast<uint16_t>(t->currentRow));
  data[5] = '\'';
  char* label = reinterpret_cast<char*>(data + 6);
  std::memcpy(label, text, n);
  label[n] = 0;
  WksTranslate(label, t->charTable);
  return WksRecord(t, 15, data, static_cast<uint16_t>(n + 7));
}

// Ends a new file: EOF, then the last row into RANGE and the column table. An empty sheet
// gets an empty range (last row 0).
int16_t WksFinish(WksTable* t) {
  int16_t rc = WksRecord(t, 1, nullptr, 0);
  if (rc == 0) rc = WksFlush(t);
  const uint16_t lastRow = t->currentRow < 0 ? 0 : static_cast<uint16_t>(t->currentRow);
  uint8_t word[2];
  LePut16(word, lastRow);
  if (rc == 0 && ForeignSeek(t->file, kRangeLastRow) != 0) rc = DB_FOREIGN_WRITE;
  if (rc == 0) rc = ForeignWrite(t->file, word, 2);
  if (rc == 0 && ForeignSeek(t->file, kColumnTable) != 0) rc = DB_FOREIGN_WRITE;
  for (uint16_t i = 0; rc == 0 && i < t->head.handle.fieldCount; ++i) {
    uint8_t entry[6];
    LePut16(entry, i);
    LePut16(entry + 2, 0);
    LePut16(entry + 4, lastRow);
    rc = WksPut(t, entry, 6);
  }
  if (rc == 0) rc = WksFlush(t);
  return rc;
}

}  // namespace

int16_t InitWorksheetType(CategoryRecord* r) {
  InitFileTypeRecord(r, kWksTypeId, "", "Korvane", 268);
  SetSheetTypeRecord(r);
  static const char kList[] = "wk1;wks;wrk;wr1;wk3;wk4";
  char* list = static_cast<char*>(std::malloc(sizeof kList));
  char* text = static_cast<char*>(std::calloc(1, 30));
  if (!list || !text) {
    std::free(list);
    std::free(text);
    return DB_NO_MEMORY;
  }
  std::memcpy(list, kList, sizeof kList);
  ForeignLoadString(39100, text, 30);
  r->extension = list;
  r->driverText = text;
  return 0;
}

int16_t WksCreateTable(uint32_t, const char* path, uint16_t count, FieldDesc* fields,
                       TableHandle** out, OpenTableInfo* info, HINSTANCE module) {
  if (!path || !out || !info || (count && !fields) || !PathFits(path)) return DB_BAD_ARG;
  FieldDesc* copy = nullptr;
  uint16_t size = 0;
  int16_t rc = ForeignCopySheetFields(fields, count, kWk1MaxColumns, &copy, &size);
  if (rc != 0) return rc;
  auto* t = static_cast<WksTable*>(DbAlloc(sizeof(WksTable)));
  if (t) t->out = static_cast<uint8_t*>(DbAlloc(kOutBuffer));
  if (!t || !t->out) {
    DbFree(copy);
    WksFreeTable(t);
    return DB_NO_MEMORY;
  }
  TableHandle& h = t->head.handle;
  h.fields = copy;
  h.fieldCount = count;
  h.valueRecordSize = size;
  SetFileExt(h.path, path, ".WK1");
  t->charTable = WksLoadTable(module, IDR_WK1_FROM_ANSI, 256, &t->resource, nullptr);
  if (!t->charTable) {
    WksFreeTable(t);
    return DB_NO_MEMORY;
  }
  rc = ForeignCreateFile(h.path, &t->file);
  if (rc != 0) {
    WksFreeTable(t);
    return rc;
  }
  t->newFile = 1;
  t->currentRow = -1;
  rc = WksWriteHead(t);
  if (rc == 0 && InfoWord(*info, 3) != 0) {
    t->namesRow = 1;
    t->currentRow = 0;
    for (uint16_t i = 0; rc == 0 && i < count; ++i) rc = WksWriteLabel(t, i, h.fields[i].name);
  }
  if (rc != 0) {
    DosCloseFile(t->file);
    DosDeleteFile(h.path);
    WksFreeTable(t);
    return rc;
  }
  info->flags = 0;
  info->typeId = kWksTypeId;
  *out = &h;
  return 0;
}

int16_t WksInsertRecord(TableHandle* handle, void* values) {
  auto* t = reinterpret_cast<WksTable*>(handle);
  if (!t || !values) return DB_BAD_ARG;
  if (!t->newFile) return DB_NO_ENTRY;
  // A .WK1 holds 8192 rows; other programs refuse a file with more.
  if (t->currentRow + 1 >= kWk1MaxRows) return DB_TOO_BIG;
  ++t->currentRow;
  const TableHandle& h = t->head.handle;
  const auto* rec = static_cast<const uint8_t*>(values);
  const ExprEnv* env = LayerExprEnv();
  int16_t rc = 0;
  for (uint16_t i = 0; rc == 0 && i < h.fieldCount; ++i) {
    const FieldDesc& f = h.fields[i];
    if (DbValueIsNull(rec, f)) continue;
    switch (f.type) {
      case DB_FT_NUMBER:
        rc = WksWriteNumber(t, kPlainFormat, i, DbValueNumber(rec, f));
        break;
      case DB_FT_TEXT:
        rc = WksWriteLabel(t, i, DbValueText(rec, f));
        break;
      case DB_FT_DATE:
        rc = WksWriteNumber(t, kDateFormat, i, SheetDayToSerial(DbValueDword(rec, f), true));
        break;
      case DB_FT_TIME:
        rc = WksWriteNumber(t, kTimeFormat, i, SheetTimeToSerial(DbValueDword(rec, f)));
        break;
      case DB_FT_LOGICAL:
        rc = WksWriteLabel(t, i, DbValueLogical(rec, f) ? (env ? env->trueWord : "Yes")
                                                        : (env ? env->falseWord : "No"));
        break;
      default:
        break;
    }
  }
  return rc == 0 ? 0 : DB_FOREIGN_WRITE;
}

int16_t WksCloseTable(TableHandle* handle) {
  auto* t = reinterpret_cast<WksTable*>(handle);
  if (!t) return DB_BAD_ARG;
  int16_t rc = t->newFile ? WksFinish(t) : 0;
  if (DosCloseFile(t->file) != 0 && t->newFile && rc == 0) rc = DB_FOREIGN_WRITE;
  WksFreeTable(t);
  return rc;
}

int16_t WksDeleteTable(TableHandle* handle) {
  auto* t = reinterpret_cast<WksTable*>(handle);
  if (!t) return DB_BAD_ARG;
  DosCloseFile(t->file);
  DosDeleteFile(t->head.handle.path);
  WksFreeTable(t);
  return 0;
}

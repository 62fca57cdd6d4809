// The reading framework of the spreadsheet table types (the worksheet type, worksheet.h,
// and the Excel type): both read files that are streams of records
//
//   offset size
//      0     2   record type (little-endian)
//      2     2   length n of the data
//      4     n   data
//
// and turn a sheet's cells into fields and records the same way: a used column becomes a
// field whose type is that of its first typed cell (optionally named from the first row
// that holds text), a row of cells becomes a record.
//
// The pieces here:
//   - SheetStream: the records' bytes, from a file (buffered) or from a block of memory.
//   - SheetRecord and SheetReadRecord: one whole record; every access to its data is
//     checked against its length, so that a length in a damaged file can never reach
//     outside the record (an access beyond it is -4101 for the caller).
//   - SheetColumns: the field descriptors of a sheet being built in column order.
//   - SheetRow*: filling one value record from the values of a row.
//   - Spreadsheet date serials to the layer's day numbers and times, and back.
//   - AskNamesRow: the question whether the first row holds the field names.
// A reader of these is callable on any file: open it with ForeignOpenFile, give the
// handle to SheetStreamOpenFile and read records until the end record.
#pragma once

#include <cstdint>

#include "foreigntable.h"

// ---- Streams ----

struct SheetStream {
  int16_t file;             // DOS handle of a file stream, 0 for a memory stream
  const uint8_t* memory;    // the bytes of a memory stream
  uint32_t size;            // memory stream: its size
  uint32_t position;        // the offset of the next byte
  uint8_t* buffer;          // file stream: bytes read ahead (DbAlloc)
  uint32_t bufferStart;     // file offset of the buffer's first byte
  uint32_t bufferBytes;     // bytes in the buffer
};

// Starts a stream over an open file at offset 0: 0 or -1000. The file stays the caller's.
int16_t SheetStreamOpenFile(SheetStream* s, int16_t file);
// Starts a stream over size bytes of memory (kept by the caller).
void SheetStreamOpenMemory(SheetStream* s, const uint8_t* memory, uint32_t size);
// Frees the stream's buffer.
void SheetStreamClose(SheetStream* s);
// Moves to offset from the start: 0, or -4101 when the stream cannot be there (a memory
// stream stops at its end).
int16_t SheetStreamSeek(SheetStream* s, uint32_t offset);
inline uint32_t SheetStreamTell(const SheetStream* s) { return s->position; }
// Reads up to n bytes: *got the bytes read (fewer at the end). 0, or -4101 when the file
// cannot be read.
int16_t SheetStreamRead(SheetStream* s, void* out, uint32_t n, uint32_t* got);

// ---- Records ----

struct SheetRecord {
  uint16_t type;
  uint16_t length;      // bytes of data
  uint32_t headOffset;  // stream offset of the record's head
  uint8_t* data;        // the data (DbAlloc, grown as needed; free with SheetFreeRecord)
  uint32_t capacity;    // bytes the data block holds

  // True when the n bytes at offset lie inside the data.
  bool Has(uint32_t offset, uint32_t n) const { return offset + n <= length && offset + n >= offset; }
  // The value at offset (little-endian); false (out untouched) when it lies outside.
  bool U8(uint32_t offset, uint8_t* out) const;
  bool U16(uint32_t offset, uint16_t* out) const;
  bool I16(uint32_t offset, int16_t* out) const;
  bool U32(uint32_t offset, uint32_t* out) const;
  bool F64(uint32_t offset, double* out) const;
  // The NUL-terminated text at offset, at most max characters of it (the rest of a longer
  // text is passed over), copied into out (max + 1 bytes) and ended with a NUL;
  // *textLength its length. A text without its NUL ends with the record (*terminated
  // false). False when offset lies outside.
  bool Text(uint32_t offset, char* out, uint32_t max, uint32_t* textLength,
            bool* terminated = nullptr) const;
};

// Reads the next whole record: 0; -4101 when its head or data comes short; -1000 when
// the data cannot be held.
int16_t SheetReadRecord(SheetStream* s, SheetRecord* r);
void SheetFreeRecord(SheetRecord* r);

// ---- Columns ----

constexpr uint16_t kNoLimit = 0xFFFF;  // no number of typed columns expected

struct SheetColumns {
  FieldDesc* fields;   // in column order (fieldNo the column); type -1: no type yet
  uint16_t count;
  uint16_t capacity;
  uint16_t typed;      // columns that got a type
  uint16_t expected;   // columns expected to get one (kNoLimit: all of the sheet's)
  bool namesRow;       // fields are only the named columns
};

// Gives f the width and decimals of a field made from cells of the type: number (width 0,
// decimals -1), text 255, date and time 8, logical 1.
void SheetFieldOfType(FieldDesc* f, int16_t type);
// The column letters of a column from 0: A to Z, then AA, AB, ... (IV is 255).
void SheetColumnLetters(uint32_t column, char* out);
// The index of the first descriptor of a column at or after column (descriptors whose
// column has bit 15 set are passed over), or count.
uint16_t SheetFindColumn(const SheetColumns* c, uint16_t column);
// Makes room for a descriptor at index (later ones move up), zeroed with type -1: 0 or -1000.
int16_t SheetInsertColumn(SheetColumns* c, uint16_t index);
// Defines column (type or -1 for none yet, name or null): the first typed cell of a column
// decides its type; with a names row a column without a name is not taken. A new column
// is named by name (cut to 32 characters), else by its letters. 0 or -1000.
int16_t SheetDefineColumn(SheetColumns* c, uint16_t column, int16_t type, const char* name);
// Makes room for n columns and expects n typed columns (n 0: nothing). 0 or -1000.
int16_t SheetReserveColumns(SheetColumns* c, uint32_t n);
// True when as many columns as expected have a type.
inline bool SheetColumnsDone(const SheetColumns* c) {
  return c->expected != kNoLimit && c->typed >= c->expected;
}
// Removes the columns without a type and gives the rest to the handle, laid out in order:
// 0; -1025 when none is left; -1003 when the record does not fit.
int16_t SheetFinishColumns(SheetColumns* c, TableHandle* h);

// ---- Rows ----

// Fills one value record from the values of a row, met in column order.
struct SheetRow {
  const TableHandle* table;
  uint8_t* rec;
  uint16_t next;    // the next field that can take a value
  bool anyValue;    // a field got a value that is not null
};
// Starts a record: the buffer is cleared.
void SheetRowBegin(SheetRow* row, const TableHandle* table, uint8_t* rec);
// The field that takes a value of column, the fields before it set null; nullptr when no
// field has that column (the value is dropped).
const FieldDesc* SheetRowField(SheetRow* row, uint16_t column);
// Stores a value of srcType (storage form) into the field SheetRowField gave.
void SheetRowStore(SheetRow* row, const FieldDesc& f, int16_t srcType, const void* value);
// Ends the record: the remaining fields are set null. True when the row counts (a field
// got a value that is not null).
bool SheetRowEnd(SheetRow* row);

// What reading one cell gave: a value for a column, nothing (a record that holds no value
// of the sheet), or the end of the record (a cell of the next row, or the end record).
enum class SheetCell { kValue, kNone, kEndRecord };

// Reads up to *count records into buffers (value records one after the other): each
// record takes the cells that readCell(SheetCell*, uint16_t* column) reads until it ends
// the record, every value stored by store(SheetRow*, const FieldDesc&) into the field of
// its column (a value of a column without a field is dropped), *currentRow set to -1
// before each. A row whose fields all stay null is no record. Reading stops at *endReached
// or at readCell's first failure, which is returned; *count is the records read.
template <class ReadCell, class Store>
int16_t SheetReadRecords(const TableHandle& h, const int16_t* endReached, int32_t* currentRow,
                         uint16_t* count, void* buffers, ReadCell readCell, Store store) {
  auto* rec = static_cast<uint8_t*>(buffers);
  uint16_t read = 0;
  while (read < *count && !*endReached) {
    SheetRow row;
    SheetRowBegin(&row, &h, rec);
    *currentRow = -1;
    for (;;) {
      SheetCell what = SheetCell::kNone;
      uint16_t column = 0;
      const int16_t rc = readCell(&what, &column);
      if (rc != 0) {
        *count = read;
        return rc;
      }
      if (what == SheetCell::kEndRecord) break;
      if (what == SheetCell::kNone) continue;
      if (const FieldDesc* f = SheetRowField(&row, column)) store(&row, *f);
    }
    if (SheetRowEnd(&row)) {
      ++read;
      rec += h.valueRecordSize;
    }
  }
  *count = read;
  return 0;
}

// ---- Dates ----

// The layer's day number of a spreadsheet date serial: floor(serial) + 693594 (serial 1
// is 1 January 1900). With leapDay, serials below 61 are first raised by one: such files
// count a 29 February 1900 (serial 60) that never was. False for a serial outside the
// years 1 to 9999.
bool SheetSerialToDay(double serial, bool leapDay, uint32_t* day);
// The time of day of a serial's fraction in hundredths of a second (0 to 8639999).
uint32_t SheetSerialToTime(double serial);
// The serial of a day number, with the same rule for leapDay.
double SheetDayToSerial(uint32_t day, bool leapDay);
// The serial fraction of a time in hundredths of a second.
double SheetTimeToSerial(uint32_t hundredths);

// ---- Questions ----

// Asks whether the first row holds the field names (dialog 26394 of the module, owned by
// DbOwnerWindow), with *names preset. 0 and *names; -999 cancelled; -1000 when the dialog
// cannot be shown.
int16_t AskNamesRow(HINSTANCE module, bool* names);

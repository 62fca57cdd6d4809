// The worksheet table type: worksheet files of the wk1 family and three-dimensional ones
// as tables (wksread.cpp), and new .WK1 files (wkswrite.cpp).
//
// Both are streams of records (sheetreader.h: type word, length word, data).
//
// wk1 family (wk1, wks, wrk, wr1). Cell addresses are a column word and a row word.
//   type len    data
//      0    2   BOF: version 0x0404 or 0x0405 (text in the OEM set), 0x0406 (text in
//               the wk1 set, RCDATA 26989 turns it to ANSI)
//      1    0   EOF
//      6    8   RANGE: first column, first row, last column, last row
//     13    7   INTEGER: format byte, column, row, 16-bit signed value
//     14   13   NUMBER: format byte, column, row, 8-byte double
//     15  n+7   LABEL: format byte, column, row, prefix character, text, NUL
//     16  13+   FORMULA: format byte, column, row, 8-byte result, expression
//     81  n+6   a label without prefix: format byte, column, row, text
//    150  6n    the column table: per column its number, 0 and the last row (words)
// A format byte with bits 4-6 set is a special format: bits 0-3 of 2, 3, 4, 9 or 10 are
// dates, 7, 8, 11 or 12 times (numbers are day serials, 1 = 1 January 1900, counting a
// 29 February 1900 as serial 60, and fractions of a day).
//
// Three-dimensional (wk3, wk4). An address is a row word, a sheet byte and a column byte.
//      0   26   BOF: version 0x1000 or 0x1002, ..., the first cell's address (bytes 4-7),
//               the last cell's address (8-11), ..., the character group (byte 16)
//      1    0   EOF
//      2    -   the file is protected by a password (it is not opened)
//      8  <=260 the hidden columns of a sheet: sheet byte, 3 bytes, one byte per hidden
//               column (its number)
//      9   26   a named range: a word 0, the name (16 bytes, NUL-terminated), its first
//               and last cell addresses (bytes 18-21, 22-25)
//     19    -   the formats of a row of a sheet: sheet byte, 0, row word, then per run of
//               columns from column 0 an entry of 4 bytes (its first byte the format;
//               bit 7 of its fourth byte set: a fifth byte holds the run's length - 1)
//     22  n+6   LABEL: address, prefix character, text, NUL
//     23   14   NUMBER: address, 10-byte extended-precision number
//     24    6   a packed number: address, 16-bit value (bit 0 clear: value / 2; set:
//               value / 16 times a factor chosen by bits 1-3)
//     25  14+   FORMULA: address, 10-byte result, expression
//     26  n+5   the text result of a formula: address, text, NUL
//     27 6-20   a sheet's name: word 14000, sheet byte, a byte, the name, NUL
//     34 <256   the hidden sheets: one byte per hidden sheet (its number)
// Text is in a character group's set (RCDATA 26990 turns it to ANSI).
//
// A created .WK1 (version 0x0406): BOF, RANGE (patched at close), the column table
// (written at close), the settings records of an empty sheet, one row of cells per
// inserted record (numbers and labels; nulls write nothing), EOF. At most 8192 rows and
// 256 columns.
#pragma once

#include <cstdint>

#include "sheetreader.h"
#include "win/types.h"

struct WksAddress {
  uint16_t row;
  uint8_t sheet;
  uint8_t column;
};

// A sheet name (first.row 0xFFFF, first.sheet its sheet) or a named range (its corners).
struct WksSheetEntry {
  char name[16];  // ANSI, NUL-terminated
  WksAddress first;
  WksAddress last;
};

constexpr uint16_t kWksSheetNameRow = 0xFFFF;

struct WksTable {
  ForeignTable head;
  int16_t endReached;        // the EOF record was read
  int16_t newFile;           // created by CreateTable
  int32_t currentRow;        // -1 before the first cell of a record; writing: last row written
  int16_t file;              // DOS handle
  int16_t mode;              // 1 wk1 (OEM), 2 wk1 0x0406, 3 three-dimensional
  uint16_t sheet;            // mode 3: the chosen sheet
  uint16_t dataStartRow;
  uint16_t lastRow;          // mode 3: 0xFFFF for no limit
  uint8_t firstColumn;       // mode 3
  uint8_t lastColumn;        // mode 3
  uint16_t group;            // mode 3: the file's character group
  WksAddress fileFirst;      // mode 3: from the BOF
  WksAddress fileLast;
  HGLOBAL resource;          // the loaded character-table resource
  const uint8_t* charTable;  // 256 bytes (mode 2 and create)
  const uint8_t* groups;     // mode 3: RCDATA 26990
  uint32_t groupsSize;       // its size
  uint8_t bits[32];          // the head scan: hidden sheets; then the hidden columns
  int16_t namesRow;          // the first row with text holds the field names
  uint16_t entryCount;
  WksSheetEntry* entries;    // DbAlloc
  SheetStream stream;        // reading
  SheetRecord record;        // reading: the last record read
  uint8_t* out;              // writing: bytes not yet written (DbAlloc)
  uint16_t outBytes;
};

constexpr uint32_t kWksTypeId = 6;
constexpr int32_t kWk1MaxRows = 8192;
constexpr uint16_t kWk1MaxColumns = 256;

inline void WksSetBit(uint8_t* bits, uint8_t n) { bits[n >> 3] |= static_cast<uint8_t>(1u << (n & 7)); }
inline bool WksTestBit(const uint8_t* bits, uint8_t n) { return (bits[n >> 3] >> (n & 7)) & 1; }

// Loads and locks an RCDATA resource of the module: its bytes (at least minSize of them),
// or nullptr when it is missing. *resource gets the handle to free.
const uint8_t* WksLoadTable(HINSTANCE module, uint16_t id, uint32_t minSize, HGLOBAL* resource,
                            uint32_t* size);
// Replaces every byte of text by its entry in table (an entry of 0 gives 127).
void WksTranslate(char* text, const uint8_t* table);
// Frees what the table holds and the table (the file must be closed or not open).
void WksFreeTable(WksTable* t);
// Asks for the sheet or named range of a three-dimensional file and whether its first row
// holds the names (dialog 26395 of the module): *item a sheet number, or 256 + the index
// of a named-range entry. 0; -999 cancelled or nothing chosen; -1000 when it cannot be shown.
int16_t AskSheetAndNamesRow(HINSTANCE module, WksTable* t, uint16_t* item, bool* names);

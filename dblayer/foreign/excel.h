// The Excel table type: one worksheet of a BIFF3, BIFF4 or BIFF5 file as a table
// (xlsread.cpp), and new BIFF4 worksheet files (xlswrite.cpp).
//
// A BIFF file is a stream of records (sheetreader.h: type word, length word, data), kept
// either as a plain file or as the "Book" stream of a compound file (ole/storage.h). A
// plain file holds one worksheet; a "Book" stream holds a workbook: its globals (from a
// BOF to an EOF), then one BOF ... EOF run per sheet. Rows and columns are words from 0;
// an XF index names a cell's format record. Records read (data bytes):
//
//   type   data
//   0009   BIFF2 BOF (refused)
//   0209   BOF of BIFF3; 0409 of BIFF4; 0809 of BIFF5 (version, kind of part, ...)
//   000A   EOF
//   000F   REFMODE: word 0 = R1C1 references (columns named C1, C2, ...), else A1
//   0042   CODEPAGE: word; the file's text is OEM text when it is the system's OEM page
//   001E   FORMAT (BIFF3): counted text (a length byte, the characters)
//   041E   FORMAT (BIFF4: an unused word; BIFF5: the format's number), counted text
//   0243   XF of BIFF3 and 0443 of BIFF4 (12 bytes: font byte, format byte, ...), 00E0 of
//          BIFF5 (16 bytes: font word, format word, ...); XF n is the n-th of them
//   020B   INDEX (BIFF3 and BIFF4: a long at data offset 8 is the stream offset of the
//          first XF; in BIFF5 that long means something else and is not used)
//   0200   DIMENSIONS: first row, last row + 1, first column, last column + 1, (word)
//   0201   BLANK: row, column, XF (written; read as no value)
//   0203   NUMBER: row, column, XF, 8-byte double
//   027E   RK: row, column, XF, RK number: bit 1 set: a signed 30-bit integer in bits 2-31;
//          else bits 2-31 are the high 30 bits of a double whose low 32 bits are 0; bit 0
//          set: divided by 100
//   00BD   MULRK: row, first column, (XF, RK) for each of n columns, last column
//   0204   LABEL: row, column, XF, length word, the characters
//   0205   BOOLERR: row, column, XF, value byte, byte 1 when the value is an error code
//   0006   FORMULA of BIFF5 (22 bytes), 0206 of BIFF3 and 0406 of BIFF4 (18 bytes): row,
//          column, XF, 8-byte result, flags, (BIFF5: 4 bytes), expression length, the
//          expression. A result whose last word is FFFF is not a number: its byte 0 is 0
//          text (in the STRING record that follows), 1 logical (byte 2 the value), 2 error
//   0207   STRING: length word, the characters (00D6 with a length byte is read alike)
//
// Dates and times are numbers whose cell format (through its XF) holds date or time
// codes: day serials, 1 = 1 January 1900, and fractions of a day. Formats 14 to 22 and
// 45 to 47 are built in (BIFF5 writes no FORMAT record for them).
//
// A created file (xlswrite.cpp) is BIFF4: the head of RCDATA 26999 (1177 bytes, ending
// with DIMENSIONS, whose last-row word at offset 1169 and last-column word at 1173 are
// patched), an optional row 0 of LABELs with the field names, one row of cells per
// record (BLANK for a null value, NUMBER, LABEL, BOOLERR; XF 15 general, 19 date, 20
// time), the trailer of RCDATA 26998 (60 bytes, ending with EOF). At most 16384 rows and
// 256 columns.
//
// A reader of these is callable on a file or a buffer without the names question:
// XlsOpenWithNames and XlsOpenBuffer below.
#pragma once

#include <cstdint>

#include "sheetreader.h"
#include "win/types.h"

constexpr uint32_t kXlsTypeId = 5;
constexpr int32_t kXlsMaxRows = 16384;
constexpr uint16_t kXlsMaxColumns = 256;
constexpr uint16_t kXlsXfCache = 4096;  // XF indexes whose format kind is remembered

// A date or time format: kind 1 date, 2 time, 3 date and time; the format's number.
struct XlsFormat {
  uint16_t kind;
  uint16_t number;
};

struct XlsTable {
  ForeignTable head;
  int16_t endReached;       // an EOF was read (names scan: the names row has ended)
  int16_t bofSeen;          // a BOF of BIFF3, BIFF4 or BIFF5 was seen
  int16_t newFile;          // created by CreateTable
  uint16_t formatCount;     // entries of formats
  uint16_t formatCapacity;
  int32_t currentRow;       // -1 before a record's first cell; writing: the last row written
  uint16_t dataStartRow;    // the first row whose cells become records
  XlsFormat* formats;       // the date and time formats (DbAlloc)
  int16_t file;             // DOS handle; 0 when the stream is in memory
  int16_t oemText;          // the file's text is in the OEM character set
  int16_t namesRow;         // the first row with text holds the field names
  uint16_t version;         // 3, 4 or 5, from the last BOF
  HGLOBAL memoryBlock;      // the "Book" stream of a compound file (locked while open)
  uint32_t start;           // stream offset of the sheet's BOF (0 in a plain file)
  uint32_t firstXf;         // stream offset of the first XF record; 0 not known
  uint32_t stringAt;        // offset just after a formula with a text result in the data
  uint16_t stringColumn;    //   rows, and its column (stringAt 0: none)
  uint16_t mulrkNext;       // the next entry of the MULRK record being read; 0 none
  bool xfCacheStale;        // the formats or the first XF changed since xfKinds was filled
  uint8_t xfKinds[kXlsXfCache];  // format kind + 1 of an XF; 0 not looked up yet
  SheetStream stream;
  SheetRecord record;       // the last record read
  uint8_t* out;             // writing: the records of one row (DbAlloc)
  uint32_t outCapacity;
};

// Frees what the table holds and the table (its file closed, its memory block freed).
void XlsFreeTable(XlsTable* t);

// Opens the Excel file at path (plain or compound) with the answer to the names question
// given: 0 and *out, or the open's result code. For tests and fuzzing; the layer must be
// started (DbLayerInit). The table is one of the layer's: the public table interface
// reads and closes it.
int16_t XlsOpenWithNames(const char* path, bool names, TableHandle** out);
// The same over size bytes held in memory, read as the "Book" stream of a compound file
// is (copied; the caller keeps bytes).
int16_t XlsOpenBuffer(const uint8_t* bytes, uint32_t size, bool names, TableHandle** out);

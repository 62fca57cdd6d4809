// What a caller of the public table interface gives the foreign table types besides
// paths and fields: their options, carried in the 14 bytes of OpenTableInfo, and the form
// of a long-text value handed to an insert.
//
// The 14 bytes are numbered as the record's little-endian image: bytes 0-3 the flags,
// 4-7 the type id word, 8-13 the rest. On success every foreign open and create sets the
// flags to 0 and the type id to its own (4, 13, 5, 6).
//
//   Delimited Text (create and open):
//     byte 0 the delimiter, word at 1 the OEM flag, word at 3 the header-line flag.
//   Fixed Length Text:
//     long at 0 the handle of a global memory block of FixedTextColumn records (open
//     only), word at 4 their count (open only), word at 6 the OEM flag, word at 12 the
//     header-line flag. A successful open overwrites the handle (see above): the caller
//     keeps it to free the block.
//   Excel and worksheet: create: word at 3 asks for a row of field names; open: the flags
//     (DB_OPEN_QUIET: no question, the table opens without fields).
//
// OEM flag 1: the file's text is in the OEM character set. Header-line flag 1: the first
// line holds the field names (written by a create, skipped or read by an open).
#pragma once

#include <cstdint>

#include "dblayer.h"
#include "win/types.h"

// Result codes of the foreign types besides the layer's (dblayer.h), which they also give
// (-1000 memory, -1001 not found, -6 access denied, -5000 in use, -5009 other open
// failures, -5015 too many open files, -4101 a failed read or move of the file position,
// -4102 a failed write, -1038 a field type the type does not hold, -1003 a record or
// sheet too large, -17 no columns given, -5005 a spreadsheet layout not recognised).
constexpr int16_t DB_NO_COLUMN = -1027;  // AlterTable: no field with the change's column number
constexpr int16_t DB_NO_FIELDS = -1025;  // no field found in the file
constexpr int16_t DB_NO_LAYOUT = -5514;  // no layout words found in the first line

// Bytes and little-endian words of OpenTableInfo by their position in the 14-byte record.
uint8_t InfoByte(const OpenTableInfo& info, int offset);
void SetInfoByte(OpenTableInfo* info, int offset, uint8_t value);
uint16_t InfoWord(const OpenTableInfo& info, int offset);
void SetInfoWord(OpenTableInfo* info, int offset, uint16_t value);

struct DelimitedTextOptions {
  char delimiter = ',';
  bool oem = false;
  bool header = false;
};
void SetDelimitedOptions(OpenTableInfo* info, const DelimitedTextOptions& options);
DelimitedTextOptions GetDelimitedOptions(const OpenTableInfo& info);

// One column of a fixed-length file. In the column block each is 39 bytes: the name (33
// bytes, NUL-terminated), the field type, the start column (from 1) and the width, words.
struct FixedTextColumn {
  char name[33];
  int16_t type;
  uint16_t start;
  uint16_t width;
};
constexpr uint32_t kFixedTextColumnSize = 39;

struct FixedTextOptions {
  HGLOBAL columns = nullptr;  // the column block, or none
  uint16_t count = 0;
  bool oem = false;
  bool header = false;
};
void SetFixedOptions(OpenTableInfo* info, const FixedTextOptions& options);
FixedTextOptions GetFixedOptions(const OpenTableInfo& info);
// A new column block holding the columns (GlobalAlloc), or nullptr when memory is short.
HGLOBAL NewFixedColumnBlock(const FixedTextColumn* columns, uint16_t count);
// Column i of a block; false when the block is too small for it.
bool GetFixedColumn(HGLOBAL block, uint16_t i, FixedTextColumn* column);
// Frees the options' column block and clears its handle and count.
void FreeFixedColumns(OpenTableInfo* info);

// Proposes a fixed-length layout from the first line of the file at path: one text column
// 10 wide per word of the line (words are runs of characters other than blank and tab),
// named by the word, at columns 1, 11, 21, ...; the header-line flag is set. An earlier
// column block of the options is freed first. 0; -1025 when nothing can be read; -5514
// when the first line holds no word or has no end within 32767 bytes (count and
// header-line flag then 0); -1000, -4101, or an open error.
int16_t TxtProposeFixedLayout(const char* path, OpenTableInfo* options);

// A long-text value given to an insert of a text table: the field's 32-bit value is the
// handle of a global memory block holding the NUL-terminated text (the flag byte 0x80: a
// null value). The caller keeps and frees the block. Reading gives instead the file offset
// of the text, which ReadMemo reads.
inline uint32_t LongTextHandleValue(HGLOBAL block) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
}
inline HGLOBAL LongTextHandle(uint32_t value) {
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value));
}

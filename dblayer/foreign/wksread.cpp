// Reading worksheet files as tables (formats in worksheet.h): the head scan, the question
// of sheet and names row, the names and structure scans that build the fields, and the
// reading of rows as records.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/dos.h"
#include "core/le.h"
#include "core/registry.h"
#include "core/text.h"
#include "foreign.h"
#include "foreignopts.h"
#include "foreignres.h"
#include "win/module.h"
#include "win/user.h"
#include "worksheet.h"

namespace {

constexpr uint16_t kLongestLabel = 518;  // a longer LABEL in the names scan is damage
// Four leading bytes and at most 256 one-byte column numbers: 4 + 256 = 260.
constexpr uint16_t kLongestHiddenColumns = 260;
constexpr uint16_t kCellText = 255;

// The kinds ending in 3, and those for hidden columns, named ranges, row formats and hidden
// sheets, are acted on only in three-dimensional files (mode 3).
enum : uint16_t {
  kBof = 0, kEof = 1, kPassword = 2, kHiddenColumns = 8, kNamedRange = 9, kInteger = 13,
  kNumber = 14, kLabel = 15, kFormula = 16, kRowFormats = 19, kLabel3 = 22, kNumber3 = 23,
  kPacked3 = 24, kFormula3 = 25, kString3 = 26, kSheetName3 = 27, kHiddenSheets = 34,
  kBareLabel = 81, kColumnTable = 150,
};

// First word of a kSheetName3 record that names a sheet; such a record with another first word is
// skipped.
constexpr uint16_t kSheetNameMarker = 14000;

// One value read from a cell.
struct CellValue {
  uint16_t column;
  int16_t type;  // DB_FT_NUMBER, DB_FT_TEXT, DB_FT_DATE, DB_FT_TIME; -1 none
  double number;
  // The converted day or time when type is DB_FT_DATE or DB_FT_TIME; numbers and texts leave it
  // alone.
  uint32_t word;
  char text[kCellText + 1];
};

using Cell = SheetCell;

// The type of a format byte: a date or time for the special date and time formats, else
// the default.
int16_t WksFormatType(uint8_t format, int16_t fallback) {
  // The three bits of 0x70 must all be set and the top bit is ignored: 0x72 and 0xF2 both give a
  // date, 0x32 gives the fallback.
  if ((format & 0x70) != 0x70) return fallback;
  switch (format & 0x0F) {
    case 2: case 3: case 4: case 9: case 10: return DB_FT_DATE;
    case 7: case 8: case 11: case 12: return DB_FT_TIME;
    default: return fallback;
  }
}

// A 10-byte extended-precision number: a 64-bit mantissa with its integer bit, then the
// sign and a 15-bit exponent biased by 16383.
double Extended(const uint8_t* p) {
  // The mantissa is stored low byte first, so it is built from p[7] down.
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | p[i];
  const uint16_t top = LeGet16(p + 8);
  const int exponent = top & 0x7FFF;
  if (exponent == 0 && mantissa == 0) return 0;
  // The highest exponent stands for infinity or not-a-number; both become NaN.
  if (exponent == 0x7FFF) return std::nan("");
  // The mantissa counts units of 2^-63. For 1.0 it is 2^63 with exponent 16383, so ldexp scales
  // 2^63 by 2^-63.
  const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (top & 0x8000) ? -v : v;
}

// A packed number of a three-dimensional file.
double Packed(int16_t v) {
  // An even value is a whole number in the upper 15 bits: 10 gives 5, -6 gives -3.
  if (!(v & 1)) return v >> 1;
  // An odd value has a signed multiplier above bit 3 and the number of its factor in bits 1 to 3.
  // 0x35: multiplier 3, factor number 2 (0.05), so 0.15.
  static const double kFactor[8] = {5000, 500, 0.05, 0.005, 0.0005, 0.00005, 0.0625, 0.015625};
  return (v >> 4) * kFactor[(v & 0x0E) >> 1];
}

// Text of a character group to ANSI through the group tables (see foreignres.h).
void WksGroupTextToAnsi(const WksTable* t, char* text) {
  // The resource starts with 32 two-byte offsets, one per group; the tables they point into follow
  // at byte 64.
  const uint32_t tables = t->groupsSize > 64 ? t->groupsSize - 64 : 0;
  auto lookup = [&](uint16_t group, uint8_t b) -> char {
    // A group without a table, an index past the end and a zero entry all give 127, never 0, since
    // a NUL would cut the text short.
    if (group >= 32) return 127;
    const uint16_t start = LeGet16(t->groups + 2 * group);
    if (start == 0xFFFF || static_cast<uint32_t>(start) + b >= tables) return 127;
    const uint8_t c = t->groups[64 + start + b];
    return c ? static_cast<char>(c) : static_cast<char>(127);
  };
  for (char* p = text; *p; ++p) {
    const auto b = static_cast<uint8_t>(*p);
    if (b < 32)
      *p = lookup(b, b);
    else if (b >= 128)
      *p = lookup(t->group, b);
  }
}

// Converts in place by the character set WksScanHead found: mode 1 is OEM, mode 2 uses the table
// loaded for version 0x0406, mode 3 the group tables.
void ToAnsi(const WksTable* t, char* text) {
  if (t->mode == 1)
    DbOemToAnsi(text, text, std::strlen(text));
  else if (t->mode == 2)
    WksTranslate(text, t->charTable);
  else
    WksGroupTextToAnsi(t, text);
}

// A cell address takes four bytes: the row as a word, then sheet and column as a byte each. False
// means the record is too short for it, which the scans and the cell reader answer with
// DB_FOREIGN_READ.
bool Address3(const SheetRecord& r, WksAddress* a) {
  return r.U16(0, &a->row) && r.U8(2, &a->sheet) && r.U8(3, &a->column);
}

bool Address3At(const SheetRecord& r, uint32_t at, WksAddress* a) {
  return r.U16(at, &a->row) && r.U8(at + 2, &a->sheet) && r.U8(at + 3, &a->column);
}

// Both ends of the range count as inside. WksScanNames moves dataStartRow below the names row, so
// from then on the names themselves are out of range.
bool WksInRange(const WksTable* t, const WksAddress& a) {
  return a.sheet == t->sheet && a.row >= t->dataStartRow && a.row <= t->lastRow &&
         a.column >= t->firstColumn && a.column <= t->lastColumn;
}

// Accepted by a three-dimensional scan: in range and not in a hidden column.
bool Counts3(const WksTable* t, const WksAddress& a) {
  // t->bits has two uses: hidden sheets from the head scan until the sheet question is answered,
  // hidden columns from the structure scan on. This test is valid only in the second phase.
  return WksInRange(t, a) && !WksTestBit(t->bits, a.column);
}

// Grows the list by one entry. t->entries is replaced only after the allocation succeeded, so a
// failure leaves the old pointer and count for WksFreeTable.
int16_t AddEntry(WksTable* t, const char* name, const WksAddress& first, const WksAddress& last) {
  void* block = t->entries;
  const uint32_t size = (t->entryCount + 1u) * sizeof(WksSheetEntry);
  if (!block) block = DbAlloc(size);
  else if (DbRealloc(&block, size) != 0) block = nullptr;
  if (!block) return DB_NO_MEMORY;
  t->entries = static_cast<WksSheetEntry*>(block);
  WksSheetEntry& e = t->entries[t->entryCount++];
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  // Needs the group tables; they are there because entries are added only in mode 3, which the BOF
  // sets after loading them.
  WksGroupTextToAnsi(t, e.name);
  e.first = first;
  e.last = last;
  return 0;
}

// A name of at most 15 characters that must end with a NUL within its 16 bytes (and
// within the record).
bool Name16(const SheetRecord& r, uint32_t at, char* out) {
  if (at >= r.length) return false;
  // The search stops at the field's 16 bytes or the record's end, whichever comes first, and
  // nothing is copied until the NUL is found. A name without one is refused, not cut.
  const uint32_t room = std::min<uint32_t>(16, r.length - at);
  const void* nul = std::memchr(r.data + at, 0, room);
  if (!nul) return false;
  const auto n = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (r.data + at));
  std::memcpy(out, r.data + at, n + 1);
  return true;
}

// Reads from the start up to the BOF (wk1 family) or through the EOF (three-dimensional).
int16_t WksScanHead(WksTable* t, HINSTANCE module) {
  // The mode on entry is 1, so records ahead of the BOF are passed over. The BOF then decides
  // whether the scan ends there or goes on collecting names and hidden sheets.
  int16_t rc = SheetStreamSeek(&t->stream, 0);
  SheetRecord& r = t->record;
  while (rc == 0) {
    rc = SheetReadRecord(&t->stream, &r);
    if (rc != 0) return rc;
    if (r.type == kBof) {
      uint16_t version = 0;
      // The length of the BOF tells the families apart: 26 bytes for a three-dimensional file, 2
      // bytes for the wk1 family.
      if (r.length == 26) {
        r.U16(0, &version);
        if (version != 0x1000 && version != 0x1002) return DB_SHEET_LAYOUT;
        uint8_t group = 0;
        // The two corners of the used area; their sheet numbers bound the list that FillSheetList
        // offers.
        Address3At(r, 4, &t->fileFirst);
        Address3At(r, 8, &t->fileLast);
        r.U8(16, &group);
        t->group = group;
        // A further BOF of this kind uses the tables already loaded, so the resource handle is not
        // overwritten.
        if (!t->groups) {
          t->groups = WksLoadTable(module, IDR_WORKSHEET_GROUPS, 64, &t->resource, &t->groupsSize);
          if (!t->groups) return DB_NO_MEMORY;
        }
        t->mode = 3;
        t->head.handle.fieldCount = 0;
        // Goes on to the EOF, because named ranges, sheet names and hidden sheets come after the
        // BOF and are needed for the question.
        continue;
      }
      if (r.length != 2) return DB_SHEET_LAYOUT;
      r.U16(0, &version);
      if (version == 0x0404 || version == 0x0405) {
        t->mode = 1;
      } else if (version == 0x0406) {
        t->mode = 2;
        uint32_t size = 0;
        t->charTable = WksLoadTable(module, IDR_ANSI_FROM_WK1, 256, &t->resource, &size);
        if (!t->charTable) return DB_NO_MEMORY;
      } else {
        return DB_SHEET_LAYOUT;
      }
      return 0;
    }
    if (t->mode != 3) continue;
    uint16_t word = 0;
    char name[16];
    switch (r.type) {
      case kEof:
        return 0;
      case kPassword:
        return DB_READONLY;
      case kNamedRange: {
        // The 26 bytes are a word that must be 0, a 16-byte name at 2 and the corner addresses at
        // 18 and 22. Another length or first word is skipped; a bad name in a matching record
        // fails the open.
        if (r.length != 26 || !r.U16(0, &word) || word != 0) break;
        WksAddress first{}, last{};
        if (!Name16(r, 2, name) || !Address3At(r, 18, &first) || !Address3At(r, 22, &last))
          return DB_FOREIGN_READ;
        rc = AddEntry(t, name, first, last);
        break;
      }
      case kSheetName3: {
        if (r.length < 6 || r.length > 20 || !r.U16(0, &word) || word != kSheetNameMarker) break;
        // A sheet name shares the entry list with the ranges; the row kWksSheetNameRow marks it,
        // and only its sheet number and name are used.
        WksAddress first{kWksSheetNameRow, 0, 0};
        r.U8(2, &first.sheet);
        if (!Name16(r, 4, name)) return DB_FOREIGN_READ;
        rc = AddEntry(t, name, first, WksAddress{});
        break;
      }
      case kHiddenSheets:
        // Each byte is the number of a hidden sheet. The bits keep these sheets out of the list in
        // FillSheetList.
        if (r.length < 256)
          for (uint16_t i = 0; i < r.length; ++i) WksSetBit(t->bits, r.data[i]);
        break;
      default:
        break;
    }
  }
  return rc;
}

// The names scan: the text of the first row that holds labels names the columns.
int16_t WksScanNames(WksTable* t, SheetColumns* columns) {
  // -1 means no label has been seen yet; the first one fixes the row.
  t->currentRow = -1;
  t->endReached = 0;
  int16_t rc = SheetStreamSeek(&t->stream, 0);
  SheetRecord& r = t->record;
  char text[kCellText + 1];
  while (rc == 0 && !t->endReached) {
    rc = SheetReadRecord(&t->stream, &r);
    if (rc != 0) break;
    if (r.type == kEof) {
      t->endReached = 1;
      break;
    }
    uint16_t column = 0, row = 0;
    uint32_t textAt = 0;
    if (t->mode != 3 && r.type == kLabel) {
      // The cell head is a format byte, the column at 1 and the row at 3. One more byte stands at
      // 5 before the text, which starts at 6.
      if (r.length > kLongestLabel || !r.U16(1, &column) || !r.U16(3, &row) || !r.Has(5, 1))
        return DB_FOREIGN_READ;
      textAt = 6;
    } else if (t->mode == 3 && r.type == kLabel3) {
      WksAddress a{};
      if (r.length > kLongestLabel || !Address3(r, &a) || !r.Has(4, 1)) return DB_FOREIGN_READ;
      // Hidden columns are not known yet, since the structure scan collects them later, so only
      // the range can be tested here.
      if (!WksInRange(t, a)) continue;
      column = a.column;
      row = a.row;
      textAt = 5;
    } else {
      continue;
    }
    // The first label met in the file chooses the names row, and a label of another row ends the
    // scan. With labels in row 2 and then one in row 3, row 2 gives the names and dataStartRow
    // becomes 3.
    if (t->currentRow == -1) {
      t->currentRow = row;
    } else if (row != t->currentRow) {
      break;
    }
    r.Text(textAt, text, kCellText, nullptr);
    ToAnsi(t, text);
    // The type is left open with -1; the structure scan finds it from the cells below.
    rc = SheetDefineColumn(columns, column, -1, text);
  }
  if (rc != 0) return rc;
  if (t->currentRow == -1) return DB_NO_FIELDS;
  t->dataStartRow = static_cast<uint16_t>(t->currentRow + 1);
  // The named columns now set the expected number, in place of the kNoLimit the open started with.
  columns->expected = columns->count;
  return 0;
}

// One record of the structure scan of a wk1-family file.
int16_t ScanRecord(WksTable* t, const SheetRecord& r, SheetColumns* c) {
  uint8_t format = 0;
  uint16_t column = 0, row = 0;
  auto address = [&] { return r.U8(0, &format) && r.U16(1, &column) && r.U16(3, &row); };
  switch (r.type) {
    case kInteger:
    case kNumber:
    case kLabel: {
      if (!address()) return DB_FOREIGN_READ;
      // Rows above the data, the names row among them, must not decide a column's type: a label
      // naming a number column would make it text.
      if (row < t->dataStartRow) return 0;
      const int16_t type = r.type == kLabel ? DB_FT_TEXT : WksFormatType(format, DB_FT_NUMBER);
      return SheetDefineColumn(c, column, type, nullptr);
    }
    case kFormula: {
      // The result is an 8-byte number at 5, its sign and exponent in the last two bytes. An
      // exponent of all ones marks a text result: 1.0 has 0x3FF0 there and stays a number, 0x7FF0
      // makes the column text.
      uint8_t top[2];
      if (!address() || !r.Has(5, 8)) return DB_FOREIGN_READ;
      if (row < t->dataStartRow) return 0;
      top[0] = r.data[11];
      top[1] = r.data[12];
      const bool textResult = (LeGet16(top) & 0x7FF0) == 0x7FF0;
      return SheetDefineColumn(c, column, textResult ? DB_FT_TEXT : WksFormatType(format, DB_FT_NUMBER),
                               nullptr);
    }
    case kColumnTable:
      // The table has 6 bytes per column, so 60 bytes reserve 10 columns. With a names row the
      // names have already set the columns.
      return c->namesRow ? 0 : SheetReserveColumns(c, r.length / 6u);
    default:
      return 0;
  }
}

// One record of the structure scan of a three-dimensional file.
int16_t ScanRecord3(WksTable* t, const SheetRecord& r, SheetColumns* c) {
  WksAddress a{};
  uint8_t sheet = 0;
  switch (r.type) {
    case kHiddenColumns:
      if (r.length > kLongestHiddenColumns || !r.U8(0, &sheet)) return DB_FOREIGN_READ;
      // The column numbers start at byte 4. A bit affects the records that follow in this scan,
      // and later the reading of all rows.
      if (sheet == t->sheet)
        for (uint16_t i = 4; i < r.length; ++i) WksSetBit(t->bits, r.data[i]);
      return 0;
    case kRowFormats: {
      uint8_t zero = 0;
      uint16_t row = 0;
      if (!r.U8(0, &sheet) || !r.U8(1, &zero) || !r.U16(2, &row)) return DB_FOREIGN_READ;
      if (sheet != t->sheet || zero != 0 || row < t->dataStartRow || row > t->lastRow) return 0;
      uint32_t column = 0;
      // Walks runs of columns from column 0. A run takes 4 bytes for one column, or 5 when the top
      // bit of its fourth byte is set; the fifth then holds the run length less one. A fifth byte
      // of 9 covers 10 columns.
      for (uint32_t at = 4; at + 4 <= r.length && column < 256;) {
        uint32_t run = 1, size = 4;
        if (r.data[at + 3] & 0x80) {
          if (!r.Has(at, 5)) return DB_FOREIGN_READ;
          run = r.data[at + 4] + 1u;
          size = 5;
        }
        // Number cells of these files carry no format byte of their own, so date and time fields
        // are found from the row formats. Other formats give -1 and define nothing.
        const int16_t type = WksFormatType(r.data[at], -1);
        // The column advances for skipped columns too, since its number comes only from its place
        // in the runs.
        for (uint32_t k = 0; k < run && column < 256; ++k, ++column) {
          if (type == -1 || column < t->firstColumn || column > t->lastColumn ||
              WksTestBit(t->bits, static_cast<uint8_t>(column)))
            continue;
          const int16_t rc = SheetDefineColumn(c, static_cast<uint16_t>(column), type, nullptr);
          if (rc != 0) return rc;
        }
        at += size;
      }
      return 0;
    }
    case kLabel3:
    case kString3:
    case kNumber3:
    case kPacked3:
      if (!Address3(r, &a)) return DB_FOREIGN_READ;
      if (!Counts3(t, a)) return 0;
      return SheetDefineColumn(c, a.column,
                               r.type == kLabel3 || r.type == kString3 ? DB_FT_TEXT : DB_FT_NUMBER,
                               nullptr);
    case kFormula3: {
      // The word at 12 is the sign and exponent of the 10-byte result at 4. 0xFFFF there means no
      // number, so the formula defines no column; a kString3 record defines a text column by
      // itself.
      uint16_t top = 0;
      if (!Address3(r, &a) || !r.U16(12, &top)) return DB_FOREIGN_READ;
      if (!Counts3(t, a) || top == 0xFFFF) return 0;
      return SheetDefineColumn(c, a.column, DB_FT_NUMBER, nullptr);
    }
    default:
      return 0;
  }
}

int16_t WksScanStructure(WksTable* t, SheetColumns* columns) {
  // Reads from the start of the file again until the columns are complete or the EOF comes. The
  // names scan has already set dataStartRow when there is a names row.
  t->endReached = 0;
  int16_t rc = SheetStreamSeek(&t->stream, 0);
  while (rc == 0 && !t->endReached && !SheetColumnsDone(columns)) {
    rc = SheetReadRecord(&t->stream, &t->record);
    if (rc != 0) break;
    if (t->record.type == kEof)
      t->endReached = 1;
    else
      rc = t->mode == 3 ? ScanRecord3(t, t->record, columns) : ScanRecord(t, t->record, columns);
  }
  return rc;
}

// Reads the next record and gives the value of its cell, if any.
int16_t WksReadCell(WksTable* t, CellValue* v, Cell* what) {
  *what = Cell::kNone;
  SheetRecord& r = t->record;
  int16_t rc = SheetReadRecord(&t->stream, &r);
  if (rc != 0) return rc;
  if (r.type == kEof) {
    // The end of the file also completes the row being read, so it is reported as the end of a
    // record.
    t->endReached = 1;
    *what = Cell::kEndRecord;
    return 0;
  }
  uint16_t row = 0;
  v->type = -1;
  if (t->mode != 3) {
    uint8_t format = 0;
    const bool cell = r.type == kInteger || r.type == kNumber || r.type == kLabel ||
                      r.type == kBareLabel || r.type == kFormula;
    if (!cell) return 0;
    if (!r.U8(0, &format) || !r.U16(1, &v->column) || !r.U16(3, &row)) return DB_FOREIGN_READ;
    int16_t small = 0;
    switch (r.type) {
      case kInteger:
        if (!r.I16(5, &small)) return DB_FOREIGN_READ;
        v->number = small;
        v->type = DB_FT_NUMBER;
        break;
      case kNumber:
      case kFormula:
        if (!r.F64(5, &v->number)) return DB_FOREIGN_READ;
        // A formula with a text result keeps no number; its value is not read.
        v->type = std::isnan(v->number) || std::isinf(v->number) ? -1 : DB_FT_NUMBER;
        break;
      case kLabel:
        if (!r.Has(5, 1)) return DB_FOREIGN_READ;
        r.Text(6, v->text, kCellText, nullptr);
        v->type = DB_FT_TEXT;
        break;
      default:  // kBareLabel
        // This kind has its text directly after the cell head, one byte earlier than kLabel.
        r.Text(5, v->text, kCellText, nullptr);
        v->type = DB_FT_TEXT;
        break;
    }
    // The format byte turns a number into a date or time here, so wk1-family values arrive at
    // StoreCell already converted.
    if (v->type == DB_FT_NUMBER) {
      const int16_t kind = WksFormatType(format, DB_FT_NUMBER);
      if (kind == DB_FT_DATE) {
        v->type = SheetSerialToDay(v->number, true, &v->word) ? DB_FT_DATE : -1;
      } else if (kind == DB_FT_TIME) {
        v->word = SheetSerialToTime(v->number);
        v->type = DB_FT_TIME;
      }
    }
  } else {
    WksAddress a{};
    const bool cell = r.type == kLabel3 || r.type == kString3 || r.type == kNumber3 ||
                      r.type == kFormula3 || r.type == kPacked3;
    if (!cell) return 0;
    if (!Address3(r, &a)) return DB_FOREIGN_READ;
    v->column = a.column;
    row = a.row;
    uint16_t top = 0;
    int16_t packed = 0;
    switch (r.type) {
      case kLabel3:
        if (!r.Has(4, 1)) return DB_FOREIGN_READ;
        r.Text(5, v->text, kCellText, nullptr);
        v->type = DB_FT_TEXT;
        break;
      case kString3:
        r.Text(4, v->text, kCellText, nullptr);
        v->type = DB_FT_TEXT;
        break;
      case kNumber3:
      case kFormula3:
        if (!r.Has(4, 10) || !r.U16(12, &top)) return DB_FOREIGN_READ;
        // Leaves before the row is looked at, so unlike a wk1 formula without a number this cell
        // does not fix the row.
        if (top == 0xFFFF) return 0;
        v->number = Extended(r.data + 4);
        v->type = DB_FT_NUMBER;
        break;
      default:  // kPacked3
        if (!r.I16(4, &packed)) return DB_FOREIGN_READ;
        v->number = Packed(packed);
        v->type = DB_FT_NUMBER;
        break;
    }
    // Must come before the row tests: a cell of another sheet or a hidden column would otherwise
    // set currentRow or end the record.
    if (!Counts3(t, a)) return 0;
  }
  if (row < t->dataStartRow) return 0;
  if (t->currentRow == -1) {
    t->currentRow = row;
  } else if (row != t->currentRow) {
    // A cell of the next row ends the record; it is read again for the next one.
    t->currentRow = row;
    *what = Cell::kEndRecord;
    // With currentRow 4, a cell of row 5 sets currentRow to 5, reports the end and goes back to
    // its own head. The next call reads the same cell, now in the current row. Without the step
    // back the first cell of each new row would be lost.
    return SheetStreamSeek(&t->stream, r.headOffset);
  }
  if (v->type == DB_FT_TEXT) ToAnsi(t, v->text);
  // A cell that holds no value (a text formula, a date out of range) still fixes the row.
  *what = v->type == -1 ? Cell::kNone : Cell::kValue;
  return 0;
}

// Stores a cell's value into its field; in three-dimensional files a number read for a
// date or time field is a day serial.
void StoreCell(const WksTable* t, SheetRow* row, const FieldDesc& f, CellValue* v) {
  // The cell reader gives only numbers and texts in these files, so the field's type, found from
  // the row formats, decides the conversion.
  if (t->mode == 3 && v->type == DB_FT_NUMBER && (f.type == DB_FT_DATE || f.type == DB_FT_TIME)) {
    if (f.type == DB_FT_TIME) {
      v->word = SheetSerialToTime(v->number);
      v->type = DB_FT_TIME;
    } else if (SheetSerialToDay(v->number, true, &v->word)) {
      v->type = DB_FT_DATE;
    } else {
      return;  // stays null
    }
  }
  // SheetRowStore gets an untyped pointer, so it must point at the member that belongs to the
  // type.
  const void* value = v->type == DB_FT_NUMBER ? static_cast<const void*>(&v->number)
                      : v->type == DB_FT_TEXT ? static_cast<const void*>(v->text)
                                              : static_cast<const void*>(&v->word);
  SheetRowStore(row, f, v->type, value);
}

int16_t CloseRead(WksTable* t, int16_t rc) {
  // The handle is kept in the table, so the file is closed before the table is freed; WksFreeTable
  // does not close it. Returning rc lets callers clean up and return in one statement.
  DosCloseFile(t->file);
  WksFreeTable(t);
  return rc;
}

}  // namespace

// ---- Shared with the writer ----

const uint8_t* WksLoadTable(HINSTANCE module, uint16_t id, uint32_t minSize, HGLOBAL* resource,
                            uint32_t* size) {
  HRSRC found = FindResource(module, MAKEINTRESOURCE(id), RT_RCDATA);
  if (!found) return nullptr;
  const DWORD bytes = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  // The minimum protects later lookups: 64 bytes hold all 32 group offsets, and 256 let
  // WksTranslate index with any byte. On failure *resource and *size are not set.
  if (!data || bytes < minSize) {
    if (loaded) FreeResource(loaded);
    return nullptr;
  }
  *resource = loaded;
  if (size) *size = bytes;
  return data;
}

// Works in place on a table of 256 entries. A zero entry becomes 127, so the text keeps its
// length.
void WksTranslate(char* text, const uint8_t* table) {
  for (char* p = text; *p; ++p) {
    const uint8_t c = table[static_cast<uint8_t>(*p)];
    *p = c ? static_cast<char>(c) : static_cast<char>(127);
  }
}

void WksFreeTable(WksTable* t) {
  if (!t) return;
  // The character tables point into this resource, so no text can be converted afterwards.
  if (t->resource) FreeResource(t->resource);
  SheetStreamClose(&t->stream);
  SheetFreeRecord(&t->record);
  DbFree(t->head.handle.fields);
  DbFree(t->entries);
  DbFree(t->out);
  DbFree(t);
}

// ---- Entries ----

int16_t WksOpenTable(uint32_t, const char* path, TableHandle** out, OpenTableInfo* info,
                     HINSTANCE module) {
  // The steps depend on their order: the head scan finds the format and the sheets, the user
  // chooses, the names scan fixes the first data row, and the structure scan builds the fields
  // from the rows below. A failure after the file is open goes through CloseRead.
  if (!path || !out || !info) return DB_BAD_ARG;
  auto* t = static_cast<WksTable*>(DbAlloc(sizeof(WksTable)));
  if (!t) return DB_NO_MEMORY;
  int16_t rc = ForeignOpenFile(path, false, &t->file);
  if (rc != 0) {
    // The file did not open, so the table alone is freed.
    WksFreeTable(t);
    return rc;
  }
  t->mode = 1;
  std::snprintf(t->head.handle.path, sizeof t->head.handle.path, "%s", path);
  if (SheetStreamOpenFile(&t->stream, t->file) != 0) return CloseRead(t, DB_NO_MEMORY);
  // A quiet open asks nothing and scans nothing, so the table comes back without fields or a
  // chosen range.
  if (info->flags & DB_OPEN_QUIET) {
    info->flags = 0;
    info->typeId = kWksTypeId;
    *out = &t->head.handle;
    return 0;
  }
  rc = WksScanHead(t, module);
  if (rc != 0) return CloseRead(t, rc);

  SheetColumns columns{};
  columns.expected = kNoLimit;
  bool names = true;
  if (t->mode == 3) {
    uint16_t item = 0;
    rc = AskSheetAndNamesRow(module, t, &item, &names);
    if (rc != 0) return CloseRead(t, rc);
    // Up to 255 the item is a sheet number; from 256 on it is an entry index plus 256, so 258
    // means entries[2].
    if (item > 255) {
      const WksSheetEntry& e = t->entries[item - 256];
      t->sheet = e.first.sheet;
      t->dataStartRow = e.first.row;
      t->lastRow = e.last.row;
      t->firstColumn = e.first.column;
      t->lastColumn = e.last.column;
      // A range tells its width beforehand: columns 2 to 5 reserve 4. Corners in reverse order
      // reserve nothing.
      if (t->lastColumn >= t->firstColumn)
        rc = SheetReserveColumns(&columns, t->lastColumn - t->firstColumn + 1u);
    } else {
      // A whole sheet is the widest range, so the range tests apply to it unchanged.
      t->sheet = item;
      t->dataStartRow = 0;
      t->lastRow = 0xFFFF;
      t->firstColumn = 0;
      t->lastColumn = 255;
    }
  } else {
    rc = AskNamesRow(module, &names);
  }
  // The bits still mark hidden sheets. They must be cleared after the question and before the
  // structure scan, or those numbers would hide columns.
  std::memset(t->bits, 0, sizeof t->bits);
  t->namesRow = names;
  columns.namesRow = names;
  if (rc == 0 && names) rc = WksScanNames(t, &columns);
  if (rc == 0) rc = WksScanStructure(t, &columns);
  if (rc == 0) rc = SheetFinishColumns(&columns, &t->head.handle);
  // The working array is freed whether the scans succeeded or not.
  DbFree(columns.fields);
  if (rc != 0) return CloseRead(t, rc);
  // The scans used the same stream and state, so both are reset; WksReadNext can then start at the
  // first row without a WksReadFirst.
  t->endReached = 0;
  t->currentRow = -1;
  rc = SheetStreamSeek(&t->stream, 0);
  if (rc != 0) return CloseRead(t, rc);
  info->flags = 0;
  info->typeId = kWksTypeId;
  *out = &t->head.handle;
  return 0;
}

int16_t WksReadNext(TableHandle* handle, uint16_t, const void*, uint32_t, uint16_t* count,
                    void* buffers) {
  auto* t = reinterpret_cast<WksTable*>(handle);
  // Null buffers are accepted when *count is 0.
  if (!t || !count || (*count && !buffers)) return DB_BAD_ARG;
  if (t->newFile) return DB_NO_ENTRY;
  // The two callbacks share this value: the first fills it from a cell, the second stores it in
  // the field.
  CellValue v;
  return SheetReadRecords(
      t->head.handle, &t->endReached, &t->currentRow, count, buffers,
      [&](Cell* what, uint16_t* column) {
        const int16_t rc = WksReadCell(t, &v, what);
        *column = v.column;
        return rc;
      },
      [&](SheetRow* row, const FieldDesc& f) { StoreCell(t, row, f, &v); });
}

int16_t WksReadFirst(TableHandle* handle, uint16_t, uint16_t* count, void* buffers) {
  auto* t = reinterpret_cast<WksTable*>(handle);
  if (!t) return DB_BAD_ARG;
  if (t->newFile) return DB_NO_ENTRY;
  // Rewinding alone is not enough: a leftover currentRow would make the first cell look like the
  // start of another row.
  const int16_t rc = SheetStreamSeek(&t->stream, 0);
  if (rc != 0) return rc;
  t->endReached = 0;
  t->currentRow = -1;
  return WksReadNext(handle, 0, nullptr, 0, count, buffers);
}

// ---- The sheet question ----

namespace {

struct SheetQuestion {
  WksTable* table;
  // The item data of the chosen line: a sheet number, or 256 plus an entry index.
  uint16_t item;
  bool names;
};

const char kSheetProperty[] = "SheetQuestion";

void FillSheetList(HWND dlg, const WksTable* t) {
  char prefix[32];
  if (!ForeignLoadString(36500, prefix, sizeof prefix)) std::strcpy(prefix, "Sheet ");
  // The counter is wider than a byte so that the loop can end when the last sheet is 255.
  for (uint32_t s = t->fileFirst.sheet; s <= t->fileLast.sheet; ++s) {
    if (WksTestBit(t->bits, static_cast<uint8_t>(s))) continue;
    char name[16] = {};
    // Looks for the sheet's own name; when several entries name it the last one counts, and
    // without one the letters below are used.
    for (uint16_t k = 0; k < t->entryCount; ++k)
      if (t->entries[k].first.row == kWksSheetNameRow && t->entries[k].first.sheet == s)
        std::memcpy(name, t->entries[k].name, sizeof name);
    if (!name[0]) SheetColumnLetters(s, name);
    char text[64];
    std::snprintf(text, sizeof text, "%s%s", prefix, name);
    const LRESULT at = SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The number goes with the line because list positions differ from sheet numbers once a hidden
    // sheet is left out.
    SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(s));
  }
  for (uint16_t k = 0; k < t->entryCount; ++k) {
    if (t->entries[k].first.row == kWksSheetNameRow) continue;
    const LRESULT at = SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(t->entries[k].name));
    // Adding 256 keeps ranges apart from the sheet numbers 0 to 255.
    SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_SETITEMDATA, static_cast<WPARAM>(at), 256 + k);
  }
  SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_SETCURSEL, 0, 0);
}

BOOL SheetDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Only WM_INITDIALOG brings the question's address, so it is kept as a window property for
      // the later commands.
      SetProp(dlg, kSheetProperty, reinterpret_cast<HANDLE>(lParam));
      auto* q = reinterpret_cast<SheetQuestion*>(lParam);
      CheckDlgButton(dlg, IDC_NAMES_ROW, q->names ? BST_CHECKED : BST_UNCHECKED);
      FillSheetList(dlg, q->table);
      return TRUE;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      const bool chosen = id == IDOK || (id == IDC_SHEET_LIST && HIWORD(wParam) == LBN_DBLCLK);
      if (chosen) {
        auto* q = static_cast<SheetQuestion*>(GetProp(dlg, kSheetProperty));
        const LRESULT at = SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_GETCURSEL, 0, 0);
        // Without a selected line there is no answer, so the dialog ends as cancelled.
        if (at == LB_ERR) {
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        }
        q->item = static_cast<uint16_t>(
            SendDlgItemMessage(dlg, IDC_SHEET_LIST, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
        q->names = IsDlgButtonChecked(dlg, IDC_NAMES_ROW) == BST_CHECKED;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY:
      // A window property has to be removed before its window is gone.
      RemoveProp(dlg, kSheetProperty);
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

int16_t AskSheetAndNamesRow(HINSTANCE module, WksTable* t, uint16_t* item, bool* names) {
  // The question can live on the stack because DialogBoxParam returns only after the dialog has
  // ended. The caller's *names sets the check box at the start, and both results are written only
  // after OK.
  SheetQuestion q{t, 0, *names};
  const int result = DialogBoxParam(module, MAKEINTRESOURCE(IDD_SHEET_CHOICE), DbOwnerWindow(),
                                    SheetDialogProc, reinterpret_cast<LPARAM>(&q));
  // -1 means that the dialog could not be shown at all, which is kept apart from the user
  // cancelling it.
  if (result == -1) return DB_NO_MEMORY;
  if (result != IDOK) return DB_CANCELLED;
  *item = q.item;
  *names = q.names;
  return 0;
}

// The pieces every foreign table type shares: type records, texts, files, values, fields.
#include "foreigntable.h"

#include <cstring>

#include "core/dos.h"
#include "core/registry.h"
#include "exprconv.h"
#include "foreign.h"
#include "talwexpr.h"
#include "win/kernel.h"

namespace {

// Gives the foreign table types their common steps: describing a type, opening and writing files,
// converting values and laying out fields. ForeignLayoutFields sets the record form the others
// rely on, a flag byte at valueOffset with the value right after it; ForeignStoreValue and
// ForeignFormatValue convert to and from that form through the layer's shared expression
// environment. Whatever changes a field's type or width must therefore lay the fields out again
// before records are used, as the sheet copy and AlterFields do. File functions turn DOS errors
// and short transfers into layer codes.
struct ForeignText {
  uint16_t id;
  const char* text;
};

// Type descriptions (at most 80 characters), the worksheet type's extra text (at most 29),
// the prefix of generated field names (at most 26) and of sheet names in the sheet list.
const ForeignText kTexts[] = {
    {255, "Fixed-length text file: each field in its own columns of a line"},
    {267, "Delimited text file: one record a line, fields between delimiters"},
    {268, "Worksheet file (wk1, wks, wrk, wr1, wk3, wk4)"},
    {269, "Excel worksheet (BIFF3 to BIFF5)"},
    {271, "Field"},
    {36500, "Sheet "},
    {39100, "Worksheet files"},
};

}  // namespace

// Clears the whole image before filling it, so any adjustment for a particular type has to come
// afterwards.
void InitFileTypeRecord(CategoryRecord* r, uint32_t typeId, const char* ext, const char* display,
                        uint16_t descriptionId) {
  std::memset(r->image, 0, CR_SIZE);
  r->extension = nullptr;
  r->thirdText = nullptr;
  r->driverText = nullptr;
  for (int row = 0; row < 8; ++row) {
    const int16_t words[7] = {-1, -1, -1, 255, 1, 1, 0};
    // Each row takes 14 bytes, seven words: word 3 of row 2 lands at 2 * 14 + 6 = 34.
    for (int w = 0; w < 7; ++w) r->SetWord(static_cast<uint16_t>(row * 14 + w * 2), words[w]);
  }
  r->SetTypeId(typeId);
  r->SetText(CR_EXT_INLINE, 4, ext);
  r->SetText(CR_DISPLAY_NAME, CR_DISPLAY_NAME_LEN, display);
  ForeignLoadString(descriptionId, reinterpret_cast<char*>(r->image + CR_DESCRIPTION),
                    CR_DESCRIPTION_LEN);
  r->SetWord(342, -1);
}

// Call after InitFileTypeRecord, which would wipe these words. The field type serves as the row
// number, so this changes word 0 of the text row, word 1 of the date row and word 5 of the picture
// row.
void SetSheetTypeRecord(CategoryRecord* r) {
  r->SetWord(DB_FT_TEXT * 14, 255);
  r->SetWord(DB_FT_DATE * 14 + 2, 0);
  r->SetWord(DB_FT_PICTURE * 14 + 10, 0);
  r->SetWord(226, 1);
}

// Returns the length without the NUL. An unknown id gives an empty string and 0; with a size of 0
// or less the buffer is not touched.
int ForeignLoadString(uint16_t id, char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  for (const ForeignText& t : kTexts) {
    if (t.id != id) continue;
    size_t n = std::strlen(t.text);
    // Leaves room for the NUL: "Field" into a buffer of 4 becomes "Fie" and returns 3.
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, t.text, n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return 0;
}

// Expects a real error: a dosError of 0 would fall to the default and come back as DB_OPEN. The
// path is looked at only for a sharing error.
int16_t ForeignOpenError(uint16_t dosError, const char* path) {
  switch (dosError) {
    case DOSERR_NOT_FOUND:
    case DOSERR_PATH_NOT_FOUND:
      return DB_NOT_FOUND;
    case DOSERR_TOO_MANY_OPEN:
      return DB_TOO_MANY_OPEN;
    case DOSERR_ACCESS:
      return DB_READONLY;
    case DOSERR_SHARING: {
      // Another open holds the file: in use when it exists, else the path is wrong.
      uint8_t find[DOS_FIND_RECORD] = {};
      return DosFindFirst(path, 0x27, find) == 0 ? DB_IN_USE : DB_NOT_FOUND;
    }
    default:
      return DB_OPEN;
  }
}

// A path that the table's handle cannot hold whole would name another file later (at a
// delete): such a path is refused.
bool PathFits(const char* path) { return std::strlen(path) < sizeof(TableHandle::path); }

int16_t ForeignOpenFile(const char* path, bool forWriting, int16_t* handle) {
  if (!PathFits(path)) return DB_BAD_ARG;
  uint16_t rc = DosOpenFile(path, (forWriting ? DOS_READWRITE : DOS_READ) | DOS_DENY_NONE, handle);
  // A file that refuses writing is opened for reading instead, and the result is still 0, so
  // success does not tell the caller that writing is possible.
  if (rc == DOSERR_ACCESS && forWriting) rc = DosOpenFile(path, DOS_READ | DOS_DENY_NONE, handle);
  return rc == 0 ? 0 : ForeignOpenError(rc, path);
}

int16_t ForeignCreateFile(const char* path, int16_t* handle) {
  if (!PathFits(path)) return DB_BAD_ARG;
  // Keeps the system from showing its own error box, for instance for a drive that is not ready.
  // The mode applies to the whole process, so it is put back right after the call.
  const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  const uint16_t rc = DosCreateFile(path, handle);
  SetErrorMode(old);
  return rc == 0 ? 0 : ForeignOpenError(rc, path);
}

int16_t ForeignSeek(int16_t file, uint32_t offset) {
  uint32_t pos = 0;
  // Success also requires that the position reached is the one asked for.
  return DosSeekFile(file, offset, &pos) == 0 && pos == offset ? 0 : DB_FOREIGN_READ;
}

int16_t ForeignWrite(int16_t file, const void* bytes, uint32_t n) {
  if (n == 0) return 0;  // a write of 0 bytes would cut the file at the position
  uint32_t put = 0;
  // A full disk can show up as a short count without an error code, so the count is compared too.
  return DosWriteFile(file, bytes, n, &put) == 0 && put == n ? 0 : DB_FOREIGN_WRITE;
}

uint32_t ForeignTell(int16_t file) {
  uint32_t pos = 0;
  // Moving by 0 from the current position reports where the file stands. A failure returns 0,
  // which looks the same as the start of the file.
  return Int21Seek(file, 0, 1, &pos) == 0 ? pos : 0;
}

bool ForeignStoreValue(int16_t srcType, const void* src, const FieldDesc& f, uint8_t* rec) {
  // The value is marked null first and the mark is removed only after a successful conversion, so
  // each early return leaves a null field.
  rec[f.valueOffset] = 0x80;
  const ExprEnv* env = LayerExprEnv();
  // Long text lies inside the type range but is refused by name: its field holds a handle or a
  // file offset, not a value to convert.
  if (!env || f.type < DB_FT_NUMBER || f.type > DB_FT_LOGICAL || f.type == DB_FT_MEMO) return false;
  const ExprSourceDesc s{srcType};
  const ExprDestDesc d{f.type, static_cast<int16_t>(f.width), f.decimals};
  int16_t isNull = 0;
  exprconv::StoreValueInField(*env, &s, 0, src, &d, &isNull, rec + f.valueOffset + 1,
                              exprconv::ConvArith::kDivide);
  if (isNull) return false;
  rec[f.valueOffset] = 0;
  return true;
}

// The buffer needs at least one byte even for width 0, since it is emptied first. A return of 0
// can mean a null value, a type that is not converted or an empty text.
uint16_t ForeignFormatValue(const FieldDesc& f, const uint8_t* rec, uint16_t width, char* out) {
  out[0] = 0;
  if (rec[f.valueOffset] & 0x80) return 0;
  const ExprEnv* env = LayerExprEnv();
  if (!env || f.type < DB_FT_NUMBER || f.type > DB_FT_LOGICAL || f.type == DB_FT_MEMO) return 0;
  const ExprSourceDesc s{f.type};
  const ExprDestDesc d{DB_FT_TEXT, static_cast<int16_t>(width), 0};
  int16_t isNull = 0;
  exprconv::StoreValueInField(*env, &s, 0, rec + f.valueOffset + 1, &d, &isNull, out,
                              exprconv::ConvArith::kDivide);
  if (isNull) {
    out[0] = 0;
    return 0;
  }
  // The count stops at width, for a text that fills the width without a NUL inside it.
  return static_cast<uint16_t>(strnlen(out, width));
}

// Offsets run on with one flag byte before each value: storage sizes 8 and 11 give offsets 0 and 9
// and a record of 21 bytes. The result is the size or a negative code.
int32_t ForeignLayoutFields(FieldDesc* fields, uint16_t count) {
  uint32_t size = 0;
  for (uint16_t i = 0; i < count; ++i) {
    fields[i].valueOffset = static_cast<uint16_t>(size);
    size += 1u + DbFieldStorageSize(&fields[i]);
    // Checked after each field, so the next offset still fits its 16 bits. Fields already passed
    // keep their new offsets when this fails.
    if (size > 0xFFFF) return DB_TOO_BIG;
  }
  return static_cast<int32_t>(size);
}

FieldDesc* ForeignCopyFields(const FieldDesc* fields, uint16_t n) {
  // No fields still allocates room for one, so nullptr can only mean that memory is short.
  auto* copy = static_cast<FieldDesc*>(DbAlloc(static_cast<uint32_t>(n ? n : 1) * sizeof(FieldDesc)));
  if (copy && n) std::memcpy(copy, fields, n * sizeof(FieldDesc));
  return copy;
}

int16_t ForeignReserveFields(FieldDesc** fields, uint16_t* capacity, uint32_t need) {
  if (need <= *capacity) return 0;
  // Ten spare descriptors save growing at every added field. A need of 5 gives 15; 65530 is capped
  // at 65535; 65536 is refused because the capacity is a 16-bit count.
  uint32_t grown = need + 10;
  if (grown > 0xFFFF) grown = 0xFFFF;
  if (need > grown) return DB_NO_MEMORY;
  // Works on a local pointer, so the caller's pointer and capacity are assigned only once the
  // memory is there.
  void* block = *fields;
  if (!block) {
    block = DbAlloc(grown * sizeof(FieldDesc));
    if (!block) return DB_NO_MEMORY;
  } else if (DbRealloc(&block, grown * sizeof(FieldDesc)) != 0) {
    return DB_NO_MEMORY;
  }
  *fields = static_cast<FieldDesc*>(block);
  // Descriptors added by growing start zeroed (DbRealloc does not clear them).
  std::memset(*fields + *capacity, 0, (grown - *capacity) * sizeof(FieldDesc));
  *capacity = static_cast<uint16_t>(grown);
  return 0;
}

// Count and types are checked before anything is allocated. The outputs are set only on success,
// and the caller then owns the copy.
int16_t ForeignCopySheetFields(const FieldDesc* fields, uint16_t count, uint16_t maxFields,
                               FieldDesc** out, uint16_t* recordSize) {
  if (count > maxFields) return DB_TOO_BIG;
  for (uint16_t i = 0; i < count; ++i)
    if (fields[i].type < 0 || fields[i].type > DB_FT_LOGICAL) return DB_BAD_TYPE;
  FieldDesc* copy = ForeignCopyFields(fields, count);
  if (!copy) return DB_NO_MEMORY;
  for (uint16_t i = 0; i < count; ++i) {
    copy[i].fieldNo = static_cast<int16_t>(i);
    // Long text becomes text 255 wide. This comes before the layout because the storage size
    // depends on the descriptor.
    if (copy[i].type == DB_FT_MEMO) {
      copy[i].type = DB_FT_TEXT;
      copy[i].width = 255;
      copy[i].decimals = 0;
    }
  }
  const int32_t size = ForeignLayoutFields(copy, count);
  if (size < 0) {
    DbFree(copy);
    return static_cast<int16_t>(size);
  }
  *out = copy;
  *recordSize = static_cast<uint16_t>(size);
  return 0;
}

// ---- AlterTable of the file types ----

namespace {

void ResetToText(FieldDesc* f, bool keepWidth) {
  f->type = DB_FT_TEXT;
  if (!keepWidth) f->width = 255;
  f->decimals = 0;
}

// The change records applied to the fields of the table; fixed keeps the layout's widths.
int16_t AlterFields(TableHandle** table, uint16_t count, FieldDesc* changes, bool fixed) {
  if (!table || !*table) return DB_BAD_ARG;
  ForeignTable* t = reinterpret_cast<ForeignTable*>(*table);
  TableHandle& h = t->handle;
  int16_t result = 0;
  for (uint16_t c = 0; changes && c < count; ++c) {
    FieldDesc& change = changes[c];
    // A change with -1 as type or field number is skipped without an error.
    if (change.type == -1 || change.fieldNo == -1) continue;
    FieldDesc* f = nullptr;
    for (uint16_t i = 0; i < h.fieldCount && !f; ++i)
      if (h.fields[i].fieldNo == change.fieldNo) f = &h.fields[i];
    if (!f) {
      // An unknown field does not stop the loop: later changes are still applied, and the last
      // error met is the one returned.
      result = DB_NO_COLUMN;
      continue;
    }
    switch (change.type) {
      case DB_FT_NUMBER:
        // This writes into the caller's change record, then shares the assignment below. Fixed
        // layouts leave the width alone.
        if (!fixed) change.width = 0;
        change.decimals = -1;
        [[fallthrough]];
      case DB_FT_TEXT:
      case DB_FT_DATE:
      case DB_FT_TIME:
      case DB_FT_LOGICAL:
        f->type = change.type;
        if (!fixed) f->width = change.width;
        f->decimals = change.decimals;
        break;
      case DB_FT_MEMO:
        if (t->allowLongText) {
          f->type = change.type;
          if (!fixed) f->width = change.width;
          f->decimals = change.decimals;
          break;
        }
        // A refused type still alters the field, which becomes text, and the error is reported
        // besides.
        ResetToText(f, fixed);
        result = DB_BAD_TYPE;
        break;
      default:
        ResetToText(f, fixed);
        result = DB_BAD_TYPE;
        break;
    }
  }
  // Runs even when no change was applied. A record grown too large returns its own code in place
  // of any earlier one.
  const int32_t size = ForeignLayoutFields(h.fields, h.fieldCount);
  if (size < 0) return static_cast<int16_t>(size);
  h.valueRecordSize = static_cast<uint16_t>(size);
  return result;
}

}  // namespace

int16_t FileTypeAlterTable(TableHandle** table, uint16_t count, FieldDesc* changes) {
  return AlterFields(table, count, changes, false);
}

// Widths in the changes are ignored here, even when a refused type falls back to text, because
// they belong to the column positions in the file.
int16_t TxtFixedAlterTable(TableHandle** table, uint16_t count, FieldDesc* changes) {
  return AlterFields(table, count, changes, true);
}

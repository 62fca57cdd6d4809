// The Delimited Text table type: CSV and other delimited files as tables (the file format
// is described in textfile.h).
//
// An opened file's fields are all text of width 255 (AlterTable gives them other types);
// their number is that of the names in the header line, or the most cells of a line among
// the first 4000 lines. A field's column number is the position of its cell in a line.
#include <cstdio>
#include <cstring>

#include "core/dos.h"
#include "core/registry.h"
#include "core/text.h"
#include "foreign.h"
#include "foreignopts.h"
#include "textfile.h"

namespace {

constexpr uint16_t kCellChars = 256;      // characters of a cell that are read
constexpr uint16_t kFieldSlot = 257;      // a text field of width 255 and its flag byte
constexpr uint32_t kCountedLines = 4000;  // lines that count the fields without a header
constexpr uint32_t kTypeId = 4;

// A type above 5 is not held.
int16_t CheckCreateField(FieldDesc* f) {
  return f->type < DB_FT_NUMBER || f->type > DB_FT_LOGICAL ? DB_BAD_TYPE : 0;
}

// Writes the names of the fields as the header line: each quoted, the delimiter between.
int16_t WriteHeader(TextTable* t) {
  const TableHandle& h = t->head.handle;
  for (uint16_t i = 0; i < h.fieldCount; ++i) {
    char name[2 * 33 + 2];
    size_t n = strnlen(h.fields[i].name, 32);
    std::memcpy(name + 1, h.fields[i].name, n);
    if (t->oem) DbAnsiToOem(name + 1, name + 1, n);
    name[0] = '"';
    n = TxtDoubleQuotes(name + 1, static_cast<uint32_t>(n));
    name[n + 1] = '"';
    int16_t rc = TxtWriteBytes(t, name, static_cast<uint32_t>(n + 2));
    if (rc == 0 && i + 1 < h.fieldCount) rc = TxtWriteBytes(t, &t->delimiter, 1);
    if (rc != 0) return rc;
  }
  return TxtWriteBytes(t, "\r\n", 2);
}

// The number of fields: with a header line the non-empty cells from the first one to the
// next empty cell or the end of its line; without, the most cells of a line.
uint32_t CountFields(TextTable* t) {
  char cell[2];
  uint32_t seen = 0;
  if (t->header) {
    int16_t r = 0;
    do {
      r = TxtReadDelimitedField(t, cell, 1, &seen);
    } while (seen == 0 && !t->endOfData);
    if (seen == 0) return 0;
    uint32_t count = 1;
    while (r == 0) {
      r = TxtReadDelimitedField(t, cell, 1, &seen);
      if (seen == 0) break;
      ++count;
    }
    return count;
  }
  uint32_t most = 0;
  for (uint32_t line = 0; line < kCountedLines && !t->endOfData; ++line) {
    uint32_t cells = 0;
    for (;;) {
      if (TxtReadDelimitedField(t, cell, 1, &seen) == 0) {
        ++cells;
        continue;
      }
      if (seen) ++cells;
      break;
    }
    if (cells > most) most = cells;
  }
  return most;
}

// Names the fields from the header line (each the next non-empty cell; its column number
// is its position in its line) and sets the data start after the last name.
void ReadNames(TextTable* t) {
  TableHandle& h = t->head.handle;
  int16_t column = 0;
  for (uint16_t i = 0; i < h.fieldCount; ++i) {
    char name[33];
    uint32_t seen = 0;
    int16_t at = 0;
    do {
      at = column;
      column = TxtReadDelimitedField(t, name, 32, &seen) == 0 ? static_cast<int16_t>(column + 1) : 0;
    } while (seen == 0 && !t->endOfData);
    std::memcpy(h.fields[i].name, name, sizeof name);
    h.fields[i].fieldNo = at;
  }
  t->dataStart = TxtReadOffset(t);
}

}  // namespace

int16_t InitDelimTextType(CategoryRecord* r) {
  InitFileTypeRecord(r, kTypeId, "txt", "Delimited Text", 267);
  SetTextTypeRows(r);
  r->SetWord(214, 2);
  return 0;
}

int16_t TxtDelimCreateTable(uint32_t, const char* path, uint16_t count, FieldDesc* fields,
                            TableHandle** out, OpenTableInfo* info, HINSTANCE) {
  if (!path || !out || !info || (count && !fields)) return DB_BAD_ARG;
  int16_t rc = 0;
  TextTable* t = TxtBeginCreate(fields, count, CheckCreateField, &rc);
  if (!t) return rc;
  const DelimitedTextOptions options = GetDelimitedOptions(*info);
  t->delimiter = options.delimiter;
  t->oem = options.oem;
  t->header = options.header;
  return TxtCreateFile(t, path, WriteHeader, kTypeId, out, info);
}

int16_t TxtDelimOpenTable(uint32_t, const char* path, TableHandle** out, OpenTableInfo* info,
                          HINSTANCE) {
  if (!path || !out || !info) return DB_BAD_ARG;
  TextTable* t = NewTextTable();
  if (!t) return DB_NO_MEMORY;
  int16_t rc = ForeignOpenFile(path, true, &t->file);
  if (rc != 0) {
    FreeTextTable(t);
    return rc;
  }
  auto fail = [&](int16_t code) {
    DosCloseFile(t->file);
    FreeTextTable(t);
    return code;
  };
  const DelimitedTextOptions options = GetDelimitedOptions(*info);
  t->delimiter = options.delimiter;
  t->oem = options.oem;
  t->header = options.header;
  t->appendPending = 1;
  t->head.allowLongText = 1;
  SetTablePath(t, path);
  TableHandle& h = t->head.handle;

  const uint32_t count = CountFields(t);
  if (count == 0) return fail(DB_NO_FIELDS);
  if (count * kFieldSlot > 0xFFFF) return fail(DB_TOO_BIG);
  rc = TxtResetReader(t, 0);
  if (rc != 0) return fail(rc);
  h.fields = static_cast<FieldDesc*>(DbAlloc(count * sizeof(FieldDesc)));
  if (!h.fields) return fail(DB_NO_MEMORY);
  h.fieldCount = static_cast<uint16_t>(count);
  char prefix[27];
  ForeignLoadString(271, prefix, sizeof prefix);
  for (uint16_t i = 0; i < count; ++i) {
    FieldDesc& f = h.fields[i];
    f.type = DB_FT_TEXT;
    f.width = 255;
    f.decimals = 0;
    f.valueOffset = static_cast<uint16_t>(kFieldSlot * i);
    f.fieldNo = static_cast<int16_t>(i);
    std::snprintf(f.name, sizeof f.name, "%s%d", prefix, i + 1);
  }
  if (t->header) {
    ReadNames(t);
    rc = TxtResetReader(t, t->dataStart);
    if (rc != 0) return fail(rc);
  }
  h.valueRecordSize = static_cast<uint16_t>(kFieldSlot * count);
  info->flags = 0;
  info->typeId = kTypeId;
  *out = &h;
  return 0;
}

int16_t TxtDelimReadNext(TableHandle* handle, uint16_t, const void*, uint32_t, uint16_t* count,
                         void* buffers) {
  auto* t = reinterpret_cast<TextTable*>(handle);
  if (!t || !count || (*count && !buffers)) return DB_BAD_ARG;
  const int16_t rc = TxtEndWriting(t);
  if (rc != 0) return rc;
  const TableHandle& h = t->head.handle;
  auto* rec = static_cast<uint8_t*>(buffers);
  uint16_t read = 0;
  char cell[kCellChars + 1];
  while (read < *count && !t->endOfData) {
    uint16_t expected = 0;  // the next field to take a cell
    int16_t column = 0;
    bool filled = false, stop = false;
    for (;;) {
      const FieldDesc* f = expected < h.fieldCount ? &h.fields[expected] : nullptr;
      const bool longText = f && f->type == DB_FT_MEMO;
      uint32_t seen = 0;
      int16_t last;
      if (longText) {
        // A long text stays in the file: the field keeps where its cell begins.
        const uint32_t offset = TxtReadOffset(t);
        rec[f->valueOffset] = 0;
        std::memcpy(rec + f->valueOffset + 1, &offset, 4);
        last = TxtReadDelimitedField(t, cell, 0, &seen);
      } else {
        last = TxtReadDelimitedField(t, cell, kCellChars, &seen);
      }
      if (!filled && seen == 0 && t->endOfData) {
        stop = true;
        break;
      }
      if (f && column == f->fieldNo) {
        if (!longText) TxtStoreField(t, *f, cell, rec);
        filled = true;
        ++expected;
      }
      ++column;
      if (last != 0) break;
    }
    if (stop) break;
    TxtSetNull(t, expected, rec);
    ++read;
    rec += h.valueRecordSize;
  }
  *count = read;
  return 0;
}

int16_t TxtDelimReadFirst(TableHandle* handle, uint16_t, uint16_t* count, void* buffers) {
  if (!handle) return DB_BAD_ARG;
  const int16_t rc = TxtRestart(reinterpret_cast<TextTable*>(handle));
  return rc != 0 ? rc : TxtDelimReadNext(handle, 0, nullptr, 0, count, buffers);
}

int16_t TxtDelimInsertRecord(TableHandle* handle, void* values) {
  auto* t = reinterpret_cast<TextTable*>(handle);
  if (!t || !values) return DB_BAD_ARG;
  int16_t rc = TxtBeginInsert(t);
  const TableHandle& h = t->head.handle;
  const auto* rec = static_cast<const uint8_t*>(values);
  char text[514];
  for (uint16_t i = 0; rc == 0 && i < h.fieldCount; ++i) {
    const FieldDesc& f = h.fields[i];
    if (f.type == DB_FT_MEMO) {
      rc = TxtWriteLongText(t, rec + f.valueOffset, 0);
    } else {
      const uint16_t n = TxtFormatField(t, f, rec, true, text);
      rc = TxtWriteBytes(t, text, n);
    }
    if (rc == 0 && i + 1 < h.fieldCount) rc = TxtWriteBytes(t, &t->delimiter, 1);
  }
  if (rc == 0) rc = TxtWriteBytes(t, "\r\n", 2);
  return rc;
}

int16_t TxtDelimReadMemo(TableHandle* handle, uint32_t, uint16_t, void* fieldData,
                         uint32_t* capacity, void* buffer, uint32_t* length, uint16_t, uint16_t) {
  auto* t = reinterpret_cast<TextTable*>(handle);
  if (!t || !fieldData || !capacity || !length || (*capacity && !buffer)) return DB_BAD_ARG;
  return TxtReadLongText(t, static_cast<const uint8_t*>(fieldData), 0, true, capacity,
                         static_cast<char*>(buffer), length);
}

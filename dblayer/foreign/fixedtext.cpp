// The Fixed Length Text table type: each field is a range of columns of a line (the file
// format is described in textfile.h). The caller gives the layout: at a create in the
// descriptors (the start column in the buffer-offset word), at an open as a block of
// FixedTextColumn records (foreignopts.h). TxtProposeFixedLayout proposes one from a
// file's first line.
//
// A field's descriptor keeps its start column (from 1) in its storage-offset word.
// Fields other than long text are at most 255 wide.
#include <algorithm>
#include <cstring>

#include "core/dos.h"
#include "core/registry.h"
#include "foreign.h"
#include "foreignopts.h"
#include "textfile.h"
#include "win/memory.h"

namespace {

constexpr uint32_t kTypeId = 13;
constexpr uint16_t kPiece = 255;          // characters skipped or read in one step
constexpr uint32_t kLineEndSearch = 32768;  // how far the open looks for a line end
constexpr uint16_t kLongTextWidth = 1024;   // a long-text field created without a width
constexpr uint32_t kProposePiece = 81;
constexpr uint32_t kLongestLine = 32768;

// -1038 for a type the type does not hold, -1003 for a field too wide for its type.
int16_t CheckColumn(int16_t type, uint16_t width) {
  if (type < DB_FT_NUMBER || type > DB_FT_LOGICAL) return DB_BAD_TYPE;
  if (type != DB_FT_MEMO && width > 255) return DB_TOO_BIG;
  return 0;
}

// A create request's field: its start column comes in the buffer-offset word; a number
// without decimals takes width - 1, a long text without width 1024, a logical 1.
int16_t PrepareCreateField(FieldDesc* f) {
  f->storageOffset = f->valueOffset;
  if (f->type == DB_FT_NUMBER && f->decimals == 0) f->decimals = static_cast<int16_t>(f->width - 1);
  if (f->type == DB_FT_MEMO && f->width == 0) f->width = kLongTextWidth;
  if (f->type == DB_FT_LOGICAL && f->width == 0) f->width = 1;
  return CheckColumn(f->type, f->width);
}

int16_t WriteHeader(TextTable* t) {
  const TableHandle& h = t->head.handle;
  for (uint16_t i = 0; i < h.fieldCount; ++i) {
    if (h.fields[i].width == 0) continue;
    char name[33];
    const size_t n = strnlen(h.fields[i].name, 32);
    std::memcpy(name, h.fields[i].name, n);
    std::replace(name, name + n, ' ', '_');
    int16_t rc = TxtWriteBytes(t, name, static_cast<uint32_t>(n));
    if (rc == 0) rc = TxtWriteBlanks(t, 10);
    if (rc != 0) return rc;
  }
  return TxtWriteBytes(t, "\r\n", 2);
}

// Looks for the first line end (a CR, else an LF, in each buffer read from the start) and
// sets the data start after it when the first line is the header. 0 or -4101.
int16_t FindLineEnd(TextTable* t) {
  uint32_t offset = 0;
  while (offset < kLineEndSearch) {
    uint32_t got = 0;
    if (DosReadFile(t->file, t->buffer, t->size, &got) != 0) return DB_FOREIGN_READ;
    const uint8_t* begin = t->buffer;
    const uint8_t* end = begin + got;
    const uint8_t* at = std::find(begin, end, '\r');
    if (at == end) at = std::find(begin, end, '\n');
    if (at != end) {
      t->lineEnds = 1;
      uint32_t start = offset + static_cast<uint32_t>(at - t->buffer) + 1;
      if (*at == '\r') {
        uint8_t next = 0;
        uint32_t one = 0;
        if (at + 1 < end)
          next = at[1];
        else if (DosReadFile(t->file, &next, 1, &one) != 0)
          return DB_FOREIGN_READ;
        if (next == '\n' && (at + 1 < end || one == 1)) ++start;
      }
      if (t->header) t->dataStart = start;
      return 0;
    }
    offset += got;
    if (got < t->size) break;
  }
  // No line end: a first line that is the header takes all that was searched.
  if (t->header) t->dataStart = offset;
  return 0;
}

// Reads up to width characters of a field: the first 255 into cell, the rest skipped.
// *taken gets the characters read; true when the line or the data ended.
bool ReadRange(TextTable* t, uint16_t width, char* cell, uint32_t* taken) {
  *taken = 0;
  cell[0] = 0;
  char sink[kPiece + 1];
  uint32_t done = 0;
  while (done < width || width == 0) {
    const uint16_t part = static_cast<uint16_t>(std::min<uint32_t>(kPiece, width - done));
    uint16_t got = 0;
    const int16_t ended = TxtReadFixedField(t, done == 0 ? cell : sink, part, &got);
    done += got;
    if (ended) {
      *taken = done;
      return true;
    }
    if (width == 0) break;
  }
  *taken = done;
  return false;
}

}  // namespace

int16_t InitFixedTextType(CategoryRecord* r) {
  InitFileTypeRecord(r, kTypeId, "txt", "Fixed Length Text", 255);
  SetTextTypeRows(r);
  r->SetWord(214, 1);
  return 0;
}

int16_t TxtFixedCreateTable(uint32_t, const char* path, uint16_t count, FieldDesc* fields,
                            TableHandle** out, OpenTableInfo* info, HINSTANCE) {
  if (!path || !out || !info || (count && !fields)) return DB_BAD_ARG;
  int16_t rc = 0;
  TextTable* t = TxtBeginCreate(fields, count, PrepareCreateField, &rc);
  if (!t) return rc;
  const FixedTextOptions options = GetFixedOptions(*info);
  t->oem = options.oem;
  t->header = options.header;
  t->head.allowLongText = 1;
  t->lineEnds = 1;
  return TxtCreateFile(t, path, WriteHeader, kTypeId, out, info);
}

int16_t TxtFixedOpenTable(uint32_t, const char* path, TableHandle** out, OpenTableInfo* info,
                          HINSTANCE) {
  if (!path || !out || !info) return DB_BAD_ARG;
  const FixedTextOptions options = GetFixedOptions(*info);
  if (options.count == 0) return DB_NO_FIELD;
  TextTable* t = NewTextTable();
  if (!t) return DB_NO_MEMORY;
  TableHandle& h = t->head.handle;
  h.fields = static_cast<FieldDesc*>(DbAlloc(options.count * sizeof(FieldDesc)));
  if (!h.fields) {
    FreeTextTable(t);
    return DB_NO_MEMORY;
  }
  for (uint16_t i = 0; i < options.count; ++i) {
    FixedTextColumn column{};
    if (!GetFixedColumn(options.columns, i, &column)) {
      FreeTextTable(t);
      return DB_BAD_ARG;
    }
    const int16_t rc = CheckColumn(column.type, column.width);
    if (rc != 0) {
      FreeTextTable(t);
      return rc;
    }
    FieldDesc& f = h.fields[i];
    f.fieldNo = static_cast<int16_t>(i);
    f.type = column.type;
    std::memcpy(f.name, column.name, sizeof f.name);
    f.width = column.width;
    f.decimals = column.type == DB_FT_NUMBER ? -1 : 0;
    f.storageOffset = column.start;
  }
  h.fieldCount = options.count;
  const int32_t size = ForeignLayoutFields(h.fields, h.fieldCount);
  if (size < 0) {
    FreeTextTable(t);
    return static_cast<int16_t>(size);
  }
  h.valueRecordSize = static_cast<uint16_t>(size);
  int16_t rc = ForeignOpenFile(path, true, &t->file);
  if (rc != 0) {
    FreeTextTable(t);
    return rc;
  }
  t->appendPending = 1;
  t->head.allowLongText = 1;
  t->oem = options.oem;
  t->header = options.header;
  SetTablePath(t, path);
  rc = FindLineEnd(t);
  if (rc == 0) rc = TxtResetReader(t, t->dataStart);
  if (rc != 0) {
    DosCloseFile(t->file);
    FreeTextTable(t);
    return rc;
  }
  info->flags = 0;
  info->typeId = kTypeId;
  *out = &h;
  return 0;
}

int16_t TxtFixedReadNext(TableHandle* handle, uint16_t, const void*, uint32_t, uint16_t* count,
                         void* buffers) {
  auto* t = reinterpret_cast<TextTable*>(handle);
  if (!t || !count || (*count && !buffers)) return DB_BAD_ARG;
  const int16_t rc = TxtEndWriting(t);
  if (rc != 0) return rc;
  const TableHandle& h = t->head.handle;
  auto* rec = static_cast<uint8_t*>(buffers);
  uint16_t read = 0;
  char cell[kPiece + 1];
  while (read < *count && !t->endOfData) {
    uint32_t column = 1;
    bool ended = false;  // the line (or the data) ended
    bool any = false;    // a character of this record was taken
    uint16_t i = 0;
    for (; i < h.fieldCount && !ended; ++i) {
      const FieldDesc& f = h.fields[i];
      // Columns before the field's start are passed over.
      while (column < f.storageOffset && !ended) {
        uint32_t got = 0;
        const auto part = static_cast<uint16_t>(std::min<uint32_t>(kPiece, f.storageOffset - column));
        ended = ReadRange(t, part, cell, &got);
        column += got;
        any = any || got > 0;
      }
      if (ended) break;
      const uint32_t offset = TxtReadOffset(t);
      uint32_t got = 0;
      ended = ReadRange(t, f.width, cell, &got);
      any = any || got > 0;
      // The line ended before the field: it and the later fields are null.
      if (ended && got == 0 && f.width > 0) break;
      if (f.type == DB_FT_MEMO) {
        rec[f.valueOffset] = 0;
        std::memcpy(rec + f.valueOffset + 1, &offset, 4);
      } else {
        TxtStoreField(t, f, cell, rec);
      }
      column += f.width;
    }
    if (!any && t->endOfData) break;
    TxtSetNull(t, i, rec);
    if (t->lineEnds && !ended) TxtSkipLine(t);
    ++read;
    rec += h.valueRecordSize;
  }
  *count = read;
  return 0;
}

int16_t TxtFixedReadFirst(TableHandle* handle, uint16_t, uint16_t* count, void* buffers) {
  if (!handle) return DB_BAD_ARG;
  const int16_t rc = TxtRestart(reinterpret_cast<TextTable*>(handle));
  return rc != 0 ? rc : TxtFixedReadNext(handle, 0, nullptr, 0, count, buffers);
}

int16_t TxtFixedInsertRecord(TableHandle* handle, void* values) {
  auto* t = reinterpret_cast<TextTable*>(handle);
  if (!t || !values) return DB_BAD_ARG;
  int16_t rc = TxtBeginInsert(t);
  const TableHandle& h = t->head.handle;
  const auto* rec = static_cast<const uint8_t*>(values);
  uint32_t column = 1;
  char text[514];
  for (uint16_t i = 0; rc == 0 && i < h.fieldCount; ++i) {
    const FieldDesc& f = h.fields[i];
    if (f.width == 0) continue;
    if (column < f.storageOffset) rc = TxtWriteBlanks(t, f.storageOffset - column);
    column = static_cast<uint32_t>(f.storageOffset) + f.width;
    if (rc != 0) break;
    if (f.type == DB_FT_MEMO) {
      rc = TxtWriteLongText(t, rec + f.valueOffset, f.width);
    } else {
      const uint16_t n = std::min(TxtFormatField(t, f, rec, false, text), f.width);
      rc = TxtWriteBytes(t, text, n);
      if (rc == 0) rc = TxtWriteBlanks(t, f.width - n);
    }
  }
  if (rc == 0) rc = TxtWriteBytes(t, "\r\n", 2);
  return rc;
}

int16_t TxtFixedReadMemo(TableHandle* handle, uint32_t, uint16_t field, void* fieldData,
                         uint32_t* capacity, void* buffer, uint32_t* length, uint16_t, uint16_t) {
  auto* t = reinterpret_cast<TextTable*>(handle);
  if (!t || !fieldData || !capacity || !length || (*capacity && !buffer)) return DB_BAD_ARG;
  if (field >= t->head.handle.fieldCount) return DB_FIELD_NO;
  return TxtReadLongText(t, static_cast<const uint8_t*>(fieldData), t->head.handle.fields[field].width,
                         false, capacity, static_cast<char*>(buffer), length);
}

int16_t TxtProposeFixedLayout(const char* path, OpenTableInfo* options) {
  if (!path || !options) return DB_BAD_ARG;
  int16_t file = 0;
  int16_t rc = ForeignOpenFile(path, false, &file);
  if (rc != 0) return rc;
  // The first line's words, counted in pieces of 81 bytes.
  uint8_t piece[kProposePiece];
  uint32_t words = 0, length = 0;
  bool inWord = false, lineEnd = false, anyRead = false;
  while (!lineEnd && length < kLongestLine) {
    uint32_t got = 0;
    if (DosReadFile(file, piece, kProposePiece, &got) != 0 || got == 0) break;
    anyRead = true;
    for (uint32_t i = 0; i < got && length < kLongestLine; ++i) {
      const uint8_t c = piece[i];
      if (c == '\r' || c == '\n') {
        lineEnd = true;
        break;
      }
      ++length;
      if (c == ' ' || c == '\t') {
        inWord = false;
      } else if (!inWord) {
        inWord = true;
        ++words;
      }
    }
  }
  FixedTextOptions o = GetFixedOptions(*options);
  if (!anyRead) {
    rc = DB_NO_FIELDS;
  } else if (words == 0 || !lineEnd || words > 0xFFFF) {
    o.count = 0;
    o.header = false;
    SetFixedOptions(options, o);
    rc = DB_NO_LAYOUT;
  } else {
    FixedTextColumn* columns =
        static_cast<FixedTextColumn*>(DbAlloc(words * sizeof(FixedTextColumn)));
    rc = columns ? ForeignSeek(file, 0) : DB_NO_MEMORY;
    // The line again, word by word into the column names.
    uint32_t word = 0, taken = 0, nameLength = 0;
    inWord = false;
    for (uint32_t pos = 0; rc == 0 && pos < length;) {
      uint32_t got = 0;
      const uint32_t want = std::min<uint32_t>(kProposePiece, length - pos);
      if (DosReadFile(file, piece, want, &got) != 0 || got != want) {
        rc = DB_FOREIGN_READ;
        break;
      }
      for (uint32_t i = 0; i < got; ++i) {
        const uint8_t c = piece[i];
        if (c == ' ' || c == '\t') {
          inWord = false;
          continue;
        }
        if (!inWord) {
          inWord = true;
          word = taken++;
          nameLength = 0;
          FixedTextColumn& col = columns[word];
          col.type = DB_FT_TEXT;
          col.start = static_cast<uint16_t>(10 * word + 1);
          col.width = 10;
        }
        if (nameLength < 32) columns[word].name[nameLength++] = static_cast<char>(c);
      }
      pos += got;
    }
    if (rc == 0) {
      if (o.columns) GlobalFree(o.columns);
      o.columns = NewFixedColumnBlock(columns, static_cast<uint16_t>(words));
      o.count = o.columns ? static_cast<uint16_t>(words) : 0;
      o.header = o.columns != nullptr;
      SetFixedOptions(options, o);
      if (!o.columns) rc = DB_NO_MEMORY;
    }
    DbFree(columns);
  }
  DosCloseFile(file);
  return rc;
}

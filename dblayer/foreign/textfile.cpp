// The text table types' shared block, reader, writer and conversions (see textfile.h).
#include "textfile.h"

#include <algorithm>
#include <cstring>

#include "core/dos.h"
#include "core/registry.h"
#include "core/text.h"
#include "foreign.h"
#include "foreignopts.h"
#include "win/memory.h"

namespace {

// Reads and writes delimited and fixed-width text tables through one buffer per table. The buffer
// and its pos serve either reading or writing, and the writing flag tells which, so TxtEndWriting
// has to run before reading resumes and TxtBeginInsert before a record is written. New tables go
// from TxtBeginCreate to TxtCreateFile. TxtStoreField turns field text into record values, while
// TxtFormatField and TxtWriteLongText go the other way. Long texts are read through a second
// reader over the same file handle.
void* (*g_bufferAlloc)(uint32_t) = nullptr;

// FreeTextTable releases the buffer with DbFree whichever allocator gave it, so an installed
// allocator must return blocks that DbFree can take.
void* AllocBuffer(uint32_t size) { return g_bufferAlloc ? g_bufferAlloc(size) : DbAlloc(size); }

constexpr uint16_t kBufferSize = 4096;
constexpr uint16_t kSmallestBuffer = 128;
constexpr uint32_t kMemoBufferSize = 1024;

}  // namespace

void SetTextTypeRows(CategoryRecord* r) {
  r->SetWord(DB_FT_NUMBER * 14, 30);
  r->SetWord(DB_FT_NUMBER * 14 + 2, 7);
  r->SetWord(DB_FT_TEXT * 14, 255);
  r->SetWord(DB_FT_DATE * 14, 80);
  r->SetWord(DB_FT_DATE * 14 + 2, 0);
  r->SetWord(DB_FT_TIME * 14, 80);
  r->SetWord(DB_FT_MEMO * 14, static_cast<int16_t>(0x8000));  // 32768 as an unsigned word
  r->SetWord(DB_FT_LOGICAL * 14, 1);
  r->SetWord(DB_FT_PICTURE * 14 + 10, 0);
}

void SetTextBufferAllocator(void* (*alloc)(uint32_t size)) { g_bufferAlloc = alloc; }

TextTable* NewTextTable() {
  auto* t = static_cast<TextTable*>(DbAlloc(sizeof(TextTable)));
  if (!t) return nullptr;
  // Tries 4096, 2048 and so on down to 128, so short memory costs extra refills and flushes rather
  // than the table.
  for (uint16_t size = kBufferSize; size >= kSmallestBuffer; size = static_cast<uint16_t>(size / 2)) {
    t->buffer = static_cast<uint8_t*>(AllocBuffer(size));
    if (t->buffer) {
      t->size = size;
      return t;
    }
  }
  DbFree(t);
  return nullptr;
}

void FreeTextTable(TextTable* t) {
  if (!t) return;
  DbFree(t->head.handle.fields);
  DbFree(t->buffer);
  DbFree(t);
}

TextTable* TxtBeginCreate(const FieldDesc* fields, uint16_t count, int16_t (*prepare)(FieldDesc*),
                          int16_t* rc) {
  TextTable* t = NewTextTable();
  if (!t) {
    *rc = DB_NO_MEMORY;
    return nullptr;
  }
  TableHandle& h = t->head.handle;
  h.fields = ForeignCopyFields(fields, count);
  *rc = h.fields ? 0 : DB_NO_MEMORY;
  for (uint16_t i = 0; *rc == 0 && i < count; ++i) {
    h.fields[i].fieldNo = static_cast<int16_t>(i);
    *rc = prepare(&h.fields[i]);
  }
  // An error travels on as a negative size, which gives all failures one exit. prepare must
  // therefore return 0 or a negative code.
  const int32_t size = *rc == 0 ? ForeignLayoutFields(h.fields, count) : *rc;
  if (size < 0) {
    *rc = static_cast<int16_t>(size);
    FreeTextTable(t);
    return nullptr;
  }
  h.fieldCount = count;
  h.valueRecordSize = static_cast<uint16_t>(size);
  return t;
}

int16_t TxtCreateFile(TextTable* t, const char* path, int16_t (*writeHeader)(TextTable*),
                      uint32_t typeId, TableHandle** out, OpenTableInfo* info) {
  // From here on t belongs to this function: every failure frees it, and the caller must not touch
  // it again.
  int16_t rc = ForeignCreateFile(path, &t->file);
  if (rc != 0) {
    FreeTextTable(t);
    return rc;
  }
  SetTablePath(t, path);
  t->writing = 1;  // the header line and the inserts go through the buffer
  if (t->header) rc = writeHeader(t);
  if (rc != 0) {
    // A file that could not get its header is of no use: it goes.
    DosCloseFile(t->file);
    DosDeleteFile(t->head.handle.path);
    FreeTextTable(t);
    return rc;
  }
  // The header may still sit in the buffer, so unwritten bytes count: file position 0 with 30
  // bytes buffered gives 30.
  t->dataStart = ForeignTell(t->file) + t->pos;
  info->flags = 0;
  info->typeId = typeId;
  *out = &t->head.handle;
  return 0;
}

void SetTablePath(TextTable* t, const char* path) {
  std::snprintf(t->head.handle.path, sizeof t->head.handle.path, "%s", path);
}

// ---- Reading ----

int16_t TxtResetReader(TextTable* t, uint32_t offset) {
  // Drops whatever the buffer holds, so pending output must have been flushed before. With bytes
  // at 0 the next TxtGetChar refills.
  t->pos = 0;
  t->bytes = 0;
  t->bufferOffset = offset;
  t->endOfData = 0;
  t->writing = 0;
  return ForeignSeek(t->file, offset);
}

// Refills the buffer from the file position and takes its first byte.
static uint8_t TxtFillBuffer(TextTable* t) {
  t->bufferOffset += t->bytes;
  uint32_t got = 0;
  if (DosReadFile(t->file, t->buffer, t->size, &got) != 0) {
    got = 0;
    // To the field readers a failed read looks like the end of the data; readFailed is what tells
    // the two apart.
    t->readFailed = 1;
    t->buffer[0] = kTextEnd;
    t->bytes = 1;
  } else if (got < t->size) {
    // A short read leaves room for the end mark. A full buffer gets none; if the file ends exactly
    // there, the next refill reads 0 bytes and supplies the mark alone.
    t->buffer[got] = kTextEnd;
    t->bytes = static_cast<uint16_t>(got + 1);
  } else {
    t->bytes = t->size;
  }
  t->pos = 1;
  return t->buffer[0];
}

uint8_t TxtGetChar(TextTable* t) {
  return t->pos < t->bytes ? t->buffer[t->pos++] : TxtFillBuffer(t);
}

int16_t TxtEndWriting(TextTable* t) {
  if (!t->writing) return 0;
  const int16_t rc = TxtFlush(t);
  const uint32_t end = ForeignTell(t->file);
  t->writing = 0;
  t->pos = t->bytes = 0;
  t->bufferOffset = end;
  t->endOfData = 1;  // reading goes on at the end of the file: there is nothing more
  // Reading moves the file position, so the next insert must seek to the end again.
  t->appendPending = 1;
  return rc;
}

int16_t TxtRestart(TextTable* t) {
  const int16_t rc = TxtEndWriting(t);
  return rc != 0 ? rc : TxtResetReader(t, t->dataStart);
}

// Returns 0 when a delimiter ended the field and 1 when the line or the data did. target needs n +
// 1 bytes; characters beyond n are dropped but still counted in *seen.
int16_t TxtReadDelimitedField(TextTable* t, char* target, uint16_t n, uint32_t* seen) {
  uint32_t count = 0;
  uint16_t kept = 0;
  auto keep = [&](uint8_t c) {
    if (kept < n) target[kept++] = static_cast<char>(c);
    ++count;
  };
  int16_t result = 1;
  uint8_t c = TxtGetChar(t);
  bool quoted = false;
  // Only a quote in first place opens a quoted field. Inside quotes, delimiters and line breaks
  // are text and two quotes stand for one, so "a""b"x gives a"bx.
  if (c == '"') {
    quoted = true;
    c = TxtGetChar(t);
  }
  for (;;) {
    if (c == kTextEnd) {
      t->endOfData = 1;
      break;
    }
    if (quoted) {
      if (c == '"') {
        const uint8_t next = TxtGetChar(t);
        if (next == '"') {
          keep('"');
          c = TxtGetChar(t);
        } else {
          quoted = false;  // the character after the closing quote counts as unquoted
          c = next;
        }
        continue;
      }
    } else if (static_cast<char>(c) == t->delimiter) {
      result = 0;
      break;
    } else if (c == '\r') {
      // CR LF and a lone CR both end the line; a following character that is not LF goes back for
      // the next field.
      if (TxtGetChar(t) != '\n') TxtUngetChar(t);
      break;
    } else if (c == '\n') {
      break;
    }
    keep(c);
    c = TxtGetChar(t);
  }
  target[kept] = 0;
  if (seen) *seen = count;
  return result;
}

int16_t TxtReadFixedField(TextTable* t, char* target, uint16_t n, uint16_t* got) {
  uint16_t kept = 0;
  int16_t result = 0;
  // A field filled to n returns 0 with the line end still unread; TxtSkipLine can then take the
  // rest of the line.
  while (kept < n) {
    const uint8_t c = TxtGetChar(t);
    if (c == kTextEnd) t->endOfData = 1;
    if (c == kTextEnd || c == '\n') {
      result = 1;
      break;
    }
    if (c == '\r') {
      if (TxtGetChar(t) != '\n') TxtUngetChar(t);
      result = 1;
      break;
    }
    target[kept++] = static_cast<char>(c);
  }
  target[kept] = 0;
  if (got) *got = kept;
  return result;
}

void TxtSkipLine(TextTable* t) {
  char sink[256];
  // Reads pieces of 255 characters until one meets the line end: a line of 600 takes three. If the
  // line end was already taken, this would swallow the next line.
  while (TxtReadFixedField(t, sink, 255, nullptr) == 0) {
  }
}

// ---- Writing ----

int16_t TxtFlush(TextTable* t) {
  const uint16_t n = t->pos;
  t->pos = 0;
  return ForeignWrite(t->file, t->buffer, n);
}

int16_t TxtWriteBytes(TextTable* t, const void* bytes, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    const uint32_t room = static_cast<uint32_t>(t->size - t->pos);
    const uint32_t part = std::min(room, n);
    std::memcpy(t->buffer + t->pos, p, part);
    t->pos = static_cast<uint16_t>(t->pos + part);
    p += part;
    n -= part;
    // Flushing as soon as the buffer is full keeps room above 0 for the next call. With 4000 of
    // 4096 bytes used, 200 bytes split into 96, a flush, and 104.
    if (t->pos == t->size) {
      const int16_t rc = TxtFlush(t);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

int16_t TxtWriteBlanks(TextTable* t, uint32_t n) {
  char blanks[512];
  std::memset(blanks, ' ', sizeof blanks);
  while (n > 0) {
    const uint32_t part = std::min<uint32_t>(n, sizeof blanks);
    const int16_t rc = TxtWriteBytes(t, blanks, part);
    if (rc != 0) return rc;
    n -= part;
  }
  return 0;
}

uint32_t TxtDoubleQuotes(char* text, uint32_t n) {
  const uint32_t quotes = static_cast<uint32_t>(std::count(text, text + n, '"'));
  uint32_t out = n + quotes;
  // Works backwards from the end so that no unread character is overwritten; text needs room for n
  // plus its quotes. a"b turns into a""b and returns 4.
  for (uint32_t i = n; i > 0; --i) {
    text[--out] = text[i - 1];
    if (text[i - 1] == '"') text[--out] = '"';
  }
  return n + quotes;
}

int16_t TxtBeginInsert(TextTable* t) {
  if (t->appendPending) {
    t->appendPending = 0;
    uint32_t end = 0;
    if (Int21Seek(t->file, 0, 2, &end) != 0) return DB_FOREIGN_WRITE;
    t->pos = t->bytes = 0;
    t->bufferOffset = end;
  }
  t->writing = 1;
  t->written = 1;
  return 0;
}

int16_t TxtWriteLongText(TextTable* t, const uint8_t* fieldData, uint16_t width) {
  const char* text = nullptr;
  HGLOBAL block = nullptr;
  if (!(fieldData[0] & 0x80)) {
    uint32_t value;
    std::memcpy(&value, fieldData + 1, 4);
    block = LongTextHandle(value);
    text = static_cast<const char*>(GlobalLock(block));
  }
  // The text goes straight to the file; the buffer is written out first.
  int16_t rc = 0;
  if (width == 0) {
    if (!text) return 0;
    const uint32_t n = static_cast<uint32_t>(strnlen(text, GlobalSize(block)));
    rc = TxtWriteBytes(t, "\"", 1);
    // Puts the opening quote and everything buffered before it into the file ahead of the direct
    // writes, which keeps the order.
    if (rc == 0) rc = TxtFlush(t);
    for (uint32_t from = 0; rc == 0 && from < n;) {
      const char* quote = static_cast<const char*>(std::memchr(text + from, '"', n - from));
      const uint32_t end = quote ? static_cast<uint32_t>(quote - text) + 1 : n;
      rc = ForeignWrite(t->file, text + from, end - from);
      if (rc == 0 && quote) rc = ForeignWrite(t->file, "\"", 1);
      from = end;
    }
    if (rc == 0) rc = TxtWriteBytes(t, "\"", 1);
  } else {
    uint32_t n = 0;
    if (text) {
      n = static_cast<uint32_t>(strnlen(text, std::min<uint32_t>(width, GlobalSize(block))));
      rc = TxtFlush(t);
      if (rc == 0) rc = ForeignWrite(t->file, text, n);
    }
    // A null value has n 0 and so fills the whole width with blanks.
    if (rc == 0) rc = TxtWriteBlanks(t, width - n);
  }
  if (block) GlobalUnlock(block);
  return rc;
}

// ---- Values ----

uint16_t TxtFormatField(const TextTable* t, const FieldDesc& f, const uint8_t* rec, bool quoted,
                        char* out) {
  // Texts wider than 255 are not read back beyond 255 characters either.
  uint16_t width = quoted ? 255 : f.type == DB_FT_LOGICAL ? 1 : std::min<uint16_t>(f.width, 255);
  char text[256];
  uint16_t n = ForeignFormatValue(f, rec, width, text);
  if (n == 0) return 0;
  if (t->oem && f.type == DB_FT_TEXT) DbAnsiToOem(text, text, n);
  if (!quoted) {
    std::memcpy(out, text, n);
    return n;
  }
  out[0] = '"';
  std::memcpy(out + 1, text, n);
  // A text of 255 quotes doubles to 510, so with the enclosing pair out must hold 512 bytes. No
  // NUL is added.
  const uint32_t doubled = TxtDoubleQuotes(out + 1, n);
  out[doubled + 1] = '"';
  return static_cast<uint16_t>(doubled + 2);
}

void TxtStoreField(const TextTable* t, const FieldDesc& f, const char* text, uint8_t* rec) {
  char value[256];
  const size_t n = strnlen(text, 255);
  std::memcpy(value, text, n);
  value[n] = 0;
  // Empty text and text that cannot be stored in the field's type both become null.
  if (n == 0 || !ForeignStoreValue(DB_FT_TEXT, value, f, rec)) {
    rec[f.valueOffset] = 0x80;
    return;
  }
  if (t->oem && f.type == DB_FT_TEXT) {
    char* stored = reinterpret_cast<char*>(rec + f.valueOffset + 1);
    DbOemToAnsi(stored, stored, std::strlen(stored));
  }
}

void TxtSetNull(const TextTable* t, uint16_t from, uint8_t* rec) {
  const TableHandle& h = t->head.handle;
  for (uint16_t i = from; i < h.fieldCount; ++i) rec[h.fields[i].valueOffset] = 0x80;
}

// ---- ReadMemo ----

int16_t TxtReadLongText(TextTable* t, const uint8_t* fieldData, uint16_t width, bool delimited,
                        uint32_t* capacity, char* buffer, uint32_t* length) {
  const uint32_t cap = *capacity;
  if (fieldData[0] & 0x80) {
    *capacity = 0;
    *length = 0;
    return 0;
  }
  uint32_t offset;
  std::memcpy(&offset, fieldData + 1, 4);
  // A reader of its own over the same file: the table's buffer and position stay.
  TextTable memo = *t;
  uint8_t own[kMemoBufferSize];
  memo.buffer = own;
  memo.size = kMemoBufferSize;
  // Both readers share one file handle, so its position is noted here and restored below even
  // after an error.
  const uint32_t kept = ForeignTell(t->file);
  memo.readFailed = 0;
  int16_t rc = TxtResetReader(&memo, offset);
  uint32_t n = 0;  // characters of the text
  auto store = [&](uint8_t c) {
    // Keeps the last byte for the NUL and goes on counting. With cap 4, the delimited text abcdef
    // stores abc and reports length 7 with capacity 0, so the caller learns the size needed.
    if (n + 1 < cap) buffer[n] = static_cast<char>(c);
    ++n;
  };
  if (rc == 0 && delimited) {
    uint8_t c = TxtGetChar(&memo);
    bool quoted = c == '"';
    if (quoted) c = TxtGetChar(&memo);
    while (c != kTextEnd) {
      if (quoted && c == '"') {
        c = TxtGetChar(&memo);
        if (c == '"') {
          store('"');
          c = TxtGetChar(&memo);
        } else {
          quoted = false;
        }
        continue;
      }
      if (!quoted && (static_cast<char>(c) == t->delimiter || c == '\r' || c == '\n')) break;
      store(c);
      c = TxtGetChar(&memo);
    }
    *length = n + 1;
    if (n + 1 <= cap) {
      buffer[n] = 0;
      *capacity = n + 1;
    } else {
      *capacity = 0;
    }
  } else if (rc == 0) {
    // Without a buffer nothing is read; width + 1 is the most the text can need.
    if (cap == 0) {
      *capacity = 0;
      *length = static_cast<uint32_t>(width) + 1;
    } else {
      while (n < width && n + 1 < cap) {
        const uint8_t c = TxtGetChar(&memo);
        if (c == kTextEnd || c == '\r' || c == '\n') break;
        buffer[n++] = static_cast<char>(c);
      }
      while (n > 0 && buffer[n - 1] == ' ') --n;
      buffer[n] = 0;
      *capacity = *length = n + 1;
    }
  }
  // A failed read ended the loops above just as the end of the data would, so it is turned into an
  // error here.
  if (rc == 0 && memo.readFailed) rc = DB_FOREIGN_READ;
  if (ForeignSeek(t->file, kept) != 0 && rc == 0) rc = DB_FOREIGN_READ;
  return rc;
}

// ---- Entries shared by both text types ----

int16_t TxtCloseTable(TableHandle* h) {
  // The cast needs the handle to stay at the very start of TextTable.
  auto* t = reinterpret_cast<TextTable*>(h);
  if (!t) return DB_BAD_ARG;
  int16_t rc = 0;
  // A created table's header line is written out even when no record followed it.
  if (t->writing && t->pos > 0) rc = TxtFlush(t);
  // The file is closed and the table freed even after a failed flush, so the handle is dead
  // whatever is returned; the first error wins.
  if (DosCloseFile(t->file) != 0 && rc == 0) rc = DB_FOREIGN_WRITE;
  FreeTextTable(t);
  return rc;
}

int16_t TxtDeleteTable(TableHandle* h) {
  auto* t = reinterpret_cast<TextTable*>(h);
  if (!t) return DB_BAD_ARG;
  // Buffered output is not written out, since the file is deleted next. The table is freed last
  // because it holds the path.
  DosCloseFile(t->file);
  DosDeleteFile(t->head.handle.path);
  FreeTextTable(t);
  return 0;
}

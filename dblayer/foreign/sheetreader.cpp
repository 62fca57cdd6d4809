// The spreadsheet types' reading framework (see sheetreader.h).
#include "sheetreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/dos.h"
#include "core/le.h"
#include "core/registry.h"
#include "foreignres.h"
#include "win/user.h"

namespace {

// Turns streams of typed, length-prefixed records into table columns and value records. A stream
// hands bytes from a file buffer or a memory block to SheetReadRecord, whose record getters check
// bounds. Cells go through SheetDefineColumn, which keeps the descriptors in column order until
// SheetFinishColumns passes them to the table handle. The row functions then walk those
// descriptors with one forward index, so a row's cells must arrive in ascending column order. The
// date conversions and the names-row dialog stand apart from this path.
constexpr uint32_t kStreamBuffer = 4096;
constexpr double kSerialBase = 693594;  // the day number of serial 0 (30 December 1899)
constexpr uint32_t kLastDay = 3652059;  // 31 December 9999

}  // namespace

// ---- Streams ----

int16_t SheetStreamOpenFile(SheetStream* s, int16_t file) {
  *s = SheetStream{};
  s->file = file;
  s->buffer = static_cast<uint8_t*>(DbAlloc(kStreamBuffer));
  return s->buffer ? 0 : DB_NO_MEMORY;
}

void SheetStreamOpenMemory(SheetStream* s, const uint8_t* memory, uint32_t size) {
  *s = SheetStream{};
  s->memory = memory;
  s->size = size;
}

void SheetStreamClose(SheetStream* s) {
  DbFree(s->buffer);
  s->buffer = nullptr;
  s->bufferBytes = 0;
}

int16_t SheetStreamSeek(SheetStream* s, uint32_t offset) {
  if (s->memory && offset > s->size) {
    s->position = s->size;
    return DB_FOREIGN_READ;
  }
  // For a file stream this only notes the offset; the next read goes to the file only if the
  // offset lies outside the buffered bytes.
  s->position = offset;
  return 0;
}

int16_t SheetStreamRead(SheetStream* s, void* out, uint32_t n, uint32_t* got) {
  auto* dst = static_cast<uint8_t*>(out);
  *got = 0;
  if (s->memory) {
    // A short memory read still returns 0, so callers must compare *got with n.
    const uint32_t part = s->position < s->size ? std::min(n, s->size - s->position) : 0;
    std::memcpy(dst, s->memory + s->position, part);
    s->position += part;
    *got = part;
    return 0;
  }
  while (n > 0) {
    const uint32_t end = s->bufferStart + s->bufferBytes;
    if (s->position >= s->bufferStart && s->position < end) {
      const uint32_t part = std::min(n, end - s->position);
      std::memcpy(dst, s->buffer + (s->position - s->bufferStart), part);
      dst += part;
      n -= part;
      s->position += part;
      *got += part;
      continue;
    }
    uint32_t read = 0;
    // Each refill seeks first, because the stream's own position decides what is read, not where
    // the file handle happens to stand.
    if (ForeignSeek(s->file, s->position) != 0 ||
        DosReadFile(s->file, s->buffer, kStreamBuffer, &read) != 0) {
      s->bufferBytes = 0;
      return DB_FOREIGN_READ;
    }
    s->bufferStart = s->position;
    s->bufferBytes = read;
    if (read == 0) break;
  }
  return 0;
}

// ---- Records ----

bool SheetRecord::U8(uint32_t offset, uint8_t* out) const {
  if (!Has(offset, 1)) return false;
  *out = data[offset];
  return true;
}

bool SheetRecord::U16(uint32_t offset, uint16_t* out) const {
  if (!Has(offset, 2)) return false;
  *out = LeGet16(data + offset);
  return true;
}

bool SheetRecord::I16(uint32_t offset, int16_t* out) const {
  uint16_t v = 0;
  if (!U16(offset, &v)) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

bool SheetRecord::U32(uint32_t offset, uint32_t* out) const {
  if (!Has(offset, 4)) return false;
  *out = LeGet32(data + offset);
  return true;
}

bool SheetRecord::F64(uint32_t offset, double* out) const {
  if (!Has(offset, 8)) return false;
  *out = LeGetDouble(data + offset);
  return true;
}

bool SheetRecord::Text(uint32_t offset, char* out, uint32_t max, uint32_t* textLength,
                       bool* terminated) const {
  // An offset equal to length is allowed and gives an empty text that does not count as
  // terminated.
  if (offset > length) return false;
  const uint8_t* from = data + offset;
  const uint32_t room = length - offset;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(from, 0, room));
  const uint32_t n = nul ? static_cast<uint32_t>(nul - from) : room;
  const uint32_t kept = std::min(n, max);
  std::memcpy(out, from, kept);
  out[kept] = 0;
  if (textLength) *textLength = kept;
  if (terminated) *terminated = nul != nullptr;
  return true;
}

int16_t SheetReadRecord(SheetStream* s, SheetRecord* r) {
  uint8_t head[4];
  uint32_t got = 0;
  r->headOffset = SheetStreamTell(s);
  int16_t rc = SheetStreamRead(s, head, 4, &got);
  // Running out of bytes exactly between two records is an error too, so a reader has to stop at
  // its end record.
  if (rc != 0 || got != 4) return DB_FOREIGN_READ;
  r->type = LeGet16(head);
  r->length = LeGet16(head + 2);
  // The block only grows and is reused for later records. A record without data still gets 64
  // bytes, so data is not null after success. The first call needs data null or a block matching
  // capacity.
  if (r->length > r->capacity || !r->data) {
    const uint32_t want = std::max<uint32_t>(r->length, 64);
    void* block = r->data;
    if (!block) {
      block = DbAlloc(want);
      if (!block) return DB_NO_MEMORY;
    } else if (DbRealloc(&block, want) != 0) {
      return DB_NO_MEMORY;
    }
    r->data = static_cast<uint8_t*>(block);
    r->capacity = want;
  }
  rc = SheetStreamRead(s, r->data, r->length, &got);
  if (rc != 0 || got != r->length) return DB_FOREIGN_READ;
  return 0;
}

void SheetFreeRecord(SheetRecord* r) {
  DbFree(r->data);
  r->data = nullptr;
  r->capacity = 0;
}

// ---- Columns ----

void SheetFieldOfType(FieldDesc* f, int16_t type) {
  f->type = type;
  f->decimals = 0;
  switch (type) {
    case DB_FT_NUMBER:
      f->width = 0;
      f->decimals = -1;
      break;
    case DB_FT_TEXT:
      f->width = 255;
      break;
    case DB_FT_DATE:
    case DB_FT_TIME:
      f->width = 8;
      break;
    case DB_FT_LOGICAL:
      f->width = 1;
      break;
    default:
      f->width = 0;
      break;
  }
}

void SheetColumnLetters(uint32_t column, char* out) {
  char letters[8];
  int n = 0;
  // Letters come out last first, counting from 1 in base 26 without a zero: column 27 starts with
  // c 28, letter B, then c 1, letter A, which is turned round to AB. Up to 7 letters and the NUL
  // need 8 bytes in out.
  for (uint32_t c = column + 1; c > 0 && n < 7; c = (c - 1) / 26)
    letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  for (int i = 0; i < n; ++i) out[i] = letters[n - 1 - i];
  out[n] = 0;
}

uint16_t SheetFindColumn(const SheetColumns* c, uint16_t column) {
  for (uint16_t i = 0; i < c->count; ++i) {
    const auto own = static_cast<uint16_t>(c->fields[i].fieldNo);
    if (!(own & 0x8000) && own >= column) return i;
  }
  return c->count;
}

int16_t SheetInsertColumn(SheetColumns* c, uint16_t index) {
  if (c->count == 0xFFFF) return DB_NO_MEMORY;
  const int16_t rc = ForeignReserveFields(&c->fields, &c->capacity, c->count + 1u);
  if (rc != 0) return rc;
  std::memmove(c->fields + index + 1, c->fields + index, (c->count - index) * sizeof(FieldDesc));
  std::memset(c->fields + index, 0, sizeof(FieldDesc));
  c->fields[index].type = -1;
  ++c->count;
  return 0;
}

int16_t SheetDefineColumn(SheetColumns* c, uint16_t column, int16_t type, const char* name) {
  uint16_t i = SheetFindColumn(c, column);
  if (i == c->count || static_cast<uint16_t>(c->fields[i].fieldNo) != column) {
    if (c->namesRow && !name) return 0;
    const int16_t rc = SheetInsertColumn(c, i);
    if (rc != 0) return rc;
  }
  // Taken only after the insertion, which may move the array.
  FieldDesc& f = c->fields[i];
  if (f.type != -1) return 0;  // the first typed cell of a column decides
  f.fieldNo = static_cast<int16_t>(column);
  // A name from an earlier untyped call stays when the first typed cell arrives without one.
  if (!f.name[0]) {
    if (name)
      std::snprintf(f.name, sizeof f.name, "%.32s", name);
    else
      SheetColumnLetters(column, f.name);
  }
  SheetFieldOfType(&f, type);
  // Counted once per column thanks to the return above; SheetColumnsDone relies on that.
  if (type != -1) ++c->typed;
  return 0;
}

int16_t SheetReserveColumns(SheetColumns* c, uint32_t n) {
  if (n == 0) return 0;
  const int16_t rc = ForeignReserveFields(&c->fields, &c->capacity, n);
  if (rc != 0) return rc;
  // Capped at 65534, because 65535 is kNoLimit and would switch the expectation off.
  c->expected = static_cast<uint16_t>(std::min<uint32_t>(n, kNoLimit - 1));
  return 0;
}

int16_t SheetFinishColumns(SheetColumns* c, TableHandle* h) {
  uint16_t kept = 0;
  for (uint16_t i = 0; i < c->count; ++i)
    if (c->fields[i].type != -1) c->fields[kept++] = c->fields[i];
  c->count = kept;
  if (kept == 0) return DB_NO_FIELDS;
  void* block = c->fields;
  if (kept < c->capacity && DbRealloc(&block, kept * sizeof(FieldDesc)) == 0) {
    c->fields = static_cast<FieldDesc*>(block);
    c->capacity = kept;
  }
  const int32_t size = ForeignLayoutFields(c->fields, kept);
  // A negative size is an error code. Up to here c still owns the descriptors, so after a failure
  // the caller has to free them.
  if (size < 0) return static_cast<int16_t>(size);
  h->fields = c->fields;
  h->fieldCount = kept;
  h->valueRecordSize = static_cast<uint16_t>(size);
  // Ownership has moved to the handle; clearing c keeps the block from being freed twice.
  c->fields = nullptr;
  c->count = c->capacity = 0;
  return 0;
}

// ---- Rows ----

void SheetRowBegin(SheetRow* row, const TableHandle* table, uint8_t* rec) {
  row->table = table;
  row->rec = rec;
  row->next = 0;
  row->anyValue = false;
  std::memset(rec, 0, table->valueRecordSize);
}

const FieldDesc* SheetRowField(SheetRow* row, uint16_t column) {
  const TableHandle& h = *row->table;
  // Fields skipped on the way are set null. With fields for columns 0, 2 and 5, a first cell in
  // column 5 nulls the first two and returns the third. Bit 15 is masked here but not in the match
  // below, so a field carrying it is not matched by its plain column number and ends up null.
  while (row->next < h.fieldCount &&
         (static_cast<uint16_t>(h.fields[row->next].fieldNo) & 0x7FFF) < column)
    row->rec[h.fields[row->next++].valueOffset] = 0x80;
  // Taking the field moves next past it, so a second cell for the same column is dropped.
  if (row->next < h.fieldCount && static_cast<uint16_t>(h.fields[row->next].fieldNo) == column)
    return &h.fields[row->next++];
  return nullptr;
}

void SheetRowStore(SheetRow* row, const FieldDesc& f, int16_t srcType, const void* value) {
  if (ForeignStoreValue(srcType, value, f, row->rec)) row->anyValue = true;
}

bool SheetRowEnd(SheetRow* row) {
  const TableHandle& h = *row->table;
  for (; row->next < h.fieldCount; ++row->next) row->rec[h.fields[row->next].valueOffset] = 0x80;
  return row->anyValue;
}

// ---- Dates ----

bool SheetSerialToDay(double serial, bool leapDay, uint32_t* day) {
  if (!std::isfinite(serial)) return false;
  // Serial 1 becomes 2, day 693596, which is 1 January 1900. Serial 60 becomes 61 and so falls on
  // 1 March 1900, the same day as serial 61.
  if (leapDay && serial < 61) serial += 1;
  const double d = std::floor(serial) + kSerialBase;
  if (d < 1 || d > kLastDay) return false;
  *day = static_cast<uint32_t>(d);
  return true;
}

uint32_t SheetSerialToTime(double serial) {
  if (!std::isfinite(serial)) return 0;
  // floor keeps the fraction positive for negative serials: -0.25 gives 0.75, or 18:00. Adding 0.5
  // rounds to the nearest hundredth.
  const double t = (serial - std::floor(serial)) * 8640000.0 + 0.5;
  // A fraction just under 1 can round up to 8640000, which would be the next day, so it is held at
  // the last hundredth.
  return std::min<uint32_t>(static_cast<uint32_t>(t), 8639999);
}

double SheetDayToSerial(uint32_t day, bool leapDay) {
  double serial = static_cast<double>(day) - kSerialBase;
  // Day 693654, 28 February 1900, gives 60 and becomes 59; 1 March stays at 61, so 60 is never
  // produced here.
  if (leapDay && serial < 61) serial -= 1;
  return serial;
}

double SheetTimeToSerial(uint32_t hundredths) { return hundredths / 8640000.0; }

// ---- Questions ----

namespace {

const char kNamesProperty[] = "SheetNamesRow";

BOOL NamesRowProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The address of the caller's flag travels with the window. It stays valid because the modal
      // DialogBoxParam call in AskNamesRow returns only after the dialog has ended.
      SetProp(dlg, kNamesProperty, reinterpret_cast<HANDLE>(lParam));
      const bool* names = reinterpret_cast<const bool*>(lParam);
      CheckDlgButton(dlg, IDC_NAMES_ROW, *names ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Only OK writes the flag, so cancelling leaves the caller's preset.
        bool* names = static_cast<bool*>(GetProp(dlg, kNamesProperty));
        *names = IsDlgButtonChecked(dlg, IDC_NAMES_ROW) == BST_CHECKED;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      RemoveProp(dlg, kNamesProperty);
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

int16_t AskNamesRow(HINSTANCE module, bool* names) {
  const int result = DialogBoxParam(module, MAKEINTRESOURCE(IDD_NAMES_ROW), DbOwnerWindow(),
                                    NamesRowProc, reinterpret_cast<LPARAM>(names));
  if (result == IDOK) return 0;
  return result == -1 ? DB_NO_MEMORY : DB_CANCELLED;
}

// Reading Excel worksheets as tables (records in excel.h): the "Book" stream of a
// compound file, the scans that build the fields (the workbook's globals, the names row,
// the cells), and the reading of rows as records.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/dos.h"
#include "core/le.h"
#include "core/registry.h"
#include "core/text.h"
#include "excel.h"
#include "foreign.h"
#include "foreignopts.h"
#include "ole/storage.h"
#include "win/memory.h"
#include "win/profile.h"

namespace {

constexpr uint16_t kLongestNameLabel = 518;  // a longer LABEL in the names scan is damage
constexpr uint16_t kCellText = 255;

enum : uint16_t {
  kBof2 = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409, kBof5 = 0x0809, kEof = 0x000A,
  kRefMode = 0x000F, kCodePage = 0x0042, kFormat3 = 0x001E, kFormat4 = 0x041E,
  kXf3 = 0x0243, kXf4 = 0x0443, kXf5 = 0x00E0, kIndex = 0x020B, kDimensions = 0x0200,
  kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabel = 0x0204, kBoolErr = 0x0205,
  kFormula5 = 0x0006, kFormula3 = 0x0206, kFormula4 = 0x0406, kString = 0x0207,
  kString2 = 0x00D6,
};

enum : uint16_t { kKindDate = 1, kKindTime = 2, kKindBoth = 3 };

bool IsBof(uint16_t type) { return type == kBof3 || type == kBof4 || type == kBof5; }
bool IsFormula(uint16_t type) { return type == kFormula5 || type == kFormula3 || type == kFormula4; }
bool IsSheetCell(uint16_t type) {
  return IsFormula(type) || type == kMulRk || type == kNumber || type == kLabel || type == kRk;
}

// The built-in date and time formats, which need no FORMAT record.
uint16_t BuiltinKind(uint16_t number) {
  if (number >= 14 && number <= 17) return kKindDate;
  if ((number >= 18 && number <= 21) || (number >= 45 && number <= 47)) return kKindTime;
  return number == 22 ? kKindBoth : 0;
}

double RkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return (rk & 1) ? v / 100 : v;
}

// The state of one open's scans.
struct Scan {
  SheetColumns columns;
  uint16_t formatNumber;  // the number of the next FORMAT record (BIFF3 and BIFF4)
  bool numberNames;       // R1C1 references: columns are named C1, C2, ...
};

// One value read from a cell.
struct CellValue {
  uint16_t column;
  int16_t type;   // DB_FT_NUMBER, DB_FT_TEXT, DB_FT_LOGICAL
  uint16_t kind;  // a number's format kind
  double number;
  int16_t logical;
  char text[kCellText + 1];
};

using Cell = SheetCell;

uint16_t SystemCodePage() {
  char text[6] = {};
  GetPrivateProfileString("boot.description", "codepage", "437", text, sizeof text, "system.ini");
  return static_cast<uint16_t>(std::atoi(text));
}

// A CODEPAGE record: the text is OEM text when the file's page is the system's. 0 or -4101.
int16_t NoteCodePage(XlsTable* t, const SheetRecord& r) {
  uint16_t page = 0;
  if (!r.U16(0, &page)) return DB_FOREIGN_READ;
  if (page != 0x8001 && page == SystemCodePage()) t->oemText = 1;
  return 0;
}

// ---- Formats ----

// The kind of a format text: runs of one letter repeated count (d and y dates, m a date
// but exactly mm a time, h and s times; letters in any case).
uint16_t ClassifyFormat(const char* text, uint32_t n) {
  uint16_t kind = 0;
  for (uint32_t i = 0; i < n;) {
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    uint32_t run = 0;
    bool same = true;
    for (; i < n && std::isalpha(static_cast<unsigned char>(text[i])); ++i, ++run)
      if (std::tolower(static_cast<unsigned char>(text[i])) != c) same = false;
    if (!same) continue;
    if (c == 'd' || c == 'y' || (c == 'm' && run != 2)) kind |= kKindDate;
    if (c == 'h' || c == 's' || (c == 'm' && run == 2)) kind |= kKindTime;
  }
  return kind;
}

int16_t AddFormat(XlsTable* t, uint16_t kind, uint16_t number) {
  for (uint16_t i = 0; i < t->formatCount; ++i) {
    if (t->formats[i].number == number) {
      t->formats[i].kind = kind;
      return 0;
    }
  }
  if (t->formatCount == t->formatCapacity) {
    if (t->formatCapacity > 0xFFFF - 10) return DB_NO_MEMORY;
    const uint32_t grown = t->formatCapacity + 10u;
    void* block = t->formats;
    if (!block) block = DbAlloc(grown * sizeof(XlsFormat));
    else if (DbRealloc(&block, grown * sizeof(XlsFormat)) != 0) block = nullptr;
    if (!block) return DB_NO_MEMORY;
    t->formats = static_cast<XlsFormat*>(block);
    t->formatCapacity = static_cast<uint16_t>(grown);
  }
  t->formats[t->formatCount++] = XlsFormat{kind, number};
  return 0;
}

// A FORMAT record. BIFF5 stores each format's number; BIFF3 and BIFF4 number them in
// order. A BIFF5 FORMAT that redefines a built-in date or time format is kept even
// without date codes, so that it hides the built-in one.
int16_t ReadFormat(XlsTable* t, Scan* s, const SheetRecord& r) {
  const uint32_t at = r.type == kFormat4 ? 2 : 0;
  uint8_t n = 0;
  if (!r.U8(at, &n) || !r.Has(at + 1, n)) return DB_FOREIGN_READ;
  uint16_t number = s->formatNumber++;
  if (t->version == 5 && r.type == kFormat4 && !r.U16(0, &number)) return DB_FOREIGN_READ;
  const uint16_t kind = ClassifyFormat(reinterpret_cast<const char*>(r.data + at + 1), n);
  if (kind == 0 && !(t->version == 5 && BuiltinKind(number))) return 0;
  t->xfCacheStale = true;
  return AddFormat(t, kind, number);
}

uint16_t KindOfFormat(const XlsTable* t, uint16_t number) {
  for (uint16_t i = 0; i < t->formatCount; ++i)
    if (t->formats[i].number == number) return t->formats[i].kind;
  return t->version == 5 ? BuiltinKind(number) : 0;
}

// The format kind of an XF: its format number read from the XF record (found from the
// first XF's offset), looked up in the formats. 0 or -4101.
int16_t FormatKindOfXf(XlsTable* t, uint16_t xf, uint16_t* kind) {
  *kind = 0;
  if (t->firstXf == 0) return 0;
  const bool biff5 = t->version == 5;
  const uint16_t index = biff5 ? xf : static_cast<uint16_t>(xf & 0xFFF);
  if (t->xfCacheStale) {
    std::memset(t->xfKinds, 0, sizeof t->xfKinds);
    t->xfCacheStale = false;
  }
  if (index < kXlsXfCache && t->xfKinds[index]) {
    *kind = static_cast<uint16_t>(t->xfKinds[index] - 1);
    return 0;
  }
  const uint32_t back = SheetStreamTell(&t->stream);
  const uint32_t at = biff5 ? t->firstXf + 20u * index + 6 : t->firstXf + 16u * index + 5;
  uint8_t bytes[2] = {};
  const uint32_t want = biff5 ? 2 : 1;
  uint32_t got = 0;
  if (SheetStreamSeek(&t->stream, at) != 0 || SheetStreamRead(&t->stream, bytes, want, &got) != 0 ||
      got != want || SheetStreamSeek(&t->stream, back) != 0)
    return DB_FOREIGN_READ;
  *kind = KindOfFormat(t, biff5 ? LeGet16(bytes) : bytes[0]);
  if (index < kXlsXfCache) t->xfKinds[index] = static_cast<uint8_t>(*kind + 1);
  return 0;
}

// ---- Columns ----

void ColumnName(const Scan* s, uint16_t column, char* out) {
  if (s->numberNames)
    std::snprintf(out, 8, "C%u", column + 1u);
  else
    SheetColumnLetters(column, out);
}

// Defines column from a cell (type, or -1 for a name alone); a number takes the type of
// its XF's format: a date, a time, or both (two fields, name_date and name_time, the
// time half's column with bit 15 set).
int16_t DefineColumn(XlsTable* t, Scan* s, uint16_t column, uint16_t xf, int16_t type, const char* name) {
  SheetColumns* c = &s->columns;
  uint16_t i = SheetFindColumn(c, column);
  const bool exists = i < c->count && static_cast<uint16_t>(c->fields[i].fieldNo) == column;
  if (exists && c->fields[i].type != -1) return 0;  // the first typed cell decides
  if (!exists && c->namesRow && !name) return 0;
  uint16_t kind = 0;
  if (type == DB_FT_NUMBER) {
    const int16_t rc = FormatKindOfXf(t, xf, &kind);
    if (rc != 0) return rc;
    if (kind == kKindDate) type = DB_FT_DATE;
    if (kind == kKindTime) type = DB_FT_TIME;
  }
  char generated[8];
  if (!name && !c->namesRow) {
    ColumnName(s, column, generated);
    name = generated;
  }
  if (kind != kKindBoth) return SheetDefineColumn(c, column, type, name);
  if (!exists) {
    const int16_t rc = SheetInsertColumn(c, i);
    if (rc != 0) return rc;
    c->fields[i].fieldNo = static_cast<int16_t>(column);
    std::snprintf(c->fields[i].name, sizeof c->fields[i].name, "%.32s", name);
  }
  const int16_t rc = SheetInsertColumn(c, i + 1);
  if (rc != 0) return rc;
  FieldDesc& date = c->fields[i];
  FieldDesc& time = c->fields[i + 1];
  char base[28];
  std::snprintf(base, sizeof base, "%.27s", date.name);
  time = date;
  std::snprintf(date.name, sizeof date.name, "%s_date", base);
  std::snprintf(time.name, sizeof time.name, "%s_time", base);
  time.fieldNo = static_cast<int16_t>(column | 0x8000);
  SheetFieldOfType(&date, DB_FT_DATE);
  SheetFieldOfType(&time, DB_FT_TIME);
  ++c->typed;
  return 0;
}

// ---- Scans ----

// The records that describe the workbook rather than its cells: BOF, CODEPAGE, FORMAT,
// XF and INDEX. true when r was one of them (*rc its result).
bool ScanFormatRecord(XlsTable* t, Scan* s, const SheetRecord& r, int16_t* rc) {
  *rc = 0;
  switch (r.type) {
    case kBof2:
      *rc = DB_SHEET_LAYOUT;
      return true;
    case kBof3:
    case kBof4:
    case kBof5:
      t->version = r.type == kBof3 ? 3 : r.type == kBof4 ? 4 : 5;
      t->bofSeen = 1;
      return true;
    case kCodePage:
      *rc = NoteCodePage(t, r);
      return true;
    case kFormat3:
    case kFormat4:
      *rc = ReadFormat(t, s, r);
      return true;
    case kXf3:
    case kXf4:
    case kXf5:
      if (t->firstXf == 0) {
        t->firstXf = r.headOffset;
        t->xfCacheStale = true;
      }
      return true;
    case kIndex: {
      // Only BIFF3 and BIFF4 keep the first XF's offset here.
      uint32_t offset = 0;
      if (!r.U32(8, &offset)) *rc = DB_FOREIGN_READ;
      else if (t->version != 5) {
        t->firstXf = offset;
        t->xfCacheStale = true;
      }
      return true;
    }
    default:
      return false;
  }
}

// A workbook's globals, from the stream's start to the sheet's BOF: its formats, XF
// records and code page apply to the sheet.
int16_t ScanGlobals(XlsTable* t, Scan* s) {
  int16_t rc = SheetStreamSeek(&t->stream, 0);
  while (rc == 0 && SheetStreamTell(&t->stream) < t->start) {
    rc = SheetReadRecord(&t->stream, &t->record);
    if (rc == 0) ScanFormatRecord(t, s, t->record, &rc);
  }
  return rc;
}

// The names scan: the labels of the first row that holds any name the columns.
int16_t ScanNames(XlsTable* t, Scan* s) {
  t->currentRow = -1;
  t->endReached = 0;
  SheetRecord& r = t->record;
  char text[kCellText + 1];
  int16_t rc = SheetStreamSeek(&t->stream, t->start);
  while (rc == 0 && !t->endReached) {
    rc = SheetReadRecord(&t->stream, &r);
    if (rc != 0) break;
    if (r.type == kEof) {
      t->endReached = 1;
    } else if (r.type == kCodePage) {
      rc = NoteCodePage(t, r);
    } else if (r.type == kLabel) {
      uint16_t row = 0, column = 0, n = 0;
      if (r.length > kLongestNameLabel || !r.U16(0, &row) || !r.U16(2, &column) || !r.U16(6, &n) ||
          !r.Has(8, n))
        return DB_FOREIGN_READ;
      if (t->currentRow == -1) {
        t->currentRow = row;
        t->dataStartRow = static_cast<uint16_t>(row + 1);
      } else if (row != t->currentRow) {
        t->endReached = 1;
        break;
      }
      const uint16_t kept = std::min<uint16_t>(n, kCellText);
      std::memcpy(text, r.data + 8, kept);
      text[kept] = 0;
      if (t->oemText) DbOemToAnsi(text, text, kept);
      rc = DefineColumn(t, s, column, 0, -1, text);
    }
  }
  if (rc != 0) return rc;
  s->columns.expected = s->columns.count ? s->columns.count : kNoLimit;
  t->endReached = 0;
  return 0;
}

// One record of the structure scan.
int16_t ScanRecord(XlsTable* t, Scan* s, const SheetRecord& r) {
  int16_t rc = 0;
  if (ScanFormatRecord(t, s, r, &rc)) return rc;
  uint16_t row = 0, column = 0, xf = 0;
  auto cell = [&](uint32_t need) {
    return r.Has(0, need) && r.U16(0, &row) && r.U16(2, &column) && r.U16(4, &xf);
  };
  switch (r.type) {
    case kEof:
      t->endReached = 1;
      return 0;
    case kRefMode: {
      uint16_t mode = 0;
      if (!r.U16(0, &mode)) return DB_FOREIGN_READ;
      s->numberNames = mode == 0;
      return 0;
    }
    case kDimensions: {
      uint16_t first = 0, last = 0;
      if (!r.Has(0, 8) || !r.U16(4, &first) || !r.U16(6, &last)) return DB_FOREIGN_READ;
      if (t->namesRow || last <= first) return 0;
      return SheetReserveColumns(&s->columns, last - first);
    }
    case kNumber:
    case kRk:
      if (!cell(6)) return DB_FOREIGN_READ;
      return row < t->dataStartRow ? 0 : DefineColumn(t, s, column, xf, DB_FT_NUMBER, nullptr);
    case kMulRk: {
      if (r.length < 6 || !r.U16(0, &row) || !r.U16(2, &column)) return DB_FOREIGN_READ;
      if (row < t->dataStartRow) return 0;
      const uint32_t n = (r.length - 6u) / 6u;
      for (uint32_t k = 0; k < n && rc == 0; ++k) {
        r.U16(4 + 6 * k, &xf);
        rc = DefineColumn(t, s, static_cast<uint16_t>(column + k), xf, DB_FT_NUMBER, nullptr);
      }
      return rc;
    }
    case kLabel:
      if (!cell(6)) return DB_FOREIGN_READ;
      return row < t->dataStartRow ? 0 : DefineColumn(t, s, column, xf, DB_FT_TEXT, nullptr);
    case kBoolErr: {
      uint8_t error = 0;
      if (!cell(8) || !r.U8(7, &error)) return DB_FOREIGN_READ;
      if (row < t->dataStartRow || error) return 0;
      return DefineColumn(t, s, column, xf, DB_FT_LOGICAL, nullptr);
    }
    case kFormula5:
    case kFormula3:
    case kFormula4: {
      uint16_t top = 0;
      uint8_t what = 0;
      if (!cell(14) || !r.U16(12, &top) || !r.U8(6, &what)) return DB_FOREIGN_READ;
      if (row < t->dataStartRow) return 0;
      if (top != 0xFFFF) return DefineColumn(t, s, column, xf, DB_FT_NUMBER, nullptr);
      if (what > 1) return 0;
      return DefineColumn(t, s, column, xf, what == 1 ? DB_FT_LOGICAL : DB_FT_TEXT, nullptr);
    }
    default:
      return 0;
  }
}

int16_t ScanStructure(XlsTable* t, Scan* s) {
  t->endReached = 0;
  int16_t rc = SheetStreamSeek(&t->stream, t->start);
  while (rc == 0 && !t->endReached && !SheetColumnsDone(&s->columns)) {
    rc = SheetReadRecord(&t->stream, &t->record);
    if (rc == 0) rc = ScanRecord(t, s, t->record);
  }
  return rc;
}

// Everything of an open after the question: the scans, the fields, the stream back at
// the sheet's start.
int16_t ScanSheet(XlsTable* t, bool names) {
  Scan s{};
  s.columns.expected = kNoLimit;
  s.columns.namesRow = names;
  t->namesRow = names;
  int16_t rc = t->start > 0 ? ScanGlobals(t, &s) : 0;
  if (rc == 0 && names) rc = ScanNames(t, &s);
  if (rc == 0) rc = ScanStructure(t, &s);
  if (rc == 0 && !t->bofSeen) rc = DB_SHEET_LAYOUT;
  if (rc == 0) rc = SheetFinishColumns(&s.columns, &t->head.handle);
  DbFree(s.columns.fields);
  if (rc != 0) return rc;
  t->endReached = 0;
  t->currentRow = -1;
  t->stringAt = 0;
  t->mulrkNext = 0;
  return SheetStreamSeek(&t->stream, t->start);
}

// The offset of the sheet that a workbook's stream should be read from: the BOF before
// its first cell record. -1025 when a cell comes before any BOF or none comes.
int16_t FindFirstSheet(const uint8_t* bytes, uint32_t size, uint32_t* start) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  uint32_t bof = kNone;
  for (uint32_t at = 0; size - at >= 4;) {
    const uint16_t type = LeGet16(bytes + at);
    const uint64_t next = at + 4ull + LeGet16(bytes + at + 2);
    if (next > size) break;  // a cut record ends the walk
    if (IsBof(type)) {
      bof = at;
    } else if (type == kEof) {
      bof = kNone;
    } else if (IsSheetCell(type)) {
      if (bof == kNone) break;
      *start = bof;
      return 0;
    }
    at = static_cast<uint32_t>(next);
  }
  return DB_NO_FIELDS;
}

// Takes over a block of global memory holding a workbook's stream of size bytes: locked,
// read from the first sheet with cells. 0 or -1025 (the block is then the table's to free).
int16_t UseBookStream(XlsTable* t, HGLOBAL block, uint32_t size) {
  t->memoryBlock = block;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  if (!bytes && size) return DB_NO_MEMORY;
  SheetStreamOpenMemory(&t->stream, bytes, size);
  return FindFirstSheet(bytes, size, &t->start);
}

int16_t StorageResult(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) return DB_NO_MEMORY;
  if (hr == E_ACCESSDENIED) return DB_READONLY;
  return DB_OPEN;
}

// Copies the "Book" stream of the compound file at path into a block of global memory.
int16_t LoadBookStream(const char* path, HGLOBAL* block, uint32_t* size) {
  *block = nullptr;
  *size = 0;
  IStorage* storage = nullptr;
  IStream* book = nullptr;
  IStream* memory = nullptr;
  ULARGE_INTEGER written = 0;
  HRESULT hr = StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
  if (SUCCEEDED(hr)) hr = storage->OpenStream("Book", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &book);
  if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, FALSE, &memory);
  if (SUCCEEDED(hr)) hr = book->CopyTo(memory, 0xFFFFFFFFu, nullptr, &written);
  // The block is taken even when the copy failed: it is not freed with the stream.
  if (memory && FAILED(GetHGlobalFromStream(memory, block))) *block = nullptr;
  if (memory) memory->Release();
  if (book) book->Release();
  if (storage) storage->Release();
  if (SUCCEEDED(hr) && !*block) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    if (*block) GlobalFree(*block);
    *block = nullptr;
    return StorageResult(hr);
  }
  *size = static_cast<uint32_t>(written);
  return 0;
}

// Opens path as a compound file's "Book" stream or as a plain file.
int16_t OpenStream(XlsTable* t, const char* path) {
  if (!PathFits(path)) return DB_BAD_ARG;
  if (StgIsStorageFile(path) == S_OK) {
    HGLOBAL block = nullptr;
    uint32_t size = 0;
    const int16_t rc = LoadBookStream(path, &block, &size);
    return rc != 0 ? rc : UseBookStream(t, block, size);
  }
  int16_t rc = ForeignOpenFile(path, false, &t->file);
  if (rc != 0) return rc;
  return SheetStreamOpenFile(&t->stream, t->file);
}

// An open's result. An open through the layer gives the type id back in info; one
// outside it (info null) gets the owner and entry table that the layer's open would
// give, so that the public table interface reads and closes the table.
int16_t Opened(XlsTable* t, TableHandle** out, OpenTableInfo* info) {
  TableHandle& h = t->head.handle;
  if (info) {
    info->flags = 0;
    info->typeId = kXlsTypeId;
  } else {
    h.owner = LayerInstance();
    for (const CategoryRecord& r : Registry())
      if (r.TypeId() == kXlsTypeId) h.entryIndex = r.EntryIndex();
  }
  *out = &h;
  return 0;
}

int16_t Failed(XlsTable* t, int16_t rc) {
  XlsFreeTable(t);
  return rc;
}

// ---- Reading cells ----

// A cell's row against the record being read: kValue when it belongs to it, kNone when
// it lies above the data, kEndRecord when it begins the next record (the stream is then
// back at its head, to be read again).
int16_t PlaceRow(XlsTable* t, uint16_t row, Cell* what) {
  *what = Cell::kValue;
  if (row < t->dataStartRow) {
    *what = Cell::kNone;
    return 0;
  }
  if (t->currentRow == -1) {
    t->currentRow = row;
    return 0;
  }
  if (row == t->currentRow) return 0;
  t->currentRow = row;
  t->mulrkNext = 0;
  *what = Cell::kEndRecord;
  return SheetStreamSeek(&t->stream, t->record.headOffset);
}

int16_t NumberValue(XlsTable* t, uint16_t xf, double number, CellValue* v) {
  v->type = DB_FT_NUMBER;
  v->number = number;
  return FormatKindOfXf(t, xf, &v->kind);
}

// Reads the next cell (or the next entry of a MULRK) and gives its value, if any.
int16_t ReadCell(XlsTable* t, CellValue* v, Cell* what) {
  *what = Cell::kNone;
  v->type = -1;
  v->kind = 0;
  SheetRecord& r = t->record;
  if (t->mulrkNext == 0) {
    const int16_t rc = SheetReadRecord(&t->stream, &r);
    if (rc != 0) return rc;
  }
  uint16_t row = 0, xf = 0;
  auto cell = [&](uint32_t need) {
    return r.Has(0, need) && r.U16(0, &row) && r.U16(2, &v->column) && r.U16(4, &xf);
  };
  int16_t rc = 0;
  switch (r.type) {
    case kEof:
      t->endReached = 1;
      *what = Cell::kEndRecord;
      return 0;
    case kNumber: {
      double number = 0;
      if (!cell(14) || !r.F64(6, &number)) return DB_FOREIGN_READ;
      if ((rc = PlaceRow(t, row, what)) != 0 || *what != Cell::kValue) return rc;
      return NumberValue(t, xf, number, v);
    }
    case kRk: {
      uint32_t rk = 0;
      if (!cell(10) || !r.U32(6, &rk)) return DB_FOREIGN_READ;
      if ((rc = PlaceRow(t, row, what)) != 0 || *what != Cell::kValue) return rc;
      return NumberValue(t, xf, RkValue(rk), v);
    }
    case kMulRk: {
      uint16_t first = 0;
      if (r.length < 6 || !r.U16(0, &row) || !r.U16(2, &first)) return DB_FOREIGN_READ;
      const uint32_t n = (r.length - 6u) / 6u;
      const uint16_t k = t->mulrkNext;
      if (k == 0 && ((rc = PlaceRow(t, row, what)) != 0 || *what != Cell::kValue)) return rc;
      if (k >= n) {
        t->mulrkNext = 0;
        *what = Cell::kNone;
        return 0;
      }
      uint32_t rk = 0;
      r.U16(4 + 6u * k, &xf);
      r.U32(6 + 6u * k, &rk);
      t->mulrkNext = k + 1u < n ? static_cast<uint16_t>(k + 1) : 0;
      v->column = static_cast<uint16_t>(first + k);
      *what = Cell::kValue;
      return NumberValue(t, xf, RkValue(rk), v);
    }
    case kLabel: {
      uint16_t n = 0;
      if (!cell(8) || !r.U16(6, &n) || !r.Has(8, n)) return DB_FOREIGN_READ;
      if ((rc = PlaceRow(t, row, what)) != 0 || *what != Cell::kValue) return rc;
      const uint16_t kept = std::min<uint16_t>(n, kCellText);
      std::memcpy(v->text, r.data + 8, kept);
      v->text[kept] = 0;
      v->type = DB_FT_TEXT;
      return 0;
    }
    case kBoolErr: {
      uint8_t value = 0, error = 0;
      if (!cell(8) || !r.U8(6, &value) || !r.U8(7, &error)) return DB_FOREIGN_READ;
      if ((rc = PlaceRow(t, row, what)) != 0 || *what != Cell::kValue) return rc;
      if (error) {
        *what = Cell::kNone;
        return 0;
      }
      v->type = DB_FT_LOGICAL;
      v->logical = value ? 1 : 0;
      return 0;
    }
    case kFormula5:
    case kFormula3:
    case kFormula4: {
      uint16_t top = 0;
      uint8_t result = 0, value = 0;
      double number = 0;
      if (!cell(t->version == 5 ? 22 : 18) || !r.U16(12, &top) || !r.U8(6, &result) || !r.U8(8, &value) ||
          !r.F64(6, &number))
        return DB_FOREIGN_READ;
      t->stringAt = 0;
      if ((rc = PlaceRow(t, row, what)) != 0 || *what != Cell::kValue) return rc;
      if (top != 0xFFFF) return NumberValue(t, xf, number, v);
      *what = Cell::kNone;
      if (result == 1) {
        v->type = DB_FT_LOGICAL;
        v->logical = value ? 1 : 0;
        *what = Cell::kValue;
      } else if (result == 0) {
        // The text comes in the STRING record right after this one.
        t->stringAt = SheetStreamTell(&t->stream);
        t->stringColumn = v->column;
      }
      return 0;
    }
    case kString:
    case kString2: {
      const bool follows = t->stringAt != 0 && r.headOffset == t->stringAt;
      t->stringAt = 0;
      if (!follows) return 0;
      uint16_t n = 0;
      uint8_t small = 0;
      const uint32_t at = r.type == kString ? 2 : 1;
      if (r.type == kString ? !r.U16(0, &n) : !r.U8(0, &small)) return DB_FOREIGN_READ;
      if (r.type == kString2) n = small;
      if (!r.Has(at, n)) return DB_FOREIGN_READ;
      const uint16_t kept = std::min<uint16_t>(n, kCellText);
      std::memcpy(v->text, r.data + at, kept);
      v->text[kept] = 0;
      v->column = t->stringColumn;
      v->type = DB_FT_TEXT;
      *what = Cell::kValue;
      return 0;
    }
    default:
      return 0;
  }
}

// Stores a cell's value into its field; a date and time value also fills the time half
// that follows the date half.
void StoreCell(const XlsTable* t, SheetRow* row, const FieldDesc& f, CellValue* v) {
  if (v->type == DB_FT_TEXT) {
    if (t->oemText && f.type == DB_FT_TEXT) DbOemToAnsi(v->text, v->text, std::strlen(v->text));
    SheetRowStore(row, f, DB_FT_TEXT, v->text);
    return;
  }
  if (v->type == DB_FT_LOGICAL) {
    SheetRowStore(row, f, DB_FT_LOGICAL, &v->logical);
    return;
  }
  if (v->kind == 0) {
    SheetRowStore(row, f, DB_FT_NUMBER, &v->number);
    return;
  }
  uint32_t day = 0;
  if (v->kind == kKindTime) {
    const uint32_t time = SheetSerialToTime(v->number);
    SheetRowStore(row, f, DB_FT_TIME, &time);
  } else if (SheetSerialToDay(v->number, false, &day)) {
    SheetRowStore(row, f, DB_FT_DATE, &day);
  } else {
    row->rec[f.valueOffset] = 0x80;
  }
  if (v->kind != kKindBoth) return;
  const TableHandle& h = *row->table;
  if (row->next < h.fieldCount &&
      static_cast<uint16_t>(h.fields[row->next].fieldNo) == (v->column | 0x8000u)) {
    const uint32_t time = SheetSerialToTime(v->number);
    SheetRowStore(row, h.fields[row->next++], DB_FT_TIME, &time);
  }
}

}  // namespace

// ---- Entries ----

void XlsFreeTable(XlsTable* t) {
  if (!t) return;
  if (t->file) DosCloseFile(t->file);
  if (t->memoryBlock) {
    GlobalUnlock(t->memoryBlock);
    GlobalFree(t->memoryBlock);
  }
  SheetStreamClose(&t->stream);
  SheetFreeRecord(&t->record);
  DbFree(t->head.handle.fields);
  DbFree(t->formats);
  DbFree(t->out);
  DbFree(t);
}

int16_t XlsOpenTable(uint32_t, const char* path, TableHandle** out, OpenTableInfo* info, HINSTANCE module) {
  if (!path || !out || !info) return DB_BAD_ARG;
  auto* t = static_cast<XlsTable*>(DbAlloc(sizeof(XlsTable)));
  if (!t) return DB_NO_MEMORY;
  int16_t rc = OpenStream(t, path);
  if (rc != 0) return Failed(t, rc);
  std::snprintf(t->head.handle.path, sizeof t->head.handle.path, "%s", path);
  if (info->flags & DB_OPEN_QUIET) return Opened(t, out, info);
  bool names = true;
  rc = AskNamesRow(module, &names);
  if (rc == 0) rc = ScanSheet(t, names);
  return rc != 0 ? Failed(t, rc) : Opened(t, out, info);
}

int16_t XlsOpenWithNames(const char* path, bool names, TableHandle** out) {
  if (!path || !out) return DB_BAD_ARG;
  auto* t = static_cast<XlsTable*>(DbAlloc(sizeof(XlsTable)));
  if (!t) return DB_NO_MEMORY;
  int16_t rc = OpenStream(t, path);
  if (rc == 0) {
    std::snprintf(t->head.handle.path, sizeof t->head.handle.path, "%s", path);
    rc = ScanSheet(t, names);
  }
  return rc != 0 ? Failed(t, rc) : Opened(t, out, nullptr);
}

int16_t XlsOpenBuffer(const uint8_t* bytes, uint32_t size, bool names, TableHandle** out) {
  if ((!bytes && size) || !out) return DB_BAD_ARG;
  auto* t = static_cast<XlsTable*>(DbAlloc(sizeof(XlsTable)));
  if (!t) return DB_NO_MEMORY;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return Failed(t, DB_NO_MEMORY);
  if (size) {
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
  }
  int16_t rc = UseBookStream(t, block, size);
  if (rc == 0) rc = ScanSheet(t, names);
  return rc != 0 ? Failed(t, rc) : Opened(t, out, nullptr);
}

int16_t XlsReadNext(TableHandle* handle, uint16_t, const void*, uint32_t, uint16_t* count, void* buffers) {
  auto* t = reinterpret_cast<XlsTable*>(handle);
  if (!t || !count || (*count && !buffers)) return DB_BAD_ARG;
  if (t->newFile) return DB_NO_ENTRY;
  CellValue v;
  return SheetReadRecords(
      t->head.handle, &t->endReached, &t->currentRow, count, buffers,
      [&](Cell* what, uint16_t* column) {
        const int16_t rc = ReadCell(t, &v, what);
        *column = v.column;
        return rc;
      },
      [&](SheetRow* row, const FieldDesc& f) { StoreCell(t, row, f, &v); });
}

int16_t XlsReadFirst(TableHandle* handle, uint16_t, uint16_t* count, void* buffers) {
  auto* t = reinterpret_cast<XlsTable*>(handle);
  if (!t) return DB_BAD_ARG;
  if (t->newFile) return DB_NO_ENTRY;
  if (SheetStreamSeek(&t->stream, t->start) != 0) return DB_FOREIGN_READ;
  t->endReached = 0;
  t->currentRow = -1;
  t->stringAt = 0;
  t->mulrkNext = 0;
  return XlsReadNext(handle, 0, nullptr, 0, count, buffers);
}

// The companion index file (.ADX / .OYZ): header, fixed areas, creation and checks.
//
// All numbers are little-endian. The file is five fixed areas followed by the pages:
//
//   offset              length     content
//   0                   131        header (below)
//   131                 61         reserved, zero
//   192                 16 T       tag directory: T entries of 16 bytes
//   192 + 16 T          90 N       field area: N FieldDesc records of 51 bytes, then N
//                                  sequence records of 28 bytes (0xFF x 28 = none), then
//                                  N .DBF field names of 11 bytes (10 characters + NUL)
//   hdr[107]            hdr[111]   external index list: NUL-terminated names, back to back
//   hdr[113]            hdr[117]   key expressions of the expression tags, back to back
//   hdr[8] x 1024       to the end pages: 1024-byte branch pages, 4096-byte leaf pages
//
// Header:
//   0 u16 version (3)        2 u16 0                  4 "MARD"
//   8 u16 first page          10 u32 next page        14 u32 free branch head (-1 empty)
//  18 u32 free leaf head      22 u32 last tag serial  26 u16 field area offset
//  28 18 bytes checksum (nine u16 sums)                46 u32 options (bit 0 ANSI text)
//  50 17 bytes read-only password                      67 17 bytes full password
//  84 3 bytes language code   87 8 bytes .DBF stamp   95 8 bytes tag directory stamp
// 103 u16 N (fields)         105 u16 T (tag slots)   107 u16 list offset
// 109 u16 list bytes used    111 u16 list capacity (1024)
// 113 u16 expression offset  115 u16 expression bytes used  117 u16 capacity (4096)
// 119 u16 page unit = branch page size (1024)        121 u16 leaf page size (4096)
// 123 u32 deleted records (-1 unknown)               127 u32 .DBF record count last seen
//
// Invariants of a sound file, checked before anything behind the header is read:
// field area = 192 + 16 T; the list begins at or after the end of the field area, the
// expression area at or after the end of the list area; first page x 1024 lies at or after
// the end of the expression area; used bytes stay within the capacities and, when there
// are any, within the file (a new file ends with its field area); next page >= first page; each free head is -1 or a page in [first, next).
// A new file has T = max(N, 50) + N and the areas packed one after the other.
//
// Other programs that maintain the table never write this file; what they change in the
// .DBF is noticed through the .DBF stamp and the record count, and the tags are rebuilt.
// A file under the .ADX name that fails the version and signature test belongs to another
// program: it is never written, and the companion goes under .OYZ beside it.
#include "index/adxfile.h"

#include <cstring>

#include "core/dos.h"
#include "core/le.h"
#include "core/text.h"
#include "index/tags.h"
#include "win/profile.h"

namespace {

const uint8_t kSignature[4] = {'M', 'A', 'R', 'D'};
constexpr uint32_t kNone = 0xFFFFFFFFu;


void PutDateTime(uint8_t* p, const AdxDateTime& d) {
  for (int i = 0; i < 4; ++i) LePut16(p + 2 * i, d.w[i]);
}

AdxDateTime GetDateTime(const uint8_t* p) {
  AdxDateTime d;
  for (int i = 0; i < 4; ++i) d.w[i] = LeGet16(p + 2 * i);
  return d;
}

AdxDateTime Now() {
  AdxDateTime d;
  DosGetDateTime(d.w);
  return d;
}

// Adds minutes to a date-time record, carrying into the hours (the date is kept).
void AddMinutes(AdxDateTime* d, uint16_t minutes) {
  uint16_t hour = d->w[2] >> 8, minute = (d->w[2] & 0xFF) + minutes;
  hour = static_cast<uint16_t>(hour + minute / 60);
  minute %= 60;
  d->w[2] = static_cast<uint16_t>((hour << 8) | minute);
}

int16_t ReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t n) { return AdxReadAt(file, offset, buffer, n); }

int16_t WriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n) {
  return AdxWriteAt(file, offset, buffer, n);
}

// The companion path of the table under extension ext.
void CompanionPath(char* out, const DbfTable* t, const char* ext) { SetFileExt(out, t->path, ext); }

// The temporary name a new companion is written under: the extension's last letter is '$'.
void TemporaryPath(char* out, const DbfTable* t) {
  char ext[5] = {};
  std::strncpy(ext, t->indexExtension, 4);
  ext[3] = '$';
  SetFileExt(out, t->path, ext);
}

// Only the engine writes the companion, through the table: while the .DBF is held alone
// (opened without sharing), so is its companion.
void HoldWithTable(DbfTable* t) {
  if (t->file != -1 && t->indexFile != -1 && DosIsHeld(t->file)) DosHoldFile(t->indexFile);
}

// Undoes a failed open: the slot and the handle are given back.
int16_t OpenFailed(DbfTable* t, int16_t rc) {
  if (t->indexFile != -1) DosCloseFile(t->indexFile);
  t->indexFile = -1;
  FileSlotFree(t->indexSlot);
  t->indexSlot = -1;
  return rc;
}

// Encodes the table block's descriptors into the start of a field area.
void EncodeDescriptors(const DbfTable* t, uint8_t* area) {
  for (uint16_t i = 0; i < t->fieldCount; ++i)
    FieldDescEncode(t->fields[i], area + kAdxFieldDescSize * i);
}

// Cuts the name of field i in the table block to the .DBF's 10 characters and stores its
// 11 bytes in the name part of the field area.
void StoreDbfName(DbfTable* t, uint16_t i, uint8_t* area) {
  FieldDesc& f = t->fields[i];
  f.name[10] = 0;
  std::memcpy(area + (kAdxFieldDescSize + kAdxSequenceSize) * t->fieldCount + kAdxNameSize * i,
              f.name, kAdxNameSize);
}

enum class Found { kNone, kOurs, kOlder, kNewer, kForeign, kDamaged };

// Classifies the open companion by its header; for our own version, the header is checked
// against the file before the state is taken from it.
Found Classify(DbfTable* t) {
  uint8_t raw[kAdxHeaderSize];
  if (ReadAt(t->indexFile, 0, raw, kAdxHeaderSize) != 0) return Found::kForeign;
  AdxHeader h;
  AdxHeaderDecode(raw, &h);
  if (h.version > 256) return Found::kForeign;
  if (h.version >= 3 && std::memcmp(h.signature, kSignature, 4) != 0) return Found::kForeign;
  if (h.version < 3) return Found::kOlder;
  if (h.version > 3) return Found::kNewer;
  uint32_t size = 0;
  if (Int21FileSize(t->indexFile, &size) != 0 || AdxHeaderCheck(h, size) != 0) return Found::kDamaged;
  AdxState& s = AdxStateOf(t);
  s.branchPageSize = h.branchPageSize;
  s.leafPageSize = h.leafPageSize;
  s.tagSlots = h.tagSlots;
  s.tagStamp = h.tagStamp;
  return Found::kOurs;
}

}  // namespace

// ----- records -----

int16_t AdxReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t n) {
  uint32_t pos = 0, got = 0;
  if (DosSeekFile(file, offset, &pos) != 0 || pos != offset) return -1;
  if (DosReadFile(file, buffer, n, &got) != 0 || got != n) return -1;
  return 0;
}

int16_t AdxWriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n) {
  uint32_t pos = 0, put = 0;
  if (DosSeekFile(file, offset, &pos) != 0 || pos != offset) return -1;
  if (DosWriteFile(file, buffer, n, &put) != 0 || put != n) return -1;
  return 0;
}

int AdxCompareDateTime(const AdxDateTime& a, const AdxDateTime& b) {
  for (int i = 0; i < 4; ++i)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

AdxDateTime AdxUnpackDosTime(uint32_t dos) {
  const uint16_t time = static_cast<uint16_t>(dos), date = static_cast<uint16_t>(dos >> 16);
  AdxDateTime d;
  d.w[0] = static_cast<uint16_t>(1980 + (date >> 9));
  d.w[1] = static_cast<uint16_t>((((date >> 5) & 0x0F) << 8) | (date & 0x1F));
  d.w[2] = static_cast<uint16_t>(((time >> 11) << 8) | ((time >> 5) & 0x3F));
  d.w[3] = static_cast<uint16_t>(((time & 0x1F) * 2) << 8);
  return d;
}

AdxDateTime AdxNewDbfStamp(uint32_t t2) {
  AdxDateTime now = Now();
  uint16_t second = static_cast<uint16_t>((now.w[3] >> 8) + 1);
  if (second >= 60) {
    second = static_cast<uint16_t>(second - 60);
    AddMinutes(&now, 1);
  }
  now.w[3] = static_cast<uint16_t>(second << 8);
  AdxDateTime written = AdxUnpackDosTime(t2);
  AddMinutes(&written, 1);
  return AdxCompareDateTime(written, now) > 0 ? written : now;
}

void AdxHeaderEncode(const AdxHeader& h, uint8_t out[kAdxHeaderSize]) {
  std::memset(out, 0, kAdxHeaderSize);
  LePut16(out + 0, h.version);
  LePut16(out + 2, h.zero2);
  std::memcpy(out + 4, h.signature, 4);
  LePut16(out + 8, h.firstPage);
  LePut32(out + 10, h.nextPage);
  LePut32(out + 14, h.freeBranch);
  LePut32(out + 18, h.freeLeaf);
  LePut32(out + 22, h.tagSerial);
  LePut16(out + 26, h.fieldArea);
  std::memcpy(out + 28, h.checksum, 18);
  LePut32(out + 46, h.options);
  std::memcpy(out + 50, h.readPassword, 17);
  std::memcpy(out + 67, h.fullPassword, 17);
  std::memcpy(out + 84, h.language, 3);
  PutDateTime(out + 87, h.dbfStamp);
  PutDateTime(out + 95, h.tagStamp);
  LePut16(out + 103, h.fieldCount);
  LePut16(out + 105, h.tagSlots);
  LePut16(out + 107, h.listOffset);
  LePut16(out + 109, h.listUsed);
  LePut16(out + 111, h.listCapacity);
  LePut16(out + 113, h.exprOffset);
  LePut16(out + 115, h.exprUsed);
  LePut16(out + 117, h.exprCapacity);
  LePut16(out + 119, h.branchPageSize);
  LePut16(out + 121, h.leafPageSize);
  LePut32(out + 123, h.deletedCount);
  LePut32(out + 127, h.recordCount);
}

void AdxHeaderDecode(const uint8_t in[kAdxHeaderSize], AdxHeader* h) {
  h->version = LeGet16(in + 0);
  h->zero2 = LeGet16(in + 2);
  std::memcpy(h->signature, in + 4, 4);
  h->firstPage = LeGet16(in + 8);
  h->nextPage = LeGet32(in + 10);
  h->freeBranch = LeGet32(in + 14);
  h->freeLeaf = LeGet32(in + 18);
  h->tagSerial = LeGet32(in + 22);
  h->fieldArea = LeGet16(in + 26);
  std::memcpy(h->checksum, in + 28, 18);
  h->options = LeGet32(in + 46);
  std::memcpy(h->readPassword, in + 50, 17);
  std::memcpy(h->fullPassword, in + 67, 17);
  std::memcpy(h->language, in + 84, 3);
  h->dbfStamp = GetDateTime(in + 87);
  h->tagStamp = GetDateTime(in + 95);
  h->fieldCount = LeGet16(in + 103);
  h->tagSlots = LeGet16(in + 105);
  h->listOffset = LeGet16(in + 107);
  h->listUsed = LeGet16(in + 109);
  h->listCapacity = LeGet16(in + 111);
  h->exprOffset = LeGet16(in + 113);
  h->exprUsed = LeGet16(in + 115);
  h->exprCapacity = LeGet16(in + 117);
  h->branchPageSize = LeGet16(in + 119);
  h->leafPageSize = LeGet16(in + 121);
  h->deletedCount = LeGet32(in + 123);
  h->recordCount = LeGet32(in + 127);
}

uint16_t AdxTagSlotsFor(uint16_t n) { return static_cast<uint16_t>((n > 50 ? n : 50) + n); }

AdxHeader AdxNewHeader(uint16_t n) {
  AdxHeader h{};
  h.version = kAdxVersion;
  std::memcpy(h.signature, kSignature, 4);
  h.fieldCount = n;
  h.tagSlots = AdxTagSlotsFor(n);
  h.fieldArea = static_cast<uint16_t>(kAdxDirectoryStart + kAdxDirEntrySize * h.tagSlots);
  h.listOffset = static_cast<uint16_t>(h.fieldArea + kAdxFieldEntrySize * n);
  h.listCapacity = kAdxListCapacity;
  h.exprOffset = static_cast<uint16_t>(h.listOffset + kAdxListCapacity);
  h.exprCapacity = kAdxExprCapacity;
  h.branchPageSize = kAdxBranchPageSize;
  h.leafPageSize = kAdxLeafPageSize;
  // Counted in 16 bits, as every writer of the file does.
  h.firstPage = static_cast<uint16_t>(
      static_cast<uint16_t>(h.exprOffset + kAdxExprCapacity - 1) / kAdxBranchPageSize + 1);
  h.nextPage = h.firstPage;
  h.freeBranch = kNone;
  h.freeLeaf = kNone;
  h.deletedCount = kNone;
  return h;
}

int16_t AdxHeaderCheck(const AdxHeader& h, uint32_t fileSize) {
  const uint32_t fieldEnd =
      static_cast<uint32_t>(h.fieldArea) + kAdxFieldEntrySize * static_cast<uint32_t>(h.fieldCount);
  const uint32_t listEnd = static_cast<uint32_t>(h.listOffset) + h.listCapacity;
  const uint32_t exprEnd = static_cast<uint32_t>(h.exprOffset) + h.exprCapacity;
  const uint32_t pagesStart = static_cast<uint32_t>(h.firstPage) * kAdxBranchPageSize;
  auto freeHeadOk = [&](uint32_t head) {
    return head == kNone || (head >= h.firstPage && head < h.nextPage);
  };
  const bool sound =
      h.version == kAdxVersion && std::memcmp(h.signature, kSignature, 4) == 0 &&
      h.fieldCount >= 1 && h.fieldCount <= 255 && h.tagSlots >= 1 &&
      h.fieldArea == kAdxDirectoryStart + kAdxDirEntrySize * static_cast<uint32_t>(h.tagSlots) &&
      h.branchPageSize == kAdxBranchPageSize && h.leafPageSize == kAdxLeafPageSize &&
      h.listOffset >= fieldEnd && h.listUsed <= h.listCapacity && h.exprOffset >= listEnd &&
      h.exprUsed <= h.exprCapacity && pagesStart >= exprEnd && h.nextPage >= h.firstPage &&
      h.nextPage <= kNone / kAdxBranchPageSize && freeHeadOk(h.freeBranch) &&
      freeHeadOk(h.freeLeaf) && fileSize >= fieldEnd &&
      (h.listUsed == 0 || fileSize >= static_cast<uint32_t>(h.listOffset) + h.listUsed) &&
      (h.exprUsed == 0 || fileSize >= static_cast<uint32_t>(h.exprOffset) + h.exprUsed);
  return sound ? 0 : ADX_UNREADABLE;
}

void AdxDirEntryEncode(const AdxDirEntry& e, uint8_t out[kAdxDirEntrySize]) {
  std::memset(out, 0, kAdxDirEntrySize);
  LePut32(out + 0, e.serial);
  LePut32(out + 4, e.root);
  LePut16(out + 8, e.keyRef);
  LePut16(out + 10, e.kindLength);
}

void AdxDirEntryDecode(const uint8_t in[kAdxDirEntrySize], AdxDirEntry* e) {
  e->serial = LeGet32(in + 0);
  e->root = LeGet32(in + 4);
  e->keyRef = LeGet16(in + 8);
  e->kindLength = LeGet16(in + 10);
}

AdxState& AdxStateOf(DbfTable* t) {
  if (!t->adxState) t->adxState = new AdxState;
  return *static_cast<AdxState*>(t->adxState);
}

void AdxForgetState(DbfTable* t) {
  delete static_cast<AdxState*>(t->adxState);
  t->adxState = nullptr;
}

void AdxLanguageCode(uint8_t out[3]) {
  char buffer[4] = {};
  GetProfileString("intl", "sLanguage", "enu", buffer, sizeof buffer);
  std::memcpy(out, buffer, 3);
}

// ----- opening and creating -----

int16_t AdxOpenCompanion(DbfTable* t) {
  DbfSetCurrent(t);
  if (t->indexSlot != -1) {
    FileSlotTouch(t->indexSlot);
    return 0;
  }
  if (t->noCompanion) return DB_NO_INDEX_FILE;
  IdxCompanionReopened(t);
  const int16_t slot = FileSlotTake();
  if (slot < 0) return slot;
  FileHandleSlot* s = FileSlot(slot);
  s->kind = FILE_KIND_INDEX;
  s->busy = 0;
  s->owner = t;
  s->handle = &t->indexFile;
  t->indexSlot = slot;
  t->indexFile = -1;

  static const char* const kExtensions[2] = {".OYZ", ".ADX"};
  bool foreignOyz = false;
  for (const char* ext : kExtensions) {
    t->indexExtension = ext;
    char path[145];
    CompanionPath(path, t, ext);
    int16_t file = -1;
    uint16_t err = DosOpenFile(path, DOS_READWRITE | DOS_DENY_NONE, &file);
    t->indexReadOnly = 0;
    if (err == DOSERR_SHARING) {
      uint8_t find[43];
      if (DosFindFirst(path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE,
                       find) == 0)
        return OpenFailed(t, DB_NO_INDEX_FILE);
      err = DOSERR_NOT_FOUND;
    }
    if (err == DOSERR_NOT_FOUND || err == DOSERR_PATH_NOT_FOUND) continue;
    if (err == DOSERR_TOO_MANY_OPEN) return OpenFailed(t, DB_TOO_MANY_OPEN);
    if (err == DOSERR_ACCESS) {
      if (DosOpenFile(path, DOS_READ | DOS_DENY_NONE, &file) != 0)
        return OpenFailed(t, DB_NO_INDEX_FILE);
      t->indexReadOnly = 1;
    } else if (err != 0) {
      return OpenFailed(t, DB_NO_INDEX_FILE);
    }
    t->indexFile = file;
    switch (Classify(t)) {
      case Found::kOurs:
        HoldWithTable(t);
        return 0;
      case Found::kNewer:
        return OpenFailed(t, DB_INDEX_NEWER);
      case Found::kDamaged:
        return OpenFailed(t, ADX_UNREADABLE);
      case Found::kOlder:
        DosCloseFile(t->indexFile);
        t->indexFile = -1;
        goto create;
      default:
        break;
    }
    // Another program's file: left as it is.
    DosCloseFile(t->indexFile);
    t->indexFile = -1;
    if (ext == kExtensions[0]) {
      foreignOyz = true;
      continue;
    }
    if (foreignOyz) return OpenFailed(t, DB_NO_INDEX_FILE);
    t->indexExtension = kExtensions[0];
    break;
  }
  if (foreignOyz) t->indexExtension = kExtensions[1];
create:
  t->indexReadOnly = 0;
  const int16_t rc = AdxCreate(t);
  if (rc != 0) {
    t->noCompanion = 1;
    return OpenFailed(t, rc);
  }
  return 0;
}

namespace {

constexpr uint32_t kOldFieldSize = 47;  // field records of the older files

// Reads the field records and sequence records of an older file at offset (count fields),
// keeping the sequences of the fields whose type, width and decimals are still the same.
int16_t ReadOldFields(DbfTable* t, int16_t file, uint32_t offset, uint16_t count, AdxOldIndex* out) {
  const uint16_t n = t->fieldCount, kept = count < n ? count : n;
  const uint32_t fieldBytes = kOldFieldSize * count, seqBytes = kAdxSequenceSize * kept;
  uint8_t* buffer = static_cast<uint8_t*>(DbAlloc(fieldBytes + seqBytes));
  out->sequences = static_cast<uint8_t*>(DbAlloc(kAdxSequenceSize * n));
  if (!buffer || !out->sequences) {
    DbFree(buffer);
    DbFree(out->sequences);
    out->sequences = nullptr;
    return DB_NO_MEMORY;
  }
  std::memset(out->sequences, 0xFF, kAdxSequenceSize * n);
  if (ReadAt(file, offset, buffer, fieldBytes + seqBytes) != 0) {
    DbFree(buffer);
    DbFree(out->sequences);
    out->sequences = nullptr;
    return 0;
  }
  for (uint16_t i = 0; i < kept; ++i) {
    const uint8_t* old = buffer + kOldFieldSize * i;
    const FieldDesc& f = t->fields[i];
    if (static_cast<int16_t>(LeGet16(old)) == f.type && LeGet16(old + 2) == f.width &&
        static_cast<int16_t>(LeGet16(old + 4)) == f.decimals)
      std::memcpy(out->sequences + kAdxSequenceSize * i, buffer + fieldBytes + kAdxSequenceSize * i,
                  kAdxSequenceSize);
  }
  DbFree(buffer);
  return 0;
}

}  // namespace

int16_t AdxConvertOld(DbfTable* t, AdxOldIndex* out) {
  *out = AdxOldIndex{};
  char path[145];
  CompanionPath(path, t, t->indexExtension);
  int16_t file = -1;
  uint32_t fieldOffset = 0;
  uint16_t count = 0;
  bool inf = false;
  // A companion of the first version: a 97-byte header.
  if (DosOpenFile(path, DOS_READ | DOS_DENY_NONE, &file) == 0) {
    uint8_t head[97];
    uint32_t size = 0;
    if (ReadAt(file, 0, head, sizeof head) == 0 && LeGet16(head) == 1 &&
        Int21FileSize(file, &size) == 0) {
      count = LeGet16(head + 95);
      fieldOffset = LeGet16(head + 18);
      if (count >= 1 && count <= 256 && fieldOffset + kOldFieldSize * count <= size) {
        std::memcpy(out->readPassword, head + 42, 17);
        std::memcpy(out->fullPassword, head + 59, 17);
        out->passwordsFound = 1;
        out->ansi = head[38] & 1;
      } else {
        count = 0;
      }
    }
    if (count == 0) {
      DosCloseFile(file);
      file = -1;
    }
  }
  // The older .INF file: its field area offset at 6, the count first in that area.
  if (file == -1) {
    CompanionPath(path, t, ".INF");
    if (DosOpenFile(path, DOS_READ | DOS_DENY_NONE, &file) != 0) return 0;
    uint8_t word[2];
    if (ReadAt(file, 6, word, 2) == 0) fieldOffset = LeGet16(word);
    if (fieldOffset == 0 || ReadAt(file, fieldOffset, word, 2) != 0 || LeGet16(word) < 1 ||
        LeGet16(word) > 256) {
      DosCloseFile(file);
      return 0;
    }
    count = LeGet16(word);
    fieldOffset += 2;
    out->ansi = 1;
    inf = true;
  }
  if (!t->takeOverOldIndex) {
    DosCloseFile(file);
    return DB_OLD_INDEX;
  }
  const int16_t rc = ReadOldFields(t, file, fieldOffset, count, out);
  DosCloseFile(file);
  if (rc != 0 || !inf) return rc;
  DosDeleteFile(path);
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 256; ++i) {
    const char ext[5] = {'.', 'I', kHex[i >> 4], kHex[i & 15], 0};
    CompanionPath(path, t, ext);
    DosDeleteFile(path);
  }
  return 0;
}

int16_t AdxCreate(DbfTable* t) {
  DbfSetCurrent(t);
  if (AdxStateOf(t).noQuestions) return DB_NO_INDEX_FILE;
  const uint16_t n = t->fieldCount;
  if (n == 0 || n > 255) return DB_NO_INDEX_FILE;
  AdxOldIndex old;
  int16_t rc = AdxConvertOld(t, &old);
  if (rc != 0) return rc;

  AdxHeader h = AdxNewHeader(n);
  if (old.ansi) h.options = 1;
  if (old.passwordsFound) {
    std::memcpy(h.readPassword, old.readPassword, 17);
    std::memcpy(h.fullPassword, old.fullPassword, 17);
  }
  AdxLanguageCode(h.language);
  h.tagStamp = h.dbfStamp = Now();
  const uint32_t count = DbfReadRecCount();
  h.recordCount = count == kCountUnknown ? 0 : count;

  // The whole fixed part in one image: header, reserved bytes, free directory, fields.
  const uint32_t size = h.listOffset;
  uint8_t* image = static_cast<uint8_t*>(DbAlloc(size));
  if (!image) {
    DbFree(old.sequences);
    return DB_NO_INDEX_FILE;
  }
  AdxHeaderEncode(h, image);
  uint8_t* area = image + h.fieldArea;
  uint8_t* seq = area + kAdxFieldDescSize * n;
  if (old.sequences)
    std::memcpy(seq, old.sequences, kAdxSequenceSize * n);
  else
    std::memset(seq, 0xFF, kAdxSequenceSize * n);
  DbFree(old.sequences);
  std::memset(old.readPassword, 0, 17);
  std::memset(old.fullPassword, 0, 17);
  for (uint16_t i = 0; i < n; ++i) {
    StoreDbfName(t, i, area);
    if (!t->ansiText) DbOemToAnsi(t->fields[i].name, t->fields[i].name, std::strlen(t->fields[i].name));
  }
  EncodeDescriptors(t, area);

  char temp[145], path[145];
  TemporaryPath(temp, t);
  CompanionPath(path, t, t->indexExtension);
  int16_t file = -1;
  bool written = DosCreateFile(temp, &file) == 0;
  if (written) {
    written = WriteAt(file, 0, image, size) == 0 && DosCommitFile(file) == 0;
    written = DosCloseFile(file) == 0 && written;
  }
  DbFree(image);
  // Only a complete file takes the companion's name; an older file under it is replaced.
  if (written) {
    DosDeleteFile(path);
    written = DosRename(temp, path) == 0;
  }
  if (!written) {
    DosDeleteFile(temp);
    return DB_NO_INDEX_FILE;
  }
  if (DosOpenFile(path, DOS_READWRITE | DOS_DENY_NONE, &file) != 0) return DB_NO_INDEX_FILE;
  t->indexFile = file;
  t->indexReadOnly = 0;
  HoldWithTable(t);
  AdxState& s = AdxStateOf(t);
  s.branchPageSize = h.branchPageSize;
  s.leafPageSize = h.leafPageSize;
  s.tagSlots = h.tagSlots;
  s.tagStamp = h.tagStamp;
  return 0;
}

int16_t AdxCloseCompanion(DbfTable* t) {
  if (t->indexFile != -1) DosCloseFile(t->indexFile);
  t->indexFile = -1;
  if (t->indexSlot != -1) FileSlotFree(t->indexSlot);
  t->indexSlot = -1;
  return 0;
}

// ----- header fields -----

int16_t AdxReadHeader(DbfTable* t, AdxHeader* h, int16_t failCode) {
  int16_t rc = AdxOpenCompanion(t);
  if (rc != 0) return rc;
  uint8_t raw[kAdxHeaderSize];
  if (ReadAt(t->indexFile, 0, raw, kAdxHeaderSize) != 0) return failCode;
  AdxHeaderDecode(raw, h);
  // Another process may have rewritten the header since the open: it is checked again.
  uint32_t size = 0;
  if (Int21FileSize(t->indexFile, &size) != 0 || AdxHeaderCheck(*h, size) != 0) return failCode;
  return 0;
}

int16_t AdxWriteHeader(DbfTable* t, const AdxHeader& h) {
  if (t->indexReadOnly) return ADX_HEADER_WRITE;
  uint8_t raw[kAdxHeaderSize];
  AdxHeaderEncode(h, raw);
  return WriteAt(t->indexFile, 0, raw, kAdxHeaderSize) == 0 ? 0 : ADX_HEADER_WRITE;
}

int16_t AdxResetIndexes(DbfTable* t, const AdxHeader* given) {
  IdxMarkAllStale(t);
  if (t->indexReadOnly) return 0;
  AdxHeader h;
  if (given) {
    h = *given;
  } else {
    int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
    if (rc != 0) return rc;
  }
  const uint32_t directoryBytes = kAdxDirEntrySize * h.tagSlots;
  uint8_t* zero = static_cast<uint8_t*>(DbAlloc(directoryBytes));
  if (!zero) return DB_NO_MEMORY;
  const int16_t written = WriteAt(t->indexFile, kAdxDirectoryStart, zero, directoryBytes);
  DbFree(zero);
  if (written != 0) return ADX_HEADER_WRITE;
  // A write of no bytes sets the end of the file at the position: the page area goes.
  if (WriteAt(t->indexFile, static_cast<uint32_t>(h.firstPage) * h.branchPageSize, zero, 0) != 0)
    return ADX_HEADER_WRITE;
  h.nextPage = h.firstPage;
  h.freeBranch = kNone;
  h.freeLeaf = kNone;
  h.deletedCount = kNone;
  h.exprUsed = 0;
  return AdxWriteHeader(t, h);
}

int16_t AdxCheckRecordCount(DbfTable* t) {
  DbfSetCurrent(t);
  uint32_t count = DbfReadRecCount();
  if (count == kCountUnknown) return DB_SHARING;
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  if (h.recordCount >= count) return 0;
  // In shared mode another program's append may stand between the table's count and the
  // companion's (its keys not added yet): the counts are compared again under the table
  // lock, which such a writer holds to its end. Only a count still behind then means
  // records that the tags miss.
  const bool lock = t->shared && !t->tableLockHeld;
  if (lock) {
    if ((rc = LockTableRegion()) != 0) return rc;
    count = DbfReadRecCount();
    rc = count == kCountUnknown ? DB_SHARING : AdxReadHeader(t, &h, ADX_HEADER_READ);
    if (rc != 0 || h.recordCount >= count) {
      UnlockTableRegion();
      return rc;
    }
  }
  AdxLoadTags(t);
  rc = AdxResetIndexes(t, &h);
  uint8_t raw[4];
  LePut32(raw, count);
  if (rc == 0 && WriteAt(t->indexFile, kAdxOffRecordCount, raw, 4) != 0) rc = ADX_HEADER_WRITE;
  if (rc == 0) IdxRebuildPermanentTags(t);
  if (lock) UnlockTableRegion();
  return rc;
}

namespace {

// Reads, changes and writes back one 32-bit header word.
template <typename Change>
int16_t UpdateWord(DbfTable* t, uint32_t offset, Change change) {
  int16_t rc = AdxOpenCompanion(t);
  if (rc != 0) return rc;
  uint8_t raw[4];
  if (ReadAt(t->indexFile, offset, raw, 4) != 0) return ADX_HEADER_READ;
  uint32_t value = LeGet32(raw);
  if (!change(&value)) return 0;
  LePut32(raw, value);
  if (t->indexReadOnly) return ADX_HEADER_WRITE;
  return WriteAt(t->indexFile, offset, raw, 4) == 0 ? 0 : ADX_HEADER_WRITE;
}

// Reads n bytes of the header at offset.
int16_t ReadField(DbfTable* t, uint32_t offset, void* out, uint32_t n) {
  int16_t rc = AdxOpenCompanion(t);
  if (rc != 0) return rc;
  return ReadAt(t->indexFile, offset, out, n) == 0 ? 0 : ADX_HEADER_READ;
}

// Writes n bytes of the header at offset.
int16_t WriteField(DbfTable* t, uint32_t offset, const void* in, uint32_t n) {
  int16_t rc = AdxOpenCompanion(t);
  if (rc != 0) return rc;
  if (t->indexReadOnly) return ADX_HEADER_WRITE;
  return WriteAt(t->indexFile, offset, in, n) == 0 ? 0 : ADX_HEADER_WRITE;
}

}  // namespace

int16_t AdxAddRecordCount(DbfTable* t, int32_t delta) {
  return UpdateWord(t, kAdxOffRecordCount, [&](uint32_t* v) {
    *v += static_cast<uint32_t>(delta);
    return true;
  });
}

int16_t AdxGetDeletedCount(DbfTable* t, uint32_t* count) {
  uint8_t raw[4];
  int16_t rc = ReadField(t, kAdxOffDeleted, raw, 4);
  if (rc != 0) return rc;
  *count = LeGet32(raw);
  return *count == kNone ? DB_END : 0;
}

int16_t AdxSetDeletedCount(DbfTable* t, uint32_t count) {
  uint8_t raw[4];
  LePut32(raw, count);
  return WriteField(t, kAdxOffDeleted, raw, 4);
}

int16_t AdxAddDeletedCount(DbfTable* t, int32_t delta) {
  return UpdateWord(t, kAdxOffDeleted, [&](uint32_t* v) {
    if (*v == kNone) return false;
    *v += static_cast<uint32_t>(delta);
    return true;
  });
}

int16_t AdxGetChecksum(DbfTable* t, uint8_t out[18]) { return ReadField(t, 28, out, 18); }

int16_t AdxPutChecksum(DbfTable* t, const uint8_t in[18]) { return WriteField(t, 28, in, 18); }

int16_t AdxGetOption(DbfTable* t, uint16_t option, int16_t* flag) {
  if (option != 1) return DB_BAD_ARG;
  uint8_t raw[4];
  int16_t rc = ReadField(t, 46, raw, 4);
  if (rc != 0) return rc;
  *flag = (LeGet32(raw) & 1) ? 1 : 0;
  return 0;
}

int16_t AdxSetOption(DbfTable* t, uint16_t option, int16_t flag) {
  if (option != 1) return DB_BAD_ARG;
  const int16_t rc = UpdateWord(t, 46, [&](uint32_t* v) {
    *v = flag ? (*v | 1u) : (*v & ~1u);
    return true;
  });
  if (rc == 0) t->ansiText = flag ? 1 : 0;
  return rc;
}

int16_t AdxCheckLanguage(DbfTable* t) {
  uint8_t stored[3], current[3];
  int16_t rc = ReadField(t, kAdxOffLanguage, stored, 3);
  if (rc != 0) return rc;
  AdxLanguageCode(current);
  bool same = true;
  for (int i = 0; i < 3; ++i)
    if (DbUpperChar(static_cast<char>(stored[i])) != DbUpperChar(static_cast<char>(current[i])))
      same = false;
  if (same) return 0;

  // The reset needs the table to itself: in shared mode the .DBF is reopened exclusively.
  // Closing the handle drops its region locks, so a held table lock is taken again.
  const bool shared = t->shared != 0;
  auto reopen = [&](uint16_t share) {
    char path[145];
    SetFileExt(path, t->path, ".dbf");
    DosCloseFile(t->file);
    t->file = -1;
    int16_t file = -1;
    if (DosOpenFile(path, DOS_READWRITE | share, &file) != 0) return false;
    t->file = file;
    return true;
  };
  auto backToShared = [&]() -> int16_t {
    if (!reopen(DOS_DENY_NONE)) return DB_SHARING;
    if (t->tableLockHeld && LockTableRegion() != 0) return DB_SHARING;
    return 0;
  };
  if (shared && !reopen(DOS_DENY_ALL)) {
    const int16_t back = backToShared();
    return back != 0 ? back : DB_INDEX_FILE_29;
  }
  rc = AdxResetIndexes(t, nullptr);
  if (rc == 0) rc = WriteField(t, kAdxOffLanguage, current, 3);
  if (shared) {
    const int16_t back = backToShared();
    if (rc == 0) rc = back;
  }
  return rc;
}

int16_t AdxRefreshDbfStamp(DbfTable* t, AdxDateTime* old, uint32_t t2) {
  uint8_t raw[8];
  if (ReadField(t, kAdxOffDbfStamp, raw, 8) != 0) {
    std::memset(old->w, 0xFF, sizeof old->w);
    return ADX_HEADER_READ;
  }
  *old = GetDateTime(raw);
  PutDateTime(raw, AdxNewDbfStamp(t2));
  return WriteField(t, kAdxOffDbfStamp, raw, 8);
}

// ----- field area and external list -----

int16_t AdxWriteFieldDefs(DbfTable* t, const char (*names)[32]) {
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  if (t->indexReadOnly || h.fieldCount != t->fieldCount) return ADX_FIELDS_WRITE;
  const uint16_t n = t->fieldCount;
  uint8_t* desc = static_cast<uint8_t*>(DbAlloc(kAdxFieldDescSize * n));
  if (!desc) return DB_NO_MEMORY;
  EncodeDescriptors(t, desc);
  rc = WriteAt(t->indexFile, h.fieldArea, desc, kAdxFieldDescSize * n) == 0 ? 0 : ADX_FIELDS_WRITE;
  DbFree(desc);
  if (rc != 0 || !names) return rc;
  uint8_t cut[kAdxNameSize * 255] = {};
  for (uint16_t i = 0; i < n; ++i) std::memcpy(cut + kAdxNameSize * i, names[i], 10);
  const uint32_t at = h.fieldArea + (kAdxFieldDescSize + kAdxSequenceSize) * n;
  return WriteAt(t->indexFile, at, cut, kAdxNameSize * n) == 0 ? 0 : ADX_FIELDS_WRITE;
}

int16_t AdxGetExtIdx(DbfTable* t, uint16_t* size, uint16_t* needed, char* buffer) {
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  *needed = static_cast<uint16_t>(h.listUsed + 1);
  if (*size < *needed) {
    *size = 0;
    return 0;
  }
  if (h.listUsed != 0 && ReadAt(t->indexFile, h.listOffset, buffer, h.listUsed) != 0)
    return ADX_HEADER_READ;
  buffer[h.listUsed] = 0;
  *size = *needed;
  return 0;
}

int16_t AdxCheckFields(DbfTable* t) {
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_UNREADABLE);
  if (rc != 0) return rc;
  const uint16_t stored = h.fieldCount, n = t->fieldCount;
  if (n == 0 || n > 255) return ADX_UNREADABLE;
  uint8_t* area = static_cast<uint8_t*>(DbAlloc(kAdxFieldEntrySize * stored));
  if (!area) return DB_NO_MEMORY;
  if (ReadAt(t->indexFile, h.fieldArea, area, kAdxFieldEntrySize * stored) != 0) {
    DbFree(area);
    return ADX_UNREADABLE;
  }
  const uint8_t* storedSeq = area + kAdxFieldDescSize * stored;
  const uint8_t* storedNames = storedSeq + kAdxSequenceSize * stored;

  // For each field of the table, the lowest stored field of the same type, width (and
  // decimals for text) and .DBF name.
  int16_t match[255];
  bool changed = stored != n;
  for (uint16_t i = 0; i < n; ++i) {
    const FieldDesc& f = t->fields[i];
    match[i] = -1;
    for (uint16_t j = 0; j < stored && match[i] < 0; ++j) {
      FieldDesc s;
      FieldDescDecode(area + kAdxFieldDescSize * j, &s);
      char name[kAdxNameSize + 1] = {};
      std::memcpy(name, storedNames + kAdxNameSize * j, kAdxNameSize);
      if (s.type == f.type && s.width == f.width && (f.type != DB_FT_TEXT || s.decimals == f.decimals) &&
          DbNamesEqual(name, f.name))
        match[i] = static_cast<int16_t>(j);
    }
    if (match[i] != i) changed = true;
  }
  auto longName = [&](uint16_t i) {
    FieldDesc s;
    FieldDescDecode(area + kAdxFieldDescSize * match[i], &s);
    std::memcpy(t->fields[i].name, s.name, sizeof s.name);
  };
  if (!changed) {
    for (uint16_t i = 0; i < n; ++i) longName(i);
    DbFree(area);
    return 0;
  }
  if (t->indexReadOnly) {
    t->noCompanion = 1;
    DbFree(area);
    return 0;
  }

  // Another program changed the fields: the field area is laid out again for the table's
  // fields, keeping what matched, with the external list moved behind it.
  AdxHeader lay = AdxNewHeader(n);
  uint8_t list[kAdxListCapacity];
  uint16_t listUsed = h.listUsed;
  if (listUsed != 0 && ReadAt(t->indexFile, h.listOffset, list, listUsed) != 0) listUsed = 0;
  uint8_t* fresh = static_cast<uint8_t*>(DbAlloc(kAdxFieldEntrySize * n));
  if (!fresh) {
    DbFree(area);
    return DB_NO_MEMORY;
  }
  uint8_t* seq = fresh + kAdxFieldDescSize * n;
  std::memset(seq, 0xFF, kAdxSequenceSize * n);
  for (uint16_t i = 0; i < n; ++i) {
    StoreDbfName(t, i, fresh);
    FieldDesc& f = t->fields[i];
    if (match[i] >= 0) {
      longName(i);
      std::memcpy(seq + kAdxSequenceSize * i, storedSeq + kAdxSequenceSize * match[i], kAdxSequenceSize);
    } else if (!t->ansiText) {
      DbOemToAnsi(f.name, f.name, std::strlen(f.name));
    }
  }
  DbFree(area);
  EncodeDescriptors(t, fresh);
  const bool written = WriteAt(t->indexFile, lay.fieldArea, fresh, kAdxFieldEntrySize * n) == 0;
  DbFree(fresh);
  if (!written) return ADX_FIELDS_WRITE;
  if (listUsed != 0 && WriteAt(t->indexFile, lay.listOffset, list, listUsed) != 0) listUsed = 0;

  h.fieldCount = n;
  h.tagSlots = lay.tagSlots;
  h.fieldArea = lay.fieldArea;
  h.listOffset = lay.listOffset;
  h.listUsed = listUsed;
  h.listCapacity = lay.listCapacity;
  h.exprOffset = lay.exprOffset;
  h.exprCapacity = lay.exprCapacity;
  h.firstPage = lay.firstPage;
  AdxStateOf(t).tagSlots = h.tagSlots;
  return AdxResetIndexes(t, &h);
}

int16_t AdxFinishDbfStamp(DbfTable* t, const AdxDateTime& t1, AdxDateTime* stamp, uint32_t t2) {
  int16_t rc = AdxOpenCompanion(t);
  if (rc == DB_NO_INDEX_FILE) return 0;
  if (rc != 0) return rc;
  if (t->shared) {
    if (t->tagCount == 0) {
      uint8_t raw[8];
      if (ReadAt(t->indexFile, 95, raw, 8) != 0) return ADX_HEADER_READ;
      if (AdxCompareDateTime(GetDateTime(raw), AdxStateOf(t).tagStamp) == 0) return DB_END;
    }
    // An old stamp earlier than the .DBF's time: another process wrote the .DBF.
    if (t->stampCheck && AdxCompareDateTime(*stamp, t1) < 0) {
      rc = AdxResetIndexes(t, nullptr);
      if (rc != 0) return rc;
    }
  } else if (t->tagCount == 0) {
    return DB_END;
  }
  *stamp = AdxNewDbfStamp(t2);
  uint8_t raw[8];
  PutDateTime(raw, *stamp);
  return WriteField(t, kAdxOffDbfStamp, raw, 8);
}

// The .DBF table file: its header and field descriptors, how a table is created and opened,
// and the layer's 51-byte field descriptor. This file owns the format; the rest of the
// engine reads and writes records through the header values kept in the DbfTable.
//
// Layout (little-endian), n fields:
//
//   offset        size  content
//   0             1     version: 0x03 no memo fields; 0x83 dBASE III .DBT, 0x8B dBASE IV
//                       .DBT, 0xF5 FoxPro .FPT (memo kind 0, 1, 2)
//   1             3     date of last update: year - 1900, month, day
//   4             4     record count
//   8             2     header length = 32 n + 33
//   10            2     record length = 1 + the sum of the field lengths
//   12            20    zero; byte 15 is 0 (plain) or 'L' (protected)
//   32 + 32 i     32    descriptor of field i:
//                         0  11  name, upper case, NUL-padded (at most 10 characters)
//                        11   1  type letter: C N D L M, F (read as N), X (8-byte double),
//                                0x02 (record id)
//                        12   4  zero
//                        16   1  length in bytes
//                        17   1  decimal count
//                        18  14  zero
//   32 + 32 n     1     0x0D (end of descriptors)
//   33 + 32 n     1     0x1A; record 1 starts here, at the header length, and overwrites it
//   H + (r-1) R   R     record r: ' ' live or '*' deleted, then the fields in order
//   after the last record: one 0x1A byte
//
// Field kinds beyond the plain letters: a time is 'C' of length 8 whose name ends in
// "TM9"; a picture is 'M' whose name ends in "PC9". A descriptor of a type the engine does
// not serve is left out of the field array; its bytes stay in every record.
//
// The header is read once at open (under the header-prefix and whole-header locks in
// shared mode); afterwards only the count (bytes 4-7) and the date (bytes 1-3) are read or
// written. Other programs (dBASE, its successors, dbfread, XBase) read these files too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/dos.h"
#include "core/host.h"
#include "core/le.h"
#include "core/text.h"
#include "memo.h"
#include "compact.h"
#include "index/adxfile.h"
#include "password.h"
#include "table.h"
#include "win/kernel.h"


void DbfTodayBytes(uint8_t* out3) {
  uint16_t dt[4];
  DosGetDateTime(dt);
  out3[0] = static_cast<uint8_t>(dt[0] - 1900);
  out3[1] = static_cast<uint8_t>(dt[1] >> 8);
  out3[2] = static_cast<uint8_t>(dt[1] & 0xFF);
}

namespace {

constexpr uint16_t kDescriptor = 32;
constexpr uint16_t kMaxRecord = 4096;

uint8_t VersionByte(bool memo, int16_t memoKind) {
  if (!memo) return 0x03;
  return memoKind == 0 ? 0x83 : memoKind == 1 ? 0x8B : 0xF5;
}

bool EndsWith(const char* s, const char* suffix) {
  size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::memcmp(s + n - m, suffix, m) == 0;
}

// Fills descriptor d (32 bytes) from the field; returns its stored length or -1038.
int FillDescriptor(const FieldDesc& f, uint8_t* d) {
  std::memset(d, 0, kDescriptor);
  int length = 0, decimals = 0;
  switch (f.type) {
    case DB_FT_NUMBER: {
      d[11] = 'N';
      if (f.decimals < 0) {
        length = 20;
        decimals = 6;
        break;
      }
      length = f.width == 0 ? 1 : f.width;
      decimals = f.decimals;
      if (decimals != 0) length += decimals + 1;
      if (length > 20) {
        length = 20;
        if (decimals > 17) decimals = 17;
      }
      break;
    }
    case DB_FT_TEXT:
      d[11] = 'C';
      length = f.width == 0 ? 1 : (f.width > 255 ? 255 : f.width);
      break;
    case DB_FT_DATE: d[11] = 'D'; length = 8; break;
    case DB_FT_TIME: d[11] = 'C'; length = 8; break;
    case DB_FT_LOGICAL: d[11] = 'L'; length = 1; break;
    case DB_FT_BINARY:
      d[11] = 'X';
      d[16] = static_cast<uint8_t>(f.width);
      d[17] = static_cast<uint8_t>(f.decimals);
      return 8;
    case DB_FT_RECID:
      d[11] = 0x02;
      length = f.width > 255 ? 255 : f.width;
      break;
    case DB_FT_MEMO:
    case DB_FT_PICTURE: d[11] = 'M'; length = 10; break;
    default: return DB_BAD_TYPE;
  }
  d[16] = static_cast<uint8_t>(length);
  d[17] = static_cast<uint8_t>(decimals);
  return length;
}

// Maps a DOS open failure to the layer's code.
int16_t OpenFailure(uint16_t dosError, const char* path) {
  switch (dosError) {
    case DOSERR_TOO_MANY_OPEN: return DB_TOO_MANY_OPEN;
    case DOSERR_SHARING: {
      struct stat st{};
      return stat(LayerHostPath(path).c_str(), &st) == 0 ? DB_IN_USE : DB_NOT_FOUND;
    }
    case DOSERR_NOT_FOUND:
    case DOSERR_PATH_NOT_FOUND: return DB_NOT_FOUND;
    default: return DB_OPEN;
  }
}

bool FileExists(const char* path) {
  struct stat st{};
  return stat(LayerHostPath(path).c_str(), &st) == 0;
}

// Builds the field array from the descriptors of a header of length h.
int16_t ReadDescriptors(DbfTable* t, const uint8_t* header, uint32_t h) {
  uint16_t count = 0;
  for (uint32_t pos = 32; pos + kDescriptor <= h && header[pos] != 0x0D; pos += kDescriptor) ++count;
  if (count == 0) return DB_POSITION_LOST;
  t->fields = static_cast<FieldDesc*>(DbAlloc(sizeof(FieldDesc) * count));
  if (!t->fields) return DB_NO_MEMORY;
  uint16_t n = 0;
  uint32_t valueOffset = 4, storageOffset = 1;
  t->hasMemo = 0;
  t->unknownFields = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* d = header + 32 + i * kDescriptor;
    FieldDesc f{};
    std::memcpy(f.name, d, 11);
    f.name[11] = 0;
    uint8_t letter = d[11];
    uint8_t len = d[16], dec = d[17];
    uint32_t stored = len;
    char up = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    bool known = true;
    if (letter == 'X') {
      f.type = DB_FT_NUMBER;
      f.binaryFlag = -1;
      f.width = static_cast<uint16_t>(static_cast<int8_t>(d[16]));
      f.decimals = dec;
      stored = 8;
    } else if (letter == 0x02) {
      f.type = DB_FT_RECID;
      f.width = len;
    } else {
      switch (up) {
        case 'C':
          if (std::strlen(f.name) > 2 && EndsWith(f.name, "TM9")) {
            f.type = DB_FT_TIME;
            f.name[std::strlen(f.name) - 3] = 0;
          } else {
            f.type = DB_FT_TEXT;
          }
          f.width = len;
          break;
        case 'D': f.type = DB_FT_DATE; f.width = len; break;
        case 'F':
        case 'N':
          f.type = DB_FT_NUMBER;
          // A decimal count that leaves no room for the point is not believed.
          if (dec != 0 && dec + 1u < len) {
            f.decimals = dec;
            f.width = static_cast<uint16_t>(len - dec - 1);
          } else {
            f.width = len;
          }
          break;
        case 'L': f.type = DB_FT_LOGICAL; f.width = len; break;
        case 'M':
          if (EndsWith(f.name, "PC9")) {
            f.type = DB_FT_PICTURE;
            f.name[std::strlen(f.name) - 3] = 0;
          } else {
            f.type = DB_FT_MEMO;
          }
          f.width = len;
          t->hasMemo = 1;
          break;
        default: known = false; break;
      }
    }
    if (known) {
      f.fieldNo = static_cast<int16_t>(n);
      f.valueOffset = static_cast<uint16_t>(valueOffset);
      f.storageOffset = static_cast<uint16_t>(storageOffset);
      valueOffset += 1 + DbFieldStorageSize(&f);
      t->fields[n++] = f;
    } else {
      t->unknownFields = 1;
    }
    storageOffset += stored;
    if (storageOffset >= 32768 || valueOffset >= 65536) return DB_TOO_BIG;
  }
  t->fieldCount = n;
  t->valueRecordSize = static_cast<uint16_t>(valueOffset);
  t->recordLength = static_cast<uint16_t>(storageOffset);
  return n == 0 ? DB_POSITION_LOST : 0;
}

}  // namespace

void DbfFreeBuffers(DbfTable* t) {
  IdxFreeTags(t);
  DbFree(t->fields);
  t->fields = nullptr;
  t->fieldCount = 0;
  DbFree(t->record);
  t->record = t->prevRecord = nullptr;
  t->idxSettings = nullptr;
}

uint16_t DbfFieldWidth(const FieldDesc& f) {
  if (f.type != DB_FT_NUMBER) return f.width;
  if (f.binaryFlag) return 8;
  if (f.decimals > 0) return static_cast<uint16_t>(f.width + f.decimals + 1);
  return f.width;
}

void DbfMakeFieldName(const char* source, uint16_t index, uint16_t compareCount,
                      uint8_t* descriptors, int16_t type) {
  char base[11] = {};
  size_t n = 0;
  for (; n < 10 && source[n]; ++n) {
    char c = DbUpperChar(source[n]);
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok || (n == 0 && c >= '0' && c <= '9')) c = '_';
    base[n] = c;
  }
  const char* suffix = type == DB_FT_TIME ? "TM9" : type == DB_FT_PICTURE ? "PC9" : "";
  size_t sl = std::strlen(suffix);
  char name[11] = {};
  auto compose = [&](const char* number) {
    size_t keep = n;
    size_t nl = std::strlen(number);
    if (keep + nl + sl > 10) keep = 10 - nl - sl;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, base, keep);
    std::memcpy(name + keep, number, nl);
    std::memcpy(name + keep + nl, suffix, sl);
  };
  auto clash = [&] {
    for (uint16_t i = 0; i < compareCount; ++i) {
      if (i == index) continue;
      if (std::strncmp(reinterpret_cast<const char*>(descriptors + i * kDescriptor), name, 11) == 0)
        return true;
    }
    return false;
  };
  compose("");
  for (unsigned long k = 2; clash() && k < 100000; ++k) {
    char number[12];
    std::snprintf(number, sizeof number, "%lu", k);
    compose(number);
  }
  std::memcpy(descriptors + index * kDescriptor, name, 11);
}

void FieldDescEncode(const FieldDesc& f, uint8_t out[51]) {
  std::memset(out, 0, 51);
  LePut16(out + 0, static_cast<uint16_t>(f.type));
  LePut16(out + 2, f.width);
  LePut16(out + 4, static_cast<uint16_t>(f.decimals));
  std::memcpy(out + 6, f.name, strnlen(f.name, 32));
  LePut16(out + 39, static_cast<uint16_t>(f.fieldNo));
  LePut16(out + 41, f.valueOffset);
  LePut16(out + 43, f.storageOffset);
  LePut16(out + 45, static_cast<uint16_t>(f.binaryFlag));
  LePut32(out + 47, f.privateWord);
}

void FieldDescDecode(const uint8_t in[51], FieldDesc* f) {
  *f = FieldDesc{};
  f->type = static_cast<int16_t>(LeGet16(in + 0));
  f->width = LeGet16(in + 2);
  f->decimals = static_cast<int16_t>(LeGet16(in + 4));
  std::memcpy(f->name, in + 6, 32);
  f->name[32] = 0;
  f->fieldNo = static_cast<int16_t>(LeGet16(in + 39));
  f->valueOffset = LeGet16(in + 41);
  f->storageOffset = LeGet16(in + 43);
  f->binaryFlag = static_cast<int16_t>(LeGet16(in + 45));
  f->privateWord = LeGet32(in + 47);
}

int16_t DbfReadRetry(int16_t file, void* buffer, uint32_t* count) {
  uint32_t want = *count;
  bool started = false;
  uint32_t start = 0;
  for (;;) {
    uint32_t got = 0;
    uint16_t rc = DosReadFile(file, buffer, want, &got);
    if (rc == 0) {
      *count = got;
      return got == want ? 0 : DB_END;
    }
    if (rc != DOSERR_LOCK) return DB_DOS;
    // A range locked by another program: read again until the lock time-out has passed.
    uint32_t now = DosTimeHundredths();
    if (!started) {
      start = now;
      started = true;
    }
    if (now < start) now += 8640000;
    if (static_cast<int64_t>(now - start) >= DbLockTimeout) return DB_SHARING;
    DosDelay(1);
  }
}

int16_t DbfReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t* count) {
  uint32_t pos = 0;
  if (DosSeekFile(file, offset, &pos) != 0 || pos != offset) return DB_SEEK;
  return DbfReadRetry(file, buffer, count);
}

int16_t DbfWriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n) {
  uint32_t pos = 0, put = 0;
  if (DosSeekFile(file, offset, &pos) != 0 || pos != offset) return DB_SEEK;
  if (DosWriteFile(file, buffer, n, &put) != 0 || put != n) return DB_WRITE;
  return 0;
}

int16_t DbfWriteHeaderCount(DbfTable* t) {
  uint8_t b[4];
  LePut32(b, t->recordCount);
  return DbfWriteAt(t->file, 4, b, 4);
}

uint32_t DbfReadRecCount() {
  DbfTable* t = Engine().current;
  if (!t) return kCountUnknown;
  if (t->recordCount != kCountUnknown && !t->shared && !(t->sharedAsOpened && !t->appendsIntoCache))
    return t->recordCount;
  for (;;) {
    uint8_t b[4];
    uint32_t n = 4;
    int16_t rc = DbfReadAt(t->file, 4, b, &n);
    if (rc == 0) {
      t->recordCount = LeGet32(b);
      return t->recordCount;
    }
    if (rc != DB_SHARING || !DbAskRetry(t->path)) return kCountUnknown;
  }
}

int16_t DbfCreateFile(DbfTable* t, uint16_t count, const FieldDesc* fields, OpenTableInfo* info,
                      int16_t force) {
  const uint32_t headerSize = 32u * count + 34u;
  if (headerSize > 32767) return DB_TOO_BIG;
  uint8_t* header = static_cast<uint8_t*>(DbAlloc(headerSize));
  if (!header) return DB_NO_MEMORY;
  uint32_t recordSum = 0;
  bool memo = false;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t* d = header + 32 + i * kDescriptor;
    int length = FillDescriptor(fields[i], d);
    if (length < 0) {
      DbFree(header);
      return static_cast<int16_t>(length);
    }
    DbfMakeFieldName(fields[i].name, i, i + 1, header + 32, fields[i].type);
    recordSum += static_cast<uint32_t>(length);
    if (fields[i].type == DB_FT_MEMO || fields[i].type == DB_FT_PICTURE) memo = true;
  }
  header[32 + 32 * count] = 0x0D;
  header[33 + 32 * count] = 0x1A;
  if (recordSum + 1 > kMaxRecord && !force) {
    DbFree(header);
    return DB_TOO_BIG;
  }
  if (recordSum + 1 >= 32768) {
    DbFree(header);
    return DB_TOO_BIG;
  }

  // Stale companion index files of an earlier table of this name would describe other fields.
  char other[145];
  SetFileExt(other, t->path, ".ADX");
  DosDeleteFile(other);
  SetFileExt(other, t->path, ".OYZ");
  DosDeleteFile(other);

  SetFileExt(t->path, t->path, ".dbf");
  int16_t file = -1;
  uint16_t dosError = DosCreateFile(t->path, &file);
  if (dosError != 0) {
    DbFree(header);
    return dosError == DOSERR_ACCESS ? DB_READONLY : DB_CREATE;
  }
  header[0] = VersionByte(memo, t->memoKind);
  DbfTodayBytes(header + 1);
  LePut32(header + 4, 0);
  LePut16(header + 8, static_cast<uint16_t>(32 * count + 33));
  LePut16(header + 10, static_cast<uint16_t>(recordSum + 1));
  uint32_t put = 0;
  bool written = DosWriteFile(file, header, headerSize, &put) == 0 && put == headerSize;
  DosCloseFile(file);
  DbFree(header);
  if (!written) {
    DosDeleteFile(t->path);
    return DB_CREATE;
  }
  if (memo) {
    int16_t rc = MemoCreateFile(t->memoKind, t->path);
    if (rc != 0) {
      DosDeleteFile(t->path);
      return rc;
    }
  }

  const int16_t ansiText = t->ansiText;
  int16_t rc = DbfOpenFile(t, info, 1);
  if (rc != 0) {
    if (memo) MemoDeleteFile(t->memoKind, t->path);
    DosDeleteFile(t->path);
    return rc;
  }
  t->ansiText = ansiText;
  // The long names given by the caller stay with the open table.
  for (uint16_t i = 0; i < count && i < t->fieldCount; ++i) {
    std::strncpy(t->fields[i].name, fields[i].name, 32);
    t->fields[i].name[32] = 0;
    t->fields[i].privateWord = fields[i].privateWord;
  }
  // The companion keeps the long names and the character set given here; a table whose
  // companion cannot take them is not left behind half made.
  rc = AdxTableCreated(t);
  if (rc != 0) {
    DbfFlushHeader();
    DosDeleteFile(t->path);
  }
  return rc;
}

int16_t DbfOpenFile(DbfTable* t, OpenTableInfo* info, int16_t checkPassword) {
  const uint32_t flags = info ? info->flags : 0;
  if (info) info->flags = 0;
  SetFileExt(t->path, t->path, ".dbf");
  DbfFinishReplacement(t->path);  // a compaction or password change cut off half-way
  EngineState& e = Engine();

  // Shared mode: asked for by the login, or a table on a network drive.
  t->shared = 0;
  if (t->memoKind != 2 && e.lockScheme != -1)
    t->shared = (e.forceShared || GetDriveType(PathDriveLetter(t->path) - 'A') == DRIVE_REMOTE) ? 1 : 0;

  const bool wantReadOnly = (flags & DB_OPEN_READONLY) != 0;
  const uint16_t share = t->shared ? DOS_DENY_NONE : DOS_DENY_WRITE;
  int16_t file = -1;
  uint16_t dosError = DosOpenFile(t->path, (wantReadOnly ? DOS_READ : DOS_READWRITE) | share, &file);
  bool readOnly = wantReadOnly;
  if (dosError == DOSERR_ACCESS && !wantReadOnly) {
    dosError = DosOpenFile(t->path, DOS_READ | share, &file);
    readOnly = true;
  }
  if (dosError != 0) return OpenFailure(dosError, t->path);
  t->file = file;
  // Without sharing no one else may write the table: when the caller vouches for that,
  // its bytes are kept at hand.
  if (t->held && share == DOS_DENY_WRITE) DosHoldFile(file);
  t->fileSlot = -1;
  t->readOnly = readOnly ? 1 : 0;
  if (readOnly && info) info->flags |= DB_OPEN_READONLY;
  t->lockScheme = e.lockScheme;
  t->stampCheck = e.stampCheck;
  t->indexReadOnly = 0;
  t->memoReadOnly = 0;
  t->indexExtension = ".LOO";
  t->indexFile = -1;
  t->indexSlot = -1;
  t->memoFile = -1;
  t->memoSlot = -1;
  t->lockState = 0;
  t->lockedRecord = 0;
  t->tagCount = 0;
  t->cacheBlockCount = 0;
  t->cache = nullptr;
  t->countAtInsertStart = kCountUnknown;
  t->recordIdSize = 4;

  DbfSetCurrent(t);
  auto fail = [&](int16_t rc) {
    DosCloseFile(t->file);
    t->file = -1;
    DbfFreeBuffers(t);
    if (Engine().current == t) Engine().current = nullptr;
    return rc;
  };

  uint8_t head[16];
  uint32_t n = 16;
  if (t->shared && LockRegionRetry(t->file, 0, 16) != 0) return fail(DB_SHARING);
  int16_t rc = DbfReadAt(t->file, 0, head, &n);
  if (t->shared) DosUnlockRegion(t->file, 0, 16);
  if (rc == DB_SHARING) return fail(DB_SHARING);
  if (rc != 0 && rc != DB_END) return fail(DB_BAD_HEADER);
  if (n < 16) return fail(DB_BAD_HEADER);
  const bool protectedTable = head[15] == 'L';
  if (head[15] != 0 && !protectedTable) return fail(DB_HEADER_FLAG);
  if (head[0] & 0x80) {
    t->memoKind = (head[0] & 7) == 3 ? ((head[0] & 8) ? MEMO_DBT4 : MEMO_DBT3) : MEMO_FPT;
    char memoPath[145];
    MemoPath(memoPath, t->path, t->memoKind);
    if (!FileExists(memoPath) && info) info->flags |= DB_OPEN_MEMO_MISSING;
    if (t->memoKind == 2) t->shared = 0;
  }
  const uint32_t h = LeGet16(head + 8);
  if (h >= 32768 || h < 33) return fail(DB_BAD_HEADER);
  t->headerLength = static_cast<uint16_t>(h);

  uint8_t* header = static_cast<uint8_t*>(DbAlloc(h));
  if (!header) return fail(DB_NO_MEMORY);
  n = h;
  if (t->shared && LockRegionRetry(t->file, 0, h) != 0) {
    DbFree(header);
    return fail(DB_SHARING);
  }
  rc = DbfReadAt(t->file, 0, header, &n);
  if (t->shared) DosUnlockRegion(t->file, 0, h);
  if (rc != 0 || n != h) {
    DbFree(header);
    return fail(rc == DB_SHARING ? DB_SHARING : DB_BAD_HEADER);
  }
  rc = ReadDescriptors(t, header, h);
  DbFree(header);
  if (rc != 0) return fail(rc);

  t->recordCount = kCountUnknown;
  t->sharedAsOpened = t->shared;
  // Record buffer, previous record buffer and the index library's 46-byte settings block.
  t->record = static_cast<uint8_t*>(DbAlloc(2u * (t->recordLength + 1u) + 48u));
  if (!t->record) return fail(DB_NO_MEMORY);
  t->prevRecord = t->record + t->recordLength + 1;
  t->idxSettings = t->prevRecord + t->recordLength + 1;

  int16_t slot = FileSlotTakeFor(FILE_KIND_TABLE, 1, t, &t->file);
  if (slot < 0) return fail(slot);
  t->fileSlot = slot;

  // The key of a protected table comes first: the tags and .MDX files read records.
  rc = DbfCheckPassword(t, protectedTable, checkPassword != 0, info);
  if (rc == 0) rc = AdxTableOpened(t, info);
  if (rc != 0) {
    AdxClose(t);
    FileSlotFree(slot);
    t->fileSlot = -1;
    return fail(rc);
  }

  t->useCount = 1;
  t->nextOpen = e.openList;
  e.openList = t;
  return 0;
}

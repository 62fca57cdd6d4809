// Compaction and table copies (see compact.h for the rules every replacement follows).
//
// Order of the steps of a compaction, chosen so that a process killed at any point leaves
// a usable table:
//   1. the packed copy is written under a new name beside the table and synced;
//   2. the companion's indexes are emptied and its record count set to the kept count
//      (tags are rebuilt at their next use; until then the old table simply has no tags);
//   3. the copy is renamed over the .DBF in one step.
// Killed before 3, the old table is there with empty tags; after 3, the new one is. The
// in-memory record count changes only after 3.
#include "compact.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/dos.h"
#include "core/fieldtext.h"
#include "core/le.h"
#include "index/adxfile.h"
#include "index/tags.h"
#include "memo.h"

namespace {

constexpr size_t kPathMax = 145;

// A file written by a copy: closed, and deleted unless kept, when it goes out of scope.
struct NewFile {
  char path[kPathMax] = {};
  int16_t file = -1;
  bool keep = false;
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (file != -1) DosCloseFile(file);
    if (!keep && path[0]) DosDeleteFile(path);
  }
  // Syncs and closes the file; 0 or DB_DOS.
  int16_t Finish() {
    const bool synced = DosCommitFile(file) == 0;
    const bool closed = DosCloseFile(file) == 0;
    file = -1;
    return synced && closed ? 0 : DB_DOS;
  }
};

// A buffer of whole records: 65535 bytes, halved while an allocation fails and it still
// holds a record.
struct RecordBuffer {
  uint8_t* data = nullptr;
  uint32_t records = 0;
  explicit RecordBuffer(uint16_t recordLength) {
    for (uint32_t size = 65535; size >= recordLength && recordLength > 0; size /= 2) {
      data = new (std::nothrow) uint8_t[size];
      if (data) {
        records = size / recordLength;
        return;
      }
    }
  }
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;
  ~RecordBuffer() { delete[] data; }
};

// The memo values of a copy: read from the table's memo file, written packed into a new
// one under the copy's name.
struct MemoCopy {
  MemoFile from;
  MemoFile to;
  NewFile out;
  std::vector<uint8_t> value;
};

bool IsMemoField(const FieldDesc& f) { return f.type == DB_FT_MEMO || f.type == DB_FT_PICTURE; }

// Copies the memo values of one plain record into the new memo file and points its fields
// at their new blocks; a value that no longer exists leaves its field blank (no value).
int16_t CopyRecordMemos(DbfTable* t, MemoCopy& m, uint8_t* rec) {
  for (uint16_t i = 0; i < t->fieldCount; ++i) {
    const FieldDesc& f = t->fields[i];
    if (!IsMemoField(f)) continue;
    char* at = reinterpret_cast<char*>(rec + f.storageOffset);
    const uint16_t width = DbfFieldWidth(f);
    const uint32_t block = ParseDigitsLong(at, width);
    if (block == 0) continue;
    const bool picture = f.type == DB_FT_PICTURE;
    int16_t rc = MemoFileReadValue(m.from, block, picture, &m.value);
    if (rc != 0) return rc;
    uint32_t moved = 0;
    if (!m.value.empty()) {
      rc = MemoFileWrite(m.to, &moved, static_cast<uint32_t>(m.value.size()), m.value.data(),
                         picture);
      if (rc != 0) return rc;
    }
    if (moved == 0 || DbfFormatLong(moved, at, width) != 0) std::memset(at, ' ', width);
  }
  return 0;
}

// Opens the table's memo file and creates the copy's (named like dbfPath, written with
// newKey); nothing for a table without memo fields. 0 or a memo code.
int16_t StartMemoCopy(DbfTable* t, const char* dbfPath, const ScrambleKey* newKey,
                      MemoCopy* m, bool* copying) {
  *copying = t->hasMemo && !t->unknownFields;
  if (!*copying) return 0;
  int16_t rc = MemoOpenFile();
  if (rc != 0) return rc;
  m->from = TableMemoFile(t);
  if ((rc = MemoCreateFile(t->memoKind, dbfPath)) != 0) return rc;
  MemoPath(m->out.path, dbfPath, t->memoKind);
  if (DosOpenFile(m->out.path, DOS_READWRITE | DOS_DENY_ALL, &m->out.file) != 0) return DB_DOS;
  m->to.file = m->out.file;
  m->to.kind = t->memoKind;
  if ((rc = MemoFileReadHeader(&m->to)) != 0) return rc;
  m->to.scrambled = newKey != nullptr;
  if (newKey) m->to.key = *newKey;
  return 0;
}

// Where the records of a copy come from and go to.
struct CopySpec {
  int16_t from;
  uint32_t fromOffset;        // first record in the source
  uint32_t count;             // records the source header claims
  int16_t to;
  uint32_t toOffset;          // first record in the destination
  const ScrambleKey* oldKey;  // the source's key, null for a plain table
  const ScrambleKey* newKey;  // the destination's key, null for a plain copy
  MemoCopy* memo;             // the memo values go along; null: the records keep theirs
};

// Copies the live records in chunks of whole records, dropping those marked deleted; a
// short read ends the copy (records past the end were never complete). Then writes the
// end-of-file byte. 0 and the kept count, DB_SHARING, DB_DOS or DB_NO_MEMORY.
int16_t CopyLiveRecords(DbfTable* t, const CopySpec& s, uint32_t* kept) {
  *kept = 0;
  const uint32_t r = t->recordLength;
  RecordBuffer buf(t->recordLength);
  if (!buf.data) return DB_NO_MEMORY;
  uint32_t left = s.count, readAt = s.fromOffset, writeAt = s.toOffset;
  while (left > 0) {
    uint32_t n = left < buf.records ? left : buf.records;
    uint32_t got = n * r;
    const int16_t rc = DbfReadAt(s.from, readAt, buf.data, &got);
    if (rc == DB_SHARING) return rc;
    if (rc != 0 && rc != DB_END) return DB_DOS;
    const bool shortRead = got < n * r;
    n = got / r;
    readAt += n * r;
    left = shortRead ? 0 : left - n;
    if (s.oldKey) UnscrambleBytes(*s.oldKey, buf.data, n * r);
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* rec = buf.data + i * r;
      if (rec[0] == '*') continue;
      rec[0] = ' ';
      if (s.memo) {
        const int16_t m = CopyRecordMemos(t, *s.memo, rec);
        if (m != 0) return m;
      }
      if (out != i) std::memmove(buf.data + out * r, rec, r);
      ++out;
    }
    if (s.newKey) ScrambleBytes(*s.newKey, buf.data, out * r);
    if (out > 0 && DbfWriteAt(s.to, writeAt, buf.data, out * r) != 0) return DB_DOS;
    writeAt += out * r;
    *kept += out;
  }
  const uint8_t eof = 0x1A;
  return DbfWriteAt(s.to, writeAt, &eof, 1) == 0 ? 0 : DB_DOS;
}

// Writes today's date and the record count into a .DBF header (bytes 1 to 7).
int16_t WriteDateAndCount(int16_t file, uint32_t count) {
  uint8_t b[7];
  DbfTodayBytes(b);
  LePut32(b + 3, count);
  return DbfWriteAt(file, 1, b, 7) == 0 ? 0 : DB_DOS;
}

// Gives the new file the permission bits of the file it replaces (new files are made
// private to this user).
void KeepFileMode(const char* newPath, const char* oldPath) {
  struct stat st{};
  if (stat(LayerHostPath(oldPath).c_str(), &st) == 0)
    chmod(LayerHostPath(newPath).c_str(), st.st_mode & 07777);
}

int16_t OpenTableFile(DbfTable* t, uint16_t share) {
  const uint16_t access = t->readOnly ? DOS_READ : DOS_READWRITE;
  int16_t file = -1;
  if (DosOpenFile(t->path, access | share, &file) != 0) return DB_OPEN;
  t->file = file;
  if (t->held && share != DOS_DENY_NONE) DosHoldFile(file);
  return 0;
}

// Closing the .DBF handle ends every region lock it held.
void CloseTableFile(DbfTable* t) {
  if (t->file != -1) DosCloseFile(t->file);
  t->file = -1;
  t->lockState = 0;
  t->lockedRecord = 0;
  t->tableLockHeld = 0;
}

uint16_t OwnShareMode(const DbfTable* t) { return t->shared ? DOS_DENY_NONE : DOS_DENY_WRITE; }

// The replacement note beside a table names the finished copy whose files are being put
// in place of the table's .DBF, memo file and companion. It exists from before the first
// of those renames until after the last, so that an open after a crash in between
// completes the replacement (DbfFinishReplacement) instead of pairing a new memo file
// with the old records.
const char kNoteExt[] = ".RPL";

int16_t WriteNote(const char* tablePath, const char* newPath) {
  NewFile note;
  SetFileExt(note.path, tablePath, kNoteExt);
  if (DosCreateFile(note.path, &note.file) != 0) {
    note.path[0] = 0;
    return DB_DOS;
  }
  char name[kPathMax];
  const uint16_t n = FileBaseName(name, newPath);
  if (DbfWriteAt(note.file, 0, name, n) != 0 || note.Finish() != 0) return DB_DOS;
  note.keep = true;
  return 0;
}

void DeleteNote(const char* tablePath) {
  char note[kPathMax];
  SetFileExt(note, tablePath, kNoteExt);
  DosDeleteFile(note);
}

}  // namespace

int16_t DbfResetCompanion(DbfTable* t, uint32_t count, uint32_t* oldCount) {
  if (AdxOpen(t) != 0 || t->indexReadOnly) return 0;
  AdxHeader h;
  int16_t rc = AdxReadHeader(t, &h, ADX_HEADER_READ);
  if (rc != 0) return rc;
  if (oldCount) *oldCount = h.recordCount;
  h.recordCount = count;
  // The reset writes the directory, the file's end and the header one after the other:
  // under the tree-change mark a process cut off in between leaves a reset to the next open.
  if ((rc = AdxMarkTreeChange(t, true)) != 0) return rc;
  if ((rc = AdxResetIndexes(t, &h)) != 0) return rc;
  return AdxMarkTreeChange(t, false);
}

int16_t DbfReopenExclusive(DbfTable* t) {
  if (!t->shared) return 0;
  CloseTableFile(t);
  if (OpenTableFile(t, DOS_DENY_ALL) == 0) return 0;
  OpenTableFile(t, DOS_DENY_NONE);
  return DB_IN_USE;
}

int16_t DbfReopenShared(DbfTable* t) {
  if (!t->shared) return 0;
  CloseTableFile(t);
  return OpenTableFile(t, DOS_DENY_NONE);
}

int16_t DbfReplaceFiles(DbfTable* t, const char* newPath, bool withMemo, bool withCompanion) {
  char newMemo[kPathMax], oldMemo[kPathMax], newIndex[kPathMax], oldIndex[kPathMax];
  KeepFileMode(newPath, t->path);
  if (withMemo) {
    MemoPath(newMemo, newPath, t->memoKind);
    MemoPath(oldMemo, t->path, t->memoKind);
    KeepFileMode(newMemo, oldMemo);
  }
  if (withCompanion) {
    SetFileExt(newIndex, newPath, ".ADX");
    // The companion in use may be the .OYZ beside another program's .ADX: that one is
    // replaced, and the other program's file is left alone.
    SetFileExt(oldIndex, t->path, t->indexExtension);
    KeepFileMode(newIndex, oldIndex);
  }
  const bool several = withMemo || withCompanion;
  if (several && WriteNote(t->path, newPath) != 0) return DB_RENAME;
  bool moved = false;
  auto failed = [&]() -> int16_t {
    if (!moved) {
      if (several) DeleteNote(t->path);
      return DB_RENAME;
    }
    // Half in place: nothing may read the files until the next open completes them.
    CloseTableFile(t);
    return DB_OPEN;
  };
  if (withMemo) {
    MemoCloseFile(t);
    if (DosReplaceFile(newMemo, oldMemo) != 0) return failed();
    moved = true;
  }
  if (withCompanion) {
    AdxCloseCompanion(t);
    if (DosReplaceFile(newIndex, oldIndex) != 0) return failed();
    moved = true;
  }
  if (DosReplaceFile(newPath, t->path) != 0) return failed();
  if (several) DeleteNote(t->path);
  CloseTableFile(t);
  return OpenTableFile(t, OwnShareMode(t));
}

void DbfFinishReplacement(const char* tablePath) {
  char note[kPathMax];
  SetFileExt(note, tablePath, kNoteExt);
  int16_t f = -1;
  if (DosOpenFile(note, DOS_READ | DOS_DENY_NONE, &f) != 0) return;
  char name[16] = {};
  uint32_t got = 0;
  DosReadFile(f, name, sizeof name - 1, &got);
  DosCloseFile(f);
  // Cut off while the note was written: no file had moved yet.
  if (got == 0) {
    DosDeleteFile(note);
    return;
  }
  // Only a name of a copy beside the table: letters and digits, no path.
  size_t n = 0;
  while (n < got && std::isalnum(static_cast<unsigned char>(name[n]))) ++n;
  if (n == 0 || n > 8 || n != got) return;
  // Any open of the table means its replacement may still be going on.
  int16_t own = -1;
  if (DosOpenFile(tablePath, DOS_READ | DOS_DENY_ALL, &own) != 0) return;
  char base[kPathMax];
  std::snprintf(base, sizeof base, "%.*s%s", static_cast<int>(FileNamePart(tablePath) - tablePath),
                tablePath, name);
  char from[kPathMax], to[kPathMax];
  for (const char* ext : {".dbt", ".fpt"}) {
    SetFileExt(from, base, ext);
    SetFileExt(to, tablePath, ext);
    DosReplaceFile(from, to);
  }
  SetFileExt(from, base, ".ADX");
  SetFileExt(to, tablePath, ".OYZ");
  int16_t probe = -1;
  if (DosOpenFile(to, DOS_READ | DOS_DENY_NONE, &probe) == 0)
    DosCloseFile(probe);
  else
    SetFileExt(to, tablePath, ".ADX");
  DosReplaceFile(from, to);
  SetFileExt(from, base, ".dbf");
  DosReplaceFile(from, tablePath);
  DosCloseFile(own);
  DosDeleteFile(note);
}

int16_t DbfCompactTable(TableHandle* h) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (t->readOnly) return DB_READONLY;
  int16_t rc = DbfEnsureOpen(t);
  if (rc != 0) return rc;
  if (t->cacheBlockCount != 0 && (rc = DbfFlushInserts(t)) != 0) return rc;
  rc = DbfReopenExclusive(t);
  if (rc != 0) return rc;

  // Everything up to the replacement either succeeds or leaves the table as it was.
  auto attempt = [&](uint32_t* kept) -> int16_t {
    const uint32_t count = DbfReadRecCount();
    if (count == kCountUnknown) return DB_DOS;
    NewFile out;
    std::strcpy(out.path, t->path);
    if (MakeUniqueFile(out.path, "dbf", "dbf") != 0) {
      out.path[0] = 0;
      return DB_DOS;
    }
    if (DosOpenFile(out.path, DOS_READWRITE | DOS_DENY_ALL, &out.file) != 0) return DB_DOS;
    const ScrambleKey key = TableScrambleKey(t);
    const ScrambleKey* k = t->isProtected ? &key : nullptr;
    MemoCopy memo;
    bool withMemo = false;
    int16_t r = StartMemoCopy(t, out.path, k, &memo, &withMemo);
    if (r != 0) return r;
    uint8_t* header = new (std::nothrow) uint8_t[t->headerLength];
    if (!header) return DB_NO_MEMORY;
    uint32_t got = t->headerLength;
    r = DbfReadAt(t->file, 0, header, &got);
    if (r == 0) r = DbfWriteAt(out.file, 0, header, t->headerLength) == 0 ? 0 : DB_DOS;
    delete[] header;
    if (r != 0) return r == DB_SHARING ? r : DB_DOS;
    r = CopyLiveRecords(t, {t->file, t->headerLength, count, out.file, t->headerLength, k, k,
                            withMemo ? &memo : nullptr},
                        kept);
    if (r == 0) r = WriteDateAndCount(out.file, *kept);
    if (r == 0) r = out.Finish();
    if (r == 0 && withMemo) r = memo.out.Finish();
    if (r != 0) return r;
    uint32_t oldCount = 0;
    if ((r = DbfResetCompanion(t, *kept, &oldCount)) != 0) return r;
    if ((r = DbfReplaceFiles(t, out.path, withMemo, false)) == DB_RENAME) {
      DbfResetCompanion(t, oldCount, nullptr);
      return r;
    }
    out.keep = memo.out.keep = true;  // in place now (DB_OPEN: in place, not reopened)
    return r;
  };
  uint32_t kept = 0;
  rc = attempt(&kept);
  if (rc == 0 || rc == DB_OPEN) {
    t->recordCount = rc == 0 ? kept : kCountUnknown;
    t->countChanged = 0;
    t->changedSinceCommit = 0;
    t->dateToUpdate = 0;
    t->memoFreeBlock = 0;
    if (rc == 0) MdxReindex();
    return rc;
  }
  // The old table stays; its count is read again from its header.
  t->recordCount = kCountUnknown;
  if (t->file == -1 || DbfReopenShared(t) != 0) OpenTableFile(t, OwnShareMode(t));
  return rc;
}

int16_t DbfCopyTableTo(DbfTable* t, const char* path, const ScrambleKey* newKey,
                       const uint8_t* passwordBlock, bool keepList) {
  DbfSetCurrent(t);
  if (t->unknownFields) return DB_UNSERVED_TYPES;
  if (t->readOnly) return DB_READONLY;
  int16_t rc = DbfEnsureOpen(t);
  if (rc != 0) return rc;
  if (t->cacheBlockCount != 0 && (rc = DbfFlushInserts(t)) != 0) return rc;

  NewFile out;
  SetFileExt(out.path, path, ".dbf");
  if (DosCreateFile(out.path, &out.file) != 0) {
    out.path[0] = 0;
    return DB_DOS;
  }
  MemoCopy memo;
  bool withMemo = false;
  if ((rc = StartMemoCopy(t, out.path, newKey, &memo, &withMemo)) != 0) return rc;
  const uint32_t plainLength = 32u * t->fieldCount + 33u;
  const uint32_t newLength = plainLength + (newKey ? kPasswordBlockSize : 0);
  uint8_t* header = new (std::nothrow) uint8_t[newLength];
  if (!header) return DB_NO_MEMORY;
  std::memset(header, 0, newLength);
  uint32_t got = plainLength;
  rc = DbfReadAt(t->file, 0, header, &got);
  const uint32_t count = LeGet32(header + 4);
  DbfTodayBytes(header + 1);
  LePut16(header + 8, static_cast<uint16_t>(newLength));
  header[15] = newKey ? 'L' : 0;
  if (newKey && passwordBlock) std::memcpy(header + plainLength, passwordBlock, kPasswordBlockSize);
  if (rc == 0) rc = DbfWriteAt(out.file, 0, header, newLength) == 0 ? 0 : DB_DOS;
  delete[] header;
  if (rc != 0) return rc == DB_SHARING ? rc : DB_DOS;

  const ScrambleKey key = TableScrambleKey(t);
  uint32_t kept = 0;
  rc = CopyLiveRecords(t, {t->file, t->headerLength, count, out.file, newLength,
                           t->isProtected ? &key : nullptr, newKey, withMemo ? &memo : nullptr},
                       &kept);
  if (rc == 0) rc = WriteDateAndCount(out.file, kept);
  if (rc == 0) rc = out.Finish();
  if (rc == 0 && withMemo) rc = memo.out.Finish();
  if (rc == 0) rc = AdxCopyEmpty(t, out.path, kept, keepList);
  if (rc == 0) out.keep = memo.out.keep = true;
  return rc;
}

int16_t DbfCopyTable(TableHandle* h, const char* path) {
  DbfTable* t = AsDbf(h);
  if (t->source) return DB_BAD_ARG;
  if (!path || !path[0]) return DB_BAD_ARG;
  return DbfCopyTableTo(t, path, nullptr, nullptr, false);
}

int16_t AdxCopyEmpty(DbfTable* t, const char* dbfPath, uint32_t recordCount, bool keepList) {
  if (AdxOpen(t) != 0) return 0;
  AdxHeader src;
  int16_t rc = AdxReadHeader(t, &src, ADX_HEADER_READ);
  if (rc != 0) return rc;
  const uint16_t n = src.fieldCount;
  AdxHeader h = AdxNewHeader(n);
  h.options = src.options;
  std::memcpy(h.checksum, src.checksum, sizeof h.checksum);
  h.tagSerial = src.tagSerial;
  h.recordCount = recordCount;
  h.deletedCount = 0;
  AdxLanguageCode(h.language);
  DosGetDateTime(h.dbfStamp.w);
  h.tagStamp = h.dbfStamp;
  h.listUsed = keepList ? src.listUsed : 0;

  const uint32_t areaBytes = kAdxFieldEntrySize * n;
  const uint32_t size = static_cast<uint32_t>(h.listOffset) + h.listUsed;
  uint8_t* image = new (std::nothrow) uint8_t[size];
  if (!image) return DB_NO_MEMORY;
  std::memset(image, 0, size);
  AdxHeaderEncode(h, image);
  uint32_t got = areaBytes;
  bool ok = DbfReadAt(t->indexFile, src.fieldArea, image + h.fieldArea, &got) == 0;
  if (ok && h.listUsed > 0) {
    got = h.listUsed;
    ok = DbfReadAt(t->indexFile, src.listOffset, image + h.listOffset, &got) == 0;
  }

  // Written whole under a temporary name, then put in place.
  char target[kPathMax];
  SetFileExt(target, dbfPath, ".ADX");
  NewFile temp;
  SetFileExt(temp.path, dbfPath, ".AD$");
  if (ok) ok = DosCreateFile(temp.path, &temp.file) == 0;
  if (ok) ok = DbfWriteAt(temp.file, 0, image, size) == 0;
  delete[] image;
  if (ok) ok = temp.Finish() == 0;
  if (ok) ok = DosReplaceFile(temp.path, target) == 0;
  if (!ok) return ADX_HEADER_WRITE;
  temp.keep = true;
  return 0;
}

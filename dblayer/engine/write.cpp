// Writing records of a built-in table: append, modify, delete, the bulk insert with its
// insert buffer, and the flush and close of a table.
//
// A stored record reaches the .DBF in this order: the record bytes with the end-of-file
// byte, then the header count. In shared mode an append holds the append lock and the
// record lock for its write; a rewrite holds the record lock; a bulk insert holds the
// append (or header) lock for its whole length and works without per-record locks.
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "core/dos.h"
#include "core/host.h"
#include "core/le.h"
#include "dos/dos.h"
#include "dbf.h"
#include "index/adxfile.h"
#include "memo.h"
#include "password.h"
#include "table.h"

namespace {

uint32_t RecordOffset(const DbfTable* t, uint32_t n) {
  return t->headerLength + (n - 1) * static_cast<uint32_t>(t->recordLength);
}

// Writes the current record (with the end-of-file byte when eof) at record n.
int16_t WriteRecordBytes(DbfTable* t, uint32_t n, bool eof) {
  const uint32_t rl = t->recordLength;
  if (eof) t->record[rl] = 0x1A;
  DbfScrambleStored(t, t->record, rl);
  int16_t rc = DbfWriteAt(t->file, RecordOffset(t, n), t->record, rl + (eof ? 1 : 0));
  DbfUnscrambleStored(t, t->record, rl);
  t->record[rl] = 0;
  return rc;
}

void FreeCache(DbfTable* t) {
  for (uint16_t i = 0; i < t->cacheBlockCount; ++i) std::free(t->cache[i].data);
  delete[] t->cache;
  t->cache = nullptr;
  t->cacheBlockCount = 0;
  t->recordsPerBlock = 0;
}

void Unlink(DbfTable* t) {
  DbfTable** p = &Engine().openList;
  while (*p && *p != t) p = &(*p)->nextOpen;
  if (*p) *p = t->nextOpen;
}

// The first count stored bytes of record n, from the cache or the file; false when
// unreadable.
bool StoredBytes(DbfTable* t, uint32_t n, uint8_t* out, uint32_t count) {
  if (t->cacheBlockCount != 0) {
    CacheBlock* b = DbfCacheBlockOf(t, n);
    if (b->state != CACHE_EMPTY && n >= b->first && n <= b->last) {
      std::memcpy(out, b->data + (n - b->first) * t->recordLength, count);
      DbfUnscrambleStored(t, out, count);
      return true;
    }
  }
  uint32_t got = count;
  if (DbfReadAt(t->file, RecordOffset(t, n), out, &got) != 0 || got != count) return false;
  DbfUnscrambleStored(t, out, count);
  return true;
}

bool HasTags(const DbfTable* t) { return t->tagCount != 0 && !t->indexReadOnly; }

// The table checksum of the companion follows a record's change: the old record's bytes
// out, the new one's in unless it is deleted now (each from the word its number gives).
void ChangeChecksum(DbfTable* t, uint32_t n, const uint8_t* oldRecord, const uint8_t* newRecord) {
  uint8_t sum[kChecksumSize];
  if (AdxGetChecksum(t, sum) != 0) return;
  if (oldRecord) {
    ChecksumSetPosition(static_cast<uint16_t>(n % 9));
    ChecksumSubtract(sum, oldRecord, t->recordLength);
  }
  if (newRecord[0] != '*') {
    ChecksumSetPosition(static_cast<uint16_t>(n % 9));
    ChecksumAdd(sum, newRecord, t->recordLength);
  }
  AdxPutChecksum(t, sum);
}

// The tags get the appended record's keys, then the companion counts it (its stored count
// follows the table's, so that records appended by other programs show, and a process
// killed before the keys were in leaves a count that has the tags rebuilt).
void AddTagKeys(DbfTable* t, uint32_t n) {
  if (t->noCompanion) return;
  if (HasTags(t)) {
    ChangeChecksum(t, n, nullptr, t->record);
    IdxAddKeys(t, t->record, n);
  }
  AdxAddRecordCount(t, 1);
}

// Covers a record write and the key updates after it with the companion's tree-change
// mark: a process killed in between leaves the mark, and the next open rebuilds the tags.
class TreeChange {
 public:
  explicit TreeChange(DbfTable* t) : t_(HasTags(t) && IdxBeginChange(t) == 0 ? t : nullptr) {}
  ~TreeChange() { End(); }
  TreeChange(const TreeChange&) = delete;
  TreeChange& operator=(const TreeChange&) = delete;
  void End() {
    if (t_) IdxEndChange(t_);
    t_ = nullptr;
  }

 private:
  DbfTable* t_;
};

// After a rewrite (old record in prevRecord, new in record): the tags follow, and a record
// now marked deleted counts among the deleted ones.
void UpdateTagKeys(DbfTable* t, uint32_t n) {
  if (!HasTags(t)) return;
  ChangeChecksum(t, n, t->prevRecord, t->record);
  IdxUpdateKeys(t, t->prevRecord, t->record, n);
  if (t->record[0] == '*' && t->prevRecord[0] != '*') AdxAddDeletedCount(t, 1);
}

// The stored deletion byte of record n; 0 when unreadable. With .MDX files open the whole
// old record is read into prevRecord, for the key update that follows the rewrite.
uint8_t StoredDeletionByte(DbfTable* t, uint32_t n, bool wholeRecord) {
  uint8_t* out = t->prevRecord;
  uint8_t c = 0;
  if (!wholeRecord) out = &c;
  return StoredBytes(t, n, out, wholeRecord ? t->recordLength : 1) ? out[0] : 0;
}

}  // namespace

int16_t DbfInsertRecord(TableHandle* h, void* values) {
  if (!h || !values) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  if (t->readOnly) return DB_READONLY;
  DbfSetCurrent(t);
  // Bytes of fields that the values do not cover (memo, unknown types) start blank.
  if (t->hasMemo || t->unknownFields) std::memset(t->record, ' ', t->recordLength);
  DbfValuesToRecord(static_cast<const uint8_t*>(values));
  uint32_t recno = 0;
  int16_t rc = DbfAppendRecord(&recno);
  if (rc == 0) DbSetValueRecno(values, recno);
  return rc;
}

int16_t DbfAppendRecord(uint32_t* recno) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  bool appendLocked = false, recordLocked = false, tableLocked = false;
  std::optional<TreeChange> change;
  auto release = [&](int16_t rc, uint32_t n) {
    if (change) change->End();
    if (recordLocked) UnlockRecordRegion(n);
    if (appendLocked) UnlockAppendRegion();
    if (tableLocked) UnlockTableRegion();
    return rc;
  };
  if (t->shared) {
    int16_t rc = LockAppendRegion();
    if (rc != 0) return rc;
    appendLocked = true;
    rc = AdxSync(t);
    if (rc == 0)
      tableLocked = t->tableLockHeld != 0;
    else if (rc != DB_NO_INDEX_FILE)
      return release(rc, 0);
  }
  const uint32_t count = DbfReadRecCount();
  if (count == kCountUnknown) return release(DB_APPEND_COUNT, 0);
  const uint32_t n = count + 1;
  *recno = n;
  change.emplace(t);

  if (t->cacheBlockCount != 0) {
    CacheBlock* block = DbfCacheBlockOf(t, n);
    const uint32_t rpb = t->recordsPerBlock;
    bool fits = block->state != CACHE_EMPTY && block->last + 1 == n && n - block->first < rpb;
    if (!fits) {
      if (block->state == CACHE_CHANGED) {
        int16_t rc = DbfWriteCacheBlock(t, block);
        if (rc != 0) return release(rc, 0);
      }
      block->first = n - ((n - 1) % rpb);
      uint32_t got = (n - block->first) * t->recordLength;
      int16_t rc = got ? DbfReadAt(t->file, RecordOffset(t, block->first), block->data, &got) : 0;
      if (rc != 0) {
        block->state = CACHE_EMPTY;
        return release(DB_READ, 0);
      }
      block->last = block->first + got / t->recordLength - 1;
      if (block->last != count) {
        block->state = CACHE_EMPTY;
        return release(DB_READ, 0);
      }
      block->state = CACHE_VALID;
    }
    uint8_t* stored = block->data + (n - block->first) * t->recordLength;
    std::memcpy(stored, t->record, t->recordLength);
    DbfScrambleStored(t, stored, t->recordLength);
    block->last = n;
    if (t->appendsIntoCache) {
      block->state = CACHE_CHANGED;
      t->countChanged = 1;
      t->recordCount = n;
      const int16_t keys = MdxWriteKeys(nullptr, t->record, n);
      AddTagKeys(t, n);
      return release(keys, 0);
    }
    int16_t rc = WriteRecordBytes(t, n, true);
    if (rc != 0) {
      block->last = count;
      return release(DB_APPEND_WRITE, 0);
    }
  } else {
    // A header that counts more records than the file holds is damaged: the record would
    // land behind a hole of blank records (gigabytes of them for a wild count).
    uint32_t size = 0;
    if (Int21FileSize(t->file, &size) != 0 ||
        size < t->headerLength + static_cast<uint64_t>(count) * t->recordLength)
      return release(DB_APPEND_COUNT, 0);
    if (t->shared) {
      int16_t rc = LockRecordRegion(n);
      if (rc != 0) return release(rc, 0);
      recordLocked = true;
    }
    if (WriteRecordBytes(t, n, true) != 0) return release(DB_APPEND_WRITE, n);
  }
  t->recordCount = n;
  t->changedSinceCommit = 1;
  t->dateToUpdate = 1;
  if (DbfWriteHeaderCount(t) != 0) {
    t->recordCount = count;
    return release(DB_WRITE, n);
  }
  // A failed key update is reported although the record stays appended: the .MDX files
  // that missed it are rebuilt when next opened. The tags get their keys last, once the
  // record is in the file.
  const int16_t keys = MdxWriteKeys(nullptr, t->record, n);
  AddTagKeys(t, n);
  return release(keys, n);
}

int16_t DbfModifyRecord(TableHandle* h, void* values) {
  if (!h || !values) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  if (t->readOnly) return DB_READONLY;
  DbfSetCurrent(t);
  const uint32_t n = DbValueRecno(values);
  int16_t lockHeld = 0;
  if (t->hasMemo || t->unknownFields) {
    // Memo references and fields of unknown types keep their stored bytes.
    int16_t rc = DbfGotoRecord(n, 1, 0);
    if (rc != 0) return rc == DB_END ? DB_RECNO : rc;
    lockHeld = t->shared ? 1 : 0;
  }
  DbfValuesToRecord(static_cast<const uint8_t*>(values));
  return DbfWriteRecord(n, lockHeld, 0);
}

int16_t DbfWriteRecord(uint32_t n, int16_t lockHeld, int16_t keepLock) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  const uint32_t count = DbfReadRecCount();
  if (count == kCountUnknown || n == 0 || n > count) return DB_RECNO;
  bool locked = false, tableLocked = false;
  std::optional<TreeChange> change;
  auto fail = [&](int16_t rc) {
    if (change) change->End();
    if (tableLocked) UnlockTableRegion();
    if (locked || (lockHeld && t->shared)) UnlockRecordRegion(n);
    return rc;
  };
  if (t->shared && !lockHeld) {
    int16_t rc = LockRecordRegion(n);
    if (rc != 0) return rc;
    locked = true;
  }
  if (t->shared) {
    int16_t rc = AdxSync(t);
    if (rc == 0)
      tableLocked = t->tableLockHeld != 0;
    else if (rc != DB_NO_INDEX_FILE)
      return fail(rc);
  }
  // A record that is marked deleted in the file is never rewritten: that would revive it.
  const bool withKeys = MdxFilesOpen(t) || HasTags(t);
  if (StoredDeletionByte(t, n, withKeys) == '*') return fail(DB_RECNO);
  // The table lock stays for the tags' key updates, which follow the record's write.
  if (tableLocked && !HasTags(t)) {
    UnlockTableRegion();
    tableLocked = false;
  }
  auto unlockTable = [&] {
    if (change) change->End();
    if (tableLocked) UnlockTableRegion();
    tableLocked = false;
  };
  change.emplace(t);
  if (t->cacheBlockCount != 0) {
    CacheBlock* block = DbfCacheBlockOf(t, n);
    int16_t rc = DbfLoadCacheBlock(block, n);
    if (rc != 0) return fail(rc);
    uint8_t* stored = block->data + (n - block->first) * t->recordLength;
    std::memcpy(stored, t->record, t->recordLength);
    DbfScrambleStored(t, stored, t->recordLength);
    if (t->appendsIntoCache) {
      block->state = CACHE_CHANGED;
      t->countChanged = 1;
      t->changedSinceCommit = 1;
      t->dateToUpdate = 1;
      const int16_t keys = withKeys ? MdxWriteKeys(t->prevRecord, t->record, n) : 0;
      UpdateTagKeys(t, n);
      unlockTable();
      return keys;
    }
  }
  if (WriteRecordBytes(t, n, false) != 0) return fail(DB_WRITE);
  // As after an append, a failed key update is reported with the record written.
  int16_t rc = withKeys ? MdxWriteKeys(t->prevRecord, t->record, n) : 0;
  UpdateTagKeys(t, n);
  unlockTable();
  if (t->shared && !keepLock) UnlockRecordRegion(n);
  t->changedSinceCommit = 1;
  t->dateToUpdate = 1;
  return rc;
}

int16_t DbfDeleteRecord(TableHandle* h, uint16_t count, const uint32_t* recnos) {
  if (!h || (count && !recnos)) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  if (t->readOnly) return DB_READONLY;
  DbfSetCurrent(t);
  for (uint16_t i = 0; i < count; ++i) {
    int16_t rc = DbfDeleteOne(recnos[i]);
    if (rc != 0) return rc;
  }
  return 0;
}

int16_t DbfDeleteOne(uint32_t n) {
  DbfTable* t = Engine().current;
  int16_t rc = DbfGotoRecord(n, 1, 0);
  if (rc != 0) return rc == DB_END ? DB_RECNO : rc;
  // The memo fields are cleared to zeros in the deleted record; their values are given
  // back only once the record that pointed at them is written.
  MemoValueList values;
  if (t->hasMemo) MemoTakeRecordValues(&values);
  t->record[0] = '*';
  rc = DbfWriteRecord(n, t->shared ? 1 : 0, 0);
  if (rc == 0) MemoFreeValues(values);
  return rc;
}

int16_t DbfBeginInsert(TableHandle* h) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (t->shared) {
    int16_t rc = AdxSync(t);
    if (rc != 0 && rc != DB_NO_INDEX_FILE) return rc;
    rc = t->hasMemo ? LockHeaderRegion(0) : LockAppendRegion();
    if (rc != 0) {
      if (t->tableLockHeld) UnlockTableRegion();
      return rc;
    }
  }
  t->recordCount = kCountUnknown;
  const uint32_t count = DbfReadRecCount();
  if (count == kCountUnknown) {
    if (t->shared) {
      t->hasMemo ? UnlockHeaderRegion() : UnlockAppendRegion();
      if (t->tableLockHeld) UnlockTableRegion();
    }
    return DB_READ;
  }
  if (DbfHoldInserts(1, 65535) == 0) {
    t->appendsIntoCache = 1;
  } else {
    // Without a buffer records are written one by one, still under the one lock.
    t->sharedSavedInsert = t->shared;
    t->shared = 0;
  }
  return 0;
}

int16_t DbfEndInsert(TableHandle* h) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  int16_t rc = 0;
  if (t->cacheBlockCount != 0)
    rc = DbfFlushInserts(t);
  else
    t->shared = t->sharedSavedInsert;
  t->appendsIntoCache = 0;
  if (int16_t keys = MdxFlush(); rc == 0) rc = keys;
  if (t->shared) {
    t->hasMemo ? UnlockHeaderRegion() : UnlockAppendRegion();
    if (t->tableLockHeld) UnlockTableRegion();
  }
  // A failed flush is reported: some of the buffered records did not reach the file.
  return rc;
}

int16_t DbfHoldInserts(uint16_t blocks, uint32_t blockSize) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  if (blocks == 0) return t->cacheBlockCount ? DbfFlushInserts(t) : 0;
  if (t->cacheBlockCount != 0) return DB_END;
  if (t->recordLength >= 32768) return DB_NO_MEMORY;
  uint32_t rpb = (blockSize - 1) / t->recordLength;
  if (rpb < 2) rpb = 2;
  CacheBlock* cache = new (std::nothrow) CacheBlock[blocks];
  if (!cache) return DB_NO_MEMORY;
  for (;;) {
    uint16_t done = 0;
    for (; done < blocks; ++done) {
      cache[done].data = static_cast<uint8_t*>(std::malloc(rpb * t->recordLength + 1));
      if (!cache[done].data) break;
    }
    if (done == blocks) break;
    for (uint16_t i = 0; i < done; ++i) std::free(cache[i].data);
    rpb = rpb < 4 ? 2 : rpb / 2;
    if (rpb < 3) {
      delete[] cache;
      return DB_NO_MEMORY;
    }
  }
  t->cache = cache;
  t->cacheBlockCount = blocks;
  t->recordsPerBlock = static_cast<uint16_t>(rpb);
  t->appendsIntoCache = 0;
  t->countAtInsertStart = DbfReadRecCount();
  t->sharedSavedInsert = t->shared;
  t->shared = 0;
  return 0;
}

int16_t DbfWriteCacheBlock(DbfTable* t, CacheBlock* block) {
  const uint32_t records = block->last - block->first + 1;
  const bool atEnd = block->last == t->recordCount;
  const uint32_t bytes = records * t->recordLength;
  if (atEnd) block->data[bytes] = 0x1A;
  int16_t rc = DbfWriteAt(t->file, t->headerLength + (block->first - 1) * t->recordLength,
                          block->data, bytes + (atEnd ? 1 : 0));
  if (rc != 0) return rc;
  if (atEnd) {
    rc = DbfWriteHeaderCount(t);
    if (rc != 0) return rc;
  }
  block->state = CACHE_VALID;
  return 0;
}

int16_t DbfFlushInserts(DbfTable* t) {
  int16_t first = 0;
  for (int i = t->cacheBlockCount - 1; i >= 0; --i) {
    CacheBlock* b = &t->cache[i];
    if (b->state != CACHE_CHANGED) continue;
    int16_t rc = DbfWriteCacheBlock(t, b);
    if (rc != 0 && first == 0) {
      // Records from this block on are not in the file: the count must not claim them.
      first = rc;
      uint32_t keep = b->first - 1;
      if (t->countAtInsertStart != kCountUnknown && t->countAtInsertStart > keep)
        keep = t->countAtInsertStart;
      if (keep < t->recordCount) t->recordCount = keep;
    }
  }
  FreeCache(t);
  t->shared = t->sharedSavedInsert;
  // A memo file opened while sharing was off denies others: it is reopened with sharing.
  if (t->shared) MemoCloseFile(t);
  t->appendsIntoCache = 0;
  if (t->countChanged) {
    if (DbfWriteHeaderCount(t) != 0 && first == 0) first = DB_WRITE;
    t->countChanged = 0;
    t->changedSinceCommit = 1;
    t->dateToUpdate = 1;
  }
  t->countAtInsertStart = kCountUnknown;
  // The tags and the companion's count took the buffered records as they were appended;
  // those that never reached the file must not stay described there.
  if (first != 0 && !t->noCompanion && t->indexFile != -1) {
    AdxHeader h;
    if (AdxReadHeader(t, &h, ADX_HEADER_READ) == 0 && h.recordCount > t->recordCount) {
      h.recordCount = t->recordCount;
      AdxResetIndexes(t, &h);
    }
  }
  return first;
}

int16_t DbfFlushHeader() {
  DbfTable* t = Engine().current;
  if (!t) return 0;
  int16_t rc = 0;
  if (t->cacheBlockCount != 0) rc = DbfFlushInserts(t);
  if (t->dateToUpdate && t->file != -1 && !t->readOnly) {
    uint8_t stored[3], today[3];
    uint32_t got = 3;
    DbfTodayBytes(today);
    if (DbfReadAt(t->file, 1, stored, &got) == 0 && std::memcmp(stored, today, 3) < 0)
      DbfWriteAt(t->file, 1, today, 3);
  }
  if (int16_t keys = MdxCloseAll(); rc == 0) rc = keys;
  AdxClose(t);
  MemoCloseFile(t);
  FileSlotFree(t->fileSlot);
  t->fileSlot = -1;
  if (t->file != -1 && DosCloseFile(t->file) != 0 && rc == 0) rc = DB_CLOSE;
  t->file = -1;
  DbfFreeBuffers(t);
  Unlink(t);
  Engine().current = nullptr;
  return rc;
}

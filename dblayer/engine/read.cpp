// Reading records of a built-in table: by number, first/last/next/previous and relative in
// record order, and the read cache. Reads in the order of an index tag are in tagorder.cpp.
#include <cstring>

#include "core/host.h"
#include "dbf.h"
#include "password.h"
#include "table.h"

namespace {

uint32_t RecordOffset(const DbfTable* t, uint32_t n) {
  return t->headerLength + (n - 1) * static_cast<uint32_t>(t->recordLength);
}

constexpr int16_t kDeleted = 1;

// Decodes record n into *out (which advances): 0, kDeleted, or a code.
int16_t ReadOne(uint32_t n, uint8_t** out) {
  int16_t rc = DbfGotoRecord(n, 0, 0);
  if (rc != 0) return rc;
  DbSetValueRecno(*out, n);
  return DbfRecordToValues(out) == DB_END ? kDeleted : 0;
}

// Reads up to *count live records from n on in direction step (+1 or -1). A snapshot
// still being filled takes the records it does not hold yet from its select.
int16_t ReadRun(DbfTable* t, uint32_t n, int step, uint16_t* count, void* values) {
  uint8_t* out = static_cast<uint8_t*>(values);
  const uint16_t want = *count;
  uint16_t got = 0;
  int16_t rc = 0;
  uint32_t total = DbfReadRecCount();
  if (total == kCountUnknown) {
    *count = 0;
    return DB_READ;
  }
  while (got < want && n >= 1) {
    if (n > total && t->sourceSelect) {
      if ((rc = DbfTakeThrough(t, n, want - got)) != 0) break;
      if ((total = DbfReadRecCount()) == kCountUnknown) {
        rc = DB_READ;
        break;
      }
    }
    if (n > total) break;
    rc = ReadOne(n, &out);
    if (rc == 0) {
      ++got;
    } else if (rc == kDeleted) {
      rc = 0;  // a deleted record is passed over
    } else {
      break;
    }
    n = static_cast<uint32_t>(static_cast<int64_t>(n) + step);
  }
  *count = got;
  // Running out of records is success with fewer.
  if (rc == DB_RECNO || rc == DB_END) rc = 0;
  return rc;
}

int16_t Begin(TableHandle* h, uint16_t index, uint16_t* count, DbfTable** t) {
  if (!h || !count) return DB_BAD_ARG;
  *t = AsDbf(h);
  DbfSetCurrent(*t);
  if (*count == 0) return DB_END;
  if (index != 0) {
    *count = 0;
    return DB_NO_TAG;
  }
  return 0;
}

}  // namespace

CacheBlock* DbfCacheBlockOf(DbfTable* t, uint32_t recno) {
  // The slot follows the block's first record, so one block never holds copies of another's.
  return &t->cache[((recno - 1) / t->recordsPerBlock) % t->cacheBlockCount];
}

int16_t DbfLoadCacheBlock(CacheBlock* block, uint32_t n) {
  DbfTable* t = Engine().current;
  if (block->state != CACHE_EMPTY && n >= block->first && n <= block->last) return 0;
  if (block->state == CACHE_CHANGED) {
    int16_t rc = DbfWriteCacheBlock(t, block);
    if (rc != 0) return rc;
  }
  const uint32_t rpb = t->recordsPerBlock;
  block->first = n - ((n - 1) % rpb);
  block->state = CACHE_VALID;
  uint32_t got = rpb * t->recordLength;
  int16_t rc = DbfReadAt(t->file, RecordOffset(t, block->first), block->data, &got);
  if (rc != 0 && rc != DB_END) {
    block->state = CACHE_EMPTY;
    return rc;
  }
  // Only the records actually read are held: stale bytes never count as records.
  const uint32_t records = got / t->recordLength;
  block->last = block->first + records - 1;
  if (records < rpb) {
    uint32_t count = DbfReadRecCount();
    if (count == kCountUnknown || (records > 0 && block->last > count)) {
      block->state = CACHE_EMPTY;
      return DB_READ;
    }
  }
  if (records == 0 || n > block->last) return DB_RECNO;
  return 0;
}

int16_t DbfGotoRecord(uint32_t recno, int16_t lock, int16_t lockHeld) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  uint32_t count = DbfReadRecCount();
  if (count == kCountUnknown || recno == 0 || recno > count) return DB_RECNO;
  if (t->cacheBlockCount != 0) {
    CacheBlock* block = DbfCacheBlockOf(t, recno);
    int16_t rc = DbfLoadCacheBlock(block, recno);
    if (rc != 0) return rc;
    std::memcpy(t->record, block->data + (recno - block->first) * t->recordLength,
                t->recordLength);
    DbfUnscrambleStored(t, t->record, t->recordLength);
    return 0;
  }
  bool locked = false;
  if (t->shared && lock && !lockHeld) {
    int16_t rc = LockRecordRegion(recno);
    if (rc != 0) return rc;
    locked = true;
  }
  uint32_t got = t->recordLength;
  int16_t rc = DbfReadAt(t->file, RecordOffset(t, recno), t->record, &got);
  if (rc != 0) {
    if (locked) UnlockRecordRegion(recno);
    return rc;
  }
  if (t->shared && !lock && t->lockedRecord == recno) UnlockRecordRegion(recno);
  DbfUnscrambleStored(t, t->record, t->recordLength);
  return 0;
}

int16_t DbfUnlockRecord(TableHandle* h) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (t->shared && t->lockedRecord != 0) return UnlockRecordRegion(t->lockedRecord);
  return 0;
}

int16_t DbfReadRecord(TableHandle* h, uint16_t* count, const uint32_t* recnos, void* values,
                      int16_t lock) {
  if (!h || !count) return DB_BAD_ARG;
  if (*count == 0) return 0;
  if (lock) *count = 1;
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  uint8_t* out = static_cast<uint8_t*>(values);
  uint16_t done = 0;
  int16_t rc = 0;
  for (; done < *count; ++done) {
    const uint32_t n = recnos[done];
    rc = DbfGotoRecord(n, lock, 0);
    if (rc == DB_RECNO && t->sourceSelect) {
      // Beyond the rows a snapshot has taken so far: it takes more, then tries again.
      if ((rc = DbfTakeThrough(t, n, static_cast<uint32_t>(*count - done))) == 0)
        rc = DbfGotoRecord(n, lock, 0);
    }
    if (rc != 0) break;
    DbSetValueRecno(out, n);
    rc = DbfRecordToValues(&out);
    if (rc == DB_END) {
      if (lock && t->shared) UnlockRecordRegion(n);
      rc = DB_RECNO;
    }
    if (rc != 0) break;
  }
  *count = done;
  return rc;
}

int16_t DbfReadFirst(TableHandle* h, uint16_t index, uint16_t* count, void* values) {
  if (index != 0) return DbfTagReadFirst(h, index, count, values);
  DbfTable* t = nullptr;
  int16_t rc = Begin(h, index, count, &t);
  if (rc != 0) return rc == DB_END ? 0 : rc;
  return ReadRun(t, 1, +1, count, values);
}

int16_t DbfReadLast(TableHandle* h, uint16_t index, uint16_t* count, void* values) {
  // The last records of a snapshot still being filled are known once it holds them all.
  if (h && AsDbf(h)->sourceSelect && count && *count != 0) {
    const int16_t rc = DbfFillSnapshot(AsDbf(h), kFillAll);
    if (rc != 0) {
      *count = 0;
      return rc;
    }
  }
  if (index != 0) return DbfTagReadLast(h, index, count, values);
  DbfTable* t = nullptr;
  int16_t rc = Begin(h, index, count, &t);
  if (rc != 0) return rc == DB_END ? 0 : rc;
  uint32_t total = DbfReadRecCount();
  if (total == kCountUnknown) {
    *count = 0;
    return DB_READ;
  }
  return ReadRun(t, total, -1, count, values);
}

int16_t DbfReadNext(TableHandle* h, uint16_t index, const void* key, uint32_t recno, uint16_t* count,
                    void* values) {
  if (index != 0) return DbfTagReadNext(h, index, key, recno, count, values);
  DbfTable* t = nullptr;
  int16_t rc = Begin(h, index, count, &t);
  if (rc != 0) return rc == DB_END ? 0 : rc;
  return ReadRun(t, recno + 1, +1, count, values);
}

int16_t DbfReadPrev(TableHandle* h, uint16_t index, const void* key, uint32_t recno, uint16_t* count,
                    void* values) {
  if (index != 0) return DbfTagReadPrev(h, index, key, recno, count, values);
  DbfTable* t = nullptr;
  int16_t rc = Begin(h, index, count, &t);
  if (rc != 0) return rc == DB_END ? 0 : rc;
  if (recno <= 1) {
    *count = 0;
    return 0;
  }
  return ReadRun(t, recno - 1, -1, count, values);
}

int16_t DbfRelativeRead(TableHandle* h, uint16_t index, const void* key, const uint32_t* recno,
                        int32_t* offset, uint16_t* count, void* values) {
  if (index != 0) return DbfTagRelativeRead(h, index, key, recno, offset, count, values);
  DbfTable* t = nullptr;
  int16_t rc = Begin(h, index, count, &t);
  if (rc != 0) return rc == DB_END ? 0 : rc;
  uint32_t total = DbfReadRecCount();
  if (total == kCountUnknown) {
    *count = 0;
    return DB_READ;
  }
  uint32_t n = recno ? *recno : 1;
  if (n == 0) n = 1;
  const int32_t want = offset ? *offset : 0;
  // A snapshot still being filled first takes the rows up to the start and the target.
  auto takeThrough = [&](uint32_t k, uint32_t wanted) -> int16_t {
    if (k <= total || !t->sourceSelect) return 0;
    int16_t taken = DbfTakeThrough(t, k, wanted);
    if (taken == 0 && (total = DbfReadRecCount()) == kCountUnknown) taken = DB_READ;
    return taken;
  };
  const uint32_t ahead = want > 0 ? static_cast<uint32_t>(want) : 0;
  if ((rc = takeThrough(n, ahead + *count)) != 0) {
    *count = 0;
    return rc;
  }
  if (n > total) {
    *count = 0;
    return 0;
  }
  // Move over live records only; running off an end stops at the last live record passed.
  const int step = want < 0 ? -1 : 1;
  int32_t moved = 0;
  uint32_t reached = n;
  for (uint32_t k = n; moved != want;) {
    k = static_cast<uint32_t>(static_cast<int64_t>(k) + step);
    // Deleted records passed over may leave the target beyond the rows taken so far.
    const uint32_t left = step > 0 ? static_cast<uint32_t>(want - moved) : 0;
    if ((rc = takeThrough(k, left + *count)) != 0) {
      *count = 0;
      return rc;
    }
    if (k < 1 || k > total) break;
    rc = DbfGotoRecord(k, 0, 0);
    if (rc != 0) return rc;
    if (t->record[0] == '*') continue;
    moved += step;
    reached = k;
  }
  if (offset) *offset = moved;
  return ReadRun(t, reached, +1, count, values);
}

int16_t DbfReadCache(TableHandle* h, uint16_t size) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  t->sharedSavedCache = t->shared;
  if (t->shared) {
    int16_t rc = AdxSync(t);
    if (rc != 0 && rc != DB_NO_INDEX_FILE) return rc;
    rc = LockHeaderRegion(0);
    if (rc != 0) {
      if (t->tableLockHeld) UnlockTableRegion();
      return rc;
    }
  }
  if (size != 0) DbfHoldInserts(1, size);
  t->shared = 0;
  return 0;
}

int16_t DbfCloseCache(TableHandle* h) {
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (t->cacheBlockCount != 0) DbfFlushInserts(t);
  t->shared = t->sharedSavedCache;
  if (t->shared) {
    UnlockHeaderRegion();
    if (t->tableLockHeld) UnlockTableRegion();
  }
  return 0;
}

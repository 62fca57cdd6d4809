// Reads and searches of a built-in table in the order of one of its index tags, and the
// public entries of the tags: INDEX, DeleteIndex and GetIndexes.
//
// A read through a tag first collects up to 100 record numbers with the cursor, then reads
// the records, so the index and the table file are not read in alternation. A record found
// through the tag that is marked deleted means the tag does not describe the table: it is
// marked stale and the read runs once more after the rebuild; a second time gives DB_NO_TAG.
// After each call the table remembers where the read stopped, so that the next call for the
// same tag, key and record number continues from there without a descent.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "dbf.h"
#include "exprcodec.h"
#include "index/adxfile.h"
#include "index/tags.h"
#include "table.h"

namespace {

constexpr uint16_t kMaxIndexRead = 100;
constexpr int16_t kKindForward = 1, kKindBackward = 6;

using Start = std::function<int16_t(Btree&)>;
using Keep = std::function<bool(const Btree&)>;

// What one run writes: value records (Search, Read*) or (record number, key) pairs.
enum class Output { kRecords, kPairs };

struct Run {
  Start start;                 // positions the cursor on the first candidate (or -1025)
  Keep keep;                   // false ends the collection at the cursor's entry
  bool backward = false;
  int16_t kind = kKindForward; // remembered with the position
  Output output = Output::kRecords;
};

// The tag of public number n, ready for reading: in shared mode with its shared lock held
// (*lock, for IdxUnlockTag), taken after a rebuild and before the directory entry that
// the walk relies on is read again.
int16_t OpenTag(DbfTable* t, uint16_t n, TagEntry** tag, uint32_t* lock) {
  *lock = 0;
  *tag = IdxTagOf(t, n);
  if (!*tag) return DB_NO_TAG;
  int16_t rc = AdxOpen(t);
  if (rc == DB_NO_INDEX_FILE) return DB_NO_TAG;
  // Another program may build the tags anew between the select and the lock (after a
  // reset): the tag is then stale under the lock and is selected again, a few times.
  for (int attempt = 0;; ++attempt) {
    if (rc == 0) rc = IdxSelectTag(t, *tag, true);
    if (rc != 0 || !t->shared) return rc;
    if ((rc = IdxLockTagShared(t, *tag, lock)) != 0) return rc;
    // No writer is at work while the lock byte is held: a tree-change mark now is what a
    // writer killed half-way left. The check under the table lock resets the indexes, and
    // the tag is rebuilt.
    uint8_t mark = 0;
    if (AdxReadAt(t->indexFile, kAdxOffTreeMark, &mark, 1) == 0 && mark != 0) {
      IdxUnlockTag(t, *lock);
      *lock = 0;
      if ((rc = AdxSyncChecked(t, false, false)) != 0) return rc;
      if ((rc = IdxSelectTag(t, *tag, true)) != 0) return rc;
      if ((rc = IdxLockTagShared(t, *tag, lock)) != 0) return rc;
    }
    if ((rc = IdxSelectTag(t, *tag, false)) == 0) return 0;
    IdxUnlockTag(t, *lock);
    *lock = 0;
    if (rc != DB_NO_TAG || attempt == 3) return rc;
    rc = 0;
  }
}

int16_t Collect(DbfTable* t, TagEntry* tag, const Run& run, uint16_t want, std::vector<uint32_t>* recnos,
                std::vector<uint8_t>* keys, bool* atEnd) {
  Btree& tree = tag->tree;
  const uint16_t keyLength = tag->keyLength;
  recnos->clear();
  keys->clear();
  *atEnd = false;
  int16_t rc = run.start(tree);
  while (rc == 0 && recnos->size() < want) {
    if (run.keep && !run.keep(tree)) {
      rc = DB_POSITION_LOST;
      break;
    }
    uint16_t length = 0;
    const uint8_t* key = tree.CurrentKey(&length);
    recnos->push_back(tree.Recno());
    const size_t at = keys->size();
    keys->resize(at + keyLength, 0);
    std::memcpy(keys->data() + at, key, length < keyLength ? length : keyLength);
    if (recnos->size() == want) break;
    rc = run.backward ? tree.Prev() : tree.Next();
  }
  if (rc == DB_POSITION_LOST || rc == DB_RECNO) {
    *atEnd = true;
    rc = 0;
  }
  (void)t;
  return rc;
}

// Collects, reads and remembers. *count in: wanted; out: returned.
int16_t RunTag(TableHandle* h, uint16_t index, const Run& run, uint16_t* count, void* out) {
  if (!h || !count) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  const uint16_t want = run.output == Output::kRecords && *count > kMaxIndexRead ? kMaxIndexRead : *count;
  *count = 0;
  if (want == 0) return 0;
  const bool readLock = t->shared && run.output == Output::kRecords;
  if (readLock) {
    int16_t rc = LockReadRegion(0);
    if (rc != 0) return rc;
  }
  int16_t rc = 0;
  std::vector<uint32_t> recnos;
  std::vector<uint8_t> keys;
  for (int attempt = 0;; ++attempt) {
    TagEntry* tag = nullptr;
    bool atEnd = false;
    uint32_t lock = 0;
    if ((rc = OpenTag(t, index, &tag, &lock)) != 0) break;
    rc = Collect(t, tag, run, want, &recnos, &keys, &atEnd);
    IdxUnlockTag(t, lock);
    if (rc != 0) break;
    uint8_t* o = static_cast<uint8_t*>(out);
    uint16_t got = 0;
    bool stale = false;
    for (size_t i = 0; i < recnos.size(); ++i) {
      if (run.output == Output::kPairs) {
        std::memcpy(o, &recnos[i], 4);
        std::memcpy(o + 4, keys.data() + i * tag->keyLength, tag->keyLength);
        o += 4 + tag->keyLength;
        ++got;
        continue;
      }
      rc = DbfGotoRecord(recnos[i], 0, 0);
      if (rc == 0) {
        DbSetValueRecno(o, recnos[i]);
        rc = DbfRecordToValues(&o);
      }
      if (rc == DB_END || rc == DB_RECNO) {
        stale = true;
        break;
      }
      if (rc != 0) break;
      ++got;
    }
    if (stale) {
      rc = 0;
      IdxMarkTagStale(tag);
      if (attempt == 0) continue;
      rc = DB_NO_TAG;
      break;
    }
    if (rc != 0) break;
    *count = got;
    if (got > 0) {
      const uint8_t* lastKey = keys.data() + (got - 1u) * tag->keyLength;
      IdxSavePosition(t, tag, lastKey, recnos[got - 1u], run.kind, atEnd);
    }
    break;
  }
  if (readLock) UnlockReadRegion();
  return rc;
}

// Positions after (key, recno): on the next pair in key order.
int16_t PositionAfter(Btree& tree, const uint8_t* key, uint32_t recno) {
  int16_t rc = tree.SeekAtRecno(key, recno);
  if (rc < 0) return rc;
  if (rc == 2 || (rc == 0 && tree.Recno() <= recno)) return tree.Next();
  return 0;
}

// Positions before (key, recno): on the pair in front of it.
int16_t PositionBefore(Btree& tree, const uint8_t* key, uint32_t recno) {
  int16_t rc = tree.SeekAtRecno(key, recno);
  if (rc < 0) return rc;
  if (rc == 1 || (rc == 0 && tree.Recno() >= recno)) return tree.Prev();
  return 0;
}

// A start that continues a remembered read, or positions by the key and record number.
Start Continue(DbfTable* t, uint16_t index, const uint8_t* key, uint32_t recno, int16_t kind, bool backward) {
  return [=](Btree& tree) -> int16_t {
    TagEntry* tag = IdxTagOf(t, index);
    if (tag && IdxRestorePosition(t, tag, key, recno, kind)) return backward ? tree.Prev() : tree.Next();
    return backward ? PositionBefore(tree, key, recno) : PositionAfter(tree, key, recno);
  };
}

Start FromSeek(const uint8_t* key, bool pastEqual) {
  return [=](Btree& tree) -> int16_t {
    int16_t rc = tree.Seek(key);
    if (rc == 2) return tree.Next();
    if (rc == 0 && pastEqual) return tree.NextKey();
    return rc < 0 ? rc : 0;
  };
}

// The collection rule of search kinds 0 (equal), 3 (less) and 4 (not greater).
Keep ByKind(int16_t kind, const uint8_t* key) {
  return [=](const Btree& tree) {
    const int16_t c = tree.CompareCurrent(key);  // 0 equal, 1 key below current, 2 above
    if (kind == 0) return c == 0;
    if (kind == 3) return c == 2;
    return c != 1;
  };
}

int16_t NormalKind(int16_t kind) { return kind == 18 || kind == 19 ? 0 : kind; }

// Search kind 7: the text key at the cursor begins with the search text, case-blind; a
// blank search key matches only blank keys, and a blank key only a blank search key.
Keep ByPrefix(const uint8_t* key) {
  return [=](const Btree& tree) {
    const uint8_t* current = tree.CurrentKey();
    return CMPPREFIX(reinterpret_cast<const char*>(key + 1), key[0] & 0x80, reinterpret_cast<const char*>(current + 1),
                     current[0] & 0x80, 0, 0) == 1;
  };
}

// True when tag n of the table is a text tag (search kind 7 needs one).
bool TextTag(TableHandle* h, uint16_t n) {
  const TagEntry* tag = IdxTagOf(AsDbf(h), n);
  return tag && tag->keyType == DB_FT_TEXT;
}

}  // namespace

// ----- reads in tag order (read.cpp routes index != 0 here) -----

int16_t DbfTagReadFirst(TableHandle* h, uint16_t index, uint16_t* count, void* values) {
  if (h) IdxForgetPosition(AsDbf(h));
  Run run{[](Btree& tree) { return tree.First(); }, nullptr, false, kKindForward};
  return RunTag(h, index, run, count, values);
}

int16_t DbfTagReadLast(TableHandle* h, uint16_t index, uint16_t* count, void* values) {
  Run run{[](Btree& tree) { return tree.Last(); }, nullptr, true, kKindBackward};
  return RunTag(h, index, run, count, values);
}

namespace {
// The records after (or before) the one given by its key and record number.
int16_t ReadOn(TableHandle* h, uint16_t index, const void* key, uint32_t recno, bool backward, uint16_t* count,
               void* values) {
  if (!key || !h) return DB_BAD_ARG;
  const int16_t kind = backward ? kKindBackward : kKindForward;
  Run run{Continue(AsDbf(h), index, static_cast<const uint8_t*>(key), recno, kind, backward), nullptr, backward, kind};
  return RunTag(h, index, run, count, values);
}
}  // namespace

int16_t DbfTagReadNext(TableHandle* h, uint16_t index, const void* key, uint32_t recno, uint16_t* count,
                       void* values) {
  return ReadOn(h, index, key, recno, false, count, values);
}

int16_t DbfTagReadPrev(TableHandle* h, uint16_t index, const void* key, uint32_t recno, uint16_t* count,
                       void* values) {
  return ReadOn(h, index, key, recno, true, count, values);
}

// Moves by *offset entries from the given (key, record) (or from the first entry without
// them), then reads forwards. A move that runs off an end stops at the last entry it
// reached, and *offset becomes the distance moved.
int16_t DbfTagRelativeRead(TableHandle* h, uint16_t index, const void* key, const uint32_t* recno, int32_t* offset,
                           uint16_t* count, void* values) {
  if (!h) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  const auto* k = static_cast<const uint8_t*>(key);
  const int32_t want = offset ? *offset : 0;
  auto start = [=](Btree& tree) -> int16_t {
    // The distance from the given entry to the start position, and the move from there.
    auto place = [&](int32_t* distance) -> int16_t {
      *distance = 0;
      if (!k || !recno) return tree.First();
      TagEntry* tag = IdxTagOf(t, index);
      if (tag && IdxRestorePosition(t, tag, k, *recno, kKindForward) && tree.slot >= 0) return 0;
      int16_t rc = tree.SeekAtRecno(k, *recno);
      if (rc < 0) return rc;
      if (rc == 0 && tree.Recno() == *recno) return 0;
      *distance = 1;
      return rc == 2 || (rc == 0 && tree.Recno() < *recno) ? tree.Next() : 0;
    };
    int32_t distance = 0;
    int16_t rc = place(&distance);
    int32_t reached = distance;
    while (rc == 0 && reached != want) {
      rc = reached < want ? tree.Next() : tree.Prev();
      if (rc == 0) reached += reached < want ? 1 : -1;
    }
    if (rc == DB_POSITION_LOST && reached != want) {
      // Off an end: the move again, to the last entry it reached.
      const int32_t stop = reached;
      rc = place(&distance);
      for (reached = distance; rc == 0 && reached != stop; reached += reached < stop ? 1 : -1)
        rc = reached < stop ? tree.Next() : tree.Prev();
    }
    if (offset) *offset = reached;
    return rc;
  };
  Run run{start, nullptr, false, kKindForward};
  return RunTag(h, index, run, count, values);
}

// ----- searches -----

namespace {

// The run of a search of kinds 0 to 4 from the start.
bool SearchRun(int16_t kind, const uint8_t* key, Run* run) {
  run->kind = kind;
  switch (kind) {
    case 0:
      run->start = FromSeek(key, false);
      run->keep = ByKind(0, key);
      return true;
    case 1:
    case 2:
      run->start = FromSeek(key, kind == 1);
      return true;
    case 3:
    case 4:
      run->start = [](Btree& tree) { return tree.First(); };
      run->keep = ByKind(kind, key);
      return true;
    default:
      return false;
  }
}

}  // namespace

int16_t DbfSearch(TableHandle* h, uint16_t index, const void* key, int16_t kind, uint16_t* count,
                  void* values) {
  kind = NormalKind(kind);
  if (kind == 5) return DbfReadFirst(h, index, count, values);
  if (kind == 6) return DbfReadLast(h, index, count, values);
  if (!h || !count) return DB_BAD_ARG;
  DbfSetCurrent(AsDbf(h));
  IdxForgetPosition(AsDbf(h));
  if (*count == 0) return 0;
  if (!IdxTagOf(AsDbf(h), index)) {
    *count = 0;
    return DB_NO_TAG;
  }
  Run run;
  if (!key || !SearchRun(kind, static_cast<const uint8_t*>(key), &run)) {
    *count = 0;
    return DB_BAD_ARG;
  }
  return RunTag(h, index, run, count, values);
}

int16_t DbfSearchNext(TableHandle* h, uint16_t index, const void* key, const void* lastKey,
                      uint32_t recno, int16_t kind, uint16_t* count, void* values) {
  kind = NormalKind(kind);
  if (kind == 1 || kind == 2 || kind == 5) return DbfReadNext(h, index, lastKey, recno, count, values);
  if (kind == 6) return DbfReadPrev(h, index, lastKey, recno, count, values);
  if (!h || !count) return DB_BAD_ARG;
  DbfSetCurrent(AsDbf(h));
  if (kind != 0 && kind != 3 && kind != 4) {
    *count = 0;
    return 0;
  }
  if (!key || !lastKey) return DB_BAD_ARG;
  const auto* k = static_cast<const uint8_t*>(key);
  Run run{Continue(AsDbf(h), index, static_cast<const uint8_t*>(lastKey), recno, kind, false), ByKind(kind, k), false,
          kind};
  return RunTag(h, index, run, count, values);
}

int16_t DbfSearchIdx(TableHandle* h, uint16_t index, const void* key, int16_t kind, uint16_t* count,
                     void* pairs) {
  kind = NormalKind(kind);
  if (!h || !count) return DB_BAD_ARG;
  DbfSetCurrent(AsDbf(h));
  IdxForgetPosition(AsDbf(h));
  if (*count == 0) return 0;
  Run run;
  run.output = Output::kPairs;
  if (kind == 5) {
    run.start = [](Btree& tree) { return tree.First(); };
  } else if (kind == 6) {
    run.start = [](Btree& tree) { return tree.Last(); };
    run.backward = true;
  } else if (kind == 7 && key && TextTag(h, index)) {
    run.start = FromSeek(static_cast<const uint8_t*>(key), false);
    run.keep = ByPrefix(static_cast<const uint8_t*>(key));
  } else if (!key || !SearchRun(kind, static_cast<const uint8_t*>(key), &run)) {
    *count = 0;
    return DB_BAD_ARG;
  }
  run.kind = kind;
  return RunTag(h, index, run, count, pairs);
}

int16_t DbfSearchNextIdx(TableHandle* h, uint16_t index, const void* key, const void* lastKey, uint32_t* recno,
                         int16_t kind, uint16_t* count, void* pairs) {
  kind = NormalKind(kind);
  if (!h || !count || !recno || !lastKey) return DB_BAD_ARG;
  DbfSetCurrent(AsDbf(h));
  if (kind < 0 || kind > 7 || (kind == 7 && (!key || !TextTag(h, index)))) {
    *count = 0;
    return DB_BAD_ARG;
  }
  const bool backward = kind == 6;
  Run run;
  run.output = Output::kPairs;
  run.kind = kind;
  run.backward = backward;
  run.start = Continue(AsDbf(h), index, static_cast<const uint8_t*>(lastKey), *recno, kind, backward);
  if (kind == 0 || kind == 3 || kind == 4) {
    if (!key) return DB_BAD_ARG;
    run.keep = ByKind(kind, static_cast<const uint8_t*>(key));
  }
  if (kind == 7) run.keep = ByPrefix(static_cast<const uint8_t*>(key));
  int16_t rc = RunTag(h, index, run, count, pairs);
  if (rc == 0 && *count > 0) {
    TagEntry* tag = IdxTagOf(AsDbf(h), index);
    std::memcpy(recno, static_cast<uint8_t*>(pairs) + (*count - 1u) * (4u + tag->keyLength), 4);
  }
  return rc;
}

// ----- key lists -----

namespace {

// The distinct keys of a tag (DbfList; with last, DbfListNext).
int16_t ListKeys(TableHandle* h, uint16_t index, const uint8_t* key, const uint8_t* last, uint16_t* count,
                 uint8_t* out) {
  if (!h || !count) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  const uint16_t want = *count;
  *count = 0;
  TagEntry* tag = nullptr;
  uint32_t lock = 0;
  int16_t rc = OpenTag(t, index, &tag, &lock);
  if (rc != 0) return rc;
  Btree& tree = tag->tree;
  // A key of several parts given: its leading parts are a prefix, and the last parts of
  // the keys that have it are listed.
  const uint8_t* block = reinterpret_cast<const uint8_t*>(tag->expr);
  const size_t parts = block ? exprcodec::SetCount(block) : 0;
  const bool prefix = key && tag->field < 0 && parts > 1;
  std::vector<uint16_t> at(parts + 1, 0);
  for (size_t i = 0; i < parts; ++i) at[i + 1] = static_cast<uint16_t>(at[i] + 1 + exprcodec::GetEntry(block, i).size);
  const uint16_t lastAt = prefix ? at[parts - 1] : 0;
  const uint16_t itemLength = prefix ? static_cast<uint16_t>(tag->keyLength - lastAt) : tag->keyLength;
  std::vector<uint8_t> seek(tag->keyLength, 0);
  if (prefix) {
    std::memcpy(seek.data(), key, lastAt);
    if (last)
      std::memcpy(seek.data() + lastAt, last, itemLength);
    else
      seek[lastAt] = 0x80;  // a blank last part sorts before every other
  } else if (last) {
    std::memcpy(seek.data(), last, tree.keyDef.Stored(last));
  }
  if (prefix || last) {
    rc = tree.Seek(seek.data());
    if (rc == 0 && last) rc = tree.NextKey();
    if (rc == 2) rc = DB_POSITION_LOST;
  } else {
    rc = tree.First();
  }
  uint16_t got = 0;
  while (rc >= 0 && got < want) {
    uint16_t length = 0;
    const uint8_t* current = tree.CurrentKey(&length);
    bool same = true;
    for (size_t i = 0; prefix && same && i + 1 < parts; ++i) {
      const exprcodec::SetEntry e = exprcodec::GetEntry(block, i);
      same = CMPVALUES(current + at[i], key + at[i], static_cast<int16_t>(e.type),
                       block[e.offset] == exprcodec::kExactCase) == 0;
    }
    if (!same) break;
    uint8_t* item = out + static_cast<size_t>(got) * itemLength;
    std::memset(item, 0, itemLength);
    std::memcpy(item, current + lastAt, std::min<uint16_t>(static_cast<uint16_t>(length - lastAt), itemLength));
    ++got;
    rc = tree.NextKey();
  }
  IdxUnlockTag(t, lock);
  *count = got;
  return rc < 0 && rc != DB_POSITION_LOST ? rc : 0;
}

}  // namespace

int16_t DbfList(TableHandle* h, uint16_t tagNo, const void* key, uint16_t* count, void* out) {
  return ListKeys(h, tagNo, static_cast<const uint8_t*>(key), nullptr, count, static_cast<uint8_t*>(out));
}

int16_t DbfListNext(TableHandle* h, uint16_t tagNo, const void* key, const void* last, uint16_t* count, void* out) {
  if (!last) return DB_BAD_ARG;
  return ListKeys(h, tagNo, static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(last), count,
                  static_cast<uint8_t*>(out));
}

// ----- tags -----

int16_t DbfIndex(TableHandle* h, uint32_t, const void* key, uint16_t kind, uint16_t, uint16_t* tagNo) {
  if (!h || !key) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  // A tag over a snapshot still being filled covers all of its rows.
  int16_t rc = DbfFillSnapshot(t, kFillAll);
  if (rc != 0) return rc;
  DbfSetCurrent(t);
  rc = AdxOpen(t);
  if (rc != 0) return rc;
  uint16_t number = 0;
  rc = IdxCreateTag(t, static_cast<const ExprSet*>(key), kind == TAG_TEMPORARY ? TAG_TEMPORARY : TAG_PERMANENT,
                    &number, nullptr);
  if (rc == 0 && tagNo) *tagNo = static_cast<uint16_t>(number + 1);
  return rc;
}

int16_t DbfDeleteIndex(TableHandle* h, uint16_t tagNo) {
  if (!h) return DB_NO_CURRENT;
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  if (t->indexReadOnly) return DB_READONLY;
  if (tagNo >= 1) {
    TagEntry* tag = IdxTagOf(t, tagNo);
    if (!tag) return DB_NO_TAG;
    if (tag->state != TAG_VALID) return 0;
    int16_t rc = AdxOpen(t);
    return rc != 0 ? rc : IdxDeleteTag(t, tag);
  }
  int16_t rc = AdxOpen(t);
  if (rc == DB_NO_INDEX_FILE) return 0;
  if (rc != 0) return rc;
  const bool lock = t->shared && !t->tableLockHeld;
  if (lock && (rc = LockTableRegion()) != 0) return rc;
  rc = AdxResetIndexes(t, nullptr);
  if (lock) UnlockTableRegion();
  return rc;
}

int16_t DbfGetIndexes(TableHandle* h, uint8_t* kinds) {
  if (!h || !kinds) return DB_BAD_ARG;
  DbfTable* t = AsDbf(h);
  DbfSetCurrent(t);
  int16_t rc = AdxSyncChecked(t, false, false);
  if (rc != 0 && rc != DB_NO_INDEX_FILE) return rc;
  uint16_t n = t->fieldCount;
  if (t->source && n > 0) --n;
  std::memset(kinds, 0, n);
  if (t->tags)
    for (auto& tag : IdxTags(t).tags)
      if (tag->state == TAG_VALID && tag->field >= 0 && tag->field < n) kinds[tag->field] = static_cast<uint8_t>(tag->kind);
  return 0;
}

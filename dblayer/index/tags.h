// Index tags of a built-in table: the tag array of the table block, the tag directory of the
// companion index file, building and rebuilding tags, and the key maintenance that keeps
// every tag in step with appends, rewrites and deletions.
//
// A tag is numbered by its place in the array (the public tag number is that place + 1).
// Its directory entry (slot) in the companion file carries a serial number; a tag whose
// entry no longer carries its serial has been dropped or replaced by another process and
// is stale: a permanent tag is rebuilt at its next use by a read or search, a temporary one
// answers DB_NO_TAG.
//
// Crash safety of the trees: before the first page of any tree changes, the companion's
// first reserved byte (offset 131) is set, and it is cleared when the change is complete.
// A companion opened with the byte set had a change cut off half-way: its indexes are reset
// and the tags rebuilt on their next use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/table.h"
#include "index/btree.h"

enum : uint16_t { TAG_VALID = 0, TAG_STALE = 1, TAG_FREE = 2, TAG_BUILDING = 3 };
enum : uint16_t { TAG_PERMANENT = 1, TAG_TEMPORARY = 3 };
constexpr int16_t TAG_DIRECTORY_FULL = -1040;
constexpr int16_t TAG_EXPR_AREA_FULL = -36;
constexpr uint32_t kAdxOffTreeMark = 131;  // first reserved byte: a tree change is under way

struct TagEntry {
  int16_t slot = -1;           // directory entry, -1 = not in the file
  uint32_t serial = 0;         // serial written in that entry
  int16_t field = -1;          // one-field key: the field; -1 for an expression key
  int16_t keyType = 0;         // field type, 8 expression, above 8 raw bytes (type - 9)
  uint16_t keyLength = 0;      // bytes of a key (status byte included)
  uint16_t state = TAG_FREE;   // TAG_*
  uint16_t kind = TAG_PERMANENT;
  ExprSet* expr = nullptr;     // the tag's own key expression (expression keys)
  uint32_t verified = 0;       // companion open (TagArray::generation) its entry was read in
  Btree tree;                  // root and cursor
};

// A remembered read position of a table (IdxSavePosition / IdxRestorePosition).
struct TagPosition {
  const TagEntry* tag = nullptr;
  uint32_t page = pages::kNoPage;
  int16_t slot = -1;           // -1: the remembered read reached the end of the tag
  uint16_t pos = 0;
  uint32_t recno = 0;          // 0: nothing remembered
  int16_t kind = 0;
  std::vector<uint8_t> key;
};

struct TagArray {
  std::vector<std::unique_ptr<TagEntry>> tags;
  BtreeStore store;
  TagPosition saved;
  uint16_t changeDepth = 0;  // nested IdxBeginChange calls
  uint32_t generation = 1;   // counts the opens of the companion
};

// The table's tag array, made on first use (t->tags), and its release at the table's end.
TagArray& IdxTags(DbfTable* t);
void IdxFreeTags(DbfTable* t);
// The tag of public number n (from 1), or null.
TagEntry* IdxTagOf(DbfTable* t, uint16_t n);

// Finds the tag of key expression E (or builds it); *number gets its array place. With
// existing, rebuilds that tag from the records. 0, DB_BAD_TYPE for a memo or picture field
// in the key, DB_KEY_TOO_LONG, TAG_DIRECTORY_FULL, TAG_EXPR_AREA_FULL, DB_READONLY, or a
// file or memory failure; a failed build leaves no directory entry and no new array slot.
int16_t IdxCreateTag(DbfTable* t, const ExprSet* E, uint16_t kind, uint16_t* number, TagEntry* existing);
// Makes the tag ready for use: its directory entry is read and its tree set up. A stale
// permanent tag is rebuilt when mayRebuild; else DB_NO_TAG.
int16_t IdxSelectTag(DbfTable* t, TagEntry* tag, bool mayRebuild);
// Frees the tag's pages and directory entry, then marks it stale.
int16_t IdxDeleteTag(DbfTable* t, TagEntry* tag);
void IdxMarkTagStale(TagEntry* tag);
// Every tag of the table becomes stale (the indexes were reset).
void IdxMarkAllStale(DbfTable* t);
// The companion is opened anew (it may be another file now): every tag's directory entry
// is read again at its next use.
void IdxCompanionReopened(DbfTable* t);
// Builds or updates the tag array from the directory.
int16_t AdxLoadTags(DbfTable* t);
// Builds again, at once, every permanent tag that a reset of the indexes left stale: a tag
// left for its next use would be lost to every other program, and to the next open, when
// this one ends without using it. Call after AdxLoadTags and the reset; failures leave
// the tag for its next use.
void IdxRebuildPermanentTags(DbfTable* t);
// Reloads the tag array when another process changed the directory, and resets the indexes
// when another program wrote the .DBF after our last stamp (with the stamp check).
int16_t AdxRefresh(DbfTable* t);

// The key of a tag for a record buffer (stored form) into buffer (kMaxKeyBuffer bytes).
constexpr uint16_t kMaxKeyBuffer = 512;
int16_t IdxRecordKey(DbfTable* t, const TagEntry* tag, const uint8_t* record, uint8_t* buffer);

// Key maintenance after the record is in the file. They never fail the record write: a
// tag whose maintenance fails is dropped from the file (and rebuilt at its next use); a
// pair that should be there and is not resets all indexes. Both answer 0.
int16_t IdxAddKeys(DbfTable* t, const uint8_t* record, uint32_t recno);
int16_t IdxUpdateKeys(DbfTable* t, const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recno);

// Sets or clears the tree-change mark. Check: resets the indexes (and clears the mark)
// when the mark was left set by a change that did not finish.
int16_t AdxMarkTreeChange(DbfTable* t, bool on);
// The mark around a change of records and trees (calls nest; the outermost writes it).
// A change whose end is never reached leaves the mark for the next open.
int16_t IdxBeginChange(DbfTable* t);
void IdxEndChange(DbfTable* t);
int16_t AdxCheckTreeMark(DbfTable* t);

// The shared lock of a reader on its tag in shared mode (nothing outside it): one byte of
// the tag's 32 lock bytes from kTagLockBase, which the table region of a writer covers.
// *offset gets the byte held (0 none) for IdxUnlockTag. 0 or DB_SHARING.
constexpr uint32_t kTagLockBase = 0xF1000000u;
int16_t IdxLockTagShared(DbfTable* t, const TagEntry* tag, uint32_t* offset);
void IdxUnlockTag(DbfTable* t, uint32_t offset);

// Remembers the cursor of tag (or, with atEnd, that the read ran out after recno).
void IdxSavePosition(DbfTable* t, TagEntry* tag, const uint8_t* key, uint32_t recno, int16_t kind, bool atEnd);
// 1 when the remembered position continues a read of tag after (key, recno) of that kind:
// the cursor stands on it again (or has slot -1 when the end was remembered); else 0.
int16_t IdxRestorePosition(DbfTable* t, TagEntry* tag, const uint8_t* key, uint32_t recno, int16_t kind);
// Forgets the remembered position (the table's keys changed).
void IdxForgetPosition(DbfTable* t);

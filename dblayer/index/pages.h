// The B-tree pages of the companion index file: leaf pages, branch pages and free runs.
// This header owns their layout; the key maintenance (btree.cpp), the cursor and the bulk
// builder read and write pages only through it.
//
// Page numbers count page units of 1024 bytes (header offset 119); page p starts at file
// offset p x 1024. A branch page is one unit, a leaf page four (header offset 121). Page
// number 0xFFFFFFFF means "no page". All numbers are little-endian.
//
// Leaf page (4096 bytes):
//
//   offset  width   field
//   0       u16     n: key entries
//   2       u16     flags: bit 0 (kLeafContinues) the record list of the last entry goes on
//                   in the next page; bit 1 (kLeafContinued) the first entry is the rest of
//                   the previous page's last list
//   4       u32     previous leaf, -1 none
//   8       u32     next leaf, -1 none
//   12      4 n     entry directory: entry i = u16 count of record numbers, u16 offset of
//                   the entry's data in the page
//   ...             free space
//   data    ...     entry data packed from the page end down: entry 0's data ends at the
//                   page end, entry i's ends where entry i-1's begins
//
//   Entry data = key, then count x u32 record numbers, ascending.
//   +---------+-----+-----+-----+----------- free -----------+--------+---------+
//   | n flags | prv | nxt | dir |                            | data 1 | data 0  |
//   +---------+-----+-----+-----+----------------------------+--------+---------+
//   0         4     8     12    12+4n               offset(1)  offset(0)     4096
//
//   A key has the tag's key length, except a text key (key type 1): its status byte alone
//   when bit 7 is set (blank), else status byte, text and NUL. The key length of entry i
//   is end(i) - offset(i) - 4 x count(i), end(0) = page size, end(i) = offset(i-1).
//   Keys ascend strictly inside a page; a key repeats only across a page boundary, where
//   its record list goes on (flags), and its numbers keep ascending across the pages.
//
// Branch page (1024 bytes):
//
//   0       u16     n: entries
//   2       u16     1 when the children are leaves (bottom level), else 0
//   4       ...     entries, ascending:
//                   text keys: 6 bytes each {u16 offset of the key in the page, u32 child},
//                     the keys packed from the page end down in entry order (entry 0's key
//                     ends at 1024; a key's length is the difference of neighbouring offsets)
//                   other keys: key length + 4 bytes each {key, u32 child}
//
//   Entry i's key is the highest key of child i. A branch takes an entry only while at
//   least 6 bytes stay free after it (BranchRoom). The root of a tree is always a branch,
//   also over a single leaf; an empty tree has root -1.
//   A leaf whose only entry is the continuation of the previous leaf's last list has no
//   entry of its own in the bottom branch: the previous leaf's entry (same key) stands for
//   both. So the separators of one level ascend strictly.
//
// Free run (the first 12 bytes of a released run of pages):
//   0 u32 0xFFFFFFFF (marks a free run), 4 u32 next run of the same list (-1 end),
//   8 u32 pages in the run, counted in the list's page size.
//   Two lists: branch-size pages (header offset 14) and leaf-size pages (header offset 18).
//   The next-page counter (header offset 10) ends the used page area.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/le.h"

namespace pages {

constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint16_t kUnit = 1024;          // page unit and branch page size
constexpr uint16_t kLeafSize = 4096;
constexpr uint16_t kLeafHead = 12;
constexpr uint16_t kLeafDirEntry = 4;
constexpr uint16_t kBranchHead = 4;
constexpr uint16_t kTextBranchEntry = 6;
constexpr uint16_t kBranchSpare = 6;      // bytes a branch keeps free
constexpr uint16_t kLeafContinues = 1;
constexpr uint16_t kLeafContinued = 2;
constexpr uint32_t kFreeRunHead = 12;
constexpr int16_t kTextKeyType = 1;
// Largest key a tag may have: a branch page must hold at least three entries.
constexpr uint16_t kMaxKeyLength = (kUnit - kBranchHead - kBranchSpare) / 3 - kTextBranchEntry;

// Bytes a text key takes in a page: the status byte, and the text with its NUL unless blank.
inline uint16_t TextKeyLength(const uint8_t* key) {
  if (key[0] & 0x80) return 1;
  // The text is looked at no further than the longest key a tag may have.
  return static_cast<uint16_t>(2 + strnlen(reinterpret_cast<const char*>(key + 1), kMaxKeyLength));
}
// Bytes of a key of the given key type and length as a page stores it.
inline uint16_t StoredKeyLength(int16_t keyType, uint16_t keyLength, const uint8_t* key) {
  return keyType == kTextKeyType ? TextKeyLength(key) : keyLength;
}

// ----- leaf pages -----
inline uint16_t LeafCount(const uint8_t* p) { return LeGet16(p); }
inline uint16_t LeafFlags(const uint8_t* p) { return LeGet16(p + 2); }
inline uint32_t LeafPrev(const uint8_t* p) { return LeGet32(p + 4); }
inline uint32_t LeafNext(const uint8_t* p) { return LeGet32(p + 8); }
inline void LeafSetCount(uint8_t* p, uint16_t n) { LePut16(p, n); }
inline void LeafSetFlags(uint8_t* p, uint16_t f) { LePut16(p + 2, f); }
inline void LeafSetPrev(uint8_t* p, uint32_t v) { LePut32(p + 4, v); }
inline void LeafSetNext(uint8_t* p, uint32_t v) { LePut32(p + 8, v); }
inline uint16_t LeafEntryRecnos(const uint8_t* p, uint16_t i) { return LeGet16(p + kLeafHead + 4 * i); }
inline uint16_t LeafEntryOffset(const uint8_t* p, uint16_t i) { return LeGet16(p + kLeafHead + 4 * i + 2); }
inline void LeafSetEntry(uint8_t* p, uint16_t i, uint16_t recnos, uint16_t offset) {
  LePut16(p + kLeafHead + 4 * i, recnos);
  LePut16(p + kLeafHead + 4 * i + 2, offset);
}
// Where entry i's data ends.
inline uint16_t LeafEntryEnd(const uint8_t* p, uint16_t i, uint16_t pageSize) {
  return i == 0 ? pageSize : LeafEntryOffset(p, static_cast<uint16_t>(i - 1));
}
inline uint16_t LeafKeyLength(const uint8_t* p, uint16_t i, uint16_t pageSize) {
  return static_cast<uint16_t>(LeafEntryEnd(p, i, pageSize) - LeafEntryOffset(p, i) -
                               4u * LeafEntryRecnos(p, i));
}
inline const uint8_t* LeafKey(const uint8_t* p, uint16_t i) { return p + LeafEntryOffset(p, i); }
inline uint32_t LeafRecno(const uint8_t* p, uint16_t i, uint16_t j, uint16_t pageSize) {
  return LeGet32(p + LeafEntryOffset(p, i) + LeafKeyLength(p, i, pageSize) + 4u * j);
}
// Start of the entry data (the page size when the page is empty).
inline uint16_t LeafDataStart(const uint8_t* p, uint16_t pageSize) {
  const uint16_t n = LeafCount(p);
  return n == 0 ? pageSize : LeafEntryOffset(p, static_cast<uint16_t>(n - 1));
}
// Bytes still free between the directory and the data.
inline int32_t LeafFreeSpace(const uint8_t* p, uint16_t pageSize) {
  return static_cast<int32_t>(LeafDataStart(p, pageSize)) - kLeafHead - kLeafDirEntry * LeafCount(p);
}
// An empty leaf with its neighbours.
inline void LeafInit(uint8_t* p, uint16_t pageSize, uint32_t prev, uint32_t next) {
  std::memset(p, 0, pageSize);
  LeafSetPrev(p, prev);
  LeafSetNext(p, next);
}
// Appends an entry behind the last one (keys must keep ascending): the key of keyLength
// bytes and count record numbers. False, and nothing changed, when it does not fit.
inline bool LeafAppend(uint8_t* p, uint16_t pageSize, const uint8_t* key, uint16_t keyLength,
                       const uint32_t* recnos, uint16_t count) {
  const uint32_t need = kLeafDirEntry + keyLength + 4u * count;
  if (LeafFreeSpace(p, pageSize) < static_cast<int32_t>(need)) return false;
  const uint16_t n = LeafCount(p);
  const uint16_t offset = static_cast<uint16_t>(LeafDataStart(p, pageSize) - keyLength - 4u * count);
  std::memcpy(p + offset, key, keyLength);
  for (uint16_t j = 0; j < count; ++j) LePut32(p + offset + keyLength + 4u * j, recnos[j]);
  LeafSetEntry(p, n, count, offset);
  LeafSetCount(p, static_cast<uint16_t>(n + 1));
  return true;
}
// True when the leaf holds nothing but the rest of the previous leaf's last list: such a
// leaf has no entry in the bottom branch.
inline bool LeafOnlyContinuation(const uint8_t* p) {
  return LeafCount(p) == 1 && (LeafFlags(p) & kLeafContinued) != 0;
}

// ----- branch pages -----
inline uint16_t BranchCount(const uint8_t* p) { return LeGet16(p); }
inline bool BranchBottom(const uint8_t* p) { return LeGet16(p + 2) != 0; }
inline void BranchInit(uint8_t* p, bool bottom) {
  std::memset(p, 0, kUnit);
  LePut16(p + 2, bottom ? 1 : 0);
}
// Entry i of a branch: its key (and the key's bytes) and child. text: the tag's keys are
// text keys; keyLength: the tag's key length otherwise.
inline const uint8_t* BranchKey(const uint8_t* p, uint16_t i, bool text, uint16_t keyLength) {
  if (text) return p + LeGet16(p + kBranchHead + kTextBranchEntry * i);
  return p + kBranchHead + (keyLength + 4u) * i;
}
inline uint16_t BranchKeyLength(const uint8_t* p, uint16_t i, bool text, uint16_t keyLength) {
  if (!text) return keyLength;
  const uint16_t end = i == 0 ? kUnit : LeGet16(p + kBranchHead + kTextBranchEntry * (i - 1));
  return static_cast<uint16_t>(end - LeGet16(p + kBranchHead + kTextBranchEntry * i));
}
inline uint32_t BranchChild(const uint8_t* p, uint16_t i, bool text, uint16_t keyLength) {
  if (text) return LeGet32(p + kBranchHead + kTextBranchEntry * i + 2);
  return LeGet32(p + kBranchHead + (keyLength + 4u) * i + keyLength);
}
// Bytes a branch with these entries uses (head, entries and text keys).
inline uint32_t BranchBytes(uint16_t n, uint32_t textKeyBytes, bool text, uint16_t keyLength) {
  return text ? kBranchHead + kTextBranchEntry * n + textKeyBytes
              : kBranchHead + (keyLength + 4u) * n;
}
// True when a branch of that many bytes keeps the spare bytes free.
inline bool BranchRoom(uint32_t bytes) { return bytes + kBranchSpare <= kUnit; }
// Appends an entry (keys must keep ascending). False, and nothing changed, when the page
// would keep less than the spare bytes free.
inline bool BranchAppend(uint8_t* p, bool text, uint16_t keyLength, const uint8_t* key,
                         uint16_t storedLength, uint32_t child) {
  const uint16_t n = BranchCount(p);
  if (text) {
    const uint16_t end = n == 0 ? kUnit : LeGet16(p + kBranchHead + kTextBranchEntry * (n - 1));
    const uint32_t used = kBranchHead + kTextBranchEntry * (n + 1u) + (kUnit - end) + storedLength;
    if (!BranchRoom(used)) return false;
    const uint16_t offset = static_cast<uint16_t>(end - storedLength);
    std::memcpy(p + offset, key, storedLength);
    LePut16(p + kBranchHead + kTextBranchEntry * n, offset);
    LePut32(p + kBranchHead + kTextBranchEntry * n + 2, child);
  } else {
    if (!BranchRoom(BranchBytes(static_cast<uint16_t>(n + 1), 0, false, keyLength))) return false;
    uint8_t* e = p + kBranchHead + (keyLength + 4u) * n;
    std::memcpy(e, key, keyLength);
    LePut32(e + keyLength, child);
  }
  LePut16(p, static_cast<uint16_t>(n + 1));
  return true;
}

// ----- free runs -----
inline bool FreeRunIs(const uint8_t* head) { return LeGet32(head) == kNoPage; }
inline uint32_t FreeRunNext(const uint8_t* head) { return LeGet32(head + 4); }
inline uint32_t FreeRunPages(const uint8_t* head) { return LeGet32(head + 8); }
inline void FreeRunPut(uint8_t* head, uint32_t next, uint32_t pagesInRun) {
  LePut32(head, kNoPage);
  LePut32(head + 4, next);
  LePut32(head + 8, pagesInRun);
}

}  // namespace pages

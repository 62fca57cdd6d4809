// The index bulk builder: sorts (key, data) pairs given in any order and writes them as a
// complete tree of leaf and branch pages into the companion index file, or as a sorted
// work file. Calling order: IdxBuildBegin, IdxBuildAddKey for each pair,
// IdxBuildWriteTree, then IdxBuildFinish (index) or IdxBuildDetach (work file);
// IdxBuildFree after any failure. The sort-page layout and the phases are explained at
// the top of bulkbuild.cpp.
#pragma once

#include <cstdint>

#include "index/btree.h"

struct IdxBuildState;

// Starts a build. workFile: the reserved target work file, or 0 for an index target whose
// pages go into store (its allocation numbers are taken over and handed back by
// IdxBuildFinish; the header is not written). key: how keys are stored and ordered (a
// work-file sort gives a raw key, type 9 + key length); field: the key field of an index,
// -1 for an expression. entryLength = key length + data length (4, the record number in
// little-endian order, for an index); estimate: the expected number of pairs. 0 with
// *out; DB_KEY_TOO_LONG when a key does not fit the pages; DB_BAD_ARG for an index key with
// neither field nor expression; DB_NO_MEMORY when not even the smallest memory plan can be
// had.
int16_t IdxBuildBegin(int16_t workFile, const BtreeStore* store, const BtreeKey& key, int16_t field,
                      uint16_t entryLength, uint32_t estimate, IdxBuildState** out);
// Adds one pair; keys in any order, equal keys keep the order of their adding.
int16_t IdxBuildAddKey(IdxBuildState* s, const uint8_t* key, const uint8_t* data);
// Sorts and writes the result. 0, DB_CANCELLED, DB_NO_MEMORY or an I/O code (DB_INDEX_PAGE
// for companion and spill reads and page writes, WORK_WRITE for spill writes).
int16_t IdxBuildWriteTree(IdxBuildState* s);
// Index target: *root (0xFFFFFFFF for an empty tree); store gets the page allocation as
// the build left it, for the caller to write with the tag. Frees the build.
void IdxBuildFinish(IdxBuildState* s, uint32_t* root, BtreeStore* store);
// Work-file target: hands the sorted data items to the reserved work file and frees the
// build. 0 or the code of the hand-over.
int16_t IdxBuildDetach(IdxBuildState* s, int16_t workFile);
// Frees every buffer, deletes the spill files, frees the state (null is allowed).
void IdxBuildFree(IdxBuildState* s);
// Branch levels expected for the estimate (at least 1). More are added when the tree
// needs them.
uint16_t IdxBuildDepth(const IdxBuildState* s);

// What a finished build did (tests and the benchmark).
struct IdxBuildStats {
  uint32_t pairs = 0;
  uint32_t sortPageSize = 0;  // P
  uint32_t sortPages = 0;     // pages in use at the end of gathering
  uint32_t spilledBlocks = 0;
  uint32_t mergePasses = 0;
  uint16_t branchLevels = 0;
};
IdxBuildStats IdxBuildStatsOf(const IdxBuildState* s);

// The cancel question asked during long builds: non-zero stops the build with
// DB_CANCELLED. The layer asks nothing (0); a host may install its own (null: none).
int16_t DbPollCancel();
void DbSetPollCancel(int16_t (*poll)());

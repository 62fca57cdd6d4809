// The index bulk builder: sorts (key, data) pairs given in any order and writes them as a
// complete tree of leaf and branch pages into the companion index file, or as a sorted
// work file. Calling order: IdxBuildBegin, IdxBuildAddKey for each pair,
// IdxBuildWriteTree, then IdxBuildFinish (index) or IdxBuildDetach (work file);
// IdxBuildFree after any failure. The sort-page layout and the phases are explained at
// the top of bulkbuild.cpp.
#pragma once

#include <cstdint>

struct ExprSet;
struct IdxBuildState;

// How keys are stored and compared.
struct IdxBuildKey {
  int16_t type = -1;              // field type; 8 an expression; above 8 a raw key of type - 9
                                  // bytes; -1 raw bytes of length (work-file sorts)
  uint16_t length = 0;            // bytes of a key as given (a text key: status, text, NUL)
  const ExprSet* expr = nullptr;  // the key expression (type 8)
  int16_t field = -1;             // the key field, -1 for an expression
};

// The companion's page allocation as a build takes it over and leaves it.
struct IdxPageTarget {
  int16_t file = -1;                  // companion handle, open for writing
  uint32_t nextPage = 0;              // end-of-pages counter, in 1024-byte units
  uint32_t freeBranch = 0xFFFFFFFFu;  // free-run list heads (-1 empty)
  uint32_t freeLeaf = 0xFFFFFFFFu;
  uint16_t branchSize = 1024;
  uint16_t leafSize = 4096;
};

// Starts a build. workFile: the reserved target work file, or 0 for an index target with
// pages. entryLength = key length + data length (4, the record number, for an index);
// estimate: the expected number of pairs (at least 1). 0 with *out; DB_KEY_TOO_LONG when a
// key does not fit the pages; DB_BAD_ARG for an index key with neither field nor
// expression; DB_NO_MEMORY when not even the smallest memory plan can be had.
int16_t IdxBuildBegin(int16_t workFile, const IdxPageTarget* pages, const IdxBuildKey& key,
                      uint16_t entryLength, uint32_t estimate, IdxBuildState** out);
// Adds one pair; keys in any order, equal keys keep the order of their adding.
int16_t IdxBuildAddKey(IdxBuildState* s, const uint8_t* key, const uint8_t* data);
// Sorts and writes the result. 0, DB_CANCELLED, DB_NO_MEMORY or an I/O code (DB_INDEX_PAGE
// for companion and spill reads and page writes, WORK_WRITE for spill writes).
int16_t IdxBuildWriteTree(IdxBuildState* s);
// Index target: *root (0xFFFFFFFF for an empty tree) and the page allocation as the build
// left it (an exhausted free list as -1), for the caller to store. Frees the build.
void IdxBuildFinish(IdxBuildState* s, uint32_t* root, IdxPageTarget* pages);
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

// The B+ tree of one index tag inside the companion index file, and its cursor.
//
// Pages are laid out as dblayer/index/pages.h teaches. Every change reads the pages it
// needs, changes them and writes each at once; a change that needs the branch levels
// (a split, a new highest key of a leaf, a leaf that comes or goes) finds the branch entry
// of a leaf by descending with the leaf's highest key, which is unique on each level.
// A leaf is changed before the branch entries that describe it, new pages are written
// before the pages that point to them.
//
// Results: 0; -1015 page read or write failed (or a page that is not what the tree says);
// -1025 no such entry, empty tree, or the cursor ran off the end; -1000 no memory;
// -1029 / -1032 the page-allocation numbers could not be written / read.
#pragma once

#include <cstdint>
#include <vector>

#include "index/pages.h"
#include "talwexpr.h"

constexpr int16_t BT_PAGE_IO = -1015;
constexpr int16_t BT_NOT_FOUND = -1025;
constexpr int16_t BT_ALLOC_WRITE = -1029;
constexpr int16_t BT_ALLOC_READ = -1032;

// The page area of one companion file: its handle and the page-allocation numbers of the
// header (offsets 8 to 21). With inHeader the numbers are read from the header before
// each change and written back at once; without, they live only here (a tag being built
// outside the directory).
struct BtreeStore {
  int16_t file = -1;
  uint16_t leafSize = pages::kLeafSize;  // header offset 121; the unit is 1024
  uint32_t firstPage = 0;                // first page of the area (header offset 8)
  uint32_t nextPage = 0;                 // next page handed out at the end of the area
  uint32_t freeBranch = pages::kNoPage;  // free-run list of branch-size pages
  uint32_t freeLeaf = pages::kNoPage;    // free-run list of leaf-size pages
  bool inHeader = true;
  bool loaded = false;                   // the numbers above are the header's of this change
};
// Reads / writes the page-allocation numbers of the header (the first page is only read;
// it never changes). A change of the tree marks them as to be read again (BtForgetAlloc);
// allocation and release read them first when needed.
void BtForgetAlloc(BtreeStore* s);
int16_t BtLoadAlloc(BtreeStore* s);
int16_t BtSaveAlloc(BtreeStore* s);
// A page of the leaf size (branch false) or the branch size from the free list or the end.
int16_t BtAllocPage(BtreeStore* s, bool branch, uint32_t* page);
// Returns a run of count pages starting at page; at the end of the area the counter drops.
// BT_PAGE_IO, and nothing written, when the run does not lie inside the area.
int16_t BtFreePages(BtreeStore* s, uint32_t page, uint32_t count, bool branch);
// True when the run of units page units from page lies wholly inside the page area, from
// the first page up to the next-page counter. A page number read from the file is used for
// a change only when this holds. REQUIRES: the numbers are this change's (BtLoadAlloc).
bool BtRunInArea(const BtreeStore* s, uint32_t page, uint32_t units);
int16_t BtReadPage(const BtreeStore* s, uint32_t page, uint32_t size, uint8_t* out);
int16_t BtWritePage(const BtreeStore* s, uint32_t page, uint32_t size, const uint8_t* in);

// How a tag's keys are ordered: type 8 an expression key (EXPRCMPVALS over expr), above 8
// raw bytes (type - 9 of them), else a field value of that type (CMPVALUES). A text key
// (type 1) is stored with its own length.
struct BtreeKey {
  int16_t type = 0;
  uint16_t length = 0;          // bytes of a key (the largest, for text keys)
  const ExprSet* expr = nullptr;
  int Compare(const uint8_t* a, const uint8_t* b) const;
  bool Text() const { return type == pages::kTextKeyType; }
  uint16_t Stored(const uint8_t* key) const { return pages::StoredKeyLength(type, length, key); }
};

// One tree and its cursor. The cursor designates a record number at (page, slot, pos) of
// the leaf held in leaf[]; slot -1 = no position.
struct Btree {
  BtreeStore* store = nullptr;
  BtreeKey keyDef;
  uint32_t root = pages::kNoPage;
  // Called when the root page changes (a new root, or the tree became empty), so that the
  // owner can write it where it keeps it; its failure is the change's result.
  int16_t (*rootChanged)(void* context, uint32_t root) = nullptr;
  void* context = nullptr;

  uint32_t page = pages::kNoPage;
  int16_t slot = -1;
  uint16_t pos = 0;
  uint8_t leaf[pages::kLeafSize];

  // ----- key maintenance -----
  // Adds the pair; an equal pair already there is left as it is.
  int16_t Insert(const uint8_t* key, uint32_t recno);
  // Removes the pair: 0, BT_NOT_FOUND when it is not in the tree.
  int16_t Remove(const uint8_t* key, uint32_t recno);
  // Frees every page of the tree onto the free lists; the tree is empty afterwards.
  int16_t Release();

  // ----- cursor -----
  // 0 positioned on the key's first record number; 1 the key is missing, positioned on the
  // next higher key's first; 2 every key is lower, positioned on the last record number of
  // the tree; BT_NOT_FOUND for an empty tree.
  int16_t Seek(const uint8_t* key);
  // Positions exactly on the pair; BT_NOT_FOUND when it is not in the tree.
  int16_t SeekRecno(const uint8_t* key, uint32_t recno);
  // Like Seek; on a found key the position is the first record number not below recno
  // (or the last one of the key when all are below).
  int16_t SeekAtRecno(const uint8_t* key, uint32_t recno);
  int16_t First();
  int16_t Last();
  int16_t Next();
  int16_t Prev();
  // The first record number of the next higher key.
  int16_t NextKey();
  uint32_t Recno() const;
  // The key at the cursor (its stored bytes) and their length.
  const uint8_t* CurrentKey(uint16_t* length = nullptr) const;
  // 0 key equals the current key, 1 key is below it, 2 above.
  int16_t CompareCurrent(const uint8_t* key) const;

 private:
  struct Step {
    uint32_t page;
    uint16_t index;
  };
  struct Listing {
    uint32_t page;
    bool listed;
    std::vector<uint8_t> highest;
  };
  int16_t ReadLeaf(uint32_t p);
  int16_t EdgeLeaf(bool last);
  int16_t StepLeaf(uint32_t to, bool forward);
  int16_t LinksInArea(uint32_t a, uint32_t b);
  int16_t Walk(const uint8_t* key, bool last, std::vector<Step>* path, uint16_t* insertAt, uint32_t* leafPage);
  int16_t DescendTo(const uint8_t* key);
  int16_t LeafListing(uint32_t p, const uint8_t* image, Listing* out) const;
  int16_t Reconcile(const std::vector<Listing>& before, const std::vector<Listing>& after);
  int16_t SeparatorPath(const uint8_t* key, std::vector<Step>* path, uint16_t* insertAt);
  int16_t SeparatorInsert(const uint8_t* key, uint32_t child);
  int16_t SeparatorRemove(const uint8_t* key, uint32_t child);
  int16_t SeparatorRekey(const uint8_t* oldKey, const uint8_t* newKey, uint32_t child);
  int16_t BranchInsertAt(std::vector<Step>& path, size_t d, uint16_t i, const uint8_t* key, uint32_t child);
  int16_t BranchSetKey(std::vector<Step>& path, size_t d, const uint8_t* key);
  int16_t BranchRemoveAt(std::vector<Step>& path, size_t d, uint16_t i);
  struct BranchImage;
  int16_t StoreBranch(std::vector<Step>& path, size_t d, BranchImage& image, bool lastChanged);
  int16_t StartTree(const uint8_t* key, uint32_t recno);
  int16_t WriteSplit(const std::vector<Listing>& before, struct LeafImage& image);
  int16_t SetRoot(uint32_t r);
  int16_t PatchLink(uint32_t p, bool next, uint32_t value);
  int16_t PatchFlags(uint32_t p, uint16_t clear, uint16_t set, Listing* before, Listing* after);

  uint32_t steps_ = 0;       // leaves stepped to over links in one direction since the last descent
  bool stepsForward_ = true; // that direction
  uint32_t stepLimit_ = 0;   // leaves the file held when last looked at
};

// The index bulk builder.
//
// Phases:
//   1. Gathering. Pairs go into an ordered list of in-memory sort pages of P bytes (16 KB,
//      32 KB for large builds), one entry per distinct key with the list of its data items.
//      A full page first shifts items into a neighbour page with room, else it is split
//      into a new page; a key list that does not fit one page continues on the next (the
//      continuation flag). Ascending input simply starts the next page.
//   2. Spilling. When no further page can be had, a full page is written as a sorted block
//      to spill file 0 and emptied but for its last key (with an empty list), which keeps
//      bounding the page's key range, and its first key when that list continues the
//      previous page's. The blocks of one page form a chain through their link words.
//   3. Writing. Page by page in key order: the page's runs (its memory part, then its
//      blocks from the latest to the earliest) are merged two at a time, pass after pass,
//      between spill files 0 and 1 in blocks of the merge block size, until at most two
//      remain, which merge straight into the output. Within a pair the first run holds the
//      later additions, so on equal keys the second run's items go first: every list keeps
//      the order in which its items were added. The output is either leaf pages (16 at a
//      time through the leaf buffer, with branch levels built bottom-up as leaves close)
//      or the data items of a sorted work file.
//
// Sort page (P bytes; blocks in the spill files have the same layout at their own size):
//
//   offset  width  field
//   0       32     spill link: the page's latest block (-1 none); in a block, the
//                  previous block of the page (pass 0) or the next block of the run
//   4       16     n: entries
//   6       16     1: the first entry's list continues the previous page's last entry
//   8       4 n    directory: {16-bit count of data items, 16-bit offset of the entry}
//   ...            data packed from the end downwards: the key, then count data items
//
// Keys are stored as in leaf pages: a text key (type 1) as its status byte alone when
// blank, else status byte, text and NUL; every other key at its full length.
#include "index/bulkbuild.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/le.h"
#include "dblayer.h"
#include "index/pages.h"
#include "index/workfile.h"
#include "talwexpr.h"
#include "win/memory.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kSortHead = 8;
constexpr uint32_t kMaxPages = 6553;
constexpr uint32_t kLeafBufferPages = 16;

int16_t (*g_poll)() = nullptr;

// How keys are ordered and stored (a text key with its own length).
using Keys = BtreeKey;

// ----- sort page access -----

inline uint16_t PageN(const uint8_t* p) { return LeGet16(p + 4); }
inline uint16_t PageCont(const uint8_t* p) { return LeGet16(p + 6); }
inline uint16_t EntryCount(const uint8_t* p, uint32_t i) { return LeGet16(p + kSortHead + 4 * i); }
inline uint16_t EntryOffset(const uint8_t* p, uint32_t i) { return LeGet16(p + kSortHead + 4 * i + 2); }

void PageInit(uint8_t* p, uint16_t cont) {
  LePut32(p, kNone);
  LePut16(p + 4, 0);
  LePut16(p + 6, cont);
}

struct Entry {
  const uint8_t* key;
  uint32_t keyLength;
  const uint8_t* items;
  uint32_t count;
};

Entry PageEntry(const uint8_t* p, uint32_t size, uint32_t i, uint32_t item) {
  const uint32_t end = i == 0 ? size : EntryOffset(p, i - 1);
  const uint32_t off = EntryOffset(p, i), count = EntryCount(p, i);
  return {p + off, end - off - count * item, p + end - count * item, count};
}

uint32_t PageFree(const uint8_t* p, uint32_t size) {
  const uint16_t n = PageN(p);
  const uint32_t low = n ? EntryOffset(p, n - 1u) : size;
  return low - (kSortHead + 4u * n);
}

// Makes room for grow bytes at byte position at (entries at and below move down) and
// lowers the offsets of entries first..n-1.
void PageOpen(uint8_t* p, uint32_t size, uint32_t at, uint32_t grow, uint32_t first) {
  const uint16_t n = PageN(p);
  const uint32_t low = n ? EntryOffset(p, n - 1u) : size;
  std::memmove(p + low - grow, p + low, at - low);
  for (uint32_t i = first; i < n; ++i)
    LePut16(p + kSortHead + 4 * i + 2, static_cast<uint16_t>(EntryOffset(p, i) - grow));
}

// Appends count items to entry i.
void PageAppendItems(uint8_t* p, uint32_t size, uint32_t i, const uint8_t* items, uint32_t count, uint32_t item) {
  const uint32_t end = i == 0 ? size : EntryOffset(p, i - 1);
  PageOpen(p, size, end, count * item, i);
  std::memcpy(p + end - count * item, items, count * item);
  LePut16(p + kSortHead + 4 * i, static_cast<uint16_t>(EntryCount(p, i) + count));
}

// Inserts a new entry at position i (0..n) with count items.
void PageInsert(uint8_t* p, uint32_t size, uint32_t i, const uint8_t* key, uint32_t keyLength,
                const uint8_t* items, uint32_t count, uint32_t item) {
  const uint16_t n = PageN(p);
  const uint32_t end = i == 0 ? size : EntryOffset(p, i - 1);
  const uint32_t grow = keyLength + count * item;
  PageOpen(p, size, end, grow, i);
  std::memmove(p + kSortHead + 4 * (i + 1), p + kSortHead + 4 * i, 4u * (n - i));
  std::memcpy(p + end - grow, key, keyLength);
  if (count) std::memcpy(p + end - grow + keyLength, items, count * item);
  LePut16(p + kSortHead + 4 * i, static_cast<uint16_t>(count));
  LePut16(p + kSortHead + 4 * i + 2, static_cast<uint16_t>(end - grow));
  LePut16(p + 4, static_cast<uint16_t>(n + 1));
}

// Removes k items from the end (tail) or the start of entry i's list.
void PageTrimItems(uint8_t* p, uint32_t size, uint32_t i, uint32_t k, uint32_t item, bool tail) {
  const uint16_t n = PageN(p);
  const Entry e = PageEntry(p, size, i, item);
  const uint32_t low = EntryOffset(p, n - 1u), bytes = k * item;
  const uint32_t cut = static_cast<uint32_t>((tail ? e.items + (e.count - k) * item : e.items) - p);
  std::memmove(p + low + bytes, p + low, cut - low);
  for (uint32_t j = i; j < n; ++j) LePut16(p + kSortHead + 4 * j + 2, static_cast<uint16_t>(EntryOffset(p, j) + bytes));
  LePut16(p + kSortHead + 4 * i, static_cast<uint16_t>(e.count - k));
}

// Removes entry i with its data.
void PageRemoveEntry(uint8_t* p, uint32_t size, uint32_t i, uint32_t item) {
  const uint16_t n = PageN(p);
  const Entry e = PageEntry(p, size, i, item);
  const uint32_t low = EntryOffset(p, n - 1u), off = EntryOffset(p, i);
  const uint32_t bytes = e.keyLength + e.count * item;
  std::memmove(p + low + bytes, p + low, off - low);
  for (uint32_t j = i + 1; j < n; ++j)
    LePut16(p + kSortHead + 4 * j + 2, static_cast<uint16_t>(EntryOffset(p, j) + bytes));
  std::memmove(p + kSortHead + 4 * i, p + kSortHead + 4 * (i + 1), 4u * (n - i - 1));
  LePut16(p + 4, static_cast<uint16_t>(n - 1));
}

// Puts k items in front of entry i's list.
void PagePrependItems(uint8_t* p, uint32_t size, uint32_t i, const uint8_t* items, uint32_t k, uint32_t item) {
  const Entry e = PageEntry(p, size, i, item);
  const uint32_t at = static_cast<uint32_t>(e.items - p);
  PageOpen(p, size, at, k * item, i);
  std::memcpy(p + at - k * item, items, k * item);
  LePut16(p + kSortHead + 4 * i, static_cast<uint16_t>(e.count + k));
}

// ----- output of sorted entries -----

struct Sink {
  virtual ~Sink() = default;
  virtual int16_t Put(const Entry& e) = 0;
};

// Packs a stream of entries, in key order, into pages that hold a head, a directory of
// {count, offset} and the data from the page end down. Consecutive entries with equal
// keys are joined into one list; a list that does not fit continues on the next page.
class Packer : public Sink {
 public:
  Packer(const Keys& keys, uint32_t size, uint32_t head, uint32_t item)
      : keys_(keys), size_(size), head_(head), item_(item) {}

  int16_t Put(const Entry& e) override {
    if (e.count == 0) return 0;
    if (pending_ && keys_.Compare(pendKey_.data(), e.key) == 0) {
      pendItems_.insert(pendItems_.end(), e.items, e.items + e.count * item_);
    } else {
      if (pending_) Commit(pendItems_.size() / item_);
      pendKey_.assign(e.key, e.key + e.keyLength);
      pendItems_.assign(e.items, e.items + e.count * item_);
      pending_ = true;
      pendCont_ = false;
    }
    // A list longer than the page can take closes the page and continues on the next.
    while (pendItems_.size() / item_ > MaxItems()) {
      const uint32_t fit = MaxItems();
      if (fit == 0 && n_ == 0) return DB_KEY_TOO_LONG;  // not one item fits an empty page
      if (fit == 0) {
        int16_t rc = Close(false);
        if (rc != 0) return rc;
        continue;
      }
      Commit(fit);
      int16_t rc = Close(true);
      if (rc != 0) return rc;
      pendCont_ = true;
    }
    return 0;
  }

  // Commits what is pending and closes the last page.
  int16_t Finish() {
    if (pending_) Commit(pendItems_.size() / item_);
    pending_ = false;
    return n_ ? Close(false) : 0;
  }

 protected:
  // The page in page_ is complete with n_ entries; firstCont_ tells whether its first
  // entry continues the previous page, continues whether its last list goes on.
  virtual int16_t PageDone(bool continues) = 0;

  const Keys& keys_;
  uint32_t size_, head_, item_;
  uint8_t* page_ = nullptr;  // set by the subclass before the first Put
  uint16_t n_ = 0;
  uint32_t low_ = 0;
  bool firstCont_ = false;

  void Reset(bool cont) {
    n_ = 0;
    low_ = size_;
    firstCont_ = cont;
  }

 private:
  uint32_t MaxItems() const {
    const int64_t room = static_cast<int64_t>(low_) - (head_ + 4u * (n_ + 1u)) - static_cast<int64_t>(pendKey_.size());
    return room <= 0 ? 0 : static_cast<uint32_t>(room / item_);
  }
  void Commit(size_t items) {
    const uint32_t bytes = static_cast<uint32_t>(pendKey_.size() + items * item_);
    const uint32_t off = low_ - bytes;
    if (n_ == 0) firstCont_ = pendCont_;
    // An empty key or item run may have no buffer at all: nothing is copied then.
    if (!pendKey_.empty()) std::memcpy(page_ + off, pendKey_.data(), pendKey_.size());
    if (items) std::memcpy(page_ + off + pendKey_.size(), pendItems_.data(), items * item_);
    LePut16(page_ + head_ + 4 * n_, static_cast<uint16_t>(items));
    LePut16(page_ + head_ + 4 * n_ + 2, static_cast<uint16_t>(off));
    ++n_;
    low_ = off;
    pendItems_.erase(pendItems_.begin(), pendItems_.begin() + static_cast<ptrdiff_t>(items * item_));
    if (pendItems_.empty()) pending_ = false;
  }
  int16_t Close(bool continues) {
    int16_t rc = PageDone(continues);
    Reset(continues);
    return rc;
  }

  std::vector<uint8_t> pendKey_, pendItems_;
  bool pending_ = false, pendCont_ = false;
};

}  // namespace

// ----- the build state -----

struct SortPage {
  uint8_t* mem;     // P bytes
  uint32_t blocks;  // blocks of this page in spill file 0
};

struct SpillFile {
  int16_t handle = -1, unique = -1;
  WorkTempFile file;
};

struct IdxBuildState {
  Keys keys;
  int16_t target = 0;   // 1 index, 0 work file
  int16_t workFile = 0;
  uint16_t entryLength = 0, dataLength = 0;
  uint32_t estimate = 0;
  BtreeStore pages;     // index target: the page allocation as it goes (kept in memory)
  uint32_t root = kNone;

  uint32_t P = 16384, mergeBlock = 0, R = 0;
  uint32_t capacity = 0;            // sort pages the table may hold
  std::vector<SortPage> inUse;      // in key order
  std::vector<uint8_t*> spare;      // allocated, unused
  std::vector<uint8_t*> ownPages;   // pages allocated one by one
  uint8_t* block = nullptr;         // the planned page block
  uint8_t* leafBuffer = nullptr;
  uint32_t leafPages = 0;
  uint8_t* merge[3] = {};           // two inputs, one output, R bytes each
  bool memoryExhausted = false, spillMode = false;

  SpillFile spill[2];
  uint32_t spilledBlocks = 0;
  uint32_t pairs = 0, passes = 0;
  uint16_t levels = 0;

  // work-file result
  uint8_t* result = nullptr;
  uint32_t resultCapacity = 0, resultCount = 0;
  SpillFile resultFile;
};

namespace {

// ----- memory -----

void FreePlan(IdxBuildState* s) {
  WorkFree(s->block);
  WorkFree(s->leafBuffer);
  for (uint8_t*& m : s->merge) {
    WorkFree(m);
    m = nullptr;
  }
  s->block = s->leafBuffer = nullptr;
}

// Allocates the planned blocks; false (nothing kept) when any is short.
bool TryPlan(IdxBuildState* s, uint32_t pages) {
  bool ok = (s->block = static_cast<uint8_t*>(WorkAlloc(pages * s->P))) != nullptr;
  if (ok && s->leafPages)
    ok = (s->leafBuffer = static_cast<uint8_t*>(WorkAlloc(s->leafPages * s->pages.leafSize))) != nullptr;
  for (uint8_t*& m : s->merge)
    if (ok) ok = (m = static_cast<uint8_t*>(WorkAlloc(s->R))) != nullptr;
  if (!ok) FreePlan(s);
  return ok;
}

// Plans and allocates memory from the estimate, giving up a little at a time.
int16_t PlanMemory(IdxBuildState* s) {
  const uint64_t w = s->entryLength + 4u;
  auto count = [&](uint32_t P) {
    const uint64_t bytes = static_cast<uint64_t>(s->estimate) * w;
    return static_cast<uint64_t>(2 * ((bytes - 1) / (P - kSortHead)) + 2);
  };
  uint64_t pages64 = count(s->P);
  while (pages64 > kMaxPages) {
    if (2 * s->P <= 32768) {
      s->P *= 2;
      pages64 = count(s->P);
    } else {
      pages64 = kMaxPages;
      break;
    }
  }
  uint32_t pages = static_cast<uint32_t>(pages64);
  s->capacity = pages;
  s->R = std::min<uint32_t>(65534 / s->P, pages) * s->P;
  s->leafPages = s->target ? std::min<uint32_t>(kLeafBufferPages, 65534 / s->pages.leafSize) : 0;
  int step = 0;
  while (!TryPlan(s, pages)) {
    if (s->leafPages > 2) {  // the leaf buffer keeps two pages: one closed, one being linked
      s->leafPages = 2;
      continue;
    }
    bool gaveUp = false;
    for (int tries = 0; tries < 4 && !gaveUp; ++tries) {
      switch (step) {
        case 0:
          step = 1;
          if (s->R / 2 > s->P) {
            s->R /= 2;
            gaveUp = true;
          }
          break;
        case 1:
          step = 2;
          if (pages / 8 > 0) {
            pages -= pages / 8;
            s->capacity = pages * 10 / 9;
            gaveUp = true;
          }
          break;
        case 2:
          step = 3;
          if (s->capacity >= 10) {
            s->capacity /= 2;
            pages = s->capacity;
            gaveUp = true;
          }
          break;
        default:
          step = 0;
          if (s->P / 2 >= 5 * w + kSortHead) {
            s->P /= 2;
            gaveUp = true;
          }
          break;
      }
    }
    if (!gaveUp) return DB_NO_MEMORY;
    s->R = std::max(s->R / s->P * s->P, s->P);
  }
  s->mergeBlock = std::min(s->R, 2 * s->P);
  for (uint32_t j = pages; j > 0; --j) s->spare.push_back(s->block + (j - 1) * s->P);
  return 0;
}

// A free sort page, or null when none can be had.
uint8_t* TakePage(IdxBuildState* s) {
  if (!s->spare.empty()) {
    uint8_t* p = s->spare.back();
    s->spare.pop_back();
    return p;
  }
  if (s->memoryExhausted || s->inUse.size() >= s->capacity) return nullptr;
  auto* p = static_cast<uint8_t*>(WorkAlloc(s->P));
  if (!p) {
    s->memoryExhausted = true;
    return nullptr;
  }
  s->ownPages.push_back(p);
  return p;
}

// ----- gathering -----

struct Place {
  size_t page;
  uint32_t entry;
  bool equal;
};

// Binary search: the first entry not below key (page by its last key, then in the page).
Place Locate(const IdxBuildState* s, const uint8_t* key) {
  const Keys& k = s->keys;
  const uint32_t P = s->P, item = s->dataLength;
  size_t lo = 0, hi = s->inUse.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const uint8_t* p = s->inUse[mid].mem;
    if (k.Compare(PageEntry(p, P, PageN(p) - 1u, item).key, key) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == s->inUse.size()) {  // above every key
    const size_t last = s->inUse.size() - 1;
    return {last, PageN(s->inUse[last].mem), false};
  }
  const uint8_t* p = s->inUse[lo].mem;
  uint32_t a = 0, b = PageN(p);
  while (a < b) {
    const uint32_t mid = (a + b) / 2;
    if (k.Compare(PageEntry(p, P, mid, item).key, key) < 0) a = mid + 1;
    else b = mid;
  }
  Place at{lo, a, k.Compare(PageEntry(p, P, a, item).key, key) == 0};
  // An equal key whose list runs on into the following pages takes new items at its end.
  while (at.equal && at.entry == PageN(s->inUse[at.page].mem) - 1u && at.page + 1 < s->inUse.size() &&
         PageCont(s->inUse[at.page + 1].mem)) {
    ++at.page;
    at.entry = 0;
  }
  return at;
}

// Rebuilds page dst from entries [from, to) of src (the first one continues when cont).
void CopyEntries(const IdxBuildState* s, const uint8_t* src, uint32_t from, uint32_t to, uint8_t* dst,
                 uint16_t cont) {
  PageInit(dst, cont);
  for (uint32_t i = from; i < to; ++i) {
    const Entry e = PageEntry(src, s->P, i, s->dataLength);
    PageInsert(dst, s->P, i - from, e.key, e.keyLength, e.items, e.count, s->dataLength);
  }
}

// Moves items of full page j into neighbour q (j + 1 or j - 1): the tail of its last entry
// to the front of the next page, or the head of its first entry to the end of the previous
// one, splitting the entry's list between the two pages (the continuation flag marks it).
// The order of every list is kept. False when the neighbour has no room for one item.
bool ShiftTo(IdxBuildState* s, size_t j, size_t q) {
  uint8_t* p = s->inUse[j].mem;
  uint8_t* o = s->inUse[q].mem;
  const uint32_t P = s->P, item = s->dataLength;
  const bool right = q > j;
  const uint16_t n = PageN(p), m = PageN(o);
  const uint32_t i = right ? n - 1u : 0;
  const Entry e = PageEntry(p, P, i, item);
  // The neighbour's list of the same key continues this one (right) or is continued by it.
  const bool joined = right ? PageCont(o) != 0 : PageCont(p) != 0;
  const uint32_t room = PageFree(o, P), over = joined ? 0 : 4 + e.keyLength;
  if (room < over + item) return false;
  uint32_t k = std::min((room - over) / item, e.count - (n == 1 ? 1u : 0u));
  if (k == 0) return false;
  const std::vector<uint8_t> key(e.key, e.key + e.keyLength);
  const std::vector<uint8_t> items(right ? e.items + (e.count - k) * item : e.items,
                                   (right ? e.items + e.count * item : e.items + k * item));
  const bool whole = k == e.count;
  if (whole) PageRemoveEntry(p, P, i, item);
  else PageTrimItems(p, P, i, k, item, right);
  if (right) {
    if (joined) PagePrependItems(o, P, 0, items.data(), k, item);
    else PageInsert(o, P, 0, key.data(), e.keyLength, items.data(), k, item);
    LePut16(o + 6, whole && !joined ? 0 : 1);
    if (whole && joined) LePut16(o + 6, 0);  // this page's last key is another one now
  } else {
    if (joined) PageAppendItems(o, P, m - 1u, items.data(), k, item);
    else PageInsert(o, P, m, key.data(), e.keyLength, items.data(), k, item);
    LePut16(p + 6, whole ? 0 : 1);
  }
  return true;
}

// Shifts out of full page j into a neighbour with room: first towards the end of the page
// list when j lies in its upper half, else towards the start, then the other way.
bool ShiftPage(IdxBuildState* s, size_t j) {
  const size_t pages = s->inUse.size();
  const bool upper = j >= pages / 2;
  for (int side = 0; side < 2; ++side) {
    const bool right = (side == 0) == upper;
    if (right ? j + 1 < pages && ShiftTo(s, j, j + 1) : j > 0 && ShiftTo(s, j, j - 1)) return true;
  }
  return false;
}

// Splits full page j into itself and a new page behind it. false when no page can be had.
bool SplitPage(IdxBuildState* s, size_t j) {
  if (PageN(s->inUse[j].mem) == 1 && EntryCount(s->inUse[j].mem, 0) < 2) return false;
  uint8_t* fresh = TakePage(s);
  if (!fresh) return false;
  uint8_t* p = s->inUse[j].mem;
  const uint32_t P = s->P, item = s->dataLength;
  std::vector<uint8_t> copy(p, p + P);
  const uint8_t* src = copy.data();
  const uint16_t n = PageN(src), cont = PageCont(src);
  if (n >= 2) {
    const uint32_t used = P - EntryOffset(src, n - 1u) + 4u * n;
    uint32_t sum = 0, k = 0;
    while (k < n - 1u && sum < used / 2) {
      sum += 4 + (k == 0 ? P : EntryOffset(src, k - 1)) - EntryOffset(src, k);
      ++k;
    }
    k = std::max<uint32_t>(k, 1);
    CopyEntries(s, src, 0, k, p, cont);
    CopyEntries(s, src, k, n, fresh, 0);
  } else {  // one key whose list fills the page: its second half continues on the new page
    const Entry e = PageEntry(src, P, 0, item);
    const uint32_t keep = e.count / 2;
    PageInit(p, cont);
    PageInsert(p, P, 0, e.key, e.keyLength, e.items, keep, item);
    PageInit(fresh, 1);
    PageInsert(fresh, P, 0, e.key, e.keyLength, e.items + keep * item, e.count - keep, item);
  }
  s->inUse.insert(s->inUse.begin() + static_cast<ptrdiff_t>(j) + 1, SortPage{fresh, 0});
  return true;
}

// Writes page j as a block to spill file 0 and empties it but for its last key.
int16_t SpillPage(IdxBuildState* s, size_t j) {
  SpillFile& f = s->spill[0];
  if (f.handle == -1) {
    int16_t rc = WorkFileCreate(&f.handle, &f.unique, &f.file);
    if (rc != 0) return rc;
  }
  uint8_t* p = s->inUse[j].mem;
  const uint32_t P = s->P, item = s->dataLength;
  uint16_t n = PageN(p);
  const Entry last = PageEntry(p, P, n - 1u, item);
  const std::vector<uint8_t> lastKey(last.key, last.key + last.keyLength);
  // A first list that continues the previous page's keeps its key too (with an empty
  // list): later items of that key must still come here, behind the spilled ones, and
  // not to the previous page, ahead of them.
  const uint16_t cont = PageCont(p);
  std::vector<uint8_t> firstKey;
  if (cont && n > 1) {
    const Entry first = PageEntry(p, P, 0, item);
    firstKey.assign(first.key, first.key + first.keyLength);
  }
  if (last.count == 0) LePut16(p + 4, --n);  // the bounding entry of an earlier spill stays out
  if (n > 0) {
    const uint32_t number = s->spilledBlocks;
    int16_t rc = WorkFileWriteAt(f.handle, number * P, p, P);
    if (rc != 0) return rc;
    LePut32(p, number);  // the block kept the previous link
    ++s->spilledBlocks;
    ++s->inUse[j].blocks;
  }
  const uint32_t link = LeGet32(p);
  PageInit(p, cont);
  LePut32(p, link);
  if (!firstKey.empty()) PageInsert(p, P, 0, firstKey.data(), static_cast<uint32_t>(firstKey.size()), nullptr, 0, item);
  PageInsert(p, P, PageN(p), lastKey.data(), static_cast<uint32_t>(lastKey.size()), nullptr, 0, item);
  return 0;
}

// ----- pages in the companion -----

int16_t AllocPage(IdxBuildState* s, bool leaf, uint32_t* page) {
  return BtAllocPage(&s->pages, !leaf, page) == 0 ? 0 : DB_INDEX_PAGE;
}

int16_t WritePages(IdxBuildState* s, uint32_t page, const uint8_t* data, uint32_t bytes) {
  return BtWritePage(&s->pages, page, bytes, data) == 0 ? 0 : DB_INDEX_PAGE;
}

// ----- branch levels, built bottom-up as their children close -----

class Branches {
 public:
  // The levels the estimate calls for are prepared; more are added when the tree needs them.
  explicit Branches(IdxBuildState* s) : s_(s) { levels_.reserve(IdxBuildDepth(s)); }

  // Adds (key, child) to level d, writing the level's page when it is full.
  int16_t Add(uint16_t d, const uint8_t* key, uint32_t keyLength, uint32_t child) {
    if (d >= levels_.size()) {  // the tree grows a level
      levels_.emplace_back(pages::kUnit);
      pages::BranchInit(levels_.back().data(), d == 0);
    }
    if (Append(d, key, keyLength, child)) return 0;
    int16_t rc = Close(d);
    if (rc != 0) return rc;
    return Append(d, key, keyLength, child) ? 0 : DB_KEY_TOO_LONG;
  }

  // Writes every level's last page into the level above; the top one becomes the root.
  int16_t Finish(uint32_t* root) {
    *root = kNone;
    for (uint16_t d = 0; d < levels_.size(); ++d) {
      int16_t rc = d + 1u == levels_.size() ? WriteLevel(d, root) : Close(d);
      if (rc != 0) return rc;
    }
    return 0;
  }

  uint16_t Count() const { return static_cast<uint16_t>(levels_.size()); }

 private:
  bool Append(uint16_t d, const uint8_t* key, uint32_t keyLength, uint32_t child) {
    return pages::BranchAppend(levels_[d].data(), s_->keys.Text(), s_->keys.length, key,
                               static_cast<uint16_t>(keyLength), child);
  }

  int16_t WriteLevel(uint16_t d, uint32_t* page) {
    int16_t rc = AllocPage(s_, false, page);
    if (rc == 0) rc = WritePages(s_, *page, levels_[d].data(), pages::kUnit);
    return rc;
  }

  // Writes level d's page, hands it with its highest key to the level above and empties it.
  int16_t Close(uint16_t d) {
    uint32_t page = 0;
    int16_t rc = WriteLevel(d, &page);
    if (rc != 0) return rc;
    const uint8_t* p = levels_[d].data();
    const uint16_t last = static_cast<uint16_t>(pages::BranchCount(p) - 1);
    const uint8_t* key = pages::BranchKey(p, last, s_->keys.Text(), s_->keys.length);
    const std::vector<uint8_t> highest(key, key + pages::BranchKeyLength(p, last, s_->keys.Text(), s_->keys.length));
    rc = Add(static_cast<uint16_t>(d + 1), highest.data(), static_cast<uint32_t>(highest.size()), page);
    if (rc != 0) return rc;
    pages::BranchInit(levels_[d].data(), d == 0);
    return 0;
  }

  IdxBuildState* s_;
  std::vector<std::vector<uint8_t>> levels_;
};

// Leaves: packed into the leaf buffer, numbered and linked as they close, written when
// the buffer is full (consecutive page numbers in one write) and at the end.
class Leaves : public Packer {
 public:
  Leaves(IdxBuildState* s, Branches* branches)
      : Packer(s->keys, s->pages.leafSize, pages::kLeafHead, s->dataLength), s_(s), branches_(branches) {
    page_ = s_->leafBuffer;
    numbers_.resize(s_->leafPages);
    Reset(false);
  }

  int16_t End() {
    int16_t rc = Finish();
    if (rc == 0 && filled_ > 0) {
      pages::LeafSetNext(Slot(filled_ - 1), kNone);
      rc = Flush(filled_);
    }
    return rc;
  }

 protected:
  int16_t PageDone(bool continues) override {
    uint32_t page = 0;
    int16_t rc = AllocPage(s_, true, &page);
    if (rc != 0) return rc;
    uint8_t* p = page_;
    pages::LeafSetCount(p, n_);
    pages::LeafSetFlags(p, static_cast<uint16_t>((continues ? pages::kLeafContinues : 0) |
                                                 (firstCont_ ? pages::kLeafContinued : 0)));
    pages::LeafSetPrev(p, previous_);
    pages::LeafSetNext(p, kNone);
    if (filled_ > 0) pages::LeafSetNext(Slot(filled_ - 1), page);
    numbers_[filled_] = page;
    previous_ = page;
    if (!pages::LeafOnlyContinuation(p)) {  // such a leaf has no branch entry of its own
      const uint16_t last = static_cast<uint16_t>(n_ - 1);
      rc = branches_->Add(0, pages::LeafKey(p, last), pages::LeafKeyLength(p, last, s_->pages.leafSize), page);
      if (rc != 0) return rc;
    }
    ++filled_;
    if (filled_ == s_->leafPages) {  // keep the last leaf: its next pointer is not known yet
      rc = Flush(filled_ - 1);
      if (rc != 0) return rc;
      std::memcpy(Slot(0), Slot(filled_ - 1), s_->pages.leafSize);
      numbers_[0] = numbers_[filled_ - 1];
      filled_ = 1;
    }
    page_ = Slot(filled_);
    std::memset(page_, 0, s_->pages.leafSize);
    return 0;
  }

 private:
  uint8_t* Slot(uint32_t i) { return s_->leafBuffer + i * s_->pages.leafSize; }

  int16_t Flush(uint32_t count) {
    const uint32_t units = s_->pages.leafSize / pages::kUnit;
    for (uint32_t i = 0; i < count;) {
      uint32_t j = i + 1;
      while (j < count && numbers_[j] == numbers_[j - 1] + units) ++j;
      int16_t rc = WritePages(s_, numbers_[i], Slot(i), (j - i) * s_->pages.leafSize);
      if (rc != 0) return rc;
      i = j;
    }
    return 0;
  }

  IdxBuildState* s_;
  Branches* branches_;
  std::vector<uint32_t> numbers_;
  uint32_t filled_ = 0;
  uint32_t previous_ = kNone;
};

// The data items of a work-file result, in memory or in its temporary file.
class Items : public Sink {
 public:
  explicit Items(IdxBuildState* s) : s_(s) {}
  int16_t Put(const Entry& e) override {
    const uint32_t bytes = e.count * s_->dataLength;
    if (s_->result) {
      std::memcpy(s_->result + s_->resultCount * s_->dataLength, e.items, bytes);
    } else if (WorkFileWriteAt(s_->resultFile.handle, s_->resultCount * s_->dataLength, e.items, bytes) != 0) {
      return WORK_WRITE;
    }
    s_->resultCount += e.count;
    return 0;
  }

 private:
  IdxBuildState* s_;
};

// ----- merging -----

// Where a run is: the memory part of a page, one block of spill file 0, or consecutive
// merge blocks in a spill file.
struct Run {
  const uint8_t* memory = nullptr;
  int16_t file = -1;
  uint32_t offset = 0;
  uint32_t blockSize = 0;
  uint32_t blocks = 0;
};

class RunReader {
 public:
  RunReader(const IdxBuildState* s, const Run& run, uint8_t* buffer) : s_(s), run_(run), buffer_(buffer) {}

  // Moves to the next entry with items; false at the end (rc tells a failure).
  bool Next(int16_t* rc) {
    *rc = 0;
    for (;;) {
      if (page_ && ++i_ < PageN(page_)) {
        e_ = PageEntry(page_, size_, i_, s_->dataLength);
        if (e_.count) return true;
        continue;
      }
      if (!Load(rc)) return false;
    }
  }
  const Entry& Current() const { return e_; }

 private:
  bool Load(int16_t* rc) {
    if (run_.memory) {
      if (page_) return false;
      page_ = run_.memory;
      size_ = s_->P;
    } else {
      if (loaded_ == run_.blocks) return false;
      if (WorkFileReadAt(run_.file, run_.offset + loaded_ * run_.blockSize, buffer_, run_.blockSize) != 0) {
        *rc = DB_INDEX_PAGE;
        return false;
      }
      ++loaded_;
      page_ = buffer_;
      size_ = run_.blockSize;
    }
    i_ = static_cast<uint32_t>(-1);
    return true;
  }

  const IdxBuildState* s_;
  Run run_;
  uint8_t* buffer_;
  const uint8_t* page_ = nullptr;
  uint32_t size_ = 0, i_ = 0, loaded_ = 0;
  Entry e_{};
};

// Writes a merged run as consecutive merge blocks into a spill file.
class RunWriter : public Packer {
 public:
  RunWriter(IdxBuildState* s, int16_t file, uint32_t offset, uint8_t* buffer)
      : Packer(s->keys, s->mergeBlock, kSortHead, s->dataLength), file_(file), offset_(offset) {
    page_ = buffer;
    Reset(false);
  }
  uint32_t blocks = 0;

 protected:
  int16_t PageDone(bool) override {
    LePut32(page_, blocks + 1);
    LePut16(page_ + 4, n_);
    LePut16(page_ + 6, firstCont_ ? 1 : 0);
    const uint32_t size = size_;
    if (WorkFileWriteAt(file_, offset_ + blocks * size, page_, size) != 0) return WORK_WRITE;
    ++blocks;
    return 0;
  }

 private:
  int16_t file_;
  uint32_t offset_;
};

// Merges run a (the later additions) with run b into out: on equal keys b's items first.
int16_t MergeTwo(IdxBuildState* s, const Run& a, const Run* b, Sink* out) {
  RunReader ra(s, a, s->merge[0]);
  int16_t rc = 0;
  bool haveA = ra.Next(&rc);
  if (rc != 0) return rc;
  if (!b) {
    while (haveA) {
      if ((rc = out->Put(ra.Current())) != 0) return rc;
      haveA = ra.Next(&rc);
      if (rc != 0) return rc;
    }
    return 0;
  }
  RunReader rb(s, *b, s->merge[1]);
  bool haveB = rb.Next(&rc);
  if (rc != 0) return rc;
  while (haveA || haveB) {
    const bool takeA = haveA && (!haveB || s->keys.Compare(ra.Current().key, rb.Current().key) < 0);
    RunReader& r = takeA ? ra : rb;
    if ((rc = out->Put(r.Current())) != 0) return rc;
    (takeA ? haveA : haveB) = r.Next(&rc);
    if (rc != 0) return rc;
  }
  return 0;
}

int16_t Poll() { return DbPollCancel() ? DB_CANCELLED : 0; }

// The runs of page j, merged two at a time, pass after pass, into out.
int16_t MergePage(IdxBuildState* s, const SortPage& page, Sink* out) {
  std::vector<Run> runs;
  if (PageN(page.mem) > 1 || (PageN(page.mem) == 1 && EntryCount(page.mem, 0) > 0)) {
    Run r;
    r.memory = page.mem;
    runs.push_back(r);
  }
  for (uint32_t b = LeGet32(page.mem); b != kNone;) {
    Run r;
    r.file = s->spill[0].handle;
    r.offset = b * s->P;
    r.blockSize = s->P;
    r.blocks = 1;
    runs.push_back(r);
    uint8_t link[4];
    if (WorkFileReadAt(r.file, r.offset, link, 4) != 0) return DB_INDEX_PAGE;
    b = LeGet32(link);
  }
  const uint32_t M = s->mergeBlock;
  const uint32_t base0 = (s->spilledBlocks * s->P + M - 1) / M * M;  // past the unmerged blocks
  int toFile = 1;
  uint32_t steps = 0, poll = 0;
  while (runs.size() > 2) {
    std::vector<Run> next;
    steps = 0;
    uint32_t at = toFile == 1 ? 0 : base0;
    for (size_t i = 0; i < runs.size(); i += 2) {
      RunWriter w(s, s->spill[toFile].handle, at, s->merge[2]);
      int16_t rc = MergeTwo(s, runs[i], i + 1 < runs.size() ? &runs[i + 1] : nullptr, &w);
      if (rc == 0) rc = w.Finish();
      if (rc != 0) return rc;
      Run r;
      r.file = s->spill[toFile].handle;
      r.offset = at;
      r.blockSize = M;
      r.blocks = w.blocks;
      next.push_back(r);
      at += w.blocks * M;
      poll += 2 * ++steps;
      if (poll > 50) {
        poll = 0;
        if ((rc = Poll()) != 0) return rc;
      }
    }
    runs.swap(next);
    toFile = 1 - toFile;
    ++s->passes;
  }
  if (runs.empty()) return 0;
  return MergeTwo(s, runs[0], runs.size() > 1 ? &runs[1] : nullptr, out);
}

// Sends every page's sorted stream to out.
int16_t WritePagesTo(IdxBuildState* s, Sink* out) {
  for (size_t j = 0; j < s->inUse.size(); ++j) {
    const SortPage& page = s->inUse[j];
    int16_t rc = 0;
    if (page.blocks == 0) {
      for (uint32_t i = 0; i < PageN(page.mem) && rc == 0; ++i) rc = out->Put(PageEntry(page.mem, s->P, i, s->dataLength));
    } else {
      rc = MergePage(s, page, out);
    }
    if (rc == 0 && (j + 1) % 21 == 0) rc = Poll();
    if (rc != 0) return rc;
  }
  return 0;
}

void DeleteSpill(SpillFile* f) {
  WorkFileDelete(f->handle, f->unique, &f->file);
  *f = SpillFile{};
}

}  // namespace

// ----- interface -----

int16_t DbPollCancel() { return g_poll ? g_poll() : 0; }
void DbSetPollCancel(int16_t (*poll)()) { g_poll = poll; }

int16_t IdxBuildBegin(int16_t workFile, const BtreeStore* store, const BtreeKey& key, int16_t field,
                      uint16_t entryLength, uint32_t estimate, IdxBuildState** out) {
  *out = nullptr;
  const bool index = workFile == 0;
  if (index) {
    if (!store) return DB_BAD_ARG;
    const int32_t B = pages::kUnit - 10, L = store->leafSize - 12;
    const int32_t need = key.Text() ? 2 * (key.length + 10) : 2 * (key.length + 4);
    if (B < need || L < entryLength + 4) return DB_KEY_TOO_LONG;
    if (key.type == 8 ? key.expr == nullptr : key.type <= 8 && field < 0) return DB_BAD_ARG;
  }
  if (entryLength <= key.length) return DB_BAD_ARG;
  auto* s = new (std::nothrow) IdxBuildState;
  if (!s) return DB_NO_MEMORY;
  s->keys = key;
  s->target = index ? 1 : 0;
  s->workFile = workFile;
  s->entryLength = entryLength;
  s->dataLength = static_cast<uint16_t>(entryLength - key.length);
  s->estimate = std::max<uint32_t>(estimate, 1);
  if (index) {
    s->pages = *store;
    s->pages.inHeader = false;
  }
  int16_t rc = PlanMemory(s);
  if (rc != 0) {
    IdxBuildFree(s);
    return rc;
  }
  *out = s;
  return 0;
}

int16_t IdxBuildAddKey(IdxBuildState* s, const uint8_t* key, const uint8_t* data) {
  const uint32_t P = s->P, item = s->dataLength;
  const uint32_t keyLength = s->keys.Stored(key);
  if (s->inUse.empty()) {
    uint8_t* p = TakePage(s);
    if (!p) return DB_NO_MEMORY;
    PageInit(p, 0);
    PageInsert(p, P, 0, key, keyLength, data, 1, item);
    s->inUse.push_back({p, 0});
    ++s->pairs;
    return 0;
  }
  bool shifted = false;  // one shift per pair: items never travel back and forth
  for (;;) {
    const Place at = Locate(s, key);
    uint8_t* p = s->inUse[at.page].mem;
    const uint32_t room = PageFree(p, P);
    if (at.equal && room >= item) {
      PageAppendItems(p, P, at.entry, data, 1, item);
      break;
    }
    if (!at.equal && room >= 4 + keyLength + item) {
      PageInsert(p, P, at.entry, key, keyLength, data, 1, item);
      break;
    }
    const bool aboveAll = !at.equal && at.page + 1 == s->inUse.size() && at.entry == PageN(p);
    if (aboveAll && !s->spillMode) {  // ascending input: the next page starts with this key
      if (uint8_t* fresh = TakePage(s)) {
        PageInit(fresh, 0);
        PageInsert(fresh, P, 0, key, keyLength, data, 1, item);
        s->inUse.push_back({fresh, 0});
        break;
      }
    }
    if (!s->spillMode && !shifted) {
      shifted = true;
      if (ShiftPage(s, at.page)) continue;
    }
    if (!s->spillMode && SplitPage(s, at.page)) continue;
    s->spillMode = true;
    int16_t rc = SpillPage(s, at.page);
    if (rc != 0) return rc;
  }
  ++s->pairs;
  return 0;
}

int16_t IdxBuildWriteTree(IdxBuildState* s) {
  int16_t rc = 0;
  if (s->spilledBlocks > 0) {
    SpillFile& f = s->spill[1];
    rc = WorkFileCreate(&f.handle, &f.unique, &f.file);
    if (rc != 0) return rc;
  }
  if (s->target) {
    s->root = kNone;
    if (s->pairs == 0) return 0;
    Branches branches(s);
    Leaves leaves(s, &branches);
    rc = WritePagesTo(s, &leaves);
    if (rc == 0) rc = leaves.End();
    if (rc == 0) rc = branches.Finish(&s->root);
    s->levels = branches.Count();
    return rc;
  }
  if (s->pairs > 0) {
    s->resultCapacity = s->pairs + 10;
    s->result = static_cast<uint8_t*>(WorkAlloc(s->resultCapacity * s->dataLength));
  }
  if (!s->result) {
    SpillFile& f = s->resultFile;
    rc = WorkFileCreate(&f.handle, &f.unique, &f.file);
    if (rc != 0) return rc;
  }
  Items items(s);
  return WritePagesTo(s, &items);
}

void IdxBuildFinish(IdxBuildState* s, uint32_t* root, BtreeStore* store) {
  *root = s->root;
  store->nextPage = s->pages.nextPage;
  store->freeBranch = s->pages.freeBranch;
  store->freeLeaf = s->pages.freeLeaf;
  IdxBuildFree(s);
}

int16_t IdxBuildDetach(IdxBuildState* s, int16_t workFile) {
  WorkFileResult r;
  r.memory = s->result;
  r.memoryEntries = s->resultCapacity;
  r.handle = s->resultFile.handle;
  r.unique = s->resultFile.unique;
  r.file = s->resultFile.file;
  r.count = s->resultCount;
  r.recordSize = s->dataLength;
  s->result = nullptr;
  s->resultFile = SpillFile{};
  IdxBuildFree(s);
  return WorkFileAdopt(workFile, &r);
}

void IdxBuildFree(IdxBuildState* s) {
  if (!s) return;
  FreePlan(s);
  for (uint8_t* p : s->ownPages) WorkFree(p);
  WorkFree(s->result);
  DeleteSpill(&s->spill[0]);
  DeleteSpill(&s->spill[1]);
  DeleteSpill(&s->resultFile);
  delete s;
}

uint16_t IdxBuildDepth(const IdxBuildState* s) {
  const uint32_t leafCap = (s->pages.leafSize - 12u) / (s->entryLength + 4u);
  const uint32_t branchCap = (pages::kUnit - 10u) / (s->keys.length + (s->keys.Text() ? 10u : 4u));
  uint64_t x = (s->estimate + leafCap - 1) / leafCap;
  uint16_t k = 1;
  while (x >= 2) {
    x = (x + branchCap - 1) / branchCap;
    ++k;
  }
  return static_cast<uint16_t>(std::max<uint16_t>(k, 2) - 1);
}

IdxBuildStats IdxBuildStatsOf(const IdxBuildState* s) {
  IdxBuildStats st;
  st.pairs = s->pairs;
  st.sortPageSize = s->P;
  st.sortPages = static_cast<uint32_t>(s->inUse.size());
  st.spilledBlocks = s->spilledBlocks;
  st.mergePasses = s->passes;
  st.branchLevels = s->levels;
  return st;
}

// The B+ tree of an index tag: page allocation, key maintenance and the cursor.
//
// How a change keeps the tree sound:
//   - a leaf is listed in the bottom branch under its highest key unless it holds only the
//     rest of the previous leaf's last record list; branch entries above hold the highest
//     key of their child branch. Keys of one level ascend strictly, so a leaf's (or a
//     branch's) entry is found by descending with its highest key;
//   - a leaf change is written first; then Reconcile compares, for each leaf touched,
//     whether it is listed and under which key before and after, and removes, re-keys and
//     inserts bottom-branch entries to match (removals and re-keys first, so that keys stay
//     unique while it works);
//   - a branch that overflows splits into a new lower half and the old page; the lower
//     half's highest key goes into the parent, and a split root gets a new root above it.
#include "index/btree.h"

#include <algorithm>
#include <cstring>

#include "core/dos.h"
#include "index/adxfile.h"
#include "index/pagecheck.h"

using namespace pages;

namespace {

constexpr uint32_t kFirstPageOffset = 8;  // header offset 8: u16 first page of the area
constexpr uint32_t kAllocOffset = 10;      // header offsets 10 to 21: next page, two list heads

int16_t ReadAt(int16_t file, uint32_t offset, void* buffer, uint32_t n) {
  return AdxReadAt(file, offset, buffer, n) == 0 ? 0 : BT_PAGE_IO;
}

int16_t WriteAt(int16_t file, uint32_t offset, const void* buffer, uint32_t n) {
  return AdxWriteAt(file, offset, buffer, n) == 0 ? 0 : BT_PAGE_IO;
}

// A leaf decoded for a split.
struct Entry {
  std::vector<uint8_t> key;
  std::vector<uint32_t> recnos;
  uint32_t Bytes() const { return kLeafDirEntry + static_cast<uint32_t>(key.size() + 4 * recnos.size()); }
};

}  // namespace

struct LeafImage {
  uint32_t page = kNoPage;
  uint16_t flags = 0;
  uint32_t prev = kNoPage, next = kNoPage;
  std::vector<Entry> entries;

  void Decode(uint32_t p, const uint8_t* bytes, uint16_t size) {
    page = p;
    flags = LeafFlags(bytes);
    prev = LeafPrev(bytes);
    next = LeafNext(bytes);
    const uint16_t n = LeafCount(bytes);
    entries.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
      const uint16_t kl = LeafKeyLength(bytes, i, size);
      const uint8_t* k = LeafKey(bytes, i);
      entries[i].key.assign(k, k + kl);
      entries[i].recnos.resize(LeafEntryRecnos(bytes, i));
      for (uint16_t j = 0; j < entries[i].recnos.size(); ++j) entries[i].recnos[j] = LeafRecno(bytes, i, j, size);
    }
  }
  uint32_t Bytes(size_t from, size_t to) const {
    uint32_t b = 0;
    for (size_t i = from; i < to; ++i) b += entries[i].Bytes();
    return b;
  }
  // False when the entries do not fit the page.
  bool Encode(uint8_t* out, uint16_t size) const {
    LeafInit(out, size, prev, next);
    LeafSetFlags(out, flags);
    for (const Entry& e : entries)
      if (!LeafAppend(out, size, e.key.data(), static_cast<uint16_t>(e.key.size()), e.recnos.data(),
                      static_cast<uint16_t>(e.recnos.size())))
        return false;
    return true;
  }
};

struct Btree::BranchImage {
  bool bottom = false;
  std::vector<Entry> entries;  // key and, in recnos[0], the child

  void Decode(const uint8_t* p, const BtreeKey& k) {
    bottom = BranchBottom(p);
    const uint16_t n = BranchCount(p);
    entries.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
      const uint8_t* key = BranchKey(p, i, k.Text(), k.length);
      entries[i].key.assign(key, key + BranchKeyLength(p, i, k.Text(), k.length));
      entries[i].recnos.assign(1, BranchChild(p, i, k.Text(), k.length));
    }
  }
  bool Encode(uint8_t* out, const BtreeKey& k, size_t from, size_t to) const {
    BranchInit(out, bottom);
    for (size_t i = from; i < to; ++i)
      if (!BranchAppend(out, k.Text(), k.length, entries[i].key.data(),
                        static_cast<uint16_t>(entries[i].key.size()), entries[i].recnos[0]))
        return false;
    return true;
  }
  uint32_t BytesOf(const BtreeKey& k, size_t from, size_t to) const {
    uint32_t text = 0;
    for (size_t i = from; i < to; ++i) text += static_cast<uint32_t>(entries[i].key.size());
    return BranchBytes(static_cast<uint16_t>(to - from), text, k.Text(), k.length);
  }
  void Set(size_t i, const uint8_t* key, uint16_t length, uint32_t child) {
    entries[i].key.assign(key, key + length);
    entries[i].recnos.assign(1, child);
  }
};

// ----- page area -----

void BtForgetAlloc(BtreeStore* s) { s->loaded = false; }

namespace {
int16_t EnsureAlloc(BtreeStore* s) { return s->inHeader && !s->loaded ? BtLoadAlloc(s) : 0; }
}  // namespace

int16_t BtLoadAlloc(BtreeStore* s) {
  if (!s->inHeader) return 0;
  uint8_t raw[14];
  if (ReadAt(s->file, kFirstPageOffset, raw, 14) != 0) return BT_ALLOC_READ;
  s->loaded = true;
  s->firstPage = LeGet16(raw);
  s->nextPage = LeGet32(raw + 2);
  s->freeBranch = LeGet32(raw + 6);
  s->freeLeaf = LeGet32(raw + 10);
  return 0;
}

int16_t BtSaveAlloc(BtreeStore* s) {
  if (!s->inHeader) return 0;
  uint8_t raw[12];
  LePut32(raw, s->nextPage);
  LePut32(raw + 4, s->freeBranch);
  LePut32(raw + 8, s->freeLeaf);
  return WriteAt(s->file, kAllocOffset, raw, 12) == 0 ? 0 : BT_ALLOC_WRITE;
}

bool BtRunInArea(const BtreeStore* s, uint32_t page, uint32_t units) {
  return page >= s->firstPage && page < s->nextPage && s->nextPage - page >= units;
}

int16_t BtReadPage(const BtreeStore* s, uint32_t page, uint32_t size, uint8_t* out) {
  if (page == kNoPage) return BT_NOT_FOUND;
  return ReadAt(s->file, page * kUnit, out, size);
}

int16_t BtWritePage(const BtreeStore* s, uint32_t page, uint32_t size, const uint8_t* in) {
  if (page == kNoPage) return BT_NOT_FOUND;
  return WriteAt(s->file, page * kUnit, in, size);
}

int16_t BtAllocPage(BtreeStore* s, bool branch, uint32_t* page) {
  if (int16_t rc = EnsureAlloc(s); rc != 0) return rc;
  const uint32_t units = branch ? 1 : s->leafSize / kUnit;
  uint32_t& head = branch ? s->freeBranch : s->freeLeaf;
  if (head != kNoPage) {
    uint8_t run[kFreeRunHead];
    // A list head that points outside the page area or at a page that is no free run is
    // dropped: the pages it held stay unused rather than being handed out twice.
    if (BtRunInArea(s, head, units) && ReadAt(s->file, head * kUnit, run, kFreeRunHead) == 0 &&
        FreeRunIs(run) && FreeRunPages(run) >= 1) {
      const uint32_t count = FreeRunPages(run);
      if (count > 1) {
        *page = head + (count - 1) * units;
        LePut32(run + 8, count - 1);
        if (WriteAt(s->file, head * kUnit, run, kFreeRunHead) != 0) return BT_ALLOC_WRITE;
        return 0;
      }
      *page = head;
      head = FreeRunNext(run);
      return BtSaveAlloc(s);
    }
    head = kNoPage;
  }
  *page = s->nextPage;
  s->nextPage += units;
  return BtSaveAlloc(s);
}

int16_t BtFreePages(BtreeStore* s, uint32_t page, uint32_t count, bool branch) {
  if (int16_t rc = EnsureAlloc(s); rc != 0) return rc;
  const uint32_t units = branch ? count : count * (s->leafSize / kUnit);
  if (!BtRunInArea(s, page, units)) return BT_PAGE_IO;
  if (page + units == s->nextPage) {
    s->nextPage = page;
    return BtSaveAlloc(s);
  }
  uint32_t& head = branch ? s->freeBranch : s->freeLeaf;
  uint8_t run[kFreeRunHead];
  FreeRunPut(run, head, count);
  if (WriteAt(s->file, page * kUnit, run, kFreeRunHead) != 0) return BT_ALLOC_WRITE;
  head = page;
  return BtSaveAlloc(s);
}

// ----- keys -----

int BtreeKey::Compare(const uint8_t* a, const uint8_t* b) const {
  if (type == 8) return EXPRCMPVALS(a, b, expr);
  if (type > 8) return std::memcmp(a, b, static_cast<size_t>(type - 9));
  return CMPVALUES(a, b, type, 0);
}

namespace {

// First entry of the leaf whose key is not below key: its index (n when every key is
// below) and the comparison of key with it.
uint16_t LeafSearch(const BtreeKey& k, const uint8_t* p, const uint8_t* key, int* cmp) {
  int lo = 0, hi = LeafCount(p);
  *cmp = 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = k.Compare(key, LeafKey(p, static_cast<uint16_t>(mid)));
    if (c <= 0) {
      hi = mid;
      *cmp = c;
    } else {
      lo = mid + 1;
    }
  }
  if (lo < LeafCount(p)) *cmp = k.Compare(key, LeafKey(p, static_cast<uint16_t>(lo)));
  return static_cast<uint16_t>(lo);
}

// The same for a branch: the first entry not below key, n when all are below.
uint16_t BranchSearch(const BtreeKey& k, const uint8_t* p, const uint8_t* key) {
  int lo = 0, hi = BranchCount(p);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (k.Compare(key, BranchKey(p, static_cast<uint16_t>(mid), k.Text(), k.length)) <= 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return static_cast<uint16_t>(lo);
}

// Makes room for `bytes` more bytes in front of the data of entries from..n-1 and in
// entry `from`'s data at `at` (a byte offset inside the data block [start, at)); the
// offsets of entries from..n-1 drop by bytes.
void OpenGap(uint8_t* p, uint16_t size, uint16_t from, uint16_t at, uint16_t bytes) {
  const uint16_t start = LeafDataStart(p, size);
  std::memmove(p + start - bytes, p + start, at - start);
  for (uint16_t i = from; i < LeafCount(p); ++i)
    LeafSetEntry(p, i, LeafEntryRecnos(p, i), static_cast<uint16_t>(LeafEntryOffset(p, i) - bytes));
}

// The reverse: closes `bytes` bytes ending at `at`.
void CloseGap(uint8_t* p, uint16_t size, uint16_t from, uint16_t at, uint16_t bytes) {
  const uint16_t start = LeafDataStart(p, size);
  std::memmove(p + start + bytes, p + start, at - bytes - start);
  for (uint16_t i = from; i < LeafCount(p); ++i)
    LeafSetEntry(p, i, LeafEntryRecnos(p, i), static_cast<uint16_t>(LeafEntryOffset(p, i) + bytes));
}

}  // namespace

// ----- leaves and listings -----

int16_t Btree::ReadLeaf(uint32_t p) {
  int16_t rc = BtReadTreePage(store, keyDef, p, false, leaf);
  if (rc != 0) {
    slot = -1;
    return rc;
  }
  page = p;
  return 0;
}

int16_t Btree::LeafListing(uint32_t p, const uint8_t* image, Listing* out) const {
  out->page = p;
  out->listed = LeafCount(image) > 0 && !LeafOnlyContinuation(image);
  out->highest.clear();
  if (out->listed) {
    const uint16_t last = static_cast<uint16_t>(LeafCount(image) - 1);
    const uint8_t* k = LeafKey(image, last);
    out->highest.assign(k, k + LeafKeyLength(image, last, store->leafSize));
  }
  return 0;
}

int16_t Btree::SetRoot(uint32_t r) {
  root = r;
  return rootChanged ? rootChanged(context, r) : 0;
}

// The links of a leaf head come from the file: a neighbour is written only when it lies
// inside the page area, checked for both neighbours before a change writes anything.
int16_t Btree::LinksInArea(uint32_t a, uint32_t b) {
  if (int16_t rc = EnsureAlloc(store); rc != 0) return rc;
  const uint32_t units = store->leafSize / kUnit;
  for (const uint32_t p : {a, b})
    if (p != kNoPage && !BtRunInArea(store, p, units)) return BT_PAGE_IO;
  return 0;
}

int16_t Btree::PatchLink(uint32_t p, bool next, uint32_t value) {
  if (int16_t rc = LinksInArea(p, kNoPage); rc != 0) return rc;
  uint8_t raw[4];
  LePut32(raw, value);
  return WriteAt(store->file, p * kUnit + (next ? 8 : 4), raw, 4);
}

int16_t Btree::PatchFlags(uint32_t p, uint16_t clear, uint16_t set, Listing* before, Listing* after) {
  std::vector<uint8_t> other(store->leafSize);
  int16_t rc = LinksInArea(p, kNoPage);
  if (rc == 0) rc = BtReadTreePage(store, keyDef, p, false, other.data());
  if (rc != 0) return rc;
  if (before) LeafListing(p, other.data(), before);
  LeafSetFlags(other.data(), static_cast<uint16_t>((LeafFlags(other.data()) & ~clear) | set));
  if (after) LeafListing(p, other.data(), after);
  return WriteAt(store->file, p * kUnit + 2, other.data() + 2, 2);
}

// ----- descent -----

// Descends from the root: with a key through the first entry not below it (the last
// entry when all are below), without one along the first or last entry. path gets each
// branch and the entry taken; insertAt the bottom branch's position for the key (its
// entry count when all are below); leafPage the leaf reached.
int16_t Btree::Walk(const uint8_t* key, bool last, std::vector<Step>* path, uint16_t* insertAt, uint32_t* leafPage) {
  uint8_t branch[kUnit];
  uint32_t p = root;
  steps_ = 0;
  for (int depth = 0;; ++depth) {
    if (depth > 64) return BT_PAGE_IO;  // a loop in the pages
    int16_t rc = BtReadTreePage(store, keyDef, p, true, branch);
    if (rc != 0) return rc;
    const uint16_t n = BranchCount(branch);
    if (n == 0) return BT_NOT_FOUND;
    const uint16_t i = key ? BranchSearch(keyDef, branch, key) : last ? static_cast<uint16_t>(n - 1) : 0;
    const uint16_t taken = i == n ? static_cast<uint16_t>(n - 1) : i;
    if (path) path->push_back({p, taken});
    p = BranchChild(branch, taken, keyDef.Text(), keyDef.length);
    if (BranchBottom(branch)) {
      if (insertAt) *insertAt = i;
      if (leafPage) *leafPage = p;
      return 0;
    }
  }
}

int16_t Btree::DescendTo(const uint8_t* key) {
  uint32_t p = kNoPage;
  int16_t rc = Walk(key, false, nullptr, nullptr, &p);
  return rc != 0 ? rc : ReadLeaf(p);
}

// ----- branch levels -----

int16_t Btree::SeparatorPath(const uint8_t* key, std::vector<Step>* path, uint16_t* insertAt) {
  return Walk(key, false, path, insertAt, nullptr);
}

int16_t Btree::SeparatorInsert(const uint8_t* key, uint32_t child) {
  if (root == kNoPage) {
    uint8_t branch[kUnit];
    uint32_t r = kNoPage;
    int16_t rc = BtAllocPage(store, true, &r);
    if (rc != 0) return rc;
    BranchInit(branch, true);
    BranchAppend(branch, keyDef.Text(), keyDef.length, key, keyDef.Stored(key), child);
    rc = BtWritePage(store, r, kUnit, branch);
    if (rc != 0) return rc;
    return SetRoot(r);
  }
  std::vector<Step> path;
  uint16_t at = 0;
  int16_t rc = SeparatorPath(key, &path, &at);
  if (rc != 0) return rc;
  return BranchInsertAt(path, path.size() - 1, at, key, child);
}

namespace {
// True when the bottom-branch entry at the end of path is (key, child).
bool EntryIs(const BtreeStore* s, const BtreeKey& k, uint32_t page, uint16_t i, const uint8_t* key,
             uint32_t child) {
  uint8_t branch[kUnit];
  if (BtReadTreePage(s, k, page, true, branch) != 0 || i >= BranchCount(branch)) return false;
  return BranchChild(branch, i, k.Text(), k.length) == child &&
         k.Compare(key, BranchKey(branch, i, k.Text(), k.length)) == 0;
}
}  // namespace

int16_t Btree::SeparatorRemove(const uint8_t* key, uint32_t child) {
  std::vector<Step> path;
  uint16_t at = 0;
  int16_t rc = SeparatorPath(key, &path, &at);
  if (rc != 0) return rc;
  if (!EntryIs(store, keyDef, path.back().page, at, key, child)) return BT_NOT_FOUND;
  return BranchRemoveAt(path, path.size() - 1, at);
}

int16_t Btree::SeparatorRekey(const uint8_t* oldKey, const uint8_t* newKey, uint32_t child) {
  std::vector<Step> path;
  uint16_t at = 0;
  int16_t rc = SeparatorPath(oldKey, &path, &at);
  if (rc != 0) return rc;
  if (!EntryIs(store, keyDef, path.back().page, at, oldKey, child)) return BT_NOT_FOUND;
  return BranchSetKey(path, path.size() - 1, newKey);
}

int16_t Btree::BranchInsertAt(std::vector<Step>& path, size_t d, uint16_t i, const uint8_t* key,
                              uint32_t child) {
  uint8_t branch[kUnit];
  int16_t rc = BtReadTreePage(store, keyDef, path[d].page, true, branch);
  if (rc != 0) return rc;
  BranchImage image;
  image.Decode(branch, keyDef);
  image.entries.insert(image.entries.begin() + i, Entry{});
  image.Set(i, key, keyDef.Stored(key), child);
  return StoreBranch(path, d, image, i + 1u == image.entries.size());
}

int16_t Btree::BranchSetKey(std::vector<Step>& path, size_t d, const uint8_t* key) {
  uint8_t branch[kUnit];
  int16_t rc = BtReadTreePage(store, keyDef, path[d].page, true, branch);
  if (rc != 0) return rc;
  const uint16_t i = path[d].index, n = BranchCount(branch);
  if (i >= n) return BT_PAGE_IO;
  const uint16_t length = keyDef.Stored(key);
  if (BranchKeyLength(branch, i, keyDef.Text(), keyDef.length) == length) {
    // The common case: the key keeps its length and is written over the old one.
    std::memcpy(const_cast<uint8_t*>(BranchKey(branch, i, keyDef.Text(), keyDef.length)), key, length);
    rc = BtWritePage(store, path[d].page, kUnit, branch);
    if (rc != 0 || i + 1 != n || d == 0) return rc;
    return BranchSetKey(path, d - 1, key);
  }
  BranchImage image;
  image.Decode(branch, keyDef);
  image.Set(i, key, length, image.entries[i].recnos[0]);
  return StoreBranch(path, d, image, i + 1 == n);
}

int16_t Btree::BranchRemoveAt(std::vector<Step>& path, size_t d, uint16_t i) {
  uint8_t branch[kUnit];
  int16_t rc = BtReadTreePage(store, keyDef, path[d].page, true, branch);
  if (rc != 0) return rc;
  BranchImage image;
  image.Decode(branch, keyDef);
  if (i >= image.entries.size()) return BT_PAGE_IO;
  image.entries.erase(image.entries.begin() + i);
  return StoreBranch(path, d, image, i == image.entries.size());
}

int16_t Btree::StoreBranch(std::vector<Step>& path, size_t d, BranchImage& image, bool lastChanged) {
  const uint32_t p = path[d].page;
  const size_t n = image.entries.size();
  if (n == 0) {
    int16_t rc = BtFreePages(store, p, 1, true);
    if (rc != 0) return rc;
    if (d == 0) return SetRoot(kNoPage);
    return BranchRemoveAt(path, d - 1, path[d - 1].index);
  }
  uint8_t out[kUnit];
  if (BranchRoom(image.BytesOf(keyDef, 0, n)) && image.Encode(out, keyDef, 0, n)) {
    int16_t rc = BtWritePage(store, p, kUnit, out);
    if (rc != 0 || !lastChanged || d == 0) return rc;
    return BranchSetKey(path, d - 1, image.entries.back().key.data());
  }
  // Split: the lower half goes to a new page, the upper half stays.
  size_t m = n / 2;
  if (keyDef.Text()) {
    const uint32_t half = image.BytesOf(keyDef, 0, n) / 2;
    for (m = 1; m < n - 1 && image.BytesOf(keyDef, 0, m + 1) <= half; ++m) {
    }
  }
  if (m == 0) m = 1;
  uint32_t lower = kNoPage;
  int16_t rc = BtAllocPage(store, true, &lower);
  if (rc != 0) return rc;
  if (!image.Encode(out, keyDef, 0, m)) return BT_PAGE_IO;
  rc = BtWritePage(store, lower, kUnit, out);
  if (rc != 0) return rc;
  if (!image.Encode(out, keyDef, m, n)) return BT_PAGE_IO;
  rc = BtWritePage(store, p, kUnit, out);
  if (rc != 0) return rc;
  const Entry& lowerLast = image.entries[m - 1];
  if (lastChanged && d > 0) {
    // The page's new highest key goes up first; a text key that grows may split the
    // parent, so the lower half's entry is placed by a fresh descent afterwards.
    rc = BranchSetKey(path, d - 1, image.entries.back().key.data());
    if (rc != 0) return rc;
    const size_t height = path.size() - d;
    std::vector<Step> fresh;
    uint16_t at = 0;
    rc = SeparatorPath(lowerLast.key.data(), &fresh, &at);
    if (rc != 0) return rc;
    if (fresh.size() < height + 1) return BT_PAGE_IO;
    const size_t parent = fresh.size() - height - 1;
    return BranchInsertAt(fresh, parent, fresh[parent].index, lowerLast.key.data(), lower);
  }
  if (d == 0) {
    uint32_t r = kNoPage;
    rc = BtAllocPage(store, true, &r);
    if (rc != 0) return rc;
    BranchInit(out, false);
    BranchAppend(out, keyDef.Text(), keyDef.length, lowerLast.key.data(),
                 static_cast<uint16_t>(lowerLast.key.size()), lower);
    BranchAppend(out, keyDef.Text(), keyDef.length, image.entries.back().key.data(),
                 static_cast<uint16_t>(image.entries.back().key.size()), p);
    rc = BtWritePage(store, r, kUnit, out);
    if (rc != 0) return rc;
    return SetRoot(r);
  }
  return BranchInsertAt(path, d - 1, path[d - 1].index, lowerLast.key.data(), lower);
}

int16_t Btree::Reconcile(const std::vector<Listing>& before, const std::vector<Listing>& after) {
  for (size_t i = 0; i < before.size(); ++i) {
    const Listing &b = before[i], &a = after[i];
    int16_t rc = 0;
    if (b.listed && !a.listed)
      rc = SeparatorRemove(b.highest.data(), b.page);
    else if (b.listed && a.listed && keyDef.Compare(b.highest.data(), a.highest.data()) != 0)
      rc = SeparatorRekey(b.highest.data(), a.highest.data(), b.page);
    else if (b.listed && a.listed && b.highest.size() != a.highest.size())
      rc = SeparatorRekey(b.highest.data(), a.highest.data(), b.page);
    if (rc != 0) return rc;
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].listed || !after[i].listed) continue;
    int16_t rc = SeparatorInsert(after[i].highest.data(), after[i].page);
    if (rc != 0) return rc;
  }
  return 0;
}

// ----- key maintenance -----

int16_t Btree::StartTree(const uint8_t* key, uint32_t recno) {
  uint32_t p = kNoPage;
  int16_t rc = BtAllocPage(store, false, &p);
  if (rc != 0) return rc;
  LeafInit(leaf, store->leafSize, kNoPage, kNoPage);
  LeafAppend(leaf, store->leafSize, key, keyDef.Stored(key), &recno, 1);
  rc = BtWritePage(store, p, store->leafSize, leaf);
  if (rc == 0) rc = SeparatorInsert(key, p);
  if (rc != 0) BtFreePages(store, p, 1, false);
  slot = -1;
  return rc;
}

int16_t Btree::WriteSplit(const std::vector<Listing>& before, LeafImage& image) {
  const uint32_t capacity = store->leafSize - kLeafHead;
  const uint32_t total = image.Bytes(0, image.entries.size()), half = total / 2;
  // Find the entry that crosses the middle; a long record list is divided there.
  size_t s = 0;
  uint32_t acc = 0;
  while (s < image.entries.size() && acc + image.entries[s].Bytes() <= half) acc += image.entries[s++].Bytes();
  size_t keep = 0;  // record numbers of entry s that go into the lower page
  if (s < image.entries.size()) {
    const Entry& e = image.entries[s];
    const uint32_t fixed = kLeafDirEntry + static_cast<uint32_t>(e.key.size());
    if (e.recnos.size() >= 2 && half >= acc + fixed + 4)
      keep = std::min<size_t>((half - acc - fixed) / 4, e.recnos.size() - 1);
    if (s == 0 && keep == 0) {
      if (e.recnos.size() >= 2)
        keep = e.recnos.size() / 2;
      else
        s = 1;  // a single entry that is too big for half goes whole into the lower page
    }
  }
  LeafImage lower, upper;
  lower.entries.assign(image.entries.begin(), image.entries.begin() + static_cast<std::ptrdiff_t>(s));
  upper.entries.assign(image.entries.begin() + static_cast<std::ptrdiff_t>(s), image.entries.end());
  const bool divided = keep > 0;
  if (divided) {
    Entry& u = upper.entries.front();
    Entry part{u.key, std::vector<uint32_t>(u.recnos.begin(), u.recnos.begin() + static_cast<std::ptrdiff_t>(keep))};
    u.recnos.erase(u.recnos.begin(), u.recnos.begin() + static_cast<std::ptrdiff_t>(keep));
    lower.entries.push_back(std::move(part));
  }
  if (lower.entries.empty() || upper.entries.empty() || lower.Bytes(0, lower.entries.size()) > capacity ||
      upper.Bytes(0, upper.entries.size()) > capacity)
    return BT_PAGE_IO;
  // The previous leaf is patched last: its link is checked before anything is written.
  int16_t rc = LinksInArea(image.prev, kNoPage);
  if (rc != 0) return rc;
  uint32_t newPage = kNoPage;
  rc = BtAllocPage(store, false, &newPage);
  if (rc != 0) return rc;
  lower.page = newPage;
  lower.prev = image.prev;
  lower.next = image.page;
  lower.flags = static_cast<uint16_t>((image.flags & kLeafContinued) | (divided ? kLeafContinues : 0));
  upper.page = image.page;
  upper.prev = newPage;
  upper.next = image.next;
  upper.flags = static_cast<uint16_t>((image.flags & kLeafContinues) | (divided ? kLeafContinued : 0));
  std::vector<uint8_t> out(store->leafSize);
  if (!lower.Encode(out.data(), store->leafSize)) return BT_PAGE_IO;
  rc = BtWritePage(store, newPage, store->leafSize, out.data());
  std::vector<Listing> beforeBoth = {before[0], Listing{newPage, false, {}}};
  std::vector<Listing> after(2);
  LeafListing(image.page, out.data(), &after[1]);
  after[1].page = newPage;
  if (rc == 0 && upper.Encode(out.data(), store->leafSize)) {
    rc = BtWritePage(store, image.page, store->leafSize, out.data());
  } else if (rc == 0) {
    rc = BT_PAGE_IO;
  }
  if (rc != 0) return rc;
  LeafListing(image.page, out.data(), &after[0]);
  if (image.prev != kNoPage) {
    rc = PatchLink(image.prev, true, newPage);
    if (rc != 0) return rc;
  }
  slot = -1;
  return Reconcile(beforeBoth, after);
}

int16_t Btree::Insert(const uint8_t* key, uint32_t recno) {
  BtForgetAlloc(store);
  if (root == kNoPage) return StartTree(key, recno);
  std::vector<Step> path;
  uint32_t reached = kNoPage;
  int16_t rc = Walk(key, false, &path, nullptr, &reached);
  if (rc == 0) rc = ReadLeaf(reached);
  if (rc != 0) return rc;
  const uint16_t size = store->leafSize;
  int cmp = 0;
  uint16_t s = LeafSearch(keyDef, leaf, key, &cmp);
  uint16_t j = 0;          // list position for a new record number of a present key
  bool newEntry = true;
  if (s == LeafCount(leaf)) {
    // Above every key: behind the last list, which may go on over further pages.
    while ((LeafFlags(leaf) & kLeafContinues) && LeafNext(leaf) != kNoPage)
      if ((rc = StepLeaf(LeafNext(leaf), true)) != 0) return rc;
    s = LeafCount(leaf);
  } else if (cmp == 0) {
    newEntry = false;
    for (;;) {
      const uint16_t count = LeafEntryRecnos(leaf, s);
      j = 0;
      while (j < count && LeafRecno(leaf, s, j, size) < recno) ++j;
      if (j < count && LeafRecno(leaf, s, j, size) == recno) return 0;
      if (j < count || s + 1 != LeafCount(leaf) || !(LeafFlags(leaf) & kLeafContinues) ||
          LeafNext(leaf) == kNoPage)
        break;
      if ((rc = StepLeaf(LeafNext(leaf), true)) != 0) return rc;
      s = 0;
    }
  }
  const uint32_t target = page;
  // A leaf reached over the links of others is written only inside the page area.
  if (steps_ > 0 && (rc = LinksInArea(target, kNoPage)) != 0) return rc;
  const bool atEnd = newEntry && s == LeafCount(leaf);
  std::vector<Listing> before(1);
  if (atEnd) LeafListing(target, leaf, &before[0]);
  const uint16_t keyLength = keyDef.Stored(key);
  const uint32_t need = newEntry ? kLeafDirEntry + keyLength + 4u : 4u;
  slot = -1;
  if (LeafFreeSpace(leaf, size) >= static_cast<int32_t>(need)) {
    if (newEntry) {
      const uint16_t n = LeafCount(leaf);
      const uint16_t end = LeafEntryEnd(leaf, s, size);
      OpenGap(leaf, size, s, end, static_cast<uint16_t>(keyLength + 4));
      std::memmove(leaf + kLeafHead + 4 * (s + 1), leaf + kLeafHead + 4 * s, 4u * (n - s));
      const uint16_t offset = static_cast<uint16_t>(end - keyLength - 4);
      LeafSetEntry(leaf, s, 1, offset);
      LeafSetCount(leaf, static_cast<uint16_t>(n + 1));
      std::memcpy(leaf + offset, key, keyLength);
      LePut32(leaf + offset + keyLength, recno);
    } else {
      const uint16_t at = static_cast<uint16_t>(LeafEntryOffset(leaf, s) + LeafKeyLength(leaf, s, size) + 4u * j);
      const uint16_t count = LeafEntryRecnos(leaf, s);
      OpenGap(leaf, size, s, at, 4);
      LeafSetEntry(leaf, s, static_cast<uint16_t>(count + 1), LeafEntryOffset(leaf, s));
      LePut32(leaf + at - 4, recno);
    }
    rc = BtWritePage(store, target, size, leaf);
    if (rc != 0 || !atEnd) return rc;
    // A new highest key of the leaf the descent reached: its entry is the last one taken
    // on the path, and only the separators change.
    if (target == reached) return BranchSetKey(path, path.size() - 1, key);
    std::vector<Listing> after(1);
    LeafListing(target, leaf, &after[0]);
    return Reconcile(before, after);
  }
  // No room: the page is split with the new pair in it.
  if (!atEnd) LeafListing(target, leaf, &before[0]);
  LeafImage image;
  image.Decode(target, leaf, size);
  if (newEntry) {
    image.entries.insert(image.entries.begin() + s, Entry{std::vector<uint8_t>(key, key + keyLength), {recno}});
  } else {
    auto& list = image.entries[s].recnos;
    list.insert(list.begin() + j, recno);
  }
  return WriteSplit(before, image);
}

int16_t Btree::Remove(const uint8_t* key, uint32_t recno) {
  BtForgetAlloc(store);
  int16_t rc = 0;
  rc = SeekRecno(key, recno);
  if (rc != 0) return rc;
  const uint16_t size = store->leafSize;
  const uint32_t q = page;
  const uint16_t s = static_cast<uint16_t>(slot), n = LeafCount(leaf), count = LeafEntryRecnos(leaf, s);
  const uint16_t flags = LeafFlags(leaf);
  slot = -1;
  if (steps_ > 0 && (rc = LinksInArea(q, kNoPage)) != 0) return rc;
  if (count >= 2) {
    const uint16_t at = static_cast<uint16_t>(LeafEntryOffset(leaf, s) + LeafKeyLength(leaf, s, size) + 4u * (pos + 1));
    CloseGap(leaf, size, s, at, 4);
    LeafSetEntry(leaf, s, static_cast<uint16_t>(count - 1), LeafEntryOffset(leaf, s));
    return BtWritePage(store, q, size, leaf);
  }
  std::vector<Listing> before(1), after(1);
  LeafListing(q, leaf, &before[0]);
  const uint32_t prev = LeafPrev(leaf), next = LeafNext(leaf);
  if (n >= 2) {
    uint16_t newFlags = flags;
    const bool fixNext = s == n - 1 && (flags & kLeafContinues) && next != kNoPage;
    const bool fixPrev = s == 0 && (flags & kLeafContinued) && prev != kNoPage;
    if (s == n - 1) newFlags = static_cast<uint16_t>(newFlags & ~kLeafContinues);
    if (s == 0) newFlags = static_cast<uint16_t>(newFlags & ~kLeafContinued);
    if ((fixPrev || fixNext) && (rc = LinksInArea(fixPrev ? prev : kNoPage, fixNext ? next : kNoPage)) != 0)
      return rc;
    const uint16_t bytes = static_cast<uint16_t>(LeafEntryEnd(leaf, s, size) - LeafEntryOffset(leaf, s));
    CloseGap(leaf, size, static_cast<uint16_t>(s + 1), LeafEntryEnd(leaf, s, size), bytes);
    std::memmove(leaf + kLeafHead + 4 * s, leaf + kLeafHead + 4 * (s + 1), 4u * (n - s - 1));
    LeafSetCount(leaf, static_cast<uint16_t>(n - 1));
    LeafSetFlags(leaf, newFlags);
    rc = BtWritePage(store, q, size, leaf);
    if (rc != 0) return rc;
    LeafListing(q, leaf, &after[0]);
    if (fixPrev && (rc = PatchFlags(prev, kLeafContinues, 0, nullptr, nullptr)) != 0) return rc;
    if (fixNext) {
      before.emplace_back();
      after.emplace_back();
      if ((rc = PatchFlags(next, kLeafContinued, 0, &before[1], &after[1])) != 0) return rc;
    }
    return Reconcile(before, after);
  }
  // The page's last pair: the page leaves the chain and is freed.
  after[0] = Listing{q, false, {}};
  if ((rc = LinksInArea(prev, next)) != 0) return rc;
  if (prev != kNoPage) {
    rc = PatchLink(prev, true, next);
    if (rc == 0 && (flags & kLeafContinued) && !(flags & kLeafContinues))
      rc = PatchFlags(prev, kLeafContinues, 0, nullptr, nullptr);
    if (rc != 0) return rc;
  }
  if (next != kNoPage) {
    rc = PatchLink(next, false, prev);
    if (rc != 0) return rc;
    before.emplace_back();
    after.emplace_back();
    const bool stays = (flags & kLeafContinued) != 0;
    rc = PatchFlags(next, (flags & kLeafContinues) && !stays ? kLeafContinued : 0, 0, &before[1], &after[1]);
    if (rc != 0) return rc;
  }
  rc = BtFreePages(store, q, 1, false);
  if (rc != 0) return rc;
  return Reconcile(before, after);
}

// Every page of the tree is found and checked before the first is freed, so that a damaged
// tree answers BT_PAGE_IO with nothing written: each page must lie inside the page area and
// no unit may be met twice, which also ends a walk round a loop once it has met more units
// than the area holds.
int16_t Btree::Release() {
  if (root == kNoPage) return 0;
  BtForgetAlloc(store);
  int16_t rc = EnsureAlloc(store);
  if (rc != 0) return rc;
  const uint32_t leafUnits = store->leafSize / kUnit, areaUnits = store->nextPage - store->firstPage;
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // (page, units) of the tree, branches first
  uint32_t units = 0;
  auto take = [&](uint32_t p, uint32_t n) {
    if (!BtRunInArea(store, p, n) || areaUnits - units < n) return false;
    units += n;
    runs.emplace_back(p, n);
    return true;
  };
  uint8_t branch[kUnit];
  std::vector<uint32_t> stack = {root};
  uint32_t firstLeaf = kNoPage;
  while (!stack.empty()) {
    const uint32_t p = stack.back();
    stack.pop_back();
    if (!take(p, 1)) return BT_PAGE_IO;
    if ((rc = BtReadTreePage(store, keyDef, p, true, branch)) != 0) return rc;
    const uint16_t n = BranchCount(branch);
    if (BranchBottom(branch)) {
      if (firstLeaf == kNoPage && n > 0) firstLeaf = BranchChild(branch, 0, keyDef.Text(), keyDef.length);
    } else {
      for (uint16_t i = n; i > 0; --i) stack.push_back(BranchChild(branch, i - 1, keyDef.Text(), keyDef.length));
    }
  }
  const size_t branches = runs.size();
  uint8_t head[kLeafHead];
  for (uint32_t p = firstLeaf; p != kNoPage; p = LeafNext(head)) {
    if (!take(p, leafUnits)) return BT_PAGE_IO;
    if ((rc = ReadAt(store->file, p * kUnit, head, kLeafHead)) != 0) return rc;
  }
  std::vector<std::pair<uint32_t, uint32_t>> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].first - sorted[i - 1].first < sorted[i - 1].second) return BT_PAGE_IO;
  for (size_t i = 0; i < runs.size(); ++i)
    if ((rc = BtFreePages(store, runs[i].first, 1, i < branches)) != 0) return rc;
  slot = -1;
  return SetRoot(kNoPage);
}

// ----- cursor -----

int16_t Btree::Seek(const uint8_t* key) {
  slot = -1;
  if (root == kNoPage) return BT_NOT_FOUND;
  int16_t rc = DescendTo(key);
  if (rc != 0) return rc;
  if (LeafCount(leaf) == 0) return BT_NOT_FOUND;
  int cmp = 0;
  const uint16_t s = LeafSearch(keyDef, leaf, key, &cmp);
  if (s == LeafCount(leaf)) {
    while ((LeafFlags(leaf) & kLeafContinues) && LeafNext(leaf) != kNoPage)
      if ((rc = StepLeaf(LeafNext(leaf), true)) != 0) return rc;
    slot = static_cast<int16_t>(LeafCount(leaf) - 1);
    pos = static_cast<uint16_t>(LeafEntryRecnos(leaf, static_cast<uint16_t>(slot)) - 1);
    return 2;
  }
  slot = static_cast<int16_t>(s);
  pos = 0;
  return cmp == 0 ? 0 : 1;
}

int16_t Btree::SeekAtRecno(const uint8_t* key, uint32_t recno) {
  int16_t rc = Seek(key);
  if (rc != 0) return rc;
  const uint16_t size = store->leafSize;
  for (;;) {
    const uint16_t s = static_cast<uint16_t>(slot), count = LeafEntryRecnos(leaf, s);
    while (pos < count && LeafRecno(leaf, s, pos, size) < recno) ++pos;
    if (pos < count) return 0;
    if (s + 1 != LeafCount(leaf) || !(LeafFlags(leaf) & kLeafContinues) || LeafNext(leaf) == kNoPage) {
      pos = static_cast<uint16_t>(count - 1);
      return 0;
    }
    if ((rc = StepLeaf(LeafNext(leaf), true)) != 0) return rc;
    slot = 0;
    pos = 0;
  }
}

int16_t Btree::SeekRecno(const uint8_t* key, uint32_t recno) {
  int16_t rc = SeekAtRecno(key, recno);
  if (rc < 0) return rc;
  if (rc != 0 || Recno() != recno) {
    slot = -1;
    return BT_NOT_FOUND;
  }
  return 0;
}

// Descends along the first (or last) child of every branch to a leaf.
int16_t Btree::EdgeLeaf(bool last) {
  slot = -1;
  uint32_t p = kNoPage;
  int16_t rc = Walk(nullptr, last, nullptr, nullptr, &p);
  if (rc == 0) rc = ReadLeaf(p);
  if (rc == 0 && LeafCount(leaf) == 0) rc = BT_NOT_FOUND;
  return rc;
}

int16_t Btree::First() {
  int16_t rc = EdgeLeaf(false);
  if (rc != 0) return rc;
  slot = 0;
  pos = 0;
  return 0;
}

int16_t Btree::Last() {
  int16_t rc = EdgeLeaf(true);
  // The last key's list may go on over leaves that have no branch entry of their own.
  while (rc == 0 && (LeafFlags(leaf) & kLeafContinues) && LeafNext(leaf) != kNoPage) rc = StepLeaf(LeafNext(leaf), true);
  if (rc != 0) return rc;
  if (LeafCount(leaf) == 0) return BT_NOT_FOUND;
  slot = static_cast<int16_t>(LeafCount(leaf) - 1);
  pos = static_cast<uint16_t>(LeafEntryRecnos(leaf, static_cast<uint16_t>(slot)) - 1);
  return 0;
}

// Moves to a neighbouring leaf (forward: over the next link); past either end of the chain
// the position ends. A sound chain is walked in one direction in fewer steps than the file
// holds leaves, so a walk that takes more goes round a loop of damaged links: BT_PAGE_IO.
// The file's size is looked at again before that is concluded, as other programs may have
// added leaves meanwhile.
int16_t Btree::StepLeaf(uint32_t to, bool forward) {
  if (to == kNoPage) {
    slot = -1;
    return BT_NOT_FOUND;
  }
  if (forward != stepsForward_) {
    stepsForward_ = forward;
    steps_ = 0;
  }
  if (++steps_ > stepLimit_) {
    uint32_t bytes = 0;
    if (Int21FileSize(store->file, &bytes) == 0) stepLimit_ = bytes / store->leafSize;
    if (steps_ > stepLimit_) {
      slot = -1;
      return BT_PAGE_IO;
    }
  }
  return ReadLeaf(to);
}

int16_t Btree::Next() {
  if (slot < 0) return BT_NOT_FOUND;
  ++pos;
  while (pos >= LeafEntryRecnos(leaf, static_cast<uint16_t>(slot))) {
    pos = 0;
    ++slot;
    if (slot >= LeafCount(leaf)) {
      int16_t rc = StepLeaf(LeafNext(leaf), true);
      if (rc != 0) return rc;
      slot = 0;
      if (LeafCount(leaf) == 0) {
        slot = -1;
        return BT_PAGE_IO;
      }
    }
  }
  return 0;
}

int16_t Btree::Prev() {
  if (slot < 0) return BT_NOT_FOUND;
  if (pos > 0) {
    --pos;
    return 0;
  }
  while (slot == 0) {
    int16_t rc = StepLeaf(LeafPrev(leaf), false);
    if (rc != 0) return rc;
    slot = static_cast<int16_t>(LeafCount(leaf));
  }
  --slot;
  pos = static_cast<uint16_t>(LeafEntryRecnos(leaf, static_cast<uint16_t>(slot)) - 1);
  return 0;
}

int16_t Btree::NextKey() {
  if (slot < 0) return BT_NOT_FOUND;
  ++slot;
  pos = 0;
  while (slot >= LeafCount(leaf)) {
    // Past the page: when its last list goes on, entry 0 of the next page is the same key.
    const bool continues = (LeafFlags(leaf) & kLeafContinues) != 0;
    int16_t rc = StepLeaf(LeafNext(leaf), true);
    if (rc != 0) return rc;
    slot = continues ? 1 : 0;
  }
  return 0;
}

uint32_t Btree::Recno() const {
  if (slot < 0) return 0;
  return LeafRecno(leaf, static_cast<uint16_t>(slot), pos, store->leafSize);
}

const uint8_t* Btree::CurrentKey(uint16_t* length) const {
  if (slot < 0) return nullptr;
  if (length) *length = LeafKeyLength(leaf, static_cast<uint16_t>(slot), store->leafSize);
  return LeafKey(leaf, static_cast<uint16_t>(slot));
}

int16_t Btree::CompareCurrent(const uint8_t* key) const {
  if (slot < 0) return BT_NOT_FOUND;
  const int c = keyDef.Compare(key, CurrentKey());
  return c == 0 ? 0 : (c < 0 ? 1 : 2);
}

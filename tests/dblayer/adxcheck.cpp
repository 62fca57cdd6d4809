// The companion index checker. Offsets and page layouts are decoded here byte by byte:
//
//   header: 0 version (3), 2 zero, 4 "MARD", 8 u16 first page, 10 u32 next page,
//           14 u32 branch free head, 18 u32 leaf free head, 22 u32 last serial,
//           26 u16 field area, 103 u16 N, 105 u16 T, 107/109/111 list offset/used/capacity,
//           113/115/117 expression offset/used/capacity, 119 u16 page unit (1024),
//           121 u16 leaf size (4096)
//   directory entry (16 bytes at 192 + 16 i): serial, root, key reference (field or
//           expression offset), kind + 4 x expression length, 4 zero bytes
//   leaf:   n, flags (bit 0 last list continues, bit 1 first list continued), prev, next,
//           n x {count, offset}, data from the page end down: key, count x u32 recno
//   branch: n, bottom flag, then text keys: n x {u16 key offset, u32 child} with the keys
//           packed from the page end; other keys: n x {key, u32 child}
//   free run: u32 -1, u32 next run, u32 pages in the run
#include "adxcheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "core/le.h"
#include "dblayer.h"
#include "talwexpr.h"

namespace {

// Ends leaf chains and free lists, and stands as the root of a tag whose tree is not to be walked.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kUnit = 1024;
constexpr uint32_t kLeafSize = 4096;
// Pages are numbered in units of 1024 bytes, so a leaf takes four units in a row and is named by
// the first.
constexpr uint32_t kLeafUnits = kLeafSize / kUnit;

// Writes the number in decimal.
std::string Hex(uint32_t v) { return std::to_string(v); }

// Who holds a page unit.
struct Owner {
  int kind = 0;       // 0 nobody, 1 a tree, 2 the branch free list, 3 the leaf free list
  uint16_t slot = 0;  // the tree's directory slot
};

// Expects an owner whose kind is not 0; Claim calls it for units that are already held.
std::string OwnerText(const Owner& o) {
  if (o.kind == 1) return "the tree of slot " + std::to_string(o.slot);
  return o.kind == 2 ? "the branch free list" : "the leaf free list";
}

// Collects findings instead of stopping at the first, and gives every unit of the page area at
// most one owner. File, options and report are held by reference and must outlive the checker.
class Checker {
 public:
  Checker(const std::vector<uint8_t>& file, const AdxCheckOptions& options, AdxCheckReport* report)
      : f_(file), options_(options), r_(*report) {}

  // The order matters. Header sets the offsets and limits that the other steps read with,
  // Directory supplies the tags, and trees and free lists claim their units. What is still
  // unclaimed can be told after that. A walk that breaks off early therefore also shows up as
  // unowned units.
  void Run() {
    if (!Header()) return;
    // One entry per unit from 0 on, so page numbers index it directly. Units below the first page
    // stay unowned, since Claim refuses them.
    owners_.assign(nextPage_, Owner{});
    Directory();
    // Works on the tags in the report itself, so the page counts and pairs that Tree gathers reach
    // the caller.
    for (AdxCheckTag& tag : r_.tags)
      if (tag.root != kNone) Tree(tag);
    r_.freeBranchPages = FreeList(14, 1, 2);
    r_.freeLeafPages = FreeList(18, kLeafUnits, 3);
    // Reports neighbouring unowned units as one range. The unit at end is either owned or past the
    // last page, so the loop's own step may skip it.
    for (uint32_t u = firstPage_; u < nextPage_; ++u) {
      if (owners_[u].kind != 0) continue;
      uint32_t end = u;
      while (end < nextPage_ && owners_[end].kind == 0) ++end;
      Find("page units " + Hex(u) + " to " + Hex(end - 1) + " belong to no tree and no free run");
      u = end;
    }
  }

 private:
  void Find(const std::string& what) { r_.findings.push_back(what); }

  // Adds in 64 bits, so a large offset from a damaged file cannot wrap round and pass.
  bool Has(uint64_t offset, uint64_t n) const { return offset + n <= f_.size(); }
  // Does not test the offset: callers first make sure with Has, or through the areas that Header
  // has checked.
  uint16_t U16(uint32_t at) const { return LeGet16(&f_[at]); }
  uint32_t U32(uint32_t at) const { return LeGet32(&f_[at]); }

  // A wrong value is noted and the check goes on. False comes back when later steps would read
  // outside the file or when the page area makes no sense.
  bool Header() {
    if (!Has(0, 131)) {
      Find("file shorter than the header");
      return false;
    }
    if (U16(0) != 3) Find("version " + Hex(U16(0)) + " is not 3");
    if (U16(2) != 0) Find("word at 2 is not 0");
    if (std::memcmp(&f_[4], "MARD", 4) != 0) Find("signature is not MARD");
    n_ = U16(103);
    t_ = U16(105);
    // N plus the larger of N and 50: 3 fields give 53 slots, 60 fields give 120.
    const uint32_t wantT = (n_ > 50 ? n_ : 50) + n_;
    if (t_ != wantT) Find("T = " + Hex(t_) + " for N = " + Hex(n_) + ", expected " + Hex(wantT));
    fieldArea_ = U16(26);
    if (fieldArea_ != 192 + 16 * t_) Find("field area at " + Hex(fieldArea_) + " is not 192 + 16 T");
    const uint32_t list = U16(107), listUsed = U16(109), listCap = U16(111);
    exprOffset_ = U16(113);
    exprUsed_ = U16(115);
    const uint32_t exprCap = U16(117);
    if (list != fieldArea_ + 90 * n_) Find("external list area does not follow the field area");
    if (listCap != 1024) Find("external list capacity " + Hex(listCap) + " is not 1024");
    if (listUsed > listCap) Find("external list uses more than its capacity");
    if (exprOffset_ != list + listCap) Find("expression area does not follow the list area");
    if (exprCap != 4096) Find("expression area capacity " + Hex(exprCap) + " is not 4096");
    if (exprUsed_ > exprCap) Find("expression area uses more than its capacity");
    if (U16(119) != kUnit || U16(121) != kLeafSize) Find("page sizes are not 1024 and 4096");
    firstPage_ = U16(8);
    // The cast keeps the 16 bits that the header has for this value. With expressions at 2334:
    // (2334 + 4095) / 1024 + 1 = 7.
    const uint32_t wantFirst = static_cast<uint16_t>((exprOffset_ + exprCap - 1) / kUnit + 1);
    if (firstPage_ != wantFirst)
      Find("first page " + Hex(firstPage_) + " is not " + Hex(wantFirst) + ", the page after the expression area");
    nextPage_ = U32(10);
    if (nextPage_ < firstPage_) {
      Find("next page " + Hex(nextPage_) + " lies below the first page");
      return false;
    }
    // When next and first page are equal there are no pages, and the file may end before them, as
    // a new one of 1310 bytes does with next page 7.
    if (static_cast<uint64_t>(nextPage_) * kUnit > f_.size() && nextPage_ > firstPage_) {
      Find("next page " + Hex(nextPage_) + " lies beyond the end of the file");
      // A file that is short by up to one leaf is still walked, as the page readers test their own
      // bounds. With 20 whole units a next page of 24 goes on and 25 stops, which also keeps a
      // damaged number from setting the size of owners_.
      if (nextPage_ > f_.size() / kUnit + kLeafUnits) return false;
    }
    if (!Has(fieldArea_, 90ull * n_)) {
      Find("field area beyond the end of the file");
      return false;
    }
    if (exprUsed_ != 0 && !Has(exprOffset_, exprUsed_)) {
      Find("expression area beyond the end of the file");
      return false;
    }
    // If this fails, the field area was not at 192 + 16 T and that finding is already made,
    // because the field area itself was just found to be inside the file.
    return Has(192, 16ull * t_);
  }

  // Turns the used slots into report tags and then checks that the stored expressions fill their
  // area without gaps or overlaps. Slots with minor faults are kept, so their trees are walked as
  // well.
  void Directory() {
    std::set<uint32_t> serials;
    struct Span {
      uint32_t at, length;
      uint16_t slot;
    };
    std::vector<Span> spans;
    const uint32_t lastSerial = U32(22);
    for (uint16_t i = 0; i < t_; ++i) {
      const uint32_t at = 192 + 16 * i;
      const uint32_t serial = U32(at);
      if (serial == 0) continue;
      // The low two bits are the kind and the rest is the expression's length: 97 is kind 1 with
      // 24 bytes. A value below 4 means no expression, and ref is then a field number.
      const uint16_t ref = U16(at + 8), kindLength = U16(at + 10);
      if (kindLength < 4 && ref >= n_) continue;  // a field beyond the table counts as free
      AdxCheckTag tag;
      tag.slot = i;
      tag.serial = serial;
      tag.root = U32(at + 4);
      tag.kind = kindLength & 3;
      if (U32(at + 12) != 0) Find("slot " + Hex(i) + ": reserved bytes are not zero");
      if (!serials.insert(serial).second) Find("slot " + Hex(i) + ": serial " + Hex(serial) + " used twice");
      if (serial > lastSerial) Find("slot " + Hex(i) + ": serial above the last one handed out");
      if (tag.kind != 1 && tag.kind != 3) Find("slot " + Hex(i) + ": kind " + Hex(tag.kind));
      if (kindLength < 4) {
        tag.field = static_cast<int16_t>(ref);
      } else {
        const uint32_t length = kindLength >> 2;
        // Beyond the range, a length of at least 4 is required because the two words at the start
        // of the expression are read next.
        if (ref < exprOffset_ || ref + length > exprOffset_ + exprUsed_ || length < 4) {
          Find("slot " + Hex(i) + ": stored expression outside the used expression area");
          tag.root = kNone;  // its keys cannot be described
        } else {
          spans.push_back({ref, length, i});
          if (U16(ref) != 0) Find("slot " + Hex(i) + ": stored expression's first word is not 0");
          if (U16(ref + 2) != length) Find("slot " + Hex(i) + ": stored expression's length word disagrees");
        }
      }
      r_.tags.push_back(std::move(tag));
    }
    // In offset order one pass is enough: at is where the next expression has to start. One of 40
    // bytes at 2334 puts the next at 2374.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
    uint32_t at = exprOffset_;
    for (const Span& s : spans) {
      if (s.at < at) Find("slot " + Hex(s.slot) + ": stored expression overlaps another");
      else if (s.at > at) Find("gap in the expression area before the expression of slot " + Hex(s.slot));
      // The larger value is kept, so an expression lying inside an earlier one does not move the
      // mark back.
      at = std::max(at, s.at + s.length);
    }
    if (at != exprOffset_ + exprUsed_) Find("expression area's used length does not match the stored expressions");
  }

  // The default key description of a tag.
  bool Describe(const AdxCheckTag& tag, AdxCheckKey* key) {
    // The caller's description goes first; when there is none or it answers false, the key is
    // worked out from the file.
    if (options_.describe && options_.describe(tag, key)) return true;
    if (tag.field >= 0) {
      // Directory let through field numbers below N alone, so this 51-byte descriptor lies inside
      // the field area.
      const uint32_t d = fieldArea_ + 51 * tag.field;
      FieldDesc fd{};
      fd.type = static_cast<int16_t>(U16(d));
      fd.width = U16(d + 2);
      fd.decimals = static_cast<int16_t>(U16(d + 4));
      const int16_t type = fd.type;
      key->type = type;
      // The extra byte is the status byte in front of the value.
      key->length = static_cast<uint16_t>(DbFieldStorageSize(&fd) + 1);
      key->compare = [type](const uint8_t* a, const uint8_t* b) { return CMPVALUES(a, b, type, 0); };
      return true;
    }
    const uint32_t at = U16(192 + 16 * tag.slot + 8), length = U16(192 + 16 * tag.slot + 10) >> 2;
    // 64-bit elements give the expression an aligned copy, rounded up to whole elements: 21 bytes
    // take 3. The compare function holds the shared pointer, so the block that set points into
    // lives as long as the key description.
    auto block = std::make_shared<std::vector<uint64_t>>((length + 7) / 8);
    std::memcpy(block->data(), &f_[at], length);
    const ExprSet* set = reinterpret_cast<const ExprSet*>(block->data());
    // Every type other than 1 makes KeyLength use the fixed length set on the next line.
    key->type = 8;
    key->length = EXPRSIZES(set);
    key->compare = [block, set](const uint8_t* a, const uint8_t* b) { return EXPRCMPVALS(a, b, set); };
    return true;
  }

  // Marks units [page, page + units) as held by owner; false when any is outside the page
  // area or already held (then the page is not walked again).
  bool Claim(uint32_t page, uint32_t units, Owner owner, const std::string& what) {
    // The subtraction is reached after page is known to be below nextPage_, so it cannot wrap, and
    // page + units stays within the area.
    if (page < firstPage_ || page >= nextPage_ || units > nextPage_ - page) {
      Find(what + " at page " + Hex(page) + " lies outside the page area");
      return false;
    }
    // All units are tested before the first is marked, so a refused claim leaves the owners as
    // they were.
    for (uint32_t u = page; u < page + units; ++u) {
      if (owners_[u].kind != 0) {
        Find(what + " at page " + Hex(page) + " is also held by " + OwnerText(owners_[u]));
        return false;
      }
    }
    for (uint32_t u = page; u < page + units; ++u) owners_[u] = owner;
    return true;
  }

  // Length of the key at p, at most room bytes: the fixed length, or for a text key its
  // status byte alone (blank) or status, text and NUL. 0 when malformed.
  uint32_t KeyLength(const AdxCheckKey& key, const uint8_t* p, uint32_t room) const {
    // A text key may come out shorter than room. The callers compare the two and take a difference
    // as damage.
    if (key.type != 1) return key.length <= room ? key.length : 0;
    if (room == 0) return 0;
    if (p[0] & 0x80) return 1;
    // The search starts after the status byte. Status, "AB" and NUL give 4; without a NUL in the
    // room the key is malformed.
    const void* nul = std::memchr(p + 1, 0, room - 1);
    return nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p + 1) : 0;
  }

  // One branch entry: the page below it and a copy of its separator, the highest key under that
  // page.
  struct Ref {
    uint32_t child;
    std::string key;
  };

  // Reads branch page p into its entries; false when malformed (a finding is made).
  bool ReadBranch(const AdxCheckKey& key, uint32_t p, uint16_t* bottom, std::vector<Ref>* out) {
    const std::string where = "branch page " + Hex(p);
    const uint32_t at = p * kUnit;
    if (!Has(at, kUnit)) {
      Find(where + " lies beyond the end of the file");
      return false;
    }
    const uint8_t* page = &f_[at];
    const uint16_t n = LeGet16(page);
    *bottom = LeGet16(page + 2);
    if (n == 0 || *bottom > 1) {
      Find(where + ": " + (n == 0 ? "no entries" : "bottom flag " + Hex(*bottom) + " (not a branch page)"));
      return false;
    }
    out->clear();
    if (key.type == 1) {
      uint32_t end = kUnit;
      // Four bytes of page head and six per entry: 170 entries fill the 1024 bytes exactly, and
      // 171 are too many.
      if (4 + 6u * n > kUnit) {
        Find(where + ": too many entries");
        return false;
      }
      for (uint16_t i = 0; i < n; ++i) {
        // The first key ends at the page end and each further one ends where the one before
        // begins. The offsets must therefore fall and stay above the entry table.
        const uint16_t off = LeGet16(page + 4 + 6 * i);
        if (off < 4 + 6u * n || off >= end) {
          Find(where + ": key offset of entry " + Hex(i) + " out of order");
          return false;
        }
        const uint32_t len = KeyLength(key, page + off, end - off);
        // The key must fill its space exactly, so stray bytes between two keys count as damage.
        if (len != end - off) {
          Find(where + ": key of entry " + Hex(i) + " is malformed");
          return false;
        }
        out->push_back({LeGet32(page + 4 + 6 * i + 2), std::string(reinterpret_cast<const char*>(page + off), len)});
        end = off;
      }
    } else {
      // A key with its child number behind it. A 9-byte key makes 13 bytes, so 78 entries fit
      // after the page head.
      const uint32_t w = key.length + 4u;
      if (4 + w * n > kUnit) {
        Find(where + ": entries run past the page");
        return false;
      }
      for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = page + 4 + w * i;
        out->push_back({LeGet32(e + key.length), std::string(reinterpret_cast<const char*>(e), key.length)});
      }
    }
    // Equal separators count as a fault too. The entries are still good to follow, so the page is
    // not rejected for it.
    for (size_t i = 1; i < out->size(); ++i)
      if (Cmp(key, (*out)[i - 1].key, (*out)[i].key) >= 0) Find(where + ": separators do not ascend at entry " + Hex(i));
    return true;
  }

  static int Cmp(const AdxCheckKey& key, const std::string& a, const std::string& b) {
    return key.compare(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()));
  }

  // Walks branch p at level (0 = root); collects the bottom level's leaf references in
  // order. Answers the page's highest key through last (empty when malformed).
  void Branch(AdxCheckTag& tag, const AdxCheckKey& key, uint32_t p, uint16_t level, std::vector<Ref>* leaves,
              int* bottomLevel, std::string* last) {
    // Cleared first, so each early return answers an empty key, which the level above takes as
    // already reported.
    last->clear();
    // Claiming before reading also ends the recursion when a damaged child number leads back to a
    // page already visited.
    if (!Claim(p, 1, Owner{1, tag.slot}, "branch page")) return;
    ++tag.branchPages;
    uint16_t bottom = 0;
    std::vector<Ref> refs;
    if (!ReadBranch(key, p, &bottom, &refs)) return;
    const std::string where = "branch page " + Hex(p);
    if (bottom) {
      // The first bottom branch sets the depth, and all the others must lie at the same one. Below
      // 0 means that none has been met yet.
      if (*bottomLevel < 0) *bottomLevel = level;
      else if (*bottomLevel != level) Find(where + ": bottom branch at another depth than the others");
      leaves->insert(leaves->end(), refs.begin(), refs.end());
    } else {
      for (size_t i = 0; i < refs.size(); ++i) {
        std::string childLast;
        Branch(tag, key, refs[i].child, static_cast<uint16_t>(level + 1), leaves, bottomLevel, &childLast);
        // A branch answers its last separator, and the entry above must repeat it. ReadBranch
        // refuses pages without entries, so taking the last one below is possible.
        if (!childLast.empty() && Cmp(key, childLast, refs[i].key) != 0)
          Find(where + ": separator of entry " + Hex(i) + " is not the highest key of branch " + Hex(refs[i].child));
      }
    }
    *last = refs.back().key;
  }

  // A decoded leaf; keys[i] belongs to lists[i], the record numbers stored under that key.
  struct Leaf {
    uint32_t page;
    uint16_t flags;
    uint32_t prev, next;
    std::vector<std::string> keys;
    std::vector<std::vector<uint32_t>> lists;
  };

  bool ReadLeaf(const AdxCheckKey& key, uint32_t p, Leaf* leaf) {
    const std::string where = "leaf page " + Hex(p);
    const uint64_t at = static_cast<uint64_t>(p) * kUnit;
    if (!Has(at, kLeafSize)) {
      Find(where + " lies beyond the end of the file");
      return false;
    }
    const uint8_t* page = &f_[at];
    const uint16_t n = LeGet16(page);
    leaf->page = p;
    leaf->flags = LeGet16(page + 2);
    leaf->prev = LeGet32(page + 4);
    leaf->next = LeGet32(page + 8);
    // The page head has 12 bytes and each entry 4, and the table of entries has to fit in the
    // page.
    if (n == 0 || 12 + 4u * n > kLeafSize) {
      Find(where + ": " + Hex(n) + " entries");
      return false;
    }
    if (leaf->flags > 3) Find(where + ": flags " + Hex(leaf->flags));
    uint32_t end = kLeafSize;
    for (uint16_t i = 0; i < n; ++i) {
      const uint16_t count = LeGet16(page + 12 + 4 * i), off = LeGet16(page + 14 + 4 * i);
      // An entry reaches from its offset to the start of the entry before it. The record numbers
      // must leave at least one byte of that for the key.
      if (off < 12 + 4u * n || off >= end || count == 0 || 4u * count >= end - off) {
        Find(where + ": entry " + Hex(i) + " has a bad offset or count");
        return false;
      }
      // The key's length is what the numbers leave: an entry of 17 bytes with two record numbers
      // has a key of 9.
      const uint32_t keyLen = end - off - 4u * count;
      if (KeyLength(key, page + off, keyLen) != keyLen) {
        Find(where + ": entry " + Hex(i) + " holds a key of " + Hex(keyLen) + " bytes");
        return false;
      }
      leaf->keys.emplace_back(reinterpret_cast<const char*>(page + off), keyLen);
      std::vector<uint32_t> list(count);
      for (uint16_t j = 0; j < count; ++j) list[j] = LeGet32(page + off + keyLen + 4 * j);
      for (uint16_t j = 1; j < count; ++j)
        if (list[j - 1] >= list[j]) Find(where + ": record list of entry " + Hex(i) + " does not ascend");
      leaf->lists.push_back(std::move(list));
      if (i > 0 && Cmp(key, leaf->keys[i - 1], leaf->keys[i]) >= 0) Find(where + ": keys do not ascend at entry " + Hex(i));
      end = off;
    }
    return true;
  }

  void Tree(AdxCheckTag& tag) {
    AdxCheckKey key;
    if (!Describe(tag, &key) || !key.compare) {
      Find("slot " + Hex(tag.slot) + ": keys cannot be described");
      return;
    }
    std::vector<Ref> refs;
    int bottomLevel = -1;
    std::string last;
    // Follows the branches first and gathers the leaves they name. The chain is then walked on its
    // own and compared with that list.
    Branch(tag, key, tag.root, 0, &refs, &bottomLevel, &last);
    if (refs.empty()) return;
    // Levels count from 0, so a root that is itself the bottom branch gives 1. With refs filled,
    // the bottom level has been set.
    tag.branchLevels = static_cast<uint16_t>(bottomLevel + 1);
    const std::string where = "slot " + Hex(tag.slot) + ": ";

    // The leaf chain from the first leaf; the bottom branch must name exactly the leaves
    // that hold more than the continuation of the previous leaf's list.
    size_t ref = 0;
    uint32_t p = refs[0].child, prev = kNone;
    bool prevContinues = false;
    std::string prevKey;
    std::set<uint32_t> recnos;
    uint32_t lastRecno = 0;
    // A pointer back to an earlier leaf ends the walk too, since Claim finds the page taken.
    while (p != kNone) {
      if (!Claim(p, kLeafUnits, Owner{1, tag.slot}, "leaf page")) break;
      Leaf leaf;
      if (!ReadLeaf(key, p, &leaf)) break;
      ++tag.leafPages;
      const std::string at = where + "leaf page " + Hex(p) + ": ";
      if (leaf.prev != prev) Find(at + "previous pointer " + Hex(leaf.prev) + " is not " + Hex(prev));
      const bool continued = leaf.flags & 2;
      if (continued != prevContinues)
        Find(at + (continued ? "marked as continuing a list that the previous leaf ends"
                             : "does not continue the list that the previous leaf marked as continued"));
      if (!prevKey.empty()) {
        // A continued list must carry on under the same key; otherwise the leaf has to start above
        // the last key before it.
        const int c = Cmp(key, prevKey, leaf.keys[0]);
        if (continued && c != 0) Find(at + "continued list under another key");
        if (!continued && c >= 0) Find(at + "first key is not above the previous leaf's last key");
      }
      // A leaf holding nothing but the rest of the previous list adds no key, so the bottom branch
      // has no entry for it and ref stays where it is.
      const bool onlyContinuation = continued && leaf.keys.size() == 1;
      if (!onlyContinuation) {
        if (ref >= refs.size() || refs[ref].child != p) {
          Find(at + "not the next child named by the bottom branch");
          break;
        }
        if (Cmp(key, refs[ref].key, leaf.keys.back()) != 0) Find(at + "separator is not the leaf's highest key");
        ++ref;
      }
      for (size_t i = 0; i < leaf.keys.size(); ++i) {
        for (size_t j = 0; j < leaf.lists[i].size(); ++j) {
          const uint32_t r = leaf.lists[i][j];
          // ReadLeaf has tested the order within each list, which leaves the step from the
          // previous leaf's last number to this leaf's first.
          if (i == 0 && j == 0 && continued && r <= lastRecno) Find(at + "continued list does not ascend across pages");
          if (r == 0 || (options_.maxRecno != 0 && r > options_.maxRecno)) Find(at + "record number " + Hex(r) + " out of range");
          // The set spans the whole tree: within one tag a record may stand under a single key,
          // once.
          if (!recnos.insert(r).second) Find(where + "record " + Hex(r) + " appears more than once");
          tag.pairs.push_back({leaf.keys[i], r});
        }
      }
      lastRecno = leaf.lists.back().back();
      prevKey = leaf.keys.back();
      prevContinues = leaf.flags & 1;
      prev = p;
      p = leaf.next;
    }
    // After a break p still names the page that failed. The chain's end is judged when it was
    // really reached.
    if (p == kNone && prevContinues) Find(where + "the last leaf marks its list as continued");
    if (ref < refs.size()) Find(where + "the bottom branch names leaves that the chain does not reach");
  }

  // Walks a free list from the head at header offset at; answers the pages on it.
  uint32_t FreeList(uint32_t at, uint32_t units, int kind) {
    const std::string name = kind == 2 ? "branch free run" : "leaf free run";
    uint32_t pages = 0;
    // A run names the next one, and its pages are claimed like those of a tree, so a loop or a
    // page that is also in use is found by Claim.
    uint32_t head = U32(at);
    while (head != kNone) {
      if (!Has(static_cast<uint64_t>(head) * kUnit, 12) || head < firstPage_ || head >= nextPage_) {
        Find(name + " at page " + Hex(head) + " lies outside the page area");
        break;
      }
      const uint32_t b = head * kUnit;
      const uint32_t count = U32(b + 8);
      if (U32(b) != kNone) {
        Find(name + " at page " + Hex(head) + " does not start with -1");
        break;
      }
      // The count is in pages, while Claim works in units: a leaf run of 2 pages takes 8 units.
      if (count == 0 || !Claim(head, count * units, Owner{kind, 0}, name)) break;
      pages += count;
      head = U32(b + 4);
    }
    return pages;
  }

  const std::vector<uint8_t>& f_;
  const AdxCheckOptions& options_;
  AdxCheckReport& r_;
  uint32_t n_ = 0, t_ = 0, fieldArea_ = 0, exprOffset_ = 0, exprUsed_ = 0;
  uint32_t firstPage_ = 0, nextPage_ = 0;
  std::vector<Owner> owners_;
};

}  // namespace

// Makes a number key as it stands in a page: a status byte of 0, then the 8 bytes of the double, 9
// in all.
std::string AdxNumberKey(double d) {
  std::string k(9, '\0');
  LePutDouble(reinterpret_cast<uint8_t*>(&k[1]), d);
  return k;
}

std::string AdxCheckReport::Text() const {
  std::string s;
  for (const std::string& f : findings) s += f + "\n";
  return s;
}

// The pointer leads into tags and holds as long as that vector is left unchanged. Null means that
// the slot gave no tag.
const AdxCheckTag* AdxCheckReport::Tag(uint16_t slot) const {
  for (const AdxCheckTag& t : tags)
    if (t.slot == slot) return &t;
  return nullptr;
}

// The report keeps copies of keys and record numbers, so it stays usable after the file bytes are
// gone.
AdxCheckReport AdxCheckImage(const std::vector<uint8_t>& file, const AdxCheckOptions& options) {
  AdxCheckReport report;
  Checker(file, options, &report).Run();
  return report;
}

// A file that cannot be opened becomes a finding, so a caller need look at nothing but the
// findings.
AdxCheckReport AdxCheckFile(const std::string& path, const AdxCheckOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    AdxCheckReport report;
    report.findings.push_back("cannot read " + path);
    return report;
  }
  // The extra parentheses round the first iterator keep the line from being read as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return AdxCheckImage(bytes, options);
}

// Checks B-tree pages read from the companion file before use (see pagecheck.h).
#include "index/pagecheck.h"

#include <cstring>

#include "core/dos.h"

using namespace pages;

namespace {

// True when the bytes [key, key + length) are one whole stored text key.
bool TextKeySound(const uint8_t* key, uint32_t length) {
  if (length == 0) return false;
  if (key[0] & 0x80) return length == 1;
  if (length < 2) return false;
  return std::memchr(key + 1, 0, length - 1) == key + length - 1;
}

// True when a key of length bytes at key is one the tag could have stored.
bool KeySound(const BtreeKey& k, const uint8_t* key, uint32_t length) {
  return k.Text() ? TextKeySound(key, length) : length == k.length;
}

bool LeafSound(const uint8_t* p, uint16_t size, const BtreeKey& k) {
  const uint32_t n = LeafCount(p);
  const uint32_t dirEnd = kLeafHead + kLeafDirEntry * n;
  if (dirEnd > size) return false;
  uint32_t end = size;
  for (uint16_t i = 0; i < n; ++i) {
    const uint32_t offset = LeafEntryOffset(p, i), recnos = LeafEntryRecnos(p, i);
    if (offset < dirEnd || offset >= end || recnos == 0 || 4u * recnos >= end - offset) return false;
    if (!KeySound(k, p + offset, end - offset - 4u * recnos)) return false;
    end = offset;
  }
  return true;
}

bool BranchSound(const uint8_t* p, const BtreeKey& k, uint32_t childUnits, uint32_t pageLimit) {
  const uint32_t n = BranchCount(p);
  const bool text = k.Text();
  const uint32_t tableEnd = kBranchHead + n * (text ? kTextBranchEntry : k.length + 4u);
  if (tableEnd > kUnit) return false;
  uint32_t end = kUnit;
  for (uint16_t i = 0; i < n; ++i) {
    if (text) {
      const uint32_t offset = LeGet16(p + kBranchHead + kTextBranchEntry * i);
      if (offset < tableEnd || offset >= end || !TextKeySound(p + offset, end - offset)) return false;
      end = offset;
    }
    const uint32_t child = BranchChild(p, i, text, k.length);
    if (child >= pageLimit || pageLimit - child < childUnits) return false;
  }
  return true;
}

}  // namespace

bool BtPageSound(const uint8_t* p, bool branch, uint16_t leafSize, const BtreeKey& key, uint32_t pageLimit) {
  if (!branch) return LeafSound(p, leafSize, key);
  return BranchSound(p, key, BranchBottom(p) ? leafSize / kUnit : 1u, pageLimit);
}

int16_t BtReadTreePage(const BtreeStore* s, const BtreeKey& key, uint32_t page, bool branch, uint8_t* out) {
  int16_t rc = BtReadPage(s, page, branch ? kUnit : s->leafSize, out);
  if (rc != 0) return rc;
  uint32_t pageLimit = 0;
  if (branch) {
    // The children must lie inside the file. The page counter is no bound here: it drops
    // as soon as the last page of the area is freed, a moment before the branch entry that
    // names the page goes, while the file keeps its length.
    uint32_t bytes = 0;
    if (Int21FileSize(s->file, &bytes) != 0) return BT_PAGE_IO;
    pageLimit = bytes / kUnit;
  }
  return BtPageSound(out, branch, s->leafSize, key, pageLimit) ? 0 : BT_PAGE_IO;
}

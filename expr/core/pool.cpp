// The text pool: slots over one growable buffer (see exprlib.h).

#include <algorithm>

#include "exprlib.h"

namespace expr {

void* BlockAlloc(size_t size) { return exprcodec::GlobalBlockAlloc(size); }

void BlockFree(void* block) { exprcodec::GlobalBlockFree(block); }

bool BlockRealloc(void** block, size_t newSize) {
  void* p = exprcodec::GlobalBlockRealloc(*block, newSize);
  if (p == nullptr) return false;
  *block = p;
  return true;
}

bool TextPool::Init(size_t capacity) {
  if (buffer_ != nullptr) return true;
  buffer_ = static_cast<char*>(BlockAlloc(capacity));
  if (buffer_ == nullptr) return false;
  capacity_ = capacity;
  fill_ = 0;
  return true;
}

int TextPool::Take() {
  for (int i = 0; i < kPoolSlots; ++i) {
    if (slots_[i] == nullptr) {
      slots_[i] = buffer_ + fill_;  // the fill always holds a nul: the slot is a text at once
      return i;
    }
  }
  return -1;
}

bool TextPool::Append(char c) {
  if (fill_ + 2 > capacity_ && !Ensure(256) && !Ensure(1)) return false;
  buffer_[fill_++] = c;
  buffer_[fill_] = 0;
  return true;
}

// Moves the taken texts down to the start of the buffer, in the order of their offsets.
// A text whose nul is the one at the fill is still being built: it keeps no counted nul.
void TextPool::Compact() {
  int order[kPoolSlots];
  int n = 0;
  for (int i = 0; i < kPoolSlots; ++i)
    if (slots_[i] != nullptr) order[n++] = i;
  std::sort(order, order + n, [&](int a, int b) { return slots_[a] < slots_[b]; });
  size_t fill = 0;
  char* lastStart = nullptr;
  char* lastNew = nullptr;
  for (int k = 0; k < n; ++k) {
    char*& entry = slots_[order[k]];
    if (entry == lastStart) {  // two slots on one text
      entry = lastNew;
      continue;
    }
    const size_t offset = static_cast<size_t>(entry - buffer_);
    const size_t length = strlen(entry);
    const bool open = offset + length == fill_;
    lastStart = entry;
    if (offset != fill) memmove(buffer_ + fill, entry, length + 1);
    entry = buffer_ + fill;
    lastNew = entry;
    fill += open ? length : length + 1;
  }
  fill_ = fill;
  buffer_[fill_] = 0;
}

bool TextPool::Ensure(size_t n) {
  if (fill_ + n + 1 <= capacity_) return true;
  Compact();
  if (fill_ + n + 1 <= capacity_) return true;
  const size_t want = fill_ + n + 1;
  ptrdiff_t offsets[kPoolSlots];
  for (int i = 0; i < kPoolSlots; ++i) offsets[i] = slots_[i] ? slots_[i] - buffer_ : -1;
  void* block = buffer_;
  if (!BlockRealloc(&block, want)) return false;
  buffer_ = static_cast<char*>(block);
  capacity_ = want;
  for (int i = 0; i < kPoolSlots; ++i)
    if (offsets[i] >= 0) slots_[i] = buffer_ + offsets[i];
  return true;
}

}  // namespace expr

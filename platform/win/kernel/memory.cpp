// The handle table of global and local memory blocks.
//
// Slot i of the table is named by handle i + 1. Free slots are chained through a free list
// so that allocation and every lookup take constant time; the address-to-handle map serves
// GlobalHandle only.
#include "win/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Keeps global and local memory blocks in one table, so a handle works with either family of
// calls. The Global and Local functions are thin covers over shared helpers such as Allocate,
// Reallocate and Lock, which take the heap lock themselves. The mutex is not recursive, so such a
// helper must not call another while it holds the lock. A handle stays the same when its storage
// moves; only the address changes. WinFailAllocation makes chosen requests fail.
constexpr size_t kMaxHandles = 0xFFFF;

struct Block {
  char* data = nullptr;  // malloc'd storage, at least one byte
  DWORD size = 0;        // size asked for
  DWORD capacity = 0;    // bytes behind data
  UINT flags = 0;
  int locks = 0;
  bool used = false;
  size_t nextFree = 0;  // when unused: the next free slot + 1, 0 at the end
};

// A Block pointer is good only while the lock is held, as a new slot may move the whole vector.
struct Heap {
  std::mutex lock;
  std::vector<Block> slots;
  size_t firstFree = 0;  // free slot + 1, 0 when none
  std::unordered_map<const void*, size_t> byAddress;
  long requests = 0;
  long live = 0;
  long failAt = 0;     // request number at which failures start, 0 for none
  long failCount = 0;  // failures left; negative for all
};

Heap& TheHeap() {
  static Heap heap;
  return heap;
}

// Counts one request and tells whether it must fail. REQUIRES: heap.lock held.
bool InjectedFailure(Heap& heap) {
  // After WinFailAllocation(3, 2) at 10 requests, failAt is 13: requests 13 and 14 fail and 15
  // goes through again.
  ++heap.requests;
  if (heap.failAt == 0 || heap.requests < heap.failAt) return false;
  if (heap.failCount == 0) return false;
  if (heap.failCount > 0) --heap.failCount;
  return true;
}

Block* Lookup(Heap& heap, HANDLE mem) {
  uintptr_t h = reinterpret_cast<uintptr_t>(mem);
  // Handles run from 1 to the number of slots, so null and numbers past the end are refused here,
  // and free slots below.
  if (h == 0 || h > heap.slots.size()) return nullptr;
  Block& b = heap.slots[h - 1];
  return b.used ? &b : nullptr;
}

HANDLE Allocate(UINT flags, DWORD size) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  if (InjectedFailure(heap)) return nullptr;
  size_t slot;
  if (heap.firstFree != 0) {
    slot = heap.firstFree - 1;
  } else {
    if (heap.slots.size() >= kMaxHandles) return nullptr;
    slot = heap.slots.size();
  }
  // An empty block still gets one byte, so that it has an address of its own to lock and to look
  // up.
  DWORD capacity = size ? size : 1;
  char* data = static_cast<char*>((flags & GMEM_ZEROINIT) ? calloc(capacity, 1) : malloc(capacity));
  if (data == nullptr) return nullptr;
  // The slot is taken only now, so a failed allocation leaves the table and the free list as they
  // were.
  if (slot == heap.slots.size()) {
    heap.slots.emplace_back();
  } else {
    heap.firstFree = heap.slots[slot].nextFree;
  }
  Block& b = heap.slots[slot];
  b = Block{data, size, capacity, flags & ~GMEM_MODIFY, 0, true, 0};
  heap.byAddress[data] = slot;
  ++heap.live;
  return reinterpret_cast<HANDLE>(slot + 1);
}

HANDLE Reallocate(HANDLE mem, DWORD size, UINT flags) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  Block* b = Lookup(heap, mem);
  if (b == nullptr) return nullptr;
  // Changes the flags only: the size is ignored and the call does not count as a request.
  if (flags & GMEM_MODIFY) {
    b->flags = (b->flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) | (flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
    return mem;
  }
  if (InjectedFailure(heap)) return nullptr;
  // A shrink keeps the storage and its capacity: a block of 100 bytes cut to 10 can return to 100
  // without moving, even while locked.
  if (size > b->capacity) {
    if (b->locks > 0 && !(flags & GMEM_MOVEABLE)) return nullptr;  // would move a locked block
    char* data = static_cast<char*>(realloc(b->data, size));
    if (data == nullptr) return nullptr;
    if (data != b->data) {
      heap.byAddress.erase(b->data);
      heap.byAddress[data] = reinterpret_cast<uintptr_t>(mem) - 1;
      b->data = data;
    }
    b->capacity = size;
  }
  // Zeroing starts at the old size, not the old capacity, since bytes left over from a shrink lie
  // between them.
  if (size > b->size && (flags & GMEM_ZEROINIT)) memset(b->data + b->size, 0, size - b->size);
  b->size = size;
  return mem;
}

LPVOID Lock(HANDLE mem) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  Block* b = Lookup(heap, mem);
  if (b == nullptr) return nullptr;
  // The limit keeps the count in the low byte of the word that Flags returns.
  if (b->locks < 0xFF) ++b->locks;
  return b->data;
}

BOOL Unlock(HANDLE mem) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  Block* b = Lookup(heap, mem);
  if (b == nullptr) return FALSE;
  if (b->locks > 0) --b->locks;
  return b->locks > 0;
}

DWORD Size(HANDLE mem) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  Block* b = Lookup(heap, mem);
  return b ? b->size : 0;
}

// Returns null on success and the handle itself when it is unknown. Locks do not hold a block
// back.
HANDLE Free(HANDLE mem) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  Block* b = Lookup(heap, mem);
  if (b == nullptr) return mem;
  heap.byAddress.erase(b->data);
  free(b->data);
  size_t slot = reinterpret_cast<uintptr_t>(mem) - 1;
  *b = Block{};
  // The last slot freed is the first reused: after freeing handles 3 and then 5, the next
  // allocations give 5 and 3.
  b->nextFree = heap.firstFree;
  heap.firstFree = slot + 1;
  --heap.live;
  return nullptr;
}

HANDLE HandleOf(LPCVOID address) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  // Only the start address of a block is found, not one inside it.
  auto it = heap.byAddress.find(address);
  return it == heap.byAddress.end() ? nullptr : reinterpret_cast<HANDLE>(it->second + 1);
}

UINT Flags(HANDLE mem) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  Block* b = Lookup(heap, mem);
  if (b == nullptr) return GMEM_INVALID_HANDLE;
  return static_cast<UINT>(b->locks) | (b->flags & (GMEM_DISCARDABLE | GMEM_DDESHARE));
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD size) { return Allocate(flags, size); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD size, UINT flags) { return Reallocate(mem, size, flags); }
LPVOID GlobalLock(HGLOBAL mem) { return Lock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return Unlock(mem); }
DWORD GlobalSize(HGLOBAL mem) { return Size(mem); }
HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }
HGLOBAL GlobalHandle(LPCVOID address) { return HandleOf(address); }
UINT GlobalFlags(HGLOBAL mem) { return Flags(mem); }

// The local flags have the global values, but for the discardable bits.
namespace {
UINT LocalToGlobal(UINT flags) {
  return (flags & ~LMEM_DISCARDABLE) | ((flags & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0);
}
}  // namespace

HLOCAL LocalAlloc(UINT flags, UINT size) { return Allocate(LocalToGlobal(flags), size); }
HLOCAL LocalReAlloc(HLOCAL mem, UINT size, UINT flags) { return Reallocate(mem, size, LocalToGlobal(flags)); }
LPVOID LocalLock(HLOCAL mem) { return Lock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return Unlock(mem); }
UINT LocalSize(HLOCAL mem) { return Size(mem); }
HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }
HLOCAL LocalHandle(LPCVOID address) { return HandleOf(address); }

UINT LocalFlags(HLOCAL mem) {
  UINT f = Flags(mem);
  if (f == GMEM_INVALID_HANDLE) return f;
  return (f & GMEM_LOCKCOUNT) | ((f & GMEM_DISCARDABLE) ? LMEM_DISCARDABLE : 0);
}

void hmemcpy(LPVOID dst, LPCVOID src, LONG count) {
  // The ranges may overlap; a zero or negative count copies nothing.
  if (count > 0 && dst && src) memmove(dst, src, static_cast<size_t>(count));
}

void WinFailAllocation(long nth, long count) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  // The count starts at the next request, and zero or less turns the failures off.
  heap.failAt = nth > 0 ? heap.requests + nth : 0;
  heap.failCount = nth > 0 ? count : 0;
}

long WinAllocationCount() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  return heap.requests;
}

long WinLiveBlockCount() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  return heap.live;
}

// Global and local memory blocks behind handles, as the system's code allocates them.
//
// A handle is a small number (1 to 0xFFFF) that names one slot of the process's handle
// table; it is never a pointer, so it fits the 16-bit words in which the system keeps the
// handle of a block in front of the block itself. Global and local blocks share the one
// table; the two families differ only in their flag names.
//
//   - GlobalLock returns the block's address and counts the lock; GlobalUnlock counts down.
//   - GlobalReAlloc may move the block: an address taken before it is stale afterwards and
//     must be taken again from GlobalLock. A locked block reallocated without GMEM_MOVEABLE
//     keeps its address: it can shrink, but cannot grow (the call fails).
//   - A failed allocation or reallocation returns NULL and leaves the old block as it was.
//
// Tests reach the out-of-memory paths with WinFailAllocation: it makes a chosen later
// allocation (Global or Local, Alloc or ReAlloc) fail.
#pragma once

#include "win/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// A new block of size bytes (size 0 gives a valid empty block); its bytes are zero with
// GMEM_ZEROINIT. Returns its handle, or NULL when memory (or the handle table) is short.
HGLOBAL GlobalAlloc(UINT flags, DWORD size);
// Resizes the block (bytes added are zero with GMEM_ZEROINIT) or, with GMEM_MODIFY, only
// changes its flags. Returns the handle (the same one), or NULL with the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD size, UINT flags);
// The block's address, lock count raised; NULL for an invalid handle.
LPVOID GlobalLock(HGLOBAL mem);
// Lowers the lock count; TRUE while the block is still locked.
BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for, 0 for an invalid handle.
DWORD GlobalSize(HGLOBAL mem);
// Frees the block whatever its lock count. NULL on success, the handle when it is invalid.
HGLOBAL GlobalFree(HGLOBAL mem);
// The handle of the block that starts at address, NULL when there is none.
HGLOBAL GlobalHandle(LPCVOID address);
// The lock count in the low byte, GMEM_DISCARDABLE and GMEM_DDESHARE as allocated;
// GMEM_INVALID_HANDLE when invalid.
#define GMEM_INVALID_HANDLE 0x8000
UINT GlobalFlags(HGLOBAL mem);

HLOCAL LocalAlloc(UINT flags, UINT size);
HLOCAL LocalReAlloc(HLOCAL mem, UINT size, UINT flags);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
UINT LocalSize(HLOCAL mem);
HLOCAL LocalFree(HLOCAL mem);
HLOCAL LocalHandle(LPCVOID address);
UINT LocalFlags(HLOCAL mem);

// Copies count bytes; the areas may be larger than 64 KB (and may overlap).
void hmemcpy(LPVOID dst, LPCVOID src, LONG count);

// Failure injection for tests: the nth allocation from now (1 = the next one) fails, and
// so do the count-1 after it (count < 0: every one from then on). nth = 0 turns it off.
void WinFailAllocation(long nth, long count = 1);
// The number of allocations asked for so far (successful or not), to find the nth.
long WinAllocationCount();
// The number of blocks not yet freed.
long WinLiveBlockCount();

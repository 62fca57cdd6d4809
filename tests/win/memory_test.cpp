#include <gtest/gtest.h>

#include <cstring>

#include "win/memory.h"

namespace {

uintptr_t Value(HANDLE h) { return reinterpret_cast<uintptr_t>(h); }

TEST(Memory, GlobalBlockLifeCycle) {
  long liveBefore = WinLiveBlockCount();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_LE(Value(h), 0xFFFFu);  // fits the 16-bit word that headed blocks keep
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  memset(p, 0xAB, 100);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalHandle(p + 1), nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);

  // Growing keeps the bytes and clears the new ones; the block may move, the handle stays.
  ASSERT_EQ(GlobalReAlloc(h, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(p[99], 0xAB);
  EXPECT_EQ(p[100], 0);
  EXPECT_EQ(p[4999], 0);
  EXPECT_EQ(GlobalSize(h), 5000u);
  EXPECT_TRUE(GlobalUnlock(h));  // locked twice
  EXPECT_FALSE(GlobalUnlock(h));

  // A locked block reallocated without GMEM_MOVEABLE shrinks in place but cannot grow.
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(GlobalReAlloc(h, 10, 0), h);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalSize(h), 10u);

  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, unsigned{GMEM_DISCARDABLE});
  EXPECT_EQ(GlobalSize(h), 10u);

  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(WinLiveBlockCount(), liveBefore);
  // A freed handle is invalid everywhere.
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFlags(h), unsigned{GMEM_INVALID_HANDLE});
  EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalLock(reinterpret_cast<HGLOBAL>(uintptr_t{0x12345})), nullptr);
  // Its slot is used again.
  HGLOBAL again = GlobalAlloc(GHND, 1);
  EXPECT_EQ(again, h);
  GlobalFree(again);
}

TEST(Memory, LocalBlocksShareTheTable) {
  HLOCAL l = LocalAlloc(LPTR, 16);
  HGLOBAL g = GlobalAlloc(GHND, 16);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(l, g);
  auto* p = static_cast<char*>(LocalLock(l));
  EXPECT_EQ(p[15], 0);
  EXPECT_EQ(LocalHandle(p), l);
  EXPECT_EQ(LocalSize(l), 16u);
  EXPECT_EQ(LocalReAlloc(l, 32, LMEM_MOVEABLE), l);
  EXPECT_EQ(LocalFlags(l) & LMEM_LOCKCOUNT, 1u);
  EXPECT_FALSE(LocalUnlock(l));
  EXPECT_EQ(LocalFree(l), nullptr);
  GlobalFree(g);

  char buf[8] = "abcdefg";
  hmemcpy(buf + 1, buf, 4);  // overlapping
  EXPECT_STREQ(buf, "aabcdfg");
}

TEST(Memory, InjectedFailures) {
  HGLOBAL keep = GlobalAlloc(GHND, 8);
  static_cast<char*>(GlobalLock(keep))[0] = 'k';

  long before = WinAllocationCount();
  WinFailAllocation(2);  // the second request from now
  HGLOBAL first = GlobalAlloc(GHND, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalReAlloc(keep, 64, GMEM_MOVEABLE), nullptr);  // the second: fails
  EXPECT_EQ(GlobalSize(keep), 8u);                              // the old block stays
  EXPECT_EQ(static_cast<char*>(GlobalLock(keep))[0], 'k');
  HGLOBAL third = LocalAlloc(LPTR, 8);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(WinAllocationCount(), before + 3);

  WinFailAllocation(1, -1);  // everything from now on
  EXPECT_EQ(GlobalAlloc(GHND, 1), nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 1), nullptr);
  WinFailAllocation(0);
  HGLOBAL after = GlobalAlloc(GHND, 1);
  EXPECT_NE(after, nullptr);

  for (HANDLE h : {keep, first, third, after}) GlobalFree(h);
}

}  // namespace

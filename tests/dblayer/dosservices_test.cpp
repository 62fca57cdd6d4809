// The layer's DOS services: the delay and its midnight edge, file times of a closed
// handle, and the fixed-width field texts.
#include <cstring>

#include "core/dos.h"
#include "core/fieldtext.h"
#include "fixture.h"
#include "win/clock.h"

namespace {

TEST(DosServices, DelayEndsAtOnceWhenItsTargetIsPastMidnight) {
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 23, 59, 59, 80));
  int64_t start = WinClockNowMs();
  DosDelay(50);
  EXPECT_EQ(WinClockNowMs() - start, 0);
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 12, 0, 0, 0));
  start = WinClockNowMs();
  DosDelay(30);
  EXPECT_GE(WinClockNowMs() - start, 300);
  EXPECT_LT(WinClockNowMs() - start, 320);
  EXPECT_EQ(DosTimeHundredths(), 12u * 360000u + 30u);
  WinClockUseReal();
  EXPECT_EQ(DosGetFileTime(1234), 0xFFFFFFFFu);
  EXPECT_EQ(DosLockRegion(1234, 0, 0), 0);  // length 0: nothing asked of DOS
}

TEST(DosServices, FieldTexts) {
  char f[5] = "ab  ";
  BlankTrimField(f, 4);
  EXPECT_EQ(std::memcmp(f, "ab\0\0", 4), 0);
  std::memcpy(f, "    ", 4);
  BlankTrimField(f, 4);
  EXPECT_EQ(std::memcmp(f, "\0\0\0\0", 4), 0);
  std::memcpy(f, "ab\0x", 4);
  BlankPadField(f, 4);
  EXPECT_EQ(std::memcmp(f, "ab  ", 4), 0);
  EXPECT_EQ(ParseDigitsShort("x12y34", 6), 12);
  EXPECT_EQ(ParseDigitsShort("none", 4), 0);
  EXPECT_EQ(ParseDigitsShort("123456", 3), 123);
  EXPECT_EQ(ParseDigitsShort("70000", 5), static_cast<uint16_t>(70000));
  EXPECT_EQ(ParseDigitsLong("  4294967295", 12), 4294967295u);
}

}  // namespace

namespace {

TEST(LayerMemory, BlocksGrowAndFree) {
  auto* p = static_cast<uint8_t*>(DbAlloc(16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  std::memcpy(p, "sixteen bytes...", 16);
  void* v = p;
  ASSERT_EQ(DbRealloc(&v, 4096), 0);
  EXPECT_EQ(std::memcmp(v, "sixteen bytes...", 16), 0);
  ASSERT_EQ(DbRealloc(&v, 0), 0);
  EXPECT_EQ(v, nullptr);
  void* local = DbLocalAlloc(10);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(DbLocalFree(local), 0);
}

}  // namespace

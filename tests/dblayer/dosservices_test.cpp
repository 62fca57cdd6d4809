// The layer's DOS services: the delay and its midnight edge, file times of a closed
// handle, the fixed-width field texts, and DOS calls made with registers.
#include <cstring>

#include "core/dos.h"
#include "core/fieldtext.h"
#include "fixture.h"
#include "win/clock.h"

namespace {

TEST(DosServices, DelayEndsAtOnceWhenItsTargetIsPastMidnight) {
  // 50 hundredths after 23:59:59.80 is 00:00:00.30 of the next day. A target past midnight ends
  // the wait at once, so no time passes.
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 23, 59, 59, 80));
  int64_t start = WinClockNowMs();
  DosDelay(50);
  EXPECT_EQ(WinClockNowMs() - start, 0);
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 12, 0, 0, 0));
  start = WinClockNowMs();
  DosDelay(30);
  // The delay counts in hundredths, so 30 means 300 ms. The upper bound leaves 20 ms for the
  // clock's steps.
  EXPECT_GE(WinClockNowMs() - start, 300);
  EXPECT_LT(WinClockNowMs() - start, 320);
  // An hour has 360000 hundredths, so 12:00:00.30 is 4320030.
  EXPECT_EQ(DosTimeHundredths(), 12u * 360000u + 30u);
  // The clock is shared by the whole process and must go back to real time for later tests.
  WinClockUseReal();
  EXPECT_EQ(DosGetFileTime(1234), 0xFFFFFFFFu);
  EXPECT_EQ(DosLockRegion(1234, 0, 0), 0);  // length 0: nothing asked of DOS
}

TEST(DosServices, FieldTexts) {
  // The field is the first 4 bytes; the fifth only holds the literal's ending zero.
  char f[5] = "ab  ";
  BlankTrimField(f, 4);
  EXPECT_EQ(std::memcmp(f, "ab\0\0", 4), 0);
  std::memcpy(f, "    ", 4);
  BlankTrimField(f, 4);
  EXPECT_EQ(std::memcmp(f, "\0\0\0\0", 4), 0);
  std::memcpy(f, "ab\0x", 4);
  BlankPadField(f, 4);
  // Padding starts at the first zero byte, so the x behind it is lost.
  EXPECT_EQ(std::memcmp(f, "ab  ", 4), 0);
  // Leading other characters are skipped and the first one after the digits ends the number: 12,
  // not 1234.
  EXPECT_EQ(ParseDigitsShort("x12y34", 6), 12);
  EXPECT_EQ(ParseDigitsShort("none", 4), 0);
  EXPECT_EQ(ParseDigitsShort("123456", 3), 123);
  // The value wraps at 16 bits: 70000 - 65536 = 4464.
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
  // The block may move, so p must not be used from here on.
  ASSERT_EQ(DbRealloc(&v, 4096), 0);
  EXPECT_EQ(std::memcmp(v, "sixteen bytes...", 16), 0);
  // Size 0 frees the block and sets the pointer to null.
  ASSERT_EQ(DbRealloc(&v, 0), 0);
  EXPECT_EQ(v, nullptr);
  void* local = DbLocalAlloc(10);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(DbLocalFree(local), 0);
}

}  // namespace

class DosCallTest : public LayerTest {};

TEST_F(DosCallTest, RegisterCallsAnswerInTheRegistersAndRefuseWhatNeedsAnAddress) {
  int16_t file = -1;
  ASSERT_EQ(DosCreateNewFile(Path("regs.bin").c_str(), &file), 0);
  uint32_t put = 0;
  ASSERT_EQ(DosWriteFile(file, "0123456789", 10, &put), 0);
  const uint16_t h = static_cast<uint16_t>(file);

  // The high byte of AX is the DOS function and the low byte its variant; the handle goes in BX.
  DosRegisters r{0x4202, h, 0, 0, 0, 0};  // seek to the end: DX:AX the position
  EXPECT_EQ(DosCall(&r), 1);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.ax, 10);
  r = {0x5C00, h, 0, 2, 0, 4};  // lock 4 bytes at 2, then unlock them
  EXPECT_EQ(DosCall(&r), 1);
  r = {0x5C01, h, 0, 2, 0, 4};
  EXPECT_EQ(DosCall(&r), 1);
  r = {0x5700, h, 0, 0, 0, 0};  // the file's time and date as DosGetFileTime has them
  EXPECT_EQ(DosCall(&r), 1);
  EXPECT_EQ((static_cast<uint32_t>(r.dx) << 16) | r.cx, DosGetFileTime(file));
  // From here on h is a closed handle, which the first cases below rely on.
  r = {0x3E00, h, 0, 0, 0, 0};
  EXPECT_EQ(DosCall(&r), 1);

  // 6 is the DOS error for an invalid handle, 1 the one for an invalid function.
  struct Case {
    const char* what;
    DosRegisters regs;
    uint16_t error;
  } cases[] = {
      {"close of a closed handle", {0x3E00, h, 0, 0, 0, 0}, 6},
      {"lock on a closed handle", {0x5C00, h, 0, 0, 0, 1}, 6},
      {"open (takes a path)", {0x3D00, 0, 0, 0, 0, 0}, 1},
      {"read (takes a buffer)", {0x3F00, h, 4, 0, 0, 0}, 1},
      {"seek with an unknown origin", {0x4203, h, 0, 0, 0, 0}, 1},
  };
  for (Case& c : cases) {
    EXPECT_EQ(DosCall(&c.regs), 0) << c.what;
    EXPECT_EQ(c.regs.ax, c.error) << c.what;
  }

  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 13, 14, 15, 16));
  r = {0x2C00, 0, 0, 0, 0, 0};
  EXPECT_EQ(DosCall(&r), 1);
  // CX packs hour and minute as 13 * 256 + 14 = 3342, and DX packs seconds and hundredths the same
  // way.
  EXPECT_EQ(r.cx, (13 << 8) | 14);
  EXPECT_EQ(r.dx, (15 << 8) | 16);
  r = {0x2A00, 0, 0, 0, 0, 0};
  EXPECT_EQ(DosCall(&r), 1);
  EXPECT_EQ(r.cx, 2026);
  EXPECT_EQ(r.dx, (12 << 8) | 21);
  // DOS counts weekdays from Sunday as 0.
  EXPECT_EQ(r.ax & 0xFF, 1);  // a Monday
  WinClockUseReal();
}

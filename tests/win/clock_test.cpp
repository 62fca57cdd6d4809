/*
 * Checks that the clock functions agree with each other, both when time is simulated and when it
 * is real. Clock state belongs to the whole process, so the fixture fixes the time zone before a
 * test and puts the real clock back after it. The virtual tests set a start, move time by hand and
 * compare the calendar fields, the tick count and the C-style time. The last test needs a fresh
 * process, so it re-executes this program.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "win/clock.h"

namespace {

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { WinClockUseReal(); }
};

void ExpectLocal(int y, int mo, int d, int wd, int h, int mi, int s, int hs) {
  WinDateTime t;
  WinGetLocalDateTime(&t);
  EXPECT_EQ(t.year, y);
  EXPECT_EQ(t.month, mo);
  EXPECT_EQ(t.day, d);
  EXPECT_EQ(t.dayOfWeek, wd);
  EXPECT_EQ(t.hour, h);
  EXPECT_EQ(t.minute, mi);
  EXPECT_EQ(t.second, s);
  EXPECT_EQ(t.hundredths, hs);
}

TEST_F(Clock, VirtualClockMovesOnlyWhenTold) {
  DWORD tickBefore = GetTickCount();
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 31, 23, 59, 59, 99));
  EXPECT_TRUE(WinClockIsVirtual());
  DWORD tick = GetTickCount();
  // Ticks are compared by unsigned difference, which stays right even if the 32-bit count wraps.
  EXPECT_GE(tick - tickBefore, 0u);  // ticks carry on from where they were
  EXPECT_LT(tick - tickBefore, 60000u);
  ExpectLocal(2026, 12, 31, 4, 23, 59, 59, 99);
  EXPECT_EQ(GetTickCount(), tick);

  // Across midnight and the year: wall clock and ticks move together.
  WinClockAdvance(10);
  // 99 hundredths are 990 ms, so 10 ms more carries through every field up to the year.
  ExpectLocal(2027, 1, 1, 5, 0, 0, 0, 0);
  EXPECT_EQ(GetTickCount(), tick + 10);
  EXPECT_EQ(GetCurrentTime(), tick + 10);

  WinWait(2000);  // no sleep: time jumps
  EXPECT_EQ(GetTickCount(), tick + 2010);
  WinClockAdvanceToTick(tick + 5000);
  EXPECT_EQ(GetTickCount(), tick + 5000);
  WinClockAdvanceToTick(tick + 10);  // in the past: no change
  EXPECT_EQ(GetTickCount(), tick + 5000);

  time_t now;
  EXPECT_EQ(WinTime(&now), now);
  struct tm tm;
  ASSERT_EQ(WinLocalTime(&now, &tm), &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2027);
  // The target tick counts from `tick`, so the total advance is 5000 ms, not 7010, which lands on
  // 00:00:04.990.
  EXPECT_EQ(tm.tm_sec, 4);
  EXPECT_EQ(WinClockNowMs() % 1000, 990);  // 23:59:59.990 + 5 s
}

TEST_F(Clock, BadStartsAreRefused) {
  WinClockUseReal();
  EXPECT_FALSE(WinClockSetLocal(2026, 13, 1, 0, 0, 0));
  EXPECT_FALSE(WinClockSetLocal(2026, 1, 1, 24, 0, 0));
  EXPECT_FALSE(WinClockSetLocal(2026, 1, 1, 0, 0, 0, 100));
  EXPECT_FALSE(WinClockIsVirtual());
}

TEST_F(Clock, TimerCountRecord) {
  WinClockUseVirtual(1700000000);
  TIMERINFO info{};
  EXPECT_FALSE(TimerCount(&info));  // the size must be set
  info.dwSize = sizeof info;
  ASSERT_TRUE(TimerCount(&info));
  DWORD first = info.dwmsThisVM;
  WinClockAdvance(1234);
  ASSERT_TRUE(TimerCount(&info));
  EXPECT_EQ(info.dwmsThisVM - first, 1234u);
  EXPECT_EQ(info.dwmsSinceStart, info.dwmsThisVM);
  // TearDown does not undo this switch, so it is turned off again below.
  WinFailTimerCount(TRUE);
  EXPECT_FALSE(TimerCount(&info));
  WinFailTimerCount(FALSE);
  // 1700000000 s plus 1234 ms is cut down to whole seconds.
  EXPECT_EQ(WinTime(nullptr), 1700000001);
}

TEST_F(Clock, RealClockWaits) {
  WinClockUseReal();
  DWORD start = GetTickCount();
  WinWait(2);
  EXPECT_GE(GetTickCount() - start, 2u);
  EXPECT_LE(std::abs(static_cast<long>(WinTime(nullptr) - time(nullptr))), 1);
}


// BRISLE_CLOCK is read when the process first asks the time, so this runs in a child: the
// test program again, with the variable set and only this test selected.
TEST(ClockEnvironment, VirtualStartFromTheEnvironment) {
  // The marker variable separates parent from child; without it the child would fork again without
  // end.
  if (getenv("BRISLE_CLOCK_TEST_CHILD") == nullptr) {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("BRISLE_CLOCK", "virtual@2026-03-01T08:30:00", 1);
      setenv("TZ", "UTC", 1);
      setenv("BRISLE_CLOCK_TEST_CHILD", "1", 1);
      execl(exe.c_str(), exe.c_str(), "--gtest_filter=ClockEnvironment.*", static_cast<char*>(nullptr));
      // Reached only if execl fails; the non-zero status then fails the parent's check.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return;
  }
  EXPECT_TRUE(WinClockIsVirtual());
  EXPECT_EQ(GetTickCount(), 600000u);
  ExpectLocal(2026, 3, 1, 0, 8, 30, 0, 0);
  WinWait(90500);
  // 90500 ms is 1 min 30 s and 50 hundredths.
  ExpectLocal(2026, 3, 1, 0, 8, 31, 30, 50);
  EXPECT_EQ(GetTickCount(), 690500u);
}

}  // namespace

/*
 * Drives the timer manager by hand: tests move the virtual clock and call OnTimer themselves
 * instead of waiting for window messages. The callbacks note their argument in g_calls and return
 * 1 to stay scheduled or 0 to give up their slot. Tests then compare that record with the
 * manager's count of seconds, current period and timer id.
 */
#include <vector>

#include "monitor/timermgr.h"
#include "testenv.h"
#include "win/user_host.h"

namespace {

std::vector<DWORD> g_calls;
int16_t Keep(DWORD arg) {
  g_calls.push_back(arg);
  return 1;
}
int16_t Once(DWORD arg) {
  g_calls.push_back(arg);
  return 0;
}

class TimerTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    g_calls.clear();
  }
  void TearDown() override {
    m.Stop();
    WinSetTimerLimit(0);
    MonitorTest::TearDown();
  }
  // Lets the running period elapse and delivers its WM_TIMER.
  void Tick() {
    WinClockAdvance(m.m_period * 1000u);
    m.OnTimer(m.m_timerId);
  }
  CTimerManager m;
};

TEST_F(TimerTest, PeriodIsTheNearestDueSlotCappedAtSixty) {
  EXPECT_EQ(m.AddTimer(600, Keep, 1), 1u);
  EXPECT_EQ(m.m_period, 60);
  EXPECT_EQ(m.AddTimer(30, Once, 2), 2u);
  EXPECT_EQ(m.m_period, 30);
  EXPECT_EQ(m.AddTimer(0, Keep, 3), 3u);  // 0 is taken as 1
  // Ids start at 1 and slots at 0, so timer 3 sits in m_slots[2], and 0 is free to mean a refused
  // timer.
  EXPECT_EQ(m.m_slots[2].interval, 1);
  EXPECT_EQ(m.m_period, 1);
}

TEST_F(TimerTest, CallbacksRunWhenDueAndOneShotsFreeTheirSlot) {
  m.AddTimer(2, Keep, 7);
  m.AddTimer(3, Once, 8);
  std::vector<uint32_t> ticks;
  // The periods are 2, 1, 1 and 2 seconds: at 2 Once still needs 1, at 3 Keep needs 1, and from 4
  // Keep alone remains.
  while (m.m_now < 6) {
    Tick();
    ticks.push_back(m.m_now);
  }
  // The timer wakes exactly when a slot is due: Keep at 2, 4, 6 s; Once at 3 s only.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{2, 3, 4, 6}));
  EXPECT_EQ(g_calls, (std::vector<DWORD>{7, 8, 7, 7}));
  EXPECT_EQ(m.m_slots[1].interval, 0);
}

TEST_F(TimerTest, StaleTimerIdChangesNothing) {
  m.AddTimer(1, Keep, 1);
  const UINT id = m.m_timerId;
  WinClockAdvance(5000);
  // Five seconds exceed the interval, so just the wrong id holds the callback back.
  m.OnTimer(id + 1000);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(m.m_timerId, id);
}

TEST_F(TimerTest, AnEleventhTimerIsRefusedAndTheOthersKeepRunning) {
  for (DWORD i = 1; i <= 10; ++i) EXPECT_EQ(m.AddTimer(5, Keep, i), i);
  const UINT id = m.m_timerId;
  EXPECT_EQ(m.AddTimer(1, Keep, 11), 0u);
  // A refused timer must not restart the running one, so the id stays the same.
  EXPECT_EQ(m.m_timerId, id);
  Tick();
  EXPECT_EQ(g_calls.size(), 10u);
  m.RemoveCallback(Keep);
  for (const TimerSlot& s : m.m_slots) EXPECT_EQ(s.interval, 0);
}

TEST_F(TimerTest, RestartsDoNotCountTheSameTimeTwice) {
  m.AddTimer(120, Keep, 1);
  // Sixty seconds pass and are counted by the timer; then restarts (as the quiet-period
  // timer causes) must not add those sixty seconds a second time.
  Tick();
  EXPECT_EQ(m.m_now, 60u);
  const UINT quiet = m.AddTimer(30, Once, 2);
  m.RemoveTimer(quiet);
  EXPECT_EQ(m.m_now, 60u);
  EXPECT_EQ(m.m_period, 60);
  // This brings m_now from 60 to 120, when the callback is first due.
  Tick();
  EXPECT_EQ(g_calls, (std::vector<DWORD>{1}));
}

TEST_F(TimerTest, MeasuredTimeIsCappedAtSixtySeconds) {
  m.AddTimer(600, Keep, 1);
  WinClockAdvance(500 * 1000);
  // Adding a timer counts the time elapsed so far: 500 seconds here, taken as 60.
  m.AddTimer(600, Keep, 2);
  EXPECT_EQ(m.m_now, 60u);
}

TEST_F(TimerTest, AFailedWindowTimerIsReported) {
  WinSetTimerLimit(1);
  // Uses up the single timer allowed, so the manager's own request fails.
  const UINT other = ::SetTimer(nullptr, 0, 1000, nullptr);
  ASSERT_NE(other, 0u);
  WinClearHeadlessLines();
  EXPECT_EQ(m.AddTimer(5, Keep, 1), 0u);
  EXPECT_EQ(m.m_timerId, 0u);
  ::KillTimer(nullptr, other);
  const std::vector<std::string> lines = WinHeadlessLines();
  if (::MessageBox(nullptr, "probe", "probe", MB_OK) == 0) GTEST_SKIP() << "no message boxes yet";
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("No more timers; Monitor cannot process messages."),
            std::string::npos);
}

}  // namespace

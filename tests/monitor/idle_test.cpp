/*
 * Drives the application object's idle and timer logic by hand, without a message loop. The
 * fixture plugs a fake intake and its own timer list into one shared application object; Idle
 * feeds it idle counts and Run moves the simulated clock, and the tests then read the flags, slots
 * and counters left behind. Input, timers and the end of a work cycle act on each other through
 * those flags, so the order of calls within a test matters. The start-up tests reuse the fixture
 * but go through InitInstance and ExitInstance.
 */
#include <string>
#include <vector>

#include "win/user_host.h"

#include "monitor/monitorapp.h"
#include "monitor/timermgr.h"
#include "testenv.h"

namespace {

// The intake as the idle rules see it: counts steps and answers "more" as told.
class FakeState : public CMonitorState {
 public:
  int steps = 0;
  int moreSteps = 1000;  // steps that report more work
  int resets = 0;
  std::vector<int64_t> cutoffs;
  void ProcessStep(BOOL* more) override {
    // Counted before the comparison: with moreSteps at 0 the very first step already answers that
    // nothing is left, which ends a cycle.
    ++steps;
    *more = steps <= moreSteps;
  }
  BOOL OpenDatabase(CNotifySet*, LPCSTR path, BOOL firstRun) override {
    // The suffix keeps the first-run flag in the same string, so one comparison checks both path
    // and flag.
    opened.push_back(std::string(path) + (firstRun ? " first" : ""));
    return TRUE;
  }
  std::vector<std::string> opened;
  void BeginOldDataDeletion(int64_t cutoff) override { cutoffs.push_back(cutoff); }
  void ResetKYVCounts() override { ++resets; }
  std::vector<uint16_t> checks;
  void CheckObjects(uint16_t minutes) override { checks.push_back(minutes); }
};

int16_t EverySecond(DWORD) { return 1; }

// Built on first use and then shared by the tests in this process, so a field changed by one test
// stays changed until a fixture or the test itself puts it back.
CMonitorApp& App() {
  static CMonitorApp app;
  return app;
}

class IdleTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    CMonitorApp& a = App();
    // A new record gives each test the default settings, whatever an earlier test wrote into the
    // old one.
    delete a.m_pSettings;
    a.m_pSettings = new CSettingsRecord;
    a.m_pState = &state;
    a.m_pTimers = &timers;
    a.m_quietTimerSlot = a.m_userActive = a.m_deletionPending = 0;
    // Work is due from the start, so Idle runs steps unless a test clears this flag.
    a.m_processingDue = 1;
    // Today's midnight, so that a daily check made at once sees no change of day.
    a.m_midnight = CMonitorApp::MidnightOf(WinTime(nullptr));
  }
  void TearDown() override {
    timers.Stop();
    // The fake state and the timer list die with the fixture while the application object lives
    // on, so its pointers must not keep their addresses.
    App().m_pState = &App().m_state;
    App().m_pTimers = nullptr;
    MonitorTest::TearDown();
  }
  // Idle calls from..to after a message; answers the steps they ran.
  int Idle(LONG from, LONG to) {
    // Only the difference is returned, so a test can call Idle several times without resetting the
    // counter.
    const int before = state.steps;
    for (LONG n = from; n <= to; ++n) App().OnIdle(n);
    return state.steps - before;
  }
  // Lets the timer list run for seconds.
  void Run(uint32_t seconds) {
    const uint32_t end = timers.m_now + seconds;
    // The loop ends only because handling the tick moves m_now on. The period is read again on
    // each pass, since callbacks may add or remove timers and so change it.
    while (timers.m_now < end) {
      WinClockAdvance(timers.m_period * 1000u);
      timers.OnTimer(timers.m_timerId);
    }
  }
  FakeState state;
  CTimerManager timers;
};

// Counts 50 and 100 are the thresholds: 0 to 49 and 51 to 99 give nothing, while 100 to 109 give
// ten steps. The fake reports more work throughout, so the due flag stays set until the test
// clears it.
TEST_F(IdleTest, OneStepAtFiftyAndOneAtEveryCallFromHundred) {
  EXPECT_EQ(Idle(0, 49), 0);
  EXPECT_EQ(Idle(50, 50), 1);
  EXPECT_EQ(Idle(51, 99), 0);
  EXPECT_EQ(Idle(100, 109), 10);
  App().m_processingDue = 0;
  EXPECT_EQ(Idle(0, 200), 0);  // nothing due
  App().m_deletionPending = 1;
  App().m_pSettings->DeleteOldStatisticsData = 0;
  EXPECT_EQ(Idle(0, 200), 0);  // deletion due but switched off
}

TEST_F(IdleTest, InputHoldsWorkBackForAQuietPeriod) {
  timers.AddTimer(1, EverySecond, 0);  // the timer list wakes every second
  MSG move{nullptr, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
  App().PreTranslateMessage(&move);
  EXPECT_EQ(App().m_userActive, 0);
  // Mouse movement above leaves the flag alone; clicks, keys and commands set it. It is cleared
  // before each message so that one message cannot pass on the strength of the one before.
  for (UINT msg : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_COMMAND),
                   static_cast<UINT>(WM_NCLBUTTONDOWN)}) {
    App().m_userActive = 0;
    MSG m{nullptr, msg, 0, 0, 0, {0, 0}};
    App().PreTranslateMessage(&m);
    EXPECT_EQ(App().m_userActive, 1) << msg;
  }
  // The idle calls do no work here, but they turn the input flag into a running quiet timer, whose
  // slot is checked next.
  EXPECT_EQ(Idle(0, 150), 0);
  ASSERT_NE(App().m_quietTimerSlot, 0);
  // Input again within the quiet period starts it over.
  Run(20);
  App().m_userActive = 1;
  EXPECT_EQ(Idle(0, 150), 0);
  // Now 40 seconds after the first input but only 20 after the second, so the work is still held
  // back. The 10 seconds that follow complete the 30 counted from the second input.
  Run(20);
  EXPECT_EQ(Idle(0, 150), 0);
  Run(10);
  EXPECT_EQ(App().m_quietTimerSlot, 0);
  // Two steps: one at count 50 and one at count 100.
  EXPECT_EQ(Idle(0, 100), 2);
}

// The single step at count 50 reports no more work, which clears the due flag. The 30 second timer
// added beforehand has the same callback, so finding one slot at 7 * 60 = 420 seconds shows that
// it was replaced and not joined by a second.
TEST_F(IdleTest, EndOfACycleArmsOneProcessingTimer) {
  state.moreSteps = 0;
  App().m_pSettings->ProcessMessagesInterval = 7;
  timers.AddTimer(30, CMonitorApp::OnProcessingDue, App().TimerArg());
  Idle(0, 50);
  EXPECT_EQ(App().m_processingDue, 0);
  int slots = 0;
  for (const TimerSlot& s : timers.m_slots) {
    if (s.interval && s.callback == CMonitorApp::OnProcessingDue) {
      ++slots;
      EXPECT_EQ(s.interval, 7 * 60);
    }
  }
  EXPECT_EQ(slots, 1);
  Run(7 * 60);
  EXPECT_EQ(App().m_processingDue, 1);
}

TEST_F(IdleTest, DailyCheckActsOnceTheDayHasChanged) {
  const DWORD arg = App().TimerArg();
  CMonitorApp::OnDailyCheck(arg);
  // Still the same day, so the counts are not reset.
  EXPECT_EQ(state.resets, 0);
  WinClockAdvance(12 * 3600 * 1000);  // from 14:03 to 02:03 the next day
  App().m_pSettings->DeleteOldStatisticsData = 0;
  CMonitorApp::OnDailyCheck(arg);
  EXPECT_EQ(state.resets, 1);
  // The new day resets the counts even with deletion switched off; only the cutoff depends on that
  // setting.
  EXPECT_TRUE(state.cutoffs.empty());
  EXPECT_EQ(App().m_midnight, CMonitorApp::MidnightOf(WinTime(nullptr)));
  WinClockAdvance(24 * 3600 * 1000);
  App().m_pSettings->DeleteOldStatisticsData = 1;
  App().m_pSettings->DaysOfDataToKeep = 2000;
  App().m_userActive = 1;
  CMonitorApp::OnDailyCheck(arg);
  EXPECT_EQ(state.resets, 2);
  ASSERT_EQ(state.cutoffs.size(), 1u);
  // The cutoff is the current time less 2000 * 86400 = 172800000 seconds.
  EXPECT_EQ(state.cutoffs[0], static_cast<int64_t>(WinTime(nullptr)) - int64_t{2000} * 86400);
  EXPECT_EQ(App().m_deletionPending, 1);
  // The input flag is cleared as well, since it would otherwise hold the pending deletion back for
  // a quiet period.
  EXPECT_EQ(App().m_userActive, 0);
}

TEST_F(IdleTest, ProcessMessagesCommandTogglesAndWritesBack) {
  App().m_processingDue = 0;
  App().m_pSettings->ProcessMessages = 0;
  // A running quiet timer, to show that switching processing on cancels it and makes work due at
  // once.
  App().m_quietTimerSlot = static_cast<uint16_t>(timers.AddTimer(30, CMonitorApp::OnQuietPeriodOver, 0));
  App().OnProcessMessages();
  EXPECT_EQ(App().m_pSettings->ProcessMessages, 1);
  EXPECT_EQ(App().m_processingDue, 1);
  EXPECT_EQ(App().m_quietTimerSlot, 0);
  // The default of 9 is neither state of the switch, so a key that was not written would show up.
  EXPECT_EQ(GetPrivateProfileInt("DataCollection", "ProcessMessages", 9, "TALWIEW.INI"), 1u);
  App().OnProcessMessages();
  EXPECT_EQ(GetPrivateProfileInt("DataCollection", "ProcessMessages", 9, "TALWIEW.INI"), 0u);
}

class LateRule : public CNotifySet {
 public:
  BOOL enabled = TRUE;
  uint16_t GetStatusLateRule(BOOL* on) override {
    *on = enabled;
    return 45;
  }
};

// Three calls, but only the last has both the setting and the rule on, so a single check with the
// rule's 45 minutes is recorded.
TEST_F(IdleTest, NotificationTimerChecksObjectsOnlyWhenBothAreOn) {
  LateRule rule;
  App().m_pRules = &rule;
  const DWORD arg = App().TimerArg();
  EXPECT_EQ(CMonitorApp::OnNotificationTimer(arg), 1);  // notification off
  App().m_pSettings->EnableNotification = 1;
  rule.enabled = FALSE;
  CMonitorApp::OnNotificationTimer(arg);
  rule.enabled = TRUE;
  CMonitorApp::OnNotificationTimer(arg);
  EXPECT_EQ(state.checks, (std::vector<uint16_t>{45}));
  // The rule is a local object, so the shared application must point back at its own rules before
  // the test returns.
  App().m_pRules = &App().m_rules;
}

// Start-up up to the database, and the end of start-up without a database path.
class StartUpTest : public IdleTest {
 protected:
  // The program starts without settings: start-up reads its own.
  void SetUp() override {
    IdleTest::SetUp();
    delete App().m_pSettings;
    App().m_pSettings = nullptr;
  }
  void TearDown() override {
    // The window goes before ExitInstance, and the base TearDown runs last because it resets the
    // pointers that both may still use.
    if (App().m_pMainWnd) App().m_pMainWnd->DestroyWindow();
    App().m_pMainWnd = nullptr;
    App().ExitInstance();
    // Closing the main window ends the message loop: the quit message stays out of the
    // modal loops of the tests that follow.
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    IdleTest::TearDown();
  }
};

TEST_F(StartUpTest, AnEmptyDatabasePathEndsTheProgramAfterTheSplashTime) {
  WinClearHeadlessLines();
  const time_t start = WinTime(nullptr);
  EXPECT_FALSE(App().InitInstance());
  EXPECT_GT(WinTime(nullptr), start + 2);
  EXPECT_EQ(App().m_pMainWnd, nullptr);
  EXPECT_TRUE(state.opened.empty());
  // Copied before the probe box below, which could add a line of its own and displace the one
  // wanted.
  const std::vector<std::string> lines = WinHeadlessLines();
  if (::MessageBox(nullptr, "probe", "probe", MB_OK) == 0) GTEST_SKIP() << "no message boxes yet";
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("The [Database]Path parameter in talwiew.ini is not set."), std::string::npos);
}

TEST_F(StartUpTest, WithADatabasePathTheDatabaseIsOpenedAndTheTimersRun) {
  WriteWinFile("TALWIEW.INI", "[Database]\r\nPath=D:\\STATS\r\n[Monitor]\r\nFirstTimeRunning=1\r\n");
  ASSERT_TRUE(App().InitInstance());
  ASSERT_NE(App().m_pMainWnd, nullptr);
  // The suffix comes from FirstTimeRunning=1 in the file written above.
  EXPECT_EQ(state.opened, (std::vector<std::string>{"D:\\STATS first"}));
  // The frame's six periodic callbacks, in their slots.
  ASSERT_NE(App().m_pTimers, nullptr);
  const TimerCallback expect[] = {CMonitorApp::OnDailyCheck, CMonitorApp::OnProcessingDue,
                                  CMonitorApp::OnNotificationTimer};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(App().m_pTimers->m_slots[i].callback, expect[i]) << i;
  EXPECT_EQ(App().m_pTimers->m_slots[0].interval, 600);
  EXPECT_EQ(App().m_pTimers->m_slots[1].interval, 30);
  EXPECT_EQ(App().m_pTimers->m_slots[5].callback, CMonitorApp::OnPODownTimer);
  // Slot 6 is still free, so the callbacks take up slots 0 to 5.
  EXPECT_EQ(App().m_pTimers->m_slots[6].interval, 0);
  char text[16];
  GetMenuString(::GetMenu(App().m_pMainWnd->m_hWnd), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&File");
}

}  // namespace

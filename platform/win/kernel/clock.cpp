// The process clock: real or virtual, read by everything that asks the time.
//
// On the virtual clock the state is one number, the current moment in microseconds since
// the epoch; the tick count is that moment minus a fixed base, so that wall clock and ticks
// advance together and the ticks never go back when the mode changes.
#include "win/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <atomic>
#include <mutex>

namespace {

int64_t RealWallUs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t RealTickMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct ClockState {
  std::once_flag init;
  std::atomic<bool> isVirtual{false};
  std::atomic<int64_t> nowUs{0};       // virtual: the current moment
  std::atomic<int64_t> tickBaseMs{0};  // virtual: nowUs / 1000 - tick count
  std::atomic<bool> failTimerCount{false};
  int64_t startTickMs = 0;             // tick count when the process started
};

ClockState& State();

// The tick count at which a process started on the virtual clock begins: ten minutes
// after a pretended system start.
constexpr int64_t kVirtualStartTickMs = 600000;

// Parses YYYY-MM-DDTHH:MM:SS as local time.
bool ParseLocal(const char* text, time_t* out) {
  struct tm tm {};
  int y, mo, d, h, mi, s;
  char t;
  if (sscanf(text, "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &t, &h, &mi, &s) != 7 || (t != 'T' && t != ' '))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  time_t v = mktime(&tm);
  if (v == static_cast<time_t>(-1)) return false;
  *out = v;
  return true;
}

void SwitchToVirtual(ClockState& st, int64_t startUs) {
  int64_t tick = static_cast<int64_t>(GetTickCount());
  st.nowUs.store(startUs);
  st.tickBaseMs.store(startUs / 1000 - tick);
  st.isVirtual.store(true);
}

void InitFromEnvironment(ClockState& st) {
  st.startTickMs = RealTickMs();
  const char* env = getenv("BRISLE_CLOCK");
  if (env == nullptr || *env == 0 || strcmp(env, "real") == 0) return;
  if (strncmp(env, "virtual", 7) != 0 || (env[7] != 0 && env[7] != '@')) {
    fprintf(stderr, "BRISLE_CLOCK: \"%s\" not understood, using the real clock\n", env);
    return;
  }
  int64_t startUs = RealWallUs();
  if (env[7] == '@') {
    time_t t;
    if (ParseLocal(env + 8, &t))
      startUs = static_cast<int64_t>(t) * 1000000;
    else
      fprintf(stderr, "BRISLE_CLOCK: start time not understood, using now: %s\n", env + 8);
  }
  // Ticks start at a fixed value, so that a run on the virtual clock repeats exactly.
  st.startTickMs = kVirtualStartTickMs;
  st.nowUs.store(startUs);
  st.tickBaseMs.store(startUs / 1000 - kVirtualStartTickMs);
  st.isVirtual.store(true);
}

ClockState& State() {
  static ClockState st;
  std::call_once(st.init, [] { InitFromEnvironment(st); });
  return st;
}

}  // namespace

DWORD GetTickCount() {
  ClockState& st = State();
  if (st.isVirtual.load()) return static_cast<DWORD>(st.nowUs.load() / 1000 - st.tickBaseMs.load());
  return static_cast<DWORD>(RealTickMs());
}

DWORD GetCurrentTime() { return GetTickCount(); }

BOOL TimerCount(TIMERINFO* info) {
  ClockState& st = State();
  if (info == nullptr || info->dwSize != sizeof(TIMERINFO) || st.failTimerCount.load()) return FALSE;
  DWORD since = GetTickCount() - static_cast<DWORD>(st.startTickMs);
  info->dwmsSinceStart = since;
  info->dwmsThisVM = since;
  return TRUE;
}

void WinFailTimerCount(BOOL fail) { State().failTimerCount.store(fail != FALSE); }

int64_t WinClockNowMs() {
  ClockState& st = State();
  return (st.isVirtual.load() ? st.nowUs.load() : RealWallUs()) / 1000;
}

time_t WinTime(time_t* out) {
  ClockState& st = State();
  int64_t us = st.isVirtual.load() ? st.nowUs.load() : RealWallUs();
  time_t t = static_cast<time_t>(us / 1000000);
  if (out) *out = t;
  return t;
}

struct tm* WinLocalTime(const time_t* t, struct tm* out) {
  if (t == nullptr || out == nullptr) return nullptr;
  return localtime_r(t, out);
}

void WinGetLocalDateTime(WinDateTime* out) {
  if (out == nullptr) return;
  ClockState& st = State();
  int64_t us = st.isVirtual.load() ? st.nowUs.load() : RealWallUs();
  time_t secs = static_cast<time_t>(us / 1000000);
  struct tm tm {};
  localtime_r(&secs, &tm);
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->dayOfWeek = tm.tm_wday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
  out->hundredths = static_cast<int>((us % 1000000) / 10000);
}

void WinWait(DWORD ms) {
  ClockState& st = State();
  if (st.isVirtual.load()) {
    WinClockAdvance(ms);
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void WinClockUseVirtual(int64_t startUnixSeconds) {
  ClockState& st = State();
  SwitchToVirtual(st, startUnixSeconds < 0 ? RealWallUs() : startUnixSeconds * 1000000);
}

BOOL WinClockSetLocal(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  time_t t;
  if (hundredths < 0 || hundredths > 99 || !ParseLocal(text, &t)) return FALSE;
  SwitchToVirtual(State(), static_cast<int64_t>(t) * 1000000 + static_cast<int64_t>(hundredths) * 10000);
  return TRUE;
}

void WinClockUseReal() { State().isVirtual.store(false); }

BOOL WinClockIsVirtual() { return State().isVirtual.load(); }

void WinClockAdvance(DWORD ms) {
  ClockState& st = State();
  if (st.isVirtual.load()) st.nowUs.fetch_add(static_cast<int64_t>(ms) * 1000);
}

void WinClockAdvanceToTick(DWORD tick) {
  DWORD ahead = tick - GetTickCount();  // wraps like the counter itself
  if (ahead != 0 && ahead < 0x80000000u) WinClockAdvance(ahead);
}

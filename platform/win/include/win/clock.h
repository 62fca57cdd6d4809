// The one clock of the process: the wall clock in local time and the tick count.
//
// Every read of the time by the system goes through here (never time(), localtime(),
// clock_gettime() directly), and every wait on the clock goes through WinWait. That lets
// the clock run in one of two modes:
//
//   - real: the wall clock of the machine and a millisecond counter since the system
//     started (CLOCK_MONOTONIC), which wraps after 2^32 ms as the original's did;
//   - virtual: time stands still until it is told to move, by WinClockAdvance (tests, and
//     the message loop, which jumps to the next timer deadline when it has nothing else
//     to do) or by WinWait, which on this clock advances time instead of waiting. Wall
//     clock and tick count move together.
//
// The environment variable BRISLE_CLOCK=virtual starts the process on the virtual clock at
// the real current time; BRISLE_CLOCK=virtual@YYYY-MM-DDTHH:MM:SS starts it at that local
// time. Such a process starts with the tick count at 600000 (ten minutes), so that a run on
// the virtual clock repeats exactly. Tests switch with WinClockSetLocal / WinClockUseVirtual / WinClockUseReal.
//
// Local time is that of the process's time zone (TZ), daylight saving included.
#pragma once

#include <ctime>

#include "win/types.h"

// A moment in local time, with hundredths of a second.
struct WinDateTime {
  int year;        // four digits
  int month;       // 1-12
  int day;         // 1-31
  int dayOfWeek;   // 0 = Sunday
  int hour;        // 0-23
  int minute;      // 0-59
  int second;      // 0-59
  int hundredths;  // 0-99
};

// The milliseconds counter (GetCurrentTime is its other name).
DWORD GetTickCount();
DWORD GetCurrentTime();

// The tool-help timer record: milliseconds since the process started and, the same here,
// milliseconds the virtual machine has run.
struct TIMERINFO {
  DWORD dwSize;  // REQUIRES: sizeof(TIMERINFO)
  DWORD dwmsSinceStart;
  DWORD dwmsThisVM;
};
// Fills info. FALSE when info is null, its size is wrong, or a test made it fail.
BOOL TimerCount(TIMERINFO* info);
// Tests: makes TimerCount fail (TRUE) or work again (FALSE).
void WinFailTimerCount(BOOL fail);

// The current local date and time.
void WinGetLocalDateTime(WinDateTime* out);
// Seconds since 1970-01-01 UTC; also stored in *out when out is not null (as time()).
time_t WinTime(time_t* out);
// The local broken-down time of t (as localtime(), but into the caller's record); returns
// out, or nullptr when t cannot be converted.
struct tm* WinLocalTime(const time_t* t, struct tm* out);
// Milliseconds since 1970-01-01 UTC.
int64_t WinClockNowMs();

// Waits ms milliseconds: sleeps on the real clock, advances the virtual one. Every pause
// and every polling loop on the clock calls this (a polling loop calls WinWait(1) per turn).
void WinWait(DWORD ms);

// Mode switches.
// The virtual clock, starting at startUnixSeconds (UTC seconds), or now when it is < 0.
void WinClockUseVirtual(int64_t startUnixSeconds = -1);
// The virtual clock at a local date and time; returns FALSE for a date mktime refuses.
BOOL WinClockSetLocal(int year, int month, int day, int hour, int minute, int second, int hundredths = 0);
// Back to the real clock.
void WinClockUseReal();
// TRUE on the virtual clock.
BOOL WinClockIsVirtual();
// Moves the virtual clock forward by ms (nothing on the real clock).
void WinClockAdvance(DWORD ms);
// Moves the virtual clock forward until GetTickCount() reaches tick (nothing when it
// already has, or on the real clock). The message loop uses it to jump to a timer.
void WinClockAdvanceToTick(DWORD tick);

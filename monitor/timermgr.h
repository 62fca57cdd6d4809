// The timer list: every periodic job of the shell runs from one window timer.
//
// Ten slots of {interval, callback, argument, last run}. The manager keeps its own clock
// in seconds (m_now), advanced by each elapsed period and by the measured run time
// between restarts (each measurement capped at 60 s), and runs its window timer for the
// time until the next slot is due, never longer than 60 s. Slot numbers given out are
// 1..10; 0 means none.
#pragma once

#include <cstdint>

#include "afxwin.h"

// A periodic job: answers nonzero to keep its slot, 0 to free it.
using TimerCallback = int16_t (*)(DWORD arg);

struct TimerSlot {
  uint16_t interval = 0;  // seconds; 0 marks a free slot
  TimerCallback callback = nullptr;
  DWORD arg = 0;
  uint32_t lastRun = 0;   // the manager's clock when the slot was added or last ran
};

class CTimerManager {
 public:
  enum { kSlots = 10, kMaxPeriod = 60 };

  CTimerManager() = default;
  CTimerManager(const CTimerManager&) = delete;
  CTimerManager& operator=(const CTimerManager&) = delete;

  // Registers a periodic callback (an interval of 0 is taken as 1). Answers the slot number,
  // or 0 when no slot is free (nothing changes) or the window timer cannot be started.
  UINT AddTimer(uint16_t interval, TimerCallback callback, DWORD arg);
  // Frees slot (1..10) when it is in use.
  void RemoveTimer(UINT slot);
  // Frees every slot with this callback.
  void RemoveCallback(TimerCallback callback);
  // WM_TIMER of the owner: runs the due slots in slot order; other timer ids are ignored.
  void OnTimer(UINT timerId);
  // Kills the window timer (the owner's destruction).
  void Stop();

  CWnd* m_pOwner = nullptr;  // receives WM_TIMER (set by the main frame)
  uint32_t m_now = 0;        // the manager's clock, seconds
  uint32_t m_lastMs = 0;     // last run-time reading, ms
  bool m_haveReading = false;  // m_lastMs holds a reading (a reading of 0 is one, too)
  UINT m_timerId = 0;        // 0 while no window timer runs
  uint16_t m_period = 0;     // seconds of the running window timer (1..60)
  TimerSlot m_slots[kSlots];

 private:
  void KillWindowTimer();
  // Takes a reading of the run time; with an earlier one, adds the elapsed whole seconds
  // (at most 60) to m_now.
  void Measure();
  uint16_t NextPeriod() const;
  // Starts the window timer for the next period; FALSE (after telling the user) when it
  // cannot be started.
  BOOL Start();
  BOOL Restart();
};

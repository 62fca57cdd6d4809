/*
 * Runs up to ten periodic callbacks from one window timer that is set anew for each wait. Adding
 * or removing a slot kills the timer, credits the time already waited to m_now through Measure,
 * and starts it again for the slot due soonest. When the timer fires, OnTimer credits the whole
 * period instead, runs the due callbacks and starts the next wait. An m_timerId of 0 means that no
 * wait is running.
 */
#include "monitor/timermgr.h"

#include <algorithm>

namespace {
constexpr UINT kWindowTimerId = 1;
}

void CTimerManager::KillWindowTimer() {
  if (m_timerId) {
    ::KillTimer(m_pOwner ? m_pOwner->m_hWnd : nullptr, m_timerId);
    m_timerId = 0;
  }
}

void CTimerManager::Measure() {
  TIMERINFO info{};
  info.dwSize = sizeof info;
  if (!TimerCount(&info)) {
    m_lastMs = 0;
    m_haveReading = false;
    return;
  }
  const DWORD reading = info.dwmsThisVM;
  if (m_haveReading) {
    const DWORD elapsed = reading >= m_lastMs ? reading - m_lastMs : 0xFFFFFFFFu - m_lastMs + reading;
    // The part below a second is dropped, since m_lastMs moves on to the new reading: 2,700 ms
    // adds 2 s.
    m_now += std::min<DWORD>(elapsed / 1000, kMaxPeriod);
  }
  m_lastMs = reading;
  m_haveReading = true;
}

uint16_t CTimerManager::NextPeriod() const {
  int64_t period = kMaxPeriod;
  for (const TimerSlot& s : m_slots) {
    if (!s.interval) continue;
    const int64_t remaining = std::max<int64_t>(int64_t{s.lastRun} + s.interval - m_now, 0);
    period = std::min(period, remaining);
  }
  // An overdue slot gives 0, which becomes a wait of 1 s. A slot with 90 s to go gives 60, and the
  // remaining 30 s are found at the next start.
  return static_cast<uint16_t>(period == 0 ? 1 : period);
}

BOOL CTimerManager::Start() {
  m_period = NextPeriod();
  m_timerId = ::SetTimer(m_pOwner ? m_pOwner->m_hWnd : nullptr, kWindowTimerId, m_period * 1000u, nullptr);
  if (!m_timerId) {
    AfxMessageBox("No more timers; Monitor cannot process messages.", MB_OK, static_cast<UINT>(-1));
    return FALSE;
  }
  return TRUE;
}

BOOL CTimerManager::Restart() {
  Measure();
  return Start();
}

UINT CTimerManager::AddTimer(uint16_t interval, TimerCallback callback, DWORD arg) {
  if (interval == 0) interval = 1;
  for (int i = 0; i < kSlots; ++i) {
    if (m_slots[i].interval) continue;
    KillWindowTimer();
    // The clock is brought up to date first, so that the new slot counts from now.
    Measure();
    m_slots[i] = TimerSlot{interval, callback, arg, m_now};
    return Start() ? static_cast<UINT>(i + 1) : 0;
  }
  return 0;
}

void CTimerManager::RemoveTimer(UINT slot) {
  if (slot < 1 || slot > kSlots || !m_slots[slot - 1].interval) return;
  KillWindowTimer();
  m_slots[slot - 1] = TimerSlot{};
  Restart();
}

void CTimerManager::RemoveCallback(TimerCallback callback) {
  for (int i = 0; i < kSlots; ++i) {
    if (m_slots[i].interval && m_slots[i].callback == callback) RemoveTimer(static_cast<UINT>(i + 1));
  }
}

void CTimerManager::OnTimer(UINT timerId) {
  if (!m_timerId || timerId != m_timerId) return;
  KillWindowTimer();
  m_now += m_period;
  // The period just counted ends now: a fresh reading keeps the next measurement from
  // counting the same time again.
  m_haveReading = false;
  Measure();
  for (TimerSlot& s : m_slots) {
    if (!s.interval || m_now < s.lastRun + s.interval) continue;
    const int16_t keep = s.callback ? s.callback(s.arg) : 0;
    if (keep)
      s.lastRun = m_now;
    else
      s = TimerSlot{};
  }
  // A callback that added or removed a timer has already started the window timer; starting it
  // again would begin that wait anew.
  if (!m_timerId) Start();
}

void CTimerManager::Stop() { KillWindowTimer(); }

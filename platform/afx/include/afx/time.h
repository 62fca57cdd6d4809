// CTime and CTimeSpan: a moment as seconds since 1 January 1970 (UTC), shown in local time,
// and a span of seconds.
#pragma once

#include <ctime>

#include "afx/string.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(time_t time) : m_timeSpan(time) {}  // NOLINT: implicit, as in the class library
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
      : m_timeSpan(((static_cast<time_t>(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}

  LONG GetDays() const { return static_cast<LONG>(m_timeSpan / (24 * 3600)); }
  LONG GetTotalHours() const { return static_cast<LONG>(m_timeSpan / 3600); }
  int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
  LONG GetTotalMinutes() const { return static_cast<LONG>(m_timeSpan / 60); }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONG GetTotalSeconds() const { return static_cast<LONG>(m_timeSpan); }
  int GetSeconds() const { return static_cast<int>(GetTotalSeconds() - GetTotalMinutes() * 60); }

  CTimeSpan operator+(CTimeSpan o) const { return m_timeSpan + o.m_timeSpan; }
  CTimeSpan operator-(CTimeSpan o) const { return m_timeSpan - o.m_timeSpan; }
  CTimeSpan& operator+=(CTimeSpan o) { m_timeSpan += o.m_timeSpan; return *this; }
  CTimeSpan& operator-=(CTimeSpan o) { m_timeSpan -= o.m_timeSpan; return *this; }
  auto operator<=>(const CTimeSpan&) const = default;
  bool operator==(const CTimeSpan&) const = default;

 private:
  friend class CTime;
  time_t m_timeSpan = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(time_t time) : m_time(time) {}  // NOLINT: implicit, as in the class library
  // Local time of the given calendar fields; daylight saving is decided by mktime
  // (nDST < 0) or given (0 standard, 1 summer time).
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);

  // Now, from the platform's clock.
  static CTime GetCurrentTime();

  time_t GetTime() const { return m_time; }
  // Broken-down local time; ptm is filled and returned (nullptr for a time mktime/
  // localtime cannot represent).
  struct tm* GetLocalTm(struct tm* ptm) const;
  struct tm* GetGmtTm(struct tm* ptm) const;

  int GetYear() const;
  int GetMonth() const;      // 1..12
  int GetDay() const;        // 1..31
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday

  // The local time formatted by strftime-style codes (%a %A %b %B %c %d %H %I %j %m %M
  // %p %S %U %w %W %x %X %y %Y %Z %%), with English day and month names and AM/PM
  // whatever the process locale. The result holds at most 127 characters.
  CString Format(LPCSTR pFormat) const;
  // The same in UTC.
  CString FormatGmt(LPCSTR pFormat) const;

  CTime operator+(CTimeSpan s) const { return m_time + s.m_timeSpan; }
  CTime operator-(CTimeSpan s) const { return m_time - s.m_timeSpan; }
  CTimeSpan operator-(CTime t) const { return m_time - t.m_time; }
  CTime& operator+=(CTimeSpan s) { m_time += s.m_timeSpan; return *this; }
  CTime& operator-=(CTimeSpan s) { m_time -= s.m_timeSpan; return *this; }
  auto operator<=>(const CTime&) const = default;
  bool operator==(const CTime&) const = default;

 private:
  time_t m_time = 0;
};

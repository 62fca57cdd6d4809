/*
 * Converts between calendar times and a signed count of minutes from 1970, and reads and writes
 * them as text. Both directions go through a day count in 400-year eras of 146097 days, with years
 * that start in March so that a leap day falls at the end. Times before 1970 work too, because
 * days and eras are rounded down.
 */
#include "civiltime.h"

#include <cstdio>

namespace statgen {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1 January 1970 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Rounds down where the plain division rounds toward zero: -1 by 1440 gives -1, so minute -1 falls
// on 31 December 1969 at 23:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

int64_t MinutesFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

CivilTime CivilFromMinutes(int64_t minutes) {
  const int64_t days = FloorDiv(minutes, 1440);
  const int64_t rest = minutes - days * 1440;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months count from March as 0, so 9 is December and 10 is January of the next calendar year.
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 60);
  t.minute = static_cast<int>(rest % 60);
  return t;
}

int WeekdayOf(int64_t minutes) {
  // 1 January 1970 was a Thursday.
  return static_cast<int>((FloorDiv(minutes, 1440) % 7 + 7 + 4) % 7);
}

std::string StatDateText(int64_t minutes, int seconds) {
  const CivilTime t = CivilFromMinutes(minutes);
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day,
                t.hour, t.minute, seconds);
  return text;
}

bool ParseCivilTime(const std::string& text, CivilTime* out) {
  CivilTime t;
  int used = 0;
  if (text.size() != 16 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &used) != 5 ||
      used != 16)
    return false;
  // The month is tested first because DaysInMonth uses it as a table index.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.hour < 0 || t.minute < 0)
    return false;
  *out = t;
  return true;
}

}  // namespace statgen

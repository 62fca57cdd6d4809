// Interim calendar conversions, used only until the shared conversions source of the
// expression library is part of the build (dblayer/CMakeLists.txt picks one or the other).
#include "calendar.h"

namespace exprconv {
namespace {
bool Leap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Counts the days in the years before y, so y must be at least 1: year 5 gives 4 * 365 + 1 = 1461.
int32_t DaysBefore(uint32_t y) {
  uint32_t p = y - 1;
  return static_cast<int32_t>(p * 365 + p / 4 - p / 100 + p / 400);
}
const uint16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
uint16_t MonthDays(uint32_t y, uint16_t m) { return m == 2 && Leap(y) ? 29 : kMonthDays[m - 1]; }
}  // namespace

uint32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day) {
  // The month is checked before MonthDays, which indexes its table with month - 1.
  if (year == 0 || month == 0 || month > 12 || day == 0 || day > MonthDays(year, month))
    return 0xFFFFFFFFu;
  uint32_t n = static_cast<uint32_t>(DaysBefore(year));
  for (uint16_t m = 1; m < month; ++m) n += MonthDays(year, m);
  return n + day;
}

int16_t DayNumberToDate(uint32_t dayNumber, uint16_t* year, uint16_t* month, uint16_t* day) {
  if (dayNumber == 0xFFFFFFFFu || dayNumber == 0) return -1;
  // No year exceeds 366 days, so this guess is never too late and the loop need only step forward:
  // day 366 starts at year 1 and moves to year 2.
  uint32_t y = (dayNumber - 1) / 366 + 1;
  while (static_cast<uint32_t>(DaysBefore(y + 1)) < dayNumber) ++y;
  // Counts from 1 within the year, so day 366 leaves 1, which is 1 January.
  uint32_t rest = dayNumber - static_cast<uint32_t>(DaysBefore(y));
  uint16_t m = 1;
  while (rest > MonthDays(y, m)) rest -= MonthDays(y, m++);
  *year = static_cast<uint16_t>(y > 9999 ? 9999 : y);
  *month = m;
  *day = static_cast<uint16_t>(rest);
  return 0;
}

uint32_t TimeFromParts(uint16_t h, uint16_t m, uint16_t s, uint16_t c) {
  if (h > 23 || m > 59 || s > 59 || c > 99) return 0xFFFFFFFFu;
  // The largest result is 8639999, for 23:59:59.99.
  return ((h * 60u + m) * 60u + s) * 100u + c;
}

uint16_t SplitTimeHundredths(uint32_t time, uint16_t* h, uint16_t* m, uint16_t* s, uint16_t* c) {
  *c = static_cast<uint16_t>(time % 100);
  *s = static_cast<uint16_t>((time / 100) % 60);
  *m = static_cast<uint16_t>((time / 6000) % 60);
  // Only the hours are capped: 8640000 splits into 23:00:00.00.
  uint32_t hours = time / 360000;
  *h = static_cast<uint16_t>(hours > 23 ? 23 : hours);
  return *h;
}
}  // namespace exprconv

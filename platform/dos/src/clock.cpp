// The date and time of day (2Ah, 2Ch) from the platform's one clock, and the DOS packed
// form of file times.
#include "dos/dos.h"
#include "internal.h"
#include "win/clock.h"

void Int21GetDate(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* dayOfWeek) {
  WinDateTime now;
  // Taking one snapshot for all fields keeps year, month and day consistent across midnight.
  // Int21GetTime takes its own snapshot, so a date and a time fetched by two calls can straddle
  // midnight.
  WinGetLocalDateTime(&now);
  if (year) *year = static_cast<uint16_t>(now.year);
  if (month) *month = static_cast<uint8_t>(now.month);
  if (day) *day = static_cast<uint8_t>(now.day);
  if (dayOfWeek) *dayOfWeek = static_cast<uint8_t>(now.dayOfWeek);
}

void Int21GetTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* hundredths) {
  WinDateTime now;
  WinGetLocalDateTime(&now);
  if (hours) *hours = static_cast<uint8_t>(now.hour);
  if (minutes) *minutes = static_cast<uint8_t>(now.minute);
  if (seconds) *seconds = static_cast<uint8_t>(now.second);
  if (hundredths) *hundredths = static_cast<uint8_t>(now.hundredths);
}

// Packs local time, dropping odd seconds: 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079, which
// DosUnpackTime reads back as 13:45:30.
void DosPackTime(time_t when, uint16_t* time, uint16_t* date) {
  struct tm t;
  // tm_year counts from 1900, so 80 is 1980. A failed conversion also takes this branch, so both
  // outputs are set on every path.
  if (WinLocalTime(&when, &t) == nullptr || t.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  // The year field has seven bits: 1980 + 127 = 2107, which is tm_year 207.
  if (t.tm_year > 207) {
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  *date = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

bool DosUnpackTime(uint16_t time, uint16_t date, time_t* when) {
  struct tm t = {};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 0x0F) - 1;
  t.tm_mday = date & 0x1F;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 0x3F;
  t.tm_sec = (time & 0x1F) * 2;
  // A packed time carries no daylight saving flag; -1 lets mktime work it out for that date.
  t.tm_isdst = -1;
  time_t result = mktime(&t);
  // The packed year is at least 1980, so -1, one second before 1970, can only mean failure; *when
  // is then left alone.
  if (result == static_cast<time_t>(-1)) return false;
  *when = result;
  return true;
}

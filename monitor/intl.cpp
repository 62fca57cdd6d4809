/*
 * Reads the date and time settings of WIN.INI and turns a time_t into local text with them. Until
 * Read has run, formatting uses the defaults of the struct. From the date picture FormatDateTime
 * takes only the order, the widths and one separator.
 */
#include "monitor/intl.h"

#include <cstring>

void CIntlSettings::Read() {
  GetProfileString("intl", "sTime", ":", sTime, sizeof sTime);
  GetProfileString("intl", "s1159", "AM", s1159, sizeof s1159);
  GetProfileString("intl", "s2359", "PM", s2359, sizeof s2359);
  GetProfileString("intl", "sShortDate", "MM/dd/yy", sShortDate, sizeof sShortDate);
  iTime = static_cast<int16_t>(GetProfileInt("intl", "iTime", 0));
  iTLzero = static_cast<int16_t>(GetProfileInt("intl", "iTLzero", 1));
}

std::string FormatDateTime(time_t t, BOOL withYear, const CIntlSettings& s) {
  struct tm tm {};
  WinLocalTime(&t, &tm);
  const char* pic = s.sShortDate;
  int d = 0, m = 0, y = 0;
  char sep = '/';
  // The separator is the character after the last run of M and stands between all the parts:
  // "dd.MM.yyyy" gives '.', while a picture that ends in M keeps '/'.
  for (const char* p = pic; *p; ++p) {
    if (*p == 'd') ++d;
    if (*p == 'y') ++y;
    if (*p == 'M') {
      ++m;
      if (p[1] != 'M') sep = p[1] ? p[1] : sep;
    }
  }
  char day[8], month[8], year[8];
  wsprintf(day, d >= 2 ? "%02d" : "%d", tm.tm_mday);
  wsprintf(month, m >= 2 ? "%02d" : "%d", tm.tm_mon + 1);
  if (y >= 3)
    wsprintf(year, "%d", tm.tm_year + 1900);
  else
    wsprintf(year, "%02d", (tm.tm_year + 1900) % 100);

  std::string out;
  auto part = [&](const char* a) {
    if (!out.empty()) out += sep;
    out += a;
  };
  if (pic[0] == 'd') {
    part(day);
    part(month);
    if (withYear) part(year);
  } else if (pic[0] == 'y') {
    if (withYear) {
      part(year);
      part(month);
      part(day);
    } else {
      part(day);
      part(month);
    }
  } else {
    part(month);
    part(day);
    if (withYear) part(year);
  }

  int hour = tm.tm_hour;
  // On the 12-hour clock 0 becomes 12, 13 becomes 1 and 12 stays; the suffix below is chosen from
  // the unchanged tm_hour.
  if (!s.iTime) hour = hour % 12 == 0 ? 12 : hour % 12;
  char time[32];
  wsprintf(time, s.iTLzero ? "  %02d%s%02d" : "  %d%s%02d", hour, s.sTime, tm.tm_min);
  out += time;
  if (!s.iTime) {
    out += ' ';
    out += tm.tm_hour < 12 ? s.s1159 : s.s2359;
  }
  return out;
}

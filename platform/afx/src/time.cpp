// CTime: construction from calendar fields, broken-down times and formatting.
#include <cstring>
#include <string>

#include "afx.h"
#include "win/clock.h"

namespace {

// A CTime holds one time_t, m_time, and calendar values are worked out from it on request. The
// single-field getters go through Field and the text through FormatTm, which Format feeds with
// local time and FormatGmt with UTC. Nothing is cached, so reading six fields converts six times;
// GetLocalTm gives them all at once.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// strftime with the names and the AM/PM marks in English, whatever the process locale;
// numeric codes go to strftime, which prints them the same in every locale.
CString FormatTm(const struct tm* t, LPCSTR pFormat) {
  if (!t || !pFormat) return CString();
  std::string out;
  for (const char* p = pFormat; *p; ++p) {
    // A single '%' at the very end has no code after it and is kept as text.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    char c = *++p;
    if (c == '#') c = *++p;  // the "#" flag of the original runtime: no change here
    // The format ended after "%#". Leaving the loop here keeps ++p from stepping past the
    // terminator.
    if (!c) break;
    switch (c) {
      // The short name is the first three letters, "Wed" for "Wednesday"; the remainder keeps a
      // weekday above 6 inside the table.
      case 'a': out.append(kDays[t->tm_wday % 7], 3); break;
      case 'A': out += kDays[t->tm_wday % 7]; break;
      case 'b': out.append(kMonths[t->tm_mon % 12], 3); break;
      case 'B': out += kMonths[t->tm_mon % 12]; break;
      case 'p': out += t->tm_hour < 12 ? "AM" : "PM"; break;
      // The compound codes expand through FormatTm itself, which fixes their order: month, day,
      // year.
      case 'c': out += FormatTm(t, "%m/%d/%y %H:%M:%S").Bytes(); break;
      case 'x': out += FormatTm(t, "%m/%d/%y").Bytes(); break;
      case 'X': out += FormatTm(t, "%H:%M:%S").Bytes(); break;
      case '%': out += '%'; break;
      case 'd': case 'H': case 'I': case 'j': case 'm': case 'M': case 'S':
      case 'U': case 'w': case 'W': case 'y': case 'Y': case 'Z': {
        char conversion[3] = {'%', c, 0};
        char buf[64];
        size_t n = std::strftime(buf, sizeof buf, conversion, t);
        // n is 0 when strftime produces nothing, as "%Z" may without a zone name, and then nothing
        // is added.
        out.append(buf, n);
        break;
      }
      default:  // unknown codes are dropped, as the original runtime did
        break;
    }
  }
  // Longer results are cut to 127 characters without an error.
  if (out.size() > 127) out.resize(127);
  return CString(out.c_str());
}

}  // namespace

// The fields are local time. mktime carries values that are out of range, so 30 February 1998
// becomes 2 March, and gives -1 for a time it can't represent. A negative nDST lets it decide
// whether summer time applies.
CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
  struct tm t = {};
  t.tm_year = nYear - 1900;
  t.tm_mon = nMonth - 1;
  t.tm_mday = nDay;
  t.tm_hour = nHour;
  t.tm_min = nMin;
  t.tm_sec = nSec;
  t.tm_isdst = nDST;
  m_time = mktime(&t);
}

CTime CTime::GetCurrentTime() { return CTime(WinTime(nullptr)); }

struct tm* CTime::GetLocalTm(struct tm* ptm) const { return WinLocalTime(&m_time, ptm); }
// The result is written to the caller's ptm, so it must point to a tm that outlives the use of the
// returned pointer.
struct tm* CTime::GetGmtTm(struct tm* ptm) const { return gmtime_r(&m_time, ptm); }

// Picks one member of the local time and shifts it to calendar counting: tm_year 98 plus 1900 is
// 1998. If the conversion fails the result is a plain 0, without the shift.
static int Field(time_t t, int tm::*field, int add) {
  struct tm b;
  return WinLocalTime(&t, &b) ? b.*field + add : 0;
}

int CTime::GetYear() const { return Field(m_time, &tm::tm_year, 1900); }
int CTime::GetMonth() const { return Field(m_time, &tm::tm_mon, 1); }
int CTime::GetDay() const { return Field(m_time, &tm::tm_mday, 0); }
int CTime::GetHour() const { return Field(m_time, &tm::tm_hour, 0); }
int CTime::GetMinute() const { return Field(m_time, &tm::tm_min, 0); }
int CTime::GetSecond() const { return Field(m_time, &tm::tm_sec, 0); }
// Counts from 1 for Sunday to 7 for Saturday.
int CTime::GetDayOfWeek() const { return Field(m_time, &tm::tm_wday, 1); }

CString CTime::Format(LPCSTR pFormat) const {
  struct tm t;
  // If the conversion fails, FormatTm gets a null pointer and returns an empty string.
  return FormatTm(GetLocalTm(&t), pFormat);
}

CString CTime::FormatGmt(LPCSTR pFormat) const {
  struct tm t;
  return FormatTm(GetGmtTm(&t), pFormat);
}

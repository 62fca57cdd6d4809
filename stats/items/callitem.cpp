/*
 * Turns the texts of a call schedule into number fields and searches for the next moment they
 * allow. Prepare fills the fields, Validate judges them, and NextCallTime relies on the result.
 * The search starts at the clock and moves a candidate time forward by week, date, weekday and
 * hour, then puts it to the four matching tests together, round after round. Calendar helpers work
 * on local date fields, and a small factory picks the item class for a record type.
 */
#include "stats/items/callitem.h"

#include <cctype>
#include <cstdint>

#include "stats/items/localtime.h"
#include "win/clock.h"

namespace {

// --- Reading the schedule texts ------------------------------------------------------

// A decimal number after optional blanks and sign, up to the first other character; 0
// without digits. Saturates far beyond any field instead of overflowing. *end (when not
// null) gets the first character after the digits, or nullptr when there were none.
int64_t ReadNumber(LPCSTR p, LPCSTR* end = nullptr) {
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  LPCSTR digits = p;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
    // The cap is tested before multiplying, so value stays near 1.1e13 at most, while the
    // remaining digits are still consumed and *end lands after the whole number.
    if (value < (int64_t{1} << 40)) value = value * 10 + (*p - '0');
  }
  if (end) *end = p == digits ? nullptr : p;
  return negative ? -value : value;
}

// Puts value into field: TRUE when it fits unchanged.
template <class T>
BOOL Narrow(int64_t value, T& field) {
  field = static_cast<T>(value);
  // Negative values fail too, as the fields are unsigned. A BYTE holds up to 255: 268 would be
  // stored as 12, and only the FALSE result reveals it.
  return value >= 0 && value <= static_cast<int64_t>(static_cast<T>(~T{0}));
}

BOOL IsWord(const CString& text, LPCSTR word) { return text.CompareNoCase(word) == 0; }

// The value of the keywords "any", "last" and "none" of a date or weeks text.
struct Keywords {
  BYTE any, last, none;
};
// TRUE with *out set when text is one of the keywords.
BOOL ReadKeyword(const CString& text, const Keywords& values, BYTE* out) {
  const struct {
    LPCSTR word;
    BYTE value;
  } words[] = {{"any", values.any}, {"last", values.last}, {"none", values.none}};
  for (const auto& w : words) {
    if (IsWord(text, w.word)) {
      *out = w.value;
      return TRUE;
    }
  }
  return FALSE;
}

// --- Local calendar ------------------------------------------------------------------

struct tm Local(time_t t) {
  struct tm b = {};
  WinLocalTime(&t, &b);
  return b;
}

// The local time of the calendar fields (month 1-12); fields past their range roll over.
time_t MakeLocal(int year, int month, int day, int hour, int minute, int second) {
  return StatMakeLocalTime(year, month, day, hour, minute, second);
}

// Goes through calendar fields instead of adding 86400 seconds a day, so the clock time survives a
// daylight saving change.
time_t AddDays(time_t t, int days) {
  const struct tm b = Local(t);
  return MakeLocal(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday + days, b.tm_hour, b.tm_min, b.tm_sec);
}

time_t Midnight(time_t t) { return SetTimeOfDay(t, 0, 0, 0); }

BOOL SameDate(time_t a, time_t b) {
  const struct tm x = Local(a), y = Local(b);
  return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

int LastDay(const struct tm& b) { return DaysInMonth(b.tm_mon + 1, b.tm_year + 1900); }

// day is not limited to the month's length: 31 in April gives 1 May, so NextCallTime has to test
// the date again.
time_t DayOfMonth(time_t t, int day) {
  const struct tm b = Local(t);
  return MakeLocal(b.tm_year + 1900, b.tm_mon + 1, day, b.tm_hour, b.tm_min, b.tm_sec);
}

// --- The four tests and their advances -----------------------------------------------

BOOL WeekPasses(const CCallItem& c, time_t t) {
  if (c.m_weekMask == CCallItem::kWeeksNone) return FALSE;
  if (c.m_weekMask == CCallItem::kWeeksAny) return TRUE;
  const int week = WeekOfMonth(t);
  if (c.m_weekMask == CCallItem::kWeeksLast) return week == WeekOfMonth(DayOfMonth(t, LastDay(Local(t))));
  // Digits set bits 0-4 only, so a sixth week fails even for "12345" (mask 31), while "any" has
  // let it pass above.
  return (c.m_weekMask >> (week - 1)) & 1;
}

BOOL DatePasses(const CCallItem& c, time_t t) {
  const struct tm b = Local(t);
  switch (c.m_dateCode) {
    case CCallItem::kDateNone: return FALSE;
    case CCallItem::kDateAny: return TRUE;
    case CCallItem::kDateLast: return b.tm_mday == LastDay(b);
    default: return b.tm_mday == c.m_dateCode;
  }
}

BOOL WeekdayPasses(const CCallItem& c, time_t t) {
  return c.m_dayMask == CCallItem::kDaysAny || ((c.m_dayMask >> Local(t).tm_wday) & 1);
}

BOOL HourPasses(const CCallItem& c, time_t t) {
  const int hour = Local(t).tm_hour;
  if (c.m_firstHour <= c.m_lastHour) return c.m_firstHour <= hour && hour <= c.m_lastHour;
  return hour >= c.m_firstHour || hour <= c.m_lastHour;
}

time_t AdvanceWeek(const CCallItem& c, time_t t) {
  if (WeekPasses(c, t)) return t;
  if (c.m_weekMask == CCallItem::kWeeksLast) return Midnight(StartOfWeek(DayOfMonth(t, LastDay(Local(t)))));
  // A zero shift means no allowed week is left this month: weeks 1 and 2 give mask 3, and in week
  // 3 the value 3 >> 2 is 0.
  if ((c.m_weekMask >> (WeekOfMonth(t) - 1)) == 0) {
    t = FirstOfNextMonth(t);
  } else {
    t = StartOfWeek(t);
  }
  const int from = WeekOfMonth(t) - 1;
  int i = from;
  while (i < 8 && !((c.m_weekMask >> i) & 1)) ++i;
  return Midnight(AddDays(t, 7 * (i - from)));
}

time_t AdvanceDate(const CCallItem& c, time_t t) {
  if (DatePasses(c, t)) return t;
  if (c.m_dateCode == CCallItem::kDateLast) return Midnight(DayOfMonth(t, LastDay(Local(t))));
  if (c.m_dateCode < Local(t).tm_mday) t = FirstOfNextMonth(t);
  return Midnight(DayOfMonth(t, c.m_dateCode));
}

time_t AdvanceWeekday(const CCallItem& c, time_t t) {
  if (WeekdayPasses(c, t)) return t;
  const int wday = Local(t).tm_wday;
  // Tries the following days, wrapping from Saturday to Sunday: from Saturday (6) with mask 62,
  // Monday to Friday, n = 1 fails and n = 2 gives Monday.
  int n = 1;
  while (n < 7 && !((c.m_dayMask >> ((wday + n) % 7)) & 1)) ++n;
  return Midnight(AddDays(t, n));
}

time_t AdvanceHour(const CCallItem& c, time_t t) {
  if (HourPasses(c, t)) return t;
  // Only a window within one day can be over for today. With 22-5 the failing hours are 6 to 21,
  // so the first hour still lies ahead on the same date.
  if (c.m_firstHour <= c.m_lastHour && Local(t).tm_hour > c.m_lastHour) t = Midnight(AddDays(t, 1));
  const struct tm b = Local(t);
  return SetTimeOfDay(t, c.m_firstHour, b.tm_min, b.tm_sec);
}

}  // namespace

// --- CCallItem -----------------------------------------------------------------------

void CCallItem::Prepare() {
  // Numbers are read at full width and only then put into their fields, so that a value
  // too wide for its field fails the check rather than passing as another value.
  BOOL fits = TRUE;

  CString time(m_time);
  time.MakeLower();
  m_automatic = 1;
  if (time.Left(5) == "auto/") {
    fits &= Narrow(ReadNumber(LPCSTR(time) + 5), m_timeValue);
  } else if (time.Left(8) == "autoint/") {
    fits &= Narrow(ReadNumber(LPCSTR(time) + 8), m_timeValue);
  } else {
    m_automatic = 0;
    fits &= Narrow(ReadNumber(time), m_timeValue);
  }

  if (IsWord(m_size, "any")) {
    m_sizeValue = 0;
  } else {
    fits &= Narrow(ReadNumber(m_size), m_sizeValue);
  }

  if (!ReadKeyword(m_date, Keywords{kDateAny, kDateLast, kDateNone}, &m_dateCode)) {
    fits &= Narrow(ReadNumber(m_date), m_dateCode);
  }

  if (IsWord(m_days, "any")) {
    m_dayMask = kDaysAny;
  } else {
    m_dayMask = 0;
    for (int i = 0; i < m_days.GetLength() && i < 8; ++i) {
      // Position i is weekday i, and only '_' forbids it: "_MTWTF_" gives 62. An eighth character
      // sets bit 7, which no weekday test reads and NextCallTime masks off.
      if (m_days[i] != '_') m_dayMask |= static_cast<BYTE>(1u << i);
    }
  }

  // "first-last", two numbers around a dash.
  LPCSTR rest;
  // The dash must follow the first number directly. If the form does not match, the hour fields
  // keep their values; on a new item both are 0, which NextCallTime takes as no calls.
  const int64_t first = ReadNumber(m_hours, &rest);
  if (rest && *rest == '-') {
    const int64_t last = ReadNumber(rest + 1, &rest);
    if (rest) {
      fits &= Narrow(first, m_firstHour);
      fits &= Narrow(last, m_lastHour);
      if (m_firstHour == 24) m_firstHour = 23;
      // An end of 24 or 0 means the day's last hour: "0-24" becomes 0-23, and "22-0" becomes 22-23
      // instead of spanning midnight.
      if (m_lastHour == 24 || m_lastHour == 0) m_lastHour = 23;
    }
  }

  if (!ReadKeyword(m_weeks, Keywords{kWeeksAny, kWeeksLast, kWeeksNone}, &m_weekMask)) {
    m_weekMask = 0;
    for (int i = 0; i < m_weeks.GetLength(); ++i) {
      const char ch = m_weeks[i];
      if (ch >= '1' && ch <= '5') m_weekMask |= static_cast<BYTE>(1u << (ch - '1'));
    }
  }
  m_unfit = !fits;
}

BOOL CCallItem::Validate() {
  // Must come first: after a failed Narrow a field holds the cut-down value, which could pass the
  // range tests below.
  if (m_unfit) return FALSE;
  const BOOL timeOk = m_automatic ? (m_timeValue >= 1 && m_timeValue <= 1440) : m_timeValue <= 2400;
  const BOOL dateOk = (m_dateCode >= 1 && m_dateCode <= 31) || (m_dateCode >= kDateAny && m_dateCode <= kDateNone);
  return timeOk && m_min <= 9999 && m_sizeValue <= 9999 && dateOk && m_firstHour <= 23 && m_lastHour <= 23 &&
         m_weekMask <= kWeeksAny;
}

// --- Calendar operations -------------------------------------------------------------

int DaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

int WeekOfMonth(time_t t) {
  const struct tm b = Local(t);
  // The weekday of the 1st; adding 7 corrects a negative remainder. For Wednesday the 15th, (3 -
  // 14) % 7 is -4, giving 3, and the week is (14 + 3) / 7 + 1 = 3.
  const int firstWeekday = ((b.tm_wday - (b.tm_mday - 1)) % 7 + 7) % 7;
  return (b.tm_mday - 1 + firstWeekday) / 7 + 1;
}

time_t StartOfWeek(time_t t) {
  const struct tm b = Local(t);
  const int day = b.tm_mday - b.tm_wday;
  return DayOfMonth(t, day < 1 ? 1 : day);
}

time_t FirstOfNextMonth(time_t t) {
  const struct tm b = Local(t);
  return AddDays(t, LastDay(b) - b.tm_mday + 1);
}

time_t SetTimeOfDay(time_t t, int h, int m, int s) {
  const struct tm b = Local(t);
  return MakeLocal(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, h, m, s);
}

STATTIME NextCallTime(const CCallItem& item) {
  // Equal hours count as no window, so "8-8" never calls. AdvanceWeek relies on this exit: in an
  // empty mask its search would find no bit.
  if (item.m_dateCode == CCallItem::kDateNone || item.m_firstHour == item.m_lastHour ||
      item.m_weekMask == CCallItem::kWeeksNone || (item.m_dayMask & CCallItem::kDaysAny) == 0)
    return 0;
  time_t t = WinTime(nullptr);
  // Some valid schedules never allow a call (day 31 in the first week only): the search
  // gives up a year ahead.
  const struct tm now = Local(t);
  const time_t limit = MakeLocal(now.tm_year + 1901, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  while (t <= limit) {
    const time_t s = t;
    // Runs from the inside out: week, date, weekday, hour. A later step can leave what an earlier
    // one chose, hence the joint test below. With "auto/30", hours 8-17 and all days allowed,
    // 17:45 becomes 18:15 and fails; the next round reaches 08:00 tomorrow and passes.
    t = AdvanceHour(item, AdvanceWeekday(item, AdvanceDate(item, AdvanceWeek(item, t))));
    if (SameDate(t, s)) {
      if (item.m_automatic) {
        t += time_t{item.m_timeValue} * 60;
      } else {
        const struct tm b = Local(t);
        if (item.m_timeValue < b.tm_hour * 60 + b.tm_min) t = AddDays(t, 1);
        t = SetTimeOfDay(t, item.m_timeValue / 60, item.m_timeValue % 60, 0);
      }
    }
    if (WeekPasses(item, t) && DatePasses(item, t) && WeekdayPasses(item, t) && HourPasses(item, t))
      return t <= limit ? static_cast<STATTIME>(t) : 0;
  }
  return 0;
}

// Several record types share CKYVItem, and the type is not put into the item here.
std::unique_ptr<CStatItem> NewStatItem(WORD recordType) {
  switch (recordType) {
    case 52: return std::make_unique<CQueueItem>();
    case 51: return std::make_unique<CPOItem>();
    case 50: return std::make_unique<CConnItem>();
    case 10: case 20: case 21: case 30: case 31: case 40: return std::make_unique<CKYVItem>();
    case 53: return std::make_unique<CCallItem>();
    default: return nullptr;
  }
}

// The date, time and formatting functions of formulas: building and taking apart day
// numbers and times, week and day counts, the clock, and showing numbers and dates
// through display patterns or fixed styles.
//
// Dates are day numbers (day 1 = 1 January of the year 1), week days count from 0 =
// Sunday, times are hundredths of a second since midnight (see exprconv.h).

#include <cmath>
#include <cstdio>
#include <string>

#include "exprconv.h"
#include "exprlib.h"

namespace expr {

namespace {

enum : uint16_t {
  kDate = 11, kDay = 12, kDayName = 13, kDayOfWeek = 14, kDayOfYear = 15, kDateToText = 17,
  kHour = 21, kHundredth = 22, kMinute = 32, kMonth = 34, kMonthName = 35, kSecond = 46,
  kTime = 53, kToday = 54, kWeekOfYear = 59, kYear = 60, kCurrTime = 78, kStyledDate = 79,
  kStyledTime = 80, kNumToText = 84,
};

struct Ymd {
  uint16_t year, month, day;
};

// Splits a day number; false for the invalid date (and for day 0, before the calendar).
bool Split(uint32_t dn, Ymd* out) {
  if (dn == 0 || dn == kExprInvalidDate) return false;
  return exprconv::DayNumberToDate(dn, &out->year, &out->month, &out->day) == 0;
}

// The day of the year, 1 to 366.
uint32_t DayOfYear(uint32_t dn, const Ymd& d) {
  return dn - exprconv::DateToDayNumber(d.year, 1, 1) + 1;
}

// Integer part of min(v, top); -1 for a negative part (the conversions then refuse it).
long Part(double v, double top) {
  const double t = std::trunc(std::fmin(v, top));
  return t < 0 ? -1 : static_cast<long>(t);
}

// The first character of a text cell, or fallback when it is blank or empty.
char FirstChar(ExprValue& v, char fallback) {
  ToText(v);
  return (!v.blank && v.payload.text.length) ? TextOf(v)[0] : fallback;
}

// DayName's argument: a text that is a number (digits and then only blanks) is a day
// index, other texts are dates.
bool TextIsNumber(const char* t) {
  while (*t && (*t < '0' || *t > '9')) ++t;
  while (*t >= '0' && *t <= '9') ++t;
  while (*t == ' ') ++t;
  return *t == 0;
}

// Gives v the name names[index] as a pool text, or a blank text outside 0 .. count-1.
int16_t Name(ExprValue& v, const char* const* names, long index, long count) {
  if (names == nullptr || index < 0 || index >= count || names[index] == nullptr) {
    MakeBlank(v, EXPR_TEXT);
    return 0;
  }
  return SetTextResult(v, names[index], strlen(names[index]));
}

// ^ADateToText: one of 17 fixed styles.
int16_t StyledDate(ExprValue* a) {
  ToDate(a[0]);
  const char sep = FirstChar(a[1], '/');
  ToNumber(a[2]);
  const double style = a[2].blank ? 0 : std::trunc(a[2].payload.number);
  Ymd d;
  if (a[0].blank || !Split(a[0].payload.day, &d) || style < 1 || style > 17) {
    MakeBlank(a[0], EXPR_TEXT);
    return 0;
  }
  const ExprEnv& env = Env();
  const unsigned M = d.month, D = d.day, Y = d.year, yy = d.year % 100u, q = (d.month - 1u) / 3u + 1u;
  const char* month = env.monthNames ? env.monthNames[M - 1] : "";
  const char* smonth = env.monthSNames ? env.monthSNames[M - 1] : "";
  const uint32_t wd = a[0].payload.day % 7;
  const char* day = env.dayNames ? env.dayNames[wd] : "";
  const char* sday = env.daySNames ? env.daySNames[wd] : "";
  static const char* const kOrdinals[] = {"1st", "2nd", "3rd", "4th"};
  char buf[128];
  switch (static_cast<int>(style)) {
    case 1: snprintf(buf, sizeof buf, "%u%c%u%c%u", M, sep, D, sep, yy); break;
    case 2: snprintf(buf, sizeof buf, "%u%c%u%c%u", D, sep, M, sep, yy); break;
    case 3: snprintf(buf, sizeof buf, "%u%c%u%c%u", yy, sep, M, sep, D); break;
    case 4: snprintf(buf, sizeof buf, "%u%c%u", M, sep, yy); break;
    case 5: snprintf(buf, sizeof buf, "%u %s, %u", D, smonth, yy); break;
    case 6: snprintf(buf, sizeof buf, "%s %u", month, Y); break;
    case 7: snprintf(buf, sizeof buf, "%u %s, %u", D, month, Y); break;
    case 8: snprintf(buf, sizeof buf, "%s %u, %u", smonth, D, Y); break;
    case 9: snprintf(buf, sizeof buf, "%s %u, %u", month, D, Y); break;
    case 10: snprintf(buf, sizeof buf, "%s, %s %u, %u", sday, smonth, D, Y); break;
    case 11: snprintf(buf, sizeof buf, "%s, %u %s, %u", sday, D, smonth, Y); break;
    case 12: snprintf(buf, sizeof buf, "%s, %s %u, %u", day, month, D, Y); break;
    case 13: snprintf(buf, sizeof buf, "%s, %u %s, %u", day, D, month, Y); break;
    case 14: snprintf(buf, sizeof buf, "Q%u %u", q, Y); break;
    case 15: snprintf(buf, sizeof buf, "%s Quarter, %u", kOrdinals[q - 1], Y); break;
    case 16: snprintf(buf, sizeof buf, "%u %s %u", D, month, Y); break;
    default: snprintf(buf, sizeof buf, "%s, %u %s %u", day, D, month, Y); break;
  }
  return SetTextResult(a[0], buf, strlen(buf));
}

// ^ATimeToText (time, style, clock, AM text, PM text, separator [, decimal]).
int16_t StyledTime(ExprValue* a, uint16_t argc) {
  if (argc != 6 && argc != 7) {
    MakeBlank(a[0], EXPR_TEXT);
    return 0;
  }
  const char decimal = argc == 7 ? FirstChar(a[6], Env().decimalSep) : Env().decimalSep;
  int16_t rc = ToText(a[3]) | ToText(a[4]);
  if (rc) return rc;
  const char sep = FirstChar(a[5], '/');
  ToNumber(a[1]);
  ToNumber(a[2]);
  ToTime(a[0]);
  if (a[0].blank || a[0].payload.time > 8639999u) {
    MakeBlank(a[0], EXPR_TEXT);
    return 0;
  }
  uint16_t h, m, s, c;
  exprconv::SplitTimeHundredths(a[0].payload.time, &h, &m, &s, &c);
  const bool twentyFour = !a[2].blank && a[2].payload.number != 0;
  const ExprValue& suffixCell = (twentyFour || h >= 12) ? a[4] : a[3];
  if (!twentyFour) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
  double style = a[1].blank ? 0 : std::trunc(a[1].payload.number);
  const bool twoDigits = style < 0;
  if (twoDigits) style = -style;
  char buf[96];
  int k = snprintf(buf, sizeof buf, twoDigits ? "%02u" : "%d", h);
  if (style == 1) k += snprintf(buf + k, sizeof buf - k, "%c%02u%c%02u%c%02u", sep, m, sep, s, decimal, c);
  else if (style == 2) k += snprintf(buf + k, sizeof buf - k, "%c%02u%c%02u", sep, m, sep, s);
  else if (style == 3) k += snprintf(buf + k, sizeof buf - k, "%c%02u", sep, m);
  else if (style != 4) k = -1;
  if (k < 0) {
    MakeBlank(a[0], EXPR_TEXT);
    return 0;
  }
  std::string out(buf, static_cast<size_t>(k));
  if (!suffixCell.blank) out.append(TextOf(suffixCell), suffixCell.payload.text.length);
  return SetTextResult(a[0], out.data(), out.size());
}

// DateToText and NumToText: a value shown through the compiled pattern of the second
// argument (a non-text second argument is the result, as a text).
int16_t PatternText(uint16_t fn, ExprValue* a) {
  ExprValue& v = a[0];
  ExprValue& p = a[1];
  if (fn == kNumToText) ToNumber(v);
  else ToDate(v);
  if (p.type != EXPR_TEXT) {
    const int16_t rc = ToText(p);
    ReleaseCell(v);
    v = p;
    p.type = EXPR_NUMBER;  // its slot now belongs to the result
    return rc;
  }
  if (v.blank || p.blank) {
    MakeBlank(v, EXPR_TEXT);
    return 0;
  }
  TextPool& pool = Lib().pool;
  const std::string pattern(TextOf(p), p.payload.text.length);
  const size_t want = fn == kNumToText ? pattern.size() + 40 : 80;
  if (!pool.Ensure(want)) {
    MakeBlank(v, EXPR_TEXT);
    return -2000;
  }
  // A date pattern's text is at most 255 characters of elements no longer than a name.
  std::string out(fn == kNumToText ? want : std::min<size_t>(pool.Room(), 4096) + 1, 0);
  size_t n;
  if (fn == kNumToText) {
    n = FormatNumber(pattern.c_str(), v.payload.number, out.data(), out.size()) - 1u;
  } else {
    if (DATEFORMAT(pattern.c_str(), v.payload.day, static_cast<uint32_t>(out.size() - 1), out.data()) != 0) {
      MakeBlank(v, EXPR_TEXT);
      return 0;
    }
    n = strlen(out.c_str());
  }
  return SetTextResult(v, out.data(), n);
}

}  // namespace

bool CallDateTime(uint16_t fn, uint16_t argc, ExprValue* a, int16_t* rc) {
  *rc = 0;
  ExprValue& r = a[0];
  switch (fn) {
    case kDate: {
      bool blank = false;
      for (int i = 0; i < 3; ++i) {
        ToNumber(a[i]);
        blank |= a[i].blank != 0;
      }
      const long m = Part(a[0].payload.number, 3000), d = Part(a[1].payload.number, 3000),
                 y = Part(a[2].payload.number, 30000);
      // A negative part (a negative year too) gives no date.
      const uint32_t dn = (blank || m < 0 || d < 0 || y < 0)
                              ? kExprInvalidDate
                              : exprconv::DateToDayNumber(static_cast<uint16_t>(y), static_cast<uint16_t>(m),
                                                          static_cast<uint16_t>(d));
      if (dn == kExprInvalidDate) MakeBlank(r, EXPR_DATE);
      else SetDayOrTime(r, EXPR_DATE, dn);
      return true;
    }
    case kTime: {
      bool blank = false;
      long part[4];
      static const double kTops[4] = {23, 59, 59, 99};
      for (int i = 0; i < 4; ++i) {
        ToNumber(a[i]);
        blank |= a[i].blank != 0;
        part[i] = Part(a[i].payload.number, kTops[i]);
      }
      if (blank) {
        MakeBlank(r, EXPR_TIME);
      } else {
        const bool negative = part[0] < 0 || part[1] < 0 || part[2] < 0 || part[3] < 0;
        SetDayOrTime(r, EXPR_TIME,
                     negative ? kExprInvalidDate
                              : exprconv::TimeFromParts(static_cast<uint16_t>(part[0]), static_cast<uint16_t>(part[1]),
                                                        static_cast<uint16_t>(part[2]), static_cast<uint16_t>(part[3])));
      }
      return true;
    }
    case kToday: case kCurrTime: {
      WinDateTime now;
      WinGetLocalDateTime(&now);
      if (fn == kCurrTime) {
        SetDayOrTime(r, EXPR_TIME,
                     static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths));
        return true;
      }
      const uint32_t dn = exprconv::DateToDayNumber(static_cast<uint16_t>(now.year), static_cast<uint16_t>(now.month),
                                                    static_cast<uint16_t>(now.day));
      if (dn == kExprInvalidDate) MakeBlank(r, EXPR_DATE);
      else SetDayOrTime(r, EXPR_DATE, dn);
      return true;
    }
    case kHour: case kHundredth: case kMinute: case kSecond: {
      ToTime(r);
      const uint32_t t = r.blank ? 0 : r.payload.time;
      const uint32_t v = fn == kHour ? t / 360000u : fn == kHundredth ? t % 100u
                       : fn == kMinute ? (t / 6000u) % 60u : (t / 100u) % 60u;
      SetNumber(r, v);
      return true;
    }
    case kDay: case kDayOfWeek: case kDayOfYear: case kMonth: case kWeekOfYear: case kYear: {
      ToDate(r);
      // Month, WeekOfYear and Year count a blank as 0; the others give a blank.
      if (r.blank) {
        if (fn == kMonth || fn == kWeekOfYear || fn == kYear) SetNumber(r, 0);
        else MakeBlank(r, EXPR_NUMBER);
        return true;
      }
      const uint32_t dn = r.payload.day;
      Ymd d;
      if (!Split(dn, &d)) {
        MakeBlank(r, EXPR_NUMBER);
        return true;
      }
      double v = 0;
      switch (fn) {
        case kDay: v = d.day; break;
        case kDayOfWeek: v = dn % 7 + 1; break;
        case kDayOfYear: v = DayOfYear(dn, d); break;
        case kMonth: v = d.month; break;
        case kYear: v = d.year; break;
        default: {
          const uint32_t jan1 = exprconv::DateToDayNumber(d.year, 1, 1);
          v = (DayOfYear(dn, d) + jan1 % 7 - 1) / 7 + 1;
          break;
        }
      }
      SetNumber(r, v);
      return true;
    }
    case kDayName: {
      if (r.blank) {
        *rc = Name(r, Env().dayNames, 0, 7);
        return true;
      }
      if (r.type == EXPR_TEXT) {
        if (TextIsNumber(TextOf(r))) ToNumber(r);
        else ToDate(r);
      } else if (r.type != EXPR_DATE) {
        ToNumber(r);
      }
      // Numbers are held to a small range before they become an index: any number below
      // 1 names no day, and a huge one would not fit the integer.
      long index = -1;
      if (r.blank) index = 0;
      else if (r.type == EXPR_DATE) index = r.payload.day == kExprInvalidDate ? -1 : static_cast<long>(r.payload.day % 7);
      else index = static_cast<long>(std::trunc(std::fmax(std::fmin(r.payload.number, 10), -1))) - 1;
      *rc = Name(r, Env().dayNames, index, 7);
      return true;
    }
    case kMonthName: {
      if (r.type != EXPR_DATE) ToNumber(r);
      long index = -1;
      Ymd d;
      if (r.blank) index = -1;
      else if (r.type == EXPR_DATE) index = Split(r.payload.day, &d) ? d.month - 1 : -1;
      else index = static_cast<long>(std::trunc(std::fmax(std::fmin(r.payload.number, 20), -1))) - 1;
      *rc = Name(r, Env().monthNames, index, 12);
      return true;
    }
    case kDateToText: case kNumToText: *rc = PatternText(fn, a); return true;
    case kStyledDate: *rc = StyledDate(a); return true;
    case kStyledTime: *rc = StyledTime(a, argc); return true;
    default: return false;
  }
}

}  // namespace expr

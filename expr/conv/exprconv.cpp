// Value conversions: day numbers, times, booleans and numbers to and from texts.
//
// Compiled twice: into libtalwexpr.so and into the database access layer (see
// exprconv.h). Nothing here keeps state; the locale comes from the ExprEnv handed in.

#include "exprconv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "convtext.h"

namespace exprconv {
namespace {

// Days before each month of a common year.
constexpr uint16_t kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Gregorian rule: 1900 is a common year, 2000 a leap year.
bool IsLeap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, because it indexes the table at month and month - 1. DateToDayNumber
// tests the month first and relies on || stopping there.
uint16_t MonthLength(uint16_t year, uint16_t month) {
  if (month == 2 && IsLeap(year)) return 29;
  return kDaysBefore[month] - kDaysBefore[month - 1];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Gathers the digits at *p into *value; false when they do not fit 16 bits.
bool Gather16(const char*& p, uint16_t* value) {
  uint32_t v = 0;
  bool fits = true;
  for (; IsDigit(*p); ++p) {
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    // Clamping keeps v * 10 + 9 at 655359 or less, so 32 bits cannot overflow however long the
    // digit run is. The loop still walks over the remaining digits, leaving p behind the whole
    // number for the caller's next search.
    if (v > 0xFFFF) {
      fits = false;
      v = 0xFFFF;
    }
  }
  *value = static_cast<uint16_t>(v);
  return fits;
}

// Appends src to dst at *pos if it fits (with the terminator) in size.
bool Put(char* dst, size_t size, size_t* pos, const char* src) {
  size_t n = strlen(src);
  // Text that does not fit leaves both dst and *pos as they were, so dst still ends in its earlier
  // terminator. Nothing is ever cut in the middle.
  if (*pos + n + 1 > size) return false;
  memcpy(dst + *pos, src, n + 1);
  *pos += n;
  return true;
}

}  // namespace

// Counts the days from 1 January of year 1 to the start of the given year, so year 1 gives 0. Year
// 2000: 365 * 1999 + 499 - 19 + 4 = 730119.
int32_t DaysBeforeYear(uint16_t year) {
  int32_t y = static_cast<int32_t>(year) - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

// Day 1 is 1 January of year 1. 1 March 2000 is 730119 + 59 + 1, plus 1 for the leap day, =
// 730180. An impossible date such as 30 February gives kExprInvalidDate instead of being moved to
// a neighbouring day.
uint32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day) {
  if (year == 0 || month == 0 || month > 12 || day == 0 || day > MonthLength(year, month))
    return kExprInvalidDate;
  uint32_t n = static_cast<uint32_t>(DaysBeforeYear(year)) + kDaysBefore[month - 1] + day;
  if (month >= 3 && IsLeap(year)) ++n;
  return n;
}

// Inverse of DateToDayNumber: estimates the year by the mean year length, corrects it by one
// either way, then finds the month from the day within the year. Returns -1 and leaves the outputs
// unset for kExprInvalidDate. Years above 9999 are reported as 9999.
int16_t DayNumberToDate(uint32_t dayNumber, uint16_t* year, uint16_t* month, uint16_t* day) {
  if (dayNumber == kExprInvalidDate) return -1;
  int64_t n = dayNumber;
  // Years are 16-bit: beyond 65535 nothing sensible can be reported.
  int64_t y = static_cast<int64_t>(static_cast<double>(n) * (1.0 / 365.2425));
  if (y > 65534) y = 65534;
  auto before = [](int64_t yy) {
    int64_t p = yy - 1;
    return 365 * p + p / 4 - p / 100 + p / 400;
  };
  // The estimate counts elapsed years, so the year looked for is normally y + 1. For 730180, y is
  // 1999, yy becomes 2000 and r = 730180 - 730119 = 61. Near a year's boundary the estimate may be
  // off; r <= 0 steps back one year, r beyond the year's length steps forward.
  int64_t yy = y + 1;
  int64_t r = n - before(yy);
  if (r <= 0) {
    yy = y;
    r = n - before(yy);
  }
  int64_t len = IsLeap(static_cast<uint32_t>(yy)) ? 366 : 365;
  if (r > len) {
    r -= len;
    ++yy;
  }
  // The leap day shifts the month table only from day 60 (29 February) on. Applied earlier, it
  // would make 1 February (r = 32) come out as 32 January. With r = 61 the shifted limits are 60
  // and 91, which gives month 3 and day 61 - 59 - 1 = 1.
  bool leap = IsLeap(static_cast<uint32_t>(yy)) && r >= 60;
  uint16_t m = 1;
  while (m < 12 && kDaysBefore[m] + (leap ? 1 : 0) < r) ++m;
  int64_t d = r - kDaysBefore[m - 1] - ((leap && m > 2) ? 1 : 0);
  *year = static_cast<uint16_t>(yy > 9999 ? 9999 : (yy < 0 ? 0 : yy));
  *month = m;
  *day = static_cast<uint16_t>(d);
  return 0;
}

// A time is the number of hundredths since midnight, 0 to 8639999. 13:05:09.50 becomes ((13 * 60 +
// 5) * 60 + 9) * 100 + 50 = 4710950.
uint32_t TimeFromParts(uint16_t hours, uint16_t minutes, uint16_t seconds, uint16_t hundredths) {
  if (hours > 23 || minutes > 59 || seconds > 59 || hundredths > 99) return kExprInvalidDate;
  return ((static_cast<uint32_t>(hours) * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

uint16_t SplitTimeHundredths(uint32_t time, uint16_t* hours, uint16_t* minutes, uint16_t* seconds,
                             uint16_t* hundredths) {
  *hundredths = static_cast<uint16_t>(time % 100);
  *seconds = static_cast<uint16_t>((time / 100) % 60);
  *minutes = static_cast<uint16_t>((time / 6000) % 60);
  // A value of a whole day or more has its hour held at 23, while the smaller parts are still
  // taken modulo: 8640000 splits into 23:00:00.00.
  uint32_t h = time / 360000;
  *hours = static_cast<uint16_t>(h > 23 ? 23 : h);
  return *hours;
}

// Text is false when it agrees, ignoring case, with the false word over the length of the shorter
// of the two, or when it is "0". With the word "False", both "f" and "falsehood" are false. Empty
// text compares zero characters and is false too; everything else is true.
int16_t ParseBoolText(const ExprEnv& env, const char* text) {
  size_t lt = strlen(text), lf = strnlen(env.falseWord, sizeof env.falseWord);
  size_t n = lt < lf ? lt : lf;
  // CompareNoCasePrefix copies into 256-byte buffers and requires n below 256.
  if (n > 255) n = 255;
  if (CompareNoCasePrefix(text, env.falseWord, n) == 0) return 0;
  return CompareNoCase(text, "0") != 0 ? 1 : 0;
}

// maximum does not count the terminator, so buffer needs maximum + 1 bytes. A longer word is cut
// to fit, and the length written is returned.
int16_t FormatBoolText(const ExprEnv& env, int16_t value, char* buffer, uint16_t maximum) {
  const char* word = value ? env.trueWord : env.falseWord;
  size_t n = strnlen(word, sizeof env.trueWord);
  if (n > maximum) n = maximum;
  memcpy(buffer, word, n);
  buffer[n] = 0;
  return static_cast<int16_t>(n);
}

// Reads a number out of loosely formatted text in the order markers, integer part, fraction,
// trailing markers. The budget is the number of characters the picture allows; text beyond it is
// dropped without an error. *error becomes 1 for bad leading markers, or when no digit turns up
// before the text or budget ends and there is no fraction to read.
double ParseValueByPicture(const ExprEnv& env, const char* text, int16_t width, int16_t decimals,
                           int16_t* error, ConvArith arith) {
  const bool mul = arith == ConvArith::kMultiply;
  int budget = width;
  if (decimals < 0) {
    budget = 80;
    decimals = 15;
  } else if (decimals > 0) {
    // The extra character is for the decimal separator. Negative decimals mean no fixed picture:
    // 80 characters and up to 15 decimals.
    budget = width + decimals + 1;
  }
  *error = 0;
  bool percent = false, minus = false, open = false, close = false, currency = false;
  const size_t currencyLength = strnlen(env.currency, sizeof env.currency);

  // Markers around the number: % - ( ) and the currency symbol. strict: a repeated marker
  // or a ")" without "(" is an error (leading markers); trailing ones only note.
  auto markers = [&](const char*& p, bool strict) -> bool {
    for (;;) {
      while (IsBlank(*p)) ++p;
      bool* flag = nullptr;
      if (*p == '%') {
        flag = &percent;
      } else if (*p == '-') {
        flag = &minus;
      } else if (*p == '(') {
        flag = &open;
      } else if (*p == ')') {
        if (!open && strict) return false;
        flag = &close;
      } else if (currencyLength > 0 && *p &&
                 CompareNoCasePrefix(p, env.currency, currencyLength) == 0) {
        flag = &currency;
      } else {
        return true;
      }
      if (*flag && strict) return false;
      *flag = true;
      ++p;
    }
  };

  const char* p = text;
  if (!markers(p, true)) {
    *error = 1;
    return 0;
  }
  // The trailing markers are read after the digits, but the budget must be settled before them, so
  // a closing bracket is looked for ahead of time.
  if (open && !minus && strchr(p, ')') != nullptr) close = true;
  // A sign takes one character of the picture: with width 3 and no decimals, "1234" reads as 123
  // but "-1234" as -12.
  if (minus || (open && close)) --budget;

  // Without the test for a zero separator, strchr would find the terminator, and the fraction
  // would then be read from behind the end of the text.
  const char* dp = env.decimalSep ? strchr(p, env.decimalSep) : nullptr;
  const char* intEnd = dp ? dp : p + strlen(p);
  double value = 0;
  bool zeroSeen = false;
  const char* q = p;
  // Steps over zeros and foreign characters up to the first nonzero digit, each costing budget.
  // zeroSeen later tells a real zero from text without a number: "000" gives 0 without an error,
  // "abc" gives 0 with one.
  while (q < intEnd && budget > 0 && !(IsDigit(*q) && *q != '0')) {
    if (*q == '0') zeroSeen = true;
    ++q;
    --budget;
  }
  const char* end = q;
  if (q < intEnd && !(IsDigit(*q) && *q != '0')) {  // the budget ran out
    *error = zeroSeen ? 0 : 1;
    return 0;
  }
  if (q == intEnd && !dp) {
    *error = zeroSeen ? 0 : 1;
    return 0;
  }
  // Integer digits in groups of nine.
  uint32_t group = 0;
  int groupDigits = 0;
  while (q < intEnd && budget > 0) {
    if (IsDigit(*q)) {
      // Nine digits fit in 32 bits, so rounding in the double can occur only when groups are
      // joined. 1234567890123 is gathered as 123456789, then 0123, giving 123456789 * 10^4 + 123.
      group = group * 10 + static_cast<uint32_t>(*q - '0');
      if (++groupDigits == 9) {
        value = value * 1e9 + group;
        group = 0;
        groupDigits = 0;
      }
      --budget;
      ++q;
    } else if (*q == env.thousandSep && env.thousandSep && IsDigit(q[1])) {
      --budget;
      ++q;
    } else {
      break;
    }
  }
  if (groupDigits > 0) value = value * std::pow(10.0, groupDigits) + group;
  end = q;

  if (dp) {
    q = dp + 1;
    double scale = 1;  // multiplied (library) or divided by (layer) per leading zero
    // Leading zeros of the fraction go into the scale and use budget, but do not count as
    // decimals: "0.005" with width 3 and decimals 2 still gives 0.005. A minus found here, as in
    // "12.-", makes the number negative.
    while (*q && budget > 0 && !(IsDigit(*q) && *q != '0')) {
      if (*q == '0') {
        scale = mul ? scale * 0.1 : scale * 10;
      } else if (*q == '-') {
        minus = true;
      }
      ++q;
      --budget;
    }
    // Excess decimals are cut, not rounded. With width 3 and decimals 2 the budget is 6;
    // "1234.567" leaves 2 after the integer part, so min(3, 2) digits are read and the result is
    // 1234.56.
    int maxDigits = budget + 1 < decimals ? budget + 1 : decimals;
    double fraction = 0, unit = scale;
    group = 0;
    groupDigits = 0;
    // Adds a finished group at its place value. The two branches can differ in the last bits,
    // since negative powers of ten are inexact in a double while small positive ones are exact;
    // arith keeps each caller's results reproducible. After 123456789 the unit is 10^9 (or 10^-9),
    // and a further group of three digits moves it on to 10^12.
    auto flush = [&]() {
      if (mul) {
        unit *= groupDigits == 9 ? 1e-9 : std::pow(10.0, -groupDigits);
        fraction += group * unit;
      } else {
        unit *= groupDigits == 9 ? 1e9 : std::pow(10.0, groupDigits);
        fraction += group / unit;
      }
      group = 0;
      groupDigits = 0;
    };
    int digits = 0;
    while (digits < maxDigits && IsDigit(*q)) {
      group = group * 10 + static_cast<uint32_t>(*q - '0');
      ++digits;
      ++q;
      if (++groupDigits == 9) flush();
    }
    if (groupDigits > 0) flush();
    value += fraction;
    end = q;
    while (IsDigit(*end)) ++end;  // digits beyond the decimals are ignored
  }
  // Picks up trailing forms such as "12.50-" and "15%". These cost no budget, as the digits have
  // already been taken.
  markers(end, false);
  // The markers are flags, so "(5)-" is negated once. A bracket without its partner has no effect:
  // "(5" is 5.
  if (minus || (open && close)) value = -value;
  if (percent) value = mul ? value * 0.01 : value / 100;
  return value;
}

// size includes the terminator. The number is laid out as 0.digits times ten to the exponent, then
// fitted: decimals that lack room are cut, but an integer part that lacks room turns the whole
// field into asterisks.
void FormatDecimalText(const ExprEnv& env, double value, uint16_t size, char* buffer) {
  if (size == 0) return;
  bool overflow = !std::isfinite(value);
  bool negative = false;
  char digits[400] = "";
  int exponent = 0;
  if (!overflow) {
    // The fixed-point digits with nine decimals, as digit string plus decimal exponent.
    char fixed[420];
    // Rounding happens here, before the exponent is taken, so a carry is already in the digits:
    // 0.9999999999 becomes 1.000000000. The largest double needs 309 integer digits, which both
    // buffers hold.
    snprintf(fixed, sizeof fixed, "%.9f", value);
    const char* f = fixed;
    if (*f == '-') {
      negative = true;
      ++f;
    }
    const char* point = strchr(f, '.');
    size_t intLen = point ? static_cast<size_t>(point - f) : strlen(f);
    const char* frac = point ? point + 1 : "";
    size_t n = 0;
    // 0.00125 gives digits "125" and exponent -2, while 123.45 gives "12345" and 3. A value that
    // rounds to zero ends with no digits at all, also when it was negative, and is written as "0"
    // without a sign.
    if (intLen == 1 && f[0] == '0') {
      const char* z = frac;
      while (*z == '0') ++z;
      exponent = -static_cast<int>(z - frac);
      for (; *z; ++z) digits[n++] = *z;
    } else {
      exponent = static_cast<int>(intLen);
      for (size_t i = 0; i < intLen; ++i) digits[n++] = f[i];
      for (const char* z = frac; *z; ++z) digits[n++] = *z;
    }
    while (n > 0 && digits[n - 1] == '0') --n;
    digits[n] = 0;
    if (exponent > 128) overflow = true;
  }
  const int count = static_cast<int>(strlen(digits));
  const bool zero = !overflow && (exponent < -10 || count == 0);
  // s counts the terminator and, for a negative number, the sign. required is then the smallest
  // size that shows the value without decimals: 12345 needs 6 bytes, so size 5 yields four
  // asterisks.
  const int s = negative ? 2 : 1;
  int required;
  if (zero) {
    required = 2;
  } else if (overflow) {
    required = 11;
  } else {
    required = exponent > 0 ? s + exponent : s + 1;
  }
  if (size < required) {
    memset(buffer, '*', size - 1);
    buffer[size - 1] = 0;
    return;
  }
  if (zero) {
    strcpy(buffer, "0");
    return;
  }
  if (overflow) {
    strcpy(buffer, "[OVERFLOW]");
    return;
  }
  size_t pos = 0;
  if (negative) buffer[pos++] = '-';
  if (exponent >= count) {
    memcpy(buffer + pos, digits, count);
    pos += count;
    // Trailing zeros were trimmed from the digits, so those of the integer part are put back: 1200
    // is held as "12" with exponent 4.
    for (int i = count; i < exponent; ++i) buffer[pos++] = '0';
  } else if (exponent > 0) {
    memcpy(buffer + pos, digits, exponent);
    pos += exponent;
    int places = size - required;
    // A separator is worth writing only with a digit behind it, hence two free places. 123.45 has
    // required 4: size 6 gives "123.4", size 5 gives "123".
    if (places >= 2) {
      buffer[pos++] = env.decimalSep;
      int fit = places - 1, have = count - exponent;
      int take = fit < have ? fit : have;
      memcpy(buffer + pos, digits + exponent, take);
      pos += take;
    }
  } else {
    // A fraction is shown only if its first nonzero digit fits; otherwise it becomes a plain "0",
    // which also overwrites a minus already stored. 0.00125 needs size 6 and then reads "0.001".
    if (size < required - exponent + 2) {
      strcpy(buffer, "0");
      return;
    }
    // Room for characters behind "0" and the separator, keeping the terminator.
    int room = size - 1 - static_cast<int>(pos) - 2;
    buffer[pos++] = '0';
    buffer[pos++] = env.decimalSep;
    for (int i = 0; i < -exponent && room > 0; ++i, --room) buffer[pos++] = '0';
    for (int i = 0; i < count && room > 0; ++i, --room) buffer[pos++] = digits[i];
  }
  buffer[pos] = 0;
}

// Takes up to three digit runs, whatever stands between them, and arranges them as month, day,
// year. Missing parts come from today's date. Text without digits gives 0, an impossible date or a
// number beyond 16 bits gives kExprInvalidDate, all with *error 1.
uint32_t ParseDateText(const ExprEnv& env, const char* text, int16_t* error) {
  uint16_t parts[3] = {0, 0, 0};
  int count = 0;
  bool fits = true;
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    while (*p && !IsDigit(*p)) ++p;
    if (!*p) break;
    // Gather16 stands before && so that it runs even after an earlier failure; it is what moves p
    // forward.
    fits = Gather16(p, &parts[count++]) && fits;
  }
  if (count == 0 || !fits) {
    *error = 1;
    return count == 0 ? 0 : kExprInvalidDate;
  }
  if (env.dateOrder == 1 && count >= 2) {
    uint16_t t = parts[0];
    parts[0] = parts[1];
    // In year-first order three parts are rotated to month, day, year. Two parts have no year and
    // are already month and day, so they stay.
    parts[1] = t;
  } else if (env.dateOrder == 2 && count == 3) {
    uint16_t y = parts[0];
    parts[0] = parts[1];
    parts[1] = parts[2];
    parts[2] = y;
  }
  uint16_t month, day, year;
  // A single number is a day in the current month.
  if (count == 1) {
    day = parts[0];
    TodayYearMonth(&year, &month);
  } else {
    uint16_t thisMonth;
    TodayYearMonth(&year, &thisMonth);
    month = parts[0];
    day = parts[1];
    if (count == 3) year = parts[2];
  }
  // Two-digit years belong to the 1900s: 5 is 1905 and 99 is 1999.
  if (year < 100) year += 1900;
  uint32_t result = DateToDayNumber(year, month, day);
  *error = result == kExprInvalidDate ? 1 : 0;
  return result;
}

// size includes the terminator. On an error the buffer is left untouched. A nonzero fourDigits
// overrides the environment's two-digit year.
void FormatDateText(const ExprEnv& env, uint32_t dayNumber, uint16_t size, char* buffer,
                    int16_t* error, int16_t fourDigits) {
  uint16_t y, m, d;
  if (size < 10 || DayNumberToDate(dayNumber, &y, &m, &d) != 0) {
    *error = 1;
    return;
  }
  char year[8], month[4], day[4];
  if (fourDigits || env.fourDigitYear) {
    snprintf(year, sizeof year, "%04u", static_cast<unsigned>(y));
  } else {
    snprintf(year, sizeof year, "%02u", static_cast<unsigned>(y % 100));
  }
  snprintf(month, sizeof month, env.monthLeadingZero ? "%02u" : "%u", static_cast<unsigned>(m));
  snprintf(day, sizeof day, env.dayLeadingZero ? "%02u" : "%u", static_cast<unsigned>(d));
  const char* order[3];
  if (env.dateOrder == 0) {
    order[0] = month, order[1] = day, order[2] = year;
  } else if (env.dateOrder == 1) {
    order[0] = day, order[1] = month, order[2] = year;
  } else {
    order[0] = year, order[1] = month, order[2] = day;
  }
  char text[32];
  snprintf(text, sizeof text, "%s%c%s%c%s", order[0], env.dateSep, order[1], env.dateSep, order[2]);
  size_t n = strlen(text);
  // The first check is a lower limit; the real length depends on the settings. "31.12.1999" needs
  // 11 bytes, while "1.2.1999" fits in 10.
  if (n + 1 > size) {
    *error = 1;
    return;
  }
  memcpy(buffer, text, n + 1);
  *error = 0;
}

// Takes up to four digit runs as hours, minutes, seconds and hundredths; missing ones are 0, so
// "7" is seven o'clock. Without digits the result is 0, with a part beyond 16 bits
// kExprInvalidDate, both with *error 1.
uint32_t ParseTimeText(const ExprEnv& env, const char* text, int16_t* error) {
  uint16_t parts[4] = {0, 0, 0, 0};
  int count = 0;
  bool fits = true;
  const char* p = text;
  const char* afterLast = text;
  for (int i = 0; i < 4; ++i) {
    while (*p && !IsDigit(*p)) ++p;
    if (!*p) break;
    if (i < 3) {
      fits = Gather16(p, &parts[i]) && fits;
    } else {
      // The last part is a decimal fraction, not a count: "5" means 50 hundredths, "05" means 5,
      // and "507" is cut to 50.
      uint16_t h = static_cast<uint16_t>((*p++ - '0') * 10);
      if (IsDigit(*p)) h = static_cast<uint16_t>(h + (*p++ - '0'));
      while (IsDigit(*p)) ++p;
      parts[3] = h;
    }
    ++count;
    afterLast = p;
  }
  if (count == 0 || !fits) {
    *error = 1;
    return count == 0 ? 0 : kExprInvalidDate;
  }
  *error = 0;
  uint32_t hours = parts[0];
  if (env.timeFormat == 0) {
    while (IsBlank(*afterLast)) ++afterLast;
    char suffix[64];
    size_t n = strnlen(afterLast, sizeof suffix - 1);
    memcpy(suffix, afterLast, n);
    while (n > 0 && suffix[n - 1] == ' ') --n;
    suffix[n] = 0;
    // The whole rest of the text must equal the marker, ignoring case. 12 am becomes hour 0 and 12
    // pm stays 12; an hour above 12 is left alone even with a pm marker. Any other suffix is
    // ignored.
    if (CompareNoCase(suffix, env.amText) == 0) {
      if (hours == 12) hours = 0;
    } else if (CompareNoCase(suffix, env.pmText) == 0) {
      if (hours >= 1 && hours <= 11) hours += 12;
    }
  }
  // Computed in 64 bits because 65535 hours are over 23 billion hundredths. The remainder wraps
  // around midnight, so 25:00 becomes 1:00.
  uint64_t t = ((static_cast<uint64_t>(hours) * 3600 + static_cast<uint64_t>(parts[1]) * 60 +
                 parts[2]) * 100 + parts[3]);
  return static_cast<uint32_t>(t % 8640000);
}

// detail is the finest part wanted: 0 hours, 1 minutes, 2 seconds, 3 hundredths. Zero seconds or
// hundredths are left out, and finer parts give way first when size is short. *error is 1 if not
// even the hour and suffix fit.
void FormatTimeText(const ExprEnv& env, uint32_t time, uint16_t size, uint16_t detail,
                    char* buffer, int16_t* error) {
  if (size < 3 || detail > 3) {
    *error = 1;
    return;
  }
  uint16_t h, m, s, c;
  SplitTimeHundredths(time, &h, &m, &s, &c);
  // This start value serves noon and later, and also the 24-hour format, where the hour is not
  // changed.
  const char* suffix = env.pmText;
  if (env.timeFormat == 0) {
    if (h == 0) {
      h = 12;
      suffix = env.amText;
    } else if (h < 12) {
      suffix = env.amText;
    } else if (h > 12) {
      h -= 12;
    }
  }
  size_t pos = 0;
  char part[8];
  snprintf(part, sizeof part, (h < 10 && env.hourLeadingZero) ? "%02u" : "%u",
           static_cast<unsigned>(h));
  Put(buffer, size, &pos, part);
  int room = static_cast<int>(size) - static_cast<int>(pos) - 1;
  const int suffixLength = static_cast<int>(strnlen(suffix, sizeof env.pmText));
  // The suffix and the blank before it are reserved before any minutes are written, so the parts
  // in between cannot crowd them out. When this fails, the buffer already holds the hour.
  if (room < suffixLength + 1) {
    *error = 1;
    return;
  }
  room -= suffixLength + 1;
  *error = 0;
  // ":mm:ss.cc" takes 9 characters, ":mm:ss" 6 and ":mm" 3. Hundredths force the seconds to appear
  // even when they are zero, since the two digits would otherwise be misread. With "1" written,
  // size 12 and a two-character suffix, room is 10 - 3 = 7: seconds fit, hundredths do not.
  const bool hundredths = detail >= 3 && c != 0 && room > 8;
  const bool seconds = hundredths || (detail >= 2 && s != 0 && room > 5);
  char sep[2] = {env.timeSep, 0};
  if (detail >= 1 && room >= 3) {
    snprintf(part, sizeof part, "%02u", static_cast<unsigned>(m));
    Put(buffer, size, &pos, sep);
    Put(buffer, size, &pos, part);
    if (seconds) {
      snprintf(part, sizeof part, "%02u", static_cast<unsigned>(s));
      Put(buffer, size, &pos, sep);
      Put(buffer, size, &pos, part);
    }
    if (hundredths) {
      char point[2] = {env.decimalSep, 0};
      snprintf(part, sizeof part, "%02u", static_cast<unsigned>(c));
      Put(buffer, size, &pos, point);
      Put(buffer, size, &pos, part);
    }
  }
  if (suffixLength > 0) {
    Put(buffer, size, &pos, " ");
    Put(buffer, size, &pos, suffix);
  }
}

// Converts a value to the destination's type by way of the parsers and formatters above. The
// return value is 0 on every path; failure is reported in *error alone. A blank source or unknown
// destination type leaves dstValue untouched, while a failed parse still stores the parser's
// result.
int16_t StoreValueInField(const ExprEnv& env, const ExprSourceDesc* src, int16_t srcBlank,
                          const void* srcValue, const ExprDestDesc* dst, int16_t* error,
                          void* dstValue, ConvArith arith) {
  *error = 0;
  const int16_t from = src->type, to = dst->type;
  if (srcBlank || to < 0 || to > 5) {
    *error = 1;
    return 0;
  }
  if (from < 0 || from > 5) {
    *error = 1;
    if (to == EXPR_NUMBER) {
      double zero = 0;
      memcpy(dstValue, &zero, sizeof zero);
    }
    return 0;
  }
  double number = 0;
  uint32_t word = 0;
  int16_t boolean = 0;
  const char* text = nullptr;
  // memcpy is used because the values come as untyped bytes whose alignment is not known here.
  switch (from) {
    case EXPR_NUMBER: memcpy(&number, srcValue, sizeof number); break;
    case EXPR_DATE:
    case EXPR_TIME: memcpy(&word, srcValue, sizeof word); break;
    case EXPR_BOOLEAN: memcpy(&boolean, srcValue, sizeof boolean); break;
    default: text = static_cast<const char*>(srcValue); break;
  }
  auto store32 = [&](uint32_t v) { memcpy(dstValue, &v, sizeof v); };
  // Clamping comes before the cast, as converting a double outside the int32 range is undefined.
  // 12.9 becomes 12; negative numbers wrap to large unsigned values, -1.5 to 0xFFFFFFFF.
  auto clampTruncate = [](double v, double top) -> uint32_t {
    if (std::isnan(v)) return kExprInvalidDate;
    if (v > top) v = top;
    if (v < -2147483648.0) v = -2147483648.0;
    return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(v)));
  };
  switch (to) {
    case EXPR_NUMBER: {
      double v = 0;
      if (from == EXPR_NUMBER) v = number;
      else if (text) v = ParseValueByPicture(env, text, dst->width, dst->decimals, error, arith);
      else if (from == EXPR_BOOLEAN) v = boolean ? 1 : 0;
      else v = word;
      memcpy(dstValue, &v, sizeof v);
      break;
    }
    case EXPR_DATE:
    case EXPR_TIME: {
      uint32_t v;
      if (from == EXPR_NUMBER) v = clampTruncate(number, to == EXPR_DATE ? 3000000.0 : 8639999.0);
      else if (text) v = to == EXPR_DATE ? ParseDateText(env, text, error) : ParseTimeText(env, text, error);
      else if (from == EXPR_BOOLEAN) v = boolean ? 1 : 0;
      else v = word;
      store32(v);
      break;
    }
    case EXPR_BOOLEAN: {
      int16_t v;
      // The tolerance makes rounding residue count as false, for example 0.1 + 0.2 - 0.3. NaN
      // fails both comparisons and is false as well.
      if (from == EXPR_NUMBER) v = (number < -1e-13 || number > 1e-13) ? 1 : 0;
      else if (text) v = ParseBoolText(env, text) ? 1 : 0;
      else if (from == EXPR_BOOLEAN) v = boolean;
      else v = word != 0 ? 1 : 0;
      memcpy(dstValue, &v, sizeof v);
      break;
    }
    default: {  // text or long text: at most width characters and a nul
      char* out = static_cast<char*>(dstValue);
      // A negative width is treated as 0. For number and text sources dstValue must have room for
      // width + 1 bytes.
      const uint16_t width = dst->width < 0 ? 0 : static_cast<uint16_t>(dst->width);
      if (from == EXPR_NUMBER) {
        FormatDecimalText(env, number, static_cast<uint16_t>(width + 1), out);
      } else if (text) {
        // Text that is too long is cut to the width without setting *error.
        size_t n = strnlen(text, width);
        memcpy(out, text, n);
        out[n] = 0;
      } else if (from == EXPR_DATE) {
        FormatDateText(env, word, static_cast<uint16_t>(width + 1), out, error, 1);
      } else if (from == EXPR_TIME) {
        FormatTimeText(env, word, width, 3, out, error);
      } else if (width == 0) {
        *error = 1;
      } else {
        FormatBoolText(env, boolean, out, width);
      }
      break;
    }
  }
  return 0;
}

}  // namespace exprconv

// The field codec: values of the public interface to the stored text of a .DBF record and
// back, field by field.
//
// Stored forms: a number is right-aligned decimal text of width (+ decimals + 1)
// characters, '*' over the whole field when it does not fit; a binary number ('X') its 8
// bytes (eight 0xFF for null); text blank-padded, in the DOS character set unless the
// table stores ANSI text; a date "YYYYMMDD"; a time "HHMMSSCC"; a memo or picture its block
// number right-aligned; a logical 'T' or 'F'. A null value is stored as blanks.
//
// Numbers are rounded to the nearest value at the field's decimals; a value exactly half
// way (such as 0.125 at 2 decimals) rounds away from zero. The decision is made on the
// exact binary value, so 2.675, which a double holds as 2.67499999..., gives 2.67.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exprconv.h"
#include "core/fieldtext.h"
#include "core/le.h"
#include "core/text.h"
#include "table.h"

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Splits |value| rounded at decimals into its integer digits (empty for 0) and exactly
// decimals fraction digits. False when the value has no decimal form (NaN, infinite).
bool DecimalDigits(double value, int decimals, char* intDigits, char* fracDigits, bool* negative) {
  if (!std::isfinite(value)) return false;
  *negative = value < 0;
  double a = std::fabs(value);
  if (decimals <= 17 && a * kPow10[decimals] < 9.0e15) {
    const double p = kPow10[decimals];
    double scaled = a * p;
    double fl = std::floor(scaled);
    double rest = scaled - fl;
    // The product is rounded; its exact error tells on which side of a half it lies.
    double err = std::fma(a, p, -scaled);
    bool up = rest > 0.5 || (rest == 0.5 && err >= 0);
    uint64_t r = static_cast<uint64_t>(fl) + (up ? 1 : 0);
    uint64_t pw = 1;
    for (int i = 0; i < decimals; ++i) pw *= 10;
    uint64_t ip = r / pw, fp = r % pw;
    // The integer digits, written by hand: every number field of every record comes here.
    char reversed[24];
    int digits = 0;
    for (; ip != 0; ip /= 10) reversed[digits++] = static_cast<char>('0' + ip % 10);
    for (int i = 0; i < digits; ++i) intDigits[i] = reversed[digits - 1 - i];
    intDigits[digits] = 0;
    for (int i = decimals - 1; i >= 0; --i) {
      fracDigits[i] = static_cast<char>('0' + fp % 10);
      fp /= 10;
    }
    fracDigits[decimals] = 0;
    if (r == 0) *negative = false;
    return true;
  }
  // Large magnitudes: the printed form is exact to the last digit asked for.
  char buf[420];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
  char* dot = std::strchr(buf, '.');
  if (dot) *dot = 0;
  if (std::strlen(buf) > 40) return false;
  std::strcpy(intDigits, std::strcmp(buf, "0") == 0 ? "" : buf);
  if (dot)
    std::strcpy(fracDigits, dot + 1);
  else
    fracDigits[0] = 0;
  return true;
}

uint16_t StoredLength(const FieldDesc& f) { return DbfFieldWidth(f); }

}  // namespace

void DbfFormatNumber(double value, uint16_t width, int16_t decimals, char* out) {
  if (decimals < 0) decimals = 0;
  const int dec = decimals > 17 ? 17 : decimals;
  const int length = decimals > 0 ? width + decimals + 1 : width;
  std::memset(out, '0', static_cast<size_t>(length));
  if (decimals > 0) out[width] = '.';
  char intDigits[48], fracDigits[24];
  bool negative = false;
  if (!DecimalDigits(value, dec, intDigits, fracDigits, &negative)) {
    std::memset(out, '*', static_cast<size_t>(length));
    return;
  }
  const int p = static_cast<int>(std::strlen(intDigits));
  if (p > 0) {
    if (width < p + (negative ? 1 : 0)) {
      std::memset(out, '*', static_cast<size_t>(length));
      return;
    }
    std::memset(out, ' ', static_cast<size_t>(width - p));
    std::memcpy(out + width - p, intDigits, static_cast<size_t>(p));
    if (negative) out[width - p - 1] = '-';
  } else {
    if (width == 0 && negative) {
      std::memset(out, '*', static_cast<size_t>(length));
      return;
    }
    if (width > 1) std::memset(out, ' ', static_cast<size_t>(width - 1));
    if (negative) out[width >= 2 ? width - 2 : 0] = '-';
  }
  if (decimals > 0) std::memcpy(out + width + 1, fracDigits, static_cast<size_t>(dec));
}

double DbfParseNumber(const char* text, uint16_t width, int16_t decimals, int16_t* isNull) {
  int length = decimals > 0 ? width + decimals + 1 : width;
  int maxDecimals = decimals;
  if (decimals < 0) {
    length = 80;
    maxDecimals = 15;
  }
  bool negative = false, fraction = false, digitSeen = false;
  int zeros = 0;
  int i = 0;
  // The blanks a number is aligned with (the loop below passes over them too).
  while (i < length && text[i] == ' ') ++i;
  for (; i < length && text[i]; ++i) {
    char c = text[i];
    if (c >= '1' && c <= '9') break;
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      fraction = true;
    } else if (c == '0') {
      digitSeen = true;
      if (fraction && ++zeros > maxDecimals) {
        *isNull = 0;
        return 0.0;
      }
    }
  }
  if (i >= length || !text[i]) {
    *isNull = digitSeen ? 0 : 1;
    return 0.0;
  }
  *isNull = 0;
  auto isDigit = [&](int k) { return k < length && text[k] >= '0' && text[k] <= '9'; };
  double value = 0;
  if (!fraction) {
    // Integer digits in groups of up to nine.
    while (isDigit(i)) {
      int32_t group = 0;
      int k = 0;
      for (; k < 9 && isDigit(i); ++k, ++i) group = group * 10 + (text[i] - '0');
      value = value * kPow10[k] + group;
    }
    if (i + 1 < length && text[i] == '.' && isDigit(i + 1)) {
      ++i;
      fraction = true;
    }
  }
  if (fraction) {
    int scale = zeros;
    int left = maxDecimals - zeros;
    while (left > 0 && isDigit(i)) {
      int32_t group = 0;
      int k = 0;
      for (; k < 9 && k < left && isDigit(i); ++k, ++i) group = group * 10 + (text[i] - '0');
      scale += k;
      left -= k;
      value += group / std::pow(10.0, scale);
    }
  }
  return negative ? -value : value;
}

namespace {

// The last n decimal digits of v, with leading zeros (a date is formatted for every
// record written).
void PutDigits(char* out, unsigned v, int n) {
  for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
}

}  // namespace

int16_t DbfFormatDate(uint32_t day, char* out8) {
  uint16_t y, m, d;
  if (exprconv::DayNumberToDate(day, &y, &m, &d) != 0 || y > 9999 || m > 12 || d > 31) {
    std::memset(out8, ' ', 8);
    return -1;
  }
  PutDigits(out8, y, 4);
  PutDigits(out8 + 4, m, 2);
  PutDigits(out8 + 6, d, 2);
  return 0;
}

uint32_t DbfParseDate(const char* text8) {
  return exprconv::DateToDayNumber(ParseDigitsShort(text8, 4), ParseDigitsShort(text8 + 4, 2),
                                   ParseDigitsShort(text8 + 6, 2));
}

void DbfFormatTime(uint32_t hundredths, char* out8) {
  uint16_t h, m, s, c;
  exprconv::SplitTimeHundredths(hundredths, &h, &m, &s, &c);
  PutDigits(out8, h % 100u, 2);
  PutDigits(out8 + 2, m % 100u, 2);
  PutDigits(out8 + 4, s % 100u, 2);
  PutDigits(out8 + 6, c % 100u, 2);
}

uint32_t DbfParseTime(const char* text8) {
  if (std::memcmp(text8, "        ", 8) == 0) return 0xFFFFFFFFu;
  uint32_t v = ParseDigitsShort(text8, 2) * 360000u + ParseDigitsShort(text8 + 2, 2) * 6000u +
               ParseDigitsShort(text8 + 4, 2) * 100u + ParseDigitsShort(text8 + 6, 2);
  // Beyond the last hundredth of the day the text is not a time.
  return v > 8639999u ? 0xFFFFFFFFu : v;
}

int16_t DbfFormatLong(uint32_t value, char* out, uint16_t width) {
  char buf[12];
  int n = std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(value));
  // A block number cut to its first digits would point at another block: refuse it.
  if (n > width) return -1;
  std::memset(out, ' ', width);
  std::memcpy(out + width - n, buf, static_cast<size_t>(n));
  return 0;
}

void DbfFormatValue(const DbfTable* t, const FieldDesc& f, const uint8_t* value, bool isNull,
                    uint8_t* out) {
  const uint16_t length = StoredLength(f);
  char* o = reinterpret_cast<char*>(out);
  if (isNull) {
    if (f.type == DB_FT_NUMBER && f.binaryFlag)
      std::memset(out, 0xFF, 8);
    else
      std::memset(out, ' ', length);
    return;
  }
  switch (f.type) {
    case DB_FT_NUMBER: {
      double d;
      std::memcpy(&d, value, 8);
      if (f.binaryFlag) {
        LePutDouble(out, d);
      } else {
        DbfFormatNumber(d, f.width, f.decimals, o);
      }
      break;
    }
    case DB_FT_TEXT: {
      const char* text = reinterpret_cast<const char*>(value);
      size_t n = strnlen(text, f.width);
      // The value is converted into the record, never in the caller's buffer.
      if (t->ansiText)
        std::memcpy(o, text, n);
      else
        DbAnsiToOem(text, o, n);
      std::memset(o + n, ' ', f.width - n);
      break;
    }
    case DB_FT_DATE:
    case DB_FT_TIME: {
      uint32_t v;
      std::memcpy(&v, value, 4);
      char buf[8];
      if (f.type == DB_FT_DATE)
        DbfFormatDate(v, buf);
      else if (v > 8639999u)
        std::memset(buf, ' ', 8);
      else
        DbfFormatTime(v, buf);
      std::memset(o, ' ', length);
      std::memcpy(o, buf, length < 8 ? length : 8);
      break;
    }
    case DB_FT_MEMO:
    case DB_FT_PICTURE: {
      uint32_t v;
      std::memcpy(&v, value, 4);
      if (v == 0 || DbfFormatLong(v, o, length) != 0) std::memset(o, ' ', length);
      break;
    }
    case DB_FT_LOGICAL: {
      if (length == 0) break;
      int16_t v;
      std::memcpy(&v, value, 2);
      o[0] = v ? 'T' : 'F';
      if (length > 1) std::memset(o + 1, ' ', length - 1u);
      break;
    }
    case DB_FT_RECID:
      std::memcpy(out, value, f.width);
      break;
    default:
      break;
  }
}

void DbfParseValue(const DbfTable* t, const FieldDesc& f, const uint8_t* stored, uint8_t* value,
                   bool* isNull) {
  *isNull = false;
  const uint16_t length = StoredLength(f);
  const char* s = reinterpret_cast<const char*>(stored);
  switch (f.type) {
    case DB_FT_NUMBER: {
      double d = 0;
      if (f.binaryFlag) {
        static const uint8_t kNull[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        if (std::memcmp(stored, kNull, 8) == 0)
          *isNull = true;
        else
          d = LeGetDouble(stored);
      } else {
        int16_t null = 0;
        d = DbfParseNumber(s, f.width, f.decimals, &null);
        *isNull = null != 0;
      }
      std::memcpy(value, &d, 8);
      break;
    }
    case DB_FT_TEXT: {
      char* o = reinterpret_cast<char*>(value);
      uint16_t n = f.width;
      while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == 0)) --n;
      if (t->ansiText)
        std::memcpy(o, s, n);
      else
        DbOemToAnsi(s, o, n);
      std::memset(o + n, 0, f.width + 1u - n);
      *isNull = n == 0;
      break;
    }
    case DB_FT_DATE:
    case DB_FT_TIME: {
      uint32_t v = 0xFFFFFFFFu;
      if (length == 8) v = f.type == DB_FT_DATE ? DbfParseDate(s) : DbfParseTime(s);
      *isNull = v == 0xFFFFFFFFu;
      std::memcpy(value, &v, 4);
      break;
    }
    case DB_FT_MEMO:
    case DB_FT_PICTURE: {
      uint32_t v = ParseDigitsLong(s, length);
      *isNull = v == 0;
      std::memcpy(value, &v, 4);
      break;
    }
    case DB_FT_LOGICAL: {
      int16_t v = 0;
      if (length == 0 || s[0] == ' ') {
        *isNull = true;
      } else {
        char c = s[0];
        v = (c == '0' || c == 'F' || c == 'N' || c == 'f' || c == 'n') ? 0 : 1;
      }
      std::memcpy(value, &v, 2);
      break;
    }
    case DB_FT_RECID:
      std::memcpy(value, stored, f.width);
      break;
    default:
      break;
  }
}

int16_t DbfValuesToRecord(const uint8_t* values) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  t->record[0] = ' ';
  for (uint16_t i = 0; i < t->fieldCount; ++i) {
    const FieldDesc& f = t->fields[i];
    if (f.type == DB_FT_MEMO || f.type == DB_FT_PICTURE) continue;
    DbfFormatValue(t, f, values + f.valueOffset + 1, (values[f.valueOffset] & 0x80) != 0,
                   t->record + f.storageOffset);
  }
  return 0;
}

int16_t DbfRecordToValues(uint8_t** values) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  if (t->record[0] == '*') return DB_END;
  uint8_t* v = *values;
  for (uint16_t i = 0; i < t->fieldCount; ++i) {
    const FieldDesc& f = t->fields[i];
    bool isNull = false;
    DbfParseValue(t, f, t->record + f.storageOffset, v + f.valueOffset + 1, &isNull);
    v[f.valueOffset] = isNull ? 0x80 : 0;
  }
  *values = v + t->valueRecordSize;
  return 0;
}

int16_t DbfStoreFieldValue(uint16_t field, const uint8_t* value, bool isNull) {
  DbfTable* t = Engine().current;
  if (!t) return DB_NO_CURRENT;
  if (field >= t->fieldCount) return DB_FIELD_NO;
  const FieldDesc& f = t->fields[field];
  if ((f.type == DB_FT_MEMO || f.type == DB_FT_PICTURE) && !isNull) {
    // A block number that the field cannot hold is refused, never stored cut or blank.
    uint32_t block;
    std::memcpy(&block, value, 4);
    char probe[24];
    if (block != 0 && DbfFormatLong(block, probe, DbfFieldWidth(f) < 24 ? DbfFieldWidth(f) : 23) != 0)
      return DB_WRITE;
  }
  DbfFormatValue(t, f, value, isNull, t->record + f.storageOffset);
  return 0;
}

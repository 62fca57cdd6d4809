// Reading formatted number texts against a number format.
#include "numparse.h"

#include <cstring>

#include "core/intl.h"
#include "core/registry.h"
#include "exprconv.h"
#include "talwexpr.h"
#include "win/text.h"

namespace {

// Checks the shape of a number text before its value is taken. One scan reads leading affixes, a
// loop reads the digits and separators, and a second scan reads trailing affixes into the same
// Affixes record, so an affix used in front cannot return behind. The digit limits then depend on
// the format, and the converter gets the whole original text, affixes included.
struct Affixes {
  bool currency = false, percent = false, open = false, close = false, minus = false;
};

// Skips blanks and affix characters from *p, each affix at most once; a ')' needs an
// earlier '('. False on a repeated or misplaced affix. *p is left at the first other
// character.
bool ScanNumberAffixes(const char** p, Affixes* a, const char* currency) {
  const size_t cl = std::strlen(currency);
  for (;;) {
    const char c = **p;
    if (c == ' ' || c == '\t') {
      ++*p;
    } else if (c == '%') {
      if (a->percent) return false;
      a->percent = true;
      ++*p;
    } else if (c == '-') {
      if (a->minus) return false;
      a->minus = true;
      ++*p;
    } else if (c == '(') {
      if (a->open) return false;
      a->open = true;
      ++*p;
    } else if (c == ')') {
      if (a->close || !a->open) return false;
      a->close = true;
      ++*p;
    } else if (cl > 0 && std::strlen(*p) >= cl) {
      // Seven characters at most fit beside the terminator. A mismatch is no error here: the scan
      // stops and the caller judges the character.
      char head[8] = {};
      std::memcpy(head, *p, cl < 7 ? cl : 7);
      if (lstrcmpi(head, currency) != 0) return true;
      if (a->currency) return false;
      a->currency = true;
      *p += cl;
    } else {
      return true;
    }
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts the integer digits of text after leading zeros and other leading characters.
int IntegerDigits(const char* text, char decimal) {
  // With '.' as decimal, "$0,012.5" skips "$0,0" and counts 2; "0.5" counts 0.
  const char* p = text;
  while (*p && *p != decimal && (!IsDigit(*p) || *p == '0')) ++p;
  int n = 0;
  for (; *p && *p != decimal; ++p)
    if (IsDigit(*p)) ++n;
  return n;
}

// A negative number spends one place of the width on its sign, so "-123" needs width 4.
int16_t CheckIntegerDigits(int width, const char* text, bool negative, char decimal) {
  return IntegerDigits(text, decimal) + (negative ? 1 : 0) <= width ? 1 : 0;
}

int16_t CheckDecimalDigits(int width, const char* text, char decimal) {
  if (IntegerDigits(text, decimal) > width && width > 0) return 0;
  const char* point = std::strchr(text, decimal);
  if (width > 0 || !point) return 1;
  int zeros = 0;
  const char* p = point + 1;
  while (*p == '0') {
    ++zeros;
    ++p;
  }
  return (IsDigit(*p) && zeros < -width) ? 0 : 1;
}

}  // namespace

// *value is written only on success, so a refused text leaves the caller's number as it was.
int16_t ParseFormattedNumber(const NumberFormat& format, const char* text, double* value,
                             const uint16_t* flag) {
  const ExprEnv* env = LayerExprEnv();
  const LocaleRecord* locale = Locale();
  if (!env || !text) return 0;
  const char decimal = env->decimalSep, thousands = env->thousandSep;
  const char* currency = locale ? locale->currency : env->currency;
  Affixes a;
  const char* p = text;
  // A ')' already closed before any digit, as in "()12", is refused.
  if (!ScanNumberAffixes(&p, &a, currency) || a.close) return 0;
  // The number: digits and thousands separators, at most one decimal separator.
  bool point = false, digit = false;
  // Thousands separators pass at any position, so "1,2,3" is accepted; a second decimal separator
  // ends the loop and is refused as leftover text.
  for (; *p; ++p) {
    if (IsDigit(*p)) {
      digit = true;
    } else if (*p == thousands) {
    } else if (*p == decimal && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return 0;
  // Anything left over, or an unclosed '(' as in "(12", refuses the text.
  if (!ScanNumberAffixes(&p, &a, currency) || *p || a.open != a.close) return 0;
  const bool negative = a.minus || a.open;
  int16_t error = 0;
  double v = 0;
  if (format.decimals == -1) {
    if (format.width != 0 && !CheckDecimalDigits(format.width, text, decimal)) return 0;
    v = exprconv::ParseValueByPicture(*env, text, static_cast<int16_t>(format.width), 64, &error,
                                      exprconv::ConvArith::kDivide);
  } else if (format.decimals == -2) {
    v = exprconv::ParseValueByPicture(*env, text, static_cast<int16_t>(format.width), 64, &error,
                                      exprconv::ConvArith::kDivide);
    // Under this limit 32767 passes and 32768 does not.
    if (flag && *flag == 0 && format.width == 15 && (v > 32767 || v < -32767)) return 0;
  } else {
    // Width 0 is a real limit here, unlike with -1: "0.5" fits, "1" does not.
    if (!CheckIntegerDigits(format.width, text, negative, decimal)) return 0;
    v = exprconv::ParseValueByPicture(*env, text, static_cast<int16_t>(format.width),
                                      format.decimals, &error, exprconv::ConvArith::kDivide);
  }
  if (error) return 0;
  *value = v;
  return 1;
}

// Display formats: numbers and dates shown through compiled patterns (NUMFORMAT,
// DATEFORMAT), the widest alternative of a number pattern (NUMFMTMAXDIGIT), and compiled
// patterns turned back into their text (CONVNUMFMTFRM, CONVDATEFMTFRM).
//
// A compiled number pattern is its text with the meaningful characters replaced by codes
// (patterns.cpp lists them): alternative sections "|" each with an optional condition
// (=n, <n, >n on the number of integer digits), a negative section after ";", digit
// placeholders "0" and "#", the decimal point, grouping, "%", scientific notation and
// quoted literals. The digits are laid into the section from its right end to its left,
// so the text is built backwards and reversed at the end.
//
// A compiled date pattern holds code i for the i-th format letter (M, D, Y, the quarter
// 4, the third 3, the half 2, the literal quote); a run of k equal codes is one element
// whose count k picks its form (number, two digits, short name, name).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "exprconv.h"
#include "exprlib.h"

namespace expr {

namespace {

enum : char {
  cSection = 1, cPercent = 2, cExpUpper = 3, cExpLower = 4, cGroup = 5, cPoint = 6, cLeadPoint = 7,
  cZero = 8, cFirstZero = 9, cHash = 10, cFirstHash = 11, cQuote = 12, cPlus = 13, cMinus = 14,
  cEqual = 15, cLess = 16, cGreater = 17, cAlternative = 18,
};

bool IsPlaceholder(char c) { return c >= cZero && c <= cFirstHash; }
bool IsCondition(char c) { return c == cEqual || c == cLess || c == cGreater; }

size_t Find(const std::string& s, char c, size_t from, size_t end) {
  for (size_t i = from; i < end; ++i)
    if (s[i] == c) return i;
  return std::string::npos;
}

bool ConditionHolds(char op, uint8_t n, double x) {
  switch (op) {
    case cEqual: return std::pow(10.0, n - 1) <= x && x < std::pow(10.0, n);
    case cLess: return x < std::pow(10.0, n - 1);
    default: return x >= std::pow(10.0, n);
  }
}

// The text of a quoted literal between two code-12 bytes, a doubled quote shown as one.
std::string Literal(const std::string& s, size_t open, size_t close) {
  std::string out;
  for (size_t i = open + 1; i < close; ++i) {
    out.push_back(s[i]);
    if (s[i] == '"' && i + 1 < close && s[i + 1] == '"') ++i;
  }
  return out;
}

// x with w decimals, rounded to nearest: its integer digits (none for a number below 1)
// and its w fraction digits.
void Digits(double x, int w, std::string* integer, std::string* fraction) {
  const int n = snprintf(nullptr, 0, "%.*f", w, x);
  std::string s(static_cast<size_t>(n) + 1, 0);
  snprintf(s.data(), s.size(), "%.*f", w, x);
  s.resize(static_cast<size_t>(n));
  const size_t point = s.find('.');
  *integer = s.substr(0, point);
  *fraction = point == std::string::npos ? std::string() : s.substr(point + 1);
  if (*integer == "0") integer->clear();
}

// The layout of one section [start, end) of the pattern, backwards into rev.
class Layout {
 public:
  Layout(const std::string& p, const ExprEnv& env, std::string& rev) : p_(p), env_(env), rev_(rev) {}

  // Writes the literal that closes at i and returns the index of its opening quote.
  size_t PutLiteral(size_t i, size_t start) {
    size_t open = i;
    while (open > start && p_[--open] != cQuote) {
    }
    const std::string text = Literal(p_, open, i);
    rev_.append(text.rbegin(), text.rend());
    return open;
  }

  // A character outside placeholders and separators; false for a code that shows nothing.
  void PutOther(size_t& i, size_t start) {
    const char c = p_[i];
    if (c == cPercent) rev_.push_back('%');
    else if (c == cQuote) i = PutLiteral(i, start);
    else if (c == cGroup || c == cPlus || c == cMinus) return;
    else {
      rev_.push_back(c);
      if (c == '"' && i > start && p_[i - 1] == '"') --i;  // a doubled quote shows as one
    }
  }

  void Exponent(size_t start, size_t end, size_t letter, int exponent) {
    const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    size_t left = digits.size();
    bool plus = false;
    for (size_t i = end; i-- > letter + 1;) {
      const char c = p_[i];
      if (c == cZero || c == cHash) {
        if (left) rev_.push_back(digits[--left]);
        else if (c == cZero) rev_.push_back('0');
      } else if (c == cFirstZero || c == cFirstHash) {
        if (!left && c == cFirstZero) rev_.push_back('0');
        while (left) rev_.push_back(digits[--left]);
      } else if (c == cPlus) {
        plus = true;
      } else if (c == cGroup) {
        rev_.push_back(env_.thousandSep);
      } else if (c == cPoint || c == cLeadPoint) {
        rev_.push_back(env_.decimalSep);
      } else if (c != cMinus) {
        PutOther(i, start);
      }
    }
    if (exponent < 0) rev_.push_back('-');
    else if (plus) rev_.push_back('+');
    rev_.push_back(p_[letter] == cExpUpper ? 'E' : 'e');
  }

  void Number(size_t start, size_t end, size_t point, bool grouping, const std::string& integer,
              const std::string& fraction) {
    size_t fi = fraction.size(), ii = integer.size();
    bool zerosOnly = true, digitRight = false;
    int group = 3;
    auto digit = [&](char d) {
      if (grouping) {
        if (group == 0) {
          rev_.push_back(env_.thousandSep);
          group = 3;
        }
        --group;
      }
      rev_.push_back(d);
    };
    auto rest = [&] {
      while (ii) digit(integer[--ii]);
    };
    for (size_t i = end; i-- > start;) {
      const char c = p_[i];
      if (point != std::string::npos && i > point) {  // the fraction
        if (IsPlaceholder(c)) {
          const char d = fi ? fraction[--fi] : '0';
          if (zerosOnly && d == '0' && (c == cHash || c == cFirstHash)) continue;
          rev_.push_back(d);
          digitRight = true;
          if (d != '0') zerosOnly = false;
        } else {
          PutOther(i, start);
        }
      } else if (i == point) {
        if (digitRight) rev_.push_back(env_.decimalSep);
        if (c == cLeadPoint) rest();
      } else if (c == cZero || c == cHash) {
        if (ii) digit(integer[--ii]);
        else if (c == cZero) digit('0');
      } else if (c == cFirstZero || c == cFirstHash) {
        if (!ii && c == cFirstZero) digit('0');
        rest();
      } else {
        PutOther(i, start);
      }
    }
  }

 private:
  const std::string& p_;
  const ExprEnv& env_;
  std::string& rev_;
};

}  // namespace

uint16_t FormatNumber(const char* pattern, double x, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = 0;
  const std::string p(pattern);
  const size_t len = p.size();
  const bool negative = x < 0;
  x = std::fabs(x);
  // The section: the first whose condition holds, or the first without a condition.
  size_t start = 0, end = len;
  for (size_t at = 0;;) {
    while (at < len && p[at] == ' ') ++at;
    if (at < len && IsCondition(p[at])) {
      const size_t next = Find(p, cAlternative, at + 2 < len ? at + 2 : len, len);
      if (ConditionHolds(p[at], static_cast<uint8_t>(p[at + 1]), x)) {
        start = at + 2;
        while (start < len && p[start] == ' ') ++start;
        end = next == std::string::npos ? len : next;
        break;
      }
      if (next == std::string::npos) return 1;  // no alternative applies: the empty text
      at = next + 1;
      continue;
    }
    start = at;
    const size_t next = Find(p, cAlternative, at, len);
    end = next == std::string::npos ? len : next;
    break;
  }
  // The negative section, after ";", shows a negative number without its sign.
  bool sign = false;
  const size_t semicolon = Find(p, cSection, start, end);
  if (semicolon != std::string::npos) {
    if (negative) {
      start = semicolon + 1;
      const size_t again = Find(p, cSection, start, end);
      if (again != std::string::npos) end = again;
    } else {
      end = semicolon;
    }
  } else {
    sign = negative;
  }
  // First pass: percent, exponent, grouping and the decimal point.
  size_t letter = std::string::npos, point = std::string::npos;
  bool grouping = false;
  for (size_t i = start; i < end; ++i) {
    const char c = p[i];
    if (c == cQuote) {
      const size_t close = Find(p, cQuote, i + 1, end);
      if (close == std::string::npos) return 1;
      i = close;
    } else if (c == cPercent) {
      x *= 100;
    } else if ((c == cExpUpper || c == cExpLower) && letter == std::string::npos) {
      letter = i;
    } else if (c == cGroup) {
      grouping = true;
    } else if ((c == cPoint || c == cLeadPoint) && letter == std::string::npos) {
      point = i;
    }
  }
  const size_t numberEnd = letter == std::string::npos ? end : letter;
  // Scientific notation keeps the mantissa between 0.5 and 10 on purpose.
  int exponent = 0;
  if (letter != std::string::npos) {
    int e = 0;
    const double m = std::frexp(x, &e);
    const double t = e * 0.30103;
    exponent = static_cast<int>(t);
    x = m * std::pow(10.0, t - exponent);
    if (e < 0) {
      --exponent;
      x *= 10;
    }
  }
  int w = 0;
  if (point != std::string::npos) {
    for (size_t i = point + 1; i < numberEnd; ++i) {
      if (p[i] == cQuote) i = Find(p, cQuote, i + 1, numberEnd);
      else if (IsPlaceholder(p[i])) ++w;
    }
  }
  std::string integer, fraction, rev;
  const bool finite = std::isfinite(x);
  if (finite) {
    Digits(x, w, &integer, &fraction);
    Layout layout(p, Env(), rev);
    if (letter != std::string::npos) layout.Exponent(start, end, letter, exponent);
    layout.Number(start, numberEnd, point, grouping, integer, fraction);
    if (sign) rev.push_back('-');
  }
  size_t n = rev.size();
  if (!finite || n + 1 > capacity) {
    // A text that does not fit the room its caller gave, or a value that has no digits
    // (infinite, not a number): asterisks in the section's width.
    n = std::min(std::max<size_t>(end - start, 1), capacity - 1);
    memset(out, '*', n);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  }
  out[n] = 0;
  return static_cast<uint16_t>(n + 1);
}

}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t NUMFORMAT(const char* pattern, double x, char* out) {
  // Callers reserve the pattern's length plus 40 bytes.
  return static_cast<int16_t>(FormatNumber(pattern, x, out, strlen(pattern) + 40));
}

TALWEXPR_API const char* NUMFMTMAXDIGIT(const char* pattern, int16_t* length) {
  const size_t len = strlen(pattern);
  auto sectionEnd = [&](size_t from) {
    const char* bar = static_cast<const char*>(memchr(pattern + from, cAlternative, len - from));
    return bar ? static_cast<size_t>(bar - pattern) : len;
  };
  size_t chosen = std::string::npos;  // the chosen conditional section's condition
  for (size_t at = 0;;) {
    while (at < len && pattern[at] == ' ') ++at;
    if (at >= len || !IsCondition(pattern[at])) {
      if (chosen == std::string::npos || pattern[chosen] != cGreater) {
        *length = static_cast<int16_t>(len - at);
        return pattern + at;
      }
      break;
    }
    const char op = pattern[at];
    const uint8_t n = static_cast<uint8_t>(pattern[at + 1]);
    if (chosen == std::string::npos) {
      chosen = at;
    } else {
      const char was = pattern[chosen];
      const uint8_t m = static_cast<uint8_t>(pattern[chosen + 1]);
      if (op == cGreater ? (was != cGreater || m < n) : ((was == cEqual && m < n) || (was == cLess && m <= n)))
        chosen = at;
    }
    const size_t next = sectionEnd(at + 2 <= len ? at + 2 : len);
    if (next >= len) break;
    at = next + 1;
  }
  if (chosen == std::string::npos) {
    *length = static_cast<int16_t>(len);
    return pattern;
  }
  size_t from = std::min(chosen + 2, len);  // a condition last in the pattern has no number byte
  while (from < len && pattern[from] == ' ') ++from;
  *length = static_cast<int16_t>(sectionEnd(from) - from);
  return pattern + from;
}

TALWEXPR_API int16_t DATEFORMAT(const char* pattern, uint32_t day, uint32_t room, char* out) {
  uint16_t y, m, d;
  if (day == kExprInvalidDate || exprconv::DayNumberToDate(day, &y, &m, &d) != 0) return -2003;
  const ExprEnv& env = Env();
  auto name = [](const char* const* list, unsigned i) { return list ? list[i] : ""; };
  char* o = out;
  for (const char* p = pattern; *p;) {
    const char c = *p;
    if (c >= 1 && c <= 6) {
      size_t k = 0;
      while (p[k] == c) ++k;
      p += k;
      char buf[16];
      const char* text = buf;
      size_t need = 2;
      const unsigned part = c == 4 ? (m - 1u) / 3u + 1u : c == 5 ? (m - 1u) / 4u + 1u : (m - 1u) / 6u + 1u;
      switch (c) {
        case 1:
          if (k <= 2) snprintf(buf, sizeof buf, k == 1 ? "%u" : "%02u", m);
          else text = name(k == 3 ? env.monthSNames : env.monthNames, m - 1u);
          break;
        case 2:
          if (k <= 2) snprintf(buf, sizeof buf, k == 1 ? "%u" : "%02u", d);
          else text = name(k == 3 ? env.daySNames : env.dayNames, day % 7);
          break;
        case 3:
          if (k == 2) {
            snprintf(buf, sizeof buf, "%02u", y % 100u);
          } else {
            snprintf(buf, sizeof buf, k == 1 ? "%u" : "%04u", y);
            need = 6;
          }
          break;
        default:
          if (k == 1) {
            snprintf(buf, sizeof buf, "%u", part);
            need = 1;
          } else {
            text = name(k == 2 ? env.ordNumbers : env.ordStrings, part - 1u);
          }
          break;
      }
      const size_t n = strlen(text);
      if (text != buf) need = n;
      if (need > room) return -2000;
      memcpy(o, text, n);
      o += n;
      room -= static_cast<uint32_t>(n);
    } else if (c == 7 || c == 8) {
      const char* q = ++p;
      size_t n = 0;
      for (; *q && *q != 7 && *q != 8; ++q) n += *q != 9;
      if (n > room) return -2000;
      for (; p < q; ++p)
        if (*p != 9) *o++ = *p;
      room -= static_cast<uint32_t>(n);
      if (*p) ++p;  // the closing quote
    } else {
      if (room < 1) return -2000;
      *o++ = *p++;
      --room;
    }
  }
  *o = 0;
  return 0;
}

TALWEXPR_API void CONVNUMFMTFRM(char* pattern) {
  const ExprEnv& env = Env();
  static const char kShown[] = "\0;%Ee\0\0\0" "00##\"+-=<>|";
  bool literal = false;
  for (char* p = pattern; *p; ++p) {
    const char c = *p;
    if (literal) {
      if (c == cQuote) {
        *p = '"';
        literal = false;
      }
      continue;
    }
    if (c < 1 || c > 18) continue;
    if (c == cGroup) *p = env.thousandSep;
    else if (c == cPoint || c == cLeadPoint) *p = env.decimalSep;
    else *p = kShown[static_cast<int>(c)];
    if (c == cQuote) literal = true;
    if (IsCondition(c) && p[1]) {
      // The number byte and the blanks behind it take the number's digits.
      char digits[4];
      const int nd = snprintf(digits, sizeof digits, "%u", static_cast<uint8_t>(p[1]));
      p[1] = digits[0];
      char* q = p + 2;
      for (int i = 1; i < nd && *q == ' '; ++i) *q++ = digits[i];
      p = q - 1;
    }
  }
}

TALWEXPR_API int16_t CONVDATEFMTFRM(char* pattern) {
  const char* letters = Env().formatLetters;
  auto letterOf = [&](char code) { return code == 8 && letters[7] == 0 ? letters[6] : letters[code - 1]; };
  int16_t removed = 0;
  char* w = pattern;
  for (const char* r = pattern; *r;) {
    const char c = *r++;
    if (c < 1 || c >= 20 || letterOf(c) == 0) {
      *w++ = c;
      continue;
    }
    const char letter = letterOf(c);
    *w++ = letter;
    if (c != 7 && c != 8) continue;
    // A literal: its characters as they are, up to the closing code.
    for (; *r && *r != c; ++r) {
      if (*r == 9) {
        if (w > pattern && w[-1] == letter) *w++ = letter;
        else ++removed;
        continue;
      }
      *w++ = *r;
    }
    if (*r) {
      *w++ = letter;
      ++r;
    }
  }
  *w = 0;
  return removed;
}

// The pattern compilers: a NumToText or DateToText format text is compiled in place into
// codes of the same length (what the codes mean when a value is formatted belongs to the
// display formats).
//
// Number pattern codes: 1 ";" section end, 2 "%", 3 "E", 4 "e", 5 thousands separator,
// 6 decimal point after a digit placeholder or an exponent letter, 7 decimal point
// before any placeholder, 8 "0", 9 the first "0" of a section or exponent, 10 "#",
// 11 the first "#", 12 a literal's quotes, 13/14 "+"/"-" of an exponent, 15/16/17 the
// conditions = < > (the next byte holds the number), 18 "|" (a conditional section).
// Date pattern codes: i for the i-th format letter (1 M, 2 D, 3 Y, 4 "4", 5 "3", 6 "2",
// 7 the quote of a literal), 9 the second quote of a doubled quote inside a literal.

#include "convtext.h"
#include "exprlib.h"

namespace expr {

namespace {

// A condition prefix at p (at the start or after "|"): "=n", "<n" (n above 1) or ">n"
// becomes its code, the number byte and blanks.
// Returns where the section's pattern goes on (behind the number byte of a condition).
char* CompileCondition(char* p) {
  char* q = p;
  while (*q == ' ') ++q;
  const char op = *q;
  if (op != '=' && op != '<' && op != '>') return p;
  char* at = q++;
  while (*q == ' ') ++q;
  uint8_t n = 0;
  while (*q >= '0' && *q <= '9') n = static_cast<uint8_t>(n * 10 + (*q++ - '0'));
  while (*q == ' ') ++q;
  if (n == 0 || (op == '<' && n <= 1)) return p;
  *at = static_cast<char>(op == '=' ? 15 : (op == '<' ? 16 : 17));
  at[1] = static_cast<char>(n);
  for (char* b = at + 2; b < q; ++b) *b = ' ';
  return at + 2;
}

}  // namespace

int16_t CompileNumberPattern(char* pattern, const ExprEnv& env) {
  bool noDigit = true, exponent = false, signAllowed = false;
  for (char* p = CompileCondition(pattern); *p; ++p) {
    const char c = *p;
    const bool sign = signAllowed;
    signAllowed = false;
    if (c == '"') {
      if (p[1] == '"') {  // a doubled quote outside a literal stays as it is
        ++p;
        continue;
      }
      char* q = p + 1;
      while (*q && !(*q == '"' && q[1] != '"')) q += (*q == '"') ? 2 : 1;
      if (*q == 0) return -2002;
      *p = 12;
      *q = 12;
      p = q;
      continue;
    }
    if (c == ';') {
      *p = 1;
      noDigit = true;
      exponent = false;
    } else if (c == '%') {
      *p = 2;
    } else if ((c == 'E' || c == 'e') && !exponent) {
      *p = c == 'E' ? 3 : 4;
      noDigit = exponent = signAllowed = true;
    } else if (c == env.thousandSep && c != 0) {
      *p = 5;
    } else if (c == env.decimalSep && c != 0) {
      *p = (noDigit && !exponent) ? 7 : 6;
    } else if (c == '0') {
      *p = noDigit ? 9 : 8;
      noDigit = false;
    } else if (c == '#') {
      *p = noDigit ? 11 : 10;
      noDigit = false;
    } else if ((c == '+' || c == '-') && sign) {
      *p = c == '+' ? 13 : 14;
    } else if (c == '|') {
      *p = 18;
      p = CompileCondition(p + 1) - 1;
      noDigit = true;
      exponent = false;
    }
  }
  return 0;
}

int16_t CompileDatePattern(char* pattern, const char letters[19]) {
  for (char* p = pattern; *p; ++p) {
    const char up = exprconv::UpperChar(*p);
    int code = 0;
    for (int i = 0; i < 19 && code == 0; ++i)
      if (letters[i] != 0 && exprconv::UpperChar(letters[i]) == up) code = i + 1;
    if (code == 0) continue;
    const char quote = *p;
    *p = static_cast<char>(code);
    if (code != 7 && code != 8) continue;
    // A literal: its characters stay; of a doubled quote the second becomes 9.
    for (++p; *p; ++p) {
      if (*p != quote) continue;
      if (p[1] == quote) {
        p[1] = 9;
        ++p;
        continue;
      }
      *p = static_cast<char>(code);
      break;
    }
    if (*p == 0) break;
  }
  return 0;
}

}  // namespace expr

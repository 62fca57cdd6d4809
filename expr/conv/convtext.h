// The text services the conversions and the library share: the system's case-blind
// comparison and today's date, both from the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <windows.h>

namespace exprconv {

// The system's case-insensitive comparison of two texts.
inline int CompareNoCase(const char* a, const char* b) { return lstrcmpi(a, b); }

// Case-insensitive comparison of the first n characters of a against the first n of b.
// REQUIRES: n < 256.
inline int CompareNoCasePrefix(const char* a, const char* b, size_t n) {
  char x[256], y[256];
  size_t la = strnlen(a, n), lb = strnlen(b, n);
  memcpy(x, a, la);
  x[la] = 0;
  memcpy(y, b, lb);
  y[lb] = 0;
  return CompareNoCase(x, y);
}

// The system's upper case of one character.
inline char UpperChar(char c) { return WinUpperChar(c); }

// Copies n characters of an ANSI text into dst in the OEM character set.
inline void CopyToOem(const char* src, char* dst, size_t n) {
  AnsiToOemBuff(src, dst, static_cast<UINT>(n));
}

// Today's year and month from the platform clock.
inline void TodayYearMonth(uint16_t* year, uint16_t* month) {
  WinDateTime now;
  WinGetLocalDateTime(&now);
  *year = static_cast<uint16_t>(now.year);
  *month = static_cast<uint16_t>(now.month);
}

}  // namespace exprconv

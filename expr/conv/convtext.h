// The text services the conversions and the library share: the system's case-blind
// comparison and today's date, both from the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <windows.h>

namespace exprconv {

// The system's case-insensitive comparison of two texts.
inline int CompareNoCase(const char* a, const char* b) {
#if __has_include("win/text.h")
  return lstrcmpi(a, b);
#else
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb || ca == 0) return ca < cb ? -1 : (ca > cb ? 1 : 0);
  }
#endif
}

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
inline char UpperChar(char c) {
#if __has_include("win/text.h")
  return static_cast<char>(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(
      static_cast<uintptr_t>(static_cast<unsigned char>(c))))));
#else
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
#endif
}

// Copies n characters of an ANSI text into dst in the OEM character set.
inline void CopyToOem(const char* src, char* dst, size_t n) {
#if __has_include("win/text.h")
  AnsiToOemBuff(src, dst, static_cast<UINT>(n));
#else
  memcpy(dst, src, n);
#endif
}

// Today's year and month from the platform clock.
void TodayYearMonth(uint16_t* year, uint16_t* month);

}  // namespace exprconv

// Text services of the layer.
#include "text.h"

#include <cstring>
#include <string>

#include "dblayer.h"
#include "win/text.h"

// Wraps the Windows character conversions and comparison for the layer, and quotes field names in
// place. The conversions take a byte count and add no terminator.
void DbAnsiToOem(const char* src, char* dst, size_t n) {
  AnsiToOemBuff(src, dst, static_cast<UINT>(n));
}

void DbOemToAnsi(const char* src, char* dst, size_t n) {
  OemToAnsiBuff(src, dst, static_cast<UINT>(n));
}

void DbAnsiOemRoundTrip(char* text) {
  size_t n = std::strlen(text);
  DbAnsiToOem(text, text, n);
  DbOemToAnsi(text, text, n);
}

char DbUpperChar(char c) { return WinUpperChar(c); }

bool DbNamesEqual(const char* a, const char* b) { return lstrcmpi(a, b) == 0; }

int16_t QuoteFieldName(char* name, size_t size) {
  size_t n = std::strlen(name);
  if (n >= 2 && name[0] == '"' && name[n - 1] == '"') {
    // Already quoted: valid only when every inner quote is doubled.
    for (size_t i = 1; i + 1 < n; ++i) {
      if (name[i] != '"') continue;
      // The closing quote cannot serve as half of a pair, so "a"" is refused.
      if (i + 2 < n && name[i + 1] == '"') {
        ++i;
        continue;
      }
      return DB_BAD_ARG;
    }
    return 0;
  }
  if (std::strpbrk(name, " \\\t/*+-=<>().,'") == nullptr) return 0;
  std::string quoted = "\"";
  for (size_t i = 0; i < n; ++i) {
    if (name[i] == '"') quoted += '"';
    quoted += name[i];
  }
  quoted += '"';
  // The terminator counts: a b becomes "a b" and needs size 6. On failure name stays unchanged.
  if (quoted.size() + 1 > size) return DB_BAD_ARG;
  std::memcpy(name, quoted.c_str(), quoted.size() + 1);
  return 0;
}

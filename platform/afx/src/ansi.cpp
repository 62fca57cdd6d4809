// Bridge to the platform's ANSI text functions.
#include "ansi.h"

#include <strings.h>

#include <cstring>

// TODO(winkernel): the platform's cp1252 functions (AnsiUpperBuff, AnsiLowerBuff,
// lstrcmpi, lstrcmp) replace these ASCII-only stand-ins when win/text.h lands.
namespace afx_ansi {

void Upper(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 'a' + 'A');
}

void Lower(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] - 'A' + 'a');
}

int CompareNoCase(const char* a, const char* b) { return strcasecmp(a, b); }

int Collate(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace afx_ansi

// Bridge to the platform's ANSI (code page 1252) text functions.
#include "ansi.h"

#include "win/text.h"

namespace afx_ansi {

void Upper(char* p, size_t n) { AnsiUpperBuff(p, static_cast<UINT>(n)); }
void Lower(char* p, size_t n) { AnsiLowerBuff(p, static_cast<UINT>(n)); }
int CompareNoCase(const char* a, const char* b) { return lstrcmpi(a, b); }
int Collate(const char* a, const char* b) { return lstrcmp(a, b); }

}  // namespace afx_ansi

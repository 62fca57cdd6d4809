// The ANSI text rules the class library takes from the platform: case mapping and the
// case-blind and collating comparisons. One place, so that the strings and anything else
// here agree with the window system's text functions.
#pragma once

#include <cstddef>

namespace afx_ansi {

void Upper(char* p, size_t n);
void Lower(char* p, size_t n);
int CompareNoCase(const char* a, const char* b);
int Collate(const char* a, const char* b);

}  // namespace afx_ansi

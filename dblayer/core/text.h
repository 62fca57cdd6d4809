// Text services of the layer: the ANSI/OEM conversions, the case-blind comparison and
// upper-casing of names, and the quoting of field names for SQL drivers.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts n bytes between the Windows (ANSI) and DOS (OEM) character sets, from src into
// dst (which may be src itself).
void DbAnsiToOem(const char* src, char* dst, size_t n);
void DbOemToAnsi(const char* src, char* dst, size_t n);
// Converts a NUL-terminated text to OEM and back in place, so that characters without an
// OEM equivalent are replaced.
void DbAnsiOemRoundTrip(char* text);
// True when the two names are equal ignoring case.
bool DbNamesEqual(const char* a, const char* b);
// Upper-cases one ANSI character.
char DbUpperChar(char c);
// Puts name into double quotes when it holds a blank, backslash, tab, slash, '*', '+', '-',
// '=', '<', '>', parenthesis, period, comma or apostrophe, doubling embedded double quotes;
// a name already in quotes is left as it is. size is the buffer's size: a result that does
// not fit leaves the name unchanged and gives DB_BAD_ARG. 0 otherwise.
int16_t QuoteFieldName(char* name, size_t size);

// Scrambling of the cached mailbox password, so that TALWIEW.INI never holds it as typed.
//
// Printable characters (32 to 126) map to printable characters and every other byte is
// kept, so the scrambled text has the password's length and can be stored as an INI
// value. The result depends on every character of the user name and on the
// installation value; UnscramblePassword reverses ScramblePassword exactly for the same
// user name and installation value. Both work on at most 256 characters.
#pragma once

#include "afx.h"

// The installation value the scrambling is keyed by. It is a setting: the default is
// kDefaultScrambleKey, and an installation may set its own before the first login.
extern const DWORD kDefaultScrambleKey;
void SetScrambleKey(DWORD key);
DWORD GetScrambleKey();

CString ScramblePassword(LPCSTR user, LPCSTR password);
CString UnscramblePassword(LPCSTR user, LPCSTR scrambled);

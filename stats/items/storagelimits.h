// The largest values the statistics tables' numeric fields hold. A wider number would be
// written as asterisks and read back blank, so values are clamped (or, for merged
// connection records, a new record is begun) before they reach these limits.
#pragma once

#include "win/types.h"

inline constexpr DWORD kMaxStoredMsgs = 9999999;       // message counts: 7 digits
inline constexpr DWORD kMaxStoredOpcomp = 999999;      // operation durations: 6 digits
inline constexpr DWORD kMaxStoredDuplnames = 9;        // duplicate names: 1 digit
// Byte counts and packet counters have 10 digits; merged sums are kept within the signed
// 32-bit range so that they neither wrap nor overflow the field.
inline constexpr DWORD kMaxMergedTotal = 2147483647;

// Reading formatted number texts ("$1,234.50", "(12)", "15%") against a number format.
#pragma once

#include <cstdint>

struct NumberFormat {
  uint16_t word;     // passed along, not read
  uint16_t width;    // digits allowed before the decimal point (0: no limit for -1)
  int16_t decimals;  // a count, -1 any number of decimals, -2 a free number
};

// 1 when text is a number that the format accepts, with its value in *value; else 0.
// Affixes: the currency symbol, '%', '-', and '(' ... ')' for a negative number, each at
// most once, before or after the digits. *flag: with decimals -2 and width 15, 0 limits
// the value to -32767 .. 32767.
int16_t ParseFormattedNumber(const NumberFormat& format, const char* text, double* value,
                             const uint16_t* flag);

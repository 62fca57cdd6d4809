// Fixed-width field text and decimal digits in counted texts.
#pragma once

#include <cstdint>

// Trailing blanks of the field become NUL (an all-blank field becomes all NUL).
void BlankTrimField(char* field, uint16_t width);
// From the first NUL within the width to the end every byte becomes a blank.
void BlankPadField(char* field, uint16_t width);
// Skips to the first decimal digit within count, then takes digits while they last; the
// value modulo 2^16 (2^32), 0 when there is no digit.
uint16_t ParseDigitsShort(const char* text, uint16_t count);
uint32_t ParseDigitsLong(const char* text, uint16_t count);

// Fixed-width field text and decimal digits in counted texts.
#include "fieldtext.h"

#include <cstring>

// Switches fixed-width fields in place between blank and NUL padding, and reads decimal numbers
// from texts bounded by a count, not a terminator.
void BlankTrimField(char* field, uint16_t width) {
  for (int i = width - 1; i >= 0 && field[i] == ' '; --i) field[i] = 0;
}

// A field without a NUL is already full and stays unchanged.
void BlankPadField(char* field, uint16_t width) {
  char* nul = static_cast<char*>(std::memchr(field, 0, width));
  if (nul) std::memset(nul, ' ', static_cast<size_t>(field + width - nul));
}

namespace {
// The type T sets the wrap: "ab12c" gives 12, while "65537" gives 1 in 16 bits.
template <class T>
T ParseDigits(const char* text, uint16_t count) {
  uint16_t i = 0;
  while (i < count && (text[i] < '0' || text[i] > '9')) ++i;
  T value = 0;
  for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<T>(value * 10 + static_cast<T>(text[i] - '0'));
  return value;
}
}  // namespace

uint16_t ParseDigitsShort(const char* text, uint16_t count) {
  return ParseDigits<uint16_t>(text, count);
}
uint32_t ParseDigitsLong(const char* text, uint16_t count) {
  return ParseDigits<uint32_t>(text, count);
}

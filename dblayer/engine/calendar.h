// The calendar conversions the field codec needs, from the layer's build of the value
// conversions: dates are day numbers (day 1 = 1 January of year 1, proleptic Gregorian),
// times hundredths of a second since midnight, 0xFFFFFFFF the invalid date or time.
#pragma once

#include <cstdint>

namespace exprconv {
uint32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day);
int16_t DayNumberToDate(uint32_t dayNumber, uint16_t* year, uint16_t* month, uint16_t* day);
uint32_t TimeFromParts(uint16_t hours, uint16_t minutes, uint16_t seconds, uint16_t hundredths);
uint16_t SplitTimeHundredths(uint32_t time, uint16_t* hours, uint16_t* minutes,
                             uint16_t* seconds, uint16_t* hundredths);
}  // namespace exprconv

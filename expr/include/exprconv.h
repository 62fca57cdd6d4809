// Value conversions of dates, times, booleans and numbers to and from display texts.
//
// One source (expr/conv/exprconv.cpp) is compiled into the expression library, whose
// exports TODATE ... CONVERTVAL call it with the library's environment, and into the
// database access layer, which calls it with the ExprEnv it got from EXPRINIT and filled
// with its international settings. The one difference between the two builds is the
// arithmetic of ParseValueByPicture (ConvArith); everything else is the same code.
//
// To compile it into a target: target_sources(t PRIVATE ${TALWEXPR_CONV_SOURCES}) and
// target_link_libraries(t PRIVATE talwexpr_headers) (both set by expr/CMakeLists.txt).
//
// Encodings: a date is an unsigned 32-bit day number, day 1 = 1 January of the year 1 in
// the proleptic Gregorian calendar, week day = day % 7 with 0 = Sunday; a time is the
// hundredths of a second since midnight, 0 to 8639999; 0xFFFFFFFF is the invalid date and
// time. Error flags are set to 0 on success and 1 on failure. No routine writes outside
// the buffer size it is given (sizes count the terminator).
#pragma once

#include <cstdint>

#include "talwexpr.h"

namespace exprconv {

// How ParseValueByPicture applies powers of ten below 1: the library multiplies by 0.1,
// 1e-9 and 0.01; the database layer divides by 10, 1e9 and 100 (results can differ in
// the last binary digit).
enum class ConvArith { kMultiply, kDivide };

// Days before 1 January of year.
int32_t DaysBeforeYear(uint16_t year);
// The day number, or kExprInvalidDate for year 0, month 0 or above 12, day 0 or beyond
// the month.
uint32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day);
// Splits a day number; -1 (outputs untouched) for the invalid date. Years above 9999
// report 9999 with the real year's month and day.
int16_t DayNumberToDate(uint32_t dayNumber, uint16_t* year, uint16_t* month, uint16_t* day);
// The time, or kExprInvalidDate when a part is out of range.
uint32_t TimeFromParts(uint16_t hours, uint16_t minutes, uint16_t seconds, uint16_t hundredths);
// Splits a time; the hours are capped at 23. Returns the hours.
uint16_t SplitTimeHundredths(uint32_t time, uint16_t* hours, uint16_t* minutes,
                             uint16_t* seconds, uint16_t* hundredths);

// False for the empty text, a prefix of the false word, a text beginning with it, and
// "0"; true otherwise.
int16_t ParseBoolText(const ExprEnv& env, const char* text);
// Copies the true or false word, at most maximum characters and a nul (buffer of
// maximum + 1 bytes). Returns the characters copied.
int16_t FormatBoolText(const ExprEnv& env, int16_t value, char* buffer, uint16_t maximum);
// Reads a number typed into a field of width characters with decimals decimals
// (decimals < 0: up to 80 characters and 15 decimals), with %, -, ( ), the currency
// symbol and thousands separators.
double ParseValueByPicture(const ExprEnv& env, const char* text, int16_t width, int16_t decimals,
                           int16_t* error, ConvArith arith);
// The number with at most 9 decimals, "0", "[OVERFLOW]", or size - 1 asterisks when it
// does not fit. size 0 writes nothing.
void FormatDecimalText(const ExprEnv& env, double value, uint16_t size, char* buffer);
// Reads up to three numbers in the locale's date order; one number is a day of the
// current month, two are month and day of this year; a year below 100 is 19xx. A number
// that does not fit 16 bits is an error (never a far-off date).
uint32_t ParseDateText(const ExprEnv& env, const char* text, int16_t* error);
// Writes the date in the locale's order and separator. Error (nothing written) for a size
// below 10, the invalid date, or a text that would not fit size.
void FormatDateText(const ExprEnv& env, uint32_t dayNumber, uint16_t size, char* buffer,
                    int16_t* error, int16_t fourDigits);
// Reads hours, minutes, seconds and hundredths with the AM and PM texts of the 12-hour
// clock; the result wraps at midnight.
uint32_t ParseTimeText(const ExprEnv& env, const char* text, int16_t* error);
// Writes the time to detail 0 (hours) ... 3 (hundredths), with the AM/PM suffix.
void FormatTimeText(const ExprEnv& env, uint32_t time, uint16_t size, uint16_t detail,
                    char* buffer, int16_t* error);
// Converts a value of any type into the destination's type and storage form. A text or
// long-text destination holds at most width characters and a nul.
int16_t StoreValueInField(const ExprEnv& env, const ExprSourceDesc* src, int16_t srcBlank,
                          const void* srcValue, const ExprDestDesc* dst, int16_t* error,
                          void* dstValue, ConvArith arith);

}  // namespace exprconv

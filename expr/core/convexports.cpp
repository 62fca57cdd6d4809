// The conversion exports: the shared conversions on the library's environment.

#include "convtext.h"
#include "exprconv.h"
#include "exprlib.h"

using namespace exprconv;
using expr::Env;

// Thin exported entry points pass their arguments to the shared conversion functions and hand the
// results straight back, keeping no state of their own. The date and time arithmetic needs no
// settings. The conversions to and from text, and CONVERTVAL, also take Env(), so they follow the
// environment in force at the time of the call.
TALWEXPR_API uint32_t TODATE(uint16_t year, uint16_t month, uint16_t day) {
  return DateToDayNumber(year, month, day);
}

TALWEXPR_API int16_t CONVDATE(uint32_t day, uint16_t* year, uint16_t* month, uint16_t* dayOfMonth) {
  return DayNumberToDate(day, year, month, dayOfMonth);
}

TALWEXPR_API uint32_t TOTIME(uint16_t hours, uint16_t minutes, uint16_t seconds, uint16_t hundredths) {
  return TimeFromParts(hours, minutes, seconds, hundredths);
}

TALWEXPR_API int16_t CONVTIME(uint32_t time, uint16_t* hours, uint16_t* minutes, uint16_t* seconds,
                              uint16_t* hundredths) {
  // The helper's result is narrowed to the 16-bit return type of the exported signature.
  return static_cast<int16_t>(SplitTimeHundredths(time, hours, minutes, seconds, hundredths));
}

TALWEXPR_API int16_t ATOBOOL(const char* text) { return ParseBoolText(Env(), text); }

TALWEXPR_API int16_t BOOLTOA(int16_t value, char* buffer, uint16_t maximum) {
  return FormatBoolText(Env(), value, buffer, maximum);
}

// EXPREVAL turns text into numbers with the same ParseValueByPicture and kMultiply, but fixes
// width and decimals at 32; here the caller chooses both.
TALWEXPR_API double ATODOUBLE(const char* text, int16_t width, int16_t decimals, int16_t* error) {
  return ParseValueByPicture(Env(), text, width, decimals, error, ConvArith::kMultiply);
}

TALWEXPR_API void DOUBLETOA(double value, uint16_t size, char* buffer) {
  FormatDecimalText(Env(), value, size, buffer);
}

TALWEXPR_API uint32_t ATODATE(const char* text, int16_t* error) { return ParseDateText(Env(), text, error); }

// The caller picks the year style through fourDigits, whereas a formula's own date-to-text
// conversion passes 1.
TALWEXPR_API void DATETOA(uint32_t day, uint16_t size, char* buffer, int16_t* error, int16_t fourDigits) {
  FormatDateText(Env(), day, size, buffer, error, fourDigits);
}

TALWEXPR_API uint32_t ATOTIME(const char* text, int16_t* error) { return ParseTimeText(Env(), text, error); }

TALWEXPR_API void TIMETOA(uint32_t time, uint16_t size, uint16_t detail, char* buffer, int16_t* error) {
  FormatTimeText(Env(), time, size, detail, buffer, error);
}

// Uses kMultiply like ATODOUBLE, so both exports select the same arithmetic mode.
TALWEXPR_API int16_t CONVERTVAL(const ExprSourceDesc* src, int16_t srcBlank, const void* srcValue,
                                const ExprDestDesc* dst, int16_t* error, void* dstValue) {
  return StoreValueInField(Env(), src, srcBlank, srcValue, dst, error, dstValue, ConvArith::kMultiply);
}

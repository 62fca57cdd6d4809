// The library's own name lists, as RCDATA resources: each a run of nul-terminated texts
// ended by a 0xFF byte. The two names that begin with the byte 0x01 cannot be reached
// from a formula (no identifier begins with it). A translated library changes the texts,
// never their order: the function numbers and the operator positions depend on it.
#pragma once

namespace expr {

// RCDATA "FuncNames"
inline constexpr char kFuncNames[] =
    "Abs\0" "Acos\0" "Asc\0" "Asin\0" "Atan\0" "Atan2\0"
    "Avg\0" "Blank\0" "Chr\0" "Combine\0" "Cos\0" "Date\0"
    "Day\0" "DayName\0" "DayOfWeek\0" "DayOfYear\0" "Degree\0" "DateToText\0"
    "Exp\0" "Factorial\0" "Fill\0" "Hour\0" "Hundredth\0" "If\0"
    "IsBlank\0" "Left\0" "Length\0" "Like\0" "Ln\0" "Log\0"
    "Lower\0" "Middle\0" "Minute\0" "Mod\0" "Month\0" "MonthName\0"
    "Pi\0" "Position\0" "Pow\0" "Prefix\0" "Proper\0" "Radian\0"
    "Random\0" "Replace\0" "Right\0" "Round\0" "Second\0" "Sign\0"
    "Sin\0" "Span\0" "SpanUntil\0" "Sqrt\0" "Tan\0" "Time\0"
    "Today\0" "Translate\0" "Trim\0" "Trunc\0" "Upper\0" "WeekOfYear\0"
    "Year\0" "SAverage\0" "SCount\0" "SSum\0" "SMin\0" "SMax\0"
    "SStd\0" "SVar\0" "SNPV\0" "Exact\0" "SoundsLike\0" "Std\0"
    "Var\0" "Pmt\0" "PV\0" "FV\0" "NPeriods\0" "SLN\0"
    "CurrTime\0" "\x01" "DateToText\0" "\x01" "TimeToText\0" "TextToTime\0" "TextToDate\0" "TextToBool\0"
    "NumToText\0" "IsLastRecord\0"
    "\xFF";

// RCDATA "MonthNames"
inline constexpr char kMonthNames[] =
    "January\0" "February\0" "March\0" "April\0" "May\0" "June\0"
    "July\0" "August\0" "September\0" "October\0" "November\0" "December\0"
    "\xFF";

// RCDATA "MonthSNames"
inline constexpr char kMonthSNames[] =
    "Jan\0" "Feb\0" "Mar\0" "Apr\0" "May\0" "Jun\0"
    "Jul\0" "Aug\0" "Sep\0" "Oct\0" "Nov\0" "Dec\0"
    "\xFF";

// RCDATA "DayNames"
inline constexpr char kDayNames[] =
    "Sunday\0" "Monday\0" "Tuesday\0" "Wednesday\0" "Thursday\0" "Friday\0"
    "Saturday\0"
    "\xFF";

// RCDATA "DaySNames"
inline constexpr char kDaySNames[] =
    "Sun\0" "Mon\0" "Tue\0" "Wed\0" "Thu\0" "Fri\0"
    "Sat\0"
    "\xFF";

// RCDATA "OrdNumbers"
inline constexpr char kOrdNumbers[] =
    "1st\0" "2nd\0" "3rd\0" "4th\0"
    "\xFF";

// RCDATA "OrdStrings"
inline constexpr char kOrdStrings[] =
    "First\0" "Second\0" "Third\0" "Fourth\0"
    "\xFF";

// RCDATA "TextOperators"
inline constexpr char kTextOperators[] =
    "and\0" "not\0" "or\0"
    "\xFF";

}  // namespace expr

// The built-in functions' calling convention and the general functions (Blank, If,
// IsBlank, TextToTime, TextToDate, TextToBool, IsLastRecord).
//
// A call with k arguments finds them in the top k cells, the first deepest; it leaves
// its result in the first argument's cell. Bad arguments never fail a call: an undefined
// result is a blank of the function's result type. Only a full pool (-2000) or stack
// (-2005) ends the evaluation.

#include "exprlib.h"

namespace expr {

namespace {

// The result type of each function; -1 where it is one of the arguments' (Blank, If).
constexpr int8_t N = EXPR_NUMBER, T = EXPR_TEXT, D = EXPR_DATE, H = EXPR_TIME, B = EXPR_BOOLEAN;
constexpr int8_t kResultTypes[exprcodec::kFunctionCount] = {
    N, N, N, N, N, N, N, -1, T, T,  // Abs Acos Asc Asin Atan Atan2 Avg Blank Chr Combine
    N, D, N, T, N, N, N, T, N, N,   // Cos Date Day DayName DayOfWeek DayOfYear Degree DateToText Exp Factorial
    T, N, N, -1, B, T, N, B, N, N,  // Fill Hour Hundredth If IsBlank Left Length Like Ln Log
    T, T, N, N, N, T, N, N, N, B,   // Lower Middle Minute Mod Month MonthName Pi Position Pow Prefix
    T, N, N, T, T, N, N, N, N, N,   // Proper Radian Random Replace Right Round Second Sign Sin Span
    N, N, N, H, D, T, T, N, T, N,   // SpanUntil Sqrt Tan Time Today Translate Trim Trunc Upper WeekOfYear
    N, N, N, N, N, N, N, N, N, B,   // Year SAverage SCount SSum SMin SMax SStd SVar SNPV Exact
    B, N, N, N, N, N, N, N, H, T,   // SoundsLike Std Var Pmt PV FV NPeriods SLN CurrTime ^ADateToText
    T, H, D, B, T, B,               // ^ATimeToText TextToTime TextToDate TextToBool NumToText IsLastRecord
};

enum : uint16_t {
  kBlank = 7, kIf = 23, kIsBlank = 24, kTextToTime = 81, kTextToDate = 82, kTextToBool = 83,
  kIsLastRecord = 85,
};

// Moves cell from into the result cell to (to's own text released first).
void MoveCell(ExprValue& to, ExprValue& from) {
  if (&to == &from) return;
  ReleaseCell(to);
  to = from;
  from.type = EXPR_NUMBER;  // its slot now belongs to the result
}

bool OnlyBlanks(const ExprValue& v) {
  for (const char* p = TextOf(v); *p; ++p)
    if (*p != ' ') return false;
  return true;
}

}  // namespace

void MakeBlank(ExprValue& v, int16_t type) {
  ReleaseCell(v);
  v = ExprValue();
  v.type = type;
  v.blank = 1;
  v.payload.text.slot = -1;
  if (type == EXPR_TEXT) v.payload.text.ptr = "";
}

void SetNumber(ExprValue& v, double d) {
  ReleaseCell(v);
  v = ExprValue();
  v.type = EXPR_NUMBER;
  v.payload.number = d;
}

void SetBoolean(ExprValue& v, bool b) {
  ReleaseCell(v);
  v = ExprValue();
  v.type = EXPR_BOOLEAN;
  v.payload.boolean = b ? 1 : 0;
}

void SetDayOrTime(ExprValue& v, int16_t type, uint32_t w) {
  ReleaseCell(v);
  v = ExprValue();
  v.type = type;
  v.payload.day = w;
}

int16_t SetTextResult(ExprValue& v, const char* s, size_t n) {
  // A cell's text length has 16 bits: a longer result (Combine, Replace) is cut there
  // rather than given a wrapped length.
  if (n > 0xFFFF) n = 0xFFFF;
  const int16_t rc = CopyTextToPool(v, s, n);
  if (rc != 0) {
    MakeBlank(v, EXPR_TEXT);
    return rc;
  }
  v.blank = 0;
  return 0;
}

int16_t CallFunction(uint16_t fn, uint16_t argc, ExprContext context) {
  LibState& lib = Lib();
  if (fn >= exprcodec::kFunctionCount) return -2003;
  if (argc == 0) {
    if (lib.depth >= kStackCells) return -2005;
    ExprValue& v = lib.stack[lib.depth++];
    v = ExprValue();
    v.payload.text.slot = -1;
  }
  const int base = lib.depth - (argc ? argc : 1);
  ExprValue* a = &lib.stack[base];
  int16_t rc = 0;
  switch (fn) {
    case kBlank: {
      ExprValue& v = a[0];
      ExprValue& r = a[1];
      if (r.type == EXPR_TEXT) {
        if (!v.blank) rc = ToText(v);
        else MoveCell(v, r);
      } else if (v.blank) {
        const int16_t type = v.type;
        rc = ConvertTo(r, type);
        MoveCell(v, r);
      }
      break;
    }
    case kIf: {
      rc = ToBoolean(a[0]);
      ExprValue& t = a[1];
      ExprValue& e = a[2];
      if (a[0].blank || !a[0].payload.boolean) {
        if (e.type != EXPR_TEXT && e.type != t.type) rc |= ConvertTo(e, t.type);
        MoveCell(a[0], e);
      } else {
        if (e.type == EXPR_TEXT) rc |= ToText(t);
        MoveCell(a[0], t);
      }
      break;
    }
    case kIsBlank: {
      const bool b = a[0].blank || (a[0].type == EXPR_TEXT && OnlyBlanks(a[0]));
      ReleaseCell(a[0]);
      a[0] = ExprValue();
      a[0].type = EXPR_BOOLEAN;
      a[0].payload.boolean = b ? 1 : 0;
      break;
    }
    case kTextToTime: rc = ToTime(a[0]); break;
    case kTextToDate: rc = ToDate(a[0]); break;
    case kTextToBool: rc = ToBoolean(a[0]); break;
    case kIsLastRecord: {
      const auto hook = Env().hooks.lastRecord;
      const bool last = hook != nullptr && hook(context) != 0;
      a[0] = ExprValue();
      a[0].type = EXPR_BOOLEAN;
      a[0].payload.boolean = last ? 1 : 0;
      break;
    }
    default: {
      if (CallNumeric(fn, argc, a, &rc) || CallText(fn, argc, a, &rc) || CallDateTime(fn, argc, a, &rc))
        break;
      // A summary called outside its evaluation (it has no accumulator): a blank number.
      const int8_t type = kResultTypes[fn];
      MakeBlank(a[0], type < 0 ? static_cast<int16_t>(EXPR_NUMBER) : static_cast<int16_t>(type));
      break;
    }
  }
  // The arguments behind the first are used up.
  while (lib.depth > base + 1) ReleaseCell(lib.stack[--lib.depth]);
  return rc;
}

}  // namespace expr

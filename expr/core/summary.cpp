// Running summaries: SAverage, SCount, SSum, SMin, SMax, SStd, SVar and SNPV over a
// group of records, kept in the host's summary area and read back by EXPREVAL.
//
// Each summary call of the code owns an accumulator at the offset in its call
// instruction (the parser lays them out). Accumulators, by function:
//
//   function        bytes  layout
//   SAverage        12     0: sum (double for numbers; a signed 64-bit integer for dates
//                             and times, so long runs of day numbers cannot overflow)
//                          8: u32 count; bit 30 marks dates, bit 31 times, the rest counts
//   SCount, SSum    8      0: double
//   SMin, SMax      10     0: u16 kind (0 none yet, 1 number, 2 time, 4 date)
//                          2: the extreme, a double or a u32
//   SStd, SVar      20     0: sum, 8: sum of squares (doubles), 16: u32 count
//   SNPV            12     0: present value so far (double), 8: u32 periods
//
// The area lives in the host's memory for the life of its formula; it is never stored.

#include <cmath>

#include "exprlib.h"

namespace expr {

namespace {

using exprcodec::Get16;

enum : uint16_t {
  kSAverage = 61, kSCount = 62, kSSum = 63, kSMin = 64, kSMax = 65, kSStd = 66, kSVar = 67, kSNPV = 68,
};

constexpr uint32_t kDateMark = 1u << 30, kTimeMark = 1u << 31, kCountMask = kDateMark - 1;

template <typename T>
T Load(const uint8_t* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Store(uint8_t* p, T v) {
  memcpy(p, &v, sizeof v);
}

void Update(uint16_t fn, uint8_t* acc, ExprValue* args, bool inc) {
  ExprValue& v = args[0];
  const bool dayOrTime = (v.type == EXPR_DATE || v.type == EXPR_TIME) &&
                         (fn == kSAverage || fn == kSMin || fn == kSMax);
  if (!dayOrTime) ToNumber(v);
  if (v.blank) return;
  const double x = dayOrTime ? 0 : v.payload.number;
  const double sign = inc ? 1 : -1;
  switch (fn) {
    case kSCount: Store(acc, Load<double>(acc) + sign); break;
    case kSSum: Store(acc, Load<double>(acc) + sign * x); break;
    case kSAverage: {
      uint32_t count = Load<uint32_t>(acc + 8);
      const bool marked = (count & (kDateMark | kTimeMark)) != 0, empty = (count & kCountMask) == 0;
      if (dayOrTime && !marked && !(empty && inc)) {  // a date among numbers: its day number
        Store(acc, Load<double>(acc) + sign * v.payload.day);
      } else if (dayOrTime) {
        const uint32_t mark = v.type == EXPR_DATE ? kDateMark : kTimeMark;
        int64_t sum = Load<int64_t>(acc);
        if ((count & kCountMask) == 0 && inc) {
          sum = 0;
          count = mark;
        }
        sum += inc ? static_cast<int64_t>(v.payload.day) : -static_cast<int64_t>(v.payload.day);
        Store(acc, sum);
      } else if (marked) {  // a number among dates: its whole days
        // Whole days of any size are held to what the 64-bit sum can take, and added
        // with wrap-around rather than overflow.
        const double days = std::fmax(std::fmin(sign * std::trunc(x), 9.2e18), -9.2e18);
        Store(acc, static_cast<int64_t>(static_cast<uint64_t>(Load<int64_t>(acc)) +
                                        static_cast<uint64_t>(static_cast<int64_t>(days))));
      } else {
        Store(acc, Load<double>(acc) + sign * x);
      }
      const uint32_t n = (count & kCountMask) + (inc ? 1u : kCountMask);  // -1 within 30 bits
      Store(acc + 8, (count & ~kCountMask) | (n & kCountMask));
      break;
    }
    case kSMin: case kSMax: {
      if (!inc) break;  // a minimum or maximum cannot be taken back
      const uint16_t kind = Load<uint16_t>(acc);
      const uint16_t now = dayOrTime ? (v.type == EXPR_DATE ? 4 : 2) : 1;
      bool replace = kind == 0;
      if (!replace && dayOrTime) {
        const uint32_t old = Load<uint32_t>(acc + 2);
        replace = fn == kSMin ? v.payload.day < old : v.payload.day > old;
      } else if (!replace) {
        const double old = Load<double>(acc + 2);
        replace = fn == kSMin ? x < old : x > old;
      }
      if (!replace) break;
      Store(acc, now);
      if (dayOrTime) {
        memset(acc + 2, 0, 8);
        Store(acc + 2, v.payload.day);
      } else {
        Store(acc + 2, x);
      }
      break;
    }
    case kSStd: case kSVar:
      Store(acc, Load<double>(acc) + sign * x);
      Store(acc + 8, Load<double>(acc + 8) + sign * x * x);
      Store(acc + 16, Load<uint32_t>(acc + 16) + (inc ? 1u : 0xFFFFFFFFu));
      break;
    case kSNPV: {
      if (!inc) break;
      ExprValue& rate = args[1];
      ToNumber(rate);
      const double r = rate.blank ? 0 : rate.payload.number;
      const uint32_t k = Load<uint32_t>(acc + 8);
      Store(acc, Load<double>(acc) + x * std::pow(1 + r, -(static_cast<double>(k) + 1)));
      Store(acc + 8, k + 1);
      break;
    }
    default: break;
  }
}

// EXPRSUMINC and EXPRSUMDEC: each summary's arguments are run and its accumulator updated.
int16_t Step(const uint8_t* code, ExprFieldFetch fetch, void* area, ExprContext context, bool inc) {
  LibState& lib = Lib();
  if (!lib.initialised || code == nullptr || area == nullptr) return -2003;
  SetExactCase(code[0] == exprcodec::kExactCase);
  size_t pos = 0;
  for (;;) {
    // The next skip instruction; a summary call before it is malformed code.
    while (code[pos] != exprcodec::kEnd && code[pos] != exprcodec::kSkip) {
      if (code[pos] == exprcodec::kCall && exprcodec::IsSummaryFunction(Get16(code + pos + 1))) return -2007;
      pos += exprcodec::InstructionSize(code, pos);
    }
    if (code[pos] == exprcodec::kEnd) return 0;
    const size_t args = pos + 3;
    const int depth = lib.depth;
    size_t at = 0;
    const int16_t rc = Run(code + args, fetch, area, context, &at);
    if (rc != 0) return rc;
    const size_t call = args + at;
    const uint16_t fn = Get16(code + call + 1), argc = Get16(code + call + 3);
    if (lib.depth - depth >= argc && argc >= 1)
      Update(fn, static_cast<uint8_t*>(area) + Get16(code + call + 5), &lib.stack[lib.depth - argc], inc);
    while (lib.depth > depth) ReleaseCell(lib.stack[--lib.depth]);
    pos = call + 7;
  }
}

}  // namespace

void ReadSummary(uint16_t fn, const uint8_t* acc, ExprValue& v) {
  v = ExprValue();
  v.type = EXPR_NUMBER;
  v.payload.text.slot = -1;
  switch (fn) {
    case kSCount: case kSSum: case kSNPV: v.payload.number = Load<double>(acc); return;
    case kSAverage: {
      const uint32_t count = Load<uint32_t>(acc + 8);
      const uint32_t n = count & kCountMask;
      if (n == 0) break;
      if (count & (kDateMark | kTimeMark)) {
        const double mean = (static_cast<double>(Load<int64_t>(acc)) + 0.5) / n;
        v.type = (count & kDateMark) ? EXPR_DATE : EXPR_TIME;
        v.payload.day = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(mean)));
      } else {
        v.payload.number = Load<double>(acc) / n;
      }
      return;
    }
    case kSMin: case kSMax: {
      const uint16_t kind = Load<uint16_t>(acc);
      if (kind == 0) break;
      if (kind == 1) {
        v.payload.number = Load<double>(acc + 2);
      } else {
        v.type = kind == 4 ? EXPR_DATE : EXPR_TIME;
        v.payload.day = Load<uint32_t>(acc + 2);
      }
      return;
    }
    case kSStd: case kSVar: {
      const double n = Load<uint32_t>(acc + 16);
      if (n == 0) break;
      const double sum = Load<double>(acc), squares = Load<double>(acc + 8);
      const double spread = n * squares - sum * sum;
      v.payload.number = fn == kSVar ? spread / (n * n) : std::sqrt(std::fmax(spread, 0.0)) / n;
      return;
    }
    default: break;
  }
  v.blank = 1;
}

}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t EXPRSUMINIT(const uint8_t* code, void* area) {
  if (code == nullptr || area == nullptr) return 0;
  for (size_t pos = 0; code[pos] != exprcodec::kEnd; pos += exprcodec::InstructionSize(code, pos)) {
    if (code[pos] != exprcodec::kCall) continue;
    const uint16_t fn = Get16(code + pos + 1);
    if (exprcodec::IsSummaryFunction(fn))
      memset(static_cast<uint8_t*>(area) + Get16(code + pos + 5), 0, exprcodec::kSummarySizes[fn]);
  }
  return 0;
}

TALWEXPR_API int16_t EXPRSUMINC(const uint8_t* code, ExprFieldFetch fetch, void* area, ExprContext context) {
  return Step(code, fetch, area, context, true);
}

TALWEXPR_API int16_t EXPRSUMDEC(const uint8_t* code, ExprFieldFetch fetch, void* area, ExprContext context) {
  return Step(code, fetch, area, context, false);
}

// The numeric and financial functions of formulas: arithmetic and trigonometry, rounding,
// statistics over the arguments, random numbers, and the loan and depreciation formulas.
//
// Every argument is made a number; every result is a number. A result that is not
// defined for the arguments is a blank number. What a blank argument gives differs by
// function: most count it as 0 (Cos and Exp of a blank are therefore 1), the logarithms,
// Tan and the financial functions give a blank.

#include <cmath>

#include "exprlib.h"

namespace expr {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

enum : uint16_t {
  kAbs = 0, kAcos = 1, kAsin = 3, kAtan = 4, kAtan2 = 5, kAvg = 6, kCos = 10, kDegree = 16,
  kExp = 18, kFactorial = 19, kLn = 28, kLog = 29, kMod = 33, kPiFn = 36, kPow = 38, kRadian = 41,
  kRandom = 42, kRound = 45, kSign = 47, kSin = 48, kSqrt = 51, kTan = 52, kTrunc = 57,
  kStd = 71, kVar = 72, kPmt = 73, kPV = 74, kFV = 75, kNPeriods = 76, kSLN = 77,
};

// The generator of Random: the C library's linear congruential one, reseeded from the
// clock on the first call and on every 101st call after it.
uint32_t g_randomState = 0;
uint16_t g_randomCalls = 65535;

double NextRandom() {
  if (g_randomCalls >= 100) {
    WinDateTime now;
    WinGetLocalDateTime(&now);
    const uint32_t seconds = static_cast<uint32_t>((now.hour * 60 + now.minute) * 60 + now.second);
    g_randomState = seconds & 0xFFFFu;
    g_randomCalls = 0;
  } else {
    ++g_randomCalls;
  }
  g_randomState = g_randomState * 214013u + 2531011u;
  return static_cast<double>((g_randomState >> 16) & 0x7FFFu) / 32767.0;
}

// Round and Trunc: 1 argument to a whole number, 2 to the given decimals (0 to 60).
double RoundOrTrunc(bool round, double x, bool withDecimals, double decimals) {
  const double half = round ? 0.5 : 0.0;
  if (!withDecimals) return std::floor(x + half);
  const double d = std::floor(std::fmin(std::fmax(decimals, 0.0), 60.0));
  const double p = std::pow(10.0, d);
  return std::floor(x * p + half) / p;
}

// Sum, sum of squares and count of the non-blank arguments.
struct Moments {
  double sum = 0, squares = 0;
  int n = 0;
};

Moments Collect(ExprValue* a, uint16_t argc) {
  Moments m;
  for (uint16_t i = 0; i < argc; ++i) {
    ToNumber(a[i]);
    if (a[i].blank) continue;
    const double x = a[i].payload.number;
    m.sum += x;
    m.squares += x * x;
    ++m.n;
  }
  return m;
}

// A result, or a blank number when it is not defined.
void Result(ExprValue& v, bool defined, double d) {
  if (defined) SetNumber(v, d);
  else MakeBlank(v, EXPR_NUMBER);
}

}  // namespace

bool CallNumeric(uint16_t fn, uint16_t argc, ExprValue* a, int16_t* rc) {
  *rc = 0;
  switch (fn) {
    case kPiFn: SetNumber(a[0], kPi); return true;
    case kRandom: SetNumber(a[0], NextRandom()); return true;
    case kAvg: case kStd: case kVar: {
      const Moments m = Collect(a, argc);
      const double n = m.n;
      if (m.n == 0) MakeBlank(a[0], EXPR_NUMBER);
      else if (fn == kAvg) SetNumber(a[0], m.sum / n);
      else if (fn == kVar) SetNumber(a[0], (n * m.squares - m.sum * m.sum) / (n * n));
      else SetNumber(a[0], std::sqrt(std::fmax(n * m.squares - m.sum * m.sum, 0.0)) / n);
      return true;
    }
    case kRound: case kTrunc: {
      if (argc == 0) {
        MakeBlank(a[0], EXPR_NUMBER);
        return true;
      }
      ToNumber(a[0]);
      const double x = a[0].blank ? 0 : a[0].payload.number;
      bool withDecimals = false;
      double decimals = 0;
      if (argc >= 2) {
        ToNumber(a[1]);
        withDecimals = !a[1].blank;
        decimals = a[1].payload.number;
      }
      SetNumber(a[0], RoundOrTrunc(fn == kRound, x, withDecimals, decimals));
      return true;
    }
    default: break;
  }
  // The functions of fixed arity: every argument a number.
  switch (fn) {
    case kAbs: case kAcos: case kAsin: case kAtan: case kAtan2: case kCos: case kDegree: case kExp:
    case kFactorial: case kLn: case kLog: case kMod: case kPow: case kRadian: case kSign: case kSin:
    case kSqrt: case kTan: case kPmt: case kPV: case kFV: case kNPeriods: case kSLN: break;
    default: return false;
  }
  bool anyBlank = false;
  double x[3] = {0, 0, 0};
  bool blank[3] = {false, false, false};
  for (uint16_t i = 0; i < argc && i < 3; ++i) {
    ToNumber(a[i]);
    blank[i] = a[i].blank != 0;
    anyBlank |= blank[i];
    if (!blank[i]) x[i] = a[i].payload.number;
  }
  ExprValue& r = a[0];
  switch (fn) {
    case kAbs: SetNumber(r, std::fabs(x[0])); break;
    case kAcos: Result(r, x[0] >= -1 && x[0] <= 1, std::acos(x[0])); break;
    case kAsin: Result(r, x[0] >= -1 && x[0] <= 1, std::asin(x[0])); break;
    case kAtan: SetNumber(r, std::atan(x[0])); break;
    case kAtan2: Result(r, x[0] != 0 || x[1] != 0, std::atan2(x[0], x[1])); break;
    case kCos: SetNumber(r, std::cos(x[0])); break;
    case kDegree: SetNumber(r, x[0] * kDegreesPerRadian); break;
    case kExp: SetNumber(r, std::exp(x[0])); break;
    case kFactorial: {
      const double n = std::trunc(std::fmin(x[0], 180.0));
      double f = 1;
      for (int k = 2; k <= n && n <= 170; ++k) f *= k;
      Result(r, n <= 170, f);
      break;
    }
    case kLn: Result(r, !anyBlank && x[0] > 0, std::log(x[0])); break;
    case kLog: Result(r, !anyBlank && x[0] > 0, std::log10(x[0])); break;
    case kMod:
      if (blank[0]) SetNumber(r, 0);
      else Result(r, !blank[1] && x[1] != 0, std::fmod(x[0], x[1]));
      break;
    case kPow: {
      const bool undefined = (x[0] == 0 && x[1] <= 0) || (x[0] < 0 && x[1] != std::floor(x[1]));
      Result(r, !undefined, std::pow(x[0], x[1]));
      break;
    }
    case kRadian: SetNumber(r, x[0] * kRadiansPerDegree); break;
    case kSign: SetNumber(r, x[0] > 0 ? 1 : (x[0] < 0 ? -1 : 0)); break;
    case kSin: SetNumber(r, std::sin(x[0])); break;
    case kSqrt: Result(r, x[0] >= 0, std::sqrt(x[0])); break;
    case kTan: {
      const double rest = std::fmod(std::fabs(x[0]), kPi);
      Result(r, !anyBlank && !(rest >= 1.57075 && rest <= 1.5708), std::tan(x[0]));
      break;
    }
    case kPmt: {  // principal, rate, periods
      const double g = std::pow(1 + x[1], x[2]);
      Result(r, !anyBlank && g != 1, g * (x[1] * (x[0] / (g - 1))));
      break;
    }
    case kPV: {  // payment, rate, periods
      const double g = std::pow(1 + x[1], x[2]);
      Result(r, !anyBlank && x[1] != 0 && g != 0, (g - 1) / (x[1] * g) * x[0]);
      break;
    }
    case kFV: {
      const double g = std::pow(1 + x[1], x[2]);
      Result(r, !anyBlank && x[1] != 0, (g - 1) / x[1] * x[0]);
      break;
    }
    case kNPeriods: {  // rate, principal, payment
      const double rate = x[0], principal = x[1], payment = x[2];
      const bool defined = !anyBlank && rate != 0 && rate * principal < payment && payment >= 0 && rate > -1;
      Result(r, defined,
             std::ceil(std::log10(payment / (payment - rate * principal)) / std::log10(1 + rate)));
      break;
    }
    case kSLN: Result(r, !anyBlank && x[2] != 0, (x[0] - x[1]) / x[2]); break;
    default: break;
  }
  return true;
}

}  // namespace expr

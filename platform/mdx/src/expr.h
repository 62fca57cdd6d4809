// The dBASE expression language of tag keys and FOR conditions: a compiler to a small
// tree and its evaluator over stored records, plus the key encodings of the three key
// types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mdx/mdx.h"

namespace mdx::detail {

enum class VType : uint8_t { C, N, D, L };

// A value during evaluation. Dates are day numbers (1 = 1 January of year 1, proleptic
// Gregorian), 0 for a blank date.
struct Value {
  VType type = VType::C;
  std::string text;
  double number = 0;
  int32_t day = 0;
  bool logical = false;
};

class Expr {
 public:
  // Compiles text, looking fields up through host. 0, or kErrExpr for a syntax error, an
  // unknown function or field, a field type that expressions cannot read ('X', memos),
  // operands of the wrong types, or a text longer than 220 characters.
  int Compile(std::string_view text, Host* host);
  bool Empty() const { return nodes_.empty(); }
  VType Type() const { return nodes_[root_].type; }
  // The longest text a character expression gives (fixed by the fields and constants).
  uint16_t Length() const { return nodes_[root_].length; }
  // Evaluates over record; 0 or kErrExpr (a run-time fault such as a bad argument).
  int Eval(const Record& record, Value* out) const;

 private:
  enum Op : uint8_t {
    kConst, kField, kRecno, kDeleted, kNeg, kNot, kAnd, kOr, kAdd, kSub, kMul, kDiv,
    kEq, kNe, kLt, kLe, kGt, kGe, kContains, kCall,
  };
  struct Node {
    Op op = kConst;
    VType type = VType::C;
    uint16_t length = 0;
    int fn = 0;                // kCall: the function
    std::vector<int> args;     // operand nodes
    Value constant;            // kConst
    FieldInfo field;           // kField
  };
  friend class Parser;
  int Run(int n, const Record& record, Value* out) const;
  std::vector<Node> nodes_;
  int root_ = 0;
};

// Names compared with ASCII letters case-blind (field, function and tag names).
bool SameName(std::string_view a, std::string_view b);

// Day numbers and calendar dates.
int32_t DayFromDate(int year, int month, int day);  // 0 for an invalid date
void DateFromDay(int32_t dayNumber, int* year, int* month, int* day);
constexpr double kJulianOffset = 1721425.0;  // Julian day number = day number + this

// Key encodings. Numbers are 12 bytes: byte 0 is 0x34 plus the decimal exponent (the
// number is 0.d1d2d3... times ten to it), byte 1 holds the count of significant digits
// shifted left by two with 0x80 for a negative number, bytes 2-11 the digits, two to a
// byte, the first in the high half. Zero is 0x34, 0x04 and zero digits.
void EncodeNumber(double value, uint8_t out[12]);
double DecodeNumber(const uint8_t in[12]);
int CompareNumber(const uint8_t* a, const uint8_t* b);
void EncodeDate(int32_t dayNumber, uint8_t out[8]);  // the Julian day as a double; blank 0

}  // namespace mdx::detail

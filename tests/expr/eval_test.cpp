// The evaluator: blank and type rules, comparisons with the tolerance and exact mode, the
// general functions, and the stack and fetch failures.

#include <gtest/gtest.h>

#include "exprcodec.h"
#include "exprtestutil.h"

namespace {

class EvalTest : public ExprHostTest {};

struct Case {
  const char* formula;
  const char* result;
};

// Fields: a 2, b 3, c 4, x 10, n0 blank number, d 1991-04-21, d2 30 days before, d0 blank
// date, tmax 23:59:59.99, t1/t2 1 and 2 hundredths, name "Smith", cs "abc" (exact case),
// s0 blank text, blanks "   ", bt true, b0 blank boolean.
TEST_F(EvalTest, OperatorsFollowTheBlankAndTypeRules) {
  const Case cases[] = {
      {"a + b * c", "number 14"},
      {"''", "text blank"},
      {"n0 + 5", "number 5"},
      {"5 + n0", "number 5"},
      {"n0 - 5", "number -5"},
      {"10 / 0", "number blank"},
      {"10 / n0", "number blank"},
      {"n0 / 2", "number 0"},
      {"n0 * 3", "number 0"},
      {"-n0", "number 0"},
      {"d + 30", "date 19910521"},
      {"30 + d", "date 19910521"},
      {"d - d2", "number 30"},
      {"d - 1", "date 19910420"},
      {"d0 + 1", "date 00010101"},
      {"tmax + t2", "time 00000001"},
      {"1 = 1.00000000000001", "boolean T"},
      {"1 = 1.000001", "boolean F"},
      {"'abc' = 'ABC'", "boolean T"},
      {"cs = 'ABC'", "boolean F"},
      {"cs < 'abcd'", "boolean T"},
      {"cs = 'abc'", "boolean T"},
      {"not b0", "boolean T"},
      {"b0 and bt", "boolean F"},
      {"b0 or bt", "boolean T"},
      {"b0 or b0", "boolean F"},
      {"bt and not bt", "boolean F"},
      {"'12' > 9", "boolean F"},
      {"s0 < 'a'", "boolean T"},
      {"s0 = ''", "boolean T"},
      {"n0 < -1000", "boolean T"},
      {"d0 < d", "boolean T"},
      {"name + 1", "number 1"},
      {"'2' * 3", "number 6"},
      {"bt + 1", "number 2"},
      {"d > '4/20/91'", "boolean T"},
      {"a <> b", "boolean T"},
      {"name", "text Smith"},
      {"memo", "text long text"},
      {"lent", "text a lent text longer than its field"},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.formula), c.result) << c.formula;
  // A time difference does not wrap: 1 - 2 hundredths is -1.
  EXPECT_EQ(Evaluate("t1 - t2"), "number -1");
  // 5 minus a date is a date (a day number below 1, so no calendar date).
  EXPECT_EQ(Evaluate("5 - d").rfind("date ", 0), 0u);
}

TEST_F(EvalTest, GeneralFunctions) {
  const Case cases[] = {
      {"Blank(n0, 5)", "number 5"},
      {"Blank(7, 5)", "number 7"},
      {"Blank(7, 'x')", "text 7"},
      {"Blank(d0, 'none')", "text none"},
      {"Blank(d0, 726943)", "date 19910421"},
      {"If(n0, 1, 2)", "number 2"},
      {"If(1 = 1, 5, 'x')", "text 5"},
      {"If(1 = 2, 5, '3')", "text 3"},
      {"If(1 = 1, d, 10)", "date 19910421"},
      {"If(1 = 2, d, 10)", "date 00010110"},
      {"IsBlank(blanks)", "boolean T"},
      {"IsBlank(0)", "boolean F"},
      {"IsBlank(n0)", "boolean T"},
      {"IsLastRecord()", "boolean F"},
      {"Avg()", "number blank"},
      {"TextToDate('4/21/91')", "date 19910421"},
      {"TextToTime('1:05 pm')", "time 13050000"},
      {"TextToBool('no')", "boolean F"},
      {"TextToBool(s0)", "boolean blank"},
      {"Upper(name)", "text SMITH"},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.formula), c.result) << c.formula;
}

TEST_F(EvalTest, IsLastRecordAsksTheHost) {
  env_->hooks.lastRecord = [](ExprContext context) -> int16_t { return context == 42; };
  Compiled c = Compile("IsLastRecord()");
  ExprResult r;
  ASSERT_EQ(EXPREVAL(c.code.data(), &r, TestFetch, nullptr, 42), 0);
  EXPECT_EQ(Show(r), "boolean T");
  ASSERT_EQ(EXPREVAL(c.code.data(), &r, TestFetch, nullptr, 7), 0);
  EXPECT_EQ(Show(r), "boolean F");
  env_->hooks.lastRecord = nullptr;
}

TEST_F(EvalTest, FailuresLeaveTheStackWhereItWas) {
  // A field of type 6.
  std::vector<uint8_t> picture = {25, 21, 6, 0, 0, 1, 0, 8, 0, 0};
  ExprResult r{};
  EXPECT_EQ(EXPREVAL(picture.data(), &r, TestFetch, nullptr, 0), -2004);
  // 121 numbers overflow the 120 cells.
  std::vector<uint8_t> deep = {25};
  for (int i = 0; i < 121; ++i) {
    deep.push_back(16);
    for (int k = 0; k < 8; ++k) deep.push_back(0);
  }
  deep.push_back(0);
  EXPECT_EQ(EXPREVAL(deep.data(), &r, TestFetch, nullptr, 0), -2005);
  // An operator without its operands (damaged code) is refused, not run below the stack.
  std::vector<uint8_t> under = {25, 10, 0};
  EXPECT_EQ(EXPREVAL(under.data(), &r, TestFetch, nullptr, 0), -2005);
  // A failing fetch.
  auto failing = [](uint32_t, void*, int16_t*, ExprContext) -> int16_t { return 1; };
  Compiled a = Compile("a + 1");
  EXPECT_EQ(EXPREVAL(a.code.data(), &r, failing, nullptr, 0), -2004);
  // Everything still works, at the same depth.
  EXPECT_EQ(Evaluate("a + b * c"), "number 14");
}

TEST_F(EvalTest, NestedEvaluationThroughTheFetch) {
  // The fetch of field b evaluates other code, as a derived field does.
  static Compiled inner;
  inner = Compile("a * 10 + Blank(n0, 'x')");
  auto nested = [](uint32_t ref, void* dest, int16_t* blank, ExprContext ctx) -> int16_t {
    if (ref != (2u << 16)) return TestFetch(ref, dest, blank, ctx);
    ExprResult r;
    if (EXPREVAL(inner.code.data(), &r, TestFetch, nullptr, ctx) != 0) return 1;
    const double v = 99;
    memcpy(dest, &v, 8);
    *blank = 0;
    return 0;
  };
  Compiled outer = Compile("'left' + b + a");
  ExprResult r;
  ASSERT_EQ(EXPREVAL(outer.code.data(), &r, nested, nullptr, 0), 0);
  EXPECT_EQ(Show(r), "number 101");
}

TEST_F(EvalTest, ThePoolGrowsWithLongTexts) {
  // Texts longer than the pool's first kilobyte, made while other texts live.
  std::string formula = "name + '" + std::string(250, 'y') + "' = '" + std::string(250, 'z') + "'";
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Evaluate(formula.c_str()), "boolean F");
  Fields().push_back({"wide", EXPR_TEXT, 3000, false, 0, 0, "wide text", false});
  EXPECT_EQ(Evaluate("wide"), "text wide text");
  EXPECT_EQ(Evaluate("wide = name"), "boolean F");
  Fields().pop_back();
}

}  // namespace

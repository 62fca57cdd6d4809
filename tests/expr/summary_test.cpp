// Running summaries: accumulators over sequences of EXPRSUMINC and EXPRSUMDEC, read by
// EXPREVAL, and malformed summary code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exprcodec.h"
#include "exprtestutil.h"

namespace {

// A compiled summary formula with its area, over the record field x (a number) or d (a
// date), whose value the test sets before each step.
class SummaryTest : public ExprHostTest {
 protected:
  void TearDown() override {
    Fields()[3].number = 10;
    Fields()[3].blank = false;
    Fields()[5].word = 726943;
  }

  void Start(const char* formula) {
    code_ = Compile(formula, true);
    ASSERT_EQ(code_.rc, 0) << formula;
    area_.assign(code_.summary, 0xCD);
    ASSERT_EQ(EXPRSUMINIT(code_.code.data(), area_.data()), 0);
  }
  // +v adds a record with x = v, -v removes one; a blank record when blank is set.
  void Step(double v, bool inc = true, bool blank = false) {
    Fields()[3].number = v;
    Fields()[3].blank = blank;
    Fields()[5].word = static_cast<uint32_t>(static_cast<int64_t>(v));  // a negative v wraps
    auto f = inc ? EXPRSUMINC : EXPRSUMDEC;
    ASSERT_EQ(f(code_.code.data(), TestFetch, area_.data(), 0), 0);
  }
  std::string Read() {
    ExprResult r;
    const int16_t rc = EXPREVAL(code_.code.data(), &r, TestFetch, area_.data(), 0);
    return rc ? "error " + std::to_string(rc) : Show(r);
  }

  Compiled code_;
  std::vector<uint8_t> area_;
};

TEST_F(SummaryTest, EmptyGroups) {
  Start("SCount(x)");
  EXPECT_EQ(Read(), "number 0");
  Start("SAverage(x)");
  EXPECT_EQ(Read(), "number blank");
  Start("SMin(x)");
  EXPECT_EQ(Read(), "number blank");
  Start("SVar(x)");
  EXPECT_EQ(Read(), "number blank");
}

TEST_F(SummaryTest, SequencesOfIncAndDec) {
  struct Seq {
    const char* formula;
    std::vector<double> steps;  // positive: INC, negative: DEC of its magnitude
    const char* result;
  };
  const Seq seqs[] = {
      {"SSum(x)", {1, 2, 3, -2}, "number 4"},
      {"SCount(x)", {1, 2, 3, -2}, "number 2"},
      {"SAverage(x)", {1, 2, 6, -1}, "number 4"},
      {"SMax(x)", {3, 7, -7}, "number 7"},  // a maximum is not taken back
      {"SMin(x)", {5, 3, 9}, "number 3"},
      {"SVar(x)", {2, 4}, "number 1"},
      {"SStd(x)", {2, 4}, "number 1"},
      {"SVar(x)", {2, 4, 9, -9}, "number 1"},
      {"SSum(x) * 2 + 1", {1, 2}, "number 7"},
      {"If(SCount(x) > 1, 'many', 'few')", {1, 2}, "text many"},
  };
  for (const Seq& s : seqs) {
    Start(s.formula);
    for (double v : s.steps) Step(v < 0 ? -v : v, v >= 0);
    EXPECT_EQ(Read(), s.result) << s.formula;
  }
}

TEST_F(SummaryTest, BlankValuesChangeNothing) {
  const char* const formulas[] = {"SCount(x)", "SSum(x)", "SAverage(x)", "SMax(x)", "SStd(x)", "SNPV(x, 0.1)"};
  for (const char* f : formulas) {
    Start(f);
    Step(4);
    const std::string before = Read();
    Step(0, true, true);
    Step(0, false, true);
    EXPECT_EQ(Read(), before) << f;
  }
}

TEST_F(SummaryTest, PresentValue) {
  // /usr/bin/python3 -c 'print(100/1.1 + 100/1.21, sum(v/1.08**(k+1) for k,v in enumerate([200,-50,300,125])))'
  Start("SNPV(x, 0.1)");
  Step(100);
  Step(100);
  double v = 0;
  ExprResult r;
  ASSERT_EQ(EXPREVAL(code_.code.data(), &r, TestFetch, area_.data(), 0), 0);
  memcpy(&v, r.value, 8);
  EXPECT_NEAR(v, 173.55371900826447, 1e-9);
  Start("SNPV(x, 0.08)");
  for (double x : {200.0, -50.0, 300.0, 125.0}) Step(x);
  ASSERT_EQ(EXPREVAL(code_.code.data(), &r, TestFetch, area_.data(), 0), 0);
  memcpy(&v, r.value, 8);
  EXPECT_NEAR(v, 472.34664807570357, 1e-9);
}

TEST_F(SummaryTest, DatesAverageAndExtremesAsDates) {
  Start("SAverage(d)");
  Step(10);
  Step(13);
  EXPECT_EQ(Read(), "date 00010111");  // day 11: the integer part of 23.5 / 2
  Start("SAverage(d)");
  Step(10);
  Step(14);
  EXPECT_EQ(Read(), "date 00010112");
  Start("SMax(d)");
  Step(726943);
  Step(726913);
  EXPECT_EQ(Read(), "date 19910421");
  // Long runs of late dates: the sum passes 32 bits and the average stays exact.
  Start("SAverage(d)");
  for (int i = 0; i < 3000; ++i) Step(3000000);
  Step(3000000 - 3000, false);
  ExprResult r;
  ASSERT_EQ(EXPREVAL(code_.code.data(), &r, TestFetch, area_.data(), 0), 0);
  uint32_t day = 0;
  memcpy(&day, r.value, 4);
  EXPECT_EQ(r.type, EXPR_DATE);
  EXPECT_EQ(day, 3000001u);  // (3000 * 3e6 - 2997000 + 0.5) / 2999, truncated
}

TEST_F(SummaryTest, MalformedSummaryCode) {
  Start("SSum(x)");
  // The call without its skip instruction in front of it.
  std::vector<uint8_t> bad = code_.code;
  bad[1] = exprcodec::kParen;  // the skip becomes three one-byte instructions
  bad[2] = exprcodec::kParen;
  bad[3] = exprcodec::kParen;
  EXPECT_EQ(EXPRSUMINC(bad.data(), TestFetch, area_.data(), 0), -2007);
  // Arguments that run into the end.
  std::vector<uint8_t> cut = {25, exprcodec::kSkip, 9, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(EXPRSUMINC(cut.data(), TestFetch, area_.data(), 0), -2007);
  // Without an area the summary reads blank.
  ExprResult r;
  ASSERT_EQ(EXPREVAL(code_.code.data(), &r, TestFetch, nullptr, 0), 0);
  EXPECT_EQ(Show(r), "number blank");
}

}  // namespace

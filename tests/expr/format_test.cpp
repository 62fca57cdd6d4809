// Display formats: numbers and dates through compiled patterns, the widest alternative,
// the reverse conversions, and NumToText/DateToText in formulas.

#include <gtest/gtest.h>

#include <string>

#include "exprtestutil.h"

namespace {

class FormatTest : public ExprHostTest {};

// The compiled form of a pattern, as the parser leaves it in the code of a call.
std::string CompiledPattern(const char* fn, const char* pattern) {
  const std::string formula = std::string(fn) + "(1, '" + pattern + "')";
  Compiled c = Compile(formula.c_str());
  EXPECT_EQ(c.rc, 0) << formula;
  // header, number (9 bytes), then the pattern instruction: opcode, length, text.
  const uint8_t* op = c.code.data() + 10;
  return std::string(reinterpret_cast<const char*>(op + 2), op[1]);
}

std::string Num(const char* pattern, double x, int16_t* result = nullptr) {
  const std::string compiled = CompiledPattern("NumToText", pattern);
  std::string out(compiled.size() + 40, '\x7F');
  const int16_t n = NUMFORMAT(compiled.c_str(), x, out.data());
  if (result) *result = n;
  EXPECT_EQ(static_cast<size_t>(n), strlen(out.c_str()) + 1) << pattern;
  return out.c_str();
}

TEST_F(FormatTest, NumberPatterns) {
  struct NumCase {
    const char* pattern;
    double x;
    const char* text;
  };
  const NumCase cases[] = {
      {"#,##0.00", 1234.5, "1,234.50"},   {"#,##0.00", 5, "5.00"},
      {"#,##0.00", 0.5, "0.50"},          {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999.5, "1,000"},          {"000,000", 1234, "001,234"},
      {"0.0#", 1.5, "1.5"},               {"0.0#", 1.25, "1.25"},
      {"0.##", 1, "1"},                   {"#.##", 0.5, ".5"},
      {".00", 12.5, "12.50"},             {"0", 0.3, "0"},
      {"0;(0)", -5, "(5)"},               {"0;(0)", 5, "5"},
      {"0%", 0.25, "25%"},                {"0.0%", 0.1234, "12.3%"},
      {"0.00E+00", 9, "0.90E+01"},        {"0.00E+00", 12345, "1.23E+04"},
      {"0.0E-00", 0.00012, "1.2E-04"},    {"0.0e+0", 5e20, "5.0e+20"},
      {"0.0E+00", 0, "0.0E+00"},
      {">3 0.0E+00|0", 12345, "1.2E+04"}, {">3 0.0E+00|0", 12, "12"},
      {"=1 0\" one\"|=2 0\" two\"|0", 7, "7 one"},
      {"=1 0\" one\"|=2 0\" two\"|0", 42, "42 two"},
      {"=1 0\" one\"|=2 0\" two\"|0", 420, "420"},
      {"<3 0|\"big\"", 99, "99"},         {"<3 0|\"big\"", 100, "big"},
      {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
      {"0\" say \"\"hi\"\"\"", 3, "3 say \"hi\""},
      {"#", 0, ""},
  };
  for (const NumCase& c : cases) EXPECT_EQ(Num(c.pattern, c.x), c.text) << c.pattern << " " << c.x;
  // A pattern whose only section has a failing condition: the empty text, result 1.
  int16_t n = 0;
  EXPECT_EQ(Num(">3 0", 12, &n), "");
  EXPECT_EQ(n, 1);
}

TEST_F(FormatTest, NumberOutputStaysWithinItsRoom) {
  // 1e60 needs 61 digits; the pattern "0" reserves 41 bytes: asterisks, never more.
  const std::string compiled = CompiledPattern("NumToText", "0");
  char out[64];
  memset(out, '\x7F', sizeof out);
  const int16_t n = NUMFORMAT(compiled.c_str(), 1e60, out);
  EXPECT_STREQ(out, "*");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[41], '\x7F');
  // In a formula the same room: 40 digits fit, 41 do not.
  EXPECT_EQ(Evaluate("Length(NumToText(5 * Pow(10, 39), '0'))"), "number 40");
  EXPECT_EQ(Evaluate("NumToText(Pow(10, 40), '0')"), "text *");
  EXPECT_EQ(Evaluate("NumToText(Exp(1000), '#,##0')"), "text *****");
}

TEST_F(FormatTest, WidestAlternative) {
  struct MaxCase {
    const char* pattern;
    const char* section;  // the answer, shown back as text
  };
  const MaxCase cases[] = {
      {"0.00", "0.00"},
      {">3 0.0E+00|0", "0.0E+00"},
      {"=1 0|=2 00|0.0", "0.0"},
      {"=1 0|=2 00|>5 \"big\"", "\"big\""},
      {"<2 0|=3 000", "000"},
      {"=2 00|=1 0", "00"},
  };
  for (const MaxCase& c : cases) {
    const std::string compiled = CompiledPattern("NumToText", c.pattern);
    int16_t length = -1;
    const char* at = NUMFMTMAXDIGIT(compiled.c_str(), &length);
    ASSERT_GE(at, compiled.c_str());
    std::string section(at, static_cast<size_t>(length));
    CONVNUMFMTFRM(section.data());
    EXPECT_EQ(section, c.section) << c.pattern;
  }
  // A damaged pattern that ends in a condition without its number: an empty section at
  // the end, nothing read past it.
  const char cut[] = {17, 0};
  int16_t length = -1;
  EXPECT_EQ(NUMFMTMAXDIGIT(cut, &length), cut + 1);
  EXPECT_EQ(length, 0);
}

TEST_F(FormatTest, DatePatterns) {
  struct DateCase {
    const char* pattern;
    const char* text;
  };
  // Day 726943 is Sunday, 21 April 1991.
  const DateCase cases[] = {
      {"MMMM D, YYYY", "April 21, 1991"}, {"DDD DD/MM/YY", "Sun 21/04/91"},
      {"44 YYYY", "2nd 1991"},            {"2", "1"},
      {"444", "Second"},                  {"3 33 333", "1 1st First"},
      {"M/D/Y", "4/21/1991"},             {"DDDD", "Sunday"},
      {"D\"th of \"MMM", "21th of Apr"},  {"\"say \"\"M\"\"\" M", "say \"M\" 4"},
      {"YYY", "1991"},
  };
  for (const DateCase& c : cases) {
    const std::string compiled = CompiledPattern("DateToText", c.pattern);
    char out[128];
    ASSERT_EQ(DATEFORMAT(compiled.c_str(), 726943, 100, out), 0) << c.pattern;
    EXPECT_STREQ(out, c.text) << c.pattern;
  }
  const std::string mm = CompiledPattern("DateToText", "MM");
  char out[16];
  EXPECT_EQ(DATEFORMAT(mm.c_str(), kExprInvalidDate, 10, out), -2003);
  EXPECT_EQ(DATEFORMAT(mm.c_str(), 726943, 1, out), -2000);
  EXPECT_EQ(DATEFORMAT(mm.c_str(), 726943, 2, out), 0);
  const std::string year = CompiledPattern("DateToText", "Y");
  EXPECT_EQ(DATEFORMAT(year.c_str(), 726943, 5, out), -2000);  // a year needs room for six
}

TEST_F(FormatTest, PatternsTurnBackIntoText) {
  const char* const numbers[] = {"#,##0.00", ">3 0.0E+00|0", "=12 0|<100 #", "0\"x\"\"y\"", "0.0%;(0)"};
  for (const char* p : numbers) {
    std::string compiled = CompiledPattern("NumToText", p);
    CONVNUMFMTFRM(compiled.data());
    EXPECT_EQ(compiled, p);
  }
  struct DateBack {
    const char* pattern;
    int16_t removed;
  };
  const DateBack dates[] = {{"MMMM D, YYYY", 0}, {"D\"th\"MM", 0}, {"\"a\"\"b\" D", 0}, {"432", 0}};
  for (const DateBack& d : dates) {
    std::string compiled = CompiledPattern("DateToText", d.pattern);
    const int16_t removed = CONVDATEFMTFRM(compiled.data());
    EXPECT_EQ(removed, d.removed) << d.pattern;
    EXPECT_EQ(std::string(compiled.c_str()), d.pattern);
  }
  // A stray code 9 (no quote before it) is removed and counted.
  char stray[] = {7, 'a', 9, 'b', 7, 0};
  EXPECT_EQ(CONVDATEFMTFRM(stray), 1);
  EXPECT_STREQ(stray, "\"ab\"");
}

TEST_F(FormatTest, FormattingFunctionsInFormulas) {
  const struct {
    const char* formula;
    const char* result;
  } cases[] = {
      {"NumToText(1234.5, '#,##0.00')", "text 1,234.50"},
      {"NumToText(5, 7)", "text 7"},
      {"NumToText(n0, '0')", "text blank"},
      {"NumToText(5, s0)", "text blank"},
      {"NumToText('12.5', '0.00')", "text 12.50"},
      {"DateToText(d, 'MMMM D, YYYY')", "text April 21, 1991"},
      {"DateToText(d, 5)", "text 5"},
      {"DateToText(d0, 'MM')", "text blank"},
      // A pattern computed at run time is taken byte by byte: its letters stay letters.
      {"DateToText(d, Combine('MM', ''))", "text MM"},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(c.formula), c.result) << c.formula;
}

}  // namespace

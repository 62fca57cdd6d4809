// The built-in functions: numeric and financial, text, date and time, on tables of cases
// with their blank conventions; and the exported text helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "exprtestutil.h"

namespace {

class FunctionsTest : public ExprHostTest {};

struct Case {
  const char* formula;
  const char* result;
};

void ExpectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.formula), c.result) << c.formula;
}

// Evaluates a formula and reads the digits after the seven characters of "number ". Another kind
// of result fails here with the formula named, and returns NAN, which then fails the caller's
// comparison as well.
double Number(const std::string& formula) {
  const std::string r = Evaluate(formula.c_str());
  EXPECT_EQ(r.rfind("number ", 0), 0u) << formula << " gave " << r;
  return r.rfind("number ", 0) == 0 ? strtod(r.c_str() + 7, nullptr) : NAN;
}

// Fields: n0 a blank number, s0 a blank text, d0 a blank date, name "Smith".
TEST_F(FunctionsTest, NumericFunctionsAndTheirBlanks) {
  // A blank argument mostly counts as 0 (Cos gives 1, Exp gives 1), but Ln and Tan turn it into a
  // blank result, although Tan(0) is 0. Avg leaves blanks out of the count: 1, blank, 3 gives 4 /
  // 2 = 2. Var and Std divide by the full count: 1 and 3 have mean 2 and squares 1 + 1, so Var is
  // 2 / 2 = 1. Factorial stops at 170, about 7.3e306, because 171! no longer fits a double.
  ExpectAll({
      {"Abs(n0)", "number 0"},          {"Sin(n0)", "number 0"},
      {"Sqrt(n0)", "number 0"},         {"Cos(n0)", "number 1"},
      {"Exp(n0)", "number 1"},          {"Ln(n0)", "number blank"},
      {"Acos(n0)", "number 1.5707963267948966"},
      {"Sqrt(-1)", "number blank"},     {"Ln(0)", "number blank"},
      {"Log(-5)", "number blank"},      {"Log(1000)", "number 3"},
      {"Acos(1.5)", "number blank"},    {"Asin(-2)", "number blank"},
      {"Mod(5, 0)", "number blank"},    {"Mod(-7, 3)", "number -1"},
      {"Mod(n0, 0)", "number 0"},       {"Mod(5, n0)", "number blank"},
      {"Atan2(0, 0)", "number blank"},  {"Atan2(1, n0)", "number 1.5707963267948966"},
      {"Pow(0, 0)", "number blank"},    {"Pow(-8, 1/3)", "number blank"},
      {"Pow(-2, 3)", "number -8"},      {"Pow(2, n0)", "number 1"},
      {"Pow(n0, n0)", "number blank"},  {"Tan(n0)", "number blank"},
      {"Tan(Pi() / 2)", "number blank"}, {"Tan(0)", "number 0"},
      {"Trunc(Log(Factorial(170)))", "number 306"},
      {"Factorial(171)", "number blank"}, {"Factorial(-3)", "number 1"},
      {"Factorial(n0)", "number 1"},    {"Factorial(10)", "number 3628800"},
      {"Sign(-0.5)", "number -1"},      {"Sign(n0)", "number 0"},
      {"Degree(Pi())", "number 180"},   {"Radian(180)", "number 3.1415926535897931"},
      {"Avg(1, n0, 3)", "number 2"},    {"Avg(n0)", "number blank"},
      {"Var(1, 3)", "number 1"},        {"Std(2, 4, 4, 4, 5, 5, 7, 9)", "number 2"},
      {"Var()", "number blank"},        {"Avg('4', bt)", "number 2.5"},
  });
  // Population variance and deviation, against Python:
  //   /usr/bin/python3 -c 'import statistics as s; x=[1.5,2.25,9,-4]; print(s.pvariance(x), s.pstdev(x))'
  EXPECT_NEAR(Number("Var(1.5, 2.25, 9, -4)"), 21.29296875, 1e-9);
  // Std is the square root of the Var above, taken over the same four values.
  EXPECT_NEAR(Number("Std(1.5, 2.25, 9, -4)"), 4.614430490320555, 1e-9);
}

TEST_F(FunctionsTest, RoundAndTruncAreFloorsForNegativesAndTies) {
  // The results are those of floor(x + 0.5) and floor(x) at the wanted decimal: Round(-2.5) is
  // floor(-2.0) = -2, Round(-2.6) is floor(-2.1) = -3, and Trunc(-1.231, 2) is floor(-123.1) / 100
  // = -1.24. Negative decimals act as 0, so Round(1234.5, -2) gives 1235, and arguments after the
  // second have no effect.
  ExpectAll({
      {"Round(2.5)", "number 3"},        {"Round(-2.5)", "number -2"},
      {"Round(-2.6)", "number -3"},      {"Round(1.2345, 2)", "number 1.23"},
      {"Round(-1.235, 2)", "number -1.23"}, {"Round(1.5, n0)", "number 2"},
      {"Round(n0)", "number 0"},         {"Round()", "number blank"},
      {"Round(1.25, 1, 7, 8)", "number 1.3"}, {"Round(1234.5, -2)", "number 1235"},
      {"Trunc(-2.5)", "number -3"},      {"Trunc(2.9)", "number 2"},
      {"Trunc(1.239, 2)", "number 1.23"}, {"Trunc(-1.231, 2)", "number -1.24"},
      {"Trunc()", "number blank"},
  });
  // 70 decimals are cut to 60: 1.235 keeps its nearest double.
  EXPECT_NEAR(Number("Round(1.235, 70)"), 1.235, 1e-15);
}

TEST_F(FunctionsTest, FinancialFunctionsMatchIndependentFormulas) {
  // Reference values from the closed forms, not from the code under test:
  //   /usr/bin/python3 -c 'import math
  //   for P,r,n in [(1000,.01,12),(25000,.005,60),(500,.2,3),(1000,-.05,10)]: print(r*P/(1-(1+r)**-n))
  //   for p,r,n in [(100,.1,2),(250,.0075,36),(80,.3,5)]: print(p*(1-(1+r)**-n)/r, p*((1+r)**n-1)/r)
  //   for r,P,p in [(.01,1000,88.85),(.005,25000,483.32),(.1,1000,300),(.02,100,50)]:
  //     print(math.ceil(-math.log(1-r*P/p)/math.log(1+r)))'
  struct Ref {
    const char* formula;
    double value;
  };
  // Two rows worked by hand: FV(100, 0.1, 2) is 100 * 1.1 + 100 = 210, and NPeriods(0.1, 1000,
  // 300) comes to 4.25 periods, which is rounded up to 5. A negative rate is allowed in Pmt, as
  // the fourth row shows.
  const Ref refs[] = {
      {"Pmt(1000, 0.01, 12)", 88.8487886783416},     {"Pmt(25000, 0.005, 60)", 483.3200382357069},
      {"Pmt(500, 0.2, 3)", 237.36263736263737},      {"Pmt(1000, -0.05, 10)", 74.60653593454877},
      {"PV(100, 0.1, 2)", 173.55371900826455},       {"FV(100, 0.1, 2)", 210.00000000000017},
      {"PV(250, 0.0075, 36)", 7861.7013128206645},   {"FV(250, 0.0075, 36)", 10288.179030551222},
      {"PV(80, 0.3, 5)", 194.84558017522554},        {"FV(80, 0.3, 5)", 723.4480000000001},
      {"NPeriods(0.01, 1000, 88.85)", 12},           {"NPeriods(0.005, 25000, 483.32)", 61},
      {"NPeriods(0.1, 1000, 300)", 5},               {"NPeriods(0.02, 100, 50)", 3},
      {"SLN(1000, 100, 9)", 100},                    {"SLN(5000, 0, 7)", 714.2857142857143},
  };
  // The tolerance absorbs the last digits, in which two ways of computing the same closed form may
  // differ.
  for (const Ref& r : refs) EXPECT_NEAR(Number(r.formula), r.value, 1e-9) << r.formula;
  // A zero rate is blank instead of a plain division by the periods, since the closed forms divide
  // by the rate or by 1 - (1 + r)^-n, which is 0 then. Blank arguments and a zero life in SLN are
  // blank too.
  ExpectAll({
      {"Pmt(1000, 0, 12)", "number blank"},     {"PV(100, 0, 2)", "number blank"},
      {"FV(100, 0, 2)", "number blank"},        {"SLN(1, 2, 0)", "number blank"},
      {"NPeriods(0.1, 1000, 100)", "number blank"},  // the payment never covers the interest
      {"NPeriods(0, 1000, 100)", "number blank"},
      {"Pmt(n0, 0.1, 2)", "number blank"},      {"SLN(1, n0, 2)", "number blank"},
  });
}

TEST_F(FunctionsTest, RandomStaysInItsRangeAndReseedsFromTheClock) {
  WinClockSetLocal(2026, 12, 21, 10, 0, 0);
  // Drawn before the loop, so that the loop's first value is the second draw and can be compared
  // with it. Later draws are checked for their range alone, both ends included.
  double first = Number("Random()");
  for (int i = 0; i < 300; ++i) {
    const double r = Number("Random()");
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 1);
    if (i == 0) {
      EXPECT_NE(r, first);  // the same second does not repeat the value
    }
  }
  // Hands the real clock back, because the set time belongs to the whole process and not to this
  // test.
  WinClockUseReal();
}

TEST_F(FunctionsTest, TextFunctions) {
  // "text " and "text blank" are different results: Left('abc', 0) is empty but not blank. Combine
  // skips blank arguments and is blank when all of them are. Positions count from 1 in the whole
  // text, so Position('banana', 'an', 3) is 4. Replace with a start past the end works at the last
  // character, which gives abXc. The cut at 65535 is reached because 30000 copies of 'abc' need
  // 90000 characters. The field cs makes the whole formula compare exactly, so Prefix('jo',
  // 'John') is false beside it although it is true alone.
  ExpectAll({
      {"Asc('A')", "number 65"},            {"Asc(s0)", "number 0"},
      {"Chr(65)", "text A"},                {"Chr(n0)", "text blank"},
      {"Combine('a', s0, 'b', 1)", "text ab1"}, {"Combine(s0, s0)", "text blank"},
      {"Fill('ab', 3)", "text ababab"},     {"Fill(name, n0)", "text blank"},
      {"Length(Fill('abc', 30000))", "number 65535"}, {"Fill(Left('abc', 0), 3)", "text "},
      // Longer results are cut at the 16-bit length of a cell's text.
      {"Length(Combine(Fill('abc', 30000), Fill('abc', 30000)))", "number 65535"},
      {"Length(Replace(Fill('ab', 30000), 1, 0, Fill('xyz', 30000)))", "number 65535"},
      {"Left('abc', 5)", "text abc"},       {"Left(name, 2)", "text Sm"},
      {"Right('abcdef', 2)", "text ef"},    {"Right('abc', -1)", "text "},
      {"Length(name)", "number 5"},         {"Length(s0)", "number 0"},
      {"Lower(name)", "text smith"},        {"Upper(name)", "text SMITH"},
      {"Upper(s0)", "text blank"},          {"Proper('hello WORLD')", "text Hello World"},
      {"Proper('o''neil')", "text O'neil"},
      {"Middle('abcdef', 2, 3)", "text bcd"}, {"Middle('abc', 0, 2)", "text blank"},
      {"Middle('abc', 4, 1)", "text blank"}, {"Middle('abc', 2, 9)", "text bc"},
      {"Position('banana', 'an', 1)", "number 2"}, {"Position('banana', 'an', 3)", "number 4"},
      {"Position('banana', 'x', 1)", "number 0"}, {"Position('banana', 'a', 7)", "number 0"},
      {"Position(s0, 'a', 1)", "number blank"},
      {"Replace('abcdef', 2, 3, 'X')", "text aXef"}, {"Replace('abc', 10, 0, 'X')", "text abXc"},
      {"Replace('abc', 1, 99, 'XY')", "text XY"}, {"Replace(s0, 1, 1, 'X')", "text blank"},
      {"Span('aabc', 'ab')", "number 3"},   {"SpanUntil('aabc', 'c')", "number 3"},
      {"SpanUntil('aab', 'x')", "number 3"}, {"Span(s0, 'a')", "number blank"},
      {"Translate('a-b-c', '-', s0)", "text abc"}, {"Translate('a-b-c', '-', '+')", "text a+b+c"},
      {"Translate('abc', s0, '+')", "text blank"},
      {"Trim('   ')", "text blank"},        {"Trim('  x ')", "text x"},
      {"Exact('abc', 'ABC')", "boolean F"}, {"Exact('abc', 'abc')", "boolean T"},
      {"Exact(s0, s0)", "boolean T"},       {"Exact(s0, 'a')", "boolean F"},
      {"Prefix('Jo', 'John')", "boolean T"}, {"Prefix('jo', 'John')", "boolean T"},
      {"Prefix('John', 'Jo')", "boolean F"}, {"Prefix(s0, s0)", "boolean T"},
      {"Prefix(s0, 'a')", "boolean F"},
      {"cs = cs and Prefix('jo', 'John')", "boolean F"},  // exact-case code
      {"SoundsLike('Smith', 'Smyth')", "boolean T"}, {"SoundsLike(s0, 'Smith')", "boolean blank"},
      {"SoundsLike('Knight', 'Night')", "boolean T"},
      {"Like('a*b', 'a\\*b')", "boolean T"}, {"Like(s0, '*')", "boolean T"},
  });
  // A literal of the code is changed only as a copy: evaluating twice gives the same.
  EXPECT_EQ(Evaluate("Combine(Upper('abc'), Lower('ABC'), Upper('abc'))"), "text ABCabcABC");
}

TEST_F(FunctionsTest, LikeMatchesWildcardsAndEscapes) {
  struct LikeCase {
    const char* text;
    const char* pattern;
    int match;
  };
  // The pattern has to cover the whole text: "M?ss" fails on Mississippi, and so does "*p",
  // because the text ends in i. A star must be able to give way, since "m*i" matches only if it
  // runs past the earlier i's. Case is ignored. In the C++ literals "\\" is one backslash: before
  // * or ? it makes the sign literal, and before an ordinary letter it stands for itself.
  const LikeCase cases[] = {
      {"Mississippi", "m*i", 1}, {"Mississippi", "*SS*", 1}, {"Mississippi", "M?ss*", 1},
      {"Mississippi", "*pi", 1}, {"Mississippi", "*x", 0},   {"Mississippi", "*p", 0},
      {"Mississippi", "M?ss", 0}, {"a*b", "a\\*b", 1},       {"axb", "a\\*b", 0},
      {"a?", "a\\?", 1},         {"a\\b", "a\\\\b", 1},     {"a\\b", "a\\b", 1},
      {"", "*", 1},              {"", "?", 0},              {"", "", 1},
      {"abc", "", 0},            {"abc", "**c", 1},         {"ABC", "a?c", 1},
  };
  for (const LikeCase& c : cases) EXPECT_EQ(CMPLIKE(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
}

TEST_F(FunctionsTest, SoundCodes) {
  // Case is reused here with other meanings: formula holds the word and result its sound code.
  // Smith and Smyth share SMO, in line with the SoundsLike test above.
  const Case cases[] = {
      {"Knight", "NT"}, {"Thompson", "OMPSN"}, {"Wright", "RT"},  {"Xavier", "SFR"},
      {"Laugh", "LF"},  {"Aaron", "ARN"},      {"Cherry", "XR"},  {"Bubba", "B"},
      {"Smith", "SMO"}, {"Smyth", "SMO"},      {"", ""},          {"Phone", "FN"},
      {"Exon", "EKSN"}, {"Gnome", "NM"},      {"Science", "SNS"}, {"Nation", "NXN"},
  };
  for (const Case& c : cases) {
    char out[64];
    const int16_t n = MAKESOUND(c.formula, out);
    EXPECT_STREQ(out, c.result) << c.formula;
    // The returned length counts the nul, so "NT" gives 3 and the empty word gives 1.
    EXPECT_EQ(n, static_cast<int16_t>(strlen(c.result) + 1));
  }
}

TEST_F(FunctionsTest, PrefixExportComparesCopies) {
  // Writable arrays, so that a change made in place would show in the two checks at the end.
  char prefix[] = "jo", text[] = "John";
  EXPECT_EQ(CMPPREFIX(prefix, 0, text, 0, 0, 0), 1);
  // The fifth argument asks for exact case: "jo" no longer begins "John", while "Jo" on the next
  // line does.
  EXPECT_EQ(CMPPREFIX(prefix, 0, text, 0, 1, 0), 0);
  EXPECT_EQ(CMPPREFIX("Jo", 0, text, 0, 1, 0), 1);
  // The flag after each text marks it as blank, whatever its characters are. Two blanks match and
  // a blank prefix does not match a filled text, as with Prefix in formulas.
  EXPECT_EQ(CMPPREFIX(prefix, 1, text, 1, 0, 0), 1);
  EXPECT_EQ(CMPPREFIX(prefix, 1, text, 0, 0, 0), 0);
  EXPECT_STREQ(prefix, "jo");
  EXPECT_STREQ(text, "John");
}

TEST_F(FunctionsTest, DatesAcrossYearMonthAndWeekBoundaries) {
  // (date, day number, day of year, week of year, day of week) from Python:
  //   /usr/bin/python3 -c 'import datetime as dt
  //   for y,m,d in [...]: x=dt.date(y,m,d); j=dt.date(y,1,1); u=int(x.strftime("%U"))
  //     print(y, m, d, x.toordinal(), x.timetuple().tm_yday, u if j.isoweekday()%7==0 else u+1,
  //           x.isoweekday()%7+1)'
  struct DateRef {
    int y, m, d;
    uint32_t day;
    int yday, week, weekday;
  };
  // Weeks begin on Sunday and 1 January is in week 1, however short that week is: 6 January 1990,
  // a Saturday, is still in week 1 and the 7th opens week 2. Weekdays run from 1 for Sunday to 7
  // for Saturday. The rows include leap days and year ends: 1 March 2000 is day 31 + 29 + 1 = 61.
  const DateRef refs[] = {
      {1990, 1, 1, 726468, 1, 1, 2},      {1990, 1, 6, 726473, 6, 1, 7},
      {1990, 1, 7, 726474, 7, 2, 1},      {1990, 12, 31, 726832, 365, 53, 2},
      {1991, 4, 21, 726943, 111, 17, 1},  {1992, 2, 29, 727257, 60, 9, 7},
      {1992, 12, 31, 727563, 366, 53, 5}, {2000, 3, 1, 730180, 61, 10, 4},
      {2006, 1, 1, 732312, 1, 1, 1},      {2006, 12, 31, 732676, 365, 53, 1},
      {2016, 12, 31, 736329, 366, 53, 7}, {1, 1, 1, 1, 1, 1, 2},
      {9999, 12, 31, 3652059, 365, 53, 6}, {2023, 1, 1, 738521, 1, 1, 1},
      {2024, 12, 28, 739248, 363, 52, 7},
  };
  for (const DateRef& r : refs) {
    // Date takes month, day, year, while the table lists year, month, day.
    const std::string d = "Date(" + std::to_string(r.m) + ", " + std::to_string(r.d) + ", " + std::to_string(r.y) + ")";
    // A date prints as a calendar date, so its day number is obtained by subtraction. The 1 is
    // added because 1 January of year 1 is day 1 and not day 0.
    EXPECT_EQ(Number(d + " - Date(1, 1, 1) + 1"), r.day) << d;
    EXPECT_EQ(Number("DayOfYear(" + d + ")"), r.yday) << d;
    EXPECT_EQ(Number("WeekOfYear(" + d + ")"), r.week) << d;
    EXPECT_EQ(Number("DayOfWeek(" + d + ")"), r.weekday) << d;
    EXPECT_EQ(Number("Year(" + d + ")"), r.y) << d;
    EXPECT_EQ(Number("Month(" + d + ")"), r.m) << d;
    EXPECT_EQ(Number("Day(" + d + ")"), r.d) << d;
  }
}

TEST_F(FunctionsTest, DateAndTimeFunctions) {
  // Date takes the year as given, so 99 is the year 99, and an impossible day such as 30 February
  // gives a blank. Time cuts parts that are too large to 23 and 59, but a negative hour gives an
  // invalid time and a blank part a blank one. DayName accepts a date, a day number from 1 for
  // Sunday, or a text holding either: '3' is Tuesday and '4/22/91' is Monday. For a blank date Day
  // and DayOfWeek are blank, while Month, Year and Hour give 0.
  ExpectAll({
      {"Date(4, 21, 1991)", "date 19910421"}, {"Date(2, 30, 1991)", "date blank"},
      {"Date(4, 21, n0)", "date blank"},      {"Date(4, 21, 99)", "date 00990421"},
      {"Date(4, 21, -1991)", "date blank"},   {"Date(-4, 21, 1991)", "date blank"},
      {"Time(13, 5, 7, 50)", "time 13050750"}, {"Time(30, 70, 0, 0)", "time 23590000"},
      {"Time(-1, 0, 0, 0)", "time invalid"},  {"Time(1, n0, 0, 0)", "time blank"},
      {"DayName(d)", "text Sunday"},          {"DayName(7)", "text Saturday"},
      {"DayName(8)", "text blank"},           {"DayName('3')", "text Tuesday"},
      {"DayName('4/22/91')", "text Monday"},  {"DayName(n0)", "text Sunday"},
      {"MonthName(4)", "text April"},         {"MonthName(13)", "text blank"},
      {"MonthName(n0)", "text blank"},        {"MonthName(d)", "text April"},
      {"Hour(d0)", "number 0"},               {"Day(d0)", "number blank"},
      {"Month(d0)", "number 0"},              {"Year(d0)", "number 0"},
      {"WeekOfYear(d0)", "number 0"},         {"DayOfWeek(d0)", "number blank"},
      {"Hour(Time(13, 5, 7, 50))", "number 13"}, {"Minute(Time(13, 5, 7, 50))", "number 5"},
      {"Second(Time(13, 5, 7, 50))", "number 7"}, {"Hundredth(Time(13, 5, 7, 50))", "number 50"},
  });
}

TEST_F(FunctionsTest, TodayAndCurrTimeReadThePlatformClock) {
  // A set time makes both results predictable; the time prints as hours, minutes, seconds and
  // hundredths, so 18:30:15 becomes 18301500.
  WinClockSetLocal(2026, 12, 21, 18, 30, 15);
  EXPECT_EQ(Evaluate("Today()"), "date 20261221");
  EXPECT_EQ(Evaluate("CurrTime()"), "time 18301500");
  WinClockUseReal();
}

// The styled forms have names that no formula can reach: their calls are made from a
// call of another function with the same arguments, renumbered.
std::string EvaluateAs(uint16_t fn, const char* formula) {
  Compiled c = Compile(formula);
  if (c.rc != 0) return "error " + std::to_string(c.rc);
  // The outermost call is the last instruction and starts six bytes before the end of the code.
  // The formula must therefore be a bare function call; the check for opcode 15 catches one that
  // ends in something else.
  const size_t call = c.code.size() - 6;
  EXPECT_EQ(c.code[call], 15);
  // The function number is stored low byte first. The high byte is set to 0, so fn has to be below
  // 256. The rest of the call stays as compiled, which is why the borrowed function must take the
  // same arguments.
  c.code[call + 1] = static_cast<uint8_t>(fn);
  c.code[call + 2] = 0;
  ExprResult r;
  const int16_t rc = EXPREVAL(c.code.data(), &r, TestFetch, nullptr, 0);
  return rc != 0 ? "error " + std::to_string(rc) : Show(r);
}

TEST_F(FunctionsTest, StyledDatesAndTimes) {
  // Middle is borrowed because it takes three arguments, here a date, a separator and a style.
  // Styles 1 to 17 give a text and 18 is blank. A blank separator becomes a slash in style 2, and
  // April falls in the second quarter for styles 14 and 15.
  const Case dates[] = {
      {"Middle(d, '-', 1)", "text 4-21-91"},
      {"Middle(d, s0, 2)", "text 21/4/91"},
      {"Middle(d, '.', 3)", "text 91.4.21"},
      {"Middle(d, '/', 4)", "text 4/91"},
      {"Middle(d, s0, 5)", "text 21 Apr, 91"},
      {"Middle(d, s0, 6)", "text April 1991"},
      {"Middle(d, s0, 7)", "text 21 April, 1991"},
      {"Middle(d, s0, 8)", "text Apr 21, 1991"},
      {"Middle(d, s0, 9)", "text April 21, 1991"},
      {"Middle(d, s0, 10)", "text Sun, Apr 21, 1991"},
      {"Middle(d, s0, 11)", "text Sun, 21 Apr, 1991"},
      {"Middle(d, s0, 12)", "text Sunday, April 21, 1991"},
      {"Middle(d, s0, 13)", "text Sunday, 21 April, 1991"},
      {"Middle(d, s0, 14)", "text Q2 1991"},
      {"Middle(d, s0, 15)", "text 2nd Quarter, 1991"},
      {"Middle(d, s0, 16)", "text 21 April 1991"},
      {"Middle(d, s0, 17)", "text Sunday, 21 April 1991"},
      {"Middle(d, s0, 18)", "text blank"},
      {"Middle(d0, s0, 1)", "text blank"},
  };
  for (const Case& c : dates) EXPECT_EQ(EvaluateAs(79, c.formula), c.result) << c.formula;
  // 13:05:07.50 with AM and PM texts that begin with a blank.
  const Case times[] = {
      {"Combine(Time(13, 5, 7, 50), 1, 0, ' am', ' pm', ':')", "text 1:05:07.50 pm"},
      {"Combine(Time(13, 5, 7, 50), -3, 0, ' am', ' pm', ':')", "text 01:05 pm"},
      {"Combine(Time(13, 5, 7, 50), 3, 1, ' am', ' pm', ':')", "text 13:05 pm"},
      {"Combine(Time(0, 5, 7, 50), 2, 0, ' am', ' pm', s0)", "text 12/05/07 am"},
      {"Combine(Time(9, 5, 7, 50), 1, 0, s0, ' pm', ':', ',')", "text 9:05:07,50"},
      {"Combine(Time(9, 5, 7, 50), 4, 0, 'a', 'p', ':')", "text 9a"},
      {"Combine(Time(9, 5, 7, 50), 5, 0, 'a', 'p', ':')", "text blank"},
      {"Combine(Time(9, 5, 7, 50), 1, 0, 'a', 'p')", "text blank"},
      {"Combine(TextToTime(s0), 1, 0, 'a', 'p', ':')", "text blank"},
  };
  // Combine is borrowed because it accepts varying numbers of arguments. The style sets how much
  // is shown: 1 down to hundredths, 2 to seconds, 3 to minutes, 4 the hour alone; 5 is blank. A
  // negative style pads the hour, so -3 gives 01:05. A third argument of 1 selects the 24-hour
  // clock but keeps the pm text, and on the 12-hour clock hour 0 shows as 12. The seventh argument
  // replaces the point before the hundredths, and leaving out the sixth, the separator, gives a
  // blank.
  for (const Case& c : times) EXPECT_EQ(EvaluateAs(80, c.formula), c.result) << c.formula;
}

}  // namespace

// The value conversions, through the library's exports and through the shared source
// compiled into this program (as the database layer compiles it).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "exprconv.h"
#include "exprhost.h"

namespace {

using exprconv::ConvArith;

// Adds nothing to the host fixture but a suite name; env_, whose settings some tests change, is
// inherited.
class ConvTest : public ExprHostTest {};

// (date, day number) pairs from Python, which counts days from the same epoch:
//   /usr/bin/python3 -c "import datetime as d; print(d.date(y, m, dd).toordinal())"
// over every century's 1 January, the leap-year rules, and the years 1 and 9999.
struct DayCase {
  uint16_t y, m, d;
  // Day 1 is 1 January of the year 1.
  uint32_t n;
};
// Neighbouring rows pin the leap rules: in 1900, 28 February is 693654 and 1 March 693655, with no
// day between them, while in 2000 the 29th is 730179 and 1 March 730180.
const DayCase kDays[] = {
    {1,1,1,1},{1,12,31,365},{4,2,29,1155},{100,3,1,36219},{1600,2,29,584082},{1700,3,1,620607},
    {1900,2,28,693654},{1900,3,1,693655},{1991,4,21,726943},{2000,2,29,730179},{2000,3,1,730180},
    {2004,12,31,731946},{2100,3,1,766704},{2400,2,29,876276},{9999,12,31,3652059},
    {100,1,1,36160},{200,1,1,72684},{300,1,1,109208},{400,1,1,145732},{500,1,1,182257},
    {600,1,1,218781},{700,1,1,255305},{800,1,1,291829},{900,1,1,328354},{1000,1,1,364878},
    {1100,1,1,401402},{1200,1,1,437926},{1300,1,1,474451},{1400,1,1,510975},{1500,1,1,547499},
    {1600,1,1,584023},{1700,1,1,620548},{1800,1,1,657072},{1900,1,1,693596},{2000,1,1,730120},
    {2100,1,1,766645},{2200,1,1,803169},{2300,1,1,839693},{2400,1,1,876217},{2500,1,1,912742},
    {2600,1,1,949266},{2700,1,1,985790},{2800,1,1,1022314},{2900,1,1,1058839},{3000,1,1,1095363},
    {3100,1,1,1131887},{3200,1,1,1168411},{3300,1,1,1204936},{3400,1,1,1241460},{3500,1,1,1277984},
    {3600,1,1,1314508},{3700,1,1,1351033},{3800,1,1,1387557},{3900,1,1,1424081},{4000,1,1,1460605},
    {4100,1,1,1497130},{4200,1,1,1533654},{4300,1,1,1570178},{4400,1,1,1606702},{4500,1,1,1643227},
    {4600,1,1,1679751},{4700,1,1,1716275},{4800,1,1,1752799},{4900,1,1,1789324},{5000,1,1,1825848},
    {5100,1,1,1862372},{5200,1,1,1898896},{5300,1,1,1935421},{5400,1,1,1971945},{5500,1,1,2008469},
    {5600,1,1,2044993},{5700,1,1,2081518},{5800,1,1,2118042},{5900,1,1,2154566},{6000,1,1,2191090},
    {6100,1,1,2227615},{6200,1,1,2264139},{6300,1,1,2300663},{6400,1,1,2337187},{6500,1,1,2373712},
    {6600,1,1,2410236},{6700,1,1,2446760},{6800,1,1,2483284},{6900,1,1,2519809},{7000,1,1,2556333},
    {7100,1,1,2592857},{7200,1,1,2629381},{7300,1,1,2665906},{7400,1,1,2702430},{7500,1,1,2738954},
    {7600,1,1,2775478},{7700,1,1,2812003},{7800,1,1,2848527},{7900,1,1,2885051},{8000,1,1,2921575},
    {8100,1,1,2958100},{8200,1,1,2994624},{8300,1,1,3031148},{8400,1,1,3067672},{8500,1,1,3104197},
    {8600,1,1,3140721},{8700,1,1,3177245},{8800,1,1,3213769},{8900,1,1,3250294},{9000,1,1,3286818},
    {9100,1,1,3323342},{9200,1,1,3359866},{9300,1,1,3396391},{9400,1,1,3432915},{9500,1,1,3469439},
    {9600,1,1,3505963},{9700,1,1,3542488},{9800,1,1,3579012},{9900,1,1,3615536},
};

TEST_F(ConvTest, DayNumbersMatchThePythonOrdinals) {
  for (const DayCase& c : kDays) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(TODATE(c.y, c.m, c.d), c.n);
    uint16_t y = 0, m = 0, d = 0;
    ASSERT_EQ(CONVDATE(c.n, &y, &m, &d), 0);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    // Year 1 is left out because the day before its first would be number 0. For 1900 the step
    // goes from 693596 to 693595, which must read as 31 December 1899.
    if (c.m == 1 && c.d == 1 && c.y > 1) {  // the day before is the last of the year before
      ASSERT_EQ(CONVDATE(c.n - 1, &y, &m, &d), 0);
      EXPECT_EQ(y, c.y - 1);
      EXPECT_EQ(m, 12);
      EXPECT_EQ(d, 31);
    }
  }
  // 726943 is 7 times 103849, so a remainder of 0 stands for Sunday.
  EXPECT_EQ(TODATE(1991, 4, 21) % 7, 0u);  // a Sunday
}

TEST_F(ConvTest, InvalidDatesAndTimes) {
  EXPECT_EQ(TODATE(1900, 2, 29), kExprInvalidDate);
  EXPECT_EQ(TODATE(1991, 13, 1), kExprInvalidDate);
  EXPECT_EQ(TODATE(0, 1, 1), kExprInvalidDate);
  EXPECT_EQ(TODATE(1991, 4, 31), kExprInvalidDate);
  // Preset to 7 so that the check after the failed call shows the output was left alone.
  uint16_t y = 7, m = 7, d = 7;
  EXPECT_EQ(CONVDATE(kExprInvalidDate, &y, &m, &d), -1);
  EXPECT_EQ(y, 7);
  // The day after 31 December 9999 reports the year 9999.
  ASSERT_EQ(CONVDATE(3652060, &y, &m, &d), 0);
  EXPECT_EQ(y, 9999);
  // Month and day still move on to 1 January; the year alone is held back.
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);

  // Times count hundredths of a second from midnight, so a day has 8640000 of them and the last
  // one is 8639999.
  EXPECT_EQ(TOTIME(23, 59, 59, 99), 8639999u);
  EXPECT_EQ(TOTIME(23, 60, 0, 0), kExprInvalidDate);
  EXPECT_EQ(TOTIME(24, 0, 0, 0), kExprInvalidDate);
  uint16_t h, mi, s, c;
  // A full day is one past the last valid time: the hour is held at 23 while the minutes come out
  // as 0. The hour is also the return value.
  EXPECT_EQ(CONVTIME(8640000, &h, &mi, &s, &c), 23);
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(CONVTIME(TOTIME(13, 5, 7, 50), &h, &mi, &s, &c), 13);
  EXPECT_EQ(mi, 5);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(c, 50);
}

TEST_F(ConvTest, BooleansFollowTheFalseWord) {
  // A leading n in either case reads as false, and so do the empty text and "0". "00" is true, so
  // the text is not read as a number.
  for (const char* t : {"N", "no", "Nothing", "", "0"}) EXPECT_EQ(ATOBOOL(t), 0) << t;
  for (const char* t : {"Yes", "1", "x", "00"}) EXPECT_NE(ATOBOOL(t), 0) << t;
  char buf[8];
  // The size leaves out the nul and the return value is the length written; with room for one
  // character, false is cut to "N".
  EXPECT_EQ(BOOLTOA(1, buf, 7), 3);
  EXPECT_STREQ(buf, "Yes");
  EXPECT_EQ(BOOLTOA(0, buf, 1), 1);
  EXPECT_STREQ(buf, "N");
}

struct NumberCase {
  const char* text;
  // A negative count of decimals keeps all the digits, as the last case shows; with 2, the text
  // 1.2345 gives 1.23.
  int16_t width, decimals;
  double value;
  int16_t error;
};

TEST_F(ConvTest, NumbersFromTexts) {
  // Brackets around a number negate it and a percent sign divides it by 100. Malformed texts such
  // as "--5" give 0 with the error set, which tells them apart from "000", a valid zero.
  const NumberCase cases[] = {
      {"(1,234.50)", 10, 2, -1234.5, 0}, {"12%", 10, 2, 0.12, 0},
      {"12.5%", 10, 2, 0.125, 0},        {"--5", 10, 2, 0, 1},
      {"abc", 10, 2, 0, 1},              {"000", 10, 2, 0, 0},
      {"$ 42", 10, 0, 42, 0},            {"-7.25", 10, 2, -7.25, 0},
      {"1.2345", 10, 2, 1.23, 0},        {"123456789012", 20, 0, 123456789012.0, 0},
      {"0.05", 10, 2, 0.05, 0},          {")1", 10, 0, 0, 1},
      {"3.14159265358979", 0, -1, 3.14159265358979, 0},
  };
  for (const NumberCase& c : cases) {
    // Starts at 9, neither of the expected values, so a call that leaves the error unset fails the
    // test.
    int16_t err = 9;
    double v = ATODOUBLE(c.text, c.width, c.decimals, &err);
    EXPECT_NEAR(v, c.value, 1e-12) << c.text;
    // Checked here because the second conversion writes to the same variable.
    EXPECT_EQ(err, c.error) << c.text;
    // The database layer's build divides where the library multiplies: the same number
    // up to the last binary digit.
    double layer = exprconv::ParseValueByPicture(*env_, c.text, c.width, c.decimals, &err, ConvArith::kDivide);
    EXPECT_NEAR(layer, c.value, 1e-12) << c.text;
  }
}

struct TextCase {
  double value;
  // Counts the nul, so size 5 leaves room for four characters.
  uint16_t size;
  const char* text;
};

TEST_F(ConvTest, NumbersToTextsWithNineDecimals) {
  // When space runs short the fraction goes first: 1234.5 in size 5 becomes 1234. Size 4 cannot
  // hold the whole part either and is filled with stars. "[OVERFLOW]" needs 11 bytes with its nul,
  // so in size 10 the same value gives nine stars. Digits are cut, not rounded: 2/3 in size 6 is
  // 0.666.
  const TextCase cases[] = {
      {1234.5, 4, "***"},      {1234.5, 5, "1234"},      {1234.5, 10, "1234.5"},
      {0.001, 6, "0.001"},     {0.001, 5, "0"},          {1e200, 11, "[OVERFLOW]"},
      {1e200, 10, "*********"}, {-1e-12, 4, "0"},        {0, 2, "0"},
      {-2.5, 8, "-2.5"},       {1.0 / 3, 20, "0.333333333"}, {123456789.125, 30, "123456789.125"},
      {100, 4, "100"},         {-0.5, 8, "-0.5"},        {INFINITY, 12, "[OVERFLOW]"},
      {2.0 / 3, 6, "0.666"},
  };
  for (const TextCase& c : cases) {
    char buf[64];
    // Filling the buffer with a letter makes a missing nul show up in the comparison.
    memset(buf, 'Z', sizeof buf);
    DOUBLETOA(c.value, c.size, buf);
    EXPECT_STREQ(buf, c.text) << c.value << " size " << c.size;
    EXPECT_LE(strlen(buf) + 1, c.size);
  }
}

TEST_F(ConvTest, DatesFromAndToTexts) {
  int16_t err = 9;
  EXPECT_EQ(ATODATE("4/21/91", &err), 726943u);
  EXPECT_EQ(err, 0);
  uint16_t y, m, d;
  // A single number is taken as the day.
  CONVDATE(ATODATE("21", &err), &y, &m, &d);
  EXPECT_EQ(d, 21);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ATODATE("no digits", &err), 0u);
  EXPECT_EQ(err, 1);
  // Digits beyond 16 bits are an error, never a wrapped year.
  ATODATE("1/1/65537", &err);
  EXPECT_EQ(err, 1);
  // Order 0 is month, day, year; 1 puts the day first and 2 the year. The parser accepts dots here
  // although the separator is still the slash.
  env_->dateOrder = 2;
  EXPECT_EQ(ATODATE("1991.4.21", &err), 726943u);
  env_->dateOrder = 1;
  EXPECT_EQ(ATODATE("21.4.91", &err), 726943u);
  EXPECT_EQ(exprconv::ParseDateText(*env_, "21.4.91", &err), 726943u);
  // Back to month first, which the texts expected below rely on.
  env_->dateOrder = 0;

  char buf[16];
  // Size 9 is refused although "4/21/91" and its nul take 8 bytes: the limit does not follow the
  // length of the date at hand. The last argument picks a four-digit year when it is 1.
  DATETOA(726943, 9, buf, &err, 0);
  EXPECT_EQ(err, 1);
  DATETOA(726943, 10, buf, &err, 0);
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(buf, "4/21/91");
  DATETOA(726943, 11, buf, &err, 1);
  EXPECT_STREQ(buf, "4/21/1991");
  env_->monthLeadingZero = env_->dayLeadingZero = 1;
  env_->dateOrder = 1;
  env_->dateSep = '.';
  DATETOA(TODATE(2001, 2, 3), 11, buf, &err, 1);
  EXPECT_STREQ(buf, "03.02.2001");
  // A text that would not fit the buffer is refused, not written past it.
  DATETOA(TODATE(2001, 12, 13), 10, buf, &err, 1);
  EXPECT_EQ(err, 1);
}

TEST_F(ConvTest, TimesFromAndToTexts) {
  int16_t err = 9;
  // 12 AM is hour 0.
  EXPECT_EQ(ATOTIME("12:30 AM", &err), TOTIME(0, 30, 0, 0));
  EXPECT_EQ(ATOTIME("1:05:07.5 pm", &err), TOTIME(13, 5, 7, 50));
  // An hour past 23 wraps around to 1 without an error, whereas TOTIME itself refuses 24.
  EXPECT_EQ(ATOTIME("25:00", &err), TOTIME(1, 0, 0, 0));
  EXPECT_EQ(err, 0);
  ATOTIME("", &err);
  EXPECT_EQ(err, 1);

  char buf[32];
  // The third argument sets the detail: 0 gives the hour, 1 adds minutes, 2 adds seconds and 3
  // hundredths. With 2, seconds of zero are dropped, so 13:05:00 ends at the minutes.
  TIMETOA(TOTIME(13, 5, 0, 0), sizeof buf, 2, buf, &err);
  EXPECT_STREQ(buf, "1:05 PM");
  TIMETOA(TOTIME(13, 5, 7, 0), sizeof buf, 2, buf, &err);
  EXPECT_STREQ(buf, "1:05:07 PM");
  TIMETOA(TOTIME(0, 5, 7, 25), sizeof buf, 3, buf, &err);
  EXPECT_STREQ(buf, "12:05:07.25 AM");
  TIMETOA(TOTIME(9, 0, 0, 0), sizeof buf, 0, buf, &err);
  EXPECT_STREQ(buf, "9 AM");
  TIMETOA(TOTIME(9, 0, 0, 0), 4, 1, buf, &err);
  EXPECT_EQ(err, 1);
  env_->timeFormat = 1;
  env_->hourLeadingZero = 1;
  // Emptying this text lets the result end after the minutes.
  env_->pmText[0] = 0;
  TIMETOA(TOTIME(7, 30, 0, 0), sizeof buf, 1, buf, &err);
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(buf, "07:30");
}

TEST_F(ConvTest, ConvertValBetweenTypes) {
  int16_t err;
  // Converts a value that is not blank, with 2 decimals for the target. The error lands in the
  // shared err, which the next call overwrites.
  auto convert = [&](int16_t from, const void* value, int16_t to, int16_t width, void* out) {
    ExprSourceDesc s{from};
    ExprDestDesc d{to, width, 2};
    return CONVERTVAL(&s, 0, value, &d, &err, out);
  };
  char text[16];
  double n = 1234.5;
  // Here the width leaves out the nul: 3 gives three stars, where DOUBLETOA needs size 4 for the
  // same text.
  convert(EXPR_NUMBER, &n, EXPR_TEXT, 3, text);
  EXPECT_STREQ(text, "***");
  convert(EXPR_NUMBER, &n, EXPR_TEXT, 10, text);
  EXPECT_STREQ(text, "1234.5");
  uint32_t day;
  double big = 5e6;
  // Day numbers are capped at 3000000, so five million does not pass through.
  convert(EXPR_NUMBER, &big, EXPR_DATE, 0, &day);
  EXPECT_EQ(day, 3000000u);
  convert(EXPR_TEXT, "4/21/91", EXPR_DATE, 0, &day);
  EXPECT_EQ(day, 726943u);
  // The source is the day parsed just above; the text gets a four-digit year.
  convert(EXPR_DATE, &day, EXPR_TEXT, 10, text);
  EXPECT_STREQ(text, "4/21/1991");
  convert(EXPR_TEXT, "abcdefgh", EXPR_TEXT, 3, text);
  EXPECT_STREQ(text, "abc");
  convert(EXPR_TEXT, "abcdefgh", EXPR_LONGTEXT, 5, text);
  EXPECT_STREQ(text, "abcde");
  int16_t b = 1;
  convert(EXPR_BOOLEAN, &b, EXPR_TEXT, 0, text);
  EXPECT_EQ(err, 1);
  // A number this close to zero counts as false.
  double tiny = 1e-14;
  convert(EXPR_NUMBER, &tiny, EXPR_BOOLEAN, 0, &b);
  EXPECT_EQ(b, 0);
  double got;
  convert(EXPR_TEXT, "(12.5)", EXPR_NUMBER, 10, &got);
  EXPECT_DOUBLE_EQ(got, -12.5);
  ExprSourceDesc s{EXPR_NUMBER};
  ExprDestDesc d{EXPR_TEXT, 10, 0};
  // The second argument marks the source as blank, which is an error even though n holds a usable
  // number.
  CONVERTVAL(&s, 1, &n, &d, &err, text);
  EXPECT_EQ(err, 1);  // a blank source
  ExprSourceDesc bad{9};
  ExprDestDesc num{EXPR_NUMBER, 10, 0};
  // Preset so that the check below proves the failed conversion stored a 0.
  got = 7;
  CONVERTVAL(&bad, 0, &n, &num, &err, &got);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(got, 0);
}

}  // namespace

// Formatted number texts against number formats.
#include "core/numparse.h"
#include "fixture.h"

namespace {

using NumberTextTest = LayerTest;

TEST_F(NumberTextTest, AffixesDigitsAndLimits) {
  struct Case {
    // With 3 as the middle number, a minus sign uses up a place just as a digit does: -123 is
    // refused like 1234, while 007 fits.
    NumberFormat format;
    const char* text;
    int16_t ok;
    double value;
  } cases[] = {
      {{0, 5, 2}, "(1,234.50)", 1, -1234.5}, {{0, 5, 2}, "%%5", 0, 0},
      {{0, 5, 2}, "1.2.3", 0, 0},            {{0, 5, 2}, "(5", 0, 0},
      {{0, 5, 2}, "$12.5", 1, 12.5},         {{0, 5, 2}, "-12", 1, -12},
      {{0, 3, 0}, "1234", 0, 0},             {{0, 3, 0}, "-123", 0, 0},
      {{0, 3, 0}, "007", 1, 7},              {{0, 5, 2}, "5)", 0, 0},
      {{0, 5, 2}, "--5", 0, 0},              {{0, 5, 2}, "", 0, 0},
      {{0, 0, -1}, "3.25", 1, 3.25},         {{0, 15, -2}, "40000", 1, 40000},
  };
  for (const Case& c : cases) {
    // No row expects -99, so an accepted text whose value was not stored fails the comparison.
    double v = -99;
    const uint16_t flag = 1;
    EXPECT_EQ(ParseFormattedNumber(c.format, c.text, &v, &flag), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  double v = 0;
  const uint16_t limited = 0;
  // The table's last row accepts this text with the flag at 1; at 0 the limit is 32767, the
  // largest signed 16-bit number.
  EXPECT_EQ(ParseFormattedNumber({0, 15, -2}, "40000", &v, &limited), 0);
  EXPECT_EQ(ParseFormattedNumber({0, 15, -2}, "32767", &v, &limited), 1);
}

}  // namespace

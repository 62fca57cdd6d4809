// International settings from WIN.INI [intl] into the locale record and the expression
// library's environment, and the collation list.
#include <cstring>

#include "core/intl.h"
#include "core/registry.h"
#include "fixture.h"
#include "talwexpr.h"
#include "win/profile.h"

namespace {

using IntlTest = LayerTest;

// Writes no [intl] keys and makes no load call of its own, so it reads what the fixture's setup
// left behind.
TEST_F(IntlTest, WithoutIntlSectionTheDefaultsHold) {
  const LocaleRecord* l = Locale();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->country, 1);
  EXPECT_STREQ(l->language, "ENU");
  EXPECT_EQ(l->dateOrder, 0);
  EXPECT_EQ(l->dateSep, '/');
  EXPECT_EQ(l->decimalSep, '.');
  EXPECT_EQ(l->thousandSep, ',');
  EXPECT_EQ(l->listSep, ',');
  EXPECT_EQ(l->timeSep, ':');
  EXPECT_STREQ(l->amText, "AM");
  EXPECT_STREQ(l->pmText, "PM");
  EXPECT_STREQ(l->currency, "$");
  EXPECT_EQ(l->currencyDigits, 2);
  EXPECT_EQ(l->codePage, 1252);
  // The environment has its own separator and currency fields, so they are checked apart from the
  // locale record.
  ExprEnv* env = LayerExprEnv();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->decimalSep, '.');
  EXPECT_EQ(env->dateSep, '/');
  EXPECT_STREQ(env->currency, "$");
}

TEST_F(IntlTest, ShortDateFormatsAndSeparatorFixUps) {
  struct Case {
    const char* shortDate;
    const char* decimal;
    const char* list;
    // The order is 0 for month first, 1 for day first and 2 for year first; a lone "d" gives 1 and
    // the separator '/'.
    int monthZero, dayZero, fourDigits, order;
    // The decimal separator wins a clash: "," for both turns the list separator into ';', and ";"
    // for both turns it into ','. The decimal "x" is not taken and gives '.'.
    char dateSep, decimalSep, listSep;
  } cases[] = {
      {"dd.MM.yyyy", ".", ",", 1, 1, 1, 1, '.', '.', ','},
      {"yy-M-d", ".", ",", 0, 0, 0, 2, '-', '.', ','},
      {"d", ".", ",", 0, 0, 0, 1, '/', '.', ','},
      {"M/d/yy", ",", ",", 0, 0, 0, 0, '/', ',', ';'},
      {"M/d/yy", ";", ";", 0, 0, 0, 0, '/', ';', ','},
      {"M/d/yy", "x", ",", 0, 0, 0, 0, '/', '.', ','},
  };
  // Each row writes all three keys, so nothing carries over from the row before.
  for (const Case& c : cases) {
    WriteProfileString("intl", "sShortDate", c.shortDate);
    WriteProfileString("intl", "sDecimal", c.decimal);
    WriteProfileString("intl", "sList", c.list);
    ASSERT_EQ(LoadIntlSettings(LayerExprEnv()), 1);
    const LocaleRecord* l = Locale();
    EXPECT_EQ(l->monthLeadingZero, c.monthZero) << c.shortDate;
    EXPECT_EQ(l->dayLeadingZero, c.dayZero) << c.shortDate;
    EXPECT_EQ(l->fourDigitYear, c.fourDigits) << c.shortDate;
    EXPECT_EQ(l->dateOrder, c.order) << c.shortDate;
    EXPECT_EQ(l->dateSep, c.dateSep) << c.shortDate;
    // The last three rows share one short date, so the message shows the separators instead.
    EXPECT_EQ(l->decimalSep, c.decimalSep) << c.decimal << c.list;
    EXPECT_EQ(l->listSep, c.listSep) << c.decimal << c.list;
    EXPECT_EQ(LayerExprEnv()->dateOrder, c.order);
  }
}

TEST_F(IntlTest, CollationListKeepsOneOfEachEqualGroup) {
  const std::string& list = CollationList();
  EXPECT_NE(list.find('A'), std::string::npos);
  EXPECT_EQ(list.find('a'), std::string::npos);  // equal to 'A', which comes first
  EXPECT_LT(list.find('A'), list.find('B'));
  // One entry for each nonzero byte value would make 255, so a shorter list shows that equal
  // characters were merged.
  EXPECT_LT(list.size(), 255u);
}

}  // namespace

// CTime and CTimeSpan: calendar fields and formats with English names in any locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "afx.h"

namespace {

// Runs each test in UTC and under a German time locale, then restores the process state. The
// environment and the locale are shared by the whole process, so without TearDown the settings
// would leak into other tests.
class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable.
    oldTz_ = tz ? tz : "";
    // Separates an unset TZ from an empty one, so that TearDown can unset it again.
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC0", 1);
    tzset();
    // The names must stay English even when the process runs in another language.
    std::setlocale(LC_TIME, "de_DE.UTF-8");
  }
  void TearDown() override {
    std::setlocale(LC_TIME, "C");
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::string oldTz_;
  bool hadTz_ = false;
};

TEST_F(TimeTest, FieldsAndFormat) {
  CTime t(1995, 12, 19, 14, 3, 9);
  // 9483 days of 86400 seconds since 1970 plus 50589 seconds for 14:03:09. This holds because the
  // fixture sets UTC.
  EXPECT_EQ(t.GetTime(), 819381789);
  EXPECT_EQ(t.GetYear(), 1995);
  EXPECT_EQ(t.GetMonth(), 12);
  EXPECT_EQ(t.GetDay(), 19);
  EXPECT_EQ(t.GetHour(), 14);
  EXPECT_EQ(t.GetMinute(), 3);
  EXPECT_EQ(t.GetSecond(), 9);
  // Days count from Sunday as 1.
  EXPECT_EQ(t.GetDayOfWeek(), 3);  // a Tuesday
  struct Case {
    const char* fmt;
    const char* want;
  };
  const Case cases[] = {
      {"%B %d, %Y %H:%M", "December 19, 1995 14:03"},
      {"%B %d, %Y %I:%M%p", "December 19, 1995 02:03PM"},
      {"%m/%d %H:%M", "12/19 14:03"},
      {"%a %A %b %y %j %S %%", "Tue Tuesday Dec 95 353 09 %"},
      {"%c", "12/19/95 14:03:09"},
  };
  for (const Case& c : cases) EXPECT_STREQ(t.Format(c.fmt), c.want) << c.fmt;
  // Hour 0 is shown as 12 on the twelve-hour clock.
  EXPECT_STREQ(CTime(1996, 1, 1, 0, 0, 0).Format("%I %p"), "12 AM");
  // The formatted result is limited to 127 characters. That is not a multiple of four, so the last
  // year is cut in the middle.
  EXPECT_EQ(t.Format("%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y")
                .GetLength(),
            127);
}

TEST_F(TimeTest, Spans) {
  CTime a(1995, 12, 31, 23, 0, 0);
  // The arguments are days, hours, minutes and seconds: 23:00 plus 2:30 is 01:30 on 1 January
  // 1996.
  CTime b = a + CTimeSpan(0, 2, 30, 0);
  EXPECT_EQ(b.GetYear(), 1996);
  CTimeSpan d = b - a;
  // The total counts the whole span, 2 * 60 + 30 = 150, while GetHours and GetMinutes return its
  // separate parts.
  EXPECT_EQ(d.GetTotalMinutes(), 150);
  EXPECT_EQ(d.GetHours(), 2);
  EXPECT_EQ(d.GetMinutes(), 30);
  // 86400 + 3600 + 60 + 1 = 90061.
  EXPECT_EQ(CTimeSpan(1, 1, 1, 1).GetTotalSeconds(), 90061);
  EXPECT_LT(a, b);
  // A single argument is in seconds; 9000 is the same 150 minutes, which brings b back to a.
  b -= CTimeSpan(9000);
  EXPECT_EQ(a, b);
}

// The current time comes from the platform's clock, which tests can set.
TEST_F(TimeTest, CurrentTimeFromThePlatformClock) {
  ASSERT_TRUE(WinClockSetLocal(1995, 12, 19, 14, 3, 9));
  EXPECT_STREQ(CTime::GetCurrentTime().Format("%B %d, %Y %I:%M%p"), "December 19, 1995 02:03PM");
  // The step is in milliseconds: one minute takes 14:03:09 to 14:04:09.
  WinClockAdvance(60000);
  EXPECT_EQ(CTime::GetCurrentTime().GetMinute(), 4);
  // The set clock is shared state, so it has to be released for code that runs later.
  WinClockUseReal();
  EXPECT_GT(CTime::GetCurrentTime().GetYear(), 2000);
}

}  // namespace

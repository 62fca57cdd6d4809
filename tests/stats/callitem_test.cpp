/*
 * Checks call schedules from text to result: the numbers that Prepare derives, the ranges that
 * Validate accepts, the calendar helpers and the time that NextCallTime picks. Schedule fills an
 * item with texts and prepares it, so the derived fields are ready when a test reads them.
 * NextCallTime depends on the current time, which the tests set through the virtual clock
 * beforehand. The fixture fixes the time zone for the whole suite and returns to the real clock
 * after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "stats/items/callitem.h"
#include "win/clock.h"

namespace {

// Central European time: summer time from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
class CallScheduleTest : public ::testing::Test {
 protected:
  // tzset makes the C library take up the new TZ. Without a fixed zone the summer time cases would
  // depend on the machine.
  static void SetUpTestSuite() {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  // The virtual clock outlives the test that set it, so it has to be undone here.
  void TearDown() override { WinClockUseReal(); }

  // Takes local time in the zone set above, so equal clock times before and after a change to
  // summer time are not a multiple of 24 hours apart.
  static time_t At(int y, int mo, int d, int h, int mi) { return CTime(y, mo, d, h, mi, 0).GetTime(); }

  struct Texts {
    const char* time;
    const char* date;
    const char* days;
    const char* hours;
    const char* weeks;
    const char* size = "0";
  };
  // Prepare comes last because it derives the numbers from the texts; a text changed later needs
  // another call.
  static CCallItem Schedule(const Texts& t) {
    CCallItem item;
    item.m_time = t.time;
    item.m_date = t.date;
    item.m_days = t.days;
    item.m_hours = t.hours;
    item.m_weeks = t.weeks;
    item.m_size = t.size;
    item.Prepare();
    return item;
  }
};

TEST_F(CallScheduleTest, ReadsTheScheduleTexts) {
  struct Case {
    Texts texts;
    BYTE automatic;
    WORD timeValue;
    // Day masks count from Sunday as bit 0, so _MTWTF_ is 2+4+8+16+32 = 62. Week masks have week 1
    // as bit 0 and the last week as 32: "13" is 1+4 = 5, and "any" is 15+32 = 47. In the date
    // field, 50 stands for any, 51 for last and 52 for none.
    BYTE date, days, first, last, weeks;
  } cases[] = {
      {{"auto/90", "any", "any", "8-18", "any"}, 1, 90, 50, 127, 8, 18, 47},
      {{"AutoInt/30", "LAST", "_MTWTF_", "0-0", "13"}, 1, 30, 51, 62, 0, 23, 5},
      {{"730", "none", "X______", "8-24", "last"}, 0, 730, 52, 1, 8, 23, 32},
      {{" +15", "12", "", "22-6", "None"}, 0, 15, 12, 0, 22, 6, 0},
      {{"", "", "SMTWTFSX", "24-24", "6"}, 0, 0, 0, 255, 23, 23, 0},
      {{"x", "", "any", "8 - 18", "5x1"}, 0, 0, 0, 127, 0, 0, 17},  // a spaced range is no range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.time);
    const CCallItem item = Schedule(c.texts);
    EXPECT_EQ(item.m_automatic, c.automatic);
    EXPECT_EQ(item.m_timeValue, c.timeValue);
    EXPECT_EQ(item.m_dateCode, c.date);
    EXPECT_EQ(item.m_dayMask, c.days);
    EXPECT_EQ(item.m_firstHour, c.first);
    EXPECT_EQ(item.m_lastHour, c.last);
    EXPECT_EQ(item.m_weekMask, c.weeks);
  }
}

// Validate has to judge the number as written, not what is left of it in a narrow field: 67936 -
// 65536 is 2400 and 306 - 256 is 50, and both would pass.
TEST_F(CallScheduleTest, ChecksTheRangesOfTheFullValues) {
  struct Case {
    Texts texts;
    BOOL valid;
  } cases[] = {
      {{"auto/90", "any", "any", "8-18", "any"}, TRUE},
      {{"auto/0", "any", "any", "8-18", "any"}, FALSE},
      {{"auto/1440", "any", "any", "8-18", "any"}, TRUE},
      {{"auto/1441", "any", "any", "8-18", "any"}, FALSE},
      {{"2400", "any", "any", "8-18", "any"}, TRUE},
      {{"2401", "any", "any", "8-18", "any"}, FALSE},
      {{"-5", "any", "any", "8-18", "any"}, FALSE},
      {{"67936", "any", "any", "8-18", "any"}, FALSE},  // 2400 in 16 bits
      {{"600", "31", "any", "8-18", "any"}, TRUE},
      {{"600", "0", "any", "8-18", "any"}, FALSE},
      {{"600", "32", "any", "8-18", "any"}, FALSE},
      {{"600", "306", "any", "8-18", "any"}, FALSE},  // "any" in 8 bits
      {{"600", "any", "any", "23-22", "any"}, TRUE},
      {{"600", "any", "any", "25-6", "any"}, FALSE},
      {{"600", "any", "any", "264-280", "any"}, FALSE},  // 8-24 in 8 bits
      {{"600", "any", "any", "8-18", "any", "9999"}, TRUE},
      {{"600", "any", "any", "8-18", "any", "10000"}, FALSE},
      {{"600", "any", "any", "8-18", "any", "any"}, TRUE},
  };
  for (const auto& c : cases) {
    CCallItem item = Schedule(c.texts);
    EXPECT_EQ(item.Validate(), c.valid) << c.texts.time << " " << c.texts.date << " " << c.texts.hours << " "
                                        << c.texts.size;
  }
  CCallItem item = Schedule({"600", "any", "any", "8-18", "any"});
  // Set directly after Prepare, so this shows that Validate looks at the field itself and refuses
  // 10000 here as it does for the size.
  item.m_min = 10000;
  EXPECT_FALSE(item.Validate());
  // The item is reused: a valid record after an invalid one is valid.
  item = Schedule({"600", "306", "any", "8-18", "any"});
  // The second Prepare must also clear what the invalid date left behind, or the item would stay
  // invalid.
  item.m_date = "3";
  item.Prepare();
  EXPECT_TRUE(item.Validate());
}

TEST_F(CallScheduleTest, CalendarOperations) {
  EXPECT_EQ(DaysInMonth(2, 2026), 28);
  EXPECT_EQ(DaysInMonth(2, 2028), 29);
  // A year divisible by 100 is a leap year only if 400 divides it too, which separates 2100 from
  // 2000.
  EXPECT_EQ(DaysInMonth(2, 2100), 28);
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(4, 2026), 30);
  // June 2026 begins on a Monday: week 1 is the 1st to the 6th, week 5 the 28th on.
  EXPECT_EQ(WeekOfMonth(At(2026, 6, 6, 12, 0)), 1);
  // Weeks begin on Sunday, and 7 June 2026 is one, so week 2 starts here although only six days
  // have passed.
  EXPECT_EQ(WeekOfMonth(At(2026, 6, 7, 12, 0)), 2);
  EXPECT_EQ(WeekOfMonth(At(2026, 6, 30, 12, 0)), 5);
  // The 1st alone is week 1; Sundays fall on the 2nd, 9th, 16th, 23rd and 30th, which puts the
  // 31st in week 6.
  EXPECT_EQ(WeekOfMonth(At(2026, 8, 31, 12, 0)), 6);  // August 2026 begins on a Saturday
  // Wednesday goes back to Sunday the 7th, and the time of day is kept.
  EXPECT_EQ(StartOfWeek(At(2026, 6, 10, 9, 30)), At(2026, 6, 7, 9, 30));
  EXPECT_EQ(StartOfWeek(At(2026, 6, 3, 9, 30)), At(2026, 6, 1, 9, 30));  // not before the 1st
  EXPECT_EQ(FirstOfNextMonth(At(2026, 12, 31, 9, 30)), At(2027, 1, 1, 9, 30));
  EXPECT_EQ(FirstOfNextMonth(At(2026, 3, 15, 9, 30)), At(2026, 4, 1, 9, 30));  // across summer time
  // Hour 40 is 24 + 16, so the result is 16:00 on the next day.
  EXPECT_EQ(SetTimeOfDay(At(2026, 6, 10, 9, 30), 40, 0, 0), At(2026, 6, 11, 16, 0));
}

// When a day, week or date rule moves the call to a later day, it lands on the start of the
// window, not on the fixed time. On Friday at 19:00, "600" first gives Saturday 10:00; Saturday is
// not allowed, so the call moves to Monday at 8:00. An interval that misses the window moves to
// its first hour but keeps its minutes: 12:30 becomes 22:30.
TEST_F(CallScheduleTest, NextCallTime) {
  struct Case {
    const char* what;
    time_t now;
    Texts texts;
    // Schedules that no day can meet, such as day 31 in week 1, must end the search with 0 and not
    // keep it running.
    time_t next;  // 0: none
  } cases[] = {
      {"interval inside the window", At(2026, 6, 10, 10, 0), {"auto/90", "any", "any", "8-18", "any"},
       At(2026, 6, 10, 11, 30)},
      {"interval across a midnight window", At(2026, 6, 10, 12, 0), {"auto/30", "any", "any", "22-6", "any"},
       At(2026, 6, 10, 22, 30)},
      {"fixed time passed: tomorrow", At(2026, 6, 10, 11, 0), {"600", "any", "any", "0-0", "any"},
       At(2026, 6, 11, 10, 0)},
      {"fixed time to come: today", At(2026, 6, 10, 9, 0), {"600", "any", "any", "0-0", "any"},
       At(2026, 6, 10, 10, 0)},
      {"2400 is 16:00 the next day", At(2026, 6, 10, 9, 0), {"2400", "any", "any", "0-0", "any"},
       At(2026, 6, 11, 16, 0)},
      {"Friday evening to Monday's window", At(2026, 6, 12, 19, 0), {"600", "any", "_MTWTF_", "8-18", "any"},
       At(2026, 6, 15, 8, 0)},
      {"weeks 1 and 3 from week 2", At(2026, 6, 10, 12, 0), {"600", "any", "any", "0-0", "13"},
       At(2026, 6, 14, 0, 0)},
      {"week 1 from week 2: next month", At(2026, 6, 10, 12, 0), {"600", "any", "any", "0-0", "1"},
       At(2026, 7, 1, 0, 0)},
      {"last week", At(2026, 6, 10, 12, 0), {"600", "any", "any", "0-0", "last"}, At(2026, 6, 28, 0, 0)},
      {"last day of a 30-day month", At(2026, 4, 10, 12, 0), {"600", "last", "any", "0-0", "any"},
       At(2026, 4, 30, 0, 0)},
      {"day 31 skips a 30-day month", At(2026, 4, 10, 12, 0), {"600", "31", "any", "0-0", "any"},
       At(2026, 5, 31, 0, 0)},
      {"day passed: next month", At(2026, 12, 20, 12, 0), {"600", "5", "any", "0-0", "any"},
       At(2027, 1, 5, 0, 0)},
      {"29 February", At(2027, 3, 1, 12, 0), {"600", "29", "any", "0-0", "any"}, At(2027, 3, 29, 0, 0)},
      {"fixed time over the spring change", At(2026, 3, 28, 11, 0), {"600", "any", "any", "0-0", "any"},
       At(2026, 3, 29, 10, 0)},
      {"fixed time over the autumn change", At(2026, 10, 24, 11, 0), {"600", "any", "any", "0-0", "any"},
       At(2026, 10, 25, 10, 0)},
      {"no date", At(2026, 6, 10, 12, 0), {"600", "none", "any", "8-18", "any"}, 0},
      {"no week", At(2026, 6, 10, 12, 0), {"600", "any", "any", "8-18", "6"}, 0},
      {"no weekday", At(2026, 6, 10, 12, 0), {"600", "any", "_______", "8-18", "any"}, 0},
      {"only the eighth weekday", At(2026, 6, 10, 12, 0), {"600", "any", "_______X", "8-18", "any"}, 0},
      {"an empty window", At(2026, 6, 10, 12, 0), {"600", "any", "any", "8-8", "any"}, 0},
      {"day 31 never in week 1", At(2026, 6, 10, 12, 0), {"600", "31", "any", "0-0", "1"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock must be set before NextCallTime runs, as that is where the call takes its starting
    // point.
    WinClockUseVirtual(c.now);
    const CCallItem item = Schedule(c.texts);
    // With the schedule known to be valid, a result of 0 can only mean that no time fits.
    ASSERT_TRUE(const_cast<CCallItem&>(item).Validate());
    EXPECT_EQ(static_cast<time_t>(NextCallTime(item)), c.next);
  }
}

// An interval counts elapsed time, while a fixed time keeps its clock time across a change. The
// window 0-0 covers the whole day, so it does not move the result.
TEST_F(CallScheduleTest, AnIntervalOverTheSpringChangeCountsRealMinutes) {
  WinClockUseVirtual(At(2026, 3, 29, 1, 30));
  const CCallItem item = Schedule({"auto/60", "any", "any", "0-0", "any"});
  const time_t next = NextCallTime(item);
  // One hour after 01:30 the clock has jumped from 02:00 to 03:00, so it shows 03:30.
  EXPECT_EQ(next, At(2026, 3, 29, 1, 30) + 3600);
  EXPECT_EQ(CTime(next).GetHour(), 3);  // 02:30 does not exist that night
}

}  // namespace

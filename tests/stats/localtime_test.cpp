// StatMakeLocalTime against mktime: every minute of the days on which zones change their
// offset, fields out of range, and a change of TZ between calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "afx.h"
#include "stats/items/localtime.h"

namespace {

// What mktime gives.
time_t Mktime(int y, int mo, int d, int h, int mi, int s, int isdst = -1) {
  return CTime(y, mo, d, h, mi, s, isdst).GetTime();
}

// True when the local time comes twice (the hour given back in autumn): mktime then picks
// one of two moments by what it was last asked.
bool ComesTwice(int y, int mo, int d, int h, int mi) {
  const time_t a = Mktime(y, mo, d, h, mi, 0, 0), b = Mktime(y, mo, d, h, mi, 0, 1);
  if (a == b) return false;
  struct tm ta, tb;
  localtime_r(&a, &ta);
  localtime_r(&b, &tb);
  return ta.tm_hour == h && ta.tm_min == mi && tb.tm_hour == h && tb.tm_min == mi;
}

void UseZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

TEST(LocalTimeTest, GivesWhatMktimeGivesAcrossOffsetChanges) {
  struct Day {
    const char* zone;
    int y, mo, d;
  };
  // Spring and autumn changes of three zones (Lord Howe moves by half an hour), a plain
  // day, and the last day a 32-bit moment reaches.
  const Day days[] = {{"Europe/Berlin", 2026, 3, 29},     {"Europe/Berlin", 2026, 10, 25},
                      {"America/New_York", 2026, 3, 8},   {"America/New_York", 2026, 11, 1},
                      {"Australia/Lord_Howe", 2026, 4, 5}, {"Australia/Lord_Howe", 2026, 10, 4},
                      {"UTC", 2026, 12, 27},              {"Europe/Berlin", 2038, 1, 18}};
  for (const Day& day : days) {
    UseZone(day.zone);
    SCOPED_TRACE(testing::Message() << day.zone << " " << day.y << "-" << day.mo << "-" << day.d);
    // Twice, so that the second pass meets the minutes kept by the first.
    for (int pass = 0; pass < 2; ++pass)
      for (int h = 0; h < 24; ++h)
        for (int mi = 0; mi < 60; ++mi) {
          const int s = (h * 7 + mi) % 60;
          if (ComesTwice(day.y, day.mo, day.d, h, mi)) continue;
          const time_t want = Mktime(day.y, day.mo, day.d, h, mi, s);
          ASSERT_EQ(StatMakeLocalTime(day.y, day.mo, day.d, h, mi, s), want) << h << ":" << mi << ":" << s;
        }
  }
}

TEST(LocalTimeTest, FieldsOutOfRangeRollOverAndAZoneChangeIsFollowed) {
  UseZone("Europe/Berlin");
  EXPECT_EQ(StatMakeLocalTime(2026, 1, 32, 0, 0, 0), Mktime(2026, 2, 1, 0, 0, 0));
  EXPECT_EQ(StatMakeLocalTime(2026, 13, 1, 24, 61, 75), Mktime(2026, 13, 1, 24, 61, 75));
  const time_t berlin = StatMakeLocalTime(2026, 7, 1, 12, 0, 0);
  UseZone("UTC");
  const time_t utc = StatMakeLocalTime(2026, 7, 1, 12, 0, 0);
  EXPECT_EQ(berlin - utc, -2 * 3600);
  EXPECT_EQ(utc, Mktime(2026, 7, 1, 12, 0, 0));
}

}  // namespace

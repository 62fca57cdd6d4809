#include "stats/items/localtime.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "afx.h"

namespace {

time_t MakeTime(int year, int month, int day, int hour, int minute, int second) {
  return CTime(year, month, day, hour, minute, second, -1).GetTime();
}

// The moments of the last minutes converted, by a hash of the minute.
struct MinuteEntry {
  uint64_t key = 0;  // 0: empty
  time_t moment = 0;
};
constexpr size_t kEntries = 4096;  // more than the minutes of a day
thread_local MinuteEntry t_minutes[kEntries];
thread_local std::string t_zone;  // TZ as the kept minutes were converted under

// Forgets the kept minutes when TZ names another zone than it did.
void FollowZone() {
  const char* tz = getenv("TZ");
  const std::string zone = tz ? std::string("=") + tz : std::string();
  if (zone == t_zone) return;
  t_zone = zone;
  for (MinuteEntry& e : t_minutes) e = MinuteEntry();
}

}  // namespace

time_t StatMakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  // Only a minute inside its ranges is kept: within one minute the moment grows with the
  // seconds (zones change their offset on whole minutes).
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return MakeTime(year, month, day, hour, minute, second);
  FollowZone();
  const uint64_t key = ((((static_cast<uint64_t>(year) * 13 + static_cast<uint64_t>(month)) * 32 +
                          static_cast<uint64_t>(day)) * 24 + static_cast<uint64_t>(hour)) * 60 +
                        static_cast<uint64_t>(minute)) + 1;
  MinuteEntry& e = t_minutes[(key * 0x9E3779B97F4A7C15ull) >> 52];
  if (e.key != key) {
    const time_t moment = MakeTime(year, month, day, hour, minute, 0);
    if (moment == static_cast<time_t>(-1)) return MakeTime(year, month, day, hour, minute, second);
    e.key = key;
    e.moment = moment;
  }
  return e.moment + second;
}

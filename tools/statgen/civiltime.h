// Wall-clock times of the simulated network, counted in minutes from 1 January 1970
// 00:00 without any time zone: the statistics lines carry local wall-clock digits, and
// the reader gives them its own zone, so the generator never needs one.
#pragma once

#include <cstdint>
#include <string>

namespace statgen {

struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
};

// Minutes from 1970-01-01 00:00 to the given wall-clock time.
int64_t MinutesFromCivil(const CivilTime& t);

// The wall-clock time that lies the given number of minutes after 1970-01-01 00:00.
CivilTime CivilFromMinutes(int64_t minutes);

// Weekday of a minute count: 0 Sunday to 6 Saturday.
int WeekdayOf(int64_t minutes);

// The twelve digits YYMMDDhhmmss of a statistics date value.
std::string StatDateText(int64_t minutes, int seconds);

// Reads "YYYY-MM-DDTHH:MM". False when the text is not of that form or not a valid time.
bool ParseCivilTime(const std::string& text, CivilTime* out);

}  // namespace statgen

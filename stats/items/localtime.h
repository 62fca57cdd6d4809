// Local calendar fields to a moment, for code that converts one for every record.
//
// mktime() looks at the time zone file again on every call (a system call each time); the
// intake converts one or two dates of every record. StatMakeLocalTime gives what mktime
// gives (tm_isdst -1: the zone decides daylight saving) and keeps the moments of the
// minutes it converted, so that the zone is asked once per minute of data. A change of TZ
// drops what it kept; a change of the system's zone file while the program runs is seen
// as the platform's local-time conversions see it (they read the zone once).
#pragma once

#include <ctime>

// The moment of the local date and time (month 1-12). Fields out of their ranges roll
// over as mktime rolls them; -1 when mktime fails.
time_t StatMakeLocalTime(int year, int month, int day, int hour, int minute, int second);

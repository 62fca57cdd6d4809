// The date and time format of the clock and of STATUS.LOG, from WIN.INI [intl].
#pragma once

#include <ctime>
#include <string>

#include "afxwin.h"

struct CIntlSettings {
  char sTime[2] = ":";             // time separator (1 character)
  char s1159[5] = "AM";            // morning suffix (up to 4)
  char s2359[5] = "PM";            // afternoon suffix (up to 4)
  char sShortDate[11] = "MM/dd/yy";  // short date picture (up to 10)
  int16_t iTime = 0;               // nonzero: 24-hour clock
  int16_t iTLzero = 1;             // nonzero: hours with a leading zero

  // Reads the six values from WIN.INI [intl], with the defaults above.
  void Read();
};

// The local date and time of t as the settings give it: the date in the order and with the
// widths of sShortDate (the year only when withYear is set), two blanks, then the time
// ("12/19/95  02:03 PM" with the defaults).
std::string FormatDateTime(time_t t, BOOL withYear, const CIntlSettings& settings);

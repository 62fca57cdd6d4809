// The router call schedule: one entry of a post office's schedule (record type 53), read
// from its texts, and the next time it lets the router call.
//
// The record is never stored in a table. Its only effect is the post office's next date,
// the earliest coming call among the entries reported for it, which the late-statistics
// check compares with the clock.
//
// All times are local (the process's time zone, daylight saving included). Weeks of a
// month are counted from Sunday: day d lies in week (d - 1 + weekday of the 1st) / 7 + 1,
// so the first week may be short and a month has up to six weeks.
#pragma once

#include <memory>

#include "stats/items/statitem.h"

class CCallItem : public CStatItem {
 public:
  enum : BYTE { kDateAny = 50, kDateLast = 51, kDateNone = 52 };  // date codes besides 1-31
  enum : BYTE { kDaysAny = 127 };                                 // weekday mask
  enum : BYTE { kWeeksAny = 47, kWeeksLast = 32, kWeeksNone = 0 };  // week masks

  CString m_local;  // the reporting post office
  STATTIME m_opdate = 0;
  BYTE m_automatic = 0;   // 1: every m_timeValue minutes; 0: at m_timeValue minutes after midnight
  WORD m_timeValue = 0;
  CString m_pri, m_exch;  // kept, not used
  WORD m_min = 0;         // range-tested, not used otherwise
  WORD m_sizeValue = 0;   // range-tested, not used otherwise
  BYTE m_dateCode = 0;    // 1-31: that day of the month, or one of the codes above
  BYTE m_dayMask = 0;     // bit i: weekday i (0 Sunday) allowed
  BYTE m_firstHour = 0;   // the calling window, 0-23; first > last spans midnight
  BYTE m_lastHour = 0;
  BYTE m_weekMask = 0;    // bits 0-4: weeks 1-5 of the month, or one of the masks above
  CString m_con;          // kept, not used
  BYTE m_lst = 0;         // kept, not used
  CString m_time, m_size, m_date, m_days, m_hours, m_weeks;  // the schedule texts as received

  // Reads the schedule texts into the number fields. A number too wide for its field
  // makes the schedule invalid instead of being cut down to some other valid value.
  void Prepare() override;
  // TRUE when every number is in range; an invalid schedule is dropped without a message.
  BOOL Validate() override;
  // Moves the post office's next date to the schedule's next call when that is earlier
  // or the stored one has passed. Always FALSE: the record is never stored.
  BOOL ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts* alerts) override;

 private:
  BOOL m_unfit = FALSE;  // Prepare read a number that its field cannot hold
};

// Days of a month (1-12) of the Gregorian calendar.
int DaysInMonth(int month, int year);
// The week of the month of t's day, from 1.
int WeekOfMonth(time_t t);
// t moved back to the Sunday of its week, but not before the 1st; time of day kept.
time_t StartOfWeek(time_t t);
// The first of the month after t's; time of day kept.
time_t FirstOfNextMonth(time_t t);
// t's date at h:m:s (values past the day's end roll into the following days).
time_t SetTimeOfDay(time_t t, int h, int m, int s);

// The next call time of the schedule from now (the platform clock), or 0 when it allows
// no call within a year.
STATTIME NextCallTime(const CCallItem& item);

// A new item of the kind a "Stat" record type is read into, or nullptr for a type the
// parser does not know.
std::unique_ptr<CStatItem> NewStatItem(WORD recordType);

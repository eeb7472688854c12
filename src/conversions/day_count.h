// The day count that date arithmetic runs on: consecutive days of the
// proleptic Gregorian calendar, numbered so that every day from 1901 to
// 2099 has the number its stored binary date word holds (1 January 2000 is
// 730116), which is also the clock's day number. Unlike the stored
// numbering (date_internal.h) it has no gap and no doubled day at the turn
// of 1900 and 2100 (docs/dates.md).
#pragma once

#include <cstdint>

namespace vorn {

// The day of a full year, month (1-12) and day of the month.
int64_t gregorian_day(int full_year, int month, int day);
// The inverse: the full year, month and day of a day count.
void gregorian_date(int64_t count, int& full_year, int& month, int& day);
// Index of the weekday name of a day count: 1 Monday .. 7 Sunday.
int gregorian_weekday(int64_t count);

}  // namespace vorn

// The internal date and the date value descriptor.
//
// Every date conversion passes through the internal date: 8 signed bytes,
// century, year, month, day, hour, minute, second, hundredths. Elements are
// numbered from the most significant: 8 century ... 1 hundredths, so element
// n lives at byte 8 - n.
//
//   all bytes 0xFF   the null date (a blank field)
//   all bytes 0      the zero date
//   an element 0xFF  absent (-1)
//   an element 0xBF  unknown (-65): displays as question marks
//
// A date field holds a contiguous range of elements (highest, lowest); the
// descriptor below says which, and in which form the value is kept.
#pragma once

#include <cstdint>

namespace vorn {

// Element numbers.
enum DateElement : int {
  kHundredths = 1, kSecond = 2, kMinute = 3, kHour = 4, kDay = 5, kMonth = 6, kYear = 7, kCentury = 8
};

constexpr int8_t kDateAbsent = -1;    // 0xFF
constexpr int8_t kDateUnknown = -65;  // 0xBF

// Storage types of dates (and the types a mask compilation starts from).
enum DateType : uint8_t {
  kDateCompileChar = 1,     // compiles to 3 or 4
  kDateCharJulian = 3,
  kDateChar = 4,
  kDateCompileBinary = 5,   // compiles to 6 or 7
  kDateBinaryJulian = 6,
  kDateBinary = 7,
  kDateCompilePacked = 8,   // compiles to 9 or 10
  kDatePackedJulian = 9,
  kDatePacked = 10,
  kDateText16 = 15,
};

// Longest date mask, source or compiled.
constexpr int kDateMaskMax = 60;

// The date value descriptor: one side of a date conversion.
struct date_desc {
  uint16_t length = 0;       // stored length, or display width
  void* data = nullptr;      // stored value, or display text
  uint16_t mask_len = 0;
  char* mask = nullptr;      // 60 characters; compiled in place by cv_cmpl_date_msk
  int8_t date[8] = {};       // the internal date (presence flags while a mask compiles)
  uint8_t hi = 0;            // highest element
  uint8_t lo = 0;            // lowest element
  uint8_t type = 0;          // DateType
  uint8_t julian = 0;        // the mask holds a day of the year instead of month and day
  uint8_t h24 = 0;           // no AM/PM token; on entry to compilation 0 forbids one
  uint8_t fixed_width = 0;   // display of an entry screen
  uint8_t display_side = 0;  // the descriptor describes display text
};

// ---- the internal date ----

inline int8_t& date_elem(int8_t* date, int element) { return date[8 - element]; }
inline int8_t date_elem(const int8_t* date, int element) { return date[8 - element]; }

void date_set_null(int8_t* date);
void date_set_zero(int8_t* date);
void date_set_unknown(int8_t* date);
void date_set_absent(int8_t* date);
bool date_is_null(const int8_t* date);
bool date_is_zero(const int8_t* date);

inline bool range_holds(int hi, int lo, int element) { return lo <= element && element <= hi && lo > 0; }

// ---- calendar ----

// Divisible by 400, or by 4 and not by 100.
bool is_leap_year(int year);
// Days before month 1..13 (13 gives the year's length) of a common or leap year.
int days_before_month(int year, int month);
// Days of month 1..12; 31 for any other month.
int days_in_month(int year, int month);
// The first month whose cumulative end reaches day of year d (1 .. year's days).
int month_of_day_of_year(int year, int d);

// The full year the day numbering uses: century x 100 + year, or 2000 + year
// when the range lacks the century or the century is 0.
int date_full_year(const int8_t* date, int hi);
// Days before the month plus the day (at least 1), with the full year above;
// elements outside the range count as their first value (month 1, day 1).
int date_day_of_year(const int8_t* date, int hi, int lo);
// The day number N of a full year and day of the year (see docs/dates.md).
int32_t date_day_number(int full_year, int day_of_year);

// Index of the weekday name of day number N: 1 Monday .. 7 Sunday.
inline int weekday_index(int32_t n) { return (n + 4) % 7 + 1; }

// ---- the current century ----

// Where "today" comes from: the current year by the local clock. Tests fix
// it through the seam; null restores the clock. Returns the previous source.
using CurrentYearSource = int (*)();
CurrentYearSource set_current_year_source(CurrentYearSource source);
int current_year();

}  // namespace vorn

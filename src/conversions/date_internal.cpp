/*
 * Fills and tests the 8-byte internal date and does the calendar arithmetic for it. The two
 * cumulative month tables serve both directions, from month to days and from day of the year back
 * to month. date_day_of_year gives the day that date_day_number takes together with a full year.
 * The source behind current_year is one global, so replacing it affects every caller until the old
 * one is put back.
 */
#include "conversions/date_internal.h"

#include <cstring>
#include <ctime>

#include "platform/clock.h"

namespace vorn {

namespace {

constexpr int kCommonBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kLeapBefore[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

int clock_year() {
  std::tm local{};
  local_time_now(&local, nullptr);
  return local.tm_year + 1900;
}

CurrentYearSource g_year_source = nullptr;

}  // namespace

void date_set_null(int8_t* date) { std::memset(date, 0xFF, 8); }
void date_set_zero(int8_t* date) { std::memset(date, 0, 8); }
void date_set_unknown(int8_t* date) { std::memset(date, static_cast<uint8_t>(kDateUnknown), 8); }
void date_set_absent(int8_t* date) { date_set_null(date); }

bool date_is_null(const int8_t* date) {
  for (int i = 0; i < 8; ++i)
    if (date[i] != kDateAbsent) return false;
  return true;
}

bool date_is_zero(const int8_t* date) {
  for (int i = 0; i < 8; ++i)
    if (date[i] != 0) return false;
  return true;
}

bool is_leap_year(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int days_before_month(int year, int month) {
  if (month < 1 || month > 13) return 0;
  return (is_leap_year(year) ? kLeapBefore : kCommonBefore)[month - 1];
}

int days_in_month(int year, int month) {
  if (month < 1 || month > 12) return 31;
  // December works through the 13th table entry: 365 - 334 = 31.
  return days_before_month(year, month + 1) - days_before_month(year, month);
}

int month_of_day_of_year(int year, int d) {
  const int* before = is_leap_year(year) ? kLeapBefore : kCommonBefore;
  // Day 60 gives month 2 in a leap year, where before[2] is 60, and month 3 in a common year,
  // where it is 59.
  for (int m = 1; m <= 12; ++m)
    if (before[m] >= d) return m;
  return 12;
}

int date_full_year(const int8_t* date, int hi) {
  const int year = hi >= kYear ? date_elem(date, kYear) : 0;
  const int century = hi >= kCentury ? date_elem(date, kCentury) : 0;
  return century == 0 ? 2000 + year : century * 100 + year;
}

int date_day_of_year(const int8_t* date, int hi, int lo) {
  const int y = date_full_year(date, hi);
  // A month-range date stands for the first of its month, not the day
  // before it.
  const int month = range_holds(hi, lo, kMonth) ? date_elem(date, kMonth) : 1;
  const int day = range_holds(hi, lo, kDay) ? date_elem(date, kDay) : 1;
  const int d = days_before_month(y, month) + day;
  return d < 1 ? 1 : d;
}

int32_t date_day_number(int y, int d) {
  // Day 1 of 2024 is 1 + 5 * 146097 + 6 * 1461 = 739252. Day 1 of 2025 adds 365 + 1, the 1 being
  // the leap day of 2024, and gives 739618.
  int32_t n = d + 146097 * (y / 400) + 36524 * ((y % 400) / 100) + 1461 * ((y % 100) / 4);
  if (y % 4 != 0) n += 365 * (y % 4) + 1;
  return n;
}

CurrentYearSource set_current_year_source(CurrentYearSource source) {
  CurrentYearSource old = g_year_source;
  g_year_source = source;
  return old;
}

int current_year() { return g_year_source ? g_year_source() : clock_year(); }

}  // namespace vorn

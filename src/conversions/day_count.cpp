#include "conversions/day_count.h"

namespace vorn {

namespace {

// The civil-date algorithms count from 1 March of year 0 in eras of 400
// years (146097 days), with 1 January 1970 as day 0, which holds the stored
// word 719159.
constexpr int64_t kStoredWordOf1970 = 719159;
constexpr int64_t kMarchOfYear0To1970 = 719468;
constexpr int64_t kEraDays = 146097;

}  // namespace

int64_t gregorian_day(int full_year, int month, int day) {
  const int64_t y = full_year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kEraDays + day_of_era - kMarchOfYear0To1970 + kStoredWordOf1970;
}

void gregorian_date(int64_t count, int& full_year, int& month, int& day) {
  const int64_t z = count - kStoredWordOf1970 + kMarchOfYear0To1970;
  const int64_t era = (z >= 0 ? z : z - (kEraDays - 1)) / kEraDays;
  const int64_t day_of_era = z - era * kEraDays;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  full_year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

// The stored numbering's N is the word plus 370, and its weekday formula
// (N + 4) mod 7 + 1 holds for every day of this count.
int gregorian_weekday(int64_t count) {
  const int64_t n = ((count + 370 + 4) % 7 + 7) % 7;
  return static_cast<int>(n) + 1;
}

}  // namespace vorn

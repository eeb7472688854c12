// Every stored form of a date, both ways, over one table of dates; the
// stored bytes of a few dates pinned; the binary day numbering with its
// quirks; the hour-24 boundary between the forms.
#include "conversions/date_stored_forms.h"
#include "conversions/day_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/system_services.h"
#include "date_test_support.h"
#include "support/test_env.h"

namespace vorn {
namespace {

using test::CompiledField;
using test::Date8;
using test::date8;

struct Form {
  const char* name;
  const char* mask;
  uint8_t type;
};

// All eight elements in each form.
const Form kForms[] = {
    {"character", "0807-06-05 04:03:02.01", 4},
    {"character julian", "0807.005 04:03:02.01", 3},
    {"binary", "0807060504030201", 7},
    {"binary julian", "0807005 04030201", 6},
    {"packed", "0807060504030201", 10},
    {"packed julian", "0807005040302 01", 9},
    {"sixteen", "0807060504030201", 15},
};

enum class Expect { round_trip, refused, inexact };

struct DateCase {
  const char* what;
  Date8 date;
  Expect character, binary, packed, sixteen;
};

Expect expected_for(const DateCase& c, uint8_t type) {
  switch (type) {
    case 3: case 4: return c.character;
    case 6: case 7: return c.binary;
    case 9: case 10: return c.packed;
    default: return c.sixteen;
  }
}

const Expect R = Expect::round_trip;
const Expect X = Expect::refused;
const Expect I = Expect::inexact;  // reads back the same date, reported inexact

std::vector<DateCase> date_table() {
  return {
      {"29 February of a leap year", date8(20, 24, 2, 29, 12, 34, 56, 78), R, R, R, R},
      {"28 February of a common year", date8(20, 23, 2, 28, 0, 0, 0, 1), R, R, R, R},
      {"29 February 2000, a leap century", date8(20, 0, 2, 29, 23, 59, 59, 99), R, R, R, R},
      {"1 January 1901", date8(19, 1, 1, 1, 0, 0, 0, 0), R, R, R, R},
      {"31 December 1999", date8(19, 99, 12, 31, 23, 59, 59, 99), R, R, R, R},
      {"1 January 2000", date8(20, 0, 1, 1, 0, 0, 0, 0), R, R, R, R},
      {"30 December 2099", date8(20, 99, 12, 30, 6, 7, 8, 9), R, R, R, R},
      {"1 March 1900, not a leap year", date8(19, 0, 3, 1, 1, 2, 3, 4), R, R, R, R},
      {"the null date", test::null_date(), R, R, R, R},
      {"the zero date", test::zero_date(), R, R, R, R},
      // An absent hour is a binary time word of -1; other absent elements
      // have a character and a 16-character form only.
      {"hour to hundredths absent", date8(20, 24, 7, 4, -1, -1, -1, -1), R, R, X, R},
      {"month absent", date8(20, 24, -1, 4, 10, 0, 0, 0), R, X, X, I},
      // Unknown elements only display.
      {"an unknown day", date8(20, 24, 7, kDateUnknown, 10, 0, 0, 0), X, X, X, X},
  };
}

TEST(DateForms, EachFormBothWaysOverTheTable) {
  test::fresh_engine();
  for (const Form& form : kForms) {
    CompiledField f(form.mask, form.type, 8, 1);
    ASSERT_GT(f.length, 0) << form.name;
    ASSERT_EQ(f.desc.type, form.type) << form.name;
    for (const DateCase& c : date_table()) {
      if (form.type == 3 && c.character == R && c.date[2] == kDateAbsent && c.date[0] != kDateAbsent)
        continue;  // a Julian day needs the month: an absent month writes the absent mark for both
      const std::string what = std::string(form.name) + ": " + c.what;
      f.desc.hi = 8;  // a 16-character reading sets the range it found
      f.desc.lo = 1;
      std::vector<uint8_t> stored(static_cast<size_t>(f.length), 0xEE);
      f.point_at(stored.data(), f.length);
      test::set_date(&f.desc, c.date);
      const bool written = cv_ston_date(&f.desc);
      const Expect expect = expected_for(c, form.type);
      if (expect == Expect::refused && form.type >= 6) {
        EXPECT_FALSE(written) << what;
        continue;
      }
      ASSERT_TRUE(written) << what;
      std::memset(f.desc.date, 0x55, 8);
      const bool read = cv_ntos_date(&f.desc);
      if (expect == Expect::refused) {
        EXPECT_FALSE(read) << what;  // "??" shows, but does not read back
        continue;
      }
      EXPECT_EQ(read, expect == Expect::round_trip) << what;
      EXPECT_EQ(test::date_of(f.desc), c.date) << what;
    }
  }
}

// The stored bytes of 29 February 2024, 12:34:56.78 in each form.
TEST(DateForms, StoredBytesOfOneDate) {
  test::fresh_engine();
  const Date8 date = date8(20, 24, 2, 29, 12, 34, 56, 78);
  auto store = [&](const char* mask, uint8_t type, int hi, int lo) {
    CompiledField f(mask, type, hi, lo);
    std::vector<uint8_t> out(static_cast<size_t>(f.length));
    f.point_at(out.data(), f.length);
    test::set_date(&f.desc, date);
    EXPECT_TRUE(cv_ston_date(&f.desc)) << mask;
    return out;
  };
  auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  EXPECT_EQ(text(store("0807-06-05 04:03:02.01", 4, 8, 1)), "2024-02-29 12:34:56.78");
  EXPECT_EQ(text(store("0807.005 04:03:02.01", 3, 8, 1)), "2024.060 12:34:56.78");
  EXPECT_EQ(text(store("8877 ~mU 55", 4, 8, 5)), "2024 FEBRUARY 29  ");  // a name takes its own length
  EXPECT_EQ(text(store("0807060504030201", 15, 8, 1)), "2024022912345678");
  EXPECT_EQ(text(store("0807060504030201", 15, 8, 5)), "20240229--------");

  const std::vector<uint8_t> binary = store("0807060504030201", 7, 8, 1);
  EXPECT_EQ(get_i32(binary.data(), 0), 739311 - 370);
  EXPECT_EQ(get_i32(binary.data(), 4), ((12 * 60 + 34) * 60 + 56) * 100 + 78);
  EXPECT_EQ(get_i32(store("0807005", 6, 8, 5).data(), 0), 2024060);
  EXPECT_EQ(get_i32(store("07005", 6, 7, 5).data(), 0), 24060);  // without the century
  EXPECT_EQ(get_i32(store("04030201", 7, 4, 1).data(), 0), 4529678);

  // Packed: a leading zero digit, the mask's digits, the positive sign.
  EXPECT_EQ(store("08070605", 10, 8, 5), (std::vector<uint8_t>{0x02, 0x02, 0x40, 0x22, 0x9C}));
  EXPECT_EQ(store("0807060504030201", 10, 8, 1),
            (std::vector<uint8_t>{0x02, 0x02, 0x40, 0x22, 0x91, 0x23, 0x45, 0x67, 0x8C}));
  EXPECT_EQ(store("0807005", 9, 8, 5), (std::vector<uint8_t>{0x00, 0x20, 0x24, 0x06, 0x0C}));
  // A month name stores its month number.
  EXPECT_EQ(store("0807 ~MU 05", 10, 8, 5), (std::vector<uint8_t>{0x02, 0x02, 0x40, 0x22, 0x9C}));
}

TEST(DateForms, NullAndZeroStoredForms) {
  test::fresh_engine();
  CompiledField binary("0807060504030201", 7, 8, 1);
  uint8_t words[8];
  binary.point_at(words, 8);
  test::set_date(&binary.desc, test::null_date());
  ASSERT_TRUE(cv_ston_date(&binary.desc));
  EXPECT_EQ(get_i32(words, 0), -1);
  test::set_date(&binary.desc, test::zero_date());
  ASSERT_TRUE(cv_ston_date(&binary.desc));
  EXPECT_EQ(get_i32(words, 0), 0);
  EXPECT_EQ(get_i32(words, 4), 0);

  CompiledField packed("08070605", 10, 8, 5);
  uint8_t value[5];
  packed.point_at(value, 5);
  test::set_date(&packed.desc, test::null_date());
  ASSERT_TRUE(cv_ston_date(&packed.desc));
  EXPECT_EQ(std::vector<uint8_t>(value, value + 5), (std::vector<uint8_t>{0, 0, 0, 0, 0x1D}));
  // Only -1 is the null date; another negative value is no date.
  value[4] = 0x2D;
  EXPECT_FALSE(cv_ntos_date(&packed.desc));
  // A nibble that is no digit is no date either.
  std::memcpy(value, "\x02\x02\x4A\x22\x9C", 5);
  EXPECT_FALSE(cv_ntos_date(&packed.desc));

  CompiledField sixteen("0807060504030201", 15, 8, 1);
  char text[16];
  sixteen.point_at(text, 16);
  test::set_date(&sixteen.desc, test::zero_date());
  ASSERT_TRUE(cv_ston_date(&sixteen.desc));
  EXPECT_EQ(std::string(text, 16), std::string(16, '0'));
  test::set_date(&sixteen.desc, test::null_date());
  ASSERT_TRUE(cv_ston_date(&sixteen.desc));
  EXPECT_EQ(std::string(text, 16), std::string(16, ' '));
}

// Every day from 1 January 1901 to 30 December 2099 stores a word one above
// the day before, reads back as itself, and agrees with the system's own day
// numbering (which the clock uses).
TEST(DateForms, BinaryRoundTripsEveryDayFrom1901To2099) {
  test::fresh_engine();
  CompiledField f("0807060504030201", 7, 8, 1);
  uint8_t words[8];
  f.point_at(words, 8);
  int32_t previous = 0;
  int days = 0;
  for (int year = 1901; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= days_in_month(year, month); ++day) {
        if (year == 2099 && month == 12 && day == 31) break;
        const Date8 date = date8(year / 100, year % 100, month, day, 13, 5, 7, 9);
        test::set_date(&f.desc, date);
        ASSERT_TRUE(cv_ston_date(&f.desc)) << year << "-" << month << "-" << day;
        const int32_t word = get_i32(words, 0);
        if (days > 0) ASSERT_EQ(word, previous + 1) << year << "-" << month << "-" << day;
        ASSERT_EQ(static_cast<uint32_t>(word), ss_day_number(year, month, day)) << year << "-" << month << "-" << day;
        ASSERT_EQ(word, gregorian_day(year, month, day)) << year << "-" << month << "-" << day;
        previous = word;
        ++days;
        std::memset(f.desc.date, 0, 8);
        ASSERT_TRUE(cv_ntos_date(&f.desc)) << year << "-" << month << "-" << day;
        ASSERT_EQ(test::date_of(f.desc), date) << year << "-" << month << "-" << day;
      }
    }
  }
  EXPECT_EQ(days, 72683);
}

// The day count of the date arithmetic has every day once, in order, from
// year 1 to 9999, and its weekdays run Monday to Sunday without a break.
TEST(DateForms, GregorianDayCountIsConsecutiveAndInvertible) {
  int64_t previous = gregorian_day(0, 12, 31);
  int weekday = gregorian_weekday(previous);
  for (int year = 1; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= days_in_month(year, month); ++day) {
        const int64_t count = gregorian_day(year, month, day);
        ASSERT_EQ(count, previous + 1) << year << "-" << month << "-" << day;
        int y = 0, m = 0, d = 0;
        gregorian_date(count, y, m, d);
        ASSERT_EQ(std::make_tuple(y, m, d), std::make_tuple(year, month, day)) << count;
        const int next_weekday = gregorian_weekday(count);
        ASSERT_EQ(next_weekday, weekday % 7 + 1) << year << "-" << month << "-" << day;
        weekday = next_weekday;
        previous = count;
      }
    }
  }
  EXPECT_EQ(gregorian_weekday(gregorian_day(2100, 3, 1)), 1);  // a Monday
  EXPECT_EQ(gregorian_weekday(gregorian_day(1900, 3, 1)), 4);  // a Thursday
}

// Which stored binary words of 1899 to 1904 and 2099 to 2104 differ from the
// day count: every day of 1900 and of 2100 stores one below its day (the
// numbering gives those years a leap day they do not have, at their start),
// so 1 January of each shares its word with the 31 December before; every
// other day of those years stores its day.
TEST(DateForms, StoredWordsDifferFromTheDayCountOnlyIn1900And2100) {
  test::fresh_engine();
  CompiledField f("08070605", 7, 8, 5);
  uint8_t word[4];
  f.point_at(word, 4);
  for (int first : {1899, 2099}) {
    for (int year = first; year <= first + 5; ++year) {
      const int64_t below = year % 400 == 0 || year % 100 != 0 ? 0 : 1;
      for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= days_in_month(year, month); ++day) {
          test::set_date(&f.desc, date8(year / 100, year % 100, month, day));
          ASSERT_TRUE(cv_ston_date(&f.desc));
          ASSERT_EQ(get_i32(word, 0), gregorian_day(year, month, day) - below) << year << "-" << month << "-" << day;
        }
      }
    }
  }
}

// The day numbering is a stored format: its quirks stay as they are.
TEST(DateForms, BinaryDayNumberingQuirks) {
  test::fresh_engine();
  CompiledField f("08070605", 7, 8, 5);
  uint8_t word[4];
  f.point_at(word, 4);
  auto store = [&](int c, int y, int m, int d) {
    test::set_date(&f.desc, date8(c, y, m, d));
    EXPECT_TRUE(cv_ston_date(&f.desc));
    return get_i32(word, 0);
  };
  auto read = [&](int32_t w) {
    put_i32(word, 0, w);
    EXPECT_TRUE(cv_ntos_date(&f.desc)) << w;
    return test::date_of(f.desc);
  };
  // 31 December 1999 and the day after.
  EXPECT_EQ(store(19, 99, 12, 31), 730115);
  EXPECT_EQ(store(20, 0, 1, 1), 730116);
  EXPECT_EQ(read(730115), date8(19, 99, 12, 31));
  // At century ends that are not leap years 31 December and 1 January share
  // a word, which reads as 1 January.
  for (int century : {17, 18, 20, 21}) {
    const int32_t last = store(century, 99, 12, 31);
    EXPECT_EQ(last, store(century + 1, 0, 1, 1)) << century;
    EXPECT_EQ(read(last), date8(century + 1, 0, 1, 1)) << century;
  }
  // 31 December 2399 reads as 1 January 2400, which stores the next word.
  const int32_t end_2399 = store(23, 99, 12, 31);
  EXPECT_EQ(store(24, 0, 1, 1), end_2399 + 1);
  EXPECT_EQ(read(end_2399), date8(24, 0, 1, 1));
  // 31 December 1800 and 1900 are followed by a word nobody writes: the
  // special words read those gaps as 1 January of the year after.
  EXPECT_EQ(store(18, 0, 12, 31), 657431);
  EXPECT_EQ(store(18, 1, 1, 1), 657433);
  EXPECT_EQ(store(19, 0, 12, 31), 693955);
  EXPECT_EQ(store(19, 1, 1, 1), 693957);
  // The three words the arithmetic gets wrong are read as what they stand for.
  EXPECT_EQ(read(657432), date8(18, 1, 1, 1));
  EXPECT_EQ(read(693956), date8(19, 1, 1, 1));
  // Without the century the year is one of 2000 to 2099.
  CompiledField no_century("070605", 7, 7, 5);
  no_century.point_at(word, 4);
  test::set_date(&no_century.desc, date8(-1, 24, 2, 29));
  ASSERT_TRUE(cv_ston_date(&no_century.desc));
  EXPECT_EQ(get_i32(word, 0), 739311 - 370);
  // Day numbers and the weekday names: 1 January 1901 was a Tuesday,
  // 29 February 2024 a Thursday, 1 January 2099 a Thursday.
  date_desc d;
  test::set_date(&d, date8(19, 1, 1, 1));
  d.hi = 8;
  EXPECT_EQ(weekday_index(cv_day_of_year(&d, 0)), 2);
  test::set_date(&d, date8(20, 24, 2, 29));
  EXPECT_EQ(weekday_index(cv_day_of_year(&d, 0)), 4);
  EXPECT_EQ(cv_day_of_year(&d, 1), 60);
  test::set_date(&d, date8(20, 99, 1, 1));
  EXPECT_EQ(weekday_index(cv_day_of_year(&d, 0)), 4);
  test::set_date(&d, test::null_date());
  EXPECT_EQ(cv_day_of_year(&d, 0), -1);
  test::set_date(&d, test::zero_date());
  EXPECT_EQ(cv_day_of_year(&d, 1), 0);
}

TEST(DateForms, BinaryWordsThatAreNoDate) {
  test::fresh_engine();
  CompiledField f("0807060504030201", 7, 8, 1);
  uint8_t words[8];
  f.point_at(words, 8);
  auto reads = [&](int32_t date_word, int32_t time) {
    put_i32(words, 0, date_word);
    put_i32(words, 4, time);
    return cv_ntos_date(&f.desc);
  };
  EXPECT_TRUE(reads(730115, 0));
  EXPECT_FALSE(reads(-5, 0));
  EXPECT_FALSE(reads(730115, -7));
  EXPECT_FALSE(reads(2147483000, 0));  // beyond year 9999
  EXPECT_TRUE(reads(0, 0));
  EXPECT_EQ(test::date_of(f.desc), test::zero_date());
  EXPECT_TRUE(reads(-1, 12345));
  EXPECT_EQ(test::date_of(f.desc), test::null_date());

  CompiledField julian("0807005", 6, 8, 5);
  uint8_t word[4];
  julian.point_at(word, 4);
  put_i32(word, 0, 2023366);  // day 366 of a common year
  EXPECT_FALSE(cv_ntos_date(&julian.desc));
  put_i32(word, 0, 2024366);
  EXPECT_TRUE(cv_ntos_date(&julian.desc));
  EXPECT_EQ(test::date_of(julian.desc), date8(20, 24, 12, 31));
}

// Binary writes of dates whose range or elements are partial, and stored
// words at the edges of a 4-byte value.
TEST(DateForms, BinaryPartialDatesAndEdgeWords) {
  test::fresh_engine();
  uint8_t words[8];
  // A range that stops at the month stands for the first of that month.
  CompiledField month("080706", 7, 8, 6);
  month.point_at(words, 4);
  for (int m : {1, 2, 3, 12}) {
    test::set_date(&month.desc, date8(20, 24, m, -1));
    ASSERT_TRUE(cv_ston_date(&month.desc)) << m;
    test::set_date(&month.desc, test::null_date());
    ASSERT_TRUE(cv_ntos_date(&month.desc)) << m;
    EXPECT_EQ(test::date_of(month.desc)[2], m) << "month " << m << " reads back as itself";
  }
  EXPECT_EQ(get_i32(words, 0), 739587 - 370);  // 1 December 2024

  // A Julian word with century 0 holds the year 2000 + year.
  CompiledField julian("0807005", 6, 8, 5);
  julian.point_at(words, 4);
  test::set_date(&julian.desc, date8(0, 24, 2, 1));
  ASSERT_TRUE(cv_ston_date(&julian.desc));
  EXPECT_EQ(get_i32(words, 0), 2024032);
  ASSERT_TRUE(cv_ntos_date(&julian.desc));
  EXPECT_EQ(test::date_of(julian.desc), date8(20, 24, 2, 1));

  // An absent hour of a date and time stores time word -1; absent minutes
  // and seconds under a present hour count as 0. A time alone still needs
  // its hour, and an unknown element is refused.
  CompiledField stamp("0807060504030201", 7, 8, 1);
  stamp.point_at(words, 8);
  struct TimeCase {
    Date8 date;
    bool stored;
    int32_t time_word;
  };
  const TimeCase times[] = {
      {date8(20, 24, 3, 1, -1, -1, -1, -1), true, -1},
      {date8(20, 24, 3, 1, -1, 30, 0, 0), true, -1},
      {date8(20, 24, 3, 1, 10, -1, -1, -1), true, 3600000},
      {date8(20, 24, 3, 1, 10, 5, -1, 7), true, 3630007},
      {date8(20, 24, 3, 1, 10, kDateUnknown, 0, 0), false, 0},
  };
  for (const TimeCase& c : times) {
    put_i32(words, 4, 4242);
    test::set_date(&stamp.desc, c.date);
    ASSERT_EQ(cv_ston_date(&stamp.desc), c.stored) << int(c.date[4]) << ":" << int(c.date[5]);
    if (c.stored) EXPECT_EQ(get_i32(words, 4), c.time_word) << int(c.date[4]) << ":" << int(c.date[5]);
  }
  CompiledField clock("04030201", 7, 4, 1);
  clock.point_at(words, 4);
  test::set_date(&clock.desc, date8(-1, -1, -1, -1, -1, 5, 0, 0));
  EXPECT_FALSE(cv_ston_date(&clock.desc));

  // Any 4-byte word read from a file is range-checked before arithmetic
  // (the sanitizer build catches an overflow here).
  stamp.point_at(words, 8);
  // 31 December 9999 (3652055) shares its word with 1 January 10000.
  for (int32_t w : {2147483279, 2147483280, 2147483646, 2147483647, 3652056, 3652055, -2147483647 - 1}) {
    put_i32(words, 0, w);
    put_i32(words, 4, 0);
    EXPECT_FALSE(cv_ntos_date(&stamp.desc)) << w;
  }
  put_i32(words, 0, 3652054);  // 30 December 9999
  put_i32(words, 4, 0);
  ASSERT_TRUE(cv_ntos_date(&stamp.desc));
  EXPECT_EQ(test::date_of(stamp.desc), date8(99, 99, 12, 30, 0, 0, 0, 0));
}

// Character and packed dates take hour 24; the binary reading refuses hours
// above 23, so a 24:00 stored in binary does not read back.
TEST(DateForms, HourTwentyFourBoundary) {
  test::fresh_engine();
  CompiledField text("0807-06-05 04:03", 4, 8, 3);
  char chars[16];
  text.point_at(chars, 16);
  std::memcpy(chars, "2024-02-29 24:00", 16);
  ASSERT_TRUE(cv_ntos_date(&text.desc));
  EXPECT_EQ(test::date_of(text.desc), date8(20, 24, 2, 29, 24, 0));
  std::memcpy(chars, "2024-02-29 25:00", 16);
  EXPECT_FALSE(cv_ntos_date(&text.desc));

  CompiledField packed("080706050403", 10, 8, 3);
  uint8_t digits[7];
  packed.point_at(digits, 7);
  test::set_date(&packed.desc, date8(20, 24, 2, 29, 24, 0));
  ASSERT_TRUE(cv_ston_date(&packed.desc));
  ASSERT_TRUE(cv_ntos_date(&packed.desc));
  EXPECT_EQ(test::date_of(packed.desc), date8(20, 24, 2, 29, 24, 0));

  CompiledField binary("080706050403", 7, 8, 3);
  uint8_t words[8];
  binary.point_at(words, 8);
  test::set_date(&binary.desc, date8(20, 24, 2, 29, 23, 59));
  ASSERT_TRUE(cv_ston_date(&binary.desc));
  ASSERT_TRUE(cv_ntos_date(&binary.desc));
  EXPECT_EQ(test::date_of(binary.desc), date8(20, 24, 2, 29, 23, 59, 0, 0));
  test::set_date(&binary.desc, date8(20, 24, 2, 29, 24, 0));
  ASSERT_TRUE(cv_ston_date(&binary.desc));
  EXPECT_EQ(get_i32(words, 4), 8640000);
  EXPECT_FALSE(cv_ntos_date(&binary.desc));
}

TEST(DateForms, PackedReading) {
  test::fresh_engine();
  CompiledField f("0807005", 9, 8, 5);
  uint8_t value[5];
  f.point_at(value, 5);
  auto read = [&](std::vector<uint8_t> bytes) {
    std::memcpy(value, bytes.data(), 5);
    return cv_ntos_date(&f.desc);
  };
  EXPECT_TRUE(read({0x00, 0x20, 0x23, 0x06, 0x0C}));  // day 60 of 2023: 1 March
  EXPECT_EQ(test::date_of(f.desc), date8(20, 23, 3, 1));
  EXPECT_FALSE(read({0x00, 0x20, 0x23, 0x36, 0x6C}));  // day 366 of a common year
  EXPECT_FALSE(read({0x00, 0x20, 0x23, 0x36, 0x7C}));  // day 367
  // Leading digits beyond the mask's are skipped.
  EXPECT_TRUE(read({0x90, 0x20, 0x24, 0x00, 0x1C}));
  EXPECT_EQ(test::date_of(f.desc), date8(20, 24, 1, 1));
  EXPECT_TRUE(read({0x00, 0x00, 0x00, 0x00, 0x0C}));
  EXPECT_EQ(test::date_of(f.desc), test::zero_date());

  // Too many digits for the field is an internal error, nothing stored.
  test::CapturedReports reports;
  CompiledField small("08070605", 10, 8, 5);
  uint8_t three[3] = {1, 2, 3};
  small.point_at(three, 3);
  test::set_date(&small.desc, date8(20, 24, 2, 29));
  EXPECT_FALSE(cv_ston_date(&small.desc));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"add_digits() - bad number of digits"});
  EXPECT_EQ(three[0], 1);
}

TEST(DateForms, SixteenCharacterReading) {
  test::fresh_engine();
  date_desc d;
  d.type = 15;
  auto read = [&](const std::string& text, bool exact, int hi, int lo, Date8 date) {
    d.data = const_cast<char*>(text.data());
    d.length = static_cast<uint16_t>(text.size());
    d.hi = d.lo = 99;
    EXPECT_EQ(cv_ntos_date(&d), exact) << text;
    EXPECT_EQ(d.hi, hi) << text;
    EXPECT_EQ(d.lo, lo) << text;
    EXPECT_EQ(test::date_of(d), date) << text;
  };
  read("20240229--------", true, 8, 5, date8(20, 24, 2, 29));
  read("20230229--------", false, 8, 5, date8(20, 23, 2, 28));  // brought to 28 February
  read("2024022912345678", true, 8, 1, date8(20, 24, 2, 29, 12, 34, 56, 78));
  read("0000000000000000", true, 8, 1, test::zero_date());
  read("00000000--------", true, 8, 5, test::zero_date());
  read("                ", true, 8, 1, test::null_date());
  read("----------------", true, 8, 1, test::null_date());
  read("----0704--------", true, 6, 5, date8(-1, -1, 7, 4));
  read("CCYY0704hhnn----", true, 6, 5, date8(-1, -1, 7, 4));  // absent marks, "nn" for minutes
  read("20240229", false, 8, 5, date8(20, 24, 2, 29));          // short: blank-padded, inexact
  read("2024--2912", false, 8, 7, date8(20, 24, -1, 29, 12));   // after a gap: kept, inexact
  read("2024132912996061", false, 8, 1, date8(20, 24, 12, 29, 12, 59, 59, 61));
  read("20241x05--------", false, 8, 5, date8(20, 24, 10, 5));  // half a pair
  read("2024022924------", false, 8, 4, date8(20, 24, 2, 29, 23));
}

}  // namespace
}  // namespace vorn

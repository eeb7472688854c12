// Dates as text: the display of each token on fixed- and variable-width
// displays, names and suffixes, and the reading rules (today's century,
// Julian days, AM/PM, limits).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/control_block.h"
#include "conversions/date_stored_forms.h"
#include "date_test_support.h"
#include "support/test_env.h"

namespace vorn {
namespace {

using test::CompiledField;
using test::Date8;
using test::date8;

// A mask compiled for a field of range hi..lo, which keeps the field's range
// (as a conversion block does).
struct Field : CompiledField {
  Field(const std::string& mask, int hi, int lo) : CompiledField(mask, 1, hi, lo) {
    desc.hi = static_cast<uint8_t>(hi);
    desc.lo = static_cast<uint8_t>(lo);
  }
};

// Writes a date through a mask onto a display.
std::string show(const std::string& mask, int hi, int lo, const Date8& date, bool fixed_width, int width = 0) {
  Field f(mask, hi, lo);
  std::string out(static_cast<size_t>(width ? width : f.length), '#');
  f.point_at(out.data(), static_cast<int>(out.size()));
  f.desc.display_side = 1;
  f.desc.fixed_width = fixed_width ? 1 : 0;
  test::set_date(&f.desc, date);
  EXPECT_TRUE(cv_ston_date(&f.desc)) << mask;
  return out;
}

// Reads a text through a mask as a stored character date.
bool read(const std::string& mask, int hi, int lo, const std::string& text, Date8* date) {
  Field f(mask, hi, lo);
  std::string buf = text;
  f.point_at(buf.data(), static_cast<int>(buf.size()));
  const bool ok = cv_ntos_date(&f.desc);
  *date = test::date_of(f.desc);
  return ok;
}

TEST(DateDisplay, ClockMaskOnBothKindsOfDisplay) {
  test::fresh_engine();
  const std::string clock = "~MC 55~SL, 44:03 ~AL";
  const Date8 date = date8(20, 24, 1, 5, 15, 7, 0, 0);
  EXPECT_EQ(show(clock, 8, 1, date, false), "Jan 5th, 3:07 pm  ");
  EXPECT_EQ(show(clock, 8, 1, date, true), "Jan  5th,  3:07 pm");
  // Midnight and noon under AM/PM.
  EXPECT_EQ(show(clock, 8, 1, date8(20, 24, 1, 5, 0, 0, 0, 0), true), "Jan  5th, 12:00 am");
  EXPECT_EQ(show(clock, 8, 1, date8(20, 24, 1, 5, 12, 0, 0, 0), true), "Jan  5th, 12:00 pm");
}

TEST(DateDisplay, NullZeroAbsentAndUnknown) {
  test::fresh_engine();
  const std::string mask = "06/05/8877";
  EXPECT_EQ(show(mask, 8, 5, test::null_date(), false), "          ");
  EXPECT_EQ(show(mask, 8, 5, test::null_date(), true), "MM/DD/CCYY");
  EXPECT_EQ(show(mask, 8, 5, test::zero_date(), true), "00/00/ 0 0");
  EXPECT_EQ(show(mask, 8, 5, test::zero_date(), false), "00/00/00  ");
  EXPECT_EQ(show(mask, 8, 5, date8(20, 24, kDateUnknown, 5), true), "??/05/2024");
  Date8 unknown;
  std::memset(unknown.data(), 0xBF, 8);
  EXPECT_EQ(show("~DU ~MU 05~SU 555", 8, 5, unknown, true), "??? ??? ???? ???");
  // The zero date shows the words for the groups.
  EXPECT_EQ(show("~DU ~mU", 8, 5, test::zero_date(), true), "DAY MONTH     ");
  // An absent month: the group word on a fixed-width display, no room otherwise.
  EXPECT_EQ(show("~MU 8877", 8, 5, date8(20, 24, -1, 5), true), "MMM 2024");
  EXPECT_EQ(show("~MU 8877", 8, 5, date8(20, 24, -1, 5), false), " 2024   ");
  EXPECT_EQ(show("~DU 05", 8, 5, date8(20, 24, -1, 5), true), "    05");
  // Julian day and its absent mark.
  EXPECT_EQ(show("8877.005", 8, 5, date8(20, 24, 3, 1), true), "2024.061");
  EXPECT_EQ(show("8877.005", 8, 5, date8(20, 24, -1, -1), true), "2024.DDD");
}

TEST(DateDisplay, FillAndNames) {
  test::fresh_engine();
  const Date8 date = date8(20, 24, 2, 29, 9, 5, 0, 0);
  EXPECT_EQ(show("55", 5, 5, date, false), "29");
  EXPECT_EQ(show("55", 5, 5, date8(20, 24, 3, 5), false), "5 ");
  EXPECT_EQ(show("55", 5, 5, date8(20, 24, 3, 5), true), " 5");
  EXPECT_EQ(show("05", 5, 5, date8(20, 24, 3, 5), false), "05");
  EXPECT_EQ(show("~dC ~mL 05", 8, 5, date, false), "Thursday february 29" + std::string(4, ' '));
  EXPECT_EQ(show("~dC ~mL 05", 8, 5, date, true), "Thursday   february   29");
  EXPECT_EQ(show("~DL ~MC", 8, 5, date, true), "thu Feb");
  // Output stops at the field's length.
  EXPECT_EQ(show("0807-06-05", 8, 5, date, true, 7), "2024-02");
  // Weekday names for a week around a year end: 30 December 2024 was a Monday.
  const char* days[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
  for (int i = 0; i < 7; ++i) {
    const Date8 d = i < 2 ? date8(20, 24, 12, 30 + i) : date8(20, 25, 1, i - 1);
    EXPECT_EQ(show("~DU", 8, 5, d, true, 3), days[i]) << i;  // a mask of names only covers no range
  }
}

TEST(DateDisplay, OrdinalSuffixes) {
  test::fresh_engine();
  const struct {
    int day;
    const char* text;
  } days[] = {{1, " 1ST"}, {2, " 2ND"}, {3, " 3RD"}, {4, " 4TH"}, {11, "11TH"}, {12, "12TH"},
              {13, "13TH"}, {21, "21ST"}, {22, "22ND"}, {23, "23RD"}, {30, "30TH"}, {31, "31ST"}};
  for (const auto& c : days) EXPECT_EQ(show("55~SU", 8, 5, date8(20, 24, 1, c.day), true), c.text);
  // A Julian mask takes the suffix of the day of the year; 111 to 113 take TH.
  const struct {
    int month, day;
    const char* text;
  } julian[] = {{4, 11, "101st"}, {4, 21, "111th"}, {4, 23, "113th"}, {5, 2, "122nd"}, {2, 1, " 32nd"}};
  for (const auto& c : julian)
    EXPECT_EQ(show("555~SL", 8, 5, date8(20, 23, c.month, c.day), true), c.text) << c.text;
  EXPECT_EQ(show("55~SC", 8, 5, date8(20, 24, 1, 2), false), "2Nd ");
}

TEST(DateDisplay, TodaysCenturyForAMaskWithoutOne) {
  test::fresh_engine();
  auto previous = set_current_year_source([] { return 2024; });
  Date8 d;
  ASSERT_TRUE(read("06/05/77", 8, 5, "02/29/24", &d));
  EXPECT_EQ(d, date8(20, 24, 2, 29));
  set_current_year_source([] { return 2150; });
  ASSERT_TRUE(read("06/05/77", 8, 5, "03/01/50", &d));
  EXPECT_EQ(d, date8(21, 50, 3, 1));
  // A range without the century keeps none.
  ASSERT_TRUE(read("06/05/77", 7, 5, "03/01/50", &d));
  EXPECT_EQ(d, date8(-1, 50, 3, 1));
  set_current_year_source(previous);
}

TEST(DateDisplay, JulianDays) {
  test::fresh_engine();
  const struct {
    const char* text;
    bool ok;
    Date8 date;
  } cases[] = {
      {"2024 060", true, date8(20, 24, 2, 29)}, {"2023 060", true, date8(20, 23, 3, 1)},
      {"2023 366", false, {}},                  {"2024 366", true, date8(20, 24, 12, 31)},
      {"2023 001", true, date8(20, 23, 1, 1)},  {"2023 365", true, date8(20, 23, 12, 31)},
      {"2023  32", true, date8(20, 23, 2, 1)},  {"2023 367", false, {}},
      {"2023 DDD", true, date8(20, 23, -1, -1)}, {"2023 000", false, {}},
      {"0000 000", true, test::zero_date()},
  };
  for (const auto& c : cases) {
    Date8 d;
    EXPECT_EQ(read("8877 005", 8, 5, c.text, &d), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(d, c.date) << c.text;
  }
}

TEST(DateDisplay, ReadingRules) {
  test::fresh_engine();
  test::CapturedReports reports;
  const std::string iso = "0807-06-05 04:03";
  const struct {
    std::string mask;
    int hi, lo;
    std::string text;
    bool ok;
    Date8 date;
  } cases[] = {
      {iso, 8, 3, "2024-02-29 10:30", true, date8(20, 24, 2, 29, 10, 30)},
      {iso, 8, 3, "2024- 2-29 10:3 ", true, date8(20, 24, 2, 29, 10, 3)},  // blanks around digits
      {iso, 8, 3, "2023-02-29 10:30", false, {}},
      {iso, 8, 3, "2024-13-01 10:30", false, {}},
      {iso, 8, 3, "2024-00-10 10:30", false, {}},
      {iso, 8, 3, "2024-04-31 10:30", false, {}},
      {iso, 8, 3, "2024-04-30 10:60", false, {}},
      {iso, 8, 3, "2024-04-3x 10:30", false, {}},
      {iso, 8, 3, "2024/04-30 10:30", false, {}},  // a literal must match
      {iso, 8, 3, "CCYY-MM-DD hh:mm", true, test::null_date()},
      {iso, 8, 3, "                ", true, test::null_date()},
      {iso, 8, 3, "0000-00-00 00:00", true, test::zero_date()},
      {iso, 8, 3, "CC24-02-29 10:30", false, {}},  // an absent century fails
      {iso, 8, 3, "2024-MM-DD 10:30", true, date8(20, 24, -1, -1, 10, 30)},
      {iso, 8, 3, "2024-02-29 10:30 x", false, {}},  // text after the mask
      {iso, 8, 3, "2024-02-29 10:30  ", true, date8(20, 24, 2, 29, 10, 30)},
      {"04:03 ~AU", 4, 3, "12:30 AM", true, date8(-1, -1, -1, -1, 0, 30)},
      {"04:03 ~AU", 4, 3, "12:30 pm", true, date8(-1, -1, -1, -1, 12, 30)},
      {"04:03 ~AU", 4, 3, "01:00 PM", true, date8(-1, -1, -1, -1, 13, 0)},
      {"04:03 ~AU", 4, 3, "13:00 PM", false, {}},
      {"04:03 ~AU", 4, 3, "00:10 AM", false, {}},
      {"04:03 ~AU", 4, 3, "10:10 XM", false, {}},
      {"~MU 05, 8877", 8, 5, "Feb 29, 2024", true, date8(20, 24, 2, 29)},
      {"~MU 05, 8877", 8, 5, "XYZ 29, 2024", true, date8(20, 24, -1, 29)},
      {"~DU 05.06.8877", 8, 5, "SUN 29.02.2024", true, date8(20, 24, 2, 29)},  // day names are not checked
      {"~mU 05 8877", 8, 5, "MAY 29 2024", true, date8(20, 24, 5, 29)},          // own length in a stored value
      {"05~SU 06 8877", 8, 5, "29XX 02 2024", true, date8(20, 24, 2, 29)},       // suffixes are not checked
  };
  for (const auto& c : cases) {
    Date8 d;
    EXPECT_EQ(read(c.mask, c.hi, c.lo, c.text, &d), c.ok) << c.mask << " | " << c.text;
    if (c.ok) EXPECT_EQ(d, c.date) << c.mask << " | " << c.text;
  }
  EXPECT_EQ(reports.count(), 0u);

  // A display compares full names over 10 characters.
  Field f("~mU 05 8877", 8, 5);
  std::string text = "MAY        29 2024";
  f.point_at(text.data(), static_cast<int>(text.size()));
  f.desc.display_side = 1;
  f.desc.fixed_width = 1;
  ASSERT_TRUE(cv_ntos_date(&f.desc));
  EXPECT_EQ(test::date_of(f.desc), date8(20, 24, 5, 29));

  // The text ends inside an element: an internal error.
  Date8 d;
  EXPECT_FALSE(read("0807-06-05", 8, 5, "2024-02-2", &d));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cv_ntos_date() - bad raw length"});
  // The text ends where the rest of the mask is blank.
  EXPECT_TRUE(read("0807\" \"", 8, 7, "2024", &d));
}

TEST(DateDisplay, DisplayReadsBackOnEntryScreens) {
  test::fresh_engine();
  const Date8 dates[] = {date8(20, 24, 2, 29, 9, 5, 0, 0), date8(19, 99, 12, 31, 23, 59, 0, 0),
                         date8(20, 0, 1, 1, 0, 0, 0, 0), test::null_date()};
  for (const std::string mask : {"06/05/8877 44:03 ~AU", "~dC, ~mC 55~SL 8877 44:03", "~DU 8877.555 04:03"}) {
    for (const Date8& date : dates) {
      Field f(mask, 8, 3);
      std::string display(static_cast<size_t>(f.length), '#');
      f.point_at(display.data(), f.length);
      f.desc.display_side = 1;
      f.desc.fixed_width = 1;
      test::set_date(&f.desc, date);
      ASSERT_TRUE(cv_ston_date(&f.desc)) << mask;
      std::memset(f.desc.date, 0x33, 8);
      ASSERT_TRUE(cv_ntos_date(&f.desc)) << mask << " | " << display;
      Date8 expect = date;
      if (date != test::null_date()) expect[6] = expect[7] = -1;  // seconds and hundredths are outside
      EXPECT_EQ(test::date_of(f.desc), expect) << mask << " | " << display;
    }
  }
}

}  // namespace
}  // namespace vorn

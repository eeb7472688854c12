// The date statements and the date conversions of SET, compiled from
// statement records and run: DATE ADD and DATE BTW in every unit, the day
// and month names, SET between dates of every stored form and numbers,
// logic and text, the run-time errors, and the statements the compiler
// refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/context/data_references.h"
#include "compiler/statements/date_statements.h"
#include "compiler/statements/field_statements.h"
#include "core/system_services.h"
#include "interpreter/date_cnv_fixture.h"
#include "interpreter/interpreter.h"

namespace vorn::test {
namespace {

// Looked for as decimal text in the reports of a run, not in the compiler's messages.
constexpr uint32_t kMsgDateError = 102540;

// The fixture of the tables below. Its members are public because run_cases and the functions
// stored in a RunCase are not members and work on the fixture through a reference.
class DateStatements : public DateCnvRun {
 public:
  void SetUp() override {
    DateCnvRun::SetUp();
    // Dates read without their century take it from this year.
    previous_year_ = set_current_year_source([] { return 2026; });
  }
  // The year source is shared by the whole process, so the previous one is put back; otherwise
  // tests that run later would still see 2026.
  void TearDown() override {
    set_current_year_source(previous_year_);
    DateCnvRun::TearDown();
  }

 private:
  // Held from SetUp to TearDown, to be restored there.
  CurrentYearSource previous_year_ = nullptr;
};

using D = DateStatements;

// One statement at an event point of its own: the values before, and the
// field (or DATE BTW's result) after.
struct RunCase {
  const char* what;
  // A function and not a finished statement, because the event point follows from the case's place
  // in the table and is known only when run_cases adds it.
  std::function<Stmt(uint8_t ep)> statement;
  // May be empty, as for a statement whose only source is a constant; run_cases checks before
  // calling it.
  std::function<void(D&)> before;
  // Gives the result as text, so that character fields, numbers and DATE BTW's result compare in
  // the same way.
  std::function<std::string(D&)> after;
  std::string expected;
};

// The returned function holds its own copy of the values, since it is called long after the
// argument is gone.
std::function<void(D&)> texts(std::vector<std::pair<std::string, std::string>> values) {
  return [values](D& t) {
    for (const auto& [name, value] : values) t.set_text(name, value);
  };
}
// Reads exactly n characters, so the expected text has to include trailing blanks, as in "Thursday
// " for the ten of A10.
std::function<std::string(D&)> text_of(std::string name, size_t n) {
  return [=](D& t) { return t.text(name, n); };
}
// DATE BTW names no destination in its statement; its result is read from the packed field DATE
// BTW RESULT of "0LA".
std::function<std::string(D&)> btw_value() {
  return [](D& t) { return std::to_string(t.btw_result()); };
}

// The amount is a constant. The units, as the cases below use them: '1' hundredths, '2' seconds,
// '3' minutes, '4' hours, '5' days, '6' months, '7' years and '8' centuries.
Stmt date_add(uint8_t ep, std::string_view date, std::string_view amount, char unit) {
  return D::statement(ep, kVerbDateAdd, date, amount, true, unit);
}
// Both dates are fields of "TST", and the result counts from the first to the second, so it is
// negative when the second is the earlier one.
Stmt date_btw(uint8_t ep, std::string_view first, std::string_view second, char unit) {
  return D::statement(ep, kVerbDateBtw, first, second, false, unit);
}

// Adds every statement, compiles once, then prepares, runs and checks case by case. The cases
// share the fields, so before has to set whatever its statement reads.
void run_cases(D& t, const std::vector<RunCase>& cases) {
  // Event points count from 1 and are one byte wide, so a table can hold at most 255 cases before
  // the number wraps to 0.
  for (size_t i = 0; i < cases.size(); ++i) t.add(cases[i].statement(static_cast<uint8_t>(i + 1)));
  // A failed ASSERT returns from this function at once: no case runs after a failed compile, and
  // none after a case whose run went wrong.
  ASSERT_TRUE(t.compile()) << ::testing::PrintToString(t.errors());
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].before) cases[i].before(t);
    // 1 is the code of a run that reached its end; a run-time error gives kRunError, and the
    // reports printed here tell which.
    ASSERT_EQ(t.run(static_cast<uint8_t>(i + 1)), 1u) << cases[i].what << ::testing::PrintToString(t.reports.texts());
    EXPECT_EQ(cases[i].after(t), cases[i].expected) << cases[i].what;
  }
}

// Months, years and centuries move the calendar elements and then cut the day to the month's
// length: May 31 less three months is February 29 in 2024. Days and smaller units carry instead:
// 36 hours from noon on June 10 end at midnight starting June 12.
TEST_F(DateStatements, DateAddCountsInEveryUnit) {
  // Two amounts worth tracing: 150 hundredths added to a time ending in 00 seconds and 99
  // hundredths make 249, so 02 seconds and 49. The digits 150 in P5S2 mean 1.50 and round to 2, so
  // January 1 becomes January 3.
  const std::vector<RunCase> cases = {
      {"a month from January 31 of a leap year ends on February 29",
       [](uint8_t ep) { return date_add(ep, "DAY", "1", '6'); }, texts({{"DAY", "20240131"}}), text_of("DAY", 8), "20240229"},
      {"twelve months from February 29 end on February 28",
       [](uint8_t ep) { return date_add(ep, "DAY", "12", '6'); }, texts({{"DAY", "20240229"}}), text_of("DAY", 8), "20250228"},
      {"a negative month count goes back", [](uint8_t ep) { return date_add(ep, "DAY", "-3", '6'); },
       texts({{"DAY", "20240531"}}), text_of("DAY", 8), "20240229"},
      {"years", [](uint8_t ep) { return date_add(ep, "DAY", "2", '7'); }, texts({{"DAY", "20240115"}}), text_of("DAY", 8),
       "20260115"},
      {"centuries", [](uint8_t ep) { return date_add(ep, "DAY", "1", '8'); }, texts({{"DAY", "19990215"}}),
       text_of("DAY", 8), "20990215"},
      {"a day over the year's end", [](uint8_t ep) { return date_add(ep, "DAY", "1", '5'); }, texts({{"DAY", "20241231"}}),
       text_of("DAY", 8), "20250101"},
      {"a day back onto a leap day", [](uint8_t ep) { return date_add(ep, "DAY", "-1", '5'); },
       texts({{"DAY", "20240301"}}), text_of("DAY", 8), "20240229"},
      // Around 1900 and 2100, which are no leap years: every day is there
      // once, none twice.
      {"a day onto the last of 2099", [](uint8_t ep) { return date_add(ep, "DAY", "1", '5'); },
       texts({{"DAY", "20991230"}}), text_of("DAY", 8), "20991231"},
      {"a day from the last of 2099 into 2100", [](uint8_t ep) { return date_add(ep, "DAY", "1", '5'); },
       texts({{"DAY", "20991231"}}), text_of("DAY", 8), "21000101"},
      {"2100 has no February 29", [](uint8_t ep) { return date_add(ep, "DAY", "1", '5'); },
       texts({{"DAY", "21000228"}}), text_of("DAY", 8), "21000301"},
      {"a year of days from the first of 2103", [](uint8_t ep) { return date_add(ep, "DAY", "365", '5'); },
       texts({{"DAY", "21030101"}}), text_of("DAY", 8), "21040101"},
      {"a day back from 1900 into 1899", [](uint8_t ep) { return date_add(ep, "DAY", "-1", '5'); },
       texts({{"DAY", "19000101"}}), text_of("DAY", 8), "18991231"},
      {"1900 has no February 29", [](uint8_t ep) { return date_add(ep, "DAY", "-1", '5'); },
       texts({{"DAY", "19000301"}}), text_of("DAY", 8), "19000228"},
      {"an hour over the last midnight of 2099", [](uint8_t ep) { return date_add(ep, "STAMP", "1", '4'); },
       texts({{"STAMP", "2099123123000000"}}), text_of("STAMP", 16), "2100010100000000"},
      {"a minute over midnight and the year's end", [](uint8_t ep) { return date_add(ep, "STAMP", "1", '3'); },
       texts({{"STAMP", "2024123123590000"}}), text_of("STAMP", 16), "2025010100000000"},
      {"a second back over midnight", [](uint8_t ep) { return date_add(ep, "STAMP", "-1", '2'); },
       texts({{"STAMP", "2024010100000000"}}), text_of("STAMP", 16), "2023123123595900"},
      {"hours carried into days", [](uint8_t ep) { return date_add(ep, "STAMP", "36", '4'); },
       texts({{"STAMP", "2024061012000000"}}), text_of("STAMP", 16), "2024061200000000"},
      {"hundredths", [](uint8_t ep) { return date_add(ep, "STAMP", "150", '1'); },
       texts({{"STAMP", "2024061012000099"}}), text_of("STAMP", 16), "2024061012000249"},
      {"a month of a year-and-month date", [](uint8_t ep) { return date_add(ep, "YEARMONTH", "11", '6'); },
       texts({{"YEARMONTH", "202402"}}), text_of("YEARMONTH", 6), "202501"},
      {"the amount from a binary field", [](uint8_t ep) { return D::statement(ep, kVerbDateAdd, "DAY", "N4", false, '5'); },
       [](D& t) { t.set_text("DAY", "20240101"); t.put_u("N4", 10, 4); }, text_of("DAY", 8), "20240111"},
      {"a packed amount rounds to whole units",
       [](uint8_t ep) { return D::statement(ep, kVerbDateAdd, "DAY", "P5S2", false, '5'); },
       [](D& t) { t.set_text("DAY", "20240101"); t.set_packed("P5S2", 150, 5); }, text_of("DAY", 8), "20240103"},
      {"a blank date stays blank", [](uint8_t ep) { return date_add(ep, "DAY", "1", '5'); }, texts({{"DAY", "        "}}),
       text_of("DAY", 8), "        "},
  };
  run_cases(*this, cases);
}

TEST_F(DateStatements, DateBtwGivesWholeUnitsFromTheFirstDateToTheSecond) {
  // Two month ends count as a whole month, so January 31 to February 28 gives 1. February 29, 2020
  // to February 28, 2024 is 47 whole months, and 47 / 12 gives 3 years. The 86402 seconds are one
  // up to midnight, 86400 for February 29 and one after it.
  const std::vector<RunCase> cases = {
      {"the end of January to the end of February is a month", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '6'); },
       texts({{"DAY", "20230131"}, {"DAY2", "20230228"}}), btw_value(), "1"},
      {"January 15 to February 14 is no whole month", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '6'); },
       texts({{"DAY", "20230115"}, {"DAY2", "20230214"}}), btw_value(), "0"},
      {"backwards is negative", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '6'); },
       texts({{"DAY", "20230215"}, {"DAY2", "20230115"}}), btw_value(), "-1"},
      {"years count whole years", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '7'); },
       texts({{"DAY", "20200229"}, {"DAY2", "20240228"}}), btw_value(), "3"},
      {"a leap year has 366 days", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '5'); },
       texts({{"DAY", "20240101"}, {"DAY2", "20250101"}}), btw_value(), "366"},
      {"days backwards", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '5'); },
       texts({{"DAY", "20240110"}, {"DAY2", "20240101"}}), btw_value(), "-9"},
      {"one minute over midnight is no whole day", [](uint8_t ep) { return date_btw(ep, "STAMP", "STAMP2", '5'); },
       texts({{"STAMP", "2024061023590000"}, {"STAMP2", "2024061100000000"}}), btw_value(), "0"},
      {"an hour and a half rounds to two hours", [](uint8_t ep) { return date_btw(ep, "STAMP", "STAMP2", '4'); },
       texts({{"STAMP", "2024061010000000"}, {"STAMP2", "2024061011300000"}}), btw_value(), "2"},
      {"29 seconds are no minute", [](uint8_t ep) { return date_btw(ep, "STAMP", "STAMP2", '3'); },
       texts({{"STAMP", "2024061010000000"}, {"STAMP2", "2024061010002900"}}), btw_value(), "0"},
      {"a minute and a half back rounds away from zero", [](uint8_t ep) { return date_btw(ep, "STAMP", "STAMP2", '3'); },
       texts({{"STAMP", "2024061010013000"}, {"STAMP2", "2024061010000000"}}), btw_value(), "-2"},
      {"seconds across days", [](uint8_t ep) { return date_btw(ep, "STAMP", "STAMP2", '2'); },
       texts({{"STAMP", "2024022823595900"}, {"STAMP2", "2024030100000100"}}), btw_value(), "86402"},
      {"dates of different precision compare over both", [](uint8_t ep) { return date_btw(ep, "STAMP", "DAY", '5'); },
       texts({{"STAMP", "2024061023000000"}, {"DAY", "20240611"}}), btw_value(), "1"},
      {"1900 has 365 days", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '5'); },
       texts({{"DAY", "19000101"}, {"DAY2", "19010101"}}), btw_value(), "365"},
      {"the last of 1899 to the first of 1900 is a day", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '5'); },
       texts({{"DAY", "18991231"}, {"DAY2", "19000101"}}), btw_value(), "1"},
      {"the last of 2099 to the first of 2100 is a day", [](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '5'); },
       texts({{"DAY", "20991231"}, {"DAY2", "21000101"}}), btw_value(), "1"},
      {"2100 to 2104 has one leap day fewer than four years of 366", [](uint8_t ep) {
         // 2100 is no leap year, and the leap day of 2104 comes after January 1, so the span is 4
         // x 365 = 1460 days.
         return date_btw(ep, "DAY", "DAY2", '5'); },
       texts({{"DAY", "21000101"}, {"DAY2", "21040101"}}), btw_value(), "1460"},
      {"hours over the turn of 1900", [](uint8_t ep) { return date_btw(ep, "STAMP", "STAMP2", '4'); },
       texts({{"STAMP", "1899123112000000"}, {"STAMP2", "1900010112000000"}}), btw_value(), "24"},
  };
  run_cases(*this, cases);
}

TEST_F(DateStatements, DayAndMonthNames) {
  // The views are captured, not the characters, so these builders may only be given text that
  // lives on, such as the literals in the table. A blank unit asks for the full name, 'S' for the
  // short one.
  auto day = [](std::string_view dest, std::string_view date, char unit = ' ') {
    return [=](uint8_t ep) { return D::statement(ep, kVerbSetDay, dest, date, false, unit); };
  };
  // Differs from day in the verb, and so in what the date must hold: a month name needs no year,
  // which is why MONTHDAY serves here but is refused for a day name.
  auto month = [](std::string_view dest, std::string_view date, char unit = ' ') {
    return [=](uint8_t ep) { return D::statement(ep, kVerbSetMonth, dest, date, false, unit); };
  };
  // Names are filled with blanks or cut to the field's length. Where a blank result is expected,
  // the destination starts as X's, so the blanks must have been written. The same digits 240229
  // give Friday in YMD because they are read as 1924; in 2024 that day is a Thursday.
  const std::vector<RunCase> cases = {
      {"the weekday", day("A10", "DAY"), texts({{"DAY", "20240229"}, {"A10", "XXXXXXXXXX"}}), text_of("A10", 10),
       "Thursday  "},
      {"its short name", day("A3", "DAY", 'S'), texts({{"DAY", "20240229"}}), text_of("A3", 3), "Thu"},
      {"a date without its century is one of the 1900s", day("A10", "YMD"), texts({{"YMD", "240229"}}),
       text_of("A10", 10), "Friday    "},
      {"a binary date", day("A10", "BSTAMP"),
       [](D& t) { t.put_u("BSTAMP", ss_day_number(2026, 12, 15), 4); },
       text_of("A10", 10), "Tuesday   "},
      {"a blank date has no day", day("A10", "DAY"), texts({{"DAY", "        "}, {"A10", "XXXXXXXXXX"}}),
       text_of("A10", 10), "          "},
      {"1 March 2100 is a Monday", day("A10", "DAY"), texts({{"DAY", "21000301"}}), text_of("A10", 10), "Monday    "},
      {"1 March 1900 is a Thursday", day("A10", "DAY"), texts({{"DAY", "19000301"}}), text_of("A10", 10),
       "Thursday  "},
      {"a name longer than the field is cut", day("A4", "DAY"), texts({{"DAY", "20241216"}}), text_of("A4", 4), "Mond"},
      {"the weekday of a constant", [](uint8_t ep) {
         // The constant is written with all 16 digits, from the century down to the hundredths. No
         // field has to be prepared, hence the nullptr that follows.
         return D::statement(ep, kVerbSetDay, "A5", "2024022900000000", true, 'S'); },
       nullptr, text_of("A5", 5), "Thu  "},
      {"the month", month("A10", "DAY"), texts({{"DAY", "20241215"}}), text_of("A10", 10), "December  "},
      {"its short name", month("A3", "YEARMONTH", 'S'), texts({{"YEARMONTH", "202402"}}), text_of("A3", 3), "Feb"},
      {"a month and day without a year", month("A10", "MONTHDAY"), texts({{"MONTHDAY", "0704"}}), text_of("A10", 10),
       "July      "},
      {"a blank date has no month", month("A10", "DAY"), texts({{"DAY", "        "}, {"A10", "XXXXXXXXXX"}}),
       text_of("A10", 10), "          "},
  };
  run_cases(*this, cases);
}

// Each group of the table takes one kind of partner for a date: numbers, logic, text, then other
// dates. In all of them a blank date has a form of its own, apart from the zero date that false
// gives.
TEST_F(DateStatements, SetConvertsDatesToAndFromEveryType) {
  // Destination first, then source, the order of the statement's two operands.
  auto set = [](std::string_view dest, std::string_view source, bool constant = false) {
    return [=](uint8_t ep) { return D::statement(ep, kVerbSet, dest, source, constant); };
  };
  // The length is the field's size in bytes, not its digits: 5 for P5 and 9 for P9. The name is a
  // string of its own, so the returned function does not depend on the caller's text.
  auto packed = [](std::string name, int length) {
    return [=](D& t) { return std::to_string(t.packed(name, length)); };
  };
  // The digits 2024022860 at scale 2 are 20240228.60 and round to the 29th. A day too large is cut
  // to the month's last, 20061299 to 20061231. Between dates, only the elements of the source are
  // replaced: STAMP keeps its time 12345600 when DAY is set into it, and DAY its century 19 when
  // YMD is.
  const std::vector<RunCase> cases = {
      // numbers into dates: CCYYMMDDhhmmssth down to the lowest element
      {"a packed number", set("DAY", "P5"), [](D& t) { t.set_packed("P5", 20061231, 5); }, text_of("DAY", 8), "20061231"},
      {"a day past the month's end is its last", set("DAY", "P5"), [](D& t) { t.set_packed("P5", 20061299, 5); },
       text_of("DAY", 8), "20061231"},
      {"a negative number is the blank date", set("DAY", "P5"), [](D& t) { t.set_packed("P5", -5, 5); },
       text_of("DAY", 8), "        "},
      {"a binary number", set("DAY", "N4"), [](D& t) { t.put_u("N4", 20240229, 4); }, text_of("DAY", 8), "20240229"},
      {"a type-12 number rounds its fraction", set("DAY", "S12"),
       [](D& t) { t.set_scaled("S12", 2024022860, 2); }, text_of("DAY", 8), "20240229"},
      {"into a date and time", set("STAMP", "P9"), [](D& t) { t.set_packed("P9", 2024022913455599, 9); },
       text_of("STAMP", 16), "2024022913455599"},
      // dates into numbers
      {"a date as a packed number", set("P5", "DAY"), texts({{"DAY", "20240229"}}), packed("P5", 5), "20240229"},
      {"a date and time", set("P9", "STAMP"), texts({{"STAMP", "2024022913455599"}}), packed("P9", 9),
       "2024022913455599"},
      {"a date without its century", set("P5", "YMD"), texts({{"YMD", "240229"}}), packed("P5", 5), "240229"},
      {"a date as a binary number", set("N4", "DAY"), texts({{"DAY", "20240229"}}),
       [](D& t) { return std::to_string(t.get_u("N4", 4)); }, "20240229"},
      {"a date as a type-12 number", set("S12", "DAY"), texts({{"DAY", "20240229"}}),
       [](D& t) { return std::to_string(t.packed("S12", 8)) + "e-" + std::to_string(t.field("S12")[8]); },
       "20240229e-0"},
      // logic
      {"a date is true", set("L1", "DAY"), texts({{"DAY", "20240229"}}), text_of("L1", 1), "1"},
      {"a blank date is blank", set("L1", "DAY"), texts({{"DAY", "        "}}), text_of("L1", 1), " "},
      {"false is the zero date", set("DAY", "L1"), texts({{"L1", "0"}}), text_of("DAY", 8), "00000000"},
      {"true is every element 1", set("DAY", "L1"), texts({{"L1", "1"}}), text_of("DAY", 8), "01010101"},
      // text
      {"a date as its standard text", set("A20", "DAY"), texts({{"DAY", "20240229"}}), text_of("A20", 20),
       "20240229--------    "},
      {"standard text into a date", set("DAY", "A20"), texts({{"A20", "20240229            "}}), text_of("DAY", 8),
       "20240229"},
      {"what the text lacks is zero", set("STAMP", "A20"), texts({{"A20", "2024022913          "}}),
       text_of("STAMP", 16), "2024022913000000"},
      {"a text day past the month's end is its last", set("DAY", "A20"), texts({{"A20", "20230230            "}}),
       text_of("DAY", 8), "20230228"},
      // between dates
      {"the same layout is a plain move", set("DAY2", "DAY"), texts({{"DAY", "20240229"}}), text_of("DAY2", 8),
       "20240229"},
      {"a blank destination takes this year's first of January first", set("STAMP", "YMD"),
       texts({{"STAMP", "                "}, {"YMD", "240229"}}), text_of("STAMP", 16), "2024022900000000"},
      {"the destination keeps what the source lacks", set("STAMP", "DAY"),
       texts({{"STAMP", "2023010112345600"}, {"DAY", "20240229"}}), text_of("STAMP", 16), "2024022912345600"},
      {"the century survives a date without one", set("DAY", "YMD"), texts({{"DAY", "19990101"}, {"YMD", "240229"}}),
       text_of("DAY", 8), "19240229"},
      {"a blank source blanks the destination", set("DAY", "YMD"), texts({{"DAY", "19990101"}, {"YMD", "      "}}),
       text_of("DAY", 8), "        "},
      {"dates with no element in common leave it alone", set("TIME", "DAY"),
       texts({{"TIME", "123456"}, {"DAY", "20240229"}}), text_of("TIME", 6), "123456"},
  };
  run_cases(*this, cases);
}

// Binary and packed dates, through SET from a character date and back.
TEST_F(DateStatements, StoredFormsRoundTripThroughArithmetic) {
  // Event point 1 works on the binary form and event point 2 on the packed one; forms[ep - 1]
  // relies on that order.
  const std::string_view forms[] = {"BDAY", "PDAY"};
  for (uint8_t ep = 1; ep <= 2; ++ep) {
    const std::string_view form = forms[ep - 1];
    // Three statements of one event point, so a single run does all three; their numbers 100, 200
    // and 300 give the order.
    Stmt in(ep, 100, kVerbSet), grow(ep, 200, kVerbDateAdd), out(ep, 300, kVerbSet);
    in.field(88, "TST", form).field(118, "TST", "DAY");
    // The day is added while the date is in its stored form, so the arithmetic has to read and
    // write that form and not just the conversions.
    grow.field(88, "TST", form).constant(118, "1").byte(148, '5');
    out.field(88, "TST", "DAY2").field(118, "TST", form);
    add({in, grow, out});
  }
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  for (uint8_t ep = 1; ep <= 2; ++ep) {
    set_text("DAY", "20241231");
    // Blanked for each run, so that the result of the binary form cannot pass for that of the
    // packed one.
    set_text("DAY2", "        ");
    ASSERT_EQ(run(ep), 1u) << ::testing::PrintToString(reports.texts());
    // December 31, 2024 plus one day, so the carry reaches the month and the year.
    EXPECT_EQ(text("DAY2", 8), "20250101") << forms[ep - 1];
  }
  // BDAY was last written by the first run and still holds the day after the addition, as a plain
  // day number.
  EXPECT_EQ(get_u("BDAY", 4), ss_day_number(2025, 1, 1));
  // Five packed bytes hold nine digits and a sign, so the eight digits of 20250101 get a zero in
  // front, and the last half byte is the sign C.
  EXPECT_EQ(text("PDAY", 5), std::string("\x02\x02\x50\x10\x1C", 5));
}

// SET DATE stores the day and time of the clock, to the field's precision.
TEST_F(DateStatements, SetDateTakesTheClock) {
  // One field with a day and a time and one with only century, year and month, to see the clock
  // cut to what each can hold.
  add({Stmt(1, 100, kVerbSetDate).field(88, "TST", "BSTAMP"), Stmt(2, 100, kVerbSetDate).field(88, "TST", "YEARMONTH")});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  uint32_t day_before = 0, day_after = 0, hundredths = 0;
  // The clock is read before and after the runs and the stored day has to lie between the two, so
  // the test also holds when midnight passes in the middle.
  ss_now(&day_before, &hundredths);
  ASSERT_EQ(run(1), 1u) << ::testing::PrintToString(reports.texts());
  ASSERT_EQ(run(2), 1u);
  ss_now(&day_after, &hundredths);
  EXPECT_GE(get_u("BSTAMP", 4), day_before);
  EXPECT_LE(get_u("BSTAMP", 4), day_after);
  // The time is the second half of the 8 bytes, after the day number, hence the offset of 4.
  const uint32_t time = get_u("BSTAMP", 4, 4);
  // A day has 24 x 60 x 60 x 100 = 8640000 hundredths, so the largest valid time is one less.
  EXPECT_LT(time, 8640000u);
  const std::string ym = text("YEARMONTH", 6);
  // Only the century and the range of the month are checked, since the rest depends on the day the
  // test runs. The century holds through 2099.
  EXPECT_EQ(ym.substr(0, 2), "20");
  EXPECT_GE(std::stoi(ym.substr(4, 2)), 1);
  EXPECT_LE(std::stoi(ym.substr(4, 2)), 12);
}

// Results outside the range of dates, blank dates between and stored dates
// that do not read end the run with 102540.
TEST_F(DateStatements, DatesOutOfRangeAreRunTimeErrors) {
  // Each entry pairs a statement with the field texts that make it fail. January of year 0 less a
  // month and 2024 plus 100 centuries leave the range at its two ends, while "2024AB01" fails
  // before there is a date to count from.
  const std::vector<std::pair<std::function<Stmt(uint8_t)>, std::vector<std::pair<std::string, std::string>>>> cases = {
      {[](uint8_t ep) { return date_add(ep, "DAY", "-1", '6'); }, {{"DAY", "00000115"}}},   // before year 0
      {[](uint8_t ep) { return date_add(ep, "DAY", "-1000000", '5'); }, {{"DAY", "18000101"}}},  // before the first day
      {[](uint8_t ep) { return date_add(ep, "DAY", "100", '8'); }, {{"DAY", "20240101"}}},    // past year 9999
      {[](uint8_t ep) { return date_btw(ep, "DAY", "DAY2", '5'); }, {{"DAY", "        "}, {"DAY2", "20240101"}}},
      {[](uint8_t ep) { return date_add(ep, "DAY", "1", '5'); }, {{"DAY", "2024AB01"}}},     // does not read
      {[](uint8_t ep) { return D::statement(ep, kVerbSet, "DAY", "A20"); }, {{"A20", "HELLO               "}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) add(cases[i].first(static_cast<uint8_t>(i + 1)));
  // The compile has to succeed: fields and units are all allowed here, and only the values met in
  // the run are wrong.
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    for (const auto& [name, value] : cases[i].second) set_text(name, value);
    // All these cases expect the same message, so one left over from the case before would hide a
    // missing report.
    reports.clear();
    EXPECT_EQ(run(static_cast<uint8_t>(i + 1)), kRunError);
    EXPECT_TRUE(reported(std::to_string(kMsgDateError))) << ::testing::PrintToString(reports.texts());
  }
}

// These are settled by the fields and units alone, before there is any value. CY holds only
// century and year, so months cannot be added to it; MONTHDAY has no year, so neither a count of
// days nor a weekday can be had from it.
TEST_F(DateStatements, TheCompilerRefusesWhatTheDatesCannotDo) {
  // The event points are written out and have to rise with the rows, because expect_refusals
  // compares the messages by position. Each statement must give exactly one message, or the counts
  // differ.
  const std::vector<Refusal> refusals = {
      {"months of a date of centuries and years", date_add(1, "CY", "1", '6'), kMsgDateRange},
      {"minutes between days", date_btw(2, "DAY", "DAY2", '3'), kMsgDateRange},
      {"days between dates without a year", date_btw(3, "MONTHDAY", "MONTHDAY2", '5'), kMsgDateRange},
      {"a unit that is no element", date_add(4, "DAY", "1", '9'), kMsgDateAddRefused},
      {"a unit of DATE BTW that is no element", date_btw(5, "DAY", "DAY2", 'X'), kMsgDateBtwRefused},
      {"DATE ADD to text", date_add(6, "A10", "1", '5'), kMsgNotADate},
      {"an amount that is text", D::statement(7, kVerbDateAdd, "DAY", "A10", false, '5'), kMsgAmountNotNumeric},
      {"DATE BTW of a number", date_btw(8, "DAY", "P5", '5'), kMsgNotADate},
      {"SET DATE of text", Stmt(9, 100, kVerbSetDate).field(88, "TST", "A10"), kMsgNotADate},
      {"a day name into a number", D::statement(10, kVerbSetDay, "P5", "DAY"), kMsgNotAlpha},
      {"a day name of a number", D::statement(11, kVerbSetDay, "A10", "P5"), kMsgNotADate},
      {"a day name without the year", D::statement(12, kVerbSetDay, "A10", "MONTHDAY"), kMsgDateRange},
      {"a month name of a number", D::statement(13, kVerbSetMonth, "A10", "P5"), kMsgMonthSourceNotADate},
      {"a month name without the month", D::statement(14, kVerbSetMonth, "A10", "CY"), kMsgDateRange},
      // The field look-up itself refuses a date whose mask makes no date.
      {"a date whose mask skips elements", Stmt(15, 100, kVerbSetDate).field(88, "TST", "GAPPED"), kMsgBadNullValue},
      {"SET from a date whose mask skips elements", D::statement(16, kVerbSet, "DAY", "GAPPED"), kMsgBadNullValue},
      {"a date whose mask has no element", D::statement(17, kVerbDateAdd, "NOELEMENT", "N4", false, '5'),
       kMsgBadNullValue},
  };
  expect_refusals(refusals);
}

// What the builders lay down: the unit's multiplier, the short-name flag,
// and a plain move between dates of one layout.
TEST_F(DateStatements, InstructionsCarryTheStatementsChoices) {
  // One statement for each choice: an hour count with its multiplier, a short day name, a SET
  // between dates of one layout, and years between dates.
  add({date_add(1, "STAMP", "10", '4'), D::statement(2, kVerbSetDay, "A3", "DAY", false, 'S'),
       D::statement(3, kVerbSet, "DAY2", "DAY"), date_btw(4, "DAY", "DAY2", '7')});
  ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
  const std::string listing = code();
  // Parts of the listing are looked for, so offsets may shift without breaking the test. An hour
  // is 60 x 60 x 100 = 360000 hundredths, the multiplier; years are months between the dates with
  // a divisor of 12.
  for (const char* expected : {"add_hundredths length=111 multiplier=360000 number_type=5 number_length=4",
                               "day_name length=103 dest_length=3 desc=<32 bytes>", "short_name=1",
                               "move length=8", "months_between length=199", "divisor=12", "ld_addr_3"})
    EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\nin:\n" << listing;
  // DAY and DAY2 share one layout, so their eight characters are moved as they are and no
  // conversion instruction may appear.
  EXPECT_EQ(listing.find("date_to_date"), std::string::npos) << listing;
}

}  // namespace
}  // namespace vorn::test

// Date constants: written as 16-character dates, stored in the field's form
// or narrowed to a binary date of their own elements.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/date_conversion.h"
#include "conversions/date_stored_forms.h"
#include "conversions/universal_value.h"
#include "support/test_env.h"
#include "universal_test_support.h"

namespace vorn {
namespace {

// Converts date constants and checks the bytes, type and element range that come out. DateConstant
// turns a DateShape into a conversion area with set_cnv_dat, ties it to the text with
// show_constant and converts it in run. The first tests compare with worked-out values. The later
// ones write the same day in two ways and expect the same outcome from both, first through
// cv_get_universal and then directly through ntos_date15.
std::string mask60(const std::string& text) { return text + std::string(60 - text.size(), ' '); }

// Elements count down in digit pairs: 8 century, 7 year, 6 month, 5 day, 4 hour, 3 minute, 2
// second, 1 hundredth. A field covers hi down to lo, and the mask shows where each pair goes:
// under 0807-06-05 the leap day of 2024 is stored as 2024-02-29.
struct DateShape {
  uint8_t type;
  int hi, lo;
  const char* storage_mask;
  // In bytes: 8 for a date word and a time word, 10 for the characters with their dashes, 5 for
  // eight packed digits with a leading zero and the sign.
  uint16_t stored_len;
};
constexpr DateShape kBinaryDateTime{7, 8, 1, "0807060504030201", 8};
constexpr DateShape kCharDate{4, 8, 5, "0807-06-05", 10};
constexpr DateShape kPackedDate{10, 8, 5, "08070605", 5};

// A date field and its constant.
struct DateConstant {
  cnv_date_area area{};
  // The source record takes bare pointers to the two masks, so they are members and live as long
  // as the area made from them.
  std::string text, storage, display;
  universal_field f;
  uint8_t shared = 9;

  DateConstant(const DateShape& shape, std::string constant)
      : text(std::move(constant)), storage(mask60(shape.storage_mask)), display(mask60("")) {
    date_field_source src;
    src.type = shape.type;
    src.hi = static_cast<uint8_t>(shape.hi);
    src.lo = static_cast<uint8_t>(shape.lo);
    src.storage_mask = storage.data();
    src.display_mask = display.data();
    int32_t rows, columns;
    uint32_t status = 1;
    // A constructor cannot use ASSERT, so a failure here is recorded and construction goes on.
    EXPECT_TRUE(set_cnv_dat(&area, src, &rows, &columns, &status));
    test::show_constant(f, shape.type, shape.stored_len, text);
    f.date = &area;
  }
  DateConstant(const DateConstant&) = delete;
  bool run(int keep_type) { return cv_get_universal(f, keep_type, &shared, nullptr); }
  std::string value() const { return std::string(static_cast<const char*>(f.value), f.stored_len); }
};

// Gives the expected hex, the date word first and the time word at offset 4. The default stands
// for no time word, which keeps it apart from midnight: words(d) has 8 hex digits, words(d, 0) has
// 16.
std::string words(int32_t date_word, int32_t time_word = 0x7FFFFFFF) {
  uint8_t b[8];
  put_i32(b, 0, date_word);
  if (time_word == 0x7FFFFFFF) return test::hex(b, 4);
  put_i32(b, 4, time_word);
  return test::hex(b, 8);
}

TEST(UniversalDate, AShorterDateNarrowsToABinaryDate) {
  test::ConversionEngine engine;
  DateConstant d(kBinaryDateTime, "20240229--------");
  ASSERT_TRUE(d.run(0));
  EXPECT_EQ(d.shared, 0);
  EXPECT_EQ(d.f.type, kDateBinary);
  EXPECT_EQ(d.f.stored_len, 4);
  EXPECT_EQ(d.area.hi, 8);
  EXPECT_EQ(d.area.lo, 5);
  // The area now describes only the elements given, one three-character group for each of 8 down
  // to 5.
  EXPECT_EQ(std::string(d.area.stored_mask, d.area.stored_mask_len), "~8Z~7Z~6Z~5Z");
  // 29 February is day 60 of 2024: 31 days of January and 29 more.
  EXPECT_EQ(test::value_hex(d.f), words(binary_date_word(2024, 60)));

  // A time of day alone narrows to a time word.
  DateConstant t(kBinaryDateTime, "--------1530");
  ASSERT_TRUE(t.run(0));
  EXPECT_EQ(t.f.stored_len, 4);
  EXPECT_EQ(t.area.hi, 4);
  EXPECT_EQ(t.area.lo, 3);
  // The time word counts hundredths of a second: 15:30 is 930 minutes, so 5580000.
  EXPECT_EQ(test::value_hex(t.f), words((15 * 60 + 30) * 60 * 100));
}

TEST(UniversalDate, ConstantsInTheFieldsForm) {
  struct Case {
    const char* what;
    DateShape shape;
    int keep;
    std::string text;
    bool ok;
    std::string value;  // text for character dates, else hex
  };
  const std::string leap_day = words(binary_date_word(2024, 60), 0);
  // Values are brought into range from the month on: in 20241340 month 13 becomes 12 and day 40
  // becomes 31. Absent pairs may lead or trail but not stand between given ones, so 2024--29
  // fails. Blank sets both words to all ones, zeros set both to 0.
  const Case cases[] = {
      {"kept: the missing time is midnight", kBinaryDateTime, 1, "20240229--------", true, leap_day},
      {"kept: a year alone is its first day", kCharDate, 1, "2024", true, "2024-01-01"},
      {"universal: a year alone", kCharDate, 0, "2024", true, words(binary_date_word(2024, 1))},
      {"more elements than the field", kCharDate, 1, "2024022912000000", true, "2024-02-29"},
      {"more elements, universal", kCharDate, 0, "2024022912000000", true, "2024-02-29"},
      {"out of range values are brought in", kCharDate, 1, "20241340", true, "2024-12-31"},
      {"packed", kPackedDate, 1, "20240229", true, "020240229C"},
      {"blank is the null date", kBinaryDateTime, 1, "", true, "FFFFFFFFFFFFFFFF"},
      {"zeros are the zero date", kBinaryDateTime, 1, "0000000000000000", true, "0000000000000000"},
      {"letters", kCharDate, 1, "2024AB29", false, ""},
      {"half a pair", kCharDate, 1, "2024022", false, ""},
      {"digits after a gap", kCharDate, 1, "2024--29", false, ""},
      {"text after the date", kCharDate, 1, "20240229--------x", false, ""},
  };
  for (const Case& c : cases) {
    test::ConversionEngine engine;
    DateConstant d(c.shape, c.text);
    EXPECT_EQ(d.run(c.keep), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(d.shared, 0) << c.what;
    // The type is read after the conversion, as the universal form can change it: 2024 alone turns
    // a character field into a binary date, while a text with all the field's elements stays
    // characters.
    const bool characters = d.f.type == kDateChar;
    EXPECT_EQ(characters ? d.value() : test::value_hex(d.f), c.value) << c.what;
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Days written CCYYMMDD: the plain form is read by its own short way, the
// same day with its time pairs written absent ("--") by the pair reader.
// Both must store the same bytes in every form and keep.
const std::vector<std::string>& day_texts() {
  static const std::vector<std::string> texts = [] {
    // Real days are mixed with ones the calendar lacks, such as 29 February of 1900 and of 2023,
    // and with zero years, months and days.
    std::vector<std::string> t = {"19951210", "20240229", "20230229", "19000229", "20000229", "00000000",
                                  "00000229", "00001231", "99991231", "20241301", "20240100", "20240431",
                                  "20240001", "19950000", "01010101", "20249999"};
    // The fixed seed gives the same 300 days in every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
      x = x * 1103515245u + 12345u;
      char day[9];
      // Months run from 0 to 14 and days from 0 to 33, so values on both sides of the valid range
      // turn up. The text has exactly eight digits, which with the terminator fills day.
      std::snprintf(day, sizeof day, "%04u%02u%02u", (x >> 8) % 10000, (x >> 3) % 15, (x >> 20) % 34);
      t.emplace_back(day);
    }
    return t;
  }();
  return texts;
}

TEST(UniversalDate, PlainDigitDaysStoreWhatThePairReaderStores) {
  test::ConversionEngine engine;
  for (const DateShape* shape : {&kBinaryDateTime, &kCharDate, &kPackedDate}) {
    for (int keep = 0; keep <= 1; ++keep) {
      for (const std::string& day : day_texts()) {
        // The plain text comes 8, 10 and 20 characters long; the last is longer than a full
        // 16-character date.
        for (const std::string& plain : {day, day + "  ", day + std::string(12, ' ')}) {
          SCOPED_TRACE("\"" + plain + "\" type " + std::to_string(shape->type) + " keep " + std::to_string(keep));
          DateConstant fast(*shape, plain), general(*shape, day + "--------");
          const bool ok = fast.run(keep);
          // No outcome is fixed for a day outside the calendar; the two ways only have to agree.
          ASSERT_EQ(ok, general.run(keep));
          EXPECT_EQ(fast.f.type, general.f.type);
          EXPECT_EQ(fast.f.stored_len, general.f.stored_len);
          EXPECT_EQ(fast.area.hi, general.area.hi);
          EXPECT_EQ(fast.area.lo, general.area.lo);
          if (ok) {
            EXPECT_EQ(fast.value(), general.value());
          }
        }
      }
    }
  }
}

// The 16-character reader: the day's elements and range as the pair reader
// gives them, and blank time pairs inexact unless the language's letters
// for the time are blanks too.
TEST(UniversalDate, PlainDigitDaysReadAsThePairReaderReadsThem) {
  test::ConversionEngine engine;
  char letters[sizeof ctl.date_letters];
  // The letters are global state that the second round overwrites, so they are saved here and put
  // back at the end.
  std::memcpy(letters, ctl.date_letters, sizeof letters);
  for (bool blank_letters : {false, true}) {
    // The letters of the four time pairs start at byte 8, two for each pair.
    if (blank_letters) std::memset(ctl.date_letters + 8, ' ', 8);
    for (const std::string& day : day_texts()) {
      SCOPED_TRACE(day + (blank_letters ? " (blank time letters)" : ""));
      std::string plain = day + std::string(8, ' '), dashed = day + "--------";
      date_desc fast, general;
      fast.data = plain.data();
      general.data = dashed.data();
      fast.length = general.length = 16;
      const bool exact = ntos_date15(&fast);
      const bool general_exact = ntos_date15(&general);
      EXPECT_EQ(std::string(fast.date, fast.date + 8), std::string(general.date, general.date + 8));
      EXPECT_EQ(fast.hi, general.hi);
      EXPECT_EQ(fast.lo, general.lo);
      // With the usual letters the plain text is inexact even when the dashed one is exact.
      EXPECT_EQ(exact, blank_letters && general_exact);
    }
  }
  // The checks above are all EXPECT, which do not leave the test, so a failed one still reaches
  // this line.
  std::memcpy(ctl.date_letters, letters, sizeof letters);
}

}  // namespace
}  // namespace vorn

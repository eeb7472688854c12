// Date constants: written as 16-character dates, stored in the field's form
// or narrowed to a binary date of their own elements.
#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "conversions/date_conversion.h"
#include "conversions/date_stored_forms.h"
#include "conversions/universal_value.h"
#include "support/test_env.h"
#include "universal_test_support.h"

namespace vorn {
namespace {

std::string mask60(const std::string& text) { return text + std::string(60 - text.size(), ' '); }

struct DateShape {
  uint8_t type;
  int hi, lo;
  const char* storage_mask;
  uint16_t stored_len;
};
constexpr DateShape kBinaryDateTime{7, 8, 1, "0807060504030201", 8};
constexpr DateShape kCharDate{4, 8, 5, "0807-06-05", 10};
constexpr DateShape kPackedDate{10, 8, 5, "08070605", 5};

// A date field and its constant.
struct DateConstant {
  cnv_date_area area{};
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
    EXPECT_TRUE(set_cnv_dat(&area, src, &rows, &columns, &status));
    test::show_constant(f, shape.type, shape.stored_len, text);
    f.date = &area;
  }
  DateConstant(const DateConstant&) = delete;
  bool run(int keep_type) { return cv_get_universal(f, keep_type, &shared, nullptr); }
  std::string value() const { return std::string(static_cast<const char*>(f.value), f.stored_len); }
};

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
  EXPECT_EQ(std::string(d.area.stored_mask, d.area.stored_mask_len), "~8Z~7Z~6Z~5Z");
  EXPECT_EQ(test::value_hex(d.f), words(binary_date_word(2024, 60)));

  // A time of day alone narrows to a time word.
  DateConstant t(kBinaryDateTime, "--------1530");
  ASSERT_TRUE(t.run(0));
  EXPECT_EQ(t.f.stored_len, 4);
  EXPECT_EQ(t.area.hi, 4);
  EXPECT_EQ(t.area.lo, 3);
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
    const bool characters = d.f.type == kDateChar;
    EXPECT_EQ(characters ? d.value() : test::value_hex(d.f), c.value) << c.what;
  }
}

}  // namespace
}  // namespace vorn

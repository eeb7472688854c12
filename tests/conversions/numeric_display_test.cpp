// Display of stored numbers through edit masks: the worked examples, the
// alignment variants under the release switches, the stored kinds, null and
// zero-blank values, overflow, and numbers stored as text.
#include "conversions/numeric_display.h"

#include <gtest/gtest.h>

#include <string>

#include "conversions/numeric_value.h"
#include "numeric_test_support.h"

namespace vorn::test {
namespace {

class NumericDisplay : public ::testing::Test {
 protected:
  void SetUp() override { numeric_engine(); }
};

struct DisplayCase {
  const char* mask;
  bool right;
  __int128 value;  // in hundredths (the element has 2 decimals)
  const char* shown;
};

void check_displays(const DisplayCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const DisplayCase& c = cases[i];
    Element e;
    e.right = c.right;
    cnv_num_area a = area_for(c.mask, e);
    Bytes stored = stored_value(a, c.value, e.len);
    const Shown s = show(a, stored);
    EXPECT_TRUE(s.ok) << c.mask << " " << static_cast<long long>(c.value);
    EXPECT_EQ(s.text, c.shown) << c.mask << " " << static_cast<long long>(c.value) << (c.right ? " right" : " left");
  }
}

TEST_F(NumericDisplay, WorkedExamples) {
  const DisplayCase cases[] = {
      {"-9,999.99", false, -123450, "-1,234.50"},
      {"-9,999.99", false, 500, " 5.00    "},
      {"-9,999.99", true, 500, "     5.00"},
      {"888.88", false, 150, "  1.50"},
      {"***,***.99", false, 1230, "*****12.30"},
      {"99.99cr", false, 300, "3.00DR "},
      {"99.99cr", false, -300, "3.00CR "},
  };
  check_displays(cases, std::size(cases));
}

TEST_F(NumericDisplay, MaskLanguage) {
  const DisplayCase cases[] = {
      {"9,999,999.99", false, 123456789, "1,234,567.89"},
      {"9,999,999.99", false, -12345678, "-123,456.78 "},  // floating minus
      {"9,999.99", false, -500, "-5.00   "},
      {"9999.0099", false, 150, "1.50     "},        // dropped "9" positions make up the gap
      {"0,000", false, 1200, "0,012"},               // zeros are digits: the separator shows
      {"9,900.00", false, 5, "00.05   "},
      {"$999.99", false, 1234, "$12.34 "},
      {"(999.99)", false, -1234, "(12.34) "},
      {"(999.99)", false, 1234, " 12.34  "},
      {"<999.99>", true, -1234, " <12.34>"},
      {"99.99dr", false, 300, "3.00CR "},
      {"99.99dr", false, -300, "3.00DR "},
      {"Total: _-9999", false, -500, "Total: -5    "},  // "_" takes a column
      {"Total: _-9999", true, -500, "Total:    -5 "},
      {"9999_ EUR", false, 700, "7    EUR "},
      {"99.99-", false, -100, "1.00- "},
      {"99.99-", true, -100, " 1.00-"},
      {"99.99-", true, 100, " 1.00 "},
      {"9.99", false, 5, ".05 "},                    // a value below 1 under "9"
      {"9.99", false, -5, "-.05"},
      {"888.88", false, 0, "   .00"},
      {"**0.99", false, 0, "**0.00"},
      // The floating minus fills a "0" position like a digit.
      {"0.99", false, -50, "-.50"},
      {"0.99", false, 50, "0.50"},
      {"00,000", false, -123400, "-1,234"},
      {"000,000", false, -123400, "-01,234"},
      {"000,000", true, -123400, "-01,234"},
      {"0000", false, -500, "-005"},
      {"*,**0.00", false, -5, "***-0.05"},
  };
  check_displays(cases, std::size(cases));
}

TEST_F(NumericDisplay, CurrencyPositionWithTwoSigns) {
  use_language('.', ',', "EUR", 0);
  Element e;
  cnv_num_area a = area_for("$99.99$", e);
  Bytes stored = stored_value(a, 1234, e.len);
  EXPECT_EQ(show(a, stored, 12).text, "EUR12.34    ");
  ctl.locale_flag = 1;
  EXPECT_EQ(show(a, stored, 12).text, "12.34EUR    ");
  ctl.locale_flag = 2;  // neither
  EXPECT_EQ(show(a, stored, 12).text, "12.34       ");
}

TEST_F(NumericDisplay, DecimalCommaLanguage) {
  use_language(',', '.', "", 0, "Hb", "Sl");
  Element e;
  cnv_num_area a = area_for("-9,999.99", e);
  Bytes stored = stored_value(a, -123450, e.len);
  EXPECT_EQ(show(a, stored).text, "-1.234,50");
  a = area_for("9,999.99cr", e);
  EXPECT_EQ(show(a, stored).text, "1.234,50Hb");
}

// Right-aligned masks under the three settings of the release switches.
TEST_F(NumericDisplay, AlignmentVariants) {
  struct Case {
    const char* mask;
    __int128 value;
    const char* current;      // new masks, current alignment
    const char* old_align;    // new masks, old alignment
    const char* old_masks;    // old masks (either alignment)
  };
  const Case cases[] = {
      {"-9,999.99", 500, "     5.00", "    5.00 ", "    5.00 "},
      {"-9,999.99", -500, "    -5.00", "   -5.00 ", "-    5.00"},
      {"9,999.99", 500, "    5.00", "    5.00", "    5.00"},
      {"9,999.99", -500, "   -5.00", "  -5.00 ", "   -5.00"},
      {"(9,999.99)", 500, "     5.00 ", "    5.00  ", "    5.00  "},
      {"(9,999.99)", -500, "    (5.00)", "   (5.00) ", "(    5.00)"},
      {"$9,999.99cr", 123400, "$1,234.00DR", "$1,234.00DR", "$1,234.00DR"},
  };
  Element e;
  e.right = true;
  for (const Case& c : cases) {
    const struct {
      uint8_t new_masks, current;
      const char* want;
    } settings[] = {{1, 1, c.current}, {1, 0, c.old_align}, {0, 1, c.old_masks}, {0, 0, c.old_masks}};
    for (const auto& s : settings) {
      num_release_flags.new_masks = s.new_masks;
      num_release_flags.current_alignment = s.current;
      cnv_num_area a = area_for(c.mask, e);
      Bytes stored = stored_value(a, c.value, e.len);
      EXPECT_EQ(show(a, stored).text, s.want)
          << c.mask << " " << static_cast<long long>(c.value) << " new " << int(s.new_masks) << " current "
          << int(s.current);
    }
  }
}

TEST_F(NumericDisplay, ReleaseSwitchesFromTheEnvironment) {
  setenv("VORN_184_MASKS", "", 1);
  unsetenv("VORN_200_ALIGNMENT");
  num_read_release_flags();
  EXPECT_EQ(num_release_flags.new_masks, 0);
  EXPECT_EQ(num_release_flags.current_alignment, 1);
  unsetenv("VORN_184_MASKS");
  setenv("VORN_200_ALIGNMENT", "1", 1);
  num_read_release_flags();
  EXPECT_EQ(num_release_flags.new_masks, 1);
  EXPECT_EQ(num_release_flags.current_alignment, 0);
  unsetenv("VORN_200_ALIGNMENT");
}

TEST_F(NumericDisplay, StoredKinds) {
  struct Case {
    uint8_t type;
    uint16_t len;
    bool is_signed;
    uint8_t decimals;
    __int128 value;
    int scale;  // kind 8
    const char* mask;
    const char* shown;
  };
  const Case cases[] = {
      {5, 1, true, 0, -127, 0, "-999", "-127"},
      {5, 1, false, 0, 255, 0, "999", "255"},
      {5, 2, true, 1, -32767, 0, "-9999.9", "-3276.7"},
      {5, 2, false, 0, 65535, 0, "99999", "65535"},
      {5, 4, true, 2, -2147483647, 0, "-99,999,999.99", "-21,474,836.47"},
      {5, 4, false, 0, 4294967295LL, 0, "9999999999", "4294967295"},
      {8, 16, true, 0, static_cast<__int128>(999999999999999LL) * 10000000000000000LL + 9999999999999999LL, 0,
       "9999999999999999999999999999999", "9999999999999999999999999999999"},
      {12, 9, true, 2, 12345, 3, "999.99", "12.35 "},   // own scale 3, rounded to the mask
      {12, 9, true, 2, -5, 0, "999.99", "-5.   "},  // no decimals of its own: "9" drops them
      {12, 9, true, 2, 0, 0, "999.99", ".00   "},      // a zero takes the mask's decimals
  };
  for (const Case& c : cases) {
    Element e;
    e.type = c.type;
    e.len = c.len;
    e.is_signed = c.is_signed;
    e.decimals = c.decimals;
    e.digits = 31;
    cnv_num_area a = area_for(c.mask, e);
    Bytes stored = stored_value(a, c.value, c.len, c.scale);
    const Shown s = show(a, stored);
    EXPECT_TRUE(s.ok) << c.mask;
    EXPECT_EQ(s.text, c.shown) << int(c.type) << "/" << c.len << " " << c.mask;
  }
}

// The digits of a value are written in 64 bits once what is left fits
// them: values on both sides of 2^64 and up to 31 digits, each sign, with
// and without decimals and separators, show the digits of their text.
TEST_F(NumericDisplay, DigitsOnBothSidesOfSixtyFourBits) {
  const char* const texts[] = {"0", "7", "1000000", "9223372036854775807", "18446744073709551615",
                               "18446744073709551616", "18446744073709551625", "99999999999999999999",
                               "100000000000000000000", "1234567890123456789012345678901",
                               "9999999999999999999999999999999"};
  const struct {
    uint8_t decimals;
    const char* mask;  // 31 digit positions
  } masks[] = {{0, "-9999999999999999999999999999999"},
               {4, "-999999999999999999999999999.9999"},
               {0, "-9,999,999,999,999,999,999,999,999,999,999"}};
  for (const auto& m : masks)
    for (const char* text : texts)
      for (const bool negative : {false, true}) {
        __int128 value = 0;
        for (const char* c = text; *c; ++c) value = value * 10 + (*c - '0');
        if (negative) value = -value;
        Element e;
        e.len = 16;
        e.digits = 31;
        e.decimals = m.decimals;
        e.right = true;
        cnv_num_area a = area_for(m.mask, e);
        Bytes stored = stored_value(a, value, e.len);
        const Shown s = show(a, stored);
        ASSERT_TRUE(s.ok) << m.mask << " " << text;
        // The shown digits, separators and point left out, with the
        // decimals' leading zeros the text has not.
        std::string digits;
        for (const char c : s.text)
          if (c >= '0' && c <= '9') digits += c;
        std::string expected = text;
        if (expected.size() <= m.decimals) expected.insert(0, m.decimals + 1 - expected.size(), '0');
        if (m.decimals && expected.size() == m.decimals + 1u && expected[0] == '0') expected.erase(0, 1);
        EXPECT_EQ(digits, expected) << m.mask << " " << text << " shown " << s.text;
        EXPECT_EQ(s.text.find('-') != std::string::npos, negative && value != 0) << m.mask << " " << s.text;
      }
}

TEST(NumericValue, DigitCountAtEveryPowerOfTen) {
  EXPECT_EQ(num_digit_count(0), 0);
  unsigned __int128 power = 1;
  for (int k = 0; k <= 38; ++k, power *= 10) {
    EXPECT_EQ(num_pow10(k), power) << k;
    EXPECT_EQ(num_digit_count(power), k + 1) << k;
    if (k > 0) EXPECT_EQ(num_digit_count(power - 1), k) << k;
    EXPECT_EQ(num_digit_count(power + 1), k == 0 ? 1 : k + 1) << k;
  }
  EXPECT_EQ(num_digit_count(~static_cast<unsigned __int128>(0)), 39);
  EXPECT_EQ(num_digit_count(static_cast<unsigned __int128>(UINT64_MAX)), 20);
  EXPECT_EQ(num_digit_count(static_cast<unsigned __int128>(UINT64_MAX) + 1), 20);
}

// Below 2^64 the count starts from the bit length: each side of every power
// of two against a count by division.
TEST(NumericValue, DigitCountAtEveryPowerOfTwo) {
  const auto by_division = [](unsigned __int128 m) {
    int n = 0;
    for (; m != 0; m /= 10) ++n;
    return n;
  };
  for (int b = 0; b <= 70; ++b) {
    const unsigned __int128 power = static_cast<unsigned __int128>(1) << b;
    for (const unsigned __int128 m : {power - 1, power, power + 1})
      EXPECT_EQ(num_digit_count(m), by_division(m)) << b;
  }
}

TEST_F(NumericDisplay, OverflowShowsQuestionMarks) {
  struct Case {
    const char* mask;
    __int128 value;
    int width;
  };
  const Case cases[] = {
      {"999.99", 100000, -1},   // 1000 under 999
      {"999", -99900, -1},      // a floating minus needs a free position
      {"0000", -500000, -1},    // the minus takes a zero's place, but no digit's
      {"0.99", -150, -1},
      {"$999.99", 123456, 4},   // the line is wider than the display
  };
  Element e;
  for (const Case& c : cases) {
    cnv_num_area a = area_for(c.mask, e);
    Bytes stored = stored_value(a, c.value, e.len);
    const Shown s = show(a, stored, c.width);
    EXPECT_FALSE(s.ok) << c.mask;
    EXPECT_EQ(s.status, kStatusNumOverflow) << c.mask;
    EXPECT_EQ(s.text, std::string(s.text.size(), '?')) << c.mask;
  }
  // Rounding to the mask's decimals can carry into a new integer digit.
  Element three;
  three.decimals = 3;
  cnv_num_area a = area_for("9.99", three);
  Bytes stored = stored_value(a, 9996, three.len);
  EXPECT_EQ(show(a, stored).status, kStatusNumOverflow);
}

TEST_F(NumericDisplay, NullZeroBlankAndAddressModes) {
  Element e;
  cnv_num_area a = area_for("-999.99", e);
  Bytes stored = stored_value(a, 0, e.len);
  EXPECT_EQ(show(a, stored).text, " .00   ");
  a.zero_blank = 1;
  EXPECT_EQ(show(a, stored).text, "       ");
  a.zero_blank = 0;

  // A stored value equal to the null value displays blank when checked.
  a.null_check = 1;
  Bytes null_value = stored_value(a, -1, e.len);
  Bytes stored_null = null_value;
  std::string display(7, '#');
  num_field f;
  f.area = &a;
  f.data = stored_null.data();
  f.stored_len = e.len;
  f.null_value = null_value.data();
  f.display = display.data();
  f.display_size = 7;
  EXPECT_TRUE(num_itoe(f));
  EXPECT_EQ(display, "       ");
  a.null_check = 0;
  EXPECT_TRUE(num_itoe(f));
  EXPECT_EQ(display, "-.01   ");

  f.address_mode = kAddressNoValue;
  EXPECT_TRUE(num_itoe(f));
  EXPECT_EQ(display, "       ");
  f.address_mode = 0;
  f.data = nullptr;
  EXPECT_FALSE(num_itoe(f));
  EXPECT_EQ(display, "???????");
  EXPECT_EQ(f.status, kStatusNoValueAddress);
}

// A number held as text is displayed from a private copy: whatever way the
// display ends, the stored text is the same afterwards.
TEST_F(NumericDisplay, TextStoredNumberIsNeverChanged) {
  struct Case {
    const char* text;
    uint8_t zero_blank_setting;
    bool null_check;
    bool ok;
    const char* shown;
  };
  const Case cases[] = {
      {"12.5      ", 0, false, true, "12.50  "},
      {"-3        ", 0, false, true, "-3.00  "},
      {"0         ", 1, false, true, "       "},   // zero-blank exit
      {"7         ", 0, true, true, "       "},    // null-value exit
      {"123456    ", 0, false, false, "???????"},  // overflow exit
      {"nonsense  ", 0, false, true, ".00    "},   // not a number reads as zero
  };
  for (const Case& c : cases) {
    Element e;
    e.type = 8;
    e.len = 10;  // the text's width
    cnv_num_area a = area_for("9999.99", e);
    a.stored_as_text = 1;
    a.null_check = c.null_check;
    Bytes null_value = stored_value(a, 700, 10);
    Bytes stored(c.text, c.text + 10);
    const Bytes before = stored;
    std::string display(7, '#');
    num_field f;
    f.area = &a;
    f.data = stored.data();
    f.stored_len = 10;
    f.null_value = null_value.data();
    f.text_zero_blank = c.zero_blank_setting;
    f.display = display.data();
    f.display_size = 7;
    EXPECT_EQ(num_itoe(f), c.ok) << c.text;
    EXPECT_EQ(display, c.shown) << c.text;
    EXPECT_EQ(stored, before) << c.text;
    EXPECT_EQ(a.zero_blank, c.zero_blank_setting);
  }
}

TEST_F(NumericDisplay, PlainTextOfStoredNumbers) {
  struct Case {
    uint8_t kind;
    int len, width;
    uint8_t decimals;
    __int128 value;
    const char* text;
  };
  const Case cases[] = {
      {kNumPacked, 8, 12, 2, 1250, "12.50       "},
      {kNumPacked, 8, 12, 2, -1250, "-12.50      "},
      {kNumPacked, 8, 12, 0, 42, "42          "},    // a point without decimals goes
      {kNumSigned32, 4, 8, 3, -1, "-.001   "},
      {kNumPacked, 16, 20, 2, -(static_cast<__int128>(123456789012345LL) * 100 + 67), "-123456789012346    "},  // the sign position
      {kNumPacked, 8, 3, 0, 123456, "000"},              // nothing fits
  };
  for (const Case& c : cases) {
    cnv_num_area a{};
    a.kind = c.kind;
    Bytes field = stored_value(a, c.value, static_cast<uint16_t>(c.len));
    field.resize(std::max(c.len, c.width));
    num_fmt_plain(field.data(), c.len, c.width, c.kind, c.decimals);
    EXPECT_EQ(std::string(field.begin(), field.begin() + c.width), c.text) << static_cast<long long>(c.value);
  }
}

}  // namespace
}  // namespace vorn::test

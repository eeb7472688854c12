// Packed values to and from doubles, bounded integers, text and binary
// operands, and the packed division.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "conversions/packed_conversions.h"
#include "packed_reference.h"

namespace vorn::test {
namespace {

class PackedConversions : public ::testing::Test {
 protected:
  void SetUp() override { use_sign_nibbles("CD"); }
};

pd_desc desc_of(Bytes& b, int scale = 0) {
  return pd_desc{b.data(), static_cast<uint8_t>(b.size()), static_cast<uint8_t>(scale), 0xEE};
}

TEST_F(PackedConversions, FromDouble) {
  const struct {
    double v;
    int len, scale;
    const char* packed;  // "EE.." when nothing is written
    bool ok;
    int negative;
  } cases[] = {
      {123.456, 3, 2, "12346C", true, 0},
      {999.996, 3, 2, "EEEEEE", false, 0xEE},  // rounds to 1000.00
      {-1000, 2, 0, "EEEE", false, 0xEE},
      {-999, 2, 0, "999D", true, 1},
      {-0.001, 2, 2, "000D", true, 1},          // a negative zero
      {0.0, 2, 1, "000C", true, 0},
      {-0.0, 1, 0, "0C", true, 0},
      {0.5, 1, 1, "5C", true, 0},               // every digit a decimal
      {0.25, 2, 3, "250C", true, 0},
      {2.5, 2, 0, "002C", true, 0},             // the fixed-point conversion's own rounding
      {1234567.5, 8, 1, "000000012345675C", true, 0},
      {NAN, 8, 0, "EEEEEEEEEEEEEEEE", false, 0xEE},
      {INFINITY, 8, 0, "EEEEEEEEEEEEEEEE", false, 0xEE},
      {1e40, 16, 0, "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE", false, 0xEE},
      {5.0, 1, 2, "EE", false, 0xEE},           // a scale beyond the digits
  };
  for (const auto& c : cases) {
    Bytes b(static_cast<size_t>(c.len), 0xEE);
    pd_desc d = desc_of(b, c.scale);
    EXPECT_EQ(pd_from_double(&d, c.v), c.ok) << c.v;
    EXPECT_EQ(to_hex(b), c.packed) << c.v;
    EXPECT_EQ(d.negative, c.negative) << c.v;
  }
}

TEST_F(PackedConversions, ToDouble) {
  Bytes nines = hex("9999999999999999999999999999999C");
  pd_desc d = desc_of(nines);
  EXPECT_EQ(pd_to_double(&d), 1e31);  // the nearest double to 10^31 - 1
  nines.back() = 0x9D;
  EXPECT_EQ(pd_to_double(&d), -1e31);

  Bytes v = hex("12346D");
  d = desc_of(v, 2);
  EXPECT_DOUBLE_EQ(pd_to_double(&d), -123.46);
  Bytes big = hex("0000000000000001234567890123456F");
  d = desc_of(big, 0);
  EXPECT_EQ(pd_to_double(&d), 1234567890123456.0);
}

TEST_F(PackedConversions, ToBoundedInteger) {
  const struct {
    const char* digits;
    uint8_t scale;
    int32_t expected;
  } cases[] = {
      {"000021474836485C", 1, INT32_MAX},   // 2147483648.5
      {"000000000000075D", 1, -8},          // half away from zero
      {"000000000000074C", 1, 7},
      {"000002147483648D", 0, INT32_MIN},
      {"000002147483649D", 0, INT32_MIN},
      {"000002147483647F", 0, INT32_MAX},
      {"999999999999999C", 0, INT32_MAX},
      {"999999999999999C", 20, 0},
      {"000000000012345D", 2, -123},
  };
  for (const auto& c : cases) {
    pd9 v{};
    const Bytes b = hex(c.digits);
    std::memcpy(v.digits, b.data(), 8);
    v.scale = c.scale;
    EXPECT_EQ(pd_to_int_sat(v), c.expected) << c.digits << " scale " << int(c.scale);
  }
}

// Every state of the text reader against every class of character. Each
// suffix leads the reader (going right to left) into the state; the
// character put before it then meets the table.
TEST_F(PackedConversions, TextStateTable) {
  const char* suffix_for_state[12] = {nullptr, "", "5", "-5", ".-5", ".5", " 5", "-", ".-", ".", "5-", ".5-"};
  const char class_chars[4] = {' ', '7', '+', '.'};
  const int next[12][4] = {
      {0, 0, 0, 0},   {1, 2, 7, 9}, {6, 2, 3, 5}, {6, 0, 0, 4}, {6, 0, 0, 0}, {6, 5, 4, 0},
      {6, 0, 0, 0},   {0, 10, 0, 8}, {0, 11, 0, 0}, {0, 5, 0, 0}, {6, 10, 0, 11}, {6, 11, 0, 0},
  };
  for (int state = 1; state <= 11; ++state) {
    for (int cls = 0; cls < 4; ++cls) {
      const std::string text = class_chars[cls] + std::string(suffix_for_state[state]);
      Bytes b(4, 0);
      pd_desc d = desc_of(b);
      EXPECT_EQ(pd_from_text(text.data(), static_cast<uint16_t>(text.size()), '.', &d), next[state][cls] != 0)
          << "\"" << text << "\" (state " << state << ")";
    }
  }
}

TEST_F(PackedConversions, FromText) {
  const struct {
    const char* text;
    int len;
    const char* packed;
    bool ok;
    int scale;
    int negative;
  } cases[] = {
      {"  12.50-", 3, "01250D", true, 2, 1},
      {"-12.5", 3, "00125D", true, 1, 1},
      {"+1.5  ", 2, "015C", true, 1, 0},
      {"5.", 2, "005C", true, 0, 0},
      {".5", 2, "005C", true, 1, 0},
      {"", 2, "000C", true, 0, 0},
      {"    ", 2, "000C", true, 0, 0},
      {"-", 1, "0D", true, 0, 1},              // a negative zero
      {"999", 2, "999C", true, 0, 0},
      {"0001", 1, "1C", false, -1, -1},        // four digits for one place
      {"1000", 2, "000C", false, -1, -1},
      {"- 5", 2, "005C", false, -1, -1},
      {"1 2", 2, "002C", false, -1, -1},
      {"12a", 2, "000C", false, -1, -1},
      {"1.2.3", 2, "023C", false, -1, -1},
      {"5--", 2, "000D", false, -1, -1},
  };
  for (const auto& c : cases) {
    Bytes b(static_cast<size_t>(c.len), 0xEE);
    pd_desc d = desc_of(b);
    d.scale = 0xEE;
    EXPECT_EQ(pd_from_text(c.text, static_cast<uint16_t>(std::strlen(c.text)), '.', &d), c.ok) << c.text;
    EXPECT_EQ(to_hex(b), c.packed) << c.text;
    if (c.ok) {
      EXPECT_EQ(d.scale, c.scale) << c.text;
      EXPECT_EQ(d.negative, c.negative) << c.text;
    }
  }
}

TEST_F(PackedConversions, TextDecimalCharacters) {
  Bytes b(2, 0);
  pd_desc d = desc_of(b);
  // The caller's character, the control block's decimal point, and "."
  EXPECT_TRUE(pd_from_text("1,5", 3, ',', &d));
  EXPECT_EQ(to_hex(b), "015C");
  EXPECT_EQ(d.scale, 1);
  EXPECT_FALSE(pd_from_text("1,5", 3, '.', &d));
  ctl.decimal_point = ',';
  EXPECT_TRUE(pd_from_text("1,5", 3, '\0', &d));
  EXPECT_EQ(d.scale, 1);
  EXPECT_TRUE(pd_from_text("2.5", 3, '\0', &d));
  EXPECT_EQ(to_hex(b), "025C");
  ctl.decimal_point = '\0';
  const char with_nul[] = {'1', '\0', '5'};
  EXPECT_FALSE(pd_from_text(with_nul, 3, '\0', &d));  // no decimal character is NUL
}

TEST_F(PackedConversions, Division) {
  const struct {
    const char* dividend;
    const char* divisor;
    int rem_len;  // 0: no remainder area
    const char* quotient;
    const char* remainder;
    bool ok;
  } cases[] = {
      {"007C", "2C", 0, "004C", "", true},
      {"007D", "2C", 0, "003D", "", true},   // a negative quotient keeps its integer part
      {"007D", "2D", 0, "004C", "", true},
      {"007C", "2D", 0, "003D", "", true},
      {"007C", "2C", 2, "003C", "001C", true},
      {"007D", "2C", 2, "003D", "001D", true},
      {"001D", "3C", 0, "000C", "", true},   // a zero quotient is positive
      {"002C", "3C", 0, "001C", "", true},
      {"006D", "3C", 1, "002D", "0C", true},
      {"005C", "0D", 0, "005C", "", false},  // division by zero: unchanged
      {"999C", "500C", 1, "999C", "EE", false},  // the remainder does not fit: nothing written
      // Beyond the precision of a double.
      {"0000000000000100000000000000001C", "1C", 0, "0000000000000100000000000000001C", "", true},
      {"9999999999999999999999999999999C", "3C", 0, "3333333333333333333333333333333C", "", true},
  };
  for (const auto& c : cases) {
    Bytes a = hex(c.dividend);
    const Bytes b = hex(c.divisor);
    Bytes r(static_cast<size_t>(c.rem_len), 0xEE);
    const bool ok = pd_div(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                           c.rem_len ? r.data() : nullptr, c.rem_len);
    EXPECT_EQ(ok, c.ok) << c.dividend << " / " << c.divisor;
    EXPECT_EQ(to_hex(a), c.quotient) << c.dividend << " / " << c.divisor;
    EXPECT_EQ(to_hex(r), c.remainder) << c.dividend << " / " << c.divisor;
  }
}

TEST_F(PackedConversions, BinaryOperands) {
  const struct {
    int32_t first, second;
    int op, second_scale, second_sign, first_scale, first_sign;
    bool ok;
    int32_t result;  // the first operand afterwards
  } cases[] = {
      {10, 4, kBincDivide, 1, 1, 1, 1, true, 3},  // 2.5 rounded up
      {-7, 2, kBincDivide, 1, 1, 1, 1, true, -3},
      {7, 0, kBincDivide, 1, 1, 1, 1, false, 7},
      {40, 2, kBincAdd, 1, 1, 1, 1, true, 42},
      {40, 2, kBincSubtract, 1, 1, 1, 1, true, 38},
      {46340, 46340, kBincMultiply, 1, 1, 1, 1, true, 2147395600},
      {12, 34, kBincMove, 1, 1, 1, 1, true, 34},
      {12, 34, 6, 1, 1, 1, 1, false, 12},
      // Results beyond 32 bits fail instead of wrapping.
      {2000000000, 2000000000, kBincAdd, 1, 1, 1, 1, false, 2000000000},
      {-2000000000, 2000000000, kBincSubtract, 1, 1, 1, 1, false, -2000000000},
      {65536, 65536, kBincMultiply, 1, 1, 1, 1, false, 65536},
      {INT32_MAX, 1, kBincSubtract, 1, 1, 1, 1, true, INT32_MAX - 1},
      // Scale counts: each operand times 10^(n-1), the result divided by the
      // first operand's factor and rounded.
      {5, 7, kBincAdd, 3, 1, 2, 1, true, 75},     // (50 + 700) / 10
      {5, 3, kBincDivide, 1, 1, 2, 1, true, 2},   // (50 / 3 = 16.7 -> 17) / 10 = 1.7 -> 2
      {5, 1, kBincAdd, 40, 1, 1, 1, false, 5},    // the factor does not fit
      // Sign flag 2: an unsigned 32-bit operand.
      {-1, 1, kBincSubtract, 1, 1, 1, 2, true, -2},    // 4294967295 - 1
      {-1, 1, kBincAdd, 1, 1, 1, 2, false, -1},        // 4294967296 does not fit
      {0, -1, kBincAdd, 1, 2, 1, 1, false, 0},         // 0 + 4294967295 is not a signed 32-bit value
      {1, 2, kBincSubtract, 1, 1, 1, 2, false, 1},     // an unsigned result below zero
  };
  for (const auto& c : cases) {
    int32_t first = c.first;
    EXPECT_EQ(binc_calc(&first, c.second, c.op, c.second_scale, c.second_sign, c.first_scale, c.first_sign), c.ok)
        << c.first << " op " << c.op << " " << c.second;
    EXPECT_EQ(first, c.result) << c.first << " op " << c.op << " " << c.second;
  }
}

}  // namespace
}  // namespace vorn::test

// Table-driven cases of the packed arithmetic, written as hex literals
// ("001C" is the 2-byte +1, "7D" the 1-byte -7).
#include <gtest/gtest.h>

#include "conversions/packed_decimal.h"
#include "packed_reference.h"

namespace vorn::test {
namespace {

class PackedArithmetic : public ::testing::Test {
 protected:
  void SetUp() override { use_sign_nibbles("CD"); }
};

struct BinaryCase {
  const char* first;
  const char* second;
  const char* result;  // the first operand afterwards
  bool ok;
};

int len_of(const Bytes& b) { return static_cast<int>(b.size()); }

using BinaryRoutine = bool (*)(uint8_t*, int, const uint8_t*, int);

template <size_t N>
void check_binary(const BinaryCase (&cases)[N], BinaryRoutine routine, const char* symbol) {
  for (const auto& c : cases) {
    Bytes a = hex(c.first);
    const Bytes b = hex(c.second);
    const std::string what = std::string(c.first) + symbol + c.second;
    EXPECT_EQ(routine(a.data(), len_of(a), b.data(), len_of(b)), c.ok) << what;
    EXPECT_EQ(to_hex(a), c.result) << what;
  }
}

TEST_F(PackedArithmetic, Addition) {
  const BinaryCase cases[] = {
      {"001C", "002D", "001D", true},   // +1 + -2
      {"999C", "001C", "000C", false},  // carry out of the front
      {"001C", "01234C", "235C", false},
      {"001C", "00012C", "013C", true},
      {"0000001C", "9C", "0000010C", true},
      {"007D", "005C", "002D", true},
      {"005C", "007D", "002D", true},   // the larger operand's sign
      {"005D", "005C", "000C", true},   // equal magnitudes: positive zero
      {"999D", "001D", "000D", false},
      // Another positive nibble reads as positive: magnitudes are added and
      // the destination keeps its nibble.
      {"5F", "3C", "8F", true},
      {"3C", "5F", "8C", true},
      {"5F", "3D", "2F", true},
      {"3F", "5D", "2D", true},
      {"9999999999999999999999999999999C", "1C", "0000000000000000000000000000000C", false},
      {"9999999999999999999999999999998C", "0000000000000000000000000000001C", "9999999999999999999999999999999C", true},
  };
  check_binary(cases, pd_add, " + ");
}

TEST_F(PackedArithmetic, Subtraction) {
  const BinaryCase cases[] = {
      {"001C", "001C", "000C", true},
      {"005D", "007D", "002C", true},   // -5 - -7
      {"007C", "009C", "002D", true},
      {"007D", "009C", "016D", true},
      {"999D", "001C", "000D", false},
      {"5F", "3C", "2F", true},         // both positive: a difference, not a sum
      {"3C", "5F", "2D", true},
      {"5F", "3D", "8F", true},
      {"00001C", "000000000000123C", "00122D", true},
  };
  check_binary(cases, pd_sub, " - ");
}

// Values of up to 17 digits are added in 64 bits; longer ones, nibbles
// above 9 and results that do not fit go pair by pair. Either way the bytes
// and the answer are the same: each case sits on one side of such a line.
TEST_F(PackedArithmetic, SixtyFourBitsAndPairByPairWriteTheSame) {
  const BinaryCase sums[] = {
      {"0099999999999999999C", "1C", "0100000000000000000C", true},   // 17 digits, a carry into the 18th
      {"0999999999999999999C", "1C", "1000000000000000000C", true},   // 18 digits: pair by pair
      {"0000000000000099999999999999999C", "99999999999999999C", "0000000000000199999999999999998C", true},
      {"0000000000000099999999999999999D", "99999999999999999D", "0000000000000199999999999999998D", true},
      {"00099999999C", "00000000001C", "00100000000C", true},            // a carry through every byte
      {"00000000123D", "00000000200C", "00000000077C", true},            // the larger operand's sign
      {"00000000200C", "00000000123D", "00000000077C", true},
      {"00000000123D", "00000000123C", "00000000000C", true},            // equal magnitudes: positive zero
      {"0D", "0D", "0D", true},                                      // a negative zero stays one
      {"5F", "3F", "8F", true},
      {"1C", "000000009C", "0C", false},                              // the sum does not fit: what fits is kept
      {"99999999999999999C", "1C", "00000000000000000C", false},      // 17 digits full, the carry goes out
      {"0A0C", "001C", "101C", true},                                // a nibble above 9 reads as a number
  };
  check_binary(sums, pd_add, " + ");
  const BinaryCase differences[] = {
      {"00100000000C", "00000000001C", "00099999999C", true},            // a borrow through every byte
      {"0100000000000000000C", "1C", "0099999999999999999C", true},
      {"1C", "000000009C", "8D", true},                               // the longer operand larger, the result fits
      {"1C", "000000099C", "8D", false},                              // ... and does not
      {"00000000005D", "00000000007D", "00000000002C", true},
      {"00000000007C", "00000000007C", "00000000000C", true},
      {"0A0C", "0F0C", "050D", true},
  };
  check_binary(differences, pd_sub, " - ");
}

TEST_F(PackedArithmetic, FixedLengthForms) {
  Bytes a = hex("000000000000123C"), b = hex("000000000000023D");
  EXPECT_TRUE(pd_add8(a.data(), b.data()));
  EXPECT_EQ(to_hex(a), "000000000000100C");
  EXPECT_TRUE(pd_sub8(a.data(), b.data()));
  EXPECT_EQ(to_hex(a), "000000000000123C");
  EXPECT_EQ(pd_cmp8(a.data(), b.data()), 1);
  Bytes c = hex("123C"), d = hex("877C");
  EXPECT_FALSE(pd_add_n(c.data(), d.data(), 2));
  EXPECT_EQ(to_hex(c), "000C");
  EXPECT_TRUE(pd_sub_n(c.data(), d.data(), 2));
  EXPECT_EQ(to_hex(c), "877D");
  pd_copy8(a.data(), b.data());
  EXPECT_EQ(a, b);
}

TEST_F(PackedArithmetic, Comparison) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"00005C", "5C", 0},  {"0D", "0C", -1},     {"1D", "0C", -1},  {"005D", "007D", 1},
      {"010C", "9C", 1},    {"9C", "010C", -1},   {"010D", "9D", -1},
      // The sign nibble takes part: these orders are what packed index keys
      // have always been sorted by.
      {"5F", "5C", 1},      {"5C", "5F", -1},     {"5A", "5C", -1},
  };
  for (const auto& c : cases) {
    const Bytes a = hex(c.a), b = hex(c.b);
    EXPECT_EQ(pd_cmp(a.data(), len_of(a), b.data(), len_of(b)), c.expected) << c.a << " ? " << c.b;
  }
}

TEST_F(PackedArithmetic, Multiplication) {
  const BinaryCase cases[] = {
      {"123C", "0D", "000C", true},     // a zero product is positive
      {"012C", "012C", "144C", true},
      {"999C", "999C", "001C", false},
      {"005F", "3C", "015C", true},     // F and C are both positive
      {"005D", "3D", "015C", true},
      {"005D", "3C", "015D", true},
      {"005C", "3F", "015C", true},
      {"0000000000000000000000000099999C", "99999C", "0000000000000000000009999800001C", true},
      {"9999999999999999999999999999999C", "9999999999999999999999999999999D",
       "0000000000000000000000000000001D", false},
      {"000000000000001C", "1000000000000000000000000000000C", "000000000000000C", false},
  };
  check_binary(cases, pd_mul, " x ");
}

TEST_F(PackedArithmetic, MovesBetweenLengths) {
  const struct {
    const char* src;
    int dst_len;
    const char* result;
    bool ok;
  } cases[] = {
      {"01234C", 2, "EEEE", false},  // destination unchanged
      {"00023C", 2, "023C", true},
      {"000D", 3, "00000C", true},   // a negative zero becomes positive
      {"0D", 1, "0C", true},
      {"5F", 3, "00005F", true},     // nibbles are copied as they are
      {"010D", 1, "EE", false},
      {"0000000000000000000000000000001D", 1, "1D", true},
  };
  for (const auto& c : cases) {
    const Bytes src = hex(c.src);
    Bytes dst(static_cast<size_t>(c.dst_len), 0xEE);
    EXPECT_EQ(pd_set(dst.data(), c.dst_len, src.data(), len_of(src)), c.ok) << c.src;
    EXPECT_EQ(to_hex(dst), c.result) << c.src;
  }
}

struct ShiftCase {
  const char* value;
  int count;
  const char* result;
  bool ok;
};

TEST_F(PackedArithmetic, ShiftRoundsHalfAwayFromZero) {
  const ShiftCase cases[] = {
      {"125C", -1, "013C", true},  {"124C", -1, "012C", true},    {"125D", -1, "013D", true},
      {"005D", -1, "001D", true},  {"004D", -1, "000C", true},    {"999C", -1, "100C", true},
      {"995D", -2, "010D", true},  {"012C", 1, "120C", true},     {"123C", 1, "230C", false},
      {"00012C", 2, "01200C", true}, {"123D", 2, "300D", false},  {"123D", 3, "000C", false},
      {"000D", 5, "000C", true},   {"000C", 0, "000C", true},     {"000D", 0, "000D", true},
      // All digits shifted out: the first one decides between 1 and 0.
      {"52345D", -5, "00001D", true}, {"42345D", -5, "00000C", true}, {"52345D", -6, "00000C", true},
      {"5F", -1, "1F", true},      {"4F", -1, "0C", true},        {"1F", 1, "0C", false},
  };
  for (const auto& c : cases) {
    Bytes v = hex(c.value);
    EXPECT_EQ(pd_shift(v.data(), len_of(v), c.count), c.ok) << c.value << " by " << c.count;
    EXPECT_EQ(to_hex(v), c.result) << c.value << " by " << c.count;
  }
}

TEST_F(PackedArithmetic, RoundDropsDigits) {
  const ShiftCase cases[] = {
      {"129C", -1, "012C", true}, {"129D", -2, "001D", true}, {"009D", -1, "000C", true},
      {"999C", -3, "000C", true}, {"999D", -9, "000C", true}, {"000D", 0, "000C", true},
      {"123C", 0, "123C", true},  {"123C", 1, "230C", true},  // digits lost, still true
  };
  for (const auto& c : cases) {
    Bytes v = hex(c.value);
    EXPECT_EQ(pd_round(v.data(), len_of(v), c.count), c.ok) << c.value << " by " << c.count;
    EXPECT_EQ(to_hex(v), c.result) << c.value << " by " << c.count;
  }
}

TEST_F(PackedArithmetic, Integers) {
  const struct {
    int32_t value;
    int len;
    const char* packed;
    bool ok;
  } cases[] = {
      {100, 1, "0C", false},         {-7, 1, "7D", true},          {0, 1, "0C", true},
      {INT32_MIN, 6, "02147483648D", true}, {INT32_MAX, 5, "147483647C", false},
      {INT32_MAX, 16, "0000000000000000000002147483647C", true},
  };
  for (const auto& c : cases) {
    Bytes out(static_cast<size_t>(c.len), 0);
    EXPECT_EQ(pd_cvp(out.data(), c.len, c.value), c.ok) << c.value;
    EXPECT_EQ(to_hex(out), c.packed) << c.value;
  }

  const struct {
    const char* packed;
    int32_t value;
  } back[] = {
      {"02147483648D", INT32_MIN}, {"02147483647C", INT32_MAX}, {"123F", 123}, {"123D", -123},
      {"04294967297C", 1},         {"02147483648C", INT32_MIN},  // wraps, never overflows
      {"9999999999999999999999999999999D", -2147483647},
  };
  for (const auto& c : back) {
    const Bytes v = hex(c.packed);
    EXPECT_EQ(pd_to_long(v.data(), len_of(v)), c.value) << c.packed;
  }
}

// The signed value in decimal, by the reference's unsigned conversion.
std::string signed_decimal(i128 v) { return (v < 0 ? "-" : "") + decimal(magnitude(v)); }

// Values read to 128 bits at every length around the eight bytes read as one
// word: the bytes in front of them empty or not, the widest values, and
// nibbles above 9, which count as their numbers.
TEST_F(PackedArithmetic, WideIntegersAtEveryLength) {
  const struct {
    const char* packed;
    const char* value;
  } cases[] = {
      {"0C", "0"},
      {"7D", "-7"},
      {"123C", "123"},
      {"99999999999999999C", "99999999999999999"},
      {"0999999999999999999C", "999999999999999999"},
      {"1234567890123456789C", "1234567890123456789"},
      {"0000000000000001000000000000000C", "1000000000000000"},
      {"0000000100000000000000000000001D", "-100000000000000000000001"},
      {"9999999999999999999999999999999D", "-9999999999999999999999999999999"},
      {"0A0C", "100"},
      {"F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0FC", "15151515151515151515151515151515"},
      {"00000000000000FFFFFFFFFFFFFFFF9C", "166666666666666659"},
  };
  for (const auto& c : cases) {
    const Bytes v = hex(c.packed);
    EXPECT_EQ(signed_decimal(pd_to_int128(v.data(), len_of(v))), c.value) << c.packed;
  }
}

// The control block's constants are built by the same packer; their bytes are
// pinned by the control block's own test, and with other sign nibbles here.
TEST_F(PackedArithmetic, ConstantsFollowTheSignNibbles) {
  use_sign_nibbles("FB");
  EXPECT_EQ(to_hex(ctl.pd_consts[kMinusOne].digits, 8), "000000000000001B");
  EXPECT_EQ(to_hex(ctl.pd_min, 8), "000002147483648B");
  EXPECT_EQ(to_hex(ctl.pd_max, 8), "000002147483647F");
  Bytes v = hex("5C");
  EXPECT_FALSE(pd_is_negative(v.data(), 1));
  Bytes w = hex("3B");
  EXPECT_TRUE(pd_add(v.data(), 1, w.data(), 1));  // 5 + -3 with C reading positive
  EXPECT_EQ(to_hex(v), "2C");
}

}  // namespace
}  // namespace vorn::test

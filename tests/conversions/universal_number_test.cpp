// Number constants: the reader, the binary store, and the constants of
// binary, packed and scaled fields in their own and the universal form.
#include <gtest/gtest.h>

#include <string>

#include "core/control_block.h"
#include "conversions/numeric_area.h"
#include "core/pool_memory.h"
#include "conversions/universal_value.h"
#include "support/test_env.h"
#include "universal_test_support.h"

namespace vorn {
namespace {

using test::hex;

// Checks number constants at three levels. cv_parse_num turns a text into packed digits and a
// binary value, cv_store_bin narrows a value to a byte width, and cv_get_universal gives the
// stored bytes of a whole field. Case tables drive most of this, with NumberConstant building the
// field for the last level. A converted value is either a constant in the global control block or
// bytes in a pool or the scratch buffer, and the shared flag tells which.
struct ParseCase {
  std::string text;
  // 0 asks for no binary value, and the value and valid_binary columns are then not compared.
  uint8_t width;
  bool is_signed;
  uint8_t int_digits, decimals;
  bool rounding;
  bool ok;
  // The result when ok:
  std::string packed_tail;  // the last 4 bytes of the packed value
  // The call overwrites the digit limits it was given with the digits it found, so these can
  // differ from the limits above.
  int value_int_digits, value_decimals;
  bool exact, negative;
  uint32_t value;
  bool valid_binary;
};

TEST(UniversalNumber, ParseNumberTexts) {
  test::ConversionEngine engine;
  // Where cutting is asked for, 1.259 becomes 1.25; without it 1.255 keeps three decimals and is
  // not exact. Leading zeros do not count, so 0007 fits one digit. A minus before zero is dropped,
  // which lets -0 pass for an unsigned field. The 16 packed bytes hold 31 digits and a sign, so 32
  // nines fail.
  const ParseCase cases[] = {
      {"  12.50 ", 0, true, 5, 2, false, true, "0001250C", 2, 2, true, false, 0, false},
      {"1.255", 0, true, 5, 2, true, true, "0000125C", 1, 2, true, false, 0, false},  // cut, not rounded
      {"1.259", 0, true, 5, 2, true, true, "0000125C", 1, 2, true, false, 0, false},
      {"1.255", 0, true, 5, 2, false, true, "0001255C", 1, 3, false, false, 0, false},
      {"123456", 0, true, 4, 2, false, true, "0123456C", 6, 0, false, false, 0, false},  // too long: not scaled
      {"123456", 0, true, 4, 2, true, true, "2345600C", 6, 2, false, false, 0, false},
      {"7-", 0, true, 3, 0, false, true, "0000007D", 1, 0, true, true, 0, false},
      {"-7", 0, false, 3, 0, false, false, "", 0, 0, false, false, 0, false},
      {"+-7", 0, true, 3, 0, false, false, "", 0, 0, false, false, 0, false},
      {"-0", 0, false, 3, 0, false, true, "0000000C", 1, 0, true, false, 0, false},
      {"", 0, true, 3, 0, false, true, "0000000C", 1, 0, true, false, 0, false},
      {"  ", 0, true, 0, 2, false, true, "0000000C", 0, 2, true, false, 0, false},
      {"0007", 0, true, 1, 0, false, true, "0000007C", 1, 0, true, false, 0, false},
      {"1,5", 0, true, 3, 1, false, true, "0000015C", 1, 1, true, false, 0, false},
      {"12a", 0, true, 3, 0, false, false, "", 0, 0, false, false, 0, false},
      {"1 2", 0, true, 3, 0, false, false, "", 0, 0, false, false, 0, false},
      {"300", 1, false, 3, 0, false, true, "0000300C", 3, 0, true, false, 300, false},
      {"255", 1, false, 3, 0, false, true, "0000255C", 3, 0, true, false, 255, true},
      {"65535", 2, false, 5, 0, false, true, "0065535C", 5, 0, true, false, 65535, true},
      {"2147483648", 4, false, 10, 0, false, true, "2147483648C", 10, 0, true, false, 2147483648u, false},
      {"-2147483648", 4, true, 10, 0, false, true, "2147483648D", 10, 0, true, true, 2147483648u, true},
      {"4294967296", 4, true, 10, 0, false, true, "4294967296C", 10, 0, true, false, 0, false},  // beyond 32 bits
      {"1.5", 4, true, 5, 2, true, true, "0000150C", 1, 2, true, false, 150, true},
      {std::string(31, '9'), 0, true, 31, 0, false, true, "9999999C", 31, 0, true, false, 0, false},
      {std::string(32, '9'), 0, true, 31, 0, false, false, "", 0, 0, false, false, 0, false},
  };
  for (const ParseCase& c : cases) {
    // The same members carry limits in and results out, so every case needs a new record.
    num_parse p;
    p.width = c.width;
    // Going in this says whether a minus is allowed; coming out it says whether the number is
    // negative.
    p.negative = c.is_signed;
    p.int_digits = c.int_digits;
    p.decimals = c.decimals;
    // Going in this asks for decimals beyond the limit to be cut. Coming out it says whether the
    // number kept within its limits: 123456 against four integer digits gives false even with
    // cutting.
    p.exact = c.rounding;
    const bool ok = cv_parse_num(&p, c.text.data(), static_cast<int>(c.text.size()));
    ASSERT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    const std::string packed = hex(p.packed, 16);
    // The number stands at the right end of the packed bytes, its last half byte being the sign, C
    // for plus and D for minus. Comparing the tail is therefore enough.
    EXPECT_EQ(packed.substr(packed.size() - c.packed_tail.size()), c.packed_tail) << c.text;
    EXPECT_EQ(p.int_digits, c.value_int_digits) << c.text;
    EXPECT_EQ(p.decimals, c.value_decimals) << c.text;
    EXPECT_EQ(p.exact, c.exact) << c.text;
    EXPECT_EQ(p.negative, c.negative) << c.text;
    if (c.width) {
      // The value is a magnitude without sign: -2147483648 gives 2147483648 with negative set. A
      // number too big for the width still parses; 300 for one byte keeps its value and only
      // valid_binary is false.
      EXPECT_EQ(p.value, c.value) << c.text;
      EXPECT_EQ(p.valid_binary, c.valid_binary) << c.text;
    }
  }
}

TEST(UniversalNumber, IllegalBinaryWidthIsReported) {
  test::ConversionEngine engine;
  test::CapturedReports reports;
  num_parse p;
  p.width = 3;
  p.negative = 1;
  p.int_digits = 5;
  // A width of 3 spoils only the binary value; the text itself still parses.
  EXPECT_TRUE(cv_parse_num(&p, "12", 2));
  EXPECT_EQ(p.valid_binary, 0);
  uint8_t out[4] = {};
  EXPECT_FALSE(cv_store_bin(out, 3, 1, false));
  // One report from the parser and one from the store.
  EXPECT_EQ(reports.count(), 2u);
  EXPECT_TRUE(reports.contains("Illegal bin nbr length (cv.c)"));
}

TEST(UniversalNumber, StoreBinaryNarrowing) {
  struct Case {
    int width;
    uint32_t value;
    bool negative;
    bool ok;
    std::string bytes;
  };
  // The value is a magnitude and the sign comes separately: 5 with a minus is stored as FBFFFFFF.
  // The low bytes are written even when the answer is false, as for -129, which leaves 7F in one
  // byte. Positive values may use the full unsigned range, because the call is not told whether
  // the field is signed.
  const Case cases[] = {
      {1, 255, false, true, "FF"},     {1, 256, false, false, "00"},    {1, 128, true, true, "80"},
      {1, 129, true, false, "7F"},     {2, 65535, false, true, "FFFF"}, {2, 65536, false, false, "0000"},
      {2, 32768, true, true, "0080"},  {2, 32769, true, false, "FF7F"}, {4, 5, true, true, "FBFFFFFF"},
      {4, 4294967295u, false, true, "FFFFFFFF"},
  };
  for (const Case& c : cases) {
    // The filler makes a write past the width visible.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(cv_store_bin(out, c.width, c.value, c.negative), c.ok) << c.value;
    EXPECT_EQ(hex(out, c.width), c.bytes) << c.value;
    // At width 4 there is no byte after the value left in the array to look at.
    if (c.width < 4) {
      EXPECT_EQ(out[c.width], 0xEE) << "nothing beyond the width";
    }
  }
}

// A number field and its constant.
struct NumberConstant {
  cnv_num_area area{};
  std::string text;
  universal_field f;
  uint8_t shared = 9;
  bool ok = false;

  NumberConstant(uint8_t type, uint8_t kind, uint16_t len, int int_digits, int decimals, bool is_signed,
                 std::string constant)
      : text(std::move(constant)) {
    area.kind = kind;
    area.int_digits = static_cast<uint8_t>(int_digits);
    area.decimals = static_cast<uint8_t>(decimals);
    // Derived, so that it cannot disagree with its parts: 7 and 2 give 9.
    area.total_digits = static_cast<uint8_t>(int_digits + decimals);
    area.is_signed = is_signed;
    test::show_constant(f, type, len, text);
    f.num = &area;
  }
  // f.num points at this object's own area, which a copy would go on sharing.
  NumberConstant(const NumberConstant&) = delete;
  // Without a pool a value that is not shared lands in the scratch buffer.
  bool run(int keep_type, Pool* pool = nullptr) { return ok = cv_get_universal(f, keep_type, &shared, pool); }
};

struct NumberFieldShape {
  uint8_t type, kind;
  uint16_t len;
  int int_digits, decimals;
  bool is_signed;
};
// The binary width sets the limit, not the digit count: 12345 has five digits yet is accepted,
// while 40000 exceeds a signed two-byte value and is refused.
constexpr NumberFieldShape kSigned16{5, kNumSigned16, 2, 4, 0, true};
constexpr NumberFieldShape kUnsigned8{5, kNumUnsigned8, 1, 3, 0, false};
// The stored integer counts hundredths, so 12.34 is 1234 (D2040000) and 0.01 is 1, which is a
// shared constant.
constexpr NumberFieldShape kSigned32Dec2{5, kNumSigned32, 4, 7, 2, true};
constexpr NumberFieldShape kSigned32{5, kNumSigned32, 4, 10, 0, true};
// Three bytes hold five digits and a sign. With one decimal the text 1 is stored as 10 and so
// meets the shared ten, and -0.1 meets the shared -1.
constexpr NumberFieldShape kPacked3Dec1{8, kNumPacked, 3, 4, 1, true};
constexpr NumberFieldShape kPackedUnsigned{8, kNumPacked, 3, 5, 0, false};
// Longer than the eight digit bytes of a packed constant, so even a 2 gets its own memory.
constexpr NumberFieldShape kPacked10{8, kNumPacked, 10, 19, 0, true};
// Eight bytes of 15 digits and a sign, then one byte with the number of decimals. Integer digits
// come first: 123456789012345.67 leaves no room and ends in 00, while 1234567890123.456 has 13 and
// keeps two decimals, ending in 02. Sixteen integer digits fail.
constexpr NumberFieldShape kScaled{12, kNumPackedScaled, 9, 15, 0, true};

struct ConstantCase {
  const char* what;
  NumberFieldShape field;
  int keep_type;
  std::string text;
  bool ok;
  bool shared;
  uint8_t type;        // the block's type afterwards
  std::string bytes;   // the value over the block's stored length afterwards
};

TEST(UniversalNumber, ConstantsOfNumberFields) {
  // The keep_type column decides what happens to a number the field cannot hold exactly. For 1.5
  // in a whole-number binary field, the kept form cuts it to the shared 1, while the universal
  // form switches to packed and stores 015C. In the same way 300 fails for an unsigned byte when
  // kept but becomes 300C when universal.
  const ConstantCase cases[] = {
      {"small constant 10 shared", kSigned16, 1, "10", true, true, 5, "0A00"},
      {"-1 shared", kSigned16, 1, "-1", true, true, 5, "FFFF"},
      {"other values get memory", kSigned16, 1, "300", true, false, 5, "2C01"},
      {"beyond a signed 2-byte field", kSigned16, 1, "40000", false, false, 5, ""},
      {"beyond the element's digits but within the width", kSigned16, 1, "12345", true, false, 5, "3930"},
      {"decimals cut to the field's", kSigned16, 1, "1.5", true, true, 5, "0100"},
      {"not exact: universal packed", kSigned16, 0, "1.5", true, false, 8, "015C"},
      {"exact binary stays binary", kSigned16, 0, "10", true, true, 5, "0A00"},
      {"not a number", kSigned16, 1, "abc", false, false, 5, ""},
      {"unsigned refuses -1", kUnsigned8, 1, "-1", false, false, 5, ""},
      {"unsigned 255", kUnsigned8, 1, "255", true, false, 5, "FF"},
      {"unsigned 300 does not fit a byte", kUnsigned8, 1, "300", false, false, 5, ""},
      {"unsigned 300 universal", kUnsigned8, 0, "300", true, false, 8, "300C"},
      {"binary with decimals", kSigned32Dec2, 0, "12.34", true, false, 5, "D2040000"},
      {"one hundredth is the stored 1", kSigned32Dec2, 1, "0.01", true, true, 5, "01000000"},
      {"beyond a signed 4-byte field", kSigned32, 1, "2147483648", false, false, 5, ""},
      {"lowest but one", kSigned32, 1, "-2147483647", true, false, 5, "01000080"},
      {"packed cut to one decimal", kPacked3Dec1, 1, "1.25", true, false, 8, "00012C"},
      {"packed universal keeps both decimals", kPacked3Dec1, 0, "1.25", true, false, 8, "125C"},
      {"packed 1.0 is the shared ten", kPacked3Dec1, 1, "1", true, true, 8, "00010C"},
      {"packed -0.1 is the shared -1", kPacked3Dec1, 1, "-0.1", true, true, 8, "00001D"},
      {"packed zero universal, at the field's decimals", kPacked3Dec1, 0, "0", true, false, 8, "000C"},
      {"unsigned packed refuses a negative", kPackedUnsigned, 1, "-5", false, false, 8, ""},
      {"packed too long for its field", kPackedUnsigned, 1, "123456", false, false, 8, ""},
      {"long packed takes no shared constant", kPacked10, 1, "2", true, false, 8, "0000000000000000002C"},
      {"scaled: 15 integer digits drop the decimals", kScaled, 1, "123456789012345.67", true, false, 12,
       "123456789012345C00"},
      {"scaled: decimals cut to 15 digits", kScaled, 1, "1234567890123.456", true, false, 12,
       "123456789012345C02"},
      {"scaled: 15 digits with their scale", kScaled, 1, "12345678901.2345", true, false, 12,
       "123456789012345C04"},
      {"scaled: 16 integer digits do not fit", kScaled, 1, "1234567890123456", false, false, 12, ""},
      {"scaled: 2 is shared", kScaled, 1, "2", true, true, 12, "000000000000002C00"},
      {"scaled: its own scale", kScaled, 1, "-12.5", true, false, 12, "000000000000125D01"},
      {"scaled universal", kScaled, 0, "12.5", true, false, 8, "125C"},
  };
  for (const ConstantCase& c : cases) {
    test::ConversionEngine engine;
    test::CapturedReports reports;
    const NumberFieldShape& k = c.field;
    NumberConstant n(k.type, k.kind, k.len, k.int_digits, k.decimals, k.is_signed, c.text);
    EXPECT_EQ(n.run(c.keep_type), c.ok) << c.what;
    // Refusing a constant is an ordinary answer, so the failing rows must not report anything
    // either.
    EXPECT_EQ(reports.count(), 0u) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(n.shared, c.shared ? 1 : 0) << c.what;
    EXPECT_EQ(n.f.type, c.type) << c.what;
    // The length comes from the block after the call: 1.25 takes two bytes in the universal form,
    // although the field has three.
    EXPECT_EQ(test::value_hex(n.f), c.bytes) << c.what;
  }
}

TEST(UniversalNumber, SharedConstantsAreTheControlBlocks) {
  test::ConversionEngine engine;
  NumberConstant ten(5, kNumSigned16, 2, 4, 0, true, "10");
  ASSERT_TRUE(ten.run(1));
  EXPECT_EQ(ten.f.value, &ctl.bin_consts[kTen].b16);
  NumberConstant one(5, kNumSigned8, 1, 2, 0, true, "1");
  ASSERT_TRUE(one.run(1));
  EXPECT_EQ(one.f.value, &ctl.bin_consts[kOne].b8);
  NumberConstant packed(8, kNumPacked, 3, 5, 0, true, "-1");
  ASSERT_TRUE(packed.run(1));
  // Packed constants are right-aligned in eight bytes, so a three-byte field starts at byte 5 and
  // reads 00001D.
  EXPECT_EQ(packed.f.value, ctl.pd_consts[kMinusOne].digits + 5);
  NumberConstant scaled(12, kNumPackedScaled, 9, 15, 0, true, "0");
  ASSERT_TRUE(scaled.run(1));
  // A scaled field takes the whole constant, its digits and the byte for the decimals behind them.
  EXPECT_EQ(scaled.f.value, &ctl.pd_consts[kZero]);
}

TEST(UniversalNumber, TheUniversalFormDescribesItsDigits) {
  test::ConversionEngine engine;
  NumberConstant n(8, kNumPacked, 3, 4, 1, true, "-1.25");
  ASSERT_TRUE(n.run(0));
  EXPECT_EQ(n.f.type, 8);
  // Three digits and the sign make four half bytes, so two bytes. The area changes with them, from
  // four integer digits and one decimal to one and two, or the bytes would be read at the wrong
  // scale.
  EXPECT_EQ(n.f.stored_len, 2);
  EXPECT_EQ(n.area.kind, kNumPacked);
  EXPECT_EQ(n.area.int_digits, 1);
  EXPECT_EQ(n.area.decimals, 2);
  EXPECT_EQ(n.area.total_digits, 3);
  EXPECT_EQ(n.area.is_signed, 1);  // the text's sign
  EXPECT_EQ(test::value_hex(n.f), "125D");
}

TEST(UniversalNumber, ScaledFieldOfAnotherLengthIsReported) {
  test::ConversionEngine engine;
  test::CapturedReports reports;
  // Length 8 where a scaled value takes 9: this is reported, yet the call still returns true.
  NumberConstant n(12, kNumPackedScaled, 8, 15, 0, true, "12.5");
  EXPECT_TRUE(n.run(1));
  EXPECT_TRUE(reports.contains("cv_get_universal() - bad pd var length"));
}

TEST(UniversalNumber, MemoryFromThePoolOrTheScratchBuffer) {
  test::ConversionEngine engine;
  Pool* pool = mm_get_pool(" CVTEST    ", ctl.sys_level);
  // The run would also accept a null pool and use the scratch buffer, so the pool has to be proved
  // first.
  ASSERT_NE(pool, nullptr);
  NumberConstant a(5, kNumSigned16, 2, 4, 0, true, "300");
  NumberConstant b(5, kNumSigned16, 2, 4, 0, true, "400");
  ASSERT_TRUE(a.run(1, pool));
  ASSERT_TRUE(b.run(1, pool));
  // Values from the pool have their own addresses, so the first one is still intact after the
  // second conversion.
  EXPECT_NE(a.f.value, b.f.value);
  EXPECT_EQ(test::value_hex(a.f), "2C01");
  EXPECT_EQ(test::value_hex(b.f), "9001");
  // Without a pool the scratch buffer is reused by the next call.
  NumberConstant c(5, kNumSigned16, 2, 4, 0, true, "300");
  NumberConstant d(5, kNumSigned16, 2, 4, 0, true, "400");
  ASSERT_TRUE(c.run(1));
  ASSERT_TRUE(d.run(1));
  // Both fields now show the 400 of the later call; a caller without a pool must copy a value out
  // before converting the next one.
  EXPECT_EQ(c.f.value, d.f.value);
}

}  // namespace
}  // namespace vorn

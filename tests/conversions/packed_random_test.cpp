// Randomised comparison of the packed routines with __int128 arithmetic over
// lengths 1 to 16, with the default sign nibbles and with another pair, and
// with operands that carry a third nibble that reads as positive.
#include <gtest/gtest.h>

#include "conversions/packed_conversions.h"
#include "conversions/packed_decimal.h"
#include "packed_reference.h"

namespace vorn::test {
namespace {

// The tests draw random operands, run an engine routine on their packed bytes and work out the
// expected answer separately from the magnitude and sign kept beside those bytes. Packed results
// are compared as hex, so leading zeros and the sign nibble count as much as the digits. Return
// values are checked too, and several tests pin down what the output holds after a failure: low
// digits for arithmetic, untouched bytes for moves and divisions.
constexpr int kRounds = 5000;

std::string show(const RandomPacked& v) { return to_hex(v.bytes); }

// a x b of two magnitudes below 10^31: the product modulo 10^32 and whether
// anything is left above that.
struct WideProduct {
  u128 low;
  bool above;
};
// Both operands are split at 10^16 so that no partial product overflows 128 bits. The high halves
// carry weight 10^32, so a nonzero p2 or a carry out of mid means digits above low. For 10^16 x
// 10^16 both high halves are 1, giving low 0 and above true.
WideProduct multiply(u128 a, u128 b) {
  const u128 base = power_of_ten(16);
  const u128 al = a % base, ah = a / base, bl = b % base, bh = b / base;
  const u128 p0 = al * bl, p1 = al * bh + ah * bl, p2 = ah * bh;
  const u128 mid = p1 + p0 / base;
  return {p0 % base + (mid % base) * base, p2 + mid / base != 0};
}

class PackedAgainstReference : public ::testing::TestWithParam<const char*> {
 protected:
  // The sign pair must be set before a test draws operands, because rnd asks the engine for the
  // current nibbles at each draw.
  void SetUp() override { use_sign_nibbles(GetParam()); }
  uint8_t pos() const { return pd_positive_nibble(); }
  uint8_t neg() const { return pd_negative_nibble(); }
  // The fixed seed makes a failing round repeatable; every test gets a new fixture and so starts
  // the same sequence.
  PackedRandom rnd{20240611};
};

TEST_P(PackedAgainstReference, AddAndSubtract) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked d = rnd.value(), s = rnd.value();
    const bool subtract = rnd.below(2) == 1;
    Bytes out = d.bytes;
    const bool ok = subtract ? pd_sub(out.data(), d.len, s.bytes.data(), s.len)
                             : pd_add(out.data(), d.len, s.bytes.data(), s.len);
    const i128 result = subtract ? d.value() - s.value() : d.value() + s.value();
    uint8_t nibble;
    // Equal signs when adding, or different signs when subtracting, add the magnitudes and keep
    // the destination's own nibble, even a third one. Otherwise the larger magnitude decides: 3 -
    // 5 has a larger subtrahend and a positive destination, so the result is negative.
    if ((d.negative() == s.negative()) != subtract) nibble = d.nibble;  // magnitudes added
    else if (d.mag == s.mag) nibble = pos();
    else if (d.mag > s.mag) nibble = d.nibble;
    else nibble = subtract ? (d.negative() ? pos() : neg()) : s.nibble;
    const u128 mag = magnitude(result);
    SCOPED_TRACE(show(d) + (subtract ? " - " : " + ") + show(s));
    EXPECT_EQ(ok, mag < power_of_ten(2 * d.len - 1));
    // On overflow the low digits are still stored: 7 + 5 in one byte fails and leaves 2.
    EXPECT_EQ(to_hex(out), to_hex(encode(mag, d.len, nibble)));
  }
}

TEST_P(PackedAgainstReference, Compare) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked a = rnd.value();
    // Equal magnitudes are frequent enough to reach the tie on the nibble.
    RandomPacked b = rnd.value();
    if (rnd.below(4) == 0) {
      b.mag = a.mag % power_of_ten(2 * b.len - 1);
      // The routine sees only the bytes, so they must be encoded again after the magnitude
      // changes.
      b.bytes = encode(b.mag, b.len, b.nibble);
    }
    int expected;
    // Signs are compared before digits, so a negative zero sorts below a positive one.
    if (a.negative() != b.negative()) {
      expected = a.negative() ? -1 : 1;
    } else {
      expected = a.mag != b.mag ? (a.mag < b.mag ? -1 : 1) : (a.nibble == b.nibble ? 0 : (a.nibble < b.nibble ? -1 : 1));
      if (a.negative()) expected = -expected;
    }
    EXPECT_EQ(pd_cmp(a.bytes.data(), a.len, b.bytes.data(), b.len), expected) << show(a) << " ? " << show(b);
  }
}

TEST_P(PackedAgainstReference, Multiply) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked a = rnd.value(), b = rnd.value();
    Bytes out = a.bytes;
    const bool ok = pd_mul(out.data(), a.len, b.bytes.data(), b.len);
    const WideProduct p = multiply(a.mag, b.mag);
    const u128 limit = power_of_ten(2 * a.len - 1);
    // Zero is judged on the operands, not on the stored digits: -5 x 2 in one byte overflows and
    // leaves digit 0 with the negative nibble.
    const bool zero = a.mag == 0 || b.mag == 0;
    const uint8_t nibble = !zero && a.negative() != b.negative() ? neg() : pos();
    SCOPED_TRACE(show(a) + " x " + show(b));
    EXPECT_EQ(ok, !p.above && p.low < limit);
    EXPECT_EQ(to_hex(out), to_hex(encode(p.low % limit, a.len, nibble)));
  }
}

TEST_P(PackedAgainstReference, MoveBetweenLengths) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked s = rnd.value();
    const int dst_len = rnd.length();
    Bytes out(static_cast<size_t>(dst_len), 0xEE);
    const bool ok = pd_set(out.data(), dst_len, s.bytes.data(), s.len);
    SCOPED_TRACE(show(s) + " into " + std::to_string(dst_len));
    // A move turns only a negative zero positive; a zero with a third nibble keeps it.
    if (s.mag == 0 && s.nibble == neg()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(to_hex(out), to_hex(encode(0, dst_len, pos())));
    } else if (s.mag < power_of_ten(2 * dst_len - 1)) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(to_hex(out), to_hex(encode(s.mag, dst_len, s.nibble)));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(to_hex(out), std::string(2 * static_cast<size_t>(dst_len), 'E'));
    }
  }
}

TEST_P(PackedAgainstReference, ShiftAndRound) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked v = rnd.value();
    const int digits = 2 * v.len - 1;
    const int count = rnd.below(2 * digits + 5) - digits - 2;  // a little past both ends
    const bool shift = rnd.below(2) == 1;                      // pd_shift, else pd_round
    Bytes out = v.bytes;
    const bool ok = shift ? pd_shift(out.data(), v.len, count) : pd_round(out.data(), v.len, count);

    u128 mag = v.mag;
    uint8_t nibble = v.nibble;
    bool fits = true;
    bool all_out = false;  // every digit shifted out: a zero gets the positive nibble
    if (count > 0) {
      all_out = count >= digits;
      // With 3 digits and count 2, room is 10: 7 becomes 700, while 12 loses its 1, leaves 200 and
      // does not fit.
      const u128 room = all_out ? 1 : power_of_ten(digits - count);  // what stays in
      fits = v.mag == 0 || (!all_out && v.mag < room);
      mag = all_out ? 0 : v.mag % room * power_of_ten(count);
    } else if (count < 0) {
      const int m = -count;
      all_out = m >= digits;
      mag = m > digits ? 0 : v.mag / power_of_ten(m);
      // Only pd_shift rounds, by the last digit dropped: 250 shifted by -2 gives 3, whereas
      // pd_round gives 2. At m == digits a leading 5 or more still yields 1.
      if (shift && m <= digits && v.mag / power_of_ten(m - 1) % 10 >= 5) mag += 1;
      if (!shift && all_out) mag = 0;
    }
    // A shift by zero leaves even a negative zero alone, but pd_round with count 0 makes it
    // positive.
    const bool unchanged = shift && count == 0;
    if (!unchanged && mag == 0 && (all_out || nibble == neg())) nibble = pos();

    SCOPED_TRACE(show(v) + (shift ? " shift " : " round ") + std::to_string(count));
    // pd_round is expected to return true even when digits are lost at the top.
    EXPECT_EQ(ok, shift ? fits : true);
    EXPECT_EQ(to_hex(out), to_hex(encode(mag, v.len, nibble)));
  }
}

TEST_P(PackedAgainstReference, Integers) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked v = rnd.value();
    // Values beyond 32 bits wrap to their low 32 bits: 4294967301 reads as 5.
    EXPECT_EQ(pd_to_long(v.bytes.data(), v.len), static_cast<int32_t>(static_cast<uint32_t>(static_cast<u128>(v.value()))))
        << show(v);

    const int len = rnd.length();
    // Up to ten digits are drawn and wrapped, which is where negative numbers come from:
    // 3000000000 becomes -1294967296.
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(rnd.magnitude_with_digits(rnd.below(11))));
    Bytes out(static_cast<size_t>(len), 0);
    const bool ok = pd_cvp(out.data(), len, n);
    const u128 mag = magnitude(n);
    EXPECT_EQ(ok, mag < power_of_ten(2 * len - 1)) << n << " into " << len;
    EXPECT_EQ(to_hex(out), to_hex(encode(mag, len, n < 0 ? neg() : pos()))) << n << " into " << len;

    // Values of up to 31 digits: read as 128-bit integers, tested for fit
    // and packed again at another length.
    EXPECT_TRUE(pd_to_int128(v.bytes.data(), v.len) == v.value()) << show(v);
    const int into = rnd.length();
    const bool fits = v.mag < power_of_ten(2 * into - 1);
    EXPECT_EQ(pd_fits(v.value(), into), fits) << show(v) << " into " << into;
    Bytes wide(static_cast<size_t>(into), 0xEE);
    EXPECT_EQ(pd_from_int128(wide.data(), into, v.value()), fits) << show(v) << " into " << into;
    if (fits) {
      EXPECT_EQ(to_hex(wide), to_hex(encode(v.mag, into, v.value() < 0 ? neg() : pos()))) << show(v);
    }
  }
}

TEST_P(PackedAgainstReference, DivideExactly) {
  for (int i = 0; i < kRounds; ++i) {
    const RandomPacked a = rnd.value();
    RandomPacked b = rnd.value();
    const bool with_remainder = rnd.below(2) == 1;
    const int rem_len = rnd.length();
    Bytes q = a.bytes, r(static_cast<size_t>(rem_len), 0xEE);
    // rem_len is passed even without an area; the null pointer alone selects the rounded quotient.
    const bool ok = pd_div(q.data(), a.len, b.bytes.data(), b.len, with_remainder ? r.data() : nullptr, rem_len);
    SCOPED_TRACE(show(a) + " / " + show(b) + (with_remainder ? " with remainder" : ""));
    const std::string untouched(2 * static_cast<size_t>(rem_len), 'E');
    if (b.mag == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(q, a.bytes);
      continue;
    }
    const i128 x = a.value(), y = b.value();
    i128 quotient = x / y;
    const i128 rest = x % y;
    // C++ division truncates toward zero, so only a positive quotient is rounded up at half or
    // more: 7 / 2 gives 4, but -7 / 2 stays -3.
    if (!with_remainder && rest != 0 && (x < 0) == (y < 0) && 2 * magnitude(rest) >= magnitude(y)) quotient += 1;
    const bool rest_fits = !with_remainder || magnitude(rest) < power_of_ten(2 * rem_len - 1);
    EXPECT_EQ(ok, rest_fits);  // a quotient always fits its dividend
    if (!ok) {
      EXPECT_EQ(q, a.bytes);
      EXPECT_EQ(to_hex(r), untouched);
      continue;
    }
    EXPECT_EQ(to_hex(q), to_hex(encode(magnitude(quotient), a.len, quotient < 0 ? neg() : pos())));
    if (with_remainder) {
      EXPECT_EQ(to_hex(r), to_hex(encode(magnitude(rest), rem_len, rest < 0 ? neg() : pos())));
    }
  }
}

// Under "FB" the nibble D is no longer the negative one, so it turns up among the third nibbles
// that read as positive.
INSTANTIATE_TEST_SUITE_P(SignNibbles, PackedAgainstReference, ::testing::Values("CD", "FB"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test

/*
 * Does the arithmetic of the calculation stack on entries held by the caller, leaving the result
 * in the left operand. Binary operands are widened, combined and range-checked before anything is
 * written back. Packed digits are handled as one whole number with the scale kept beside it, so a
 * step that drops digits must lower the scale by as much. Packed products trim fraction digits
 * first, then multiply, add the scales and strip zeros; packed quotients and function results come
 * back from double through from_double. A packed multiply that answers false may already have
 * trimmed its left entry.
 */
#include "interpreter/calc_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "conversions/packed_conversions.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"

namespace vorn::calc {

namespace {

constexpr int kWork = kPdWorkLen;

__int128 magnitude(__int128 v) { return v < 0 ? -v : v; }

// Shifts a 16-byte packed value down by n places, rounding.
void round_down(uint8_t* value, int n) {
  // Moves the digits only: the caller must lower the scale by the same n, or the value changes by
  // a power of ten.
  if (n > 0) pd_shift(value, kWork, -n);
}

}  // namespace

// The bits FFFFFFFF give 4294967295 when unsigned and -1 when signed. The 64-bit result holds both
// ranges and lets calc_negate negate -2147483648 before its range check.
int64_t binary_value(const CalcEntry& e) {
  const uint32_t bits = get_u32(e.value, 0);
  return e.is_unsigned ? int64_t{bits} : int64_t{static_cast<int32_t>(bits)};
}

// The scale is left as it was; the unsigned flag is lost, so a caller that needs it must save it.
void set_binary(CalcEntry& e, int32_t v) {
  std::memset(e.value, 0, sizeof e.value);
  put_u32(e.value, 0, static_cast<uint32_t>(v));
  e.type = kBinary;
  e.is_unsigned = 0;
}

bool combine_binary(CalcEntry& a, const CalcEntry& b, uint8_t op) {
  // Two values below 2^32 in magnitude: their product needs 128 bits.
  const __int128 x = binary_value(a), y = binary_value(b);
  __int128 r = 0;
  switch (op) {
    case 1: r = x + y; break;
    case 2: r = x - y; break;
    case 3: r = x * y; break;
    case 4: {
      if (y == 0) return false;
      r = x / y;
      const __int128 rest = x % y;
      // 7 / 2 leaves 3 rest 1, and 2 * 1 >= 2 makes it 4; -7 / 2 stays -3 because the signs
      // differ.
      if (rest != 0 && (x < 0) == (y < 0) && 2 * magnitude(rest) >= magnitude(y)) r += 1;
      break;
    }
    default: return false;
  }
  const bool fits = a.is_unsigned ? r >= 0 && r <= UINT32_MAX : r >= INT32_MIN && r <= INT32_MAX;
  if (!fits) return false;
  const uint8_t is_unsigned = a.is_unsigned;
  set_binary(a, static_cast<int32_t>(static_cast<uint32_t>(r)));
  a.is_unsigned = is_unsigned;
  return true;
}

__int128 packed_value(const CalcEntry& e) { return pd_to_int128(e.value, kWork); }

bool set_packed(CalcEntry& e, __int128 v, int scale) {
  // Tested before the first write, so a refused value leaves the digits and scale alone.
  if (!pd_fits(v, kWork) || scale < 0 || scale > kDigits) return false;
  pd_from_int128(e.value, kWork, v);
  e.scale = static_cast<uint8_t>(scale);
  if (e.type == kBinary) e.type = kPacked;
  e.is_unsigned = 0;
  return true;
}

int digit_count(__int128 v) { return num_digit_count(static_cast<unsigned __int128>(magnitude(v))); }

bool to_packed(CalcEntry& e) {
  if (!is_binary(e)) return true;
  const int64_t v = binary_value(e);
  e.type = kPacked;
  return set_packed(e, v, e.scale);
}

bool shift(CalcEntry& e, int n) {
  if (n == 0) return true;
  if (n > 0 && (e.scale + n > kDigits || digit_count(packed_value(e)) + n > kDigits)) return false;
  // Only fraction digits can go: at scale 2 a shift of -3 is refused, which keeps the scale from
  // falling below zero.
  if (n < 0 && -n > e.scale) return false;
  pd_shift(e.value, kWork, n);
  e.scale = static_cast<uint8_t>(e.scale + n);
  return true;
}

bool align(CalcEntry& a, CalcEntry& b, int* shifted_digits) {
  if (shifted_digits) *shifted_digits = -1;
  if (a.scale == b.scale) return true;
  CalcEntry& low = a.scale < b.scale ? a : b;
  const int to = std::max(a.scale, b.scale);
  // Counted before the shift, since mul_old's trimming rule needs the original length.
  if (shifted_digits) *shifted_digits = digit_count(packed_value(low));
  return shift(low, to - low.scale);
}

void drop_trailing_zeros(CalcEntry& e) {
  __int128 v = packed_value(e);
  // A zero value divides evenly every time, so the scale bound ends the loop and zero comes out at
  // scale 0.
  while (e.scale > 0 && v % 10 == 0) {
    v /= 10;
    --e.scale;
  }
  pd_from_int128(e.value, kWork, v);
}

bool mul_fit(CalcEntry& a, CalcEntry b) {
  int da = digit_count(packed_value(a)), db = digit_count(packed_value(b));
  // A product has at most da + db digits. With 20 digits at scale 10 times 11 digits, nothing is
  // trimmed; with 15 digits on the right, the left drops 5 and the sum is 30.
  if (da + db > kDigits) {
    if (da > kKeptDigits) {
      const int n = std::min<int>(a.scale, da - kKeptDigits);
      round_down(a.value, n);
      a.scale = static_cast<uint8_t>(a.scale - n);
      da = digit_count(packed_value(a));
    }
    if (da + db > kDigits) {
      const int n = std::min<int>(b.scale, da + db - kKeptDigits);
      round_down(b.value, n);
      b.scale = static_cast<uint8_t>(b.scale - n);
      db = digit_count(packed_value(b));
    }
    // One digit at a time, from a while it has a fraction, then from b. Both are recounted because
    // rounding can carry, as 99 to 10 does not shorten 9.9 to one digit.
    while (da + db > kDigits) {
      CalcEntry* from = a.scale > 0 ? &a : b.scale > 0 ? &b : nullptr;
      if (!from) return false;
      round_down(from->value, 1);
      --from->scale;
      da = digit_count(packed_value(a));
      db = digit_count(packed_value(b));
    }
  }
  // The scales can overflow even when the digits fit: 16 + 16 is refused.
  if (a.scale + b.scale > kDigits || !pd_mul(a.value, kWork, b.value, kWork)) return false;
  a.scale = static_cast<uint8_t>(a.scale + b.scale);
  drop_trailing_zeros(a);
  return true;
}

bool mul_old(CalcEntry& a, CalcEntry b) {
  int shifted_digits = -1;
  if (!align(a, b, &shifted_digits)) return false;
  const int sum = 2 * a.scale + shifted_digits;
  // A count of -1 means equal scales and no trimming. Scales 12 and 2 with 7 digits shifted give
  // 24 + 7 = 31, so n is 1 and both go to scale 11.
  if (shifted_digits >= 0 && sum > 30) {
    const int n = std::min<int>((sum - 29) / 2, a.scale);
    round_down(a.value, n);
    round_down(b.value, n);
    a.scale = b.scale = static_cast<uint8_t>(a.scale - n);
  }
  if (a.scale + b.scale > kDigits || !pd_mul(a.value, kWork, b.value, kWork)) return false;
  a.scale = static_cast<uint8_t>(a.scale + b.scale);
  drop_trailing_zeros(a);
  return true;
}

bool from_double(CalcEntry& e, double v) {
  constexpr int kScale = 15;
  // Converted aside, so a failed conversion leaves the entry intact.
  uint8_t packed[kWork];
  pd_desc d{packed, kWork, kScale, 0};
  if (!std::isfinite(v) || !pd_from_double(&d, v)) return false;
  std::memcpy(e.value, packed, kWork);
  e.scale = kScale;
  if (e.type == kBinary) e.type = kPacked;
  e.is_unsigned = 0;
  const int digits = digit_count(packed_value(e));
  const int keep = digits == kDigits ? kKeptDigits + 1 : kKeptDigits;
  if (digits > keep) {
    // 123.456 has 18 digits at scale 15: 3 are rounded off, leaving scale 12, and the zeros then
    // drop to scale 3.
    const int n = std::min(digits - keep, int{e.scale});
    round_down(e.value, n);
    e.scale = static_cast<uint8_t>(e.scale - n);
  }
  drop_trailing_zeros(e);
  return true;
}

double to_double(const CalcEntry& e) {
  if (is_binary(e)) return static_cast<double>(binary_value(e));
  pd_desc d{const_cast<uint8_t*>(e.value), kWork, e.scale, 0};
  return pd_to_double(&d);
}

bool to_int32(const CalcEntry& e, int scale, int32_t* out) {
  __int128 v = 0;
  if (scale == e.scale) {
    v = packed_value(e);
  } else {
    CalcEntry c = e;
    if (!shift(c, scale - c.scale)) return false;
    v = packed_value(c);
  }
  // Checked after rounding: 2147483647.5 at scale 0 becomes 2147483648 and is refused.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace vorn::calc

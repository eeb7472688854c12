#include "conversions/packed_decimal.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"

namespace vorn {

namespace {

// ---- access to digits ----
//
// Nibble i of a value counts from the front: nibbles 0 .. 2L-2 are the
// digits, nibble 2L-1 the sign.

inline int nibble_at(const uint8_t* v, int i) { return (i & 1) ? v[i >> 1] & 0x0F : v[i >> 1] >> 4; }

inline void set_nibble(uint8_t* v, int i, int d) {
  uint8_t& b = v[i >> 1];
  b = (i & 1) ? static_cast<uint8_t>((b & 0xF0) | d) : static_cast<uint8_t>((b & 0x0F) | (d << 4));
}

inline uint8_t sign_nibble(const uint8_t* v, int len) { return v[len - 1] & 0x0F; }

inline void set_sign(uint8_t* v, int len, uint8_t sign) {
  v[len - 1] = static_cast<uint8_t>((v[len - 1] & 0xF0) | sign);
}

void set_zero(uint8_t* v, int len, uint8_t sign) {
  std::memset(v, 0, static_cast<size_t>(len));
  v[len - 1] = sign;
}

bool digits_all_zero(const uint8_t* v, int len) {
  for (int i = 0; i < len - 1; ++i)
    if (v[i] != 0) return false;
  return (v[len - 1] & 0xF0) == 0;
}

// A zero carrying the negative nibble becomes a positive zero.
void clear_negative_zero(uint8_t* v, int len) {
  if (pd_is_negative(v, len) && digits_all_zero(v, len)) set_sign(v, len, pd_positive_nibble());
}

// ---- pairs of digits, the unit of addition and subtraction ----
//
// Pair k counts from the units end: pair 0 is the last byte, read as its
// units digit times ten (the sign counts 0), pair k > 0 the byte k places
// before it, read as a number 0..99. Past the front of a value a pair is 0,
// so values of different lengths line up at the units.

inline int pair_at(const uint8_t* v, int len, int k) {
  if (k >= len) return 0;
  const uint8_t b = v[len - 1 - k];
  return k == 0 ? (b >> 4) * 10 : (b >> 4) * 10 + (b & 0x0F);
}

inline void put_pair(uint8_t* v, int len, int k, int pair) {
  uint8_t& b = v[len - 1 - k];
  const int low = k == 0 ? (b & 0x0F) : pair % 10;
  b = static_cast<uint8_t>(((pair / 10) << 4) | low);
}

// Magnitudes compared as numbers: -1, 0 or 1.
int compare_magnitudes(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  for (int k = std::max(alen, blen) - 1; k >= 0; --k) {
    const int pa = pair_at(a, alen, k), pb = pair_at(b, blen, k);
    if (pa != pb) return pa < pb ? -1 : 1;
  }
  return 0;
}

// The pairs of a value up to its first byte that is not zero (at least the
// units pair).
int significant_pairs(const uint8_t* v, int len) {
  int first = 0;
  while (first < len - 1 && v[first] == 0) ++first;
  return len - first;
}

// dst := |x| + |y| (direction 1) or |x| - |y| (direction -1, |x| >= |y|),
// pair by pair from the units; x or y may be dst itself, each pair is read
// before it is written. Pairs beyond dst that are not zero, or a carry out
// of the front, make the result not fit. Leaves the sign nibble alone.
bool combine_magnitudes(uint8_t* dst, int dst_len, const uint8_t* x, int x_len, const uint8_t* y,
                        int y_len, int direction) {
  const int pairs = std::max({dst_len, x_len, y_len});
  // Past the leading zeros of both operands, with no carry left, every pair
  // is 0; when dst is one of the operands its pairs there are 0 already,
  // so the work ends where the operands' digits end.
  const bool in_place = dst == x || dst == y;
  const int used = in_place ? std::max(significant_pairs(x, x_len), significant_pairs(y, y_len)) : pairs;
  bool fits = true;
  int carry = 0;
  for (int k = 0; k < pairs; ++k) {
    if (k >= used && carry == 0) break;
    int s = pair_at(x, x_len, k) + direction * pair_at(y, y_len, k) + carry;
    carry = 0;
    while (s < 0) s += 100, --carry;  // a borrow
    while (s >= 100) s -= 100, ++carry;
    if (k < dst_len) put_pair(dst, dst_len, k, s);
    else if (s != 0) fits = false;
  }
  return fits && carry == 0;
}

// ---- the same in 64 bits, for the short values totals mostly hold ----

// The sixteen digits of eight packed bytes read in their stored order, as a
// number: neighbours joined to pairs, pairs to fours, fours to eights, each
// lane wide enough for what it holds.
inline uint64_t digits_of_eight_bytes(uint64_t x) {
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) * 10 + (x & 0x0F0F0F0F0F0F0F0Full);
  x = ((x >> 8) & 0x00FF00FF00FF00FFull) * 100 + (x & 0x00FF00FF00FF00FFull);
  x = ((x >> 16) & 0x0000FFFF0000FFFFull) * 10000 + (x & 0x0000FFFF0000FFFFull);
  return (x >> 32) * 100000000 + (x & 0xFFFFFFFFull);
}

// Whether a nibble of x is above 9 (its 8 bit set with its 4 or its 2).
inline bool nibble_above_nine(uint64_t x) {
  return ((x >> 3) & ((x >> 2) | (x >> 1)) & 0x1111111111111111ull) != 0;
}

// The magnitude of a value of at most 17 digits (every byte before its last
// nine zero) whose digit nibbles are all 0-9, as a number; false for
// anything else. A nibble above 9 is left to the pair-by-pair path, which
// reads it as a number and orders such values its own way.
bool small_magnitude(const uint8_t* v, int len, uint64_t* out) {
  uint64_t x = 0;
  if (len >= 9) {
    // The bytes before the last nine, read at once while they fit a word.
    const int front = len - 9;
    if (front > 8) {
      for (int i = 0; i < front; ++i)
        if (v[i] != 0) return false;
    } else if (front > 0 && (get_be<uint64_t>(v, 0) >> (8 * (8 - front))) != 0) {
      return false;
    }
    x = get_be<uint64_t>(v, static_cast<size_t>(len - 9));
  } else {
    for (int i = 0; i < len - 1; ++i) x = (x << 8) | v[i];
  }
  const unsigned units = v[len - 1] >> 4;
  if (units > 9 || nibble_above_nine(x)) return false;
  *out = digits_of_eight_bytes(x) * 10 + units;
  return true;
}

// Whether a magnitude below 2 * 10^17 has room in a value of len bytes.
bool magnitude_fits(uint64_t m, int len) {
  static constexpr auto kPowers = [] {
    std::array<uint64_t, 18> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  const int digits = 2 * len - 1;
  return digits >= static_cast<int>(kPowers.size()) || m < kPowers[static_cast<size_t>(digits)];
}

// Writes a magnitude that fits as the whole of v, digits and sign nibble,
// the bytes in front of its digits zero.
void put_magnitude(uint8_t* v, int len, uint64_t m, uint8_t sign) {
  v[len - 1] = static_cast<uint8_t>(((m % 10) << 4) | sign);
  m /= 10;
  // The packed byte of each number 0-99.
  static constexpr auto kPairs = [] {
    std::array<uint8_t, 100> p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(((i / 10) << 4) | (i % 10));
    return p;
  }();
  int i = len - 2;
  for (; i >= 0 && m != 0; --i, m /= 100) v[i] = kPairs[m % 100];
  if (i >= 0) std::memset(v, 0, static_cast<size_t>(i + 1));
}

// dst op src when both magnitudes are small and their result fits dst; the
// signs follow the same rules as add_or_subtract below, so the bytes are
// those the pair-by-pair path writes. False, with dst untouched, otherwise.
bool add_or_subtract_small(uint8_t* dst, int dst_len, const uint8_t* src, int src_len, bool add_magnitudes,
                           bool subtract, uint8_t dst_sign, uint8_t src_sign) {
  uint64_t a, b;
  if (!small_magnitude(dst, dst_len, &a) || !small_magnitude(src, src_len, &b)) return false;
  const uint8_t pos = pd_positive_nibble(), neg = pd_negative_nibble();
  uint64_t r;
  uint8_t sign;
  if (add_magnitudes) {
    r = a + b;
    sign = dst_sign;
  } else if (a == b) {
    set_zero(dst, dst_len, pos);
    return true;
  } else if (a > b) {
    r = a - b;
    sign = dst_sign;
  } else {
    r = b - a;
    sign = !subtract ? src_sign : (dst_sign == neg ? pos : neg);
  }
  if (!magnitude_fits(r, dst_len)) return false;
  put_magnitude(dst, dst_len, r, sign);
  return true;
}

// Addition and subtraction share everything but the choice of what is done
// to the magnitudes and the sign of a difference.
bool add_or_subtract(uint8_t* dst, int dst_len, const uint8_t* src, int src_len, bool subtract) {
  const uint8_t pos = pd_positive_nibble(), neg = pd_negative_nibble();
  const uint8_t dst_sign = sign_nibble(dst, dst_len), src_sign = sign_nibble(src, src_len);
  const bool dst_negative = dst_sign == neg, src_negative = src_sign == neg;
  // Negativity decides, not the raw nibbles: 5F + 3C adds magnitudes.
  const bool add_magnitudes = (dst_negative == src_negative) != subtract;
  // A result that does not fit is left to the path below, which writes
  // what fits and reports the overflow.
  if (add_or_subtract_small(dst, dst_len, src, src_len, add_magnitudes, subtract, dst_sign, src_sign)) return true;
  if (add_magnitudes) {
    const bool fits = combine_magnitudes(dst, dst_len, dst, dst_len, src, src_len, 1);
    set_sign(dst, dst_len, dst_sign);
    return fits;
  }
  const int order = compare_magnitudes(dst, dst_len, src, src_len);
  if (order == 0) {
    set_zero(dst, dst_len, pos);
    return true;
  }
  bool fits;
  uint8_t sign;
  if (order > 0) {
    fits = combine_magnitudes(dst, dst_len, dst, dst_len, src, src_len, -1);
    sign = dst_sign;
  } else {
    fits = combine_magnitudes(dst, dst_len, src, src_len, dst, dst_len, -1);
    sign = !subtract ? src_sign : (dst_negative ? pos : neg);
  }
  set_sign(dst, dst_len, sign);
  return fits;
}

// ---- multiplication in base-10000 limbs ----

constexpr int kLimbsPerOperand = 8;  // 31 digits
constexpr uint32_t kLimbBase = 10000;

// Digits as base-10000 limbs, least significant first; returns the number
// of limbs without zero limbs at the top (0 for a zero value).
int to_limbs(const uint8_t* v, int len, uint32_t limbs[kLimbsPerOperand]) {
  std::fill(limbs, limbs + kLimbsPerOperand, 0u);
  const int digits = pd_digit_count(len);
  int first = 0;  // leading zero bytes are skipped
  while (first < len - 1 && v[first] == 0) first += 1;
  static constexpr uint32_t kWeight[4] = {1, 10, 100, 1000};
  for (int i = 0; i < digits - 2 * first; ++i)
    limbs[i / 4] += static_cast<uint32_t>(nibble_at(v, digits - 1 - i)) * kWeight[i % 4];
  int count = kLimbsPerOperand;
  while (count > 0 && limbs[count - 1] == 0) --count;
  return count;
}

// ---- shifts ----

bool shift_left(uint8_t* v, int len, int count) {
  const int digits = pd_digit_count(len);
  if (count >= digits) {
    const bool lost = !digits_all_zero(v, len);
    set_zero(v, len, pd_positive_nibble());
    return !lost;
  }
  bool lost = false;
  for (int i = 0; i < count; ++i) lost |= nibble_at(v, i) != 0;
  if (count % 2 == 0) {
    // Whole bytes move; the units digit then goes back beside the sign.
    const int bytes = count / 2;
    const uint8_t sign = sign_nibble(v, len);
    std::memmove(v, v + bytes, static_cast<size_t>(len - bytes));
    std::memset(v + len - bytes, 0, static_cast<size_t>(bytes));
    v[len - 1 - bytes] &= 0xF0;
    set_sign(v, len, sign);
  } else {
    for (int i = 0; i < digits; ++i) set_nibble(v, i, i + count < digits ? nibble_at(v, i + count) : 0);
  }
  clear_negative_zero(v, len);
  return !lost;
}

// Divides by 10^count (0 < count < 2L-1), rounding half away from zero when
// asked, else dropping the digits shifted out.
void shift_right(uint8_t* v, int len, int count, bool round) {
  const int digits = pd_digit_count(len);
  const int first_out = nibble_at(v, digits - count);
  for (int i = digits - 1; i >= 0; --i) set_nibble(v, i, i >= count ? nibble_at(v, i - count) : 0);
  if (round && first_out >= 5) {
    // The leading digit is now 0, so the carry stops before the front.
    for (int i = digits - 1; i >= 0; --i) {
      const int d = nibble_at(v, i);
      if (d < 9) {
        set_nibble(v, i, d + 1);
        break;
      }
      set_nibble(v, i, 0);
    }
  }
  clear_negative_zero(v, len);
}

}  // namespace

bool pd_is_negative(const uint8_t* value, int len) {
  return (value[len - 1] & 0x0F) == pd_negative_nibble();
}

// ---- addition and subtraction ----

bool pd_add(uint8_t* dst, int dst_len, const uint8_t* src, int src_len) {
  return add_or_subtract(dst, dst_len, src, src_len, false);
}
bool pd_add_n(uint8_t* dst, const uint8_t* src, int len) { return pd_add(dst, len, src, len); }
bool pd_add8(uint8_t* dst, const uint8_t* src) { return pd_add(dst, 8, src, 8); }

bool pd_sub(uint8_t* dst, int dst_len, const uint8_t* src, int src_len) {
  return add_or_subtract(dst, dst_len, src, src_len, true);
}
bool pd_sub_n(uint8_t* dst, const uint8_t* src, int len) { return pd_sub(dst, len, src, len); }
bool pd_sub8(uint8_t* dst, const uint8_t* src) { return pd_sub(dst, 8, src, 8); }

// ---- comparison ----

namespace {
// Comparison of two non-negative values of any lengths: leading bytes only
// the longer one has decide when non-zero, then the common bytes unsigned.
int8_t compare_non_negative(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  while (alen > blen) {
    if (*a++ != 0) return 1;
    --alen;
  }
  while (blen > alen) {
    if (*b++ != 0) return -1;
    --blen;
  }
  for (int i = 0; i < alen; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
}  // namespace

int8_t pd_cmp(const uint8_t* first, int first_len, const uint8_t* second, int second_len) {
  const bool neg1 = pd_is_negative(first, first_len);
  const bool neg2 = pd_is_negative(second, second_len);
  if (neg1 != neg2) return neg1 ? -1 : 1;
  const int8_t r = compare_non_negative(first, first_len, second, second_len);
  return neg1 ? static_cast<int8_t>(-r) : r;
}

int8_t pd_cmp8(const uint8_t* first, const uint8_t* second) { return pd_cmp(first, 8, second, 8); }

void pd_copy8(uint8_t* dst, const uint8_t* src) { std::memmove(dst, src, 8); }

// ---- multiplication ----

bool pd_mul(uint8_t* first, int first_len, const uint8_t* second, int second_len) {
  if (first_len < 1 || first_len > kPdMaxLen || second_len < 1 || second_len > kPdMaxLen) return false;
  const bool negative = pd_is_negative(first, first_len) != pd_is_negative(second, second_len);
  uint32_t a[kLimbsPerOperand], b[kLimbsPerOperand];
  const int na = to_limbs(first, first_len, a);
  const int nb = to_limbs(second, second_len, b);
  if (na == 0 || nb == 0) {
    set_zero(first, first_len, pd_positive_nibble());
    return true;
  }
  uint64_t product[2 * kLimbsPerOperand] = {};
  for (int i = 0; i < na; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < nb; ++j) {
      const uint64_t t = product[i + j] + static_cast<uint64_t>(a[i]) * b[j] + carry;
      product[i + j] = t % kLimbBase;
      carry = t / kLimbBase;
    }
    product[i + nb] = carry;
  }
  // Digits from the units upward into the first operand; whatever is left
  // over beyond its digits does not fit.
  const int digits = pd_digit_count(first_len);
  bool fits = product[na + nb - 1] < kLimbBase;  // the top carry is not split into limbs
  std::memset(first, 0, static_cast<size_t>(first_len - 1));
  for (int j = 0, place = 0; j < na + nb; ++j) {
    uint64_t limb = product[j];
    for (int k = 0; k < 4; ++k, ++place) {
      const int d = static_cast<int>(limb % 10);
      limb /= 10;
      if (place < digits) set_nibble(first, digits - 1 - place, d);
      else if (d != 0) fits = false;
    }
  }
  set_sign(first, first_len, negative ? pd_negative_nibble() : pd_positive_nibble());
  return fits;
}

// ---- moves and shifts ----

bool pd_set(uint8_t* dst, int dst_len, const uint8_t* src, int src_len) {
  if (src[src_len - 1] == pd_negative_nibble() && digits_all_zero(src, src_len)) {
    set_zero(dst, dst_len, pd_positive_nibble());
    return true;
  }
  if (dst_len < src_len) {
    const int extra = src_len - dst_len;
    for (int i = 0; i < extra; ++i)
      if (src[i] != 0) return false;
    std::memmove(dst, src + extra, static_cast<size_t>(dst_len));
  } else {
    const int extra = dst_len - src_len;
    std::memmove(dst + extra, src, static_cast<size_t>(src_len));
    std::memset(dst, 0, static_cast<size_t>(extra));
  }
  return true;
}

bool pd_shift(uint8_t* value, int len, int count) {
  if (count == 0) return true;
  if (count > 0) return shift_left(value, len, count);
  const int digits = pd_digit_count(len);
  const int out = -count;
  if (out > digits) {
    set_zero(value, len, pd_positive_nibble());
  } else if (out == digits) {
    // Every digit goes; the first one decides between 1 and 0.
    const uint8_t sign = sign_nibble(value, len);
    const bool up = nibble_at(value, 0) >= 5;
    set_zero(value, len, up ? sign : pd_positive_nibble());
    if (up) value[len - 1] |= 0x10;
  } else {
    shift_right(value, len, out, true);
  }
  return true;
}

bool pd_round(uint8_t* value, int len, int count) {
  if (count > 0) {
    shift_left(value, len, count);
  } else if (count == 0) {
    clear_negative_zero(value, len);
  } else if (-count >= pd_digit_count(len)) {
    set_zero(value, len, pd_positive_nibble());
  } else {
    shift_right(value, len, -count, false);
  }
  return true;
}

// ---- integers ----

bool pd_from_int128(uint8_t* dst, int len, __int128 value) {
  return pd_pack(dst, len, value, pd_positive_nibble(), pd_negative_nibble());
}

bool pd_fits(__int128 value, int len) {
  using u128 = unsigned __int128;
  // 10 to the powers 0 to 38; every magnitude an __int128 holds has fewer
  // than 39 digits.
  static constexpr auto kPowers = [] {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  const u128 mag = value < 0 ? u128(0) - static_cast<u128>(value) : static_cast<u128>(value);
  const int digits = pd_digit_count(len);
  return digits >= static_cast<int>(kPowers.size()) || mag < kPowers[static_cast<size_t>(digits)];
}

__int128 pd_to_int128(const uint8_t* value, int len) {
  // The last eight digit bytes (sixteen places) are joined in one word; the
  // bytes before them, at most seven in the longest value, in another, and
  // only when they are not all zero does the sum need 128 bits. A nibble
  // above 9 counts as its number, as it would one byte at a time.
  const int digit_bytes = len - 1;
  unsigned __int128 mag;
  if (digit_bytes <= 8) {
    uint64_t x = 0;
    for (int i = 0; i < digit_bytes; ++i) x = (x << 8) | value[i];
    mag = digits_of_eight_bytes(x);
  } else if (digit_bytes <= 16) {
    const int front = digit_bytes - 8;
    const uint64_t high = get_be<uint64_t>(value, 0) >> (8 * (8 - front));
    mag = digits_of_eight_bytes(get_be<uint64_t>(value, static_cast<size_t>(front)));
    if (high != 0) mag += static_cast<unsigned __int128>(digits_of_eight_bytes(high)) * 10000000000000000ull;
  } else {
    mag = 0;
    for (int i = 0; i < digit_bytes; ++i) mag = mag * 100 + (value[i] >> 4) * 10u + (value[i] & 0x0Fu);
  }
  mag = mag * 10 + (value[len - 1] >> 4);
  const auto v = static_cast<__int128>(mag);
  return pd_is_negative(value, len) ? -v : v;
}

bool pd_cvp(uint8_t* dst, int len, int32_t value) { return pd_from_int128(dst, len, value); }

int32_t pd_to_long(const uint8_t* value, int len) {
  // Unsigned arithmetic wraps where a signed one would overflow.
  uint32_t v = 0;
  for (int i = 0; i < pd_digit_count(len); ++i) v = v * 10u + static_cast<uint32_t>(nibble_at(value, i));
  if (pd_is_negative(value, len)) v = 0u - v;
  return static_cast<int32_t>(v);
}

void pd_digits(const uint8_t* value, uint16_t length, uint16_t* out) {
  int digits = 2 * length - 1;
  uint16_t i = 0;
  while (i < length && value[i] == 0) {
    digits -= 2;
    ++i;
  }
  if (i < length && value[i] < 0x10) --digits;
  *out = static_cast<uint16_t>(digits > 0 ? digits : 0);
}

}  // namespace vorn

#include "conversions/packed_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/control_block.h"

namespace vorn {

namespace {

bool valid_len(int len) { return len >= 1 && len <= kPdMaxLen; }

// Writes the digit d into digit place `place` counted from the units (place 0
// is the high nibble of the last byte).
void put_digit_from_units(uint8_t* v, int len, int place, int d) {
  const int nibble = pd_digit_count(len) - 1 - place;
  uint8_t& b = v[nibble >> 1];
  b = (nibble & 1) ? static_cast<uint8_t>((b & 0xF0) | d) : static_cast<uint8_t>((b & 0x0F) | (d << 4));
}

int digit_from_units(const uint8_t* v, int len, int place) {
  const int nibble = pd_digit_count(len) - 1 - place;
  return (nibble & 1) ? v[nibble >> 1] & 0x0F : v[nibble >> 1] >> 4;
}

void set_sign(uint8_t* v, int len, uint8_t sign) {
  v[len - 1] = static_cast<uint8_t>((v[len - 1] & 0xF0) | sign);
}

}  // namespace

// ---- doubles ----

bool pd_from_double(pd_desc* desc, double v) {
  if (!valid_len(desc->len)) return false;
  const int digits = pd_digit_count(desc->len);
  const int scale = desc->scale;
  if (!std::isfinite(v) || scale > digits || std::fabs(v) >= 1e32) return false;
  // The standard fixed-point conversion does the rounding; its integer part
  // "0" stands for no integer digit.
  char text[80];
  std::snprintf(text, sizeof text, "%+.*f", scale, v);
  const char* integer = text + 1;
  const char* point = std::strchr(integer, '.');
  int integer_len = point ? static_cast<int>(point - integer) : static_cast<int>(std::strlen(integer));
  if (integer_len == 1 && integer[0] == '0') {
    integer_len = 0;
    ++integer;
  }
  if (integer_len > digits - scale) return false;

  std::memset(desc->data, 0, desc->len);
  int place = 0;
  for (int i = scale; i > 0; --i) put_digit_from_units(desc->data, desc->len, place++, point[i] - '0');
  for (int i = integer_len - 1; i >= 0; --i)
    put_digit_from_units(desc->data, desc->len, place++, integer[i] - '0');
  const bool negative = v < 0;
  set_sign(desc->data, desc->len, negative ? pd_negative_nibble() : pd_positive_nibble());
  desc->negative = negative ? 1 : 0;
  return true;
}

double pd_to_double(const pd_desc* desc) {
  // Groups of nine digits from the units upward, each exact in a double.
  const int digits = pd_digit_count(desc->len);
  double total = 0, weight = 1;
  for (int low = 0; low < digits; low += 9) {
    uint64_t group = 0;
    for (int place = std::min(low + 9, digits) - 1; place >= low; --place)
      group = group * 10 + static_cast<uint64_t>(digit_from_units(desc->data, desc->len, place));
    total += static_cast<double>(group) * weight;
    weight *= 1e9;
  }
  for (int i = 0; i < desc->scale; ++i) total *= 0.1;
  return pd_is_negative(desc->data, desc->len) ? -total : total;
}

int32_t pd_to_int_sat(const pd9& value) {
  uint8_t v[8];
  std::memcpy(v, value.digits, 8);
  pd_shift(v, 8, -static_cast<int>(value.scale));
  const __int128 n = pd_to_int128(v, 8);
  if (n < INT32_MIN) return INT32_MIN;
  if (n > INT32_MAX) return INT32_MAX;
  return pd_to_long(v, 8);
}

// ---- text ----

namespace {

enum TextClass : int { kBlank = 0, kDigit = 1, kSign = 2, kDecimal = 3, kOther = 4 };

// Next state by class, reading the text from its last character to its
// first; state 0 rejects.
//   1 only blanks so far          2 digits
//   3 digits and a leading sign   4 a leading sign and a decimal before it
//   5 integer digits after a decimal character
//   6 leading blanks              7 a trailing sign
//   8 a trailing sign and a decimal character
//   9 a trailing decimal character
//  10 digits before a trailing sign
//  11 integer digits before a decimal character and a trailing sign
constexpr uint8_t kTextStates[12][4] = {
    //  blank digit sign decimal
    {0, 0, 0, 0},    // 0
    {1, 2, 7, 9},    // 1
    {6, 2, 3, 5},    // 2
    {6, 0, 0, 4},    // 3
    {6, 0, 0, 0},    // 4
    {6, 5, 4, 0},    // 5
    {6, 0, 0, 0},    // 6
    {0, 10, 0, 8},   // 7
    {0, 11, 0, 0},   // 8
    {0, 5, 0, 0},    // 9
    {6, 10, 0, 11},  // 10
    {6, 11, 0, 0},   // 11
};

TextClass classify(char c, char decimal) {
  if (c == ' ') return kBlank;
  if (c >= '0' && c <= '9') return kDigit;
  if (c == '+' || c == '-') return kSign;
  // A NUL decimal character means none was given.
  if (c == '.' || (c != '\0' && (c == decimal || c == ctl.decimal_point))) return kDecimal;
  return kOther;
}

}  // namespace

bool pd_from_text(const char* text, uint16_t len, char decimal, pd_desc* desc) {
  if (!valid_len(desc->len)) return false;
  const int places = pd_digit_count(desc->len);
  std::memset(desc->data, 0, desc->len);
  set_sign(desc->data, desc->len, pd_positive_nibble());
  int state = 1;
  int placed = 0;       // digit places filled, from the units
  int since_point = 0;  // digits read since the start or the decimal character
  uint8_t scale = 0, negative = 0;
  for (int i = len - 1; i >= 0; --i) {
    const char c = text[i];
    const TextClass cls = classify(c, decimal);
    if (cls == kOther) return false;
    state = kTextStates[state][cls];
    if (state == 0) return false;
    switch (cls) {
      case kDigit:
        if (placed == places) return false;
        put_digit_from_units(desc->data, desc->len, placed++, c - '0');
        since_point += 1;
        break;
      case kDecimal:
        scale = static_cast<uint8_t>(since_point);
        since_point = 0;
        break;
      case kSign:
        if (c == '-') {
          set_sign(desc->data, desc->len, pd_negative_nibble());
          negative = 1;
        }
        break;
      default:
        break;
    }
  }
  desc->scale = scale;
  desc->negative = negative;
  return true;
}

// ---- division ----

bool pd_div(uint8_t* dividend, int dividend_len, const uint8_t* divisor, int divisor_len,
            uint8_t* remainder, int remainder_len) {
  if (!valid_len(dividend_len) || !valid_len(divisor_len) || (remainder && !valid_len(remainder_len)))
    return false;
  const __int128 a = pd_to_int128(dividend, dividend_len);
  const __int128 b = pd_to_int128(divisor, divisor_len);
  if (b == 0) return false;
  // Truncating division; the remainder has the sign of the dividend.
  __int128 q = a / b;
  const __int128 r = a % b;
  if (!remainder && r != 0 && (a < 0) == (b < 0)) {
    // A positive quotient whose fraction is one half or more goes up; a
    // negative one keeps its integer part.
    const __int128 twice = 2 * (r < 0 ? -r : r);
    if (twice >= (b < 0 ? -b : b)) q += 1;
  }
  if (!pd_fits(q, dividend_len) || (remainder && !pd_fits(r, remainder_len))) return false;
  pd_from_int128(dividend, dividend_len, q);
  if (remainder) pd_from_int128(remainder, remainder_len, r);
  return true;
}

// ---- binary operands ----

namespace {

// The operand as a 16-byte value times 10^(scale_count - 1); false when
// that does not fit a work value, or the factor itself does not.
bool load_binary_operand(uint8_t* out, int32_t value, int scale_count, int sign_flag) {
  if (scale_count - 1 >= pd_digit_count(kPdWorkLen)) return false;
  const __int128 v = sign_flag == kBincUnsigned ? static_cast<__int128>(static_cast<uint32_t>(value))
                                                : static_cast<__int128>(value);
  pd_from_int128(out, kPdWorkLen, v);
  return scale_count <= 1 || pd_shift(out, kPdWorkLen, scale_count - 1);
}

}  // namespace

bool binc_calc(int32_t* first, int32_t second, int operation, int second_scale, int second_sign,
               int first_scale, int first_sign) {
  uint8_t a[kPdWorkLen], b[kPdWorkLen];
  if (!load_binary_operand(a, *first, first_scale, first_sign)) return false;
  if (!load_binary_operand(b, second, second_scale, second_sign)) return false;
  bool ok = false;
  switch (operation) {
    case kBincAdd: ok = pd_add(a, kPdWorkLen, b, kPdWorkLen); break;
    case kBincSubtract: ok = pd_sub(a, kPdWorkLen, b, kPdWorkLen); break;
    case kBincMultiply: ok = pd_mul(a, kPdWorkLen, b, kPdWorkLen); break;
    case kBincDivide: ok = pd_div(a, kPdWorkLen, b, kPdWorkLen, nullptr, 0); break;
    case kBincMove: ok = pd_set(a, kPdWorkLen, b, kPdWorkLen); break;
    default: return false;
  }
  if (!ok) return false;
  if (first_scale > 1) {
    uint8_t factor[kPdWorkLen];
    pd_from_int128(factor, kPdWorkLen, 1);
    pd_shift(factor, kPdWorkLen, first_scale - 1);  // fits: the first operand's load checked the count
    pd_div(a, kPdWorkLen, factor, kPdWorkLen, nullptr, 0);
  }
  // The result must fit the first operand instead of wrapping.
  const __int128 result = pd_to_int128(a, kPdWorkLen);
  const bool fits = first_sign == kBincUnsigned ? result >= 0 && result <= UINT32_MAX
                                                : result >= INT32_MIN && result <= INT32_MAX;
  if (!fits) return false;
  *first = pd_to_long(a, kPdWorkLen);
  return true;
}

}  // namespace vorn

// Number constants: the number reader, the binary store and the numeric
// part of cv_get_universal.
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "conversions/numeric_area.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"
#include "conversions/universal_value.h"

namespace vorn {

namespace {

constexpr int kMaxDigits = 31;
constexpr int kScaledDigits = 15;  // digits of the 8 packed bytes of a number with its own scale

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Index of a small value among the control block's constants, or -1.
int shared_index(const num_parse& p) {
  // A magnitude beyond 32 bits leaves value at 0 with valid_binary 0; without this test such a
  // number would be taken for the constant zero.
  if (!p.valid_binary) return -1;
  if (p.negative) return p.value == 1 ? kMinusOne : -1;
  switch (p.value) {
    case 0: return kZero;
    case 1: return kOne;
    case 2: return kTwo;
    case 10: return kTen;
    default: return -1;
  }
}

const void* shared_binary(int index, int width) {
  const BinaryConst& c = ctl.bin_consts[index];
  if (width == 1) return &c.b8;
  if (width == 2) return &c.b16;
  return &c.b32;
}

// The magnitude of the packed result, to see whether it has 32 bits.
unsigned __int128 parsed_magnitude(const num_parse& p) {
  const __int128 v = pd_to_int128(p.packed, 16);
  return static_cast<unsigned __int128>(v < 0 ? -v : v);
}

// The type-independent form: packed decimal of the constant's own digits.
bool universal_packed(universal_field& f, const num_parse& p, Pool* pool) {
  const int digits = p.int_digits + p.decimals;
  // An even digit count leaves the top nibble zero: 4 digits and 5 digits both take 3 bytes. The
  // count includes decimals made up by cv_parse_num, so 5 for a field with two decimals is 500,
  // three digits in 2 bytes.
  const int len = digits / 2 + 1;
  uint8_t* value = universal_memory(static_cast<uint32_t>(len), pool);
  if (!value || !pd_set(value, len, p.packed, 16)) return false;
  // The type area is changed only once the value is stored, so a failure above leaves the field's
  // type, length and digits as they were.
  cnv_num_area& a = *f.num;
  a.kind = kNumPacked;
  a.int_digits = p.int_digits;
  a.decimals = p.decimals;
  a.total_digits = static_cast<uint8_t>(digits);
  a.is_signed = p.negative;
  f.type = 8;
  f.stored_len = static_cast<uint16_t>(len);
  f.value = value;
  return true;
}

// Relies on the numeric order of the kinds: they rise with the width, and universal_binary takes
// the odd ones as signed.
int binary_width(uint8_t kind) { return kind <= kNumUnsigned8 ? 1 : kind <= kNumUnsigned16 ? 2 : 4; }

bool universal_binary(universal_field& f, int keep_type, uint8_t* shared, Pool* pool) {
  const cnv_num_area& a = *f.num;
  const int width = binary_width(a.kind);
  const bool is_signed = a.kind % 2 == 1;
  num_parse p;
  p.width = static_cast<uint8_t>(width);
  p.negative = is_signed;
  p.int_digits = a.int_digits;
  p.decimals = a.decimals;
  // With keep_type the excess decimals may be cut to suit the field. Without it they stay, and
  // exact comes back 0 to show that the field cannot hold the constant as written.
  p.exact = keep_type ? 1 : 0;
  if (!cv_parse_num(&p, f.display, f.display_size())) return false;
  // For a field without decimals, 12 stays binary, but 12.5 has one decimal too many and becomes
  // packed 12 5C with one decimal.
  if (!keep_type && !(p.exact && p.valid_binary)) return universal_packed(f, p, pool);
  // Digits beyond 32 bits have no binary form at all.
  if (parsed_magnitude(p) > 0xFFFFFFFFu) return false;
  const int index = shared_index(p);
  bool stored = true;
  if (index >= 0) {
    f.value = shared_binary(index, width);
    if (shared) *shared = 1;
  } else {
    uint8_t* value = universal_memory(f.stored_len, pool);
    if (!value) return false;
    // cv_store_bin writes only width bytes, so any further bytes of the stored length must be
    // cleared here.
    std::memset(value, 0, f.stored_len);
    stored = cv_store_bin(value, width, p.value, p.negative);
    f.value = value;
  }
  if (is_signed) {
    // valid_binary tests only the unsigned capacity of the width, so 200 passes it for one byte
    // and is turned down here. The limit is on the magnitude, which makes the range symmetric: a
    // signed byte takes -127 to 127.
    const uint32_t limit = width == 1 ? 127u : width == 2 ? 32767u : 2147483647u;
    return p.value <= limit;
  }
  // An unsigned field takes no negative value, nor one its width cannot hold.
  return !p.negative && stored;
}

bool universal_packed_field(universal_field& f, int keep_type, uint8_t* shared, Pool* pool) {
  const cnv_num_area& a = *f.num;
  num_parse p;
  p.width = 4;  // the 32-bit value recognises the small constants
  p.negative = a.is_signed;
  p.int_digits = a.int_digits;
  p.decimals = a.decimals;
  p.exact = keep_type ? 1 : 0;
  if (!cv_parse_num(&p, f.display, f.display_size())) return false;
  if (!keep_type) return universal_packed(f, p, pool);
  const int index = shared_index(p);
  // The index comes from the value at the field's decimals: with two decimals, 0.1 is 10 and finds
  // the constant ten, while 1 is 100 and finds none.
  if (f.stored_len < 9 && index >= 0) {
    // A packed value keeps its sign in the last byte and its leading zeros in front, so the tail
    // of an 8-byte constant is the same number in a shorter field. A length of 3 starts at byte 5.
    f.value = ctl.pd_consts[index].digits + (8 - f.stored_len);
    if (shared) *shared = 1;
    return true;
  }
  uint8_t* value = universal_memory(f.stored_len, pool);
  f.value = value;
  // pd_set refuses a value whose significant digits exceed the stored length, so 1234 fails for a
  // 2-byte field, which holds three digits.
  return value && pd_set(value, f.stored_len, p.packed, 16);
}

bool universal_scaled(universal_field& f, int keep_type, uint8_t* shared, Pool* pool) {
  num_parse p;
  p.width = 4;
  p.negative = f.num->is_signed;
  p.int_digits = kScaledDigits;
  p.decimals = 0;
  p.exact = 0;  // the constant keeps its decimals: the value carries its own scale
  if (!cv_parse_num(&p, f.display, f.display_size())) return false;
  if (!keep_type) return universal_packed(f, p, pool);
  if (f.stored_len != kNumScaledLen) sys_err("CV.C", __LINE__, "cv_get_universal() - bad pd var length");
  // Eight packed bytes hold 15 digits: decimals beyond that are cut.
  int decimals = p.decimals;
  // Each pass drops one decimal without rounding. 12345678901234.56 has 14 + 2 digits, so one pass
  // leaves 12345678901234.5 with one decimal.
  while (p.int_digits + decimals > kScaledDigits && decimals > 0) {
    pd_round(p.packed, 16, -1);
    --decimals;
  }
  // Only decimals may be given up; a constant with more than 15 integer digits is refused.
  if (p.int_digits + decimals > kScaledDigits) return false;
  // p.value ignores the decimal point: 0.1 has value 1 with one decimal and would pass for the
  // constant one if decimals were not tested.
  const int index = decimals == 0 ? shared_index(p) : -1;
  if (index >= 0) {
    // The whole constant is handed out, not just its digits, because the stored value also
    // includes the byte with the number of decimals.
    f.value = &ctl.pd_consts[index];
    if (shared) *shared = 1;
    return true;
  }
  uint8_t* value = universal_memory(kNumScaledLen, pool);
  // The 8 is the packed part only; the number of decimals follows it in the ninth byte.
  if (!value || !pd_set(value, 8, p.packed, 16)) return false;
  value[8] = static_cast<uint8_t>(decimals);
  f.value = value;
  return true;
}

}  // namespace

// Collects all digits in one integer and keeps the number of decimals beside it, so 12.5 is 125
// with one decimal. That integer is then scaled to the target, and the packed and binary results
// are both made from it.
bool cv_parse_num(num_parse* r, const char* text, int length) {
  // The record is both input and output: the target must be read before the results are cleared,
  // and a caller must fill it in again before another call. After a false return it holds zeros,
  // not the target.
  const int width = r->width;
  const bool target_signed = r->negative != 0;
  const int target_int = r->int_digits, target_dec = r->decimals;
  const bool rounding = r->exact != 0;
  r->value = 0;
  r->valid_binary = 0;
  r->negative = 0;
  std::memset(r->packed, 0, sizeof r->packed);
  r->int_digits = r->decimals = r->exact = 0;

  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false, signed_before = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i++] == '-';
    signed_before = true;
  }
  unsigned __int128 magnitude = 0;
  int int_digits = 0, decimals = 0;
  for (; i < length && is_digit(text[i]); ++i) {
    if (int_digits == 0 && text[i] == '0') continue;  // leading zeros do not count
    // The 32nd significant integer digit makes the text invalid, as dropping it would change the
    // size of the number.
    if (++int_digits > kMaxDigits) return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (i < length && (text[i] == '.' || text[i] == ',')) {
    for (++i; i < length && is_digit(text[i]); ++i) {
      // Surplus decimals are still read past, so that a sign or blanks after them are found.
      if (int_digits + decimals >= kMaxDigits) continue;  // no room: cut
      magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
      ++decimals;
    }
  }
  // 1.50 becomes 15 with one decimal. The loop ends at the decimal point, so the zeros of 100
  // stay.
  while (decimals > 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    --decimals;
  }
  // A sign after the digits counts only when none came before: 5- is -5, but in -5- the last sign
  // is left over and fails the blank test below.
  if (!signed_before && i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  for (; i < length; ++i)
    if (text[i] != ' ') return false;

  if (int_digits + decimals == 0) {
    // Zero: one integer digit, or one decimal for a target without integers.
    if (target_int > 0) int_digits = 1;
    else decimals = 1;
  }
  // Clearing the sign before the next test lets an unsigned target accept -0.
  if (magnitude == 0) negative = false;
  if (negative && !target_signed) return false;

  if (decimals < target_dec) {
    // For two decimals, 5 becomes 500. When the integer digits exceed the target and cutting is
    // not allowed, the number keeps its own decimals and exact comes out 0.
    if (int_digits <= target_int || rounding) {
      // The made-up zeros count as digits: 30 integer digits and two decimals would need 32.
      if (int_digits + target_dec > kMaxDigits) return false;  // the digits would be lost
      magnitude *= num_pow10(target_dec - decimals);
      decimals = target_dec;
    }
  } else if (decimals > target_dec && rounding) {
    // Excess decimals are cut, not rounded.
    magnitude /= num_pow10(decimals - target_dec);
    decimals = target_dec;
    // Cutting can leave nothing: -0.004 at two decimals is 0 and must lose its sign. The test for
    // unsigned targets came earlier, so they still refuse this text.
    if (magnitude == 0) negative = false;
  }
  r->exact = decimals == target_dec && int_digits <= target_int;
  r->negative = negative;
  r->int_digits = static_cast<uint8_t>(int_digits);
  r->decimals = static_cast<uint8_t>(decimals);
  pd_from_int128(r->packed, 16, negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude));

  if (width == 0) return true;
  if (width != 1 && width != 2 && width != 4) {
    sys_err("CV.C", __LINE__, "Illegal bin nbr length (cv.c)");
    return true;
  }
  // The text is still a good number: the packed result is complete, and value and valid_binary
  // keep the 0 set at the start.
  if (magnitude > 0xFFFFFFFFu) return true;  // overflows 32 bits: no binary value
  r->value = static_cast<uint32_t>(magnitude);
  const bool fits = width == 4 || magnitude < (width == 1 ? 256u : 65536u);
  const bool unsigned_ok = target_signed || (!negative && magnitude < 0x80000000u);
  r->valid_binary = fits && unsigned_ok;
  return true;
}

bool cv_store_bin(void* address, int width, uint32_t value, bool negative) {
  // Widening first lets the full 32-bit magnitude be negated without overflow.
  const int64_t v = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  switch (width) {
    case 1:
      // The low byte is written even when the result is false: -200 is stored as 38 hex.
      put_u8(address, 0, static_cast<uint8_t>(v));
      return negative ? v >= -128 : value <= 255;
    case 2:
      put_u16(address, 0, static_cast<uint16_t>(v));
      return negative ? v >= -32768 : value <= 65535;
    case 4:
      put_u32(address, 0, static_cast<uint32_t>(v));
      return true;
    default:
      sys_err("CV.C", __LINE__, "Illegal bin nbr length (cv.c)");
      return false;
  }
}

bool universal_number(universal_field& f, int keep_type, uint8_t* shared, Pool* pool) {
  switch (f.type) {
    case 5: return universal_binary(f, keep_type, shared, pool);
    case 8: return universal_packed_field(f, keep_type, shared, pool);
    // cv_get_universal sends only types 5, 8 and 12 here, so this is type 12, the number that
    // carries its own scale.
    default: return universal_scaled(f, keep_type, shared, pool);
  }
}

}  // namespace vorn

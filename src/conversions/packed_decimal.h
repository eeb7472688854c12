// Packed-decimal values and their arithmetic.
//
// A value of L bytes (1 to 16) holds 2L-1 decimal digits, high nibble first,
// and the sign in the low nibble of its last byte:
//
//   L = 3, +1234:   01 23 4C        L = 2, -7:   00 7D
//
// Only the negative sign nibble of the program (ctl, default D) reads as
// negative; every other nibble reads as positive. Values these routines create
// get the positive (default C) or the negative nibble, and zero results get the
// positive one. The routines know no scale: a value is a signed integer of
// digits, and callers keep the number of decimals beside it and align operands
// by shifting. Stored packed fields and packed index keys depend on this
// format byte for byte.
//
// Results go into the first operand. Every routine that can lose digits
// returns true when the result fits and false when it does not.
#pragma once

#include <cstdint>

#include "core/packed_constant.h"  // pd9, pd_pack

namespace vorn {

constexpr int kPdMaxLen = 16;     // longest packed value
constexpr int kPdWorkLen = 16;    // length of calculation work values (31 digits)

// Number of digits a value of len bytes holds.
constexpr int pd_digit_count(int len) { return 2 * len - 1; }

// True when the value of length len carries the negative sign nibble.
bool pd_is_negative(const uint8_t* value, int len);

// destination := destination + source (or - source). Whether magnitudes are
// added or subtracted is decided by which operands are negative. False when
// the result does not fit the destination (which then holds its low digits).
bool pd_add(uint8_t* dst, int dst_len, const uint8_t* src, int src_len);
bool pd_add_n(uint8_t* dst, const uint8_t* src, int len);
bool pd_add8(uint8_t* dst, const uint8_t* src);
bool pd_sub(uint8_t* dst, int dst_len, const uint8_t* src, int src_len);
bool pd_sub_n(uint8_t* dst, const uint8_t* src, int len);
bool pd_sub8(uint8_t* dst, const uint8_t* src);

// -1, 0 or 1. Compares the sign nibble too (with the last byte), so a
// negative zero sorts below a positive zero and two positive nibbles differ;
// index files are ordered by this comparison.
int8_t pd_cmp(const uint8_t* first, int first_len, const uint8_t* second, int second_len);
int8_t pd_cmp8(const uint8_t* first, const uint8_t* second);

void pd_copy8(uint8_t* dst, const uint8_t* src);

// first := first x second. False when the product does not fit (first then
// holds its low digits). No rounding: the callers add the scales.
bool pd_mul(uint8_t* first, int first_len, const uint8_t* second, int second_len);

// Moves a value between lengths; sign nibbles are copied as they are, a
// negative zero becomes a positive one. False, destination unchanged, when
// significant digits would be lost.
bool pd_set(uint8_t* dst, int dst_len, const uint8_t* src, int src_len);

// Multiplies by 10^count (count > 0; false when digits are lost on the left,
// the shift is made all the same) or divides by 10^-count rounding half away
// from zero (count < 0; always true).
bool pd_shift(uint8_t* value, int len, int count);

// As pd_shift, but count < 0 drops the digits without rounding; count 0 turns
// a negative zero into a positive one. Always true.
bool pd_round(uint8_t* value, int len, int count);

// A 32-bit integer as a packed value. False when it has more than 2L-1
// digits (the value then holds the low digits).
bool pd_cvp(uint8_t* dst, int len, int32_t value);

// The value as a 32-bit signed integer; values beyond 32 bits wrap (callers
// that need a bound use pd_to_int_sat).
int32_t pd_to_long(const uint8_t* value, int len);

// The value as an exact integer (31 digits fit), negative by the sign nibble.
__int128 pd_to_int128(const uint8_t* value, int len);

// The same as pd_pack with the sign nibbles of ctl.
bool pd_from_int128(uint8_t* dst, int len, __int128 value);

// True when value has at most 2L-1 digits.
bool pd_fits(__int128 value, int len);

// Significant digits of a packed value of length bytes: 2 x length - 1, less
// two for each leading zero byte and one more when the first non-zero byte
// is below 0x10.
void pd_digits(const uint8_t* value, uint16_t length, uint16_t* out);

}  // namespace vorn

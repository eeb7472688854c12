// The packed-decimal form of the control block's constants, and the routine
// that writes a packed value with given sign nibbles.
//
// A value of L bytes holds 2L-1 decimal digits, high nibble first, and the
// sign in the low nibble of its last byte (conversions/packed_decimal.h has
// the arithmetic). The control block builds its constants before the sign
// nibbles of ctl exist, so the writer takes the nibbles as arguments.
#pragma once

#include <cstdint>

namespace vorn {

// An 8-byte packed value (15 digits) with its scale (decimal places); the
// form of constants.
struct pd9 {
  uint8_t digits[8];
  uint8_t scale;
};
static_assert(sizeof(pd9) == 9);

// Writes value into len bytes with the given sign nibbles (zero gets the
// positive one). False when it has more than 2L-1 digits (the low digits are
// written).
bool pd_pack(uint8_t* dst, int len, __int128 value, uint8_t positive_nibble, uint8_t negative_nibble);

}  // namespace vorn

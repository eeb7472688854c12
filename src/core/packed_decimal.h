// Packed-decimal values.
//
// A value of L bytes (1 to 16) holds 2L-1 decimal digits, high nibble first,
// and the sign in the low nibble of its last byte. Only the negative sign
// nibble of the program (ctl, default D) reads as negative; new values get the
// positive nibble (default C). The routines know no scale: callers keep the
// number of decimals beside a value. Stored packed fields and packed index
// keys depend on this format byte for byte.
#pragma once

#include <cstdint>

namespace vorn {

// True when the value of length len carries the negative sign nibble.
bool pd_is_negative(const uint8_t* value, int len);

// -1, 0 or 1. Compares the sign nibble too (with the last byte), so a
// negative zero sorts below a positive zero and two positive nibbles differ;
// index files are ordered by this comparison.
int8_t pd_cmp(const uint8_t* first, int first_len, const uint8_t* second, int second_len);
int8_t pd_cmp8(const uint8_t* first, const uint8_t* second);

}  // namespace vorn

// A number between its stored form and the numeric converters: an exact
// magnitude with its sign and scale, loaded from and stored into the stored
// forms of the numeric kinds.
#pragma once

#include <cstdint>

#include "conversions/numeric_area.h"

namespace vorn {

// Largest magnitude of a 31-digit value.
constexpr unsigned __int128 kNum31Nines = static_cast<unsigned __int128>(10000000000000000ULL) * 1000000000000000ULL - 1;

struct NumValue {
  unsigned __int128 magnitude = 0;
  bool negative = false;  // never set for a zero magnitude
  int scale = 0;          // digits after the point
};

// Bytes of the stored form of a kind (stored_len: the field's length, which
// matters for packed values only; at most 16 of it are used).
int num_stored_len(uint8_t kind, int stored_len);

// The stored value as a number. Binary kinds and kind 7 take `decimals` as
// their scale; kind 8 its own scale byte, or `zero_scale` when the value is
// zero. False for a kind outside 1 to 8.
bool num_load(uint8_t kind, const uint8_t* bytes, int stored_len, int decimals, int zero_scale, NumValue* out);

// True when the stored value equals the null value: the same bytes for
// binary kinds, an equal packed value for kind 7, the packed part and the
// scale byte for kind 8.
bool num_is_null(uint8_t kind, const uint8_t* bytes, const uint8_t* null_value, int stored_len);

// Writes value (already at the kind's scale; kind 8 writes value.scale into
// its scale byte) into the stored form. False, nothing written, when it does
// not fit.
bool num_store(uint8_t kind, const NumValue& value, uint8_t* bytes, int stored_len);

// A zero of the kind: binary 0, packed zero with the positive nibble, kind 8
// with scale 0.
void num_store_zero(uint8_t kind, uint8_t* bytes, int stored_len);

// 10^n for n up to 38.
unsigned __int128 num_pow10(int n);

// Decimal digits of a magnitude (0 for zero).
int num_digit_count(unsigned __int128 magnitude);

}  // namespace vorn

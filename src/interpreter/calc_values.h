// The values of the arithmetic instructions and the arithmetic on them.
//
// A calculation entry (CalcEntry, register_block.h) holds either a binary
// value, a 32-bit integer with a scale (the field's decimal places) and an
// unsigned flag, or a packed value: 16 bytes of packed decimal (31 digits)
// with its own scale. Binary values meet packed ones only after they have
// been made packed (to_packed). An entry's type stays the type of the field
// it came from (the stores go by it), except that a binary entry becomes
// packed (type 8) when a packed value replaces its integer. Every routine answers false when the value
// cannot be had (digits lost, a product or sum past 31 digits, a double out
// of range); the instructions turn that into the numeric-overflow error.
#pragma once

#include <cstdint>

#include "interpreter/register_block.h"

namespace vorn::calc {

constexpr uint8_t kBinary = 5;
constexpr uint8_t kPacked = 8;
constexpr uint8_t kScaled = 12;  // (n-1) packed bytes and a scale byte
constexpr int kDigits = 31;      // of a 16-byte packed value
constexpr int kKeptDigits = 15;  // of 8 packed bytes: work fields, constants
// The operators of 704 and 716.
constexpr uint8_t kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4;

inline bool is_binary(const CalcEntry& e) { return e.type == kBinary; }

// The integer of a binary entry (an unsigned one read as such).
int64_t binary_value(const CalcEntry& e);
void set_binary(CalcEntry& e, int32_t v);
// The integer of a packed entry's digits (its scale kept apart).
__int128 packed_value(const CalcEntry& e);
// Stores v (at most 31 digits) into a packed entry of type 8.
bool set_packed(CalcEntry& e, __int128 v, int scale);
// Significant digits of a value (0 for zero).
int digit_count(__int128 v);

// a := a op b (1 add, 2 subtract, 3 multiply, 4 divide) on two binary
// entries: what binc_calc gives at scale 0, each operand read with its own
// signedness and the result held to a's range (unsigned when a is), a
// quotient rounded as pd_div rounds it (half up when positive, the integer
// part when negative), but in integer arithmetic. False, a unchanged, on a
// zero divisor or a result out of range.
bool combine_binary(CalcEntry& a, const CalcEntry& b, uint8_t op);

// A binary entry as a packed one of type 8 with the same scale.
bool to_packed(CalcEntry& e);
// Shifts a packed entry's digits by n places and its scale with them: up
// fails when digits would be lost, down rounds half away from zero.
bool shift(CalcEntry& e, int n);
// Shifts the entry of the smaller scale up to the larger one; *shifted_digits
// receives the digit count the shifted one had before (-1: none shifted).
bool align(CalcEntry& a, CalcEntry& b, int* shifted_digits = nullptr);
// Drops trailing zero digits of the fraction.
void drop_trailing_zeros(CalcEntry& e);

// a := a x b, packed. The newer method fits the operands into 31 digits by
// dropping fraction digits first (pd_mul_fit); the older one aligns the
// scales and trims them by a rule of its own.
bool mul_fit(CalcEntry& a, CalcEntry b);
bool mul_old(CalcEntry& a, CalcEntry b);

// A double into a packed entry with scale 15, cut to 15 significant digits
// (16 when all 31 places are used), trailing fraction zeros dropped. False
// for a value that is not finite or does not fit (1e16 or more).
bool from_double(CalcEntry& e, double v);
// A binary entry's integer, or a packed value with its scale, as a double.
double to_double(const CalcEntry& e);

// A packed entry at another scale and rounded, as a 32-bit value: false
// when it does not survive the round trip through a 32-bit integer.
bool to_int32(const CalcEntry& e, int scale, int32_t* out);

}  // namespace vorn::calc

namespace vorn {

// The process-wide multiply method of the CALC stack: 1 (the newer,
// mul_fit) unless VORN_OLD_PD_MUL is set; read by iimath_init, which the
// interpreter's initialiser calls.
extern uint8_t ii_new_pd_mul;
void iimath_init();

}  // namespace vorn

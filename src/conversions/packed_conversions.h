// Packed-decimal values meeting the outside: doubles, bounded 32-bit
// integers, numeric text, binary integer fields, and the packed division.
//
// None of these routines reports an error itself; what does not fit is
// answered with false.
#pragma once

#include <cstdint>

#include "conversions/packed_decimal.h"

namespace vorn {

// A packed field with its scale: 2L-1-scale integer digits. `negative` is an
// output: 1 when the value written is negative.
struct pd_desc {
  uint8_t* data;
  uint8_t len;       // bytes, 1 to 16
  uint8_t scale;     // digits after the decimal point, at most 2L-1
  uint8_t negative;
};

// v rounded to the descriptor's scale (as the standard fixed-point
// conversion rounds). False, nothing written, when it does not fit or is not
// a finite number. A negative v that rounds to zero gives a negative zero.
bool pd_from_double(pd_desc* desc, double v);

// The value with its scale as a double.
double pd_to_double(const pd_desc* desc);

// The constant rounded half away from zero to an integer and limited to the
// 32-bit signed range.
int32_t pd_to_int_sat(const pd9& value);

// Numeric text into the descriptor's bytes: leading and trailing blanks, one
// sign before the digits or directly after them, one decimal character
// (`decimal`, the control block's decimal point, or ".") anywhere among the
// digits. True with the scale and the negative flag set; false for any other
// text or more digits than the field holds (the digits read so far stay).
// An empty or blank text gives zero, a lone "-" a negative zero.
bool pd_from_text(const char* text, uint16_t len, char decimal, pd_desc* desc);

// dividend := dividend / divisor, exactly. Without a remainder area a
// non-negative quotient is rounded half up and a negative one keeps its
// integer part (-7 / 2 = -3); with one, the quotient is truncated and the
// remainder (sign of the dividend) goes there. False, nothing written, on a
// zero divisor or a result that does not fit.
bool pd_div(uint8_t* dividend, int dividend_len, const uint8_t* divisor, int divisor_len,
            uint8_t* remainder, int remainder_len);

// Operations of binc_calc.
enum BincOperation : int { kBincAdd = 1, kBincSubtract = 2, kBincMultiply = 3, kBincDivide = 4, kBincMove = 5 };

// Sign flag of a binc_calc operand that holds an unsigned 32-bit value.
constexpr int kBincUnsigned = 2;

// Arithmetic on two 32-bit binary operands done in packed decimal. Each
// operand is multiplied by 10^(n-1) for its scale count n (1 for n <= 1),
// combined by the operation, divided by the first operand's factor (rounded
// as pd_div rounds) and stored into *first. False, *first unchanged, on an
// unknown operation, a failed operation, or a result outside the range of
// the first operand (signed, or unsigned with sign flag 2).
bool binc_calc(int32_t* first, int32_t second, int operation, int second_scale, int second_sign,
               int first_scale, int first_sign);

}  // namespace vorn

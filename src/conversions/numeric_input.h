// Reading a displayed number back into its stored form.
//
// A display is read against its mask first (the strict reading): parts 1 and
// 2 match as written ("." and "," also as the language's point and
// separator, "$" as the currency text), sign positions and brackets record a
// minus, "cr"/"dr" accept "cr", "dr" and the language's credit and debit
// texts, then the number with the language's separators where the mask has
// them, then part 3 forwards and part 4 backwards from the end. Whatever a
// display of the same mask can show reads back: blanks where a sign or a
// bracket is shown only for negative values, the alignment gap, blank and
// "*" fill before the digits, a floating minus, a number starting at the
// point, the other sign text of "cr"/"dr" (a positive value), a currency
// text left out on one side.
//
// When that fails the free reading takes an optional leading "-", "(" or "<",
// digits with an optional decimal point, an optional trailing "-" or the
// closing bracket, and blanks around. The digits are then checked against
// the element (decimals, integer digits) and the range of the kind.
#pragma once

#include <cstdint>

#include "conversions/numeric_area.h"

namespace vorn {

// The display into the stored number. False with the status in the field,
// stored value unchanged: 200840 not a number, 200120 too many digits or
// above the range, 300110 below the range.
bool num_etoi(num_field& f);

// Converts the text of a number stored as text (length characters) in place
// into its stored form (a zero of the kind when the text is not a number).
void num_text_to_val(uint8_t* field, int length, uint8_t kind, uint8_t decimals);

// The same from a text into a separate stored value (num_stored_len bytes).
void num_text_to_stored(const char* text, int length, uint8_t kind, uint8_t decimals, uint8_t* stored);

}  // namespace vorn

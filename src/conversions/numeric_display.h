// Display of a stored number through its edit mask (edit_mask.h has the mask
// language), and the plain text form of numbers stored as text.
//
// The display is built in a line on the stack: part 1, the alignment gap of a
// right-aligned mask, part 2, the digit field, part 3, the gap of dropped
// positions of a left-aligned mask, part 4. Digit positions are filled from
// the right; "9" positions without a digit are dropped, and the dropped count
// (D) is what the alignment gap makes up. Two release switches shape the gap
// of a right-aligned mask (numeric_area.h):
//
//   new masks, current alignment   gap D + W before part 2
//   new masks, old alignment       gap D - min(W, D) before part 2
//   old masks                      gap D after part 2
//
// where W is the sign width: the "(", "-" and "<" of the mask before the
// point (0 for a negative value with a sign form under current alignment;
// one more for a negative value without sign form under old alignment),
// counted for a positive value only under current alignment.
//
// Zero positions ("0") are digits of the number: a value shorter than the
// zero run is padded with zeros, so a separator inside the run shows as a
// separator and a floating minus stands in front of the zeros.
//
// Displaying never changes the stored field: a number stored as text is
// converted into a private copy.
#pragma once

#include <cstdint>

#include "conversions/numeric_area.h"

namespace vorn {

// The stored number into the display. False with the status in the field:
// 200030 no stored value ("?" fill), 200050 the value does not fit ("?"
// fill), 102110 the area's mask is invalid.
bool num_itoe(num_field& f);

// Displays the stored value (stored_len bytes of the kind) of a number held
// as text back into the field as plain text of width characters, left
// aligned: with up to 15 decimals, else without decimals, else "0" fill.
void num_fmt_plain(uint8_t* field, int stored_len, int width, uint8_t kind, uint8_t decimals);

// The same from a separate stored value into a text.
void num_format_plain(const uint8_t* stored, int stored_len, uint8_t kind, uint8_t decimals, char* text, int width);

}  // namespace vorn

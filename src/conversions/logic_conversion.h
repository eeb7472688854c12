// Logic fields (data type 11) between their stored value and their display.
//
// The stored value is one character: "1" yes, "0" no, blank unknown. The
// display shows the language's yes or no display character (the second of
// each pair in the control block's yes/no characters, "yYnN" by default).
// Either character of a pair is read as that answer; a stored value may also
// hold a yes or no character itself.
#pragma once

#include "conversions/alpha_field.h"

namespace vorn {

// Either character of the language's yes pair, or of its no pair.
bool logic_is_yes(const cnv_logic_area& area, char c);
bool logic_is_no(const cnv_logic_area& area, char c);

// Stored value to display. Without a stored value the display is "?" and
// the result false; a value other than "1", "0", blank, a yes or a no
// character leaves the display blank, status 200080 and false.
bool cv_log_itoe(logic_field& f);

// Display to stored value. False with status 200080, the stored value "?",
// for a character that is no yes or no character (nor a blank in a field
// that may be blank).
bool cv_log_etoi(logic_field& f);

}  // namespace vorn

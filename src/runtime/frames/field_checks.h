// The checks of the items the user entered: required entry, the item's
// validation code (event point 82) and, for alpha items, the blank rule,
// the character kind and the edit mask.
//
// Messages (into msg_cur, without parameters):
//   300000 the validation code refused the value
//   300010 the paragraph mark where the item does not allow it
//   300020 a leading blank          300030 the fill mark "_"
//   300040 a digit or "_" in a text of letters
//   300050 other than digits and blanks where only those are allowed
//   300070 an entry is required (an unchanged value, or a blank where the
//          blank rule allows none)
//   300080 the value does not fit the edit mask
//
// Character classes are the control block's: 1 blank, 2 other printable
// characters, 3 digits, 4 the fill mark, 5 the paragraph mark, 0 others.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

constexpr uint32_t kMsgValidationFailed = 300000, kMsgParagraphMark = 300010, kMsgLeadingBlank = 300020,
                   kMsgFillMark = 300030, kMsgLettersOnly = 300040, kMsgDigitsOnly = 300050,
                   kMsgEntryRequired = 300070, kMsgEditMask = 300080;

// The event point of an item's validation code.
constexpr uint16_t kEventPointValidation = 82;

// True when every entered item of the current image (p.frame.image) of an
// entry group up to the entry position passes. A failing item gets the
// error mark (chr::kError) and stays marked for refresh, a passing one
// loses it; on a failure the cursor is requested on the failing item with
// the lowest number.
bool fp_vfy_itms(ProcessControl& p);

// True when the item's alpha value passes its blank rule, edit kind and
// edit mask. A mismatch of the mask gives the "*" positions their save
// area's characters back.
bool edit_alp(ProcessControl& p, ItemEntry& entry);

}  // namespace vorn

// Translation of date masks between the neutral form kept in the dictionary
// and parameter records (elements as digits, names as "~" tokens) and the
// form of the user's language (names written out in the language).
//
// Both are internal functions callable from ILF code. The area is a
// 60-character mask followed by a 32-bit result word (little-endian): 2 on
// entry, 1 on success. They return 1 on success and 0 on failure, leaving
// the mask unchanged on failure.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kDateMaskAreaSize = 64;

// Language form to neutral form.
int CV_XLATE_DAT_MSK(void* unused, uint8_t* area);
// Neutral form to language form.
int CV_UNXLATE_DAT_MSK(void* unused, uint8_t* area);

}  // namespace vorn

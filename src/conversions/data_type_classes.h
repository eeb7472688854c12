// The four classes of the data types, as the compiler and the interpreter
// test them when they choose a move, a comparison or a conversion.
#pragma once

#include <cstdint>

#include "conversions/conversion_block.h"

namespace vorn {

// The classes are defined once, with the conversion block.
inline bool dt_is_alpha(uint8_t type) { return cnv_type_is_alpha(type); }   // 1, 2, 13
inline bool dt_is_class3(uint8_t type) { return cnv_type_is_date(type); }   // dates: 3, 4, 6, 7, 9, 10, 15
inline bool dt_is_type11(uint8_t type) { return type == kCnvTypeLogic; }    // logic: 11
inline bool dt_is_numeric(uint8_t type) { return cnv_type_is_number(type); }  // 5, 8, 12

}  // namespace vorn

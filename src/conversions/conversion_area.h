// Where the type area lies in a conversion block, and the address modes the
// type converters look at. The numeric and date areas (numeric_area.h,
// date_conversion.h) and the block itself (conversion_block.h) share these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// Offset of the type area in the 200-byte block, and its size.
constexpr size_t kCnvTypeAreaOffset = 36;
constexpr size_t kCnvTypeAreaSize = 132;

// Address modes of a block: how the stored value is reached.
constexpr uint8_t kCnvAddressDirect = 0;   // through the value address
constexpr uint8_t kCnvAddressAlt = 1;      // through the second address
constexpr uint8_t kCnvAddressNoValue = 2;  // no value: the display is blank
constexpr uint8_t kCnvAddressUnknown = 3;  // value unknown: the display shows "?"

}  // namespace vorn

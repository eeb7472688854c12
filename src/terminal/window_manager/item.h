// An item: a field on a region, with the conversion block that turns its
// stored value into the text it shows in the region and back.
#pragma once

#include <cstdint>

#include "conversions/conversion_block.h"

namespace vorn {

struct reg;

// What the window manager sets an item's status byte to once the user's
// edited text was converted back into its value.
constexpr uint8_t kItemEntered = 2;

// What a caller hands to place or update an item.
struct ItemImage {
  int32_t row = 0, column = 0;  // inside the region, from 1
  cnv conversion;               // its display is pointed into the region's text
  bool convert = false;         // convert the value for display on write or update
  uint8_t* status_byte = nullptr;  // the caller's: set to kItemEntered when an edited value was converted back
  uint8_t carried = 0;             // the caller's, not interpreted here
};

// A stored item. Its address is stable while it exists: the terminal sets
// the edited flag through it.
struct titm {
  uint32_t id = 0;
  reg* region = nullptr;
  int32_t row = 0, column = 0, last_row = 0, last_column = 0;
  cnv conversion;
  uint8_t edited = 0;  // set by the terminal when the user types into the field
  uint8_t* status_byte = nullptr;
  uint8_t carried = 0;
};

}  // namespace vorn

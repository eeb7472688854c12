// An alpha item over a text value, as wide as the value and rows high,
// shown as it is stored (no mask, blank fill, no token).
#pragma once

#include <string>

#include "conversions/conversion_block.h"
#include "terminal/window_manager/item.h"

namespace vorn::test {

inline ItemImage alpha_item(int32_t row, int32_t column, std::string& value, int32_t rows = 1) {
  ItemImage i;
  i.row = row, i.column = column;
  cnv& c = i.conversion;
  c.data_type = 1;
  c.value = value.data();
  c.stored_len = static_cast<uint16_t>(value.size());
  c.rows = rows;
  c.columns = static_cast<int32_t>(value.size()) / rows;
  c.display_size = static_cast<uint16_t>(value.size());
  c.alpha.mask_kind = 1;
  c.alpha.fill = ' ';
  c.alpha.token_kind = kCnvNoToken;
  i.convert = true;
  return i;
}

}  // namespace vorn::test

// A block's conversions run on buffers of the sizes the block states: the
// stored value (its stored length), the display (rows of columns, the row
// stride apart), a null value; the text given is typed into the display.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "conversions/conversion_block.h"

namespace vorn::fuzz {

inline void convert_both_ways(cnv& block, std::string_view text) {
  std::vector<uint8_t> value(std::max<size_t>(block.stored_len, 1), 0);
  std::vector<uint8_t> null_value(value.size(), 0xFF);
  const size_t rows = static_cast<size_t>(std::max(block.rows, 1));
  std::vector<char> display((rows - 1) * block.row_stride + static_cast<size_t>(block.columns) + 1, ' ');
  block.value = value.data();
  block.value_indirect = 0;
  block.null_value = null_value.data();
  block.display = display.data();
  block.change = kCnvChangeCheck;
  cv_to_ext(block);
  std::memcpy(display.data(), text.data(), std::min(text.size(), display.size()));
  cv_to_int(block);
  cv_to_ext(block);
}

}  // namespace vorn::fuzz

// RT_GET_ITM_SIZE's rule: the rows and columns an item takes on the screen
// from its display width, what its characteristics give and the room there
// is.
//
// Characteristics argument: i32 column, i32 rows, i32 columns (32767: not
// given). Size block: i32 maximum rows, i32 maximum columns, then the
// i32 rows and i32 columns the routine stores. Mask areas after either are
// left alone: the width is the element's own conversion's.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int32_t kSizeNotGiven = 32767;
constexpr uint32_t kItemCharsSize = 12;
constexpr uint32_t kSizeBlockSize = 16;

struct ItemSizeRequest {
  int32_t width = 0;  // the display width of the item's conversion
  bool alpha = false;
  int32_t column = kSizeNotGiven, rows = kSizeNotGiven, columns = kSizeNotGiven;
  int32_t max_rows = 0, max_columns = 0;
};
struct ItemSize {
  int32_t rows = 0, columns = 0;
  bool operator==(const ItemSize&) const = default;
};

// A divisor below 1 (rows or columns given as 0 or less, or no room left
// after the column) counts as 1, so the rule never divides by zero.
ItemSize item_display_size(const ItemSizeRequest& r);

}  // namespace vorn

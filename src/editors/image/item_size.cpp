/*
 * Works out how many rows and columns an item occupies from its element's length, the size given
 * in its record and the room to the right of its column.
 */
#include "editors/image/item_size.h"

#include <algorithm>

#include "core/bytes.h"

namespace vorn::image_editor {

namespace {

// Rounds up so that no character is lost: 100 characters over 80 columns need 2 rows.
int32_t divide_up(int32_t n, int32_t d) { return d <= 0 ? n : (n + d - 1) / d; }

bool given(int32_t n) { return n != 0 && n != static_cast<int32_t>(kUnset); }

}  // namespace

DisplaySize item_display_size(const ItemSizeInput& in) {
  const int32_t L = in.element.length;
  if (!in.element.alpha) return {1, L};
  const bool rows = given(in.rows_given), cols = given(in.cols_given);
  if (rows && cols) return {in.rows_given, in.cols_given};
  if (rows) return {in.rows_given, divide_up(L, in.rows_given)};
  if (cols) return {divide_up(L, in.cols_given), in.cols_given};
  // The column comes from a record: held apart so the room cannot overflow.
  const auto room = static_cast<int32_t>(std::clamp<int64_t>(int64_t{in.image_cols} - in.col + 1, 1, in.image_cols));
  // In an 80-column image, column 71 leaves room for 10, so 25 characters take 3 rows of 10.
  if (L <= room) return {1, L};
  return {divide_up(L, room), room};
}

bool ie_cmpl_item(MemItem& item, int32_t image_cols, const ElementDisplayLookup& lookup) {
  const std::optional<ElementDisplay> element = lookup ? lookup(item) : std::nullopt;
  // Without a usable length the item still gets one cell, so put_item can place it and ignore the
  // false.
  if (!element || element->length <= 0) {
    item.set_disp(1, 1);
    return false;
  }
  ItemSizeInput in;
  in.element = *element;
  in.col = item.col();
  in.rows_given = static_cast<int32_t>(get_u32(item.bytes.data(), kMemItem.field("rows").offset));
  in.cols_given = static_cast<int32_t>(get_u32(item.bytes.data(), kMemItem.field("cols").offset));
  in.image_cols = image_cols;
  const DisplaySize s = item_display_size(in);
  item.set_disp(s.rows, s.cols);
  return true;
}

}  // namespace vorn::image_editor

// ie_cmpl_item: the rows and columns an item takes on the image, derived
// from its field's display length and the sizes the designer gave.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "editors/image/image_design.h"

namespace vorn::image_editor {

// What the item's data element gives: its display length and whether it
// shows as alpha (an alpha value may wrap over rows).
struct ElementDisplay {
  int32_t length = 0;
  bool alpha = false;
  // Not 0: the field's screen conversion did not compile, and this is its
  // status (a message number); the length is then 0.
  uint32_t conversion_status = 0;
};

// Finds the display of the item's field; nothing when the element is
// missing.
using ElementDisplayLookup = std::function<std::optional<ElementDisplay>(const MemItem&)>;

struct ItemSizeInput {
  ElementDisplay element;
  int32_t col = 1;
  int32_t rows_given = 0;  // 0: derived
  int32_t cols_given = 0;
  int32_t image_cols = 80;
};

struct DisplaySize {
  int32_t rows = 1, cols = 1;
  bool operator==(const DisplaySize&) const = default;
};

// The rule. A size derived from another one is rounded up, so that the
// area always holds the whole value: dividing L - 1 would leave a wrapped
// value one row (or column) short whenever L exceeds the known size.
DisplaySize item_display_size(const ItemSizeInput& in);

// Sets the item's display rows and columns; false (1 x 1) when its element
// is missing or has no display.
bool ie_cmpl_item(MemItem& item, int32_t image_cols, const ElementDisplayLookup& lookup);

}  // namespace vorn::image_editor

// The items of the editors' screens: every field the statement editor and
// the image editor put on a region starts from the same item, an alpha
// field of one row that shows the region's own text as it stands. The
// editors edit their side buffers through such items; nothing is converted
// on the way in or out, so a field's text is exactly what was typed.
#pragma once

#include <cstdint>

#include "terminal/window_manager/item.h"

namespace vorn {

// Clears an item and sets the defaults the editors' items start from: alpha
// (data type 1), one row, left as typed, no token, not converted on write.
// Callers then set the place (row, column) and the width (stored length and
// columns) of the field.
void se_init_blk(ItemImage& item);

// The same for an item whose edit mask is a text: the mask's 60 characters
// become blanks and the item is as wide as the screen (width columns).
void se_init_blk_txt(ItemImage& item, uint16_t width);

// The width of an item made by the two above (stored length, columns and
// display size together).
void se_set_item_width(ItemImage& item, uint16_t width);

}  // namespace vorn

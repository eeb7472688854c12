// The current item from the cursor: after a show, the item the cursor
// stands on becomes the process's current item and the screen area names
// it (its id at byte 26, its ordinal among the image's items at byte 24).
#pragma once

#include <cstdint>

#include "core/lists.h"
#include "runtime/process/process_control.h"

namespace vorn {

// An item of a scrolled region (a row of a scrolling frame), which the
// image's items do not name by position: FrameState::region_items holds
// one entry per such item placed.
struct RegionItem {
  ListLink link;
  int32_t row = 0, column = 0;  // where it starts in the window's current region
  uint16_t item_id = 0;         // its item number
  uint16_t ordinal = 0;         // its ordinal among its image's items
};

// True when the item cursor (FrameState::item_cursor) names an item of the
// image: one of the image's items that starts there, else a region item
// that does. That item becomes current and the screen area names it.
bool curs_to_itm_pos(ProcessControl& p, uint32_t image);

// Forgets the current item: the screen area's item fields become 0.
void clear_current_item(ProcessControl& p);

}  // namespace vorn

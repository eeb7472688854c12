/*
 * Finds which item starts exactly at the cursor's row and column and makes it current in both the
 * frame state and the screen area. The image's own items are tried before the region items, and
 * the first match wins. Without a match nothing is written, so an earlier current item stays until
 * it is cleared.
 */
#include "runtime/frames/item_cursor.h"

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "runtime/process/system_areas.h"

namespace vorn {

namespace {

void name_current_item(ProcessControl& p, uint16_t id, uint16_t ordinal) {
  p.frame.item = id;
  // The frame's item is set even when the screen area is unavailable.
  if (uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenItemId + 2)) {
    put_u16(screen, sysarea::kScreenItemOrdinal, ordinal);
    put_u16(screen, sysarea::kScreenItemId, id);
  }
}

bool of_image(const std::vector<uint8_t>& item, uint32_t image) {
  return !item.empty() && get_u32(item.data(), kCitm.field("image_id").offset) == image;
}

}  // namespace

bool curs_to_itm_pos(ProcessControl& p, uint32_t image) {
  const CursorPosition at = p.frame.item_cursor;
  // The image's items in item order: the ordinal counts from its first.
  uint16_t ordinal = 0;
  for (uint32_t id = 1; id < p.tables.items.size(); ++id) {
    const std::vector<uint8_t>& item = p.tables.items[id].record;
    if (!of_image(item, image)) continue;
    // Counted before the position test: if the image owns ids 5, 6 and 9, a match at 9 gets
    // ordinal 3.
    ++ordinal;
    if (static_cast<int32_t>(get_u32(item.data(), kCitm.field("row").offset)) == at.row &&
        static_cast<int32_t>(get_u32(item.data(), kCitm.field("column").offset)) == at.col) {
      name_current_item(p, static_cast<uint16_t>(id), ordinal);
      return true;
    }
  }
  for (void* e = p.frame.region_items.first; e; e = static_cast<RegionItem*>(e)->link.next) {
    const RegionItem& r = *static_cast<RegionItem*>(e);
    if (r.row == at.row && r.column == at.col) {
      name_current_item(p, r.item_id, r.ordinal);
      return true;
    }
  }
  return false;
}

void clear_current_item(ProcessControl& p) { name_current_item(p, 0, 0); }

}  // namespace vorn

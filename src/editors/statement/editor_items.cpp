/*
 * Gives screen items their common starting values; the text variant builds on the plain one and
 * then sets its mask and width.
 */
#include "editors/statement/editor_items.h"

#include <cstring>

namespace vorn {

void se_init_blk(ItemImage& item) {
  item = ItemImage{};
  cnv& c = item.conversion;
  c.data_type = 1;
  c.rows = 1;
  c.alpha.justification = kJustAsIs;
  c.alpha.fill = ' ';
  c.alpha.always_one = 1;
  c.alpha.token_kind = kCnvNoToken;
  item.convert = false;
  se_set_item_width(item, 1);
}

void se_init_blk_txt(ItemImage& item, uint16_t width) {
  se_init_blk(item);
  std::memset(item.conversion.alpha.mask, ' ', sizeof item.conversion.alpha.mask);
  se_set_item_width(item, width);
}

// The display size is computed from c.rows, so the rows must be set before the width, as
// se_init_blk does.
void se_set_item_width(ItemImage& item, uint16_t width) {
  cnv& c = item.conversion;
  c.stored_len = width;
  c.columns = width;
  c.display_size = static_cast<uint16_t>(c.rows * width);
  c.row_stride = width;
}

}  // namespace vorn

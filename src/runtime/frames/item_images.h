// A compiled item (citm) as the window manager takes it. The item's stored
// conversion block names its value and its previous-value copy by data-area
// references (value_ref, value_alt_ref); here they become the addresses the
// process's data-areas table gives.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"
#include "terminal/window_manager/item.h"

namespace vorn {

// The item's value and its previous-value copy; null when the table has no
// such area.
uint8_t* item_value(const ProcessControl& p, const uint8_t* citm);
uint8_t* item_previous(const ProcessControl& p, const uint8_t* citm);
// The value's stored length and data type.
uint16_t item_length(const uint8_t* citm);
uint8_t item_data_type(const uint8_t* citm);
bool item_numeric(const uint8_t* citm);

// The item at its row and column, its conversion block over value (its own
// value when null), to be converted for display. False when the stored
// conversion block is refused (cnv_load).
bool item_image_of(const ProcessControl& p, const uint8_t* citm, uint8_t* value, ItemImage& out);

// The item's conversion block as cnv_load decodes its record's stored block,
// kept in the entry and decoded again only when the stored block is no
// longer the one it was decoded from; null when the stored block is refused.
const cnv* item_decoded_conversion(ItemEntry& entry);
// Points a block at the item's value (value when not null) and previous
// value, both direct, as item_image_of does.
void item_point_at_values(const ProcessControl& p, const uint8_t* citm, uint8_t* value, cnv& block);

}  // namespace vorn

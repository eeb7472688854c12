// What the frame processor reads of a compiled item (citm) and of the
// process around it: the item's fields under the names the item states and
// field checks use, and the item's value, previous-value copy and save
// area as addresses.
//
// Where each field lies in the compiled item (compiled_records.h kCitm):
//
//   entry group            priority (244; the image's priority is its last
//                          entry group)
//   design bits            attributes (232: 0x1 the design asks for input)
//   run-time bits          attribute_presence (236: 0x1000, plus 0x1 when
//                          the design leaves input to the process)
//   may stay unchanged     null_blank (245: the ITEM's blank-allowed byte)
//   duplicate by design    switch_58 (246)
//   item kind              item_kind (247: 1 input, 2 and 3 related-field
//                          display, 4 a further input kind)
//   protection exempt      switch_60 (248)
//   redisplay after entry  redisplay (212: ITEM byte 94 "1")
//   field number           primary_fld_no (288; 0: none)
//   validation code        constraint_code (292)
//   blank rule             alpha_option (296: 0 no blanks, 1 no leading
//                          blanks, 2 blanks anywhere)
//   alpha edit kind        alpha_subkind (297)
//   input security bit     codes[0] (312; -1 none)
//   display security bit   codes[1] (316; -1 none)
//   value, previous-value copy, length, data type, edit mask and the flag
//                          byte (its bit 0x80 allows the paragraph mark):
//                          the conversion block's value and second
//                          reference, stored length, data type, alpha mask
//                          and justification bits
//
// The compiled item holds no save area and no unchanged-check byte: the
// save area is the item table's (ItemEntry::save_area), and numeric items
// are always checked for an unchanged value.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

class CompiledItem {
 public:
  explicit CompiledItem(const ItemEntry& entry) : r_(entry.record.data()), size_(entry.record.size()) {}

  bool valid() const;  // as long as a compiled item
  uint32_t image_id() const;
  int32_t row() const;
  int32_t column() const;
  uint16_t number() const;
  uint8_t entry_group() const;
  uint32_t design_bits() const;
  uint32_t runtime_bits() const;
  bool may_stay_unchanged() const;
  bool duplicate() const;
  uint8_t kind() const;
  bool protection_exempt() const;
  bool redisplay_after_entry() const;
  uint16_t field_number() const;
  uint32_t validation_code() const;
  uint8_t blank_rule() const;
  uint8_t edit_kind() const;
  int32_t input_security_bit() const;
  int32_t display_security_bit() const;
  uint32_t value_ref() const;
  uint32_t previous_ref() const;
  uint16_t value_length() const;
  uint8_t data_type() const;
  std::string_view edit_mask() const;  // 60 characters; alpha items only
  uint8_t flag_byte() const;
  const uint8_t* conversion() const;  // the 200-byte conversion block image

 private:
  const uint8_t* r_;
  size_t size_;
};

// An item's value and its previous-value copy in the process's data
// areas (null when the data areas hold no such reference).
uint8_t* item_value(const ProcessControl& p, const CompiledItem& item);
uint8_t* item_previous(const ProcessControl& p, const CompiledItem& item);
// The item's save area, made on first use as long as its value.
uint8_t* item_save_area(ItemEntry& entry);

// The items of an image: item-table indexes first to last (0, 0 when the
// image has none or the image number is not in the table).
struct ItemRange {
  uint16_t first = 0, last = 0;
};
ItemRange image_items(const ProcessControl& p, uint32_t image);

// The mode and entry position of the process area (system area 11) and
// the database control byte (system area 9); zeros without the areas.
namespace item_mode {
constexpr uint8_t kAdd = 1, kSelect = 6, kChange = 7;
}  // namespace item_mode
struct ItemContext {
  uint8_t current_mode = 0;
  uint8_t entry_position = 0;
  uint8_t control_byte = 0;
  bool menu = false;
};
ItemContext item_context(const ProcessControl& p);

}  // namespace vorn

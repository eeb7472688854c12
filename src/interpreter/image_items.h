// The items of the current image as the image instructions search them:
// the compiled item's fields they read, which items take part, the search
// of a field's items in key order (application, name, occurrence), and
// the output case's report side.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/event_points.h"
#include "interpreter/image_instruction_seams.h"
#include "interpreter/register_block.h"

namespace vorn {

// The compiled item's fields the image instructions read.
struct ItemFacts {
  int32_t row = 0, column = 0, last_row = 0, last_column = 0;
  uint16_t occurrence = 0;
  uint8_t level = 0;
  std::string_view application, name;
  uint8_t data_type = 0;
  int32_t input_security_bit = -1, display_security_bit = -1;
  bool holds(CursorPlace at) const {
    return row <= at.row && at.row <= last_row && column <= at.column && at.column <= last_column;
  }
  bool starts_at(int32_t r, int32_t c) const { return row == r && column == c; }
};
ItemFacts item_facts(const ImageItemRef& item);

// An item takes part in a search or an attribute change when the process
// changes records, or the item's entry group is not beyond the one the
// process reached.
bool item_eligible(const ImageView& view, const ImageItemRef& item);

// The view of the process's current image; nothing when it shows none.
std::optional<ImageView> current_image(const ep_ctx& ctx);

// The items of the current image in key order: by application, name and
// occurrence, items of one occurrence in item-table order.
std::vector<ImageItemRef> items_in_key_order(const ImageView& view);

// A field of an instruction: its application and 22-character name.
struct FieldName {
  std::array<char, 3> application{};
  std::array<char, 22> name{};
};
bool same_field(const ItemFacts& item, const FieldName& field);

// find_citm: the item numbered occurrence_2 (counting from 1) among the
// items of the field's occurrence_1, in key order; nothing when the image
// does not show it.
std::optional<ImageItemRef> find_citm(const ImageView& view, const FieldName& field, uint16_t occurrence_1,
                                      uint16_t occurrence_2);

// The report side is not there yet: said once through the event trace.
void report_side_missing(const ep_ctx& ctx);

}  // namespace vorn

namespace vorn {

// The occurrence registers of the attribute verbs, BLANK and DISPLAY,
// DEFINE and UNDEFINE: what 630-636 load and the occurrence instructions
// then move, the operand register's address word taken as a number
// (register 1 the occurrence, register 2 the item's count or number). AT
// FIELD and POSITION take theirs from the operand lengths 1 and 2.
inline uint32_t occurrence_register(const ii_blk& blk, int n) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(blk.opnd[n - 1]));
}
inline void set_occurrence_register(ii_blk& blk, int n, uint32_t value) {
  blk.opnd[n - 1] = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(value));
}

// A field operand of an instruction.
template <typename Inst>
FieldName field_of(const Inst& i) {
  FieldName f;
  f.application = i.application;
  f.name = i.name;
  return f;
}

}  // namespace vorn

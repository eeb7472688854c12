// The 200-byte stored image of a conversion block (the record of a compiled
// process's conversion sub-file); the offsets are in conversion_block.h.
#include <cstring>
#include <type_traits>

#include "conversions/conversion_block.h"

namespace vorn {

namespace {

// Moves one member to or from the image at the field the layout names:
// integers through the byte helpers, texts as they are.
template <typename Member>
void store_field(uint8_t* image, const RecordLayout& layout, const char* name, const Member& member) {
  const FieldLayout& f = layout.field(name);
  if constexpr (std::is_integral_v<Member>) put_uint(image, f, static_cast<uint64_t>(member));
  else std::memcpy(image + f.offset, &member, f.span());
}

template <typename Member>
void load_field(const uint8_t* image, const RecordLayout& layout, const char* name, Member& member) {
  const FieldLayout& f = layout.field(name);
  if constexpr (std::is_integral_v<Member>) member = static_cast<Member>(get_uint(image, f));
  else std::memcpy(&member, image + f.offset, f.span());
}

// Visits every stored member of the block (without the type area) and of
// the alpha and logic areas with the layout that places it.
template <typename Block, typename Visit>
void each_block_field(Block& b, Visit visit) {
  visit(kCnvImage, "value_ref", b.refs.value);
  visit(kCnvImage, "value_alt_ref", b.refs.value_alt);
  visit(kCnvImage, "null_value_ref", b.refs.null_value);
  visit(kCnvImage, "value_indirect", b.value_indirect);
  visit(kCnvImage, "alt_indirect", b.alt_indirect);
  visit(kCnvImage, "address_mode", b.address_mode);
  visit(kCnvImage, "stored_len", b.stored_len);
  visit(kCnvImage, "data_type", b.data_type);
  visit(kCnvImage, "display_ref", b.refs.display);
  visit(kCnvImage, "rows", b.rows);
  visit(kCnvImage, "columns", b.columns);
  visit(kCnvImage, "display_size", b.display_size);
  visit(kCnvImage, "status", b.status);
  visit(kCnvImage, "token_text", b.token_text);
  visit(kCnvImage, "row_stride", b.row_stride);
  visit(kCnvImage, "blank_allowed", b.blank_allowed);
  visit(kCnvImage, "text_zero_blank", b.text_zero_blank);
  visit(kCnvImage, "change", b.change);
}

template <typename Area, typename Visit>
void each_alpha_field(Area& a, Visit visit) {
  visit(kCnvAlphaArea, "mask_kind", a.mask_kind);
  visit(kCnvAlphaArea, "text_flag", a.text_flag);
  visit(kCnvAlphaArea, "justification", a.justification);
  visit(kCnvAlphaArea, "fill", a.fill);
  visit(kCnvAlphaArea, "mask", a.mask);
  visit(kCnvAlphaArea, "byte_100", a.byte_100);
  visit(kCnvAlphaArea, "always_one", a.always_one);
  visit(kCnvAlphaArea, "token_handle", a.token_handle);
  visit(kCnvAlphaArea, "token_kind", a.token_kind);
  visit(kCnvAlphaArea, "token_appl", a.token_appl);
  visit(kCnvAlphaArea, "domain", a.domain);
  visit(kCnvAlphaArea, "case_byte", a.case_byte);
  visit(kCnvAlphaArea, "token_as_text", a.token_as_text);
}

template <typename Area, typename Visit>
void each_logic_field(Area& a, Visit visit) {
  visit(kCnvLogicArea, "language", a.language);
  visit(kCnvLogicArea, "yes_no", a.yes_no);
}

}  // namespace

void cnv_store(const cnv& block, uint8_t* image) {
  std::memset(image, 0, kCnvImageSize);
  auto put = [image](const RecordLayout& layout, const char* name, const auto& member) {
    store_field(image, layout, name, member);
  };
  each_block_field(block, put);
  const uint8_t type = block.data_type;
  if (type == 1 || type == 2) each_alpha_field(block.alpha, put);
  else if (type == kCnvTypeLogic) each_logic_field(block.logic, put);
  else if (cnv_type_is_number(type)) cnv_num_area_store(block.num, image);
  else if (cnv_type_is_date(type)) std::memcpy(image + kCnvTypeAreaOffset, &block.date, sizeof block.date);
}

void cnv_load(cnv& block, const uint8_t* image) {
  block = cnv{};
  auto get = [image](const RecordLayout& layout, const char* name, auto& member) {
    load_field(image, layout, name, member);
  };
  each_block_field(block, get);
  const uint8_t type = block.data_type;
  if (type == 1 || type == 2) each_alpha_field(block.alpha, get);
  else if (type == kCnvTypeLogic) each_logic_field(block.logic, get);
  else if (cnv_type_is_number(type)) cnv_num_area_load(block.num, image);
  else if (cnv_type_is_date(type)) std::memcpy(&block.date, image + kCnvTypeAreaOffset, sizeof block.date);
}

}  // namespace vorn

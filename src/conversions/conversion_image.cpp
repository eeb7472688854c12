// The 200-byte stored image of a conversion block (the record of a compiled
// process's conversion sub-file); the offsets are in conversion_block.h.
#include <cstring>
#include <type_traits>

#include "conversions/conversion_block.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"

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

// ---- what a loaded image must be, as cv_cmpl makes blocks

bool alpha_area_sound(const cnv& b) {
  const cnv_alpha_area& a = b.alpha;
  if (a.token_handle == 0) return true;
  if (!cnv_token_store_fits(a.token_kind, a.token_as_text, b.stored_len)) return false;
  // A token number field that shows its token's text holds that text over
  // the whole display.
  return !(b.token_text && !a.token_as_text && b.stored_len < b.display_size);
}

bool date_area_sound(const cnv& b) {
  const cnv_date_area& d = b.date;
  if (d.stored_mask_len > kDateMaskMax || d.display_mask_len > kDateMaskMax) return false;
  if (d.lo < 1 || d.hi > 8 || d.lo > d.hi) return false;
  switch (b.data_type) {
    case 6: case 7: return b.stored_len >= 4;       // a date word, perhaps a time word
    case 9: case 10: return b.stored_len >= 1 && b.stored_len <= kPdMaxLen;
    default: return true;                            // text of its own length
  }
}

bool number_area_sound(const cnv& b) {
  const cnv_num_area& n = b.num;
  if (n.kind < kNumSigned8 || n.kind > kNumPackedScaled) return false;
  constexpr int kMaxDigits = 2 * kPdMaxLen - 1;
  if (n.mask_len > kNumMaskLen || n.decimals > kMaxDigits || n.int_digits > kMaxDigits) return false;
  // A number stored as text is converted into the kind's stored form, which
  // is compared with the null value of the same length.
  if (n.stored_as_text) return b.stored_len >= num_stored_len(n.kind, b.stored_len);
  if (n.kind == kNumPacked) return b.stored_len >= 1 && b.stored_len <= kPdMaxLen;
  return b.stored_len == num_stored_len(n.kind, b.stored_len);
}

bool loaded_block_sound(const cnv& b) {
  if (b.address_mode > kCnvAddressUnknown) return false;
  // The display: rows of columns, row_stride apart, rows x columns in all.
  if (!cnv_shape_fits(b.rows, b.columns) || b.display_size != b.rows * b.columns) return false;
  // The rows lie row_stride apart in the display buffer (a window's width):
  // whoever loads the block sizes that buffer from them.
  if (b.row_stride < static_cast<uint32_t>(b.columns) || b.row_stride > kCnvMaxDisplaySize) return false;
  if (b.rows > 0 && int64_t{b.rows - 1} * b.row_stride + b.columns > kCnvMaxDisplayExtent) return false;
  const uint8_t type = b.data_type;
  if (type == 1 || type == 2) return alpha_area_sound(b);
  if (cnv_type_is_date(type)) return date_area_sound(b);
  if (cnv_type_is_number(type)) return number_area_sound(b);
  return type == kCnvTypeLogic;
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

bool cnv_load(cnv& block, const uint8_t* image) {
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
  if (loaded_block_sound(block)) return true;
  block = cnv{};
  block.status = kCnvStatusNoConversion;
  return false;
}

}  // namespace vorn

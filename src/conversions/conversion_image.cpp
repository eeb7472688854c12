// The 200-byte stored image of a conversion block (the record of a compiled
// process's conversion sub-file); the offsets are in conversion_block.h.
#include <cstring>
#include <type_traits>

#include "conversions/conversion_block.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"

namespace vorn {

namespace {

// A field of the image, found by name when the program is compiled: a
// block is loaded for every item of every report line, and a search by
// name there would cost more than the move itself.
consteval FieldLayout image_field(std::string_view name) { return kCnvImage.field(name); }
consteval FieldLayout alpha_field(std::string_view name) { return kCnvAlphaArea.field(name); }
consteval FieldLayout logic_field(std::string_view name) { return kCnvLogicArea.field(name); }

// Moves one member to or from the image at its field: integers through the
// byte helpers, texts as they are.
template <typename Member>
void store_field(uint8_t* image, const FieldLayout& f, const Member& member) {
  if constexpr (std::is_integral_v<Member>) put_uint(image, f, static_cast<uint64_t>(member));
  else std::memcpy(image + f.offset, &member, f.span());
}

// The little-endian integer of a field whose width is known here, so that
// the load of a block folds into plain moves.
inline uint64_t load_uint(const uint8_t* image, const FieldLayout& f) {
  switch (f.length) {
    case 1: return get_u8(image, f.offset);
    case 2: return get_u16(image, f.offset);
    case 4: return get_u32(image, f.offset);
    default: return get_uint(image, f);
  }
}

template <typename Member>
void load_field(const uint8_t* image, const FieldLayout& f, Member& member) {
  if constexpr (std::is_integral_v<Member>) member = static_cast<Member>(load_uint(image, f));
  else std::memcpy(&member, image + f.offset, f.span());
}

// Visits every stored member of the block (without the type area) and of
// the alpha and logic areas with the field that places it.
template <typename Block, typename Visit>
void each_block_field(Block& b, Visit visit) {
  visit(image_field("value_ref"), b.refs.value);
  visit(image_field("value_alt_ref"), b.refs.value_alt);
  visit(image_field("null_value_ref"), b.refs.null_value);
  visit(image_field("value_indirect"), b.value_indirect);
  visit(image_field("alt_indirect"), b.alt_indirect);
  visit(image_field("address_mode"), b.address_mode);
  visit(image_field("stored_len"), b.stored_len);
  visit(image_field("data_type"), b.data_type);
  visit(image_field("display_ref"), b.refs.display);
  visit(image_field("rows"), b.rows);
  visit(image_field("columns"), b.columns);
  visit(image_field("display_size"), b.display_size);
  visit(image_field("status"), b.status);
  visit(image_field("token_text"), b.token_text);
  visit(image_field("row_stride"), b.row_stride);
  visit(image_field("blank_allowed"), b.blank_allowed);
  visit(image_field("text_zero_blank"), b.text_zero_blank);
  visit(image_field("change"), b.change);
}

template <typename Area, typename Visit>
void each_alpha_field(Area& a, Visit visit) {
  visit(alpha_field("mask_kind"), a.mask_kind);
  visit(alpha_field("text_flag"), a.text_flag);
  visit(alpha_field("justification"), a.justification);
  visit(alpha_field("fill"), a.fill);
  visit(alpha_field("mask"), a.mask);
  visit(alpha_field("byte_100"), a.byte_100);
  visit(alpha_field("always_one"), a.always_one);
  visit(alpha_field("token_handle"), a.token_handle);
  visit(alpha_field("token_kind"), a.token_kind);
  visit(alpha_field("token_appl"), a.token_appl);
  visit(alpha_field("domain"), a.domain);
  visit(alpha_field("case_byte"), a.case_byte);
  visit(alpha_field("token_as_text"), a.token_as_text);
}

template <typename Area, typename Visit>
void each_logic_field(Area& a, Visit visit) {
  visit(logic_field("language"), a.language);
  visit(logic_field("yes_no"), a.yes_no);
}

// ---- what a loaded image must be, as cv_cmpl makes blocks

bool alpha_area_sound(const cnv& b) {
  const cnv_alpha_area& a = b.alpha;
  if (a.token_handle == 0) return true;
  // The converters store a token number whenever there is a token group and
  // the field does not hold the token's text.
  if (!cnv_token_store_fits(!a.token_as_text, b.stored_len)) return false;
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
  auto put = [image](const FieldLayout& f, const auto& member) { store_field(image, f, member); };
  each_block_field(block, put);
  const uint8_t type = block.data_type;
  if (type == 1 || type == 2) each_alpha_field(block.alpha, put);
  else if (type == kCnvTypeLogic) each_logic_field(block.logic, put);
  else if (cnv_type_is_number(type)) cnv_num_area_store(block.num, image);
  else if (cnv_type_is_date(type)) std::memcpy(image + kCnvTypeAreaOffset, &block.date, sizeof block.date);
}

bool cnv_load(cnv& block, const uint8_t* image) {
  block = cnv{};
  auto get = [image](const FieldLayout& f, auto& member) { load_field(image, f, member); };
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

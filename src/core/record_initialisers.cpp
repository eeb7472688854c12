/*
 * Writes default values into raw byte images, at literal offsets for blocks and at offsets looked
 * up by field name in kDelem for elements. The two element initialisers share a first step and
 * then set what differs between alphanumeric and numeric. They do not clear the image, so bytes
 * they do not set keep what the caller left there.
 */
#include "core/record_initialisers.h"

#include <cstring>
#include <string_view>

#include "core/bytes.h"
#include "core/design_records.h"

namespace vorn {

void mc_zero_blk36(uint8_t* block) {
  std::memset(block, 0, kBlock36Size);
  put_u32(block, 12, 1);
}

void mc_fill_blanks(void* area, size_t n) { std::memset(area, ' ', n); }

// The value a is stored twice, and the block's other words are left as they are.
void mc_init_blk3(uint8_t* block, uint32_t a, uint32_t b) {
  put_u32(block, 8, a);
  put_u32(block, 32, a);
  put_u32(block, 16, b);
}

bool mc_name_changed(const uint8_t* record) {
  const uint8_t* new_appl = record + 936;
  const uint8_t* new_name = record + 939;
  if (new_name[0] == ' ') return false;
  return std::memcmp(new_name, record + 14, 30) != 0 || std::memcmp(new_appl, record + 8, 3) != 0;
}

namespace {

size_t at(const char* field) { return kDelem.field(field).offset; }

// What both element kinds share.
void init_element_common(uint8_t* e, uint16_t class_word) {
  put_u16(e, at("length"), class_word);  // the class word goes where the element keeps its length
  e[at("role")] = 0;
  put_u16(e, at("token_len"), 0);
  e[at("alpha_option")] = 2;
  e[at("justification")] = 0;
  e[at("pad_char")] = ' ';
  e[at("blank_handling")] = 0;
}

}  // namespace

void mc_init_delem(uint8_t* e, uint16_t class_word) {
  init_element_common(e, class_word);
  e[at("work_field")] = '0';
  e[at("data_type")] = 1;
  e[at("null_value")] = ' ';
  mc_fill_blanks(e + at("edit_mask"), 60);
  mc_fill_blanks(e + at("display_mask"), 60);
  e[at("signed")] = 0;
}

void mc_init_delem_num(uint8_t* e, uint16_t class_word, uint8_t length) {
  init_element_common(e, class_word);
  e[at("data_type")] = 5;
  // One fill covers all bytes from initial_value up to edit_mask, so it relies on edit_mask having
  // the higher offset.
  mc_fill_blanks(e + at("initial_value"), at("edit_mask") - at("initial_value"));
  static constexpr std::string_view kMask = "-9999999999";
  // Both masks get the same text whatever length is; length goes into digits alone.
  for (const char* mask : {"display_mask", "edit_mask"}) {
    mc_fill_blanks(e + at(mask), 60);
    std::memcpy(e + at(mask), kMask.data(), kMask.size());
  }
  e[at("signed")] = '1';
  e[at("digits")] = length;
  e[at("decimals")] = 0;
}

}  // namespace vorn

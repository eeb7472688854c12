#include "conversions/numeric_area.h"

#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace vorn {

NumReleaseFlags num_release_flags;

void num_read_release_flags() {
  num_release_flags.new_masks = env_value(EnvVar::masks_184) ? 0 : 1;
  num_release_flags.current_alignment = env_value(EnvVar::alignment_200) ? 0 : 1;
}

namespace {

// A field of the area, found by name when the program is compiled: the
// area is loaded with every numeric item a report line shows.
consteval FieldLayout area_field(std::string_view name) { return kCnvNumArea.field(name); }

// Calls visit(field layout, member bytes) for every field of the area; the
// layout table gives the stored offset and width of each.
template <typename Area, typename Visit>
void each_area_field(Area& a, Visit visit) {
  auto at = [&](const FieldLayout& f, auto& member) { visit(f, &member); };
  at(area_field("kind"), a.kind);
  at(area_field("total_digits"), a.total_digits);
  at(area_field("int_digits"), a.int_digits);
  at(area_field("decimals"), a.decimals);
  at(area_field("null_check"), a.null_check);
  at(area_field("is_signed"), a.is_signed);
  at(area_field("mask"), a.mask);
  at(area_field("mask_len"), a.mask_len);
  at(area_field("positions"), a.positions);
  at(area_field("int_positions"), a.int_positions);
  at(area_field("dec_positions"), a.dec_positions);
  at(area_field("right_aligned"), a.right_aligned);
  at(area_field("sign_form"), a.sign_form);
  at(area_field("currency_form"), a.currency_form);
  at(area_field("has_point"), a.has_point);
  at(area_field("has_separators"), a.has_separators);
  at(area_field("part_counts"), a.part_counts);
  at(area_field("stored_as_text"), a.stored_as_text);
  at(area_field("zero_blank"), a.zero_blank);
  at(area_field("trailing_sign"), a.trailing_sign);
  at(area_field("blank_mask"), a.blank_mask);
}

}  // namespace

void cnv_num_area_store(const cnv_num_area& area, uint8_t* cnv_image) {
  each_area_field(area, [&](const FieldLayout& f, const void* member) {
    std::memcpy(cnv_image + f.offset, member, f.span());
  });
}

void cnv_num_area_load(cnv_num_area& area, const uint8_t* cnv_image) {
  each_area_field(area, [&](const FieldLayout& f, void* member) {
    std::memcpy(member, cnv_image + f.offset, f.span());
  });
}

}  // namespace vorn

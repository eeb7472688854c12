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

// Calls visit(field layout, member bytes) for every field of the area; the
// layout table gives the stored offset and width of each.
template <typename Area, typename Visit>
void each_area_field(Area& a, Visit visit) {
  auto at = [&](const char* name, auto& member) { visit(kCnvNumArea.field(name), &member); };
  at("kind", a.kind);
  at("total_digits", a.total_digits);
  at("int_digits", a.int_digits);
  at("decimals", a.decimals);
  at("null_check", a.null_check);
  at("is_signed", a.is_signed);
  at("mask", a.mask);
  at("mask_len", a.mask_len);
  at("positions", a.positions);
  at("int_positions", a.int_positions);
  at("dec_positions", a.dec_positions);
  at("right_aligned", a.right_aligned);
  at("sign_form", a.sign_form);
  at("currency_form", a.currency_form);
  at("has_point", a.has_point);
  at("has_separators", a.has_separators);
  at("part_counts", a.part_counts);
  at("stored_as_text", a.stored_as_text);
  at("zero_blank", a.zero_blank);
  at("trailing_sign", a.trailing_sign);
  at("blank_mask", a.blank_mask);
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

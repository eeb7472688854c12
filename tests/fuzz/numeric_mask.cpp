// Numeric edit masks and the texts read and shown through them: mask
// analysis, the fitting of a mask to an element, display of a stored value,
// reading a typed text (also of numbers stored as text), mask translation.
#include <cstring>
#include <vector>

#include "conversions/edit_mask.h"
#include "conversions/numeric_display.h"
#include "conversions/numeric_input.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"
#include "core/control_block.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint8_t flags = in.byte();
  const uint8_t kind = static_cast<uint8_t>(1 + in.byte() % 8);
  const uint8_t decimals = in.byte() % 32;
  const uint8_t digits = in.byte() % 32;
  const uint16_t stored_len = static_cast<uint16_t>(in.byte() % 40);
  if (flags & 8) {
    ctl.decimal_point = ',';
    ctl.thousands_sep = '.';
  } else {
    ctl.decimal_point = '.';
    ctl.thousands_sep = ',';
  }
  ctl.locale_flag = (flags >> 4) & 3;
  num_release_flags.new_masks = flags & 2 ? 1 : 0;
  num_release_flags.current_alignment = flags & 4 ? 1 : 0;
  const std::string_view mask = in.part('\n');
  const std::string_view text = in.rest();

  cnv_num_area a{};
  a.kind = kind;
  a.decimals = decimals;
  a.int_digits = digits;
  a.total_digits = static_cast<uint8_t>(digits + decimals);
  a.is_signed = flags & 64 ? 1 : 0;
  a.right_aligned = flags & 1;
  std::memset(a.mask, ' ', kNumMaskLen);
  std::memcpy(a.mask, mask.data(), std::min<size_t>(mask.size(), kNumMaskLen));
  a.mask_len = static_cast<uint8_t>(std::min<size_t>(mask.size(), kNumMaskLen));
  cv_num_msk(a);

  // The text read into a stored value, then shown again.
  std::vector<char> typed(text.begin(), text.end());
  uint8_t stored[kPdMaxLen + 1] = {};
  num_field f;
  f.area = &a;
  f.data = stored;
  f.stored_len = static_cast<uint16_t>(num_stored_len(kind, stored_len));
  f.display = typed.data();
  f.display_size = static_cast<uint16_t>(typed.size());
  num_etoi(f);
  std::vector<char> shown(static_cast<size_t>(a.mask_len) + (flags & 128 ? 0 : 8) + 1);
  f.display = shown.data();
  f.display_size = static_cast<uint16_t>(shown.size());
  num_itoe(f);

  // A number stored as text, shown and typed.
  std::vector<uint8_t> as_text(text.begin(), text.end());
  if (!as_text.empty() && as_text.size() < 64) {
    a.stored_as_text = 1;
    f.data = as_text.data();
    f.stored_len = static_cast<uint16_t>(as_text.size());
    num_itoe(f);
    f.display = typed.data();
    f.display_size = static_cast<uint16_t>(typed.size());
    num_etoi(f);
    a.stored_as_text = 0;
  }

  // The mask fitted to an element, and translated both ways.
  num_source src;
  src.data_type = flags & 32 ? 8 : 5;
  src.stored_len = stored_len;
  src.digits = digits;
  src.decimals = decimals;
  src.extra_positions = static_cast<uint8_t>(flags & 7);
  src.mask_own = flags & 16 ? 1 : 0;
  std::memset(src.display_mask, ' ', kNumMaskLen);
  std::memcpy(src.display_mask, a.mask, kNumMaskLen);
  cnv_num_area fitted{};
  uint16_t columns = 0;
  uint32_t status = 0;
  set_cnv_num(fitted, src, &columns, &status);
  uint8_t area[kNumMaskLen + 4] = {};
  std::memcpy(area, a.mask, kNumMaskLen);
  CV_XLATE_NUM_MSK(nullptr, area);
  CV_UNXLATE_NUM_MSK(nullptr, area);
  return 0;
}

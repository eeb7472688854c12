// The date descriptors and compiled-mask slots that date instructions
// carry in compiled code: loaded and checked as the handlers load them, and
// when accepted a stored value read through them and written back.
#include <cstring>
#include <vector>

#include "compiled/date_descriptors.h"
#include "conversions/date_stored_forms.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  DateDescBytes desc{};
  DateMaskSlot mask{};
  const std::string_view desc_bytes = in.take(desc.size());
  const std::string_view mask_bytes = in.take(mask.size());
  std::memcpy(desc.data(), desc_bytes.data(), desc_bytes.size());
  std::memcpy(mask.data(), mask_bytes.data(), mask_bytes.size());
  const std::string_view value = in.rest();
  // The field is as long as the descriptor says: the operand a compile
  // loads for it.
  std::vector<uint8_t> field(65536, ' ');
  std::memcpy(field.data(), value.data(), std::min(value.size(), field.size()));
  date_desc d;
  if (!load_date_slot(desc, mask, field.data(), d)) return 0;
  if (cv_ntos_date(&d)) cv_ston_date(&d);
  return 0;
}

// Date masks and the texts and stored forms read and written through them:
// the mask compile for every storage type, reading a text or stored value
// into the internal date and writing it back, the day of the year, mask
// translation both ways.
#include <cstring>
#include <vector>

#include "conversions/date_mask.h"
#include "conversions/date_mask_translation.h"
#include "conversions/date_stored_forms.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

// The storage types a mask compiles for (1: display text).
constexpr uint8_t kTypes[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 15};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint8_t type = kTypes[in.byte() % sizeof kTypes];
  const uint8_t range = in.byte();
  const uint8_t flags = in.byte();
  const std::string_view mask_text = in.part('\n');
  const std::string_view value = in.rest();

  char mask[kDateMaskMax];
  std::memset(mask, ' ', sizeof mask);
  std::memcpy(mask, mask_text.data(), std::min(mask_text.size(), sizeof mask));
  date_desc desc;
  desc.mask = mask;
  desc.mask_len = static_cast<uint16_t>(std::min(mask_text.size(), sizeof mask));
  desc.hi = static_cast<uint8_t>(range >> 4);
  desc.lo = static_cast<uint8_t>(range & 15);
  desc.type = type;
  desc.h24 = flags & 1;
  desc.fixed_width = (flags >> 1) & 1;
  desc.display_side = type == 1;
  const int width = cv_cmpl_date_msk(&desc);

  if (width > 0) {
    // The value as the stored form (or display text), read and written back.
    std::vector<uint8_t> stored(value.begin(), value.end());
    if (flags & 4) stored.resize(static_cast<size_t>(width));
    desc.data = stored.data();
    desc.length = static_cast<uint16_t>(stored.size());
    if (desc.type == 1) desc.type = 4;
    if (cv_ntos_date(&desc)) {
      cv_day_of_year(&desc, flags & 8);
      std::vector<uint8_t> out(static_cast<size_t>(width) + (flags >> 4));
      desc.data = out.data();
      desc.length = static_cast<uint16_t>(out.size());
      cv_ston_date(&desc);
    }
  }

  uint8_t area[kDateMaskMax + 4] = {};
  std::memcpy(area, mask_text.data(), std::min(mask_text.size(), size_t{kDateMaskMax}));
  if (flags & 128) CV_XLATE_DAT_MSK(nullptr, area);
  else CV_UNXLATE_DAT_MSK(nullptr, area);
  return 0;
}

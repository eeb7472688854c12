/*
 * Converts a date_desc to its 32-byte stored image and back, with both addresses left zero in the
 * image and supplied by the caller on loading, where load_date_slot also decides whether the
 * result is usable.
 */
#include "compiled/date_descriptors.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace vorn {

void store_date_desc(uint8_t* out, const date_desc& d) {
  std::memset(out, 0, kDateDescSize);
  put_u16(out, 0, d.length);
  put_u32(out, 8, d.mask_len);
  out[24] = d.hi;
  out[25] = d.lo;
  out[26] = d.type;
  out[27] = d.julian;
  out[28] = d.h24;
}

date_desc load_date_desc(const uint8_t* in, void* value, char* mask) {
  date_desc d;
  d.length = get_u16(in, 0);
  d.data = value;
  // The clamp comes before the narrowing: a stored 65,537 becomes 60 here, where narrowing first
  // would give 1.
  d.mask_len = static_cast<uint16_t>(std::min<uint32_t>(get_u32(in, 8), kDateMaskMax));
  d.mask = mask;
  d.hi = in[24];
  d.lo = in[25];
  d.type = in[26];
  d.julian = in[27];
  d.h24 = in[28];
  return d;
}

bool load_date_slot(const DateDescBytes& desc, DateMaskSlot& mask, void* value, date_desc& out) {
  out = load_date_desc(reinterpret_cast<const uint8_t*>(desc.data()), value, mask.data());
  const bool date_type = out.type == kDateCharJulian || out.type == kDateChar || out.type == kDateBinaryJulian ||
                         out.type == kDateBinary || out.type == kDatePackedJulian || out.type == kDatePacked ||
                         out.type == kDateText16;
  // A null value fails too, and out has been filled even when the answer is false.
  return date_type && out.lo >= kHundredths && out.lo <= out.hi && out.hi <= kCentury && out.length > 0 && value;
}

}  // namespace vorn

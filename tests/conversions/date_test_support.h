// Small helpers of the date tests: a compiled field and internal dates
// written as numbers.
#pragma once

#include <array>
#include <cstring>
#include <string>

#include "conversions/date_internal.h"
#include "conversions/date_mask.h"

namespace vorn::test {

using Date8 = std::array<int8_t, 8>;

// Century, year, month, day, hour, minute, second, hundredths; -1 absent.
inline Date8 date8(int c, int y, int m, int d, int h = -1, int mi = -1, int s = -1, int hh = -1) {
  return {static_cast<int8_t>(c), static_cast<int8_t>(y),  static_cast<int8_t>(m), static_cast<int8_t>(d),
          static_cast<int8_t>(h), static_cast<int8_t>(mi), static_cast<int8_t>(s), static_cast<int8_t>(hh)};
}
inline Date8 null_date() { return date8(-1, -1, -1, -1); }
inline Date8 zero_date() { return date8(0, 0, 0, 0, 0, 0, 0, 0); }

inline Date8 date_of(const date_desc& desc) {
  Date8 d;
  std::memcpy(d.data(), desc.date, 8);
  return d;
}
inline void set_date(date_desc* desc, const Date8& d) { std::memcpy(desc->date, d.data(), 8); }

// A mask compiled for a type and range, with its descriptor ready to point
// at a value.
struct CompiledField {
  char mask[kDateMaskMax];
  date_desc desc;
  int length = 0;

  CompiledField(const std::string& source, uint8_t type, int hi, int lo, bool ampm_allowed = true) {
    std::memset(mask, ' ', sizeof mask);
    std::memcpy(mask, source.data(), source.size() < sizeof mask ? source.size() : sizeof mask);
    desc.mask = mask;
    desc.mask_len = kDateMaskMax;
    desc.hi = static_cast<uint8_t>(hi);
    desc.lo = static_cast<uint8_t>(lo);
    desc.type = type;
    desc.h24 = ampm_allowed ? 1 : 0;
    length = cv_cmpl_date_msk(&desc);
  }
  CompiledField(const CompiledField&) = delete;
  CompiledField& operator=(const CompiledField&) = delete;

  std::string compiled() const { return std::string(mask, desc.mask_len); }
  // Points the descriptor at a value or a display of its length.
  void point_at(void* data, int len) {
    desc.data = data;
    desc.length = static_cast<uint16_t>(len);
  }
};

}  // namespace vorn::test

// Shared helpers of the universal-value tests: the bytes of a value as hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion_test_support.h"
#include "conversions/universal_value.h"

namespace vorn::test {

inline std::string hex(const void* value, int length) {
  if (!value) return "(none)";
  std::string out;
  char two[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02X", static_cast<const uint8_t*>(value)[i]);
    out += two;
  }
  return out;
}

inline std::string value_hex(const universal_field& f) { return hex(f.value, f.stored_len); }

// Points the view at a constant's text, one row, as a field of the type and
// stored length.
inline void show_constant(universal_field& f, uint8_t type, uint16_t stored_len, const std::string& text) {
  f.type = type;
  f.stored_len = stored_len;
  f.display = text.data();
  f.columns = static_cast<int32_t>(text.size());
  f.stride = static_cast<uint32_t>(text.size());
}

}  // namespace vorn::test

// Shared helpers of the universal-value tests: the bytes of a value as hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/universal_value.h"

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

}  // namespace vorn::test

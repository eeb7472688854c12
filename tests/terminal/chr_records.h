// A caller's characteristic file: chr records in the order given (the
// unused first word numbers them, so that a memory file keyed on it keeps
// that order).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/bytes.h"
#include "terminal/window_manager/characteristics.h"

namespace vorn::test {

inline std::vector<std::vector<uint8_t>> chr_records(std::initializer_list<Chr> given) {
  std::vector<std::vector<uint8_t>> records;
  for (const Chr& chr : given) {
    std::vector<uint8_t> record(kWindowChr.size);
    encode_chr(chr, record.data());
    put_le<uint32_t>(record.data(), 0, static_cast<uint32_t>(records.size() + 1));
    records.push_back(record);
  }
  return records;
}

}  // namespace vorn::test

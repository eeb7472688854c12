// The record shape most memory-file tests use: 16 bytes, a u32 id at 0
// (key 0, unique), a 2-byte group at 4 (key 1, duplicates), a payload at 6.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "memory_file_harness.h"

namespace vorn::test {

inline std::vector<uint8_t> rec(uint32_t id, const std::string& group = "AA", const std::string& payload = "") {
  std::vector<uint8_t> r(16, ' ');
  put_u32(r.data(), 0, id);
  r[4] = static_cast<uint8_t>(group[0]);
  r[5] = static_cast<uint8_t>(group[1]);
  for (size_t i = 0; i < payload.size() && i < 10; ++i) r[6 + i] = static_cast<uint8_t>(payload[i]);
  return r;
}
inline uint32_t id_of(const std::vector<uint8_t>& r) { return get_u32(r.data(), 0); }
inline std::vector<uint8_t> group_key(const std::string& g) { return {static_cast<uint8_t>(g[0]), static_cast<uint8_t>(g[1])}; }

inline FileSpec two_key_file(uint32_t size_hint = 0, uint32_t level = 2) {
  FileSpec spec;
  spec.size_hint = size_hint;
  spec.level = level;
  spec.keys = {{0, 0, {segment(0, 4, 3)}}, {1, kKeyFlagDuplicates, {segment(4, 2, 8)}}};
  return spec;
}

inline std::vector<uint32_t> ids(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint32_t> out;
  for (const auto& r : records) out.push_back(id_of(r));
  return out;
}

}  // namespace vorn::test

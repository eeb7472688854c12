// The loop record of BEG LOOP and END LOOP: the loop counter's 28-byte
// private area, reached through the instructions' data-list reference. It
// lives in memory only:
//
//   binary counter              scaled counter
//   0   i32 limit               0   8   limit, packed
//   4   i32 step                8   u8  limit scale
//   8   i32 direction (1, -1)   9   8   step, packed
//   16  8   body address        17  u8  step scale
//                               18  i8  direction: -1 for a negative step
//                               19  u8  1 when counter, limit and step have scale 0
//                               20  8   body address
//
// The body address is the instruction after BEG LOOP while the loop runs,
// 0 when it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/bytes.h"

namespace vorn::loop_record {

namespace bin {
constexpr size_t kLimit = 0, kStep = 4, kDirection = 8, kBody = 16;
}
namespace pd {
constexpr size_t kLimit = 0, kLimitScale = 8, kStep = 9, kStepScale = 17, kDirection = 18, kAllScalesZero = 19,
                 kBody = 20;
}

inline uint8_t* body_of(const uint8_t* record, size_t at) {
  uint8_t* body;
  std::memcpy(&body, record + at, sizeof body);
  return body;
}
inline void set_body(uint8_t* record, size_t at, uint8_t* body) { std::memcpy(record + at, &body, sizeof body); }

inline int32_t i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p, 0)); }
inline int sign(int64_t v) { return (v > 0) - (v < 0); }

}  // namespace vorn::loop_record

// The loop record of BEG LOOP and END LOOP: the loop counter's 28-byte
// private area, reached through the instructions' data-list reference. It
// lives in memory only:
//
//   binary counter              scaled counter
//   0   i32 limit               0   8   limit, packed
//   4   i32 step                8   u8  limit scale
//   8   i32 direction (1, -1)   9   8   step, packed
//   12  8   body address        17  u8  step scale
//   20  8   counter address     18  i8  direction: -1 for a negative step
//                               19  u8  1 when counter, limit and step have scale 0
//                               20  8   body address
//
// The body address is the instruction after BEG LOOP while the loop runs,
// 0 when it does not. The counter address of a binary counter is where BEG
// LOOP found it: END LOOP steps it there without loading it again. Both
// point into the loaded process (its code, its data areas) and live as
// long as it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/bytes.h"

namespace vorn::loop_record {

namespace bin {
constexpr size_t kLimit = 0, kStep = 4, kDirection = 8, kBody = 12, kCounter = 20;
static_assert(kCounter + sizeof(void*) <= 28, "the loop record is the counter's 28-byte private area");
}
namespace pd {
constexpr size_t kLimit = 0, kLimitScale = 8, kStep = 9, kStepScale = 17, kDirection = 18, kAllScalesZero = 19,
                 kBody = 20;
}

// An address kept in the record (not aligned: copied in and out).
inline uint8_t* address_at(const uint8_t* record, size_t at) {
  uint8_t* address;
  std::memcpy(&address, record + at, sizeof address);
  return address;
}
inline void set_address(uint8_t* record, size_t at, uint8_t* address) {
  std::memcpy(record + at, &address, sizeof address);
}

inline int32_t i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p, 0)); }
inline int sign(int64_t v) { return (v > 0) - (v < 0); }

}  // namespace vorn::loop_record

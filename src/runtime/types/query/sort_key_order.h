// The order of the query sort's keys: plain byte order, as memcmp gives it.
//
// A key's first eight bytes read as one big-endian number order keys the
// same way as their bytes do, so the sort and the merge compare that number
// first and look at the bytes after the eighth only when it is equal. Keys
// of eight bytes or fewer (a short field and the sequence element) never
// need more than the one integer comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/bytes.h"

namespace vorn {

class SortKeyOrder {
 public:
  // readable: the bytes that may be read from a key's start (its entry's
  // length, the position following the key).
  SortKeyOrder(uint32_t key_length, uint32_t readable)
      : key_length_(key_length),
        whole_load_(readable >= 8),
        mask_(key_length >= 8 ? ~uint64_t{0} : key_length == 0 ? 0 : ~uint64_t{0} << (8 * (8 - key_length))) {}

  // The key's first eight bytes (zero past the end of a shorter key) as a
  // number that orders as they do.
  uint64_t prefix(const uint8_t* key) const {
    if (whole_load_) return get_be<uint64_t>(key, 0) & mask_;
    uint8_t bytes[8] = {};
    std::memcpy(bytes, key, std::min<uint32_t>(key_length_, 8));
    return get_be<uint64_t>(bytes, 0);
  }

  // True when key a comes before key b; each prefix is its key's.
  bool less(uint64_t prefix_a, const uint8_t* a, uint64_t prefix_b, const uint8_t* b) const {
    if (prefix_a != prefix_b) return prefix_a < prefix_b;
    return key_length_ > 8 && std::memcmp(a + 8, b + 8, key_length_ - 8) < 0;
  }

 private:
  uint32_t key_length_;
  bool whole_load_;  // eight bytes can be read at once, the bytes past the key masked
  uint64_t mask_;
};

}  // namespace vorn

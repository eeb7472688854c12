/*
 * Builds key descriptions for the record-file tests.
 */
#include "record_file_fixture.h"

namespace vorn::test {

bt_keydef byte_key(std::initializer_list<std::pair<uint16_t, uint8_t>> segments) {
  bt_keydef k;
  // The offset moves last: {0, 12} is stored as {1, 12, 0}.
  for (const auto& [offset, length] : segments) k.segments[k.segment_count++] = {1, length, offset};
  return k;
}

}  // namespace vorn::test

/*
 * Builds the key definition and records the index tests share, on one layout that both must keep
 * (text in bytes 0 to 15, the number in 16 to 19), and reads or reopens the index file.
 */
#include "btree_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace vorn::test {

std::vector<uint8_t> KeyFileTest::file_bytes() const {
  std::ifstream in(path_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bt_keydef twenty_byte_key() {
  bt_keydef k;
  k.segment_count = 2;
  k.segments[0] = {1, 16, 0};
  k.segments[1] = {2, 4, 16};
  return k;
}

// "K00000042......." then the number as a signed little-endian integer, so
// both segments follow n's order.
std::vector<uint8_t> twenty_byte_record(uint32_t n) {
  std::vector<uint8_t> r(20, '.');
  char text[17];
  std::snprintf(text, sizeof text, "K%08u", n);
  // Nine characters are copied, so the text follows n's order only below 100000000; bytes 9 to 15
  // stay dots.
  std::copy(text, text + 9, r.begin());
  r[16] = uint8_t(n);
  r[17] = uint8_t(n >> 8);
  r[18] = uint8_t(n >> 16);
  r[19] = uint8_t(n >> 24);
  return r;
}

bt_access* open_twenty_byte_index(const std::string& path) {
  uint16_t st = 0;
  bt_file* f = bt_open(&st, path.c_str(), 0);
  bt_access* a = f ? baccess(&st, f, 0) : nullptr;
  bt_keydef k = twenty_byte_key();
  return a && bt_add_keydef(a, &k, false) == kBtOk ? a : nullptr;
}

}  // namespace vorn::test

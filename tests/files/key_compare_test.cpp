// Key comparison over every segment type, descending order and partial keys.
#include "files/key_compare.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_env.h"

namespace vorn {
namespace {

int compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, CompareSegment seg, uint8_t partial = 0) {
  CompareBlock block;
  block.first = const_cast<uint8_t*>(a.data());
  block.second = b.data();
  block.first_is_key = 1;
  block.second_is_key = 1;
  block.partial_length = partial;
  block.segment_count = 1;
  block.segments = &seg;
  return fm_cmp(&block);
}

TEST(KeyCompare, EachTypeComparesItsValue) {
  test::fresh_engine();  // the packed sign nibbles
  const struct {
    uint8_t type, length;
    std::vector<uint8_t> a, b;
    int expected;
  } cases[] = {
      {1, 1, {0x80}, {0x7F}, 1},                          // unsigned byte
      {5, 1, {0x80}, {0x7F}, -1},                         // signed byte
      {2, 2, {0x00, 0x01}, {0xFF, 0x00}, 1},              // u16 little-endian
      {6, 2, {0x00, 0x80}, {0x01, 0x00}, -1},             // i16 negative
      {3, 4, {1, 0, 0, 1}, {2, 0, 0, 0}, 1},              // u32
      {7, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, -1}, // i32 -1 < 0
      {8, 3, {'a', 'b', 'c'}, {'a', 'b', 'd'}, -1},       // bytes
      {4, 2, {0x12, 0x3D}, {0x00, 0x1C}, -1},             // packed -123 < 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare(c.a, c.b, {0, c.length, c.type, '+'}), c.expected) << "type " << int(c.type);
    EXPECT_EQ(compare(c.a, c.b, {0, c.length, c.type, '-'}), -c.expected) << "type " << int(c.type) << " descending";
  }
}

TEST(KeyCompare, PartialLengthCutsTheKey) {
  std::vector<uint8_t> a = {'A', 'B', 'X', 1, 0};
  std::vector<uint8_t> b = {'A', 'B', 'Y', 2, 0};
  const CompareSegment segs[] = {{0, 3, 8, '+'}, {3, 2, 2, '+'}};
  CompareBlock block;
  block.first = a.data();
  block.second = b.data();
  block.first_is_key = block.second_is_key = 1;
  block.segment_count = 2;
  block.segments = segs;
  EXPECT_EQ(fm_cmp(&block), -1);
  block.partial_length = 2;
  EXPECT_EQ(fm_cmp(&block), 0);
  // Gathering a record into key form and measuring a partial key.
  std::vector<uint8_t> record = {0, 0, 'K', 'E', 'Y', 9, 8};
  const CompareSegment parts[] = {{5, 2, 8, '+'}, {2, 3, 8, '+'}};
  std::vector<uint8_t> key(5);
  CompareBlock gather;
  gather.first = key.data();
  gather.second = record.data();
  gather.first_is_key = 1;
  gather.segment_count = 2;
  gather.segments = parts;
  EXPECT_EQ(fm_xfer_segs(&gather), 0u);
  EXPECT_EQ(key, (std::vector<uint8_t>{9, 8, 'K', 'E', 'Y'}));
  EXPECT_EQ(fm_key_pos(record.data(), record.data() + 3, 2, parts), 4u);
  EXPECT_EQ(fm_key_pos(record.data(), record.data() + 0, 2, parts), 5u);
}

}  // namespace
}  // namespace vorn

#include "platform/memory_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorn {
namespace {

// Making pages present keeps what they hold, at the block's unaligned edges
// too (the pages it shares with its neighbours are left alone), and leaves
// the block writable; a block holding whole huge pages too.
TEST(MemoryPages, PopulatingKeepsTheBytesAndTheNeighbours) {
  for (size_t bytes : {size_t{0}, size_t{100}, size_t{4096}, size_t{300000}, 3 * kHugePageBytes + 5000}) {
    SCOPED_TRACE(bytes);
    std::vector<uint8_t> memory(bytes + 64);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> before = memory;
    populate_memory(memory.data() + 13, bytes);
    EXPECT_EQ(memory, before);
    for (size_t i = 13; i < 13 + bytes; ++i) memory[i] = 0xAB;
    EXPECT_EQ(memory[12], before[12]);
    EXPECT_EQ(memory[13 + bytes], before[13 + bytes]);
  }
}

}  // namespace
}  // namespace vorn

#include "core/record_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace vorn {
namespace {

// Buffers are reused: one in use must never share its bytes with another,
// however deep the loops nest and however often buffers come and go.
TEST(RecordBuffer, LiveBuffersNeverShareBytes) {
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<RecordBuffer>> live;
    std::set<uint8_t*> places;
    for (int depth = 0; depth < 7; ++depth) {
      live.push_back(std::make_unique<RecordBuffer>());
      uint8_t* bytes = live.back()->data();
      ASSERT_NE(bytes, nullptr);
      EXPECT_TRUE(places.insert(bytes).second) << "round " << round << ", depth " << depth;
      // The whole record's room is usable.
      bytes[0] = static_cast<uint8_t>(depth);
      bytes[RecordBuffer::size() - 1] = static_cast<uint8_t>(depth);
    }
    for (size_t i = 0; i < live.size(); ++i) {
      EXPECT_EQ(live[i]->data()[0], i);
      EXPECT_EQ(live[i]->data()[RecordBuffer::size() - 1], i);
    }
    // Given back in a different order than taken.
    live.erase(live.begin() + 2);
    live.erase(live.begin());
  }
}

}  // namespace
}  // namespace vorn

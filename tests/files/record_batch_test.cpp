// Records kept in a batch come back one by one as they went in: every
// length (none, one byte, longer than a piece), in any order, across the
// pieces the batch fills, and after the batch was moved.
#include <gtest/gtest.h>

#include <vector>

#include "files/record_file/record_batch.h"

namespace vorn::test {
namespace {

std::vector<std::vector<uint8_t>> records_of_lengths(const std::vector<size_t>& lengths) {
  std::vector<std::vector<uint8_t>> out;
  uint8_t next = 1;
  for (size_t length : lengths) {
    std::vector<uint8_t> r(length);
    for (uint8_t& b : r) b = next++;
    out.push_back(std::move(r));
  }
  return out;
}

void expect_same(const RecordBatch& batch, const std::vector<std::vector<uint8_t>>& records) {
  ASSERT_EQ(batch.size(), records.size());
  EXPECT_EQ(batch.empty(), records.empty());
  for (size_t i = 0; i < records.size(); ++i) {
    const std::span<const uint8_t> got = batch[i];
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), records[i]) << "record " << i;
  }
}

TEST(RecordBatch, GivesBackEachRecordAsAdded) {
  const std::vector<std::vector<size_t>> cases = {
      {},                      // none
      {0},                     // one empty record
      {1},                     // one byte
      {0, 0, 3, 0},            // empty ones between and at the ends
      {5, 1, 300, 2, 70000},   // lengths of every size
      {1, (1 << 20) + 5, 3},   // one longer than a piece, between short ones
      std::vector<size_t>(70000, 17),  // many of one length: more than a piece holds
  };
  for (const std::vector<size_t>& lengths : cases) {
    SCOPED_TRACE(::testing::Message() << lengths.size() << " records");
    const auto records = records_of_lengths(lengths);
    RecordBatch added;
    for (size_t i = 0; i < records.size(); ++i) {
      if (i == records.size() / 2) added.reserve(3);  // room made midway moves nothing given
      added.add(records[i]);
    }
    expect_same(added, records);
    expect_same(RecordBatch(records), records);
    RecordBatch moved;
    moved = std::move(added);
    expect_same(moved, records);
  }
}

}  // namespace
}  // namespace vorn::test

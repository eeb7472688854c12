// Records end to end in one buffer, each found by where it ends. A load of
// many records builds them here at the cost of a few allocations in all,
// where a vector a record would cost one each and scatter the images over
// the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn {

class RecordBatch {
 public:
  RecordBatch() = default;
  // A copy of separate images, for a caller that has them so.
  explicit RecordBatch(std::span<const std::vector<uint8_t>> records) {
    for (const std::vector<uint8_t>& r : records) add(r);
  }

  void add(std::span<const uint8_t> record) {
    bytes_.insert(bytes_.end(), record.begin(), record.end());
    ends_.push_back(bytes_.size());
  }
  // Room for records more records of about record_bytes each.
  void reserve(size_t records, size_t record_bytes) {
    ends_.reserve(ends_.size() + records);
    bytes_.reserve(bytes_.size() + records * record_bytes);
  }

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::span<const uint8_t> operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {bytes_.data() + begin, ends_[i] - begin};
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> ends_;
};

}  // namespace vorn

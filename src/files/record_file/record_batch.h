// Records laid one after another into large pieces of memory, each found
// by its place and length. A load of many records builds them here at the
// cost of an allocation a piece, where a vector a record would cost one
// each and scatter the images over the heap; a piece once filled never
// moves, so a batch grows without copying what it holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace vorn {

class RecordBatch {
 public:
  RecordBatch() = default;
  // A copy of separate images, for a caller that has them so.
  explicit RecordBatch(std::span<const std::vector<uint8_t>> records) {
    reserve(records.size());
    for (const std::vector<uint8_t>& r : records) add(r);
  }
  RecordBatch(RecordBatch&&) = default;
  RecordBatch& operator=(RecordBatch&&) = default;
  RecordBatch(const RecordBatch&) = delete;
  RecordBatch& operator=(const RecordBatch&) = delete;

  void add(std::span<const uint8_t> record) {
    if (record.empty()) {
      records_.emplace_back();
      return;
    }
    if (record.size() > room_) {
      room_ = std::max(kPieceBytes, record.size());
      pieces_.push_back(std::make_unique_for_overwrite<uint8_t[]>(room_));
      next_ = pieces_.back().get();
    }
    std::memcpy(next_, record.data(), record.size());
    records_.emplace_back(next_, record.size());
    next_ += record.size();
    room_ -= record.size();
  }
  void reserve(size_t records) { records_.reserve(records_.size() + records); }

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  std::span<const uint8_t> operator[](size_t i) const { return records_[i]; }

 private:
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  std::vector<std::unique_ptr<uint8_t[]>> pieces_;
  uint8_t* next_ = nullptr;  // where the last piece's free room begins
  size_t room_ = 0;          // its bytes
  std::vector<std::span<const uint8_t>> records_;
};

}  // namespace vorn

#include "core/record_buffer.h"

#include <utility>
#include <vector>

namespace vorn {

namespace {

// Buffers given back, for the next RecordBuffer. Loops that need one nest
// only a few deep, so a few are kept; more go back to the allocator.
constexpr size_t kKeptBuffers = 4;

std::vector<std::unique_ptr<uint8_t[]>>& spare_buffers() {
  // Room for all of them from the start: giving one back never allocates.
  static std::vector<std::unique_ptr<uint8_t[]>> spares = [] {
    std::vector<std::unique_ptr<uint8_t[]>> kept;
    kept.reserve(kKeptBuffers);
    return kept;
  }();
  return spares;
}

}  // namespace

RecordBuffer::RecordBuffer() {
  auto& spares = spare_buffers();
  if (spares.empty()) {
    bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kSize);
    return;
  }
  bytes_ = std::move(spares.back());
  spares.pop_back();
}

RecordBuffer::~RecordBuffer() {
  auto& spares = spare_buffers();
  if (spares.size() < kKeptBuffers) spares.push_back(std::move(bytes_));
}

}  // namespace vorn

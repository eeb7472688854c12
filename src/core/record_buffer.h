// Room for one record of any length, for the loops that read a file's
// records one after the other into the same place.
#pragma once

#include <cstdint>
#include <memory>

namespace vorn {

// The bytes are not cleared first: a read fills the length it returns and
// only that much is looked at. Clearing 64 KB before every such loop cost
// more than the reads of a short message list themselves.
//
// The bytes come from a few kept for reuse and go back there: a batch run
// empties a message list for every record, and a fresh 64 KB block each time
// made the allocator fold its small free blocks together and hand the top of
// the heap back and forth, more than the list's own work.
class RecordBuffer {
 public:
  static constexpr uint16_t kSize = 0xFFFF;  // a record's length is 16 bits

  RecordBuffer();
  ~RecordBuffer();
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;

  uint8_t* data() { return bytes_.get(); }
  static constexpr uint16_t size() { return kSize; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace vorn

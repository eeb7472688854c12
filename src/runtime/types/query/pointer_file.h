// A query's pointer file: its result, one record per selected record in
// sort order, with the break levels around it.
//
// Record (the position length L is the query's; L + 6 bytes, little-endian):
//   0     u16  break level before the record
//   2     u16  break level after the record
//   4     L    the record's position in the query's primary file
//   4+L   2    unused (zero)
// Levels count from 0 (the whole result) to the number of break levels;
// number of levels + 1 means no break; the last record has 0 after it. A
// tagged query's records carry 65535 both ways.
//
// A result that fits one run of the sort stays in memory; a larger one is a
// disk work file, written once and then read by record number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/types/query/work_file.h"

namespace vorn {

struct PointerRecord {
  uint16_t before = 0;
  uint16_t after = 0;
  std::vector<uint8_t> position;
};

constexpr uint16_t kNoBreakTagged = 65535;

void encode_pointer_record(const PointerRecord& record, uint32_t position_length, uint8_t* out);
PointerRecord decode_pointer_record(const uint8_t* bytes, uint32_t position_length);

class PointerFile {
 public:
  explicit PointerFile(uint32_t position_length) : position_length_(position_length) {}

  // Puts the records on disk from here on (before the first append).
  bool use_disk(const std::string& path);
  bool append(uint16_t before, uint16_t after, const uint8_t* position);
  // Appends count records already in the record layout, one after another.
  bool append_records(const uint8_t* records, uint64_t count);
  // Ends the writing; the records can be read from now on.
  bool finish();

  uint64_t count() const { return count_; }
  uint32_t position_length() const { return position_length_; }
  uint32_t record_length() const { return position_length_ + 6; }
  bool on_disk() const { return disk_ != nullptr; }
  // The record of number index (0 first); false past the end or on a failure.
  bool read(uint64_t index, PointerRecord* out) const;
  // Removes the disk file; true when nothing is left behind.
  bool remove();

 private:
  uint32_t position_length_;
  uint64_t count_ = 0;
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> record_;  // the record being written to the disk file
  std::unique_ptr<WorkFile> disk_;
};

}  // namespace vorn

// One table of record operations that every driver must answer alike:
// starts, reads next in key order over a two-part key whose second part is
// descending, across blank key fields and duplicates of a second key,
// keyed reads in every search mode, holds, rewrites and deletes. The native
// driver's tests run it on a native file, the SQL driver's on a table of
// each back end; the records and statuses must be the same.
//
// The file: 32-byte records
//   off len field  type                 key
//     0   4 area   characters           key 0, part 1
//     4   4 code   characters           key 0, part 2, descending
//     8   4 grp    unsigned binary      key 1, duplicates allowed
//    12  20 note   characters
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/driver_interface/driver_vector.h"

namespace vorn::test {

constexpr uint16_t kOpRecordLength = 32;

// The file under test, reached through one driver's vector, or through the
// front's record calls in the shape of a vector.
class RecordOpFile {
 public:
  virtual ~RecordOpFile() = default;
  // The front positions a stream that was never started at its first
  // record on the first read-next; a driver refuses it (200540).
  virtual bool through_front() const { return false; }
  // A new access block on the open file, its record buffer kOpRecordLength
  // bytes, its lock-wait word all ones.
  virtual arb* new_stream() = 0;
  virtual const fms_vector& vector() const = 0;
};

// "area|code|grp|note" as a record.
std::vector<uint8_t> op_record(const std::string& fields);

// Runs the table on an empty file made for it; every case that answers
// otherwise than the table says is a test failure naming the case.
void run_record_op_table(RecordOpFile& file);

}  // namespace vorn::test

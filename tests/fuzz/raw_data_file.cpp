// The bootstrap's raw data files: any bytes, read as a file of each shape,
// give records that lie inside the input and fit the file's record (or a
// fault that names what ended the reading), and the byte-order fix-ups of
// those records stay inside them, STMT references included. The first
// bytes choose the shape and a field table.
#include <cstdlib>
#include <span>
#include <vector>

#include "dictionary/bootstrap/byte_fixes.h"
#include "dictionary/bootstrap/raw_data_file.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const RawShape shape{static_cast<uint16_t>(1 + (data[0] | (data[1] << 8)) % 2000), (data[2] & 1) != 0,
                       static_cast<uint8_t>(1 + data[2] % 3)};
  // A field table of every kind over the record, from the fourth byte.
  std::vector<SummaryField> fields;
  for (int type : {5, 6, 7, 8, 9, 10, 12})
    fields.push_back({"", 1 + data[3] % 4, type, (data[3] * type) % shape.rec_len, 1 + type % 8});
  const std::span<const uint8_t> raw(data + 4, size - 4);
  RawRecordSink sink;
  sink.on_record = [&](std::span<const uint8_t> record) {
    if (record.size() > shape.rec_len || record.data() < raw.data() || record.data() + record.size() > raw.data() + raw.size())
      std::abort();
    std::vector<uint8_t> copy(record.begin(), record.end());
    bs_fix_rec(copy, fields);
    bs_fix_stmt(copy);
    raw_fix_stmt(copy);
    raw_fix_rec(copy, fields);
    return true;
  };
  const RawFault fault = read_raw_file(raw, shape, sink);
  if (fault == RawFault::bad_length) std::abort();  // a notice, never the end
  return 0;
}

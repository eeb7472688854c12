// QTAG records (written by a scan's clean-up, kept at a query's level): a
// record of any bytes and length decodes to its number and a position of
// exactly the length asked for, never reading past the record.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/types/query/query_tags.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the position length; the rest is the record,
  // copied so that a read past its end is caught.
  const uint32_t position_length = (data[0] | (uint32_t{data[1]} << 8)) % (kQueryTagPositionMaximum + 1);
  std::vector<uint8_t> record(data + 2, data + size);
  QueryTag tag;
  const bool decoded = decode_query_tag(record.data(), record.size(), position_length, tag);
  if (tag.position.size() != position_length) std::abort();
  if (decoded != (record.size() >= kQueryTagHead)) std::abort();
  return 0;
}

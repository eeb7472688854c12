// The records of the action log (ALOGFAM, STDALOG) as their readers take
// them: any bytes are refused or decode into values that encode back to a
// record that decodes to the same values; the key-text joiner keeps to its
// 60 characters whatever the values.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "runtime/types/recorddriven/action_log_records.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto f = decode_alog_family(bytes)) {
    if (decode_alog_family(encode_alog_family(*f)) != f) std::abort();
  }
  if (const auto e = decode_alog_entry(bytes)) {
    if (decode_alog_entry(encode_alog_entry(*e)) != e) std::abort();
  }
  // The bytes as key values, cut at every zero byte.
  std::vector<std::string> values(1);
  for (uint8_t c : bytes) {
    if (c == 0) values.emplace_back();
    else values.back() += static_cast<char>(c);
  }
  if (alog_key_text(values).size() != kAlogRecordTextWidth) std::abort();
  if (size >= 4 && alog_record_number_text(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24).size() !=
                       kAlogRecordTextWidth)
    std::abort();
  return 0;
}

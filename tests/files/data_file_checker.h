// An independent reader of data files for the tests: it parses the ".dat"
// bytes with its own offsets (written from the format's description, not
// taken from the engine) and checks every structural rule of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

struct DataRecord {
  uint32_t seek;
  uint32_t recno;
  uint8_t flags;
  uint8_t age;
  std::vector<uint8_t> data;
};

struct DataFileReport {
  std::string error;              // empty when the file is sound
  uint16_t flags = 0, version = 0;
  uint32_t record_length = 0, free_list = 0, end_of_file = 0;
  std::vector<DataRecord> live;   // flags 0, in file order
  std::vector<DataRecord> all;    // every record, blocks included
  std::vector<uint32_t> blocks;   // free-record blocks in chain order
  size_t deleted = 0;             // records on the chains
};

// Checks a file with record headers: the header; each record's length,
// trailer and number (0, 1, 2, ... in file order; a fixed-length file's
// records of the record length or a whole number of places); the chain of
// free-record blocks (flags 2, no cycle, the right data length); each slot's
// chain (deleted records of the slot's length, no cycle); every deleted
// record on exactly one chain; no record left half-added (flags 2 outside
// the blocks).
DataFileReport check_data_file(const std::string& dat_path);

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian helpers of the tests' own.
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline void set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace vorn::test

// The raw data files of the bootstrap import: one per data file, written by
// a big-endian machine in its record-file layout. Every multi-byte number
// is big-endian.
//
//   file header, 512 bytes (none for a file of organisation 1)
//     0 u16  flag word: bit value 2 set means the word at 2 is meaningful
//     2 u16  non-zero: record headers carry a 16-bit length
//     4 508  not read
//   per record
//     0 u8   record flags: bits 0-1 not both clear, the record is deleted
//     1 u8   not read
//     2 u16  record length, when 16-bit lengths are in use
//     4 u32  record length otherwise
//     8 u32  not read
//    12      the record's bytes
//     +  4   trailer, not read
//
// Records follow one another until a record header cannot be read in full
// or carries a length of 0. A file of organisation 1 has no header: it is
// the bytes of its one record.
//
// The reader takes the file as outside input: every length is held to the
// file's record length and to the bytes there are before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vorn {

constexpr size_t kRawFileHeaderSize = 512;
constexpr size_t kRawRecordHeaderSize = 12;
constexpr size_t kRawTrailerSize = 4;
constexpr uint16_t kRawFlagLengthWord = 2;  // the flag-word bit that makes the word at 2 count

// What the native file a raw file goes into looks like.
struct RawShape {
  uint16_t rec_len = 0;
  bool var_len = false;
  uint8_t org = 3;
};

// What ends (or, for a wrong length, only marks) the reading of a raw file.
enum class RawFault {
  none,
  file_header,  // the file header is shorter than 512 bytes
  too_long,     // a record longer than the file's records
  bad_length,   // a record of a fixed-length file that is not of its length (copied all the same)
  record_read,  // the file ends inside a record
  skip,         // the file ends inside a deleted record
  trailer_read, // the file ends inside a trailer
};
// The import's text of a fault ("copy_recs() - bad fi hdr", ...).
const char* raw_fault_text(RawFault fault);

// What the reader hands on: every record header counted (deleted ones too),
// every live record's bytes, and a record whose length is wrong for a
// fixed-length file (before its bytes). Returning false from on_record stops
// the reading (the caller has reported why).
struct RawRecordSink {
  std::function<void(size_t headers)> on_header = [](size_t) {};
  std::function<bool(std::span<const uint8_t> record)> on_record;
  std::function<void(RawFault fault)> on_notice = [](RawFault) {};
};

// Reads the records of a raw file. Returns the fault that ended the reading
// (none at its proper end); the records handed on before it stay handed on.
RawFault read_raw_file(std::span<const uint8_t> raw, const RawShape& shape, const RawRecordSink& sink);

// Writes the raw file of the given records: what read_raw_file gives back
// as they are. A file of organisation 1 holds its first record only.
std::vector<uint8_t> write_raw_file(const std::vector<std::vector<uint8_t>>& records, const RawShape& shape);

}  // namespace vorn

// Shared pieces of the native driver's own files (not for callers).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/driver_interface/file_blocks.h"
#include "files/native/format_proof.h"
#include "files/native/native_driver.h"
#include "files/record_file/record_file.h"

namespace vorn {

struct u_strm;

// One physical file, per distinct path: its record file while open, the
// streams that use it and the work counted for the statistics file.
struct u_pfile {
  brf_file* file = nullptr;     // null while the physical file is not open
  uint32_t users = 0;           // logical files bound to the entry
  uint32_t key_count = 0;       // file keys whose indexes are defined
  std::array<int16_t, 256> index_numbers{};  // file key number -> index in the index file
  std::vector<u_strm*> streams;
  char path[256] = {};          // without ".dat" / ".key"
  uint8_t numbered = 0;         // to be created under a numbered name
  // Set when the file was opened only to read: its last close keeps it
  // open for the next such open (kept_files.h), with these open arguments.
  bool keepable = false;
  int open_flags = 0;
  uint32_t open_record_length = 0;
  uint16_t open_streams = 0;
  // What the format check found for the open file (format_proof.h); it goes
  // with the file when it is kept, and comes back with it.
  FormatProof format_proof;
  uint32_t opens = 0, reads = 0, rdnxts = 0, starts = 0, writes = 0, rewrites = 0;
};

// Read states of a stream.
constexpr uint8_t kNoPosition = 0;
constexpr uint8_t kPositioned = 1;
constexpr uint8_t kStartDone = 2;  // the next read-next first reads the start record again

// Hold types.
constexpr uint32_t kNoHold = 0;
constexpr uint32_t kHoldPlain = 1;   // read with mode 0x40
constexpr uint32_t kHoldSecond = 3;  // read with mode 0xC0

// A stream's record image, grown to the longest record asked for. Growing
// keeps the bytes it held; the new room is not cleared: each read writes
// what it returns and the length read says how much of it counts (the
// record file pads a short record's keys itself), so clearing room up to
// the longest record of the file for every stream would only cost page
// faults and time.
class RecordImage {
 public:
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  void grow_to(size_t size);

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// One stream of a native file.
struct u_strm {
  u_pfile* entry = nullptr;
  STRM* stream = nullptr;
  uint8_t read_state = kNoPosition;
  uint32_t hold_type = kNoHold;
  brf_access* access = nullptr;  // null while the file is not open for the stream
  const uint8_t* key = nullptr;  // key argument of the current call
  uint32_t key_length = 0;
  uint8_t* record = nullptr;     // record buffer of the current call
  uint32_t record_length = 0;
  int32_t held_recno = -1;       // the record held
  int32_t start_recno = -1;      // the record found by the last start, -1 none
  RecordImage held;              // its image (held_length bytes of it count)
  uint32_t held_length = 0;
  // The record of a locate-mode call, made at the first such call. Its
  // caller reads the record in place and may look past a short record's
  // length: the room stays zeros until a record is read over it.
  std::vector<uint8_t> internal;
  uint8_t preloaded = 0;
  uint32_t position = 0;         // the record number the arb's position names
};

// Every entry, in the order made (one process-wide list).
std::vector<u_pfile*>& native_entries();

// The entry behind a logical file, a stream, or an arb's current stream.
u_pfile* entry_of(const lfb* file);
inline u_strm* block_of(const STRM* stream) { return static_cast<u_strm*>(stream->driver_block); }
u_pfile* entry_of_arb(const arb* access);

// The entry's streams lose their accesses and holds; its record file closes.
void close_physical(u_pfile* entry, pfb* physical);
// Makes the stream's access to the open file; false with the status mapped.
bool make_access(arb* access, u_strm* block);
// Points the arb's position at the stream's record number.
void set_position(arb* access, u_strm* block, int32_t recno);

// Checks the format of the entry's open record file, upgrading an older
// data file when upgrade allows, and defines the indexes of the file's keys.
// Without repair (an open that asks only to read: the system's own files at
// start-up) the file is never mended: a data file without header, an index
// file without a valid header or without the index of a key is refused and
// named in a system-error report. The upgrade of a data file of an older
// format is no repair and happens either way. A data file whose header
// claims it is new while it holds bytes is damaged. A record-file status
// (0: the file can be used). A file taken back from the keeping with a
// proof that still holds (format_proof.h) is answered from the proof.
uint16_t u_chk_format(u_pfile* entry, const lfb* file, bool upgrade, bool repair = true);
// Start-up: no file has passed the format check yet.
void forget_current_file_met();

// Start-up: closes the files kept for the run before (they belong to no
// entry) and has the descriptor cache's end close those kept from now on
// (kept_files.h).
void start_keeping_files();

// Statistics: one line for the entry, when the statistics file is open.
void write_statistics(const u_pfile* entry);

// Internal failures are reported under this module name.
constexpr const char* kUnixio = "UNIXIO.C";

}  // namespace vorn

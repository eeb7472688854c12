// A memory file wired up the way the file manager's front layer wires it: a
// physical and a logical file block, an LFN record, and access blocks with
// their streams, all served by the memory-file vector. Tests drive the
// driver's slots directly through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/core_hooks.h"
#include "files/status/file_status.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"
#include "support/test_env.h"

namespace vorn::test {

struct KeySpec {
  uint8_t number = 0;
  uint8_t flags = 0;
  std::vector<CompareSegment> parts;
};

struct FileSpec {
  std::string application = "TST";
  std::string name = "MEMFILE";
  std::string target_application = "   ";
  uint16_t record_length = 16;
  bool variable = false;
  bool exact_images = false;
  uint32_t size_hint = 0;
  uint32_t level = 2;
  std::vector<KeySpec> keys;
  const uint8_t* image = nullptr;
  uint32_t options = kOptionOpenAfterCreate;
};

class MemoryFileHarness {
 public:
  explicit MemoryFileHarness(const FileSpec& spec);
  ~MemoryFileHarness();
  MemoryFileHarness(const MemoryFileHarness&) = delete;
  MemoryFileHarness& operator=(const MemoryFileHarness&) = delete;

  // A new access block on the file, with a record buffer of the record length.
  arb* open_stream();
  // Ends a stream (slot 7) and forgets it.
  void close_stream(arb* access);
  static STRM* stream_of(arb* access) { return access->owner->current; }
  static mpb* position_of(arb* access) { return stream_block(stream_of(access)); }
  mfb* file() const { return static_cast<mfb*>(physical.driver_file_id); }
  bool create(arb* access) { return mm_create(access, stream_of(access)); }

  pfb physical;
  lfb logical;

 private:
  struct OpenStream {
    std::unique_ptr<sarb> owner;
    std::unique_ptr<STRM> stream;
    std::vector<uint8_t> buffer;
  };
  std::vector<std::vector<CompareSegment>> parts_;
  std::vector<kdb> descriptions_;
  std::vector<KeyPartList> part_lists_;
  std::vector<uint8_t> key_table_;
  uint8_t lfn_[40] = {};
  std::vector<OpenStream> streams_;
};

// Base of the memory-file tests: a fresh engine whose start-up filled the
// memory-file vector, and every internal-error report captured.
class MemoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_hooks.mm_fill_vector = mm_fill_vector;
    fresh_engine();
  }
  CapturedReports reports;
};

// ---- record helpers on an access block of a harness file

// Writes rec (mode as given); returns the driver's answer.
bool write_record(arb* access, std::vector<uint8_t> rec, uint16_t mode = 0, uint16_t length = 0);
// Reads by key from the key buffer; the record read, or nothing.
std::optional<std::vector<uint8_t>> read_key(arb* access, uint8_t key_number, const std::vector<uint8_t>& key,
                                             uint16_t mode);
// Starts on a key from the key buffer (or the first record with kFirst).
bool start_key(arb* access, uint8_t key_number, const std::vector<uint8_t>& key, uint16_t mode);
// The next record, or nothing (the status is in the arb).
std::optional<std::vector<uint8_t>> read_next(arb* access, uint16_t mode = 0);
bool rewrite_record(arb* access, std::vector<uint8_t> rec, uint16_t mode = 0);
bool delete_record(arb* access, uint16_t mode = 0);
// Every record in the order of a key, read through a stream of its own.
std::vector<std::vector<uint8_t>> all_records(MemoryFileHarness& file, uint8_t key_number);

std::vector<uint8_t> u32_key(uint32_t v);
CompareSegment segment(uint16_t offset, uint16_t length, uint8_t type, uint8_t order = '+');

}  // namespace vorn::test

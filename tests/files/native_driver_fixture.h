// Native files wired up the way the front wires them (a physical and a
// logical file block, an LFN record, access blocks with their streams),
// driven through the native driver's vector, in a temporary data root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_description.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/status/file_status.h"
#include "files/native/native_driver.h"
#include "support/test_env.h"

namespace vorn::native_test {
using namespace vorn::test;

// One key: segments {offset, length, data type}.
struct NativeKey {
  uint8_t number = 0;
  std::vector<key_seg> segments;
  uint8_t flags = 0;
  uint8_t order = '+';
};
key_seg seg(uint16_t offset, uint16_t length, uint8_t type = kSegChars, uint8_t order = ' ');

struct NativeSpec {
  std::string application = "TST";
  std::string name = "ORDERS";
  std::string database = "DB1";
  uint8_t dir_kind = kDirData;
  uint16_t record_length = 100;
  bool variable = false;
  std::vector<NativeKey> keys;  // none: a file without keys (organisation 2)
  uint32_t options = kOptionOpenAfterCreate;
  uint32_t first_word = 0;
  const uint8_t* image = nullptr;
};

// A file with a key of 8 characters at offset 0 and one of 4 binary bytes
// at offset 8 that allows duplicates.
NativeSpec two_key_spec();

class NativeFile {
 public:
  NativeFile(const NativeSpec& spec, const std::string& data_root);
  ~NativeFile();
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // A new access block (slot 2) with a record buffer of the record length.
  arb* stream();
  // Ends a stream (slot 7).
  void end_stream(arb* access);
  static STRM* strm(arb* access) { return access->owner->current; }

  bool create(arb* a) { return u_vector.fms_create(a, strm(a)); }
  bool open(arb* a) { return u_vector.fms_open(a, strm(a)); }
  bool close(arb* a, uint16_t mode = 0) {
    a->mode = mode;
    return u_vector.fms_close(a, strm(a));
  }
  bool scratch(arb* a) { return u_vector.fms_scratch(a, strm(a)); }
  bool exists(arb* a) { return u_vector.fms_exists(a, strm(a)); }
  // The path the driver keeps for the file (without extension).
  std::string path() const;

  pfb physical;
  lfb logical;

 private:
  struct Stream {
    std::unique_ptr<sarb> owner;
    std::unique_ptr<STRM> strm;
    std::vector<uint8_t> buffer;
  };
  std::vector<std::vector<key_seg>> segments_;
  std::vector<kdb> kdbs_;
  std::vector<uint64_t> key_area_;
  uint8_t lfn_[40] = {};
  std::string root_;
  std::vector<Stream> streams_;
};

// Base of the native-driver tests: a fresh engine, the driver started, a
// temporary data root, internal-error reports captured.
class NativeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A file of spec, made and bound; kept until the test ends.
  NativeFile& file(const NativeSpec& spec = two_key_spec());

  TempDataRoot root_;
  CapturedReports reports_;
  std::vector<std::unique_ptr<NativeFile>> files_;
};

// ---- records: 100 bytes, an 8-character key at 0, a u32 at 8, text after.
std::vector<uint8_t> record(const std::string& key, uint32_t group, const std::string& text = "");
std::string key_of(const std::vector<uint8_t>& rec);
std::string text_of(const std::vector<uint8_t>& rec);

// The record calls, each with the arb's mode set; results as the driver
// gives them, the status in the arb.
bool write(arb* a, const std::vector<uint8_t>& rec, uint16_t length = 0);
std::optional<std::vector<uint8_t>> read_key(arb* a, uint8_t key_number, const std::vector<uint8_t>& key,
                                             uint16_t mode);
std::optional<std::vector<uint8_t>> read_first(arb* a, uint8_t key_number, uint16_t mode = 0);
std::optional<std::vector<uint8_t>> read_address(arb* a, uint32_t recno, uint16_t mode = 0);
bool start(arb* a, uint8_t key_number, const std::vector<uint8_t>& key, uint16_t mode);
std::optional<std::vector<uint8_t>> read_next(arb* a, uint16_t mode = 0);
bool rewrite(arb* a, const std::vector<uint8_t>& rec, uint16_t length = 0);
bool erase(arb* a);
// The keys of every record in key order, read through a stream of its own.
std::vector<std::string> keys_in_order(NativeFile& f, uint8_t key_number);

std::vector<uint8_t> text_key(const std::string& key);

// Writes a data file of the older format version 1 holding one fixed-length
// record of 100 bytes with key "OLD1", and an index file without header.
void write_version_one(const std::string& path);

}  // namespace vorn::native_test

// Record operations under test: files of 16-byte records whose key 0 is
// made of two 2-byte character fields (field 1 at 0, field 2 at 2,
// duplicates allowed) and whose field 3 (bytes 4-5) is no key; and an access
// helper that keeps the record and key buffers of one access block.
#pragma once

#include <string>
#include <vector>

#include "files/front/record_operations.h"
#include "files/keys/record_scopes.h"
#include "front_fixture.h"

namespace vorn::test {

constexpr uint16_t kOpsRecord = 16;

// key 0 = field 1 (bytes 0-1) + field 2 (bytes 2-3), duplicates allowed.
Description ops_file(const std::string& name, uint8_t kind = kMemoryFile, uint16_t record_length = kOpsRecord,
                     uint8_t variable = 0);

// One access block with its own buffers.
class Access {
 public:
  explicit Access(arb* a = nullptr, uint16_t buffer = 64) : a(a), record(buffer, 0) {}
  // fm_read with the mode given; a non-empty key is taken from the key buffer.
  bool read(uint16_t mode, const std::string& key = "");
  bool next(uint16_t mode = 0);
  bool start(uint16_t mode, const std::string& key = "");
  // fm_write / fm_rewrite of the text as a record of length bytes (record
  // length 0 for a variable-length file asks for the stored length).
  bool write(const std::string& text, uint16_t length = kOpsRecord, bool ask_length = false);
  bool rewrite(const std::string& text, uint16_t length = kOpsRecord, bool ask_length = false);
  // The record read, as text over its record length, and its first four bytes.
  std::string text() const;
  std::string key() const { return text().substr(0, 4); }
  // Reads every record that fm_rdnxt gives from here on, by their keys.
  std::vector<std::string> rest(uint16_t mode = 0);
  uint32_t status() const { return a->status; }
  uint8_t state() const { return current_stream(a)->state; }

  arb* a;
  std::vector<uint8_t> record;
  std::vector<uint8_t> key_buffer;

 private:
  void prepare(uint16_t mode, const std::string& key);
  bool store(const std::string& text, uint16_t length, bool ask_length, bool (*call)(arb*));
};

class RecordOps : public FrontTest {
 protected:
  // A file created at the system level, kept open, with these records (the
  // texts padded with zeros to the record length).
  arb* file_with(const std::vector<std::string>& records, const std::string& name = "OPS",
                 uint8_t kind = kMemoryFile);
  // A further access block on the file of a, under the scope chain given.
  arb* attach(arb* a, scb* scopes = nullptr);
};

// A key range on key 0 (bounds in key form, empty for none).
// Bounds are string literals (the attach copies them).
scb key_range(const char* low, const char* high, uint8_t flags = 0, uint8_t high_flags = 0);

}  // namespace vorn::test

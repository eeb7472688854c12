/*
 * Builds small keyed files for the tests and drives the record calls on them through one access
 * block. Each call on an Access first points the block at that object's own buffers and sets
 * lengths and mode, then runs the operation, whose status and record length are read back from the
 * block. The block keeps bare pointers into those buffers, so the Access must stay alive while its
 * block is used.
 */
#include "record_ops_fixture.h"

#include <cstring>

#include "core/control_block.h"

namespace vorn::test {

Description ops_file(const std::string& name, uint8_t kind, uint16_t record_length, uint8_t variable) {
  Description d;
  kd_set_seg(d.segs[0], 1, 0, 2, kSegChars, '+');
  kd_set_seg(d.segs[1], 2, 2, 2, kSegChars, '+');
  kd_init(d.keys[0], 0, '+', kKeyDup, d.segs, 2);
  fd_init(d.fd, kind, record_length, variable, d.keys, 1);
  fd_name_db(d.fd, kind == kMemoryFile ? "   " : "DB1", "TST", "00", name, kDirData);
  return d;
}

// Without a key, the pointer and length of an earlier call stay in the block, and only the missing
// kKeyFromBuffer bit tells that they don't count. A key may be shorter than the full four bytes:
// "AA" gives key_length 2.
void Access::prepare(uint16_t mode, const std::string& key) {
  a->record = record.data();
  a->buffer_size = static_cast<uint16_t>(record.size());
  if (!key.empty()) {
    key_buffer.assign(key.begin(), key.end());
    a->key = key_buffer.data();
    a->key_length = static_cast<uint16_t>(key.size());
    mode |= arb_mode::kKeyFromBuffer;
  }
  a->mode = mode;
}

bool Access::read(uint16_t mode, const std::string& key) {
  prepare(mode, key);
  return fm_read(a);
}

bool Access::next(uint16_t mode) {
  prepare(mode, "");
  return fm_rdnxt(a);
}

bool Access::start(uint16_t mode, const std::string& key) {
  prepare(mode, key);
  return fm_start(a);
}

// The buffer is cleared first, so nothing from an earlier read follows a short text: "AA01new" at
// length 16 is stored with nine zero bytes behind it. The length must not exceed the record
// buffer, which has 64 bytes unless the constructor was given another size.
bool Access::store(const std::string& text, uint16_t length, bool ask_length, bool (*call)(arb*)) {
  std::fill(record.begin(), record.end(), 0);
  std::memcpy(record.data(), text.data(), std::min<size_t>(text.size(), length));
  a->record = record.data();
  a->buffer_size = length;
  a->record_length = ask_length ? 0 : length;
  a->mode = 0;
  return call(a);
}

bool Access::write(const std::string& text, uint16_t length, bool ask_length) {
  return store(text, length, ask_length, fm_write);
}

bool Access::rewrite(const std::string& text, uint16_t length, bool ask_length) {
  return store(text, length, ask_length, fm_rewrite);
}

std::string Access::text() const {
  return std::string(reinterpret_cast<const char*>(a->record), a->record_length);
}

// Stops at the first call that returns false, whatever the reason, so only status() can tell the
// end of the file from an error.
std::vector<std::string> Access::rest(uint16_t mode) {
  std::vector<std::string> keys;
  while (next(mode)) keys.push_back(key());
  return keys;
}

arb* RecordOps::file_with(const std::vector<std::string>& records, const std::string& name, uint8_t kind) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const std::string& r : records) bytes.push_back(record_of(kOpsRecord, r));
  return make_file(ops_file(name, kind), bytes);
}

arb* RecordOps::attach(arb* a, scb* scopes) {
  AttachRequest request;
  request.scopes = scopes;
  arb* made = fm_attach(a, &request, ctl.sys_level);
  EXPECT_NE(made, nullptr) << a->status;
  return made;
}

scb key_range(const char* low, const char* high, uint8_t flags, uint8_t high_flags) {
  scb s;
  s.type = kScbKeyRange;
  s.key_number = 0;
  s.flags = flags;
  s.high_flags = high_flags;
  s.low_length = static_cast<uint16_t>(std::strlen(low));
  s.low = *low ? reinterpret_cast<const uint8_t*>(low) : nullptr;
  s.high_length = static_cast<uint16_t>(std::strlen(high));
  s.high = *high ? reinterpret_cast<const uint8_t*>(high) : nullptr;
  return s;
}

}  // namespace vorn::test

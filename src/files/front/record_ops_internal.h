// What the record operations' source files share: the common prologue, the
// driver call, padding and trimming, work blocks of the file manager's pool
// and the noting and putting back of a caller's request.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "files/driver_interface/driver_vector.h"
#include "files/front/front_blocks.h"
#include "files/status/file_status.h"
#include "files/keys/record_scopes.h"

namespace vorn {

// Lock-wait word that waits until a record is free.
constexpr uint32_t kWaitForever = 0xFFFFFFFF;
// The caller's bits that a moved request keeps: hold, second hold, locate.
constexpr uint16_t kKeptBits = 0x01C0;

// A read that failed on a record held or locked by someone else (the record
// was delivered all the same).
inline bool lock_status(uint32_t status) { return status == kFmHeldByOther || status == kFmLocked; }

// The prologue and the driver call are inline: every record operation goes
// through them, and a read of a memory file costs little more than they do.

// The current stream without opening it; null with 200480.
inline STRM* existing_stream(arb* access) {
  STRM* stream = current_stream(access);
  if (!stream || !stream->vector) [[unlikely]] {
    access->status = kFmNoStream;
    return nullptr;
  }
  return stream;
}
// The current stream of the arb, opened when its open was deferred; null with
// the status set (200480, or the status of the failed open).
inline STRM* ready_stream(arb* access) {
  STRM* stream = existing_stream(access);
  if (!stream) return nullptr;
  if (stream->state == kStrmNotOpened && !fm_activate(access, stream)) return nullptr;
  return stream;
}

// Calls one slot of the stream's driver (an empty slot: 200220).
inline bool driver_call(arb* access, STRM* stream, StreamOperation fms_vector::*slot) {
  const StreamOperation operation = stream->vector->*slot;
  if (!operation) [[unlikely]] {
    access->status = kFmNoDriver;
    return false;
  }
  return operation(access, stream);
}

// Fills the bytes of a variable-length record that the read did not deliver
// (from the record length up to the smaller of the file's record length and
// the buffer size) from the file's record image, or with zeros when the
// file has none. Nothing for fixed-length files and in locate mode.
void fill_short_record(arb* access, const pfb* physical);
inline void pad_record(arb* access, const STRM* stream) {
  const pfb* physical = stream->file ? stream->file->physical : nullptr;
  if (physical && physical->variable_length) fill_short_record(access, physical);
}

// The first scope of the arb when it is a key range on the arb's key number
// or a constant-field range: the scopes the calls position under.
fscb* positioning_scope(const arb* access);

// A block of the file manager's pool, freed when it goes out of scope.
class WorkBlock {
 public:
  WorkBlock() = default;
  ~WorkBlock();
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  // Allocates n bytes (a previous block is freed); false with an internal
  // error when the pool has none.
  bool allocate(uint32_t n, const char* routine);
  uint8_t* data() const { return data_; }
  uint16_t length() const { return length_; }
  void set_length(uint16_t n) { length_ = n; }

 private:
  uint8_t* data_ = nullptr;
  uint16_t length_ = 0;
};

// The arb's position copied into a work block, and the test against it.
bool copy_position(arb* access, WorkBlock& copy, const char* routine);
bool same_position(const arb* access, const WorkBlock& copy);

// The request fields of a caller's arb, put back when the call ends.
class NotedRequest {
 public:
  explicit NotedRequest(arb* access)
      : access_(access), key_(access->key), key_length_(access->key_length), mode_(access->mode),
        lock_wait_(access->lock_wait), key_number_(access->key_number) {}
  ~NotedRequest() { put_back(); }
  NotedRequest(const NotedRequest&) = delete;
  NotedRequest& operator=(const NotedRequest&) = delete;
  void put_back_key() {
    access_->key = key_;
    access_->key_length = key_length_;
  }
  void put_back() {
    put_back_key();
    access_->mode = mode_;
    access_->lock_wait = lock_wait_;
    access_->key_number = key_number_;
  }
  uint16_t mode() const { return mode_; }
  uint32_t lock_wait() const { return lock_wait_; }

 private:
  arb* access_;
  uint8_t* key_;
  uint16_t key_length_;
  uint16_t mode_;
  uint32_t lock_wait_;
  uint8_t key_number_;
};

}  // namespace vorn

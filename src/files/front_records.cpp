// The front's plain record calls (installed in files/record_calls.h until
// the record operations replace them) and the helpers with which the front
// reads and writes its own system files.
#include <cstring>

#include "files/driver_vector.h"
#include "files/file_manager.h"
#include "files/file_status.h"
#include "files/front_blocks.h"
#include "files/front_internal.h"
#include "files/record_calls.h"

namespace vorn {

namespace {

// The common prologue: the current stream, opened first when its open was
// deferred. Null with the status set.
STRM* ready_stream(arb* access) {
  STRM* stream = current_stream(access);
  if (!stream || !stream->vector) {
    access->status = kFmNoStream;
    return nullptr;
  }
  // The vector is tested before this, so a deferred open is attempted only on a stream that has a
  // driver table.
  if (stream->state == kStrmNotOpened && !fm_activate(access, stream)) return nullptr;
  return stream;
}

// The member pointer picks one operation out of the stream's driver table. An empty slot ends in
// kFmNoDriver instead of a call through null.
bool call_slot(arb* access, StreamOperation fms_vector::*slot, STRM* stream) {
  const StreamOperation operation = stream->vector->*slot;
  if (!operation) {
    access->status = kFmNoDriver;
    return false;
  }
  return operation(access, stream);
}

// A positioning call: the stream is positioned after a success, open but
// not positioned after a failure.
bool positioning(arb* access, StreamOperation fms_vector::*slot) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  const bool ok = call_slot(access, slot, stream);
  stream->state = ok ? kStrmPositioned : kStrmOpen;
  return ok;
}

bool front_read(arb* access) {
  if (STRM* stream = ready_stream(access)) {
    // Cleared first, so that a length left by an earlier call is not taken for the length of this
    // read.
    access->record_length = 0;
    const bool ok = call_slot(access, &fms_vector::fms_read, stream);
    stream->state = ok ? kStrmPositioned : kStrmOpen;
    return ok;
  }
  return false;
}

bool front_start(arb* access) { return positioning(access, &fms_vector::fms_start); }

bool front_read_next(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  // A write or a failed read leaves the stream in this state, so reading on is refused until a
  // start or a keyed read succeeds.
  if (stream->state == kStrmOpen) {
    access->status = kFmNotPositioned;
    return false;
  }
  access->record_length = 0;
  const bool ok = call_slot(access, &fms_vector::fms_rdnxt, stream);
  stream->state = ok ? kStrmPositioned : kStrmOpen;
  return ok;
}

bool front_write(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  // Set before the driver runs, so the position is given up even when the write fails.
  stream->state = kStrmOpen;
  return call_slot(access, &fms_vector::fms_write, stream);
}

// Leaves stream->state alone, unlike a write: a loop can rewrite or delete the record it has just
// read and go on with the next one.
bool in_place(arb* access, StreamOperation fms_vector::*slot) {
  STRM* stream = ready_stream(access);
  return stream && call_slot(access, slot, stream);
}

bool front_rewrite(arb* access) { return in_place(access, &fms_vector::fms_rewrite); }
bool front_del(arb* access) { return in_place(access, &fms_vector::fms_del); }

bool front_release(arb* access) {
  // Uses current_stream and not ready_stream, so a release never triggers a deferred open.
  STRM* stream = current_stream(access);
  if (!stream || !stream->vector) {
    access->status = kFmNoStream;
    return false;
  }
  return call_slot(access, &fms_vector::fms_release, stream);
}

uint8_t* front_read_next_rec(arb* access, uint16_t mode) {
  access->mode = static_cast<uint16_t>(mode | arb_mode::kLocate);
  return front_read_next(access) ? access->record : nullptr;
}

// The arb fields a helper borrows, put back when it ends.
class Borrowed {
 public:
  // Status and record_length are left out on purpose of the saved set: they carry results, and
  // callers read them after the helper has returned.
  explicit Borrowed(arb* a)
      : a_(a), record_(a->record), key_(a->key), partial_(a->partial_key_end), buffer_size_(a->buffer_size),
        key_length_(a->key_length), mode_(a->mode), key_number_(a->key_number) {}
  ~Borrowed() {
    a_->record = record_;
    a_->key = key_;
    a_->partial_key_end = partial_;
    a_->buffer_size = buffer_size_;
    a_->key_length = key_length_;
    a_->mode = mode_;
    a_->key_number = key_number_;
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

 private:
  arb* a_;
  uint8_t* record_;
  uint8_t* key_;
  uint8_t* partial_;
  uint16_t buffer_size_, key_length_, mode_;
  uint8_t key_number_;
};

void set_key(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length) {
  access->key_number = key_number;
  access->key = const_cast<uint8_t*>(key);
  access->key_length = key_length;
  access->partial_key_end = nullptr;
}

}  // namespace

void install_front_record_calls() {
  // Entries are matched by position, so their order must follow the members of record_calls. The
  // helpers below call through this table, and so pick up whatever is installed at the time.
  record_calls = {front_write, front_start, front_read_next_rec, fm_close,     front_read,
                  front_read_next, front_rewrite, front_del,     front_release};
}

bool read_by_key(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                 uint16_t out_size, uint16_t extra_mode) {
  // Only this helper accepts a null access block, answering false with no status to look at; the
  // others need a valid one.
  if (!access) return false;
  Borrowed keep(access);
  set_key(access, key_number, key, key_length);
  access->record = out;
  access->buffer_size = out_size;
  // The key comes from the caller's key bytes, not from the record buffer, and must match exactly.
  // Passing kHold as extra_mode prepares for a later rewrite_from or release_held.
  access->mode = static_cast<uint16_t>(arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual | extra_mode);
  return record_calls.read(access);
}

bool start_at(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length) {
  Borrowed keep(access);
  set_key(access, key_number, key, key_length);
  // Without a key the start goes to the first record in the order of key_number. Putting the
  // borrowed fields back afterwards does not undo the start, since the positioned state is kept in
  // the stream.
  access->mode = key ? arb_mode::kKeyFromBuffer : arb_mode::kFirst;
  return record_calls.start(access);
}

bool read_next_into(arb* access, uint8_t* out, uint16_t out_size, uint16_t* length, uint16_t extra_mode) {
  Borrowed keep(access);
  access->record = out;
  access->buffer_size = out_size;
  // The mode is extra_mode alone, without the locate flag that front_read_next_rec adds, since the
  // record is wanted in the caller's buffer.
  access->mode = extra_mode;
  if (!record_calls.read_next(access)) return false;
  // Set only after a success; when the read fails, the caller's length keeps its old value.
  if (length) *length = access->record_length;
  return true;
}

namespace {
// Writes or rewrites one whole record from the caller's bytes.
bool store(arb* access, const uint8_t* record, uint16_t length, bool (*call)(arb*)) {
  Borrowed keep(access);
  access->record = const_cast<uint8_t*>(record);
  access->buffer_size = length;
  // Buffer size and record length are both the caller's length, so a 1016-byte record is passed on
  // as 1016 bytes. Borrowed does not put record_length back, so the caller's earlier value is
  // lost.
  access->record_length = length;
  access->mode = 0;
  return call(access);
}
}  // namespace

bool write_from(arb* access, const uint8_t* record, uint16_t length) {
  return store(access, record, length, record_calls.write);
}

bool rewrite_from(arb* access, const uint8_t* record, uint16_t length) {
  return store(access, record, length, record_calls.rewrite);
}

bool release_held(arb* access) {
  // The caller's mode returns when this ends, so a release can stand between two reads without
  // disturbing their settings.
  Borrowed keep(access);
  access->mode = 0;
  return record_calls.release(access);
}

}  // namespace vorn

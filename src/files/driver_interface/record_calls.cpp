/*
 * Carries a record call straight to the driver: the arb leads to its owner, the owner to the
 * current stream, and the stream's vector to the function, which receives both arb and stream. The
 * shared call table starts out filled with these functions.
 */
#include "files/driver_interface/record_calls.h"

#include "files/driver_interface/driver_vector.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

// The current stream of an arb, or null with status 200480.
STRM* current_stream(arb* access) {
  STRM* stream = access->owner ? access->owner->current : nullptr;
  if (!stream || !stream->vector) access->status = kFmNoStream;
  return stream && stream->vector ? stream : nullptr;
}

// An empty slot answers false and leaves the status as it was, whereas a missing stream sets
// 200480.
bool call(arb* access, StreamOperation fms_vector::*slot) {
  STRM* stream = current_stream(access);
  if (!stream) return false;
  StreamOperation operation = stream->vector->*slot;
  return operation && operation(access, stream);
}

bool direct_write(arb* access) { return call(access, &fms_vector::fms_write); }
bool direct_start(arb* access) { return call(access, &fms_vector::fms_start); }
bool direct_read(arb* access) { return call(access, &fms_vector::fms_read); }
bool direct_read_next(arb* access) { return call(access, &fms_vector::fms_rdnxt); }
bool direct_rewrite(arb* access) { return call(access, &fms_vector::fms_rewrite); }
bool direct_del(arb* access) { return call(access, &fms_vector::fms_del); }
bool direct_release(arb* access) { return call(access, &fms_vector::fms_release); }

uint8_t* direct_read_next_rec(arb* access, uint16_t mode) {
  // Replaces the whole mode word, so no bit of an earlier call survives; kFirst (0x0004) becomes
  // 0x0104.
  access->mode = static_cast<uint16_t>(mode | arb_mode::kLocate);
  return call(access, &fms_vector::fms_rdnxt) ? access->record : nullptr;
}

bool direct_close(arb* access, uint16_t mode) {
  access->mode = mode;
  return call(access, &fms_vector::fms_close);
}

}  // namespace

RecordCalls direct_record_calls() {
  // The order must follow the members of RecordCalls; seven of them share one signature, so a swap
  // would still compile.
  return {direct_write, direct_start,     direct_read_next_rec, direct_close,  direct_read,
          direct_read_next, direct_rewrite, direct_del,         direct_release};
}

RecordCalls record_calls = direct_record_calls();

}  // namespace vorn

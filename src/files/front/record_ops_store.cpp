// The record operations that change a file: write, rewrite, delete and
// release, with the trimming of variable-length records.
#include <algorithm>

#include "files/status/file_status.h"
#include "files/front/record_operations.h"
#include "files/front/record_ops_internal.h"

namespace vorn {

namespace {

// The length a variable-length record is stored with: its trailing bytes
// that equal the file's record image (zeros without one) are left out, never
// cutting into the keys (the file's minimum record length, at least 1).
uint16_t trimmed_length(const arb* access, const pfb* physical) {
  uint16_t length = access->buffer_size ? std::min(physical->record_length, access->buffer_size)
                                        : physical->record_length;
  const uint16_t minimum = std::max<uint16_t>(physical->key_section.min_record_length, 1);
  const uint8_t* image = physical->record_image;
  while (length > minimum) {
    const uint8_t fill = image ? image[length - 1] : 0;
    if (access->record[length - 1] != fill) break;
    --length;
  }
  return length;
}

// A fixed-length record: the file's length, within the caller's buffer.
uint16_t whole_length(const arb* access, const pfb* physical) {
  return access->buffer_size ? std::min(physical->record_length, access->buffer_size) : physical->record_length;
}

// Writes or rewrites through slot. A record length of 0 asks for the
// record as the file keeps it: a variable-length record trimmed, a
// fixed-length one whole (a driver given 0 would store no bytes of it).
bool store(arb* access, STRM* stream, StreamOperation fms_vector::*slot) {
  const pfb* physical = stream->file->physical;
  const bool computed = access->record_length == 0 && access->record;
  if (computed)
    access->record_length = physical->variable_length ? trimmed_length(access, physical) : whole_length(access, physical);
  const bool ok = driver_call(access, stream, slot);
  if (computed) access->record_length = 0;
  return ok;
}

}  // namespace

bool fm_write(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  stream->state = kStrmOpen;  // a write leaves the stream unpositioned
  return store(access, stream, &fms_vector::fms_write);
}

bool fm_rewrite(arb* access) {
  STRM* stream = ready_stream(access);
  return stream && store(access, stream, &fms_vector::fms_rewrite);
}

bool fm_del(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  if (stream->file->physical->organisation != kOrganisationKeyed) {
    access->status = kFmNotKeyed;
    return false;
  }
  return driver_call(access, stream, &fms_vector::fms_del);
}

bool fm_release(arb* access) {
  STRM* stream = existing_stream(access);
  return stream && driver_call(access, stream, &fms_vector::fms_release);
}

}  // namespace vorn

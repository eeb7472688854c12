// Record helpers of the dictionary compile (dictionary_context.h).
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_services.h"
#include "core/text_utils.h"
#include "dictionary/dictionary_context.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/driver_interface/record_calls.h"

namespace vorn {

namespace {

// Reads the status the failed call left in the access block, so it must run before another call on
// the same block.
uint32_t status_of(bool ok, const arb* file) { return ok ? 0 : (file ? file->status : kFmNoStream); }

}  // namespace

uint32_t dd_read(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                 uint16_t out_size, bool hold) {
  if (!file) return kFmNoStream;
  return status_of(read_by_key(file, key_number, key, key_length, out, out_size, hold ? arb_mode::kHold : 0), file);
}

uint32_t dd_write(arb* file, const uint8_t* record, uint16_t length) {
  if (!file) return kFmNoStream;
  return status_of(write_from(file, record, length), file);
}

uint32_t dd_rewrite(arb* file, const uint8_t* record, uint16_t length) {
  if (!file) return kFmNoStream;
  return status_of(rewrite_from(file, record, length), file);
}

uint32_t dd_release(arb* file) {
  if (!file) return kFmNoStream;
  return status_of(release_held(file), file);
}

uint32_t dd_delete_held(arb* file) {
  if (!file) return kFmNoStream;
  // The delete call takes nothing but the access block, so the mode is set in the block
  // beforehand. The caller must still hold the record from its last read.
  file->mode = 0;
  return status_of(record_calls.del(file), file);
}

// Walks the range through its own access block, so a visitor must rewrite, release or delete a
// held record through the block it is handed, not through file. The visitor may use other files
// meanwhile, as the domain compile does when it rewrites FILE records during a FIELD scan.
uint32_t dd_scan(arb* file, uint8_t key_number, const uint8_t* prefix, uint16_t prefix_length, uint16_t record_size,
                 bool hold, const char* attach_failure, const std::function<bool(const ScannedRecord&)>& visit) {
  if (!file) return kFmNoStream;
  arb* scan = fm_attach_prefix(file, key_number, prefix, prefix_length, ctl.cur_level);
  if (!scan) {
    err_report(file->status, attach_failure, "DD1", __LINE__);
    // A failed attach never comes back as 0, which callers would take for a scan stopped by visit.
    return file->status ? file->status : kFmNoStream;
  }
  // One buffer serves the whole scan: the bytes a visitor gets are overwritten by the next read,
  // so it must copy what it wants to keep.
  std::vector<uint8_t> buffer(record_size);
  uint32_t status = kFmNotFound;
  if (start_at(scan, key_number, prefix_length ? prefix : nullptr, prefix_length)) {
    uint16_t length = 0;
    while (true) {
      if (!read_next_into(scan, buffer.data(), record_size, &length, hold ? arb_mode::kHold : 0)) {
        status = scan->status;
        break;
      }
      if (!visit({scan, buffer.data(), length})) {
        status = 0;
        break;
      }
    }
  } else {
    status = scan->status;
  }
  // A hold the visitor left is given back with the scan's access block.
  release_held(scan);
  // The result was copied out of the scan's block earlier, since the block is not to be used after
  // the detach.
  fm_detach_or_report(scan, "DD1", __LINE__);
  // An empty range ends with "not found" whichever way the driver says it.
  return status == kFmKeyNotFound ? kFmNotFound : status;
}

// Copies exactly 22 bytes, so name22 must be blank-padded to full width; a terminator is not
// looked for.
std::array<uint8_t, 23> byte_and_name(uint8_t first, const uint8_t* name22) {
  std::array<uint8_t, 23> key{};
  key[0] = first;
  std::memcpy(key.data() + 1, name22, 22);
  return key;
}

// Both words must be all ones; a stamp with only one such word counts as set.
bool stamp_is_none(const uint8_t* record, size_t offset) {
  return get_u32(record, offset) == kNoStamp && get_u32(record, offset + 4) == kNoStamp;
}

void put_stamp(uint8_t* record, size_t offset, uint32_t day, uint32_t time) {
  put_u32(record, offset, day);
  put_u32(record, offset + 4, time);
}

void put_no_stamp(uint8_t* record, size_t offset) { put_stamp(record, offset, kNoStamp, kNoStamp); }

void put_stamp_now(uint8_t* record, size_t offset) {
  uint32_t day = 0, time = 0;
  // Day and time come from one call, so they belong to the same moment.
  ss_now(&day, &time);
  put_stamp(record, offset, day, time);
}

// "AB" padded to 22 characters gives 2; an all-blank text gives 0, which is_blank relies on.
size_t trimmed_length(const uint8_t* text, size_t width) {
  return static_cast<size_t>(ut_trim_len(reinterpret_cast<const char*>(text), static_cast<int>(width)));
}

bool is_blank(const uint8_t* text, size_t width) { return trimmed_length(text, width) == 0; }

}  // namespace vorn

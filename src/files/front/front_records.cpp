// The installing of the record operations as the record calls of the code
// below them (files/driver_interface/record_calls.h), and the helpers with
// which the front reads and writes its own system files.
#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "files/driver_interface/driver_vector.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

// The arb fields a helper borrows, put back when it ends.
class Borrowed {
 public:
  // Copies the seven fields at once, so the arb must not be null; the two keyed reads test for
  // that before they build one.
  explicit Borrowed(arb* a)
      : a_(a), record_(a->record), key_(a->key), partial_(a->partial_key_end), buffer_size_(a->buffer_size),
        key_length_(a->key_length), mode_(a->mode), key_number_(a->key_number) {}
  // Runs on each way out of a helper, after its return value has been worked out. Status and
  // record length are not among the saved fields, so callers can still read what the call left
  // there.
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
  // A partial key end left from the caller's own key would point outside the borrowed one.
  access->partial_key_end = nullptr;
}

}  // namespace

void install_front_record_calls() {
  // Filled by position, so the order must match the members of record_calls. The helpers below
  // call through this table and need it installed first.
  record_calls = {fm_write, fm_start, fm_rdnxt_rec, fm_close, fm_read, fm_rdnxt, fm_rewrite, fm_del, fm_release};
}

bool read_by_key(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                 uint16_t out_size, uint16_t extra_mode) {
  if (!access) return false;
  Borrowed keep(access);
  set_key(access, key_number, key, key_length);
  access->record = out;
  access->buffer_size = out_size;
  access->mode = static_cast<uint16_t>(arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual | extra_mode);
  return record_calls.read(access);
}

bool read_by_record_key(arb* access, uint8_t key_number, uint8_t* record, uint16_t size, uint16_t extra_mode) {
  if (!access) return false;
  Borrowed keep(access);
  set_key(access, key_number, nullptr, 0);
  access->record = record;
  access->buffer_size = size;
  // Without kKeyFromBuffer the null key set above is not used: the key fields must already be
  // filled in record, which the read then overwrites.
  access->mode = static_cast<uint16_t>(arb_mode::kKeyEqual | extra_mode);
  return record_calls.read(access);
}

bool start_at(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length) {
  bool started = false;
  {
    // The inner block makes the restore happen before key_number is set below; in one shared scope
    // the destructor would put the old key number back.
    Borrowed keep(access);
    set_key(access, key_number, key, key_length);
    access->mode = key ? arb_mode::kKeyFromBuffer : arb_mode::kFirst;
    started = record_calls.start(access);
  }
  // Reads next follow the access block's key: it stays the key started on.
  access->key_number = key_number;
  return started;
}

bool read_next_into(arb* access, uint8_t* out, uint16_t out_size, uint16_t* length, uint16_t extra_mode) {
  Borrowed keep(access);
  access->record = out;
  access->buffer_size = out_size;
  access->mode = extra_mode;
  // On failure length stays untouched, and the status left in the arb tells the end of the file
  // from an error.
  if (!record_calls.read_next(access)) return false;
  if (length) *length = access->record_length;
  return true;
}

const uint8_t* read_next_in_place(arb* access, uint16_t* length) {
  Borrowed keep(access);
  access->mode = arb_mode::kLocate;
  if (!record_calls.read_next(access)) return nullptr;
  *length = access->record_length;
  // The pointer is fetched before keep restores the caller's record field, so the caller gets the
  // located record and not its old buffer.
  return access->record;
}

namespace {
// Writes or rewrites one whole record from the caller's bytes.
bool store(arb* access, const uint8_t* record, uint16_t length, bool (*call)(arb*)) {
  Borrowed keep(access);
  access->record = const_cast<uint8_t*>(record);
  access->buffer_size = length;
  // Not a borrowed field: the arb still holds this length after the call.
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
  Borrowed keep(access);
  access->mode = 0;
  return record_calls.release(access);
}

bool copy_all_records(arb* source, arb* dest, const char* failure, const char* module) {
  constexpr uint16_t kLongestRecord = 32767;
  std::vector<uint8_t> record(kLongestRecord);
  uint16_t length = 0;
  // An absent status here is no failure, as with an empty source; the first read below then
  // settles the result.
  if (!start_at(source, 0, nullptr, 0) && !fm_absent(source->status)) {
    err_report(source->status, failure, module, __LINE__);
    return false;
  }
  // Runs in the order of key 0, which start_at left in source. Each record is written with its own
  // length: one of 100 bytes goes out as 100, not 32767.
  while (read_next_into(source, record.data(), kLongestRecord, &length)) {
    if (write_from(dest, record.data(), length)) continue;
    // Records written before the failure stay in dest.
    err_report(dest->status, failure, module, __LINE__);
    return false;
  }
  // The loop ends alike at the end of source and on a read error; only the status separates them.
  if (fm_absent(source->status)) return true;
  err_report(source->status, failure, module, __LINE__);
  return false;
}

}  // namespace vorn

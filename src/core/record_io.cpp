/*
 * Performs a single keyed read or write through an arb on the caller's own buffers. Lent saves
 * five fields when constructed, and its destructor puts them back on every way out, a failed call
 * included. The key number, the mode and partial_key_end are not saved, so they stay as set here
 * after the call.
 */
#include "core/record_io.h"

#include "files/access_block.h"
#include "files/record_calls.h"

namespace vorn {

namespace {

// The arb fields a call borrows.
struct Lent {
  explicit Lent(arb* a)
      : file(a), record(a->record), key(a->key), buffer_size(a->buffer_size), record_length(a->record_length),
        key_length(a->key_length) {}
  ~Lent() {
    file->record = record;
    file->key = key;
    file->buffer_size = buffer_size;
    file->record_length = record_length;
    file->key_length = key_length;
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  arb* file;
  uint8_t* record;
  uint8_t* key;
  uint16_t buffer_size, record_length, key_length;
};

}  // namespace

bool read_by_key_into(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                      uint16_t out_size, uint16_t* length) {
  Lent lent(file);
  file->record = out;
  file->buffer_size = out_size;
  file->key = const_cast<uint8_t*>(key);
  file->key_length = key_length;
  file->key_number = key_number;
  file->partial_key_end = nullptr;
  file->mode = arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual;
  if (!record_calls.read(file)) return false;
  // Must be copied out before the return, because Lent then puts the arb's old record_length back.
  if (length) *length = file->record_length;
  return true;
}

bool write_record_from(arb* file, const uint8_t* record, uint16_t length) {
  Lent lent(file);
  file->record = const_cast<uint8_t*>(record);
  file->buffer_size = length;
  file->record_length = length;
  file->mode = 0;
  return record_calls.write(file);
}

}  // namespace vorn

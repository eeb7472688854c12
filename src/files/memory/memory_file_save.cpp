// Memory files: saving a whole file to an open file and loading it back.
//
// Save stream (binding: compiled-process files keep their sub-files in it):
//   record 1            4 bytes: the record count, unsigned 32-bit
//                       little-endian; 0 when there is no file to save, and
//                       then nothing follows.
//   records 2..count+1  the file's records, one stream record each, in the
//                       order of key number 0 (slot order in a file without
//                       keys): the record length for fixed-length files, the
//                       length read for variable-length files.
// How each record is framed is the output file's own business: the records
// go through the record interface on the output file.
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"
#include "files/driver_interface/record_calls.h"

namespace vorn {

namespace {

// The record fields of an arb, kept aside while the save or load borrows it.
struct SavedRecordFields {
  explicit SavedRecordFields(arb* a)
      : access(a), record(a->record), buffer_size(a->buffer_size), record_length(a->record_length), mode(a->mode),
        key_number(a->key_number) {}
  void restore() const {
    access->record = record;
    access->buffer_size = buffer_size;
    access->record_length = record_length;
    access->mode = mode;
    access->key_number = key_number;
  }
  arb* access;
  uint8_t* record;
  uint16_t buffer_size, record_length, mode;
  uint8_t key_number;
};

bool write_record(arb* output, uint8_t* record, uint16_t length) {
  output->record = record;
  output->buffer_size = length;
  output->record_length = length;
  output->mode = 0;
  return record_calls.write(output);
}

}  // namespace

bool mm_save_fi(arb* output, arb* input) {
  const mfb* file = nullptr;
  if (input) {
    const mpb* stream = stream_block(input->owner ? input->owner->current : nullptr);
    if (!stream) {
      sys_err("MM", __LINE__, "mm_save_fi() - missing strm");
      return false;
    }
    file = stream->mpb_mfb;
  }
  const uint32_t count = file ? file->record_count : 0;
  const SavedRecordFields output_fields(output);
  uint8_t count_record[4];
  put_u32(count_record, 0, count);
  if (!write_record(output, count_record, sizeof count_record)) {
    output_fields.restore();
    return false;
  }
  uint32_t written = 0;
  if (count) {
    const SavedRecordFields input_fields(input);
    input->key_number = 0;
    input->mode = arb_mode::kFirst;
    if (record_calls.start(input)) {
      while (written < count) {
        uint8_t* record = record_calls.read_next_rec(input, 0);
        if (!record) break;
        const uint16_t length = file->fixed_length ? file->record_length : input->record_length;
        if (!write_record(output, record, length)) {
          input_fields.restore();
          output_fields.restore();
          return false;
        }
        ++written;
      }
    }
    input_fields.restore();
  }
  output_fields.restore();
  if (written < count) {
    // A save that holds fewer records than its count would load as a
    // damaged file: it is a failure, not a success.
    sys_err("MM", __LINE__, "record count mismatch");
    output->status = kFmNotFound;
    return false;
  }
  return true;
}

bool mm_load_fi(MemoryFileLoad& load, arb* input) {
  load.result = nullptr;
  load.status = load.os_error = 0;
  const uint8_t* first = record_calls.read_next_rec(input, 0);
  if (!first) {
    load.status = input->status;
    return false;
  }
  if (input->record_length < 4) {
    sys_err("MM", __LINE__, "mm_load_fi() - bad record count");
    load.status = kFmNotFound;
    return false;
  }
  const uint32_t count = get_u32(first, 0);
  if (count == 0) return true;
  arb* made = load.create(count, load.status, load.os_error);
  if (!made) return false;
  const SavedRecordFields made_fields(made);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* record = record_calls.read_next_rec(input, 0);
    bool written = false;
    if (!record) load.status = kFmNotFound;
    else if (!(written = write_record(made, record, input->record_length))) {
      load.status = made->status;
      load.os_error = made->os_error;
    }
    if (!written) {
      made_fields.restore();
      record_calls.close(made, arb_mode::kRemoveFile);
      return false;
    }
  }
  made_fields.restore();
  made->key_number = 0;
  made->mode = arb_mode::kFirst;
  record_calls.start(made);
  load.result = made;
  return true;
}

}  // namespace vorn

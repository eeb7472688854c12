// Whole files: existence, path and identity; stream files (the format is
// described in file_copies.h); the copy of a file's records.
#include "files/front/file_copies.h"

#include <cstring>
#include <vector>

#include "core/control_block.h"
#include "core/error_report.h"
#include "files/driver_interface/driver_vector.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {

constexpr size_t kLargestRecord = 0xFFFF;

// The record buffer of an arb, lent for the length of a call and given back.
class LentBuffer {
 public:
  LentBuffer(arb* access, uint8_t* buffer, uint16_t size)
      : access_(access), record_(access->record), size_(access->buffer_size) {
    access->record = buffer;
    access->buffer_size = size;
  }
  ~LentBuffer() {
    access_->record = record_;
    access_->buffer_size = size_;
  }
  LentBuffer(const LentBuffer&) = delete;
  LentBuffer& operator=(const LentBuffer&) = delete;

 private:
  arb* access_;
  uint8_t* record_;
  uint16_t size_;
};

bool write_record(arb* access, const uint8_t* bytes, uint16_t length) {
  std::vector<uint8_t> copy(bytes, bytes + length);
  const LentBuffer lent(access, copy.data(), length);
  access->record_length = length;
  access->mode = 0;
  return fm_write(access);
}

bool write_marker(arb* stream, uint8_t marker) { return write_record(stream, &marker, 1); }

bool start_first(arb* access) {
  access->key_number = 0;
  access->key = nullptr;
  access->mode = arb_mode::kFirst;
  return fm_start(access);
}

bool is_memory_file(const STRM* stream) { return stream->file->physical->kind == kStorageMemory; }

// Closes a file the caller made, removing it. The close frees the arb: the
// caller takes its status first.
void remove_made(arb* access) { fm_close_or_report(access, arb_mode::kRemoveFile, "FMFI", __LINE__); }

}  // namespace

namespace {

enum class StructCheck { kMatches, kMissing, kRefused };

// A data file is only there as the dictionary describes it when its STRUCT
// file holds the structure the dictionary expects. A refusal leaves its
// status in fd.
StructCheck check_struct_file(fdb& fd) {
  fdb st;
  arb* check = open_struct_file(fd, 0, st);
  if (!check) {
    if (st.status == kFmFileNotFound) return StructCheck::kMissing;
    fd.status = st.status;
    fd.os_errno = st.os_errno;
    return StructCheck::kRefused;
  }
  const bool ok = fm_chk_struct(check);
  const uint32_t status = check->status;
  fm_close_or_report(check, 0, "FMFI", __LINE__);
  if (ok) return StructCheck::kMatches;
  fd.status = status;
  return StructCheck::kRefused;
}

}  // namespace

bool fm_locate(fdb& fd) {
  fd.status = 0;
  adjust_restructure_copy(fd);
  if (disk_data_file(fd) && stamp_unknown(fd.stamp) && !fm_get_struct_date(fd)) return false;
  const uint32_t options = fd.options;
  fd.options &= ~fm_option::kJoinGroup;
  lfb* file = alloc_lfb(fd, fd.first_word);
  fd.options = options;
  if (!file) return false;
  if (file->physical->opened) {
    free_lfb(file, false);
    return true;
  }
  STRM* stream = current_stream(file->master);
  if (!stream) {
    sys_err("FMFI", __LINE__, "fm_locate() - missing current stream");
    free_lfb(file, false);
    return false;
  }
  StructCheck structure = StructCheck::kMatches;
  if (disk_data_file(fd) && !(options & (fm_option::kOwnerLevel | fm_option::kNoStructChecks)))
    structure = check_struct_file(fd);
  if (structure == StructCheck::kRefused) {
    free_lfb(file, false);
    return false;
  }
  arb* access = file->master;
  bool exists = stream->vector && stream->vector->fms_exists && stream->vector->fms_exists(access, stream);
  if (!exists) {
    fd.status = access->status ? access->status : kFmFileNotFound;
    fd.os_errno = access->os_error;
  } else if (structure == StructCheck::kMissing) {
    // The data file is there, but not as a file the dictionary knows: an
    // open that checks its structure would fail the same way.
    fd.status = kFmNoStructFile;
    exists = false;
  }
  free_lfb(file, false);
  return exists;
}

bool fm_get_path(arb* access, txt_desc* out) {
  *out = {};
  const STRM* stream = current_stream(access);
  if (!stream || !stream->vector || !stream->vector->fms_get_path) return false;
  STRM copy = *stream;
  if (!stream->vector->fms_get_path(access, &copy)) return false;
  out->len = static_cast<uint16_t>(copy.driver_word);
  out->text = static_cast<const char*>(copy.driver_block);
  return true;
}

bool fm_file_info(const arb* access, FileIdentity* out) {
  if (!access) return false;
  const STRM* stream = current_stream(access);
  const lfb* file = stream ? stream->file : nullptr;
  if (!file) {
    const MARB* group = group_of(access);
    file = group ? first_in<lfb>(group->files) : nullptr;
  }
  if (!file || !file->lfn) return false;
  std::memcpy(out->data(), file->lfn + kLfnRecord.field("first_word").offset, kFdbIdentitySize);
  return true;
}

void fm_save_file(arb* stream, arb* source) {
  STRM* from = current_stream(source);
  if (!from) {
    source->status = kFmNoStream;
    return;
  }
  if (is_memory_file(from)) {
    mm_save_fi(stream, source);
    return;
  }
  if (!start_first(source)) {
    stream->status = source->status;
    stream->os_error = source->os_error;
    return;
  }
  // A source without a record buffer of its own reads into a lent one.
  std::vector<uint8_t> own(source->record ? 0 : kLargestRecord);
  const LentBuffer lent(source, source->record ? source->record : own.data(),
                        source->record ? source->buffer_size : static_cast<uint16_t>(kLargestRecord));
  source->mode = 0;
  while (fm_rdnxt(source)) {
    const uint16_t length = source->record_length ? source->record_length : source->buffer_size;
    if (length == 1 && !write_marker(stream, kStreamEscape)) return;
    if (!write_record(stream, source->record, length)) return;
    source->mode = 0;
  }
  if (source->status != kFmNotFound) {
    // A read that failed before the end: the stream stays without its end
    // record, so that no load takes it for the whole file.
    stream->status = source->status;
    stream->os_error = source->os_error;
    return;
  }
  stream->status = 0;
  write_marker(stream, kStreamEnd);
}

bool fm_load_file(fdb& fd, arb* stream, uint32_t level) {
  if (fd.kind == kMemoryFile) {
    MemoryFileLoad load = fm_memory_load(fd, level);
    bool loaded = mm_load_fi(load, stream);
    if (loaded && !load.result) {
      // The saved file was empty, and the driver made nothing: the loaded
      // file is there all the same, empty, as the caller was promised.
      load.result = load.create(0, load.status, load.os_error);
      loaded = load.result && start_first(load.result);
    }
    fd.arb = load.result;
    if (!loaded) {
      fd.status = load.status;
      fd.os_errno = load.os_error;
    }
    return loaded;
  }
  fd.options = (fd.options | fm_option::kKeepOpen) & ~fm_option::kDeferredOpen;
  if (!fm__create(fd, level)) return false;
  arb* made = fd.arb;
  if (fd.status == kFmAlreadyCreated) {
    // Loading would mix the stream into records already there, and a
    // failure would remove them: an existing file is left alone.
    fm_close_or_report(made, 0, "FMFI", __LINE__);
    fd.arb = nullptr;
    return false;
  }
  std::vector<uint8_t> buffer(kLargestRecord);
  const LentBuffer lent(stream, buffer.data(), static_cast<uint16_t>(kLargestRecord));
  bool escaped = false;
  for (;;) {
    stream->mode = 0;
    if (!fm_rdnxt(stream)) {
      made->status = kFmNotFound;  // the stream ended without its end record
      break;
    }
    const uint16_t length = stream->record_length;
    if (length == 1 && !escaped) {
      if (buffer[0] != kStreamEscape) {
        fd.status = 0;
        if (start_first(made)) return true;
        fd.status = made->status;
        return false;
      }
      escaped = true;
      continue;
    }
    escaped = false;
    if (!write_record(made, buffer.data(), length)) break;
  }
  fd.status = made->status;
  fd.os_errno = made->os_error;
  remove_made(made);
  fd.arb = nullptr;
  return false;
}

bool fm_copy_records(fdb& target, fdb& source) {
  target.options |= fm_option::kKeepOpen | (target.dir_kind == kDirStruct ? fm_option::kNoStructFile : 0);
  target.size_hint = source.size_hint;
  target.access = 15;
  target.share = 15;
  if (!fm__create(target, ctl.sys_level)) return false;
  arb* to = target.arb;
  if (!fm_open(source, ctl.family_level, 0, 15, 15)) {
    fm_close_or_report(to, 0, "FMFI", __LINE__);
    return false;
  }
  arb* from = source.arb;
  std::vector<uint8_t> buffer(source.rec_len ? source.rec_len : kLargestRecord);
  bool started = false;
  uint32_t status = 0, write_status = 0;
  {
    // The buffer is given back before the close frees the arb it was lent to.
    const LentBuffer lent(from, buffer.data(), static_cast<uint16_t>(buffer.size()));
    started = start_first(from);
    from->mode = 0;
    while (started && fm_rdnxt(from)) {
      if (!write_record(to, buffer.data(), from->record_length)) {
        err_report(to->status, "Bad destination file write", "FMFI", __LINE__);
        if (!write_status) write_status = to->status;
      }
      from->mode = 0;
    }
    status = from->status;
  }
  fm_close_or_report(from, 0, "FMFI", __LINE__);
  // A copy whose file does not close is not whole either (reported).
  if (!fm_close_or_report(to, 0, "FMFI", __LINE__) && !write_status) write_status = kFmOtherError;
  if (!started) {
    source.status = status;
    return false;
  }
  if (status != kFmNotFound) {
    source.status = status;
    return false;
  }
  // The copy went on past a record it could not write, but it is not whole.
  target.status = write_status;
  return write_status == 0;
}

}  // namespace vorn

// The native driver's format check of a file it opens or creates: the
// upgrade of data files of the older formats, a new header for an index
// file without a valid one, and the index definitions of the file's keys
// (found in the index file, or added and filled from the records).
#include <cstdio>

#include "core/error_report.h"
#include "core/exit_codes.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/native/native_driver_internal.h"
#include "files/descriptors/record_locks.h"

namespace vorn {

namespace {

// Set once a file has passed the check in the current format: an old file
// met before that means the program runs against files of an older
// release, which it must not upgrade behind their owners' backs.
bool current_file_met = false;

constexpr const char* kUpgrading = "Performing Some Routine Maintenance (Upgrading File Format) ... Please Wait";
constexpr const char* kRebuilding = "Performing Some Routine Maintenance (Rebuilding Data Index) ... Please Wait";

// The status window, shown once and removed at the end of the check.
class StatusWindow {
 public:
  void show(const char* text) {
    if (shown_) return;
    shown_ = true;
    if (native_status_window.show) native_status_window.show(text);
  }
  ~StatusWindow() {
    if (shown_ && native_status_window.remove) native_status_window.remove();
  }

 private:
  bool shown_ = false;
};

// The whole-file locks of the data and index files, held for the check;
// the writer lock comes first, as in every change (the upgrade and the new
// indexes are changes), so that no two copies wait for each other.
class FormatLocks {
 public:
  explicit FormatLocks(const brf_file* file) : file_(file) {}
  uint16_t take() {
    if (!brf_writer_lock(file_, true)) return kBrfUnavailable;
    writer_ = true;
    if (!lock_position(file_->slot, 0, true, true)) return kBrfSeekFailed;
    data_ = true;
    if (file_->index) {
      if (!lock_position(file_->index->slot, 0, true, true)) return kBrfUnavailable;
      index_ = true;
    }
    return kBrfOk;
  }
  ~FormatLocks() {
    if (index_) lock_position(file_->index->slot, 0, false, false);
    if (data_) lock_position(file_->slot, 0, false, false);
    if (writer_) brf_writer_lock(file_, false);
  }

 private:
  const brf_file* file_;
  bool writer_ = false;
  bool data_ = false;
  bool index_ = false;
};

struct AccessHolder {
  brf_access* access;
  ~AccessHolder() { brf_free_access(access); }
};

uint8_t comparison_type(uint8_t data_type) {
  switch (data_type) {
    case 1:
    case 2: return keyfile::kCmpBytes;
    case 4: return keyfile::kCmpPacked;
    case 8: return keyfile::kCmpBinary;
    default: return 0;
  }
}

// Appends the segments of key to out; false past 16 segments.
bool append_segments(bt_keydef* out, const kdb& key) {
  const bool turned = key.order != '+' && key.order != ' ';
  for (uint8_t i = 0; i < key.seg_count; ++i) {
    if (out->segment_count >= keyfile::kMaxSegments) return false;
    const key_seg& seg = key.segs[i];
    uint8_t order = seg.order;
    if (turned) order = order == '-' ? '+' : '-';
    bt_segment& s = out->segments[out->segment_count++];
    s.type = static_cast<uint8_t>(comparison_type(seg.type) | (order == '-' ? keyfile::kCmpDescending : 0));
    s.length = static_cast<uint8_t>(seg.length & 0xFF);
    s.offset = seg.offset;
  }
  return true;
}

// Finds or adds the index of every file key; the index numbers go into the
// entry. The first failure ends the walk.
uint16_t define_indexes(u_pfile* entry, const lfb* file, brf_access* access, StatusWindow& window, bool repair) {
  const pfb* physical = file->physical;
  const PfbKeys& keys = physical->key_section;
  const brf_file* f = entry->file;
  if (keys.key_count == 0) return kBrfOk;
  if (get_u8(f->index->header, keyfile::kHdrIndexCount) == 0 && f->header.end_of_file > datafile::kHeaderBlock)
    window.show(kRebuilding);
  for (uint16_t k = 0; k < keys.key_count; ++k) {
    const kdb& key = keys.keys[k];
    bt_keydef def;
    if (uint16_t st = u_bld_bt_key(&def, key, keys.keys[0])) return st;
    const bool with_null = (key.flags & kKeyLoadNull) && physical->record_image;
    const uint16_t st = brf_add_key(access, &def, repair, with_null, physical->record_image, physical->record_length);
    if (st != kBrfOk && st != kBrfNewIndex) return st;
    entry->index_numbers[key.key_no] = static_cast<int16_t>(def.number);
  }
  entry->key_count = keys.key_count;
  return kBrfOk;
}

// A file without header (fixed-length records without index) is always in
// the current format.
uint16_t version_of(const brf_file* f) { return f->bare ? datafile::kVersion : f->header.version; }

// What makes the file damaged, or what it lacks that only a repair would
// give it (null: nothing). A header with the version of a new file is only
// ever made in memory, for a data file of no byte.
const char* unmendable(const brf_file* f, bool repair) {
  if (f->bare) return nullptr;
  // Only a header of a new file asks the file's size: every open checks.
  if (f->header.version == datafile::kVersionNew) {
    FileInfo info;
    const bool has_bytes = fd_info(f->slot, &info) != 0 || info.size != 0;
    if (has_bytes) return "damaged data file header";
  }
  if (repair) return nullptr;
  if (f->header.version == datafile::kVersionNew) return "data file without header (not mended when opened for reading)";
  if (f->index && bt_header_is_new(f->index)) return "index file without a valid header (not mended when opened for reading)";
  return nullptr;
}

}  // namespace

void forget_current_file_met() { current_file_met = false; }

uint16_t u_bld_bt_key(bt_keydef* out, const kdb& key, const kdb& primary) {
  *out = bt_keydef{};
  if (!append_segments(out, key)) return kBrfNoIndex;
  if ((key.flags & kKeyDup) && !append_segments(out, primary)) return kBrfNoIndex;
  return kBrfOk;
}

namespace {

uint16_t check_format(u_pfile* entry, const lfb* file, bool upgrade, bool repair) {
  brf_file* f = entry->file;
  if (const char* damage = unmendable(f, repair)) {
    sys_err(kUnixio, __LINE__, "u_chk_format() - %s.dat: %s", entry->path, damage);
    return f->index && bt_header_is_new(f->index) ? kBrfBadIndex : kBrfDamaged;
  }
  uint16_t st = kBrfOk;
  AccessHolder holder{brfaccess(&st, f, 0)};
  brf_access* access = holder.access;
  if (!access) return st;
  StatusWindow window;
  FormatLocks locks(f);
  // A file open only for reading is never upgraded: the check then only
  // reads, under the read locks its reads take themselves.
  if (f->read_only && upgrade) {
    if (version_of(f) != datafile::kVersion)
      sys_err(kUnixio, __LINE__, "u_chk_format() - %s.dat: older file format, not upgraded while it may only be read",
              entry->path);
    upgrade = false;
  }
  if (upgrade && (version_of(f) != datafile::kVersion || f->index))
    if (uint16_t lst = locks.take()) return lst;

  if (upgrade && version_of(f) != datafile::kVersion) {
    brf_read_hdr(f);
    const uint16_t version = version_of(f);
    if (version != datafile::kVersion) {
      const bool old = version != datafile::kVersionNew;
      if (old && get_uint(file->lfn, kLfnRecord.field("directory_kind")) == kDirData) window.show(kUpgrading);
      if (old && !current_file_met) {
        std::fputs("Attempting to run 2.0.0 against 1.8.40-Apps and Sys Admin files\n", stderr);
        exit_with_code(1);
      }
      if (uint16_t cst = brf_convert(access)) return cst;
    }
  }
  if (f->index && bt_header_is_new(f->index))
    if (uint16_t ist = brf_renew_index_header(access)) return ist;

  uint16_t result = kBrfOk;
  if (version_of(f) == datafile::kVersion) {
    if (f->index) {
      if (bt_header_is_new(f->index)) result = kBrfBadIndex;
      else result = define_indexes(entry, file, access, window, repair);
    }
    current_file_met = true;
  } else {
    result = kBrfBadIndex;
  }
  return result;
}

}  // namespace

uint16_t u_chk_format(u_pfile* entry, const lfb* file, bool upgrade, bool repair) {
  const brf_file* f = entry->file;
  std::vector<uint8_t> asked = format_check_asked(file, upgrade, repair);
  if (format_proof_holds(entry->format_proof, f, asked)) {
    entry->index_numbers = entry->format_proof.index_numbers;
    entry->key_count = entry->format_proof.key_count;
    current_file_met = true;
    return kBrfOk;
  }
  entry->format_proof = {};
  uint64_t before = 0;
  const bool known = brf_quiet_change_number(f, &before);
  const uint16_t st = check_format(entry, file, upgrade, repair);
  if (st == kBrfOk)
    entry->format_proof = prove_format(f, known, before, std::move(asked), entry->index_numbers, entry->key_count);
  return st;
}

}  // namespace vorn

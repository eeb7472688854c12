// STRUCT files and the structure checks of data files.
//
// The STRUCT file of a data file keeps the structure the data file was
// created with, so that a later open can tell whether the dictionary still
// describes the stored records. It is a disk file of directory kind 2
// ("Struct") with the data file's identity, without keys (organisation 2),
// of fixed records of 1016 bytes, in this order:
//
//   record 1        header: u32 LE at 0 the number of INITIAL records that
//                   follow, u32 LE at 4 the number of ELEMENT records that
//                   follow; bytes 8-1015 zero
//   record 2        the data file's FILE design record (304 bytes) as it was
//                   at creation, bytes 304-1015 zero
//   records 3 ...   every INITIAL design record whose first 8 bytes are the
//                   file name, in key order, each as stored (13 to 1013
//                   bytes) and zero-filled to 1016
//   then            every ELEMENT design record (592 bytes) whose file name
//                   (bytes 56-63) is the file name, in the order of ELEMENT
//                   key 2, zero-filled to 1016
//
// A data file's structure stamp (two u32) lives in its FILE record (bytes
// 132-139, after the compile stamp at 124-131), in its SYSDIR entry
// (568-575), in the STRUCT file's copy of FILE, in the physical file block
// and in the structure-date cache.
#include <cstring>
#include <string_view>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/record_file/headerless_files.h"
#include "files/driver_interface/record_calls.h"

namespace vorn {

namespace {

constexpr uint16_t kStructRecord = kStructRecordLength;
constexpr uint32_t kFileStructStamp = 132;
constexpr uint32_t kFileCompileStamp = 124;
constexpr uint32_t kElementCompileStamp = 84;
constexpr uint32_t kElementFileName = 56;
constexpr uint32_t kSysdirStamp = 568;

bool all_ones(uint32_t word) { return word == 0xFFFFFFFF; }

// A design file of one application, opened for reading at the system level.
class DesignFile {
 public:
  using Builder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
  DesignFile(Builder build, std::string_view appl, std::string_view ver) {
    build(fd_, KeyArray(keys_), SegArray(segs_), appl, ver);
    open_ = fm_open(fd_, ctl.sys_level, 0, 1, 15);
  }
  ~DesignFile() { close(); }
  DesignFile(const DesignFile&) = delete;
  DesignFile& operator=(const DesignFile&) = delete;
  bool open() const { return open_; }
  arb* access() const { return fd_.arb; }
  uint32_t status() const { return fd_.status; }
  uint32_t os_errno() const { return fd_.os_errno; }
  bool close() {
    if (!open_) return true;
    open_ = false;
    return fm_close(fd_.arb, 0);
  }

 private:
  fdb fd_;
  kdb keys_[kMaxSysKeys];
  key_seg segs_[kMaxSysSegs];
  bool open_ = false;
};

// The application and version whose dictionary describes a file.
std::string_view appl_of(const uint8_t* lfn) { return {reinterpret_cast<const char*>(lfn) + 8, 3}; }
std::string_view ver_of(const uint8_t* lfn) { return {reinterpret_cast<const char*>(lfn) + 11, 2}; }
const uint8_t* name_of(const uint8_t* lfn) { return lfn + 13; }

bool write_struct_record(arb* access, const uint8_t* record, uint16_t length) {
  uint8_t out[kStructRecord] = {};
  std::memcpy(out, record, std::min<uint16_t>(length, kStructRecord));
  return write_from(access, out, kStructRecord);
}

// Copies every record of an open design file that starts at the file name
// given on key_number and whose file name at name_offset is still that
// name. The count of copied records, or -1 after a failed write.
int copy_records(arb* from, uint8_t key_number, const uint8_t* name, uint32_t name_offset, arb* to,
                 const uint32_t* compile_stamp, uint32_t& status) {
  if (!start_at(from, key_number, name, 8)) return 0;
  uint8_t record[1024];
  uint16_t length = 0;
  int count = 0;
  while (read_next_into(from, record, sizeof record, &length)) {
    if (std::memcmp(record + name_offset, name, 8) != 0) break;
    if (compile_stamp && count == 0 &&
        (get_u32(record, kElementCompileStamp) != compile_stamp[0] ||
         get_u32(record, kElementCompileStamp + 4) != compile_stamp[1])) {
      status = kFmNotCompiled;
      return -1;
    }
    if (!write_struct_record(to, record, length)) {
      status = to->status;
      return -1;
    }
    ++count;
  }
  if (compile_stamp && count == 0) {
    status = kFmNotCompiled;
    return -1;
  }
  return count;
}

// The design file could not be opened: 200430 when it does not exist.
uint32_t design_open_status(const DesignFile& file) {
  return file.status() == kFmFileNotFound ? kFmNoDesignFile : file.status();
}

bool fail(arb* access, uint32_t status) {
  access->status = status;
  return false;
}

}  // namespace

void directory_key(const uint8_t* lfn, uint8_t key[kSysdirKeyLength]) {
  const std::string_view owner = appl_of(lfn);
  const bool design = owner == "0AD";
  std::memset(key, ' ', kSysdirKeyLength);
  if (!mc_is_sys_ap(owner)) std::memcpy(key, lfn + 21, 3);
  std::memcpy(key + 3, design ? lfn + 24 : lfn + 8, 3);
  if (design) std::memcpy(key + 6, lfn + 27, 2);
  std::memcpy(key + 8, name_of(lfn), 8);
}

bool update_directory_stamp(const lfb* file, const uint32_t stamp[2], uint32_t& status) {
  if (!front.sysdir) return true;
  uint8_t key[kSysdirKeyLength];
  directory_key(file->lfn, key);
  uint8_t entry[kSysdirSize];
  if (!read_by_key(front.sysdir, 0, key, sizeof key, entry, sizeof entry, arb_mode::kHold)) return true;
  if (get_u32(entry, kSysdirStamp) == stamp[0] && get_u32(entry, kSysdirStamp + 4) == stamp[1]) {
    release_held(front.sysdir);
    return true;
  }
  put_u32(entry, kSysdirStamp, stamp[0]);
  put_u32(entry, kSysdirStamp + 4, stamp[1]);
  if (rewrite_from(front.sysdir, entry, sizeof entry)) return true;
  status = front.sysdir->status;
  return false;
}

bool create_struct(arb* access) {
  STRM* stream = current_stream(access);
  if (!stream) {
    sys_err("FMFI", __LINE__, "create_struct() - missing current stream");
    return fail(access, kFmNoStream);
  }
  const lfb* file = stream->file;
  const uint8_t* name = name_of(file->lfn);
  const std::string_view appl = appl_of(file->lfn), ver = ver_of(file->lfn);

  uint8_t file_record[kFile.size];
  uint32_t compile_stamp[2];
  {
    DesignFile files(fd_file, appl, ver);
    if (!files.open()) return fail(access, design_open_status(files));
    if (!read_by_key(files.access(), 0, name, 8, file_record, sizeof file_record))
      return fail(access, kFmNoFileRecord);
    compile_stamp[0] = get_u32(file_record, kFileCompileStamp);
    compile_stamp[1] = get_u32(file_record, kFileCompileStamp + 4);
    if (all_ones(compile_stamp[0]) || all_ones(compile_stamp[1])) return fail(access, kFmNotCompiled);
  }
  uint8_t header[8] = {};
  if (!write_struct_record(access, header, sizeof header) ||
      !write_struct_record(access, file_record, sizeof file_record))
    return false;

  uint32_t status = 0;
  DesignFile initial(fd_initial, appl, ver);
  if (!initial.open()) return fail(access, design_open_status(initial));
  const int initial_count = copy_records(initial.access(), 0, name, 0, access, nullptr, status);
  if (initial_count < 0) return fail(access, status);
  initial.close();

  DesignFile elements(fd_element, appl, ver);
  if (!elements.open()) return fail(access, design_open_status(elements));
  const int element_count = copy_records(elements.access(), 2, name, kElementFileName, access, compile_stamp, status);
  if (!elements.close()) sys_err("FMFI", __LINE__, "create_struct() - fm__close failed");
  if (element_count < 0) return fail(access, status);

  put_u32(header, 0, static_cast<uint32_t>(initial_count));
  put_u32(header, 4, static_cast<uint32_t>(element_count));
  uint8_t first[kStructRecord];
  if (!start_at(access, 0, nullptr, 0) || !read_next_into(access, first, sizeof first, nullptr, arb_mode::kHold))
    return false;
  std::memcpy(first, header, sizeof header);
  if (!rewrite_from(access, first, kStructRecord)) return false;

  const uint32_t stamp[2] = {get_u32(file_record, kFileStructStamp), get_u32(file_record, kFileStructStamp + 4)};
  if (!update_directory_stamp(file, stamp, status)) return fail(access, status);
  return true;
}

bool fm_chk_struct(arb* access) {
  STRM* stream = current_stream(access);
  if (!stream) return fail(access, kFmNoStream);
  uint8_t record[kStructRecord];
  if (!start_at(access, 0, nullptr, 0) || !read_next_into(access, record, sizeof record, nullptr) ||
      !read_next_into(access, record, sizeof record, nullptr))
    return fail(access, kFmNoStructRecord);
  const uint32_t stored[2] = {get_u32(record, kFileStructStamp), get_u32(record, kFileStructStamp + 4)};
  const uint32_t* expected = stream->file->physical->structure_stamp;
  if (stored[0] != expected[0] || stored[1] != expected[1]) return fail(access, kFmStructure);
  uint32_t status = 0;
  if (!update_directory_stamp(stream->file, stored, status)) return fail(access, status);
  return true;
}

bool fm_cmp_struct(fdb& fd, const pfb* physical) {
  auto refuse = [&fd](uint32_t status) {
    fd.status = status;
    return false;
  };
  const uint16_t key_count = (fd.org & 0x3) && fd.keys ? fd.key_count : 0;
  if (fd.rec_len != physical->record_length) return refuse(kFmRecordLength);
  if (fd.var_len != physical->variable_length) return refuse(kFmVariableFlag);
  if (fd.variant != physical->record_variant) return refuse(kFmVariantByte);
  if (fd.org != physical->organisation) return refuse(kFmOrganisation);
  const PfbKeys& theirs_keys = physical->key_section;
  if (key_count != theirs_keys.key_count) return refuse(kFmKeyCount);
  uint8_t table[256];
  std::memset(table, 255, sizeof table);
  uint32_t table_size = 0;
  for (uint16_t k = 0; k < key_count; ++k) {
    const kdb& key = fd.keys[k];
    if (key.key_no >= theirs_keys.key_table_size || theirs_keys.key_table[key.key_no] == kNoKey)
      return refuse(kFmKeyUndefined);
    const kdb& theirs = theirs_keys.keys[theirs_keys.key_table[key.key_no]];
    if (key.order != theirs.order) return refuse(kFmKeyOrder);
    if (key.seg_count != theirs.seg_count) return refuse(kFmSegmentCount);
    for (uint8_t s = 0; s < key.seg_count; ++s) {
      const key_seg& a = key.segs[s];
      const key_seg& b = theirs.segs[s];
      const uint8_t order = a.order == ' ' ? key.order : a.order;
      if (a.offset != b.offset || a.length != b.length || a.type != b.type || order != b.order)
        return refuse(kFmSegment);
    }
    table[key.key_no] = static_cast<uint8_t>(k);
    table_size = std::max<uint32_t>(table_size, key.key_no + 1u);
  }
  if (table_size != theirs_keys.key_table_size ||
      (table_size && std::memcmp(table, theirs_keys.key_table, table_size) != 0))
    return refuse(kFmKeyNumbering);
  return true;
}

bool fm_get_struct_date(fdb& fd) {
  // The FILE design file is itself a data file whose stamp would be looked
  // up in FILE: a lookup made while one is under way leaves the stamp
  // unknown instead of recursing without end.
  if (front.struct_date_depth > 0) return true;
  const bool may_fail = (fd.options & fm_option::kNoStructChecks) != 0;
  auto no_design_file = [&fd, may_fail] {
    if (may_fail) return true;
    fd.status = kFmNoDesignFile;
    return false;
  };
  const bool system_files = mc_is_sys_ap(std::string_view(fd.appl, 3));
  const StructDateCache::Owner owner = StructDateCache::owner(fd.appl, fd.ver);
  if (system_files) {
    if (front.struct_dates.find(StructDateCache::key(fd.appl, fd.ver, fd.name), fd.stamp)) return true;
    if (front.struct_dates.missing(owner)) return no_design_file();
  }
  ++front.struct_date_depth;
  DesignFile files(fd_file, std::string_view(fd.appl, 3), std::string_view(fd.ver, 2));
  --front.struct_date_depth;
  if (!files.open()) {
    if (system_files && files.status() == kFmFileNotFound) front.struct_dates.put_missing(owner);
    return no_design_file();
  }
  uint8_t record[kFile.size];
  if (!read_by_key(files.access(), 0, reinterpret_cast<const uint8_t*>(fd.name), 8, record, sizeof record)) {
    if (may_fail) return true;
    fd.status = kFmNoFileRecord;
    return false;
  }
  fd.stamp[0] = get_u32(record, kFileStructStamp);
  fd.stamp[1] = get_u32(record, kFileStructStamp + 4);
  return true;
}

void fm_cache_struct_date(const char* appl) {
  DesignFile files(fd_file, std::string_view(appl, 3), "00");
  if (!files.open()) {
    if (files.status() == kFmFileNotFound) front.struct_dates.put_missing(StructDateCache::owner(appl, "00"));
    return;
  }
  uint8_t record[kFile.size];
  if (start_at(files.access(), 0, nullptr, 0)) {
    while (read_next_into(files.access(), record, sizeof record, nullptr)) {
      if (get_u8(record, kFile.field("storage_kind").offset) == kMemoryFile) continue;
      const uint32_t stamp[2] = {get_u32(record, kFileStructStamp), get_u32(record, kFileStructStamp + 4)};
      front.struct_dates.put(StructDateCache::key(appl, "00", reinterpret_cast<const char*>(record)), stamp);
    }
  }
  const uint32_t status = files.access()->status;
  if (!files.close()) err_report(status, "can't close FILE (cache) file", "FMFI", __LINE__);
}

}  // namespace vorn

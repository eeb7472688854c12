// pi_suspend: the suspend file of a process and the start of its session.
#include "runtime/types/suspend/process_suspend.h"

#include <cstring>
#include <vector>

#include "compiler/loader/em_file.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_services.h"
#include "core/text_utils.h"
#include "files/front/access_keys.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/process/process_data.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/process/runtime_start.h"
#include "runtime/process/shared_areas.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/suspend/suspend_records.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/temporary_file_copy.h"

namespace vorn {

namespace {

using namespace suspend;

constexpr uint32_t kSuspendCreate = fm_option::kTemporary | fm_option::kKeepOpen;
constexpr uint32_t kListSizeHint = 50, kListCreate = 2;
constexpr uint8_t kFullAccess = 15;
constexpr uint32_t kClasses = 13;
// Keys tried after a taken one: one for every hundredth of a second of a
// second; more sessions than that suspending at once is a fault elsewhere.
constexpr uint32_t kKeyAttempts = 100;
constexpr uint32_t kHundredthsPerDay = 8640000;
constexpr size_t kMinimisedByte = 650;

bool write_record(arb* file, const uint8_t* bytes, size_t length, const char* failure) {
  if (write_from(file, bytes, static_cast<uint16_t>(length))) return true;
  err_report(file->status, failure, "PISHR", __LINE__);
  return false;
}

// Creates the suspend file under a key no other session holds; the key in
// key. Null (reported) when it cannot be made.
arb* create_suspend_file(const ProcessControl& p, char key[8]) {
  uint32_t day = 0, hundredths = 0;
  runtime_services_in_use().now(&day, &hundredths);
  for (uint32_t attempt = 0; attempt < kKeyAttempts; ++attempt) {
    const std::array<char, 8> name = pl_gen_nam(day, hundredths);
    std::memcpy(key, name.data(), 8);
    fdb fd;
    describe_suspend_file(fd, p.app(), p.ver(), key);
    if (!fm_create(fd, ctl.sys_level, 0, kSuspendCreate, kFullAccess, kFullAccess)) {
      err_report(fd.status, "can't create suspend file", "PISHR", __LINE__);
      return nullptr;
    }
    // Another session's suspend file, waiting for its session: left alone.
    if (fd.status != kFmAlreadyCreated) return fd.arb;
    if (!fm_close(fd.arb, 0)) err_report(fd.status, "can't close suspend file", "PISHR", __LINE__);
    if (++hundredths == kHundredthsPerDay) hundredths = 0, ++day;
  }
  err_report(kFmAlreadyCreated, "can't create suspend file", "PISHR", __LINE__);
  return nullptr;
}

bool write_session(const ProcessControl& p, arb* file) {
  std::vector<uint8_t> targets, values;
  pi_passed_fields(p, targets, values);
  // The database the new session starts on: the process's current one. A
  // suspended SUBPROCESS starts its areas afresh and has none filled in;
  // it runs on the database of the session that invoked it, and a blank
  // one would send the new session to the main menu instead.
  const char* db = p.database;
  if (const uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kCurrentDb + 3))
    db = reinterpret_cast<const char*>(area + sysarea::kCurrentDb);
  if (ut_all_chr(db, ' ', 3)) db = ctl.cur_db;
  const auto session = encode_session(p, db, static_cast<uint32_t>(values.size()));
  if (!write_record(file, session.data(), session.size(), "SESSION write failed")) return false;
  if (values.empty()) return true;
  const std::vector<uint8_t> passed = encode_passed(targets, values);
  if (passed.size() > kRecordMax) {
    sys_err("PISHR", __LINE__, "pi_suspend() - the passed values do not fit a record");
    return false;
  }
  return write_record(file, passed.data(), passed.size(), "SESSION write failed");
}

// The query session files pending at the process's level, which a query
// it reads loads in the new session.
bool write_pending_queries(const ProcessControl& p, arb* file) {
  return qp_pend_path(file, p.pool_level);
}

// The key descriptions of an open file and one record of segments per key.
bool write_keys(arb* file, arb* source) {
  const KeyAccess keys = key_access_of(source);
  if (!keys.file_keys || keys.file_keys->key_count == 0) return true;
  const uint16_t count = keys.file_keys->key_count;
  std::vector<uint8_t> kdbs(size_t{count} * kKdbImageSize);
  for (uint16_t k = 0; k < count; ++k)
    encode_kdb(keys.file_keys->keys[k], std::span<uint8_t, kKdbImageSize>(kdbs.data() + k * kKdbImageSize, kKdbImageSize));
  if (!write_record(file, kdbs.data(), kdbs.size(), "can't write tmp kdb")) return false;
  for (uint16_t k = 0; k < count; ++k) {
    const kdb& key = keys.file_keys->keys[k];
    std::vector<uint8_t> segs(size_t{key.seg_count} * kKeySegImageSize);
    for (uint8_t s = 0; s < key.seg_count; ++s)
      encode_key_seg(key.segs[s], std::span<uint8_t, kKeySegImageSize>(segs.data() + s * kKeySegImageSize, kKeySegImageSize));
    if (!write_record(file, segs.data(), segs.size(), "can't write tmp sdb")) return false;
  }
  return true;
}

// One data file of the session: its description, keys and records. A file
// gone since it was listed is left out.
bool write_data_file(arb* file, std::array<uint8_t, kFdbImageSize>& image) {
  fdb fd = decode_fdb(image);
  // The system applications' shared files (their messages, help, logs)
  // are every session's own. One that a level owns goes with the level:
  // the query files of its pending queries hold the query as the user
  // edited it, which the new session would otherwise prepare again from
  // the query's defaults.
  if (mc_is_sys_ap(std::string_view(fd.appl, 3)) && fd.first_word == 0) return true;
  if (!fm_open_saved(fd, ctl.cur_level)) {
    if (fd.status == kFmFileNotFound) return true;
    err_report(fd.status, "can't open temp file", "PISHR", __LINE__);
    return false;
  }
  bool written = write_record(file, image.data(), image.size(), "can't write tmp fdb") && write_keys(file, fd.arb);
  if (written) {
    fm_save_file(file, fd.arb);
    written = file->status == 0;
    if (!written) err_report(file->status, "can't write tmp file", "PISHR", __LINE__);
  }
  if (!fm_close(fd.arb, 0)) {
    err_report(fd.status, "can't detach tmp arb", "PISHR", __LINE__);
    return false;
  }
  return written;
}

bool write_data_files(arb* file) {
  fdb fd;
  kdb key;
  std::array<key_seg, 7> segs{};
  pi_susp_fdb(fd, key, segs);
  if (!fm_create(fd, ctl.cur_level, kListSizeHint, kListCreate, kFullAccess, kFullAccess)) {
    err_report(fd.status, "can't create stf file", "PISHR", __LINE__);
    return false;
  }
  arb* list = fd.arb;
  std::array<uint8_t, kFdbImageSize> image{};
  list->record = image.data();
  list->buffer_size = kFdbImageSize;
  bool ok = fm_save_fdbs(list);
  std::vector<std::array<uint8_t, kFdbImageSize>> images;
  uint16_t length = 0;
  while (ok && read_next_into(list, image.data(), kFdbImageSize, &length)) images.push_back(image);
  list->record = nullptr;
  list->buffer_size = 0;
  if (!fm_close(list, arb_mode::kRemoveFile)) err_report(fd.status, "can't close stf file", "PISHR", __LINE__);
  for (auto& each : images)
    if (ok) ok = write_data_file(file, each);
  return ok;
}

bool write_slot_values(arb* file, const SaaSlot& slot) {
  const uint8_t values = values_of(slot);
  if (values == kNoValues) return true;
  if (slot.size == 0) {
    err_format("oops - no len");
    os_sys_err("PISHR", __LINE__);
    return false;
  }
  const uint8_t* bytes = values == kAreaValues ? slot.area : slot.ancestor;
  return write_record(file, bytes, slot.size, values == kAreaValues ? "can't write cur" : "can't write anc");
}

// Per class: the class record, then the process's SAA records with their
// slots' values.
bool write_areas(const ProcessControl& p, arb* file) {
  if (!write_record(file, kSaaMark.data(), kSaaMark.size(), "can't write tmp fdb")) return false;
  for (uint32_t c = 0; c < kClasses; ++c) {
    std::array<uint8_t, kClassRecordSize> klass{};
    put_u32(klass.data(), 0, c);
    if (!write_record(file, klass.data(), klass.size(), "can't write shr_cat")) return false;
    for (const SaaRecord& r : saa_records_of(c, p.serial)) {
      const std::vector<SaaSlot>& slots = r.slots();
      const std::vector<uint8_t> record = encode_saa(r, slots);
      if (record.size() > kRecordMax) {
        sys_err("PISHR", __LINE__, "pi_suspend() - %u areas do not fit a record", r.count);
        return false;
      }
      if (!write_record(file, record.data(), record.size(), "can't write saa")) return false;
      for (size_t i = 0; i <= r.count && i < slots.size(); ++i)
        if (!write_slot_values(file, slots[i])) return false;
    }
  }
  return true;
}

// The print request area's byte that starts the session minimised.
const uint8_t* print_area(const ProcessControl& p, size_t* length) {
  const uint8_t* area = system_area(p, sysarea::kPrintRequest, kMinimisedByte + 1);
  *length = area ? kMinimisedByte + 1 : 0;
  return area;
}

}  // namespace

void describe_suspend_file(fdb& fd, std::string_view appl, std::string_view ver, const char key[8]) {
  fd_init(fd, kDiskFile, kRecordMax, 1, nullptr, 0);
  fd_name(fd, appl, ver, std::string_view(key, 8), kDirSess);
}

void pi_susp_fdb(fdb& fd, kdb& key, std::array<key_seg, 7>& segs) {
  const char* names[] = {"appl", "ver", "name", "db", "targ_appl", "targ_ver", "dir_kind"};
  for (size_t i = 0; i < segs.size(); ++i) {
    const FieldLayout f = kFdbImage.field(names[i]);
    kd_set_seg(segs[i], static_cast<uint16_t>(i + 1), static_cast<uint16_t>(f.offset),
               static_cast<uint16_t>(f.length), i + 1 == segs.size() ? kSegBinary : kSegChars, '+');
  }
  kd_init(key, 0, '+', 0, segs.data(), static_cast<uint8_t>(segs.size()));
  fd_init(fd, kMemoryFile, kFdbImageSize, 0, &key, 1);
  fd_name_work(fd, "PI", "ST", kDirData);
}

bool pi_suspend(ProcessControl& p) {
  char key[8];
  arb* file = create_suspend_file(p, key);
  if (!file) return false;
  const bool written =
      write_session(p, file) && write_pending_queries(p, file) && write_data_files(file) && write_areas(p, file);
  // The new session reads the file only once it is whole and closed.
  if (!fm_close(file, written ? arb_mode::kCloseAll : arb_mode::kRemoveFile) || !written) {
    if (written) sys_err("PISHR", __LINE__, "pi_suspend() - can't close suspend file");
    return false;
  }
  size_t area_length = 0;
  const uint8_t* area = print_area(p, &area_length);
  if (runtime_services_in_use().start_session(key, area, area_length)) return true;
  fdb fd;
  describe_suspend_file(fd, p.app(), p.ver(), key);
  if (!fm_scratch(fd, fm_option::kTemporary)) err_report(fd.status, "can't scratch suspend file", "PISHR", __LINE__);
  sys_err("PISHR", __LINE__, "pi_suspend() - no terminal for a session of its own: the process runs in this one");
  return false;
}

}  // namespace vorn

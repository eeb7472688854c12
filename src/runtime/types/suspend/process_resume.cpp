// pi_resume: a process takes itself back from its suspend file.
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/shared_areas.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/suspend/process_suspend.h"
#include "runtime/types/suspend/suspend_records.h"

namespace vorn {

namespace {

using namespace suspend;

constexpr uint8_t kFullAccess = 15;
constexpr uint32_t kClasses = 13;
constexpr uint8_t kKindFileSlot = 1;

class SuspendReader {
 public:
  SuspendReader(ProcessControl& p, arb* file) : p_(p), file_(file), buffer_(kRecordMax) {}

  // True when the file was read to its end.
  bool run() { return read_session() && read_pending_queries() && read_data_files() && read_areas(); }

 private:
  // The next record; false at the end or on a failure (reported unless it
  // is the end).
  bool next(const char* failure) {
    if (read_next_into(file_, buffer_.data(), kRecordMax, &length_)) return true;
    if (failure && !fm_absent(file_->status)) err_report(file_->status, failure, "PISHR", __LINE__);
    return false;
  }
  std::span<const uint8_t> record() const { return {buffer_.data(), length_}; }

  bool read_session() {
    if (!next("sess read failed") || length_ != kSessionSize) {
      if (length_ != kSessionSize) sys_err("PISHR", __LINE__, "pi_resume() - sess read failed");
      return false;
    }
    std::memcpy(p_.request, buffer_.data(), kInvocReqSize);
    const uint32_t passed_length = get_u32(buffer_.data(), kSessionPassedLength);
    if (passed_length == 0) return true;
    if (!next("sess read failed") || !decode_passed(record(), passed_length, p_.carried_targets, p_.carried_values)) {
      sys_err("PISHR", __LINE__, "pi_resume() - bad passed values");
      return false;
    }
    return true;
  }

  // The query session files of the process's level, before its queries
  // are opened.
  bool read_pending_queries() {
    return qp_pend_write(file_, p_.pool_level);
  }

  // Descriptions until the short "SAAS" record.
  bool read_data_files() {
    while (next("fdb read failed")) {
      if (length_ < kFdbImageSize) return true;
      if (length_ != kFdbImageSize || !read_data_file()) return false;
    }
    return false;
  }

  bool read_data_file() {
    fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(buffer_.data(), kFdbImageSize));
    fd.key_count = buffer_[kFdbImage.field("key_count").offset];
    std::vector<kdb> keys(fd.key_count);
    std::vector<std::vector<key_seg>> segs(fd.key_count);
    // A failure inside a file's key records ends the resume quietly.
    if (fd.key_count && !read_keys(keys, segs)) return false;
    fd.keys = keys.empty() ? nullptr : keys.data();
    // The file belongs to the level of the process's pool, here as it did
    // to a level of the session it left.
    if (fd.options & fm_option::kOwnerLevel) fd.first_word = p_.pool_level;
    // A file this session has already keeps its records: the saved ones are
    // passed over, never written into it.
    fdb probe = fd;
    if (fm_locate(probe)) return fd.kind != kMemoryFile && skip_stream();
    if (fm_load_file(fd, file_, p_.pool_level)) {
      if (!fm_close(fd.arb, 0)) err_report(fd.status, "tmp close failed", "PISHR", __LINE__);
      return true;
    }
    // What follows the failed file's stream is read as it was written.
    if (fd.status != kFmAlreadyCreated) {
      const std::string what = "can't load tmp file " + std::string(fd.appl, 3) + " " + std::string(fd.name, 8);
      err_report(fd.status, what.c_str(), "PISHR", __LINE__);
    }
    return fd.kind != kMemoryFile && skip_stream();
  }

  bool read_keys(std::vector<kdb>& keys, std::vector<std::vector<key_seg>>& segs) {
    if (!next(nullptr) || length_ != keys.size() * kKdbImageSize) return false;
    for (size_t k = 0; k < keys.size(); ++k)
      keys[k] = decode_kdb(std::span<const uint8_t, kKdbImageSize>(buffer_.data() + k * kKdbImageSize, kKdbImageSize));
    for (size_t k = 0; k < keys.size(); ++k) {
      if (!next(nullptr) || length_ != size_t{keys[k].seg_count} * kKeySegImageSize) return false;
      segs[k].resize(keys[k].seg_count);
      for (size_t s = 0; s < segs[k].size(); ++s)
        segs[k][s] = decode_key_seg(
            std::span<const uint8_t, kKeySegImageSize>(buffer_.data() + s * kKeySegImageSize, kKeySegImageSize));
      keys[k].segs = segs[k].data();
    }
    return true;
  }

  // Reads past a file's stream up to its end record.
  bool skip_stream() {
    bool escaped = false;
    while (next("fdb read failed")) {
      if (length_ == 1 && !escaped) {
        if (buffer_[0] == kStreamEnd) return true;
        escaped = buffer_[0] == kStreamEscape;
        continue;
      }
      escaped = false;
    }
    return false;
  }

  // The class records and the SAA records of each class to the end.
  bool read_areas() {
    bool more = next("saa read failed");
    for (uint32_t c = 0; c < kClasses && more; ++c) {
      if (length_ != kClassRecordSize || get_u32(buffer_.data(), 0) != c) return false;
      more = next(nullptr);
      while (more && length_ != kClassRecordSize) more = read_saa(c);
    }
    return !more && fm_absent(file_->status);
  }

  // One SAA record and its slots' values; true when a record follows.
  bool read_saa(uint32_t area_class) {
    SavedSaa saved;
    if (!decode_saa(record(), saved)) {
      sys_err("PISHR", __LINE__, "pi_resume() - bad saa record");
      return false;
    }
    SaaRecord r;
    const bool owned = get_saa(p_, std::string_view(saved.appl.data(), 3), p_.serial, area_class, r);
    std::vector<SaaSlot> none;
    std::vector<SaaSlot>& slots = owned ? r.slots() : none;
    for (size_t i = 0; i < saved.slots.size(); ++i) {
      if (saved.values[i] == kNoValues) continue;
      if (!next("saa read failed") || length_ != saved.slots[i].size) return false;
      if (i < slots.size()) restore_slot(saved.slots[i], slots[i]);
    }
    if (owned) {
      r.flags |= saved.flags;
      if (!saa_rewrite(area_class, r)) err_report(saa_view(area_class)->status, "bad saa file rewrite", "PISHR", __LINE__);
    }
    return next(nullptr);
  }

  // An area's values come back with state 2, so the data set-up keeps
  // them; a file slot starts afresh, since its file is this session's.
  void restore_slot(const SaaSlot& saved, SaaSlot& slot) {
    slot = saved;
    slot.area = nullptr;
    slot.ancestor = nullptr;
    if (saved.kind == kKindFileSlot) {
      slot.state = saa_state::kPlain;
      slot.size = 0;
      return;
    }
    slot.area = static_cast<uint8_t*>(mm_alloc(mm_get_pool(kProcessPoolName, p_.pool_level), std::max<uint32_t>(saved.size, 1)));
    if (!slot.area) return;
    std::memcpy(slot.area, buffer_.data(), saved.size);
    slot.state = saa_state::kRestored;
  }

  ProcessControl& p_;
  arb* file_;
  std::vector<uint8_t> buffer_;
  uint16_t length_ = 0;
};

}  // namespace

void pi_resume(ProcessControl& p, const char key[8]) {
  fdb fd;
  describe_suspend_file(fd, p.app(), p.ver(), key);
  if (!fm_open(fd, ctl.sys_level, fm_option::kTemporary, kFullAccess, kFullAccess)) {
    err_report(fd.status, "can't open suspend file", "PISHR", __LINE__);
    return;
  }
  // A file that could not be read whole stays for a look at what it holds.
  const bool whole = SuspendReader(p, fd.arb).run();
  if (!whole) sys_err("PISHR", __LINE__, "pi_resume() - the suspend file %.8s was not read whole: it is kept", key);
  if (!fm_close(fd.arb, whole ? arb_mode::kRemoveFile : 0))
    err_report(fd.status, "can't close suspend file", "PISHR", __LINE__);
}

}  // namespace vorn

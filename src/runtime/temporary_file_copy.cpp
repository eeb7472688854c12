/*
 * Gives a process its own copy of a file its parent holds. copy_fi builds the file description
 * from the compiled record, opens the parent's file at the level of its class, and has make_copy
 * create the target at the requested level and fill it through copy_records. Nothing is returned
 * to the caller; failures go to err_report.
 */
#include "runtime/temporary_file_copy.h"

#include <vector>

#include "compiled/compiled_records.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/control_block.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/file_opening.h"

namespace vorn {

namespace {

constexpr uint8_t kReadAccess = 1, kReadWriteAccess = 3;

// The level a process makes its files of a class at: its owner's pool
// level (its own when the owner is gone).
uint32_t class_level(const ProcessControl& p, uint32_t area_class) {
  // Owners are kept as serials and looked up each time, so one that has ended gives null. A class
  // past the table or an owner whose pool level is 0 also falls back to the process's own level.
  const ProcessControl* owner = area_class < p.owners.size() ? pcb_of_serial(p.owners[area_class]) : nullptr;
  return owner && owner->pool_level ? owner->pool_level : p.pool_level;
}

// Every record of source into target, in key order; false (reported) on a
// failed write or read.
bool copy_records(arb* source, arb* target, uint16_t record_length) {
  // At least one byte, so the buffer is never empty even for a record length of 0.
  std::vector<uint8_t> record(record_length ? record_length : 1);
  // An absent status here means there is no first record, which is not an error: an empty source
  // gives an empty copy.
  if (!start_at(source, 0, nullptr, 0) && !fm_absent(source->status)) {
    err_report(source->status, "copy_fi() - can't read source file", "PISHR", __LINE__);
    return false;
  }
  uint16_t length = 0;
  while (read_next_into(source, record.data(), static_cast<uint16_t>(record.size()), &length)) {
    if (!write_from(target, record.data(), length)) {
      err_report(target->status, "copy_fi() - can't write dst rec", "PISHR", __LINE__);
      return false;
    }
  }
  // The loop ends both after the last record and on a failed read; only the status tells them
  // apart.
  if (fm_absent(source->status)) return true;
  err_report(source->status, "copy_fi() - can't read source file", "PISHR", __LINE__);
  return false;
}

// The copy at level, unless one is there already.
void make_copy(fdb target, arb* source, uint32_t level) {
  target.first_word = level;
  // The search works on its own copy, so target reaches fm_create without anything the search may
  // have filled in.
  fdb probe = target;
  if (fm_locate(probe)) return;
  target.arb = nullptr;
  // kKeepOpen is added because the records are written through target.arb straight afterwards.
  if (!fm_create(target, level, target.size_hint, target.options | fm_option::kKeepOpen, kReadWriteAccess,
                 target.share)) {
    err_report(target.status, "copy_fi() - can't create dst file", "PISHR", __LINE__);
    return;
  }
  copy_records(source, target.arb, target.rec_len);
  if (!fm_close(target.arb, 0)) err_report(target.status, "copy_fi() - can't close dst_arb", "PISHR", __LINE__);
}

}  // namespace

void copy_fi(ProcessControl& p, const ProcessControl& parent, const uint8_t* cfi, uint32_t level) {
  const fdb description = pi_file_description(p, cfi);
  // Source and target start from the same description and differ in level; the original stays
  // unchanged for make_copy.
  fdb source = description;
  source.first_word = class_level(parent, cfi[kCfi.field("control_class").offset]);
  source.arb = nullptr;
  const uint32_t options = source.options & ~fm_option::kJoinGroup;
  if (!fm_open(source, ctl.cur_level, options, kReadAccess, source.share)) {
    // A parent without the file is an ordinary case: nothing is reported and no target is created.
    if (source.status != kFmFileNotFound)
      err_report(source.status, "copy_fi() - can't open source file", "PISHR", __LINE__);
    return;
  }
  make_copy(description, source.arb, level);
  if (!fm_close(source.arb, 0)) err_report(source.status, "copy_fi() - can't close src_arb", "PISHR", __LINE__);
}

}  // namespace vorn

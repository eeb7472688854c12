/*
 * Opens the parent's file for reading, creates a file from the same description at the new level
 * and copies the records across. Source and target both start from one decoded file record, so the
 * name agrees while the level in first_word differs. The source stays open until make_copy
 * returns.
 */
#include "runtime/process/temporary_file_copy.h"

#include "compiled/compiled_records.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/control_block.h"
#include "files/front/file_close.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/file_opening.h"

namespace vorn {

namespace {

constexpr uint8_t kReadAccess = 1, kReadWriteAccess = 3;
constexpr char kModule[] = "PISHR";

// The copy at level, from the open source; a copy there already is kept.
void make_copy(fdb target, arb* source, uint32_t level) {
  target.first_word = level;
  target.arb = nullptr;
  if (!fm_create(target, level, target.size_hint, target.options | fm_option::kKeepOpen, kReadWriteAccess,
                 target.share)) {
    err_report(target.status, "copy_fi() - can't create dst file", kModule, __LINE__);
    return;
  }
  // A file already there passes the create with this status: its records stay untouched, but it
  // still needs the close below.
  if (target.status != kFmAlreadyCreated) copy_all_records(source, target.arb, "copy_fi() - can't copy file", kModule);
  fm_close_or_report(target.arb, 0, kModule, __LINE__);
}

}  // namespace

void copy_fi(ProcessControl& p, const ProcessControl& parent, const uint8_t* cfi, uint32_t level) {
  const fdb description = pi_file_description(p, cfi);
  fdb source = description;
  // The owner's level is looked up from the parent, although the file record is one of p's.
  source.first_word = pi_owner_level(parent, cfi[kCfi.field("control_class").offset]);
  source.arb = nullptr;
  const uint32_t options = source.options & ~fm_option::kJoinGroup;
  if (!fm_open(source, ctl.cur_level, options, kReadAccess, source.share)) {
    // Returning before make_copy leaves no empty file at level.
    if (source.status != kFmFileNotFound)
      err_report(source.status, "copy_fi() - can't open source file", kModule, __LINE__);
    return;
  }
  make_copy(description, source.arb, level);
  fm_close_or_report(source.arb, 0, kModule, __LINE__);
}

}  // namespace vorn

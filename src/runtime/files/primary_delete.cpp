// The PCF delete: the protection of the record, the delete cascade, the
// modification log and the delete itself.
#include "files/front/record_operations.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/files/record_cascades.h"
#include "runtime/files/record_protection.h"
#include "runtime/process/process_types.h"
#include "runtime/process/system_areas.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgTraceDelete = 604100;
constexpr uint32_t kMsgProtected = 300550;
constexpr uint8_t kControlSecured = 2;  // database control byte: the protections apply

// Whether the type of p or of one of its ancestors guards the record.
bool guarded(const ProcessControl& p, const uint8_t* record) {
  for (const ProcessControl* owner = &p; owner; owner = owner->parent)
    if (known_proc_type(owner->proc_type()) &&
        process_types[owner->proc_type()].refuses_delete(*owner, p, record))
      return true;
  return false;
}

// The record may not be deleted: the type of p or of an ancestor guards
// it, or under database control byte 2 its protect flag is "1" or its
// protect value is not zero.
bool refused(ProcessControl& p, arb* a) {
  if (!guarded(p, a->record)) {
    if (database_control_byte(p) != kControlSecured) return false;
    if (!pcf_record_protected(p, a->record, "pi_del() - unexpected case switch")) return false;
  }
  a->status = kMsgProtected;
  return true;
}

// Deletes through the access block that holds the record when that is
// another than the PCF's own, else, or when that failed, through the
// PCF's own.
bool delete_held(ProcessControl& p, arb* a) {
  arb* holder = pcf_holder(p);
  if (holder && holder != a) {
    holder->mode = 0;
    if (fm_del(holder)) return true;
  }
  a->mode = 0;
  return fm_del(a);
}

}  // namespace

bool pi_del(ProcessControl& p) {
  arb* a = p.pcf_access;
  // The protection is checked before the cascade: a refused delete leaves
  // the dependants of the record as well as the record.
  if (a && refused(p, a)) return pcf_file_failed(p, a);
  if (!delete_cascade(p)) return false;
  if (a) {
    trace_pcf(p, pcf_trace::kRecord, kMsgTraceDelete);
    if (!delete_held(p, a)) return pcf_file_failed(p, a);
    // Logged once done: the log never shows a delete that did not happen.
    type_of(p).log_record(p, RecordChange::kDeleted);
  }
  if (run_pcf_event(p, pcf_event::kPostUpdate)) return true;
  p.set_result(pcf_result::kPostUpdateFailed);
  return false;
}

}  // namespace vorn

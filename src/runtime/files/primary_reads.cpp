// The PCF reads: the hold decision, the user's record selection and what
// follows every read (before image, record position, the held record,
// event points 3 and 11).
#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/error_report.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/process/system_areas.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/files/record_holds.h"

namespace vorn {

namespace {

constexpr uint16_t kHoldBits = arb_mode::kHold | arb_mode::kShareable;
constexpr uint32_t kMsgTraceRead = 603600, kMsgTraceReadByPosition = 603700, kMsgTraceReadNext = 603800,
                   kMsgTraceUnselected = 604200;
// Found when compiled: the hold decision is made for every record read.
constexpr const FieldLayout& kPrimaryFlag = kEmControl.field("primary_flag");

bool held_elsewhere(uint32_t status) { return status == kFmHeldByOther || status == kFmLocked; }

HoldInputs hold_inputs(const ProcessControl& p, const PcfFile& file) {
  HoldInputs in;
  in.process_type = p.proc_type();
  in.subtype = p.subtype();
  in.current_mode = current_mode(p);
  in.access = file.access_byte();
  in.code_updates = p.em && compiled_of(p.em)->block[kPrimaryFlag.offset] != 0;
  return in;
}

uint16_t decide_holds(ProcessControl& p, const PcfFile& file, uint16_t mode, bool read_next) {
  const HoldDecision d = pcf_hold_decision(hold_inputs(p, file), mode, p.pcf_access->lock_wait, read_next);
  p.pcf_access->lock_wait = d.lock_wait;
  return d.mode;
}

// The user may see the record just read: the PCF has no selection-number
// field, the process no selection bitmap, the number is blank, or its bit
// is set.
bool selected(const ProcessControl& p, const PcfFile& file) {
  const FileRef ref{FileControl(p.area(p.pcf_slot)), file.cfi.data()};
  return record_visible(&p, ref, p.pcf_access);
}

// The access block the read goes through; a process without an open PCF
// has nothing to read (an internal error of its caller).
arb* pcf_or_fail(ProcessControl& p, const char* routine) {
  if (p.pcf_access) return p.pcf_access;
  sys_err("PIPCF", __LINE__, "%s() - the process has no primary file open", routine);
  p.set_result(pcf_result::kFileFailed);
  return nullptr;
}

// What follows a read that delivered a record (ok, or held elsewhere).
bool finish_read(ProcessControl& p, arb* a, uint16_t mode, bool ok) {
  // The position first: a memory file's driver keeps it in one area that
  // its next call on any memory file overwrites, and finding the before
  // image reads the process's own memory files. Taken later, a memory PCF's
  // rows would all carry the position of some other record.
  pi_copy_rec(p, a);
  if (uint8_t* before = p.before_image()) std::memcpy(before, a->record, pcf_record_length(p));
  if (ok && (mode & kHoldBits)) pcf_hold_through_own(p);
  // The user sees a record another holds without changing it.
  if (!ok && p.proc_type() == kProcInput) set_current_mode(p, input_mode::kInquire);
  if (!run_pcf_event(p, pcf_event::kPostRead)) {
    p.set_result(pcf_result::kPostReadFailed);
    return false;
  }
  if (!run_pcf_event(p, pcf_event::kExtendedValues)) {
    p.set_result(pcf_result::kExtendedFailed);
    return false;
  }
  return ok;
}

// A record that the user may not see, asked for by its exact key.
bool unselected_exact(ProcessControl& p, arb* a) {
  a->status = kFmKeyNotFound;
  return pcf_file_failed(p, a);
}

}  // namespace

HoldDecision pcf_hold_decision(const HoldInputs& in, uint16_t mode, uint32_t lock_wait, bool read_next) {
  HoldDecision d{mode, lock_wait};
  const bool may_change = in.access & (4 | 8);
  const bool changing = in.current_mode == input_mode::kCurrentChange || in.current_mode == input_mode::kDelete;
  if (may_change && (in.process_type != kProcInput || changing)) d.mode |= kHoldBits;
  if (read_next) {
    const uint8_t t = in.process_type;
    if (in.subtype != 0 || t == kProcAction || t == kProcUpdate || t == kProcOutput) {
      bool hold = true;
      if (t == kProcInquiry) hold = in.code_updates;
      else if (in.subtype == 0 && !in.code_updates) hold = false;
      d.lock_wait = hold ? kWaitForever : 0;
      d.mode = hold ? d.mode | kHoldBits : d.mode & static_cast<uint16_t>(~kHoldBits);
    }
  } else if (in.process_type == kProcInquiry) {
    d.mode = in.code_updates ? d.mode | kHoldBits : d.mode & static_cast<uint16_t>(~kHoldBits);
  } else if (in.subtype != 0) {
    d.mode |= kHoldBits;
    d.lock_wait = kWaitForever;
  }
  return d;
}

bool pi_readnext(ProcessControl& p, uint16_t mode) {
  arb* a = pcf_or_fail(p, "pi_readnext");
  if (!a) return false;
  const PcfFile file(p);
  mode = decide_holds(p, file, mode, true);
  for (;;) {
    trace_pcf(p, pcf_trace::kRecord, kMsgTraceReadNext);
    a->mode = mode;
    const bool ok = fm_rdnxt(a);
    if (!ok && !held_elsewhere(a->status)) return pcf_file_failed(p, a);
    if (!ok) p.set_result(pcf_result::kFileFailed);
    if (selected(p, file)) return finish_read(p, a, mode, ok);
    if (mode & arb_mode::kFirst) {
      mode &= static_cast<uint16_t>(~arb_mode::kFirst);
    } else if (mode & arb_mode::kKeyEqual) {
      return unselected_exact(p, a);
    }
  }
}

bool pi_read(ProcessControl& p, uint16_t mode) {
  // A process that reads its PCF in the order of a saved sort reads its
  // first record as the sort gives it.
  if (p.request[kInvocReq.field("sort_appl").offset] != ' ' && (mode & arb_mode::kFirst))
    return pi_readnext(p, mode);
  arb* a = pcf_or_fail(p, "pi_read");
  if (!a) return false;
  const PcfFile file(p);
  mode = decide_holds(p, file, mode, false);
  trace_pcf(p, pcf_trace::kRecord, mode & arb_mode::kByAddress ? kMsgTraceReadByPosition : kMsgTraceRead);
  a->mode = mode;
  const bool ok = fm_read(a);
  if (!ok && !held_elsewhere(a->status)) return pcf_file_failed(p, a);
  if (!ok) p.set_result(pcf_result::kFileFailed);
  if (!selected(p, file)) {
    trace_pcf(p, pcf_trace::kRecord, kMsgTraceUnselected);
    if (mode & arb_mode::kKeyEqual) return unselected_exact(p, a);
    return pi_readnext(p, mode & static_cast<uint16_t>(~arb_mode::kFirst));
  }
  return finish_read(p, a, mode, ok);
}

void pi_copy_rec(ProcessControl& p, const arb* access) {
  if (!access || !access->position) return;
  p.position.assign(access->position, access->position + access->position_length);
}

}  // namespace vorn

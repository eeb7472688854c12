// The PCF writes: adding a record (pi_write) and rewriting the current one
// (pi_rewrite), with the passed fields, the stamps, the modification log,
// the scroll row and the change cascade.
#include <cstring>

#include "core/event_trace.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/process/process_types.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/files/record_cascades.h"
#include "runtime/files/record_stamps.h"
#include "runtime/files/sequence_numbers.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgTraceWrite = 603900, kMsgTraceRewrite = 604000;
// The re-read of the stored record after a failed rewrite: by position,
// held, key equal; by record position when the process has a scroll block.
constexpr uint16_t kRereadMode = 0x04C8, kRereadScrolledMode = 0x00C1;

// The fields the invoker passed keep their values (in a change cascade,
// the new values its parent saved).
void pass_back(const ProcessControl& p) {
  if (!p.pcf_access) return;
  const size_t length = pcf_record_length(p);
  pi_pass_back(p, p.pcf_access->record, length);
  cascade_pass_back(p, p.pcf_access->record, length);
}

// Step 1 of both writes: the passed fields, event point 11, event point 4
// (when asked), the passed fields again so that the code cannot change them.
bool prepare_update(ProcessControl& p, bool pre_update) {
  pass_back(p);
  if (!run_pcf_event(p, pcf_event::kExtendedValues)) {
    p.set_result(pcf_result::kExtendedFailed);
    return false;
  }
  if (pre_update && !run_pcf_event(p, pcf_event::kPreUpdate)) {
    p.set_result(pcf_result::kPreUpdateFailed);
    return false;
  }
  pass_back(p);
  return true;
}

bool post_update(ProcessControl& p) {
  if (run_pcf_event(p, pcf_event::kPostUpdate)) return true;
  p.set_result(pcf_result::kPostUpdateFailed);
  return false;
}

void copy_record(uint8_t* to, const uint8_t* from, size_t length) {
  if (to && from && to != from) std::memcpy(to, from, length);
}

// The written record becomes a row of the scrolling frame, and its current row.
void add_scroll_row(ProcessControl& p) {
  if (!p.tables.has_scroll) return;
  ScrollBlock& s = p.tables.scroll;
  s.append(p.position.data(), p.position.size());
  s.row_flag = 0;
  const wnd* window = s.frame < p.tables.frames.size() ? p.tables.frames[s.frame].window : nullptr;
  s.row_number = window ? window->current_number : 0;
}

// Rewrites through the access block that holds the record when that is
// another than the PCF's own (it gets the PCF record area for the call),
// else, or when that failed, through the PCF's own.
bool rewrite_held(ProcessControl& p, arb* a) {
  arb* holder = pcf_holder(p);
  if (holder && holder != a) {
    uint8_t* const record = holder->record;
    const uint16_t size = holder->buffer_size;
    holder->record = a->record;
    holder->buffer_size = a->buffer_size;
    holder->record_length = pcf_write_length(p);
    holder->mode = 0;
    const bool ok = fm_rewrite(holder);
    holder->record = record;
    holder->buffer_size = size;
    if (ok) {
      a->status = holder->status;
      if (holder->position && a->position && holder->position_length == a->position_length)
        std::memcpy(a->position, holder->position, a->position_length);
      return true;
    }
  }
  a->record_length = pcf_write_length(p);
  a->mode = 0;
  return fm_rewrite(a);
}

// After a failed rewrite the before image takes the stored record again;
// the record area keeps what the user entered.
void reread_before_image(ProcessControl& p, arb* a) {
  uint8_t* before = p.before_image();
  if (!before) return;
  const uint32_t status = a->status;
  uint8_t* const record = a->record;
  a->record = before;
  a->mode = p.tables.has_scroll ? kRereadScrolledMode : kRereadMode;
  if (!fm_read(a)) trace_pcf(p, pcf_trace::kRecord, a->status);
  a->record = record;
  a->status = status;
}

}  // namespace

bool pi_write(ProcessControl& p) {
  if (!prepare_update(p, true)) return false;
  if (arb* a = p.pcf_access) {
    if (!ip_number_writable(p)) {
      p.set_result(pcf_result::kPreUpdateFailed);
      return false;
    }
    const size_t length = pcf_record_length(p);
    stamp_record(p, a->record, StampKind::kAdd, "pi_write");
    trace_pcf(p, pcf_trace::kRecord, kMsgTraceWrite);
    bool retaken = false;
    for (;;) {
      a->record_length = pcf_write_length(p);
      a->mode = 0;
      if (fm_write(a)) break;
      // Another user took the number the engine proposed while this one
      // was being entered: the next free one is taken instead.
      if (a->status != kFmDuplicateKey || !ip_retake_number(p)) return pcf_file_failed(p, a);
      retaken = true;
    }
    ip_number_written(p, retaken);
    pi_copy_rec(p, a);
    type_of(p).log_record(p, RecordChange::kAdded);
    copy_record(p.before_image(), a->record, length);
    add_scroll_row(p);
  }
  return post_update(p);
}

bool pi_rewrite(ProcessControl& p) {
  const bool normal_run = p.subtype() == 0;
  if (!prepare_update(p, normal_run)) return false;
  arb* a = p.pcf_access;
  const size_t length = pcf_record_length(p);
  if (a) {
    stamp_record(p, a->record, StampKind::kChange, "pi_rewrite");
    trace_pcf(p, pcf_trace::kRecord, kMsgTraceRewrite);
    const bool ok = rewrite_held(p, a);
    pi_copy_rec(p, a);
    if (ok && normal_run && p.tables.has_scroll && p.tables.scroll.has_current())
      p.tables.scroll.current->position = p.position;
    if (!ok) {
      pcf_file_failed(p, a);
      reread_before_image(p, a);
      return false;
    }
    if (p.before_image() && std::memcmp(a->record, p.before_image(), length) != 0)
      type_of(p).log_record(p, RecordChange::kChanged);
    copy_record(p.after_image(), a->record, length);
  }
  if (!change_cascade(p)) return false;
  if (a) {
    copy_record(a->record, p.after_image(), length);
    copy_record(p.before_image(), a->record, length);
  }
  if (!run_pcf_event(p, pcf_event::kExtendedValues)) {
    p.set_result(pcf_result::kExtendedFailed);
    return false;
  }
  return !normal_run || post_update(p);
}

bool pcf_changed(const ProcessControl& p) {
  const uint8_t* before = p.before_image();
  if (!p.pcf_access || !before) return true;
  return std::memcmp(p.pcf_access->record, before, pcf_record_length(p)) != 0;
}

}  // namespace vorn

// The run of the record-driven processes: start, record and end frames,
// the level frames of a query with breaks, the per-record log and the
// result the run leaves with.
#include "runtime/types/recorddriven/record_driven_run.h"

#include <cstring>
#include <vector>

#include "core/break_request.h"
#include "core/error_report.h"
#include "core/bytes.h"
#include "core/recovery_levels.h"
#include "core/system_services.h"
#include "compiled/compiled_records.h"
#include "core/startup_seams.h"
#include "files/status/file_status.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/process/level_breaks.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/process/process_types.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/process/system_areas.h"
#include "session/messages.h"

namespace vorn {

namespace {

constexpr uint32_t kQueryTagArea = 17;
// The compiled access byte of a file read with holds.
constexpr uint8_t kChangeAllowed = 4, kDeleteAllowed = 8;
constexpr size_t kFieldApplLength = 3, kFieldNameLength = 22;

struct BreakField {
  char appl[kFieldApplLength];
  char name[kFieldNameLength];
  uint16_t occurrence;
};

BreakField blank_field() {
  BreakField f{};
  std::memset(f.appl, ' ', sizeof f.appl);
  std::memset(f.name, ' ', sizeof f.name);
  return f;
}

bool frame_matches(const std::vector<uint8_t>& cfrm, uint8_t type, const BreakField* field) {
  if (cfrm.size() < kCfrm.size || cfrm[kCfrm.field("frame_class").offset] != type) return false;
  if (!field) return true;
  return std::memcmp(cfrm.data() + kCfrm.field("field_appl").offset, field->appl, sizeof field->appl) == 0 &&
         std::memcmp(cfrm.data() + kCfrm.field("field_name").offset, field->name, sizeof field->name) == 0 &&
         get_u16(cfrm.data(), kCfrm.field("field_occurrence").offset) == field->occurrence;
}

uint32_t first_frame(const ProcessControl& p, uint8_t type, const BreakField* field) {
  const auto& frames = p.tables.frames;
  for (size_t n = 1; n < frames.size(); ++n)
    if (frame_matches(frames[n].record, type, field)) return static_cast<uint32_t>(n);
  return 0;
}

// Whether the break entry of a level asks for its start or end frame.
bool entry_asks(const ProcessControl& p, uint32_t level, uint8_t which) {
  if (level >= p.breaks.size()) return false;
  const auto& entry = p.breaks[level];
  return entry[which == kLevelStartFrame ? level_break::kSubheading : level_break::kSubtotal] != 0;
}

// The record steps of p's type (the run is only ever a known type's).
const ProcessType& steps_of(const ProcessControl& p) { return process_types[p.proc_type()]; }

void set_summary_level(ProcessControl& p, uint16_t level) { steps_of(p).set_summary_level(p, level); }

void roll_totals(ProcessControl& p, uint16_t level) { steps_of(p).roll_totals(p, level); }

// With break levels the run takes the tag of the query it reads.
void copy_query_tag(ProcessControl& p) {
  char tag[4];
  if (!pb_query_tag(p, tag)) return;
  if (std::memcmp(tag, "    ", 4) == 0) return;
  if (uint8_t* area = p.area(kQueryTagArea)) std::memcpy(area, tag, sizeof tag);
}

// A break request honoured between records: the process lets itself be
// interrupted and its request asks to stop.
bool stopped_by_break(const ProcessControl& p) {
  if (!ss_break_requested()) return false;
  const uint8_t* flags = system_area(p, sysarea::kProcessFlag, 1);
  if (!flags || flags[0] != '1' || p.request[kInvocReq.field("stop_disposition").offset] == 0) return false;
  ss_take_break();
  return true;
}

struct Levels {
  std::vector<uint32_t> starts, ends;
  size_t breaks = 0;
};

// Reads past the group events to the next record; runs the level frames
// of the events when the run has break levels. The outcome of the read
// that was no group event.
QueryEvent next_record(ProcessControl& p, const Levels& levels) {
  for (;;) {
    const bool read = steps_of(p).read_next(p);
    const QueryEvent e = p.pcf_access ? query_event(*p.pcf_access, read) : QueryEvent{};
    if (e.kind != QueryEventKind::kGroupStart && e.kind != QueryEventKind::kGroupEnd) return e;
    if (levels.breaks == 0 || e.level >= levels.breaks) continue;
    set_summary_level(p, e.level);
    const bool starts = e.kind == QueryEventKind::kGroupStart;
    const uint8_t which = starts ? kLevelStartFrame : kLevelEndFrame;
    const uint32_t frame = starts ? levels.starts[e.level] : levels.ends[e.level];
    if (frame && entry_asks(p, e.level, which)) fp_exec(p, frame);
    if (!starts) {
      roll_totals(p, e.level);
      set_summary_level(p, static_cast<uint16_t>(levels.breaks - 1));
    }
  }
}

// A failed read that is not the end of the file goes into the log as a
// message of its own; the run ends normally.
void report_read_failure(ProcessControl& p, const QueryEvent& e) {
  if (e.kind != QueryEventKind::kFailure) return;
  const uint32_t status = e.status ? e.status : kFmOtherError;
  if (p.message_file) la_add_msg(p.message_file, status, la_next_key(p.message_file));
}

// The end of the run: its log presented (logged set once it was), then
// the level left with the run's result.
[[noreturn]] void leave_run(ProcessControl& p, bool& logged) {
  const uint32_t shown = log_end(p);
  logged = true;
  if (shown == result::kStop || shown == result::kAbort) {
    p.set_result(shown);
    level_jump(shown);
  }
  uint32_t r = p.result() == result::kBackwards ? result::kBackwards : result::kEnd;
  const uint8_t* screen = p.area(sysarea::kScreen);
  if (ap_stop_flag(p) && screen && get_u32(screen, 0) != 0) r = result::kStop;
  level_jump(r ? r : result::kNormal);
}

}  // namespace

uint32_t ap_cfrm_attach(const ProcessControl& p, uint8_t frame_type) { return first_frame(p, frame_type, nullptr); }

uint32_t ap_level_ep(const ProcessControl& p, uint32_t level, uint8_t which) {
  BreakField field = blank_field();
  if (level > 0 && level < p.breaks.size()) {
    const auto& entry = p.breaks[level];
    std::memcpy(field.appl, entry.data() + level_break::kAppl, sizeof field.appl);
    std::memcpy(field.name, entry.data() + level_break::kName, sizeof field.name);
    field.occurrence = get_u16(entry.data(), level_break::kOccurrence);
  }
  return first_frame(p, which, &field);
}

namespace {

[[noreturn]] void run_records(ProcessControl& p, bool& logged) {
  ss_take_break();  // a request typed before the run started is not for it
  ap_start_log(p);
  steps_of(p).build_summary(p);
  const uint32_t record_frame = ap_cfrm_attach(p, kRecordFrame);
  const bool logs = !ap_log_flag(p);
  const bool has_pcf = p.pcf_access != nullptr;
  ActionLogRun log(p);
  Levels levels;
  if (has_pcf) {
    levels.breaks = p.breaks.size();
    const size_t n = levels.breaks ? levels.breaks : 1;
    if (levels.breaks) copy_query_tag(p);
    for (uint32_t i = 0; i < n; ++i) {
      levels.starts.push_back(ap_level_ep(p, i, kLevelStartFrame));
      levels.ends.push_back(ap_level_ep(p, i, kLevelEndFrame));
    }
    if (!levels.breaks) {
      if (levels.starts[0]) fp_exec(p, levels.starts[0]);
      if (logs) ap_log_msgs(p, kPhaseStart, log);
    }
  }
  for (uint32_t passes = 0;; ++passes) {
    ss_peek_msg();
    if (passes > 0 && stopped_by_break(p)) {
      p.set_result(result::kStop);
      level_jump(result::kStop);
    }
    if (has_pcf) {
      const QueryEvent e = next_record(p, levels);
      if (e.kind != QueryEventKind::kRecord) {
        report_read_failure(p, e);
        break;
      }
    }
    if (record_frame) fp_exec(p, record_frame);
    if (logs) ap_log_msgs(p, kPhaseRecord, log);
    if (!has_pcf) break;
  }
  if (has_pcf) {
    if (!levels.breaks) {
      if (levels.ends[0]) fp_exec(p, levels.ends[0]);
      roll_totals(p, 0);
    }
    // With break levels too: a read failure queued at the end is logged.
    if (logs) ap_log_msgs(p, kPhaseEnd, log);
  }
  leave_run(p, logged);
}

}  // namespace

void ap_run(ProcessControl& p) {
  // Every way out of a run is a jump. One that comes before the log was
  // ended (a CANCEL between records, an error that abandons the run) takes
  // the run's messages with it: left behind, they would show in the log of
  // whichever run ends next.
  bool logged = false;
  try {
    run_records(p, logged);
  } catch (const LevelJump&) {
    if (!logged) ap_drop_log(p);
    throw;
  }
}

void ap_restore_pos(ProcessControl& p) {
  arb* pcf = p.pcf_access;
  if (!pcf || p.position.empty() || !pcf->position) return;
  const size_t length = pcf->position_length ? std::min<size_t>(p.position.size(), pcf->position_length)
                                             : p.position.size();
  std::memcpy(pcf->position, p.position.data(), length);
  pcf->position_length = static_cast<uint16_t>(length);
  // The record is read again by that position, then by its key, so that
  // the next read goes on after it in key order; a file read with holds
  // gets the record held again (the child may have let it go). The record
  // lands in the access block's own buffer.
  const PcfFile file(p);
  const bool holds = file.found && (file.access_byte() & (kChangeAllowed | kDeleteAllowed)) != 0;
  const uint16_t hold_bits = holds ? arb_mode::kShareable | arb_mode::kHold : 0;
  pcf->mode = arb_mode::kByAddress;
  bool read = fm_read(pcf);
  if (read && file.cfi[cfi_fdb_field("key_count").offset] != 0) {
    fm_setkey(pcf, pcf->key_number, pcf->record);
    pcf->mode = arb_mode::kKeyEqual | hold_bits;
    read = fm_read(pcf);
  }
  if (read && holds) pcf_hold_through_own(p);
  if (!read && !fm_absent(pcf->status))
    err_report(pcf->status, "ap_restore_pos() - pcf read failed", "AP", __LINE__);
}

bool ap_read_next(ProcessControl& p) { return pi_readnext(p, 0); }

void install_record_driven_processes() {
  startup_seams.ap_open_alog = ap_open_alog;
}

}  // namespace vorn

// The Input process's phases: its start (the current Input process, the
// default mode, the option bytes, the status line), its run loop over frame
// 1, the cascade run of a change or delete cascade, and its end.
#include <cstring>
#include <map>
#include <string>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/recovery_levels.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/process/current_application.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/image_execution.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_process.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/process/message_files.h"
#include "runtime/types/input/modification_log.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/files/primary_records.h"
#include "runtime/files/sequence_numbers.h"
#include "runtime/process/process_types.h"
#include "runtime/types/input/scroll_rows.h"

namespace vorn {

namespace {

constexpr uint16_t kSetDefaultValues = 2;
constexpr uint32_t kMsgNoMoreRecords = 300670, kMsgNothingDeleted = 300680;
constexpr uint8_t kNoDefaultMode = 0xFF;
constexpr std::string_view kScanName = "SCAN                          ";

// The Input process the user works in now: blank (null) while none runs.
struct InputDescriptor {
  const ProcessControl* process = nullptr;
  std::string application = "   ";
  std::string name = std::string(30, ' ');
  uint16_t instance = 0;
};

struct Descriptors {
  InputDescriptor current;
  std::map<uint32_t, InputDescriptor> saved;  // by the word ip_setup hands ip_cleanup
  uint32_t next_word = 1;
};

Descriptors& descriptors() {
  static Descriptors d;
  return d;
}

uint8_t* default_mode_byte(const ProcessControl& p) { return system_area(p, sysarea::kDefaultMode, 1); }

uint8_t* pcf_record(const ProcessControl& p) { return p.pcf_access ? p.pcf_access->record : nullptr; }
uint16_t pcf_length(const ProcessControl& p) { return p.pcf_access ? p.pcf_access->buffer_size : 0; }

uint8_t* default_image(const ProcessControl& p) {
  return p.em ? p.area(compiled_of(p.em)->u32("primary_copy_ref")) : nullptr;
}

bool held_elsewhere(uint32_t status) { return status == kFmHeldByOther || status == kFmLocked; }

// A release when nothing is held is no fault.
void release_hold(ProcessControl& p, const char* what) {
  if (!p.pcf_access || fm_release(p.pcf_access) || p.pcf_access->status == kFmNotHeld) return;
  err_report(p.pcf_access->status, what, "IP", __LINE__);
}

bool sys_application(const ProcessControl& p) { return p.app()[0] == '0'; }

bool sub_of_input(const ProcessControl& p) {
  return p.parent && p.parent->proc_type() == kProcInput && p.invoc_type() == kInvocSubprocess;
}

// Takes the parent's log owner; its own element file when it has none.
void share_parent_log(ProcessControl& p) {
  p.log_owner = p.parent->log_owner;
  if (p.log_owner && !p.elements) ip_open_delem(p);
}

// Step 1 of the run: who keeps the log of this process's changes.
void choose_log_owner(ProcessControl& p) {
  p.log_owner = nullptr;
  if (sys_application(p) || !p.parent) return;
  if (sub_of_input(p)) return share_parent_log(p);
  const FrameAreas areas(p);
  const uint8_t control = areas.control_byte();
  const std::string_view prefix = input_design(p).print_prefix;
  if ((control == 2 && prefix.find_first_not_of(' ') != std::string_view::npos) || control == 3) {
    p.log_owner = &p;
    ip_open_stdmlog(p);
    ip_open_delem(p);
  }
}

void set_modes(ProcessControl& p, uint8_t selected, uint8_t current) {
  set_selected_mode(p, selected);
  set_current_mode(p, current);
}

void add_row(ProcessControl& p, uint8_t flag) {
  if (p.tables.has_scroll) ip_add_tag(p, flag);
}

// The passed values of the request into the record; the scope holds them.
void pass_values_back(ProcessControl& p, uint8_t* record, uint16_t length) {
  if (get_u32(p.request, kInvocReq.field("passed_count").offset) == 0) return;
  if (!p.pcf_scope.first) return sys_err("IP", __LINE__, "NULL pcf_scb");
  pi_pass_back(p, record, length);
}

// Step 3.3: the record an add or a select starts from.
void prepare_new_record(ProcessControl& p) {
  release_hold(p, "ip_exec() - fm_release failed");
  ip_load_dflt(p);
  ep_ctx ctx;
  mc_exec_ep_t56(&p, kSetDefaultValues, &ctx);
  if (get_u32(p.request, kInvocReq.field("passed_count").offset) != 0) {
    if (uint8_t* image = default_image(p)) pass_values_back(p, image, pcf_length(p));
    if (uint8_t* record = pcf_record(p)) pass_values_back(p, record, pcf_length(p));
  }
  if (current_mode(p) == input_mode::kAdd) ip_propose_number(p);
  else ip_forget_number(p);
}

struct Pass {
  bool first = true;
  bool fill_forbidden = false;  // the end of the file was reached: no automatic fill next pass
};

// Next record: after a completed frame outside select mode.
void next_record(ProcessControl& p, uint32_t status, Pass& pass) {
  const uint8_t selected = selected_mode(p);
  set_current_mode(p, current_of_selected(selected));
  if (status != frame_status::kNextRecord && selected != input_mode::kAdd && !ip_want_next(p))
    return set_current_mode(p, input_mode::kSelect);
  const uint16_t read_mode = status == frame_status::kNextRecord ? arb_mode::kSkipHeld : 0;
  if (p.tables.has_scroll && ip_next_row(p, read_mode)) return;
  if (selected == input_mode::kAdd) {
    set_current_mode(p, input_mode::kAdd);
    if (p.tables.has_scroll) p.tables.scroll.clear_rows();
    return;
  }
  if (pi_readnext(p, read_mode)) return add_row(p, 0);
  const uint32_t file_status = p.pcf_access ? p.pcf_access->status : 0;
  if (held_elsewhere(file_status)) {
    add_row(p, 1);
    set_current_mode(p, input_mode::kInquire);
    queue_message(p, file_status);
    return;
  }
  if (file_status == kFmNotFound || file_status == kFmNotPositioned) {
    queue_message(p, kMsgNoMoreRecords);
    pass.fill_forbidden = true;
  } else if (file_status) {
    // A read that failed for another reason than the end of the file is
    // the user's to know, not a silent end.
    queue_message(p, file_status);
  }
  if (p.tables.has_scroll && current_mode(p) != input_mode::kSelect && ip_back_to_last_row(p)) return;
  set_current_mode(p, input_mode::kSelect);
}

// Record done: a completed frame (22 or 36), or a completed delete.
void record_done(ProcessControl& p, uint32_t status, Pass& pass) {
  if (single_record(p)) level_jump(result::kEnd);
  if (current_mode(p) != input_mode::kSelect) return next_record(p, status, pass);
  set_current_mode(p, current_of_selected(selected_mode(p)));
  if (uint8_t* record = pcf_record(p)) pass_values_back(p, record, pcf_length(p));
  uint16_t mode = option_byte(p, input_option::kExactKey) == '1' ? arb_mode::kKeyEqual : ip_load_seg(p);
  if (status == frame_status::kScanDone && p.pcf_access) {
    mode |= arb_mode::kByPosition;
    p.pcf_access->position = p.position.data();
    p.pcf_access->position_length = static_cast<uint16_t>(p.position.size());
  }
  if (pi_read(p, mode)) return add_row(p, 0);
  const uint32_t file_status = p.pcf_access ? p.pcf_access->status : 0;
  if (held_elsewhere(file_status)) {
    set_current_mode(p, input_mode::kInquire);
    add_row(p, 1);
  } else {
    set_current_mode(p, input_mode::kSelect);
  }
  if (file_status) queue_message(p, file_status);
}

// Step 3.2: every frame starts afresh in the first entry group.
void reset_frames(ProcessControl& p) {
  for (size_t n = 1; n < p.tables.frames.size(); ++n) {
    p.tables.frames[n].attached_image = 0;
    p.tables.frames[n].saved_entry = 1;
  }
}

void one_pass(ProcessControl& p, Pass& pass) {
  ip_detach(p.family, p.app(), p.proc_name(), p.instance, false, pass.first);
  if (pass.first && option_byte(p, input_option::kFillRows) == '1') {
    ip_fill_rows(p);
    set_option_byte(p, input_option::kFillRows, '0');
  }
  pass.first = false;
  reset_frames(p);
  const uint8_t mode = current_mode(p);
  if (mode == input_mode::kAdd || mode == input_mode::kSelect) {
    prepare_new_record(p);
  } else if (p.tables.has_scroll && ip_want_next(p) && !pass.fill_forbidden) {
    fill_wnd(p);
  }
  pass.fill_forbidden = false;
  ip_upd_stat(p);
  const uint32_t status = fp_exec(p, 1);
  p.set_result(status);
  switch (status) {
    case frame_status::kBackwards: level_jump(result::kBackwards);
    case frame_status::kAdd:
    case frame_status::kDelete:
    case frame_status::kInquire:
    case frame_status::kChange: return slct_mode(p, status);
    case frame_status::kDone:
    case frame_status::kScanDone:
      // In delete mode only ACK DEL deletes: a frame ended otherwise (ENTER)
      // leaves the record, and the user is told so.
      if (current_mode(p) == input_mode::kDelete) queue_message(p, kMsgNothingDeleted);
      return record_done(p, status, pass);
    case frame_status::kNextRecord: return next_record(p, status, pass);
    case frame_status::kDeleteAcknowledged:
      if (!pi_del(p)) {
        if (p.pcf_access && p.pcf_access->status) queue_message(p, p.pcf_access->status);
        return;
      }
      return record_done(p, status, pass);
    case frame_status::kScroll: return ip_scroll(p);
    default: sys_err("IP", __LINE__, "ip_exec - unexpected fp_exec status : %u", status);
  }
}

}  // namespace

void ip_setup(ProcessControl& p, uint32_t& saved) {
  if (p.tables.has_scroll) {
    // The rows of an earlier run whose window went with it (a window taken
    // off the screen at the end) name that run's records: kept, they would
    // be read again by their old positions and make the new run's last row
    // current.
    if (!scroll_window(p)) p.tables.scroll.clear_rows();
    p.tables.scroll.row_number = 0;
    p.tables.scroll.fill_row = 0;
  }
  Descriptors& d = descriptors();
  // An Input process invoked as SUBPROCESS by another: detaching the
  // caller's windows detaches its windows too.
  if (d.current.process && p.invoc_type() == kInvocSubprocess) ip_link_called(*d.current.process, p);
  saved = d.next_word++;
  d.saved[saved] = d.current;
  d.current = InputDescriptor{&p, std::string(p.app()), std::string(p.proc_name()), p.instance};
  if (uint8_t* dflt = default_mode_byte(p)) {
    if (dflt[0] == 0 || dflt[0] == kNoDefaultMode) dflt[0] = input_design(p).default_mode;
    if (p.parent && p.parent->proc_type() == kProcSubroutine && p.parent->proc_name() == kScanName)
      if (const uint8_t* parent_mode = default_mode_byte(*p.parent)) dflt[0] = parent_mode[0];
  }
  // The design's option bytes: "1" (auto-read) replaces what the area
  // holds, anything else leaves it; the exact-key switch is always the
  // design's.
  const uint8_t* switches = p.em->control + kEmControl.field("switches_376").offset;
  if (switches[0]) set_option_byte(p, input_option::kAutoRead, '1');
  set_option_byte(p, input_option::kExactKey, switches[1] ? '1' : '0');
  ip_attach_status(p);
}

void ip_exec(ProcessControl& p) {
  choose_log_owner(p);
  init_mode(p);
  Pass pass;
  for (;;) one_pass(p, pass);
}

void ip_start(ProcessControl& p) {
  if (!p.pcf_access) level_jump(result::kEnd);
  p.log_owner = nullptr;
  if (!sys_application(p) && sub_of_input(p)) share_parent_log(p);
  const bool deleting = p.subtype() == 2;
  if (deleting) set_modes(p, input_mode::kDelete, input_mode::kDelete);
  else set_modes(p, input_mode::kChange, input_mode::kCurrentChange);
  while (pi_readnext(p, 0)) {
    if (!deleting) pass_values_back(p, pcf_record(p), pcf_length(p));
    const bool done = deleting ? pi_del(p) : pi_rewrite(p);
    // A dependant that could not be changed is the invoker's to know.
    if (!done && p.pcf_access->status) queue_message(p, p.pcf_access->status);
  }
  if (p.pcf_access->status != kFmNotFound) queue_message(p, p.pcf_access->status);
  level_jump(result::kEnd);
}

uint32_t ip_cleanup(ProcessControl& p, uint32_t& saved) {
  release_hold(p, "ip_cleanup() - fm_release failed");
  Descriptors& d = descriptors();
  if (auto it = d.saved.find(saved); it != d.saved.end()) {
    d.current = it->second;
    d.saved.erase(it);
  }
  p.frame.status_window = nullptr;  // goes with the process's surface level
  ip_cleanup_windows(p);
  return 0;
}

void ip_load_dflt(ProcessControl& p) {
  uint8_t* record = pcf_record(p);
  const uint8_t* image = default_image(p);
  if (record && image && record != image) std::memmove(record, image, pcf_length(p));
}

uint16_t ip_load_seg(ProcessControl& p) {
  uint8_t* record = pcf_record(p);
  const uint8_t* image = default_image(p);
  CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  arb* segments = em ? em->sub(SubFile::PK) : nullptr;
  if (!record || !image || !segments) return arb_mode::kFirst;
  if (!start_at(segments, 0, nullptr, 0)) {
    err_report(segments->status, "can't start seg", "IP", __LINE__);
    return arb_mode::kFirst;
  }
  uint16_t mode = arb_mode::kFirst;
  std::array<uint8_t, kPkSeg.size> seg{};
  uint16_t length = 0;
  while (read_next_into(segments, seg.data(), uint16_t(seg.size()), &length)) {
    if (get_u16(seg.data(), kPkSeg.field("key_no").offset) != p.pcf_access->key_number) continue;
    const uint16_t offset = get_u16(seg.data(), kPkSeg.field("offset").offset);
    const uint16_t size = get_u16(seg.data(), kPkSeg.field("length").offset);
    if (size == 0 || offset + size > pcf_length(p)) continue;
    if (std::memcmp(record + offset, image + offset, size) != 0) {
      mode = 0;
      p.pcf_access->partial_key_end = record + offset + size - 1;
    }
  }
  return mode;
}

void install_input_process() {
  process_types[kProcInput] = ProcessType{.start = ip_setup,
                                          .run = ip_exec,
                                          .run_other = ip_start,
                                          .end = ip_cleanup,
                                          .show_status = ip_upd_stat,
                                          .run_image = exec_frame_image,
                                          .before_frame = ip_attach_wnd,
                                          .after_frame = ip_eof,
                                          .frame_left_back = ip_clr_frm,
                                          .image_window = ip_attach,
                                          .scrolled_window = ip_scrolled_window,
                                          .print_mod_log = ip_log_mod,
                                          .hold_record = ip_hold_rec,
                                          .flush_record = ip_flush_rec,
                                          .log_record = ml_log_record};
}

}  // namespace vorn

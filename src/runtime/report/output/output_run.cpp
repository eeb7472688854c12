#include "runtime/report/output/output_run.h"

#include <cstring>
#include <optional>
#include <string>

#include "core/break_request.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "core/system_services.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/image_execution.h"
#include "runtime/frames/frame_records.h"
#include "runtime/process/level_breaks.h"
#include "runtime/process/message_files.h"
#include "runtime/types/input/modification_log.h"
#include "runtime/report/output/column_headings.h"
#include "runtime/report/output/output_images.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/range_frames.h"
#include "runtime/report/output/report_pages.h"
#include "runtime/report/output/report_reads.h"
#include "runtime/report/output/report_settings.h"
#include "runtime/report/output/report_start.h"
#include "runtime/report/output/standard_headings.h"
#include "runtime/report/output/subheading_records.h"
#include "runtime/report/output/subtotal_records.h"
#include "runtime/report/output/summary_chain.h"
#include "runtime/files/primary_records.h"
#include "runtime/print/job_file.h"
#include "runtime/process/process_types.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_image_writing.h"
#include "runtime/report/report_printing.h"
#include "runtime/report/report_wiring.h"
#include "runtime/frames/service_requests.h"
#include "runtime/process/system_areas.h"
#include "interpreter/internal_functions.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr uint8_t kInquiryRecordRun = 3;
constexpr uint32_t kMsgNoMoreRecords = 300670;
// Where a report's print file went, said on its caller's screen.
constexpr uint32_t kMsgReportToScript = 300710, kMsgReportKept = 300720, kMsgReportNotPrinted = 300730;
constexpr uint8_t kRecordsUseStandard = 1;
constexpr uint8_t kRecordsUseRenewedHeadings = 2;

// What the group starts met on the way to one record share: the level of
// the first, and whether a new page was begun for them.
struct GroupPass {
  std::optional<uint16_t> first_level;
  bool new_page_done = false;
};

bool writes_reports(const ProcessControl* p) {
  return p && (p->proc_type() == kProcOutput || p->proc_type() == kProcInquiry);
}

uint32_t frame_count(const ProcessControl& p) { return own_frame_count(p); }

bool owns_report(ProcessControl& p) { return output_state(p).owner == &p; }

const uint8_t* frame_record(const ProcessControl& p, uint32_t n) {
  return n != 0 && n < p.tables.frames.size() && p.tables.frames[n].record.size() >= kCfrm.size
             ? p.tables.frames[n].record.data()
             : nullptr;
}

uint8_t range_flag(const ProcessControl& p, uint16_t level, size_t flag) {
  return level < p.breaks.size() ? p.breaks[level][flag] : 0;
}

// Merges the levels above `saved` into it and makes it current again; at
// level 0 the page buffer is printed.
void back_to_level(ProcessControl& p, uint16_t saved) {
  if (p.report_level == saved) return;
  empty(p.report, saved, false, true);
  p.report_level = saved;
  if (saved == 0) op_prt_buf(p, false, kPrintWhereItStands);
}

void set_summary_level(ProcessControl& p, uint16_t level) { output_state(p).sums.level = level; }
uint16_t innermost_level(const ProcessControl& p) {
  return static_cast<uint16_t>(p.breaks.empty() ? 0 : p.breaks.size() - 1);
}

void run_frame_if(ProcessControl& p, uint32_t frame) {
  if (frame) fp_exec(p, frame);
}

// Whether range `level` has a subheading: the process designed one for
// it, or the range asks for one and gets the standard one.
bool wants_subheading(const ProcessControl& p, uint16_t level) {
  return range_frame_no(p, level, range_kind::kSubheading) != 0;
}

// The records-use byte of a frame or of one reached from it through the
// next-frame links that asks for it (0 none).
bool frames_use(const ProcessControl& p, uint32_t frame, uint8_t use) {
  for (uint32_t steps = 0; frame != 0 && steps < p.tables.frames.size(); ++steps) {
    const uint8_t* r = frame_record(p, frame);
    if (!r) return false;
    if (r[cfrm_output::kRecordsUse] == use) return true;
    frame = FrameView{r}.next();
  }
  return false;
}

// The subheading marks of a group of `level` that starts in a pass whose
// first group start was at `first_level`: the first mark for the outermost
// subheading of the pass, the last for the innermost.
void mark_subheading(ProcessControl& p, uint16_t level, uint16_t first_level) {
  bool first = true, last = true;
  for (uint16_t l = first_level; l < level; ++l)
    if (wants_subheading(p, l)) first = false;
  for (uint16_t l = level + 1; l < p.breaks.size(); ++l)
    if (wants_subheading(p, l)) last = false;
  set_std_subheading_marks(report_owner(p), first ? '1' : '0', last ? '1' : '0');
}

// A group of `level` starts: its subheading records, a new page first when
// the range (or a deeper one) asks for one, once per record, then its
// subheading.
void group_start(ProcessControl& p, uint16_t level, GroupPass& pass) {
  OutputState& s = output_state(p);
  if (!pass.first_level) pass.first_level = level;
  if (s.group_levels.size() <= level) s.group_levels.resize(level + 1, 0);
  s.group_levels[level] = p.report_level;
  const uint32_t frame = range_frame_no(p, level, range_kind::kSubheading);
  const bool standard = is_pseudo_frame(p, frame) || frames_use(p, frame, kRecordsUseStandard);
  if (standard) {
    mark_subheading(p, level, *pass.first_level);
    fill_osub(p, level);
  }
  if (frames_use(p, frame, kRecordsUseRenewedHeadings)) op_clr_stdhitm(p);
  if (!pass.new_page_done) {
    for (uint16_t l = level; l < p.breaks.size(); ++l)
      if (range_flag(p, l, level_break::kNewPage)) {
        op_prt_buf(p, false, kPrintWhereItStands);
        prt_pg_end(p);
        pass.new_page_done = true;
        break;
      }
  }
  set_summary_level(p, level);
  run_frame_if(p, frame);
  if (standard) set_std_subheading_marks(report_owner(p), '0', '0');
}

// A group of `level` ends: its subtotal, the totals rolled outward, the
// buffer level of its start current again.
void group_end(ProcessControl& p, uint16_t level) {
  OutputState& s = output_state(p);
  const uint32_t frame = range_frame_no(p, level, range_kind::kSubtotal);
  if (is_pseudo_frame(p, frame) || frames_use(p, frame, kRecordsUseStandard)) fill_osum(p, level);
  if (range_flag(p, level, level_break::kNewPageBeforeSubtotal)) {
    op_prt_buf(p, false, kPrintWhereItStands);
    prt_pg_end(p);
  }
  set_summary_level(p, level);
  run_frame_if(p, frame);
  op_roll_totals(p);
  set_summary_level(p, innermost_level(p));
  if (level < s.group_levels.size()) back_to_level(p, s.group_levels[level]);
}

// Joins the report of the parent (an Output or Inquiry process).
void join_report(ProcessControl& p, ProcessControl& parent) {
  OutputState& s = output_state(p);
  const OutputState& ps = output_state(parent);
  const bool joined = s.owner && p.report == parent.report && s.report_number == ps.report_number;
  attach_report(p, parent.report, parent.report_level);
  if (!joined) {
    s.report_number = ps.report_number;
    s.owner = ps.owner;
    s.report_messages = ps.report_messages;
    s.depth = static_cast<uint8_t>(ps.depth + 1);
    s.windows.clear();
    op_cmpl_img(p);
    op_bld_sum(p);
  }
  if (s.owner) set_report_u32(p, report_field::kPageNumber, report_u32(*s.owner, report_field::kPageNumber));
}

// Whether a break request stops the report now.
bool stop_requested(const ProcessControl& p) {
  const uint8_t* flags = system_area(p, sysarea::kProcessFlag, 1);
  const bool cancel_allowed = flags && flags[0] == '1';
  constexpr size_t kStopDisposition = kInvocReq.field("stop_disposition").offset;
  const bool stoppable = p.request[kStopDisposition] != 0;
  return cancel_allowed && stoppable && ss_take_break();
}

// Runs the detail frame; a frame that pushed buffer levels has them merged
// back unless it groups its images in a window.
void run_detail(ProcessControl& p, uint32_t detail) {
  const uint16_t remembered = p.report_level;
  if (detail) fp_exec(p, detail);
  const uint8_t* r = frame_record(p, detail);
  constexpr size_t kPlacement = kCfrm.field("placement").offset;
  const bool grouping = r && r[kPlacement] != 0;
  if (p.report_level != remembered && !grouping) back_to_level(p, remembered);
}

// Reads up to the next record, handling group events on the way. False at
// the end of the records; a failed read is reported and ends them too.
bool next_record(ProcessControl& p, bool& read_failed) {
  GroupPass pass;
  for (;;) {
    const ReportRead r = read_report_record(p);
    switch (r.kind) {
      case ReportReadKind::kGroupStart:
        if (!p.breaks.empty()) group_start(p, r.level, pass);
        continue;
      case ReportReadKind::kGroupEnd:
        if (!p.breaks.empty()) group_end(p, r.level);
        continue;
      case ReportReadKind::kRecord: return true;
      case ReportReadKind::kEnd: return false;
      case ReportReadKind::kFailure:
        err_report(r.status, "op_exec() - primary file read failed", kModule, __LINE__);
        read_failed = true;
        return false;
    }
  }
}

// Without ranges the whole report is one group: its subheading before the
// first record and its subtotal (the report total) after the last.
void open_report_group(ProcessControl& p) {
  OutputState& s = output_state(p);
  s.group_levels.assign(1, p.report_level);
  const uint32_t frame = range_frame_no(p, 0, range_kind::kSubheading);
  if (frames_use(p, frame, kRecordsUseRenewedHeadings)) op_clr_stdhitm(p);
  run_frame_if(p, frame);
}

void close_report_group(ProcessControl& p) {
  const uint32_t frame = range_frame_no(p, 0, range_kind::kSubtotal);
  set_summary_level(p, 0);
  if (is_pseudo_frame(p, frame) || frames_use(p, frame, kRecordsUseStandard)) fill_osum(p, 0);
  run_frame_if(p, frame);
  op_roll_totals(p);
  back_to_level(p, output_state(p).group_levels.empty() ? 0 : output_state(p).group_levels[0]);
}

// A system process of "0LA" run as a SUBPROCESS of p: its result.
uint32_t run_system_process(ProcessControl& p, uint8_t type, std::string_view name) {
  Request request = request_from_template("0LA", "00", type, name, kInvocSubprocess);
  return run_service_request(p, request, false).result;
}

// The report's preview through "PRINT ON SCREEN": its result.
uint32_t preview(ProcessControl& p) { return run_system_process(p, kProcInput, "PRINT ON SCREEN"); }

// The modification log of an Input process printed by "STANDARD MOD LOG",
// an Output process over the log's lines (the Output type's print_log step).
uint32_t print_mod_log(ProcessControl& p) { return run_system_process(p, kProcOutput, "STANDARD MOD LOG"); }

// The caller's screen, which comes back when the report ends, says where
// its print file went.
void tell_where_it_went(ProcessControl& p, const PrintHandOver& where) {
  if (!p.parent) return;
  switch (where.kind) {
    case PrintHandOverKind::to_script:
      queue_message(*p.parent, kMsgReportToScript, {where.file, where.script, pm_mode_word(where.mode)});
      return;
    case PrintHandOverKind::kept: queue_message(*p.parent, kMsgReportKept, {where.file}); return;
    case PrintHandOverKind::deleted: queue_message(*p.parent, kMsgReportNotPrinted); return;
    case PrintHandOverKind::none: return;
  }
}

// Hands the print file over (deleted when the print flag is not "1"),
// unless the report was never made.
uint32_t hand_over(ProcessControl& p) {
  uint32_t result = 0;
  if (p.result() == kMsgReportNotCreated || !p.report) return 0;
  if (print_param_char(p, print_param::kPrintOnScreen) == '1') {
    const uint32_t viewed = preview(p);
    if (viewed == result::kStop || viewed == result::kAbort) result = viewed;
    if (viewed == result::kStop) set_print_param_char(p, print_param::kPrintFlag, '0');
  }
  p.report->print.print_flag = print_param_char(p, print_param::kPrintFlag, '1');
  PrintHandOver where;
  rm_cleanup(p.report, &where);
  tell_where_it_went(p, where);
  return result;
}

void forget_report(ProcessControl& p) {
  OutputState& s = output_state(p);
  release_range_frames(p);
  remove_std_files(p);
  s.auto_totals.clear();
  attach_report(p, nullptr, 0);
  s.owner = nullptr;
  s.report_messages = nullptr;
  s.headings = HeadingFrames{};
  s.empty_image = nullptr;
  s.windows.clear();
}

// The report's messages, printed below what it holds.
void print_report_messages(ProcessControl& p) {
  OutputState& s = output_state(p);
  arb* messages = s.report_messages;
  if (!messages || !p.report) return;
  if (!start_at(messages, 0, nullptr, 0)) {
    if (messages->status != kFmNotFound) err_report(messages->status, "can't start message arb", kModule, __LINE__);
    return;
  }
  std::vector<uint8_t> probe(512);
  uint16_t length = 0;
  if (!read_next_into(messages, probe.data(), static_cast<uint16_t>(probe.size()), &length)) return;
  p.report->current_image = s.empty_image;
  if (!rm_exec_reg(p.report, 1) || !rm_write_img(p.report, 1, messages, p.report_level, nullptr))
    sys_err(kModule, __LINE__, "op_end() - report messages not written");
  op_prt_buf(p, false, kPrintWhereItStands);
}

// The type run of each type, at its own level (process_types.h).
void op_exec_run(ProcessControl& p) { op_exec(p); }
uint32_t op_end_entry(ProcessControl& p, uint32_t& shared) { return op_end(p, shared); }

// The selection screen's window lies on the family's level, which a
// SUBPROCESS shares with its caller: left there, it would cover the
// caller's screen after the inquiry ends. Whichever way the inquiry is
// left (END and CANCEL leave by a jump), its window goes first.
class SelectionWindow {
 public:
  SelectionWindow(ProcessControl& p, uint32_t frame) : p_(p), frame_(frame) {}
  ~SelectionWindow() {
    if (frame_ >= p_.tables.frames.size()) return;
    FrameEntry& entry = p_.tables.frames[frame_];
    if (entry.attached_image != 0 && entry.attached_image < p_.tables.images.size()) {
      ImageEntry& image = p_.tables.images[entry.attached_image];
      if (image.window && !wm_detach(image.window, true))
        sys_err(kModule, __LINE__, "op_inquire() - wm_detach failed");
      image.window = nullptr;
    }
    entry.attached_image = 0;
  }
  SelectionWindow(const SelectionWindow&) = delete;
  SelectionWindow& operator=(const SelectionWindow&) = delete;

 private:
  ProcessControl& p_;
  uint32_t frame_;
};

// Reads the record the user chose by its key: key-equal when the process
// asks for an exact key. 0, or the status of a failed read.
uint32_t read_chosen(ProcessControl& p) {
  const uint8_t* options = system_area(p, sysarea::kOptions, 2);
  const uint16_t mode = options && options[1] == '1' ? 8 : 0;
  if (pi_read(p, mode)) return 0;
  const uint32_t failed = p.pcf_access ? p.pcf_access->status : 0;
  return failed == kFmNotFound ? 0 : failed;
}

}  // namespace

void op_exec(ProcessControl& p) {
  if (frame_count(p) == 0) level_jump(kResultNoFrames);
  if (p.subtype() != kInquiryRecordRun) ss_take_break();  // a key typed long before stops nothing
  ProcessControl* parent = p.parent;
  if (writes_reports(parent) && parent->report) {
    join_report(p, *parent);
  } else {
    output_state(p).owner = &p;
    rpt_start(p);
  }
  const uint32_t detail = op_get_cfrm(p, output_frame::kDetail);
  // The owner makes its range frames anew for every report; a nested
  // process keeps them while its ranges stay the same.
  if (p.pcf_access) build_range_frames(p, owns_report(p));
  set_summary_level(p, innermost_level(p));
  if (p.pcf_access && p.breaks.empty()) open_report_group(p);
  bool read_failed = false;
  for (uint32_t pass = 0;; ++pass) {
    ss_peek_msg();
    if (pass > 0 && stop_requested(p)) level_jump(result::kStop);
    if (p.pcf_access && p.subtype() != kInquiryRecordRun && !next_record(p, read_failed)) break;
    run_detail(p, detail);
    if (!p.pcf_access || p.subtype() == kInquiryRecordRun) break;
  }
  if (p.pcf_access) {
    if (p.breaks.empty()) close_report_group(p);
    if (!release_held(p.pcf_access) && p.pcf_access->status != kFmNotFound && p.pcf_access->status != kFmNoStream &&
        p.pcf_access->status != kFmNotHeld)
      err_report(p.pcf_access->status, "op_exec() - release of the held record failed", kModule, __LINE__);
  }
  uint32_t result = owns_report(p) ? rpt_end(p) : result::kEnd;
  if (read_failed) result = 32;
  // The grouping windows lie on buffer levels this run pushed; once it
  // ends those may be merged and freed, so the next run makes its own.
  output_state(p).windows.clear();
  level_jump(result ? result : result::kNormal);
}

uint32_t rpt_end(ProcessControl& p) {
  rpt_blk* rpt = p.report;
  OutputState& s = output_state(p);
  op_prt_buf(p, false, kPrintWhereItStands);
  prt_pg_end(p);
  rpt->current_chain = rpt->page_chain;
  p.report_level = 0;
  if (const uint32_t end = op_get_cfrm(p, output_frame::kReportEnd)) {
    if (!rm_print(rpt, false, kPrintAtNewPage)) sys_err(kModule, __LINE__, "rpt_end, print new page failed");
    fp_exec(p, end);
    if (!rm_print(rpt, false, kPrintWhereItStands)) sys_err(kModule, __LINE__, "rpt_end, page buf print failed");
  }
  if (s.new_page_at_end && !rm_print(rpt, false, kPrintAtNewPage))
    sys_err(kModule, __LINE__, "rpt_end, print new page failed");
  if (p.subtype() != kInquiryRecordRun) return result::kEnd;
  const uint32_t handed = hand_over(p);
  forget_report(p);
  return handed ? handed : result::kEnd;
}

uint32_t op_end(ProcessControl& p, uint32_t&) {
  if (!owns_report(p) || p.subtype() == kInquiryRecordRun) return 0;
  if (p.result() == result::kStop) queue_message(p, kMsgStopped);
  print_report_messages(p);
  const uint32_t result = hand_over(p);
  forget_report(p);
  return result;
}

void op_auto(ProcessControl& p) {
  ProcessControl* parent = p.parent;
  if (!parent) {
    sys_err(kModule, __LINE__, "op_auto, null parent");
    return;
  }
  OutputState& s = output_state(p);
  ProcessControl* const earlier_owner = s.owner;
  s.owner = output_state(*parent).owner;
  bool own_ancestor = false;
  for (ProcessControl* a = parent; a && !own_ancestor; a = a == s.owner ? nullptr : a->parent)
    own_ancestor = std::memcmp(a->request, p.request, req::kIdentitySize) == 0;
  if (!own_ancestor && s.owner) {
    attach_report(p, parent->report, parent->report_level);
    s.depth = static_cast<uint8_t>(output_state(*parent).depth + 1);
    if (p.subtype() == 1) oitm_rec(p);
  }
  s.owner = earlier_owner;
}

void op_inquire(ProcessControl& p) {
  const uint32_t frame = op_get_cfrm(p, output_frame::kNotPrinted);
  if (!frame) return;
  p.request[req::kSubtype] = kInquiryRecordRun;
  if (!p.pcf_access || !start_at(p.pcf_access, 0, nullptr, 0)) {
    err_report(p.pcf_access ? p.pcf_access->status : 0, "Unable to Position PCF", kModule, __LINE__);
    return;
  }
  const SelectionWindow selection(p, frame);
  for (;;) {
    FrameAreas areas(p);
    areas.set_current_mode(input_mode::kSelect);
    if (areas.process) areas.process[frame_area::kSelectedMode] = input_mode::kInquire;
    if (areas.screen && p.pcf_access) areas.screen[frame_area::kImageSwitch] = static_cast<uint8_t>(p.pcf_access->key_number + 1);
    const uint32_t status = fp_exec(p, frame);
    if (status != frame_status::kDone && status != frame_status::kScanDone && status != frame_status::kNextRecord)
      continue;
    areas.set_current_mode(0);
    if (status != frame_status::kNextRecord) {
      if (const uint32_t failed = read_chosen(p)) {
        queue_message(p, failed);
        continue;
      }
    } else if (!pi_readnext(p, 0)) {
      const uint32_t failed = p.pcf_access->status;
      queue_message(p, failed == kFmNotFound ? kMsgNoMoreRecords : failed);
      continue;
    }
    const uint32_t result = protected_call([&] { op_exec(p); });
    p.set_result(result);
  }
}

// The image run of an Output or Inquiry frame: the report's images, or the
// screen's for an Inquiry's selection frame.
uint32_t op_run_image(ProcessControl& p, const uint8_t* cfrm) {
  return fp_is_output(p, cfrm) ? op_exec_img(p) : exec_img(p);
}

void install_output_run() {
  process_types[kProcOutput] = ProcessType{.run = op_exec_run,
                                           .run_other = op_auto,
                                           .end = op_end_entry,
                                           .run_image = op_run_image,
                                           .before_frame = op_pre_frm,
                                           .after_frame = op_post_frm,
                                           .print_log = print_mod_log,
                                           .update_report_item = update_report_item};
  process_types[kProcInquiry] = ProcessType{.run = op_inquire,
                                            .end = op_end_entry,
                                            .run_image = op_run_image,
                                            .before_frame = op_pre_frm,
                                            .after_frame = op_post_frm};
  ii_set_internal_function("OP_UPD_CHR", OP_UPD_CHR);
}

}  // namespace vorn

/*
 * Holds the table through which the runtime reaches each process type's routines, and the default
 * steps for what a type leaves out. Most defaults do nothing and answer a neutral value; those
 * that would have to supply an image run or a window report an internal error and jump out with
 * the stop result.
 */
#include "runtime/process/process_types.h"

#include "core/error_report.h"
#include "core/recovery_levels.h"

namespace vorn {

std::array<ProcessType, kProcTypeCount + 1> process_types{};

void no_type_start(ProcessControl&, uint32_t&) {}
uint32_t no_type_end(ProcessControl&, uint32_t&) { return 0; }
void no_type_step(ProcessControl&) {}
bool no_record_to_hold(ProcessControl&) { return true; }
void no_frame_step(ProcessControl&, FrameEntry&) {}
uint32_t no_log_print(ProcessControl&) { return 0; }

// A frame never counts as shown when nothing showed it.
uint32_t no_image_run(ProcessControl& p, const uint8_t*) {
  sys_err("FP.C", __LINE__, "fp_exec() - no image run for process type %u", p.proc_type());
  // The jump leaves the function for good, which is why no value is returned after it.
  level_jump(result::kStop);
}

wnd* no_image_window(ProcessControl& p, const wm_attach_block&, wnd*, uint32_t, uint32_t) {
  sys_err("FP.C", __LINE__, "exec_img() - no input window for process type %u", p.proc_type());
  level_jump(result::kStop);
}

wnd* no_scrolled_window(ProcessControl& p, const uint8_t*) {
  sys_err("FP.C", __LINE__, "exec_img() - no scrolled window for process type %u", p.proc_type());
  level_jump(result::kStop);
}

// An unknown type gets entry 0 instead of an index past the array, so callers always have an entry
// to call through.
const ProcessType& type_of(const ProcessControl& p) {
  return process_types[known_proc_type(p.proc_type()) ? p.proc_type() : 0];
}
void no_report_item(ProcessControl&, const uint8_t*, uint8_t*, bool, uint32_t, uint32_t) {}
bool no_type_read_next(ProcessControl&) { return false; }
void no_type_summary(ProcessControl&) {}
void no_type_summary_level(ProcessControl&, uint16_t) {}
bool no_type_delete_guard(const ProcessControl&, const ProcessControl&, const uint8_t*) { return false; }
void no_record_log(ProcessControl&, RecordChange) {}

bool known_proc_type(uint8_t type) { return type >= 1 && type <= kProcTypeCount; }

std::string_view proc_type_name(uint8_t type) {
  static constexpr std::string_view kNames[] = {"",       "Menu",       "Input",  "Output", "Action", "Query",
                                                "Subroutine", "Update", "Job",    "Inquiry", "Status"};
  return known_proc_type(type) ? kNames[type] : "unknown";
}

void (*type_run(uint8_t type, uint8_t subtype))(ProcessControl&) {
  if (!known_proc_type(type)) return nullptr;
  const ProcessType& r = process_types[type];
  // With only run filled in, subtype 2 still gets run; the answer is null when the chosen entry
  // has no run at all.
  return subtype != 0 && r.run_other ? r.run_other : r.run;
}

bool proc_type_runs(uint8_t type, uint8_t subtype) {
  // A Subroutine is accepted without a table entry because run_type answers its result before
  // looking for a run.
  return type == kProcSubroutine || type_run(type, subtype) != nullptr;
}

}  // namespace vorn

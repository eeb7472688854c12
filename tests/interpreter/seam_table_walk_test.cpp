// Every seam table of the engine walked slot by slot in the state of a
// running engine: the program's own wiring, then the start-up routines that
// run before the first process. A slot left empty there fails the walk,
// unless one of the two lists below names it with the reason:
//  - left empty on purpose: a hook for tests, or for a facility switched on
//    at run time, whose empty slot means the engine's own behaviour;
//  - known gaps: a behaviour is expected behind the slot and the engine has
//    none there yet.
// A listed slot that is filled fails too, so that the lists stay true.
//
// The walk runs in a child process (the wiring sets the program's seams,
// which the other tests of this binary must not see).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "compiler/statements/statement_list.h"
#include "conversions/conversion_block.h"
#include "conversions/token_lookup.h"
#include "core/command_line.h"
#include "core/core_hooks.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/startup_seams.h"
#include "dictionary/file_compile.h"
#include "editors/statement/editor_state.h"
#include "editors/statement/statement_editor.h"
#include "engine_wiring.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/file_event_processes.h"
#include "files/front/file_manager.h"
#include "files/native/native_driver.h"
#include "interpreter/image_instruction_seams.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/frames/field_lookups.h"
#include "runtime/frames/image_execution.h"
#include "runtime/files/primary_records.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/suspend/process_suspend.h"
#include "runtime/types/query/query_process.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/report/report_wiring.h"
#include "sql/sql_fields.h"
#include "support/design_builders.h"

namespace vorn::test {
namespace {

// One slot of a seam table: where it is, how big its table is (to see that
// the rows cover the whole table) and what it holds.
struct SeamSlot {
  const char* table;
  const char* slot;
  size_t table_size;
  const void* (*holds)();
};

#define VORN_SLOT(table, slot) \
  SeamSlot { #table, #slot, sizeof(table), [] { return reinterpret_cast<const void*>(table.slot); } }

// Every slot of every seam table. A new seam table adds its rows here.
const std::vector<SeamSlot>& seam_slots() {
  static const std::vector<SeamSlot> slots = {
    // statement_editor_seams
    VORN_SLOT(statement_editor_seams, run_process),
    VORN_SLOT(statement_editor_seams, default_mode),
    VORN_SLOT(statement_editor_seams, user_id),
    VORN_SLOT(statement_editor_seams, stamp_text),
    // statement_edit_commands
    VORN_SLOT(statement_edit_commands, change),
    VORN_SLOT(statement_edit_commands, range_start),
    VORN_SLOT(statement_edit_commands, range_step),
    VORN_SLOT(statement_edit_commands, insert),
    VORN_SLOT(statement_edit_commands, search),
    VORN_SLOT(statement_edit_commands, replace),
    VORN_SLOT(statement_edit_commands, xcopy),
    VORN_SLOT(statement_edit_commands, respecify),
    VORN_SLOT(statement_edit_commands, pick),
    // alpha_logic_converters
    VORN_SLOT(alpha_logic_converters, alp_itoe),
    VORN_SLOT(alpha_logic_converters, alp_etoi),
    VORN_SLOT(alpha_logic_converters, cv_log_itoe),
    VORN_SLOT(alpha_logic_converters, cv_log_etoi),
    // date_mask_records
    VORN_SLOT(date_mask_records, pi_get_appl),
    VORN_SLOT(date_mask_records, pi_get_sysparm),
    // token_lookup
    VORN_SLOT(token_lookup, start),
    VORN_SLOT(token_lookup, group),
    VORN_SLOT(token_lookup, text),
    // sql_field_source
    VORN_SLOT(sql_field_source, read),
    // record_calls
    VORN_SLOT(record_calls, write),
    VORN_SLOT(record_calls, start),
    VORN_SLOT(record_calls, read_next_rec),
    VORN_SLOT(record_calls, close),
    VORN_SLOT(record_calls, read),
    VORN_SLOT(record_calls, read_next),
    VORN_SLOT(record_calls, rewrite),
    VORN_SLOT(record_calls, del),
    VORN_SLOT(record_calls, release),
    // native_status_window
    VORN_SLOT(native_status_window, show),
    VORN_SLOT(native_status_window, remove),
    // file_process_seams
    VORN_SLOT(file_process_seams, new_block),
    VORN_SLOT(file_process_seams, free_block),
    VORN_SLOT(file_process_seams, load),
    VORN_SLOT(file_process_seams, init_data),
    VORN_SLOT(file_process_seams, open_files),
    VORN_SLOT(file_process_seams, set_context),
    VORN_SLOT(file_process_seams, end_debugging),
    VORN_SLOT(file_process_seams, free_data),
    // file_event_hooks
    VORN_SLOT(file_event_hooks, run_open),
    VORN_SLOT(file_event_hooks, run_close),
    // file_compile_parts
    VORN_SLOT(file_compile_parts, compile_group),
    VORN_SLOT(file_compile_parts, compile_redefinition),
    VORN_SLOT(file_compile_parts, take_into_groups),
    VORN_SLOT(file_compile_parts, build_images),
    VORN_SLOT(file_compile_parts, same_structure),
    VORN_SLOT(file_compile_parts, append_summary),
    // debugger_seams
    VORN_SLOT(debugger_seams, code_starts),
    VORN_SLOT(debugger_seams, prepare),
    VORN_SLOT(debugger_seams, before_instruction),
    VORN_SLOT(debugger_seams, error_stop),
    VORN_SLOT(debugger_seams, forget_statements),
    VORN_SLOT(debugger_seams, trap),
    VORN_SLOT(debugger_seams, process_starts),
    VORN_SLOT(debugger_seams, process_ends),
    // process_seams
    VORN_SLOT(process_seams, pending_items),
    VORN_SLOT(process_seams, frame_window),
    VORN_SLOT(process_seams, sum_entry),
    VORN_SLOT(process_seams, sum_accumulator),
    VORN_SLOT(process_seams, scan_record),
    VORN_SLOT(process_seams, compiled_file_ref),
    VORN_SLOT(process_seams, file_path),
    VORN_SLOT(process_seams, file_access),
    VORN_SLOT(process_seams, file_keys),
    VORN_SLOT(process_seams, invoke_process),
    VORN_SLOT(process_seams, print_region),
    // image_instruction_seams
    VORN_SLOT(image_instruction_seams, current_image),
    VORN_SLOT(image_instruction_seams, cursor),
    VORN_SLOT(image_instruction_seams, set_cursor),
    VORN_SLOT(image_instruction_seams, request_cursor),
    VORN_SLOT(image_instruction_seams, has_security_bit),
    VORN_SLOT(image_instruction_seams, item_chrs),
    VORN_SLOT(image_instruction_seams, show_item),
    VORN_SLOT(image_instruction_seams, report_item),
    VORN_SLOT(image_instruction_seams, report_chr),
    VORN_SLOT(image_instruction_seams, field_data),
    // statement_list_seams
    VORN_SLOT(statement_list_seams, output_file),
    // core_hooks
    VORN_SLOT(core_hooks, fm_init),
    VORN_SLOT(core_hooks, wm_release),
    VORN_SLOT(core_hooks, pb_release),
    VORN_SLOT(core_hooks, fm_clr_scope),
    VORN_SLOT(core_hooks, mm_fill_vector),
    // startup_seams
    VORN_SLOT(startup_seams, cli_main),
    VORN_SLOT(startup_seams, bs_main),
    VORN_SLOT(startup_seams, keys_main),
    VORN_SLOT(startup_seams, vornkeys),
    VORN_SLOT(startup_seams, term_start),
    VORN_SLOT(startup_seams, cv_init),
    VORN_SLOT(startup_seams, pi_init),
    VORN_SLOT(startup_seams, pi_request_template),
    VORN_SLOT(startup_seams, la_init),
    VORN_SLOT(startup_seams, la_slct),
    VORN_SLOT(startup_seams, wm_init),
    VORN_SLOT(startup_seams, pc_init),
    VORN_SLOT(startup_seams, pl_init),
    VORN_SLOT(startup_seams, rt_cmpl_err),
    VORN_SLOT(startup_seams, sc_init),
    VORN_SLOT(startup_seams, ii_init),
    VORN_SLOT(startup_seams, se_init),
    VORN_SLOT(startup_seams, rm_init),
    VORN_SLOT(startup_seams, fp_init),
    VORN_SLOT(startup_seams, mp_init),
    VORN_SLOT(startup_seams, ip_init),
    VORN_SLOT(startup_seams, ap_open_alog),
    VORN_SLOT(startup_seams, qp_create_pend),
    VORN_SLOT(startup_seams, dd_init_defaults),
    VORN_SLOT(startup_seams, pi_get_sysparm),
    VORN_SLOT(startup_seams, pi_exec),
    VORN_SLOT(startup_seams, wm_end_run),
    VORN_SLOT(startup_seams, host_end_run),
    // trace_hooks
    VORN_SLOT(trace_hooks, rt_trace),
    // event_point_hooks
    VORN_SLOT(event_point_hooks, ii_exec),
    // file_utilities
    VORN_SLOT(file_utilities, brf_load),
    VORN_SLOT(file_utilities, brf_unload),
    VORN_SLOT(file_utilities, brf_anal),
  };
  return slots;
}

#undef VORN_SLOT

// Slot names ("table.slot") with the reason each is empty.
using SlotReasons = std::map<std::string, const char*>;

// Slots a running engine leaves empty on purpose.
const SlotReasons kEmptyOnPurpose = {
    {"trace_hooks.rt_trace", "set while the event trace is on (RT_START_TRACE), empty while it is off"},
};

// Slots behind which a behaviour is expected and the engine has none yet.
const SlotReasons kKnownGaps = {
};

std::string slot_name(const SeamSlot& s) { return std::string(s.table) + "." + s.slot; }

// What a running engine does before its first process: the wiring, then
// the start-up routines in the program's order. The terminal's start, the
// window manager and the message language are left out (there is no
// terminal here); they fill no seam.
void start_like_the_program() {
  wire_engine();
  for (void (*init)() : {startup_seams.cv_init, startup_seams.pi_init, startup_seams.pc_init, startup_seams.pl_init,
                         startup_seams.rt_cmpl_err, startup_seams.sc_init, startup_seams.ii_init,
                         startup_seams.se_init, startup_seams.rm_init, startup_seams.fp_init, startup_seams.mp_init,
                         startup_seams.ip_init, startup_seams.ap_open_alog, startup_seams.qp_create_pend,
                         startup_seams.dd_init_defaults})
    if (init) init();
}

// The walk's findings, one a line; empty when the slots are as the lists say.
std::string walk_slots() {
  std::string findings;
  std::map<std::string, size_t> rows_per_table;
  std::map<std::string, size_t> size_of_table;
  std::map<std::string, bool> known;
  for (const SeamSlot& s : seam_slots()) {
    ++rows_per_table[s.table];
    size_of_table[s.table] = s.table_size;
    const std::string name = slot_name(s);
    known[name] = true;
    const bool listed = kEmptyOnPurpose.count(name) || kKnownGaps.count(name);
    if (!s.holds() && !listed) findings += name + ": empty\n";
    if (s.holds() && listed) findings += name + ": filled, but listed as empty\n";
  }
  for (const auto& [table, rows] : rows_per_table)
    if (rows * sizeof(void*) != size_of_table[table])
      findings += table + ": the walk's rows do not cover the table\n";
  for (const auto* list : {&kEmptyOnPurpose, &kKnownGaps})
    for (const auto& entry : *list)
      if (!known.count(entry.first)) findings += entry.first + ": listed, but no such slot\n";
  return findings;
}

class SeamTableWalk : public DesignRootTest {};

TEST_F(SeamTableWalk, ARunningEngineLeavesNoSlotEmptyUnlessListed) {
  EXPECT_EXIT(
      {
        start_like_the_program();
        const std::string findings = walk_slots();
        std::fputs(findings.c_str(), stderr);
        std::fputs("walked\n", stderr);
        std::fflush(stderr);
        _exit(findings.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "walked");
}

// The runtime runs on the real services once wired: the unwired runtime
// never starts a session of its own nor suspends, resumes or reads a
// query, the wired one does.
TEST_F(SeamTableWalk, TheWiringHandsTheRuntimeTheRealServices) {
  EXPECT_EXIT(
      {
        const RuntimeServices& before = runtime_services_in_use();
        const bool unwired = before.start_session == no_session_of_its_own &&
                             before.suspend == runs_in_this_session && before.resume == resumes_nothing &&
                             before.add_pending_queries == carries_no_queries &&
                             before.open_query_files == skips_query_scopes;
        wire_engine();
        const RuntimeServices& s = runtime_services_in_use();
        const bool real = s.now == ss_now && s.user_id == session_user_id && s.run_process == pi_exec &&
                          s.query_level == query_area_level && s.start_session == ss_start_session &&
                          s.suspend == pi_suspend && s.resume == pi_resume &&
                          s.add_pending_queries == add_parents_pending_queries && s.open_query_files == open_query_files;
        std::fputs(unwired && real ? "real services\n" : "stand-ins\n", stderr);
        std::fflush(stderr);
        _exit(unwired && real ? 0 : 1);
      },
      testing::ExitedWithCode(0), "real services");
}

// Each list has a reason for each of its slots, and no slot is on both.
TEST(SeamTableLists, EachListedSlotHasOneReason) {
  for (const auto& [name, reason] : kEmptyOnPurpose) {
    EXPECT_TRUE(reason && *reason) << name;
    EXPECT_EQ(kKnownGaps.count(name), 0u) << name;
  }
  for (const auto& [name, reason] : kKnownGaps) EXPECT_TRUE(reason && *reason) << name;
}

}  // namespace
}  // namespace vorn::test

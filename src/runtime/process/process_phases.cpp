#include "runtime/process/process_phases.h"

#include <cstring>
#include <utility>

#include "core/control_block.h"
#include "core/event_trace.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "session/messages.h"
#include "core/recovery_levels.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_data.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/process/process_types.h"
#include "runtime/process/runtime_environment.h"

namespace vorn {

namespace {

constexpr uint16_t kStartOfProcess = 1;
constexpr uint16_t kEndOfProcess = 6;
constexpr uint8_t kOutputAuto = 1;  // the subtype of an Output process's automatic pass

// Trace classes and messages of a process's run.
constexpr uint16_t kTraceStart = 0x0C01, kTraceSession = 0x0401, kTraceSessionFlag = 0x0109, kTraceEnd = 0x0A01,
                   kTraceClose = 0x0200;
constexpr uint32_t kMsgTraceStart = 600000, kMsgTraceSession = 600200, kMsgTraceEnd = 602500;

void report_bad_type(const ProcessControl& p, int line, const char* text) {
  sys_err("PIEXEC", line, "invoc_proc() - %s %u", text, p.proc_type());
}

// A phase at a recovery level of its own: 1 when it returned, else the
// code it was left with. The family and surface levels stay.
template <typename Body>
uint32_t at_own_level(Body&& body) {
  return protected_call(std::forward<Body>(body), [] {});
}

void end_traces(const ProcessControl& p, uint32_t depth) {
  rt_trace_if(kTraceEnd, depth + 1, kMsgTraceEnd, &p, 0);
  rt_trace_if(kTraceClose, depth, 0, &p, 0);
}

// The pass of a block is over; a block deleted from the PCB file meanwhile
// goes now.
void stop_running(ProcessControl* p) {
  p->running = false;
  if (p->retired) pcb_free(p);
}

// Runs with the suspend flag in a session of its own when the process asks
// for one (data area 1); true when it went there.
bool left_for_own_session(ProcessControl& p, uint32_t depth) {
  if (!p.suspended()) return false;
  const uint8_t* print = system_area(p, sysarea::kPrintRequest, sysarea::kSeparateSession + 1);
  if (!print || print[sysarea::kSeparateSession] != '1') return false;
  rt_trace_if(kTraceSession, 0, kMsgTraceSession, &p, 0);
  rt_trace_if(kTraceSessionFlag, 0, 0, &p, print + sysarea::kSeparateSession);
  if (!runtime_services_in_use().suspend(p)) return false;
  end_traces(p, depth);
  return true;
}

void type_start(ProcessControl& p, uint32_t& shared) {
  if (!known_proc_type(p.proc_type())) return report_bad_type(p, __LINE__, "bad proc. type");
  process_types[p.proc_type()].start(p, shared);
}

uint32_t run_type(ProcessControl& p) {
  if (p.proc_type() == kProcSubroutine) return result::kEnd;
  auto run = type_run(p.proc_type(), p.subtype());
  if (!run) {
    // pi_exec refuses such a process; a block that got here all the same
    // ends as one that could not run.
    report_bad_type(p, __LINE__, "bad proc type");
    return result::kStop;
  }
  return at_own_level([&] { run(p); });
}

uint32_t type_end(ProcessControl& p, uint32_t& shared) {
  if (!known_proc_type(p.proc_type())) {
    report_bad_type(p, __LINE__, "bad proc. type");
    return 0;
  }
  return process_types[p.proc_type()].end(p, shared);
}

// A process chained in as RELATED or DETACHED takes its caller's place:
// the caller's parent becomes its parent, and the caller goes.
void take_callers_place(ProcessControl& p) {
  if (p.return_mode() != kReturnChain || p.invoc_type() == kInvocSubprocess || !p.parent) return;
  ProcessControl* caller = p.parent;
  p.parent = caller->parent;
  put_u32(p.request, req::kParent, p.parent ? p.parent->handle : 0);
  if (caller->family_owner) {
    pi_del_pcbs(caller->family, 1);
  } else {
    pi_free_data(*caller, 0);
  }
}

// One pass over a block: its result, or none when the process went to a
// session of its own.
uint32_t run_pass(ProcessControl& p) {
  p.running = true;
  p.chained = nullptr;
  pi_init_data(p, ctl.family_level, ctl.surface_level);
  const uint32_t depth = rt_trace_if(kTraceStart, 0, kMsgTraceStart, &p, 0);
  if (left_for_own_session(p, depth)) return result::kEnd;
  point_em_at(p);
  prepare_surfaces(p);
  p.set_result(at_own_level([&] { pi_open_files(p); }));
  const uint32_t opened = p.result();
  if (opened == result::kStop || opened == result::kAbort || opened == result::kLogout ||
      opened == result::kLogoutEnd)
    return opened;

  uint32_t shared = 0;
  type_start(p, shared);
  take_callers_place(p);
  p.last_word = 0;
  if (debugger_seams.process_starts) debugger_seams.process_starts(&p);
  ep_ctx ctx;
  if (!(p.proc_type() == kProcOutput && p.subtype() == kOutputAuto))
    p.set_result(at_own_level([&] { mc_exec_ep_t56(&p, kStartOfProcess, &ctx); }));
  if (p.result() == result::kNormal) p.set_result(run_type(p));
  if (runs_end_of_process(p.result())) {
    const uint32_t end = at_own_level([&] { mc_exec_ep_t56(&p, kEndOfProcess, &ctx); });
    p.set_result(merge_results(p.result(), end));
  }
  if (debugger_seams.process_ends) debugger_seams.process_ends(&p);
  if (const uint32_t replaced = type_end(p, shared)) p.set_result(replaced);
  end_traces(p, depth);
  return p.result();
}

// The last block of a run is done: it stops, and the family it started
// goes with it.
void end_run(ProcessControl* p) {
  const bool owner = p->family_owner;
  const uint32_t family = p->family;
  stop_running(p);
  if (owner) pi_del_pcbs(family, 0);
}

}  // namespace

void point_em_at(ProcessControl& p) {
  EM& em = *p.em;
  if (p.data_areas && em.tables.slots && em.tables.slot_count == p.data_area_count)
    std::memcpy(em.tables.slots, p.data_areas, (size_t{p.data_area_count} + 1) * sizeof(uint8_t*));
  em.owner = &p;
}

uint32_t merge_results(uint32_t run, uint32_t end_of_process) {
  for (uint32_t code : {result::kAbort, result::kStop, result::kCancel, result::kLogout, result::kLogoutEnd})
    if (run == code || end_of_process == code) return code;
  return run;
}

bool runs_end_of_process(uint32_t r) {
  switch (r) {
    case result::kEnd:
    case result::kCancel:
    case result::kStop:
    case result::kBackwards:
    case result::kChained:
    case result::kLogout:
    case result::kLogoutEnd:
    case result::kAbort: return true;
    default: return false;
  }
}

void invoc_proc(ProcessControl& first) {
  la_set_locale();
  ProcessControl* p = &first;
  p->chained = nullptr;
  uint32_t code = 0;
  try {
    code = run_pass(*p);
    while (p->chained) {
      ProcessControl* next = p->chained;
      p->chained = nullptr;
      stop_running(p);
      p = next;
      code = run_pass(*p);
    }
  } catch (const LevelJump&) {
    // A set-up that leaves the process's level (a passed record of another
    // file, an internal error) ends the run as the normal way out does:
    // otherwise the blocks of the family would be kept for the run.
    end_run(p);
    throw;
  }
  end_run(p);
  level_jump(code ? code : result::kNormal);
}

}  // namespace vorn

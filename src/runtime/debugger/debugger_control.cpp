// dbg_ctl and its save stack, the checks before an instruction, the break
// hook, TRAP, the error stop and the process brackets.
#include "runtime/debugger/debugger_control.h"

#include <array>

#include "compiled/instruction_set.h"
#include "core/break_request.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "interpreter/interpreter.h"
#include "runtime/debugger/debugger_block.h"
#include "runtime/debugger/debugger_file.h"
#include "runtime/debugger/debugger_screen.h"
#include "runtime/debugger/watch_list.h"
#include "runtime/process/runtime_environment.h"

namespace vorn {

namespace {

// The save stack: slot d holds the word the save to depth d stored
// (slots 1-255). Saves beyond 255 only count, and their restores load slot
// 255, so the others still pair with their own saves.
constexpr uint8_t kMaxDepth = 255;
std::array<uint32_t, kMaxDepth + 1> g_saved{};
uint8_t g_depth = 0;
uint32_t g_saves_beyond = 0;

int32_t word() { return static_cast<int32_t>(dbg_state); }

int32_t save() {
  const uint32_t before = dbg_state;
  if (g_depth < kMaxDepth)
    g_saved[++g_depth] = before;
  else
    ++g_saves_beyond;
  dbg_state &= dbg_bit::kKeptBySave;
  return static_cast<int32_t>(before);
}

// The watches belong to the whole program: the restored word takes the
// watch bit as it is now, set or clear (a saved bit of a list emptied since
// would keep the checks on for nothing).
int32_t restore() {
  uint32_t saved;
  if (g_saves_beyond > 0) {
    --g_saves_beyond;
    saved = g_saved[kMaxDepth];
  } else if (g_depth == 0) {
    saved = g_saved[1];
  } else {
    saved = g_saved[g_depth--];
  }
  dbg_state = (saved & ~dbg_bit::kWatches) | (dbg_state & dbg_bit::kWatches);
  return word();
}

int32_t set(uint32_t bits) {
  dbg_state |= bits;
  return word();
}
int32_t clear(uint32_t bits) {
  dbg_state &= ~bits;
  return word();
}

bool is_trap(uint16_t opcode) { return (opcode & ~1u) == inst::trap::kOpcode; }

// The instructions at which a stop at the end is made: END, the
// conditional END and the selection's leave, EXIT, invocation, END PROC and
// LOGOUT (either member of each pair).
bool ends_leaves_or_invokes(uint16_t opcode) {
  switch (opcode & ~1u) {
    case inst::end_event::kOpcode:
    case inst::end::kOpcode:
    case inst::leave_sel::kOpcode:
    case inst::exit_proc::kOpcode:
    case inst::invoke::kOpcode:
    case inst::end_proc::kOpcode:
    case inst::logout::kOpcode:
      return true;
    default:
      return false;
  }
}

bool is_return(uint16_t opcode) { return (opcode & ~1u) == inst::gosub_return::kOpcode; }

// Whether the checks stop before this instruction (steps 3-7 of the
// checks), applying the operation a stop at the end or at RETURN makes.
bool stops_here(uint16_t opcode, uint8_t flags) {
  if (!(flags & kFlagStatementStart)) return false;
  if (dbg_state & (dbg_bit::kStep | dbg_bit::kBreak)) {
    // A TRAP stops by itself (with traps on); here only as a breakpoint.
    return !is_trap(opcode) || (flags & kFlagBreakpoint);
  }
  if ((flags & kFlagBreakpoint) && !is_trap(opcode)) return true;
  if ((dbg_state & dbg_bit::kStopAtEnd) && ((flags & kFlagLastStatement) || ends_leaves_or_invokes(opcode))) {
    dbg_ctl(DbgOp::end_stopped);
    return true;
  }
  if ((dbg_state & dbg_bit::kStopAtReturn) && is_return(opcode)) {
    dbg_ctl(DbgOp::return_stopped);
    return true;
  }
  return false;
}

// Shows the stop of a prepared process until the screen has an answer
// other than "moved".
void show_stop(ep_ctx& ctx, ii_blk& blk) {
  dbg_ctl(DbgOp::entered);
  dbg_ctl(DbgOp::shown);
  ss_take_break();
  uint32_t answer = dbg_answer::kGo;
  if (dbg_enter(ctx, blk, answer) && answer == kOptCancel) {
    ctx.process->option_code = kOptCancel;
    ii_leave(ctx, blk, kLeaveCancelled);
  }
}

// Steps 1-3 of the break hook: prepare, else switch the stop off and let
// the block go.
void stop(ep_ctx& ctx, ii_blk& blk) {
  pcb* process = ctx.process;
  if (!process) return;
  if (!dbg_init(process)) {
    dbg_ctl(DbgOp::not_entered);
    dbg_cleanup_process(process);
    return;
  }
  show_stop(ctx, blk);
}

void code_starts(ep_ctx&) { dbg_ctl(DbgOp::event_point); }
bool prepare(pcb* process) { return dbg_init(process); }
void forget_statements(pcb* process) {
  if (dbg_blk* b = process->debugger) b->first = b->last = -1;
}
void break_requested() { dbg_ctl(DbgOp::request_break); }

}  // namespace

int32_t dbg_ctl(uint8_t op) {
  switch (static_cast<DbgOp>(op)) {
    case DbgOp::save: return save();
    case DbgOp::restore: return restore();
    case DbgOp::event_point: return clear(dbg_bit::kEventPointBits);
    case DbgOp::nothing: return word();
    case DbgOp::entered: return set(dbg_bit::kEntered | dbg_bit::kEnteredInProcess);
    case DbgOp::not_entered: return clear(dbg_bit::kEntered);
    case DbgOp::stop_at_end: return set(dbg_bit::kStopAtEnd);
    case DbgOp::end_stopped: return clear(dbg_bit::kStopAtEnd);
    case DbgOp::stop_at_return: return set(dbg_bit::kStopAtReturn);
    case DbgOp::return_stopped: return clear(dbg_bit::kStopAtReturn);
    case DbgOp::step: return set(dbg_bit::kStep);
    case DbgOp::shown: return clear(dbg_bit::kStep | dbg_bit::kBreak);
    case DbgOp::request_break: return dbg_traps_on() ? set(dbg_bit::kBreak) : word();
    case DbgOp::watches_on: return set(dbg_bit::kWatches);
    case DbgOp::watches_off: return clear(dbg_bit::kWatches);
  }
  sys_err("DBG", __LINE__, "Bad op parameter in dbg_ctl()");
  return word();
}

uint8_t dbg_save_depth() { return g_depth; }

void dbg_reset() {
  dbg_state = 0;
  g_depth = 0;
  g_saves_beyond = 0;
  g_saved.fill(0);
}

bool dbg_traps_on() { return ctl.traps_off == 0; }

bool dbg_stop_due(ep_ctx& ctx, ii_blk& blk) {
  uint8_t* ip = blk.ip;
  uint8_t& flags = ip[2];
  if (flags & kFlagReturnMark) {
    flags &= static_cast<uint8_t>(~kFlagReturnMark);
    dbg_ctl(DbgOp::step);
  }
  // A changed watch stops before any instruction, statement start or not.
  if (ctx.process && dbg_chk_watch(ctx.process)) return true;
  return stops_here(get_u16(ip, 0), flags);
}

void dbg_before_instruction(ep_ctx& ctx, ii_blk& blk) {
  if (dbg_stop_due(ctx, blk)) ii_dbg_hook(ctx, blk);
}

void ii_dbg_hook(ep_ctx& ctx, ii_blk& blk) { stop(ctx, blk); }

void inst_trap(ep_ctx& ctx, ii_blk& blk) {
  uint8_t* const at = blk.ip;
  if (dbg_traps_on() && !(at[2] & kFlagBreakpoint)) stop(ctx, blk);
  // The screen never moves execution away from a TRAP; should it, the
  // instruction it moved to runs next.
  if (blk.ip == at) blk.ip = at + inst::trap::kSize;
}

bool dbg_enter(ep_ctx& ctx, ii_blk& blk, uint32_t& answer) {
  const auto show = runtime_services_in_use().show_debugger_stop;
  bool shown = false;
  do {
    shown = show(ctx, blk, answer);
  } while (shown && answer == dbg_answer::kMoved);
  return shown;
}

uint16_t dbg_error_stop(ep_ctx& ctx, ii_blk& blk, uint32_t message) {
  pcb* process = ctx.process;
  if (!process || !dbg_init(process)) return kErrorStopNotShown;
  process->debugger->error_mode = 1;
  process->debugger->error_message = message;
  process->debugger->failed_pages = 0;
  uint32_t answer = dbg_answer::kGo;
  bool seen = false;
  for (;;) {
    const bool shown = dbg_enter(ctx, blk, answer);
    seen = seen || shown;
    dbg_blk* b = process->debugger;
    if (!shown || answer != dbg_answer::kAgain || !b || b->failed_pages >= kErrorStopPageTries) break;
  }
  if (dbg_blk* b = process->debugger) b->error_mode = 0;
  if (!seen) return kErrorStopNotShown;
  return answer == kOptCancel ? kOptCancel : 0;
}

void dbg_process_starts(pcb* process) {
  if (process) process->debugger = nullptr;
  dbg_ctl(DbgOp::save);
}

void dbg_process_ends(pcb* process) {
  if (process) dbg_cleanup_process(process);
  dbg_ctl(DbgOp::restore);
}

void dbg_cleanup_process(pcb* process) { dbg_cleanup(process); }

void register_debugger_control() {
  debugger_seams.code_starts = code_starts;
  debugger_seams.prepare = prepare;
  debugger_seams.before_instruction = dbg_before_instruction;
  debugger_seams.error_stop = dbg_error_stop;
  debugger_seams.forget_statements = forget_statements;
  debugger_seams.trap = inst_trap;
  debugger_seams.process_starts = dbg_process_starts;
  debugger_seams.process_ends = dbg_process_ends;
  set_break_listener(break_requested);
}

}  // namespace vorn

// Debugger control: the state word dbg_state (interpreter/interpreter_seams.h)
// and every change of it (dbg_ctl), the checks the interpreter makes before
// an instruction while the word is not 0, the two ways into the debugger
// (the break hook and the TRAP instruction), the error stop of a run-time
// error, the break request and the process runtime's brackets around a
// process.
//
// The state word:
//   0x1        the debugger was entered in the current event point
//   0x2        stop at the next RETURN
//   0x4        stop when the running code ends, leaves or invokes
//   0x10000    the debugger was entered in this process or a caller
//   0x20000    step: stop at the next statement
//   0x40000    break requested
//   0x1000000  watches present
// The interpreter makes its checks whenever the whole word is not 0.
//
// TRAP statements, break requests and moving around in the code of a
// stopped process need traps on: VORN_DB_TRAPS set at start-up, or
// RT_SLCT_AP active (ctl.traps_off 0). An error stop shows its message to
// every user.
#pragma once

#include <cstdint>

#include "core/event_points.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/register_block.h"

namespace vorn {

struct dbg_blk;

namespace dbg_bit {
constexpr uint32_t kEntered = 0x1;
constexpr uint32_t kStopAtReturn = 0x2;
constexpr uint32_t kStopAtEnd = 0x4;
constexpr uint32_t kEventPointBits = 0xFF;        // cleared at every event point start
constexpr uint32_t kEnteredInProcess = 0x10000;
constexpr uint32_t kStep = 0x20000;
constexpr uint32_t kBreak = 0x40000;
constexpr uint32_t kWatches = 0x1000000;
constexpr uint32_t kKeptBySave = 0x1FF0000;       // what a process start passes on
}  // namespace dbg_bit

// dbg_ctl's operations.
enum class DbgOp : uint8_t {
  save = 1,           // push the word, keep only kKeptBySave
  restore = 2,        // pop it, keeping the current watch bit
  event_point = 3,    // clear bits 0-7
  nothing = 4,
  entered = 5,        // set 0x10001
  not_entered = 6,    // clear 0x1
  stop_at_end = 7,
  end_stopped = 8,
  stop_at_return = 9,
  return_stopped = 10,
  step = 11,
  shown = 12,         // clear the step and break bits
  request_break = 13, // only with traps on
  watches_on = 14,
  watches_off = 15,
};

// Applies an operation; operation 1 answers the word before the save, 2 the
// restored word, the others the new word. Any other number is a system
// error (module "DBG") and changes nothing.
int32_t dbg_ctl(uint8_t op);
inline int32_t dbg_ctl(DbgOp op) { return dbg_ctl(static_cast<uint8_t>(op)); }
// The depth of the save stack (0-255).
uint8_t dbg_save_depth();
// Back to the start of the program: word 0, depth 0 (tests).
void dbg_reset();

// True when TRAP statements and break requests stop in the debugger.
bool dbg_traps_on();

// What the screen answers (the out answer of the runtime services'
// show_debugger_stop, dbg_screen on the terminal): one of these, kOptCancel,
// or kOptEnter to step (over a GOSUB or a COPY block).
namespace dbg_answer {
constexpr uint32_t kGo = 0;
constexpr uint32_t kStep = 1;
constexpr uint32_t kToReturn = 2;
constexpr uint32_t kToEnd = 3;
constexpr uint32_t kAgain = 100;   // show again from scratch (also after an internal error)
constexpr uint32_t kMoved = 101;   // the instruction pointer was moved: show again
}  // namespace dbg_answer

// How many pages in a row the error stop lets the screen fail to show
// before it ends the stop.
constexpr uint8_t kErrorStopPageTries = 3;

// The checks before an instruction (while dbg_state is not 0): whether the
// debugger stops before the instruction at blk.ip, with what the checks
// change on the way (a return mark taken, a stop at the end or at RETURN
// used up, the trigger display of a changed watch run).
bool dbg_stop_due(ep_ctx& ctx, ii_blk& blk);
// The checks, and the break hook when they stop.
void dbg_before_instruction(ep_ctx& ctx, ii_blk& blk);
// The break hook: prepares the debugger and shows the stop; after CANCEL
// the process's option code is 278 and the level is left with code 4.
void ii_dbg_hook(ep_ctx& ctx, ii_blk& blk);
// TRAP (450/451) with traps on: the break hook unless the loop has already
// stopped here for a breakpoint; then on past the instruction.
void inst_trap(ep_ctx& ctx, ii_blk& blk);
// Runs the screen again while it answers "moved"; the screen's result and
// its last answer.
bool dbg_enter(ep_ctx& ctx, ii_blk& blk, uint32_t& answer);
// The error stop of a run-time error: the screen in error mode while it
// answers "again" (at most kErrorStopPageTries failed pages in a row).
// Answers 278 after CANCEL, else 0 (also when no debugger could be
// prepared: the message then goes to the system-error reporter).
uint16_t dbg_error_stop(ep_ctx& ctx, ii_blk& blk, uint32_t message);

// The process runtime's brackets around one process: before it runs (no
// debugger block, operation 1) and after it ended (dbg_cleanup, operation
// 2).
void dbg_process_starts(pcb* process);
void dbg_process_ends(pcb* process);

// dbg_cleanup: the process's watches, its screen, then dbg_release.
void dbg_cleanup_process(pcb* process);
// Releases what dbg_init made (the screen, files, tables, the block) and
// sets the process's reference to none. The watches stay: dbg_cleanup
// drops them.
void dbg_release(pcb* process);

// Installs the debugger in the interpreter's seams (with the brackets the
// process runtime puts around each process) and the break request's
// listener.
void register_debugger_control();

}  // namespace vorn

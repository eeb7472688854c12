// The ILF interpreter: runs the compiled code of one event point.
//
// The dispatch (executor.cpp) runs the handlers of the instructions the
// instruction table (compiled/instruction_set.h) lists, and ii_missing_op
// for every other one of the 781 opcodes. An instruction with references
// runs a resolver as its even member, which checks the references once
// against the loaded process and turns the instruction into its odd member
// (operand_access.h).
//
// ii_exec takes an event point's code position from the runner, builds a
// register block and calls one handler per instruction until a handler sets
// the stop flag (END) or leaves the level.
//
// Run-time errors of handlers go through ii_raise. Leaving a level is the
// recovery-level jump of the core (LevelJump); the process runtime takes
// its code as the process's status:
//   2  END PROC; EXIT of a RELATED or DETACHED process
//   3  EXIT of a SUBPROCESS
//   4  a run-time error after which the user chose CANCEL
//   24 LOGOUT; 25 LOGOUT that ends the program
//   300540 every other run-time error
#pragma once

#include <array>
#include <cstdint>

#include "compiled/instruction_set.h"
#include "core/event_points.h"
#include "files/driver_interface/access_block.h"
#include "interpreter/register_block.h"

namespace vorn {

// Leave codes.
constexpr uint32_t kLeaveEndProc = 2;
constexpr uint32_t kLeaveExitSubprocess = 3;
constexpr uint32_t kLeaveCancelled = 4;
constexpr uint32_t kLeaveLogout = 24;
constexpr uint32_t kLeaveEndProgram = 25;
constexpr uint32_t kRunError = 300540;  // also the numeric-overflow message

// Event points up to this one are traced; End of Frame flushes pending items.
constexpr uint16_t kLastTracedEventPoint = 62;
constexpr uint16_t kEndOfFrame = 25;

// Start-up, once. Creates the pool " IIPOOL    ", the internal-function file
// and the ERROR DISPLAY file at the system level and reads VORN_DB_TRAPS. Failures are internal errors.
void ii_init();
// Installs ii_exec as the event-point runner's interpreter.
void ii_install();

uint32_t ii_exec(ep_ctx* ctx);

// Runs the one instruction at blk.ip through the dispatch ii_exec uses and
// leaves blk as the instruction left it (the stop flag clear).
void ii_run_one(ep_ctx& ctx, ii_blk& blk);

// The handler of every opcode outside the instruction table: reports "Missing II function "
// and leaves the instruction pointer where it is, so the instruction runs
// again after ENTER until the user cancels (which leaves the level). With no
// screen to answer on, the report cannot be answered: the level is left as
// after a cancel instead of reporting for ever.
void ii_missing_op(ep_ctx& ctx, ii_blk& blk);

// The run-time error of a handler. Returns false only for a numeric
// overflow (300540) under an active OVERFLOW, with the instruction pointer
// at its target: the handler returns at once. Otherwise it does not return.
bool ii_raise(ii_blk& blk, ep_ctx& ctx, uint32_t message);

// Forgets the debugger's statement indexes and releases the pending list.
void ii_clear_items(ep_ctx& ctx, ii_blk& blk);
// ii_clear_items, then leaves the current level with code.
[[noreturn]] void ii_leave(ep_ctx& ctx, ii_blk& blk, uint32_t code);
// END: stores the condition word as the run's result and stops the loop.
void ii_end_code(ep_ctx& ctx, ii_blk& blk);

// Adds a word to clear when the code ends.
void ii_add_pending(ii_blk& blk, uint32_t* word);

// The interpreter's pool, at the system level.
struct Pool;
Pool* ii_pool();

}  // namespace vorn

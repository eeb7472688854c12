// The debugger's screen and its commands.
//
// When the debugger stops, dbg_screen shows the statements of the running
// event-point group around the current one, a header line (condition flags,
// process, frame.image.key of the statement, process type and event point),
// the values of the fields the statement under the cursor uses, and a
// two-line option area; it reads one user action and answers with a code
// that tells the hooks how to go on (DebuggerAnswer).
//
// The screen lives in the process's debugger block: built at its first stop,
// kept hidden between stops, released by dbg_cleanup when the process ends
// or the debugger could not be prepared.
//
// At a run-time error stop (error mode) every user sees the message; the
// commands that look at or change fields or move execution (Inquire, show
// fields, field editing, move execution) act only while traps are on
// (VORN_DB_TRAPS, or RT_SLCT_AP's level), since otherwise any user could
// change any field from an error stop.
#pragma once

#include <cstdint>

#include "core/event_points.h"
#include "core/option_codes.h"
#include "core/process_blocks.h"
#include "interpreter/register_block.h"

namespace vorn {

// The option codes of the screen's commands (what wm_show answers), named
// by what they do here; CANCEL and ENTER keep their own names.
namespace dbg_option {
constexpr uint16_t kGo = 0, kStep = 1, kStopAtReturn = 2, kStopAtEnd = 3;
constexpr uint16_t kSelect = kOptSelectKey;          // toggle the breakpoint of the cursor statement
constexpr uint16_t kMoveExecution = kOptAddMode;
constexpr uint16_t kWatchField = kOptDeleteMode;     // runs "WATCH FIELD"
constexpr uint16_t kInquire = kOptInquireMode;
constexpr uint16_t kShowFields = kOptChangeMode;
constexpr uint16_t kStack = kOptDirectProc1;         // runs "STACK (EDIT)"
constexpr uint16_t kFirstPage = kOptScrollFirst, kLastPage = kOptScrollLast, kPageBack = kOptScrollPrevious,
                   kPageForward = kOptScrollNext, kLineForward = kOptScrollUp, kLineBack = kOptScrollDown;
constexpr uint16_t kNoAction = kOptPullText;         // what error mode makes of a filtered option
}  // namespace dbg_option

// Shows the debugger screen of the running process at the instruction
// pointer and acts on the user's options until one ends the screen; answer
// receives a dbg_answer code. True when the screen ran (also when it
// answers kShowAgain after an internal error, which it has reported); false
// when the process has no prepared debugger block.
bool dbg_screen(ep_ctx& ctx, ii_blk& blk, uint32_t& answer);

// Releases the process's debugger block: its watches first, then the
// statement file, the trap table, the screen's work files, windows and
// surfaces, the element files. Each failure is reported (module "DBG") and
// the clean-up goes on. Nothing to do for a process without a block.
void dbg_cleanup(pcb* process);

// Whether the field commands (Inquire, show fields, editing, move execution)
// may act: traps are on.
bool dbg_field_commands_allowed();

}  // namespace vorn

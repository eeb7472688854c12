// What the interpreter calls of neighbours that are not part of it: the
// debugger, and the parts of the process runtime and the window manager
// that its instructions reach. Each neighbour installs its slots when it
// starts; tests install fakes. What an empty slot means is said per slot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/event_points.h"
#include "core/lists.h"
#include "interpreter/register_block.h"

namespace vorn {

struct wnd;
struct kdb;

// The debugger's state word: 0 while no debugger is running, so the
// executor's loop makes no debugger checks at all.
extern uint32_t dbg_state;

// The error stop's answer when it showed nothing.
constexpr uint16_t kErrorStopNotShown = 0xFFFF;

struct DebuggerSeams {
  // dbg_ctl operation 3: the code of an event point starts.
  void (*code_starts)(ep_ctx& ctx) = nullptr;
  // dbg_init: prepares the process for the debugger; the result is unused
  // at the start of an event point.
  bool (*prepare)(pcb* process) = nullptr;
  // The checks before each instruction while dbg_state is not 0 (watched
  // changes, steps, breakpoints, breaks at the end and at RETURN).
  void (*before_instruction)(ep_ctx& ctx, ii_blk& blk) = nullptr;
  // The error stop of a run-time error: shows the message and answers the
  // user's last option (278 for CANCEL), or kErrorStopNotShown when the
  // debugger could not show it. Empty or not shown: the message goes to the
  // system-error reporter.
  uint16_t (*error_stop)(ep_ctx& ctx, ii_blk& blk, uint32_t message) = nullptr;
  // Sets the two table-of-contents indexes of the process's debugger block
  // to -1 (ii_clear_items). Empty: the process has no debugger block.
  void (*forget_statements)(pcb* process) = nullptr;
  // TRAP while traps are on: the debugger stops at the statement and moves
  // the instruction pointer on. Empty: TRAP does nothing.
  void (*trap)(ep_ctx& ctx, ii_blk& blk) = nullptr;
  // The process runtime's brackets around one process: before it runs (the
  // process has no debugger block, the state word is saved) and after it
  // ended (its debugger block released, the word restored). Empty: no
  // debugger follows processes.
  void (*process_starts)(pcb* process) = nullptr;
  void (*process_ends)(pcb* process) = nullptr;
};
extern DebuggerSeams debugger_seams;

// What an invocation instruction asks of the process runtime. A blank
// application or name means the target the calling process's system data
// holds; the runtime adds the version, the request template, the caller's
// surfaces for a SUBPROCESS and the parent.
struct InvocationRequest {
  uint8_t proc_type = 0;                 // 1 MENU ... 11 DISP
  std::array<char, 3> application{};
  std::array<char, 30> name{};
  uint8_t invoc_type = 0;                // 0 SUBPROCESS, 1 RELATED, 2 DETACHED
  uint8_t return_mode = 1;               // 1 return, 2 chain
  uint32_t sequence = 0;                 // the invocation statement's number in the process; not a
                                         // child number (it may equal one), so never a child-table index
};

struct ProcessSeams {
  // The process's pending-item list (PendingItem entries, pending_items.h)
  // and the window of its current frame. Empty or null: the process has
  // none.
  ListAnchor* (*pending_items)(pcb* process) = nullptr;
  wnd* (*frame_window)(pcb* process) = nullptr;
  // Opcodes 184-188: the address of entry index of the process's sum table,
  // the accumulator a sum entry names at the current level break, and the
  // current scan record's data. Null when there is none (an internal error
  // of the handler). Empty: the process has no sum table or scan.
  uint8_t* (*sum_entry)(pcb* process, uint32_t index) = nullptr;
  uint8_t* (*sum_accumulator)(pcb* process, uint8_t* entry) = nullptr;
  uint8_t* (*scan_record)(pcb* process) = nullptr;
  // A null-value reference of kind 1: a place in the process's compiled
  // file areas (pl_resolve_cfi). Null when it names nothing.
  const uint8_t* (*compiled_file_ref)(pcb* process, uint32_t reference) = nullptr;
  // The physical path of the file whose file control area is given (a CALL
  // argument of class 2); nothing when the file is not open.
  std::optional<std::string> (*file_path)(pcb* process, uint8_t* file_area) = nullptr;
  // The access block of the file whose file control area is given (a CALL
  // argument of class 2); null when the file is not open.
  arb* (*file_access)(pcb* process, uint8_t* file_area) = nullptr;
  // The native key array of the process's file file_no, for the file
  // statements' descriptions; null when the file has none. Empty: no file
  // has keys (the loader's relocation fills it, compiler/loader/em_relocate.h).
  kdb* (*file_keys)(pcb* process, uint16_t file_no) = nullptr;
  // PRINT of an output or inquiry process: prints the text as region 1 of
  // the process's report at the column, of rows x columns (the limits are
  // checked), finishing pages as the report's settings ask. False when the
  // process has no report. Empty: no process has one.
  // Runs the process a request names; false when it could not run or was
  // aborted. Empty: no process can be invoked.
  bool (*invoke_process)(pcb* caller, const InvocationRequest& request) = nullptr;
  bool (*print_region)(pcb* process, std::string_view text, uint16_t column, uint16_t rows,
                       uint16_t columns) = nullptr;
};
extern ProcessSeams process_seams;

}  // namespace vorn

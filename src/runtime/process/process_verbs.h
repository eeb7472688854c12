// The process verbs of ILF code (INVOKE: MENU, INPUT, OUTPUT, ACTION,
// QUERY, SUBR, UPDATE, JOB, INQUIRY, STATUS, DISP): the interpreter hands
// the runtime what the instruction names (interpreter_seams.h), and the
// runtime makes the request and runs it.
#pragma once

#include "core/process_blocks.h"
#include "interpreter/interpreter_seams.h"

namespace vorn {

// A copy of the request template with the instruction's process type,
// application and name (blank: resolved from the caller's context), the
// caller's version, the invocation type and return mode, the caller as
// parent, and for a SUBPROCESS the caller's two surfaces; run by pi_exec.
// False when the process did not start or ended with 37 (abort). A chain
// and a LOGOUT leave by their jumps.
bool invoke_from_code(pcb* caller, const InvocationRequest& request);

}  // namespace vorn

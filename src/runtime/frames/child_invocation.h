// Child invocation: invoc_chld runs one compiled child of the current frame
// (an option of the frame or the hot-key child of an image) through
// pi_exec, between its "Pre-invocation" and "Post Invocation" event points,
// and turns the child's result into what the invoking frame does next:
//
//   result                  the invoking frame
//   0, 1, 2, 5, 19, 34      goes on; the option marker turns backwards
//                           ("-   ") after 5, else forwards ("+   ")
//   3  cancel               leaves its level with 3 when it was started as
//                           a SUBPROCESS, else with 2
//   4  stop                 by the child's stop disposition: 0 and 1 go on,
//                           2 leaves with 2, 3 leaves with 4; another value
//                           is an internal error and leaves with 4
//   24, 25  LOGOUT          leaves with the same code
//   37  record locked       fp_chk_lockfail
//   any other               queued as the message of that number, goes on
//
// A child whose return mode is 3 makes its caller end (leave with 2) once
// it returned. The child's request in the compiled child record receives
// the child's result and keeps it until its next invocation.
//
// What this runtime settles: a stop disposition outside 0 to 3 does not
// go on as if the child had ended normally after the internal error; the
// caller stops (4).
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Around the child, the process's type holds its current record and reads
// it back after (the Input type), or puts back the read position of its
// primary file (the record-driven types). After it, the service process
// "KEATERM (AFTER CHILD)" runs when VORN_KEATERM is set, the current frame
// is an input frame and there is a current image.

// Runs the child (a compiled child record, kCchld, whose request receives
// the result). True when the frame goes on; false when the child was
// refused or the Input record could not be held.
bool invoc_chld(ProcessControl& p, uint8_t* child);

// A request that ended on a locked record (result 37): for an Input, Menu
// or Inquiry process message 200860 is queued and the answer is true; any
// other process leaves its level with 37. False for any other result.
bool fp_chk_lockfail(const uint8_t* request, ProcessControl& p);

// The process's current child while invoc_chld runs it; null otherwise.
const uint8_t* current_child(const ProcessControl& p);

}  // namespace vorn

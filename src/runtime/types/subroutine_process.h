// The Subroutine process (process type 6): its code runs as event point 1
// and it has no run of its own. It has no screen either: invoked as a
// subprocess by a process that has message files, the warnings and errors
// its code raises go to that process's current message file, and the
// invoker's next screen shows them (otherwise nobody would ever see them).
// Invoked any other way, they stay in its own.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

void su_setup(ProcessControl& p, uint32_t& shared);

// Fills the Subroutine entry of the process-type table (su_setup as its
// start).
void install_subroutine_process();

}  // namespace vorn

// The two surfaces of a process: a SUBPROCESS works on its caller's, which
// the request names (offsets 48 and 52, surface ids); every other process
// gets two of its own at the current surface level, as large as the screen
// above the window manager's status rows.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Clears the process's show block and gives it its two surfaces. A
// surface that cannot be made is the internal error "invoc_proc() - unable
// to create surface"; the process then runs without one.
void prepare_surfaces(ProcessControl& p);

// Writes the caller's two surfaces into a request (0 for none).
void put_caller_surfaces(uint8_t* request, const ProcessControl& caller);

}  // namespace vorn

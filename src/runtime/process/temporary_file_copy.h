// copy_fi: a process that leaves for a session of its own takes the records
// of the temporary files it would have shared with its parent. Its file
// slot of such a file (a file of its class's owner, made at the owner's
// level) names a file of its own level, which starts as a copy of the
// parent's file of the same name at the parent's level; the suspend then
// carries the copy into the new session.
//
// The parent's file not being there is no fault: nothing is copied. A copy
// that exists already is kept as it is. Every other failure is reported
// (source "PISHR") and leaves the copy as far as it got.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Copies parent's file of the compiled file record cfi (one of p's) into a
// new file of the same name at level.
void copy_fi(ProcessControl& p, const ProcessControl& parent, const uint8_t* cfi, uint32_t level);

}  // namespace vorn

// What compiled code hands an internal function: the routines of the engine
// that a CALL with a name beginning with "," or "." reaches. The
// interpreter keeps the table of them (interpreter/internal_functions.h);
// the subsystems that own routines are installed into it at start-up.
//
// An internal function receives its arguments typed: each PASS argument's
// address with its length, data type and class, so that it never reads or
// writes beyond the field it was given. With "," the caller's process comes
// first; with "." the process is null.
#pragma once

#include <cstdint>
#include <span>

#include "core/process_blocks.h"

namespace vorn {

struct CallArg {
  uint8_t* address = nullptr;  // the value, or a copy of it
  uint32_t length = 0;
  uint8_t type = 0;            // data type 1-15
  uint8_t cls = 0;             // 1, 5, 7 value; 2 file; 3, 4, 6 file area
  bool by_ref = false;
};

using InternalFunction = uint32_t (*)(pcb* process, std::span<const CallArg> args);

}  // namespace vorn

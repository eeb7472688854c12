// The event trace's switches, reached by CALL from ILF code:
//
//   ,RT_START_TRACE (file)  starts the trace into the file, which the caller
//                           opened (a file parameter); 0 when the file is not
//                           open, the trace then as it was
//   ,RT_STOP_TRACE          stops it; always 1
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"

namespace vorn {

uint32_t RT_START_TRACE(pcb* process, std::span<const CallArg> args);
uint32_t RT_STOP_TRACE(pcb* process, std::span<const CallArg> args);

// Installs both among the internal functions.
void register_trace_functions();

}  // namespace vorn

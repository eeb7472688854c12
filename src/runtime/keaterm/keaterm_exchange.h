// The terminal-emulator exchange, reached by CALL from ILF code (the
// KEATERM processes a session runs with VORN_KEATERM): what these routines
// send and read passes through the terminal's backend
// (terminal/screen/emulator_exchange.h), never around it.
//
//   ,RT_KEATERM_EXEC (file)      sends the file's 80-character lines as one
//                                device control string: ESC "P4.z", each
//                                record from the first along key 0 without
//                                its trailing blanks and a line feed, then
//                                ESC "\"; 0 when the file is not open
//   ,RT_KEAPUT (text)            sends "$START$ text $STOP$"; the text ends
//                                at its first NUL or its field's end
//   ,RT_KEAGET (text, length)    reads the emulator's answer up to a NUL or
//                                the end of input and stores its first
//                                characters, at most length and never past
//                                the text's field; the rest is dropped
//
// Each gives 0 when the terminal could not be reached.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"

namespace vorn {

uint32_t RT_KEATERM_EXEC(pcb* process, std::span<const CallArg> args);
uint32_t RT_KEAPUT(pcb* process, std::span<const CallArg> args);
uint32_t RT_KEAGET(pcb* process, std::span<const CallArg> args);

// Installs the three among the internal functions.
void register_keaterm_functions();

}  // namespace vorn

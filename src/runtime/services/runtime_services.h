// The run-time services module "RT": routines that design and system
// processes call by name with a CALL whose name begins with "," (the
// caller's process first, then one argument per PASS).
//
// Every routine answers 1 for success and 0 for failure unless its comment
// says otherwise, and reports failures only through that result. Each one
// checks the arguments it is given (call_arguments.h): a missing argument or
// a field too short for what the routine reads or writes gives 0 and leaves
// the fields as they were.
//
// register_runtime_services installs them among the internal functions; the
// program's wiring calls it once at start-up.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/process_blocks.h"

namespace vorn {

// ---- environment, version, the stubs (environment_services.cpp) ----

// text (in: the variable's name, at most 22 characters; out: its value,
// cut at the text's length), length word (out: the value's full length).
// 0 when the environment has no such variable.
uint32_t RT_GETENV(pcb* caller, std::span<const CallArg> args);
// A file of 94-byte version records: writes one per item the platform
// gives ("OS Type" is "LINUX"); answers the number written.
uint32_t RT_VERSION(pcb* caller, std::span<const CallArg> args);
uint32_t RT_GET_STATS(pcb* caller, std::span<const CallArg> args);  // 0, does nothing
uint32_t RT_SET_VORN(pcb* caller, std::span<const CallArg> args);   // 1, does nothing
uint32_t RT_SET_UID(pcb* caller, std::span<const CallArg> args);    // 1, does nothing
// seconds (u16): waits that long.
uint32_t RT_SLEEP(pcb* caller, std::span<const CallArg> args);
// value (u16): the calling process's time-out word.
uint32_t RT_SET_TIMEOUT(pcb* caller, std::span<const CallArg> args);

// ---- the screen (screen_services.cpp) ----

uint32_t RT_SCREEN_SIZE(pcb* caller, std::span<const CallArg> args);  // out rows u32, out columns u32
uint32_t RT_WIDE_SCREEN(pcb* caller, std::span<const CallArg> args);  // more than 80 columns
uint32_t RT_PAN(pcb* caller, std::span<const CallArg> args);          // "1" allows panning, "0" not
uint32_t RT_VPAN(pcb* caller, std::span<const CallArg> args);         // "1" allows vertical panning, "0" not

// ---- the parent process (parent_services.cpp) ----
// The parent is the process that invoked the caller; each getter answers 0
// (nothing stored) when there is none or when what it reads is missing.

uint32_t RT_GET_AP(pcb* caller, std::span<const CallArg> args);          // out 30 bytes of its request
uint32_t RT_GET_VER(pcb* caller, std::span<const CallArg> args);         // out 2
uint32_t RT_GET_PROC_NAM(pcb* caller, std::span<const CallArg> args);    // out 30
uint32_t RT_GET_PROC_TYPE(pcb* caller, std::span<const CallArg> args);   // out u8
uint32_t RT_GET_FRM_CLASS(pcb* caller, std::span<const CallArg> args);   // out u8
uint32_t RT_GET_FRM_SNO(pcb* caller, std::span<const CallArg> args);     // out u32
uint32_t RT_GET_ALT_IMG_NO(pcb* caller, std::span<const CallArg> args);  // out u8
// A file of 55-byte process stack records: one per ancestor. Always 1.
uint32_t RT_POPULATE_STACK(pcb* caller, std::span<const CallArg> args);

// ---- item size (item_size.cpp) ----

// element (a compiled data element), item characteristics, size block.
uint32_t RT_GET_ITM_SIZE(pcb* caller, std::span<const CallArg> args);

// ---- text streams (text_streams.cpp) ----

uint32_t RT_OPEN_STREAM(pcb* caller, std::span<const CallArg> args);   // name, mode, out handle u32
uint32_t RT_WRITE_STREAM(pcb* caller, std::span<const CallArg> args);  // text, handle
uint32_t RT_READ_STREAM(pcb* caller, std::span<const CallArg> args);   // out text, size/length, handle
uint32_t RT_CLOSE_STREAM(pcb* caller, std::span<const CallArg> args);  // handle

// ---- security bits (security_bits.cpp) ----

// first bit (u16), 100 characters, bit string, unused, mode ("1" writes).
uint32_t RT_SECR_BITS(pcb* caller, std::span<const CallArg> args);

void register_runtime_services();

}  // namespace vorn

// The CALL forms of engine routines that live in other folders: the process
// loader's PL_BLD, PL_SCRATCH and PL_GEN_NAM, the user passwords'
// UT_GET_PASS and UT_SET_PASS, and the pools' MM_ALLOC_INFO. Each adapter
// checks the fields it is given before it hands them on; the routines
// themselves take plain values.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/process_blocks.h"

namespace vorn {

// application (3), version (2), process type (u8), name (up to 30), force
// ("1" compiles afresh): 7 when cached already, else 1 built or 0.
uint32_t call_pl_bld(pcb* caller, std::span<const CallArg> args);
// application, version, process type, name, out status (u32).
uint32_t call_pl_scratch(pcb* caller, std::span<const CallArg> args);
// name stamp {u32 day, u32 time}, out name (8).
uint32_t call_pl_gen_nam(pcb* caller, std::span<const CallArg> args);
// out password, its length (u16), user id (3). Only the session's own user:
// ILF code may not read another user's password.
uint32_t call_ut_get_pass(pcb* caller, std::span<const CallArg> args);
// new password, its length (u16), old password, its length (u16), user id.
uint32_t call_ut_set_pass(pcb* caller, std::span<const CallArg> args);
// out total bytes (u32), out block count (u32).
uint32_t call_mm_alloc_info(pcb* caller, std::span<const CallArg> args);

}  // namespace vorn

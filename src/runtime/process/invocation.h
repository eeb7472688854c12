// Process invocation: how a request becomes a running process.
//
// pi_exec resolves what the request names, finds or makes the process
// control block (a SUBPROCESS of a parent may find one of its family
// again), gets the compiled process from the loader, checks the user's
// access, makes the request the current process, opens a recovery level
// whose family and surface levels depend on the invocation, runs the
// process's phases (invoc_proc), releases the level and writes the result
// at request offset 132.
//
//   request                        family level   surface level
//   suspend flag set               new            new
//   SUBPROCESS                     unchanged      new
//   RELATED                        new            new
//   RELATED with VORN_184_IPC      unchanged      new
//   DETACHED                       new            new
//   another type value             unchanged      unchanged, after the report "bad invoc type"
//
// The level is released in this order: its hook, the bytes saved at it,
// windows and surfaces, query files, files, pools (core/recovery_levels.h).
//
// Results 24 and 25 (LOGOUT) do not return: pi_exec leaves its caller's
// level with them, so they travel up through every process to the session
// loop. A request that chains (return mode 2) does not return either: its
// block becomes the parent's chained block and pi_exec leaves the caller's
// level with 19; the parent's phases finish the parent and run the chained
// process in its place.
//
// What this runtime settles where the invocation would otherwise go wrong:
// - a SUBPROCESS request whose block is the invoker's or a running
//   ancestor's (a process invoking itself) gets a block of its own, a new
//   instance, instead of the running one;
// - every block is freed when its family ends;
// - a process that cannot be had (no PROCESS record, compile errors) is not
//   started: pi_exec answers false with result 4 after showing the error,
//   and the caller goes on;
// - a chain request without a parent runs as DETACHED;
// - a process whose type has no run in this build is refused the same way,
//   with an internal error naming the type.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// True: the process ran and the request's result holds its proc_result.
// False: it did not start (result 20, 34 or 4 in the request).
bool pi_exec(uint8_t* request);

// Deletes every block of the family from the PCB file and frees its data
// (pi_free_data with mode); a block still running is freed
// when its run ends.
void pi_del_pcbs(uint32_t family, uint8_t mode);

// The family counter: the id the next new family gets.
uint32_t family_counter();

}  // namespace vorn

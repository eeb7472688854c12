// The phases of a process: invoc_proc runs one process, and every process
// chained into its place, through data set-up, surfaces, file opening, the
// type's start, event point 1 ("Start of Process"), the type's run, event
// point 6 ("End of Process") and the type's end. File opening, event point
// 1, the run and event point 6 each run at a recovery level of their own,
// so that a jump out of one (END, CANCEL, an error, a child's LOGOUT) ends
// that phase with a code and the later phases still decide.
//
// The result word moves through a pass: set by file opening (4, 37, 24 and
// 25 end the pass at once), replaced by event point 1, replaced by the run
// (a Subroutine's run is result 2, without a level), merged with event
// point 6 when the result is one of 2, 3, 4, 5, 19, 24, 25 and 37:
//
//   37 when either is 37, else 4 when either is 4, else 3 when either is 3,
//   else 24 when either is 24, else 25 when either is 25, else the run's.
//
// then replaced by an end routine that answers a code (Output and Inquiry).
//
// invoc_proc is called by pi_exec only, at the level pi_exec opened, and
// never returns: it leaves that level with the result (1 for none). A
// process that owns its family deletes the family's blocks at its end.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

[[noreturn]] void invoc_proc(ProcessControl& first);

// The compiled process's address table points at this process's areas.
void point_em_at(ProcessControl& p);

// The result of a pass after event point 6 (run: the result before it).
uint32_t merge_results(uint32_t run, uint32_t end_of_process);

// True for the results after which event point 6 runs.
bool runs_end_of_process(uint32_t result);

}  // namespace vorn

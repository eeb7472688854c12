// The Query process (process type 5): it defines a query, lets the user
// edit its selection and sort, and leaves them in the query files for the
// processes that read its result.
//
// Query mode, the first byte of the process's "DEFAULT MODE" (data area
// 15): at the start 0 or 255 becomes the process definition's default mode
// (1 without one), and a request with a subtype (the query is only being
// prepared) takes 1.
//   1  start from the defaults: the compiled selection lines and sort
//      fields are copied into QSLCT and QSORT and a QPARM record is built
//   2  discard: the query's records leave the three files; the run ends
//      with result 2
//   3, 4  resume what the files hold (the defaults when QPARM has nothing)
//
// Frames that matter (the first of each class): class 7 the sort frame (its
// word is QPARM's sort value; its flag asks for "QSORT EDIT"), class 8 the
// selection frame (its text is the user's default expression; its flag
// asks for "QSLCT EDIT"), class 9 the fixed-selection frame (its text).
//
// The run invokes "QSLCT EDIT" and then "QSORT EDIT" of "0LA" as
// subprocesses on the query's surfaces; leaving "QSORT EDIT" backwards
// (result 5) goes back to "QSLCT EDIT" when the query has one. Results 4
// and 37 of either, and 5 of "QSLCT EDIT", end the run with that result.
//
// A tagged query (query_tags.h) runs "SCAN" instead, whose list marks the
// query's records; its results 4 and 37 end the run with them, any other
// ends it normally. The system processes run through the runtime's process
// runner (runtime_environment.h).
//
// A query that is not discarded leaves its session file at its end
// (qp_suspend) for the processes that read it.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

namespace query_mode {
constexpr uint8_t kDefaults = 1, kDiscard = 2, kResume = 3, kResumeAsIs = 4;
}  // namespace query_mode

namespace query_frame {
constexpr uint8_t kSort = 7, kSelection = 8, kFixedSelection = 9;
}  // namespace query_frame

void qp_init(ProcessControl& p, uint32_t& shared);
void qp_run(ProcessControl& p);
void qp_run_sub(ProcessControl& p);
uint32_t qp_end(ProcessControl& p, uint32_t& shared);

// Puts the Query process's routines into the process-type table.
void install_query_process();

}  // namespace vorn

// The opening of a process's files before its Start of Process event point
// runs (pi_open_files), at a recovery level of its own inside the phases,
// and by the file manager for a file event process.
//
// Every compiled file record (cfi) of the process names its file slot, the
// file control area (interpreter/file_control_area.h), by data-areas index.
// The data set-up leaves each slot's open state:
//   0  open, or shared from the parent: the slot only gets this process's
//      record area as the record area of its access block;
//   1  to be opened: opened by name at the slot's open level (deferred, so
//      that the physical open waits for the first record call);
//   2  to be created at the slot's create level, then opened.
// A file compiled with access 0 stays closed, unless VORN_ACCESS_ALL_FILES
// (a debugging switch) opens every file with access 15. A file that must be
// there (the code itself never opens, creates or tests it) and cannot be
// opened, any file that cannot be created, and a PCF that cannot be
// attached end the process through pi_file_err (message 300270, result 4);
// an optional file that cannot be opened stays closed for the code to see.
//
// Every file is opened with fm_option::kRunEventProcess, so that its file
// event process runs.
//
// The PCF (the file the compiled process names as its primary file) gets an
// access block of its own, attached at the surface level with the process's
// scope, keyed by the request's PCF key number (0xFF: the key compiled into
// the process) and positioned at its first record. An Output, Update or
// Action process invoked with a saved sort then gets its level-break table
// (runtime/process/level_breaks.h).
#pragma once

#include "core/file_description.h"
#include "runtime/process/process_control.h"

namespace vorn {

void pi_open_files(ProcessControl& p);

// The description of a file of p's compiled file list (its kCfi record),
// completed as the opening completes it: the keys the loader relocated, the
// target application of a design file, the database of a data file.
fdb pi_file_description(ProcessControl& p, const uint8_t* cfi);

// The process's record area of its primary file (found in its compiled file
// list), without opening anything; null when it has none. The query gives
// a Query process's event points the record it is selecting this way.
uint8_t* pcf_record_area(ProcessControl& p, uint16_t* length);

}  // namespace vorn

// File event processes as the runtime serves them: the file manager runs a
// data file's event process (type 12, the file's name in the file's
// application) when the file is first opened and last closed
// (files/front/file_event_processes.h); these routines give that process a
// runtime block, its compiled process through the loader, its data areas
// through the data set-up and its own files through the file opening, as
// for any other process.
#pragma once

#include "files/front/file_event_processes.h"

namespace vorn {

// The routines for file_process_seams; the engine's wiring installs them.
// end_debugging releases the debugger's hold on a file event process when
// it ends (the debugger's clean-up; null: no debugger).
FileProcessSeams file_process_routines(void (*end_debugging)(pcb* process));

}  // namespace vorn

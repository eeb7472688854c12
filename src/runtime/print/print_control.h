// The control of an open print file: made for pm_create and pm_open, given
// back by pm_close. Shared by the print manager's own files.
#pragma once

#include "runtime/print/print_manager.h"

namespace vorn {

// A new control for the open descriptor fd (from the general pool, so that
// it outlives every process level); null when there is no memory.
pm_ctl* new_print_control(int fd);
// Writes out what the buffer holds, closes the descriptor and frees the
// control; the request no longer has a print file. False when the last
// write or the close failed, or when a write had failed before (the
// control's write error, or the close's, is left in *error).
bool release_print_control(pm_req* req, int* error);

}  // namespace vorn

// Which process's report a print request belongs to: the process that
// produces a report attaches its request here, so that the print view of a
// child it starts ("PRINT ON SCREEN") finds the print file of its parent.
// A process is named by its serial, never reused within a run, so a request
// is never found through a process that has ended.
#pragma once

#include <cstdint>

#include "core/process_blocks.h"
#include "runtime/print/print_manager.h"

namespace vorn {

// Attaches req to the process (replacing one attached before); a block the
// process runtime did not make is ignored.
void pm_attach_process_request(pcb* owner, pm_req* req);
// Detaches req from whichever process holds it (at the report's end).
void pm_detach_process_request(const pm_req* req);
// The request attached to the process, or null.
pm_req* pm_process_request(pcb* owner);
// The request attached to the process of that serial, or null (also once
// that process has ended).
pm_req* pm_request_of_serial(uint32_t serial);

}  // namespace vorn

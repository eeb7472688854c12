// File event processes: the compiled process of type 12 that bears a data
// file's name in the file's application. Its Start of Process event point
// (1) runs when the physical file is first opened through a logical file
// that asks for it (fm_option::kRunEventProcess), its End of Process event
// point (6) when the last counted user closes the file; each in a
// file-process level: a recovery level whose event and family levels are
// the file's owner level. Neither ever fails the file call.
//
// The process loader, the process data and the opening of the process's
// own files belong to the process runtime; the file manager reaches them
// through file_process_seams, which that runtime fills. Without a loader no
// file has an event process. The event points run through the core's
// event-point runner (core/event_points.h).
#pragma once

#include <cstdint>

#include "core/process_blocks.h"
#include "files/driver_interface/access_block.h"
#include "files/driver_interface/file_blocks.h"

namespace vorn {

constexpr uint8_t kProcFileEvents = 12;  // process type of a file event process
constexpr uint16_t kEpStartOfProcess = 1;
constexpr uint16_t kEpEndOfProcess = 6;

struct FileProcessSeams {
  // The block of a file event process, and its end; empty: a plain pcb.
  // The runtime makes its own, so that its data set-up and file opening
  // serve the process as they serve every other.
  pcb* (*new_block)() = nullptr;
  void (*free_block)(pcb* process) = nullptr;
  // The compiled process the request in process names (its em set): false
  // when there is none.
  bool (*load)(pcb* process) = nullptr;
  // The process data of process between the file's owner level and the
  // current level; kept in the physical file block.
  uint32_t (*init_data)(pcb* process, uint32_t owner_level, uint32_t level) = nullptr;
  // The process-context words and the process's own files.
  void (*open_files)(pcb* process) = nullptr;
  // The process's current database, application and version.
  void (*set_context)(pcb* process, const char* database, const char* application, const char* version) = nullptr;
  // The debugger's hold on the process ends, and its data is freed.
  void (*end_debugging)(pcb* process) = nullptr;
  void (*free_data)(pcb* process, uint32_t data) = nullptr;
};
extern FileProcessSeams file_process_seams;

// Loads the event process of the file of access and runs its event point 1;
// false when the file has none (then not looked for again through this
// logical file).
bool fm_run_file_proc(arb* access);
// Runs event point 6 of the physical file's event process and unloads it.
void fm_run_close_proc(arb* access, pfb* physical);

// Both in a file-process level: the front's event hooks (file_manager.h).
bool run_file_proc_level(arb* access, lfb* file);
void run_close_proc_level(arb* access, pfb* physical);

}  // namespace vorn

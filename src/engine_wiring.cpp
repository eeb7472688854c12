// Connects the subsystems above the core to the core's upward calls
// (core/core_hooks.h). Each subsystem adds its slot here when it exists.
#include "engine_wiring.h"

#include "core/command_line.h"
#include "core/core_hooks.h"
#include "core/pool_memory.h"
#include "files/flat_file.h"
#include "files/memory_file_driver.h"
#include "files/record_analyser.h"

namespace vorn {

namespace {
// Until the file manager exists, its start-up is only the pool memory's
// (which fills the memory-file vector), which the file manager's start-up
// will call itself.
bool start_file_manager() { return mm_init(); }
}  // namespace

void wire_engine() {
  core_hooks.mm_fill_vector = mm_fill_vector;
  core_hooks.fm_init = start_file_manager;
  file_utilities.brf_load = brf_load;
  file_utilities.brf_unload = brf_unload;
  file_utilities.brf_anal = brf_anal;
}

}  // namespace vorn

#include "runtime/files/file_processes.h"

#include <cstring>

#include "compiler/loader/process_loader.h"
#include "runtime/process/process_control.h"
#include "runtime/process/process_data.h"
#include "runtime/process/process_phases.h"

namespace vorn {

namespace {

pcb* new_block() { return pcb_new(); }

void free_block(pcb* block) {
  if (ProcessControl* p = as_process(block)) pcb_free(p);
  else delete block;
}

bool load(pcb* block) {
  ProcessControl* p = as_process(block);
  return p && pl_get(p, true) && p->em;
}

uint32_t init_data(pcb* block, uint32_t owner_level, uint32_t level) {
  ProcessControl* p = as_process(block);
  if (!p) return 0;
  const uint32_t allocated = pi_init_data(*p, owner_level, level);
  point_em_at(*p);
  return allocated;
}

void open_files(pcb* block) {
  if (ProcessControl* p = as_process(block)) pi_open_files(*p);
}

// The database, application and version the file was opened for become the
// process's: in its database area and where its file statements take them.
void set_context(pcb* block, const char* database, const char* application, const char* version) {
  std::memcpy(block->database, database, 3);
  std::memcpy(block->application, application, 3);
  std::memcpy(block->version, version, 2);
  ProcessControl* p = as_process(block);
  if (!p) return;
  if (uint8_t* area = system_area(*p, sysarea::kDatabase, sysarea::kWorkVer + 2)) {
    std::memcpy(area + sysarea::kCurrentDb, database, 3);
    std::memcpy(area + sysarea::kWorkAppl, application, 3);
    std::memcpy(area + sysarea::kWorkVer, version, 2);
  }
}

void free_data(pcb* block, uint32_t) {
  if (ProcessControl* p = as_process(block)) pi_free_data(*p, 1);
}

}  // namespace

FileProcessSeams file_process_routines(void (*end_debugging)(pcb* process)) {
  FileProcessSeams s;
  s.new_block = new_block;
  s.free_block = free_block;
  s.load = load;
  s.init_data = init_data;
  s.open_files = open_files;
  s.set_context = set_context;
  // The debugger block a file event process got while it ran goes with it.
  s.end_debugging = end_debugging;
  s.free_data = free_data;
  return s;
}

}  // namespace vorn

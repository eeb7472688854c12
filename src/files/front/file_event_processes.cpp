// File event processes run in file-process levels (file_event_processes.h).
#include "files/front/file_event_processes.h"

#include <cstring>

#include "core/control_block.h"
#include "core/event_points.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/recovery_levels.h"
#include "core/startup_seams.h"
#include "files/front/file_manager.h"
#include "files/front/front_blocks.h"

namespace vorn {

FileProcessSeams file_process_seams;

namespace {

// Identity fields of a logical name (the fdb's identity from offset 4).
const char* lfn_text(const lfb* file, size_t offset) { return reinterpret_cast<const char*>(file->lfn) + offset; }
constexpr size_t kLfnAppl = 8, kLfnVer = 11, kLfnName = 13, kLfnDb = 21, kLfnTargAppl = 24, kLfnTargVer = 27;

// Runs body one level deeper as a file-process level: the event level is
// the file's owner level, and the family level while body runs. Returns the
// level's result code; the family and surface levels are as before.
template <typename Body>
uint32_t in_file_process_level(uint32_t owner_level, Body body) {
  const uint32_t family = ctl.family_level, surface = ctl.surface_level;
  ctl.event_level = owner_level;
  const uint32_t code = protected_call(body, [] { ctl.family_level = ctl.event_level; });
  ctl.family_level = family;
  ctl.surface_level = surface;
  return code;
}

// The request of the file's event process: the start-up template with the
// file's application and version, process type 12 and the file's name.
void fill_request(pcb* process, const lfb* file) {
  if (startup_seams.pi_request_template) {
    std::memcpy(process->request, startup_seams.pi_request_template(), kInvocReqSize);
  }
  std::memcpy(process->request + kInvocReq.field("application").offset, lfn_text(file, kLfnAppl), 3);
  std::memcpy(process->request + kInvocReq.field("version").offset, lfn_text(file, kLfnVer), 2);
  put_uint(process->request, kInvocReq.field("proc_type"), kProcFileEvents);
  std::memcpy(process->request + kInvocReq.field("name").offset, lfn_text(file, kLfnName), 8);
}

void set_context(pcb* process, const lfb* file) {
  if (file_process_seams.set_context)
    file_process_seams.set_context(process, lfn_text(file, kLfnDb), lfn_text(file, kLfnTargAppl),
                                   lfn_text(file, kLfnTargVer));
}

pcb* new_block() { return file_process_seams.new_block ? file_process_seams.new_block() : new pcb; }
void free_block(pcb* process) {
  if (file_process_seams.free_block) file_process_seams.free_block(process);
  else delete process;
}

// Runs an event point of process in a nested file-process level; the
// level's result goes to the pcb.
void run_event_point(pcb* process, uint32_t owner_level, uint16_t event_point) {
  process->result = in_file_process_level(owner_level, [&] {
    ep_ctx context;
    mc_exec_ep_t56(process, event_point, &context);
  });
}

}  // namespace

bool fm_run_file_proc(arb* access) {
  const STRM* stream = current_stream(access);
  if (!stream) return false;
  const lfb* file = stream->file;
  pfb* physical = file->physical;
  pcb* process = new_block();
  fill_request(process, file);
  if (!file_process_seams.load || !file_process_seams.load(process)) {
    free_block(process);
    return false;
  }
  if (file_process_seams.init_data)
    physical->process_data = file_process_seams.init_data(process, physical->owner_level, ctl.cur_level);
  physical->event_process = process;
  if (process->em) process->em->owner = process;
  if (file_process_seams.open_files) file_process_seams.open_files(process);
  process->pending = 0;
  set_context(process, file);
  run_event_point(process, physical->owner_level, kEpStartOfProcess);
  return true;
}

void fm_run_close_proc(arb* access, pfb* physical) {
  auto* process = static_cast<pcb*>(physical->event_process);
  const STRM* stream = current_stream(access);
  if (stream) set_context(process, stream->file);
  run_event_point(process, physical->owner_level, kEpEndOfProcess);
  if (file_process_seams.end_debugging) file_process_seams.end_debugging(process);
  if (file_process_seams.free_data) file_process_seams.free_data(process, physical->process_data);
  physical->process_data = 0;
  free_block(process);
  physical->event_process = nullptr;
}

bool run_file_proc_level(arb* access, lfb* file) {
  bool loaded = false;
  in_file_process_level(file->physical->owner_level, [&] { loaded = fm_run_file_proc(access); });
  return loaded;
}

void run_close_proc_level(arb* access, pfb* physical) {
  in_file_process_level(physical->owner_level, [&] { fm_run_close_proc(access, physical); });
}

}  // namespace vorn

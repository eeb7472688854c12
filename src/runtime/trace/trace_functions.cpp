#include "runtime/trace/trace_functions.h"

#include "interpreter/file_control_area.h"
#include "interpreter/internal_functions.h"
#include "interpreter/parameter_records.h"
#include "runtime/trace/event_trace.h"

namespace vorn {

uint32_t RT_START_TRACE(pcb* process, std::span<const CallArg> args) {
  // The file parameter's address is the file's control area; the trace
  // keeps its main access block by handle (event_trace.h).
  if (args.empty() || !args[0].address || args[0].cls != kPifFile) return 0;
  return rt_start_trace(process, FileControl(args[0].address).main_handle()) ? 1 : 0;
}

uint32_t RT_STOP_TRACE(pcb*, std::span<const CallArg>) {
  rt_stop_trace();
  return 1;
}

void register_trace_functions() {
  ii_set_internal_function("RT_START_TRACE", RT_START_TRACE);
  ii_set_internal_function("RT_STOP_TRACE", RT_STOP_TRACE);
}

}  // namespace vorn

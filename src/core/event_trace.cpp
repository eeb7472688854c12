/*
 * Filters events before they reach the installed trace hook.
 */
#include "core/event_trace.h"

#include <string_view>

#include "core/design_records.h"
#include "core/file_description.h"

namespace vorn {

TraceHooks trace_hooks;

uint32_t rt_trace_if(uint16_t code, uint32_t scope, uint32_t event, const pcb* process, const void* data) {
  // The process test must come first, because the application id below is read through the
  // process.
  if (!trace_hooks.rt_trace || !process) return 0;
  const std::string_view appl(reinterpret_cast<const char*>(process->request) + kInvocReq.field("application").offset,
                              3);
  if (mc_is_sys_ap(appl)) return 0;
  return trace_hooks.rt_trace(code, scope, event, process, data);
}

}  // namespace vorn

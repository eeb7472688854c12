// The event trace seam: the run-time installs rt_trace while a trace is on,
// and the modes below it report their events through rt_trace_if.
#pragma once

#include <cstdint>

#include "core/process_blocks.h"

namespace vorn {

struct TraceHooks {
  uint32_t (*rt_trace)(uint32_t word, uint32_t a, uint32_t b, const pcb* process, uint32_t data) = nullptr;
};
extern TraceHooks trace_hooks;
// rt_trace with the code as its trace code word (high half 0), unless no trace is on
// or the process belongs to a system application; its result, else 0.
uint32_t rt_trace_if(uint16_t code, uint32_t a, uint32_t b, const pcb* process, uint32_t word);

}  // namespace vorn

// The event trace seam: the run-time installs rt_trace while a trace is on,
// and the modes below it report their events through rt_trace_if.
//
// A call names its event by a kind word (the record kind in the low byte,
// and flags: 0x100 close the scope after writing, 0x200 close scopes down to
// the given one before writing, 0x400 open a scope after writing, 0x800 stamp
// the time), the scope it belongs to (the sequence number an opening call
// returned; 0 the current one), the message number that names the event,
// the process, and what the kind describes: the event-point context
// (ep_ctx) for kinds 6 and 7, the file's 28 identity bytes (fm_file_info) for kind 8, the
// address of the system field for kind 9, nothing for the others.
#pragma once

#include <cstdint>

#include "core/process_blocks.h"

namespace vorn {

struct TraceHooks {
  uint32_t (*rt_trace)(uint32_t word, uint32_t scope, uint32_t event, const pcb* process, const void* data) = nullptr;
};
extern TraceHooks trace_hooks;
// rt_trace with the code as its kind word (high half 0), unless no trace is on
// or the process belongs to a system application; its result (the sequence
// number of the record written, 0 none), else 0.
uint32_t rt_trace_if(uint16_t code, uint32_t scope, uint32_t event, const pcb* process, const void* data = nullptr);

}  // namespace vorn

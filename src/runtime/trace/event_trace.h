// The event trace: while ILF code has switched it on (RT_START_TRACE with
// an open file), every event the interpreter and the process runtime report
// through rt_trace_if becomes a record of the trace file (trace_record.h).
//
// The trace keeps the file by the handle its file control area holds, not
// by the access block: when the file is closed or its level ends, the handle
// no longer names it and the trace ends with it, so nothing is ever written
// through an access block that is gone.
//
// The trace stack holds one entry per open scope: the sequence number of the
// record that opened it, the process type of the process that opened it and
// the last traced values of that process's tracked fields
// (system_fields.h), so that each change of one is reported once, as a
// kind-9 record, before the next event of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/process_blocks.h"

namespace vorn {

// Starts a trace into the access block that handle names (a file's main
// access block, core/object_handles.h): the sequence counter starts at 1,
// the stack afresh with one entry for the process (scope 0). False, and
// the trace as it was, when the handle names no open file.
bool rt_start_trace(const pcb* process, uint32_t file_handle);
// Stops the trace and frees its stack.
void rt_stop_trace();
bool rt_trace_on();

// Writes one record (core/event_trace.h describes the arguments) and
// returns its sequence number; 0 when nothing was written.
uint32_t rt_trace(uint32_t word, uint32_t scope, uint32_t event, const pcb* process, const void* data);
// Opens a scope for the process: an entry above the top one.
void push_trace(const pcb* process);
// Closes the scopes down to and including scope (0: the top one).
void pop_trace(uint32_t scope, const pcb* process);

// The open scopes (the bottom entry included) and the entries the stack
// has room for, for tests.
size_t trace_stack_depth();
size_t trace_stack_capacity();

}  // namespace vorn

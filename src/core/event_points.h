// The event-point runner: hands one event point's compiled code to the
// interpreter.
//
// The runner reads the event point's code reference from the compiled record
// that holds it (the compiled process's control block, the current frame or
// item record, a child record, or one given), fills an event-point context
// and calls ii_exec. The interpreter is reached through event_point_hooks;
// until it is installed, running code is an internal error and the runner
// reports that no code ran.
#pragma once

#include <cstdint>

#include "core/process_blocks.h"

namespace vorn {

// Event-point context: the process, the code reference and the words the
// runner fills; the interpreter resolves the code reference into `code`.
struct ep_ctx {
  pcb* process = nullptr;
  uint32_t code_ref = 0;
  // The ERROR and WARNING statements the code ran, cleared by the runner:
  // the record calls refuse their file work when the code reported an error.
  uint32_t errors = 0;
  uint32_t warnings = 0;
  uint16_t event_point = 0;
  uint32_t result = 0;       // the interpreter's: 1023 at the start, then the leave's condition
  uint32_t pcb_words[2] = {};
  uint16_t trailing = 0;
  const uint8_t* code = nullptr;  // the interpreter's resolved code reference
};

struct EventPointHooks {
  uint32_t (*ii_exec)(ep_ctx* context) = nullptr;
};
extern EventPointHooks event_point_hooks;

// Runs the code the context's code reference names: false without code.
bool mc_exec_ep(pcb* process, uint16_t event_point, ep_ctx* context);
// Process event points 1-11 (compiled process's control block).
bool mc_exec_ep_t56(pcb* process, uint16_t event_point, ep_ctx* context);
// Frame event points 21-25 (current compiled frame record).
bool mc_exec_ep_t88(pcb* process, uint16_t event_point, ep_ctx* context);
// Item event points 41-44 (current compiled item record).
bool mc_exec_ep_t89(pcb* process, uint16_t event_point, ep_ctx* context);
// Child event points 61-62 (the compiled child record given).
bool mc_exec_ep_arr(pcb* process, const uint8_t* child_record, uint16_t event_point, ep_ctx* context);
// Any event point, with its code reference given.
bool mc_exec_ep_at(pcb* process, uint16_t event_point, ep_ctx* context, uint32_t code_reference);

// Where the code reference of an event point lies in its compiled record:
// the byte offset, or -1 for an event point the record kind does not hold.
int32_t process_ep_offset(uint16_t event_point);  // in the control block
int32_t frame_ep_offset(uint16_t event_point);    // in a frame record
int32_t item_ep_offset(uint16_t event_point);     // in an item record
int32_t child_ep_offset(uint16_t event_point);    // in a child record

}  // namespace vorn

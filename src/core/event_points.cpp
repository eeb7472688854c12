/*
 * Turns an event point number into a byte offset in a compiled record, reads the 32-bit code
 * reference there and hands it, in the caller's context, to the installed interpreter hook. The
 * record-based entries differ only in the record and the offset rule they choose; they meet in
 * run_from, which checks both before going on to mc_exec_ep. A caller that already holds the
 * reference goes there directly. False means that no code ran; what the code reported is read from
 * the context's counts.
 */
#include "core/event_points.h"

#include "core/bytes.h"
#include "core/error_report.h"

namespace vorn {

EventPointHooks event_point_hooks;

namespace {

constexpr uint32_t kRunStart = 1023;

// Runs the event point whose code reference lies at offset of record; an
// event point the record kind does not hold, or a missing record, is an
// internal error.
bool run_from(pcb* process, const uint8_t* record, int32_t offset, uint16_t event_point, ep_ctx* context,
              const char* routine) {
  if (offset < 0 || !record) {
    sys_err("MC", __LINE__, "%s() - no code reference for event point %u", routine, event_point);
    // This path does not reach mc_exec_ep, so the counts are cleared here; a reused context would
    // otherwise still show the errors of its previous run.
    context->errors = context->warnings = 0;
    return false;
  }
  context->code_ref = get_u32(record, static_cast<size_t>(offset));
  return mc_exec_ep(process, event_point, context);
}

}  // namespace

int32_t process_ep_offset(uint16_t n) {
  return n >= 1 && n <= 11 ? static_cast<int32_t>(kEmEventPointRefs + 4u * n) : -1;
}
// Event point 21 lies at 24 + 84 = 108, and 25 at 124.
int32_t frame_ep_offset(uint16_t n) { return n >= 21 && n <= 25 ? 24 + 4 * n : -1; }
// Event point 41 lies at 160, and 44 at 172.
int32_t item_ep_offset(uint16_t n) { return n >= 41 && n <= 44 ? 4 * (n - 1) : -1; }
int32_t child_ep_offset(uint16_t n) { return n >= 61 && n <= 62 ? 4 * (n - 19) : -1; }

bool mc_exec_ep(pcb* process, uint16_t event_point, ep_ctx* context) {
  context->errors = 0;
  context->warnings = 0;
  // An event point without code is no error. This test comes before the hook test, so such a point
  // returns quietly even while no interpreter is installed.
  if (code_ref_record(context->code_ref) == kNoCode) return false;
  context->process = process;
  context->event_point = event_point;
  context->pcb_words[0] = process ? process->runner_words[0] : 0;
  context->pcb_words[1] = process ? process->runner_words[1] : 0;
  context->trailing = 0;
  context->code = nullptr;
  if (!event_point_hooks.ii_exec) {
    sys_err("MC", __LINE__, "mc_exec_ep() - no interpreter for event point %u", event_point);
    return false;
  }
  context->result = kRunStart;
  event_point_hooks.ii_exec(context);  // its result is the interpreter's business
  return true;
}

bool mc_exec_ep_t56(pcb* process, uint16_t n, ep_ctx* context) {
  const uint8_t* control = process && process->em ? process->em->control : nullptr;
  return run_from(process, control, process_ep_offset(n), n, context, "mc_exec_ep_t56");
}

bool mc_exec_ep_t88(pcb* process, uint16_t n, ep_ctx* context) {
  return run_from(process, process ? process->frame_record : nullptr, frame_ep_offset(n), n, context,
                  "mc_exec_ep_t88");
}

bool mc_exec_ep_t89(pcb* process, uint16_t n, ep_ctx* context) {
  return run_from(process, process ? process->item_record : nullptr, item_ep_offset(n), n, context,
                  "mc_exec_ep_t89");
}

bool mc_exec_ep_arr(pcb* process, const uint8_t* child_record, uint16_t n, ep_ctx* context) {
  return run_from(process, child_record, child_ep_offset(n), n, context, "mc_exec_ep_arr");
}

bool mc_exec_ep_at(pcb* process, uint16_t n, ep_ctx* context, uint32_t code_reference) {
  context->code_ref = code_reference;
  return mc_exec_ep(process, n, context);
}

}  // namespace vorn

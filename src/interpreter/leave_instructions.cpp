// The instructions that end an event point's code or leave its level, and
// the continuation into the next code block and the no-operation mark.
#include "core/process_request.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {
constexpr uint8_t kInvocSubprocess = 0;
}

// END appended to an event point, and the END statement.
void end_event(ep_ctx& ctx, ii_blk& blk) { ii_end_code(ctx, blk); }
void end(ep_ctx& ctx, ii_blk& blk) { ii_end_code(ctx, blk); }

void end_proc(ep_ctx& ctx, ii_blk& blk) { ii_leave(ctx, blk, kLeaveEndProc); }

// A SUBPROCESS returns to its caller's frame with 3; a RELATED or DETACHED
// process ends with 2.
void exit_proc(ep_ctx& ctx, ii_blk& blk) {
  const uint8_t invoc_type =
      ctx.process ? ctx.process->request[kInvocReq.field("invoc_type").offset] : kInvocSubprocess;
  ii_leave(ctx, blk, invoc_type == kInvocSubprocess ? kLeaveExitSubprocess : kLeaveEndProc);
}

void logout(ep_ctx& ctx, ii_blk& blk) {
  ii_leave(ctx, blk, operands_of<inst::logout>(blk).end_program ? kLeaveEndProgram : kLeaveLogout);
}

// Checked when it was resolved: the next block's first instruction.
void continuation(ep_ctx& ctx, ii_blk& blk) { jump_to(ctx, blk, operands_of<inst::continuation>(blk).next); }

// What a statement compiles to where it has nothing to do.
void nop(ep_ctx&, ii_blk& blk) { advance(blk, inst::nop::kSize); }

}  // namespace vorn::handlers

// The image instructions: cursor tests and moves, item attributes, BLANK
// and DISPLAY, messages, the operand register loads, and the run-time items
// of DEFINE and UNDEFINE.
//
// Not built yet: each handler reports the missing instruction, as the
// dispatch loop does for an opcode without a handler.
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"

namespace vorn::handlers {

#define VORN_IMAGE_HANDLER_NOT_BUILT(name) \
  void name(ep_ctx& ctx, ii_blk& blk) { ii_missing_op(ctx, blk); }
VORN_IMAGE_HANDLER_NOT_BUILT(at_field_any)
VORN_IMAGE_HANDLER_NOT_BUILT(at_field_appl)
VORN_IMAGE_HANDLER_NOT_BUILT(at_field)
VORN_IMAGE_HANDLER_NOT_BUILT(at_field_occ)
VORN_IMAGE_HANDLER_NOT_BUILT(at_field_item)
VORN_IMAGE_HANDLER_NOT_BUILT(position_xy)
VORN_IMAGE_HANDLER_NOT_BUILT(position_item)
VORN_IMAGE_HANDLER_NOT_BUILT(position_field)
VORN_IMAGE_HANDLER_NOT_BUILT(position_occ)
VORN_IMAGE_HANDLER_NOT_BUILT(attr_field_regs)
VORN_IMAGE_HANDLER_NOT_BUILT(attr_all)
VORN_IMAGE_HANDLER_NOT_BUILT(attr_field)
VORN_IMAGE_HANDLER_NOT_BUILT(show_field_regs)
VORN_IMAGE_HANDLER_NOT_BUILT(show_all)
VORN_IMAGE_HANDLER_NOT_BUILT(show_field)
VORN_IMAGE_HANDLER_NOT_BUILT(message_field)
VORN_IMAGE_HANDLER_NOT_BUILT(message_text)
VORN_IMAGE_HANDLER_NOT_BUILT(ld_reg_1)
VORN_IMAGE_HANDLER_NOT_BUILT(ld_reg_2)
VORN_IMAGE_HANDLER_NOT_BUILT(ld_reg_3)
VORN_IMAGE_HANDLER_NOT_BUILT(ld_reg_4)
VORN_IMAGE_HANDLER_NOT_BUILT(define_next)
VORN_IMAGE_HANDLER_NOT_BUILT(define_numbered)
VORN_IMAGE_HANDLER_NOT_BUILT(define_attach)
VORN_IMAGE_HANDLER_NOT_BUILT(undefine)
#undef VORN_IMAGE_HANDLER_NOT_BUILT

}  // namespace vorn::handlers

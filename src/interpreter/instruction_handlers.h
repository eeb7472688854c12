// One handler per instruction of the instruction table, declared from the
// table itself: an instruction added to the table without its handler does
// not link. Each handler runs the odd (resolved) member; the dispatch loop
// puts a resolver in front of it for instructions with references.
#pragma once

#include "compiled/instruction_set.h"
#include "interpreter/register_block.h"

namespace vorn::handlers {

#define VORN_HANDLER_OPERAND(...)
#define VORN_HANDLER_DECLARATION(name, ...) void name(ep_ctx& ctx, ii_blk& blk);
VORN_INSTRUCTIONS(VORN_HANDLER_DECLARATION, VORN_HANDLER_OPERAND)
#undef VORN_HANDLER_DECLARATION

}  // namespace vorn::handlers

#include "interpreter/inline_handlers.h"

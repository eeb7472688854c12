/*
 * Checks an instruction's references ahead of its odd handler and holds small helpers and error
 * exits for handlers. resolve_then_run asks references_sound, then marks the instruction in place
 * as checked by making its opcode odd, so later runs can skip the check.
 */
#include "interpreter/operand_access.h"

#include <string>

#include "compiled/code_blocks.h"
#include "compiled/compiled_records.h"
#include "compiled/operand_refs.h"
#include "core/control_block.h"
#include "core/process_blocks.h"
#include "core/error_report.h"
#include "interpreter/interpreter.h"

namespace vorn {

bool references_sound(const ep_ctx& ctx, const uint8_t* p) {
  const uint16_t opcode = get_u16(p, 0);
  const InstructionLayout* layout = instruction_layout(opcode);
  if (!layout) {
    sys_err("II", __LINE__, "opcode %u has no layout", opcode);
    return false;
  }
  const LoadedTables* t = tables_of(ctx);
  ReferenceBounds bounds;
  if (t) bounds = {t->code_block_count, t->constant_count, t->slot_count};
  DecodedInstruction d;
  d.opcode = opcode;
  d.layout = layout;
  for (const OperandLayout& o : layout->operands) d.operands.push_back(read_operand(p, o));
  std::string error;
  if (check_references(d, bounds, error)) return true;
  sys_err("II", __LINE__, "%s", error.c_str());
  return false;
}

void resolve_then_run(ep_ctx& ctx, ii_blk& blk, Handler odd) {
  // ii_leave does not return, so a damaged instruction keeps its even opcode and its odd handler
  // is not reached.
  if (!references_sound(ctx, blk.ip)) ii_leave(ctx, blk, kRunError);
  // Opcode 26 becomes 27. blk.ip does not move, because the odd handler decodes its operands from
  // the same place.
  put_u16(blk.ip, 0, static_cast<uint16_t>(get_u16(blk.ip, 0) | 1u));
  odd(ctx, blk);
}

void ii_fail_jump(ep_ctx& ctx, ii_blk& blk) {
  ii_fail(ctx, blk, __LINE__, "jump to a code position that names no code");
}

void ii_fail(ep_ctx& ctx, ii_blk& blk, int line, const char* text) {
  sys_err("II", line, "%s", text);
  ii_leave(ctx, blk, kRunError);
}

int register_index(uint8_t reg, const char* handler, int line) {
  // Registers 1 to 4 give 0 to 3; 0 or 5 gives -1, which a caller must test before indexing with
  // it.
  if (reg >= 1 && reg <= kOperandRegisters) return reg - 1;
  sys_err("II", line, "%s() - unexpected case switch", handler);
  return -1;
}

std::string_view process_version(const ep_ctx& ctx) {
  const EM* em = ctx.process ? ctx.process->em : nullptr;
  if (!em || !em->control) return "00";
  // A view into the process's control data, not a copy: it must not outlive that data.
  return {reinterpret_cast<const char*>(em->control) + kEmControl.field("version").offset, 2};
}

}  // namespace vorn

#include "interpreter/operand_access.h"

#include <string>

#include "compiler/code_blocks.h"
#include "compiler/compiled_records.h"
#include "compiler/operand_refs.h"
#include "core/control_block.h"
#include "core/process_blocks.h"
#include "core/error_report.h"
#include "interpreter/interpreter.h"

namespace vorn {

const LoadedTables* tables_of(const ep_ctx& ctx) {
  return ctx.process && ctx.process->em ? &ctx.process->em->tables : nullptr;
}

uint8_t* code_address(const ep_ctx& ctx, CodePosition at) {
  const LoadedTables* t = tables_of(ctx);
  if (!t || at.none() || at.block == 0 || at.block > t->code_block_count || at.offset >= kCodeBlockSize)
    return nullptr;
  uint8_t* block = t->code_blocks[at.block - 1];
  return block ? block + at.offset : nullptr;
}

uint8_t* data_address(const ep_ctx& ctx, uint32_t address) {
  if (address >= kCtlReferenceBase) {
    const uint32_t offset = address - kCtlReferenceBase;
    return offset < kCtlPrefixSize ? reinterpret_cast<uint8_t*>(&ctl) + offset : nullptr;
  }
  const LoadedTables* t = tables_of(ctx);
  if (address == 0 || !t || address > t->constant_count) return nullptr;
  return t->constants[address];
}

uint8_t* slot_content(const ep_ctx& ctx, uint32_t ira) {
  const LoadedTables* t = tables_of(ctx);
  if (!t || ira == 0 || ira > t->slot_count) return nullptr;
  return t->slots[ira];
}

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
  if (!references_sound(ctx, blk.ip)) ii_leave(ctx, blk, kRunError);
  put_u16(blk.ip, 0, static_cast<uint16_t>(get_u16(blk.ip, 0) | 1u));
  odd(ctx, blk);
}

void jump_to(ep_ctx& ctx, ii_blk& blk, CodePosition target) {
  uint8_t* address = code_address(ctx, target);
  if (!address) ii_fail(ctx, blk, __LINE__, "jump to a code position that names no code");
  blk.ip = address;
}

void ii_fail(ep_ctx& ctx, ii_blk& blk, int line, const char* text) {
  sys_err("II", line, "%s", text);
  ii_leave(ctx, blk, kRunError);
}

int register_index(uint8_t reg, const char* handler, int line) {
  if (reg >= 1 && reg <= kOperandRegisters) return reg - 1;
  sys_err("II", line, "%s() - unexpected case switch", handler);
  return -1;
}

std::string_view process_version(const ep_ctx& ctx) {
  const EM* em = ctx.process ? ctx.process->em : nullptr;
  if (!em || !em->control) return "00";
  return {reinterpret_cast<const char*>(em->control) + kEmControl.field("version").offset, 2};
}

}  // namespace vorn

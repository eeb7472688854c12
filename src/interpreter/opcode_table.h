// The opcode table and how each instruction family fills it.
#pragma once

#include <cstdint>
#include <vector>

#include "compiled/instruction_set.h"
#include "interpreter/operand_access.h"
#include "interpreter/register_block.h"

namespace vorn {

// Whether an instruction's operands hold references (code positions, data
// addresses, data-list numbers) that its even member checks first.
constexpr bool has_references(uint16_t opcode) {
  for (const InstructionLayout& l : kInstructionLayouts) {
    if (l.opcode != opcode) continue;
    for (const OperandLayout& o : l.operands)
      if (o.kind == OperandKind::code || o.kind == OperandKind::data || o.kind == OperandKind::ira ||
          o.kind == OperandKind::ira_or_none)
        return true;
  }
  return false;
}

// The handler of an instruction's even slot: the resolver in front of H
// when the instruction has references, else H itself.
template <Handler H, uint16_t Opcode>
constexpr Handler even_member() {
  if constexpr (has_references(Opcode)) return &resolve_and_run<H>;
  return H;
}

// Fills every slot with ii_missing_op.
void ii_clear_optab();
// Installs the handlers of one family's instructions into both slots of
// each pair (the even slot through the resolver when the instruction has
// references).
void ii_install_family(OpcodeFamily family);
// The families in the order ii_init installs them.
void ii_install_all_families();

// The opcodes whose slot holds something other than ii_missing_op.
std::vector<uint16_t> ii_registered_opcodes();

}  // namespace vorn

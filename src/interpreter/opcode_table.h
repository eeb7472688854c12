// Which instructions resolve their references before they run.
#pragma once

#include <cstdint>

#include "compiled/instruction_set.h"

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

}  // namespace vorn

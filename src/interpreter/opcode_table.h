// The opcode table and how each instruction family fills it.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/instruction_set.h"
#include "interpreter/register_block.h"

namespace vorn {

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

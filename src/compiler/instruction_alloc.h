// Placing instructions into the code blocks of the process being compiled.
//
// sc_inst_alloc is the one allocator every instruction builder goes
// through. It keeps the fit rule of code_blocks.h: an instruction is placed
// at the used offset of the current block when its size rounded up to 4
// plus the used bytes stays below 2017; otherwise a continuation
// instruction closes the current block, a new block is added to the code
// file and the instruction goes to its offset 0.
//
// The current block is the code file's own record (read in locate mode), so
// what a builder writes is in the code file at once; the rest of a new block
// and of a placed instruction is zero (a fill the format leaves open).
#pragma once

#include <cstdint>

#include "compiler/instruction_set.h"
#include "files/access_block.h"

namespace vorn {

// The statement compiler's context as far as the code blocks need it: the
// current block, its used bytes and its record in memory, and the code file.
// The statement compiler extends it with the rest of its compile state.
struct sc {
  arb* code_file = nullptr;
  uint16_t block = 0;  // current block number, from 1; 0 before sc_code_start
  uint16_t used = 0;   // bytes used in the current block
  uint8_t* block_mem = nullptr;
  // The compiler's current code position {current block, used}.
  CodePosition position() const { return {block, used}; }
};

// Creates the code file (fd_work2024) at level, kept open, with its first
// block. False, with an internal error reported, when it cannot.
bool sc_code_start(sc& ctx, uint32_t level);

// Places one instruction of size bytes and answers the address of its first
// byte (its placed bytes zero); sets *at, when given, to the position it was
// placed at. Null, with an internal error of module "SC", when the size
// cannot be placed or a new block cannot be written or read back.
uint8_t* sc_inst_alloc(uint16_t size, CodePosition* at, sc& ctx);

// Places an instruction of the table and encodes it.
template <typename Inst>
bool sc_emit(sc& ctx, const Inst& inst, CodePosition* at = nullptr) {
  uint8_t* p = sc_inst_alloc(encoded_size(inst), at, ctx);
  if (!p) return false;
  encode(p, inst);
  return true;
}

// Operand registers 1 to 4 of the interpreter's register block. A register
// number of 0 or above 5 is an internal error ("bad register number"); 5
// passes that check, but no instruction is made for it: both answer false.
bool sc_check_register(uint8_t reg, const char* module, int line);

}  // namespace vorn

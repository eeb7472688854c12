// The core instruction builders: abort, constant and area loads into the
// operand registers, occurrence loads and the small utility instructions.
// Each takes the compile context first and answers true when it placed its
// instruction; a null context, a register number the operand registers do
// not have, or a refused value is an internal error of module "IB" (a
// register number 5 is refused without one) and places nothing.
#pragma once

#include <cstdint>

#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

bool bld_abort(sc* ctx, uint32_t message);
bool bld_cnst(sc* ctx, uint32_t data_address, uint8_t reg);
bool bld_ld_addr(sc* ctx, uint32_t ira, uint8_t reg);
bool bld_ld_occ(sc* ctx, uint32_t ira, uint32_t element_length, uint16_t occurrence, uint8_t reg);
bool bld_occ_bin(sc* ctx, uint32_t ira, uint8_t reg, uint32_t element_length, uint16_t maximum);
bool bld_occ_pd(sc* ctx, uint32_t ira, uint8_t reg, uint32_t element_length, uint16_t maximum);
bool bld_ib_184(sc* ctx, uint16_t value, uint8_t reg);
bool bld_ib_186(sc* ctx, uint8_t reg);
bool bld_ib_188(sc* ctx, uint16_t value, uint8_t reg);
bool bld_ib_94(sc* ctx, uint8_t length, bool is_signed);

}  // namespace vorn

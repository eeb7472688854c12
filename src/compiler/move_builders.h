// The move and conversion builders: the small instructions through which
// the field statements move and convert a value from operand register 2
// (the source) to operand register 1 (the destination), and set operand
// lengths. Each places one instruction (bld_op142 two) from its arguments or
// from the compiled element descriptions of destination and source, and
// answers true; a null context or a register number the operand registers
// do not have is an internal error of module "IBFLD" and places nothing.
//
// The instructions of the field family (append, substring, code text, the
// binary and packed conversions, number to logic) and the variable-length
// ones (formatted alpha, number to alpha, the date conversions) get their
// builders with their handlers.
#pragma once

#include <cstdint>

#include "compiler/compiled_element.h"
#include "compiler/instruction_alloc.h"

namespace vorn {

bool bld_mov_alp(sc* ctx, uint16_t length);                               // 114
bool bld_mov_alp_pad(sc* ctx, uint16_t length, uint16_t blanks);          // 116
bool bld_op132(sc* ctx);                                                  // 132
bool bld_mov_pd(sc* ctx, uint16_t length, uint16_t source_length);        // 122
bool bld_mov_pd_scale(sc* ctx, const celem& dest, const celem& source);   // 124
bool bld_op110(sc* ctx, const celem& dest);                               // 110
bool bld_op118(sc* ctx, const celem& source);                             // 118
bool bld_op120(sc* ctx, uint8_t source_length, uint8_t source_scale);     // 120
bool bld_mov_pd_chr(sc* ctx, uint16_t source_length, uint8_t reg, uint8_t scale);  // 128
bool bld_op134(sc* ctx, const celem& dest);                               // 134
bool bld_op136(sc* ctx, const celem& dest);                               // 136
bool bld_op138(sc* ctx);                                                  // 138
bool bld_op142(sc* ctx);                                                  // 142, then 152 with 1
bool bld_op148(sc* ctx, uint16_t source_length, const celem& dest);       // 148
bool bld_bin_to_log(sc* ctx, uint8_t length);                             // 150
bool bld_alp_to_log(sc* ctx);                                             // 180

// Operand lengths: 152-158 set register reg's length to value; 160-166
// (packed) and 168-174 (binary) take it from the field at ira, checked
// against minimum and maximum at run time.
bool bld_op152(sc* ctx, uint16_t value, uint8_t reg);
bool bld_op160(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum);
bool bld_op168(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum);

// The null shortcut 176 before a conversion from source to dest: when the
// source holds its null value the destination gets its own and the
// conversion is skipped. Nothing is placed (true) when both are alpha, the
// destination is a logic value, or the source is numeric with a blank
// null-value text. Its target field (offset 24) starts at the position just
// after it; sc::null_target names that field, for the statement to point it
// past the conversion that follows.
bool bld_op176(sc* ctx, const celem& source, const celem& dest);

}  // namespace vorn

// The move and conversion builders: the small instructions through which
// the field statements move and convert a value from operand register 2
// (the source) to operand register 1 (the destination), and set operand
// lengths. Each places one instruction (bld_op142 two) from its arguments or
// from the compiled element descriptions of destination and source, and
// answers true; a null context or a register number the operand registers
// do not have is an internal error of module "IBFLD" and places nothing.
//
// The instructions of the field family (append, substring, code text, the
// binary and packed conversions, number to logic) and the date conversions
// get their builders with their handlers.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"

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

// The mask-carrying conversions the field statements end with. 144 and
// 182 take the destination element's mask (trailing blanks dropped) as
// their trailing text, with its pad character and justification flags.
//   bld_fmt_alp: 144, the text of work register reg into the alpha field of
//     element e in operand register 1.
//   bld_num_to_alp: 152 (operand register 1's length := the mask's length),
//     then 146, the number of element e (operand register 2) as display
//     text through a mask built from its digits, scale and sign.
//   bld_op182: 182, the first source_length bytes of text in operand
//     register 1 laid out again in place as the alpha field dest.
// A binary element of a length other than 1, 2 or 4 is an internal error
// and places nothing.
bool bld_fmt_alp(sc* ctx, const celem& e, uint8_t reg);
bool bld_num_to_alp(sc* ctx, const celem& e);
bool bld_op182(sc* ctx, const celem& dest, uint16_t source_length);
// The justification flags of 144 and 182: justification 1 gives 2, 2 gives
// 8, 3 gives 4, 4 gives 16, any other 1; 128 more when blank handling is
// "1".
uint8_t justification_flags(const celem& e);
// The display mask bld_num_to_alp builds: digits - 1 nines, "0", then "."
// and scale nines when there is a scale, then "-" for a signed element.
std::string num_to_alp_mask(const celem& e);

// The null shortcut 176 before a conversion from source to dest: when the
// source holds its null value the destination gets its own and the
// conversion is skipped. Nothing is placed (true) when both are alpha, the
// destination is a logic value, or the source is numeric with a blank
// null-value text. Its target field (offset 24) starts at the position just
// after it; sc::null_target names that field, for the statement to point it
// past the conversion that follows.
bool bld_op176(sc* ctx, const celem& source, const celem& dest);

}  // namespace vorn

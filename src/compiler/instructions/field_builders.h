// The builders of the field instructions (append, substring, code text,
// the binary and packed conversions, number to logic, the move back of a
// converted packed value). Each places its instruction and answers true; a
// failed placement is the allocator's internal error. The mask-carrying
// conversions the field statements end with (number to text, text into an
// alpha field, an alpha field laid out again) are move builders
// (move_builders.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

bool bld_op250(sc& ctx, uint16_t length, uint16_t source_length, uint8_t blanks);  // append
bool bld_op406(sc& ctx, uint16_t length, uint16_t source_length);                // substring
bool bld_op410(sc& ctx, std::string_view appl, std::string_view domain, uint16_t source_length,
               uint16_t length);                                                 // code text
bool bld_op300(sc& ctx, uint16_t length);                                        // packed back into operand 1
// Binary source into a packed or type-12 destination, and the reverse; the
// source or destination described by its element.
bool bld_op414(sc& ctx, const celem& source, const celem& dest);
bool bld_op416(sc& ctx, const celem& dest, bool from_scaled, uint16_t source_length, uint8_t source_scale);
bool bld_op418(sc& ctx, const celem& dest, const celem& source);
// Number into logic: packed (type 8) or type 12 by the source's type.
bool bld_op424(sc& ctx, uint8_t type, uint16_t length, uint8_t scale);

}  // namespace vorn

// The builders of the date instructions (200-231): each compiles the date
// element's mask for its range and type into a stored descriptor and a
// 60-byte mask slot (compiled/date_descriptors.h) and places the instruction with
// them. A builder answers false when a mask does not compile into a
// contiguous range or the instruction cannot be placed (the allocator's
// internal error); the caller reports its statement's message.
//
// Operand registers as the handlers read them: 1 the destination or the
// first date, 2 the source, the second date or the number.
#pragma once

#include <cstdint>

#include "compiled/date_descriptors.h"
#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// A date element's descriptor with its mask (60 characters, the element's
// edit mask) compiled into `mask`; false when the mask does not compile.
bool compile_date_desc(const celem& e, date_desc& d, char (&mask)[kDateMaskMax]);

// The element's descriptor and compiled mask into an instruction's slots;
// false when the mask does not compile.
bool compile_date_slot(const celem& e, DateDescBytes& desc, DateMaskSlot& mask);

// The date statements.
bool ib_date_op200(sc& ctx, const celem& date);  // SET DATE
// DATE ADD: 204 months, 206 days, 208 hundredths; the number is described
// by its element, the multiplier turns its unit into the instruction's.
bool ib_date_mask_op(sc& ctx, const celem& date, const celem& number, uint32_t multiplier, uint16_t opcode);
// DATE BTW: 214 months, 216 days, 224 hundredths, the result divided by
// divisor.
bool ib_date_2mask_op(sc& ctx, const celem& first, const celem& second, uint32_t divisor, uint16_t opcode);
// SET DAY (226) and SET MNTH (228) into the alpha field dest; unit "S"
// asks for the 3-character name.
bool ib_date_op226(sc& ctx, const celem& dest, const celem& date, char unit);
bool ib_date_op228(sc& ctx, const celem& dest, const celem& date, char unit);

// The date conversions of SET and SET TOT.
// 202 date to number, 210 date to logic, 230 date to text (e the source);
// 220 logic to date (e the destination).
bool bld_dat_cnv(sc& ctx, const celem& e, uint16_t opcode);
bool bld_num_to_date(sc& ctx, const celem& date, const celem& number);  // 212
bool bld_op218(sc& ctx, const celem& date, const celem& source);        // 218, text to date
// 222 between two dates; the plain move 114 when both have one layout;
// nothing when their ranges do not meet.
bool bld_date_to_date(sc& ctx, const celem& dest, const celem& source);

}  // namespace vorn

// IF (verb 38), AND (3) and OR (52): the two operands are parsed into
// operand registers 1 and 2 (a constant second operand converted through
// the first operand's description) and compared by the test instruction
// their data types ask for. AND and OR first place a conditional jump
// that passes over their test when the chain's result is already known at
// the statement's level.
//
// Relation codes of the statement (byte 148): 1 equal, 2 greater or equal,
// 3 greater, 4 less or equal, 5 less, 6 not equal, 7 contains, 8 does not
// contain.
#pragma once

#include <cstdint>

#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"
#include "core/statement_verbs.h"

namespace vorn {

// The statement's default messages, and the refusal of two dates whose
// element ranges do not meet.
constexpr uint32_t kMsgIfRefused = 101370;
constexpr uint32_t kMsgAndRefused = 100960;
constexpr uint32_t kMsgOrRefused = 101510;
constexpr uint32_t kMsgDatesApart = 102400;

constexpr uint8_t kRelationContains = 7;
constexpr uint8_t kRelationNotContains = 8;

// The compile function of the three verbs.
bool sc_tst_opnds(sc& ctx);

// Places the test of op1 (register 1) against op2 (register 2); false with
// the reason in ctx.message. tail: compare alpha operands of different
// lengths as if the shorter were padded with blanks.
bool bld_if_and_or(sc& ctx, const celem& op1, const celem& op2, uint8_t relation, uint16_t verb, bool tail);

// The 12-byte alpha comparison at the statement's condition width.
bool bld_tst_cond(sc& ctx, uint8_t relation, uint16_t verb, uint16_t length);

// The binary in operand register reg (1 or 2) as a 16-byte packed decimal in
// the work register of that number (84).
bool bld_tst_inst(sc& ctx, bool is_signed, uint8_t reg, uint8_t length);

}  // namespace vorn

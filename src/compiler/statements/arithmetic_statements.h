// The arithmetic statements: CALC (verb 12) evaluates an expression into a
// work field; COMPUTE (verb 20) and TOTAL (verb 78) combine a source into a
// destination with one operator. Their instructions are run by
// interpreter/calc_instructions.cpp and compute_instructions.cpp.
//
// CALC (operand area from byte 88 of the statement):
//   +0   count operand {two characters, u16 kind 1}: the target work field,
//        a letter "A"-"Z", then "I" for a binary one or a blank
//   +4   the expression, 59 characters
// Grammar (blanks skipped before every token):
//   expression := term { ("+" | "-") term }
//   term       := unary { ("*" | "/") unary }
//   unary      := "-" unary | "(" expression ")" | primary
//   primary    := letter ["I"]                        a work field of "0LA"
//               | "@" NAME "(" expression ["," expression] ")"   a function
//               | digits and "."                      a number
// A work field is read in the form its dictionary gives it (a 4-byte
// binary field or 8 packed bytes and a scale), whatever its name: a loop
// counter of one letter may be binary. A field of another form is refused.
// Code: 700, the target's push, the tree in postfix order (702 pushes, a
// binary work field followed by 714; 704 operators, 706 negation, 712
// functions), then 708. A binary target whose tree is one leaf, a negated
// work field or one "+", "-" or "*" of two leaves (binary work fields,
// integer constants of 32 bits) is computed in binary instead, which gives
// the same outcome (calc_statement.cpp): the one instruction 716 with the
// target and both operands in it.
//
// COMPUTE and TOTAL (operand area):
//   +0   the destination (30-byte field operand)
//   +30  the source (30-byte field operand; a constant is converted through
//        the destination's description)
//   +60  the operator: "+", "-", "*", "/", "P" (add and keep the
//        destination's digits) or "M" (subtract and keep); the older codes
//        "1" and "2" are read as "P" and "M"
// Code: 738 for a text source, 710 for each operand, the operation
// (bld_calc_pair) and the store. TOTAL's destination is the accumulator of
// the field's sum (sc_parse_dest); in a process without sums TOTAL is the
// no-operation 466.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// Messages of the arithmetic statements.
constexpr uint32_t kMsgCalc = 101060;     // CALC: bad target, syntax error, unknown function
constexpr uint32_t kMsgCompute = 101160;  // COMPUTE: bad operator, or one the operand types do not allow
constexpr uint32_t kMsgTotal = 101780;    // TOTAL: likewise

bool cmpl_calc(sc& ctx);

// 1 (the default) lets CALC compute in binary where that gives the same
// outcome as packed decimal; 0, when VORN_PACKED_CALC is set, compiles
// every CALC to packed arithmetic (a comparison, or a suspected
// difference, can run both ways).
extern uint8_t sc_binary_calc;
bool cmpl_compute(sc& ctx);
bool cmpl_total(sc& ctx);

// The functions of CALC: name (upper case, compared whole), code of
// instruction 712, number of arguments. Searched in this order.
struct CalcFunction {
  const char* name;
  uint8_t code;
  uint8_t arguments;
};
std::span<const CalcFunction> calc_functions();

// The code of COMPUTE and TOTAL for destination d and source s (their
// descriptions; an alpha source already turned into a number by 738):
// the two loads, the operator and the store. False, nothing more placed,
// for an operator the operand types do not allow.
bool bld_compute_code(sc& ctx, const celem& d, const celem& s, char op);
// One operation of d and s, or the store ("="), with the conversion of a
// binary operand where only one of them is binary.
bool bld_calc_pair(sc& ctx, char op, const celem& d, const celem& s);

}  // namespace vorn

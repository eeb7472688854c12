// Operands of statements and the instructions that load them into the
// operand registers.
//
// A field operand (30 bytes inside a statement's operand area):
//   0  u16   occurrence value, or two characters naming a field of "0LA"
//            that holds it, or (some constants) the constant's length
//   2  u16   occurrence kind: 0 a number, 1 a field of "0LA", other none
//   4  3     application id; blanks make the operand a constant
//   7  23    element name (its first 22 characters), or the constant's text
// A count operand (4 bytes): u16 value or two characters, u16 kind as above.
//
// A constant is converted through the element that describes it (the other
// operand's) into a record of the constant sub-file; its record number is
// its data address. The routines leave the message number of a failure in
// sc::message for the caller to report (sc_error).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"
#include "conversions/conversion_block.h"

namespace vorn {

// Messages left in sc::message.
constexpr uint32_t kMsgConstantRefused = 102360;   // a constant where a field is required
constexpr uint32_t kMsgAddressNotLoaded = 100900;  // the address load could not be emitted
constexpr uint32_t kMsgOccurrence = 102720;        // occurrence above the count, or its field not found
constexpr uint32_t kMsgOccurrenceLoad = 102730;    // the occurrence instruction could not be emitted
constexpr uint32_t kMsgBadConstant = 102520;       // the constant does not convert

// Kinds of operand sc_parse_opnd answers.
constexpr uint8_t kOperandField = 0;
constexpr uint8_t kOperandSystemField = 1;  // a field of "0LA"
constexpr uint8_t kOperandConstant = 2;

// Flags of sc_parse_opnd.
constexpr uint32_t kOpndNoConstant = 0x01;   // refuse a constant; as the whole flags value also role 1
constexpr uint32_t kOpndKeepElement = 0x04;  // convert a constant without rewriting the description
constexpr uint32_t kOpndTextLength = 0x20;   // the constant's length is the operand's first word
constexpr uint32_t kOpndCopy3 = 8;           // whole value: the address is the area's type-3 copy
constexpr uint32_t kOpndCopy2 = 22;          // whole value: the address is the area's type-2 copy

constexpr size_t kFieldOperandSize = 30;
// Where a statement record holds its first and second field operands.
constexpr size_t kStmtOperand1 = 88;
constexpr size_t kStmtOperand2 = kStmtOperand1 + kFieldOperandSize;

// The statement's record from offset on, for the operand parse.
std::span<const uint8_t> sc_operand_at(const sc& ctx, size_t offset);

// After a failed operand parse: an operand of an application the build does
// not know already became a run-time abort, and the statement counts as
// compiled (true); any other failure is reported with the parse's message,
// or `message` when it left none (false).
bool sc_operand_failed(sc& ctx, uint32_t message);

// Compiles the field operand at the start of `operand` (which runs to the
// end of the statement's operand area) into register reg (0: the
// description only, nothing emitted); e receives the element, kind the
// operand's kind. A field of an application the build does not know
// (101910) gets, when a register is given, an abort instruction that raises
// 101910 at run time; the statement still fails to compile.
bool sc_parse_opnd(sc& ctx, std::span<const uint8_t> operand, celem& e, uint8_t reg, uint8_t& kind,
                   uint32_t flags);

// Converts a constant text through the element e into a stored value,
// which `block` then describes (its value, type and stored length); with
// keep_element in e's own stored form. An alpha field with number tokens
// takes the text as a number of its stored width. False when the text does
// not convert.
bool sc_convert_cnst(pc& p, std::string_view text, const celem& e, bool keep_element, cnv& block);
// The same in two steps, for many texts through one element: the block
// prepared once for e (false: e describes no conversion), then each text
// converted through a copy of it.
bool sc_prepare_cnst(const pc& p, const celem& e, cnv& prepared);
bool sc_convert_prepared(const cnv& prepared, std::string_view text, const celem& e, bool keep_element, cnv& block);

// Compiles a constant text through the element e into a constant record;
// e's address becomes its data address, and unless keep_element is set e
// describes the converted constant. False (kMsgBadConstant) when the text
// does not convert.
bool sc_cmpl_cnst(sc& ctx, std::string_view text, celem& e, bool keep_element);

// Compiles the destination of a total (SET TOT, TOTAL) into register reg:
// the field's sum entry (pc_sum with kind `mode`; kSumTotal for a total),
// moved on by the occurrence when a field of "0LA" holds it, then to the
// accumulator of the current level. A constant is refused; the occurrence
// must lie within the field's count.
bool sc_parse_dest(sc& ctx, std::span<const uint8_t> operand, celem& e, uint8_t reg, uint8_t mode);

// Compiles a count operand into the length of operand register reg: a
// number within [minimum, maximum] (maximum 0: no maximum), a field of
// "0LA" checked at run time (a negative value refused, and one below a
// minimum above 0 or above the maximum), or none (the minimum). False for a
// number out of range or a field not found.
bool sc_cmpl_occ(sc& ctx, const uint8_t* count, uint8_t reg, int16_t minimum, int16_t maximum);

}  // namespace vorn

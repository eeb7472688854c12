// The interpreter's instruction set: the one table every instruction's
// number, family, size and operand layout is written in.
//
// Stored form of an instruction (little-endian):
//
//   offset 0  u16  opcode (0-780); builders write the even member of a pair
//   offset 2  u8   flag byte: left 0 by the compiler, set by the debugger
//                  (kFlag* below)
//   offset 3  u8   the first operand byte of some instructions, else 0
//   offset 4  ...  operands, as the table lays them out
//
// An instruction's size is the size its builder asks for; it is placed, and
// skipped, at that size rounded up to a multiple of 4, so every instruction
// starts at a block offset that is a multiple of 4.
//
// Opcodes come in pairs 2k, 2k+1. The even member is the stored form; an
// instruction whose operands hold references turns itself into the odd
// member once its references have been checked, and the odd member runs on
// the references through the loaded process's tables (operand_refs.h). Both
// members have the same layout, so the table lists the even one.
//
// VORN_INSTRUCTIONS(X, OPND) lists the instructions as
//   X(name, opcode, family, size, OPND(kind, operand, offset) ...)
// From it come the layout table (instruction_layout), a struct per
// instruction (inst::name with one member per operand), its encoder and
// decoder, the opcode names and the disassembler (code_blocks.h). No other
// file knows an operand's offset: add an instruction here, with its layout,
// and every one of those follows.
//
// 716 (calc_binary) is this engine's own instruction, in a slot the
// arithmetic family leaves free: a CALC into a binary work field that
// 32-bit arithmetic computes with the outcome of packed decimal
// (compiler/statements/calc_statement.cpp), target := left op right (1 add, 2
// subtract, 3 multiply), each operand a work field's data-list reference
// or, where that is 0, the 32-bit value beside it. It does in one dispatch
// what takes nine on the calculation stack; stored code without it runs as
// before.
//
// 518 (test_bin_fields) and 520 (test_bin_branch) are the engine's own as
// well: the IF of two binary fields (508) with the fields' data-list
// references in the instruction instead of two address loads before it.
// 520 is 518 placed right before a statement branch (80): it runs that
// branch itself, which stays in place for every jump that lands on it
// (compiler/statements/test_statements.cpp). 522 (test_word_branch) is 520 of two
// signed 4-byte fields of one scale with its condition-word store worked
// out by the compiler: the word becomes (word & keep) | if_true or
// | if_false, the test true when bit 0 (less), 1 (equal) or 2 (greater) of
// holds matches the comparison; width only documents the level. It is
// placed for such an IF whether a statement branch follows or not: it runs
// the branch after it only when there is one.
//
// 524 (test_bin_join) is the AND (sense 0) or OR (sense 1) of two binary
// fields in the same way: the two address loads, the conditional jump
// (500) and the binary test (508) in one instruction. The jump went past
// the test only, so the instruction decides from the level at its width
// whether to test at all: an OR whose level is true and an AND whose level
// is false store nothing, an AND whose level is neither is the error of
// 500. 526 (test_join_branch) is 524 right before a statement branch, run
// as 520 runs it. 528 (test_word_join) is 524 of two signed 4-byte fields
// of one scale, its condition-word store worked out as 522's, running the
// statement branch after it when one is there.
//
// 718 (calc_bin_add) is 716 of the shape CALC X = X + constant (or minus
// one): target := target + value, a signed 32-bit value, with the same
// overflow error (compiler/instructions/fused_instructions.cpp).
//
// 600-649 are the image instructions: the cursor tests of AT FIELD, the
// cursor moves of POSITION, the attribute verbs (their three masks worked
// out by the compiler), BLANK and DISPLAY, the message verbs, the operand
// register loads and the run-time items of DEFINE and UNDEFINE. A field is
// named by its application (chars3) and 22-character name (chars22).
//
// 742 (calc_binary_tree) is 716 for a deeper tree: "+", "-", "*" and
// negation of up to four leaves (binary work fields, or 32-bit values
// where the leaf's reference is 0), computed in 64 bits where the compiler
// found that no value of the tree, the inner ones included, can pass them,
// so that the outcome is the packed one. The leaves are read into four
// registers; then up to four steps, a byte each from the lowest, 0 after
// the last (calc_tree below), each combining two registers into the
// first (or negating it). A subtree's value is kept in the register of its
// leftmost leaf, so the result is in the first.
//
// Operand kinds: u8, u16, u32 plain values; code, a code position
// {u16 block, u16 offset}; data, a data address (below 65000 a constant
// record, from 65000 a byte of ctl's fixed prefix); ira, a data-list
// reference number; ira_or_none, the same or 0 for none; text, the trailing
// text of an instruction that carries one (an edit mask): its length is the
// u16 operand just before it, a 0 byte follows it, and the table's size
// counts that byte but not the text, so the instruction takes size + length
// bytes (instruction_size); segments, the trailing key segments of BEG AT
// and END AT: their count is the u8 operand just before them, each takes 8
// bytes {u16 0, u16 offset, u16 length, u16 0}, and the table's size ends
// where they begin; chars3, chars22 and chars30, names of fixed width (an
// application, a process name), blank padded. A text or the segments are
// the instruction's tail: always its last operand. date_desc, the 32-byte
// stored date descriptor, and date_mask, the compiled date mask it goes
// with, in a slot of a fixed 60 bytes whatever the compiled length (the
// descriptor holds that length), so that every date instruction has one
// size and its fields fixed offsets (date_descriptors.h);
// cnv_block, a 200-byte conversion block image
// (conversions/conversion_block.h). Names, date descriptors and masks and
// conversion blocks are carried as their bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/bytes.h"

namespace vorn {

// The opcode table's slots.
constexpr uint16_t kOpcodeSlots = 781;
// Debugger bits of the flag byte.
constexpr uint8_t kFlagStatementStart = 0x01;
constexpr uint8_t kFlagBreakpoint = 0x02;
constexpr uint8_t kFlagLastStatement = 0x04;
constexpr uint8_t kFlagReturnMark = 0x08;

constexpr uint32_t round_up4(uint32_t size) { return (size + 3u) & ~3u; }

enum class OperandKind : uint8_t {
  none, u8, u16, u32, code, data, ira, ira_or_none, text, segments, chars3, chars22, chars30, date_desc, date_mask,
  cnv_block
};

// One key segment of a BEG AT or END AT: offset from the address in operand
// register 1, and length.
struct KeySegment {
  uint16_t offset = 0;
  uint16_t length = 0;
  bool operator==(const KeySegment&) const = default;
};
constexpr uint32_t kKeySegmentBytes = 8;

enum class OpcodeFamily : uint8_t { none, control, utility, dates, fields, marks, tests, files, images, arithmetic, cnv };

// Code position: {u16 block, u16 offset}; block 65535 is no position.
struct CodePosition {
  uint16_t block = 0xFFFF;
  uint16_t offset = 0;
  constexpr bool none() const { return block == 0xFFFF; }
  bool operator==(const CodePosition&) const = default;
};
constexpr CodePosition kNoPosition{};

constexpr uint32_t operand_width(OperandKind kind) {
  switch (kind) {
    case OperandKind::u8: return 1;
    case OperandKind::u16: return 2;
    case OperandKind::none:
    case OperandKind::text:
    case OperandKind::segments: return 0;  // not part of the fixed size
    case OperandKind::chars3: return 3;
    case OperandKind::chars22: return 22;
    case OperandKind::chars30: return 30;
    case OperandKind::date_desc: return 32;
    case OperandKind::date_mask: return 60;
    case OperandKind::cnv_block: return 200;
    default: return 4;
  }
}

// Operands carried as their bytes rather than as a number: names, date
// descriptors and masks, conversion blocks.
constexpr bool is_fixed_chars(OperandKind kind) {
  return kind == OperandKind::chars3 || kind == OperandKind::chars22 || kind == OperandKind::chars30 || kind == OperandKind::date_desc ||
         kind == OperandKind::date_mask || kind == OperandKind::cnv_block;
}

struct OperandLayout {
  std::string_view name;
  uint16_t offset = 0;
  OperandKind kind = OperandKind::none;
  constexpr uint32_t end() const { return offset + operand_width(kind); }
};

struct InstructionLayout {
  std::string_view name;
  uint16_t opcode;  // the even member of the pair
  OpcodeFamily family;
  uint16_t size;  // as the builder asks for it; placed at round_up4(size)
  std::span<const OperandLayout> operands;
  // Fixed-size instructions only; see instruction_size for the others.
  constexpr uint32_t placed_size() const { return round_up4(size); }
  // The trailing text operand, or null.
  constexpr const OperandLayout* text() const {
    return !operands.empty() && operands.back().kind == OperandKind::text ? &operands.back() : nullptr;
  }
  // The tail operand (a text or the segments), or null.
  constexpr const OperandLayout* tail() const {
    if (operands.empty()) return nullptr;
    const OperandKind k = operands.back().kind;
    return k == OperandKind::text || k == OperandKind::segments ? &operands.back() : nullptr;
  }
};

// clang-format off
// The forms the date instructions share (their fields in
// date_descriptors.h and interpreter/date_instructions.cpp):
// B one date, C a date and the number added to it, D two dates and the
// unit's divisor, H a date and the name of its day or month.
#define VORN_DATE_FORM_B(OPND) OPND(u16, length, 4) OPND(date_desc, desc, 8) OPND(date_mask, mask, 40)
#define VORN_DATE_FORM_C(OPND)                                                                          \
  OPND(u16, length, 4) OPND(u32, multiplier, 8) OPND(u8, number_type, 12) OPND(u8, number_length, 13)  \
  OPND(u8, number_signed, 14) OPND(u8, number_scale, 15) OPND(date_desc, desc, 16) OPND(date_mask, mask, 48)
#define VORN_DATE_FORM_D(OPND)                                                                          \
  OPND(u16, length, 4) OPND(date_desc, desc_1, 8) OPND(date_desc, desc_2, 40) OPND(u32, divisor, 72)   \
  OPND(date_mask, mask_1, 76) OPND(date_mask, mask_2, 136)
#define VORN_DATE_FORM_H(OPND)                                                                          \
  OPND(u16, length, 4) OPND(u16, dest_length, 6) OPND(date_desc, desc, 8) OPND(u8, short_name, 40)     \
  OPND(date_mask, mask, 41)

// The operands of the binary tests naming their two fields (518-520 with
// is_if, 524-526 with the sense of AND or OR in its place).
#define VORN_NAMED_FIELD_TEST(OPND, flag)                                                             \
  OPND(u32, width, 4) OPND(u8, relation, 8) OPND(u8, pair, 9) OPND(u8, flag, 10) OPND(u8, scale_2, 11) \
  OPND(u8, scale_1, 12) OPND(ira, left, 16) OPND(ira, right, 20)

#define VORN_INSTRUCTIONS(X, OPND)                                                                        \
  X(loop_cnv, 0, control, 8,                                                                             \
    OPND(u8, reg, 4) OPND(u8, counter_type, 5) OPND(u8, operand_type, 6) OPND(u8, operand_length, 7))    \
  X(beg_loop_pd, 2, control, 12, OPND(code, exit, 4) OPND(ira, loop, 8))                                 \
  X(beg_loop_bin, 4, control, 12, OPND(code, exit, 4) OPND(ira, loop, 8))                                \
  X(call, 6, control, 16,                                                                                \
    OPND(u32, width, 4) OPND(u8, keep_library, 8) OPND(u8, option_char, 9) OPND(u8, option, 10)          \
    OPND(u32, name_length, 12))                                                                          \
  X(set_opnd_len, 8, control, 6, OPND(u8, reg, 4) OPND(u8, length, 5))                                   \
  X(end_event, 10, control, 4)                                                                           \
  X(end_loop_pd, 12, control, 8, OPND(ira, loop, 4))                                                     \
  X(end_loop_bin, 14, control, 8, OPND(ira, loop, 4))                                                    \
  X(exit_proc, 16, control, 4)                                                                           \
  X(gosub, 18, control, 12, OPND(code, target, 4) OPND(code, return_to, 8))                              \
  X(go_to, 20, control, 8, OPND(code, target, 4))                                                        \
  X(end, 22, control, 4)                                                                                 \
  X(on_overflow, 24, control, 8, OPND(code, target, 4))                                                     \
  X(pass, 26, control, 36,                                                                               \
    OPND(u32, sequence, 4) OPND(chars3, application, 8) OPND(u32, element_offset, 16)                    \
    OPND(u8, data_type, 20) OPND(u32, length, 24) OPND(ira, slot, 28) OPND(u8, cls, 32)                  \
    OPND(u8, by_reference, 33))                                                                          \
  X(gosub_return, 30, control, 4)                                                                        \
  X(run, 32, control, 16,                                                                                \
    OPND(u32, width, 4) OPND(u8, zero, 8) OPND(u8, option_one, 9) OPND(u8, disposition, 10)              \
    OPND(u32, command_length, 12))                                                                       \
  X(timeout, 34, control, 12,                                                                            \
    OPND(code, target, 4) OPND(u8, value_type, 8) OPND(u8, value_length, 9) OPND(u8, is_signed, 10))     \
  X(leave_sel, 36, control, 12, OPND(u32, selector, 4))                                                  \
  X(jmp_sel, 38, control, 12, OPND(u32, selector, 4) OPND(code, target, 8))                              \
  X(invoke, 40, control, 52,                                                                             \
    OPND(u32, width, 4) OPND(u8, proc_type, 8) OPND(chars3, application, 9) OPND(chars30, name, 12)      \
    OPND(u8, invoc_type, 42) OPND(u8, chain, 43) OPND(u8, disposition, 44) OPND(u32, sequence, 48))      \
  X(end_proc, 42, control, 4)                                                                            \
  X(logout, 44, control, 6, OPND(u8, end_program, 4))                                                    \
  X(timeout_clear, 46, control, 4)                                                                       \
  X(abort, 50, utility, 12, OPND(u32, message, 4) OPND(data, data, 8))                                   \
  X(cnst_1, 52, utility, 8, OPND(data, data, 4))                                                         \
  X(cnst_2, 54, utility, 8, OPND(data, data, 4))                                                         \
  X(cnst_3, 56, utility, 8, OPND(data, data, 4))                                                         \
  X(cnst_4, 58, utility, 8, OPND(data, data, 4))                                                         \
  X(ld_addr_1, 60, utility, 8, OPND(ira, area, 4))                                                       \
  X(ld_addr_2, 62, utility, 8, OPND(ira, area, 4))                                                       \
  X(ld_addr_3, 64, utility, 8, OPND(ira, area, 4))                                                       \
  X(ld_addr_4, 66, utility, 8, OPND(ira, area, 4))                                                       \
  X(ld_occ_1, 68, utility, 16, OPND(ira, area, 4) OPND(u32, element_length, 8) OPND(u16, occurrence, 12)) \
  X(ld_occ_2, 70, utility, 16, OPND(ira, area, 4) OPND(u32, element_length, 8) OPND(u16, occurrence, 12)) \
  X(ld_occ_3, 72, utility, 16, OPND(ira, area, 4) OPND(u32, element_length, 8) OPND(u16, occurrence, 12)) \
  X(ld_occ_4, 74, utility, 16, OPND(ira, area, 4) OPND(u32, element_length, 8) OPND(u16, occurrence, 12)) \
  X(occ_pd, 76, utility, 16,                                                                             \
    OPND(ira, occurrence_field, 4) OPND(u32, element_length, 8) OPND(u16, maximum, 12) OPND(u8, reg, 14)) \
  X(occ_bin, 78, utility, 16,                                                                            \
    OPND(ira, occurrence_field, 4) OPND(u32, element_length, 8) OPND(u16, maximum, 12) OPND(u8, reg, 14)) \
  X(branch, 80, utility, 12, OPND(code, target, 4) OPND(u32, mask, 8))                                   \
  X(jump, 82, utility, 12, OPND(code, target, 4) OPND(u32, mask, 8))                                     \
  X(bin_to_pd, 84, utility, 8, OPND(u8, is_signed, 4) OPND(u8, length, 5) OPND(u8, reg, 6))              \
  X(ib_94, 94, utility, 6, OPND(u8, length, 4) OPND(u8, is_signed, 5))                                   \
  X(scaled_to_pd, 110, utility, 8, OPND(u16, length, 4) OPND(u8, scale, 6))                              \
  X(move, 114, utility, 6, OPND(u16, length, 4))                                                         \
  X(move_pad, 116, utility, 8, OPND(u16, length, 4) OPND(u16, blanks, 6))                                \
  X(text_to_scaled, 118, utility, 6, OPND(u16, source_length, 4))                                        \
  X(pd_to_scaled, 120, utility, 6, OPND(u8, source_scale, 4) OPND(u8, source_length, 5))                 \
  X(pd_to_pd, 122, utility, 8, OPND(u16, source_length, 4) OPND(u16, length, 6))                         \
  X(pd_rescale, 124, utility, 16, OPND(u32, source_length, 4) OPND(u32, length, 8) OPND(u32, shift, 12)) \
  X(text_to_pd, 128, utility, 10, OPND(u8, scale, 4) OPND(u16, source_length, 6) OPND(u8, reg, 8))       \
  X(move_byte, 132, utility, 4)                                                                          \
  X(log_to_bin, 134, utility, 6, OPND(u8, digits, 4) OPND(u8, scale, 5))                                 \
  X(log_to_pd, 136, utility, 16, OPND(u32, length, 4) OPND(u32, digits, 8) OPND(u32, scale, 12))         \
  X(log_to_scaled, 138, utility, 4)                                                                      \
  X(log_to_text, 142, utility, 4)                                                                        \
  X(text_to_alpha, 144, utility, 13,                                                                     \
    OPND(u16, length, 4) OPND(u8, reg, 6) OPND(u8, pad, 7) OPND(u8, justification, 9)                    \
    OPND(u16, mask_length, 10) OPND(text, mask, 12))                                                     \
  X(num_to_text, 146, utility, 19,                                                                       \
    OPND(u8, kind, 4) OPND(u8, digits, 5) OPND(u8, scale, 6) OPND(u8, mask_positions, 7)                 \
    OPND(u8, mask_int_positions, 8) OPND(u8, mask_dec_positions, 9) OPND(u8, mask_sign_form, 10)         \
    OPND(u8, has_scale, 11) OPND(u8, mask_has_point, 12) OPND(u8, not_scaled, 13)                        \
    OPND(u16, source_length, 14) OPND(u16, mask_length, 16) OPND(text, mask, 18))                        \
  X(text_to_bin, 148, utility, 10,                                                                       \
    OPND(u16, source_length, 4) OPND(u8, digits, 6) OPND(u8, scale, 7) OPND(u8, is_signed, 8))           \
  X(bin_to_log, 150, utility, 6, OPND(u8, length, 4))                                                    \
  X(set_len_1, 152, utility, 6, OPND(u16, value, 4))                                                     \
  X(set_len_2, 154, utility, 6, OPND(u16, value, 4))                                                     \
  X(set_len_3, 156, utility, 6, OPND(u16, value, 4))                                                     \
  X(set_len_4, 158, utility, 6, OPND(u16, value, 4))                                                     \
  X(len_pd_1, 160, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))         \
  X(len_pd_2, 162, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))         \
  X(len_pd_3, 164, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))         \
  X(len_pd_4, 166, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))         \
  X(len_bin_1, 168, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))        \
  X(len_bin_2, 170, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))        \
  X(len_bin_3, 172, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))        \
  X(len_bin_4, 174, utility, 12, OPND(ira, area, 4) OPND(u16, minimum, 8) OPND(u16, maximum, 10))        \
  X(null_shortcut, 176, utility, 28,                                                                     \
    OPND(u16, length, 4) OPND(u32, null_value, 8) OPND(u8, null_kind, 12) OPND(u16, source_length, 14)   \
    OPND(u32, source_null_value, 16) OPND(u8, source_null_kind, 20) OPND(code, target, 24))              \
  X(alpha_to_log, 180, utility, 4)                                                                       \
  X(format_alpha, 182, utility, 15,                                                                      \
    OPND(u16, source_length, 4) OPND(u16, length, 6) OPND(u8, pad, 8) OPND(u8, justification, 10)        \
    OPND(u16, mask_length, 12) OPND(text, mask, 14))                                                     \
  X(ib_184, 184, utility, 12, OPND(u32, value, 4) OPND(u8, reg, 8))                                      \
  X(ib_186, 186, utility, 6, OPND(u8, reg, 4))                                                           \
  X(ib_188, 188, utility, 8, OPND(u8, reg, 4) OPND(u16, value, 6))                                       \
  X(date_now, 200, dates, 99, OPND(date_desc, desc, 4) OPND(u16, length, 36) OPND(date_mask, mask, 38))   \
  X(date_to_number, 202, dates, 103, VORN_DATE_FORM_B(OPND)) \
  X(add_months, 204, dates, 111,                                                                         \
    VORN_DATE_FORM_C(OPND))                                                                              \
  X(add_days, 206, dates, 111,                                                                           \
    VORN_DATE_FORM_C(OPND))                                                                              \
  X(add_hundredths, 208, dates, 111,                                                                     \
    VORN_DATE_FORM_C(OPND))                                                                              \
  X(date_to_logic, 210, dates, 103, VORN_DATE_FORM_B(OPND)) \
  X(number_to_date, 212, dates, 107,                                                                     \
    OPND(u16, length, 4) OPND(u8, number_type, 6) OPND(u8, number_signed, 7) OPND(u8, number_length, 8)  \
    OPND(date_desc, desc, 12) OPND(date_mask, mask, 44))                                                 \
  X(months_between, 214, dates, 199,                                                                     \
    VORN_DATE_FORM_D(OPND))                                                                              \
  X(days_between, 216, dates, 199,                                                                       \
    VORN_DATE_FORM_D(OPND))                                                                              \
  X(alpha_to_date, 218, dates, 103,                                                                      \
    OPND(u16, length, 4) OPND(u16, source_length, 6) OPND(date_desc, desc, 8) OPND(date_mask, mask, 40)) \
  X(logic_to_date, 220, dates, 103, VORN_DATE_FORM_B(OPND)) \
  X(date_to_date, 222, dates, 195,                                                                       \
    OPND(u16, length, 4) OPND(date_desc, desc, 8) OPND(date_desc, source_desc, 40)                       \
    OPND(date_mask, source_mask, 72) OPND(date_mask, mask, 132))                                         \
  X(hundredths_between, 224, dates, 199,                                                                 \
    VORN_DATE_FORM_D(OPND))                                                                              \
  X(day_name, 226, dates, 103,                                                                           \
    VORN_DATE_FORM_H(OPND))                                                                              \
  X(month_name, 228, dates, 103,                                                                         \
    VORN_DATE_FORM_H(OPND))                                                                              \
  X(date_to_text, 230, dates, 103, VORN_DATE_FORM_B(OPND)) \
  X(append, 250, fields, 10, OPND(u16, length, 4) OPND(u16, source_length, 6) OPND(u8, blanks, 8))        \
  X(align_scaled_pd, 272, fields, 10,                                                                    \
    OPND(u16, length_1, 4) OPND(u16, length_2, 6) OPND(u8, scale_2, 8))                                  \
  X(align_pd_scaled, 276, fields, 10,                                                                    \
    OPND(u16, length_2, 4) OPND(u16, length_1, 6) OPND(u8, scale_1, 8))                                  \
  X(align_scaled, 278, fields, 8, OPND(u16, length_1, 4) OPND(u16, length_2, 6))                         \
  X(unexpand, 300, fields, 6, OPND(u16, length, 4))                                                      \
  X(substring, 406, fields, 8, OPND(u16, length, 4) OPND(u16, source_length, 6))                         \
  X(code_text, 410, fields, 36,                                                                          \
    OPND(u16, token_group, 30) OPND(u16, source_length, 32) OPND(u16, length, 34))                                                  \
  X(bin_to_packed, 414, fields, 16,                                                                      \
    OPND(u16, source_length, 4) OPND(u8, source_signed, 6) OPND(u16, source_scale, 8)                    \
    OPND(u8, to_scaled, 10) OPND(u16, length, 12) OPND(u16, scale, 14))                                  \
  X(packed_to_bin, 416, fields, 16,                                                                      \
    OPND(u16, length, 4) OPND(u8, is_signed, 6) OPND(u16, scale, 8) OPND(u8, from_scaled, 10)            \
    OPND(u16, source_length, 12) OPND(u16, source_scale, 14))                                            \
  X(bin_to_bin, 418, fields, 16,                                                                         \
    OPND(u16, length, 4) OPND(u8, is_signed, 6) OPND(u16, scale, 8) OPND(u16, source_length, 10)         \
    OPND(u8, source_signed, 12) OPND(u16, source_scale, 14))                                             \
  X(align_pd, 422, fields, 10,                                                                           \
    OPND(u8, scale_1, 4) OPND(u8, scale_2, 5) OPND(u16, length_1, 6) OPND(u16, length_2, 8))             \
  X(num_to_log, 424, fields, 8, OPND(u8, source_length, 4) OPND(u8, packed, 5) OPND(u8, scale, 6))       \
  X(trap, 450, marks, 4)                                                                                 \
  X(copy_mark, 460, marks, 12, OPND(code, after, 4) OPND(u8, kind, 8))                                   \
  X(copy_end, 462, marks, 4)                                                                             \
  X(continuation, 464, marks, 8, OPND(code, next, 4))                                                    \
  X(nop, 466, marks, 4)                                                                                  \
  X(mark_468, 468, marks, 4)                                                                             \
  X(print, 470, marks, 8, OPND(u32, text_length, 4))                                                     \
  X(test_trimmed, 498, tests, 16,                                                                        \
    OPND(u32, width, 4) OPND(u16, length_1, 8) OPND(u16, length_2, 10) OPND(u8, relation, 12)            \
    OPND(u8, is_if, 13))                                                                                 \
  X(cond_jump, 500, tests, 16, OPND(code, target, 4) OPND(u32, width, 8) OPND(u8, sense, 12))            \
  X(test_contains, 502, tests, 16,                                                                       \
    OPND(u32, width, 4) OPND(u16, length_1, 8) OPND(u16, length_2, 10) OPND(u8, is_if, 12))              \
  X(test_alpha, 504, tests, 12,                                                                          \
    OPND(u32, width, 4) OPND(u16, length, 8) OPND(u8, relation, 10) OPND(u8, is_if, 11))                 \
  X(test_tail, 506, tests, 16,                                                                           \
    OPND(u32, width, 4) OPND(u16, tail_length, 8) OPND(u16, common_length, 10) OPND(u8, relation, 12)    \
    OPND(u8, longer, 13) OPND(u8, is_if, 14))                                                            \
  X(test_binary, 508, tests, 16,                                                                         \
    OPND(u32, width, 4) OPND(u8, relation, 8) OPND(u8, pair, 9) OPND(u8, is_if, 10) OPND(u8, scale_2, 11) \
    OPND(u8, scale_1, 12))                                                                               \
  X(test_packed, 510, tests, 16,                                                                         \
    OPND(u32, width, 4) OPND(u16, length_1, 8) OPND(u16, length_2, 10) OPND(u8, relation, 12)            \
    OPND(u8, is_if, 13))                                                                                 \
  X(test_not_contains, 512, tests, 16,                                                                   \
    OPND(u32, width, 4) OPND(u16, length_1, 8) OPND(u16, length_2, 10) OPND(u8, is_if, 12))              \
  X(test_date, 516, tests, 203,                                                                          \
    OPND(u32, width, 4) OPND(u16, length, 8) OPND(u8, first, 10) OPND(u8, count, 11) OPND(u8, relation, 12) \
    OPND(u8, is_if, 13))                                                                                 \
  X(test_bin_fields, 518, tests, 24, VORN_NAMED_FIELD_TEST(OPND, is_if))                                 \
  X(test_bin_branch, 520, tests, 24, VORN_NAMED_FIELD_TEST(OPND, is_if))                                 \
  X(test_word_branch, 522, tests, 24,                                                                    \
    OPND(u32, keep, 4) OPND(u16, if_true, 8) OPND(u16, if_false, 10) OPND(u8, holds, 12) OPND(u8, width, 13) \
    OPND(ira, left, 16) OPND(ira, right, 20))                                                            \
  X(test_bin_join, 524, tests, 24, VORN_NAMED_FIELD_TEST(OPND, sense))                                   \
  X(test_join_branch, 526, tests, 24, VORN_NAMED_FIELD_TEST(OPND, sense))                                \
  X(test_word_join, 528, tests, 24,                                                                      \
    OPND(u32, keep, 4) OPND(u16, if_true, 8) OPND(u16, if_false, 10) OPND(u8, holds, 12) OPND(u8, width, 13) \
    OPND(u8, sense, 14) OPND(ira, left, 16) OPND(ira, right, 20))                                        \
  X(beg_at, 550, files, 12,                                                                              \
    OPND(ira, file, 4) OPND(u16, key_length, 8) OPND(u8, range_mode, 10) OPND(u8, segment_count, 11)     \
    OPND(segments, segments, 12))                                                                        \
  X(end_at, 552, files, 12,                                                                              \
    OPND(ira, file, 4) OPND(u16, key_length, 8) OPND(u8, range_mode, 10) OPND(u8, segment_count, 11)     \
    OPND(segments, segments, 12))                                                                        \
  X(read_next, 554, files, 28,                                                                           \
    OPND(u32, width, 4) OPND(ira, file, 8) OPND(ira, loop, 12) OPND(u16, key_length, 16)                 \
    OPND(u16, key_offset, 18) OPND(u8, key_field_flag, 20) OPND(u8, key_number, 21)                      \
    OPND(u16, access_mode, 22) OPND(u8, on_error, 24))                                                   \
  X(beg_read, 556, files, 20,                                                                            \
    OPND(ira, file, 4) OPND(ira, loop, 8) OPND(u16, key_length, 12) OPND(u16, key_offset, 14)            \
    OPND(u8, key_number, 16))                                                                            \
  X(read_loop, 558, files, 20,                                                                           \
    OPND(ira, file, 4) OPND(ira, loop, 8) OPND(code, exit, 12) OPND(u16, access_mode, 16))               \
  X(end_read, 560, files, 8, OPND(ira, loop, 4))                                                         \
  X(read_rec, 562, files, 24,                                                                            \
    OPND(u32, width, 4) OPND(ira, file, 8) OPND(u16, key_length, 12) OPND(u16, key_offset, 14)           \
    OPND(u8, key_number, 16) OPND(u8, key_type, 17) OPND(u16, access_mode, 18) OPND(u8, on_error, 20))   \
  X(write_rec, 564, files, 16, OPND(u32, width, 4) OPND(ira, file, 8) OPND(u8, on_error, 12))            \
  X(rewrite_rec, 566, files, 16, OPND(u32, width, 4) OPND(ira, file, 8) OPND(u8, on_error, 12))          \
  X(delete_rec, 568, files, 8, OPND(ira, file, 4))                                                       \
  X(create_file, 570, files, 16,                                                                         \
    OPND(u32, width, 4) OPND(ira, file, 8) OPND(u8, access_option, 12) OPND(u8, on_error, 13))           \
  X(scratch_file, 572, files, 16, OPND(u32, width, 4) OPND(ira, file, 8) OPND(u8, on_error, 12))         \
  X(open_file, 574, files, 20,                                                                           \
    OPND(u32, width, 4) OPND(ira, file, 8) OPND(ira_or_none, path_file, 12) OPND(u8, access_option, 16)  \
    OPND(u8, on_error, 17))                                                                              \
  X(close_file, 576, files, 12, OPND(ira, file, 4) OPND(u8, close_option, 8))                            \
  X(if_exist, 578, files, 16,                                                                            \
    OPND(u32, width, 4) OPND(ira_or_none, file, 8) OPND(u8, on_error, 12) OPND(u8, unknown_file, 13))    \
  X(scan, 580, files, 16, OPND(ira, file, 4) OPND(code, continue_at, 8) OPND(u32, option_block, 12))     \
  X(at_field_any, 600, images, 32,                                                                       \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(at_field_appl, 602, images, 32,                                                                      \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(at_field, 604, images, 32,                                                                           \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(at_field_occ, 606, images, 32,                                                                       \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(at_field_item, 608, images, 32,                                                                      \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(position_xy, 610, images, 32,                                                                        \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(position_item, 612, images, 32,                                                                      \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(attr_field_regs, 614, images, 76,                                                                    \
    OPND(u32, mask_1, 24) OPND(u32, mask_2, 40) OPND(u32, mask_3, 44) OPND(chars3, application, 48) OPND(chars22, name, 51) OPND(u8, output, 73) OPND(u16, verb, 74)) \
  X(attr_all, 616, images, 52,                                                                           \
    OPND(u32, mask_1, 24) OPND(u32, mask_2, 40) OPND(u32, mask_3, 44) OPND(u8, output, 48) OPND(u16, verb, 50)) \
  X(attr_field, 618, images, 88,                                                                         \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u32, occurrence_1, 32) OPND(u32, occurrence_2, 36) OPND(u32, mask_1, 60) OPND(u32, mask_2, 76) OPND(u32, mask_3, 80) OPND(u8, output, 84) OPND(u16, verb, 86)) \
  X(show_field_regs, 620, images, 32,                                                                    \
    OPND(u8, blank, 4) OPND(chars3, application, 5) OPND(chars22, name, 8) OPND(u8, output, 30))         \
  X(show_all, 622, images, 8,                                                                            \
    OPND(u8, blank, 4) OPND(u8, output, 5))                                                              \
  X(show_field, 624, images, 44,                                                                         \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u32, occurrence_1, 32) OPND(u32, occurrence_2, 36) OPND(u8, blank, 40) OPND(u8, output, 41)) \
  X(message_field, 626, images, 16,                                                                      \
    OPND(u32, unused_address, 4) OPND(u16, length, 8) OPND(u32, kind, 12))                               \
  X(message_text, 628, images, 16,                                                                       \
    OPND(data, text, 4) OPND(u16, length, 8) OPND(u32, kind, 12))                                        \
  X(ld_reg_1, 630, images, 8,                                                                            \
    OPND(u16, value, 4))                                                                                 \
  X(ld_reg_2, 632, images, 8,                                                                            \
    OPND(u16, value, 4))                                                                                 \
  X(ld_reg_3, 634, images, 8,                                                                            \
    OPND(u16, value, 4))                                                                                 \
  X(ld_reg_4, 636, images, 8,                                                                            \
    OPND(u16, value, 4))                                                                                 \
  X(define_next, 638, images, 4)                                                                         \
  X(define_numbered, 640, images, 40,                                                                    \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29) OPND(u32, zero, 32))         \
  X(define_attach, 642, images, 40,                                                                      \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29) OPND(ira, file, 32) OPND(u16, occurrence_load, 36) OPND(u16, item_load, 38)) \
  X(undefine, 644, images, 32,                                                                           \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, kind, 29))                              \
  X(position_field, 646, images, 32,                                                                     \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(position_occ, 648, images, 32,                                                                       \
    OPND(chars3, application, 4) OPND(chars22, name, 7) OPND(u8, width, 29))                             \
  X(calc_reset, 700, arithmetic, 4)                                                                      \
  X(calc_push, 702, arithmetic, 6, OPND(u8, type, 4))                                                    \
  X(calc_op, 704, arithmetic, 6, OPND(u8, op, 4))                                                        \
  X(calc_negate, 706, arithmetic, 6)                                                                     \
  X(calc_store, 708, arithmetic, 6)                                                                      \
  X(compute_load, 710, arithmetic, 10,                                                                   \
    OPND(u8, is_signed, 4) OPND(u8, type, 5) OPND(u8, length, 6) OPND(u8, entry, 7) OPND(u8, scale, 8))  \
  X(calc_function, 712, arithmetic, 6, OPND(u8, function, 4))                                            \
  X(calc_to_packed, 714, arithmetic, 6, OPND(u8, top, 4))                                                \
  X(calc_binary, 716, arithmetic, 28,                                                                    \
    OPND(u8, op, 4) OPND(ira, target, 8) OPND(ira_or_none, left, 12) OPND(ira_or_none, right, 16)        \
    OPND(u32, left_value, 20) OPND(u32, right_value, 24))                                                \
  X(calc_bin_add, 718, arithmetic, 12, OPND(ira, target, 4) OPND(u32, value, 8))                         \
  X(compute_binary, 720, arithmetic, 6, OPND(u8, op, 4) OPND(u8, scale, 5))                              \
  X(compute_store_binary, 722, arithmetic, 6, OPND(u8, scale, 5))                                        \
  X(compute_add_keep, 724, arithmetic, 6, OPND(u8, digits, 4) OPND(u8, scale, 5))                        \
  X(compute_sub_keep, 726, arithmetic, 6, OPND(u8, digits, 4) OPND(u8, scale, 5))                        \
  X(compute_add, 728, arithmetic, 6, OPND(u8, both_8, 4) OPND(u8, scale, 5))                             \
  X(compute_sub, 730, arithmetic, 6, OPND(u8, both_8, 4) OPND(u8, scale, 5))                             \
  X(compute_mul, 732, arithmetic, 6, OPND(u8, both_8, 4) OPND(u8, scale, 5))                             \
  X(compute_div, 734, arithmetic, 6, OPND(u8, both_8, 4) OPND(u8, scale, 5))                             \
  X(compute_store, 736, arithmetic, 6, OPND(u8, scale, 5))                                               \
  X(compute_alpha_source, 738, arithmetic, 6, OPND(u8, length, 4))                                       \
  X(compute_store_packed_binary, 740, arithmetic, 6, OPND(u8, scale, 5))                                 \
  X(calc_binary_tree, 742, arithmetic, 44,                                                               \
    OPND(u32, steps, 4) OPND(ira, target, 8) OPND(ira_or_none, leaf_1, 12) OPND(ira_or_none, leaf_2, 16)  \
    OPND(ira_or_none, leaf_3, 20) OPND(ira_or_none, leaf_4, 24) OPND(u32, value_1, 28)                   \
    OPND(u32, value_2, 32) OPND(u32, value_3, 36) OPND(u32, value_4, 40))                                \
  X(cnv_text, 750, cnv, 212,                                                                             \
    OPND(u32, width, 4) OPND(cnv_block, block, 8) OPND(u8, occurrence_length, 208) OPND(u8, repeated_dest, 209)) \
  X(cnv_bin_to_number, 752, cnv, 212,                                                                    \
    OPND(u8, type, 4) OPND(u8, length, 5) OPND(u8, scale, 6) OPND(cnv_block, block, 8)                   \
    OPND(u8, source_length, 208) OPND(u8, constant, 209))                                                \
  X(cnv_bin_to_alpha, 754, cnv, 216,                                                                     \
    OPND(cnv_block, block, 4) OPND(u8, length, 204) OPND(u8, source_type, 205) OPND(u8, source_length, 206) \
    OPND(u8, source_scale, 207) OPND(u8, constant, 208) OPND(u32, value, 212))
// clang-format on

// A step of 742: the operator in bits 4-6, the register it stores into
// (and reads first) in bits 2-3, the other register in bits 0-1.
namespace calc_tree {
inline constexpr uint8_t kAdd = 1, kSubtract = 2, kMultiply = 3, kNegate = 4;
inline constexpr int kMaxLeaves = 4, kMaxSteps = 4, kStepBits = 8;
constexpr uint8_t step(uint8_t op, unsigned into, unsigned other) {
  return static_cast<uint8_t>(op << 4 | (into & 3u) << 2 | (other & 3u));
}
}  // namespace calc_tree

// The code-text instruction (410) names its token group by the source
// element's application (3 characters at 4), the token kind (byte 7) and
// the domain (22 characters at 8), ahead of the operands of the table.
constexpr size_t kCodeTextAppl = 4;
constexpr size_t kCodeTextKind = 7;
constexpr size_t kCodeTextDomain = 8;
constexpr size_t kCodeTextDomainLength = 22;

// ---- the layout table ----

namespace inst_table {
#define VORN_OPERAND_ENTRY(kind, name, off) OperandLayout{#name, off, OperandKind::kind},
#define VORN_OPERAND_LIST(name, op, family, size, ...) \
  inline constexpr OperandLayout name[] = {__VA_ARGS__ OperandLayout{}};
VORN_INSTRUCTIONS(VORN_OPERAND_LIST, VORN_OPERAND_ENTRY)
#undef VORN_OPERAND_LIST

// The list ends with an empty entry (an instruction may have no operands).
#define VORN_LAYOUT_ENTRY(name, op, fam, bytes, ...) \
  InstructionLayout{#name, op, OpcodeFamily::fam, bytes, std::span(name, std::size(name) - 1)},
inline constexpr InstructionLayout kAll[] = {VORN_INSTRUCTIONS(VORN_LAYOUT_ENTRY, VORN_OPERAND_ENTRY)};
#undef VORN_LAYOUT_ENTRY
#undef VORN_OPERAND_ENTRY
}  // namespace inst_table

inline constexpr std::span<const InstructionLayout> kInstructionLayouts{inst_table::kAll};

// Every layout is sound: an even opcode within the table, a size that fits a
// block, operands after the opcode and flag, inside the size, not
// overlapping; a text operand last, just before the closing 0 byte, with
// its u16 length right in front of it; segments last, at the end of the
// size, with their u8 count right in front of them.
constexpr bool instruction_table_valid() {
  for (size_t i = 0; i < kInstructionLayouts.size(); ++i) {
    const InstructionLayout& l = kInstructionLayouts[i];
    if (l.opcode % 2 != 0 || l.opcode >= kOpcodeSlots || l.size < 4 || l.size > 2016) return false;
    uint32_t end = 3;
    for (size_t k = 0; k < l.operands.size(); ++k) {
      const OperandLayout& o = l.operands[k];
      if (o.offset < end || o.end() > l.size) return false;
      if (o.kind == OperandKind::text &&
          (k + 1 != l.operands.size() || o.offset + 1u != l.size || k == 0 ||
           l.operands[k - 1].kind != OperandKind::u16 || l.operands[k - 1].end() != o.offset))
        return false;
      if (o.kind == OperandKind::segments &&
          (k + 1 != l.operands.size() || o.offset != l.size || k == 0 ||
           l.operands[k - 1].kind != OperandKind::u8 || l.operands[k - 1].end() != o.offset))
        return false;
      end = o.end();
    }
    for (size_t j = 0; j < i; ++j)
      if (kInstructionLayouts[j].opcode == l.opcode || kInstructionLayouts[j].name == l.name) return false;
  }
  return true;
}
static_assert(instruction_table_valid());

// The layout of an opcode, even or odd member; null when the table has none.
const InstructionLayout* instruction_layout(uint16_t opcode);

// The bytes of the instruction at p, its tail included, and its placed
// size. The caller has checked that the fixed size lies inside what it may
// read.
uint32_t instruction_size(const InstructionLayout& layout, const uint8_t* p);
inline uint32_t placed_size_at(const InstructionLayout& layout, const uint8_t* p) {
  return round_up4(instruction_size(layout, p));
}
// The length of an instruction's text (0 without one).
uint16_t text_length(const InstructionLayout& layout, const uint8_t* p);
// The bytes of an instruction's tail: its text, or its segments (0
// without a tail).
uint32_t tail_length(const InstructionLayout& layout, const uint8_t* p);
// The family of an opcode slot; OpcodeFamily::none for the slots that keep
// the missing-instruction handler.
OpcodeFamily opcode_family(uint16_t opcode);
std::string_view family_name(OpcodeFamily family);
// "abort" for 50, "abort'" for its resolved member 51, "" when unknown.
std::string opcode_name(uint16_t opcode);

// ---- a struct per instruction, with its encoder and decoder ----

// A value carried as its bytes is held as those bytes; see is_fixed_chars.
template <OperandKind K>
struct OperandValueOf {
  using type = std::conditional_t<is_fixed_chars(K), std::array<char, operand_width(K)>, uint32_t>;
};
template <>
struct OperandValueOf<OperandKind::u8> {
  using type = uint8_t;
};
template <>
struct OperandValueOf<OperandKind::u16> {
  using type = uint16_t;
};
template <>
struct OperandValueOf<OperandKind::code> {
  using type = CodePosition;
};
template <>
struct OperandValueOf<OperandKind::text> {
  using type = std::string_view;
};
template <>
struct OperandValueOf<OperandKind::segments> {
  using type = std::vector<KeySegment>;
};

inline void put_operand(uint8_t* p, size_t off, uint8_t v) { put_u8(p, off, v); }
inline void put_operand(uint8_t* p, size_t off, uint16_t v) { put_u16(p, off, v); }
inline void put_operand(uint8_t* p, size_t off, uint32_t v) { put_u32(p, off, v); }
inline void put_operand(uint8_t* p, size_t off, CodePosition v) {
  put_u16(p, off, v.block);
  put_u16(p, off + 2, v.offset);
}
// A text writes its length into the u16 in front of it and its closing 0.
inline void put_operand(uint8_t* p, size_t off, std::string_view v) {
  put_u16(p, off - 2, static_cast<uint16_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) p[off + i] = static_cast<uint8_t>(v[i]);
  p[off + v.size()] = 0;
}
// Segments write their count into the u8 in front of them.
inline void put_operand(uint8_t* p, size_t off, const std::vector<KeySegment>& v) {
  put_u8(p, off - 1, static_cast<uint8_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    uint8_t* s = p + off + i * kKeySegmentBytes;
    put_u16(s, 0, 0);
    put_u16(s, 2, v[i].offset);
    put_u16(s, 4, v[i].length);
    put_u16(s, 6, 0);
  }
}
template <size_t N>
inline void put_operand(uint8_t* p, size_t off, const std::array<char, N>& v) {
  for (size_t i = 0; i < N; ++i) p[off + i] = static_cast<uint8_t>(v[i]);
}
inline void get_operand(const uint8_t* p, size_t off, uint8_t& v) { v = get_u8(p, off); }
inline void get_operand(const uint8_t* p, size_t off, uint16_t& v) { v = get_u16(p, off); }
inline void get_operand(const uint8_t* p, size_t off, uint32_t& v) { v = get_u32(p, off); }
inline void get_operand(const uint8_t* p, size_t off, CodePosition& v) {
  v.block = get_u16(p, off);
  v.offset = get_u16(p, off + 2);
}
template <size_t N>
inline void get_operand(const uint8_t* p, size_t off, std::array<char, N>& v) {
  for (size_t i = 0; i < N; ++i) v[i] = static_cast<char>(p[off + i]);
}
inline void get_operand(const uint8_t* p, size_t off, std::vector<KeySegment>& v) {
  v.resize(get_u8(p, off - 1));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = {get_u16(p, off + i * kKeySegmentBytes + 2), get_u16(p, off + i * kKeySegmentBytes + 4)};
}
// The text as it lies in the instruction (valid while the code is).
inline void get_operand(const uint8_t* p, size_t off, std::string_view& v) {
  v = std::string_view(reinterpret_cast<const char*>(p + off), get_u16(p, off - 2));
}

namespace inst {
#define VORN_OPERAND_MEMBER(kind, name, off) typename OperandValueOf<OperandKind::kind>::type name{};
#define VORN_INSTRUCTION_STRUCT(name, op, fam, size, ...) \
  struct name {                                          \
    static constexpr uint16_t kOpcode = op;              \
    static constexpr uint16_t kSize = size;              \
    __VA_ARGS__                                          \
  };
VORN_INSTRUCTIONS(VORN_INSTRUCTION_STRUCT, VORN_OPERAND_MEMBER)
#undef VORN_INSTRUCTION_STRUCT
#undef VORN_OPERAND_MEMBER
}  // namespace inst

// encode(p, inst::x{...}) writes the opcode (even member) and the operands;
// the flag byte and the bytes between operands are left as they are (the
// allocator zeroes the first four). A text operand sets its length operand
// to the text's length. decode(p, out) reads the operands of an instruction
// whose layout the caller has checked; a decoded text points into the
// instruction.
#define VORN_OPERAND_PUT(kind, name, off) put_operand(p, off, v.name);
#define VORN_OPERAND_GET(kind, name, off) get_operand(p, off, v.name);
#define VORN_INSTRUCTION_CODEC(name, op, fam, size, ...) \
  inline void encode(uint8_t* p, const inst::name& v) {  \
    (void)v;                                              \
    put_u16(p, 0, op);                                    \
    __VA_ARGS__                                           \
  }
VORN_INSTRUCTIONS(VORN_INSTRUCTION_CODEC, VORN_OPERAND_PUT)
#undef VORN_INSTRUCTION_CODEC
#define VORN_INSTRUCTION_CODEC(name, op, fam, size, ...)  \
  inline void decode(const uint8_t* p, inst::name& v) {   \
    (void)p;                                               \
    __VA_ARGS__                                            \
  }
VORN_INSTRUCTIONS(VORN_INSTRUCTION_CODEC, VORN_OPERAND_GET)
#undef VORN_INSTRUCTION_CODEC
#undef VORN_OPERAND_PUT
#undef VORN_OPERAND_GET

// inst_view::x{p}: the operands of the instruction at p, each read from
// the code when asked for (p.target(), ...), for the interpreter's hot
// handlers, which would otherwise copy every operand of a decoded
// instruction whether they use it or not.
#define VORN_OPERAND_READER(kind, name, off)               \
  typename OperandValueOf<OperandKind::kind>::type name() const { \
    typename OperandValueOf<OperandKind::kind>::type v{};  \
    get_operand(p, off, v);                                \
    return v;                                              \
  }
#define VORN_INSTRUCTION_VIEW(name, op, fam, size, ...) \
  struct name {                                         \
    static constexpr uint16_t kOpcode = op;             \
    static constexpr uint16_t kSize = size;             \
    const uint8_t* p;                                   \
    __VA_ARGS__                                         \
  };
namespace inst_view {
VORN_INSTRUCTIONS(VORN_INSTRUCTION_VIEW, VORN_OPERAND_READER)
}  // namespace inst_view
#undef VORN_INSTRUCTION_VIEW
#undef VORN_OPERAND_READER

// The bytes encode writes: the table's size plus the length of a text.
template <typename V>
constexpr uint32_t text_bytes(const V&) { return 0; }
constexpr uint32_t text_bytes(std::string_view v) { return static_cast<uint32_t>(v.size()); }
inline uint32_t text_bytes(const std::vector<KeySegment>& v) { return static_cast<uint32_t>(v.size()) * kKeySegmentBytes; }
#define VORN_OPERAND_TEXT_BYTES(kind, name, off) +text_bytes(v.name)
#define VORN_INSTRUCTION_SIZE(name, op, fam, size, ...)          \
  inline uint32_t encoded_size(const inst::name& v) {             \
    (void)v;                                                      \
    return uint32_t{size} __VA_ARGS__;                            \
  }
VORN_INSTRUCTIONS(VORN_INSTRUCTION_SIZE, VORN_OPERAND_TEXT_BYTES)
#undef VORN_INSTRUCTION_SIZE
#undef VORN_OPERAND_TEXT_BYTES

// Any instruction's operand by its layout, as a 32-bit value (a code
// position as block | offset << 16, as stored; a text as its length;
// segments as their count; a fixed-width name as 0: see fixed_chars).
uint32_t read_operand(const uint8_t* inst, const OperandLayout& o);
void write_operand(uint8_t* inst, const OperandLayout& o, uint32_t value);

}  // namespace vorn

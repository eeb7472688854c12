// The CNV statements: CNV BIN (verb 16) moves a number into an alpha field
// as its binary bytes (little-endian), or reads an alpha field's bytes as a
// number; CNV TEXT (verb 18) renders a field into an alpha field in its
// display form and reports through the condition whether it could. Each
// instruction carries the 200-byte conversion block of one of its fields,
// built here; interpreter/cnv_instructions.cpp runs them.
//
// Operand areas of the statement record (offsets in the record):
//   88   operand 1, the destination (never a constant)
//   118  operand 2, the source; a CNV BIN constant is a decimal integer in
//        the 22 characters from 125 (leading blanks, a sign before or after
//        the digits, trailing blanks)
//
// CNV TEXT repeats over the occurrences of an operand named without an
// occurrence: the destination's occurrences take the source's display
// row by row (word-wrapped), or the source's occurrences are rendered
// as one text. A destination that is a date, number or logic field makes
// the statement a SET.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

constexpr uint32_t kMsgCnvBinRefused = 101100;
constexpr uint32_t kMsgCnvTextRefused = 101120;
constexpr uint32_t kMsgCnvTypes = 102660;        // not a number and an alpha field
constexpr uint32_t kMsgCnvBinLength = 102250;    // an alpha source longer than 4 bytes
constexpr uint32_t kMsgCnvBinConstant = 102320;  // a constant that is no signed decimal integer
constexpr uint32_t kMsgCnvBinTooLarge = 200120;  // a constant above 4294967295

bool cmpl_cnv_bin(sc& ctx);
bool cmpl_cnv_text(sc& ctx);

// A CNV BIN constant: its value as the 4 bytes CNV BIN writes (a negative
// one as its two's complement), or the message that refuses it.
struct CnvConstant {
  uint32_t value = 0;
  uint32_t message = 0;  // 0 when the text is a constant
};
CnvConstant cnv_bin_constant(std::string_view text);

}  // namespace vorn

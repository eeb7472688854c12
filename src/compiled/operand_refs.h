// The three kinds of operand reference and their check.
//
// An instruction's references stay as the compiler stored them:
//   code  {u16 block, u16 offset}: a byte of a code block
//   data  u32: below 65000 the record number of a constant ("CN"), 0 for
//         none; from 65000 the byte (value - 65000) of ctl's fixed prefix
//   ira   u32: a data-list reference number, 1 to the data-list count
//         (an operand of kind ira_or_none may also be 0: none)
// The even member of an instruction pair checks them once against the
// loaded process (check_references) and becomes the odd member; the odd
// member translates them on every run through the loaded process's tables
// (fm_resolve_addr, fm_resolve_ref and the data-area address table). No
// reference is ever overwritten with an address.
#pragma once

#include <cstdint>
#include <string>

#include "compiled/code_blocks.h"

namespace vorn {

// What a loaded compiled process holds for references to name.
struct ReferenceBounds {
  uint16_t code_blocks = 0;
  uint32_t constants = 0;
  uint32_t data_list = 0;
};

// Every reference of a decoded instruction within the bounds; false with
// a text naming the operand otherwise. A code position of no block
// (65535) passes: the handler decides what no position means.
bool check_references(const DecodedInstruction& d, const ReferenceBounds& bounds, std::string& error);

}  // namespace vorn

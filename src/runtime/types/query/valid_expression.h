// PB_VALID_EXPR: ILF code checks a selection expression's text before it
// stores it (the QPARM edit of the Query process).
//
// CALL ",PB_VALID_EXPR" PASS text, error code, error position: answers 1
// when the text (at most 800 characters) parses, else 0 with the error code
// (200000, 200010) and the offset of the character where parsing stopped
// put into the two numeric arguments. Line numbers are not looked up.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"

namespace vorn {

constexpr size_t kSelectionTextLength = 800;

uint32_t PB_VALID_EXPR(pcb* process, std::span<const CallArg> args);

}  // namespace vorn

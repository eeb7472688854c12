// Routines of shared libraries called by name (the CALL statement).
//
// A call target is "module,function": the module is a shared library
// (dlopen: a path, or a name the dynamic linker finds), the function a
// symbol in it ("DllMain" when the name after the comma is empty). Blanks in
// either are dropped. Resolved targets are cached for the whole run.
//
// Arguments are pointer-sized words, so that addresses pass unchanged on a
// 64-bit system: args[0] holds the count n (at most 254, what the CALL
// statement's argument vector of 255 words holds) and args[1..n] the
// arguments, the first one first. The routine is called through libffi as
// taking n integer words and returning an integer word, of which the low 32
// bits are the result.
#pragma once

#include <cstdint>

#include "core/control_block.h"

namespace vorn {

constexpr int kMaxCallArgs = 254;

// Resolves target; false for a text without a comma, a module that cannot be
// loaded or a function that is not in it. *convention is always 1 (the
// routine's own calling convention; there is only one here).
bool ss_load_func(txt_desc target, void** routine, int* convention);

// Calls routine with the arguments in args (see above). More than 254
// arguments, or a negative count, is an internal error and nothing is called
// (result 0).
uint32_t ss_call_func(const intptr_t* args, void* routine, int convention);

}  // namespace vorn

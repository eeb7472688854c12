// Where the compiler places one instruction in place of several, for the
// statements a counted loop turns on:
//   - IF of two binary fields: the two address loads and the binary test
//     (60, 62, 508) become one test naming both fields (518);
//   - that test right before a statement branch (80) becomes 520, which
//     runs the branch itself; the branch stays where it is, so every jump
//     that lands on it (a failed branch of an earlier statement, a label)
//     lands as before;
//   - END LOOP of a binary counter places no address load of the counter:
//     its handler steps the counter BEG LOOP kept in the loop record.
// Each gives the field values, condition words, errors and jump targets
// the separate instructions give. With VORN_UNFUSED_CODE set the compiler
// places the separate instructions, so one build runs both ways.
#pragma once

#include <cstdint>

#include "compiler/instruction_alloc.h"

namespace vorn {

// 1 (the default) places the combined instructions; 0 (VORN_UNFUSED_CODE
// set) the separate ones.
extern uint8_t sc_fused_code;

// After the test of an IF whose code starts at `start`: when that code is
// exactly the two address loads and the binary test, in one block, puts the
// one test naming the fields in its place. False only when the combined
// test could not be placed (reported by the allocator).
bool sc_fuse_field_test(sc& ctx, CodePosition start);

// After placing the statement branch at `at`: when the instruction right
// before it is a test naming its fields, that test is made the one that
// runs the branch too.
void sc_fuse_branch(sc& ctx, CodePosition at);

// After the counter of a binary END LOOP was loaded from `start`: takes the
// load back, when it is the only instruction placed since then.
void sc_drop_counter_load(sc& ctx, CodePosition start);

}  // namespace vorn

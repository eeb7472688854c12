// Where the compiler places one instruction in place of several, for the
// statements a counted loop turns on:
//   - IF of two binary fields: the two address loads and the binary test
//     (60, 62, 508) become one test naming both fields (518);
//   - AND and OR of two binary fields: the two address loads, the
//     conditional jump past the test and the binary test (60, 62, 500,
//     508) become one instruction naming both fields (524);
//   - either test right before a statement branch (80) becomes 520 or
//     526, which runs the branch itself; the branch stays where it is, so
//     every jump that lands on it (a failed branch of an earlier
//     statement, a label) lands as before;
//   - when both fields of an IF are signed 4-byte fields of one scale and
//     its width names a level, it is 522 (528 for an AND or OR), whose
//     condition-word store the compiler works out (word_test, word_join)
//     and which runs the statement branch after it when one is there;
//   - END LOOP of a binary counter places no address load of the counter:
//     its handler steps the counter BEG LOOP kept in the loop record;
//   - CALC X = X + constant, X = constant + X and X = X - constant of a
//     binary work field is 718 instead of 716 (add_to_itself).
// Each gives the field values, condition words, errors and jump targets
// the separate instructions give. With VORN_UNFUSED_CODE set the compiler
// places the separate instructions, so one build runs both ways.
#pragma once

#include <cstdint>
#include <optional>

#include "compiled/instruction_set.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// 1 (the default) places the combined instructions; 0 (VORN_UNFUSED_CODE
// set) the separate ones.
extern uint8_t sc_fused_code;

// After the test of an IF, AND or OR whose code starts at `start`: when
// that code is exactly the two address loads, the conditional jump of an
// AND or OR and the binary test, in one block, puts the one test naming
// the fields in its place. False only when the combined
// test could not be placed (reported by the allocator).
bool sc_fuse_field_test(sc& ctx, CodePosition start);

// After placing the statement branch at `at`: when the instruction right
// before it is a test naming its fields, that test is made the one that
// runs the branch too.
void sc_fuse_branch(sc& ctx, CodePosition at);

// 518 as 522, when its fields and width have that form.
std::optional<inst::test_word_branch> word_test(const inst::test_bin_fields& test);
// 524 as 528, the same.
std::optional<inst::test_word_join> word_join(const inst::test_bin_join& join);

// 716 as 718, when it adds a constant to its target or takes one from it
// (and the combined instructions are placed).
std::optional<inst::calc_bin_add> add_to_itself(const inst::calc_binary& calc);

// After the counter of a binary END LOOP was loaded from `start`: takes the
// load back, when it is the only instruction placed since then.
void sc_drop_counter_load(sc& ctx, CodePosition start);

}  // namespace vorn

#include "compiler/instructions/fused_instructions.h"

#include <cstdlib>
#include <optional>

#include "compiler/instructions/branch_state.h"
#include "core/bytes.h"
#include "compiled/condition_word.h"
#include "platform/environment.h"

namespace vorn {

uint8_t sc_fused_code = env_value(EnvVar::unfused_code) ? 0 : 1;

namespace {

// The instruction of type Inst placed at `at` in the current block, when
// it is one and ends at or before the block's used bytes.
template <typename Inst>
std::optional<Inst> placed(const sc& ctx, CodePosition at) {
  if (at.block != ctx.block || at.offset + round_up4(Inst::kSize) > ctx.used) return std::nullopt;
  const uint8_t* p = ctx.block_mem + at.offset;
  // The even member: nothing placed by this compile has been resolved.
  if (get_u16(p, 0) != Inst::kOpcode) return std::nullopt;
  Inst i;
  decode(p, i);
  return i;
}

CodePosition after(CodePosition at, uint32_t size) {
  return {at.block, static_cast<uint16_t>(at.offset + round_up4(size))};
}

}  // namespace

namespace {

// The test naming its fields in place of the separate instructions, in
// its word form where it has one; at gives where it lies.
bool place_named_test(sc& ctx, const inst::test_binary& test, uint32_t left, uint32_t right,
                      const std::optional<inst::cond_jump>& jump, CodePosition& at) {
  auto naming_fields = [&](auto named) {
    named.width = test.width;
    named.relation = test.relation;
    named.pair = test.pair;
    named.scale_2 = test.scale_2;
    named.scale_1 = test.scale_1;
    named.left = left;
    named.right = right;
    return named;
  };
  if (jump) {
    const auto join = naming_fields(inst::test_bin_join{.sense = jump->sense});
    const auto word = word_join(join);
    return word ? sc_emit(ctx, *word, &at) : sc_emit(ctx, join, &at);
  }
  const auto fields = naming_fields(inst::test_bin_fields{.is_if = test.is_if});
  const auto word = word_test(fields);
  return word ? sc_emit(ctx, *word, &at) : sc_emit(ctx, fields, &at);
}

}  // namespace

bool sc_fuse_field_test(sc& ctx, CodePosition start) {
  if (!sc_fused_code) return true;
  const CodePosition second = after(start, inst::ld_addr_1::kSize), third = after(second, inst::ld_addr_2::kSize);
  const auto left = placed<inst::ld_addr_1>(ctx, start);
  const auto right = placed<inst::ld_addr_2>(ctx, second);
  // AND and OR jump past their test when the level already decides.
  const auto jump = placed<inst::cond_jump>(ctx, third);
  const CodePosition test_at = jump ? after(third, inst::cond_jump::kSize) : third;
  const auto test = placed<inst::test_binary>(ctx, test_at);
  const CodePosition end = ctx.position();
  if (!left || !right || !test || after(test_at, inst::test_binary::kSize) != end) return true;
  if (jump && (jump->target != end || jump->width != test->width || jump->sense > 1)) return true;
  // Nothing names the positions taken back: loads and tests have no
  // target fields, the jump's lands where the combined test ends, and a
  // label or branch bound to the statement names `start`, where the
  // combined test begins.
  if (!sc_inst_take_back(ctx, start)) return true;
  CodePosition at;
  if (!place_named_test(ctx, *test, left->area, right->area, jump, at)) return false;
  ctx.branches.field_test = at;
  return true;
}

void sc_fuse_branch(sc& ctx, CodePosition at) {
  const CodePosition test_at = ctx.branches.field_test;
  ctx.branches.field_test = kNoPosition;
  static_assert(inst::test_bin_fields::kSize == inst::test_bin_join::kSize, "one size for IF and AND/OR");
  if (!sc_fused_code || test_at.none() || after(test_at, inst::test_bin_fields::kSize) != at) return;
  // The word forms run the branch after them already.
  uint8_t* const code = ctx.block_mem + test_at.offset;
  if (placed<inst::test_bin_join>(ctx, test_at)) put_u16(code, 0, inst::test_join_branch::kOpcode);
  if (placed<inst::test_bin_fields>(ctx, test_at)) put_u16(code, 0, inst::test_bin_branch::kOpcode);
}

std::optional<inst::test_word_branch> word_test(const inst::test_bin_fields& test) {
  static_assert(inst::test_word_branch::kSize == inst::test_bin_branch::kSize, "522 takes 520's place");
  constexpr uint8_t kSignedWords = 22;   // the pair code of two signed 4-byte fields
  constexpr uint32_t kDeepestLevel = 10; // the widths of condition levels 1-5 are 10, 8, ..., 2
  if (test.pair != kSignedWords || test.scale_1 != test.scale_2 || test.width > kDeepestLevel) return std::nullopt;
  const uint32_t w = test.width;
  // Width 0 stores nothing: every bit kept, none added.
  return inst::test_word_branch{.keep = w ? cond_word_kept(w) : ~uint32_t{0},
                                .if_true = static_cast<uint16_t>(w ? cond_word_set(0, 1, w) : 0),
                                .if_false = static_cast<uint16_t>(w ? cond_word_set(0, 2, w) : 0),
                                .holds = relation_holds_for(test.relation),
                                .width = static_cast<uint8_t>(w),
                                .left = test.left,
                                .right = test.right};
}

std::optional<inst::test_word_join> word_join(const inst::test_bin_join& join) {
  static_assert(inst::test_word_join::kSize == inst::test_bin_join::kSize, "528 takes 524's place");
  const auto word = word_test(inst::test_bin_fields{.width = join.width,
                                                    .relation = join.relation,
                                                    .pair = join.pair,
                                                    .scale_2 = join.scale_2,
                                                    .scale_1 = join.scale_1,
                                                    .left = join.left,
                                                    .right = join.right});
  if (!word) return std::nullopt;
  return inst::test_word_join{.keep = word->keep,
                              .if_true = word->if_true,
                              .if_false = word->if_false,
                              .holds = word->holds,
                              .width = word->width,
                              .sense = join.sense,
                              .left = join.left,
                              .right = join.right};
}

std::optional<inst::calc_bin_add> add_to_itself(const inst::calc_binary& calc) {
  if (!sc_fused_code) return std::nullopt;
  constexpr uint8_t kAdd = 1, kSubtract = 2;
  const bool left_is_target = calc.left == calc.target && calc.right == 0;
  const bool right_is_target = calc.right == calc.target && calc.left == 0;
  const auto value = static_cast<int32_t>(left_is_target ? calc.right_value : calc.left_value);
  if (calc.op == kAdd && (left_is_target || right_is_target))
    return inst::calc_bin_add{.target = calc.target, .value = static_cast<uint32_t>(value)};
  // X - k as X + (-k), for every k whose negation is a 32-bit value.
  if (calc.op == kSubtract && left_is_target && value != INT32_MIN)
    return inst::calc_bin_add{.target = calc.target, .value = static_cast<uint32_t>(-value)};
  return std::nullopt;
}

void sc_drop_counter_load(sc& ctx, CodePosition start) {
  if (!sc_fused_code || !placed<inst::ld_addr_1>(ctx, start) || after(start, inst::ld_addr_1::kSize) != ctx.position())
    return;
  sc_inst_take_back(ctx, start);
}

}  // namespace vorn

#include "compiler/fused_instructions.h"

#include <cstdlib>
#include <optional>

#include "compiler/branch_state.h"
#include "core/bytes.h"

namespace vorn {

uint8_t sc_fused_code = std::getenv("VORN_UNFUSED_CODE") ? 0 : 1;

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

bool sc_fuse_field_test(sc& ctx, CodePosition start) {
  if (!sc_fused_code) return true;
  const CodePosition second = after(start, inst::ld_addr_1::kSize), test_at = after(second, inst::ld_addr_2::kSize);
  const auto left = placed<inst::ld_addr_1>(ctx, start);
  const auto right = placed<inst::ld_addr_2>(ctx, second);
  const auto test = placed<inst::test_binary>(ctx, test_at);
  if (!left || !right || !test || after(test_at, inst::test_binary::kSize) != ctx.position()) return true;
  // Nothing names the positions taken back: loads and tests have no
  // target fields, and a label or branch bound to the statement names
  // `start`, where the combined test begins.
  if (!sc_inst_take_back(ctx, start)) return true;
  CodePosition at;
  if (!sc_emit(ctx,
               inst::test_bin_fields{.width = test->width,
                                     .relation = test->relation,
                                     .pair = test->pair,
                                     .is_if = test->is_if,
                                     .scale_2 = test->scale_2,
                                     .scale_1 = test->scale_1,
                                     .left = left->area,
                                     .right = right->area},
               &at))
    return false;
  ctx.branches.field_test = at;
  return true;
}

void sc_fuse_branch(sc& ctx, CodePosition at) {
  const CodePosition test_at = ctx.branches.field_test;
  ctx.branches.field_test = kNoPosition;
  if (!sc_fused_code || test_at.none() || after(test_at, inst::test_bin_fields::kSize) != at) return;
  if (!placed<inst::test_bin_fields>(ctx, test_at)) return;
  put_u16(ctx.block_mem + test_at.offset, 0, inst::test_bin_branch::kOpcode);
}

void sc_drop_counter_load(sc& ctx, CodePosition start) {
  if (!sc_fused_code || !placed<inst::ld_addr_1>(ctx, start) || after(start, inst::ld_addr_1::kSize) != ctx.position())
    return;
  sc_inst_take_back(ctx, start);
}

}  // namespace vorn

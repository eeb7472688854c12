// The handlers of the instructions that run most often, defined here so
// that the dispatch loop (executor.cpp) compiles them into itself: operand
// loads, the statement branch and the jumps, the start of a CALC. Each is
// short and has no slow path of its own; a damaged jump target goes out
// through ii_fail_jump.
//
// Included at the end of instruction_handlers.h, so every file that
// declares the handlers sees these definitions as inline (the opcode table
// takes their addresses like any other handler's).
#pragma once

#include <algorithm>
#include <cstdint>

#include "interpreter/instruction_handlers.h"
#include "interpreter/loop_record.h"
#include "interpreter/operand_access.h"
#include "interpreter/test_results.h"

// The compiler is asked to inline these whatever their size: each has one
// call, in the dispatch loop, besides its slot in the opcode table.
#define VORN_HOT_HANDLER [[gnu::always_inline]] inline

namespace vorn::handlers {

namespace detail {

template <typename Inst, int Reg>
VORN_HOT_HANDLER void load_constant(ep_ctx& ctx, ii_blk& blk) {
  blk.opnd[Reg] = data_address(ctx, operands_of<Inst>(blk).data);
  advance(blk, Inst::kSize);
}

template <typename Inst, int Reg>
VORN_HOT_HANDLER void load_area(ep_ctx& ctx, ii_blk& blk) {
  blk.opnd[Reg] = slot_content(ctx, operands_of<Inst>(blk).area);
  advance(blk, Inst::kSize);
}

// A binary operand of a test by its kind: 1 unsigned 4-byte, 2 unsigned
// 2-byte, 3 unsigned 1-byte, 4 signed 4-byte, 5 signed 2-byte, 6 signed
// 1-byte.
inline int64_t binary_operand(const uint8_t* p, int kind) {
  switch (kind) {
    case 1: return get_u32(p, 0);
    case 2: return get_u16(p, 0);
    case 3: return p[0];
    case 4: return static_cast<int32_t>(get_u32(p, 0));
    case 5: return static_cast<int16_t>(get_u16(p, 0));
    default: return static_cast<int8_t>(p[0]);
  }
}

inline __int128 scaled_up(int64_t v, int by) {
  __int128 r = v;
  while (by-- > 0) r *= 10;
  return r;
}

[[noreturn]] void bad_pair_code(ep_ctx& ctx, ii_blk& blk);
[[noreturn]] void no_loop_record(ep_ctx& ctx, ii_blk& blk);
// The run-time error 100910; returns only under a handler that goes on.
void no_active_loop(ep_ctx& ctx, ii_blk& blk);

}  // namespace detail

VORN_HOT_HANDLER void cnst_1(ep_ctx& ctx, ii_blk& blk) { detail::load_constant<inst::cnst_1, 0>(ctx, blk); }
VORN_HOT_HANDLER void cnst_2(ep_ctx& ctx, ii_blk& blk) { detail::load_constant<inst::cnst_2, 1>(ctx, blk); }
VORN_HOT_HANDLER void cnst_3(ep_ctx& ctx, ii_blk& blk) { detail::load_constant<inst::cnst_3, 2>(ctx, blk); }
VORN_HOT_HANDLER void cnst_4(ep_ctx& ctx, ii_blk& blk) { detail::load_constant<inst::cnst_4, 3>(ctx, blk); }

VORN_HOT_HANDLER void ld_addr_1(ep_ctx& ctx, ii_blk& blk) { detail::load_area<inst::ld_addr_1, 0>(ctx, blk); }
VORN_HOT_HANDLER void ld_addr_2(ep_ctx& ctx, ii_blk& blk) { detail::load_area<inst::ld_addr_2, 1>(ctx, blk); }
VORN_HOT_HANDLER void ld_addr_3(ep_ctx& ctx, ii_blk& blk) { detail::load_area<inst::ld_addr_3, 2>(ctx, blk); }
VORN_HOT_HANDLER void ld_addr_4(ep_ctx& ctx, ii_blk& blk) { detail::load_area<inst::ld_addr_4, 3>(ctx, blk); }

// Skips the statements that follow when their condition pattern does not
// match the condition word.
VORN_HOT_HANDLER void branch(ep_ctx& ctx, ii_blk& blk) {
  const inst::branch i = operands_of<inst::branch>(blk);
  if (condition_matches(blk.cond, i.mask)) return advance(blk, inst::branch::kSize);
  jump_to(ctx, blk, i.target);
}

VORN_HOT_HANDLER void jump(ep_ctx& ctx, ii_blk& blk) { jump_to(ctx, blk, operands_of<inst::jump>(blk).target); }
VORN_HOT_HANDLER void go_to(ep_ctx& ctx, ii_blk& blk) { jump_to(ctx, blk, operands_of<inst::go_to>(blk).target); }

// IF, AND, OR of two binary operands. Both values are brought to the
// larger scale exactly: an aligned value never wraps, and signed and
// unsigned values compare by their values. Of one scale they compare as
// they are.
VORN_HOT_HANDLER void test_binary(ep_ctx& ctx, ii_blk& blk) {
  const inst::test_binary i = operands_of<inst::test_binary>(blk);
  if (i.pair < 1 || i.pair > 36) [[unlikely]]
    detail::bad_pair_code(ctx, blk);
  const int kind1 = (i.pair - 1) / 6 + 1, kind2 = (i.pair - 1) % 6 + 1;
  const int64_t a = detail::binary_operand(blk.opnd[0], kind1), b = detail::binary_operand(blk.opnd[1], kind2);
  int outcome;
  if (i.scale_1 == i.scale_2) {
    outcome = (a > b) - (a < b);
  } else {
    const int common = std::max(i.scale_1, i.scale_2);
    const __int128 x = detail::scaled_up(a, common - i.scale_1), y = detail::scaled_up(b, common - i.scale_2);
    outcome = (x > y) - (x < y);
  }
  store_test(blk, i.width, i.relation, outcome, i.is_if);
  advance(blk, inst::test_binary::kSize);
}

// END LOOP of a binary counter: the step and the test against the limit
// in one. The sum is made in 64 bits, so a counter near the end of the
// 32-bit range ends its loop instead of wrapping; past the limit the
// counter keeps the last value that ran.
VORN_HOT_HANDLER void end_loop_bin(ep_ctx& ctx, ii_blk& blk) {
  using namespace loop_record;
  const inst::end_loop_bin i = operands_of<inst::end_loop_bin>(blk);
  uint8_t* record = slot_content(ctx, i.loop);
  if (!record) [[unlikely]]
    detail::no_loop_record(ctx, blk);
  uint8_t* body = body_of(record, bin::kBody);
  if (!body) [[unlikely]]
    return detail::no_active_loop(ctx, blk);
  const int64_t next = int64_t{i32(blk.opnd[0])} + i32(record + bin::kStep);
  if (sign(next - i32(record + bin::kLimit)) == i32(record + bin::kDirection)) {
    set_body(record, bin::kBody, nullptr);
    return advance(blk, inst::end_loop_bin::kSize);
  }
  put_u32(blk.opnd[0], 0, static_cast<uint32_t>(static_cast<int32_t>(next)));
  blk.ip = body;
}

VORN_HOT_HANDLER void calc_reset(ep_ctx&, ii_blk& blk) {
  blk.calc_count = 0;
  advance(blk, inst::calc_reset::kSize);
}

}  // namespace vorn::handlers

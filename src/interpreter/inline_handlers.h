// The handlers of the instructions that run most often, defined here so
// that the dispatch loop (executor.cpp) compiles them into itself: operand
// loads, the statement branch and the jumps, the binary tests, END LOOP of
// a binary counter, the start of a CALC and the binary CALCs. Each is short;
// its slow paths (a damaged jump target, a missing field, an overflow) are
// calls out of line.
//
// Included at the end of instruction_handlers.h, so every file that
// declares the handlers sees these definitions as inline (the resolver
// takes their addresses like any other handler's).
#pragma once

#include <algorithm>
#include <cstdint>

#include "interpreter/calc_values.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/loop_record.h"
#include "interpreter/operand_access.h"
#include "interpreter/test_results.h"

// The compiler is asked to inline these whatever their size: each has one
// call, in the dispatch loop, besides its resolver's.
#define VORN_HOT_HANDLER [[gnu::always_inline]] inline

namespace vorn::handlers {

// How the dispatch loop runs a handler: the instruction pointer in and the
// next one out as values, so that from one instruction to the next it can
// stay in a register of the loop. Any handler runs with blk.ip set; the
// hot ones below have forms of their own that set blk.ip only before a
// call that may read it (a slow path) and take it back after.
template <Handler H>
VORN_HOT_HANDLER uint8_t* run_at(ep_ctx& ctx, ii_blk& blk, uint8_t* ip) {
  blk.ip = ip;
  H(ctx, blk);
  return blk.ip;
}

// Whether the dispatch loop may go on from a handler without testing the
// stop flag and the debugger (executor.cpp): true for the hot handlers
// below, none of which sets the stop flag or calls anything that can turn
// the debugger on (their slow paths either leave the level or go on at an
// OVERFLOW target without the debugger).
template <Handler H>
inline constexpr bool kTrustedNext = false;

// A hot handler's own form, and its form as a plain handler (the one the
// resolver calls).
#define VORN_HOT_FORM(name) \
  template <>               \
  VORN_HOT_HANDLER uint8_t* run_at<&name>(ep_ctx & ctx, ii_blk & blk, uint8_t * ip)
#define VORN_TABLE_FORM(name)                                                                          \
  VORN_HOT_HANDLER void name(ep_ctx& ctx, ii_blk& blk) {                                              \
    take_run_slots(ctx, blk);                                                                          \
    blk.ip = run_at<&name>(ctx, blk, blk.ip);                                                          \
  }                                                                                                    \
  template <>                                                                                          \
  inline constexpr bool kTrustedNext<&name> = true;

namespace detail {

template <typename Inst>
constexpr uint32_t kPlaced = round_up4(Inst::kSize);

template <typename View, int Reg>
VORN_HOT_HANDLER uint8_t* load_constant(ep_ctx& ctx, ii_blk& blk, uint8_t* ip) {
  blk.opnd[Reg] = data_address(ctx, View{ip}.data());
  return ip + kPlaced<View>;
}

template <typename View, int Reg>
VORN_HOT_HANDLER uint8_t* load_area(ep_ctx& ctx, ii_blk& blk, uint8_t* ip) {
  blk.opnd[Reg] = run_slot(blk, View{ip}.area());
  return ip + kPlaced<View>;
}

// The instruction at a checked code position; a position that names no
// code leaves the level (ii_fail_jump).
// A jump into the block the last one went to takes that block's address
// from the cache; any other is looked up and cached.
uint8_t* jump_target_looked_up(ep_ctx& ctx, ii_blk& blk, uint8_t* ip, CodePosition target);
VORN_HOT_HANDLER uint8_t* jump_target(ep_ctx& ctx, ii_blk& blk, uint8_t* ip, CodePosition target) {
  if (target.block == blk.jump_cache.block && target.offset < kCodeBlockSize) [[likely]]
    return blk.jump_cache.base + target.offset;
  return jump_target_looked_up(ctx, blk, ip, target);
}

// The statement branch at ip: on to the next instruction when the
// condition word matches its mask, else to its target.
VORN_HOT_HANDLER uint8_t* statement_branch(ep_ctx& ctx, ii_blk& blk, uint8_t* ip) {
  const inst_view::branch i{ip};
  if (condition_matches(blk.cond, i.mask())) return ip + kPlaced<inst::branch>;
  return jump_target(ctx, blk, ip, i.target());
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

[[noreturn]] void bad_field_test(ep_ctx& ctx, ii_blk& blk);

// Both operands signed 4-byte: the pair code of the work fields of CALC.
constexpr uint8_t kSignedWordPair = 22;

// -1, 0 or 1: the first binary operand against the second. Both values
// are brought to the larger scale exactly: an aligned value never wraps,
// and signed and unsigned values compare by their values. Of one scale
// they compare as they are. The pair code is checked by the caller.
inline int binary_outcome(uint8_t pair, uint8_t scale_1, uint8_t scale_2, const uint8_t* p1, const uint8_t* p2) {
  if (pair == kSignedWordPair && scale_1 == scale_2) {
    const int32_t a = loop_record::i32(p1), b = loop_record::i32(p2);
    return (a > b) - (a < b);
  }
  const int kind1 = (pair - 1) / 6 + 1, kind2 = (pair - 1) % 6 + 1;
  const int64_t a = binary_operand(p1, kind1), b = binary_operand(p2, kind2);
  if (scale_1 == scale_2) return (a > b) - (a < b);
  const int common = std::max(scale_1, scale_2);
  const __int128 x = scaled_up(a, common - scale_1), y = scaled_up(b, common - scale_2);
  return (x > y) - (x < y);
}

[[noreturn]] void bad_pair_code(ep_ctx& ctx, ii_blk& blk);
[[noreturn]] void bad_binary_calc(ep_ctx& ctx, ii_blk& blk);
// The numeric-overflow error of a binary CALC; returns only under
// OVERFLOW, with the run going on at its target.
void binary_calc_overflow(ep_ctx& ctx, ii_blk& blk);
[[noreturn]] void no_loop_record(ep_ctx& ctx, ii_blk& blk);
// The loop record of a reference, looked up and cached (null when the
// reference names none).
[[gnu::noinline]] uint8_t* loop_record_looked_up(ep_ctx& ctx, ii_blk& blk, uint32_t ira);
// The run-time error 100910; returns only under a handler that goes on.
void no_active_loop(ep_ctx& ctx, ii_blk& blk);

// The comparison of a test naming its two binary fields, stored at its
// width.
template <typename Inst>
VORN_HOT_HANDLER void compare_named_fields(ep_ctx& ctx, ii_blk& blk, uint8_t* ip, const Inst& i, const uint8_t* left,
                                           const uint8_t* right, uint8_t is_if) {
  if (!left || !right || i.pair() < 1 || i.pair() > 36) [[unlikely]] {
    blk.ip = ip;
    bad_field_test(ctx, blk);
  }
  store_test(blk, i.width(), i.relation(), binary_outcome(i.pair(), i.scale_1(), i.scale_2(), left, right), is_if);
}

// The test of two binary fields named in the instruction (518, 520): the
// fields are left in operand registers 1 and 2, as the address loads of
// the test they stand for leave them.
template <typename Inst>
VORN_HOT_HANDLER uint8_t* test_named_fields(ep_ctx& ctx, ii_blk& blk, uint8_t* ip) {
  const Inst i{ip};
  uint8_t* left = run_slot(blk, i.left());
  uint8_t* right = run_slot(blk, i.right());
  compare_named_fields(ctx, blk, ip, i, left, right, i.is_if());
  blk.opnd[0] = left;
  blk.opnd[1] = right;
  return ip + kPlaced<Inst>;
}

// The run-time error 300390 of an AND with no level to join.
void and_without_level(ep_ctx& ctx, ii_blk& blk);

// The comparison of two signed 4-byte fields of one scale, stored as the
// compiler worked it out (522, 528): the outcome picks a bit of `holds`,
// and the word keeps its upper levels and takes the level's bits.
template <typename Inst>
VORN_HOT_HANDLER void store_word_test(ii_blk& blk, const Inst& i, const uint8_t* left, const uint8_t* right) {
  const int32_t a = loop_record::i32(left), b = loop_record::i32(right);
  const unsigned outcome = unsigned{a > b} + unsigned{a >= b};  // 0 less, 1 equal, 2 greater
  blk.cond = (blk.cond & i.keep()) | ((i.holds() >> outcome) & 1u ? i.if_true() : i.if_false());
}

// AND or OR of two binary fields named in the instruction (524, 526, 528):
// the loads ran before the conditional jump, so the fields are in operand
// registers 1 and 2 whether the test runs or not; a field that names
// nothing is an error only when the test reads it. `compare` stores the
// test's outcome.
template <typename Inst, typename Compare>
VORN_HOT_HANDLER uint8_t* join_named_fields(ep_ctx& ctx, ii_blk& blk, uint8_t* ip, Compare compare) {
  const Inst i{ip};
  uint8_t* left = run_slot(blk, i.left());
  uint8_t* right = run_slot(blk, i.right());
  blk.opnd[0] = left;
  blk.opnd[1] = right;
  switch (join_step(blk, i.width(), i.sense())) {
    case JoinStep::test: compare(i, left, right); break;
    case JoinStep::skip: break;
    case JoinStep::no_level:
      blk.ip = ip;
      and_without_level(ctx, blk);
      return blk.ip;
  }
  return ip + kPlaced<Inst>;
}

// AND or OR of two binary fields named in the instruction (524, 526).
template <typename Inst>
VORN_HOT_HANDLER uint8_t* join_by_pair(ep_ctx& ctx, ii_blk& blk, uint8_t* ip) {
  return join_named_fields<Inst>(ctx, blk, ip, [&](const Inst& i, const uint8_t* left, const uint8_t* right) {
    compare_named_fields(ctx, blk, ip, i, left, right, 0);
  });
}

// After a test that runs the statement branch placed after it (520, 522,
// 526, 528):
// that branch, unless a debugger runs or the instruction is no branch,
// when it runs as the next instruction.
VORN_HOT_HANDLER uint8_t* branch_after_test(ep_ctx& ctx, ii_blk& blk, uint8_t* next) {
  if (dbg_state || (get_u16(next, 0) | 1u) != inst::branch::kOpcode + 1u) [[unlikely]]
    return next;
  return statement_branch(ctx, blk, next);
}

// The end of a binary CALC (716, 718): the result into its target, or
// the overflow error when it is no 32-bit value.
template <typename Inst>
VORN_HOT_HANDLER uint8_t* store_binary_result(ep_ctx& ctx, ii_blk& blk, uint8_t* ip, uint8_t* target, int64_t r) {
  if (r < INT32_MIN || r > INT32_MAX) [[unlikely]] {
    blk.ip = ip;
    binary_calc_overflow(ctx, blk);
    return blk.ip;
  }
  put_u32(target, 0, static_cast<uint32_t>(r));
  return ip + kPlaced<Inst>;
}

}  // namespace detail

VORN_HOT_FORM(cnst_1) { return detail::load_constant<inst_view::cnst_1, 0>(ctx, blk, ip); }
VORN_HOT_FORM(cnst_2) { return detail::load_constant<inst_view::cnst_2, 1>(ctx, blk, ip); }
VORN_HOT_FORM(cnst_3) { return detail::load_constant<inst_view::cnst_3, 2>(ctx, blk, ip); }
VORN_HOT_FORM(cnst_4) { return detail::load_constant<inst_view::cnst_4, 3>(ctx, blk, ip); }
VORN_TABLE_FORM(cnst_1)
VORN_TABLE_FORM(cnst_2)
VORN_TABLE_FORM(cnst_3)
VORN_TABLE_FORM(cnst_4)

VORN_HOT_FORM(ld_addr_1) { return detail::load_area<inst_view::ld_addr_1, 0>(ctx, blk, ip); }
VORN_HOT_FORM(ld_addr_2) { return detail::load_area<inst_view::ld_addr_2, 1>(ctx, blk, ip); }
VORN_HOT_FORM(ld_addr_3) { return detail::load_area<inst_view::ld_addr_3, 2>(ctx, blk, ip); }
VORN_HOT_FORM(ld_addr_4) { return detail::load_area<inst_view::ld_addr_4, 3>(ctx, blk, ip); }
VORN_TABLE_FORM(ld_addr_1)
VORN_TABLE_FORM(ld_addr_2)
VORN_TABLE_FORM(ld_addr_3)
VORN_TABLE_FORM(ld_addr_4)

// Skips the statements that follow when their condition pattern does not
// match the condition word.
VORN_HOT_FORM(branch) { return detail::statement_branch(ctx, blk, ip); }
VORN_TABLE_FORM(branch)

VORN_HOT_FORM(jump) { return detail::jump_target(ctx, blk, ip, inst_view::jump{ip}.target()); }
VORN_HOT_FORM(go_to) { return detail::jump_target(ctx, blk, ip, inst_view::go_to{ip}.target()); }
VORN_TABLE_FORM(jump)
VORN_TABLE_FORM(go_to)

// IF, AND, OR of two binary operands in operand registers 1 and 2.
VORN_HOT_FORM(test_binary) {
  const inst_view::test_binary i{ip};
  if (i.pair() < 1 || i.pair() > 36) [[unlikely]] {
    blk.ip = ip;
    detail::bad_pair_code(ctx, blk);
  }
  store_test(blk, i.width(), i.relation(),
             detail::binary_outcome(i.pair(), i.scale_1(), i.scale_2(), blk.opnd[0], blk.opnd[1]), i.is_if());
  return ip + detail::kPlaced<inst::test_binary>;
}
VORN_TABLE_FORM(test_binary)

// IF of two binary fields named in the instruction.
VORN_HOT_FORM(test_bin_fields) { return detail::test_named_fields<inst_view::test_bin_fields>(ctx, blk, ip); }
VORN_TABLE_FORM(test_bin_fields)

// The same IF, then the statement branch placed right after it, run here
// instead of in a dispatch of its own. The branch stays in the code for
// the jumps that land on it; when a debugger runs, or the instruction
// after is not a branch, it runs as the next instruction as usual, so the
// debugger stops at it as at any statement's first instruction.
VORN_HOT_FORM(test_bin_branch) {
  uint8_t* const next = detail::test_named_fields<inst_view::test_bin_branch>(ctx, blk, ip);
  return detail::branch_after_test(ctx, blk, next);
}
VORN_TABLE_FORM(test_bin_branch)

// AND or OR of two binary fields named in the instruction.
VORN_HOT_FORM(test_bin_join) { return detail::join_by_pair<inst_view::test_bin_join>(ctx, blk, ip); }
VORN_TABLE_FORM(test_bin_join)

// The same AND or OR, then the statement branch placed right after it, as
// 520 runs it.
VORN_HOT_FORM(test_join_branch) {
  uint8_t* const next = detail::join_by_pair<inst_view::test_join_branch>(ctx, blk, ip);
  return detail::branch_after_test(ctx, blk, next);
}
VORN_TABLE_FORM(test_join_branch)

// 524 of two signed 4-byte fields of one scale, its condition-word store
// worked out by the compiler, then the statement branch after it when one
// is there.
VORN_HOT_FORM(test_word_join) {
  using View = inst_view::test_word_join;
  uint8_t* const next = detail::join_named_fields<View>(
      ctx, blk, ip, [&](const View& i, const uint8_t* left, const uint8_t* right) {
        if (!left || !right) [[unlikely]] {
          blk.ip = ip;
          detail::bad_field_test(ctx, blk);
        }
        detail::store_word_test(blk, i, left, right);
      });
  return detail::branch_after_test(ctx, blk, next);
}
VORN_TABLE_FORM(test_word_join)

// 520 of two signed 4-byte fields of one scale, its condition-word store
// worked out by the compiler: the comparison picks a bit of `holds`, and
// the word keeps its upper levels and takes the level's bits.
VORN_HOT_FORM(test_word_branch) {
  const inst_view::test_word_branch i{ip};
  uint8_t* const left = run_slot(blk, i.left());
  uint8_t* const right = run_slot(blk, i.right());
  if (!left || !right) [[unlikely]] {
    blk.ip = ip;
    detail::bad_field_test(ctx, blk);
  }
  blk.opnd[0] = left;
  blk.opnd[1] = right;
  detail::store_word_test(blk, i, left, right);
  return detail::branch_after_test(ctx, blk, ip + detail::kPlaced<inst::test_word_branch>);
}
VORN_TABLE_FORM(test_word_branch)

// END LOOP of a binary counter: the step and the test against the limit
// in one. The counter is the one its BEG LOOP started, whose address the
// loop record keeps beside the body's, so no address load comes before
// it. The sum is made in 64 bits, so a counter near the end of the 32-bit
// range ends its loop instead of wrapping; past the limit the counter
// keeps the last value that ran.
VORN_HOT_FORM(end_loop_bin) {
  using namespace loop_record;
  const uint32_t ira = inst_view::end_loop_bin{ip}.loop();
  // The record of the last END LOOP, when it is still this reference's:
  // checked, but not waited for. The empty asm hides from the compiler
  // that `record` equals what the check looked up, or it would read the
  // record through the lookup's chain of loads again.
  uint8_t* const cached = blk.loop_cache.record;
  uint8_t* record = cached;
  asm("" : "+r"(record));
  if (ira != blk.loop_cache.ira || run_slot(blk, ira) != cached) [[unlikely]]
    record = detail::loop_record_looked_up(ctx, blk, ira);
  if (!record) [[unlikely]] {
    blk.ip = ip;
    detail::no_loop_record(ctx, blk);
  }
  uint8_t* body = address_at(record, bin::kBody);
  if (!body) [[unlikely]] {
    blk.ip = ip;
    detail::no_active_loop(ctx, blk);
    return blk.ip;
  }
  uint8_t* counter = address_at(record, bin::kCounter);
  blk.opnd[0] = counter;
  const int64_t next = int64_t{i32(counter)} + i32(record + bin::kStep);
  if (sign(next - i32(record + bin::kLimit)) == i32(record + bin::kDirection)) {
    set_address(record, bin::kBody, nullptr);
    return ip + detail::kPlaced<inst::end_loop_bin>;
  }
  put_u32(counter, 0, static_cast<uint32_t>(static_cast<int32_t>(next)));
  return body;
}
VORN_TABLE_FORM(end_loop_bin)

VORN_HOT_FORM(calc_reset) {
  blk.calc_count = 0;
  return ip + detail::kPlaced<inst::calc_reset>;
}
VORN_TABLE_FORM(calc_reset)

// A CALC the compiler found binary arithmetic computes exactly: the
// target and both operands named in the instruction (an operand of
// reference 0 is the value beside it), the calculation stack left alone.
VORN_HOT_FORM(calc_binary) {
  const inst_view::calc_binary i{ip};
  uint8_t* target = run_slot(blk, i.target());
  // CALC X = X op Y names its target again: the same field.
  const uint8_t* left = !i.left() ? nullptr : i.left() == i.target() ? target : run_slot(blk, i.left());
  const uint8_t* right = i.right() ? run_slot(blk, i.right()) : nullptr;
  int64_t r = 0;
  if (target && (!i.left() || left) && (!i.right() || right)) [[likely]] {
    const int64_t a = static_cast<int32_t>(left ? get_u32(left, 0) : i.left_value());
    const int64_t b = static_cast<int32_t>(right ? get_u32(right, 0) : i.right_value());
    switch (i.op()) {
      case calc::kAdd: r = a + b; break;
      case calc::kSubtract: r = a - b; break;
      case calc::kMultiply: r = a * b; break;
      default: target = nullptr;
    }
  }
  if (!target) [[unlikely]] {
    blk.ip = ip;
    detail::bad_binary_calc(ctx, blk);
  }
  return detail::store_binary_result<inst::calc_binary>(ctx, blk, ip, target, r);
}
VORN_TABLE_FORM(calc_binary)

// CALC X = X + constant (716 of that shape): the same sum, overflow and
// errors, without the operands' cases.
VORN_HOT_FORM(calc_bin_add) {
  const inst_view::calc_bin_add i{ip};
  uint8_t* const target = run_slot(blk, i.target());
  if (!target) [[unlikely]] {
    blk.ip = ip;
    detail::bad_binary_calc(ctx, blk);
  }
  const int64_t r = int64_t{loop_record::i32(target)} + static_cast<int32_t>(i.value());
  return detail::store_binary_result<inst::calc_bin_add>(ctx, blk, ip, target, r);
}
VORN_TABLE_FORM(calc_bin_add)

namespace detail {

// A leaf of 742: its work field, or the value beside it when its
// reference is 0; false in `sound` when the field has no area.
VORN_HOT_HANDLER int64_t tree_leaf(ii_blk& blk, uint32_t ira, uint32_t value, bool& sound) {
  if (!ira) return static_cast<int32_t>(value);
  const uint8_t* field = run_slot(blk, ira);
  if (!field) [[unlikely]] {
    sound = false;
    return 0;
  }
  return loop_record::i32(field);
}

}  // namespace detail

// A CALC of a deeper tree the compiler found 64-bit arithmetic computes
// exactly (742): the leaves in four registers, then the steps on them.
// The compiler only places trees whose values fit; a stored instruction
// whose values pass 64 bits, or with a step of no meaning, is damaged code.
VORN_HOT_FORM(calc_binary_tree) {
  const inst_view::calc_binary_tree i{ip};
  uint8_t* const target = run_slot(blk, i.target());
  bool sound = target != nullptr;
  int64_t r[calc_tree::kMaxLeaves] = {
      detail::tree_leaf(blk, i.leaf_1(), i.value_1(), sound), detail::tree_leaf(blk, i.leaf_2(), i.value_2(), sound),
      detail::tree_leaf(blk, i.leaf_3(), i.value_3(), sound), detail::tree_leaf(blk, i.leaf_4(), i.value_4(), sound)};
  for (uint32_t steps = i.steps(); steps; steps >>= calc_tree::kStepBits) {
    int64_t& a = r[(steps >> 2) & 3u];
    const int64_t b = r[steps & 3u];
    switch ((steps >> 4) & 15u) {
      case calc_tree::kAdd: sound &= !__builtin_add_overflow(a, b, &a); break;
      case calc_tree::kSubtract: sound &= !__builtin_sub_overflow(a, b, &a); break;
      case calc_tree::kMultiply: sound &= !__builtin_mul_overflow(a, b, &a); break;
      case calc_tree::kNegate: sound &= !__builtin_sub_overflow(int64_t{0}, a, &a); break;
      default: sound = false;
    }
  }
  if (!sound) [[unlikely]] {
    blk.ip = ip;
    detail::bad_binary_calc(ctx, blk);
  }
  return detail::store_binary_result<inst::calc_binary_tree>(ctx, blk, ip, target, r[0]);
}
VORN_TABLE_FORM(calc_binary_tree)

#undef VORN_HOT_FORM
#undef VORN_TABLE_FORM

}  // namespace vorn::handlers

// Control instructions: GOSUB and RETURN, GOTO, the selective leave and
// jump, OVERFLOW and TIMEOUT settings, operand lengths, TRAP and the marks
// around copied statements.
#include "core/control_block.h"
#include "core/option_codes.h"
#include "core/process_request.h"
#include "core/pool_memory.h"
#include "conversions/packed_decimal.h"
#include "interpreter/control_instructions.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"
#include "interpreter/process_messages.h"

namespace vorn::handlers {

namespace {

constexpr uint32_t kMsgReturnWithoutGosub = 300410;
constexpr uint8_t kTypeBinary = 5;
constexpr uint8_t kTypeScaled = 12;

// The level-1 result: bits 8-15 of the condition word.
bool selected(const ii_blk& blk, uint32_t selector) { return (selector & 0xFFu) == ((blk.cond >> 8) & 0xFFu); }

// A TIMEOUT value in seconds: a packed or scaled value as an integer (its
// fraction dropped), a binary of 1, 2 or 4 bytes; negative values count 0.
int32_t timeout_seconds(const uint8_t* value, const inst::timeout& t) {
  if (!value) return 0;
  if (t.value_type != kTypeBinary) {
    const bool scaled = t.value_type == kTypeScaled && t.value_length > 1;
    const int length = scaled ? t.value_length - 1 : t.value_length;
    if (length < 1 || length > kPdMaxLen) return 0;
    __int128 v = pd_to_int128(value, length);
    for (int s = scaled ? value[length] : 0; s > 0; --s) v /= 10;
    return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
  }
  int64_t v = 0;
  switch (t.value_length) {
    case 1: v = t.is_signed ? static_cast<int8_t>(value[0]) : value[0]; break;
    case 2: v = t.is_signed ? static_cast<int16_t>(get_u16(value, 0)) : get_u16(value, 0); break;
    case 4: v = t.is_signed ? static_cast<int32_t>(get_u32(value, 0)) : get_u32(value, 0); break;
    default: return 0;
  }
  return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

// GOSUB frames have no depth limit but memory.
void gosub(ep_ctx& ctx, ii_blk& blk) {
  const inst::gosub i = operands_of<inst::gosub>(blk);
  uint8_t* return_to = code_address(ctx, i.return_to);
  if (!return_to) ii_fail(ctx, blk, __LINE__, "gosub return position names no code");
  auto* frame = static_cast<GosubFrame*>(mm_alloc(ii_pool(), sizeof(GosubFrame)));
  *frame = GosubFrame{};
  frame->return_to = return_to;
  frame->condition = blk.cond;
  ut_add_to_lst(frame, &frame->link, &blk.gosub);
  blk.cond = kConditionStart;
  jump_to(ctx, blk, i.target);
}

void gosub_return(ep_ctx& ctx, ii_blk& blk) {
  auto* frame = static_cast<GosubFrame*>(blk.gosub.last);
  if (!frame) {
    ii_raise(blk, ctx, kMsgReturnWithoutGosub);
    return;
  }
  blk.cond = frame->condition;
  blk.ip = frame->return_to;
  ut_remove_from_lst(frame, &frame->link, &blk.gosub);
  mm_free(frame);
}

void leave_sel(ep_ctx& ctx, ii_blk& blk) {
  if (selected(blk, operands_of<inst::leave_sel>(blk).selector)) return ii_end_code(ctx, blk);
  advance(blk, inst::leave_sel::kSize);
}

void jmp_sel(ep_ctx& ctx, ii_blk& blk) {
  const inst::jmp_sel i = operands_of<inst::jmp_sel>(blk);
  if (selected(blk, i.selector)) return jump_to(ctx, blk, i.target);
  advance(blk, inst::jmp_sel::kSize);
}

// A blank label (no position) ends the resumption.
void on_overflow(ep_ctx& ctx, ii_blk& blk) {
  const CodePosition target = operands_of<inst::on_overflow>(blk).target;
  blk.overflow_resume = target.none() ? nullptr : code_address(ctx, target);
  if (!target.none() && !blk.overflow_resume) ii_fail(ctx, blk, __LINE__, "overflow label names no code");
  advance(blk, inst::on_overflow::kSize);
}

void timeout(ep_ctx& ctx, ii_blk& blk) {
  const inst::timeout i = operands_of<inst::timeout>(blk);
  blk.timeout_target = code_address(ctx, i.target);
  if (!blk.timeout_target) ii_fail(ctx, blk, __LINE__, "timeout label names no code");
  blk.timeout_value = timeout_seconds(blk.opnd[0], i);
  advance(blk, inst::timeout::kSize);
}

void timeout_clear(ep_ctx&, ii_blk& blk) {
  blk.timeout_target = nullptr;
  blk.timeout_value = -1;
  advance(blk, inst::timeout_clear::kSize);
}

// Registers 1-3 by number; any other number selects register 4.
void set_opnd_len(ep_ctx&, ii_blk& blk) {
  const inst::set_opnd_len i = operands_of<inst::set_opnd_len>(blk);
  const int index = i.reg >= 1 && i.reg <= 3 ? i.reg - 1 : 3;
  blk.len[index] = i.length;
  advance(blk, inst::set_opnd_len::kSize);
}

// Without VORN_DB_TRAPS, or without a debugger, TRAP does nothing.
void trap(ep_ctx& ctx, ii_blk& blk) {
  if (!ctl.traps_off && debugger_seams.trap) return debugger_seams.trap(ctx, blk);
  advance(blk, inst::trap::kSize);
}

// The position after the copied statements is checked when the mark is
// resolved; a debugger's step over the block stops there.
void copy_mark(ep_ctx&, ii_blk& blk) { advance(blk, inst::copy_mark::kSize); }
void copy_end(ep_ctx&, ii_blk& blk) { advance(blk, inst::copy_end::kSize); }
void mark_468(ep_ctx&, ii_blk& blk) { advance(blk, inst::mark_468::kSize); }

}  // namespace vorn::handlers

namespace vorn {

void ii_invocation_failed(ep_ctx& ctx, ii_blk& blk, uint8_t disposition, std::string_view text) {
  switch (disposition) {
    case kDispositionWarning: add_wrn_err(ctx.process, text, kMessageWarning); break;
    case kDispositionError: add_wrn_err(ctx.process, text, kMessageError); break;
    case kDispositionCancel:
      if (ctx.process) ctx.process->option_code = kOptCancel;
      ii_leave(ctx, blk, kLeaveExitSubprocess);
    default: break;
  }
}

}  // namespace vorn

namespace vorn::handlers {

// PRINT: the text in operand register 1; the lengths of registers 2, 3 and
// 4 give the region's column, rows and columns.
void print(ep_ctx& ctx, ii_blk& blk) {
  constexpr uint32_t kMsgPrintLimits = 300170;
  constexpr uint8_t kOutputProcess = 3, kInquiryProcess = 9;
  const inst::print i = operands_of<inst::print>(blk);
  const uint8_t type = ctx.process ? ctx.process->request[kInvocReq.field("proc_type").offset] : 0;
  if (type != kOutputProcess && type != kInquiryProcess) return advance(blk, inst::print::kSize);
  const uint16_t column = blk.len[1], rows = blk.len[2], columns = blk.len[3];
  const bool within = column >= 1 && column <= 255 && rows >= 1 && rows <= 21 && columns >= 1 && columns <= 255;
  const std::string_view text =
      blk.opnd[0] ? std::string_view(reinterpret_cast<const char*>(blk.opnd[0]), i.text_length) : std::string_view();
  if (!blk.opnd[0] || !within || !process_seams.print_region ||
      !process_seams.print_region(ctx.process, text, column, rows, columns)) {
    if (!ii_raise(blk, ctx, kMsgPrintLimits)) return;
  }
  advance(blk, inst::print::kSize);
}

uint8_t* detail::jump_target_looked_up(ep_ctx& ctx, ii_blk& blk, uint8_t* ip, CodePosition target) {
  uint8_t* to = code_address(ctx, target);
  if (!to) {
    blk.ip = ip;
    ii_fail_jump(ctx, blk);
  }
  blk.jump_cache = {target.block, to - target.offset};
  return to;
}

}  // namespace vorn::handlers

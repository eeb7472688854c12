// BEG LOOP, END LOOP and the conversion of their operands.
//
// The counter is operand register 1; start, limit and step are registers
// 2, 3 and 4 in the counter's form: a 4-byte binary, or a scaled value of 9
// bytes (8 bytes packed decimal, then the scale). The loop record
// (loop_record.h) keeps limit, step, direction and the body's address. A
// counter is past its limit when the sign of (counter - limit) equals the
// direction; equality runs the body once more. After the loop the counter
// holds the last value that ran. END LOOP of a binary counter, the one a
// counted loop turns on, is in inline_handlers.h; it steps the counter
// BEG LOOP left in the loop record, so the compiler places no address
// load before it.
#include <algorithm>
#include <cstring>

#include "conversions/packed_decimal.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/loop_record.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

using namespace loop_record;

constexpr uint32_t kMsgNoActiveLoop = 100910;

constexpr uint8_t kTypeBinary = 5;
constexpr int kPacked = 8;        // bytes of packed decimal in a scaled value
constexpr int kMaxDigits = 15;    // digits an 8-byte packed value holds

int sign(__int128 v) { return (v > 0) - (v < 0); }

uint8_t* loop_record(ep_ctx& ctx, ii_blk& blk, uint32_t ira) {
  uint8_t* record = slot_content(ctx, ira);
  if (!record) detail::no_loop_record(ctx, blk);
  return record;
}

__int128 pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A scaled value and its scale, aligned to scale `to` (at least its own).
__int128 aligned(const uint8_t* value, uint8_t scale, uint8_t to) {
  return pd_to_int128(value, kPacked) * pow10(to - scale);
}

int compare(const uint8_t* a, uint8_t a_scale, const uint8_t* b, uint8_t b_scale) {
  const uint8_t s = std::max(a_scale, b_scale);
  return sign(aligned(a, a_scale, s) - aligned(b, b_scale, s));
}

int digit_count(__int128 v) {
  if (v < 0) v = -v;
  int n = 0;
  for (; v > 0; v /= 10) ++n;
  return n;
}

// Enters the body or jumps to the exit.
template <typename Inst>
void enter_or_exit(ep_ctx& ctx, ii_blk& blk, const Inst& i, uint8_t* record, size_t body_at, bool past) {
  if (past) {
    set_address(record, body_at, nullptr);
    return jump_to(ctx, blk, i.exit);
  }
  advance(blk, Inst::kSize);
  set_address(record, body_at, blk.ip);
}

}  // namespace

// Opcode 0: an operand of another type than the counter, converted into the
// register's work area.
void loop_cnv(ep_ctx& ctx, ii_blk& blk) {
  const inst::loop_cnv i = operands_of<inst::loop_cnv>(blk);
  const int r = register_index(i.reg, "ii_opnd_cnv", __LINE__);
  if (r < 0) ii_fail(ctx, blk, __LINE__, "loop operand register");
  uint8_t* source = blk.opnd[r];
  uint8_t* work = blk.work[r];
  if (!source) ii_fail(ctx, blk, __LINE__, "loop operand missing");
  if (i.counter_type == kTypeBinary) {
    // A scaled value as an integer: its fraction dropped.
    __int128 v = pd_to_int128(source, kPacked);
    for (int s = source[kPacked]; s > 0; --s) v /= 10;
    put_u32(work, 0, static_cast<uint32_t>(static_cast<int32_t>(v)));
  } else {
    pd_from_int128(work, kPacked, i32(source));
    work[kPacked] = 0;
  }
  blk.opnd[r] = work;
  blk.len[r] = kPacked + 1;
  advance(blk, inst::loop_cnv::kSize);
}

void beg_loop_bin(ep_ctx& ctx, ii_blk& blk) {
  const inst::beg_loop_bin i = operands_of<inst::beg_loop_bin>(blk);
  uint8_t* record = loop_record(ctx, blk, i.loop);
  const int32_t start = i32(blk.opnd[1]), limit = i32(blk.opnd[2]), step = i32(blk.opnd[3]);
  const int32_t direction = step >= 0 ? 1 : -1;
  put_u32(blk.opnd[0], 0, static_cast<uint32_t>(start));
  put_u32(record, bin::kLimit, static_cast<uint32_t>(limit));
  put_u32(record, bin::kStep, static_cast<uint32_t>(step));
  put_u32(record, bin::kDirection, static_cast<uint32_t>(direction));
  set_address(record, bin::kCounter, blk.opnd[0]);
  enter_or_exit(ctx, blk, i, record, bin::kBody, sign(int64_t{start} - limit) == direction);
}

void detail::no_loop_record(ep_ctx& ctx, ii_blk& blk) { ii_fail(ctx, blk, __LINE__, "loop record missing"); }

uint8_t* detail::loop_record_looked_up(ep_ctx& ctx, ii_blk& blk, uint32_t ira) {
  uint8_t* record = run_slot(blk, ira);
  blk.loop_cache = {ira, record};
  return record;
}
void detail::no_active_loop(ep_ctx& ctx, ii_blk& blk) { ii_raise(blk, ctx, kMsgNoActiveLoop); }

void beg_loop_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::beg_loop_pd i = operands_of<inst::beg_loop_pd>(blk);
  uint8_t* record = loop_record(ctx, blk, i.loop);
  uint8_t* counter = blk.opnd[0];
  const uint8_t *start = blk.opnd[1], *limit = blk.opnd[2], *step = blk.opnd[3];
  std::memcpy(counter, start, kPacked + 1);
  std::memcpy(record + pd::kLimit, limit, kPacked + 1);
  std::memcpy(record + pd::kStep, step, kPacked + 1);
  const int8_t direction = pd_is_negative(step, kPacked) ? -1 : 1;
  record[pd::kDirection] = static_cast<uint8_t>(direction);
  record[pd::kAllScalesZero] = counter[kPacked] == 0 && limit[kPacked] == 0 && step[kPacked] == 0;
  const bool past = compare(counter, counter[kPacked], limit, limit[kPacked]) == direction;
  enter_or_exit(ctx, blk, i, record, pd::kBody, past);
}

// The sum is made at the largest of the three scales; a sum of more than 15
// digits loses digits of its fraction, or overflows when it has too few.
void end_loop_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::end_loop_pd i = operands_of<inst::end_loop_pd>(blk);
  uint8_t* record = loop_record(ctx, blk, i.loop);
  uint8_t* body = address_at(record, pd::kBody);
  if (!body) return detail::no_active_loop(ctx, blk);
  uint8_t* counter = blk.opnd[0];
  const uint8_t counter_scale = counter[kPacked], limit_scale = record[pd::kLimitScale],
                step_scale = record[pd::kStepScale];
  const int direction = static_cast<int8_t>(record[pd::kDirection]);
  uint8_t scale = std::max({counter_scale, limit_scale, step_scale});
  __int128 sum = aligned(counter, counter_scale, scale) + aligned(record + pd::kStep, step_scale, scale);
  if (sign(sum - aligned(record + pd::kLimit, limit_scale, scale)) == direction) {
    set_address(record, pd::kBody, nullptr);
    return advance(blk, inst::end_loop_pd::kSize);
  }
  const int excess = digit_count(sum) - kMaxDigits;
  if (excess > 0) {
    if (scale < excess) {
      if (!ii_raise(blk, ctx, kRunError)) return;
    }
    sum /= pow10(excess);
    scale = static_cast<uint8_t>(scale - excess);
  }
  pd_from_int128(counter, kPacked, sum);
  counter[kPacked] = scale;
  blk.ip = body;
}

}  // namespace vorn::handlers

// The alignment instructions of the numeric tests: each moves operand 1
// into work register 1 and operand 2 into work register 2 as 16-byte packed
// decimals, brings the one with the smaller scale up to the other's scale,
// sets both operand lengths to 16 and points the operand registers at the
// work registers. A type-12 operand gives its packed part; its scale is the
// byte that follows that part. Lost digits are a numeric overflow (300540).
//
//   422  both packed                   272  operand 1 type 12, 2 packed
//   276  operand 1 packed, 2 type 12   278  both type 12
#include <cstring>

#include "conversions/packed_decimal.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

struct PackedOperand {
  uint16_t length;  // of the packed part
  uint8_t scale;
};

PackedOperand packed(uint16_t length, uint8_t scale) { return {length, scale}; }
// The scale byte follows the packed part.
PackedOperand scaled(const uint8_t* value, uint16_t length) { return {length, value ? value[length] : uint8_t{0}}; }

// False after the overflow was raised (the handler then returns at once).
bool align(ep_ctx& ctx, ii_blk& blk, PackedOperand first, PackedOperand second) {
  if (!blk.opnd[0] || !blk.opnd[1] || first.length < 1 || first.length > kPdWorkLen || second.length < 1 ||
      second.length > kPdWorkLen)
    ii_fail(ctx, blk, __LINE__, "inst_align() - bad operand");
  // The operands may already lie in the work registers (a converted
  // binary), so each is copied out before either register is written.
  uint8_t values[2][kPdWorkLen];
  const PackedOperand parts[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    std::memcpy(values[k], blk.opnd[k], parts[k].length);
    if (!pd_set(blk.work[k], kPdWorkLen, values[k], parts[k].length)) return ii_raise(blk, ctx, kRunError);
    blk.opnd[k] = blk.work[k];
    blk.len[k] = kPdWorkLen;
  }
  const int shift = int{first.scale} - int{second.scale};
  if (shift > 0 && !pd_shift(blk.work[1], kPdWorkLen, shift)) return ii_raise(blk, ctx, kRunError);
  if (shift < 0 && !pd_shift(blk.work[0], kPdWorkLen, -shift)) return ii_raise(blk, ctx, kRunError);
  return true;
}

}  // namespace

void align_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::align_pd i = operands_of<inst::align_pd>(blk);
  if (align(ctx, blk, packed(i.length_1, i.scale_1), packed(i.length_2, i.scale_2))) advance(blk, inst::align_pd::kSize);
}

void align_scaled_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::align_scaled_pd i = operands_of<inst::align_scaled_pd>(blk);
  if (align(ctx, blk, scaled(blk.opnd[0], i.length_1), packed(i.length_2, i.scale_2)))
    advance(blk, inst::align_scaled_pd::kSize);
}

void align_pd_scaled(ep_ctx& ctx, ii_blk& blk) {
  const inst::align_pd_scaled i = operands_of<inst::align_pd_scaled>(blk);
  if (align(ctx, blk, packed(i.length_1, i.scale_1), scaled(blk.opnd[1], i.length_2)))
    advance(blk, inst::align_pd_scaled::kSize);
}

void align_scaled(ep_ctx& ctx, ii_blk& blk) {
  const inst::align_scaled i = operands_of<inst::align_scaled>(blk);
  if (align(ctx, blk, scaled(blk.opnd[0], i.length_1), scaled(blk.opnd[1], i.length_2)))
    advance(blk, inst::align_scaled::kSize);
}

}  // namespace vorn::handlers

// Field instructions that convert numbers between binaries (1, 2 or 4
// bytes, signed or not, with a scale), packed decimals and type-12 values
// (an 8-byte packed decimal and its scale byte), and a number into a logic
// value. Operand register 1 is the destination, 2 the source. A value that
// does not fit, or digits lost on a scale shift up, is a numeric overflow
// (300540) and nothing is stored.
#include <cstring>

#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

uint8_t* destination(ii_blk& blk) { return blk.opnd[0]; }
const uint8_t* source(const ii_blk& blk) { return blk.opnd[1]; }

int64_t read_binary(const uint8_t* p, uint16_t length, bool is_signed) {
  switch (length) {
    case 1: return is_signed ? int64_t{static_cast<int8_t>(p[0])} : p[0];
    case 2: return is_signed ? int64_t{static_cast<int16_t>(get_u16(p, 0))} : get_u16(p, 0);
    default: return is_signed ? int64_t{static_cast<int32_t>(get_u32(p, 0))} : get_u32(p, 0);
  }
}

// Stores v as a binary of length and signedness; false when it is outside
// the field's range (unsigned: 0 to 255, 65535 or 4294967295).
bool store_binary(uint8_t* p, uint16_t length, bool is_signed, __int128 v) {
  const int bits = length == 1 ? 8 : length == 2 ? 16 : 32;
  const __int128 low = is_signed ? -(__int128{1} << (bits - 1)) : 0;
  const __int128 high = is_signed ? (__int128{1} << (bits - 1)) - 1 : (__int128{1} << bits) - 1;
  if (v < low || v > high) return false;
  const auto word = static_cast<uint32_t>(static_cast<int64_t>(v));
  switch (length) {
    case 1: p[0] = static_cast<uint8_t>(word); break;
    case 2: put_u16(p, 0, static_cast<uint16_t>(word)); break;
    default: put_u32(p, 0, word); break;
  }
  return true;
}

bool valid_binary_length(uint16_t length) { return length == 1 || length == 2 || length == 4; }

// A packed source (its packed part and scale) in a 16-byte work value
// shifted to `scale`; false when digits are lost. A shift down rounds half
// away from zero.
bool rescaled(uint8_t* work, const uint8_t* value, uint16_t length, int from_scale, int to_scale) {
  return pd_set(work, kPdWorkLen, value, length) && pd_shift(work, kPdWorkLen, to_scale - from_scale);
}

// Scale steps on a binary's value: up by ten a step, down a digit a step,
// each dropped digit rounding half up in turn.
bool binary_rescaled(int64_t& v, int steps) {
  const bool negative = v < 0;
  uint64_t m = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  for (; steps > 0; --steps) {
    if (m >= 429496730u) return false;
    m *= 10;
  }
  for (; steps < 0; ++steps) m = (m + 5) / 10;
  v = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
  return true;
}

}  // namespace

// Into a packed destination, shifted from the source's scale to its own,
// or into a type-12 destination with the source's scale in its last byte.
// The shift comes before the fit test, so a value that fits once scaled
// down is stored.
void bin_to_packed(ep_ctx& ctx, ii_blk& blk) {
  const inst::bin_to_packed i = operands_of<inst::bin_to_packed>(blk);
  if (!valid_binary_length(i.source_length) || i.length < 1 || i.length > kPdWorkLen)
    ii_fail(ctx, blk, __LINE__, "inst_bin_pd() - bad length");
  uint8_t work[kPdWorkLen];
  pd_from_int128(work, kPdWorkLen, read_binary(source(blk), i.source_length, i.source_signed != 0));
  uint8_t* d = destination(blk);
  if (i.to_scaled) {
    if (i.length < 2 || !pd_set(d, i.length - 1, work, kPdWorkLen)) return void(ii_raise(blk, ctx, kRunError));
    d[i.length - 1] = static_cast<uint8_t>(i.source_scale);
  } else if (!pd_shift(work, kPdWorkLen, int{i.scale} - int{i.source_scale}) || !pd_set(d, i.length, work, kPdWorkLen)) {
    return void(ii_raise(blk, ctx, kRunError));
  }
  advance(blk, inst::bin_to_packed::kSize);
}

void packed_to_bin(ep_ctx& ctx, ii_blk& blk) {
  const inst::packed_to_bin i = operands_of<inst::packed_to_bin>(blk);
  const uint16_t part = i.from_scaled ? static_cast<uint16_t>(i.source_length - 1) : i.source_length;
  if (!valid_binary_length(i.length) || part < 1 || part > kPdWorkLen)
    ii_fail(ctx, blk, __LINE__, "inst_pd_bin() - bad length");
  const int from_scale = i.from_scaled ? source(blk)[part] : i.source_scale;
  uint8_t work[kPdWorkLen];
  if (!rescaled(work, source(blk), part, from_scale, i.scale) ||
      !store_binary(destination(blk), i.length, i.is_signed != 0, pd_to_int128(work, kPdWorkLen)))
    return void(ii_raise(blk, ctx, kRunError));
  advance(blk, inst::packed_to_bin::kSize);
}

void bin_to_bin(ep_ctx& ctx, ii_blk& blk) {
  const inst::bin_to_bin i = operands_of<inst::bin_to_bin>(blk);
  if (!valid_binary_length(i.length) || !valid_binary_length(i.source_length))
    ii_fail(ctx, blk, __LINE__, "inst_bin_bin() - bad length");
  int64_t v = read_binary(source(blk), i.source_length, i.source_signed != 0);
  if (!binary_rescaled(v, int{i.scale} - int{i.source_scale}) ||
      !store_binary(destination(blk), i.length, i.is_signed != 0, v))
    return void(ii_raise(blk, ctx, kRunError));
  advance(blk, inst::bin_to_bin::kSize);
}

// "1" for a value that is not zero, else "0".
void num_to_log(ep_ctx& ctx, ii_blk& blk) {
  const inst::num_to_log i = operands_of<inst::num_to_log>(blk);
  if (i.source_length < 1 || i.source_length > kPdWorkLen) ii_fail(ctx, blk, __LINE__, "inst_num_log() - bad length");
  const int scale = i.packed ? i.scale : source(blk)[i.source_length];
  uint8_t work[kPdWorkLen];
  if (!rescaled(work, source(blk), i.source_length, 0, scale)) return void(ii_raise(blk, ctx, kRunError));
  destination(blk)[0] = pd_to_int128(work, kPdWorkLen) != 0 ? '1' : '0';
  advance(blk, inst::num_to_log::kSize);
}

}  // namespace vorn::handlers

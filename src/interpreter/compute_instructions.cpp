// The COMPUTE and TOTAL instructions: the destination (operand register 1)
// is loaded into calculation entry 0 and the source (operand register 2)
// into entry 1 (710, after 738 for a text source); one operation combines
// them into entry 0, and a store writes entry 0 back into the destination:
//   720  both binary: the operation on the two scaled integers, at the
//        destination's scale
//   724, 726  add or subtract and keep the destination's digits (wraps)
//   728-734  add, subtract, multiply, divide on packed values
//   722  binary into binary; 740  packed into binary; 736  packed into
//        packed or a value with its own scale
// Every failure is the numeric-overflow error 300540, and the destination
// keeps its old value.
#include <cstring>

#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "interpreter/calc_values.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

using calc::kBinary;
using calc::kScaled;

constexpr uint8_t kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4;
constexpr double kQuotientLimit = 1e17;
constexpr int kTextDigits = 32;  // characters of a text source read

bool check(ep_ctx& ctx, ii_blk& blk, bool ok) {
  if (ok) return true;
  ii_raise(blk, ctx, kRunError);
  return false;
}

CalcEntry& destination(ii_blk& blk) { return blk.calc[0]; }
CalcEntry& source(ii_blk& blk) { return blk.calc[1]; }

void need_both(ep_ctx& ctx, ii_blk& blk) {
  if (blk.calc_count < 2) ii_fail(ctx, blk, __LINE__, "COMPUTE operands not loaded");
}

__int128 power_of_ten(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// n / d rounded half away from zero (d not 0).
__int128 divide_rounded(__int128 n, __int128 d) {
  __int128 q = n / d, r = n % d;
  if (r < 0) r = -r;
  const __int128 half = d < 0 ? -d : d;
  if (2 * r >= half) q += (n < 0) != (d < 0) ? -1 : 1;
  return q;
}

// The operation on two binary values read as decimals, expressed at
// `scale`, rounded; false when it does not fit 32 bits.
bool binary_operation(const CalcEntry& d, const CalcEntry& s, uint8_t op, int scale, int64_t* out) {
  const __int128 a = calc::binary_value(d), b = calc::binary_value(s);
  const int sa = d.scale, sb = s.scale;
  if (sa > 20 || sb > 20 || scale > 20) return false;  // no field has so many decimals
  __int128 n = 0, den = 1;
  switch (op) {
    case kAdd:
    case kSubtract: {
      const int common = sa > sb ? sa : sb;
      n = a * power_of_ten(common - sa) + (op == kAdd ? 1 : -1) * b * power_of_ten(common - sb);
      den = power_of_ten(common);
      break;
    }
    case kMultiply:
      n = a * b;
      den = power_of_ten(sa + sb);
      break;
    case kDivide:
      if (b == 0) return false;
      n = a * power_of_ten(sb);
      den = b * power_of_ten(sa);
      break;
    default: return false;
  }
  const __int128 r = divide_rounded(n * power_of_ten(scale), den);
  // An unsigned destination takes 0 to 2^32 - 1 (no negative value wraps
  // into it), a signed one the signed 32-bit range.
  if (d.is_unsigned ? r < 0 || r > UINT32_MAX : r < INT32_MIN || r > INT32_MAX) return false;
  *out = static_cast<int64_t>(r);
  return true;
}

// Keeps the last n digits of a value (of its 31), with its sign.
void keep_digits(CalcEntry& e, int n) {
  if (n >= calc::kDigits) return;
  const __int128 v = calc::packed_value(e);
  const __int128 m = power_of_ten(n);
  calc::set_packed(e, v < 0 ? -((-v) % m) : v % m, e.scale);
}

// The limits of a binary field of `length` bytes.
bool fits_binary(int64_t v, int length, bool is_unsigned) {
  switch (length) {
    case 1: return is_unsigned ? v >= 0 && v <= 255 : v >= -128 && v <= 127;
    case 2: return is_unsigned ? v >= 0 && v <= 65535 : v >= -32768 && v <= 32767;
    default: return true;
  }
}

void put_binary(uint8_t* field, int length, int64_t v) {
  switch (length) {
    case 1: field[0] = static_cast<uint8_t>(v); break;
    case 2: put_u16(field, 0, static_cast<uint16_t>(v)); break;
    default: put_u32(field, 0, static_cast<uint32_t>(v)); break;
  }
}

void check_binary_length(ep_ctx& ctx, ii_blk& blk, int length) {
  if (length != 1 && length != 2 && length != 4) ii_fail(ctx, blk, __LINE__, "binary field of a bad length");
}

// A packed value into a field of the type and length of entry d.
bool store_packed(const CalcEntry& d, CalcEntry v, int scale, uint8_t* field) {
  if (d.type != kScaled) {
    if (!calc::shift(v, scale - v.scale)) return false;
    uint8_t out[kPdMaxLen];
    if (d.length < 1 || d.length > kPdMaxLen || !pd_set(out, d.length, v.value, kPdWorkLen)) return false;
    std::memcpy(field, out, d.length);
    return true;
  }
  // Integer digits and fraction together at most 15; rounding may add an
  // integer digit, which costs one more fraction digit.
  const int packed_length = d.length - 1;
  for (int pass = 0; pass < 2; ++pass) {
    const int digits = calc::digit_count(calc::packed_value(v));
    const int integer = digits > v.scale ? digits - v.scale : 0;
    const int excess = integer + v.scale - calc::kKeptDigits;
    if (excess > 0 && !calc::shift(v, -(excess < v.scale ? excess : v.scale))) return false;
  }
  uint8_t out[kPdMaxLen];
  if (packed_length < 1 || packed_length > kPdMaxLen || !pd_set(out, packed_length, v.value, kPdWorkLen)) return false;
  std::memcpy(field, out, static_cast<size_t>(packed_length));
  field[packed_length] = v.scale;
  return true;
}

}  // namespace

void compute_load(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_load>(blk);
  if (i.entry != 1 && i.entry != 2) ii_fail(ctx, blk, __LINE__, "bad entry");
  uint8_t* field = blk.opnd[i.entry - 1];
  CalcEntry e;
  e.address = field;
  e.type = i.type;
  e.length = i.length;
  if (i.type == kBinary) {
    check_binary_length(ctx, blk, i.length);
    int64_t v = i.length == 1 ? (i.is_signed ? int64_t{static_cast<int8_t>(field[0])} : field[0])
                : i.length == 2 ? (i.is_signed ? int64_t{static_cast<int16_t>(get_u16(field, 0))} : get_u16(field, 0))
                                : int64_t{static_cast<int32_t>(get_u32(field, 0))};
    put_u32(e.value, 0, static_cast<uint32_t>(v));
    e.scale = i.scale;
    if (!check(ctx, blk, e.scale <= calc::kDigits)) return;
    e.is_unsigned = i.length == 4 && !i.is_signed;
    if (i.entry == 1) {
      // The stores into a binary destination read its sign from here.
      blk.work[0][0] = i.is_signed ? '1' : '0';
      blk.opnd[2] = blk.work[0];
    }
  } else {
    const int packed_length = i.type == kScaled ? i.length - 1 : i.length;
    if (packed_length < 1 || packed_length > kPdMaxLen) ii_fail(ctx, blk, __LINE__, "packed field of a bad length");
    e.scale = i.type == kScaled ? field[packed_length] : i.scale;
    if (!check(ctx, blk, e.scale <= calc::kDigits && pd_set(e.value, kPdWorkLen, field, packed_length))) return;
  }
  blk.calc[i.entry - 1] = e;
  blk.calc_count = 2;
  advance(blk, inst::compute_load::kSize);
}

// The number in a text: what comes before the first digit is passed by,
// the first non-digit after a digit ends it.
void compute_alpha_source(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_alpha_source>(blk);
  const uint8_t* text = blk.opnd[1];
  const int n = i.length < kTextDigits ? i.length : kTextDigits;
  __int128 v = 0;
  int digits = 0;
  bool started = false;
  for (int k = 0; k < n; ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (!digit && started) break;
    if (!digit) continue;
    started = true;
    v = v * 10 + (text[k] - '0');
    if (v != 0) ++digits;
  }
  if (!check(ctx, blk, digits <= calc::kDigits)) return;
  pd_from_int128(blk.work[1], kPdWorkLen, v);
  blk.opnd[1] = blk.work[1];
  advance(blk, inst::compute_alpha_source::kSize);
}

void compute_binary(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_binary>(blk);
  need_both(ctx, blk);
  int64_t r = 0;
  if (!check(ctx, blk, binary_operation(destination(blk), source(blk), i.op, i.scale, &r))) return;
  put_u32(destination(blk).value, 0, static_cast<uint32_t>(r));
  destination(blk).scale = i.scale;
  advance(blk, inst::compute_binary::kSize);
}

namespace {

// 724 and 726: aligned, combined and cut to the destination's digits, all
// without an overflow check: the value wraps. False only after an
// overflow raised under OVERFLOW (a binary operand of a bad scale).
bool add_keep(ep_ctx& ctx, ii_blk& blk, bool subtract, uint8_t keep) {
  need_both(ctx, blk);
  CalcEntry& d = destination(blk);
  CalcEntry s = source(blk);
  if (!check(ctx, blk, calc::to_packed(d) && calc::to_packed(s))) return false;
  CalcEntry& low = d.scale < s.scale ? d : s;
  const int common = d.scale < s.scale ? s.scale : d.scale;
  pd_shift(low.value, kPdWorkLen, common - low.scale);  // the digits shifted out are lost
  low.scale = static_cast<uint8_t>(common);
  const __int128 a = calc::packed_value(d), b = calc::packed_value(s);
  calc::set_packed(d, (subtract ? a - b : a + b) % power_of_ten(calc::kDigits), common);
  keep_digits(d, keep);
  return true;
}

// 728 to 734 on two packed entries.
bool packed_operation(CalcEntry& d, CalcEntry s, uint8_t op) {
  if (!calc::to_packed(d) || !calc::to_packed(s)) return false;
  switch (op) {
    case kAdd: return calc::align(d, s) && pd_add(d.value, kPdWorkLen, s.value, kPdWorkLen);
    case kSubtract: return calc::align(d, s) && pd_sub(d.value, kPdWorkLen, s.value, kPdWorkLen);
    case kMultiply: return calc::mul_fit(d, s);
    default: {
      const double divisor = calc::to_double(s);
      if (divisor == 0) return false;
      const double q = calc::to_double(d) / divisor;
      return q < kQuotientLimit && calc::from_double(d, q);
    }
  }
}

void run_packed(ep_ctx& ctx, ii_blk& blk, uint8_t op, uint32_t size) {
  need_both(ctx, blk);
  CalcEntry d = destination(blk);
  if (!check(ctx, blk, packed_operation(d, source(blk), op))) return;
  destination(blk) = d;
  advance(blk, size);
}

}  // namespace

void compute_add_keep(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_add_keep>(blk);
  if (add_keep(ctx, blk, false, i.digits)) advance(blk, inst::compute_add_keep::kSize);
}

void compute_sub_keep(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_sub_keep>(blk);
  if (add_keep(ctx, blk, true, i.digits)) advance(blk, inst::compute_sub_keep::kSize);
}

void compute_add(ep_ctx& ctx, ii_blk& blk) { run_packed(ctx, blk, kAdd, inst::compute_add::kSize); }
void compute_sub(ep_ctx& ctx, ii_blk& blk) { run_packed(ctx, blk, kSubtract, inst::compute_sub::kSize); }
void compute_mul(ep_ctx& ctx, ii_blk& blk) { run_packed(ctx, blk, kMultiply, inst::compute_mul::kSize); }
void compute_div(ep_ctx& ctx, ii_blk& blk) { run_packed(ctx, blk, kDivide, inst::compute_div::kSize); }

namespace {

// The sign of a binary destination, as its load left it for the stores.
bool signed_destination(const ii_blk& blk) { return blk.opnd[2] && blk.opnd[2][0] == '1'; }

// Stores v into the binary destination of entry 0 when ok and v is within
// the destination's limits; false after the overflow was raised.
bool put_destination(ep_ctx& ctx, ii_blk& blk, bool ok, int64_t v) {
  const CalcEntry& d = destination(blk);
  check_binary_length(ctx, blk, d.length);
  const bool is_unsigned = !signed_destination(blk);
  if (!check(ctx, blk, ok && !(is_unsigned && v < 0) && fits_binary(v, d.length, is_unsigned))) return false;
  put_binary(d.address, d.length, v);
  return true;
}

}  // namespace

void compute_store_binary(ep_ctx& ctx, ii_blk& blk) {
  need_both(ctx, blk);
  const CalcEntry& d = destination(blk);
  if (put_destination(ctx, blk, calc::is_binary(d), calc::binary_value(d)))
    advance(blk, inst::compute_store_binary::kSize);
}

// A negative result into an unsigned destination is refused, as 722 and
// the binary conversions refuse it, not stored as its magnitude.
void compute_store_packed_binary(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_store_packed_binary>(blk);
  need_both(ctx, blk);
  CalcEntry v = destination(blk);
  int32_t r = 0;
  const bool ok = calc::to_packed(v) && calc::to_int32(v, i.scale, &r) && r != INT32_MIN;
  if (put_destination(ctx, blk, ok, r)) advance(blk, inst::compute_store_packed_binary::kSize);
}

void compute_store(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::compute_store>(blk);
  need_both(ctx, blk);
  const CalcEntry& d = destination(blk);
  uint8_t field[kPdMaxLen + 1];
  CalcEntry v = d;
  if (!check(ctx, blk, calc::to_packed(v) && store_packed(d, v, i.scale, field))) return;
  std::memcpy(d.address, field, d.length);
  advance(blk, inst::compute_store::kSize);
}

}  // namespace vorn::handlers

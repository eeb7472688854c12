// The CALC instructions: an expression evaluated in postfix order on the
// calculation stack of the register block.
//   700 empties the stack; 702 pushes operand register 1 (the target first);
//   704 combines the top two entries; 706 negates the top; 712 applies a
//   function; 714 makes a binary entry packed; 708 stores the result into
//   the target below it. 716 is a whole CALC in binary: target := left op
//   right, 32-bit operands and result (inline_handlers.h).
// Every failure is the numeric-overflow error 300540; under OVERFLOW the
// run goes on at its target and nothing is stored.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "conversions/packed_conversions.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "interpreter/calc_values.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"
#include "platform/environment.h"

namespace vorn {

uint8_t ii_new_pd_mul = 1;

void iimath_init() { ii_new_pd_mul = env_value(EnvVar::old_pd_mul) ? 0 : 1; }

}  // namespace vorn

namespace vorn::handlers {

namespace {

using calc::kBinary;
using calc::kPacked;
using calc::kScaled;

using calc::kAdd;
using calc::kDivide;
using calc::kMultiply;
using calc::kSubtract;
constexpr double kResultLimit = 1e17;  // a function or quotient from here on is an overflow
constexpr int kScaledLength = 8;       // packed bytes of a work field or constant

// True when the handler goes on; false after the overflow was raised
// under OVERFLOW (execution continues at its target).
bool check(ep_ctx& ctx, ii_blk& blk, bool ok) {
  if (ok) return true;
  ii_raise(blk, ctx, kRunError);
  return false;
}

CalcEntry& top(ii_blk& blk) { return blk.calc[blk.calc_count - 1]; }

// The stack must hold n entries: code that leaves it short is damaged.
void need(ep_ctx& ctx, ii_blk& blk, int n) {
  if (blk.calc_count < n) ii_fail(ctx, blk, __LINE__, "calculation stack holds too few entries");
}

// Loads an entry from a field: binary (4 bytes), or 8 packed bytes and
// their scale byte.
bool load(CalcEntry& e, uint8_t* field, uint8_t type) {
  e = CalcEntry{};
  e.address = field;
  e.type = type;
  if (type == kBinary) {
    std::memcpy(e.value, field, 4);
    e.length = 4;
    return true;
  }
  e.length = type == kScaled ? 16 : 8;
  e.scale = field[kScaledLength];
  return e.scale <= calc::kDigits && pd_set(e.value, kPdWorkLen, field, kScaledLength);
}

bool combine_packed(CalcEntry& a, CalcEntry b, uint8_t op) {
  if (op == kMultiply && ii_new_pd_mul) return calc::mul_fit(a, b);
  if (op == kMultiply) return calc::mul_old(a, b);
  if (!calc::align(a, b)) return false;
  switch (op) {
    case kAdd: return pd_add(a.value, kPdWorkLen, b.value, kPdWorkLen);
    case kSubtract: return pd_sub(a.value, kPdWorkLen, b.value, kPdWorkLen);
    default: {
      const double divisor = calc::to_double(b);
      return divisor != 0 && calc::from_double(a, calc::to_double(a) / divisor);
    }
  }
}

bool combine(CalcEntry& a, CalcEntry& b, uint8_t op) {
  if (calc::is_binary(a) != calc::is_binary(b) && !(calc::to_packed(a) && calc::to_packed(b))) return false;
  return calc::is_binary(a) ? calc::combine_binary(a, b, op) : combine_packed(a, b, op);
}

// Stores a result into a binary field: at scale 0, rounded, within 32 bits.
bool store_binary(const CalcEntry& result, uint8_t* field) {
  int32_t v = 0;
  if (calc::is_binary(result)) v = static_cast<int32_t>(calc::binary_value(result));
  else if (!calc::to_int32(result, 0, &v)) return false;
  put_u32(field, 0, static_cast<uint32_t>(v));
  return true;
}

// Stores a result into a work field of 8 packed bytes and a scale byte:
// cut to 15 significant digits at the cost of fraction digits only.
bool store_packed(CalcEntry result, uint8_t* field) {
  if (!calc::to_packed(result)) return false;
  for (int pass = 0; pass < 2; ++pass) {
    const int excess = calc::digit_count(calc::packed_value(result)) - calc::kKeptDigits;
    if (excess <= 0) break;
    if (!calc::shift(result, -excess)) return false;
  }
  uint8_t packed[kScaledLength];
  if (!pd_set(packed, kScaledLength, result.value, kPdWorkLen)) return false;
  std::memcpy(field, packed, kScaledLength);
  field[kScaledLength] = result.scale;
  return true;
}

// The function of code f on x (and y for the two-argument ones); false on
// a math error of the run-time library or a result of 1e17 or more.
bool apply(uint8_t f, double x, double y, double* out) {
  std::feclearexcept(FE_ALL_EXCEPT);
  errno = 0;
  double r = 0;
  switch (f) {
    case 1: r = std::acos(x); break;
    case 2: r = std::asin(x); break;
    case 3: r = std::atan(x); break;
    case 4: r = std::cos(x); break;
    case 5: r = std::sin(x); break;
    case 6: r = std::tan(x); break;
    case 7: r = std::cosh(x); break;
    case 8: r = std::sinh(x); break;
    case 9: r = std::tanh(x); break;
    case 10: r = std::exp(x); break;
    case 11: r = std::log(x); break;
    case 12: r = std::log10(x); break;
    case 13: r = std::fmod(x, y); break;
    case 14: r = std::pow(x, y); break;
    case 15: r = std::sqrt(x); break;
    case 16: r = std::ceil(x); break;
    case 17: r = std::fabs(x); break;
    case 18: r = std::floor(x); break;
    case 19: r = std::atan2(x, y); break;
    default: return false;
  }
  if (errno != 0 || std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) || !std::isfinite(r)) return false;
  *out = r;
  return r < kResultLimit;
}

bool two_arguments(uint8_t f) { return f == 13 || f == 14 || f == 19; }

}  // namespace

void calc_push(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::calc_push>(blk);
  if (blk.calc_count >= kCalcStackDepth) ii_fail(ctx, blk, __LINE__, "calculation stack full");
  if (i.type != kBinary && i.type != kPacked && i.type != kScaled) ii_fail(ctx, blk, __LINE__, "bad operand type");
  if (!check(ctx, blk, load(blk.calc[blk.calc_count], blk.opnd[0], i.type))) return;
  ++blk.calc_count;
  advance(blk, inst::calc_push::kSize);
}

void calc_op(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::calc_op>(blk);
  need(ctx, blk, 2);
  if (i.op < kAdd || i.op > kDivide) ii_fail(ctx, blk, __LINE__, "bad operator");
  // In place: a failed operation leaves the level or goes on at the
  // OVERFLOW target, and every CALC empties the stack before it pushes.
  CalcEntry& b = top(blk);
  CalcEntry& a = blk.calc[blk.calc_count - 2];
  if (!check(ctx, blk, combine(a, b, i.op))) return;
  --blk.calc_count;
  advance(blk, inst::calc_op::kSize);
}

void calc_negate(ep_ctx& ctx, ii_blk& blk) {
  need(ctx, blk, 1);
  CalcEntry& e = top(blk);
  if (calc::is_binary(e)) {
    const int64_t v = -calc::binary_value(e);
    if (!check(ctx, blk, v >= INT32_MIN && v <= INT32_MAX)) return;
    calc::set_binary(e, static_cast<int32_t>(v));
  } else {
    uint8_t& last = e.value[kPdWorkLen - 1];
    const uint8_t sign = (last & 0x0F) == pd_negative_nibble() ? pd_positive_nibble() : pd_negative_nibble();
    last = static_cast<uint8_t>((last & 0xF0) | sign);
  }
  advance(blk, inst::calc_negate::kSize);
}

void calc_store(ep_ctx& ctx, ii_blk& blk) {
  need(ctx, blk, 2);
  const CalcEntry& result = top(blk);
  const CalcEntry& target = blk.calc[blk.calc_count - 2];
  uint8_t field[16];
  const int size = calc::is_binary(target) ? 4 : kScaledLength + 1;
  const bool ok = calc::is_binary(target) ? store_binary(result, field) : store_packed(result, field);
  if (!check(ctx, blk, ok)) return;
  std::memcpy(target.address, field, static_cast<size_t>(size));
  advance(blk, inst::calc_store::kSize);
}

void calc_function(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::calc_function>(blk);
  const int args = two_arguments(i.function) ? 2 : 1;
  need(ctx, blk, args);
  if (i.function < 1 || i.function > 19) ii_fail(ctx, blk, __LINE__, "bad function code");
  double x = calc::to_double(top(blk)), y = 0;
  if (args == 2) {
    y = x;
    --blk.calc_count;
    x = calc::to_double(top(blk));
  }
  double r = 0;
  CalcEntry result = top(blk);
  if (!check(ctx, blk, apply(i.function, x, y, &r) && calc::from_double(result, r))) return;
  top(blk) = result;
  advance(blk, inst::calc_function::kSize);
}

// 716 (calc_binary) runs inline (inline_handlers.h); its slow paths are here.
void detail::bad_binary_calc(ep_ctx& ctx, ii_blk& blk) { ii_fail(ctx, blk, __LINE__, "binary CALC without its fields or operator"); }
void detail::binary_calc_overflow(ep_ctx& ctx, ii_blk& blk) { ii_raise(blk, ctx, kRunError); }

void calc_to_packed(ep_ctx& ctx, ii_blk& blk) {
  const auto i = operands_of<inst::calc_to_packed>(blk);
  const int depth = i.top ? 1 : 2;
  need(ctx, blk, depth);
  CalcEntry& e = blk.calc[blk.calc_count - depth];
  if (!check(ctx, blk, calc::to_packed(e))) return;
  advance(blk, inst::calc_to_packed::kSize);
}

}  // namespace vorn::handlers

// Utility instructions that move and convert values between the stored
// forms of fields: binaries, packed decimals, 9-byte scaled values (8 bytes
// packed decimal and a scale byte), numeric text and logic values.
// Operand register 1 is the destination and 2 the source unless said
// otherwise; a value that does not fit is a numeric overflow (300540).
#include <cstring>

#include "conversions/packed_conversions.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

constexpr uint32_t kNegativeForUnsigned = 100550;
constexpr int kScaledDigits = 15;  // digits of an 8-byte packed value

// Raises the overflow; under OVERFLOW execution goes on at its target.
void overflow(ep_ctx& ctx, ii_blk& blk) { ii_raise(blk, ctx, kRunError); }

uint8_t* destination(ii_blk& blk) { return blk.opnd[0]; }
const uint8_t* source(const ii_blk& blk) { return blk.opnd[1]; }

int decimal_digits(__int128 v) {
  if (v < 0) v = -v;
  int n = 0;
  while (v) v /= 10, ++n;
  return n;
}

__int128 power_of_ten(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Stores v with scale as a 9-byte scaled value. Digits beyond 15 are
// dropped from the fraction; false when the fraction has fewer.
bool store_scaled(uint8_t* dst, __int128 v, int scale) {
  const int excess = decimal_digits(v) - kScaledDigits;
  if (excess > 0) {
    if (scale < excess) return false;
    v /= power_of_ten(excess);
    scale -= excess;
  }
  if (scale > 255 || !pd_from_int128(dst, 8, v)) return false;
  dst[8] = static_cast<uint8_t>(scale);
  return true;
}

// Numeric text with "." as the decimal character into a 16-byte packed
// value and its scale; false for a text that is no number.
bool parse_number(const uint8_t* text, uint16_t length, uint8_t* value, uint8_t* scale) {
  pd_desc d{value, kPdWorkLen, 0, 0};
  if (!pd_from_text(reinterpret_cast<const char*>(text), length, '.', &d)) return false;
  *scale = d.scale;
  return true;
}

bool is_logic_one(const uint8_t* value) { return value && value[0] == '1'; }

}  // namespace

// A binary of 1, 2 or 4 bytes in place of its register becomes a 16-byte
// packed value in the register's work register.
void bin_to_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::bin_to_pd i = operands_of<inst::bin_to_pd>(blk);
  const int reg = register_index(i.reg, "inst_bin_pd", __LINE__);
  if (reg < 0) return advance(blk, inst::bin_to_pd::kSize);
  const uint8_t* p = blk.opnd[reg];
  if (!p) ii_fail(ctx, blk, __LINE__, "inst_bin_pd() - no operand");
  int64_t v = 0;
  switch (i.length) {
    case 1: v = i.is_signed ? int64_t{static_cast<int8_t>(p[0])} : p[0]; break;
    case 2: v = i.is_signed ? int64_t{static_cast<int16_t>(get_u16(p, 0))} : get_u16(p, 0); break;
    default: v = i.is_signed ? int64_t{static_cast<int32_t>(get_u32(p, 0))} : get_u32(p, 0); break;
  }
  pd_from_int128(blk.work[reg], kPdWorkLen, v);
  blk.opnd[reg] = blk.work[reg];
  blk.len[reg] = kPdWorkLen;
  advance(blk, inst::bin_to_pd::kSize);
}

// The integer in the first word of work register 2 into operand 1 as a
// binary. The all-ones value of an unsigned width is refused.
void ib_94(ep_ctx& ctx, ii_blk& blk) {
  const inst::ib_94 i = operands_of<inst::ib_94>(blk);
  const uint32_t word = get_u32(blk.work[1], 0);
  const auto v = static_cast<int32_t>(word);
  bool fits = true;
  switch (i.length) {
    case 1: fits = i.is_signed ? v >= -128 && v <= 127 : v >= 0 && v < 255; break;
    case 2: fits = i.is_signed ? v >= -32768 && v <= 32767 : v >= 0 && v < 65535; break;
    default: fits = i.is_signed || word < 0xFFFFFFFFu; break;
  }
  if (!fits) return overflow(ctx, blk);
  switch (i.length) {
    case 1: destination(blk)[0] = static_cast<uint8_t>(word); break;
    case 2: put_u16(destination(blk), 0, static_cast<uint16_t>(word)); break;
    default: put_u32(destination(blk), 0, word); break;
  }
  advance(blk, inst::ib_94::kSize);
}

void scaled_to_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::scaled_to_pd i = operands_of<inst::scaled_to_pd>(blk);
  uint8_t* w = blk.work[1];
  if (!pd_set(w, kPdWorkLen, source(blk), 8) || !pd_shift(w, kPdWorkLen, int{i.scale} - source(blk)[8]) ||
      !pd_set(destination(blk), i.length, w, kPdWorkLen))
    return overflow(ctx, blk);
  advance(blk, inst::scaled_to_pd::kSize);
}

// Byte by byte from the first: an overlapping move repeats its pattern.
void move(ep_ctx&, ii_blk& blk) {
  const uint16_t n = operands_of<inst::move>(blk).length;
  for (uint16_t k = 0; k < n; ++k) destination(blk)[k] = source(blk)[k];
  advance(blk, inst::move::kSize);
}

void move_pad(ep_ctx&, ii_blk& blk) {
  const inst::move_pad i = operands_of<inst::move_pad>(blk);
  for (uint16_t k = 0; k < i.length; ++k) destination(blk)[k] = source(blk)[k];
  std::memset(destination(blk) + i.length, ' ', i.blanks);
  advance(blk, inst::move_pad::kSize);
}

void text_to_scaled(ep_ctx& ctx, ii_blk& blk) {
  uint8_t scale = 0;
  if (!parse_number(source(blk), operands_of<inst::text_to_scaled>(blk).source_length, blk.work[1], &scale) ||
      !store_scaled(destination(blk), pd_to_int128(blk.work[1], kPdWorkLen), scale))
    return overflow(ctx, blk);
  advance(blk, inst::text_to_scaled::kSize);
}

void pd_to_scaled(ep_ctx& ctx, ii_blk& blk) {
  const inst::pd_to_scaled i = operands_of<inst::pd_to_scaled>(blk);
  if (i.source_length < 1 || i.source_length > kPdWorkLen) ii_fail(ctx, blk, __LINE__, "inst_pd_scaled() - bad length");
  if (!store_scaled(destination(blk), pd_to_int128(source(blk), i.source_length), i.source_scale))
    return overflow(ctx, blk);
  advance(blk, inst::pd_to_scaled::kSize);
}

void pd_to_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::pd_to_pd i = operands_of<inst::pd_to_pd>(blk);
  if (!pd_set(destination(blk), i.length, source(blk), i.source_length)) return overflow(ctx, blk);
  advance(blk, inst::pd_to_pd::kSize);
}

void pd_rescale(ep_ctx& ctx, ii_blk& blk) {
  const inst::pd_rescale i = operands_of<inst::pd_rescale>(blk);
  const auto shift = static_cast<int32_t>(i.shift);
  const auto n = static_cast<int>(i.source_length), m = static_cast<int>(i.length);
  if (shift == 0) {
    if (!pd_set(destination(blk), m, source(blk), n)) return overflow(ctx, blk);
  } else if (!pd_set(blk.work[1], kPdWorkLen, source(blk), n) || !pd_shift(blk.work[1], kPdWorkLen, shift) ||
             !pd_set(destination(blk), m, blk.work[1], kPdWorkLen)) {
    return overflow(ctx, blk);
  }
  advance(blk, inst::pd_rescale::kSize);
}

// Numeric text into a 16-byte packed value at the target scale, in the
// work register of the register named.
void text_to_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::text_to_pd i = operands_of<inst::text_to_pd>(blk);
  if (i.reg < 1 || i.reg > kOperandRegisters) ii_fail(ctx, blk, __LINE__, "MOVE_PD_CHAR: Bad reg_no");
  const int reg = i.reg - 1;
  uint8_t scale = 0;
  if (!parse_number(source(blk), i.source_length, blk.work[reg], &scale) ||
      !pd_shift(blk.work[reg], kPdWorkLen, int{i.scale} - scale))
    return overflow(ctx, blk);
  // The register keeps its field: the move back (300) stores the work
  // register into it.
  advance(blk, inst::text_to_pd::kSize);
}

void move_byte(ep_ctx&, ii_blk& blk) {
  destination(blk)[0] = source(blk)[0];
  advance(blk, inst::move_byte::kSize);
}

// Logic "1" is 1 at the element's scale; anything else 0. The result waits
// in work register 2 for the binary store.
void log_to_bin(ep_ctx& ctx, ii_blk& blk) {
  const inst::log_to_bin i = operands_of<inst::log_to_bin>(blk);
  if (i.scale > 9) return overflow(ctx, blk);
  put_u32(blk.work[1], 0, i.digits && is_logic_one(source(blk)) ? ctl.pow10[i.scale] : 0);
  advance(blk, inst::log_to_bin::kSize);
}

void log_to_pd(ep_ctx& ctx, ii_blk& blk) {
  const inst::log_to_pd i = operands_of<inst::log_to_pd>(blk);
  const bool one = i.digits && is_logic_one(source(blk));
  if (i.scale > 30 || !pd_from_int128(blk.work[1], kPdWorkLen, one ? power_of_ten(static_cast<int>(i.scale)) : 0) ||
      !pd_set(destination(blk), static_cast<int>(i.length), blk.work[1], kPdWorkLen))
    return overflow(ctx, blk);
  advance(blk, inst::log_to_pd::kSize);
}

void log_to_scaled(ep_ctx&, ii_blk& blk) {
  const pd9& v = ctl.pd_consts[is_logic_one(source(blk)) ? kOne : kZero];
  std::memcpy(destination(blk), v.digits, 8);
  destination(blk)[8] = 0;
  advance(blk, inst::log_to_scaled::kSize);
}

// The language's shown yes or no character, or a blank, as a text of 32
// characters in work register 1.
void log_to_text(ep_ctx&, ii_blk& blk) {
  std::memset(blk.work[0], ' ', kWorkRegisterSize);
  const uint8_t v = source(blk)[0];
  if (v == '1') blk.work[0][0] = static_cast<uint8_t>(ctl.yes_no[1]);
  if (v == '0') blk.work[0][0] = static_cast<uint8_t>(ctl.yes_no[3]);
  advance(blk, inst::log_to_text::kSize);
}

// Numeric text to a 32-bit integer at the element's scale, rounded half up
// on the first digit beyond digits + scale, in the first word of work
// register 2.
void text_to_bin(ep_ctx& ctx, ii_blk& blk) {
  const inst::text_to_bin i = operands_of<inst::text_to_bin>(blk);
  const uint8_t* t = source(blk);
  uint16_t k = 0;
  while (k < i.source_length && t[k] == ' ') ++k;
  int64_t value = 0;
  int taken = 0, fraction = -1;
  bool negative = false;
  const int wanted = int{i.digits} + i.scale;
  for (; k < i.source_length; ++k) {
    const uint8_t c = t[k];
    if (c == '.' && fraction < 0) fraction = 0;
    else if (c == '-') negative = true;
    else if (c < '0' || c > '9') break;
    else if (taken == wanted || taken == 18) {
      if (c >= '5') ++value;
      break;
    } else {
      value = value * 10 + (c - '0');
      ++taken;
      if (fraction >= 0) ++fraction;
    }
  }
  for (int f = fraction < 0 ? 0 : fraction; f < i.scale; ++f) value *= 10;
  for (int f = i.scale; f < fraction; ++f) value = (value + 5) / 10;
  if (negative && i.is_signed != '1') {
    ii_raise(blk, ctx, kNegativeForUnsigned);
    return;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > (i.is_signed == '1' ? int64_t{INT32_MAX} : int64_t{UINT32_MAX}))
    return overflow(ctx, blk);
  put_u32(blk.work[1], 0, static_cast<uint32_t>(value));
  advance(blk, inst::text_to_bin::kSize);
}

void bin_to_log(ep_ctx&, ii_blk& blk) {
  const uint8_t length = operands_of<inst::bin_to_log>(blk).length;
  uint32_t v = 0;
  switch (length) {
    case 1: v = source(blk)[0]; break;
    case 2: v = get_u16(source(blk), 0); break;
    case 4: v = get_u32(source(blk), 0); break;
    default:
      sys_err("II", __LINE__, "inst_bin_to_log() - unexpected case switch");
      return advance(blk, inst::bin_to_log::kSize);
  }
  destination(blk)[0] = v ? '1' : '0';
  advance(blk, inst::bin_to_log::kSize);
}

// A source that holds its element's null value gives the destination
// element's null value, past the conversion.
void null_shortcut(ep_ctx& ctx, ii_blk& blk) {
  const inst::null_shortcut i = operands_of<inst::null_shortcut>(blk);
  auto null_value = [&](uint32_t reference, uint8_t kind) -> const uint8_t* {
    if (kind == 2) return data_address(ctx, reference);
    if (kind == 1 && process_seams.compiled_file_ref) return process_seams.compiled_file_ref(ctx.process, reference);
    return nullptr;
  };
  const uint8_t* source_null = null_value(i.source_null_value, i.source_null_kind);
  const uint8_t* null = null_value(i.null_value, i.null_kind);
  if (!source_null || !null) ii_fail(ctx, blk, __LINE__, "inst_null() - a null value names nothing");
  if (std::memcmp(source(blk), source_null, i.source_length) != 0) return advance(blk, inst::null_shortcut::kSize);
  std::memcpy(destination(blk), null, i.length);
  jump_to(ctx, blk, i.target);
}

// Blank stays blank; "0" and the language's no characters are false.
void alpha_to_log(ep_ctx&, ii_blk& blk) {
  const char c = static_cast<char>(source(blk)[0]);
  const bool is_false = c == ctl.logic_chars[1] || c == ctl.yes_no[2] || c == ctl.yes_no[3];
  destination(blk)[0] = c == ' ' ? ' ' : is_false ? '0' : '1';
  advance(blk, inst::alpha_to_log::kSize);
}

}  // namespace vorn::handlers

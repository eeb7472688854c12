/*
 * Builds move and conversion instructions by filling an instruction struct from plain arguments or
 * from the lengths, digits and scales of compiled elements, then emitting it into the sc context.
 * Most builders go through place; those with one instruction type per operand register go through
 * place_for_register, and both reject a null context before it is dereferenced. Calls append in
 * order, so a statement must call the builders in the order its code is to run. The null shortcut
 * is the exception: it reserves its own space, because one of its operands depends on where it
 * lands, and leaves a position in the context for the statement to fill in later.
 */
#include "compiler/move_builders.h"

#include <algorithm>

#include "core/core_calls.h"
#include "core/error_report.h"

namespace vorn {

namespace {

// The line reported is the one in this helper, whichever builder was called, so the report does
// not tell which builder got the null context.
bool context_ok(const sc* ctx) {
  if (ctx) return true;
  sys_err("IBFLD", __LINE__, "NULL sc pointer");
  return false;
}

template <typename Inst>
bool place(sc* ctx, const Inst& inst) {
  return context_ok(ctx) && sc_emit(*ctx, inst);
}

// One of a family of four instructions, by operand register.
template <typename R1, typename R2, typename R3, typename R4, typename Fill>
bool place_for_register(sc* ctx, uint8_t reg, Fill fill) {
  // The context is tested first, so a null one is reported once and the register is not looked at.
  // The register check must let through only 1 to 4, since the switch sends whatever is not 1, 2
  // or 3 to R4.
  if (!context_ok(ctx) || !sc_check_register(reg, "IBFLD", __LINE__)) return false;
  switch (reg) {
    case 1: return sc_emit(*ctx, fill(R1{}));
    case 2: return sc_emit(*ctx, fill(R2{}));
    case 3: return sc_emit(*ctx, fill(R3{}));
    default: return sc_emit(*ctx, fill(R4{}));
  }
}

template <typename R1, typename R2, typename R3, typename R4>
bool length_from_field(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum) {
  // The lambda is generic because each register has its own instruction type; the four types
  // passed must share the member names area, minimum and maximum.
  return place_for_register<R1, R2, R3, R4>(ctx, reg, [&](auto i) {
    i.area = ira;
    i.minimum = minimum;
    i.maximum = maximum;
    return i;
  });
}

// Empty text counts as blank too, since no character other than a space is found in it.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

uint8_t null_kind(const celem& e) { return e.is_work_field() ? kCelemWorkField : kCelemFileField; }

}  // namespace

bool bld_mov_alp(sc* ctx, uint16_t length) { return place(ctx, inst::move{.length = length}); }

bool bld_mov_alp_pad(sc* ctx, uint16_t length, uint16_t blanks) {
  return place(ctx, inst::move_pad{.length = length, .blanks = blanks});
}

bool bld_op132(sc* ctx) { return place(ctx, inst::move_byte{}); }

bool bld_mov_pd(sc* ctx, uint16_t length, uint16_t source_length) {
  return place(ctx, inst::pd_to_pd{.source_length = source_length, .length = length});
}

bool bld_mov_pd_scale(sc* ctx, const celem& dest, const celem& source) {
  // The shift is signed: scale 4 into scale 2 gives -2, stored as 0xFFFFFFFE, so whoever reads the
  // field must take it as a signed 32-bit value.
  const int32_t shift = int32_t{dest.scale()} - int32_t{source.scale()};
  return place(ctx, inst::pd_rescale{.source_length = source.length(),
                                     .length = dest.length(),
                                     .shift = static_cast<uint32_t>(shift)});
}

bool bld_op110(sc* ctx, const celem& dest) {
  return place(ctx, inst::scaled_to_pd{.length = dest.length(), .scale = dest.scale()});
}

bool bld_op118(sc* ctx, const celem& source) { return place(ctx, inst::text_to_scaled{.source_length = source.length()}); }

bool bld_op120(sc* ctx, uint8_t source_length, uint8_t source_scale) {
  return place(ctx, inst::pd_to_scaled{.source_scale = source_scale, .source_length = source_length});
}

bool bld_mov_pd_chr(sc* ctx, uint16_t source_length, uint8_t reg, uint8_t scale) {
  return place(ctx, inst::text_to_pd{.scale = scale, .source_length = source_length, .reg = reg});
}

bool bld_op134(sc* ctx, const celem& dest) { return place(ctx, inst::log_to_bin{.digits = dest.digits(), .scale = dest.scale()}); }

bool bld_op136(sc* ctx, const celem& dest) {
  return place(ctx, inst::log_to_pd{.length = dest.length(), .digits = dest.digits(), .scale = dest.scale()});
}

bool bld_op138(sc* ctx) { return place(ctx, inst::log_to_scaled{}); }

// The set-length instruction follows only if the conversion was placed; it gives register 1, the
// destination, the length 1.
bool bld_op142(sc* ctx) { return place(ctx, inst::log_to_text{}) && bld_op152(ctx, 1, 1); }

bool bld_op148(sc* ctx, uint16_t source_length, const celem& dest) {
  return place(ctx, inst::text_to_bin{.source_length = source_length,
                                      .digits = dest.digits(),
                                      .scale = dest.scale(),
                                      .is_signed = static_cast<uint8_t>(dest.chr("signed"))});
}

bool bld_bin_to_log(sc* ctx, uint8_t length) { return place(ctx, inst::bin_to_log{.length = length}); }

bool bld_alp_to_log(sc* ctx) { return place(ctx, inst::alpha_to_log{}); }

bool bld_op152(sc* ctx, uint16_t value, uint8_t reg) {
  return place_for_register<inst::set_len_1, inst::set_len_2, inst::set_len_3, inst::set_len_4>(ctx, reg, [&](auto i) {
    i.value = value;
    return i;
  });
}

// The limits are stored in the instruction as given; their order is not checked here.
bool bld_op160(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum) {
  return length_from_field<inst::len_pd_1, inst::len_pd_2, inst::len_pd_3, inst::len_pd_4>(ctx, ira, reg, minimum,
                                                                                           maximum);
}

bool bld_op168(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum) {
  return length_from_field<inst::len_bin_1, inst::len_bin_2, inst::len_bin_3, inst::len_bin_4>(ctx, ira, reg, minimum,
                                                                                               maximum);
}

bool bld_op176(sc* ctx, const celem& source, const celem& dest) {
  // Tested ahead of the cases that place nothing, so a null context fails even for a pair that
  // needs no shortcut.
  if (!context_ok(ctx)) return false;
  if (dt_is_alpha(source.type()) && dt_is_alpha(dest.type())) return true;
  if (dt_is_type11(dest.type())) return true;
  // This exemption is for numeric sources only: an alpha source with a blank null value still gets
  // a shortcut when the destination is numeric. Like the two returns above, it leaves
  // ctx->null_target unchanged.
  if (dt_is_numeric(source.type()) && blank(source.text("null_value"))) return true;
  CodePosition at;
  uint8_t* p = sc_inst_alloc(inst::null_shortcut::kSize, &at, *ctx);
  if (!p) return false;
  // The size is rounded up to a multiple of 4 to reach the next instruction's position, which is
  // taken to be in the same block.
  const CodePosition after{at.block, static_cast<uint16_t>(at.offset + round_up4(inst::null_shortcut::kSize))};
  encode(p, inst::null_shortcut{.length = dest.length(),
                                .null_value = dest.null_ref(),
                                .null_kind = null_kind(dest),
                                .source_length = source.length(),
                                .source_null_value = source.null_ref(),
                                .source_null_kind = null_kind(source),
                                .target = after});
  // The position is that of the target operand inside the instruction, not of the instruction
  // itself: a shortcut placed at offset 40 gives 64. The next shortcut placed overwrites it, so
  // the statement must use it before then.
  ctx->null_target = {at.block, static_cast<uint16_t>(at.offset + 24)};
  return true;
}

}  // namespace vorn

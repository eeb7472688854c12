/*
 * Builds the instructions that move and convert field values between text, packed, binary, logical
 * and scaled forms, and those that set operand lengths. Most builders copy lengths, digits and
 * scales from the element descriptions into one instruction and place it, after checking that a
 * context was given. Builders for a register family choose the opcode by register number.
 * Number-to-text conversion first derives an edit mask and compiles it, then places a length load
 * and the conversion. The null shortcut leaves the position of its jump target in the context for
 * later code to fill.
 */
#include "compiler/instructions/move_builders.h"

#include <algorithm>

#include "conversions/edit_mask.h"
#include "conversions/data_type_classes.h"
#include "core/error_report.h"

namespace vorn {

namespace {

bool context_ok(const sc* ctx) {
  if (ctx) return true;
  sys_err("IBFLD", __LINE__, "NULL sc pointer");
  return false;
}

// The check comes first because sc_emit takes the context by reference, and a null pointer must
// not be dereferenced.
template <typename Inst>
bool place(sc* ctx, const Inst& inst) {
  return context_ok(ctx) && sc_emit(*ctx, inst);
}

// One of a family of four instructions, by operand register.
template <typename R1, typename R2, typename R3, typename R4, typename Fill>
bool place_for_register(sc* ctx, uint8_t reg, Fill fill) {
  // The register check lets only 1 to 4 through, which is why the default case below can stand for
  // register 4.
  if (!context_ok(ctx) || !sc_check_register(reg, "IBFLD", __LINE__)) return false;
  switch (reg) {
    case 1: return sc_emit(*ctx, fill(R1{}));
    case 2: return sc_emit(*ctx, fill(R2{}));
    case 3: return sc_emit(*ctx, fill(R3{}));
    default: return sc_emit(*ctx, fill(R4{}));
  }
}

// The packed and binary length families share their operand names, so one generic lambda fills
// whichever instruction the register selects. The minimum and maximum are stored as given, without
// a check that they are in order.
template <typename R1, typename R2, typename R3, typename R4>
bool length_from_field(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum) {
  return place_for_register<R1, R2, R3, R4>(ctx, reg, [&](auto i) {
    i.area = ira;
    i.minimum = minimum;
    i.maximum = maximum;
    return i;
  });
}

// An empty text counts as blank too, since the search finds no other character in it.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

uint8_t null_kind(const celem& e) { return e.is_work_field() ? kCelemWorkField : kCelemFileField; }

// Drops trailing blanks. For a mask of blanks alone the search gives npos, and npos + 1 wraps to
// 0, so the result is an empty mask.
std::string_view trimmed_mask(const celem& e) {
  std::string_view mask = e.text("edit_mask");
  return mask.substr(0, mask.find_last_not_of(' ') + 1);
}

// The numeric kind of 146's source: binary by length and sign, packed, or
// a scaled value (8 packed bytes and a scale byte). False for a binary
// length the kinds do not have.
bool num_kind(const celem& e, uint8_t& kind) {
  // These are element type codes: type 5 is split by length and sign, type 12 is the scaled form,
  // and every other type is treated as packed without a check.
  constexpr uint8_t kTypeBinary = 5, kTypePackedScaled = 12;
  if (e.type() == kTypeBinary) {
    const bool s = e.is_signed();
    switch (e.length()) {
      case 1: kind = s ? kNumSigned8 : kNumUnsigned8; return true;
      case 2: kind = s ? kNumSigned16 : kNumUnsigned16; return true;
      case 4: kind = s ? kNumSigned32 : kNumUnsigned32; return true;
      default: return false;
    }
  }
  kind = e.type() == kTypePackedScaled ? kNumPackedScaled : kNumPacked;
  return true;
}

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
  // Widened to signed before subtracting so the difference can be negative. From scale 4 to scale
  // 2 the shift is -2, which is stored in the unsigned operand as 4294967294; from scale 2 to
  // scale 4 it is 2.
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

// The text of a logical value is one character long, so length 1 is loaded into register 1 right
// after the conversion. The load is skipped when the conversion could not be placed.
bool bld_op142(sc* ctx) { return place(ctx, inst::log_to_text{}) && bld_op152(ctx, 1, 1); }

bool bld_op148(sc* ctx, uint16_t source_length, const celem& dest) {
  // The sign operand holds the character of the element's "signed" attribute, not a 0 or 1 made
  // from it.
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

bool bld_op160(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum) {
  return length_from_field<inst::len_pd_1, inst::len_pd_2, inst::len_pd_3, inst::len_pd_4>(ctx, ira, reg, minimum,
                                                                                           maximum);
}

bool bld_op168(sc* ctx, uint32_t ira, uint8_t reg, uint16_t minimum, uint16_t maximum) {
  return length_from_field<inst::len_bin_1, inst::len_bin_2, inst::len_bin_3, inst::len_bin_4>(ctx, ira, reg, minimum,
                                                                                               maximum);
}

// Gives one bit for the justification, with 1 for any value outside 1 to 4, and adds 128 when
// blank_handling is '1'. The bits do not follow the order of the values: 2 gives 8 and 3 gives 4,
// so justification 2 with blank handling gives 136.
uint8_t justification_flags(const celem& e) {
  uint8_t flags = 1;
  switch (e.num("justification")) {
    case 1: flags = 2; break;
    case 2: flags = 8; break;
    case 3: flags = 4; break;
    case 4: flags = 16; break;
    default: break;
  }
  return e.chr("blank_handling") == '1' ? static_cast<uint8_t>(flags | 128) : flags;
}

bool bld_fmt_alp(sc* ctx, const celem& e, uint8_t reg) {
  return place(ctx, inst::text_to_alpha{.length = e.length(),
                                        .reg = reg,
                                        .pad = static_cast<uint8_t>(e.chr("pad_char")),
                                        .justification = justification_flags(e),
                                        .mask = trimmed_mask(e)});
}

bool bld_op182(sc* ctx, const celem& dest, uint16_t source_length) {
  return place(ctx, inst::format_alpha{.source_length = source_length,
                                       .length = dest.length(),
                                       .pad = static_cast<uint8_t>(dest.chr("pad_char")),
                                       .justification = justification_flags(dest),
                                       .mask = trimmed_mask(dest)});
}

// Writes one nine fewer than the digits, then a 0 so that at least one digit position remains,
// then the decimals and a place for the sign. Five digits, scale 2 and signed give "99990.99-";
// zero digits and one digit both give "0".
std::string num_to_alp_mask(const celem& e) {
  constexpr size_t kMostNines = 16;  // the run of nines the mask is cut from
  // The test for zero keeps the subtraction from wrapping to a huge count. Both runs stop at 16
  // nines, so 18 digits give 17 integer positions.
  std::string mask(std::min<size_t>(e.digits() > 0 ? e.digits() - 1u : 0u, kMostNines), '9');
  mask += '0';
  if (e.scale() != 0) mask += '.' + std::string(std::min<size_t>(e.scale(), kMostNines), '9');
  if (e.is_signed()) mask += '-';
  return mask;
}

bool bld_num_to_alp(sc* ctx, const celem& e) {
  // Checked here as well as in the placing helpers, because the context is dereferenced directly
  // further down.
  if (!context_ok(ctx)) return false;
  uint8_t kind = 0;
  if (!num_kind(e, kind)) {
    sys_err("IBFLD", __LINE__, "ibfld, bld_num_to_alp entered default in switch");
    return false;
  }
  const std::string mask = num_to_alp_mask(e);
  cnv_num_area area;
  // The mask is compiled before anything is placed, so a mask that fails leaves no stray length
  // load in the code. The position counts, sign form and point flag it yields become operands of
  // the conversion.
  if (!num_mask_area(area, kind, e.digits(), e.scale(), e.is_signed(), mask)) {
    sys_err("IBFLD", __LINE__, "bld_num_to_alp() - mask %s does not compile", mask.c_str());
    return false;
  }
  constexpr uint8_t kTypePackedScaled = 12;
  // Register 1 receives the length of the mask, which is the length of the text produced: 9 for
  // "99990.99-". It is placed before the conversion, and the conversion is left out if it fails.
  return bld_op152(ctx, static_cast<uint16_t>(mask.size()), 1) &&
         sc_emit(*ctx, inst::num_to_text{.kind = kind,
                                         .digits = e.digits(),
                                         .scale = e.scale(),
                                         .mask_positions = area.positions,
                                         .mask_int_positions = area.int_positions,
                                         .mask_dec_positions = area.dec_positions,
                                         .mask_sign_form = area.sign_form,
                                         .has_scale = e.scale() != 0,
                                         .mask_has_point = area.has_point,
                                         .not_scaled = e.type() != kTypePackedScaled,
                                         .source_length = e.length(),
                                         .mask = mask});
}

// Places a test that lets a null source skip the normal conversion, unless the field types make it
// unnecessary. True therefore means either placed or not needed, and in the second case
// null_target keeps its earlier value, so a caller cannot tell from the result whether there is a
// new target to fill.
bool bld_op176(sc* ctx, const celem& source, const celem& dest) {
  if (!context_ok(ctx)) return false;
  // Between two alpha fields no shortcut is placed, whatever null values they have.
  if (dt_is_alpha(source.type()) && dt_is_alpha(dest.type())) return true;
  if (dt_is_type11(dest.type())) return true;
  // A numeric source whose null value is blank gets no shortcut; a source that is not numeric goes
  // on even with a blank null value.
  if (dt_is_numeric(source.type()) && blank(source.text("null_value"))) return true;
  CodePosition at;
  uint8_t* p = sc_inst_alloc(inst::null_shortcut::kSize, &at, *ctx);
  if (!p) return false;
  // Computed from the position the allocator reported, since the placement may have opened a new
  // block. The jump first leads to the code right behind this instruction, a valid place even
  // before the real target is filled in. The size is rounded up to 4 as the allocator does, or the
  // target would fall inside the placed bytes.
  const CodePosition after{at.block, static_cast<uint16_t>(at.offset + round_up4(inst::null_shortcut::kSize))};
  encode(p, inst::null_shortcut{.length = dest.length(),
                                .null_value = dest.null_value_ref(),
                                .null_kind = null_kind(dest),
                                .source_length = source.length(),
                                .source_null_value = source.null_value_ref(),
                                .source_null_kind = null_kind(source),
                                .target = after});
  // The target operand lies 24 bytes into the encoded instruction. This offset must stay in step
  // with the instruction's layout, because later code writes the final position straight to it.
  ctx->null_target = {at.block, static_cast<uint16_t>(at.offset + 24)};
  return true;
}

}  // namespace vorn

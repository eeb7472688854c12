/*
 * Builds the instructions that move and convert field values, with operands taken from the
 * attributes of the source and destination elements. Most builders fill an instruction struct and
 * pass on the result of sc_emit; bld_op410 allocates its instruction and writes the texts in
 * itself, and bld_num_to_alp places two instructions. A false result means that an instruction was
 * not placed, so a caller has to stop there. The small helpers at the top and justification_flags
 * keep the attribute encodings the same across the builders.
 */
#include "compiler/field_builders.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/move_builders.h"
#include "conversions/edit_mask.h"
#include "core/error_report.h"

namespace vorn {

namespace {

// Type 12 is what the instructions call scaled; bld_num_to_alp tests for the same type when it
// sets not_scaled.
uint8_t type12_flag(const celem& e) { return e.type() == 12 ? 1 : 0; }

// The element's mask without its trailing blanks.
std::string_view mask_of(const celem& e) {
  // An all-blank mask comes back empty.
  std::string_view m = e.text("edit_mask");
  while (!m.empty() && m.back() == ' ') m.remove_suffix(1);
  return m;
}

uint8_t pad_of(const celem& e) { return static_cast<uint8_t>(e.chr("pad_char")); }

}  // namespace

bool bld_op250(sc& ctx, uint16_t length, uint16_t source_length, uint8_t blanks) {
  return sc_emit(ctx, inst::append{.length = length, .source_length = source_length, .blanks = blanks});
}

bool bld_op406(sc& ctx, uint16_t length, uint16_t source_length) {
  return sc_emit(ctx, inst::substring{.length = length, .source_length = source_length});
}

bool bld_op410(sc& ctx, std::string_view appl, std::string_view domain, uint16_t source_length, uint16_t length) {
  const inst::code_text i{.token_group = 0, .source_length = source_length, .length = length};
  uint8_t* p = sc_inst_alloc(static_cast<uint16_t>(encoded_size(i)), nullptr, ctx);
  if (!p) return false;
  // The application and domain are copied in after encode, so that its write of the instruction
  // cannot replace them.
  encode(p, i);
  std::memcpy(p + kCodeTextAppl, appl.data(), std::min<size_t>(appl.size(), 3));
  // Blanks go in first because the copy below may be shorter than the field; a longer domain is
  // cut to kCodeTextDomainLength.
  std::memset(p + kCodeTextDomain, ' ', kCodeTextDomainLength);
  std::memcpy(p + kCodeTextDomain, domain.data(), std::min(domain.size(), kCodeTextDomainLength));
  return true;
}

bool bld_op300(sc& ctx, uint16_t length) { return sc_emit(ctx, inst::unexpand{.length = length}); }

// A type 12 destination is sent with to_scaled 1 and scale 0, whatever scale the element has;
// other types send their own scale.
bool bld_op414(sc& ctx, const celem& source, const celem& dest) {
  return sc_emit(ctx, inst::bin_to_packed{.source_length = source.length(),
                                          .source_signed = source.is_signed() ? uint8_t{1} : uint8_t{0},
                                          .source_scale = source.scale(),
                                          .to_scaled = type12_flag(dest),
                                          .length = dest.length(),
                                          .scale = static_cast<uint16_t>(dest.type() == 12 ? 0 : dest.scale())});
}

// The source is given by loose values, so no source element is needed, and the caller decides
// whether it counts as scaled.
bool bld_op416(sc& ctx, const celem& dest, bool from_scaled, uint16_t source_length, uint8_t source_scale) {
  return sc_emit(ctx, inst::packed_to_bin{.length = dest.length(),
                                          .is_signed = dest.is_signed() ? uint8_t{1} : uint8_t{0},
                                          .scale = dest.scale(),
                                          .from_scaled = from_scaled ? uint8_t{1} : uint8_t{0},
                                          .source_length = source_length,
                                          .source_scale = source_scale});
}

// The destination comes first here, the reverse of bld_op414. Both are celem, so swapped arguments
// would still compile.
bool bld_op418(sc& ctx, const celem& dest, const celem& source) {
  return sc_emit(ctx, inst::bin_to_bin{.length = dest.length(),
                                       .is_signed = dest.is_signed() ? uint8_t{1} : uint8_t{0},
                                       .scale = dest.scale(),
                                       .source_length = source.length(),
                                       .source_signed = source.is_signed() ? uint8_t{1} : uint8_t{0},
                                       .source_scale = source.scale()});
}

// Only type 8 counts as packed and keeps its length and scale. With length 5 and scale 2, type 8
// sends 5 and 2, and another type sends 4 and 0. For those other types the length must be at least
// 1, since one is taken off.
bool bld_op424(sc& ctx, uint8_t type, uint16_t length, uint8_t scale) {
  const bool packed = type == 8;
  return sc_emit(ctx, inst::num_to_log{.source_length = static_cast<uint8_t>(packed ? length : length - 1),
                                       .packed = packed ? uint8_t{1} : uint8_t{0},
                                       .scale = packed ? scale : uint8_t{0}});
}

// Sets exactly one of the low bits for the justification, 1 when the number is not 1 to 4, and
// adds 128 when blank_handling is '1'. The bits do not follow the numbers: 2 gives 8 and 3 gives
// 4, so justification 2 with blank handling gives 136.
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

// Converts a number to text through a mask made up here from the source's digits, scale and sign.
// For type 5, odd kinds are signed and even ones unsigned, by length; a length other than 1, 2 or
// 4 is an internal error and places nothing.
bool bld_num_to_alp(sc& ctx, const celem& source) {
  uint8_t kind = 0;
  const bool is_signed = source.is_signed();
  switch (source.type()) {
    case 5:
      switch (source.length()) {
        case 1: kind = is_signed ? 1 : 2; break;
        case 2: kind = is_signed ? 3 : 4; break;
        case 4: kind = is_signed ? 5 : 6; break;
        default:
          sys_err("IBFLD", __LINE__, "ibfld, bld_num_to_alp entered default in switch");
          return false;
      }
      break;
    case 8: kind = 7; break;
    default: kind = 8; break;
  }
  // The limits of 16 hold for the mask only; the instruction still carries the element's own
  // digits and scale.
  const int digits = std::clamp<int>(source.digits(), 1, 16);
  // The last position before the point is '0', the others '9'. Signed with 5 digits and scale 2
  // gives 99990.99-, so n is 9; unsigned with 1 digit and scale 0 gives just 0.
  std::string mask(static_cast<size_t>(digits - 1), '9');
  mask += '0';
  if (source.scale() != 0) mask += "." + std::string(std::min<size_t>(source.scale(), 16), '9');
  if (is_signed) mask += '-';
  const auto n = static_cast<uint16_t>(mask.size());
  MaskPlan plan;
  plan_num_mask(mask.data(), n, true, plan);
  // bld_op152 is given the mask's length and has to come first; if it fails, the conversion is not
  // placed.
  return bld_op152(&ctx, n, 1) &&
         sc_emit(ctx, inst::num_to_text{.kind = kind,
                                        .digits = source.digits(),
                                        .scale = source.scale(),
                                        .mask_positions = static_cast<uint8_t>(plan.int_positions + plan.dec_positions),
                                        .mask_int_positions = static_cast<uint8_t>(plan.int_positions),
                                        .mask_dec_positions = static_cast<uint8_t>(plan.dec_positions),
                                        .mask_sign_form = plan.sign_form,
                                        .has_scale = source.scale() != 0 ? uint8_t{1} : uint8_t{0},
                                        .mask_has_point = plan.point >= 0 ? uint8_t{1} : uint8_t{0},
                                        .not_scaled = source.type() != 12 ? uint8_t{1} : uint8_t{0},
                                        .source_length = source.length(),
                                        .mask = mask});
}

bool bld_fmt_alp(sc& ctx, const celem& dest, uint8_t reg) {
  return sc_emit(ctx, inst::text_to_alpha{.length = dest.length(),
                                          .reg = reg,
                                          .pad = pad_of(dest),
                                          .justification = justification_flags(dest),
                                          .mask = mask_of(dest)});
}

// Takes pad, justification and mask from the destination just as bld_fmt_alp does, but carries a
// source length where that one carries reg.
bool bld_op182(sc& ctx, const celem& dest, uint16_t source_length) {
  return sc_emit(ctx, inst::format_alpha{.source_length = source_length,
                                         .length = dest.length(),
                                         .pad = pad_of(dest),
                                         .justification = justification_flags(dest),
                                         .mask = mask_of(dest)});
}

}  // namespace vorn

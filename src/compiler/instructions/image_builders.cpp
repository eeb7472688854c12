/*
 * Turns a statement's field, verb and options into image instructions and places them through
 * sc_emit. Names are first padded with blanks to the fixed operand widths, then the remaining
 * operands are filled in and the finished instruction is encoded in one step. Attribute verbs get
 * their masks before anything is placed, so a verb without masks leaves the code unchanged. No
 * state is kept here: the condition width and the code position both come from the context. DEFINE
 * is the one case that places two instructions in a row.
 */
#include "compiler/instructions/image_builders.h"

#include <algorithm>
#include <array>

#include "core/characteristic_bits.h"
#include "core/error_report.h"
#include "core/statement_verbs.h"

namespace vorn {

namespace {

// Starts from N blanks and copies at most N characters over them, so a short text is padded on the
// right and a longer one is cut without a report: "AB" in three places becomes "AB ", and "ABCD"
// becomes "ABC".
template <size_t N>
std::array<char, N> fixed(std::string_view text) {
  std::array<char, N> out;
  out.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), out.begin());
  return out;
}

// The application and name operands every image instruction with a field
// has, under the same names.
template <typename Inst>
Inst with_field(Inst i, const ImageField& field) {
  i.application = fixed<3>(field.appl);
  i.name = fixed<22>(field.name);
  return i;
}

// Takes the condition width from the context at the moment of placing, so ctx.cond_width must
// already hold the value for this statement when the builder is called.
template <typename Inst>
bool emit_cursor(sc& ctx, const ImageField& field) {
  Inst i = with_field(Inst{}, field);
  i.width = ctx.cond_width;
  return sc_emit(ctx, i);
}

// The masks of the verb, or an internal error.
bool masks_of(uint16_t verb, AttributeMasks& out) {
  if (bld_msks(verb, out)) return true;
  sys_err("IBIMG", __LINE__, "ibimg, bld_msks entered default in switch");
  return false;
}

// An attribute instruction's masks, output flag and verb, which 614, 616
// and 618 name alike; false for a verb without masks.
template <typename Inst>
bool with_masks(Inst& i, uint16_t verb, uint8_t output) {
  AttributeMasks m;
  // Returns before any operand is written when the verb has no masks; the callers join this result
  // with && so that no instruction is placed then.
  if (!masks_of(verb, m)) return false;
  i.mask_1 = m.shown;
  i.mask_2 = m.change;
  i.mask_3 = m.where_set;
  i.output = output;
  i.verb = verb;
  return true;
}

}  // namespace

bool bld_msks(uint16_t verb, AttributeMasks& out) {
  switch (verb) {
    // BLINK and BRIGHT show their own bit and take away the other's.
    case kVerbBlink: out = {chr::kBlink, chr::kBlink, chr::kBright}; return true;
    case kVerbBright: out = {chr::kBright, chr::kBright, chr::kBlink}; return true;
    // DIM shows no bit of its own: it changes the bright bit while showing 0, which takes
    // brightness away, and also covers blink where that is set.
    case kVerbDim: out = {0, chr::kBright, chr::kBlink}; return true;
    case kVerbInverse: out = {chr::kInverse, chr::kInverse, 0}; return true;
    // The complement has zeros exactly at the bits named by the change mask, so the verb takes
    // those bits away. NO ULINE and NORMAL work the same way, while OK INPUT, ULINE and INVERSE
    // show the bits themselves.
    case kVerbNoInput: out = {~chr::kInputBits, chr::kInputBits, 0}; return true;
    case kVerbNoUline: out = {~chr::kUnderline, chr::kUnderline, 0}; return true;
    case kVerbNormal: out = {~chr::kInverse, chr::kInverse, 0}; return true;
    case kVerbOkInput: out = {chr::kInputBits, chr::kInputBits, 0}; return true;
    case kVerbUline: out = {chr::kUnderline, chr::kUnderline, 0}; return true;
    default: return false;
  }
}

// Each register has its own opcode, so the number selects an instruction type and is not stored as
// an operand.
bool bld_ld_reg(sc& ctx, uint8_t reg, uint16_t value) {
  switch (reg) {
    case 1: return sc_emit(ctx, inst::ld_reg_1{.value = value});
    case 2: return sc_emit(ctx, inst::ld_reg_2{.value = value});
    case 3: return sc_emit(ctx, inst::ld_reg_3{.value = value});
    case 4: return sc_emit(ctx, inst::ld_reg_4{.value = value});
    default:
      sys_err("IBIMG", __LINE__, "ibimg, bld_ld_reg entered default in switch");
      return false;
  }
}

bool bld_img_cursor(sc& ctx, CursorForm form, bool position, const ImageField& field) {
  switch (form) {
    case CursorForm::nothing:
      return position ? emit_cursor<inst::position_xy>(ctx, field) : emit_cursor<inst::at_field_any>(ctx, field);
    // Answers false for POSITION without reporting an error and without placing anything; the
    // caller has to reject that combination itself.
    case CursorForm::application:
      // POSITION has no instruction for an application alone.
      return !position && emit_cursor<inst::at_field_appl>(ctx, field);
    case CursorForm::field:
      return position ? emit_cursor<inst::position_field>(ctx, field) : emit_cursor<inst::at_field>(ctx, field);
    case CursorForm::occurrence:
      return position ? emit_cursor<inst::position_occ>(ctx, field) : emit_cursor<inst::at_field_occ>(ctx, field);
    case CursorForm::item:
      return position ? emit_cursor<inst::position_item>(ctx, field) : emit_cursor<inst::at_field_item>(ctx, field);
  }
  // Reached only for a value outside the enumeration, since every named form returns from the
  // switch.
  return false;
}

bool bld_img_616(sc& ctx, uint16_t verb, uint8_t output) {
  inst::attr_all i{};
  return with_masks(i, verb, output) && sc_emit(ctx, i);
}

bool bld_img_618(sc& ctx, uint16_t verb, const ImageField& field, uint32_t occ1, uint32_t occ2, uint8_t output) {
  inst::attr_field i = with_field(inst::attr_field{}, field);
  i.occurrence_1 = occ1;
  i.occurrence_2 = occ2;
  return with_masks(i, verb, output) && sc_emit(ctx, i);
}

bool bld_img_614(sc& ctx, uint16_t verb, const ImageField& field, uint8_t output) {
  inst::attr_field_regs i = with_field(inst::attr_field_regs{}, field);
  return with_masks(i, verb, output) && sc_emit(ctx, i);
}

bool bld_img_622(sc& ctx, bool blank, uint8_t output) {
  return sc_emit(ctx, inst::show_all{.blank = blank ? uint8_t{1} : uint8_t{0}, .output = output});
}

bool bld_img_624(sc& ctx, bool blank, const ImageField& field, uint32_t occ1, uint32_t occ2, uint8_t output) {
  inst::show_field i = with_field(inst::show_field{}, field);
  i.occurrence_1 = occ1;
  i.occurrence_2 = occ2;
  i.blank = blank ? 1 : 0;
  i.output = output;
  return sc_emit(ctx, i);
}

bool bld_img_620(sc& ctx, bool blank, const ImageField& field, uint8_t output) {
  inst::show_field_regs i = with_field(inst::show_field_regs{}, field);
  i.blank = blank ? 1 : 0;
  i.output = output;
  return sc_emit(ctx, i);
}

bool bld_img_626(sc& ctx, uint32_t data_address, uint16_t length, MessageKind kind, bool in_field) {
  const auto k = static_cast<uint32_t>(kind);
  // With in_field set, data_address is ignored and the instruction carries 0 in its place, so the
  // text must already be reachable through operand register 1.
  if (in_field) return sc_emit(ctx, inst::message_field{.unused_address = 0, .length = length, .kind = k});
  return sc_emit(ctx, inst::message_text{.text = data_address, .length = length, .kind = k});
}

bool bld_img_define(sc& ctx, const ImageField& field, bool numbered, uint32_t file, RegisterLoad occurrence,
                    RegisterLoad item) {
  // The item number is settled first and the attach instruction follows directly. If the first
  // cannot be placed the attach is not tried, so it never stands without its partner.
  if (numbered) {
    inst::define_numbered n = with_field(inst::define_numbered{}, field);
    n.width = ctx.cond_width;
    if (!sc_emit(ctx, n)) return false;
  } else if (!sc_emit(ctx, inst::define_next{})) {
    return false;
  }
  inst::define_attach a = with_field(inst::define_attach{}, field);
  a.width = ctx.cond_width;
  a.file = file;
  // The enumeration values go into the instruction as numbers, so renumbering RegisterLoad would
  // change the compiled form.
  a.occurrence_load = static_cast<uint16_t>(occurrence);
  a.item_load = static_cast<uint16_t>(item);
  return sc_emit(ctx, a);
}

bool bld_img_644(sc& ctx, const ImageField& field, uint8_t kind) {
  inst::undefine i = with_field(inst::undefine{}, field);
  i.kind = kind;
  return sc_emit(ctx, i);
}

}  // namespace vorn

/*
 * Builds date instructions that carry their own compiled masks. Each date element goes through
 * compile_date_slot, which compiles its edit mask and writes descriptor and mask into the
 * instruction struct; after that sc_emit places the struct. The two steps are joined by &&, so a
 * mask that does not compile leaves the code block untouched. The templates hold the field layouts
 * shared by related instructions, and the public functions pick the instruction type by opcode.
 */
#include "compiler/instructions/date_builders.h"

#include <algorithm>
#include <cstring>

#include "compiler/instructions/move_builders.h"
#include "conversions/date_mask.h"

namespace vorn {

// The mask is blank-filled before the copy, so an edit mask shorter than kDateMaskMax ends in
// blanks and a longer one is cut. On success d.mask points into the caller's array, which
// therefore has to live as long as d is used.
bool compile_date_desc(const celem& e, date_desc& d, char (&mask)[kDateMaskMax]) {
  const std::string_view source = e.text("edit_mask");
  std::memset(mask, ' ', kDateMaskMax);
  std::memcpy(mask, source.data(), std::min<size_t>(source.size(), kDateMaskMax));
  d = date_desc{};
  d.mask = mask;
  d.mask_len = kDateMaskMax;
  d.hi = e.digits();
  d.lo = e.scale();
  d.type = e.type();
  d.h24 = 1;
  // Range, type and mask have to be in d before this call, which reads them; 0 means the mask was
  // refused.
  if (cv_cmpl_date_msk(&d) == 0) return false;
  // Set after the compile, so the element's own length stands whatever the compile left there.
  d.length = e.length();
  return true;
}

// Works in local storage, so desc and mask keep their old content when the compile fails. The
// descriptor's mask pointer refers to the local array, which ends with this call; the compiled
// text is therefore copied into the slot as well.
bool compile_date_slot(const celem& e, DateDescBytes& desc, DateMaskSlot& mask) {
  date_desc d;
  char compiled[kDateMaskMax];
  if (!compile_date_desc(e, d, compiled)) return false;
  store_date_desc(reinterpret_cast<uint8_t*>(desc.data()), d);
  std::memcpy(mask.data(), compiled, kDateMaskMax);
  return true;
}

namespace {

// The instructions whose fields are a descriptor and its mask only (202,
// 210, 220, 230).
template <typename Inst>
bool emit_one_date(sc& ctx, const celem& e) {
  // This length is the size of the instruction itself, not the length of the date.
  Inst i{.length = Inst::kSize};
  return compile_date_slot(e, i.desc, i.mask) && sc_emit(ctx, i);
}

// DATE ADD: the number's description and the unit's multiplier.
template <typename Inst>
bool emit_add(sc& ctx, const celem& date, const celem& number, uint32_t multiplier) {
  Inst i{.length = Inst::kSize,
         .multiplier = multiplier,
         .number_type = number.type(),
         .number_length = static_cast<uint8_t>(number.length()),
         .number_signed = static_cast<uint8_t>(number.is_signed() ? 1 : 0),
         .number_scale = number.scale()};
  return compile_date_slot(date, i.desc, i.mask) && sc_emit(ctx, i);
}

// DATE BTW: both dates and the unit's divisor.
template <typename Inst>
bool emit_between(sc& ctx, const celem& first, const celem& second, uint32_t divisor) {
  Inst i{.length = Inst::kSize, .divisor = divisor};
  // The order of the arguments matters: first fills slot 1 and second slot 2, matching operand
  // registers 1 and 2. Either mask failing stops the chain before placement.
  return compile_date_slot(first, i.desc_1, i.mask_1) && compile_date_slot(second, i.desc_2, i.mask_2) &&
         sc_emit(ctx, i);
}

// SET DAY and SET MNTH.
template <typename Inst>
bool emit_name(sc& ctx, const celem& dest, const celem& date, char unit) {
  // The destination contributes just its length; the compiled mask is that of the date being read.
  // Unit 'S' stores 1 in short_name, any other unit 0.
  Inst i{.length = Inst::kSize, .dest_length = dest.length(), .short_name = static_cast<uint8_t>(unit == 'S')};
  return compile_date_slot(date, i.desc, i.mask) && sc_emit(ctx, i);
}

}  // namespace

bool ib_date_op200(sc& ctx, const celem& date) {
  inst::date_now i{.length = inst::date_now::kSize};
  return compile_date_slot(date, i.desc, i.mask) && sc_emit(ctx, i);
}

// The opcode chooses the instruction type at run time; one outside the three cases answers false
// and places nothing.
bool ib_date_mask_op(sc& ctx, const celem& date, const celem& number, uint32_t multiplier, uint16_t opcode) {
  switch (opcode) {
    case inst::add_months::kOpcode: return emit_add<inst::add_months>(ctx, date, number, multiplier);
    case inst::add_days::kOpcode: return emit_add<inst::add_days>(ctx, date, number, multiplier);
    case inst::add_hundredths::kOpcode: return emit_add<inst::add_hundredths>(ctx, date, number, multiplier);
    default: return false;
  }
}

bool ib_date_2mask_op(sc& ctx, const celem& first, const celem& second, uint32_t divisor, uint16_t opcode) {
  switch (opcode) {
    case inst::months_between::kOpcode: return emit_between<inst::months_between>(ctx, first, second, divisor);
    case inst::days_between::kOpcode: return emit_between<inst::days_between>(ctx, first, second, divisor);
    case inst::hundredths_between::kOpcode:
      return emit_between<inst::hundredths_between>(ctx, first, second, divisor);
    default: return false;
  }
}

bool ib_date_op226(sc& ctx, const celem& dest, const celem& date, char unit) {
  return emit_name<inst::day_name>(ctx, dest, date, unit);
}

bool ib_date_op228(sc& ctx, const celem& dest, const celem& date, char unit) {
  return emit_name<inst::month_name>(ctx, dest, date, unit);
}

// The element e is the date side in each case, whether it is the source (202, 210, 230) or the
// destination (220).
bool bld_dat_cnv(sc& ctx, const celem& e, uint16_t opcode) {
  switch (opcode) {
    case inst::date_to_number::kOpcode: return emit_one_date<inst::date_to_number>(ctx, e);
    case inst::date_to_logic::kOpcode: return emit_one_date<inst::date_to_logic>(ctx, e);
    case inst::logic_to_date::kOpcode: return emit_one_date<inst::logic_to_date>(ctx, e);
    case inst::date_to_text::kOpcode: return emit_one_date<inst::date_to_text>(ctx, e);
    default: return false;
  }
}

// The sign is stored as the character '1' or '0' here, while DATE ADD stores the number 1 or 0.
bool bld_num_to_date(sc& ctx, const celem& date, const celem& number) {
  inst::number_to_date i{.length = inst::number_to_date::kSize,
                         .number_type = number.type(),
                         .number_signed = static_cast<uint8_t>(number.is_signed() ? '1' : '0'),
                         .number_length = static_cast<uint8_t>(number.length())};
  return compile_date_slot(date, i.desc, i.mask) && sc_emit(ctx, i);
}

bool bld_op218(sc& ctx, const celem& date, const celem& source) {
  inst::alpha_to_date i{.length = inst::alpha_to_date::kSize, .source_length = source.length()};
  return compile_date_slot(date, i.desc, i.mask) && sc_emit(ctx, i);
}

// Ranges that do not meet answer true with nothing placed, so true does not prove that an
// instruction exists. With a source of digits 3, scale 1 and a destination of digits 6, scale 4, 3
// < 4 ends the call; source digits 4 would share element 4 and go on.
bool bld_date_to_date(sc& ctx, const celem& dest, const celem& source) {
  // A date keeps its highest element in the digits byte, its lowest in the
  // scale byte.
  if (source.digits() < dest.scale() || source.scale() > dest.digits()) return true;
  inst::date_to_date i{.length = inst::date_to_date::kSize};
  if (!compile_date_slot(dest, i.desc, i.mask) || !compile_date_slot(source, i.source_desc, i.source_mask))
    return false;
  // The compiled masks are part of the comparison, so both have to be compiled first, even when
  // the result is a plain move.
  const bool same_layout = dest.digits() == source.digits() && dest.scale() == source.scale() &&
                           dest.length() == source.length() && dest.type() == source.type() && i.mask == i.source_mask;
  if (same_layout) return bld_mov_alp(&ctx, dest.length());
  return sc_emit(ctx, i);
}

}  // namespace vorn

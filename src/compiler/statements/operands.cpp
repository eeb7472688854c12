#include "compiler/statements/operands.h"

#include <cstring>
#include <string>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/move_builders.h"
#include "compiler/context/sums.h"
#include "compiler/statements/statement_compiler.h"
#include "conversions/universal_value.h"
#include "core/bytes.h"
#include "conversions/data_type_classes.h"
#include "core/error_report.h"

namespace vorn {

namespace {

constexpr std::string_view kSystemAppl = "0LA";
constexpr std::string_view kAlternateImage = "ALTERNATE IMAGE NUMBER";
constexpr uint16_t kOccNumber = 0;
constexpr uint16_t kOccField = 1;
constexpr uint16_t kOccNone = 2;
constexpr uint8_t kTypeBinary = 5;
constexpr size_t kNameOffset = 7;
constexpr size_t kNameLength = 22;
constexpr size_t kNullTextLength = 33;
constexpr uint32_t kSumEntrySize = 28;  // the run time's entry per sum number

bool fail(sc& ctx, uint32_t message) {
  ctx.message = message;
  return false;
}

bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// The field of "0LA" named by two characters, followed by 20 blanks.
bool system_field(sc& ctx, const uint8_t* two_chars, celem& out) {
  std::string name(reinterpret_cast<const char*>(two_chars), 2);
  name.resize(kNameLength, ' ');
  return pc_fld(*ctx.process, kSystemAppl, name, 0, out);
}

// An element rewritten to describe a binary number of its own length: the
// form in which an alpha field with number tokens takes its constants.
void as_token_number(uint8_t* delem) {
  const uint16_t length = get_u16(delem, kElement.field("length").offset);
  delem[kElement.field("data_type").offset] = kTypeBinary;
  delem[kElement.field("digits").offset] = length == 1 ? 3 : length == 2 ? 5 : 10;
  delem[kElement.field("decimals").offset] = 0;
  delem[kElement.field("signed").offset] = '1';
  put_u16(delem, kElement.field("token_len").offset, 0);
  char* mask = reinterpret_cast<char*>(delem + kElement.field("edit_mask").offset);
  std::memset(mask, ' ', kElement.field("edit_mask").length);
  std::memcpy(mask, "-1", 2);
}

// Writes the converted constant's description back into the element.
void describe_constant(celem& e, const cnv& block) {
  uint8_t* d = e.data();
  d[kElement.field("data_type").offset] = block.data_type;
  put_u16(d, kElement.field("length").offset, block.stored_len);
  if (!dt_is_numeric(block.data_type)) return;
  d[kElement.field("digits").offset] = block.num.total_digits;
  d[kElement.field("decimals").offset] = block.num.decimals;
  const FieldLayout& mask = kElement.field("edit_mask");
  std::memset(d + mask.offset, ' ', mask.length);
  std::memcpy(d + mask.offset, block.num.mask, std::min<size_t>(block.num.mask_len, mask.length));
}

// The parts of a field operand.
struct OperandParts {
  uint16_t occ_value;
  uint16_t occ_kind;
  std::string_view appl;
  std::string_view name;
};

OperandParts operand_parts(std::span<const uint8_t> operand) {
  return {get_u16(operand.data(), 0), get_u16(operand.data(), 2),
          std::string_view(reinterpret_cast<const char*>(operand.data()) + 4, 3),
          std::string_view(reinterpret_cast<const char*>(operand.data()) + kNameOffset, kNameLength)};
}

// Looks an operand's field up. A field of an application the build does
// not know gets, when a register is given, an abort instruction that
// raises 101910 at run time; the statement still fails to compile.
bool operand_field(sc& ctx, const OperandParts& o, uint8_t reg, celem& e) {
  pc& p = *ctx.process;
  if (pc_fld(p, o.appl, o.name, 0, e)) return true;
  if (p.status == kMsgNoApplication && reg != 0) {
    e.set_address(0);
    bld_abort(&ctx, kMsgNoApplication);
  }
  return fail(ctx, p.status);
}

bool load_field_address(sc& ctx, const celem& e, uint16_t occ_value, uint16_t occ_kind, uint8_t reg) {
  const bool plain_number = occ_kind == kOccNumber && occ_value <= 1;
  if (occ_kind == kOccNumber && !plain_number) {
    if (occ_value > e.num("occurs")) return fail(ctx, kMsgOccurrence);
    return bld_ld_occ(&ctx, e.address(), e.length(), occ_value, reg) || fail(ctx, kMsgOccurrence);
  }
  const bool loaded = bld_ld_addr(&ctx, e.address(), reg);
  if (loaded) return true;
  return fail(ctx, plain_number || occ_kind == kOccNone ? kMsgOccurrence : kMsgAddressNotLoaded);
}

}  // namespace

bool sc_prepare_cnst(const pc& p, const celem& e, cnv& block) {
  uint8_t delem[kDelem.size] = {};
  std::memcpy(delem, e.data(), kElement.size);
  const bool alpha = dt_is_alpha(e.type());
  if (!cv_get_cnv(block, delem, p.application, p.version)) {
    sys_err("SC", __LINE__, "sc_cmpl_cnst() - bad celem");
    return false;
  }
  if (alpha && block.alpha.token_kind != kCnvNoToken && !block.alpha.token_as_text) {
    as_token_number(delem);
    if (!cv_get_cnv(block, delem, p.application, p.version)) {
      sys_err("SC", __LINE__, "sc_cmpl_cnst() - bad celem");
      return false;
    }
  } else if (alpha) {
    block.alpha.token_kind = kCnvNoToken;
    block.alpha.token_handle = 0;
  }
  return true;
}

bool sc_convert_prepared(const cnv& prepared, std::string_view text, const celem& e, bool keep_element, cnv& block) {
  block = prepared;
  // A blank number takes the element's null value, when it has one. The
  // element's record is read only then: most values are not blank.
  std::string_view shown = text;
  if (blank(shown) && dt_is_numeric(e.type())) {
    const std::string_view null_text = e.text("null_value").substr(0, kNullTextLength);
    if (!blank(null_text)) shown = null_text;
  }
  while (shown.size() > 1 && shown.back() == ' ') shown.remove_suffix(1);
  uint8_t shared = 0;
  // A constant that keeps the element's description must be stored in the
  // element's own form, or the instructions built from that description
  // would read it by a length and type it does not have.
  return cv_text_universal(block, shown, keep_element ? 1 : 0, &shared, nullptr) && block.value &&
         block.stored_len != 0;
}

bool sc_convert_cnst(pc& p, std::string_view text, const celem& e, bool keep_element, cnv& block) {
  cnv prepared;
  return sc_prepare_cnst(p, e, prepared) && sc_convert_prepared(prepared, text, e, keep_element, block);
}

bool sc_cmpl_cnst(sc& ctx, std::string_view text, celem& e, bool keep_element) {
  pc& p = *ctx.process;
  if (blank(text) && e.is_work_field()) {
    e.set_address(e.null_ref());
    return true;
  }
  cnv block;
  if (!sc_convert_cnst(p, text, e, keep_element, block)) {
    e.set_address(0);
    return fail(ctx, kMsgBadConstant);
  }
  const auto* value = static_cast<const uint8_t*>(block.value);
  const uint32_t address = pc_put_cnst(p, std::span(value, block.stored_len));
  if (!keep_element) describe_constant(e, block);
  e.set_address(address);
  return address != 0 || fail(ctx, kMsgBadConstant);
}

bool sc_parse_opnd(sc& ctx, std::span<const uint8_t> operand, celem& e, uint8_t reg, uint8_t& kind,
                   uint32_t flags) {
  if (operand.size() < kFieldOperandSize) {
    sys_err("SC", __LINE__, "sc_parse_opnd() - operand outside the statement");
    return fail(ctx, kMsgBadConstant);
  }
  const OperandParts o = operand_parts(operand);
  const uint16_t occ_value = o.occ_value;
  const uint16_t occ_kind = o.occ_kind;
  if (blank(o.appl)) {
    kind = kOperandConstant;
    if (flags & kOpndNoConstant) return fail(ctx, kMsgConstantRefused);
    // The text length comes from the design: it must stay inside the
    // statement's operand area.
    const size_t length = (flags & kOpndTextLength) ? occ_value : kNameLength;
    if (length > operand.size() - kNameOffset) return fail(ctx, kMsgBadConstant);
    const std::string_view text(reinterpret_cast<const char*>(operand.data()) + kNameOffset, length);
    if (!sc_cmpl_cnst(ctx, text, e, flags & kOpndKeepElement)) return false;
    return reg == 0 || bld_cnst(&ctx, e.address(), reg) || fail(ctx, kMsgAddressNotLoaded);
  }
  kind = o.appl == kSystemAppl ? kOperandSystemField : kOperandField;
  if (kind == kOperandSystemField && o.name == kAlternateImage) ctx.flags |= kScUsesAlternateImage;
  if (!operand_field(ctx, o, reg, e)) return false;
  pc& p = *ctx.process;
  if (flags == kOpndNoConstant && e.num("role") == 1) return fail(ctx, kMsgConstantRefused);
  if (flags == kOpndCopy3 || flags == kOpndCopy2) {
    const uint32_t ira = pc_get_ira(p, o.appl, e.num("area_code"), flags == kOpndCopy3 ? 3 : 2, e.num("offset"));
    if (!ira) return fail(ctx, kMsgAddressNotLoaded);
    e.set_address(ira);
  }
  if (reg == 0) return true;
  if (occ_kind != kOccField) return load_field_address(ctx, e, occ_value, occ_kind, reg);
  // The occurrence field is looked up first, so that a statement naming a
  // missing one places nothing.
  celem occ;
  if (!system_field(ctx, operand.data(), occ)) return fail(ctx, kMsgOccurrence);
  if (!load_field_address(ctx, e, occ_value, occ_kind, reg)) return false;
  const auto maximum = static_cast<uint16_t>(e.num("occurs"));
  const bool placed = occ.type() == kTypeBinary ? bld_occ_bin(&ctx, occ.address(), reg, e.length(), maximum)
                                                : bld_occ_pd(&ctx, occ.address(), reg, e.length(), maximum);
  return placed || fail(ctx, kMsgOccurrenceLoad);
}

bool sc_parse_dest(sc& ctx, std::span<const uint8_t> operand, celem& e, uint8_t reg, uint8_t mode) {
  if (operand.size() < kFieldOperandSize) {
    sys_err("SC", __LINE__, "sc_parse_dest() - operand outside the statement");
    return fail(ctx, kMsgConstantRefused);
  }
  const OperandParts o = operand_parts(operand);
  if (blank(o.appl)) return fail(ctx, kMsgConstantRefused);
  if (!operand_field(ctx, o, reg, e)) return false;
  const uint16_t occ_value = o.occ_value;
  const uint16_t occ_kind = o.occ_kind;
  const auto count = static_cast<uint16_t>(e.num("occurs"));
  if (occ_kind == kOccNumber && occ_value > count) return fail(ctx, kMsgOccurrence);
  const uint16_t occurrence = occ_kind == kOccNumber && occ_value != 0 ? occ_value : 1;
  const uint16_t sum = pc_sum(*ctx.process, o.appl, e, occurrence, mode);
  if (sum == kNoSum || !bld_ib_184(&ctx, sum, reg)) return fail(ctx, kMsgOccurrence);
  if (occ_kind == kOccField) {
    // The register moves on to the sum entry of the occurrence the field
    // holds at run time.
    celem occ;
    if (!system_field(ctx, operand.data(), occ)) return fail(ctx, kMsgOccurrence);
    const bool placed = occ.type() == kTypeBinary ? bld_occ_bin(&ctx, occ.address(), reg, kSumEntrySize, count)
                                                  : bld_occ_pd(&ctx, occ.address(), reg, kSumEntrySize, count);
    if (!placed) return fail(ctx, kMsgOccurrenceLoad);
  }
  return bld_ib_186(&ctx, reg) || fail(ctx, kMsgOccurrenceLoad);
}

std::span<const uint8_t> sc_operand_at(const sc& ctx, size_t offset) {
  return std::span<const uint8_t>(ctx.stmt).subspan(offset);
}

bool sc_operand_failed(sc& ctx, uint32_t message) {
  if (ctx.message == kMsgNoApplication) return true;
  sc_error(ctx, ctx.message ? ctx.message : message);
  return false;
}

bool sc_cmpl_occ(sc& ctx, const uint8_t* count, uint8_t reg, int16_t minimum, int16_t maximum) {
  const auto value = static_cast<int16_t>(get_u16(count, 0));
  const uint16_t kind = get_u16(count, 2);
  if (kind == kOccNumber) {
    if (value < minimum || (maximum != 0 && value > maximum)) return false;
    return bld_op152(&ctx, static_cast<uint16_t>(value), reg);
  }
  if (kind == kOccField) {
    celem field;
    if (!system_field(ctx, count, field)) return false;
    // The run-time minimum is a count: a field's value below 0 is refused
    // whatever it says, so a negative minimum (no lower limit) is 0 there.
    // Taken as it is, INT16_MIN would be the count 32768.
    const auto lo = static_cast<uint16_t>(minimum < 0 ? 0 : minimum), hi = static_cast<uint16_t>(maximum);
    return field.type() == kTypeBinary ? bld_op168(&ctx, field.address(), reg, lo, hi)
                                       : bld_op160(&ctx, field.address(), reg, lo, hi);
  }
  return bld_op152(&ctx, static_cast<uint16_t>(minimum), reg);
}

}  // namespace vorn

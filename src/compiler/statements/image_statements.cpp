#include "compiler/statements/image_statements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/instructions/image_builders.h"
#include "compiler/statements/control_statements.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"

namespace vorn {

namespace {

constexpr size_t kOcc1At = 88;
constexpr size_t kApplAt = 92;
constexpr size_t kNameAt = 95;
constexpr size_t kNameLength = 22;
constexpr size_t kOcc2At = 118;
constexpr size_t kTextAt = 88;
constexpr size_t kTextLength = 64;
constexpr size_t kFrameByte = 31;
constexpr uint8_t kReportFrame = 14;  // byte 31 of a statement of an output process's report frame
constexpr uint16_t kOccNumber = 0;
constexpr uint16_t kOccField = 1;
constexpr uint16_t kOccNone = 2;
constexpr uint8_t kTypeBinary = 5;
constexpr std::string_view kSystemAppl = "0LA";
constexpr std::string_view kDefineFile = "DEFINE  ";
constexpr std::string_view kTempPrefix = "TEMP";

// The event points in which the verbs mean something: AT FIELD only where
// the cursor has left an item; the others where an image is shown.
constexpr std::initializer_list<uint8_t> kAtFieldPoints = {43};
constexpr std::initializer_list<uint8_t> kCursorPoints = {24, 41, 42, 43, 44, 61, 62};
constexpr std::initializer_list<uint8_t> kAttributePoints = {24, 41, 42, 43, 44, 46, 61, 62};

bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

std::string_view stmt_text(const sc& ctx, size_t at, size_t length) {
  return {reinterpret_cast<const char*>(ctx.stmt.data()) + at, length};
}

uint16_t verb_of(const sc& ctx) { return get_u16(ctx.stmt.data(), kStmt.field("verb").offset); }

// An occurrence operand: u16 value (or two characters naming its field),
// u16 kind.
struct Occurrence {
  const uint8_t* bytes = nullptr;
  uint16_t value = 0;
  uint16_t kind = kOccNone;
  // zero_absent: the attribute verbs also take a number 0 for none.
  bool absent(bool zero_absent = false) const {
    return (kind != kOccNumber && kind != kOccField) || (zero_absent && kind == kOccNumber && value == 0);
  }
  bool in_field() const { return kind == kOccField; }
  // The value an instruction carries: 1 for none.
  uint16_t literal(bool zero_absent = false) const { return absent(zero_absent) ? 1 : value; }
};

Occurrence occurrence_at(const sc& ctx, size_t at) {
  const uint8_t* b = ctx.stmt.data() + at;
  return {b, get_u16(b, 0), get_u16(b, 2)};
}

// The statement's field operand.
struct ImageOperand {
  ImageField field;
  Occurrence occ1, occ2;
  bool has_appl() const { return !blank(field.appl); }
  bool has_name() const { return !blank(field.name); }
  bool is_field() const { return has_appl() && has_name(); }
};

ImageOperand image_operand(const sc& ctx) {
  return {{stmt_text(ctx, kApplAt, 3), stmt_text(ctx, kNameAt, kNameLength)},
          occurrence_at(ctx, kOcc1At),
          occurrence_at(ctx, kOcc2At)};
}

// The event-point rule: a statement where its verb has no meaning is the
// no-operation, and compiles.
bool outside(const sc& ctx, std::initializer_list<uint8_t> allowed) {
  const uint8_t ep = ctx.stmt[kStmt.field("event_point").offset];
  return std::find(allowed.begin(), allowed.end(), ep) == allowed.end();
}
bool no_operation(sc& ctx) { return sc_emit(ctx, inst::nop{}) || sc_report(ctx, ctx.message); }

// Whether the attribute instructions work on a report: an output process,
// but not in its report frame's statements.
uint8_t output_flag(const sc& ctx) {
  return ctx.stmt[0] == kProcOutput && ctx.stmt[kFrameByte] != kReportFrame ? 1 : 0;
}

using FieldOperand = std::array<uint8_t, kFieldOperandSize>;

// A field operand of an application and a name (its first 22 characters,
// blank padded) without occurrence.
FieldOperand field_operand(std::string_view appl, std::string_view name) {
  FieldOperand operand;
  operand.fill(' ');
  put_u16(operand.data(), 0, 0);
  put_u16(operand.data(), 2, kOccNone);
  std::memcpy(operand.data() + 4, appl.data(), 3);
  std::memcpy(operand.data() + 7, name.data(), std::min(name.size(), kNameLength));
  return operand;
}

// The field operand parsed for its description only (nothing placed).
bool parse_field(sc& ctx, const ImageField& field, uint32_t flags) {
  const FieldOperand operand = field_operand(field.appl, field.name);
  celem e;
  uint8_t kind = 0;
  return sc_parse_opnd(ctx, operand, e, 0, kind, flags);
}

// ---- occurrences in operand registers

// An occurrence on its way into an operand register: a literal, or the
// "0LA" field that holds it, looked up before anything is placed so that a
// statement whose field is missing places nothing.
struct RegisterOccurrence {
  Occurrence occ;
  celem field;
  RegisterLoad load = RegisterLoad::literal;
};

bool resolve_occurrence(sc& ctx, const Occurrence& occ, RegisterOccurrence& out) {
  out.occ = occ;
  if (!occ.in_field()) return true;
  const FieldOperand operand =
      field_operand(kSystemAppl, std::string_view(reinterpret_cast<const char*>(occ.bytes), 2));
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, out.field, 0, kind, 0)) return false;
  out.load = out.field.type() == kTypeBinary ? RegisterLoad::integer_field : RegisterLoad::packed_field;
  return true;
}

// Register reg := the occurrence: the literal value, or 1 moved on by the
// field's value - 1 (the occurrence instruction over elements of length 1).
bool load_register(sc& ctx, uint8_t reg, const RegisterOccurrence& r, bool zero_absent) {
  if (r.load == RegisterLoad::literal) return bld_ld_reg(ctx, reg, r.occ.literal(zero_absent));
  if (!bld_ld_reg(ctx, reg, 1)) return false;
  const uint32_t at = r.field.address();
  return r.load == RegisterLoad::integer_field ? bld_occ_bin(&ctx, at, reg, 1, 0) : bld_occ_pd(&ctx, at, reg, 1, 0);
}

// The occurrences of a statement resolved; a missing occurrence field
// refuses the statement with `message`.
bool resolve_occurrences(sc& ctx, std::initializer_list<Occurrence> occs, RegisterOccurrence* out,
                         uint32_t message) {
  size_t n = 0;
  for (const Occurrence& o : occs) {
    if (resolve_occurrence(ctx, o, out[n++])) continue;
    err_report(ctx.message, "bad index PDF name", "IBIMG", __LINE__);
    return sc_report(ctx, message);
  }
  return true;
}

// ---- AT FIELD and POSITION

struct CursorStatement {
  CursorForm form;
  uint32_t builder_refusal;  // the message when its instruction cannot be placed
};

// The form the statement's operand has; false for none of them.
bool cursor_form(const ImageOperand& o, uint32_t statement_message, CursorStatement& out) {
  const bool occ1 = !o.occ1.absent(), occ2 = !o.occ2.absent();
  if (!o.has_appl() && !o.has_name() && !occ1 && !occ2) out = {CursorForm::nothing, kMsgCursorNothing};
  else if (o.has_appl() && !o.has_name() && !occ1 && !occ2) out = {CursorForm::application, kMsgCursorApplication};
  else if (!o.is_field() || (occ2 && !occ1)) return false;
  else if (!occ1) out = {CursorForm::field, kMsgCursorField};
  else if (!occ2) out = {CursorForm::occurrence, kMsgOccurrence};
  else out = {CursorForm::item, statement_message};
  return true;
}

// The occurrences into the lengths of registers 1 and 2, then the cursor
// instruction.
bool bld_img_602(sc& ctx, const ImageOperand& o, CursorForm form, bool position) {
  if (form == CursorForm::occurrence || form == CursorForm::item) {
    if (!sc_cmpl_occ(ctx, o.occ1.bytes, 1, 0, 0)) return false;
    if (form == CursorForm::item && !sc_cmpl_occ(ctx, o.occ2.bytes, 2, 0, 0)) return false;
  }
  return bld_img_cursor(ctx, form, position, o.field);
}

// ---- the attribute verbs, BLANK and DISPLAY

uint32_t attribute_message(uint16_t verb) {
  switch (verb) {
    case kVerbBlank: return kMsgBlank;
    case kVerbBlink: return kMsgBlink;
    case kVerbBright: return kMsgBright;
    case kVerbDim: return kMsgDim;
    case kVerbDisplay: return kMsgDisplay;
    case kVerbInverse: return kMsgInverse;
    case kVerbNoInput: return kMsgNoInput;
    case kVerbNoUline: return kMsgNoUline;
    case kVerbNormal: return kMsgNormal;
    case kVerbOkInput: return kMsgOkInput;
    default: return kMsgUline;
  }
}

bool shows(uint16_t verb) { return verb == kVerbBlank || verb == kVerbDisplay; }

// A field named by a statement the process cannot know at compile time
// (an application the build does not know): nothing to change.
bool attribute_of_field(sc& ctx, const ImageOperand& o, uint16_t verb, uint8_t output) {
  const uint32_t flags = verb == kVerbOkInput ? kOpndNoConstant : 0;
  if (!parse_field(ctx, o.field, flags)) {
    if (ctx.message == kMsgNoApplication) return no_operation(ctx);
    return sc_report(ctx, ctx.message ? ctx.message : attribute_message(verb));
  }
  const bool blank_item = verb == kVerbBlank;
  if (!o.occ1.in_field() && !o.occ2.in_field()) {
    const uint32_t occ1 = o.occ1.literal(true), occ2 = o.occ2.literal(true);
    const bool placed = shows(verb) ? bld_img_624(ctx, blank_item, o.field, occ1, occ2, output)
                                    : bld_img_618(ctx, verb, o.field, occ1, occ2, output);
    return placed || sc_report(ctx, attribute_message(verb));
  }
  RegisterOccurrence regs[2];
  if (!resolve_occurrences(ctx, {o.occ1, o.occ2}, regs, kMsgOccurrence)) return false;
  const bool placed = load_register(ctx, 1, regs[0], true) && load_register(ctx, 2, regs[1], true) &&
                      (shows(verb) ? bld_img_620(ctx, blank_item, o.field, output)
                                   : bld_img_614(ctx, verb, o.field, output));
  return placed || sc_report(ctx, attribute_message(verb));
}

// ---- DEFINE and UNDEFINE

// UNDEFINE's kind: what the statement names; 5 for a form it does not take.
uint8_t undefine_kind(const ImageOperand& o) {
  const bool occ1 = !o.occ1.absent(), occ2 = !o.occ2.absent();
  if (!o.has_name() && !occ1 && !occ2) return o.has_appl() ? 1 : 0;
  if (!o.is_field() || (occ2 && !occ1)) return 5;
  return occ2 ? 4 : occ1 ? 3 : 2;
}

// bld_img_644 with the occurrences it takes loaded first; reports its own
// refusal.
bool undefine_items(sc& ctx, const ImageOperand& o, uint8_t kind) {
  RegisterOccurrence regs[2];
  if (!resolve_occurrences(ctx, {o.occ1, o.occ2}, regs, kMsgUndefine)) return false;
  const bool placed = (kind < 3 || load_register(ctx, 1, regs[0], false)) &&
                      (kind < 4 || load_register(ctx, 2, regs[1], false)) && bld_img_644(ctx, o.field, kind);
  return placed || sc_report(ctx, kMsgUndefine);
}

// The register loads, 638 or 640, and 642; reports its own refusal.
bool bld_img_638(sc& ctx, const ImageOperand& o, uint32_t file) {
  const bool numbered = !o.occ2.absent();
  RegisterOccurrence regs[2];
  if (!resolve_occurrences(ctx, {o.occ1, o.occ2}, regs, kMsgDefine)) return false;
  const bool placed = load_register(ctx, 1, regs[0], false) && (!numbered || load_register(ctx, 2, regs[1], false)) &&
                      bld_img_define(ctx, o.field, numbered, file, regs[0].load,
                                     numbered ? regs[1].load : RegisterLoad::literal);
  return placed || sc_report(ctx, kMsgDefine);
}

// The reference of the record area of "0LA" DEFINE, which the process
// fills before the statement; 0 when the process cannot have it.
uint32_t define_record(pc& p) {
  std::array<uint8_t, kCap.size> cap{};
  std::array<uint8_t, kCfi.size> cfi{};
  if (!pc_ap(p, kSystemAppl, cap) || !pc_fi(p, cap, kDefineFile, cfi)) return 0;
  return get_u32(cfi.data(), kCfi.field("record_ref").offset);
}

// ---- the message verbs

MessageKind message_kind(uint16_t verb) {
  switch (verb) {
    case kVerbWarning: return MessageKind::warning;
    case kVerbError: return MessageKind::error;
    case kVerbCancel: return MessageKind::cancel;
    default: return MessageKind::message;
  }
}

uint32_t message_message(uint16_t verb) {
  switch (verb) {
    case kVerbWarning: return kMsgWarning;
    case kVerbError: return kMsgError;
    case kVerbCancel: return kMsgCancel;
    default: return kMsgMessage;
  }
}

// A text that starts with "TEMP" and names a work field of "0LA": its
// value into register 1, then 626. False, nothing placed, when no such
// field exists.
bool message_of_field(sc& ctx, std::string_view text, MessageKind kind, bool& placed) {
  // Its occurrence word pair is four blanks: the field's first occurrence.
  FieldOperand operand = field_operand(kSystemAppl, text);
  std::memset(operand.data(), ' ', 4);
  celem e;
  uint8_t operand_kind = 0;
  if (!pc_fld(*ctx.process, kSystemAppl, text.substr(0, kNameLength), 0, e)) return false;
  placed = sc_parse_opnd(ctx, operand, e, 1, operand_kind, 0) &&
           bld_img_626(ctx, 0, e.length(), kind, true);
  return true;
}

}  // namespace

bool cmpl_position(sc& ctx) {
  const bool position = verb_of(ctx) == kVerbPosition;
  ctx.message = position ? kMsgPosition : kMsgAtField;
  if (outside(ctx, position ? kCursorPoints : kAtFieldPoints)) return no_operation(ctx);
  const ImageOperand o = image_operand(ctx);
  CursorStatement form;
  if (!cursor_form(o, ctx.message, form) || (position && form.form == CursorForm::application))
    return sc_report(ctx, ctx.message);
  std::array<uint8_t, kCap.size> cap{};
  if (o.has_appl() && !pc_ap(*ctx.process, o.field.appl, cap)) return sc_report(ctx, kMsgCursorApplication);
  if (o.is_field() && !parse_field(ctx, o.field, 0)) return sc_report(ctx, ctx.message);
  return bld_img_602(ctx, o, form.form, position) || sc_report(ctx, form.builder_refusal);
}

bool sc_attr_verbs(sc& ctx) {
  const uint16_t verb = verb_of(ctx);
  ctx.message = attribute_message(verb);
  if (outside(ctx, kAttributePoints)) return no_operation(ctx);
  const ImageOperand o = image_operand(ctx);
  const bool whole_image = !o.has_appl();
  if (whole_image ? (o.has_name() || !o.occ1.absent(true) || !o.occ2.absent(true)) : !o.has_name())
    return sc_report(ctx, ctx.message);
  const uint8_t output = output_flag(ctx);
  if (!whole_image) return attribute_of_field(ctx, o, verb, output);
  const bool placed =
      shows(verb) ? bld_img_622(ctx, verb == kVerbBlank, output) : bld_img_616(ctx, verb, output);
  return placed || sc_report(ctx, ctx.message);
}

bool cmpl_define(sc& ctx) {
  const bool define = verb_of(ctx) == kVerbDefine;
  ctx.message = define ? kMsgDefine : kMsgUndefine;
  if (outside(ctx, kCursorPoints)) return no_operation(ctx);
  const ImageOperand o = image_operand(ctx);
  const uint8_t kind = undefine_kind(o);
  if (define ? (!o.is_field() || o.occ1.absent()) : kind > 4) return sc_report(ctx, ctx.message);
  std::array<uint8_t, kCap.size> cap{};
  if (o.has_appl() && !pc_ap(*ctx.process, o.field.appl, cap)) return sc_report(ctx, ctx.message);
  // A field that cannot be looked up stops the statement here: the
  // instructions would name an item no image can have.
  if (o.has_name() && !parse_field(ctx, o.field, 0)) return sc_report(ctx, ctx.message ? ctx.message : kMsgDefine);
  if (!define) return undefine_items(ctx, o, kind);
  const uint32_t file = define_record(*ctx.process);
  if (file == 0) return sc_report(ctx, kMsgDefine);
  return bld_img_638(ctx, o, file);
}

bool cmpl_message(sc& ctx) {
  const uint16_t verb = verb_of(ctx);
  ctx.message = message_message(verb);
  const MessageKind kind = message_kind(verb);
  std::string_view text = stmt_text(ctx, kTextAt, kTextLength);
  if (text.substr(0, kTempPrefix.size()) == kTempPrefix) {
    bool placed = false;
    if (message_of_field(ctx, text, kind, placed)) return placed || sc_operand_failed(ctx, ctx.message);
    // No work field of that name: the text is sent as it stands (a text
    // such as "TEMPERATURE TOO HIGH" is not lost).
  }
  const size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view(" ") : text.substr(0, end + 1);
  const uint32_t address =
      pc_put_cnst(*ctx.process, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (address == 0) return sc_report(ctx, ctx.message);
  return bld_img_626(ctx, address, static_cast<uint16_t>(text.size()), kind, false) || sc_report(ctx, ctx.message);
}

}  // namespace vorn

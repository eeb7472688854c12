/*
 * Turns the SET, APPEND, SET TEMP, SET TOT, STORE and RESTORE statements into run-time
 * instructions. Each entry point takes its operands from the record in ctx.stmt, has them parsed
 * into element descriptions, and picks builders by the types found there. The instructions share
 * one register convention: register 1 is the receiving side and register 2 the sending side, so a
 * statement that can run both ways swaps the registers rather than the instruction. ctx.message
 * gets the statement's own refusal number before the first parse. SET and SET TOT also bracket
 * their conversion with a null shortcut, whose jump target can be filled in only after the last
 * conversion instruction is placed.
 */
#include "compiler/statements/field_statements.h"

#include <array>
#include <climits>
#include <cstring>
#include <span>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/date_builders.h"
#include "compiler/instructions/field_builders.h"
#include "compiler/instructions/move_builders.h"
#include "compiler/statements/operands.h"
#include "compiler/context/sums.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "conversions/data_type_classes.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/statement_verbs.h"
#include "editors/statement_record.h"

namespace vorn {

namespace {

// Offset of the single byte that APPEND passes on to its instruction unchecked.
constexpr size_t kAppendBlanks = 148;

// The type classes of the conversion table.
enum class TypeClass { alpha, date, binary, packed, scaled, logic, other };

// The two predicates are asked before the switch, so a type they claim never reaches the numbered
// cases. A type nobody claims becomes other, which the conversions refuse.
TypeClass class_of(uint8_t type) {
  if (dt_is_alpha(type)) return TypeClass::alpha;
  if (dt_is_class3(type)) return TypeClass::date;
  switch (type) {
    case 5: return TypeClass::binary;
    case 8: return TypeClass::packed;
    case 12: return TypeClass::scaled;
    case 11: return TypeClass::logic;
    default: return TypeClass::other;
  }
}

// Returns false so that callers can write "placed || refused(...)": the error is then reported
// only when the placing failed.
bool refused(sc& ctx, uint32_t message) {
  sc_error(ctx, message);
  return false;
}

// An empty text counts as blank too. A zero byte is not a space, so a text that contains one is
// not blank.
bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// The null shortcut in front of a conversion, and the target it takes once
// the conversion is placed.
struct NullShortcut {
  // Where the four bytes of the jump target lie in the code; it stays kNoPosition when no shortcut
  // was needed.
  CodePosition target_field = kNoPosition;
  // The builder hands the target back through ctx.null_target, which is cleared first so that a
  // position left by an earlier statement is not taken for this one's. Call it after both operands
  // are parsed and before the conversion is placed.
  bool place(sc& ctx, const celem& source, const celem& dest) {
    ctx.null_target = kNoPosition;
    if (!bld_op176(&ctx, source, dest)) return false;
    target_field = ctx.null_target;
    return true;
  }
  // Points the shortcut at the position reached so far, so it must follow the last instruction of
  // the conversion. At block 2, offset 340, it writes 2 into bytes 0-1 and 340 into bytes 2-3.
  // Without a target there is nothing to fill and the call succeeds.
  bool close(sc& ctx) const {
    if (target_field.none()) return true;
    uint8_t* p = sc_code_at(ctx, target_field);
    if (!p) return false;
    const CodePosition here = ctx.position();
    put_u16(p, 0, here.block);
    put_u16(p, 2, here.offset);
    return true;
  }
};

// ---- SET ----

bool has_token_text(const celem& e) { return e.num("token_len") != 0; }

// Only the first stage for an alpha destination: convert() runs lay_out_alpha after it, which
// brings converted numbers, logic values and dates from a work register into the field.
bool into_alpha(sc& ctx, const celem& dest, const celem& src, std::string_view src_appl) {
  switch (class_of(src.type())) {
    case TypeClass::alpha:
      // A source of 5 bytes into a field of 8 moves 5 and pads 3. A source as long as the field or
      // longer moves just the field's length, so the excess is cut.
      return src.length() < dest.length() ? bld_mov_alp_pad(&ctx, src.length(), dest.length() - src.length())
                                          : bld_mov_alp(&ctx, dest.length());
    case TypeClass::binary:
      // The one case that uses src_appl: with a token text the instruction gets the application
      // and the field's ref_name in place of the plain number conversion.
      if (has_token_text(src))
        return bld_op410(ctx, src_appl, src.text("ref_name"), src.length(), dest.length());
      return bld_num_to_alp(&ctx, src);
    case TypeClass::packed:
    case TypeClass::scaled: return bld_num_to_alp(&ctx, src);
    case TypeClass::logic: return bld_op142(&ctx);
    case TypeClass::date: return bld_dat_cnv(ctx, src, inst::date_to_text::kOpcode);
    default: return false;
  }
}

// A date reaches a number as CCYYMMDDhhmmssth in a 16-byte packed value.
constexpr uint16_t kDateNumberLength = 16;

// Only half a conversion: callers follow it with an instruction that reads the result as a packed
// source of kDateNumberLength bytes.
bool date_number(sc& ctx, const celem& src) { return bld_dat_cnv(ctx, src, inst::date_to_number::kOpcode); }

// Binary, packed and scaled sources share the default branch, so other needs its own case to be
// refused.
bool into_date(sc& ctx, const celem& dest, const celem& src) {
  switch (class_of(src.type())) {
    case TypeClass::alpha: return bld_op218(ctx, dest, src);
    case TypeClass::date: return bld_date_to_date(ctx, dest, src);
    // bld_dat_cnv is given the date side of the conversion, which here is the destination; where a
    // date is the source it gets src.
    case TypeClass::logic: return bld_dat_cnv(ctx, dest, inst::logic_to_date::kOpcode);
    case TypeClass::other: return false;
    default: return bld_num_to_date(ctx, dest, src);
  }
}

// Alpha and logic sources take two instructions, the second told the destination's length and
// sign; both must be placed for the conversion to count.
bool into_binary(sc& ctx, const celem& dest, const celem& src) {
  const auto length = static_cast<uint8_t>(dest.length());
  switch (class_of(src.type())) {
    case TypeClass::alpha: return bld_op148(&ctx, src.length(), dest) && bld_ib_94(&ctx, length, dest.is_signed());
    case TypeClass::binary: return bld_op418(ctx, dest, src);
    // The flag tells a packed source (false) from a scaled one (true). Only the packed source
    // passes its own scale; a date comes through as a packed number of 16 bytes and scale 0.
    case TypeClass::packed: return bld_op416(ctx, dest, false, src.length(), src.scale());
    case TypeClass::scaled: return bld_op416(ctx, dest, true, src.length(), 0);
    case TypeClass::logic: return bld_op134(&ctx, dest) && bld_ib_94(&ctx, length, dest.is_signed());
    case TypeClass::date: return date_number(ctx, src) && bld_op416(ctx, dest, false, kDateNumberLength, 0);
    default: return false;
  }
}

bool into_packed(sc& ctx, const celem& dest, const celem& src) {
  switch (class_of(src.type())) {
    case TypeClass::alpha: return bld_mov_pd_chr(&ctx, src.length(), 1, dest.scale()) && bld_op300(ctx, dest.length());
    case TypeClass::binary: return bld_op414(ctx, src, dest);
    case TypeClass::packed:
      // Differing scales need the rescaling move. With equal scales, equal lengths allow a plain
      // byte copy, while 5 bytes into 8 goes through the packed move that is given both lengths.
      if (src.scale() != dest.scale()) return bld_mov_pd_scale(&ctx, dest, src);
      if (src.length() == dest.length()) return bld_mov_alp(&ctx, dest.length());
      return bld_mov_pd(&ctx, dest.length(), src.length());
    case TypeClass::scaled: return bld_op110(&ctx, dest);
    case TypeClass::logic: return bld_op136(&ctx, dest);
    case TypeClass::date: return date_number(ctx, src) && bld_mov_pd(&ctx, dest.length(), kDateNumberLength);
    default: return false;
  }
}

// Takes no destination, because these builders work from the source's description alone.
bool into_logic(sc& ctx, const celem& src) {
  switch (class_of(src.type())) {
    case TypeClass::alpha: return bld_alp_to_log(&ctx);
    case TypeClass::binary: return bld_bin_to_log(&ctx, static_cast<uint8_t>(src.length()));
    // The 8 here and the 12 below are the type numbers of class_of, telling the shared instruction
    // how to read its source.
    case TypeClass::packed: return bld_op424(ctx, 8, src.length(), src.scale());
    case TypeClass::scaled: return bld_op424(ctx, 12, src.length(), 0);
    case TypeClass::logic: return bld_op132(&ctx);
    case TypeClass::date: return bld_dat_cnv(ctx, src, inst::date_to_logic::kOpcode);
    default: return false;
  }
}

// Between two scaled fields the bytes are copied as they are, for the destination's length.
bool into_scaled(sc& ctx, const celem& dest, const celem& src) {
  switch (class_of(src.type())) {
    case TypeClass::alpha: return bld_op118(&ctx, src);
    case TypeClass::binary: return bld_op414(ctx, src, dest);
    case TypeClass::packed:
      return bld_op120(&ctx, static_cast<uint8_t>(src.length()), src.scale());
    case TypeClass::scaled: return bld_mov_alp(&ctx, dest.length());
    case TypeClass::logic: return bld_op138(&ctx);
    case TypeClass::date: return date_number(ctx, src) && bld_op120(&ctx, kDateNumberLength, 0);
    default: return false;
  }
}

// Whether an element asks for its value to be laid out: a justification,
// a fill character, a mask, blank handling or a token text.
bool asks_for_layout(const celem& e) {
  // A space or a zero byte means no fill character, and blank_handling also treats '0' as unset. A
  // fill character of '*' alone is enough to ask for a layout.
  const char pad = e.chr("pad_char"), blanks = e.chr("blank_handling");
  return e.num("justification") != 0 || (pad != ' ' && pad != 0) || !blank(e.text("edit_mask")) ||
         (blanks != '0' && blanks != ' ' && blanks != 0) || has_token_text(e);
}

// With this elem_class on either side, a value already moved into the field is left without a
// layout step.
constexpr uint8_t kGroupHeader = 2;

// The layout of an alpha destination after the move. A number or a logic
// value waits as text in work register 1 and reaches the field only
// through 144, so that step is never left out for them.
bool lay_out_alpha(sc& ctx, const celem& dest, const celem& src) {
  const TypeClass from = class_of(src.type());
  // Alpha sources and token texts do not wait in a work register, so for them the layout is
  // optional: it is skipped when nobody asked for it or a group header is involved.
  const bool text_waits = from != TypeClass::alpha && !(from == TypeClass::binary && has_token_text(src));
  const bool asked = asks_for_layout(dest) || asks_for_layout(src) || from == TypeClass::logic;
  const bool group = dest.num("elem_class") == kGroupHeader || src.num("elem_class") == kGroupHeader;
  if (!text_waits && (!asked || group)) return true;
  if (from == TypeClass::binary && has_token_text(src)) return bld_op182(&ctx, dest, src.num("token_len"));
  // Of the alpha types only 1 and 2 are laid out, over the token length if there is one and the
  // source length otherwise. The others keep what the move left in the field.
  if (from == TypeClass::alpha && (src.type() == 1 || src.type() == 2))
    return bld_op182(&ctx, dest, has_token_text(src) ? src.num("token_len") : src.length());
  if (from == TypeClass::alpha) return true;
  // The text of a date waits in work register 2, any other in 1.
  return bld_fmt_alp(&ctx, dest, from == TypeClass::date ? 2 : 1);
}

// The conversion of the value in register 2 into the field of register 1.
bool convert(sc& ctx, const celem& dest, const celem& src, std::string_view src_appl, uint32_t message) {
  const TypeClass to = class_of(dest.type()), from = class_of(src.type());
  // An unsupported destination is simply refused, while an unsupported source is also logged as a
  // system error. Past both checks the default branch below can only mean a scaled destination.
  if (to == TypeClass::other) return refused(ctx, message);
  if (from == TypeClass::other) {
    sys_err("SC", __LINE__, "cmpl_set() - unexpected case switch");
    return refused(ctx, message);
  }
  bool placed = false;
  switch (to) {
    case TypeClass::date: placed = into_date(ctx, dest, src); break;
    case TypeClass::alpha: placed = into_alpha(ctx, dest, src, src_appl) && lay_out_alpha(ctx, dest, src); break;
    case TypeClass::binary: placed = into_binary(ctx, dest, src); break;
    case TypeClass::packed: placed = into_packed(ctx, dest, src); break;
    case TypeClass::logic: placed = into_logic(ctx, src); break;
    default: placed = into_scaled(ctx, dest, src); break;
  }
  return placed || refused(ctx, message);
}

// The application follows two 16-bit numbers at the start of an operand. The result is a view into
// the operand's bytes, not a copy, so those bytes must outlive it.
std::string_view appl_of(std::span<const uint8_t> operand) {
  return {reinterpret_cast<const char*>(operand.data()) + 4, 3};
}

}  // namespace

// The order is fixed: destination, source, null shortcut, conversion, then closing the shortcut.
// The source parse depends on the destination's description, and the shortcut has to jump over the
// whole conversion.
bool cmpl_set(sc& ctx) {
  ctx.message = kMsgSetRefused;
  celem dest, src;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), dest, 1, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgSetRefused);
  // The source enters its parse filled with the destination's description, so whatever the parse
  // does not set keeps the destination's values. This has to come after the destination is parsed.
  src = dest;
  const uint32_t source_flags = dt_is_class3(dest.type()) ? 2 : 6;
  // The SCAN form (verb 66, in the code a SCAN statement makes): the source
  // is the scanned field in the scan facility's current record, which
  // register 2 is pointed into when the code runs.
  const bool scan_form = get_u16(ctx.stmt.data(), kStmtVerbOffset) == kVerbScan;
  // The SCAN form passes register 0 here because the instruction placed next sets register 2
  // itself, from the field's offset.
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand2), src, scan_form ? 0 : 2, kind, source_flags))
    return sc_operand_failed(ctx, kMsgSetRefused);
  if (scan_form && !bld_ib_188(&ctx, static_cast<uint16_t>(src.num("offset")), 2)) return refused(ctx, kMsgSetRefused);
  NullShortcut shortcut;
  // Between two dates no shortcut is placed; close() then finds no target and succeeds.
  const bool both_dates = dt_is_class3(dest.type()) && dt_is_class3(src.type());
  if (!both_dates && !shortcut.place(ctx, src, dest)) return refused(ctx, kMsgSetRefused);
  // convert() has already reported its error, so a plain false avoids a second message.
  if (!convert(ctx, dest, src, appl_of(sc_operand_at(ctx, kStmtOperand2)), kMsgSetRefused)) return false;
  return shortcut.close(ctx) || refused(ctx, kMsgSetRefused);
}

// Both sides must be alpha, since the instruction gets only the two lengths and the blanks byte
// and nothing about types. The destination is checked before the source is parsed, so its error
// comes first.
bool cmpl_append(sc& ctx) {
  ctx.message = kMsgAppendRefused;
  celem dest, src;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), dest, 1, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgAppendRefused);
  if (!dt_is_alpha(dest.type())) return refused(ctx, kMsgNotAlpha);
  src = dest;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand2), src, 2, kind, 0)) return sc_operand_failed(ctx, kMsgAppendRefused);
  if (!dt_is_alpha(src.type())) return refused(ctx, kMsgNotAlpha);
  return bld_op250(ctx, dest.length(), src.length(), ctx.stmt[kAppendBlanks]) || refused(ctx, kMsgAppendRefused);
}

// ---- SET TEMP ----

namespace {

// SET TEMP has its own record layout: offset 88, where other statements keep operand 1, holds a
// position here. The keyword fills the four bytes between the count and the field's position, and
// the field operand has 30 bytes, from 104 up to the suffix at 134.
constexpr size_t kTempStart = 88;
constexpr size_t kTempCount = 92;
constexpr size_t kTempKeyword = 96;
constexpr size_t kTempFieldStart = 100;
constexpr size_t kTempField = 104;
constexpr size_t kTempSuffix = 134;
// Positions and the count have no bounds: a number is taken as it is, a
// field's value only must not be negative, and a blank count is 32768, as
// many characters as fit (a blank position is refused when the substring
// runs).
constexpr int16_t kNoBound = INT16_MIN;

// The field operand of "0LA" "TEMP" followed by the statement's five
// characters.
std::array<uint8_t, 2 * kFieldOperandSize> temp_field_operand(const sc& ctx) {
  // The name is built in place: "0LA" in bytes 4-6, "TEMP" in 7-10 and the suffix in 11-15, so a
  // suffix of "00001" names the field TEMP00001. The rest stays blank.
  std::array<uint8_t, 2 * kFieldOperandSize> o;
  o.fill(' ');
  put_u16(o.data(), 0, 0);
  put_u16(o.data(), 2, 2);
  std::memcpy(o.data() + 4, "0LATEMP", 7);
  std::memcpy(o.data() + 11, ctx.stmt.data() + kTempSuffix, 5);
  return o;
}

// SET TEMP goes by this list of type numbers instead of dt_is_alpha, and applies it only to the
// field named in the statement, not to the TEMP field.
bool substring_field(uint8_t type) { return type == 1 || type == 13 || type == 3 || type == 4; }

}  // namespace

// FROM copies part of the field into TEMP and INTO copies part of TEMP into the field. The keyword
// is matched exactly, in capitals.
bool cmpl_set_temp(sc& ctx) {
  ctx.message = kMsgSetTempRefused;
  const std::string_view keyword(reinterpret_cast<const char*>(ctx.stmt.data()) + kTempKeyword, 4);
  if (keyword != "FROM" && keyword != "INTO") return refused(ctx, kMsgSetTempKeyword);
  const bool from = keyword == "FROM";
  // With FROM the field is the source in register 2 and TEMP the destination in register 1; INTO
  // swaps them.
  const uint8_t field_reg = from ? 2 : 1, temp_reg = from ? 1 : 2;
  celem field, temp;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kTempField), field, field_reg, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgSetTempRefused);
  if (!substring_field(field.type())) return refused(ctx, kMsgSetTempRefused);
  const auto temp_operand = temp_field_operand(ctx);
  if (!sc_parse_opnd(ctx, temp_operand, temp, temp_reg, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgSetTempRefused);
  const uint8_t* s = ctx.stmt.data();
  // Each start position belongs to a side, not to a direction, so it swaps with the registers:
  // FROM reads the destination start at 88 and the source start at 100, INTO the other way round.
  const uint8_t* dest_start = s + (from ? kTempStart : kTempFieldStart);
  const uint8_t* source_start = s + (from ? kTempFieldStart : kTempStart);
  // The numbers 1, 2 and 3 stand for destination start, source start and count. All three are
  // compiled before the substring instruction that is placed last.
  if (!sc_cmpl_occ(ctx, dest_start, 1, kNoBound, 0) || !sc_cmpl_occ(ctx, source_start, 2, kNoBound, 0) ||
      !sc_cmpl_occ(ctx, s + kTempCount, 3, kNoBound, 0))
    return refused(ctx, kMsgSetTempRefused);
  const celem& dest = from ? temp : field;
  const celem& src = from ? field : temp;
  return bld_op406(ctx, dest.length(), src.length()) || refused(ctx, kMsgSetTempRefused);
}

// ---- SET TOT ----

namespace {

constexpr uint8_t kScaledType = 12;
constexpr uint16_t kScaledLength = 9;

// The process types whose totals exist: output, action, subroutine,
// update and inquiry.
bool keeps_totals(uint8_t process_type) {
  return process_type == 3 || process_type == 4 || process_type == 6 || process_type == 7 || process_type == 9;
}

// The total's accumulator (a type-12 value of 9 bytes) into the
// destination.
bool total_into(sc& ctx, const celem& dest, const celem& total) {
  // Unlike convert(), the source is always scaled, so an alpha destination always needs the format
  // step: the number's text waits in work register 1 until then.
  switch (class_of(dest.type())) {
    case TypeClass::alpha: return bld_num_to_alp(&ctx, total) && bld_fmt_alp(&ctx, dest, 1);
    case TypeClass::date: return bld_num_to_date(ctx, dest, total);
    case TypeClass::binary: return bld_op416(ctx, dest, true, total.length(), 0);
    case TypeClass::packed: return bld_op110(&ctx, dest);
    case TypeClass::logic: return bld_op424(ctx, 12, total.length(), 0);
    case TypeClass::scaled: return bld_mov_alp(&ctx, kScaledLength);
    default: return false;
  }
}

}  // namespace

// Works like SET with a fixed source type: the source is the accumulator of a field, not the
// field's own value.
bool cmpl_set_tot(sc& ctx) {
  ctx.message = kMsgSetTotRefused;
  const uint8_t process_type = ctx.process->em[kEmControl.field("proc_type").offset];
  // Without totals the statement becomes a nop and counts as compiled. This happens before any
  // parsing, so its operands are not examined at all.
  if (!keeps_totals(process_type)) return sc_emit(ctx, inst::nop{}) || refused(ctx, kMsgSetTotRefused);
  celem dest, total;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), dest, 1, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgSetTotRefused);
  // kSumTotal makes this parse address the total, into register 2.
  if (!sc_parse_dest(ctx, sc_operand_at(ctx, kStmtOperand2), total, 2, kSumTotal))
    return sc_operand_failed(ctx, kMsgSetTotRefused);
  // The accumulator holds a type-12 value whatever the field's own type.
  total.bytes[kElement.field("data_type").offset] = kScaledType;
  // Type and length must both be replaced before the null shortcut and total_into, which read them
  // from this description. Otherwise the total of a packed field of 5 bytes would be described as
  // 5 packed bytes.
  put_u16(total.data(), kElement.field("length").offset, kScaledLength);
  NullShortcut shortcut;
  if (!shortcut.place(ctx, total, dest)) return refused(ctx, kMsgSetTotRefused);
  const TypeClass to = class_of(dest.type());
  if (to == TypeClass::other) return refused(ctx, kMsgSetTotRefused);
  if (!total_into(ctx, dest, total)) return refused(ctx, kMsgSetTotRefused);
  return shortcut.close(ctx) || refused(ctx, kMsgSetTotRefused);
}

// ---- STORE and RESTORE ----

namespace {

constexpr size_t kStoreArea = 118;
// The application lies 4 bytes into operand 1 (88 + 4), and the file name follows its three
// characters at 95. kStoreFileEnd is the first offset past the name area.
constexpr size_t kStoreAppl = 92;
constexpr size_t kStoreFile = 95;
constexpr size_t kStoreFileEnd = 116;
// These codes are compared with the raw byte, so 1 is the binary value and not the character '1'.
constexpr uint8_t kAreaField = 1;
constexpr uint8_t kAreaRecord = 3;
constexpr uint8_t kAreaDefaultRecord = 6;
constexpr uint8_t kAreaDefaultField = 7;

// A field's live value and its image: STORE moves the value into the
// image (register 1), RESTORE the image into the field.
bool store_field(sc& ctx, bool store, bool default_image, uint32_t message) {
  celem live, image;
  uint8_t kind = 0;
  const uint8_t live_reg = store ? 2 : 1, image_reg = store ? 1 : 2;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), live, live_reg, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, message);
  const uint32_t image_flags = default_image ? kOpndCopy2 : kOpndCopy3;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), image, image_reg, kind, image_flags))
    return sc_operand_failed(ctx, message);
  return bld_mov_alp(&ctx, live.length()) || refused(ctx, message);
}

// The record counterpart of store_field: it looks up the application, then the file in it, and
// moves the whole record between its live area and an image.
bool store_record(sc& ctx, bool store, bool default_image, uint32_t message) {
  pc& p = *ctx.process;
  const auto* s = reinterpret_cast<const char*>(ctx.stmt.data());
  const std::string_view appl(s + kStoreAppl, 3);
  if (blank(appl)) return refused(ctx, kMsgStoreNoApplication);
  // A file name has 8 characters; the 13 bytes after it, 103 to 115, must be blank, so a longer
  // name is refused rather than cut.
  if (!blank(std::string_view(s + kStoreFile + 8, kStoreFileEnd - kStoreFile - 8))) return refused(ctx, kMsgStoreFile);
  std::array<uint8_t, kCap.size> cap;
  if (!pc_ap(p, appl, cap)) {
    // An application the build does not know is a run-time abort.
    bld_abort(&ctx, kMsgNoApplication);
    // The abort instruction is the compiled result, so the statement succeeds and the failure
    // shows only when the code runs.
    return true;
  }
  std::array<uint8_t, kCfi.size> cfi;
  if (!pc_fi(p, cap, std::string_view(s + kStoreFile, 8), cfi)) return refused(ctx, kMsgStoreFile);
  const uint32_t area = get_u32(cfi.data(), kCfi.field("record_area").offset);
  // Live record and image share one area number and differ only in the copy asked for. An address
  // of 0 means there is none, and the chain below then stops before any instruction is placed.
  const uint32_t live = pc_get_ira(p, appl, area, kDlfShared, 0);
  const uint32_t image = pc_get_ira(p, appl, area, default_image ? kDlfCopy2 : kDlfCopy3, 0);
  const uint16_t length = get_u16(cfi.data(), cfi_fdb_field("rec_len").offset);
  // STORE loads the image address into register 1 and the live one into register 2; RESTORE swaps
  // them. Both loads must come before the move that uses them.
  const bool placed = live && image && bld_ld_addr(&ctx, store ? image : live, 1) &&
                      bld_ld_addr(&ctx, store ? live : image, 2) && bld_mov_alp(&ctx, length);
  return placed || refused(ctx, message);
}

}  // namespace

// Serves both verbs: anything other than kVerbStore is compiled as RESTORE, and only the direction
// and the message differ.
bool cmpl_store(sc& ctx) {
  const bool store = get_u16(ctx.stmt.data(), kStmtVerbOffset) == kVerbStore;
  const uint32_t message = store ? kMsgStoreRefused : kMsgRestoreRefused;
  ctx.message = message;
  // The area byte settles two choices at once: field (1, 7) or record (3, 6), and stored image (1,
  // 3) or default image (7, 6).
  switch (ctx.stmt[kStoreArea]) {
    case kAreaField: return store_field(ctx, store, false, message);
    case kAreaDefaultField: return store_field(ctx, store, true, message);
    case kAreaRecord: return store_record(ctx, store, false, message);
    case kAreaDefaultRecord: return store_record(ctx, store, true, message);
    default: return refused(ctx, kMsgStoreArea);
  }
}

}  // namespace vorn

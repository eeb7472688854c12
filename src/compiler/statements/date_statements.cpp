#include "compiler/statements/date_statements.h"

#include <array>
#include <cstring>

#include "compiler/context/compile_context.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/date_builders.h"
#include "compiler/statements/field_statements.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "conversions/data_type_classes.h"
#include "core/design_records.h"

namespace vorn {

namespace {

constexpr size_t kUnit = 148;
constexpr uint8_t kTypeBinary = 5;
constexpr uint8_t kTypeBinaryDate = 7;

// The outcome of an operand parse: compiled, refused (reported), or turned
// into a run-time abort by the parse (the statement then places no date
// instruction and counts as compiled).
enum class Parse { ok, refused, abort };

Parse parse(sc& ctx, size_t at, celem& e, uint8_t reg, uint32_t flags) {
  uint8_t kind = 0;
  ctx.message = 0;
  if (sc_parse_opnd(ctx, sc_operand_at(ctx, at), e, reg, kind, flags)) return Parse::ok;
  return ctx.message == kMsgNoApplication ? Parse::abort : Parse::refused;
}

// A refused parse is reported with its own message, or the statement's.
Parse parse_reported(sc& ctx, size_t at, celem& e, uint8_t reg, uint32_t flags, uint32_t message) {
  const Parse p = parse(ctx, at, e, reg, flags);
  if (p == Parse::refused) sc_error(ctx, ctx.message ? ctx.message : message);
  return p;
}

// Both operands parsed, the second even when the first became an abort.
Parse parse_both(sc& ctx, celem& e1, uint32_t flags1, celem& e2, uint32_t flags2, uint32_t message) {
  const Parse first = parse_reported(ctx, kStmtOperand1, e1, 1, flags1, message);
  if (first == Parse::refused) return first;
  const Parse second = parse_reported(ctx, kStmtOperand2, e2, 2, flags2, message);
  if (second == Parse::refused) return second;
  return first == Parse::abort || second == Parse::abort ? Parse::abort : Parse::ok;
}

// A date keeps its highest element in the digits byte and its lowest in
// the scale byte (8 century ... 1 hundredths).
bool holds(const celem& date, int element) { return date.scale() <= element && element <= date.digits(); }

bool constant_operand(const sc& ctx, size_t at) {
  const char* appl = reinterpret_cast<const char*>(ctx.stmt.data()) + at + 4;
  return appl[0] == ' ' && appl[1] == ' ' && appl[2] == ' ';
}

void set_text(celem& e, std::string_view field, std::string_view text) {
  const FieldLayout& f = kElement.field(field);
  std::memset(e.data() + f.offset, ' ', f.length);
  std::memcpy(e.data() + f.offset, text.data(), text.size());
}

// The description a constant date of SET DAY and SET MNTH is read
// through: 16 digits, century to hundredths, kept as a binary date.
celem sc_date_desc() {
  celem e;
  e.data()[kElement.field("data_type").offset] = kTypeBinaryDate;
  put_u16(e.data(), kElement.field("length").offset, 8);
  e.data()[kElement.field("digits").offset] = 8;
  e.data()[kElement.field("decimals").offset] = 1;
  set_text(e, "edit_mask", "0807060504030201");
  set_text(e, "display_mask", "0807060504030201");
  return e;
}

// The description a constant amount of DATE ADD is read through: a signed
// 4-byte binary number of 10 digits.
celem amount_desc() {
  celem e;
  e.data()[kElement.field("data_type").offset] = kTypeBinary;
  put_u16(e.data(), kElement.field("length").offset, 4);
  e.data()[kElement.field("digits").offset] = 10;
  e.data()[kElement.field("signed").offset] = '1';
  set_text(e, "edit_mask", "-9999999999");
  set_text(e, "display_mask", "-9999999999");
  return e;
}

// What a unit character of DATE ADD and DATE BTW makes: the instruction of
// each statement and the count of the instruction's own unit in it.
struct Unit {
  int element;
  uint16_t add_opcode;
  uint16_t between_opcode;
  uint32_t factor;
};
constexpr std::array<Unit, 8> kUnits = {{
    {1, inst::add_hundredths::kOpcode, inst::hundredths_between::kOpcode, 1},
    {2, inst::add_hundredths::kOpcode, inst::hundredths_between::kOpcode, 100},
    {3, inst::add_hundredths::kOpcode, inst::hundredths_between::kOpcode, 6000},
    {4, inst::add_hundredths::kOpcode, inst::hundredths_between::kOpcode, 360000},
    {5, inst::add_days::kOpcode, inst::days_between::kOpcode, 1},
    {6, inst::add_months::kOpcode, inst::months_between::kOpcode, 1},
    {7, inst::add_months::kOpcode, inst::months_between::kOpcode, 12},
    {8, inst::add_months::kOpcode, inst::months_between::kOpcode, 1200},
}};

const Unit* unit_of(const sc& ctx) {
  const char c = static_cast<char>(ctx.stmt[kUnit]);
  return c >= '1' && c <= '8' ? &kUnits[static_cast<size_t>(c - '1')] : nullptr;
}

// The field DATE BTW leaves its result in, into operand register 3.
bool load_result_field(sc& ctx) {
  std::array<uint8_t, kFieldOperandSize> o;
  o.fill(' ');
  put_u16(o.data(), 0, 0);
  put_u16(o.data(), 2, 2);
  std::memcpy(o.data() + 4, "0LADATE BTW RESULT", 18);
  celem result;
  uint8_t kind = 0;
  return sc_parse_opnd(ctx, o, result, 3, kind, kOpndNoConstant);
}

// The date a DATE BTW operand must be: one that holds the unit, and for
// days also the year.
uint32_t between_fault(const celem& e, const Unit& unit) {
  if (!dt_is_class3(e.type())) return kMsgNotADate;
  if (!holds(e, unit.element) || (unit.element == 5 && e.digits() < 7)) return kMsgDateRange;
  return 0;
}

// SET DAY and SET MNTH: an alpha destination and a date that holds the
// elements the name needs.
bool cmpl_name(sc& ctx, uint32_t message, uint32_t not_a_date, int highest_at_least, int lowest_below,
               bool (*build)(sc&, const celem&, const celem&, char)) {
  ctx.message = message;
  celem dest, date = sc_date_desc();
  const Parse p = parse_both(ctx, dest, kOpndNoConstant, date, kOpndKeepElement, message);
  if (p != Parse::ok) return p == Parse::abort;
  if (!dt_is_alpha(dest.type())) return sc_refuse(ctx, kMsgNotAlpha);
  if (!dt_is_class3(date.type())) return sc_refuse(ctx, not_a_date);
  if (date.digits() < highest_at_least || date.scale() >= lowest_below) return sc_refuse(ctx, kMsgDateRange);
  return build(ctx, dest, date, static_cast<char>(ctx.stmt[kUnit])) || sc_refuse(ctx, message);
}

}  // namespace

bool cmpl_set_date(sc& ctx) {
  ctx.message = kMsgSetDateRefused;
  celem date;
  const Parse p = parse_reported(ctx, kStmtOperand1, date, 1, kOpndNoConstant, kMsgSetDateRefused);
  if (p != Parse::ok) return p == Parse::abort;
  if (!dt_is_class3(date.type())) return sc_refuse(ctx, kMsgNotADate);
  return ib_date_op200(ctx, date) || sc_refuse(ctx, kMsgSetDateRefused);
}

bool cmpl_date_add(sc& ctx) {
  ctx.message = kMsgDateAddRefused;
  celem date, amount = amount_desc();
  const Parse p = parse_both(ctx, date, kOpndNoConstant, amount,
                             constant_operand(ctx, kStmtOperand2) ? kOpndKeepElement : 0, kMsgDateAddRefused);
  if (p != Parse::ok) return p == Parse::abort;
  if (!dt_is_class3(date.type())) return sc_refuse(ctx, kMsgNotADate);
  const Unit* unit = unit_of(ctx);
  if (!unit) return sc_refuse(ctx, kMsgDateAddRefused);
  if (!holds(date, unit->element)) return sc_refuse(ctx, kMsgDateRange);
  if (!dt_is_numeric(amount.type())) return sc_refuse(ctx, kMsgAmountNotNumeric);
  return ib_date_mask_op(ctx, date, amount, unit->factor, unit->add_opcode) || sc_refuse(ctx, kMsgDateAddRefused);
}

bool cmpl_date_btw(sc& ctx) {
  ctx.message = kMsgDateBtwRefused;
  const Unit* unit = unit_of(ctx);
  celem first;
  const Parse p1 = parse_reported(ctx, kStmtOperand1, first, 1, kOpndNoConstant, kMsgDateBtwRefused);
  if (p1 == Parse::refused) return false;
  if (p1 == Parse::ok && !unit) return sc_refuse(ctx, kMsgDateBtwRefused);
  if (p1 == Parse::ok && between_fault(first, *unit)) return sc_refuse(ctx, between_fault(first, *unit));
  // The second date is read through the first's description when it is a
  // constant.
  celem second = first;
  const Parse p2 = parse_reported(ctx, kStmtOperand2, second, 2, kOpndKeepElement, kMsgDateBtwRefused);
  if (p2 == Parse::refused) return false;
  if (p1 == Parse::abort || p2 == Parse::abort) return true;
  if (between_fault(second, *unit)) return sc_refuse(ctx, between_fault(second, *unit));
  if (!load_result_field(ctx)) return sc_refuse(ctx, kMsgDateBtwRefused);
  return ib_date_2mask_op(ctx, first, second, unit->factor, unit->between_opcode) || sc_refuse(ctx, kMsgDateBtwRefused);
}

bool cmpl_set_day(sc& ctx) {
  // The weekday needs year, month and day.
  return cmpl_name(ctx, kMsgSetDayRefused, kMsgNotADate, 7, 6, ib_date_op226);
}

bool cmpl_set_mnth(sc& ctx) { return cmpl_name(ctx, kMsgSetMonthRefused, kMsgMonthSourceNotADate, 6, 7, ib_date_op228); }

}  // namespace vorn

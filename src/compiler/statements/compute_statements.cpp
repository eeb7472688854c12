// COMPUTE and TOTAL: two operands and an operator into the two-entry
// arithmetic instructions.
#include <cstring>

#include "compiler/statements/arithmetic_statements.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/operands.h"
#include "compiler/context/sums.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "conversions/data_type_classes.h"
#include "core/design_records.h"

namespace vorn {

namespace {

// Both offsets count from the first operand, so with that operand at 88 the source starts at 118
// and the operator character stands at 148.
constexpr size_t kSourceOffset = 30;   // of the operand area
constexpr size_t kOperatorOffset = 60;
constexpr uint8_t kBinary = 5, kPacked = 8, kScaled = 12;
constexpr uint8_t kTotalLength = 9;    // a sum's accumulator: 8 packed bytes and a scale

bool binary(const celem& e) { return e.type() == kBinary; }

// The process types whose sums TOTAL adds to: output, action, subroutine,
// update and inquiry.
bool sums_process(uint8_t type) { return type == 3 || type == 4 || type == 6 || type == 7 || type == 9; }

// The description of a text source once 738 has read its number: an
// unsigned 16-byte packed value without decimals.
celem text_number(const celem& s) {
  // Only the description changes here; the caller has already emitted the instruction that does
  // the conversion. The signed flag is the character '0', not a zero byte.
  celem n = s;
  uint8_t* d = n.data();
  d[kElement.field("data_type").offset] = kPacked;
  put_u16(d, kElement.field("length").offset, 16);
  d[kElement.field("decimals").offset] = 0;
  d[kElement.field("signed").offset] = '0';
  return n;
}

// Caps instead of wrapping: a length of 300 becomes 255, where a plain cast would give 44.
uint8_t u8_of(uint32_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

// Entry 1 takes the destination and entry 2 the source; bld_calc_pair relies on that order.
bool load(sc& ctx, const celem& e, uint8_t entry) {
  return sc_emit(ctx, inst::compute_load{.is_signed = e.is_signed(),
                                         .type = e.type(),
                                         .length = u8_of(e.length()),
                                         .entry = entry,
                                         .scale = e.scale()});
}

// The operator of the statement, the older codes "1" and "2" rewritten.
char operator_of(sc& ctx) {
  // A reference into the statement record, so the rewritten code stays in the record after the
  // call.
  uint8_t& op = ctx.stmt[kStmtOperand1 + kOperatorOffset];
  if (op == '1') op = 'P';
  if (op == '2') op = 'M';
  return static_cast<char>(op);
}

// '=' is left out although bld_calc_pair accepts it: storing is a step of the generated code, not
// an operator a statement may name.
bool valid_operator(char op) {
  return op == '+' || op == '-' || op == '*' || op == '/' || op == 'P' || op == 'M';
}

bool refuse(sc& ctx, uint32_t message) {
  sc_error(ctx, message);
  return false;
}

bool compile_combination(sc& ctx, uint32_t message, bool total) {
  ctx.message = message;
  const char op = operator_of(ctx);
  const std::span<const uint8_t> area = sc_operand_at(ctx, kStmtOperand1);
  // In any other process type a TOTAL succeeds as a no-op, before its operands are parsed, so
  // errors in them go unreported.
  if (total && !sums_process(ctx.stmt[0])) return sc_emit(ctx, inst::nop{});
  celem d;
  uint8_t kind = 0;
  const bool parsed = total ? sc_parse_dest(ctx, area, d, 1, kSumTotal)
                            : sc_parse_opnd(ctx, area, d, 1, kind, kOpndNoConstant);
  if (!parsed) return sc_operand_failed(ctx, message);
  // Set again after each parse, so a later failure carries the verb's own number whatever the
  // parse left there.
  ctx.message = message;
  celem s = d;  // a constant source is converted through the destination's description
  if (!sc_parse_opnd(ctx, area.subspan(kSourceOffset), s, 2, kind, 0)) return sc_operand_failed(ctx, message);
  ctx.message = message;
  if (!valid_operator(op)) return refuse(ctx, message);
  // Arithmetic runs on numbers: a date or logic operand, or a text
  // destination, has none to give or take.
  if (!dt_is_numeric(d.type()) || !(dt_is_numeric(s.type()) || dt_is_alpha(s.type()))) return refuse(ctx, message);
  // The conversion must be emitted before the loads, and s replaced with it, so that the load of
  // entry 2 describes the converted number and not the text.
  if (dt_is_alpha(s.type())) {
    if (!sc_emit(ctx, inst::compute_alpha_source{.length = u8_of(s.length())})) return refuse(ctx, message);
    s = text_number(s);
  }
  // Done only after the source is parsed, because s started as a copy of d and a constant must see
  // the field's own type and length. The scale of d is kept.
  if (total) {
    d.data()[kElement.field("data_type").offset] = kScaled;
    put_u16(d.data(), kElement.field("length").offset, kTotalLength);
  }
  return bld_compute_code(ctx, d, s, op) || refuse(ctx, message);
}

}  // namespace

bool bld_calc_pair(sc& ctx, char op, const celem& d, const celem& s) {
  const bool both = binary(d) && binary(s);
  // With exactly one binary operand, that one is turned to packed first; top is set when it is the
  // source. A store skips this, as the operator step has already left a packed result.
  if (op != '=' && binary(d) != binary(s) && !sc_emit(ctx, inst::calc_to_packed{.top = binary(s)})) return false;
  const uint8_t scale = d.scale();
  // Set only for two 8-byte lengths and a destination that is not binary; a TOTAL (9 bytes) or a
  // text source (16 bytes) leaves it 0.
  const uint8_t both_8 = !binary(d) && d.length() == 8 && s.length() == 8;
  // For example, digits of 7 and a scale of 2 give 9.
  const uint8_t keep = u8_of(uint32_t{d.digits()} + d.scale());
  switch (op) {
    case '+': return both ? sc_emit(ctx, inst::compute_binary{.op = 1, .scale = scale})
                          : sc_emit(ctx, inst::compute_add{.both_8 = both_8, .scale = scale});
    case '-': return both ? sc_emit(ctx, inst::compute_binary{.op = 2, .scale = scale})
                          : sc_emit(ctx, inst::compute_sub{.both_8 = both_8, .scale = scale});
    case '*': return both ? sc_emit(ctx, inst::compute_binary{.op = 3, .scale = scale})
                          : sc_emit(ctx, inst::compute_mul{.both_8 = both_8, .scale = scale});
    case '/': return both ? sc_emit(ctx, inst::compute_binary{.op = 4, .scale = scale})
                          : sc_emit(ctx, inst::compute_div{.both_8 = both_8, .scale = scale});
    case 'M': return !both && sc_emit(ctx, inst::compute_sub_keep{.digits = keep, .scale = scale});
    case 'P': return !binary(d) && sc_emit(ctx, inst::compute_add_keep{.digits = keep, .scale = scale});
    case '=':
      // A binary destination with a packed source holds a packed result by now, so it needs the
      // store that converts back.
      if (both) return sc_emit(ctx, inst::compute_store_binary{.scale = scale});
      return binary(d) ? sc_emit(ctx, inst::compute_store_packed_binary{.scale = scale})
                       : sc_emit(ctx, inst::compute_store{.scale = scale});
    default: return false;
  }
}

// For two packed fields and '+', this emits load 1, load 2, compute_add, compute_store; the first
// failure ends the chain.
bool bld_compute_code(sc& ctx, const celem& d, const celem& s, char op) {
  return load(ctx, d, 1) && load(ctx, s, 2) && bld_calc_pair(ctx, op, d, s) && bld_calc_pair(ctx, '=', d, s);
}

bool cmpl_compute(sc& ctx) { return compile_combination(ctx, kMsgCompute, false); }

bool cmpl_total(sc& ctx) { return compile_combination(ctx, kMsgTotal, true); }

}  // namespace vorn

/*
 * Compiles a comparison of two operands into test instructions. sc_tst_opnds parses the operands
 * and hands them to bld_if_and_or, which places the jump of AND and OR, lets compare choose the
 * test by relation and data type, and then sets the jump's target. A refusal travels upwards as
 * false with its reason in ctx.message, where 0 means that no reason was given; only sc_tst_opnds
 * turns it into a compile error. The order of emission matters, since conversions and alignments
 * must stand before the test that uses their results.
 */
#include "compiler/statements/test_statements.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "compiled/date_descriptors.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/date_builders.h"
#include "compiler/instructions/fused_instructions.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "conversions/data_type_classes.h"
#include "core/error_report.h"
#include "editors/statement_record.h"

namespace vorn {

namespace {

constexpr size_t kRelation = 148;
constexpr uint8_t kTypeAlpha = 1;
constexpr uint8_t kTypeBinary = 5;
constexpr uint8_t kTypePacked = 8;
constexpr uint8_t kTypeScaled = 12;
constexpr uint8_t kTypeLogic = 11;
constexpr uint8_t kLongestPacked = 16;

uint32_t default_message(uint16_t verb) {
  return verb == kVerbIf ? kMsgIfRefused : verb == kVerbAnd ? kMsgAndRefused : kMsgOrRefused;
}

uint8_t if_flag(uint16_t verb) { return verb == kVerbIf ? 1 : 0; }

// Only notes the reason, unlike sc_refuse, which records the error at once. Calling sc_error here
// too would report the statement twice.
bool refuse(sc& ctx, uint32_t message) {
  ctx.message = message;
  return false;
}

// A number operand as the comparison sees it: its type, stored length and
// scale, changed when a binary is loaded as packed.
struct NumberOperand {
  uint8_t type;
  uint16_t length;
  uint8_t scale;
  bool is_signed;
};
NumberOperand number_of(const celem& e) { return {e.type(), e.length(), e.scale(), e.is_signed()}; }

// The length of a type-12 operand's packed part.
uint16_t packed_part(const NumberOperand& n) { return n.type == kTypeScaled ? n.length - 1 : n.length; }

// Must pass before the lengths are used, as later code narrows them and takes one off for type 12.
// A type 12 of length 17 has a packed part of 16 and fits; one of length 0 wraps to 65535 and
// fails the upper limit.
bool length_fits(const NumberOperand& n) {
  if (n.type == kTypeBinary) return n.length == 1 || n.length == 2 || n.length == 4;
  const uint16_t part = packed_part(n);
  return part >= 1 && part <= kLongestPacked && (n.type != kTypeScaled || n.length >= 2);
}

// 1 unsigned 4-byte, 2 unsigned 2-byte, 3 unsigned 1-byte, then the signed
// ones as 4, 5 and 6.
uint8_t binary_kind(const NumberOperand& n) {
  // Relies on length_fits: a length other than 4 or 2 is taken as 1. A signed 2-byte binary gives
  // 2 + 3 = 5.
  const uint8_t by_length = n.length == 4 ? 1 : n.length == 2 ? 2 : 3;
  return n.is_signed ? by_length + 3 : by_length;
}

bool compare_numbers(sc& ctx, const celem& e1, const celem& e2, uint8_t relation, uint16_t verb) {
  // Working copies: the change of type and length below must not reach the callers' element
  // descriptions.
  NumberOperand a = number_of(e1), b = number_of(e2);
  if (!length_fits(a) || !length_fits(b)) return refuse(ctx, default_message(verb));
  // True when exactly one operand is binary. That one is converted to packed; two binaries stay as
  // they are and are compared directly.
  if (a.type != b.type && (a.type == kTypeBinary) != (b.type == kTypeBinary)) {
    NumberOperand& binary = a.type == kTypeBinary ? a : b;
    if (!bld_tst_inst(ctx, binary.is_signed, a.type == kTypeBinary ? 1 : 2, static_cast<uint8_t>(binary.length)))
      return false;
    // From here on the operand is described as the converted value in the work register, 16 bytes
    // long. Its scale stays, because the alignment still needs it.
    binary.type = kTypePacked;
    binary.length = kLongestPacked;
  }
  const uint32_t width = ctx.cond_width;
  const uint8_t is_if = if_flag(verb);
  // The two kinds make one number from 1 to 36. A signed 2-byte first operand (5) against an
  // unsigned 4-byte second (1) gives 6 * 4 + 1 = 25.
  if (a.type == kTypeBinary && b.type == kTypeBinary)
    return sc_emit(ctx, inst::test_binary{.width = width,
                                          .relation = relation,
                                          .pair = static_cast<uint8_t>(6 * (binary_kind(a) - 1) + binary_kind(b)),
                                          .is_if = is_if,
                                          .scale_2 = b.scale,
                                          .scale_1 = a.scale});
  // test_packed carries no scales, so the operands must be brought to a common scale first. The
  // instruction depends on which side is of type 12, and no test is placed when the alignment
  // could not be emitted.
  bool aligned = false;
  if (a.type == kTypePacked && b.type == kTypePacked)
    aligned = sc_emit(ctx, inst::align_pd{.scale_1 = a.scale, .scale_2 = b.scale, .length_1 = a.length, .length_2 = b.length});
  else if (a.type == kTypeScaled && b.type == kTypeScaled)
    aligned = sc_emit(ctx, inst::align_scaled{.length_1 = packed_part(a), .length_2 = packed_part(b)});
  else if (a.type == kTypePacked && b.type == kTypeScaled)
    aligned = sc_emit(ctx, inst::align_pd_scaled{.length_2 = packed_part(b), .length_1 = a.length, .scale_1 = a.scale});
  else
    aligned = sc_emit(ctx, inst::align_scaled_pd{.length_1 = packed_part(a), .length_2 = b.length, .scale_2 = b.scale});
  return aligned && sc_emit(ctx, inst::test_packed{.width = width,
                                                   .length_1 = packed_part(a),
                                                   .length_2 = packed_part(b),
                                                   .relation = relation,
                                                   .is_if = is_if});
}

bool has_justification(const celem& e) { return e.num("justification") != 0; }

// A justified operand on either side calls for the trimmed test over both full lengths. Otherwise
// the common length is compared, and with tail a second test covers the rest of the longer
// operand: lengths 10 and 6 give a test of 6 characters, then a tail of 4 after the common 6, with
// longer = 1.
bool compare_alpha(sc& ctx, const celem& e1, const celem& e2, uint8_t relation, uint16_t verb, bool tail) {
  const uint16_t n1 = e1.length(), n2 = e2.length();
  if (has_justification(e1) || has_justification(e2))
    return sc_emit(ctx, inst::test_trimmed{.width = ctx.cond_width,
                                           .length_1 = n1,
                                           .length_2 = n2,
                                           .relation = relation,
                                           .is_if = if_flag(verb)});
  const uint16_t common = std::min(n1, n2);
  if (!bld_tst_cond(ctx, relation, verb, common)) return false;
  if (n1 == n2 || !tail) return true;
  return sc_emit(ctx, inst::test_tail{.width = ctx.cond_width,
                                      .tail_length = static_cast<uint16_t>(std::max(n1, n2) - common),
                                      .common_length = common,
                                      .relation = relation,
                                      .longer = static_cast<uint8_t>(n1 > n2 ? 1 : 2),
                                      .is_if = if_flag(verb)});
}

// The position a containment test stores where it found the text.
bool load_text_position(sc& ctx) {
  // A field operand built by hand, in the layout sc_parse_opnd reads from a statement: two 16-bit
  // words, then the name, with blanks in the remainder. The 19 characters are copied without a
  // closing zero.
  uint8_t operand[kFieldOperandSize + kFieldOperandSize];
  std::memset(operand, ' ', sizeof operand);
  put_u16(operand, 0, 0);
  put_u16(operand, 2, 2);
  std::memcpy(operand + 4, "0LATEXT AT POSITION", 19);
  celem field;
  uint8_t kind = 0;
  // Register 3 is used because 1 and 2 already hold the operands to be compared.
  return sc_parse_opnd(ctx, operand, field, 3, kind, kOpndNoConstant);
}

bool compare_containment(sc& ctx, const celem& e1, const celem& e2, uint8_t relation, uint16_t verb) {
  // One alpha operand is enough; the test is refused only when neither is alpha.
  if (e1.type() != kTypeAlpha && e2.type() != kTypeAlpha) return refuse(ctx, default_message(verb));
  if (!load_text_position(ctx)) return false;
  const uint32_t width = ctx.cond_width;
  if (relation == kRelationContains)
    return sc_emit(ctx, inst::test_contains{.width = width, .length_1 = e1.length(), .length_2 = e2.length(),
                                            .is_if = if_flag(verb)});
  return sc_emit(ctx, inst::test_not_contains{.width = width, .length_1 = e1.length(), .length_2 = e2.length(),
                                              .is_if = if_flag(verb)});
}

// Two dates compare over the elements both have; ranges that do not meet
// are refused.
bool bld_date_test(sc& ctx, const celem& e1, const celem& e2, uint8_t relation, uint16_t verb) {
  // A date keeps its highest element in the digits byte, its lowest in the
  // scale byte (8 century ... 1 hundredths).
  if (!dt_is_class3(e2.type())) return refuse(ctx, default_message(verb));
  // With elements 8 to 5 in the first date and 4 to 2 in the second, 4 is below 5, so no element
  // is shared.
  if (e2.scale() > e1.digits() || e2.digits() < e1.scale()) return refuse(ctx, kMsgDatesApart);
  date_desc d1, d2;
  char mask1[kDateMaskMax], mask2[kDateMaskMax];
  // Both descriptors are made before space is allocated, so a failure here leaves no half-filled
  // instruction in the code.
  if (!compile_date_desc(e1, d1, mask1) || !compile_date_desc(e2, d2, mask2)) return refuse(ctx, default_message(verb));
  // The overlap of both ranges, never empty after the check above. Elements 8 to 5 against 7 to 3
  // give high 7 and low 5, hence first 1 and count 3.
  const uint8_t high = std::min(e1.digits(), e2.digits()), low = std::max(e1.scale(), e2.scale());
  const inst::test_date i{.width = ctx.cond_width,
                          .length = inst::test_date::kSize,
                          .first = static_cast<uint8_t>(8 - high),
                          .count = static_cast<uint8_t>(high - low + 1),
                          .relation = relation,
                          .is_if = if_flag(verb)};
  uint8_t* p = sc_inst_alloc(inst::test_date::kSize, nullptr, ctx);
  if (!p) return refuse(ctx, default_message(verb));
  encode(p, i);
  store_date_desc(p + kDateTestDesc1, d1);
  store_date_desc(p + kDateTestDesc2, d2);
  std::memcpy(p + kDateTestMask2, mask2, kDateMaskMax);
  std::memcpy(p + kDateTestMask1, mask1, kDateMaskMax);
  return true;
}

// Containment is decided by relation before any type is looked at; for the other relations the
// first operand's type picks the test.
bool compare(sc& ctx, const celem& e1, const celem& e2, uint8_t relation, uint16_t verb, bool tail) {
  if (relation == kRelationContains || relation == kRelationNotContains)
    return compare_containment(ctx, e1, e2, relation, verb);
  const uint8_t t1 = e1.type();
  if (t1 == kTypeAlpha) return compare_alpha(ctx, e1, e2, relation, verb, tail);
  if (t1 == kTypeLogic) return bld_tst_cond(ctx, relation, verb, e1.length());
  // A number is compared only with a number: any other second operand would
  // leave the level as it was, which the statements after it would read as
  // this test's result.
  if (dt_is_numeric(t1) && dt_is_numeric(e2.type())) return compare_numbers(ctx, e1, e2, relation, verb);
  if (dt_is_class3(t1)) return bld_date_test(ctx, e1, e2, relation, verb);
  return refuse(ctx, default_message(verb));
}

}  // namespace

bool bld_tst_cond(sc& ctx, uint8_t relation, uint16_t verb, uint16_t length) {
  return sc_emit(ctx, inst::test_alpha{.width = ctx.cond_width, .length = length, .relation = relation,
                                       .is_if = if_flag(verb)});
}

bool bld_tst_inst(sc& ctx, bool is_signed, uint8_t reg, uint8_t length) {
  return sc_emit(ctx, inst::bin_to_pd{.is_signed = is_signed ? uint8_t{1} : uint8_t{0}, .length = length, .reg = reg});
}

bool bld_if_and_or(sc& ctx, const celem& op1, const celem& op2, uint8_t relation, uint16_t verb, bool tail) {
  // The relation indexes the truth table of the tests.
  if (relation < 1 || relation > kRelationNotContains) return refuse(ctx, default_message(verb));
  CodePosition jump;
  const bool joins = verb == kVerbAnd || verb == kVerbOr;
  // The target is not known until the test has been placed, so the jump goes out with kNoPosition.
  // Sense 1 serves OR, whose chain is settled once true, and 0 serves AND, settled once false.
  if (joins && !sc_emit(ctx, inst::cond_jump{.target = kNoPosition, .width = ctx.cond_width,
                                             .sense = static_cast<uint8_t>(verb == kVerbOr ? 1 : 0)},
                        &jump))
    return refuse(ctx, default_message(verb));
  if (!compare(ctx, op1, op2, relation, verb, tail)) {
    // Keeps a more exact reason, such as kMsgDatesApart, and fills in the verb's own message only
    // when none was set.
    if (ctx.message == 0) ctx.message = default_message(verb);
    return false;
  }
  if (!joins) return true;
  uint8_t* placed = sc_code_at(ctx, jump);
  if (!placed) return refuse(ctx, default_message(verb));
  inst::cond_jump j;
  decode(placed, j);
  // The current position lies just past the test with its conversions and alignments, so the jump
  // skips them all. Decoding first keeps the width and sense already stored.
  j.target = ctx.position();
  encode(placed, j);
  return true;
}

bool sc_tst_opnds(sc& ctx) {
  const uint16_t verb = get_u16(ctx.stmt.data(), kStmtVerbOffset);
  const uint32_t message = default_message(verb);
  ctx.message = message;
  celem op1, op2;
  uint8_t kind = 0;
  // Taken before the operands are parsed, so that the fusing step sees their loading code as well
  // as the test.
  const CodePosition start = ctx.position();
  bool parsed = sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), op1, 1, kind, 0);
  if (parsed) {
    // The second operand starts as a copy of the first, which gives a constant the description it
    // is converted through.
    op2 = op1;
    parsed = sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand2), op2, 2, kind, 0);
  }
  if (!parsed) return sc_operand_failed(ctx, message);
  // Cleared so that a message found after the build is the build's own reason and not the default
  // set above.
  ctx.message = 0;
  if (bld_if_and_or(ctx, op1, op2, ctx.stmt[kRelation], verb, true) && sc_fuse_field_test(ctx, start))
    return true;
  sc_error(ctx, ctx.message ? ctx.message : message);
  return false;
}

}  // namespace vorn

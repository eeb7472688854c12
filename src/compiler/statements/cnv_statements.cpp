#include "compiler/statements/cnv_statements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "compiler/context/compile_context.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/field_statements.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "conversions/data_type_classes.h"
#include "core/design_records.h"

namespace vorn {

namespace {

constexpr uint16_t kOccNumber = 0;
constexpr uint16_t kOccNone = 2;
constexpr size_t kConstantText = 125;
constexpr size_t kConstantTextLength = 22;
constexpr uint8_t kTypeAlpha = 1;
constexpr uint16_t kMaxBinaryBytes = 4;

std::string_view appl_at(const sc& ctx, size_t operand) {
  return {reinterpret_cast<const char*>(ctx.stmt.data()) + operand + 4, 3};
}

bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// The conversion block of a field, one row of its own length, for the
// application given (the process's when blank).
bool bld_cnv_desc(sc& ctx, const celem& e, std::string_view appl, cnv& block) {
  const pc& p = *ctx.process;
  uint8_t delem[kDelem.size] = {};
  std::memcpy(delem, e.data(), kElement.size);
  char application[3];
  std::memcpy(application, blank(appl) ? p.application : appl.data(), 3);
  sitm item;
  if (!cv_bld_sitm(item, delem, nullptr, application, p.version)) return false;
  item.rows = 1;
  item.column = 1;
  return cv_cmpl(block, item, nullptr);
}

// The block's display shaped as rows of columns, each row the next
// columns bytes.
void shape(cnv& block, int32_t rows, int32_t columns) {
  block.rows = rows;
  block.columns = columns;
  block.row_stride = static_cast<uint32_t>(columns);
  block.display_size = static_cast<uint16_t>(rows * columns);
}

uint8_t length_byte(uint16_t length) { return static_cast<uint8_t>(std::min<uint16_t>(length, 255)); }

// ---- CNV BIN ----

bool is_number(uint8_t type) { return type == 5 || type == 8 || type == 12; }

// 752: the alpha source's bytes (or a constant's) into a number.
bool bld_cnv_752(sc& ctx, const celem& dest, const celem& source, bool constant) {
  inst::cnv_bin_to_number i{.type = dest.type(),
                            .length = length_byte(dest.length()),
                            .scale = constant ? uint8_t{0} : dest.scale(),
                            .source_length = length_byte(source.length()),
                            .constant = static_cast<uint8_t>(constant)};
  cnv block;
  if (!bld_cnv_desc(ctx, source, appl_at(ctx, kStmtOperand2), block)) return false;
  cnv_store(block, reinterpret_cast<uint8_t*>(i.block.data()));
  return sc_emit(ctx, i);
}

// 754: a number (or a constant's value) into the alpha destination as
// binary bytes.
bool bld_cnv_754(sc& ctx, const celem& dest, const celem& source, bool constant, uint32_t value) {
  inst::cnv_bin_to_alpha i{.length = length_byte(dest.length()),
                           .source_type = source.type(),
                           .source_length = length_byte(source.length()),
                           .source_scale = constant ? uint8_t{0} : source.scale(),
                           .constant = static_cast<uint8_t>(constant),
                           .value = value};
  cnv block;
  if (!bld_cnv_desc(ctx, dest, appl_at(ctx, kStmtOperand1), block)) return false;
  cnv_store(block, reinterpret_cast<uint8_t*>(i.block.data()));
  return sc_emit(ctx, i);
}

// ---- CNV TEXT ----

// Which operand repeats over its occurrences, and how often it occurs.
struct Repetition {
  int operand = 0;  // 0 none, 1 the destination, 2 the source
  uint16_t count = 1;
};

bool occurrence_named(const sc& ctx, size_t operand) {
  const uint16_t value = get_u16(ctx.stmt.data(), operand);
  const uint16_t kind = get_u16(ctx.stmt.data(), operand + 2);
  return !(kind == kOccNone || (kind == kOccNumber && value == 0));
}

// The occurrences of an operand named without one: as many as a parse of
// occurrence 2, 3, ... would accept, which is the field's count.
uint16_t occurrences(sc& ctx, size_t operand) {
  celem e;
  uint8_t kind = 0;
  if (blank(appl_at(ctx, operand)) || !sc_parse_opnd(ctx, sc_operand_at(ctx, operand), e, 0, kind, 0)) return 1;
  return static_cast<uint16_t>(std::max<uint32_t>(e.num("occurs"), 1));
}

Repetition repetition(sc& ctx) {
  if (!occurrence_named(ctx, kStmtOperand1)) {
    const uint16_t n = occurrences(ctx, kStmtOperand1);
    return {n > 1 ? 1 : 0, n};
  }
  if (!occurrence_named(ctx, kStmtOperand2)) {
    const uint16_t n = occurrences(ctx, kStmtOperand2);
    return {n > 1 ? 2 : 0, n};
  }
  return {};
}

// 750: the source's display form into the destination. The destination is
// the display: one row of its length, or one row per occurrence when it
// repeats (the source's text then word-wrapped over them). An alpha source
// gives no more than the display holds; a repeated one all its
// occurrences.
bool bld_cnv_750(sc& ctx, const celem& dest, const celem& source, const Repetition& r) {
  cnv block;
  if (!bld_cnv_desc(ctx, source, appl_at(ctx, kStmtOperand2), block)) return false;
  const uint16_t dest_total = r.operand == 1 ? static_cast<uint16_t>(dest.length() * r.count) : dest.length();
  if (r.operand == 1) shape(block, r.count, dest.length());
  else shape(block, 1, dest.length());
  if (dt_is_alpha(source.type())) {
    const uint16_t source_total = r.operand == 2 ? static_cast<uint16_t>(source.length() * r.count) : source.length();
    block.stored_len = std::min(source_total, dest_total);
    if (r.operand == 1) block.alpha.justification |= kJustWordWrap;
  }
  const uint16_t occurrence = r.operand == 1 ? dest.length() : r.operand == 2 ? source.length() : 0;
  inst::cnv_text i{.width = ctx.cond_width,
                   .occurrence_length = length_byte(occurrence),
                   .repeated_dest = static_cast<uint8_t>(r.operand == 1)};
  cnv_store(block, reinterpret_cast<uint8_t*>(i.block.data()));
  return sc_emit(ctx, i);
}

// Text that the alpha conversion lays out as it stands: plain alpha (1 or
// 2), no tokens, no blank handling, no mask.
bool plain_text(const celem& e) {
  return (e.type() == 1 || e.type() == 2) && e.num("token_len") == 0 && e.chr("blank_handling") != '1' &&
         blank(e.text("display_mask"));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The description of a CNV BIN constant: plain text of the constant's
// length (its trailing blanks dropped).
celem constant_text_desc(const sc& ctx) {
  std::string_view text(reinterpret_cast<const char*>(ctx.stmt.data()) + kConstantText, kConstantTextLength);
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  celem e;
  e.data()[kElement.field("data_type").offset] = kTypeAlpha;
  put_u16(e.data(), kElement.field("length").offset, static_cast<uint16_t>(text.size()));
  for (std::string_view mask : {"edit_mask", "display_mask"}) {
    const FieldLayout& f = kElement.field(mask);
    std::memset(e.data() + f.offset, ' ', f.length);
  }
  return e;
}

}  // namespace

CnvConstant cnv_bin_constant(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && text[k] == ' ') ++k;
  char sign = 0;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) sign = text[k++];
  uint64_t value = 0;
  size_t digits = 0;
  for (; k < text.size() && is_digit(text[k]); ++k, ++digits) {
    // Once above 4294967295 the value only needs to stay above it.
    if (value <= 0xFFFFFFFFull) value = value * 10 + static_cast<uint64_t>(text[k] - '0');
  }
  if (!sign && k < text.size() && (text[k] == '+' || text[k] == '-')) sign = text[k++];
  while (k < text.size() && text[k] == ' ') ++k;
  if (digits == 0 || k != text.size()) return {0, kMsgCnvBinConstant};
  if (value > 0xFFFFFFFFull) return {0, kMsgCnvBinTooLarge};
  if (sign != '-') return {static_cast<uint32_t>(value), 0};
  if (value > 2147483647u) return {0, kMsgCnvBinConstant};
  return {static_cast<uint32_t>(-static_cast<int64_t>(value)), 0};
}

bool cmpl_cnv_bin(sc& ctx) {
  ctx.message = kMsgCnvBinRefused;
  celem dest, source;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), dest, 1, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgCnvBinRefused);
  const bool constant = blank(appl_at(ctx, kStmtOperand2));
  // A constant is taken as the text it is, as long as it is.
  source = constant ? constant_text_desc(ctx) : dest;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand2), source, 2, kind, kOpndKeepElement))
    return sc_operand_failed(ctx, kMsgCnvBinRefused);
  if (is_number(dest.type())) {
    if (!dt_is_alpha(source.type()) && !constant) return sc_refuse(ctx, kMsgCnvTypes);
    if (source.length() > kMaxBinaryBytes) return sc_refuse(ctx, kMsgCnvBinLength);
    return bld_cnv_752(ctx, dest, source, constant) || sc_refuse(ctx, kMsgCnvBinRefused);
  }
  if (!dt_is_alpha(dest.type()) || !(constant || is_number(source.type()))) return sc_refuse(ctx, kMsgCnvTypes);
  CnvConstant c;
  if (constant) {
    c = cnv_bin_constant({reinterpret_cast<const char*>(ctx.stmt.data()) + kConstantText, kConstantTextLength});
    if (c.message) return sc_refuse(ctx, c.message);
  }
  return bld_cnv_754(ctx, dest, source, constant, c.value) || sc_refuse(ctx, kMsgCnvBinRefused);
}

bool cmpl_cnv_text(sc& ctx) {
  ctx.message = kMsgCnvTextRefused;
  const Repetition r = repetition(ctx);
  celem dest, source;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), dest, 0, kind, 0))
    return sc_operand_failed(ctx, kMsgCnvTextRefused);
  const uint8_t type = dest.type();
  if (dt_is_class3(type) || dt_is_numeric(type) || dt_is_type11(type)) {
    if (r.operand != 0) return sc_refuse(ctx, kMsgCnvTextRefused);
    return cmpl_set(ctx);
  }
  if (!plain_text(dest)) return sc_refuse(ctx, kMsgCnvTextRefused);
  if (!sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand1), dest, 1, kind, kOpndNoConstant) ||
      !sc_parse_opnd(ctx, sc_operand_at(ctx, kStmtOperand2), source, 2, kind, kOpndNoConstant))
    return sc_operand_failed(ctx, kMsgCnvTextRefused);
  // A repeated source that is not text has one value: its first occurrence.
  const Repetition used = r.operand == 2 && !dt_is_alpha(source.type()) ? Repetition{} : r;
  return bld_cnv_750(ctx, dest, source, used) || sc_refuse(ctx, kMsgCnvTextRefused);
}

}  // namespace vorn
